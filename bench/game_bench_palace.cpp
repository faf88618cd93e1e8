// The game tick in which a palace is built: the purchase files 921 palace cubes and tells the 50
// logged-in clients whose players stand around the builder, then the game tick runs. The case
// without clients shows the building's own share; the last case adds every client's next update
// packet, the first to carry the palace. A tick has 33 ms
// and the server slows down past 25 ms. Counter: the share of 25 ms. The palace is taken down
// again between iterations, untimed.
#include <benchmark/benchmark.h>

#include "BenchOnlineClients.h"

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "foundation/Packet.h"
#include "game/Server_Player.h"
#include "replication/Server_Client.h"
#include "server/Server.h"
#include "transport/ClientServerPipe.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

constexpr int kClients = 50;
constexpr double kBudgetSeconds = 0.025;
const ZUMVector kPalaceSpot{40000.0f, 8.01f, 40000.0f};
constexpr int64_t kRich = 40000000;

void BM_GameTickBuildingAPalace(benchmark::State& state) {
    const int clientCount = static_cast<int>(state.range(0));
    const bool withPackets = state.range(1) != 0;
    EnsureQuietServerPools();
    auto* server = new Server();
    server->TakeServerLock();
    std::mt19937 random(50);
    std::uniform_real_distribution<float> near(-6000.0f, 6000.0f);
    std::vector<Server_Client*> clients;
    Server_Player* builder = nullptr;
    for (int i = 0; i < clientCount; ++i) server->CreateClientServerPipe();
    for (Server_Client* client : server->m_clients) {
        const ZUMVector at = builder == nullptr
                                 ? kPalaceSpot
                                 : ZUMVector{kPalaceSpot.x + near(random), 8.01f, kPalaceSpot.z - 8000.0f + near(random)};
        Server_Player* player = LogInPlayer(*server, client, "Near" + std::to_string(clients.size()), at);
        if (builder == nullptr) builder = player;
        clients.push_back(client);
    }
    if (builder == nullptr) {  // no clients: the rule's own cost
        builder = new Server_Player();
        builder->m_strName = "Builder";
        builder->m_bOnline = 1;
        builder->m_vPosition = kPalaceSpot;
        server->AddEntityToZonesAndGroups(builder);
    }
    // Every client has filed the world and has been sent it, as long after login.
    SendEverything(*server, clients, 200);

    double seconds = 0.0;
    uint32_t cubes = 0;
    double buildSeconds = 0.0;
    for (auto _ : state) {
        builder->m_iPocketCoins = kRich;
        builder->m_uiPalaceCount = 0;
        builder->m_vPosition = kPalaceSpot;
        const auto start = std::chrono::steady_clock::now();
        server->Tick_Player_BuildPalace(builder);
        buildSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        server->Game_Tick();
        if (withPackets)
            for (Server_Client* client : clients) client->UpdateClient_NormalPacket(server->m_uiTickCounter);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        cubes = builder->m_uiPalaceCount;
        ZUMFastArray_Entity& palace = server->Group(kGroup_PalaceCubes);
        for (uint32_t i = 0; i < palace.Count(); ++i) server->QueueForRemoval(palace.EntityAs<Server_Entity>(i));
        server->ProcessUpdatesAndRemoves();
        for (Server_Client* client : clients) {
            client->UpdateClient_ExtraPacket();
            client->UpdateClient_NormalPacket(server->m_uiTickCounter);
            DrainSent(client);
        }
        state.ResumeTiming();
    }
    state.counters["palace_cubes"] = cubes;
    state.counters["purchase_ms"] = 1000.0 * buildSeconds / static_cast<double>(state.iterations());
    state.counters["budget_share_pct"] = 100.0 * seconds / static_cast<double>(state.iterations()) / kBudgetSeconds;
    server->ReleaseServerLock();
    delete server;
}
BENCHMARK(BM_GameTickBuildingAPalace)
    ->ArgNames({"clients", "with_packets"})
    ->Args({0, 0})
    ->Args({kClients, 0})
    ->Args({kClients, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
