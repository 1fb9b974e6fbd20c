// Tests of the ScanView sources of a scan: which of the four wins, their file names, the
// major-version file written when none exists, and names that would leave their folder.
#include "shell/scan/ScanViewSources.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/FM/FileOperations.h"
#include "foundation/FM/KCStFile.h"
#include "foundation/KTErrCodes.h"
#include "platform/Registry.h"
#include "tests/platform/PythonPeer.h"
#include "tests/shell/scan/ScanInputsTestSupport.h"

namespace {

using namespace kvKorvel;
using KSC::KCScanFilter;
using KSC::KCScanViewFilter;
using KSC::SScanViewSources;
using scantest::ScopedTraceLevel;
using scantest::StdoutOf;

// Joins the view's folders with ';'; a view with no folders gives "".
std::string Folders(const KCScanViewFilter& view) {
    std::string text;
    for (const auto& f : view.folders) text += std::string(text.empty() ? "" : ";") + f.c_str();
    return text;
}

// Paths in the user domain's preferences folder and ScanView folder, where the tests put the
// ScanView files.
FM::KCStPath Preferences(const char* name) { return FM::KCStPath(eUserDomain, eKorvelPreferencesFolder, name); }
FM::KCStPath ScanViewFolder(const char* name) { return FM::KCStPath(eUserDomain, eKorvelScanViewFolder, name); }

// Writes the LocationV15 value under SOFTWARE\Korvel in the local machine hive; the size counts
// the terminating NUL. NoSourceWritesTheMajorVersionFile uses it to supply the folder that goes
// into the written file.
void SetPluginFolderInRegistry(const std::string& text) {
    kvplat::RegKey* key = nullptr;
    ASSERT_EQ(kvplat::RegCreateKey(kvplat::RegHive::LocalMachine, "SOFTWARE\\Korvel", kvplat::kKeyAllAccess, &key), 0u);
    ASSERT_EQ(kvplat::RegSetValue(key, "LocationV15", kvplat::kRegSz, text.c_str(),
                                  static_cast<uint32_t>(text.size() + 1)),
              0u);
    kvplat::RegCloseKey(key);
}

class ScanViewSources : public scantest::ScanInputsTest {
protected:
    // The branch name "Main" is what puts "Main_Release_" at the start of the branch file's name.
    void SetUp() override {
        ScanInputsTest::SetUp();
        filter.BranchName = "Main";
    }
    /// The shell bundle, with or without the internal ScanView resource.
    std::unique_ptr<RM::KCStResContainer> Shell(bool withResource) {
        // Every shell bundle holds an "Other" resource; only a bundle with ScanFilter 1004 has the
        // internal ScanView, whose folder is R, and the bundle's name changes with it, so the
        // specific file's name does too.
        std::vector<kvtest::BundleResource> resources{{"Other", "1", "x"}};
        if (withResource) resources.push_back({"ScanFilter", "1004", "folders: [R]\n"});
        return Open(MakeBundle(withResource ? "Shell" : "ShellNoView", resources));
    }
    KCScanFilter filter;
};

// The sources in order of precedence are the specific file, the internal resource, the branch file
// and the major-version file; each row removes one more from the top, and only a view read from
// the resource has readFromResource set to 1.
TEST_F(ScanViewSources, FirstExistingSourceWins) {
    struct Case {
        const char* name;
        bool specific, resource, branch, major;
        const char* folders;
        int fromResource;
    } cases[] = {
        {"all four", true, true, true, true, "S", 0},
        {"resource", false, true, true, true, "R", 1},
        {"branch", false, false, true, true, "B", 0},
        {"major version", false, false, false, true, "M", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shell = Shell(c.resource);
        // The specific name is the shell bundle's leaf, the suffix ("_64" here) and
        // "_ScanView.txt", for example "Shell.bundle_64_ScanView.txt".
        const std::string leaf = c.resource ? "Shell.bundle" : "ShellNoView.bundle";
        const FM::KCStPath specific = Preferences((leaf + "_64_ScanView.txt").c_str());
        const FM::KCStPath branch = ScanViewFolder("Main_Release_V15PluginFolder_ScanView.txt");
        const FM::KCStPath major = Preferences("V15PluginFolder_ScanView.txt");
        // Each file is written or deleted on every row, so files left by an earlier row do not
        // decide a later one.
        for (const auto& [present, path, text] : {std::tuple{c.specific, &specific, "folders: [S]\n"},
                                                  std::tuple{c.branch, &branch, "folders: [B]\n"},
                                                  std::tuple{c.major, &major, "folders: [M]\n"}}) {
            if (present) {
                ASSERT_EQ(FM::WriteStringToFile(*path, text), 0);
            } else {
                (void)FM::DeleteFileSystemObject(*path);
            }
        }
        // The last member is the skip switch that FirstSourcesAndSkip sets to true; false lets
        // every source be tried.
        SScanViewSources sources{shell->GetContainerRef(), "_64", &filter, false};
        KCScanViewFilter view;
        EXPECT_EQ(KSC::LoadScanView(sources, view), 0);
        EXPECT_EQ(Folders(view), c.folders);
        EXPECT_EQ(view.readFromResource, c.fromResource);
    }
}

// The specific file holds text with no folders, yet it still wins over the internal resource: the
// view has no folders and is not marked as read from the resource.
TEST_F(ScanViewSources, AnEmptySpecificFileStillWins) {
    auto shell = Shell(true);
    ASSERT_EQ(FM::WriteStringToFile(Preferences("Shell.bundle_ScanView.txt"), "not: [a, ScanView\n"), 0);
    // With an empty suffix the specific file is "Shell.bundle_ScanView.txt".
    SScanViewSources sources{shell->GetContainerRef(), "", &filter, false};
    KCScanViewFilter view;
    // Trace level 2 makes LoadScanView print the lines checked below, each indented by two spaces.
    ScopedTraceLevel level(2);
    const std::string out = StdoutOf([&] { EXPECT_EQ(KSC::LoadScanView(sources, view), 0); });
    EXPECT_EQ(Folders(view), "");
    EXPECT_EQ(view.readFromResource, 0);
    const std::string file = Preferences("Shell.bundle_ScanView.txt").GetNativePathString().c_str();
    EXPECT_NE(out.find("  Path to Specific ScanView file: " + file + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  Shell specific ScanView file was found and read " + file + "\n"), std::string::npos) << out;
}

// The shell has no internal ScanView and no ScanView file is present, so only the registry can
// supply a folder.
TEST_F(ScanViewSources, NoSourceWritesTheMajorVersionFile) {
    auto shell = Shell(false);
    SScanViewSources sources{shell->GetContainerRef(), "", &filter, false};
    // Without the hint's folder in the registry the indicator's failure is the result.
    {
        KCScanViewFilter view;
        EXPECT_NE(KSC::LoadScanView(sources, view), 0);
        EXPECT_EQ(Folders(view), "");
        EXPECT_FALSE(Preferences("V15PluginFolder_ScanView.txt").IsFile(false));
        KCScanViewFilter first;
        EXPECT_EQ(KSC::LoadFirstScanViewSources(sources, first), eFMFileNotFound);
    }
    // Once the value exists, LoadScanView writes the major-version file with this folder, uses it
    // as the view's folder and sets view.path to that file.
    SetPluginFolderInRegistry("C:\\Program Files\\Common Files\\Korvel\\Plug-Ins");
    KCScanViewFilter view;
    ScopedTraceLevel level(2);
    const std::string out = StdoutOf([&] { EXPECT_EQ(KSC::LoadScanView(sources, view), 0); });
    EXPECT_EQ(Folders(view), "C:\\Program Files\\Common Files\\Korvel\\Plug-Ins");
    const FM::KCStPath major = Preferences("V15PluginFolder_ScanView.txt");
    ASSERT_TRUE(major.IsFile(false));
    EXPECT_TRUE(view.path == major);
    const std::string native = major.GetNativePathString().c_str();
    // The expected trace texts are matched character for character, including their spacing.
    EXPECT_NE(out.find("  Internal ScanView Resource was not found\n  Internal ScanView Resource was not read \n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  Major version ScanView file was not found " + native + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" Major version ScanView file was  written " + native + "\n"), std::string::npos) << out;
    // One document whose "folders" sequence holds the folder, as Python reads it.
    std::string host;
    {
        std::u16string wide;
        std::u16string win;
        // The native path is turned into UTF-16 and then into a host path so the Python process
        // can open the file.
        kvplat::Utf8ToUtf16(native, win, kvplat::InvalidInput::Replace);
        std::string hostPath;
        ASSERT_EQ(kvplat::ToHostPath(win, hostPath), 0u);
        host = hostPath;
    }
    std::string json;
    // Python loads every YAML document in the file and prints them as a JSON list, so the expected
    // text shows exactly one document whose "folders" list holds one string; JSON doubles each
    // backslash, and the C++ literal doubles them again.
    ASSERT_TRUE(kvtest::RunPython("import sys, json, yaml\n"
                                  "print(json.dumps(list(yaml.safe_load_all(open(sys.argv[1])))))",
                                  {host}, json));
    EXPECT_EQ(json, "[{\"folders\": [\"C:\\\\Program Files\\\\Common Files\\\\Korvel\\\\Plug-Ins\"]}]\n");
    // The next scan finds the file.
    KCScanViewFilter next;
    // A second load reads the file just written, so its folders match; its trace output is
    // captured and dropped.
    StdoutOf([&] { EXPECT_EQ(KSC::LoadScanView(sources, next), 0); });
    EXPECT_EQ(Folders(next), Folders(view));
}

// LoadFirstScanViewSources does not read the major-version file: with only that file present it
// returns eFMFileNotFound and leaves the folders empty, and it returns the branch file's folder
// once that file exists.
TEST_F(ScanViewSources, FirstSourcesAndSkip) {
    auto shell = Shell(false);
    SScanViewSources sources{shell->GetContainerRef(), "", &filter, false};
    ASSERT_EQ(FM::WriteStringToFile(Preferences("V15PluginFolder_ScanView.txt"), "folders: [M]\n"), 0);
    KCScanViewFilter first;
    EXPECT_EQ(KSC::LoadFirstScanViewSources(sources, first), eFMFileNotFound);
    EXPECT_EQ(Folders(first), "");
    ASSERT_EQ(FM::WriteStringToFile(ScanViewFolder("Main_Release_V15PluginFolder_ScanView.txt"), "folders: [B]\n"), 0);
    EXPECT_EQ(KSC::LoadFirstScanViewSources(sources, first), 0);
    EXPECT_EQ(Folders(first), "B");

    // With skip set, LoadScanView returns 0 without printing anything and leaves the view empty,
    // although the branch file exists.
    sources.skip = true;
    KCScanViewFilter skipped;
    EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(KSC::LoadScanView(sources, skipped), 0); }), "");
    EXPECT_EQ(Folders(skipped), "");
    // Without a shell container the specific file is skipped without a line.
    SScanViewSources noShell{nullptr, "", &filter, false};
    KCScanViewFilter view;
    EXPECT_EQ(KSC::LoadScanView(noShell, view), 0);
    EXPECT_EQ(Folders(view), "B");
    FM::KCStPath path;
    EXPECT_EQ(KSC::GetSpecificScanViewPath(noShell, path), eFMFileNotFound);
}

// Each row gives a hint and a branch name; the branch path uses both and the major-version path
// uses only the hint, so a bad branch name fails only the branch path.
TEST_F(ScanViewSources, FileNamesStayInTheirFolders) {
    auto shell = Shell(false);
    struct Case {
        const char* name;
        const char* hint;
        const char* branch;
        int branchResult;
        int majorResult;
    } cases[] = {
        {"plain", "V15PluginFolder", "Main", 0, 0},
        {"a separator in the hint", "..\\..\\Escape", "Main", eFMWrongParameters, eFMWrongParameters},
        {"a slash in the branch", "V15PluginFolder", "a/b", eFMWrongParameters, 0},
        {"a drive in the hint", "C:\\Windows\\x", "", eFMWrongParameters, eFMWrongParameters},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KCScanFilter f;
        f.SetPluginFolderHint(c.hint);
        f.BranchName = c.branch;
        // Both paths start as C:\Untouched so the test can show that a failed call leaves its
        // output path as it was.
        FM::KCStPath branch("C:\\Untouched", true), major("C:\\Untouched", true);
        // At trace level 1 a failed branch path prints the error line checked below.
        ScopedTraceLevel level(1);
        const std::string out = StdoutOf([&] {
            EXPECT_EQ(KSC::GetBranchScanViewPath(f, c.hint, branch), c.branchResult);
            EXPECT_EQ(KSC::GetMajorVersionScanViewPath(c.hint, major), c.majorResult);
        });
        if (c.branchResult == 0) {
            // A branch name has the form branch + "_Release_" + hint + "_ScanView.txt", for
            // example "Main_Release_V15PluginFolder_ScanView.txt".
            EXPECT_TRUE(branch == ScanViewFolder((std::string(c.branch) + "_Release_" + c.hint + "_ScanView.txt").c_str()));
        } else {
            EXPECT_STREQ(branch.GetNativePathString().c_str(), "C:\\Untouched");
            EXPECT_NE(out.find("  Failed to create path to Branch ScanView file error = -1017\n"), std::string::npos)
                << out;
        }
        if (c.majorResult == 0) {
            EXPECT_TRUE(major == Preferences((std::string(c.hint) + "_ScanView.txt").c_str()));
        }
    }
    // Names are cut at 255 characters.
    const std::string longHint(300, 'h');
    FM::KCStPath major;
    EXPECT_EQ(KSC::GetMajorVersionScanViewPath(longHint.c_str(), major), 0);
    EXPECT_EQ(std::string(major.GetLeaf().c_str()), std::string(255, 'h'));
    // The specific name: the shell bundle's leaf and the suffix.
    SScanViewSources sources{shell->GetContainerRef(), "_x64", &filter, false};
    FM::KCStPath specific;
    EXPECT_EQ(KSC::GetSpecificScanViewPath(sources, specific), 0);
    EXPECT_STREQ(specific.GetLeaf().c_str(), "ShellNoView.bundle_x64_ScanView.txt");
}

}  // namespace
