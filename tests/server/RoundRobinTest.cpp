// Turn-taking: each search starts after the entry that took the last turn, offers every entry
// once, and leaves the position where the turn was taken.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "server/RoundRobin.h"

namespace {

struct List {
    std::vector<int> entries;
    uint32_t Count() const { return static_cast<uint32_t>(entries.size()); }
    int operator[](uint32_t i) const { return entries[i]; }
};

TEST(RoundRobinTest, EachSearchStartsAfterTheLastTurn) {
    struct Case {
        const char* name;
        std::vector<int> entries;
        std::vector<bool> wants;  // by entry value
        uint32_t start;
        std::vector<int> turns;   // who took each of four searches; -1: nobody
        std::vector<int> offered; // every entry offered a turn, in order, over the four searches
    };
    const Case cases[] = {
        {"everyone wants a turn", {0, 1, 2}, {true, true, true}, 0, {1, 2, 0, 1}, {1, 2, 0, 1}},
        {"a list of one", {0}, {true}, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"the ones not wanting are passed over", {0, 1, 2, 3}, {true, false, false, true}, 0, {3, 0, 3, 0},
         {1, 2, 3, 0, 1, 2, 3, 0}},
        // A search nobody takes leaves the position one past where it began, so the next one
        // starts one further on.
        {"nobody wants one: each entry is offered once a search", {0, 1}, {false, false}, 0, {-1, -1, -1, -1},
         {1, 0, 0, 1, 1, 0, 0, 1}},
        {"a position past the end of a shrunk list wraps", {0, 1, 2}, {true, true, true}, 7, {0, 1, 2, 0},
         {0, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const List list{c.entries};
        uint32_t position = c.start;
        std::vector<int> turns, offered;
        for (int search = 0; search < 4; ++search) {
            int taker = -1;
            const bool taken = GiveNextTurn(list, position, [&](int entry) {
                offered.push_back(entry);
                if (!c.wants[entry]) return false;
                taker = entry;
                return true;
            });
            EXPECT_EQ(taken, taker >= 0);
            if (taken) {
                EXPECT_EQ(list[position], taker) << "the position stays on the taker";
            }
            turns.push_back(taker);
        }
        EXPECT_EQ(turns, c.turns);
        EXPECT_EQ(offered, c.offered);
    }
}

TEST(RoundRobinTest, AnEmptyListGivesNoTurn) {
    const List list{};
    uint32_t position = 3;
    EXPECT_FALSE(GiveNextTurn(list, position, [](int) { return true; }));
    EXPECT_EQ(position, 3u);
}

}  // namespace
