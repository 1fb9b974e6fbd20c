// Tests of the thread-local slots: shared keys, private slots, and running out of slots.
#include "foundation/KCThreadSpecificData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Errors.h"
#include "platform/Threads.h"

using namespace kvKorvel;

namespace {

// Objects built on one key share a single slot: the first object allocates the index into
// key.index, later ones reuse it, so a value set through one object is read through the other in
// the same thread.
TEST(KCThreadSpecificGlobalData, ObjectsOnOneKeyShareTheSlot) {
    KCThreadSpecificDataKey key;
    // -1 marks a key that has no slot yet, and the assertion below depends on the first object
    // replacing it.
    EXPECT_EQ(key.index, -1);
    KCThreadSpecificGlobalData first(&key);
    ASSERT_NE(key.index, -1);
    const int index = key.index;
    KCThreadSpecificGlobalData second(&key);
    EXPECT_EQ(key.index, index);  // allocated once

    int value = 0;
    EXPECT_EQ(first.GetData(), nullptr);
    first.SetData(&value);
    EXPECT_EQ(second.GetData(), &value);

    // seenInOther starts non-null, so the check after the join proves that the other thread read
    // null rather than leaving the variable untouched.
    void* seenInOther = &value;
    std::thread([&] {
        KCThreadSpecificGlobalData there(&key);
        seenInOther = there.GetData();  // each thread has its own value
        // This write in the other thread must not show through here: first.GetData() below still
        // returns &value.
        there.SetData(&seenInOther);
    }).join();
    EXPECT_EQ(seenInOther, nullptr);
    EXPECT_EQ(first.GetData(), &value);
    // Clears this thread's value so the slot does not keep pointing at a stack variable after the
    // test ends.
    first.SetData(nullptr);

    KCThreadSpecificGlobalData none(nullptr);  // no key: reads null, ignores writes
    none.SetData(&value);
    EXPECT_EQ(none.GetData(), nullptr);
}

TEST(KCThreadSpecificGlobalData, OutOfIndexes) {
    KCThreadSpecificDataKey key;
    // Makes the allocation done by the next object fail.
    kvplat::TestFailTlsAlloc(1);
    testing::internal::CaptureStdout();
    KCThreadSpecificGlobalData data(&key);
    // The global form reports the failure on standard output and leaves the key at -1, so the
    // object acts like one built with no key.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "TlsAlloc is out of indexes\n");
    EXPECT_EQ(key.index, -1);
    int value = 0;
    data.SetData(&value);
    EXPECT_EQ(data.GetData(), nullptr);
}

// The first objects on a key built in several threads at once: all end on one slot and
// see each other's key, and no slot is lost.
TEST(KCThreadSpecificGlobalData, ConcurrentFirstObjectsShareOneSlot) {
    // Each of the twenty rounds uses a fresh key, which gives the threads repeated chances to race
    // on the first allocation.
    for (int round = 0; round < 20; ++round) {
        KCThreadSpecificDataKey key;
        constexpr int kThreads = 6;
        std::atomic<int> ready{0};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&] {
                ++ready;
                // Each thread spins until all have started, so the constructors run as close
                // together as possible.
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                KCThreadSpecificGlobalData data(&key);
                int mine = 0;
                data.SetData(&mine);
                // Set and Get both go through the key's index, so a thread that had another index
                // between the two calls would read from a different slot and miss &mine.
                if (data.GetData() != &mine)
                    ++wrong;
                data.SetData(nullptr);
            });
        }
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(wrong.load(), 0);
        ASSERT_NE(key.index, -1);
        // After the threads finish, only the index stored in the key should still be allocated.
        // Freeing it must succeed, and it also returns the slot so twenty rounds do not use up the
        // pool.
        EXPECT_TRUE(kvplat::TlsFree(static_cast<uint32_t>(key.index)));  // the one kept
    }
}

// Each private object owns its own slot, so two objects get distinct keys, values stay per thread,
// and the slot is released when the object goes away.
TEST(KCThreadSpecificPrivateData, OwnSlotPerObject) {
    uint32_t freedIndex;
    {
        KCThreadSpecificPrivateData a(nullptr);
        // One object is built with no callback and one with an empty callback; both must allocate
        // their own index.
        KCThreadSpecificPrivateData b([](void*) {});
        EXPECT_NE(a.GetKey(), b.GetKey());
        EXPECT_EQ(a.GetData(), nullptr);
        int va = 1, vb = 2;
        a.SetData(&va);
        b.SetData(&vb);
        EXPECT_EQ(a.GetData(), &va);
        EXPECT_EQ(b.GetData(), &vb);
        void* seenInOther = &va;
        std::thread([&] {
            seenInOther = a.GetData();
            a.SetData(&vb);
        }).join();
        EXPECT_EQ(seenInOther, nullptr);
        EXPECT_EQ(a.GetData(), &va);
        freedIndex = a.GetKey();
    }
    // The destructor freed the slot.
    EXPECT_EQ(kvplat::TlsGetValue(freedIndex), nullptr);
    // A freed index makes the read fail with an invalid-parameter error. This tells it apart from
    // a live slot that simply holds null.
    EXPECT_EQ(kvplat::GetLastError(), kvplat::kErrInvalidParameter);
}

// Unlike the global form, the private form prints nothing when allocation fails. After that,
// SetData is ignored and GetData returns null.
TEST(KCThreadSpecificPrivateData, OutOfIndexesIsSilent) {
    kvplat::TestFailTlsAlloc(1);
    testing::internal::CaptureStdout();
    KCThreadSpecificPrivateData data(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // 0xFFFFFFFF is the unsigned key kept after a failed allocation, playing the role that -1
    // plays in the global key's index.
    EXPECT_EQ(data.GetKey(), 0xFFFFFFFFu);
    int value = 0;
    data.SetData(&value);
    EXPECT_EQ(data.GetData(), nullptr);
}

}  // namespace
