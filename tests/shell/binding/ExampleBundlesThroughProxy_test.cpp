// The API3-or-native rule against the example bundles: the same host session driven through
// the instance proxy reaches NativeDemo through its native entry points only, and Api3Demo
// through API3 wherever it listed the method (natively for creation, deletion,
// InitAlgToHardware and the operations that have no API3 form). The bundles' call log shows
// exactly which calls arrived, with their arguments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "examples/ExampleComponentType.h"
#include "foundation/KTErrCodes.h"
#include "platform/Drives.h"
#include "platform/Text.h"
#include "shell/binding/KCPluginInstanceProxy.h"
#include "tests/shell/binding/PluginBindingSupport.h"

namespace {

using namespace bindingtest;
using Lines = std::vector<std::string>;

/// The Windows path of any host path.
FM::KCStPath HostPathOf(const fs::path& host) {
    // The host path is first turned into its Windows form as UTF-16, then converted to UTF-8,
    // because KCStPath is built from narrow text.
    std::u16string wide;
    kvplat::FromHostPath(host.string(), wide);
    std::string text;
    kvplat::Utf16ToUtf8(wide, text);
    return FM::KCStPath(text.c_str(), true);
}

// Only selectors 100, 103 and 105 are answered: 3 is written as an int32_t through the address
// passed in out, and the result is 0.
int HostCallback(int32_t selector, void*, intptr_t, intptr_t, intptr_t out) {
    if (selector == 100 || selector == 103 || selector == 105) {
        *reinterpret_cast<int32_t*>(out) = 3;
        return 0;
    }
    return -1;  // this host answers nothing else
}

class ExampleProxyTest : public BindingTest {
protected:
    // The log variable is set, overwriting any earlier value, before any bundle is loaded, so
    // every logged call goes to calls.log on drive C. TearDown clears it so that later tests log
    // nothing.
    void SetUp() override {
        BindingTest::SetUp();
        mLogFile = mRoot.DriveC() / "calls.log";
        setenv(KV_EXAMPLE_CALL_LOG_ENV, mLogFile.c_str(), 1);
    }
    void TearDown() override {
        unsetenv(KV_EXAMPLE_CALL_LOG_ENV);
        BindingTest::TearDown();
    }
    // The file is read whole and then deleted, so each Take returns only the calls made since the
    // previous one.
    Lines Take() {
        Lines lines;
        std::ifstream in(mLogFile);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        in.close();
        fs::remove(mLogFile);
        return lines;
    }
    /// A created instance of the example bundle name with subtype.
    std::unique_ptr<KCPluginInstanceProxy> Created(const std::string& name, KCFourCC subtype) {
        KCKorvelComponentInfo component;
        component.pluginFilePath = HostPathOf(fs::path(KV_EXAMPLE_PLUGINS_DIR) / (name + ".bundle"));
        component.componentType = KV_EXAMPLE_COMPONENT_TYPE;
        component.componentSubType = subtype;
        auto proxy = std::make_unique<KCPluginInstanceProxy>(component);
        EXPECT_EQ(proxy->LoadPlugin(), 0);
        EXPECT_EQ(proxy->CreateInstance(), 0);
        return proxy;
    }
    /// The session a host's run makes, one step after another.
    void Session(KCPluginInstanceProxy& proxy) {
        EXPECT_EQ(proxy.InitAlgToHardware(&HostCallback, nullptr, 0), 0);
        EXPECT_EQ(proxy.ChangeSampleRate(48000), 0);
        EXPECT_EQ(proxy.InitInstanceData(), 0);
        EXPECT_EQ(proxy.InitAlg(), 0);
        proxy.InitComplete();
        int32_t chunks = 0;
        EXPECT_EQ(proxy.GetNumChunks(&chunks), 0);
        EXPECT_EQ(chunks, 1);
        uint64_t size = 0;
        EXPECT_EQ(proxy.GetChunkSize(size, false, 0x4B566368u), 0);  // 'KVch'
        Utils::KCStMemObj chunk;
        // The chunk must have the size that GetChunkSize reported (28 in the logs); it is written
        // back unchanged by SetChunk below.
        EXPECT_EQ(proxy.GetChunk(0x4B566368u, chunk, false), 0);
        EXPECT_EQ(chunk.GetPtrSize(), size);
        bool accepted = false;
        EXPECT_EQ(proxy.SetControllerValueFromText(0, KCFixedString<63>("-6"), &accepted), 0);
        EXPECT_TRUE(accepted);
        EXPECT_EQ(proxy.SetControllerValue(1, 0.25), 0);
        KCFixedString<63> text;
        EXPECT_EQ(proxy.GetParamValueString(1, text), 0);
        EXPECT_EQ(proxy.SetChunk(0x4B566368u, chunk), 0);
        // The bytes are a MIDI note-on: status 0x90, note 0x3C, velocity 0x64. The logs show these
        // three bytes.
        PluginMidiEvent midi(0, 0, 0, 1, reinterpret_cast<const uint8_t*>("\x90\x3C\x64\x00"), 0);
        EXPECT_EQ(proxy.ProcessMidi(&midi), 0);
        EXPECT_EQ(proxy.TransportChange(true, true, false, 0, 96000), 0);
        EXPECT_EQ(proxy.DoIdleAlg(), 0);
        Utils::KCStMemObj stream;
        EXPECT_EQ(proxy.GetDrawInstructions(stream, "Primary"), 0);
        EXPECT_GT(stream.GetPtrSize(), 0u);
        PluginViewManager::KCNativeView view;
        EXPECT_EQ(proxy.ActivateWindow(&view, (5u << 16) | 3u), 0);
        // The shell's file name reaches Api3Demo as "BindingTestLib.dll"; its build number arrives
        // empty.
        proxy.PublishShellInfo(HostPathOf(Module("BindingTestLib.dll")));
        EXPECT_EQ(proxy.DeleteInstance(), 0);
        EXPECT_EQ(proxy.UnloadPlugin(), 0);
    }

    fs::path mLogFile;
};

TEST_F(ExampleProxyTest, NativeDemoIsReachedThroughItsEntryPoints) {
    auto proxy = Created("NativeDemo", KV_EXAMPLE_NATIVEDEMO_SUBTYPE);
    // NativeDemo lists no API3 function names, so every step of the session must go through a
    // native entry point.
    EXPECT_TRUE(proxy->API3FunctionNames().empty());
    Session(*proxy);
    // No KP_PluginAPI3: the API3 requests (the view offset, the shell information) reach
    // nothing.
    EXPECT_EQ(Take(), (Lines{
                          "NativeDemo KP_CreateInstance type=KVex subtype=KVnd -> 0",
                          "NativeDemo callback 107 -> -1 byte=255",
                          "NativeDemo callback 38 -> -1 reply name=\"\" items=0",
                          "NativeDemo KP_InitAlgToHardware x=0 -> 0",
                          "NativeDemo KP_ChangeSampleRate 48000 -> 0",
                          "NativeDemo KP_InitInstanceData -> 0",
                          "NativeDemo KP_InitAlg rate=48000 -> 0",
                          "NativeDemo KP_GetNumChunks -> 0 count=1",
                          "NativeDemo KP_GetChunkSize type=KVch specific=false -> 0 size=28",
                          "NativeDemo KP_GetChunk type=KVch specific=false -> 0 size=28",
                          "NativeDemo KP_SetControllerValueFromText 0 \"-6\" -> 0",
                          "NativeDemo KP_SetControllerValue 1 0.25 -> 0",
                          "NativeDemo KP_GetParamValueString 1 -> 0 \"25 %\"",
                          "NativeDemo KP_SetChunk type=KVch size=28 -> 0",
                          "NativeDemo KP_ProcessMidi 90 3C 64 -> 0",
                          "NativeDemo KP_TransportChange playing=true cycle=false loop=0..96000 -> 0",
                          "NativeDemo KP_DoIdleAlg -> 0",
                          "NativeDemo KP_GetDrawInstructionsForGui \"Primary\" -> 0 size=1056",
                          "NativeDemo KP_ActivateWindowForGui \"Primary\" view=set -> 0",
                          "NativeDemo KP_DeleteInstance -> 0",
                      }));
}

// The listed names decide the route. ChangeSampleRate is listed, so it goes over API3;
// SetControllerValueFromText is not, so it still goes through KP_SetControllerValueFromText.
TEST_F(ExampleProxyTest, Api3DemoIsReachedThroughAPI3WhereItListedTheMethod) {
    auto proxy = Created("Api3Demo", KV_EXAMPLE_API3DEMO_SUBTYPE);
    EXPECT_TRUE(proxy->HasAPI3Function("ChangeSampleRate"));
    EXPECT_FALSE(proxy->HasAPI3Function("SetControllerValueFromText"));
    // Handing the view its window has no API3 form: KP_ActivateWindowForGui, after the
    // view offset went out over API3.
    Session(*proxy);
    // The whole log is compared in order. API3 lines carry their JSON arguments, and calls sent
    // without a reply are marked "(notification)", as for ProcessMidi and the view offset.
    EXPECT_EQ(Take(), (Lines{
                          "Api3Demo KP_CreateInstance type=KVex subtype=KVa3 -> 0",
                          "Api3Demo API3 AddPluginSpecificAPI3Functions {} -> 0",
                          "Api3Demo API3 GetAllKorvelAPI3FunctionNames {} -> 0 (reply in payload)",
                          "Api3Demo callback 107 -> -1 byte=255",
                          "Api3Demo callback 38 -> -1 reply name=\"\" items=0",
                          "Api3Demo KP_InitAlgToHardware x=0 -> 0",
                          "Api3Demo API3 ChangeSampleRate {\"sample_rate\":48000} -> 0",
                          "Api3Demo API3 InitInstanceData {} -> 0",
                          "Api3Demo API3 InitAlg {} -> 0",
                          "Api3Demo API3 GetNumChunks {} -> 0",
                          "Api3Demo API3 GetChunkSize {\"chunk_type\":\"KVch\",\"is_specific_chunk\":false} -> 0",
                          "Api3Demo API3 GetChunk {\"chunk_type\":\"KVch\",\"is_specific_chunk\":false} -> 0",
                          "Api3Demo KP_SetControllerValueFromText 0 \"-6\" -> 0",
                          "Api3Demo API3 SetControllerValue {\"control_index\":1,\"new_value\":0.25} -> 0",
                          "Api3Demo API3 GetParamValueString {\"param_index\":1} -> 0",
                          "Api3Demo API3 SetChunk {\"chunk_type\":\"KVch\"} -> 0",
                          "Api3Demo API3 ProcessMidi {} (notification) -> 0",
                          "Api3Demo API3 TransportChange {\"cycle_active\":false,\"loop_end_samples\":96000,"
                          "\"loop_start_samples\":0,\"playing\":true,\"recording\":true} -> 0",
                          "Api3Demo API3 DoIdleAlg {} -> 0",
                          "Api3Demo API3 GetDrawInstructions {\"gui_name\":\"Primary\"} -> 0",
                          "Api3Demo API3 SetPluginValueEx_int64_t {\"key\":\"GUI_plugin_view_offset\"} (notification) -> 0",
                          "Api3Demo KP_ActivateWindowForGui \"Primary\" view=set -> 0",
                          "Api3Demo API3 SetPluginValue_c_str {\"key\":\"shell_file_name\",\"value\":\"BindingTestLib.dll\"} -> 0",
                          "Api3Demo API3 SetPluginValue_c_str {\"key\":\"shell_build_number\",\"value\":\"\"} -> 0",
                          "Api3Demo KP_DeleteInstance -> 0",
                      }));
}

}  // namespace
