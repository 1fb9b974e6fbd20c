// Tests of the entry-point table and the plug-in loader: binding by exact name, the
// dynamic-library load cache, negative bundles, unloading and the loader registry.
#include "shell/binding/KCPluginLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "foundation/KTErrCodes.h"
#include "shell/scan/ScanTrace.h"
#include "tests/shell/binding/PluginBindingSupport.h"

namespace {

using namespace bindingtest;

// ---- the table alone --------------------------------------------------------------------

TEST(EntryPointTable, NamesArePositionedAndDistinct) {
    // Name(k) gives the entry point's name at position k of the table. The checks pin the first
    // and last positions and some in between, so inserting or reordering entries breaks this test.
    EXPECT_STREQ(KCKorvelAPIFuncPtrs::Name(0), "KP_PluginAPI3");
    EXPECT_STREQ(KCKorvelAPIFuncPtrs::Name(14), "KP_CreateInstance");
    EXPECT_STREQ(KCKorvelAPIFuncPtrs::Name(59), "KP_GetPluginInfo_KCFixedString");
    EXPECT_STREQ(KCKorvelAPIFuncPtrs::Name(107), "KP_UpdatePar");
    EXPECT_STREQ(KCKorvelAPIFuncPtrs::Name(163), "KP_SendAndFreeBufs");
    // Indices outside 0..kCount-1, here 164 and -1, give null rather than reading past the table.
    EXPECT_EQ(KCKorvelAPIFuncPtrs::Name(164), nullptr);
    EXPECT_EQ(KCKorvelAPIFuncPtrs::Name(-1), nullptr);
    // Collecting every name into a set proves there are 164 distinct names, so binding by exact
    // name can never find two slots for one export.
    std::set<std::string> names;
    for (int k = 0; k < KCKorvelAPIFuncPtrs::kCount; ++k) names.insert(KCKorvelAPIFuncPtrs::Name(k));
    EXPECT_EQ(names.size(), 164u);
}

int Exported(SPluginSideInstance*) { return 77; }

TEST(EntryPointTable, DeclareCopyAndGuardedCalls) {
    KCKorvelAPIFuncPtrs table;
    // A table built on its own starts with an empty name map. A loader's table starts with all 164
    // names declared.
    EXPECT_TRUE(table.NameMap().empty());
    // GetFunctionAddress hands back the map's slot for a name and creates it if absent, so
    // assigning through it records an address.
    table.GetFunctionAddress("KP_Unrelated") = reinterpret_cast<Utils::KTFunctionPtr>(&Exported);
    table.DeclareFunctionNames();
    // The second call must not duplicate entries, because the map holds each name once.
    table.DeclareFunctionNames();
    // 164 names, all null; a name outside the table is not removed.
    EXPECT_EQ(table.NameMap().size(), 165u);
    // KP_Unrelated is skipped because the check covers only the declared names.
    for (const auto& [name, address] : table.NameMap()) {
        if (std::strcmp(name.c_str(), "KP_Unrelated") != 0) {
            EXPECT_EQ(address, nullptr) << name.c_str();
        }
    }

    // Only KP_CreateInstance gets an address. After CopyFunctionPointers the map is empty and the
    // address sits in its indexed slot.
    table.GetFunctionAddress("KP_CreateInstance") = reinterpret_cast<Utils::KTFunctionPtr>(&Exported);
    table.CopyFunctionPointers();
    EXPECT_TRUE(table.NameMap().empty());
    // KP_Unrelated is not one of the table's names, so it does not count as bound.
    EXPECT_EQ(table.CountBound(), 1);
    // Call<Index> forwards its arguments to the bound pointer, so Exported's 77 comes back.
    EXPECT_EQ(table.Call<KP_CreateInstance_Index>(nullptr), 77);
    // An unbound entry is not called.
    EXPECT_EQ(table.Call<KP_DeleteInstance_Index>(nullptr), eNotImplemented);

    // Copying from an empty map unbinds everything and keeps the map empty.
    table.CopyFunctionPointers();
    EXPECT_EQ(table.CountBound(), 0);
    EXPECT_TRUE(table.NameMap().empty());
    EXPECT_EQ(table.Call<KP_CreateInstance_Index>(nullptr), eNotImplemented);
}

// ---- binding bundles ----------------------------------------------------------------------

using LoaderTest = BindingTest;

TEST_F(LoaderTest, BindsExactNamesAndLeavesMissingExportsNull) {
    const auto bundle = MakePluginBundle("Native", Module("BindingNativePlugin.dll"));
    KCPluginLoader loader;
    // A fresh loader reports -2005 and already has its 164 names declared, before any Load.
    EXPECT_EQ(loader.GetStatus(), -2005);
    EXPECT_EQ(loader.GetFuncPtrs().NameMap().size(), 164u);
    // PathOf gives the Windows form of the host path, which is what Load takes.
    ASSERT_EQ(loader.Load(PathOf(bundle)), 0);
    EXPECT_TRUE(loader.IsLoaded());
    ASSERT_NE(loader.GetPluginDLLRef(), nullptr);
    const KCKorvelAPIFuncPtrs& table = loader.GetFuncPtrs();
    // A successful load empties the name map and leaves only the indexed slots.
    EXPECT_TRUE(table.NameMap().empty());
    EXPECT_TRUE(table.IsBound(KP_CreateInstance_Index));
    EXPECT_TRUE(table.IsBound(KP_ARAUpdateSampleRate_Index));
    // Not exported by this build.
    EXPECT_FALSE(table.IsBound(KP_PluginAPI3_Index));
    EXPECT_FALSE(table.IsBound(KP_ARAGetFactory_Index));
    // Exported only as "KP_GetPluginInfo_KCfixedString": a name differing in case is no match.
    EXPECT_FALSE(table.IsBound(KP_GetPluginInfo_KCFixedString_Index));
    // 44 is the number of table names that this module build exports with exactly matching
    // spelling.
    EXPECT_EQ(table.CountBound(), 44);
    // Each bound pointer is the module's export of its own name.
    for (int k = 0; k < KCKorvelAPIFuncPtrs::kCount; ++k)
        EXPECT_EQ(table.Pointer(k), Utils::GetSymbolIfExist(loader.GetPluginDLLRef(), KCKorvelAPIFuncPtrs::Name(k)))
            << KCKorvelAPIFuncPtrs::Name(k);

    // Unload puts the loader back in its fresh state: status -2005, no module reference, and the
    // names declared again.
    EXPECT_EQ(loader.Unload(), 0);
    EXPECT_EQ(loader.GetStatus(), -2005);
    EXPECT_EQ(loader.GetPluginDLLRef(), nullptr);
    // table is a reference to the loader's own table, so it shows the cleared state without being
    // fetched again.
    EXPECT_EQ(table.CountBound(), 0);  // nothing reaches the unloaded module
    EXPECT_EQ(table.NameMap().size(), 164u);
    EXPECT_EQ(table.Call<KP_CreateInstance_Index>(nullptr), eNotImplemented);

    // A second load after the unload binds again.
    ASSERT_EQ(loader.Load(PathOf(bundle)), 0);
    // The count matches the first load's 44, so nothing left by the unload changes the binding.
    EXPECT_EQ(loader.GetFuncPtrs().CountBound(), 44);
}

// A module without exports still loads: Load answers 0 and keeps a module reference, while every
// slot stays null.
TEST_F(LoaderTest, ExecutableExportingNothingBindsWithAllPointersNull) {
    const auto bundle = MakePluginBundle("Empty", Module("BindingNoExports.dll"));
    KCPluginLoader loader;
    ASSERT_EQ(loader.Load(PathOf(bundle)), 0);
    EXPECT_EQ(loader.GetFuncPtrs().CountBound(), 0);
    EXPECT_NE(loader.GetPluginDLLRef(), nullptr);
}

TEST_F(LoaderTest, UnloadOnALoaderThatNeverLoaded) {
    KCPluginLoader loader;
    // Unloading without a prior load answers 0 and leaves the default status and load options
    // untouched.
    EXPECT_EQ(loader.Unload(), 0);
    EXPECT_EQ(loader.GetStatus(), -2005);
    EXPECT_EQ(loader.GetPluginDLLRef(), nullptr);
    EXPECT_EQ(loader.GetLoadOptions(), 3);
}

TEST_F(LoaderTest, NegativeBundles) {
    // This information resource holds versions, company strings and the library name. The bundle
    // gets BindingLib.dll copied beside it, so the library file exists, yet the load still answers
    // eFMIllegalPathRef.
    const std::string incomplete = "<PluginInfo><Versions><APIVersion>15</APIVersion><InternalVersion>1</InternalVersion>"
                                   "</Versions><CompanyInfo><string>a</string><string>b</string><string>c</string>"
                                   "</CompanyInfo><DynamicPluginLibName>BindingLib.dll</DynamicPluginLibName>"
                                   "</PluginInfo>";
    // Each case builds its bundle only when the loop reaches it, so the files are made under that
    // case's SCOPED_TRACE.
    struct Case {
        const char* name;
        std::function<fs::path()> make;
        int expected;  // 1: any failure code
    } cases[] = {
        {"missing dynamic library",
         [&] { return MakePluginBundle("NoLib", Module("BindingNativePlugin.dll"), "Absent.dll", false); },
         eFMIllegalPathRef},
        {"incomplete information",
         [&] {
             return MakePluginBundle("Incomplete", Module("BindingNativePlugin.dll"), "BindingLib.dll", true, {},
                                     &incomplete);
         },
         eFMIllegalPathRef},
        {"module that is not ELF",
         [&] {
             // A plain text file is used as the bundle's executable. Only a nonzero result is
             // required, since the exact code is not pinned.
             const fs::path text = mRoot.DriveC() / "notelf.dll";
             std::ofstream(text) << "MZ this is no module\n";
             return MakePluginBundle("NotElf", text);
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KCPluginLoader loader;
        const int result = loader.Load(PathOf(c.make()));
        if (c.expected == 1)
            EXPECT_NE(result, 0);
        else
            EXPECT_EQ(result, c.expected);
        // On failure the returned value, the loader's status and its bundle's error all hold the
        // same code.
        EXPECT_EQ(loader.GetStatus(), result);
        EXPECT_FALSE(loader.IsLoaded());
        EXPECT_EQ(loader.GetPluginDLLRef(), nullptr);
        EXPECT_FALSE(loader.GetBundle().IsLoaded());
        EXPECT_EQ(loader.GetBundle().GetError(), result);
        // The table is untouched: all names still declared, nothing bound.
        EXPECT_EQ(loader.GetFuncPtrs().NameMap().size(), 164u);
        EXPECT_EQ(loader.GetFuncPtrs().CountBound(), 0);
    }
}

TEST_F(LoaderTest, DynamicLibraryLoadedOnceForTwoBundles) {
    // Both bundles name SharedLib.dll in the same folder, so the second loader reuses the library
    // the first one loaded.
    const auto first = MakePluginBundle("First", Module("BindingNativePlugin.dll"), "SharedLib.dll");
    const auto second = MakePluginBundle("Second", Module("BindingNoExports.dll"), "SharedLib.dll");
    KCPluginLoader a, b;
    ASSERT_EQ(a.Load(PathOf(first)), 0);
    ASSERT_EQ(b.Load(PathOf(second)), 0);
    // One load of the library by the cache: a load of our own makes the count 2.
    KTNativeDLLRefType* library = nullptr;
    ASSERT_EQ(Utils::LoadDLL(PathOf(Bundles() / "SharedLib.dll"), library), 0);
    EXPECT_EQ(Utils::GetDLLRetainCount(library), 2);
    // Releasing our own reference brings the count back to the cache's single hold.
    Utils::ReleaseDLL(library);
}

TEST_F(LoaderTest, FirstResultOfALibraryIsKept) {
    // Passing false for copyLibrary means LateLib.dll does not exist when this first bundle loads.
    const auto first = MakePluginBundle("Early", Module("BindingNativePlugin.dll"), "LateLib.dll", false);
    KCPluginLoader a;
    const int failure = a.Load(PathOf(first));
    ASSERT_NE(failure, 0);
    // The library appears afterwards: a bundle naming the same path still fails at once.
    const auto second = MakePluginBundle("Late", Module("BindingNativePlugin.dll"), "LateLib.dll", true);
    KCPluginLoader b;
    // The second load returns exactly the first failure code, even though the file now exists: the
    // result recorded for that path is handed back.
    EXPECT_EQ(b.Load(PathOf(second)), failure);
    EXPECT_FALSE(b.GetBundle().IsLoaded());
}

TEST_F(LoaderTest, CacheIsKeyedByTheWholePath) {
    // Two library paths, "<long folders>\\L.1" and "<long folders>\\L.2", as long as a
    // module path may be (259 characters): they differ only in their last character,
    // beyond the 255th.
    fs::create_directories(Bundles());
    // Worked example: if the Windows path of Bundles() is 20 characters, names = 259 - 20 - 6 =
    // 233. That gives folders of 116 'f' and 117 'g', and 20 + 1 + 116 + 1 + 117 + 4 = 259.
    const size_t names = 259 - mRoot.WindowsPath(Bundles()).size() - 6;  // "\\", "\\" and "\\L.1"
    const fs::path folder = fs::path(std::string(names / 2, 'f')) / std::string(names - names / 2, 'g');
    fs::create_directories(Bundles() / folder);
    // Only L.2 is created, from BindingTestLib.dll, so L.1 never exists.
    fs::copy_file(Module("BindingTestLib.dll"), Bundles() / folder / "L.2");
    ASSERT_EQ(mRoot.WindowsPath(Bundles() / folder / "L.2").size(), 259u);
    ASSERT_TRUE(PathOf(Bundles() / folder / "L.2").IsExist());
    // The library name goes into the bundle as a relative path with backslashes, so the host
    // separators of folder are replaced.
    std::string relative = folder.string();
    std::replace(relative.begin(), relative.end(), '/', '\\');
    const auto first = MakePluginBundle("A", Module("BindingNativePlugin.dll"), relative + "\\L.1", false);
    const auto second = MakePluginBundle("B", Module("BindingNativePlugin.dll"), relative + "\\L.2", false);
    KCPluginLoader a, b;
    EXPECT_EQ(a.Load(PathOf(first)), eFMIllegalPathRef);  // L.1 is missing
    // B succeeds only if the cache looks up the whole path. A key cut before the last character
    // would return A's cached failure.
    EXPECT_EQ(b.Load(PathOf(second)), 0);
}

TEST_F(LoaderTest, CreatePluginLoaderKeepsOneLoaderPerSlot) {
    const auto first = MakePluginBundle("SlotA", Module("BindingNativePlugin.dll"));
    const auto second = MakePluginBundle("SlotB", Module("BindingNoExports.dll"));
    KCPluginLoader* slot = nullptr;
    // The trace level is global, so it is saved here and restored before the output is checked, to
    // leave it unchanged for other tests.
    const uint32_t saved = GetTraceScanLevel();
    ::testing::internal::CaptureStdout();
    // At level 2 CreatePluginLoader prints the lines checked below to the captured stdout.
    SetTraceScanLevel(2);
    // slot starts null, so this first call creates a loader and stores it there.
    EXPECT_EQ(CreatePluginLoader(PathOf(first), slot), 0);
    KCPluginLoader* kept = slot;
    // The same bundle path again keeps the existing loader, and the pointer is unchanged.
    EXPECT_EQ(CreatePluginLoader(PathOf(first), slot), 0);
    EXPECT_EQ(slot, kept);
    // A different bundle replaces the loader held in slot with one for the second path.
    EXPECT_EQ(CreatePluginLoader(PathOf(second), slot), 0);
    EXPECT_EQ(slot->GetBundlePath(), PathOf(second));
    SetTraceScanLevel(saved);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The creation line carries the bundle's Windows path and the error code of the load.
    EXPECT_NE(out.find(" Created Plugin loader for: " + mRoot.WindowsPath(first) + "; err: 0\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find(" Plugin loader already exists for: " + mRoot.WindowsPath(first) + "\n"), std::string::npos);
    EXPECT_NE(out.find(" Removed previous Plugin loader\n"), std::string::npos);
    // The caller deletes whatever loader ends up in the slot.
    delete slot;
}

}  // namespace
