// shell/scan/ScanTrace.h: the process-wide scan trace level and the trace lines of
// loading and scanning that it gates.
//
//     if (IsScanTraceOn(2)) ScanTraceLine(std::string("affiliation string: ") + text);
//
// Threads: [any thread]. The level is an atomic word; a line is written whole (text and
//          line end in one write, flushed), so lines of several threads never mix.
// Locks:   one mutex orders the writes to the standard output and the level changes
//          with their "Setting TraceScanLevel" lines; nothing else is called under it.
#pragma once
#include <cstdint>
#include <string_view>

#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

/// GetTraceScanLevel: the current level, 0 when the library is loaded.
uint32_t GetTraceScanLevel();
/// SetTraceScanLevel: a level that differs from the current one is announced as
/// "Setting TraceScanLevel from <old> to <new>" on the standard output, then stored; the
/// same level again writes nothing.
void SetTraceScanLevel(uint32_t level);
/// IsScanTraceOn: a line "at level k" is written when the level is k or more.
bool IsScanTraceOn(uint32_t k);
/// ScanTraceLine: writes text and a line end to the standard output, whatever the level.
void ScanTraceLine(std::string_view text);
/// ScanTrace: ScanTraceLine when the level is k or more.
void ScanTrace(uint32_t k, std::string_view text);

KV_END_NAMESPACE
