// shell/binding/KCKorvelAPI3InstanceProxy_GUI.cpp: API3 operations of the plug-in's user
// interface: GUIs, view rectangles and live resizing, scaling, hit tests, file drag and
// drop, draw instructions and graph data. "gui_name" is left out when the caller gives
// no name, except where it is always sent.
#include "foundation/KTErrCodes.h"
#include "shell/binding/API3ReplyReading.h"
#include "shell/binding/KCKorvelAPI3InstanceProxy.h"

KV_BEGIN_NAMESPACE

using namespace API3Reply;

namespace {

// Adds "gui_name" only for a non-null name, so a null guiName sends the call without that key at
// all.
void AddOptionalGuiName(KCKorvelAPI3Call& call, const char* guiName) {
    if (guiName) call.AddParam("gui_name", guiName);
}

// A point goes as "x" (horizontal) and "y" (vertical).
void AddPoint(KCKorvelAPI3Call& call, const KCPoint2D<short>& point) {
    call.AddParam("x", static_cast<int16_t>(point.h));
    call.AddParam("y", static_cast<int16_t>(point.v));
}

}  // namespace

// These parameterless GUI calls only pass on the status of the shared CallAPI3 helper.
int KCKorvelAPI3InstanceProxy::CreateAdditionalGUIs() { return CallAPI3("CreateAdditionalGUIs"); }

int KCKorvelAPI3InstanceProxy::CreateGUI() { return CallAPI3("CreateGUI"); }

int KCKorvelAPI3InstanceProxy::DisposeAdditionalGUIs() { return CallAPI3("DisposeAdditionalGUIs"); }

int KCKorvelAPI3InstanceProxy::DisposeGUI() { return CallAPI3("DisposeGUI"); }

int KCKorvelAPI3InstanceProxy::FileDragOver(const void* eventData, bool& accepted, const char* guiName) {
    // Cleared first so that a failed reply reads as a rejected drag.
    accepted = false;
    KCKorvelAPI3Call call("FileDragOver", false);
    AddOptionalGuiName(call, guiName);
    // The event record goes as kEventData bytes of binary data; FileDrop below sends it the same
    // way but reads no result.
    call.SetBinary(const_cast<void*>(eventData), eventData ? API3Sizes::kEventData : 0);
    const int status = SendAPI3Call(call);
    if (call.ReplyIsOK()) accepted = Bool(Member(call.ResultNode(), "file_drag_accepted"));
    return status;
}

int KCKorvelAPI3InstanceProxy::FileDrop(const void* eventData, const char* guiName) {
    KCKorvelAPI3Call call("FileDrop", false);
    AddOptionalGuiName(call, guiName);
    call.SetBinary(const_cast<void*>(eventData), eventData ? API3Sizes::kEventData : 0);
    return SendAPI3Call(call);
}

void* KCKorvelAPI3InstanceProxy::GetGuiControlPtrByNameHack(const char* controlName, const char* guiName) {
    KCKorvelAPI3Call call("GetGuiControlPtrByNameHack", false);
    call.AddParam("control_name", controlName);
    AddOptionalGuiName(call, guiName);
    SendAPI3Call(call);
    // The pointer is the reply's binary data; any failed reply yields nullptr.
    return call.ReplyIsOK() ? reinterpret_cast<void*>(call.m_BinaryData) : nullptr;
}

int KCKorvelAPI3InstanceProxy::GetDrawInstructions(Utils::KCStMemObj& out, const char* guiName) {
    // The instructions are written into out as payload; with no GUI name the request carries no
    // parameters.
    KCKorvelAPI3Call call("GetDrawInstructions", out, false);
    AddOptionalGuiName(call, guiName);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::GetDrawInstructionsForControl(int32_t controlIndex, Utils::KCStMemObj& out,
                                                             const char* guiName) {
    KCKorvelAPI3Call call("GetDrawInstructionsForControl", out, false);
    AddOptionalGuiName(call, guiName);
    call.AddParam("control_index", controlIndex);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::SetNeedToRedrawGUI() { return CallAPI3("SetNeedToRedrawGUI"); }

int KCKorvelAPI3InstanceProxy::GetGraphDataAsGraphicStream(Utils::KCStMemObj& out) {
    KCKorvelAPI3Call call("GetGraphDataAsGraphicStream", out, false);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::GetGraphDataAsGraphicStreamForControl(int32_t controlIndex, Utils::KCStMemObj& out) {
    KCKorvelAPI3Call call("GetGraphDataAsGraphicStreamForControl", out, false);
    call.AddParam("control_index", controlIndex);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::GetGuiLimitRectByIndex(const char* guiName, int32_t index, KURect<double>& rect) {
    KCKorvelAPI3Call call("GetGuiLimitRectByIndex", false);
    // Here "gui_name" is added unconditionally, unlike the optional form used elsewhere in this
    // file.
    call.AddParam("gui_name", guiName);
    call.AddParam("limit_rect_index", index);
    const int status = SendAPI3Call(call);
    if (call.ReplyIsOK()) {
        jsonland::json_node& result = call.ResultNode();
        const double x = Double(Member(result, "x"));
        const double y = Double(Member(result, "y"));
        const double w = Double(Member(result, "w"));
        const double h = Double(Member(result, "h"));
        // The reply gives origin and size, and Set receives y, x, y + h, x + w. With x 10, y 20, w
        // 100, h 50 that is Set(20, 10, 70, 110). On failure rect is left unchanged.
        rect.Set(y, x, y + h, x + w);
    }
    return status;
}

int KCKorvelAPI3InstanceProxy::GetPressedToolbarButtonHack(uint64_t& button, const char* guiName) {
    KCKorvelAPI3Call call("GetPressedToolbarButtonHack", false);
    AddOptionalGuiName(call, guiName);
    const int status = SendAPI3Call(call);
    // As in GetAutomationControlByNameHack, the button comes from the binary data and keeps the
    // caller's value on failure.
    if (call.ReplyIsOK()) button = call.m_BinaryData;
    return status;
}

int KCKorvelAPI3InstanceProxy::GetViewRect(KURect<short>* rect, const char* guiName) {
    KCKorvelAPI3Call call("GetViewRect", true);
    AddOptionalGuiName(call, guiName);
    // The rectangle is API3Sizes::kRect bytes of binary data; SetViewRect sends the same layout
    // from a const rect.
    call.SetBinary(rect, rect ? API3Sizes::kRect : 0);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::SetViewRect(const KURect<short>* rect, const char* guiName) {
    KCKorvelAPI3Call call("SetViewRect", true);
    AddOptionalGuiName(call, guiName);
    call.SetBinary(const_cast<KURect<short>*>(rect), rect ? API3Sizes::kRect : 0);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::InitGUI(bool noImages) {
    KCKorvelAPI3Call call("InitGUI", true);
    call.AddParam("no_images", noImages);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::InsideWhichControl(const char* guiName, const KCPoint2D<short>* point,
                                                  int32_t& control) {
    // Returns before building the call, since the point must be dereferenced to send its
    // coordinates.
    if (!point) return eMemNullPointer;  // nothing to ask about
    KCKorvelAPI3Call call("InsideWhichControl", false);
    call.AddParam("gui_name", guiName);
    AddPoint(call, *point);
    const int status = SendAPI3Call(call);
    if (call.ReplyIsOK()) control = static_cast<int32_t>(Integer(Member(call.ResultNode(), "control_index")));
    return status;
}

int KCKorvelAPI3InstanceProxy::IsControlSelected(const char* guiName, const char* controlName, bool& selected) {
    KCKorvelAPI3Call call("IsControlSelected", false);
    call.AddParam("gui_name", guiName);
    call.AddParam("control_name", controlName);
    const int status = SendAPI3Call(call);
    // Both names are always sent; selected is read from "is_control_selected" only on an OK reply.
    if (call.ReplyIsOK()) selected = Bool(Member(call.ResultNode(), "is_control_selected"));
    return status;
}

int KCKorvelAPI3InstanceProxy::IsSupportContentScale(const char* guiName, bool& supported) {
    KCKorvelAPI3Call call("IsSupportContentScale", false);
    AddOptionalGuiName(call, guiName);
    const int status = SendAPI3Call(call);
    if (call.ReplyIsOK()) supported = Bool(Member(call.ResultNode(), "support_content_scale"));
    return status;
}

int KCKorvelAPI3InstanceProxy::UpdateDPIScalingFactor(const char* guiName, float factor) {
    KCKorvelAPI3Call call("UpdateDPIScalingFactor", false);
    // The factor goes as a float under "ScalingFactor", while SetActualScalingFactor sends a
    // double under "actual_scaling_factor".
    call.AddParam("ScalingFactor", factor);
    AddOptionalGuiName(call, guiName);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::IsLiveResizeRectValid(const char* guiName, KURect<short>* rect, bool& valid) {
    KCKorvelAPI3Call call("IsLiveResizeRectValid", false);
    AddOptionalGuiName(call, guiName);
    // The candidate rectangle goes as kRect bytes; valid is set only on an OK reply.
    call.SetBinary(rect, rect ? API3Sizes::kRect : 0);
    const int status = SendAPI3Call(call);
    if (call.ReplyIsOK()) valid = Bool(Member(call.ResultNode(), "valid"));
    return status;
}

int KCKorvelAPI3InstanceProxy::DoLiveResize(const char* guiName, KURect<short>* rect) {
    KCKorvelAPI3Call call("DoLiveResize", false);
    AddOptionalGuiName(call, guiName);
    // Sends the same kRect rectangle as IsLiveResizeRectValid but reads nothing back.
    call.SetBinary(rect, rect ? API3Sizes::kRect : 0);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::IsLiveResizeSupported(const char* guiName, bool& supported) {
    KCKorvelAPI3Call call("IsLiveResizeSupported", false);
    AddOptionalGuiName(call, guiName);
    const int status = SendAPI3Call(call);
    // Reads the same "valid" key as IsLiveResizeRectValid rather than a key of its own.
    if (call.ReplyIsOK()) supported = Bool(Member(call.ResultNode(), "valid"));
    return status;
}

int KCKorvelAPI3InstanceProxy::IsToolbarControlUnderPoint(const char* guiName, const KCPoint2D<short>* point,
                                                          bool& under) {
    // Same early null check as InsideWhichControl; under keeps its old value in that case.
    if (!point) return eMemNullPointer;  // nothing to ask about
    KCKorvelAPI3Call call("IsToolbarControlUnderPoint", false);
    call.AddParam("gui_name", guiName);
    AddPoint(call, *point);
    const int status = SendAPI3Call(call);
    if (call.ReplyIsOK()) under = Bool(Member(call.ResultNode(), "toolbar_under_point"));
    return status;
}

// ---- outside the slot order ----------------------------------------------------------

int KCKorvelAPI3InstanceProxy::SetActualScalingFactor(double factor, const char* guiName) {
    KCKorvelAPI3Call call("SetActualScalingFactor", false);
    call.AddParam("actual_scaling_factor", factor);
    AddOptionalGuiName(call, guiName);
    return SendAPI3Call(call);
}

KV_END_NAMESPACE
