// KSCLib/LSCmn/Cmn_Failure.h: Assert, Verify and Failure reports with throttling.
//
// A broken assumption is reported as a line in the default log, a line about the state
// of the machine and a stack trace; on machines in test mode a failure dialog follows
// (Cmn_CrashHandler.h). Assert reports and throws std::runtime_error; Verify and Failure
// report and let the caller go on. Repeated failures of one site are throttled.
// Threads: [any thread]. The throttling table is guarded by a light mutex; the nesting
// counter is per thread.
#pragma once
#include <cstdarg>
#include <cstdint>

/// A check site: told apart by the address of the file text, then the line, then the
/// address of the condition text.
struct Cmn_CheckSite {
    const char* mFile;
    int mLine;
    const char* mCondition;
    bool operator<(const Cmn_CheckSite& o) const;
};

[[noreturn]] void AssertFailed(const char* inCondition, const char* inFile, int inLine);
bool VerifyFailed(const char* inCondition, const char* inFile, int inLine);
bool ReportFailure(const char* inText, const char* inFile, int inLine);

/// ReportLine: severity 0 "Failed Assert", 1 "Failed Debug Assert", 2 "Failed Verify",
/// 3 (and above) "Failure".
void ReportLine(int inSeverity, const char* inFormat, ...) __attribute__((format(printf, 2, 3)));
void ReportWarning(const char* inFormat, ...) __attribute__((format(printf, 1, 2)));
/// ReportSystemState: memory line, the last error's text and a stack trace (of the
/// exception context when given, else of the current thread without the report frames).
void ReportSystemState(uint32_t inLastError, const void* inExceptionContext);
/// ShouldReportIssue: the throttling decision for one more failure of the site.
bool ShouldReportIssue(const Cmn_CheckSite& inSite);

uint32_t GetTestModeLevel();
bool IsAutomaticTestMode();
bool IsTestModeActive();
bool IsFailureDialogMode();

/// The failure hook receives the condition, "file:line" and the kind text in place of
/// the failure dialog; null removes it.
using Cmn_FailureHook = void (*)(const char* inCondition, const char* inWhere, const char* inKind);
void SetFailureHook(Cmn_FailureHook inHook);
Cmn_FailureHook GetFailureHook();

/// Test hook: sets the test-mode level as if read from the registry (negative: forget
/// it and read again), and forgets the three derived flags.
void Cmn_TestSetTestModeLevel(int inLevel);
/// Test hook: forgets every throttling record.
void Cmn_TestResetThrottling();

#define ASSERT_FAILED(cond) AssertFailed(cond, __FILE__, __LINE__)
#define VERIFY_FAILED(cond) VerifyFailed(cond, __FILE__, __LINE__)
#define REPORT_FAILURE(text) ReportFailure(text, __FILE__, __LINE__)
#define CMN_ASSERT(expr) ((expr) ? (void)0 : AssertFailed(#expr, __FILE__, __LINE__))
#define CMN_VERIFY(expr) ((expr) ? true : (VerifyFailed(#expr, __FILE__, __LINE__), false))
