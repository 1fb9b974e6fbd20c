// tests/shell/binding/KCKorvelAPI3Requests_test.cpp: the exact request text of every API3
// operation, family by family, with its binary fields and payload, as the stand-in plug-in
// received them (its own parser checks the envelope of each).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/KTErrCodes.h"
#include "tests/shell/binding/API3Standin.h"

namespace {

using namespace api3test;

// The request text of a request (with the record's address as ID) and of a notification.
std::string R(const char* method, const char* params = "{}") {
    // Builds the expected text of a request. The members come in the order method, jsonrpc, id,
    // params, and params is pasted in verbatim, so callers pass ready JSON. The id is the bare
    // word ID rather than a number, because the received request is compared after WithoutId. For
    // example, R("Ping") gives {"method": "Ping", "jsonrpc": "2.0", "id": ID, "params": {}}.
    return std::string("{\"method\": \"") + method + "\", \"jsonrpc\": \"2.0\", \"id\": ID, \"params\": " + params + "}";
}
// Builds the same text without the id member. Check treats a case as a notification when "\"id\":
// ID" is absent, so every N(...) text must be received with isRequest false.
std::string N(const char* method, const char* params = "{}") {
    return std::string("{\"method\": \"") + method + "\", \"jsonrpc\": \"2.0\", \"params\": " + params + "}";
}

template <class T>
std::string Bytes(const T& value) {
    // Copies the object representation of value, sizeof bytes in host byte order, so an expected
    // binary field matches the record's memory byte for byte. Bytes(int32_t{11}) is four bytes and
    // Bytes(state) is eight.
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

struct Case {
    const char* name;
    std::function<void(StandinProxy&)> call;
    // The full request text with ID in place of the id, built with R or N.
    std::string expected;
    std::optional<std::string> binary = std::nullopt;   // the bytes at m_BinaryData as sent
    std::optional<std::string> payload = std::nullopt;  // the payload as sent
};

void Check(Standin& plugin, StandinProxy& proxy, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // Tags every failure below with the case name, since all cases share one test.
        SCOPED_TRACE(c.name);
        // Clears the recorded calls so that Count and Last refer to this case only.
        plugin.Reset();
        c.call(proxy);
        // Without exactly one call, Last would describe an earlier or absent call, so the rest of
        // the checks is skipped.
        ASSERT_EQ(plugin.Count(), 1);
        const Seen seen = plugin.Last();
        EXPECT_TRUE(seen.envelopeOK) << seen.envelopeError;
        EXPECT_EQ(WithoutId(seen.request), c.expected);
        // The kind is derived from the expected text rather than stored, so choosing R or N is the
        // only place it is decided.
        EXPECT_EQ(seen.isRequest, c.expected.find("\"id\": ID") != std::string::npos);
        EXPECT_EQ(seen.binary, c.binary);
        // When no binary is expected, the message's binary field itself must be zero, not merely
        // point at no bytes.
        if (!c.binary) {
            EXPECT_EQ(seen.binaryField, 0u);
        }
        // Compared as optionals, so a payload sent where none is expected also fails.
        EXPECT_EQ(seen.payloadIn, c.payload);
    }
}

// Holds the shared records and values for the request tests; each test gets its own fixture copy.
struct Fixture : API3Test {
    // Records the binary fields pass through unread.
    unsigned char midi[32] = {0x90, 60, 100};
    // Its 232-byte size is what the view tests compare through eventBytes.
    unsigned char event[232] = {1, 2, 3};
    unsigned char menu[8] = {8, 7};
    // HandleMenuSelectionForParent sends this record whole, so the expected field is all 504
    // bytes.
    unsigned char selection[504] = {5, 0, 4};
    // Every byte differs, so Bytes(state) catches a field copied in the wrong order or at the
    // wrong length.
    uint64_t state = 0x1122334455667788ull;
    // Passed by address to the view calls and expected back as Bytes(rect).
    KURect<short> rect{1, 2, 300, 400};
};

// Operations without records mostly differ only in method name and params. This list also fixes
// which of them are notifications and how numbers, booleans and strings are written.
TEST_F(Fixture, ProcessingStateAndHostInformation) {
    // Its values appear in the JSON in initializer order as Resolution, Tempo, TimeSigDenominator,
    // TimeSigNumerator. The float 960.0f comes out as 960.0, keeping its fractional part.
    KPAPIMusicInfo music{960.0f, 120.0, 4.0f, 3.0f};
    // These are output targets. Only the request text matters here, so their contents afterwards
    // go unchecked.
    KPAPIMusicInfo musicOut{};
    uint32_t setup = 0;
    fixed::fstring_base<31, char> alg;
    // SetActiveSetupType writes its four-character code as a string, high byte first, as "Ster"
    // shows. SetTrackName escapes the quote and newline it is given. InitAlgWithBuff sends eight
    // zero bytes as its binary field, and ProcessMidi sends the whole 32-byte midi record.
    const std::vector<Case> cases = {
        {"CallProcessSideAlloc", [](auto& p) { p.CallProcessSideAlloc(); }, R("CallProcessSideAlloc")},
        {"CopySetup", [](auto& p) { p.CopySetup(); }, R("CopySetup")},
        {"DoIdleAlg", [](auto& p) { p.DoIdleAlg(); }, R("DoIdleAlg")},
        {"GetActiveSetupType", [&](auto& p) { p.GetActiveSetupType(setup); }, R("GetActiveSetupType")},
        {"ChangeSampleRate", [](auto& p) { p.ChangeSampleRate(48000); }, R("ChangeSampleRate", R"({"sample_rate": 48000})")},
        {"InitAlg", [](auto& p) { p.InitAlg(); }, R("InitAlg")},
        {"InitAlgWithBuff", [](auto& p) { p.InitAlgWithBuff(); }, N("InitAlgWithBuff"), std::string(8, '\0')},
        {"InitInstanceData", [](auto& p) { p.InitInstanceData(); }, R("InitInstanceData")},
        {"MetersReadFromDSP", [](auto& p) { p.MetersReadFromDSP(); }, R("MetersReadFromDSP")},
        {"MetersResetClip", [](auto& p) { p.MetersResetClip(-3); }, N("MetersResetClip", R"({"meter_id": -3})")},
        {"ProcessFunctionLock", [](auto& p) { p.ProcessFunctionLock(true); }, N("ProcessFunctionLock", R"({"lock": true})")},
        {"ProcessMidi", [&](auto& p) { p.ProcessMidi(midi); }, N("ProcessMidi"),
         std::string(reinterpret_cast<const char*>(midi), 32)},
        {"ReadMetersReceive", [](auto& p) { p.ReadMetersReceive(); }, R("ReadMetersReceive")},
        {"SetActiveSetupType", [](auto& p) { p.SetActiveSetupType(0x53746572u); },
         R("SetActiveSetupType", R"({"active_setup": "Ster"})")},
        {"SetBypass", [](auto& p) { p.SetBypass(true); }, R("SetBypass", R"({"bypass": true})")},
        {"SetMute", [](auto& p) { p.SetMute(false); }, R("SetMute", R"({"mute": false})")},
        {"SetOfflineMode", [](auto& p) { p.SetOfflineMode(true); }, R("SetOfflineMode", R"({"mode": true})")},
        {"SetCanControlDAWMixer", [](auto& p) { p.SetCanControlDAWMixer(); }, R("SetCanControlDAWMixer")},
        {"SetProcessActive", [](auto& p) { p.SetProcessActive(true); }, R("SetProcessActive", R"({"active": true})")},
        {"SetTrackName", [](auto& p) { p.SetTrackName("Vox \"1\"\n"); },
         N("SetTrackName", R"({"track_name": "Vox \"1\"\n"})")},
        {"SetTrackVolume", [](auto& p) { p.SetTrackVolume(0.5); }, N("SetTrackVolume", R"({"track_volume": 0.5})")},
        {"TransportChange", [](auto& p) { p.TransportChange(true, false, true, 0, 44100); },
         R("TransportChange",
           R"({"playing": true, "recording": false, "cycle_active": true, "loop_start_samples": 0, "loop_end_samples": 44100})")},
        {"UpdateAlg", [](auto& p) { p.UpdateAlg(); }, R("UpdateAlg")},
        {"UpdateHostTrackState", [](auto& p) { p.UpdateHostTrackState(true); },
         R("UpdateHostTrackState", R"({"monitoring": true})")},
        {"SetSideChainNum", [](auto& p) { p.SetSideChainNum(2); }, R("SetSideChainNum", R"({"num_sidechains": 2})")},
        {"SetOutputsIOMatrixOffset", [](auto& p) { p.SetOutputsIOMatrixOffset(4, 1); },
         N("SetOutputsIOMatrixOffset", R"({"offset": 4, "index": 1})")},
        {"SetInputsIOMatrixOffset", [](auto& p) { p.SetInputsIOMatrixOffset(-2, 0); },
         N("SetInputsIOMatrixOffset", R"({"offset": -2, "index": 0})")},
        {"SetSideChainIOMatrixOffset", [](auto& p) { p.SetSideChainIOMatrixOffset(8, 3); },
         N("SetSideChainIOMatrixOffset", R"({"offset": 8, "index": 3})")},
        {"SetMusicInfo", [&](auto& p) { p.SetMusicInfo(&music); },
         N("SetMusicInfo", R"({"Resolution": 960.0, "Tempo": 120.0, "TimeSigDenominator": 4.0, "TimeSigNumerator": 3.0})")},
        {"GetAlgName", [&](auto& p) { p.GetAlgName(alg, 31); }, R("GetAlgName", R"({"max_size": 31})")},
        {"AddPluginSpecificAPI3Functions", [](auto& p) { p.AddPluginSpecificAPI3Functions(); },
         R("AddPluginSpecificAPI3Functions")},
        {"Ping", [](auto& p) { p.Ping(); }, R("Ping")},
        {"GetMusicInfo", [&](auto& p) { p.GetMusicInfo(musicOut); }, R("GetMusicInfo")},
        {"SetNoiseRatio", [](auto& p) { p.SetNoiseRatio(0.001); }, N("SetNoiseRatio", R"({"noise_ratio": 0.001})")},
    };
    Check(mPlugin, mProxy, cases);
}

// Covers chunk, preset and resource operations: four-character chunk codes, 64-bit indices, and
// the split between the binary field and the payload.
TEST_F(Fixture, ChunksPresetsAndResources) {
    // Five bytes without a terminator. SetChunk must put exactly these bytes in the payload and
    // leave the binary field empty.
    Utils::KCStMemObj chunk("state", 5);
    // A default-constructed output object for calls whose reply is not checked here.
    Utils::KCStMemObj empty;
    uint64_t size = 0;
    // GetNumChunks sends the int32 it points at as its binary field, so the expected bytes are
    // those of 11.
    int32_t count = 11;
    std::vector<uint32_t> subComps;
    KCFixedString<63> name;
    // LoadFactoryPresetByIndex uses 1 << 33 = 8589934592, which only survives if the index stays
    // 64 bits wide. LoadFactoryPresetByName's backslash must come out doubled. The XML, category
    // and flag getters are notifications with no params.
    const std::vector<Case> cases = {
        {"GetChunk", [&](auto& p) { p.GetChunk(0x50727374u, empty, true); },
         R("GetChunk", R"({"chunk_type": "Prst", "is_specific_chunk": true})")},
        {"GetChunkSize", [&](auto& p) { p.GetChunkSize(size, false, 0x50727374u); },
         R("GetChunkSize", R"({"chunk_type": "Prst", "is_specific_chunk": false})")},
        {"GetNumChunks", [&](auto& p) { p.GetNumChunks(&count); }, R("GetNumChunks"), Bytes(int32_t{11})},
        {"GetPresetCompatibleSubComps", [&](auto& p) { p.GetPresetCompatibleSubComps(subComps); },
         R("GetPresetCompatibleSubComps")},
        {"SetChunk", [&](auto& p) { p.SetChunk(0x43686E6Bu, chunk); }, R("SetChunk", R"({"chunk_type": "Chnk"})"),
         std::nullopt, std::string("state")},
        {"LoadFactoryPresetByIndex", [](auto& p) { p.LoadFactoryPresetByIndex(uint64_t{1} << 33); },
         R("LoadFactoryPresetByIndex", R"({"preset_index": 8589934592})")},
        {"GetProcessCodeManagerXML", [&](auto& p) { p.GetProcessCodeManagerXML(empty); }, N("GetProcessCodeManagerXML")},
        {"GetPlugInCategories", [&](auto& p) { p.GetPlugInCategories(empty); }, N("GetPlugInCategories")},
        {"GetAlgXML", [&](auto& p) { p.GetAlgXML(empty); }, N("GetAlgXML")},
        {"GetQXRFlags", [&](auto& p) { p.GetQXRFlags(empty); }, N("GetQXRFlags")},
        {"GetControlMappingResource", [&](auto& p) { p.GetControlMappingResource(7, empty); },
         R("GetControlMappingResource", R"({"param_index": 7})")},
        {"LoadFactoryPresetByName", [](auto& p) { p.LoadFactoryPresetByName("Init \\ 2"); },
         R("LoadFactoryPresetByName", R"({"preset_name": "Init \\ 2"})")},
        {"LoadPresetByName", [](auto& p) { p.LoadPresetByName("User", "Warm"); },
         N("LoadPresetByName", R"({"preset_section": "User", "preset_name": "Warm"})")},
        {"GetCurrentPresetName", [&](auto& p) { p.GetCurrentPresetName(name); }, R("GetCurrentPresetName")},
        {"SaveCurrentPreset", [](auto& p) { p.SaveCurrentPreset(true); }, R("SaveCurrentPreset", R"({"save_as": true})")},
        {"GetNumPresetsInSection", [](auto& p) { p.GetNumPresetsInSection("Factory"); },
         R("GetNumPresetsInSection", R"({"section": "Factory"})")},
        {"GetPresetNameFromSectionByNum", [&](auto& p) { p.GetPresetNameFromSectionByNum("Factory", 3, name); },
         R("GetPresetNameFromSectionByNum", R"({"section": "Factory", "preset_num": 3})")},
    };
    Check(mPlugin, mProxy, cases);
}

// Covers parameter, control and automation operations, with indices and values chosen at the edges
// of their types.
TEST_F(Fixture, ParametersControlsAndAutomation) {
    uint64_t control = 0, ref1 = 0, ref2 = 0;
    int32_t id = 0, next = 0;
    double value = 0;
    // An output buffer whose length, 16, is also sent as name_length.
    char name[16];
    KCFixedString<63> text;
    Utils::KCStMemObj out;
    // SetAutomationRefCons casts 2^63 + 5 to int64_t, so 9223372036854775813 wraps to
    // -9223372036854775808 + 5 = -9223372036854775803, which must be written signed.
    // SetControllerValueBuf and SelectControl pass indices above the int32 range, 4000000000 and
    // 3000000000, which must stay unsigned. GetNextToggleState passes 2^40 = 1099511627776.
    // GetParamState with index 0 and with index 3 must both send the state bytes.
    const std::vector<Case> cases = {
        {"GetAutomationControlByNameHack", [&](auto& p) { p.GetAutomationControlByNameHack("Gain", control); },
         R("GetAutomationControlByNameHack", R"({"control_name": "Gain"})")},
        {"GetAutomationControlIndexByName", [](auto& p) { p.GetAutomationControlIndexByName("Gain \"L\""); },
         R("GetAutomationControlIndexByName", R"({"control_name": "Gain \"L\""})")},
        {"GetAutomationControlResetState", [](auto& p) { p.GetAutomationControlResetState(2); },
         R("GetAutomationControlResetState", R"({"control_index": 2})")},
        {"GetAutomationRefCons", [&](auto& p) { p.GetAutomationRefCons(2, ref1, ref2); },
         R("GetAutomationRefCons", R"({"control_index": 2})")},
        {"GetControlNameOfLength", [&](auto& p) { p.GetControlNameOfLength(4, 16, name); },
         R("GetControlNameOfLength", R"({"control_index": 4, "name_length": 16})")},
        {"ControlRealWorldToState", [&](auto& p) { p.ControlRealWorldToState(1, -6.5, value); },
         R("ControlRealWorldToState", R"({"control_index": 1, "readworld": -6.5})")},
        {"GetControlState", [&](auto& p) { p.GetControlState(9, &state); }, R("GetControlState", R"({"control_index": 9})"),
         Bytes(state)},
        {"GetMIDIControlID", [&](auto& p) { p.GetMIDIControlID(3, id); }, R("GetMIDIControlID", R"({"control_index": 3})")},
        {"GetMIDIEventControls", [&](auto& p) { p.GetMIDIEventControls(midi, out, value); }, R("GetMIDIEventControls"),
         std::string(reinterpret_cast<const char*>(midi), 32)},
        {"GetParamState 3", [&](auto& p) { p.GetParamState(3, &state); }, R("GetParamState", R"({"param_index": 3})"),
         Bytes(state)},
        {"GetParamState 0", [&](auto& p) { p.GetParamState(0, &state); }, R("GetParamState", R"({"param_index": 0})"),
         Bytes(state)},
        {"GetParamValueString", [&](auto& p) { p.GetParamValueString(5, text); },
         R("GetParamValueString", R"({"param_index": 5})")},
        {"NotifyAutomation", [](auto& p) { p.NotifyAutomation(6); }, N("NotifyAutomation", R"({"param_index": 6})")},
        {"NotifyAutomationAllParams", [](auto& p) { p.NotifyAutomationAllParams(); }, N("NotifyAutomationAllParams")},
        {"SetAutomationRefCons", [](auto& p) { p.SetAutomationRefCons(1, static_cast<int64_t>((uint64_t{1} << 63) + 5), 7); },
         R("SetAutomationRefCons", R"({"control_index": 1, "refCon1": -9223372036854775803, "refCon2": 7})")},
        {"SetControlHighlightInfo", [](auto& p) { p.SetControlHighlightInfo(2, true, false); },
         R("SetControlHighlightInfo", R"({"control_index": 2, "has_port": true, "show_auto_colors": false})")},
        {"SetControllerValue", [](auto& p) { p.SetControllerValue(2, 0.75); },
         R("SetControllerValue", R"({"control_index": 2, "new_value": 0.75})")},
        {"SetControllerValueBuf", [](auto& p) { p.SetControllerValueBuf(4000000000u, 1.0); },
         R("SetControllerValueBuf", R"({"control_index": 4000000000, "new_value": 1.0})"), std::string(8, '\0')},
        {"SetMIDIControlID", [](auto& p) { p.SetMIDIControlID(2, 74); },
         R("SetMIDIControlID", R"({"control_index": 2, "midi_control_id": 74})")},
        {"TranslateController", [&](auto& p) { p.TranslateController(2, 0.5, text); },
         R("TranslateController", R"({"control_index": 2, "state": 0.5})")},
        {"SelectControl", [](auto& p) { p.SelectControl(3000000000u); }, R("SelectControl", R"({"control_index": 3000000000})")},
        {"CreateMenuForParent", [&](auto& p) { p.CreateMenuForParent(2, menu); },
         R("CreateMenuForParent", R"({"param_index": 2})"), std::string(reinterpret_cast<const char*>(menu), 8)},
        {"HandleMenuSelectionForParent", [&](auto& p) { p.HandleMenuSelectionForParent(2, selection); },
         R("HandleMenuSelectionForParent", R"({"param_index": 2})"),
         std::string(reinterpret_cast<const char*>(selection), 504)},
        {"GetNextToggleState", [&](auto& p) { p.GetNextToggleState(uint64_t{1} << 40, 1, next); },
         R("GetNextToggleState", R"({"param_index": 1099511627776, "current_toggle_state": 1})")},
        {"GetNextToggleStateByControlID", [&](auto& p) { p.GetNextToggleStateByControlID(-1, 0, next); },
         R("GetNextToggleStateByControlID", R"({"control_index": -1, "current_toggle_state": 0})")},
        {"TranslateTextToControlState", [&](auto& p) { p.TranslateTextToControlState(2, "-3 dB", &state); },
         R("TranslateTextToControlState", R"({"control_index": 2, "text": "-3 dB"})"), Bytes(state)},
    };
    Check(mPlugin, mProxy, cases);
}

// Covers view, GUI and graphics operations, mainly how an optional GUI name and point or rectangle
// records are sent.
TEST_F(Fixture, ViewsGuiAndGraphics) {
    bool flag = false;
    uint64_t button = 0;
    int32_t control = 0;
    KURect<double> limit;
    // x is negative and y is above 255, so both must be written as signed 16-bit values, -5 and
    // 300.
    KCPoint2D<short> point(-5, 300);
    Utils::KCStMemObj out;
    // The expected binary field for every call that takes event: all 232 bytes.
    const std::string eventBytes(reinterpret_cast<const char*>(event), 232);
    // A null GUI name leaves gui_name out rather than writing null, as the unnamed FileDragOver,
    // UpdateDPIScalingFactor and SetActualScalingFactor cases show. Member order is fixed per
    // method: ScalingFactor comes before gui_name, and gui_name before control_index. GetViewRect
    // and SetViewRect are notifications that still carry the rectangle bytes.
    const std::vector<Case> cases = {
        {"CreateAdditionalGUIs", [](auto& p) { p.CreateAdditionalGUIs(); }, R("CreateAdditionalGUIs")},
        {"CreateGUI", [](auto& p) { p.CreateGUI(); }, R("CreateGUI")},
        {"DisposeAdditionalGUIs", [](auto& p) { p.DisposeAdditionalGUIs(); }, R("DisposeAdditionalGUIs")},
        {"DisposeGUI", [](auto& p) { p.DisposeGUI(); }, R("DisposeGUI")},
        {"FileDragOver named", [&](auto& p) { p.FileDragOver(event, flag, "Main"); },
         R("FileDragOver", R"({"gui_name": "Main"})"), eventBytes},
        {"FileDragOver unnamed", [&](auto& p) { p.FileDragOver(event, flag, nullptr); }, R("FileDragOver"), eventBytes},
        {"FileDrop", [&](auto& p) { p.FileDrop(event, "Main"); }, R("FileDrop", R"({"gui_name": "Main"})"), eventBytes},
        {"GetGuiControlPtrByNameHack", [](auto& p) { p.GetGuiControlPtrByNameHack("Knob", nullptr); },
         R("GetGuiControlPtrByNameHack", R"({"control_name": "Knob"})")},
        {"GetDrawInstructions", [&](auto& p) { p.GetDrawInstructions(out, "Main"); },
         R("GetDrawInstructions", R"({"gui_name": "Main"})")},
        {"GetDrawInstructionsForControl", [&](auto& p) { p.GetDrawInstructionsForControl(3, out, "Main"); },
         R("GetDrawInstructionsForControl", R"({"gui_name": "Main", "control_index": 3})")},
        {"SetNeedToRedrawGUI", [](auto& p) { p.SetNeedToRedrawGUI(); }, R("SetNeedToRedrawGUI")},
        {"GetGraphDataAsGraphicStream", [&](auto& p) { p.GetGraphDataAsGraphicStream(out); },
         R("GetGraphDataAsGraphicStream")},
        {"GetGraphDataAsGraphicStreamForControl", [&](auto& p) { p.GetGraphDataAsGraphicStreamForControl(3, out); },
         R("GetGraphDataAsGraphicStreamForControl", R"({"control_index": 3})")},
        {"GetGuiLimitRectByIndex", [&](auto& p) { p.GetGuiLimitRectByIndex("Main", 1, limit); },
         R("GetGuiLimitRectByIndex", R"({"gui_name": "Main", "limit_rect_index": 1})")},
        {"GetPressedToolbarButtonHack", [&](auto& p) { p.GetPressedToolbarButtonHack(button, "Bar"); },
         R("GetPressedToolbarButtonHack", R"({"gui_name": "Bar"})")},
        {"GetViewRect", [&](auto& p) { p.GetViewRect(&rect, nullptr); }, N("GetViewRect"), Bytes(rect)},
        {"SetViewRect", [&](auto& p) { p.SetViewRect(&rect, "Main"); }, N("SetViewRect", R"({"gui_name": "Main"})"),
         Bytes(rect)},
        {"InitGUI", [](auto& p) { p.InitGUI(true); }, N("InitGUI", R"({"no_images": true})")},
        {"InsideWhichControl", [&](auto& p) { p.InsideWhichControl("Main", &point, control); },
         R("InsideWhichControl", R"({"gui_name": "Main", "x": -5, "y": 300})")},
        {"IsControlSelected", [&](auto& p) { p.IsControlSelected("Main", "Knob", flag); },
         R("IsControlSelected", R"({"gui_name": "Main", "control_name": "Knob"})")},
        {"IsSupportContentScale", [&](auto& p) { p.IsSupportContentScale(nullptr, flag); }, R("IsSupportContentScale")},
        {"UpdateDPIScalingFactor unnamed", [](auto& p) { p.UpdateDPIScalingFactor(nullptr, 1.5f); },
         R("UpdateDPIScalingFactor", R"({"ScalingFactor": 1.5})")},
        {"UpdateDPIScalingFactor named", [](auto& p) { p.UpdateDPIScalingFactor("Main", 1.5f); },
         R("UpdateDPIScalingFactor", R"({"ScalingFactor": 1.5, "gui_name": "Main"})")},
        {"IsLiveResizeRectValid", [&](auto& p) { p.IsLiveResizeRectValid("Main", &rect, flag); },
         R("IsLiveResizeRectValid", R"({"gui_name": "Main"})"), Bytes(rect)},
        {"DoLiveResize", [&](auto& p) { p.DoLiveResize(nullptr, &rect); }, R("DoLiveResize"), Bytes(rect)},
        {"IsLiveResizeSupported", [&](auto& p) { p.IsLiveResizeSupported("Main", flag); },
         R("IsLiveResizeSupported", R"({"gui_name": "Main"})")},
        {"IsToolbarControlUnderPoint", [&](auto& p) { p.IsToolbarControlUnderPoint("Bar", &point, flag); },
         R("IsToolbarControlUnderPoint", R"({"gui_name": "Bar", "x": -5, "y": 300})")},
        {"SetActualScalingFactor", [](auto& p) { p.SetActualScalingFactor(2.0, nullptr); },
         R("SetActualScalingFactor", R"({"actual_scaling_factor": 2.0})")},
    };
    Check(mPlugin, mProxy, cases);
}

// Covers plug-in key/value and reporting operations, and which value types travel as JSON and
// which as raw bytes.
TEST_F(Fixture, PluginValuesAndReporting) {
    KCFixedString<63> value;
    // Three bytes for the memory-object overload of SetPluginValue_generic, expected in the
    // payload.
    Utils::KCStMemObj data("xyz", 3);
    // The embedded zero shows that the length comes from the count argument, not from a
    // terminator: all three bytes must arrive.
    const char raw[3] = {'a', 0, 'b'};
    // The plain float and double getters send their default value as raw bytes. The Ex forms are
    // notifications, with bools as one byte and numbers in their own width, for example -(1 << 40)
    // as eight bytes. A count of 0 sends no binary field. StartBIReporting parses extra_values and
    // writes it back compactly, so {"a": [1, 2]} becomes {"a":[1,2]}; a null leaves the member
    // out.
    const std::vector<Case> cases = {
        {"GetPluginValue_c_str", [&](auto& p) { p.GetPluginValue_c_str("k", value, nullptr); },
         R("GetPluginValue_c_str", R"({"key": "k"})")},
        {"GetPluginValue_float", [](auto& p) { p.GetPluginValue_float("k", 1.5f); }, R("GetPluginValue_float", R"({"key": "k"})"),
         Bytes(1.5f)},
        {"GetPluginValue_double", [](auto& p) { p.GetPluginValue_double("k", 2.5); },
         R("GetPluginValue_double", R"({"key": "k"})"), Bytes(2.5)},
        {"SetPluginValue_bool", [](auto& p) { p.SetPluginValue_bool("k", true); },
         R("SetPluginValue_bool", R"({"key": "k", "value": true})")},
        {"SetPluginValue_double", [](auto& p) { p.SetPluginValue_double("k", 2.0); },
         R("SetPluginValue_double", R"({"key": "k", "value": 2.0})")},
        {"SetPluginValue_c_str", [](auto& p) { p.SetPluginValue_c_str("k\t", "v\n"); },
         R("SetPluginValue_c_str", R"({"key": "k\t", "value": "v\n"})")},
        {"SetRedisKeyValue", [](auto& p) { p.SetRedisKeyValue("k", "v"); },
         R("SetRedisKeyValue", R"({"key": "k", "value": "v"})")},
        {"SetPluginValue_generic bytes", [&](auto& p) { p.SetPluginValue_generic("k", raw, 3); },
         R("SetPluginValue_generic", R"({"key": "k"})"), std::string(raw, 3)},
        {"SetPluginValue_generic no bytes", [&](auto& p) { p.SetPluginValue_generic("k", raw, 0); },
         R("SetPluginValue_generic", R"({"key": "k"})")},
        {"SetPluginValue_generic memory object", [&](auto& p) { p.SetPluginValue_generic("k", data); },
         R("SetPluginValue_generic", R"({"key": "k"})"), std::nullopt, std::string("xyz")},
        {"HasPluginValueEx", [](auto& p) { p.HasPluginValueEx("k"); }, N("HasPluginValueEx", R"({"key": "k"})"),
         std::string(1, '\0')},
        {"SetPluginValueEx_bool", [](auto& p) { p.SetPluginValueEx_bool("k", true); },
         N("SetPluginValueEx_bool", R"({"key": "k"})"), std::string(1, '\1')},
        {"GetPluginValueEx_bool", [](auto& p) { p.GetPluginValueEx_bool("k", false); },
         N("GetPluginValueEx_bool", R"({"key": "k"})"), std::string(1, '\0')},
        {"SetPluginValueEx_c_str", [](auto& p) { p.SetPluginValueEx_c_str("k", "v"); },
         N("SetPluginValueEx_c_str", R"({"key": "k", "value": "v"})")},
        {"SetPluginValueEx_double", [](auto& p) { p.SetPluginValueEx_double("k", 0.5); },
         N("SetPluginValueEx_double", R"({"key": "k"})"), Bytes(0.5)},
        {"GetPluginValueEx_double", [](auto& p) { p.GetPluginValueEx_double("k", 0.25); },
         N("GetPluginValueEx_double", R"({"key": "k"})"), Bytes(0.25)},
        {"SetPluginValueEx_float", [](auto& p) { p.SetPluginValueEx_float("k", 0.5f); },
         N("SetPluginValueEx_float", R"({"key": "k"})"), Bytes(0.5f)},
        {"GetPluginValueEx_float", [](auto& p) { p.GetPluginValueEx_float("k", 0.25f); },
         N("GetPluginValueEx_float", R"({"key": "k"})"), Bytes(0.25f)},
        {"SetPluginValueEx_int32_t", [](auto& p) { p.SetPluginValueEx_int32_t("k", -5); },
         N("SetPluginValueEx_int32_t", R"({"key": "k"})"), Bytes(int32_t{-5})},
        {"GetPluginValueEx_int32_t", [](auto& p) { p.GetPluginValueEx_int32_t("k", 7); },
         N("GetPluginValueEx_int32_t", R"({"key": "k"})"), Bytes(int32_t{7})},
        {"SetPluginValueEx_int64_t", [](auto& p) { p.SetPluginValueEx_int64_t("k", -(int64_t{1} << 40)); },
         N("SetPluginValueEx_int64_t", R"({"key": "k"})"), Bytes(-(int64_t{1} << 40))},
        {"GetPluginValueEx_int64_t", [](auto& p) { p.GetPluginValueEx_int64_t("k", 9); },
         N("GetPluginValueEx_int64_t", R"({"key": "k"})"), Bytes(int64_t{9})},
        {"SetPluginValueEx_uint32_t", [](auto& p) { p.SetPluginValueEx_uint32_t("k", 4000000000u); },
         N("SetPluginValueEx_uint32_t", R"({"key": "k"})"), Bytes(uint32_t{4000000000u})},
        {"GetPluginValueEx_uint32_t", [](auto& p) { p.GetPluginValueEx_uint32_t("k", 3); },
         N("GetPluginValueEx_uint32_t", R"({"key": "k"})"), Bytes(uint32_t{3})},
        {"SetPluginValueEx_uint64_t", [](auto& p) { p.SetPluginValueEx_uint64_t("k", ~uint64_t{0}); },
         N("SetPluginValueEx_uint64_t", R"({"key": "k"})"), Bytes(~uint64_t{0})},
        {"GetPluginValueEx_uint64_t", [](auto& p) { p.GetPluginValueEx_uint64_t("k", 4); },
         N("GetPluginValueEx_uint64_t", R"({"key": "k"})"), Bytes(uint64_t{4})},
        {"GetPluginValueEx_c_str", [&](auto& p) { p.GetPluginValueEx_c_str("k", value, nullptr); },
         R("GetPluginValueEx_c_str", R"({"key": "k"})")},
        {"StartBIReporting with extra values", [](auto& p) { p.StartBIReporting("list", R"({"a": [1, 2]})"); },
         R("StartBIReporting", R"({"ipd_list_name": "list", "extra_values": {"a":[1,2]}})")},
        {"StartBIReporting without extra values", [](auto& p) { p.StartBIReporting("list", nullptr); },
         R("StartBIReporting", R"({"ipd_list_name": "list"})")},
    };
    Check(mPlugin, mProxy, cases);
}

// Extra values that fail to parse still let the request go out with only the list name, returning
// 0, while the parse failure is printed to stdout.
TEST_F(Fixture, ExtraValuesThatAreNotJsonAreReportedAndLeftOut) {
    // Capture must start before the call, because the message is written during it.
    testing::internal::CaptureStdout();
    EXPECT_EQ(mProxy.StartBIReporting("list", "{not json"), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 can only match at the start, so this checks that the output begins
    // with the prefix.
    EXPECT_EQ(out.rfind("json::exception ", 0), 0u) << out;
    EXPECT_NE(out.find("; exception id: 101\n"), std::string::npos) << out;
    // The request was still sent, without extra_values.
    EXPECT_EQ(WithoutId(mPlugin.Last().request), R("StartBIReporting", R"({"ipd_list_name": "list"})"));
}

// A null record pointer is caught before any message is built: the status is eMemNullPointer and
// the plug-in sees nothing.
TEST_F(Fixture, NullRecordsAreRefusedWithoutACall) {
    int32_t control = 5;
    bool under = true;
    EXPECT_EQ(mProxy.SetMusicInfo(nullptr), eMemNullPointer);
    EXPECT_EQ(mProxy.InsideWhichControl("Main", nullptr, control), eMemNullPointer);
    EXPECT_EQ(mProxy.IsToolbarControlUnderPoint("Main", nullptr, under), eMemNullPointer);
    EXPECT_EQ(mPlugin.Count(), 0);
    // The output arguments keep their starting values, 5 and true, so nothing was written to them.
    EXPECT_EQ(control, 5);
    EXPECT_TRUE(under);
}

}  // namespace
