// examples/Api3Demo/Api3Demo.cpp: an example plug-in that serves the shell through API3:
// one exported channel, KP_PluginAPI3, that receives JSON-RPC 2.0 requests and
// notifications in a call record. Natively it exports only what has no API3 form: instance
// creation and deletion, KP_InitAlgToHardware (the shell callback),
// KP_SetControllerValueFromText and the plug-in values by name (KP_SetPluginValueStr,
// KP_GetPluginValueStr).
//
// The shell asks "AddPluginSpecificAPI3Functions" and then "GetAllKorvelAPI3FunctionNames"
// right after KP_CreateInstance; from then on it sends every listed operation here. The
// methods table below is that list: the common methods, and three more that
// "AddPluginSpecificAPI3Functions" adds for the instance (GetAlgName, GetParamValueString,
// TranslateController).
//
// Replies: {"jsonrpc": "2.0", "result": {...}, "id": <the request's id>} with status 0, or
// {"jsonrpc": "2.0", "error": {"code": <status>, "message": "..."}, "id": ...} with the
// status (negative) in the record; a reply longer than the reply buffer goes into the
// payload and the reply buffer stays empty. Every call is logged as
// "Api3Demo API3 <method> <params> -> <status>".
#define KP_DECLARE_PLUGIN_ENTRY_POINTS
#include <cstdio>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "examples/common/DemoPlugin.h"

namespace {

using namespace kvdemo;
using json = nlohmann::json;

// Bundle name used as the prefix of every log line this file writes, and returned as the algorithm
// name by GetAlgName.
const char* const kBundle = "Api3Demo";

constexpr int kErrBadRequest = -32600;  // the request text is not a JSON-RPC request
constexpr int kErrBadParams = -19;      // a parameter is missing or of the wrong kind (eOutOfRangeNumber)

/// Call: one API3 call as a method sees it: the record, the request's "params", the
/// instance, and the reply's "result" and error text to fill.
struct Call {
    // The shell's call record: methods read the binary argument and the payload from it, write the
    // payload, and DoIdleAlg sets its direct function.
    SKorvelAPI3CallRecord& record;
    // Always an object, because Answer substitutes an empty object when the request has no
    // "params" or they are not an object, so find() on a missing key just yields end().
    const json& params;
    Instance& instance;
    // Becomes the reply's "result" only when the method returns 0; on a nonzero status it is
    // dropped.
    json result = json::object();
    // Most methods leave this empty, and Answer then fills in "invalid params" or "failed" from
    // the status.
    std::string error;

    /// The binary argument when it has exactly n bytes, else null.
    void* Binary(size_t n) const {
        // The size must match exactly, so a 4-byte buffer handed to an 8-byte method is refused as
        // bad params rather than partly written.
        return record.binaryData && record.binarySize == n ? reinterpret_cast<void*>(record.binaryData) : nullptr;
    }
};

// ---- reading "params" -------------------------------------------------------------------

bool ReadU32(const json& p, const char* key, uint32_t& out) {
    // Only a non-negative integer is accepted, because nlohmann marks parsed non-negative integers
    // as unsigned: -1 and 1.5 both fail, and 4294967296 fails the range check.
    auto it = p.find(key);
    if (it == p.end() || !it->is_number_unsigned() || it->get<uint64_t>() > UINT32_MAX) return false;
    out = it->get<uint32_t>();
    return true;
}

bool ReadI32(const json& p, const char* key, int32_t& out) {
    auto it = p.find(key);
    // Signed and unsigned JSON integers both pass but floats do not; the value is then
    // range-checked, so 3000000000 is refused instead of wrapping.
    if (it == p.end() || !it->is_number_integer()) return false;
    const int64_t v = it->get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool ReadDouble(const json& p, const char* key, double& out) {
    auto it = p.find(key);
    // Any JSON number counts, so an integer such as 6 reads as 6.0.
    if (it == p.end() || !it->is_number()) return false;
    out = it->get<double>();
    return true;
}

bool ReadBool(const json& p, const char* key, bool& out) {
    auto it = p.find(key);
    // Only true or false pass; 0 and 1 are refused.
    if (it == p.end() || !it->is_boolean()) return false;
    out = it->get<bool>();
    return true;
}

bool ReadText(const json& p, const char* key, std::string& out) {
    auto it = p.find(key);
    // Non-string values such as numbers are refused, not converted.
    if (it == p.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

/// The GUI a view method addresses: "gui_name" when given, else the main view.
std::string GuiName(const json& p) {
    std::string gui;
    // "Primary" is the main view's name, and the only one GetViewRect accepts.
    return ReadText(p, "gui_name", gui) ? gui : std::string("Primary");
}

// ---- the methods ----------------------------------------------------------------------------

int Nothing(Call&) { return 0; }

int ChangeSampleRate(Call& c) {
    uint32_t rate = 0;
    // The engine checks the rate itself and returns its out-of-range status for 0 or for rates
    // above 768000.
    return ReadU32(c.params, "sample_rate", rate) ? KvDemo_SetSampleRate(c.instance.engine, rate) : kErrBadParams;
}

// Shared by the three boolean setters: the member pointer chooses which Instance flag is written,
// under the instance mutex that the native entry points also take.
int SetFlag(Call& c, const char* key, bool Instance::*flag) {
    bool value = false;
    if (!ReadBool(c.params, key, value)) return kErrBadParams;
    std::lock_guard<std::mutex> lock(c.instance.mutex);
    c.instance.*flag = value;
    return 0;
}
int SetBypass(Call& c) { return SetFlag(c, "bypass", &Instance::bypass); }
int SetMute(Call& c) { return SetFlag(c, "mute", &Instance::mute); }
int SetProcessActive(Call& c) { return SetFlag(c, "active", &Instance::processActive); }

int TransportChange(Call& c) {
    bool playing = false, recording = false, cycle = false;
    int32_t loopStart = 0, loopEnd = 0;
    // All five fields are required, so one missing or of the wrong kind fails the call before the
    // engine is touched.
    if (!ReadBool(c.params, "playing", playing) || !ReadBool(c.params, "recording", recording) ||
        !ReadBool(c.params, "cycle_active", cycle) || !ReadI32(c.params, "loop_start_samples", loopStart) ||
        !ReadI32(c.params, "loop_end_samples", loopEnd))
        return kErrBadParams;
    KvDemo_Transport(c.instance.engine, playing, cycle, loopStart, loopEnd);
    return 0;
}

int ProcessMidi(Call& c) {
    // The event travels as raw bytes in the binary argument, which must be exactly one
    // SPluginMidiEvent; only its message bytes reach the engine.
    const auto* event = static_cast<const SPluginMidiEvent*>(c.Binary(sizeof(SPluginMidiEvent)));
    if (!event) return kErrBadParams;
    KvDemo_Midi(c.instance.engine, event->message);
    return 0;
}

// DoIdleAlg hands the shell a direct function, which it calls instead of sending later
// idle requests through JSON.
int DirectIdle(void* pluginInstance) {
    // Looks the instance up by handle on every call and returns kErrNoInstance when none is found
    // for it.
    auto instance = FindInstance(pluginInstance);
    const int result = instance ? 0 : kErrNoInstance;
    if (instance) KvDemo_Idle(instance->engine);
    Log(kBundle, "direct DoIdleAlg -> %d", result);
    return result;
}

int DoIdleAlg(Call& c) {
    KvDemo_Idle(c.instance.engine);
    // Handing back DirectIdle lets the shell skip JSON for later idles; this first idle still runs
    // through the JSON path.
    c.record.directFunction = reinterpret_cast<void*>(&DirectIdle);
    return 0;
}

int GetChunk(Call& c) {
    unsigned char bytes[64];
    // The local buffer holds 64 bytes. SaveChunk returns its wrong-size status when ChunkSize
    // exceeds that, and the status is passed on without touching the payload. With two parameters
    // the chunk is 12 + 2 × 8 = 28 bytes.
    const int result = KvDemo_SaveChunk(c.instance.engine, bytes, sizeof bytes);
    return result ? result : AssignBytes(&c.record.payload, bytes, KvDemo_ChunkSize());
}

int SetChunk(Call& c) {
    std::string type;
    if (!ReadText(c.params, "chunk_type", type)) return kErrBadParams;
    // The chunk bytes come from the payload, and the engine refuses them unless size, magic,
    // version, count and every state are valid.
    return KvDemo_LoadChunk(c.instance.engine, c.record.payload.data, c.record.payload.size);
}

int GetChunkSize(Call& c) {
    c.result["chunk_size"] = KvDemo_ChunkSize();
    return 0;
}

int GetNumChunks(Call& c) {
    // The count goes back as an int32 in a 4-byte binary buffer, not in "result"; this plug-in
    // reports one chunk.
    void* count = c.Binary(4);
    if (!count) return kErrBadParams;
    const int32_t one = 1;
    std::memcpy(count, &one, 4);
    return 0;
}

int SetControllerValue(Call& c) {
    int32_t index = 0;
    double value = 0.0;
    // A negative index is refused here so that the cast to uint32_t cannot turn -1 into
    // 4294967295; indices past the parameter count are refused by the engine.
    if (!ReadI32(c.params, "control_index", index) || !ReadDouble(c.params, "new_value", value) || index < 0)
        return kErrBadParams;
    // The value is a normalized state, and the engine refuses anything non-finite or outside 0..1.
    return KvDemo_SetState(c.instance.engine, static_cast<uint32_t>(index), value);
}

int ReadState(Call& c, const char* key) {
    int32_t index = 0;
    // The state comes back as an 8-byte double in the binary buffer and is written only when the
    // engine succeeds, so the caller's bytes stay unchanged on failure.
    void* state = c.Binary(8);
    if (!ReadI32(c.params, key, index) || index < 0 || !state) return kErrBadParams;
    double value = 0.0;
    const int result = KvDemo_GetState(c.instance.engine, static_cast<uint32_t>(index), &value);
    if (result == 0) std::memcpy(state, &value, 8);
    return result;
}
int GetControlState(Call& c) { return ReadState(c, "control_index"); }
int GetParamState(Call& c) { return ReadState(c, "param_index"); }

int Text(Call& c, uint32_t index, double state, const char* key) {
    // Zero-filled 64-byte buffer; the engine's snprintf truncates longer text.
    char text[64] = {};
    const int result = KvDemo_StateToText(index, state, text, sizeof text);
    // The caller picks the result key, so both formatting methods share this path.
    if (result == 0) c.result[key] = text;
    return result;
}

int GetParamValueString(Call& c) {
    int32_t index = 0;
    double state = 0.0;
    if (!ReadI32(c.params, "param_index", index) || index < 0) return kErrBadParams;
    // Formats the parameter's current state, so Gain at state 0.5 gives "-24.0 dB".
    const int result = KvDemo_GetState(c.instance.engine, static_cast<uint32_t>(index), &state);
    return result ? result : Text(c, static_cast<uint32_t>(index), state, "param_text");
}

int TranslateController(Call& c) {
    int32_t index = 0;
    double state = 0.0;
    if (!ReadI32(c.params, "control_index", index) || !ReadDouble(c.params, "state", state) || index < 0)
        return kErrBadParams;
    // Formats the given state without reading or changing the engine.
    return Text(c, static_cast<uint32_t>(index), state, "translated");
}

// A real-world value (the parameter's value in its unit: dB, %) to its state.
int ControlRealWorldToState(Call& c) {
    int32_t index = 0;
    double value = 0.0;
    if (!ReadI32(c.params, "control_index", index) || !ReadDouble(c.params, "readworld", value) || index < 0)
        return kErrBadParams;
    char text[64];
    // The real-world number round-trips through text so that the engine's text parser does the
    // range check and the conversion. With the engine's Gain range of -60..12, 6 becomes "6", then
    // (6 + 60) / 72 ≈ 0.9167. %.10g keeps ten significant digits.
    std::snprintf(text, sizeof text, "%.10g", value);
    double state = 0.0;
    const int result = KvDemo_TextToState(static_cast<uint32_t>(index), text, &state);
    if (result == 0) c.result["state"] = state;
    return result;
}

int GetControlNameOfLength(Call& c) {
    int32_t index = 0, length = 0;
    if (!ReadI32(c.params, "control_index", index) || !ReadI32(c.params, "name_length", length) || index < 0)
        return kErrBadParams;
    // A null name means the index is past the engine's parameter table, and it is reported as out
    // of range.
    const char* name = KvDemo_ParamName(static_cast<uint32_t>(index));
    if (!name) return kErrOutOfRange;
    c.result["name"] = name;
    return 0;
}

int GetAlgName(Call& c) {
    c.result["alg_name"] = kBundle;
    return 0;
}

// Only the flag changes here, under the instance mutex.
int SetGuiCreated(Call& c, bool created) {
    std::lock_guard<std::mutex> lock(c.instance.mutex);
    c.instance.guiCreated = created;
    return 0;
}
int CreateGUI(Call& c) { return SetGuiCreated(c, true); }
int DisposeGUI(Call& c) { return SetGuiCreated(c, false); }

int GetViewRect(Call& c) {
    // The buffer size is checked before the GUI name, so a wrong-size buffer reports bad params
    // even for an unknown view.
    void* rect = c.Binary(sizeof(SPluginRect16));
    if (!rect) return kErrBadParams;
    // Only the main view has a size; any other GUI name is out of range.
    if (GuiName(c.params) != "Primary") return kErrOutOfRange;
    const SPluginRect16 view = ViewRect();
    std::memcpy(rect, &view, sizeof view);
    return 0;
}

int GetDrawInstructions(Call& c) {
    // Drawing instructions go into the payload, not into "result". This method passes -1, where
    // the per-control method passes the control index it read.
    return DrawInstructions(c.instance, GuiName(c.params).c_str(), -1, &c.record.payload);
}

int GetDrawInstructionsForControl(Call& c) {
    int32_t control = 0;
    if (!ReadI32(c.params, "control_index", control)) return kErrBadParams;
    return DrawInstructions(c.instance, GuiName(c.params).c_str(), control, &c.record.payload);
}

// Plug-in values: texts ("shell_file_name" and "shell_build_number" come from the shell)
// and typed values of the Ex family, kept as bytes by key ("GUI_plugin_view_offset" is
// an int64).
int SetPluginValueText(Call& c) {
    std::string key, value;
    if (!ReadText(c.params, "key", key) || !ReadText(c.params, "value", value)) return kErrBadParams;
    std::lock_guard<std::mutex> lock(c.instance.mutex);
    // Overwrites any earlier value for the key. GetPluginValue_c_str, HasPluginValueEx and the
    // native KP_*PluginValueStr entry points all use this same map.
    c.instance.values[key] = value;
    return 0;
}

int GetPluginValueText(Call& c) {
    std::string key;
    if (!ReadText(c.params, "key", key)) return kErrBadParams;
    std::lock_guard<std::mutex> lock(c.instance.mutex);
    auto it = c.instance.values.find(key);
    if (it == c.instance.values.end()) {
        // This is the one method that sets its own error message; the others get a generic one
        // from Answer.
        c.error = "unknown key";
        return kErrUnknownKey;
    }
    c.result["value"] = it->second;
    return 0;
}

int SetPluginValueJSON(Call& c) {  // SetPluginValue_bool and SetPluginValue_double: the value in the text
    std::string key;
    auto value = c.params.find("value");
    if (!ReadText(c.params, "key", key) || value == c.params.end()) return kErrBadParams;
    std::lock_guard<std::mutex> lock(c.instance.mutex);
    // Stores the JSON text of the value, so true becomes "true", 0.5 becomes "0.5" and a string
    // keeps its quotes; GetPluginValue_c_str returns that text.
    c.instance.values[key] = value->dump();
    return 0;
}

template <size_t N>
int SetValueEx(Call& c) {
    std::string key;
    const void* value = c.Binary(N);
    if (!ReadText(c.params, "key", key) || !value) return kErrBadParams;
    std::lock_guard<std::mutex> lock(c.instance.mutex);
    // Raw bytes are kept by name in a map separate from the text values. N = 4 serves float,
    // int32_t and uint32_t, and N = 8 serves double, int64_t and uint64_t, so the type itself is
    // not recorded.
    c.instance.binaryValues[key].assign(static_cast<const char*>(value), N);
    return 0;
}

template <size_t N>
int GetValueEx(Call& c) {  // a key the plug-in lacks leaves the caller's default in place
    std::string key;
    void* value = c.Binary(N);
    if (!ReadText(c.params, "key", key) || !value) return kErrBadParams;
    std::lock_guard<std::mutex> lock(c.instance.mutex);
    auto it = c.instance.binaryValues.find(key);
    // The buffer is not written on any failure, which is what leaves the caller's default in
    // place.
    if (it == c.instance.binaryValues.end()) return kErrUnknownKey;
    // A key stored with a different width is refused, for example one set through the float method
    // (4 bytes) and read through the double method (8 bytes).
    if (it->second.size() != N) return kErrWrongSize;
    std::memcpy(value, it->second.data(), N);
    return 0;
}

int HasPluginValueEx(Call& c) {
    std::string key;
    void* answer = c.Binary(1);
    if (!ReadText(c.params, "key", key) || !answer) return kErrBadParams;
    std::lock_guard<std::mutex> lock(c.instance.mutex);
    // Either map counts, so a key set only as text also reports 1.
    const uint8_t has = c.instance.binaryValues.count(key) || c.instance.values.count(key) ? 1 : 0;
    std::memcpy(answer, &has, 1);
    return 0;
}

// The host's track and the active set-up, kept as plug-in values: "track_name",
// "track_volume" and "active_setup" (a four-character code; "Ster" until the host sets one).
int SetTrackName(Call& c) {
    std::string name;
    if (!ReadText(c.params, "track_name", name)) return kErrBadParams;
    std::lock_guard<std::mutex> lock(c.instance.mutex);
    c.instance.values["track_name"] = name;
    return 0;
}

int SetTrackVolume(Call& c) {
    double volume = 0.0;
    if (!ReadDouble(c.params, "track_volume", volume)) return kErrBadParams;
    std::lock_guard<std::mutex> lock(c.instance.mutex);
    // Stored as JSON number text, so 0.75 becomes "0.75", readable through GetPluginValue_c_str.
    c.instance.values["track_volume"] = json(volume).dump();
    return 0;
}

int GetActiveSetupType(Call& c) {
    std::lock_guard<std::mutex> lock(c.instance.mutex);
    auto it = c.instance.values.find("active_setup");
    // The default is answered but never stored, so HasPluginValueEx reports 0 for "active_setup"
    // until the host sets one.
    c.result["active_setup"] = it == c.instance.values.end() ? "Ster" : it->second;
    return 0;
}

int SetActiveSetupType(Call& c) {
    std::string setup;
    // size() counts bytes, so a four-character code here means exactly four bytes.
    if (!ReadText(c.params, "active_setup", setup) || setup.size() != 4) return kErrBadParams;
    std::lock_guard<std::mutex> lock(c.instance.mutex);
    c.instance.values["active_setup"] = setup;
    return 0;
}

// Declared ahead because kMethods names it and its body reads kMethods.
int ListFunctionNames(Call& c);

int AddPluginSpecificAPI3Functions(Call& c) {
    std::lock_guard<std::mutex> lock(c.instance.mutex);
    // This call must come before GetAllKorvelAPI3FunctionNames, because the list includes the
    // eSpecific methods only once this flag is set.
    c.instance.specificMethodsAdded = true;
    return 0;
}

struct Method {
    const char* name;
    int (*run)(Call&);
    enum Kind { eCommon, eSpecific, eProtocol } kind;  // protocol methods are never listed
};

// The entry order is the order names are listed in. eProtocol entries are dispatched like the
// others but left out of the list.
const Method kMethods[] = {
    {"AddPluginSpecificAPI3Functions", AddPluginSpecificAPI3Functions, Method::eProtocol},
    {"GetAllKorvelAPI3FunctionNames", ListFunctionNames, Method::eProtocol},
    {"Ping", Nothing, Method::eProtocol},
    // processing
    {"InitInstanceData", Nothing, Method::eCommon},
    {"InitAlg", Nothing, Method::eCommon},
    {"UpdateAlg", Nothing, Method::eCommon},
    {"CallProcessSideAlloc", Nothing, Method::eCommon},
    {"CopySetup", Nothing, Method::eCommon},
    {"ChangeSampleRate", ChangeSampleRate, Method::eCommon},
    {"SetBypass", SetBypass, Method::eCommon},
    {"SetMute", SetMute, Method::eCommon},
    {"SetProcessActive", SetProcessActive, Method::eCommon},
    {"TransportChange", TransportChange, Method::eCommon},
    {"ProcessMidi", ProcessMidi, Method::eCommon},
    {"DoIdleAlg", DoIdleAlg, Method::eCommon},
    {"SetTrackName", SetTrackName, Method::eCommon},
    {"SetTrackVolume", SetTrackVolume, Method::eCommon},
    {"GetActiveSetupType", GetActiveSetupType, Method::eCommon},
    {"SetActiveSetupType", SetActiveSetupType, Method::eCommon},
    // state
    {"GetChunk", GetChunk, Method::eCommon},
    {"SetChunk", SetChunk, Method::eCommon},
    {"GetChunkSize", GetChunkSize, Method::eCommon},
    {"GetNumChunks", GetNumChunks, Method::eCommon},
    // parameters
    {"SetControllerValue", SetControllerValue, Method::eCommon},
    {"GetControlState", GetControlState, Method::eCommon},
    {"GetParamState", GetParamState, Method::eCommon},
    {"GetControlNameOfLength", GetControlNameOfLength, Method::eCommon},
    {"ControlRealWorldToState", ControlRealWorldToState, Method::eCommon},
    {"GetParamValueString", GetParamValueString, Method::eSpecific},
    {"TranslateController", TranslateController, Method::eSpecific},
    {"GetAlgName", GetAlgName, Method::eSpecific},
    // view
    {"CreateGUI", CreateGUI, Method::eCommon},
    {"DisposeGUI", DisposeGUI, Method::eCommon},
    {"InitGUI", Nothing, Method::eCommon},
    {"GetViewRect", GetViewRect, Method::eCommon},
    {"GetDrawInstructions", GetDrawInstructions, Method::eCommon},
    {"GetDrawInstructionsForControl", GetDrawInstructionsForControl, Method::eCommon},
    // plug-in values
    {"SetPluginValue_c_str", SetPluginValueText, Method::eCommon},
    {"GetPluginValue_c_str", GetPluginValueText, Method::eCommon},
    {"SetPluginValue_bool", SetPluginValueJSON, Method::eCommon},
    {"SetPluginValue_double", SetPluginValueJSON, Method::eCommon},
    {"HasPluginValueEx", HasPluginValueEx, Method::eCommon},
    {"SetPluginValueEx_bool", SetValueEx<1>, Method::eCommon},
    {"GetPluginValueEx_bool", GetValueEx<1>, Method::eCommon},
    {"SetPluginValueEx_float", SetValueEx<4>, Method::eCommon},
    {"GetPluginValueEx_float", GetValueEx<4>, Method::eCommon},
    {"SetPluginValueEx_double", SetValueEx<8>, Method::eCommon},
    {"GetPluginValueEx_double", GetValueEx<8>, Method::eCommon},
    {"SetPluginValueEx_int32_t", SetValueEx<4>, Method::eCommon},
    {"GetPluginValueEx_int32_t", GetValueEx<4>, Method::eCommon},
    {"SetPluginValueEx_uint32_t", SetValueEx<4>, Method::eCommon},
    {"GetPluginValueEx_uint32_t", GetValueEx<4>, Method::eCommon},
    {"SetPluginValueEx_int64_t", SetValueEx<8>, Method::eCommon},
    {"GetPluginValueEx_int64_t", GetValueEx<8>, Method::eCommon},
    {"SetPluginValueEx_uint64_t", SetValueEx<8>, Method::eCommon},
    {"GetPluginValueEx_uint64_t", GetValueEx<8>, Method::eCommon},
};

int ListFunctionNames(Call& c) {
    bool specific = false;
    {
        std::lock_guard<std::mutex> lock(c.instance.mutex);
        // The flag is copied under the lock, and the list is built after the lock is released.
        specific = c.instance.specificMethodsAdded;
    }
    json names = json::array();
    for (const Method& m : kMethods)
        if (m.kind == Method::eCommon || (m.kind == Method::eSpecific && specific)) names.push_back(m.name);
    c.result["func-names"] = std::move(names);
    return 0;
}

/// PutReply: the reply text into the reply buffer, or into the payload when it is longer
/// than the buffer (the buffer then holds an empty text). Returns true when it went to the
/// payload.
bool PutReply(SKorvelAPI3CallRecord& record, const std::string& reply) {
    if (!record.replyBuffer) return false;  // a notification gets no reply
    // The text fits when it is at most replyCapacity bytes, and the copy then includes the
    // terminating zero.
    if (reply.size() <= static_cast<size_t>(record.replyCapacity)) {
        std::memcpy(record.replyBuffer, reply.c_str(), reply.size() + 1);
        return false;
    }
    // An empty text in the buffer tells the caller to look in the payload.
    record.replyBuffer[0] = 0;
    // Also returns false when the payload cannot take the bytes.
    return AssignBytes(&record.payload, reply.data(), reply.size()) == 0;
}

int Answer(SKorvelAPI3CallRecord& record) {
    // A notification is recognised by the missing reply buffer, not by a missing "id".
    const bool isRequest = record.replyBuffer != nullptr;
    // Parses without exceptions, so malformed text or a null request text yields a discarded
    // value, which the check below catches.
    const json request = json::parse(record.requestText ? record.requestText : "", nullptr, false);
    // Dispatch uses the record's method name; the request's "method" only has to be a string.
    const std::string method = record.methodName;
    // Stays null when the request has no "id", and the reply then carries "id": null.
    json id = nullptr;
    json params = json::object();
    int status = 0;
    std::string error;
    json result = json::object();
    if (request.is_discarded() || !request.is_object() || !request.contains("method") ||
        !request["method"].is_string()) {
        status = kErrBadRequest;
        error = "not a JSON-RPC request";
    } else {
        if (request.contains("id")) id = request["id"];
        if (request.contains("params") && request["params"].is_object()) params = request["params"];
        const Method* found = nullptr;
        // Linear scan by exact name; since the loop does not stop at a match, a repeated name
        // would resolve to its last entry.
        for (const Method& m : kMethods)
            if (method == m.name) found = &m;
        auto instance = FindInstance(reinterpret_cast<const void*>(record.instanceHandle));
        // An unknown method is checked before a missing instance, so an unknown name reports
        // not-implemented even with a bad handle.
        if (!found) {
            status = kErrNotImplemented;
            error = "method not found";
        } else if (!instance) {
            status = kErrNoInstance;
            error = "no instance";
        } else {
            Call call{record, params, *instance, json::object(), std::string()};
            status = found->run(call);
            result = std::move(call.result);
            error = call.error;
            // Generic messages: kErrBadParams gives "invalid params" and any other nonzero status
            // gives "failed", unless the method supplied its own text.
            if (status != 0 && error.empty()) error = status == kErrBadParams ? "invalid params" : "failed";
        }
    }
    // The status goes into the record as well as being returned, so both paths carry the same
    // code.
    record.result = status;

    json reply;
    reply["jsonrpc"] = "2.0";
    if (status == 0)
        reply["result"] = std::move(result);
    else
        reply["error"] = {{"code", status}, {"message", error}};
    reply["id"] = id;
    // Notifications still build a reply, and PutReply drops it when there is no buffer.
    const bool inPayload = PutReply(record, reply.dump());
    Log(kBundle, "API3 %s %s%s -> %d%s", method.c_str(), params.dump().c_str(), isRequest ? "" : " (notification)",
        status, inPayload ? " (reply in payload)" : "");
    return status;
}

}  // namespace

extern "C" {

KP_PLUGIN_ENTRY int KP_PluginAPI3(SKorvelAPI3CallRecord* call) {
    // Only record version 1 is understood; a null record or any other version gets the bad-request
    // status without the record being touched.
    if (!call || call->version != 1) return kErrBadRequest;
    try {
        // Answer returns from here on success, so the lines below run only after an exception.
        return Answer(*call);
    } catch (const std::bad_alloc&) {  // nothing may leave the plug-in as an exception
        call->result = kErrOutOfMemory;
    } catch (...) {
        call->result = kErrException;
    }
    // Clears any partial reply so the shell does not read half-written text.
    if (call->replyBuffer) call->replyBuffer[0] = 0;
    Log(kBundle, "API3 %s -> %d (exception)", call->methodName, call->result);
    return call->result;
}

KP_PLUGIN_ENTRY int KP_CreateInstance(SPluginSideInstance* rec) {
    return Guarded(kBundle, "KP_CreateInstance", [&]() -> int {
        const int result = CreateInstance(rec, kBundle);
        // Type and subtype are read from the record only when it is not null; otherwise 0 is
        // logged.
        Log(kBundle, "KP_CreateInstance type=%s subtype=%s -> %d",
            FourCCText(rec ? KPComponentU32(rec, KP_COMPONENT_TYPE) : 0).c_str(),
            FourCCText(rec ? KPComponentU32(rec, KP_COMPONENT_SUBTYPE) : 0).c_str(), result);
        return result;
    });
}

KP_PLUGIN_ENTRY int KP_DeleteInstance(SPluginSideInstance* rec) {
    return Guarded(kBundle, "KP_DeleteInstance", [&]() -> int {
        const int result = DeleteInstance(rec);
        Log(kBundle, "KP_DeleteInstance -> %d", result);
        return result;
    });
}

KP_PLUGIN_ENTRY int KP_InitAlgToHardware(SPluginSideInstance* rec, KPPluginHostCallback callback, void* userData,
                                         intptr_t x) {
    return Guarded(kBundle, "KP_InitAlgToHardware", [&]() -> int {
        auto in = FindInstance(rec);
        if (!in) {
            Log(kBundle, "KP_InitAlgToHardware -> %d (no instance)", kErrNoInstance);
            return kErrNoInstance;
        }
        {
            std::lock_guard<std::mutex> lock(in->mutex);
            // The callback is stored under the instance mutex, and AskHost is called after the
            // lock is released.
            in->callback = callback;
            in->callbackData = userData;
        }
        const int result = AskHost(*in, callback, userData);
        // x is only logged.
        Log(kBundle, "KP_InitAlgToHardware x=%lld -> %d", static_cast<long long>(x), result);
        return result;
    });
}

KP_PLUGIN_ENTRY int KP_SetControllerValueFromText(SPluginSideInstance* rec, uint32_t controlIndex, const char* text,
                                                  uint8_t* answer) {
    return Guarded(kBundle, "KP_SetControllerValueFromText", [&]() -> int {
        auto in = FindInstance(rec);
        if (!in) {
            Log(kBundle, "KP_SetControllerValueFromText -> %d (no instance)", kErrNoInstance);
            return kErrNoInstance;
        }
        double state = 0.0;
        // The text is parsed first, and the unit may follow the number, as in "-6 dB" for Gain;
        // only a parsed, in-range value reaches the engine.
        int result = text ? KvDemo_TextToState(controlIndex, text, &state) : kErrNullArgument;
        if (result == 0) result = KvDemo_SetState(in->engine, controlIndex, state);
        // answer is optional; when given it is 1 on success and 0 on any failure.
        if (answer) *answer = result == 0 ? 1 : 0;
        Log(kBundle, "KP_SetControllerValueFromText %u \"%s\" -> %d", controlIndex, text ? text : "", result);
        return result;
    });
}

// Handing the view its window and taking it back have no API3 form: the shell calls
// these natively (the "Primary" view and any other GUI by name).
KP_PLUGIN_ENTRY int KP_ActivateWindowForGui(SPluginSideInstance* rec, const char* guiName, void* nativeView) {
    return Guarded(kBundle, "KP_ActivateWindowForGui", [&]() -> int {
        // Only checks that the handle names an instance; the view pointer is logged as set or
        // null, not stored.
        const int result = FindInstance(rec) ? 0 : kErrNoInstance;
        Log(kBundle, "KP_ActivateWindowForGui \"%s\" view=%s -> %d", guiName ? guiName : "",
            nativeView ? "set" : "null", result);
        return result;
    });
}

KP_PLUGIN_ENTRY int KP_DeactivateWindowForGui(SPluginSideInstance* rec, const char* guiName) {
    return Guarded(kBundle, "KP_DeactivateWindowForGui", [&]() -> int {
        const int result = FindInstance(rec) ? 0 : kErrNoInstance;
        Log(kBundle, "KP_DeactivateWindowForGui \"%s\" -> %d", guiName ? guiName : "", result);
        return result;
    });
}

// Plug-in values by name have no API3 form: the shell calls these natively. They share
// the values that "SetPluginValue_c_str" and "GetPluginValue_c_str" keep.
KP_PLUGIN_ENTRY int KP_SetPluginValueStr(SPluginSideInstance* rec, const char* key, const char* value) {
    return Guarded(kBundle, "KP_SetPluginValueStr", [&]() -> int {
        auto in = FindInstance(rec);
        // A missing instance is reported before null arguments.
        const int result = !in ? kErrNoInstance : (!key || !value ? kErrNullArgument : 0);
        if (result == 0) {
            std::lock_guard<std::mutex> lock(in->mutex);
            // Same map as SetPluginValue_c_str, so a value set here can be read through API3 and
            // vice versa.
            in->values[key] = value;
        }
        Log(kBundle, "KP_SetPluginValueStr \"%s\" \"%s\" -> %d", key ? key : "", value ? value : "", result);
        return result;
    });
}

KP_PLUGIN_ENTRY int KP_GetPluginValueStr(SPluginSideInstance* rec, const char* key, SPluginFixedText* value) {
    return Guarded(kBundle, "KP_GetPluginValueStr", [&]() -> int {
        auto in = FindInstance(rec);
        int result = !in ? kErrNoInstance : (!key ? kErrNullArgument : 0);
        if (result == 0) {
            std::lock_guard<std::mutex> lock(in->mutex);
            auto it = in->values.find(key);
            // An unknown key leaves value untouched and returns kErrUnknownKey; otherwise
            // SetText's status is the result.
            result = it == in->values.end() ? kErrUnknownKey : SetText(value, it->second);
        }
        Log(kBundle, "KP_GetPluginValueStr \"%s\" -> %d", key ? key : "", result);
        return result;
    });
}

}  // extern "C"
