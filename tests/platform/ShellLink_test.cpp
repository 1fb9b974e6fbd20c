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
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace kvplat;

class ShellLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KORVEL_SYSTEM_ROOT", mRoot.str().c_str(), 1);
        fs::create_directories(mRoot.path() / "drive_c" / "links");
    }
    void TearDown() override { unsetenv("KORVEL_SYSTEM_ROOT"); }
    std::string Host(const char* rel) const { return (mRoot.path() / rel).string(); }
    kvtest::TempDir mRoot;
};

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
        ASSERT_EQ(WriteShellLink(u"C:\\links\\a.lnk", c.link), 0u);
        ShellLinkData back;
        ASSERT_EQ(ReadShellLink(u"C:\\links\\a.lnk", back), 0u);
        EXPECT_EQ(back.target, c.link.target);
        EXPECT_EQ(back.description, c.link.description);
        EXPECT_EQ(back.arguments, c.link.arguments);
    }
}

TEST_F(ShellLinkTest, LnkinfoReadsWhatWeWrite) {
    if (std::system("command -v lnkinfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "lnkinfo (liblnk-utils) is not installed";
    fs::create_directories(Host("drive_c/App"));
    std::ofstream(Host("drive_c/App/app.exe"), std::ios::binary) << "0123456789";
    ShellLinkData link{u"C:\\App\\app.exe", u"The app", u"-x 1"};
    ASSERT_EQ(WriteShellLink(u"C:\\links\\app.lnk", link), 0u);
    const std::string out = Host("lnkinfo.txt");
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

TEST_F(ShellLinkTest, Errors) {
    ShellLinkData link;
    EXPECT_EQ(ReadShellLink(u"C:\\links\\none.lnk", link), kErrFileNotFound);
    EXPECT_EQ(ReadShellLink(u"C:\\none\\none.lnk", link), kErrPathNotFound);
    EXPECT_EQ(ReadShellLink(u"C:\\links", link), kErrAccessDenied);
    std::ofstream(Host("drive_c/links/bad.lnk"), std::ios::binary) << "not a shortcut at all";
    EXPECT_EQ(ReadShellLink(u"C:\\links\\bad.lnk", link), kErrBadFormat);
    EXPECT_EQ(GetLastError(), kErrBadFormat);

    // A true header whose link-information block runs past the end of the file.
    ShellLinkData good{u"C:\\x.txt", u"", u""};
    ASSERT_EQ(WriteShellLink(u"C:\\links\\cut.lnk", good), 0u);
    fs::resize_file(Host("drive_c/links/cut.lnk"), 90);
    EXPECT_EQ(ReadShellLink(u"C:\\links\\cut.lnk", link), kErrBadFormat);

    EXPECT_EQ(WriteShellLink(u"C:\\none\\x.lnk", good), kErrPathNotFound);
    EXPECT_EQ(WriteShellLink(u"C:\\links\\x.lnk", ShellLinkData{}), kErrInvalidParameter);
    EXPECT_TRUE(link.target.empty());  // never written on failure
}

}  // namespace
