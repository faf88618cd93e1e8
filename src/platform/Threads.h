#pragma once
// Threads, manual-reset events and locks.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// A critical section. Not recursive: a second take by the same thread deadlocks, so code that
// must detect that uses OwnedLock.
class CriticalSection {
public:
    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }
    std::mutex& Native() { return m_mutex; }
private:
    std::mutex m_mutex;
};

// Scoped Enter/Leave.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
    ~CriticalSectionGuard() { m_cs.Leave(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;
private:
    CriticalSection& m_cs;
};

// A lock that knows its owner: taking it while this thread holds it, or releasing it from a
// thread that does not hold it, ends the program at once.
class OwnedLock {
public:
    void Take();
    void Release();
    bool HeldByThisThread() const;
    bool IsHeld() const { return m_held.load(std::memory_order_acquire); }
private:
    std::mutex m_mutex;
    std::atomic<bool> m_held{false};
    std::atomic<std::thread::id> m_owner{};
};

// Scoped Take/Release: however the scope is left, an exception included, the lock is released.
class OwnedLockGuard {
public:
    explicit OwnedLockGuard(OwnedLock& lock) : m_lock(lock) { m_lock.Take(); }
    ~OwnedLockGuard() { m_lock.Release(); }
    OwnedLockGuard(const OwnedLockGuard&) = delete;
    OwnedLockGuard& operator=(const OwnedLockGuard&) = delete;
private:
    OwnedLock& m_lock;
};

// A manual-reset event: stays set until Reset.
class ManualResetEvent {
public:
    explicit ManualResetEvent(bool initiallySet = false) : m_set(initiallySet) {}
    void Set();
    void Reset();
    bool IsSet();
    // Waits until set; returns false when the time-out passed first. timeoutMs < 0 waits forever.
    bool Wait(int64_t timeoutMs);
private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_set;
};

// Ends the process at once without a message: a broken invariant.
[[noreturn]] void FatalExit();

} // namespace platform
