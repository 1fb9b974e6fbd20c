// platform/CrashSignals.h: fatal signals as unhandled exceptions.
//
// SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP and SIGABRT are caught on an alternate stack.
// The handler first writes, with async-signal-safe calls only, the exception name and
// the raw frame addresses with their module offsets to the standard error stream; then
// it hands the exception to the installed filter (best effort) and ends the process
// with exit code 1 when the filter returns.
// Threads: install on the start-up thread; the handler runs on the faulting thread.
#pragma once
#include <cstdint>

namespace kvplat {

/// The exception as the filter sees it: the Windows exception code (0 for an abort,
/// which has no record), the faulting address and up to 64 frames.
struct CrashRecord {
    uint32_t code = 0;
    uint64_t address = 0;
    int frameCount = 0;
    uint64_t frames[64] = {};
};

using CrashFilter = void (*)(const CrashRecord* record);

/// SetUnhandledExceptionFilter: installs the filter and the signal handlers (with their
/// alternate stack) once; returns the previous filter.
CrashFilter SetUnhandledExceptionFilter(CrashFilter filter) noexcept;

/// ExceptionCodeName: the Windows name of a code ("ACCESS_VIOLATION"), null when the
/// code has none.
const char* ExceptionCodeName(uint32_t code) noexcept;

/// ExitProcess: ends the process at once with the code (no static destructors).
[[noreturn]] void ExitProcess(uint32_t code) noexcept;

}  // namespace kvplat
