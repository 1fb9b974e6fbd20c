// KSCLib/LSCmn/Cmn_Failure.cpp: failure reports, throttling and the test-mode level.
#include "KSCLib/LSCmn/Cmn_Failure.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "KSCLib/IPC/IPC_LockGuard.h"
#include "KSCLib/LSCmn/Cmn_AutoTestTrace.h"
#include "KSCLib/LSCmn/Cmn_CrashHandler.h"
#include "KSCLib/LSCmn/Cmn_DefaultLog.h"
#include "KSCLib/LSCmn/Cmn_FileUtils.h"
#include "KSCLib/LSCmn/Cmn_Registry.h"
#include "KSCLib/LSCmn/Cmn_StackTrace.h"
#include "KSCLib/LSCmn/Cmn_Time.h"
#include "platform/Errors.h"
#include "platform/System.h"

bool Cmn_CheckSite::operator<(const Cmn_CheckSite& o) const {
    return std::tie(mFile, mLine, mCondition) < std::tie(o.mFile, o.mLine, o.mCondition);
}

namespace {

// The throttling state of one check site, created at zero on its first report.
struct IssueRecord {
    uint64_t lastSeen = 0;
    uint64_t lastReported = 0;
    uint32_t count = 0;
    uint32_t countAtLastReport = 0;
};

// Both the mutex and the table are allocated once and never freed, so reports made during static
// destruction at exit still find them.
IPC_LightMutex& ThrottleMutex() {
    static IPC_LightMutex* sMutex = new IPC_LightMutex;  // lives until exit, used by late reports
    return *sMutex;
}
std::map<Cmn_CheckSite, IssueRecord>& ThrottleTable() {
    static auto* sTable = new std::map<Cmn_CheckSite, IssueRecord>;
    return *sTable;
}

// The depth of ReportAndAsk calls in progress on this thread.
thread_local int tNesting = 0;
std::atomic<Cmn_FailureHook> gHook{nullptr};

const char* const kSeverity[] = {"Failed Assert", "Failed Debug Assert", "Failed Verify", "Failure"};

// The registry object of the test-mode key: created closed; nothing here opens it.
Cmn_Registry& TestModeRegistry() {
    static Cmn_Registry sRegistry;
    return sRegistry;
}

// gLevelState moves from 0 to 1 for one reader thread, then to 2 once gLevel holds the value. Each
// flag is -1 until first computed, then 0 or 1.
std::atomic<int> gLevelState{0};  // 0 unknown, 1 reading, 2 known
std::atomic<uint32_t> gLevel{0};
std::atomic<int> gFlagAuto{-1}, gFlagTest{-1}, gFlagDialogs{-1};

// Trailing line feeds are stripped because the log format adds its own. When the text is too long,
// the tail from offset 1988 is replaced by the note, and no stripping happens. The same text, with
// the severity and time, also goes to the automatic-test trace sender.
void ReportLineV(const char* inSeverityText, const char* inFormat, va_list inArgs) {
    char buffer[2048];
    const int n = std::vsnprintf(buffer, sizeof buffer, inFormat, inArgs);
    if (n >= static_cast<int>(sizeof buffer)) {
        std::snprintf(buffer + 1988, sizeof buffer - 1988, "%s", "...\n(This message was truncated because it was too long!)");
    } else if (n >= 0) {
        size_t len = static_cast<size_t>(n);
        while (len && buffer[len - 1] == '\n')
            buffer[--len] = 0;
    } else {
        buffer[0] = 0;
    }
    const Cmn_String when = FormatDateTime("MMM d yyyy", "H:mm:ss", " @ ");
    LogPrintf("%s %s! %s %s\n", "REPORT >>>", inSeverityText, when.c_str(), buffer);
    const std::string trace = std::string(inSeverityText) + " | " + when.c_str() + "|" + buffer;
    Cmn_AutoTestTrace::GetSender().Send(trace.c_str());
}

// Returns this thread's depth before the call. Depth 0 or 1 reports normally. Depth 2 first logs a
// "Nested failure:" line and then reports. Depth 3 or more makes ReportAndAsk return false with no
// output.
int Nesting(const char* inCondition, const char* inFile, int inLine, int inSeverity, const char* inFormat) {
    const int level = tNesting;
    if (level == 2) {
        std::string format = std::string("Nested failure: ") + inFormat;
        ReportLine(inSeverity, format.c_str(), inCondition, inFile, inLine);
    }
    return level;
}

struct NestingScope {
    NestingScope() { ++tNesting; }
    ~NestingScope() { --tNesting; }
};

// Kept out of line: a report's trace leaves out the same frames in every build.
__attribute__((noinline)) bool ReportAndAsk(int inSeverity, const char* inFormat, const char* inCondition,
                                            const char* inSiteCondition, const char* inFile, int inLine,
                                            const char* inKind) {
    if (Nesting(inCondition, inFile, inLine, inSeverity, inFormat) > 2)
        return false;
    NestingScope scope;
    // The last error is captured before throttling and logging, whose calls may change it.
    const uint32_t lastError = kvplat::GetLastError();
    // A throttled report returns false without a log line or a dialog.
    if (!ShouldReportIssue({inFile, inLine, inSiteCondition}))
        return false;
    ReportLine(inSeverity, inFormat, inCondition, inFile, inLine);
    ReportSystemState(lastError, nullptr);
    return ShowFailureDialog(inCondition, Cmn_CheckSite{inFile, inLine, inSiteCondition}, "Continue", inKind);
}

}  // namespace


namespace {
// Kept out of line at the same depth as ReportAndAsk, so that a report's trace always
// leaves out the same frames.
__attribute__((noinline)) void ReportAssert(const char* inCondition, const char* inFile, int inLine) {
    // Asserts skip the nesting counter, and the dialog's answer is ignored because AssertFailed
    // throws either way.
    const uint32_t lastError = kvplat::GetLastError();
    if (ShouldReportIssue({inFile, inLine, inCondition})) {
        ReportLine(0, "'%s' failed in %s(%d).", inCondition, inFile, inLine);
        ReportSystemState(lastError, nullptr);
        ShowFailureDialog(inCondition, Cmn_CheckSite{inFile, inLine, inCondition}, "Throw", "Assert");
    }
}
}  // namespace

// The log is flushed before the throw, so the report is on disk whatever the exception does. The
// message is cut to fit 2300 bytes.
void AssertFailed(const char* inCondition, const char* inFile, int inLine) {
    ReportAssert(inCondition, inFile, inLine);
    Cmn_DefaultLog::Instance().Flush();
    char text[2300];
    std::snprintf(text, sizeof text, "Assertion \"%s\" in \"%s\", line %d", inCondition, inFile, inLine);
    throw std::runtime_error(text);
}

bool VerifyFailed(const char* inCondition, const char* inFile, int inLine) {
    // The condition serves both as the text and as the site key.
    return ReportAndAsk(2, "'%s' failed in %s(%d).", inCondition, inCondition, inFile, inLine, "Failed Verify");
}

bool ReportFailure(const char* inText, const char* inFile, int inLine) {
    // The text fills the message, while the site key uses an empty condition literal.
    return ReportAndAsk(3, "%s in %s(%d).", inText, "", inFile, inLine, "Failure");
}

void ReportLine(int inSeverity, const char* inFormat, ...) {
    va_list args;
    va_start(args, inFormat);
    // Negative severities and severities above 3 both map to "Failure".
    ReportLineV(kSeverity[inSeverity < 0 || inSeverity > 3 ? 3 : inSeverity], inFormat, args);
    va_end(args);
}

void ReportWarning(const char* inFormat, ...) {
    va_list args;
    va_start(args, inFormat);
    ReportLineV("Warning", inFormat, args);
    va_end(args);
}

__attribute__((noinline)) void ReportSystemState(uint32_t inLastError, const void* inExceptionContext) {
    static std::atomic<uint64_t> sNextAllowed{0};
    const uint64_t now = GetMilliseconds();
    // The memory line is logged at most about every 500 ms. Byte counts are shifted by 20 to get
    // MB, so 3221225472 bytes prints 3072.
    if (now >= sNextAllowed.load()) {
        sNextAllowed.store(now + 500);
        // There are no GDI or USER objects here: both counts are 0.
        kvplat::MemoryStatus status{};
        if (kvplat::GlobalMemoryStatusEx(&status))
            LogPrintf("Free RAM: %lld MB, Page File left: %lld MB, Load: %ld%%, GDI Objects: %u, User Objects: %u.\n",
                      static_cast<long long>(status.availPhys >> 20), static_cast<long long>(status.availPageFile >> 20),
                      static_cast<long>(status.memoryLoad), 0u, 0u);
        else
            LogPrintf("GDI Objects: %u, User Objects: %u.\n", 0u, 0u);
    }
    if (inLastError != 0)
        LogPrintf("Last Win32 error: %s\n", Win32ErrorText(inLastError).c_str());
    if (inExceptionContext)
        ReportStackTrace(0, inExceptionContext, true);
    else
        ReportStackTrace(5, nullptr, true);
}

// The record is created on the site's first call. For example, counts 1 to 50 always report. After
// that, a report comes if 15 minutes have passed since the last one. Otherwise there is none
// within 1 s of the last one. Up to count 500, a report needs 100 more occurrences since the last
// one (after 50, the next is 150). Above 500 it needs a fifth of the current count more: from a
// report at 600, the next comes at 720.
bool ShouldReportIssue(const Cmn_CheckSite& inSite) {
    IPC_LightGuard guard(ThrottleMutex());
    IssueRecord& r = ThrottleTable()[inSite];
    const uint64_t now = GetMilliseconds();
    r.count += 1;
    bool report;
    if (r.count <= 50)
        report = true;
    else if (r.lastReported + 900000 < now)
        report = true;
    else if (now < r.lastReported + 1000)
        report = false;
    else if (r.count <= 500)
        report = r.count >= r.countAtLastReport + 100;
    else
        report = r.count >= r.countAtLastReport + r.count / 5;
    r.lastSeen = now;
    if (report) {
        if (r.count == 50)
            LogPrintf("The following issue occurred %u times. We stop reporting every occurrence...\n", r.count);
        else if (r.count > 50)
            LogPrintf("The following issue occurred %u times (We are not reporting every occurrence).\n", r.count);
        r.lastReported = now;
        r.countAtLastReport = r.count;
    }
    return report;
}

uint32_t GetTestModeLevel() {
    // An installed hook counts as level 2: test mode and dialogs on, automatic mode off.
    if (gHook.load())
        return 2;
    int state = gLevelState.load();
    if (state == 2)
        return gLevel.load();
    // Only the thread that wins the exchange reads the registry. Others calling during that read
    // get 0.
    if (state == 1 || !gLevelState.compare_exchange_strong(state, 1))
        return 0;  // the first read is still in progress
    uint32_t level = 0;
    Cmn_Registry& reg = TestModeRegistry();
    // A closed registry or a missing "Test Mode" value gives level 0.
    if (!reg.IsOpen() || !reg.GetDWORD("Test Mode", level))
        level = 0;
    gLevel.store(level);
    gLevelState.store(2);
    return level;
}

namespace {
// Computes the flag once and caches it. A hook set or a level changed later does not alter a
// cached flag until Cmn_TestSetTestModeLevel resets it.
bool Flag(std::atomic<int>& flag, bool (*compute)(uint32_t)) {
    int v = flag.load();
    if (v < 0) {
        v = compute(GetTestModeLevel()) ? 1 : 0;
        flag.store(v);
    }
    return v == 1;
}
}  // namespace

// Level 5 means automatic test mode, above 0 means test mode, above 1 means dialogs. For example,
// level 2 gives test mode and dialogs without automatic mode.
bool IsAutomaticTestMode() {
    return Flag(gFlagAuto, [](uint32_t l) { return l == 5; });
}
bool IsTestModeActive() {
    return Flag(gFlagTest, [](uint32_t l) { return l > 0; });
}
bool IsFailureDialogMode() {
    return Flag(gFlagDialogs, [](uint32_t l) { return l > 1; });
}

void SetFailureHook(Cmn_FailureHook inHook) { gHook.store(inHook); }
Cmn_FailureHook GetFailureHook() { return gHook.load(); }

void Cmn_TestSetTestModeLevel(int inLevel) {
    if (inLevel < 0) {
        // Setting the state to 0 makes the next GetTestModeLevel read the registry again; the
        // stored gLevel is left as it was.
        gLevelState.store(0);
    } else {
        gLevel.store(static_cast<uint32_t>(inLevel));
        gLevelState.store(2);
    }
    gFlagAuto.store(-1);
    gFlagTest.store(-1);
    gFlagDialogs.store(-1);
}

// Clearing the table starts every site's count over, so its next 50 failures report again.
void Cmn_TestResetThrottling() {
    IPC_LightGuard guard(ThrottleMutex());
    ThrottleTable().clear();
}
