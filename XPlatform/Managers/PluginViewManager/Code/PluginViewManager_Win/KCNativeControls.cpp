// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeControls.cpp:
// standard controls over a view and the in-place text entry (see KCNativeControls.h).
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeControls.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "XPlatform/Managers/PluginViewManager/Code/PVMCodes.h"
#include "foundation/KUValidatable.h"
#include "platform/Controls.h"
#include "platform/Cursors.h"
#include "platform/Errors.h"
#include "platform/Gdi.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/WindowExtras.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

using namespace kvplat;

namespace {

// The module's control font. Windows made with an earlier font keep it: a font is
// deleted only when no living control uses it any more.
struct FontUse {
    FontHandle font;
    std::vector<HWND> users;
};
std::mutex gFontLock;
// The font the last control was given. The sweep never deletes it, even when it has no users left.
FontHandle gControlFont = nullptr;
std::vector<FontUse> gFonts;

// Drops destroyed windows from each font's user list, then deletes each font that has no living
// user, unless it is the current control font. Callers must hold gFontLock.
void SweepFontsLocked() {
    for (auto it = gFonts.begin(); it != gFonts.end();) {
        auto& users = it->users;
        users.erase(std::remove_if(users.begin(), users.end(), [](HWND w) { return !IsWindow(w); }), users.end());
        if (users.empty() && it->font != gControlFont) {
            DeleteObject(it->font);
            it = gFonts.erase(it);
        } else {
            ++it;
        }
    }
}

// A new control font of the height; the window is recorded as its user.
FontHandle NewControlFont(int32_t height, HWND window) {
    static const char16_t kFace[] = u"MS Shell Dlg";
    FontHandle font = CreateFontW(height, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kFace);
    std::lock_guard<std::mutex> lock(gFontLock);
    // A failed creation leaves gControlFont null, so the sweep below may then delete the previous
    // font once its windows are gone.
    gControlFont = font;
    if (font)
        gFonts.push_back({font, {window}});
    // The sweep runs after the current font is replaced, so the font before it can be deleted here
    // if no living control uses it.
    SweepFontsLocked();
    return font;
}

// The window under a screen point: the topmost visible top-level window holding it, then
// its deepest visible child there.
HWND WindowAtPoint(Point p) {
    struct Search {
        Point p;
        HWND found;
    } search{p, nullptr};
    const auto hit = [](HWND w, const Point& pt) {
        Rect r{};
        return IsWindowVisible(w) && GetWindowRect(w, &r) && pt.x >= r.left && pt.x < r.right && pt.y >= r.top &&
               pt.y < r.bottom;
    };
    EnumWindows(
        [](HWND w, LParam lp) {
            auto* s = reinterpret_cast<Search*>(lp);
            Rect r{};
            if (IsWindowVisible(w) && GetWindowRect(w, &r) && s->p.x >= r.left && s->p.x < r.right &&
                s->p.y >= r.top && s->p.y < r.bottom) {
                s->found = w;
                // Returning false stops the enumeration at the first hit.
                return false;
            }
            return true;
        },
        reinterpret_cast<LParam>(&search));
    // Descends one level at a time into the first visible child holding the point, and stops at a
    // window that has none.
    for (HWND w = search.found; w;) {
        HWND deeper = nullptr;
        for (HWND c = GetWindow(w, kGwChild); c; c = GetNextWindow(c, kGwHwndNext))
            if (hit(c, p)) {
                deeper = c;
                break;
            }
        if (!deeper)
            return w;
        w = deeper;
    }
    return nullptr;
}

// A null window, or a failed lookup (thread id 0), counts as not of this process.
bool OfThisProcess(HWND w) {
    uint32_t pid = 0;
    return w && GetWindowThreadProcessId(w, &pid) != 0 && pid == GetCurrentProcessId();
}

// A failed read leaves the text empty, and the empty text is stored.
void ReadText(KCTextEntryControl* record, KCTextEntryResult* result) {
    std::string text;
    GetTextEntryText(record->window, text);
    result->text = std::string_view(text);  // cut at 511 bytes
}

// The length of the control's text in UTF-16 units (all of it: a limit above 255 holds too).
size_t TextLength(HWND w) {
    std::string text;
    GetWindowText(w, text);
    return ToUtf16(text).size();
}

bool Allowed(const std::u16string& set, char16_t c) { return set.find(c) != std::u16string::npos; }

// WM_CHAR filtering: true when the character is consumed.
bool ConsumeChar(HWND w, KCTextEntryControl* record, char16_t c) {
    // Backspace, Tab and Escape always reach the edit's own procedure unfiltered.
    if (c == 8 || c == 9 || c == 27)
        return false;
    // Enter is swallowed so the multiline edit never inserts a line break; Enter is reported
    // through the key-down event instead.
    if (c == 13)
        return true;
    const std::u16string set = ToUtf16(std::string_view(record->allowedCharacters));
    if (c == 22) {  // Ctrl+V: every character of the pasted text must be allowed
        std::string data;
        // When the clipboard cannot be opened, or holds no text, the paste is checked as empty.
        if (OpenClipboard(w)) {
            if (!GetClipboardData(kCfText, data))
                data.clear();
            CloseClipboard();
        }
        if (const size_t zero = data.find('\0'); zero != std::string::npos)
            data.resize(zero);
        const std::u16string pasted = ToUtf16(data);
        // A single disallowed character rejects the whole paste.
        for (char16_t p : pasted)
            if (!Allowed(set, p))
                return true;
        if (set.empty())
            return true;
        // The paste must fit the limit too (what it replaces is given back).
        if (record->maximumLength > 0) {
            uint32_t start = 0, end = 0;
            SendMessage(w, kEmGetSel, reinterpret_cast<WParam>(&start), reinterpret_cast<LParam>(&end));
            // The length after the paste is the current length minus the selection plus the pasted
            // units. Example: 5 units with 2 selected, pasting 3, gives 6; with a limit of 5 the
            // paste is consumed.
            const size_t after = TextLength(w) - std::min<size_t>(end - start, TextLength(w)) + pasted.size();
            if (after > static_cast<size_t>(record->maximumLength))
                return true;
        }
        return false;
    }
    if (!set.empty() && !Allowed(set, c))
        return true;
    // At the limit, a typed character is refused unless a selection is there to be replaced.
    // Example: limit 3 and "123" with no selection is refused; with "2" selected it passes.
    if (record->maximumLength > 0 && TextLength(w) >= static_cast<size_t>(record->maximumLength)) {
        uint32_t start = 0, end = 0;
        SendMessage(w, kEmGetSel, reinterpret_cast<WParam>(&start), reinterpret_cast<LParam>(&end));
        if (start == end)
            return true;
    }
    return false;
}

LResult SubclassedMessage(HWND w, uint32_t message, WParam wp, LParam lp, KCTextEntryControl* record,
                          WindowProc old) {
    KCTextEntryResult* result = record->result;
    if (message == kWmNcDestroy) {
        // Destroyed with its parent before the edit ended: it ends now, without a result.
        const LResult r = CallWindowProc(old, w, message, wp, lp);
        if (result && result->active) {
            result->active = 0;
            if (result->completionCallback && result->userData) {
                result->pending = 0;
                result->completionCallback(result->userData, result);
            }
        }
        // With no window, a later DestroyTextEntry returns at once. ended lets EditBoxSubclassProc
        // free the record when freeWhenEnded is set.
        record->window = nullptr;
        record->ended = true;
        return r;
    }
    // Once the result is inactive, every message except the final destroy is swallowed and returns
    // 0.
    if (result && !result->active)
        return 0;
    KCNativeMessage native{w, message, static_cast<uint64_t>(wp), static_cast<int64_t>(lp), 0};
    switch (message) {
    // Focus loss goes only to the dispatcher; the edit's own procedure never sees it.
    case kWmKillFocus:
    case kPVMMsgKillFocus:
        if (record->dispatcher && record->dispatcher->IsConnected())
            record->dispatcher->OnFocusLost();
        return 0;
    case kWmKeyDown:
    case kWmKeyUp: {
        // A key the dispatcher does not handle is also posted to the parent while the entry lasts,
        // and the edit still processes it below.
        const bool handled = record->dispatcher && record->dispatcher->IsConnected() &&
                             record->dispatcher->HandleNativeMessage(native);
        if (!handled && !record->ended)
            PostMessage(GetParent(w), message, wp, lp);
        break;
    }
    case kWmChar:
        // Only the low 16 bits of wParam are taken, as one UTF-16 unit.
        if (ConsumeChar(w, record, static_cast<char16_t>(wp & 0xFFFF)))
            return 0;
        break;
    // DestroyTextEntry sends this message, so the completion callback runs while the subclass is
    // still installed.
    case kPVMMsgEditEnded:
        if (result) {
            result->active = 0;
            if (result->completionCallback && result->userData) {
                result->pending = 0;
                result->completionCallback(result->userData, result);
            }
        }
        return 0;
    default:
        break;
    }
    // When the window no longer exists, the original procedure is not called.
    return IsWindow(w) ? CallWindowProc(old, w, message, wp, lp) : 0;
}

}  // namespace

KCTextEntryControl::KCTextEntryControl() : dispatcher(new KCDispatcherWIN) {}
// The result is freed only when ownsResult is set. The dispatcher is always freed.
KCTextEntryControl::~KCTextEntryControl() {
    delete dispatcher;
    if (ownsResult)
        delete result;
}

int CreateNativeControl(const PVMControlCreationOptions& options, KCTextEntryControl* out) {
    if (!out)
        return -2000;
    out->window = nullptr;
    RegisterControlClasses();
    const char* cls = nullptr;
    uint32_t style = 0;
    switch (options.kind) {
    case kControlStaticText:
        cls = "STATIC";
        style = kWsChild | kSsCenter;
        break;
    case kControlTextEntry:
        cls = "EDIT";
        style = kWsChild | kWsVisible | kWsBorder | kEsMultiline | kEsAutoHScroll;
        out->allowedCharacters = options.allowedCharacters;
        out->maximumLength = options.maximumLength;
        break;
    case kControlPushButton:
        cls = "BUTTON";
        // Only control id 1 gets the default push-button style.
        style = options.controlId == 1 ? (kWsChild | kBsDefPushButton) : kWsChild;
        break;
    case kControlCheckBox:
        cls = "BUTTON";
        style = kWsChild | kBsAutoCheckBox;
        break;
    default:
        return -2000;
    }
    const KURect<short>& r = options.rect;
    HWND parent = options.parent ? *options.parent : nullptr;
    // The size uses absolute differences, so a rect given right-to-left still has a positive width
    // and height.
    HWND w = CreateWindow(0, cls, options.text.c_str(), style, r.left, r.top, std::abs(r.right - r.left),
                          std::abs(r.bottom - r.top), parent, nullptr, nullptr);
    if (!w)
        return -2000;
    // User data is cleared first, so during destruction EditBoxSubclassProc finds no record and
    // passes every message to the original procedure.
    const auto fail = [&](int code) {
        SetWindowLongPtr(w, kGwlpUserData, 0);
        DestroyWindow(w);
        out->window = nullptr;
        return code;
    };
    out->window = w;
    if (options.kind == kControlTextEntry) {
        auto old = reinterpret_cast<WindowProc>(GetWindowLongPtr(w, kGwlpWndProc));
        // The original procedure is stored before the swap, because EditBoxSubclassProc reads it
        // on every message. Until the user data is set, messages go straight to the original
        // procedure.
        SetProp(w, kEditBoxSubClassingProp, reinterpret_cast<void*>(old));
        SetWindowLongPtr(w, kGwlpWndProc, reinterpret_cast<intptr_t>(&EditBoxSubclassProc));
        SetWindowLongPtr(w, kGwlpUserData, reinterpret_cast<intptr_t>(out));
        // A previously owned result is freed, unless it is the very record being installed.
        if (out->ownsResult && out->result != options.callbackContext)
            delete out->result;
        out->result = static_cast<KCTextEntryResult*>(options.callbackContext);
        out->ended = false;
        if (const int code = out->dispatcher->SetEventCallback(out, options.callbackContext, options.eventCallback))
            return fail(code);
        // selectAll selects the whole text; otherwise the caret goes after the initial text,
        // counted in UTF-16 units ("12" puts it at 2).
        if (options.selectAll) {
            SendMessage(w, kEmSetSel, 0, -1);
        } else {
            const auto n = static_cast<WParam>(ToUtf16(std::string_view(options.text)).size());
            SendMessage(w, kEmSetSel, n, static_cast<LParam>(n));
        }
    }
    // SetWindowLongPtr returns the previous value, which can be 0. Clearing the last error first
    // is what tells that 0 apart from a failure.
    SetLastError(0);
    if (SetWindowLongPtr(w, kGwlpId, options.controlId) == 0 && GetLastError() != 0)
        return fail(ConvertLastErrorWIN());
    // The font height is the rect height: top 10 and bottom 30 gives 20.
    if (FontHandle font = NewControlFont(r.bottom - r.top, w)) {
        out->font = reinterpret_cast<uint64_t>(font);
        SendMessage(w, kWmSetFont, reinterpret_cast<WParam>(font), 1);
    }
    ShowWindow(w, kSwShow);
    if (options.kind == kControlTextEntry) {
        SetFocus(w);
        // The foreground window is told that an entry now exists.
        if (HWND active = GetForegroundWindow())
            SendMessage(active, kPVMMsgEditCreated, 0, 0);
    }
    return 0;
}

namespace {

// The options every control of a view starts from: at least 13 high, the text never null.
PVMControlCreationOptions ControlOptions(int32_t kind, int32_t controlId, HWND* parent, const KURect<short>& rect,
                                         const char* text) {
    PVMControlCreationOptions o;
    o.kind = kind;
    o.controlId = controlId;
    o.rect = rect;
    // Raises a short rect to 13 high: top 10 and bottom 15 becomes bottom 23.
    if (o.rect.bottom - o.rect.top < 13)
        o.rect.bottom = static_cast<short>(o.rect.top + 13);
    o.parent = parent;
    o.text = text ? text : "";
    return o;
}

}  // namespace

int CreateStaticText(HWND* parent, const KURect<short>& rect, const char* text, KCTextEntryControl* out) {
    return CreateNativeControl(ControlOptions(kControlStaticText, 5, parent, rect, text), out);
}

int CreateTextEntry(HWND* parent, const KURect<short>& rect, const char* initialText, int32_t selectAll,
                    const char* allowedCharacters, int32_t maximumLength, KCTextEntryResult* result,
                    KCTextEntryControl* out) {
    PVMControlCreationOptions o = ControlOptions(kControlTextEntry, 4, parent, rect, initialText);
    o.selectAll = selectAll;
    o.allowedCharacters = allowedCharacters ? allowedCharacters : "";
    o.maximumLength = maximumLength;
    o.eventCallback = &TextEntryEventCallback;
    // The same result record becomes both the control's result and the dispatcher's context.
    o.callbackContext = result;
    return CreateNativeControl(o, out);
}

uint32_t DestroyTextEntry(KCTextEntryControl* record) {
    if (!record || !record->window)
        return 0;
    HWND w = record->window;
    SendMessage(w, kPVMMsgEditEnded, 0, 0);
    // The original procedure and the property are restored before destruction, so the destroy
    // messages bypass the subclass.
    if (void* old = GetProp(w, kEditBoxSubClassingProp))
        SetWindowLongPtr(w, kGwlpWndProc, reinterpret_cast<intptr_t>(old));
    RemoveProp(w, kEditBoxSubClassingProp);
    SetWindowLongPtr(w, kGwlpUserData, 0);
    // On failure the record keeps its window.
    if (!DestroyWindow(w))
        return GetLastError();
    record->window = nullptr;
    return 0;
}

int GetTextEntryText(HWND window, std::string& out) {
    out.clear();
    std::string text;
    if (!GetWindowText(window, text))
        return ConvertLastErrorWIN();
    std::u16string units = ToUtf16(text);
    // The text is cut at 1024 UTF-16 units before conversion, so the UTF-8 can be longer than 1024
    // bytes.
    if (units.size() > 1024)
        units.resize(1024);
    Utf16ToUtf8(units, out);
    return 0;
}

int ClientToScreenPoint(HWND* holder, const KTPoint& point, KTPoint* out) {
    if (!holder)
        return kPVMErrNoView;
    Point p{static_cast<int32_t>(point.h), static_cast<int32_t>(point.v)};
    if (!ClientToScreen(*holder, &p))
        return ConvertLastErrorWIN();
    // x = 70000 gives 70000 & 0xFFFF = 4464; x = -5 stays -5.
    if (out)
        *out = {static_cast<float>(static_cast<int16_t>(p.x & 0xFFFF)),
                static_cast<float>(static_cast<int16_t>(p.y & 0xFFFF))};
    return 0;
}

LResult EditBoxSubclassProc(HWND w, uint32_t message, WParam wp, LParam lp) {
    auto* record = reinterpret_cast<KCTextEntryControl*>(GetWindowLongPtr(w, kGwlpUserData));
    auto old = reinterpret_cast<WindowProc>(GetProp(w, kEditBoxSubClassingProp));
    // Without a stored procedure the default procedure answers; without a record, the original one
    // does.
    if (!old)
        return DefWindowProc(w, message, wp, lp);
    if (!record)
        return CallWindowProc(old, w, message, wp, lp);
    // depth counts nested calls, since handling one message can send others to the same window.
    ++record->depth;
    LResult r = 0;
    try {
        r = SubclassedMessage(w, message, wp, lp, record, old);
    } catch (const std::exception&) {
        r = 0;
    }
    // The ending freed nothing while the record was in use; the outermost call frees it.
    if (--record->depth == 0 && record->ended && record->freeWhenEnded)
        delete record;
    return r;
}

// The original procedure runs first, so the caret exists when it is hidden.
LResult HideCaretSubclassProc(HWND w, uint32_t message, WParam wp, LParam lp) {
    auto old = reinterpret_cast<WindowProc>(GetProp(w, kEditBoxSubClassingProp));
    const LResult r = old ? CallWindowProc(old, w, message, wp, lp) : DefWindowProc(w, message, wp, lp);
    if (message == kWmSetFocus)
        HideCaret(w);
    return r;
}

// Returns 1 for the events handled here, including keys that keep editing, and 0 for other events
// or without a record.
intptr_t TextEntryEventCallback(void* recordPtr, int32_t event, void* eventRecord, void* resultPtr) {
    auto* record = static_cast<KCTextEntryControl*>(recordPtr);
    auto* result = static_cast<KCTextEntryResult*>(resultPtr);
    auto* data = static_cast<KCEventData*>(eventRecord);
    if (!record)
        return 0;
    bool end = false;
    switch (event) {
    case ePVMKeyDown: {
        const int32_t key = data ? data->GetKeyCode() : 0;
        const uint8_t* mods = data ? data->GetModifiers() : nullptr;  // control, command, shift, alt
        if (key == ePVMKeyEscape) {
            if (result)
                result->resultCode = kTextEntryEscape;
        } else if (key == ePVMKeyTab) {
            // mods[2] is shift and mods[0] is control.
            const bool shift = mods && mods[2], control = mods && mods[0];
            if (result) {
                result->resultCode = shift ? (control ? kTextEntryShiftCtrlTab : kTextEntryShiftTab)
                                           : (control ? kTextEntryCtrlTab : kTextEntryTab);
                ReadText(record, result);
            }
        } else if (key == ePVMKeyEnter || key == ePVMKeyKeypadEnter) {
            // Bit 24 of the key message's lParam is the extended-key flag; an extended Enter
            // counts as keypad Enter.
            const bool extended = data && (data->NativeMessage().lParam & 0x1000000) != 0;
            if (result) {
                result->resultCode = (key == ePVMKeyKeypadEnter || extended) ? kTextEntryKeypadEnter : kTextEntryEnter;
                ReadText(record, result);
            }
        } else {
            // Keys other than Escape, Tab and the two Enters leave the entry open.
            return 1;  // keep editing
        }
        end = true;
        break;
    }
    case ePVMKeyUp:
        return 1;
    case ePVMFocusLost: {
        Point cursor{};
        GetCursorPos(&cursor);
        // The text is kept as an Enter when the cursor is over a window of this process, or focus
        // went to another process. Otherwise the entry ends without a code or text.
        if (OfThisProcess(WindowAtPoint(cursor)) || !OfThisProcess(GetForegroundWindow())) {
            if (result) {
                result->resultCode = kTextEntryEnter;
                ReadText(record, result);
            }
        }
        end = true;
        break;
    }
    // Mouse events end the entry without setting a code.
    case ePVMMouseDown:
    case ePVMMouseUp:
    case ePVMMouseMove:
        end = true;
        break;
    default:
        return 0;
    }
    if (end && !record->ended) {
        // ended is set before destroying, so nested handling does not end the entry twice. A
        // record with freeWhenEnded is then freed after the outermost procedure call returns.
        record->ended = true;
        DestroyTextEntry(record);
    }
    return 1;
}

uint64_t CurrentControlFont() {
    std::lock_guard<std::mutex> lock(gFontLock);
    return reinterpret_cast<uint64_t>(gControlFont);
}

void ReleaseControlFont() {
    std::lock_guard<std::mutex> lock(gFontLock);
    // Clearing the current font lets the sweep delete it. Fonts still used by living controls stay
    // until a later sweep.
    gControlFont = nullptr;
    SweepFontsLocked();
}

}  // namespace PluginViewManager
KV_END_NAMESPACE
