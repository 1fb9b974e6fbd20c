// tests/KSCLib/support/CrashChild.cpp: a program built like quarnel that fails on
// request, for the crash tests. Argument: segfault, abort, throw, divide or dump.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "KSCLib/LSCmn/Cmn_CrashHandler.h"
#include "KSCLib/LSCmn/Cmn_DefaultLog.h"
#include "KSCLib/LSCmn/Cmn_OrderedInit.h"

namespace {
void Nothing() {}

// Faults that the processor raises itself, so that no sanitizer check stands in between.
__attribute__((noinline)) void CrashBySegfault() {
    volatile uintptr_t address = 16;  // unmapped, and no null pointer
    *reinterpret_cast<volatile int*>(address) = 42;
}

__attribute__((noinline)) void ThrowUncaught() { throw std::runtime_error("nobody catches this"); }

__attribute__((noinline)) int DivideByZero(int d) {
    int quotient = 10;
    asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "r"(d) : "edx", "cc");
    return quotient;
}
}  // namespace

int main(int argc, char** argv) {
    OrderedInit(&Nothing, EOrderedInitPriority_Run);
    const char* mode = argc > 1 ? argv[1] : "";
    if (argc > 2)
        LogPrintf("a line before the crash\n");  // the log file exists before the crash
    if (!std::strcmp(mode, "segfault"))
        CrashBySegfault();
    else if (!std::strcmp(mode, "abort"))
        std::abort();
    else if (!std::strcmp(mode, "throw"))
        ThrowUncaught();
    else if (!std::strcmp(mode, "divide"))
        return DivideByZero(0);
    else if (!std::strcmp(mode, "dump"))
        WriteCrashDump(false, nullptr);
    return 3;
}
