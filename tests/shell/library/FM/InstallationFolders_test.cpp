// Tests of the installation folders found in the registry by folder-indicator name, in
// every registry view.
#include "shell/library/FM/InstallationFolders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kvKorvel;
using kvplat::kKeyWow64_32Key;
using kvplat::kKeyWow64_64Key;

// Fixture: mRoot gives each test a fresh system root. TearDown sets the registry's default view
// back to 64 so that a test that switched to the 32-bit view cannot change what the next test
// sees.
class InstallationFolders : public ::testing::Test {
protected:
    void TearDown() override { kvplat::TestSetRegistryDefaultView(64); }
    // Stores a value under HKLM\SOFTWARE\Korvel in one view (0: the default view).
    static void Set(uint32_t view, const char* name, const std::string& text, uint32_t type = kvplat::kRegSz) {
        kvplat::RegKey* key = nullptr;
        ASSERT_EQ(kvplat::RegCreateKey(kvplat::RegHive::LocalMachine, "SOFTWARE\\Korvel",
                                       kvplat::kKeyAllAccess | view, &key),
                  0u);
        // The length includes the terminating zero, so "C:" is stored as 3 bytes.
        ASSERT_EQ(kvplat::RegSetValue(key, name, type, text.c_str(), static_cast<uint32_t>(text.size() + 1)), 0u);
        kvplat::RegCloseKey(key);
    }
    // The path starts as "C:\\Untouched", so any call that leaves it alone returns that text. The
    // lookup's return value goes to code.
    static std::string Found(const char* indicator, int& code) {
        FM::KCStPath path("C:\\Untouched", true);
        code = FM::GetPathFromIndicator(indicator, path);
        return path.GetPathString().c_str();
    }
    kvtest::ScopedSystemRoot mRoot;
};

TEST_F(InstallationFolders, IndicatorsNameRegistryValues) {
    Set(0, "Location", "D:\\Plug-Ins\\Main");
    Set(0, "LocationVUDevadeModules", "C:\\Modules\\VUDevade");
    Set(0, "LocationV14", "C:\\Plug-Ins\\V14");
    Set(0, "LocationOstrellModules", "C:\\Modules\\Ostrell");
    // Which of the V14 and Ostrell indicators resolves depends on the build under test. Build 15
    // resolves V14PluginFolder and rejects OstrellModulesFolder with -7; other builds do the
    // reverse.
    const bool b15 = kvtest::BuildUnderTest() == 15;
    struct Case {
        const char* indicator;
        int code;
        const char* path;
    } cases[] = {
        {"MainPluginFolder", 0, "D:\\Plug-Ins\\Main"},
        {"mainpluginfolder", -7, "C:\\Untouched"},  // letter case counts
        {"VUDevadeModulesFolder", 0, "C:\\Modules\\VUDevade"},
        {"VUDevade2ModulesFolder", 0, "C:\\Modules\\VUDevade"},  // the same value
        {"V14PluginFolder", b15 ? 0 : -7, b15 ? "C:\\Plug-Ins\\V14" : "C:\\Untouched"},
        {"OstrellModulesFolder", b15 ? -7 : 0, b15 ? "C:\\Untouched" : "C:\\Modules\\Ostrell"},
        {"V9PluginFolder", -1, "C:\\Untouched"},  // known indicator, no value
        {"", -7, "C:\\Untouched"},
        {nullptr, -7, "C:\\Untouched"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE cannot take a null pointer, so the null case is labelled "(null)".
        SCOPED_TRACE(c.indicator ? c.indicator : "(null)");
        // Starting code at 1 gives a value that no case expects.
        int code = 1;
        EXPECT_EQ(Found(c.indicator, code), c.path);
        EXPECT_EQ(code, c.code);
    }
    // An indicator is cut at 63 characters before it is compared.
    int code = 1;
    // That is 16 + 60 = 76 characters. Cut at 63, it becomes "MainPluginFolder" plus 47 x's, which
    // matches no indicator, so the result is -7.
    Found((std::string("MainPluginFolder") + std::string(60, 'x')).c_str(), code);
    EXPECT_EQ(code, -7);
}

TEST_F(InstallationFolders, EveryViewIsTriedInOrder) {
    struct Case {
        const char* name;
        int processBits;
        const char* in32;  // null: no value in that view
        const char* in64;
        int code;
        const char* path;
    } cases[] = {
        {"64-bit process, value in the 64-bit view", 64, nullptr, "C:\\Only64", 0, "C:\\Only64"},
        {"32-bit process, value in the 64-bit view", 32, nullptr, "C:\\Only64", 0, "C:\\Only64"},
        {"32-bit process, value in the 32-bit view", 32, "C:\\Only32", nullptr, 0, "C:\\Only32"},
        {"64-bit process, value in the 32-bit view", 64, "C:\\Only32", nullptr, 0, "C:\\Only32"},
        {"the default view wins", 64, "C:\\From32", "C:\\From64", 0, "C:\\From64"},
        {"an empty value lets the next view answer", 64, "C:\\From32", "", 0, "C:\\From32"},
        {"empty in every view", 64, "", "", -4003, "C:\\Untouched"},
        {"empty, then missing in the last view", 32, "", nullptr, -1, "C:\\Untouched"},
        {"too short", 64, nullptr, "C:", -4003, "C:\\Untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh root, so values written by earlier cases are gone.
        kvtest::ScopedSystemRoot root;  // a fresh registry
        if (c.in32)
            Set(kKeyWow64_32Key, "LocationKPAPI", c.in32);
        if (c.in64)
            Set(kKeyWow64_64Key, "LocationKPAPI", c.in64);
        // The process's bitness decides which view is the default and is tried first. With 64
        // bits, "the default view wins" reads C:\From64 even though C:\From32 is also present.
        kvplat::TestSetRegistryDefaultView(c.processBits);
        int code = 1;
        EXPECT_EQ(Found("KPAPIShellsFolder", code), c.path);
        EXPECT_EQ(code, c.code);
        // TearDown runs only once the whole test ends, so every case restores the 64-bit default
        // itself.
        kvplat::TestSetRegistryDefaultView(64);
    }
}

TEST_F(InstallationFolders, OnlyPlainShortStringsCount) {
    // An expandable-string value is refused: the result is -1 and the path is unchanged, even
    // though a value is present.
    Set(0, "LocationKorvel", "%ProgramFiles%\\Korvel", kvplat::kRegExpandSz);
    int code = 1;
    EXPECT_EQ(Found("MainInstallationFolder", code), "C:\\Untouched");
    EXPECT_EQ(code, -1);
    // 259 characters and the zero fill the 260-byte buffer; one more does not fit.
    const std::string fits = "C:\\" + std::string(256, 'f');
    Set(0, "LocationKorvel", fits);
    EXPECT_EQ(Found("MainInstallationFolder", code), fits);
    EXPECT_EQ(code, 0);
    // At 260 characters the value no longer fits, so it is treated as if there were no value: -1.
    Set(0, "LocationKorvel", fits + "g");
    EXPECT_EQ(Found("MainInstallationFolder", code), "C:\\Untouched");
    EXPECT_EQ(code, -1);
    // The text is used as it stands: normalised, nothing expanded.
    Set(0, "LocationKorvel", "C:\\Program Files\\.\\Korvel\\sub\\..\\%USERNAME%");
    EXPECT_EQ(Found("MainInstallationFolder", code), "C:\\Program Files\\Korvel\\%USERNAME%");
    EXPECT_EQ(code, 0);
}

}  // namespace
