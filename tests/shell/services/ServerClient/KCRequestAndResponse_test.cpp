// tests/shell/services/ServerClient/KCRequestAndResponse_test.cpp: the three request forms
// (texts, ids, reply checks, arguments) and every jedis request against the stand-in
// server, which checks each request text with json.loads.
#include "shell/services/ServerClient/KCRequestAndResponse.h"

#include <gtest/gtest.h>

#include "tests/support/LocalServerStandin.h"
#include "tests/support/TestSupport.h"

using namespace KV_NAMESPACE;
using namespace ServerClient;
using kvtest::LocalServerStandin;
using Clock = std::chrono::steady_clock;

namespace {
// A stand-in local server with a table and a connected client of it.
struct Connected {
    // root is declared first, so the server and the client are made under it and destroyed before
    // it, the client before the server.
    kvtest::ScopedSystemRoot root;
    std::unique_ptr<LocalServerStandin> server;
    std::unique_ptr<KCServerClient> client;

    // table maps each action to the reply the server gives, and mode chooses how the server
    // behaves; the server is started before the client is made.
    explicit Connected(const nlohmann::json& table, const char* mode = "answer") {
        LocalServerStandin::Options options;
        options.settings = kvtest::SettingsFileOf(kLocalServer);
        options.table = table;
        options.mode = mode;
        server = std::make_unique<LocalServerStandin>(root.path() / "server", options);
        client = std::make_unique<KCServerClient>(kLocalServer, false);
    }
    // The requests the server received, parsed; every one must have passed json.loads.
    std::vector<nlohmann::json> Requests() const {
        std::vector<nlohmann::json> out;
        for (const auto& [text, valid] : server->Requests()) {
            // valid is the server's own verdict on each request text; a failure names that text.
            EXPECT_TRUE(valid) << text;
            out.push_back(nlohmann::json::parse(text));
        }
        return out;
    }
};

// Request ids are decimal text.
int NextId(std::string_view id) { return std::stoi(std::string(id)); }
}  // namespace

TEST(KCRequestAndResponse, RequestIdsCountPerForm) {
    KCRequestAndResponse511 a("x", "");
    KCRequestAndResponse511 b("x", "");
    KCRequestAndResponseJL c("x", "");
    KCRequestAndResponseJL d("x", "");
    // Two requests of the same form made one after the other get consecutive ids.
    EXPECT_EQ(NextId(b.GetRequestId()), NextId(a.GetRequestId()) + 1);
    EXPECT_EQ(NextId(d.GetRequestId()), NextId(c.GetRequestId()) + 1);
    KCRequestAndResponse e("x", "");
    KCRequestAndResponse f("x", "");
    // The nlohmann form's id appears only in its request text, as a string holding a number.
    const nlohmann::json te = nlohmann::json::parse(e.GetRequestText());
    const nlohmann::json tf = nlohmann::json::parse(f.GetRequestText());
    EXPECT_EQ(std::stoll(tf["request_id"].get<std::string>()), std::stoll(te["request_id"].get<std::string>()) + 1);
    // Given ids are kept, cut at 63 characters.
    KCRequestAndResponse511 given("x", std::string(70, '9'));
    // 70 nines in, 63 out.
    EXPECT_EQ(given.GetRequestId(), std::string(63, '9'));
}

TEST(KCRequestAndResponse, Texts511) {
    KCRequestAndResponse511 request("jedis.get", "5");
    // This form writes ", " and ": " between members, and "args" only once there is an argument.
    EXPECT_EQ(request.GetRequestText(), R"({"action": "jedis.get", "request_id": "5"})");
    // The quote inside the argument comes out escaped as \".
    request.AddArg("k\"ey");
    request.AddArg(true);
    request.AddArg(int32_t{-3});
    EXPECT_EQ(request.GetRequestText(), R"({"action": "jedis.get", "request_id": "5", "args": ["k\"ey", true, -3]})");

    // A copy keeps writing into its own text.
    KCRequestAndResponse511 copy(request);
    copy.AddArg(false);
    request.AddArg("own");
    EXPECT_EQ(copy.GetRequestText(), R"({"action": "jedis.get", "request_id": "5", "args": ["k\"ey", true, -3, false]})");
    EXPECT_EQ(request.GetRequestText(), R"({"action": "jedis.get", "request_id": "5", "args": ["k\"ey", true, -3, "own"]})");

    // An argument that would not fit in 511 characters is left out; the text stays JSON.
    request.AddArg(std::string(600, 'a'));
    EXPECT_EQ(request.GetRequestText(), R"({"action": "jedis.get", "request_id": "5", "args": ["k\"ey", true, -3, "own"]})");
    KCRequestAndResponse511 fresh("a", "1");
    fresh.AddArg(std::string(600, 'b'));  // not even "args" is left
    EXPECT_EQ(fresh.GetRequestText(), R"({"action": "a", "request_id": "1"})");
    // Each argument takes 12 more characters with its quotes and comma, so these cannot all fit;
    // those that don't are dropped and the text stays whole JSON.
    for (int i = 0; i < 100; ++i) request.AddArg("0123456789");
    EXPECT_LE(request.GetRequestText().size(), 511u);
    EXPECT_TRUE(nlohmann::json::accept(request.GetRequestText()));

    // Reset starts a new request and drops the arguments.
    request.Reset("kls.ping", "9");
    EXPECT_EQ(request.GetRequestText(), R"({"action": "kls.ping", "request_id": "9"})");
}

TEST(KCRequestAndResponse, TextsNlohmannAndJsonland) {
    KCRequestAndResponse nl("jedis.set", "12");
    nl.Args().push_back("k");
    nl.Args().push_back(int64_t{1} << 40);
    // The nlohmann form is compact with its keys in sorted order; 1 << 40 = 1099511627776 keeps
    // all 64 bits.
    EXPECT_EQ(nl.GetRequestText(), R"({"action":"jedis.set","args":["k",1099511627776],"request_id":"12"})");
    EXPECT_TRUE(nl.Request().is_null());  // written once, then forgotten
    // The text written once is returned again unchanged.
    EXPECT_EQ(nl.GetRequestText(), R"({"action":"jedis.set","args":["k",1099511627776],"request_id":"12"})");
    KCRequestAndResponse none;
    // Args hands back the "args" member as it stands, here the number 3.
    none.Request()["args"] = 3;  // a member of another type is kept
    EXPECT_EQ(none.Args(), 3);

    KCRequestAndResponseJL jl("jedis.hset", "4");
    jsonland::json_document doc;
    ASSERT_EQ(doc.parse(R"([[1, 2], {"k": null}, {"a": 1, "b": [2, 3.5]}, "s\n", true])"), 0);
    // Arrays spread their elements, objects spread key then value, and an array value inside an
    // object is spread too: {"b": [2, 3.5]} gives "b", 2, 3.5.
    jl.AddArgsFromJSON(doc);
    EXPECT_EQ(nlohmann::json::parse(jl.GetRequestText()),
              nlohmann::json::parse(R"({"action": "jedis.hset", "request_id": "4",
                                        "args": [1, 2, "k", null, "a", 1, "b", 2, 3.5, "s\n", true]})"));
    // Like the nlohmann form, the request node is dropped once the text is written.
    EXPECT_EQ(jl.Request().type(), jsonland::null_t);
}

TEST(KCRequestAndResponse, CheckReply) {
    KV_NEED_STANDIN();
    struct Case {
        const char* name;
        const char* reply;
        int jsonland;  // the code of the 511 and jsonland forms
        int nlohmann;
    };
    // Each reply is sent as raw text. A different or non-string request_id gives -1 when
    // error_code is present and 0 without it; a non-numeric error_code gives -1 against -6001, and
    // text that is not JSON gives 0 only in the jsonland forms.
    const Case cases[] = {
        {"success", R"({"results": [1], "error_code": 0, "request_id": "8"})", 0, 0},
        {"server error", R"({"error_code": -42, "request_id": "8"})", -42, -42},
        {"other request id", R"({"error_code": 0, "request_id": "9"})", -1, -1},
        {"request id of another type", R"({"error_code": 0, "request_id": 8})", -1, -1},
        {"other id without error_code", R"({"results": 1, "request_id": "9"})", 0, 0},
        {"error_code not a number", R"({"error_code": "bad"})", -1, -6001},
        {"not an object", R"([1, 2])", 0, 0},
        {"not JSON", "not json", 0, -6001},
        {"empty reply", "", 0, -6001},
    };
    nlohmann::json table = nlohmann::json::object();
    // Action "case.i" answers the raw reply of case i.
    for (size_t i = 0; i < std::size(cases); ++i) table["case." + std::to_string(i)] = {{"raw", cases[i].reply}};
    Connected s(table);
    ASSERT_EQ(s.client->GetError(), eNoErr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string action = "case." + std::to_string(i);
        KCRequestAndResponse511 a(action, "8");
        KCRequestAndResponseJL b(action, "8");
        KCRequestAndResponse n(action, "8");
        EXPECT_EQ(a.Execute(*s.client), c.jsonland);
        EXPECT_EQ(b.Execute(*s.client), c.jsonland);
        EXPECT_EQ(n.Execute(*s.client), c.nlohmann);
        // The reply text is kept exactly as received.
        EXPECT_EQ(a.GetReplyText(), c.reply);
    }
}

TEST(KCRequestAndResponse, ExchangesWithTheServer) {
    KV_NEED_STANDIN();
    // kls.other_id answers with a request_id that matches no request; kls.no_code also leaves
    // error_code out.
    Connected s(nlohmann::json::parse(R"({"kls.echo": {"results": [1, "two"]},
                                          "kls.other_id": {"results": 1, "request_id": "nope"},
                                          "kls.no_code": {"results": 5, "omit_error_code": true, "request_id": "nope"}})"));
    ASSERT_TRUE(s.server->IsListening());
    ASSERT_EQ(s.client->GetError(), eNoErr);

    KCRequestAndResponse511 a("kls.echo", "");
    EXPECT_EQ(a.Execute(*s.client), 0);
    ASSERT_EQ(a.GetResults().type(), jsonland::array_t);
    EXPECT_EQ(a.GetResults().children()[1].get_string(std::string_view()), "two");
    KCRequestAndResponseJL b("kls.other_id", "");
    // The reply's request_id does not match this request, so the code is -1.
    EXPECT_EQ(b.Execute(*s.client), -1);
    KCRequestAndResponse c("kls.echo", "");
    EXPECT_EQ(c.Execute(*s.client), 0);
    EXPECT_EQ(c.GetResults(), nlohmann::json::parse(R"([1, "two"])"));
    KCRequestAndResponse d("kls.unknown", "");
    // An action missing from the server's table comes back as -404.
    EXPECT_EQ(d.Execute(*s.client), -404);
    // ExecuteCheckingError without error_code in the reply: not parsed, the code stays.
    KCRequestAndResponseJL e("kls.no_code", "");
    // The code set beforehand survives, because the reply has no error_code to replace it.
    e.SetError(-5);
    EXPECT_EQ(e.ExecuteCheckingError(*s.client), -5);
    EXPECT_EQ(e.GetResults().type(), jsonland::no_value_t);
    EXPECT_NE(e.GetReplyText().find("\"results\": 5"), std::string::npos);

    // A request that nlohmann-json cannot write (no UTF-8) is not sent: -6001.
    KCRequestAndResponse bad("kls.echo", "");
    bad.Args().push_back(std::string("\xff\xfe"));
    EXPECT_EQ(bad.Execute(*s.client), eXMLParserFailed);

    const std::vector<nlohmann::json> requests = s.Requests();
    // Five requests, a to e; bad was never sent.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0], nlohmann::json::parse(a.GetRequestText()));
    EXPECT_EQ(requests[1]["action"], "kls.other_id");
    EXPECT_EQ(requests[1]["request_id"], std::string(b.GetRequestId()));
    // Index 3 is d, the fourth request in the order they were sent.
    EXPECT_EQ(requests[3]["action"], "kls.unknown");
}

TEST(KCRequestAndResponse, ClientNotConnectedSendsNothing) {
    kvtest::ScopedSystemRoot root;
    KCServerClient client(kLocalServer, false);  // no settings
    // Without a settings file the client holds eFMFileNotFound.
    ASSERT_EQ(client.GetError(), eFMFileNotFound);
    KCRequestAndResponse511 a("kls.ping", "");
    // Each form returns the client's error, sends nothing and keeps an empty reply.
    EXPECT_EQ(a.Execute(client), eFMFileNotFound);
    KCRequestAndResponseJL b("kls.ping", "");
    EXPECT_EQ(b.Execute(client), eFMFileNotFound);
    KCRequestAndResponse c("kls.ping", "");
    EXPECT_EQ(c.Execute(client), eFMFileNotFound);
    EXPECT_EQ(a.GetReplyText(), "");
}

TEST(KCRequestAndResponse, SilentAndClosingServers) {
    KV_NEED_STANDIN();
    // In "silent" the server never answers; in "close" it closes the connection.
    for (const char* mode : {"silent", "close"}) {
        SCOPED_TRACE(mode);
        Connected s(nlohmann::json::object(), mode);
        ASSERT_EQ(s.client->GetError(), eNoErr);
        const Clock::time_point start = Clock::now();
        KCRequestAndResponse511 a("kls.ping", "");
        // The 200 ms read timeout bounds the wait for a reply that does not come.
        a.SetReadTimeout(std::chrono::milliseconds(200));
        EXPECT_EQ(a.Execute(*s.client), 0);  // no reply: empty results, code 0
        EXPECT_EQ(a.GetReplyText(), "");
        EXPECT_EQ(a.GetResults().type(), jsonland::no_value_t);
        KCRequestAndResponse n("kls.ping", "");
        n.SetReadTimeout(std::chrono::milliseconds(200));
        EXPECT_EQ(n.Execute(*s.client), eXMLParserFailed);  // nlohmann cannot parse nothing
        // The whole pass of one mode must end well within 20 s.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    }
}

TEST(KCRequestAndResponse, ReplySeries) {
    KV_NEED_STANDIN();
    Connected s(nlohmann::json::parse(R"({"kls.scan": {"series": [{"results": 1, "last": false},
                                                                 {"results": 2},
                                                                 {"results": 3, "last": true}]}})"));
    ASSERT_EQ(s.client->GetError(), eNoErr);
    KCRequestAndResponseJL a("kls.scan", "");
    // Replies are read until one has "last": true, and the results of that reply, 3, are the ones
    // kept.
    EXPECT_EQ(a.ExecuteUntilLast(*s.client), 0);
    EXPECT_EQ(a.GetResults().get_int64(0), 3);
    KCRequestAndResponse511 b("kls.ping", "");  // a single reply without "last"
    b.SetReadTimeout(std::chrono::milliseconds(200));
    EXPECT_EQ(b.ExecuteUntilLast(*s.client), 0);  // ends when nothing more comes
}

TEST(KCRequestAndResponse, JedisRequests) {
    KV_NEED_STANDIN();
    Connected s(nlohmann::json::parse(R"({
        "jedis.get:n": {"results": [42]},
        "jedis.get:b": {"results": [true]},
        "jedis.get:s": {"results": ["text"]},
        "jedis.get:notarray": {"results": 5},
        "jedis.get:empty": {"results": []},
        "jedis.get:wrongtype": {"results": ["7"]},
        "jedis.hgetall:h": {"results": [["f1", "v1"], ["f2", 1, 2], "skipped", [7, true], ["q\"uote", null]]},
        "jedis.del": {"results": 1},
        "jedis.set": {"results": "OK"},
        "jedis.hset": {"results": 1}})"));
    ASSERT_EQ(s.client->GetError(), eNoErr);
    KCServerClient& c = *s.client;
    namespace wc = with_client;
    namespace nl = with_client::nlohmann_form;

    int32_t n = -1;
    // The getters take the first element of the results array: 42.
    EXPECT_EQ(wc::JedisGet(c, "n", n), 0);
    EXPECT_EQ(n, 42);
    n = -1;
    EXPECT_EQ(wc::JedisGet(c, "s", n), 0);
    // A string where a number is wanted gives 0.
    EXPECT_EQ(n, 0);  // not a number
    n = -1;
    EXPECT_EQ(wc::JedisGet(c, "notarray", n), 0);
    // Results that are not an array leave the variable untouched, and an empty array gives 0.
    EXPECT_EQ(n, -1);  // unchanged
    EXPECT_EQ(wc::JedisGet(c, "empty", n), 0);
    EXPECT_EQ(n, 0);
    bool b = false;
    // The boolean getter also sends the variable's current value as a second argument: false here,
    // true on the call after it, as the expected request list shows.
    EXPECT_EQ(wc::JedisGet(c, "b", b), 0);
    EXPECT_TRUE(b);
    EXPECT_EQ(wc::JedisGet(c, "n", b), 0);
    EXPECT_FALSE(b);  // only the boolean true counts
    std::string text = "old";
    EXPECT_EQ(wc::JedisGet(c, "s", text), 0);
    EXPECT_EQ(text, "text");
    EXPECT_EQ(wc::JedisGet(c, "n", text), 0);
    // A number where text is wanted gives "".
    EXPECT_EQ(text, "");
    // A missing key brings the server's -404.
    EXPECT_EQ(wc::JedisGet(c, "missing", text), -404);

    jsonland::json_node all;
    EXPECT_EQ(wc::JedisHGetAll(c, "h", all), 0);
    // Each array element gives a pair from its first two items (["f2", 1, 2] gives "f2": 1);
    // non-array elements are skipped, a non-string field becomes "", and null values stay.
    EXPECT_EQ(nlohmann::json::parse(all.dump()), nlohmann::json::parse(R"({"f1": "v1", "f2": 1, "": true, "q\"uote": null})"));
    EXPECT_TRUE(all.is_detached());  // outlives the reply

    EXPECT_EQ(wc::JedisDel(c, "k"), 0);
    EXPECT_EQ(wc::JedisSet(c, "k", std::string_view("v")), 0);
    EXPECT_EQ(wc::JedisSet(c, "k", int32_t{-7}), 0);
    EXPECT_EQ(wc::JedisSet(c, "k", true), 0);
    EXPECT_EQ(wc::JedisHSet(c, "h", "f", std::string_view("v")), 0);
    EXPECT_EQ(wc::JedisHSet(c, "h", "f", false), 0);
    // An object is flattened into field, value pairs, an array value spread: a, 1, b, 2, 3, c, x.
    EXPECT_EQ(wc::JedisHSet(c, "h", nlohmann::json::parse(R"({"a": 1, "b": [2, 3], "c": "x"})")), 0);

    int64_t big = 0;
    EXPECT_EQ(nl::JedisGet(c, "n", big), 0);
    EXPECT_EQ(big, 42);
    bool nb = false;
    EXPECT_EQ(nl::JedisGet(c, "b", nb), 0);
    EXPECT_TRUE(nb);
    KCFixedString<3> small;
    EXPECT_EQ(nl::JedisGet(c, "s", small), 0);
    // The fixed string keeps only 3 characters: "tex".
    EXPECT_STREQ(small.c_str(), "tex");
    // The nlohmann getters throw type_error where the wc getters would keep or reset the value:
    // results that are not an array, or a string where a number is wanted.
    EXPECT_THROW(nl::JedisGet(c, "notarray", big), nlohmann::json::type_error);
    EXPECT_THROW(nl::JedisGet(c, "wrongtype", big), nlohmann::json::type_error);
    EXPECT_EQ(nl::JedisSet(c, "k", std::string_view("v")), 0);
    EXPECT_EQ(nl::JedisSet(c, "k", int64_t{1} << 40), 0);
    EXPECT_EQ(nl::JedisSet(c, "k", false), 0);

    // What the server received, in order (every text passed json.loads).
    const std::vector<nlohmann::json> requests = s.Requests();
    std::vector<nlohmann::json> seen;
    for (const nlohmann::json& r : requests) {
        EXPECT_TRUE(r["request_id"].is_string());
        // Each request becomes [action, args], with null args when the request had none.
        seen.push_back({r["action"], r.contains("args") ? r["args"] : nlohmann::json()});
    }
    // The list holds every request in the order sent, one per call above, the -404 and throwing
    // calls included.
    const nlohmann::json expected = nlohmann::json::parse(R"([
        ["jedis.get", ["n"]], ["jedis.get", ["s"]], ["jedis.get", ["notarray"]], ["jedis.get", ["empty"]],
        ["jedis.get", ["b", false]], ["jedis.get", ["n", true]], ["jedis.get", ["s"]], ["jedis.get", ["n"]],
        ["jedis.get", ["missing"]], ["jedis.hgetall", ["h"]], ["jedis.del", ["k"]], ["jedis.set", ["k", "v"]],
        ["jedis.set", ["k", -7]], ["jedis.set", ["k", true]], ["jedis.hset", ["h", "f", "v"]],
        ["jedis.hset", ["h", "f", false]], ["jedis.hset", ["h", "a", 1, "b", 2, 3, "c", "x"]],
        ["jedis.get", ["n"]], ["jedis.get", ["b", false]], ["jedis.get", ["s"]], ["jedis.get", ["notarray"]],
        ["jedis.get", ["wrongtype"]], ["jedis.set", ["k", "v"]], ["jedis.set", ["k", 1099511627776]],
        ["jedis.set", ["k", false]]])");
    EXPECT_EQ(nlohmann::json(seen), expected);
}
