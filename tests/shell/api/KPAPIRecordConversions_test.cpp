// tests/shell/api/KPAPIRecordConversions_test.cpp: conversions between the host records and the
// shell's and the plug-in's records.
#include "shell/api/KPAPIRecordConversions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/KTErrCodes.h"
#include "shell/api/PluginTouchPoint.h"

using namespace KV_NAMESPACE;

namespace {

// Builds a component info with every field set, for round trips. resID 0x8001 has its top bit set,
// to show the sign extension on the host side. There are three external requirements whose memory
// space and size grow with the index, plus three run-on values including -1.
KCKorvelComponentInfo SampleComponent() {
    KCKorvelComponentInfo info;
    info.PluginType = KorvelPlugin;
    info.pluginFilePath = FM::KCStPath("Z:\\plugins\\Echo.bundle", true);
    info.componentType = KCFourCC(0x6B707069u);
    info.componentSubType = KCFourCC(0x45636831u);
    info.componentAffiliation = KCFourCC(0x6B707069u);
    info.shortName = "Echo";
    info.baseName = "Echo";
    info.vendorName = "Korvel";
    info.categoryName = "Delay";
    info.pluginInternalVersion = KCVersion(1, 2, 3, 4);
    info.pluginAPIVersion = KCVersion(5, 6, 7, 8);
    info.pluginExternalVersion = KCVersion(9, 10, 11, 12);
    info.AdditionalInfoFlags = 0x8000000000000019ull;
    info.ePluginInstanceType = eInitPlugin;
    auto& pc = info.compProcCodeDesc;
    pc.resType() = KCFourCC(0x50524F43u);
    pc.resID() = 0x8001;
    pc.IdleCodeResID() = 0xFFFE;
    pc.SetProcessFunctionName(KCFixedString<63>("EchoProcess"));
    pc.NumInputs() = 2;
    pc.NumOutputs() = 2;
    pc.MIDIInput() = true;
    for (uint32_t i = 0; i < 3; ++i)
        pc.ExternalReq().emplace_back(KCFourCC(0x44524D30u + i), 1024 * (i + 1), i, i & 3, 16);
    pc.CanRunOn() = {100, -1, 250};
    return info;
}

// Byte-wise check used to prove that reserved areas and name tails were cleared rather than left
// with the fill pattern.
bool AllZero(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != 0) return false;
    return true;
}

}  // namespace

// The host form is filled with 0xAB first, so reserved bytes that read zero afterwards prove the
// conversion wrote them. Every header is stamped version 1, with size 1608 for the form, 32 for
// each version record and 168 for the procedure description.
TEST(ComponentInfoToHost, FillsTheWholeFormAndComesBackEqual) {
    const KCKorvelComponentInfo info = SampleComponent();
    KPAPIComponentInfo host;
    std::memset(&host, 0xAB, sizeof(host));
    ASSERT_EQ(ComponentInfoToHost(info, host), eNoErr);

    EXPECT_EQ(host.version, 1);
    EXPECT_EQ(host.size, 1608u);
    EXPECT_EQ(host.reserved0, 0u);
    EXPECT_TRUE(AllZero(host.reserved2, sizeof(host.reserved2)));
    EXPECT_TRUE(AllZero(host.reserved3, sizeof(host.reserved3)));
    for (const KPAPIVersionRecord* v : {&host.pluginInternalVersion, &host.pluginAPIVersion, &host.pluginExternalVersion}) {
        EXPECT_EQ(v->version, 1);
        EXPECT_EQ(v->size, 32u);
    }
    EXPECT_STREQ(host.pluginFilePath, "Z:\\plugins\\Echo.bundle");
    EXPECT_STREQ(host.shortName, "Echo");
    // KorvelPlugin is written as 1.
    EXPECT_EQ(host.pluginType, 1u);
    EXPECT_EQ(host.pluginAPIVersion.revision, 7u);
    const KPAPIProcCodeDesc& pc = host.compProcCodeDesc;
    EXPECT_EQ(pc.version, 1);
    EXPECT_EQ(pc.size, 168u);
    EXPECT_EQ(pc.resID, -32767);         // 0x8001 sign-extended
    EXPECT_EQ(pc.IdleCodeResID, -2);
    EXPECT_EQ(pc.MIDIInput, 1u);
    // Entry 2 carries the third requirement: its memory space is the base value plus 2 and its
    // size 1024 * 3 = 3072.
    ASSERT_EQ(pc.numExternalBuffers, 3u);
    EXPECT_EQ(pc.externalBuffers[2].memSpace, 0x44524D32u);
    EXPECT_EQ(pc.externalBuffers[2].theSize, 3072u);
    EXPECT_EQ(pc.externalBuffers[2].flags, 2u);
    ASSERT_EQ(pc.numCycleCounts, 3u);
    // The run-on values become the cycle counts in order, and -1 is kept.
    EXPECT_EQ(pc.cycleCounts[1], -1);

    KCKorvelComponentInfo back;
    // Reading the form back gives an equal info, with the unsigned resID and all texts restored.
    ASSERT_EQ(ComponentInfoFromHost(host, back), eNoErr);
    EXPECT_TRUE(back == info);
    EXPECT_TRUE(back.compProcCodeDesc == info.compProcCodeDesc);  // resID 0x8001 restored
    EXPECT_STREQ(back.categoryName.c_str(), "Delay");
    EXPECT_STREQ(back.baseName.c_str(), "Echo");
}

// Only KorvelPlugin maps to 1 and every other type maps to 0. Since 0 reads back as
// UnknownPluginType, VSTPlugin and KorvelUtility do not survive the round trip.
TEST(ComponentInfoToHost, PluginTypesOtherThanKorvelGoAsZero) {
    struct Case { int32_t type; uint32_t host; int32_t back; };
    for (const Case c : {Case{KorvelPlugin, 1, KorvelPlugin}, Case{VSTPlugin, 0, UnknownPluginType},
                         Case{KorvelUtility, 0, UnknownPluginType}, Case{UnknownPluginType, 0, UnknownPluginType}}) {
        SCOPED_TRACE(c.type);
        KCKorvelComponentInfo info = SampleComponent();
        info.PluginType = c.type;
        KPAPIComponentInfo host;
        ASSERT_EQ(ComponentInfoToHost(info, host), eNoErr);
        EXPECT_EQ(host.pluginType, c.host);
        KCKorvelComponentInfo back;
        ASSERT_EQ(ComponentInfoFromHost(host, back), eNoErr);
        EXPECT_EQ(back.PluginType, c.back);
    }
}

// The arrays that the host form points at are held by the conversion, not by the form. Equal
// content, even from a separate temporary copy, yields the same pointers. Different content yields
// a new array and leaves the earlier ones readable. Empty lists yield null with count 0. The test
// frees none of these arrays.
TEST(ProcCodeDescToHost, ArraysAreKeptOncePerContentAndNullWhenEmpty) {
    KPAPIProcCodeDesc a{}, b{}, empty{};
    const KCKorvelComponentInfo info = SampleComponent();
    ASSERT_EQ(ProcCodeDescToHost(info.compProcCodeDesc, a), eNoErr);
    ASSERT_EQ(ProcCodeDescToHost(KCKorvelComponentInfo(info).compProcCodeDesc, b), eNoErr);
    // Asking again hands out the same arrays rather than new ones each time.
    EXPECT_EQ(a.externalBuffers, b.externalBuffers);
    EXPECT_EQ(a.cycleCounts, b.cycleCounts);

    ProcessMemory::CProcCodeDesc other = info.compProcCodeDesc;
    // One cycle count changes from 100 to 101, which is enough to make the content differ.
    other.CanRunOn()[0] = 101;
    KPAPIProcCodeDesc c{};
    ASSERT_EQ(ProcCodeDescToHost(other, c), eNoErr);
    EXPECT_NE(c.cycleCounts, a.cycleCounts);
    EXPECT_EQ(a.cycleCounts[0], 100);  // earlier arrays stay as they were
    EXPECT_EQ(c.cycleCounts[0], 101);

    ASSERT_EQ(ProcCodeDescToHost(ProcessMemory::CProcCodeDesc(), empty), eNoErr);
    EXPECT_EQ(empty.numExternalBuffers, 0u);
    EXPECT_EQ(empty.externalBuffers, nullptr);
    EXPECT_EQ(empty.numCycleCounts, 0u);
    EXPECT_EQ(empty.cycleCounts, nullptr);
}

// Text fields filled to their full size with no terminator are cut to 63 characters. Nonzero
// counts with null arrays give empty lists instead of reads through null. An instance type of
// 0x10001 reads back as 1.
TEST(ComponentInfoFromHost, CutsTextsAndIgnoresNullArrays) {
    KPAPIComponentInfo host;
    std::memset(&host, 0, sizeof(host));
    std::memset(host.shortName, 'n', sizeof(host.shortName));      // no terminator
    std::memset(host.vendorName, 'v', sizeof(host.vendorName));
    host.compProcCodeDesc.numExternalBuffers = 5;                   // count without array
    host.compProcCodeDesc.numCycleCounts = 7;
    host.ePluginInstanceType = 0x10001;
    KCKorvelComponentInfo info;
    ASSERT_EQ(ComponentInfoFromHost(host, info), eNoErr);
    EXPECT_EQ(info.shortName.size(), 63u);
    EXPECT_EQ(info.vendorName.size(), 63u);
    EXPECT_TRUE(info.compProcCodeDesc.ExternalReq().empty());
    EXPECT_TRUE(info.compProcCodeDesc.CanRunOn().empty());
    EXPECT_EQ(info.ePluginInstanceType, 1);
}

TEST(MemObjToHostBuffer, CopiesIntoANewBlockOrGivesAnEmptyForm) {
    // The form starts with a stale pointer and size, to show that an empty source overwrites them
    // with null and 0.
    KPAPIMemObject form{reinterpret_cast<void*>(1), 99};
    ASSERT_EQ(MemObjToHostBuffer(Utils::KCStMemObj(), form), eNoErr);
    EXPECT_EQ(form.data, nullptr);
    EXPECT_EQ(form.size, 0u);

    // The literal is 11 bytes with a zero inside and one at the end, so the copy must go by size
    // and not as a string.
    const char bytes[] = "chunk\0data";
    Utils::KCStMemObj obj(bytes, sizeof(bytes));
    ASSERT_EQ(MemObjToHostBuffer(obj, form), eNoErr);
    ASSERT_EQ(form.size, sizeof(bytes));
    EXPECT_NE(form.data, obj.GetPtr());
    EXPECT_EQ(std::memcmp(form.data, bytes, sizeof(bytes)), 0);
    // The block is a fresh copy, separate from the object's storage; FreeHostMemObject releases it
    // and resets the form to null and 0.
    FreeHostMemObject(form);
    EXPECT_EQ(form.data, nullptr);
    EXPECT_EQ(form.size, 0u);
}

namespace {
// A touch record with room for four points, laid out as a host lays it out.
struct TouchRecord4 {
    // A zeroed byte block holding a 24-byte touch header followed by room for four points. The
    // alignas(8) keeps the reinterpreted records, which include a double scale, properly aligned.
    TouchRecord4() { std::memset(bytes, 0, sizeof(bytes)); }
    KPAPITouchRecord& head() { return *reinterpret_cast<KPAPITouchRecord*>(bytes); }
    // Points begin right after the 24-byte header. Nothing checks the index, so i must stay below
    // 4.
    KPAPITouchPoint& point(size_t i) { return reinterpret_cast<KPAPITouchPoint*>(bytes + 24)[i]; }
    alignas(8) unsigned char bytes[24 + 4 * sizeof(KPAPITouchPoint)];
};
}  // namespace

// Three points are converted, out of room for four, so only the header's count is read. Flags 0xFF
// come out as 0x1F, and the other fields keep their values, converted to floats where the plug-in
// point uses floats.
TEST(HostTouchToTouchPoints, ConvertsEachPointAndMasksFlags) {
    TouchRecord4 r;
    r.head().version = 2;
    r.head().count = 3;
    for (int i = 0; i < 3; ++i) {
        KPAPITouchPoint& p = r.point(i);
        p.source = 0x1234 + i;
        p.contactId = 7 + i;
        p.x = static_cast<int16_t>(-100 + i);
        p.y = 200;
        p.secondX = 3;
        p.secondY = -4;
        p.flags = 0xFF;
        p.value = 9;
        p.scale = 2.5;
    }
    Utils::KCStMemObj list;
    ASSERT_EQ(HostTouchToTouchPoints(r.head(), list, 2), eNoErr);
    // 216 bytes for three points, so each converted point takes 72 bytes.
    ASSERT_EQ(list.GetPtrSize(), 216u);
    const auto* pts = static_cast<const PluginTouchPoint*>(list.GetPtr());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pts[i].flags, 0x1Fu);
        EXPECT_EQ(pts[i].id, 7 + i);
        EXPECT_EQ(pts[i].x, -100.0f + static_cast<float>(i));
        EXPECT_EQ(pts[i].secondY, -4.0f);
        EXPECT_EQ(pts[i].value, 9);
        EXPECT_EQ(pts[i].source, 0x1234u + static_cast<unsigned>(i));
        EXPECT_EQ(pts[i].kind, 2u);
        EXPECT_EQ(pts[i].scale, 2.5);
    }
}

// Scale is copied only when the record version and the declared version are both at least 2;
// otherwise it stays 1.0. A count of zero or less yields no points, so a count of -5 does not turn
// into a huge size.
TEST(HostTouchToTouchPoints, ScaleOnlyWhenBothVersionsReachTwoAndNegativeCountIsZero) {
    struct Case { const char* name; int32_t version; int declared; int32_t count; size_t points; double scale; };
    const Case cases[] = {
        {"both 2", 2, 2, 1, 1, 3.0},
        {"record 1", 1, 2, 1, 1, 1.0},
        {"host never answered", 2, -1, 1, 1, 1.0},
        {"no points", 2, 2, 0, 0, 0},
        {"negative count", 2, 2, -5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TouchRecord4 r;
        r.head().version = c.version;
        r.head().count = c.count;
        r.point(0).scale = 3.0;
        Utils::KCStMemObj list;
        ASSERT_EQ(HostTouchToTouchPoints(r.head(), list, c.declared), eNoErr);
        ASSERT_EQ(TouchPointCount(list), c.points);
        // Scale can only be checked when a point was produced.
        if (c.points) {
            EXPECT_EQ(static_cast<const PluginTouchPoint*>(list.GetPtr())->scale, c.scale);
        }
    }
}

TEST(SmallHostValues, ViewRectWindowValueMidiAndStemClamp) {
    // Four values packed as 16 bits each, with the first argument lowest: 10, 20, 110 and 220
    // become 0x000A, 0x0014, 0x006E and 0x00DC. Negative values take two's complement, so -1 gives
    // 0xFFFF.
    EXPECT_EQ(ViewRectToHost(10, 20, 110, 220), 0x00DC006E0014000Aull);
    EXPECT_EQ(ViewRectToHost(-1, 0, 0, -2), 0xFFFE00000000FFFFull);

    KPAPIWindowRecord w{};
    w.high = 0x1234;
    w.low = -1;
    // high fills the top 16 bits and low the bottom 16, with -1 becoming 0xFFFF.
    EXPECT_EQ(WindowRecordPackedValue(w), 0x1234FFFFu);

    KPAPIMidiEvent m{{1, 2, 3, 4}, {0x90, 60, 100, 0}};
    PluginMidiEvent p;
    p.last = 77;
    // Both four-value arrays are copied, and last is reset to 0 over the 77; a default event has
    // values[3] = 1.
    MidiEventFromHost(m, p);
    EXPECT_EQ(p.values[3], 4);
    EXPECT_EQ(p.message[0], 0x90);
    EXPECT_EQ(p.last, 0u);
    EXPECT_EQ(PluginMidiEvent().values[3], 1);

    struct KindCase { uint8_t status; int kind; };
    // Status below 0x80 gives 0; otherwise the result is the high nibble minus 7, so 0x80 gives 1,
    // 0x9F gives 2, 0xB0 gives 4, 0xE3 gives 7 and 0xFF gives 8.
    for (const KindCase c : {KindCase{0x00, 0}, {0x7F, 0}, {0x80, 1}, {0x9F, 2}, {0xB0, 4}, {0xE3, 7}, {0xFF, 8}})
        EXPECT_EQ(MidiKindFromStatus(c.status), c.kind) << int(c.status);
    // Note and control names carry the number, negative included; pitch bend carries none, and
    // kind 3 has no name.
    EXPECT_STREQ(MidiEventName(2, -3).c_str(), "MIDI Note ID: -3");
    EXPECT_STREQ(MidiEventName(4, 64).c_str(), "MIDI Control ID: 64");
    EXPECT_STREQ(MidiEventName(7, 1).c_str(), "MIDI Pitch Bend");
    EXPECT_STREQ(MidiEventName(3, 1).c_str(), "");

    struct StemCase { int32_t in, out; };
    // Values up to 163, zero and negatives pass through unchanged; anything above 163 becomes 131,
    // not 163.
    for (const StemCase c : {StemCase{163, 163}, {164, 131}, {0, 0}, {-5, -5}, {1000, 131}})
        EXPECT_EQ(ClampStemFormat(c.in), c.out) << c.in;
}

// Over a 0xCC fill, the header is set to version 1 and size 104. The plug-in defaults -1 and 5
// reach values[0] and values[1]. The name is copied and its tail zeroed, and a 64-character name
// fills the field with no terminator.
TEST(MeterInfoToHost, NameOfSixtyFourCharactersKeepsNoTerminator) {
    for (const std::string& name : {std::string(), std::string("Input L"), std::string(63, 'a'), std::string(64, 'b')}) {
        SCOPED_TRACE(name.size());
        PluginMeterInfo in;
        std::memcpy(in.name, name.data(), name.size());
        in.values[2] = 42;
        KPAPIMeterInfo out;
        std::memset(&out, 0xCC, sizeof(out));
        MeterInfoToHost(in, out);
        EXPECT_EQ(out.version, 1);
        EXPECT_EQ(out.size, 104u);
        EXPECT_EQ(out.values[0], -1);
        EXPECT_EQ(out.values[1], 5);
        EXPECT_EQ(out.values[2], 42);
        EXPECT_EQ(std::string(out.name, name.size()), name);
        EXPECT_TRUE(AllZero(out.name + name.size(), 64 - name.size()));
    }
}

// Fields from before version 11 (index, word1, texts, numbers) always travel. flag11 and text11
// travel only when the record version and the declared version both reach 11. Otherwise the
// plug-in keeps its defaults (1 and empty) and the host keeps what it held (9 and empty). The
// plug-in record always reports version 11, and the host's version is never rewritten.
TEST(ControlInfo, VersionElevenFieldsNeedBothVersions) {
    struct Case { const char* name; int32_t version; int declared; bool eleven; };
    const Case cases[] = {
        {"v11 declared 11", 11, 11, true},
        {"v10 declared 11", 10, 11, false},
        {"v11 never declared", 11, -1, false},
        {"v11 declared 3", 11, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KPAPIControlInfo host{};
        host.version = c.version;
        host.index = 4;
        host.word1 = 0xFEEDull;
        std::strcpy(host.texts[2], "Gain");
        host.automatable = 1;
        host.number3 = 123;
        host.flag11 = 0;
        std::strcpy(host.text11, "long name");
        PluginControlInfo plugin;
        ControlInfoFromHost(host, plugin, c.declared);
        EXPECT_EQ(plugin.version, 11);
        EXPECT_EQ(plugin.index, 4);
        EXPECT_EQ(plugin.word1, 0xFEEDull);
        EXPECT_STREQ(plugin.texts[2], "Gain");
        EXPECT_EQ(plugin.number3, 123);
        EXPECT_EQ(plugin.flag11, c.eleven ? 0 : 1);
        EXPECT_STREQ(plugin.text11, c.eleven ? "long name" : "");

        // The plug-in values are changed, so the reverse direction can be told apart from the
        // forward one.
        plugin.flag11 = 5;
        std::strcpy(plugin.text11, "from plug-in");
        plugin.number0 = 0.25;
        KPAPIControlInfo back{};
        back.version = c.version;
        back.flag11 = 9;
        ControlInfoToHost(plugin, back, c.declared);
        EXPECT_EQ(back.version, c.version);
        EXPECT_EQ(back.number0, 0.25);
        EXPECT_EQ(back.flag11, c.eleven ? 5 : 9);
        EXPECT_STREQ(back.text11, c.eleven ? "from plug-in" : "");
    }
}

TEST(ControlInfo, PluginDefaults) {
    const PluginControlInfo p;
    EXPECT_EQ(p.index, -1);
    EXPECT_EQ(p.flag1, 1);
    EXPECT_EQ(p.number0, -1.0);
    EXPECT_EQ(p.number1, -1.0);
    EXPECT_EQ(p.number3, -1);
    EXPECT_EQ(p.flag11, 1);
}
