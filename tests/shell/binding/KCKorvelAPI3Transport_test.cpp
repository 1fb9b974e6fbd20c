// tests/shell/binding/KCKorvelAPI3Transport_test.cpp: sending API3 calls through a plug-in's
// KP_PluginAPI3: notifications, replies in the buffer and in the payload, direct
// functions, ready JSON texts and the API3 function-name list.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/KTErrCodes.h"
#include "tests/shell/binding/API3Standin.h"

namespace {

using namespace api3test;

// Checks the request envelope fields and the status a call returns.
TEST_F(API3Test, RequestCarriesTheInstanceHandleAndStatusIsThePluginsResult) {
    // An "error" member does not change the status: only m_Result is returned.
    mPlugin.Answer("InitAlg", 0, R"({"result": {}, "error": {"code": 1, "message": "x"}})");
    // The status is 0 despite the error member in the reply.
    EXPECT_EQ(mProxy.InitAlg(), 0);
    mPlugin.Answer("UpdateAlg", -7, R"({"result": {}})");
    EXPECT_EQ(mProxy.UpdateAlg(), -7);
    ASSERT_EQ(mPlugin.Count(), 2);
    // The first recorded call, which is InitAlg.
    const Seen seen = mPlugin.Call(0);
    EXPECT_TRUE(seen.envelopeOK) << seen.envelopeError;
    // The instance handle field carries the proxy's handle, compared as a 64-bit integer.
    EXPECT_EQ(seen.instanceHandle, reinterpret_cast<uint64_t>(mProxy.Handle()));
    EXPECT_EQ(seen.methodField, "InitAlg");
    EXPECT_TRUE(seen.isRequest);
    // A request offers a 1023-byte reply buffer; a notification offers none, as the next test
    // checks.
    EXPECT_EQ(seen.replyCapacity, 1023);
}

// A notification offers no reply buffer and reads nothing back, even when the plug-in writes a
// reply.
TEST_F(API3Test, NotificationsNeverReadReplies) {
    // The plug-in leaves a perfectly good reply in the payload: a notification ignores it.
    mPlugin.Answer("GetAlgXML", 5, nullptr, 0, {}, 0, std::string(R"({"result": {"a": 1}})"));
    // The second argument true makes this a notification, as the isRequest check below confirms.
    KCKorvelAPI3Call call("GetAlgXML", true);
    // The plug-in's status 5 is still returned.
    EXPECT_EQ(mProxy.SendAPI3Call(call), 5);
    // The reply document stays null and ReplyIsOK stays false, since no reply is read.
    EXPECT_EQ(call.ReplyDocument().type(), jsonland::null_t);
    EXPECT_FALSE(call.ReplyIsOK());
    EXPECT_FALSE(mPlugin.Last().isRequest);
    EXPECT_EQ(mPlugin.Last().replyCapacity, 0);
}

// A reply longer than the 1023-byte buffer must still arrive whole, here through the payload.
TEST_F(API3Test, LongReplyComesThroughThePayload) {
    std::string reply = R"({"jsonrpc": "2.0", "result": {"func-names": [)";
    std::vector<std::string> names;
    // Names are added from Method199 down to Method0, so the list arrives unsorted.
    for (int i = 199; i >= 0; --i) names.push_back("Method" + std::to_string(i));
    for (size_t i = 0; i < names.size(); ++i) reply += (i ? ", \"" : "\"") + names[i] + "\"";
    reply += "]}}";
    // Guards the premise: 200 names of about twelve characters each exceed 1023 bytes, so the
    // buffer alone cannot hold the reply.
    ASSERT_GT(reply.size(), 1023u);
    mPlugin.Answer("GetAllKorvelAPI3FunctionNames", 0, reply.c_str());
    EXPECT_EQ(mProxy.GetAllKorvelAPI3FunctionNames(), 0);
    ASSERT_EQ(mProxy.API3FunctionNames().size(), 200u);
    EXPECT_TRUE(mProxy.HasAPI3Function("Method0"));
    EXPECT_TRUE(mProxy.HasAPI3Function("Method199"));
    // The lookup is exact, so a name never sent is absent.
    EXPECT_FALSE(mProxy.HasAPI3Function("Method200"));
}

TEST_F(API3Test, ReplyBufferWithoutTerminatorCountsAsNoReply) {
    KCFixedString<31> name("unchanged");
    fixed::fstring_base<31, char> alg("unchanged");
    // The reply buffer is left without a terminator and nothing is put in the payload.
    mPlugin.Answer("GetAlgName", 0, nullptr, kKvAPI3NoTerminator);
    EXPECT_EQ(mProxy.GetAlgName(alg, 31), 0);
    // With nothing read, the output keeps its old contents and the status is still 0.
    EXPECT_EQ(alg.sv(), "unchanged");
    // With bytes in the payload, those are read as the reply instead.
    mPlugin.Answer("GetCurrentPresetName", 0, nullptr, kKvAPI3NoTerminator, {}, 0,
                   std::string(R"({"result": {"preset_name": "From payload"}})"));
    // The payload bytes supply the preset name.
    EXPECT_EQ(mProxy.GetCurrentPresetName(name), 0);
    EXPECT_STREQ(name.c_str(), "From payload");
}

TEST_F(API3Test, FunctionNamesAreSortedAndSearchedExactly) {
    EXPECT_FALSE(mProxy.HasAPI3Function("Ping"));  // empty until the plug-in answered
    mPlugin.Answer("GetAllKorvelAPI3FunctionNames", 0,
                   R"({"result": {"func-names": ["SetChunk", "GetChunk", "AddPluginSpecificAPI3Functions", 7, "Ping"]}})");
    EXPECT_EQ(mProxy.GetAllKorvelAPI3FunctionNames(), 0);
    const auto& list = mProxy.API3FunctionNames();
    // The entry 7 is not a string but is kept as an empty name, so the count stays 5.
    ASSERT_EQ(list.size(), 5u);
    // Sorting is byte-wise: the empty name comes first, then AddPluginSpecificAPI3Functions,
    // GetChunk, Ping and SetChunk.
    EXPECT_STREQ(list[0].c_str(), "");  // the number became an empty name
    EXPECT_STREQ(list[1].c_str(), "AddPluginSpecificAPI3Functions");
    EXPECT_STREQ(list[4].c_str(), "SetChunk");
    EXPECT_TRUE(mProxy.HasAPI3Function("GetChunk"));
    // Matching is case-sensitive, with no prefix or extension match, and null finds nothing.
    EXPECT_FALSE(mProxy.HasAPI3Function("getchunk"));
    EXPECT_FALSE(mProxy.HasAPI3Function("GetChunkSize"));
    EXPECT_FALSE(mProxy.HasAPI3Function("GetChun"));
    EXPECT_FALSE(mProxy.HasAPI3Function(nullptr));

    // A failed answer keeps the list.
    mPlugin.Answer("GetAllKorvelAPI3FunctionNames", 0, R"({"error": {"code": -1, "message": "busy"}})");
    EXPECT_EQ(mProxy.GetAllKorvelAPI3FunctionNames(), 0);
    EXPECT_EQ(mProxy.API3FunctionNames().size(), 5u);
    // A nonzero status also leaves the list in place, even when the reply holds a valid empty
    // list.
    mPlugin.Answer("GetAllKorvelAPI3FunctionNames", -2, R"({"result": {"func-names": []}})");
    EXPECT_EQ(mProxy.GetAllKorvelAPI3FunctionNames(), -2);
    EXPECT_EQ(mProxy.API3FunctionNames().size(), 5u);

    // The stand-in's own table declares what it serves.
    mPlugin.Reset();
    StandinProxy fresh;
    EXPECT_EQ(fresh.AddPluginSpecificAPI3Functions(), 0);
    EXPECT_EQ(fresh.GetAllKorvelAPI3FunctionNames(), 0);
    EXPECT_TRUE(fresh.HasAPI3Function("SetChunk"));
    // InitAlg is not in that table, so it is not listed.
    EXPECT_FALSE(fresh.HasAPI3Function("InitAlg"));
}

// Once a plug-in answers a call with a direct function, further calls of that method skip the JSON
// round trip.
TEST_F(API3Test, DirectFunctionsReplaceTheJsonRoundTrip) {
    // The first call is still sent as a request, and its answer hands back a direct function.
    mPlugin.Answer("DoIdleAlg", 0, nullptr, kKvAPI3DirectFunction);
    EXPECT_EQ(mProxy.DoIdleAlg(), 0);
    EXPECT_EQ(mPlugin.Count(), 1);
    // Later calls no longer send a request, so this answer is never used and -9 is never returned.
    mPlugin.Answer("DoIdleAlg", -9, nullptr);  // no longer asked
    void* handle = nullptr;
    EXPECT_EQ(mProxy.DoIdleAlg(), 0);
    EXPECT_EQ(mProxy.DoIdleAlg(), 0);
    // The count is still the single request from the first call.
    EXPECT_EQ(mPlugin.Count(), 1);
    // Both later calls went to the direct function, with the proxy's handle as its argument.
    EXPECT_EQ(mPlugin.DirectCalls(&handle), 2);
    EXPECT_EQ(handle, mProxy.Handle());

    // A plug-in that hands back no function keeps getting requests.
    mPlugin.Answer("MetersReadFromDSP", 3, nullptr);
    // Without a direct function, every call is a request, so Count goes from 1 to 3.
    EXPECT_EQ(mProxy.MetersReadFromDSP(), 3);
    EXPECT_EQ(mProxy.MetersReadFromDSP(), 3);
    EXPECT_EQ(mPlugin.Count(), 3);
    EXPECT_EQ(mPlugin.DirectCalls(nullptr), 2);
}

// For ready JSON texts, the proxy finds the method name itself, sends the text unchanged, and
// fills the reply only for requests.
TEST_F(API3Test, ReadyJsonTexts) {
    struct Case {
        const char* name;
        const char* text;
        int expected;
        bool sent;
        bool isRequest;
        const char* method;
    };
    // A method name shorter than two characters, a missing method or a too-short text returns
    // eNotImplemented and sends nothing.
    const Case cases[] = {
        {"notification", R"({"jsonrpc": "2.0", "method": "Ping", "params": {}})", 0, true, false, "Ping"},
        {"request", R"({"jsonrpc": "2.0", "method": "Ping", "params": {}, "id": 9})", 0, true, true, "Ping"},
        {"blanks around the colon", "{\"method\"  :\t\"Set_Value2\"}", 0, true, false, "Set_Value2"},
        {"one-character name", R"({"method": "A"})", eNotImplemented, false, false, ""},
        {"no method", R"({"jsonrpc": "2.0", "id": 1})", eNotImplemented, false, false, ""},
        {"short text", "{}", eNotImplemented, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mPlugin.Reset();
        // The sentinel shows whether the reply string was written.
        std::string reply = "before";
        EXPECT_EQ(mProxy.CallAPI3WithRawJSON(c.text, reply), c.expected);
        ASSERT_EQ(mPlugin.Count(), c.sent ? 1 : 0);
        if (!c.sent) {
            EXPECT_EQ(reply, "before");
            continue;
        }
        const Seen seen = mPlugin.Last();
        EXPECT_EQ(seen.request, c.text);  // passed unchanged
        EXPECT_EQ(seen.methodField, c.method);
        EXPECT_EQ(seen.isRequest, c.isRequest);
        if (c.isRequest)
            EXPECT_NE(reply.find("\"result\""), std::string::npos) << reply;
        else
            EXPECT_EQ(reply, "before");
    }
    std::string unused;
    // A null text is refused the same way.
    EXPECT_EQ(mProxy.CallAPI3WithRawJSON(nullptr, unused), eNotImplemented);
}

// Ready texts and their replies are not limited by the reply buffer.
TEST_F(API3Test, ReadyJsonReplyThroughThePayloadAndStatus) {
    // At over 2000 bytes, more than the 1023-byte buffer, this reply travels in the payload.
    const std::string longReply = R"({"result": ")" + std::string(2000, 'r') + "\"}";
    mPlugin.Answer("Ping", -4, longReply.c_str());
    std::string reply;
    const std::string text = R"({"method": "Ping", "id": 1, "params": {}})";
    EXPECT_EQ(mProxy.CallAPI3WithRawJSON(text.c_str(), reply), -4);
    // The whole reply text is handed back, and the plug-in's status -4 is returned.
    EXPECT_EQ(reply, longReply);
    // Texts longer than a request text pass unchanged.
    const std::string big = R"({"method": "Ping", "params": {"p": ")" + std::string(3000, 'p') + "\"}}";
    // The Ping answer still applies, so the status is -4 again.
    EXPECT_EQ(mProxy.CallAPI3WithRawJSON(big.c_str(), reply), -4);
    EXPECT_EQ(mPlugin.Last().request, big);
}

// The one-parameter helpers build the same envelope as the named operations.
TEST_F(API3Test, TransportHelpersSendOneParameter) {
    struct Case {
        const char* name;
        std::function<int(StandinProxy&)> call;
        const char* expected;
    };
    Utils::KCStMemObj data("abc", 3);
    // These are values at the top of their ranges: 4294967295 is the uint32 maximum, and 1 << 63 =
    // 9223372036854775808 must be written unsigned. The memory-object helper sends a notification
    // with empty params and the bytes in the payload.
    const Case cases[] = {
        {"CallAPI3", [](auto& p) { return p.CallAPI3("Custom"); },
         R"({"method": "Custom", "jsonrpc": "2.0", "id": ID, "params": {}})"},
        {"uint32", [](auto& p) { return p.CallAPI3WithUInt32("Custom", "n", 4294967295u); },
         R"({"method": "Custom", "jsonrpc": "2.0", "id": ID, "params": {"n": 4294967295}})"},
        {"uint64", [](auto& p) { return p.CallAPI3WithUInt64("Custom", "n", uint64_t{1} << 63); },
         R"({"method": "Custom", "jsonrpc": "2.0", "id": ID, "params": {"n": 9223372036854775808}})"},
        {"bool", [](auto& p) { return p.CallAPI3WithBool("Custom", "b", false); },
         R"({"method": "Custom", "jsonrpc": "2.0", "id": ID, "params": {"b": false}})"},
        {"memory object", [&](auto& p) { return p.CallAPI3WithMemObj("Custom", data); },
         R"({"method": "Custom", "jsonrpc": "2.0", "params": {}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(mProxy), 0);
        const Seen seen = mPlugin.Last();
        EXPECT_TRUE(seen.envelopeOK) << seen.envelopeError;
        EXPECT_EQ(WithoutId(seen.request), c.expected);
    }
    // The last case was the memory object, so its payload is checked after the loop.
    ASSERT_TRUE(mPlugin.Last().payloadIn);
    EXPECT_EQ(*mPlugin.Last().payloadIn, "abc");
    // The object still holds its three bytes after the call.
    EXPECT_EQ(data.GetPtrSize(), 3u);  // back with the caller
}

}  // namespace

namespace {

using namespace api3test;

// Copies and moves take the name list and the direct functions with them.
TEST_F(API3Test, CopiesKeepNamesAndDirectFunctions) {
    mPlugin.Answer("GetAllKorvelAPI3FunctionNames", 0, R"({"result": {"func-names": ["SetChunk", "GetChunk"]}})");
    mPlugin.Answer("DoIdleAlg", 0, nullptr, kKvAPI3DirectFunction);
    ASSERT_EQ(mProxy.GetAllKorvelAPI3FunctionNames(), 0);
    ASSERT_EQ(mProxy.DoIdleAlg(), 0);
    // Counts the requests sent so far: the name list and the first DoIdleAlg.
    const int sent = mPlugin.Count();

    StandinProxy copy(mProxy);
    EXPECT_TRUE(copy.HasAPI3Function("GetChunk"));
    // The copy already holds the direct function, so no request is sent.
    EXPECT_EQ(copy.DoIdleAlg(), 0);  // direct: nothing sent
    StandinProxy moved(std::move(copy));
    EXPECT_TRUE(moved.HasAPI3Function("SetChunk"));
    EXPECT_EQ(moved.DoIdleAlg(), 0);
    // Neither the copy nor the moved object sent anything.
    EXPECT_EQ(mPlugin.Count(), sent);
    // The two direct calls came from the copy and the moved object.
    EXPECT_EQ(mPlugin.DirectCalls(nullptr), 2);
}

}  // namespace
