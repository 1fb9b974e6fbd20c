// tests/shell/resources/KCResConvertXMLForComponent_test.cpp: the component-filtered and
// template-resolving converters, and XML resources of a fixture bundle read through them.
#include "shell/resources/KCResConvertXMLForComponent.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "foundation/KTErrCodes.h"
#include "shell/resources/KCStResContainer.h"
#include "tests/shell/resources/ResourcesTestSupport.h"

using namespace kvKorvel;
using namespace kvrestest;

namespace {

// Reads a fixture in binary from KV_RESOURCES_FIXTURES_DIR. A file that cannot be opened gives an
// empty string, since the stream is not checked.
std::string Fixture(const char* name) {
    std::ifstream in(std::string(KV_RESOURCES_FIXTURES_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds component info from four-character codes, with the type defaulting to aufx.
KCKorvelComponentInfo Component(const char* subtype, const char* type = "aufx") {
    KCKorvelComponentInfo component;
    component.componentSubType = KCFourCC(subtype);
    component.componentType = KCFourCC(type);
    return component;
}

/// The element's attributes as name=value pairs, then its children, as one line.
std::string Outline(pugi::xml_node node) {
    // Produces text like "name a=v { child; child; }", recursing into every child, so whole trees
    // compare as one string.
    std::string text = node.name();
    for (pugi::xml_attribute a : node.attributes()) text += std::string(" ") + a.name() + "=" + a.value();
    if (node.first_child()) {
        text += " {";
        for (pugi::xml_node child : node.children()) text += " " + Outline(child) + ";";
        text += " }";
    }
    return text;
}

class ComponentConverters : public ResourcesTest {
protected:
    void SetUp() override {
        ResourcesTest::SetUp();
        bundle = MakeBundle("Gui");
        // No extensions table is written, so each GUI_ id is the file name itself. Broken never
        // closes Open, and Loop holds a template T that instantiates itself.
        Write(Resources(bundle) / "GUI_" / "Main", Fixture("component_gui.xml"));
        Write(Resources(bundle) / "GUI_" / "Broken", "<GUI><Open></GUI>");
        Write(Resources(bundle) / "GUI_" / "Loop",
              "<GUI><Template Name=\"T\"><E/><Instance Template=\"T\"/></Template><Instance Template=\"T\"/></GUI>");
        container = Open(bundle);
    }
    void TearDown() override {
        if (container) RM::CloseResContainer(&container);
        ResourcesTest::TearDown();
    }
    uint64_t Cached() {
        RM::SResContainerStatistics statistics;
        // The statistics call's return code is ignored, so a failed call leaves the count
        // unchecked.
        RM::GetResContainerStatistics(&statistics, container);
        return statistics.cachedReferences;
    }

    std::filesystem::path bundle;
    RM::KTResContainerRef container = nullptr;
};

}  // namespace

TEST(KCResConvertXMLForComponent, TypeCodesAndComponentCopy) {
    KCKorvelComponentInfo component = Component("Eq1x");
    KCResConvertPugiXMLFilterByComponentInfo filter(&component);
    KCResConvertXMLFilterByComponentInfoAfterResolvingTemplates resolver(&component, 1);
    // The plain filter reports XMLP and the template-resolving converter XMLT.
    EXPECT_EQ(filter.GetTypeCode().Value(), KCFourCC("XMLP").Value());
    EXPECT_EQ(resolver.GetTypeCode().Value(), KCFourCC("XMLT").Value());
    EXPECT_EQ(filter.GetContext(), &component);
    // GetContext returns the pointer that was passed in, but GetComponent holds the values copied
    // at construction, so this later change does not reach it.
    component.componentSubType = KCFourCC("Cmp1");  // read when the converter was made
    EXPECT_EQ(filter.GetComponent().componentSubType.Value(), KCFourCC("Eq1x").Value());
}

TEST(KCResConvertXMLForComponent, ReleasingTwiceDeletesTheDocumentOnce) {
    const KCKorvelComponentInfo component = Component("Eq1x");
    KCResConvertXMLFilterByComponentInfoAfterResolvingTemplates resolver(&component, 0);
    RM::KCResData data;
    // 15 is the length of "<GUI><A/></GUI>".
    data.mBytes = Utils::KCStMemObj("<GUI><A/></GUI>", 15);
    ASSERT_EQ(resolver.Convert(data), 0);
    ASSERT_NE(data.mObject, nullptr);
    // Release deletes the document, nulls mObject, tags mTypeName with ":Released" and zeroes the
    // size. A second Release therefore finds nothing to free.
    EXPECT_EQ(resolver.Release(data), 0);
    EXPECT_EQ(data.mObject, nullptr);
    EXPECT_STREQ(data.mTypeName.c_str(), "pugi::xml_document:Released");
    EXPECT_EQ(resolver.Release(data), 0);  // frees nothing again (ASan would tell)
    EXPECT_EQ(data.mObjectSize, 0u);
}

TEST(KCResConvertXMLForComponent, ConvertBackDerivesAReducedCopy) {
    const KCKorvelComponentInfo component = Component("Cmp1");
    KCResConvertPugiXMLFilterByComponentInfo filter(&component);
    pugi::xml_document source;
    ASSERT_TRUE(source.load_string("<GUI><A SubComp=\"Eq1x\"/><B SubComp=\"Cmp1\"/></GUI>"));
    RM::KCResData data;
    // The data hold a document the converter did not make, so ConvertBack builds a new document
    // reduced to Cmp1 and leaves the source alone.
    data.mObject = &source;
    data.mObjectSize = 1;
    ASSERT_EQ(filter.ConvertBack(data), 0);
    ASSERT_NE(data.mObject, &source);
    auto* derived = static_cast<pugi::xml_document*>(data.mObject);
    EXPECT_EQ(Outline(derived->document_element()), "GUI { B SubComp=Cmp1; }");
    EXPECT_TRUE(source.document_element().child("A"));  // the source is untouched
    // Data that already hold the derived document (a save) get its text as bytes.
    ASSERT_EQ(filter.ConvertBack(data), 0);
    EXPECT_EQ(data.mObject, derived);
    EXPECT_NE(std::string(static_cast<const char*>(data.mBytes.GetPtr()), data.mBytes.GetPtrSize()).find("Cmp1"),
              std::string::npos);
    filter.Release(data);
}

// Both components are read from one key. Template left 30 is halved to 15, and instances are named
// Knob_0 and Knob_1.
TEST_F(ComponentConverters, ResolvedForTwoComponents) {
    RM::KCStResContainer holder(container);
    pugi::xml_node eq, comp;
    ASSERT_EQ(holder.GetResolvedXMLResourceForComponent(Key("GUI_", "Main"), Component("Eq1x"), eq, 1), 0);
    ASSERT_EQ(holder.GetResolvedXMLResourceForComponent(Key("GUI_", "Main"), Component("Cmp1"), comp, 1), 0);
    // Reduced to the component and to Windows, halved, templates resolved, unused dropped.
    EXPECT_EQ(Outline(eq),
              "GUI DoubleSizeGUI=true Version=3 { Panel Name=Eq SubComp=Eq1x {"
              " Knob Name=Knob_0 Label=Gain { ControlRect left=15 top=5 width=20 height=20; };"
              " Knob Name=Knob_1 Label=Gain { ControlRect left=15 top=5 width=20 height=20; };"
              " Meter Name=WinMeter OS=Win,Mac { SignalRect left=5 top=10 width=15 height=21; }; }; }");
    EXPECT_EQ(Outline(comp),
              "GUI DoubleSizeGUI=true Version=3 { Panel Name=Comp SubComp=Cmp1 Affiliation=ksKV {"
              " Button Name=Bypass Label=Bypass & Mute; }; }");
    // Each component form is derived from one untagged document, so three references are cached
    // while the holder owns only its two.
    EXPECT_EQ(Cached(), 3u);  // the untagged document and one per component
    EXPECT_EQ(holder.GetResRefCount(), 2u);
}

TEST_F(ComponentConverters, ComponentFormKeepsTemplatesAndCachesPerComponent) {
    RM::KCStResContainer holder(container);
    pugi::xml_node first, again, other;
    ASSERT_EQ(holder.GetXMLResourceForComponent(Key("GUI_", "Main"), Component("Eq1x"), first), 0);
    ASSERT_EQ(holder.GetXMLResourceForComponent(Key("GUI_", "Main"), Component("Eq1x"), again), 0);
    ASSERT_EQ(holder.GetXMLResourceForComponent(Key("GUI_", "Main"), Component("Cmp1"), other), 0);
    // A repeated key and component return the same cached node. ReleaseAll then gives back all
    // three cached references.
    EXPECT_EQ(first, again);  // the cached document, a second use of one reference
    EXPECT_NE(first, other);
    EXPECT_EQ(Cached(), 3u);
    // Neither halved nor resolved; Mac-only and other components' elements are gone.
    const pugi::xml_node panel = first.child("Panel");
    EXPECT_STREQ(panel.attribute("Name").value(), "Eq");
    EXPECT_FALSE(panel.next_sibling());
    EXPECT_TRUE(panel.child("Template"));
    EXPECT_STREQ(panel.child("Template").child("Knob").child("ControlRect").attribute("left").value(), "30");
    EXPECT_FALSE(panel.find_child_by_attribute("Meter", "Name", "MacMeter"));
    holder.ReleaseAll();
    EXPECT_EQ(Cached(), 0u);
}

TEST_F(ComponentConverters, VariantTextIsCutAt31Characters) {
    KCResKey key = Key("GUI_", "Main");
    key.variant = "v1234567890123456789";  // 20 characters, plus 14 of the component codes
    pugi::xml_node root;
    RM::SResRef* ref = nullptr;
    ASSERT_EQ(RM::GetResourceAsXMLForComponent(container, key, Component("Eq1x"), root, &ref), 0);
    KCResKey held;
    ASSERT_EQ(RM::GetResRefKey(ref, held), 0);
    // The variant is the key's variant followed by the component codes, cut to 31 characters: 20
    // characters, then "Eq1x;aufx;" for 10 more, then "k" for the last one.
    EXPECT_STREQ(held.variant.c_str(), "v1234567890123456789Eq1x;aufx;k");
    EXPECT_EQ(held.converter->GetTypeCode().Value(), KCFourCC("XMLP").Value());
    RM::ReleaseResRef(&ref);
}

TEST_F(ComponentConverters, Failures) {
    pugi::xml_node root = pugi::xml_node();
    RM::SResRef* ref = nullptr;
    const KCKorvelComponentInfo eq = Component("Eq1x");
    RM::SResRef* plain = nullptr;
    // The error GetResRef gives for a missing id is the code GetResourceAsXML must pass on
    // unchanged.
    const int missing = RM::GetResRef(container, Key("GUI_", "None"), &plain, 0);  // passed on unchanged
    ASSERT_LT(missing, 0);
    struct Case {
        const char* name;
        // Each result is computed when the array is built, in array order, before any check runs.
        int expected;  // 1: any positive pugixml status
        int result;
    } cases[] = {
        {"not well-formed", 1, RM::GetResourceAsXML(container, Key("GUI_", "Broken"), root, &ref)},
        {"not well-formed, component", 1, RM::GetResourceAsXMLForComponent(container, Key("GUI_", "Broken"), eq, root, &ref)},
        {"missing", missing, RM::GetResourceAsXML(container, Key("GUI_", "None"), root, &ref)},
        {"null container", eMemNullPointer, RM::GetResourceAsXML(nullptr, Key("GUI_", "Main"), root, &ref)},
        // A template that instantiates itself is reported, not returned as success.
        {"template loop", eXMLTreeNotValid,
         RM::GetResourceAsResolvedXMLForComponent(container, Key("GUI_", "Loop"), eq, root, &ref, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected == 1)
            EXPECT_GT(c.result, 0);
        else
            EXPECT_EQ(c.result, c.expected);
    }
    EXPECT_FALSE(root);  // never written
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(Cached(), 0u);  // and nothing kept
}

TEST_F(ComponentConverters, ResourceHeldAsBytesIsNoDocument) {
    // While the KCStRes keeps the resource loaded as raw bytes, neither XML form can be made from
    // it. Both calls return eXMLTreeNotValid and cache nothing beyond the bytes.
    RM::KCStRes bytes(container, Key("GUI_", "Main"));
    ASSERT_EQ(bytes.GetError(), 0);
    pugi::xml_node root;
    RM::SResRef* ref = nullptr;
    EXPECT_EQ(RM::GetResourceAsXML(container, Key("GUI_", "Main"), root, &ref), eXMLTreeNotValid);
    EXPECT_EQ(RM::GetResourceAsXMLForComponent(container, Key("GUI_", "Main"), Component("Eq1x"), root, &ref),
              eXMLTreeNotValid);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(Cached(), 1u);  // only the bytes
}

// One thread reads the resource as bytes while another reads it for a component: the
// component form is made from the document or refused, never from the bytes.
TEST_F(ComponentConverters, BytesAndComponentFormFromTwoThreads) {
    const KCKorvelComponentInfo eq = Component("Eq1x");
    std::atomic<int> failures{0};
    std::atomic<bool> stop{false};
    std::thread bytes([&] {
        while (!stop) {
            RM::SResRef* ref = nullptr;
            if (RM::GetResRef(container, Key("GUI_", "Main"), &ref, 0) != 0) ++failures;
            if (RM::ReleaseResRef(&ref) != 0) ++failures;
            std::this_thread::yield();
        }
    });
    // Even rounds read the plain XML form and odd rounds the component form. A success must yield
    // root "GUI" and release cleanly. The only failure allowed is eXMLTreeNotValid with a null
    // ref.
    for (int round = 0; round < 3000; ++round) {
        pugi::xml_node root;
        RM::SResRef* ref = nullptr;
        const KCResKey key = Key("GUI_", "Main");
        const int result = round % 2 ? RM::GetResourceAsXMLForComponent(container, key, eq, root, &ref)
                                     : RM::GetResourceAsXML(container, key, root, &ref);
        if (result == 0) {
            if (std::strcmp(root.name(), "GUI") != 0) ++failures;
            if (RM::ReleaseResRef(&ref) != 0) ++failures;
        } else if (result != eXMLTreeNotValid || ref != nullptr) {
            ++failures;
        }
    }
    stop = true;
    bytes.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Cached(), 0u);
}

TEST_F(ComponentConverters, ReadAndCreate) {
    RM::KCStResContainer holder(container);
    pugi::xml_document into;
    into.append_child("First");
    // ReadXMLResource appends the resource's root after the nodes already in the document instead
    // of replacing them.
    ASSERT_EQ(holder.ReadXMLResource(Key("GUI_", "Main"), into), 0);
    EXPECT_STREQ(into.first_child().name(), "First");
    EXPECT_STREQ(into.first_child().next_sibling().name(), "GUI");  // appended after the existing root

    auto* document = new pugi::xml_document;
    document->append_child("Made").append_attribute("x") = "1";
    RM::SResRef* ref = nullptr;
    // CreateResourceFromXML takes ownership of the document. The new ref's object is that
    // document, and its bytes hold its serialized text.
    ASSERT_EQ(RM::CreateResourceFromXML(container, Key("GUI_", "New"), document, &ref), 0);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->data.mObject, document);
    EXPECT_NE(Text(ref->data.mBytes).find("<Made x=\"1\""), std::string::npos);  // written by the XML converter
    RM::ReleaseResRef(&ref);  // frees the document

    // A resource that exists already: the document is taken over and freed all the same.
    EXPECT_EQ(RM::CreateResourceFromXML(container, Key("GUI_", "Main"), new pugi::xml_document, &ref), eRMResExists);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(RM::CreateResourceFromXML(container, Key("GUI_", "X"), nullptr, &ref), eMemNullPointer);
}
