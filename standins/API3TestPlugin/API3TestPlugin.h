// standins/API3TestPlugin/API3TestPlugin.h: the test-control interface of the stand-in API3
// plug-in: scripted answers per method and the journal of the calls it received.
//
// The plug-in exports KP_PluginAPI3 like any bundle that serves API3, plus the functions
// below. It parses every request with an independent JSON parser that keeps member order
// and checks the envelope the shell writes ("method", "jsonrpc", "id" for a request only,
// "params", in this order; "jsonrpc" is "2.0", "id" is the record's address, "params" is
// an object); the journal says whether a call passed. A text that is not JSON, has no
// "method" or names another method than the record's method-name field gets status
// -32600 and an "error" reply; any other text is answered.
#pragma once
#include <cstdint>

extern "C" {

/// Flags of a scripted answer.
enum : uint32_t {
    kKvAPI3ReplyInPayload = 1,    // the reply goes into the payload, the reply buffer stays empty
    kKvAPI3WriteBinary = 2,       // bytes are written in place at m_BinaryData
    kKvAPI3ReturnValue = 4,       // value is written into m_BinaryData itself
    kKvAPI3DirectFunction = 8,    // m_DirectFunction is set to the plug-in's direct function
    kKvAPI3SetPayload = 16,       // the payload is replaced by payload/payloadSize
    kKvAPI3NoTerminator = 32,     // the 1024 bytes of the reply buffer are filled without a zero
};

/// KvAPI3TestAnswer: how the plug-in answers a method (version 1). reply is the whole
/// reply text; null answers {"jsonrpc": "2.0", "result": {}, "id": <id>}.
struct KvAPI3TestAnswer {
    int32_t version;
    int32_t status;
    const char* reply;
    uint32_t flags;
    const void* bytes;
    uint32_t byteCount;
    uint64_t value;
    const void* payload;
    uint64_t payloadSize;
};

/// KvAPI3TestCall: what the plug-in saw of one call (version 1). The pointers stay valid
/// until the next KvAPI3Test_Reset.
struct KvAPI3TestCall {
    int32_t version;
    int32_t envelopeOK;          // 1 when the envelope passed the check
    const char* envelopeError;   // why it did not ("" when it did)
    const char* request;         // the request text
    const char* methodField;     // the record's method-name field
    int32_t hasReplyBuffer;      // 1 for a request
    int32_t replyCapacity;
    uint64_t instanceHandle;
    const void* binary;          // a copy of the m_BinarySize bytes at m_BinaryData (null when none)
    uint32_t binarySize;
    uint64_t binaryField;        // m_BinaryData as it arrived
    const void* payloadIn;       // a copy of the payload as it arrived
    uint64_t payloadInSize;
};

/// KvAPI3Test_SetAnswer: the answer to every later call of method (a copy is kept); a null
/// answer goes back to the built-in one. Returns 0, or -1 for a null method or a wrong version.
int KvAPI3Test_SetAnswer(const char* method, const KvAPI3TestAnswer* answer);
/// KvAPI3Test_Reset: forgets the scripted answers, the journal and the direct-call count.
void KvAPI3Test_Reset();
int KvAPI3Test_CallCount();
/// KvAPI3Test_GetCall: call number index of the journal into out (version set by the
/// caller); -1 when there is no such call.
int KvAPI3Test_GetCall(int index, KvAPI3TestCall* out);
/// KvAPI3Test_DirectCalls: how often the direct function ran, and the handle it last got.
int KvAPI3Test_DirectCalls(void** lastHandle);

}  // extern "C"
