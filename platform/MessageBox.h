// platform/MessageBox.h: message boxes, and the dialog controls they are made of
// (push buttons and static texts).
//
// A box is a top-level window of the dialog class ("#32770") with a static text (control
// identifier -1) and one push button ("Button") per answer of its type, identified by
// the answer's number. The box is made hidden; the calling thread's CBT hooks are told
// kHcbtActivate with the box before it is shown and activated, so that a hook can
// relabel, move and resize its controls (as programs with their own button texts do).
// On a display the box is drawn and waits, running the thread's message loop, until a
// button is pressed (mouse, or Return / space on the focused button) or the box is
// closed (Escape or the desktop's close: Cancel when the box has it, OK for a box of one
// button; other boxes cannot be closed). Without a display nobody can answer: the box
// answers with its default button at once, after the hooks have run.
//
// Errors: 0 from MessageBox with kErrInvalidWindowHandle for an owner that is no window.
// Threads: a box belongs to the calling thread. Locks: none held while procedures and
// hooks run.
#pragma once
#include <cstdint>

#include "platform/Windows.h"

namespace kvplat {

/// Box types (low four bits of the style), default buttons and answers (Windows numbering).
enum : uint32_t {
    kMbOk = 0,
    kMbOkCancel = 1,
    kMbAbortRetryIgnore = 2,
    kMbYesNoCancel = 3,
    kMbYesNo = 4,
    kMbRetryCancel = 5,
    kMbCancelTryContinue = 6,
    kMbDefButton2 = 0x100,
    kMbDefButton3 = 0x200,
};
enum : int {
    kIdOk = 1,
    kIdCancel = 2,
    kIdAbort = 3,
    kIdRetry = 4,
    kIdIgnore = 5,
    kIdYes = 6,
    kIdNo = 7,
    kIdTryAgain = 10,
    kIdContinue = 11,
};

/// The message a button sends its parent when pressed: WM_COMMAND with the button's
/// identifier in the low word of wParam (BN_CLICKED, 0, in the high word) and the button
/// in lParam.
enum : uint32_t { kBnClicked = 0 };

/// MessageBox: shows a box with the text (lines split at '\n'), the caption and the
/// buttons of the style's type, owned by owner (null: none); the identifier of the button
/// pressed.
int MessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t style);

/// GetDlgItem: the child of dialog whose control identifier is id, null when none.
WindowHandle GetDlgItem(WindowHandle dialog, int id) noexcept;

/// MeasureControlText: the width and height of one line of text in the font controls are
/// drawn with (the display's; without a display, the default font's cell: 7 by 16).
bool MeasureControlText(const char* text, int32_t* width, int32_t* height) noexcept;

}  // namespace kvplat
