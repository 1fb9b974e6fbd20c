// shell/api/KCShellInstance.h: one plug-in instance as the host holds it (the instance
// record whose address is the host's handle), its life cycle, idle and draw instructions,
// window activation with the floating "Primary" view, and the shell callback that the
// plug-in receives in place of the host's.
//
//     sPluginInstanceData* rec = nullptr;
//     if (ShellCreateInstance('KVex', 'KVnd', false, &rec) == 0) {
//         ShellInitAlgToHardware(*rec, hostCallback, hostUserData, 0);
//         ...
//         ShellDeleteInstance(rec);
//     }
//
// Threads: the instance functions take no lock; the host calls one instance from one
// thread at a time. The instance-messaging listener calls CallPluginWithRawJSON from its
// own thread. The floating GUI windows of the shell callback are guarded by a lock of
// their own (render threads call the shell callback).
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "KPAPIHostRecords.h"
#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "foundation/Utils/KCInnerProcessDictionaryClient.h"
#include "foundation/Utils/KCStMemObj.h"
#include "shell/binding/KCPluginInstanceProxy.h"
#include "shell/dsp/CLevelCaptureEngine.h"
#include "shell/graphics/KCGraphicaInstanceProxy.h"
#include "shell/library/fixed/fstring.h"
#include "shell/scan/KCKorvelComponentInfo.h"

KV_BEGIN_NAMESPACE

class KCPluginGraphicaGS;

/// KCShellCommon: the component, the proxy and what every instance carries.
/// Owner: the instance record (its base).
class KCShellCommon {
public:
    KCShellCommon(void* owned, const KCKorvelComponentInfo& component);
    virtual ~KCShellCommon();
    KCShellCommon(const KCShellCommon&) = delete;
    KCShellCommon& operator=(const KCShellCommon&) = delete;
    virtual int Reserved() { return 0; }

    /// CallPluginWithRawJSON: text goes to the plug-in as a raw JSON-RPC message; the reply
    /// is dropped. The proxy's result. [any thread]
    int CallPluginWithRawJSON(const char* text);

    KCPluginInstanceProxy& Proxy() { return mProxy; }

protected:
    struct OwnedObject {
        virtual ~OwnedObject() = default;
    };
    OwnedObject* mOwned = nullptr;
    KCKorvelComponentInfo mComponent;
    KCPluginInstanceProxy mProxy;
    uint8_t mByte = 0;
    Utils::KCInnerProcessDictionaryClient mDictionary;
    std::map<KCFixedString<1023>, std::unique_ptr<OwnedObject>> mObjects;
    CLevelCaptureEngine mLevelEngine;
    uint64_t mValue0 = 0;
    KCFixedString<127> mName;
    fixed::fstring_base<511, char> mText;
    uint64_t mValue1 = 0;
    uint64_t mValue2 = 0;
};

/// sPluginInstanceData: the instance record; its address is the host's handle.
struct sPluginInstanceData : public KCShellCommon {
    explicit sPluginInstanceData(const KCKorvelComponentInfo& component);
    ~sPluginInstanceData() override;

    Utils::KCStMemObj drawInstructions;
    KCPluginGraphicaGS* primary = nullptr;
    PluginViewManager::KCNativeView* nativeView = nullptr;
    uint64_t value15 = 0;
    int16_t viewRect[4] = {};  // top, left, bottom, right
    void* hostUserData = nullptr;
    KPAPIHostCallback hostCallback = nullptr;
    /// The Primary view is shown in the shell's own window (per instance).
    bool primaryActive = false;
    /// The top-level window the shell made for the Primary view when the host gave no
    /// window to put it in; destroyed with the view.
    PluginViewManager::HWND primaryWindow = nullptr;
    /// What the graphics objects of this instance ask the plug-in through.
    KCGraphicaInstanceProxy graphicaProxy{mProxy};

    /// CallHost: the host callback with the host's user data; 0 without a callback.
    int CallHost(int selector, const void* a, const void* b, const void* c);
};

/// The view-rectangle change an idle reports (after the host heard selector 52).
inline constexpr int kViewRectChanged = -3520;

[[nodiscard]] int ShellCreateInstance(uint32_t type, uint32_t subType, bool testInstance, sPluginInstanceData** out);
int ShellDeleteInstance(sPluginInstanceData* record);
int ShellInitAlgToHardware(sPluginInstanceData& record, KPAPIHostCallback callback, void* userData, intptr_t value);
int ShellInitGUI(sPluginInstanceData& record);
int ShellDoIdle(sPluginInstanceData& record);
int ShellGetDrawInstructions(sPluginInstanceData& record, KPAPIMemObject* out);
int ShellActivateWindow(sPluginInstanceData& record, const KPAPIWindowRecord* window);
int ShellDeactivateWindow(sPluginInstanceData& record);
int ActivatePrimaryWindow(sPluginInstanceData& record, PluginViewManager::HWND parent, uint32_t packedOffset);
int DeactivatePrimaryWindow(sPluginInstanceData& record);

/// ShellCallback: what the plug-in calls instead of the host; user data is the record.
int ShellCallback(int selector, void* userData, intptr_t a, intptr_t b, intptr_t c);

/// The floating GUI windows of an instance (not "Primary"): count, and closing them all.
size_t FloatingGUIWindowCount(const sPluginInstanceData* record);
void CloseFloatingGUIWindows(sPluginInstanceData* record);

KV_END_NAMESPACE
