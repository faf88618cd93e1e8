/*
 * Drives Timer with a fake counter that moves only when a test advances it, so intervals can be
 * compared to the exact tick. The setters turn seconds or a rate into an interval in ticks and
 * take the current counter as the start. IsDue then compares the elapsed ticks with that interval
 * and, when it returns true, restarts the timer.
 */
#include "foundation/Timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/Clock.h"

namespace {

// Ticks in one second. The literal tick counts in the interval table, such as 333333333 for rate
// 3, hold only for 1,000,000,000 ticks a second.
constexpr int64_t kSecond = Timer::ms_frequency;

class TimerTest : public ::testing::Test {
protected:
    // A nonzero starting count tells a timer that took the counter apart from one whose start is
    // merely 0.
    void SetUp() override { platform::UseFakeCounter(1000); }
    // The counter source is shared by the process, so tests that run later need the real one back.
    void TearDown() override { platform::UseRealCounter(); }
};

TEST_F(TimerTest, FrequencyIsTheCounters) {
    EXPECT_EQ(Timer::ms_frequency, platform::CounterFrequency());
}

TEST_F(TimerTest, IntervalsAreTruncatedTicks) {
    struct Case {
        const char* what;
        void (Timer::*set)(float);
        float value;
        int64_t ticks;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Negative or NaN seconds become 0, while a rate that is not positive and finite becomes 2,
    // half a second. Division truncates: 1,000,000,000 / 30 gives 33333333.
    const Case cases[] = {
        {"1 s", &Timer::SetInterval, 1.0f, kSecond},
        // the product is taken in double: 0.1f is a little above 0.1
        {"0.1 s", &Timer::SetInterval, 0.1f, 100000001},
        {"0 s", &Timer::SetInterval, 0.0f, 0},
        {"negative seconds", &Timer::SetInterval, -3.0f, 0},
        {"NaN seconds", &Timer::SetInterval, nan, 0},
        {"rate 2", &Timer::SetRate, 2.0f, kSecond / 2},
        {"rate 3 divides", &Timer::SetRate, 3.0f, 333333333},
        {"rate 0.5", &Timer::SetRate, 0.5f, 2 * kSecond},
        {"rate 30", &Timer::SetRate, 30.0f, 33333333},
        {"rate 0 falls back to 2", &Timer::SetRate, 0.0f, kSecond / 2},
        {"negative rate falls back", &Timer::SetRate, -1.0f, kSecond / 2},
        {"NaN rate falls back", &Timer::SetRate, nan, kSecond / 2},
        {"infinite rate falls back", &Timer::SetRate, inf, kSecond / 2},
    };
    for (const Case& c : cases) {
        Timer t;
        (t.*c.set)(c.value);
        EXPECT_EQ(t.m_iInterval, c.ticks) << c.what;
        // The start is taken even when the value was replaced by a fallback.
        EXPECT_EQ(t.m_iStart, platform::QueryCounter()) << c.what;
    }
    Timer huge;
    huge.SetInterval(1e30f);  // clamped, never an overflowing conversion
    EXPECT_GT(huge.m_iInterval, 0);
}

TEST_F(TimerTest, DueOnlyWhenStrictlyMoreThanTheIntervalHasPassed) {
    Timer t;
    t.SetInterval(1.0f);
    platform::AdvanceFakeCounter(kSecond);
    EXPECT_FALSE(t.IsDue());
    // A test that finds the timer not due must leave the start alone, or frequent polling would
    // keep it from ever becoming due.
    EXPECT_EQ(t.m_iStart, 1000);
    platform::AdvanceFakeCounter(1);
    EXPECT_TRUE(t.IsDue());
    EXPECT_EQ(t.m_iStart, platform::QueryCounter());
}

TEST_F(TimerTest, ZeroIntervalIsDueOnceTheCounterMoves) {
    Timer t;
    t.SetInterval(0.0f);
    EXPECT_FALSE(t.IsDue());
    platform::AdvanceFakeCounter(1);
    EXPECT_TRUE(t.IsDue());
    // The successful test restarted the timer, so 0 ticks have passed, which is not more than 0.
    EXPECT_FALSE(t.IsDue());
}

TEST_F(TimerTest, ADueTimerRestartsAtTheTestSoLatenessIsLost) {
    Timer t;
    t.SetInterval(1.0f);
    platform::AdvanceFakeSeconds(1.5);
    // Becomes due at 1.5 s and restarts from there, so the next due time is just after 2.5 s and
    // not 2.0 s.
    EXPECT_TRUE(t.IsDue());
    platform::AdvanceFakeCounter(kSecond);  // 0.5 s would be due if lateness were carried over
    EXPECT_FALSE(t.IsDue());
    platform::AdvanceFakeCounter(1);
    EXPECT_TRUE(t.IsDue());
}

TEST_F(TimerTest, ChangingOnlyTheRateKeepsStart) {
    Timer t;
    t.SetRate(30.0f);
    const int64_t start = t.m_iStart;
    // Moves the counter so that a kept start differs from one taken again.
    platform::AdvanceFakeCounter(kSecond / 60);
    t.SetRateKeepStart(15.0f);
    EXPECT_EQ(t.m_iStart, start);
    EXPECT_EQ(t.m_iInterval, kSecond / 15);
    t.Restart();
    EXPECT_EQ(t.m_iStart, platform::QueryCounter());
}

TEST_F(TimerTest, WholeSecondsSinceStartAndLeftTruncate) {
    Timer t;
    t.SetInterval(7200.0f);
    platform::AdvanceFakeSeconds(90.9);
    EXPECT_EQ(t.SecondsSinceStart(), 90);
    // 7200 - 90.9 is 7109.1, cut to 7109.
    EXPECT_EQ(t.SecondsLeft(), 7109);
    platform::AdvanceFakeSeconds(7200.0);
    // 7290.9 s have now passed, leaving -90.9. Truncation goes towards zero, giving -90 where
    // rounding down would give -91.
    EXPECT_EQ(t.SecondsLeft(), -90);
}

TEST_F(TimerTest, GetRandomIsTheCounterModuloN) {
    platform::SetFakeCounter(12345);
    EXPECT_EQ(Timer::GetRandom(1), 0u);
    // Zero is answered with 0, as a modulo by zero is undefined.
    EXPECT_EQ(Timer::GetRandom(0), 0u);
    EXPECT_EQ(Timer::GetRandom(100), 45u);
    EXPECT_EQ(Timer::GetRandom(7), 12345u % 7);
    platform::AdvanceFakeCounter(3);  // consecutive calls differ by the elapsed ticks modulo n
    EXPECT_EQ(Timer::GetRandom(100), 48u);
    for (uint32_t n = 3; n <= 100; ++n) {
        platform::AdvanceFakeCounter(977);
        EXPECT_LT(Timer::GetRandom(n), n);
    }
}

} // namespace
