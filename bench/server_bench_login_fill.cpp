// One login's fill: a new client's slot made ready and the whole world queued for it (pending,
// backlog and tracked), in a world of 10,000 pads with 256 clients online that each filed it,
// as when the burst of a busy server's logins meets the main thread. Between fills the client
// is retired and the caches are flushed, so each fill meets the rows cold, as a login does.
// Counter: seconds per fill.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "BenchOnlineClients.h"
#include "game/Server_Player.h"
#include "replication/Server_Client.h"
#include "server/Server.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

// Reads a buffer larger than the last-level cache, so the next fill finds nothing cached.
void FlushCaches() {
    static std::vector<uint64_t> junk(64u << 17);  // 64 MiB
    uint64_t sum = 0;
    for (size_t i = 0; i < junk.size(); i += 8) sum += ++junk[i];
    benchmark::DoNotOptimize(sum);
}

void BM_LoginFill(benchmark::State& state) {
    const auto online = static_cast<uint32_t>(state.range(0));
    const auto pads = static_cast<uint32_t>(state.range(1));
    EnsureQuietServerPools();
    auto* server = new Server();
    server->TakeServerLock();
    std::mt19937 rng(27);
    ScatterPads(*server, pads, rng);
    std::uniform_real_distribution<float> spread(-20000.0f, 20000.0f);
    for (uint32_t i = 0; i < online; ++i) server->CreateClientServerPipe();
    LogInEveryClientFiled(*server, "Online", rng);

    uint32_t fills = 0;
    for (auto _ : state) {
        state.PauseTiming();
        server->CreateClientServerPipe();
        Server_Client* client = server->m_clients[server->m_clients.Count() - 1];
        Server_Player* player =
            GivePlayer(*server, client, "Newcomer" + std::to_string(fills), {spread(rng), 100.0f, spread(rng)});
        FlushCaches();
        state.ResumeTiming();

        server->AddAlmostAllEntitiesToNewClient(client);

        state.PauseTiming();
        benchmark::DoNotOptimize(client->TrackedCount());
        server->ProperlyDeleteClient(client);
        delete server->m_clients.Erase(server->m_clients.Count() - 1);
        server->ProperDestroy(player);
        ++fills;
        state.ResumeTiming();
    }
    state.counters["s_per_fill"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
    while (!server->m_clients.IsEmpty()) {
        server->ProperlyDeleteClient(server->m_clients[0]);
        delete server->m_clients.Erase(0);
    }
    server->ReleaseServerLock();
    delete server;
}
BENCHMARK(BM_LoginFill)->ArgNames({"online", "pads"})->Args({256, 10000})->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
