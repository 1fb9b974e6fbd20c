// tests/KSCLib/LSCmn/Cmn_Failure_test.cpp: Assert, Verify and Failure reports, their
// throttling, nesting, report lines and stack traces.
#include "KSCLib/LSCmn/Cmn_Failure.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "KSCLib/LSCmn/Cmn_AutoTestTrace.h"
#include "platform/Time.h"
#include "tests/KSCLib/support/KsclibTestSupport.h"

namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

struct PinnedCounter {
    kvplat::TestClockPins pins;
    PinnedCounter() {
        pins.pinCounter = true;
        pins.counter = 1'000'000'000'000;  // 1000 s
        kvplat::TestPinClock(&pins);
    }
    ~PinnedCounter() { kvplat::TestPinClock(nullptr); }
    void Advance(int64_t ms) {
        pins.counter += ms * 1'000'000;
        kvplat::TestPinClock(&pins);
    }
};

}  // namespace

// One check site goes through ShouldReportIssue. All of the first 50 occurrences are reported, and
// the stop-reporting notice is logged at the 50th. After that, an occurrence is reported only when
// enough occurrences and enough time have both passed since the last report.
TEST(Cmn_Failure, Throttling) {
    kvtest::LogRoot root;
    PinnedCounter clock;
    // The site key is built from static arrays, so their addresses stay fixed for the whole test.
    static const char file[] = "site.cpp";
    static const char cond[] = "x";
    static const char other[] = "x";  // same text, another address: another site
    const Cmn_CheckSite site{file, 1, cond};
    for (int i = 1; i <= 50; ++i)
        EXPECT_TRUE(ShouldReportIssue(site)) << i;
    // The notice is logged exactly once, at the 50th occurrence, not again later.
    EXPECT_EQ(Count(root.AllLogs(), "occurred 50 times. We stop reporting every occurrence...\r\n"), 1u);
    // Two seconds pass, so time does not hold back the 51st. It is refused only because the count
    // has not grown by 100 since the report at 50.
    clock.Advance(2000);
    EXPECT_FALSE(ShouldReportIssue(site));  // 51st
    for (int i = 52; i < 150; ++i)
        EXPECT_FALSE(ShouldReportIssue(site)) << i;
    EXPECT_TRUE(ShouldReportIssue(site));  // 150th: 100 after the report at 50
    EXPECT_NE(root.AllLogs().find("The following issue occurred 150 times (We are not reporting every occurrence)."),
              std::string::npos);
    // These keep the same file, but one has a different condition address and the other a
    // different line. Each is a new site with its own count, so both are reported at once.
    EXPECT_TRUE(ShouldReportIssue({file, 1, other}));
    EXPECT_TRUE(ShouldReportIssue({file, 2, cond}));
    // Less than a second after a report nothing is reported, whatever the count.
    for (int i = 151; i <= 260; ++i)
        EXPECT_FALSE(ShouldReportIssue(site)) << i;
    // After one more second the 261st qualifies. That is 111 occurrences since the report at 150,
    // which is more than the step of 100.
    clock.Advance(1000);
    EXPECT_TRUE(ShouldReportIssue(site));  // 261st
    // With a second between failures: every 100 up to 500, then as soon as the count has
    // grown by a fifth of itself since the last report.
    uint32_t last = 261;
    // Every pass advances one second, so only the count decides. For example, after a report at
    // 600 the next comes at 749, because 749/5 = 149 and 600 + 149 = 749.
    for (uint32_t i = 262; i <= 1500; ++i) {
        clock.Advance(1000);
        const uint32_t step = i <= 500 ? 100 : i / 5;
        EXPECT_EQ(ShouldReportIssue(site), i >= last + step) << i;
        if (i >= last + step)
            last = i;
    }
    // At least one report must fall past 1000, so the fifth-of-the-count rule keeps firing at
    // large counts.
    EXPECT_GT(last, 1000u);
    // A site quiet for more than 900 s is reported again at once.
    clock.Advance(900001);
    // 900001 ms is one millisecond past the 900 s quiet period.
    EXPECT_TRUE(ShouldReportIssue(site));
}

// VERIFY_FAILED and REPORT_FAILURE both evaluate to false. Each report kind writes its own "REPORT
// >>>" header, and ReportLine level 1 writes the debug-assert header.
TEST(Cmn_Failure, ReportLinesAndResults) {
    kvtest::LogRoot root;
    EXPECT_FALSE(VERIFY_FAILED("a verify"));
    EXPECT_FALSE(REPORT_FAILURE("Something went wrong"));
    ReportWarning("warned %d", 3);
    ReportLine(1, "debug assert");
    ReportLine(9, "anything above 3");
    const std::string log = root.AllLogs();
    EXPECT_NE(log.find("REPORT >>> Failed Verify! "), std::string::npos);
    EXPECT_NE(log.find("'a verify' failed in "), std::string::npos);
    EXPECT_NE(log.find("REPORT >>> Failure! "), std::string::npos);
    EXPECT_NE(log.find("Something went wrong in "), std::string::npos);
    EXPECT_NE(log.find("REPORT >>> Warning! "), std::string::npos);
    EXPECT_NE(log.find("warned 3\r\n"), std::string::npos);
    EXPECT_NE(log.find("REPORT >>> Failed Debug Assert! "), std::string::npos);
    EXPECT_NE(log.find("Failure! "), std::string::npos);
    EXPECT_NE(log.find(" @ "), std::string::npos);
    EXPECT_NE(log.find("Stack Trace:"), std::string::npos);
}

// A 3000-character report is cut short and ends with "..." and a notice that it was truncated.
TEST(Cmn_Failure, LongReportTextIsCut) {
    kvtest::LogRoot root;
    const std::string text(3000, 'T');
    ReportLine(3, "%s", text.c_str());
    const std::string log = root.AllLogs();
    const size_t at = log.find("...\r\n(This message was truncated because it was too long!)");
    ASSERT_NE(at, std::string::npos);
    // The 1988 characters just before the ellipsis must all come from the text, so at least that
    // much of it is kept.
    EXPECT_EQ(log.substr(at - 1988, 1988), std::string(1988, 'T'));
}

// Throttling limits only the log. All 60 assertions throw runtime_error naming the condition, but
// only the first 50 write a report. The pinned clock never advances, so no time-based report
// follows.
TEST(Cmn_Failure, AssertThrowsEvenWhenThrottled) {
    kvtest::LogRoot root;
    PinnedCounter clock;
    int thrown = 0;
    for (int i = 0; i < 60; ++i) {
        try {
            ASSERT_FAILED("must hold");
        } catch (const std::runtime_error& e) {
            ++thrown;
            EXPECT_NE(std::string(e.what()).find("Assertion \"must hold\" in \""), std::string::npos);
        }
    }
    EXPECT_EQ(thrown, 60);
    EXPECT_EQ(Count(root.AllLogs(), "REPORT >>> Failed Assert! "), 50u);
}

namespace {
std::vector<std::string> gHookCalls;
// Records "kind:condition" for each report it sees. It then raises a further Verify, so every
// report it handles starts one more nested report.
void NestingHook(const char* inCondition, const char* inWhere, const char* inKind) {
    gHookCalls.push_back(std::string(inKind) + ":" + inCondition);
    // Each report raises a further Verify while it is being reported.
    VERIFY_FAILED("raised inside a report");
}
}  // namespace

TEST(Cmn_Failure, NestedReportsAreBounded) {
    kvtest::LogRoot root;
    gHookCalls.clear();
    SetFailureHook(&NestingHook);
    EXPECT_FALSE(VERIFY_FAILED("outer"));
    // The hook is removed at once so that later reports and tests run without it.
    SetFailureHook(nullptr);
    // Levels 1 to 3 report; level 3 is announced as nested; level 4 returns at once.
    ASSERT_EQ(gHookCalls.size(), 3u);
    EXPECT_EQ(gHookCalls[0], "Failed Verify:outer");
    EXPECT_EQ(gHookCalls[2], "Failed Verify:raised inside a report");
    const std::string log = root.AllLogs();
    EXPECT_EQ(Count(log, "Nested failure: 'raised inside a report' failed in"), 1u);
    EXPECT_EQ(Count(log, "'raised inside a report' failed in"), 3u);  // two reports and the nested line
}

// With no test-mode key the level is 0 and every mode is off. Installing a hook makes the level
// read as 2. Forcing levels shows the pattern: 1 turns on test mode, 2 adds failure dialogs, and 5
// turns on automatic test mode.
TEST(Cmn_Failure, TestModeLevelAndHook) {
    kvtest::LogRoot root;
    EXPECT_EQ(GetTestModeLevel(), 0u);  // the test-mode key is never opened here
    EXPECT_FALSE(IsTestModeActive());
    EXPECT_FALSE(IsFailureDialogMode());
    EXPECT_FALSE(IsAutomaticTestMode());
    SetFailureHook(&NestingHook);
    EXPECT_EQ(GetTestModeLevel(), 2u);
    SetFailureHook(nullptr);
    const struct {
        int level;
        bool automatic, test, dialogs;
    } cases[] = {{0, false, false, false}, {1, false, true, false}, {2, false, true, true}, {5, true, true, true}};
    for (const auto& c : cases) {
        Cmn_TestSetTestModeLevel(c.level);
        EXPECT_EQ(IsAutomaticTestMode(), c.automatic) << c.level;
        EXPECT_EQ(IsTestModeActive(), c.test) << c.level;
        EXPECT_EQ(IsFailureDialogMode(), c.dialogs) << c.level;
    }
}

namespace {
// Stores every line it is sent; one failure report must produce exactly one line.
struct Collector : Cmn_AutoTestTrace::StrategyTraceSender_IF {
    std::vector<std::string> lines;
    void Send(const char* inLine) override { lines.push_back(inLine); }
};

volatile int gAfterTheCheck = 0;
// noinline keeps CallerThatFails as its own frame, so its name can appear in the stack trace.
__attribute__((noinline)) void CallerThatFails() {
    VERIFY_FAILED("checked in CallerThatFails");
    gAfterTheCheck = gAfterTheCheck + 1;  // the check is no tail call: this frame stays
}
}  // namespace

// The first frame of the trace must be CallerThatFails, and the test body must appear later. The
// report helper ReportSystemState must not appear. Frames carry "(module @ 0x" addresses.
TEST(Cmn_Failure, TraceNamesTheCallerAndSenderGetsLines) {
    kvtest::LogRoot root;
    Collector sender;
    Cmn_AutoTestTrace::SetSender(&sender);
    CallerThatFails();
    Cmn_AutoTestTrace::SetSender(nullptr);
    const std::string log = root.AllLogs();
    const size_t trace = log.find("Stack Trace:\r\n");
    ASSERT_NE(trace, std::string::npos);
    // The report's own frames are left out: the first frame is the check's caller.
    const size_t firstFrame = log.find(" : ", trace);
    ASSERT_NE(firstFrame, std::string::npos);
    // The first "CallerThatFails" after the trace header must come before the end of the first
    // frame's line. If it fails, the 400 characters after the header are printed.
    EXPECT_LT(log.find("CallerThatFails", trace), log.find("\r\n", firstFrame)) << log.substr(trace, 400);
    EXPECT_NE(log.find("Cmn_Failure_TraceNamesTheCallerAndSenderGetsLines_Test::TestBody", trace), std::string::npos);
    EXPECT_EQ(log.find("ReportSystemState", trace), std::string::npos);
    EXPECT_NE(log.find("(ksclib_tests @ 0x", trace), std::string::npos);
    ASSERT_EQ(sender.lines.size(), 1u);
    // rfind with position 0 checks that the line starts with this prefix.
    EXPECT_EQ(sender.lines[0].rfind("Failed Verify | ", 0), 0u);
    EXPECT_NE(sender.lines[0].find("|'checked in CallerThatFails' failed in "), std::string::npos);
}
