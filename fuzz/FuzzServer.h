#pragma once
// What the fuzz targets that drive a small server through its message intake share: a few
// entities placed, a client set to move its own player, the network thread's side of a pass, the
// checks after it, and the globals a run changes put back.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "game/Server_Player.h"
#include "persistence/Settings.h"
#include "replication/ClientRecordCheck.h"
#include "replication/Server_Client.h"
#include "server/IntakeHelpers.h"
#include "server/Server.h"
#include "support/WorldInvariants.h"
#include "transport/ClientServerPipe.h"
#include "transport/TransportSettings.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace fuzzsupport {

constexpr uint32_t kFirstSlotLength = 32;  // g_uiAllocatedClientUINs of a fresh program

struct Placed {
    uint8_t type;
    ZUMVector position, size;
};

// Each made by its type and filed in the world (a type with no maker is left out).
inline void Place(Server& server, std::initializer_list<Placed> placed) {
    for (const Placed& p : placed) {
        Server_Entity* e = MakeEntityByType(p.type);
        if (e == nullptr) continue;
        e->m_vPosition = p.position;
        e->m_vSize = p.size;
        server.AddEntityToZonesAndGroups(e);
    }
}

// A new peer's client record, as the network thread makes it.
inline Server_Client* Connect(Server& server) {
    Server_Client* client = intaketest::ConnectPeer(server);
    if (client == nullptr) Broken("a new client is not in the clients list");
    return client;
}

// The logged-in client moves its own player from the start.
inline void LetMoveItself(Server_Client* client) {
    client->m_bClientMovementAllowed = 1;
    client->m_bZonesReady = 1;
    client->m_bNearZonesSent = 1;
    client->m_pPlayer->m_ucMovementHold = 0;
}

inline bool IsConnected(const Server& server, const Server_Client* client) {
    for (const Server_Client* c : server.m_clients)
        if (c == client) return true;
    return false;
}

// The network thread's side of a pass: every queued packet is taken and acknowledged at once, and
// a silenced peer ends its connection.
inline void TakeEverythingSent(Server& server) {
    for (Server_Client* client : server.m_clients) {
        for (uint32_t channel = 0; channel < kChannelCount; ++channel) {
            while (Packet* p = client->m_pipe.TakeToSend(channel)) delete p;
            client->m_pipe.SetPending(channel, 0);
        }
        if (client->m_pipe.IsDisconnectSet()) client->m_pipe.ClearConnectionAlive();
    }
}

// The world's invariants and every client record's consistency; a broken one stops the run.
inline void CheckServer(const Server& server, const testsupport::FilingLags& lags = {}) {
    if (auto world = testsupport::WorldInvariantsHold(server, lags); !world)
        Broken(std::string("world: ") + world.message());
    std::vector<Server_Entity*> entities;
    const ZUMFastArray_Entity& all = server.Group(kGroup_All);
    for (uint32_t i = 0; i < all.Count(); ++i)
        entities.push_back(const_cast<Server_Entity*>(all.EntityAs<const Server_Entity>(i)));
    for (const ClientList* list : {&server.m_clients, &server.m_clientsBeingDeleted})
        for (const Server_Client* client : *list)
            if (auto record = clientcheck::RecordIsConsistent(*client, entities); !record)
                Broken(std::string("client record: ") + record.message());
}

// The globals a run may change, as a fresh program has them.
inline void RestoreServerGlobals() {
    g_bImprovedCTSResponse = true;
    g_uiAllocatedClientUINs = kFirstSlotLength;
    g_uiUdpSendBufferLimit = kDefaultUdpSendBufferLimit;
}

}  // namespace fuzzsupport
