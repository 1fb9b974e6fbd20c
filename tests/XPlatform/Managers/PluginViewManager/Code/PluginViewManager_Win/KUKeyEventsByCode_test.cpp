// Tests of key events by W3C code name: the name becomes a virtual key, the key message
// reaches the view's window and the dispatcher turns it into the view's key event.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KUKeyEventsByCode.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/XPlatform/Managers/PluginViewManager/ViewTestSupport.h"

namespace {

using namespace kvtest;
using namespace kvplat;

class KeyByCode : public ViewManagerTest {
protected:
    // Creating the view posts messages of its own. Pumping them and clearing the recorder leaves
    // only the events each case causes.
    void SetUp() override {
        ViewManagerTest::SetUp();
        view = MakeView();
        Pump();
        recorder.events.clear();
    }
    // Takes the one message waiting for the view's window; false when none is there.
    bool Take(Message& m) { return PeekMessage(&m, view->window, kWmKeyDown, kWmKeyUp, kPmRemove); }
    PVM::KCNativeView* view = nullptr;
};

// The keyCode column shows three rules. Names without a special key map to ePVMKeyNone. F1 to F12
// are consecutive, so F12 is ePVMKeyF1 + 11. Keys with no printable character, such as the arrows
// and the F-keys, carry character 0.
TEST_F(KeyByCode, NamesBecomeTheirVirtualKeysAndTheDispatchersKeyEvents) {
    struct Case {
        const char* type;
        const char* name;
        uint32_t message;
        int vk;
        int32_t event, keyCode;
        uint8_t character;
    } cases[] = {
        {"keydown", "KeyA", kWmKeyDown, 65, PVM::ePVMKeyDown, PVM::ePVMKeyNone, 'A'},
        {"keyup", "KeyA", kWmKeyUp, 65, PVM::ePVMKeyUp, PVM::ePVMKeyNone, 'A'},
        {"keypress", "KeyZ", kWmKeyUp, 90, PVM::ePVMKeyUp, PVM::ePVMKeyNone, 'Z'},  // any other type is an up
        {"KeyDown", "Digit7", kWmKeyUp, 55, PVM::ePVMKeyUp, PVM::ePVMKeyNone, '7'},  // the type is exact
        {"keydown", "Enter", kWmKeyDown, 13, PVM::ePVMKeyDown, PVM::ePVMKeyEnter, 13},
        {"keydown", "Escape", kWmKeyDown, 27, PVM::ePVMKeyDown, PVM::ePVMKeyEscape, 27},
        {"keydown", "Backspace", kWmKeyDown, 8, PVM::ePVMKeyDown, PVM::ePVMKeyBackspace, 8},
        {"keydown", "Tab", kWmKeyDown, 9, PVM::ePVMKeyDown, PVM::ePVMKeyTab, 9},
        {"keydown", "Space", kWmKeyDown, 32, PVM::ePVMKeyDown, PVM::ePVMKeySpace, ' '},
        {"keydown", "ArrowLeft", kWmKeyDown, 37, PVM::ePVMKeyDown, PVM::ePVMKeyArrowLeft, 0},
        {"keydown", "ArrowUp", kWmKeyDown, 38, PVM::ePVMKeyDown, PVM::ePVMKeyArrowUp, 0},
        {"keydown", "ArrowRight", kWmKeyDown, 39, PVM::ePVMKeyDown, PVM::ePVMKeyArrowRight, 0},
        {"keydown", "ArrowDown", kWmKeyDown, 40, PVM::ePVMKeyDown, PVM::ePVMKeyArrowDown, 0},
        {"keydown", "Home", kWmKeyDown, 36, PVM::ePVMKeyDown, PVM::ePVMKeyHome, 0},
        {"keydown", "End", kWmKeyDown, 35, PVM::ePVMKeyDown, PVM::ePVMKeyEnd, 0},
        {"keydown", "PageUp", kWmKeyDown, 33, PVM::ePVMKeyDown, PVM::ePVMKeyPageUp, 0},
        {"keydown", "PageDown", kWmKeyDown, 34, PVM::ePVMKeyDown, PVM::ePVMKeyPageDown, 0},
        {"keydown", "Delete", kWmKeyDown, 46, PVM::ePVMKeyDown, PVM::ePVMKeyDelete, 0},
        {"keydown", "F1", kWmKeyDown, 112, PVM::ePVMKeyDown, PVM::ePVMKeyF1, 0},
        {"keydown", "F12", kWmKeyDown, 123, PVM::ePVMKeyDown, PVM::ePVMKeyF1 + 11, 0},
        {"keydown", "Numpad0", kWmKeyDown, 96, PVM::ePVMKeyDown, PVM::ePVMKeyPad0, '0'},
        {"keydown", "Numpad9", kWmKeyDown, 105, PVM::ePVMKeyDown, PVM::ePVMKeyPad9, '9'},
        {"keydown", "Minus", kWmKeyDown, 189, PVM::ePVMKeyDown, PVM::ePVMKeyNone, '-'},
        {"keydown", "Slash", kWmKeyDown, 191, PVM::ePVMKeyDown, PVM::ePVMKeyNone, '/'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.name);
        // The recorder is cleared for each case, so the single event checked below belongs to that
        // case alone.
        recorder.events.clear();
        // Only the exact type "keydown" posts a down message. The last argument has no effect on
        // what is posted.
        PVM::PostKeyEventByCode(view, c.type, c.name, "ignored");
        Message m;
        ASSERT_TRUE(Take(m));
        EXPECT_EQ(m.message, c.message);
        EXPECT_EQ(m.wParam, static_cast<WParam>(c.vk));
        // The message carries only the virtual key in wParam, and lParam stays 0 in every case.
        EXPECT_EQ(m.lParam, 0);
        // Dispatching through the window procedure is what hands the message to the view's
        // dispatcher, which must turn it into exactly one key event.
        DispatchMessage(&m);
        ASSERT_EQ(recorder.events.size(), 1u);
        EXPECT_EQ(recorder.events[0].code, c.event);
        EXPECT_EQ(recorder.events[0].keyCode, c.keyCode);
        EXPECT_EQ(recorder.events[0].character, c.character);
        EXPECT_FALSE(Take(m));  // one message per call
    }
}

TEST_F(KeyByCode, TheTableHoldsThePublishedVirtualKeys) {
    // CodeNameTable returns a reference to one map of 101 names. The rows below check a sample of
    // that map by exact name.
    const auto& t = PVM::CodeNameTable();
    EXPECT_EQ(t.size(), 101u);
    const std::pair<const char*, int> rows[] = {
        {"Minus", 189},          {"Equal", 187},          {"BracketLeft", 219},   {"BracketRight", 221},
        {"Backslash", 220},      {"Semicolon", 186},      {"Quote", 222},         {"Comma", 188},
        {"Period", 190},         {"Slash", 191},          {"PrintScreen", 44},    {"ScrollLock", 145},
        {"Pause", 19},           {"ShiftLeft", 160},      {"ShiftRight", 161},    {"ControlLeft", 162},
        {"ControlRight", 163},   {"AltLeft", 164},        {"AltRight", 165},      {"MetaLeft", 91},
        {"MetaRight", 92},       {"NumpadMultiply", 106}, {"NumpadAdd", 107},     {"NumpadSubtract", 109},
        {"NumpadDecimal", 110},  {"NumpadDivide", 111},   {"CapsLock", 20},       {"NumLock", 144},
        {"Insert", 45},          {"Digit0", 48},          {"Digit9", 57},         {"KeyZ", 90},
    };
    for (const auto& [name, vk] : rows) {
        SCOPED_TRACE(name);
        auto it = t.find(name);
        ASSERT_NE(it, t.end());
        EXPECT_EQ(it->second, vk);
    }
    EXPECT_EQ(&t, &PVM::CodeNameTable());  // built once
}

TEST_F(KeyByCode, UnknownNamesAndMissingArgumentsPostNothing) {
    // Lookup is exact and case-sensitive. Lowercase and uppercase spellings, a trailing space, the
    // empty string and a prefix such as "Numpad" all post nothing. So do names the table lacks,
    // such as F13, NumpadEnter and IntlBackslash.
    const char* names[] = {"keya", "KEYA", "arrowleft", "Numpad", "F13", "NumpadEnter", "IntlBackslash", "", "KeyA "};
    Message m;
    for (const char* n : names) {
        SCOPED_TRACE(n);
        PVM::PostKeyEventByCode(view, "keydown", n, nullptr);
        EXPECT_FALSE(Take(m));
    }
    // A null view, type or name posts nothing either. The pump afterwards shows that nothing
    // reached the dispatcher by another path.
    PVM::PostKeyEventByCode(nullptr, "keydown", "KeyA", nullptr);
    PVM::PostKeyEventByCode(view, nullptr, "KeyA", nullptr);
    PVM::PostKeyEventByCode(view, "keydown", nullptr, nullptr);
    EXPECT_FALSE(Take(m));
    Pump();
    EXPECT_TRUE(recorder.events.empty());
}

}  // namespace
