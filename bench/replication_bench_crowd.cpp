// A crowd: N logged-in clients whose players all stand within a few thousand units of each other
// and all move every game tick. One iteration is one tick's replication work: each moved player
// informed to every client (filed again in every client's grid), then one normal update packet
// per client (the sweep meets the players filed around it). This is the path where a changed
// entity is filed last in its cells and a sent player leaves the grid, so it shows what that
// order costs. The third argument is the number of tick workers that share the informing out
// (1: all on the main thread, as one worker does). Counters: time per client, update bytes per
// client.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "BenchOnlineClients.h"
#include "foundation/Packet.h"
#include "foundation/ZUMHeap.h"
#include "persistence/Settings.h"
#include "game/Server_Player.h"
#include "replication/Server_Client.h"
#include "server/Server.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

void BM_CrowdTick(benchmark::State& state) {
    const int clientCount = static_cast<int>(state.range(0));
    const auto limit = static_cast<uint32_t>(state.range(1));
    g_uiTickWorkers = static_cast<uint32_t>(state.range(2));
    EnsureQuietServerPools();
    auto* server = new Server();
    server->TakeServerLock();
    std::mt19937 random(26);
    std::uniform_real_distribution<float> spread(-3000.0f, 3000.0f), step(-40.0f, 40.0f);
    for (int i = 0; i < clientCount; ++i) server->CreateClientServerPipe();
    std::vector<Server_Client*> clients;
    std::vector<Server_Player*> players;
    for (Server_Client* client : server->m_clients) {
        server->GiveClientASlot(client);
        auto* player = new Server_Player();
        player->m_strName = "Crowd" + std::to_string(players.size());
        player->m_bOnline = 1;
        player->m_vPosition = {20000.0f + spread(random), 100.0f, 20000.0f + spread(random)};
        server->AddEntityToZonesAndGroups(player);
        client->m_strLoginName = player->m_strName;
        client->m_pPlayer = player;
        client->m_uiPacketSizeLimit = limit;
        clients.push_back(client);
        players.push_back(player);
    }
    for (Server_Client* client : clients) {
        server->AddAlmostAllEntitiesToNewClient(client);
        while (!client->m_bZonesReady) client->HandleZonesBeUpdatedThingy();
        client->m_bReady = 1;
    }
    uint32_t tick = 1;
    // Settle: every client has been sent every player once.
    for (int pass = 0; pass < 200; ++pass) {
        for (Server_Client* client : clients) {
            client->UpdateClient_NormalPacket(tick);
            DrainSent(client);
        }
        ++tick;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        server->OpenInformLog();  // as the game tick does
        for (Server_Player* p : players) {
            p->m_vPosition += ZUMVector{step(random), 0.0f, step(random)};
            server->InformClients_EntityUpdated(p);
        }
        server->CloseInformLog();
        for (Server_Client* client : clients) client->UpdateClient_NormalPacket(tick);
        ++tick;
        state.PauseTiming();
        for (Server_Client* client : clients) bytes += DrainSent(client);
        state.ResumeTiming();
    }
    state.counters["per_client"] = benchmark::Counter(
        double(clientCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_client"] =
        benchmark::Counter(double(bytes) / clientCount, benchmark::Counter::kAvgIterations);
    server->ReleaseServerLock();
    delete server;
    g_uiTickWorkers = 0;
}
BENCHMARK(BM_CrowdTick)
    ->ArgNames({"clients", "limit", "workers"})
    ->Args({64, 100, 1})
    ->Args({64, 1400, 1})
    ->Args({256, 100, 1})
    ->Args({256, 100, 4})
    ->Args({256, 100, 7})
    ->Args({256, 1400, 1})
    ->Args({256, 1400, 7})
    ->Args({1024, 100, 1})
    ->Args({1024, 100, 7})
    ->Unit(benchmark::kMillisecond);

}  // namespace
