// XPlatform/Managers/PluginViewManager/Code/KCDispatcherAbs.h: the event dispatcher of a
// view: its event record, its callback and the set of touches that are down.
#pragma once
#include <cstdint>
#include <set>

#include "XPlatform/Managers/PluginViewManager/Code/KCEventData.h"
#include "foundation/KVBuild.h"
#include "foundation/Utils/KCStMemObj.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

/// KTEventCallback: a view's event callback: (user data, event code, data, context);
/// non-zero when it handled the event. data is the event record, except for the touch
/// event (the touch list) and the DPI event (a pointer to a double).
using KTEventCallback = intptr_t (*)(void* user, int32_t event, void* data, void* context);

/// KCDispatcherAbs: turns native messages into view events.
/// Errors:  none; a message that is no event is reported unhandled.
/// Threads: the view's thread only, no internal lock.
/// Owner:   the view record owns its dispatcher.
class KCDispatcherAbs {
public:
    KCDispatcherAbs() = default;
    KCDispatcherAbs(const KCDispatcherAbs&) = default;
    KCDispatcherAbs& operator=(const KCDispatcherAbs&) = default;
    virtual ~KCDispatcherAbs() { mActiveTouches.clear(); }

    /// SetEventCallback: stores the three; returns 0.
    virtual int SetEventCallback(void* user, void* context, KTEventCallback callback) {
        mUser = user;
        mContext = context;
        mCallback = callback;
        return 0;
    }
    virtual bool HandleNativeMessage(KCNativeMessage& message) = 0;
    virtual bool OnFocusLost() = 0;
    virtual bool HandleTouchList(Utils::KCStMemObj& touchList) = 0;

    KCEventData& EventData() { return mEvent; }
    const std::set<int32_t>& ActiveTouches() const { return mActiveTouches; }
    bool IsConnected() const { return mCallback != nullptr; }

protected:
    /// Event: the callback with the event record; its low byte is the answer.
    bool Event(int32_t code) { return Call(code, &mEvent); }
    bool Call(int32_t code, void* data) {
        return static_cast<uint8_t>(mCallback(mUser, code, data, mContext)) != 0;
    }

    KCEventData mEvent;
    void* mContext = nullptr;
    KTEventCallback mCallback = nullptr;
    void* mUser = nullptr;
    std::set<int32_t> mActiveTouches;
};

}  // namespace PluginViewManager
KV_END_NAMESPACE
