// Tests of the window system's message boxes without a display: the box is made of its
// controls, the thread's CBT hooks see it before it is activated, and it answers with
// its default button at once (nobody could press another).
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/Input.h"
#include "platform/WindowExtras.h"

namespace {

using namespace kvplat;

struct Activation {
    std::string caption, text;
    std::vector<std::string> buttons;
    bool visible = true;
};
std::vector<Activation> gActivations;

// On activation this records the caption, the text of control -1 and each standard button present
// as "id:text", along with visibility. It always hands the call on.
LResult SeeBox(int code, WParam wParam, LParam lParam) {
    if (code == kHcbtActivate) {
        auto box = reinterpret_cast<WindowHandle>(wParam);
        Activation a;
        GetWindowText(box, a.caption);
        GetWindowText(GetDlgItem(box, -1), a.text);
        // The ids are asked for in ascending order, so the buttons list is sorted by id whatever
        // the layout.
        for (int id : {kIdOk, kIdCancel, kIdAbort, kIdRetry, kIdIgnore, kIdYes, kIdNo, kIdTryAgain, kIdContinue}) {
            std::string t;
            if (WindowHandle b = GetDlgItem(box, id); b && GetWindowText(b, t))
                a.buttons.push_back(std::to_string(id) + ":" + t);
        }
        a.visible = IsWindowVisible(box);
        gActivations.push_back(a);
    }
    return CallNextHookEx(0, code, wParam, lParam);
}

class MessageBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        TestResetWindowSystem();
        TestResetInput();
        gActivations.clear();
    }
    void TearDown() override {
        TestResetInput();
        TestResetWindowSystem();
    }
};

TEST_F(MessageBoxes, HooksSeeTheHiddenBoxWithItsControlsAndTheDefaultButtonAnswers) {
    HookHandle hook = SetWindowsHookEx(kWhCbt, &SeeBox, nullptr, 0);
    ASSERT_NE(hook, 0u);
    // The default button counts the box's buttons in their order: OK and Cancel with kMbDefButton2
    // answers Cancel. A default past the last button, as with kMbYesNo and kMbDefButton3, falls
    // back to the first, Yes.
    const struct {
        uint32_t style;
        int answer;
        std::vector<std::string> buttons;
    } cases[] = {
        {kMbOk, kIdOk, {"1:OK"}},
        {kMbOkCancel | kMbDefButton2, kIdCancel, {"1:OK", "2:Cancel"}},
        {kMbAbortRetryIgnore | kMbDefButton3, kIdIgnore, {"3:Abort", "4:Retry", "5:Ignore"}},
        {kMbYesNoCancel, kIdYes, {"2:Cancel", "6:Yes", "7:No"}},
        {kMbYesNo | kMbDefButton3, kIdYes, {"6:Yes", "7:No"}},  // no third button: the first
        {kMbRetryCancel | kMbDefButton2, kIdCancel, {"2:Cancel", "4:Retry"}},
        {kMbCancelTryContinue | kMbDefButton2, kIdTryAgain, {"2:Cancel", "10:Try Again", "11:Continue"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        gActivations.clear();
        // With no display nobody can press a button, so MessageBox returns the default button's id
        // at once.
        EXPECT_EQ(MessageBox(nullptr, "Line one\nLine two", "Question", c.style), c.answer);
        ASSERT_EQ(gActivations.size(), 1u);
        EXPECT_EQ(gActivations[0].caption, "Question");
        EXPECT_EQ(gActivations[0].text, "Line one\nLine two");
        EXPECT_EQ(gActivations[0].buttons, c.buttons);
        EXPECT_FALSE(gActivations[0].visible) << "hooks see the box before it is shown";
    }
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
    // The box is gone afterwards.
    int windows = 0;
    // The callback counts each top-level window; a count of 0 shows the box was destroyed before
    // MessageBox returned.
    EnumWindows([](WindowHandle, LParam p) { return ++*reinterpret_cast<int*>(p), true; },
                reinterpret_cast<LParam>(&windows));
    EXPECT_EQ(windows, 0);
}

TEST_F(MessageBoxes, AnOwnerThatIsNoWindowIsRefusedAndOtherHookKindsStayUnknown) {
    // An owner handle that names no window makes MessageBox return 0 and report an invalid window
    // handle.
    EXPECT_EQ(MessageBox(reinterpret_cast<WindowHandle>(0x1234), "text", "caption", kMbOk), 0);
    EXPECT_EQ(GetLastError(), kErrInvalidWindowHandle);
    // 13 is not an accepted hook kind here, as it is not for keyboard hooks in the input tests.
    EXPECT_EQ(SetWindowsHookEx(13, &SeeBox, nullptr, 0), 0u);
    EXPECT_EQ(GetLastError(), kErrInvalidHookFilter);
    // A CBT hook is no keyboard hook.
    HookHandle hook = SetWindowsHookEx(kWhCbt, &SeeBox, nullptr, 0);
    // Installing a CBT hook leaves the keyboard hook count at 0.
    EXPECT_EQ(TestKeyboardHookCount(), 0);
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
}

TEST_F(MessageBoxes, ControlTextIsMeasuredInTheDefaultCellWithoutADisplay) {
    int32_t w = 0, h = 0;
    ASSERT_TRUE(MeasureControlText("Large Crash Dump", &w, &h));
    // Without a display each character takes a fixed 7 by 16 cell, so the 16 characters measure
    // 112 by 16.
    EXPECT_EQ(w, 16 * 7);
    EXPECT_EQ(h, 16);
    // A null width pointer makes the measurement fail.
    EXPECT_FALSE(MeasureControlText("x", nullptr, &h));
}

}  // namespace
