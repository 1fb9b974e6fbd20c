// Tests of the bundle layout.
#include "foundation/FM/Bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace kvKorvel;
using FM::KCStPath;

// Copies the path's text into a std::string so that the checks can compare it with == against
// string literals.
std::string Text(const KCStPath& p) { return p.GetPathString().c_str(); }

// Creates any missing parent folders first, then writes the bytes in binary mode, replacing
// earlier contents; the stream is a temporary, so the file is closed and complete before the next
// statement runs.
void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A module's folder inside a bundle: "Win" and the bits of a pointer.
const std::string kWin = sizeof(void*) == 8 ? "Win64" : "Win32";

// Each bundle-folder getter has two overloads, one on raw path references and one on KCStPath;
// both must give Contents\<sub> below the bundle, and both must refuse an empty input with
// eMemNullPointer.
TEST(FMBundle, FoldersInsideABundle) {
    KCStPath bundle("C:\\x\\Foo.bundle", false);
    struct Case {
        const char* name;
        // Both pointers are initialised from the same function name; the pointer's type picks the
        // raw-reference overload here and the KCStPath overload on the next line.
        int (*byRef)(KTPathType*, KTPathType*&);
        int (*byPath)(const KCStPath&, KCStPath&);
        std::string folder;
    } cases[] = {
        {"module", FM::GetPathToBundleDLLFolder, FM::GetPathToBundleDLLFolder, "C:\\x\\Foo.bundle\\Contents\\" + kWin},
        {"resources", FM::GetPathToBundleResourcesFolder, FM::GetPathToBundleResourcesFolder,
         "C:\\x\\Foo.bundle\\Contents\\Resources"},
        {"plug-ins", FM::GetPathToBundlePluginsFolder, FM::GetPathToBundlePluginsFolder,
         "C:\\x\\Foo.bundle\\Contents\\PlugIns"},
        {"linux32", FM::GetPathToBundleLinux32Folder, FM::GetPathToBundleLinux32Folder,
         "C:\\x\\Foo.bundle\\Contents\\Linux32"},
        {"linux64", FM::GetPathToBundleLinux64Folder, FM::GetPathToBundleLinux64Folder,
         "C:\\x\\Foo.bundle\\Contents\\Linux64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KTPathType* ref = nullptr;
        // On success the call allocates a new reference into ref, which is released through
        // DisposePathRef once its text has been checked.
        ASSERT_EQ(c.byRef(bundle.GetPathRef(), ref), 0);
        KCFixedString<1023> s;
        EXPECT_EQ(std::string(FM::GetNativePathAsString(ref, s)), c.folder);
        FM::DisposePathRef(ref);
        KCStPath out;
        ASSERT_EQ(c.byPath(bundle, out), 0);
        EXPECT_EQ(Text(out), c.folder);

        // The output is preset to the bundle's own reference, so the next check proves that a
        // failing call leaves the pointer it was given untouched.
        KTPathType* untouched = bundle.GetPathRef();
        EXPECT_EQ(c.byRef(nullptr, untouched), eMemNullPointer);
        EXPECT_EQ(untouched, bundle.GetPathRef());
        KCStPath kept("C:\\kept", false);
        EXPECT_EQ(c.byPath(KCStPath(), kept), eMemNullPointer);
        EXPECT_EQ(Text(kept), "C:\\kept");  // a failure leaves the output alone
    }
}

TEST(FMBundle, MainExecutable) {
    kvtest::ScopedSystemRoot root;
    const fs::path win64 = root.DriveC() / "x" / "Foo.BUNDLE" / "Contents" / kWin;
    fs::create_directories(win64);
    KCStPath bundle("C:\\x\\Foo.BUNDLE", false);
    EXPECT_TRUE(FM::IsExistingBundle(bundle));  // the extension in any case
    EXPECT_TRUE(FM::IsExistingBundle(bundle.GetPathRef()));
    EXPECT_TRUE(FM::IsExistingBundleAndOnlyBundle(bundle));

    KCStPath module;
    // The Win folder exists but holds no Foo.dll: the call fails, yet it still fills in the path
    // where the module was looked for, as the next line checks.
    EXPECT_EQ(FM::GetPathToBundleMainExecutable(bundle, module), eBundleExecutableNotFound);
    EXPECT_EQ(Text(module), "C:\\x\\Foo.BUNDLE\\Contents\\" + kWin + "\\Foo.dll");

    // A shortcut where the module should be is no module.
    KCStPath target("C:\\elsewhere.dll", false);
    // The shortcut's target exists, so the failure at the check below comes from the shortcut
    // standing in the module's place.
    WriteFile(root.DriveC() / "elsewhere.dll", "ELF");
    KTPathType* link = nullptr;
    ASSERT_EQ(FM::CreatePathRefFromString(("C:\\x\\Foo.BUNDLE\\Contents\\" + kWin + "\\Foo.dll.lnk").c_str(), link, false), 0);
    ASSERT_EQ(FM::CreateFileSystemLink(target.GetPathRef(), eOpenOrCreate, link, nullptr), 0);
    FM::DisposePathRef(link);
    EXPECT_EQ(FM::GetPathToBundleMainExecutable(bundle, module), eBundleExecutableNotFound);

    // Only once a real file named Foo.dll sits in the Win folder does the lookup succeed.
    WriteFile(win64 / "Foo.dll", "ELF");
    EXPECT_EQ(FM::GetPathToBundleMainExecutable(bundle, module), 0);
    EXPECT_EQ(Text(module), "C:\\x\\Foo.BUNDLE\\Contents\\" + kWin + "\\Foo.dll");

    KCStPath back;
    // Going back up from the module (Foo.dll, Win folder, Contents) lands on the bundle folder.
    EXPECT_EQ(FM::GetPathToBundleGivenMainExecutable(module, back), 0);
    EXPECT_EQ(Text(back), "C:\\x\\Foo.BUNDLE");

    // No existing bundle: a missing one, a plain folder, a file named like a bundle.
    WriteFile(root.DriveC() / "x" / "File.bundle", "x");
    fs::create_directories(root.DriveC() / "x" / "Plain");
    // Each of the three paths is rejected with -2008, and the output path handed in keeps its
    // earlier text.
    for (const char* text : {"C:\\x\\Missing.bundle", "C:\\x\\Plain", "C:\\x\\File.bundle"}) {
        SCOPED_TRACE(text);
        KCStPath notBundle(text, false);
        KCStPath kept("C:\\kept", false);
        EXPECT_FALSE(FM::IsExistingBundle(notBundle));
        EXPECT_EQ(FM::GetPathToBundleMainExecutable(notBundle, kept), -2008);
        EXPECT_EQ(Text(kept), "C:\\kept");
    }
}

// The bundle is taken three levels above the module. For "C:\a\b\c\d.dll" that gives d.dll, then
// c, then b, ending at C:\a, which is filled in even though -2008 is returned because it is no
// bundle.
TEST(FMBundle, BundleOfAModule) {
    struct Case {
        const char* module;
        int code;
        const char* bundle;
    } cases[] = {
        {"C:\\x\\Foo.bundle\\Contents\\Win64\\Foo.dll", 0, "C:\\x\\Foo.bundle"},
        {"C:\\a\\b\\c\\d.dll", -2008, "C:\\a"},
        {"C:\\a\\b\\c.dll", -2008, ""},  // three levels up is the drive root
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        KCStPath out;
        EXPECT_EQ(FM::GetPathToBundleGivenMainExecutable(KCStPath(c.module, false), out), c.code);
        EXPECT_EQ(Text(out), c.bundle);
    }
}

// The extension is compared without regard to case, and an empty or null extension is never a
// bundle; the "only bundle" variants agree with the plain ones for every case listed.
TEST(FMBundle, RecognisingBundles) {
    struct Case {
        const char* extension;
        bool bundle;
    } cases[] = {
        {"bundle", true}, {"BUNDLE", true},  {"Bundle", true}, {"bundles", false},
        {"bund", false},  {"", false},       {nullptr, false},
        {"bundlexxxxxxxxxx", false},  // 16 characters: compared on 15, never equal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension ? c.extension : "null");
        EXPECT_EQ(FM::IsBundleExtension(c.extension), c.bundle);
        EXPECT_EQ(FM::IsBundleAndOnlyBundleExtension(c.extension), c.bundle);
    }
    KCStPath p("C:\\x\\Foo.Bundle", false);
    EXPECT_TRUE(FM::IsBundlePath(p));
    EXPECT_TRUE(FM::IsBundlePath(p.GetPathRef()));
    EXPECT_TRUE(FM::IsBundleAndOnlyBundlePath(p));
    EXPECT_FALSE(FM::IsBundlePath(KCStPath("C:\\x\\Foo.dll", false)));
    // The cast selects the raw-reference overloads, so a null reference is shown to give false
    // rather than a failure.
    EXPECT_FALSE(FM::IsBundlePath(static_cast<KTPathType*>(nullptr)));
    EXPECT_FALSE(FM::IsExistingBundle(static_cast<KTPathType*>(nullptr)));
}

}  // namespace
