#pragma once
// Drives a Game as the server's passes do, checking the world's invariants after every game tick:
//
//   testsupport::ScopedFakeCounter clock;            // GetRandom and every budget: frozen
//   ASSERT_TRUE(testsupport::RunTicks(game, 100));
//
// One game tick = Game_Tick, then (as every server pass does) the per-pass steps: the roaming
// cubes while the roaming switch is on, then the lifts while the lift switch is on. The
// invariants are checked right after Game_Tick, where the queues have just been drained; the
// per-pass steps queue what they change for the next tick. passesPerTick > 1 adds passes without
// a game tick (the tick-due marks keep each cube and lift to one move per game tick).
#include <gtest/gtest.h>

#include <cstdint>

#include "game/Game.h"
#include "platform/Clock.h"
#include "support/WorldInvariants.h"

namespace testsupport {

// The fake counter for a test's lifetime: QueryCounter, Timer::GetRandom and every time budget
// read it, and it moves only when the test moves it.
class ScopedFakeCounter {
public:
    explicit ScopedFakeCounter(int64_t start = 0) { platform::UseFakeCounter(start); }
    ~ScopedFakeCounter() { platform::UseRealCounter(); }
    ScopedFakeCounter(const ScopedFakeCounter&) = delete;
    ScopedFakeCounter& operator=(const ScopedFakeCounter&) = delete;

    void Set(int64_t value) { platform::SetFakeCounter(value); }
    void Advance(int64_t ticks) { platform::AdvanceFakeCounter(ticks); }
};

// One server pass's per-pass steps, in the server's order.
inline void RunServerPassSteps(Game& game) {
    if (game.m_bRoamingCubesOn) {
        game.Tick_LMCs();
        game.Tick_SFCs();
    }
    if (game.m_bLiftsOn) game.Tick_Lifts();
}

inline ::testing::AssertionResult RunTicks(Game& game, uint32_t ticks, uint32_t passesPerTick = 1) {
    for (uint32_t t = 1; t <= ticks; ++t) {
        game.Game_Tick();
        if (auto ok = WorldInvariantsHold(game); !ok) return ok << " (after game tick " << t << " of " << ticks << ")";
        for (uint32_t p = 0; p < passesPerTick; ++p) RunServerPassSteps(game);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport
