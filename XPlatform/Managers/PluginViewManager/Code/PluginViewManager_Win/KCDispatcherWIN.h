// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCDispatcherWIN.h: the
// dispatcher for Windows messages, the virtual-key table and the Alt keyboard hook.
#pragma once
#include <cstdint>

#include "XPlatform/Managers/PluginViewManager/Code/KCDispatcherAbs.h"
#include "platform/Input.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

/// The size of the reply block of a drag-over message; its last byte is the accept flag.
inline constexpr size_t kDragReplySize = 260866;
inline constexpr size_t kDragReplyAcceptOffset = 260865;

/// GetDropListSize: the bytes a drop list takes with its trailing zero byte: 0 for null
/// or a zero count, else 1 + sum(4 + length) + 1.
size_t GetDropListSize(const uint8_t* list);

/// MapVirtualKeyToKeyCode: the PVMKeyCode of a virtual key (selector 0: the Windows
/// table; other selectors and keys above 255 give 0).
int32_t MapVirtualKeyToKeyCode(uint32_t virtualKey, int selector);

/// KCDispatcherWIN: the Windows dispatcher.
/// Threads: the view's thread. The keyboard hook handle is process-wide and written only
///          on the thread that installed the hook.
class KCDispatcherWIN : public KCDispatcherAbs {
public:
    bool HandleNativeMessage(KCNativeMessage& message) override;
    bool OnFocusLost() override;
    bool HandleTouchList(Utils::KCStMemObj& touchList) override;

private:
    bool MouseDown(KCNativeMessage& m, bool right);
    bool MouseUp(KCNativeMessage& m, bool right);
    bool DoubleClick(KCNativeMessage& m, bool right);
    bool Cancel(KCNativeMessage& m);
    bool Wheel(KCNativeMessage& m);
    bool Key(KCNativeMessage& m, int32_t code);
    bool Paint(KCNativeMessage& m);
    bool Sizing(KCNativeMessage& m);
    bool DragOver(KCNativeMessage& m);
    bool Drop(KCNativeMessage& m);
    void SetButtons(bool right, uint8_t value);
    void SetPositionFromLParam(int64_t lParam);
};

/// AltKeyHookProc: the thread keyboard hook that swallows Alt key-downs and removes
/// itself at the Alt key-up.
kvplat::LResult AltKeyHookProc(int code, kvplat::WParam wParam, kvplat::LParam lParam);
/// InstallAltKeyHook: installs the hook on the calling thread unless one is installed.
void InstallAltKeyHook();
/// RemoveAltKeyHook: removes the hook if one is installed (at Terminate).
void RemoveAltKeyHook();
/// IsAltKeyHookInstalled: whether the process has the hook.
bool IsAltKeyHookInstalled();

}  // namespace PluginViewManager
KV_END_NAMESPACE
