#pragma once
// The one clock of the program: a monotonic counter in nanoseconds that tests can replace.
#include <cstdint>

namespace platform {

constexpr int64_t kCounterFrequency = 1000000000; // CLOCK_MONOTONIC in nanoseconds

// Current counter value: the monotonic clock, or the fake counter while one is installed.
int64_t QueryCounter();
inline int64_t CounterFrequency() { return kCounterFrequency; }

// Fake counter for tests: while installed, QueryCounter returns its value and moves only when told
// (or by the step per read below).
void UseFakeCounter(int64_t start);
void SetFakeCounter(int64_t value);
void AdvanceFakeCounter(int64_t ticks);
void AdvanceFakeSeconds(double seconds);
// While the fake counter is installed, each read returns its value and then moves it on by ticks,
// so work that polls a budget timer sees time pass (0, the default, keeps it still). Reset by
// UseFakeCounter and UseRealCounter.
void SetFakeCounterStepPerRead(int64_t ticks);
void UseRealCounter();
bool IsFakeCounter();

void SleepMilliseconds(uint32_t ms);

// Wall-clock local time, for log lines, log file names and backup names.
struct LocalTime {
    int year, month, day, hour, minute, second; // month 1..12, day 1..31
};
LocalTime NowLocal();

} // namespace platform
