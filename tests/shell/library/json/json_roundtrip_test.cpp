// Round trips of the JSON tree against independent parsers: what the tree dumps, compact or
// pretty, before and after its strings were read, must parse in nlohmann-json and in
// Python's json module to the same value as the original text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/library/json/json_node.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kvKorvel::jsonland;

const char* const kFixtures[] = {
    "{\"method\":\"SetChunk\",\"jsonrpc\":\"2.0\",\"id\":1234,\"params\":{\"index\":3,\"value\":0.5}}",
    "[\"\\u00e9\\u20ac\\ud83d\\ude00\",\"tab\\there\",\"quote\\\" slash\\/ back\\\\\",\"\\u0001\\u001f\",\"\"]",
    "{\"k\\\"ey\":{\"nested\\n\":[[],{},[[[1]]]]},\"dup\":1,\"dup\":2}",
    "[0,-0,1e300,-1.5E-7,123456789012345678901234567890,0.1,true,false,null]",
    "\"just a string with raw \xC3\xA9 and \x7f\"",
    "  [ 1 ,\n 2 ,\r\n {\"a\" : [ ]}\t]  ",
};

// Reads every string value and key, so that they are unescaped in place.
void ReadAllStrings(json_node& node) {
    node.get_key();
    node.get_string("");
    for (json_node& child : node.children()) ReadAllStrings(child);
}

std::string WriteFile(const kvtest::TempDir& dir, const std::string& name, const std::string& text) {
    std::string path = dir.str() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Pairs of files that Python's json must parse to equal values; checked in one run of
// python3 at the end of a test, which names every pair that differs.
class PythonCheck {
public:
    void Expect(const std::string& expected_path, const std::string& actual_path) {
        m_args += " '" + expected_path + "' '" + actual_path + "'";
    }
    void Run() {
        if (m_args.empty()) return;
        std::string command =
            "python3 -c 'import json,sys\n"
            "bad=0\n"
            "for e,a in zip(sys.argv[1::2],sys.argv[2::2]):\n"
            "  ok=json.load(open(e,encoding=\"utf-8\"))==json.load(open(a,encoding=\"utf-8\"))\n"
            "  bad+=0 if ok else 1\n"
            "  print(\"python json differs:\",a) if not ok else None\n"
            "sys.exit(1 if bad else 0)'" + m_args;
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

private:
    std::string m_args;
};

// The dumps of one text: compact and pretty, before and after every string was read.
std::vector<std::string> Dumps(const std::string& text) {
    json_document doc;
    EXPECT_EQ(doc.parse(text), 0) << doc.error_text();
    std::vector<std::string> dumps = {doc.dump(dump_compact), doc.dump(dump_pretty)};
    ReadAllStrings(doc);
    dumps.push_back(doc.dump(dump_compact));
    dumps.push_back(doc.dump(dump_pretty));
    return dumps;
}

void CheckRoundTrips(const kvtest::TempDir& dir, PythonCheck& python, const std::string& name, const std::string& text) {
    const nlohmann::json expected = nlohmann::json::parse(text);
    const std::string expected_path = WriteFile(dir, name + ".expected.json", text);
    int i = 0;
    for (const std::string& dump : Dumps(text)) {
        SCOPED_TRACE("dump " + std::to_string(i));
        nlohmann::json actual;
        try {
            actual = nlohmann::json::parse(dump);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "nlohmann-json rejects the dump: " << e.what();
            continue;
        }
        EXPECT_EQ(actual, expected);
        python.Expect(expected_path, WriteFile(dir, name + "." + std::to_string(i++) + ".json", dump));
        json_document again;  // our own parser takes it back too
        EXPECT_EQ(again.parse(dump), 0) << again.error_text();
    }
}

TEST(JsonRoundTrip, Fixtures) {
    kvtest::TempDir dir;
    PythonCheck python;
    int n = 0;
    for (const char* text : kFixtures) {
        SCOPED_TRACE(text);
        CheckRoundTrips(dir, python, "fixture" + std::to_string(n++), text);
    }
    python.Run();
}

TEST(JsonRoundTrip, BuiltTrees) {
    kvtest::TempDir dir;
    std::string awkward;
    for (int c = 1; c < 0x80; ++c) awkward.push_back(static_cast<char>(c));
    awkward += "\xC3\xA9\xE2\x82\xAC";
    json_node root;
    root["text"].set_string(awkward);
    root[awkward] = json_node(7u);
    root["list"].push_back(json_node(std::string_view("\x01\"\\")));
    root["list"].push_back(json_node(number_t, 0));
    root["list"].push_back_object(0)["n"];

    nlohmann::json expected;
    expected["text"] = awkward;
    expected[awkward] = 7;
    expected["list"] = nlohmann::json::array({"\x01\"\\", 0.0, nlohmann::json::object({{"n", nullptr}})});
    const std::string expected_path = WriteFile(dir, "built.expected.json", expected.dump());
    PythonCheck python;
    for (int style : {dump_compact, dump_pretty}) {
        SCOPED_TRACE(style);
        const std::string dump = root.dump(style);
        EXPECT_EQ(nlohmann::json::parse(dump), expected);
        python.Expect(expected_path, WriteFile(dir, "built" + std::to_string(style) + ".json", dump));
    }
    python.Run();
}

TEST(JsonRoundTrip, SampleFiles) {
    const char* env = std::getenv("KV_JSON_DATA");
    const std::string folder = env ? env : KV_JSON_TEST_DATA;
    kvtest::TempDir dir;
    PythonCheck python;
    int found = 0;
    for (const char* name : {"canada.json", "citm_catalog.json", "twitter.json"}) {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        if (!in) continue;
        ++found;
        SCOPED_TRACE(name);
        std::ostringstream all;
        all << in.rdbuf();
        CheckRoundTrips(dir, python, name, all.str());
    }
    python.Run();
    if (found == 0) GTEST_SKIP() << "no sample files in " << folder;
}

}  // namespace
