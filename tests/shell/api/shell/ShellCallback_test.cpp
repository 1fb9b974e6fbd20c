// The shell callback as a plug-in calls it: the selectors the shell answers itself, those
// it translates for the host, and the forwarding of every other one; a record without a
// host callback (before InitAlgToHardware) answers without calling anything.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shell/api/KCShellInstance.h"
#include "shell/api/PluginInfoRecords.h"

namespace {

using namespace kvKorvel;

// One host call as the host saw it: the raw arguments, plus text summarising what a, b or c
// pointed at for the selectors the recorder inspects.
struct HostCall {
    int selector;
    intptr_t a, b, c;
    std::string text;  // what selector-specific record the host saw
};

// This is a global because RecordingHost is a plain function pointer with no captured state. SetUp
// points it at the fixture's vector and TearDown clears it.
std::vector<HostCall>* gCalls = nullptr;
// Every recorded host call returns this value, so tests can tell a forwarded host result from one
// the shell supplies itself.
int gResult = 0;

// The user data must arrive unchanged on every call. The recorder then reads through the pointers
// only for selectors 107, 123, 29, 64, 65 and 38, and writes results back for 64 and 38.
int RecordingHost(int selector, void* user, intptr_t a, intptr_t b, intptr_t c) {
    EXPECT_EQ(user, reinterpret_cast<void*>(0x5EED));
    HostCall call{selector, a, b, c, {}};
    // The byte is written as decimal, so "0" shows that the shell cleared it before forwarding.
    if (selector == 107 && a) call.text = std::to_string(*reinterpret_cast<uint8_t*>(a));
    // Only whether the pointed-to pointer is null is recorded.
    if (selector == 123 && c) call.text = *reinterpret_cast<void**>(c) ? "set" : "null";
    if (selector == 29 && a) {
        const auto* m = reinterpret_cast<const KPAPIMemObject*>(a);
        // This copies the block's bytes, so the text can be compared with what the plug-in passed.
        call.text.assign(static_cast<const char*>(m->data), m->size);
    }
    if (selector == 64 || selector == 65) call.text = std::to_string(*reinterpret_cast<int*>(a));
    // For selector 64 the host writes 7 through b; the selector 57 test expects 7 back as the
    // shell's result.
    if (selector == 64) *reinterpret_cast<int*>(b) = 7;  // the host's result cell
    if (selector == 38 && c) std::snprintf(reinterpret_cast<KPAPICallbackReply*>(c)->name, 64, "HostReply");
    gCalls->push_back(call);
    return gResult;
}

class ShellCallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        gCalls = &calls;
        gResult = 0;
        // The record is built from default component info, and the host callback and user data are
        // set on it directly.
        record = std::make_unique<sPluginInstanceData>(KCKorvelComponentInfo());
        record->hostCallback = RecordingHost;
        record->hostUserData = reinterpret_cast<void*>(0x5EED);
    }
    void TearDown() override { gCalls = nullptr; }
    // The arguments are passed as integers, the way a plug-in hands pointers to the shell
    // callback.
    int Call(int selector, const void* a, const void* b, const void* c) {
        return ShellCallback(selector, record.get(), reinterpret_cast<intptr_t>(a), reinterpret_cast<intptr_t>(b),
                             reinterpret_cast<intptr_t>(c));
    }
    std::vector<HostCall> calls;
    std::unique_ptr<sPluginInstanceData> record;
};

TEST_F(ShellCallbackTest, OtherSelectorsGoToTheHostUnchangedWithItsResult) {
    gResult = -77;
    int x = 0, y = 0, z = 0;
    // Selector 52 forwards the same three pointers and returns the host's -77 unchanged.
    EXPECT_EQ(Call(52, &x, &y, &z), -77);
    EXPECT_EQ(Call(200, &x, nullptr, &z), -77);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].selector, 52);
    EXPECT_EQ(calls[0].a, reinterpret_cast<intptr_t>(&x));
    EXPECT_EQ(calls[0].b, reinterpret_cast<intptr_t>(&y));
    EXPECT_EQ(calls[0].c, reinterpret_cast<intptr_t>(&z));
    EXPECT_EQ(calls[1].b, 0);
}

TEST_F(ShellCallbackTest, SelectorsTheShellAnswersOrTranslates) {
    gResult = -5;
    // gResult is -5, yet 85 returns 0 and no host call is recorded: the shell answers 85 itself.
    EXPECT_EQ(Call(85, this, this, this), 0);  // never reaches the host
    EXPECT_TRUE(calls.empty());

    int junk = 1;
    EXPECT_EQ(Call(125, &junk, &junk, &junk), 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].selector, 125);
    // For 125 the host is called, but with all three arguments replaced by zero.
    EXPECT_EQ(calls[0].a, 0);
    EXPECT_EQ(calls[0].b, 0);
    EXPECT_EQ(calls[0].c, 0);

    uint8_t byte = 9;
    EXPECT_EQ(Call(107, &byte, &junk, &junk), 0);
    EXPECT_EQ(calls.back().selector, 107);
    // The 9 in the byte was cleared to 0 before the host saw it, and b was zeroed.
    EXPECT_EQ(calls.back().text, "0");  // cleared before the host saw it
    EXPECT_EQ(calls.back().b, 0);

    void* pointer = this;
    EXPECT_EQ(Call(123, &junk, &junk, &pointer), 0);
    EXPECT_EQ(calls.back().selector, 123);
    // For 123 the pointer the plug-in passed through c was set to null before forwarding, and a
    // was zeroed.
    EXPECT_EQ(calls.back().text, "null");
    EXPECT_EQ(calls.back().a, 0);
}

TEST_F(ShellCallbackTest, Selector29HandsTheHostACopyOfThePluginsBlock) {
    Utils::KCStMemObj block("process code", 12);
    gResult = 3;
    EXPECT_EQ(Call(29, &block, "name", nullptr), 3);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "process code");
    // The text matches but the address differs: the host receives a copy of the plug-in's block,
    // and the host's 3 is returned.
    EXPECT_NE(calls[0].a, reinterpret_cast<intptr_t>(&block));
}

TEST_F(ShellCallbackTest, Selector38ConvertsTheRequestAndTheReply) {
    PluginCallbackRequest request;
    request.name = "HostName";
    ASSERT_EQ(request.items.Append(PluginRecordItem{}), 0);
    PluginCallbackReply reply;
    EXPECT_EQ(Call(38, &request, nullptr, &reply), 0);
    ASSERT_EQ(calls.size(), 1u);
    // The plug-in's request is converted for the host and b goes as 0. The host's reply name is
    // copied back into the plug-in's reply object.
    EXPECT_EQ(calls[0].b, 0);
    EXPECT_STREQ(reply.name.c_str(), "HostReply");
}

TEST_F(ShellCallbackTest, Selector57AsksTheHostForTheProcessorTypeAndReportsItsCell) {
    // With no proxy, 57 becomes two host questions: 64 with 10 at a and the same cell as b and c,
    // then 65 with 2. The result is the 7 the host wrote into that cell.
    EXPECT_EQ(Call(57, nullptr, nullptr, nullptr), 7);  // no proxy: only the host's questions
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].selector, 64);
    EXPECT_EQ(calls[0].text, "10");
    EXPECT_EQ(calls[0].b, calls[0].c);
    EXPECT_EQ(calls[1].selector, 65);
    EXPECT_EQ(calls[1].text, "2");
}

TEST_F(ShellCallbackTest, WindowSelectorsOutsideFloatingModeGoToTheHostOrDoNothing) {
    uint32_t window = 5;
    EXPECT_EQ(Call(93, "Mixer", &window, this), 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].selector, 93);
    EXPECT_STREQ(reinterpret_cast<const char*>(calls[0].a), "Mixer");
    EXPECT_EQ(calls[0].b, reinterpret_cast<intptr_t>(&window));
    // Outside floating mode, 93 is forwarded with a and b kept and c zeroed, and no floating
    // window is created.
    EXPECT_EQ(calls[0].c, 0);
    EXPECT_EQ(FloatingGUIWindowCount(record.get()), 0u);
    // Names and windows the shell has no window for.
    const int16_t place[2] = {10, 20};
    EXPECT_EQ(Call(94, "Mixer", nullptr, nullptr), 0);
    EXPECT_EQ(Call(95, this, nullptr, nullptr), 0);
    EXPECT_EQ(Call(97, "Mixer", place, nullptr), 0);
    EXPECT_EQ(Call(98, "Mixer", "title", nullptr), 0);
    EXPECT_EQ(Call(101, this, place, nullptr), 0);
    // None of 94, 95, 97, 98 or 101 reached the host; for names and windows the shell has no
    // window for, each returns 0.
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(ShellCallbackTest, WithoutAHostCallbackNothingIsCalled) {
    record->hostCallback = nullptr;
    uint8_t byte = 4;
    void* pointer = this;
    Utils::KCStMemObj block("x", 1);
    // Each selector returns 0 with no host callback. 29 gets a real block, 107 a byte and 123 a
    // pointer, because those selectors read their arguments even then.
    for (int selector : {29, 52, 57, 107, 123, 125, 200}) {
        const void* a = selector == 107 ? static_cast<const void*>(&byte) : selector == 29 ? &block : nullptr;
        EXPECT_EQ(Call(selector, a, nullptr, selector == 123 ? &pointer : nullptr), 0) << selector;
    }
    // The clearing of 107's byte and 123's pointer happens whether or not a host callback exists.
    EXPECT_EQ(byte, 0);
    EXPECT_EQ(pointer, nullptr);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ShellCallbackTest, ANullRecordIsRefused) {
    // A null record gives -4003 before any selector handling.
    EXPECT_EQ(ShellCallback(200, nullptr, 0, 0, 0), -4003);
}

}  // namespace
