// The longest administrator commands, run as the dispatcher runs them, under the server lock: the
// time of one call is the time the lock is held, and the main loop's pass (33 ms) waits that long.
//   /rcp   every player against every entity: players x entities touch tests
//   /stats sorts the every-entity group, then counts and formats
// Arguments: players, entities. The players stand clear of everything, so a /rcp call changes
// nothing and every iteration does the same work (the touch tests are the whole cost).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "BenchWorldPools.h"
#include "commands/AdminCommands.h"
#include "game/Server_Player.h"
#include "server/Server.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

constexpr float kSpread = 90000.0f;

struct Scene {
    explicit Scene(int players, int entities) {
        std::mt19937 random(107);
        std::uniform_real_distribution<float> where(-kSpread, kSpread);
        for (int i = 0; i < entities; ++i) {
            Server_Entity* pad = NewNormalPad();
            pad->m_vPosition = {where(random), 0.0f, where(random)};
            pad->m_vSize = {40.0f, 10.0f, 40.0f};
            server.AddEntityToZonesAndGroups(pad);
        }
        for (int i = 0; i < players; ++i) {
            auto* player = new Server_Player();
            player->m_strName = std::to_string(i);
            player->m_sAdminLevel = i % 10 == 0 ? 5 : 0;
            player->m_vPosition = {where(random), 2000.0f, where(random)};  // above every pad
            player->m_vSize = {10.0f, 20.0f, 10.0f};
            server.AddEntityToZonesAndGroups(player);
        }
        server.TakeServerLock();
    }
    ~Scene() { server.ReleaseServerLock(); }
    Server server;
};

BenchWorldPools& Pools() {
    static BenchWorldPools pools(262144);
    return pools;
}

void BM_RaiseConflictedPlayers(benchmark::State& state) {
    Pools();
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    uint32_t raises = 0;
    for (auto _ : state) raises += AC_RaiseConflictedPlayers(scene.server);
    if (raises != 0) state.SkipWithError("a player touched something: iterations differ");
    state.counters["touch_tests"] = double(state.range(0)) * double(state.range(1) + state.range(0));
    state.counters["ns_per_test"] = benchmark::Counter(double(state.range(0)) * double(state.range(1) + state.range(0)),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_RaiseConflictedPlayers)->Args({100, 10000})->Args({1000, 100000})->Unit(benchmark::kMillisecond);

void BM_Stats(benchmark::State& state) {
    Pools();
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    size_t bytes = 0;
    for (auto _ : state) bytes += AC_StatsText(scene.server).size();
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_Stats)->Args({1000, 100000})->Unit(benchmark::kMillisecond);

}  // namespace
