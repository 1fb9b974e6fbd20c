// Tests of the example bundles' entry points, called directly: the test plays the shell (it
// builds the instance record, hands the plug-in a callback and sends API3 calls through
// the shell's own API3 proxy base) and checks each result and the call log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "examples/ExampleComponentType.h"
#include "foundation/KCFixedString.h"
#include "platform/Modules.h"
#include "shell/api/PluginInfoRecords.h"
#include "shell/binding/KCKorvelAPI3Call.h"
#include "shell/binding/KCKorvelAPI3InstanceProxy.h"
#include "shell/binding/KPPluginEntryPoints.h"
#include "shell/library/fixed/fstring.h"
#include "tests/shell/graphics/RecordingEngine.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kvKorvel;
namespace fs = std::filesystem;

/// A loaded example bundle and its entry points by name.
class Bundle {
public:
    // Builds the module path from KV_EXAMPLE_PLUGINS_DIR and the bundle name; for "NativeDemo"
    // that is <dir>/NativeDemo.bundle/Contents/Win64/NativeDemo.dll. If the load fails, mModule
    // stays null and Loaded() reports false.
    explicit Bundle(const std::string& name) {
        const fs::path module =
            fs::path(KV_EXAMPLE_PLUGINS_DIR) / (name + ".bundle") / "Contents" / "Win64" / (name + ".dll");
        mModule = kvplat::LoadModuleAtHostPath(module.c_str());
    }
    // Frees the module only if it was loaded. Every entry point taken with Get points into this
    // module, so none may be called after the Bundle is destroyed.
    ~Bundle() {
        if (mModule) kvplat::FreeLibrary(mModule);
    }
    bool Loaded() const { return mModule != nullptr; }
    // Casts the looked-up symbol to the caller's function type F. The cast is not checked, so F
    // must match the exported signature.
    template <class F>
    F Get(const char* name) const {
        return reinterpret_cast<F>(kvplat::GetProcAddress(mModule, name));
    }

private:
    kvplat::ModuleHandle mModule = nullptr;
};

/// The call log in a temporary folder, named by the environment for the object's life.
class CallLog {
public:
    // mDir is declared before mFile, so mDir is built first and its path can name the log file.
    // The third argument 1 makes the variable replace any value already set.
    CallLog() : mFile(mDir.path() / "calls.log") { setenv(KV_EXAMPLE_CALL_LOG_ENV, mFile.c_str(), 1); }
    ~CallLog() { unsetenv(KV_EXAMPLE_CALL_LOG_ENV); }
    // Reads the file line by line. If the file does not exist yet, or was removed by Take, the
    // stream fails to open and the result is empty.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::ifstream in(mFile);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    /// Lines() and then an empty log.
    std::vector<std::string> Take() {
        auto lines = Lines();
        // Removing the file lets the next Lines() see only what the plug-in writes after this
        // point.
        fs::remove(mFile);
        return lines;
    }

private:
    // The folder is removed with this object, after the destructor has unset the variable.
    kvtest::TempDir mDir;
    fs::path mFile;
};

/// An instance record as the shell builds it: zeros and the component's type and subtype.
struct Record {
    explicit Record(uint32_t subType) {
        // Zeroes the whole record first, so every field the shell would not fill reads as zero.
        std::memset(&rec, 0, sizeof rec);
        const uint32_t type = KV_EXAMPLE_COMPONENT_TYPE;
        // memcpy writes the 4-byte values at byte offsets inside componentInfo, in native byte
        // order, with no alignment demand on those offsets.
        std::memcpy(reinterpret_cast<char*>(rec.componentInfo) + KP_COMPONENT_TYPE, &type, 4);
        std::memcpy(reinterpret_cast<char*>(rec.componentInfo) + KP_COMPONENT_SUBTYPE, &subType, 4);
    }
    // The tests hand the plug-in a pointer to this record; ExampleBundleTest keeps that pointer as
    // rec.
    SPluginSideInstance rec;
};

/// The host side of the shell callback: selector 107 sets the byte to 1; selector 38
/// checks the plug-in's request in the shell's own record type and answers "Test Host"
/// with two items.
struct HostSide {
    // Every selector the plug-in sends, in the order it arrives.
    std::vector<int> selectors;
    std::string requestName;
    size_t requestItems = 0;
    uint32_t firstItemCode = 0;
};

// The third argument is never read. Every selector is logged and answered with 0, but only 107 and
// 38 touch the pointer arguments.
int TestCallback(int32_t selector, void* userData, intptr_t a, intptr_t, intptr_t c) {
    auto* host = static_cast<HostSide*>(userData);
    host->selectors.push_back(selector);
    // For selector 107, a points to one byte, which is set to 1. The plug-in logs it as "byte=1".
    if (selector == 107) *reinterpret_cast<uint8_t*>(a) = 1;
    // For selector 38, a is the plug-in's request and c is the reply to fill. The request's name,
    // item count and first item code are kept for the test to check.
    if (selector == 38) {
        const auto& request = *reinterpret_cast<const PluginCallbackRequest*>(a);
        host->requestName = request.name.c_str();
        host->requestItems = request.items.size();
        if (request.items.size()) host->firstItemCode = request.items[0].code;
        // The reply gets the name "Test Host" and two default items. Each Append must return 0.
        // The plug-in logs this reply as name="Test Host" items=2 and later reports the name as
        // host_name.
        auto& reply = *reinterpret_cast<PluginCallbackReply*>(c);
        reply.name = "Test Host";
        PluginRecordItem item;
        EXPECT_EQ(reply.items.Append(item), 0);
        EXPECT_EQ(reply.items.Append(item), 0);
    }
    return 0;
}

/// Walks a graphic stream; 0 when every record reads. names gets the stream names met.
int WalkStream(const SPluginMemObj& stream, std::vector<uint32_t>& codes) {
    // describeData and openContainers are both turned off, so the engine is expected only to read
    // the records and report each one's code.
    kvgstest::RecordingEngine engine;
    engine.describeData = false;
    engine.openContainers = false;
    // The engine's result is returned unchanged, and the code of every recorded call is appended
    // to codes in stream order.
    const int result = engine.Walk(stream.data, stream.size);
    for (const auto& call : engine.calls) codes.push_back(call.code);
    return result;
}

// A linear search; it is true if code occurs anywhere in codes.
bool Has(const std::vector<uint32_t>& codes, uint32_t code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

/// A memory object the shell would own (the plug-in grows it with realloc).
struct MemObj {
    // Starts null and empty, so free in the destructor does nothing if the plug-in never allocated
    // the buffer.
    SPluginMemObj obj{nullptr, 0, 0};
    ~MemObj() { std::free(obj.data); }
};

// The entry point KP_<name> of the test's bundle, typed.
#define KV_ENTRY(name) const auto name = bundle.Get<KP_##name##_t>("KP_" #name)

/// One example bundle loaded under a temporary system root, with its call log and an
/// instance record of its subtype.
class ExampleBundleTest : public ::testing::Test {
protected:
    // The bundle name and subtype come from the derived fixture. Members are built in declaration
    // order: root, then log, which sets the environment variable, then bundle, which loads the
    // module, then record.
    ExampleBundleTest(const char* name, uint32_t subtype) : bundle(name), record(subtype) {}
    kvtest::ScopedSystemRoot root;
    CallLog log;
    Bundle bundle;
    Record record;
    // Declared after record, so the pointer is set once record exists.
    SPluginSideInstance* rec = &record.rec;
};

// ---- NativeDemo ---------------------------------------------------------------------------

class ExampleNativeDemo : public ExampleBundleTest {
protected:
    // The module name and subtype together pick the NativeDemo bundle and stamp the record it
    // expects.
    ExampleNativeDemo() : ExampleBundleTest("NativeDemo", KV_EXAMPLE_NATIVEDEMO_SUBTYPE) {}
};

// The calls the example host's run makes, in its order, with their results and log lines.
TEST_F(ExampleNativeDemo, TheHostsRoundTrip) {
    // KV_ENTRY(X) expands to const auto X = bundle.Get<KP_X_t>("KP_X"), giving each entry point a
    // local of the same name.
    ASSERT_TRUE(bundle.Loaded());
    KV_ENTRY(CreateInstance);
    KV_ENTRY(InitAlgToHardware);
    KV_ENTRY(InitInstanceData);
    KV_ENTRY(InitAlg);
    KV_ENTRY(ChangeSampleRate);
    KV_ENTRY(GetChunk);
    KV_ENTRY(SetChunk);
    KV_ENTRY(SetControllerValueFromText);
    KV_ENTRY(GetParamValueString);
    KV_ENTRY(TranslateController);
    KV_ENTRY(ProcessMidi);
    KV_ENTRY(TransportChange);
    KV_ENTRY(DoIdleAlg);
    KV_ENTRY(GetDrawInstructionsForGui);
    KV_ENTRY(DeleteInstance);

    ASSERT_EQ(CreateInstance(rec), 0);
    HostSide host;
    // The plug-in calls back synchronously before returning: first 107, then 38. The 7 comes back
    // in the log as x=7.
    ASSERT_EQ(InitAlgToHardware(rec, TestCallback, &host, 7), 0);
    EXPECT_EQ(host.selectors, (std::vector<int>{107, 38}));
    EXPECT_EQ(host.requestName, "HostName");
    EXPECT_EQ(host.requestItems, 1u);
    EXPECT_EQ(host.firstItemCode, 0x686F7374u);  // 'host'
    EXPECT_EQ(InitInstanceData(rec), 0);
    EXPECT_EQ(InitAlg(rec), 0);
    // The log shows InitAlg ran at rate 48000 before this call changes the rate to 44100.
    EXPECT_EQ(ChangeSampleRate(rec, 44100), 0);

    MemObj saved;
    // The 28-byte chunk is taken while Gain still reads 0 dB, so SetChunk below can restore that
    // state.
    ASSERT_EQ(GetChunk(rec, 0x4B567374u, &saved.obj, false), 0);
    EXPECT_EQ(saved.obj.size, 28u);
    uint8_t answer = 0;
    EXPECT_EQ(SetControllerValueFromText(rec, 0, "-6 dB", &answer), 0);
    EXPECT_EQ(answer, 1);
    // The fixed string's memory is passed as SPluginFixedText*, so the plug-in writes straight
    // into the shell's type. size() must then match the text: 7 for "-6.0 dB".
    KCFixedString<255> text;  // the shell's own fixed text, as the entry point receives it
    EXPECT_EQ(GetParamValueString(rec, 0, reinterpret_cast<SPluginFixedText*>(&text)), 0);
    EXPECT_STREQ(text.c_str(), "-6.0 dB");
    EXPECT_EQ(text.size(), 7u);
    EXPECT_EQ(SetChunk(rec, 0x4B567374u, &saved.obj), 0);  // back to 0 dB
    EXPECT_EQ(GetParamValueString(rec, 0, reinterpret_cast<SPluginFixedText*>(&text)), 0);
    EXPECT_STREQ(text.c_str(), "0.0 dB");
    char translated[256] = {};
    // Control 1 at state 0.75 reads "75 %". The length 255 leaves the last byte of the 256-byte
    // buffer for the terminator.
    EXPECT_EQ(TranslateController(rec, 1, 0.75, translated, 255), 0);
    EXPECT_STREQ(translated, "75 %");

    // A note-on for key 60 at velocity 100. The log prints these bytes in hex as 90 3C 64.
    SPluginMidiEvent note{{0, 0, 0, 1}, {0x90, 60, 100, 0}, {}, 0};
    EXPECT_EQ(ProcessMidi(rec, &note), 0);
    EXPECT_EQ(TransportChange(rec, true, false, 0, 96000), 0);
    EXPECT_EQ(DoIdleAlg(rec), 0);
    MemObj stream;
    // The stream for the "Primary" view must begin with eGSBeginStream, end with eGSEndStream and
    // contain a text draw.
    ASSERT_EQ(GetDrawInstructionsForGui(rec, "Primary", &stream.obj), 0);
    std::vector<uint32_t> codes;
    EXPECT_EQ(WalkStream(stream.obj, codes), 0);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), kvGS::eGSBeginStream);
    EXPECT_EQ(codes.back(), kvGS::eGSEndStream);
    EXPECT_TRUE(Has(codes, kvGS::eGSDrawText));
    EXPECT_EQ(DeleteInstance(rec), 0);

    // The whole log is compared, so the order of calls, the callback lines written inside
    // InitAlgToHardware, and the absence of any other call are all checked. The drawing line takes
    // its size from the stream actually returned.
    const std::vector<std::string> expected = {
        "NativeDemo KP_CreateInstance type=KVex subtype=KVnd -> 0",
        "NativeDemo callback 107 -> 0 byte=1",
        "NativeDemo callback 38 -> 0 reply name=\"Test Host\" items=2",
        "NativeDemo KP_InitAlgToHardware x=7 -> 0",
        "NativeDemo KP_InitInstanceData -> 0",
        "NativeDemo KP_InitAlg rate=48000 -> 0",
        "NativeDemo KP_ChangeSampleRate 44100 -> 0",
        "NativeDemo KP_GetChunk type=KVst specific=false -> 0 size=28",
        "NativeDemo KP_SetControllerValueFromText 0 \"-6 dB\" -> 0",
        "NativeDemo KP_GetParamValueString 0 -> 0 \"-6.0 dB\"",
        "NativeDemo KP_SetChunk type=KVst size=28 -> 0",
        "NativeDemo KP_GetParamValueString 0 -> 0 \"0.0 dB\"",
        "NativeDemo KP_TranslateController 1 0.75 -> 0 \"75 %\"",
        "NativeDemo KP_ProcessMidi 90 3C 64 -> 0",
        "NativeDemo KP_TransportChange playing=true cycle=false loop=0..96000 -> 0",
        "NativeDemo KP_DoIdleAlg -> 0",
        "NativeDemo KP_GetDrawInstructionsForGui \"Primary\" -> 0 size=" + std::to_string(stream.obj.size),
        "NativeDemo KP_DeleteInstance -> 0",
    };
    EXPECT_EQ(log.Lines(), expected);
}

// Failures: every call names its own code and changes nothing.
TEST_F(ExampleNativeDemo, RefusedCallsChangeNothing) {
    KV_ENTRY(CreateInstance);
    KV_ENTRY(DeleteInstance);
    KV_ENTRY(ChangeSampleRate);
    KV_ENTRY(SetChunk);
    KV_ENTRY(GetControlState);
    KV_ENTRY(SetControllerValue);
    KV_ENTRY(SetControllerValueFromText);
    KV_ENTRY(GetDrawInstructionsForGui);
    KV_ENTRY(GetDrawInstructionsForControl);
    KV_ENTRY(TextCommandWithReply);
    KV_ENTRY(GetPluginValueStr);
    KV_ENTRY(GetPluginValueBinary);
    KV_ENTRY(SetPluginValueBinary);
    KV_ENTRY(DoIdleAlg);

    // Before CreateInstance the record has no instance, and calls on it return -9.
    EXPECT_EQ(DoIdleAlg(rec), -9) << "no instance yet";
    ASSERT_EQ(CreateInstance(rec), 0);
    // A second CreateInstance on the same record returns -17, and the first instance stays usable.
    EXPECT_EQ(CreateInstance(rec), -17) << "a second instance for the same record";
    // Mix (control 1) is set to 0.5. The refused calls below must leave it there.
    ASSERT_EQ(SetControllerValue(rec, 1, 0.5), 0);

    // answer starts at 7, not 0 or 1, so the check in the loop proves the plug-in writes it on
    // failure as well: 0 on error, 1 on success.
    uint8_t answer = 7;
    struct TextCase {
        uint32_t index;
        const char* text;
        int code;
    };
    // "loud" and "-6 %" on Gain return -12. "13 dB" and index 5 return -19. "50" on control 1
    // succeeds. The next line's check shows Mix still at 0.5.
    for (const TextCase& c : {TextCase{0, "loud", -12}, TextCase{0, "13 dB", -19}, TextCase{0, "-6 %", -12},
                              TextCase{5, "1", -19}, TextCase{1, "50", 0}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SetControllerValueFromText(rec, c.index, c.text, &answer), c.code);
        EXPECT_EQ(answer, c.code == 0 ? 1 : 0);
    }
    // A state of 1.5 lies outside 0 .. 1 and returns -19. A sample rate of 0 is refused with the
    // same code.
    EXPECT_EQ(SetControllerValue(rec, 1, 1.5), -19);
    EXPECT_EQ(ChangeSampleRate(rec, 0), -19);

    // A 28-byte buffer with a four-character tag, two 32-bit integers and zeros. The state double
    // is placed at byte offset 20.
    unsigned char garbage[28] = {'K', 'V', 'd', 'm', 1, 0, 0, 0, 2, 0, 0, 0};
    const double outside = 2.0;
    std::memcpy(garbage + 20, &outside, 8);
    SPluginMemObj chunk{garbage, sizeof garbage, sizeof garbage};
    EXPECT_EQ(SetChunk(rec, 0, &chunk), -30) << "a state outside 0 .. 1";
    chunk.size = 27;
    // One byte short of 28 is refused with the same -30 as the bad state.
    EXPECT_EQ(SetChunk(rec, 0, &chunk), -30) << "a chunk of the wrong size";
    double state = 0.0;
    EXPECT_EQ(GetControlState(rec, 1, &state), 0);
    EXPECT_EQ(state, 0.5) << "the refused chunks changed nothing";

    MemObj stream;
    // An unknown view name and control index 2 both return -19. Neither call grows the memory
    // object, so its size stays 0.
    EXPECT_EQ(GetDrawInstructionsForGui(rec, "Settings", &stream.obj), -19);
    EXPECT_EQ(GetDrawInstructionsForControl(rec, 2, &stream.obj), -19);
    EXPECT_EQ(stream.obj.size, 0u);
    // An unknown text command returns -25, an unknown value key returns -29, and a binary read
    // whose size differs from the stored 4 bytes returns -30.
    EXPECT_EQ(TextCommandWithReply(rec, "bogus", &stream.obj, 0), -25);
    KCFixedString<63> value;
    EXPECT_EQ(GetPluginValueStr(rec, "no such key", reinterpret_cast<SPluginFixedText*>(&value)), -29);
    const int32_t four = 4;
    EXPECT_EQ(SetPluginValueBinary(rec, "k", &four, 4), 0);
    int64_t eight = 0;
    EXPECT_EQ(GetPluginValueBinary(rec, "k", &eight, 8), -30);

    EXPECT_EQ(DeleteInstance(rec), 0);
    // After the first DeleteInstance the record has no instance again, so a second delete and any
    // later query return -9.
    EXPECT_EQ(DeleteInstance(rec), -9);
    EXPECT_EQ(GetControlState(rec, 1, &state), -9);
}

// Input, text commands, plug-in values and information: what the view and a host's tools use.
TEST_F(ExampleNativeDemo, InputCommandsValuesAndInformation) {
    KV_ENTRY(CreateInstance);
    KV_ENTRY(DeleteInstance);
    KV_ENTRY(DoMouseDown);
    KV_ENTRY(DoMouseMove);
    KV_ENTRY(DoMouseUp);
    KV_ENTRY(DoMouseWheel);
    KV_ENTRY(DoTouch);
    KV_ENTRY(GetControlState);
    KV_ENTRY(TextCommandWithReply);
    KV_ENTRY(SetPluginValueStr);
    KV_ENTRY(GetPluginValueStr);
    KV_ENTRY(GetPluginInfo_uint32_t);
    KV_ENTRY(GetPluginInfo_int32_t);
    KV_ENTRY(GetPluginInfo_struct);
    KV_ENTRY(GetDrawInstructionsForControl);
    ASSERT_EQ(CreateInstance(rec), 0);

    // The Mix bar lies at 76 .. 92 from x 16 to 284: a press at its middle, a drag to its end.
    SPluginEventData event{};
    // Press at x 150, y 80, inside the Mix bar. The state is (150 - 16) / (284 - 16) = 134 / 268 =
    // 0.5.
    event.mousePosition[0] = 150.0f;
    event.mousePosition[1] = 80.0f;
    EXPECT_EQ(DoMouseDown(rec, &event), 0);
    double state = 0.0;
    EXPECT_EQ(GetControlState(rec, 1, &state), 0);
    EXPECT_DOUBLE_EQ(state, 134.0 / 268.0);
    event.mousePosition[0] = 400.0f;
    // While the button is down, a move past the bar's right end at 284 clamps the state to 1.0.
    EXPECT_EQ(DoMouseMove(rec, &event), 0);
    EXPECT_EQ(GetControlState(rec, 1, &state), 0);
    EXPECT_EQ(state, 1.0);
    // After the button goes up, moves no longer drag: a move to the bar's left end leaves Mix at
    // 1.0.
    EXPECT_EQ(DoMouseUp(rec, &event), 0);
    event.mousePosition[0] = 16.0f;
    EXPECT_EQ(DoMouseMove(rec, &event), 0);
    EXPECT_EQ(GetControlState(rec, 1, &state), 0);
    EXPECT_EQ(state, 1.0) << "no drag after the button went up";
    // The pointer is still at (16, 80) on the Mix bar. A wheel delta of -36 takes Mix from 1.0 to
    // 0.5.
    event.wheelDelta = -36;
    EXPECT_EQ(DoMouseWheel(rec, &event), 0);
    EXPECT_EQ(GetControlState(rec, 1, &state), 0);
    EXPECT_DOUBLE_EQ(state, 0.5);

    SPluginTouchPoint touch{};
    // One touch point whose flags value the code marks as down, at the Gain bar's left edge (x
    // 16), sets Gain to 0.0.
    touch.flags = 2;  // down
    touch.x = 16.0f;
    touch.y = 44.0f;  // the Gain bar
    SPluginMemObj touches{&touch, sizeof touch, sizeof touch};
    EXPECT_EQ(DoTouch(rec, &touches, 0), 0);
    EXPECT_EQ(GetControlState(rec, 0, &state), 0);
    EXPECT_EQ(state, 0.0);
    // A size of 70 bytes is refused with -30.
    touches.size = 70;
    EXPECT_EQ(DoTouch(rec, &touches, 0), -30);

    MemObj reply;
    // The reply text is written into the memory object with no terminator, so it is read back
    // using its size. The same object is reused, and each reply replaces the last one.
    EXPECT_EQ(TextCommandWithReply(rec, "set Gain -12 dB", &reply.obj, 0), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(reply.obj.data), reply.obj.size), "-12.0 dB");
    // "reset" runs before "get Mix", which then reads "100 %" even though Mix was 0.5 before.
    EXPECT_EQ(TextCommandWithReply(rec, "reset", &reply.obj, 0), 0);
    EXPECT_EQ(TextCommandWithReply(rec, "get Mix", &reply.obj, 0), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(reply.obj.data), reply.obj.size), "100 %");

    EXPECT_EQ(SetPluginValueStr(rec, "shell_build_number", "15.10.46"), 0);
    // The fixed string holds 7 characters, so the stored 8-character value "15.10.46" comes back
    // cut to its first 7: "15.10.4".
    KCFixedString<7> shortText;  // cut at its capacity
    EXPECT_EQ(GetPluginValueStr(rec, "shell_build_number", reinterpret_cast<SPluginFixedText*>(&shortText)), 0);
    EXPECT_STREQ(shortText.c_str(), "15.10.4");

    uint32_t u = 0;
    // Each uint32_t info selector returns its own value: 60 and 2. A selector the plug-in does not
    // serve returns -29.
    EXPECT_EQ(GetPluginInfo_uint32_t(rec, 0x4F727274u, &u, 0), 0);  // 'Orrt'
    EXPECT_EQ(u, 60u);
    EXPECT_EQ(GetPluginInfo_uint32_t(rec, 0x61436F6Eu, &u, 0), 0);  // 'aCon'
    EXPECT_EQ(u, 2u);
    EXPECT_EQ(GetPluginInfo_uint32_t(rec, 0x61626364u, &u, 0), -29);
    int32_t index = -1;
    // The control name goes through the last intptr_t argument as a C string pointer, and the
    // answer is Mix's index, 1.
    EXPECT_EQ(GetPluginInfo_int32_t(rec, 0x4966724Eu, &index, reinterpret_cast<intptr_t>("Mix")), 0);  // 'IfrN'
    EXPECT_EQ(index, 1);
    SPluginControlRecord control{};
    // kind and index are set before the call. The plug-in fills the rest of the record for control
    // 0: its first text "Gain" and automatable 1.
    control.kind = 11;
    control.index = 0;
    EXPECT_EQ(GetPluginInfo_struct(rec, 0x63617569u, &control, 0), 0);  // 'caui'
    EXPECT_STREQ(control.texts[0], "Gain");
    EXPECT_EQ(control.automatable, 1);

    MemObj bar;
    // Control 1's stream is walked and must contain a vertex draw.
    ASSERT_EQ(GetDrawInstructionsForControl(rec, 1, &bar.obj), 0);
    std::vector<uint32_t> codes;
    EXPECT_EQ(WalkStream(bar.obj, codes), 0);
    EXPECT_TRUE(Has(codes, kvGS::eGSDrawVertices));
    EXPECT_EQ(DeleteInstance(rec), 0);
}

// ---- Api3Demo: the shell's own API3 proxy base sends every call ------------------------------

/// The API3 half of an instance proxy over a loaded bundle.
class TestProxy : public KCKorvelAPI3InstanceProxy {
public:
    // Holds the entry point and the instance record. It owns neither; the bundle and the fixture
    // keep them alive.
    TestProxy(KP_PluginAPI3_t api3, SPluginSideInstance* rec) : mAPI3(api3), mRec(rec) {}
    int CallPluginAPI3(KCKorvelAPI3Call& call) override {
        // The call object's address is passed as the C record type, so the plug-in reads and
        // writes the call in place. The status is taken from m_Result, not from the entry point's
        // return value.
        mAPI3(reinterpret_cast<SKorvelAPI3CallRecord*>(&call));
        return call.m_Result;
    }
    // Requests made through the proxy address the plug-in instance by this record pointer.
    void* GetPluginInstanceHandle() override { return mRec; }

private:
    KP_PluginAPI3_t mAPI3;
    SPluginSideInstance* mRec;
};

class ExampleApi3Demo : public ExampleBundleTest {
protected:
    ExampleApi3Demo() : ExampleBundleTest("Api3Demo", KV_EXAMPLE_API3DEMO_SUBTYPE) {}
};

// Instance creation as the shell does it: native creation, then the plug-in's specific
// methods and the list; the list is too long for the reply text and comes in the payload.
TEST_F(ExampleApi3Demo, FunctionListAfterCreation) {
    ASSERT_TRUE(bundle.Loaded());
    KV_ENTRY(CreateInstance);
    KV_ENTRY(DeleteInstance);
    // The API3 entry point is looked up separately from KV_ENTRY because every API3 method goes
    // through this one function.
    TestProxy proxy(bundle.Get<KP_PluginAPI3_t>("KP_PluginAPI3"), rec);

    // API3 calls also need a created instance; Ping before CreateInstance returns -9.
    EXPECT_EQ(proxy.CallAPI3("Ping"), -9) << "no instance for the record yet";
    ASSERT_EQ(CreateInstance(rec), 0);
    // Fills the proxy's list of function names, which HasAPI3Function consults. Before
    // AddPluginSpecificAPI3Functions, the list lacks the plug-in's own methods.
    EXPECT_EQ(proxy.GetAllKorvelAPI3FunctionNames(), 0);
    EXPECT_TRUE(proxy.HasAPI3Function("SetChunk"));
    EXPECT_FALSE(proxy.HasAPI3Function("GetAlgName")) << "plug-in specific, not added yet";
    EXPECT_FALSE(proxy.HasAPI3Function("SetControllerValueFromText")) << "native only";
    // The plug-in-specific methods show up only after this call and a fresh
    // GetAllKorvelAPI3FunctionNames. The listing call itself never appears in the list.
    EXPECT_EQ(proxy.AddPluginSpecificAPI3Functions(), 0);
    EXPECT_EQ(proxy.GetAllKorvelAPI3FunctionNames(), 0);
    for (const char* name : {"GetAlgName", "TranslateController", "GetParamValueString", "ChangeSampleRate",
                             "GetDrawInstructions", "DoIdleAlg", "SetPluginValueEx_int64_t"})
        EXPECT_TRUE(proxy.HasAPI3Function(name)) << name;
    EXPECT_FALSE(proxy.HasAPI3Function("GetAllKorvelAPI3FunctionNames"));
    EXPECT_EQ(DeleteInstance(rec), 0);

    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Api3Demo API3 Ping {} -> -9");
    // The listing is too long for the reply text, so the log marks it as sent in the payload. The
    // second listing logs the same line.
    EXPECT_EQ(lines[2], "Api3Demo API3 GetAllKorvelAPI3FunctionNames {} -> 0 (reply in payload)");
    EXPECT_EQ(lines[3], "Api3Demo API3 AddPluginSpecificAPI3Functions {} -> 0");
    EXPECT_EQ(lines[4], lines[2]);
}

// The calls of the host's run that have an API3 form, sent as the proxy sends them, and the
// one that has none (SetControllerValueFromText) through its native entry point.
TEST_F(ExampleApi3Demo, TheHostsRoundTripThroughAPI3) {
    KV_ENTRY(CreateInstance);
    KV_ENTRY(DeleteInstance);
    KV_ENTRY(InitAlgToHardware);
    KV_ENTRY(SetControllerValueFromText);
    KV_ENTRY(GetPluginValueStr);
    TestProxy proxy(bundle.Get<KP_PluginAPI3_t>("KP_PluginAPI3"), rec);
    // Adding and listing the plug-in-specific methods lets the proxy send them, as the shell would
    // after creating the instance.
    ASSERT_EQ(CreateInstance(rec), 0);
    ASSERT_EQ(proxy.AddPluginSpecificAPI3Functions(), 0);
    ASSERT_EQ(proxy.GetAllKorvelAPI3FunctionNames(), 0);
    HostSide host;
    // The callback supplies the host name that GetPluginValueStr returns later. Log.Take() then
    // drops the setup lines, so the log check covers only the calls below.
    ASSERT_EQ(InitAlgToHardware(rec, TestCallback, &host, 0), 0);
    EXPECT_EQ(host.selectors, (std::vector<int>{107, 38}));
    (void)log.Take();

    EXPECT_EQ(proxy.InitInstanceData(), 0);
    EXPECT_EQ(proxy.InitAlg(), 0);
    EXPECT_EQ(proxy.ChangeSampleRate(96000), 0);
    Utils::KCStMemObj chunk;
    // The chunk is taken while Gain is at its initial state; SetChunk below restores it.
    ASSERT_EQ(proxy.GetChunk(0x4B567374u, chunk, false), 0);
    EXPECT_EQ(chunk.GetPtrSize(), 28u) << "the chunk comes back in the payload";
    uint8_t answer = 0;
    // This call has no API3 form and goes through the native entry point. Its log line sits among
    // the API3 lines.
    EXPECT_EQ(SetControllerValueFromText(rec, 0, "-24 dB", &answer), 0);
    KCFixedString<63> text;
    EXPECT_EQ(proxy.GetParamValueString(0, text), 0);
    EXPECT_STREQ(text.c_str(), "-24.0 dB");
    EXPECT_EQ(proxy.SetChunk(0x4B567374u, chunk), 0);
    // Translating Gain's state 60/72 (logged as 0.833333) gives "0.0 dB". GetControlState then
    // shows that SetChunk restored exactly that state.
    EXPECT_EQ(proxy.TranslateController(0, 60.0 / 72.0, text), 0);
    EXPECT_STREQ(text.c_str(), "0.0 dB");
    double state = -1.0;
    EXPECT_EQ(proxy.GetControlState(0, &state), 0);
    EXPECT_DOUBLE_EQ(state, 60.0 / 72.0) << "restored by SetChunk";
    // A 32-byte MIDI record with a 1 at byte 12 and note-on bytes 0x90, 64, 90 at byte 16. The log
    // shows ProcessMidi sent as a notification with empty params.
    const uint8_t midi[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x90, 64, 90};
    EXPECT_EQ(proxy.ProcessMidi(midi), 0);
    // The log's parameter names show the argument order: playing, recording, cycle_active, loop
    // start, loop end.
    EXPECT_EQ(proxy.TransportChange(true, false, true, 100, 200), 0);
    EXPECT_EQ(proxy.DoIdleAlg(), 0);
    // The log shows the first idle going through API3 and the second through a direct function.
    EXPECT_EQ(proxy.DoIdleAlg(), 0) << "the second idle takes the direct function";
    KURect<short> view;
    // The plug-in's view is 300 wide and 120 high.
    EXPECT_EQ(proxy.GetViewRect(&view, nullptr), 0);
    EXPECT_EQ(view.bottom, 120);
    EXPECT_EQ(view.right, 300);
    Utils::KCStMemObj stream;
    ASSERT_EQ(proxy.GetDrawInstructions(stream, nullptr), 0);
    // The payload is wrapped as a memory object with size and capacity both equal to its length,
    // so WalkStream can read it.
    SPluginMemObj view2{stream.GetPtr(), stream.GetPtrSize(), stream.GetPtrSize()};
    std::vector<uint32_t> codes;
    EXPECT_EQ(WalkStream(view2, codes), 0);
    EXPECT_TRUE(Has(codes, kvGS::eGSDrawText));
    // The 64-bit value (3 << 32) + 5 must survive the round trip. An unknown key returns the given
    // default -1, while the log shows status -29.
    EXPECT_EQ(proxy.SetPluginValueEx_int64_t("GUI_plugin_view_offset", (int64_t{3} << 32) + 5), 0);
    EXPECT_EQ(proxy.GetPluginValueEx_int64_t("GUI_plugin_view_offset", -1), (int64_t{3} << 32) + 5);
    EXPECT_EQ(proxy.GetPluginValueEx_int64_t("unknown", -1), -1);
    EXPECT_EQ(proxy.SetTrackName("Lead Vox"), 0);
    uint32_t setup = 0;
    EXPECT_EQ(proxy.GetActiveSetupType(setup), 0);
    EXPECT_EQ(setup, 0x53746572u);  // 'Ster'
    EXPECT_EQ(proxy.SetPluginValue_c_str("shell_file_name", "Tandrel-KPAPI_2.dll"), 0);
    EXPECT_EQ(proxy.GetPluginValue_c_str("shell_file_name", text, nullptr), 0);
    EXPECT_STREQ(text.c_str(), "Tandrel-KPAPI_2.dll");
    KCFixedString<255> native;  // the same values, natively
    // Read natively, host_name is the name the test callback gave in its reply to selector 38.
    EXPECT_EQ(GetPluginValueStr(rec, "host_name", reinterpret_cast<SPluginFixedText*>(&native)), 0);
    EXPECT_STREQ(native.c_str(), "Test Host");
    // Real-world value 25.0 for control 1 maps to state 0.25. The log records the parameter under
    // the key "readworld".
    EXPECT_EQ(proxy.ControlRealWorldToState(1, 25.0, state), 0);
    EXPECT_DOUBLE_EQ(state, 0.25);
    EXPECT_EQ(DeleteInstance(rec), 0);

    // Parameters are logged as JSON. Each line follows the plug-in's own key order, which appears
    // alphabetical in TransportChange's line.
    const std::vector<std::string> expected = {
        "Api3Demo API3 InitInstanceData {} -> 0",
        "Api3Demo API3 InitAlg {} -> 0",
        "Api3Demo API3 ChangeSampleRate {\"sample_rate\":96000} -> 0",
        "Api3Demo API3 GetChunk {\"chunk_type\":\"KVst\",\"is_specific_chunk\":false} -> 0",
        "Api3Demo KP_SetControllerValueFromText 0 \"-24 dB\" -> 0",
        "Api3Demo API3 GetParamValueString {\"param_index\":0} -> 0",
        "Api3Demo API3 SetChunk {\"chunk_type\":\"KVst\"} -> 0",
        "Api3Demo API3 TranslateController {\"control_index\":0,\"state\":0.833333} -> 0",
        "Api3Demo API3 GetControlState {\"control_index\":0} -> 0",
        "Api3Demo API3 ProcessMidi {} (notification) -> 0",
        "Api3Demo API3 TransportChange {\"cycle_active\":true,\"loop_end_samples\":200,\"loop_start_samples\":100,"
        "\"playing\":true,\"recording\":false} -> 0",
        "Api3Demo API3 DoIdleAlg {} -> 0",
        "Api3Demo direct DoIdleAlg -> 0",
        "Api3Demo API3 GetViewRect {} (notification) -> 0",
        "Api3Demo API3 GetDrawInstructions {} -> 0",
        "Api3Demo API3 SetPluginValueEx_int64_t {\"key\":\"GUI_plugin_view_offset\"} (notification) -> 0",
        "Api3Demo API3 GetPluginValueEx_int64_t {\"key\":\"GUI_plugin_view_offset\"} (notification) -> 0",
        "Api3Demo API3 GetPluginValueEx_int64_t {\"key\":\"unknown\"} (notification) -> -29",
        "Api3Demo API3 SetTrackName {\"track_name\":\"Lead Vox\"} (notification) -> 0",
        "Api3Demo API3 GetActiveSetupType {} -> 0",
        "Api3Demo API3 SetPluginValue_c_str {\"key\":\"shell_file_name\",\"value\":\"Tandrel-KPAPI_2.dll\"} -> 0",
        "Api3Demo API3 GetPluginValue_c_str {\"key\":\"shell_file_name\"} -> 0",
        "Api3Demo KP_GetPluginValueStr \"host_name\" -> 0",
        "Api3Demo API3 ControlRealWorldToState {\"control_index\":1,\"readworld\":25.0} -> 0",
        "Api3Demo KP_DeleteInstance -> 0",
    };
    EXPECT_EQ(log.Lines(), expected);
}

// Error replies: a method the plug-in does not serve and parameters it cannot use come
// back with a negative status and an "error" member, and the proxy reads no result.
TEST_F(ExampleApi3Demo, ErrorReplies) {
    KV_ENTRY(CreateInstance);
    KV_ENTRY(DeleteInstance);
    const auto api3 = bundle.Get<KP_PluginAPI3_t>("KP_PluginAPI3");
    TestProxy proxy(api3, rec);
    ASSERT_EQ(CreateInstance(rec), 0);

    // A call built by hand for a method the plug-in does not serve returns -25. The reply is not
    // OK, and ReadError gives "method not found".
    KCKorvelAPI3Call unknown("LoadFactoryPresetByName", false);
    unknown.AddParam("preset_name", "Warm");
    EXPECT_EQ(proxy.SendAPI3Call(unknown), -25);
    EXPECT_FALSE(unknown.ReplyIsOK());
    unknown.ReadError();
    EXPECT_STREQ(unknown.ErrorMessage().c_str(), "method not found");

    // A string where ChangeSampleRate needs a number returns -19 with "invalid params".
    KCKorvelAPI3Call badParams("ChangeSampleRate", false);
    badParams.AddParam("sample_rate", "fast");
    EXPECT_EQ(proxy.SendAPI3Call(badParams), -19);
    badParams.ReadError();
    EXPECT_STREQ(badParams.ErrorMessage().c_str(), "invalid params");

    // Control index 9 does not exist, and the call returns -19 even though the value 0.5 is in
    // range.
    KCKorvelAPI3Call outOfRange("SetControllerValue", false);
    outOfRange.AddParam("control_index", int32_t{9});
    outOfRange.AddParam("new_value", 0.5);
    EXPECT_EQ(proxy.SendAPI3Call(outOfRange), -19);

    // On -29 the proxy reads no result, so the string keeps its prior text.
    KCFixedString<63> value("unchanged");
    EXPECT_EQ(proxy.GetPluginValue_c_str("missing", value, nullptr), -29);
    EXPECT_STREQ(value.c_str(), "unchanged");

    // A record of another version is refused without being read.
    KCKorvelAPI3Call wrongVersion("Ping", false);
    // The version is changed on a call that would otherwise be valid. Calling the entry point
    // directly shows it returns -32600 as its own return value.
    wrongVersion.m_Version = 2;
    EXPECT_EQ(api3(reinterpret_cast<SKorvelAPI3CallRecord*>(&wrongVersion)), -32600);
    EXPECT_EQ(DeleteInstance(rec), 0);
}

}  // namespace
