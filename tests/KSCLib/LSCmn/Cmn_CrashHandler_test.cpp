// tests/KSCLib/LSCmn/Cmn_CrashHandler_test.cpp: failure dialogs, crash-dump names and
// crashing programs that leave their report.
#include "KSCLib/LSCmn/Cmn_CrashHandler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "KSCLib/LSCmn/Cmn_MessageBox.h"
#include "platform/CrashSignals.h"
#include "tests/KSCLib/support/KsclibTestSupport.h"

namespace fs = std::filesystem;

TEST(Cmn_CrashHandler, Hex64AndExceptionNames) {
    char buffer[32];
    // WriteHex64 returns the end of what it wrote: "0x" plus 16 zero-padded digits is 18
    // characters.
    EXPECT_EQ(WriteHex64(buffer, 0xE06D7363u) - buffer, 18);
    EXPECT_STREQ(buffer, "0x00000000E06D7363");
    WriteHex64(buffer, 0xFEDCBA9876543210ull);
    EXPECT_STREQ(buffer, "0xFEDCBA9876543210");
    EXPECT_STREQ(kvplat::ExceptionCodeName(0xC0000005), "ACCESS_VIOLATION");
    EXPECT_STREQ(kvplat::ExceptionCodeName(0xC00000FD), "STACK_OVERFLOW");
    EXPECT_STREQ(kvplat::ExceptionCodeName(0x80000003), "BREAKPOINT");
    // A code without a known name gives nullptr rather than a name.
    EXPECT_EQ(kvplat::ExceptionCodeName(0xE06D7363), nullptr);
}

TEST(Cmn_CrashHandler, DumpNames) {
    // A fixed time makes the date part of each name predictable; the expected names show it as
    // Jan-05-24 14-07.
    const Cmn_SystemTime t{2024, 1, 5, 5, 14, 7, 0, 0};
    const struct {
        const char* log;
        const char* suffix;
        const char* expected;
    } cases[] = {
        {"Logs\\Run #1  - 01.log", nullptr, "C:\\Run #1  - 01 Jan-05-24 14-07.dmp"},
        {"Run #2 App - 03.LOG", "", "C:\\Run #2 App - 03 Jan-05-24 14-07.dmp"},
        {"x.log", "a/b", "C:\\x - a-b Jan-05-24 14-07.dmp"},
        {"we?ird*<>|\".log", nullptr, "C:\\we-ird----- Jan-05-24 14-07.dmp"},
        {"", nullptr, "C:\\ Jan-05-24 14-07.dmp"},
    };
    // The cases show the naming rules: the folder and the log extension, in any case, are dropped;
    // the dump goes to C:\; an empty suffix acts like none; a slash in the suffix becomes '-';
    // each of ?*<>|" in the name becomes '-'; an empty log name leaves only the time part.
    for (const auto& c : cases)
        EXPECT_STREQ(CrashDumpName(c.log, c.suffix, &t).c_str(), c.expected) << c.log;
}

TEST(Cmn_CrashHandler, FailureDialogAnswers) {
    kvtest::LogRoot root;
    static const char file[] = "dialog.cpp";
    static const char cond[] = "cond";
    const Cmn_CheckSite site{file, 7, cond};
    // Test mode 0: no dialog, no answer.
    TestSetMessageBoxAnswer(4);
    // In test mode 0 no dialog is shown, so the preset answer is unused and the result is false.
    EXPECT_FALSE(ShowFailureDialog(cond, site, "Continue", "Failed Verify"));
    // Failure dialogs on: Retry (the action) continues; Ignore (Always) continues and
    // makes later failures of the site answer false without a box.
    Cmn_TestSetTestModeLevel(2);
    EXPECT_TRUE(ShowFailureDialog(cond, site, "Continue", "Failed Verify"));
    EXPECT_NE(root.AllLogs().find("The user wants to continue..."), std::string::npos);
    TestSetMessageBoxAnswer(5);
    EXPECT_TRUE(ShowFailureDialog(cond, site, "Continue", "Failed Verify"));
    EXPECT_NE(root.AllLogs().find("The user wants to always ignore this error..."), std::string::npos);
    TestSetMessageBoxAnswer(4);
    // The earlier Always answer recorded this site, so it now returns false without asking and
    // logs "Auto continue...".
    EXPECT_FALSE(ShowFailureDialog(cond, site, "Continue", "Failed Verify"));
    EXPECT_NE(root.AllLogs().find("Auto continue..."), std::string::npos);
    const std::string log = root.AllLogs();
    // The box contents are checked through the log: the message text with CR LF breaks and the row
    // of actions.
    EXPECT_NE(log.find("'cond' failed in dialog.cpp(7)\r\n\r\nShould we try to continue?"), std::string::npos);
    EXPECT_NE(log.find("ACTIONS= [ Stop ] [ Continue ] [ Always Continue ]"), std::string::npos);
    // Resets the preset answer and the always-ignore record, so later tests start with no recorded
    // sites.
    TestSetMessageBoxAnswer(0);
    TestClearAlwaysIgnore();
}

namespace {

// exitCode stays -1 unless RunChild sets it.
struct ChildResult {
    int exitCode = -1;
    std::string err, logs;
};

ChildResult RunChild(const kvtest::LogRoot& root, const std::string& args) {
    const fs::path err = root.root.path() / "stderr.txt";
    // The crash program runs from the temporary C: folder so its logs land under the LogRoot;
    // stdout is discarded and stderr is kept in a file for the checks.
    const std::string cmd = "cd '" + root.root.DriveC().string() + "' && '" KV_QUARNEL_CRASH_CHILD "' " + args +
                            " > /dev/null 2> '" + err.string() + "'";
    const int status = std::system(cmd.c_str());
    ChildResult r;
    // On POSIX, std::system returns a wait status with the exit code in bits 8 to 15; an exit code
    // of 1 gives status 256, and 256 >> 8 is 1.
    r.exitCode = (status >> 8) & 0xFF;
    r.err = kvtest::ReadText(err);
    r.logs = root.AllLogs();
    return r;
}

}  // namespace

TEST(Cmn_CrashHandler, CrashingProgramsLeaveTheirReport) {
    struct Case {
        const char* args;
        const char* firstPart;   // the handler's first line, on stderr and in the log
        const char* warning;     // the report's warning line in the log
        const char* function;    // a frame that the log's trace must name
    } cases[] = {
        {"segfault", "Unhandled exception: ACCESS_VIOLATION @ 0x0000000000000010",
         "An unhandled exception occurred: ACCESS_VIOLATION @ 0x0000000000000010.", "CrashBySegfault"},
        {"segfault log-first", "Unhandled exception: ACCESS_VIOLATION @ 0x0000000000000010",
         "An unhandled exception occurred: ACCESS_VIOLATION @ 0x0000000000000010.", "CrashBySegfault"},
        {"divide", "Unhandled exception: INT_DIVIDE_BY_ZERO @ 0x", "An unhandled exception occurred: INT_DIVIDE_BY_ZERO @ 0x",
         "DivideByZero"},
        {"abort", "Unhandled exception: ABORT @ 0x0000000000000000", "An unspecified & unhandled exception occurred in .",
         "main"},
        {"throw", nullptr, "An unhandled exception occurred: 0x00000000E06D7363 @ 0x", "ThrowUncaught"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // A fresh LogRoot for each case keeps the logs of one crash from satisfying the next
        // case's searches.
        kvtest::LogRoot root;
        const ChildResult r = RunChild(root, c.args);
        // Every crash kind must end with exit code 1.
        EXPECT_EQ(r.exitCode, 1);
        // The throw case has no first line to check.
        if (c.firstPart) {
            EXPECT_NE(r.err.find(c.firstPart), std::string::npos) << r.err;
            EXPECT_NE(r.logs.find(c.firstPart), std::string::npos) << r.logs;
        }
        EXPECT_NE(r.logs.find(std::string("REPORT >>> Warning! ")), std::string::npos) << r.logs;
        EXPECT_NE(r.logs.find(c.warning), std::string::npos) << r.logs;
        const size_t trace = r.logs.find("Stack Trace:");
        ASSERT_NE(trace, std::string::npos) << r.logs;
        // Searching from the start of the trace makes sure the function is named in the stack
        // trace, not only elsewhere in the log.
        EXPECT_NE(r.logs.find(c.function, trace), std::string::npos) << r.logs;
        EXPECT_NE(r.logs.find("kvtest_quarnel_crash @ 0x", trace), std::string::npos) << r.logs;
        // Test mode 0 and no toggles: no dump, no box.
        EXPECT_EQ(r.logs.find("crash dump"), std::string::npos);
        EXPECT_EQ(r.logs.find("MessageBox"), std::string::npos);
    }
}

TEST(Cmn_CrashHandler, CoreDumpThroughGcore) {
    // The dump depends on gcore, so the test is skipped when the command is not found.
    if (std::system("command -v gcore > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "gdb is not installed";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the core of a sanitized process holds its whole shadow memory";
#endif
    kvtest::LogRoot root;
    const ChildResult r = RunChild(root, "dump");
    // The "dump" mode must end with exit code 3.
    EXPECT_EQ(r.exitCode, 3);
    int dumps = 0;
    for (const auto& e : fs::directory_iterator(root.root.DriveC())) {
        // Only dumps named after the first run's first log file are counted.
        if (e.path().extension() != ".dmp" || e.path().filename().string().rfind("Run #1  - 01 ", 0) != 0)
            continue;
        ++dumps;
        // An ELF core file: the magic, and e_type 4 (ET_CORE).
        const std::string head = kvtest::ReadText(e.path()).substr(0, 18);
        ASSERT_EQ(head.size(), 18u);
        EXPECT_EQ(head.substr(0, 4), "\x7f" "ELF");
        // Bytes 16 and 17 hold e_type in little-endian order, so 4 then 0.
        EXPECT_EQ(head[16], 4);
        EXPECT_EQ(head[17], 0);
    }
    // Whether the dump was written depends on the system's tracing rules; either outcome is
    // accepted, but it must agree with the files found.
    if (r.logs.find("Small crash dump done!") != std::string::npos) {
        EXPECT_EQ(dumps, 1);
    } else {
        // Where tracing is not permitted the log and the box say that no dump was written.
        EXPECT_NE(r.logs.find("Crash dump failed: "), std::string::npos) << r.logs;
        EXPECT_NE(r.logs.find("No crash dump could be created..."), std::string::npos) << r.logs;
        EXPECT_EQ(dumps, 0);
    }
}
