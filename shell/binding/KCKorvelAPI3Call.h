// shell/binding/KCKorvelAPI3Call.h: the record of one API3 call: a JSON-RPC 2.0 request or
// notification, its binary fields and payload, and the plug-in's reply.
//
// The record is handed by pointer to a bundle's KP_PluginAPI3. Its first 168 bytes are a
// fixed layout that crosses modules (the plug-in reads the request and the binary fields
// and leaves its status, reply, returned data and direct function there); the members
// after them belong to the shell only.
//
//     KCKorvelAPI3Call call("ChangeSampleRate", false);
//     call.AddParam("sample_rate", uint32_t{48000});
//     int status = proxy.SendAPI3Call(call);
//     // {"method": "ChangeSampleRate", "jsonrpc": "2.0", "id": <record address>, "params": {"sample_rate": 48000}}
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "foundation/Utils/KCStMemObj.h"
#include "shell/library/json/json_node.h"
#include "shell/library/fixed/fstring.h"
#include "shell/library/json/json_writer.h"

KV_BEGIN_NAMESPACE

/// KTAPI3MethodName: the method-name field of the call record: capacity (63), length and
/// 64 characters, zero-terminated. Texts longer than 63 characters are cut.
struct KTAPI3MethodName {
    uint64_t m_Capacity = 63;
    uint64_t m_Length = 0;
    char m_Chars[64] = {};

    void Assign(std::string_view name) noexcept;
    std::string_view View() const noexcept { return std::string_view(m_Chars, m_Length); }
};
static_assert(sizeof(KTAPI3MethodName) == 80);

/// KTDirectFunction: a function a plug-in may hand back for DoIdleAlg or MetersReadFromDSP;
/// it takes the plug-in's instance handle.
using KTDirectFunction = int (*)(void* pluginInstance);

/// KCKorvelAPI3Call: one API3 call, built on the caller's stack for exactly one call.
/// The order of a call is always: construct, add parameters and binary fields, send
/// (KCKorvelAPI3InstanceProxy::SendAPI3Call), read the reply or the binary target, destroy.
/// Texts: keys, texts and the method name are written as JSON strings: '"', '\\' and every
///          control character escaped; bytes that are no part of well-formed UTF-8 are
///          written as the UTF-8 form of the character of their number, so the request
///          is always valid JSON.
/// Errors:  the request text holds 1023 characters. A request that does not fit is marked
///          (RequestOverflowed()) and is never sent cut: sending it sets m_Result to -4005
///          eMemBuffTooShort without calling the plug-in. Other texts (method name 63,
///          error message 255) are cut silently. A reply that does not parse leaves the
///          reply document in its error state and the reply counts as not OK.
/// Threads: one thread, the caller's; no internal lock.
/// Owner:   the caller. With the payload constructor the caller's memory object travels in
///          m_Payload and whatever the payload holds at destruction goes back to it. The
///          record is never copied or moved (the request text and reply buffer pointers
///          point into it).
class KCKorvelAPI3Call {
public:
    /// A call without a payload of the caller's; the envelope is written at once.
    KCKorvelAPI3Call(const char* methodName, bool isNotification);
    /// A call that carries the caller's memory object: after the envelope the contents of
    /// payload and m_Payload are swapped, so the caller's object is left empty until the
    /// record is destroyed.
    KCKorvelAPI3Call(const char* methodName, Utils::KCStMemObj& payload, bool isNotification);
    /// A record for a ready JSON text: no envelope, the request text is set by the caller.
    struct no_envelope_t {};
    KCKorvelAPI3Call(const char* methodName, bool isNotification, no_envelope_t);
    ~KCKorvelAPI3Call();
    KCKorvelAPI3Call(const KCKorvelAPI3Call&) = delete;
    KCKorvelAPI3Call& operator=(const KCKorvelAPI3Call&) = delete;

    /// WriteEnvelope: "method", "jsonrpc", for a request "id" (the record's address), and an
    /// open "params" object; sets the request text and, for a request, the reply buffer.
    void WriteEnvelope();

    /// @name Parameters: one member appended to "params" per call, in the text form of its kind.
    /// @{
    void AddParam(std::string_view key, int32_t value);    // "%i"
    void AddParam(std::string_view key, uint32_t value);   // "%u"
    void AddParam(std::string_view key, int16_t value);    // "%hi"
    void AddParam(std::string_view key, uint64_t value);   // "%llu"
    void AddParam(std::string_view key, int64_t value);    // "%lli"
    void AddParam(std::string_view key, float value);      // "%f", trimmed
    void AddParam(std::string_view key, double value);     // "%lf", trimmed
    void AddParam(std::string_view key, bool value);       // true / false
    void AddParam(std::string_view key, const char* value);       // quoted and escaped; null writes null
    void AddParam(std::string_view key, std::string_view value);  // quoted and escaped
    /// AddFourCCParam: the four bytes as a quoted text, most significant first; a zero byte
    /// ends the text early.
    void AddFourCCParam(std::string_view key, uint32_t fourCC);
    /// AddRawParam: a parsed JSON value, written as its compact dump.
    void AddRawParam(std::string_view key, const nlohmann::json& value);
    /// @}

    /// SetBinary: points the binary fields at size bytes of the caller's memory.
    void SetBinary(void* data, uint32_t size) noexcept {
        m_BinaryData = reinterpret_cast<uint64_t>(data);
        m_BinarySize = size;
    }

    /// RequestOverflowed: true once a write did not fit the request text.
    bool RequestOverflowed() const noexcept { return m_RequestOverflowed; }
    std::string_view RequestText() const noexcept { return m_Text.sv(); }
    bool IsNotification() const noexcept { return m_IsNotification; }

    /// ReplyIsOK: m_Result is 0, the reply is an object with "result" and without "error".
    bool ReplyIsOK() const noexcept;
    /// ResultNode: the reply's "result" member when the reply is an object holding one, else
    /// the reply's root.
    jsonland::json_node& ResultNode() noexcept;
    /// ReadError: when the reply is an object holding "error", its "message" (a string, else
    /// empty) into m_ErrorMessage, cut at 255; returns "error" (or the root when there is none).
    jsonland::json_node& ReadError();
    /// TakeReply: the reply buffer's text up to its first zero among the 1024 bytes (empty
    /// when there is none; the byte after the text is set to zero), parsed into the reply
    /// document; an empty text with a non-empty payload parses the payload instead.
    void TakeReply();
    jsonland::json_document& ReplyDocument() noexcept { return m_ReplyDocument; }
    const KCFixedStringBase& ErrorMessage() const noexcept { return m_ErrorMessage; }

    /// The reply buffer's capacity in characters, not counting the terminating zero.
    static constexpr int32_t kReplyCapacity = 1023;

    // ---- the fixed part, read and written by the plug-in -----------------------------
    int32_t m_Version = 1;
    int32_t m_Result = 0;
    uint64_t m_InstanceHandle = 0;
    const char* m_RequestText = nullptr;
    char* m_ReplyBuffer = nullptr;
    int32_t m_ReplyCapacity = 0;
    uint64_t m_BinaryData = 0;
    uint32_t m_BinarySize = 0;
    void* m_DirectFunction = nullptr;
    Utils::KCStMemObj m_Payload;
    KTAPI3MethodName m_MethodName;

private:
    void NoteOverflow() noexcept;
    // AsUtf8: text as it stands when it is well-formed UTF-8, else a copy (in scratch) in
    // which every stray byte became the UTF-8 form of the character of its number. Key and
    // Text apply it to a key and to a zero-terminated text (null stays null).
    static std::string_view AsUtf8(std::string_view text, std::string& scratch);
    std::string_view Key(std::string_view key);
    const char* Text(const char* text);

    // ---- the shell's side --------------------------------------------------------------
    // RequestTextBuffer: a fixed text of 1023 characters whose unused characters are not
    // zeroed (only the text and its terminator are ever read).
    class RequestTextBuffer : public fixed::fstring_base<0, char> {
    public:
        // The base only keeps the pointer; the characters are written once it is built.
        RequestTextBuffer() noexcept : fixed::fstring_base<0, char>(m_Chars, 1023) { m_Chars[0] = 0; }

    private:
        char m_Chars[1024];
    };
    RequestTextBuffer m_Text;                        // the request text, "{}" until the envelope
    std::optional<jsonland::json_writer> m_Params;  // writes into the open "params" of m_Text
    KCFixedString<1023> m_Reply;
    jsonland::json_document m_ReplyDocument;
    KCFixedString<255> m_ErrorMessage;
    Utils::KCStMemObj* m_CallerPayload;
    bool m_IsNotification;
    bool m_RequestOverflowed = false;
    std::string m_Scratch;     // a text value or the method name that was not UTF-8
    std::string m_KeyScratch;  // a key that was not UTF-8
};

/// Offsets of the fixed part, as the plug-in reads it.
namespace API3Layout {
inline constexpr size_t kVersion = 0, kResult = 4, kInstanceHandle = 8, kRequestText = 16, kReplyBuffer = 24,
                        kReplyCapacity = 32, kBinaryData = 40, kBinarySize = 48, kDirectFunction = 56,
                        kPayload = 64, kMethodName = 88, kFixedSize = 168;
}  // namespace API3Layout

KV_END_NAMESPACE
