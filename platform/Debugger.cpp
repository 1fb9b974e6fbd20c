// platform/Debugger.cpp: tracer detection through /proc, console output.
#include "platform/Debugger.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>

namespace kvplat {
namespace {
// gSink points to a string owned by the test; it is only stored here, so the caller must keep the
// string alive until TestCollectDebugOutput(nullptr).
std::mutex gSinkMutex;
std::string* gSink = nullptr;  // guarded by gSinkMutex
}  // namespace

// A non-zero TracerPid in /proc/self/status means some process is ptrace-attached; a missing file
// or missing line gives false.
bool IsDebuggerPresent() noexcept {
    try {
        std::ifstream in("/proc/self/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("TracerPid:", 0) == 0)
                return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
    } catch (...) {
    }
    return false;
}

void OutputDebugString(std::string_view text) noexcept {
    std::lock_guard<std::mutex> lock(gSinkMutex);
    if (gSink) {
        try {
            gSink->append(text);
        } catch (...) {
        }
    }
}

bool WriteConsole(std::string_view text) noexcept {
    size_t done = 0;
    // write may write only part of the text, so the loop continues from where it stopped; an error
    // or a zero-byte write returns false, with the earlier part already written.
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void TestCollectDebugOutput(std::string* sink) noexcept {
    std::lock_guard<std::mutex> lock(gSinkMutex);
    gSink = sink;
}

}  // namespace kvplat
