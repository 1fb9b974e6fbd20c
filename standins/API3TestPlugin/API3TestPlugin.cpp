// standins/API3TestPlugin/API3TestPlugin.cpp: a stand-in plug-in that serves API3: it
// checks every request with nlohmann-json (an ordered parser of its own, independent of
// the shell's JSON code) and answers from a table, built-in or scripted by a test.
#include "standins/API3TestPlugin/API3TestPlugin.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/binding/KCKorvelAPI3Call.h"

namespace {

using Call = kvKorvel::KCKorvelAPI3Call;

// One row of the answer table. status goes into m_Result; when hasReply is false the reply is
// built later by DefaultReply with an empty result; flags choose which extra effects KP_PluginAPI3
// applies with bytes, value and payload.
struct Answer {
    int32_t status = 0;
    bool hasReply = false;
    std::string reply;
    uint32_t flags = 0;
    std::string bytes;
    uint64_t value = 0;
    std::string payload;
};

// One journal entry. It holds copies of what arrived, so the pointers KvAPI3Test_GetCall hands out
// refer to these strings and not to the caller's record.
struct Seen {
    bool envelopeOK = false;
    std::string envelopeError;
    std::string request;
    std::string methodField;
    bool hasReplyBuffer = false;
    int32_t replyCapacity = 0;
    uint64_t instanceHandle = 0;
    bool hasBinary = false;
    std::string binary;
    uint64_t binaryField = 0;
    bool hasPayload = false;
    std::string payloadIn;
};

// Serialises KP_PluginAPI3 and every test-control export, so a test reading the journal never sees
// an entry being filled.
std::mutex gMutex;
std::map<std::string, Answer> gScripted;  // guarded by gMutex
std::deque<Seen> gJournal;                // guarded by gMutex; a deque keeps the texts in place
std::string gChunk;                       // guarded by gMutex: the state SetChunk keeps
int gDirectCalls = 0;                     // guarded by gMutex
void* gDirectHandle = nullptr;            // guarded by gMutex

// The methods this plug-in serves over API3, as it declares them.
const char* const kServed[] = {"Ping", "GetAlgName", "SetChunk", "GetChunk", "GetParamValueString", "SetBypass"};

// Handed out through m_DirectFunction when kKvAPI3DirectFunction is set. The lock is not
// recursive, so this must run after KP_PluginAPI3 has returned, not from inside it.
int DirectFunction(void* instance) {
    std::lock_guard<std::mutex> lock(gMutex);
    ++gDirectCalls;
    gDirectHandle = instance;
    return 0;
}

// Checks a request text. fatal: why the plug-in cannot serve it at all (not JSON, no
// method, a method other than the record's field); form: why it is not in the shell's own
// form (envelope members in order, "jsonrpc" 2.0, "id" the record's address, "params" an
// object). Ready texts that a host passes through may differ in form and are still served.
void CheckRequest(const Call& call, bool isRequest, std::string& fatal, std::string& form) {
    nlohmann::ordered_json request;
    try {
        // A malformed text throws a parse error; catching the json::exception base turns it into a
        // fatal reason.
        request = nlohmann::ordered_json::parse(call.m_RequestText);
    } catch (const nlohmann::json::exception& e) {
        fatal = std::string("not JSON: ") + e.what();
        form = fatal;
        return;
    }
    if (!request.is_object() || !request.contains("method") || !request["method"].is_string()) {
        fatal = "no method";
        form = fatal;
        return;
    }
    const std::string method = request["method"].get<std::string>();
    // Compares the first 63 characters with the method-name field and checks that the field's
    // stored length matches its text. A 70-character method therefore passes here when the field
    // holds its first 63 characters, and is flagged below as longer than its field.
    if (method.substr(0, 63) != std::string(call.m_MethodName.m_Chars) ||
        std::strlen(call.m_MethodName.m_Chars) != call.m_MethodName.m_Length) {
        fatal = "method differs from the method-name field";
        form = fatal;
        return;
    }
    std::vector<std::string> keys;
    // ordered_json iterates in insertion order, so keys lists the members in the order the text
    // gave them.
    for (auto it = request.begin(); it != request.end(); ++it) keys.push_back(it.key());
    // A notification has no reply buffer and so carries no "id".
    const std::vector<std::string> expected = isRequest ? std::vector<std::string>{"method", "jsonrpc", "id", "params"}
                                                        : std::vector<std::string>{"method", "jsonrpc", "params"};
    if (keys != expected)
        form = "members out of order or missing";
    else if (request["jsonrpc"] != "2.0")
        form = "jsonrpc is not 2.0";
    else if (method.size() > 63)
        form = "method name longer than its field";
    else if (isRequest && (!request["id"].is_number_integer() ||
                           request["id"].get<int64_t>() != static_cast<int64_t>(reinterpret_cast<intptr_t>(&call))))
        form = "id is not the record's address";
    else if (!request["params"].is_object())
        form = "params is not an object";
}

std::string DefaultReply(const Call& call, const nlohmann::ordered_json& result) {
    nlohmann::ordered_json reply;
    reply["jsonrpc"] = "2.0";
    reply["result"] = result;
    reply["id"] = static_cast<int64_t>(reinterpret_cast<intptr_t>(&call));
    return reply.dump();
}

// The built-in table: what the plug-in answers when no test scripted the method.
Answer BuiltIn(Call& call, const std::string& method) {
    Answer answer;
    answer.hasReply = true;
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    // Lists the served methods; this query itself is answered but is not among them.
    if (method == "GetAllKorvelAPI3FunctionNames") {
        result["func-names"] = nlohmann::ordered_json::array();
        for (const char* name : kServed) result["func-names"].push_back(name);
    } else if (method == "GetAlgName") {
        result["alg_name"] = "API3 Test Plug-in";
    } else if (method == "SetChunk") {
        // Keeps the payload bytes as the chunk; the reply carries an empty result.
        gChunk.assign(static_cast<const char*>(call.m_Payload.GetPtr()) ? static_cast<const char*>(call.m_Payload.GetPtr()) : "",
                      static_cast<size_t>(call.m_Payload.GetPtrSize()));
    } else if (method == "GetChunk") {
        // Hands the stored chunk back through the payload, not in the reply text.
        answer.flags |= kKvAPI3SetPayload;
        answer.payload = gChunk;
    }
    answer.reply = DefaultReply(call, result);
    return answer;
}

void PutReply(Call& call, const std::string& reply, uint32_t flags) {
    // No reply buffer means a notification, so nothing is written back.
    if (!call.m_ReplyBuffer) return;  // a notification gets no reply
    if (flags & kKvAPI3NoTerminator) {
        // Leaves the buffer without any zero byte, so the caller receives an unterminated reply.
        std::memset(call.m_ReplyBuffer, 'x', static_cast<size_t>(call.m_ReplyCapacity) + 1);
        return;
    }
    // The copy includes the terminator, so a reply of exactly m_ReplyCapacity characters uses
    // capacity + 1 bytes. For example, capacity 1024 and a 1024-character reply copy 1025 bytes.
    if (!(flags & kKvAPI3ReplyInPayload) && reply.size() <= static_cast<size_t>(call.m_ReplyCapacity)) {
        std::memcpy(call.m_ReplyBuffer, reply.c_str(), reply.size() + 1);
        return;
    }
    // Too long for the reply buffer (or asked for): the reply travels in the payload.
    call.m_ReplyBuffer[0] = 0;
    (void)call.m_Payload.Assign(reply.data(), reply.size());
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int KP_PluginAPI3(Call* call) {
    // Records of any other version are refused with -1 and are not journaled.
    if (!call || call->m_Version != 1) return -1;
    std::lock_guard<std::mutex> lock(gMutex);
    const bool isRequest = call->m_ReplyBuffer != nullptr;

    Seen seen;
    seen.request = call->m_RequestText ? call->m_RequestText : "";
    seen.methodField = call->m_MethodName.m_Chars;
    seen.hasReplyBuffer = isRequest;
    seen.replyCapacity = call->m_ReplyCapacity;
    seen.instanceHandle = call->m_InstanceHandle;
    seen.binaryField = call->m_BinaryData;
    // Binary bytes are copied only when both the address and the size are non-zero.
    if (call->m_BinaryData && call->m_BinarySize) {
        seen.hasBinary = true;
        seen.binary.assign(reinterpret_cast<const char*>(call->m_BinaryData), call->m_BinarySize);
    }
    if (call->m_Payload.GetPtr()) {
        seen.hasPayload = true;
        seen.payloadIn.assign(static_cast<const char*>(call->m_Payload.GetPtr()),
                              static_cast<size_t>(call->m_Payload.GetPtrSize()));
    }
    // Starts with the missing-text reason. It is cleared before CheckRequest so that a text that
    // passes leaves fatal empty.
    std::string fatal = "no request text";
    if (call->m_RequestText) {
        fatal.clear();
        CheckRequest(*call, isRequest, fatal, seen.envelopeError);
    } else {
        seen.envelopeError = fatal;
    }
    // A fatal reason is also stored as the form reason, so a fatal call is never marked as
    // passing.
    seen.envelopeOK = seen.envelopeError.empty();
    // Journaled before answering, so rejected calls are counted as well.
    gJournal.push_back(seen);

    if (!fatal.empty()) {
        // JSON-RPC's invalid-request code. The error reply carries no "id".
        call->m_Result = -32600;  // invalid request
        nlohmann::ordered_json error;
        error["jsonrpc"] = "2.0";
        error["error"] = {{"code", -32600}, {"message", fatal}};
        PutReply(*call, error.dump(), 0);
        return call->m_Result;
    }

    const std::string method = call->m_MethodName.m_Chars;
    auto scripted = gScripted.find(method);
    // A scripted answer replaces the built-in one entirely, so a scripted SetChunk stores no
    // chunk. The answer is copied, which leaves the table entry unchanged.
    Answer answer = scripted != gScripted.end() ? scripted->second : BuiltIn(*call, method);
    if (!answer.hasReply) answer.reply = DefaultReply(*call, nlohmann::ordered_json::object());

    call->m_Result = answer.status;
    // Writes at most m_BinarySize bytes. For example, 10 scripted bytes into a size of 4 write 4.
    if ((answer.flags & kKvAPI3WriteBinary) && call->m_BinaryData) {
        const size_t n = answer.bytes.size() < call->m_BinarySize ? answer.bytes.size() : call->m_BinarySize;
        std::memcpy(reinterpret_cast<void*>(call->m_BinaryData), answer.bytes.data(), n);
    }
    // Runs after the in-place write above, which still used the original address, and then
    // replaces the field with the value.
    if (answer.flags & kKvAPI3ReturnValue) call->m_BinaryData = answer.value;
    if (answer.flags & kKvAPI3DirectFunction) call->m_DirectFunction = reinterpret_cast<void*>(&DirectFunction);
    // Set before PutReply, so a reply that moves into the payload (asked for, or too long for the
    // buffer) overwrites this payload.
    if (answer.flags & kKvAPI3SetPayload) (void)call->m_Payload.Assign(answer.payload.data(), answer.payload.size());
    PutReply(*call, answer.reply, answer.flags);
    return call->m_Result;
}

__attribute__((visibility("default"))) int KvAPI3Test_SetAnswer(const char* method, const KvAPI3TestAnswer* answer) {
    // A null answer is allowed and means removal; the version is checked only when an answer is
    // given.
    if (!method || (answer && answer->version != 1)) return -1;
    std::lock_guard<std::mutex> lock(gMutex);
    if (!answer) {
        gScripted.erase(method);
        return 0;
    }
    Answer a;
    a.status = answer->status;
    a.hasReply = answer->reply != nullptr;
    if (answer->reply) a.reply = answer->reply;
    a.flags = answer->flags;
    if (answer->bytes) a.bytes.assign(static_cast<const char*>(answer->bytes), answer->byteCount);
    a.value = answer->value;
    if (answer->payload) a.payload.assign(static_cast<const char*>(answer->payload), answer->payloadSize);
    // Replaces any earlier script for the same method.
    gScripted[method] = a;
    return 0;
}

// Also clears the chunk that SetChunk stored.
__attribute__((visibility("default"))) void KvAPI3Test_Reset() {
    std::lock_guard<std::mutex> lock(gMutex);
    gScripted.clear();
    gJournal.clear();
    gChunk.clear();
    gDirectCalls = 0;
    gDirectHandle = nullptr;
}

__attribute__((visibility("default"))) int KvAPI3Test_CallCount() {
    std::lock_guard<std::mutex> lock(gMutex);
    return static_cast<int>(gJournal.size());
}

__attribute__((visibility("default"))) int KvAPI3Test_GetCall(int index, KvAPI3TestCall* out) {
    std::lock_guard<std::mutex> lock(gMutex);
    // The caller must set out->version to 1 first.
    if (!out || out->version != 1 || index < 0 || static_cast<size_t>(index) >= gJournal.size()) return -1;
    const Seen& s = gJournal[static_cast<size_t>(index)];
    out->envelopeOK = s.envelopeOK ? 1 : 0;
    // These point into gJournal entries. Appending to a deque keeps existing elements in place, so
    // the pointers stay valid until Reset clears the journal.
    out->envelopeError = s.envelopeError.c_str();
    out->request = s.request.c_str();
    out->methodField = s.methodField.c_str();
    out->hasReplyBuffer = s.hasReplyBuffer ? 1 : 0;
    out->replyCapacity = s.replyCapacity;
    out->instanceHandle = s.instanceHandle;
    // Null when nothing was copied; binarySize is then 0.
    out->binary = s.hasBinary ? s.binary.data() : nullptr;
    out->binarySize = static_cast<uint32_t>(s.binary.size());
    out->binaryField = s.binaryField;
    out->payloadIn = s.hasPayload ? s.payloadIn.data() : nullptr;
    out->payloadInSize = s.payloadIn.size();
    return 0;
}

// lastHandle may be null when only the count is wanted.
__attribute__((visibility("default"))) int KvAPI3Test_DirectCalls(void** lastHandle) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (lastHandle) *lastHandle = gDirectHandle;
    return gDirectCalls;
}

}  // extern "C"
