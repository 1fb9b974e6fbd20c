// tests/shell/services/Redis/KCKorvelRedisReporter_test.cpp: the reporters' keys, fields,
// children, slots, feature switches and commands through their channel.
#include "shell/services/Redis/KCKorvelRedisReporter.h"

#include <yaml-cpp/yaml.h>

#include "shell/scan/KCKorvelComponentInfo.h"
#include "tests/shell/services/RedisTestSupport.h"

using namespace kvKorvel;
using namespace kvredistest;

namespace {

/// A child that records the text commands it receives and answers the name request.
/// It stands in for the instance proxy's text command.
class RecordingChild : public Redis::KCRedisChild {
public:
    // The name is the reply this child gives to the name request.
    explicit RecordingChild(std::string name) : mName(std::move(name)) {}
    // Records the command and appends the child's name to the reply, so a child named "" gives an
    // empty reply; it always returns 0.
    int TextCommandWithReply(const char* command, KCFixedStringBase& reply) override {
        Record(command);
        reply.append(mName.c_str());
        return 0;
    }
    int TextCommand(const char* command) override {
        Record(command);
        return 0;
    }
    // Returns a copy taken under the lock, so a test can read the commands while the reporter's
    // listening thread is still delivering them.
    std::vector<std::string> Commands() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCommands;
    }

private:
    // Both command paths record through here, so the list keeps the order the commands arrived in.
    void Record(const char* command) {
        std::lock_guard<std::mutex> lock(mMutex);
        mCommands.emplace_back(command);
    }
    std::string mName;
    std::mutex mMutex;
    std::vector<std::string> mCommands;
};

// Each test gets a RawRedis connection for reading what the reporters wrote; the configuration is
// created only after KV_REQUIRE_REDIS.
struct Reporting : ::testing::Test {
    std::unique_ptr<ScopedRedisConfig> config;
    RawRedis raw;
    void SetUp() override {
        KV_REQUIRE_REDIS();
        config = std::make_unique<ScopedRedisConfig>();
    }
};

TEST_F(Reporting, FieldsOfTheReportersHash) {
    Redis::KCKorvelRedisReporter reporter("fx reporter", "instances");
    ASSERT_TRUE(reporter.IsValid());
    const std::string key = reporter.GetKey();
    // The key starts with "kv:", the category and the name with its blank replaced by '_',
    // followed by a colon.
    EXPECT_EQ(key.rfind("kv:instances:fx_reporter:", 0), 0u);
    struct Case {
        const char* name;
        std::function<void()> set;
        const char* field;
        const char* text;
    };
    // Each row sets one field and reads it back as text; the integer row uses -(2^63 - 1), so all
    // 64 bits have to survive.
    const Case cases[] = {
        {"text", [&] { reporter.SetField("t", "some text"); }, "t", "some text"},
        {"double cut at 15", [&] { reporter.SetField("d", 123456.5); }, "d", "123456.50000000"},
        {"double keeps its integer digits", [&] { reporter.SetField("d", 1e16); }, "d", "10000000000000000"},
        {"negative double", [&] { reporter.SetField("d", -0.25); }, "d", "-0.2500000000"},
        {"integer whole", [&] { reporter.SetField("i", int64_t(-9223372036854775807LL)); }, "i", "-9223372036854775807"},
        {"bool", [&] { reporter.SetField("b", false); }, "b", "false"},
        {"parent", [&] { reporter.SetParentKey("kv:active_shells:S:1"); }, "parent redis key", "kv:active_shells:S:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        EXPECT_EQ(raw.Str({"HGET", key, c.field}), c.text);
    }
    // The same parent again writes nothing.
    raw.Int({"HDEL", key, "parent redis key"});
    reporter.SetParentKey("kv:active_shells:S:1");
    EXPECT_EQ(raw.Int({"HEXISTS", key, "parent redis key"}), 0);
    // IncrementField returns the field's new value; 5000000000 does not fit in 32 bits, and adding
    // -1 gives 4999999999.
    EXPECT_EQ(reporter.IncrementField("count", 5000000000LL), 5000000000LL);
    EXPECT_EQ(reporter.IncrementField("count", -1), 4999999999LL);
}

TEST_F(Reporting, SlotsAndChildren) {
    auto reporter = std::make_unique<Redis::KCKorvelRedisReporter>("parent", "instances");
    const std::string key = reporter->GetKey();
    KCFixedString<31> number;
    // AddSlot puts the slot's number into number as text and stores the value in the key +
    // ":slots" hash under that number.
    reporter->AddSlot("slot value", number, 12);
    EXPECT_STREQ(number.c_str(), "12");
    reporter->AddSlot("other", number, -3);
    EXPECT_EQ(raw.Str({"HGET", key + ":slots", "12"}), "slot value");
    reporter->RemoveSlot("12");
    EXPECT_EQ(raw.Arr({"HKEYS", key + ":slots"}), (std::vector<std::string>{"-3"}));

    // AddChild sends the child the name request, writes the answer into name and then sends the
    // child the parent's key; an empty answer stops after the request, and both the unnamed child
    // and nullptr leave name empty.
    RecordingChild fx1("fx1"), fx2("fx2"), unnamed("");
    KCFixedString<255> name("stale");
    reporter->AddChild(&fx1, name);
    EXPECT_STREQ(name.c_str(), "fx1");
    reporter->AddChild(&fx2, name);
    reporter->AddChild(&fx1, name);  // added again: listed twice, stored once
    reporter->AddChild(&unnamed, name);
    reporter->AddChild(nullptr, name);
    EXPECT_EQ(name.size(), 0u);
    EXPECT_EQ(reporter->FindChild("fx1"), &fx1);
    EXPECT_EQ(reporter->FindChild("fx2"), &fx2);
    // The unnamed child is not stored, so looking up "" finds nothing.
    EXPECT_EQ(reporter->FindChild(""), nullptr);
    EXPECT_EQ(fx1.Commands()[0], "{command: get-redis-instance-name}");
    EXPECT_EQ(fx1.Commands()[1], "{command: set-parent-redis-reporter, parent: " + key + "}");
    EXPECT_EQ(unnamed.Commands(), (std::vector<std::string>{"{command: get-redis-instance-name}"}));
    EXPECT_EQ(raw.Arr({"LRANGE", key + ":children", "0", "-1"}), (std::vector<std::string>{"fx1", "fx2", "fx1"}));
    // RemoveChild deletes every occurrence from the children list and drops the stored child.
    reporter->RemoveChild("fx1");  // every occurrence
    EXPECT_EQ(reporter->FindChild("fx1"), nullptr);
    EXPECT_EQ(raw.Arr({"LRANGE", key + ":children", "0", "-1"}), (std::vector<std::string>{"fx2"}));
    // ForgetChild drops the child by pointer; the children list is not checked afterwards.
    reporter->ForgetChild(&fx2);
    EXPECT_EQ(reporter->FindChild("fx2"), nullptr);

    // Deleting the reporter: the hash and the slots go, the children list stays, the key
    // moves to the inactive set. Children are not told.
    const size_t told = fx2.Commands().size();
    reporter.reset();
    EXPECT_FALSE(raw.Exists(key));
    EXPECT_FALSE(raw.Exists(key + ":slots"));
    EXPECT_TRUE(raw.Exists(key + ":children"));
    EXPECT_EQ(raw.Int({"SISMEMBER", "kv:deactive_instances", key}), 1);
    EXPECT_EQ(fx2.Commands().size(), told);
    // The reporter leaves its children list behind, so the test deletes it itself.
    raw.Int({"DEL", key + ":children"});
}

// Each row uses a fresh feature name from UniquePrefix and an index and deletes the key
// afterwards; in this table only "TRUE", "Yes" and "yes" enable a feature, and GetFeatureValue
// returns the stored text, or "" when there is no key.
TEST_F(Reporting, FeatureSwitches) {
    Redis::KCKorvelRedisReporter reporter("features", "");
    const std::string p = UniquePrefix();
    struct Case {
        const char* stored;  // null: no key
        bool enabled;
    };
    const Case cases[] = {{"TRUE", true}, {"Yes", true}, {"yes", true}, {"1", false},
                          {"on", false},  {"", false},   {"yes please", false}, {nullptr, false}};
    int i = 0;
    for (const auto& c : cases) {
        const std::string name = p + std::to_string(i++);
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        if (c.stored) raw.Str({"SET", "kv:feature:" + name, c.stored});
        EXPECT_EQ(reporter.IsFeatureEnabled(name.c_str()), c.enabled);
        EXPECT_EQ(Redis::IsFeatureEnabled(&reporter, name.c_str()), c.enabled);
        EXPECT_EQ(reporter.GetFeatureValue(name.c_str()), c.stored ? c.stored : "");
        raw.Int({"DEL", "kv:feature:" + name});
    }
    // The free function returns false for a null reporter.
    EXPECT_FALSE(Redis::IsFeatureEnabled(nullptr, "x"));
}

// HandleSubscribeCommand returns true for every row; it sends the child a start command only when
// the channel is the reporter's own key and the message subscribes a known child, in braced or
// plain form.
TEST_F(Reporting, CommandsThroughTheChannel) {
    Redis::KCKorvelRedisReporter reporter("listener", "");
    const std::string key = reporter.GetKey();
    RecordingChild fx1("fx1");
    KCFixedString<255> name;
    reporter.AddChild(&fx1, name);
    const std::string start = "{command: start-listening-to-redis-commands}";
    // Counts only the start commands fx1 has received, so earlier commands such as the name
    // request do not affect the difference.
    auto startsOf = [&] {
        const auto cmds = fx1.Commands();
        return std::count(cmds.begin(), cmds.end(), start);
    };
    struct Case {
        const char* name;
        std::string channel, message;
        long told;
    };
    const Case cases[] = {
        {"braces", key, "{subscribe: fx1}", 1},
        {"plain", key, "subscribe fx1", 1},
        {"unknown child", key, "{subscribe: fx9}", 0},
        {"other channel", key + "x", "{subscribe: fx1}", 0},
        {"no command", key, "hello", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long before = startsOf();
        EXPECT_TRUE(reporter.HandleSubscribeCommand(c.channel.c_str(), c.message.c_str()));
        EXPECT_EQ(startsOf() - before, c.told);
    }
    // Live: a message published on the reporter's channel reaches the child.
    reporter.StartListening();
    ASSERT_TRUE(Eventually([&] { return reporter.Client().IsSubscribed(); }));
    const long before = startsOf();
    EXPECT_EQ(raw.Int({"PUBLISH", key, "{subscribe: fx1}"}), 1);
    EXPECT_TRUE(Eventually([&] { return startsOf() == before + 1; }));
    reporter.StopListening();
    EXPECT_EQ(raw.Int({"PUBLISH", key, "{subscribe: fx1}"}), 0);
    // Listening again, then the reporter is deleted while it listens.
    reporter.StartListening();
    ASSERT_TRUE(Eventually([&] { return reporter.Client().IsSubscribed(); }));
}

TEST_F(Reporting, ComponentFields) {
    Redis::KCKorvelRedisReporter reporter("component", "");
    KCKorvelComponentInfo info;
    info.shortName = "Big Verb";
    info.componentType = KCFourCC("kppi");
    info.componentSubType = KCFourCC("BgVb");
    info.stem = "st";
    info.pluginFilePath = FM::KCStPath("C:\\Plugins\\Big Verb.bundle", true);
    info.pluginExternalVersion = KCVersion(1, 2, 3, 4);
    info.compProcCodeDesc.NumOutputs() = 2;
    info.compProcCodeDesc.NumInputs() = 3;
    info.compProcCodeDesc.NumSideChainInputs() = 1;
    const std::string key = reporter.GetKey();
    {
        // AddComponentFields only queues fields in the client, and FlushFields writes them; both
        // run under the client lock.
        std::lock_guard<std::recursive_mutex> lock(reporter.ClientLock());
        reporter.AddComponentFields(info, true);
        reporter.Client().FlushFields(key.c_str());
    }
    EXPECT_EQ(raw.Str({"HGET", key, "shortName"}), "Big Verb");
    EXPECT_EQ(raw.Str({"HGET", key, "component_type"}), "kppi");
    EXPECT_EQ(raw.Str({"HGET", key, "component_subtype"}), "BgVb");
    EXPECT_EQ(raw.Str({"HGET", key, "stem"}), "st");
    EXPECT_EQ(raw.Str({"HGET", key, "outputs"}), "2");
    EXPECT_EQ(raw.Str({"HGET", key, "total_inputs"}), "3");
    EXPECT_EQ(raw.Str({"HGET", key, "sidechain_inputs"}), "1");
    EXPECT_EQ(raw.Str({"HGET", key, "path"}), "C:\\Plugins\\Big Verb.bundle");
    EXPECT_EQ(raw.Str({"HGET", key, "affiliation"}), "ksKV");
    EXPECT_EQ(raw.Str({"HGET", key, "external_version"}), "1.2.3.4");
    EXPECT_EQ(raw.Str({"HGET", key, "api_version"}), "0.0.0.0");
    // Without details only the always-written fields are added.
    reporter.AddComponentFields(info, false);
    // Without details five fields are queued, and DrainReplies empties the queue.
    EXPECT_EQ(reporter.Client().GetFields().size(), 5u);
    reporter.DrainReplies();
    EXPECT_TRUE(reporter.Client().GetFields().empty());
}

TEST_F(Reporting, ValuesUnderTheClientLock) {
    Redis::KCKorvelRedisReporter reporter("values", "");
    const std::string k = UniquePrefix() + "v";
    // WriteValue takes a string or a byte vector, and the key comes from the YAML map's "key"
    // entry; the byte write replaces "v1" with "v2".
    EXPECT_EQ(reporter.WriteValue(std::string("v1"), YAML::Load("{key: " + k + "}")), 0);
    std::string out;
    EXPECT_EQ(reporter.ReadValue(YAML::Load("{key: " + k + "}"), out), 0);
    EXPECT_EQ(out, "v1");
    EXPECT_EQ(reporter.WriteValue(std::vector<uint8_t>{'v', '2'}, YAML::Load("{key: " + k + "}")), 0);
    EXPECT_EQ(raw.Str({"GET", k}), "v2");
}

// A shell's key starts with "kv:active_shells:" and its name, and its "redis key" field holds that
// key; ReportScanPath writes the path at once, leaving nothing queued, and destroying the shell
// deletes the hash and adds the key to kv:deactive_instances.
TEST_F(Reporting, ShellReportsItsScanPath) {
    auto shell = std::make_unique<KCShellRedisReporter>("Tandrel-KPAPI_2");
    const std::string key = shell->GetKey();
    EXPECT_EQ(key.rfind("kv:active_shells:Tandrel-KPAPI_2:", 0), 0u);
    EXPECT_EQ(raw.Str({"HGET", key, "redis key"}), key);
    shell->ReportScanPath(FM::KCStPath("C:\\Program Files\\Host\\Host.bundle", true));
    EXPECT_EQ(raw.Str({"HGET", key, "path"}), "C:\\Program Files\\Host\\Host.bundle");
    EXPECT_TRUE(shell->Client().GetFields().empty());
    EXPECT_EQ(raw.Int({"SISMEMBER", "kv:active_instances", key}), 1);
    shell.reset();
    EXPECT_FALSE(raw.Exists(key));
    EXPECT_EQ(raw.Int({"SISMEMBER", "kv:deactive_instances", key}), 1);
}

// Without the configuration file the reporter is inert: nothing is sent, and the
// operations that need a connection do nothing.
TEST(KCKorvelRedisReporter, InertWithoutConfiguration) {
    // With the system root swapped and no configuration file, the shell is invalid: its key is "",
    // IncrementField returns -1 and AddSlot leaves number unchanged.
    kvtest::ScopedSystemRoot root;
    KCShellRedisReporter shell("Tandrel-KPAPI_2");
    EXPECT_FALSE(shell.IsValid());
    EXPECT_STREQ(shell.GetKey(), "");
    shell.ReportScanPath(FM::KCStPath("C:\\x", true));
    shell.SetField("f", "v");
    EXPECT_EQ(shell.IncrementField("f", 1), -1);
    EXPECT_FALSE(shell.IsFeatureEnabled("x"));
    EXPECT_EQ(shell.GetFeatureValue("x"), "");
    KCFixedString<31> number("unchanged");
    shell.AddSlot("v", number, 1);
    EXPECT_STREQ(number.c_str(), "unchanged");
    RecordingChild fx1("fx1");
    KCFixedString<255> name;
    // The child is still stored locally, but RemoveChild does nothing while the shell is not
    // connected, and StartListening never subscribes.
    shell.AddChild(&fx1, name);  // stored; nothing reaches Redis
    EXPECT_EQ(shell.FindChild("fx1"), &fx1);
    shell.RemoveChild("fx1");  // not connected: the child stays
    EXPECT_EQ(shell.FindChild("fx1"), &fx1);
    shell.StartListening();
    EXPECT_FALSE(shell.Client().IsSubscribed());
    shell.StopListening();
}

}  // namespace
