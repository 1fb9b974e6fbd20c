// tests/shell/services/Redis/KCRedisConnection_test.cpp: the connection's commands as the
// server receives them (MONITOR), their effects seen through a second connection, the
// tracked keys, the pending replies, the subscriber, and a server that goes away.
#include "shell/services/Redis/KCRedisConnection.h"

#include <atomic>
#include <functional>
#include <mutex>

#include "tests/shell/services/RedisTestSupport.h"

using namespace kvKorvel;
using namespace kvredistest;
using Args = std::vector<std::string>;

namespace {

/// A connection to the run's server, named so that MONITOR lines can be told apart.
struct Connected {
    Redis::KCRedisConnection conn;
    // p is a prefix unique to this fixture. Every key and the connection name start from it, so
    // tests sharing the run's server do not touch each other's data.
    std::string name, address, p;
    RawRedis raw;
    Connected() : p(UniquePrefix()) {
        conn.SetHostAndPort("127.0.0.1", RedisEnv::Get().port);
        conn.Connect();
        name = "conn-" + p;
        // Each colon of the prefix becomes a dash in the name; a prefix "a:b:" would give
        // "conn-a-b-".
        for (char& c : name)
            if (c == ':') c = '-';
        conn.ClientSetName(name.c_str());
        // The address is looked up by the name just set, so it must come after ClientSetName.
        // Monitor output is filtered by it.
        address = raw.AddressOf(name);
    }
    // Gives the key s under this fixture's prefix.
    std::string K(const char* s) const { return p + s; }
};

// Each case runs one or more calls on the connection, then compares, argument by argument, what
// MONITOR saw from this connection's address with the expected commands.
TEST(KCRedisConnection, CommandsReachTheServerAsSent) {
    KV_REQUIRE_REDIS();
    Connected c;
    ASSERT_TRUE(c.conn.IsConnected());
    ASSERT_FALSE(c.address.empty());
    // The monitor starts after the fixture's own CLIENT SETNAME, so that command is in no case's
    // capture; the "CLIENT SETNAME" case sends it again on purpose.
    Monitor monitor;
    ASSERT_TRUE(monitor.Ok());
    const std::string k = c.K("k"), h = c.K("h"), s = c.K("s"), s2 = c.K("s2"), l = c.K("l"), ch = c.K("ch");
    struct Case {
        const char* name;
        std::function<void(Redis::KCRedisConnection&)> call;
        std::vector<Args> sent;
    };
    const Case cases[] = {
        {"SADD", [&](auto& r) { r.SAdd(s.c_str(), "m1"); }, {{"SADD", s, "m1"}}},
        {"SMOVE", [&](auto& r) { r.SMove(s.c_str(), s2.c_str(), "m1"); }, {{"SMOVE", s, s2, "m1"}}},
        {"SREM", [&](auto& r) { r.SRem(s2.c_str(), "m1"); }, {{"SREM", s2, "m1"}}},
        {"HSET", [&](auto& r) { r.HSet(h.c_str(), "f", "v w"); }, {{"HSET", h, "f", "v w"}}},
        {"HDEL", [&](auto& r) { r.HDel(h.c_str(), "f"); }, {{"HDEL", h, "f"}}},
        // Integers are written whole, never cut to 15 characters.
        {"HINCRBY", [&](auto& r) { r.HIncrBy(h.c_str(), "n", -1234567890123456789LL); },
         {{"HINCRBY", h, "n", "-1234567890123456789"}}},
        {"INCRBY", [&](auto& r) { r.IncrBy(k.c_str(), 9223372036854775807LL); }, {{"INCRBY", k, "9223372036854775807"}}},
        {"LREM", [&](auto& r) { r.LRem(l.c_str(), -12345678901234567LL, "x"); },
         {{"LREM", l, "-12345678901234567", "x"}}},
        {"SET NX", [&](auto& r) { r.SetIfNotExists(k.c_str(), "v", 0); }, {{"SET", k, "v", "NX"}}},
        {"SET NX PX", [&](auto& r) { r.SetIfNotExists(k.c_str(), "v", 1500); }, {{"SET", k, "v", "NX", "PX", "1500"}}},
        {"SET NX PX long", [&](auto& r) { r.SetIfNotExists(k.c_str(), "v", 1234567890123456LL); },
         {{"SET", k, "v", "NX", "PX", "1234567890123456"}}},
        {"LPUSH RPUSH", [&](auto& r) { r.LPush(l.c_str(), "a"); r.RPush(l.c_str(), "b"); },
         {{"LPUSH", l, "a"}, {"RPUSH", l, "b"}}},
        {"LRANGE LINDEX", [&](auto& r) { Redis::KTRedisList out; r.LRange(l.c_str(), out); r.LIndex(l.c_str(), "-1"); },
         {{"LRANGE", l, "0", "-1"}, {"LINDEX", l, "-1"}}},
        {"LPOP RPOP", [&](auto& r) { r.LPop(l.c_str()); r.RPop(l.c_str()); }, {{"LPOP", l}, {"RPOP", l}}},
        {"PUBLISH", [&](auto& r) { r.Publish(ch.c_str(), "hello"); }, {{"PUBLISH", ch, "hello"}}},
        {"EVAL 1", [&](auto& r) { r.Eval("return 1", k.c_str()); }, {{"EVAL", "return 1", "1", k}}},
        {"EVAL 2", [&](auto& r) { r.Eval("return 2", k.c_str(), h.c_str()); }, {{"EVAL", "return 2", "2", k, h}}},
        {"CLIENT SETNAME", [&](auto& r) { r.ClientSetName(c.name.c_str()); }, {{"CLIENT", "SETNAME", c.name}}},
        {"MULTI EXEC", [&](auto& r) { r.Multi(); r.Set(k.c_str(), "1"); r.Exec(); },
         {{"MULTI"}, {"SET", k, "1"}, {"EXEC"}}},
        {"GET TYPE KEYS", [&](auto& r) { r.Get(k.c_str()); r.Type(k.c_str()); Redis::KTRedisKeySet ks; r.Keys((c.p + "*").c_str(), ks); },
         {{"GET", k}, {"TYPE", k}, {"KEYS", c.p + "*"}}},
        {"DEL", [&](auto& r) { r.Del(k.c_str()); }, {{"DEL", k}}},
        {"HEXISTS HGET HGETALL SMEMBERS",
         [&](auto& r) { r.HExists(h.c_str(), "f"); r.HGet(h.c_str(), "f"); Redis::KTRedisFieldMap m; r.HGetAll(h.c_str(), m);
                        Redis::KTRedisList ms; r.SMembers(s.c_str(), ms); },
         {{"HEXISTS", h, "f"}, {"HGET", h, "f"}, {"HGETALL", h}, {"SMEMBERS", s}}},
        {"pipelined forms",
         [&](auto& r) {
             r.AppendSAdd(s.c_str(), "a");
             r.AppendSMove(s.c_str(), s2.c_str(), "a");
             r.AppendSRem(s2.c_str(), "a");
             r.AppendHSet(h.c_str(), "f", "v");
             r.AppendHDel(h.c_str(), "f");
             // The queued field is consumed by AppendHMSetFields, which sends it as one HMSET.
             r.AddField("x", "1");
             r.AppendHMSetFields(h.c_str());
             r.AppendSet(k.c_str(), "v");
             r.AppendDel(k.c_str());
             r.AppendLPush(l.c_str(), "a");
             r.AppendRPush(l.c_str(), "b");
             r.AppendPublish(ch.c_str(), "m");
             // The drain reads the replies of every appended command before the capture is taken.
             // The server receives the commands in append order.
             r.DrainPendingReplies();
         },
         {{"SADD", s, "a"}, {"SMOVE", s, s2, "a"}, {"SREM", s2, "a"}, {"HSET", h, "f", "v"}, {"HDEL", h, "f"},
          {"HMSET", h, "x", "1"}, {"SET", k, "v"}, {"DEL", k}, {"LPUSH", l, "a"}, {"RPUSH", l, "b"},
          {"PUBLISH", ch, "m"}}},
        {"DeleteKeysMatching",
         [&](auto& r) { r.DeleteKeysMatching((c.p + "x*").c_str()); },
         {{"EVAL",
           "local key_list = redis.call('KEYS', KEYS[1])                                 if #key_list == 0 then                "
           "                     return 0                                 else                                     return "
           "redis.call('DEL', unpack(key_list))                                 end",
           "1", c.p + "x*"}}},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        cs.call(c.conn);
        // Taking after every case keeps each capture to that case's own commands.
        auto sent = monitor.Take(c.address);
        // Scripts' own commands come from "lua", not from this client.
        EXPECT_EQ(sent, cs.sent);
    }
}

// Each case queues one field, flushes it to a hash, and checks both the text on the wire and the
// stored value. Doubles get ten fraction digits and are cut to 31 characters, never inside the
// integer part. 1e25 has 26 integer digits, plus the point makes 27, leaving room for 4 of the 10
// fraction digits. 1e40 has 41 digits, so the point and the whole fraction go.
TEST(KCRedisConnection, FieldsAreFormattedAndSentInOneCommand) {
    KV_REQUIRE_REDIS();
    Connected c;
    ASSERT_TRUE(c.conn.IsConnected());
    Monitor monitor;
    const std::string h = c.K("h");
    struct Case {
        const char* name;
        std::function<void(Redis::KCRedisConnection&)> add;
        const char* text;
    };
    const Case cases[] = {
        {"hex", [](auto& r) { r.AddHexField("f", 255); }, "0x00000000000000FF"},
        {"hex all ones", [](auto& r) { r.AddHexField("f", ~0ULL); }, "0xFFFFFFFFFFFFFFFF"},
        {"half", [](auto& r) { r.AddField("f", 0.5); }, "0.5000000000"},
        {"negative integer", [](auto& r) { r.AddField("f", int64_t(-42)); }, "-42"},
        {"int64 min", [](auto& r) { r.AddField("f", int64_t(INT64_MIN)); }, "-9223372036854775808"},
        {"bool", [](auto& r) { r.AddField("f", true); }, "true"},
        // 28 characters: within 31, kept whole.
        {"1e16", [](auto& r) { r.AddField("f", 1e16); }, "10000000000000000.0000000000"},
        // Cut at 31 characters inside the fraction.
        {"1e25", [](auto& r) { r.AddField("f", 1e25); }, "10000000000000000905969664.0000"},
        // A cut never removes digits before the decimal point.
        {"1e40", [](auto& r) { r.AddField("f", 1e40); }, "10000000000000000303786028427003666890752"},
        {"text", [](auto& r) { r.AddField("f", "a b"); }, "a b"},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        cs.add(c.conn);
        // FlushFields sends all queued fields as one HMSET and empties the queue.
        c.conn.FlushFields(h.c_str());
        EXPECT_TRUE(c.conn.GetFields().empty());
        EXPECT_EQ(monitor.Take(c.address), (std::vector<Args>{{"HMSET", h, "f", cs.text}}));
        EXPECT_EQ(c.raw.Str({"HGET", h, "f"}), cs.text);
    }
    // Several fields, in the order added; HMSetFields keeps the list, MSET writes keys.
    c.conn.AddField("a", "1");
    c.conn.AddField("b", int64_t(2));
    // HMSetFields sends the same HMSET but keeps both fields queued. ClearArgvAndFields empties
    // the queue before the MSET.
    c.conn.HMSetFields(h.c_str());
    EXPECT_EQ(c.conn.GetFields().size(), 2u);
    c.conn.ClearArgvAndFields();
    const std::string k1 = c.K("m1"), k2 = c.K("m2");
    c.conn.AddField(k1.c_str(), "x");
    c.conn.AddField(k2.c_str(), "y");
    // The queued name-value pairs go out as one MSET of top-level keys.
    c.conn.FlushMSetFields();
    EXPECT_EQ(monitor.Take(c.address),
              (std::vector<Args>{{"HMSET", h, "a", "1", "b", "2"}, {"MSET", k1, "x", k2, "y"}}));
    EXPECT_EQ(c.raw.Str({"GET", k2}), "y");
    // A key written by MSET joins the tracked keys, so it would be deleted at disconnect.
    EXPECT_EQ(c.conn.GetTrackedKeys().count(KCFixedString<511>(k1.c_str())), 1u);
}

TEST(KCRedisConnection, RepliesAreRead) {
    KV_REQUIRE_REDIS();
    Connected c;
    const std::string h = c.K("h"), s = c.K("s"), l = c.K("l"), k = c.K("k");
    c.raw.Int({"HSET", h, "a", "1", "b", "two"});
    c.raw.Int({"SADD", s, "x", "y"});
    c.raw.Int({"RPUSH", l, "1", "2", "3"});
    c.raw.Str({"SET", k, "value"});
    Redis::KTRedisFieldMap map;
    map[KCFixedString<511>("b")] = "old";
    // The entry for "b" that was already in the map is replaced with the server's value. With
    // fields a and b, the map ends with two entries.
    c.conn.HGetAll(h.c_str(), map);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_STREQ(map[KCFixedString<511>("b")].c_str(), "two");
    Redis::KTRedisList members{KCFixedString<1023>("stale")};
    // The stale entry is gone: SMembers replaces the list's contents instead of appending, which
    // would have made three.
    c.conn.SMembers(s.c_str(), members);
    ASSERT_EQ(members.size(), 2u);
    Redis::KTRedisList items;
    c.conn.LRange(l.c_str(), items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_STREQ(items[2].c_str(), "3");
    EXPECT_EQ(c.conn.LIndex(l.c_str(), "1"), "2");
    // From "1","2","3", LPop takes the head and RPop the tail.
    EXPECT_EQ(c.conn.LPop(l.c_str()), "1");
    EXPECT_EQ(c.conn.RPop(l.c_str()), "3");
    EXPECT_EQ(c.conn.Get(k.c_str()), "value");
    // A missing key gives an empty string.
    EXPECT_EQ(c.conn.Get(c.K("missing").c_str()), "");
    EXPECT_EQ(c.conn.HGet(h.c_str(), "a"), "1");
    EXPECT_TRUE(c.conn.HExists(h.c_str(), "a"));
    EXPECT_FALSE(c.conn.HExists(h.c_str(), "zz"));
    // The result is 64-bit: 1 + 5000000000 = 5000000001, beyond the 32-bit range.
    EXPECT_EQ(c.conn.HIncrBy(h.c_str(), "a", 5000000000LL), 5000000001LL);
    // A missing counter counts from 0, so adding 7 gives 7.
    EXPECT_EQ(c.conn.IncrBy(c.K("n").c_str(), 7), 7);
    EXPECT_STREQ(c.conn.Type(h.c_str()).c_str(), "hash");
    EXPECT_STREQ(c.conn.Type(c.K("missing").c_str()).c_str(), "none");
    EXPECT_TRUE(c.conn.KeyIsOfType(s.c_str(), "set"));
    // Whole type names are compared, so "se" does not match "set".
    EXPECT_FALSE(c.conn.KeyIsOfType(s.c_str(), "se"));
    EXPECT_TRUE(c.conn.SetIfNotExists(c.K("nx").c_str(), "1", 0));
    // The second SetIfNotExists finds the key and reports false; the stored value stays "1".
    EXPECT_FALSE(c.conn.SetIfNotExists(c.K("nx").c_str(), "2", 0));
    EXPECT_EQ(c.raw.Str({"GET", c.K("nx")}), "1");
    Redis::KTRedisKeySet keys;
    c.conn.Keys((c.p + "*").c_str(), keys);
    EXPECT_TRUE(keys.count(KCFixedString<511>(h.c_str())));
    c.raw.Str({"SET", c.K("x1"), "1"});
    c.raw.Str({"SET", c.K("x2"), "1"});
    // Only the keys matching the x* pattern are deleted; k does not match and survives.
    c.conn.DeleteKeysMatching((c.p + "x*").c_str());
    EXPECT_FALSE(c.raw.Exists(c.K("x1")));
    EXPECT_FALSE(c.raw.Exists(c.K("x2")));
    EXPECT_TRUE(c.raw.Exists(k));
    c.conn.DeleteKeysMatching((c.p + "nothing*").c_str());  // no key: the script returns 0
    // A script run that matched nothing leaves the connection usable.
    EXPECT_TRUE(c.conn.IsConnected());
}

TEST(KCRedisConnection, ConditionalHashWrites) {
    KV_REQUIRE_REDIS();
    Connected c;
    const std::string h = c.K("h"), s = c.K("hashes"), str = c.K("str");
    c.raw.Int({"HSET", h, "present", "1"});
    c.raw.Int({"SADD", s, "x"});  // type "set": shorter than "hash"
    c.raw.Str({"SET", str, "x"});  // type "string"
    // HSetIfHash writes only into a key that already holds a hash. The set, the string and the
    // missing key are left as they were, and no key is created.
    c.conn.HSetIfHash(h.c_str(), "new", "v");
    c.conn.HSetIfHash(s.c_str(), "new", "v");
    c.conn.HSetIfHash(str.c_str(), "new", "v");
    c.conn.HSetIfHash(c.K("missing").c_str(), "new", "v");
    EXPECT_EQ(c.raw.Str({"HGET", h, "new"}), "v");
    EXPECT_EQ(c.raw.Str({"TYPE", s}), "set");
    EXPECT_EQ(c.raw.Str({"TYPE", str}), "string");
    EXPECT_FALSE(c.raw.Exists(c.K("missing")));
    // HSetIfFieldExists overwrites "present" but does not add "absent".
    c.conn.HSetIfFieldExists(h.c_str(), "present", "2");
    c.conn.HSetIfFieldExists(h.c_str(), "absent", "2");
    EXPECT_EQ(c.raw.Str({"HGET", h, "present"}), "2");
    EXPECT_EQ(c.raw.Int({"HEXISTS", h, "absent"}), 0);
}

// The keys a connection wrote are deleted with one DEL when it disconnects; a key
// deleted or untracked before survives (or is not named).
TEST(KCRedisConnection, DisconnectDeletesTheTrackedKeys) {
    KV_REQUIRE_REDIS();
    Connected c;
    Monitor monitor;
    const std::string a = c.K("a"), b = c.K("b"), kept = c.K("kept"), s = c.K("s");
    c.conn.Set(a.c_str(), "1");
    c.conn.Set(b.c_str(), "1");
    // Del removes a from the tracked keys as well as from the server, so the final DEL does not
    // name it.
    c.conn.Del(a.c_str());
    c.conn.SAdd(s.c_str(), "m");
    c.conn.Set(kept.c_str(), "1");
    // UntrackKey returns how many keys it removed: 1 the first time, 0 once kept is no longer
    // tracked.
    EXPECT_EQ(c.conn.UntrackKey(kept.c_str()), 1u);
    EXPECT_EQ(c.conn.UntrackKey(kept.c_str()), 0u);
    c.conn.Disconnect();
    EXPECT_EQ(c.conn.GetError(), Redis::kRedisNotConnected);
    const auto sent = monitor.Take(c.address);
    ASSERT_FALSE(sent.empty());
    // The tracked keys go out in string order, so the expected DEL lists whichever of b and s
    // sorts first.
    const Args expected = b < s ? Args{"DEL", b, s} : Args{"DEL", s, b};
    EXPECT_EQ(sent.back(), expected);
    EXPECT_FALSE(c.raw.Exists(b));
    EXPECT_FALSE(c.raw.Exists(s));
    EXPECT_TRUE(c.raw.Exists(kept));
    // kept was untracked, so the test deletes it itself.
    c.raw.Int({"DEL", kept});
}

TEST(KCRedisConnection, PipelinedCommandsAreCountedAndDrained) {
    KV_REQUIRE_REDIS();
    Connected c;
    const std::string s = c.K("s"), h = c.K("h"), l = c.K("l"), k = c.K("k");
    // A field is queued before the appends, and the pending count below is still one per Append
    // call.
    c.conn.AddField("pending", "1");
    // Each Append call returns 0 when queued and adds one pending reply: six calls, six replies.
    EXPECT_EQ(c.conn.AppendSAdd(s.c_str(), "m"), 0);
    EXPECT_EQ(c.conn.AppendHSet(h.c_str(), "f", "v"), 0);
    EXPECT_EQ(c.conn.AppendRPush(l.c_str(), "x"), 0);
    EXPECT_EQ(c.conn.AppendLPush(l.c_str(), "w"), 0);
    EXPECT_EQ(c.conn.AppendSet(k.c_str(), "v"), 0);
    EXPECT_EQ(c.conn.AppendPublish(c.K("ch").c_str(), "p"), 0);
    EXPECT_EQ(c.conn.GetPendingReplies(), 6u);
    c.conn.DrainPendingReplies();
    EXPECT_EQ(c.conn.GetPendingReplies(), 0u);
    EXPECT_TRUE(c.conn.GetFields().empty());
    // LPUSH of w after RPUSH of x leaves w before x.
    EXPECT_EQ(c.raw.Arr({"LRANGE", l, "0", "-1"}), (Args{"w", "x"}));
    EXPECT_EQ(c.raw.Str({"HGET", h, "f"}), "v");
    // The replies of the pipelined commands did not end up as answers of later ones.
    EXPECT_EQ(c.conn.Get(k.c_str()), "v");
}

// On a connection that never connected, each read returns its empty value: "" for text, -1 for
// counters, false for tests, "no reply" for Type, and an emptied list. Before any SetHostAndPort
// the port is kDefaultPort.
TEST(KCRedisConnection, DisconnectedCallsGiveEmptyResults) {
    Redis::KCRedisConnection conn;
    EXPECT_EQ(conn.GetError(), Redis::kRedisNotConnected);
    EXPECT_FALSE(conn.IsConnected());
    EXPECT_EQ(conn.GetPort(), Redis::KCRedisConnection::kDefaultPort);
    EXPECT_EQ(conn.Get("k"), "");
    EXPECT_EQ(conn.HGet("k", "f"), "");
    EXPECT_EQ(conn.LPop("k"), "");
    EXPECT_EQ(conn.IncrBy("k", 1), -1);
    EXPECT_EQ(conn.HIncrBy("k", "f", 1), -1);
    EXPECT_FALSE(conn.HExists("k", "f"));
    EXPECT_FALSE(conn.SetIfNotExists("k", "v", 10));
    EXPECT_STREQ(conn.Type("k").c_str(), "no reply");
    Redis::KTRedisList list{KCFixedString<1023>("x")};
    conn.LRange("k", list);
    EXPECT_TRUE(list.empty());
    // An append with no connection fails with a nonzero result and adds no pending reply.
    EXPECT_NE(conn.AppendSet("k", "v"), 0);
    EXPECT_EQ(conn.GetPendingReplies(), 0u);
    conn.Set("k", "v");  // nothing to send on; no crash
    conn.StopSubscriber();
    conn.Disconnect();
    EXPECT_EQ(conn.GetError(), Redis::kRedisNotConnected);
}

TEST(KCRedisConnection, RefusedConnectionAndReconnect) {
    KV_REQUIRE_REDIS_SERVER();
    PrivateRedisServer server;
    Redis::KCRedisConnection conn;
    conn.SetHostAndPort("127.0.0.1", server.Port());
    server.Kill();
    conn.Connect();
    // Connecting to a dead port sets kRedisConnectFailed. The same object can connect again once
    // the server is back.
    EXPECT_EQ(conn.GetError(), Redis::kRedisConnectFailed);
    EXPECT_FALSE(conn.IsConnected());
    ASSERT_TRUE(server.Start());
    conn.Connect();
    EXPECT_EQ(conn.GetError(), 0);
    EXPECT_TRUE(conn.IsConnected());
    // Emptying the database first means the empty Get at the end depends only on the disconnect.
    conn.FlushDB();
    conn.Set("k", "v");
    EXPECT_EQ(conn.Get("k"), "v");
    conn.Disconnect();
    conn.Connect();
    EXPECT_TRUE(conn.IsConnected());
    EXPECT_EQ(conn.Get("k"), "");  // deleted as a tracked key at the disconnect
}

// The server goes away in the middle of the work: calls come back with empty results,
// the connection says it is disconnected, and Disconnect does not hang; after a restart
// an explicit Connect works again.
TEST(KCRedisConnection, ServerKilledAndRestarted) {
    KV_REQUIRE_REDIS_SERVER();
    PrivateRedisServer server;
    Redis::KCRedisConnection conn;
    conn.SetHostAndPort("127.0.0.1", server.Port());
    conn.Connect();
    ASSERT_TRUE(conn.IsConnected());
    conn.Set("a", "1");
    // This appended command's reply is still pending when the server dies.
    EXPECT_EQ(conn.AppendSet("b", "2"), 0);
    server.Kill();
    // Each call after the kill finds the connection gone: Get returns "", IncrBy returns -1, and
    // the state turns to kRedisNotConnected.
    EXPECT_EQ(conn.Get("a"), "");
    EXPECT_EQ(conn.IncrBy("n", 1), -1);
    conn.Set("c", "3");
    EXPECT_FALSE(conn.IsConnected());
    EXPECT_EQ(conn.GetError(), Redis::kRedisNotConnected);
    // Draining over a dead socket completes and leaves the pending count at 0.
    conn.DrainPendingReplies();
    EXPECT_EQ(conn.GetPendingReplies(), 0u);
    conn.Disconnect();
    EXPECT_EQ(conn.GetError(), Redis::kRedisNotConnected);
    ASSERT_TRUE(server.Start());
    // An explicit Connect after the restart is what brings the connection back.
    conn.Connect();
    ASSERT_TRUE(conn.IsConnected());
    conn.Set("a", "again");
    EXPECT_EQ(conn.Get("a"), "again");
}

// ---- the subscriber ------------------------------------------------------------------------

struct Received {
    std::mutex mutex;
    // messages is filled by the callback on the subscriber's thread and read by the test, so every
    // access goes through mutex.
    std::vector<std::pair<std::string, std::string>> messages;
    bool stopAfter = false;
    static bool Callback(const char* channel, const char* message, void* user) {
        auto* self = static_cast<Received*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->messages.emplace_back(channel, message);
        // Returning false asks the subscriber to end. That happens only when stopAfter is set and
        // the message is "last".
        return !(self->stopAfter && std::string(message) == "last");
    }
    // Locks so the count can be read while the subscriber may still be appending.
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return messages.size();
    }
};

TEST(KCRedisConnection, SubscriberDeliversAndStops) {
    KV_REQUIRE_REDIS();
    Connected c;
    const std::string ch = c.K("channel");
    Received got;
    // StartSubscriber returns before the subscription is in place, so the test waits for
    // IsSubscribed.
    c.conn.StartSubscriber(ch.c_str(), &Received::Callback, &got);
    ASSERT_TRUE(Eventually([&] { return c.conn.IsSubscribed(); }));
    // The subscriber's connection is named after its channel.
    EXPECT_FALSE(c.raw.AddressOf(ch).empty());
    // A second start while one runs changes nothing.
    Received other;
    // The second start is ignored: publishing to the other channel below reaches no receiver.
    c.conn.StartSubscriber(c.K("other").c_str(), &Received::Callback, &other);
    // PUBLISH returns how many subscribers got the message; the 1 is this connection's subscriber.
    EXPECT_EQ(c.raw.Int({"PUBLISH", ch, "one"}), 1);
    EXPECT_EQ(c.raw.Int({"PUBLISH", ch, "two words"}), 1);
    EXPECT_EQ(c.raw.Int({"PUBLISH", c.K("other"), "x"}), 0);
    ASSERT_TRUE(Eventually([&] { return got.Count() == 2; }));
    EXPECT_EQ(got.messages[0], std::make_pair(ch, std::string("one")));
    EXPECT_EQ(got.messages[1].second, "two words");
    // The stop is complete when it returns: IsSubscribed is already false and a new message
    // reaches no one.
    c.conn.StopSubscriber();
    EXPECT_FALSE(c.conn.IsSubscribed());
    EXPECT_EQ(c.raw.Int({"PUBLISH", ch, "after"}), 0);
    EXPECT_EQ(got.Count(), 2u);  // "quit" is not handed to the callback
    EXPECT_EQ(other.Count(), 0u);
    // A new subscription may start after the stop.
    c.conn.StartSubscriber(c.K("other").c_str(), &Received::Callback, &other);
    ASSERT_TRUE(Eventually([&] { return c.conn.IsSubscribed(); }));
    c.raw.Int({"PUBLISH", c.K("other"), "x"});
    ASSERT_TRUE(Eventually([&] { return other.Count() == 1; }));
    c.conn.Disconnect();  // stops the subscriber too
    EXPECT_EQ(c.raw.Int({"PUBLISH", c.K("other"), "y"}), 0);
}

TEST(KCRedisConnection, SubscriberEndsOnQuitOrOnACallbackThatSaysSo) {
    KV_REQUIRE_REDIS();
    Connected c;
    const std::string ch = c.K("channel");
    Received got;
    // With stopAfter set, the callback asks to end on "last", so exactly one message arrives.
    got.stopAfter = true;
    c.conn.StartSubscriber(ch.c_str(), &Received::Callback, &got);
    ASSERT_TRUE(Eventually([&] { return c.conn.IsSubscribed(); }));
    c.raw.Int({"PUBLISH", ch, "last"});
    ASSERT_TRUE(Eventually([&] { return !c.conn.IsSubscribed(); }));
    EXPECT_EQ(c.raw.Int({"PUBLISH", ch, "more"}), 0);
    EXPECT_EQ(got.Count(), 1u);
    // Restart; a "quit" from anyone ends the subscription.
    c.conn.StartSubscriber(ch.c_str(), &Received::Callback, &got);
    ASSERT_TRUE(Eventually([&] { return c.conn.IsSubscribed(); }));
    // "quit" ends the subscription without reaching the callback, so the count stays at 1.
    c.raw.Int({"PUBLISH", ch, "quit"});
    ASSERT_TRUE(Eventually([&] { return !c.conn.IsSubscribed(); }));
    EXPECT_EQ(got.Count(), 1u);
    c.conn.StopSubscriber();  // the thread has ended; joins it
}

// A stop right after the start, before the thread has subscribed, must neither hang nor
// leave a subscription behind.
TEST(KCRedisConnection, StopRightAfterStart) {
    KV_REQUIRE_REDIS();
    Connected c;
    const std::string ch = c.K("channel");
    Received got;
    // Twenty start-stop pairs in a row. Each stop must return with IsSubscribed false, even if the
    // thread has not yet subscribed.
    for (int i = 0; i < 20; ++i) {
        c.conn.StartSubscriber(ch.c_str(), &Received::Callback, &got);
        c.conn.StopSubscriber();
        EXPECT_FALSE(c.conn.IsSubscribed());
    }
    // After the loop no subscriber is left on the channel.
    EXPECT_EQ(c.raw.Int({"PUBLISH", ch, "x"}), 0);
}

// Without a working main connection the "quit" cannot be sent: the subscriber's socket is
// shut down instead, and the stop returns.
TEST(KCRedisConnection, StopWhenTheQuitCannotBeSent) {
    KV_REQUIRE_REDIS_SERVER();
    PrivateRedisServer server;
    Redis::KCRedisConnection conn;
    conn.SetHostAndPort("127.0.0.1", server.Port());
    conn.Connect();
    Received got;
    conn.StartSubscriber("ch", &Received::Callback, &got);
    ASSERT_TRUE(Eventually([&] { return conn.IsSubscribed(); }));
    RawRedis raw(server.Port());
    // The main connection is dropped by the server; the subscriber's stays.
    raw.Str({"CLIENT", "KILL", "SKIPME", "yes", "TYPE", "normal"});
    // The connection learns of the drop only on its next command.
    conn.Get("k");  // finds the connection gone
    EXPECT_FALSE(conn.IsConnected());
    EXPECT_TRUE(conn.IsSubscribed());
    // Even with the main connection down, the stop returns and the subscription is gone.
    conn.StopSubscriber();
    EXPECT_FALSE(conn.IsSubscribed());
}

// The server is killed under a running subscriber: its thread ends by itself.
TEST(KCRedisConnection, SubscriberEndsWhenTheServerGoes) {
    KV_REQUIRE_REDIS_SERVER();
    PrivateRedisServer server;
    Redis::KCRedisConnection conn;
    conn.SetHostAndPort("127.0.0.1", server.Port());
    conn.Connect();
    Received got;
    conn.StartSubscriber("ch", &Received::Callback, &got);
    ASSERT_TRUE(Eventually([&] { return conn.IsSubscribed(); }));
    server.Kill();
    // The subscriber thread sees its connection close and clears the subscribed state with no stop
    // being called.
    EXPECT_TRUE(Eventually([&] { return !conn.IsSubscribed(); }));
    // Disconnect still returns after the subscriber has ended on its own.
    conn.Disconnect();
    EXPECT_EQ(conn.GetError(), Redis::kRedisNotConnected);
}

}  // namespace

namespace {

// A server that stops answering (CLIENT PAUSE holds every client for longer than the
// reply time-out): the command comes back empty after the time-out instead of hanging,
// and the connection answers as disconnected until it connects again.
TEST(KCRedisConnection, ReplyThatDoesNotCome) {
    KV_REQUIRE_REDIS_SERVER();
    PrivateRedisServer server;
    Redis::KCRedisConnection conn;
    conn.SetHostAndPort("127.0.0.1", server.Port());
    conn.Connect();
    ASSERT_TRUE(conn.IsConnected());
    conn.Set("k", "v");
    RawRedis admin(server.Port());
    // The pause outlasts the reply time-out by one second, so Get must time out instead of waiting
    // for the pause to end.
    const unsigned pauseMs = Redis::KCRedisConnection::kReplyTimeoutMs + 1000;
    // ALL pauses every command, not only writes, so the Get gets no reply.
    ASSERT_EQ(admin.Str({"CLIENT", "PAUSE", std::to_string(pauseMs), "ALL"}), "OK");
    // A reply that times out yields an empty result and leaves the connection marked as
    // disconnected.
    EXPECT_EQ(conn.Get("k"), "");
    EXPECT_FALSE(conn.IsConnected());
    EXPECT_EQ(conn.GetError(), Redis::kRedisNotConnected);
    conn.Disconnect();
    conn.Connect();  // the commands wait for the end of the pause
    ASSERT_TRUE(conn.IsConnected());
    EXPECT_EQ(conn.Get("k"), "v");  // the broken connection could not delete it
}

}  // namespace
