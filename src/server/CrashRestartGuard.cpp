/*
 * Limits how often a crashing server may restart itself, using a comma-separated list of past
 * restart times kept in an environment variable. The list is parsed, entries outside the window
 * are dropped, and the rest are counted against the limit.
 */
#include "server/CrashRestartGuard.h"

#include <charconv>
#include <vector>

#include "platform/Clock.h"
#include "platform/Process.h"

namespace {

std::vector<int64_t> ParseHistory(std::string_view history) {
    std::vector<int64_t> times;
    while (!history.empty()) {
        const size_t comma = history.find(',');
        const std::string_view item = history.substr(0, comma);
        int64_t t = 0;
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), t);
        // The number must fill the whole entry, so "12x" and an empty entry between two commas are
        // skipped without ending the parse.
        if (ec == std::errc() && end == item.data() + item.size()) times.push_back(t);
        if (comma == std::string_view::npos) break;
        history.remove_prefix(comma + 1);
    }
    return times;
}

// A time ahead of now (another boot's counter) is not a recent restart either.
bool WithinWindow(int64_t t, int64_t now) { return t <= now && now - t < kCrashWindowSeconds; }

} // namespace

bool AllowCrashRestart(std::string_view history, int64_t nowSeconds, std::string& newHistory) {
    int recent = 0;
    newHistory.clear();
    for (const int64_t t : ParseHistory(history)) {
        // With now at 705, "100,650" keeps only 650, since 705 - 100 = 605 reaches the 600-second
        // window; the new history becomes "650,705".
        if (!WithinWindow(t, nowSeconds)) continue;
        if (!newHistory.empty()) newHistory += ',';
        newHistory += std::to_string(t);
        ++recent;
    }
    if (recent >= kMaxCrashRestarts) return false;
    if (!newHistory.empty()) newHistory += ',';
    newHistory += std::to_string(nowSeconds);
    return true;
}

bool AllowCrashRestartNow() {
    const int64_t now = platform::QueryCounter() / platform::CounterFrequency();
    std::string history;
    // A refusal returns before the write, so the variable keeps its old value.
    if (!AllowCrashRestart(platform::GetEnvironment(kCrashRestartsVariable), now, history)) return false;
    platform::SetEnvironment(kCrashRestartsVariable, history);
    return true;
}
