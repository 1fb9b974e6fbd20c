// shell/binding/KCKorvelAPI3InstanceProxy_Values.cpp: API3 operations on named plug-in values
// and the start of the plug-in's reporting. The plain family goes as requests with the
// value in the JSON text; the Ex family goes as notifications with the value in the
// binary fields.
#include <iostream>

#include <nlohmann/json.hpp>

#include "shell/binding/API3ReplyReading.h"
#include "shell/binding/KCKorvelAPI3InstanceProxy.h"

KV_BEGIN_NAMESPACE

using namespace API3Reply;

namespace {

// The method name of a typed family: prefix followed by the type word.
KCFixedString<31> TypedMethod(const char* prefix, const char* typeWord) { return KCFixedString<31>(prefix, typeWord); }

}  // namespace

// Builds the method name from prefix and type word, for example "SetPluginValueEx_" and "int64_t"
// giving "SetPluginValueEx_int64_t". It sends key as a parameter and the value as the call's
// binary field. The Get callers read the same buffer back after the call, so one buffer carries
// both the value sent and the value returned.
int KCKorvelAPI3InstanceProxy::SendValueEx(const char* prefix, const char* typeWord, const char* key, void* value,
                                           uint32_t size) {
    const KCFixedString<31> method = TypedMethod(prefix, typeWord);
    // The second argument is true here, as in the other Ex calls built in this file apart from
    // GetPluginValueEx_c_str.
    KCKorvelAPI3Call call(method.c_str(), true);
    call.AddParam("key", key);
    call.SetBinary(value, size);
    return SendAPI3Call(call);
}

// The result is the send status, not the reply test. A reply that is not OK and a null default
// leave value exactly as the caller passed it.
int KCKorvelAPI3InstanceProxy::GetPluginValue_c_str(const char* key, KCFixedStringBase& value,
                                                    const char* defaultValue) {
    KCKorvelAPI3Call call("GetPluginValue_c_str", false);
    call.AddParam("key", key);
    const int status = SendAPI3Call(call);
    // The text is taken from the "value" member of the reply's result only when the reply is OK;
    // any other outcome falls to the default.
    if (call.ReplyIsOK())
        Text(Member(call.ResultNode(), "value"), value);
    else if (defaultValue)
        value = defaultValue;
    return status;
}

// The default is written into the binary buffer before the send, and the send status is ignored.
// The caller gets whatever the buffer holds afterwards, which is still the default unless the
// reply filled it.
float KCKorvelAPI3InstanceProxy::GetPluginValue_float(const char* key, float defaultValue) {
    float value = defaultValue;
    KCKorvelAPI3Call call("GetPluginValue_float", false);
    call.AddParam("key", key);
    call.SetBinary(&value, sizeof value);
    SendAPI3Call(call);
    return value;
}

// Works like GetPluginValue_float with an eight-byte buffer.
double KCKorvelAPI3InstanceProxy::GetPluginValue_double(const char* key, double defaultValue) {
    double value = defaultValue;
    KCKorvelAPI3Call call("GetPluginValue_double", false);
    call.AddParam("key", key);
    call.SetBinary(&value, sizeof value);
    SendAPI3Call(call);
    return value;
}

int KCKorvelAPI3InstanceProxy::SetPluginValue_bool(const char* key, bool value) {
    // TypedMethod joins the two words into "SetPluginValue_bool", and the value travels as the
    // JSON parameter "value".
    const KCFixedString<31> method = TypedMethod("SetPluginValue_", "bool");
    KCKorvelAPI3Call call(method.c_str(), false);
    call.AddParam("key", key);
    call.AddParam("value", value);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::SetPluginValue_double(const char* key, double value) {
    const KCFixedString<31> method = TypedMethod("SetPluginValue_", "double");
    KCKorvelAPI3Call call(method.c_str(), false);
    call.AddParam("key", key);
    call.AddParam("value", value);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::SetPluginValue_c_str(const char* key, const char* value) {
    KCKorvelAPI3Call call("SetPluginValue_c_str", false);
    call.AddParam("key", key);
    call.AddParam("value", value);
    return SendAPI3Call(call);
}

// Has the same shape as SetPluginValue_c_str: key and value go as JSON parameters of a request.
int KCKorvelAPI3InstanceProxy::SetRedisKeyValue(const char* key, const char* value) {
    KCKorvelAPI3Call call("SetRedisKeyValue", false);
    call.AddParam("key", key);
    call.AddParam("value", value);
    return SendAPI3Call(call);
}

// Here the value travels in the binary field rather than the JSON text.
int KCKorvelAPI3InstanceProxy::SetPluginValue_generic(const char* key, const void* data, int32_t size) {
    KCKorvelAPI3Call call("SetPluginValue_generic", false);
    call.AddParam("key", key);
    // A negative size carries no bytes.
    const uint32_t bytes = data && size > 0 ? static_cast<uint32_t>(size) : 0;
    call.SetBinary(bytes ? const_cast<void*>(data) : nullptr, bytes);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::SetPluginValue_generic(const char* key, Utils::KCStMemObj& data) {
    // The memory object is handed to the call's constructor, so its contents become the binary
    // part without a separate SetBinary.
    KCKorvelAPI3Call call("SetPluginValue_generic", data, false);
    call.AddParam("key", key);
    return SendAPI3Call(call);
}

// The one-byte buffer starts at 0 and the send status is ignored. The result is true only if the
// byte is nonzero after the call.
bool KCKorvelAPI3InstanceProxy::HasPluginValueEx(const char* key) {
    uint8_t has = 0;
    KCKorvelAPI3Call call("HasPluginValueEx", true);
    call.AddParam("key", key);
    call.SetBinary(&has, sizeof has);
    SendAPI3Call(call);
    return has != 0;
}

int KCKorvelAPI3InstanceProxy::SetPluginValueEx_bool(const char* key, bool value) {
    // A bool crosses as exactly one byte, 1 or 0, so its size does not depend on the platform's
    // sizeof(bool).
    uint8_t byte = value ? 1 : 0;
    return SendValueEx("SetPluginValueEx_", "bool", key, &byte, 1);
}

bool KCKorvelAPI3InstanceProxy::GetPluginValueEx_bool(const char* key, bool defaultValue) {
    uint8_t byte = defaultValue ? 1 : 0;
    SendValueEx("GetPluginValueEx_", "bool", key, &byte, 1);
    return byte != 0;
}

// Although it belongs to the Ex family, the text goes as a JSON parameter, not in the binary
// field.
int KCKorvelAPI3InstanceProxy::SetPluginValueEx_c_str(const char* key, const char* value) {
    KCKorvelAPI3Call call("SetPluginValueEx_c_str", true);
    call.AddParam("key", key);
    call.AddParam("value", value);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::SetPluginValueEx_double(const char* key, double value) {
    return SendValueEx("SetPluginValueEx_", "double", key, &value, sizeof value);
}

double KCKorvelAPI3InstanceProxy::GetPluginValueEx_double(const char* key, double defaultValue) {
    // The parameter itself serves as the buffer. The returned value is the default unless the call
    // overwrote it.
    SendValueEx("GetPluginValueEx_", "double", key, &defaultValue, sizeof defaultValue);
    return defaultValue;
}

int KCKorvelAPI3InstanceProxy::SetPluginValueEx_float(const char* key, float value) {
    return SendValueEx("SetPluginValueEx_", "float", key, &value, sizeof value);
}

float KCKorvelAPI3InstanceProxy::GetPluginValueEx_float(const char* key, float defaultValue) {
    SendValueEx("GetPluginValueEx_", "float", key, &defaultValue, sizeof defaultValue);
    return defaultValue;
}

int KCKorvelAPI3InstanceProxy::SetPluginValueEx_int32_t(const char* key, int32_t value) {
    return SendValueEx("SetPluginValueEx_", "int32_t", key, &value, sizeof value);
}

int32_t KCKorvelAPI3InstanceProxy::GetPluginValueEx_int32_t(const char* key, int32_t defaultValue) {
    SendValueEx("GetPluginValueEx_", "int32_t", key, &defaultValue, sizeof defaultValue);
    return defaultValue;
}

int KCKorvelAPI3InstanceProxy::SetPluginValueEx_int64_t(const char* key, int64_t value) {
    return SendValueEx("SetPluginValueEx_", "int64_t", key, &value, sizeof value);
}

int64_t KCKorvelAPI3InstanceProxy::GetPluginValueEx_int64_t(const char* key, int64_t defaultValue) {
    SendValueEx("GetPluginValueEx_", "int64_t", key, &defaultValue, sizeof defaultValue);
    return defaultValue;
}

int KCKorvelAPI3InstanceProxy::SetPluginValueEx_uint32_t(const char* key, uint32_t value) {
    return SendValueEx("SetPluginValueEx_", "uint32_t", key, &value, sizeof value);
}

uint32_t KCKorvelAPI3InstanceProxy::GetPluginValueEx_uint32_t(const char* key, uint32_t defaultValue) {
    SendValueEx("GetPluginValueEx_", "uint32_t", key, &defaultValue, sizeof defaultValue);
    return defaultValue;
}

int KCKorvelAPI3InstanceProxy::SetPluginValueEx_uint64_t(const char* key, uint64_t value) {
    return SendValueEx("SetPluginValueEx_", "uint64_t", key, &value, sizeof value);
}

uint64_t KCKorvelAPI3InstanceProxy::GetPluginValueEx_uint64_t(const char* key, uint64_t defaultValue) {
    SendValueEx("GetPluginValueEx_", "uint64_t", key, &defaultValue, sizeof defaultValue);
    return defaultValue;
}

// ---- outside the slot order ----------------------------------------------------------

bool KCKorvelAPI3InstanceProxy::GetPluginValueEx_c_str(const char* key, KCFixedStringBase& value,
                                                       const char* defaultValue) {
    // Unlike the other Ex getters, this one is sent with false and reads its text from the reply's
    // "value" member instead of a binary buffer.
    KCKorvelAPI3Call call("GetPluginValueEx_c_str", false);
    call.AddParam("key", key);
    SendAPI3Call(call);
    // Returns true only for an OK reply. On false, value holds the default, or is unchanged when
    // the default is null.
    if (call.ReplyIsOK()) {
        Text(Member(call.ResultNode(), "value"), value);
        return true;
    }
    if (defaultValue) value = defaultValue;
    return false;
}

// listName goes as "ipd_list_name". extraValues must be JSON text; it is parsed and inserted as a
// structured parameter, not as a string.
int KCKorvelAPI3InstanceProxy::StartBIReporting(const char* listName, const char* extraValues) {
    KCKorvelAPI3Call call("StartBIReporting", false);
    call.AddParam("ipd_list_name", listName);
    if (extraValues) {
        try {
            // A parse failure throws a json::exception. It is printed to standard output, and the
            // request is still sent without "extra_values".
            call.AddRawParam("extra_values", nlohmann::json::parse(extraValues));
        } catch (const nlohmann::json::exception& e) {
            std::cout << "json::exception " << e.what() << "; exception id: " << e.id << std::endl;
        }
    }
    return SendAPI3Call(call);
}

KV_END_NAMESPACE
