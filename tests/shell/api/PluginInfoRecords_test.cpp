// tests/shell/api/PluginInfoRecords_test.cpp: plug-in request, reply and requirements
// records, the list rules towards and from the host, and the callback-38 exchange.
#include "shell/api/PluginInfoRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/KTErrCodes.h"

using namespace KV_NAMESPACE;

namespace {

// Builds an item distinct for each n: the code is the base plus n, d is 1000 * n and h is n + 7,
// so Item(3) has d = 3000 and h = 10.
PluginRecordItem Item(uint32_t n) {
    PluginRecordItem i;
    i.code = 0x41414100u + n;
    i.a = n;
    i.d = 1000ull * n;
    i.h = n + 7;
    return i;
}

// Appends Item(1) to Item(n) in order.
void Fill(KCRecordItemList& list, size_t n) {
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(list.Append(Item(static_cast<uint32_t>(i + 1))), eNoErr);
}

}  // namespace

// Towards the host, count always becomes the plug-in's item count. Items are copied only when the
// host supplied an array and its count already equals that number. A count of 2 or 4 against 3
// items, or a null array, copies nothing. A plug-in with no items sets count to 0.
TEST(PluginInfoLists, HandOverOnlyWhenPointerSetAndCountsAgree) {
    struct Case { const char* name; size_t pluginItems; uint64_t hostCount; bool hostArray; bool copied; };
    const Case cases[] = {
        {"asking for the count", 3, 0, false, false},
        {"array of the right size", 3, 3, true, true},
        {"array too small", 3, 2, true, false},
        {"array too large", 3, 4, true, false},
        {"right count, no array", 3, 3, false, false},
        {"plug-in has none", 0, 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<KPAPIRecordItem> array(4);
        // The sentinel code marks entries the conversion did not touch.
        for (auto& a : array) a.code = 0xDEADBEEF;

        PluginCallbackRequest request;
        Fill(request.items, c.pluginItems);
        KPAPICallbackRequest hostRequest{};
        hostRequest.count = c.hostCount;
        hostRequest.items = c.hostArray ? array.data() : nullptr;
        CallbackRequestToHost(request, hostRequest);
        EXPECT_EQ(hostRequest.count, c.pluginItems);
        EXPECT_EQ(array[0].code, c.copied ? Item(1).code : 0xDEADBEEF);
        if (c.copied) {
            EXPECT_EQ(array[2].d, 3000u);
            EXPECT_EQ(array[2].h, 10u);
        }

        // The sentinel is reset, so the requirements pass is judged on its own.
        for (auto& a : array) a.code = 0xDEADBEEF;
        PluginRequirementsInfo requirements;
        Fill(requirements.items, c.pluginItems);
        KPAPIRequirementsInfo hostRequirements{};
        hostRequirements.count = c.hostCount;
        hostRequirements.items = c.hostArray ? array.data() : nullptr;
        RequirementsToHost(requirements, hostRequirements);
        EXPECT_EQ(hostRequirements.count, c.pluginItems);
        EXPECT_EQ(array[0].code, c.copied ? Item(1).code : 0xDEADBEEF);
    }
}

// From the host, a null array with a nonzero count empties a list that held three items. A
// 64-character name without a terminator is cut to 63. With an array, count items are copied field
// by field.
TEST(PluginInfoLists, TakeOverFromTheHost) {
    KPAPIRecordItem items[2] = {};
    items[0].code = 0x61626364;
    items[1].g = 99;
    items[1].e = 0x1122334455667788ull;

    KPAPICallbackRequest host{};
    host.value0 = 5;
    host.value2 = 6;
    std::memset(host.name, 'x', sizeof(host.name));  // 64 characters, no terminator
    host.count = 2;
    PluginCallbackRequest request;
    Fill(request.items, 3);
    ASSERT_EQ(CallbackRequestFromHost(host, request), eNoErr);
    EXPECT_TRUE(request.items.empty());  // a null array empties the list
    EXPECT_EQ(request.name.size(), 63u);
    EXPECT_EQ(request.value0, 5u);
    EXPECT_EQ(request.value2, 6u);

    host.items = items;
    ASSERT_EQ(CallbackRequestFromHost(host, request), eNoErr);
    ASSERT_EQ(request.items.size(), 2u);
    EXPECT_EQ(request.items[0].code, 0x61626364u);
    EXPECT_EQ(request.items[1].g, 99u);
    EXPECT_EQ(request.items[1].e, 0x1122334455667788ull);

    // The values 10 to 18 and tail values 20 to 25 trace the mapping. The version becomes 3,
    // tail[0] goes to tail0, tail[2] and tail[3] go to processor (22, 23), and tail[5] goes to
    // tail3.
    KPAPIRequirementsInfo reqHost{};
    for (uint32_t i = 0; i < 9; ++i) reqHost.values[i] = 10 + i;
    for (uint32_t i = 0; i < 6; ++i) reqHost.tail[i] = 20 + i;
    reqHost.count = 2;
    reqHost.items = items;
    PluginRequirementsInfo req;
    ASSERT_EQ(RequirementsFromHost(reqHost, req), eNoErr);
    EXPECT_EQ(req.version, 3);
    EXPECT_EQ(req.values[8], 18u);
    EXPECT_EQ(req.tail0, 20u);
    EXPECT_EQ(req.processor, SProcessorType(22, 23));
    EXPECT_EQ(req.tail3, 25u);
    ASSERT_EQ(req.items.size(), 2u);
    EXPECT_EQ(req.items[1].g, 99u);

    // Converting back gives the same values and tail arrays byte for byte. The items are copied
    // because an array with the matching count of 2 is supplied.
    KPAPIRequirementsInfo back{};
    back.count = 2;
    KPAPIRecordItem out[2] = {};
    back.items = out;
    RequirementsToHost(req, back);
    EXPECT_EQ(std::memcmp(back.values, reqHost.values, sizeof(back.values)), 0);
    EXPECT_EQ(std::memcmp(back.tail, reqHost.tail, sizeof(back.tail)), 0);
    EXPECT_EQ(out[1].e, 0x1122334455667788ull);
}

namespace {
// A host callback that records what it received and answers as told.
struct FakeHost {
    int selector = 0;
    uint64_t requestCount = 0;
    bool requestArrayNull = true;
    std::vector<uint32_t> requestCodes;
    uint64_t replyCountSeen = 0;
    uint64_t answerCount = 0;  // the count the host writes into the reply
    int32_t headVersion = 0;
    uint64_t headSize = 0;

    // Checks that the middle argument is 0, and records the request header, its count and items,
    // and the reply count it was given. It fills as many reply items as that count, writes
    // values[9], name and value, and then overwrites the reply count with answerCount.
    static int Callback(int32_t selector, void* user, intptr_t a1, intptr_t a2, intptr_t a3) {
        auto& self = *static_cast<FakeHost*>(user);
        self.selector = selector;
        auto* request = reinterpret_cast<KPAPICallbackRequest*>(a1);
        auto* reply = reinterpret_cast<KPAPICallbackReply*>(a3);
        EXPECT_EQ(a2, 0);
        self.headVersion = request->version;
        // Summing both sizes lets one check cover both headers: 120 for the request plus 184 for
        // the reply.
        self.headSize = request->size + reply->size;
        self.requestCount = request->count;
        self.requestArrayNull = request->items == nullptr;
        for (uint64_t i = 0; request->items && i < request->count; ++i) self.requestCodes.push_back(request->items[i].code);
        self.replyCountSeen = reply->count;
        for (uint64_t i = 0; reply->items && i < reply->count; ++i) reply->items[i].code = 0x52000000u + static_cast<uint32_t>(i);
        reply->values[9] = 77;
        std::strcpy(reply->name, "answer");
        reply->value = 88;
        reply->count = self.answerCount;
        return -5;  // not passed on
    }
};
}  // namespace

// The exchange uses selector 38 and passes a null array when the request has no items. It sizes
// the reply array to the request's count, replaces the reply's earlier items, and reads back no
// more than it allocated. A raised count of 1000 reads 3, a lowered one reads 1, and eNoErr comes
// back despite the host's -5.
TEST(AskHostThroughCallback, ReadsNoMoreReplyItemsThanAllocated) {
    struct Case { const char* name; size_t items; uint64_t answer; size_t read; };
    const Case cases[] = {
        {"no items", 0, 0, 0},
        {"host answers all", 3, 3, 3},
        {"host lowers the count", 3, 1, 1},
        {"host raises the count", 3, 1000, 3},
        {"host raises it with no items", 0, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PluginCallbackRequest request;
        Fill(request.items, c.items);
        request.name = "query";
        PluginCallbackReply reply;
        Fill(reply.items, 2);  // emptied by the exchange
        FakeHost host;
        host.answerCount = c.answer;
        ASSERT_EQ(AskHostThroughCallback(request, reply, &FakeHost::Callback, &host), eNoErr);
        EXPECT_EQ(host.selector, 38);
        EXPECT_EQ(host.headVersion, 1);
        EXPECT_EQ(host.headSize, 120u + 184u);
        EXPECT_EQ(host.requestCount, c.items);
        EXPECT_EQ(host.requestArrayNull, c.items == 0);
        EXPECT_EQ(host.replyCountSeen, c.items);
        ASSERT_EQ(host.requestCodes.size(), c.items);
        if (c.items) {
            EXPECT_EQ(host.requestCodes[2], Item(3).code);
        }
        ASSERT_EQ(reply.items.size(), c.read);
        for (size_t i = 0; i < c.read; ++i) EXPECT_EQ(reply.items[i].code, 0x52000000u + i);
        EXPECT_EQ(reply.values[9], 77u);
        EXPECT_STREQ(reply.name.c_str(), "answer");
        EXPECT_EQ(reply.value, 88u);
    }
}

// The constructor puts its first value in values[3] and its second in tail0, and sets version 3. A
// copy gets its own item storage.
TEST(PluginRequirementsInfo, ResetEqualityAndCompatibility) {
    PluginRequirementsInfo a(4, 5, SProcessorType(2, 1));
    EXPECT_EQ(a.version, 3);
    EXPECT_EQ(a.values[3], 4u);
    EXPECT_EQ(a.tail0, 5u);
    Fill(a.items, 2);
    PluginRequirementsInfo b = a;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(b.items.size(), 2u);
    EXPECT_NE(b.items.begin(), a.items.begin());

    struct Case { const char* name; void (*change)(PluginRequirementsInfo&); bool list, loose, proc; bool compatible; };
    // IsCompatible takes the list, loose and processor flags, and the cases trace them. Processor
    // differences count only when checked and not both version 1. values[3] and shorter lists are
    // forgiven when loose, but values[1] and tail1 never are. Item codes count only when the list
    // is compared, and of the items only the code is compared.
    const Case cases[] = {
        {"same", [](PluginRequirementsInfo&) {}, true, false, true, true},
        {"other processor", [](PluginRequirementsInfo& r) { r.processor.model = 3; }, false, false, true, false},
        {"other processor, not checked", [](PluginRequirementsInfo& r) { r.processor.model = 3; }, false, false, false, true},
        {"other processor, both version 1", [](PluginRequirementsInfo& r) { r.processor.model = 3; r.version = 1; }, false, false, true, true},
        {"value at 16 differs", [](PluginRequirementsInfo& r) { r.values[3] = 9; }, false, false, false, false},
        {"value at 16 differs, loose", [](PluginRequirementsInfo& r) { r.values[3] = 9; }, false, true, false, true},
        {"value at 8 differs, loose", [](PluginRequirementsInfo& r) { r.values[1] = 9; }, false, true, false, false},
        {"value at 68 differs", [](PluginRequirementsInfo& r) { r.tail1 = 9; }, false, true, false, false},
        {"item code differs", [](PluginRequirementsInfo& r) { r.items[1].code = 1; }, true, false, false, false},
        {"item code differs, list not compared", [](PluginRequirementsInfo& r) { r.items[1].code = 1; }, false, false, false, true},
        {"item's other value differs", [](PluginRequirementsInfo& r) { r.items[1].d = 1; }, true, false, false, true},
        {"shorter list", [](PluginRequirementsInfo& r) { r.items.Clear(); }, true, false, false, false},
        {"shorter list, loose", [](PluginRequirementsInfo& r) { r.items.Clear(); }, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PluginRequirementsInfo other = a;
        PluginRequirementsInfo self = a;
        c.change(other);
        // When a case lowers the other side to version 1, self follows, so both are version 1.
        if (other.version == 1) self.version = 1;
        EXPECT_EQ(self.IsCompatible(other, c.list, c.loose, c.proc), c.compatible);
    }

    const PluginRecordItem* storage = a.items.begin();
    // Reset zeroes values, tail and processor and empties the items, but keeps version 3 and the
    // list's storage.
    a.Reset();
    EXPECT_EQ(a.version, 3);
    EXPECT_EQ(a.values[3], 0u);
    EXPECT_EQ(a.tail0, 0u);
    EXPECT_EQ(a.processor, SProcessorType());
    EXPECT_TRUE(a.items.empty());
    EXPECT_EQ(a.items.begin(), storage);  // storage kept
    EXPECT_FALSE(a == b);
}

// Nine appends grow the capacity, copying yields equal items, and assigning the list to itself
// through a reference keeps all nine. Appending list[0] must work even when the append moves the
// storage that the argument refers to.
TEST(KCRecordItemList, GrowsCopiesAndAssignsItself) {
    KCRecordItemList list;
    Fill(list, 9);
    ASSERT_EQ(list.size(), 9u);
    EXPECT_GE(list.capacity(), 9u);
    EXPECT_EQ(list[8], Item(9));
    KCRecordItemList copy(list);
    ASSERT_EQ(copy.size(), 9u);
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), list.begin()));
    const KCRecordItemList& alias = copy;
    copy = alias;
    EXPECT_EQ(copy.size(), 9u);
    ASSERT_EQ(list.Append(list[0]), eNoErr);  // an item of the list itself
    EXPECT_EQ(list[9], Item(1));
    EXPECT_EQ(PluginRecordItem().code, 0x3F3F3F3Fu);
}
