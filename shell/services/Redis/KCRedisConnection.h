// shell/services/Redis/KCRedisConnection.h: the shell's one way to a Redis server: a
// hiredis connection with one member per command (blocking and pipelined forms), the
// keys it wrote, a pending field list, a subscriber thread, and YAML-described value
// sources and sinks.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/KCFixedString.h"
#include "foundation/KUValidatable.h"
#include "foundation/kvThread/ThreadHandle.h"

struct redisContext;
namespace YAML {
class Node;
}

KV_BEGIN_NAMESPACE
namespace Redis {

/// Codes of the Redis connection (they have no names in the error-name table).
inline constexpr int kRedisNotConnected = -21001;   // constructed, or after a disconnect
inline constexpr int kRedisConnectFailed = -21002;  // the last connect failed
inline constexpr int kRedisNoUsableKey = -21003;    // a value description names no usable key

/// The subscriber's callback: channel, message, user data; false ends the subscription.
using KTSubscriberCallback = bool (*)(const char* channel, const char* message, void* userData);

/// Byte-wise order of texts (bytes as unsigned values, a proper prefix first).
struct KCByteOrder {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a < b; }
};
using KTRedisKeySet = std::set<KCFixedString<511>, KCByteOrder>;
using KTRedisList = std::vector<KCFixedString<1023>>;
using KTRedisFieldMap = std::map<KCFixedString<511>, KCFixedString<1023>, KCByteOrder>;

/// KCRedisConnection: one hiredis connection context and the commands the system uses.
/// Blocking commands send and wait for their reply (replies wait at most kReplyTimeoutMs;
/// a reply that does not come breaks the context, which then answers as disconnected).
/// Append... forms queue the command; DrainPendingReplies reads their replies.
/// Errors:  the code is -21001 (kRedisNotConnected) from construction and after every
///          Disconnect, 0 while connected, -21002 (kRedisConnectFailed) after a failed
///          Connect; a later Connect tries again. A connection found broken by a command
///          (server gone, reply time-out) answers -21001 until Disconnect or Connect. Guarded reads answer their empty result
///          when not connected; the other commands do nothing when there is no context.
/// Threads: one thread at a time, no internal lock: callers serialise (the reporter's
///          client lock). The subscriber thread uses only its own context and the stored
///          channel, callback and user data; StopSubscriber waits for it to end.
/// Locks:   mSubscriber.mutex guards the subscriber's state shared with its thread.
/// Owner:   the Redis client (derived) or whoever constructs it; the destructor
///          disconnects (deleting the tracked keys).
class KCRedisConnection : public KUValidatable {
public:
    static constexpr int kDefaultPort = 63179;
    static constexpr long kConnectTimeoutSeconds = 10;
    static constexpr unsigned kReplyTimeoutMs = 10000;
    /// How long StopSubscriber lets the "quit" message work before it shuts the
    /// subscriber's socket down.
    static constexpr unsigned kSubscriberQuitWaitMs = 2000;

    KCRedisConnection();
    KCRedisConnection(const KCRedisConnection&) = delete;
    KCRedisConnection& operator=(const KCRedisConnection&) = delete;
    ~KCRedisConnection() override;

    bool IsValidSelf() const override { return true; }
    /// Connect: code 0, then a connection to host and port (10 s connect time-out); on
    /// failure the context stays null and the code is -21002.
    virtual void Connect();
    /// Disconnect: stops a subscriber, reads outstanding replies, deletes the tracked keys
    /// with one DEL and closes; the code becomes -21001 in all cases.
    virtual void Disconnect();
    virtual bool IsConnected() const;

    void SetHostAndPort(const char* host, int32_t port);
    int32_t GetHostAndPort(KCFixedStringBase& host, int32_t& port) const;
    /// SetPassword: a non-empty password is sent with AUTH on every new connection (the
    /// subscriber's too); a refused AUTH fails the connect.
    void SetPassword(const char* password) { mPassword = password ? password : ""; }
    const KCFixedString<127>& GetHost() const { return mHost; }
    int32_t GetPort() const { return mPort; }

    // ---- bookkeeping
    void DrainPendingReplies();
    void DeleteTrackedKeys();
    size_t UntrackKey(const char* key);
    uint64_t GetPendingReplies() const { return mPendingReplies; }
    const KTRedisKeySet& GetTrackedKeys() const { return mTrackedKeys; }
    void ClearArgv();
    void ClearArgvAndFields();

    // ---- field list (the name cut at 511 characters, the value at 1023)
    using KTField = std::pair<KCFixedString<511>, KCFixedString<1023>>;
    void AddField(const char* name, const char* text);
    void AddField(const char* name, const KCFixedStringBase& text);
    void AddField(const char* name, int64_t value);
    void AddField(const char* name, int value) { AddField(name, static_cast<int64_t>(value)); }
    void AddHexField(const char* name, uint64_t value);
    /// "%.10f", cut at 31 characters, but never inside the digits before the point.
    void AddField(const char* name, double value);
    void AddField(const char* name, bool value);
    const std::vector<KTField>& GetFields() const { return mFields; }

    // ---- commands (see the class comment for guarded reads and pipelined forms)
    void SAdd(const char* key, const char* member);
    int AppendSAdd(const char* key, const char* member);
    void SRem(const char* key, const char* member);
    int AppendSRem(const char* key, const char* member);
    void SMove(const char* source, const char* destination, const char* member);
    int AppendSMove(const char* source, const char* destination, const char* member);
    void SMembers(const char* key, KTRedisList& out);
    void HSet(const char* key, const char* field, const char* value);
    int AppendHSet(const char* key, const char* field, const char* value);
    void HSetIfHash(const char* key, const char* field, const char* value);
    void HSetIfFieldExists(const char* key, const char* field, const char* value);
    void HDel(const char* key, const char* field);
    int AppendHDel(const char* key, const char* field);
    std::string HGet(const char* key, const char* field);
    void HGetAll(const char* key, KTRedisFieldMap& out);
    bool HExists(const char* key, const char* field);
    int64_t HIncrBy(const char* key, const char* field, int64_t by);
    void HMSetFields(const char* key);
    int AppendHMSetFields(const char* key);
    void FlushFields(const char* key);
    void MSetFields();
    void FlushMSetFields();
    void Set(const char* key, const char* value);
    int AppendSet(const char* key, const char* value);
    bool SetIfNotExists(const char* key, const char* value, int64_t milliseconds);
    std::string Get(const char* key);
    void Del(const char* key);
    int AppendDel(const char* key);
    void DeleteKeysMatching(const char* pattern);
    void Keys(const char* pattern, KTRedisKeySet& out);
    KCFixedString<15> Type(const char* key);
    bool KeyIsOfType(const char* key, const char* type);
    int64_t IncrBy(const char* key, int64_t by);
    void LPush(const char* key, const char* value);
    int AppendLPush(const char* key, const char* value);
    void RPush(const char* key, const char* value);
    int AppendRPush(const char* key, const char* value);
    std::string LPop(const char* key);
    std::string RPop(const char* key);
    void LRange(const char* key, KTRedisList& out);
    std::string LIndex(const char* key, const char* index);
    void LRem(const char* key, int64_t count, const char* value);
    void Publish(const char* channel, const char* message);
    int AppendPublish(const char* channel, const char* message);
    void Eval(const char* script, const char* key);
    void Eval(const char* script, const char* key1, const char* key2);
    void ClientSetName(const char* name);
    void Multi();
    void Exec();
    void FlushDB();

    // ---- subscriber
    /// StartSubscriber: one subscription at a time; does nothing while one runs.
    void StartSubscriber(const char* channel, KTSubscriberCallback callback, void* userData);
    /// StopSubscriber: publishes "quit" on the channel, and when that does not end the
    /// thread (no server, lost message) shuts its socket down; waits for the thread.
    void StopSubscriber();
    /// IsSubscribed: the subscriber thread holds a confirmed subscription.
    bool IsSubscribed() const;

    // ---- value sources and sinks described in YAML
    /// ReadValueFromSource: see the keys "path", "key", "hash-name"/"hash-key",
    /// "list-left", "list-right"; -21003 when none is present or one cannot be read as
    /// text (nothing is read then).
    int ReadValueFromSource(const YAML::Node& description, std::string& out);
    /// WriteValueToSinks: writes data to every sink named ("path", "key", "hash-name"/
    /// "hash-key", "list-left", "list-right", "set", "publish", "stdout"); -21003 when none
    /// is present or one cannot be read as text (nothing is written then); otherwise the
    /// file sink's code.
    int WriteValueToSinks(const char* data, size_t length, const YAML::Node& description);
    int WriteValue(const std::string& text, const YAML::Node& description);
    int WriteValue(const std::vector<uint8_t>& bytes, const YAML::Node& description);
    /// The kind of the source that the last ReadValueFromSource used ("path", "key",
    /// "hash", "list"; empty when none).
    const char* LastSourceKind() const { return mLastSourceKind; }

protected:
    void BuildArgv(const std::vector<KTField>* fields, const char* command, const char* key);
    void TrackKey(const char* key);
    /// Sends the argument vectors blocking, then empties them; the reply (may be null)
    /// belongs to the caller.
    void* CommandArgv();
    int AppendArgv();
    void* Command(std::initializer_list<const char*> args);
    void CommandNoReply(std::initializer_list<const char*> args);
    int AppendCommand(std::initializer_list<const char*> args);
    std::string CommandText(std::initializer_list<const char*> args);
    void CommandList(std::initializer_list<const char*> args, KTRedisList& out);
    int64_t CommandInteger(std::initializer_list<const char*> args, int64_t none);
    void CloseContext();
    void NoteLostConnection();
    /// Authenticate: AUTH with the password on a fresh context; true without a password.
    bool Authenticate(redisContext* context) const;

    KCFixedString<127> mHost;
    redisContext* mContext = nullptr;  // owned
    uint64_t mPendingReplies = 0;
    bool mTrackKeys = true;
    int32_t mPort = kDefaultPort;
    KTRedisKeySet mTrackedKeys;
    std::vector<KTField> mFields;
    std::vector<const char*> mArgv;
    std::vector<size_t> mArgvLengths;
    const char* mLastSourceKind = "";
    std::string mPassword;

private:
    static int SubscriberThread(void* self);
    void RunSubscriber();

    struct Subscriber {
        mutable std::mutex mutex;
        redisContext* context = nullptr;  // guarded by mutex; owned by the thread
        KCFixedString<511> channel;
        KTSubscriberCallback callback = nullptr;
        void* userData = nullptr;
        bool running = false;         // guarded by mutex: the subscription is confirmed
        bool stopRequested = false;   // guarded by mutex
        bool finished = false;        // guarded by mutex: the thread has reset the record
        bool started = false;         // a thread was started and not yet joined (caller only)
        kvThread::ThreadHandle thread;
    } mSubscriber;
};

/// FormatRedisDouble: "%.10f" cut at limit characters; a cut never removes a digit before
/// the decimal point (the fraction then goes, with its point).
std::string FormatRedisDouble(double value, size_t limit);

/// The stop word of the subscriber.
extern const KCFixedString<15> kRedisStopWord;

}  // namespace Redis
KV_END_NAMESPACE
