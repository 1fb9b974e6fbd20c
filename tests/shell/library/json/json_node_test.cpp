// Tests of the JSON tree: texts, getters, lookups, building, dump, copies and ownership.
#include "shell/library/json/json_node.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#define KV_TEST_HEAP_IN_USE 1
#endif

namespace {

using namespace kvKorvel::jsonland;

json_document Parse(std::string_view text) {
    json_document doc;
    EXPECT_EQ(doc.parse(text), 0) << doc.error_text();
    return doc;
}

TEST(JsonNode, NumberGetters) {
    struct Case {
        const char* text;
        int64_t as_int64;
        double as_double;
    };
    const Case cases[] = {
        {"2.5", 2, 2.5}, {"1e3", 1, 1000.0}, {"-7", -7, -7.0}, {"0.5e-3", 0, 0.0005},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min(), -9223372036854775808.0},
        {"99999999999999999999", std::numeric_limits<int64_t>::max(), 1e20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        json_document doc = Parse(c.text);
        EXPECT_EQ(doc.get_int64(42), c.as_int64);
        EXPECT_DOUBLE_EQ(doc.get_double(42), c.as_double);
        EXPECT_EQ(doc.get_bool(true), true);  // not a bool: the default
        EXPECT_EQ(doc.get_string("def"), "def");
    }
    EXPECT_EQ(Parse("18446744073709551615").get_uint64(0), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(Parse("-1").get_uint64(0), std::numeric_limits<uint64_t>::max());
    json_node built(4000000000u);
    EXPECT_EQ(built.flags(), integer_flag);
    EXPECT_EQ(built.get_uint64(0), 4000000000u);
    EXPECT_EQ(built.get_int64(0), 4000000000);
    EXPECT_EQ(built.get_double(0), 4e9);
    EXPECT_EQ(json_node().get_int64(5), 5);  // null: the default
    EXPECT_TRUE(Parse("true").get_bool(false));
    EXPECT_FALSE(Parse("false").get_bool(true));
}

// get_double of a number's text must give exactly what the C library's conversion gives:
// the correctly rounded double. Cases next to the halfway point between two doubles, at the
// ends of the ranges converted without the library, and a seeded sweep of random texts.
TEST(JsonNode, NumberTextsConvertLikeTheCLibrary) {
    std::vector<std::string> texts = {
        "0", "-0", "0.0", "-0.0e5", "0e-400", "1", "-1", "0.1", "0.30000000000000004", "-65.613616999999977",
        "9007199254740992", "9007199254740993", "9007199254740995", "9999999999999999999", "18446744073709551615",
        "1.0000000000000001110", "1.0000000000000001111", "1.0000000000000001110223024625156540",
        "1.00000000000000011102230246251565404236316680908203125", "0.9999999999999999444888487687421760603",
        "1.7976931348623157e308", "2.2250738585072014e-308", "4.9406564584124654e-324", "5e-324", "1e-400",
        "1e400", "123456789012345678e-19", "1234567890123456789e-19", "1234567890123456789e-20", "1e22", "1e23",
        "9007199254740993e22", "8.98846567431158e307", "3.14159265358979323846", "2.718281828459045235360287",
        "1E+2", "1e-2", "12.5E1", "100000000000000000000000",
    };
    std::mt19937_64 random(20261214);
    for (int i = 0; i < 200000; ++i) {
        std::string t = random() % 2 ? "-" : "";
        const int digits = 1 + static_cast<int>(random() % 20);
        const int point = static_cast<int>(random() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0) t += '.';
            t += static_cast<char>('0' + (d == 0 && digits > 1 && point != 1 ? 1 + random() % 9 : random() % 10));
        }
        if (random() % 4 == 0) t += "e" + std::to_string(static_cast<int>(random() % 60) - 30);
        texts.push_back(t);
    }
    // Doubles printed with 17 digits and with the last digit moved by one either way.
    for (int i = 0; i < 50000; ++i) {
        double v;
        const uint64_t bits = (random() % 0x7FE0000000000000ull);
        std::memcpy(&v, &bits, sizeof v);
        char text[40];
        std::snprintf(text, sizeof text, "%.16e", v);
        texts.push_back(text);
        std::string near = text;
        size_t last = near.find('e') - 1;
        near[last] = near[last] == '9' ? '8' : static_cast<char>(near[last] + 1);
        texts.push_back(near);
    }
    std::string array = "[";
    for (const std::string& t : texts) array += t + ",";
    array.back() = ']';
    json_document doc = Parse(array);
    ASSERT_EQ(doc.size_if(array_t), texts.size());
    size_t wrong = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        const double expected = std::strtod(texts[i].c_str(), nullptr);
        const double actual = doc[static_cast<int>(i)].get_double(42);
        if (std::memcmp(&expected, &actual, sizeof actual) != 0 && wrong++ < 10)
            ADD_FAILURE() << texts[i] << ": " << actual << " instead of " << expected;
    }
}

TEST(JsonNode, SizeIf) {
    json_document doc = Parse("{\"s\":\"a\\nb\",\"a\":[1,2,3],\"o\":{},\"n\":null,\"b\":true,\"x\":1.5}");
    EXPECT_EQ(doc.size_if(object_t), 6u);
    EXPECT_EQ(doc.size_if(array_t), 0u);
    EXPECT_EQ(doc["a"].size_if(array_t), 3u);
    EXPECT_TRUE(doc["o"].empty());
    EXPECT_TRUE(doc["n"].empty());
    EXPECT_EQ(doc["b"].size_if(bool_t), 1u);
    EXPECT_EQ(doc["x"].size_if(number_t), 1u);
    EXPECT_EQ(doc["s"].size_if(string_t), 4u);  // escaped form before the read
    EXPECT_EQ(doc["s"].get_string(""), "a\nb");
    EXPECT_EQ(doc["s"].size_if(string_t), 3u);  // unescaped in place by the read
}

TEST(JsonNode, IndexLookupsGiveTheMissingNode) {
    json_document doc = Parse("[10,20]");
    EXPECT_EQ(doc[1].get_int64(0), 20);
    EXPECT_EQ(&doc[-1], &json_node::missing());
    EXPECT_EQ(&doc[2], &json_node::missing());
    EXPECT_EQ(doc[2].type(), no_value_t);
    json_document object = Parse("{\"a\":1}");
    EXPECT_EQ(object[0].type(), no_value_t);
    const json_document& const_object = object;
    EXPECT_EQ(const_object["b"].type(), no_value_t);
    EXPECT_FALSE(object.contains("b"));
    EXPECT_TRUE(object.contains("a"));
    EXPECT_EQ(object.size_if(object_t), 1u);  // const lookups add nothing
}

TEST(JsonNode, KeyedAccessBuildsObjects) {
    json_node node;
    node["x"];
    EXPECT_EQ(node.dump(), "{\"x\":null}");
    json_node number(7u);
    EXPECT_EQ(&number["x"], &number);  // not an object: the node itself
    EXPECT_EQ(number.dump(), "7");

    json_node quoted;
    quoted["a\"b"] = json_node(1u);
    const json_node& view = quoted;
    EXPECT_EQ(view["a\"b"].type(), no_value_t);  // the const lookup takes the escaped form
    EXPECT_EQ(view["a\\\"b"].get_int64(0), 1);
    EXPECT_EQ(quoted["a\"b"].get_int64(0), 1);  // the building lookup escapes
    EXPECT_EQ(quoted.dump(), "{\"a\\\"b\":1}");
}

TEST(JsonNode, EraseRenumbersLaterMembers) {
    json_document doc = Parse("{\"a\":1,\"b\":2,\"c\":3}");
    EXPECT_TRUE(doc.erase("a"));
    EXPECT_FALSE(doc.erase("a"));
    EXPECT_EQ(doc.dump(), "{\"b\":2,\"c\":3}");
    EXPECT_EQ(doc["b"].get_int64(0), 2);
    EXPECT_EQ(doc["c"].get_int64(0), 3);
    EXPECT_EQ(&doc["b"], &doc.children()[0]);
    EXPECT_FALSE(Parse("[1]").erase("a"));
}

TEST(JsonNode, Building) {
    json_node root;
    root["method"].set_string("Set\tChunk");
    root["id"] = json_node(3u);
    json_node& params = root.add_object_member("params", 2);
    params["index"] = json_node(0u);
    json_node& list = params.add_array_member("list", 3);
    list.push_back(json_node("a"));
    list.push_back_object(1)["k"] = json_node(true ? 1u : 0u);
    list.push_back_array(0);
    list.push_back();
    EXPECT_EQ(root.dump(), "{\"method\":\"Set\\tChunk\",\"id\":3,\"params\":{\"index\":0,\"list\":[\"a\",{\"k\":1},[],null]}}");
    EXPECT_EQ(&root.add_object_member("params", 0), &params);  // found, already an object
    json_node text("x");
    EXPECT_EQ(&text.push_back(), &text);
    EXPECT_EQ(&text.add_array_member("k", 1), &text);
    EXPECT_EQ(text.dump(), "\"x\"");
}

// Assignment changes the value of a member and keeps its key, so the key map and the dump
// stay consistent.
TEST(JsonNode, AssignmentKeepsTheMembersKey) {
    json_document doc = Parse("{\"a\":1,\"b\":[1]}");
    const json_document other = Parse("{\"x\":2}");  // its views must outlive the copy in doc
    doc["a"] = other;
    doc["b"] = std::move(doc["b"][0]);
    EXPECT_EQ(doc.dump(), "{\"a\":{\"x\":2},\"b\":1}");
    EXPECT_EQ(doc["a"].get_key(), "a");
}

TEST(JsonNode, TheMissingNodeIsNeverModified) {
    json_node& missing = json_node::missing();
    missing.set_string("x");
    missing.push_back();
    missing["k"];
    missing.clear(object_t);
    missing = json_node(5u);
    EXPECT_EQ(missing.type(), no_value_t);
    EXPECT_EQ(missing.dump(), "");
}

TEST(JsonNode, UnescapeInPlace) {
    struct Case {
        const char* name;
        std::string escaped;
        std::string plain;
    };
    const Case cases[] = {
        {"short forms", "\\b\\f\\n\\r\\t\\\"\\\\\\/", "\b\f\n\r\t\"\\/"},
        {"two-byte", "\\u00e9", "\xC3\xA9"},
        {"three-byte", "\\u20AC", "\xE2\x82\xAC"},
        {"surrogate pair", "\\ud83d\\ude00", "\xF0\x9F\x98\x80"},
        {"lone high surrogate", "\\ud83dx", "\xEF\xBF\xBDx"},
        {"lone low surrogate", "\\ude00", "\xEF\xBF\xBD"},
        {"zero code unit", "a\\u0000b", std::string("a\0b", 3)},
        {"incomplete escape kept", "\\u12", "\\u12"},
        {"other character", "\\q", "q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string s = c.escaped;
        unescape_in_place(s);
        EXPECT_EQ(s, c.plain);
    }
}

TEST(JsonNode, BuiltStringsEscapeEveryControlByte) {
    json_text t;
    t.assign_escaped(std::string("q\"b\\\b\t\n\f\r\x01\x1f\x7f", 12));
    EXPECT_EQ(t.sv(), "q\\\"b\\\\\\b\\t\\n\\f\\r\\u0001\\u001f\x7f");
    EXPECT_EQ(t.escapes(), 9);
    EXPECT_TRUE(t.is_owned());
    t.unescape();
    EXPECT_EQ(t.sv(), std::string("q\"b\\\b\t\n\f\r\x01\x1f\x7f", 12));
    EXPECT_EQ(t.escapes(), 0);

    json_node node(std::string_view("\x02"));
    EXPECT_EQ(node.dump(), "\"\\u0002\"");
}

// A read unescapes a string or key in place; the dump must still write valid JSON with the
// same value (it re-escapes plain text), so a read never corrupts a later dump.
TEST(JsonNode, ReadStringsStillDumpAsValidJson) {
    const char* text = "{\"k\\\"ey\":\"a\\\"b\\\\c\\n\\u00e9\\/\",\"t\":\"x\\ty\"}";
    json_document doc = Parse(text);
    EXPECT_EQ(doc["k\"ey"].get_string(""), "a\"b\\c\n\xC3\xA9/");
    EXPECT_EQ(doc.children()[0].get_key(), "k\"ey");
    EXPECT_EQ(doc["t"].get_string(std::string()), "x\ty");
    EXPECT_EQ(doc.dump(), "{\"k\\\"ey\":\"a\\\"b\\\\c\\n\xC3\xA9/\",\"t\":\"x\\ty\"}");
    json_document again = Parse(doc.dump());
    EXPECT_EQ(again["t"].get_string(""), "x\ty");
    EXPECT_EQ(again.children()[0].get_key(), "k\"ey");
}

TEST(JsonNode, DumpNumbers) {
    EXPECT_EQ(json_node(7u).dump(), "7");
    EXPECT_EQ(Parse("7.50").dump(), "7.50");
    EXPECT_EQ(json_node(number_t, 0).dump(), "0.0");
    EXPECT_EQ(Parse("-0").dump(), "-0");
    EXPECT_EQ(Parse("1E+2").dump(), "1E+2");
}

TEST(JsonNode, PrettyDump) {
    json_document doc = Parse("{\"a\":1,\"b\":[1,2],\"c\":{}}");
    EXPECT_EQ(doc.dump(dump_pretty), "{\n    \"a\": 1,\n    \"b\":\n    [\n        1,\n        2\n    ],\n    \"c\": {}\n}");
    EXPECT_EQ(Parse("[[],{\"x\":[3]}]").dump(dump_pretty),
              "[\n    [],\n    {\n        \"x\":\n        [\n            3\n        ]\n    }\n]");
    EXPECT_EQ(doc.dump(7), "{\"a\":1,\"b\":[1,2],\"c\":{}}");  // any other style is compact
    std::ostringstream stream;
    doc.dump(stream, dump_compact);
    EXPECT_EQ(stream.str(), doc.dump());
    std::string appended = "x";
    doc.dump(appended);
    EXPECT_EQ(appended, "x" + doc.dump());
}

TEST(JsonNode, Equality) {
    EXPECT_EQ(Parse("[1,\"a\",true,null,{\"k\":2}]"), Parse("[1, \"a\", true, null, {\"other\":2}]"));
    EXPECT_NE(Parse("[1.0]"), Parse("[1]"));  // both keep their text: compared as text
    EXPECT_EQ(Parse("3"), json_node(3u));      // by value otherwise
    EXPECT_NE(Parse("[1,2]"), Parse("[1]"));
    EXPECT_NE(Parse("\"a\""), Parse("[\"a\"]"));
    EXPECT_EQ(json_node(), json_node(null_t, 0));
}

TEST(JsonNode, CopiedAndMovedDocumentsDoNotReferToTheirSource) {
    json_document copy;
    json_document moved;
    {
        json_document original = Parse("{\"a\":[\"x\",1]}");  // short: the source text is held inline
        copy = original;
        json_document constructed(original);
        EXPECT_EQ(constructed.dump(), "{\"a\":[\"x\",1]}");
        moved = std::move(original);
    }
    EXPECT_EQ(copy.dump(), "{\"a\":[\"x\",1]}");
    EXPECT_EQ(copy["a"][0].get_text().data(), copy.source_text().data() + 7);
    EXPECT_EQ(moved.dump(), "{\"a\":[\"x\",1]}");
    json_document move_constructed(std::move(moved));
    EXPECT_EQ(move_constructed["a"][1].get_int64(0), 1);
    EXPECT_EQ(move_constructed.dump(), "{\"a\":[\"x\",1]}");
}

TEST(JsonNode, MakeOwnedRecursiveDetachesTheTree) {
    std::string buffer = "{\"name\":\"v\\n\",\"n\":[12,true,null]}";
    json_document doc;
    ASSERT_EQ(doc.parse_in_place(buffer), 0);
    EXPECT_FALSE(doc.is_detached());
    doc.make_owned_recursive();
    EXPECT_TRUE(doc.is_detached());
    buffer.assign(buffer.size(), '#');
    EXPECT_EQ(doc.dump(), "{\"name\":\"v\\n\",\"n\":[12,true,null]}");
    EXPECT_EQ(doc["name"].get_string(""), "v\n");
    EXPECT_GT(doc.memory_footprint(), sizeof(json_document));
}

TEST(JsonNode, ClearAndSetType) {
    json_document doc = Parse("{\"a\":[1]}");
    json_node& a = doc["a"];
    a.set_type(array_t);  // same type: nothing changes
    EXPECT_EQ(a.size_if(array_t), 1u);
    a.set_type(bool_t);
    EXPECT_EQ(a.get_text(), "false");
    EXPECT_EQ(a.get_key(), "a");  // the node's own key stays
    EXPECT_EQ(doc.dump(), "{\"a\":false}");
    a.assign(string_t, json_text(std::string_view("q\\\"")));
    EXPECT_EQ(a.get_string(""), "q\\\"");  // escapes 0: taken as plain text
    doc.clear();
    EXPECT_EQ(doc.type(), null_t);
    EXPECT_EQ(doc.dump(), "null");
}

// Arrays and objects keep their children where other types keep their text: every change
// from one kind to the other must leave one of them, never both or neither (ASan sees a
// slip), keep the member's key, and leave a tree that dumps as valid JSON.
TEST(JsonNode, EveryChangeOfTypeKeepsTheTreeSound) {
    const char* const starts[] = {
        "null", "true", "1.5", "\"s\\n\"", "[1,[2,\"x\"]]", "{\"k\":1,\"e\\u0041\":{\"z\":[]}}",
        "{\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":5,\"f\":6,\"g\":7,\"h\":8,\"i\":[9]}",
    };
    const node_type types[] = {null_t, bool_t, number_t, string_t, array_t, object_t};
    const std::vector<std::function<void(json_node&, const json_node&)>> changes = [&] {
        std::vector<std::function<void(json_node&, const json_node&)>> list;
        for (node_type t : types) {
            list.push_back([t](json_node& n, const json_node&) { n.clear(t); });
            list.push_back([t](json_node& n, const json_node&) { n.set_type(t); });
            list.push_back([t](json_node& n, const json_node&) { n.assign(t, json_text(std::string_view("7"))); });
        }
        list.push_back([](json_node& n, const json_node& other) { n = other; });
        list.push_back([](json_node& n, const json_node& other) { n = json_node(other); });
        list.push_back([](json_node& n, const json_node&) { n.set_string("t\"u"); });
        list.push_back([](json_node& n, const json_node&) { n.push_back(json_node(2u)); });
        list.push_back([](json_node& n, const json_node&) { n["m"].set_string("w"); });
        list.push_back([](json_node& n, const json_node&) { n.reserve(20); });
        return list;
    }();
    for (const char* from : starts) {
        for (const char* with : starts) {
            const json_document other = Parse(with);
            for (size_t c = 0; c < changes.size(); ++c) {
                SCOPED_TRACE(std::string(from) + " / " + with + " / change " + std::to_string(c));
                json_document doc = Parse(std::string("{\"v\":") + from + ",\"w\":0}");
                json_node& v = doc["v"];
                changes[c](v, other);
                EXPECT_EQ(v.get_key(), "v");
                const bool container = v.type() == array_t || v.type() == object_t;
                if (container) {
                    EXPECT_EQ(v.get_text(), "");
                } else {
                    EXPECT_TRUE(v.children().empty());
                }
                json_document again;
                const std::string text = doc.dump();
                EXPECT_EQ(again.parse(text), 0) << text;
                json_document copy(doc);
                EXPECT_TRUE(copy == doc);
                EXPECT_EQ(copy.dump(), text);
                doc.make_owned_recursive();
                EXPECT_TRUE(doc.is_detached());
                EXPECT_GT(doc.memory_footprint(), 0u);
                EXPECT_EQ(&doc["w"], &doc.children()[1]);
            }
        }
    }
}

}  // namespace

namespace {

// Small parsed objects keep their keys in order, larger ones hash them; lookups, additions
// and erasures must agree across both and across the change from one to the other.
// Lookups in small parsed objects, read-only, before and after their keys were read: the
// last of equal keys wins, and a key with escapes is found by its escaped form only, also
// after get_key unescaped the member's own key.
TEST(JsonNode, SmallObjectLookupsAfterKeysWereRead) {
    struct Case {
        const char* text;
        const char* key;  // escaped form
        int64_t value;
    };
    const Case cases[] = {
        {"{\"a\":1,\"b\":2,\"a\":3}", "a", 3},
        {"{\"a\":1,\"b\":2,\"a\":3}", "b", 2},
        {"{\"k\\\"ey\":1,\"b\":2}", "k\\\"ey", 1},
        {"{\"tab\\t\":5}", "tab\\t", 5},
        {"{\"x\":{\"y\":{\"z\":7}}}", "x", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        json_document doc = Parse(c.text);
        const json_node& read_only = doc;
        for (int round = 0; round < 2; ++round) {
            if (c.value >= 0)
                EXPECT_EQ(read_only[c.key].get_int64(-9), c.value);
            else
                EXPECT_EQ(read_only[c.key]["y"]["z"].get_int64(-9), 7);
            EXPECT_TRUE(read_only.contains(c.key));
            EXPECT_EQ(read_only["nothing"].type(), no_value_t);
            for (json_node& member : doc.children()) member.get_key();  // unescapes in place
        }
    }
    json_document unescaped = Parse("{\"k\\\"ey\":1}");
    unescaped.children()[0].get_key();
    EXPECT_FALSE(static_cast<const json_node&>(unescaped).contains("k\"ey"));  // the plain form is not a key
}

TEST(JsonNode, KeyMapsOfEverySize) {
    for (int n : {1, 7, 8, 9, 40}) {
        SCOPED_TRACE(n);
        std::string text = "{";
        for (int i = 0; i < n; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
        text += ",\"k0\":-1}";  // a repeated key: the last one wins
        json_document doc;
        ASSERT_EQ(doc.parse(text), 0) << doc.error_text();
        EXPECT_EQ(doc["k0"].get_int64(0), -1);
        for (int i = 1; i < n; ++i) EXPECT_EQ(doc["k" + std::to_string(i)].get_int64(-9), i);
        for (int i = 0; i < 3; ++i) doc["new" + std::to_string(i)] = json_node(static_cast<uint32_t>(100 + i));
        EXPECT_EQ(doc.size_if(object_t), static_cast<size_t>(n + 4));
        EXPECT_EQ(doc["new2"].get_int64(0), 102);
        EXPECT_TRUE(doc.erase("k0"));  // the member the map points at: the last "k0"
        EXPECT_FALSE(doc.contains("k0"));
        if (n > 1) {
            EXPECT_TRUE(doc.erase("k1"));
            EXPECT_EQ(doc["k" + std::to_string(n - 1)].get_int64(-9), n - 1);
        }
        EXPECT_EQ(doc["new0"].get_int64(0), 100);
        const json_document copy = doc;
        EXPECT_EQ(copy["new1"].get_int64(0), 101);
        EXPECT_EQ(copy.dump(), doc.dump());
    }
}

}  // namespace

namespace {

// The bytes the C heap has handed out (0 where it cannot be measured: the sanitizer tree's
// leak checker judges the leaks there).
size_t HeapInUse() {
#ifdef KV_TEST_HEAP_IN_USE
    return mallinfo2().uordblks;
#else
    return 0;
#endif
}

// The ways to reach a parsed string (or key) with escapes: a writable lookup and a lookup on
// the const tree. The const lookup finds members without adding any, so callers reach the
// node that way and read it through a writable reference to the same node.
struct EscapedRead {
    const char* name;
    const char* text;
    std::string (*writable)(json_document&);
    std::string (*read_only)(json_document&);
    const char* plain;
};

json_node& Writable(const json_node& n) { return const_cast<json_node&>(n); }

const EscapedRead kEscapedReads[] = {
    {"array element", "[1,\"a\\tb\\u00e9 long enough to leave the small buffer\"]",
     [](json_document& d) { return d[1].get_string(std::string()); },
     [](json_document& d) { return Writable(std::as_const(d)[1]).get_string(std::string()); },
     "a\tb\xC3\xA9 long enough to leave the small buffer"},
    {"small object member", "{\"k\":\"x\\ny\",\"n\":2}",
     [](json_document& d) { return std::string(d["k"].get_string(std::string_view())); },
     [](json_document& d) { return std::string(Writable(std::as_const(d)["k"]).get_string(std::string_view())); },
     "x\ny"},
    {"member of a keyed object",
     "{\"a\":0,\"b\":1,\"c\":2,\"d\":3,\"e\":4,\"f\":5,\"g\":6,\"h\":7,\"i\":8,\"s\":\"\\\"q\\\"\"}",
     [](json_document& d) { return d["s"].get_string(std::string()); },
     [](json_document& d) { return Writable(std::as_const(d)["s"]).get_string(std::string()); }, "\"q\""},
    {"nested member", "{\"o\":{\"p\":[\"\\/x\\/\"]}}",
     [](json_document& d) { return d["o"]["p"][0].get_string(std::string()); },
     [](json_document& d) { return Writable(std::as_const(d)["o"]["p"][0]).get_string(std::string()); }, "/x/"},
    {"escaped key", "{\"k\\u0041\\t\":true}",
     [](json_document& d) { return std::string(d.children()[0].get_key()); },
     [](json_document& d) { return std::string(Writable(std::as_const(d).children()[0]).get_key()); }, "kA\t"},
};

// Reading through either way gives the same unescaped text, and destroying the tree frees
// the copy the read made: repeated parse-read-destroy rounds do not grow the heap.
TEST(JsonNode, EscapedReadsThroughConstLookupsGiveTheSameTextAndFreeIt) {
    for (const EscapedRead& c : kEscapedReads) {
        SCOPED_TRACE(c.name);
        for (auto* read : {c.writable, c.read_only}) {
            json_document doc = Parse(c.text);
            EXPECT_EQ(read(doc), c.plain);
            EXPECT_EQ(read(doc), c.plain);  // a second read finds the text unescaped
            json_document again = Parse(doc.dump());
            EXPECT_EQ(read(again), c.plain);
        }
        std::string source = c.text;
        auto round = [&] {
            json_document doc;
            doc.parse_in_place(source);
            EXPECT_EQ(c.read_only(doc), c.plain);
        };
        round();  // warms the block pools
        const size_t before = HeapInUse();
        constexpr size_t kRounds = 256;
        for (size_t i = 0; i < kRounds; ++i) round();
        const size_t after = HeapInUse();
        EXPECT_LT(after > before ? after - before : 0, kRounds * 16) << "the read copies are not freed";
    }
}

}  // namespace
