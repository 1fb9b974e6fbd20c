// tests/shell/binding/API3Standin.h: the stand-in API3 plug-in loaded through the platform
// layer, and a proxy whose transport is that plug-in's KP_PluginAPI3.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

#include "platform/Modules.h"
#include "shell/binding/KCKorvelAPI3InstanceProxy.h"
#include "standins/API3TestPlugin/API3TestPlugin.h"
#include "tests/support/TestSupport.h"

namespace api3test {

using namespace kvKorvel;

/// What the plug-in saw of one call, copied out of its journal.
struct Seen {
    bool envelopeOK = false;
    std::string envelopeError;
    std::string request;
    std::string methodField;
    bool isRequest = false;
    int32_t replyCapacity = 0;
    uint64_t instanceHandle = 0;
    // Stays empty when the plug-in recorded a null pointer, so "no binary" can be told apart from
    // an empty one; the copy uses the recorded size, so embedded zero bytes survive.
    std::optional<std::string> binary;
    uint64_t binaryField = 0;
    std::optional<std::string> payloadIn;
};

/// The stand-in module, loaded once per test program.
class Standin {
public:
    // The function-local static loads the module on the first call and shares it with every test
    // in the program. The constructor aborts when loading fails, so any returned reference holds
    // all entry points.
    static Standin& Get() {
        static Standin standin;
        return standin;
    }
    void Reset() { mReset(); }
    int Count() { return mCount(); }
    // The version is set before the plug-in fills the record. When mGetCall returns non-zero, the
    // Seen keeps its defaults: envelopeOK false, empty strings, zero numbers and no binary or
    // payload.
    Seen Call(int index) {
        KvAPI3TestCall c{};
        c.version = 1;
        Seen s;
        if (mGetCall(index, &c) != 0) return s;
        s.envelopeOK = c.envelopeOK != 0;
        s.envelopeError = c.envelopeError;
        s.request = c.request;
        s.methodField = c.methodField;
        // A call counts as a request exactly when the plug-in recorded a reply buffer for it.
        s.isRequest = c.hasReplyBuffer != 0;
        s.replyCapacity = c.replyCapacity;
        s.instanceHandle = c.instanceHandle;
        if (c.binary) s.binary = std::string(static_cast<const char*>(c.binary), c.binarySize);
        s.binaryField = c.binaryField;
        if (c.payloadIn) s.payloadIn = std::string(static_cast<const char*>(c.payloadIn), c.payloadInSize);
        return s;
    }
    // With an empty journal this asks the plug-in for index -1; a non-zero answer gives a default
    // Seen.
    Seen Last() { return Call(Count() - 1); }
    /// Answer: scripts the answer to method.
    void Answer(const char* method, int32_t status, const char* reply, uint32_t flags = 0,
                const std::string& bytes = std::string(), uint64_t value = 0,
                const std::optional<std::string>& payload = std::nullopt) {
        // The struct starts zeroed, and its version is set to 1 before the plug-in reads it. The
        // pointers refer to the caller's strings, which live only until Answer returns.
        KvAPI3TestAnswer a{};
        a.version = 1;
        a.status = status;
        a.reply = reply;
        // Any given payload, even an empty string, sets kKvAPI3SetPayload. So Answer("m", 0, "r",
        // 0, "", 0, std::string()) scripts an empty payload, while leaving payload out scripts
        // none.
        a.flags = flags | (payload ? kKvAPI3SetPayload : 0u);
        a.bytes = bytes.data();
        a.byteCount = static_cast<uint32_t>(bytes.size());
        a.value = value;
        a.payload = payload ? payload->data() : nullptr;
        a.payloadSize = payload ? payload->size() : 0;
        // ASSERT_EQ in a void function fails the test and returns from Answer when the plug-in
        // rejects the answer.
        ASSERT_EQ(mSetAnswer(method, &a), 0);
    }
    int DirectCalls(void** handle) { return mDirect(handle); }
    // Public so that StandinProxy can route every API3 call straight to the plug-in's
    // KP_PluginAPI3.
    int (*PluginAPI3)(KCKorvelAPI3Call*) = nullptr;

private:
    // The library is found through the Win64 layout inside the bundle under
    // KV_STANDIN_PLUGINS_DIR. ADD_FAILURE records the reason before abort ends the program,
    // because Get must return a usable object.
    Standin() {
        const std::string path = std::string(KV_STANDIN_PLUGINS_DIR) +
                                 "/KorvelAPI3TestPlugin.bundle/Contents/Win64/KorvelAPI3TestPlugin.dll";
        mModule = kvplat::LoadModuleAtHostPath(path.c_str());
        if (!mModule) {
            ADD_FAILURE() << "cannot load " << path;
            std::abort();
        }
        PluginAPI3 = reinterpret_cast<int (*)(KCKorvelAPI3Call*)>(kvplat::GetProcAddress(mModule, "KP_PluginAPI3"));
        mSetAnswer = reinterpret_cast<int (*)(const char*, const KvAPI3TestAnswer*)>(
            kvplat::GetProcAddress(mModule, "KvAPI3Test_SetAnswer"));
        mReset = reinterpret_cast<void (*)()>(kvplat::GetProcAddress(mModule, "KvAPI3Test_Reset"));
        mCount = reinterpret_cast<int (*)()>(kvplat::GetProcAddress(mModule, "KvAPI3Test_CallCount"));
        mGetCall = reinterpret_cast<int (*)(int, KvAPI3TestCall*)>(kvplat::GetProcAddress(mModule, "KvAPI3Test_GetCall"));
        mDirect = reinterpret_cast<int (*)(void**)>(kvplat::GetProcAddress(mModule, "KvAPI3Test_DirectCalls"));
        // All six entry points are checked together, so no later call can go through a null
        // function pointer.
        if (!PluginAPI3 || !mSetAnswer || !mReset || !mCount || !mGetCall || !mDirect) {
            ADD_FAILURE() << "the stand-in plug-in lacks an entry point: " << path;
            std::abort();
        }
    }
    kvplat::ModuleHandle mModule = nullptr;
    int (*mSetAnswer)(const char*, const KvAPI3TestAnswer*) = nullptr;
    void (*mReset)() = nullptr;
    int (*mCount)() = nullptr;
    int (*mGetCall)(int, KvAPI3TestCall*) = nullptr;
    int (*mDirect)(void**) = nullptr;
};

/// StandinProxy: the base proxy over the stand-in's KP_PluginAPI3.
class StandinProxy : public KCKorvelAPI3InstanceProxy {
public:
    // The entry point's own return value is ignored; the result is the m_Result that the plug-in
    // wrote into the call.
    int CallPluginAPI3(KCKorvelAPI3Call& call) override {
        Standin::Get().PluginAPI3(&call);
        return call.m_Result;
    }
    // Both return the address of this proxy's mHandle, which differs for each proxy. A test can
    // therefore compare Seen::instanceHandle with Handle().
    void* GetPluginInstanceHandle() override { return &mHandle; }
    void* Handle() { return &mHandle; }

private:
    int mHandle = 0;
};

/// WithoutId: the request text with the number after "id": replaced by ID.
inline std::string WithoutId(const std::string& text) {
    // Compiled once. Only the first match is replaced: {"id": 42, "x": {"id": 7}} becomes {"id":
    // ID, "x": {"id": 7}}. It needs exactly one space after the colon, so "id":42 is left
    // unchanged.
    static const std::regex id(R"("id": -?[0-9]+)");
    return std::regex_replace(text, id, "\"id\": ID", std::regex_constants::format_first_only);
}

/// A fixture with a fresh system root and a plug-in that remembers nothing.
class API3Test : public ::testing::Test {
protected:
    // Standin is shared by every test, so it is reset on both sides. Scripted answers and journal
    // entries from one test, even a failing one, never reach the next.
    void SetUp() override { Standin::Get().Reset(); }
    void TearDown() override { Standin::Get().Reset(); }
    // Declared first, so it is constructed before the proxy and destroyed after it.
    kvtest::ScopedSystemRoot mRoot;
    // The first fixture constructed in the program is the one that loads the module.
    Standin& mPlugin = Standin::Get();
    StandinProxy mProxy;
};

}  // namespace api3test
