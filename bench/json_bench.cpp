// bench/json_bench.cpp: parse and dump throughput of the JSON tree beside nlohmann-json and RapidJSON.
//
// Parse* time the parse alone. ParseRead* parse and then read every value the way a caller
// does: each string and key as its unescaped text, each number as a double, each bool; the
// tree keeps strings escaped and numbers as text until they are read, so this is where that
// work shows. RapidJSON runs twice: as it parses by default, and with kParseFullPrecisionFlag,
// its mode that gives every number the nearest double as the tree and the C library do. The
// read benchmarks count, as "misrounded", the numbers of the file whose double differs from
// the C library's strtod of the number's text. The sample files are read at run time from KV_JSON_DATA (a folder holding canada.json,
// citm_catalog.json and twitter.json), by default ../shared/data/json beside the source tree.
// Throughput is reported as bytes_per_second of the input text (parse) or of the output text
// (dump).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "shell/library/json/json_node.h"

namespace {

namespace jl = kvKorvel::jsonland;

// The three sample files; their order fixes the slot each one takes in the caches below.
const char* const kSampleNames[3] = {"canada.json", "citm_catalog.json", "twitter.json"};

// SampleIndex: the position of a sample file among kSampleNames.
int SampleIndex(const char* name) {
    for (int i = 0; i < 3; ++i)
        if (std::string(kSampleNames[i]) == name) return i;
    // Any other name aborts the run.
    std::abort();
}

const std::string& Sample(const char* name) {
    // One cached text per sample, read on its first request.
    static std::string texts[3];
    const int i = SampleIndex(name);
    if (texts[i].empty()) {
        const char* dir = std::getenv("KV_JSON_DATA");
        // KV_JSON_DATA if it is set, otherwise the compiled default folder.
        std::string path = std::string(dir ? dir : KV_JSON_DEFAULT_DATA) + "/" + name;
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        texts[i] = all.str();
        // A file that cannot be read and an empty file both leave the text empty, and both end the
        // program with status 2.
        if (texts[i].empty()) {
            std::fprintf(stderr, "cannot read %s (set KV_JSON_DATA)\n", path.c_str());
            std::exit(2);
        }
    }
    return texts[i];
}

void ParseJsonland(benchmark::State& state, const char* name) {
    const std::string& text = Sample(name);
    for (auto _ : state) {
        // A fresh document each iteration, so building and freeing the tree are timed along with
        // the parse.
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
        // Parses from a string_view over the cached text.
        if (doc.parse_in_place(std::string_view(text)) != 0) state.SkipWithError(doc.error_text().c_str());
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void ParseRapidJson(benchmark::State& state, const char* name) {
    const std::string& text = Sample(name);
    for (auto _ : state) {
        rapidjson::Document doc;
        // The length is passed explicitly, so the parse does not depend on the terminating null.
        doc.Parse(text.c_str(), text.size());
        if (doc.HasParseError()) state.SkipWithError("rapidjson parse error");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void ParseRapidJsonFullPrecision(benchmark::State& state, const char* name) {
    const std::string& text = Sample(name);
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str(), text.size());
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

// The sum that the readers below fold every value into, so that no read is optimised away.
struct read_sum {
    // numbers sums every double, bytes adds the lengths of strings and keys, and bools counts true
    // values.
    double numbers = 0;
    size_t bytes = 0;
    size_t bools = 0;
};

void ReadJsonland(jl::json_node& node, read_sum& sum) {
    switch (node.type()) {
        // Defaults of an empty view, 0 and false are passed in case a read fails.
        case jl::string_t: sum.bytes += node.get_string(std::string_view()).size(); break;
        case jl::number_t: sum.numbers += node.get_double(0); break;
        case jl::bool_t: sum.bools += node.get_bool(false); break;
        case jl::object_t:
            // Each member adds its key's length before its value is read.
            for (jl::json_node& member : node.children()) {
                sum.bytes += member.get_key().size();
                ReadJsonland(member, sum);
            }
            break;
        case jl::array_t:
            for (jl::json_node& element : node.children()) ReadJsonland(element, sum);
            break;
        // Null and any other type add nothing.
        default: break;
    }
}

void ReadRapidJson(const rapidjson::Value& value, read_sum& sum) {
    switch (value.GetType()) {
        case rapidjson::kStringType: sum.bytes += value.GetStringLength(); break;
        case rapidjson::kNumberType: sum.numbers += value.GetDouble(); break;
        // Only true is counted; false falls to default, which matches the other readers, where
        // false adds 0.
        case rapidjson::kTrueType: ++sum.bools; break;
        case rapidjson::kObjectType:
            for (const auto& member : value.GetObject()) {
                sum.bytes += member.name.GetStringLength();
                ReadRapidJson(member.value, sum);
            }
            break;
        case rapidjson::kArrayType:
            for (const auto& element : value.GetArray()) ReadRapidJson(element, sum);
            break;
        default: break;
    }
}

void ReadNlohmann(const nlohmann::json& value, read_sum& sum) {
    switch (value.type()) {
        case nlohmann::json::value_t::string: sum.bytes += value.get_ref<const std::string&>().size(); break;
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        // All three number kinds are read as double.
        case nlohmann::json::value_t::number_float: sum.numbers += value.get<double>(); break;
        case nlohmann::json::value_t::boolean: sum.bools += value.get<bool>(); break;
        case nlohmann::json::value_t::object:
            for (const auto& member : value.items()) {
                sum.bytes += member.key().size();
                ReadNlohmann(member.value(), sum);
            }
            break;
        case nlohmann::json::value_t::array:
            for (const auto& element : value) ReadNlohmann(element, sum);
            break;
        default: break;
    }
}

// The numbers of a file in document order: strtod of each text, and the doubles of each reader.
struct number_values {
    // reference holds strtod of each number's text and the other lists what each reader returns,
    // all in document order, so index i names the same number in each.
    std::vector<double> reference;
    std::vector<double> ours;
    std::vector<double> rapidjson;
    std::vector<double> rapidjson_full;
};

void CollectJsonland(const jl::json_node& node, number_values& v) {
    if (node.type() == jl::number_t) {
        // The number's text as the tree stores it, copied so that strtod gets a null-terminated
        // string.
        const std::string text(node.get_text());
        v.reference.push_back(std::strtod(text.c_str(), nullptr));
        v.ours.push_back(node.get_double(0));
    }
    // Children are visited in order, keeping the list aligned with the rapidjson lists.
    for (const jl::json_node& child : node.children()) CollectJsonland(child, v);
}

void CollectRapidJson(const rapidjson::Value& value, std::vector<double>& out) {
    // Depth-first in document order; object members contribute their values only.
    if (value.IsNumber()) out.push_back(value.GetDouble());
    if (value.IsArray())
        for (const auto& element : value.GetArray()) CollectRapidJson(element, out);
    if (value.IsObject())
        for (const auto& member : value.GetObject()) CollectRapidJson(member.value, out);
}

size_t Misrounded(const std::vector<double>& values, const std::vector<double>& reference) {
    // Lists of different lengths cannot be paired, so every reference number is counted as
    // misrounded.
    if (values.size() != reference.size()) return reference.size();
    size_t n = 0;
    // Bit patterns are compared, not values: 0.0 and −0.0 differ, and a double one last bit off
    // counts as one.
    for (size_t i = 0; i < values.size(); ++i) n += std::memcmp(&values[i], &reference[i], sizeof(double)) != 0;
    return n;
}

const number_values& Numbers(const char* name) {
    // Filled once per file, on its first request.
    static number_values values[3];
    static bool done[3];
    const int i = SampleIndex(name);
    // Three more parses of the file, run only when a caller asks, which the callers do after their
    // timed loops.
    if (!done[i]) {
        const std::string& text = Sample(name);
        jl::json_document ours;
        ours.parse(text);
        CollectJsonland(ours, values[i]);
        rapidjson::Document rapid;
        rapid.Parse(text.c_str(), text.size());
        CollectRapidJson(rapid, values[i].rapidjson);
        rapidjson::Document full;
        full.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str(), text.size());
        CollectRapidJson(full, values[i].rapidjson_full);
        done[i] = true;
    }
    return values[i];
}

void ParseReadJsonland(benchmark::State& state, const char* name) {
    const std::string& text = Sample(name);
    for (auto _ : state) {
        jl::json_document doc;
        if (doc.parse(text) != 0) state.SkipWithError(doc.error_text().c_str());
        read_sum sum;
        ReadJsonland(doc, sum);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    // The counter is filled after the timed loop, so collecting numbers is never timed.
    const number_values& v = Numbers(name);
    state.counters["misrounded"] = static_cast<double>(Misrounded(v.ours, v.reference));
}

template <unsigned Flags>
void ParseReadRapidJsonWith(benchmark::State& state, const char* name) {
    const std::string& text = Sample(name);
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse<Flags>(text.c_str(), text.size());
        if (doc.HasParseError()) state.SkipWithError("rapidjson parse error");
        read_sum sum;
        ReadRapidJson(doc, sum);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    const number_values& v = Numbers(name);
    // A nonzero Flags selects the full-precision list; this rests on kParseDefaultFlags being 0,
    // its value unless RAPIDJSON_PARSE_DEFAULT_FLAGS is defined otherwise.
    state.counters["misrounded"] =
        static_cast<double>(Misrounded(Flags ? v.rapidjson_full : v.rapidjson, v.reference));
}

void ParseReadRapidJson(benchmark::State& state, const char* name) {
    ParseReadRapidJsonWith<rapidjson::kParseDefaultFlags>(state, name);
}

void ParseReadRapidJsonFullPrecision(benchmark::State& state, const char* name) {
    ParseReadRapidJsonWith<rapidjson::kParseFullPrecisionFlag>(state, name);
}

void ParseReadNlohmann(benchmark::State& state, const char* name) {
    const std::string& text = Sample(name);
    for (auto _ : state) {
        auto doc = nlohmann::json::parse(text);
        read_sum sum;
        ReadNlohmann(doc, sum);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void DumpJsonland(benchmark::State& state, const char* name) {
    jl::json_document doc;
    // Parsed once before the loop, so only dumping is timed.
    doc.parse(Sample(name));
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out = doc.dump(jl::dump_compact);
        // Bytes add up the output text of every iteration, so bytes_per_second measures output
        // throughput.
        bytes += out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void DumpRapidJson(benchmark::State& state, const char* name) {
    rapidjson::Document doc;
    // Parses the cached text as a null-terminated string.
    doc.Parse(Sample(name).c_str());
    size_t bytes = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        // The compact Writer, in line with dump_compact and with nlohmann's dump() without indent.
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

// Registers fn once per sample file, as fn/canada, fn/citm_catalog and fn/twitter, reported in
// milliseconds.
#define KV_JSON_BENCH(fn)                                                   \
    BENCHMARK_CAPTURE(fn, canada, "canada.json")->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(fn, citm_catalog, "citm_catalog.json")->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(fn, twitter, "twitter.json")->Unit(benchmark::kMillisecond)

// Twelve functions over three files make 36 benchmarks.
KV_JSON_BENCH(ParseJsonland);
KV_JSON_BENCH(ParseInPlaceJsonland);
KV_JSON_BENCH(ParseRapidJson);
KV_JSON_BENCH(ParseRapidJsonFullPrecision);
KV_JSON_BENCH(ParseNlohmann);
KV_JSON_BENCH(ParseReadJsonland);
KV_JSON_BENCH(ParseReadRapidJson);
KV_JSON_BENCH(ParseReadRapidJsonFullPrecision);
KV_JSON_BENCH(ParseReadNlohmann);
KV_JSON_BENCH(DumpJsonland);
KV_JSON_BENCH(DumpRapidJson);
KV_JSON_BENCH(DumpNlohmann);

}  // namespace
