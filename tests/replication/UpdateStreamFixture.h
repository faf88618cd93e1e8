#pragma once
// A logged-in client record with entities of every kind, for the encoder and packet tests: the
// pools, the player kind, entities made by the factory (in no world), informing as the server does
// it, and the bytes the record writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/ZUMHeap.h"
#include "game/Server_Player.h"
#include "replication/ClientRecordCheck.h"
#include "replication/Server_Client.h"
#include "replication/StcBytes.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace updatetest {

// Little-endian hex of values, to write expected bytes beside their layout.
inline std::string Hex(const void* data, size_t n) {
    std::string out;
    const auto* p = static_cast<const uint8_t*>(data);
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", p[i]);
        out += buf;
    }
    return out + " ";
}
inline std::string F32(float v) { return Hex(&v, 4); }
inline std::string U32(uint32_t v) { return Hex(&v, 4); }
inline std::string Vec(float x, float y, float z) { return F32(x) + F32(y) + F32(z); }

class UpdateStreamFixture : public ::testing::Test {
protected:
    static constexpr uint32_t kSlot = 2;

    UpdateStreamFixture() {
        EnsureServerPools();
        RegisterPlayerKind();
        m_slot.m_uiNumber = kSlot;
        m_client = new Server_Client();
        m_client->m_pSlot = &m_slot;
    }
    ~UpdateStreamFixture() override {
        EXPECT_TRUE(clientcheck::RecordIsConsistent(*m_client, m_entities));
        for (Server_Entity* e : m_entities) m_client->RetireEntity(e);
        delete m_client;
        for (auto it = m_entities.rbegin(); it != m_entities.rend(); ++it) delete *it;
    }

    // An entity of the kind with the factory's defaults, in no world.
    template <class Kind = Server_Entity>
    Kind* Make(uint8_t type, ZUMVector position = {0, 0, 0}, ZUMVector size = {10, 10, 10}) {
        Server_Entity* e = MakeEntityByType(type);
        EXPECT_NE(e, nullptr);
        e->m_vPosition = position;
        e->m_vSize = size;
        m_entities.push_back(e);
        return static_cast<Kind*>(e);
    }
    Server_Player* MakePlayer(const char* name, ZUMVector position = {0, 0, 0}) {
        auto* p = Make<Server_Player>(kType_Player, position, {16, 16, 16});
        p->m_strName = name;
        return p;
    }

    // The client logs in with the player (its queues made, ready, the zones filed).
    void LogIn(Server_Player* player) {
        m_client->m_pPlayer = player;
        m_client->PrepareForLogin();
        m_client->m_bReady = 1;
        m_client->m_bZonesReady = 1;
    }

    // As the server informs a logged-in client of a change.
    void Inform(Server_Entity* e) {
        m_client->AddPending(e);
        m_client->AddTracked(e);
        m_client->RemoveFromBacklog(e);
        m_client->FileInZoneGrid(e);
    }
    // As login queues the world: pending and in the backlog, not yet in the grid.
    void QueueInBacklog(Server_Entity* e) {
        m_client->AddPending(e);
        m_client->AddToBacklog(e);
        m_client->AddTracked(e);
    }

    Server_Client_Entity* MirrorOf(const Server_Entity* e) const { return m_client->MirrorOf(e); }

    // Every packet queued on the channel, oldest first (the caller owns them).
    std::vector<Packet*> TakeQueued(uint32_t channel) {
        std::vector<Packet*> out;
        while (Packet* p = m_client->m_pipe.TakeToSend(channel)) out.push_back(p);
        return out;
    }

    Server_WeirdLink m_slot;
    Server_Client* m_client = nullptr;
    std::vector<Server_Entity*> m_entities;
};

}  // namespace updatetest
