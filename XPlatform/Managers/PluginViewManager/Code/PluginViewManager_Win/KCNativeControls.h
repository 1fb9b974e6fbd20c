// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeControls.h:
// standard controls placed over a view (static text, text entry, push button, check box)
// and the in-place text entry: an edit control that filters characters, limits its
// length and reports Tab, Enter, Escape and focus loss as a result code, then removes
// itself.
//
//     auto* entry = new KCTextEntryControl;
//     entry->freeWhenEnded = true;  // the ending key or focus loss frees it
//     KCTextEntryResult result;      // outlives the entry
//     result.completionCallback = &Done; result.userData = this;
//     CreateTextEntry(&viewWindow, rect, "12", 1, "0123456789", 3, &result, entry);
//
// Errors:  creation gives -2000 (no window), the dispatcher's code or a mapped Windows
//          error, and the out record then has no window.
// Threads: the user-interface thread only; the shared control font is process-wide.
#pragma once
#include <cstdint>
#include <string>

#include "XPlatform/Managers/PluginViewManager/Code/KCDispatcherAbs.h"
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCDispatcherWIN.h"
#include "foundation/KCFixedString.h"
#include "foundation/KURect.h"
#include "foundation/KVBuild.h"
#include "platform/Windows.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

using HWND = kvplat::WindowHandle;

/// The property that keeps the window procedure a subclass replaced.
inline constexpr const char* kEditBoxSubClassingProp = "EditBoxSubClassing";

/// Control kinds.
enum : int32_t { kControlStaticText = 1, kControlTextEntry = 2, kControlPushButton = 3, kControlCheckBox = 4 };

/// Text-entry result codes.
enum : int32_t {
    kTextEntryEscape = 1,
    kTextEntryKeypadEnter = 3,
    kTextEntryEnter = 4,
    kTextEntryTab = 5,
    kTextEntryShiftTab = 6,
    kTextEntryShiftCtrlTab = 7,
    kTextEntryCtrlTab = 8,
};

struct PVMControlCreationOptionsBase {
    PVMControlCreationOptionsBase() = default;
    PVMControlCreationOptionsBase(const PVMControlCreationOptionsBase&) = default;
    PVMControlCreationOptionsBase& operator=(const PVMControlCreationOptionsBase&) = default;
    virtual ~PVMControlCreationOptionsBase() = default;

    KURect<short> rect;  // parent client coordinates
    int32_t controlId = 99;
    HWND* parent = nullptr;
    void* callbackContext = nullptr;
};

struct PVMControlCreationOptions : PVMControlCreationOptionsBase {
    PVMControlCreationOptions() = default;
    PVMControlCreationOptions(const PVMControlCreationOptions&) = default;  // every field
    PVMControlCreationOptions& operator=(const PVMControlCreationOptions&) = default;

    int32_t kind = 0;
    KCFixedString<63> text;
    KCFixedString<255> allowedCharacters;  // UTF-8; empty: all allowed
    int32_t maximumLength = 0;             // 0: no limit
    KTEventCallback eventCallback = nullptr;
    int32_t selectAll = 0;
};

struct KCTextEntryResult;

/// KCTextEntryControl: an edit control with its dispatcher and its filter.
/// Owner: whoever made it; with freeWhenEnded the entry's ending frees it (after the
///        message that ended it is handled, never inside its own procedure).
struct KCTextEntryControl {
    KCTextEntryControl();
    ~KCTextEntryControl();
    KCTextEntryControl(const KCTextEntryControl&) = delete;
    KCTextEntryControl& operator=(const KCTextEntryControl&) = delete;

    HWND window = nullptr;
    KCDispatcherWIN* dispatcher = nullptr;  // owned
    KCFixedString<255> allowedCharacters;
    int32_t maximumLength = 0;

    KCTextEntryResult* result = nullptr;  // the dispatcher's context
    bool ownsResult = false;              // freed with the record
    bool freeWhenEnded = false;
    bool ended = false;  // the free waits for the procedure to return
    int depth = 0;       // subclass procedure calls under way
    uint64_t font = 0;   // the control font it was given
};

/// Completion callback: (user data, the result record).
using KTTextEntryCompletion = void (*)(void* userData, KCTextEntryResult* result);

/// KCTextEntryResult: what a text entry reports.
struct KCTextEntryResult {
    uint8_t active = 1;   // messages to the control are swallowed once 0
    uint8_t pending = 0;  // cleared before the completion callback
    int16_t selectAll = 0;
    HWND* owner = nullptr;
    int16_t x = 0, y = 0;
    int16_t width = 0, height = 0;
    float value = 0.0f;  // stored for the reader of the record
    double scale = 1.0;
    KCFixedString<511> text;  // UTF-8
    int32_t resultCode = 0;
    void* buffer = nullptr;  // stored for the reader of the record
    KTTextEntryCompletion completionCallback = nullptr;
    void* userData = nullptr;
};

/// CreateNativeControl: makes the control the options describe (out: its record).
int CreateNativeControl(const PVMControlCreationOptions& options, KCTextEntryControl* out);
/// CreateStaticText: a centred static text, control id 5, at least 13 high.
int CreateStaticText(HWND* parent, const KURect<short>& rect, const char* text, KCTextEntryControl* out);
/// CreateTextEntry: a text entry (control id 4, at least 13 high) reporting into result.
int CreateTextEntry(HWND* parent, const KURect<short>& rect, const char* initialText, int32_t selectAll,
                    const char* allowedCharacters, int32_t maximumLength, KCTextEntryResult* result,
                    KCTextEntryControl* out);
/// DestroyTextEntry: ends the edit (message 1037) and destroys the control; 0, or the
/// Windows error of a failed DestroyWindow.
uint32_t DestroyTextEntry(KCTextEntryControl* record);
/// GetTextEntryText: the control's text (up to 1024 UTF-16 units) as UTF-8; a mapped
/// error with an empty text when it cannot be read.
int GetTextEntryText(HWND window, std::string& out);
/// ClientToScreenPoint: the point (truncated) on the screen, each coordinate's low 16
/// bits as a signed value; -13010 without a holder.
int ClientToScreenPoint(HWND* holder, const KTPoint& point, KTPoint* out);

/// EditBoxSubclassProc: the text entry's procedure (filtering, events, ending).
kvplat::LResult EditBoxSubclassProc(HWND window, uint32_t message, kvplat::WParam wParam, kvplat::LParam lParam);
/// HideCaretSubclassProc: for read-only edits: hides the caret whenever they get the focus.
kvplat::LResult HideCaretSubclassProc(HWND window, uint32_t message, kvplat::WParam wParam, kvplat::LParam lParam);
/// TextEntryEventCallback: the text entry's event callback (user: the control record,
/// context: the result record).
intptr_t TextEntryEventCallback(void* record, int32_t event, void* eventRecord, void* resultRecord);

/// The shared control font (for tests): the font the last control was given.
uint64_t CurrentControlFont();
/// ReleaseControlFont: deletes the shared control font once no control uses it (at the
/// view manager's end).
void ReleaseControlFont();

}  // namespace PluginViewManager
KV_END_NAMESPACE
