// Tests of the JSON writer: members, elements, nesting, numbers, escaping, the cut at the
// capacity of a fixed text and its overflow report, and the whole-text operations.
#include "shell/library/json/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/library/json/json_node.h"

namespace {

using namespace kvKorvel::jsonland;
using kvKorvel::fixed::fstring_base;

// A writer over a fixed text starts as "{}" and puts each member just before the closing brace,
// with ", " between members; count() tracks how many were written, and empty() is true only before
// the first.
TEST(JsonWriter, MembersIntoAFixedText) {
    fstring_base<127, char> text;
    json_writer w(text);
    EXPECT_EQ(w.text(), "{}");
    EXPECT_TRUE(w.empty());
    w.write_member("a", 1);
    EXPECT_EQ(w.text(), "{\"a\": 1}");
    w.write_member("b", 2);
    EXPECT_EQ(w.text(), "{\"a\": 1, \"b\": 2}");
    EXPECT_FALSE(w.empty());
    EXPECT_EQ(w.count(), 2u);
    // A value past the 32-bit range is written with all its digits.
    w.write_member("c", int64_t{-9000000000});
    w.write_member("d", "x\"y\tz");
    // A null C string is written as the JSON literal null, not as an empty string.
    w.write_member("e", static_cast<const char*>(nullptr));
    // A raw member's value is copied as given, without quotes or escaping, so it must already be
    // valid JSON.
    w.add_raw_member("f", "[1,{}]");
    EXPECT_EQ(w.text(), "{\"a\": 1, \"b\": 2, \"c\": -9000000000, \"d\": \"x\\\"y\\tz\", \"e\": null, \"f\": [1,{}]}");
    EXPECT_FALSE(w.overflowed());
}

// Doubles and floats are written in fixed notation and trimmed of trailing zeros, but one digit
// always stays after the point; NaN and infinity, which JSON cannot hold, become null.
TEST(JsonWriter, FloatingValuesAreTrimmed) {
    struct Case {
        double value;
        bool as_float;
        const char* text;
    };
    // 1e-7 comes out as "0.0": digits past the fixed precision are lost, and the trimming then
    // leaves "0.0".
    const Case cases[] = {
        {2.0, false, "2.0"},   {3.25, false, "3.25"}, {1e-7, false, "0.0"},  {0.1, false, "0.1"},
        {100.0, false, "100.0"}, {-0.5, false, "-0.5"}, {2.0, true, "2.0"},   {1.5, true, "1.5"},
        {std::numeric_limits<double>::quiet_NaN(), false, "null"},
        {std::numeric_limits<double>::infinity(), true, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fstring_base<63, char> text;
        json_writer w(text);
        // Floats go through their own overload; 2.0 and 1.5 are exact in a float, so they print
        // like the doubles.
        if (c.as_float)
            w.write_member("v", static_cast<float>(c.value));
        else
            w.write_member("v", c.value);
        EXPECT_EQ(w.text(), std::string("{\"v\": ") + c.text + "}");
    }
}

// A number is written whole, however long its text: the largest doubles take 316 characters
// in the fixed format. Every text must read back as the value written.
TEST(JsonWriter, LongNumbersAreNeverCut) {
    const double max = std::numeric_limits<double>::max();
    // These span the largest double, both signs, and values whose integer part has dozens of
    // digits in fixed notation.
    const double values[] = {max, -max, 1e300, 1e127, -1e126, 123456789012345678901234567890.0, 4294967296.5};
    for (double value : values) {
        SCOPED_TRACE(value);
        std::string sink;
        json_string_writer w(sink);
        w.write_member("v", value);
        const nlohmann::json back = nlohmann::json::parse(w.text());
        EXPECT_EQ(back["v"].get<double>(), value) << w.text();

        // The API3 request text (1023 characters) holds the longest number too.
        json_writer_1023 request;
        // The largest number text (316 characters) fits in 1023, so the fixed writer holds it
        // without a cut and matches the string writer byte for byte.
        request.write_member("v", value);
        EXPECT_FALSE(request.overflowed());
        EXPECT_EQ(request.text(), w.text());
    }
    std::string sink;
    json_string_writer w(sink);
    // The float maximum is widened to double before the compare, so the text must give back that
    // exact double.
    w.write_member("v", static_cast<float>(std::numeric_limits<float>::max()));
    EXPECT_EQ(nlohmann::json::parse(w.text())["v"].get<double>(), static_cast<double>(std::numeric_limits<float>::max()));
}

// A request envelope: add_object_member writes "{}" as the member's value and returns a child
// writer whose insertion point is inside it.
TEST(JsonWriter, Api3Envelope) {
    json_writer_1023 request;
    fstring_base<63, char> method("ControlRealWorldToState");
    request.write_member("method", method);
    request.write_member("jsonrpc", "2.0");
    request.write_member("id", int64_t{1234});
    json_writer params = request.add_object_member("params");
    EXPECT_EQ(request.text(), "{\"method\": \"ControlRealWorldToState\", \"jsonrpc\": \"2.0\", \"id\": 1234, \"params\": {}}");
    // The child sits one level down; its closers are the braces it must stay in front of, its own
    // and the parent's.
    EXPECT_EQ(params.depth(), 1u);
    EXPECT_EQ(params.closers(), "}}");
    // The child writes into the parent's text, so these members appear inside "params" in
    // request.text().
    params.write_member("control_index", 3);
    params.write_member("readworld", 0.5);
    EXPECT_EQ(request.text(),
              "{\"method\": \"ControlRealWorldToState\", \"jsonrpc\": \"2.0\", \"id\": 1234, "
              "\"params\": {\"control_index\": 3, \"readworld\": 0.5}}");
    EXPECT_EQ(request.capacity(), 1023u);
    EXPECT_EQ(nlohmann::json::parse(request.text())["params"]["readworld"], 0.5);
}

// Child writers share the parent's text; because each writer inserts before its own closers, the
// parent can keep writing after its children, and its members land after theirs.
TEST(JsonWriter, NestedWritersAndElements) {
    fstring_base<255, char> text;
    json_writer w(text);
    w.write_member("id", 7);
    json_writer params = w.add_object_member("params");
    EXPECT_EQ(w.text(), "{\"id\": 7, \"params\": {}}");
    params.write_member("x", 1);
    EXPECT_EQ(w.text(), "{\"id\": 7, \"params\": {\"x\": 1}}");
    json_writer list = params.add_array_member("list");
    // push_back_string quotes and escapes its text; push_back inserts the text as given, so "2"
    // and "null" stay bare JSON values.
    list.push_back_string("a\nb");
    list.push_back("2");
    json_writer inner = list.push_back_object();
    inner.write_member("k", true ? 1 : 0);
    json_writer deeper = list.push_back_array();
    deeper.push_back("null");
    w.write_member("after", 3);  // the enclosing writer continues after the children
    EXPECT_EQ(w.text(), "{\"id\": 7, \"params\": {\"x\": 1, \"list\": [\"a\\nb\", 2, {\"k\": 1}, [null]]}, \"after\": 3}");

    fstring_base<15, char> array_text;
    // writer_kind::array starts the text as "[]" and takes elements instead of members.
    json_writer array(array_text, 0, writer_kind::array);
    EXPECT_EQ(array.text(), "[]");
    array.push_back("1");
    EXPECT_EQ(array.text(), "[1]");
}

// Writers nest past the 16 closers that the guard keeps inline.
TEST(JsonWriter, DeepNesting) {
    std::string text;
    json_string_writer w(text, 0, writer_kind::array);
    json_string_writer current = w;
    // Each pass replaces current with a child one level deeper; 20 passes plus the outer array
    // give 21 brackets on each side.
    for (int i = 0; i < 20; ++i) current = current.push_back_array();
    current.push_back("1");
    EXPECT_EQ(text, std::string(21, '[') + "1" + std::string(21, ']'));
}

// Every control byte is escaped (\u00XX where there is no short form), in keys too, so that
// the writer's text passes its own parser and strict ones.
TEST(JsonWriter, ControlBytesAreEscaped) {
    // The value holds every control byte from 1 to 31, plus the quote and the backslash, which
    // also need escapes.
    std::string value;
    for (int c = 1; c < 0x20; ++c) value.push_back(static_cast<char>(c));
    value += "\"\\";
    std::string text;
    json_string_writer w(text);
    w.write_member("\x01k\"", value.c_str());
    // Members inserted at the front escape their keys the same way.
    w.insert_member_front("front\x02", "1");
    // No raw control byte may remain anywhere in the text, keys included.
    EXPECT_EQ(text.find('\x01'), std::string::npos);
    const nlohmann::json parsed = nlohmann::json::parse(text);
    EXPECT_EQ(parsed["\x01k\""], value);
    EXPECT_EQ(parsed["front\x02"], 1);
    json_document doc;
    EXPECT_EQ(doc.parse(text), 0) << doc.error_text();
}

// A 600-character string cannot fit in 511: the text is cut at the capacity, loses its closing
// brace, and is reported as overflowed.
TEST(JsonWriter, CutAtCapacityIsReportedAsOverflow) {
    fstring_base<511, char> text;
    json_writer w(text);
    w.write_member("s", std::string(600, 'x').c_str());
    EXPECT_EQ(w.size(), 511u);
    EXPECT_NE(w.text().back(), '}');
    EXPECT_TRUE(w.overflowed());
    w.write_member("more", 1);  // a full text stays full and still overflowed
    // Once the text is full, later writes add nothing, and the overflow flag stays set until
    // clear().
    EXPECT_EQ(w.size(), 511u);
    EXPECT_TRUE(w.overflowed());
    w.clear();
    EXPECT_FALSE(w.overflowed());

    // A text that fills its capacity exactly is complete and not reported.
    fstring_base<10, char> exact;
    json_writer fits(exact);
    // {"ab": 12} is exactly 10 characters, so it uses the whole capacity and is still complete.
    fits.write_member("ab", 12);  // {"ab": 12}
    EXPECT_EQ(fits.text(), "{\"ab\": 12}");
    EXPECT_FALSE(fits.overflowed());
    fits.push_back("9");  // cut: nothing but the separator fits
    EXPECT_TRUE(fits.overflowed());

    // An escape cut at the capacity may leave a lone backslash.
    fstring_base<8, char> tiny;
    json_writer cut(tiny);
    cut.write_member("a", "\"");
    EXPECT_EQ(cut.text(), "{\"a\": \"\\");
    EXPECT_TRUE(cut.overflowed());
}

// merge_members inserts the members of a whole object text; an empty object adds nothing, and
// count() rises by one per member merged, as the counts show.
TEST(JsonWriter, MergeAndAppendMembers) {
    fstring_base<63, char> text;
    json_writer w(text);
    w.write_member("a", 1);
    w.merge_members("{}");
    EXPECT_EQ(w.text(), "{\"a\": 1}");
    w.merge_members("{\"b\": 2}");
    EXPECT_EQ(w.text(), "{\"a\": 1, \"b\": 2}");
    EXPECT_EQ(w.count(), 2u);
    // append_members_of takes the members of the object found inside a longer text; the text
    // around it is ignored.
    w.append_members_of("prefix {\"c\": 3} suffix");
    EXPECT_EQ(w.text(), "{\"a\": 1, \"b\": 2, \"c\": 3}");
    w.append_members_of("{}");
    EXPECT_EQ(w.count(), 3u);

    fstring_base<31, char> array_text;
    json_writer array(array_text, 0, writer_kind::array);
    // For an array writer the same call takes the elements of an array text.
    array.append_members_of("[1]");
    array.append_members_of("[]");
    EXPECT_EQ(array.text(), "[1]");
    EXPECT_EQ(array.count(), 1u);

    fstring_base<16, char> small;
    json_writer full(small);
    full.write_member("a", 1);  // {"a": 1}
    // A merge that does not fit throws length_error with the fixed-text message.
    try {
        full.merge_members("{\"long\": 123456}");
        ADD_FAILURE() << "no exception";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "too many chars to insert");
    }
    EXPECT_EQ(full.text(), "{\"a\": 1, }");  // the separator went in; the closers came back
}

// insert_member_front and merge_members_front put members right after the opening brace, so later
// front inserts come first.
TEST(JsonWriter, FrontOperations) {
    fstring_base<63, char> text;
    json_writer w(text);
    w.insert_member_front("b", "2");
    EXPECT_EQ(w.text(), "{\"b\": 2}");
    w.insert_member_front("a", "1");
    EXPECT_EQ(w.text(), "{\"a\": 1, \"b\": 2}");
    w.merge_members_front("{\"z\": 0}");
    EXPECT_EQ(w.text(), "{\"z\": 0, \"a\": 1, \"b\": 2}");
    w.merge_members_front("{}");
    EXPECT_EQ(w.count(), 3u);

    fstring_base<31, char> array_text;
    json_writer array(array_text, 0, writer_kind::array);
    // push_front does the same for array elements.
    array.push_front("2");
    array.push_front("1");
    EXPECT_EQ(array.text(), "[1, 2]");

    fstring_base<8, char> small;
    json_writer full(small);
    // A front insert that cannot fit throws and leaves the text as it was, unlike the cut made by
    // appends.
    EXPECT_THROW(full.push_front("\"abcdefgh\""), std::length_error);
    EXPECT_EQ(full.text(), "{}");
    fstring_base<8, char> empty_text;
    // A plain writer has no brackets to insert after, so push_front throws out_of_range.
    json_writer plain(empty_text, 0, writer_kind::plain);
    try {
        plain.push_front("1");
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "index out of range");
    }
}

// The numbered writers own their fixed text; copy assignment and copy construction duplicate it,
// so later writes to the copy leave the source unchanged.
TEST(JsonWriter, ClearAssignAndOwningCopies) {
    json_writer_511 a;
    a.write_member("x", 1);
    json_writer_511 b;
    b = a;
    b.write_member("y", 2);
    EXPECT_EQ(a.text(), "{\"x\": 1}");
    EXPECT_EQ(b.text(), "{\"x\": 1, \"y\": 2}");
    // text() views the writer's own fixed text, not the source's.
    EXPECT_EQ(b.text().data(), b.fixed_text().c_str());
    json_writer_511 c(b);
    c.write_member("z", 3);
    EXPECT_EQ(b.text(), "{\"x\": 1, \"y\": 2}");
    EXPECT_EQ(c.text(), "{\"x\": 1, \"y\": 2, \"z\": 3}");

    // assign replaces the text only; count and depth keep their old values.
    c.assign("{\"q\": 5}");
    EXPECT_EQ(c.text(), "{\"q\": 5}");
    EXPECT_EQ(c.count(), 3u);  // count and depth unchanged
    // An empty assign resets the text to the kind's empty form and the count to zero.
    c.assign("");
    EXPECT_EQ(c.text(), "{}");
    EXPECT_EQ(c.count(), 0u);
    EXPECT_EQ(c.capacity(), 511u);

    fstring_base<31, char> array_text;
    json_writer array(array_text, 0, writer_kind::array);
    array.push_back("1");
    // clear on an array writer resets the text to "[]" and the count to zero.
    array.clear();
    EXPECT_EQ(array.text(), "[]");
    EXPECT_EQ(array.count(), 0u);
}

}  // namespace
