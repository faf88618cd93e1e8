/*
 * Checks the manual-reset event and the owner-aware lock, from one thread and across threads. A
 * wait returns whether the event was set, and a set event stays set for later waits until Reset.
 * The lock knows which thread holds it; taking it twice or releasing it without holding it ends
 * the process, which the death tests show in child processes.
 */
#include "platform/Threads.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

TEST(ManualResetEventTest, StaysSetUntilReset) {
    platform::ManualResetEvent event;
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.Wait(0));
    EXPECT_FALSE(event.Wait(3)); // times out
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(-1));
    EXPECT_TRUE(event.IsSet());
    event.Reset();
    EXPECT_FALSE(event.Wait(2));
    EXPECT_TRUE(platform::ManualResetEvent(true).Wait(0));
}

TEST(ManualResetEventTest, WakesAWaiterInAnotherThread) {
    platform::ManualResetEvent request, done;
    std::thread worker([&] {
        request.Wait(-1);
        done.Set();
    });
    // Set may run before the worker reaches its Wait; the event stays set, so the wake-up is not
    // lost.
    request.Set();
    EXPECT_TRUE(done.Wait(-1));
    worker.join();
}

TEST(OwnedLockTest, KnowsItsOwner) {
    platform::OwnedLock lock;
    EXPECT_FALSE(lock.IsHeld());
    lock.Take();
    EXPECT_TRUE(lock.IsHeld());
    EXPECT_TRUE(lock.HeldByThisThread());
    // Starts as the wrong answer, so the check below passes only if the thread really stored
    // false.
    bool otherSeesOwner = true;
    std::thread([&] { otherSeesOwner = lock.HeldByThisThread(); }).join();
    EXPECT_FALSE(otherSeesOwner);
    lock.Release();
    std::thread([&] {
        lock.Take();
        otherSeesOwner = lock.HeldByThisThread();
        lock.Release();
    }).join();
    EXPECT_TRUE(otherSeesOwner);
    EXPECT_FALSE(lock.IsHeld());
}

// However the scope ends, an exception included, the lock is free again and may be taken anew.
TEST(OwnedLockTest, TheGuardReleasesHoweverTheScopeEnds) {
    platform::OwnedLock lock;
    {
        platform::OwnedLockGuard guard(lock);
        EXPECT_TRUE(lock.HeldByThisThread());
    }
    EXPECT_FALSE(lock.IsHeld());
    try {
        platform::OwnedLockGuard guard(lock);
        throw std::runtime_error("creation failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(lock.IsHeld());
    lock.Take();  // would end the program had the lock been left held
    lock.Release();
}

using OwnedLockDeathTest = ::testing::Test;

TEST_F(OwnedLockDeathTest, MisuseEndsTheProgram) {
    // This style runs the test binary anew for a death test instead of only forking, which suits
    // statements that start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    platform::OwnedLock lock;
    // The statement runs in a child process, so the lock of this process stays free for the next
    // check.
    EXPECT_DEATH({ lock.Take(); lock.Take(); }, "");
    EXPECT_DEATH(lock.Release(), "");
    EXPECT_DEATH({
        lock.Take();
        std::thread([&] { lock.Release(); }).join();
    }, "");
}

} // namespace
