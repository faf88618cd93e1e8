// One swept move (a second-kind cube's three passes, no reactions) through a crowded zone: the
// mover sits among N boxes that share its zones, none of them in its way, so every sweep examines
// every box. Also the player's whole move in the same crowd.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "BenchWorldPools.h"
#include "game/Game.h"
#include "game/Server_Player.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

// The world's pools for the run, made once.
void EnsurePools() { static BenchWorldPools pools; }

// N small pads on a 40-unit lattice inside one cell around (1000, 1000, 1000), a tenth of them
// turned, and a mover in a gap of the lattice.
void Crowd(Game& game, int64_t n, bool turned) {
    for (int64_t i = 0; i < n; ++i) {
        Server_Entity* pad = NewNormalPad();
        const float x = 300.0f + 40.0f * static_cast<float>(i % 30);
        const float z = 300.0f + 40.0f * static_cast<float>((i / 30) % 30);
        const float y = 300.0f + 40.0f * static_cast<float>(i / 900);
        pad->m_vPosition = {x, y, z};
        pad->m_vSize = {10.0f, 10.0f, 10.0f};
        if (turned && i % 10 == 0) pad->SetYaw(0.3f);
        game.AddEntityToZonesAndGroups(pad);
    }
}

void BM_SweptMove(benchmark::State& state) {
    EnsurePools();
    Game game;
    Crowd(game, state.range(0), state.range(1) != 0);
    Server_Entity* cube = MakeEntityByType(kType_SerafindeCube);
    cube->m_vPosition = {1000.0f, 1500.0f, 1000.0f};
    cube->m_vSize = {10.0f, 10.0f, 10.0f};
    game.AddEntityToZonesAndGroups(cube);
    for (auto _ : state) {
        cube->m_vPosition = {1000.0f, 1500.0f, 1000.0f};
        cube->m_vVelocity = {3.0f, -2.0f, 3.0f};
        game.m_pVC_Mover = cube;
        game.VC_SFC_Feb_01_2003();
        benchmark::DoNotOptimize(cube->m_vPosition);
    }
    state.counters["boxes"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_SweptMove)->ArgsProduct({{10, 100, 1000}, {0, 1}})->ArgNames({"boxes", "turned"});

void BM_PlayerMove(benchmark::State& state) {
    EnsurePools();
    Game game;
    Crowd(game, state.range(0), false);
    Server_Player* p = static_cast<Server_Player*>(MakeEntityByType(kType_Player));
    p->m_vPosition = {1000.0f, 1500.0f, 1000.0f};
    p->m_vSize = {16.0f, 16.0f, 16.0f};
    game.AddEntityToZonesAndGroups(p);
    for (auto _ : state) {
        p->m_vPosition = {1000.0f, 1500.0f, 1000.0f};
        p->m_vVelocity = {3.0f, 0.0f, 3.0f};
        p->m_fVerticalSpeed = -1.2f;
        game.m_pVC_Mover = p;
        game.VC_Player();
        benchmark::DoNotOptimize(p->m_vPosition);
    }
}
BENCHMARK(BM_PlayerMove)->Arg(10)->Arg(100)->Arg(1000)->ArgName("boxes");

}  // namespace
