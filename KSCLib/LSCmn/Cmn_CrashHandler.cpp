// KSCLib/LSCmn/Cmn_CrashHandler.cpp: failure dialogs and the unhandled-exception handler.
#include "KSCLib/LSCmn/Cmn_CrashHandler.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <set>
#include <string>
#include <typeinfo>

#include "KSCLib/IPC/IPC_LockGuard.h"
#include "KSCLib/LSCmn/Cmn_DefaultLog.h"
#include "KSCLib/LSCmn/Cmn_FolderFinder.h"
#include "KSCLib/LSCmn/Cmn_MessageBox.h"
#include "KSCLib/LSCmn/Cmn_OrderedInit.h"
#include "KSCLib/LSCmn/Cmn_StackTrace.h"
#include "KSCLib/Shared/LS_FeatureToggles.h"
#include "platform/CrashSignals.h"
#include "platform/Debugger.h"
#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace {
// Allocated on the heap and never deleted, so the lock outlives static destruction and a failure
// during exit still finds it.
IPC_RecursiveLock& FailureLock() {
    static auto* sLock = new IPC_RecursiveLock;
    return *sLock;
}
// Failures being handled. HandleException raises this and never lowers it, because it ends the
// process.
std::atomic<int> gInProgress{0};
// Sites where the user chose "Always …", kept with the same never-freed pattern.
std::set<Cmn_CheckSite>& AlwaysIgnore() {
    static auto* sSet = new std::set<Cmn_CheckSite>;
    return *sSet;
}
// Checked under the recursive lock, so it is true only when the same thread fails again while
// reporting.
bool gHandlerActive = false;
char gProgramName[256];

// Keeps the count raised for exactly the scope of one dialog.
struct InProgress {
    InProgress() { gInProgress.fetch_add(1); }
    ~InProgress() { gInProgress.fetch_sub(1); }
};

void HandleException(const kvplat::CrashRecord* inRecord);

// The code with which a throw statement raises its exception on Windows.
constexpr uint32_t kCppExceptionCode = 0xE06D7363;

void OnTerminate() {
    // An exception that no handler caught comes as the software exception of a throw
    // statement, with the terminating thread's frames; std::terminate without one (an
    // explicit call) has no record.
    std::exception_ptr e = std::current_exception();
    // No current exception means an explicit terminate call, so no record is passed.
    if (!e) {
        HandleException(nullptr);
        return;
    }
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        LogPrintf("Uncaught exception %s: %s\n", typeid(x).name(), x.what());
    } catch (...) {
        LogPrintf("Uncaught exception of unknown type\n");
    }
    static kvplat::CrashRecord record;
    record.code = kCppExceptionCode;
    auto trace = CreateStackTrace(nullptr);
    const auto& frames = trace->Addresses();
    // Frame 0 is CreateStackTrace, frame 1 this handler.
    for (size_t i = 2; i < frames.size() && record.frameCount < 64; ++i)
        record.frames[record.frameCount++] = frames[i];
    // The reported address is the innermost frame that was kept.
    record.address = record.frameCount ? record.frames[0] : 0;
    HandleException(&record);
}

void HandleException(const kvplat::CrashRecord* inRecord) {
    // Read first, before logging or locking can change it.
    const uint32_t lastError = kvplat::GetLastError();
    gInProgress.fetch_add(1);
    // A second crashing thread blocks here; the first thread ends the process before releasing.
    IPC_LockGuard guard(FailureLock());
    // A re-entry on the same thread skips all reporting and goes straight to the flush and exit
    // below.
    if (!gHandlerActive) {
        gHandlerActive = true;
        // The signal handler's first part is in the log already when a log file was
        // open; otherwise it goes there now, before anything that might fail.
        if (LogFile* f = Cmn_DefaultLog::Instance().GetLogFile(); f && kvplat::CrashFirstPartWentToLog())
            f->ResyncToEnd();
        else if (*kvplat::CrashFirstPart())
            LogPrintf("%s", kvplat::CrashFirstPart());
        Cmn_ExceptionContext context;
        if (inRecord)
            context.mFrames.assign(inRecord->frames, inRecord->frames + inRecord->frameCount);
        ReportSystemState(lastError, inRecord ? &context : nullptr);
        std::fflush(nullptr);
        std::string caption;
        bool dump = false;
        if (IsTestModeActive()) {
            caption = std::string("Unhandled Exception in ") + gProgramName;
            dump = true;
        }
        std::string message, name;
        // A null record or a code of 0 is reported as unspecified. A code without a known name is
        // shown as 0x and 16 hex digits.
        if (inRecord && inRecord->code) {
            char hex[19];
            const char* known = kvplat::ExceptionCodeName(inRecord->code);
            if (!known) {
                WriteHex64(hex, inRecord->code);
                known = hex;
            }
            name = known;
            char address[19];
            WriteHex64(address, inRecord->address);
            message = "An unhandled exception occurred: " + name + " @ " + address + ".";
            ReportWarning("%s", message.c_str());
            message += std::string(gProgramName) + " will now abort.\n\nWhat type of crash dump do you want?";
        } else {
            message = std::string("An unspecified & unhandled exception occurred in ") + gProgramName;
            ReportWarning("%s.", message.c_str());
            message += ".\n\nWhat type of crash dump do you want?";
            name = "An unspecified & unhandled exception occurred";
        }
        bool large = false;
        // Order: a failure hook only reports, keeping the small dump that test mode chose. The
        // feature toggle forces a large dump. Otherwise test mode asks, with buttons 1, 2 and 3
        // meaning small, large and none.
        if (Cmn_FailureHook hook = GetFailureHook()) {
            hook(name.c_str(), gProgramName, "Unhandled exception");
        } else if (LS_FeatureToggles::IsEnabled(LS_FeatureToggles::AutoLargeCrashDumpOnException)) {
            LogPrintf("Automatically generating a large crash dump...\n");
            dump = large = true;
        } else if (IsTestModeActive()) {
            const int choice = ShowTestModeMessageBox(message.c_str(), caption.c_str(),
                                                      MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_SYSTEMMODAL | MB_SETFOREGROUND | MB_TOPMOST,
                                                      "Small Crash Dump", "Large Crash Dump", "None");
            large = choice == 2;
            dump = choice != 3;
        }
        if (dump)
            WriteCrashDump(large, inRecord);
        gHandlerActive = false;
    }
    // Every path, re-entry included, flushes and exits with code 1.
    Cmn_DefaultLog::Instance().Flush();
    std::fflush(nullptr);
    kvplat::ExitProcess(1);
}
}  // namespace

// Writes exactly 18 characters plus a zero, so the buffer needs 19: 31 gives "0x000000000000001F".
// Returns the pointer to the zero.
char* WriteHex64(char* outBuffer, uint64_t inValue) {
    outBuffer[0] = '0';
    outBuffer[1] = 'x';
    for (int i = 0; i < 16; ++i)
        outBuffer[2 + i] = "0123456789ABCDEF"[(inValue >> (60 - 4 * i)) & 15];
    outBuffer[18] = 0;
    return outBuffer + 18;
}

Cmn_String CrashDumpName(const char* inLogPath, const char* inSuffix, const Cmn_SystemTime* inTime) {
    std::string name = inLogPath ? inLogPath : "";
    // With no backslash, find_last_of gives npos and npos+1 wraps to 0, so the whole path is kept.
    name = name.substr(name.find_last_of('\\') + 1);
    if (name.size() >= 4 && Cmn_CompareNoCase(name.c_str() + name.size() - 4, ".log") == 0)
        name.resize(name.size() - 4);
    if (inSuffix && *inSuffix)
        name += std::string(" - ") + inSuffix;
    name += FormatDateTime(" MMM-dd-yy", " HH-mm", nullptr, inTime).c_str();
    name += ".dmp";
    // Replacement runs after the date and time are appended, so characters that the time format
    // produces are cleaned too. The result always lands at the root of C:.
    for (char& c : name)
        if (std::strchr("/\\?*:\"<>|", c))
            c = '-';
    return Cmn_String(("C:\\" + name).c_str());
}

void WriteCrashDump(bool inLarge, const void* inException) {
    // The log is flushed before the dump so its latest lines are in the file. Failure logs a
    // reason and shows a box instead of returning quietly.
    IPC_LockGuard guard(FailureLock());
    LogFile* log = Cmn_DefaultLog::Instance().GetLogFile();
    const Cmn_String name = CrashDumpName(log ? log->Path().c_str() : "", nullptr, nullptr);
    Cmn_DefaultLog::Instance().Flush();
    std::string host;
    bool written = false;
    if (kvplat::ToHostPath(kvplat::ToUtf16(name.c_str()), host) == 0)
        written = kvplat::WriteCoreDump(host);
    if (written) {
        LogPrintf("%s crash dump done!\n", inLarge ? "Large" : "Small");
        return;
    }
    LogPrintf("Crash dump failed: %s\n", "gcore could not write a core file of the process");
    ShowMessageBox(nullptr, nullptr, "No crash dump could be created...", "No Crash Dump",
                   MB_ICONERROR | MB_SYSTEMMODAL | MB_SETFOREGROUND | MB_TOPMOST);
}

// Returns true only when the user chose to continue. Checks run in order: hook (even outside
// dialog mode), dialog mode, debugger, toggle, always-ignore set.
bool ShowFailureDialog(const char* inCondition, const Cmn_CheckSite& inSite, const char* inAction,
                       const char* inKind) {
    if (Cmn_FailureHook hook = GetFailureHook()) {
        char where[1200];
        std::snprintf(where, sizeof where, "%s:%d", inSite.mFile, inSite.mLine);
        hook(inCondition, where, inKind);
        return false;
    }
    if (!IsFailureDialogMode())
        return false;
    IPC_LockGuard guard(FailureLock());
    InProgress busy;
    if (kvplat::IsDebuggerPresent()) {
        std::fflush(nullptr);
        return false;
    }
    if (LS_FeatureToggles::IsEnabled(LS_FeatureToggles::AutoCrashDumpOnFailure)) {
        LogPrintf("Auto-generating a crash dump on failure...\n");
        WriteCrashDump(true, nullptr);
        return false;
    }
    if (AlwaysIgnore().count(inSite)) {
        LogPrintf("Auto continue...\n");
        return false;
    }
    char text[1024], caption[400], always[128];
    // "failed in" only when the condition pointer is the site's own; this is a pointer comparison,
    // not a text comparison.
    std::snprintf(text, sizeof text, "'%s' %s %s(%d)\n\nShould we try to continue?", inCondition,
                  inCondition == inSite.mCondition ? "failed in" : "in", inSite.mFile, inSite.mLine);
    std::snprintf(caption, sizeof caption, "%s in %s...", inKind, gProgramName);
    // The caption is cut at 127 characters even though the buffer holds 400.
    caption[127] = 0;  // the caption holds 127 characters
    std::snprintf(always, sizeof always, "Always %s", inAction);
    const int choice = ShowTestModeMessageBox(text, caption,
                                              MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_DEFBUTTON2 | MB_SYSTEMMODAL | MB_SETFOREGROUND,
                                              "Stop", inAction, always);
    // Button 1 (Stop) asks for a dump: 2 means large, 3 none, anything else small. Then it exits
    // with code 0.
    if (choice == 1) {
        LogPrintf("The user decides to abort execution! Should we make a crash dump?\n");
        std::snprintf(text, sizeof text, "%s will stop now at your request.\n\nWhat type of crash dump do you want?",
                      gProgramName);
        const int dump = ShowTestModeMessageBox(
            text, "Crash Dump?",
            MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_DEFBUTTON3 | MB_SYSTEMMODAL | MB_SETFOREGROUND | MB_TOPMOST,
            "Small Crash Dump", "Large Crash Dump", "None");
        if (dump == 3)
            LogPrintf("No crash dump requested.\n");
        else
            WriteCrashDump(dump == 2, nullptr);
        Cmn_DefaultLog::Instance().Flush();
        std::fflush(nullptr);
        kvplat::ExitProcess(0);
    }
    // Later failures at this site skip the dialog and return false.
    if (choice == 3) {
        LogPrintf("The user wants to always ignore this error...\n");
        AlwaysIgnore().insert(inSite);
        return true;
    }
    // Button 2, or any other answer, continues.
    LogPrintf("The user wants to continue...\n");
    return true;
}

namespace {
OrderedInitFunction gPreviousSlot2 = nullptr;
}

// The earlier occupant of slot 2 runs first. The program name needs the folder finder to be usable
// at this point.
void InstallCrashHandler() {
    if (gPreviousSlot2)
        gPreviousSlot2();
    kvplat::SetUnhandledExceptionFilter(&HandleException);
    std::set_terminate(&OnTerminate);
    std::snprintf(gProgramName, sizeof gProgramName, "%s", GetFolderFinder().GetApplicationName().c_str());
}

const char* ProgramName() { return gProgramName; }
int FailuresInProgress() { return gInProgress.load(); }
// For tests, so that each test starts with no ignored sites.
void TestClearAlwaysIgnore() { AlwaysIgnore().clear(); }

// Registered while static objects are built, before main runs the table.
static const bool sCrashHandlerRegistered =
    (gPreviousSlot2 = OrderedInit(&InstallCrashHandler, EOrderedInitPriority_2), true);
