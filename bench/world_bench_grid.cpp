// The zone grid and the game tick: filing, moving and removing one entity and one box query in a
// neighbourhood of 2,000 pads while 10,000 or 100,000 more lie elsewhere in the world, and an
// empty game tick over a world of static pads. The cost of one operation should not depend on the
// entities elsewhere.
#include <benchmark/benchmark.h>

#include "BenchWorldPools.h"

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/ChatLog.h"
#include "foundation/ZUMHeap.h"
#include "game/Game.h"
#include "world/EntityKinds.h"
#include "world/World.h"
#include "world/Server_Entity.h"
#include "world/ZUM_Grid.h"

namespace {

using Pools = BenchWorldPools;

constexpr float kSpread = 100000.0f;  // entities lie within +-this on x and z
constexpr float kLocal = 20000.0f;    // the operations happen within +-this on x and z...
constexpr int kLocalPads = 2000;      // ...among this many pads, whatever the world holds elsewhere
constexpr float kPadSize = 200.0f;    // a typical block: 8 zones, sometimes 12 or 18

ZUMVector LocalSpot(std::mt19937& rng) {
    std::uniform_real_distribution<float> xz(-kLocal, kLocal), y(0.0f, 4000.0f);
    return {xz(rng), y(rng), xz(rng)};
}

// A spot of the world outside the local square (and its zones).
ZUMVector ElsewhereSpot(std::mt19937& rng) {
    std::uniform_real_distribution<float> xz(-kSpread, kSpread), y(0.0f, 4000.0f);
    for (;;) {
        const ZUMVector p{xz(rng), y(rng), xz(rng)};
        if (std::fabs(p.x) > kLocal + 5000.0f || std::fabs(p.z) > kLocal + 5000.0f) return p;
    }
}

// A world grid holding the local pads and `elsewhere` pads outside the local square.
struct FilledGrid {
    explicit FilledGrid(int64_t elsewhere) {
        std::mt19937 rng(1983);
        for (int64_t i = 0; i < kLocalPads + elsewhere; ++i) {
            Server_Entity* pad = NewNormalPad();
            pad->m_vPosition = i < kLocalPads ? LocalSpot(rng) : ElsewhereSpot(rng);
            pad->m_vSize = {kPadSize, kPadSize, kPadSize};
            grid.AddEntity(pad, pad->m_zoneLinks, false);
            pads.push_back(pad);
        }
    }
    ~FilledGrid() {
        for (Server_Entity* pad : pads) {
            ZL_RemoveEntityFromZonesOnly(pad, pad->m_zoneLinks);
            delete pad;
        }
    }
    ZUM_Grid grid{kWorldGridBounds};
    std::vector<Server_Entity*> pads;
};

// A new entity filed among the others and taken out again (the zones it lands in exist already
// or are made and pruned, as in the running game).
void BM_GridFileAndRemove(benchmark::State& state) {
    Pools pools;
    FilledGrid world(state.range(0));
    std::mt19937 rng(7);
    Server_Entity* mover = NewNormalPad();
    mover->m_vSize = {kPadSize, kPadSize, kPadSize};
    for (auto _ : state) {
        mover->m_vPosition = LocalSpot(rng);
        world.grid.AddEntity(mover, mover->m_zoneLinks, false);
        ZL_RemoveEntityFromZonesOnly(mover, mover->m_zoneLinks);
    }
    delete mover;
    state.SetItemsProcessed(state.iterations());
}

// A filed entity moved a short way and re-filed, as a player's movement message does.
void BM_GridMove(benchmark::State& state) {
    Pools pools;
    FilledGrid world(state.range(0));
    Server_Entity* mover = NewNormalPad();
    mover->m_vSize = {100.0f, 200.0f, 100.0f};
    mover->m_vPosition = {0.0f, 100.0f, 0.0f};
    world.grid.AddEntity(mover, mover->m_zoneLinks, false);
    float step = 37.0f;
    for (auto _ : state) {
        mover->m_vPosition.x += step;
        if (mover->m_vPosition.x > 20000.0f || mover->m_vPosition.x < -20000.0f) step = -step;
        ZL_RemoveEntityFromZonesOnly(mover, mover->m_zoneLinks);
        world.grid.AddEntity(mover, mover->m_zoneLinks, false);
    }
    ZL_RemoveEntityFromZonesOnly(mover, mover->m_zoneLinks);
    delete mover;
    state.SetItemsProcessed(state.iterations());
}

// A player-sized query (800 x 8 x 800 plus one cell on each maximum) walked zone by zone, reading
// every pad of every zone met.
void BM_GridBoxQuery(benchmark::State& state) {
    Pools pools;
    FilledGrid world(state.range(0));
    std::mt19937 rng(11);
    uint64_t seen = 0;
    for (auto _ : state) {
        const ZUMVector c = LocalSpot(rng);
        const ZoneLooperBox box{c.y - 4.0f, c.y + 4.0f + 2000.0f, c.x - 400.0f, c.x + 400.0f + 2000.0f,
                                c.z - 400.0f, c.z + 400.0f + 2000.0f, 2000.0f, 2000.0f, 2000.0f};
        ForEachZoneInBox(world.grid, box, [&](ZUM_Zone* zone) { seen += zone->List(kZoneList_Pads).Count(); });
    }
    benchmark::DoNotOptimize(seen);
    state.SetItemsProcessed(state.iterations());
    state.counters["pads_per_query"] = benchmark::Counter(static_cast<double>(seen) / state.iterations());
}

// One game tick of a world of static pads: nothing moves, so the tick should cost next to nothing
// whatever the number of pads.
void BM_EmptyGameTick(benchmark::State& state) {
    Pools pools;
    auto game = std::make_unique<Game>();
    std::mt19937 rng(3);
    for (int64_t i = 0; i < state.range(0); ++i) {
        Server_Entity* pad = NewNormalPad();
        pad->m_vPosition = ElsewhereSpot(rng);
        pad->m_vSize = {kPadSize, kPadSize, kPadSize};
        game->AddEntityToZonesAndGroups(pad);
    }
    for (auto _ : state) game->Game_Tick();
    state.SetItemsProcessed(state.iterations());
    game.reset();
}

BENCHMARK(BM_GridFileAndRemove)->Arg(10000)->Arg(100000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_GridMove)->Arg(10000)->Arg(100000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_GridBoxQuery)->Arg(10000)->Arg(100000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_EmptyGameTick)->Arg(100000)->Unit(benchmark::kNanosecond);

}  // namespace
