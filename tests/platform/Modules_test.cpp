// Tests of the platform layer's modules: load counts, Windows name rules, errors.
#include "platform/Modules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Errors.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kvplat;
namespace fs = std::filesystem;

// Folder of the test modules, taken from the KV_TEST_MODULES_DIR macro. kModule is the spelling
// that GetModuleHostPath must report back later, even when the module was loaded by another
// spelling.
const std::string kDir = KV_TEST_MODULES_DIR;
const std::string kModule = kDir + "/PlatformTestModule.dll";

using CallFn = int (*)();
using NameFn = const char* (*)();

// Looks up and calls the module's KvTestModuleCall export. If the export is missing it returns -1,
// so the test gets a failed comparison instead of a call through null. The tests expect 1 on the
// first call after a fresh load and 2 on the next, so the value shows whether module state
// survived.
int Call(ModuleHandle h) {
    auto f = reinterpret_cast<CallFn>(GetProcAddress(h, "KvTestModuleCall"));
    return f ? f() : -1;
}

// ".dll" is appended only when the last path component has no dot. One trailing dot is stripped
// and means "no extension": "Foo." becomes "Foo", and "Foo.." loses one dot to give "Foo.". A path
// ending in a separator is returned unchanged.
TEST(PlatformModules, NameRules) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\x\\Foo", "C:\\x\\Foo.dll"},
        {"C:\\x\\Foo.", "C:\\x\\Foo"},
        {"C:\\x\\Foo..", "C:\\x\\Foo."},
        {"C:\\x\\Foo.dll", "C:\\x\\Foo.dll"},
        {"C:\\x\\Foo.bin", "C:\\x\\Foo.bin"},
        {"C:\\a.b\\Foo", "C:\\a.b\\Foo.dll"},  // a dot in a folder name is no extension
        {"/tmp/a.b/Foo", "/tmp/a.b/Foo.dll"},
        {"Foo", "Foo.dll"},
        {"C:\\x\\", "C:\\x\\"},
    };
    // SCOPED_TRACE tags any failure with the input, so the failing case is visible.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ApplyModuleNameRules(c.in), c.out);
    }
}

TEST(PlatformModules, LoadCountsAndUnload) {
    ModuleHandle a = LoadModuleAtHostPath(kModule.c_str());
    ASSERT_NE(a, nullptr) << GetLastError();
    // A first load starts the count at 1.
    EXPECT_EQ(GetModuleLoadCount(a), 1);
    EXPECT_EQ(Call(a), 1);
    // The same file by another spelling (the ".dll" default) is the same module.
    std::string noExt = kDir + "/PlatformTestModule";
    // The text differs, but ".dll" is appended and it resolves to the same file. So the handle is
    // the same and only the count rises, to 2.
    ModuleHandle b = LoadModuleAtHostPath(noExt.c_str());
    EXPECT_EQ(b, a);
    EXPECT_EQ(GetModuleLoadCount(a), 2);
    // Freeing one of two references drops the count back to 1 without unloading.
    EXPECT_TRUE(FreeLibrary(b));
    EXPECT_EQ(GetModuleLoadCount(a), 1);
    // The second call returns 2, which shows the module kept its state while it stayed loaded.
    EXPECT_EQ(Call(a), 2);  // still loaded, state kept
    // The stored host path is the one from the first load, the ".dll" spelling, not the later
    // extensionless one.
    EXPECT_EQ(GetModuleHostPath(a), kModule);
    EXPECT_TRUE(FreeLibrary(a));
    // After the last free the handle is unknown, and GetModuleLoadCount reports -1 for it.
    EXPECT_EQ(GetModuleLoadCount(a), -1);
    // Loaded afresh, the module starts from its initial state.
    ModuleHandle c = LoadModuleAtHostPath(kModule.c_str());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Call(c), 1);
    EXPECT_TRUE(FreeLibrary(c));
}

// The module is copied to a file with no extension. The plain name gets ".dll" appended and is not
// found. With a trailing dot the file is opened under its exact name.
TEST(PlatformModules, TrailingDotMeansNoExtension) {
    kvtest::TempDir dir;
    fs::copy_file(kModule, dir.path() / "NoExt");
    std::string plain = (dir.path() / "NoExt").string();
    // The error is cleared first, so the check sees the code set by this load and not a leftover.
    SetLastError(0);
    EXPECT_EQ(LoadModuleAtHostPath(plain.c_str()), nullptr);  // looks for NoExt.dll
    EXPECT_EQ(GetLastError(), kErrModNotFound);
    std::string dotted = plain + ".";
    ModuleHandle h = LoadModuleAtHostPath(dotted.c_str());
    ASSERT_NE(h, nullptr) << GetLastError();
    EXPECT_EQ(Call(h), 1);
    EXPECT_TRUE(FreeLibrary(h));
}

// Each case pairs a kind of failed load with its Windows error. A folder named like a DLL gives
// access denied, a text or empty file gives bad format, an unresolved import gives proc not found,
// and empty text gives invalid parameter.
TEST(PlatformModules, LoadErrors) {
    kvtest::TempDir dir;
    // Each std::ofstream is a temporary, flushed and closed at the end of its statement, so the
    // files exist before any load below.
    fs::create_directory(dir.path() / "Folder.dll");
    std::ofstream(dir.path() / "Text.dll") << "not a module";
    std::ofstream(dir.path() / "Empty.dll");
    struct Case {
        const char* name;
        std::string path;
        uint32_t error;
    } cases[] = {
        {"missing file", (dir.path() / "Missing.dll").string(), kErrModNotFound},
        {"missing folder", (dir.path() / "no/Missing.dll").string(), kErrModNotFound},
        {"folder", (dir.path() / "Folder.dll").string(), kErrAccessDenied},
        {"text file", (dir.path() / "Text.dll").string(), kErrBadExeFormat},
        {"empty file", (dir.path() / "Empty.dll").string(), kErrBadExeFormat},
        {"undefined symbol", kDir + "/UndefinedSymbol.dll", kErrProcNotFound},
        {"bare name found nowhere", "NoSuchModuleAnywhere", kErrModNotFound},
        {"empty text", "", kErrInvalidParameter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so a case that sets no error cannot pass on the previous case's
        // value.
        SetLastError(0);
        EXPECT_EQ(LoadModuleAtHostPath(c.path.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

// GetProcAddress searches only the module's own export table. "malloc", which the module may
// import, is not returned, and neither is an unexported symbol.
TEST(PlatformModules, ProcAddressFindsOnlyOwnExports) {
    ModuleHandle h = LoadModuleAtHostPath(kModule.c_str());
    ASSERT_NE(h, nullptr);
    auto name = reinterpret_cast<NameFn>(GetProcAddress(h, "KvTestModuleName"));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name(), "PlatformTestModule");
    for (const char* missing : {"KvTestModuleHidden", "NoSuchExport", "malloc"}) {
        SCOPED_TRACE(missing);
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(h, missing), nullptr);
        EXPECT_EQ(GetLastError(), kErrProcNotFound);
    }
    EXPECT_TRUE(FreeLibrary(h));
    SetLastError(0);
    // h was loaded once, so the free above unloaded it. The stale handle now yields
    // kErrModNotFound, not kErrProcNotFound.
    EXPECT_EQ(GetProcAddress(h, "KvTestModuleName"), nullptr);  // no longer loaded
    EXPECT_EQ(GetLastError(), kErrModNotFound);
}

TEST(PlatformModules, BundleLayoutFromTheBuildHelper) {
    // The bundle's DLL lies under Contents/Win64 or Contents/Win32, chosen here by pointer size.
    std::string path = kDir + "/PlatformTestBundle.bundle/Contents/" + std::string(sizeof(void*) == 8 ? "Win64" : "Win32") + "/PlatformTestBundle.dll";
    ModuleHandle h = LoadModuleAtHostPath(path.c_str());
    ASSERT_NE(h, nullptr) << GetLastError();
    auto name = reinterpret_cast<NameFn>(GetProcAddress(h, "KvTestModuleName"));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name(), "PlatformTestBundle");
    EXPECT_TRUE(FreeLibrary(h));
}

TEST(PlatformModules, ModuleOfAnAddress) {
    ModuleHandle h = LoadModuleAtHostPath(kModule.c_str());
    ASSERT_NE(h, nullptr);
    auto fn = GetProcAddress(h, "KvTestModuleCall");
    // The address of an export maps back to the handle of the module that holds it.
    EXPECT_EQ(GetModuleHandleFromAddress(reinterpret_cast<const void*>(fn)), h);
    EXPECT_EQ(GetModuleLoadCount(h), 1);  // asking does not change the count
    // The test program itself came with the process: pinned, and freeing it does nothing.
    static int local = 0;
    // A function-local static lives in the test program's own image, so its address yields the
    // program's handle.
    ModuleHandle self = GetModuleHandleFromAddress(&local);
    ASSERT_NE(self, nullptr);
    // 0xFFFF marks a module that came with the process. FreeLibrary returns true for it but leaves
    // the count unchanged.
    EXPECT_EQ(GetModuleLoadCount(self), 0xFFFF);
    EXPECT_TRUE(FreeLibrary(self));
    EXPECT_EQ(GetModuleLoadCount(self), 0xFFFF);
    EXPECT_FALSE(GetModuleHostPath(self).empty());
    EXPECT_TRUE(FreeLibrary(h));
    SetLastError(0);
    // A null address lies in no module.
    EXPECT_EQ(GetModuleHandleFromAddress(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), kErrModNotFound);
    int bogus = 0;
    // A pointer that is not a module handle is rejected by FreeLibrary and reported with count -1.
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<ModuleHandle>(&bogus)));
    EXPECT_EQ(GetModuleLoadCount(reinterpret_cast<ModuleHandle>(&bogus)), -1);
}

TEST(PlatformModules, BareNamesSearchLoadedModulesThenDllDirectory) {
    // Not loaded, no DLL directory: not found.
    SetDllDirectoryAtHostPath(nullptr);
    EXPECT_EQ(LoadModuleAtHostPath("PlatformTestModule"), nullptr);
    // Found in the DLL directory.
    SetDllDirectoryAtHostPath(kDir.c_str());
    EXPECT_EQ(GetDllDirectoryHostPath(), kDir);
    ModuleHandle a = LoadModuleAtHostPath("PlatformTestModule");
    ASSERT_NE(a, nullptr) << GetLastError();
    // An empty string clears the directory too, and it reads back as "".
    SetDllDirectoryAtHostPath("");
    EXPECT_EQ(GetDllDirectoryHostPath(), "");
    // Already loaded: found by its file name without any search folder.
    ModuleHandle b = LoadModuleAtHostPath("PlatformTestModule.dll");
    EXPECT_EQ(b, a);
    EXPECT_EQ(GetModuleLoadCount(a), 2);
    EXPECT_TRUE(FreeLibrary(b));
    EXPECT_TRUE(FreeLibrary(a));
}

TEST(PlatformModules, ConcurrentLoadsAndFreesKeepTheCount) {
    // held keeps the count at 1 or more the whole time. Every thread's load therefore returns the
    // same handle, and no free unloads the module under another thread.
    ModuleHandle held = LoadModuleAtHostPath(kModule.c_str());
    ASSERT_NE(held, nullptr);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                ModuleHandle h = LoadModuleAtHostPath(kModule.c_str());
                // Any mismatch, missing export or failed free counts as wrong. The counter is
                // atomic because all 4 threads increment it.
                if (h != held || !GetProcAddress(h, "KvTestModuleCall") || !FreeLibrary(h))
                    ++wrong;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
    // 4 threads × 50 iterations make 200 balanced load/free pairs, so the count must end at held's
    // 1.
    EXPECT_EQ(GetModuleLoadCount(held), 1);
    EXPECT_TRUE(FreeLibrary(held));
}

TEST(PlatformModules, ErrorModeIsKept) {
    // SetErrorMode returns the previous mode. Setting `before` back must return the mode just set,
    // which also restores the process state for later tests.
    uint32_t before = SetErrorMode(kSemFailCriticalErrors);
    EXPECT_EQ(SetErrorMode(before), kSemFailCriticalErrors);
}

}  // namespace

namespace {

// A system root of its own for one test; the previous root comes back afterwards.
class ScopedSystemRoot {
public:
    // Saves KORVEL_SYSTEM_ROOT, and whether it was set at all, then points it at a fresh temp
    // folder. mHad tells "unset" apart from "set to empty", so the destructor restores the exact
    // prior state.
    ScopedSystemRoot() {
        const char* old = std::getenv("KORVEL_SYSTEM_ROOT");
        mHad = old != nullptr;
        if (old)
            mOld = old;
        setenv("KORVEL_SYSTEM_ROOT", mDir.str().c_str(), 1);
    }
    // Restores or unsets the variable. Members are destroyed after this body runs, so the temp
    // folder is removed only after the variable no longer names it.
    ~ScopedSystemRoot() {
        if (mHad)
            setenv("KORVEL_SYSTEM_ROOT", mOld.c_str(), 1);
        else
            unsetenv("KORVEL_SYSTEM_ROOT");
    }
    // Host folder that Windows drive C: maps to under this root.
    fs::path DriveC() const { return mDir.path() / "drive_c"; }

private:
    kvtest::TempDir mDir;
    std::string mOld;
    bool mHad = false;
};

TEST(PlatformModules, WindowsPathsGoThroughTheDriveMap) {
    ScopedSystemRoot root;
    fs::create_directories(root.DriveC() / "Mods");
    fs::copy_file(kModule, root.DriveC() / "Mods" / "A.dll");
    fs::copy_file(kModule, root.DriveC() / "Mods" / "B");
    // C:\Mods\A goes through the drive map, and ".dll" is appended because the name has no dot.
    ModuleHandle a = LoadLibraryEx("C:\\Mods\\A", kLoadWithAlteredSearchPath);  // ".dll" added
    ASSERT_NE(a, nullptr) << GetLastError();
    char name[260];
    // The name comes back in Windows form. The return value is its length without the terminating
    // zero.
    uint32_t n = GetModuleFileName(a, name, sizeof name);
    EXPECT_STREQ(name, "C:\\Mods\\A.dll");
    EXPECT_EQ(n, std::strlen(name));
    char small[8];
    SetLastError(0);
    // The buffer is too small. The call returns the buffer size, sets kErrInsufficientBuffer and
    // truncates: 7 characters, "C:\Mods", plus the zero fill the 8 bytes.
    EXPECT_EQ(GetModuleFileName(a, small, sizeof small), sizeof small);
    EXPECT_EQ(GetLastError(), kErrInsufficientBuffer);
    EXPECT_STREQ(small, "C:\\Mods");
    // The trailing dot keeps the extensionless file "B" as named.
    ModuleHandle b = LoadLibraryEx("C:\\Mods\\B.", 0);  // no extension at all
    ASSERT_NE(b, nullptr) << GetLastError();
    EXPECT_NE(b, a);  // another file, another module
    std::string host = (root.DriveC() / "Mods" / "A.dll").string();
    // Z: followed by the host path, with '/' turned into '\', names the same file as
    // C:\Mods\A.dll.
    std::string viaZ = "Z:" + host;
    for (char& c : viaZ)
        if (c == '/')
            c = '\\';
    // Same handle, so a's count rises to 2. The free below brings it back to 1.
    EXPECT_EQ(LoadLibraryEx(viaZ.c_str(), 0), a);  // the same file through Z:
    EXPECT_TRUE(FreeLibrary(a));
    // A bare name is searched in the DLL directory, given as a Windows path.
    EXPECT_TRUE(SetDllDirectory("C:\\Mods"));
    // The Windows path given to SetDllDirectory is stored as its host form.
    EXPECT_EQ(GetDllDirectoryHostPath(), (root.DriveC() / "Mods").string());
    // The bare name "A" gets ".dll" and is found in the DLL directory. The count is 2 again, which
    // the two frees below bring to 0, so the count reads -1 afterwards.
    EXPECT_EQ(LoadLibraryEx("A", 0), a);
    EXPECT_TRUE(SetDllDirectory(nullptr));
    EXPECT_EQ(GetDllDirectoryHostPath(), "");
    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_TRUE(FreeLibrary(b));
    EXPECT_EQ(GetModuleLoadCount(a), -1);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryEx("C:\\Mods\\Missing.dll", 0), nullptr);
    EXPECT_EQ(GetLastError(), kErrModNotFound);
    SetLastError(0);
    // A drive letter with no mapped folder fails earlier than a file lookup, with kErrPathNotFound
    // instead of kErrModNotFound.
    EXPECT_EQ(LoadLibraryEx("Q:\\x.dll", 0), nullptr);  // a drive without a folder
    EXPECT_EQ(GetLastError(), kErrPathNotFound);
}

}  // namespace
