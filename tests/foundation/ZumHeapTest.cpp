/*
 * Tests the fixed-size slot pool by comparing its bookkeeping with the slots each test holds.
 * Slots come from AllocateOne and go back through FreeOne, while CheckPool recounts live slots,
 * page uses and free stack entries over the whole chain. Further parts drive the free stack alone,
 * class-level new and delete through a shared pool pointer, errors that end a child process, and
 * the global pools. A pool must be emptied before it goes out of scope, since destroying one with
 * live slots ends the program. Log lines are read through a sink in this process, but from files
 * after a child has died.
 */
#include "foundation/ZUMHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/ChatLog.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "support/ScopedChatLogFolder.h"

namespace {

using Entry = ZumHeap_FreeElementStack::Entry;

// The chat log's lines for the duration of a test, without their time stamps.
class CapturedLog {
public:
    // The text after the first "] " is kept, so each line must have one. The sink holds this
    // object's address, so the object must stay where it is until the destructor removes the sink.
    CapturedLog() {
        SetChatLogSink([this](const std::string& line) { m_lines.push_back(line.substr(line.find("] ") + 2)); });
    }
    // Declare the log before the pool in a test: the pool is then destroyed first, and a line it
    // logs on the way still finds this object alive.
    ~CapturedLog() { SetChatLogSink(nullptr); }
    const std::vector<std::string>& Lines() const { return m_lines; }
    size_t Count(const std::string& line) const { return std::count(m_lines.begin(), m_lines.end(), line); }

private:
    std::vector<std::string> m_lines;
};

// The division rounds down, so a misaligned pointer gives the slot it lies in. For Top() the
// result is the count of slots below the high-water mark, and equals ElementCount() when the mark
// is at the end.
uint32_t IndexOf(const ZumHeap& pool, const uint8_t* slot) {
    return static_cast<uint32_t>((slot - pool.Base()) / pool.ElementSize());
}

// The list holds plain pointers, and a chained pool is deleted as soon as it empties, so build it
// again after a free instead of keeping it.
std::vector<const ZumHeap*> Chain(const ZumHeap& pool) {
    std::vector<const ZumHeap*> chain;
    for (const ZumHeap* p = &pool; p != nullptr; p = p->Next()) chain.push_back(p);
    return chain;
}

// Checks every pool of the chain against the slots the test holds: live counts, the free stack
// covering exactly the free slots below the high-water mark, its order flag, the page use counts,
// and that no empty chained pool is left behind.
void CheckPool(const ZumHeap& first, const std::set<uint8_t*>& live) {
    // A failed ASSERT leaves only this function; the calling test goes on with its next step.
    size_t accounted = 0;
    for (const ZumHeap* pool : Chain(first)) {
        SCOPED_TRACE(pool->Name());
        const uint32_t size = pool->ElementSize();
        const uint32_t top = IndexOf(*pool, pool->Top());
        ASSERT_LE(top, pool->ElementCount());

        std::vector<bool> isLive(pool->ElementCount(), false);
        std::vector<uint32_t> pageUse(pool->PageCount(), 0);
        uint32_t liveHere = 0;
        for (uint8_t* slot : live) {
            // Slots of other pools in the chain are passed over here; the sum at the end finds one
            // that belongs to none.
            if (slot < pool->Base() || slot >= pool->End()) continue;
            ASSERT_EQ((slot - pool->Base()) % size, 0);
            const uint32_t index = IndexOf(*pool, slot);
            ASSERT_LT(index, top);
            isLive[index] = true;
            ++liveHere;
            const size_t offset = slot - pool->Base();
            // Counts each page the slot touches. With size 1000, slot 4 covers bytes 4000 to 4999,
            // so pages 0 and 1. The - 1 takes the last byte, or a 4096-byte slot would also count
            // the page after it.
            for (size_t page = offset / 4096; page <= (offset + size - 1) / 4096; ++page) ++pageUse[page];
        }
        accounted += liveHere;
        ASSERT_EQ(pool->Live(), liveHere);
        for (size_t page = 0; page < pool->PageCount(); ++page) ASSERT_EQ(pool->PageUseCount(page), pageUse[page]) << page;

        const ZumHeap_FreeElementStack& stack = pool->FreeStack();
        std::vector<bool> onStack(pool->ElementCount(), false);
        // Signed and wider than a slot number, so that -1 can mean no entry seen yet.
        int64_t previousHighest = -1;
        for (uint32_t i = 0; i < stack.EntryCount(); ++i) {
            const Entry& e = stack.EntryAt(i);
            // An emptied entry may stay in the stack with run 0. It covers no slot, and run - 1
            // below would wrap round.
            if (e.run == 0) continue;
            // A run reaches downwards from its highest slot: {6, 3} covers 4, 5 and 6. With run
            // above highest + 1 it would pass below slot 0.
            ASSERT_LE(e.run, e.highest + 1);
            for (uint32_t s = e.highest - (e.run - 1); s <= e.highest; ++s) {
                ASSERT_LT(s, top);
                ASSERT_FALSE(onStack[s]) << "slot " << s << " on the free stack twice";
                ASSERT_FALSE(isLive[s]) << "live slot " << s << " on the free stack";
                onStack[s] = true;
            }
            // In order means highest slots first, which leaves the lowest at the end, where slots
            // are popped.
            if (stack.InOrder() && previousHighest >= 0) { ASSERT_LT(e.highest, previousHighest); }
            previousHighest = e.highest;
        }
        // With the checks above, each slot below the mark is either live or on the stack exactly
        // once, never both or neither.
        for (uint32_t s = 0; s < top; ++s) ASSERT_TRUE(isLive[s] || onStack[s]) << "free slot " << s << " lost";
        // Only chained pools have to go when empty; the first one may stay empty.
        if (pool->Next() != nullptr) { ASSERT_FALSE(pool->Next()->CanBeFreed()); }
    }
    ASSERT_EQ(accounted, live.size()) << "a slot outside every pool of the chain";
}

TEST(ZumHeapTest, FreshPoolHandsOutSlotsUpwardsFromBase) {
    ZumHeap pool(24, 16, "fresh");
    EXPECT_EQ(pool.GetHolesInHeap(), 0u);
    EXPECT_TRUE(pool.CanBeFreed());
    std::set<uint8_t*> live;
    for (uint32_t i = 0; i < 5; ++i) {
        uint8_t* slot = pool.AllocateOne();
        EXPECT_EQ(slot, pool.Base() + i * 24);
        live.insert(slot);
    }
    CheckPool(pool, live);
    // The set runs upwards, so the first four frees leave holes and only the last lowers the mark.
    // The pool still counts as empty for its destructor.
    for (uint8_t* slot : live) pool.FreeOne(slot);
}

TEST(ZumHeapTest, FreeBelowTopLowersTopAndOtherFreesAreHandedOutFirst) {
    ZumHeap pool(16, 16, "lifo");
    uint8_t* s[6];
    for (auto& slot : s) slot = pool.AllocateOne();

    pool.FreeOne(s[5]);  // right below top
    EXPECT_EQ(pool.Top(), s[5]);
    EXPECT_EQ(pool.GetHolesInHeap(), 0u);

    pool.FreeOne(s[1]);
    EXPECT_EQ(pool.GetHolesInHeap(), 1u);
    EXPECT_EQ(pool.AllocateOne(), s[1]);
    EXPECT_EQ(pool.GetHolesInHeap(), 0u);

    // Slots 0 and 3 are not neighbours, so each is popped on its own, slot 3 first. Only when both
    // are gone does the next slot come from the mark, which stands at slot 5 since the first free.
    pool.FreeOne(s[0]);
    pool.FreeOne(s[3]);
    EXPECT_EQ(pool.AllocateOne(), s[3]);  // the most recently freed first
    EXPECT_EQ(pool.AllocateOne(), s[0]);
    EXPECT_EQ(pool.AllocateOne(), s[5]);  // then the high-water mark
    CheckPool(pool, {s[0], s[1], s[2], s[3], s[4], s[5]});
    for (uint8_t* slot : s) pool.FreeOne(slot);
    EXPECT_TRUE(pool.CanBeFreed());
}

TEST(ZumHeapTest, DescendingFreesFormOneRunHandedOutLowestFirst) {
    ZumHeap pool(8, 32, "runs");
    std::vector<uint8_t*> s;
    for (int i = 0; i < 10; ++i) s.push_back(pool.AllocateOne());
    // Each free lies right below the run on top of the stack and extends it: {6, 1}, {6, 2}, {6,
    // 3}. Popping starts at the low end, 6 - 2 = 4, then gives 5 and 6.
    pool.FreeOne(s[6]);
    pool.FreeOne(s[5]);
    pool.FreeOne(s[4]);
    ASSERT_EQ(pool.FreeStack().EntryCount(), 1u);
    EXPECT_EQ(pool.FreeStack().EntryAt(0).highest, 6u);
    EXPECT_EQ(pool.FreeStack().EntryAt(0).run, 3u);
    EXPECT_EQ(pool.AllocateOne(), s[4]);
    EXPECT_EQ(pool.AllocateOne(), s[5]);
    EXPECT_EQ(pool.AllocateOne(), s[6]);
    for (uint8_t* slot : s) pool.FreeOne(slot);
}

TEST(ZumHeapTest, TidyAbsorbsFreeSlotsAtTheHighWaterMarkAndHandsOutTheLowestFirst) {
    ZumHeap pool(8, 32, "tidy");
    std::vector<uint8_t*> s;
    for (int i = 0; i < 10; ++i) s.push_back(pool.AllocateOne());
    pool.FreeOne(s[6]);
    pool.FreeOne(s[7]);
    pool.FreeOne(s[8]);
    pool.FreeOne(s[9]);  // right below top: top drops by one at once
    EXPECT_EQ(pool.Top(), s[9]);
    EXPECT_EQ(pool.GetHolesInHeap(), 3u);
    // Freeing slot 9 lowered the mark by that one slot and left 6 to 8 as holes under it. The tidy
    // takes in all three, and the mark drops to slot 6.
    pool.L2_OptimizeFreeElementStack();
    EXPECT_EQ(pool.Top(), s[6]);
    EXPECT_EQ(pool.GetHolesInHeap(), 0u);

    pool.FreeOne(s[2]);
    pool.FreeOne(s[0]);
    pool.FreeOne(s[4]);
    EXPECT_EQ(pool.AllocateOne(), s[4]);  // between tidies, the most recently freed
    pool.FreeOne(s[4]);
    pool.L2_OptimizeFreeElementStack();
    EXPECT_EQ(pool.AllocateOne(), s[0]);  // after a tidy, the lowest free slot
    EXPECT_EQ(pool.AllocateOne(), s[2]);
    EXPECT_EQ(pool.AllocateOne(), s[4]);
    EXPECT_EQ(pool.AllocateOne(), s[6]);
    // Slots 0, 2 and 4 were handed out again and slot 6 came from the mark, so 0 to 6 are live and
    // the old 7 to 9 are not.
    for (int i = 0; i <= 6; ++i) pool.FreeOne(s[i]);
}

TEST(ZumHeapTest, AFullPoolChainsAnotherThatGoesWhenItEmpties) {
    CapturedLog log;
    // The client pool's size: the 129th client comes from a chained pool.
    ZumHeap pool(64, 128, "g_ZumHeap_ServerClient");
    std::set<uint8_t*> live;
    for (int i = 0; i < 128; ++i) live.insert(pool.AllocateOne());
    EXPECT_EQ(pool.Next(), nullptr);
    EXPECT_TRUE(log.Lines().empty());

    uint8_t* extra = pool.AllocateOne();
    ASSERT_NE(pool.Next(), nullptr);
    EXPECT_EQ(extra, pool.Next()->Base());
    EXPECT_EQ(pool.Next()->Name(), pool.Name());
    EXPECT_EQ(pool.Next()->ElementCount(), 128u);
    EXPECT_EQ(log.Count("ZumHeap: DEBUG INFO: Additional heap created for g_ZumHeap_ServerClient objects."), 1u);
    live.insert(extra);
    CheckPool(pool, live);

    // A slot freed in the first pool is handed out before the chain is used again.
    uint8_t* first = pool.Base();
    // The same slot comes back at once, so the live set needs no change.
    pool.FreeOne(first);
    EXPECT_EQ(pool.AllocateOne(), first);
    EXPECT_FALSE(pool.CanBeFreed());

    // This is the only live slot of the chained pool, so the free deletes that pool at once,
    // without waiting for a tidy.
    pool.FreeOne(extra);
    live.erase(extra);
    EXPECT_EQ(pool.Next(), nullptr);
    EXPECT_EQ(log.Count("ZumHeap: DEBUG INFO: Deleted extra heap for g_ZumHeap_ServerClient objects"), 1u);
    CheckPool(pool, live);
    for (uint8_t* slot : live) pool.FreeOne(slot);
    EXPECT_TRUE(pool.CanBeFreed());
}

TEST(ZumHeapTest, ALongChainRoutesFreesAndCountsHolesAcrossIt) {
    CapturedLog log;
    ZumHeap pool(32, 2, "chain");
    std::vector<uint8_t*> s;
    // Two slots to a pool: 0 and 1, 2 and 3, 4 and 5, then 6 alone. That makes four pools, three
    // of them chained and logged.
    for (int i = 0; i < 7; ++i) s.push_back(pool.AllocateOne());
    EXPECT_EQ(Chain(pool).size(), 4u);
    EXPECT_EQ(log.Count("ZumHeap: DEBUG INFO: Additional heap created for chain objects."), 3u);

    pool.FreeOne(s[2]);  // in the second pool, not right below its top: a hole there
    EXPECT_EQ(pool.GetHolesInHeap(), 1u);
    pool.FreeOne(s[6]);  // the last pool empties and goes
    EXPECT_EQ(Chain(pool).size(), 3u);
    // The third pool keeps one live slot after this free and goes with the next. The second stays,
    // because slot 3 is still held there.
    pool.FreeOne(s[4]);
    pool.FreeOne(s[5]);
    EXPECT_EQ(Chain(pool).size(), 2u);
    CheckPool(pool, {s[0], s[1], s[3]});
    pool.FreeOne(s[3]);
    EXPECT_EQ(Chain(pool).size(), 1u);
    EXPECT_EQ(log.Count("ZumHeap: DEBUG INFO: Deleted extra heap for chain objects"), 3u);
    pool.FreeOne(s[0]);
    pool.FreeOne(s[1]);
}

TEST(ZumHeapTest, PagesAreCountedPerSlotTouchingThemAndGivenBackWhenEmpty) {
    ZumHeap pool(1000, 40, "pages");  // slot 4 covers bytes 4000..4999, across two pages
    // 40 slots of 1000 bytes are 40000 bytes, which is 9.8 pages, rounded up to 10.
    ASSERT_EQ(pool.PageCount(), 10u);
    std::vector<uint8_t*> s;
    for (int i = 0; i < 4; ++i) s.push_back(pool.AllocateOne());
    EXPECT_EQ(pool.PageUseCount(0), 4u);
    EXPECT_EQ(pool.PageUseCount(1), 0u);
    s.push_back(pool.AllocateOne());
    EXPECT_EQ(pool.PageUseCount(0), 5u);
    EXPECT_EQ(pool.PageUseCount(1), 1u);
    for (int i = 5; i < 9; ++i) s.push_back(pool.AllocateOne());
    std::set<uint8_t*> live(s.begin(), s.end());
    CheckPool(pool, live);

    // Slot 8 (bytes 8000..8999) shares page 1 with slots 4..7 and is alone on page 2: fill it,
    // free slots 4..8, and after the tidy's decommit it reads as zero when handed out again.
    std::memset(s[8], 0xAB, 1000);
    for (int i = 4; i < 8; ++i) { pool.FreeOne(s[i]); live.erase(s[i]); }
    EXPECT_EQ(pool.PageUseCount(0), 4u);  // slot 4 released page 0 as well
    EXPECT_EQ(pool.PageUseCount(1), 1u);  // slot 8 still holds page 1
    pool.FreeOne(s[8]);
    live.erase(s[8]);
    EXPECT_EQ(pool.PageUseCount(1), 0u);
    EXPECT_EQ(pool.PageUseCount(2), 0u);
    CheckPool(pool, live);
    pool.L2_OptimizeFreeElementStack();
    std::vector<uint8_t*> again;
    // The mark fell to slot 4 in the tidy, so five allocations give slots 4 to 8 and the last is
    // the slot filled above. Had its pages been kept, the 0xAB bytes would still be there.
    for (int i = 0; i < 5; ++i) again.push_back(pool.AllocateOne());
    EXPECT_EQ(again.back(), s[8]);
    EXPECT_TRUE(std::all_of(s[8], s[8] + 1000, [](uint8_t b) { return b == 0; }))
        << "pages 1 and 2 were decommitted";
    for (uint8_t* slot : again) live.insert(slot);
    CheckPool(pool, live);
    for (uint8_t* slot : live) pool.FreeOne(slot);
}

TEST(ZumHeapTest, EmptiedPagesGoBackAtTheTidyOrOnceTooManyWait) {
    // Eight pages more than may wait, so that the second round of frees must pass the limit.
    const uint32_t slots = static_cast<uint32_t>(ZumHeap::kDecommitSlackPages) + 8;
    ZumHeap pool(4096, slots, "slack");  // one page a slot; nothing is written, so nothing is touched
    std::vector<uint8_t*> s;
    for (uint32_t i = 0; i < slots; ++i) s.push_back(pool.AllocateOne());
    for (uint32_t i = 0; i < 4; ++i) pool.FreeOne(s[i]);
    EXPECT_TRUE(pool.IsPageCommitted(0)) << "kept for reuse until the tidy";
    pool.L2_OptimizeFreeElementStack();
    for (size_t page = 0; page < 4; ++page) EXPECT_FALSE(pool.IsPageCommitted(page));
    EXPECT_TRUE(pool.IsPageCommitted(4));

    // Empties kDecommitSlackPages + 4 pages with no tidy in between, so some have to be given back
    // during the loop itself.
    for (uint32_t i = 4; i < slots; ++i) pool.FreeOne(s[i]);
    size_t committed = 0;
    for (size_t page = 0; page < pool.PageCount(); ++page) committed += pool.IsPageCommitted(page);
    EXPECT_LE(committed, ZumHeap::kDecommitSlackPages);
    pool.L2_OptimizeFreeElementStack();
    for (size_t page = 0; page < pool.PageCount(); ++page) ASSERT_FALSE(pool.IsPageCommitted(page));
}

// Random allocations, frees and tidies over a small chained pool, checked after every step, with
// the hand-out order: the first pool of the chain with room, in it the most recently pushed slot
// first, the lowest free slot after a tidy.
TEST(ZumHeapTest, RandomUseKeepsEveryInvariant) {
    CapturedLog log;
    // The seed is fixed and mt19937 gives the same numbers everywhere, so a failing step can be
    // run again.
    std::mt19937 rng(77);
    // The sizes cover slots that divide a page evenly, slots that straddle two pages, slots of
    // exactly one page and slots larger than one.
    for (uint32_t size : {8u, 24u, 1000u, 4096u, 5000u}) {
        SCOPED_TRACE(size);
        ZumHeap pool(size, 16, "random");
        std::vector<uint8_t*> live;
        for (int step = 0; step < 1500; ++step) {
            const uint32_t roll = rng() % 100;
            // Of 100 rolls 55 allocate, 42 free and 3 tidy, so the live count tends to rise past
            // the 16 slots of one pool and the chain comes into use. An empty list always
            // allocates, which also keeps the modulo below from dividing by zero.
            if (roll < 55 || live.empty()) {
                // The first pool of the chain with a free slot hands it out; when all are full,
                // a new pool at the end its first.
                const ZumHeap* expected = nullptr;
                // Has to be worked out before the allocation, which changes the live counts it
                // reads.
                for (const ZumHeap* p : Chain(pool)) {
                    if (p->Live() < p->ElementCount()) {
                        expected = p;
                        break;
                    }
                }
                uint8_t* slot = pool.AllocateOne();
                if (expected == nullptr) {
                    ASSERT_EQ(slot, Chain(pool).back()->Base());
                } else {
                    ASSERT_TRUE(slot >= expected->Base() && slot < expected->End());
                }
                ASSERT_EQ(std::count(live.begin(), live.end(), slot), 0);
                live.push_back(slot);
            } else if (roll < 97) {
                const size_t at = rng() % live.size();
                uint8_t* slot = live[at];
                live.erase(live.begin() + at);
                // Taken before the free, which may move the mark. It is true only for a slot of
                // the first pool that does not end at the mark: such a slot goes on the free
                // stack, and the next allocation must return it.
                const bool pushed = slot >= pool.Base() && slot < pool.End() && slot + size != pool.Top();
                pool.FreeOne(slot);
                if (pushed && rng() % 2 == 0) {
                    ASSERT_EQ(pool.AllocateOne(), slot);
                    live.push_back(slot);
                }
            } else {
                pool.L2_OptimizeFreeElementStack();
                std::set<uint8_t*> held(live.begin(), live.end());
                // The lowest free slot of the first pool is its lowest hole, or the mark if there
                // is none. Null means that pool is full and the slot comes from the chain, where
                // only CheckPool judges it.
                uint8_t* expected = pool.Top() == pool.End() ? nullptr : pool.Top();
                for (uint8_t* p = pool.Base(); p < pool.Top(); p += size) {
                    if (!held.count(p)) { expected = p; break; }
                }
                uint8_t* slot = pool.AllocateOne();
                if (expected != nullptr) { ASSERT_EQ(slot, expected); }
                live.push_back(slot);
            }
            CheckPool(pool, std::set<uint8_t*>(live.begin(), live.end()));
        }
        for (uint8_t* slot : live) pool.FreeOne(slot);
        EXPECT_TRUE(pool.CanBeFreed());
        EXPECT_EQ(pool.Next(), nullptr);
    }
}

TEST(ZumHeapTest, FreeStackComparatorsAreStrictWeakOrderings) {
    // The entries share highest slots with different runs, and three are empty, to reach the ties
    // where an ordering is most easily broken.
    const Entry entries[] = {{5, 1}, {5, 2}, {9, 1}, {0, 3}, {7, 0}, {2, 0}, {5, 0}, {1, 1}};
    for (auto less : {&ZumHeap_FreeElementStack::ZHFES_CompareElements,
                      &ZumHeap_FreeElementStack::ZHFES_CompareElements_Reverse}) {
        // Neither sorts before the other. This relation must be transitive too, or std::sort has
        // undefined behaviour.
        auto equivalent = [&](const Entry& a, const Entry& b) { return !less(a, b) && !less(b, a); };
        for (const Entry& a : entries) {
            EXPECT_FALSE(less(a, a));
            for (const Entry& b : entries) {
                if (less(a, b)) { EXPECT_FALSE(less(b, a)); }
                // Holds for both comparators: reversing the order of the slots does not bring
                // emptied entries forward.
                if (a.run != 0 && b.run == 0) { EXPECT_TRUE(less(a, b)) << "emptied entries sort last"; }
                for (const Entry& c : entries) {
                    if (less(a, b) && less(b, c)) { EXPECT_TRUE(less(a, c)); }
                    if (equivalent(a, b) && equivalent(b, c)) { EXPECT_TRUE(equivalent(a, c)); }
                }
            }
        }
    }
}

TEST(ZumHeapTest, FreeStackSortsAndJoinsRuns) {
    ZumHeap_FreeElementStack stack(4096, 8);
    uint32_t slot = 0;
    EXPECT_FALSE(stack.Pop(slot));
    EXPECT_FALSE(stack.Peek(slot));
    // Slot 2 does not join slot 3, because 10 was pushed in between and only the run on top can be
    // extended.
    for (uint32_t s : {3u, 10u, 2u, 9u, 20u, 1u}) stack.Push(s);  // runs {3,1} {10,1} {2,1} ...
    EXPECT_FALSE(stack.InOrder());
    stack.RearrangeElementsIntoOrder();
    EXPECT_TRUE(stack.InOrder());
    // Joining needs sorted entries, where neighbouring slots stand side by side: 20, 10, 9, 3, 2,
    // 1 becomes {20, 1}, {10, 2}, {3, 3}.
    stack.CombineNeighbors();
    const std::vector<std::pair<uint32_t, uint32_t>> expectedRuns = {{20, 1}, {10, 2}, {3, 3}};
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (uint32_t i = 0; i < stack.EntryCount(); ++i) {
        // Joining may leave emptied entries behind, so only those with slots in them are compared.
        if (stack.EntryAt(i).run != 0) runs.push_back({stack.EntryAt(i).highest, stack.EntryAt(i).run});
    }
    EXPECT_EQ(runs, expectedRuns);
    for (uint32_t expected : {1u, 2u, 3u, 9u, 10u, 20u}) {
        ASSERT_TRUE(stack.Peek(slot));
        EXPECT_EQ(slot, expected);
        ASSERT_TRUE(stack.Pop(slot));
        EXPECT_EQ(slot, expected);
    }
    EXPECT_FALSE(stack.Pop(slot));
    EXPECT_EQ(stack.EntryCount(), 0u);

    // Growing over several entry pages commits them; they go back once asked for.
    for (uint32_t s = 0; s < 4096; s += 2) stack.Push(s);
    // Even slots are never neighbours, so each of the 2048 pushes needs an entry of its own; four
    // pages then means 512 entries to a page.
    EXPECT_EQ(stack.EntryCount(), 2048u);
    EXPECT_EQ(stack.CommittedPages(), 4u);
    stack.RearrangeElementsIntoReverseOrder();
    ASSERT_TRUE(stack.Peek(slot));
    // Reverse order leaves the highest slot at the end, so it is the next to be popped.
    EXPECT_EQ(slot, 4094u);
    while (stack.Pop(slot)) {}
    EXPECT_EQ(stack.EntryCount(), 0u);
    stack.DecommitSparePages();
    EXPECT_EQ(stack.CommittedPages(), 0u);
}

// ---- class-level new and delete

ZumHeap* g_testPool = nullptr;

// The virtual destructor matters for the pool as well: deleting through a Pooled pointer then uses
// the operator delete of the object's real class.
struct Pooled {
    ZUM_POOLED_NEW_DELETE(g_testPool)
    explicit Pooled(int64_t v) : value(v) {}
    virtual ~Pooled() = default;
    int64_t value;
};

// The constructor throws once the slot has been taken, so the language itself calls the class's
// operator delete to return it.
struct PooledThatThrows {
    ZUM_POOLED_NEW_DELETE(g_testPool)
    PooledThatThrows() : a(0), b(0) { throw std::runtime_error("refused"); }
    int64_t a, b;
};
// Both classes draw from one pool, whose slot size is sizeof(Pooled).
static_assert(sizeof(PooledThatThrows) == sizeof(Pooled));

// Larger than a slot of the pool, so it needs its own operators in place of the inherited ones.
struct OnTheGeneralHeap : Pooled {
    ZUM_GENERAL_HEAP_NEW_DELETE
    using Pooled::Pooled;
    int64_t more[6] = {};
};

// Inherits Pooled's operator new but asks it for more bytes than a slot has, which the pool
// answers by ending the program.
struct ForgotItsOwnNew : Pooled {
    using Pooled::Pooled;
    int64_t more[6] = {};
};

class PooledClassTest : public ::testing::Test {
protected:
    void SetUp() override { g_testPool = &m_pool; }
    void TearDown() override { g_testPool = nullptr; }
    // Being a member, the pool lives until after TearDown, so each test has to delete its pooled
    // objects first.
    ZumHeap m_pool{sizeof(Pooled), 8, "pooled"};
};

TEST_F(PooledClassTest, PooledObjectsLiveInTheirPoolAndSubclassesOnTheHeapDoNot) {
    Pooled* a = new Pooled(1);
    // The object starts exactly at the slot, with no header before it.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(a), m_pool.Base());
    EXPECT_EQ(m_pool.Live(), 1u);
    Pooled* b = new OnTheGeneralHeap(2);
    EXPECT_EQ(m_pool.Live(), 1u);
    delete b;  // through the base: the subclass's own operator delete
    delete a;
    EXPECT_EQ(m_pool.Live(), 0u);
    Pooled* none = nullptr;
    delete none;

    EXPECT_THROW(new PooledThatThrows, std::runtime_error);
    EXPECT_EQ(m_pool.Live(), 0u);  // the slot went back
}

// ---- failures end the program, with the message on the console and in the chat log

class ZumHeapDeathTest : public ::testing::Test {
protected:
    // In the fast style the child is forked from the running test, so it already has the log
    // folder that this fixture set up.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
    // The chat log the dying child wrote.
    std::string Log() const {
        std::string all;
        for (const std::string& f : platform::ListFiles(m_folder, ".log")) platform::ReadWholeFile(m_folder + "/" + f, all);
        return all;
    }
    testsupport::ScopedChatLogFolder m_log{"zumheap"};
    // Must stay below m_log, since members are initialised in the order they are declared.
    const std::string m_folder = m_log.Path();
};

// The tests pass an empty pattern for the console output, which matches anything; the message
// itself is looked for in the log.
const auto kPoolExit = ::testing::ExitedWithCode(ZumHeap::kFatalExitStatus);

TEST_F(ZumHeapDeathTest, ARepeatedFreeEndsTheProgram) {
    // The second slot keeps the first from lying right below the mark, so the first free puts it
    // on the free stack and the second free finds it already free.
    EXPECT_EXIT(
        {
            ZumHeap pool(16, 8, "twice");
            uint8_t* a = pool.AllocateOne();
            pool.AllocateOne();
            pool.FreeOne(a);
            pool.FreeOne(a);
        },
        kPoolExit, "");
    EXPECT_NE(Log().find("] ZumHeap: Heap Free Error: Bad pointer or repeated free in twice..\r\n"), std::string::npos);
}

TEST_F(ZumHeapDeathTest, AForeignOrMisalignedPointerEndsTheProgram) {
    EXPECT_EXIT(
        {
            ZumHeap pool(16, 8, "foreign");
            int64_t onTheStack[2];
            pool.FreeOne(onTheStack);
        },
        kPoolExit, "");
    // The pointer lies inside the pool, but 4 is not a multiple of the slot size 16. This child
    // logs to the same folder as the one before, so both messages can be found below.
    EXPECT_EXIT(
        {
            ZumHeap pool(16, 8, "misaligned");
            uint8_t* a = pool.AllocateOne();
            pool.FreeOne(a + 4);
        },
        kPoolExit, "");
    EXPECT_NE(Log().find("ZumHeap: Heap Free Error: Bad pointer or repeated free in foreign.."), std::string::npos);
    EXPECT_NE(Log().find("ZumHeap: Heap Free Error: Bad pointer or repeated free in misaligned.."), std::string::npos);
}

TEST_F(ZumHeapDeathTest, APoolDestroyedWithObjectsLeftEndsTheProgram) {
    EXPECT_EXIT(
        {
            ZumHeap pool(16, 8, "leaky");
            pool.AllocateOne();
        },
        kPoolExit, "");
    const std::string log = Log();
    const size_t deleted = log.find("ZumHeap: DEBUG INFO: Deleted extra heap for leaky objects\r\n");
    const size_t error = log.find("ZumHeap: Heap Deletion Error: Objects Left Over in leaky..\r\n");
    ASSERT_NE(deleted, std::string::npos);
    ASSERT_NE(error, std::string::npos);
    // The deletion is logged even for a pool with slots left, and before the error that ends the
    // program.
    EXPECT_LT(deleted, error);
}

TEST_F(ZumHeapDeathTest, AReservationThatFailsEndsTheProgram) {
    // The product is just under 2^63 bytes and does not wrap in 64 bits, so it is the reservation
    // that fails and not a small wrapped size that succeeds.
    EXPECT_EXIT({ ZumHeap pool(0xFFFFFFF0u, 0x7FFFFFF0u, "huge"); }, kPoolExit, "");
    EXPECT_NE(Log().find("ZumHeap: Heap Creation Error: Out of virtual (reserved) addressing space huge..\r\n"),
              std::string::npos);
}

TEST_F(ZumHeapDeathTest, ASubclassWithoutItsOwnNewEndsTheProgram) {
    // The shared pointer is set only in the child, so it stays null in the parent.
    EXPECT_EXIT(
        {
            ZumHeap pool(sizeof(Pooled), 8, "pooled");
            g_testPool = &pool;
            new ForgotItsOwnNew(1);
        },
        kPoolExit, "");
    EXPECT_NE(Log().find("ZumHeap: Heap Allocation Error: "), std::string::npos);
}

TEST_F(ZumHeapDeathTest, GlobalPoolsNeedEveryElementSize) {
    // With all sizes zero the first pool to be built is the one refused, which is why ServerEntity
    // is named.
    EXPECT_EXIT(CreateGlobalPools(GlobalPoolSizes{}), kPoolExit, "");
    EXPECT_NE(Log().find("Heap Creation Error: g_ZumHeap_ServerEntity built twice or without an element size.."),
              std::string::npos);
}

// ---- the eleven global pools

TEST(GlobalPoolsTest, BuiltInTableOrderAndDestroyedInReverse) {
    struct Expected {
        // The address of the global pointer, because the pointer itself is null until the pools
        // are made and has to be read again after they are gone.
        ZumHeap** pool;
        const char* name;
        uint32_t count;
    };
    // The order of the rows is part of the test: the deletion lines must match it backwards.
    const Expected table[] = {
        {&g_ZumHeap_ServerEntity, "g_ZumHeap_ServerEntity", 65536},
        {&g_ZumHeap_ServerKestroCube, "g_ZumHeap_ServerKestroCube", 65536},
        {&g_ZumHeap_ServerPalaceCube, "g_ZumHeap_ServerPalaceCube", 65536},
        {&g_ZumHeap_ServerClientEntity, "g_ZumHeap_ServerClientEntity", 1048576},
        {&g_ZumHeap_Links, "g_ZumHeap_Links", 2097152},
        {&g_ZumHeap_ServerClient, "g_ZumHeap_ServerClient", 128},
        {&g_ZumHeap_SCEPlayer, "g_ZumHeap_SCEPlayer", 16384},
        {&g_ZumHeap_ZFAE_Info, "g_ZumHeap_ZFAE_Info", 4194304},
        {&g_ZumHeap_ZumZone, "g_ZumHeap_ZumZone", 131072},
        {&g_ZumHeap_ZumZoneLine, "g_ZumHeap_ZumZoneLine", 16384},
        {&g_ZumHeap_ZFA_LinkBacks, "g_ZumHeap_ZFA_LinkBacks", 2097152},
    };
    // Nine sizes serve eleven pools. The two link pools have fixed element sizes, checked further
    // down.
    GlobalPoolSizes sizes;
    sizes.serverEntity = 200;
    sizes.serverKestroCube = 208;
    sizes.serverPalaceCube = 216;
    sizes.serverClientEntity = 48;
    sizes.serverClient = 4000;
    sizes.scePlayer = 64;
    sizes.zfaeInfo = 16;
    sizes.zumZone = 96;
    sizes.zumZoneLine = 32;

    CapturedLog log;
    CreateGlobalPools(sizes);
    for (const Expected& e : table) {
        ASSERT_NE(*e.pool, nullptr) << e.name;
        EXPECT_EQ((*e.pool)->Name(), e.name);
        EXPECT_EQ((*e.pool)->ElementCount(), e.count) << e.name;
        EXPECT_EQ((*e.pool)->GetHolesInHeap(), 0u) << e.name;
    }
    EXPECT_EQ(g_ZumHeap_Links->ElementSize(), kLinkNodeSize);
    EXPECT_EQ(g_ZumHeap_ZFA_LinkBacks->ElementSize(), sizeof(uint32_t));
    EXPECT_EQ(g_ZumHeap_ServerClient->ElementSize(), 4000u);
    // Creating the pools logs nothing, so the later comparison of all lines sees deletions only.
    EXPECT_TRUE(log.Lines().empty());

    DestroyGlobalPools();
    std::vector<std::string> expected;
    for (auto it = std::rbegin(table); it != std::rend(table); ++it) {
        EXPECT_EQ(*it->pool, nullptr);
        expected.push_back(std::string("ZumHeap: DEBUG INFO: Deleted extra heap for ") + it->name + " objects");
    }
    // Compares whole lists, so a missing, extra or misplaced deletion fails as well.
    EXPECT_EQ(log.Lines(), expected);
}

} // namespace
