// Fast arrays against std::vector, and the matrix builders.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "foundation/ChatLog.h"
#include "foundation/ZUMFastArray_Entity.h"
#include "foundation/ZUMFastArray_WithLinkBacks.h"
#include "foundation/ZUMHeap.h"
#include "foundation/ZUMMatrix.h"

// The array variants that avoid searching keep their removal data inside the element, so one
// element type serves them all. Only the search-and-erase baseline uses none of these fields.
class Entity {
public:
    virtual ~Entity() = default;
    ZFAE_InfoList links{8};
    uint32_t vectorIndex = 0;  // for the swap-and-pop baseline
    uint32_t* cell = nullptr;  // for the link-back array
};

namespace {

// Pools of the benchmark's own behind the two globals the arrays use.
struct BenchPools {
    // The globals receive plain pointers while the unique_ptr members keep ownership, so the
    // arrays can use the heaps only as long as this object lives.
    BenchPools() {
        SetChatLogSink([](const std::string&) {});
        records = std::make_unique<ZumHeap>(sizeof(ZFAE_Info), 1u << 20, "bench_ZFAE_Info");
        cells = std::make_unique<ZumHeap>(sizeof(uint32_t), 1u << 20, "bench_ZFA_LinkBacks");
        g_ZumHeap_ZFAE_Info = records.get();
        g_ZumHeap_ZFA_LinkBacks = cells.get();
    }
    std::unique_ptr<ZumHeap> records, cells;
};
// Built on the first call and kept until the program ends, so later benchmarks reuse the same
// heaps. A benchmark with fast arrays calls this before it creates its array.
BenchPools& Pools() {
    static BenchPools pools;
    return pools;
}

// Entities and a removal order that is not the order of addition.
struct Population {
    // The fixed seed gives the same shuffle for the same n, so the variants being compared remove
    // in the same order. The entities vector is never resized afterwards, which keeps the element
    // addresses stored in the arrays valid.
    explicit Population(size_t n) : entities(n), order(n) {
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), std::mt19937(1983));
    }
    std::vector<Entity> entities;
    std::vector<size_t> order;
};

// One iteration fills the array and empties it again, so the next starts from zero entries. An
// item in the reported rate is therefore one add plus one removal.
void BM_FastArrayEntity_AddRemove(benchmark::State& state) {
    Pools();
    Population pop(static_cast<size_t>(state.range(0)));
    ZUMFastArray_Entity array(nullptr, 8);
    for (auto _ : state) {
        for (Entity& e : pop.entities) array.AddEntity(&e, e.links);
        // The removal starts from the entity's own links, so the array is neither named nor
        // searched.
        for (size_t i : pop.order) ZFAE_LeaveEveryArray(pop.entities[i].links);
        benchmark::DoNotOptimize(array.Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Vector_SwapAndPop(benchmark::State& state) {
    Population pop(static_cast<size_t>(state.range(0)));
    std::vector<Entity*> array;
    // Only the first iteration pays for growth past 8, because pop_back keeps the capacity.
    array.reserve(8);
    for (auto _ : state) {
        for (Entity& e : pop.entities) {
            e.vectorIndex = static_cast<uint32_t>(array.size());
            array.push_back(&e);
        }
        for (size_t i : pop.order) {
            const uint32_t at = pop.entities[i].vectorIndex;
            // The last entry fills the hole and its stored index must follow it. With five
            // entries, removing index 1 moves entry 4 to index 1 and sets its vectorIndex to 1. If
            // the removed entry is itself the last, it is copied onto itself and then popped.
            array[at] = array.back();
            array[at]->vectorIndex = at;
            array.pop_back();
        }
        benchmark::DoNotOptimize(array.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Vector_SearchAndErase(benchmark::State& state) {
    Population pop(static_cast<size_t>(state.range(0)));
    std::vector<Entity*> array;
    for (auto _ : state) {
        for (Entity& e : pop.entities) array.push_back(&e);
        // Each removal scans for the pointer and then shifts the tail down, so the cost of
        // emptying the array grows with the square of its size.
        for (size_t i : pop.order) array.erase(std::find(array.begin(), array.end(), &pop.entities[i]));
        benchmark::DoNotOptimize(array.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FastArrayWithLinkBacks_AddRemove(benchmark::State& state) {
    Pools();
    Population pop(static_cast<size_t>(state.range(0)));
    ZUMFastArray_WithLinkBacks<Entity*> array(8);
    for (auto _ : state) {
        // Add hands back the address of the entry's link-back cell, and Remove needs nothing but
        // that address to find the entry.
        for (Entity& e : pop.entities) e.cell = array.Add(&e);
        for (size_t i : pop.order) {
            array.Remove(pop.entities[i].cell);
            pop.entities[i].cell = nullptr;
        }
        benchmark::DoNotOptimize(array.Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A zone list flipping between 0 and 1 entries frees and reallocates its items every time.
void BM_ZoneListFlip(benchmark::State& state) {
    Pools();
    Entity e;
    ZUMFastArray_Entity list(nullptr, 1);
    for (auto _ : state) {
        list.AddEntity(&e, e.links);
        ZFAE_LeaveEveryArray(e.links);
    }
}

// Only the sort is timed. The array is refilled in shuffled order for each iteration, since the
// previous sort would otherwise leave it ordered already.
void BM_SortByAddresses(benchmark::State& state) {
    Pools();
    Population pop(static_cast<size_t>(state.range(0)));
    ZUMFastArray_Entity array(nullptr, 8);
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i : pop.order) array.AddEntity(&pop.entities[i], pop.entities[i].links);
        state.ResumeTiming();
        array.SortByAddresses();
        state.PauseTiming();
        for (Entity& e : pop.entities) ZFAE_LeaveEveryArray(e.links);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// ---------------------------------------------------------------- matrices

const Rotation kTurn = [] {
    // All three angles are non-zero, so the rotated benchmarks do not run on an axis-aligned case.
    Rotation r;
    r.SetYaw(0.3f);
    r.SetPitch(-0.7f);
    r.SetRoll(1.1f);
    return r;
}();
const ZUMVector kPos{1500, 250, -4000};

void BM_MakeObjectMatrix(benchmark::State& state) {
    ZUMMatrix m;
    for (auto _ : state) {
        MakeObjectMatrix(kPos, &kTurn, m);
        benchmark::DoNotOptimize(m);
    }
}

void BM_MakeObjectAndIObjectMatrix(benchmark::State& state) {
    ZUMMatrix m, inv;
    for (auto _ : state) {
        MakeObjectAndIObjectMatrix(kPos, &kTurn, m, inv);
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(inv);
    }
}

void BM_MakeObjectMatrix_Unrotated(benchmark::State& state) {
    ZUMMatrix m;
    for (auto _ : state) {
        // A null rotation stands for an unrotated object, to be compared with the run that passes
        // kTurn.
        MakeObjectMatrix(kPos, nullptr, m);
        benchmark::DoNotOptimize(m);
    }
}

void BM_MatrixMultiply(benchmark::State& state) {
    ZUMMatrix a, b;
    MakeObjectAndIObjectMatrix(kPos, &kTurn, a, b);
    for (auto _ : state) {
        // Keeps the compiler from treating the input as known and computing the product once
        // outside the loop.
        benchmark::DoNotOptimize(a);
        ZUMMatrix c = ZUMMatrix::Multiply(a, b);
        benchmark::DoNotOptimize(c);
    }
}

void BM_TransformEightCorners(benchmark::State& state) {
    ZUMMatrix m;
    MakeObjectMatrix(kPos, &kTurn, m);
    ZUMVector corners[8];
    // The three low bits of i choose the signs of x, y and z. For example i = 5 (binary 101) gives
    // {50, -5, 5}.
    for (int i = 0; i < 8; ++i)
        corners[i] = ZUMVector{(i & 1) ? 50.0f : -50.0f, (i & 2) ? 5.0f : -5.0f, (i & 4) ? 5.0f : -5.0f};
    for (auto _ : state) {
        benchmark::DoNotOptimize(corners);
        for (const ZUMVector& c : corners) benchmark::DoNotOptimize(m.TransformPoint(c));
    }
}

void BM_MoveWRTRotation(benchmark::State& state) {
    ZUMVector v{0, 0, 0};
    for (auto _ : state) {
        // v is not reset, so each move starts from the result of the one before and the calls
        // cannot overlap as independent work.
        v.MoveWRTRotation(0.0f, 0.0f, 15.9f, &kTurn);
        benchmark::DoNotOptimize(v);
    }
}

} // namespace

// The two sizes differ by a factor of 16, which separates the variants with steady cost per item
// from the one that searches.
BENCHMARK(BM_FastArrayEntity_AddRemove)->Arg(1024)->Arg(16384);
BENCHMARK(BM_Vector_SwapAndPop)->Arg(1024)->Arg(16384);
BENCHMARK(BM_Vector_SearchAndErase)->Arg(1024)->Arg(16384);
BENCHMARK(BM_FastArrayWithLinkBacks_AddRemove)->Arg(1024)->Arg(16384);
BENCHMARK(BM_ZoneListFlip);
BENCHMARK(BM_SortByAddresses)->Arg(100000);
BENCHMARK(BM_MakeObjectMatrix);
BENCHMARK(BM_MakeObjectMatrix_Unrotated);
BENCHMARK(BM_MakeObjectAndIObjectMatrix);
BENCHMARK(BM_MatrixMultiply);
BENCHMARK(BM_TransformEightCorners);
BENCHMARK(BM_MoveWRTRotation);
