// The player tick in a world of pads: one whole game tick while 100 or 1,000 online players walk
// (each in a slow circle, so they stay among the pads) among 10,000 pads, about 25 to a zone cell,
// and, to show what the pads cost, among 1,000 or none. A game tick has 33 ms at 30 ticks per
// second and the server slows down when a tick takes more than three quarters of that, so a tick
// of walking players must leave most of it free. Counters: the tick's share of 33 ms, and the
// collision sweeps per tick (four per walking player). The mixed world puts the same walkers among
// pads of every kind that reacts to them (plain, bouncy, goal, special and tag pads, and powerup
// pads from the spawn rule), so the tick includes the landings' and side hits' effects; counter:
// the reactions run per tick.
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
#include "game/PowerupId.h"
#include "game/Server_Player.h"
#include "world/CoreVelocityClipping_2.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

using Pools = BenchWorldPools;

constexpr float kArea = 20000.0f;     // pads and players lie within +-this on x and z
constexpr float kPadSize = 200.0f;    // a typical block: 8 zones, sometimes 12 or 18
constexpr float kPadTop = 100.0f;
constexpr float kTurnPerTick = 0.05f; // a circle of about 700 units at full walking speed
constexpr double kTickSeconds = 1.0 / 30.0;

// Online players at random spots walking at full throttle; some hop up onto the pads they meet.
// Walkers named name0, name1, ... placed on x and z by place, heading by heading; zero hit points
// leaves a player's own.
std::vector<Server_Player*> AddWalkers(Game& game, int players, std::mt19937& random, const std::string& name,
                                       std::uniform_real_distribution<float> place,
                                       std::uniform_real_distribution<float> heading, uint32_t hitPoints = 0) {
    std::vector<Server_Player*> walkers;
    for (int i = 0; i < players; ++i) {
        auto* p = static_cast<Server_Player*>(MakeEntityByType(kType_Player));
        p->m_strName = name + std::to_string(i);
        p->m_vPosition = {place(random), 8.01f, place(random)};
        if (hitPoints != 0) p->m_uiHitPoints = hitPoints;
        p->m_bOnline = 1;
        p->m_bMoving = 1;
        p->m_fThrottle = 1.0f;
        p->m_fHeading = heading(random);
        p->m_bJumpKey = (i % 4) == 0;
        game.AddEntityToZonesAndGroups(p);
        walkers.push_back(p);
    }
    return walkers;
}

// Walkers spread over the whole area.
std::vector<Server_Player*> AddWalkers(Game& game, int players, std::mt19937& random, uint32_t hitPoints = 0) {
    const std::uniform_real_distribution<float> place(-kArea, kArea);
    return AddWalkers(game, players, random, "Walker", place, place, hitPoints);
}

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
        std::vector<Server_Player*> walkers = AddWalkers(game, players, random);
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

// A crowd packed into one world cell: N online players walking slow circles on the world floor
// within the cell of (0..2000, 0..2000), so every sweep of every player meets the whole crowd in
// its zones. Counter: the tick's share of 33 ms.
void BM_GameTickCrowdInOneCell(benchmark::State& state) {
    const int players = static_cast<int>(state.range(0));
    Pools pools;
    {
        Game game;
        std::mt19937 random(2027);
        const std::vector<Server_Player*> walkers =
            AddWalkers(game, players, random, "Crowd", std::uniform_real_distribution<float>(300.0f, 1700.0f),
                       std::uniform_real_distribution<float>(-3.0f, 3.0f));
        auto turn = [&] {
            for (Server_Player* p : walkers) p->m_fHeading += kTurnPerTick * 4.0f;  // circles of about 175
        };
        for (int t = 0; t < 60; ++t) {
            turn();
            game.Game_Tick();
        }
        double seconds = 0.0;
        for (auto _ : state) {
            turn();
            const auto start = std::chrono::steady_clock::now();
            game.Game_Tick();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.counters["tick_share_pct"] = 100.0 * seconds / static_cast<double>(state.iterations()) / kTickSeconds;
    }
}
BENCHMARK(BM_GameTickCrowdInOneCell)->Arg(256)->Arg(1024)->ArgName("players")->Unit(benchmark::kMicrosecond);

// One pad of the mixed world, by its place in the rotation of kinds.
void MakeMixedPad(Game& game, int i, std::mt19937& random) {
    std::uniform_real_distribution<float> place(-kArea, kArea);
    const ZUMVector at{place(random), kPadTop / 2.0f, place(random)};
    if (i % 5 == 4) {  // a powerup pad of one of the kinds
        game.SpawnPowerupPad({at.x, 8.0f, at.z}, uint32_t(1 + (i / 5) % kPowerup_Jailed));
        return;
    }
    Server_Entity* pad = MakeEntityByType(kType_NormalPad);
    pad->m_vPosition = at;
    pad->m_vSize = {kPadSize, kPadTop, kPadSize};
    switch (i % 5) {
        case 1: pad->SetEEA(kEEA_BouncyAmount, 15); break;
        case 2:
            pad->m_pGoalPad = new GoalPadStuff();
            pad->m_pGoalPad->m_iCoins = (i % 2) != 0 ? 100 : -50;
            pad->m_pGoalPad->m_strMessage = "Welcome to the far side.";
            pad->m_pGoalPad->m_vWarpPoint = {place(random), 8.01f, place(random)};
            break;
        case 3:
            switch ((i / 5) % 6) {
                case 0: pad->SetNoFlyingSurface(true); break;
                case 1: pad->SetFlyingSurface(true); break;
                case 2: pad->SetJailSurface(true); break;
                case 3: pad->SetReleaseSurface(true); break;
                case 4: pad->m_usTexture = 3; break;  // a damage pad
                default:
                    pad->SetTagPad(true);
                    pad->SetEEA(kEEA_TagPadStartingLockTime, 120);
                    break;
            }
            break;
        default: break;  // a plain world pad
    }
    game.AddEntityToZonesAndGroups(pad);
}

uint64_t g_reactions = 0;
void CountReaction(Game&, const char*) { ++g_reactions; }

void BM_GameTickWalkingPlayersMixedPads(benchmark::State& state) {
    const int players = static_cast<int>(state.range(0));
    const int pads = static_cast<int>(state.range(1));
    Pools pools;
    {
        Game game;
        std::mt19937 random(1983);
        for (int i = 0; i < pads; ++i) MakeMixedPad(game, i, random);
        std::vector<Server_Player*> walkers = AddWalkers(game, players, random, 5000);
        // Goal pads open a window; the walkers press ENTER at once (outside the timing) and walk on
        // from where it warps them.
        auto pressEnter = [&] {
            for (Server_Player* p : walkers) {
                p->m_fHeading += kTurnPerTick;
                if (p->m_bWaitingForEnter) p->HandleEnterKey();
            }
        };
        for (int t = 0; t < 60; ++t) {
            pressEnter();
            game.Game_Tick();
        }

        g_reactions = 0;
        vc::g_pfnReactionProbe = CountReaction;
        double seconds = 0.0;
        for (auto _ : state) {
            pressEnter();
            const auto start = std::chrono::steady_clock::now();
            game.Game_Tick();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        vc::g_pfnReactionProbe = nullptr;
        state.counters["reactions"] = double(g_reactions) / double(state.iterations());
        state.counters["tick_share_pct"] = 100.0 * seconds / static_cast<double>(state.iterations()) / kTickSeconds;
    }
}
// {online players, pads}
BENCHMARK(BM_GameTickWalkingPlayersMixedPads)->Args({100, 10000})->Args({1000, 10000})->Unit(benchmark::kMicrosecond);

}  // namespace
