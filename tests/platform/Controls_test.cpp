// Tests of the window system's edit controls, tree views and modal dialogs without a
// display: editing by characters and keys, selections, change notifications, tree
// relations and keys, and dialogs that end by their buttons, Escape, Return, typed keys
// or nobody answering.
#include "platform/Controls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"

namespace {

using namespace kvplat;

std::vector<std::pair<int, uint32_t>> gCommands;  // (id, notification) the parent was told

LResult ParentProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
    if (m == kWmCommand)
        gCommands.emplace_back(static_cast<int>(wp & 0xFFFF), static_cast<uint32_t>(wp >> 16));
    return DefWindowProc(w, m, wp, lp);
}

class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        TestResetWindowSystem();
        TestResetInput();
        RegisterControlClasses();
        WindowClassInfo info;
        info.proc = &ParentProc;
        info.name = "ControlsParent";
        RegisterClass(info);
        parent = CreateWindow(0, "ControlsParent", "", kWsVisible, 0, 0, 400, 300, nullptr, nullptr, nullptr);
        gCommands.clear();
    }
    void TearDown() override {
        DestroyWindow(parent);  // the controls' states go with their windows
        TestResetWindowSystem();
        TestResetInput();
    }
    WindowHandle Edit(const char* text, uint32_t style = 0) {
        WindowHandle e = CreateWindow(0, "EDIT", text, kWsChild | kWsVisible | style, 0, 0, 100, 20, parent, nullptr,
                                      nullptr);
        SetWindowLongPtr(e, kGwlpId, 42);
        return e;
    }
    static std::string Text(WindowHandle w) {
        std::string t;
        GetWindowText(w, t);
        return t;
    }
    static std::pair<uint32_t, uint32_t> Sel(WindowHandle w) {
        uint32_t a = 0, b = 0;
        SendMessage(w, kEmGetSel, reinterpret_cast<WParam>(&a), reinterpret_cast<LParam>(&b));
        return {a, b};
    }
    WindowHandle parent = nullptr;
};

TEST_F(Controls, EditTypesReplacesDeletesAndTellsItsParent) {
    WindowHandle e = Edit("hello");
    struct Step {
        std::function<void()> act;
        const char* text;
        uint32_t selStart, selEnd;
    } steps[] = {
        {[&] { SendMessage(e, kEmSetSel, 5, 5); }, "hello", 5, 5},
        {[&] { SendMessage(e, kWmChar, '!', 0); }, "hello!", 6, 6},
        {[&] { SendMessage(e, kWmKeyDown, kVkHome, 0); }, "hello!", 0, 0},
        {[&] { SendMessage(e, kWmKeyDown, kVkDelete, 0); }, "ello!", 0, 0},
        {[&] { SendMessage(e, kWmKeyDown, kVkRight, 0); }, "ello!", 1, 1},
        {[&] { SendMessage(e, kWmChar, 8, 0); }, "llo!", 0, 0},
        {[&] { SendMessage(e, kEmSetSel, 1, 3); }, "llo!", 1, 3},
        {[&] { SendMessage(e, kWmChar, 'X', 0); }, "lX!", 2, 2},
        {[&] { SendMessage(e, kWmChar, 1, 0); }, "lX!", 0, 3},  // Ctrl+A
        {[&] { SendMessage(e, kEmReplaceSel, 0, reinterpret_cast<LParam>("\xC3\xA9t\xC3\xA9")); }, "\xC3\xA9t\xC3\xA9", 3, 3},
        {[&] { SendMessage(e, kEmSetSel, 0, -1); }, "\xC3\xA9t\xC3\xA9", 0, 3},
        {[&] { SendMessage(e, kEmSetSel, static_cast<WParam>(-1), 0); }, "\xC3\xA9t\xC3\xA9", 3, 3},  // no selection
        {[&] { SendMessage(e, kWmChar, 13, 0); }, "\xC3\xA9t\xC3\xA9", 3, 3},  // one line: no break
        {[&] { SendMessage(e, kWmChar, 7, 0); }, "\xC3\xA9t\xC3\xA9", 3, 3},   // other controls: nothing
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i].act();
        EXPECT_EQ(Text(e), steps[i].text) << i;
        EXPECT_EQ(Sel(e), std::make_pair(steps[i].selStart, steps[i].selEnd)) << i;
    }
    // One change notice per change of the text: "!", Delete, Backspace, "X", the replacement.
    int changes = 0;
    for (auto& [id, code] : gCommands)
        changes += (id == 42 && code == kEnChange);
    EXPECT_EQ(changes, 5);
    // SetWindowText tells nobody, and the selection follows a shorter text.
    SetWindowText(e, "a");
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(Sel(e), std::make_pair(1u, 1u));
}

TEST_F(Controls, EditPastesOneLineMultilineBreaksReadOnlyRefuses) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    const char clip[] = "one\r\ntwo";
    SetClipboardData(kCfText, clip, sizeof clip);
    CloseClipboard();
    WindowHandle single = Edit("");
    SendMessage(single, kWmChar, 22, 0);
    EXPECT_EQ(Text(single), "one");
    WindowHandle multi = Edit("", kEsMultiline);
    SendMessage(multi, kWmChar, 22, 0);
    SendMessage(multi, kWmChar, 13, 0);
    EXPECT_EQ(Text(multi), "one\r\ntwo\r\n");
    WindowHandle ro = Edit("fixed", kEsReadOnly);
    SendMessage(ro, kWmChar, 'x', 0);
    SendMessage(ro, kWmChar, 22, 0);
    SendMessage(ro, kWmKeyDown, kVkDelete, 0);
    EXPECT_EQ(Text(ro), "fixed");
    EXPECT_TRUE(HideCaret(ro));
    EXPECT_TRUE(IsCaretHidden(ro));
    EXPECT_TRUE(ShowCaret(ro));
    EXPECT_FALSE(IsCaretHidden(ro));
    EXPECT_FALSE(HideCaret(parent));  // not an edit control
    // Backspace takes a surrogate pair whole.
    WindowHandle e = Edit("a\xF0\x9F\x8E\xB9");
    SendMessage(e, kEmSetSel, 3, 3);
    SendMessage(e, kWmChar, 8, 0);
    EXPECT_EQ(Text(e), "a");
}

TEST_F(Controls, TreeInsertsRelatesSelectsAndMovesByKeys) {
    WindowHandle t = CreateWindow(0, kTreeViewClass, "", kWsChild | kWsVisible, 0, 0, 200, 200, parent, nullptr, nullptr);
    ASSERT_NE(t, nullptr);
    auto insert = [&](TreeItem under, const char* text) {
        TreeInsert ins;
        ins.parent = under;
        ins.text = text;
        return static_cast<TreeItem>(SendMessage(t, kTvmInsertItemA, 0, reinterpret_cast<LParam>(&ins)));
    };
    auto rel = [&](uint32_t relation, TreeItem item) {
        return static_cast<TreeItem>(SendMessage(t, kTvmGetNextItem, relation, static_cast<LParam>(item)));
    };
    const TreeItem a = insert(kTviRoot, "A"), a1 = insert(a, "A1"), a2 = insert(a, "A2"), b = insert(kTviRoot, "B");
    EXPECT_EQ(insert(12345, "none"), 0u);  // no such parent
    EXPECT_EQ(SendMessage(t, kTvmGetCount, 0, 0), 4);
    EXPECT_EQ(rel(kTvgnRoot, 0), a);
    EXPECT_EQ(rel(kTvgnNext, a), b);
    EXPECT_EQ(rel(kTvgnPrevious, b), a);
    EXPECT_EQ(rel(kTvgnChild, a), a1);
    EXPECT_EQ(rel(kTvgnNext, a1), a2);
    EXPECT_EQ(rel(kTvgnParent, a2), a);
    EXPECT_EQ(rel(kTvgnParent, a), 0u);
    EXPECT_EQ(rel(kTvgnNextVisible, a), b);  // A is closed
    // Keys: Down through visible items, Right opens, Up back.
    SendMessage(t, kWmKeyDown, kVkDown, 0);
    EXPECT_EQ(rel(kTvgnCaret, 0), a);
    SendMessage(t, kWmKeyDown, kVkRight, 0);
    SendMessage(t, kWmKeyDown, kVkDown, 0);
    EXPECT_EQ(rel(kTvgnCaret, 0), a1);
    SendMessage(t, kWmKeyDown, kVkUp, 0);
    SendMessage(t, kWmKeyDown, kVkUp, 0);  // stays at the first
    EXPECT_EQ(rel(kTvgnCaret, 0), a);
    // Text is cut to the buffer and always terminated.
    char small[2] = {'x', 'x'};
    TreeItemInfo info;
    info.item = a1;
    info.buffer = small;
    info.size = 2;
    ASSERT_EQ(SendMessage(t, kTvmGetItemA, 0, reinterpret_cast<LParam>(&info)), 1);
    EXPECT_STREQ(small, "A");
    info.item = a;
    SendMessage(t, kTvmGetItemA, 0, reinterpret_cast<LParam>(&info));
    EXPECT_EQ(info.children, 2);
    // Deleting a branch takes its children and the caret with it; the root empties all.
    SendMessage(t, kTvmSelectItem, kTvgnCaret, static_cast<LParam>(a2));
    EXPECT_EQ(SendMessage(t, kTvmDeleteItem, 0, static_cast<LParam>(a)), 1);
    EXPECT_EQ(SendMessage(t, kTvmGetCount, 0, 0), 1);
    EXPECT_EQ(rel(kTvgnCaret, 0), 0u);
    EXPECT_EQ(SendMessage(t, kTvmSelectItem, kTvgnCaret, static_cast<LParam>(a1)), 0);  // gone
    SendMessage(t, kTvmDeleteItem, 0, static_cast<LParam>(kTviRoot));
    EXPECT_EQ(rel(kTvgnRoot, 0), 0u);
}

// A dialog whose procedure records what it is told and ends on its own buttons.
std::vector<int> gDialogCommands;
intptr_t RecordingProc(WindowHandle d, uint32_t m, WParam wp, LParam lp) {
    if (m == kWmInitDialog) {
        SetWindowLongPtr(d, kGwlpUserData, lp);
        return 1;
    }
    if (m == kWmCommand) {
        const int id = static_cast<int>(wp & 0xFFFF);
        gDialogCommands.push_back(id);
        if (id == kIdOk || id == 7)
            EndDialog(d, id * 10);
        return 1;
    }
    return 0;
}
std::function<void(WindowHandle)> gScript;
LResult Script(int code, WParam wp, LParam lp) {
    if (code == kHcbtActivate && gScript)
        gScript(reinterpret_cast<WindowHandle>(wp));
    return CallNextHookEx(0, code, wp, lp);
}

TEST_F(Controls, DialogsEndByButtonsKeysOrNobody) {
    DialogTemplate t;
    t.caption = "Test";
    t.width = 200;
    t.height = 100;
    t.controls = {{"Edit", "", 5, kWsVisible | kWsBorder, {10, 10, 150, 30}},
                  {"Button", "Go", 7, kWsVisible | kBsDefPushButton, {10, 50, 80, 70}},
                  {"Static", "note", 8, kWsVisible, {100, 50, 190, 70}}};
    const HookHandle hook = SetWindowsHookEx(kWhCbt, &Script, nullptr, 0);
    struct Case {
        std::function<void(WindowHandle)> script;
        intptr_t result;
    } cases[] = {
        {[](WindowHandle d) { PostMessage(GetDlgItem(d, 7), kWmKeyDown, kVkSpace, 0); }, 70},   // the button
        {[](WindowHandle d) { PostMessage(GetDlgItem(d, 5), kWmKeyDown, kVkReturn, 0); }, 70},  // default button
        {[](WindowHandle d) { PostMessage(GetDlgItem(d, 5), kWmKeyDown, kVkEscape, 0); }, kIdCancel},
        {[](WindowHandle) {}, kIdCancel},  // nobody answers: cancelled
    };
    for (auto& c : cases) {
        WindowHandle seenEdit = nullptr;
        gScript = [&](WindowHandle d) {
            EXPECT_EQ(GetWindowLongPtr(d, kGwlpUserData), 1234);
            seenEdit = GetDlgItem(d, 5);
            EXPECT_EQ(GetFocus(), seenEdit);  // the first control that is no static text
            c.script(d);
        };
        EXPECT_EQ(DialogBox(t, parent, &RecordingProc, 1234), c.result);
        EXPECT_FALSE(IsWindow(seenEdit));
        EXPECT_TRUE(IsWindowEnabled(parent));
    }
    // Typed text: read while the dialog runs.
    std::string text;
    gScript = [&](WindowHandle d) {
        WindowHandle e = GetDlgItem(d, 5);
        TestSetKeyDown(kVkShift, true);  // held while the keys are handled
        for (int vk : {int{'H'}, int{'I'}, int{'1'}, int{kVkLeft}, int{kVkLeft}, int{'X'}})
            PostMessage(e, kWmKeyDown, static_cast<WParam>(vk), 0);
        PostMessage(d, kWmUser, 0, 0);
    };
    struct Reader {
        static intptr_t Proc(WindowHandle d, uint32_t m, WParam wp, LParam lp) {
            if (m == kWmUser) {
                *reinterpret_cast<std::string*>(GetWindowLongPtr(d, kGwlpUserData)) = GetDlgItemText(d, 5);
                EndDialog(d, 1);
                return 1;
            }
            return RecordingProc(d, m, wp, lp);
        }
    };
    EXPECT_EQ(DialogBox(t, parent, &Reader::Proc, reinterpret_cast<LParam>(&text)), 1);
    TestSetKeyDown(kVkShift, false);
    EXPECT_EQ(text, "HXI!");  // each character lands before the next key is handled
    UnhookWindowsHookEx(hook);
    gScript = nullptr;
    // A bad owner, or a control of no class, makes no dialog.
    EXPECT_EQ(DialogBox(t, reinterpret_cast<WindowHandle>(uintptr_t{0x9999}), &RecordingProc, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(kErrInvalidWindowHandle));
    DialogTemplate bad = t;
    bad.controls.push_back({"NoSuchClass", "", 9, 0, {0, 0, 1, 1}});
    EXPECT_EQ(DialogBox(bad, parent, &RecordingProc, 0), -1);
    EXPECT_FALSE(EndDialog(parent, 0));  // not a dialog
}

TEST(DialogUnits, BaseUnitsOfTheDialogFont) {
    const Rect r = DialogUnitsToPixels(12, 5, 150, 8);
    EXPECT_EQ(r.left, 18);
    EXPECT_EQ(r.top, 8);
    EXPECT_EQ(r.right, 243);
    EXPECT_EQ(r.bottom, 21);
}

}  // namespace
