// Fire blocks in flight: one Tick_FBs with 500 or 2,000 blocks among 100 online players and
// 2,000 pads in a few zone cells (a base of 12,000 by 12,000 units, 36 cells, about 55 pads a
// cell; a third of them other players' stone blocks, which shrink and pay). A quarter of the
// players have penetrating fire, so their blocks fly on and test again on every tick. Between
// timed ticks the drain runs and new shots (the players' own, at random yaws) top the count up,
// and the stone blocks get their height back, so every timed tick starts from the same mix.
// Counter: the tick's share of the 33 ms a game tick has at 30 ticks per second.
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

constexpr float kArea = 6000.0f;      // pads and players lie within +-this on x and z
constexpr float kPadSize = 200.0f;
constexpr float kPadHeight = 100.0f;
constexpr float kPlayerY = 8.01f;
constexpr uint16_t kStoneTexture = 39;
constexpr double kTickSeconds = 1.0 / 30.0;
constexpr float kTurn = 6.2831853f;

struct StoneBlock {
    Server_Entity* pad;
    ZUMVector size;
    ZUMVector position;
};

void BM_TickFireBlocks(benchmark::State& state) {
    const uint32_t inFlight = static_cast<uint32_t>(state.range(0));
    const int players = static_cast<int>(state.range(1));
    const int pads = static_cast<int>(state.range(2));
    BenchWorldPools pools;
    {
        Game game;
        std::mt19937 random(1989);
        std::uniform_real_distribution<float> place(-kArea, kArea);
        std::uniform_real_distribution<float> turn(0.0f, kTurn);

        std::vector<Server_Player*> shooters;
        for (int i = 0; i < players; ++i) {
            auto* p = static_cast<Server_Player*>(MakeEntityByType(kType_Player));
            p->m_strName = "Shooter" + std::to_string(i);
            p->m_vPosition = {place(random), kPlayerY, place(random)};
            p->m_bOnline = 1;
            p->m_bPenetratingFire = (i % 4) == 0;
            game.AddEntityToZonesAndGroups(p);
            shooters.push_back(p);
        }
        std::vector<StoneBlock> stones;
        for (int i = 0; i < pads; ++i) {
            Server_Entity* pad = MakeEntityByType(kType_NormalPad);
            // Half stand on the ground in the line of fire, half above the players' heads.
            const float y = (i % 2) == 0 ? kPadHeight / 2.0f : 400.0f;
            pad->m_vPosition = {place(random), y, place(random)};
            pad->m_vSize = {kPadSize, kPadHeight, kPadSize};
            if (i % 3 == 0) {
                pad->SetPlayerBuilt(true);
                pad->m_usTexture = kStoneTexture;
                pad->m_pCreator = shooters[static_cast<size_t>(i) % shooters.size()];
                pad->m_uiStoredCoins = 1000000;
                stones.push_back({pad, pad->m_vSize, pad->m_vPosition});
            }
            game.AddEntityToZonesAndGroups(pad);
        }

        auto topUp = [&] {
            ZUMFastArray_Entity& blocks = game.Group(kGroup_FireBlocks);
            for (size_t n = 0; blocks.Count() < inFlight; ++n) {
                Server_Player* p = shooters[n % shooters.size()];
                p->SetYaw(turn(random));
                game.Tick_Player_ShootFireBlock(p);
            }
            for (Server_Player* p : shooters) {
                p->m_uiHitPoints = 5000;  // nobody dies and respawns in the middle
                p->m_vVelocity = {0.0f, 0.0f, 0.0f};
            }
            for (StoneBlock& s : stones) {
                s.pad->m_vSize = s.size;
                s.pad->m_vPosition = s.position;
                s.pad->m_uiStoredCoins = 1000000;
                game.QueueForUpdate(s.pad);
            }
            game.ProcessUpdatesAndRemoves();
        };
        topUp();
        // Some blocks well into their flight, as in a running game.
        for (int t = 0; t < 8; ++t) {
            game.Tick_FBs();
            game.ProcessUpdatesAndRemoves();
            topUp();
        }

        double seconds = 0.0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            game.Tick_FBs();
            const double tick = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.SetIterationTime(tick);
            seconds += tick;
            game.ProcessUpdatesAndRemoves();
            topUp();
        }
        state.counters["tick_share_pct"] = 100.0 * seconds / static_cast<double>(state.iterations()) / kTickSeconds;
    }
}
// {fire blocks in flight, online players, pads}
BENCHMARK(BM_TickFireBlocks)
    ->Args({500, 100, 2000})
    ->Args({2000, 100, 2000})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
