// Tests of the scan filter: its XML form, the type, version and affiliation decisions and
// their trace lines.
#include "shell/scan/KCScanFilter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/KTErrCodes.h"
#include "tests/shell/scan/ScanInputsTestSupport.h"

namespace {

using namespace kvKorvel;
using KSC::KCScanFilter;
using scantest::ScanInputsTest;
using scantest::ScopedTraceLevel;
using scantest::StdoutOf;

std::string Codes(const std::vector<KCFourCC>& codes) {
    std::string text;
    for (KCFourCC code : codes) text += std::string(text.empty() ? "" : ",") + code.ToFixedString().c_str();
    return text;
}

std::string XmlText(pugi::xml_node node) {
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

KCKorvelComponentInfo Record(const char* type, const char* subtype, const char* internal = "0",
                             const char* api = "0") {
    KCKorvelComponentInfo record;
    record.componentType = KCFourCC(type);
    record.componentSubType = KCFourCC(subtype);
    record.pluginInternalVersion = KCVersion(internal);
    record.pluginAPIVersion = KCVersion(api);
    record.pluginFilePath = FM::KCStPath("C:\\Plugins\\Test.bundle", true);
    return record;
}

const char* const kFullFilter =
    "<ScanFilter><PluginLoadSpec>"
    "<Version><Minimal>15.0</Minimal><Maximal>15.9.9.9</Maximal></Version>"
    "<APIVersion><Minimal>1.0</Minimal><Maximal>2.0</Maximal></APIVersion>"
    "<ThngList><Thng>AAAA</Thng><Thng>BBBB</Thng><Thng>AAAA</Thng><Thng>xy</Thng></ThngList>"
    "<SubCompList><SubComp>AAAA</SubComp><SubComp>BBBB</SubComp><SubComp>AAAA</SubComp></SubCompList>"
    "<AffiliationList><Affiliation>ksKV</Affiliation><Affiliation>test</Affiliation></AffiliationList>"
    "<PluginFolderHint>V16PluginFolder</PluginFolderHint><ScanDepth>-3</ScanDepth>"
    "<CheckInternalVersions>no</CheckInternalVersions><DisplayPluginsLocateDialog>0</DisplayPluginsLocateDialog>"
    "<BranchName>Main</BranchName>"
    "</PluginLoadSpec></ScanFilter>";

TEST(ScanFilter, ReadsEveryMember) {
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(kFullFilter));
    KCScanFilter filter;
    ScopedTraceLevel level(1);
    const std::string out = StdoutOf([&] { filter.ReadFromXML(document.document_element()); });
    EXPECT_EQ(out,
              "m_fMinAllowedInternalVersion = 15.0.0.0\nm_fMaxAllowedInternalVersion = 15.9.9.9\n"
              "m_fMinAllowedAPIVersion = 1.0.0.0\nm_fMaxAllowedAPIVersion = 2.0.0.0\n");
    EXPECT_EQ(Codes(filter.m_vComponentType), "AAAA,BBBB,????");
    EXPECT_EQ(Codes(filter.m_vSubcomponents), "AAAA,BBBB,AAAA");
    EXPECT_EQ(Codes(filter.m_vAffiliations), "ksKV,test");
    EXPECT_STREQ(filter.GetPluginFolderHint(), "V16PluginFolder");
    EXPECT_EQ(filter.GetScanDepth(), -3);
    EXPECT_FALSE(filter.GetCheckInternalVersions());
    EXPECT_FALSE(filter.GetDisplayPluginsLocateDialog());
    EXPECT_STREQ(filter.GetBranchName(), "Main");
    EXPECT_STREQ(filter.GetMajorVersion().GetString(4).c_str(), "15.0.0.0");
    EXPECT_EQ(filter.GetScanViewFilterResID(), 1004);

    // Reading again appends to the lists (the type list still without duplicates).
    StdoutOf([&] { filter.ReadFromXML(document.document_element()); });
    EXPECT_EQ(Codes(filter.m_vComponentType), "AAAA,BBBB,????");
    EXPECT_EQ(filter.m_vSubcomponents.size(), 6u);
}

TEST(ScanFilter, OddDocumentsLeaveDefaults) {
    struct Case {
        const char* name;
        std::string document;
    } cases[] = {
        {"no PluginLoadSpec", "<ScanFilter><Version><Minimal>9</Minimal></Version><ScanDepth>4</ScanDepth></ScanFilter>"},
        {"PluginLoadSpec as the root", "<PluginLoadSpec><ScanDepth>4</ScanDepth></PluginLoadSpec>"},
        {"empty elements", "<F><PluginLoadSpec><ThngList/><SubCompList/><AffiliationList/></PluginLoadSpec></F>"},
        {"values where elements are expected",
         "<F><PluginLoadSpec><Version>15</Version><ThngList>AAAA</ThngList><ScanDepth><n>4</n></ScanDepth>"
         "<PluginFolderHint><x>V16</x></PluginFolderHint></PluginLoadSpec></F>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(c.document.c_str()));
        KCScanFilter filter;
        filter.ReadFromXML(document.document_element());
        EXPECT_TRUE(filter.GetMinAllowedInternalVersion().Empty());
        EXPECT_EQ(filter.GetScanDepth(), 0);
        EXPECT_TRUE(filter.m_vComponentType.empty());
        EXPECT_STREQ(filter.GetPluginFolderHint(), std::string(c.name) == "values where elements are expected" ? ""
                                                                                                          : "V15PluginFolder");
        EXPECT_TRUE(filter.GetCheckInternalVersions());
    }
    // Texts: a hint of 70 characters is cut at 63; a huge depth saturates; booleans by
    // their first character; an element without text is false.
    pugi::xml_document document;
    const std::string hint(70, 'h');
    ASSERT_TRUE(document.load_string(("<F><PluginLoadSpec><PluginFolderHint>" + hint +
                                      "</PluginFolderHint><ScanDepth>99999999999</ScanDepth>"
                                      "<CheckInternalVersions/><DisplayPluginsLocateDialog>Yes"
                                      "</DisplayPluginsLocateDialog></PluginLoadSpec></F>")
                                         .c_str()));
    KCScanFilter filter;
    filter.ReadFromXML(document.document_element());
    EXPECT_EQ(std::string(filter.GetPluginFolderHint()), std::string(63, 'h'));
    EXPECT_EQ(filter.GetScanDepth(), 2147483647);
    EXPECT_FALSE(filter.GetCheckInternalVersions());
    EXPECT_TRUE(filter.GetDisplayPluginsLocateDialog());
}

TEST(ScanFilter, WritesItsForm) {
    pugi::xml_document document;
    KCScanFilter filter;
    filter.WriteToXML(document.append_child("F"));
    EXPECT_EQ(XmlText(document.document_element()),
              "<F><Version><Minimal>0.0.0.0</Minimal><Maximal>0.0.0.0</Maximal></Version>"
              "<APIVersion><Minimal>0.0.0.0</Minimal><Maximal>0.0.0.0</Maximal></APIVersion>"
              "<PluginFolderHint>V15PluginFolder</PluginFolderHint><ScanDepth>0</ScanDepth>"
              "<DisplayPluginsLocateDialog>true</DisplayPluginsLocateDialog></F>");

    // A filled filter, put below "PluginLoadSpec", reads back as it was (the members that
    // are not written keep their values in the copy read into).
    pugi::xml_document source;
    ASSERT_TRUE(source.load_string(kFullFilter));
    KCScanFilter full;
    full.ReadFromXML(source.document_element());
    pugi::xml_document written;
    full.WriteToXML(written.append_child("F").append_child("PluginLoadSpec"));
    KCScanFilter back;
    back.ReadFromXML(written.document_element());
    EXPECT_EQ(Codes(back.m_vComponentType), Codes(full.m_vComponentType));
    EXPECT_EQ(Codes(back.m_vSubcomponents), Codes(full.m_vSubcomponents));
    EXPECT_EQ(Codes(back.m_vAffiliations), Codes(full.m_vAffiliations));
    EXPECT_TRUE(back.GetMaxAllowedInternalVersion() == full.GetMaxAllowedInternalVersion());
    EXPECT_TRUE(back.GetMinAllowedAPIVersion() == full.GetMinAllowedAPIVersion());
    EXPECT_EQ(back.GetScanDepth(), -3);
    EXPECT_FALSE(back.GetDisplayPluginsLocateDialog());
    EXPECT_STREQ(back.GetBranchName(), "");
    EXPECT_TRUE(back.GetCheckInternalVersions());
}

TEST(ScanFilter, ContentOperations) {
    KCScanFilter filter;
    for (const char* code : {"AAAA", "BBBB", "AAAA", "CCCC"}) filter.AddComponentType(KCFourCC(code));
    EXPECT_EQ(Codes(filter.m_vComponentType), "AAAA,BBBB,CCCC");
    filter.RemoveComponentType(KCFourCC("BBBB"));
    filter.RemoveComponentType(KCFourCC("ZZZZ"));
    EXPECT_EQ(Codes(filter.m_vComponentType), "AAAA,CCCC");
    EXPECT_TRUE(filter.HasComponentType(KCFourCC("CCCC")));
    EXPECT_FALSE(filter.HasComponentType(KCFourCC("BBBB")));
    filter.AddSubComponent(KCFourCC("x001"));
    filter.AddSubComponent(KCFourCC("x001"));
    EXPECT_EQ(filter.m_vSubcomponents.size(), 2u);
    filter.SetPluginFolderHint(std::string(80, 'p').c_str());
    EXPECT_EQ(std::string(filter.GetPluginFolderHint()).size(), 63u);
    const KCScanFilter copy(filter);
    filter.m_vComponentType.clear();
    EXPECT_EQ(Codes(copy.m_vComponentType), "AAAA,CCCC");
}

TEST(ScanFilter, TypeAndSubtypeDecisions) {
    struct Case {
        const char* name;
        std::vector<const char*> types;
        std::vector<const char*> subtypes;
        const char* recordType;
        const char* recordSubtype;
        bool allowed;
        uint32_t mask;
    } cases[] = {
        {"type listed, no subtypes", {"BBBB", "AAAA"}, {}, "AAAA", "x002", true, 0},
        {"subtype not listed", {"AAAA"}, {"x001"}, "AAAA", "x002", false, 1u << 14},
        {"subtype listed", {"AAAA"}, {"x001", "x002"}, "AAAA", "x002", true, 0},
        {"type not listed", {"BBBB"}, {"x002"}, "AAAA", "x002", false, 1u << 13},
        {"no types at all", {}, {}, "AAAA", "x002", false, 1u << 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KCScanFilter filter;
        for (const char* t : c.types) filter.AddComponentType(KCFourCC(t));
        for (const char* s : c.subtypes) filter.AddSubComponent(KCFourCC(s));
        uint32_t mask = 0x1;  // bits already set stay
        EXPECT_EQ(filter.IsAllowed(Record(c.recordType, c.recordSubtype), mask), c.allowed);
        EXPECT_EQ(mask, c.mask | 0x1);
    }
    // The trace at level 3 names each code visited.
    KCScanFilter filter;
    filter.AddComponentType(KCFourCC("BBBB"));
    filter.AddComponentType(KCFourCC("AAAA"));
    filter.AddSubComponent(KCFourCC("x001"));
    uint32_t mask = 0;
    const KCKorvelComponentInfo record = Record("AAAA", "x001");
    KCFixedString<63> desc;
    record.GetDescription(desc);
    const std::string d = desc.c_str();
    ScopedTraceLevel level(3);
    EXPECT_EQ(StdoutOf([&] { EXPECT_TRUE(filter.IsAllowed(record, mask)); }),
              d + " is not of type BBBB\n" + d + " is of type AAAA\n" + d + " was found in m_vComponentType list\n" +
                  d + " has subcomponent x001\n" + d + " was found in m_vComponentType and m_vSubcomponents lists\n");
}

TEST(ScanFilter, VersionDecisions) {
    KCScanFilter filter;
    filter.SetMinAllowedInternalVersion(KCVersion("15.0"));
    filter.SetMaxAllowedInternalVersion(KCVersion("15.0.9.9"));
    filter.SetMinAllowedAPIVersion(KCVersion("2.0"));
    filter.SetMaxAllowedAPIVersion(KCVersion("3.1"));
    struct Case {
        const char* internal;
        const char* api;
        int result;
        int apiResult;
        const char* line;  // after the description
    } cases[] = {
        {"15.0", "2.0", 0, 0, ""},
        {"15.0.9.9", "3.1", 0, 0, ""},
        {"14.9.9.9", "2.5", -8018, 0, " internal version (14.9.9.9) < MinAllowedInternalVersion (15.0.0.0)"},
        {"15.1", "2.5", -8018, 0, " internal version (15.1.0.0) > MaxAllowedInternalVersion (15.0.9.9)"},
        {"15.0.1", "1.9.9", -8018, -8018, " API version (1.9.9.0) < MinAllowedAPIVersion (2.0.0.0)"},
        {"15.0.1", "3.1.0.1", -8018, -8018, " API version (3.1.0.1) > MaxAllowedAPIVersion (3.1.0.0)"},
        {"15.1", "4", -8018, -8018, " internal version (15.1.0.0) > MaxAllowedInternalVersion (15.0.9.9)"},
    };
    ScopedTraceLevel level(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.internal) + " / " + c.api);
        const KCKorvelComponentInfo record = Record("AAAA", "x001", c.internal, c.api);
        KCFixedString<63> desc;
        record.GetDescription(desc);
        const std::string out = StdoutOf([&] { EXPECT_EQ(filter.IsCompatibleVersion(record), c.result); });
        EXPECT_EQ(out, *c.line ? std::string(desc.c_str()) + c.line + "\n" : std::string());
        EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(filter.CheckAPIVersion(record), c.apiResult); }).empty(), c.apiResult == 0);
    }
    // Default bounds pass only 0.0.0.0.
    KCScanFilter defaults;
    EXPECT_EQ(defaults.IsCompatibleVersion(Record("AAAA", "x001")), 0);
    ScopedTraceLevel quiet(0);
    EXPECT_EQ(defaults.IsCompatibleVersion(Record("AAAA", "x001", "0.0.0.1")), -8018);
}

class ScanFilterBundles : public ScanInputsTest {};

TEST_F(ScanFilterBundles, LoadsFromResourceAndFile) {
    const auto bundle = MakeBundle("Shell", {{"ScanFilter", "1001", kFullFilter}, {"ScanFilter", "1002", "<F><Plug"}});
    auto container = Open(bundle);
    KCScanFilter filter;
    EXPECT_EQ(filter.LoadFromResource(container->GetContainerRef(), 1001), 0);
    EXPECT_EQ(filter.GetScanDepth(), -3);
    EXPECT_EQ(Codes(filter.m_vAffiliations), "ksKV,test");

    KCScanFilter untouched;
    untouched.SetScanDepth(7);
    EXPECT_EQ(untouched.LoadFromResource(container->GetContainerRef(), 1003),
              scantest::MissingResourceCode(container->GetContainerRef(), "ScanFilter", 1003));
    EXPECT_NE(untouched.LoadFromResource(container->GetContainerRef(), 1002), 0);
    EXPECT_EQ(untouched.GetScanDepth(), 7);
    EXPECT_TRUE(untouched.m_vComponentType.empty());

    const auto file = root.DriveC() / "filter.xml";
    std::ofstream(file) << kFullFilter;
    KCScanFilter fromFile;
    EXPECT_EQ(fromFile.LoadFromFile(scantest::PathOf(file)), 0);
    EXPECT_STREQ(fromFile.GetBranchName(), "Main");
    KCScanFilter noFile;
    EXPECT_NE(noFile.LoadFromFile(scantest::PathOf(root.DriveC() / "none.xml")), 0);
    EXPECT_EQ(noFile.GetScanDepth(), 0);
}

TEST_F(ScanFilterBundles, AffiliationResourceTexts) {
    struct Case {
        const char* name;
        std::string text;
        const char* codes;
    } cases[] = {
        {"two codes", "ABCD,EFGH", "ABCD,EFGH"},
        {"empty pieces", ",,ABCD,,EFGH,", "ABCD,EFGH"},
        {"a space after a comma", "ABCD, EFGH", "ABCD, EFG,????"},
        {"no commas", "ABCDEFGH", "ABCD,EFGH"},
        {"ends early", "ABCD,EF", "ABCD,????"},
        {"zero byte ends the text", std::string("ABCD\0EFGH", 9), "ABCD"},
        {"commas only", ",,,", ""},
        {"longer than 255", std::string(252, 'A') + ",BCDE", "AAAA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bundle = MakeBundle("Aff" + std::to_string(&c - cases), {{"Affiliations", "1", c.text}});
        auto container = Open(bundle);
        KCScanFilter filter;
        std::vector<KCFourCC> codes;
        EXPECT_EQ(filter.ReadAffiliationsResource(*container, codes), 0);
        std::string expected = c.codes;
        // Cut at 255 characters: 63 codes, then the two letters "BC" give '????'.
        if (std::string(c.name) == "longer than 255")
            expected = Codes(std::vector<KCFourCC>(63, KCFourCC("AAAA"))) + ",????";
        EXPECT_EQ(Codes(codes), expected);
    }
    const auto bundle = MakeBundle("NoAff", {{"Other", "1", "x"}});
    auto container = Open(bundle);
    std::vector<KCFourCC> codes{KCFourCC("keep")};
    EXPECT_NE(KCScanFilter().ReadAffiliationsResource(*container, codes), 0);
    EXPECT_EQ(Codes(codes), "keep");
}

TEST_F(ScanFilterBundles, AffiliationDecisions) {
    struct Case {
        const char* name;
        const char* affiliations;  // text of "Affiliations" 1, null for none
        std::vector<const char*> individual;  // types of resources with id 1
        std::vector<const char*> wanted;
        int result;
        const char* affiliation;
    } cases[] = {
        {"the filter's order decides", "ABCD,EFGH", {}, {"EFGH", "ABCD"}, 0, "EFGH"},
        {"test takes the first code", "WXYZ", {}, {"test"}, 0, "WXYZ"},
        {"test after a listed code", "ABCD,EFGH", {}, {"EFGH", "test"}, 0, "EFGH"},
        {"test with an empty resource goes on", ",,", {}, {"test", "ABCD"}, -8019, "ksKV"},
        {"test with an empty resource, then individual", "", {"ABCD"}, {"test", "ABCD"}, 0, "ABCD"},
        {"no resource, individual one", nullptr, {"ABCD"}, {"ABCD"}, 0, "ABCD"},
        {"no resource, nothing", nullptr, {}, {"ABCD"}, -8019, "ksKV"},
        {"resource without a wanted code, individual one", "WXYZ", {"EFGH"}, {"ABCD", "EFGH"}, 0, "EFGH"},
        {"empty filter", "ABCD", {"ABCD"}, {}, -8019, "ksKV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<kvtest::BundleResource> resources{{"Other", "1", "x"}};
        if (c.affiliations) resources.push_back({"Affiliations", "1", c.affiliations});
        for (const char* type : c.individual) resources.push_back({type, "1", "x"});
        const auto bundle = MakeBundle("Case" + std::to_string(&c - cases), resources);
        auto container = Open(bundle);
        KCScanFilter filter;
        for (const char* w : c.wanted) filter.AddAffiliation(KCFourCC(w));
        KCKorvelComponentInfo record;
        EXPECT_EQ(filter.IsPluginAffiliated(*container, record), c.result);
        EXPECT_STREQ(record.componentAffiliation.ToFixedString().c_str(), c.affiliation);
    }
}

TEST_F(ScanFilterBundles, AffiliationTraceLines) {
    const auto bundle = MakeBundle("Traced", {{"ABCD", "1", "x"}});
    auto container = Open(bundle);
    KCScanFilter filter;
    filter.AddAffiliation(KCFourCC("EFGH"));
    filter.AddAffiliation(KCFourCC("ABCD"));
    KCKorvelComponentInfo record;
    record.pluginFilePath = scantest::PathOf(bundle);
    const std::string path = record.pluginFilePath.GetNativePathString().c_str();
    ScopedTraceLevel level(2);
    EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(filter.IsPluginAffiliated(*container, record), 0); }),
              "Resource Affiliations #1 was not found in " + path + "\n" +
                  "Looking for individual affilation resources in " + path + "\n" + "Affiliation EFGH was not found in " +
                  path + "\n" + "Affiliation ABCD was found in " + path + "\n" + "returning affiliation: ABCD\n");
    // The same search alone writes its found lines at level 1.
    ScopedTraceLevel lower(1);
    KCKorvelComponentInfo component;
    component.pluginFilePath = record.pluginFilePath;
    EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(filter.FindIndividualAffiliation(*container, component), 0); }),
              "Affiliation EFGH was not found in " + path + "\n" + "Affiliation ABCD was found in " + path + "\n" +
                  "returning affiliation: ABCD\n");
    KCScanFilter none;
    none.AddAffiliation(KCFourCC("ZZZZ"));
    EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(none.FindIndividualAffiliation(*container, component), -8019); }),
              "Affiliation ZZZZ was not found in " + path + "\n");
}

}  // namespace
