// tests/shell/resources/KCResConvertXMLFilters_test.cpp: reducing XML to one component and
// platform, the usage filter, halving double-size GUIs and enumerated-value name tables.
#include "shell/resources/KCResConvertXMLFilters.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>

using namespace kvKorvel;

namespace {

/// The names of the elements below root, in document order, joined with blanks.
std::string Names(pugi::xml_node root) {
    std::string names;
    for (const pugi::xpath_node& found : root.select_nodes(".//*")) {
        const pugi::xml_node node = found.node();
        if (!names.empty()) names += ' ';
        names += node.name();
    }
    return names;
}

}  // namespace

// The target is component aufx/Eq1x on Windows. Removed: MacOnly with its child Lost, Theirs
// (Cmp1), Short ("Eq" does not contain "Eq1x"), Inner (Linux) and Other (Affiliation xxxx, while
// ksKV is kept). Part survives because "xEq1xy" contains "Eq1x", and EmptyOS survives with an
// empty OS value.
TEST(FilterXMLByComponentInfo, KeepsTheComponentAndWindows) {
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(R"(
        <GUI SubComp="none" OS="Mac">
            <Both OS="Win,Mac"/><MacOnly OS="Mac"><Lost/></MacOnly><Windows OS="Windows"/><Any/><EmptyOS OS=""/>
            <Mine SubComp="Eq1x" Comp="aufx"><Deep Affiliation="ksKV"/><Other Affiliation="xxxx"/></Mine>
            <Theirs SubComp="Cmp1"/>
            <Part SubComp="xEq1xy"/>
            <Short SubComp="Eq"/>
            <Nested><Inner OS="Linux"/><Kept OS="Win"/></Nested>
        </GUI>)"));
    KCKorvelComponentInfo component;
    component.componentType = KCFourCC("aufx");
    component.componentSubType = KCFourCC("Eq1x");
    EXPECT_EQ(FilterXMLByComponentInfo(component, document.document_element()), 0);
    // The root's own attributes are never tested; a wanted text must occur in the value.
    EXPECT_EQ(Names(document.document_element()), "Both Windows Any EmptyOS Mine Deep Part Nested Kept");
}

// With the subtype text empty, A is removed for its SubComp value, while B (no SubComp) and C
// (empty SubComp) stay.
TEST(FilterXMLByComponentInfo, SubtypeWithZeroFirstByteRemovesEveryMarkedElement) {
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string("<GUI><A SubComp=\"Eq1x\"/><B/><C SubComp=\"\"/></GUI>"));
    KCKorvelComponentInfo component;
    component.componentSubType = KCFourCC(0x00417B7Bu);  // the text ends at the first zero byte: empty
    FilterXMLByComponentInfo(component, document.document_element());
    EXPECT_EQ(Names(document.document_element()), "B C");
}

// A's "Win" starts at character 255, so cutting the value at 255 characters removes the text and A
// is dropped. B's "Win" occupies characters 250 to 252, so B keeps it and is kept.
TEST(FilterXMLTreeByAttribute, ValueIsCutAt255Characters) {
    pugi::xml_document document;
    const std::string longValue = std::string(255, 'x') + "Win";
    ASSERT_TRUE(document.load_string(("<R><A OS=\"" + longValue + "\"/><B OS=\"" + std::string(250, 'x') +
                                      "Win\"/></R>").c_str()));
    XMLAttributeFilter filter{KCFixedString<63>("OS"), KCFixedString<127>("Win")};
    FilterXMLTreeByAttribute(document.document_element(), filter);
    EXPECT_EQ(Names(document.document_element()), "B");
}

// IsUsed is split at commas and compared case-sensitively, without trimming. "true" and
// "false,true" keep the element and remove the attribute. "false", "True" and " true" remove the
// element with its child. "$(Used)" and the empty value keep both the element and the attribute
// unchanged.
TEST(FilterXMLTreeByValueSet, UsageFilter) {
    struct Case {
        const char* isUsed;
        bool kept;
        const char* attributeAfter;  // null: removed from a kept element
    } cases[] = {
        {"true", true, nullptr},      {"false,true", true, nullptr}, {"false", false, nullptr},
        {"True", false, nullptr},     {" true", false, nullptr},     {"$(Used)", true, "$(Used)"},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isUsed);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(
            (std::string("<R><Outer><E IsUsed=\"") + c.isUsed + "\"><Child/></E></Outer></R>").c_str()));
        FilterXMLTreeByValueSet(document.document_element(), MakeUsageFilter());
        const pugi::xml_node element = document.document_element().child("Outer").child("E");
        EXPECT_EQ(bool(element), c.kept);
        if (!c.kept) continue;
        EXPECT_TRUE(element.child("Child"));
        if (c.attributeAfter)
            EXPECT_STREQ(element.attribute("IsUsed").value(), c.attributeAfter);
        else
            EXPECT_FALSE(element.attribute("IsUsed"));
    }
}

TEST(FilterXMLTreeByValueSet, KeptValueBecomesTheAcceptedPieces) {
    pugi::xml_document document;
    // From "c,x,a,c" the unaccepted x is dropped and the repeated c collapses, written in the
    // filter's order as "a,c". F has only x, so it is removed.
    ASSERT_TRUE(document.load_string("<R><E Mode=\"c,x,a,c\"/><F Mode=\"x\"/></R>"));
    const XMLValueSetFilter filter{KCFixedString<63>("Mode"), {"a", "b", "c"}, false};
    FilterXMLTreeByValueSet(document.document_element(), filter);
    EXPECT_STREQ(document.document_element().child("E").attribute("Mode").value(), "a,c");
    EXPECT_FALSE(document.document_element().child("F"));
}

TEST(ScaleDoubleSizeGUI, HalvesRectanglesAndPoints) {
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(R"(
        <GUI DoubleSizeGUI="yes" left="100">
            <ControlRect left="11" top="-5" width="21" height="7"/>
            <Panel><DrawArea left="11" top="-5" width="21" height="7" right="0" bottom="0"/></Panel>
            <Rect top="3" left="5" bottom="9" right="-5"/>
            <KnobCenter h="10" v="20"/>
            <SlotsGap x="9" y="20"/>
            <SlotsOffsets x="-5" h="7"/>
            <Unknown left="10"/>
        </GUI>)"));
    const pugi::xml_node root = document.document_element();
    // Odd values round half away from zero: 11 gives 6, -5 gives -3, 21 gives 11 and 7 gives 4.
    // Right and bottom are recomputed as left+width and top+height, so DrawArea gets 6+11=17 and
    // -3+4=1. The x offset is read from h=7 and written as 4.
    ScaleDoubleSizeGUI(root);
    struct Case {
        const char* path;
        const char* attribute;
        const char* value;  // null: the attribute does not exist
    } cases[] = {
        {"ControlRect", "left", "6"},  {"ControlRect", "top", "-3"}, {"ControlRect", "width", "11"},
        {"ControlRect", "height", "4"}, {"ControlRect", "right", nullptr}, {"ControlRect", "bottom", nullptr},
        // right and bottom, when the element has them, follow from the halved width and height
        {"Panel/DrawArea", "right", "17"}, {"Panel/DrawArea", "bottom", "1"}, {"Panel/DrawArea", "left", "6"},
        // top 3, left 5, bottom 9, right -5: width -10 and height 6 halve to -5 and 3
        {"Rect", "top", "2"}, {"Rect", "left", "3"}, {"Rect", "right", "-2"}, {"Rect", "bottom", "5"},
        {"KnobCenter", "h", "10"}, {"KnobCenter", "v", "20"}, {"KnobCenter", "x", nullptr},
        {"SlotsGap", "x", "5"}, {"SlotsGap", "y", "10"},
        // h wins over x when reading; only x is written
        {"SlotsOffsets", "x", "4"}, {"SlotsOffsets", "h", "7"},
        {"Unknown", "left", "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + "@" + c.attribute);
        const pugi::xml_attribute attribute = root.first_element_by_path(c.path).attribute(c.attribute);
        if (c.value)
            EXPECT_STREQ(attribute.value(), c.value);
        else
            EXPECT_FALSE(attribute);
    }
    EXPECT_STREQ(root.attribute("left").value(), "100");  // the root is not looked up
}

TEST(MakeEnumNameMap, AddsThePairsWithNames) {
    // MakeEnumNameMap takes alternating name and value arguments and maps each name to its value.
    const KTEnumNameMap instanceTypes = MakeEnumNameMap("eInitPluginForTest", 0, "eInitPlugin", 1);
    ASSERT_EQ(instanceTypes.size(), 2u);
    EXPECT_EQ(instanceTypes.at(KCFixedString<63>("eInitPlugin")), 1);

    const KTEnumNameMap skipping = MakeEnumNameMap("a", 1, "b", 2, nullptr, 3, "d", 4, "a", 5);
    EXPECT_EQ(skipping.size(), 3u);  // the null third name adds nothing
    EXPECT_EQ(skipping.at(KCFixedString<63>("a")), 5);  // a repeated name gets the later value
    // The pairs after the null name are still read, so "d" is present.
    EXPECT_EQ(skipping.count(KCFixedString<63>("d")), 1u);
}
