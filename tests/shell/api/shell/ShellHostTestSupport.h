// tests/shell/api/shell/ShellHostTestSupport.h: what the tests that drive the shell module as
// a host does share: four-character codes, host paths as the host hands them over, and the
// one loaded copy of the module.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace shelltest {

/// Code: the four-character code of a text ("kppi"), first character highest.
constexpr uint32_t Code(const char (&t)[5]) {
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
           uint32_t(uint8_t(t[3]));
}

/// HostToWindows: the Windows path text a host passes for a host path (/x/y is Z:\x\y).
inline std::string HostToWindows(const std::filesystem::path& p) {
    std::string text = "Z:";
    for (char c : p.lexically_normal().string()) text += c == '/' ? '\\' : c;
    return text;
}

/// LoadedShellModule: the shell module of the test program, loaded once (ShellModule_test.cpp);
/// bundle, when given, receives the folder of the copy loaded.
void* LoadedShellModule(std::filesystem::path* bundle);

}  // namespace shelltest
