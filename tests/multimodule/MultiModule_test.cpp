// Two modules of ours, each with its own copy of the library, share one loaded bundle,
// one named lock and the feature flags through the inner-process dictionary; without
// the dictionary modules each gets the codes of a missing dictionary.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "platform/Modules.h"
#include "tests/support/ModulesSupport.h"

namespace {

namespace fs = std::filesystem;
using kvplat::ModuleHandle;

const char* kLock = "Korvel_SetDllDirectory_Lock";

// One of the two modules, with its entry points.
struct OurModule {
    explicit OurModule(const char* file) {
        module = kvplat::LoadModuleAtHostPath((std::string(KV_MULTIMODULE_DIR) + "/" + file).c_str());
        Bind(load, "KvMM_Load");
        Bind(handle, "KvMM_Handle");
        Bind(function, "KvMM_Function");
        Bind(unload, "KvMM_Unload");
        Bind(retainCount, "KvMM_RetainCount");
        Bind(lock, "KvMM_Lock");
        Bind(tryLock, "KvMM_TryLock");
        Bind(unlock, "KvMM_Unlock");
        Bind(clientError, "KvMM_ClientError");
        Bind(featureValue, "KvMM_FeatureValue");
        Bind(featureOn, "KvMM_FeatureOn");
        Bind(readFlags, "KvMM_ReadFlags");
        Bind(libraryCode, "KvMM_LibraryCode");
        Bind(sharedBlock, "KvMM_SharedBlock");
        Bind(sharedBlockUsers, "KvMM_SharedBlockUsers");
    }
    ~OurModule() {
        if (unload)
            unload();
        if (sharedBlock)
            sharedBlock(nullptr, 0);
        kvplat::FreeLibrary(module);
    }
    template <class F>
    void Bind(F& f, const char* name) {
        f = reinterpret_cast<F>(kvplat::GetProcAddress(module, name));
        ASSERT_NE(f, nullptr) << name;
    }
    std::string Feature(const char* name) {
        char out[64] = {};
        featureValue(name, out, sizeof out);
        return out;
    }
    int CallLoaded() {
        auto call = reinterpret_cast<int (*)()>(function("KvTestModuleCall"));
        return call ? call() : -1;
    }

    ModuleHandle module = nullptr;
    int (*load)(const char*) = nullptr;
    void* (*handle)() = nullptr;
    void* (*function)(const char*) = nullptr;
    void (*unload)() = nullptr;
    int (*retainCount)(void*) = nullptr;
    void (*lock)(const char*) = nullptr;
    bool (*tryLock)(const char*) = nullptr;
    void (*unlock)(const char*) = nullptr;
    int (*clientError)() = nullptr;
    void (*featureValue)(const char*, char*, size_t) = nullptr;
    bool (*featureOn)(const char*) = nullptr;
    int (*readFlags)() = nullptr;
    const void* (*libraryCode)() = nullptr;
    void* (*sharedBlock)(const char*, int64_t) = nullptr;
    uint64_t (*sharedBlockUsers)() = nullptr;
};

void WriteFlags(const kvtest::ModulesRoot& root, const char* value) {
    std::ofstream(root.PreferencesFolder() / "FeatureFlags.yaml") << "FeatureFlags:\n  SharedFlag: " << value << "\n";
}

class MultiModule : public ::testing::Test {
protected:
    void SetUp() override {
        fs::path bundle = root.DriveC() / "Plugins" / "PlatformTestBundle.bundle";
        root.Install("PlatformTestBundle.bundle", bundle);
        bundlePath = root.WindowsPath(bundle);
    }
    kvtest::ModulesRoot root;
    std::string bundlePath;
};

TEST_F(MultiModule, ShareBundleLockAndFlagsThroughTheDictionary) {
    root.InstallDictionary();
    OurModule a("MultiModuleA.dll");
    OurModule b("MultiModuleB.dll");
    ASSERT_FALSE(HasFatalFailure());
    // Each module carries its own copy of the library.
    ASSERT_NE(a.libraryCode(), b.libraryCode());
    EXPECT_EQ(kvplat::GetModuleHandleFromAddress(a.libraryCode()), a.module);
    EXPECT_EQ(a.clientError(), 0);

    // One loaded module per bundle path, whichever module asks.
    ASSERT_EQ(a.load(bundlePath.c_str()), 0);
    ASSERT_EQ(b.load(bundlePath.c_str()), 0);
    void* loaded = a.handle();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(b.handle(), loaded);
    EXPECT_EQ(a.retainCount(loaded), 1);  // loaded once for both
    EXPECT_EQ(a.CallLoaded(), 1);
    EXPECT_EQ(b.CallLoaded(), 2);  // the same module's state
    a.unload();
    EXPECT_EQ(b.retainCount(loaded), 1);  // B still uses it
    EXPECT_EQ(b.CallLoaded(), 3);
    b.unload();
    EXPECT_EQ(a.retainCount(loaded), -2);  // the last user let go: freed

    // One named lock for the process.
    a.lock(kLock);
    bool other = true;
    std::thread([&] { other = b.tryLock(kLock); }).join();
    EXPECT_FALSE(other);
    a.unlock(kLock);
    std::thread([&] {
        other = b.tryLock(kLock);
        if (other)
            b.unlock(kLock);
    }).join();
    EXPECT_TRUE(other);

    // The feature flags are read once per process: B answers what A read and published.
    WriteFlags(root, "Yes");
    EXPECT_EQ(a.Feature("SharedFlag"), "Yes");
    WriteFlags(root, "No");
    EXPECT_EQ(b.Feature("SharedFlag"), "Yes");
    EXPECT_TRUE(b.featureOn("SharedFlag"));
    EXPECT_EQ(b.Feature("Missing"), "(default)");

    // One heap block per name, freed after the last module let go.
    void* block = a.sharedBlock("test:block", 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(b.sharedBlock("test:block", 64), block);
    EXPECT_EQ(a.sharedBlockUsers(), 2u);
    a.sharedBlock(nullptr, 0);
    EXPECT_EQ(b.sharedBlockUsers(), 1u);
    static_cast<char*>(block)[63] = 1;  // still B's
    b.sharedBlock(nullptr, 0);
}

TEST_F(MultiModule, WithoutTheDictionaryNothingIsShared) {
    OurModule a("MultiModuleA.dll");
    OurModule b("MultiModuleB.dll");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(a.clientError(), -1012);  // the second dictionary module is missing

    // A cached load needs the dictionary: -2003, nothing loaded.
    EXPECT_EQ(a.load(bundlePath.c_str()), -2003);
    EXPECT_EQ(a.handle(), nullptr);

    // Named locks do nothing: nobody ever holds one.
    a.lock(kLock);
    bool other = true;
    std::thread([&] { other = b.tryLock(kLock); }).join();
    EXPECT_FALSE(other);
    a.unlock(kLock);

    // Each module reads the file itself and cannot publish (-25).
    WriteFlags(root, "Yes");
    EXPECT_EQ(a.Feature("SharedFlag"), "Yes");
    WriteFlags(root, "No");
    EXPECT_EQ(b.Feature("SharedFlag"), "No");
    EXPECT_FALSE(b.featureOn("SharedFlag"));
    EXPECT_EQ(a.readFlags(), -25);

    // No shared heap blocks.
    EXPECT_EQ(a.sharedBlock("test:block", 64), nullptr);
    EXPECT_EQ(a.sharedBlockUsers(), 0u);
}

}  // namespace
