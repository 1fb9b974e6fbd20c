// platform/CrashSignals.h: fatal signals as unhandled exceptions, and core dumps.
//
// SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP and SIGABRT are caught on an alternate stack.
// The handler first writes, with async-signal-safe calls only, the exception name and
// the raw frame addresses with their module offsets into a prepared buffer, then to the
// standard error stream and, when a crash log is set, appended to that file. Only then
// does it hand the exception to the installed filter (best effort); the process ends
// with exit code 1 when the filter returns. A fault inside the handler ends the process
// at once with exit code 1.
// Threads: install on the start-up thread; the handler runs on the faulting thread.
#pragma once
#include <cstdint>
#include <string>

namespace kvplat {

/// The exception as the filter sees it: the Windows exception code (0 for an abort,
/// which has no record), the faulting address and up to 64 frames, the first being
/// where the fault happened.
struct CrashRecord {
    uint32_t code = 0;
    uint64_t address = 0;
    int frameCount = 0;
    uint64_t frames[64] = {};
};

using CrashFilter = void (*)(const CrashRecord* record);

/// SetUnhandledExceptionFilter: installs the filter and, on the first call, the signal
/// handlers with their alternate stack; returns the previous filter.
CrashFilter SetUnhandledExceptionFilter(CrashFilter filter) noexcept;

/// SetCrashLogFile: the host path of the file to which the handler appends its first
/// part (empty: none). Kept in a fixed buffer of 4096 bytes; longer paths are refused.
bool SetCrashLogFile(const std::string& hostPath) noexcept;

/// CrashFirstPart: the text that the handler wrote before calling the filter (empty
/// outside a crash). Lines end with "\n".
const char* CrashFirstPart() noexcept;

/// CrashFirstPartWentToLog: whether that text was appended to the crash log file.
bool CrashFirstPartWentToLog() noexcept;

/// ExceptionCodeName: the Windows name of a code ("ACCESS_VIOLATION"), null when the
/// code has none.
const char* ExceptionCodeName(uint32_t code) noexcept;

/// WriteCoreDump: writes a core file of this process to the host path with gcore (from
/// gdb), allowing the debugger to attach first. False when gdb is missing, attaching is
/// not permitted or the file was not written. [any thread; takes seconds]
bool WriteCoreDump(const std::string& hostPath) noexcept;

/// ExitProcess: ends the process at once with the code (no static destructors).
[[noreturn]] void ExitProcess(uint32_t code) noexcept;

}  // namespace kvplat
