// shell/binding/KCKorvelAPI3InstanceProxy_Controls.cpp: API3 operations that address single
// parameters and controls: look-ups by name, states and values, texts, automation,
// MIDI control assignment, toggle states and parameter menus.
#include <cstring>
#include <string_view>

#include "shell/binding/API3ReplyReading.h"
#include "shell/binding/KCKorvelAPI3InstanceProxy.h"

KV_BEGIN_NAMESPACE

using namespace API3Reply;

int KCKorvelAPI3InstanceProxy::GetAutomationControlByNameHack(const char* controlName, uint64_t& control) {
    KCKorvelAPI3Call call("GetAutomationControlByNameHack", false);
    call.AddParam("control_name", controlName);
    const int status = SendAPI3Call(call);
    // The control comes from the reply's binary data, not from the JSON result; on failure control
    // keeps the caller's value.
    if (call.ReplyIsOK()) control = call.m_BinaryData;
    return status;
}

int32_t KCKorvelAPI3InstanceProxy::GetAutomationControlIndexByName(std::string_view controlName) {
    KCKorvelAPI3Call call("GetAutomationControlIndexByName", false);
    call.AddParam("control_name", controlName);
    SendAPI3Call(call);
    // Any failed reply gives -1, so this return cannot tell an unknown name from a call that
    // failed.
    if (!call.ReplyIsOK()) return -1;
    return static_cast<int32_t>(Integer(Member(call.ResultNode(), "control_index")));
}

double KCKorvelAPI3InstanceProxy::GetAutomationControlResetState(int32_t controlIndex) {
    KCKorvelAPI3Call call("GetAutomationControlResetState", false);
    call.AddParam("control_index", controlIndex);
    SendAPI3Call(call);
    // A failed reply returns 0.0, which cannot be told apart from a reset state of 0.0.
    if (!call.ReplyIsOK()) return 0.0;
    return Double(Member(call.ResultNode(), "reset_state"));
}

int KCKorvelAPI3InstanceProxy::GetAutomationRefCons(int32_t controlIndex, uint64_t& refCon1, uint64_t& refCon2) {
    KCKorvelAPI3Call call("GetAutomationRefCons", false);
    call.AddParam("control_index", controlIndex);
    const int status = SendAPI3Call(call);
    if (call.ReplyIsOK()) {
        jsonland::json_node& result = call.ResultNode();
        // The values are read as signed integers and then cast, so a reply value of -1 arrives
        // here as 18446744073709551615.
        refCon1 = static_cast<uint64_t>(Integer(Member(result, "refCon1")));
        refCon2 = static_cast<uint64_t>(Integer(Member(result, "refCon2")));
    }
    return status;
}

int KCKorvelAPI3InstanceProxy::GetControlNameOfLength(int32_t controlIndex, int32_t nameLength, char* name) {
    KCKorvelAPI3Call call("GetControlNameOfLength", false);
    call.AddParam("control_index", controlIndex);
    call.AddParam("name_length", nameLength);
    const int status = SendAPI3Call(call);
    // Nothing is written when the reply fails, name is null or nameLength is 0 or less.
    if (call.ReplyIsOK() && name && nameLength > 0) {
        // A bounded copy: zero bytes after a shorter name, no terminator after a longer one.
        const std::string_view text = Member(call.ResultNode(), "name").get_string(std::string_view());
        const size_t length = static_cast<size_t>(nameLength);
        // With nameLength 8, "Gain" copies 4 bytes and zeroes the other 4, while "Frequency"
        // copies only "Frequenc". A missing "name" member reads as empty, so all 8 bytes become
        // zero.
        const size_t n = text.size() < length ? text.size() : length;
        if (n > 0) std::memcpy(name, text.data(), n);
        std::memset(name + n, 0, length - n);
    }
    return status;
}

int KCKorvelAPI3InstanceProxy::ControlRealWorldToState(int32_t controlIndex, double realWorldValue, double& state) {
    // Set before the call so that a failed reply leaves state at -1.0 rather than at the caller's
    // old value.
    state = -1.0;
    KCKorvelAPI3Call call("ControlRealWorldToState", false);
    call.AddParam("control_index", controlIndex);
    call.AddParam("readworld", realWorldValue);
    const int status = SendAPI3Call(call);
    if (call.ReplyIsOK()) state = Double(Member(call.ResultNode(), "state"));
    return status;
}

int KCKorvelAPI3InstanceProxy::GetControlState(int32_t controlIndex, void* state) {
    KCKorvelAPI3Call call("GetControlState", false);
    call.AddParam("control_index", controlIndex);
    // The state buffer is API3Sizes::kState bytes of binary data; a null pointer gives a
    // zero-length area.
    call.SetBinary(state, state ? API3Sizes::kState : 0);
    const int status = SendAPI3Call(call);
    // ReadError runs only on a failed reply; the status from SendAPI3Call is returned either way.
    if (!call.ReplyIsOK()) call.ReadError();
    return status;
}

int KCKorvelAPI3InstanceProxy::GetMIDIControlID(int32_t controlIndex, int32_t& midiControlID) {
    KCKorvelAPI3Call call("GetMIDIControlID", false);
    call.AddParam("control_index", controlIndex);
    const int status = SendAPI3Call(call);
    // midiControlID keeps the caller's value when the reply fails.
    if (call.ReplyIsOK()) midiControlID = static_cast<int32_t>(Integer(Member(call.ResultNode(), "midi_control_id")));
    return status;
}

int KCKorvelAPI3InstanceProxy::GetMIDIEventControls(const void* midiEvent, Utils::KCStMemObj& data, double& value) {
    KCKorvelAPI3Call call("GetMIDIEventControls", data, false);
    // const_cast only because SetBinary takes a non-const pointer; the event is kMidiEvent bytes.
    // The matching controls come back in data, and value is set only on an OK reply.
    call.SetBinary(const_cast<void*>(midiEvent), midiEvent ? API3Sizes::kMidiEvent : 0);
    const int status = SendAPI3Call(call);
    if (call.ReplyIsOK()) value = Double(Member(call.ResultNode(), "new_value"));
    return status;
}

int KCKorvelAPI3InstanceProxy::GetParamState(int32_t paramIndex, void* state) {
    KCKorvelAPI3Call call("GetParamState", false);
    call.AddParam("param_index", paramIndex);
    // Unlike GetControlState, no ReadError follows a failed reply here.
    call.SetBinary(state, state ? API3Sizes::kState : 0);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::GetParamValueString(int32_t paramIndex, KCFixedStringBase& text) {
    KCKorvelAPI3Call call("GetParamValueString", false);
    call.AddParam("param_index", paramIndex);
    const int status = SendAPI3Call(call);
    // text keeps its old contents when the reply fails.
    if (call.ReplyIsOK()) Text(Member(call.ResultNode(), "param_text"), text);
    return status;
}

int KCKorvelAPI3InstanceProxy::NotifyAutomation(int32_t paramIndex) {
    KCKorvelAPI3Call call("NotifyAutomation", true);
    call.AddParam("param_index", paramIndex);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::NotifyAutomationAllParams() {
    KCKorvelAPI3Call call("NotifyAutomationAllParams", true);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::SetAutomationRefCons(int32_t controlIndex, int64_t refCon1, int64_t refCon2) {
    KCKorvelAPI3Call call("SetAutomationRefCons", false);
    call.AddParam("control_index", controlIndex);
    // The refCons go as signed 64-bit values, while GetAutomationRefCons reads them into unsigned
    // ones.
    call.AddParam("refCon1", refCon1);
    call.AddParam("refCon2", refCon2);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::SetControlHighlightInfo(int32_t controlIndex, bool hasPort, bool showAutoColors) {
    KCKorvelAPI3Call call("SetControlHighlightInfo", false);
    call.AddParam("control_index", controlIndex);
    call.AddParam("has_port", hasPort);
    call.AddParam("show_auto_colors", showAutoColors);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::SetControllerValue(int32_t controlIndex, double value) {
    KCKorvelAPI3Call call("SetControllerValue", false);
    call.AddParam("control_index", controlIndex);
    call.AddParam("new_value", value);
    return SendAPI3Call(call);
}

void* KCKorvelAPI3InstanceProxy::SetControllerValueBuf(uint32_t controlIndex, double value) {
    // Zeroed first so that a failed or empty reply returns a null pointer; the status is
    // discarded, and the eight bytes written into the binary area are returned as a pointer.
    uint64_t buffer = 0;
    KCKorvelAPI3Call call("SetControllerValueBuf", false);
    call.AddParam("control_index", controlIndex);
    call.AddParam("new_value", value);
    call.SetBinary(&buffer, sizeof buffer);
    SendAPI3Call(call);
    return reinterpret_cast<void*>(buffer);
}

int KCKorvelAPI3InstanceProxy::SetMIDIControlID(int32_t controlIndex, int32_t midiControlID) {
    KCKorvelAPI3Call call("SetMIDIControlID", false);
    call.AddParam("control_index", controlIndex);
    call.AddParam("midi_control_id", midiControlID);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::TranslateController(int32_t controlIndex, double state, KCFixedStringBase& text) {
    KCKorvelAPI3Call call("TranslateController", false);
    call.AddParam("control_index", controlIndex);
    call.AddParam("state", state);
    const int status = SendAPI3Call(call);
    if (call.ReplyIsOK()) Text(Member(call.ResultNode(), "translated"), text);
    return status;
}

int KCKorvelAPI3InstanceProxy::SelectControl(uint32_t controlIndex) {
    return CallAPI3WithUInt32("SelectControl", "control_index", controlIndex);
}

int KCKorvelAPI3InstanceProxy::CreateMenuForParent(int32_t paramIndex, void* menuRecord) {
    KCKorvelAPI3Call call("CreateMenuForParent", false);
    call.AddParam("param_index", paramIndex);
    // The menu record is kMenuForParent bytes; HandleMenuSelectionForParent below sends
    // kMenuSelection bytes for its record.
    call.SetBinary(menuRecord, menuRecord ? API3Sizes::kMenuForParent : 0);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::HandleMenuSelectionForParent(int32_t paramIndex, void* selectionRecord) {
    KCKorvelAPI3Call call("HandleMenuSelectionForParent", false);
    call.AddParam("param_index", paramIndex);
    call.SetBinary(selectionRecord, selectionRecord ? API3Sizes::kMenuSelection : 0);
    return SendAPI3Call(call);
}

// ---- outside the slot order ----------------------------------------------------------

int KCKorvelAPI3InstanceProxy::GetNextToggleState(uint64_t paramIndex, int32_t currentState, int32_t& nextState) {
    KCKorvelAPI3Call call("GetNextToggleState", false);
    // The parameter index is 64-bit here, while GetNextToggleStateByControlID takes a 32-bit
    // control index; both read "next_toggle_state" and leave nextState unchanged on failure.
    call.AddParam("param_index", paramIndex);
    call.AddParam("current_toggle_state", currentState);
    const int status = SendAPI3Call(call);
    if (call.ReplyIsOK()) nextState = static_cast<int32_t>(Integer(Member(call.ResultNode(), "next_toggle_state")));
    return status;
}

int KCKorvelAPI3InstanceProxy::GetNextToggleStateByControlID(int32_t controlIndex, int32_t currentState,
                                                             int32_t& nextState) {
    KCKorvelAPI3Call call("GetNextToggleStateByControlID", false);
    call.AddParam("control_index", controlIndex);
    call.AddParam("current_toggle_state", currentState);
    const int status = SendAPI3Call(call);
    if (call.ReplyIsOK()) nextState = static_cast<int32_t>(Integer(Member(call.ResultNode(), "next_toggle_state")));
    return status;
}

int KCKorvelAPI3InstanceProxy::TranslateTextToControlState(int32_t controlIndex, std::string_view text, void* state) {
    KCKorvelAPI3Call call("TranslateTextToControlState", false);
    call.AddParam("control_index", controlIndex);
    call.AddParam("text", text);
    // The text goes in the JSON and the state comes through the kState-byte binary area, with
    // ReadError on a failed reply as in GetControlState.
    call.SetBinary(state, state ? API3Sizes::kState : 0);
    const int status = SendAPI3Call(call);
    if (!call.ReplyIsOK()) call.ReadError();
    return status;
}

KV_END_NAMESPACE
