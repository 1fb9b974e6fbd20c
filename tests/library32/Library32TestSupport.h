// tests/library32/Library32TestSupport.h: helpers of the 32-bit library module's tests.
#pragma once
#include <filesystem>
#include <string>

namespace kvtest {

/// RunProgram: runs command through the shell and returns its exit status (-1 when it
/// could not run).
int RunProgram(const std::string& command);

/// ReadWholeFile, WriteWholeFile: a host file's bytes.
std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes);

/// HostPathOf: the host path of a Windows path under the current system root.
std::filesystem::path HostPathOf(const std::string& windowsPath);

}  // namespace kvtest
