// Tests of our stand-ins for the maker's two inner-process dictionary modules, loaded
// through the platform layer as the library loads them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/Modules.h"

namespace {

using namespace kvplat;

// Folder that every module path in this file is built from; its value comes from a macro that is
// not defined in this file.
const std::string kModules = KV_STANDIN_MODULES_DIR;

using CreateCallback = int (*)(const char*, int64_t, int64_t&);
using DisposeCallback = void (*)(const char*, int64_t, int64_t);
using GetItemFn = int (*)(const char*, CreateCallback, int64_t, int64_t*);
using GetInfoFn = int (*)(const char*, int64_t*, int64_t*, uint64_t*);
using ReleaseFn = int (*)(const char*, int64_t, DisposeCallback);
using NumItemsFn = uint64_t (*)();
using NameFromIndexFn = int (*)(uint64_t, uint64_t, char*);
using IgnoreReleaseFn = int (*)(const char*);
using FactoryFn = int (*)(const char*, void* const**);

// Members initialise in declaration order, so module is loaded before the export lookups use it.
// Only the first test asserts that the handle and every lookup are non-null.
struct Dictionary1 {
    ModuleHandle module = LoadModuleAtHostPath((kModules + "/InnerProcessDictionary_x64.dll").c_str());
    GetItemFn get = reinterpret_cast<GetItemFn>(GetProcAddress(module, "GetDictionaryItem"));
    GetInfoFn info = reinterpret_cast<GetInfoFn>(GetProcAddress(module, "GetDictionaryItemInfo"));
    ReleaseFn release = reinterpret_cast<ReleaseFn>(GetProcAddress(module, "ReleaseDictionaryItemRefCon"));
    NumItemsFn numItems = reinterpret_cast<NumItemsFn>(GetProcAddress(module, "GetDictionaryNumItems"));
    NameFromIndexFn nameAt =
        reinterpret_cast<NameFromIndexFn>(GetProcAddress(module, "GetDictionaryItemNameFromIndex"));
    IgnoreReleaseFn ignore = reinterpret_cast<IgnoreReleaseFn>(GetProcAddress(module, "DictionaryItemIgnoreRelease"));
    ~Dictionary1() { FreeLibrary(module); }
    // Passes null for value and refcon and asks only for the user count. UINT64_MAX is returned
    // when info fails, so a missing item can be told apart from an item with zero users.
    uint64_t Users(const char* name) {
        uint64_t users = 0;
        return info(name, nullptr, nullptr, &users) == 0 ? users : UINT64_MAX;
    }
};

// These counters are shared by the callbacks and every test, so each test resets the ones it
// checks. They are atomic because ConcurrentAskersCreateOnce runs callbacks from eight threads.
std::atomic<int> gCreated{0};
std::atomic<int> gDisposed{0};
std::atomic<int64_t> gDisposedValue{0};

// The created value is refcon times ten, so refcon 4 gives 40. The yield widens the window in
// which a second thread could also enter creation, so a double creation is more likely to show up
// in the race test.
int CreateCounting(const char*, int64_t refcon, int64_t& value) {
    ++gCreated;
    std::this_thread::yield();
    value = refcon * 10;
    return 0;
}
// Keeps the last value handed to dispose, so a test can check that dispose receives the created
// value.
void DisposeCounting(const char*, int64_t, int64_t value) {
    ++gDisposed;
    gDisposedValue = value;
}
// Writes a value and still fails, so the test can show that a failed creation stores nothing.
int CreateFailing(const char*, int64_t, int64_t& value) {
    value = 99;
    return -1002;
}

// The first ask (refcon 4) creates 40. The second ask (refcon 5) gets that shared 40 and no second
// creation happens. Info reports the creator's refcon and two users. The first release only drops
// a user; the second disposes 40, after which both info and release fail.
TEST(StandInDictionary, CreatesOnceSharesAndDisposesAtLastRelease) {
    Dictionary1 d;
    ASSERT_NE(d.module, nullptr);
    ASSERT_TRUE(d.get && d.info && d.release && d.numItems && d.nameAt && d.ignore);
    gCreated = gDisposed = 0;
    int64_t v1 = 0, v2 = 0;
    ASSERT_EQ(d.get("test:shared", CreateCounting, 4, &v1), 0);
    ASSERT_EQ(d.get("test:shared", CreateCounting, 5, &v2), 0);
    EXPECT_EQ(v1, 40);
    EXPECT_EQ(v2, 40);  // the second asker gets the first one's value
    EXPECT_EQ(gCreated, 1);
    int64_t value = 0, refcon = 0;
    uint64_t users = 0;
    ASSERT_EQ(d.info("test:shared", &value, &refcon, &users), 0);
    EXPECT_EQ(value, 40);
    EXPECT_EQ(refcon, 4);
    EXPECT_EQ(users, 2u);
    EXPECT_EQ(d.release("test:shared", 5, DisposeCounting), 0);
    EXPECT_EQ(gDisposed, 0);
    EXPECT_EQ(d.release("test:shared", 4, DisposeCounting), 0);
    EXPECT_EQ(gDisposed, 1);
    EXPECT_EQ(gDisposedValue, 40);
    EXPECT_NE(d.info("test:shared", &value, &refcon, &users), 0);
    EXPECT_NE(d.release("test:shared", 4, DisposeCounting), 0);  // nothing left to release
}

// get hands back the callback's own non-zero code. Users then yields UINT64_MAX, so no item was
// kept. A null callback on a missing name fails instead of creating an item.
TEST(StandInDictionary, FailedCreationLeavesNoItem) {
    Dictionary1 d;
    int64_t v = 0;
    EXPECT_EQ(d.get("test:failing", CreateFailing, 0, &v), -1002);
    EXPECT_EQ(d.Users("test:failing"), UINT64_MAX);
    EXPECT_NE(d.get("test:failing", nullptr, 0, &v), 0);  // no callback, no item
}

// After ignore, releasing the only user takes the count to 0 without calling dispose. The item
// stays, so Users answers 0 rather than UINT64_MAX. Ignore on an unknown name fails.
TEST(StandInDictionary, IgnoreReleaseKeepsTheItem) {
    Dictionary1 d;
    gDisposed = 0;
    int64_t v = 0;
    ASSERT_EQ(d.get("test:kept", CreateCounting, 1, &v), 0);
    EXPECT_EQ(d.ignore("test:kept"), 0);
    EXPECT_EQ(d.release("test:kept", 1, DisposeCounting), 0);
    EXPECT_EQ(gDisposed, 0);
    EXPECT_EQ(d.Users("test:kept"), 0u);
    EXPECT_NE(d.ignore("test:never-made"), 0);
}

// Indexes run from 0 to n-1; index n fails. The final release balances the get, so the item does
// not linger with a user.
TEST(StandInDictionary, ListsItemsByIndex) {
    Dictionary1 d;
    int64_t v = 0;
    ASSERT_EQ(d.get("test:index-a", CreateCounting, 1, &v), 0);
    uint64_t n = d.numItems();
    ASSERT_GE(n, 1u);
    bool found = false;
    for (uint64_t i = 0; i < n; ++i) {
        char name[1024];
        ASSERT_EQ(d.nameAt(i, sizeof name, name), 0);
        found = found || std::strcmp(name, "test:index-a") == 0;
    }
    EXPECT_TRUE(found);
    // Every name created here starts with "test:", which is 5 characters, so the name at index 0
    // never fits in 5 bytes. It is cut to 4 characters plus the terminator.
    char small[5];
    EXPECT_EQ(d.nameAt(0, sizeof small, small), 0);
    EXPECT_EQ(std::strlen(small), 4u);  // cut, always terminated
    char name[16];
    EXPECT_NE(d.nameAt(n, sizeof name, name), 0);
    d.release("test:index-a", 1, DisposeCounting);
}

// Threads capture d and same by reference and are joined before the checks. Exactly one creation
// must happen, every thread must see 3 × 10 = 30, and all eight count as users.
TEST(StandInDictionary, ConcurrentAskersCreateOnce) {
    Dictionary1 d;
    gCreated = 0;
    std::vector<std::thread> threads;
    std::atomic<int> same{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            int64_t v = 0;
            if (d.get("test:race", CreateCounting, 3, &v) == 0 && v == 30)
                ++same;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(gCreated, 1);
    EXPECT_EQ(same, 8);
    EXPECT_EQ(d.Users("test:race"), 8u);
}

// A create callback may use the dictionary itself (a module loaded by the callback may).
int CreateNested(const char*, int64_t, int64_t& value) {
    // A second Dictionary1 loads the module again while the outer get is still creating. The inner
    // value is 2 × 10 = 20 and the outer value becomes 21. The inner result is returned, so an
    // inner failure fails the outer creation.
    Dictionary1 d;
    int64_t inner = 0;
    int r = d.get("test:inner", CreateCounting, 2, &inner);
    value = inner + 1;
    return r;
}

TEST(StandInDictionary, CallbackMayUseTheDictionary) {
    Dictionary1 d;
    int64_t v = 0;
    ASSERT_EQ(d.get("test:outer", CreateNested, 0, &v), 0);
    EXPECT_EQ(v, 21);
    // The inner item keeps the single user from the nested get, because it is never released.
    EXPECT_EQ(d.Users("test:inner"), 1u);
}

// ---- the second dictionary ---------------------------------------------------------------

struct Dictionary2 {
    // The pointer size picks the Win64 or Win32 folder of the bundle.
    std::string path = kModules + "/InnerProcessDictionary2.bundle/Contents/" + std::string(sizeof(void*) == 8 ? "Win64" : "Win32") + "/InnerProcessDictionary2.dll";
    ModuleHandle module = LoadModuleAtHostPath(path.c_str());
    FactoryFn factory = reinterpret_cast<FactoryFn>(GetProcAddress(module, "InterfaceFactory"));
    ~Dictionary2() { FreeLibrary(module); }
    // Returns null both when the factory lookup failed and when the factory refuses the name.
    void* const* Table(const char* name) {
        void* const* t = nullptr;
        return factory && factory(name, &t) == 0 ? t : nullptr;
    }
};

// Casts one table slot to the function-pointer type the caller names. The slot number and the
// signature must both match what the module puts there.
template <class F>
F At(void* const* table, int slot) {
    return reinterpret_cast<F>(table[slot]);
}

TEST(StandInDictionary2, FactoryHandsOutEveryTable) {
    Dictionary2 d;
    ASSERT_NE(d.factory, nullptr);
    for (const char* name : {"KCIPDKeyValue", "KCIPDList", "KCIPDKeyValue2", "KCIPDList2", "KCIPDKeyValue3",
                             "KCIPDList3", "KCIPDKeyValue4"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(d.Table(name), nullptr);
    }
    // t is preset to a non-null value, so the check that an unknown name sets it to null means
    // something.
    void* const* t = reinterpret_cast<void* const*>(&d);
    EXPECT_NE(d.factory("KCIPDKeyValue5", &t), 0);
    EXPECT_EQ(t, nullptr);
    EXPECT_NE(d.factory("KCIPDList", nullptr), 0);
}

TEST(StandInDictionary2, TypedValues) {
    Dictionary2 d;
    void* const* kv = d.Table("KCIPDKeyValue");
    void* const* kv2 = d.Table("KCIPDKeyValue2");
    void* const* kv4 = d.Table("KCIPDKeyValue4");
    ASSERT_TRUE(kv && kv2 && kv4);
    auto hasKey = At<bool (*)(const char*)>(kv, 3);
    auto removeKey = At<void (*)(const char*)>(kv, 4);
    auto readBool = At<bool (*)(const char*, bool*)>(kv, 11);
    auto setDouble = At<void (*)(const char*, double)>(kv, 13);
    auto setBool = At<void (*)(const char*, bool)>(kv, 18);
    auto readInt64 = At<bool (*)(const char*, int64_t*)>(kv, 9);
    auto getBool = At<bool (*)(const char*, bool*, bool)>(kv, 25);
    auto getString = At<bool (*)(const char*, char*, uint64_t)>(kv2, 0);
    auto setString = At<void (*)(const char*, const char*)>(kv2, 1);
    auto add = At<int64_t (*)(const char*, int64_t, int64_t*)>(kv2, 3);
    // A key prefix is given as a text plus a count of its leading characters.
    auto removePrefix = At<void (*)(const char*, uint64_t)>(kv4, 2);

    EXPECT_FALSE(hasKey("t2:flag"));
    bool b = true;
    // A missing key makes readBool fail and leave b as it was, while getBool writes the default
    // instead.
    EXPECT_FALSE(readBool("t2:flag", &b));
    EXPECT_TRUE(b);  // left unchanged
    getBool("t2:flag", &b, false);
    EXPECT_FALSE(b);  // the default
    setBool("t2:flag", true);
    EXPECT_TRUE(hasKey("t2:flag"));
    getBool("t2:flag", &b, false);
    EXPECT_TRUE(b);
    setDouble("t2:time", 1234.0);
    int64_t n = 0;
    EXPECT_TRUE(readInt64("t2:time", &n));  // numbers read as any number type
    EXPECT_EQ(n, 1234);
    // add returns the new total and also writes it out: 0 + 1 = 1, then 1 - 3 = -2.
    EXPECT_EQ(add("t2:count", 1, &n), 1);
    EXPECT_EQ(add("t2:count", -3, &n), -2);
    EXPECT_EQ(n, -2);

    // Texts are copied with strncpy's rule: a cut text is not terminated by the callee.
    setString("t2:text", "abcdefgh");
    // The buffer is filled with 'x' and getString is told 5, so it copies "abcde" with no
    // terminator and byte six stays 'x'.
    char buf[6];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_TRUE(getString("t2:text", buf, 5));
    EXPECT_EQ(std::string(buf, 6), "abcdex");
    EXPECT_FALSE(readInt64("t2:text", &n));  // a text is no number
    EXPECT_FALSE(getString("t2:flag", buf, 5));  // nor a bool a text

    removeKey("t2:flag");
    EXPECT_FALSE(hasKey("t2:flag"));
    setString("t2:p:a", "1");
    setString("t2:p:b", "2");
    setString("t2:q", "3");
    // With a count of 5 the prefix is "t2:p:", so t2:p:a and t2:p:b go while t2:q stays.
    removePrefix("t2:p:xyz", 5);  // only the counted characters make the prefix
    EXPECT_FALSE(hasKey("t2:p:a"));
    EXPECT_FALSE(hasKey("t2:p:b"));
    EXPECT_TRUE(hasKey("t2:q"));
}

// Items come out first in, first out, and peek does not remove. n is preset to 9 to prove that
// size writes 0 for a new list. del drops the whole list, so pop fails although "third" was
// pushed.
TEST(StandInDictionary2, Lists) {
    Dictionary2 d;
    void* const* list = d.Table("KCIPDList");
    void* const* list3 = d.Table("KCIPDList3");
    ASSERT_TRUE(list && list3);
    auto push = At<void (*)(const char*, const char*)>(list, 0);
    auto size = At<void (*)(const char*, uint64_t*)>(list, 1);
    auto peek = At<bool (*)(const char*, char*, uint64_t)>(list, 2);
    auto pop = At<bool (*)(const char*, char*, uint64_t)>(list, 3);
    auto del = At<void (*)(const char*)>(list, 6);
    auto create = At<void (*)(const char*)>(list3, 1);
    char buf[16] = {};
    create("t2:list");
    uint64_t n = 9;
    size("t2:list", &n);
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(pop("t2:list", buf, sizeof buf));
    push("t2:list", "first");
    push("t2:list", "second");
    EXPECT_TRUE(peek("t2:list", buf, sizeof buf));
    EXPECT_STREQ(buf, "first");
    EXPECT_TRUE(pop("t2:list", buf, sizeof buf));
    EXPECT_STREQ(buf, "first");
    EXPECT_TRUE(pop("t2:list", buf, sizeof buf));
    EXPECT_STREQ(buf, "second");
    push("t2:list", "third");
    del("t2:list");
    EXPECT_FALSE(pop("t2:list", buf, sizeof buf));
}

// The lock counts recursive takes: after lock plus tryLock the holder must unlock twice. A tryLock
// or unlock from another thread changes nothing. The waiter blocks in lock until the main thread's
// last unlock; join waits for it however the threads are scheduled.
TEST(StandInDictionary2, NamedLocksAreRecursiveAndExclusive) {
    Dictionary2 d;
    void* const* kv = d.Table("KCIPDKeyValue");
    ASSERT_NE(kv, nullptr);
    auto lock = At<void (*)(const char*)>(kv, 0);
    auto tryLock = At<bool (*)(const char*)>(kv, 1);
    auto unlock = At<void (*)(const char*)>(kv, 2);
    lock("t2:lock");
    EXPECT_TRUE(tryLock("t2:lock"));  // the holder may take it again
    bool other = true;
    std::thread([&] { other = tryLock("t2:lock"); }).join();
    EXPECT_FALSE(other);
    std::thread([&] { unlock("t2:lock"); }).join();  // only the holder releases
    unlock("t2:lock");
    std::thread([&] { other = tryLock("t2:lock"); }).join();
    EXPECT_FALSE(other);  // still held once
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        lock("t2:lock");
        got = true;
        unlock("t2:lock");
    });
    std::this_thread::yield();
    unlock("t2:lock");
    waiter.join();
    EXPECT_TRUE(got);
    EXPECT_TRUE(tryLock("t2:lock"));
    unlock("t2:lock");
}

}  // namespace
