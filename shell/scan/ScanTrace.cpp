// shell/scan/ScanTrace.cpp: the scan trace level and its lines.
#include "shell/scan/ScanTrace.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

KV_BEGIN_NAMESPACE

namespace {

// Relaxed order is enough because the level is a lone word; no other data is published through it.
std::atomic<uint32_t> gTraceScanLevel{0};

std::mutex& TraceMutex() {
    static std::mutex mutex;
    return mutex;
}

// Builds the text and its line end in one buffer so one fwrite emits the whole line. Callers must
// hold TraceMutex.
void WriteLineLocked(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

uint32_t GetTraceScanLevel() { return gTraceScanLevel.load(std::memory_order_relaxed); }

void SetTraceScanLevel(uint32_t level) {
    std::lock_guard<std::mutex> lock(TraceMutex());
    // The old level is read and the new one stored under the mutex, so concurrent setters announce
    // a consistent old-to-new pair. Readers without the lock may see either value.
    const uint32_t old = gTraceScanLevel.load(std::memory_order_relaxed);
    if (old != level)
        WriteLineLocked("Setting TraceScanLevel from " + std::to_string(old) + " to " + std::to_string(level));
    gTraceScanLevel.store(level, std::memory_order_relaxed);
}

// At level 0, only lines with k equal to 0 are written.
bool IsScanTraceOn(uint32_t k) { return GetTraceScanLevel() >= k; }

void ScanTraceLine(std::string_view text) {
    std::lock_guard<std::mutex> lock(TraceMutex());
    WriteLineLocked(text);
}

void ScanTrace(uint32_t k, std::string_view text) {
    if (IsScanTraceOn(k)) ScanTraceLine(text);
}

KV_END_NAMESPACE
