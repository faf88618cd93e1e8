// The economy's timed jobs over 50,000 players (the rankings, the BuildingBlock income and the
// hourly tax), and a locate service over 65,000 BuildingBlocks. Each runs inside one game tick,
// which has 33 ms at 30 ticks per second; the server slows down once a tick takes more than 25 ms,
// so each job must leave most of the tick free. Counter: the job's share of 25 ms.
#include <benchmark/benchmark.h>

#include "BenchWorldPools.h"

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "game/Game.h"
#include "game/Server_Player.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

constexpr float kArea = 100000.0f;  // everything lies within +-this on x and z
constexpr double kBudgetSeconds = 0.025;
constexpr uint16_t kBuildingBlockTexture = 42;
constexpr int64_t kBlockPropertyValue = 600000;

// A world of players with spread-out coins and property (many equal net worths among them, as
// players start alike), a quarter of them online.
std::vector<Server_Player*> AddPlayers(Game& game, int count, std::mt19937& random) {
    std::uniform_real_distribution<float> place(-kArea, kArea);
    std::uniform_int_distribution<int64_t> coins(0, 2000);
    std::uniform_int_distribution<int64_t> blocks(0, 8);
    std::vector<Server_Player*> players;
    players.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto* p = new Server_Player();
        p->m_strName = "Player" + std::to_string(i);
        p->m_vPosition = {place(random), 8.01f, place(random)};
        p->m_iPocketCoins = coins(random) * 5000;
        p->m_iPropertyValue = blocks(random) * kBlockPropertyValue;
        p->m_bOnline = (i % 4) == 0;
        game.AddEntityToZonesAndGroups(p);
        players.push_back(p);
    }
    game.DeterminePlayerRankings();
    return players;
}

void ReportShare(benchmark::State& state, double seconds) {
    state.counters["budget_share_pct"] = 100.0 * seconds / static_cast<double>(state.iterations()) / kBudgetSeconds;
}

template <class Job>
void RunPlayerJob(benchmark::State& state, Job job) {
    BenchWorldPools pools;
    {
        Game game;
        std::mt19937 random(1983);
        AddPlayers(game, static_cast<int>(state.range(0)), random);
        double seconds = 0.0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            job(game);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        ReportShare(state, seconds);
    }
}

void BM_DeterminePlayerRankings(benchmark::State& state) {
    RunPlayerJob(state, [](Game& game) { game.DeterminePlayerRankings(); });
}
BENCHMARK(BM_DeterminePlayerRankings)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_RewardPlayersWhoHaveBBlocks(benchmark::State& state) {
    RunPlayerJob(state, [](Game& game) { game.RewardPlayersWhoHaveBBlocks(); });
}
BENCHMARK(BM_RewardPlayersWhoHaveBBlocks)->Arg(50000)->Unit(benchmark::kMillisecond);

// Every iteration taxes the coins the last one left: the amounts shrink slowly, the work does not.
void BM_DoMeanTaxWarrior(benchmark::State& state) {
    RunPlayerJob(state, [](Game& game) { game.DoMeanTaxWarrior(); });
}
BENCHMARK(BM_DoMeanTaxWarrior)->Arg(50000)->Unit(benchmark::kMillisecond);

// The paid nearest-enemy service walks every BuildingBlock of the world; the asker can always pay.
void BM_LocateNearestEnemyBuildingBlock(benchmark::State& state) {
    const int blocks = static_cast<int>(state.range(0));
    BenchWorldPools pools(static_cast<uint32_t>(blocks) + 1024);
    {
        Game game;
        std::mt19937 random(7);
        std::vector<Server_Player*> owners = AddPlayers(game, 1000, random);
        std::uniform_real_distribution<float> place(-kArea, kArea);
        for (int i = 0; i < blocks; ++i) {
            Server_Entity* block = NewNormalPad();
            block->m_usTexture = kBuildingBlockTexture;
            block->SetPlayerBuilt(true);
            block->m_vPosition = {place(random), 58.0f, place(random)};
            block->m_vSize = {100.0f, 100.0f, 100.0f};
            block->m_pCreator = owners[static_cast<size_t>(i) % owners.size()];
            game.AddEntityToZonesAndGroups(block);
        }
        Server_Player* asker = owners[1];
        double seconds = 0.0;
        for (auto _ : state) {
            asker->m_iPocketCoins = 1000000;
            const auto start = std::chrono::steady_clock::now();
            game.Tick_Player_LocateNearestEnemyBuildingBlock(asker);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        ReportShare(state, seconds);
    }
}
BENCHMARK(BM_LocateNearestEnemyBuildingBlock)->Arg(65000)->Unit(benchmark::kMillisecond);

}  // namespace
