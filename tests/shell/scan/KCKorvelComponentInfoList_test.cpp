// tests/shell/scan/KCKorvelComponentInfoList_test.cpp: lists of component records: look-ups,
// filters and removals, the sort order, subtype offsets, channel-layout names and the XML
// form of the scan caches.
#include "shell/scan/KCKorvelComponentInfoList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "shell/scan/KCComponentKey.h"
#include "tests/shell/scan/ScanTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace kvKorvel;

namespace {

// Records default to affiliation "ksKV", and baseName is set to the same text as shortName.
KCKorvelComponentInfo Record(const char* type, const char* subType, const char* name = "", const char* affiliation = "ksKV") {
    KCKorvelComponentInfo r;
    r.componentType = KCFourCC(type);
    r.componentSubType = KCFourCC(subType);
    r.componentAffiliation = KCFourCC(affiliation);
    r.shortName = name;
    r.baseName = name;  // as a scanned record has it (the XML form does not hold the base name)
    return r;
}

// "type/subtype name" of every record, in list order.
std::vector<std::string> Contents(const KCKorvelComponentInfoList& list) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.GetNumComponents(); ++i) {
        const KCKorvelComponentInfo* r = list.GetComponentInfo(i);
        KCFixedString<63> text;
        // The name is added only when it is non-empty, so unnamed records read as "TYPE/sub".
        text << r->componentType << "/" << r->componentSubType;
        if (!r->shortName.empty()) text << " " << r->shortName.c_str();
        out.emplace_back(text.c_str());
    }
    return out;
}

class ComponentList : public ::testing::Test {
protected:
    kvtest::ScopedSystemRoot root;
};

}  // namespace

TEST_F(ComponentList, FindAndCopyOut) {
    KCKorvelComponentInfoList list;
    EXPECT_TRUE(list.IsEmpty());
    KCKorvelComponentInfo first = Record("AAAA", "x001", "first");
    list.Add(first);
    list.Add(Record("AAAA", "x001", "second"));
    list.Add(Record("BBBB", "x002", "third", "kppi"));
    EXPECT_EQ(list.GetNumComponents(), 3u);

    KCKorvelComponentInfo out = Record("ZZZZ", "zzzz", "untouched");
    // FindComponent matches on both type and subtype and returns 0; of the two AAAA/x001 records
    // it copies the first. With no match it returns -8006 and leaves out as it was.
    EXPECT_EQ(list.FindComponent(KCFourCC("AAAA"), KCFourCC("x001"), out), 0);
    EXPECT_STREQ(out.shortName.c_str(), "first");
    EXPECT_EQ(list.FindComponent(KCFourCC("AAAA"), KCFourCC("x002"), out), -8006);
    EXPECT_STREQ(out.shortName.c_str(), "first");  // unchanged

    // IndexOfSubType ignores the type and returns the zero-based index of the match, or -1 when
    // there is none.
    EXPECT_EQ(list.IndexOfSubType(KCFourCC("x002")), 2);
    EXPECT_EQ(list.IndexOfSubType(KCFourCC("x009")), -1);

    KCKorvelComponentInfoList byType;
    byType.Add(Record("CCCC", "keep", "kept"));
    // Matches are appended after what the output list already holds, so "CCCC/keep kept" stays in
    // front.
    list.GetComponentsByType(KCFourCC("AAAA"), byType);
    EXPECT_EQ(Contents(byType), (std::vector<std::string>{"CCCC/keep kept", "AAAA/x001 first", "AAAA/x001 second"}));
    KCKorvelComponentInfoList byAffiliation;
    list.GetComponentsByAffiliation(KCFourCC("kppi"), byAffiliation);
    EXPECT_EQ(Contents(byAffiliation), (std::vector<std::string>{"BBBB/x002 third"}));
    // Copies: changing the copy leaves the list alone.
    byType.GetComponentInfo(1)->shortName = "changed";
    EXPECT_STREQ(list.GetComponentInfo(0)->shortName.c_str(), "first");
    // Into the list itself: each match once.
    list.GetComponentsByType(KCFourCC("BBBB"), list);
    // The one BBBB record is appended once, taking the count from 3 to 4; the copy just added is
    // not matched a second time.
    EXPECT_EQ(list.GetNumComponents(), 4u);

    KCKorvelComponentInfoList front;
    front.Add(Record("DDDD", "d001"));
    front.Add(Record("DDDD", "d002"));
    // The inserted records keep their own order and go ahead of the existing ones.
    byAffiliation.InsertAtFront(front);
    EXPECT_EQ(Contents(byAffiliation), (std::vector<std::string>{"DDDD/d001", "DDDD/d002", "BBBB/x002 third"}));
    byAffiliation.InsertAtFront(byAffiliation);
    // Inserting a list into itself doubles it, 3 to 6, and does not loop.
    EXPECT_EQ(byAffiliation.GetNumComponents(), 6u);
    byAffiliation.Clear();
    EXPECT_TRUE(byAffiliation.IsEmpty());

    const KCKorvelComponentInfoList copy(list);
    list.Clear();
    // The copy has storage of its own, so clearing the source leaves the copy's four records.
    EXPECT_EQ(copy.GetNumComponents(), 4u);
}

TEST_F(ComponentList, Removals) {
    KCKorvelComponentInfoList list;
    for (const char* t : {"AAAA", "BBBB", "AAAA", "CCCC"}) list.Add(Record(t, "sub1"));
    // The return value is the number of records removed; the records left keep their order.
    EXPECT_EQ(list.RemoveComponentsByType(KCFourCC("AAAA")), 2u);
    EXPECT_EQ(Contents(list), (std::vector<std::string>{"BBBB/sub1", "CCCC/sub1"}));
    EXPECT_EQ(list.RemoveComponentsByType(KCFourCC("AAAA")), 0u);

    list.RemoveAt(2);  // equal to the count: nothing
    // Indices past the end are ignored without error.
    list.RemoveAt(100);
    EXPECT_EQ(list.GetNumComponents(), 2u);
    list.RemoveAt(0);
    EXPECT_EQ(Contents(list), (std::vector<std::string>{"CCCC/sub1"}));

    list.Add(Record("DDDD", "sub2", "a"));
    list.Add(Record("EEEE", "sub2", "b"));
    // Only the first record with that subtype is removed, whatever its type.
    list.RemoveFirstBySubType(KCFourCC("sub2"));
    EXPECT_EQ(Contents(list), (std::vector<std::string>{"CCCC/sub1", "EEEE/sub2 b"}));
    list.RemoveFirstBySubType(KCFourCC("none"));
    EXPECT_EQ(list.GetNumComponents(), 2u);
}

TEST_F(ComponentList, SortOrder) {
    struct Case {
        const char* name;
        std::vector<KCKorvelComponentInfo> records;
        std::vector<std::string> sorted;
    };
    // Sort orders by short name byte by byte, then by subtype as an unsigned number, then by type.
    // For example "A" < "a" < "ab": capital letters have lower byte values, and a prefix comes
    // first.
    const Case cases[] = {
        {"names, then subtypes",
         {Record("kppi", "bbbb", "b"), Record("kppi", "zzzz", "a"), Record("kppi", "aaaa", "a")},
         {"kppi/aaaa a", "kppi/zzzz a", "kppi/bbbb b"}},
        {"byte order of names", {Record("kppi", "s001", "ab"), Record("kppi", "s002", "a"), Record("kppi", "s003", "A")},
         {"kppi/s003 A", "kppi/s002 a", "kppi/s001 ab"}},
        {"same name and subtype: by type",
         {Record("zzzz", "same", "n"), Record("aaaa", "same", "n"), Record("mmmm", "same", "n")},
         {"aaaa/same n", "mmmm/same n", "zzzz/same n"}},
        {"subtypes as unsigned numbers", {Record("kppi", "\xE0" "aaa", "n"), Record("kppi", "aaaa", "n")},
         {"kppi/aaaa n", "kppi/\xE0" "aaa n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KCKorvelComponentInfoList list;
        for (const KCKorvelComponentInfo& r : c.records) list.Add(r);
        list.Sort();
        EXPECT_EQ(Contents(list), c.sorted);
    }
    // Names are equal here, so the subtype decides; equal records are not less, and name "a" beats
    // name "b" even though subtype zzzz is above aaaa.
    EXPECT_TRUE(ComponentSortLess(Record("kppi", "aaaa", "a"), Record("kppi", "zzzz", "a")));
    EXPECT_FALSE(ComponentSortLess(Record("kppi", "aaaa", "a"), Record("kppi", "aaaa", "a")));
    EXPECT_TRUE(ComponentSortLess(Record("kppi", "zzzz", "a"), Record("kppi", "aaaa", "b")));
}

TEST_F(ComponentList, OffsetSubTypesAndChannelLayoutNames) {
    KCKorvelComponentInfoList list;
    list.Add(Record("AAAA", "ab09", "Eq"));
    list.Add(Record("BBBB", "ab09", "Comp"));
    list.Add(Record("AAAA", "zZ9a", "Gate"));
    // Each character of the subtype moves forward by the offset within the sequence 0-9, A-Z, a-z,
    // wrapping from z back to 0: "ab09" becomes "bc1A", and "zZ9a" becomes "0aAb". Only records of
    // the given type change. The short name gets a space plus the suffix; with nullptr only the
    // space is added, giving "Eq ".
    list.OffsetSubTypes(KCFourCC("AAAA"), 1, nullptr);
    list.OffsetSubTypes(KCFourCC("BBBB"), 1, "(2)");
    EXPECT_EQ(Contents(list), (std::vector<std::string>{"AAAA/bc1A Eq ", "BBBB/bc1A Comp (2)", "AAAA/0aAb Gate "}));

    KCKorvelComponentInfoList layouts;
    KCKorvelComponentInfo mono = Record("kppi", "m001", "Verb");
    // Two inputs, one of them side-chain, leave one main input, which is named Mono; two outputs
    // are named Stereo.
    mono.compProcCodeDesc.NumInputs() = 2;
    mono.compProcCodeDesc.NumSideChainInputs() = 1;  // one main input
    mono.compProcCodeDesc.NumOutputs() = 2;
    KCKorvelComponentInfo ara = mono;
    ara.shortName = "Tune";
    ara.baseName = "old";
    ara.AdditionalInfoFlags = KCKorvelComponentInfo::kARAEnabled;
    KCKorvelComponentInfo stemmed = mono;
    stemmed.shortName = "Wide";
    stemmed.stem = "Ambi";
    layouts.Add(mono);
    layouts.Add(ara);
    layouts.Add(stemmed);
    // Plain records get " Mono/Stereo" added to the short name, with baseName kept as the original
    // name; ARA-flagged records are left unchanged; a record with a stem gets the stem added
    // instead.
    layouts.AppendIOConfigNames();
    EXPECT_STREQ(layouts.GetComponentInfo(0)->shortName.c_str(), "Verb Mono/Stereo");
    EXPECT_STREQ(layouts.GetComponentInfo(0)->baseName.c_str(), "Verb");
    EXPECT_STREQ(layouts.GetComponentInfo(1)->shortName.c_str(), "Tune");  // untouched, base name included
    EXPECT_STREQ(layouts.GetComponentInfo(1)->baseName.c_str(), "old");
    EXPECT_STREQ(layouts.GetComponentInfo(2)->shortName.c_str(), "Wide Ambi");
    layouts.AppendIOConfigNames();  // the names carry their suffix already
    EXPECT_STREQ(layouts.GetComponentInfo(0)->shortName.c_str(), "Verb Mono/Stereo");
    // On the second call the short name stays the same, but baseName is overwritten with the full
    // suffixed name.
    EXPECT_STREQ(layouts.GetComponentInfo(0)->baseName.c_str(), "Verb Mono/Stereo");
}

TEST_F(ComponentList, IndexOfKey) {
    KCKorvelComponentInfoList list;
    KCKorvelComponentInfo maker = Record("kppi", "Eq4m", "Eq");
    KCKorvelComponentInfo other = Record("kppi", "Eq4m", "Eq");
    other.vendorName = "Other";
    // other now differs from maker in both vendor and the first id byte.
    other.VST_class_ID.getRawID()[0] = 1;
    list.Add(other);
    list.Add(maker);
    // The record's key is on the left: the maker's record matches without the class id.
    KCComponentKey wanted(KCFourCC("Eq4m"), KCFixedString<63>("Korvel"), other.VST_class_ID, KCFixedString<63>("x"));
    // Record 0 fails on its vendor "Other"; record 1 has vendor "Korvel", so its default id is not
    // compared. The name "x" against "Eq" is never compared either.
    EXPECT_EQ(list.IndexOfKey(wanted), 1);
    EXPECT_EQ(list.IndexOfKey(KCComponentKey(other)), 0);
    KCComponentKey otherWithoutId(other);
    otherWithoutId.SetVSTClassID(KC16BytesID());
    // For a non-maker vendor the id must match, so a cleared id finds nothing.
    EXPECT_EQ(list.IndexOfKey(otherWithoutId), -1);
}

TEST_F(ComponentList, XmlFormOfTheCaches) {
    KCKorvelComponentInfoList list;
    KCKorvelComponentInfo a = Record("kppi", "Eq4m", "Eq Four");
    a.pluginFilePath = FM::KCStPath("C:\\Plug-Ins\\Eq.bundle", false);
    // This value is wider than 32 bits, so the round trip checks that all 64 bits are kept.
    a.AdditionalInfoFlags = 0x1234567890ull;
    a.compProcCodeDesc.ProcessorFamily() = 3;
    a.compProcCodeDesc.CanRunOn() = {-1, 10, -1, 30};
    KCKorvelComponentInfo b = Record("kppi", "Cmp1", "Comp");
    b.pluginFilePath = FM::KCStPath("C:\\Plug-Ins\\Comp.bundle", false);
    list.Add(a);
    list.Add(b);

    pugi::xml_document doc;
    pugi::xml_node cache = doc.append_child("Cache");
    // WriteToXML returns the node it was given.
    EXPECT_EQ(list.WriteToXML(cache), cache);
    // An unrelated child added after the records does not become a record: exactly two are read
    // back.
    cache.append_child("SomethingElse");
    KCKorvelComponentInfoList back;
    back.ReadFromXML(cache);
    ASSERT_EQ(back.GetNumComponents(), 2u);
    scantest::ExpectSameRecord(*back.GetComponentInfo(0), a);
    scantest::ExpectSameRecord(*back.GetComponentInfo(1), b);
    EXPECT_TRUE(*back.GetComponentInfo(0) == a);
    back.ReadFromXML(cache);  // appends: the list doubles
    EXPECT_EQ(Contents(back), (std::vector<std::string>{"kppi/Eq4m Eq Four", "kppi/Cmp1 Comp", "kppi/Eq4m Eq Four",
                                                        "kppi/Cmp1 Comp"}));

    pugi::xml_document empty;
    KCKorvelComponentInfoList().WriteToXML(empty.append_child("Cache"));
    // An empty list writes no children at all.
    EXPECT_FALSE(empty.document_element().first_child());
}
