// KSCLib/LSCmn/Cmn_MessageBox.cpp: message boxes and their button layout.
#include "KSCLib/LSCmn/Cmn_MessageBox.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "KSCLib/IPC/IPC_LockGuard.h"
#include "KSCLib/LSCmn/Cmn_DefaultLog.h"
#include "KSCLib/LSCmn/Cmn_Failure.h"
#include "KSCLib/Shared/LS_Motherboard.h"
#include "platform/Display.h"
#include "platform/Errors.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/WindowExtras.h"
#include "platform/Windows.h"

namespace {
// A value of 0 means no script; any other value stops boxes from being drawn and is the answer of
// every box shown meanwhile.
std::atomic<int> gScriptedAnswer{0};

// The 1-based position of the default button from bits 0xF00, falling back to 1 when the style
// names a button the box lacks; MB_YESNO | MB_DEFBUTTON3 has two buttons, so it gives 1.
int DefaultPosition(uint32_t inStyle, int inCount) {
    const uint32_t d = inStyle & 0xF00;
    if (d == MB_DEFBUTTON2 && inCount > 1)
        return 2;
    if (d == MB_DEFBUTTON3 && inCount > 2)
        return 3;
    return 1;
}
}  // namespace

Cmn_ButtonLayout ButtonLayoutOf(uint32_t inStyle) {
    // The low four bits pick the box type; ids lists the button identifiers in on-screen order (1
    // OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No, 10 Try Again, 11 Continue), and an
    // unknown type has no buttons.
    switch (inStyle & 0xF) {
    case MB_OK:
        return {1, {1, 0, 0}};
    case MB_OKCANCEL:
        return {2, {1, 2, 0}};
    case MB_ABORTRETRYIGNORE:
        return {3, {3, 4, 5}};
    case MB_YESNOCANCEL:
        return {3, {6, 7, 2}};
    case MB_YESNO:
        return {2, {6, 7, 0}};
    case MB_RETRYCANCEL:
        return {2, {4, 2, 0}};
    case MB_CANCELTRYCONTINUE:
        return {3, {2, 10, 11}};
    default:
        return {0, {0, 0, 0}};
    }
}

std::string BoxClipboardText(const char* inText, const char* inCaption, const char* b1, const char* b2,
                             const char* b3) {
    std::string out = std::string(" ----- ") + (inCaption ? inCaption : "") + " ----- " + "\r\n\r\n" + (inText ? inText : "");
    // Trailing line ends of the text are cut so the button row always follows exactly one blank
    // line.
    while (!out.empty() && (out.back() == '\r' || out.back() == '\n'))
        out.pop_back();
    // Three columns: three texts fill all of them; b1 and b2 go to columns 2 and 3; b1 and b3 go
    // to columns 1 and 3; b1 alone goes to column 3.
    const char* col[3] = {"", "", ""};
    if (b1 && b2 && b3) {
        col[0] = b1, col[1] = b2, col[2] = b3;
    } else if (b1 && b2) {
        col[1] = b1, col[2] = b2;
    } else if (b1 && b3) {
        col[0] = b1, col[2] = b3;
    } else if (b1) {
        col[2] = b1;
    }
    auto pad = [](std::string s, size_t n) {
        if (s.size() < n)
            s.append(n - s.size(), ' ');
        return s;
    };
    // Column 1 is padded to 15 characters and column 2 to 4, and the columns are joined by "  |
    // ".
    out += "\r\n\r\n ";
    out += pad(col[0], 15) + "  |  " + pad(col[1], 4) + "  |  " + col[2] + "\r\n";
    return out;
}

bool CopyTextToClipboard(const char* inText, void* inOwner) {
    auto owner = static_cast<kvplat::WindowHandle>(inOwner);
    int retries = 0;
    // Only access-denied failures are retried: the tenth failed open, after nine sleeps of 10 ms,
    // gives false.
    while (!kvplat::OpenClipboard(owner)) {
        const uint32_t error = kvplat::GetLastError();
        if (error != kvplat::kErrAccessDenied) {
            VERIFY_FAILED("error == ERROR_ACCESS_DENIED");
            break;
        }
        if (retries == 9)
            return false;
        ++retries;
        kvplat::Sleep(10);
    }
    kvplat::EmptyClipboard();
    std::string text;
    // A line feed not already preceded by a carriage return gets one, so "a\nb" becomes "a\r\nb"
    // while "a\r\nb" stays as it is.
    for (const char* p = inText ? inText : ""; *p; ++p) {
        if (*p == '\n' && (text.empty() || text.back() != '\r'))
            text += '\r';
        text += *p;
    }
    bool ok = true;
    // The size counts the terminating null, so the clipboard copy ends with one.
    if (!kvplat::SetClipboardData(kvplat::kCfText, text.c_str(), text.size() + 1)) {
        VERIFY_FAILED("::SetClipboardData(CF_TEXT, hglbCopy) != 0");
        ok = false;
    }
    // Closed whether or not setting the data succeeded.
    kvplat::CloseClipboard();
    return ok;
}

namespace {
// The threads that show a box now, and the count of open boxes.
IPC_RecursiveLock& BoxTableLock() {
    // Allocated on the heap and never freed, so the lock stays usable while other statics are
    // destroyed.
    static auto* sLock = new IPC_RecursiveLock;
    return *sLock;
}
std::map<int, int>& BoxThreads() {
    // Maps a thread id to the number of its boxes open now (nested boxes count up); an entry is
    // removed when its count reaches zero.
    static auto* sTable = new std::map<int, int>;
    return *sTable;
}
}  // namespace

namespace {
// The hand-over record for the box hook: one box's at a time, from the moment the hook is
// installed until the hook has laid the box out (the hook lock, held meanwhile).
struct BoxHandOver {
    const char* texts[3] = {nullptr, nullptr, nullptr};
    uint32_t style = 0;
    // The hook writes the box window here so the caller can reach the box while it is open.
    void** boxPlace = nullptr;
    kvplat::HookHandle hook = 0;
    IPC_LockGuard* lock = nullptr;  // the hook lock; the hook releases it
};
IPC_RecursiveLock& HookLock() {
    static auto* sLock = new IPC_RecursiveLock;
    return *sLock;
}
BoxHandOver gHandOver;  // guarded by HookLock

// Lays the box out for its own button texts (see the hook below).
void LayOutBox(kvplat::WindowHandle box, const BoxHandOver& handOver) {
    using namespace kvplat;
    Rect window{}, client{};
    GetWindowRect(box, &window);
    GetClientRect(box, &client);
    Point clientOrigin{0, 0};
    // The client origin on screen gives, with the window rectangle, the height of the frame above
    // the client area.
    ClientToScreen(box, &clientOrigin);
    // Texts (negative control identifiers) grow so that each height minus 2 is a
    // multiple of 13; the last growth moves the buttons down.
    std::vector<WindowHandle> children;
    EnumChildWindows(
        box,
        [](WindowHandle w, LParam p) {
            reinterpret_cast<std::vector<WindowHandle>*>(p)->push_back(w);
            return true;
        },
        reinterpret_cast<LParam>(&children));
    std::vector<int> heights;
    for (WindowHandle child : children) {
        std::string text;
        // Only direct children with a negative control identifier and non-empty text are treated
        // as texts.
        if (GetParent(child) != box || GetWindowLongPtr(child, kGwlpId) >= 0 || !GetWindowText(child, text) ||
            text.empty())
            continue;
        Rect r{};
        GetWindowRect(child, &r);
        Point topLeft{r.left, r.top};
        ScreenToClient(box, &topLeft);
        const int height = r.bottom - r.top;
        // Each text grows on its own: a height of 20 (18 mod 13 = 5) grows by 8 to 28, while a
        // height of 28 stays.
        const int growth = TextGrowth(&height, 1);
        SetWindowPos(child, nullptr, topLeft.x, topLeft.y, r.right - r.left, height + growth,
                     kSwpNoZOrder | kSwpNoActivate);
        heights.push_back(height);
    }
    // The buttons move down by the growth of the last text.
    const int offset = heights.empty() ? 0 : TextGrowth(heights.data(), static_cast<int>(heights.size()));
    // The buttons get their texts; button 1 gives the row.
    const Cmn_ButtonLayout layout = ButtonLayoutOf(handOver.style);
    WindowHandle buttons[3] = {nullptr, nullptr, nullptr};
    std::string texts[3];
    const char* textPointers[3] = {"", "", ""};
    // Buttons are found by the style's identifiers; a given text replaces the system label, and
    // the label then shown is read back and cut to 256 characters for measuring.
    for (int i = 0; i < layout.count; ++i) {
        buttons[i] = GetDlgItem(box, layout.ids[i]);
        if (!buttons[i])
            continue;
        if (handOver.texts[i])
            SetWindowText(buttons[i], handOver.texts[i]);
        GetWindowText(buttons[i], texts[i]);
        if (texts[i].size() > 256)
            texts[i].resize(256);
        textPointers[i] = texts[i].c_str();
    }
    // Without button 1, an 80 by 24 rectangle at the client origin gives the row's top and height.
    Rect first{0, 0, 80, 24};
    if (buttons[0]) {
        GetWindowRect(buttons[0], &first);
        Point topLeft{first.left, first.top};
        ScreenToClient(box, &topLeft);
        // Converted to client coordinates, keeping width and height.
        first = {topLeft.x, topLeft.y, topLeft.x + (first.right - first.left), topLeft.y + (first.bottom - first.top)};
    }
    Cmn_BoxGeometry geometry{};
    geometry.clientWidth = client.right - client.left;
    geometry.windowWidth = window.right - window.left;
    geometry.windowHeight = window.bottom - window.top;
    geometry.button1Top = first.top;
    geometry.button1Height = first.bottom - first.top;
    geometry.offset = offset;
    geometry.clientTop = clientOrigin.y - window.top;
    // Each button's width is its label's measured text width.
    const Cmn_ButtonPlacement p = LayoutButtons(geometry, layout.count, textPointers, [](const char* t) {
        int32_t width = 0, height = 0;
        MeasureControlText(t, &width, &height);
        return static_cast<int>(width);
    });
    for (int i = 0; i < p.count; ++i)
        if (buttons[i])
            SetWindowPos(buttons[i], nullptr, p.x[i], p.y, p.width[i], p.height, kSwpNoZOrder | kSwpNoActivate);
    // The box grows by the added width and moves left by half of it, so its centre stays where it
    // was.
    SetWindowPos(box, nullptr, window.left - p.boxShift, window.top, p.boxWidth, p.boxHeight,
                 kSwpNoZOrder | kSwpNoActivate);
    ShowWindow(box, kSwShowNa);
    if (handOver.boxPlace)
        *handOver.boxPlace = box;
}

// The CBT hook: on the box's first activation it relabels and lays out the buttons, then
// removes itself and releases the hook lock once.
kvplat::LResult BoxHook(int code, kvplat::WParam wParam, kvplat::LParam lParam) {
    // Only an activation while a hand-over is pending is handled; every other event, and any after
    // the record was reset, passes straight on.
    if (code != kvplat::kHcbtActivate || !gHandOver.hook)
        return kvplat::CallNextHookEx(0, code, wParam, lParam);
    LayOutBox(reinterpret_cast<kvplat::WindowHandle>(wParam), gHandOver);
    // The next hook runs before this one removes itself; deleting the guard then releases HookLock
    // so the next box can install its hook.
    const kvplat::LResult result = kvplat::CallNextHookEx(0, code, wParam, lParam);
    kvplat::UnhookWindowsHookEx(gHandOver.hook);
    // The lock pointer is saved because the reset clears the record.
    IPC_LockGuard* lock = gHandOver.lock;
    gHandOver = BoxHandOver{};
    delete lock;
    return result;
}

// A drawn box whose hook lays it out, on a display.
int ShowDrawnBox(void* inOwner, void** outBox, const char* inText, const char* inCaption, uint32_t inStyle,
                 const char* inButton1, const char* inButton2, const char* inButton3) {
    // The guard is on the heap because the hook releases it, not the end of this scope; other
    // threads wait here until the current box has been laid out.
    auto* lock = new IPC_LockGuard(HookLock());
    gHandOver.texts[0] = inButton1;
    gHandOver.texts[1] = inButton2;
    gHandOver.texts[2] = inButton3;
    gHandOver.style = inStyle;
    gHandOver.boxPlace = outBox;
    gHandOver.lock = lock;
    const kvplat::HookHandle hook = kvplat::SetWindowsHookEx(kvplat::kWhCbt, &BoxHook, nullptr, 0);
    gHandOver.hook = hook;
    // Blocks until the box closes; the hook runs inside this call, on the box's first activation.
    const int answer = kvplat::MessageBox(static_cast<kvplat::WindowHandle>(inOwner), inText, inCaption,
                                          inStyle | MB_SETFOREGROUND);
    // A box that never came up leaves the hook installed: take it back, with the lock.
    if (hook && gHandOver.hook == hook) {
        kvplat::UnhookWindowsHookEx(hook);
        gHandOver = BoxHandOver{};
        delete lock;
    } else if (!hook) {
        gHandOver = BoxHandOver{};
        delete lock;
    }
    return answer;
}
}  // namespace

int ShowMessageBox(void* inOwner, void** outBox, const char* inText, const char* inCaption, uint32_t inStyle,
                   const char* inButton1, const char* inButton2, const char* inButton3) {
    // On the embedded console in test mode, the box's content also goes to the clipboard before
    // the box is shown.
    if (IsEmbeddedConsole() && IsTestModeActive())
        CopyTextToClipboard(BoxClipboardText(inText, inCaption, inButton1, inButton2, inButton3).c_str(), inOwner);
    // The log is flushed so that its entries are written out before a box that can block for a
    // long time.
    Cmn_DefaultLog::Instance().Flush();
    const int self = IPC_CurrentThreadId();
    {
        IPC_LockGuard guard(BoxTableLock());
        ++BoxThreads()[self];
    }
    const Cmn_ButtonLayout layout = ButtonLayoutOf(inStyle);
    // A scripted answer skips drawing even when a display exists.
    if (gScriptedAnswer.load() == 0 && kvplat::IsDisplayed()) {
        const int answer =
            ShowDrawnBox(inOwner, outBox, inText, inCaption, inStyle, inButton1, inButton2, inButton3);
        // The handle stored by the hook belongs to a box that is closed now, so it is cleared.
        if (outBox)
            *outBox = nullptr;
        IPC_LockGuard guard(BoxTableLock());
        if (--BoxThreads()[self] == 0)
            BoxThreads().erase(self);
        return answer;
    }
    // No display: the box is logged and answered by the script or by its default button.
    int answer = gScriptedAnswer.load();
    if (answer == 0)
        answer = layout.count ? layout.ids[DefaultPosition(inStyle, layout.count) - 1] : 1;
    auto text = [](const char* t) { return t ? t : "empty"; };
    LogPrintf("MessageBox (no display): TITLE=%s\n MSG=%s\n ACTIONS= [ %s ] [ %s ] [ %s ]\n answer=%d\n",
              inCaption ? inCaption : "", inText ? inText : "", text(inButton1), text(inButton2), text(inButton3), answer);
    if (outBox)
        *outBox = nullptr;
    {
        IPC_LockGuard guard(BoxTableLock());
        if (--BoxThreads()[self] == 0)
            BoxThreads().erase(self);
    }
    return answer;
}

int ShowTestModeMessageBox(const char* inText, const char* inCaption, uint32_t inStyle, const char* b1,
                           const char* b2, const char* b3) {
    const Cmn_ButtonLayout layout = ButtonLayoutOf(inStyle);
    // Outside automatic test mode a box is shown and its identifier mapped back to a 1-based
    // position, so No (7) in MB_YESNOCANCEL gives 2; an identifier not in the layout gives 0.
    if (!IsAutomaticTestMode()) {
        const int id = ShowMessageBox(nullptr, nullptr, inText, inCaption, inStyle, b1, b2, b3);
        for (int i = 0; i < layout.count; ++i)
            if (id == layout.ids[i])
                return i + 1;
        return 0;
    }
    auto text = [](const char* t) { return t ? t : "empty"; };
    LogPrintf("MessageBox: TITLE=%s\n MSG=%s\n ACTIONS= [ %s ] [ %s ] [ %s ]\n", inText, inCaption, text(b1), text(b2),
              text(b3));
    const int n = layout.count;
    const uint32_t d = inStyle & 0xF00;
    // The default-button bits count only when the box has that many buttons; otherwise, as with
    // MB_DEFBUTTON3 on two buttons, the first button is taken with the last message.
    if (d == MB_DEFBUTTON2 && n > 1) {
        LogPrintf("MessageBox: performing default action =%s\n", text(b2));
        return 2;
    }
    if (d == MB_DEFBUTTON3 && n > 2) {
        LogPrintf("MessageBox: performing default action =%s\n", text(b3));
        return 3;
    }
    if ((d == 0 && n >= 1) || n == 1) {
        LogPrintf("MessageBox: performing default action =%s\n", text(b1));
        return 1;
    }
    LogPrintf("MessageBox: no default action specified, selecting first button =%s\n", text(b1));
    return 1;
}

Cmn_ButtonPlacement LayoutButtons(const Cmn_BoxGeometry& inBox, int inCount, const char* const inTexts[3],
                                  const std::function<int(const char*)>& inMeasure) {
    Cmn_ButtonPlacement p{};
    // Clamped to 0 to 3 because the arrays hold three buttons.
    p.count = std::clamp(inCount, 0, 3);
    int sum = 0;
    for (int i = 0; i < p.count; ++i) {
        p.width[i] = std::max(inMeasure(inTexts[i] ? inTexts[i] : ""), 60);
        sum += p.width[i];
    }
    // The row starts 8 wider than the client area and the box grows by 8; when the widths plus 50
    // need more, both grow to that: client width 300 and three widths of 120 (sum 360) give W 410
    // and dw 110.
    int W = inBox.clientWidth + 8;
    int dw = 8;
    if (sum + 50 > W) {
        W = sum + 50;
        dw = W - inBox.clientWidth;
    }
    p.y = inBox.button1Top + inBox.offset;
    p.height = inBox.button1Height;
    p.boxHeight = inBox.windowHeight + inBox.offset;
    int gap = 15;
    if (p.count == 1) {
        // A single button is centred.
        p.x[0] = (W - p.width[0]) / 2;
    } else if (p.count == 2) {
        // Two buttons keep a gap of 15 unless the spare space is under 45, then a third of it; W
        // 308 with two 60-wide buttons gives space 188 and x 86 and 161.
        const int space = W - p.width[0] - p.width[1];
        if (space < 45)
            gap = space / 3;
        p.x[0] = (space - gap) / 2;
        p.x[1] = p.x[0] + gap + p.width[0];
    } else if (p.count == 3) {
        // Three buttons keep gaps of 15 unless the spare width is under 60, then a quarter of it;
        // in the example above rest 50 gives gap 12 and x 13, 145 and 277.
        const int rest = W - sum;
        if (rest < 60)
            gap = rest / 4;
        p.x[0] = (W - 2 * gap - sum) / 2;
        p.x[1] = p.x[0] + gap + p.width[0];
        p.x[2] = p.x[0] + 2 * gap + p.width[0] + p.width[1];
    }
    if ((p.count == 1 || p.count == 2) && (!inTexts[0] || !*inTexts[0]))
        p.boxHeight = inBox.clientTop + p.y;
    p.boxWidth = inBox.windowWidth + dw;
    p.boxShift = dw / 2;
    return p;
}

int TextGrowth(const int* inTextHeights, int inCount) {
    int growth = 0;
    for (int i = 0; i < inCount; ++i) {
        const int h = inTextHeights[i];
        // For h of 2 or more, the rest brings h - 2 up to the next multiple of 13; heights below 2
        // grow to 2. Each pass overwrites growth, so only the last text's rest is kept.
        const int rest = h < 2 ? 2 - h : (13 - (h - 2) % 13) % 13;
        growth = rest;
    }
    // A rest above 12 comes only from a height below -10, and such a growth is returned as 0.
    return growth <= 12 ? growth : 0;
}

// A nonzero identifier makes later boxes skip drawing and answer it; 0 brings drawing back.
void TestSetMessageBoxAnswer(int inId) { gScriptedAnswer.store(inId); }
