// The crash-restart limit: at most five restarts within ten minutes, counted across execs.
#include <gtest/gtest.h>

#include <string>

#include "platform/Clock.h"
#include "platform/Process.h"
#include "server/CrashRestartGuard.h"

namespace {

// The history is a comma-separated list of times in seconds. When a restart is allowed, the new
// history is the entries still inside the window plus the present time; when refused, the present
// time is not added.
TEST(CrashRestartGuard, CountsOnlyRestartsWithinTheWindow) {
    struct Case {
        std::string history;
        int64_t now;
        bool allowed;
        std::string newHistory;
    };
    // At 1000 the entry 401 is 599 seconds old and still counts, which makes five and refuses. The
    // entry 400 is exactly 600 old and drops out, leaving four and room for one more.
    const Case cases[] = {
        {"", 1000, true, "1000"},
        {"900,950", 1000, true, "900,950,1000"},
        {"100,200,300,400,500", 2000, true, "2000"},             // all older than ten minutes
        {"401,500,600,700,800", 1000, false, "401,500,600,700,800"},
        {"400,500,600,700,800", 1000, true, "500,600,700,800,1000"},  // exactly ten minutes ago
        {"1,2,3,4", 1000, true, "1000"},
        {"990,991,992,993", 1000, true, "990,991,992,993,1000"},
        {"990,x,,991,5000,992", 1000, true, "990,991,992,1000"},  // junk and future times drop
    };
    for (const Case& c : cases) {
        std::string next;
        EXPECT_EQ(AllowCrashRestart(c.history, c.now, next), c.allowed) << c.history;
        EXPECT_EQ(next, c.newHistory) << c.history;
    }
}

TEST(CrashRestartGuard, SixthCrashInARowStopsAndAQuietSpellClearsTheCount) {
    std::string history;
    int64_t now = 50000;
    for (int i = 0; i < kMaxCrashRestarts; ++i, now += 30) {
        std::string next;
        ASSERT_TRUE(AllowCrashRestart(history, now, next)) << "restart " << i;
        history = next;
    }
    std::string next;
    EXPECT_FALSE(AllowCrashRestart(history, now, next));
    // The restarts ran from 50000 to 50120 and now is 50150. A whole window later even the newest
    // is 630 seconds old, so none counts.
    EXPECT_TRUE(AllowCrashRestart(history, now + kCrashWindowSeconds, next));
}

TEST(CrashRestartGuard, HistoryTravelsThroughTheEnvironment) {
    platform::UseFakeCounter(7000 * platform::CounterFrequency());
    // A value left in the environment would count as earlier restarts.
    platform::SetEnvironment(kCrashRestartsVariable, "");
    for (int i = 0; i < kMaxCrashRestarts; ++i) {
        EXPECT_TRUE(AllowCrashRestartNow()) << "restart " << i;
        platform::AdvanceFakeSeconds(1.0);
    }
    EXPECT_EQ(platform::GetEnvironment(kCrashRestartsVariable), "7000,7001,7002,7003,7004");
    EXPECT_FALSE(AllowCrashRestartNow());
    // Without this, later tests in the same program would go on reading the fake clock.
    platform::UseRealCounter();
}

} // namespace
