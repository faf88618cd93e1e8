#include "platform/Threads.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/Console.h"

namespace platform {

void OwnedLock::Take() {
    if (HeldByThisThread()) FatalExit();
    m_mutex.lock();
    m_owner.store(std::this_thread::get_id(), std::memory_order_release);
    m_held.store(true, std::memory_order_release);
}

void OwnedLock::Release() {
    if (!HeldByThisThread()) FatalExit();
    m_held.store(false, std::memory_order_release);
    m_owner.store(std::thread::id{}, std::memory_order_release);
    m_mutex.unlock();
}

// Only the owner itself writes its own id, so the answer is exact for the calling thread.
bool OwnedLock::HeldByThisThread() const {
    return m_held.load(std::memory_order_acquire) &&
           m_owner.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void ManualResetEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
    }
    m_cv.notify_all();
}

void ManualResetEvent::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool ManualResetEvent::IsSet() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}

bool ManualResetEvent::Wait(int64_t timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (timeoutMs < 0) {
        m_cv.wait(lock, [this] { return m_set; });
        return true;
    }
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_set; });
}

// abort rather than _exit, so that a core dump or a sanitizer shows where the invariant broke.
// Output already printed is kept and the terminal is given back first.
void FatalExit() {
    std::fflush(stdout);
    ConsoleRestore();
    std::abort();
}

} // namespace platform
