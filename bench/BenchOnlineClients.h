#pragma once
// Logged-in clients for the server benchmarks, as a login leaves them: a slot, a player filed in
// the world, the world filed for the client, ready. The caller holds the server lock.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "foundation/ChatLog.h"
#include "foundation/Packet.h"
#include "game/Server_Player.h"
#include "replication/Server_Client.h"
#include "server/Server.h"
#include "transport/ClientServerPipe.h"
#include "world/EntityKinds.h"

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

// Pads of random sizes (20 to 400 a side) scattered over 40,000 x 3,000 x 40,000.
inline void ScatterPads(Server& server, uint32_t pads, std::mt19937& rng) {
    std::uniform_real_distribution<float> spread(-20000.0f, 20000.0f), height(0.0f, 3000.0f), side(20.0f, 400.0f);
    for (uint32_t i = 0; i < pads; ++i) {
        Server_Entity* pad = MakeEntityByType(kType_NormalPad);
        pad->m_vPosition = {spread(rng), height(rng), spread(rng)};
        pad->m_vSize = {side(rng), side(rng), side(rng)};
        server.AddEntityToZonesAndGroups(pad);
    }
}

// The client's new player, online under name at `at`, with the client's slot: a login up to the
// world's queueing.
inline Server_Player* GivePlayer(Server& server, Server_Client* client, const std::string& name, const ZUMVector& at) {
    server.GiveClientASlot(client);
    auto* player = new Server_Player();
    player->m_strName = name;
    player->m_bOnline = 1;
    player->m_vPosition = at;
    server.AddEntityToZonesAndGroups(player);
    client->m_strLoginName = player->m_strName;
    client->m_pPlayer = player;
    return player;
}

// The client's new player, online under name at `at`, and the client logged in with it.
inline Server_Player* LogInPlayer(Server& server, Server_Client* client, const std::string& name, const ZUMVector& at) {
    Server_Player* player = GivePlayer(server, client, name, at);
    server.AddAlmostAllEntitiesToNewClient(client);
    client->m_bReady = 1;
    return player;
}

// Every client of the server logged in as prefix0, prefix1, ... at random spots of the pads'
// area, each with the whole world filed in its grid, as long after login.
inline void LogInEveryClientFiled(Server& server, const std::string& prefix, std::mt19937& rng) {
    std::uniform_real_distribution<float> spread(-20000.0f, 20000.0f);
    uint32_t index = 0;
    for (Server_Client* client : server.m_clients) {
        LogInPlayer(server, client, prefix + std::to_string(index++), {spread(rng), 100.0f, spread(rng)});
        while (!client->m_bZonesReady) client->HandleZonesBeUpdatedThingy();
    }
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
