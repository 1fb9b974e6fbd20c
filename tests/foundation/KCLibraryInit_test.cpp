// Tests of the library-init guard and the process-wide init flags.
#include "foundation/KCLibraryInit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Utils/KUInit.h"

using namespace kvKorvel;

namespace {

TEST(KCLibraryInit, FlagsReachUtilsOnlyWithBit0x800) {
    struct Case {
        const char* name;
        uint64_t before;
        uint64_t flags;
        uint64_t expectedProcessFlags;
    } cases[] = {
        {"shell start flags", 0, 0x1F20, 0x1F20},
        {"0x1820", 0, 0x1820, 0x1820},
        {"bit 0x800 clear", 0x5, 0x1020, 0x5},
        {"only 0x800", 0x5, 0x800, 0x800},
        {"high bits kept", 0, 0xFFFF000000000800ull, 0xFFFF000000000800ull},
        {"no flags", 0x77, 0, 0x77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utils::Init(c.before), 0);
        KCLibraryInit guard(nullptr, c.flags, "test");
        EXPECT_EQ(guard.GetFlags(), c.flags);  // every bit is kept in the guard
        EXPECT_EQ(Utils::GetInitFlags(), c.expectedProcessFlags);
    }
    Utils::Init(0);
}

TEST(KCLibraryInit, ClientName) {
    const std::string longName(300, 'n');
    struct Case {
        const char* name;
        const char* client;
        std::string expected;
    } cases[] = {
        {"null", nullptr, ""},
        {"empty", "", ""},
        {"shell", "KP_KPAPI_2", "KP_KPAPI_2"},
        {"300 characters", longName.c_str(), std::string(255, 'n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KCLibraryInit guard(nullptr, 0, c.client);
        EXPECT_EQ(std::string(guard.GetClientName().c_str()), c.expected);
    }
}

TEST(KCLibraryInit, UseCount) {
    auto* guard = new KCLibraryInit(reinterpret_cast<void*>(1), 0x20, "count");
    EXPECT_EQ(guard->GetUseCount(), 1);
    EXPECT_EQ(guard->Release(), 0);
    EXPECT_EQ(guard->GetUseCount(), 0);
    EXPECT_EQ(guard->Release(), 0);
    EXPECT_EQ(guard->GetUseCount(), -1);
    EXPECT_EQ(guard->GetFlags(), 0x20u);  // releasing undoes nothing
    delete guard;                         // lowers the count once more
}

// Guards made in many threads at once: each is used once and starts once with its own
// flags, and the process-wide word ends as one of the words handed in, never a mix.
TEST(KCLibraryInit, ConcurrentGuardsEachStartOnce) {
    constexpr int kThreads = 16;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < kThreads)
                std::this_thread::yield();
            const uint64_t flags = 0x800 | (uint64_t(i) << 32);
            KCLibraryInit guard(nullptr, flags, "thread");
            if (guard.GetUseCount() != 1 || guard.GetFlags() != flags)
                ++bad;
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    const uint64_t last = Utils::GetInitFlags();
    EXPECT_EQ(last & 0xFFFFFFFFu, 0x800u);
    EXPECT_LT(last >> 32, uint64_t(kThreads));
    Utils::Init(0);
}

}  // namespace
