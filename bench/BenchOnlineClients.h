#pragma once
// Logged-in clients for the server benchmarks, as a login leaves them: a slot, a player filed in
// the world, the world filed for the client, ready. The caller holds the server lock.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ChatLog.h"
#include "foundation/Packet.h"
#include "game/Server_Player.h"
#include "replication/Server_Client.h"
#include "server/Server.h"
#include "transport/ClientServerPipe.h"

// The server's pools, made once, with the chat log silenced: a benchmark measures no log writes.
inline void EnsureQuietServerPools() {
    SetChatLogSink([](const std::string&) {});
    EnsureServerPools();
    RegisterPlayerKind();
}

// Drops what the server queued for the client on the channels the update stream uses; the bytes
// dropped.
inline size_t DrainSent(Server_Client* client) {
    size_t bytes = 0;
    for (uint32_t channel = 0; channel < 5; ++channel)
        while (Packet* p = client->m_pipe.TakeToSend(channel)) {
            bytes += p->Size();
            delete p;
        }
    return bytes;
}

// The client's new player, online under name at `at`, and the client logged in with it.
inline Server_Player* LogInPlayer(Server& server, Server_Client* client, const std::string& name, const ZUMVector& at) {
    server.GiveClientASlot(client);
    auto* player = new Server_Player();
    player->m_strName = name;
    player->m_bOnline = 1;
    player->m_vPosition = at;
    server.AddEntityToZonesAndGroups(player);
    client->m_strLoginName = player->m_strName;
    client->m_pPlayer = player;
    server.AddAlmostAllEntitiesToNewClient(client);
    client->m_bReady = 1;
    return player;
}

// Passes of every client's next packets, drained: the clients are sent what they were told of, as
// long after a change.
inline void SendEverything(const Server& server, const std::vector<Server_Client*>& clients, int passes) {
    for (int pass = 0; pass < passes; ++pass)
        for (Server_Client* client : clients) {
            client->UpdateClient_ExtraPacket();
            client->UpdateClient_NormalPacket(server.m_uiTickCounter + static_cast<uint32_t>(pass));
            DrainSent(client);
        }
}
