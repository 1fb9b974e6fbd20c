// KSCLib/LSCmn/Cmn_CrashHandler.h: failure dialogs, crash dumps and unhandled exceptions.
#pragma once
#include <cstdint>

#include "KSCLib/LSCmn/Cmn_BasicString.h"
#include "KSCLib/LSCmn/Cmn_Failure.h"
#include "KSCLib/LSCmn/Cmn_Time.h"

/// ShowFailureDialog: on test machines asks whether to stop, continue or always ignore
/// the site; true when the tester chose to continue. Without failure dialogs: false.
bool ShowFailureDialog(const char* inCondition, const Cmn_CheckSite& inSite, const char* inAction,
                       const char* inKind);
/// WriteCrashDump: a core file of the process (through gcore, where gdb is installed and
/// may attach) in the root of drive C, named after the current log file; the log says
/// whether it was written, and a box says when it was not. Large and small dumps are
/// both whole core files.
void WriteCrashDump(bool inLarge, const void* inException);
/// CrashDumpName: "C:\" + the log file's name without ".log" + " - " + suffix (when
/// given) + " MMM-dd-yy HH-mm" + ".dmp", with / \ ? * : " < > | after "C:\" as '-'.
Cmn_String CrashDumpName(const char* inLogPath, const char* inSuffix, const Cmn_SystemTime* inTime);
/// WriteHex64: "0x" and 16 upper-case digits; returns the position after them.
char* WriteHex64(char* outBuffer, uint64_t inValue);
/// InstallCrashHandler: the ordered-init function of slot 2.
void InstallCrashHandler();
/// The program-name buffer of the failure texts (255 characters at most).
const char* ProgramName();
/// The count of failures in progress.
int FailuresInProgress();
/// Test hook: forgets the always-ignore set.
void TestClearAlwaysIgnore();
