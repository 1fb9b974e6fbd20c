// Tests of the spin flag and its coarse retries (sleeps are recorded, not slept).
#include "foundation/kvThread/KCAtomicLock.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

#include <thread>
#include <vector>

#include "platform/Threads.h"

using namespace kvKorvel::kvThread;

namespace {

/// Records this thread's sleeps instead of sleeping, for the lifetime of the object.
using kvtest::RecordSleeps;

TEST(KCAtomicLock, AttemptsAndSleeps) {
    struct Case {
        const char* name;
        bool held;
        unsigned attempts;
        bool expected;
        std::vector<uint32_t> sleeps;
    } cases[] = {
        {"free, 0 attempts", false, 0, true, {}},
        {"free, 1 attempt", false, 1, true, {}},
        {"free, 3 attempts", false, 3, true, {}},
        // obtain(0) used to retry 2^32 - 1 times a second apart: it must try once.
        {"held, 0 attempts", true, 0, false, {}},
        {"held, 1 attempt", true, 1, false, {}},
        {"held, 3 attempts", true, 3, false, {1000, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KCAtomicLock lock;
        if (c.held) {
            ASSERT_TRUE(lock.obtain(1));
        }
        RecordSleeps sleeps;
        EXPECT_EQ(lock.obtain(c.attempts), c.expected);
        EXPECT_EQ(sleeps.log, c.sleeps);
    }
}

TEST(KCAtomicLock, ReleaseAndCopy) {
    KCAtomicLock lock;
    ASSERT_TRUE(lock.obtain(1));
    KCAtomicLock copy(lock);  // copies the word: held
    EXPECT_FALSE(copy.obtain(1));
    lock.release();
    EXPECT_TRUE(lock.obtain(1));
    lock.release();
    copy = lock;  // free now
    EXPECT_TRUE(copy.obtain(1));
}

TEST(KCAtomicLock, ExcludesOtherThreads) {
    KCAtomicLock lock;
    long counter = 0;  // guarded by lock
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            while (!lock.obtain(1))
                std::this_thread::yield();
            ++counter;
            lock.release();
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
}

}  // namespace
