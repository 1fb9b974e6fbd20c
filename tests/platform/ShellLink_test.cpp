// Tests of the shortcut reader and writer, checked against liblnk's lnkinfo.
#include "platform/ShellLink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "tests/support/ShellLinkBytes.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace kvplat;

// Points KORVEL_SYSTEM_ROOT at a temporary folder for each test, so the layer's path
// C:\links\a.lnk is the host file drive_c/links/a.lnk below it; Host builds such host paths so the
// tests can inspect the files from outside.
class ShellLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The overwrite flag 1 replaces any value already in the process, so each test sees its
        // own root.
        setenv("KORVEL_SYSTEM_ROOT", mRoot.str().c_str(), 1);
        fs::create_directories(mRoot.path() / "drive_c" / "links");
    }
    void TearDown() override {
        // The variable is removed so that no later test reaches this test's folder, which is
        // deleted with mRoot.
        unsetenv("KORVEL_SYSTEM_ROOT");
        ResetEnvironment();
    }
    std::string Host(const char* rel) const { return (mRoot.path() / rel).string(); }
    kvtest::TempDir mRoot;
};

// Each case writes and reads back the same file and compares all three fields; the cases cover
// empty description and arguments, text outside ASCII, and a network path as target.
TEST_F(ShellLinkTest, RoundTrip) {
    struct Case {
        const char* name;
        ShellLinkData link;
    } cases[] = {
        {"all fields", {u"C:\\Program Files\\App\\app.exe", u"app.exe", u"--scan \"C:\\x y\""}},
        {"target only", {u"C:\\data\\folder", u"", u""}},
        {"not ascii", {u"C:\\Donn\u00e9es\\\u00e9t\u00e9.txt", u"\u00e9t\u00e9.txt", u"\u266b"}},
        {"network target", {u"\\\\srv\\share\\a.txt", u"a.txt", u""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both functions return 0 on success and an error code otherwise.
        ASSERT_EQ(WriteShellLink(u"C:\\links\\a.lnk", c.link), 0u);
        ShellLinkData back;
        ASSERT_EQ(ReadShellLink(u"C:\\links\\a.lnk", back), 0u);
        EXPECT_EQ(back.target, c.link.target);
        EXPECT_EQ(back.description, c.link.description);
        EXPECT_EQ(back.arguments, c.link.arguments);
    }
}

TEST_F(ShellLinkTest, LnkinfoReadsWhatWeWrite) {
    // command -v is answered by the shell; a nonzero status means lnkinfo is not on the path, and
    // the test is skipped rather than failed.
    if (std::system("command -v lnkinfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "lnkinfo (liblnk-utils) is not installed";
    fs::create_directories(Host("drive_c/App"));
    // The target file holds 10 bytes, and lnkinfo must report a size of 10 bytes, so the writer
    // has to record the target's size.
    std::ofstream(Host("drive_c/App/app.exe"), std::ios::binary) << "0123456789";
    ShellLinkData link{u"C:\\App\\app.exe", u"The app", u"-x 1"};
    ASSERT_EQ(WriteShellLink(u"C:\\links\\app.lnk", link), 0u);
    const std::string out = Host("lnkinfo.txt");
    // Paths are single-quoted for the shell, and output and errors both go to one file, which is
    // shown in full when an expectation fails.
    const std::string cmd = "lnkinfo '" + Host("drive_c/links/app.lnk") + "' > '" + out + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    const std::string s = text.str();
    EXPECT_NE(s.find("Local path\t\t\t: C:\\App\\app.exe"), std::string::npos) << s;
    EXPECT_NE(s.find("Description\t\t\t: The app"), std::string::npos) << s;
    EXPECT_NE(s.find("Command line arguments\t\t: -x 1"), std::string::npos) << s;
    EXPECT_NE(s.find("File size\t\t\t: 10 bytes"), std::string::npos) << s;
}

// Shortcuts as Windows writes them: targets on a network share, targets written with
// environment variables (expanded from the environment), and 8-bit texts in Windows-1252
// (or UTF-8, as this layer writes them). lnkinfo reads the same target from each file.
TEST_F(ShellLinkTest, ReadsShortcutsThatWindowsWrites) {
    using namespace kvtest::lnk;
    // Set in the layer's environment, which the reader uses to expand %KV_LNK_DIR% to C:\data.
    SetEnvironmentVariable(u"KV_LNK_DIR", u"C:\\data");
    // In Windows-1252, 0xE9 is é and 0x80 is €; the UTF-8 case gives é from 0xC3 0xA9. When the
    // Unicode environment string is empty, the ANSI form is expanded. When a file has both a
    // network path and an environment block, the environment block gives the target.
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string target;
        const char* lnkinfo;  // what lnkinfo (reading Windows-1252) reports; null: not asked
    } cases[] = {
        {"network share", Header(kHasLinkInfo | kIsUnicode) + NetworkInfo("\\\\srv\\share", "dir\\a.txt") + Terminal(),
         u"\\\\srv\\share\\dir\\a.txt", "Network path\t\t\t: \\\\srv\\share\\dir\\a.txt"},
        {"network share, Windows-1252 suffix",
         Header(kHasLinkInfo | kIsUnicode) + NetworkInfo("\\\\srv\\share", "caf\xE9.txt") + Terminal(),
         u"\\\\srv\\share\\caf\u00e9.txt", "Network path\t\t\t: \\\\srv\\share\\caf\u00e9.txt"},
        {"local path, Windows-1252",
         Header(kHasLinkInfo | kIsUnicode) + LocalInfo("C:\\Donn\xE9" "es\\\x80 price.txt") + Terminal(),
         u"C:\\Donn\u00e9es\\\u20ac price.txt", "Local path\t\t\t: C:\\Donn\u00e9es\\\u20ac price.txt"},
        {"local path, UTF-8", Header(kHasLinkInfo | kIsUnicode) + LocalInfo("C:\\Donn\xC3\xA9" "es") + Terminal(),
         u"C:\\Donn\u00e9es", nullptr},
        {"environment variables",
         Header(kHasExpString | kIsUnicode) + EnvironmentBlock("%KV_LNK_DIR%\\a.txt", u"%KV_LNK_DIR%\\a.txt") +
             Terminal(),
         u"C:\\data\\a.txt", "Environment variables location\t: %KV_LNK_DIR%\\a.txt"},
        {"environment variables, ANSI only",
         Header(kHasExpString | kIsUnicode) + EnvironmentBlock("%KV_LNK_DIR%\\caf\xE9", u"") + Terminal(),
         u"C:\\data\\caf\u00e9", nullptr},
        {"environment variables before the link information",
         Header(kHasLinkInfo | kIsUnicode | kHasExpString) + NetworkInfo("\\\\old\\share", "x") +
             EnvironmentBlock("", u"%KV_LNK_DIR%\\b.txt") + Terminal(),
         u"C:\\data\\b.txt", nullptr},
    };
    // Checked once; without lnkinfo, only the reader's results are compared.
    const bool peer = std::system("command -v lnkinfo >/dev/null 2>&1") == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file.
        std::ofstream(Host("drive_c/links/w.lnk"), std::ios::binary | std::ios::trunc) << c.bytes;
        ShellLinkData link;
        ASSERT_EQ(ReadShellLink(u"C:\\links\\w.lnk", link), 0u);
        EXPECT_EQ(ToUtf8(link.target), ToUtf8(c.target));
        if (!peer || !c.lnkinfo)
            continue;
        const std::string out = Host("lnkinfo.txt");
        // -c windows-1252 makes lnkinfo read 8-bit texts as Windows-1252, matching the bytes of
        // these cases.
        const std::string cmd = "lnkinfo -c windows-1252 '" + Host("drive_c/links/w.lnk") + "' > '" + out + "' 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::stringstream text;
        text << std::ifstream(out).rdbuf();
        EXPECT_NE(text.str().find(c.lnkinfo), std::string::npos) << text.str();
    }
    // Neither link information nor an environment block: no target.
    std::ofstream(Host("drive_c/links/w.lnk"), std::ios::binary | std::ios::trunc)
        << Header(kHasExpString | kIsUnicode) + Terminal();
    // The header announces an environment block but none follows and there is no link information,
    // so the read fails with kErrBadFormat.
    ShellLinkData none;
    EXPECT_EQ(ReadShellLink(u"C:\\links\\w.lnk", none), kErrBadFormat);
}

TEST_F(ShellLinkTest, Errors) {
    ShellLinkData link;
    // A missing file and a missing folder give different codes, and a folder opened as a shortcut
    // gives kErrAccessDenied.
    EXPECT_EQ(ReadShellLink(u"C:\\links\\none.lnk", link), kErrFileNotFound);
    EXPECT_EQ(ReadShellLink(u"C:\\none\\none.lnk", link), kErrPathNotFound);
    EXPECT_EQ(ReadShellLink(u"C:\\links", link), kErrAccessDenied);
    std::ofstream(Host("drive_c/links/bad.lnk"), std::ios::binary) << "not a shortcut at all";
    // The error is both returned and left as the last error.
    EXPECT_EQ(ReadShellLink(u"C:\\links\\bad.lnk", link), kErrBadFormat);
    EXPECT_EQ(GetLastError(), kErrBadFormat);

    // A true header whose link-information block runs past the end of the file.
    ShellLinkData good{u"C:\\x.txt", u"", u""};
    ASSERT_EQ(WriteShellLink(u"C:\\links\\cut.lnk", good), 0u);
    // 90 bytes keep the 76-byte header and cut into the blocks after it.
    fs::resize_file(Host("drive_c/links/cut.lnk"), 90);
    EXPECT_EQ(ReadShellLink(u"C:\\links\\cut.lnk", link), kErrBadFormat);

    EXPECT_EQ(WriteShellLink(u"C:\\none\\x.lnk", good), kErrPathNotFound);
    // Writing into a missing folder fails with kErrPathNotFound, and data with no target is
    // refused with kErrInvalidParameter.
    EXPECT_EQ(WriteShellLink(u"C:\\links\\x.lnk", ShellLinkData{}), kErrInvalidParameter);
    EXPECT_TRUE(link.target.empty());  // never written on failure
}

}  // namespace
