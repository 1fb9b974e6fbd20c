// bench/scan_bench.cpp: a scan of a folder of 1,000 generated plug-in bundles, cold (the
// resource manager started afresh, so no container or resource is cached in the process)
// and warm (the same resource manager scanning again), beside the least work a scan must
// do: reading and parsing the same resource files directly with pugixml.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <pugixml.hpp>

#include "foundation/FM/KCStPath.h"
#include "shell/resources/KCResManager.h"
#include "shell/scan/KCPluginFolderScanner.h"
#include "tests/support/BundleMaker.h"

namespace {

using namespace kvKorvel;
namespace fs = std::filesystem;

// The number of bundles generated. Each scan must accept exactly this many components, and the
// rate counters divide by time per pass over all of them.
constexpr int kBundles = 1000;

// sub is "b" plus 100..999, always four characters; i = 7 gives "b107". A Stem element follows the
// sub-component type. The match chains "common", defined in ProcessXML 1000, to the final "main"
// defined here.
std::string ProcessXML1001(int i) {
    const std::string sub = "b" + std::to_string(100 + i % 900);
    return "<ProcessXML>\n  <SubComponent>\n    <SubComponentType Name=\"Bench " + std::to_string(i) + "\">" +
           sub.substr(0, 4) +
           "</SubComponentType>\n    <Stem>Stereo</Stem>\n    <ProcessCodeMatch>\n      <thng>kppi</thng>\n"
           "      <ProcessCodeDescriptionID>common</ProcessCodeDescriptionID>\n"
           "      <ProcessCodeDescriptionID final=\"yes\">main</ProcessCodeDescriptionID>\n"
           "    </ProcessCodeMatch>\n  </SubComponent>\n"
           "  <ProcessCodeDescription ID=\"main\"><ProcessFunctionName>Process</ProcessFunctionName>"
           "<NumInputs>2</NumInputs><NumOutputs>2</NumOutputs></ProcessCodeDescription>\n</ProcessXML>\n";
}

// A system root in a temporary folder holding C:\Plugins with the bundles.
class BenchFolder {
public:
    BenchFolder() {
        mRoot = fs::temp_directory_path() / ("kv_scan_bench_" + std::to_string(std::random_device()()));
        const fs::path plugins = mRoot / "drive_c" / "Plugins";
        for (int i = 0; i < kBundles; ++i) {
            const fs::path bundle = kvtest::MakeBundle(
                plugins, kvtest::BundleSpec{"Bench" + std::to_string(i),
                                            {{"InfoXML", "1000", kvtest::InfoXML()},
                                             {"Affiliations", "1", "ksKV"},
                                             {"ProcessXML", "1000",
                                              "<ProcessXML><ProcessCodeDescription ID=\"common\"><States>4</States>"
                                              "</ProcessCodeDescription></ProcessXML>\n"},
                                             {"ProcessXML", "1001", ProcessXML1001(i)}},
                                            {}});
            const fs::path resources = bundle / "Contents" / "Resources";
            // Records the four resource paths of every bundle, 4,000 in all and in bundle order,
            // for the read-and-parse baseline.
            for (const char* file : {"InfoXML/1000", "Affiliations/1", "ProcessXML/1000", "ProcessXML/1001"})
                mFiles.push_back(resources / file);
        }
        // The root variable is exported only after the folder is complete.
        setenv("KORVEL_SYSTEM_ROOT", mRoot.c_str(), 1);
        // The filter accepts component type kppi and affiliation ksKV, which matches each bundle's
        // Affiliations resource. It also bounds the internal and API versions to
        // 15.0.0.0..15.99.0.0.
        mFilter.AddComponentType(KCFourCC("kppi"));
        mFilter.AddAffiliation(KCFourCC("ksKV"));
        mFilter.SetMinAllowedInternalVersion(KCVersion("15.0.0.0"));
        mFilter.SetMaxAllowedInternalVersion(KCVersion("15.99.0.0"));
        mFilter.SetMinAllowedAPIVersion(KCVersion("15.0.0.0"));
        mFilter.SetMaxAllowedAPIVersion(KCVersion("15.99.0.0"));
    }
    ~BenchFolder() {
        std::error_code ec;
        fs::remove_all(mRoot, ec);
    }
    /// One pass over C:\Plugins; the number of accepted components.
    uint64_t Scan() const {
        // A new scanner is built on each call, so anything kept from one pass to the next lives
        // outside it, in the resource manager.
        KSC::KCKorvelPluginFolderScanner scanner("bench");
        scanner.SetScanFilter(mFilter);
        scanner.SetPluginsFolder(FM::KCStPath("C:\\Plugins", true));
        KCScanResults results;
        scanner.ScanFolder(results);
        return results.GetNumAcceptedComponents();
    }
    const std::vector<fs::path>& Files() const { return mFiles; }

private:
    fs::path mRoot;
    std::vector<fs::path> mFiles;
    KSC::KCScanFilter mFilter;
};

BenchFolder& Fixture() {
    // Built on first call; cold and warm call it before their loops, so generating 1,000 bundles
    // is never timed.
    static BenchFolder folder;
    return folder;
}

void BM_ScanCold(benchmark::State& state) {
    Fixture();
    for (auto _ : state) {
        state.PauseTiming();
        // Starting and stopping the manager are untimed, so each round's scan begins with nothing
        // cached.
        RM::InitResourceManager(0, "bench");
        state.ResumeTiming();
        const uint64_t components = Fixture().Scan();
        if (components != kBundles) state.SkipWithError("components missing");
        state.PauseTiming();
        RM::TerminateResourceManager();
        state.ResumeTiming();
    }
    // kIsIterationInvariantRate multiplies 1,000 by the iteration count and divides by the elapsed
    // time. For example, 50 ms per scan gives 20,000 bundles/s.
    state.counters["bundles/s"] = benchmark::Counter(kBundles, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ScanCold)->Unit(benchmark::kMillisecond);

void BM_ScanWarm(benchmark::State& state) {
    Fixture();
    RM::InitResourceManager(0, "bench");
    // One untimed scan fills the manager's caches before the timed passes.
    Fixture().Scan();
    for (auto _ : state) {
        const uint64_t components = Fixture().Scan();
        if (components != kBundles) state.SkipWithError("components missing");
    }
    RM::TerminateResourceManager();
    state.counters["bundles/s"] = benchmark::Counter(kBundles, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ScanWarm)->Unit(benchmark::kMillisecond);

// Every resource file a scan reads, read whole and parsed with pugixml (the affiliation
// text only read).
void BM_ReadAndParseResources(benchmark::State& state) {
    for (auto _ : state) {
        size_t elements = 0;
        for (const fs::path& file : Fixture().Files()) {
            std::ifstream in(file, std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            // Affiliation files hold plain text rather than XML, so they are only read.
            if (file.parent_path().filename() == "Affiliations") {
                benchmark::DoNotOptimize(text.data());
                continue;
            }
            pugi::xml_document document;
            document.load_buffer(text.data(), text.size());
            // Counts the documents that have a root element, 3,000 per round when every parse
            // succeeds. The total is passed to DoNotOptimize so the parsing is not removed.
            elements += document.document_element() ? 1 : 0;
        }
        benchmark::DoNotOptimize(elements);
    }
    state.counters["bundles/s"] = benchmark::Counter(kBundles, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadAndParseResources)->Unit(benchmark::kMillisecond);

}  // namespace
