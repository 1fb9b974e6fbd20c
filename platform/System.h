// platform/System.h: what the system tells about itself: its version, the memory of the
// machine and of this process, the running processes, and the warning beep.
//
// The version is the one this layer presents, Windows 10 (10.0, build 19045) unless a
// test sets another. Memory figures come from the kernel: physical memory is MemTotal
// and MemAvailable; the page file (the commit total that Windows reports there) is
// physical memory plus swap, with MemAvailable plus SwapFree available; the virtual
// space is the user address space of an x86-64 process (or the address-space limit when
// smaller), less the process's mapped size. The process list is read from /proc; each
// entry names the executable's file name as Toolhelp does ("MyHost.exe").
//
// Errors:  functions that fail return false and set the thread's last error:
//          kErrInvalidParameter (87) for a null output, kErrNotSupported (50) when the
//          kernel's figures cannot be read, kErrAccessDenied (5) when /proc cannot be
//          listed.
// Threads: [any thread]. The test settings are guarded by a mutex.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kvplat {

/// What GetVersionEx reports (OSVERSIONINFOA).
struct OsVersionInfo {
    uint32_t majorVersion = 10;
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 19045;
    uint32_t platformId = 2;  // VER_PLATFORM_WIN32_NT
    std::string servicePack;
};

/// GetVersionEx: the system's version.
bool GetVersionEx(OsVersionInfo* info) noexcept;

/// What GlobalMemoryStatusEx reports (MEMORYSTATUSEX), in bytes.
struct MemoryStatus {
    uint32_t memoryLoad = 0;  // per cent of physical memory in use
    uint64_t totalPhys = 0;
    uint64_t availPhys = 0;
    uint64_t totalPageFile = 0;
    uint64_t availPageFile = 0;
    uint64_t totalVirtual = 0;
    uint64_t availVirtual = 0;
};

/// GlobalMemoryStatusEx: the memory figures described above.
bool GlobalMemoryStatusEx(MemoryStatus* status) noexcept;

/// One running process as a Toolhelp snapshot lists it (PROCESSENTRY32).
struct ProcessEntry {
    uint32_t processId = 0;
    uint32_t parentProcessId = 0;
    std::string exeFile;  // the executable's file name, at most 259 bytes
};

/// GetProcessList: out = every running process that can be seen (the snapshot of
/// CreateToolhelp32Snapshot walked with Process32First and Process32Next). The file name
/// is the executable's (without " (deleted)"), or the kernel's name of the process when
/// its executable cannot be read.
bool GetProcessList(std::vector<ProcessEntry>& out) noexcept;

/// MessageBeep types (Windows numbering).
enum : uint32_t { kMbOk = 0x0, kMbIconHand = 0x10, kMbIconQuestion = 0x20, kMbIconWarning = 0x30, kMbIconAsterisk = 0x40 };

/// MessageBeep: plays the system sound of that type; nothing sounds here, the beep is
/// only counted. Always true.
bool MessageBeep(uint32_t type) noexcept;

// ----- Test hooks -----

/// TestSetOsVersion: the version that GetVersionEx reports from now on; null restores
/// the default. With fail set, GetVersionEx fails with kErrNotSupported.
void TestSetOsVersion(const OsVersionInfo* info, bool fail = false);

/// TestSetMemoryStatus: the figures that GlobalMemoryStatusEx reports from now on; null
/// returns to the kernel's.
void TestSetMemoryStatus(const MemoryStatus* status);

/// TestBeeps: how many beeps there were, and the type of the last (0 before any).
uint32_t TestBeeps(uint32_t* lastType) noexcept;

}  // namespace kvplat
