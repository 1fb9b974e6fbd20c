// platform/Debugger.h: the attached debugger and the program's console.
#pragma once
#include <string_view>

namespace kvplat {

/// IsDebuggerPresent: whether a debugger (any tracer) is attached to the process.
bool IsDebuggerPresent() noexcept;

/// OutputDebugString: hands a text to an attached debugger. Linux debuggers have no
/// such channel, so the text goes nowhere unless a test hook collects it.
void OutputDebugString(std::string_view text) noexcept;

/// WriteConsole: writes the text to the standard output; false when that fails.
bool WriteConsole(std::string_view text) noexcept;

/// TestCollectDebugOutput: test hook; texts of OutputDebugString are appended to *sink
/// (null stops collecting).
void TestCollectDebugOutput(std::string* sink) noexcept;

}  // namespace kvplat
