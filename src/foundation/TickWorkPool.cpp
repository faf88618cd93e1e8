#include "foundation/TickWorkPool.h"

#include <algorithm>

// Asked once: the core count is read from the system, and the server asks every pass.
unsigned TickWorkPool::DefaultWorkers() {
    static const unsigned workers = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u);
    return workers;
}

TickWorkPool::TickWorkPool(unsigned workers) : m_uiWorkers(std::clamp(workers, 1u, kMostWorkers)) {
    for (unsigned i = 0; i < m_uiWorkers; ++i) m_stocks.push_back(std::make_unique<ZumHeap_ThreadStock>());
    m_threads.reserve(m_uiWorkers - 1);
    for (unsigned i = 1; i < m_uiWorkers; ++i) m_threads.emplace_back([this, i] { WorkerLoop(i); });
}

TickWorkPool::~TickWorkPool() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bEnding = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

void TickWorkPool::RunJob(Call call, void* context, uint32_t items) {
    m_call = call;
    m_pContext = context;
    m_uiItems = items;
    // Runs small enough that a thread held up by the machine leaves its share to the others.
    m_uiRun = std::max<uint32_t>(1, items / (m_uiWorkers * 8));
    m_uiNext.store(0, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_uiJob;
        m_uiThreadsDone = 0;
    }
    m_wake.notify_all();

    WorkOn(0);

    std::unique_lock<std::mutex> lock(m_lock);
    m_done.wait(lock, [this] { return m_uiThreadsDone == m_threads.size(); });
    // Every thread is idle again: their stocks can go back from here.
    for (auto& stock : m_stocks) stock->GiveAllBack();
}

void TickWorkPool::WorkerLoop(unsigned index) {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [&] { return m_bEnding || m_uiJob != seen; });
            if (m_bEnding) return;
            seen = m_uiJob;
        }
        WorkOn(index);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            ++m_uiThreadsDone;
        }
        m_done.notify_one();
    }
}

void TickWorkPool::WorkOn(unsigned index) {
    m_stocks[index]->Install();
    for (;;) {
        const uint32_t first = m_uiNext.fetch_add(m_uiRun, std::memory_order_relaxed);
        if (first >= m_uiItems) break;
        const uint32_t end = std::min(m_uiItems, first + m_uiRun);
        for (uint32_t i = first; i < end; ++i) m_call(m_pContext, i);
    }
    ZumHeap_ThreadStock::Uninstall();
}
