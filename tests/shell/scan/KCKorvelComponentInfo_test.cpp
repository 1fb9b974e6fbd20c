// tests/shell/scan/KCKorvelComponentInfo_test.cpp: the component record: defaults and layout,
// its XML form (golden file, round trips, reading rules), equality, orderings, and the
// name tables of enumerated values.
#include "shell/scan/KCKorvelComponentInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/PugiXML/KCPXMLSerializer.h"
#include "tests/support/TestSupport.h"
#include "tests/shell/scan/ScanTestSupport.h"

using namespace kvKorvel;

TEST(KCKorvelComponentInfo, NewDescriptionHasUnknownTypeAndMakersAffiliation) {
    const KCKorvelComponentInfo info;
    EXPECT_EQ(info.componentType.Value(), 0x3F3F3F3Fu);     // '????'
    EXPECT_EQ(info.componentSubType.Value(), 0x3F3F3F3Fu);  // '????'
    EXPECT_EQ(info.componentAffiliation.Value(), 0x6B734B56u);  // 'ksKV'
}

TEST(AddNameToEnumMap, AddsCutsAndReplaces) {
    KTEnumNameMap table;
    EXPECT_FALSE(AddNameToEnumMap(table, nullptr, 7));
    EXPECT_TRUE(table.empty());

    EXPECT_TRUE(AddNameToEnumMap(table, "eInitPlugin", 1));
    EXPECT_TRUE(AddNameToEnumMap(table, "eInitPlugin", 2));  // an existing name gets the new value
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.begin()->second, 2);

    const std::string longName(70, 'n');
    EXPECT_TRUE(AddNameToEnumMap(table, longName.c_str(), 3));
    const KCFixedString<63> cut(std::string(63, 'n').c_str());
    ASSERT_EQ(table.count(cut), 1u);  // stored under its first 63 characters
    EXPECT_EQ(table.at(cut), 3);
}

TEST(AddNameToEnumMap, NamesAreCaseSensitiveAndOrderedByBytes) {
    KTEnumNameMap table;
    AddNameToEnumMap(table, "b", 1);
    AddNameToEnumMap(table, "B", 2);
    AddNameToEnumMap(table, "a", 3);
    ASSERT_EQ(table.size(), 3u);
    auto it = table.begin();
    EXPECT_STREQ(it->first.c_str(), "B");
    EXPECT_STREQ((++it)->first.c_str(), "a");
    EXPECT_STREQ((++it)->first.c_str(), "b");
}

// ---- the whole record

namespace {

using ProcessMemory::CProcCodeDesc;

// A record with every member away from its default.
KCKorvelComponentInfo FilledRecord() {
    KCKorvelComponentInfo r;
    r.PluginType = VSTPlugin;
    r.pluginFilePath = FM::KCStPath("C:\\Plug-Ins\\Korvel\\Eq Four.bundle", false);
    r.componentType = KCFourCC("kppi");
    r.componentSubType = KCFourCC("Eq4m");
    r.componentAffiliation = KCFourCC("abcd");
    r.shortName = "Eq Four Mono";
    r.baseName = "Eq Four Mono";  // reading sets it from the short name
    r.pluginInternalVersion = KCVersion(15, 10, 46, 3);
    r.pluginAPIVersion = KCVersion(4, 0, 1, 0);
    r.ePluginInstanceType = eInitPluginForTest;
    CProcCodeDesc& d = r.compProcCodeDesc;
    d.resType() = KCFourCC("DSPc");
    d.SetResID(40000);
    d.SetProcessFunctionName(KCFixedString<63>("EqProcess"));
    d.ProcessorFamily() = 2;
    d.States() = 12;
    d.Coefs() = 34;
    d.InternalP() = 5;
    d.MaxSampleRate() = 192000;
    d.NumInputs() = 3;
    d.NumSideChainInputs() = 1;
    d.NumOutputs() = 2;
    d.CanRunOn() = {0, -1, -1, 700, -1, 1500, 9};  // models Generic, 603e, 604e, 750
    d.ExternalReq() = {CProcCodeDesc::SExternBuffDesc(KCFourCC("Xmem"), 4096, 2, 3, 16),
                       CProcCodeDesc::SExternBuffDesc(KCFourCC("Ymem"), 128, 0, 0, 0)};
    d.IdleCodeResID() = 65535;
    d.IdleInternalP() = 6;
    d.MIDIInput() = true;
    r.vendorName = "Other Audio";
    r.categoryName = "EQ";
    const char raw[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    r.VST_class_ID = KC16BytesID(raw);
    r.pluginExternalVersion = KCVersion(15, 10, 0, 0);
    r.AdditionalInfoFlags = 0xF00000000000001Full;  // high bits too
    r.OffluxDisabledHandle = false;
    r.stem = "Surround";
    return r;
}

void Write(const KCKorvelComponentInfo& record, pugi::xml_node node) {
    PugiXML::KCPXMLSerializerWriter writer(node);
    record.SerializeXML(writer);
}

KCKorvelComponentInfo Read(pugi::xml_node node) {
    KCKorvelComponentInfo record;
    PugiXML::KCPXMLSerializerReader reader(node);
    record.SerializeXML(reader);
    return record;
}

KCKorvelComponentInfo ReadText(const char* xml) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml));
    return Read(doc.document_element());
}

class ComponentRecord : public ::testing::Test {
protected:
    kvtest::ScopedSystemRoot root;
};

}  // namespace

TEST_F(ComponentRecord, DefaultsAndLayout) {
    const KCKorvelComponentInfo r;
    EXPECT_EQ(r.PluginType, KorvelPlugin);
    EXPECT_FALSE(r.pluginFilePath.IsValid());
    EXPECT_EQ(r.ePluginInstanceType, eInitPlugin);
    EXPECT_STREQ(r.vendorName.c_str(), "Korvel");
    EXPECT_TRUE(r.shortName.empty() && r.baseName.empty() && r.categoryName.empty() && r.stem.empty());
    EXPECT_TRUE(r.VST_class_ID.IsDefault());
    EXPECT_EQ(r.AdditionalInfoFlags, 0u);
    EXPECT_TRUE(r.OffluxDisabledHandle);
    EXPECT_TRUE(r.compProcCodeDesc == CProcCodeDesc());
    static_assert(sizeof(KCKorvelComponentInfo) == 1888);
    // Texts inside a copy point into the copy, not into the original.
    const KCKorvelComponentInfo filled = FilledRecord();
    const KCKorvelComponentInfo copy = filled;
    const char* base = reinterpret_cast<const char*>(&copy);
    EXPECT_EQ(copy.shortName.c_str(), base + 1096 + 24);
    EXPECT_EQ(copy.stem.c_str(), base + 1848 + 24);
    uint64_t flags = 0;
    std::memcpy(&flags, base + 1832, sizeof flags);
    EXPECT_EQ(flags, 0xF00000000000001Full);
    uint16_t resID = 0;
    std::memcpy(&resID, base + 1340, sizeof resID);
    EXPECT_EQ(resID, 40000);
}

TEST_F(ComponentRecord, DefaultRecordWritesTheGoldenForm) {
    pugi::xml_document written;
    Write(KCKorvelComponentInfo(), written.append_child("KorvelComponentInfo"));
    pugi::xml_document golden;
    scantest::LoadGolden("default_record.xml", golden);
    // The id's text is the foundation's Base64 form; its value is checked by the round trip.
    scantest::ExpectSameTree(golden.document_element(), written.document_element(), "", {"VST_class_ID"});
    KC16BytesID id;
    id.Decode(written.document_element().child("VST_class_ID").text().get());
    EXPECT_TRUE(id.IsDefault());
}

TEST_F(ComponentRecord, WrittenAndReadBackIsTheSameRecord) {
    for (const KCKorvelComponentInfo& original : {KCKorvelComponentInfo(), FilledRecord()}) {
        pugi::xml_document doc;
        Write(original, doc.append_child("KorvelComponentInfo"));
        const KCKorvelComponentInfo back = Read(doc.document_element());
        SCOPED_TRACE(original.shortName.c_str());
        scantest::ExpectSameRecord(original, back);
    }
    const KCKorvelComponentInfo filled = FilledRecord();
    pugi::xml_document doc;
    Write(filled, doc.append_child("KorvelComponentInfo"));
    EXPECT_TRUE(Read(doc.document_element()) == filled);
    // One "CanRunOn" element per runnable model, in model order.
    std::vector<std::string> models;
    for (pugi::xml_node n : doc.document_element().child("compProcCodeDesc").children("CanRunOn"))
        models.push_back(n.child_value("ProcessorSpecific"));
    EXPECT_EQ(models, (std::vector<std::string>{"Generic", "603e", "604e", "750"}));
    EXPECT_STREQ(doc.document_element().child_value("AdditionalInfoFlags"), "17293822569102704671");
}

TEST_F(ComponentRecord, ReadingRules) {
    struct Case {
        const char* name;
        const char* xml;
        void (*check)(const KCKorvelComponentInfo&);
    };
    const Case cases[] = {
        {"only a short name", "<K><shortName>Eq</shortName></K>",
         [](const KCKorvelComponentInfo& r) {
             EXPECT_STREQ(r.shortName.c_str(), "Eq");
             EXPECT_STREQ(r.baseName.c_str(), "Eq");
             KCKorvelComponentInfo expected;
             expected.shortName = "Eq";
             expected.baseName = "Eq";
             scantest::ExpectSameRecord(expected, r);
         }},
        {"codes of three and five characters", "<K><componentType>abc</componentType><componentSubType>abcde</componentSubType>"
                                               "<componentAffiliation>'kppi</componentAffiliation></K>",
         [](const KCKorvelComponentInfo& r) {
             EXPECT_EQ(r.componentType.Value(), 0x3F3F3F3Fu);
             EXPECT_EQ(r.componentSubType.Value(), 0x3F3F3F3Fu);
             EXPECT_EQ(r.componentAffiliation.Value(), static_cast<uint32_t>(KCFourCC("kppi")));
         }},
        {"unknown type names", "<K><PluginType>Nonsense</PluginType><ePluginInstanceType>x</ePluginInstanceType></K>",
         [](const KCKorvelComponentInfo& r) {
             EXPECT_EQ(r.PluginType, KorvelPlugin);
             EXPECT_EQ(r.ePluginInstanceType, eInitPlugin);
         }},
        {"known type names", "<K><PluginType>KPAPIShell</PluginType><ePluginInstanceType>eInitPluginForTest</ePluginInstanceType></K>",
         [](const KCKorvelComponentInfo& r) {
             EXPECT_EQ(r.PluginType, KPAPIShell);
             EXPECT_EQ(r.ePluginInstanceType, eInitPluginForTest);
         }},
        {"flag without text, flags of 64 bits", "<K><OffluxDisabledHandle/><AdditionalInfoFlags>18446744073709551615</AdditionalInfoFlags></K>",
         [](const KCKorvelComponentInfo& r) {
             EXPECT_TRUE(r.OffluxDisabledHandle);
             EXPECT_EQ(r.AdditionalInfoFlags, ~0ull);
         }},
        {"flag texts", "<K><OffluxDisabledHandle>YES</OffluxDisabledHandle></K>",
         [](const KCKorvelComponentInfo& r) { EXPECT_TRUE(r.OffluxDisabledHandle); }},
        {"flag other text", "<K><OffluxDisabledHandle>1</OffluxDisabledHandle></K>",
         [](const KCKorvelComponentInfo& r) { EXPECT_FALSE(r.OffluxDisabledHandle); }},
        {"long texts are cut", "<K><vendorName>0123456789012345678901234567890123456789012345678901234567890123456789</vendorName>"
                               "<stem>ABCDEFGHIJKLMNOPQRSTUVWXYZ</stem></K>",
         [](const KCKorvelComponentInfo& r) {
             EXPECT_EQ(r.vendorName.size(), 63u);
             EXPECT_STREQ(r.stem.c_str(), "ABCDEFGHIJKLMNO");
         }},
        {"descriptor with one CanRunOn of a bundle", "<K><compProcCodeDesc><ProcessorFamily>x86</ProcessorFamily>"
                                                     "<CanRunOn><ProcessorSpecific>486</ProcessorSpecific><CycleCount>50</CycleCount></CanRunOn>"
                                                     "</compProcCodeDesc></K>",
         [](const KCKorvelComponentInfo& r) {
             EXPECT_EQ(r.compProcCodeDesc.ProcessorFamily(), 3);
             EXPECT_EQ(r.compProcCodeDesc.CopyCanRunOn(), (std::vector<int32_t>{-1, -1, 50}));
         }},
        {"versions and path", "<K><pluginFilePath>C:\\Plug-Ins\\A.bundle</pluginFilePath>"
                              "<pluginExternalVersion>15.10</pluginExternalVersion></K>",
         [](const KCKorvelComponentInfo& r) {
             EXPECT_STREQ(r.pluginFilePath.GetLeaf().c_str(), "A.bundle");
             EXPECT_TRUE(r.pluginExternalVersion == KCVersion(15, 10, 0, 0));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(ReadText(c.xml));
    }
}

TEST_F(ComponentRecord, EqualityAndSameComponent) {
    const KCKorvelComponentInfo a = FilledRecord();
    struct Change {
        const char* name;
        void (*apply)(KCKorvelComponentInfo&);
        bool equal;
        bool same;
    };
    const Change changes[] = {
        {"category", [](KCKorvelComponentInfo& r) { r.categoryName = "Dynamics"; }, true, true},
        {"descriptor", [](KCKorvelComponentInfo& r) { r.compProcCodeDesc.States() = 99; }, true, true},
        {"affiliation", [](KCKorvelComponentInfo& r) { r.componentAffiliation = KCFourCC("zzzz"); }, false, true},
        {"external version", [](KCKorvelComponentInfo& r) { r.pluginExternalVersion = KCVersion(1, 0, 0, 0); }, false, true},
        {"flags", [](KCKorvelComponentInfo& r) { r.AdditionalInfoFlags ^= 1ull << 40; }, false, true},
        {"class id", [](KCKorvelComponentInfo& r) { r.VST_class_ID.clear(); }, false, true},
        {"offlux", [](KCKorvelComponentInfo& r) { r.OffluxDisabledHandle = true; }, false, true},
        {"stem", [](KCKorvelComponentInfo& r) { r.stem = "x"; }, false, true},
        {"short name case", [](KCKorvelComponentInfo& r) { r.shortName = "eq four mono"; }, false, false},
        {"base name", [](KCKorvelComponentInfo& r) { r.baseName = "Eq Four"; }, false, false},
        {"vendor", [](KCKorvelComponentInfo& r) { r.vendorName = "Korvel"; }, false, false},
        {"path", [](KCKorvelComponentInfo& r) { r.pluginFilePath = FM::KCStPath("C:\\Elsewhere\\Eq Four.bundle", false); }, false, false},
        {"instance type", [](KCKorvelComponentInfo& r) { r.ePluginInstanceType = eInitPlugin; }, false, false},
        {"API version", [](KCKorvelComponentInfo& r) { r.pluginAPIVersion = KCVersion(); }, false, false},
    };
    EXPECT_TRUE(a == FilledRecord());
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        KCKorvelComponentInfo b = FilledRecord();
        c.apply(b);
        EXPECT_EQ(a == b, c.equal);
        EXPECT_EQ(a.IsSameComponent(b), c.same);
    }
    KCKorvelComponentInfo self = FilledRecord();
    self = *&self;
    scantest::ExpectSameRecord(self, a);
}

TEST_F(ComponentRecord, DescriptionOrderingsAndTypeNames) {
    KCKorvelComponentInfo r;
    r.componentType = KCFourCC("kppi");
    r.componentSubType = KCFourCC("ABCD");
    r.pluginFilePath = FM::KCStPath("C:\\X\\Y.bundle", false);
    KCFixedString<63> description;
    description = "old text";
    r.GetDescription(description);
    EXPECT_STREQ(description.c_str(), "kppi/ABCD, Y.bundle");
    KCFixedString<7> shortText;
    r.GetDescription(shortText);
    EXPECT_STREQ(shortText.c_str(), "kppi/AB");

    auto named = [](const char* name) {
        KCKorvelComponentInfo x;
        x.shortName = name;
        return x;
    };
    EXPECT_TRUE(ShortNameLess(named("A"), named("a")));
    EXPECT_TRUE(ShortNameLess(named("a"), named("ab")));
    EXPECT_FALSE(ShortNameLess(named("ab"), named("a")));
    EXPECT_LT(CompareShortNamesNoCase(named("abc"), named("ABD")), 0);
    EXPECT_EQ(CompareShortNamesNoCase(named("Eq"), named("eQ")), 0);
    EXPECT_GT(CompareShortNamesNoCase(named("b"), named("A")), 0);

    const std::pair<int, const char*> names[] = {{1, "Korvel"}, {2, "VST"}, {3, "KorvelUtil"}, {0, "UnknownType"}, {4, "UnknownType"}, {-1, "UnknownType"}};
    for (const auto& [type, name] : names) EXPECT_STREQ(ComponentTypeName(type).c_str(), name) << type;
}
