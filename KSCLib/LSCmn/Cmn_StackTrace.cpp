// KSCLib/LSCmn/Cmn_StackTrace.cpp: traces through Boost.Stacktrace.
#include "KSCLib/LSCmn/Cmn_StackTrace.h"

#include <boost/core/demangle.hpp>
#include <boost/stacktrace.hpp>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <sstream>
#include <string>

#include "KSCLib/IPC/IPC_LockGuard.h"
#include "KSCLib/LSCmn/Cmn_DefaultLog.h"
#include "platform/Modules.h"
#include "platform/Symbols.h"

namespace {
IPC_RecursiveLock& SymbolLock() {
    static auto* sLock = new IPC_RecursiveLock;
    return *sLock;
}
}  // namespace

// Kept out of line, with the report functions, so that the frames a report skips are
// always the same ones.
__attribute__((noinline)) Cmn_StackTrace_Win32::Cmn_StackTrace_Win32(const std::vector<uint64_t>* inAddresses) {
    if (inAddresses) {
        mAddresses = *inAddresses;
        if (mAddresses.size() > 100)
            mAddresses.resize(100);
        return;
    }
    // This constructor is frame 0 of its own trace, as the capture of the report
    // machinery is; callers skip their frames when printing.
    boost::stacktrace::stacktrace trace(0, 100);
    for (const auto& f : trace)
        mAddresses.push_back(reinterpret_cast<uint64_t>(f.address()));
}

void Cmn_StackTrace_Win32::Print(std::ostream& inStream, int inFramesToSkip) const {
    IPC_LockGuard guard(SymbolLock());
    for (size_t i = inFramesToSkip < 0 ? 0 : static_cast<size_t>(inFramesToSkip); i < mAddresses.size(); ++i) {
        const uint64_t address = mAddresses[i];
        const void* p = reinterpret_cast<const void*>(address);
        std::string module = "<Unknown Module>";
        uint64_t base = 0;
        if (kvplat::ModuleHandle h = kvplat::GetModuleHandleFromAddress(p)) {
            base = reinterpret_cast<uint64_t>(kvplat::GetModuleBaseAddress(h));
            std::string path = kvplat::GetModuleHostPath(h);
            if (!path.empty())
                module = path.substr(path.find_last_of('/') + 1);
        }
        // The exported symbol gives the name and the distance from its start; otherwise
        // the ELF symbols and DWARF give at least the name.
        std::string raw, symbol;
        uint64_t displacement = 0;
        if (kvplat::SymbolFromAddress(p, raw, displacement)) {
            symbol = boost::core::demangle(raw.c_str()) + " + " + std::to_string(static_cast<long long>(displacement));
        } else {
            symbol = boost::stacktrace::frame(p).name();
            if (symbol.empty())
                symbol = "<No Symbol>";
        }
        char line[160];
        std::snprintf(line, sizeof line, "0x%016" PRIx64 " : ", address);
        inStream << line << symbol << " (" << module;
        std::snprintf(line, sizeof line, " @ 0x%" PRIx64 ", relative 0x%" PRIx64 ")\n", base, address - base);
        inStream << line;
    }
}

__attribute__((noinline)) std::unique_ptr<Cmn_StackTrace_Win32> CreateStackTrace(const Cmn_ExceptionContext* inContext) {
    if (inContext)
        return std::make_unique<Cmn_StackTrace_Win32>(&inContext->mFrames);
    // Captured here, so that frame 0 is this function whatever the build inlines.
    std::vector<uint64_t> addresses;
    boost::stacktrace::stacktrace trace(0, 100);
    for (const auto& f : trace)
        addresses.push_back(reinterpret_cast<uint64_t>(f.address()));
    return std::make_unique<Cmn_StackTrace_Win32>(&addresses);
}

__attribute__((noinline)) void ReportStackTrace(int inFramesToSkip, const void* inContext, bool inHeader) {
    try {
        auto trace = CreateStackTrace(static_cast<const Cmn_ExceptionContext*>(inContext));
        std::ostringstream text;
        if (inHeader)
            text << "Stack Trace:\n";
        trace->Print(text, inFramesToSkip);
        LogPrintf("%s\n", text.str().c_str());
    } catch (const std::exception& e) {
        LogPrintf("Failed to obtain stack trace: %s\n", e.what());
    }
}
