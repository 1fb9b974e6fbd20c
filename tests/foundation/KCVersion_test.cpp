// Tests of version numbers: parsing, text, packing, order and the XML form of each build.
#include "foundation/KCVersion.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "foundation/PugiXML/KCPXMLSerializer.h"

using namespace kvKorvel;

namespace {

TEST(KCVersion, ReadFromString) {
    struct Case {
        const char* text;
        KCVersion expected;
    } cases[] = {
        {"13", {13, 0, 0, 0}},        {"13.99", {13, 99, 0, 0}},      {"1.2.3.4.5", {1, 2, 3, 4}},
        {"1.2 3.4", {1, 2, 0, 0}},    {"1,2", {1, 0, 0, 0}},          {"v1.2", {0, 0, 0, 0}},
        {"", {0, 0, 0, 0}},           {"  15.10.46", {15, 10, 46, 0}}, {"7.", {7, 0, 0, 0}},
        {"13.99.99.99", {13, 99, 99, 99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KCVersion v(9, 9, 9, 9);
        v.ReadFromString(c.text);
        EXPECT_EQ(v, c.expected) << v.GetString(4).c_str();
        // The string constructor must give the same result as ReadFromString.
        EXPECT_EQ(KCVersion(c.text), c.expected);
    }
    KCVersion v(1, 2, 3, 4);
    // A null text resets all four parts, so Empty() holds.
    v.ReadFromString(nullptr);
    EXPECT_TRUE(v.Empty());
}

// GetString(n) joins the first n parts with dots; n = 0 gives an empty string, and any n above 4
// prints all four parts. Each part prints over the full unsigned 32-bit range.
TEST(KCVersion, GetString) {
    const KCVersion v(15, 10, 46, 0);
    EXPECT_STREQ(v.GetString(0).c_str(), "");
    EXPECT_STREQ(v.GetString(1).c_str(), "15");
    EXPECT_STREQ(v.GetString(3).c_str(), "15.10.46");
    EXPECT_STREQ(v.GetString(4).c_str(), "15.10.46.0");
    EXPECT_STREQ(v.GetString(9).c_str(), "15.10.46.0");
    EXPECT_STREQ(KCVersion(4294967295u, 0, 0, 1).GetString(4).c_str(), "4294967295.0.0.1");
}

TEST(KCVersion, BinaryNumber) {
    EXPECT_EQ(KCVersion(1, 2, 3, 4).GetVersionAsBinaryNumber(), 0x01020304u);
    KCVersion v;
    v.SetVersionFromBinaryNumber(0x0F0A2E00u);
    EXPECT_EQ(v, KCVersion(15, 10, 46, 0));
    // A part above 255 overlaps its neighbour.
    EXPECT_EQ(KCVersion(1, 257, 0, 0).GetVersionAsBinaryNumber(), 0x01010000u);
    EXPECT_EQ(KCVersion(1, 1, 0, 0).GetVersionAsBinaryNumber(), 0x01010000u);
}

TEST(KCVersion, Order) {
    EXPECT_TRUE(KCVersion(1, 2, 3, 4) < KCVersion(1, 2, 3, 5));
    EXPECT_TRUE(KCVersion(1, 99, 99, 99) < KCVersion(2, 0, 0, 0));
    EXPECT_FALSE(KCVersion(2, 0, 0, 0) < KCVersion(1, 99, 99, 99));
    EXPECT_TRUE(KCVersion(1, 2, 3, 4) <= KCVersion(1, 2, 3, 4));
    EXPECT_FALSE(KCVersion(1, 2, 3, 5) <= KCVersion(1, 2, 3, 4));

    // less(a, b, n) compares only the first n parts. With n = 1, 1.2 and 1.3 count as equal, so
    // neither is less; n = 2 sees 2 < 3. An n of 0 still compares the major part, so 0.9 < 1.0 is
    // true but 1.2 < 1.3 is not.
    struct Case {
        KCVersion a, b;
        unsigned int n;
        bool less;
    } cases[] = {
        {{1, 2, 0, 0}, {1, 3, 0, 0}, 1, false}, {{1, 2, 0, 0}, {1, 3, 0, 0}, 2, true},
        {{1, 2, 0, 0}, {1, 3, 0, 0}, 0, false}, {{0, 9, 0, 0}, {1, 0, 0, 0}, 0, true},
        {{1, 2, 3, 4}, {1, 2, 3, 5}, 3, false}, {{1, 2, 3, 4}, {1, 2, 3, 5}, 4, true},
        {{1, 2, 3, 9}, {1, 2, 4, 0}, 3, true},  {{1, 3, 0, 0}, {1, 2, 9, 9}, 4, false},
    };
    for (const Case& c : cases) {
        // The trace shows both versions and n, so the failing case can be found.
        SCOPED_TRACE(std::string(c.a.GetString(4).c_str()) + " vs " + c.b.GetString(4).c_str() + " n=" +
                     std::to_string(c.n));
        EXPECT_EQ(KCVersion::less(c.a, c.b, c.n), c.less);
    }
}

// An object that holds a version as a member element.
struct Holder : XML::KCXMLable {
    // Written and read as the child element "Version" of the holder's node.
    KCVersion version;
    using XML::KCXMLable::SerializeXML;
    void SerializeXML(XML::KCXMLSerializerBase& s) override {
        // Names the child element and serializes the version as its content, so what ends up
        // inside depends on how KCVersion supports the serializer in each build.
        s.element_name("Version", 0).element_content(version);
    }
};

TEST(KCVersion, Xml) {
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("V");
    // WriteToXML stores the full four-part text as the node's own text.
    KCVersion(13, 99, 99, 99).WriteToXML(node);
    EXPECT_STREQ(node.text().get(), "13.99.99.99");
    KCVersion back;
    back.ReadFromXML(node);
    EXPECT_EQ(back, KCVersion(13, 99, 99, 99));

    Holder h;
    h.version = KCVersion(15, 10, 46, 0);
    pugi::xml_document d2;
    h.WriteToXML(d2.append_child("Holder"));
    Holder r;
    r.version = KCVersion(1, 1, 1, 1);
    r.ReadFromXML(d2.child("Holder"));
#if KV_BUILD == 15
    // In build 15 the nested path writes all four parts and reads them back.
    EXPECT_STREQ(d2.child("Holder").child("Version").text().get(), "15.10.46.0");
    EXPECT_EQ(r.version, KCVersion(15, 10, 46, 0));
#else
    // Build 13 describes the version only in ReadFromXML and WriteToXML: nested through
    // a serializer it writes an empty element and reads nothing.
    ASSERT_TRUE(d2.child("Holder").child("Version"));
    EXPECT_STREQ(d2.child("Holder").child("Version").text().get(), "");
    EXPECT_EQ(r.version, KCVersion(1, 1, 1, 1));
#endif
}

}  // namespace
