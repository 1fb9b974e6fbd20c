// tests/shell/binding/KCKorvelAPI3Replies_test.cpp: what API3 operations read back from the
// plug-in, family by family: reply members and their conversions, binary values written
// in place or returned, payloads, and what outputs hold when the reply is not OK.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/shell/binding/API3Standin.h"

namespace {

using namespace api3test;

// A reply whose error member makes it not OK while the status stays 0, so cases using it separate
// a rejected reply from a failing status.
const char* const kError = R"({"jsonrpc": "2.0", "error": {"code": -5, "message": "unknown"}, "id": 1})";

// Copies the object's bytes exactly as they lie in memory, giving the binary answer for cases that
// set a binary flag.
template <class T>
std::string Bytes(const T& value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// One scripted answer and what the operation must make of it.
struct Case {
    const char* name;
    const char* method;
    int32_t status;
    const char* reply;
    std::function<void(StandinProxy&)> check;
    uint32_t flags = 0;
    std::string bytes = {};
    uint64_t value = 0;
};

void RunCases(Standin& plugin, StandinProxy& proxy, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset clears earlier answers and the call count, so the check after each case sees
        // exactly the one plug-in call the operation must make.
        plugin.Reset();
        plugin.Answer(c.method, c.status, c.reply, c.flags, c.bytes, c.value);
        c.check(proxy);
        EXPECT_EQ(plugin.Count(), 1);
    }
}

TEST_F(API3Test, ProcessingReplies) {
    const std::vector<Case> cases = {
        {"setup type", "GetActiveSetupType", 0, R"({"result": {"active_setup": "Ster"}})",
         [](auto& p) {
             uint32_t t = 0;
             EXPECT_EQ(p.GetActiveSetupType(t), 0);
             // The four characters pack with the first in the highest byte, so "Ster" gives
             // 0x53746572.
             EXPECT_EQ(t, 0x53746572u);
         }},
        {"setup type of three characters", "GetActiveSetupType", 0, R"({"result": {"active_setup": "Ste"}})",
         [](auto& p) {
             uint32_t t = 0;
             p.GetActiveSetupType(t);
             // A text that is not four characters long still writes an output, the fixed value
             // 0x3F3F3F3F, rather than leaving 0.
             EXPECT_EQ(t, 0x3F3F3F3Fu);
         }},
        {"setup type not OK", "GetActiveSetupType", 0, kError,
         [](auto& p) {
             uint32_t t = 17;
             // The operation returns the status, here 0, even though the reply is rejected, and
             // the output keeps its old value 17.
             EXPECT_EQ(p.GetActiveSetupType(t), 0);
             EXPECT_EQ(t, 17u);
         }},
        {"alg name cut at the caller's capacity", "GetAlgName", 0, R"({"result": {"alg_name": "Compressor"}})",
         [](auto& p) {
             fixed::fstring_base<4, char> name("old");
             // The capacity argument 4 bounds the copy, so "Compressor" arrives as "Comp".
             EXPECT_EQ(p.GetAlgName(name, 4), 0);
             EXPECT_EQ(name.sv(), "Comp");
         }},
        {"alg name not OK", "GetAlgName", -1, R"({"result": {"alg_name": "Compressor"}})",
         [](auto& p) {
             fixed::fstring_base<31, char> name("old");
             // A status of -1 is returned as it is, and the name stays untouched even though the
             // reply text holds a result.
             EXPECT_EQ(p.GetAlgName(name, 31), -1);
             EXPECT_EQ(name.sv(), "old");
         }},
        {"music info, some members", "GetMusicInfo", 0,
         R"({"result": {"Tempo": 140.5, "TimeSigNumerator": "7", "Resolution": 480}})",
         [](auto& p) {
             KPAPIMusicInfo info{960.0f, 120.0, 4.0f, 3.0f};
             // Members change only where the result holds a number: Tempo and Resolution are
             // replaced, the text "7" leaves TimeSigNumerator alone and the absent denominator
             // keeps its value.
             EXPECT_EQ(p.GetMusicInfo(info), 0);
             EXPECT_EQ(info.Tempo, 140.5);
             EXPECT_EQ(info.Resolution, 480.0f);
             EXPECT_EQ(info.TimeSigNumerator, 3.0f);  // not a number: left alone
             EXPECT_EQ(info.TimeSigDenominator, 4.0f);
         }},
        {"buffer pointer written in place", "InitAlgWithBuff", -3, nullptr,
         [](auto& p) { EXPECT_EQ(p.InitAlgWithBuff(), reinterpret_cast<void*>(0x1234)); }, kKvAPI3WriteBinary,
         Bytes(uint64_t{0x1234})},
    };
    RunCases(mPlugin, mProxy, cases);
}

TEST_F(API3Test, ChunkAndPresetReplies) {
    // For the chunk size and the number of presets, a number sent as text gives 0 instead of
    // leaving the old value, and a rejected preset count gives 0 as well.
    const std::vector<Case> cases = {
        {"chunk size", "GetChunkSize", 0, R"({"result": {"chunk_size": 18446744073709551615}})",
         [](auto& p) {
             uint64_t size = 1;
             EXPECT_EQ(p.GetChunkSize(size, true, 0x50727374u), 0);
             // The largest 64-bit value in the reply text arrives without loss.
             EXPECT_EQ(size, ~uint64_t{0});
         }},
        {"chunk size as text", "GetChunkSize", 0, R"({"result": {"chunk_size": "12"}})",
         [](auto& p) {
             uint64_t size = 1;
             p.GetChunkSize(size, true, 0x50727374u);
             EXPECT_EQ(size, 0u);
         }},
        {"chunk count in place", "GetNumChunks", 0, nullptr,
         [](auto& p) {
             int32_t count = 0;
             EXPECT_EQ(p.GetNumChunks(&count), 0);
             // The count comes only from the 4 bytes written in place; there is no reply text.
             EXPECT_EQ(count, 3);
         },
         kKvAPI3WriteBinary, Bytes(int32_t{3})},
        {"sub-components appended", "GetPresetCompatibleSubComps", 0, R"({"result": {"sub_comps": ["abcd", "x", 7]}})",
         [](auto& p) {
             std::vector<uint32_t> subs{1};
             EXPECT_EQ(p.GetPresetCompatibleSubComps(subs), 0);
             // Entries are appended after the existing 1; "abcd" packs to 0x61626364, while "x"
             // and the number 7 each add the fixed value 0x3F3F3F3F.
             EXPECT_EQ(subs, (std::vector<uint32_t>{1, 0x61626364u, 0x3F3F3F3Fu, 0x3F3F3F3Fu}));
         }},
        {"preset name not OK", "GetCurrentPresetName", 0, kError,
         [](auto& p) {
             KCFixedString<15> name("Keep");
             p.GetCurrentPresetName(name);
             // A rejected reply leaves the name unchanged.
             EXPECT_STREQ(name.c_str(), "Keep");
         }},
        // An escaped text is unescaped in the reply tree: it must be freed with it (a leak under ASan once).
        {"preset name by number", "GetPresetNameFromSectionByNum", 0, R"({"result": {"preset_name": "Warm \"Pad\""}})",
         [](auto& p) {
             KCFixedString<15> name("Keep");
             EXPECT_EQ(p.GetPresetNameFromSectionByNum("Factory", 2, name), 0);
             // The escaped quotes in the reply arrive unescaped in the name.
             EXPECT_STREQ(name.c_str(), "Warm \"Pad\"");
         }},
        {"number of presets", "GetNumPresetsInSection", 0, R"({"result": {"num_presets": 12}})",
         [](auto& p) { EXPECT_EQ(p.GetNumPresetsInSection("Factory"), 12u); }},
        {"number of presets as text", "GetNumPresetsInSection", 0, R"({"result": {"num_presets": "12"}})",
         [](auto& p) { EXPECT_EQ(p.GetNumPresetsInSection("Factory"), 0u); }},
        {"number of presets not OK", "GetNumPresetsInSection", 0, kError,
         [](auto& p) { EXPECT_EQ(p.GetNumPresetsInSection("Factory"), 0u); }},
    };
    RunCases(mPlugin, mProxy, cases);
}

TEST_F(API3Test, PayloadsComeBackToTheCaller) {
    // A failed GetChunk still hands back what the payload holds.
    mPlugin.Answer("GetChunk", -1, kError, 0, {}, 0, std::string("chunk-bytes"));
    Utils::KCStMemObj chunk;
    // The failing status -1 is returned, yet the 11 payload bytes still reach chunk.
    EXPECT_EQ(mProxy.GetChunk(0x50727374u, chunk, false), -1);
    ASSERT_EQ(chunk.GetPtrSize(), 11u);
    EXPECT_EQ(std::memcmp(chunk.GetPtr(), "chunk-bytes", 11), 0);

    // An empty reply text with a chunk in the payload: the chunk is parsed as the reply, but
    // reaches the caller unchanged and the result is the status.
    mPlugin.Answer("GetChunk", 0, "", 0, {}, 0, std::string("\x01\x02not json"));
    // With the reply text empty the payload is parsed as the reply; it is not JSON, but the status
    // 0 is returned and the caller gets the bytes unchanged.
    EXPECT_EQ(mProxy.GetChunk(0x50727374u, chunk, true), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(chunk.GetPtr()), chunk.GetPtrSize()), "\x01\x02not json");

    // The built-in table keeps what SetChunk sent and returns it from GetChunk.
    mPlugin.Reset();
    Utils::KCStMemObj state("saved state", 11);
    EXPECT_EQ(mProxy.SetChunk(0x43686E6Bu, state), 0);
    // SetChunk hands the payload back after the call, so state still holds its 11 bytes.
    EXPECT_EQ(state.GetPtrSize(), 11u);
    Utils::KCStMemObj back;
    EXPECT_EQ(mProxy.GetChunk(0x43686E6Bu, back, false), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(back.GetPtr()), back.GetPtrSize()), "saved state");

    // Notifications fill the payload too.
    mPlugin.Answer("GetProcessCodeManagerXML", 2, nullptr, 0, {}, 0, std::string("<ProcessXML/>"));
    Utils::KCStMemObj xml;
    // The status 2 is returned unchanged, and the payload arrives even though this notification
    // has no reply text.
    EXPECT_EQ(mProxy.GetProcessCodeManagerXML(xml), 2);
    EXPECT_EQ(std::string(static_cast<const char*>(xml.GetPtr()), xml.GetPtrSize()), "<ProcessXML/>");
}

TEST_F(API3Test, ControlReplies) {
    // For the index by name, a missing member gives 0 while a rejected reply gives -1; for the
    // reset state, status 1 gives 0.0 although the reply text holds 0.5.
    const std::vector<Case> cases = {
        {"index by name", "GetAutomationControlIndexByName", 0, R"({"result": {"control_index": 12}})",
         [](auto& p) { EXPECT_EQ(p.GetAutomationControlIndexByName("Gain"), 12); }},
        {"index by name missing", "GetAutomationControlIndexByName", 0, R"({"result": {}})",
         [](auto& p) { EXPECT_EQ(p.GetAutomationControlIndexByName("Gain"), 0); }},
        {"index by name rejected", "GetAutomationControlIndexByName", 0, kError,
         [](auto& p) { EXPECT_EQ(p.GetAutomationControlIndexByName("Gain"), -1); }},
        {"reset state", "GetAutomationControlResetState", 0, R"({"result": {"reset_state": 0.5}})",
         [](auto& p) { EXPECT_EQ(p.GetAutomationControlResetState(1), 0.5); }},
        {"reset state not OK", "GetAutomationControlResetState", 1, R"({"result": {"reset_state": 0.5}})",
         [](auto& p) { EXPECT_EQ(p.GetAutomationControlResetState(1), 0.0); }},
        {"reference constants keep 64 bits", "GetAutomationRefCons", 0,
         R"({"result": {"refCon1": -9223372036854775803, "refCon2": 7}})",
         [](auto& p) {
             uint64_t r1 = 0, r2 = 0;
             EXPECT_EQ(p.GetAutomationRefCons(0, r1, r2), 0);
             // The negative number keeps its 64-bit pattern: -9223372036854775803 is -2^63 + 5,
             // which read unsigned is 2^63 + 5.
             EXPECT_EQ(r1, (uint64_t{1} << 63) + 5);
             EXPECT_EQ(r2, 7u);
         }},
        {"control by name: value returned in the binary field", "GetAutomationControlByNameHack", 0, nullptr,
         [](auto& p) {
             uint64_t control = 0;
             EXPECT_EQ(p.GetAutomationControlByNameHack("Gain", control), 0);
             // The 64-bit value from the binary field is returned through control, with no reply
             // text involved.
             EXPECT_EQ(control, 0xABCDEF0123ull);
         },
         kKvAPI3ReturnValue, {}, 0xABCDEF0123ull},
        {"real world to state", "ControlRealWorldToState", 0, R"({"result": {"state": 0.25}})",
         [](auto& p) {
             double state = 9;
             p.ControlRealWorldToState(0, 1.0, state);
             EXPECT_EQ(state, 0.25);
         }},
        {"real world to state not OK", "ControlRealWorldToState", 0, kError,
         [](auto& p) {
             double state = 9;
             p.ControlRealWorldToState(0, 1.0, state);
             // A rejected conversion writes -1.0 rather than leaving the old 9.
             EXPECT_EQ(state, -1.0);
         }},
        {"state written in place", "GetControlState", 0, nullptr,
         [](auto& p) {
             double state = 0;
             EXPECT_EQ(p.GetControlState(0, &state), 0);
             // The 8 bytes written in place are the double 0.75.
             EXPECT_EQ(state, 0.75);
         },
         kKvAPI3WriteBinary, Bytes(0.75)},
        {"MIDI id", "GetMIDIControlID", 0, R"({"result": {"midi_control_id": 74}})",
         [](auto& p) {
             int32_t id = 0;
             p.GetMIDIControlID(0, id);
             EXPECT_EQ(id, 74);
         }},
        {"parameter text", "GetParamValueString", 0, R"({"result": {"param_text": "-6.0 dB"}})",
         [](auto& p) {
             KCFixedString<15> text("x");
             p.GetParamValueString(0, text);
             EXPECT_STREQ(text.c_str(), "-6.0 dB");
         }},
        {"translated text not a string", "TranslateController", 0, R"({"result": {"translated": 5}})",
         [](auto& p) {
             KCFixedString<15> text("x");
             p.TranslateController(0, 0.5, text);
             // A result that is not a string empties the text rather than leaving "x".
             EXPECT_STREQ(text.c_str(), "");
         }},
        {"next toggle state", "GetNextToggleStateByControlID", 0, R"({"result": {"next_toggle_state": 2}})",
         [](auto& p) {
             int32_t next = 0;
             p.GetNextToggleStateByControlID(0, 1, next);
             EXPECT_EQ(next, 2);
         }},
        {"controller buffer pointer", "SetControllerValueBuf", 0, nullptr,
         [](auto& p) { EXPECT_EQ(p.SetControllerValueBuf(0, 1.0), reinterpret_cast<void*>(0x5678)); },
         kKvAPI3WriteBinary, Bytes(uint64_t{0x5678})},
    };
    RunCases(mPlugin, mProxy, cases);
}

// The control name is one char buffer and its length: a bounded copy, zero-padded, with no
// terminator when the name fills the buffer.
TEST_F(API3Test, ControlNameIsABoundedCopy) {
    struct Case {
        const char* name;
        const char* reply;
        int32_t length;
        std::string expected;  // the 12-byte buffer afterwards, filled with '#' before
    };
    // Length 8 copies "Gain" and zeroes the four bytes after it; length 4 cuts "Frequency" to
    // "Freq" with no terminator; length 3 fits "Mix" exactly; a rejected reply, zero or a negative
    // length write nothing.
    const Case cases[] = {
        {"shorter name padded", R"({"result": {"name": "Gain"}})", 8, std::string("Gain\0\0\0\0####", 12)},
        {"longer name fills without terminator", R"({"result": {"name": "Frequency"}})", 4, "Freq########"},
        {"exact length", R"({"result": {"name": "Mix"}})", 3, "Mix#########"},
        {"not OK", kError, 8, "############"},
        {"no length", R"({"result": {"name": "Gain"}})", 0, "############"},
        {"negative length", R"({"result": {"name": "Gain"}})", -4, "############"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mPlugin.Answer("GetControlNameOfLength", 0, c.reply);
        char buffer[12];
        // The '#' fill marks every byte left unwritten, so the expected string shows exactly how
        // far the copy reached.
        std::memset(buffer, '#', sizeof buffer);
        // The status 0 is returned in every case, including those that write nothing.
        EXPECT_EQ(mProxy.GetControlNameOfLength(1, c.length, buffer), 0);
        EXPECT_EQ(std::string(buffer, sizeof buffer), c.expected);
    }
}

TEST_F(API3Test, GuiReplies) {
    // The control pointer with status -1 comes back as nullptr even though the value 0x9000 is
    // supplied.
    const std::vector<Case> cases = {
        {"drag accepted", "FileDragOver", 0, R"({"result": {"file_drag_accepted": true}})",
         [](auto& p) {
             bool accepted = false;
             p.FileDragOver(nullptr, accepted, "Main");
             EXPECT_TRUE(accepted);
         }},
        {"drag not OK after an accepted one", "FileDragOver", 0, R"({"result": {"file_drag_accepted": true}, "error": {}})",
         [](auto& p) {
             bool accepted = true;
             p.FileDragOver(nullptr, accepted, "Main");
             // The error member makes the reply not OK, and FileDragOver then writes false over
             // the earlier true, unlike the bool outputs that a rejected reply leaves alone.
             EXPECT_FALSE(accepted);
         }},
        {"control pointer", "GetGuiControlPtrByNameHack", 0, nullptr,
         [](auto& p) { EXPECT_EQ(p.GetGuiControlPtrByNameHack("Knob", nullptr), reinterpret_cast<void*>(0x9000)); },
         kKvAPI3ReturnValue, {}, 0x9000},
        {"control pointer not OK", "GetGuiControlPtrByNameHack", -1, nullptr,
         [](auto& p) { EXPECT_EQ(p.GetGuiControlPtrByNameHack("Knob", nullptr), nullptr); }, kKvAPI3ReturnValue, {},
         0x9000},
        {"toolbar button", "GetPressedToolbarButtonHack", 0, nullptr,
         [](auto& p) {
             uint64_t button = 0;
             p.GetPressedToolbarButtonHack(button, nullptr);
             EXPECT_EQ(button, 42u);
         },
         kKvAPI3ReturnValue, {}, 42},
        {"limit rectangle", "GetGuiLimitRectByIndex", 0, R"({"result": {"x": 10, "y": 20, "w": 300, "h": 200}})",
         [](auto& p) {
             KURect<double> r;
             p.GetGuiLimitRectByIndex("Main", 0, r);
             // The sides come from x, y, w, h: top = y = 20, left = x = 10, bottom = y + h = 220,
             // right = x + w = 310.
             EXPECT_EQ(r.top, 20);
             EXPECT_EQ(r.left, 10);
             EXPECT_EQ(r.bottom, 220);
             EXPECT_EQ(r.right, 310);
         }},
        {"limit rectangle not OK", "GetGuiLimitRectByIndex", 0, kError,
         [](auto& p) {
             KURect<double> r(1, 2, 3, 4);
             p.GetGuiLimitRectByIndex("Main", 0, r);
             // A rejected reply leaves every side; the constructor takes top, left, bottom, right
             // in that order, as these two checks show.
             EXPECT_EQ(r.top, 1);
             EXPECT_EQ(r.right, 4);
         }},
        {"view rectangle written in place", "GetViewRect", 0, nullptr,
         [](auto& p) {
             KURect<short> r;
             p.GetViewRect(&r, nullptr);
             // The raw bytes of a KURect<short> are copied whole into r.
             EXPECT_EQ(r.bottom, 480);
             EXPECT_EQ(r.right, 640);
         },
         kKvAPI3WriteBinary, Bytes(KURect<short>(0, 0, 480, 640))},
        {"valid as a string is false", "IsLiveResizeRectValid", 0, R"({"result": {"valid": "true"}})",
         [](auto& p) {
             bool valid = true;
             KURect<short> r;
             p.IsLiveResizeRectValid(nullptr, &r, valid);
             // Only a JSON true counts; the text "true" writes false over the earlier true.
             EXPECT_FALSE(valid);
         }},
        {"live resize supported", "IsLiveResizeSupported", 0, R"({"result": {"valid": true}})",
         [](auto& p) {
             bool supported = false;
             p.IsLiveResizeSupported(nullptr, supported);
             EXPECT_TRUE(supported);
         }},
        {"bool output left alone when not OK", "IsSupportContentScale", 0, kError,
         [](auto& p) {
             bool supported = true;
             p.IsSupportContentScale(nullptr, supported);
             // Here a rejected reply leaves the bool as it was.
             EXPECT_TRUE(supported);
         }},
        {"control under a point missing", "InsideWhichControl", 0, R"({"result": {}})",
         [](auto& p) {
             int32_t control = 5;
             KCPoint2D<short> point(1, 2);
             p.InsideWhichControl("Main", &point, control);
             // A missing member writes 0 over the old 5.
             EXPECT_EQ(control, 0);
         }},
        {"toolbar control under a point", "IsToolbarControlUnderPoint", 0, R"({"result": {"toolbar_under_point": true}})",
         [](auto& p) {
             bool under = false;
             KCPoint2D<short> point(1, 2);
             p.IsToolbarControlUnderPoint("Bar", &point, under);
             EXPECT_TRUE(under);
         }},
    };
    RunCases(mPlugin, mProxy, cases);
}

TEST_F(API3Test, PluginValueReplies) {
    // A rejected text read writes the default when one is given and otherwise leaves the old text;
    // the Ex form returns false on status -2 and also writes the default. Bytes written in place
    // win whatever the status, as the uint64 case with status -1 shows, and with no bytes the
    // default comes back. HasPluginValueEx counts the byte 0x7f as true and reports false when no
    // bytes arrive.
    const std::vector<Case> cases = {
        {"text value", "GetPluginValue_c_str", 0, R"({"result": {"value": "on"}})",
         [](auto& p) {
             KCFixedString<15> v("old");
             p.GetPluginValue_c_str("k", v, "default");
             EXPECT_STREQ(v.c_str(), "on");
         }},
        {"text value rejected with a default", "GetPluginValue_c_str", 0, kError,
         [](auto& p) {
             KCFixedString<15> v("old");
             p.GetPluginValue_c_str("k", v, "default");
             EXPECT_STREQ(v.c_str(), "default");
         }},
        {"text value rejected without a default", "GetPluginValue_c_str", 0, kError,
         [](auto& p) {
             KCFixedString<15> v("old");
             p.GetPluginValue_c_str("k", v, nullptr);
             EXPECT_STREQ(v.c_str(), "old");
         }},
        {"Ex text value", "GetPluginValueEx_c_str", 0, R"({"result": {"value": "on"}})",
         [](auto& p) {
             KCFixedString<15> v("old");
             EXPECT_TRUE(p.GetPluginValueEx_c_str("k", v, "default"));
             EXPECT_STREQ(v.c_str(), "on");
         }},
        {"Ex text value rejected", "GetPluginValueEx_c_str", -2, R"({"result": {"value": "on"}})",
         [](auto& p) {
             KCFixedString<15> v("old");
             EXPECT_FALSE(p.GetPluginValueEx_c_str("k", v, "default"));
             EXPECT_STREQ(v.c_str(), "default");
         }},
        {"float written by the plug-in", "GetPluginValue_float", 0, nullptr,
         [](auto& p) { EXPECT_EQ(p.GetPluginValue_float("k", 1.0f), 0.5f); }, kKvAPI3WriteBinary, Bytes(0.5f)},
        {"double not known keeps the default", "GetPluginValue_double", -1, kError,
         [](auto& p) { EXPECT_EQ(p.GetPluginValue_double("k", 2.5), 2.5); }},
        {"Ex int32 not known keeps the default", "GetPluginValueEx_int32_t", -1, nullptr,
         [](auto& p) { EXPECT_EQ(p.GetPluginValueEx_int32_t("k", 7), 7); }},
        {"Ex int32 written", "GetPluginValueEx_int32_t", 0, nullptr,
         [](auto& p) { EXPECT_EQ(p.GetPluginValueEx_int32_t("k", 7), -42); }, kKvAPI3WriteBinary, Bytes(int32_t{-42})},
        {"Ex uint64 written whatever the status", "GetPluginValueEx_uint64_t", -1, nullptr,
         [](auto& p) { EXPECT_EQ(p.GetPluginValueEx_uint64_t("k", 1), ~uint64_t{0}); }, kKvAPI3WriteBinary,
         Bytes(~uint64_t{0})},
        {"Ex bool written", "GetPluginValueEx_bool", 0, nullptr,
         [](auto& p) { EXPECT_TRUE(p.GetPluginValueEx_bool("k", false)); }, kKvAPI3WriteBinary, std::string(1, '\1')},
        {"has value", "HasPluginValueEx", 0, nullptr, [](auto& p) { EXPECT_TRUE(p.HasPluginValueEx("k")); },
         kKvAPI3WriteBinary, std::string(1, '\x7f')},
        {"has no value", "HasPluginValueEx", 0, nullptr, [](auto& p) { EXPECT_FALSE(p.HasPluginValueEx("k")); }},
    };
    RunCases(mPlugin, mProxy, cases);
}

}  // namespace
