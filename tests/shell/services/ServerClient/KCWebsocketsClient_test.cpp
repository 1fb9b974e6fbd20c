// tests/shell/services/ServerClient/KCWebsocketsClient_test.cpp: the WebSocket client
// against the stand-in server: handshake headers, messages, a refused handshake, a server
// that closes or drops the connection, one that never answers.
#include "shell/services/ServerClient/KCWebsocketsClient.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "tests/support/LocalServerStandin.h"
#include "tests/support/TestSupport.h"

using namespace KV_NAMESPACE;
using kvtest::LocalServerStandin;
using Clock = std::chrono::steady_clock;

namespace {
LocalServerStandin::Options WithMode(const char* mode) {
    LocalServerStandin::Options options;
    options.mode = mode;
    return options;
}
}  // namespace

TEST(KCWebsocketsClient, HandshakeHeadersAndOneExchange) {
    KV_NEED_STANDIN();
    kvtest::TempDir dir;
    LocalServerStandin server(dir.path(), WithMode("answer"));
    ASSERT_TRUE(server.IsListening());

    KCWebsocketsClient client("127.0.0.1", server.PortText(), "/");
    ASSERT_TRUE(client.IsOpen());
    EXPECT_EQ(client.GetHost(), "127.0.0.1");  // the stored host is not changed by the handshake
    ASSERT_EQ(client.Write(R"({"action": "kls.ping", "request_id": "41"})"), eNoErr);
    std::string reply;
    ASSERT_EQ(client.Read(reply), eNoErr);
    EXPECT_EQ(nlohmann::json::parse(reply), nlohmann::json::parse(R"({"results": "pong", "error_code": 0, "request_id": "41"})"));

    std::vector<nlohmann::json> log = server.Log();
    ASSERT_FALSE(log.empty());
    ASSERT_TRUE(log[0].contains("handshake"));
    // The Host header carries host:port as sent in the handshake.
    EXPECT_EQ(log[0]["handshake"]["host"], "127.0.0.1:" + server.PortText());
    EXPECT_EQ(log[0]["handshake"]["user_agent"], "Boost.Beast/351 websocket-client-coro");
    EXPECT_EQ(log[0]["handshake"]["path"], "/");

    // A second connection through the same object: the Host header does not grow.
    client.ResetEndpointAndConnect("127.0.0.1", server.PortText(), "/again");
    ASSERT_TRUE(client.IsOpen());
    client.Close();
    EXPECT_FALSE(client.IsOpen());
    log = server.Log();
    ASSERT_TRUE(log.back().contains("handshake")) << log.back().dump();
    EXPECT_EQ(log.back()["handshake"]["host"], "127.0.0.1:" + server.PortText());
    EXPECT_EQ(log.back()["handshake"]["path"], "/again");

    // Read and write on the closed stream.
    std::string kept = "kept";
    EXPECT_EQ(client.Read(kept), eCommSocketDisconnected);
    EXPECT_EQ(kept, "kept");
    EXPECT_EQ(client.Write("x"), eCommSocketDisconnected);
}

TEST(KCWebsocketsClient, EmptyMessageAndLongMessage) {
    KV_NEED_STANDIN();
    kvtest::TempDir dir;
    LocalServerStandin server(dir.path(), WithMode("answer"));
    ASSERT_TRUE(server.IsListening());
    KCWebsocketsClient client("127.0.0.1", server.PortText(), "/");
    ASSERT_TRUE(client.IsOpen());
    std::string reply;
    ASSERT_EQ(client.Write(""), eNoErr);  // not JSON: the stand-in answers -32700
    ASSERT_EQ(client.Read(reply), eNoErr);
    EXPECT_EQ(nlohmann::json::parse(reply)["error_code"], -32700);
    // A 300000-character id sent through WriteText must come back whole, so a long message is
    // neither cut off nor split across reads.
    const std::string longId(300000, '7');
    ASSERT_EQ(client.WriteText(R"({"action": "kls.ping", "request_id": ")" + longId + "\"}"), eNoErr);
    ASSERT_EQ(client.Read(reply), eNoErr);
    EXPECT_EQ(nlohmann::json::parse(reply)["request_id"], longId);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The empty message is recorded but not parsed; the long one is parsed.
    EXPECT_EQ(requests[0].first, "");
    EXPECT_FALSE(requests[0].second);
    EXPECT_TRUE(requests[1].second);
}

TEST(KCWebsocketsClient, RefusedHandshakeAndUnreachableEndpoints) {
    KV_NEED_STANDIN();
    kvtest::TempDir dir;
    LocalServerStandin server(dir.path(), WithMode("reject"));
    ASSERT_TRUE(server.IsListening());
    // A rejected handshake leaves the client closed straight from its constructor, and reads fail
    // without touching the reply.
    KCWebsocketsClient refused("127.0.0.1", server.PortText(), "/");
    EXPECT_FALSE(refused.IsOpen());
    std::string reply = "kept";
    EXPECT_EQ(refused.Read(reply), eCommSocketDisconnected);
    EXPECT_EQ(reply, "kept");
    refused.Close();  // nothing to close

    struct Case {
        const char* name;
        const char* host;
        std::string port;
    };
    // A free port that nobody listens on: bind one and let it go.
    boost::asio::io_context context;
    // Binding port 0 lets the system choose a free port; closing the acceptor releases it, so a
    // connect to it is refused.
    boost::asio::ip::tcp::acceptor probe(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const std::string freePort = std::to_string(probe.local_endpoint().port());
    probe.close();
    // Every endpoint must fail in the constructor. The port row adds 20 zeros to show that the
    // stored port text is kept to at most 15 characters.
    const Case cases[] = {
        {"refused connection", "127.0.0.1", freePort},
        {"host that does not resolve", "no-such-host.invalid", "80"},
        {"port text cut at 15 characters", "127.0.0.1", server.PortText() + std::string(20, '0')},
        {"empty endpoint", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KCWebsocketsClient client(c.host, c.port, "/");
        EXPECT_FALSE(client.IsOpen());
        EXPECT_LE(client.GetPort().size(), 15u);
    }
}

TEST(KCWebsocketsClient, NeverOpenedClientDoesNothing) {
    // A default-constructed client has no stream; Close does nothing, and Read and Write only
    // return the disconnected code.
    KCWebsocketsClient client;
    EXPECT_FALSE(client.IsOpen());
    client.Close();
    std::string reply = "kept";
    EXPECT_EQ(client.Read(reply), eCommSocketDisconnected);
    EXPECT_EQ(reply, "kept");
    EXPECT_EQ(client.Write("x"), eCommSocketDisconnected);
}

TEST(KCWebsocketsClient, ServerClosesOrDropsMidStream) {
    KV_NEED_STANDIN();
    // Whether the server closes properly or drops the socket, the write succeeds, the read fails,
    // and the client marks itself closed.
    for (const char* mode : {"close", "drop"}) {
        SCOPED_TRACE(mode);
        kvtest::TempDir dir;
        LocalServerStandin server(dir.path(), WithMode(mode));
        ASSERT_TRUE(server.IsListening());
        KCWebsocketsClient client("127.0.0.1", server.PortText(), "/");
        ASSERT_TRUE(client.IsOpen());
        ASSERT_EQ(client.Write(R"({"action": "kls.ping", "request_id": "1"})"), eNoErr);
        std::string reply = "kept";
        EXPECT_EQ(client.Read(reply), eCommSocketDisconnected);
        EXPECT_EQ(reply, "kept");
        EXPECT_FALSE(client.IsOpen());
        EXPECT_EQ(client.Write("again"), eCommSocketDisconnected);
    }
}

TEST(KCWebsocketsClient, SilentServerTimesOut) {
    KV_NEED_STANDIN();
    kvtest::TempDir dir;
    LocalServerStandin server(dir.path(), WithMode("silent"));
    ASSERT_TRUE(server.IsListening());
    KCWebsocketsClient client("127.0.0.1", server.PortText(), "/");
    ASSERT_TRUE(client.IsOpen());
    ASSERT_EQ(client.Write(R"({"action": "kls.ping", "request_id": "1"})"), eNoErr);
    std::string reply = "kept";
    const Clock::time_point start = Clock::now();
    // This read uses the given 300 ms time-out; when it runs out, the client closes itself and
    // keeps the reply as it was.
    EXPECT_EQ(client.Read(reply, std::chrono::milliseconds(300)), eCommSocketDisconnected);
    // Well below the 60 s default: the given time-out was the one waited for.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(reply, "kept");
    EXPECT_FALSE(client.IsOpen());
}

TEST(KCWebsocketsClient, ServerThatNeverAnswersTheHandshake) {
    // A listening socket that is never accepted: the kernel completes the TCP connection,
    // nobody answers the handshake. The connection gives up after its 5 s.
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor listener(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const std::string port = std::to_string(listener.local_endpoint().port());
    const Clock::time_point start = Clock::now();
    KCWebsocketsClient client("127.0.0.1", port, "/");
    EXPECT_FALSE(client.IsOpen());
    // The bound is loose: it only shows that the handshake gives up well before a hang would.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
}
