// platform/Process.h: starting other programs, pipes to read what they write, and
// Windows command lines.
//
// A program is started with posix_spawn, never through a shell: its Windows command
// line is cut into an argument vector by the rules of the Windows C runtime, and the
// vector goes to the program as it is. Every descriptor the layer opens is
// close-on-exec; a child receives only its standard input, output and error.
//
// Errors: functions that fail return false (or null) and set the thread's last error
// in Windows numbering: kErrFileNotFound (2) for a program that does not exist,
// kErrAccessDenied (5) for one that may not be run, kErrBadExeFormat (193) for a file
// that is no program, kErrInvalidHandle (6) for a null handle.
// Threads: any thread; one process or pipe object may be used by several threads.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Threads.h"

namespace kvplat {

struct Pipe;     // one end of an anonymous pipe
struct Process;  // a started child

/// Results of the waits (Windows numbering). The shared ones (kWaitObject0: the process
/// ended; kWaitTimeout: the time ran out first; kWaitFailed: see the last error;
/// kInfinite: a time-out that never runs out; kStillActive: the exit code of a process
/// that has not ended) come from Threads.h.
enum : uint32_t {
    kWaitPipe = 1,  // the pipe has data to read, or its writers are gone
};

/// CreatePipe: an anonymous pipe. Both ends are freed with ClosePipe; the write end is
/// handed to a child through ProcessStart. [any thread]
bool CreatePipe(Pipe** readEnd, Pipe** writeEnd) noexcept;

/// ClosePipe: closes one end; null does nothing and returns false.
bool ClosePipe(Pipe* end) noexcept;

/// PeekPipe: *available = the number of bytes that can be read at once without waiting.
/// False with kErrBrokenPipe (109) when nothing is left and every write end is closed.
bool PeekPipe(Pipe* readEnd, uint32_t* available) noexcept;

/// ReadPipe: reads up to size bytes, waiting until at least one byte is there. False
/// with kErrBrokenPipe once every write end is closed and nothing is left.
bool ReadPipe(Pipe* readEnd, void* buffer, uint32_t size, uint32_t* read) noexcept;

/// WritePipe: writes all size bytes (waits while the pipe is full).
bool WritePipe(Pipe* writeEnd, const void* data, uint32_t size, uint32_t* written) noexcept;

/// How to start a program.
struct ProcessStart {
    const char* commandLine = nullptr;    // Windows command line; its first element names the program
    const char* workingFolder = nullptr;  // null or empty: the caller's
    const char* pathValue = nullptr;      // not null: the child's PATH, which also finds the program
    Pipe* stdOutput = nullptr;            // null: the caller's standard output
    Pipe* stdError = nullptr;             // null: the caller's standard error
    bool noOutput = false;                // standard output and error go nowhere (the pipes are ignored)
    bool showWindow = false;              // there is no console window to show; kept for callers
};

/// CreateProcess: starts the program. The program is the command line's first element
/// (a Windows or host path, or a bare name looked up in PATH); a name without an
/// extension is tried with ".exe" first, as Windows does, then as it stands. Windows
/// paths go through the drive map (ToHostPath); a text that starts with "/" is taken as
/// a host path. The PATH value is a Windows list (";" between folders) or a host one.
/// The child gets the caller's environment (with PATH replaced when pathValue is set)
/// and standard input. Null and the last error on failure. [any thread]
Process* CreateProcess(const ProcessStart& start) noexcept;

/// WaitForProcess: waits up to timeoutMs (kInfinite: for ever) for the process to end:
/// kWaitObject0 or kWaitTimeout, or kWaitFailed.
uint32_t WaitForProcess(Process* process, uint32_t timeoutMs) noexcept;

/// WaitForProcessOrPipe: as WaitForProcess, but also comes back with kWaitPipe as soon
/// as readEnd has something to read (or its writers are gone), so that a caller can
/// drain a child's output while it waits. When both hold, kWaitObject0 wins.
uint32_t WaitForProcessOrPipe(Process* process, Pipe* readEnd, uint32_t timeoutMs) noexcept;

/// GetExitCodeProcess: the exit code, or kStillActive while the process runs. A child
/// ended by a signal that TerminateProcess did not send gives 128 + the signal number.
bool GetExitCodeProcess(Process* process, uint32_t* exitCode) noexcept;

/// TerminateProcess: ends the process at once; its exit code becomes exitCode. False
/// with kErrAccessDenied when it had already ended.
bool TerminateProcess(Process* process, uint32_t exitCode) noexcept;

/// GetProcessId: the process's id.
uint32_t GetProcessId(Process* process) noexcept;

/// CloseProcess: frees the handle. A child that still runs goes on, and is reaped in
/// the background when it ends. Null returns false.
bool CloseProcess(Process* process) noexcept;

/// GetCurrentProcessId: the calling process's id. [any thread]
uint32_t GetCurrentProcessId() noexcept;

/// SplitCommandLine: a Windows command line cut into arguments as a Windows program
/// receives them. The first element (the program) ends at the first blank or tab, or,
/// when it starts with a double quote, at the next double quote, with no escapes. The
/// others follow the C runtime: blanks and tabs separate arguments outside double
/// quotes; 2n backslashes before a double quote give n backslashes and the quote opens
/// or closes a quoted part; 2n+1 backslashes before it give n backslashes and a literal
/// double quote; inside a quoted part two double quotes give one literal double quote;
/// other backslashes are literal. [any thread]
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

/// JoinCommandLine: the command line that SplitCommandLine cuts back into args (the
/// first element included, which must not contain a double quote). Arguments are
/// quoted only when they are empty or contain a blank or tab, as Python's
/// subprocess.list2cmdline does; the first element is written without escapes (its
/// backslashes stay single, also before a closing quote), as it is read. [any thread]
std::string JoinCommandLine(const std::vector<std::string>& args);

}  // namespace kvplat
