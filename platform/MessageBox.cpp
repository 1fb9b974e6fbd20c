// platform/MessageBox.cpp: message boxes, push buttons and static texts (see MessageBox.h).
#include "platform/MessageBox.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Display.h"
#include "platform/DisplayBackend.h"
#include "platform/Errors.h"
#include "platform/Input.h"
#include "platform/Paint.h"
#include "platform/WindowExtras.h"

namespace kvplat {

namespace {

constexpr const char* kDialogClass = "#32770";
constexpr const char* kButtonClass = "Button";
constexpr const char* kStaticClass = "Static";
constexpr uint32_t kFace = 0xF0F0F0, kButtonFace = 0xE1E1E1, kButtonPressed = 0xCCE4F7, kEdge = 0xADADAD,
                   kFocusEdge = 0x0078D7, kInk = 0x000000;
constexpr int kMargin = 12, kButtonWidth = 80, kButtonHeight = 24, kButtonGap = 8;
constexpr uint32_t kWsCaption = 0x00C00000u;

// What a box's window keeps (its user data).
struct BoxState {
    uint32_t style = 0;
    int result = 0;
    bool done = false;
};

// A button's pressed state is kept in its extra bytes (offset 0).

std::vector<std::string> Lines(const std::string& text) {
    // Splits on each '\n' and drops one trailing '\r' per line, so there is always at least one
    // line: "a\r\nb\n" gives "a", "b" and an empty third line, which still adds a line's height to
    // the box.
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

std::string TextOf(WindowHandle w) {
    std::string text;
    GetWindowText(w, text);
    return text;
}

int ControlId(WindowHandle w) { return static_cast<int>(GetWindowLongPtr(w, kGwlpId)); }

// In a box made by MessageBox, the user data points at the BoxState on MessageBox's stack; it is
// zero, so null here, once MessageBox has cleared it.
BoxState* StateOf(WindowHandle box) { return reinterpret_cast<BoxState*>(GetWindowLongPtr(box, kGwlpUserData)); }

bool HasCancel(uint32_t style) {
    // The low four bits of the style pick the button set, the same bits AnswersOf switches on.
    const uint32_t type = style & 0xF;
    return type == kMbOkCancel || type == kMbYesNoCancel || type == kMbRetryCancel || type == kMbCancelTryContinue;
}

void EndBox(WindowHandle box, int id) {
    // A null state means the box is being torn down; the done check makes the first chosen button
    // win and later ones do nothing.
    if (BoxState* s = StateOf(box); s && !s->done) {
        s->result = id;
        s->done = true;
        // GetMessage in MessageBox's loop may be blocked; the posted message makes it return so
        // the loop checks done again.
        PostMessage(box, kWmNull, 0, 0);  // wakes the box's loop
    }
}

// Escape and the desktop's close: Cancel, or OK for a box of one button.
void CloseBox(WindowHandle box) {
    // Buttons also live in other dialogs, whose user data is theirs.
    std::string cls;
    // Escape on a Button also reaches here, and the parent may be some other dialog whose user
    // data is not a BoxState, so only this class is trusted.
    if (!GetClassName(box, cls) || cls != kDialogClass)
        return;
    BoxState* s = StateOf(box);
    if (!s)
        return;
    // Boxes with more than one button and no Cancel, such as Yes/No or Abort/Retry/Ignore, ignore
    // Escape and close.
    if (HasCancel(s->style))
        EndBox(box, kIdCancel);
    else if ((s->style & 0xF) == kMbOk)
        EndBox(box, kIdOk);
}

void Click(WindowHandle button) {
    WindowHandle box = GetParent(button);
    const int id = ControlId(button);
    // The low word of wParam is the control id and the high word is BN_CLICKED. The id is cut to
    // 16 bits, so -1 would arrive as 0xFFFF. The message is sent, not posted, so EndBox has run
    // when Click returns.
    SendMessage(box, kWmCommand, static_cast<WParam>(static_cast<uint16_t>(id)) | (WParam{kBnClicked} << 16),
                reinterpret_cast<LParam>(button));
}

LResult ButtonProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
    switch (m) {
    case kWmPaint: {
        PaintStruct ps;
        BeginPaint(w, &ps);
        Rect r{};
        GetClientRect(w, &r);
        // Offset 0 of the extra bytes is nonzero between a button-down on this button and the next
        // button-up.
        const bool pressed = GetWindowLongPtr(w, 0) != 0;
        DisplayFill(w, r, pressed ? kButtonPressed : kButtonFace);
        DisplayFrame(w, r, GetFocus() == w ? kFocusEdge : kEdge);
        int32_t tw = 0, th = 0;
        const std::string text = TextOf(w);
        MeasureControlText(text.c_str(), &tw, &th);
        // The text is centred in the client area; text wider than the button gives a negative x
        // and is clipped.
        DisplayText(w, (r.right - tw) / 2, (r.bottom - th) / 2, text, kInk);
        EndPaint(w, &ps);
        return 0;
    }
    case kWmLButtonDown:
        // Capture makes the button-up come back here even when it is released outside the button.
        SetCapture(w);
        SetFocus(w);
        SetWindowLongPtr(w, 0, 1);
        InvalidateRect(w, nullptr, false);
        return 0;
    case kWmLButtonUp: {
        const bool pressed = GetWindowLongPtr(w, 0) != 0;
        SetWindowLongPtr(w, 0, 0);
        if (GetCapture() == w)
            ReleaseCapture();
        InvalidateRect(w, nullptr, false);
        Rect r{};
        GetClientRect(w, &r);
        // lParam holds client coordinates as signed 16-bit halves; with capture they can be
        // negative or past the edge.
        const int x = static_cast<int16_t>(lp & 0xFFFF), y = static_cast<int16_t>((lp >> 16) & 0xFFFF);
        // A click needs both the press to have started here and the release to be inside, so
        // dragging off the button cancels it.
        if (pressed && x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            Click(w);
        return 0;
    }
    case kWmKeyDown:
        // MessageBox focuses the default button, so Enter or Space chooses it unless focus was
        // moved.
        if (wp == static_cast<WParam>(kVkReturn) || wp == static_cast<WParam>(kVkSpace))
            Click(w);
        else if (wp == static_cast<WParam>(kVkEscape))
            CloseBox(GetParent(w));
        return 0;
    case kWmSetFocus:
    case kWmKillFocus:
        // The frame colour depends on focus, so the button is repainted when focus arrives or
        // leaves.
        InvalidateRect(w, nullptr, false);
        return 0;
    default:
        return DefWindowProc(w, m, wp, lp);
    }
}

LResult StaticProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
    if (m != kWmPaint)
        return DefWindowProc(w, m, wp, lp);
    PaintStruct ps;
    BeginPaint(w, &ps);
    Rect r{};
    GetClientRect(w, &r);
    DisplayFill(w, r, kFace);
    int32_t y = 0;
    // Lines are drawn from the top with no wrapping, each advancing by its own measured height,
    // matching the height MessageBox computed.
    for (const std::string& line : Lines(TextOf(w))) {
        int32_t lw = 0, lh = 0;
        MeasureControlText(line.c_str(), &lw, &lh);
        DisplayText(w, 0, y, line, kInk);
        y += lh;
    }
    EndPaint(w, &ps);
    return 0;
}

LResult BoxProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
    switch (m) {
    case kWmPaint:
        DisplayPaintFlat(w, kFace);
        return 0;
    case kWmCommand:
        // Only BN_CLICKED notifications end the box, and the chosen result is the id in the low
        // word.
        if (((wp >> 16) & 0xFFFF) == kBnClicked)
            EndBox(w, static_cast<int>(wp & 0xFFFF));
        return 0;
    case kWmClose:
        // Close does not destroy the box; CloseBox chooses Cancel or OK, or does nothing.
        CloseBox(w);
        return 0;
    case kWmKeyDown:
        if (wp == static_cast<WParam>(kVkEscape))
            CloseBox(w);
        return 0;
    default:
        return DefWindowProc(w, m, wp, lp);
    }
}

// The classes are registered on first use (and again after a test reset of the window
// system); a second registration by a racing thread fails harmlessly.
void RegisterClasses() {
    const struct {
        const char* name;
        WindowProc proc;
        int extra;
    } classes[] = {{kDialogClass, &BoxProc, 0}, {kButtonClass, &ButtonProc, 8}, {kStaticClass, &StaticProc, 0}};
    for (const auto& c : classes) {
        WindowClassInfo info;
        // A class that is already registered is left as it is.
        if (GetClassInfo(nullptr, c.name, &info))
            continue;
        info.style = kCsGlobalClass;
        info.proc = c.proc;
        info.windowExtra = c.extra;  // a button's pressed state
        info.name = c.name;
        RegisterClass(info);
    }
}

struct Answers {
    int count;
    int ids[3];
    const char* texts[3];
};

Answers AnswersOf(uint32_t style) {
    switch (style & 0xF) {
    // ids and texts run in the same order as the buttons from left to right, and defaultIndex
    // indexes both.
    case kMbOkCancel: return {2, {kIdOk, kIdCancel}, {"OK", "Cancel"}};
    case kMbAbortRetryIgnore: return {3, {kIdAbort, kIdRetry, kIdIgnore}, {"Abort", "Retry", "Ignore"}};
    case kMbYesNoCancel: return {3, {kIdYes, kIdNo, kIdCancel}, {"Yes", "No", "Cancel"}};
    case kMbYesNo: return {2, {kIdYes, kIdNo}, {"Yes", "No"}};
    case kMbRetryCancel: return {2, {kIdRetry, kIdCancel}, {"Retry", "Cancel"}};
    case kMbCancelTryContinue: return {3, {kIdCancel, kIdTryAgain, kIdContinue}, {"Cancel", "Try Again", "Continue"}};
    // kMbOk and any low-nibble value not listed above get the single OK button.
    default: return {1, {kIdOk}, {"OK"}};
    }
}

WindowHandle Child(WindowHandle box, const char* cls, const std::string& text, int id, const Rect& r) {
    // The control id is set after creation through kGwlpId; it is what GetDlgItem and Click read.
    WindowHandle w = CreateWindow(0, cls, text.c_str(), kWsChild | kWsVisible, r.left, r.top, r.right - r.left,
                                  r.bottom - r.top, box, nullptr, nullptr);
    if (w)
        SetWindowLongPtr(w, kGwlpId, id);
    return w;
}

}  // namespace

void RegisterMessageBoxClasses() { RegisterClasses(); }

bool MeasureControlText(const char* text, int32_t* width, int32_t* height) noexcept {
    if (!width || !height) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    try {
        // A null text is measured as empty.
        const std::string t = text ? text : "";
        if (DisplayBackend* d = ActiveDisplay()) {
            d->MeasureText(t, *width, *height);
        } else {
            *width = static_cast<int32_t>(t.size()) * 7;
            *height = 16;
        }
        return true;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

WindowHandle GetDlgItem(WindowHandle dialog, int id) noexcept {
    struct Search {
        WindowHandle dialog;
        int id;
        WindowHandle found;
    } search{dialog, id, nullptr};
    try {
        EnumChildWindows(
            dialog,
            [](WindowHandle w, LParam p) {
                auto* s = reinterpret_cast<Search*>(p);
                // Only direct children of the dialog match, and returning false stops the
                // enumeration at the first match.
                if (GetParent(w) == s->dialog && ControlId(w) == s->id) {
                    s->found = w;
                    return false;
                }
                return true;
            },
            reinterpret_cast<LParam>(&search));
    } catch (const std::exception&) {
        return nullptr;
    }
    return search.found;
}

int MessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t style) {
    // A null owner is allowed and centres the box on the primary monitor; a non-null owner must be
    // a live window.
    if (owner && !IsWindow(owner)) {
        SetLastError(kErrInvalidWindowHandle);
        return 0;
    }
    RegisterClasses();
    const Answers answers = AnswersOf(style);
    int defaultIndex = 0;
    // A default-button flag naming a button the box lacks keeps the first button: kMbDefButton3 on
    // OK/Cancel stays at index 0.
    if ((style & 0xF00) == kMbDefButton2 && answers.count > 1)
        defaultIndex = 1;
    else if ((style & 0xF00) == kMbDefButton3 && answers.count > 2)
        defaultIndex = 2;

    // The size the text and the buttons need.
    const std::string body = text ? text : "";
    int32_t textWidth = 0, textHeight = 0;
    for (const std::string& line : Lines(body)) {
        int32_t w = 0, h = 0;
        MeasureControlText(line.c_str(), &w, &h);
        textWidth = std::max(textWidth, w);
        textHeight += h;
    }
    // For Yes/No/Cancel, rowWidth = 3*80 + 2*8 = 256, so width is at least 256 + 24 = 280; with
    // one 16-pixel text line, height = 12+16+12+24+12 = 76.
    const int32_t rowWidth = answers.count * kButtonWidth + (answers.count - 1) * kButtonGap;
    const int32_t width = std::max({textWidth + 2 * kMargin, rowWidth + 2 * kMargin, 200});
    const int32_t height = kMargin + textHeight + kMargin + kButtonHeight + kMargin;
    Rect area{};
    if (owner) {
        GetWindowRect(owner, &area);
    } else {
        MonitorInfo m;
        GetMonitorInfo(MonitorFromPoint({0, 0}, kMonitorDefaultToPrimary), &m);
        area = m.work;
    }
    // The box is centred over the owner's window or the work area; a box larger than the area gets
    // an origin left of or above it.
    const int32_t x = area.left + (area.right - area.left - width) / 2;
    const int32_t y = area.top + (area.bottom - area.top - height) / 2;

    BoxState state;
    state.style = style;
    WindowHandle box = CreateWindow(0, kDialogClass, caption ? caption : "", kWsPopup | kWsCaption, x, y, width,
                                    height, owner, nullptr, nullptr);
    if (!box)
        return 0;
    // The state lives on this stack frame, which is why the user data is cleared at the end before
    // the box is destroyed.
    SetWindowLongPtr(box, kGwlpUserData, reinterpret_cast<intptr_t>(&state));
    Child(box, kStaticClass, body, -1, {kMargin, kMargin, kMargin + textWidth, kMargin + textHeight});
    WindowHandle defaultButton = nullptr;
    const int32_t row = kMargin + textHeight + kMargin;
    // The buttons are centred as one row below the text.
    int32_t left = (width - rowWidth) / 2;
    for (int i = 0; i < answers.count; ++i) {
        WindowHandle b = Child(box, kButtonClass, answers.texts[i], answers.ids[i],
                               {left, row, left + kButtonWidth, row + kButtonHeight});
        if (i == defaultIndex)
            defaultButton = b;
        left += kButtonWidth + kButtonGap;
    }

    // Before the box is activated, the thread's CBT hooks may change it.
    RunCbtHooks(kHcbtActivate, reinterpret_cast<WParam>(box), 0);
    if (!IsWindow(box))
        return 0;
    if (!IsWindowVisible(box))
        ShowWindow(box, kSwShow);
    SetForegroundWindow(box);
    if (defaultButton)
        SetFocus(defaultButton);

    int result = answers.ids[defaultIndex];
    // Without a display there is no loop and the default button's id is returned at once.
    if (IsDisplayed()) {
        // The owner is disabled while the box runs and enabled again only if it was enabled
        // before.
        const bool ownerEnabled = owner && IsWindowEnabled(owner);
        if (ownerEnabled)
            EnableWindow(owner, false);
        Message m;
        // The loop ends when EndBox sets done, when the box is destroyed, or on WM_QUIT or an
        // error.
        while (!state.done && IsWindow(box)) {
            const int got = GetMessage(&m, nullptr, 0, 0);
            if (got == 0) {
                // The WM_QUIT taken here is posted again with its exit code so the thread's outer
                // loop still ends.
                PostQuitMessage(static_cast<int>(m.wParam));  // the thread's loop ends after the box
                break;
            }
            if (got < 0)
                break;
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        if (ownerEnabled)
            EnableWindow(owner, true);
        // If the box was destroyed without a choice, the default button's id stands.
        if (state.done)
            result = state.result;
    }
    if (IsWindow(box)) {
        // Clearing the user data first makes StateOf return null for any message sent during
        // destruction, so EndBox cannot write to the stack state.
        SetWindowLongPtr(box, kGwlpUserData, 0);
        DestroyWindow(box);
    }
    return result;
}

}  // namespace kvplat
