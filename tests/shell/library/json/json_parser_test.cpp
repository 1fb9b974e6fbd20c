// Tests of the JSON parser: error texts with their line and offset, accepted texts, number
// flags, duplicate keys, the nesting limit and its cap.
#include "shell/library/json/json_parser.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <string>

#include "shell/library/json/json_node.h"

namespace {

using namespace kvKorvel::jsonland;

// Parses into a fresh document, stores the return value of parse in *result when a pointer is
// given, and returns error_text, so each case compares a single string; after a successful parse
// that string is empty, as AcceptedTexts checks.
std::string Parsed(std::string_view text, int* result = nullptr) {
    json_document doc;
    int r = doc.parse(text);
    if (result) *result = r;
    return doc.error_text();
}

TEST(JsonParser, ErrorTextsWithLineAndOffset) {
    struct Case {
        const char* name;
        std::string input;
        const char* error;
    };
    // Every expected text ends in "' line N at offset M;", so a change to the message format or to
    // how lines and offsets are counted shows up in every case here. Inputs holding a zero byte
    // are built with an explicit length so the byte is kept.
    const Case cases[] = {
        {"empty", "", "Could not find valid json - only whitespace' line 1 at offset 0;"},
        {"two spaces", "  ", "Could not find valid json - only whitespace' line 1 at offset 2;"},
        {"two line feeds", "\n\n", "Could not find valid json - only whitespace' line 3 at offset 0;"},
        {"lone ]", "]", "Could not find valid json' line 1 at offset 1;"},
        {"lone ,", ",", "Could not find valid json' line 1 at offset 1;"},
        {"lone :", " :", "Could not find valid json' line 1 at offset 2;"},
        {"text after value", "1  2", "Invalid characters after json' line 1 at offset 3;"},
        {"text after literal", "truex", "Invalid characters after json' line 1 at offset 4;"},
        {"unexpected byte", "@", "json syntax error: unexpected character' line 1 at offset 0;"},
        {"raw UTF-8 at top", "\xC3\xA9", "json syntax error: unexpected character' line 1 at offset 0;"},
        {"byte after literal in array", "[truex]", "json syntax error: unexpected character' line 1 at offset 5;"},
        {"unexpected byte on line 3", "[1,\n  2,\n  x]", "json syntax error: unexpected character' line 3 at offset 2;"},
        {"trailing comma in array", "[1,2,]", "json syntax error: unexpected token during array creation' line 1 at offset 6;"},
        {"missing comma in array", "[1 2]", "json syntax error: unexpected token during array creation' line 1 at offset 4;"},
        {"colon in array", "[1:2]", "json syntax error: unexpected token during array creation' line 1 at offset 3;"},
        {"leading comma in array", "[,1]", "json syntax error: unexpected token during array creation' line 1 at offset 2;"},
        {"array not closed", "[1", "unexpected end of tokens during array initializtion' line 1 at offset 2;"},
        {"trailing comma in object", "{\"a\":1,}", "json syntax error: unexpected token during object creation' line 1 at offset 8;"},
        {"number key", "{1:2}", "json syntax error: unexpected token during object creation' line 1 at offset 2;"},
        {"missing colon", "{\"a\" 1}", "json syntax error: unexpected token during object creation' line 1 at offset 6;"},
        {"missing value", "{\"a\":}", "json syntax error: unexpected token during object creation' line 1 at offset 6;"},
        {"object not closed", "{\"a\":1", "unexpected end of tokens during object initializtion' line 1 at offset 6;"},
        {"string not closed", "\"abc", "string was not terminated with '\"'' line 1 at offset 4;"},
        {"backslash last", "\"\\", "escape char '\\' is the last char' line 1 at offset 1;"},
        {"bad escape", "\"\\x\"", "char 'x' should not be escaped' line 1 at offset 2;"},
        {"short unicode escape", "\"\\u12\"", "Unicode escape should be followed by 4 characters' line 1 at offset 2;"},
        {"bad hex digit", "\"\\u12G4\"", "char 'G' is no a hex digit' line 1 at offset 5;"},
        {"raw backspace", "\"a\bb\"", "char 'backspace' should be escaped' line 1 at offset 2;"},
        {"raw tab", "\"a\tb\"", "char 'horizontal tab' should be escaped' line 1 at offset 2;"},
        {"raw line feed", "\"a\nb\"", "char 'linefeed' should be escaped' line 1 at offset 2;"},
        {"raw form feed", "\"a\fb\"", "char 'formfeed' should be escaped' line 1 at offset 2;"},
        {"raw carriage return on line 2", "[\"a\",\n\"b\rc\"]", "char 'carriage return' should be escaped' line 2 at offset 2;"},
        {"zero byte in string", std::string("\"a\0b\"", 5), "illegal char in string' line 1 at offset 2;"},
        {"minus then letter", "-x", "expected a digit or '-' to start a number go 'x' instead' line 1 at offset 1;"},
        {"minus at end", "-", "expected a digit or '-' to start a number go '' instead' line 1 at offset 1;"},
        {"leading zero", "01", "number starting with 0 cannot have more digits after the 0' line 1 at offset 1;"},
        {"point at end", "1.", "expected a digit after '.' got '' instead' line 1 at offset 2;"},
        {"point then letter", "[1.x]", "expected a digit after '.' got 'x' instead' line 1 at offset 3;"},
        {"exponent letter", "1Ex", "expected a digit after 'E' got 'x' instead' line 1 at offset 2;"},
        {"exponent sign at end", "1e+", "expected a digit after '+' got '' instead' line 1 at offset 3;"},
        {"literal cut short", "nul", "not enough characters to form 'null'' line 1 at offset 0;"},
        {"true cut short", "[tru", "not enough characters to form 'true'' line 1 at offset 1;"},
        {"literal misspelt", "nulx", "word starting with 'n' is not the expected 'null'' line 1 at offset 0;"},
        {"false misspelt", " falsy", "word starting with 'f' is not the expected 'false'' line 1 at offset 1;"},
    };
    // A failing parse must return -1 as well as set the message; checking both keeps the return
    // code and error_text in step.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int result = 0;
        EXPECT_EQ(Parsed(c.input, &result), c.error);
        EXPECT_EQ(result, -1);
    }
}

TEST(JsonParser, AcceptedTexts) {
    struct Case {
        const char* name;
        std::string input;
        node_type type;
        const char* dump;
    };
    const Case cases[] = {
        {"number then blank", "1 ", number_t, "1"},
        {"empty array", "[]", array_t, "[]"},
        {"empty object", " {}\n", object_t, "{}"},
        {"blanks everywhere", "\t[ 1 ,\r\n 2 ]", array_t, "[1,2]"},
        {"literals", "[true,false,null]", array_t, "[true,false,null]"},
        {"raw bytes 7 and 127 in a string", "\"a\x07" "b\x7f\"", string_t, "\"a\\u0007b\x7f\""},
        {"raw UTF-8 in a string", "\"\xC3\xA9\"", string_t, "\"\xC3\xA9\""},
        {"escapes kept", "\"a\\nb\\u00e9\\/\"", string_t, "\"a\\nb\\u00e9\\/\""},
        {"nested", "{\"a\":[{\"b\":{}},[]],\"c\":\"d\"}", object_t, "{\"a\":[{\"b\":{}},[]],\"c\":\"d\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json_document doc;
        ASSERT_EQ(doc.parse(c.input), 0) << doc.error_text();
        EXPECT_EQ(doc.type(), c.type);
        EXPECT_EQ(doc.dump(), c.dump);
        EXPECT_EQ(doc.error_text(), "");
    }
}

// Plain integer texts, "-0" included, carry flags 3, and any point or exponent gives 2. get_text
// returns the number's text as written, so "1E+2" keeps its capital E and its plus sign.
TEST(JsonParser, NumberFlagsAndText) {
    struct Case {
        const char* input;
        int flags;
    };
    const Case cases[] = {{"-0", 3}, {"12", 3}, {"0", 3}, {"0.5e-3", 2}, {"1E+2", 2}, {"-1.25", 2}, {"5e7", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        json_document doc;
        ASSERT_EQ(doc.parse(c.input), 0) << doc.error_text();
        EXPECT_EQ(doc.type(), number_t);
        EXPECT_EQ(doc.flags(), c.flags);
        EXPECT_EQ(doc.get_text(), c.input);
    }
}

// Both "a" members stay in the tree and in the dump in their order, and the lookup finds the last
// one, so the count is 3 and doc["a"] gives 2.
TEST(JsonParser, DuplicateKeysKeepBothMembersAndTheMapPointsAtTheLast) {
    json_document doc;
    ASSERT_EQ(doc.parse("{\"a\":1,\"b\":true,\"a\":2}"), 0);
    EXPECT_EQ(doc.size_if(object_t), 3u);
    EXPECT_EQ(doc["a"].get_int64(0), 2);
    EXPECT_TRUE(doc["b"].get_bool(false));
    EXPECT_EQ(doc.dump(), "{\"a\":1,\"b\":true,\"a\":2}");
}

// The default limit is 64: 64 opening brackets parse, and the 65th, at index 64, is refused. Each
// object level "{\"k\":" takes 5 bytes, so the 65th brace sits at 64 * 5 = 320.
TEST(JsonParser, NestingLimit) {
    auto nested = [](int n, char open, char close) { return std::string(n, open) + std::string(n, close); };
    json_document at_limit;
    EXPECT_EQ(at_limit.parse(nested(64, '[', ']')), 0) << at_limit.error_text();

    json_document past_limit;
    EXPECT_EQ(past_limit.parse(nested(65, '[', ']')), -1);
    EXPECT_EQ(past_limit.error_text(), "Reached maximum nesting level of 64' line 1 at offset 64;");

    std::string objects;
    for (int i = 0; i < 65; ++i) objects += "{\"k\":";
    objects += "1" + std::string(65, '}');
    json_document deep_objects;
    EXPECT_EQ(deep_objects.parse(objects), -1);
    EXPECT_EQ(deep_objects.error_text(), "Reached maximum nesting level of 64' line 1 at offset 320;");

    // A limit set by the caller survives clear. With a limit of 2, "[[[1]]]" is refused at offset
    // 2, the index of the third opening bracket.
    json_document limited;
    limited.set_max_nesting_level(2);
    EXPECT_EQ(limited.parse("[[1]]"), 0);
    limited.clear();
    EXPECT_EQ(limited.max_nesting_level(), 2u);
    EXPECT_EQ(limited.parse("[[[1]]]"), -1);
    EXPECT_EQ(limited.error_text(), "Reached maximum nesting level of 2' line 1 at offset 2;");
}

// A caller may raise the nesting limit, but not past what the stack holds: the parse, the
// dump, copies and the destruction of the tree all descend level by level. Deeper input is
// refused with the nesting error instead of overflowing the stack.
TEST(JsonParser, RaisedNestingLimitIsCappedAtWhatTheStackHolds) {
    // set_max_nesting_level clamps any request to nesting_level_cap: 0 stays 0, values up to the
    // cap are kept, and cap + 1 or size_t(-1) become the cap.
    const uint64_t cap = json_document::nesting_level_cap;
    struct Case {
        size_t asked;
        uint64_t kept;
    };
    const Case cases[] = {{0, 0}, {1000, 1000 < cap ? 1000 : cap}, {cap, cap}, {cap + 1, cap}, {size_t(-1), cap}};
    for (const Case& c : cases) {
        json_document doc;
        doc.set_max_nesting_level(c.asked);
        EXPECT_EQ(doc.max_nesting_level(), c.kept) << c.asked;
    }

    // With the largest request the limit is the cap, so the parse stops at the first level past
    // it: offset cap for arrays and cap * 5 for objects, whose levels are 5 bytes each. clear runs
    // before each parse because a failure is reported again until clear, as
    // ErrorCodeStaysUntilClear shows.
    json_document deep;
    deep.set_max_nesting_level(size_t(-1));
    const size_t far_too_deep = 200000;  // overflowed an 8 MiB stack when the limit was taken as given
    for (char open : {'[', '{'}) {
        std::string text;
        for (size_t i = 0; i < far_too_deep; ++i) text += open == '[' ? "[" : "{\"k\":";
        deep.clear();
        EXPECT_EQ(deep.parse(text), -1);
        const size_t offset = open == '[' ? cap : cap * 5;
        EXPECT_EQ(deep.error_text(),
                  "Reached maximum nesting level of " + std::to_string(cap) + "' line 1 at offset " + std::to_string(offset) + ";");
    }
}

// A tree nested as deep as the cap allows is parsed, dumped, copied, compared and destroyed on
// a thread with a stack of 1 MiB, the default stack of a thread on the hosts the shell runs on.
TEST(JsonParser, TreeAtTheNestingCapFitsAOneMegabyteStack) {
    // Carries the input to the thread and its results back; each flag starts false, so a thread
    // that stops early leaves the test failing.
    struct Work {
        std::string text;
        bool parsed = false, dumped = false, copied = false;
    } work;
    const size_t cap = static_cast<size_t>(json_document::nesting_level_cap);
    // Even levels open an object with key "k" and odd levels open an array. The closing loop
    // counts i down from cap - 1 to 0, so the innermost level closes first and each closer matches
    // its opener, the outermost "}" last.
    for (size_t i = 0; i < cap; ++i) work.text += i % 2 ? "[" : "{\"k\":";
    work.text += "1";
    for (size_t i = cap; i-- > 0;) work.text += i % 2 ? "]" : "}";

    // The attribute sets the new thread's stack to 1u << 20 bytes, 1 MiB; it is destroyed only
    // after pthread_create has used it.
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 1u << 20), 0);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer pthread_create takes.
    // Inside it the limit is raised to size_t(-1), which clamps to the cap, so the cap-deep text
    // is accepted. doc and copy are destroyed when the lambda returns, so freeing the deep tree
    // also runs on the small stack.
    auto run = [](void* arg) -> void* {
        Work& w = *static_cast<Work*>(arg);
        json_document doc;
        doc.set_max_nesting_level(size_t(-1));
        w.parsed = doc.parse(w.text) == 0;
        w.dumped = doc.dump() == w.text && !doc.dump(dump_pretty).empty();
        json_document copy(doc);
        copy.make_owned_recursive();
        w.copied = copy == doc && copy.is_detached();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, &work), 0);
    // The main thread reads work only after the join, once the worker's writes are complete.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(work.parsed);
    EXPECT_TRUE(work.dumped);
    EXPECT_TRUE(work.copied);
}

// The error code sticks: a later valid parse still returns -1 until clear resets both error_code
// and error_text, after which the same text parses.
TEST(JsonParser, ErrorCodeStaysUntilClear) {
    json_document doc;
    EXPECT_EQ(doc.parse("[1,"), -1);
    EXPECT_EQ(doc.error_code(), -1);
    EXPECT_EQ(doc.parse("[1]"), -1);  // an earlier failure is still reported
    doc.clear();
    EXPECT_EQ(doc.error_code(), 0);
    EXPECT_EQ(doc.error_text(), "");
    EXPECT_EQ(doc.parse("[1]"), 0);
    EXPECT_EQ(doc.dump(), "[1]");
}

// parse_in_place builds nodes that view the caller's string, so a number's text pointer lies
// inside text and source_text stays empty; the caller must keep that string alive and unchanged.
// The copying parse holds its own text, so overwriting the caller's bytes leaves its dump intact.
TEST(JsonParser, InPlaceAndCopyingEntryPoints) {
    std::string text = "{\"a\":[1,2]} ";
    json_document in_place;
    ASSERT_EQ(in_place.parse_in_place(text), 0);
    EXPECT_GE(in_place["a"][0].get_text().data(), text.data());
    EXPECT_LT(in_place["a"][0].get_text().data(), text.data() + text.size());
    EXPECT_TRUE(in_place.source_text().empty());

    json_document copying;
    ASSERT_EQ(copying.parse(text.data(), text.data() + text.size()), 0);
    text.assign(text.size(), 'x');  // the copy does not depend on the caller's characters
    EXPECT_EQ(copying.dump(), "{\"a\":[1,2]}");

    // A null end pointer reads the text up to its terminating zero. A length of 5 takes only
    // "[1,2]", so the trailing word is never seen. A null input with a null end fails with -1.
    json_document zero_terminated;
    EXPECT_EQ(zero_terminated.parse("[true]", nullptr), 0);
    EXPECT_EQ(zero_terminated.dump(), "[true]");
    json_document from_pointer;
    EXPECT_EQ(from_pointer.parse_in_place("[1,2] trailing", 5), 0);
    EXPECT_EQ(from_pointer.dump(), "[1,2]");
    json_document null_input;
    EXPECT_EQ(null_input.parse_in_place(static_cast<const char*>(nullptr), nullptr), -1);
}

// A second copying parse into a used document must not leave the old tree pointing into the
// replaced source text when the new parse fails before it touches the root.
TEST(JsonParser, FailedReparseKeepsOldTreeReadable) {
    // The whitespace-only reparse returns -1, and the element parsed earlier must still read its
    // full string, so the failure must leave the text the old tree views alive.
    json_document doc;
    ASSERT_EQ(doc.parse("[\"a long enough string to live on the heap\"]"), 0);
    EXPECT_EQ(doc.parse("   "), -1);
    EXPECT_EQ(doc[0].get_string(""), "a long enough string to live on the heap");
}

}  // namespace
