// tests/shell/api/CategoryRecords_test.cpp: the entries of the category map: which children
// of a flags resource a component gets, and the text stored under a subtype.
#include "shell/api/CategoryRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/KTErrCodes.h"

using namespace KV_NAMESPACE;

namespace {

pugi::xml_document Parse(const char* text) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(text));
    return doc;
}

// The "id" attribute of each child of node, in order.
std::vector<std::string> ChildIds(pugi::xml_node node) {
    std::vector<std::string> ids;
    for (pugi::xml_node child : node.children()) ids.emplace_back(child.attribute("id").value());
    return ids;
}

std::string Text(const Utils::KCStMemObj& obj) {
    return std::string(static_cast<const char*>(obj.GetPtr()), static_cast<size_t>(obj.GetPtrSize()));
}

}  // namespace

TEST(CopyMatchingChildren, CopiesChildrenWhoseAttributeIsEmptyAbsentOrHoldsTheText) {
    const pugi::xml_document source = Parse(
        "<QXRFlags>"
        "<Flag id='list' SubComp='xx,abcd'/>"   // the text at the end
        "<Flag id='front' SubComp='abcdyy'/>"   // at the start
        "<Flag id='exact' SubComp='abcd'/>"     // the whole value
        "<Flag id='short' SubComp='abc'/>"      // shorter than the text
        "<Flag id='case' SubComp='ABCD'/>"      // bytes differ in case
        "<Flag id='split' SubComp='ab,cd'/>"    // the characters, not the text
        "<Flag id='none'/>"                     // no attribute
        "<Flag id='empty' SubComp=''/>"         // empty value
        "<Flag id='other' subcomp='zz'/>"       // attribute names are case-sensitive
        "<Flag id='partial' SubComp='xabcabcdx'/>"  // after a false start
        "</QXRFlags>");
    pugi::xml_document target;
    pugi::xml_node root = target.append_child("SubComp");
    const int copied = CopyMatchingChildren(source.first_child(), root, {"SubComp", "abcd"});
    const std::vector<std::string> expected = {"list", "front", "exact", "none", "empty", "other", "partial"};
    EXPECT_EQ(copied, static_cast<int>(expected.size()));
    EXPECT_EQ(ChildIds(root), expected);
}

TEST(CopyMatchingChildren, FilterEdgeCases) {
    struct Case {
        const char* name;
        const char* attribute;
        const char* text;
        std::vector<std::string> expected;
    };
    const char* xml =
        "<R><C id='a' K='v'/><C id='b' K=''/><C id='c'/><C id='d' K='vvvv'/><C id='e' L='v'/></R>";
    const std::vector<Case> cases = {
        // An empty filter text matches no value, but children without a value are copied.
        {"empty text", "K", "", {"b", "c", "e"}},
        {"text longer than every value", "K", "vvvvv", {"b", "c", "e"}},
        {"text in two values", "K", "v", {"a", "b", "c", "d", "e"}},
        // No child has the attribute: every child is copied.
        {"unknown attribute", "Missing", "v", {"a", "b", "c", "d", "e"}},
        {"empty attribute name", "", "zz", {"a", "b", "c", "d", "e"}},
    };
    const pugi::xml_document source = Parse(xml);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pugi::xml_document target;
        pugi::xml_node root = target.append_child("T");
        EXPECT_EQ(CopyMatchingChildren(source.first_child(), root, {c.attribute, c.text}),
                  static_cast<int>(c.expected.size()));
        EXPECT_EQ(ChildIds(root), c.expected);
    }
}

TEST(CopyMatchingChildren, CopiesAreDeepAppendedAfterExistingChildrenAndLeaveTheSourceAlone) {
    const char* xml = "<R><C id='x' S='ab'><G><I n='1'>text</I></G></C><C id='y' S='zz'/></R>";
    pugi::xml_document source = Parse(xml);
    pugi::xml_document target = Parse("<T><Old id='old'/></T>");
    EXPECT_EQ(CopyMatchingChildren(source.first_child(), target.first_child(), {"S", "ab"}), 1);
    EXPECT_EQ(ChildIds(target.first_child()), (std::vector<std::string>{"old", "x"}));
    EXPECT_STREQ(target.first_child().last_child().child("G").child("I").child_value(), "text");
    // The copy is independent of its source.
    source.first_child().first_child().child("G").child("I").text().set("changed");
    EXPECT_STREQ(target.first_child().last_child().child("G").child("I").child_value(), "text");
    EXPECT_EQ(ChildIds(source.first_child()), (std::vector<std::string>{"x", "y"}));
}

TEST(CopyMatchingChildren, IntoItsOwnSourceCopiesOnlyTheChildrenItHadAndEmptyNodesCopyNothing) {
    pugi::xml_document doc = Parse("<R><C id='a'/><C id='b' S='no'/><C id='c' S='yes'/></R>");
    pugi::xml_node root = doc.first_child();
    EXPECT_EQ(CopyMatchingChildren(root, root, {"S", "yes"}), 2);
    EXPECT_EQ(ChildIds(root), (std::vector<std::string>{"a", "b", "c", "a", "c"}));

    pugi::xml_document target;
    pugi::xml_node t = target.append_child("T");
    EXPECT_EQ(CopyMatchingChildren(pugi::xml_node(), t, {"S", "yes"}), 0);
    EXPECT_EQ(CopyMatchingChildren(doc.child("R").child("Missing"), t, {"S", "yes"}), 0);
    EXPECT_FALSE(t.first_child());
    // A null target cannot take a copy: reported, not counted as copied.
    EXPECT_EQ(CopyMatchingChildren(root, pugi::xml_node(), {"S", "yes"}), eMemOutOfMemory);
}

TEST(CategoriesMapSet, StoresTheNodeTextIndentedOneSpacePerLevelAndReplacesItLater) {
    const pugi::xml_document first = Parse(
        "<SubComp><ID>Ech1</ID><QXRFlags kind='fx'><Flag>Delay</Flag><Group><Item/></Group></QXRFlags></SubComp>");
    const pugi::xml_document second = Parse("<QXRFlags><Flag>Reverb</Flag></QXRFlags>");
    CategoriesMap map;
    ASSERT_EQ(map.count(0x45636831u), 0u);

    ASSERT_EQ(CategoriesMapSet(map, 0x45636831u, first.first_child().child("QXRFlags")), eNoErr);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(Text(map.at(0x45636831u)),
              "<QXRFlags kind=\"fx\">\n"
              " <Flag>Delay</Flag>\n"
              " <Group>\n"
              "  <Item />\n"
              " </Group>\n"
              "</QXRFlags>\n");

    ASSERT_EQ(CategoriesMapSet(map, 0x52657631u, second.first_child()), eNoErr);
    ASSERT_EQ(CategoriesMapSet(map, 0x45636831u, second.first_child()), eNoErr);
    ASSERT_EQ(map.size(), 2u);
    const std::string reverb = "<QXRFlags>\n <Flag>Reverb</Flag>\n</QXRFlags>\n";
    EXPECT_EQ(Text(map.at(0x45636831u)), reverb);
    EXPECT_EQ(Text(map.at(0x52657631u)), reverb);

    // Key 0 and a null node: an entry with no text.
    ASSERT_EQ(CategoriesMapSet(map, 0u, pugi::xml_node()), eNoErr);
    EXPECT_EQ(map.at(0u).GetPtrSize(), 0u);
}

TEST(CategoriesMapSet, TextReadsBackAsTheSameElement) {
    // Round trip through an independent parse: attributes needing escapes survive.
    const pugi::xml_document doc =
        Parse("<QXRFlags note='a &amp; &lt;b&gt; &quot;c&quot;'><F>x &lt; y</F></QXRFlags>");
    CategoriesMap map;
    ASSERT_EQ(CategoriesMapSet(map, 7u, doc.first_child()), eNoErr);
    pugi::xml_document back;
    const std::string text = Text(map.at(7u));
    ASSERT_TRUE(back.load_buffer(text.data(), text.size()));
    EXPECT_STREQ(back.first_child().attribute("note").value(), "a & <b> \"c\"");
    EXPECT_STREQ(back.first_child().child("F").child_value(), "x < y");
}
