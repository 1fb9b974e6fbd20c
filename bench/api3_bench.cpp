// bench/api3_bench.cpp: the shell's side of one API3 call (request written, the plug-in
// answering with a prepared reply, reply parsed and read) beside the same work done with
// nlohmann-json (request built and dumped, reply parsed and read), for a small message and
// a chunk-sized one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/KCFixedString.h"
#include "shell/binding/KCKorvelAPI3InstanceProxy.h"

using namespace kvKorvel;

namespace {

// The small message: a parameter's text.
const std::string kSmallReply = R"({"jsonrpc": "2.0", "result": {"param_text": "-6.0 dB"}, "id": 1})";

// The chunk-sized message: a function-name list of about 16 KiB, too long for the reply
// buffer, so it comes through the payload.
std::string ChunkReply() {
    // Names are appended until the text reaches 16 KiB, so the number of names depends on their
    // lengths rather than a fixed count.
    std::string reply = R"({"jsonrpc": "2.0", "result": {"func-names": [)";
    for (int i = 0; reply.size() < 16 * 1024; ++i) {
        if (i) reply += ", ";
        // i * 7919 % 1000 stays within 0..999, and i = 0 gives PluginSpecificFunction0, the name
        // BM_Shell_Chunk checks afterwards.
        reply += "\"PluginSpecificFunction" + std::to_string(i * 7919 % 1000) + "\"";
    }
    reply += "]}, \"id\": 1}";
    return reply;
}
const std::string kChunkReply = ChunkReply();

// A plug-in that answers every request with a prepared reply, in the reply buffer when it
// fits and through the payload otherwise.
class PreparedProxy : public KCKorvelAPI3InstanceProxy {
public:
    // Only a reference is kept, so the string must outlive the proxy; the file-scope replies do.
    explicit PreparedProxy(const std::string& reply) : mReply(reply) {}
    int CallPluginAPI3(KCKorvelAPI3Call& call) override {
        // A reply within the capacity is copied with its terminator into the buffer; a longer one
        // leaves the buffer empty and travels through the payload.
        if (mReply.size() <= static_cast<size_t>(call.m_ReplyCapacity)) {
            std::memcpy(call.m_ReplyBuffer, mReply.c_str(), mReply.size() + 1);
        } else {
            call.m_ReplyBuffer[0] = 0;
            (void)call.m_Payload.Assign(mReply.data(), mReply.size());
        }
        // Every call reports success, so only the shell's writing and parsing are measured.
        call.m_Result = 0;
        return 0;
    }
    void* GetPluginInstanceHandle() override { return this; }

private:
    // Refers to the caller's string; nothing is copied per call except into the reply buffer or
    // payload.
    const std::string& mReply;
};

void BM_Shell_Small(benchmark::State& state) {
    PreparedProxy proxy(kSmallReply);
    KCFixedString<255> text;
    // Each iteration makes one full call through the proxy: request written, prepared reply
    // parsed, text read.
    for (auto _ : state) {
        benchmark::DoNotOptimize(proxy.GetParamValueString(5, text));
        benchmark::DoNotOptimize(text.c_str());
    }
    // Checked once after timing, so a wrong result fails the benchmark instead of timing broken
    // work.
    if (std::string_view(text) != "-6.0 dB") state.SkipWithError("wrong text");
}

void BM_Nlohmann_Small(benchmark::State& state) {
    KCFixedString<255> text;
    int64_t id = 0;
    for (auto _ : state) {
        // The request is rebuilt and dumped every iteration so that writing is timed too;
        // ordered_json keeps the members in insertion order.
        nlohmann::ordered_json request;
        request["method"] = "GetParamValueString";
        request["jsonrpc"] = "2.0";
        request["id"] = ++id;
        request["params"]["param_index"] = 5;
        const std::string sent = request.dump();
        benchmark::DoNotOptimize(sent.data());
        // The reply is parsed afresh each pass, matching the parse inside the shell's call.
        const nlohmann::json reply = nlohmann::json::parse(kSmallReply);
        // A reply with an error member or without a result leaves the text cleared only if it was
        // read before, so the final check catches it.
        if (reply.is_object() && reply.contains("result") && !reply.contains("error")) {
            const auto& member = reply["result"]["param_text"];
            text.clear();
            if (member.is_string()) text.append(member.get_ref<const std::string&>().c_str());
        }
        benchmark::DoNotOptimize(text.c_str());
    }
    if (std::string_view(text) != "-6.0 dB") state.SkipWithError("wrong text");
}

void BM_Shell_Chunk(benchmark::State& state) {
    PreparedProxy proxy(kChunkReply);
    for (auto _ : state) {
        benchmark::DoNotOptimize(proxy.GetAllKorvelAPI3FunctionNames());
    }
    if (!proxy.HasAPI3Function("PluginSpecificFunction0")) state.SkipWithError("names not read");
    // Throughput counts the reply's size once per iteration, so the two chunk benchmarks report
    // comparable bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kChunkReply.size()));
}

void BM_Nlohmann_Chunk(benchmark::State& state) {
    std::vector<KCFixedString<63>> names;
    int64_t id = 0;
    for (auto _ : state) {
        nlohmann::ordered_json request;
        request["method"] = "GetAllKorvelAPI3FunctionNames";
        request["jsonrpc"] = "2.0";
        request["id"] = ++id;
        request["params"] = nlohmann::json::object();
        const std::string sent = request.dump();
        benchmark::DoNotOptimize(sent.data());
        const nlohmann::json reply = nlohmann::json::parse(kChunkReply);
        if (reply.is_object() && reply.contains("result") && !reply.contains("error")) {
            const auto& list = reply["result"]["func-names"];
            std::vector<std::string_view> views;
            // Reserved to the list size so building the views does not reallocate.
            views.reserve(list.size());
            for (const auto& element : list) {
                std::string_view name =
                    element.is_string() ? std::string_view(element.get_ref<const std::string&>()) : std::string_view();
                // Each name is cut at an embedded NUL and at 63 characters to fit
                // KCFixedString<63>; a non-string element becomes an empty name.
                views.push_back(name.substr(0, std::min(name.find('\0'), size_t{63})));
            }
            // Sorted by name before the copies are made.
            std::sort(views.begin(), views.end());
            std::vector<KCFixedString<63>> fresh;
            fresh.reserve(views.size());
            for (std::string_view name : views) fresh.emplace_back(name);
            // names is replaced only after a complete parse, so a failed parse keeps the previous
            // list.
            names.swap(fresh);
        }
        benchmark::DoNotOptimize(names.data());
    }
    // An empty list after timing means the reply was never read.
    if (names.empty()) state.SkipWithError("names not read");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kChunkReply.size()));
}

}  // namespace

BENCHMARK(BM_Shell_Small);
BENCHMARK(BM_Nlohmann_Small);
BENCHMARK(BM_Shell_Chunk);
BENCHMARK(BM_Nlohmann_Chunk);
