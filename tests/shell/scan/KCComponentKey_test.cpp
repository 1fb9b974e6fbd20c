// tests/shell/scan/KCComponentKey_test.cpp: component keys: matching (the maker's vendor
// needs no class id), ordering, emptiness, the flat 148-byte form and the XML form.
#include "shell/scan/KCComponentKey.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include <pugixml.hpp>

#include "tests/shell/scan/ScanTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace kvKorvel;

namespace {

KC16BytesID Id(char first) {
    char raw[16];
    for (int i = 0; i < 16; ++i) raw[i] = static_cast<char>(first + i);
    return KC16BytesID(raw);
}

KCComponentKey Key(const char* subType, const char* vendor, const KC16BytesID& id, const char* name) {
    return KCComponentKey(KCFourCC(subType), KCFixedString<63>(vendor), id, KCFixedString<63>(name));
}

}  // namespace

// Each case is checked both ways round and through != as well, so == must be symmetric and != its
// exact negation; the first two cases show that only the "Korvel" vendor lets differing class ids
// still match, while vendor text must match exactly in case and length.
TEST(KCComponentKey, Matching) {
    struct Case {
        const char* name;
        KCComponentKey a;
        KCComponentKey b;
        bool equal;
    };
    const Case cases[] = {
        {"maker's keys with different ids", Key("ABCD", "Korvel", Id(1), "Eq"), Key("ABCD", "Korvel", Id(2), "Eq"), true},
        {"other vendor, different ids", Key("ABCD", "Other", Id(1), "Eq"), Key("ABCD", "Other", Id(2), "Eq"), false},
        {"other vendor, same ids", Key("ABCD", "Other", Id(1), "Eq"), Key("ABCD", "Other", Id(1), "Eq"), true},
        {"names are not compared", Key("ABCD", "Other", Id(1), "Eq"), Key("ABCD", "Other", Id(1), "Comp"), true},
        {"subtypes differ", Key("ABCD", "Korvel", Id(1), "Eq"), Key("ABCE", "Korvel", Id(1), "Eq"), false},
        {"vendor names differ in case", Key("ABCD", "Korvel", Id(1), "Eq"), Key("ABCD", "korvel", Id(1), "Eq"), false},
        {"vendor is a prefix", Key("ABCD", "Korvel", Id(1), "Eq"), Key("ABCD", "Korvel Audio", Id(1), "Eq"), false},
    };
    // SCOPED_TRACE tags any failure inside the loop with the case's name, since the EXPECT lines
    // alone are the same for every case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

// The opening block shows a and b equal under == yet strictly ordered under <, so a sorted
// container using < keeps both keys that == treats as one component.
TEST(KCComponentKey, OrderingDisagreesWithEqualityByDesign) {
    // Equal keys that differ only in the name: the smaller name is less.
    const KCComponentKey a = Key("ABCD", "Other", Id(1), "Alpha");
    const KCComponentKey b = Key("ABCD", "Other", Id(1), "Beta");
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);

    struct Case {
        const char* name;
        KCComponentKey less;
        KCComponentKey more;
    };
    // The order is field by field: subtype, class id, vendor, then name; in each case the later
    // fields point the other way, so only the named field can decide. In "then class id", Id(1) <
    // Id(2) wins although vendor "Z" is above "A".
    const Case cases[] = {
        {"subtype first, unsigned", Key("ABCD", "Z", Id(9), "Z"), Key("\xC1" "BCD", "A", Id(1), "A")},
        {"then class id", Key("ABCD", "Z", Id(1), "Z"), Key("ABCD", "A", Id(2), "A")},
        {"then vendor, unsigned bytes", Key("ABCD", "Other", Id(1), "Z"), Key("ABCD", "Other\xE9", Id(1), "A")},
        {"a vendor prefix first", Key("ABCD", "Oth", Id(1), "Z"), Key("ABCD", "Other", Id(1), "A")},
        {"then name", Key("ABCD", "Other", Id(1), "Eq"), Key("ABCD", "Other", Id(1), "Eq2")},
    };
    // Each pair must hold in one direction only; checking the reverse catches a comparison that
    // returns true for both.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.less < c.more);
        EXPECT_FALSE(c.more < c.less);
    }
    const KCComponentKey same = Key("ABCD", "Other", Id(1), "Eq");
    // A key is never less than itself, as a strict ordering requires.
    EXPECT_FALSE(same < same);
}

TEST(KCComponentKey, EmptinessResetAndKeysOfRecords) {
    kvtest::ScopedSystemRoot root;
    // A default key is empty even though its vendor already reads "Korvel", so emptiness is not
    // judged by the vendor text alone.
    const KCComponentKey key;
    EXPECT_TRUE(key.IsEmpty());
    EXPECT_STREQ(key.GetVendorName().c_str(), "Korvel");
    EXPECT_TRUE(KCComponentKey(KCKorvelComponentInfo()).IsEmpty());

    KCKorvelComponentInfo record;
    record.componentSubType = KCFourCC("Eq4m");
    record.vendorName = "Other";
    record.VST_class_ID = Id(3);
    record.shortName = "Eq Four";
    record.pluginFilePath = FM::KCStPath("C:\\Plug-Ins\\Eq.bundle", false);
    KCComponentKey fromRecord(record);
    EXPECT_FALSE(fromRecord.IsEmpty());
    EXPECT_EQ(fromRecord.GetPluginSubComp(), KCFourCC("Eq4m"));
    EXPECT_STREQ(fromRecord.GetVendorName().c_str(), "Other");
    EXPECT_TRUE(fromRecord.GetVSTClassID() == Id(3));
    EXPECT_STREQ(fromRecord.GetPluginName().c_str(), "Eq Four");
    // The bundle's place does not matter.
    record.pluginFilePath = FM::KCStPath("D:\\Elsewhere\\Eq.bundle", false);
    // Only pluginFilePath changed, and the keys stay equal, so the path takes no part in the key.
    EXPECT_TRUE(KCComponentKey(record) == fromRecord);

    // Setting just the class id is enough to make a key non-empty.
    KCComponentKey idOnly;
    idOnly.SetVSTClassID(Id(1));
    EXPECT_FALSE(idOnly.IsEmpty());
    // Reset differs from default construction: the vendor becomes empty instead of "Korvel", yet
    // IsEmpty still reports true.
    fromRecord.Reset();
    EXPECT_TRUE(fromRecord.IsEmpty());
    EXPECT_STREQ(fromRecord.GetVendorName().c_str(), "");  // not the maker's name
    EXPECT_STREQ(fromRecord.GetPluginName().c_str(), "");

    KCComponentKey set;
    // SetVSTClassID also takes the id's encoded text; Encode followed by this call must give Id(5)
    // back.
    set.SetVSTClassID(Id(5).Encode().c_str());
    EXPECT_TRUE(set.GetVSTClassID() == Id(5));
    const std::string longName(70, 'v');
    // A 70-character vendor is stored as its first 63 characters.
    set.SetVendorName(longName.c_str());
    set.SetPluginName("Name");
    EXPECT_EQ(set.GetVendorName().size(), 63u);
    EXPECT_STREQ(set.GetPluginName().c_str(), "Name");
}

TEST(KCComponentKey, FlatForm) {
    // The offsets fix the flat layout: a 4-byte code at 0, 64 bytes of vendor at 4, 16 bytes of id
    // at 68, and 64 bytes of name at 84, for 148 bytes in all.
    static_assert(offsetof(SComponentKeyRecord, VendorName) == 4);
    static_assert(offsetof(SComponentKeyRecord, VSTClassID) == 68);
    static_assert(offsetof(SComponentKeyRecord, PluginName) == 84);

    SComponentKeyRecord reset;
    // Filling with 0x5A first shows that ResetFlat writes every byte itself instead of relying on
    // zeroed memory.
    std::memset(&reset, 0x5A, sizeof reset);
    ResetFlat(reset);
    EXPECT_EQ(reset.PluginSubComp, 0x3F3F3F3Fu);
    for (size_t i = 4; i < sizeof reset; ++i) EXPECT_EQ(reinterpret_cast<const unsigned char*>(&reset)[i], 0) << i;

    const std::string vendor(63, 'V');
    KCComponentKey key = Key("ABCD", vendor.c_str(), Id(7), "Eq");
    SComponentKeyRecord flat;
    // The same fill shows that ToFlat zero-pads both texts rather than leaving old bytes behind.
    std::memset(&flat, 0x5A, sizeof flat);
    key.ToFlat(flat);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&flat);
    uint32_t code = 0;
    std::memcpy(&code, bytes, 4);
    EXPECT_EQ(code, static_cast<uint32_t>(KCFourCC("ABCD")));  // the machine's byte order
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 4), 63), vendor);
    // A 63-character vendor fills bytes 4 to 66, and byte 67 holds its terminating zero.
    EXPECT_EQ(bytes[67], 0);
    EXPECT_EQ(std::memcmp(bytes + 68, Id(7).getRawID(), 16), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 84), "Eq");
    // "Eq" takes bytes 84 and 85, and every byte from 86 to 147 must be zero.
    for (size_t i = 86; i < 148; ++i) EXPECT_EQ(bytes[i], 0) << i;

    KCComponentKey back;
    back.FromFlat(flat);
    EXPECT_EQ(back.GetPluginSubComp(), key.GetPluginSubComp());
    EXPECT_STREQ(back.GetVendorName().c_str(), vendor.c_str());
    EXPECT_TRUE(back.GetVSTClassID() == Id(7));
    EXPECT_STREQ(back.GetPluginName().c_str(), "Eq");

    // A flat form without terminating zeros: each text is taken to 63 characters.
    std::memset(flat.VendorName, 'x', sizeof flat.VendorName);
    std::memset(flat.PluginName, 'y', sizeof flat.PluginName);
    back.FromFlat(flat);
    EXPECT_EQ(std::string(back.GetVendorName().c_str()), std::string(63, 'x'));
    EXPECT_EQ(std::string(back.GetPluginName().c_str()), std::string(63, 'y'));
}

TEST(KCComponentKey, XmlForm) {
    const KCComponentKey key = Key("ABCD", "Other Audio", Id(0), "Eq Four");
    pugi::xml_document written;
    key.WriteToXML(written.append_child("ComponentKey"));
    pugi::xml_document golden;
    scantest::LoadGolden("component_key.xml", golden);
    // The VSTClassID text is left out of the tree comparison; its value is checked by reading the
    // file back below.
    scantest::ExpectSameTree(golden.document_element(), written.document_element(), "", {"VSTClassID"});

    KCComponentKey back;
    // Id(9) is set first, so the check against Id(0) proves ReadFromXML overwrites the id.
    back.SetVSTClassID(Id(9));
    back.ReadFromXML(golden.document_element());
    EXPECT_TRUE(back == key);
    EXPECT_TRUE(back.GetVSTClassID() == Id(0));
    EXPECT_STREQ(back.GetPluginName().c_str(), "Eq Four");

    struct Case {
        const char* xml;
        uint32_t code;
        const char* vendor;
    };
    // A subtype text of three or five characters, or an empty one, writes the unknown code
    // 0x3F3F3F3F; "'abc" has four characters and is kept as given; an empty VendorName gives "",
    // and a missing VendorName keeps the default "Korvel".
    const Case cases[] = {
        {"<K><PluginSubComp>abc</PluginSubComp></K>", 0x3F3F3F3Fu, "Korvel"},
        {"<K><PluginSubComp>'abc</PluginSubComp></K>", static_cast<uint32_t>(KCFourCC("'abc")), "Korvel"},
        {"<K><PluginSubComp>abcde</PluginSubComp><VendorName>V</VendorName></K>", 0x3F3F3F3Fu, "V"},
        {"<K><PluginSubComp/><VendorName/></K>", 0x3F3F3F3Fu, ""},
        {"<K><Other>x</Other></K>", static_cast<uint32_t>(KCFourCC("WXYZ")), "Korvel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.xml));
        KCComponentKey k;
        // Presetting WXYZ separates the two outcomes: an absent element keeps WXYZ, while a
        // present but unusable one is replaced by the unknown code.
        k.SetPluginSubComp(KCFourCC("WXYZ"));
        k.ReadFromXML(doc.document_element());
        EXPECT_EQ(k.GetPluginSubComp().Value(), c.code);
        EXPECT_STREQ(k.GetVendorName().c_str(), c.vendor);
    }
}
