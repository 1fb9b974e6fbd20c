// tests/shell/binding/KCKorvelAPI3Call_test.cpp: the API3 call record: envelope, text forms
// of parameter values, escaping, the request-text boundary, payload hand-over and the
// reading of replies.
#include "shell/binding/KCKorvelAPI3Call.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/KTErrCodes.h"
#include "tests/shell/binding/API3Standin.h"

using namespace kvKorvel;

// A request's id is the call record's own address printed as a decimal integer, so the expected
// text can only be built once the object exists; the comparison is on exact text, so the member
// order method, jsonrpc, id, params and the single space after each colon and comma are checked
// too.
TEST(KCKorvelAPI3Call, EnvelopeOfRequestAndNotification) {
    KCKorvelAPI3Call request("ChangeSampleRate", false);
    request.AddParam("sample_rate", uint32_t{48000});
    const std::string expected = "{\"method\": \"ChangeSampleRate\", \"jsonrpc\": \"2.0\", \"id\": " +
                                 std::to_string(reinterpret_cast<intptr_t>(&request)) +
                                 ", \"params\": {\"sample_rate\": 48000}}";
    EXPECT_EQ(std::string(request.m_RequestText), expected);
    EXPECT_NE(request.m_ReplyBuffer, nullptr);
    // The capacity is one less than the 1024 bytes a later test fills, which leaves the last byte
    // for a terminator.
    EXPECT_EQ(request.m_ReplyCapacity, 1023);
    EXPECT_EQ(request.m_Version, 1);
    EXPECT_EQ(request.m_Result, 0);
    EXPECT_EQ(request.m_BinaryData, 0u);
    EXPECT_EQ(request.m_DirectFunction, nullptr);
    EXPECT_EQ(request.m_MethodName.View(), "ChangeSampleRate");
    EXPECT_EQ(request.m_MethodName.m_Capacity, 63u);

    // A notification gets neither an id member nor a reply buffer, and with no parameters added
    // its params member is the empty object.
    KCKorvelAPI3Call notification("NotifyAutomationAllParams", true);
    EXPECT_STREQ(notification.m_RequestText,
                 "{\"method\": \"NotifyAutomationAllParams\", \"jsonrpc\": \"2.0\", \"params\": {}}");
    EXPECT_EQ(notification.m_ReplyBuffer, nullptr);
    EXPECT_EQ(notification.m_ReplyCapacity, 0);
}

// Offsets are measured as raw byte distances from the start of the record, so a field that is
// added, moved or resized in the fixed part changes these numbers and fails here.
TEST(KCKorvelAPI3Call, FixedPartLayout) {
    KCKorvelAPI3Call call("X", false);
    const char* base = reinterpret_cast<const char*>(&call);
    EXPECT_EQ(reinterpret_cast<const char*>(&call.m_BinaryData) - base, 40);
    EXPECT_EQ(reinterpret_cast<const char*>(&call.m_Payload) - base, 64);
    EXPECT_EQ(reinterpret_cast<const char*>(&call.m_MethodName) - base, 88);
    // The method-name field: capacity, length, characters.
    uint64_t head[2];
    // memcpy reads the two 64-bit words without relying on alignment; they hold the capacity 63
    // and the length 1, and the characters follow 16 bytes later, at 104.
    std::memcpy(head, base + 88, sizeof head);
    EXPECT_EQ(head[0], 63u);
    EXPECT_EQ(head[1], 1u);
    EXPECT_STREQ(base + 104, "X");
}

TEST(KCKorvelAPI3Call, TextFormOfEachValueKind) {
    struct Case {
        const char* name;
        std::function<void(KCKorvelAPI3Call&)> add;
        const char* params;
    };
    // Integers of every width print in full, extremes included; floats and doubles print with at
    // most six fractional digits, trailing zeros dropped down to one, so 1e-9 becomes 0.0 and
    // 0.1234567 becomes 0.123457; an infinite double and a null text pointer both become null, and
    // raw JSON goes in compact, without spaces.
    const Case cases[] = {
        {"int32", [](auto& c) { c.AddParam("v", int32_t{-2147483647 - 1}); }, "{\"v\": -2147483648}"},
        {"uint32", [](auto& c) { c.AddParam("v", uint32_t{4294967295u}); }, "{\"v\": 4294967295}"},
        {"int16", [](auto& c) { c.AddParam("v", int16_t{-32768}); }, "{\"v\": -32768}"},
        {"uint64", [](auto& c) { c.AddParam("v", uint64_t{18446744073709551615ull}); }, "{\"v\": 18446744073709551615}"},
        {"int64", [](auto& c) { c.AddParam("v", std::numeric_limits<int64_t>::min()); }, "{\"v\": -9223372036854775808}"},
        {"float 1.5", [](auto& c) { c.AddParam("v", 1.5f); }, "{\"v\": 1.5}"},
        {"float 960", [](auto& c) { c.AddParam("v", 960.0f); }, "{\"v\": 960.0}"},
        {"double 0.25", [](auto& c) { c.AddParam("v", 0.25); }, "{\"v\": 0.25}"},
        {"double 3.0", [](auto& c) { c.AddParam("v", 3.0); }, "{\"v\": 3.0}"},
        {"double -1.0", [](auto& c) { c.AddParam("v", -1.0); }, "{\"v\": -1.0}"},
        {"double 1e-9", [](auto& c) { c.AddParam("v", 1e-9); }, "{\"v\": 0.0}"},
        {"double rounded", [](auto& c) { c.AddParam("v", 0.1234567); }, "{\"v\": 0.123457}"},
        {"double infinite", [](auto& c) { c.AddParam("v", HUGE_VAL); }, "{\"v\": null}"},
        {"bools", [](auto& c) { c.AddParam("t", true); c.AddParam("f", false); }, "{\"t\": true, \"f\": false}"},
        {"text", [](auto& c) { c.AddParam("v", "a\"b\\c\nd\te\b\f\r"); }, "{\"v\": \"a\\\"b\\\\c\\nd\\te\\b\\f\\r\"}"},
        {"other control bytes", [](auto& c) { c.AddParam("v", "\x01\x1f"); }, "{\"v\": \"\\u0001\\u001f\"}"},
        {"bytes above 127 unchanged", [](auto& c) { c.AddParam("v", "\xc3\xa9"); }, "{\"v\": \"\xc3\xa9\"}"},
        {"stray bytes become characters", [](auto& c) { c.AddParam("v", "a\xe9" "b\xc3"); },
         "{\"v\": \"a\xc3\xa9" "b\xc3\x83\"}"},
        {"overlong form and surrogate", [](auto& c) { c.AddParam("v", "\xc0\xaf\xed\xa0\x80"); },
         "{\"v\": \"\xc3\x80\xc2\xaf\xc3\xad\xc2\xa0\xc2\x80\"}"},
        {"key that is not UTF-8", [](auto& c) { c.AddParam("\xff", true); }, "{\"\xc3\xbf\": true}"},
        {"FourCC above 127", [](auto& c) { c.AddFourCCParam("v", 0xFF414243u); }, "{\"v\": \"\xc3\xbf" "ABC\"}"},
        {"null text", [](auto& c) { c.AddParam("v", static_cast<const char*>(nullptr)); }, "{\"v\": null}"},
        {"string view", [](auto& c) { c.AddParam("v", std::string_view("q\"")); }, "{\"v\": \"q\\\"\"}"},
        {"FourCC", [](auto& c) { c.AddFourCCParam("v", 0x61626364u); }, "{\"v\": \"abcd\"}"},
        {"FourCC with a zero byte", [](auto& c) { c.AddFourCCParam("v", 0x61620064u); }, "{\"v\": \"ab\"}"},
        {"FourCC with a quote", [](auto& c) { c.AddFourCCParam("v", 0x61226364u); }, "{\"v\": \"a\\\"cd\"}"},
        {"raw JSON", [](auto& c) { c.AddRawParam("v", nlohmann::json::parse(R"({"a": [1, 2]})")); },
         "{\"v\": {\"a\":[1,2]}}"},
        {"escaped keys", [](auto& c) { c.AddParam("k\"\\\n\x02", int32_t{1}); }, "{\"k\\\"\\\\\\n\\u0002\": 1}"},
    };
    // Each case builds a notification, so the expected text holds no address-based id and can be
    // written out in full.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KCKorvelAPI3Call call("M", true);
        c.add(call);
        EXPECT_EQ(std::string(call.m_RequestText),
                  std::string("{\"method\": \"M\", \"jsonrpc\": \"2.0\", \"params\": ") + c.params + "}");
        // None of these short requests comes near the 1023-character limit, so the overflow flag
        // must stay clear.
        EXPECT_FALSE(call.RequestOverflowed());
    }
}

// The method name is escaped like any value and cut to the 63 characters its field holds: a
// 70-character name keeps 63, and the request text carries that cut name.
TEST(KCKorvelAPI3Call, MethodNameIsEscapedAndCutAt63) {
    KCKorvelAPI3Call tab("Get\tName\"", true);
    EXPECT_STREQ(tab.m_RequestText, "{\"method\": \"Get\\tName\\\"\", \"jsonrpc\": \"2.0\", \"params\": {}}");

    const std::string longName(70, 'm');
    KCKorvelAPI3Call cut(longName.c_str(), true);
    EXPECT_EQ(cut.m_MethodName.m_Length, 63u);
    EXPECT_EQ(std::string(cut.m_MethodName.m_Chars), std::string(63, 'm'));
    EXPECT_NE(std::string(cut.m_RequestText).find("\"" + std::string(63, 'm') + "\""), std::string::npos);
}

// This constructor moves the memory object's bytes into the record's payload and leaves the
// caller's object empty; when the record is destroyed, whatever the payload then holds goes back
// to that same object.
TEST(KCKorvelAPI3Call, PayloadTravelsInTheRecordAndComesBack) {
    Utils::KCStMemObj mine("chunk", 5);
    {
        KCKorvelAPI3Call call("SetChunk", mine, false);
        EXPECT_TRUE(mine.Empty());
        ASSERT_EQ(call.m_Payload.GetPtrSize(), 5u);
        EXPECT_EQ(std::memcmp(call.m_Payload.GetPtr(), "chunk", 5), 0);
        ASSERT_EQ(call.m_Payload.Assign("reply!", 6), 0);  // what the plug-in leaves
    }
    // Checked after the closing brace, so it is the record's destruction that returned the 6 reply
    // bytes.
    ASSERT_EQ(mine.GetPtrSize(), 6u);
    EXPECT_EQ(std::memcmp(mine.GetPtr(), "reply!", 6), 0);
}

// A reply buffer the test fills as a plug-in would, then reads back.
TEST(KCKorvelAPI3Call, WhichRepliesAreOK) {
    struct Case {
        const char* name;
        const char* reply;
        int32_t status;
        bool ok;
    };
    // OK needs status 0, text that parses as an object, and a result member, null allowed, with no
    // error member; an array, a parse failure or empty text are all not OK.
    const Case cases[] = {
        {"result", R"({"jsonrpc": "2.0", "result": {"a": 1}, "id": 1})", 0, true},
        {"result null", R"({"result": null})", 0, true},
        {"result and error", R"({"result": {}, "error": {"code": 1, "message": "x"}})", 0, false},
        {"error only", R"({"error": {"code": 1, "message": "x"}})", 0, false},
        {"no result", R"({"jsonrpc": "2.0"})", 0, false},
        {"not an object", R"([{"result": 1}])", 0, false},
        {"status not 0", R"({"result": {}})", -1, false},
        {"unparsable", R"({"result": )", 0, false},
        {"empty", "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KCKorvelAPI3Call call("M", false);
        std::strcpy(call.m_ReplyBuffer, c.reply);
        call.m_Result = c.status;
        // TakeReply parses the buffer and ReplyIsOK reads what it left, so the order matters.
        call.TakeReply();
        EXPECT_EQ(call.ReplyIsOK(), c.ok);
    }
}

TEST(KCKorvelAPI3Call, ReplyWithoutTerminatorIsEmptyAndPayloadIsReadInstead) {
    KCKorvelAPI3Call call("M", false);
    // All 1024 bytes are non-zero, so no terminator lies within the buffer; TakeReply then treats
    // the reply as empty and writes a zero at its start.
    std::memset(call.m_ReplyBuffer, '{', 1024);
    call.TakeReply();
    EXPECT_EQ(call.m_ReplyBuffer[0], 0);
    EXPECT_FALSE(call.ReplyIsOK());

    KCKorvelAPI3Call viaPayload("M", false);
    std::memset(viaPayload.m_ReplyBuffer, 'x', 1024);
    const std::string reply = R"({"result": {"n": 7}})";
    // With the reply buffer unterminated, the payload bytes are parsed as the reply instead.
    ASSERT_EQ(viaPayload.m_Payload.Assign(reply.data(), reply.size()), 0);
    viaPayload.TakeReply();
    ASSERT_TRUE(viaPayload.ReplyIsOK());
    EXPECT_EQ(viaPayload.ResultNode()["n"].get_int64(0), 7);
}

// ReadError returns the error object and keeps its message cut to 255 characters, so a
// 300-character message comes back as its first 255.
TEST(KCKorvelAPI3Call, ReadErrorKeepsTheMessageCutAt255) {
    KCKorvelAPI3Call call("M", false);
    const std::string message(300, 'e');
    const std::string reply = R"({"error": {"code": 3, "message": ")" + message + "\"}}";
    std::strcpy(call.m_ReplyBuffer, reply.c_str());
    call.TakeReply();
    EXPECT_EQ(call.ReadError()["code"].get_int64(0), 3);
    EXPECT_EQ(std::string_view(call.ErrorMessage()), message.substr(0, 255));

    KCKorvelAPI3Call none("M", false);
    std::strcpy(none.m_ReplyBuffer, R"({"error": {"code": 3}})");
    none.TakeReply();
    // ErrorMessage reads what ReadError kept, so ReadError must run first; an error without a
    // message leaves it empty.
    none.ReadError();
    EXPECT_TRUE(none.ErrorMessage().empty());
}

// The request text holds 1023 characters: a request that fits exactly is sent, one more
// character and it is refused before it reaches the plug-in.
using RequestText = api3test::API3Test;

TEST_F(RequestText, Boundary) {
    for (size_t extra : {0u, 1u}) {
        SCOPED_TRACE(extra);
        KCKorvelAPI3Call call("SetTrackName", false);
        const size_t before = call.RequestText().size();
        // The parameter adds "track_name": "" (16 characters) plus the name inside the params
        // braces with no separator, so a name of 1023 − before − 16 characters makes the text
        // exactly 1023 long, and extra = 1 makes it 1024.
        const std::string name(1023 - before - std::strlen("\"track_name\": \"\"") + extra, 'n');
        call.AddParam("track_name", name.c_str());
        const int calls = mPlugin.Count();
        const int status = mProxy.SendAPI3Call(call);
        if (extra == 0) {
            EXPECT_FALSE(call.RequestOverflowed());
            EXPECT_EQ(call.RequestText().size(), 1023u);
            EXPECT_EQ(status, 0);
            ASSERT_EQ(mPlugin.Count(), calls + 1);
            EXPECT_TRUE(mPlugin.Last().envelopeOK) << mPlugin.Last().envelopeError;
            EXPECT_EQ(mPlugin.Last().request.size(), 1023u);
        } else {
            EXPECT_TRUE(call.RequestOverflowed());
            EXPECT_EQ(status, eMemBuffTooShort);
            EXPECT_EQ(mPlugin.Count(), calls);  // nothing reached the plug-in
            EXPECT_FALSE(call.ReplyIsOK());
        }
    }
}

// Once cut, a request stays refused, whatever is added after.
TEST_F(RequestText, OverflowedRequestStaysRefused) {
    // The 1100-character text alone exceeds the limit; the small parameter after it would fit on
    // its own, yet the flag stays set and sending is still refused.
    KCKorvelAPI3Call call("M", false);
    call.AddParam("big", std::string(1100, 'b').c_str());
    call.AddParam("small", int32_t{1});
    EXPECT_TRUE(call.RequestOverflowed());
    EXPECT_EQ(mProxy.SendAPI3Call(call), eMemBuffTooShort);
    EXPECT_EQ(mPlugin.Count(), 0);
}
