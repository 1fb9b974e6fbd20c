// XPlatform/Managers/PluginViewManager/Code/PVMCodes.h: the view event codes, the key
// codes and the private window messages of the view manager.
#pragma once
#include <cstdint>

#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

/// PVMEventCode: what a view's event callback is told.
enum PVMEventCode : int32_t {
    ePVMMouseDown = 0,
    ePVMMouseUp = 1,
    ePVMMouseMove = 2,
    ePVMWheel = 3,
    ePVMKeyDown = 4,
    ePVMKeyUp = 5,
    ePVMMenuCommand = 6,
    ePVMDeactivated = 7,
    ePVMClose = 8,
    ePVMPaint = 9,
    ePVMFocusLost = 10,
    ePVMMenuPopup = 11,
    ePVMDeviceChange = 12,
    ePVMUserMessage = 13,
    ePVMTouch = 14,
    ePVMViewSizeNotice = 15,
    ePVMSizing = 16,
    ePVMDpiChanged = 17,
    ePVMDrop = 18,
    ePVMDragOver = 19,
};

/// PVMKeyCode: the system's own key codes.
enum PVMKeyCode : int32_t {
    ePVMKeyNone = 0,
    ePVMKeyEscape = 1,
    ePVMKeyBackspace = 2,
    ePVMKeyTab = 3,
    ePVMKeyEnter = 4,
    ePVMKeyClear = 5,
    ePVMKeyKeypadEnter = 6,
    ePVMKeyArrowUp = 7,
    ePVMKeyArrowDown = 8,
    ePVMKeyArrowLeft = 9,
    ePVMKeyArrowRight = 10,
    ePVMKeyHelp = 11,
    ePVMKeyHome = 12,
    ePVMKeyPageUp = 13,
    ePVMKeyPageDown = 14,
    ePVMKeyDelete = 15,
    ePVMKeyEnd = 16,
    ePVMKeyF1 = 17,   // F1 to F15: 17 to 31
    ePVMKeyF15 = 31,
    ePVMKeyPad0 = 32,  // keypad 0 to 9: 32 to 41
    ePVMKeyPad9 = 41,
    ePVMKeySpace = 42,
};

/// The private window messages (WM_USER + n).
enum : uint32_t {
    kPVMMsgUser = 1024,
    kPVMMsgViewSizeChanged = 1027,
    kPVMMsgSelector17 = 1028,
    kPVMMsgSelector16 = 1029,
    kPVMMsgSelector18 = 1030,
    kPVMMsgSelector37 = 1031,
    kPVMMsgRunOnViewThread = 1032,
    kPVMMsgDragOver = 1034,
    kPVMMsgDrop = 1036,
    kPVMMsgEditEnded = 1037,
    kPVMMsgTakesKeys = 1038,
    kPVMMsgEditCreated = 1039,
    kPVMMsgKillFocus = 1040,
    kPVMMsgSelector114 = 1041,
    kPVMMsgTouchList = 1124,
    kPVMMsgLongPress = 1125,
};

/// The view manager's own error codes (the library's table has no names for them).
enum : int {
    kPVMErrNoParentToCentre = -13003,
    kPVMErrWindowNotCreated = -13004,
    kPVMErrNoView = -13010,
    kPVMErrViewCallFailed = -13011,
};

}  // namespace PluginViewManager
KV_END_NAMESPACE
