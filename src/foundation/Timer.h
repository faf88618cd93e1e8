#pragma once
// The one clock of the server: every interval is a Timer over the performance counter, and
// GetRandom is the one source of random numbers.
#include <cmath>
#include <cstdint>

#include "platform/Clock.h"

class Timer {
public:
    // A constant, so the main and network threads never race on it.
    static constexpr int64_t ms_frequency = platform::kCounterFrequency;
    static constexpr float kFallbackRate = 2.0f;       // a packet's default resend rate
    static constexpr double kMaxSeconds = 9.0e9;       // keeps ticks far inside int64 at 1e9 Hz

    int64_t m_iStart = 0;     // counter at the last start
    int64_t m_iNow = 0;       // counter at the last due test
    int64_t m_iInterval = 0;  // counter ticks

    // interval = trunc(frequency x seconds), then starts. NaN or negative seconds give 0.
    void SetInterval(float seconds) {
        m_iInterval = TicksForSeconds(seconds);
        Restart();
    }
    // interval = trunc(frequency / rate), then starts. A rate that is not a positive number is
    // taken as the default resend rate.
    void SetRate(float rate) {
        SetRateKeepStart(rate);
        Restart();
    }
    // As SetRate, but keeps start (the game tick changes its rate this way).
    void SetRateKeepStart(float rate) { m_iInterval = TicksForRate(rate); }

    void Restart() { m_iStart = platform::QueryCounter(); }

    // True when strictly more than the interval has passed since start; a due timer restarts
    // from this test, so lateness is not carried over.
    bool IsDue() { return IsDueAt(platform::QueryCounter()); }
    // The same with a counter value the caller read, for loops that test many timers at one moment.
    bool IsDueAt(int64_t now) {
        m_iNow = now;
        if (m_iNow - m_iStart > m_iInterval) {
            m_iStart = m_iNow;
            return true;
        }
        return false;
    }

    // Whole seconds since start, truncated toward zero.
    int64_t SecondsSinceStart() const { return (platform::QueryCounter() - m_iStart) / ms_frequency; }
    // Whole seconds until the interval ends (negative once it has passed), truncated toward zero.
    int64_t SecondsLeft() const {
        return (m_iStart + m_iInterval - platform::QueryCounter()) / ms_frequency;
    }

    // The counter modulo n, 0..n-1 (0 for n = 0). Deterministic between counter readings.
    static uint32_t GetRandom(uint32_t n) {
        ms_iLastRandom = platform::QueryCounter();
        if (n == 0) return 0;
        return static_cast<uint32_t>(static_cast<uint64_t>(ms_iLastRandom) % n);
    }

    static int64_t TicksForSeconds(float seconds) {
        double s = static_cast<double>(seconds);
        if (!(s > 0.0)) return 0;  // also NaN
        if (s > kMaxSeconds) s = kMaxSeconds;
        return static_cast<int64_t>(static_cast<double>(ms_frequency) * s);
    }
    static int64_t TicksForRate(float rate) {
        double r = static_cast<double>(rate);
        if (!(r > 0.0) || !std::isfinite(r)) r = kFallbackRate;
        const double ticks = static_cast<double>(ms_frequency) / r;
        return ticks >= static_cast<double>(ms_frequency) * kMaxSeconds
                   ? static_cast<int64_t>(static_cast<double>(ms_frequency) * kMaxSeconds)
                   : static_cast<int64_t>(ticks);
    }

private:
    inline static int64_t ms_iLastRandom = 0;  // main thread only
};
