// platform/System.cpp: the version, memory and process queries from the kernel's figures.
#include "platform/System.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/Errors.h"

namespace kvplat {

namespace {

// Guards the version override, its fail flag and the memory override, all of which the Test
// functions set.
std::mutex gSettingsMutex;
std::optional<OsVersionInfo> gVersion;     // guarded by gSettingsMutex
bool gVersionFails = false;                // guarded by gSettingsMutex
std::optional<MemoryStatus> gMemory;       // guarded by gSettingsMutex
// The beep counters are atomics and need no mutex.
std::atomic<uint32_t> gBeeps{0};
std::atomic<uint32_t> gLastBeep{0};

// The user address space of an x86-64 process: 128 TiB less one page.
constexpr uint64_t kUserAddressSpace = 0x7FFFFFFFF000ull;

// The value of a "Name:   123 kB" line of a /proc file, in bytes.
bool ReadKb(const char* file, const char* name, uint64_t& bytes) {
    std::ifstream in(file);
    std::string line;
    const size_t n = std::strlen(name);
    while (std::getline(in, line)) {
        // The name must be followed directly by ':', so "Swap" would not match "SwapTotal:". Only
        // the first matching line counts.
        if (line.compare(0, n, name) == 0 && line.size() > n && line[n] == ':') {
            // strtoull skips the spaces and stops at " kB". For example, "MemTotal:  16384 kB"
            // gives 16777216.
            bytes = std::strtoull(line.c_str() + n + 1, nullptr, 10) * 1024ull;
            return true;
        }
    }
    return false;
}

std::string Leaf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool GetVersionEx(OsVersionInfo* info) noexcept {
    if (!info) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    // The fail flag is tested before the override, so a test can force failure even while a
    // version is set.
    if (gVersionFails) {
        SetLastError(kErrNotSupported);
        return false;
    }
    try {
        *info = gVersion ? *gVersion : OsVersionInfo{};
    } catch (...) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
    return true;
}

bool GlobalMemoryStatusEx(MemoryStatus* status) noexcept {
    if (!status) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(gSettingsMutex);
        // An override is returned as is, without reading /proc.
        if (gMemory) {
            *status = *gMemory;
            return true;
        }
    }
    try {
        MemoryStatus s;
        uint64_t swapTotal = 0, swapFree = 0, vmSize = 0;
        // MemTotal and MemAvailable are required. The swap figures and VmSize are optional and
        // stay 0 when absent.
        if (!ReadKb("/proc/meminfo", "MemTotal", s.totalPhys) ||
            !ReadKb("/proc/meminfo", "MemAvailable", s.availPhys)) {
            SetLastError(kErrNotSupported);
            return false;
        }
        (void)ReadKb("/proc/meminfo", "SwapTotal", swapTotal);
        (void)ReadKb("/proc/meminfo", "SwapFree", swapFree);
        (void)ReadKb("/proc/self/status", "VmSize", vmSize);
        // The page-file figures are physical memory plus swap. For example, 8 GiB of RAM and 2 GiB
        // of swap give 10 GiB.
        s.totalPageFile = s.totalPhys + swapTotal;
        s.availPageFile = s.availPhys + swapFree;
        s.totalVirtual = kUserAddressSpace;
        struct rlimit limit {};
        // A finite RLIMIT_AS below the address-space size becomes the total.
        if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < s.totalVirtual)
            s.totalVirtual = limit.rlim_cur;
        // Available space is the total less this process's VmSize, clamped at 0.
        s.availVirtual = vmSize < s.totalVirtual ? s.totalVirtual - vmSize : 0;
        // Percent in use, by integer division: a total of 1000 with 250 available gives 75. A zero
        // total gives 0.
        s.memoryLoad = s.totalPhys ? static_cast<uint32_t>((s.totalPhys - s.availPhys) * 100 / s.totalPhys) : 0;
        *status = s;
        return true;
    } catch (...) {
        SetLastError(kErrNotSupported);
        return false;
    }
}

bool GetProcessList(std::vector<ProcessEntry>& out) noexcept {
    try {
        // closedir runs on every return, including the exception path.
        std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("/proc"), &closedir);
        if (!dir) {
            SetLastError(kErrAccessDenied);
            return false;
        }
        std::vector<ProcessEntry> list;
        while (dirent* e = readdir(dir.get())) {
            char* end = nullptr;
            unsigned long pid = std::strtoul(e->d_name, &end, 10);
            // Only names that are all digits pass: "self" stops strtoul at 's', and pid 0 is
            // skipped.
            if (!end || *end || pid == 0 || pid > UINT32_MAX)
                continue;
            const std::string base = std::string("/proc/") + e->d_name;
            ProcessEntry entry;
            entry.processId = static_cast<uint32_t>(pid);
            // The parent and the kernel's name from the stat line: "pid (name) state ppid ...".
            std::string stat;
            {
                std::ifstream in(base + "/stat");
                if (!std::getline(in, stat))
                    continue;  // the process ended meanwhile
            }
            // rfind finds the last ')', since the name may itself contain ')' or spaces: "12 (a)
            // b) S 1" gives the name "a) b".
            size_t open = stat.find('('), close = stat.rfind(')');
            if (open == std::string::npos || close == std::string::npos || close < open)
                continue;
            std::string comm = stat.substr(open + 1, close - open - 1);
            std::istringstream rest(stat.substr(close + 1));
            std::string state;
            unsigned long ppid = 0;
            // The state is read and discarded. ppid stays 0 if parsing fails.
            rest >> state >> ppid;
            entry.parentProcessId = static_cast<uint32_t>(ppid);
            char link[PATH_MAX];
            // readlink writes no NUL, so its length n is used. When it fails, for example on a
            // process the caller may not inspect, the kernel's name is used instead.
            ssize_t n = readlink((base + "/exe").c_str(), link, sizeof link - 1);
            if (n > 0) {
                std::string exe(link, static_cast<size_t>(n));
                // The kernel appends " (deleted)" to the link when the executable has been
                // unlinked; it is removed before taking the leaf.
                const std::string deleted = " (deleted)";
                if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
                    exe.resize(exe.size() - deleted.size());
                entry.exeFile = Leaf(exe);
            } else {
                entry.exeFile = comm;
            }
            // Names are kept to at most 259 bytes.
            if (entry.exeFile.size() > 259)
                entry.exeFile.resize(259);
            list.push_back(std::move(entry));
        }
        // out is replaced only when the whole listing succeeded.
        out = std::move(list);
        return true;
    } catch (...) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

bool MessageBeep(uint32_t type) noexcept {
    // Nothing sounds; the call only records the type and counts it for TestBeeps.
    gLastBeep = type;
    ++gBeeps;
    return true;
}

void TestSetOsVersion(const OsVersionInfo* info, bool fail) {
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    // A null info clears the override. fail is set independently of it.
    if (info)
        gVersion = *info;
    else
        gVersion.reset();
    gVersionFails = fail;
}

void TestSetMemoryStatus(const MemoryStatus* status) {
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    if (status)
        gMemory = *status;
    else
        gMemory.reset();
}

uint32_t TestBeeps(uint32_t* lastType) noexcept {
    // lastType is optional. The two counters are read separately, not as one snapshot.
    if (lastType)
        *lastType = gLastBeep.load();
    return gBeeps.load();
}

}  // namespace kvplat
