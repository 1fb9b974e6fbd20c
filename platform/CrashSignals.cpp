// platform/CrashSignals.cpp: fatal signal handlers on an alternate stack.
#include "platform/CrashSignals.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

namespace kvplat {
namespace {

std::atomic<CrashFilter> gFilter{nullptr};
std::atomic<bool> gInstalled{false};
alignas(16) char gAltStack[64 * 1024];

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

uint32_t CodeOf(int sig, const siginfo_t* info) {
    switch (sig) {
    case SIGSEGV:
        return 0xC0000005;
    case SIGBUS:
        return 0x80000002;
    case SIGILL:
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

void Put(const char* text) {
    ssize_t r = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)r;
}

void PutHex(uint64_t v) {
    char text[19] = "0x";
    for (int i = 0; i < 16; ++i)
        text[2 + i] = "0123456789ABCDEF"[(v >> (60 - 4 * i)) & 15];
    text[18] = 0;
    Put(text);
}

void Handler(int sig, siginfo_t* info, void*) {
    static CrashRecord record;
    static std::atomic<int> sEntered{0};
    if (sEntered.fetch_add(1) > 0)
        ::_exit(1);  // a fault inside the handler itself
    record.code = CodeOf(sig, info);
    record.address = sig == SIGABRT || !info ? 0 : reinterpret_cast<uint64_t>(info->si_addr);
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    record.frameCount = n;
    for (int i = 0; i < n; ++i)
        record.frames[i] = reinterpret_cast<uint64_t>(frames[i]);
    // The part that must always get out: async-signal-safe writes only.
    const char* name = ExceptionCodeName(record.code);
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
    for (int i = 0; i < n; ++i) {
        Put("  ");
        PutHex(record.frames[i]);
        Dl_info dl;  // dladdr is not formally async-signal-safe; it only reads loader tables
        if (::dladdr(frames[i], &dl) && dl.dli_fname) {
            Put(" ");
            Put(dl.dli_fname);
            Put(" + ");
            PutHex(record.frames[i] - reinterpret_cast<uint64_t>(dl.dli_fbase));
        }
        Put("\n");
    }
    if (CrashFilter f = gFilter.load())
        f(&record);
    ::_exit(1);
}

}  // namespace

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

const char* ExceptionCodeName(uint32_t code) noexcept {
    for (const auto& n : kNames)
        if (n.code == code)
            return n.name;
    return nullptr;
}

void ExitProcess(uint32_t code) noexcept { ::_exit(static_cast<int>(code)); }

}  // namespace kvplat
