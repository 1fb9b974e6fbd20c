// Tests of the window and input helpers of the view manager.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KUWindowUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/KTErrCodes.h"
#include "platform/Input.h"
#include "platform/Paint.h"
#include "platform/Process.h"
#include "platform/SendInput.h"
#include "platform/WindowExtras.h"
#include "tests/XPlatform/Managers/PluginViewManager/ViewTestSupport.h"

namespace {

using namespace kvtest;
using namespace kvplat;
using PVM::HWND;
using Rect4 = KV_NAMESPACE::KURect<int>;

// Each keystroke the hook sees, stored as its virtual key and whether it was a press.
// RecordingHook fills it, and it is cleared before each case.
std::vector<std::pair<int, bool>> gStrokes;  // what the keyboard hook saw
LResult RecordingHook(int code, WParam vk, LParam flags) {
    // Only kHcAction calls carry a real stroke. A stroke counts as a press when the top bit of
    // flags is clear, which is how the expected strokes mark presses with true.
    if (code == kHcAction)
        gStrokes.emplace_back(static_cast<int>(vk), !(static_cast<uint32_t>(flags) & 0x80000000u));
    // Passing the call on keeps the hook chain going for any later hook.
    return CallNextHookEx(0, code, vk, flags);
}

std::vector<uint32_t> gMessages;  // messages of the recording class
LResult RecordingProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
    // Message 0x000B is logged as 0x1000 plus its wParam, so the expected list shows the value
    // each such message carried. kWmPaint is logged as itself.
    if (m == 0x000B || m == kWmPaint)
        gMessages.push_back(m == 0x000B ? static_cast<uint32_t>(0x1000 | wp) : m);
    if (m == kWmPaint)
        ValidateRect(w, nullptr);
    return DefWindowProc(w, m, wp, lp);
}

class Utils : public ViewManagerTest {
protected:
    void SetUp() override {
        ViewManagerTest::SetUp();
        gStrokes.clear();
        gMessages.clear();
        // The keyboard hook records the strokes that the functions under test send. TearDown
        // removes the hook and unblocks SendInput, which one test blocks.
        hook = SetWindowsHookEx(kWhKeyboard, &RecordingHook, nullptr, 0);
        // "EditBox" is a class whose name only starts with "Edit", and "Recording" is the class
        // whose messages are logged.
        for (const char* name : {"Edit", "EditBox", "Recording"}) {
            WindowClassInfo info;
            info.proc = std::strcmp(name, "Recording") == 0 ? &RecordingProc : &DefWindowProc;
            info.name = name;
            RegisterClass(info);  // "Edit" may be a class of the system already
        }
    }
    void TearDown() override {
        UnhookWindowsHookEx(hook);
        TestBlockSendInput(false);
        ViewManagerTest::TearDown();
    }
    HWND Make(const char* cls, HWND parent, uint32_t style = 0, int x = 0, int y = 0, int w = 100, int h = 50) {
        // kWsChild is added whenever a parent is given, which is why a plain child in
        // MakeResizable ends with exactly kWsChild.
        return CreateWindow(0, cls, "", style | (parent ? kWsChild : 0u), x, y, w, h, parent, nullptr, nullptr);
    }
    HookHandle hook = 0;
};

TEST_F(Utils, ToggleModifierKeyPressesAnUpKeyAndReleasesADownOneWithBothSides) {
    struct Case {
        const char* name;
        int kind;
        std::vector<int> down;  // keys held before
        std::vector<std::pair<int, bool>> strokes;
        bool pressed;
    } cases[] = {
        {"Control up", 0, {}, {{kVkControl, true}}, true},
        {"Control down", 0, {kVkControl, 162}, {{162, false}, {163, false}, {kVkControl, false}}, false},
        {"Alt held on the right", 3, {kVkMenu, 165}, {{164, false}, {165, false}, {kVkMenu, false}}, false},
        {"Alt up", 3, {}, {{kVkMenu, true}}, true},
        {"Shift down", 2, {kVkShift}, {{kVkShift, false}}, false},
        {"left Windows key up", 1, {}, {{kVkLWin, true}}, true},
    };
    // The case names show that kind 0 is Control, 1 the left Windows key, 2 Shift and 3 Alt. A key
    // that is up gets one press of its generic key. A key that is down gets a release of the left
    // side, then the right side, then the generic key, even when only one side was held.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All keys are released and the case's keys set down, so each case starts from its own
        // keyboard state.
        TestReleaseAllKeys();
        for (int k : c.down)
            TestSetKeyDown(k, true);
        gStrokes.clear();
        // pressed starts as the wrong answer, so the check proves that the function wrote it.
        bool pressed = !c.pressed;
        EXPECT_EQ(PVM::ToggleModifierKey(c.kind, &pressed), 0);
        EXPECT_EQ(pressed, c.pressed);
        EXPECT_EQ(gStrokes, c.strokes);
        EXPECT_EQ(PVM::IsModifierKeyDown(c.kind), c.pressed);  // toggled
    }
    gStrokes.clear();
    bool pressed = true;
    // Kind 4 is out of range. It returns -1 and sends no stroke, and neither 4 nor -1 reads as
    // down.
    EXPECT_EQ(PVM::ToggleModifierKey(4, &pressed), -1);
    EXPECT_TRUE(gStrokes.empty());
    EXPECT_FALSE(PVM::IsModifierKeyDown(4));
    EXPECT_FALSE(PVM::IsModifierKeyDown(-1));
    TestBlockSendInput(true);
    EXPECT_EQ(PVM::ToggleModifierKey(2, &pressed), -1);  // the input could not be sent
}

TEST_F(Utils, RectanglesPointsAndScales) {
    const struct {
        Rect4 rect;
        bool empty;
    } rects[] = {
        {{0, 0, 0, 10}, true},    // no height
        {{0, 0, 10, 0}, true},    // no width
        {{5, 5, 4, 10}, true},    // upside down
        {{0, 0, 1, 1}, false},
        {{-10, -10, -5, -5}, false},
    };
    // A rectangle is empty when its bottom is not below its top or its right is not past its left.
    // The message prints the fields in the order top, left, bottom, right.
    for (const auto& r : rects)
        EXPECT_EQ(PVM::IsRectEmpty(r.rect), r.empty) << r.rect.top << "," << r.rect.left << "," << r.rect.bottom
                                                    << "," << r.rect.right;
    const struct {
        int16_t x, y;
        double factor;
        int16_t sx, sy;
    } points[] = {{10, 20, 1.5, 15, 30}, {3, -3, 0.5, 2, -2}, {1, 1, 1.25, 1, 1}, {100, 7, 0.0, 0, 0}};
    // Scaled coordinates are rounded half away from zero. 3 × 0.5 = 1.5 gives 2, -3 × 0.5 = -1.5
    // gives -2, 1 × 1.25 = 1.25 gives 1, and a factor of 0 gives 0.
    for (const auto& p : points) {
        PVM::KCShortPoint s = PVM::ScaleShortPoint({p.x, p.y}, p.factor);
        EXPECT_EQ(s.x, p.sx);
        EXPECT_EQ(s.y, p.sy);
    }
    EXPECT_EQ(PVM::GetDefaultScale(), 1.0f);
    // A monitor at 144 dpi gives a window on it a scale of 144 / 96 = 1.5, while the default scale
    // stays 1.0.
    TestSetMonitors({MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true, 144}});
    HWND w = MakePlainWindow(nullptr, 10, 10, 100, 100);
    EXPECT_EQ(PVM::GetWindowScale(&w), 1.5f);
}

TEST_F(Utils, ParentsThreadsTextAndOrigin) {
    HWND top = MakePlainWindow(nullptr, 30, 40, 300, 200);
    HWND child = MakePlainWindow(top, 5, 6, 50, 60);
    HWND out = nullptr;
    EXPECT_EQ(PVM::GetParentOf(child, &out), 0);
    EXPECT_EQ(out, top);
    // A top-level window and a null handle both have no parent, and both give eUninitalized.
    EXPECT_EQ(PVM::GetParentOf(top, &out), eUninitalized);
    EXPECT_EQ(PVM::GetParentOf(nullptr, &out), eUninitalized);
    uint64_t id = 0;
    // GetWindowThreadID returns the pointer it was given, filled with the thread that created the
    // window.
    EXPECT_EQ(PVM::GetWindowThreadID(&id, child), &id);
    EXPECT_EQ(id, GetCurrentThreadId());

    PVM::KCShortPoint origin;
    PVM::GetWindowOrigin(top, &origin);
    EXPECT_EQ(origin.x, 30);
    EXPECT_EQ(origin.y, 40);
    EXPECT_TRUE(PVM::SetWindowPosition(top, {70, 80}));
    PVM::GetWindowOrigin(top, &origin);
    EXPECT_EQ(origin.x, 70);
    Rect r;
    GetWindowRect(top, &r);
    EXPECT_EQ(r.right - r.left, 300);  // not resized

    // The text is always terminated, and never cut inside a character.
    SetWindowText(top, "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\xB5");  // "Grüße 🎵"
    const struct {
        uint32_t length;
        std::string text;
    } cases[] = {
        {64, "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\xB5"},
        {4, "Gr"},                         // "ü" would not fit whole
        {5, "Gr\xC3\xBC"},
        {9, "Gr\xC3\xBC\xC3\x9F" "e "},   // 8 UTF-16 units asked for, the pair does not fit
        {1, ""},
    };
    // length is the buffer size including the terminator. With 4, "Gr" takes 2 bytes and "ü" would
    // take 2 more, leaving no room for the terminator. With 5, "Grü" fits in 4 bytes plus the
    // terminator. With 1, only the terminator is written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        char buffer[80];
        // Filling the buffer with 'x' shows that a terminator is really written where the text
        // ends.
        std::memset(buffer, 'x', sizeof buffer);
        PVM::GetWindowTextUTF8(top, buffer, c.length);
        EXPECT_EQ(std::string(buffer), c.text);
    }
    char untouched = 'x';
    // A length of 0 writes nothing at all, not even a terminator.
    PVM::GetWindowTextUTF8(top, &untouched, 0);
    EXPECT_EQ(untouched, 'x');
}

TEST_F(Utils, EnablingResizingAndRedrawing) {
    HWND top = Make("Recording", nullptr, kWsVisible, 0, 0, 300, 200);
    EXPECT_EQ(PVM::SetWindowEnabled(false, &top), 0);
    EXPECT_FALSE(IsWindowEnabled(top));
    EXPECT_EQ(PVM::SetWindowEnabled(true, &top), 0);
    EXPECT_TRUE(IsWindowEnabled(top));
    HWND gone = reinterpret_cast<HWND>(uintptr_t{0x7FFFFFF0});
    // A handle that names no window makes the underlying call fail, which is reported as
    // kPVMErrViewCallFailed.
    EXPECT_EQ(PVM::SetWindowEnabled(true, &gone), PVM::kPVMErrViewCallFailed);

    // These three functions act on the window's child and return -1 while it has none.
    EXPECT_EQ(PVM::ResizeWindowAndChild(top, 120, 90), -1);  // no child
    EXPECT_EQ(PVM::SetRedrawWindowAndChild(top, true), -1);
    EXPECT_EQ(PVM::RedrawChildView(top), -1);
    HWND child = Make("Recording", top, kWsVisible, 10, 10, 50, 50);
    // The child takes the requested size of 120 by 90.
    EXPECT_EQ(PVM::ResizeWindowAndChild(top, 120, 90), 0);
    Rect r;
    GetWindowRect(child, &r);
    EXPECT_EQ(r.right - r.left, 120);
    EXPECT_EQ(r.bottom - r.top, 90);
    EXPECT_EQ(PVM::ResizeWindowAndChild(nullptr, 1, 1), -1);

    gMessages.clear();
    EXPECT_EQ(PVM::SetRedrawWindowAndChild(top, true), 0);
    EXPECT_EQ(PVM::SetRedrawWindowAndChild(top, false), 0);
    // Each call reaches both the window and its child. true sends the message with wParam 0 and
    // false with wParam 1, logged as 0x1000 and 0x1001.
    EXPECT_EQ(gMessages, (std::vector<uint32_t>{0x1000, 0x1000, 0x1001, 0x1001}));

    gMessages.clear();
    EXPECT_EQ(PVM::RedrawNow(&top), 0);  // nothing invalid, painted all the same
    EXPECT_EQ(gMessages, (std::vector<uint32_t>{kWmPaint, kWmPaint}));

    // ResizeClientForDpi sets the size from the requested client size and keeps the window where
    // it was.
    EXPECT_EQ(PVM::ResizeClientForDpi(top, 640, 480), 0);
    GetWindowRect(top, &r);
    EXPECT_EQ(r.right - r.left, 640);
    EXPECT_EQ(r.left, 0);
}

TEST_F(Utils, RedrawChildViewPaintsTheViewAndSkipsItsNextInvalidations) {
    HWND top = MakePlainWindow(nullptr, 0, 0, 400, 300);
    PVM::KCNativeView* view = MakeView(top, 0, 0, 0, 200, 100);
    Pump();
    recorder.events.clear();
    // RedrawChildView paints the view at once and sets skipInvalidateCount to 2, which the view
    // uses to pass over its next invalidations.
    EXPECT_EQ(PVM::RedrawChildView(top), 0);
    EXPECT_EQ(view->skipInvalidateCount, 2);
    ASSERT_FALSE(recorder.events.empty());
    EXPECT_EQ(recorder.events.back().code, PVM::ePVMPaint);
}

TEST_F(Utils, MakeResizableAddsTheThickFrameOnlyToFramedWindows) {
    const struct {
        const char* name;
        uint32_t style;
        bool parent;
        uint32_t after;
    } cases[] = {
        {"plain child", 0, true, kWsChild},
        {"popup", kWsPopup, false, kWsPopup},
        {"caption", 0x00C00000u, false, 0x00C40000u},
        {"overlapped window", kWsOverlappedWindow, false, kWsOverlappedWindow},
        {"system menu only", 0x00080000u, false, 0x000C0000u},
    };
    HWND top = MakePlainWindow(nullptr, 0, 0, 10, 10);
    // Only the caption and system-menu styles gain the bit 0x00040000. kWsOverlappedWindow stays
    // as it was, and a plain child or a popup is left unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = Make("ViewTestPlain", c.parent ? top : nullptr, c.style);
        EXPECT_EQ(PVM::MakeResizable(w), 0);
        EXPECT_EQ(static_cast<uint32_t>(GetWindowLongPtr(w, kGwlStyle)), c.after);
    }
    EXPECT_EQ(PVM::MakeResizable(nullptr), -1);
}

TEST_F(Utils, TextEntryFocusIsAnEditControlOfTheViewOrOfAnyView) {
    PVM::KCNativeView* view = MakeView();
    HWND other = MakePlainWindow(nullptr, 0, 0, 10, 10);
    HWND edit = Make("Edit", view->window);
    HWND longer = Make("EditBox", view->window);
    HWND foreign = Make("Edit", other);
    HWND none = nullptr;
    const struct {
        const char* name;
        HWND focus;
        HWND* window;
        bool focused;
    } cases[] = {
        {"edit of the view", edit, &view->window, true},
        {"edit of the view, any view", edit, nullptr, true},
        {"edit of the view, null window", edit, &none, true},
        {"a longer class name", longer, &view->window, false},
        {"a longer class name, any view", longer, nullptr, false},
        {"edit of another window", foreign, &view->window, false},
        {"edit of a window that is no view", foreign, nullptr, false},
        {"the view itself", view->window, &view->window, false},
    };
    // A focused window counts only when its class is exactly "Edit" and it is a child of the given
    // view. A null pointer, or a pointer to a null handle, means any view. The view's own window
    // is never a text entry.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetFocus(c.focus);
        EXPECT_EQ(PVM::IsViewTextEntryFocused(c.window), c.focused);
    }
    // After ClearFocus no window has focus, so the check for any view is false.
    EXPECT_EQ(PVM::ClearFocus(), 0);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_FALSE(PVM::IsViewTextEntryFocused(nullptr));
}

TEST_F(Utils, FullScreenTopmostCaptureAndDisabledWindows) {
    TestSetMonitors({MonitorInfo{{0, 0, 800, 600}, {0, 0, 800, 560}, true, 96}});
    HWND top = MakePlainWindow(nullptr, 0, 0, 800, 600);
    HWND child = MakePlainWindow(top, 0, 0, 10, 10);
    HWND small = MakePlainWindow(nullptr, 0, 0, 799, 600);
    bool full = false;
    // The child is judged by its root, which covers the whole 800 by 600 monitor. A window one
    // pixel narrower is not full screen.
    EXPECT_EQ(PVM::IsRootWindowFullScreen(&child, &full), 0);
    EXPECT_TRUE(full);  // judged by its root
    EXPECT_EQ(PVM::IsRootWindowFullScreen(&small, &full), 0);
    EXPECT_FALSE(full);
    HWND offscreen = MakePlainWindow(nullptr, 5000, 5000, 900, 700);
    // full starts true, so the offscreen case proves that the function writes false.
    full = true;
    EXPECT_EQ(PVM::IsRootWindowFullScreen(&offscreen, &full), 0);
    EXPECT_FALSE(full);  // on no monitor

    SetWindowLongPtr(top, kGwlExStyle, kWsExTopmost);
    // Passing the child clears kWsExTopmost from its parent.
    PVM::DropParentTopmost(&child);
    EXPECT_EQ(GetWindowLongPtr(top, kGwlExStyle) & kWsExTopmost, 0);

    SetCapture(top);
    EXPECT_EQ(PVM::ReleaseMouse(), 0);
    EXPECT_EQ(GetCapture(), nullptr);

    ShowWindow(top, kSwShow);
    ShowWindow(small, kSwShow);
    EnableWindow(small, false);  // already disabled: not listed
    PVM::KCDisabledWindows record;
    GetWindowThreadProcessId(top, &record.processId);
    // The callback lists and disables each visible, enabled top-level window of record.processId.
    // The child is not top-level, and offscreen was never shown.
    EnumWindows(&PVM::DisableProcessWindowsProc, reinterpret_cast<LParam>(&record));
    EXPECT_EQ(record.windows, std::vector<HWND>{top});  // visible, enabled and ours; offscreen is hidden
    EXPECT_FALSE(IsWindowEnabled(top));
    PVM::KCDisabledWindows strangers;
    // A process id that owns none of these windows lists nothing and leaves top enabled.
    strangers.processId = record.processId + 1;
    EnableWindow(top, true);
    EnumWindows(&PVM::DisableProcessWindowsProc, reinterpret_cast<LParam>(&strangers));
    EXPECT_TRUE(strangers.windows.empty());
    EXPECT_TRUE(IsWindowEnabled(top));
}

}  // namespace
