// bench/resources_bench.cpp: the resource manager: acquiring a cached resource, loading
// one from its file, opening a container afresh and re-using an open one.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "foundation/FM/KCStPath.h"
#include "platform/Drives.h"
#include "platform/Text.h"
#include "shell/resources/KCResManager.h"

namespace {

using namespace kvKorvel;
namespace fs = std::filesystem;

// A system root in a temporary folder with one bundle: XML/1 .. XML/16, an extension file.
class BenchBundle {
public:
    // Writes sixteen files, XML/1.xml to XML/16.xml, each holding "<Root/>". extensions.txt maps
    // the XML type to the .xml extension. The root variable is exported before the resource
    // manager starts.
    BenchBundle() {
        mRoot = fs::temp_directory_path() / ("kv_resources_bench_" + std::to_string(std::random_device()()));
        const fs::path resources = mRoot / "drive_c" / "Bench.bundle" / "Contents" / "Resources";
        fs::create_directories(resources / "XML");
        for (int i = 1; i <= 16; ++i) std::ofstream(resources / "XML" / (std::to_string(i) + ".xml")) << "<Root/>";
        std::ofstream(resources / "extensions.txt") << "XML .xml\n";
        setenv("KORVEL_SYSTEM_ROOT", mRoot.c_str(), 1);
        RM::InitResourceManager(0, "bench");
    }
    ~BenchBundle() {
        // The manager is stopped before its folder is deleted. The error_code overload keeps a
        // failed removal from throwing.
        RM::TerminateResourceManager();
        std::error_code ec;
        fs::remove_all(mRoot, ec);
    }
    FM::KCStPath Path() const { return FM::KCStPath("C:\\Bench.bundle", true); }

private:
    fs::path mRoot;
};

BenchBundle& Fixture() {
    // Built on first call and shared by all four benchmarks, so the bundle is written and the
    // manager started only once per process.
    static BenchBundle bundle;
    return bundle;
}

void BM_AcquireCachedResource(benchmark::State& state) {
    RM::KTResContainerRef c = nullptr;
    RM::OpenResContainer(Fixture().Path(), 0, &c, 0);
    const KCResKey key(KCFixedString<31>("XML"), KCFixedString<31>("1"));
    RM::SResRef* held = nullptr;
    // Holding this reference across the loop keeps record "1" loaded, so each GetResourceData
    // below finds it cached and only the acquire/release path is measured.
    RM::GetResRef(c, key, &held, 0);  // keeps the record cached
    for (auto _ : state) {
        RM::SResRef* ref = nullptr;
        void* object = nullptr;
        uint64_t size = 0;
        RM::GetResourceData(c, key, &ref, &object, &size, 0);
        // Keeps the compiler from dropping the lookup as unused.
        benchmark::DoNotOptimize(object);
        RM::ReleaseResRef(&ref);
    }
    RM::ReleaseResRef(&held);
    RM::CloseResContainer(&c);
}
BENCHMARK(BM_AcquireCachedResource);

void BM_AcquireResourceFromFile(benchmark::State& state) {
    RM::KTResContainerRef c = nullptr;
    RM::OpenResContainer(Fixture().Path(), 0, &c, 0);
    // Key "2" is never held elsewhere, so each round's release can free it.
    const KCResKey key(KCFixedString<31>("XML"), KCFixedString<31>("2"));
    for (auto _ : state) {
        RM::SResRef* ref = nullptr;
        RM::GetResRef(c, key, &ref, 0);
        RM::ReleaseResRef(&ref);  // count 0: freed, so the next round loads again
    }
    RM::CloseResContainer(&c);
}
BENCHMARK(BM_AcquireResourceFromFile);

void BM_OpenContainerAfresh(benchmark::State& state) {
    const FM::KCStPath path = Fixture().Path();
    for (auto _ : state) {
        RM::KTResContainerRef c = nullptr;
        RM::OpenResContainer(path, 0, &c, 0);
        // Nothing else holds this container, so every round opens it from scratch.
        RM::CloseResContainer(&c);  // last use: the container goes
    }
}
BENCHMARK(BM_OpenContainerAfresh);

void BM_OpenContainerAlreadyOpen(benchmark::State& state) {
    const FM::KCStPath path = Fixture().Path();
    RM::KTResContainerRef first = nullptr;
    // While first stays open, each open in the loop finds the container already open, and each
    // close drops only that round's reference.
    RM::OpenResContainer(path, 0, &first, 0);
    for (auto _ : state) {
        RM::KTResContainerRef c = nullptr;
        RM::OpenResContainer(path, 0, &c, 0);
        RM::CloseResContainer(&c);
    }
    RM::CloseResContainer(&first);
}
BENCHMARK(BM_OpenContainerAlreadyOpen);

}  // namespace
