// tests/KSCLib/IPC/IPC_LockGuard_test.cpp: the recursive lock guard, the light mutex and
// the processor table.
#include "KSCLib/IPC/IPC_LockGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KSCLib/LSCmn/Cmn_CPUInfo.h"
#include "tests/KSCLib/support/KsclibTestSupport.h"

// The test reads the lock's members directly, so it depends on mCount, mOwner and mMutex staying
// visible to tests.
TEST(IPC_LockGuard, NestedGuardsLockOnce) {
    IPC_RecursiveLock lock;
    {
        IPC_LockGuard outer(lock);
        EXPECT_TRUE(outer.IsLocked());
        {
            IPC_LockGuard inner(lock);
            // A nested guard on the owning thread only raises the count to 2; it does not lock
            // mMutex a second time.
            EXPECT_EQ(lock.mCount, 2);
        }
        // Destroying the inner guard drops the count back to 1 while ownership stays with this
        // thread.
        EXPECT_EQ(lock.mCount, 1);
        EXPECT_EQ(lock.mOwner.load(), IPC_CurrentThreadId());
        // Another thread cannot have it while the outer guard lives.
        std::atomic<bool> got{false};
        // try_lock from a second thread checks that the underlying mutex is really held, not just
        // that the count is nonzero; the thread unlocks only if it succeeded.
        std::thread other([&] { got = lock.mMutex.try_lock(); if (got) lock.mMutex.unlock(); });
        other.join();
        EXPECT_FALSE(got.load());
    }
    // Once the outer guard is gone, the owner is reset to 0 and the mutex is free, so try_lock
    // here succeeds; it is unlocked again so the lock is destroyed free.
    EXPECT_EQ(lock.mOwner.load(), 0);
    EXPECT_TRUE(lock.mMutex.try_lock());
    lock.mMutex.unlock();
}

TEST(IPC_LockGuard, GuardsSerialiseThreads) {
    IPC_RecursiveLock lock;
    int counter = 0;  // guarded by lock
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                IPC_LockGuard g(lock);
                // Each iteration takes the lock twice on the same thread; a plain mutex would
                // deadlock here, and any lost increment would show in the total.
                IPC_LockGuard again(lock);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    // 4 threads times 20000 increments give 80000 only if no two increments raced.
    EXPECT_EQ(counter, 80000);
}

TEST(IPC_LightMutex, SecondThreadWaitsForTheFirst) {
    IPC_LightMutex mutex;
    kvtest::Gate locked;
    std::atomic<int> stage{0};
    mutex.Lock();
    std::thread second([&] {
        // Opening the gate before Lock tells the main thread that the second thread has started;
        // it cannot prove the thread is already waiting.
        locked.Open();
        mutex.Lock();  // waits until the main thread unlocks
        // The stage becomes 2 only if the main thread set 1 before unlocking, so a Lock that
        // returned early leaves -1.
        stage = stage.load() == 1 ? 2 : -1;
        mutex.Unlock();
    });
    locked.Wait();
    stage = 1;
    mutex.Unlock();
    second.join();
    EXPECT_EQ(stage.load(), 2);

    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                // The same mutex is reused, which also checks that the first part left it
                // unlocked.
                IPC_LightGuard g(mutex);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
}

namespace {
// Returns fixed register values for each leaf so the table's contents can be checked against known
// input; leaves not listed give all zeros.
Cmn_CPUInfo::Registers FakeCpuid(uint32_t leaf) {
    switch (leaf) {
    case 0:  // highest leaf 7, vendor "SomeVendorXY" in EBX, EDX, ECX
        return {7, 0x656D6F53u, 0x5958726Fu, 0x646E6556u};
    case 1:
        return {0, 0, 0x11u, 0x22u};
    case 7:
        return {0, 0x33u, 0x44u, 0};
    case 0x80000000u:
        // The highest extended leaf is 0x80000004, but only 0x80000002 carries brand text;
        // 0x80000003 and 0x80000004 fall to the zero default.
        return {0x80000004u, 0, 0, 0};
    case 0x80000001u:
        return {0, 0, 0x55u, 0x66u};
    case 0x80000002u:
        return {0x656B6146u, 0x55504320u, 0, 0};  // "Fake CPU"
    default:
        return {0, 0, 0, 0};
    }
}
}  // namespace

TEST(Cmn_CPUInfo, Table) {
    const Cmn_CPUInfo info(&FakeCpuid);
    EXPECT_EQ(info.mVendor, "SomeVendorXY");
    EXPECT_FALSE(info.mIsIntel);
    EXPECT_FALSE(info.mIsAMD);
    EXPECT_EQ(info.mLeaf1ECX, 0x11u);
    EXPECT_EQ(info.mLeaf1EDX, 0x22u);
    EXPECT_EQ(info.mLeaf7EBX, 0x33u);
    EXPECT_EQ(info.mLeaf7ECX, 0x44u);
    EXPECT_EQ(info.mExt1ECX, 0x55u);
    EXPECT_EQ(info.mExt1EDX, 0x66u);
    EXPECT_EQ(info.mBrand, "Fake CPU");
    // Standard leaves 0 to 7 give 8 entries; extended leaves 0x80000000 to 0x80000004 give 5.
    EXPECT_EQ(info.mStandard.size(), 8u);
    EXPECT_EQ(info.mExtended.size(), 5u);

    // The real processor's values are unknown, so only relations between fields are checked: a
    // 12-character vendor, flags that agree with the vendor text, and one standard entry per leaf
    // up to the highest.
    const Cmn_CPUInfo& real = GetCPUInfo();
    EXPECT_EQ(real.mVendor.size(), 12u);
    EXPECT_EQ(real.mIsIntel, real.mVendor == "GenuineIntel");
    EXPECT_EQ(real.mIsAMD, real.mVendor == "AuthenticAMD");
    EXPECT_EQ(real.mStandard.size(), static_cast<size_t>(real.mHighestLeaf) + 1);
}
