// bench/json_bench.cpp: parse and dump throughput of the JSON tree beside nlohmann-json and RapidJSON.
//
// The sample files are read at run time from KV_JSON_DATA (a folder holding canada.json,
// citm_catalog.json and twitter.json), by default ../shared/data/json beside the source tree.
// Throughput is reported as bytes_per_second of the input text (parse) or of the output text
// (dump).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "shell/library/json/json_node.h"

namespace {

namespace jl = kvKorvel::jsonland;

const std::string& Sample(const char* name) {
    static std::string texts[3];
    static const char* names[3] = {"canada.json", "citm_catalog.json", "twitter.json"};
    for (int i = 0; i < 3; ++i) {
        if (std::string(names[i]) != name) continue;
        if (texts[i].empty()) {
            const char* dir = std::getenv("KV_JSON_DATA");
            std::string path = std::string(dir ? dir : KV_JSON_DEFAULT_DATA) + "/" + name;
            std::ifstream in(path, std::ios::binary);
            std::ostringstream all;
            all << in.rdbuf();
            texts[i] = all.str();
            if (texts[i].empty()) {
                std::fprintf(stderr, "cannot read %s (set KV_JSON_DATA)\n", path.c_str());
                std::exit(2);
            }
        }
        return texts[i];
    }
    std::abort();
}

void ParseJsonland(benchmark::State& state, const char* name) {
    const std::string& text = Sample(name);
    for (auto _ : state) {
        jl::json_document doc;
        if (doc.parse(text) != 0) state.SkipWithError(doc.error_text().c_str());
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void ParseInPlaceJsonland(benchmark::State& state, const char* name) {
    const std::string& text = Sample(name);
    for (auto _ : state) {
        jl::json_document doc;
        if (doc.parse_in_place(std::string_view(text)) != 0) state.SkipWithError(doc.error_text().c_str());
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void ParseRapidJson(benchmark::State& state, const char* name) {
    const std::string& text = Sample(name);
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(text.c_str(), text.size());
        if (doc.HasParseError()) state.SkipWithError("rapidjson parse error");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void ParseNlohmann(benchmark::State& state, const char* name) {
    const std::string& text = Sample(name);
    for (auto _ : state) {
        auto doc = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void DumpJsonland(benchmark::State& state, const char* name) {
    jl::json_document doc;
    doc.parse(Sample(name));
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out = doc.dump(jl::dump_compact);
        bytes += out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void DumpRapidJson(benchmark::State& state, const char* name) {
    rapidjson::Document doc;
    doc.Parse(Sample(name).c_str());
    size_t bytes = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        bytes += buffer.GetSize();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void DumpNlohmann(benchmark::State& state, const char* name) {
    auto doc = nlohmann::json::parse(Sample(name));
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out = doc.dump();
        bytes += out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

#define KV_JSON_BENCH(fn)                                                   \
    BENCHMARK_CAPTURE(fn, canada, "canada.json")->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(fn, citm_catalog, "citm_catalog.json")->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(fn, twitter, "twitter.json")->Unit(benchmark::kMillisecond)

KV_JSON_BENCH(ParseJsonland);
KV_JSON_BENCH(ParseInPlaceJsonland);
KV_JSON_BENCH(ParseRapidJson);
KV_JSON_BENCH(ParseNlohmann);
KV_JSON_BENCH(DumpJsonland);
KV_JSON_BENCH(DumpRapidJson);
KV_JSON_BENCH(DumpNlohmann);

}  // namespace
