// shell/graphics/KCGraphicaInstanceProxy.h: what a graphics object asks of its instance,
// answered by the instance's proxy (KCPluginInstanceProxy), which forwards each call to the
// plug-in natively or over API3 as it decides.
//
//     KCGraphicaInstanceProxy forGui(*instanceProxy);   // lives as long as the proxy
//     gui->AttachToInstance(&forGui, hostCallback, hostUserData, true);
//
// Errors:  the proxy's results, unchanged.
// Threads: as the proxy (no lock of its own).
// Owner:   the instance record keeps it beside the proxy; it does not own the proxy.
#pragma once
#include "foundation/KVBuild.h"
#include "shell/binding/KCPluginInstanceProxy.h"
#include "shell/graphics/KCPluginGraphica.h"

KV_BEGIN_NAMESPACE

class KCGraphicaInstanceProxy : public KCGraphicaProxy {
public:
    explicit KCGraphicaInstanceProxy(KCPluginInstanceProxy& proxy) : mProxy(proxy) {}

    bool IsValidProxy() const override;
    int GetViewRect(KURect<short>* rect, const char* guiName) override;
    double GetPluginValue_double(const char* key, double defaultValue) override;
    bool GetPluginValue_bool(const char* key, bool defaultValue) override;
    int SetActualScalingFactor(double factor, const char* guiName) override;
    int UpdateDPIScalingFactor(const char* guiName, float factor) override;
    int IsSupportContentScale(const char* guiName, bool& supported) override;
    int ActivateWindowForGui(const char* guiName, PluginViewManager::KCNativeView* view) override;
    int DeactivateWindowForGui(const char* guiName) override;
    int GetDrawInstructions(const char* guiName, Utils::KCStMemObj& out) override;
    int SetNeedToRedrawGUI() override;
    int DoIdleAlg() override;
    int MetersReadFromDSP() override;
    int DoMouseDownForGui(const char* guiName, PluginViewManager::KCEventData* event) override;
    int DoMouseUpForGui(const char* guiName, PluginViewManager::KCEventData* event) override;
    int DoMouseMoveForGui(const char* guiName, PluginViewManager::KCEventData* event) override;
    int DoMouseWheelForGui(const char* guiName, PluginViewManager::KCEventData* event) override;
    /// The key and touch forms hand the plug-in the address of the handled flag.
    int DoKeyDownForGui(const char* guiName, PluginViewManager::KCEventData* event, bool& handled) override;
    int DoKeyUpForGui(const char* guiName, PluginViewManager::KCEventData* event, bool& handled) override;
    int DoTouchForGui(const char* guiName, Utils::KCStMemObj* touches, bool& handled) override;
    int FileDragOver(PluginViewManager::KCEventData* event, bool& accepted, const char* guiName) override;
    int FileDrop(PluginViewManager::KCEventData* event, const char* guiName) override;
    int InsideWhichControl(const char* guiName, const KCPoint2D<short>* point, int32_t& control) override;
    int IsLiveResizeRectValid(const char* guiName, KURect<short>* rect, bool& valid) override;
    int DoLiveResize(const char* guiName, KURect<short>* rect) override;
    int IsLiveResizeSupported(const char* guiName, bool& supported) override;
    int GetPluginInfo_KCFixedString(uint32_t selector, KCFixedString<63>& out) override;
    int GetPluginInfo_uint32_t(uint32_t selector, uint32_t& out) override;
    int GetShortName(KCFixedStringBase& name) override;
    int ClearTouchEventsMap() override;
    int GetGraphDataAsGraphicStreamForControl(int32_t control, Utils::KCStMemObj& out) override;

    KCPluginInstanceProxy& GetProxy() const { return mProxy; }

private:
    KCPluginInstanceProxy& mProxy;
};

KV_END_NAMESPACE
