// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KUCursors.h: showing,
// hiding, moving, loading and setting the mouse cursor.
//
// Hiding is shared by every module of the host process through the inner-process
// dictionary's flag "HiddenCursorState": two shells (or a shell and a plug-in) hide the
// cursor once, and either can show it again. Without the dictionary the flag reads false
// and cannot be set: HideCursor then hides on every call and UnhideCursor does nothing.
//
// Errors: load functions return null on any failure; GetCursorPosition returns the
// converted system error.
// Threads: the view's thread (a thread that owns a window). SetArrowCursor takes a
// function-local mutex; the hidden flag is read and written without a lock.
#pragma once
#include <cstdint>

#include "foundation/KVBuild.h"
#include "platform/Cursors.h"
#include "shell/resources/KCResManager.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

using HCURSOR = kvplat::CursorHandle;

int HideCursor();
int UnhideCursor();
bool IsCursorHidden();
bool IsCursorSuppressed();
int ShowCursorCount(bool show);
int GetCursorPosition(float out[2]);
int SetCursorPosition(const float position[2]);
HCURSOR GetCurrentCursor();
int SetCursorHandle(HCURSOR cursor);
int DestroyCursorHandle(HCURSOR cursor);
int SetArrowCursor();
int SetDefaultCursor();
int SetResizeHorizontalCursor();
int SetResizeDiagonalCursor();
int SetResizeVerticalCursor();
/// LoadAnimatedCursorFromResource: the "ANICURSORS" resource of the container's module.
HCURSOR LoadAnimatedCursorFromResource(RM::KTResContainerRef container, uint16_t id);
/// LoadCursorFromResource: the cursor resource of the container's module.
HCURSOR LoadCursorFromResource(RM::KTResContainerRef container, uint16_t id);
/// LoadCursorFromResourceFile: the file that holds the container's resource "Crsr" id.
HCURSOR LoadCursorFromResourceFile(RM::KTResContainerRef container, uint16_t id);

}  // namespace PluginViewManager
KV_END_NAMESPACE
