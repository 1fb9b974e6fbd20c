// Tests of the scripted choosers.
#include "platform/FileChooser.h"

#include <gtest/gtest.h>

#include "platform/Errors.h"

namespace {

using namespace kvplat;

// With no scripted answer a chooser acts as if the user cancelled: it returns false with
// kErrCancelled and leaves the output string unchanged.
TEST(PlatformFileChooser, CancelsUnlessScripted) {
    // Resetting clears the scripted answers and the log of requests, so the count checked below
    // starts at zero.
    TestResetChoosers();
    ChooserRequest folder;
    folder.kind = ChooserKind::Folder;
    folder.title = "Locate the plug-ins";
    folder.folder = "C:\\Program Files";
    std::string chosen = "untouched";
    EXPECT_FALSE(ShowChooser(folder, chosen));  // nobody answers: the user cancels
    EXPECT_EQ(GetLastError(), kErrCancelled);
    EXPECT_EQ(chosen, "untouched");

    TestScriptChooserAnswer("D:\\Plug-Ins");
    // Answers are used in order, and an empty answer counts as a cancel.
    TestScriptChooserAnswer("");  // then a cancel
    EXPECT_TRUE(ShowChooser(folder, chosen));
    EXPECT_EQ(chosen, "D:\\Plug-Ins");
    ChooserRequest save;
    save.kind = ChooserKind::SaveFile;
    save.fileTypes = {{"WAV files (*.wav)", "*.wav"}};
    // Here the empty answer cancels, so chosen keeps the folder picked before.
    EXPECT_FALSE(ShowChooser(save, chosen));
    EXPECT_EQ(chosen, "D:\\Plug-Ins");
    EXPECT_FALSE(ShowChooser(save, chosen));  // the script is used up

    auto requests = TestChooserRequests();
    // Every call is logged, whether answered or cancelled: the unscripted call, the answered one
    // and the two save calls make four.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].title, "Locate the plug-ins");
    EXPECT_EQ(requests[2].kind, ChooserKind::SaveFile);
    ASSERT_EQ(requests[2].fileTypes.size(), 1u);
    EXPECT_EQ(requests[2].fileTypes[0].pattern, "*.wav");
    TestResetChoosers();
    EXPECT_TRUE(TestChooserRequests().empty());
}

}  // namespace
