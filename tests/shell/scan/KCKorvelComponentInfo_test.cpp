// tests/shell/scan/KCKorvelComponentInfo_test.cpp: the component description's defaults and
// the name tables of enumerated values.
#include "shell/scan/KCKorvelComponentInfo.h"

#include <gtest/gtest.h>

#include <string>

using namespace kvKorvel;

TEST(KCKorvelComponentInfo, NewDescriptionHasUnknownTypeAndMakersAffiliation) {
    const KCKorvelComponentInfo info;
    EXPECT_EQ(info.componentType.Value(), 0x3F3F3F3Fu);     // '????'
    EXPECT_EQ(info.componentSubType.Value(), 0x3F3F3F3Fu);  // '????'
    EXPECT_EQ(info.componentAffiliation.Value(), 0x6B734B56u);  // 'ksKV'
}

TEST(AddNameToEnumMap, AddsCutsAndReplaces) {
    KTEnumNameMap table;
    EXPECT_FALSE(AddNameToEnumMap(table, nullptr, 7));
    EXPECT_TRUE(table.empty());

    EXPECT_TRUE(AddNameToEnumMap(table, "eInitPlugin", 1));
    EXPECT_TRUE(AddNameToEnumMap(table, "eInitPlugin", 2));  // an existing name gets the new value
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.begin()->second, 2);

    const std::string longName(70, 'n');
    EXPECT_TRUE(AddNameToEnumMap(table, longName.c_str(), 3));
    const KCFixedString<63> cut(std::string(63, 'n').c_str());
    ASSERT_EQ(table.count(cut), 1u);  // stored under its first 63 characters
    EXPECT_EQ(table.at(cut), 3);
}

TEST(AddNameToEnumMap, NamesAreCaseSensitiveAndOrderedByBytes) {
    KTEnumNameMap table;
    AddNameToEnumMap(table, "b", 1);
    AddNameToEnumMap(table, "B", 2);
    AddNameToEnumMap(table, "a", 3);
    ASSERT_EQ(table.size(), 3u);
    auto it = table.begin();
    EXPECT_STREQ(it->first.c_str(), "B");
    EXPECT_STREQ((++it)->first.c_str(), "a");
    EXPECT_STREQ((++it)->first.c_str(), "b");
}
