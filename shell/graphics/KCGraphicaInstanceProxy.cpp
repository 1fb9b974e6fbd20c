// shell/graphics/KCGraphicaInstanceProxy.cpp: a graphics object's questions to the proxy.
#include "shell/graphics/KCGraphicaInstanceProxy.h"

KV_BEGIN_NAMESPACE

namespace PVM = PluginViewManager;

// Every method here forwards to mProxy and returns its answer unchanged; none checks IsValidProxy
// first, so callers that need a valid proxy ask this themselves.
bool KCGraphicaInstanceProxy::IsValidProxy() const { return mProxy.IsValid(); }
int KCGraphicaInstanceProxy::GetViewRect(KURect<short>* rect, const char* gui) { return mProxy.GetViewRect(rect, gui); }
double KCGraphicaInstanceProxy::GetPluginValue_double(const char* key, double def) {
    return mProxy.GetPluginValue_double(key, def);
}
bool KCGraphicaInstanceProxy::GetPluginValue_bool(const char* key, bool def) {
    return mProxy.GetPluginValue_bool(key, def);
}
int KCGraphicaInstanceProxy::SetActualScalingFactor(double factor, const char* gui) {
    return mProxy.SetActualScalingFactor(factor, gui);
}
int KCGraphicaInstanceProxy::UpdateDPIScalingFactor(const char* gui, float factor) {
    return mProxy.UpdateDPIScalingFactor(gui, factor);
}
int KCGraphicaInstanceProxy::IsSupportContentScale(const char* gui, bool& supported) {
    return mProxy.IsSupportContentScale(gui, supported);
}
int KCGraphicaInstanceProxy::ActivateWindowForGui(const char* gui, PVM::KCNativeView* view) {
    return mProxy.ActivateWindowForGui(gui, view);
}
int KCGraphicaInstanceProxy::DeactivateWindowForGui(const char* gui) { return mProxy.DeactivateWindowForGui(gui); }
// The output object is passed on by address, so the proxy never receives a null output from this
// path; what it appends depends on the proxy.
int KCGraphicaInstanceProxy::GetDrawInstructions(const char* gui, Utils::KCStMemObj& out) {
    return mProxy.GetDrawInstructions(gui, &out);
}
int KCGraphicaInstanceProxy::SetNeedToRedrawGUI() { return mProxy.SetNeedToRedrawGUI(); }
int KCGraphicaInstanceProxy::DoIdleAlg() { return mProxy.DoIdleAlg(); }
int KCGraphicaInstanceProxy::MetersReadFromDSP() { return mProxy.MetersReadFromDSP(); }
int KCGraphicaInstanceProxy::DoMouseDownForGui(const char* gui, PVM::KCEventData* e) {
    return mProxy.DoMouseDownForGui(gui, e);
}
int KCGraphicaInstanceProxy::DoMouseUpForGui(const char* gui, PVM::KCEventData* e) {
    return mProxy.DoMouseUpForGui(gui, e);
}
int KCGraphicaInstanceProxy::DoMouseMoveForGui(const char* gui, PVM::KCEventData* e) {
    return mProxy.DoMouseMoveForGui(gui, e);
}
int KCGraphicaInstanceProxy::DoMouseWheelForGui(const char* gui, PVM::KCEventData* e) {
    return mProxy.DoMouseWheelForGui(gui, e);
}
// The handled flag goes to the proxy as its address packed into an integer, so the proxy can set
// it; the caller's bool must stay alive for the duration of the call, which it does since the call
// is synchronous.
int KCGraphicaInstanceProxy::DoKeyDownForGui(const char* gui, PVM::KCEventData* e, bool& handled) {
    return mProxy.DoKeyDownForGui(gui, e, reinterpret_cast<intptr_t>(&handled));
}
int KCGraphicaInstanceProxy::DoKeyUpForGui(const char* gui, PVM::KCEventData* e, bool& handled) {
    return mProxy.DoKeyUpForGui(gui, e, reinterpret_cast<intptr_t>(&handled));
}
// The touches object is passed as given, possibly null; handled travels as an address in an
// integer, as for key events.
int KCGraphicaInstanceProxy::DoTouchForGui(const char* gui, Utils::KCStMemObj* touches, bool& handled) {
    return mProxy.DoTouchForGui(gui, touches, reinterpret_cast<intptr_t>(&handled));
}
int KCGraphicaInstanceProxy::FileDragOver(PVM::KCEventData* e, bool& accepted, const char* gui) {
    return mProxy.FileDragOver(e, accepted, gui);
}
int KCGraphicaInstanceProxy::FileDrop(PVM::KCEventData* e, const char* gui) { return mProxy.FileDrop(e, gui); }
// The point is passed by pointer and control by reference; what control holds when no control is
// hit is decided by the proxy.
int KCGraphicaInstanceProxy::InsideWhichControl(const char* gui, const KCPoint2D<short>* point, int32_t& control) {
    return mProxy.InsideWhichControl(gui, point, control);
}
int KCGraphicaInstanceProxy::IsLiveResizeRectValid(const char* gui, KURect<short>* rect, bool& valid) {
    return mProxy.IsLiveResizeRectValid(gui, rect, valid);
}
int KCGraphicaInstanceProxy::DoLiveResize(const char* gui, KURect<short>* rect) { return mProxy.DoLiveResize(gui, rect); }
int KCGraphicaInstanceProxy::IsLiveResizeSupported(const char* gui, bool& supported) {
    return mProxy.IsLiveResizeSupported(gui, supported);
}
// The third argument of both plugin-info queries is fixed at 0 here, so callers cannot choose it.
int KCGraphicaInstanceProxy::GetPluginInfo_KCFixedString(uint32_t selector, KCFixedString<63>& out) {
    return mProxy.GetPluginInfo_KCFixedString(selector, out, 0);
}
int KCGraphicaInstanceProxy::GetPluginInfo_uint32_t(uint32_t selector, uint32_t& out) {
    return mProxy.GetPluginInfo_uint32_t(selector, &out, 0);
}
// A null short name becomes an empty string, and the result is always 0, so callers cannot tell a
// missing name from an empty one.
int KCGraphicaInstanceProxy::GetShortName(KCFixedStringBase& name) {
    const char* shortName = mProxy.GetShortName();
    name.assign(shortName ? shortName : "");
    return 0;
}
int KCGraphicaInstanceProxy::ClearTouchEventsMap() { return mProxy.ClearTouchEventsMap(); }
// Unlike GetDrawInstructions, the output object is passed on by reference.
int KCGraphicaInstanceProxy::GetGraphDataAsGraphicStreamForControl(int32_t control, Utils::KCStMemObj& out) {
    return mProxy.GetGraphDataAsGraphicStreamForControl(control, out);
}

KV_END_NAMESPACE
