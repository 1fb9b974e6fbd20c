// bench/kpapi_scan_bench.cpp: the host's scan through the shell module (loaded with dlopen,
// as a host does) of a folder of 1,000 generated plug-in bundles: cold (no scan cache, the
// library freshly started, so nothing of the folder is cached in the process) beside warm
// (the scan-result cache written by the previous scan is fresh and read instead).
// Goal: warm at most 5% of cold.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "KPAPIHostRecords.h"
#include "tests/shell/api/shell/ShellHostTestSupport.h"
#include "tests/support/BundleMaker.h"

namespace {

namespace fs = std::filesystem;

// The number of bundles generated into the plug-in folder; each benchmark compares the component
// count after a scan with it and flags the run when they differ.
constexpr int kBundles = 1000;

using shelltest::HostToWindows;

// Builds the text of a bundle's ProcessXML 1001 resource. sub is "b" plus a number in 100..999, so
// it always has four characters; for example, i = 5 and i = 905 both give "b105". The
// sub-component type therefore repeats every 900 bundles, while the name "Bench i" stays unique.
// The match lists "common", defined in the bundle's ProcessXML 1000 resource, before "main",
// defined here and marked final.
std::string ProcessXML1001(int i) {
    const std::string sub = "b" + std::to_string(100 + i % 900);
    return "<ProcessXML>\n  <SubComponent>\n    <SubComponentType Name=\"Bench " + std::to_string(i) + "\">" +
           sub.substr(0, 4) +
           "</SubComponentType>\n    <ProcessCodeMatch>\n      <thng>kppi</thng>\n"
           "      <ProcessCodeDescriptionID>common</ProcessCodeDescriptionID>\n"
           "      <ProcessCodeDescriptionID final=\"yes\">main</ProcessCodeDescriptionID>\n"
           "    </ProcessCodeMatch>\n  </SubComponent>\n"
           "  <ProcessCodeDescription ID=\"main\"><ProcessFunctionName>Process</ProcessFunctionName>"
           "<NumInputs>2</NumInputs><NumOutputs>2</NumOutputs></ProcessCodeDescription>\n</ProcessXML>\n";
}

// Shared state for both benchmarks: the temporary system root, the opened module handle, the entry
// points resolved from it, and the two records passed to Initialize and ForceScan.
struct ShellBench {
    fs::path root;
    fs::path plugins;
    void* dl = nullptr;
    decltype(&KP_KPAPI_1_InitializeDLL) InitializeDLL = nullptr;
    decltype(&KP_KPAPI_1_TerminateDLL) TerminateDLL = nullptr;
    decltype(&KP_KPAPI_1_Initialize) Initialize = nullptr;
    decltype(&KP_KPAPI_1_ForceScan) ForceScan = nullptr;
    decltype(&KP_KPAPI_1_GetNumComponents) GetNumComponents = nullptr;
    KPAPIComponentInfo description{};
    KPAPIHostInfo info{};

    // The steps run in a fixed order. Bundles are generated and backdated, the root variable is
    // exported and the module folder is filled, and only then is the shell opened. Everything it
    // reads therefore exists before any of its code runs.
    ShellBench() {
        root = fs::temp_directory_path() / ("kv_kpapi_bench_" + std::to_string(std::random_device()()));
        plugins = root / "drive_c" / "Plugins";
        for (int i = 0; i < kBundles; ++i)
            kvtest::MakeBundle(plugins, kvtest::BundleSpec{"Bench" + std::to_string(i),
                                                           {{"InfoXML", "1000", kvtest::InfoXML()},
                                                            {"Affiliations", "1", "kppi"},
                                                            {"ProcessXML", "1000",
                                                             "<ProcessXML><ProcessCodeDescription ID=\"common\">"
                                                             "<States>4</States></ProcessCodeDescription></ProcessXML>\n"},
                                                            {"ProcessXML", "1001", ProcessXML1001(i)},
                                                            {"QXRFlags", "1000", "<QXRFlags><Category Name=\"FX\"/></QXRFlags>"}},
                                                           {}});
        // Setting every file and folder an hour back makes all of them older than any scan cache
        // written during the run.
        const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const auto& e : fs::recursive_directory_iterator(plugins)) fs::last_write_time(e.path(), past);
        // The recursive iterator visits only the entries beneath plugins, and creating those
        // entries updated the folder's own time, so the folder is backdated separately.
        fs::last_write_time(plugins, past);
        setenv("KORVEL_SYSTEM_ROOT", root.c_str(), 1);
        const fs::path modules = root / "drive_c/ProgramData/Korvel Audio/Modules";
        fs::create_directories(modules);
        fs::copy(KV_STANDIN_MODULES_DIR, modules, fs::copy_options::recursive);
        // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here rather
        // than mid-benchmark. RTLD_LOCAL keeps the module's symbols out of the global namespace.
        // Without the module nothing below can run, hence the abort.
        dl = dlopen(KV_SHELL_BUNDLE "/Contents/Win64/Tandrel-KPAPI_2.dll", RTLD_NOW | RTLD_LOCAL);
        if (!dl) {
            std::fprintf(stderr, "%s\n", dlerror());
            std::abort();
        }
        // Each entry point is looked up by name and cast to the type declared in the host header,
        // so calls through these members use the declared signatures.
        InitializeDLL = reinterpret_cast<decltype(InitializeDLL)>(dlsym(dl, "KP_KPAPI_1_InitializeDLL"));
        TerminateDLL = reinterpret_cast<decltype(TerminateDLL)>(dlsym(dl, "KP_KPAPI_1_TerminateDLL"));
        Initialize = reinterpret_cast<decltype(Initialize)>(dlsym(dl, "KP_KPAPI_1_Initialize"));
        ForceScan = reinterpret_cast<decltype(ForceScan)>(dlsym(dl, "KP_KPAPI_1_ForceScan"));
        GetNumComponents = reinterpret_cast<decltype(GetNumComponents)>(dlsym(dl, "KP_KPAPI_1_GetNumComponents"));
        description.version = 1;
        // The size is the record's size as this build compiles it.
        description.size = sizeof description;
        description.pluginType = 1;
        // With "%s", snprintf truncates to the buffer and always terminates it. The path is the
        // shell bundle's own path in Windows form.
        std::snprintf(description.pluginFilePath, sizeof description.pluginFilePath, "%s",
                      HostToWindows(fs::path(KV_SHELL_BUNDLE)).c_str());
        description.componentType = 0x6B707069;  // 'kppi'
        info.version = 3;
        info.size = sizeof info;
    }
    ~ShellBench() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    /// The ScanView of the shell in the user's preferences folder.
    void WriteScanView() {
        // The preferences folder is named after the effective user. When the lookup fails or gives
        // an empty name, "user" is used instead.
        const passwd* pw = getpwuid(geteuid());
        const std::string user = pw && pw->pw_name && *pw->pw_name ? pw->pw_name : "user";
        const fs::path prefs = root / "drive_c/Users" / user / "AppData/Roaming/Korvel Audio/Preferences";
        fs::create_directories(prefs);
        // The file lists exactly one folder, the plug-in folder in Windows form, as a
        // single-quoted list item.
        std::ofstream(prefs / "Tandrel-KPAPI_2.bundle_ScanView.txt") << "folders:\n  - '" << HostToWindows(plugins)
                                                                      << "'\n";
    }
    // Deletes every file under the users tree whose name starts with "KPAPI_CACHE_"; rfind with
    // position 0 is a starts-with test. The cold benchmark calls this before every round so that
    // no cache survives.
    void RemoveCache() {
        for (const auto& e : fs::recursive_directory_iterator(root / "drive_c" / "Users"))
            if (e.path().filename().string().rfind("KPAPI_CACHE_", 0) == 0) fs::remove(e.path());
    }
    // n starts at 0, so it stays 0 if the call does not set it, and the check then fails.
    int32_t Count() {
        int32_t n = 0;
        GetNumComponents(&n);
        return n;
    }
};

ShellBench& Bench() {
    // The lambda runs once, on first use, even if both benchmarks call Bench. The exit handler
    // calls Bench again and gets this same object.
    static ShellBench* bench = [] {
        // Kept until the process ends (the shell stays loaded); its folder goes at exit.
        auto* b = new ShellBench;
        // The scan view is written once, before either benchmark initializes the module.
        b->WriteScanView();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(Bench().root, ec);
        });
        return b;
    }();
    return *bench;
}

// Only Initialize is timed. Deleting the cache and InitializeDLL before it, and the count check
// and TerminateDLL after it, all run with timing paused, so every round starts a fresh library
// with no cache.
void BM_ShellScanCold(benchmark::State& state) {
    ShellBench& b = Bench();
    for (auto _ : state) {
        state.PauseTiming();
        b.RemoveCache();
        b.InitializeDLL();
        state.ResumeTiming();
        b.Initialize(b.dl, &b.description, &b.info);
        state.PauseTiming();
        // SkipWithError marks the run as failed, and the loop ends at its next check.
        if (b.Count() != kBundles) state.SkipWithError("not every bundle was found");
        b.TerminateDLL();
        state.ResumeTiming();
    }
    state.counters["bundles"] = kBundles;
}
// MinTime(2.0) keeps repeating rounds until at least two seconds of timed work have been measured.
BENCHMARK(BM_ShellScanCold)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ShellScanWarm(benchmark::State& state) {
    ShellBench& b = Bench();
    // Start-up and the first scan happen untimed, outside the loop, so every timed ForceScan finds
    // the cache already written.
    b.InitializeDLL();
    b.Initialize(b.dl, &b.description, &b.info);  // writes the cache when it is not fresh
    for (auto _ : state) {
        b.ForceScan(b.dl, &b.info, 0, nullptr);
        state.PauseTiming();
        if (b.Count() != kBundles) state.SkipWithError("not every bundle was found");
        state.ResumeTiming();
    }
    // Terminating after the loop leaves the library stopped, as the cold benchmark expects at the
    // start of each round.
    b.TerminateDLL();
    state.counters["bundles"] = kBundles;
}
BENCHMARK(BM_ShellScanWarm)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
