// Tests of the feature flags: read once per process from "FeatureFlags.yaml" and shared
// through the inner-process dictionary. Build 15 only.
#include "shell/library/KCFeatureFlagsScanner.h"

#if KV_BUILD == 15
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "foundation/Utils/KCInnerProcessDictionaryClient.h"
#include "tests/support/ModulesSupport.h"

namespace {

using namespace kvKorvel;

// The flags file in root's preferences folder is replaced with body each time.
void WriteFlags(const kvtest::ModulesRoot& root, const std::string& body) {
    std::ofstream(root.PreferencesFolder() / "FeatureFlags.yaml") << body;
}

// When the parameter is true, SetUp installs the dictionary before any scanner exists.
class FeatureFlags : public ::testing::TestWithParam<bool> {  // with the dictionary or not
protected:
    void SetUp() override {
        if (GetParam())
            root.InstallDictionary();
    }
    kvtest::ModulesRoot root;
};

TEST_P(FeatureFlags, ValuesAndDefaults) {
    WriteFlags(root,
               "FeatureFlags:\n"
               "  Upper: YES\n  Lower: on\n  Off: Off\n  Number: 1\n  Word: enabled\n  Nope: no\n"
               "  Long: " + std::string(70, 'x') + "\n"
               "  Listed: [1, 2]\n"
               "Other:\n  Outside: Yes\n");
    KCFeatureFlagsScanner scanner;
    // With a readable file, WasRead is true only when the dictionary is installed.
    EXPECT_EQ(scanner.WasRead(), GetParam());
    // "YES" and "on" count as on regardless of letter case, and "Off" and "no" count as off. "1"
    // and "enabled" are neither, so the default is returned. So is it for Missing. Outside sits
    // under another top-level key and is not a flag.
    struct Case {
        const char* name;
        bool def;
        bool expected;
    } cases[] = {
        {"Upper", false, true},   {"Lower", false, true},  {"Off", true, false},
        {"Nope", true, false},    {"Number", false, false}, {"Number", true, true},
        {"Word", true, true},     {"Word", false, false},  {"Missing", true, true},
        {"Missing", false, false}, {"Listed", true, true},  {"Outside", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.def ? " default on" : " default off"));
        EXPECT_EQ(scanner.IsFeatureFlagEnabled(c.name, c.def), c.expected);
    }
    // The value is cut to 63 characters.
    EXPECT_EQ(std::string(scanner.GetFeatureValue("Long", "").c_str()), std::string(63, 'x'));
    EXPECT_STREQ(scanner.GetFeatureValue("Missing", "fallback").c_str(), "fallback");
    // The free functions give the same answers as a scanner.
    EXPECT_STREQ(GetFeatureFlagValue("Number", "").c_str(), "1");
    EXPECT_TRUE(IsFeatureFlagOn("Upper", false));
}

TEST_P(FeatureFlags, ReadOncePerProcessWhenTheDictionaryIsThere) {
    WriteFlags(root, "FeatureFlags:\n  Flag: Yes\n");
    EXPECT_TRUE(IsFeatureFlagOn("Flag", false));
    WriteFlags(root, "FeatureFlags:\n  Flag: No\n");
    // With the dictionary the first reading holds for the process; without it every
    // scanner reads the file again.
    EXPECT_EQ(IsFeatureFlagOn("Flag", false), GetParam());
    if (GetParam()) {
        Utils::KCInnerProcessDictionaryClient client;
        KCFixedString<63> published;
        // The raw text is published under "kv:FeatueFlag:" followed by the flag's name.
        EXPECT_TRUE(client.GetStringValue("kv:FeatueFlag:Flag", published));
        EXPECT_STREQ(published.c_str(), "Yes");
        // A new reading replaces what was published.
        KCFeatureFlagsScanner scanner;
        // This rereads the file, which now says No, and publishes it.
        EXPECT_EQ(scanner.ReadAndPublish(), 0);
        EXPECT_FALSE(IsFeatureFlagOn("Flag", true));
    } else {
        KCFeatureFlagsScanner scanner;
        // Without the dictionary the result is -25, and WasRead stays false.
        EXPECT_EQ(scanner.ReadAndPublish(), -25);  // nowhere to publish
        EXPECT_FALSE(scanner.WasRead());
    }
}

TEST_P(FeatureFlags, NoFileCountsAsRead) {
    KCFeatureFlagsScanner first;
    EXPECT_TRUE(first.WasRead());
    // With no file, ReadAndPublish gives -1002, although WasRead is true.
    EXPECT_EQ(first.ReadAndPublish(), -1002);
    Utils::KCInnerProcessDictionaryClient client;
    // The read marker exists only when there is a dictionary to hold it.
    EXPECT_EQ(client.HasKey("kv:FeatueFlags:WasReadFromFile"), GetParam());
    // A file that appears later is not looked for again in this process.
    WriteFlags(root, "FeatureFlags:\n  Late: Yes\n");
    // Without the dictionary, the next scanner finds the new file and sees Late as on.
    EXPECT_EQ(IsFeatureFlagOn("Late", false), !GetParam());
}

TEST_P(FeatureFlags, InvalidYamlPublishesNothing) {
    WriteFlags(root, "FeatureFlags:\n  Flag: [unclosed\n");
    KCFeatureFlagsScanner scanner;
    EXPECT_FALSE(scanner.WasRead());
    // Unparsable YAML gives -7861, and every flag falls back to its default.
    EXPECT_EQ(scanner.ReadAndPublish(), -7861);
    EXPECT_TRUE(scanner.IsFeatureFlagEnabled("Flag", true));
    EXPECT_FALSE(scanner.IsFeatureFlagEnabled("Flag", false));
    Utils::KCInnerProcessDictionaryClient client;
    EXPECT_FALSE(client.HasKey("kv:FeatueFlags:WasReadFromFile"));
}

TEST_P(FeatureFlags, FeatureFlagsThatIsNoMapIsIgnored) {
    WriteFlags(root, "FeatureFlags: [A, B]\n");
    KCFeatureFlagsScanner scanner;
    // A FeatureFlags value that is a list yields no flags, while WasRead still follows the
    // dictionary parameter.
    EXPECT_EQ(scanner.WasRead(), GetParam());
    EXPECT_FALSE(scanner.IsFeatureFlagEnabled("A", false));
}

// The instances are named after the parameter instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Dictionary, FeatureFlags, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithDictionary" : "WithoutDictionary"; });

}  // namespace
#endif
