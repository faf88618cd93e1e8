// Pool allocate and free against plain new and delete of the same sizes, in three patterns:
// one object made and dropped at a time, a batch freed in the order it was made, and a batch
// freed in random order. The sizes span the served types, from the fast arrays' u32 cells up to
// a client record.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "foundation/ChatLog.h"
#include "foundation/ZUMHeap.h"

namespace {

constexpr int kBatch = 4096;            // objects alive at once in the batch patterns
constexpr uint32_t kPoolSlots = 65536;  // the entity pools' count

void Quiet() {
    SetChatLogSink([](const std::string&) {});  // the pools' deletion lines are not wanted here
}

// Stands for a constructor touching its object.
inline void Touch(void* p) {
    std::memset(p, 0x5A, sizeof(uint32_t));
    benchmark::DoNotOptimize(p);
}

struct PoolSide {
    explicit PoolSide(size_t size) : pool(static_cast<uint32_t>(size), kPoolSlots, "bench") {}
    void* Make(size_t) { return pool.AllocateOne(); }
    void Drop(void* p) { pool.FreeOne(p); }
    ZumHeap pool;
};

struct HeapSide {
    explicit HeapSide(size_t) {}
    void* Make(size_t size) { return ::operator new(size); }
    void Drop(void* p) { ::operator delete(p); }
};

template <typename Side>
void OneAtATime(benchmark::State& state) {
    Quiet();
    const size_t size = static_cast<size_t>(state.range(0));
    Side side(size);
    for (auto _ : state) {
        void* p = side.Make(size);
        Touch(p);
        side.Drop(p);
    }
    state.SetItemsProcessed(state.iterations());
}

template <typename Side>
void BatchInOrder(benchmark::State& state) {
    Quiet();
    const size_t size = static_cast<size_t>(state.range(0));
    Side side(size);
    std::vector<void*> live(kBatch);
    for (auto _ : state) {
        for (void*& p : live) {
            p = side.Make(size);
            Touch(p);
        }
        for (void* p : live) side.Drop(p);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

template <typename Side>
void BatchRandomOrder(benchmark::State& state) {
    Quiet();
    const size_t size = static_cast<size_t>(state.range(0));
    Side side(size);
    std::vector<void*> live(kBatch);
    std::vector<int> order(kBatch);
    for (int i = 0; i < kBatch; ++i) order[i] = i;
    std::mt19937 rng(5);
    std::shuffle(order.begin(), order.end(), rng);
    for (auto _ : state) {
        for (void*& p : live) {
            p = side.Make(size);
            Touch(p);
        }
        for (int i : order) side.Drop(live[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int size : {4, 16, 32, 64, 128, 256, 1024, 4096}) b->Arg(size);
}

BENCHMARK(OneAtATime<PoolSide>)->Apply(Sizes);
BENCHMARK(OneAtATime<HeapSide>)->Apply(Sizes);
BENCHMARK(BatchInOrder<PoolSide>)->Apply(Sizes);
BENCHMARK(BatchInOrder<HeapSide>)->Apply(Sizes);
BENCHMARK(BatchRandomOrder<PoolSide>)->Apply(Sizes);
BENCHMARK(BatchRandomOrder<HeapSide>)->Apply(Sizes);

} // namespace
