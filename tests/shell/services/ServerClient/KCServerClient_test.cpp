// tests/shell/services/ServerClient/KCServerClient_test.cpp: the server client: settings
// files, the per-kind facts, connecting to a running stand-in, starting a stand-in server
// bundle and stopping it by its process id.
#include "shell/services/ServerClient/KCServerClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "shell/services/ServerClient/KCRequestAndResponse.h"
#include "tests/support/LocalServerStandin.h"
#include "tests/support/TestSupport.h"

using namespace KV_NAMESPACE;
using ServerClient::KCServerClient;
using kvtest::LocalServerStandin;
using Clock = std::chrono::steady_clock;

namespace {
using kvtest::SettingsFileOf;

// Writes the given text as the settings file for one server kind, creating its folder first so the
// write works under a fresh root. An existing file is overwritten, which the loop in SettingsFiles
// relies on from row to row.
void WriteSettings(int32_t kind, const std::string& text) {
    const std::filesystem::path file = SettingsFileOf(kind);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

std::filesystem::path ExecutableFile(const KCServerClient& client) {
    FM::KCStPath exe(eLocalDomain, eKorvelAppDataFolder, client.GetServerExecutablePath().c_str());
    return kvtest::HostPathOf(exe.GetNativePathString().c_str());
}
}  // namespace

// Checks the fixed facts each kind carries, and what a kind outside the two known ones gets: the
// unknown name, a null ping action, an empty executable path and zero attempts.
TEST(KCServerClient, PerKindFacts) {
    kvtest::ScopedSystemRoot root;
    KCServerClient plugin(ServerClient::kPluginServer, false);
    KCServerClient local(ServerClient::kLocalServer, false);
    KCServerClient other(7, false);
    EXPECT_STREQ(plugin.GetServerName(), "KORVEL_PLUGIN_SERVER");
    EXPECT_STREQ(local.GetServerName(), "KORVEL_LOCAL_SERVER");
    EXPECT_STREQ(other.GetServerName(), "UKNOWN SERVER");
    EXPECT_STREQ(plugin.GetPingAction(), "kps.ping");
    EXPECT_STREQ(local.GetPingAction(), "kls.ping");
    EXPECT_EQ(other.GetPingAction(), nullptr);
    EXPECT_STREQ(plugin.GetHostKey().c_str(), "url");
    EXPECT_STREQ(plugin.GetPortKey().c_str(), "port");
    EXPECT_STREQ(local.GetHostKey().c_str(), "dravik_url");
    EXPECT_STREQ(local.GetPortKey().c_str(), "dravik_port");
    EXPECT_STREQ(plugin.GetServerExecutablePath().c_str(),
                 "KorvelPluginServer\\KorvelPluginServerV15.2.bundle\\Contents\\Win64\\KorvelPluginServer.exe");
    EXPECT_STREQ(local.GetServerExecutablePath().c_str(),
                 "KorvelLocalServer\\KorvelLocalServer.bundle\\Contents\\Win64\\KorvelLocalServer.exe");
    EXPECT_STREQ(other.GetServerExecutablePath().c_str(), "");
    EXPECT_EQ(plugin.GetNumberOfAttempts(), 600);
    EXPECT_EQ(local.GetNumberOfAttempts(), 50);
    EXPECT_EQ(other.GetNumberOfAttempts(), 0);
    // The plug-in server's folder name carries the version suffix.
    const std::string pluginSettings = plugin.GetSettingsPath().GetNativePathString().c_str();
    // The rest of the path depends on the scoped root, so only the versioned folder and the file
    // name are checked.
    EXPECT_NE(pluginSettings.find("V15.2\\settings.txt"), std::string::npos) << pluginSettings;
    const FM::KCStPath localFolder(eUserLocalDomain, eKorvelLocalServerConfigFolder);
    // The local server's settings file sits in its config folder in the user-local domain; the two
    // are compared as paths, not as text.
    EXPECT_TRUE(local.GetSettingsPath() == FM::KCStPath(localFolder, "settings.txt"));
    // Without settings nothing is connected.
    EXPECT_EQ(local.GetError(), eFMFileNotFound);
    EXPECT_FALSE(local.HasWebsocketsClient());
}

TEST(KCServerClient, SettingsFiles) {
    kvtest::ScopedSystemRoot root;
    // One row per settings file: the kind it is written for, the file text, the code ReadSettings
    // must return, and the host and port text it must leave behind.
    struct Case {
        const char* name;
        int32_t kind;
        const char* text;
        int code;  // of ReadSettings
        const char* host;
        const char* port;
    };
    // Every failing row returns -1039 and leaves host and port empty, so a bad file never yields
    // half an endpoint. The rows cover a missing port, wrong JSON types, non-JSON text, a
    // non-object, the other kind's key names, a port of 70000 and an empty file.
    const Case cases[] = {
        {"local server", 1, R"({"dravik_url": "127.0.0.1", "dravik_port": 7001, "other": [1]})", 0, "127.0.0.1", "7001"},
        {"plug-in server", 0, R"({"url": "localhost", "port": 6500})", 0, "localhost", "6500"},
        {"url without port", 0, R"({"url": "127.0.0.1"})", -1039, "", ""},
        {"port as a text", 1, R"({"dravik_url": "127.0.0.1", "dravik_port": "7001"})", -1039, "", ""},
        {"host as a number", 1, R"({"dravik_url": 7, "dravik_port": 7001})", -1039, "", ""},
        {"not JSON", 1, "dravik_url=127.0.0.1", -1039, "", ""},
        {"no object", 1, "[1, 2]", -1039, "", ""},
        {"the other kind's keys", 1, R"({"url": "127.0.0.1", "port": 7001})", -1039, "", ""},
        {"port out of range", 1, R"({"dravik_url": "127.0.0.1", "dravik_port": 70000})", -1039, "", ""},
        {"empty file", 1, "", -1039, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings(c.kind, c.text);
        KCServerClient client(c.kind, false);
        // The constructor has already read the file once; calling ReadSettings again returns its
        // code directly.
        EXPECT_EQ(client.ReadSettings(), c.code);
        EXPECT_EQ(client.GetHost(), c.host);
        EXPECT_EQ(client.GetPortText(), c.port);
        // Removing the file checks that a missing file gives file-not-found, and it leaves no
        // stale file for a later row of the same kind.
        std::filesystem::remove(SettingsFileOf(c.kind));
        EXPECT_EQ(client.ReadSettings(), eFMFileNotFound);
    }
}

TEST(KCServerClient, ConnectsToRunningServerAndPings) {
    KV_NEED_STANDIN();
    kvtest::ScopedSystemRoot root;
    for (int32_t kind : {ServerClient::kPluginServer, ServerClient::kLocalServer}) {
        SCOPED_TRACE(kind);
        LocalServerStandin::Options options;
        options.kind = kind == ServerClient::kLocalServer ? "local" : "plugin";
        options.settings = SettingsFileOf(kind);
        LocalServerStandin server(root.path() / ("server" + std::to_string(kind)), options);
        ASSERT_TRUE(server.IsListening());

        KCServerClient client(kind, false);
        ASSERT_EQ(client.GetError(), eNoErr);
        EXPECT_EQ(client.GetPortNumber(), server.Port());
        EXPECT_EQ(client.BuildURL().sv(), "ws://127.0.0.1:" + server.PortText());
        EXPECT_TRUE(client.Ping());
        // An empty request sends the kind's error text, so that the server answers.
        std::string reply;
        // Exchange with an empty request writes the kind's error action instead; requests[1] below
        // shows that it arrived as {"action": "kls.error"} for the local kind.
        client.Exchange("", reply);
        EXPECT_FALSE(reply.empty());

        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        // The second member of each recorded request is false for a message that is not JSON, as
        // the empty write in the WebSocket tests shows, so both must be true here.
        for (const auto& r : requests) EXPECT_TRUE(r.second) << r.first;
        const nlohmann::json ping = nlohmann::json::parse(requests[0].first);
        EXPECT_EQ(ping["action"], kind == ServerClient::kLocalServer ? "kls.ping" : "kps.ping");
        EXPECT_EQ(requests[1].first, kind == ServerClient::kLocalServer ? R"({"action": "kls.error"})"
                                                                       : R"({"action": "kps.error"})");
        // After Disconnect the client reports the disconnected code, and Ping fails.
        client.Disconnect();
        EXPECT_EQ(client.GetError(), eCommSocketDisconnected);
        EXPECT_FALSE(client.Ping());
    }
}

TEST(KCServerClient, PingFailsOnAServerError) {
    KV_NEED_STANDIN();
    kvtest::ScopedSystemRoot root;
    LocalServerStandin::Options options;
    options.settings = SettingsFileOf(ServerClient::kLocalServer);
    options.table = {{"kls.ping", {{"results", nullptr}, {"error_code", -77}}}};
    LocalServerStandin server(root.path() / "server", options);
    ASSERT_TRUE(server.IsListening());
    KCServerClient client(ServerClient::kLocalServer, true);
    ASSERT_EQ(client.GetError(), eNoErr);
    EXPECT_FALSE(client.Ping());
    EXPECT_EQ(client.GetError(), -77);
    // From now on every request fails at once with that code, and nothing is sent.
    ServerClient::KCRequestAndResponse511 request("jedis.get", "");
    // A request executed on a client that holds an error returns that code before writing, which
    // is why the server still records only the ping.
    EXPECT_EQ(request.Execute(client), -77);
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(KCServerClient, ServerThatGoesAwayGivesEmptyReplies) {
    KV_NEED_STANDIN();
    kvtest::ScopedSystemRoot root;
    LocalServerStandin::Options options;
    options.settings = SettingsFileOf(ServerClient::kLocalServer);
    options.mode = "drop";
    LocalServerStandin server(root.path() / "server", options);
    ASSERT_TRUE(server.IsListening());
    KCServerClient client(ServerClient::kLocalServer, false);
    ASSERT_EQ(client.GetError(), eNoErr);
    std::string reply = "before";
    client.Exchange(R"({"action": "kls.ping", "request_id": "1"})", reply);
    EXPECT_EQ(reply, "before");  // a failed read leaves the reply as it was
    EXPECT_EQ(client.GetError(), eNoErr);  // a connected client keeps its code
    reply.clear();
    // The second exchange runs on the dropped connection; the reply was cleared beforehand, so the
    // empty result is not a kept value.
    client.Exchange(R"({"action": "kls.ping", "request_id": "2"})", reply);
    EXPECT_EQ(reply, "");
}

TEST(KCServerClient, NobodyListening) {
    kvtest::ScopedSystemRoot root;
    // A port nobody listens on.
    WriteSettings(ServerClient::kLocalServer, R"({"dravik_url": "127.0.0.1", "dravik_port": 1})");
    KCServerClient plain(ServerClient::kLocalServer, false);
    // Without starting, a refused connect gives the generic error, but the WebSocket client object
    // is kept.
    EXPECT_EQ(plain.GetError(), eGenericErr);
    EXPECT_TRUE(plain.HasWebsocketsClient());
    // No server executable to start: unreachable at once.
    const Clock::time_point start = Clock::now();
    // With starting allowed and no executable under the root, the constructor fails with -11003
    // and StartServer fails with file-not-found. The clock check confirms that neither waits
    // through its attempts.
    KCServerClient started(ServerClient::kLocalServer, true);
    EXPECT_EQ(started.GetError(), -11003);
    EXPECT_EQ(started.StartServer(), eFMFileNotFound);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

TEST(KCServerClient, StartsTheServerBundleAndTheServerStopsByItsProcessId) {
    KV_NEED_STANDIN();
    kvtest::ScopedSystemRoot root;
    // The probe only supplies the executable path. It has no settings and may not start a server,
    // so it connects to nothing.
    KCServerClient probe(ServerClient::kLocalServer, false);
    const std::filesystem::path exe = ExecutableFile(probe);
    const std::filesystem::path log = exe.parent_path() / "standin.log";
    kvtest::WriteStandinServerBundle(exe, "local", SettingsFileOf(ServerClient::kLocalServer), log);

    // No settings yet: the client starts the bundle's executable and waits for the
    // settings that the server writes once it listens.
    KCServerClient client(ServerClient::kLocalServer, true);
    ASSERT_EQ(client.GetError(), eNoErr);
    EXPECT_TRUE(client.Ping());
    const auto lines = kvtest::ReadLogLines(log);
    ASSERT_FALSE(lines.empty());
    // The last log line of the started server must hold the ping, which shows the client reached
    // the process it launched.
    EXPECT_EQ(lines.back()["request"].get<std::string>().find("kls.ping") != std::string::npos, true);

    // Stop it by the process id it published, and check that it no longer answers.
    std::ifstream in(SettingsFileOf(ServerClient::kLocalServer));
    const nlohmann::json settings = nlohmann::json::parse(in);
    // The server writes its process id into the same settings file the client reads host and port
    // from.
    const int pid = settings.at("pid").get<int>();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kvtest::RunAndWait({"/bin/kill", "-TERM", std::to_string(pid)}), 0);
    bool stopped = false;
    // Polls up to 100 times, 100 ms apart (about 10 s in all), with fresh clients that may not
    // start a server, until one fails with the generic connect error.
    for (int i = 0; i < 100 && !stopped; ++i) {
        KCServerClient again(ServerClient::kLocalServer, false);
        stopped = again.GetError() == eGenericErr;
        if (!stopped)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(stopped);
    std::string reply;
    // The first client still holds its old connection; an exchange on it now gives an empty reply.
    client.Exchange(R"({"action": "kls.ping", "request_id": "9"})", reply);
    EXPECT_EQ(reply, "");
}

// The process-wide accessors keep one client per kind. The same kind returns the same object and
// different kinds return different objects, even for an unknown kind such as 5.
TEST(KCServerClient, ProcessWideClientsArePerKind) {
    kvtest::ScopedSystemRoot root;  // no settings, no servers: each fails at once
    KCServerClient& local = ServerClient::GetLocalServerClient();
    KCServerClient& plugin = ServerClient::GetServerClient(ServerClient::kPluginServer);
    EXPECT_EQ(&ServerClient::GetServerClient(ServerClient::kLocalServer), &local);
    EXPECT_NE(&plugin, &local);
    EXPECT_EQ(plugin.GetKind(), ServerClient::kPluginServer);
    EXPECT_EQ(local.GetKind(), ServerClient::kLocalServer);
    EXPECT_EQ(ServerClient::GetServerClient(5).GetKind(), 5);
    EXPECT_EQ(&ServerClient::GetServerClient(5), &ServerClient::GetServerClient(5));
}

TEST(KCServerClient, ConcurrentExchangesNeverInterleave) {
    KV_NEED_STANDIN();
    kvtest::ScopedSystemRoot root;
    LocalServerStandin::Options options;
    options.settings = SettingsFileOf(ServerClient::kLocalServer);
    options.table = nlohmann::json::parse(R"({"kls.slow": {"results": 1, "delay_ms": 2}})");
    LocalServerStandin server(root.path() / "server", options);
    ASSERT_TRUE(server.IsListening());
    KCServerClient client(ServerClient::kLocalServer, false);
    ASSERT_EQ(client.GetError(), eNoErr);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                // Ids such as "2-7" are unique per thread and request, so a reply meant for
                // another request is caught by its id.
                const std::string id = std::to_string(t) + "-" + std::to_string(i);
                ServerClient::KCRequestAndResponseJL request("kls.slow", id);
                if (request.Execute(client) != eNoErr) ++mismatches;  // -1 for another's reply
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
    // All 40 requests reached the server, so none was dropped or failed early.
    EXPECT_EQ(server.Requests().size(), 40u);
}
