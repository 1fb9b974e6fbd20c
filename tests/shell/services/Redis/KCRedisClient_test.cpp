// tests/shell/services/Redis/KCRedisClient_test.cpp: the client's configuration file,
// its registration under the instance key and the system information it writes.
#include "shell/services/Redis/KCRedisClient.h"

#include "platform/Process.h"
#include "tests/shell/services/RedisTestSupport.h"

using namespace kvKorvel;
using namespace kvredistest;

namespace {

TEST(KCRedisClient, ConfigurationFile) {
    struct Case {
        const char* name;
        const char* text;  // null: no file
        bool enabled;
        int port;
        const char* host;
    };
    const Case cases[] = {
        {"no file", nullptr, false, 63179, "127.0.0.1"},
        {"empty file", "", true, 63179, "127.0.0.1"},
        {"port and bind", "port 7000\nbind 10.0.0.5 ::1\n", true, 7000, "10.0.0.5"},
        {"commented port", "# port 7000\n", true, 63179, "127.0.0.1"},
        {"indented", "   port 6400\n\tbind 127.0.0.2\n", true, 6400, "127.0.0.2"},
        // The server applies the last of several lines; so does the client.
        {"last port wins", "port 7001\nport 7002\nbind 127.0.0.3\nbind 127.0.0.4\n", true, 7002, "127.0.0.4"},
        {"out of range port", "port 99999999999\n", true, 63179, "127.0.0.1"},
        {"bind of IPv6 only", "bind ::1\n", true, 63179, "127.0.0.1"},
        {"other words", "portable 1\nrebind 127.0.0.9\nport\n", true, 63179, "127.0.0.1"},
        {"CRLF lines", "port 7100\r\nbind 127.0.0.5\r\n", true, 7100, "127.0.0.5"},
        // Include files are not followed (the included file would say 9999).
        {"include", "include INCLUDED\nport 7200\n", true, 7200, "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null text takes the else branch. There, under a scoped system root, no configuration
        // file exists, as its first expectation asserts.
        if (c.text) {
            ScopedRedisConfig config(c.text);
            // The INCLUDED file is written beside the configuration in every case. Only the
            // "include" case names it, and its port 9999 must not appear.
            std::ofstream(config.HostFile().parent_path() / "INCLUDED") << "port 9999\n";
            // A fresh client per case, so nothing read for an earlier case carries over.
            Redis::KCRedisClient client("n", "k");
            // Only the configuration is read. Connect is never called in these cases, so they need
            // no server.
            client.ReadConfiguration();
            EXPECT_EQ(client.IsEnabled(), c.enabled);
            EXPECT_EQ(client.GetPort(), c.port);
            EXPECT_STREQ(client.GetHost().c_str(), c.host);
        } else {
            kvtest::ScopedSystemRoot root;
            Redis::KCRedisClient client("n", "k");
            EXPECT_FALSE(Redis::KCRedisClient::ConfigurationFileExists());
            client.Connect();  // no file: nothing is attempted
            EXPECT_FALSE(client.IsEnabled());
            // Without a file the error stays kRedisNotConnected, not the kRedisConnectFailed
            // reported when a file exists but no server answers.
            EXPECT_EQ(client.GetError(), Redis::kRedisNotConnected);
            EXPECT_EQ(client.GetPort(), c.port);
        }
    }
}

// The default path is the server's own configuration file under the local application-data folder.
// Setting another path redirects the read, and a null path goes back to the default.
TEST(KCRedisClient, ConfigurationPathIsTheServersFile) {
    kvtest::ScopedSystemRoot root;
    const FM::KCStPath path = Redis::KCRedisClient::DefaultConfigurationPath();
    EXPECT_STREQ(path.GetPathString().c_str(), "C:\\ProgramData\\Korvel Audio\\Redis\\korvel-redis-server.conf");
    EXPECT_EQ(path, FM::KCStPath(eLocalDomain, eKorvelAppDataFolder, "Redis\\korvel-redis-server.conf"));
    Redis::KCRedisClient client("n", "k");
    kvtest::TempDir dir;
    std::ofstream(dir.path() / "other.conf") << "port 7300\n";
    std::u16string wide;
    // The temporary file's path reaches the client as UTF-8 text, converted from the UTF-16 form
    // FromHostPath produces.
    kvplat::FromHostPath((dir.path() / "other.conf").string(), wide);
    std::string text;
    kvplat::Utf16ToUtf8(wide, text);
    client.SetConfigurationPath(text.c_str());
    client.ReadConfiguration();
    EXPECT_TRUE(client.IsEnabled());
    EXPECT_EQ(client.GetPort(), 7300);
    // A null path drops the override, so the client again reports the default computed above.
    client.SetConfigurationPath(nullptr);
    EXPECT_EQ(client.GetConfigurationPath(), path);
}

// The client registers under its key, names its connection after it, writes the system
// information, and on disconnect moves the key to the inactive set and deletes its hash.
TEST(KCRedisClient, RegistersAndLeaves) {
    KV_REQUIRE_REDIS_SERVER();
    // A private server starts with no instance counter, which is why the first key below ends in
    // 1.
    PrivateRedisServer server;
    ScopedRedisConfig config(server.ConfText());
    RawRedis raw(server.Port());
    // The monitor starts before Connect so that the registration commands are captured.
    Monitor monitor(server.Port());
    Redis::KCRedisClient client("My Shell", "active shells");
    client.Connect();
    ASSERT_TRUE(client.IsConnected());
    // The registration as the server received it (only this client talks to this server).
    auto sent = monitor.Take(raw.AddressOf(client.GetKey()));
    // The five commands, in order: draw a number from the counter, name the connection, take the
    // key out of the inactive set, add it to the active set, then write the information hash.
    ASSERT_EQ(sent.size(), 5u);
    // The key is "kv:", then the second constructor argument, then the first, then the instance
    // number. Spaces become underscores and empty parts are left out. ("My Shell", "active
    // shells") gives this key, ("second", "") gives "kv:second:N" and ("", "") gives "kv:N".
    const std::string k = "kv:active_shells:My_Shell:1";
    EXPECT_EQ(sent[0], (std::vector<std::string>{"INCRBY", "kv:instance_counter", "1"}));
    EXPECT_EQ(sent[1], (std::vector<std::string>{"CLIENT", "SETNAME", k}));
    EXPECT_EQ(sent[2], (std::vector<std::string>{"SREM", "kv:deactive_instances", k}));
    EXPECT_EQ(sent[3], (std::vector<std::string>{"SADD", "kv:active_instances", k}));
    // HMSET carries the command, the key and one field-value pair for each of the 13 fields listed
    // below: 2 + 26 = 28 arguments.
    EXPECT_EQ(sent[4].size(), 2u + 2u * 13u);
    EXPECT_EQ(sent[4][0], "HMSET");
    EXPECT_EQ(sent[4][1], k);
    // First connection to a server whose counter does not exist yet.
    EXPECT_STREQ(client.GetKey(), "kv:active_shells:My_Shell:1");
    const std::string key = client.GetKey();
    EXPECT_FALSE(raw.AddressOf(key).empty());
    EXPECT_EQ(raw.Int({"SISMEMBER", "kv:active_instances", key}), 1);
    EXPECT_EQ(raw.Int({"SISMEMBER", "kv:deactive_instances", key}), 0);
    EXPECT_EQ(raw.Str({"GET", "kv:instance_counter"}), "1");
    const std::vector<std::string> fields = raw.Arr({"HKEYS", key});
    // The fields are expected in the order the client writes them.
    EXPECT_EQ(fields, (std::vector<std::string>{"redis key", "process id", "application path", "redis config file", "ARCH",
                                                "operating system", "kvNS", "compilation time", "build configuration",
                                                "kUseBkgConsole", "endian", "compiler", "initialization time"}));
    EXPECT_EQ(raw.Str({"HGET", key, "redis key"}), key);
    EXPECT_EQ(raw.Str({"HGET", key, "process id"}), std::to_string(kvplat::GetCurrentProcessId()));
    // This field holds the Windows form of the configuration path, not the host path used to
    // create the file.
    EXPECT_EQ(raw.Str({"HGET", key, "redis config file"}), config.WindowsFile());
    EXPECT_EQ(raw.Str({"HGET", key, "ARCH"}), "64");
    EXPECT_EQ(raw.Str({"HGET", key, "kvNS"}), "kvKorvelV15_10_46");
    EXPECT_EQ(raw.Str({"HGET", key, "endian"}), "__LITTLE_ENDIAN__");
    // Both times change from run to run, so only their lengths are compared against sample strings
    // of the expected format.
    EXPECT_EQ(raw.Str({"HGET", key, "compilation time"}).size(), std::string("Dec 14 2026-13:49:55").size());
    EXPECT_EQ(raw.Str({"HGET", key, "initialization time"}).size(), std::string("2026/12/14-13:49:55").size());
    // The application path is the running test executable, whose name contains "services_tests".
    EXPECT_NE(raw.Str({"HGET", key, "application path"}).find("services_tests"), std::string::npos);

    const std::string address = raw.AddressOf(key);
    // This Take empties what was collected for the address, so the next Take holds only the
    // disconnect's commands.
    monitor.Take(address);
    client.Disconnect();
    EXPECT_EQ(client.GetError(), Redis::kRedisNotConnected);
    // The shared active set is not among the deleted keys.
    EXPECT_EQ(monitor.Take(address), (std::vector<std::vector<std::string>>{
                                         {"SMOVE", "kv:active_instances", "kv:deactive_instances", key}, {"DEL", key}}));
    EXPECT_EQ(raw.Int({"SISMEMBER", "kv:active_instances", key}), 0);
    EXPECT_EQ(raw.Int({"SISMEMBER", "kv:deactive_instances", key}), 1);
    EXPECT_FALSE(raw.Exists(key));
    EXPECT_EQ(raw.Str({"GET", "kv:instance_counter"}), "1");  // never lowered
    // A new connection draws a new number; its key leaves the inactive set on connect.
    client.Connect();
    // The counter went from 1 to 2, so a reconnect gets a new key instead of reusing the old one.
    EXPECT_STREQ(client.GetKey(), "kv:active_shells:My_Shell:2");
}

// Both clients draw from the one counter on the shared run server. The later Connect gets the
// larger number, whatever other tests drew before.
TEST(KCRedisClient, KeysOfTwoClients) {
    KV_REQUIRE_REDIS();
    ScopedRedisConfig config;
    RawRedis raw;
    // The first client lives on the heap so that reset() can destroy it in the middle of the test.
    auto first = std::make_unique<Redis::KCRedisClient>("", "");
    Redis::KCRedisClient second("second", "");
    first->Connect();
    second.Connect();
    ASSERT_TRUE(first->IsConnected());
    ASSERT_TRUE(second.IsConnected());
    EXPECT_EQ(std::string(first->GetKey()), "kv:" + std::to_string(first->GetInstanceNumber()));
    EXPECT_EQ(std::string(second.GetKey()), "kv:second:" + std::to_string(second.GetInstanceNumber()));
    EXPECT_GT(second.GetInstanceNumber(), first->GetInstanceNumber());
    const std::string firstKey = first->GetKey(), secondKey = second.GetKey();
    EXPECT_EQ(raw.Int({"SISMEMBER", "kv:active_instances", firstKey}), 1);
    EXPECT_EQ(raw.Int({"SISMEMBER", "kv:active_instances", secondKey}), 1);
    first.reset();  // the destructor disconnects
    EXPECT_EQ(raw.Int({"SISMEMBER", "kv:deactive_instances", firstKey}), 1);
    EXPECT_FALSE(raw.Exists(firstKey));
    // Destroying one client leaves the other's hash and its active-set membership in place.
    EXPECT_TRUE(raw.Exists(secondKey));
    EXPECT_EQ(raw.Int({"SISMEMBER", "kv:active_instances", secondKey}), 1);
}

// A server that asks for a password: the client sends AUTH with the file's password; a
// wrong one is a failed connect, not a connection whose every command fails.
TEST(KCRedisClient, PasswordFromTheConfiguration) {
    KV_REQUIRE_REDIS_SERVER();
    // The password contains a space and is quoted in the configuration, so the client must read
    // the quoted text as one value.
    PrivateRedisServer server("requirepass \"s3cret pw\"\n");
    server.SetPassword("s3cret pw");
    {
        ScopedRedisConfig config(server.ConfText());
        Redis::KCRedisClient client("pw", "");
        client.Connect();
        ASSERT_TRUE(client.IsConnected());
        EXPECT_EQ(client.GetError(), 0);
        // The raw connection needs the same password to look at the key.
        RawRedis raw(server.Port(), "s3cret pw");
        EXPECT_TRUE(raw.Exists(client.GetKey()));
    }
    {
        std::string text = server.ConfText();
        text += "requirepass wrong\n";  // the last line wins
        ScopedRedisConfig config(text);
        Redis::KCRedisClient client("pw", "");
        client.Connect();
        EXPECT_FALSE(client.IsConnected());
        // A rejected password is reported with the same code as an unreachable server.
        EXPECT_EQ(client.GetError(), Redis::kRedisConnectFailed);
    }
}

// The file names the killed server's port. The client counts as enabled, yet the connect fails and
// no key is assigned.
TEST(KCRedisClient, NoServerBehindTheFile) {
    KV_REQUIRE_REDIS_SERVER();
    PrivateRedisServer server;
    ScopedRedisConfig config(server.ConfText());
    server.Kill();
    Redis::KCRedisClient client("n", "k");
    client.Connect();
    EXPECT_TRUE(client.IsEnabled());
    EXPECT_EQ(client.GetError(), Redis::kRedisConnectFailed);
    EXPECT_STREQ(client.GetKey(), "");
    // Disconnecting after a failed connect leaves the error at kRedisNotConnected.
    client.Disconnect();
    EXPECT_EQ(client.GetError(), Redis::kRedisNotConnected);
}

}  // namespace
