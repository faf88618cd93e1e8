// The tick's work pool: every item runs once, on one thread, and pooled objects made and deleted
// on the workers come and go through their stocks, the pools whole afterwards. Run under
// ThreadSanitizer too (scripts/test).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ChatLog.h"
#include "foundation/TickWorkPool.h"
#include "foundation/ZUMHeap.h"

namespace {

class TickWorkPoolTest : public ::testing::Test {
protected:
    TickWorkPoolTest() { SetChatLogSink([](const std::string&) {}); }  // a pool logs its deletion
    ~TickWorkPoolTest() override { SetChatLogSink({}); }
};

TEST_F(TickWorkPoolTest, EveryItemRunsOnceAndEachThreadKeepsToItsItems) {
    const struct {
        unsigned workers;
        uint32_t items;
    } cases[] = {{1, 0}, {1, 7}, {4, 0}, {4, 1}, {4, 3}, {4, 1000}, {9, 37}, {200, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.workers) + " workers, " + std::to_string(c.items) + " items");
        TickWorkPool pool(c.workers);
        EXPECT_EQ(pool.Workers(), std::min(c.workers, TickWorkPool::kMostWorkers));
        for (int round = 0; round < 3; ++round) {
            std::vector<uint32_t> runs(c.items, 0);  // each written by its item's thread only
            std::vector<std::thread::id> by(c.items);
            pool.Run(c.items, [&](uint32_t i) {
                ++runs[i];
                by[i] = std::this_thread::get_id();
            });
            for (uint32_t i = 0; i < c.items; ++i) EXPECT_EQ(runs[i], 1u) << i;
            if (c.workers == 1) {
                for (const std::thread::id& id : by) EXPECT_EQ(id, std::this_thread::get_id());
            }
        }
    }
}

// Each item makes slots, deletes some made by others before the run (as a client's worker frees
// cells the main thread made at its login), and keeps the rest; after the run the pool counts
// exactly what is kept, and nothing is left on a shelf.
TEST_F(TickWorkPoolTest, PooledSlotsMadeAndDeletedOnWorkersComeBackWhole) {
    auto pool = std::make_unique<ZumHeap>(16, 1024, "tick work");  // small: the chain grows too
    constexpr uint32_t kItems = 64, kMade = 300, kFreed = 40;
    std::vector<std::vector<void*>> before(kItems), kept(kItems);
    for (auto& slots : before)
        for (uint32_t n = 0; n < kFreed; ++n) slots.push_back(ZumHeap::AllocateFor(pool.get(), 16));

    TickWorkPool workers(6);
    std::atomic<uint32_t> onShelf{0};
    workers.Run(kItems, [&](uint32_t i) {
        for (uint32_t n = 0; n < kMade; ++n) {
            auto* slot = static_cast<uint32_t*>(ZumHeap::AllocateFor(pool.get(), 16));
            *slot = i * kMade + n;  // written: a slot handed out twice would show below
            kept[i].push_back(slot);
            if (n % 3 == 0) {
                ZumHeap::FreeFor(pool.get(), kept[i].back());
                kept[i].pop_back();
            }
        }
        for (void* slot : before[i]) ZumHeap::FreeFor(pool.get(), slot);
        if (ZumHeap_ThreadStock::Installed() == nullptr) onShelf.fetch_add(1);
    });
    EXPECT_EQ(onShelf.load(), 0u) << "an item ran without its thread's stock";
    EXPECT_EQ(ZumHeap_ThreadStock::Installed(), nullptr);

    uint32_t live = 0;
    for (uint32_t i = 0; i < kItems; ++i) {
        for (void* slot : kept[i]) {
            const uint32_t value = *static_cast<uint32_t*>(slot);
            EXPECT_EQ(value / kMade, i);
        }
        live += static_cast<uint32_t>(kept[i].size());
    }
    uint32_t counted = 0;
    for (const ZumHeap* p = pool.get(); p != nullptr; p = p->Next()) counted += p->Live();
    EXPECT_EQ(counted, live);

    for (auto& slots : kept)
        for (void* slot : slots) ZumHeap::FreeFor(pool.get(), slot);
    EXPECT_TRUE(pool->CanBeFreed());
}

TEST_F(TickWorkPoolTest, AStockDealsWithItsPoolsABatchAtATime) {
    ZumHeap pool(8, 4096, "stock");
    ZumHeap_ThreadStock stock;
    stock.Install();
    void* first = ZumHeap::AllocateFor(&pool, 8);
    EXPECT_GT(pool.Live(), 1u);  // a batch was taken
    EXPECT_EQ(stock.Held(&pool) + 1, pool.Live());
    ZumHeap::FreeFor(&pool, first);
    EXPECT_EQ(stock.Held(&pool), pool.Live());  // back on the shelf, still in use for the pool
    std::vector<void*> many;
    for (int i = 0; i < 3000; ++i) many.push_back(ZumHeap::AllocateFor(&pool, 8));
    for (void* slot : many) ZumHeap::FreeFor(&pool, slot);
    EXPECT_LT(stock.Held(&pool), 3000u);  // a full shelf gives half back
    ZumHeap_ThreadStock::Uninstall();
    stock.GiveAllBack();
    EXPECT_EQ(pool.Live(), 0u);
}

}  // namespace
