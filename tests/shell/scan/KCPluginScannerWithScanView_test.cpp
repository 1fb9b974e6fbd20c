// Tests of the scanners that take their folders from the ScanView: folder texts resolved
// (absolute, or beside the shell bundle), scans over several folders with the ScanView's
// filters, and the plug-ins folder question answered by the scripted chooser.
#include "shell/scan/KCPluginScannerWithScanView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/FM/FileOperations.h"
#include "foundation/KTErrCodes.h"
#include "platform/FileChooser.h"
#include "platform/Registry.h"
#include "tests/shell/scan/ScannerTestSupport.h"

namespace {

using namespace kvKorvel;
using KSC::KCKorvelPluginFolderScanner;
using KSC::KCKorvelPluginScannerWithGUI;
using KSC::KCPluginScannerWithScanView;
using scantest::Component;
using scantest::PluginResources;
using scantest::ScopedTraceLevel;
using scantest::StdoutOf;
namespace fs = std::filesystem;

std::string FilterXML(bool locateDialog) {
    return std::string("<ScanFilter><PluginLoadSpec>") +
           "<Version><Minimal>15.0.0.0</Minimal><Maximal>15.99.0.0</Maximal></Version>"
           "<APIVersion><Minimal>15.0.0.0</Minimal><Maximal>15.99.0.0</Maximal></APIVersion>"
           "<ThngList><Thng>kppi</Thng></ThngList><AffiliationList><Affiliation>ksKV</Affiliation></AffiliationList>"
           "<DisplayPluginsLocateDialog>" + (locateDialog ? "true" : "false") + "</DisplayPluginsLocateDialog>"
           "</PluginLoadSpec></ScanFilter>";
}

// Dialog texts nested under Texts and Other; DialogTexts shows that PluginScannerInfo is found at
// any depth.
const char* const kDialogXML =
    "<Texts><Other><PluginScannerInfo>"
    "<FolderSelectionDialogTitle>Locate the plug-ins</FolderSelectionDialogTitle>"
    "<FolderSelectionDialogMessage>Where are they?</FolderSelectionDialogMessage>"
    "<PreferencesDialogTitle>Preferences</PreferencesDialogTitle>"
    "</PluginScannerInfo></Other></Texts>";

// A file path in the user's preferences folder.
FM::KCStPath Preferences(const char* name) { return FM::KCStPath(eUserDomain, eKorvelPreferencesFolder, name); }

// Writes LocationV15 under SOFTWARE\Korvel in LocalMachine; the ASSERTs end the helper early if
// the key or the value cannot be written.
void SetPluginFolderInRegistry(const std::string& text) {
    kvplat::RegKey* key = nullptr;
    ASSERT_EQ(kvplat::RegCreateKey(kvplat::RegHive::LocalMachine, "SOFTWARE\\Korvel", kvplat::kKeyAllAccess, &key), 0u);
    ASSERT_EQ(kvplat::RegSetValue(key, "LocationV15", kvplat::kRegSz, text.c_str(),
                                  static_cast<uint32_t>(text.size() + 1)),
              0u);
    kvplat::RegCloseKey(key);
}

// Returns an empty string when the line is present, so EXPECT_EQ against an empty string prints
// the missing line and the whole output when it fails.
std::string Contains(const std::string& out, const std::string& line) {
    return out.find(line + "\n") != std::string::npos ? "" : "missing: " + line + "\n" + out;
}

// Fixture holding the shell bundle container and the folder scanner that every ScanView scanner
// under test writes its filter into.
class ScanViewScanner : public scantest::ScanInputsTest {
protected:
    // Scripted chooser answers and recorded requests are cleared before and after each test, so
    // they cannot carry over between tests.
    void SetUp() override {
        ScanInputsTest::SetUp();
        kvplat::TestResetChoosers();
    }
    // The shell container is released before the base TearDown runs.
    void TearDown() override {
        kvplat::TestResetChoosers();
        shell.reset();
        ScanInputsTest::TearDown();
    }
    /// The shell bundle at C:\Shell\Shell.bundle with its filter and dialog texts.
    void MakeShell(const std::string& dialogXML = kDialogXML, bool locateDialog = false,
                   const std::string& internalView = "") {
        // Resource 1001 is the filter, 1002 the dialog texts and 1004 the internal ScanView; an
        // empty text leaves its resource out, which is how the no resource case of DialogTexts is
        // made.
        std::vector<kvtest::BundleResource> resources{{"ScanFilter", "1001", FilterXML(locateDialog)}};
        if (!dialogXML.empty()) resources.push_back({"ScanFilter", "1002", dialogXML});
        if (!internalView.empty()) resources.push_back({"ScanFilter", "1004", internalView});
        shell = std::make_unique<RM::KCStResContainer>(
            scantest::PathOf(kvtest::MakeBundle(root.DriveC() / "Shell", kvtest::BundleSpec{"Shell", resources, {}})),
            0, 0);
        // A shell that does not open fails the test at once instead of running the scanner against
        // an invalid container.
        ASSERT_TRUE(shell->IsValid());
    }
    /// A folder below C:\ holding bundles named by names (each with one component).
    fs::path PluginFolder(const std::string& path, const std::vector<std::string>& names) {
        const fs::path folder = root.DriveC() / path;
        fs::create_directories(folder);
        for (const std::string& name : names)
            kvtest::MakeBundle(folder, kvtest::BundleSpec{name, PluginResources({Component(name, "pp1m")}), {}});
        return folder;
    }
    // The shell-specific ScanView file carries the shell bundle's leaf name in the preferences
    // folder.
    void WriteSpecific(const std::string& yaml) {
        ASSERT_EQ(FM::WriteStringToFile(Preferences("Shell.bundle_ScanView.txt"), yaml), 0);
    }

    std::unique_ptr<RM::KCStResContainer> shell;
    // Shared folder scanner; the scanners under test read their filter into it through the pointer
    // they are given.
    KCKorvelPluginFolderScanner folderScanner{"Tandrel-KPAPI_2"};
};

TEST_F(ScanViewScanner, TheConstructorReadsTheFilter) {
    MakeShell();
    // Resource 1001 is read in the constructor straight into the folder scanner's filter;
    // GetScanFilter returns the address of that same object.
    KCPluginScannerWithScanView scanner(shell->GetContainerRef(), &folderScanner, 1001);
    EXPECT_EQ(scanner.GetScanFilter(), &folderScanner.GetScanFilter());
    EXPECT_TRUE(folderScanner.GetScanFilter().HasComponentType(KCFourCC("kppi")));
    EXPECT_FALSE(folderScanner.GetScanFilter().GetDisplayPluginsLocateDialog());
    // A missing filter resource leaves the filter as it was.
    KCKorvelPluginFolderScanner other("x");
    // Resource 1234 does not exist, so the other scanner's type list stays empty.
    KCPluginScannerWithScanView missing(shell->GetContainerRef(), &other, 1234);
    EXPECT_TRUE(other.GetScanFilter().m_vComponentType.empty());
}

TEST_F(ScanViewScanner, FolderTextsResolveAbsoluteOrBesideTheShell) {
    MakeShell();
    fs::create_directories(root.DriveC() / "Shell" / "Plug-Ins");
    fs::create_directories(root.DriveC() / "Abs");
    KCPluginScannerWithScanView scanner(shell->GetContainerRef(), &folderScanner, 1001);
    KSC::KCScanViewFilter view;
    // Four texts: a relative name beside the shell, an absolute folder, the absolute form of the
    // first, and a name that exists nowhere.
    for (const char* text : {"Plug-Ins", "C:\\Abs", "C:\\Shell\\Plug-Ins", "Missing"})
        view.folders.insert(KCFixedString<1023>(text));
    scanner.SetScanViewFilter(view);

    // lines must appear and absent must not: level 1 prints no resolve lines, level 2 adds the
    // Resolved and Unresolved lines, and level 3 the step-by-step ones.
    struct Case {
        uint32_t level;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    } cases[] = {
        {1, {}, {"Resolved C:\\Abs to C:\\Abs"}},
        {2,
         {"Resolved C:\\Abs to C:\\Abs", "Resolved C:\\Shell\\Plug-Ins to C:\\Shell\\Plug-Ins", "Unresolved Missing",
          "Resolved Plug-Ins to C:\\Shell\\Plug-Ins"},
         {"C:\\Abs is an absolute path to an existing folder"}},
        {3,
         {"C:\\Abs is an absolute path to an existing folder", "'Plug-Ins' is not an absolute path to an existing folder",
          "C:\\Shell\\Plug-Ins is 'Plug-Ins' relative to res container path", "C:\\Shell\\Missing is not a folder"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        ScopedTraceLevel level(c.level);
        const std::string out = StdoutOf([&] { EXPECT_EQ(scanner.ResolveScanViewFolders(), 0); });
        for (const auto& line : c.lines) EXPECT_EQ(Contains(out, line), "");
        for (const auto& line : c.absent) EXPECT_EQ(out.find(line), std::string::npos) << out;
        // Set order of the texts; the same folder twice is listed once.
        ASSERT_EQ(scanner.GetFolders().size(), 2u);
        EXPECT_STREQ(scanner.GetFolders()[0].GetNativePathString().c_str(), "C:\\Abs");
        EXPECT_STREQ(scanner.GetFolders()[1].GetNativePathString().c_str(), "C:\\Shell\\Plug-Ins");
    }
    // A failed resolution returns eFMFileNotFound and leaves out as it was.
    FM::KCStPath out("C:\\Untouched", true);
    EXPECT_EQ(scanner.ResolveScanViewFolder("Missing", out), eFMFileNotFound);
    EXPECT_STREQ(out.GetNativePathString().c_str(), "C:\\Untouched");
}

// Two folders of the ScanView scanned into one result; the ScanView's filters act on
// the whole of it, and the callback sees it.
TEST_F(ScanViewScanner, ScansTheScanViewFoldersWithItsFilters) {
    MakeShell();
    PluginFolder("One", {"Alpha", "Beta"});
    PluginFolder("Two/Vendor", {"Gamma"});
    PluginFolder("Two/Old", {"Delta"});
    PluginFolder("Three", {"Omega"});  // not listed
    // The missing folder is skipped without any trace line, and the lowercase exclude two/old
    // still matches Two/Old.
    WriteSpecific("folders: ['C:\\One', 'C:\\Two', 'C:\\Missing']\nexclude: [two/old]\n");
    // Depth 1 is needed because Gamma and Delta lie one level below C:\Two.
    folderScanner.GetScanFilter().SetScanDepth(1);
    KCPluginScannerWithScanView scanner(shell->GetContainerRef(), &folderScanner, 1001);
    struct Seen {
        int calls = 0;
        uint64_t bundles = 0;
    } seen;
    // The callback gets its data back as an intptr_t and is called once per Scan with the finished
    // results.
    scanner.SetAfterScanCallback(reinterpret_cast<intptr_t>(&seen), [](intptr_t data, KCScanResults& r) {
        auto* s = reinterpret_cast<Seen*>(data);
        ++s->calls;
        s->bundles = r.Bundles().size();
    });
    KCScanResults results;
    ScopedTraceLevel level(1);
    const std::string out = StdoutOf([&] { EXPECT_EQ(scanner.Scan(results), 0); });
    EXPECT_EQ(Contains(out, " Scanning folder C:\\One"), "");
    EXPECT_EQ(Contains(out, " Scanning folder C:\\Two"), "");
    EXPECT_EQ(out.find("Missing"), std::string::npos);
    EXPECT_EQ(seen.calls, 1);
    // Four bundles: Alpha, Beta, Gamma and Delta; Omega's folder is not in the ScanView.
    EXPECT_EQ(seen.bundles, 4u);
    EXPECT_EQ(results.GetNumAcceptedBundles(), 3u);
    const KCScannedBundle* delta = scantest::FindBundle(results, "Delta.bundle");
    ASSERT_NE(delta, nullptr);
    EXPECT_EQ(delta->m_RejectMask, 1u << 19);
    EXPECT_EQ(scantest::FindBundle(results, "Omega.bundle"), nullptr);

    // ScanToComponentList gives the same accepted components, in the same order, as the results of
    // Scan.
    KCKorvelComponentInfoList list;
    StdoutOf([&] { EXPECT_EQ(scanner.ScanToComponentList(list), 0); });
    KCKorvelComponentInfoList expected;
    results.GetAcceptedComponents(expected);
    ASSERT_EQ(list.GetNumComponents(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_STREQ(list.GetComponentInfo(i)->baseName.c_str(), expected.GetComponentInfo(i)->baseName.c_str());
}

TEST_F(ScanViewScanner, WithoutAnyScanViewSourceTheScanFails) {
    MakeShell();
    // No ScanView file is written and the shell has no internal ScanView, so Scan fails and the
    // callback is never called.
    KCPluginScannerWithScanView scanner(shell->GetContainerRef(), &folderScanner, 1001);
    int calls = 0;
    scanner.SetAfterScanCallback(reinterpret_cast<intptr_t>(&calls),
                                 [](intptr_t data, KCScanResults&) { ++*reinterpret_cast<int*>(data); });
    KCScanResults results;
    const int r = scanner.Scan(results);
    EXPECT_NE(r, 0);
    EXPECT_EQ(calls, 0);
    // The GUI scanner asks anyway (no file); a cancel ends it.
    KCKorvelPluginScannerWithGUI gui(shell->GetContainerRef(), &folderScanner, 1001);
    ScopedTraceLevel level(0);
    StdoutOf([&] { EXPECT_EQ(gui.Scan(results), eUserCanceled); });
    EXPECT_EQ(kvplat::TestChooserRequests().size(), 1u);
}

TEST_F(ScanViewScanner, NoQuestionWithAnExistingFileAndTheDialogOff) {
    MakeShell();
    PluginFolder("Empty", {});
    // The ScanView file lists an empty folder; with the dialog off no question is asked and one
    // round ends the scan with 0.
    WriteSpecific("folders: ['C:\\Empty']\n");
    KCKorvelPluginScannerWithGUI scanner(shell->GetContainerRef(), &folderScanner, 1001);
    KCScanResults results;
    ScopedTraceLevel level(1);
    const std::string out = StdoutOf([&] { EXPECT_EQ(scanner.Scan(results), 0); });
    EXPECT_TRUE(kvplat::TestChooserRequests().empty());
    EXPECT_EQ(Contains(out, "Scan round 1"), "");
    EXPECT_EQ(out.find("Scan round 2"), std::string::npos);
    // Forced, the same scan asks.
    scanner.SetForceLocateDialog(true);
    StdoutOf([&] { EXPECT_EQ(scanner.Scan(results), eUserCanceled); });
    EXPECT_EQ(kvplat::TestChooserRequests().size(), 1u);
}

// No ScanView file exists: the major-version file is written from the hint, the scan
// finds nothing and the user is asked until a folder with plug-ins is chosen (or the
// question is cancelled).
TEST_F(ScanViewScanner, TheFolderQuestion) {
    const fs::path full = PluginFolder("Full", {"Alpha", "Beta"});
    PluginFolder("Empty", {});
    struct Case {
        const char* name;
        std::vector<std::string> answers;  // empty text: cancel
        int result;
        uint64_t accepted;
    } cases[] = {
        {"a folder with plug-ins", {"C:\\Full"}, 0, 2},
        {"an empty folder, then plug-ins", {"C:\\Empty", "C:\\Full"}, 0, 2},
        {"an empty folder, then cancel", {"C:\\Empty", ""}, eUserCanceled, 0},
        {"cancel", {""}, eUserCanceled, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)FM::DeleteFileSystemObject(Preferences("V15PluginFolder_ScanView.txt"));
        (void)FM::DeleteFileSystemObject(Preferences("Shell.bundle_ScanView.txt"));
        // The registry hint names a folder that does not exist.
        SetPluginFolderInRegistry("C:\\Nowhere");
        // This shell turns the locate dialog on.
        MakeShell(kDialogXML, true);
        kvplat::TestResetChoosers();
        for (const auto& a : c.answers) kvplat::TestScriptChooserAnswer(a);

        // A fresh folder scanner per case keeps filter state from one case out of the next.
        KCKorvelPluginFolderScanner folders("Tandrel-KPAPI_2");
        KCKorvelPluginScannerWithGUI scanner(shell->GetContainerRef(), &folders, 1001);
        KCScanResults results;
        ScopedTraceLevel level(1);
        const std::string out = StdoutOf([&] { EXPECT_EQ(scanner.Scan(results), c.result); });
        const auto requests = kvplat::TestChooserRequests();
        // One request per scripted answer, the empty cancelling answer included.
        ASSERT_EQ(requests.size(), c.answers.size());
        for (const auto& request : requests) {
            EXPECT_EQ(request.kind, kvplat::ChooserKind::Folder);
            EXPECT_EQ(request.title, "Locate the plug-ins");
        }
        EXPECT_EQ(results.GetNumAcceptedComponents(), c.accepted);
        // One round per question answered, and one more.
        const size_t rounds = c.answers.size() + (c.result == 0 ? 1 : 0);
        EXPECT_EQ(Contains(out, "Scan round " + std::to_string(rounds)), "");
        EXPECT_EQ(out.find("Scan round " + std::to_string(rounds + 1)), std::string::npos) << out;
        // Each question raises the level by one.
        EXPECT_EQ(GetTraceScanLevel(), 1u + c.answers.size());
        if (c.result == eUserCanceled) {
            EXPECT_EQ(Contains(out, "Scanning aborted - Canceled by user"), "");
            continue;
        }
        EXPECT_EQ(Contains(out, " User choosen plugin folder: C:\\Full"), "");
        // The major-version file existed (written from the hint): the answer went to
        // the shell-specific file, which wins from now on.
        const FM::KCStPath specific = Preferences("Shell.bundle_ScanView.txt");
        // The answer went to the shell-specific file, not to the major-version file.
        ASSERT_TRUE(specific.IsFile(false));
        EXPECT_EQ(Contains(out, " ScanView file was written " + std::string(specific.GetNativePathString().c_str())),
                  "");
        // A new scanner that loads the ScanView from disk finds C:\Full, read from the specific
        // file.
        std::unique_ptr<KCPluginScannerWithScanView> next;
        StdoutOf([&] {
            next = std::make_unique<KCPluginScannerWithScanView>(shell->GetContainerRef(), &folders, 1001);
            EXPECT_EQ(next->LoadScanView(), 0);
        });
        ASSERT_EQ(next->GetScanView().folders.size(), 1u);
        EXPECT_STREQ(next->GetScanView().folders.begin()->c_str(), "C:\\Full");
        EXPECT_TRUE(next->GetScanView().path == specific);
    }
}

// Without a major-version file the answer goes to that file (and the internal ScanView
// still adds its folders in the next round).
TEST_F(ScanViewScanner, AnswerWrittenToTheMajorVersionFile) {
    PluginFolder("Full", {"Alpha"});
    PluginFolder("Empty", {});
    // No registry hint is written in this test; the shell's internal ScanView lists C:\Empty and
    // the dialog is on.
    MakeShell(kDialogXML, true, "folders: ['C:\\Empty']\n");
    kvplat::TestScriptChooserAnswer("C:\\Full");
    KCKorvelPluginScannerWithGUI scanner(shell->GetContainerRef(), &folderScanner, 1001);
    KCScanResults results;
    ScopedTraceLevel level(1);
    const std::string out = StdoutOf([&] { EXPECT_EQ(scanner.Scan(results), 0); });
    const FM::KCStPath major = Preferences("V15PluginFolder_ScanView.txt");
    ASSERT_TRUE(major.IsFile(false));
    EXPECT_FALSE(Preferences("Shell.bundle_ScanView.txt").IsFile(false));
    EXPECT_EQ(Contains(out, " ScanView file was written " + std::string(major.GetNativePathString().c_str())), "");
    // The major-version file did not exist before the answer was written to it.
    EXPECT_EQ(out.find("Major version ScanView file was found"), std::string::npos);
    EXPECT_EQ(results.GetNumAcceptedComponents(), 1u);
    KSC::KCScanViewFilter written;
    written.ReadScanViewFile(major);
    ASSERT_EQ(written.folders.size(), 1u);
    EXPECT_STREQ(written.folders.begin()->c_str(), "C:\\Full");
}

// Two questions raise a level of 0 to 2, so the level-2 lines start to show in the
// third round.
TEST_F(ScanViewScanner, QuestionsRaiseTheTraceLevel) {
    PluginFolder("Full", {"Alpha"});
    PluginFolder("Empty", {});
    // With the hint folder absent and two answers scripted, the scan takes three rounds.
    SetPluginFolderInRegistry("C:\\Nowhere");
    MakeShell(kDialogXML, true);
    kvplat::TestScriptChooserAnswer("C:\\Empty");
    kvplat::TestScriptChooserAnswer("C:\\Full");
    KCKorvelPluginScannerWithGUI scanner(shell->GetContainerRef(), &folderScanner, 1001);
    KCScanResults results;
    // Starts silent: level 0 prints no round lines.
    ScopedTraceLevel level(0);
    const std::string out = StdoutOf([&] { EXPECT_EQ(scanner.Scan(results), 0); });
    EXPECT_EQ(GetTraceScanLevel(), 2u);
    const size_t raisedTo1 = out.find("Setting TraceScanLevel from 0 to 1\n");
    const size_t raisedTo2 = out.find("Setting TraceScanLevel from 1 to 2\n");
    ASSERT_NE(raisedTo1, std::string::npos) << out;
    ASSERT_NE(raisedTo2, std::string::npos) << out;
    // Round 1 runs at level 0 and prints nothing; round 2 follows the first raise.
    EXPECT_EQ(out.find("Scan round 1"), std::string::npos);  // level 0: silent
    EXPECT_GT(out.find("Scan round 2"), raisedTo1);
    // Resolve lines are level-2 output, so C:\Full shows only after the second raise, and the
    // earlier C:\Empty round stays quiet.
    EXPECT_GT(out.find("Resolved C:\\Full to C:\\Full"), raisedTo2);
    EXPECT_EQ(out.find("Resolved C:\\Empty"), std::string::npos);
}

// Dialog texts read from resource 1002 in several shapes: nested deep, with no PluginScannerInfo,
// with a title only, with a long title, and with no resource at all.
TEST_F(ScanViewScanner, DialogTexts) {
    struct Case {
        const char* name;
        std::string xml;
        int result;
        const char* title;
        const char* message;
    } cases[] = {
        {"nested anywhere", kDialogXML, 0, "Locate the plug-ins", "Where are they?"},
        {"no info element", "<Texts><FolderSelectionDialogTitle>T</FolderSelectionDialogTitle></Texts>",
         eXMLElementMissing, "", ""},
        {"only a title", "<PluginScannerInfo><FolderSelectionDialogTitle>T</FolderSelectionDialogTitle>"
                         "</PluginScannerInfo>",
         0, "T", ""},
        {"a long title is cut",
         "<PluginScannerInfo><FolderSelectionDialogTitle>" + std::string(100, 'x') +
             "</FolderSelectionDialogTitle></PluginScannerInfo>",
         0, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", ""},
        {"no resource", "", -1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The shell and its folder are removed so each case builds a fresh bundle holding only its
        // own texts.
        shell.reset();
        fs::remove_all(root.DriveC() / "Shell");
        MakeShell(c.xml);
        // The constructor already reads the texts, so GetDialog shows them before any explicit
        // call.
        KCKorvelPluginScannerWithGUI scanner(shell->GetContainerRef(), &folderScanner, 1001);
        EXPECT_STREQ(scanner.GetDialog().title.c_str(), c.title);
        EXPECT_STREQ(scanner.GetDialog().message.c_str(), c.message);
        ScopedTraceLevel level(2);
        int r = 0;
        // The explicit read returns the code, for example eXMLElementMissing when
        // PluginScannerInfo is absent.
        const std::string out = StdoutOf([&] { r = scanner.ReadDialogTextsFromResource(shell->GetContainerRef()); });
        if (c.result == -1) {
            EXPECT_EQ(r, scantest::MissingResourceCode(shell->GetContainerRef(), "ScanFilter", 1002));
        } else {
            EXPECT_EQ(r, c.result);
        }
        // Every failing read prints a line with the name of its error code.
        if (r != 0) {
            EXPECT_EQ(Contains(out, std::string("Caught an error: ") + KTErrName(r)), "");
        }
    }
    // The dialog is shown with the texts it holds, an empty title included.
    kvplat::TestResetChoosers();
    // A default dialog has an empty title; it is still shown, and with nothing scripted the
    // request is cancelled.
    KSC::KCFolderSelectionDialog dialog;
    FM::KCStPath chosen;
    EXPECT_EQ(dialog.Show(chosen), eUserCanceled);
    ASSERT_EQ(kvplat::TestChooserRequests().size(), 1u);
    EXPECT_EQ(kvplat::TestChooserRequests()[0].title, "");
    // With an answer scripted, Show returns 0 and sets chosen to that folder.
    kvplat::TestScriptChooserAnswer("C:\\Shell");
    EXPECT_EQ(dialog.Show(chosen), 0);
    EXPECT_STREQ(chosen.GetNativePathString().c_str(), "C:\\Shell");
}

}  // namespace
