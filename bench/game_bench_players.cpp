// The player tick in a world of pads: one whole game tick while 100 or 1,000 online players walk
// (each in a slow circle, so they stay among the pads) among 10,000 pads, about 25 to a zone cell,
// and, to show what the pads cost, among 1,000 or none. A game tick has 33 ms at 30 ticks per
// second and the server slows down when a tick takes more than three quarters of that, so a tick
// of walking players must leave most of it free. Counters: the tick's share of 33 ms, and the
// collision sweeps per tick (four per walking player).
#include <benchmark/benchmark.h>

#include "BenchWorldPools.h"

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "foundation/ChatLog.h"
#include "foundation/ZUMHeap.h"
#include "game/Game.h"
#include "game/Server_Player.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

using Pools = BenchWorldPools;

constexpr float kArea = 20000.0f;     // pads and players lie within +-this on x and z
constexpr float kPadSize = 200.0f;    // a typical block: 8 zones, sometimes 12 or 18
constexpr float kPadTop = 100.0f;
constexpr float kTurnPerTick = 0.05f; // a circle of about 700 units at full walking speed
constexpr double kTickSeconds = 1.0 / 30.0;

void BM_GameTickWalkingPlayers(benchmark::State& state) {
    const int players = static_cast<int>(state.range(0));
    const int pads = static_cast<int>(state.range(1));
    Pools pools;
    {
        Game game;
        std::mt19937 random(1983);
        std::uniform_real_distribution<float> place(-kArea, kArea);
        for (int i = 0; i < pads; ++i) {
            Server_Entity* pad = MakeEntityByType(kType_NormalPad);
            pad->m_vPosition = {place(random), kPadTop / 2.0f, place(random)};
            pad->m_vSize = {kPadSize, kPadTop, kPadSize};
            game.AddEntityToZonesAndGroups(pad);
        }
        std::vector<Server_Player*> walkers;
        for (int i = 0; i < players; ++i) {
            auto* p = static_cast<Server_Player*>(MakeEntityByType(kType_Player));
            p->m_strName = "Walker" + std::to_string(i);
            p->m_vPosition = {place(random), 8.01f, place(random)};
            p->m_bOnline = 1;
            p->m_bMoving = 1;
            p->m_fThrottle = 1.0f;
            p->m_fHeading = place(random);
            p->m_bJumpKey = (i % 4) == 0;  // some hop up onto the pads they meet
            game.AddEntityToZonesAndGroups(p);
            walkers.push_back(p);
        }
        for (int t = 0; t < 60; ++t) game.Game_Tick();  // up to walking speed

        double seconds = 0.0;
        const uint32_t sweeps0 = game.m_uiVC_PassCounter;
        for (auto _ : state) {
            for (Server_Player* p : walkers) p->m_fHeading += kTurnPerTick;
            const auto start = std::chrono::steady_clock::now();
            game.Game_Tick();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.counters["sweeps"] = double(game.m_uiVC_PassCounter - sweeps0) / double(state.iterations());
        state.counters["tick_share_pct"] = 100.0 * seconds / static_cast<double>(state.iterations()) / kTickSeconds;
    }
}
// {online players, pads}
BENCHMARK(BM_GameTickWalkingPlayers)
    ->Args({100, 10000})
    ->Args({1000, 10000})
    ->Args({1000, 1000})
    ->Args({1000, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
