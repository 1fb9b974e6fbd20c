// tests/shell/scan/ScanTestSupport.h: helpers of the scan tests: whole-record comparison,
// XML trees compared element by element, golden files.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "shell/scan/KCKorvelComponentInfo.h"

namespace scantest {

using namespace kvKorvel;

/// Every member of two records, the path by its text (two unset paths count as the
/// same), the descriptor with its lists and the text kept empty in the layout included.
inline void ExpectSameRecord(const KCKorvelComponentInfo& a, const KCKorvelComponentInfo& b) {
    EXPECT_EQ(a.PluginType, b.PluginType);
    EXPECT_STREQ(a.pluginFilePath.GetNativePathString().c_str(), b.pluginFilePath.GetNativePathString().c_str());
    EXPECT_EQ(a.pluginFilePath.IsValid(), b.pluginFilePath.IsValid());
    EXPECT_EQ(a.componentType.Value(), b.componentType.Value());
    EXPECT_EQ(a.componentSubType.Value(), b.componentSubType.Value());
    EXPECT_EQ(a.componentAffiliation.Value(), b.componentAffiliation.Value());
    EXPECT_STREQ(a.shortName.c_str(), b.shortName.c_str());
    EXPECT_STREQ(a.baseName.c_str(), b.baseName.c_str());
    EXPECT_TRUE(a.pluginInternalVersion == b.pluginInternalVersion);
    EXPECT_TRUE(a.pluginAPIVersion == b.pluginAPIVersion);
    EXPECT_EQ(a.ePluginInstanceType, b.ePluginInstanceType);
    EXPECT_TRUE(a.compProcCodeDesc == b.compProcCodeDesc);
    EXPECT_STREQ(a.vendorName.c_str(), b.vendorName.c_str());
    EXPECT_STREQ(a.categoryName.c_str(), b.categoryName.c_str());
    EXPECT_TRUE(a.VST_class_ID == b.VST_class_ID);
    EXPECT_STREQ(a.reservedName.c_str(), b.reservedName.c_str());
    EXPECT_TRUE(a.pluginExternalVersion == b.pluginExternalVersion);
    EXPECT_EQ(a.AdditionalInfoFlags, b.AdditionalInfoFlags);
    EXPECT_EQ(a.OffluxDisabledHandle, b.OffluxDisabledHandle);
    EXPECT_STREQ(a.stem.c_str(), b.stem.c_str());
}

/// Two element trees: the same element names in the same order, the same texts (an
/// element without text equals one with an empty text) and the same attributes. Texts of
/// elements named in skipText are not compared.
inline void ExpectSameTree(pugi::xml_node expected, pugi::xml_node actual, const std::string& where = "",
                           const std::vector<std::string>& skipText = {}) {
    const std::string here = where + "/" + expected.name();
    ASSERT_STREQ(expected.name(), actual.name()) << here;
    if (std::find(skipText.begin(), skipText.end(), expected.name()) == skipText.end()) {
        EXPECT_STREQ(expected.text().get(), actual.text().get()) << here;
    }
    pugi::xml_attribute ea = expected.first_attribute(), aa = actual.first_attribute();
    for (; ea && aa; ea = ea.next_attribute(), aa = aa.next_attribute()) {
        EXPECT_STREQ(ea.name(), aa.name()) << here;
        EXPECT_STREQ(ea.value(), aa.value()) << here;
    }
    EXPECT_EQ(!ea, !aa) << here << ": attribute counts differ";
    pugi::xml_node e = expected.first_child(), a = actual.first_child();
    auto skipData = [](pugi::xml_node& n) {
        while (n && n.type() != pugi::node_element) n = n.next_sibling();
    };
    skipData(e);
    skipData(a);
    while (e && a) {
        ExpectSameTree(e, a, here, skipText);
        e = e.next_sibling();
        a = a.next_sibling();
        skipData(e);
        skipData(a);
    }
    EXPECT_FALSE(e) << here << ": missing element " << e.name();
    EXPECT_FALSE(a) << here << ": unexpected element " << a.name();
}

/// Loads a golden file of the fixtures folder; the test fails when it does not parse.
inline void LoadGolden(const char* name, pugi::xml_document& document) {
    const std::string path = std::string(KV_SCAN_FIXTURES_DIR) + "/" + name;
    const pugi::xml_parse_result result = document.load_file(path.c_str());
    ASSERT_TRUE(result) << path << ": " << result.description();
}

}  // namespace scantest
