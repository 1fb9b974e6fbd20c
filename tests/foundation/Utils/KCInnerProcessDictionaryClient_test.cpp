// Tests of the inner-process dictionary client and named shared heap blocks.
#include "foundation/Utils/KCInnerProcessDictionaryClient.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/ModulesSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace kvKorvel;
using Utils::KCInnerProcessCommonPtr;
using Utils::KCInnerProcessDictionaryClient;

#if KV_BUILD == 15
// Exercises KCInnerProcessDictionaryClient and KCInnerProcessCommonPtr against a dictionary that
// kvtest::ModulesRoot installs as two modules, both, only one or none. The first module serves
// dictionary items, made through the client's create and dispose callbacks with its refcon, and
// named heap blocks counted per user. The second serves the key-value, list and named-lock tables
// that the client reaches through InterfaceFactory. With either module missing, the calls that
// need it answer an error or nothing and leave their arguments alone. In builds other than this
// one the missing-client error of a shared block is -7.
constexpr int kMissingClientError = -1012;  // the second module's load result
#else
constexpr int kMissingClientError = -7;
#endif

// Create callback for items: the value is the client's refcon plus one, so refcon 41 gives 42 and
// refcon 9 gives 10, as the tests expect.
int CreateValue(const char*, int64_t refcon, int64_t& value) {
    value = refcon + 1;
    return 0;
}
// Dispose callback with nothing to free, since the values are plain numbers.
void DisposeValue(const char*, int64_t, int64_t) {}

// Reads the file in binary mode so the report's \r\n line ends are compared exactly as written.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// With no dictionary installed, a shared block gets no memory and no users and its dispose still
// answers 0, while each item call of the client answers -2003.
TEST(InnerProcessDictionary, WithoutTheDictionaryNothingIsShared) {
    kvtest::ModulesRoot root;
    KCInnerProcessCommonPtr ptr("test:no-dictionary", 64);
    EXPECT_EQ(ptr.GetError(), kMissingClientError);
    EXPECT_EQ(ptr.GetPtr(), nullptr);
    EXPECT_EQ(ptr.GetNumUsers(), 0u);
    EXPECT_EQ(ptr.DisposePtr(), 0);
    KCInnerProcessDictionaryClient client(&CreateValue, &DisposeValue, 5);
    int64_t value = 0;
    EXPECT_EQ(client.GetDictionaryItem("test:x", value), -2003);
    EXPECT_EQ(client.GetUsageCount(), 0);
    EXPECT_EQ(client.DisposeDictionaryItem("test:x"), -2003);
    EXPECT_EQ(client.DictionaryItemIgnoreRelease("test:x"), -2003);
    fs::path report = root.DriveC() / "report.txt";
    // Even then the report file gets a block naming the two functions the dictionary lacks, while
    // the call itself answers -2003.
    EXPECT_EQ(client.ReportDictionaryItems(root.WindowsPath(report).c_str(), ""), -2003);
    EXPECT_EQ(ReadAll(report),
              "---\r\nInnerProcessDictionary does not implement GetDictionaryNumItems() or "
              "GetDictionaryItemNameFromIndex()\r\n\r\n");
}

// Items take their value from the create callback and keep the refcon of the client that made
// them.
TEST(InnerProcessDictionary, ItemsCountUsesAndKeepTheirRefCon) {
    kvtest::ModulesRoot root;
    root.InstallDictionary();
    KCInnerProcessDictionaryClient client(&CreateValue, &DisposeValue, 41);
    EXPECT_EQ(client.GetError(), 0);
    int64_t value = 0;
    ASSERT_EQ(client.GetDictionaryItem("test:item", value), 0);
    EXPECT_EQ(value, 42);
    // Getting the item raises this client's usage count to 1; the dispose below brings it back to
    // 0.
    EXPECT_EQ(client.GetUsageCount(), 1);
    int64_t refcon = 0;
    uint64_t users = 0;
    ASSERT_EQ(client.GetDictionaryItemInfo("test:item", refcon, users), 0);
    EXPECT_EQ(refcon, 41);
    EXPECT_EQ(users, 1u);
    // The dictionary writes the item's value into its second argument: the client's own
    // refcon must survive the question.
    EXPECT_EQ(client.GetRefCon(), 41);
    EXPECT_EQ(client.DisposeDictionaryItem("test:item"), 0);
    EXPECT_EQ(client.GetUsageCount(), 0);
    // With its last user gone the item no longer exists, so asking for its info fails.
    EXPECT_NE(client.GetDictionaryItemInfo("test:item", refcon, users), 0);
}

// Blocks are found by name: a second object naming the same block gets the same memory, and the
// block lives while any object holds it.
TEST(InnerProcessDictionary, SharedBlocksAreOneBlockPerNameUntilTheLastRelease) {
    kvtest::ModulesRoot root;
    root.InstallDictionary();
    KCInnerProcessCommonPtr a("test:block", 32);
    EXPECT_STREQ(a.GetPtrName().c_str(), "test:block");
    void* p = a.GetPtr();
    ASSERT_NE(p, nullptr);
    // The block is obtained once and kept, so the second GetPtr returns the same pointer without
    // adding a use.
    EXPECT_EQ(a.GetPtr(), p);  // asked once
    EXPECT_EQ(a.GetUsageCount(), 1);
    std::memset(p, 0x5A, 32);
    {
        KCInnerProcessCommonPtr b("test:block", 32);
        EXPECT_EQ(b.GetPtr(), p);
        // GetNumUsers counts every holder of the name, here a and b.
        EXPECT_EQ(a.GetNumUsers(), 2u);
    }
    // b's destructor released only its own use, so the bytes written through a are still in place.
    EXPECT_EQ(a.GetNumUsers(), 1u);
    EXPECT_EQ(static_cast<unsigned char*>(p)[31], 0x5A);  // still there
    EXPECT_EQ(a.DisposePtr(), 0);
    EXPECT_EQ(a.GetNumUsers(), 0u);
    EXPECT_EQ(a.DisposePtr(), 0);  // nothing held any more
    // A name of 300 characters is kept to 255.
    KCInnerProcessCommonPtr longName(std::string(300, 'n').c_str(), 8);
    EXPECT_EQ(longName.GetPtrName().size(), 255u);
}

// Copies of an object holding a shared block each release it once, never twice.
TEST(InnerProcessDictionary, CopiesOfASharedBlockReleaseOnceEach) {
    kvtest::ModulesRoot root;
    root.InstallDictionary();
    KCInnerProcessCommonPtr original("test:copied", 16);
    void* p = original.GetPtr();
    ASSERT_NE(p, nullptr);
    {
        // A copy takes a use of its own, raising the users to 2, so copy and original each release
        // once.
        KCInnerProcessCommonPtr copy(original);
        EXPECT_EQ(copy.GetPtr(), p);
        EXPECT_EQ(original.GetNumUsers(), 2u);
        KCInnerProcessCommonPtr assigned("test:other", 8);
        ASSERT_NE(assigned.GetPtr(), nullptr);
        // Assignment first releases the target's old block, "test:other", of which it was the only
        // user, then takes a use of the source's block.
        assigned = original;
        EXPECT_EQ(assigned.GetPtr(), p);
        EXPECT_EQ(original.GetNumUsers(), 3u);
        KCInnerProcessCommonPtr other("test:other", 8);
        EXPECT_EQ(other.GetNumUsers(), 0u);  // "test:other" was released by the assignment
        // Self-assignment neither releases nor adds a use: the count stays at 3.
        assigned = assigned;
        EXPECT_EQ(original.GetNumUsers(), 3u);
    }
    // Leaving the scope released the uses of copy and assigned, one each, down to the original's.
    EXPECT_EQ(original.GetNumUsers(), 1u);
    EXPECT_EQ(original.DisposePtr(), 0);
    EXPECT_EQ(original.GetNumUsers(), 0u);
}

// Each report call appends one block to the file: a "---" line, followed by " !" and the tag when
// the tag is not empty, then each item's name, value, refcon and user count, then an empty line.
TEST(InnerProcessDictionary, ReportAppendsOneBlockPerCall) {
    kvtest::ModulesRoot root;
    root.InstallDictionary();
    KCInnerProcessDictionaryClient client(&CreateValue, &DisposeValue, 9);
    int64_t value = 0;
    ASSERT_EQ(client.GetDictionaryItem("test:reported", value), 0);
    fs::path report = root.DriveC() / "report.txt";
    std::string path = root.WindowsPath(report);
    EXPECT_EQ(client.ReportDictionaryItems(path.c_str(), ""), 0);
    EXPECT_EQ(client.ReportDictionaryItems(path.c_str(), "second"), 0);
    // The reported value 10 is refcon 9 plus one, from CreateValue.
    EXPECT_EQ(ReadAll(report),
              "---\r\ntest:reported: \r\n    value: 10\r\n    refcon: 9\r\n    num-users: 1\r\n\r\n"
              "--- !second\r\ntest:reported: \r\n    value: 10\r\n    refcon: 9\r\n    num-users: 1\r\n\r\n");
    // A file that cannot be opened takes nothing; the result is still the dictionary's.
    EXPECT_EQ(client.ReportDictionaryItems("C:\\no\\such\\folder\\report.txt", "x"), 0);
    client.DisposeDictionaryItem("test:reported");
}

#if KV_BUILD == 15

// With only the first module installed, the client's error is -1012, no table interface is
// available and table calls do nothing, while items and shared blocks still work.
TEST(InnerProcessDictionary2, OnlyTheFirstModule) {
    kvtest::ModulesRoot root;
    root.InstallDictionary(true, false);
    KCInnerProcessDictionaryClient client;
    EXPECT_EQ(client.GetError(), -1012);
    EXPECT_FALSE(client.IsInterfaceAvailable("KCIPDKeyValue"));
    EXPECT_FALSE(client.HasKey("test:any"));
    bool b = true;
    client.GetBoolValue("test:any", b, false);
    EXPECT_TRUE(b);  // nothing called: the variable keeps its value
    // AddToValue answers 0 when there is no table to reach.
    EXPECT_EQ(client.AddToValue("test:n", 1), 0);
    KCInnerProcessCommonPtr ptr("test:first-only", 8);
    EXPECT_NE(ptr.GetPtr(), nullptr);  // the items still work
    EXPECT_EQ(ptr.DisposePtr(), 0);
    void* const* table = nullptr;
    // Without the second module the factory hands out no table and answers -2003.
    EXPECT_EQ(client.InterfaceFactory("KCIPDKeyValue", &table), -2003);

    // Without the tables every call answers "nothing" and touches nothing.
    KCFixedString<31> text("keep");
    client.PushListItem("test:l", "x");
    client.PushListItemFront("test:l", "x");
    client.ClearList("test:l");
    client.SetStringValue("test:k", "abc", 3);
    // Each query answers its empty value (0, false) and leaves the given text untouched.
    EXPECT_EQ(client.GetListSize("test:l"), 0u);
    EXPECT_FALSE(client.GetListItemAt("test:l", 0, text));
    EXPECT_STREQ(text.c_str(), "keep");
    EXPECT_FALSE(client.InsertListItem("test:l", 0, "x"));
    EXPECT_EQ(client.RemoveListItems("test:l", "x"), 0);
    EXPECT_FALSE(client.RemoveListItemAt("test:l", 0));
    EXPECT_FALSE(client.CopyList("test:l", "test:m"));
    EXPECT_FALSE(client.RenameList("test:l", "test:m"));
    EXPECT_FALSE(client.RenameKey("test:k", "test:j"));
    EXPECT_EQ(client.CountKeysWithPrefix("test:", 5), 0u);
}

// With only the second module the client itself reports no error, item calls fail with -2003 and
// key-value calls work.
TEST(InnerProcessDictionary2, OnlyTheSecondModule) {
    kvtest::ModulesRoot root;
    root.InstallDictionary(false, true);
    KCInnerProcessDictionaryClient client(&CreateValue, &DisposeValue, 1);
    EXPECT_EQ(client.GetError(), 0);
    int64_t value = 0;
    EXPECT_EQ(client.GetDictionaryItem("test:x", value), -2003);
    client.SetBoolValue("test:only-second", true);
    EXPECT_TRUE(client.HasKey("test:only-second"));
}

// Six table names are reported available; unknown names and a null name answer false.
TEST(InnerProcessDictionary2, Interfaces) {
    kvtest::ModulesRoot root;
    root.InstallDictionary();
    KCInnerProcessDictionaryClient client;
    for (const char* name : {"KCIPDKeyValue", "KCIPDList", "KCIPDKeyValue2", "KCIPDKeyValue3", "KCIPDList3",
                             "KCIPDKeyValue4"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(client.IsInterfaceAvailable(name));
    }
    EXPECT_FALSE(client.IsInterfaceAvailable("KCIPDList2"));  // obtained, never reported
    EXPECT_FALSE(client.IsInterfaceAvailable("KCIPDOther"));
    EXPECT_FALSE(client.IsInterfaceAvailable(nullptr));
    void* const* table = nullptr;
    // KCIPDList2 can still be had from the factory though it is not reported as available.
    EXPECT_EQ(client.InterfaceFactory("KCIPDList2", &table), 0);
    EXPECT_NE(table, nullptr);
}

// Values written by one client are read by another, because both reach the same dictionary.
TEST(InnerProcessDictionary2, ValuesAcrossClients) {
    kvtest::ModulesRoot root;
    root.InstallDictionary();
    KCInnerProcessDictionaryClient writer, reader;
    bool b = false;
    // ReadBoolValue leaves the variable alone for a missing key, while GetBoolValue writes the
    // default into it.
    reader.ReadBoolValue("test:bool", b);
    EXPECT_FALSE(b);
    reader.GetBoolValue("test:bool", b, true);
    EXPECT_TRUE(b);  // the default
    // Once the key exists, the stored false wins over the default true.
    writer.SetBoolValue("test:bool", false);
    reader.GetBoolValue("test:bool", b, true);
    EXPECT_FALSE(b);
    writer.SetDoubleValue("test:double", 2.5);
    double d = 0;
    reader.ReadDoubleValue("test:double", d);
    EXPECT_EQ(d, 2.5);
    int32_t i = 7;
    reader.GetInt32Value("test:missing", i, -3);
    EXPECT_EQ(i, -3);
    // Increment and decrement return the new value, and a missing counter starts at 0, so the
    // first increment answers 1.
    EXPECT_EQ(reader.IncrementValue("test:counter"), 1);
    EXPECT_EQ(writer.IncrementValue("test:counter"), 2);
    EXPECT_EQ(writer.DecrementValue("test:counter"), 1);
    writer.RemoveKey("test:bool");
    EXPECT_FALSE(reader.HasKey("test:bool"));

    // A text is cut to the capacity of the receiving string: 63 characters of 70.
    std::string seventy(70, 'v');
    writer.SetStringValue("test:text", seventy.c_str());
    KCFixedString<63> text;
    EXPECT_TRUE(reader.GetStringValue("test:text", text));
    EXPECT_EQ(std::string(text.c_str()), seventy.substr(0, 63));
    KCFixedString<63> untouched("keep");
    // A missing key answers false and leaves the text as it was, unless a default is given, which
    // is then copied in.
    EXPECT_FALSE(reader.GetStringValue("test:none", untouched));
    EXPECT_STREQ(untouched.c_str(), "keep");
    reader.GetStringValue("test:none", untouched, "fallback");
    EXPECT_STREQ(untouched.c_str(), "fallback");

    writer.SetStringValue("test:p:1", "a");
    writer.SetStringValue("test:p:2", "b");
    // Length 7 covers exactly "test:p:", so both p keys go, while test:text shares only "test:"
    // and stays.
    writer.RemoveKeysWithPrefix("test:p:", 7);
    EXPECT_FALSE(reader.HasKey("test:p:1"));
    EXPECT_FALSE(reader.HasKey("test:p:2"));
    EXPECT_TRUE(reader.HasKey("test:text"));
}

// Items leave the list from the front, first pushed first out, and Pop and Peek cut what they copy
// to the receiving text's capacity.
TEST(InnerProcessDictionary2, Lists) {
    kvtest::ModulesRoot root;
    root.InstallDictionary();
    KCInnerProcessDictionaryClient client;
    void* const* list = nullptr;
    ASSERT_EQ(client.InterfaceFactory("KCIPDList", &list), 0);
    // The first entry of the list table appends an item and is called directly here to store a
    // text longer than the receiving buffer.
    auto push = reinterpret_cast<void (*)(const char*, const char*)>(list[0]);  // the stand-in's append
    client.CreateList("test:list");
    std::string long600(600, 'm');
    push("test:list", long600.c_str());
    push("test:list", "short");
    KCFixedString<511> item;
    EXPECT_TRUE(client.PeekListItem("test:list", item));
    EXPECT_EQ(item.size(), 511u);  // the whole buffer: capacity + 1 bytes, cut at 511
    EXPECT_TRUE(client.PopListItem("test:list", item));
    // Pop copies the same 511-character cut and removes the whole item, so the next pop answers
    // "short".
    EXPECT_EQ(std::string(item.c_str()), long600.substr(0, 511));
    EXPECT_TRUE(client.PopListItem("test:list", item));
    EXPECT_STREQ(item.c_str(), "short");
    EXPECT_FALSE(client.PopListItem("test:list", item));
    push("test:list", "again");
    client.DeleteList("");  // calls nothing
    client.DeleteList(nullptr);
    // Neither the empty nor the null name deleted anything, so "again" is still in the list.
    EXPECT_TRUE(client.PeekListItem("test:list", item));
    client.DeleteList("test:list");
    EXPECT_FALSE(client.PeekListItem("test:list", item));
}

// Joins a list's items with commas by reading positions 0, 1, 2 and on until GetListItemAt fails,
// so a missing or empty list gives an empty string and items over 63 characters come back cut.
std::string Items(KCInnerProcessDictionaryClient& client, const char* list) {
    std::string all;
    KCFixedString<63> item;
    for (uint64_t i = 0; client.GetListItemAt(list, i, item); ++i)
        all.append(all.empty() ? "" : ",").append(item.c_str());
    return all;
}

// Positions count from the front, which PushListItemFront extends and PopListItem takes from. A
// second client reads every result back through the dictionary.
TEST(InnerProcessDictionary2, ListsByPosition) {
    kvtest::ModulesRoot root;
    root.InstallDictionary();
    KCInnerProcessDictionaryClient client, other;
    EXPECT_EQ(client.GetListSize("test:pos"), 0u);
    client.PushListItem("test:pos", "b");
    client.PushListItem("test:pos", "c");
    client.PushListItemFront("test:pos", "a");
    EXPECT_EQ(other.GetListSize("test:pos"), 3u);
    EXPECT_EQ(Items(other, "test:pos"), "a,b,c");
    KCFixedString<63> item("keep");
    // Index 3 is past the end of a three-item list: the read fails and the text keeps "keep".
    EXPECT_FALSE(other.GetListItemAt("test:pos", 3, item));
    EXPECT_STREQ(item.c_str(), "keep");
    EXPECT_TRUE(client.PopListItem("test:pos", item));
    EXPECT_STREQ(item.c_str(), "a");  // the front is the next item

    // An insert at any index from 0 up to the size succeeds, the size itself appending. A larger
    // index, a missing list or a missing name fails and changes nothing.
    struct Insert {
        const char* list;
        uint64_t index;
        const char* item;
        bool inserted;
        const char* after;
    } inserts[] = {
        {"test:pos", 0, "first", true, "first,b,c"},
        {"test:pos", 2, "mid", true, "first,b,mid,c"},
        {"test:pos", 4, "end", true, "first,b,mid,c,end"},  // the size appends
        {"test:pos", 6, "past", false, "first,b,mid,c,end"},
        {"test:none", 0, "x", false, ""},  // no such list
        {"", 0, "x", false, ""},           // no name: nothing is called
        {nullptr, 0, "x", false, ""},
    };
    // After "a" was popped the list is b,c: "first" at 0 gives first,b,c, "mid" at 2 gives
    // first,b,mid,c, "end" at 4 appends, and 6 is past the size of 5.
    for (const Insert& c : inserts) {
        SCOPED_TRACE(std::string(c.list ? c.list : "(null)") + " @" + std::to_string(c.index));
        EXPECT_EQ(client.InsertListItem(c.list, c.index, c.item), c.inserted);
        // Items is called only for a named list.
        if (c.list) {
            EXPECT_EQ(Items(other, c.list), c.after);
        }
    }

    // Removal by value, with and without a limit, and by position.
    for (const char* x : {"x", "y", "x", "x"})
        client.PushListItem("test:pos", x);
    // Three x's were pushed; with a limit of 2 the first two from the front go, leaving
    // first,b,mid,c,end,y,x.
    EXPECT_EQ(client.RemoveListItems("test:pos", "x", 2), 2);
    EXPECT_EQ(Items(other, "test:pos"), "first,b,mid,c,end,y,x");
    client.PushListItemFront("test:pos", "x");
    // Without a limit every match goes, the x pushed to the front and the one left at the back, so
    // 2.
    EXPECT_EQ(client.RemoveListItems("test:pos", "x"), 2);
    EXPECT_EQ(client.RemoveListItems("test:pos", "x"), 0);
    EXPECT_EQ(client.RemoveListItems("", "x"), 0);
    // The list is first,b,mid,c,end,y: position 2 drops mid, and position 5 is past the five items
    // then left.
    EXPECT_TRUE(client.RemoveListItemAt("test:pos", 2));
    EXPECT_FALSE(client.RemoveListItemAt("test:pos", 5));
    EXPECT_EQ(Items(other, "test:pos"), "first,b,c,end,y");

    // Copy, rename and clear; copies are independent of their source.
    EXPECT_TRUE(client.CopyList("test:pos", "test:copy"));
    EXPECT_TRUE(client.RemoveListItemAt("test:copy", 0));
    EXPECT_EQ(Items(other, "test:pos"), "first,b,c,end,y");
    EXPECT_EQ(Items(other, "test:copy"), "b,c,end,y");
    // Copying from a missing list fails and leaves the existing target as it was.
    EXPECT_FALSE(client.CopyList("test:none", "test:copy"));
    EXPECT_EQ(Items(other, "test:copy"), "b,c,end,y");
    // Renaming moves the items, so the old name has no list afterwards and a second rename of it
    // fails.
    EXPECT_TRUE(client.RenameList("test:copy", "test:renamed"));
    EXPECT_EQ(other.GetListSize("test:copy"), 0u);
    EXPECT_EQ(Items(other, "test:renamed"), "b,c,end,y");
    EXPECT_FALSE(client.RenameList("test:copy", "test:renamed"));
    client.ClearList("test:renamed");
    EXPECT_EQ(other.GetListSize("test:renamed"), 0u);
    EXPECT_FALSE(other.GetListItemAt("test:renamed", 0, item));
    client.DeleteList("test:pos");
    client.DeleteList("test:renamed");
}

// An item read by position fills the whole buffer of the text: capacity + 1 bytes.
TEST(InnerProcessDictionary2, ItemByPositionIsCutAtTheCapacity) {
    kvtest::ModulesRoot root;
    root.InstallDictionary();
    KCInnerProcessDictionaryClient client;
    const std::string exact(15, 'e'), longer(40, 'l');
    client.PushListItem("test:cut", exact.c_str());
    client.PushListItem("test:cut", longer.c_str());
    KCFixedString<15> item;
    ASSERT_TRUE(client.GetListItemAt("test:cut", 0, item));
    // 15 characters fit a KCFixedString<15> exactly, while the 40-character item is cut to 15.
    EXPECT_EQ(std::string(item.c_str()), exact);
    ASSERT_TRUE(client.GetListItemAt("test:cut", 1, item));
    EXPECT_EQ(std::string(item.c_str()), longer.substr(0, 15));
    EXPECT_EQ(item.size(), 15u);
    client.DeleteList("test:cut");
}

// Renaming onto an existing key replaces the value there; renaming a key that no longer exists
// fails and creates nothing.
TEST(InnerProcessDictionary2, RenamedKeysCountedTextsAndPrefixCounts) {
    kvtest::ModulesRoot root;
    root.InstallDictionary();
    KCInnerProcessDictionaryClient client, other;
    client.SetDoubleValue("test:r:old", 1.5);
    client.SetBoolValue("test:r:taken", true);
    EXPECT_TRUE(client.RenameKey("test:r:old", "test:r:taken"));  // replaces the value there
    EXPECT_FALSE(other.HasKey("test:r:old"));
    double d = 0;
    other.ReadDoubleValue("test:r:taken", d);
    EXPECT_EQ(d, 1.5);
    EXPECT_FALSE(client.RenameKey("test:r:old", "test:r:new"));
    EXPECT_FALSE(other.HasKey("test:r:new"));

    // Counted texts: exactly the given bytes, whatever the characters after them.
    struct Counted {
        const char* text;
        size_t length;
        const char* read;
    } counted[] = {
        {"abcdef", 3, "abc"},
        {"abcdef", 0, ""},
        {"ab\0cd", 5, "ab"},  // stored whole; a read ends at the zero byte
    };
    for (const Counted& c : counted) {
        SCOPED_TRACE(c.read);
        // Each case overwrites the same key, and the text starts as "stale" so a read that wrote
        // nothing would show.
        client.SetStringValue("test:r:text", c.text, c.length);
        KCFixedString<31> text("stale");
        EXPECT_TRUE(other.GetStringValue("test:r:text", text));
        EXPECT_STREQ(text.c_str(), c.read);
    }

    // Prefixes are counted over their counted length, not up to a zero byte.
    client.SetInt32Value("test:r:p1", 1);
    client.SetInt32Value("test:r:p2", 2);
    client.SetInt32Value("test:r:q", 3);
    // Only the first length characters of the prefix are compared, so "test:r:pXYZ" with length 8
    // counts as "test:r:p".
    struct Prefix {
        const char* prefix;
        size_t length;
        uint64_t count;
    } prefixes[] = {
        {"test:r:p", 8, 2},
        {"test:r:", 7, 5},  // p1, p2, q, taken, text
        {"test:r:pXYZ", 8, 2},
        {"test:zz", 7, 0},
        {"test:r:p1", 9, 1},
    };
    for (const Prefix& c : prefixes) {
        SCOPED_TRACE(std::string(c.prefix, c.length));
        EXPECT_EQ(other.CountKeysWithPrefix(c.prefix, c.length), c.count);
    }
    client.RemoveKeysWithPrefix("test:r:", 7);
    EXPECT_EQ(other.CountKeysWithPrefix("test:r:", 7), 0u);
}

// A named lock held by one client makes TryLockNamed fail for a client on another thread, since
// the lock is shared across the process.
TEST(InnerProcessDictionary2, NamedLocksAreProcessWide) {
    kvtest::ModulesRoot root;
    root.InstallDictionary();
    KCInnerProcessDictionaryClient holder;
    holder.LockNamed("test:lock");
    bool other = true;
    std::thread([&] { other = KCInnerProcessDictionaryClient().TryLockNamed("test:lock"); }).join();
    EXPECT_FALSE(other);
    holder.UnlockNamed("test:lock");
    // A counted name is cut at 127 characters: both spellings name one lock.
    std::string longName(200, 'L');
    holder.LockNamed(longName.c_str(), longName.size());
    std::thread([&] {
        other = KCInnerProcessDictionaryClient().TryLockNamed(std::string(127, 'L').c_str());
    }).join();
    EXPECT_FALSE(other);
    // The unlock's length of 150 is cut at 127 as well, so it frees the same lock and the last
    // thread can take and release it.
    holder.UnlockNamed(longName.c_str(), 150);
    std::thread([&] {
        KCInnerProcessDictionaryClient c;
        other = c.TryLockNamed(std::string(127, 'L').c_str());
        if (other)
            c.UnlockNamed(std::string(127, 'L').c_str());
    }).join();
    EXPECT_TRUE(other);
}

#endif

}  // namespace
