// tests/shell/api/PluginInfoStructExchange_test.cpp: information records asked for by
// selector, through a plug-in that records what it was handed and answers from a script.
#include "shell/api/PluginInfoStructExchange.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/KTErrCodes.h"
#include "shell/api/KPAPIRecordConversions.h"
#include "shell/api/PluginInfoRecords.h"

using namespace KV_NAMESPACE;

namespace {

// Builds an item whose d and h follow from a (d is the base plus a, h is 3 * a), so answers can be
// matched field by field.
PluginRecordItem Item(uint32_t code, uint32_t a) {
    PluginRecordItem item;
    item.code = code;
    item.a = a;
    item.d = 0x1122334455667788ull + a;
    item.h = a * 3;
    return item;
}

// The plug-in: notes what it was handed, then answers with its own items and values.
struct FakePlugin {
    int calls = 0;
    uint32_t selector = 0;
    void* record = nullptr;
    intptr_t extra = 0;
    int result = 7;
    std::vector<PluginRecordItem> answerItems;
    // What the plug-in saw on entry.
    std::vector<PluginRecordItem> seenItems;
    std::string seenName;
    uint32_t seenValue = 0;
    PluginControlInfo seenControl;
    PluginMeterInfo seenMeter;

    // Trampoline that turns the context pointer back into the plug-in.
    static int Call(void* context, uint32_t selector, void* record, intptr_t extra) {
        return static_cast<FakePlugin*>(context)->Answer(selector, record, extra);
    }

    // The record arrives as the plug-in-side type for each selector, not as the host record. For
    // the requirement and buffer selectors, the plug-in notes what it got, replaces the items with
    // answerItems and changes some values, so the host side can see what came back. The
    // pass-through selector is only recorded.
    int Answer(uint32_t sel, void* rec, intptr_t ex) {
        ++calls;
        selector = sel;
        record = rec;
        extra = ex;
        if (sel == kInfoSelectorRequirements) {
            auto& r = *static_cast<PluginRequirementsInfo*>(rec);
            seenItems.assign(r.items.begin(), r.items.end());
            seenValue = r.values[8];
            EXPECT_EQ(r.items.Assign(answerItems.data(), answerItems.size()), eNoErr);
            r.values[0] = 100;
            r.tail3 = 200;
        } else if (sel == kInfoSelectorExternalBuffers) {
            auto& r = *static_cast<PluginCallbackRequest*>(rec);
            seenItems.assign(r.items.begin(), r.items.end());
            seenName = r.name.c_str();
            EXPECT_EQ(r.items.Assign(answerItems.data(), answerItems.size()), eNoErr);
            r.name = "answer";
            r.value2 = 300;
        } else if (sel == kInfoSelectorControl) {
            auto& r = *static_cast<PluginControlInfo*>(rec);
            seenControl = r;
            r.index = 42;
            r.flag11 = 9;
            std::strcpy(r.text11, "from plug-in");
        } else if (sel == kInfoSelectorMeter) {
            auto& r = *static_cast<PluginMeterInfo*>(rec);
            seenMeter = r;
            r.values[0] = 3;
            std::memset(r.name, 'm', sizeof r.name);
        }
        return result;
    }
};

}  // namespace

// Unknown selectors return -1 without calling the plug-in. The four converted selectors return
// eMemNullPointer for a null record, again without a call. The pass-through selector always calls
// the plug-in and returns its result.
TEST(PluginInfoStructForHost, SelectorsNullRecordsAndThePassThrough) {
    struct Case {
        const char* name;
        uint32_t selector;
        bool nullRecord;
        int expected;
        int calls;
    };
    const std::vector<Case> cases = {
        {"unknown", 0x6F73746Du /* 'ostm' */, false, -1, 0},
        {"zero", 0u, false, -1, 0},
        {"byte-swapped 'reqR'", 0x52716572u, false, -1, 0},
        {"null 'reqR'", kInfoSelectorRequirements, true, eMemNullPointer, 0},
        {"null 'caui'", kInfoSelectorControl, true, eMemNullPointer, 0},
        {"null 'PmRq'", kInfoSelectorExternalBuffers, true, eMemNullPointer, 0},
        {"null 'MInf'", kInfoSelectorMeter, true, eMemNullPointer, 0},
        // The pass-through record is the plug-in's affair, null or not.
        {"null 'grda'", kInfoSelectorPassThrough, true, 7, 1},
        {"'grda'", kInfoSelectorPassThrough, false, 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlugin plugin;
        uint8_t record[400] = {};
        void* host = c.nullRecord ? nullptr : record;
        EXPECT_EQ(PluginInfoStructForHost(c.selector, host, 55, 11, &FakePlugin::Call, &plugin), c.expected);
        EXPECT_EQ(plugin.calls, c.calls);
        if (c.calls) {
            // The pass-through hands the host's own pointer and the extra argument straight to the
            // plug-in.
            EXPECT_EQ(plugin.record, host);
            EXPECT_EQ(plugin.extra, 55);
            EXPECT_EQ(plugin.selector, c.selector);
        }
    }
    KPAPIMeterInfo meter{};
    // A null plug-in function also yields eMemNullPointer.
    EXPECT_EQ(PluginInfoStructForHost(kInfoSelectorMeter, &meter, 0, 11, nullptr, nullptr), eMemNullPointer);
}

// This is a two-call protocol. With count 0 and no array, the plug-in sees no items and only the
// host's values; count comes back as 3 while items stay null, and values[0] and tail[5] carry the
// answer. Once the host offers an array of three, the items travel both ways.
TEST(PluginInfoStructForHost, RequirementsCountFirstThenItemsBothWays) {
    FakePlugin plugin;
    plugin.answerItems = {Item(0x41414141u, 1), Item(0x42424242u, 2), Item(0x43434343u, 3)};
    KPAPIRequirementsInfo host{};
    host.values[8] = 99;
    // First call: count 0, no array: the count is learnt, nothing is copied.
    EXPECT_EQ(PluginInfoStructForHost(kInfoSelectorRequirements, &host, 1, 11, &FakePlugin::Call, &plugin), 7);
    EXPECT_EQ(plugin.seenValue, 99u);
    EXPECT_TRUE(plugin.seenItems.empty());
    EXPECT_EQ(host.count, 3u);
    EXPECT_EQ(host.items, nullptr);
    EXPECT_EQ(host.values[0], 100u);
    EXPECT_EQ(host.tail[5], 200u);

    // Second call with an array of that many items: the plug-in sees the host's items,
    // and the host receives the plug-in's.
    std::vector<KPAPIRecordItem> array(3);
    for (uint32_t i = 0; i < 3; ++i) array[i] = KPAPIRecordItem{0x68686868u, 10 + i, 0, 0, 0, 0, 0, 0, 0, 0};
    host.items = array.data();
    EXPECT_EQ(PluginInfoStructForHost(kInfoSelectorRequirements, &host, 1, 11, &FakePlugin::Call, &plugin), 7);
    ASSERT_EQ(plugin.seenItems.size(), 3u);
    EXPECT_EQ(plugin.seenItems[2].a, 12u);
    EXPECT_EQ(plugin.seenItems[2].code, 0x68686868u);
    EXPECT_EQ(host.count, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(array[i].code, plugin.answerItems[i].code);
        // The plug-in's items were built with a = 1, 2, 3, which explains i + 1.
        EXPECT_EQ(array[i].a, i + 1);
        EXPECT_EQ(array[i].d, plugin.answerItems[i].d);
        EXPECT_EQ(array[i].h, plugin.answerItems[i].h);
    }
}

// With three answered and two offered, the host's array is untouched and count reports 3. The name
// and value2 still come back, and the plug-in's -3 is returned as is.
TEST(PluginInfoStructForHost, ExternalBufferRequestCopiesOnlyWhenTheCountsAgree) {
    FakePlugin plugin;
    plugin.answerItems = {Item(1, 1), Item(2, 2), Item(3, 3)};
    std::vector<KPAPIRecordItem> array(2);
    array[0] = KPAPIRecordItem{0x61616161u, 5, 0, 0, 0, 0, 0, 0, 0, 0};
    array[1] = KPAPIRecordItem{0x62626262u, 6, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<KPAPIRecordItem> before = array;
    KPAPICallbackRequest host{};
    host.count = 2;
    host.items = array.data();
    std::strcpy(host.name, "buffers");
    plugin.result = -3;
    EXPECT_EQ(PluginInfoStructForHost(kInfoSelectorExternalBuffers, &host, 0, 11, &FakePlugin::Call, &plugin), -3);
    ASSERT_EQ(plugin.seenItems.size(), 2u);
    EXPECT_EQ(plugin.seenItems[1].code, 0x62626262u);
    EXPECT_EQ(plugin.seenName, "buffers");
    // Three answered, two offered: nothing copied, the count tells the host how many.
    EXPECT_EQ(host.count, 3u);
    EXPECT_EQ(std::memcmp(array.data(), before.data(), sizeof(KPAPIRecordItem) * 2), 0);
    EXPECT_STREQ(host.name, "answer");
    EXPECT_EQ(host.value2, 300u);
}

// flag11 and text11 travel only when the record version and the declared version both reach 11;
// record 12 with declared 11 qualifies. The plug-in always sees version 11, and the host's version
// is kept.
TEST(PluginInfoStructForHost, ControlVersionElevenFieldsOnlyWhenBothVersionsAllowThem) {
    struct Case {
        const char* name;
        int32_t recordVersion;
        int declaredVersion;
        bool versionEleven;
    };
    const std::vector<Case> cases = {
        {"both 11", 11, 11, true},
        {"record 12, declared 11", 12, 11, true},
        {"record 10", 10, 11, false},
        {"host never declared", 11, -1, false},
        {"declared 10", 11, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlugin plugin;
        KPAPIControlInfo host;
        std::memset(&host, 0xA5, sizeof host);
        host.version = c.recordVersion;
        host.index = 4;
        host.flag11 = 0;
        std::strcpy(host.text11, "from host");
        EXPECT_EQ(PluginInfoStructForHost(kInfoSelectorControl, &host, 0, c.declaredVersion, &FakePlugin::Call,
                                          &plugin),
                  7);
        EXPECT_EQ(plugin.seenControl.version, 11);
        EXPECT_EQ(plugin.seenControl.index, 4);
        EXPECT_EQ(host.index, 42);
        EXPECT_EQ(host.version, c.recordVersion);
        if (c.versionEleven) {
            EXPECT_EQ(plugin.seenControl.flag11, 0);
            EXPECT_STREQ(plugin.seenControl.text11, "from host");
            EXPECT_EQ(host.flag11, 9);
            EXPECT_STREQ(host.text11, "from plug-in");
        } else {
            EXPECT_EQ(plugin.seenControl.flag11, 1);
            EXPECT_STREQ(plugin.seenControl.text11, "");
            EXPECT_EQ(host.flag11, 0);
            EXPECT_STREQ(host.text11, "from host");
        }
    }
}

// The plug-in record starts from the meter defaults, not from the host's 0x5A bytes. The host
// header is rewritten as version 1, size 104, and the full 64-character name arrives without a
// terminator.
TEST(PluginInfoStructForHost, MeterStartsFromTheDefaultRecordAndKeepsAFullName) {
    FakePlugin plugin;
    KPAPIMeterInfo host;
    std::memset(&host, 0x5A, sizeof host);
    EXPECT_EQ(PluginInfoStructForHost(kInfoSelectorMeter, &host, 0, 11, &FakePlugin::Call, &plugin), 7);
    const int32_t defaults[6] = {-1, 5, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(plugin.seenMeter.values, defaults, sizeof defaults), 0);
    EXPECT_EQ(host.version, 1);
    EXPECT_EQ(host.size, 104u);
    EXPECT_EQ(host.values[0], 3);
    EXPECT_EQ(host.values[1], 5);
    EXPECT_EQ(std::string(host.name, sizeof host.name), std::string(64, 'm'));
}

// The pointer passed in is replaced with a newly allocated view whose window is the parent window
// and whose dispatcher is null; the caller deletes the views. A null parent still gives a new
// view, with a null window.
TEST(NativeViewFromWindowRecord, MakesAViewOfTheParentWindowAndReplacesTheAddress) {
    KPAPIWindowRecord record{};
    int parentTag = 0;
    record.parentWindow = &parentTag;
    PluginViewManager::KCNativeView first;
    PluginViewManager::KCNativeView* place = &first;
    ASSERT_EQ(NativeViewFromWindowRecord(record, place), eNoErr);
    ASSERT_NE(place, nullptr);
    ASSERT_NE(place, &first);
    EXPECT_EQ(static_cast<void*>(place->window), static_cast<void*>(&parentTag));
    EXPECT_EQ(place->dispatcher, nullptr);
    PluginViewManager::KCNativeView* second = place;
    record.parentWindow = nullptr;
    ASSERT_EQ(NativeViewFromWindowRecord(record, place), eNoErr);
    EXPECT_NE(place, second);
    EXPECT_EQ(place->window, nullptr);
    delete second;
    delete place;
}

TEST(PluginInfoStructForHost, ControlRecordOfAnOlderVersionIsNotTouchedBeyondItsEnd) {
    // A version-10 host record is 192 bytes long, in a block of exactly that size: the
    // sanitizer tree catches any access past it.
    constexpr size_t kOldSize = offsetof(KPAPIControlInfo, flag11);
    static_assert(kOldSize == 192);
    // The block is exactly as long as a version-10 record, so any read or write of flag11 or
    // text11 would fall outside it.
    std::vector<uint8_t> exact(kOldSize, 0);
    auto* host = reinterpret_cast<KPAPIControlInfo*>(exact.data());
    host->version = 10;
    host->index = 3;
    FakePlugin plugin;
    EXPECT_EQ(PluginInfoStructForHost(kInfoSelectorControl, host, 0, 11, &FakePlugin::Call, &plugin), 7);
    EXPECT_EQ(plugin.seenControl.index, 3);
    EXPECT_EQ(host->index, 42);
}
