// shell/services/ServerClient/KCRequestAndResponse.h: the JSON requests to the plug-in
// server and the local server and their replies, in three forms, and the "jedis" requests
// that ask the local server for Redis operations.
//
// A request is one JSON object {"action": ..., "request_id": ..., "args": [...]}; a reply
// is one JSON object {"results": ..., "error_code": 0, "request_id": ...}.
//
//     ServerClient::KCRequestAndResponseJL request("scanner.plugin.list", "");
//     request.Args().push_back(jsonland::json_node("C:\\Plug-Ins"));
//     request.Execute(ServerClient::GetLocalServerClient());
//     if (request.GetError() == 0) for (auto& item : request.GetResults().children()) ...
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "foundation/KCFixedString.h"
#include "foundation/KUValidatable.h"
#include "foundation/KVBuild.h"
#include "shell/library/fixed/fstring.h"
#include "shell/library/json/json_node.h"
#include "shell/library/json/json_writer.h"
#include "shell/services/ServerClient/KCServerClient.h"

KV_BEGIN_NAMESPACE
namespace ServerClient {

/// MakeIntegerNode: a number node holding v, as a parsed integer (owned text).
jsonland::json_node MakeIntegerNode(int64_t v);

/// Common to the three forms.
/// Errors:  the KUValidatable code is the request's outcome: 0 after construction; the
///          client's code when it is not connected (nothing is sent); the reply's
///          "error_code"; -1 (eGenericErr) when the reply answers another request id; -6001
///          (eXMLParserFailed) for any exception of the JSON libraries or the network. A
///          missing reply (broken connection, time-out) leaves an empty reply text.
/// Threads: one thread at a time, no internal lock; the id counters are safe on any thread.
/// Owner:   by value; copies and moves go member by member.

/// KCRequestAndResponse511: the request written straight into a text of at most 511
/// characters; the reply parsed with the jsonland parser. An argument that would not fit
/// is left out: the text sent is always complete JSON.
class KCRequestAndResponse511 : public KUValidatable {
public:
    KCRequestAndResponse511();
    /// Action and id are cut at 63 characters; an empty id takes the next counter value.
    KCRequestAndResponse511(std::string_view action, std::string_view requestId);
    KCRequestAndResponse511(const KCRequestAndResponse511& other);
    KCRequestAndResponse511& operator=(const KCRequestAndResponse511& other);
    ~KCRequestAndResponse511() override;
    bool IsValidSelf() const override { return true; }

    /// Reset: empties the request, the reply and the arguments, then builds anew.
    void Reset(std::string_view action, std::string_view requestId);
    // ---- arguments, appended to "args" (opened on the first one)
    void AddArg(std::string_view text);
    void AddArg(const char* text) { AddArg(std::string_view(text ? text : "")); }
    void AddArg(bool value);
    void AddArg(int32_t value);

    std::string_view GetRequestText() const { return mWriter.text(); }
    const std::string& GetReplyText() const { return mReplyText; }
    std::string_view GetAction() const { return mAction.sv(); }
    std::string_view GetRequestId() const { return mRequestId.sv(); }
    /// SetReadTimeout: how long Execute waits for the reply (60 s by default).
    void SetReadTimeout(std::chrono::milliseconds timeout) { mReadTimeout = timeout; }

    int Execute(KCServerClient& client);
    int ExecuteCheckingError(KCServerClient& client);
    /// ExecuteUntilLast: Execute, then further replies until one whose "last" is true; a
    /// further read that brings nothing ends the series (the code stays).
    int ExecuteUntilLast(KCServerClient& client);
    int CheckReply();
    /// GetResults: the reply's "results", or the shared missing node.
    jsonland::json_node& GetResults();
    jsonland::json_document& GetReply() { return mReply; }

private:
    void Build(std::string_view action, std::string_view requestId);
    template <class Add>
    void AddArgument(Add add);
    void RebindArgs(uint64_t count);

    jsonland::json_writer_511 mWriter;
    bool mArgsOpen = false;
    std::optional<jsonland::json_writer> mArgs;  // writes into mWriter's text
    jsonland::json_document mReply;
    std::string mReplyText;
    fixed::fstring_base<63, char> mAction;
    fixed::fstring_base<63, char> mRequestId;
    std::chrono::milliseconds mReadTimeout = KCWebsocketsClient::kReadTimeout;
};

/// KCRequestAndResponse: the request as an nlohmann-json value; the reply parsed with
/// nlohmann-json (a reply that does not parse gives -6001). The request text is written
/// once, by GetRequestText, which then forgets the request value.
class KCRequestAndResponse : public KUValidatable {
public:
    KCRequestAndResponse() = default;
    KCRequestAndResponse(std::string_view action, std::string_view requestId);
    bool IsValidSelf() const override { return true; }

    /// Args: request["args"], made an empty array when the request has no such member.
    nlohmann::json& Args();
    nlohmann::json& Request() { return mRequest; }
    /// GetRequestText: on first use the id (the next counter value when empty) goes in as
    /// "request_id", the request is written compactly and the value emptied. A text that is
    /// no UTF-8 throws nlohmann's type error (the Execute operations give -6001).
    const std::string& GetRequestText();
    void SetRequestText(std::string_view text) { mRequestText = text; }
    const std::string& GetReplyText() const { return mReplyText; }
    std::string_view GetRequestId() const { return mRequestId.c_str(); }
    void SetReadTimeout(std::chrono::milliseconds timeout) { mReadTimeout = timeout; }

    int Execute(KCServerClient& client);
    int ExecuteCheckingError(KCServerClient& client);
    int ExecuteUntilLast(KCServerClient& client);
    int CheckReply();
    /// GetResults: the reply's "results" (null when the reply lacks it); a reply that is no
    /// object throws nlohmann's type error.
    const nlohmann::json& GetResults() const;
    const nlohmann::json& GetReply() const { return mReply; }

private:
    nlohmann::json mRequest;
    std::string mRequestText;
    nlohmann::json mReply;
    std::string mReplyText;
    KCFixedString<63> mRequestId;
    std::chrono::milliseconds mReadTimeout = KCWebsocketsClient::kReadTimeout;
};

/// KCRequestAndResponseJL: the request as a jsonland node; the reply parsed with the
/// jsonland parser.
class KCRequestAndResponseJL : public KUValidatable {
public:
    KCRequestAndResponseJL() = default;
    KCRequestAndResponseJL(std::string_view action, std::string_view requestId);
    bool IsValidSelf() const override { return true; }

    void Reset(std::string_view action, std::string_view requestId);
    /// Args: the request's "args", made an array when it is not one.
    jsonland::json_node& Args();
    jsonland::json_node& Request() { return mRequest; }
    /// AddArgsFromJSON: appends node to "args": scalars as they are (integers as integers),
    /// arrays element by element (flattened), objects as name, value, name, value...
    void AddArgsFromJSON(const jsonland::json_node& node);
    /// GetRequestText: on first use the request is written compactly and reset to null.
    const std::string& GetRequestText();
    void SetRequestText(std::string_view text) { mRequestText = text; }
    const std::string& GetReplyText() const { return mReplyText; }
    std::string_view GetAction() const { return mAction.sv(); }
    std::string_view GetRequestId() const { return mRequestId.sv(); }
    void SetReadTimeout(std::chrono::milliseconds timeout) { mReadTimeout = timeout; }

    int Execute(KCServerClient& client);
    int ExecuteCheckingError(KCServerClient& client);
    int ExecuteUntilLast(KCServerClient& client);
    int CheckReply();
    jsonland::json_node& GetResults();
    jsonland::json_document& GetReply() { return mReply; }

private:
    void AddArgsFrom(jsonland::json_node& args, const jsonland::json_node& node);

    jsonland::json_node mRequest;
    std::string mRequestText;
    jsonland::json_document mReply;
    std::string mReplyText;
    fixed::fstring_base<63, char> mAction;
    fixed::fstring_base<63, char> mRequestId;
    std::chrono::milliseconds mReadTimeout = KCWebsocketsClient::kReadTimeout;
};

// ---- the jedis requests, sent through GetLocalServerClient; each returns the request's code
int JedisDel(std::string_view key);
int JedisGet(std::string_view key, int32_t& out);
int JedisGet(std::string_view key, bool& inOut);
int JedisGet(std::string_view key, std::string& out);
int JedisHGetAll(std::string_view key, jsonland::json_node& out);
int JedisHSet(std::string_view key, std::string_view field, std::string_view value);
int JedisHSet(std::string_view key, std::string_view field, bool value);
int JedisHSet(std::string_view key, const nlohmann::json& value);
int JedisSet(std::string_view key, std::string_view value);
int JedisSet(std::string_view key, int32_t value);
int JedisSet(std::string_view key, bool value);

/// The same requests built with nlohmann-json. A "results" that is no array, or a first
/// element of the wrong type, throws nlohmann's exception to the caller.
namespace nlohmann_form {
int JedisGet(std::string_view key, int64_t& out);
int JedisGet(std::string_view key, bool& inOut);
int JedisGet(std::string_view key, KCFixedStringBase& out);
int JedisSet(std::string_view key, std::string_view value);
int JedisSet(std::string_view key, int64_t value);
int JedisSet(std::string_view key, bool value);
}  // namespace nlohmann_form

/// The jedis requests through a given client (the functions above use the local server's).
namespace with_client {
int JedisDel(KCServerClient& client, std::string_view key);
int JedisGet(KCServerClient& client, std::string_view key, int32_t& out);
int JedisGet(KCServerClient& client, std::string_view key, bool& inOut);
int JedisGet(KCServerClient& client, std::string_view key, std::string& out);
int JedisHGetAll(KCServerClient& client, std::string_view key, jsonland::json_node& out);
int JedisHSet(KCServerClient& client, std::string_view key, std::string_view field, std::string_view value);
int JedisHSet(KCServerClient& client, std::string_view key, std::string_view field, bool value);
int JedisHSet(KCServerClient& client, std::string_view key, const nlohmann::json& value);
int JedisSet(KCServerClient& client, std::string_view key, std::string_view value);
int JedisSet(KCServerClient& client, std::string_view key, int32_t value);
int JedisSet(KCServerClient& client, std::string_view key, bool value);
namespace nlohmann_form {
int JedisGet(KCServerClient& client, std::string_view key, int64_t& out);
int JedisGet(KCServerClient& client, std::string_view key, bool& inOut);
int JedisGet(KCServerClient& client, std::string_view key, KCFixedStringBase& out);
int JedisSet(KCServerClient& client, std::string_view key, std::string_view value);
int JedisSet(KCServerClient& client, std::string_view key, int64_t value);
int JedisSet(KCServerClient& client, std::string_view key, bool value);
}  // namespace nlohmann_form
}  // namespace with_client

}  // namespace ServerClient
KV_END_NAMESPACE
