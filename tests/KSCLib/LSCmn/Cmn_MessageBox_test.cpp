// tests/KSCLib/LSCmn/Cmn_MessageBox_test.cpp: answers without a display, automatic test
// mode, button layout with a stand-in text measurer, clipboard texts.
#include "KSCLib/LSCmn/Cmn_MessageBox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/Windows.h"
#include "tests/KSCLib/support/KsclibTestSupport.h"

// ButtonLayoutOf maps a style to a button count and up to three command ids, and unused slots stay
// 0. An icon bit such as MB_ICONERROR does not change the result, and style 7 gives no buttons.
TEST(Cmn_MessageBox, ButtonLayouts) {
    const struct {
        uint32_t style;
        int count, id1, id2, id3;
    } cases[] = {
        {MB_OK, 1, 1, 0, 0},         {MB_OKCANCEL, 2, 1, 2, 0},          {MB_ABORTRETRYIGNORE, 3, 3, 4, 5},
        {MB_YESNOCANCEL, 3, 6, 7, 2}, {MB_YESNO | MB_ICONERROR, 2, 6, 7, 0}, {MB_RETRYCANCEL, 2, 4, 2, 0},
        {MB_CANCELTRYCONTINUE, 3, 2, 10, 11}, {7, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const Cmn_ButtonLayout l = ButtonLayoutOf(c.style);
        EXPECT_EQ(l.count, c.count) << c.style;
        EXPECT_EQ(l.ids[0], c.id1);
        EXPECT_EQ(l.ids[1], c.id2);
        EXPECT_EQ(l.ids[2], c.id3);
    }
}

// With no display the box answers itself, using the MB_DEFBUTTONn button or the first when that
// button does not exist. ShowMessageBox returns the command id, and ShowTestModeMessageBox returns
// the 1-based position. A scripted id that is not a button is still returned as the id, but its
// position is 0.
TEST(Cmn_MessageBox, AnswersWithoutADisplay) {
    kvtest::LogRoot root;
    const struct {
        uint32_t style;
        int scripted, id, position;
    } cases[] = {
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, 0, 4, 2},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, 0, 5, 3},
        {MB_ABORTRETRYIGNORE, 0, 3, 1},
        {MB_YESNO | MB_DEFBUTTON3, 0, 6, 1},  // no third button: the first is the default
        {MB_ABORTRETRYIGNORE, 5, 5, 3},
        {MB_YESNO, 2, 2, 0},                  // an answer that is no button of the box
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        TestSetMessageBoxAnswer(c.scripted);
        EXPECT_EQ(ShowMessageBox(nullptr, nullptr, "text", "caption", c.style), c.id);
        EXPECT_EQ(ShowTestModeMessageBox("text", "caption", c.style, "a", "b", "c"), c.position);
    }
    // Clears the scripted answer so later tests are not answered by it.
    TestSetMessageBoxAnswer(0);
}

// At level 5 no box is shown. The default button's text is logged and its position returned, or
// the first button's when no default exists.
TEST(Cmn_MessageBox, AutomaticTestMode) {
    kvtest::LogRoot root;
    Cmn_TestSetTestModeLevel(5);
    TestSetMessageBoxAnswer(3);  // ignored: no box is shown at all
    const struct {
        uint32_t style;
        const char *b1, *b2, *b3;
        int position;
        const char* line;
    } cases[] = {
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, "a", "b", "c", 2, "MessageBox: performing default action =b\r\n"},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, "a", "b", "c", 3, "MessageBox: performing default action =c\r\n"},
        {MB_YESNO | MB_DEFBUTTON3, "y", "n", nullptr, 1,
         "MessageBox: no default action specified, selecting first button =y\r\n"},
        {MB_OK | MB_DEFBUTTON2, "only", nullptr, nullptr, 1, "MessageBox: performing default action =only\r\n"},
        {MB_OKCANCEL, "ok", "cancel", nullptr, 1, "MessageBox: performing default action =ok\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The log is reset for each case, so each expected line is searched for only in that
        // case's output.
        kvtest::LogRoot::Reset();
        Cmn_TestSetTestModeLevel(5);
        EXPECT_EQ(ShowTestModeMessageBox("the text", "the caption", c.style, c.b1, c.b2, c.b3), c.position);
        EXPECT_NE(root.AllLogs().find(c.line), std::string::npos) << root.AllLogs();
    }
    // Buttons passed as null are listed as "[ empty ]".
    EXPECT_NE(root.AllLogs().find("MessageBox: TITLE=the text\r\n MSG=the caption\r\n ACTIONS= [ only ] [ empty ] [ empty ]"),
              std::string::npos);
    TestSetMessageBoxAnswer(0);
}

TEST(Cmn_MessageBox, LayoutWithAMeasurer) {
    // Each character measures 8 pixels. So "Small Crash Dump" (16 characters) is 128 wide, and
    // "None" (32) is raised to the 60 minimum.
    auto measure = [](const char* t) { return static_cast<int>(std::strlen(t)) * 8; };
    const Cmn_BoxGeometry box{200, 210, 150, 80, 24, 6, 0};
    {
        SCOPED_TRACE("three long texts widen the box");
        const char* texts[3] = {"Small Crash Dump", "Large Crash Dump", "None"};
        const Cmn_ButtonPlacement p = LayoutButtons(box, 3, texts, measure);
        EXPECT_EQ(p.width[0], 128);
        EXPECT_EQ(p.width[2], 60);  // at least 60
        // 128 + 128 + 60 + 50 = 366 > 208: W = 366, the box grows by 166 and moves left by 83.
        EXPECT_EQ(p.boxWidth, 210 + 166);
        EXPECT_EQ(p.boxShift, 83);
        EXPECT_EQ(p.x[0], (366 - 2 * 12 - 316) / 2);  // rest 50 < 60: gap 50 / 4
        EXPECT_EQ(p.x[1], p.x[0] + 12 + 128);
        EXPECT_EQ(p.x[2], p.x[0] + 24 + 256);
        EXPECT_EQ(p.y, 86);
        EXPECT_EQ(p.height, 24);
        EXPECT_EQ(p.boxHeight, 156);
    }
    {
        SCOPED_TRACE("one short button is centred");
        const char* texts[3] = {"OK", nullptr, nullptr};
        const Cmn_ButtonPlacement p = LayoutButtons(box, 1, texts, measure);
        EXPECT_EQ(p.width[0], 60);
        // The single 60-wide button is centred in the 208 space, at x = 74.
        EXPECT_EQ(p.x[0], (208 - 60) / 2);
        EXPECT_EQ(p.boxWidth, 218);
    }
    {
        // The texts measure 18 × 8 = 144 and 17 × 8 = 136. With 50 pixels left and a gap of 15,
        // the first button starts at (50 - 15) / 2 = 17.
        SCOPED_TRACE("two buttons in a narrow space");
        const char* texts[3] = {"A rather long text", "Another long text", nullptr};
        const Cmn_ButtonPlacement p = LayoutButtons(box, 2, texts, measure);
        const int w = 144 + 136 + 50;  // W after widening
        const int space = w - 144 - 136;
        EXPECT_EQ(space, 50);
        EXPECT_EQ(p.x[0], (space - 15) / 2);
        EXPECT_EQ(p.x[1], p.x[0] + 15 + 144);
    }
}

// An empty list gives no growth, and the table pins results for single and paired heights. Order
// matters: {20, 41} gives 0 but {41, 20} gives 8.
TEST(Cmn_MessageBox, TextGrowthAndCutBox) {
    const struct {
        std::vector<int> heights;
        int growth;
    } cases[] = {{{}, 0}, {{15}, 0}, {{16}, 12}, {{28}, 0}, {{20, 41}, 0}, {{41, 20}, 8}, {{1}, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(TextGrowth(c.heights.data(), static_cast<int>(c.heights.size())), c.growth);

    auto measure = [](const char* t) { return static_cast<int>(std::strlen(t)) * 8; };
    const Cmn_BoxGeometry box{200, 210, 150, 80, 24, 4, 22};
    const char* empty[3] = {"", "Cancel", nullptr};
    EXPECT_EQ(LayoutButtons(box, 2, empty, measure).boxHeight, 22 + 84);
    const char* three[3] = {"", "b", "c"};
    EXPECT_EQ(LayoutButtons(box, 3, three, measure).boxHeight, 154);  // three buttons keep the box
}

// The text is a caption banner, a blank line, the message unchanged (its bare \n is kept) and a
// row of button columns. Fewer buttons fill the columns from the right, a null middle leaves its
// column blank, and a first text longer than its column widens it.
TEST(Cmn_MessageBox, ClipboardTexts) {
    const struct {
        const char *b1, *b2, *b3;
        const char* row;
    } cases[] = {
        {"one", "two", "three", " one              |  two   |  three\r\n"},
        {"one", "two", nullptr, "                  |  one   |  two\r\n"},
        {"one", nullptr, nullptr, "                  |        |  one\r\n"},
        {"one", nullptr, "three", " one              |        |  three\r\n"},
        {"a button wider than fifteen", "four", "x", " a button wider than fifteen  |  four  |  x\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(BoxClipboardText("Line 1\nLine 2\r\n\r\n", "Caption", c.b1, c.b2, c.b3),
                  std::string(" ----- Caption ----- \r\n\r\nLine 1\nLine 2\r\n\r\n") + c.row);
    }
}

TEST(Cmn_MessageBox, CopyTextToClipboard) {
    kvtest::LogRoot root;
    kvplat::TestResetWindowSystem();
    // A bare \n becomes \r\n, while an existing \r\n pair is left as one pair.
    EXPECT_TRUE(CopyTextToClipboard("bare\nand pair\r\nend", nullptr));
    ASSERT_TRUE(kvplat::OpenClipboard(nullptr));
    std::string data;
    EXPECT_TRUE(kvplat::GetClipboardData(kvplat::kCfText, data));
    kvplat::CloseClipboard();
    // Building from c_str() stops at the first NUL the clipboard data may end with.
    EXPECT_EQ(std::string(data.c_str()), "bare\r\nand pair\r\nend");

    // A clipboard held by another thread: nine retries of 10 ms, then false.
    kvtest::Gate holding, release;
    // The holder thread opens the clipboard and keeps it until release, so every attempt of the
    // copy fails. Because of the holding gate, the copy starts only after the clipboard is open.
    std::thread holder([&] {
        kvplat::OpenClipboard(nullptr);
        holding.Open();
        release.Wait();
        kvplat::CloseClipboard();
    });
    holding.Wait();
    {
        kvtest::RecordSleeps sleeps;
        EXPECT_FALSE(CopyTextToClipboard("blocked", nullptr));
        EXPECT_EQ(sleeps.log, std::vector<uint32_t>(9, 10u));
    }
    release.Open();
    holder.join();
    // Resets the window system so the clipboard state does not carry into later tests.
    kvplat::TestResetWindowSystem();
}

// On an Embedded edition at test-mode level 1, ShowMessageBox returns 1, the MB_OK id. It also
// puts the box on the clipboard in the BoxClipboardText format, with a row of empty button
// columns.
TEST(Cmn_MessageBox, EmbeddedConsoleInTestModeCopiesTheBox) {
    kvtest::Machine m;
    kvplat::TestResetWindowSystem();
    m.Registry("{ \"Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\": {" + kvtest::Sz("EditionID", "Embedded") + "} }");
    Cmn_TestSetTestModeLevel(1);
    EXPECT_EQ(ShowMessageBox(nullptr, nullptr, "Unknown motherboard", "Error", MB_ICONERROR | MB_TOPMOST), 1);
    ASSERT_TRUE(kvplat::OpenClipboard(nullptr));
    std::string data;
    EXPECT_TRUE(kvplat::GetClipboardData(kvplat::kCfText, data));
    kvplat::CloseClipboard();
    EXPECT_EQ(std::string(data.c_str()), " ----- Error ----- \r\n\r\nUnknown motherboard\r\n\r\n                  |        |  \r\n");
    kvplat::TestResetWindowSystem();
}
