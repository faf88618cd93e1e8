/*
 * Supplies time from the monotonic clock or from a settable fake in the same nanosecond unit.
 * QueryCounter picks the source on each read by one atomic flag, and the fake's other functions
 * change the value or step behind it. Wall-clock time and sleeping ignore the fake.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

namespace platform {
namespace {

// The network thread reads the counter too, so the fake is atomic.
std::atomic<bool> g_fake{false};
std::atomic<int64_t> g_fakeValue{0};
std::atomic<int64_t> g_fakeStepPerRead{0};

int64_t MonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * kCounterFrequency + ts.tv_nsec;
}

} // namespace

int64_t QueryCounter() {
    // fetch_add returns the value before the step: from 100 with a step of 10, reads give 100,
    // then 110.
    if (g_fake.load(std::memory_order_acquire))
        return g_fakeValue.fetch_add(g_fakeStepPerRead.load(std::memory_order_relaxed), std::memory_order_acq_rel);
    return MonotonicNanoseconds();
}

void UseFakeCounter(int64_t start) {
    g_fakeStepPerRead.store(0, std::memory_order_relaxed);
    g_fakeValue.store(start, std::memory_order_release);
    // Set last, so a thread that sees the flag also sees the start value stored before it.
    g_fake.store(true, std::memory_order_release);
}

void SetFakeCounter(int64_t value) { g_fakeValue.store(value, std::memory_order_release); }

void AdvanceFakeCounter(int64_t ticks) { g_fakeValue.fetch_add(ticks, std::memory_order_acq_rel); }

// Rounded to the nearest tick, so that 0.3 s is 300000000 ticks and not one less.
void AdvanceFakeSeconds(double seconds) {
    // llround has no defined result for NaN or infinity.
    if (!std::isfinite(seconds)) return;
    AdvanceFakeCounter(std::llround(seconds * double(kCounterFrequency)));
}

void SetFakeCounterStepPerRead(int64_t ticks) { g_fakeStepPerRead.store(ticks, std::memory_order_relaxed); }

void UseRealCounter() {
    g_fake.store(false, std::memory_order_release);
    g_fakeStepPerRead.store(0, std::memory_order_relaxed);
}

bool IsFakeCounter() { return g_fake.load(std::memory_order_acquire); }

void SleepMilliseconds(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

LocalTime NowLocal() {
    const time_t now = time(nullptr);
    tm parts{};
    localtime_r(&now, &parts);
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                     parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

} // namespace platform
