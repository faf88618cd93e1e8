// Server teardown: every logged-in client emptied at once, as the server's deletion does, in a
// world of 10,000 pads that each client has been queued and has filed, as long after login.
// Counter: seconds per client.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "BenchOnlineClients.h"
#include "foundation/ZUMHeap.h"
#include "game/Server_Player.h"
#include "replication/Server_Client.h"
#include "server/Server.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

void BM_DeleteEveryClient(benchmark::State& state) {
    const auto clientCount = static_cast<uint32_t>(state.range(0));
    const auto pads = static_cast<uint32_t>(state.range(1));
    EnsureQuietServerPools();
    for (auto _ : state) {
        state.PauseTiming();
        auto* server = new Server();
        server->TakeServerLock();
        std::mt19937 rng(27);
        ScatterPads(*server, pads, rng);
        for (uint32_t i = 0; i < clientCount; ++i) server->CreateClientServerPipe();
        LogInEveryClientFiled(*server, "Leaver", rng);
        state.ResumeTiming();

        for (Server_Client* client : server->m_clients) server->ProperlyDeleteClient(client);

        state.PauseTiming();
        while (!server->m_clients.IsEmpty()) delete server->m_clients.Erase(server->m_clients.Count() - 1);
        server->ReleaseServerLock();
        delete server;
        state.ResumeTiming();
    }
    state.counters["s_per_client"] = benchmark::Counter(double(clientCount), benchmark::Counter::kIsIterationInvariantRate |
                                                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_DeleteEveryClient)->ArgNames({"clients", "pads"})->Args({32, 10000})->Args({256, 10000})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
