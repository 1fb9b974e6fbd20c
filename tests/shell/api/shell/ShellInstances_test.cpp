// The shell's instance exports as a host calls them: the module loaded with dlopen, the
// example bundles scanned, instances of NativeDemo (native entry points) and Api3Demo
// (API3) created, driven and deleted, each call checked by its result and by the line the
// plug-in wrote into its call log; the fixed-result exports, the selector translations,
// the host callback's questions, and instance messaging to registered instances found
// through the dictionary stand-in's list of channels.
#include <dlfcn.h>
#include <link.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ExampleComponentType.h"
#include "KPAPIHostRecords.h"
#include "tests/shell/api/shell/ShellHostTestSupport.h"
#include "tests/support/ModulesSupport.h"

namespace {

namespace fs = std::filesystem;

using shelltest::Code;
using shelltest::HostToWindows;

/// The shell module as the other tests of this program load it (ShellModule_test.cpp).
void* ShellModule() { return shelltest::LoadedShellModule(nullptr); }

// This returns the folder of the loaded copy, which SetUp hands over as the plug-in file path.
fs::path ShellBundle() {
    fs::path bundle;
    (void)shelltest::LoadedShellModule(&bundle);
    return bundle;
}

// The export is looked up in the one loaded module. A missing export records a failure and yields
// a null function pointer cast to F.
template <typename F>
F Get(const char* name) {
    void* f = ShellModule() ? dlsym(ShellModule(), name) : nullptr;
    if (!f) ADD_FAILURE() << "no export " << name;
    return reinterpret_cast<F>(f);
}
// The symbol is typed from the declared prototype of KP_KPAPI_1_Name, so each call's arguments are
// checked against the header.
#define KPAPI(Name) Get<decltype(&KP_KPAPI_1_##Name)>("KP_KPAPI_1_" #Name)

// ---- the host's answers -------------------------------------------------------------------

std::string gFloatingAnswer = "false";

// The preference callback: only the floating-window key gets gFloatingAnswer, and every other key
// an empty text. snprintf cuts the answer to capacity and always terminates it. Null pointers or
// zero capacity give -1.
int AnswerPreference(uint64_t, const char* key, uint64_t capacity, char* answer) {
    if (!key || !answer || capacity == 0) return -1;
    std::snprintf(answer, static_cast<size_t>(capacity), "%s",
                  std::strcmp(key, "is_floating_window_mode") == 0 ? gFloatingAnswer.c_str() : "");
    return 0;
}

struct HostCallRecord {
    int selector;
    std::string text;
};

// floatingAnswer is the byte written back for selector 86.
struct Host {
    std::vector<HostCallRecord> calls;
    uint8_t floatingAnswer = 0;
};

// The host answers by selector through c: 100 gets 11, and 103 and 105 get 2. For 38 it fills the
// reply name "TestHost" and records the request's name. For 52 it records b's name with
// rect[3]−rect[1] "x" rect[2]−rect[0], for example "Primary 300x120". For 86 it writes
// floatingAnswer. Every call is recorded and returns 0.
int HostCallback(int selector, void* user, intptr_t a, intptr_t b, intptr_t c) {
    auto* host = static_cast<Host*>(user);
    HostCallRecord r{selector, {}};
    switch (selector) {
    case 100: *reinterpret_cast<int32_t*>(c) = 11; break;
    case 103:
    case 105: *reinterpret_cast<int32_t*>(c) = 2; break;
    case 38:
        std::snprintf(reinterpret_cast<KPAPICallbackReply*>(c)->name, 64, "TestHost");
        r.text = reinterpret_cast<const KPAPICallbackRequest*>(a)->name;
        break;
    case 52: {
        const auto* rect = reinterpret_cast<const int16_t*>(a);
        r.text = std::string(reinterpret_cast<const char*>(b)) + " " + std::to_string(rect[3] - rect[1]) + "x" +
                 std::to_string(rect[2] - rect[0]);
        break;
    }
    case 86: *reinterpret_cast<uint8_t*>(c) = host->floatingAnswer; break;
    default: break;
    }
    host->calls.push_back(r);
    return 0;
}

// ---- the call log -------------------------------------------------------------------------

class CallLog {
public:
    // The log path is published in the environment for the example plug-ins. log is declared after
    // dir, so dir.path() already exists when this runs.
    explicit CallLog(const fs::path& file) : mFile(file) { setenv("KORVEL_EXAMPLE_CALL_LOG", file.c_str(), 1); }
    ~CallLog() { unsetenv("KORVEL_EXAMPLE_CALL_LOG"); }
    /// The lines written since the last call.
    std::vector<std::string> Take() {
        // The whole file is reread each time and the first mSeen lines are skipped. For example,
        // with 5 lines in the file and mSeen at 3, two lines are returned and mSeen becomes 5.
        std::ifstream in(mFile);
        std::vector<std::string> lines;
        std::string line;
        for (size_t i = 0; std::getline(in, line); ++i)
            if (i >= mSeen) lines.push_back(line);
        mSeen += lines.size();
        return lines;
    }
    bool Has(const std::vector<std::string>& lines, const std::string& pattern) {
        // regex_match must match the entire line, which is why patterns that tolerate trailing
        // text end in ".*".
        const std::regex re(pattern);
        for (const std::string& l : lines)
            if (std::regex_match(l, re)) return true;
        return false;
    }

private:
    fs::path mFile;
    size_t mSeen = 0;
};

// This joins lines for failure messages.
std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// ---- the fixture --------------------------------------------------------------------------

struct Bundle {
    // Log lines begin with this name.
    const char* name;
    // The component subtype passed to CreateInstance.
    uint32_t subType;
    // This chooses between the API3 and native expectations.
    bool api3;
};

class ShellInstances : public ::testing::TestWithParam<Bundle> {
protected:
    void SetUp() override {
        ASSERT_NE(ShellModule(), nullptr) << dlerror();
        root.InstallDictionary();
        // The scan view file lists one folder, the example plug-ins folder as a Windows host path,
        // so that the scan finds both bundles.
        std::ofstream(root.PreferencesFolder() / "Tandrel-KPAPI_2.bundle_ScanView.txt", std::ios::trunc)
            << "folders:\n  - '" << HostToWindows(KV_EXAMPLE_PLUGINS_DIR) << "'\n";
        std::memset(&description, 0, sizeof description);
        description.version = 1;
        description.size = sizeof description;
        // The description's file path names the loaded shell bundle, and its component type is the
        // examples' type.
        description.pluginType = 1;
        std::snprintf(description.pluginFilePath, sizeof description.pluginFilePath, "%s",
                      HostToWindows(ShellBundle()).c_str());
        description.componentType = KV_EXAMPLE_COMPONENT_TYPE;
        std::memset(&info, 0, sizeof info);
        info.version = 3;
        info.size = sizeof info;
        // info is zeroed apart from version, size and the preference callback, so floating mode
        // follows gFloatingAnswer.
        info.preferenceCallback = AnswerPreference;
    }
    void TearDown() override {
        // Instances a test left behind are deleted before the library is terminated.
        for (void* h : instances) KPAPI(DeleteInstance)(h);
        // TerminateDLL is called eight times, more than Start's one InitializeDLL, and its results
        // are not checked.
        for (int i = 0; i < 8; ++i) KPAPI(TerminateDLL)();
        // gFloatingAnswer is global, so it is reset for the next test.
        gFloatingAnswer = "false";
    }
    // InitializeDLL must come before Initialize. After both, the scan must have found exactly the
    // two example components.
    void Start() {
        ASSERT_EQ(KPAPI(InitializeDLL)(), 0);
        ASSERT_EQ(KPAPI(Initialize)(ShellModule(), &description, &info), 0);
        int32_t n = 0;
        ASSERT_EQ(KPAPI(GetNumComponents)(&n), 0);
        ASSERT_EQ(n, 2);
    }
    void* Create(const Bundle& b, bool test = false) {
        void* h = nullptr;
        // The third argument is 1 for a test instance; such instances never join messaging.
        EXPECT_EQ(KPAPI(CreateInstance)(KV_EXAMPLE_COMPONENT_TYPE, b.subType, test ? 1 : 0, &h), 0);
        // Each handle is remembered so that TearDown can delete it if the test does not.
        if (h) instances.push_back(h);
        return h;
    }
    void Delete(void* h) {
        EXPECT_EQ(KPAPI(DeleteInstance)(h), 0);
        // The handle is dropped from the list so TearDown does not delete it a second time.
        instances.erase(std::remove(instances.begin(), instances.end(), h), instances.end());
    }
    // The standard order for a usable instance: InitAlgToHardware with the host callback and &host
    // as user data, then InitInstanceData, then InitComplete.
    void* Ready(const Bundle& b) {
        void* h = Create(b);
        if (!h) return nullptr;
        EXPECT_EQ(KPAPI(InitAlgToHardware)(h, HostCallback, &host, 0), 0);
        EXPECT_EQ(KPAPI(InitInstanceData)(h), 0);
        EXPECT_EQ(KPAPI(InitComplete)(h), 0);
        return h;
    }

    kvtest::ModulesRoot root;
    kvtest::TempDir dir;
    CallLog log{dir.path() / "calls.log"};
    KPAPIComponentInfo description;
    KPAPIHostInfo info;
    Host host;
    std::vector<void*> instances;
};

const Bundle kNative{"NativeDemo", Code("KVnd"), false};
const Bundle kApi3{"Api3Demo", Code("KVa3"), true};

INSTANTIATE_TEST_SUITE_P(ExampleBundles, ShellInstances, ::testing::Values(kNative, kApi3),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- library-wide exports -----------------------------------------------------------------

TEST(ShellExports, FixedResultsTouchNothing) {
    ASSERT_NE(ShellModule(), nullptr);
    using Fixed = int (*)(void*, intptr_t, intptr_t);
    // Each export is called through one common signature, with junk and then with null arguments;
    // the result must be the same in both cases.
    const std::pair<const char*, int> table[] = {
        {"KP_KPAPI_1_CanExecuteImmediately", 0}, {"KP_KPAPI_1_ForceDoIdle", 0},   {"KP_KPAPI_1_GetPreferences", 0},
        {"KP_KPAPI_1_MoveHatch", 0},             {"KP_KPAPI_1_ResizeHatch", 0},   {"KP_KPAPI_1_SetRefresh", 0},
        {"KP_KPAPI_1_SetWindow", 0},             {"KP_KPAPI_1_Uninitialize", 0},  {"KP_KPAPI_1_SaveCoefsToBuffer", -1},
        {"KP_KPAPI_1_SaveStatesToBuffer", -1},
    };
    int junk = 0;
    for (const auto& [name, result] : table) {
        EXPECT_EQ(Get<Fixed>(name)(&junk, 1, 2), result) << name;
        EXPECT_EQ(Get<Fixed>(name)(nullptr, 0, 0), result) << name;
    }
    // SetPluginInfo_double gives -25 even with a junk instance pointer.
    EXPECT_EQ(KPAPI(SetPluginInfo_double)(&junk, Code("abcd"), 1.5, 0), -25);
}

TEST(ShellExports, ConfigurationFlagsAreBitsOfOneWordModulo64) {
    ASSERT_NE(ShellModule(), nullptr);
    uint8_t v = 9;
    // Flag 64 sets bit 0, because indexes wrap modulo 64. Flag 67 below therefore reads and writes
    // the same bit as flag 3.
    ASSERT_EQ(KPAPI(SetConfigFlagVal)(64, 1), 0);  // bit 0
    ASSERT_EQ(KPAPI(GetConfigFlagVal)(0, &v), 0);
    EXPECT_EQ(v, 1);
    ASSERT_EQ(KPAPI(SetConfigFlagVal)(3, 0), 0);
    ASSERT_EQ(KPAPI(GetConfigFlagVal)(67, &v), 0);
    EXPECT_EQ(v, 0);
    ASSERT_EQ(KPAPI(SetConfigFlagVal)(67, 1), 0);
    ASSERT_EQ(KPAPI(GetConfigFlagVal)(3, &v), 0);
    EXPECT_EQ(v, 1);
    // The flags are module-wide, so bits 0 and 3 are cleared for later tests.
    EXPECT_EQ(KPAPI(SetConfigFlagVal)(0, 0), 0);
    EXPECT_EQ(KPAPI(SetConfigFlagVal)(3, 0), 0);
    EXPECT_EQ(KPAPI(GetConfigFlagVal)(3, nullptr), -4003);
}

TEST(ShellExports, ANullInstanceIsRefused) {
    ASSERT_NE(ShellModule(), nullptr);
    KPAPIMemObject m{nullptr, 0};
    EXPECT_EQ(KPAPI(DeleteInstance)(nullptr), -4003);
    EXPECT_EQ(KPAPI(InitAlgToHardware)(nullptr, HostCallback, nullptr, 0), -4003);
    EXPECT_EQ(KPAPI(ChangeSampleRate)(nullptr, 48000), -4003);
    EXPECT_EQ(KPAPI(GetChunk)(nullptr, 1, &m, 0), -4003);
    EXPECT_EQ(KPAPI(DoIdle)(nullptr, 0, 0), -4003);
    EXPECT_EQ(KPAPI(GetPluginInfo_struct)(nullptr, Code("abcd"), nullptr, 0), -4003);
    EXPECT_EQ(Get<decltype(&KP_PluginAPI3)>("KP_PluginAPI3")(nullptr), -4003);
}

// ---- instances ----------------------------------------------------------------------------

TEST_P(ShellInstances, AnUnknownComponentIsRefusedAndNoHandleWritten) {
    Start();
    void* h = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(KPAPI(CreateInstance)(KV_EXAMPLE_COMPONENT_TYPE, Code("none"), 0, &h), -8006);
    // A refused creation leaves the caller's handle untouched.
    EXPECT_EQ(h, reinterpret_cast<void*>(0x1234));
}

TEST_P(ShellInstances, LifeCycleAndTheHostCallback) {
    const Bundle b = GetParam();
    Start();
    void* h = Create(b);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(KPAPI(InitAlgToHardware)(h, HostCallback, &host, 0), 0);
    // The plug-in's questions come through the shell: 107 is answered by the shell
    // (the byte cleared first), 38 converted; the proxy's own 100, 103, 105 forwarded.
    std::vector<int> selectors;
    for (const auto& c : host.calls) selectors.push_back(c.selector);
    // These are the host calls InitAlgToHardware produced, in order.
    EXPECT_EQ(selectors, (std::vector<int>{107, 38, 100, 103, 105}));
    // The second call is 38; its text is the plug-in's request name as converted by the shell.
    EXPECT_EQ(host.calls[1].text, "HostName");
    auto lines = log.Take();
    const std::string n = b.name;
    EXPECT_TRUE(log.Has(lines, n + " KP_CreateInstance type=KVex subtype=" + (b.api3 ? "KVa3" : "KVnd") + " -> 0"))
        << Lines(lines);
    EXPECT_TRUE(log.Has(lines, n + R"( callback 38 -> 0 reply name="TestHost" items=1)")) << Lines(lines);
    EXPECT_EQ(KPAPI(InitInstanceData)(h), 0);
    lines = log.Take();
    EXPECT_TRUE(log.Has(lines, b.api3 ? n + R"( API3 InitInstanceData \{\} -> 0)" : n + " KP_InitInstanceData -> 0"))
        << Lines(lines);
    // The shell's file name is published over API3 only.
    EXPECT_EQ(log.Has(lines, n + R"( API3 SetPluginValue_c_str \{"key":"shell_file_name".*)"), b.api3) << Lines(lines);
    Delete(h);
    lines = log.Take();
    EXPECT_TRUE(log.Has(lines, n + " KP_DeleteInstance -> 0")) << Lines(lines);
}

TEST_P(ShellInstances, ChunksParametersMidiAndTransport) {
    const Bundle b = GetParam();
    Start();
    void* h = Ready(b);
    ASSERT_NE(h, nullptr);
    const uint32_t kvdm = Code("KVdm");
    KPAPIMemObject saved{nullptr, 0};
    ASSERT_EQ(KPAPI(GetChunk)(h, kvdm, &saved, 0), 0);
    // The saved chunk is 28 bytes.
    EXPECT_EQ(saved.size, 28u);
    uint8_t accepted = 0;
    EXPECT_EQ(KPAPI(SetControllerValueFromText)(h, 0, "-6 dB", &accepted), 0);
    EXPECT_EQ(accepted, 1);
    double state = 0;
    EXPECT_EQ(KPAPI(GetControlState)(h, 0, &state), 0);
    // The control spans −60 to +12 dB, 72 dB in all, so −6 dB is (−6+60)/72 = 0.75.
    EXPECT_DOUBLE_EQ(state, 0.75);
    // A translation longer than the given length: that many characters and a zero.
    char text[16];
    std::memset(text, 'z', sizeof text);
    EXPECT_EQ(KPAPI(TranslateController)(h, 0, state, text, 3), 0);
    EXPECT_STREQ(text, "-6.");
    // With length 3, the text holds "-6." and a zero at index 3; index 4 keeps its 'z', so nothing
    // beyond the zero is written.
    EXPECT_EQ(text[4], 'z');
    EXPECT_EQ(KPAPI(SetChunk)(h, kvdm, &saved), 0);
    EXPECT_EQ(KPAPI(FreeMemObject)(&saved), 0);
    // FreeMemObject clears the data pointer.
    EXPECT_EQ(saved.data, nullptr);
    EXPECT_EQ(KPAPI(GetControlState)(h, 0, &state), 0);
    // After restoring the saved chunk the state is 60/72, that is 0 dB by the same scale: the
    // chunk was taken before the −6 dB change.
    EXPECT_NEAR(state, 60.0 / 72.0, 1e-9);
    KPAPIMidiEvent midi;
    std::memset(&midi, 0, sizeof midi);
    midi.message[0] = 0x90;
    midi.message[1] = 60;
    midi.message[2] = 100;
    EXPECT_EQ(KPAPI(ProcessMidi)(h, &midi, 0, 0), 0);
    // 0x100 has a low byte of 0, so the plug-in sees cycle off.
    EXPECT_EQ(KPAPI(TransportChange)(h, 1, 0x100, 5, 9), 0);  // only the low byte of the cycle flag
    const auto lines = log.Take();
    const std::string n = b.name;
    if (b.api3) {
        EXPECT_TRUE(log.Has(lines, n + R"( API3 GetChunk \{"chunk_type":"KVdm","is_specific_chunk":false\} -> 0)"));
        EXPECT_TRUE(log.Has(lines, n + R"( API3 SetChunk \{"chunk_type":"KVdm"\} -> 0)"));
        EXPECT_TRUE(log.Has(lines, n + R"( API3 TransportChange \{"cycle_active":false,"loop_end_samples":9,)"
                                       R"("loop_start_samples":5,"playing":true,"recording":false\} -> 0)"))
            << Lines(lines);
    } else {
        EXPECT_TRUE(log.Has(lines, n + " KP_GetChunk type=KVdm specific=false -> 0 size=28"));
        EXPECT_TRUE(log.Has(lines, n + " KP_SetChunk type=KVdm size=28 -> 0"));
        EXPECT_TRUE(log.Has(lines, n + " KP_ProcessMidi 90 3C 64 -> 0"));
        EXPECT_TRUE(log.Has(lines, n + " KP_TransportChange playing=true cycle=false loop=5..9 -> 0")) << Lines(lines);
    }
    EXPECT_TRUE(log.Has(lines, n + R"( KP_SetControllerValueFromText 0 "-6 dB" -> 0)")) << Lines(lines);
}

TEST_P(ShellInstances, SelectorsTheShellDoesNotPassOn) {
    const Bundle b = GetParam();
    Start();
    void* h = Ready(b);
    ASSERT_NE(h, nullptr);
    log.Take();
    KPAPIMemObject m{reinterpret_cast<void*>(0x1), 7};
    EXPECT_EQ(KPAPI(GetPluginInfo_KCStMemObj)(h, Code("abcd"), &m, 0), 0);
    // The preset 0x1 and 7 are cleared to null and 0, so a caller never keeps a stale block.
    EXPECT_EQ(m.data, nullptr);
    EXPECT_EQ(m.size, 0u);
    EXPECT_EQ(KPAPI(SetPluginInfo_size_t)(h, Code("abcd"), 1, 0), 0);
    EXPECT_EQ(KPAPI(SetPluginInfo_uint32_t)(h, Code("abcd"), 1, 0), 0);
    char record[400] = {};
    EXPECT_EQ(KPAPI(GetPluginInfo_struct)(h, Code("abcd"), record, 0), -1);
    const auto lines = log.Take();
    // No log line means none of these calls reached the plug-in.
    EXPECT_TRUE(lines.empty()) << Lines(lines);
}

TEST_P(ShellInstances, RealworldKeysMatchAsAWhole) {
    const Bundle b = GetParam();
    Start();
    void* h = Ready(b);
    ASSERT_NE(h, nullptr);
    const std::string prefix = "GUI:control:realworld_to_state";
    char out[64];
    // Malformed keys: result 0 and an empty text, the plug-in not asked.
    for (const std::string& key : {prefix + ":0:6xyz", prefix + ":a", prefix + ":0:", prefix + ":0:6.", prefix + ":-1:6"}) {
        std::memset(out, 'q', sizeof out);
        EXPECT_EQ(KPAPI(GetPluginValueStr)(h, key.c_str(), out, sizeof out), 0) << key;
        EXPECT_STREQ(out, "") << key;
    }
    log.Take();
    std::memset(out, 'q', sizeof out);
    const int r = KPAPI(GetPluginValueStr)(h, (prefix + ":0:6").c_str(), out, sizeof out);
    if (b.api3) {
        EXPECT_EQ(r, 0);
        // +6 dB on −60 .. +12 is (6+60)/72 = 0.91666…, written to ten decimals.
        EXPECT_STREQ(out, "0.9166666667");  // +6 dB of -60 .. +12
        // A short buffer still gets a terminated text.
        std::memset(out, 'q', sizeof out);
        EXPECT_EQ(KPAPI(GetPluginValueStr)(h, (prefix + ":0:6.0").c_str(), out, 5), 0);
        // With a buffer of 5, four characters and the zero fit.
        EXPECT_STREQ(out, "0.91");
    } else {
        // ControlRealWorldToState has only an API3 form.
        EXPECT_EQ(r, -25);
        // Even when the call fails with -25, the buffer holds a terminated text.
        EXPECT_LT(std::strlen(out), sizeof out) << out;
    }
    // Other keys go to the plug-in's own values.
    EXPECT_EQ(KPAPI(SetPluginValueStr)(h, "colour", "green"), 0);
    std::memset(out, 'q', sizeof out);
    EXPECT_EQ(KPAPI(GetPluginValueStr)(h, "colour", out, sizeof out), 0);
    // The plug-in kept "green" and returned it.
    EXPECT_STREQ(out, "green");
}

TEST_P(ShellInstances, IdleReportsAChangedViewOnceThenFetchesDrawInstructions) {
    const Bundle b = GetParam();
    Start();
    void* h = Ready(b);
    ASSERT_NE(h, nullptr);
    host.calls.clear();
    uint64_t rect = 0;
    const int viewRect = KPAPI(GetViewRect)(h, &rect, 0, 0);
    KPAPIMemObject draw{nullptr, 0};
    if (b.api3) {
        ASSERT_EQ(viewRect, 0);
        // The view rectangle is packed into one word: 300 in the top 16 bits and 120 in the next
        // 16. The host's 52 record reads them back as "300x120".
        EXPECT_EQ(rect, (uint64_t(300) << 48) | (uint64_t(120) << 32));
        // The first idle after a view size is known reports it to the host with 52 and returns
        // -3520.
        EXPECT_EQ(KPAPI(DoIdle)(h, 0, 0), -3520);
        ASSERT_EQ(host.calls.size(), 1u);
        EXPECT_EQ(host.calls[0].selector, 52);
        EXPECT_EQ(host.calls[0].text, "Primary 300x120");
    } else {
        // A native-only plug-in has no API3 view rectangle: it stays empty, no size is
        // reported and the idle draws at once.
        EXPECT_EQ(viewRect, -25);
        EXPECT_TRUE(host.calls.empty());
    }
    // The size is reported only once: a second idle returns 0 and makes no new host call.
    EXPECT_EQ(KPAPI(DoIdle)(h, 0, 0), 0);
    EXPECT_EQ(host.calls.size(), b.api3 ? 1u : 0u);
    ASSERT_EQ(KPAPI(GetDrawInstructions)(h, &draw, 0, 0), 0);
    // The draw instructions are a block of more than 100 bytes, which FreeMemObject then releases.
    EXPECT_GT(draw.size, 100u);
    EXPECT_EQ(KPAPI(FreeMemObject)(&draw), 0);
    const auto lines = log.Take();
    EXPECT_TRUE(log.Has(lines, std::string(b.name) + (b.api3 ? " API3 GetDrawInstructions \\{\\} -> 0" :
                                                               " KP_GetDrawInstructionsForGui \"\" -> 0 size=\\d+")))
        << Lines(lines);
}

// ---- floating-window mode ----------------------------------------------------------------

TEST_P(ShellInstances, InFloatingModeTheShellNotThePluginIdlesThePrimaryView) {
    const Bundle b = GetParam();
    // The preference answer is read during Initialize, so it must be set before Start.
    gFloatingAnswer = "true";
    Start();
    void* h = Create(b);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(KPAPI(InitAlgToHardware)(h, HostCallback, &host, 0), 0);
    EXPECT_EQ(KPAPI(InitInstanceData)(h), 0);
    EXPECT_EQ(KPAPI(InitGUI)(h), 0);
    // The answer to 86 is set only after InitGUI, so it applies from ActivateWindow on.
    host.floatingAnswer = 1;
    KPAPIWindowRecord window;
    std::memset(&window, 0, sizeof window);
    log.Take();
    host.calls.clear();
    // Before InitComplete no view is made (the inner step gives -9), but the plug-in is
    // still told; the host was asked where the view goes (selector 86).
    (void)KPAPI(ActivateWindow)(h, &window);
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls[0].selector, 86);
    // The view is not active: the idle returns 0 and never calls the plug-in's idle.
    EXPECT_EQ(KPAPI(DoIdle)(h, 0, 0), 0);
    EXPECT_EQ(KPAPI(DoIdle)(h, 0, 0), 0);
    const auto lines = log.Take();
    EXPECT_FALSE(log.Has(lines, ".*DoIdleAlg.*")) << Lines(lines);
    // Handing the view its window has no API3 form: both bundles receive it natively.
    EXPECT_TRUE(log.Has(lines, std::string(b.name) + R"( KP_ActivateWindowForGui "Primary" view=.* -> 0)"))
        << Lines(lines);
    Delete(h);
}

TEST_P(ShellInstances, AnyOtherPreferenceAnswerKeepsTheHostsWindows) {
    const Bundle b = GetParam();
    // Only "true" selects floating mode, so "yes" leaves the host's windows in use.
    gFloatingAnswer = "yes";
    Start();
    void* h = Ready(b);
    ASSERT_NE(h, nullptr);
    host.floatingAnswer = 1;  // the host asks for the shell's window, but there is no Primary object
    log.Take();
    (void)KPAPI(InitGUI)(h);
    (void)KPAPI(DoIdle)(h, 0, 0);
    const auto lines = log.Take();
    // Without floating mode the plug-in's own idle runs; Api3Demo may log it either over API3 or
    // directly.
    EXPECT_TRUE(log.Has(lines, std::string(b.name) + (b.api3 ? " (API3 DoIdleAlg .*|direct DoIdleAlg -> 0)" : " KP_DoIdleAlg -> 0")))
        << Lines(lines);
}

// ---- instance messaging -------------------------------------------------------------------

/// The dictionary stand-in module of the test's system root (the shell's dictionary),
/// with a reference of its own; null when it is not loaded.
void* Dictionary(const fs::path& modulesFolder) {
    // The search record holds the modules folder to match and the first handle found.
    struct Search {
        std::string folder;
        void* handle = nullptr;
    } search{modulesFolder.string(), nullptr};
    dl_iterate_phdr(
        [](dl_phdr_info* i, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            // A loaded object matches if its path starts with the modules folder and names the
            // dictionary module. RTLD_NOLOAD only takes a further reference to an object already
            // loaded, so the caller must dlclose the result.
            if (!s->handle && i->dlpi_name && std::strncmp(i->dlpi_name, s->folder.c_str(), s->folder.size()) == 0 &&
                std::strstr(i->dlpi_name, "InnerProcessDictionary2.dll"))
                s->handle = dlopen(i->dlpi_name, RTLD_NOW | RTLD_NOLOAD);
            return 0;
        },
        &search);
    return search.handle;
}

/// The dictionary lists whose names begin with prefix (through the stand-in's test entry).
std::vector<std::string> Lists(const fs::path& modulesFolder, const std::string& prefix) {
    std::vector<std::string> out;
    void* m = Dictionary(modulesFolder);
    if (!m) return out;
    using Names = uint64_t (*)(char*, uint64_t);
    if (auto f = reinterpret_cast<Names>(dlsym(m, "KvDictionaryTest_ListNames"))) {
        // The names arrive newline-separated in a 64 KiB buffer. Only text followed by a newline
        // is read, so a final unterminated name is ignored.
        std::string buffer(1 << 16, '\0');
        f(buffer.data(), buffer.size());
        size_t at = 0;
        for (size_t nl; (nl = buffer.find('\n', at)) != std::string::npos; at = nl + 1)
            if (buffer.compare(at, prefix.size(), prefix) == 0) out.push_back(buffer.substr(at, nl - at));
    }
    dlclose(m);
    return out;
}

bool WaitForLines(CallLog& log, std::vector<std::string>& lines, const std::string& pattern, size_t count) {
    const std::regex re(pattern);
    // This polls for up to 5 s (200 × 25 ms), accumulating lines across polls.
    for (int i = 0; i < 200; ++i) {
        for (auto& l : log.Take()) lines.push_back(l);
        size_t n = 0;
        for (const auto& l : lines) n += std::regex_match(l, re) ? 1 : 0;
        // The first time the count is reached, more matches than expected counts as failure; this
        // is how the test catches a message delivered twice or to a test instance.
        if (n >= count) return n == count;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

TEST_P(ShellInstances, MessagesReachRegisteredInstancesButNotTestInstances) {
    const Bundle b = GetParam();
    // Native-only plug-ins do not receive messages, so the case is skipped for them.
    if (!b.api3) GTEST_SKIP() << "messages are API3 texts";
    Start();
    void* first = Ready(b);
    void* second = Ready(b);
    void* test = Create(b, true);
    ASSERT_TRUE(first && second && test);
    auto channels = Lists(root.ModulesFolder(), "CallAllPlugins_");
    // Listening starts asynchronously, so the test polls for up to 2 s.
    for (int i = 0; i < 200 && channels.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        channels = Lists(root.ModulesFolder(), "CallAllPlugins_");
    }
    // Three instances but one channel: every instance shares the single channel.
    ASSERT_EQ(channels.size(), 1u);
    // Post through a dictionary client of the test's own.
    auto post = [&](const std::string& text) {
        using Factory = int (*)(const char*, void* const**);
        void* m = Dictionary(root.ModulesFolder());
        ASSERT_NE(m, nullptr);
        auto factory = reinterpret_cast<Factory>(dlsym(m, "InterfaceFactory"));
        void* const* list = nullptr;
        // The factory must return the list interface for "KCIPDList" with result 0.
        ASSERT_TRUE(factory && factory("KCIPDList", &list) == 0 && list);
        // Slot 0 of the first list interface appends an item.
        reinterpret_cast<void (*)(const char*, const char*)>(list[0])(channels[0].c_str(), text.c_str());
        dlclose(m);
    };
    log.Take();
    post(R"({"jsonrpc":"2.0","method":"Ping","params":{},"id":1})");
    std::vector<std::string> lines;
    // Exactly two Pings are expected, from first and second; the test instance must not log one.
    EXPECT_TRUE(WaitForLines(log, lines, "Api3Demo API3 Ping .*", 2)) << Lines(lines);
    // Removing one keeps the listener for the other.
    Delete(first);
    lines.clear();
    log.Take();
    post(R"({"jsonrpc":"2.0","method":"Ping","params":{},"id":2})");
    EXPECT_TRUE(WaitForLines(log, lines, "Api3Demo API3 Ping .*", 1)) << Lines(lines);
    // The last registered one gone, the channel goes too (the test instance never counted).
    Delete(second);
    // The test instance still exists, yet the channel is gone, because test instances never
    // counted.
    EXPECT_TRUE(Lists(root.ModulesFolder(), "CallAllPlugins_").empty());
    Delete(test);
    // A new instance listens again on the same channel.
    void* third = Ready(b);
    ASSERT_NE(third, nullptr);
    for (int i = 0; i < 100 && Lists(root.ModulesFolder(), "CallAllPlugins_").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The new channel has the same name as before, since the channel name does not depend on the
    // instances.
    EXPECT_EQ(Lists(root.ModulesFolder(), "CallAllPlugins_"), channels);
}

}  // namespace
