// tests/platform/PythonPeer.h: runs Python 3 as an independent peer of the tests,
// through the layer's own process service, and hands back what it printed.
#pragma once
#include <string>
#include <vector>

#include "platform/Process.h"

namespace kvtest {

/// RunPython: runs python3 -c script with the arguments; true with its standard output
/// in out when it ran and exited with 0.
inline bool RunPython(const std::string& script, const std::vector<std::string>& args, std::string& out) {
    std::vector<std::string> argv{"python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string commandLine = kvplat::JoinCommandLine(argv);
    kvplat::Pipe* r = nullptr;
    kvplat::Pipe* w = nullptr;
    if (!kvplat::CreatePipe(&r, &w))
        return false;
    kvplat::ProcessStart start;
    start.commandLine = commandLine.c_str();
    start.stdOutput = w;
    kvplat::Process* p = kvplat::CreateProcess(start);
    kvplat::ClosePipe(w);
    if (!p) {
        kvplat::ClosePipe(r);
        return false;
    }
    out.clear();
    char buf[4096];
    uint32_t n = 0;
    while (kvplat::ReadPipe(r, buf, sizeof buf, &n))
        out.append(buf, n);
    kvplat::ClosePipe(r);
    kvplat::WaitForProcess(p, kvplat::kInfinite);
    uint32_t code = 1;
    kvplat::GetExitCodeProcess(p, &code);
    kvplat::CloseProcess(p);
    return code == 0;
}

/// Lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace kvtest
