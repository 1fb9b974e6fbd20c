// Tests of key states, key translation, keyboard hooks and the wheel setting.
#include "platform/Input.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/Errors.h"

namespace {

using namespace kvplat;

// This records the order in which the hooks ran: 1 is pushed by SwallowAltDown and 2 by
// RemovesItself.
std::vector<int> gSeen;
// RemovesItself unhooks this handle, so it must be set from SetWindowsHookEx before any key is
// pressed.
HookHandle gSelfRemoving = 0;

LResult SwallowAltDown(int code, WParam wp, LParam lp) {
    gSeen.push_back(1);
    // The hook swallows only a press of Alt, where bit 31 of lParam is clear; a release has it set
    // and is handed on.
    if (code == kHcAction && wp == kVkMenu && !(static_cast<uint32_t>(lp) & 0x80000000u))
        return 1;
    return CallNextHookEx(0, code, wp, lp);
}

LResult RemovesItself(int code, WParam wp, LParam lp) {
    gSeen.push_back(2);
    // It removes itself while running and then still calls the next hook, which the test expects
    // to reach the older SwallowAltDown.
    UnhookWindowsHookEx(gSelfRemoving);
    return CallNextHookEx(gSelfRemoving, code, wp, lp);
}

LResult Recorder(WindowHandle w, uint32_t m, WParam wp, LParam lp) { return DefWindowProc(w, m, wp, lp); }

class Input : public ::testing::Test {
protected:
    // Both systems are reset so that hooks, key states and windows from earlier tests do not carry
    // over. Focus sends the key messages to this window.
    void SetUp() override {
        TestResetWindowSystem();
        TestResetInput();
        gSeen.clear();
        WindowClassInfo info;
        info.proc = &Recorder;
        info.name = "InputTest";
        RegisterClass(info);
        window = CreateWindow(0, "InputTest", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr);
        SetFocus(window);
    }
    void TearDown() override {
        TestResetInput();
        TestResetWindowSystem();
    }
    // The key messages waiting for the window.
    std::vector<Message> Queued() {
        std::vector<Message> out;
        Message m;
        // kPmRemove drains the queue, so each call returns only the messages posted since the one
        // before.
        while (PeekMessage(&m, window, 0, 0, kPmRemove))
            out.push_back(m);
        return out;
    }
    WindowHandle window = nullptr;
};

TEST_F(Input, KeyStrokesFollowTheKeyStateAndReachTheFocusWindow) {
    // GetKeyState is negative, with its high bit set, while the key is down.
    EXPECT_GE(GetKeyState(kVkShift), 0);
    EXPECT_TRUE(TestPressKey(kVkShift, true));
    EXPECT_LT(GetKeyState(kVkShift), 0);
    EXPECT_TRUE(TestPressKey('A', true));
    EXPECT_TRUE(TestPressKey('A', false));
    auto q = Queued();
    // The three messages are Shift down, A down and A up.
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[1].message, kWmKeyDown);
    EXPECT_EQ(q[1].wParam, 'A');
    EXPECT_EQ(q[2].message, kWmKeyUp);
    EXPECT_NE(static_cast<uint32_t>(q[2].lParam) & 0x80000000u, 0u);  // a release
    // With Alt down, keys arrive as system keys.
    TestPressKey(kVkMenu, true);
    TestPressKey('F', true);
    q = Queued();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].message, kWmSysKeyDown);
    EXPECT_EQ(q[1].message, kWmSysKeyDown);
}

TEST_F(Input, AHookThatAnswersNonZeroSwallowsTheKey) {
    HookHandle h = SetWindowsHookEx(kWhKeyboard, &SwallowAltDown, nullptr, 0);
    ASSERT_NE(h, 0u);
    // TestPressKey returns false when a hook swallowed the key. Only the release reaches the
    // queue, giving one message.
    EXPECT_FALSE(TestPressKey(kVkMenu, true));
    EXPECT_TRUE(TestPressKey(kVkMenu, false));
    EXPECT_EQ(Queued().size(), 1u);
    EXPECT_EQ(TestKeyboardHookCount(), 1);
    EXPECT_TRUE(UnhookWindowsHookEx(h));
    EXPECT_FALSE(UnhookWindowsHookEx(h));
    EXPECT_EQ(GetLastError(), kErrHookNotInstalled);
    EXPECT_EQ(SetWindowsHookEx(13, &SwallowAltDown, nullptr, 0), 0u);
    EXPECT_EQ(GetLastError(), kErrInvalidHookFilter);
}

TEST_F(Input, AHookThatRemovesItselfStillHandsTheKeyOn) {
    SetWindowsHookEx(kWhKeyboard, &SwallowAltDown, nullptr, 0);
    gSelfRemoving = SetWindowsHookEx(kWhKeyboard, &RemovesItself, nullptr, 0);
    // Hooks run newest first, so gSeen is {2, 1}. Once RemovesItself has gone, one keyboard hook
    // remains.
    EXPECT_FALSE(TestPressKey(kVkMenu, true));  // the older hook still swallows it
    EXPECT_EQ(gSeen, (std::vector<int>{2, 1}));
    EXPECT_EQ(TestKeyboardHookCount(), 1);
}

TEST_F(Input, VirtualKeysToCharacters) {
    struct Case {
        uint32_t vk;
        uint32_t ch;
    } cases[] = {{'A', 'A'}, {'7', '7'}, {0x60 + 3, '3'}, {kVkSpace, ' '}, {kVkReturn, 13},
                 {kVkEscape, 27}, {0xBC, ','}, {kVkF1, 0}, {kVkLeft, 0}, {0x1FF, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        EXPECT_EQ(MapVirtualKey(c.vk, kMapVkVkToChar), c.ch);
    }
}

TEST_F(Input, WheelSettingAndExtraInformation) {
    uint32_t lines = 0;
    ASSERT_TRUE(SystemParametersInfo(kSpiGetWheelScrollLines, 0, &lines, 0));
    EXPECT_EQ(lines, 3u);
    // The uiParam value is stored unchanged, even 0xFFFFFFFF.
    SystemParametersInfo(kSpiSetWheelScrollLines, 0xFFFFFFFFu, nullptr, 0);
    SystemParametersInfo(kSpiGetWheelScrollLines, 0, &lines, 0);
    EXPECT_EQ(lines, 0xFFFFFFFFu);
    EXPECT_FALSE(SystemParametersInfo(0x1234, 0, &lines, 0));
    EXPECT_EQ(GetMessageExtraInfo(), 0);
    TestSetMessageExtraInfo(static_cast<intptr_t>(0xFF515700));
    EXPECT_EQ(GetMessageExtraInfo(), static_cast<intptr_t>(0xFF515700));
}

}  // namespace
