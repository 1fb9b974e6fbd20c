// Tests of the process-code manager: matching components to ProcessXML descriptions
// (wildcards, final descriptions, the resource base, the "OS" filter), reading from
// bundles, its own XML form and the external-buffer names.
#include "shell/scan/CProcessCodeManager.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/KTErrCodes.h"
#include "tests/shell/scan/ScanInputsTestSupport.h"

namespace {

using namespace kvKorvel;
using ProcessMemory::CProcCodeDesc;

KCKorvelComponentInfo Component(const char* type, const char* subtype) {
    KCKorvelComponentInfo c;
    c.componentType = KCFourCC(type);
    c.componentSubType = KCFourCC(subtype);
    return c;
}

std::string SubComponent(const char* subtype, const char* thng, const std::string& ids) {
    return std::string("<SubComponent><SubComponentType Name='N'>") + subtype +
           "</SubComponentType><Stem>s</Stem><ProcessCodeMatch><thng>" + thng + "</thng>" + ids +
           "</ProcessCodeMatch></SubComponent>";
}
std::string Id(const char* id, bool final) {
    return std::string("<ProcessCodeDescriptionID") + (final ? " final='yes'" : "") + ">" + id +
           "</ProcessCodeDescriptionID>";
}
std::string Description(const char* id, const std::string& body) {
    return std::string("<ProcessCodeDescription ID='") + id + "'>" + body + "</ProcessCodeDescription>";
}

/// "States/Coefs/function" of each descriptor, joined by ' '.
std::string Summary(const CProcessCodeManager& manager) {
    std::string text;
    for (const CProcCodeDesc& d : manager.GetDescriptors())
        text += std::string(text.empty() ? "" : " ") + std::to_string(d.States()) + "/" + std::to_string(d.Coefs()) +
                "/" + d.ProcessFunctionName().c_str();
    return text;
}

std::string Match(const KCKorvelComponentInfo& component, const std::string& doc1000, const std::string& doc1001,
                  int16_t resBase = 0) {
    pugi::xml_document d1000, d1001;
    if (!doc1000.empty()) {
        EXPECT_TRUE(d1000.load_string(doc1000.c_str()));
    }
    if (!doc1001.empty()) {
        EXPECT_TRUE(d1001.load_string(doc1001.c_str()));
    }
    CProcessCodeManager manager;
    manager.SetResBase(resBase);
    EXPECT_EQ(manager.MatchComponent(component, d1000.document_element(), d1001.document_element()), 0);
    return Summary(manager);
}

const std::string kDescriptions =
    Description("base", "<States>1</States><Coefs>2</Coefs><ProcessFunctionName>Base</ProcessFunctionName>") +
    Description("mono", "<Coefs>20</Coefs><ProcessFunctionName>Mono</ProcessFunctionName>") +
    Description("stereo", "<ProcessFunctionName>Stereo</ProcessFunctionName>") +
    Description("extra", "<States>7</States>");

TEST(ProcessCodeManager, Matching) {
    struct Case {
        const char* name;
        const char* type;
        const char* subtype;
        std::string doc1000;
        std::string doc1001;
        const char* expected;
    } cases[] = {
        {"one final over its base", "kppi", "ab12", "",
         "<P>" + SubComponent("ab12", "kppi", Id("base", false) + Id("mono", true)) + kDescriptions + "</P>",
         "1/20/Mono"},
        {"wildcards in the resource", "kppi", "ab12", "",
         "<P>" + SubComponent("ab??", "kppi", Id("base", false) + Id("mono", true)) + kDescriptions + "</P>",
         "1/20/Mono"},
        {"wildcards in the component", "kppi", "a???", "",
         "<P>" + SubComponent("ab12", "kppi", Id("mono", true)) + kDescriptions + "</P>", "0/20/Mono"},
        {"???? matches every subtype", "kppi", "zz99", "",
         "<P>" + SubComponent("????", "kppi", Id("stereo", true)) + kDescriptions + "</P>", "0/0/Stereo"},
        {"a subtype of another length", "kppi", "ab12", "",
         "<P>" + SubComponent("ab1", "kppi", Id("mono", true)) + kDescriptions + "</P>", ""},
        {"the type must be equal", "kppi", "ab12", "",
         "<P>" + SubComponent("ab12", "kpp?", Id("mono", true)) + kDescriptions + "</P>", ""},
        {"right type under a subtype that does not match", "kppi", "ab12", "",
         "<P>" + SubComponent("cd12", "kppi", Id("mono", true)) + SubComponent("ab12", "xxxx", Id("stereo", true)) +
             kDescriptions + "</P>",
         ""},
        {"matches without a final ID give nothing", "kppi", "ab12", "",
         "<P>" + SubComponent("ab12", "kppi", Id("base", false) + Id("mono", false)) + kDescriptions + "</P>", ""},
        // The base merges every referenced description, the final ones included.
        {"two finals: each over the whole base", "kppi", "ab12", "",
         "<P>" + SubComponent("ab12", "kppi", Id("base", false) + Id("mono", true) + Id("stereo", true)) +
             SubComponent("ab??", "kppi", Id("extra", false)) + kDescriptions + "</P>",
         "7/20/Mono 7/20/Stereo"},
        {"final='Yes' is not final", "kppi", "ab12", "",
         "<P>" + SubComponent("ab12", "kppi", "<ProcessCodeDescriptionID final='Yes'>mono</ProcessCodeDescriptionID>") +
             kDescriptions + "</P>",
         ""},
        {"pools of both resources", "kppi", "ab12",
         "<P>" + SubComponent("ab12", "kppi", Id("base", false)) + Description("fin", "<Coefs>9</Coefs>") + "</P>",
         "<P>" + SubComponent("ab12", "kppi", Id("fin", true)) + kDescriptions + "</P>", "1/9/Base"},
        {"no 1001 root: nothing", "kppi", "ab12",
         "<P>" + SubComponent("ab12", "kppi", Id("mono", true)) + kDescriptions + "</P>", "", ""},
        {"elements where texts are expected", "kppi", "ab12", "",
         "<P><SubComponent><SubComponentType Name='ab12'/><ProcessCodeMatch><thng><x>kppi</x></thng>" +
             Id("mono", true) + "</ProcessCodeMatch></SubComponent>" +
             "<SubComponent><SubComponentType>ab12</SubComponentType><ProcessCodeMatch><x><thng>kppi</thng></x>" +
             Id("mono", true) + "</ProcessCodeMatch></SubComponent>" + kDescriptions + "</P>",
         ""},
        {"a final ID without a description", "kppi", "ab12", "",
         "<P>" + SubComponent("ab12", "kppi", Id("none", true)) + kDescriptions + "</P>", ""},
        {"two descriptions of one ID", "kppi", "ab12", "",
         "<P>" + SubComponent("ab12", "kppi", Id("dup", true)) +
             Description("dup", "<ProcessFunctionName>One</ProcessFunctionName>") +
             Description("dup", "<ProcessFunctionName>Two</ProcessFunctionName>") + "</P>",
         "0/0/One 0/0/Two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Match(Component(c.type, c.subtype), c.doc1000, c.doc1001), c.expected);
    }
}

TEST(ProcessCodeManager, ResourceBase) {
    const std::string doc =
        "<P>" + SubComponent("ab12", "kppi", Id("a", true) + Id("b", true)) +
        Description("a", "<resID>ResBase</resID><ProcessFunctionName>A</ProcessFunctionName>") +
        Description("b", "<resID>-ResBase</resID><ProcessFunctionName>B</ProcessFunctionName>") + "</P>";
    for (int16_t base : {0, 5, -7}) {
        SCOPED_TRACE(base);
        pugi::xml_document d;
        ASSERT_TRUE(d.load_string(doc.c_str()));
        CProcessCodeManager manager;
        manager.SetResBase(base);
        EXPECT_EQ(manager.MatchComponent(Component("kppi", "ab12"), pugi::xml_node(), d.document_element()), 0);
        ASSERT_EQ(manager.GetDescriptors().size(), 2u);
        // Compared with descriptions that hold the numbers themselves.
        for (int k = 0; k < 2; ++k) {
            pugi::xml_document expected;
            const int value = k == 0 ? base : -base;
            ASSERT_TRUE(expected.load_string(("<D><resID>" + std::to_string(value) + "</resID></D>").c_str()));
            CProcCodeDesc e;
            e.ReadFromXML(expected.document_element());
            EXPECT_EQ(manager.GetDescriptors()[k].resID(), e.resID()) << k;
        }
        // The documents matched are left as they were.
        EXPECT_STREQ(d.document_element().find_child_by_attribute("ID", "a").child("resID").text().get(), "ResBase");
    }
}

class ProcessCodeBundles : public scantest::ScanInputsTest {};

TEST_F(ProcessCodeBundles, ReadsBothResourcesThroughTheOSFilter) {
    const std::string doc1000 =
        "<P>" + Description("base", "<States>3</States>") +
        "<ProcessCodeDescription ID='base' OS='Mac'><States>99</States></ProcessCodeDescription></P>";
    const std::string doc1001 =
        "<P><SubComponent OS='Mac'><SubComponentType>ab12</SubComponentType><ProcessCodeMatch><thng>kppi</thng>" +
        Id("mac", true) + "</ProcessCodeMatch></SubComponent>" +
        SubComponent("ab12", "kppi",
                     Id("base", false) + Id("win", true) +
                         "<ProcessCodeDescriptionID OS='Win64' final='yes'>w64</ProcessCodeDescriptionID>"
                         "<ProcessCodeDescriptionID OS='' final='yes'>empty</ProcessCodeDescriptionID>"
                         "<ProcessCodeDescriptionID OS='Mac' final='yes'>mac</ProcessCodeDescriptionID>") +
        Description("win", "<ProcessFunctionName>Win</ProcessFunctionName><Coefs OS='Mac'>8</Coefs>"
                           "<resID>ResBase</resID>") +
        Description("w64", "<ProcessFunctionName>W64</ProcessFunctionName>") +
        Description("empty", "<ProcessFunctionName>Empty</ProcessFunctionName>") +
        Description("mac", "<ProcessFunctionName>Mac</ProcessFunctionName>") + "</P>";
    const auto bundle = MakeBundle("Proc", {{"ProcessXML", "1000", doc1000}, {"ProcessXML", "1001", doc1001}});
    auto container = Open(bundle);
    const KCKorvelComponentInfo component = Component("kppi", "ab12");
    CProcessCodeManager manager;
    manager.SetResBase(5);
    EXPECT_EQ(manager.ReadFromBundle(component, container->GetContainerRef()), 0);
    EXPECT_EQ(Summary(manager), "3/0/Win 3/0/W64 3/0/Empty");
    EXPECT_EQ(manager.GetDescriptors()[0].resID(), 5);
    EXPECT_TRUE(manager.GetComponent().componentSubType == component.componentSubType);

    // Read again with another base: the first reading changed nothing in the resources.
    CProcessCodeManager again;
    again.SetResBase(9);
    EXPECT_EQ(again.ReadFromBundle(component, container->GetContainerRef()), 0);
    EXPECT_EQ(Summary(again), Summary(manager));
    EXPECT_EQ(again.GetDescriptors()[0].resID(), 9);
}

TEST_F(ProcessCodeBundles, MissingOrBrokenResources) {
    const std::string doc = "<P>" + SubComponent("ab12", "kppi", Id("a", true)) + Description("a", "") + "</P>";
    struct Case {
        const char* name;
        std::vector<kvtest::BundleResource> resources;
        const char* missingId;  // the resource whose absence is reported, or null
    } cases[] = {
        {"1001 without 1000", {{"ProcessXML", "1001", doc}}, "1000"},
        {"1000 without 1001", {{"ProcessXML", "1000", doc}}, "1001"},
        {"truncated 1001", {{"ProcessXML", "1000", doc}, {"ProcessXML", "1001", doc.substr(0, 40)}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bundle = MakeBundle("Broken" + std::to_string(&c - cases), c.resources);
        auto container = Open(bundle);
        CProcessCodeManager manager;
        const KCKorvelComponentInfo component = Component("kppi", "ab12");
        const int result = manager.ReadFromBundle(component, container->GetContainerRef());
        EXPECT_NE(result, 0);
        if (c.missingId) {
            EXPECT_EQ(result, scantest::MissingResourceCode(container->GetContainerRef(), "ProcessXML",
                                                            static_cast<short>(std::stoi(c.missingId))));
        }
        EXPECT_TRUE(manager.GetDescriptors().empty());
        EXPECT_STREQ(manager.GetComponent().componentType.ToFixedString().c_str(), "????");
    }
}

TEST(ProcessCodeManager, OwnXMLFormCopiesAndEquality) {
    pugi::xml_document d;
    ASSERT_TRUE(d.load_string(("<P>" + SubComponent("ab12", "kppi", Id("base", false) + Id("mono", true) +
                                                                       Id("stereo", true)) +
                               kDescriptions + "</P>")
                                  .c_str()));
    CProcessCodeManager manager;
    manager.SetResBase(12);
    manager.MatchComponent(Component("kppi", "ab12"), pugi::xml_node(), d.document_element());
    manager.SetExternalBufferName(1, "named");

    pugi::xml_document written;
    manager.WriteToXML(written.append_child("Manager"));
    EXPECT_STREQ(written.document_element().child("resBase").text().get(), "12");
    CProcessCodeManager back;
    back.ReadFromXML(written.document_element());
    EXPECT_TRUE(back == manager);
    EXPECT_EQ(Summary(back), "1/20/Mono 1/20/Stereo");
    // Reading appends; a missing "resBase" reads as 0.
    back.ReadFromXML(written.document_element());
    EXPECT_EQ(back.GetDescriptors().size(), 4u);
    pugi::xml_document noBase;
    ASSERT_TRUE(noBase.load_string("<M><ProcessCodeDescription><States>4</States></ProcessCodeDescription></M>"));
    CProcessCodeManager fresh;
    fresh.SetResBase(3);
    fresh.ReadFromXML(noBase.document_element());
    EXPECT_EQ(fresh.GetResBase(), 0);
    EXPECT_EQ(Summary(fresh), "4/0/");

    // Copies take the descriptors and the base, not the component or the buffer names.
    const CProcessCodeManager copy(manager);
    EXPECT_TRUE(copy == manager);
    KCFixedString<255> name;
    copy.GetExternalBufferName(1, name);
    EXPECT_STREQ(name.c_str(), "kvExtMem_????_????_1");
    CProcessCodeManager assigned;
    assigned = manager;
    EXPECT_TRUE(assigned == manager);
    assigned.SetResBase(13);
    EXPECT_FALSE(assigned == manager);
}

TEST(ProcessCodeManager, ExternalBufferNames) {
    // Without a bundle reading the manager's component is the default one ('????').
    struct Case {
        uint64_t id;
        const char* stored;  // null: none
        const char* before;
        const char* expected;
    } cases[] = {
        {7, nullptr, "", "kvExtMem_????_????_7"},
        {18446744073709551615ull, nullptr, "pre_", "pre_kvExtMem_????_????_18446744073709551615"},
        {2, "Named buffer", "old text", "Named buffer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        CProcessCodeManager m;
        if (c.stored) m.SetExternalBufferName(c.id, c.stored);
        KCFixedString<255> text(c.before);
        m.GetExternalBufferName(c.id, text);
        EXPECT_STREQ(text.c_str(), c.expected);
    }
    // A stored name longer than the caller's string is cut; a new name replaces the old.
    CProcessCodeManager m;
    m.SetExternalBufferName(1, std::string(2000, 'n').c_str());
    KCFixedString<1023> full;
    m.GetExternalBufferName(1, full);
    EXPECT_EQ(std::string(full.c_str()).size(), 1023u);
    KCFixedString<15> small;
    m.GetExternalBufferName(1, small);
    EXPECT_EQ(std::string(small.c_str()), std::string(15, 'n'));
    m.SetExternalBufferName(1, "second");
    m.GetExternalBufferName(1, small);
    EXPECT_STREQ(small.c_str(), "second");
}

class ProcessCodeBufferNames : public scantest::ScanInputsTest {};

TEST_F(ProcessCodeBufferNames, GeneratedFromTheComponentRead) {
    const std::string doc = "<P>" + SubComponent("ef12", "abcd", Id("a", true)) + Description("a", "") + "</P>";
    const auto bundle = MakeBundle("Buffers", {{"ProcessXML", "1000", "<P/>"}, {"ProcessXML", "1001", doc}});
    auto container = Open(bundle);
    CProcessCodeManager manager;
    ASSERT_EQ(manager.ReadFromBundle(Component("abcd", "ef12"), container->GetContainerRef()), 0);
    EXPECT_EQ(manager.GetDescriptors().size(), 1u);
    KCFixedString<255> name;
    manager.GetExternalBufferName(7, name);
    EXPECT_STREQ(name.c_str(), "kvExtMem_abcd_ef12_7");
}

}  // namespace
