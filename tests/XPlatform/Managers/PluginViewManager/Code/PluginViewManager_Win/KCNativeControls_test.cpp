// Native controls over a view: creation by kind, the filtered text entry (characters,
// length limit, paste), its result codes and its ending.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeControls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Controls.h"
#include "platform/Cursors.h"
#include "platform/Gdi.h"
#include "platform/Input.h"
#include "platform/WindowExtras.h"
#include "tests/XPlatform/Managers/PluginViewManager/ViewTestSupport.h"

namespace kvtest {
namespace {

using namespace kvplat;
using PVM::HWND;
using KV_NAMESPACE::KURect;

// Tests native controls made over a parent window that SetUp creates at 100,100, shows and brings
// to the foreground. Entry makes a heap text entry marked freeWhenEnded, with its result record
// and Completion held by the fixture. Each test can then check how the entry ended: the
// completion's call count, code and text, and result.active. Type sends one character message per
// UTF-16 unit; this drives filtering, length limits and, with the character \x16, pasting.
// Key-down messages, with Shift and Control set by TestSetKeyDown, end entries with codes. Tests
// that end an entry themselves call DestroyTextEntry and then delete it.
std::string TextOf(WindowHandle w) {
    std::string t;
    GetWindowText(w, t);
    return t;
}

// SendMessage handles each character before the next is sent. A character outside the BMP would
// arrive as two messages, one per surrogate.
void Type(WindowHandle w, const std::u16string& chars) {
    for (char16_t c : chars)
        SendMessage(w, kWmChar, c, 0);
}

// The completion callback's target. It counts calls and copies the code and the text into its own
// members, so checks do not depend on the result record's later contents.
struct Completion {
    int calls = 0;
    int32_t code = -1;
    std::string text;
    static void Done(void* user, PVM::KCTextEntryResult* r) {
        auto* self = static_cast<Completion*>(user);
        ++self->calls;
        self->code = r->resultCode;
        self->text = r->text.c_str();
    }
};

class NativeControlsTest : public ViewManagerTest {
protected:
    void SetUp() override {
        ViewManagerTest::SetUp();
        parent = MakePlainWindow(nullptr, 100, 100, 400, 300);
        ASSERT_NE(parent, nullptr);
        // The parent is shown and in the foreground, so focus changes in the tests happen within
        // an active window of this process.
        ShowWindow(parent, kSwShow);
        SetForegroundWindow(parent);
    }
    // A text entry with a completion callback; freed by its ending.
    PVM::KCTextEntryControl* Entry(const char* initial, int32_t selectAll, const char* allowed, int32_t maxLength) {
        auto* entry = new PVM::KCTextEntryControl;
        entry->freeWhenEnded = true;
        result = PVM::KCTextEntryResult();  // active again
        result.completionCallback = &Completion::Done;
        result.userData = &completion;
        KURect<short> rect(10, 10, 30, 110);
        // EXPECT rather than ASSERT, because ASSERT can only return from functions returning void.
        // The entry is returned even when creation fails.
        EXPECT_EQ(PVM::CreateTextEntry(&parent, rect, initial, selectAll, allowed, maxLength, &result, entry), 0);
        return entry;
    }
    PVM::HWND parent = nullptr;
    PVM::KCTextEntryResult result;
    Completion completion;
};

TEST_F(NativeControlsTest, KindsMakeTheirClassesAndStyles) {
    struct Case {
        int32_t kind, id;
        const char* cls;
        uint32_t style;
    } cases[] = {
        {PVM::kControlStaticText, 5, "Static", kWsChild | kSsCenter},
        {PVM::kControlPushButton, 1, "Button", kWsChild | kBsDefPushButton},
        {PVM::kControlPushButton, 7, "Button", kWsChild},
        {PVM::kControlCheckBox, 7, "Button", kWsChild | kBsAutoCheckBox},
    };
    for (const Case& c : cases) {
        PVM::PVMControlCreationOptions o;
        o.kind = c.kind;
        o.controlId = c.id;
        o.parent = &parent;
        // KURect order is top, left, bottom, right. With the parent at 100,100, the screen left is
        // 100 + 30 = 130 and the top is 100 + 20 = 120, with size 100 by 20.
        o.rect = KURect<short>(20, 30, 40, 130);
        o.text = "Label";
        PVM::KCTextEntryControl record;
        ASSERT_EQ(PVM::CreateNativeControl(o, &record), 0) << c.kind;
        std::string cls;
        ASSERT_TRUE(GetClassName(record.window, cls));
        EXPECT_EQ(cls, c.cls);
        // Shown after creation: the visible bit joins the requested style.
        EXPECT_EQ(static_cast<uint32_t>(GetWindowLongPtr(record.window, kGwlStyle)), c.style | kWsVisible) << c.kind;
        EXPECT_EQ(GetWindowLongPtr(record.window, kGwlpId), c.id);
        EXPECT_EQ(TextOf(record.window), "Label");
        Rect r{};
        GetWindowRect(record.window, &r);
        EXPECT_EQ(r.left, 130);
        EXPECT_EQ(r.top, 120);
        EXPECT_EQ(r.right - r.left, 100);
        EXPECT_EQ(r.bottom - r.top, 20);
        DestroyWindow(record.window);
    }
    PVM::PVMControlCreationOptions bad;
    bad.kind = 9;
    bad.parent = &parent;
    PVM::KCTextEntryControl record;
    // An unknown kind, 9, fails with -2000 and leaves record.window null.
    EXPECT_EQ(PVM::CreateNativeControl(bad, &record), -2000);
    EXPECT_EQ(record.window, nullptr);
}

TEST_F(NativeControlsTest, StaticTextIsAtLeastThirteenHigh) {
    PVM::KCTextEntryControl record;
    // The rect is only 5 high (top 0, bottom 5), yet the client height comes out as 13. The
    // control gets id 5.
    ASSERT_EQ(PVM::CreateStaticText(&parent, KURect<short>(0, 0, 5, 50), "x", &record), 0);
    Rect r{};
    GetClientRect(record.window, &r);
    EXPECT_EQ(r.bottom, 13);
    EXPECT_EQ(GetWindowLongPtr(record.window, kGwlpId), 5);
}

TEST_F(NativeControlsTest, OptionsCopyEveryField) {
    PVM::PVMControlCreationOptions a;
    a.kind = 2;
    a.controlId = 4;
    a.text = "t";
    a.allowedCharacters = "01";
    a.maximumLength = 3;
    a.selectAll = 1;
    a.eventCallback = &PVM::TextEntryEventCallback;
    a.callbackContext = &result;
    // The copy constructor is checked field by field, including both strings and the callback
    // pointer and context.
    const PVM::PVMControlCreationOptions b(a);
    EXPECT_EQ(b.kind, 2);
    EXPECT_EQ(b.controlId, 4);
    EXPECT_STREQ(b.text.c_str(), "t");
    EXPECT_STREQ(b.allowedCharacters.c_str(), "01");
    EXPECT_EQ(b.maximumLength, 3);
    EXPECT_EQ(b.selectAll, 1);
    EXPECT_EQ(b.eventCallback, &PVM::TextEntryEventCallback);
    EXPECT_EQ(b.callbackContext, &result);
    EXPECT_EQ(PVM::PVMControlCreationOptions().controlId, 99);
}

TEST_F(NativeControlsTest, FilteredEntryRefusesCharactersAsTheTableSays) {
    struct Case {
        const char* allowed;
        int32_t maxLength;
        const char* initial;
        int32_t selectAll;
        std::u16string typed;
        const char* expected;
    } cases[] = {
        {"0123456789", 0, "", 0, u"a5", "5"},
        {"0123456789", 0, "12", 0, u"\b", "1"},           // Backspace always reaches the control
        {"0123456789", 0, "12", 0, u"\r", "12"},          // Enter never does
        {"0123456789", 3, "123", 0, u"4", "123"},         // full, nothing selected
        {"0123456789", 3, "123", 1, u"4", "4"},           // full, the selection is replaced
        {"", 0, "", 0, u"ab\u00e9", "ab\xC3\xA9"},        // empty set: everything
        {"\xC3\xA9" "a", 0, "", 0, u"\u00e9ba", "\xC3\xA9" "a"},  // compared as UTF-16 units
    };
    for (const Case& c : cases) {
        PVM::KCTextEntryControl* entry = Entry(c.initial, c.selectAll, c.allowed, c.maxLength);
        PVM::HWND w = entry->window;
        Type(w, c.typed);
        EXPECT_EQ(TextOf(w), c.expected) << c.allowed << " " << c.initial;
        // DestroyTextEntry on a live entry returns 0. The record is then deleted here by the test.
        EXPECT_EQ(PVM::DestroyTextEntry(entry), 0u);
        delete entry;
    }
}

TEST_F(NativeControlsTest, ASelectedCharacterIsReplacedWithinTheLimit) {
    PVM::KCTextEntryControl* entry = Entry("123", 0, "0123456789", 3);
    SendMessage(entry->window, kEmSetSel, 1, 2);  // the "2"
    Type(entry->window, u"4");
    // Replacing the selected 2 with 4 keeps the length at 3, within the limit of 3, so the result
    // is 143.
    EXPECT_EQ(TextOf(entry->window), "143");
    PVM::DestroyTextEntry(entry);
    delete entry;
}

TEST_F(NativeControlsTest, LimitsAbove255Hold) {
    const std::string start(299, '7');
    PVM::KCTextEntryControl* entry = Entry("", 0, "0123456789", 300);
    SetWindowText(entry->window, start.c_str());  // an initial text holds 63 bytes at most
    SendMessage(entry->window, kEmSetSel, 299, 299);
    // 299 characters with a limit of 300: the 1 fits and the 2 is refused, so limits above 255 are
    // enforced exactly.
    Type(entry->window, u"12");
    EXPECT_EQ(TextOf(entry->window), start + "1");
    PVM::DestroyTextEntry(entry);
    delete entry;
}

TEST_F(NativeControlsTest, PasteIsCheckedAgainstTheSetAndTheLimit) {
    struct Case {
        const char* clip;
        const char* allowed;
        int32_t maxLength;
        const char* expected;
    } cases[] = {
        {"42", "0123456789", 0, "142"},
        {"4a", "0123456789", 0, "1"},   // one character not allowed: nothing
        {"42", "", 0, "1"},             // empty set: every paste refused
        {"456", "0123456789", 3, "1"},  // over the limit
        {"45", "0123456789", 3, "145"},
    };
    // The clipboard is filled before each entry is made. A paste is taken whole or not at all:
    // with 1 in the entry and a limit of 3, 45 fits (three characters) but 456 (four) is refused
    // entirely.
    for (const Case& c : cases) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // Text data with its null terminator, strlen + 1 bytes.
        SetClipboardData(kCfText, c.clip, std::strlen(c.clip) + 1);
        CloseClipboard();
        PVM::KCTextEntryControl* entry = Entry("1", 0, c.allowed, c.maxLength);
        Type(entry->window, u"\x16");
        EXPECT_EQ(TextOf(entry->window), c.expected) << c.clip << " " << c.allowed << " " << c.maxLength;
        PVM::DestroyTextEntry(entry);
        delete entry;
    }
}

TEST_F(NativeControlsTest, KeysEndTheEntryWithTheirResultCodes) {
    struct Case {
        int vk;
        bool shift, control;
        LParam lParam;
        int32_t code;
        bool readsText;
    } cases[] = {
        {kVkEscape, false, false, 0, 1, false},
        {kVkTab, false, false, 0, 5, true},
        {kVkTab, true, false, 0, 6, true},
        {kVkTab, true, true, 0, 7, true},
        {kVkTab, false, true, 0, 8, true},
        {kVkReturn, false, false, 0, 4, true},
        {kVkReturn, false, false, 0x1000000, 3, true},  // the keypad's Enter
    };
    for (const Case& c : cases) {
        // The completion is reset per case, and Entry resets result, so calls counts only this
        // case's ending.
        completion = Completion();
        PVM::KCTextEntryControl* entry = Entry("", 0, "", 0);
        // text is preset, so a code that does not read the control (Escape) leaves before in
        // place, while the others replace it with the typed ab.
        result.text = "before";
        PVM::HWND w = entry->window;
        Type(w, u"ab");
        // Shift and Control are set only around the key-down and released right after, so one
        // case's modifiers do not reach the next.
        TestSetKeyDown(kVkShift, c.shift);
        TestSetKeyDown(kVkControl, c.control);
        SendMessage(w, kWmKeyDown, static_cast<WParam>(c.vk), c.lParam);
        TestReleaseAllKeys();
        // Ended: the window is gone, the completion ran once, the record was freed.
        EXPECT_FALSE(IsWindow(w)) << c.vk;
        EXPECT_EQ(completion.calls, 1);
        EXPECT_EQ(completion.code, c.code) << c.vk << c.shift << c.control;
        EXPECT_EQ(result.active, 0);
        EXPECT_EQ(result.text.c_str(), std::string(c.readsText ? "ab" : "before"));
    }
}

TEST_F(NativeControlsTest, OtherKeysKeepEditingAndReachTheParent) {
    PVM::KCTextEntryControl* entry = Entry("ab", 0, "", 0);
    // The left arrow does not end the entry. The caret moves from the end to between a and b, so
    // the typed x gives axb.
    SendMessage(entry->window, kWmKeyDown, kVkLeft, 0);
    EXPECT_TRUE(IsWindow(entry->window));
    EXPECT_EQ(completion.calls, 0);
    Type(entry->window, u"x");
    EXPECT_EQ(TextOf(entry->window), "axb");
    PVM::DestroyTextEntry(entry);
    EXPECT_EQ(completion.calls, 1);
    EXPECT_EQ(result.resultCode, 0);  // ended from outside: no result
    delete entry;
}

TEST_F(NativeControlsTest, FocusLostToAnotherWindowOfTheProcessCommits) {
    PVM::KCTextEntryControl* entry = Entry("7", 0, "", 0);
    PVM::HWND w = entry->window;
    SetCursorPos(150, 150);  // over the parent, a window of this process
    // Moving focus to the parent ends the entry with code 4, the same code as Return, and keeps
    // the text 7.
    SetFocus(parent);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(completion.code, 4);
    EXPECT_EQ(completion.text, "7");
}

TEST_F(NativeControlsTest, AnEntryDestroyedWithItsParentEndsOnceAndIsFreed) {
    PVM::KCTextEntryControl* entry = Entry("5", 0, "", 0);
    PVM::HWND w = entry->window;
    DestroyWindow(parent);  // the record is freed by its ending (ASan would see a leak)
    parent = nullptr;
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(completion.calls, 1);
    EXPECT_EQ(completion.code, 0);
    // Ending with the parent gives code 0, like an ending from outside, and clears active.
    EXPECT_EQ(result.active, 0);
    // A record its maker keeps forgets the window, so that destroying it later is harmless.
    parent = MakePlainWindow(nullptr, 0, 0, 100, 100);
    PVM::KCTextEntryControl kept;
    result = PVM::KCTextEntryResult();
    ASSERT_EQ(PVM::CreateTextEntry(&parent, KURect<short>(0, 0, 20, 50), "", 0, "", 0, &result, &kept), 0);
    DestroyWindow(parent);
    EXPECT_EQ(kept.window, nullptr);
    EXPECT_EQ(PVM::DestroyTextEntry(&kept), 0u);
}

TEST_F(NativeControlsTest, AnInactiveEntrySwallowsMessages) {
    PVM::KCTextEntryControl* entry = Entry("1", 0, "", 0);
    // With active cleared, the typed 2 does not change the text. active is restored before the
    // entry is destroyed.
    result.active = 0;
    Type(entry->window, u"2");
    EXPECT_EQ(TextOf(entry->window), "1");
    result.active = 1;
    PVM::DestroyTextEntry(entry);
    delete entry;
}

TEST_F(NativeControlsTest, EarlierControlsKeepTheirFont) {
    PVM::KCTextEntryControl a, b;
    ASSERT_EQ(PVM::CreateStaticText(&parent, KURect<short>(0, 0, 20, 50), "a", &a), 0);
    // Each static text made here creates a new control font. CurrentControlFont returns the latest
    // one as an integer handle.
    const uint64_t fontA = PVM::CurrentControlFont();
    ASSERT_NE(fontA, 0u);
    ASSERT_EQ(PVM::CreateStaticText(&parent, KURect<short>(30, 0, 60, 50), "b", &b), 0);
    EXPECT_NE(PVM::CurrentControlFont(), fontA);
    // The first font is still a font while its control lives (deleting it succeeds once).
    EXPECT_TRUE(DeleteObject(reinterpret_cast<GdiObject>(fontA)));
    // A font whose controls are gone is deleted when the next control is made.
    const uint64_t fontB = PVM::CurrentControlFont();
    // After b is destroyed, fontB has no control, so making c deletes it and the DeleteObject
    // below fails.
    DestroyWindow(b.window);
    ASSERT_EQ(PVM::CreateStaticText(&parent, KURect<short>(30, 0, 60, 50), "c", &b), 0);
    EXPECT_FALSE(DeleteObject(reinterpret_cast<GdiObject>(fontB)));
}

TEST_F(NativeControlsTest, TextIsReadAsUtf8AndScreenPointsAreShort) {
    PVM::KCTextEntryControl* entry = Entry("\xC3\xA9t\xC3\xA9", 0, "", 0);
    std::string text;
    EXPECT_EQ(PVM::GetTextEntryText(entry->window, text), 0);
    EXPECT_EQ(text, "\xC3\xA9t\xC3\xA9");
    PVM::DestroyTextEntry(entry);
    delete entry;
    // A handle that names no window gives a nonzero result and leaves the text empty.
    EXPECT_NE(PVM::GetTextEntryText(reinterpret_cast<PVM::HWND>(uintptr_t{0x7777}), text), 0);
    EXPECT_EQ(text, "");

    PVM::KTPoint out;
    EXPECT_EQ(PVM::ClientToScreenPoint(nullptr, {1, 2}, &out), PVM::kPVMErrNoView);
    // Client 5.7,-3.2 in a parent at 100,100 gives 105,97. Fractions are truncated toward zero
    // (-3.2 becomes -3) before the offset is added.
    ASSERT_EQ(PVM::ClientToScreenPoint(&parent, {5.7f, -3.2f}, &out), 0);
    EXPECT_EQ(out.h, 105.0f);
    EXPECT_EQ(out.v, 97.0f);
}

TEST_F(NativeControlsTest, HideCaretSubclassHidesTheCaretOnFocus) {
    RegisterControlClasses();
    PVM::HWND edit = CreateWindow(0, kEditClass, "info", kWsChild | kWsVisible | kEsReadOnly, 0, 0, 50, 20, parent,
                                  nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    // The subclass procedure finds the edit's original procedure through this property, so the
    // property is stored before the procedure is replaced.
    SetProp(edit, PVM::kEditBoxSubClassingProp, reinterpret_cast<void*>(GetWindowLongPtr(edit, kGwlpWndProc)));
    SetWindowLongPtr(edit, kGwlpWndProc, reinterpret_cast<intptr_t>(&PVM::HideCaretSubclassProc));
    EXPECT_FALSE(IsCaretHidden(edit));
    SetFocus(edit);
    EXPECT_TRUE(IsCaretHidden(edit));
    // The edit is read-only, so the typed x leaves info unchanged.
    Type(edit, u"x");  // read-only
    EXPECT_EQ(TextOf(edit), "info");
}

}  // namespace
}  // namespace kvtest
