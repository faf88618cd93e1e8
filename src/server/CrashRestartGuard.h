#pragma once
// Stops a server that crashes again and again instead of letting it fill the disk with backups.
// The history of recent crash restarts travels through the environment, so it survives the exec.
#include <cstdint>
#include <string>
#include <string_view>

constexpr const char* kCrashRestartsVariable = "TARNWICK_CRASH_RESTARTS";
constexpr int kMaxCrashRestarts = 5;              // restarts allowed within the window
constexpr int64_t kCrashWindowSeconds = 10 * 60;  // older restarts no longer count

// history: the restart times (whole counter seconds) separated by commas, as kept in the
// variable; unreadable entries are dropped. When fewer than kMaxCrashRestarts restarts lie within
// the window before now, returns true and sets newHistory to the recent ones plus now; otherwise
// returns false and sets newHistory to the recent ones.
bool AllowCrashRestart(std::string_view history, int64_t nowSeconds, std::string& newHistory);

// Reads the variable, decides at the current counter time and, when allowed, writes the new
// history back, for the restarted copy to inherit.
bool AllowCrashRestartNow();
