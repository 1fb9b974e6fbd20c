// tests/shell/services/Redis/KCRedisValues_test.cpp: values read from and written to the
// places a YAML description names, checked through a connection of the test's own.
#include <yaml-cpp/yaml.h>

#include "shell/services/Redis/KCRedisConnection.h"
#include "tests/shell/services/RedisTestSupport.h"

using namespace kvKorvel;
using namespace kvredistest;

namespace {

// Each test gets its own system root, the connection under test (conn) on the run's server, and a
// raw hiredis connection (raw) that checks the server's state from outside; every key goes through
// K so tests that share the server never touch each other's keys.
struct Values : ::testing::Test {
    kvtest::ScopedSystemRoot root;
    Redis::KCRedisConnection conn;
    RawRedis raw;
    // Built when the fixture is constructed, inside the running test, so the prefix carries that
    // test's name, e.g. "kvtest:<pid>:SinksReceiveTheData:1:".
    std::string p = UniquePrefix();

    // KV_REQUIRE_REDIS skips the test when the run has no server; ASSERT_TRUE ends it when Connect
    // failed, so the tests below can assume a live connection.
    void SetUp() override {
        KV_REQUIRE_REDIS();
        conn.SetHostAndPort("127.0.0.1", RedisEnv::Get().port);
        conn.Connect();
        ASSERT_TRUE(conn.IsConnected());
        // Only "work" is created here; SinksReceiveTheData writes C:\work\out\v.txt, so it also
        // checks that the file sink creates the missing "out" folder.
        std::filesystem::create_directories(root.DriveC() / "work");
    }
    std::string K(const char* s) const { return p + s; }
    YAML::Node Yaml(const std::string& text) { return YAML::Load(text); }
    /// A Windows path of a file in the system root's drive C:.
    std::string WinFile(const char* name) { return std::string("C:\\") + name; }
    // The host-side path of the same file that WinFile names as C:\name.
    std::filesystem::path HostFile(const char* name) { return root.DriveC() / name; }
};

TEST_F(Values, SinksReceiveTheData) {
    // One description names every sink kind, so a single WriteValue has to deliver the same bytes
    // to all of them.
    const std::string desc = "{key: " + K("k") + ", hash-name: " + K("h") + ", hash-key: f, list-left: " + K("l") +
                             ", list-right: " + K("r") + ", set: " + K("s") + ", path: 'C:\\work\\out\\v.txt'}";
    EXPECT_EQ(conn.WriteValue(std::string("the value"), Yaml(desc)), 0);
    EXPECT_EQ(raw.Str({"GET", K("k")}), "the value");
    EXPECT_EQ(raw.Str({"HGET", K("h"), "f"}), "the value");
    EXPECT_EQ(raw.Arr({"LRANGE", K("l"), "0", "-1"}), (std::vector<std::string>{"the value"}));
    EXPECT_EQ(raw.Arr({"LRANGE", K("r"), "0", "-1"}), (std::vector<std::string>{"the value"}));
    EXPECT_EQ(raw.Arr({"SMEMBERS", K("s")}), (std::vector<std::string>{"the value"}));
    EXPECT_EQ(ScopedRedisConfig::ReadFile((root.DriveC() / "work" / "out" / "v.txt").string()), "the value");
    // After WriteValue returns, no reply to the commands it sent is left unread on the connection.
    EXPECT_EQ(conn.GetPendingReplies(), 0u);
    // Lists grow at their own end.
    EXPECT_EQ(conn.WriteValue(std::string("second"), Yaml("{list-left: " + K("l") + ", list-right: " + K("r") + "}")), 0);
    // The left list gets the new value at its head and the right list at its tail: ["second", "the
    // value"] against ["the value", "second"].
    EXPECT_EQ(raw.Arr({"LRANGE", K("l"), "0", "-1"}), (std::vector<std::string>{"second", "the value"}));
    EXPECT_EQ(raw.Arr({"LRANGE", K("r"), "0", "-1"}), (std::vector<std::string>{"the value", "second"}));
    // Keys, hashes and sets are tracked (deleted at disconnect); lists are not.
    conn.Disconnect();
    EXPECT_FALSE(raw.Exists(K("k")));
    EXPECT_FALSE(raw.Exists(K("h")));
    EXPECT_FALSE(raw.Exists(K("s")));
    EXPECT_TRUE(raw.Exists(K("l")));
    // The lists survive Disconnect, so the test deletes them itself to leave the shared server
    // clean.
    raw.Int({"DEL", K("l"), K("r")});
}

TEST_F(Values, PublishAndSetTogether) {
    RawRedis subscriber;
    // Subscribing before the write matters: a published message reaches only clients subscribed at
    // that moment. This reply is the subscription confirmation, not a message.
    redisReply* r = subscriber.Command({"SUBSCRIBE", K("ch")});
    ASSERT_NE(r, nullptr);
    freeReplyObject(r);
    EXPECT_EQ(conn.WriteValue(std::string("news"), Yaml("{set: " + K("s") + ", publish: " + K("ch") + "}")), 0);
    void* reply = nullptr;
    // Blocks for the next push on the subscriber, bounded by the 5 s timeout RawRedis sets.
    ASSERT_EQ(redisGetReply(subscriber.Context(), &reply), REDIS_OK);
    auto* m = static_cast<redisReply*>(reply);
    // A pub/sub message arrives as ["message", channel, payload], so element 2 is the payload.
    ASSERT_EQ(m->elements, 3u);
    EXPECT_EQ(std::string(m->element[2]->str), "news");
    freeReplyObject(reply);
    EXPECT_EQ(raw.Int({"SISMEMBER", K("s"), "news"}), 1);
}

TEST_F(Values, StdoutSink) {
    ::testing::internal::CaptureStdout();
    const int result = conn.WriteValue(std::string("to the console"), Yaml("{stdout: yes}"));
    // The captured text equals the value exactly, so the stdout sink adds no newline.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "to the console");
    EXPECT_EQ(result, 0);
}

// Redis sinks take the data up to a zero byte; the file takes all of it. A byte vector
// hands on its elements, not its reserved capacity.
TEST_F(Values, BytesWithAZeroAndSpareCapacity) {
    std::vector<uint8_t> bytes = {'a', 'b', 0, 'c'};
    // Capacity now exceeds the four elements; only the elements may be written.
    bytes.reserve(64);
    EXPECT_EQ(conn.WriteValue(bytes, Yaml("{key: " + K("k") + ", path: 'C:\\work\\bytes.bin'}")), 0);
    EXPECT_EQ(raw.Str({"GET", K("k")}), "ab");
    // The length 4 is needed: built from the literal alone, the string would stop at the zero
    // byte.
    EXPECT_EQ(ScopedRedisConfig::ReadFile(HostFile("work/bytes.bin").string()), std::string("ab\0c", 4));
    std::vector<uint8_t> none;
    none.reserve(16);
    // An empty vector with spare capacity still writes a file of 0 bytes and returns 0.
    EXPECT_EQ(conn.WriteValue(none, Yaml("{path: 'C:\\work\\empty.bin'}")), 0);
    EXPECT_EQ(std::filesystem::file_size(HostFile("work/empty.bin")), 0u);
}

TEST_F(Values, SourcesAndTheLastOneWins) {
    raw.Str({"SET", K("k"), "from key"});
    raw.Int({"HSET", K("h"), "f", "from hash"});
    // The list holds first, second, third; the two list cases below each pop one element.
    raw.Int({"RPUSH", K("l"), "first", "second", "third"});
    // The temporary stream is flushed and closed at the end of the statement, before any read.
    std::ofstream(HostFile("in.txt")) << "from file";
    // start is what out holds before the read, value what it must hold after, and kind what
    // LastSourceKind must report; an empty kind means no usable key.
    struct Case {
        const char* name;
        std::string desc;
        std::string start, value, kind;
    };
    const Case cases[] = {
        {"file appends", "{path: 'C:\\in.txt'}", "x:", "x:from file", "path"},
        {"missing file", "{path: 'C:\\missing.txt'}", "keep", "keep", "path"},
        {"key", "{key: " + K("k") + "}", "old", "from key", "key"},
        {"hash", "{hash-name: " + K("h") + ", hash-key: f}", "", "from hash", "hash"},
        {"hash without field", "{hash-name: " + K("h") + "}", "kept", "kept", ""},
        {"key then list", "{key: " + K("k") + ", list-left: " + K("l") + "}", "", "first", "list"},
        // "list-right" pops from the same end as "list-left".
        {"list-right pops left", "{list-right: " + K("l") + "}", "", "second", "list"},
        {"missing key", "{key: " + K("missing") + "}", "old", "", "key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = c.start;
        const int result = conn.ReadValueFromSource(Yaml(c.desc), out);
        // An empty kind has '\0' as its first character, so those cases expect kRedisNoUsableKey
        // and all others expect 0.
        EXPECT_EQ(result, *c.kind.c_str() ? 0 : Redis::kRedisNoUsableKey);
        EXPECT_EQ(out, c.value);
        EXPECT_EQ(std::string(conn.LastSourceKind()), c.kind);
    }
    // "key then list" popped "first" and "list-right pops left" popped "second", so only "third"
    // remains.
    EXPECT_EQ(raw.Arr({"LRANGE", K("l"), "0", "-1"}), (std::vector<std::string>{"third"}));
}

TEST_F(Values, DescriptionsWithoutAUsableKey) {
    raw.Str({"SET", K("k"), "v"});
    // No description here has a usable key: an empty map, only unknown names, a plain scalar, a
    // sequence instead of a map, and maps whose key or publish value is a sequence or a map.
    const std::string cases[] = {
        "{}",
        "{unknown: 1}",
        "just text",
        "[key, " + K("k") + "]",
        // A value that is no text: nothing is written to the sinks named beside it.
        "{set: " + K("s") + ", key: [a, b]}",
        "{set: " + K("s") + ", publish: {a: b}}",
    };
    for (const auto& desc : cases) {
        SCOPED_TRACE(desc);
        std::string out = "unchanged";
        EXPECT_EQ(conn.ReadValueFromSource(Yaml(desc), out), Redis::kRedisNoUsableKey);
        EXPECT_EQ(out, "unchanged");
        // WriteValue refuses the same descriptions with the same code.
        EXPECT_EQ(conn.WriteValue(std::string("x"), Yaml(desc)), Redis::kRedisNoUsableKey);
    }
    // The set named beside the bad value was never written, so the whole description is rejected
    // before any sink runs.
    EXPECT_FALSE(raw.Exists(K("s")));
    // The "[key, k]" sequence wrote nothing to k either.
    EXPECT_EQ(raw.Str({"GET", K("k")}), "v");
}

TEST_F(Values, FileSinkErrorsComeBack) {
    // A folder stands where the file should be.
    std::filesystem::create_directories(HostFile("taken"));
    // C:\taken is a folder, so writing the file fails while the key sink still runs.
    const int result = conn.WriteValue(std::string("v"), Yaml("{path: 'C:\\taken', key: " + K("k") + "}"));
    EXPECT_LT(result, 0);
    EXPECT_EQ(raw.Str({"GET", K("k")}), "v");  // the other sinks still receive it
}

}  // namespace
