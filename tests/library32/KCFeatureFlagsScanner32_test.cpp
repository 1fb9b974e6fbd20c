// Tests of the 32-bit module's feature-flag reader: values, their words, the file read
// at every question, the file's existence decided once, and copies.
#include "library32/KCFeatureFlagsScanner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "tests/library32/Library32TestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using kvKorvel::KCFeatureFlagsScanner;

// Each test runs with mRoot in place, and File() maps the Windows preferences path of the flags
// file onto the host.
class FeatureFlags32 : public ::testing::Test {
protected:
    std::filesystem::path File() {
        return kvtest::HostPathOf(R"(C:\Users\)" + User() + R"(\AppData\Roaming\Korvel Audio\Preferences\FeatureFlags.yaml)");
    }
    // The user folder is the text between "C:\Users\" and the next backslash. For
    // "C:\Users\x\AppData", start is 9 and the next backslash is at 10, which gives "x".
    static std::string User() {
        kvKorvel::FM::KCStPath prefs(kvKorvel::eUserDomain, kvKorvel::eKorvelPreferencesFolder);
        const std::string text = prefs.GetNativePathString().c_str();  // C:\Users\<user>\...
        const size_t start = std::string(R"(C:\Users\)").size();
        return text.substr(start, text.find('\\', start) - start);
    }
    void Write(const std::string& yaml) { kvtest::WriteWholeFile(File(), yaml); }

    kvtest::ScopedSystemRoot mRoot;
};

// Values are trimmed ("  on \t" reads as "on") and keep their case. on, off, yes, no and true are
// recognised in any case, while maybe, 1 and the empty string decide nothing. List and map values,
// like missing flags, return the default. Values and defaults are cut to 63 characters, and a null
// name gives the default.
TEST_F(FeatureFlags32, ValuesAndTheirWords) {
    Write("FeatureFlags:\n"
          "  Spaced: \"  on \\t\"\n"
          "  Upper: OFF\n"
          "  Yes1: yes\n"
          "  No1: No\n"
          "  TrueWord: TRUE\n"
          "  Other: maybe\n"
          "  Number: 1\n"
          "  List: [on, off]\n"
          "  Map: {a: on}\n"
          "  Empty: \"\"\n"
          "  Long: " + std::string(80, 'v') + "\n");
    struct Case {
        const char* name;
        const char* value;  // with the default "dflt"
        int enabled;        // -1: the default (asked with both defaults)
    } cases[] = {
        {"Spaced", "on", 1},       {"Upper", "OFF", 0},     {"Yes1", "yes", 1},     {"No1", "No", 0},
        {"TrueWord", "TRUE", 1},   {"Other", "maybe", -1},  {"Number", "1", -1},    {"List", "dflt", -1},
        {"Map", "dflt", -1},       {"Empty", "", -1},       {"Missing", "dflt", -1},
    };
    KCFeatureFlagsScanner scanner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(scanner.GetFeatureValue(c.name, "dflt").c_str(), c.value);
        // Asking with both defaults shows that the value decides nothing. Otherwise the default is
        // the opposite of the expected answer, so that answer can only come from the value.
        if (c.enabled < 0) {
            EXPECT_TRUE(scanner.IsFeatureFlagEnabled(c.name, true));
            EXPECT_FALSE(scanner.IsFeatureFlagEnabled(c.name, false));
        } else {
            EXPECT_EQ(scanner.IsFeatureFlagEnabled(c.name, !c.enabled), c.enabled == 1);
        }
    }
    EXPECT_EQ(std::string(scanner.GetFeatureValue("Long", "").c_str()), std::string(63, 'v'));
    EXPECT_EQ(std::string(scanner.GetFeatureValue("Missing", std::string(70, 'd').c_str()).c_str()),
              std::string(63, 'd'));
    EXPECT_STREQ(scanner.GetFeatureValue(nullptr, "dflt").c_str(), "dflt");
}

// None of these contents holds a usable map of flags, so each gives the default, yet the file
// still counts as existing.
TEST_F(FeatureFlags32, FilesWithoutUsableFlagsGiveTheDefault) {
    const char* files[] = {
        "FeatureFlags: [unclosed\n",        // no YAML
        "- FeatureFlags\n- Upper: on\n",     // root is a list
        "FeatureFlags: on\n",                // no map of flags
        "Other:\n  Upper: on\n",             // no map named FeatureFlags
        "",                                  // empty file
    };
    for (const char* yaml : files) {
        SCOPED_TRACE(yaml);
        Write(yaml);
        KCFeatureFlagsScanner scanner;
        EXPECT_STREQ(scanner.GetFeatureValue("Upper", "dflt").c_str(), "dflt");
        EXPECT_FALSE(scanner.IsFeatureFlagEnabled("Upper", false));
        EXPECT_TRUE(scanner.FileExists());
    }
}

// The path is resolved at the first question, not at construction. With no file present, that
// first question creates the folder and the default is the answer.
TEST_F(FeatureFlags32, WithoutAFileTheFolderIsMadeAndTheDefaultAnswers) {
    KCFeatureFlagsScanner scanner;
    EXPECT_FALSE(scanner.IsPathResolved());
    EXPECT_TRUE(scanner.IsFeatureFlagEnabled("Anything", true));
    EXPECT_TRUE(scanner.IsPathResolved());
    EXPECT_FALSE(scanner.FileExists());
    EXPECT_TRUE(std::filesystem::is_directory(File().parent_path()));
    // The last 17 characters of the native path are the file name: 12 for "FeatureFlags" and 5 for
    // ".yaml".
    EXPECT_STREQ(scanner.GetPath().GetNativePathString().c_str() + scanner.GetPath().GetNativePathString().size() - 17,
                 "FeatureFlags.yaml");
}

// Each answer follows the file as it is now: on, then off, then the flag is gone and the default
// answers.
TEST_F(FeatureFlags32, TheFileIsReadAgainForEveryQuestion) {
    Write("FeatureFlags:\n  Flag: on\n");
    KCFeatureFlagsScanner scanner;
    EXPECT_TRUE(scanner.IsFeatureFlagEnabled("Flag", false));
    Write("FeatureFlags:\n  Flag: off\n");
    EXPECT_FALSE(scanner.IsFeatureFlagEnabled("Flag", true));
    Write("FeatureFlags:\n  Other: on\n");
    EXPECT_TRUE(scanner.IsFeatureFlagEnabled("Flag", true));
}

// Whether the file exists is fixed at the first question. So early, resolved while there was no
// file, ignores the file written afterwards. Copies, assignments and moves carry that state, and
// the moved-from source keeps its path. late resolves after the file exists and reads "on", and
// move-assigning its copy gives early that state as well.
TEST_F(FeatureFlags32, ExistenceIsDecidedOnceAndCopiesKeepIt) {
    KCFeatureFlagsScanner early;
    EXPECT_STREQ(early.GetFeatureValue("Flag", "dflt").c_str(), "dflt");  // resolves: no file
    Write("FeatureFlags:\n  Flag: on\n");
    EXPECT_STREQ(early.GetFeatureValue("Flag", "dflt").c_str(), "dflt");  // still no file for it

    KCFeatureFlagsScanner copy(early);
    KCFeatureFlagsScanner assigned;
    assigned = early;
    KCFeatureFlagsScanner source(early);
    KCFeatureFlagsScanner moved(std::move(source));
    for (KCFeatureFlagsScanner* s : {&copy, &assigned, &moved}) {
        EXPECT_TRUE(s->IsPathResolved());
        EXPECT_FALSE(s->FileExists());
        EXPECT_STREQ(s->GetFeatureValue("Flag", "dflt").c_str(), "dflt");
    }
    EXPECT_TRUE(source.GetPath() == early.GetPath());  // the move leaves the path

    KCFeatureFlagsScanner late;
    EXPECT_STREQ(late.GetFeatureValue("Flag", "dflt").c_str(), "on");
    KCFeatureFlagsScanner lateCopy(late);
    EXPECT_TRUE(lateCopy.FileExists());
    EXPECT_STREQ(lateCopy.GetFeatureValue("Flag", "dflt").c_str(), "on");
    early = std::move(lateCopy);
    EXPECT_STREQ(early.GetFeatureValue("Flag", "dflt").c_str(), "on");
}

}  // namespace
