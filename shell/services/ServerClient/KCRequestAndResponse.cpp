// shell/services/ServerClient/KCRequestAndResponse.cpp: the three request forms and the
// jedis requests.
#include "shell/services/ServerClient/KCRequestAndResponse.h"

#include <cstdio>
#include <mutex>
#include <thread>

#include "shell/library/json/json_parser.h"

KV_BEGIN_NAMESPACE
namespace ServerClient {

namespace {
// Each request form has its own id counter, so ids of different forms can repeat the same number.
std::atomic<int32_t> gCounter511{0};
std::atomic<int32_t> gCounterJL{0};
std::mutex gCounterMutex;
// This counter is 64-bit and sits behind a mutex, unlike the two atomic 32-bit ones.
uint64_t gCounterNL = 0;  // guarded by gCounterMutex

// The pause after each reply read in a series.
constexpr std::chrono::milliseconds kSeriesPause{100};

// The prefix increment makes the first id "1". Sixteen chars hold any int32 in decimal, for
// example "-2147483648" with its terminator.
void NextId32(std::atomic<int32_t>& counter, fixed::fstring_base<63, char>& out) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%i", ++counter);
    out.clear();
    out.append(buffer);
}

// The common reply check of the jsonland forms.
int CheckJsonlandReply(jsonland::json_document& reply, const std::string& text, std::string_view ownId) {
    // Text that does not parse, or a reply that is not an object, counts as success. So does a
    // reply with no "error_code".
    reply.clear();
    reply.parse(text);
    if (reply.error_code() != 0 || reply.type() != jsonland::object_t)
        return eNoErr;
    const jsonland::json_node& code = static_cast<const jsonland::json_node&>(reply)["error_code"];
    if (code.type() == jsonland::no_value_t)
        return eNoErr;
    // A numeric error_code is returned as it stands, so a server code of 0 means success. A
    // non-numeric one gives eGenericErr.
    int result = code.type() == jsonland::number_t ? static_cast<int>(code.get_int64(-1)) : eGenericErr;
    if (reply.contains("request_id") && !ownId.empty()) {
        jsonland::json_node& id = reply["request_id"];
        std::string_view replyId = id.type() == jsonland::string_t ? id.get_string(std::string_view()) : std::string_view();
        // Both ids are compared after cutting the reply's id to 63 chars, the most the request
        // keeps. A non-string id reads as empty and so never matches. Example: own id "7" with the
        // reply {"error_code":0,"request_id":"8"} gives eGenericErr.
        if (replyId.substr(0, 63) != ownId)
            result = eGenericErr;
    }
    return result;
}

jsonland::json_node& ResultsOf(jsonland::json_document& reply) {
    if (reply.type() != jsonland::object_t || !reply.contains("results"))
        return jsonland::json_node::missing();
    return reply["results"];
}

bool IsLast(jsonland::json_document& reply) {
    if (reply.type() != jsonland::object_t)
        return false;
    const jsonland::json_node& last = static_cast<const jsonland::json_node&>(reply)["last"];
    // Only a boolean true ends a series; a "last" given as a string or a number does not.
    return last.type() == jsonland::bool_t && last.get_bool(false);
}

// The exchanges common to the three forms. Each form keeps its reply text and read time-out
// and hands them in; its request text is written inside the guard (the nlohmann form may
// throw there) and its reply read by its own CheckReply. Any exception of the JSON libraries
// or the network gives -6001.
template <class Request>
int ExchangeChecked(Request& request, KCServerClient& client, std::string& replyText, std::chrono::milliseconds timeout) {
    try {
        // The client's own error is copied in first, so an invalid client is reported without any
        // exchange.
        request.SetError(client.GetError());
        if (client.IsValid() && client.GetError() == eNoErr) {
            replyText.clear();
            client.Exchange(request.GetRequestText(), replyText, timeout);
            request.CheckReply();
        }
    } catch (...) {
        request.SetError(eXMLParserFailed);
    }
    return request.GetError();
}

// The reply is read only when it carries an error code.
template <class Request>
int ExchangeCheckingError(Request& request, KCServerClient& client, std::string& replyText, std::chrono::milliseconds timeout) {
    try {
        // The request's error is not reset here and the client is not checked. A reply without the
        // text "error_code", for example {"results":[]}, skips CheckReply and leaves the earlier
        // error state.
        replyText.clear();
        client.Exchange(request.GetRequestText(), replyText, timeout);
        if (replyText.find("error_code") != std::string::npos)
            request.CheckReply();
    } catch (...) {
        request.SetError(eXMLParserFailed);
    }
    return request.GetError();
}

// After the first reply, further replies until isLast() holds; a read that brings nothing
// ends the series (the series broke off: nothing more will come).
template <class Request, class IsLastReply>
int ReadSeries(Request& request, KCServerClient& client, std::string& replyText, std::chrono::milliseconds timeout,
               IsLastReply isLast) {
    try {
        // isLast looks at the reply that CheckReply parsed last, so each reply decides whether to
        // read another one. A reply carrying an error does not stop the loop.
        while (!isLast()) {
            std::string next;
            client.ReadReply(next, timeout);
            if (next.empty())
                break;
            // Each reply replaces the one before, so only the final reply of the series stays
            // readable.
            replyText = std::move(next);
            request.CheckReply();
            std::this_thread::sleep_for(kSeriesPause);
        }
    } catch (...) {
        request.SetError(eXMLParserFailed);
    }
    return request.GetError();
}
}  // namespace

jsonland::json_node MakeIntegerNode(int64_t v) {
    jsonland::json_document doc;
    doc.parse(std::to_string(v));
    // The node is made owned before doc is destroyed at return. The number is given as text to
    // parse so that the node has the number type.
    jsonland::json_node node(static_cast<const jsonland::json_node&>(doc));
    node.make_owned_recursive();
    return node;
}

// ---------------------------------------------------------------------------------------
// KCRequestAndResponse511

KCRequestAndResponse511::KCRequestAndResponse511() { Build("", ""); }

KCRequestAndResponse511::KCRequestAndResponse511(std::string_view action, std::string_view requestId) {
    Build(action, requestId);
}

KCRequestAndResponse511::KCRequestAndResponse511(const KCRequestAndResponse511& other)
    : KUValidatable(other),
      mWriter(other.mWriter),
      mArgsOpen(other.mArgsOpen),
      mReply(other.mReply),
      mReplyText(other.mReplyText),
      mAction(other.mAction),
      mRequestId(other.mRequestId),
      mReadTimeout(other.mReadTimeout) {
    // mArgs writes into other's text; rebinding makes it write into this object's copy while
    // keeping the same separator state.
    if (other.mArgs)
        RebindArgs(other.mArgs->count());
}

KCRequestAndResponse511& KCRequestAndResponse511::operator=(const KCRequestAndResponse511& other) {
    if (this != &other) {
        KUValidatable::operator=(other);
        mWriter = other.mWriter;
        mArgsOpen = other.mArgsOpen;
        // The old writer is dropped before the new text is bound, and it is rebound only when
        // other had one.
        mArgs.reset();
        if (other.mArgs)
            RebindArgs(other.mArgs->count());
        mReply = other.mReply;
        mReplyText = other.mReplyText;
        mAction = other.mAction;
        mRequestId = other.mRequestId;
        mReadTimeout = other.mReadTimeout;
    }
    return *this;
}

KCRequestAndResponse511::~KCRequestAndResponse511() = default;

// RebindArgs: a writer of the open "args" array (the last member of the text) over this
// object's own text, with count elements already written.
void KCRequestAndResponse511::RebindArgs(uint64_t count) {
    // The writer's text is shared with mArgs, so appending arguments extends the request text in
    // place.
    auto& text = const_cast<fixed::fstring_base<511, char>&>(mWriter.fixed_text());
    mArgs.emplace(text, 1, jsonland::writer_kind::plain);
    // Only whether elements were written matters (for the separator of the next one): the
    // first separator of a fresh writer counts without writing anything.
    if (count > 0)
        mArgs->write_separator();
}

void KCRequestAndResponse511::Build(std::string_view action, std::string_view requestId) {
    mAction.clear();
    mAction.append(action);
    mRequestId.clear();
    mRequestId.append(requestId);
    // An empty id takes the next number of this form's counter.
    if (mRequestId.size() == 0)
        NextId32(gCounter511, mRequestId);
    // action and request_id are written first, so "args" is always the last member and can stay
    // open for appending.
    mWriter.write_member("action", mAction);
    mWriter.write_member("request_id", mRequestId);
}

void KCRequestAndResponse511::Reset(std::string_view action, std::string_view requestId) {
    // mArgs points into the old writer's text, so it is dropped before the writer is replaced.
    mArgs.reset();
    mArgsOpen = false;
    mWriter = jsonland::json_writer_511();
    mReply.clear();
    mReplyText.clear();
    SetError(eNoErr);
    Build(action, requestId);
}

template <class Add>
void KCRequestAndResponse511::AddArgument(Add add) {
    // An argument that does not fit is left out whole, with the "args" it may have opened:
    // the request stays complete JSON.
    const jsonland::json_writer_511 before(mWriter);
    const bool argsWereOpen = mArgsOpen;
    // These three values are saved so that an argument that fails can be rolled back completely.
    const uint64_t count = mArgs ? mArgs->count() : 0;
    if (!mArgsOpen) {
        mArgs.emplace(mWriter.add_array_member("args"));
        mArgsOpen = true;
    }
    add(*mArgs);
    if (mWriter.overflowed() || mWriter.text().size() >= mWriter.capacity()) {
        // A text that reaches capacity without overflowing and still ends in '}' is whole and is
        // kept.
        if (!mWriter.overflowed() && mWriter.text().back() == '}')
            return;  // it fits exactly
        mWriter = before;
        mArgsOpen = argsWereOpen;
        mArgs.reset();
        // The restored writer has a new text, so the args writer is bound to it again with the
        // saved count.
        if (argsWereOpen)
            RebindArgs(count);
    }
}

void KCRequestAndResponse511::AddArg(std::string_view text) {
    AddArgument([&](jsonland::json_writer& args) { args.push_back_string(text); });
}

void KCRequestAndResponse511::AddArg(bool value) {
    AddArgument([&](jsonland::json_writer& args) { args.push_back(value ? "true" : "false"); });
}

void KCRequestAndResponse511::AddArg(int32_t value) {
    char buffer[16];
    // Sixteen chars hold any int32 with its sign and terminator.
    std::snprintf(buffer, sizeof buffer, "%i", value);
    AddArgument([&](jsonland::json_writer& args) { args.push_back(buffer); });
}

int KCRequestAndResponse511::Execute(KCServerClient& client) {
    return ExchangeChecked(*this, client, mReplyText, mReadTimeout);
}

int KCRequestAndResponse511::ExecuteCheckingError(KCServerClient& client) {
    return ExchangeCheckingError(*this, client, mReplyText, mReadTimeout);
}

int KCRequestAndResponse511::ExecuteUntilLast(KCServerClient& client) {
    Execute(client);
    // The result of the first exchange is not checked; the series starts whenever the first reply
    // is not marked last.
    return ReadSeries(*this, client, mReplyText, mReadTimeout, [this] { return IsLast(mReply); });
}

int KCRequestAndResponse511::CheckReply() {
    try {
        SetError(CheckJsonlandReply(mReply, mReplyText, mRequestId.sv()));
    } catch (...) {
        SetError(eXMLParserFailed);
    }
    return GetError();
}

jsonland::json_node& KCRequestAndResponse511::GetResults() { return ResultsOf(mReply); }

// ---------------------------------------------------------------------------------------
// KCRequestAndResponse (nlohmann-json)

KCRequestAndResponse::KCRequestAndResponse(std::string_view action, std::string_view requestId) {
    if (!action.empty())
        mRequest["action"] = std::string(action);
    // The id is cut to 63 chars to match the compare in CheckReply. An empty id is filled in later
    // by GetRequestText.
    mRequestId = std::string(requestId.substr(0, 63)).c_str();
}

nlohmann::json& KCRequestAndResponse::Args() {
    if (mRequest.is_object() && mRequest.contains("args"))
        return mRequest["args"];
    // On a null request this turns mRequest into an object, as nlohmann's operator[] does.
    mRequest["args"] = nlohmann::json::array();
    return mRequest["args"];
}

const std::string& KCRequestAndResponse::GetRequestText() {
    // The text is built once and cached. mRequest is then set to null, so arguments added
    // afterwards never reach the text that is sent.
    if (mRequestText.empty()) {
        if (mRequestId.empty()) {
            uint64_t id;
            {
                std::lock_guard<std::mutex> lock(gCounterMutex);
                id = ++gCounterNL;
            }
            // This form's id is drawn only when its text is first built, not when it is
            // constructed.
            mRequestId = std::to_string(id).c_str();
        }
        mRequest["request_id"] = std::string(mRequestId.c_str());
        mRequestText = mRequest.dump();
        mRequest = nullptr;
    }
    return mRequestText;
}

int KCRequestAndResponse::Execute(KCServerClient& client) {
    return ExchangeChecked(*this, client, mReplyText, mReadTimeout);
}

int KCRequestAndResponse::ExecuteCheckingError(KCServerClient& client) {
    return ExchangeCheckingError(*this, client, mReplyText, mReadTimeout);
}

int KCRequestAndResponse::ExecuteUntilLast(KCServerClient& client) {
    Execute(client);
    return ReadSeries(*this, client, mReplyText, mReadTimeout, [this] {
        return mReply.is_object() && mReply.contains("last") && mReply["last"].is_boolean() && mReply["last"].get<bool>();
    });
}

int KCRequestAndResponse::CheckReply() {
    try {
        SetError(eNoErr);
        // Unlike the jsonland forms, unparseable text and a non-integer error_code throw here and
        // give eXMLParserFailed, not eNoErr or eGenericErr.
        mReply = nlohmann::json::parse(mReplyText);
        if (!mReply.is_object() || !mReply.contains("error_code"))
            return GetError();
        int result = mReply["error_code"].get<int>();
        if (mReply.contains("request_id") && !mRequestId.empty()) {
            const nlohmann::json& id = mReply["request_id"];
            std::string replyId = id.is_string() ? id.get<std::string>().substr(0, 63) : std::string();
            if (replyId != mRequestId.c_str())
                result = eGenericErr;
        }
        SetError(result);
    } catch (...) {
        SetError(eXMLParserFailed);
    }
    return GetError();
}

const nlohmann::json& KCRequestAndResponse::GetResults() const {
    static const nlohmann::json kNull;
    if (!mReply.is_object())
        return mReply["results"];  // throws the library's type error
    auto it = mReply.find("results");
    // A reply without "results" gives a static null.
    return it != mReply.end() ? *it : kNull;
}

// ---------------------------------------------------------------------------------------
// KCRequestAndResponseJL

KCRequestAndResponseJL::KCRequestAndResponseJL(std::string_view action, std::string_view requestId) {
    Reset(action, requestId);
}

void KCRequestAndResponseJL::Reset(std::string_view action, std::string_view requestId) {
    // Every part is reset, so one object can be reused for another action.
    mRequest = jsonland::json_node();
    mRequestText.clear();
    mReply.clear();
    mReplyText.clear();
    SetError(eNoErr);
    mAction.clear();
    mAction.append(action);
    mRequestId.clear();
    mRequestId.append(requestId);
    if (mRequestId.size() == 0)
        NextId32(gCounterJL, mRequestId);
    mRequest["action"].set_string(mAction.sv());
    mRequest["request_id"].set_string(mRequestId.sv());
}

jsonland::json_node& KCRequestAndResponseJL::Args() {
    jsonland::json_node& args = mRequest["args"];
    if (args.type() != jsonland::array_t)
        args.clear(jsonland::array_t);
    return args;
}

// Arrays are flattened into their elements and objects into alternating key and value. Example:
// {"a":1,"b":[2,3]} appends "a", 1, "b", 2, 3. Scalars are copied as owned nodes; other node types
// add nothing.
void KCRequestAndResponseJL::AddArgsFrom(jsonland::json_node& args, const jsonland::json_node& node) {
    switch (node.type()) {
    case jsonland::null_t: args.push_back(); break;
    case jsonland::bool_t:
    case jsonland::number_t:
    case jsonland::string_t: {
        jsonland::json_node copy(node);
        copy.make_owned_recursive();
        args.push_back(std::move(copy));
        break;
    }
    case jsonland::array_t:
        for (const jsonland::json_node& element : node.children())
            AddArgsFrom(args, element);
        break;
    case jsonland::object_t:
        for (const jsonland::json_node& member : node.children()) {
            jsonland::json_node key(member);  // the key, read from a copy (reading unescapes)
            args.push_back(jsonland::json_node(key.get_key()));
            AddArgsFrom(args, member);
        }
        break;
    default: break;
    }
}

void KCRequestAndResponseJL::AddArgsFromJSON(const jsonland::json_node& node) { AddArgsFrom(Args(), node); }

const std::string& KCRequestAndResponseJL::GetRequestText() {
    if (mRequestText.empty()) {
        // The node is dumped once and then emptied, as in the nlohmann form.
        mRequest.dump(mRequestText, jsonland::dump_compact);
        mRequest = jsonland::json_node();
    }
    return mRequestText;
}

int KCRequestAndResponseJL::Execute(KCServerClient& client) {
    return ExchangeChecked(*this, client, mReplyText, mReadTimeout);
}

int KCRequestAndResponseJL::ExecuteCheckingError(KCServerClient& client) {
    return ExchangeCheckingError(*this, client, mReplyText, mReadTimeout);
}

int KCRequestAndResponseJL::ExecuteUntilLast(KCServerClient& client) {
    Execute(client);
    return ReadSeries(*this, client, mReplyText, mReadTimeout, [this] { return IsLast(mReply); });
}

int KCRequestAndResponseJL::CheckReply() {
    try {
        SetError(CheckJsonlandReply(mReply, mReplyText, mRequestId.sv()));
    } catch (...) {
        SetError(eXMLParserFailed);
    }
    return GetError();
}

jsonland::json_node& KCRequestAndResponseJL::GetResults() { return ResultsOf(mReply); }

// ---------------------------------------------------------------------------------------
// The jedis requests

namespace with_client {

namespace {
// FirstResult: the first element of the reply's "results" when the request succeeded and
// "results" is an array; null when it is no array; the missing node for an empty array.
jsonland::json_node* FirstResult(KCRequestAndResponse511& request, bool& isArray) {
    isArray = false;
    if (request.GetError() != eNoErr)
        return nullptr;
    jsonland::json_node& results = request.GetResults();
    if (results.type() != jsonland::array_t)
        return nullptr;
    isArray = true;
    // A non-null return is dereferenced only when isArray is true. An empty array gives the
    // missing node, and callers then fall back to 0, false or an empty string.
    return results.children().empty() ? &jsonland::json_node::missing() : &results.children()[0];
}
}  // namespace

int JedisDel(KCServerClient& client, std::string_view key) {
    KCRequestAndResponse511 request("jedis.del", "");
    request.AddArg(key);
    return request.Execute(client);
}

int JedisGet(KCServerClient& client, std::string_view key, int32_t& out) {
    KCRequestAndResponse511 request("jedis.get", "");
    request.AddArg(key);
    request.Execute(client);
    bool isArray;
    if (jsonland::json_node* first = FirstResult(request, isArray); isArray)
        out = first->type() == jsonland::number_t ? static_cast<int32_t>(first->get_int64(0)) : 0;
    return request.GetError();
}

int JedisGet(KCServerClient& client, std::string_view key, bool& inOut) {
    KCRequestAndResponse511 request("jedis.get", "");
    request.AddArg(key);
    // The current value goes out as a second argument as well as being the place the result is
    // stored.
    request.AddArg(inOut);
    request.Execute(client);
    bool isArray;
    if (jsonland::json_node* first = FirstResult(request, isArray); isArray)
        inOut = first->type() == jsonland::bool_t && first->get_bool(false);
    return request.GetError();
}

int JedisGet(KCServerClient& client, std::string_view key, std::string& out) {
    KCRequestAndResponse511 request("jedis.get", "");
    request.AddArg(key);
    request.Execute(client);
    bool isArray;
    if (jsonland::json_node* first = FirstResult(request, isArray); isArray)
        out = first->type() == jsonland::string_t ? std::string(first->get_string(std::string_view())) : std::string();
    return request.GetError();
}

int JedisHGetAll(KCServerClient& client, std::string_view key, jsonland::json_node& out) {
    KCRequestAndResponse511 request("jedis.hgetall", "");
    request.AddArg(key);
    request.Execute(client);
    if (request.GetError() != eNoErr)
        return request.GetError();
    jsonland::json_node& results = request.GetResults();
    if (results.type() != jsonland::array_t)
        return request.GetError();
    // An existing object keeps its members, and pairs with the same name overwrite them.
    if (out.type() != jsonland::object_t)
        out.clear(jsonland::object_t);
    for (jsonland::json_node& element : results.children()) {
        // Each result is expected as [name, value]. Non-array elements are skipped, a missing or
        // non-string name becomes "", and a missing value becomes a default node.
        if (element.type() != jsonland::array_t)
            continue;
        auto items = element.children();
        std::string name;
        if (!items.empty() && items[0].type() == jsonland::string_t)
            name = std::string(items[0].get_string(std::string_view()));
        jsonland::json_node value = items.size() > 1 ? items[1] : jsonland::json_node();
        out[name] = std::move(value);  // the key is escaped by the node
    }
    // Copied values may refer to the request's reply, which is destroyed at return, so they are
    // made owned.
    out.make_owned_recursive();
    return request.GetError();
}

int JedisHSet(KCServerClient& client, std::string_view key, std::string_view field, std::string_view value) {
    KCRequestAndResponse511 request("jedis.hset", "");
    request.AddArg(key);
    request.AddArg(field);
    request.AddArg(value);
    // Only replies that carry "error_code" are parsed.
    return request.ExecuteCheckingError(client);
}

int JedisHSet(KCServerClient& client, std::string_view key, std::string_view field, bool value) {
    KCRequestAndResponse511 request("jedis.hset", "");
    request.AddArg(key);
    request.AddArg(field);
    request.AddArg(value);
    return request.ExecuteCheckingError(client);
}

int JedisHSet(KCServerClient& client, std::string_view key, const nlohmann::json& value) {
    KCRequestAndResponseJL request("jedis.hset", "");
    try {
        request.Args().push_back(jsonland::json_node(key));
        jsonland::json_document parsed;
        // The value is moved across by dumping it and parsing the text into a jsonland document.
        // Example: key "k" with {"f":"v"} sends args ["k","f","v"].
        parsed.parse(value.dump());
        request.AddArgsFromJSON(parsed);
    } catch (...) {
        request.SetError(eXMLParserFailed);
        // A conversion failure returns without any exchange.
        return request.GetError();
    }
    return request.ExecuteCheckingError(client);
}

int JedisSet(KCServerClient& client, std::string_view key, std::string_view value) {
    KCRequestAndResponse511 request("jedis.set", "");
    request.AddArg(key);
    request.AddArg(value);
    return request.ExecuteCheckingError(client);
}

int JedisSet(KCServerClient& client, std::string_view key, int32_t value) {
    KCRequestAndResponse511 request("jedis.set", "");
    request.AddArg(key);
    request.AddArg(value);
    return request.ExecuteCheckingError(client);
}

int JedisSet(KCServerClient& client, std::string_view key, bool value) {
    KCRequestAndResponse511 request("jedis.set", "");
    request.AddArg(key);
    request.AddArg(value);
    return request.ExecuteCheckingError(client);
}

namespace nlohmann_form {

int JedisGet(KCServerClient& client, std::string_view key, int64_t& out) {
    KCRequestAndResponse request("jedis.get", "");
    request.Args().push_back(std::string(key));
    if (request.Execute(client) == eNoErr)
        out = request.GetResults()[0].get<int64_t>();
    return request.GetError();
}

int JedisGet(KCServerClient& client, std::string_view key, bool& inOut) {
    KCRequestAndResponse request("jedis.get", "");
    request.Args().push_back(std::string(key));
    request.Args().push_back(inOut);
    if (request.Execute(client) == eNoErr)
        inOut = request.GetResults()[0].get<bool>();
    return request.GetError();
}

int JedisGet(KCServerClient& client, std::string_view key, KCFixedStringBase& out) {
    KCRequestAndResponse request("jedis.get", "");
    request.Args().push_back(std::string(key));
    if (request.Execute(client) == eNoErr) {
        const nlohmann::json& first = request.GetResults()[0];
        // A null first result leaves out unchanged.
        if (!first.is_null())
            out = std::string_view(first.get<std::string>());
    }
    return request.GetError();
}

int JedisSet(KCServerClient& client, std::string_view key, std::string_view value) {
    KCRequestAndResponse request("jedis.set", "");
    request.Args().push_back(std::string(key));
    request.Args().push_back(std::string(value));
    return request.ExecuteCheckingError(client);
}

int JedisSet(KCServerClient& client, std::string_view key, int64_t value) {
    KCRequestAndResponse request("jedis.set", "");
    request.Args().push_back(std::string(key));
    request.Args().push_back(value);
    return request.ExecuteCheckingError(client);
}

int JedisSet(KCServerClient& client, std::string_view key, bool value) {
    KCRequestAndResponse request("jedis.set", "");
    request.Args().push_back(std::string(key));
    request.Args().push_back(value);
    return request.ExecuteCheckingError(client);
}

}  // namespace nlohmann_form
}  // namespace with_client

// Each of these forwards to the with_client form using the local server client.
int JedisDel(std::string_view key) { return with_client::JedisDel(GetLocalServerClient(), key); }
int JedisGet(std::string_view key, int32_t& out) { return with_client::JedisGet(GetLocalServerClient(), key, out); }
int JedisGet(std::string_view key, bool& inOut) { return with_client::JedisGet(GetLocalServerClient(), key, inOut); }
int JedisGet(std::string_view key, std::string& out) { return with_client::JedisGet(GetLocalServerClient(), key, out); }
int JedisHGetAll(std::string_view key, jsonland::json_node& out) {
    return with_client::JedisHGetAll(GetLocalServerClient(), key, out);
}
int JedisHSet(std::string_view key, std::string_view field, std::string_view value) {
    return with_client::JedisHSet(GetLocalServerClient(), key, field, value);
}
int JedisHSet(std::string_view key, std::string_view field, bool value) {
    return with_client::JedisHSet(GetLocalServerClient(), key, field, value);
}
int JedisHSet(std::string_view key, const nlohmann::json& value) {
    return with_client::JedisHSet(GetLocalServerClient(), key, value);
}
int JedisSet(std::string_view key, std::string_view value) { return with_client::JedisSet(GetLocalServerClient(), key, value); }
int JedisSet(std::string_view key, int32_t value) { return with_client::JedisSet(GetLocalServerClient(), key, value); }
int JedisSet(std::string_view key, bool value) { return with_client::JedisSet(GetLocalServerClient(), key, value); }

namespace nlohmann_form {
int JedisGet(std::string_view key, int64_t& out) {
    return with_client::nlohmann_form::JedisGet(GetLocalServerClient(), key, out);
}
int JedisGet(std::string_view key, bool& inOut) {
    return with_client::nlohmann_form::JedisGet(GetLocalServerClient(), key, inOut);
}
int JedisGet(std::string_view key, KCFixedStringBase& out) {
    return with_client::nlohmann_form::JedisGet(GetLocalServerClient(), key, out);
}
int JedisSet(std::string_view key, std::string_view value) {
    return with_client::nlohmann_form::JedisSet(GetLocalServerClient(), key, value);
}
int JedisSet(std::string_view key, int64_t value) {
    return with_client::nlohmann_form::JedisSet(GetLocalServerClient(), key, value);
}
int JedisSet(std::string_view key, bool value) {
    return with_client::nlohmann_form::JedisSet(GetLocalServerClient(), key, value);
}
}  // namespace nlohmann_form

}  // namespace ServerClient
KV_END_NAMESPACE
