// tests/library32/Library32TestSupport.cpp: helpers of the 32-bit library module's tests.
#include "tests/library32/Library32TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

#include "platform/Drives.h"
#include "platform/Text.h"

namespace kvtest {

// std::system gives -1 when no shell could be started, and a command ended by a signal also maps
// to -1; otherwise the command's exit code is returned.
int RunProgram(const std::string& command) {
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
    // Missing parent folders are made first, and an existing file is truncated.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path HostPathOf(const std::string& windowsPath) {
    std::u16string wide;
    std::string host;
    kvplat::Utf8ToUtf16(windowsPath, wide);
    if (kvplat::ToHostPath(wide, host) != 0)
        return {};
    return host;
}

}  // namespace kvtest
