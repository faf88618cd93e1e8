/*
 * Checks the platform clock with a counter that the tests set and advance by hand, and then with
 * the real one. The choice of counter is shared by the whole process, so the fixture goes back to
 * the real counter after each of its tests. The local time test needs no fixture, as it checks
 * field ranges on the current time.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class FakeClockTest : public ::testing::Test {
protected:
    void TearDown() override { platform::UseRealCounter(); }
};

TEST_F(FakeClockTest, StandsStillAndMovesOnlyWhenTold) {
    platform::UseFakeCounter(1000);
    EXPECT_TRUE(platform::IsFakeCounter());
    EXPECT_EQ(platform::QueryCounter(), 1000);
    EXPECT_EQ(platform::QueryCounter(), 1000);
    platform::AdvanceFakeCounter(5);
    EXPECT_EQ(platform::QueryCounter(), 1005);
    platform::SetFakeCounter(-7);
    EXPECT_EQ(platform::QueryCounter(), -7);
}

TEST_F(FakeClockTest, SecondsAreRoundedToTheNearestTick) {
    struct Case { double seconds; int64_t ticks; };
    // A tick is a nanosecond here, so 1.5 seconds is 1500000000 ticks. A negative step moves the
    // counter back.
    const Case cases[] = {{0.3, 300000000}, {1.5, 1500000000}, {90.9, 90900000000}, {7200.0, 7200000000000},
                          {-0.25, -250000000}, {1e-9, 1}};
    for (const Case& c : cases) {
        platform::UseFakeCounter(0);
        platform::AdvanceFakeSeconds(c.seconds);
        EXPECT_EQ(platform::QueryCounter(), c.ticks) << c.seconds;
    }
}

TEST_F(FakeClockTest, AdvancesFromManyThreadsAddUp) {
    platform::UseFakeCounter(0);
    constexpr int kThreads = 4, kSteps = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([] { for (int i = 0; i < kSteps; ++i) platform::AdvanceFakeCounter(3); });
    for (std::thread& t : threads) t.join();
    // The sum is 4 * 5000 * 3 = 60000. An advance that read and wrote the counter in separate
    // steps could lose updates and end lower.
    EXPECT_EQ(platform::QueryCounter(), int64_t(kThreads) * kSteps * 3);
}

TEST_F(FakeClockTest, RealCounterComesBackAndNeverGoesBack) {
    platform::UseFakeCounter(0);
    platform::UseRealCounter();
    EXPECT_FALSE(platform::IsFakeCounter());
    const int64_t first = platform::QueryCounter();
    EXPECT_GT(first, 0);
    // Two quick reads may give the same tick, so equality is allowed.
    EXPECT_GE(platform::QueryCounter(), first);
}

TEST(LocalTimeTest, FieldsAreInRange) {
    const platform::LocalTime t = platform::NowLocal();
    EXPECT_GE(t.year, 2000);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12);
    EXPECT_TRUE(t.day >= 1 && t.day <= 31);
    EXPECT_TRUE(t.hour >= 0 && t.hour <= 23);
    EXPECT_TRUE(t.minute >= 0 && t.minute <= 59);
    // 60 is allowed because a leap second can be reported that way.
    EXPECT_TRUE(t.second >= 0 && t.second <= 60);
}

} // namespace
