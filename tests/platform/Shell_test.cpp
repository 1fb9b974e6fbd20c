// Tests of the opener service: what reaches the desktop's opener, and what never does.
#include "platform/Shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/Errors.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kvplat;

// The opener is the test child, which appends its last argument to a record file.
class PlatformShell : public ::testing::Test {
protected:
    // Routes every open to the test child with the record path, and creates one document, one
    // folder, and four files that are programs or launchers in some form, which must never be
    // opened.
    void SetUp() override {
        mRecord = (mRoot.path() / "opened.txt").string();
        TestSetShellOpener({KV_TEST_CHILD, "record", mRecord});
        std::filesystem::create_directories(mRoot.DriveC() / "Docs" / "Folder");
        std::ofstream(mRoot.DriveC() / "Docs" / "song.wav") << "RIFF";
        std::ofstream(mRoot.DriveC() / "Docs" / "tool.exe") << "MZ";
        std::ofstream(mRoot.DriveC() / "Docs" / "script") << "#!/bin/sh\n";
        // Execute bits make the script an executable file even though it has no extension.
        chmod((mRoot.DriveC() / "Docs" / "script").c_str(), 0755);
        std::ofstream(mRoot.DriveC() / "Docs" / "launch.desktop") << "[Desktop Entry]\n";
        std::ofstream(mRoot.DriveC() / "Docs" / "tool.PY") << "print(1)\n";
    }
    // An empty opener list undoes the test opener.
    void TearDown() override { TestSetShellOpener({}); }

    // The lines that the openers started so far recorded, once `count` are there.
    std::vector<std::string> Recorded(size_t count) {
        // Openers are separate processes that write when they run, so the file is read again every
        // 10 ms, up to 1000 times or about 10 seconds. If fewer lines than count arrive, they are
        // returned as found and the comparison then fails.
        std::vector<std::string> lines;
        for (int tries = 0; tries < 1000; ++tries) {  // bounded: the child ends at once
            lines.clear();
            std::ifstream in(mRecord);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            if (lines.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return lines;
    }

    kvtest::ScopedSystemRoot mRoot;
    std::string mRecord;
};

TEST_F(PlatformShell, OpensDocumentsFoldersAndWebAddresses) {
    const uint32_t before = TestShellOpenerStarts();
    EXPECT_TRUE(ShellOpen("C:\\Docs\\song.wav"));
    EXPECT_TRUE(ShellOpen("C:\\Docs\\Folder"));
    EXPECT_TRUE(ShellOpen("https://korvel.example/a b?x=\"1\""));
    EXPECT_TRUE(ShellOpen("MAILTO:someone@korvel.example"));
    // The counter shows that four children started before their output is waited for.
    EXPECT_EQ(TestShellOpenerStarts() - before, 4u);
    std::vector<std::string> lines = Recorded(4);
    // Children can finish in any order, so the lines are sorted before comparing.
    std::sort(lines.begin(), lines.end());
    const std::string docs = (mRoot.DriveC() / "Docs").string();
    // Drive paths reach the opener as host paths, while web and mail addresses pass through
    // unchanged as one argument, spaces and quotes included; MAILTO in capitals is accepted too.
    EXPECT_EQ(lines, (std::vector<std::string>{docs + "/Folder", docs + "/song.wav", "MAILTO:someone@korvel.example",
                                               "https://korvel.example/a b?x=\"1\""}));
}

TEST_F(PlatformShell, NeverRunsAProgramGivenAsTheText) {
    // A command after a path makes the whole text one path that does not exist, script and file
    // addresses have no association, and the empty text is a bad path name.
    struct Case {
        const char* name;
        const char* target;
        uint32_t error;
    } cases[] = {
        {"windows program", "C:\\Docs\\tool.exe", kErrAccessDenied},
        {"executable file", "C:\\Docs\\script", kErrAccessDenied},
        {"launcher", "C:\\Docs\\launch.desktop", kErrAccessDenied},
        {"script, extension in capitals", "C:\\Docs\\tool.PY", kErrAccessDenied},
        {"missing file", "C:\\Docs\\nothing.wav", kErrFileNotFound},
        {"bare program name", "calc", kErrFileNotFound},
        {"command with arguments", "C:\\Docs\\song.wav & rm -rf x", kErrFileNotFound},
        {"script address", "javascript:alert(1)", kErrNoAssociation},
        {"file address", "file:///etc/passwd", kErrNoAssociation},
        {"empty", "", kErrBadPathname},
    };
    // The opener counter must not move, because every refusal happens before any child starts.
    const uint32_t before = TestShellOpenerStarts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_FALSE(ShellOpen(c.target));
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(TestShellOpenerStarts(), before);
}

TEST_F(PlatformShell, RevealOpensTheFolderHoldingTheItem) {
    EXPECT_TRUE(ShellRevealItem("C:\\Docs\\song.wav"));
    EXPECT_TRUE(ShellRevealItem("C:\\Docs\\not-yet-there.txt"));  // the folder is enough
    // Both reveals record the Docs folder, not the item itself.
    std::vector<std::string> lines = Recorded(2);
    const std::string docs = (mRoot.DriveC() / "Docs").string();
    EXPECT_EQ(lines, (std::vector<std::string>{docs, docs}));
    SetLastError(0);
    // A missing folder fails with kErrPathNotFound.
    EXPECT_FALSE(ShellRevealItem("C:\\Nowhere\\song.wav"));
    EXPECT_EQ(GetLastError(), kErrPathNotFound);
}

TEST_F(PlatformShell, AnOpenerThatCannotStartFails) {
    // The opener path does not exist, so starting it fails with kErrFileNotFound, and revealing an
    // item fails too.
    TestSetShellOpener({(mRoot.path() / "no-such-opener").string()});
    SetLastError(0);
    EXPECT_FALSE(ShellOpen("C:\\Docs\\song.wav"));
    EXPECT_EQ(GetLastError(), kErrFileNotFound);
    EXPECT_FALSE(ShellRevealItem("C:\\Docs\\song.wav"));
}

}  // namespace
