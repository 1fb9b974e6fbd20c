// Tests of DLL loading and bundles shared through the inner-process dictionary.
#include "foundation/Utils/KCBundle.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "foundation/FM/KCStPath.h"
#include "foundation/Utils/KCInnerProcessDictionaryClient.h"
#include "platform/Modules.h"
#include "tests/support/ModulesSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace kvKorvel;
using Utils::KCBundle;

// Exercises loading modules and bundles through KCBundle and the free module helpers in Utils, on
// a drive built by kvtest::ModulesRoot whose Windows paths map back to host paths. The fixture
// installs the dictionary modules and copies a test bundle and a bare test module under the
// drive's Plugins folder, so each test starts from the same layout. A default KCBundle loads
// through the inner-process dictionary and shares one native module between users, whose retain
// count the tests read with GetDLLRetainCount. Uncached loads own their module directly. Call runs
// an exported int() function through its pointer and answers -1 for a null pointer, so a failed
// lookup shows up as a wrong value.
int Call(Utils::KTFunctionPtr f) { return f ? reinterpret_cast<int (*)()>(f)() : -1; }

// Gives each test a fresh root holding the dictionary, a bundle folder and a bare module, all
// under C:\Plugins on that root.
class Bundles : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before anything loads, because cached loads look up the dictionary and fail
        // with -2003 without it, as CachedLoadWithoutDictionaryFails shows.
        root.InstallDictionary();
        bundleHost = root.Install("PlatformTestBundle.bundle", root.DriveC() / "Plugins" / "PlatformTestBundle.bundle");
        dllHost = root.Install("PlatformTestModule.dll", root.DriveC() / "Plugins" / "PlatformTestModule.dll");
    }
    // Turns a host path into the Windows path string the bundle code takes, wrapped in a KCStPath.
    FM::KCStPath Path(const fs::path& host) { return FM::KCStPath(root.WindowsPath(host).c_str(), false); }
    kvtest::ModulesRoot root;
    fs::path bundleHost, dllHost;
};

// Two default bundles loading one path share a single native module, which stays loaded until the
// last of them unloads.
TEST_F(Bundles, CachedLoadsShareOneModuleUntilTheLastUnload) {
    KCBundle first, second;
    // A bundle that was never loaded already reports -2005 and is not loaded.
    EXPECT_EQ(first.GetError(), -2005);
    EXPECT_FALSE(first.IsLoaded());
    ASSERT_EQ(first.Load(Path(bundleHost)), 0);
    ASSERT_EQ(second.Load(Path(bundleHost)), 0);
    EXPECT_TRUE(first.IsLoaded());
    KTNativeDLLRefType* module = first.GetNativeDLLRef();
    EXPECT_EQ(second.GetNativeDLLRef(), module);
    // Two users but a retain count of 1: the second load reuses the first module instead of
    // loading it again.
    EXPECT_EQ(Utils::GetDLLRetainCount(module), 1);
    // The export counts its calls inside the module, so the call through the second bundle sees 2;
    // two separate modules would each answer 1.
    EXPECT_EQ(Call(first.GetFunctionPointerForName("KvTestModuleCall")), 1);
    EXPECT_EQ(Call(second.GetFunctionPointerForName("KvTestModuleCall")), 2);
    // Unloading one user returns that bundle to the -2005 state and clears its handle, while the
    // module stays loaded for the other.
    first.Unload();
    EXPECT_EQ(first.GetError(), -2005);
    EXPECT_EQ(first.GetNativeDLLRef(), nullptr);
    EXPECT_EQ(Utils::GetDLLRetainCount(module), 1);
    second.Unload();
    // After the last unload the handle is no loaded module, and GetDLLRetainCount answers -2, as
    // it does for any such pointer.
    EXPECT_EQ(Utils::GetDLLRetainCount(module), -2);
}

// With SetReleaseAfterUser(false) the destructor's unload leaves the module loaded whether cached
// or not, so the caller drops the last reference with ReduceDLLRetainCount.
TEST_F(Bundles, ReleaseAfterUserOffKeepsTheModule) {
    for (bool caching : {true, false}) {
        SCOPED_TRACE(caching ? "cached" : "not cached");
        KTNativeDLLRefType* module = nullptr;
        {
            KCBundle bundle;
            bundle.SetUseCaching(caching);
            bundle.SetReleaseAfterUser(false);
            ASSERT_EQ(bundle.Load(Path(dllHost)), 0);
            module = bundle.GetNativeDLLRef();
        }  // the destructor unloads
        // The module outlived its bundle with one reference, released by hand on the next line.
        EXPECT_EQ(Utils::GetDLLRetainCount(module), 1);
        Utils::ReduceDLLRetainCount(module);
        EXPECT_EQ(Utils::GetDLLRetainCount(module), -2);
    }
    // With the default release setting, an uncached bundle frees its module on Unload.
    KCBundle plain;
    plain.SetUseCaching(false);
    ASSERT_EQ(plain.Load(Path(dllHost)), 0);
    KTNativeDLLRefType* module = plain.GetNativeDLLRef();
    plain.Unload();
    EXPECT_EQ(Utils::GetDLLRetainCount(module), -2);
}

// Each failing load must return its error from Load, keep the same value in GetError and leave no
// module behind.
TEST_F(Bundles, LoadErrors) {
    fs::path plugins = root.DriveC() / "Plugins";
    // A real module under an upper-case .DLL name: the extension check is case-sensitive, so it is
    // refused with -1002 like the .txt file.
    fs::copy_file(dllHost, plugins / "Capitals.DLL");
    std::ofstream(plugins / "Text.txt") << "x";
    // A bundle with the Contents folder for this architecture but no module inside it, which gives
    // -2007.
    fs::create_directories(plugins / "Empty.bundle" / "Contents" / (sizeof(void*) == 8 ? "Win64" : "Win32"));
    // Ends in .dll but holds text, so the name passes and the load itself fails with -2012.
    std::ofstream(plugins / "NoModule.dll") << "no module";
    struct Case {
        const char* name;
        fs::path host;
        bool caching;
        int error;
    } cases[] = {
        {"missing dll", plugins / "Missing.dll", false, -1012},
        {"extension in capitals", plugins / "Capitals.DLL", false, -1002},
        {"no dll extension", plugins / "Text.txt", false, -1002},
        {"bundle without module", plugins / "Empty.bundle", false, -2007},
        {"missing bundle", plugins / "Missing.bundle", false, -2008},
        {"no module inside", plugins / "NoModule.dll", false, -2012},
        {"cached, extension in capitals", plugins / "Capitals.DLL", true, -1002},
        {"cached, bundle without module", plugins / "Empty.bundle", true, -2007},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KCBundle bundle;
        bundle.SetUseCaching(c.caching);
        EXPECT_EQ(bundle.Load(Path(c.host)), c.error);
        EXPECT_EQ(bundle.GetError(), c.error);
        EXPECT_FALSE(bundle.IsLoaded());
        EXPECT_EQ(bundle.GetNativeDLLRef(), nullptr);
    }
}

// The bare root lacks the dictionary modules, so the cached load fails with -2003 and no handle is
// set.
TEST_F(Bundles, CachedLoadWithoutDictionaryFails) {
    kvtest::ModulesRoot bare;  // a root without the dictionary modules
    fs::path dll = bare.Install("PlatformTestModule.dll", bare.DriveC() / "PlatformTestModule.dll");
    KCBundle bundle;
    EXPECT_EQ(bundle.Load(FM::KCStPath(bare.WindowsPath(dll).c_str(), true)), -2003);
    EXPECT_EQ(bundle.GetNativeDLLRef(), nullptr);
}

// Two paths that agree on their first 255 characters name two modules, not one.
TEST_F(Bundles, LongPathsThatShareAPrefixStayApart) {
    // Folders of 120, 120 and 40 characters put the full paths past 255 characters, and x.dll and
    // y.dll differ only after that point.
    fs::path folder = root.DriveC() / std::string(120, 'a') / std::string(120, 'b') / std::string(40, 'c');
    fs::path x = root.Install("PlatformTestModule.dll", folder / "x.dll");
    fs::path y = root.Install("PlatformTestModule.dll", folder / "y.dll");
    ASSERT_GT(root.WindowsPath(x).size(), 255u);
    KCBundle bx, by;
    ASSERT_EQ(bx.Load(Path(x)), 0);
    ASSERT_EQ(by.Load(Path(y)), 0);
    // Two modules, each with its own call counter, so each first call answers 1.
    EXPECT_NE(bx.GetNativeDLLRef(), by.GetNativeDLLRef());
    EXPECT_EQ(Call(bx.GetFunctionPointerForName("KvTestModuleCall")), 1);
    EXPECT_EQ(Call(by.GetFunctionPointerForName("KvTestModuleCall")), 1);
}

// The path of an open module is had whole, not cut at 259 characters.
TEST_F(Bundles, PathOfAnOpenModuleInALongFolder) {
    // Two 150-character folders put the full path of long.dll past 300 characters.
    fs::path folder = root.DriveC() / std::string(150, 'a') / std::string(150, 'b');
    fs::path dll = root.Install("PlatformTestModule.dll", folder / "long.dll");
    std::string expected = root.WindowsPath(dll);
    ASSERT_GT(expected.size(), 300u);
    KTNativeDLLRefType* module = nullptr;
    // Loaded by LoadDLL outside any bundle, so the ReleaseDLL below is its matching release.
    ASSERT_EQ(Utils::LoadDLL(Path(dll), module), 0);
    FM::KCStPath open;
    EXPECT_EQ(Utils::GetPathToOpenDLL(module, open), 0);
    EXPECT_STREQ(open.GetNativePathString().c_str(), expected.c_str());
    Utils::ReleaseDLL(module);
    // A handle that is no loaded module is an error, not an empty path reported as found.
    EXPECT_NE(Utils::GetPathToOpenDLL(reinterpret_cast<KTNativeDLLRefType*>(&folder), open), 0);
    EXPECT_FALSE(open.IsValid());
}

TEST_F(Bundles, PathsTooLongForTheirKeyAreRefused) {
    // "LoadBundle: " and the path must fit the key's 1023 characters: a longer key would
    // be cut, and two paths could then share one.
    std::string fits = "C:\\" + std::string(993, 'a') + ".dll";   // 1000 characters
    // With the 12 characters of "LoadBundle: " the 1015-character path needs 1027, past 1023, so
    // Load refuses it with -1024 before any lookup.
    std::string tooLong = "C:\\" + std::string(1008, 'a') + ".dll";  // 1015 characters
    KCBundle bundle;
    // 1000 + 12 = 1012 characters fit, so the load goes on and fails only because no such file
    // exists.
    EXPECT_EQ(bundle.Load(FM::KCStPath(fits.c_str(), false)), -1012);  // looked for, missing
    EXPECT_EQ(bundle.Load(FM::KCStPath(tooLong.c_str(), false)), -1024);
    EXPECT_EQ(bundle.GetNativeDLLRef(), nullptr);
}

// A bundle's executable is the module named after the bundle under Contents\Win64 or
// Contents\Win32, matching the pointer size, and the open module reports that same path.
TEST_F(Bundles, ExecutablePathAndPathOfAnOpenModule) {
    KCBundle bundle;
    ASSERT_EQ(bundle.Load(Path(bundleHost)), 0);
    FM::KCStPath exe;
    EXPECT_EQ(bundle.GetExecutablePath(exe), 0);
    std::string expected = root.WindowsPath(bundleHost / "Contents" / (sizeof(void*) == 8 ? "Win64" : "Win32") / "PlatformTestBundle.dll");
    EXPECT_STREQ(exe.GetNativePathString().c_str(), expected.c_str());
    FM::KCStPath open;
    EXPECT_EQ(Utils::GetPathToOpenDLL(bundle.GetNativeDLLRef(), open), 0);
    EXPECT_STREQ(open.GetNativePathString().c_str(), expected.c_str());
    FM::KCStPath app;
    // The running test program's own path must name an existing file.
    EXPECT_EQ(Utils::GetPathToCurrentApplication(app), 0);
    EXPECT_TRUE(app.IsFile(false));
}

TEST_F(Bundles, DllFunctions) {
    // A path without extension reaches the loader with a trailing ".": no ".dll" added.
    fs::path noExt = root.Install("PlatformTestModule.dll", root.DriveC() / "Plugins" / "NoExt");
    KTNativeDLLRefType* module = nullptr;
    ASSERT_EQ(Utils::LoadDLL(Path(noExt), module), 0);
    ASSERT_NE(module, nullptr);
    Utils::KTFunctionPtr f = nullptr;
    EXPECT_EQ(Utils::GetSymbol(module, "KvTestModuleCall", f), 0);
    EXPECT_NE(f, nullptr);
    // For a missing export GetSymbolIfExist answers -1 and clears the out pointer, while GetSymbol
    // without an out argument just returns null.
    EXPECT_EQ(Utils::GetSymbolIfExist(module, "NoSuchExport", f), -1);  // 127 converts to -1
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(Utils::GetSymbol(module, "NoSuchExport"), nullptr);
    Utils::ReleaseDLL(module);
    // ReleaseDLL clears the caller's handle, so the second release gets null and does nothing.
    EXPECT_EQ(module, nullptr);
    Utils::ReleaseDLL(module);  // null: nothing
    // An empty KCStPath fails like a missing file, with -1012.
    EXPECT_EQ(Utils::LoadDLL(FM::KCStPath(), module), -1012);
}

// GetNativeDLLRefOfFunction finds the module holding a code address without taking a reference:
// two functions of this module give one handle and the count stays as it was.
TEST_F(Bundles, ModuleOfAFunctionKeepsItsCount) {
    KTNativeDLLRefType* self = nullptr;
    ASSERT_EQ(Utils::GetNativeDLLRefOfFunction(reinterpret_cast<int64_t>(&Utils::GetDLLRetainCount), self), 0);
    ASSERT_NE(self, nullptr);
    int before = Utils::GetDLLRetainCount(self);
    KTNativeDLLRefType* again = nullptr;
    ASSERT_EQ(Utils::GetNativeDLLRefOfFunction(reinterpret_cast<int64_t>(&Utils::LoadDLL), again), 0);
    EXPECT_EQ(again, self);
    EXPECT_EQ(Utils::GetDLLRetainCount(self), before);
    KTNativeDLLRefType* none = reinterpret_cast<KTNativeDLLRefType*>(1);
    // Address 0 lies in no module, so the lookup fails with -2004.
    EXPECT_EQ(Utils::GetNativeDLLRefOfFunction(0, none), -2004);
    // A stack address is no module handle, so its count reads -2.
    EXPECT_EQ(Utils::GetDLLRetainCount(reinterpret_cast<KTNativeDLLRefType*>(&before)), -2);
}

// KCStSetDllDirectory sets the module search folder to the base joined with the relative subpath
// for its own lifetime and clears it when destroyed, which the platform layer reports as an empty
// host path.
TEST_F(Bundles, ScopedDllDirectory) {
    {
        FM::KCStPath base(root.WindowsPath(root.DriveC() / "ProgramData").c_str(), true);
        Utils::KCStSetDllDirectory scoped(base, "Korvel Audio\\Modules\\AdditionalDLLs_x64");
        EXPECT_EQ(kvplat::GetDllDirectoryHostPath(),
                  (root.DriveC() / "ProgramData" / "Korvel Audio" / "Modules" / "AdditionalDLLs_x64").string());
    }
    EXPECT_EQ(kvplat::GetDllDirectoryHostPath(), "");
}

#if KV_BUILD == 15
// After a cached load the named lock that guards the search folder must be free again, tried from
// another thread as in NamedLocksAreProcessWide, and the search folder must be back to unset.
TEST_F(Bundles, CachedLoadLeavesTheDllDirectoryLockFree) {
    KCBundle bundle;
    ASSERT_EQ(bundle.Load(Path(bundleHost)), 0);
    bool free = false;
    std::thread([&] {
        Utils::KCInnerProcessDictionaryClient client;
        free = client.TryLockNamed("Korvel_SetDllDirectory_Lock");
        if (free)
            client.UnlockNamed("Korvel_SetDllDirectory_Lock");
    }).join();
    EXPECT_TRUE(free);
    EXPECT_EQ(kvplat::GetDllDirectoryHostPath(), "");  // reset after the load
}
#endif

}  // namespace
