// Tests of the choosers, answered from the platform's chooser script.
#include "shell/library/FM/KCFileDialog.h"

#if KV_BUILD == 15
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/FileChooser.h"
#include "platform/Windows.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kvKorvel;
using kvplat::ChooserKind;

// Fixture: chooser scripts, recorded requests and the window system are reset before and after
// every test. Without this, a scripted answer or a recorded request from one test would reach the
// next. C:\Audio is created in the fake drive because several tests use it as an existing initial
// folder.
class FileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        kvplat::TestResetChoosers();
        kvplat::TestResetWindowSystem();
        std::filesystem::create_directories(mRoot.DriveC() / "Audio");
    }
    void TearDown() override {
        kvplat::TestResetChoosers();
        kvplat::TestResetWindowSystem();
    }
    kvtest::ScopedSystemRoot mRoot;
};

TEST_F(FileDialog, FolderChosenOrCancelled) {
    FM::KCFileDialog dialog;
    // eUseFilters is set together with eChooseFolder, yet the folder request still carries no file
    // types, as checked below.
    dialog.flags = FM::KCFileDialog::eChooseFolder | FM::KCFileDialog::eUseFilters;
    dialog.filters.push_back({"WAV files", "wav"});
    dialog.title = "Locate the plug-ins";
    dialog.defaultFileName = "Plug-Ins";
    // The message is set but not checked in the recorded request.
    dialog.message = "not shown";
    dialog.initialFolder = FM::KCStPath("C:\\Audio", true);
    // Each scripted answer serves one chooser call. The second call below finds none and is
    // treated as a cancel, which sets chosen to 0 and still returns 0.
    kvplat::TestScriptChooserAnswer("C:\\Plug-Ins\\.\\Main");
    FM::KCFileDialogResult result;
    // With eChooseFolder, ShowOpenDialog issues a Folder request rather than an OpenFile request.
    EXPECT_EQ(dialog.ShowOpenDialog(result), 0);
    EXPECT_EQ(result.chosen, 1);
    EXPECT_STREQ(result.path.GetPathString().c_str(), "C:\\Plug-Ins\\Main");  // normalised

    EXPECT_EQ(dialog.ShowOpenDialog(result), 0);  // nothing scripted: cancelled
    EXPECT_EQ(result.chosen, 0);

    // Every request is recorded in order, including the cancelled one, so there are two.
    auto requests = kvplat::TestChooserRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, ChooserKind::Folder);
    EXPECT_EQ(requests[0].title, "Locate the plug-ins");
    EXPECT_EQ(requests[0].fileName, "Plug-Ins");
    EXPECT_EQ(requests[0].folder, "C:\\Audio");
    // forceFolder stays false because eOpenInFolder is not set; the save test shows it set.
    EXPECT_FALSE(requests[0].forceFolder);
    EXPECT_TRUE(requests[0].fileTypes.empty());  // a folder chooser offers no file types
}

TEST_F(FileDialog, FileTypesOnePerFilterOrCombined) {
    FM::KCFileDialog dialog;
    dialog.filters = {{"WAV files", "wav"}, {"AIFF files", "aif"}};
    FM::KCFileDialogResult result;
    // The flags are raw values. 0x1 gives one type per filter, named "name (*.ext)" with pattern
    // "*.ext". Adding 0x100 merges all patterns with ";" under the first filter's name. 0x100
    // alone gives no types.
    struct Case {
        const char* name;
        int flags;
        std::vector<kvplat::ChooserFileType> types;
    } cases[] = {
        {"no filter flag", 0, {}},
        {"one per filter", 0x1, {{"WAV files (*.wav)", "*.wav"}, {"AIFF files (*.aif)", "*.aif"}}},
        {"combined", 0x101, {{"WAV files", "*.wav;*.aif"}}},
        {"combine without the filter flag", 0x100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The requests are cleared for each case, so requests[0] is this case's request.
        kvplat::TestResetChoosers();
        dialog.flags = c.flags;
        // Nothing is scripted, so every call cancels and returns 0. Only the request is examined.
        EXPECT_EQ(dialog.ShowOpenDialog(result), 0);
        auto requests = kvplat::TestChooserRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, ChooserKind::OpenFile);
        ASSERT_EQ(requests[0].fileTypes.size(), c.types.size());
        for (size_t i = 0; i < c.types.size(); ++i) {
            EXPECT_EQ(requests[0].fileTypes[i].name, c.types[i].name);
            EXPECT_EQ(requests[0].fileTypes[i].pattern, c.types[i].pattern);
        }
    }
    // Names are cut at 63 characters and single patterns at 31.
    kvplat::TestResetChoosers();
    dialog.flags = 0x1;
    // The name is 70 characters and fits its 255-character string. The extension is 31 characters,
    // the full capacity of its string.
    dialog.filters = {{KCFixedString<255>(std::string(70, 'd').c_str()), KCFixedString<31>(std::string(31, 'e').c_str())}};
    dialog.ShowOpenDialog(result);
    auto requests = kvplat::TestChooserRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].fileTypes[0].name, std::string(63, 'd'));
    // The pattern is "*." plus the extension, cut to 31 characters in all: 2 + 29 = 31.
    EXPECT_EQ(requests[0].fileTypes[0].pattern, "*." + std::string(29, 'e'));
}

TEST_F(FileDialog, OpenChooserGivesTheThreadsWindowsBack) {
    kvplat::WindowClassInfo info;
    info.proc = &kvplat::DefWindowProc;
    info.name = "DialogOwner";
    kvplat::RegisterClass(info);
    // The helper creates a 10x10 window of the registered class with the given style and no
    // parent.
    auto make = [](uint32_t style) {
        return kvplat::CreateWindow(0, "DialogOwner", "", style, 0, 0, 10, 10, nullptr, nullptr, nullptr);
    };
    // There are three windows: visible and enabled, hidden, and visible but disabled. After the
    // chooser returns, each must have its earlier enabled state, so disabled must stay disabled
    // rather than be switched on.
    kvplat::WindowHandle shown = make(kvplat::kWsVisible);
    kvplat::WindowHandle hidden = make(0);
    kvplat::WindowHandle disabled = make(kvplat::kWsVisible | kvplat::kWsDisabled);
    FM::KCFileDialog dialog;
    dialog.owner = shown;
    FM::KCFileDialogResult result;
    EXPECT_EQ(dialog.ShowOpenDialog(result), 0);
    // Afterwards the windows are as they were: the disabled one stays disabled.
    EXPECT_TRUE(kvplat::IsWindowEnabled(shown));
    EXPECT_TRUE(kvplat::IsWindowEnabled(hidden));
    EXPECT_FALSE(kvplat::IsWindowEnabled(disabled));
    // The owner window is passed through unchanged in the request.
    EXPECT_EQ(kvplat::TestChooserRequests().at(0).owner, shown);
}

TEST_F(FileDialog, SaveChooser) {
    FM::KCFileDialog dialog;
    // eOpenInFolder sets forceFolder. The save chooser ignores eCombineFilters and still lists one
    // type per filter.
    dialog.flags = FM::KCFileDialog::eOpenInFolder | FM::KCFileDialog::eCombineFilters;
    dialog.filters = {{"Presets", "kvpreset"}, {"XML", "xml"}};
    dialog.initialFolder = FM::KCStPath("C:\\Audio", true);
    dialog.defaultFileName = "Untitled";
    kvplat::TestScriptChooserAnswer("C:\\Audio\\Mine.kvpreset");
    FM::KCFileDialogResult result;
    EXPECT_EQ(dialog.ShowSaveDialog(result), 0);
    EXPECT_EQ(result.chosen, 1);
    EXPECT_STREQ(result.path.GetPathString().c_str(), "C:\\Audio\\Mine.kvpreset");
    auto requests = kvplat::TestChooserRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, ChooserKind::SaveFile);
    // The first filter's extension "kvpreset" is cut to 4 characters, giving "kvpr".
    EXPECT_EQ(requests[0].defaultExtension, "kvpr");  // at most 4 characters
    EXPECT_TRUE(requests[0].forceFolder);
    EXPECT_EQ(requests[0].folder, "C:\\Audio");
    ASSERT_EQ(requests[0].fileTypes.size(), 2u);  // always one per filter
    EXPECT_EQ(requests[0].fileTypes[1].name, "XML (*.xml)");
}

TEST_F(FileDialog, MissingInitialFolderIsReportedButTheChooserStillShows) {
    FM::KCFileDialog dialog;
    dialog.initialFolder = FM::KCStPath("C:\\Nowhere", true);
    kvplat::TestScriptChooserAnswer("C:\\Audio\\a.wav");
    FM::KCFileDialogResult result;
    // The missing folder's error code is returned even though the chooser still ran and its answer
    // was stored. The request carries an empty folder instead of the missing one.
    EXPECT_EQ(dialog.ShowOpenDialog(result), static_cast<int>(0x80070002u));
    EXPECT_EQ(result.chosen, 1);  // the choice is stored all the same
    EXPECT_EQ(kvplat::TestChooserRequests().at(0).folder, "");
}

TEST_F(FileDialog, FolderBrowser) {
    FM::KCFileDialog dialog;
    FM::KCFileDialogResult result;
    // chosen is preset to 1 to show that the call clears it even when it shows nothing.
    result.chosen = 1;
    EXPECT_EQ(dialog.ShowFolderBrowser(result), 0);  // without eChooseFolder nothing happens
    EXPECT_EQ(result.chosen, 0);
    EXPECT_TRUE(kvplat::TestChooserRequests().empty());

    dialog.flags = FM::KCFileDialog::eChooseFolder;
    dialog.title = "Browse";
    dialog.initialFolder = FM::KCStPath("C:\\Audio", true);
    kvplat::TestScriptChooserAnswer("C:\\Audio\\Kits");
    EXPECT_EQ(dialog.ShowFolderBrowser(result), 0);
    EXPECT_EQ(result.chosen, 1);
    EXPECT_STREQ(result.path.GetPathString().c_str(), "C:\\Audio\\Kits");
    // No scripted answer is left, so this call cancels and chosen drops back to 0.
    EXPECT_EQ(dialog.ShowFolderBrowser(result), 0);  // cancelled
    EXPECT_EQ(result.chosen, 0);
    auto requests = kvplat::TestChooserRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, ChooserKind::BrowseFolder);
    EXPECT_EQ(requests[0].title, "Browse");
    EXPECT_EQ(requests[0].folder, "C:\\Audio");

    // A default KCStPath holds no valid folder.
    dialog.initialFolder = FM::KCStPath();  // no valid folder: nothing preselected
    dialog.ShowFolderBrowser(result);
    // This is index 2 because the first call, made without eChooseFolder, recorded no request.
    EXPECT_EQ(kvplat::TestChooserRequests().at(2).folder, "");
}

}  // namespace
#endif
