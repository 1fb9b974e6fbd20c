// bench/redis_bench.cpp: Redis writes through the connection's pipelined (append) forms
// and the reporter's blocking writes, each beside redis-benchmark on the same server in the
// same run (one client, the same commands, the same pipeline depth).
//
// Needs a running server: KV_REDIS_CONF and KV_REDIS_PORT as scripts/services.sh exports
// them (its start_services starts one); without them every benchmark is skipped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "foundation/FM/KCStPath.h"
#include "platform/Drives.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "shell/services/Redis/KCKorvelRedisReporter.h"

namespace {

using namespace kvKorvel;
namespace fs = std::filesystem;

int Port() {
    const char* p = std::getenv("KV_REDIS_PORT");
    return p ? std::atoi(p) : 0;
}

bool NeedServer(benchmark::State& state) {
    if (Port() > 0 && std::getenv("KV_REDIS_CONF")) return true;
    state.SkipWithError("no Redis server: set KV_REDIS_CONF and KV_REDIS_PORT (scripts/services.sh)");
    return false;
}

/// A system root whose application-data folder holds a copy of the server's
/// configuration file, so that a reporter connects to that server.
class BenchRoot {
public:
    BenchRoot() {
        mRoot = fs::temp_directory_path() / ("kv_redis_bench_" + std::to_string(std::random_device()()));
        fs::create_directories(mRoot / "drive_c");
        setenv("KORVEL_SYSTEM_ROOT", mRoot.c_str(), 1);
        const FM::KCStPath conf(eLocalDomain, eKorvelAppDataFolder, "Redis\\korvel-redis-server.conf");
        std::u16string wide;
        kvplat::Utf8ToUtf16(conf.GetPathString().c_str(), wide);
        std::string host;
        kvplat::ToHostPath(wide, host);
        fs::create_directories(fs::path(host).parent_path());
        fs::copy_file(std::getenv("KV_REDIS_CONF"), host, fs::copy_options::overwrite_existing);
    }
    ~BenchRoot() {
        std::error_code ec;
        fs::remove_all(mRoot, ec);
    }

private:
    fs::path mRoot;
};

// SET key:000000000000 xxx, depth commands per batch, as `redis-benchmark -t set -P depth`.
void BM_PipelinedSet(benchmark::State& state) {
    if (!NeedServer(state)) return;
    Redis::KCRedisConnection conn;
    conn.SetHostAndPort("127.0.0.1", Port());
    conn.Connect();
    if (!conn.IsConnected()) {
        state.SkipWithError("no connection");
        return;
    }
    const int depth = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < depth; ++i) conn.AppendSet("key:000000000000", "xxx");
        conn.DrainPendingReplies();
    }
    state.SetItemsProcessed(state.iterations() * depth);
    conn.UntrackKey("key:000000000000");
}
BENCHMARK(BM_PipelinedSet)->Arg(1)->Arg(16)->Arg(64)->UseRealTime();

// The reporter's blocking field write (HSET under the client lock), one at a time, as
// `redis-benchmark -t hset -P 1`.
void BM_ReporterSetField(benchmark::State& state) {
    if (!NeedServer(state)) return;
    BenchRoot root;
    Redis::KCKorvelRedisReporter reporter("bench", "bench");
    if (!reporter.IsValid()) {
        state.SkipWithError("the reporter did not connect");
        return;
    }
    for (auto _ : state) reporter.SetField("element:000000000000", "xxx");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReporterSetField)->UseRealTime();

// redis-benchmark itself, once, on the same server: its requests per second as the
// counter "rps" (one client, 200000 requests).
void BM_RedisBenchmarkPeer(benchmark::State& state, const char* test, int depth) {
    if (!NeedServer(state)) return;
    const std::string commandLine = "redis-benchmark -h 127.0.0.1 -p " + std::to_string(Port()) + " -c 1 -n 200000 -t " +
                                    test + " -P " + std::to_string(depth) + " --csv";
    double rps = 0;
    for (auto _ : state) {
        kvplat::Pipe* readEnd = nullptr;
        kvplat::Pipe* writeEnd = nullptr;
        kvplat::CreatePipe(&readEnd, &writeEnd);
        kvplat::ProcessStart start;
        start.commandLine = commandLine.c_str();
        start.stdOutput = writeEnd;
        kvplat::Process* process = kvplat::CreateProcess(start);
        kvplat::ClosePipe(writeEnd);
        std::string out;
        char buffer[512];
        uint32_t read = 0;
        while (process && kvplat::ReadPipe(readEnd, buffer, sizeof buffer, &read) && read > 0) out.append(buffer, read);
        kvplat::ClosePipe(readEnd);
        if (!process) {
            state.SkipWithError("redis-benchmark could not be started");
            return;
        }
        kvplat::WaitForProcess(process, kvplat::kInfinite);
        kvplat::CloseProcess(process);
        // "test","rps",...: the second line holds the figures.
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            const size_t comma = line.find("\",\"");
            if (comma == std::string::npos || line.rfind("\"test\"", 0) == 0) continue;
            rps = std::atof(line.c_str() + comma + 3);
        }
    }
    state.counters["rps"] = rps;
}
BENCHMARK_CAPTURE(BM_RedisBenchmarkPeer, set_P1, "set", 1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RedisBenchmarkPeer, set_P16, "set", 16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RedisBenchmarkPeer, set_P64, "set", 64)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RedisBenchmarkPeer, hset_P1, "hset", 1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
