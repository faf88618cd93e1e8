#pragma once
// A Server on the fake clock with the global pools built, helpers to connect, log in, disconnect
// and retire clients as the network thread and login would, and the chat log captured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ChatLog.h"
#include "foundation/ZUMHeap.h"
#include "game/Server_Player.h"
#include "platform/Clock.h"
#include "replication/Server_Client.h"
#include "server/IntakeHelpers.h"
#include "server/Server.h"
#include "transport/ClientServerPipe.h"
#include "world/World.h"

namespace servertest {

constexpr uint32_t kFirstSlotLength = 32;  // g_uiAllocatedClientUINs of a fresh program

// The pools live for the whole test program: objects of one test never outlive it, but building
// and destroying eleven reservations per test would only slow the tests down.

class ServerFixture : public ::testing::Test {
protected:
    ServerFixture() {
        EnsureServerPools();
        platform::UseFakeCounter(1'000'000'000'000);
        g_uiAllocatedClientUINs = kFirstSlotLength;
        SetChatLogSink([this](const std::string& line) { m_log.push_back(line); });
        m_server = new Server();
    }
    ~ServerFixture() override {
        delete m_server;
        SetChatLogSink({});
        platform::UseRealCounter();
        g_uiAllocatedClientUINs = kFirstSlotLength;
    }

    // A new peer, as the network thread makes it: under the server lock.
    Server_Client* Connect() {
        Server_Client* client = intaketest::ConnectPeer(*m_server);
        if (client == nullptr) ADD_FAILURE() << "the new client is not in the clients list";
        return client;
    }

    // A new peer that has its slot, as a login gives it.
    Server_Client* ConnectWithSlot() {
        Server_Client* client = Connect();
        m_server->GiveClientASlot(client);
        return client;
    }

    // A player in the world, online, as the client's logged-in player; the client's slot first,
    // as login takes it.
    Server_Player* LogIn(Server_Client* client, const std::string& name) {
        m_server->GiveClientASlot(client);
        auto* player = new Server_Player();
        player->m_strName = name;
        player->m_bOnline = 1;
        m_server->AddEntityToZonesAndGroups(player);
        client->m_strLoginName = name;
        client->m_pPlayer = player;
        return player;
    }

    // The peer is dropped by the network thread.
    static void EndConnection(Server_Client* client) { client->m_pipe.ClearConnectionAlive(); }

    // Drains the client's channel as the network thread would; returns how many packets it held.
    static uint32_t TakeAllSent(Server_Client* client, uint32_t channel) {
        uint32_t n = 0;
        while (Packet* p = client->m_pipe.TakeToSend(channel)) {
            delete p;
            ++n;
        }
        return n;
    }

    void Tick() {
        m_server->TakeServerLock();
        m_server->Tick();
        m_server->ReleaseServerLock();
    }

    // Log lines whose text (after the time stamp) is exactly "name: text".
    size_t CountLog(const std::string& nameAndText) const {
        size_t n = 0;
        for (const std::string& line : m_log) {
            const size_t end = line.find("] ");
            if (end != std::string::npos && line.compare(end + 2, std::string::npos, nameAndText) == 0) ++n;
        }
        return n;
    }

    Server* m_server = nullptr;
    std::vector<std::string> m_log;
};

} // namespace servertest
