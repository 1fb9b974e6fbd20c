// platform/Controls.h: the standard controls besides push buttons and static texts (see
// MessageBox.h): the edit control ("Edit") and the tree view ("SysTreeView32"), and modal
// dialogs built from a list of controls.
//
// Edit: the window text is the control's text; the selection (start, end) counts UTF-16
// units. Characters (WM_CHAR) replace the selection: 8 deletes, 1 selects all, 22 pastes
// the clipboard's text, 13 inserts a line break only with kEsMultiline, other characters
// below 32 are ignored. kEsReadOnly refuses every change. Each change of the text by
// the user or EM_REPLACESEL tells the parent WM_COMMAND (id, kEnChange); SetWindowText
// does not.
//
// Tree view: items are handles (never reused while the tree lives), inserted as the
// last child of a parent (kTviRoot: top level). The caret item is the selection. Up and
// Down move the caret through the visible items (children of expanded items).
//
// Dialogs: DialogBox makes a top-level window of the dialog class with the listed
// controls, calls the dialog procedure with WM_INITDIALOG (lParam the caller's), runs the
// calling thread's CBT hooks (kHcbtActivate, so that tests can script it), shows it and
// runs the thread's message loop until EndDialog. Escape in the dialog sends it
// WM_COMMAND kIdCancel, Return WM_COMMAND with the default button's id (kIdOk without
// one), the desktop's close kIdCancel. Without a display nobody can answer: once the
// posted messages (the scripted answers) are handled and the dialog has not ended, it
// is sent WM_COMMAND kIdCancel, and ends with kIdCancel when its procedure ignores that.
//
// Drawing (only on a display): through the display backend, as message boxes are.
// Errors: as CreateWindow. Threads: a control belongs to the thread that made it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Modules.h"
#include "platform/Windows.h"

namespace kvplat {

/// Messages and notifications (Windows numbering).
enum : uint32_t {
    kWmSetFont = 0x0030,
    kWmGetFont = 0x0031,
    kWmInitDialog = 0x0110,
    kEmGetSel = 0x00B0,
    kEmSetSel = 0x00B1,
    kEmReplaceSel = 0x00C2,
    kEnChange = 0x0300,
    kTvmInsertItemA = 0x1100,
    kTvmDeleteItem = 0x1101,
    kTvmExpand = 0x1102,
    kTvmGetCount = 0x1105,
    kTvmGetNextItem = 0x110A,
    kTvmSelectItem = 0x110B,
    kTvmGetItemA = 0x110C,
};
/// Styles.
inline constexpr uint32_t kWsBorder = 0x00800000u;
inline constexpr uint32_t kWsVScroll = 0x00200000u;
inline constexpr uint32_t kWsTabStop = 0x00010000u;
inline constexpr uint32_t kEsMultiline = 0x0004u;
inline constexpr uint32_t kEsAutoVScroll = 0x0040u;
inline constexpr uint32_t kEsAutoHScroll = 0x0080u;
inline constexpr uint32_t kEsReadOnly = 0x0800u;
inline constexpr uint32_t kSsCenter = 0x0001u;
inline constexpr uint32_t kBsDefPushButton = 0x0001u;
inline constexpr uint32_t kBsAutoCheckBox = 0x0003u;
/// Tree view: kTvmGetNextItem relations, kTvmExpand actions, item masks and the roots.
enum : uint32_t {
    kTvgnRoot = 0,
    kTvgnNext = 1,
    kTvgnPrevious = 2,
    kTvgnParent = 3,
    kTvgnChild = 4,
    kTvgnFirstVisible = 5,
    kTvgnNextVisible = 6,
    kTvgnCaret = 9,
    kTveCollapse = 1,
    kTveExpand = 2,
    kTvifText = 0x0001,
    kTvifChildren = 0x0040,
};
using TreeItem = uintptr_t;  // 0 is none
inline constexpr TreeItem kTviRoot = static_cast<TreeItem>(-0x10000);
inline constexpr TreeItem kTviLast = static_cast<TreeItem>(-0xFFFF);

/// What kTvmInsertItemA reads from its lParam (the item is added after insertAfter's
/// place; only kTviLast is supported, the newest item goes last).
struct TreeInsert {
    TreeItem parent = kTviRoot;
    TreeItem insertAfter = kTviLast;
    uint32_t mask = kTvifText;
    const char* text = nullptr;  // UTF-8
};
/// What kTvmGetItemA fills: text (copied into buffer of size bytes, cut and always
/// terminated) and the number of children.
struct TreeItemInfo {
    uint32_t mask = kTvifText;
    TreeItem item = 0;
    char* buffer = nullptr;
    int size = 0;
    int children = 0;
};

/// The class names.
inline constexpr const char* kEditClass = "Edit";
inline constexpr const char* kTreeViewClass = "SysTreeView32";

/// RegisterControlClasses: registers "Edit", "SysTreeView32", "Button", "Static" and the
/// dialog class when missing (a test reset of the window system forgets them).
void RegisterControlClasses();

/// One control of a dialog (pixels, dialog client coordinates).
struct DialogControl {
    std::string className;
    std::string text;
    int id = 0;
    uint32_t style = 0;  // kWsChild is added
    Rect rect;
    uint32_t exStyle = 0;
};
/// A dialog: caption, style, size and controls.
struct DialogTemplate {
    std::string caption;
    uint32_t style = kWsPopup | 0x00C00000u;  // WS_CAPTION
    int32_t width = 0, height = 0;
    std::vector<DialogControl> controls;
};

/// ParseDialogTemplate: a dialog resource (DLGTEMPLATEEX or DLGTEMPLATE, as resource
/// compilers write them) as a template in pixels; the ordinal classes 0x80 to 0x85 are
/// "Button", "Edit", "Static", "ListBox", "ScrollBar" and "ComboBox". False, and out
/// untouched, for data that do not hold together (nothing is read past size).
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate* out);

/// LoadDialogTemplate: the dialog resource id of the module (type RT_DIALOG), parsed;
/// false with the last error of the lookup, or kErrInvalidData for a malformed one.
bool LoadDialogTemplate(ModuleHandle module, int id, DialogTemplate* out);
/// A dialog procedure: true when it handled the message (WM_INITDIALOG: whether the
/// system should give the focus to the first control).
using DialogProc = intptr_t (*)(WindowHandle dialog, uint32_t message, WParam, LParam);

/// DialogUnitsToPixels: a rectangle in dialog units of the dialogs' font (8 point, a base
/// unit of 6 x 13 pixels) in pixels.
Rect DialogUnitsToPixels(int32_t x, int32_t y, int32_t width, int32_t height) noexcept;

/// DialogBox: runs the dialog modally (see above); EndDialog's result, or -1 when the
/// dialog could not be made (last error set).
intptr_t DialogBox(const DialogTemplate& dialog, WindowHandle owner, DialogProc proc, LParam init);
/// EndDialog: ends a dialog with a result once its procedure returns.
bool EndDialog(WindowHandle dialog, intptr_t result) noexcept;
/// IsDialogEnded: whether EndDialog was called for the dialog.
bool IsDialogEnded(WindowHandle dialog) noexcept;

/// SetDlgItemText / GetDlgItemText: the text of a dialog's control.
bool SetDlgItemText(WindowHandle dialog, int id, const char* text) noexcept;
std::string GetDlgItemText(WindowHandle dialog, int id);

/// HideCaret / ShowCaret: an edit control's caret is drawn only while shown and focused.
bool HideCaret(WindowHandle window) noexcept;
bool ShowCaret(WindowHandle window) noexcept;
/// IsCaretHidden: whether HideCaret was called last for the edit control.
bool IsCaretHidden(WindowHandle window) noexcept;

}  // namespace kvplat
