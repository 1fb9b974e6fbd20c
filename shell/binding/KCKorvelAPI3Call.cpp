// shell/binding/KCKorvelAPI3Call.cpp: the API3 call record: envelope, parameters and reply.
#include "shell/binding/KCKorvelAPI3Call.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "foundation/KTErrCodes.h"
#include "shell/binding/API3ReplyReading.h"

KV_BEGIN_NAMESPACE

// The fixed part is read by plug-ins compiled elsewhere: its layout must not move.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(KCKorvelAPI3Call, m_Version) == API3Layout::kVersion);
static_assert(offsetof(KCKorvelAPI3Call, m_Result) == API3Layout::kResult);
static_assert(offsetof(KCKorvelAPI3Call, m_InstanceHandle) == API3Layout::kInstanceHandle);
static_assert(offsetof(KCKorvelAPI3Call, m_RequestText) == API3Layout::kRequestText);
static_assert(offsetof(KCKorvelAPI3Call, m_ReplyBuffer) == API3Layout::kReplyBuffer);
static_assert(offsetof(KCKorvelAPI3Call, m_ReplyCapacity) == API3Layout::kReplyCapacity);
static_assert(offsetof(KCKorvelAPI3Call, m_BinaryData) == API3Layout::kBinaryData);
static_assert(offsetof(KCKorvelAPI3Call, m_BinarySize) == API3Layout::kBinarySize);
static_assert(offsetof(KCKorvelAPI3Call, m_DirectFunction) == API3Layout::kDirectFunction);
static_assert(offsetof(KCKorvelAPI3Call, m_Payload) == API3Layout::kPayload);
static_assert(offsetof(KCKorvelAPI3Call, m_MethodName) == API3Layout::kMethodName);
static_assert(offsetof(KCKorvelAPI3Call, m_MethodName) + sizeof(KTAPI3MethodName) == API3Layout::kFixedSize);
#pragma GCC diagnostic pop
static_assert(sizeof(Utils::KCStMemObj) == 24);

void KTAPI3MethodName::Assign(std::string_view name) noexcept {
    const size_t n = name.size() < 63 ? name.size() : 63;
    std::memcpy(m_Chars, name.data(), n);
    std::memset(m_Chars + n, 0, sizeof m_Chars - n);
    m_Capacity = 63;
    m_Length = n;
}

namespace {

// Length of the well-formed UTF-8 sequence at p (1 to 4), or 0 when the bytes there are
// not one (stray continuation bytes, overlong forms, surrogates, code points above U+10FFFF).
size_t Utf8SequenceAt(const unsigned char* p, const unsigned char* end) noexcept {
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (static_cast<size_t>(end - p) < n) return 0;
    if (p[1] < lo || p[1] > hi) return 0;
    for (size_t i = 2; i < n; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return n;
}

}  // namespace

std::string_view KCKorvelAPI3Call::AsUtf8(std::string_view text, std::string& scratch) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    const unsigned char* q = p;
    while (q < end) {
        const size_t n = Utf8SequenceAt(q, end);
        if (n == 0) break;
        q += n;
    }
    if (q == end) return text;  // already well-formed: used as it is
    // A JSON text is UTF-8: each byte that is no part of a well-formed sequence is taken as
    // the character of that number (as a \u00XX escape would give) and written in UTF-8.
    scratch.assign(text.data(), static_cast<size_t>(q - p));
    while (q < end) {
        const size_t n = Utf8SequenceAt(q, end);
        if (n > 0) {
            scratch.append(reinterpret_cast<const char*>(q), n);
            q += n;
        } else {
            scratch += static_cast<char>(0xC0 | (*q >> 6));
            scratch += static_cast<char>(0x80 | (*q & 0x3F));
            ++q;
        }
    }
    return scratch;
}

namespace {

// The method name up to its first zero byte (a null name is empty).
std::string_view NameOf(const char* methodName) noexcept {
    return methodName ? std::string_view(methodName) : std::string_view();
}

}  // namespace

KCKorvelAPI3Call::KCKorvelAPI3Call(const char* methodName, bool isNotification, no_envelope_t)
    : m_CallerPayload(&m_Payload), m_IsNotification(isNotification) {
    m_MethodName.Assign(NameOf(methodName));
    m_Text.append("{}");
}

KCKorvelAPI3Call::KCKorvelAPI3Call(const char* methodName, bool isNotification)
    : KCKorvelAPI3Call(methodName, isNotification, no_envelope_t{}) {
    WriteEnvelope();
}

KCKorvelAPI3Call::KCKorvelAPI3Call(const char* methodName, Utils::KCStMemObj& payload, bool isNotification)
    : KCKorvelAPI3Call(methodName, isNotification, no_envelope_t{}) {
    m_CallerPayload = &payload;
    WriteEnvelope();
    Utils::KCStMemObj::Swap(m_Payload, payload);
}

KCKorvelAPI3Call::~KCKorvelAPI3Call() {
    // Whatever the payload holds now belongs to the caller's object (or stays in our own).
    if (m_CallerPayload != &m_Payload) Utils::KCStMemObj::Swap(m_Payload, *m_CallerPayload);
}

void KCKorvelAPI3Call::NoteOverflow() noexcept {
    if (m_Params && m_Params->overflowed()) m_RequestOverflowed = true;
}

// The envelope is written in one pass: it is the same text the writer would make member by
// member ("key": value, separated by ", "), and it always fits (the method name holds at
// most 63 characters, 378 escaped).
void KCKorvelAPI3Call::WriteEnvelope() {
    m_Text.clear();
    m_Text.append("{\"method\": \"");
    const std::string_view name = m_MethodName.View();
    if (std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c != '"' && c != '\\'; })) {
        m_Text.append(name);  // printable ASCII (the usual name): nothing to escape
    } else {
        jsonland::json_writer raw(m_Text, 0, jsonland::writer_kind::plain);
        raw.write_escaped(Text(m_MethodName.m_Chars));
    }
    m_Text.append("\", \"jsonrpc\": \"2.0\"");
    if (!m_IsNotification) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, reinterpret_cast<intptr_t>(this)).ptr;
        m_Text.append(", \"id\": ");
        m_Text.append(std::string_view(digits, static_cast<size_t>(end - digits)));
        m_ReplyBuffer = m_Reply.peek();
        m_ReplyCapacity = kReplyCapacity;
    }
    m_Text.append(", \"params\": {}}");
    m_Params.emplace(m_Text, 1, jsonland::writer_kind::plain);
    m_RequestText = m_Text.c_str();
    NoteOverflow();
}

// ---------------------------------------------------------------------------------------
// Parameters

namespace {

// An integer in decimal, as "%i", "%u", "%hi", "%llu" and "%lli" write it.
template <class T>
std::string_view Decimal(char (&buf)[24], T value) {
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    return std::string_view(buf, static_cast<size_t>(end - buf));
}

}  // namespace

std::string_view KCKorvelAPI3Call::Key(std::string_view key) { return AsUtf8(key, m_KeyScratch); }

const char* KCKorvelAPI3Call::Text(const char* text) {
    if (!text) return text;
    const std::string_view checked = AsUtf8(text, m_Scratch);
    return checked.data() == text ? text : m_Scratch.c_str();
}

void KCKorvelAPI3Call::AddParam(std::string_view key, int32_t value) {
    char buf[24];
    m_Params->add_raw_member(Key(key), Decimal(buf, value));
    NoteOverflow();
}

void KCKorvelAPI3Call::AddParam(std::string_view key, uint32_t value) {
    char buf[24];
    m_Params->add_raw_member(Key(key), Decimal(buf, value));
    NoteOverflow();
}

void KCKorvelAPI3Call::AddParam(std::string_view key, int16_t value) {
    char buf[24];
    m_Params->add_raw_member(Key(key), Decimal(buf, value));
    NoteOverflow();
}

void KCKorvelAPI3Call::AddParam(std::string_view key, uint64_t value) {
    char buf[24];
    m_Params->add_raw_member(Key(key), Decimal(buf, value));
    NoteOverflow();
}

void KCKorvelAPI3Call::AddParam(std::string_view key, int64_t value) {
    char buf[24];
    m_Params->add_raw_member(Key(key), Decimal(buf, value));
    NoteOverflow();
}

void KCKorvelAPI3Call::AddParam(std::string_view key, float value) {
    m_Params->write_member(Key(key), value);
    NoteOverflow();
}

void KCKorvelAPI3Call::AddParam(std::string_view key, double value) {
    m_Params->write_member(Key(key), value);
    NoteOverflow();
}

void KCKorvelAPI3Call::AddParam(std::string_view key, bool value) {
    m_Params->add_raw_member(Key(key), value ? "true" : "false");
    NoteOverflow();
}

void KCKorvelAPI3Call::AddParam(std::string_view key, const char* value) {
    m_Params->write_member(Key(key), Text(value));
    NoteOverflow();
}

void KCKorvelAPI3Call::AddParam(std::string_view key, std::string_view value) {
    const std::string text(value);
    m_Params->write_member(Key(key), Text(text.c_str()));
    NoteOverflow();
}

void KCKorvelAPI3Call::AddFourCCParam(std::string_view key, uint32_t fourCC) {
    const char code[5] = {static_cast<char>(fourCC >> 24), static_cast<char>(fourCC >> 16),
                          static_cast<char>(fourCC >> 8), static_cast<char>(fourCC), 0};
    m_Params->write_member(Key(key), Text(code));
    NoteOverflow();
}

void KCKorvelAPI3Call::AddRawParam(std::string_view key, const nlohmann::json& value) {
    // Strings that are not UTF-8 are dumped with replacement characters rather than throwing.
    m_Params->add_raw_member(Key(key), value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    NoteOverflow();
}

// ---------------------------------------------------------------------------------------
// The reply

void KCKorvelAPI3Call::TakeReply() {
    char* const buffer = m_Reply.peek();
    const void* nul = std::memchr(buffer, 0, kReplyCapacity + 1);
    const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - buffer) : 0;
    buffer[length] = 0;
    if (length > 0) {
        m_ReplyDocument.parse_in_place(buffer, length);
    } else if (m_Payload.GetPtr() != nullptr && m_Payload.GetPtrSize() > 0) {
        // Parsed where it lies: the payload is not changed while the reply is read, and the
        // document is destroyed with the record, after the payload went back to the caller.
        m_ReplyDocument.parse_in_place(static_cast<const char*>(m_Payload.GetPtr()),
                                       static_cast<size_t>(m_Payload.GetPtrSize()));
    }
}

bool KCKorvelAPI3Call::ReplyIsOK() const noexcept {
    if (m_Result != 0 || m_ReplyDocument.error_code() != 0) return false;
    if (m_ReplyDocument.type() != jsonland::object_t) return false;
    return m_ReplyDocument.contains("result") && !m_ReplyDocument.contains("error");
}

jsonland::json_node& KCKorvelAPI3Call::ResultNode() noexcept {
    jsonland::json_node& result = API3Reply::Member(m_ReplyDocument, "result");
    return &result == &jsonland::json_node::missing() ? m_ReplyDocument : result;
}

jsonland::json_node& KCKorvelAPI3Call::ReadError() {
    if (m_ReplyDocument.type() != jsonland::object_t || !m_ReplyDocument.contains("error")) return m_ReplyDocument;
    jsonland::json_node& error = API3Reply::Member(m_ReplyDocument, "error");
    m_ErrorMessage.clear();
    if (error.type() == jsonland::object_t)
        m_ErrorMessage.append(API3Reply::Member(error, "message").get_string(std::string_view()));
    return error;
}

KV_END_NAMESPACE
