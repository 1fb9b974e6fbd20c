// Tests of the instance proxy against the binding test plug-ins: life-cycle state bits and
// the sticky error code, the API3-or-native rule, the native argument mapping, unexported
// entry points, the proxy-only operations and the native ARA forwarders.
#include "shell/binding/KCPluginInstanceProxy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/KTErrCodes.h"
#include "shell/api/PluginTouchPoint.h"
#include "tests/shell/binding/PluginBindingSupport.h"

namespace {

using namespace bindingtest;
using Lines = std::vector<std::string>;

constexpr KCFourCC kType = 0x6B707069u;     // 'kppi'
constexpr KCFourCC kSubtype = 0x426E6431u;  // 'Bnd1'

// Fixture building a bundle per test and attaching a PluginLog to the loaded module, so each test
// reads back the exact calls the plug-in received.
class ProxyTest : public BindingTest {
protected:
    /// A proxy for a bundle of module, loaded (not created); the plug-in's log is fresh.
    std::unique_ptr<KCPluginInstanceProxy> Loaded(const char* module, std::vector<kvtest::BundleResource> resources = {}) {
        // The bundle wraps the named module with "BindingLib.dll"; the resources become bundle
        // resources that GetResource and GetPageTableResource read later.
        const auto bundle = MakePluginBundle("Proxy", Module(module), "BindingLib.dll", true, std::move(resources));
        KCKorvelComponentInfo component;
        component.pluginFilePath = PathOf(bundle);
        component.componentType = kType;
        component.componentSubType = kSubtype;
        component.shortName = "Binding";
        auto proxy = std::make_unique<KCPluginInstanceProxy>();
        proxy->SetComponentInfo(component);
        EXPECT_EQ(proxy->LoadPlugin(), 0);
        // The log is bound to the module handle of this load, so each Loaded call replaces the
        // fixture's previous log; Reset runs only when Usable, so a module without the log can
        // still be loaded.
        mLog = std::make_unique<PluginLog>(proxy->GetPluginLoader()->GetPluginDLLRef());
        if (mLog->Usable()) mLog->Reset();
        return proxy;
    }
    /// Loaded and created; the plug-in lists names (comma-separated) as its API3 methods.
    std::unique_ptr<KCPluginInstanceProxy> Created(const char* module, const char* api3Names = "") {
        auto proxy = Loaded(module);
        // The names must be set before CreateInstance, because creation is when the proxy asks the
        // plug-in for its API3 function list.
        mLog->SetAPI3Names(api3Names);
        EXPECT_EQ(proxy->CreateInstance(), 0);
        // Discards the creation calls so the test body starts from an empty log.
        mLog->Take();
        return proxy;
    }
    PluginLog& Log() { return *mLog; }

    std::unique_ptr<PluginLog> mLog;
};

// The instance handle is the SPluginSideInstance record: it points back to the proxy, holds the
// module handle, has a null function block and zeroed reserved bytes, and answers component
// queries; after ShiftComponentSubType the record reports the proxy's new subtype.
TEST_F(ProxyTest, RecordCarriesComponentModuleAndBackPointer) {
    auto proxy = Loaded("BindingNativePlugin.dll");
    SPluginSideInstance* record = proxy->GetPluginSideInstance();
    ASSERT_EQ(proxy->GetPluginInstanceHandle(), record);
    EXPECT_EQ(record->proxy, proxy.get());
    EXPECT_EQ(record->functionBlock, nullptr);
    EXPECT_EQ(record->pluginModule, proxy->GetPluginLoader()->GetPluginDLLRef());
    for (uint8_t byte : record->reserved) EXPECT_EQ(byte, 0);
    EXPECT_EQ(KPComponentU32(record, KP_COMPONENT_TYPE), kType);
    EXPECT_STREQ(KPComponentText(record, KP_COMPONENT_SHORT_NAME_TEXT), "Binding");
    EXPECT_STREQ(KPComponentText(record, KP_COMPONENT_VENDOR_NAME_TEXT), "Korvel");
    proxy->ShiftComponentSubType(1);
    EXPECT_EQ(KPComponentU32(record, KP_COMPONENT_SUBTYPE), proxy->GetComponentSubType());
    EXPECT_NE(proxy->GetComponentSubType(), kSubtype);
}

TEST_F(ProxyTest, LifeCycleStateBitsAndStickyErrors) {
    auto proxy = Loaded("BindingTestPlugin.dll");
    EXPECT_EQ(proxy->GetState(), KCPluginInstanceProxy::kStatePluginLoaded);
    EXPECT_TRUE(proxy->IsPluginLoaded());
    // After loading, the state holds only kStatePluginLoaded.
    EXPECT_EQ(proxy->DoIdleAlg(), 0);  // no instance: nothing is called
    EXPECT_EQ(proxy->DeleteInstance(), 0);
    EXPECT_TRUE(Log().Take().empty());

    Log().SetAPI3Names("InitAlg");
    ASSERT_EQ(proxy->CreateInstance(), 0);
    EXPECT_EQ(Log().Take(), (Lines{"CreateInstance 'kppi' 'Bnd1' Binding module", "API3 AddPluginSpecificAPI3Functions {}",
                                   "API3 GetAllKorvelAPI3FunctionNames {}"}));
    EXPECT_TRUE(proxy->IsInstanceCreated());
    EXPECT_EQ(proxy->CreateInstance(), 0);  // a second one calls nothing
    EXPECT_TRUE(Log().Take().empty());

    // The GUI: created once; a failing DisposeGUI still clears bit 2 and sticks.
    EXPECT_EQ(proxy->CreateGUI(), 0);
    EXPECT_TRUE(proxy->IsGUICreated());
    EXPECT_EQ(proxy->CreateGUI(), 0);
    EXPECT_EQ(Log().Take(), Lines{"CreateGUI"});
    // InitComplete only sets a state bit; no plug-in call is logged for it.
    proxy->InitComplete();
    EXPECT_TRUE(proxy->IsInitComplete());
    EXPECT_EQ(proxy->MetersReadFromDSP(), 0);
    EXPECT_EQ(Log().Take(), Lines{"MetersReadFromDSP"});
    Log().SetResult("KP_DisposeGUI", -9);
    // The failure is returned, the GUI bit is still cleared, and -9 becomes the stored error that
    // GetError reports.
    EXPECT_EQ(proxy->DisposeGUI(), -9);
    EXPECT_FALSE(proxy->IsGUICreated());
    EXPECT_EQ(proxy->GetError(), -9);
    EXPECT_EQ(proxy->DisposeGUI(), -9);  // no GUI: the stored code, nothing called
    EXPECT_EQ(Log().Take(), Lines{"DisposeGUI"});
    // With a stored failure the meters and the process lock do not reach the plug-in.
    EXPECT_FALSE(proxy->IsInitComplete());
    EXPECT_EQ(proxy->MetersReadFromDSP(), 0);
    EXPECT_EQ(proxy->ProcessFunctionLock(true), 0);
    EXPECT_EQ(proxy->ReadMetersSend(3), 0);
    EXPECT_TRUE(Log().Take().empty());
    // A storing operation that succeeds clears it.
    EXPECT_EQ(proxy->InitGUI(true), 0);
    EXPECT_EQ(proxy->ProcessFunctionLock(true), 0);
    EXPECT_EQ(Log().Take(), (Lines{"InitGUI true", "ProcessFunctionLock true"}));

    // A failing CreateGUI clears bit 2 and is stored.
    Log().SetResult("KP_CreateGUI", -4);
    EXPECT_EQ(proxy->CreateGUI(), -4);
    EXPECT_FALSE(proxy->IsGUICreated());
    EXPECT_EQ(proxy->GetState() & KCPluginInstanceProxy::kStateGUICreated, 0u);
    EXPECT_EQ(proxy->DeactivateWindow(), -4);  // no GUI: not called
    Log().SetResult("KP_CreateGUI", 0);
    EXPECT_EQ(proxy->CreateGUI(), 0);
    EXPECT_EQ(proxy->DeactivateWindow(), 0);
    // DeactivateWindow reaches the plug-in as DeactivateWindowForGui with the GUI name "Primary".
    EXPECT_EQ(Log().Take(), (Lines{"CreateGUI", "CreateGUI", "DeactivateWindowForGui \"Primary\""}));

    // A failing delete still clears bits 1 and 3.
    Log().SetResult("KP_DeleteInstance", -5);
    // The delete's failure is returned and stored; the second DeleteInstance returns the stored -5
    // without a second call.
    EXPECT_EQ(proxy->DeleteInstance(), -5);
    EXPECT_EQ(proxy->GetState() & (KCPluginInstanceProxy::kStateInstanceCreated | KCPluginInstanceProxy::kStateInitComplete),
              0u);
    EXPECT_EQ(proxy->DeleteInstance(), -5);
    EXPECT_EQ(Log().Take(), Lines{"DeleteInstance"});
    // The list of API3 functions is kept after the delete.
    EXPECT_TRUE(proxy->HasAPI3Function("InitAlg"));

    // Unloading clears the loaded bit, the module in the record and every bound function pointer;
    // a second UnloadPlugin returns 0 without error.
    EXPECT_EQ(proxy->UnloadPlugin(), 0);
    EXPECT_EQ(proxy->GetState() & KCPluginInstanceProxy::kStatePluginLoaded, 0u);
    EXPECT_EQ(proxy->GetPluginSideInstance()->pluginModule, nullptr);
    EXPECT_EQ(proxy->GetPluginLoader()->GetFuncPtrs().CountBound(), 0);
    EXPECT_EQ(proxy->UnloadPlugin(), 0);
    // Nothing reaches the unloaded module.
    EXPECT_EQ(proxy->ChangeSampleRate(44100), eNotImplemented);
    EXPECT_EQ(proxy->CreateInstance(), 0);  // not loaded: the stored code
}

// A proxy that was never loaded: CreateInstance returns the stored code (0) and sets no state,
// GetResource answers ePluginNotLoaded and GetAutomatableControls -1; after a failed load the same
// failure code is stored and returned by CreateInstance and UnloadPlugin.
TEST_F(ProxyTest, CreateInstanceBeforeLoadingAndFailedLoad) {
    KCPluginInstanceProxy proxy;
    EXPECT_EQ(proxy.CreateInstance(), 0);
    EXPECT_EQ(proxy.GetState(), 0u);
    EXPECT_EQ(proxy.GetResource(0x54455354u, 5, nullptr), ePluginNotLoaded);
    std::vector<PluginControlInfo> controls;
    EXPECT_EQ(proxy.GetAutomatableControls(controls), -1);
    KCKorvelComponentInfo component;
    component.pluginFilePath = PathOf(Bundles() / "Absent.bundle");
    proxy.SetComponentInfo(component);
    const int failure = proxy.LoadPlugin();
    EXPECT_NE(failure, 0);
    EXPECT_EQ(proxy.GetError(), failure);
    EXPECT_EQ(proxy.GetState(), 0u);
    EXPECT_EQ(proxy.CreateInstance(), failure);
    EXPECT_EQ(proxy.UnloadPlugin(), failure);
}

// A method goes through API3 only after CreateInstance and only when its name is in the plug-in's
// list; SetBypass, SetPluginValue_bool and UpdateAlg are not listed, so they stay native.
TEST_F(ProxyTest, API3OrNativeRule) {
    auto proxy = Loaded("BindingTestPlugin.dll");
    Log().SetAPI3Names("ChangeSampleRate,GetChunk,TransportChange,SetPluginValue_double,InitAlg");
    // Before CreateInstance everything is native, listed or not.
    EXPECT_EQ(proxy->ChangeSampleRate(44100), 0);
    EXPECT_EQ(Log().Take(), Lines{"ChangeSampleRate 44100"});
    ASSERT_EQ(proxy->CreateInstance(), 0);
    Log().Take();

    EXPECT_EQ(proxy->ChangeSampleRate(48000), 0);
    EXPECT_EQ(proxy->SetBypass(true), 0);
    Utils::KCStMemObj chunk;
    EXPECT_EQ(proxy->GetChunk(0x43686E6Bu, chunk, true), 0);
    EXPECT_EQ(proxy->TransportChange(true, true, false, 10, 20), 0);
    EXPECT_EQ(proxy->SetPluginValue_double("gain", 0.5), 0);
    EXPECT_EQ(proxy->SetPluginValue_bool("on", true), 0);
    EXPECT_EQ(proxy->InitAlg(), 0);
    EXPECT_EQ(proxy->UpdateAlg(), 0);
    const Lines lines = Log().Take();
    ASSERT_EQ(lines.size(), 8u);
    // The API3 form carries arguments as JSON, here the rate under "sample_rate".
    EXPECT_EQ(lines[0], "API3 ChangeSampleRate {\"sample_rate\":48000}");
    EXPECT_EQ(lines[1], "SetBypass true");
    EXPECT_EQ(lines[2].rfind("API3 GetChunk ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("API3 TransportChange ", 0), 0u) << lines[3];
    EXPECT_NE(lines[3].find("\"recording\""), std::string::npos) << lines[3];
    EXPECT_EQ(lines[4].rfind("API3 SetPluginValue_double ", 0), 0u) << lines[4];
    // A native bool value is sent as one binary byte, 01 for true.
    EXPECT_EQ(lines[5], "SetPluginValueBinary \"on\" 01");
    EXPECT_EQ(lines[6], "API3 InitAlg {}");
    EXPECT_EQ(lines[7], "UpdateAlg");
}

TEST_F(ProxyTest, NativeArgumentMapping) {
    auto proxy = Created("BindingNativePlugin.dll");
    EXPECT_EQ(proxy->TransportChange(true, true, true, -5, 99), 0);
    KCFixedString<63> text("old");
    // The log shows the plug-in is handed a size of 255 for the reply; the reply then replaces
    // "old" with "1.5 dB".
    EXPECT_EQ(proxy->TranslateController(3, 1.5, text), 0);
    EXPECT_STREQ(text.c_str(), "1.5 dB");
    Utils::KCStMemObj out;
    // GetDrawInstructions with a GUI name is forwarded as GetDrawInstructionsForGui and fills out
    // with the plug-in's bytes.
    EXPECT_EQ(proxy->GetDrawInstructions("Editor", &out), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(out.GetPtr()), out.GetPtrSize()), "draw:Editor");
    EXPECT_EQ(proxy->GetDrawInstructionsForControl(4, out, "Editor"), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(out.GetPtr()), out.GetPtrSize()), "control:4");
    // A 300-character string goes in; the logged size for SetControllerValueFromText is 254.
    KCFixedString<255> longText(std::string(300, 'x').c_str());
    bool answer = false;
    EXPECT_EQ(proxy->SetControllerValueFromText(2, longText, &answer), 0);
    EXPECT_TRUE(answer);
    // By-name setting first asks the plug-in for the index with 'IfrN' and the name, then calls
    // SetControllerValue with the answer (7); for an unknown name the query fails, no
    // SetControllerValue is logged and eIllegalChunkIndex is returned.
    EXPECT_EQ(proxy->SetControllerValueByName(KCFixedString<63>("Gain"), 0.25), 0);
    EXPECT_EQ(proxy->SetControllerValueByName(KCFixedString<63>("Nothing"), 0.25), eIllegalChunkIndex);
    KCFixedString<63> value;
    EXPECT_EQ(proxy->GetParamValueString(9, value), 0);
    EXPECT_STREQ(value.c_str(), "value 9");
    Utils::KCStMemObj chunk;
    EXPECT_EQ(proxy->GetChunk(0x43686E6Bu, chunk, false), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(chunk.GetPtr()), chunk.GetPtrSize()), "chunk-bytes");
    EXPECT_EQ(proxy->SetChunk(0x43686E6Bu, chunk), 0);
    // The MIDI bytes are logged in hex as 90407f00 together with the event's trailing field.
    PluginMidiEvent midi(1, 2, 3, 4, reinterpret_cast<const uint8_t*>("\x90\x40\x7f\x00"), 0);
    EXPECT_EQ(proxy->ProcessMidi(&midi), 0);
    kvKorvel::KPAPIMusicInfo music{4.0f, 120.0, 4.0f, 3.0f};
    // SetMusicInfo is forwarded as a 'musp' SetPluginInfo_struct call; the log shows the tempo of
    // 120.
    EXPECT_EQ(proxy->SetMusicInfo(&music), 0);
    void* buffer = nullptr;
    // The plug-in writes its buffer pointer back through the out argument.
    EXPECT_EQ(proxy->UpdateAlgBuf(&buffer), 0);
    EXPECT_EQ(buffer, reinterpret_cast<void*>(uintptr_t{0x1234}));
    EXPECT_EQ(Log().Take(), (Lines{
                                "TransportChange true true -5 99",
                                "TranslateController 3 1.5 255",
                                "GetDrawInstructionsForGui \"Editor\"",
                                "GetDrawInstructionsForControl 4",
                                "SetControllerValueFromText 2 254",
                                "GetPluginInfo_int32_t 'IfrN' \"Gain\"",
                                "SetControllerValue 7 0.25",
                                "GetPluginInfo_int32_t 'IfrN' \"Nothing\"",
                                "GetParamValueString 9",
                                "GetChunk 'Chnk' false",
                                "SetChunk 'Chnk' chunk-bytes",
                                "ProcessMidi 1 90407f00 0",
                                "SetPluginInfo_struct 'musp' 0 tempo 120",
                                "UpdateAlgBuf",
                            }));
}

// Each typed getter asks GetPluginValueBinary for the byte size of its type (1 for bool, 4 for
// int32, 8 for double or 64-bit) and returns the caller's default when the key is missing; known
// bytes 01 02 03 04 read little-endian give 0x04030201.
TEST_F(ProxyTest, TypedPluginValuesFallBackToTheirDefaults) {
    auto proxy = Created("BindingNativePlugin.dll");
    EXPECT_TRUE(proxy->GetPluginValue_bool("missing", true));
    EXPECT_FALSE(proxy->GetPluginValue_bool("missing", false));
    EXPECT_TRUE(proxy->GetPluginValue_bool("known", false));
    EXPECT_EQ(proxy->GetPluginValue_double("missing", 2.5), 2.5);
    EXPECT_EQ(proxy->GetPluginValue_int32_t("known", -1), 0x04030201);
    EXPECT_EQ(proxy->GetPluginValue_uint64_t("missing", 7u), 7u);
    EXPECT_EQ(proxy->GetPluginValue_int64_t("known", 0), 0x0807060504030201);
    // Setters send the value's little-endian bytes: 0x01020304 becomes 04030201, and 1.0f,
    // 0x3F800000 in IEEE 754, becomes 0000803f.
    EXPECT_EQ(proxy->SetPluginValue_uint32_t("k", 0x01020304u), 0);
    EXPECT_EQ(proxy->SetPluginValue_float("k", 1.0f), 0);
    const Lines lines = Log().Take();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "GetPluginValueBinary \"missing\" 1");
    EXPECT_EQ(lines[3], "GetPluginValueBinary \"missing\" 8");
    EXPECT_EQ(lines[4], "GetPluginValueBinary \"known\" 4");
    EXPECT_EQ(lines[7], "SetPluginValueBinary \"k\" 04030201");
    EXPECT_EQ(lines[8], "SetPluginValueBinary \"k\" 0000803f");
}

TEST_F(ProxyTest, AutomatableControls) {
    auto proxy = Created("BindingNativePlugin.dll");
    std::vector<PluginControlInfo> controls;
    // A count of 0 returns 0 and leaves the vector empty.
    EXPECT_EQ(proxy->GetAutomatableControls(controls), 0);  // a count of 0
    EXPECT_TRUE(controls.empty());
    Log().SetAutomatableCount(3);
    EXPECT_EQ(proxy->GetAutomatableControls(controls), 0);
    // With a count of 3 only two controls come back, with indices 0 and 2, so index 1 is not
    // included.
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].index, 0);
    EXPECT_EQ(controls[1].index, 2);
    EXPECT_STREQ(controls[1].texts[0], "Control 2");
    const Lines lines = Log().Take();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "GetPluginInfo_struct 'caui' 11 0 1 -1 -1");
    Log().SetResult("KP_GetPluginInfo_struct", -3);
    // On a failing struct query the error is returned and the vector keeps its earlier two
    // entries.
    EXPECT_EQ(proxy->GetAutomatableControls(controls), -3);
    EXPECT_EQ(controls.size(), 2u);
}

// The first four selectors the callback receives, in order; gAsked counts them and stops recording
// at four.
int gAskedSelectors[4];
int gAsked = 0;
// Answers each query with selector plus the int at userData, so selector 100 with an offset of
// 1000 gives 1100; the out argument is written as an int32_t.
int HostCallback(int32_t selector, void* userData, intptr_t, intptr_t, intptr_t out) {
    if (gAsked < 4) gAskedSelectors[gAsked++] = selector;
    *reinterpret_cast<int32_t*>(out) = selector + *static_cast<int*>(userData);
    return 0;
}

// Before calling the plug-in, InitAlgToHardware asks the host callback for three versions
// (selectors 100, 103, 105) and keeps the answers even though the plug-in then fails with -6; the
// mouse-event version is -1 before it is asked.
TEST_F(ProxyTest, InitAlgToHardwareAsksTheHostVersions) {
    auto proxy = Created("BindingNativePlugin.dll");
    EXPECT_EQ(proxy->GetHostMouseEventVersion(), -1);
    gAsked = 0;
    int offset = 1000;
    Log().SetResult("KP_InitAlgToHardware", -6);
    EXPECT_EQ(proxy->InitAlgToHardware(&HostCallback, &offset, 9), -6);
    ASSERT_EQ(gAsked, 3);
    EXPECT_EQ(gAskedSelectors[0], 100);
    EXPECT_EQ(gAskedSelectors[1], 103);
    EXPECT_EQ(gAskedSelectors[2], 105);
    EXPECT_EQ(proxy->GetHostInfoStructVersion(), 1100);
    EXPECT_EQ(proxy->GetHostMouseEventVersion(), 1103);
    EXPECT_EQ(proxy->GetHostTouchEventVersion(), 1105);
    EXPECT_EQ(Log().Take(), Lines{"InitAlgToHardware callback user 9"});
    EXPECT_EQ(proxy->InitAlgToHardware(nullptr, nullptr, 0), -6);  // a null callback is not called
}

TEST_F(ProxyTest, WindowsAndViews) {
    auto proxy = Created("BindingTestPlugin.dll");
    PluginViewManager::KCNativeView view;
    // High 16 bits 5, low 16 bits 3: the offset 3 * 2^32 + 5.
    EXPECT_EQ(proxy->ActivateWindow(&view, (5u << 16) | 3u), 0);
    const Lines lines = Log().Take();
    ASSERT_EQ(lines.size(), 2u);
    // The packed offset is sent first as an API3 int64 value in little-endian bytes, low word 5
    // and high word 3, and the window is then activated for the "Primary" GUI.
    EXPECT_EQ(lines[0], "API3 SetPluginValueEx_int64_t {\"key\":\"GUI_plugin_view_offset\"} binary 0500000003000000");
    EXPECT_EQ(lines[1], "ActivateWindowForGui \"Primary\" view");
    // Negative offsets stay signed: low -1, high -2.
    EXPECT_EQ(proxy->ActivateWindow(&view, 0xFFFEFFFFu), 0);
    EXPECT_EQ(Log().Take()[0], "API3 SetPluginValueEx_int64_t {\"key\":\"GUI_plugin_view_offset\"} binary fefffffffeffffff");

    // A native window becomes a view the proxy owns; a second one replaces it.
    kvplat::WindowHandle window = reinterpret_cast<kvplat::WindowHandle>(uintptr_t{0x10});
    EXPECT_EQ(proxy->ActivateWindow(&window), 0);
    EXPECT_EQ(proxy->ActivateWindow(&window), 0);
    EXPECT_EQ(Log().Take(), (Lines{"ActivateWindow view 0", "ActivateWindow view 0"}));
    Log().SetResult("KP_ActivateWindowForGui", -2);
    // A failing ActivateWindowForGui is returned and stored as the error.
    EXPECT_EQ(proxy->ActivateWindowForGui("Editor", &view), -2);
    EXPECT_EQ(proxy->GetError(), -2);
}

TEST_F(ProxyTest, BundleWithoutAPI3AndWithoutSomeEntryPoints) {
    // "ChangeSampleRate" is listed, yet the module has no API3 entry point, so the list stays
    // empty and every method stays native.
    auto proxy = Created("BindingNativePlugin.dll", "ChangeSampleRate");
    // No KP_PluginAPI3: the list stays empty, the API3 requests get -25 and reach nothing.
    EXPECT_TRUE(proxy->API3FunctionNames().empty());
    PluginViewManager::KCNativeView view;
    // The API3 offset request reaches nothing here; only the native window call is logged.
    EXPECT_EQ(proxy->ActivateWindow(&view, 0), 0);
    EXPECT_EQ(proxy->Ping(), eNotImplemented);
    EXPECT_EQ(proxy->ARAGetFactory(0), eNotImplemented);
    EXPECT_EQ(proxy->GetPluginValue_double("missing", 1.5), 1.5);  // native, as API3 is unreachable
    EXPECT_EQ(Log().Take(), (Lines{"ActivateWindowForGui \"Primary\" view", "GetPluginValueBinary \"missing\" 8"}));
    // Entry points this bundle does not export.
    EXPECT_EQ(proxy->SetMute(true), eNotImplemented);
    EXPECT_EQ(proxy->GetNumChunks(nullptr), eNotImplemented);
    KCFixedString<63> text("kept");
    // TranslateController is exported and rewrites text to "0.0 dB"; GetPluginInfo_KCFixedString
    // is not, so it returns eNotImplemented and leaves that text unchanged.
    EXPECT_EQ(proxy->TranslateController(0, 0.0, text), 0);
    EXPECT_EQ(proxy->GetPluginInfo_KCFixedString(0x6E616D65u, text, 0), eNotImplemented);
    EXPECT_STREQ(text.c_str(), "0.0 dB");
}

TEST_F(ProxyTest, BundleExportingNothingAnswersNotImplementedEverywhere) {
    // With no exports CreateInstance itself answers eNotImplemented and no instance bit is set.
    auto proxy = Loaded("BindingNoExports.dll");
    EXPECT_EQ(proxy->CreateInstance(), eNotImplemented);
    EXPECT_FALSE(proxy->IsInstanceCreated());
    Utils::KCStMemObj memory;
    KCFixedString<63> text("kept");
    int32_t count = 0;
    uint32_t u32 = 0;
    PluginViewManager::KCEventData event;
    kvplat::WindowHandle window = nullptr;
    // The calls sit in a braced list, which C++ evaluates left to right, so the index printed on a
    // failure names the call at that position.
    const int results[] = {
        proxy->ChangeSampleRate(1), proxy->CallProcessSideAlloc(), proxy->CopySetup(), proxy->InitAlg(),
        proxy->InitInstanceData(), proxy->UpdateAlg(), proxy->SetBypass(true), proxy->SetMute(false),
        proxy->SetProcessActive(true), proxy->GetChunk(0, memory, false), proxy->SetChunk(0, memory),
        proxy->GetNumChunks(&count), proxy->GetActiveSetupType(u32), proxy->TranslateController(0, 0, text),
        proxy->TransportChange(true, false, false, 0, 0), proxy->SetControllerValue(0, 0),
        proxy->GetDrawInstructions(memory, "Primary"), proxy->DoMouseDown(&event), proxy->DoKeyUpForGui("g", &event, 0),
        proxy->DoTouch(&memory, 0), proxy->ActivateWindow(&window), proxy->ActivateWindowForGui("g", nullptr),
        proxy->TextCommandWithReply("c", &memory, 0), proxy->TextCommandWithReply("c", text),
        proxy->SetPluginValueStr("k", "v"), proxy->GetPluginValueStr("k", text), proxy->LocateDSP(0, 0),
        proxy->GetNSProcessSize(0, 0, nullptr), proxy->ARABindToDocumentController(0), proxy->ARAGetFactory(0),
        proxy->ARAProcessAudio(0), proxy->ARAUpdateSampleRate(48000), proxy->InitAlgToHardware(nullptr, nullptr, 0),
        proxy->GetPluginInfo_struct(0, nullptr, 0), proxy->SetPluginInfo_bool(0, true, 0), proxy->UpdatePar(0, 0),
        proxy->Ping(),
    };
    for (size_t i = 0; i < sizeof results / sizeof results[0]; ++i) EXPECT_EQ(results[i], eNotImplemented) << i;
    // No failing call touched the text, and the typed getters fall back to their defaults.
    EXPECT_STREQ(text.c_str(), "kept");
    EXPECT_EQ(proxy->GetPluginValue_double("k", 4.0), 4.0);
    EXPECT_TRUE(proxy->GetPluginValue_bool("k", true));
}

TEST_F(ProxyTest, EventsTouchesAndCommandsReachThePlugin) {
    auto proxy = Created("BindingNativePlugin.dll");
    PluginViewManager::KCEventData event;
    event.SetMousePosition(12.0f, 34.0f);
    event.SetCommandID(5);
    event.SetAuxiliaryValue(6);
    event.SetClickCount(2);
    event.SetMouseButton(0, 1);
    event.SetScale(2.0);
    // The log line lists position 12 34, command 5, auxiliary value 6, click count 2, then the
    // button and scale values set above.
    EXPECT_EQ(proxy->DoMouseDown(&event), 0);
    EXPECT_TRUE(event.GetReleaseRequest());  // written by the plug-in at offset 200
    event.SetKeyCode(65);
    event.SetCharacter('a');
    EXPECT_EQ(proxy->DoKeyDownForGui("Editor", &event, 8), 0);

    Utils::KCStMemObj touches;
    PluginTouchPoint points[2];
    points[0].x = 7.5f;
    ASSERT_EQ(touches.Append(points, sizeof points), 0);
    // The touch buffer holds two PluginTouchPoint records, so the plug-in receives a count of 2
    // with the argument 4 and the first x of 7.5.
    EXPECT_EQ(proxy->DoTouch(&touches, 4), 0);

    KCFixedString<15> reply("re:");
    // The fixed-string overload passes a reply buffer and ends with "re:ok:ping"; the pointer
    // overload passes a null reply straight through with its argument 3.
    EXPECT_EQ(proxy->TextCommandWithReply("ping", reply), 0);
    EXPECT_STREQ(reply.c_str(), "re:ok:ping");
    EXPECT_EQ(proxy->TextCommandWithReply("quiet", nullptr, 3), 0);
    EXPECT_EQ(Log().Take(), (Lines{"DoMouseDown 12 34 5 6 2 1 2", "DoKeyDownForGui \"Editor\" 65 97 8", "DoTouch 2 4 7.5 2",
                                   "TextCommandWithReply \"ping\" reply 0", "TextCommandWithReply \"quiet\" null 3"}));
}

// The ARA calls are always native: ARABindToDocumentController passes the instance record,
// ARAGetFactory passes the subtype with its argument, and ARAUpdateSampleRate returns the
// plug-in's own result even though its name is listed for API3.
TEST_F(ProxyTest, NativeARAForwarders) {
    auto proxy = Created("BindingTestPlugin.dll", "ARAUpdateSampleRate");
    EXPECT_EQ(proxy->ARABindToDocumentController(11), 0);
    EXPECT_EQ(proxy->ARAGetFactory(12), 0);
    EXPECT_EQ(proxy->ARAProcessAudio(13), 0);
    Log().SetResult("KP_ARAUpdateSampleRate", 3);
    EXPECT_EQ(proxy->ARAUpdateSampleRate(96000.0), 3);  // never API3, even when listed
    EXPECT_EQ(Log().Take(), (Lines{"ARABindToDocumentController rec 11", "ARAGetFactory 'Bnd1' 12", "ARAProcessAudio 13",
                                   "ARAUpdateSampleRate 96000"}));
}

TEST_F(ProxyTest, ResourcesOfTheLoadedBundle) {
    // The bundle carries a 'TEST' resource with id 5 and a "PageTable" resource.
    auto proxy = Loaded("BindingNativePlugin.dll", {{"TEST", "5", "hello"}, {"PageTable", "3950", "pages"}});
    Utils::KCStMemObj out;
    EXPECT_EQ(proxy->GetResource(0x54455354u, 5, &out), 0);  // 'TEST'
    EXPECT_EQ(std::string(static_cast<const char*>(out.GetPtr()), out.GetPtrSize()), "hello");
    // A different id of the same type is not found, so a nonzero code is returned.
    EXPECT_NE(proxy->GetResource(0x54455354u, 6, &out), 0);
    Utils::KCStMemObj pages;
    EXPECT_EQ(proxy->GetPageTableResource(&pages), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(pages.GetPtr()), pages.GetPtrSize()), "pages");
}

TEST_F(ProxyTest, NativeProcessFunctionThroughThePlugin) {
    auto proxy = Created("BindingTestPlugin.dll");
    KCNativeProcessFunc process;
    // With no 'sPTP' answer from the plug-in, the load returns -1 after that single query.
    EXPECT_EQ(proxy->LoadNativeProcessFunc(process), -1);  // no 'sPTP' answer
    const fs::path dll = mRoot.DriveC() / "Process" / "P.dll";
    fs::create_directories(dll.parent_path());
    fs::copy_file(Module("BindingProcessDLL.dll"), dll);
    Log().SetProcessDLL(mRoot.WindowsPath(dll), "Proc");
    // Once the plug-in reports the DLL path and function name, the proxy asks for the path (size
    // 1023) and the name (size 63), loads the DLL, and the companion answers 456 for (4, 5, 6).
    EXPECT_EQ(proxy->LoadNativeProcessFunc(process), 0);
    EXPECT_EQ(process.CallAlloc(4, 5, 6), 456);
    EXPECT_EQ(Log().Take(), (Lines{"GetPluginInfo_KCFixedString 'sPTP' 1023", "GetPluginInfo_KCFixedString 'sPTP' 1023",
                                   "GetPluginInfo_KCFixedString 'sPFN' 63"}));
}

TEST_F(ProxyTest, PublishShellInfoAsPluginValues) {
    auto proxy = Created("BindingTestPlugin.dll");
    const fs::path shell = mRoot.DriveC() / "BindingTestLib.dll";
    fs::copy_file(Module("BindingTestLib.dll"), shell);
    // The shell info is published as two API3 string values: the file name of the given path and a
    // build number.
    proxy->PublishShellInfo(PathOf(shell));
    const Lines lines = Log().Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "API3 SetPluginValue_c_str {\"key\":\"shell_file_name\",\"value\":\"BindingTestLib.dll\"}");
    EXPECT_EQ(lines[1].rfind("API3 SetPluginValue_c_str {\"key\":\"shell_build_number\"", 0), 0u) << lines[1];
}

}  // namespace
