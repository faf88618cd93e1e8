// A crowd: N logged-in clients whose players all stand within a few thousand units of each other
// and all move every game tick. One iteration is one tick's replication work: each moved player
// informed to every client (filed again in every client's grid), then one normal update packet
// per client (the sweep meets the players filed around it). This is the path where a changed
// entity is filed last in its cells and a sent player leaves the grid, so it shows what that
// order costs. The third argument is the number of tick workers that share the informing out
// (1: all on the main thread, as one worker does). Counters: time per client, update bytes per
// client. BM_CrowdIntake is the same crowd whose players move themselves: one client-side move
// message per client taken in by the intake, then the update packets.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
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

// The crowd of the state's arguments, settled, the server lock held; Finish counts and deletes.
struct Crowd {
    Server* server = nullptr;
    std::vector<Server_Client*> clients;
    std::vector<Server_Player*> players;
    uint32_t tick = 1;
    size_t bytes = 0;
    std::mt19937 random{26};
    std::uniform_real_distribution<float> step{-40.0f, 40.0f};

    explicit Crowd(benchmark::State& state);
    void Finish(benchmark::State& state);
};

Crowd::Crowd(benchmark::State& state) {
    const int clientCount = static_cast<int>(state.range(0));
    const auto limit = static_cast<uint32_t>(state.range(1));
    g_uiTickWorkers = static_cast<uint32_t>(state.range(2));
    EnsureQuietServerPools();
    server = new Server();
    server->TakeServerLock();
    std::uniform_real_distribution<float> spread(-3000.0f, 3000.0f);
    for (int i = 0; i < clientCount; ++i) server->CreateClientServerPipe();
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
    // Settle: every client has been sent every player once.
    for (int pass = 0; pass < 200; ++pass) {
        for (Server_Client* client : clients) {
            client->UpdateClient_NormalPacket(tick);
            DrainSent(client);
        }
        ++tick;
    }
}

void Crowd::Finish(benchmark::State& state) {
    const double clientCount = double(clients.size());
    state.counters["per_client"] = benchmark::Counter(
        clientCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_client"] =
        benchmark::Counter(double(bytes) / clientCount, benchmark::Counter::kAvgIterations);
    server->ReleaseServerLock();
    delete server;
    g_uiTickWorkers = 0;
}

void BM_CrowdTick(benchmark::State& state) {
    Crowd crowd(state);
    Server* server = crowd.server;
    std::vector<Server_Client*>& clients = crowd.clients;
    std::vector<Server_Player*>& players = crowd.players;
    uint32_t& tick = crowd.tick;
    size_t& bytes = crowd.bytes;
    auto& random = crowd.random;
    auto& step = crowd.step;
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
    crowd.Finish(state);
}

// One client-side move (code 24): sequence, position, yaw, velocity.
Packet* MoveMessage(uint8_t sequence, const ZUMVector& at, float yaw) {
    uint8_t b[30];
    const float fields[7] = {at.x, at.y, at.z, yaw, 0.0f, 0.0f, 1.0f};
    b[0] = 24;
    b[1] = sequence;
    std::memcpy(b + 2, fields, sizeof fields);
    auto* packet = new Packet();
    packet->Append(b, sizeof b);
    return packet;
}

void BM_CrowdIntake(benchmark::State& state) {
    Crowd crowd(state);
    Server* server = crowd.server;
    uint64_t moved = 0;
    for (auto _ : state) {
        state.PauseTiming();  // the network thread's part
        for (size_t i = 0; i < crowd.clients.size(); ++i) {
            const ZUMVector step{crowd.step(crowd.random), 0.0f, crowd.step(crowd.random)};
            const ZUMVector at = crowd.players[i]->m_vPosition + step;
            crowd.clients[i]->m_pipe.AddReceived(0, MoveMessage(crowd.clients[i]->m_ucMovementSequenceSent, at, 0.5f));
        }
        state.ResumeTiming();
        server->OpenInformLog();  // as the intake in the pass does
        while (server->PIC()) {
        }
        server->CloseInformLog();
        for (Server_Client* client : crowd.clients) client->UpdateClient_NormalPacket(crowd.tick);
        ++crowd.tick;
        state.PauseTiming();
        for (size_t i = 0; i < crowd.clients.size(); ++i) {
            moved += crowd.players[i]->m_vClientPosition == crowd.players[i]->m_vPosition;
            crowd.bytes += DrainSent(crowd.clients[i]);
        }
        state.ResumeTiming();
    }
    state.counters["moves_taken"] =
        benchmark::Counter(double(moved) / double(crowd.clients.size()), benchmark::Counter::kAvgIterations);
    crowd.Finish(state);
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
BENCHMARK(BM_CrowdIntake)
    ->ArgNames({"clients", "limit", "workers"})
    ->Args({256, 100, 1})
    ->Args({256, 100, 7})
    ->Args({256, 1400, 1})
    ->Args({256, 1400, 7})
    ->Unit(benchmark::kMillisecond);

}  // namespace
