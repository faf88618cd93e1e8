// The per-pass movers under their time budgets: lifts (1/120 s a pass), first-kind roaming cubes
// (1/240 s) and second-kind roaming cubes (1/120 s), and the chasing cubes, which have no budget
// and all move inside the game tick. One benchmark iteration is one server pass; a new game tick
// (its marks, and the drain that files the moved things again, outside the timing) starts once
// every mover had its step of the last one. A pass must end within its budget plus one item.
// Counters: the budget, the longest pass, how many things one pass moves, the passes one game
// tick needs, how many move per game tick, and the time of one moved item.
#include <benchmark/benchmark.h>

#include "BenchWorldPools.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "foundation/Timer.h"
#include "game/Game.h"
#include "game/Server_Player.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

constexpr float kArea = 90000.0f;  // movers lie within +-this on x and z, inside the border
constexpr double kLiftBudgetSeconds = 0.008333334;
constexpr double kLMCBudgetSeconds = 0.004166667;
constexpr double kSFCBudgetSeconds = 0.008333334;

// Counts the things a pass moved (every mover that moves tells the clients) and the shots fired.
class CountingInformer : public ClientInformer {
public:
    void InformClients_EntityUpdated(Server_Entity* e) override {
        if (e->GetTypeCode() == kType_FireBlock) ++m_shots;
        else ++m_updates;
    }
    uint64_t m_updates = 0;
    uint64_t m_shots = 0;
};

bool AnyDue(ZUMFastArray_Entity& group) {
    for (uint32_t i = 0; i < group.Count(); ++i)
        if (group.EntityAs<Server_Entity>(i)->IsTickDue()) return true;
    return false;
}

// Runs the pass once per iteration and keeps the counters every budgeted mover reports; the
// per-tick counters cover the game ticks whose movers all had their step.
template <typename PassFn>
void RunPasses(benchmark::State& state, Game& game, CountingInformer& informer, WorldGroupId group,
               double budgetSeconds, PassFn pass) {
    uint64_t ticksDone = 0, passes = 0, passesThisTick = 0, passesInDoneTicks = 0;
    uint64_t movedAtTickStart = 0, movedInDoneTicks = 0;
    bool started = false;
    double longest = 0.0, total = 0.0;
    for (auto _ : state) {
        if (!AnyDue(game.m_groups[group])) {
            if (started) {
                ++ticksDone;
                passesInDoneTicks += passesThisTick;
                movedInDoneTicks += informer.m_updates - movedAtTickStart;
            }
            game.ProcessUpdatesAndRemoves();
            game.Tick_Signal_LMCs_SFCs_Lifts();
            started = true;
            passesThisTick = 0;
            movedAtTickStart = informer.m_updates;
        }
        const auto start = std::chrono::steady_clock::now();
        pass();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds);
        total += seconds;
        ++passes;
        ++passesThisTick;
    }
    const double moved = static_cast<double>(informer.m_updates);
    state.counters["budget_us"] = budgetSeconds * 1e6;
    state.counters["longest_pass_us"] = longest * 1e6;
    state.counters["item_us"] = moved > 0.0 ? total * 1e6 / moved : 0.0;
    state.counters["moved_per_pass"] = moved / static_cast<double>(passes);
    if (ticksDone > 0) {
        state.counters["passes_per_tick"] = static_cast<double>(passesInDoneTicks) / static_cast<double>(ticksDone);
        state.counters["moved_per_tick"] = static_cast<double>(movedInDoneTicks) / static_cast<double>(ticksDone);
    }
}

// Straight lifts, each its own height of travel, spread over the world so they do not meet.
void BM_TickLifts(benchmark::State& state) {
    const int lifts = static_cast<int>(state.range(0));
    BenchWorldPools pools(static_cast<uint32_t>(lifts) + 1024);
    {
        CountingInformer informer;
        Game game;
        game.SetClientInformer(&informer);
        std::mt19937 random(2003);
        std::uniform_real_distribution<float> place(-kArea, kArea);
        for (int i = 0; i < lifts; ++i) {
            Server_Entity* lift = MakeEntityByType(kType_NormalPad);
            const float x = place(random), z = place(random);
            lift->m_vPosition = {x, 100.0f, z};
            lift->m_vSize = {100.0f, 20.0f, 100.0f};
            lift->m_pLift = new LiftStuff();
            lift->m_pLift->m_vPointA = lift->m_vPosition;
            lift->m_pLift->m_vPointB = {x, 100.0f + 500.0f + static_cast<float>(i % 7) * 100.0f, z};
            lift->m_pLift->m_fSpeed = 25.0f;
            lift->m_pLift->m_ucDirection = 1;
            game.AddEntityToZonesAndGroups(lift);
        }
        RunPasses(state, game, informer, kGroup_Lifts, kLiftBudgetSeconds, [&] { game.Tick_Lifts(); });
    }
}
BENCHMARK(BM_TickLifts)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMicrosecond);

// Roaming cubes of the first kind standing on the ground: each hops on each of its ticks.
void BM_TickLMCs(benchmark::State& state) {
    const int cubes = static_cast<int>(state.range(0));
    BenchWorldPools pools;
    {
        CountingInformer informer;
        Game game;
        game.SetClientInformer(&informer);
        game.m_uiRoamingTickSkip = 0;
        std::mt19937 random(2004);
        std::uniform_real_distribution<float> place(-kArea, kArea);
        for (int i = 0; i < cubes; ++i) {
            auto* cube = static_cast<Server_LumabelCube*>(MakeEntityByType(kType_LumabelCube));
            cube->m_vPosition = {place(random), 250.01f, place(random)};
            cube->m_vSize = {500.0f, 500.0f, 500.0f};
            cube->m_vHome = cube->m_vPosition;
            game.AddEntityToZonesAndGroups(cube);
        }
        RunPasses(state, game, informer, kGroup_LumabelCubes, kLMCBudgetSeconds, [&] { game.Tick_LMCs(); });
    }
}
BENCHMARK(BM_TickLMCs)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Roaming cubes of the second kind gliding at their hover height.
void BM_TickSFCs(benchmark::State& state) {
    const int cubes = static_cast<int>(state.range(0));
    BenchWorldPools pools;
    {
        CountingInformer informer;
        Game game;
        game.SetClientInformer(&informer);
        game.m_uiRoamingTickSkip = 0;
        std::mt19937 random(2005);
        std::uniform_real_distribution<float> place(-kArea, kArea);
        for (int i = 0; i < cubes; ++i) {
            auto* cube = static_cast<Server_SerafindeCube*>(MakeEntityByType(kType_SerafindeCube));
            cube->m_vPosition = {place(random), 1100.0f, place(random)};
            cube->m_vSize = {1000.0f, 1000.0f, 1000.0f};
            cube->m_vHome = cube->m_vPosition;
            cube->m_fHoverHeight = 1100.0f;
            game.AddEntityToZonesAndGroups(cube);
        }
        RunPasses(state, game, informer, kGroup_SerafindeCubes, kSFCBudgetSeconds, [&] { game.Tick_SFCs(); });
    }
}
BENCHMARK(BM_TickSFCs)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Chasing cubes, half of them after a player: one iteration is one game tick's step and the drain
// that files the moved cubes again. Their shots are taken out after each tick, outside the
// timing, so they do not pile up.
void BM_TickGrumboldCubes(benchmark::State& state) {
    const int cubes = static_cast<int>(state.range(0));
    BenchWorldPools pools;
    {
        CountingInformer informer;
        Game game;
        game.SetClientInformer(&informer);
        std::mt19937 random(2006);
        std::uniform_real_distribution<float> place(-kArea, kArea);
        auto* target = static_cast<Server_Player*>(MakeEntityByType(kType_Player));
        target->m_vPosition = {0.0f, 8.01f, 0.0f};
        game.AddEntityToZonesAndGroups(target);
        for (int i = 0; i < cubes; ++i) {
            auto* cube = static_cast<Server_GrumboldCube*>(MakeEntityByType(kType_GrumboldCube));
            cube->m_vPosition = {place(random), 50.01f, place(random)};
            cube->m_vSize = {100.0f, 100.0f, 100.0f};
            if (i % 2 == 0) cube->m_pTarget = target;
            game.AddEntityToZonesAndGroups(cube);
        }
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            game.Tick_GrumboldCubes();
            game.ProcessUpdatesAndRemoves();
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            ZUMFastArray_Entity& shots = game.m_groups[kGroup_FireBlocks];
            for (uint32_t i = 0; i < shots.Count(); ++i) game.QueueForRemoval(shots.EntityAs<Server_Entity>(i));
            game.ProcessUpdatesAndRemoves();
        }
        const double ticks = static_cast<double>(state.iterations());
        state.counters["moved_per_tick"] = static_cast<double>(informer.m_updates) / ticks;
        state.counters["shots_per_tick"] = static_cast<double>(informer.m_shots) / ticks;
    }
}
BENCHMARK(BM_TickGrumboldCubes)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
