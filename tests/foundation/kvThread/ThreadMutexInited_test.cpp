// Tests of the recursive mutex created by init() and its locker.
#include "foundation/kvThread/ThreadMutexInited.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kvKorvel::kvThread;

namespace {

TEST(ThreadMutexInited, UninitedMutexIsANoOp) {
    ThreadMutexInited m;
    EXPECT_FALSE(m.is_init());
    m.obtain();
    m.release();
    m.release();  // unbalanced releases are harmless too
    EXPECT_TRUE(m.tryobtain());
    EXPECT_FALSE(m.is_locked_by_cur_thread());
    { ThreadMutexInitedLocker lock(&m); }
    ThreadMutexInitedLocker nothing(nullptr);

    m.init();
    EXPECT_TRUE(m.is_init());
    m.uninit();
    EXPECT_FALSE(m.is_init());
    EXPECT_TRUE(m.tryobtain());
}

TEST(ThreadMutexInited, RecursiveAndExclusive) {
    ThreadMutexInited m;
    m.init();
    m.init();  // a second init keeps the same lock
    m.obtain();
    ASSERT_TRUE(m.tryobtain());  // the owner may take it again
    EXPECT_FALSE(m.is_locked_by_cur_thread());

    bool otherGot = true;
    std::thread([&] { otherGot = m.tryobtain(); }).join();
    EXPECT_FALSE(otherGot);
    m.release();
    std::thread([&] { otherGot = m.tryobtain(); }).join();
    EXPECT_FALSE(otherGot);  // still held once
    m.release();
    std::thread([&] {
        otherGot = m.tryobtain();
        if (otherGot)
            m.release();
    }).join();
    EXPECT_TRUE(otherGot);
}

TEST(ThreadMutexInited, LockerSerialisesThreads) {
    ThreadMutexInited m;
    m.init();
    long counter = 0;  // guarded by m
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            ThreadMutexInitedLocker outer(m);
            ThreadMutexInitedLocker inner(&m);  // recursion inside the locker
            ++counter;
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 60000);
}

}  // namespace
