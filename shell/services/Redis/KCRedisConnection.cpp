// shell/services/Redis/KCRedisConnection.cpp: the Redis connection and its commands.
#include "shell/services/Redis/KCRedisConnection.h"

#include <hiredis/hiredis.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/Sockets.h"

KV_BEGIN_NAMESPACE
namespace Redis {

// A message with this text, on the subscriber's own channel, ends the subscriber loop.
const KCFixedString<15> kRedisStopWord("quit");

namespace {

/// The hiredis functions the connection calls, and nothing else of the library.
struct HiredisFunctions {
    redisContext* (*connect)(const char*, int);
    redisContext* (*connectWithTimeout)(const char*, int, const struct timeval);
    void (*free)(redisContext*);
    void* (*command)(redisContext*, const char*, ...);
    int (*appendCommand)(redisContext*, const char*, ...);
    void (*freeReplyObject)(void*);
    int (*getReply)(redisContext*, void**);
    void* (*commandArgv)(redisContext*, int, const char**, const size_t*);
    int (*appendCommandArgv)(redisContext*, int, const char**, const size_t*);
    // The read time-out of command replies.
    int (*setTimeout)(redisContext*, const struct timeval);
};

// Every hiredis call in this file goes through this table.
const HiredisFunctions kHiredis = {redisConnect,   redisConnectWithTimeout, redisFree,
                                   redisCommand,   redisAppendCommand,      freeReplyObject,
                                   redisGetReply,  redisCommandArgv,        redisAppendCommandArgv,
                                   redisSetTimeout};

// Accepts null, which hiredis returns when a command could not be sent.
void FreeReply(void* reply) {
    if (reply) kHiredis.freeReplyObject(reply);
}

redisReply* AsReply(void* reply) { return static_cast<redisReply*>(reply); }

/// The text of a string or status reply; false for any other reply.
bool ReplyText(const redisReply* r, std::string& out) {
    // A nil, integer, array or error reply gives false and leaves out unchanged.
    if (!r || !r->str || (r->type != REDIS_REPLY_STRING && r->type != REDIS_REPLY_STATUS)) return false;
    out.assign(r->str, r->len);
    return true;
}

// An int64_t needs at most 20 characters plus the terminator, so 32 bytes always fit.
void Decimal(KCFixedStringBase& out, int64_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%" PRId64, value);
    out = buffer;
}

}  // namespace

// The value is always printed with 10 decimals. Text longer than limit is cut at limit, or kept to
// the whole integer part when the point lies at or beyond limit. Text with no point, such as
// "inf", is kept whole. For example, at limit 15, 12345678901234.5 gives "12345678901234." and the
// trailing point is dropped.
std::string FormatRedisDouble(double value, size_t limit) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", 10, value);
    std::string text(buffer);
    if (text.size() <= limit) return text;
    const size_t point = text.find('.');
    size_t keep = limit;
    if (point != std::string::npos && point >= limit) keep = point;
    if (point == std::string::npos) keep = text.size();
    text.resize(keep);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// The connection starts with the not-connected code and the loopback host.
KCRedisConnection::KCRedisConnection() : KUValidatable(kRedisNotConnected), mHost("127.0.0.1") {}

// StopSubscriber returns at once when no thread was started.
KCRedisConnection::~KCRedisConnection() {
    if (mContext) KCRedisConnection::Disconnect();
    // A subscriber whose main connection is already gone is still stopped and joined.
    StopSubscriber();
}

// ---- connection ------------------------------------------------------------------------

void KCRedisConnection::Connect() {
    // Clears the code left by construction or an earlier Disconnect, so Connect can be called
    // again.
    SetError(eNoErr);
    if (!IsValid() || GetError() != eNoErr) return;
    // Reconnecting frees the old context and forgets its pending replies.
    if (mContext) CloseContext();
    kvplat::IgnoreBrokenPipes();
    struct timeval timeout = {kConnectTimeoutSeconds, 0};
    redisContext* context = kHiredis.connectWithTimeout(mHost.c_str(), mPort, timeout);
    // On either failure, mContext stays null and the code is kRedisConnectFailed.
    if (!context || context->err) {
        if (context) kHiredis.free(context);
        SetError(kRedisConnectFailed);
        return;
    }
    if (!Authenticate(context)) {
        kHiredis.free(context);
        SetError(kRedisConnectFailed);
        return;
    }
    // Converts milliseconds to a timeval. For example, 2500 ms gives {2, 500000}.
    struct timeval replyTimeout = {static_cast<long>(kReplyTimeoutMs / 1000), static_cast<long>(kReplyTimeoutMs % 1000) * 1000};
    kHiredis.setTimeout(context, replyTimeout);
    mContext = context;
}

// Uses argv form, so the password goes through without quoting. An empty password skips AUTH. Only
// a status reply counts as success; an error reply gives false.
bool KCRedisConnection::Authenticate(redisContext* context) const {
    if (mPassword.empty()) return true;
    const char* args[] = {"AUTH", mPassword.c_str()};
    const size_t lengths[] = {4, mPassword.size()};
    void* reply = kHiredis.commandArgv(context, 2, args, lengths);
    const redisReply* r = AsReply(reply);
    const bool ok = r && r->type == REDIS_REPLY_STATUS;
    FreeReply(reply);
    return ok;
}

// The order matters. The subscriber is stopped first, because its "quit" is published through this
// context. Pending replies are drained so the DEL's reply is not read as one of them. Then the
// tracked keys are deleted, and last the context is freed.
void KCRedisConnection::Disconnect() {
    if (mContext) {
        StopSubscriber();
        DrainPendingReplies();
        DeleteTrackedKeys();
        CloseContext();
    }
    SetError(kRedisNotConnected);
}

// Replies still pending on a freed context can never be read, so the count goes back to zero.
void KCRedisConnection::CloseContext() {
    if (mContext) kHiredis.free(mContext);
    mContext = nullptr;
    mPendingReplies = 0;
}

// A context that hiredis marked broken, or any error code, counts as disconnected.
bool KCRedisConnection::IsConnected() const {
    return mContext && mContext->err == 0 && IsValid() && GetError() == eNoErr;
}

void KCRedisConnection::SetHostAndPort(const char* host, int32_t port) {
    mHost = host ? host : "";
    mPort = port;
}

int32_t KCRedisConnection::GetHostAndPort(KCFixedStringBase& host, int32_t& port) const {
    host = mHost;
    port = mPort;
    // The port is returned as well as written.
    return mPort;
}

// ---- bookkeeping -----------------------------------------------------------------------

void KCRedisConnection::DrainPendingReplies() {
    // Reads one reply per appended command. The loop stops when the context breaks, because
    // NoteLostConnection then sets the not-connected code.
    while (mPendingReplies != 0 && IsConnected()) {
        void* reply = nullptr;
        kHiredis.getReply(mContext, &reply);
        FreeReply(reply);
        --mPendingReplies;
        NoteLostConnection();
    }
    // Replies that can no longer be read (a broken context) are not waited for.
    if (!IsConnected()) mPendingReplies = 0;
    // Any queued fields are discarded along with the argument vectors.
    ClearArgvAndFields();
}

// Sends one DEL with every tracked key. The set itself is left as it is.
void KCRedisConnection::DeleteTrackedKeys() {
    if (!mContext || mTrackedKeys.empty()) return;
    ClearArgv();
    mArgv.push_back("DEL");
    mArgvLengths.push_back(3);
    for (const auto& key : mTrackedKeys) {
        mArgv.push_back(key.c_str());
        mArgvLengths.push_back(key.size());
    }
    FreeReply(CommandArgv());
}

// Returns 1 when the key was tracked, 0 otherwise.
size_t KCRedisConnection::UntrackKey(const char* key) {
    const KCFixedString<511> k(key);
    return mTrackedKeys.erase(k);
}

// Does nothing unless tracking is on (mTrackKeys).
void KCRedisConnection::TrackKey(const char* key) {
    if (!mTrackKeys || !key) return;
    // Most writes go to keys already tracked: look before building the stored text.
    std::string_view text(key);
    // The probe is cut to 511 characters, the capacity of the stored keys.
    if (text.size() > 511) text = text.substr(0, 511);
    if (mTrackedKeys.find(text) == mTrackedKeys.end()) mTrackedKeys.insert(KCFixedString<511>(key));
}

// Appends to the vectors without clearing them, so callers clear first. The vectors hold pointers
// into command, key and mFields, which must not change before CommandArgv or AppendArgv runs. For
// example, the fields (a,1) and (b,2) with HMSET and a key give 6 arguments: HMSET key a 1 b 2.
void KCRedisConnection::BuildArgv(const std::vector<KTField>* fields, const char* command, const char* key) {
    if (command) {
        mArgv.push_back(command);
        mArgvLengths.push_back(std::strlen(command));
    }
    if (key) {
        mArgv.push_back(key);
        mArgvLengths.push_back(std::strlen(key));
    }
    if (fields) {
        for (const auto& f : *fields) {
            mArgv.push_back(f.first.c_str());
            mArgvLengths.push_back(f.first.size());
            mArgv.push_back(f.second.c_str());
            mArgvLengths.push_back(f.second.size());
        }
    }
}

void KCRedisConnection::ClearArgv() {
    mArgv.clear();
    mArgvLengths.clear();
}

void KCRedisConnection::ClearArgvAndFields() {
    ClearArgv();
    mFields.clear();
}

// Returns null, without sending, when there is no context, the context is broken or there are no
// arguments. The caller frees the reply. The vectors are always cleared, so no stale pointer is
// sent twice.
void* KCRedisConnection::CommandArgv() {
    void* reply = nullptr;
    if (mContext && mContext->err == 0 && !mArgv.empty())
        reply = kHiredis.commandArgv(mContext, static_cast<int>(mArgv.size()), mArgv.data(), mArgvLengths.data());
    ClearArgv();
    NoteLostConnection();
    return reply;
}

// The pending count grows only when hiredis accepted the command, and that reply must later be
// read by DrainPendingReplies. Otherwise the result is REDIS_ERR.
int KCRedisConnection::AppendArgv() {
    int status = REDIS_ERR;
    if (mContext && mContext->err == 0 && !mArgv.empty())
        status = kHiredis.appendCommandArgv(mContext, static_cast<int>(mArgv.size()), mArgv.data(),
                                            mArgvLengths.data());
    if (status == REDIS_OK) ++mPendingReplies;
    ClearArgv();
    return status;
}

void KCRedisConnection::NoteLostConnection() {
    // A context that broke (the server went away, a reply did not come in time) stays
    // until Disconnect frees it, but the connection answers as disconnected from now on.
    if (mContext && mContext->err != 0 && GetError() == eNoErr) SetError(kRedisNotConnected);
}

// A null argument is sent as an empty string of length 0. The vectors point at the caller's
// strings, which live until this call returns.
void* KCRedisConnection::Command(std::initializer_list<const char*> args) {
    ClearArgv();
    for (const char* a : args) {
        mArgv.push_back(a ? a : "");
        mArgvLengths.push_back(a ? std::strlen(a) : 0);
    }
    return CommandArgv();
}

void KCRedisConnection::CommandNoReply(std::initializer_list<const char*> args) { FreeReply(Command(args)); }

// Returns REDIS_OK or REDIS_ERR. The reply stays unread until DrainPendingReplies.
int KCRedisConnection::AppendCommand(std::initializer_list<const char*> args) {
    ClearArgv();
    for (const char* a : args) {
        mArgv.push_back(a ? a : "");
        mArgvLengths.push_back(a ? std::strlen(a) : 0);
    }
    return AppendArgv();
}

// Empty when disconnected, or when the reply is nil, an integer, an array or an error.
std::string KCRedisConnection::CommandText(std::initializer_list<const char*> args) {
    std::string text;
    if (!IsConnected()) return text;
    void* reply = Command(args);
    ReplyText(AsReply(reply), text);
    FreeReply(reply);
    return text;
}

// Each element's text becomes one item. An element without text, such as an integer or a nested
// array, becomes an empty item.
void KCRedisConnection::CommandList(std::initializer_list<const char*> args, KTRedisList& out) {
    out.clear();
    if (!IsConnected()) return;
    void* reply = Command(args);
    const redisReply* r = AsReply(reply);
    if (r && r->type == REDIS_REPLY_ARRAY) {
        for (size_t i = 0; i < r->elements; ++i) {
            const redisReply* e = r->element[i];
            KCFixedString<1023> item;
            if (e && e->str) item.append(e->str, e->len);
            out.push_back(item);
        }
    }
    FreeReply(reply);
}

// Returns none when disconnected or when the reply is not an integer.
int64_t KCRedisConnection::CommandInteger(std::initializer_list<const char*> args, int64_t none) {
    if (!IsConnected()) return none;
    void* reply = Command(args);
    const redisReply* r = AsReply(reply);
    int64_t result = none;
    if (r && r->type == REDIS_REPLY_INTEGER) result = r->integer;
    FreeReply(reply);
    return result;
}

// ---- field list ------------------------------------------------------------------------

void KCRedisConnection::AddField(const char* name, const char* text) {
    // Field names are kept in 511 characters, values in 1023.
    mFields.emplace_back(KCFixedString<511>(name), KCFixedString<1023>(text));
}

void KCRedisConnection::AddField(const char* name, const KCFixedStringBase& text) { AddField(name, text.c_str()); }

void KCRedisConnection::AddField(const char* name, int64_t value) {
    KCFixedString<31> text;
    Decimal(text, value);
    AddField(name, text.c_str());
}

// For example, 255 gives "0x00000000000000FF", which is 18 characters.
void KCRedisConnection::AddHexField(const char* name, uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%016" PRIX64, value);
    AddField(name, buffer);
}

// Doubles use a 31-character limit; see FormatRedisDouble.
void KCRedisConnection::AddField(const char* name, double value) {
    AddField(name, FormatRedisDouble(value, 31).c_str());
}

void KCRedisConnection::AddField(const char* name, bool value) { AddField(name, value ? "true" : "false"); }

// ---- commands --------------------------------------------------------------------------

void KCRedisConnection::SAdd(const char* key, const char* member) {
    // The key is tracked whether or not the command succeeded. SREM and SMOVE below track nothing.
    CommandNoReply({"SADD", key, member});
    TrackKey(key);
}

int KCRedisConnection::AppendSAdd(const char* key, const char* member) {
    const int status = AppendCommand({"SADD", key, member});
    TrackKey(key);
    return status;
}

void KCRedisConnection::SRem(const char* key, const char* member) { CommandNoReply({"SREM", key, member}); }

int KCRedisConnection::AppendSRem(const char* key, const char* member) { return AppendCommand({"SREM", key, member}); }

void KCRedisConnection::SMove(const char* source, const char* destination, const char* member) {
    CommandNoReply({"SMOVE", source, destination, member});
}

int KCRedisConnection::AppendSMove(const char* source, const char* destination, const char* member) {
    return AppendCommand({"SMOVE", source, destination, member});
}

void KCRedisConnection::SMembers(const char* key, KTRedisList& out) { CommandList({"SMEMBERS", key}, out); }

void KCRedisConnection::HSet(const char* key, const char* field, const char* value) {
    CommandNoReply({"HSET", key, field, value});
    TrackKey(key);
}

int KCRedisConnection::AppendHSet(const char* key, const char* field, const char* value) {
    const int status = AppendCommand({"HSET", key, field, value});
    TrackKey(key);
    return status;
}

// TYPE and HSET are two separate commands. The field is written only when the key is already a
// hash.
void KCRedisConnection::HSetIfHash(const char* key, const char* field, const char* value) {
    if (Type(key).compare("hash") == 0) HSet(key, field, value);
}

// HEXISTS and HSET are two separate commands. The field is written only when it already exists.
void KCRedisConnection::HSetIfFieldExists(const char* key, const char* field, const char* value) {
    if (HExists(key, field)) HSet(key, field, value);
}

void KCRedisConnection::HDel(const char* key, const char* field) { CommandNoReply({"HDEL", key, field}); }

int KCRedisConnection::AppendHDel(const char* key, const char* field) { return AppendCommand({"HDEL", key, field}); }

std::string KCRedisConnection::HGet(const char* key, const char* field) { return CommandText({"HGET", key, field}); }

// Adds to out without clearing it. A field already in out is overwritten. An unpaired last element
// is ignored.
void KCRedisConnection::HGetAll(const char* key, KTRedisFieldMap& out) {
    if (!IsConnected()) return;
    void* reply = Command({"HGETALL", key});
    const redisReply* r = AsReply(reply);
    if (r && r->type == REDIS_REPLY_ARRAY) {
        for (size_t i = 0; i + 1 < r->elements; i += 2) {
            const redisReply* n = r->element[i];
            const redisReply* v = r->element[i + 1];
            KCFixedString<511> name;
            KCFixedString<1023> value;
            if (n && n->str) name.append(n->str, n->len);
            if (v && v->str) value.append(v->str, v->len);
            out[name] = value;
        }
    }
    FreeReply(reply);
}

// With no context, Command returns null, which gives false.
bool KCRedisConnection::HExists(const char* key, const char* field) {
    void* reply = Command({"HEXISTS", key, field});
    const redisReply* r = AsReply(reply);
    const bool exists = r && r->type == REDIS_REPLY_INTEGER && r->integer != 0;
    FreeReply(reply);
    return exists;
}

// Returns -1 when disconnected or when the reply is not an integer.
int64_t KCRedisConnection::HIncrBy(const char* key, const char* field, int64_t by) {
    KCFixedString<31> text;
    Decimal(text, by);
    return CommandInteger({"HINCRBY", key, field, text.c_str()}, -1);
}

// The queued fields stay on the list, so the same fields can go to another key. With no fields
// queued, the server rejects the bare "HMSET key", and the reply is discarded.
void KCRedisConnection::HMSetFields(const char* key) {
    ClearArgv();
    BuildArgv(&mFields, "HMSET", key);
    FreeReply(CommandArgv());
    TrackKey(key);
}

int KCRedisConnection::AppendHMSetFields(const char* key) {
    ClearArgv();
    BuildArgv(&mFields, "HMSET", key);
    const int status = AppendArgv();
    TrackKey(key);
    return status;
}

// Sends the queued fields to key and then empties the list.
void KCRedisConnection::FlushFields(const char* key) {
    HMSetFields(key);
    mFields.clear();
}

// Each field name is used as a key and its text as that key's value. Every name is tracked.
void KCRedisConnection::MSetFields() {
    ClearArgv();
    BuildArgv(&mFields, "MSET", nullptr);
    FreeReply(CommandArgv());
    for (const auto& f : mFields) TrackKey(f.first.c_str());
}

void KCRedisConnection::FlushMSetFields() {
    MSetFields();
    mFields.clear();
}

void KCRedisConnection::Set(const char* key, const char* value) {
    CommandNoReply({"SET", key, value});
    TrackKey(key);
}

int KCRedisConnection::AppendSet(const char* key, const char* value) {
    const int status = AppendCommand({"SET", key, value});
    TrackKey(key);
    return status;
}

// With a non-zero milliseconds value, the key also expires. For example, 5000 sends SET k v NX PX
// 5000. A nil reply means the key already existed, which gives false.
bool KCRedisConnection::SetIfNotExists(const char* key, const char* value, int64_t milliseconds) {
    void* reply;
    if (milliseconds != 0) {
        KCFixedString<31> text;
        Decimal(text, milliseconds);
        reply = Command({"SET", key, value, "NX", "PX", text.c_str()});
    } else {
        reply = Command({"SET", key, value, "NX"});
    }
    const redisReply* r = AsReply(reply);
    const bool set = r && r->type != REDIS_REPLY_NIL && r->type != REDIS_REPLY_ERROR;
    FreeReply(reply);
    return set;
}

std::string KCRedisConnection::Get(const char* key) { return CommandText({"GET", key}); }

// The key is untracked, so Disconnect does not delete it again.
void KCRedisConnection::Del(const char* key) {
    CommandNoReply({"DEL", key});
    UntrackKey(key);
}

int KCRedisConnection::AppendDel(const char* key) {
    const int status = AppendCommand({"DEL", key});
    UntrackKey(key);
    return status;
}

// The script runs on the server. KEYS collects the matching names and DEL removes them in one
// call. When nothing matches, it returns 0 instead of calling DEL with no arguments.
void KCRedisConnection::DeleteKeysMatching(const char* pattern) {
    const KCFixedString<511> script(
        "local key_list = redis.call('KEYS', KEYS[1])                                 if #key_list == 0 then     "
        "                                return 0                                 else                           "
        "          return redis.call('DEL', unpack(key_list))                                 end");
    Eval(script.c_str(), pattern);
}

// Adds to out without clearing it.
void KCRedisConnection::Keys(const char* pattern, KTRedisKeySet& out) {
    KTRedisList list;
    CommandList({"KEYS", pattern}, list);
    for (const auto& k : list) out.insert(KCFixedString<511>(k.c_str()));
}

// Without a status reply, the type is "no reply". Redis answers "none" for a missing key.
KCFixedString<15> KCRedisConnection::Type(const char* key) {
    void* reply = Command({"TYPE", key});
    std::string text;
    KCFixedString<15> type("no reply");
    if (ReplyText(AsReply(reply), text)) type = text;
    FreeReply(reply);
    return type;
}

bool KCRedisConnection::KeyIsOfType(const char* key, const char* type) {
    return Type(key).compare(type ? type : "") == 0;
}

// Returns -1 when disconnected or when the reply is not an integer.
int64_t KCRedisConnection::IncrBy(const char* key, int64_t by) {
    KCFixedString<31> text;
    Decimal(text, by);
    return CommandInteger({"INCRBY", key, text.c_str()}, -1);
}

void KCRedisConnection::LPush(const char* key, const char* value) { CommandNoReply({"LPUSH", key, value}); }

int KCRedisConnection::AppendLPush(const char* key, const char* value) { return AppendCommand({"LPUSH", key, value}); }

void KCRedisConnection::RPush(const char* key, const char* value) { CommandNoReply({"RPUSH", key, value}); }

int KCRedisConnection::AppendRPush(const char* key, const char* value) { return AppendCommand({"RPUSH", key, value}); }

std::string KCRedisConnection::LPop(const char* key) { return CommandText({"LPOP", key}); }

std::string KCRedisConnection::RPop(const char* key) { return CommandText({"RPOP", key}); }

void KCRedisConnection::LRange(const char* key, KTRedisList& out) { CommandList({"LRANGE", key, "0", "-1"}, out); }

std::string KCRedisConnection::LIndex(const char* key, const char* index) { return CommandText({"LINDEX", key, index}); }

// With count 0, Redis removes every occurrence of value. A positive count removes from the head, a
// negative one from the tail.
void KCRedisConnection::LRem(const char* key, int64_t count, const char* value) {
    KCFixedString<31> text;
    Decimal(text, count);
    CommandNoReply({"LREM", key, text.c_str(), value});
}

void KCRedisConnection::Publish(const char* channel, const char* message) {
    CommandNoReply({"PUBLISH", channel, message});
}

int KCRedisConnection::AppendPublish(const char* channel, const char* message) {
    return AppendCommand({"PUBLISH", channel, message});
}

// "1" and "2" are the number of key arguments that follow the script.
void KCRedisConnection::Eval(const char* script, const char* key) { CommandNoReply({"EVAL", script, "1", key}); }

void KCRedisConnection::Eval(const char* script, const char* key1, const char* key2) {
    CommandNoReply({"EVAL", script, "2", key1, key2});
}

void KCRedisConnection::ClientSetName(const char* name) { CommandNoReply({"CLIENT", "SETNAME", name}); }

void KCRedisConnection::Multi() { CommandNoReply({"MULTI"}); }

// The results of the queued commands are discarded with EXEC's reply.
void KCRedisConnection::Exec() { CommandNoReply({"EXEC"}); }

void KCRedisConnection::FlushDB() { CommandNoReply({"FLUSHDB"}); }

// ---- subscriber ------------------------------------------------------------------------
//
// The thread and the caller meet under mSubscriber.mutex: the thread publishes its
// context and the confirmation of its subscription there, and gives up at once when a
// stop was asked for before it was subscribed. So a stop either finds the subscription
// confirmed (and the "quit" message reaches it) or finds the thread not yet subscribed
// (and the thread ends by itself); the socket shutdown covers a message that never
// arrives. The thread frees its context under the mutex, so a shutdown never meets a
// closed (or reused) descriptor.

void KCRedisConnection::StartSubscriber(const char* channel, KTSubscriberCallback callback, void* userData) {
    // A finished thread is joined and closed before a new one starts. A live one makes this call
    // do nothing.
    Subscriber& s = mSubscriber;
    if (s.started) {
        bool finished;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            finished = s.finished;
        }
        if (!finished) return;  // one subscription at a time
        kvThread::JoinThread(s.thread, nullptr, 0xFFFFFFFFu);
        kvThread::Close(s.thread);
        s.thread.set_invalid();
        s.started = false;
    }
    {
        // The state is reset before the thread exists, so the thread reads the new channel and
        // callback.
        std::lock_guard<std::mutex> lock(s.mutex);
        s.channel = channel ? channel : "";
        s.callback = callback;
        s.userData = userData;
        s.running = false;
        s.stopRequested = false;
        s.finished = false;
    }
    // The mutex is held while the thread starts. The thread's first locked read of s.thread
    // therefore waits until the handle is stored.
    std::lock_guard<std::mutex> lock(s.mutex);
    s.thread = kvThread::StartThread(&KCRedisConnection::SubscriberThread, this, kvThread::ThreadPriority(2));
    s.started = !s.thread.is_invalid();
}

// Returns at once when no thread was started. Otherwise the thread is always joined and closed
// before returning.
void KCRedisConnection::StopSubscriber() {
    Subscriber& s = mSubscriber;
    if (!s.started) return;
    bool subscribed;
    KCFixedString<511> channel;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.stopRequested = true;
        // Subscribed means the SUBSCRIBE was confirmed and the loop has not ended.
        subscribed = s.running && !s.finished;
        channel = s.channel;
    }
    bool quitSent = false;
    if (subscribed && IsConnected()) {
        // "quit" is published through the main context, because the subscriber's own context can
        // only receive.
        Publish(channel.c_str(), kRedisStopWord.c_str());
        quitSent = IsConnected();
    }
    // A subscribed thread that got no "quit" is not waited for; one that has not
    // subscribed yet ends by itself once its connect or its SUBSCRIBE is answered.
    const unsigned wait = subscribed && !quitSent ? 0 : kSubscriberQuitWaitMs;
    // When the wait runs out, shutting down the socket makes the blocked read return an error. The
    // join then has no time limit.
    if (!kvThread::JoinThread(s.thread, nullptr, wait)) {
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            if (s.context) kvplat::ShutdownSocket(s.context->fd);
        }
        kvThread::JoinThread(s.thread, nullptr, 0xFFFFFFFFu);
    }
    kvThread::Close(s.thread);
    s.thread.set_invalid();
    s.started = false;
}

// True from the confirmed SUBSCRIBE until the loop ends.
bool KCRedisConnection::IsSubscribed() const {
    std::lock_guard<std::mutex> lock(mSubscriber.mutex);
    return mSubscriber.running && !mSubscriber.finished;
}

int KCRedisConnection::SubscriberThread(void* self) {
    static_cast<KCRedisConnection*>(self)->RunSubscriber();
    return 0;
}

// Uses its own context, because a subscribed connection can take no other commands. The connect
// time-out is 1 second.
void KCRedisConnection::RunSubscriber() {
    Subscriber& s = mSubscriber;
    KCFixedString<511> channel;
    kvThread::ThreadHandle self;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        channel = s.channel;
        self = s.thread;
    }
    kvThread::SetThreadName(self, channel.c_str());
    struct timeval timeout = {1, 0};
    redisContext* context = kHiredis.connectWithTimeout(mHost.c_str(), mPort, timeout);
    bool go = context && context->err == 0 && Authenticate(context);
    if (go) {
        // The wait for messages has no time limit.
        struct timeval none = {0, 0};
        kHiredis.setTimeout(context, none);
        std::lock_guard<std::mutex> lock(s.mutex);
        // A stop asked for before the context is published ends the thread without subscribing.
        if (s.stopRequested) go = false;
        else s.context = context;
    }
    if (go) {
        const char* nameArgs[] = {"CLIENT", "SETNAME", channel.c_str()};
        const size_t nameLengths[] = {6, 7, channel.size()};
        // The connection is named after the channel. Its reply is ignored.
        FreeReply(kHiredis.commandArgv(context, 3, nameArgs, nameLengths));
        const char* subArgs[] = {"SUBSCRIBE", channel.c_str()};
        const size_t subLengths[] = {9, channel.size()};
        void* reply = kHiredis.commandArgv(context, 2, subArgs, subLengths);
        go = reply != nullptr;
        FreeReply(reply);
        std::lock_guard<std::mutex> lock(s.mutex);
        // running is set only when no stop was asked for in the meantime.
        if (go && !s.stopRequested) s.running = true;
        else go = false;
    }
    while (go) {
        void* reply = nullptr;
        // Blocks without a time limit. It returns an error when the socket is shut down or the
        // server goes away.
        if (kHiredis.getReply(context, &reply) != REDIS_OK) break;
        const redisReply* r = AsReply(reply);
        bool running;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            running = s.running;
        }
        // A pushed message is an array of "message", channel and payload. Replies whose third
        // element has no text, such as subscription counts, are skipped.
        if (running && r && r->type == REDIS_REPLY_ARRAY && r->elements > 2 && r->element[1] && r->element[1]->str &&
            r->element[2] && r->element[2]->str &&
            (r->element[1]->type == REDIS_REPLY_STRING || r->element[1]->type == REDIS_REPLY_STATUS) &&
            (r->element[2]->type == REDIS_REPLY_STRING || r->element[2]->type == REDIS_REPLY_STATUS)) {
            KCFixedString<255> from;
            from.append(r->element[1]->str, r->element[1]->len);
            std::string message(r->element[2]->str, r->element[2]->len);
            if (message == kRedisStopWord.c_str()) {
                // "quit" ends the loop only on the subscriber's own channel.
                if (from.compare(channel) == 0) running = false;
            } else {
                // The callback's result decides whether listening goes on. With no callback, the
                // loop keeps running.
                running = s.callback ? s.callback(from.c_str(), message.c_str(), s.userData) : true;
            }
            std::lock_guard<std::mutex> lock(s.mutex);
            s.running = running;
        }
        FreeReply(reply);
        if (!running) break;
    }
    // UNSUBSCRIBE is sent only after a confirmed subscription, and only on a healthy context.
    if (context && context->err == 0 && go) {
        const char* unsubArgs[] = {"UNSUBSCRIBE", channel.c_str()};
        const size_t unsubLengths[] = {11, channel.size()};
        FreeReply(kHiredis.commandArgv(context, 2, unsubArgs, unsubLengths));
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    if (context) kHiredis.free(context);
    s.context = nullptr;
    s.channel.clear();
    s.callback = nullptr;
    s.userData = nullptr;
    s.running = false;
    // finished is set last, under the mutex. StartSubscriber waits for it before joining the old
    // thread.
    s.finished = true;
}

}  // namespace Redis
KV_END_NAMESPACE
