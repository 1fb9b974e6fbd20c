// tests/KSCLib/LSCmn/Cmn_DefaultLog_test.cpp: log file names, sub-run recycling,
// rewinding, settings and long lines.
#include "KSCLib/LSCmn/Cmn_DefaultLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>

#include "platform/Debugger.h"
#include "tests/KSCLib/support/KsclibTestSupport.h"

namespace fs = std::filesystem;

namespace {
// Echo off for the object's life: the console stays quiet for large logs.
struct Quiet {
    // Instance returns the one shared log, so this change reaches every LogPrintf until the
    // destructor restores echo.
    Quiet() { Cmn_DefaultLog::Instance().mEcho = false; }
    ~Quiet() { Cmn_DefaultLog::Instance().mEcho = true; }
};
void Age(const fs::path& p, int hours) {
    // Moves the modification time back, so recycling sees this file as the older one.
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(hours));
}
}  // namespace

TEST(Cmn_DefaultLog, FirstFileAndLineEnds) {
    kvtest::LogRoot root;
    // The log file is created only when the first line is written.
    EXPECT_FALSE(fs::exists(root.Logs()));  // nothing before the first line
    LogPrintf("first line\nsecond\r\nthird");
    Cmn_DefaultLog::Instance().Flush();
    const fs::path first = root.Logs() / "Run #1  - 01.log";
    ASSERT_TRUE(fs::exists(first));
    const std::string text = kvtest::ReadText(first);
    // "<seconds>.<milliseconds> " then the text, line feeds as CR LF.
    EXPECT_NE(text.find(" first line\r\nsecond\r\r\nthird"), std::string::npos);
    const size_t dot = text.find('.');
    ASSERT_NE(dot, std::string::npos);
    // The first dot is in the time prefix; three millisecond digits follow it, so the space sits 4
    // characters after the dot.
    EXPECT_EQ(text[dot + 4], ' ');
    LogFile* f = Cmn_DefaultLog::Instance().GetLogFile();
    ASSERT_NE(f, nullptr);
    // BytesWritten must equal the file's size, so the counter includes the prefix and the
    // converted line ends.
    EXPECT_EQ(f->BytesWritten(), text.size());
}

TEST(Cmn_DefaultLog, NextFreeSubRun) {
    kvtest::LogRoot root;
    kvtest::WriteText(root.Logs() / "Run #1  - 01.log", "one");
    kvtest::WriteText(root.Logs() / "Run #1  - 02.log", "two");
    LogPrintf("x");
    // 01 and 02 already exist, so the new log takes 03 and leaves the others untouched.
    EXPECT_TRUE(fs::exists(root.Logs() / "Run #1  - 03.log"));
    EXPECT_EQ(kvtest::ReadText(root.Logs() / "Run #1  - 01.log"), "one");
}

TEST(Cmn_DefaultLog, OldestSubRunIsRecycled) {
    struct Case {
        const char* name;
        int olderOne;  // which of the two existing files is older
    } cases[] = {{"first older", 1}, {"second older", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::LogRoot root;
        // With at most 2 sub-runs and both names taken, the log must reuse one of them instead of
        // creating 03.
        kvtest::WriteText(root.Logs() / "Log Settings.ini", "[Log Files Settings]\nMax_Sub_Run_Count=2\n");
        const fs::path one = root.Logs() / "Run #1  - 01.log", two = root.Logs() / "Run #1  - 02.log";
        kvtest::WriteText(one, "one");
        kvtest::WriteText(two, "two");
        Age(c.olderOne == 1 ? one : two, 2);
        LogPrintf("new run");
        Cmn_DefaultLog::Instance().Flush();
        const fs::path reused = c.olderOne == 1 ? one : two, kept = c.olderOne == 1 ? two : one;
        // The file with the older modification time is overwritten by the new run; the other keeps
        // its text.
        EXPECT_NE(kvtest::ReadText(reused).find("new run"), std::string::npos);
        EXPECT_EQ(kvtest::ReadText(kept), c.olderOne == 1 ? "two" : "one");
        EXPECT_FALSE(fs::exists(root.Logs() / "Run #1  - 03.log"));
    }
}

TEST(Cmn_DefaultLog, Settings) {
    struct Case {
        const char* ini;
        int run, sizeKB, subRuns;
    } cases[] = {
        {"", 1, 1024, 20},
        {"[Log Files Settings]\nCurrent_Run_Number=7\nMax_Log_File_Size_KB=50\nMax_Sub_Run_Count=3\n", 7, 100, 3},
        {"[Log Files Settings]\nCurrent_Run_Number=abc\nMax_Log_File_Size_KB=\n", 0, 1024, 20},
        {"[Other]\nCurrent_Run_Number=9\n[Log Files Settings]\nMax_Log_File_Size_KB=12x\n", 1, 100, 20},
        {"[log files settings]\ncurrent_run_number = -3\nMax_Sub_Run_Count=0\n", -3, 1024, 1},
        {"[Log Files Settings]\nMax_Sub_Run_Count=100000\n", 1, 1024, LogSettings::kMaxSubRuns},
        {"[Log Files Settings]\nCurrent_Run_Number=99999999999\nMax_Log_File_Size_KB=4096\n", INT_MAX, 4096, 20},
    };
    // Missing keys give 1, 1024 KB and 20; run number "abc" gives 0 while an empty size keeps
    // 1024; sizes of 50 and "12x" both become 100; keys in other sections are ignored; names match
    // in any case and spaces around = are allowed; a count of 0 becomes 1; a huge count stops at
    // kMaxSubRuns; a run number beyond int range becomes INT_MAX.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        kvtest::LogRoot root;
        kvtest::WriteText(root.Logs() / "Log Settings.ini", c.ini);
        const LogSettings s = LogSettings::Read("Logs\\");
        EXPECT_EQ(s.mRunNumber, c.run);
        EXPECT_EQ(s.mMaxFileSizeKB, c.sizeKB);
        EXPECT_EQ(s.mMaxSubRunCount, c.subRuns);
    }
}

TEST(Cmn_DefaultLog, RewindsToTheMiddle) {
    kvtest::LogRoot root;
    Quiet quiet;
    kvtest::WriteText(root.Logs() / "Log Settings.ini", "[Log Files Settings]\nMax_Log_File_Size_KB=100\n");
    LogPrintf("the start of the run");
    const std::string line(1000, 'y');
    // Each line is over 1000 bytes, so 300 lines are about three times the 100 KiB limit.
    for (int i = 0; i < 300; ++i)  // about 300 KiB into a file of at most 100 KiB
        LogPrintf("%d %s", i, line.c_str());
    LogPrintf("the last line");
    Cmn_DefaultLog::Instance().Flush();
    const std::string text = kvtest::ReadText(root.Logs() / "Run #1  - 01.log");
    // The file may pass 102400 bytes only by two 1100-byte lines and 110 bytes of notices.
    EXPECT_LE(text.size(), 102400u + 2 * 1100u + 110u);
    EXPECT_NE(text.find("the start of the run"), std::string::npos);  // the first half stays
    const size_t truncated = text.rfind("*  LOG FILE TRUNCATED  *");
    ASSERT_NE(truncated, std::string::npos);
    // Rewinding keeps the first half, so the truncation mark sits at or beyond 50 KiB and later
    // lines follow it.
    EXPECT_GE(truncated, 51200u);
    EXPECT_NE(text.find("the last line", truncated), std::string::npos);
    EXPECT_NE(text.find("\r\n***** REWINDING! *****\r\n"), std::string::npos);
}

TEST(Cmn_DefaultLog, LongLineIsCutWithANotice) {
    kvtest::LogRoot root;
    std::string debugger;
    // Debugger output is gathered into the string until collection is turned off with nullptr.
    kvplat::TestCollectDebugOutput(&debugger);
    const std::string line(9000, 'L');
    LogPrintf("%s", line.c_str());
    kvplat::TestCollectDebugOutput(nullptr);
    Cmn_DefaultLog::Instance().Flush();
    const char notice[] = "...\n(The previous line was truncated because it was too long!)\n";
    // A 9000-character line is cut to 8126 characters and followed by the notice with plain line
    // feeds; the file gets the same notice with CR LF.
    EXPECT_EQ(debugger.size(), 8126u + sizeof notice - 1);
    EXPECT_EQ(debugger.substr(8126), notice);
    const std::string file = kvtest::ReadText(root.Logs() / "Run #1  - 01.log");
    EXPECT_NE(file.find("...\r\n(The previous line was truncated because it was too long!)\r\n"), std::string::npos);
}

TEST(Cmn_DefaultLog, UnwritableFolderStopsFileOutput) {
    kvtest::LogRoot root;
    // A file where the log folder should be: no name can be opened there.
    kvtest::WriteText(root.Logs(), "not a folder");
    std::string debugger;
    kvplat::TestCollectDebugOutput(&debugger);
    LogPrintf("still reaches the debugger");
    LogPrintf("and again");
    kvplat::TestCollectDebugOutput(nullptr);
    // After the failure no log file is kept, yet lines still reach the debugger, and the file at
    // the folder's path is left unchanged.
    EXPECT_EQ(Cmn_DefaultLog::Instance().GetLogFile(), nullptr);
    EXPECT_NE(debugger.find("and again"), std::string::npos);
    EXPECT_EQ(kvtest::ReadText(root.Logs()), "not a folder");
}

TEST(Cmn_DefaultLog, SecondLogIsReported) {
    kvtest::LogRoot root;
    Cmn_DefaultLog::Instance();
    { Cmn_DefaultLog second; }
    EXPECT_NE(root.AllLogs().find("'!\"Double construction of Cmn_DefaultLog!\"' failed in"), std::string::npos);
}
