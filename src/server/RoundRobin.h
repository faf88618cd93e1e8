#pragma once
// Turn-taking over a list: each job keeps its own position, so every entry gets its turn however
// the list changes between passes.
#include <cstdint>

// The position after this one, wrapping to the first. A position left past the end by a
// shrinking list wraps as well.
inline uint32_t NextRoundRobin(uint32_t position, uint32_t count) { return position + 1 >= count ? 0 : position + 1; }

// Offers the turn to the entries after position, in order and wrapping, each at most once, until
// takeTurn(entry) returns true; position is then left on that entry, so the next search starts
// after it. False when no entry took the turn; position is then one past where it began.
template <typename List, typename TakeTurn>
bool GiveNextTurn(List& list, uint32_t& position, TakeTurn&& takeTurn) {
    const uint32_t count = list.Count();
    if (count == 0) return false;
    position = NextRoundRobin(position, count);
    for (uint32_t looked = 0; looked < count; ++looked) {
        if (takeTurn(list[position])) return true;
        position = NextRoundRobin(position, count);
    }
    return false;
}
