#pragma once
// Threads that share out the game tick's per-client work, fork and join: Run hands every item to
// exactly one thread (the caller's among them) and returns once all are done. While Run lasts,
// each thread's pooled allocations go through a stock of its own (ZumHeap_ThreadStock), given
// back to the pools before Run returns. With one worker, Run is a plain loop on the caller.
//
// The work itself must keep to its item: two items never write the same memory.
// One caller at a time (the main thread).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "foundation/ZUMHeap.h"

class TickWorkPool {
public:
    static constexpr unsigned kMostWorkers = 64;  // past this the threads only wait on one another

    // Workers for a server on this machine: half the cores, leaving the rest to the network
    // thread, the password pool and the machine; the work is mostly memory waits, so more buys little.
    static unsigned DefaultWorkers();

    // workers counts the caller: workers - 1 threads are started (1..kMostWorkers).
    explicit TickWorkPool(unsigned workers);
    ~TickWorkPool();
    TickWorkPool(const TickWorkPool&) = delete;
    TickWorkPool& operator=(const TickWorkPool&) = delete;

    unsigned Workers() const { return m_uiWorkers; }

    // work(i) for every i < items, each on one thread, in rising order on each thread.
    template <class Work>
    void Run(uint32_t items, Work&& work) {
        if (m_uiWorkers == 1 || items <= 1) {
            for (uint32_t i = 0; i < items; ++i) work(i);
            return;
        }
        using Plain = std::remove_reference_t<Work>;
        RunJob([](void* context, uint32_t i) { (*static_cast<Plain*>(context))(i); },
               const_cast<void*>(static_cast<const void*>(&work)), items);
    }

private:
    using Call = void (*)(void* context, uint32_t item);

    void RunJob(Call call, void* context, uint32_t items);
    void WorkerLoop(unsigned index);
    // Takes runs of items until none is left.
    void WorkOn(unsigned index);

    const unsigned m_uiWorkers;
    std::vector<std::unique_ptr<ZumHeap_ThreadStock>> m_stocks;  // one a thread, the caller's first
    std::vector<std::thread> m_threads;

    std::mutex m_lock;
    std::condition_variable m_wake;  // a job is posted, or the pool ends
    std::condition_variable m_done;  // a thread has finished its part
    uint64_t m_uiJob = 0;            // counts posted jobs; under m_lock
    unsigned m_uiThreadsDone = 0;    // of the job under way; under m_lock
    bool m_bEnding = false;          // under m_lock

    // The job under way: set before it is posted, read by the threads after they wake.
    Call m_call = nullptr;
    void* m_pContext = nullptr;
    uint32_t m_uiItems = 0;
    uint32_t m_uiRun = 1;                 // items taken at once
    std::atomic<uint32_t> m_uiNext{0};    // the next item not taken
};
