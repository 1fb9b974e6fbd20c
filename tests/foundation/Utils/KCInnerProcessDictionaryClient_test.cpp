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
constexpr int kMissingClientError = -1012;  // the second module's load result
#else
constexpr int kMissingClientError = -7;
#endif

int CreateValue(const char*, int64_t refcon, int64_t& value) {
    value = refcon + 1;
    return 0;
}
void DisposeValue(const char*, int64_t, int64_t) {}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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
    EXPECT_EQ(client.ReportDictionaryItems(root.WindowsPath(report).c_str(), ""), -2003);
    EXPECT_EQ(ReadAll(report),
              "---\r\nInnerProcessDictionary does not implement GetDictionaryNumItems() or "
              "GetDictionaryItemNameFromIndex()\r\n\r\n");
}

TEST(InnerProcessDictionary, ItemsCountUsesAndKeepTheirRefCon) {
    kvtest::ModulesRoot root;
    root.InstallDictionary();
    KCInnerProcessDictionaryClient client(&CreateValue, &DisposeValue, 41);
    EXPECT_EQ(client.GetError(), 0);
    int64_t value = 0;
    ASSERT_EQ(client.GetDictionaryItem("test:item", value), 0);
    EXPECT_EQ(value, 42);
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
    EXPECT_NE(client.GetDictionaryItemInfo("test:item", refcon, users), 0);
}

TEST(InnerProcessDictionary, SharedBlocksAreOneBlockPerNameUntilTheLastRelease) {
    kvtest::ModulesRoot root;
    root.InstallDictionary();
    KCInnerProcessCommonPtr a("test:block", 32);
    EXPECT_STREQ(a.GetPtrName().c_str(), "test:block");
    void* p = a.GetPtr();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(a.GetPtr(), p);  // asked once
    EXPECT_EQ(a.GetUsageCount(), 1);
    std::memset(p, 0x5A, 32);
    {
        KCInnerProcessCommonPtr b("test:block", 32);
        EXPECT_EQ(b.GetPtr(), p);
        EXPECT_EQ(a.GetNumUsers(), 2u);
    }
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
        KCInnerProcessCommonPtr copy(original);
        EXPECT_EQ(copy.GetPtr(), p);
        EXPECT_EQ(original.GetNumUsers(), 2u);
        KCInnerProcessCommonPtr assigned("test:other", 8);
        ASSERT_NE(assigned.GetPtr(), nullptr);
        assigned = original;
        EXPECT_EQ(assigned.GetPtr(), p);
        EXPECT_EQ(original.GetNumUsers(), 3u);
        KCInnerProcessCommonPtr other("test:other", 8);
        EXPECT_EQ(other.GetNumUsers(), 0u);  // "test:other" was released by the assignment
        assigned = assigned;
        EXPECT_EQ(original.GetNumUsers(), 3u);
    }
    EXPECT_EQ(original.GetNumUsers(), 1u);
    EXPECT_EQ(original.DisposePtr(), 0);
    EXPECT_EQ(original.GetNumUsers(), 0u);
}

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
    EXPECT_EQ(ReadAll(report),
              "---\r\ntest:reported: \r\n    value: 10\r\n    refcon: 9\r\n    num-users: 1\r\n\r\n"
              "--- !second\r\ntest:reported: \r\n    value: 10\r\n    refcon: 9\r\n    num-users: 1\r\n\r\n");
    // A file that cannot be opened takes nothing; the result is still the dictionary's.
    EXPECT_EQ(client.ReportDictionaryItems("C:\\no\\such\\folder\\report.txt", "x"), 0);
    client.DisposeDictionaryItem("test:reported");
}

#if KV_BUILD == 15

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
    EXPECT_EQ(client.AddToValue("test:n", 1), 0);
    KCInnerProcessCommonPtr ptr("test:first-only", 8);
    EXPECT_NE(ptr.GetPtr(), nullptr);  // the items still work
    EXPECT_EQ(ptr.DisposePtr(), 0);
    void* const* table = nullptr;
    EXPECT_EQ(client.InterfaceFactory("KCIPDKeyValue", &table), -2003);
}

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
    EXPECT_EQ(client.InterfaceFactory("KCIPDList2", &table), 0);
    EXPECT_NE(table, nullptr);
}

TEST(InnerProcessDictionary2, ValuesAcrossClients) {
    kvtest::ModulesRoot root;
    root.InstallDictionary();
    KCInnerProcessDictionaryClient writer, reader;
    bool b = false;
    reader.ReadBoolValue("test:bool", b);
    EXPECT_FALSE(b);
    reader.GetBoolValue("test:bool", b, true);
    EXPECT_TRUE(b);  // the default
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
    EXPECT_FALSE(reader.GetStringValue("test:none", untouched));
    EXPECT_STREQ(untouched.c_str(), "keep");
    reader.GetStringValue("test:none", untouched, "fallback");
    EXPECT_STREQ(untouched.c_str(), "fallback");

    writer.SetStringValue("test:p:1", "a");
    writer.SetStringValue("test:p:2", "b");
    writer.RemoveKeysWithPrefix("test:p:", 7);
    EXPECT_FALSE(reader.HasKey("test:p:1"));
    EXPECT_FALSE(reader.HasKey("test:p:2"));
    EXPECT_TRUE(reader.HasKey("test:text"));
}

TEST(InnerProcessDictionary2, Lists) {
    kvtest::ModulesRoot root;
    root.InstallDictionary();
    KCInnerProcessDictionaryClient client;
    void* const* list = nullptr;
    ASSERT_EQ(client.InterfaceFactory("KCIPDList", &list), 0);
    auto push = reinterpret_cast<void (*)(const char*, const char*)>(list[0]);  // the stand-in's append
    client.CreateList("test:list");
    std::string long600(600, 'm');
    push("test:list", long600.c_str());
    push("test:list", "short");
    KCFixedString<511> item;
    EXPECT_TRUE(client.PeekListItem("test:list", item));
    EXPECT_EQ(item.size(), 511u);  // the whole buffer: capacity + 1 bytes, cut at 511
    EXPECT_TRUE(client.PopListItem("test:list", item));
    EXPECT_EQ(std::string(item.c_str()), long600.substr(0, 511));
    EXPECT_TRUE(client.PopListItem("test:list", item));
    EXPECT_STREQ(item.c_str(), "short");
    EXPECT_FALSE(client.PopListItem("test:list", item));
    push("test:list", "again");
    client.DeleteList("");  // calls nothing
    client.DeleteList(nullptr);
    EXPECT_TRUE(client.PeekListItem("test:list", item));
    client.DeleteList("test:list");
    EXPECT_FALSE(client.PeekListItem("test:list", item));
}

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
