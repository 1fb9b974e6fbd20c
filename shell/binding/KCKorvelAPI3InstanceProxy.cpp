// shell/binding/KCKorvelAPI3InstanceProxy.cpp: the API3 transport, ready JSON texts and the
// API3 function-name list.
#include "shell/binding/KCKorvelAPI3InstanceProxy.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>
#include <regex>

#include "foundation/KTErrCodes.h"
#include "shell/binding/API3ReplyReading.h"

KV_BEGIN_NAMESPACE

KCKorvelAPI3InstanceProxy::~KCKorvelAPI3InstanceProxy() = default;

// ---------------------------------------------------------------------------------------
// Transport

int KCKorvelAPI3InstanceProxy::SendAPI3Call(KCKorvelAPI3Call& call) {
    if (call.RequestOverflowed()) {
        // A cut request would reach the plug-in as different (or broken) JSON: never send it.
        call.m_Result = eMemBuffTooShort;
        return call.m_Result;
    }
    call.m_InstanceHandle = reinterpret_cast<uint64_t>(GetPluginInstanceHandle());
    CallPluginAPI3(call);
    if (call.IsNotification()) return call.m_Result;
    call.TakeReply();
    return call.m_Result;
}

int KCKorvelAPI3InstanceProxy::CallAPI3(const char* method) {
    KCKorvelAPI3Call call(method, false);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::CallAPI3WithMemObj(const char* method, Utils::KCStMemObj& data) {
    KCKorvelAPI3Call call(method, data, true);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::CallAPI3WithUInt32(const char* method, const char* key, uint32_t value) {
    KCKorvelAPI3Call call(method, false);
    call.AddParam(key ? key : "", value);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::CallAPI3WithUInt64(const char* method, const char* key, uint64_t value) {
    KCKorvelAPI3Call call(method, false);
    call.AddParam(key ? key : "", value);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::CallAPI3WithBool(const char* method, const char* key, bool value) {
    KCKorvelAPI3Call call(method, false);
    call.AddParam(key ? key : "", value);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::CallAPI3WithRawJSON(const char* text, std::string& reply) {
    if (!text) return eNotImplemented;
    const bool isRequest = std::strstr(text, "\"id\"") != nullptr;

    static const std::regex kMethod(R"re("method"\s*:\s*"(\w[a-zA-Z0-9_]+)")re", std::regex::ECMAScript);
    std::cmatch match;
    bool found = false;
    try {
        found = std::regex_search(text, match, kMethod);
    } catch (const std::regex_error&) {
        found = false;  // a text too complex to search has no usable method name
    }
    if (!found) return eNotImplemented;

    const std::string method = match[1].str();
    KCKorvelAPI3Call call(method.c_str(), !isRequest, KCKorvelAPI3Call::no_envelope_t{});
    call.m_RequestText = text;
    KCFixedString<1023> replyBuffer;
    if (isRequest) {
        call.m_ReplyBuffer = replyBuffer.peek();
        call.m_ReplyCapacity = KCKorvelAPI3Call::kReplyCapacity;
    }
    call.m_InstanceHandle = reinterpret_cast<uint64_t>(GetPluginInstanceHandle());
    CallPluginAPI3(call);
    if (isRequest) {
        const char* buffer = call.m_ReplyBuffer;
        size_t length = 0;
        if (buffer == replyBuffer.peek()) {
            // Our buffer holds 1024 bytes: a reply without a terminator within them is no reply.
            const void* nul = std::memchr(buffer, 0, KCKorvelAPI3Call::kReplyCapacity + 1);
            length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - buffer) : 0;
        } else if (buffer) {
            length = std::strlen(buffer);
        }
        if (length > 0)
            reply.assign(buffer, length);
        else if (call.m_Payload.GetPtr())
            reply.assign(static_cast<const char*>(call.m_Payload.GetPtr()),
                         static_cast<size_t>(call.m_Payload.GetPtrSize()));
        else
            reply.clear();
    }
    return call.m_Result;
}

// ---------------------------------------------------------------------------------------
// API3 function names

namespace {

// ListedName: an element of "func-names" as the name list keeps it: its string up to a zero
// byte, cut at 63 characters; empty for an element that is no string.
std::string_view ListedName(jsonland::json_node& element) {
    std::string_view name = element.get_string(std::string_view());
    name = name.substr(0, std::min(name.find('\0'), size_t{63}));
    return name;
}

}  // namespace

int KCKorvelAPI3InstanceProxy::GetAllKorvelAPI3FunctionNames() {
    int result = -1;
    try {
        KCKorvelAPI3Call call("GetAllKorvelAPI3FunctionNames", false);
        result = SendAPI3Call(call);
        if (call.ReplyIsOK()) {
            jsonland::json_node& names = API3Reply::Member(call.ResultNode(), "func-names");
            // Sort views of the names as the list will hold them (up to a zero byte, at most
            // 63 characters), then build the list once in order.
            std::vector<std::string_view> views;
            if (names.type() == jsonland::array_t) {
                views.reserve(names.children().size());
                for (jsonland::json_node& element : names.children()) views.push_back(ListedName(element));
            }
            std::sort(views.begin(), views.end());
            std::vector<KCFixedString<63>> list;
            list.reserve(views.size());
            for (std::string_view name : views) list.emplace_back(name);
            m_API3FunctionNames.swap(list);
        }
    } catch (const std::exception& e) {
        std::cout << "GetAllKorvelAPI3FunctionNames, std::exception: " << e.what() << std::endl;
    }
    return result;
}

bool KCKorvelAPI3InstanceProxy::HasAPI3Function(const char* name) const {
    if (!name || m_API3FunctionNames.empty()) return false;
    auto it = std::lower_bound(m_API3FunctionNames.begin(), m_API3FunctionNames.end(), name,
                               [](const KCFixedString<63>& element, const char* n) { return element.compare(n) < 0; });
    return it != m_API3FunctionNames.end() && it->compare(name) == 0;
}

KV_END_NAMESPACE
