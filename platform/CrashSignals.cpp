// platform/CrashSignals.cpp: fatal signal handlers on an alternate stack.
#include "platform/CrashSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kvplat {
namespace {

std::atomic<CrashFilter> gFilter{nullptr};
std::atomic<bool> gInstalled{false};
// Sized for the handler's whole run, including the dladdr lookups and the log writes, so it can
// run even after the thread's own stack overflowed.
alignas(16) char gAltStack[512 * 1024];  // room for the best-effort part: symbols, the log
char gLogPath[4096];                 // the crash log file, set outside any handler
// Cleared while gLogPath is being rewritten, so a handler never opens a half-copied path.
std::atomic<bool> gLogPathSet{false};
char gFirstPart[16384];              // the prepared buffer of the handler's first part
size_t gFirstPartLength = 0;
// Set only when the handler opened the log file and wrote the first part into it;
// CrashFirstPartWentToLog reports it.
bool gFirstPartInLog = false;

// Pairs exception codes with the names that ExceptionCodeName returns; CodeOf produces codes from
// this table, or 0.
const struct {
    uint32_t code;
    const char* name;
} kNames[] = {
    {0x80000001, "GUARD_PAGE"},           {0x80000002, "DATATYPE_MISALIGNMENT"},
    {0x80000003, "BREAKPOINT"},           {0x80000004, "SINGLE_STEP"},
    {0xC0000005, "ACCESS_VIOLATION"},     {0xC0000006, "IN_PAGE_ERROR"},
    {0xC0000008, "INVALID_HANDLE"},       {0xC000001D, "ILLEGAL_INSTRUCTION"},
    {0xC0000025, "NONCONTINUABLE_EXCEPTION"}, {0xC0000026, "INVALID_DISPOSITION"},
    {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"}, {0xC000008D, "FLT_DENORMAL_OPERAND"},
    {0xC000008E, "FLT_DIVIDE_BY_ZERO"},   {0xC000008F, "FLT_INEXACT_RESULT"},
    {0xC0000090, "FLT_INVALID_OPERATION"}, {0xC0000091, "FLT_OVERFLOW"},
    {0xC0000092, "FLT_STACK_CHECK"},      {0xC0000093, "FLT_UNDERFLOW"},
    {0xC0000094, "INT_DIVIDE_BY_ZERO"},   {0xC0000095, "INT_OVERFLOW"},
    {0xC0000096, "PRIV_INSTRUCTION"},     {0xC00000FD, "STACK_OVERFLOW"},
};

// Maps a signal and its si_code to an exception code. For example, SIGFPE with FPE_INTDIV gives
// 0xC0000094, which ExceptionCodeName names INT_DIVIDE_BY_ZERO. SIGABRT and unlisted signals give
// 0, which the report prints as ABORT.
uint32_t CodeOf(int sig, const siginfo_t* info) {
    switch (sig) {
    case SIGSEGV:
        return 0xC0000005;
    case SIGBUS:
        return 0x80000002;
    case SIGILL:
        // A privileged opcode maps to PRIV_INSTRUCTION; any other cause, or missing info, maps to
        // ILLEGAL_INSTRUCTION.
        return info && info->si_code == ILL_PRVOPC ? 0xC0000096 : 0xC000001D;
    case SIGTRAP:
        return 0x80000003;
    case SIGFPE:
        if (!info)
            return 0xC0000090;
        switch (info->si_code) {
        case FPE_INTDIV:
            return 0xC0000094;
        case FPE_INTOVF:
            return 0xC0000095;
        case FPE_FLTDIV:
            return 0xC000008E;
        case FPE_FLTOVF:
            return 0xC0000091;
        case FPE_FLTUND:
            return 0xC0000093;
        case FPE_FLTRES:
            return 0xC000008F;
        default:
            return 0xC0000090;
        }
    default:
        return 0;
    }
}

// Appends to the prepared buffer; async-signal-safe.
void Put(const char* text) {
    // Stops one byte short of the buffer so the terminator always fits; text past that point is
    // dropped.
    for (; *text && gFirstPartLength + 1 < sizeof gFirstPart; ++text)
        gFirstPart[gFirstPartLength++] = *text;
    gFirstPart[gFirstPartLength] = 0;
}

// Always writes 16 zero-padded digits, most significant first: 0xC0000005 prints as
// 0x00000000C0000005.
void PutHex(uint64_t v) {
    char text[19] = "0x";
    for (int i = 0; i < 16; ++i)
        text[2 + i] = "0123456789ABCDEF"[(v >> (60 - 4 * i)) & 15];
    text[18] = 0;
    Put(text);
}

// Loops over partial writes and gives up silently on an error or a zero-byte write.
void WriteAll(int fd, const char* data, size_t size) {
    while (size) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void Handler(int sig, siginfo_t* info, void*) {
    static CrashRecord record;
    static std::atomic<pid_t> sOwner{0};
    const pid_t self = ::gettid();
    pid_t owner = 0;
    // Only the first thread to crash gets past this point. A fault from that same thread exits at
    // once, and every later thread sleeps until the first one's _exit ends the process.
    if (!sOwner.compare_exchange_strong(owner, self)) {
        if (owner == self)
            ::_exit(1);  // a fault inside the handler itself
        for (;;)
            ::pause();   // another thread crashed first; its report ends the process
    }
    record.code = CodeOf(sig, info);
    // SIGABRT carries no fault address, so the address is reported as 0.
    record.address = sig == SIGABRT || !info ? 0 : reinterpret_cast<uint64_t>(info->si_addr);
    gFirstPartLength = 0;
    void* frames[64];
    const int n = ::backtrace(frames, 64);  // the unwinder was loaded at installation
    // The frames of this handler and of the kernel's signal trampoline are left out,
    // so that the trace starts where the fault happened.
    int first = 0;
    // Finds the signal trampoline's frame; the trace keeps only the frames after it.
    for (int i = 0; i < n; ++i) {
        Dl_info dl;
        if (::dladdr(frames[i], &dl) && dl.dli_sname && std::strcmp(dl.dli_sname, "__restore_rt") == 0) {
            first = i + 1;
            break;
        }
    }
    // When no trampoline symbol is found, the first two frames are dropped instead.
    if (first == 0 && n > 2)
        first = 2;
    record.frameCount = 0;
    for (int i = first; i < n; ++i)
        record.frames[record.frameCount++] = reinterpret_cast<uint64_t>(frames[i]);
    // The part that must always get out: async-signal-safe calls only. dladdr only reads
    // the loader's tables; it takes no lock that the faulting code could hold, except
    // while a module is being loaded.
    const char* name = ExceptionCodeName(record.code);
    // Produces "Unhandled exception: NAME @ address", then one line per frame with its module path
    // and offset.
    Put("Unhandled exception: ");
    if (name)
        Put(name);
    else if (record.code)
        PutHex(record.code);
    else
        Put("ABORT");
    Put(" @ ");
    PutHex(record.address);
    Put("\n");
    for (int i = 0; i < record.frameCount; ++i) {
        Put("  ");
        PutHex(record.frames[i]);
        Dl_info dl;
        if (::dladdr(reinterpret_cast<void*>(record.frames[i]), &dl) && dl.dli_fname) {
            Put(" ");
            Put(dl.dli_fname);
            Put(" + ");
            // The offset from the module's load base: a frame at 0x...1234 in a module based at
            // 0x...0000 prints as 0x...1234 relative.
            PutHex(record.frames[i] - reinterpret_cast<uint64_t>(dl.dli_fbase));
        }
        Put("\n");
    }
    // The report goes to stderr first, so it gets out even when the log cannot be opened.
    WriteAll(STDERR_FILENO, gFirstPart, gFirstPartLength);
    if (gLogPathSet.load()) {
        // Without O_CREAT, the log is written only if the file already exists.
        const int fd = ::open(gLogPath, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
            // Log files end their lines with CR LF.
            const char* p = gFirstPart;
            // Each LF becomes CR LF; a final piece without an LF is written as it is.
            while (*p) {
                const char* lf = std::strchr(p, '\n');
                const size_t len = lf ? static_cast<size_t>(lf - p) : std::strlen(p);
                WriteAll(fd, p, len);
                if (!lf)
                    break;
                WriteAll(fd, "\r\n", 2);
                p = lf + 1;
            }
            ::close(fd);
            gFirstPartInLog = true;
        }
    }
    // The filter sees the record only after the report is out; the process exits with 1 whatever
    // the filter does.
    if (CrashFilter f = gFilter.load())
        f(&record);
    ::_exit(1);
}

}  // namespace

// Returns the previous filter. Only the first call also preloads the unwinder, sets the alternate
// stack and installs Handler for six fatal signals. SA_ONSTACK makes the handler run on gAltStack.
CrashFilter SetUnhandledExceptionFilter(CrashFilter filter) noexcept {
    CrashFilter old = gFilter.exchange(filter);
    if (!gInstalled.exchange(true)) {
        void* warm[1];
        ::backtrace(warm, 1);  // loads the unwinder now, outside any handler
        stack_t ss{};
        ss.ss_sp = gAltStack;
        ss.ss_size = sizeof gAltStack;
        ::sigaltstack(&ss, nullptr);
        struct sigaction sa {};
        sa.sa_sigaction = Handler;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT})
            ::sigaction(sig, &sa, nullptr);
    }
    return old;
}

// The path plus its terminator must fit in gLogPath; an empty path turns the log off.
bool SetCrashLogFile(const std::string& hostPath) noexcept {
    if (hostPath.size() >= sizeof gLogPath)
        return false;
    // Cleared before the copy and set again after it, so a crash in between sees no path rather
    // than a mixed one.
    gLogPathSet.store(false);
    std::memcpy(gLogPath, hostPath.c_str(), hostPath.size() + 1);
    gLogPathSet.store(!hostPath.empty());
    return true;
}

const char* CrashFirstPart() noexcept { return gFirstPart; }

bool CrashFirstPartWentToLog() noexcept { return gFirstPartInLog; }

// Runs gcore on this process with its output discarded and waits for it. Success needs exit status
// 0, a non-empty file and a successful rename. For "crash.bin" and pid 4321, gcore writes
// crash.bin.core.4321, which is then renamed to crash.bin; on failure that file is removed.
bool WriteCoreDump(const std::string& hostPath) noexcept {
    try {
        // gcore writes <prefix>.<pid>; the file is then moved to the name asked for.
        const std::string pid = std::to_string(::getpid());
        const std::string prefix = hostPath + ".core";
        const std::string written = prefix + "." + pid;
        // Yama may allow tracing only of descendants: let our gdb child attach.
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"gcore", "-o", prefix.c_str(), pid.c_str(), nullptr};
        pid_t child = 0;
        const int e = ::posix_spawnp(&child, "gcore", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        bool ok = false;
        if (e == 0) {
            int status = 0;
            // Retries waitpid while it is interrupted by a signal.
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            struct stat st {};
            ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && ::stat(written.c_str(), &st) == 0 && st.st_size > 0 &&
                 ::rename(written.c_str(), hostPath.c_str()) == 0;
            if (!ok)
                ::unlink(written.c_str());
        }
        ::prctl(PR_SET_PTRACER, 0, 0, 0, 0);
        return ok;
    } catch (...) {
        return false;
    }
}

// A linear search; unknown codes, including 0, give nullptr.
const char* ExceptionCodeName(uint32_t code) noexcept {
    for (const auto& n : kNames)
        if (n.code == code)
            return n.name;
    return nullptr;
}

// _exit ends the process without running atexit handlers or flushing stdio buffers.
void ExitProcess(uint32_t code) noexcept { ::_exit(static_cast<int>(code)); }

}  // namespace kvplat
