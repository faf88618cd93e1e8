// Defender cubes among walking players: one whole game tick while 100 online players walk (each in
// a slow circle) among 200 defender cubes that guard against all of them, in a dense cluster (a
// few zone cells, every cube near every player) and spread over a wide area. Every online player
// has its near list rebuilt every tick, so that rebuild is also timed alone. A game tick has 33 ms
// at 30 ticks per second. Counters: the tick's share of 33 ms, the near-list entries per player
// and the fire blocks in flight.
#include <benchmark/benchmark.h>

#include "BenchWorldPools.h"

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "game/Game.h"
#include "game/Server_Player.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

constexpr float kCentre = 20000.0f;  // away from the spawn area, where cubes are lifted
constexpr float kCubeSide = 300.0f;  // as built
constexpr float kTurnPerTick = 0.05f;
constexpr double kTickSeconds = 1.0 / 30.0;

struct Scene {
    Game game;
    std::vector<Server_Player*> walkers;

    Scene(int cubes, int players, float area) {
        std::mt19937 random(1983);
        std::uniform_real_distribution<float> place(-area, area);
        for (int i = 0; i < cubes; ++i) {
            auto* cube = static_cast<Server_KestroCube*>(MakeEntityByType(kType_KestroCube));
            cube->m_vPosition = {kCentre + place(random), kCubeSide / 2.0f + 0.01f, kCentre + place(random)};
            cube->m_vSize = {kCubeSide, kCubeSide, kCubeSide};
            cube->SetMovingBit(false);
            game.AddEntityToZonesAndGroups(cube);
        }
        for (int i = 0; i < players; ++i) {
            auto* p = static_cast<Server_Player*>(MakeEntityByType(kType_Player));
            p->m_strName = "Walker" + std::to_string(i);
            p->m_vPosition = {kCentre + place(random), 8.01f, kCentre + place(random)};
            p->m_bOnline = 1;
            p->m_bMoving = 1;
            p->m_fThrottle = 1.0f;
            p->m_fHeading = place(random);
            p->m_iPocketCoins = 1000000000;  // the shots take coins, never all of them
            p->m_uiHitPoints = 5000;
            game.AddEntityToZonesAndGroups(p);
            walkers.push_back(p);
        }
        for (int t = 0; t < 60; ++t) Tick();  // up to walking speed, the cubes scanning and firing
    }
    void Tick() {
        for (Server_Player* p : walkers) p->m_fHeading += kTurnPerTick;
        game.Game_Tick();
    }
    // Shots knock players about; those knocked out of the area are put back into it, so the
    // crowd stays as dense as it began.
    void KeepInArea(float area) {
        for (Server_Player* p : walkers) {
            ZUMVector& at = p->m_vPosition;
            if (std::fabs(at.x - kCentre) <= area && std::fabs(at.z - kCentre) <= area) continue;
            at = {kCentre + std::fmod(at.x - kCentre, area), 8.01f, kCentre + std::fmod(at.z - kCentre, area)};
            p->m_vVelocity = {0.0f, 0.0f, 0.0f};
            game.UpdateGroupsAndZonesEntityIsIn(p);
        }
    }
    double EntriesPerPlayer() const {
        size_t entries = 0;
        for (const Server_Player* p : walkers) entries += p->m_nearKestroEntries.size();
        return walkers.empty() ? 0.0 : double(entries) / double(walkers.size());
    }
};

void BM_GameTickAmongDefenderCubes(benchmark::State& state) {
    BenchWorldPools pools;
    {
        Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<float>(state.range(2)));
        const float area = static_cast<float>(state.range(2));
        double seconds = 0.0;
        for (auto _ : state) {
            scene.KeepInArea(area);
            const auto start = std::chrono::steady_clock::now();
            scene.Tick();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.counters["tick_share_pct"] = 100.0 * seconds / static_cast<double>(state.iterations()) / kTickSeconds;
        state.counters["near_entries_per_player"] = scene.EntriesPerPlayer();
        state.counters["fire_blocks"] = double(scene.game.Group(kGroup_FireBlocks).Count());
    }
}
// {defender cubes, online players, half width of the area}
BENCHMARK(BM_GameTickAmongDefenderCubes)
    ->Args({200, 100, 1500})
    ->Args({200, 100, 10000})
    ->Args({0, 100, 1500})
    ->Unit(benchmark::kMicrosecond);

// The near-list rebuild of every walker, as the player tick does it each tick, and the regroup of
// the cubes it queues.
void BM_RebuildNearListsOfEveryPlayer(benchmark::State& state) {
    BenchWorldPools pools;
    {
        Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<float>(state.range(2)));
        for (auto _ : state) {
            for (Server_Player* p : scene.walkers) scene.game.SetKestroNearList(p);
            scene.game.ProcessUpdatesAndRemoves();
        }
        state.counters["near_entries_per_player"] = scene.EntriesPerPlayer();
    }
}
BENCHMARK(BM_RebuildNearListsOfEveryPlayer)->Args({200, 100, 1500})->Args({200, 100, 10000})->Unit(benchmark::kMicrosecond);

// For comparison, the rebuild that takes a player out of its cubes' lists by walking each list
// (what the kept entries spare): the rest of the rebuild is the same.
void BM_RebuildNearListsWalkingTheCubesLists(benchmark::State& state) {
    BenchWorldPools pools;
    {
        Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<float>(state.range(2)));
        for (auto _ : state) {
            for (Server_Player* p : scene.walkers) {
                for (auto* near = p->m_nearKestros.Head(); near != nullptr; near = near->m_pNext) {
                    LinkedList<Server_Player*>& list = near->m_value->m_nearPlayers;
                    for (auto* l = list.Head(); l != nullptr;) {
                        auto* next = l->m_pNext;
                        if (l->m_value == p) list.Remove(l);
                        l = next;
                    }
                    scene.game.QueueForUpdate(near->m_value);
                }
                while (!p->m_nearKestros.IsEmpty()) p->m_nearKestros.Remove(p->m_nearKestros.Head());
                p->m_nearKestroEntries.clear();
                scene.game.SetKestroNearList(p);
            }
            scene.game.ProcessUpdatesAndRemoves();
        }
        state.counters["near_entries_per_player"] = scene.EntriesPerPlayer();
    }
}
BENCHMARK(BM_RebuildNearListsWalkingTheCubesLists)->Args({200, 100, 1500})->Args({200, 100, 10000})->Unit(benchmark::kMicrosecond);

}  // namespace
