// tests/support/LocalServerStandin.h: starts the stand-in local server (or plug-in server)
// of standins/LocalServer for one test, reads its log, and builds a stand-in server bundle
// that the server client starts by itself.
//
// The stand-in runs on Debian's Python with its websockets package (KV_STANDIN_PYTHON,
// found at configure time); tests skip when that interpreter cannot import websockets.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Drives.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "shell/services/ServerClient/KCServerClient.h"

namespace kvtest {

/// HostPathOf: the host path of a Windows path text of the platform layer.
inline std::filesystem::path HostPathOf(std::string_view windowsPath) {
    std::u16string wide;
    std::string host;
    if (!kvplat::Utf8ToUtf16(windowsPath, wide, kvplat::InvalidInput::Replace) || kvplat::ToHostPath(wide, host) != 0)
        return {};
    return host;
}

/// SettingsFileOf: the host path of the settings file of a server kind, as a client of that
/// kind looks for it (the probe finds no settings and fails without connecting).
inline std::filesystem::path SettingsFileOf(int32_t kind) {
    KV_NAMESPACE::ServerClient::KCServerClient probe(kind, false);
    return HostPathOf(probe.GetSettingsPath().GetNativePathString().c_str());
}

/// RunAndWait: runs a command line to its end (at most 20 s); its exit code, or -1.
inline int RunAndWait(const std::vector<std::string>& args) {
    const std::string commandLine = kvplat::JoinCommandLine(args);
    kvplat::ProcessStart start;
    start.commandLine = commandLine.c_str();
    start.noOutput = true;
    kvplat::Process* process = kvplat::CreateProcess(start);
    if (!process)
        return -1;
    uint32_t code = 0xFFFFFFFFu;
    if (kvplat::WaitForProcess(process, 20000) != kvplat::kWaitObject0)
        kvplat::TerminateProcess(process, 1);
    else
        kvplat::GetExitCodeProcess(process, &code);
    kvplat::CloseProcess(process);
    return code == 0xFFFFFFFFu ? -1 : static_cast<int>(code);
}

/// StandinAvailable: the interpreter exists and imports websockets (asked once).
inline bool StandinAvailable() {
    static const bool available = [] {
        const std::string python = KV_STANDIN_PYTHON;
        if (python.empty() || !std::filesystem::exists(python))
            return false;
        return RunAndWait({python, "-c", "import websockets"}) == 0;
    }();
    return available;
}

/// KV_NEED_STANDIN: skips the running test (GoogleTest) when the stand-in cannot run here.
#define KV_NEED_STANDIN()                                                                          \
    if (!kvtest::StandinAvailable())                                                               \
    GTEST_SKIP() << "no Python with websockets for the stand-in server (python3-websockets)"

/// ReadLogLines: the stand-in's log, one JSON object a line.
inline std::vector<nlohmann::json> ReadLogLines(const std::filesystem::path& log) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            lines.push_back(nlohmann::json::parse(line));
    return lines;
}

/// LocalServerStandin: one stand-in process, ended with the object.
class LocalServerStandin {
public:
    struct Options {
        std::string kind = "local";  // "local" or "plugin": which settings keys it writes
        std::string mode = "answer";
        nlohmann::json table = nlohmann::json::object();
        std::filesystem::path settings;  // host path of the settings file to write, or empty
    };

    LocalServerStandin(const std::filesystem::path& workDir, const Options& options) : mLog(workDir / "standin.log") {
        std::filesystem::create_directories(workDir);
        const std::filesystem::path table = workDir / "table.json";
        std::ofstream(table) << options.table.dump();
        const std::filesystem::path portFile = workDir / "port.txt";
        std::filesystem::remove(portFile);
        std::vector<std::string> args = {KV_STANDIN_PYTHON, KV_LOCAL_SERVER_SCRIPT, "--kind", options.kind,
                                         "--mode", options.mode, "--table", table.string(), "--log", mLog.string(),
                                         "--port-file", portFile.string(), "--max-seconds", "120"};
        if (!options.settings.empty()) {
            args.push_back("--settings");
            args.push_back(options.settings.string());
        }
        const std::string commandLine = kvplat::JoinCommandLine(args);
        kvplat::ProcessStart start;
        start.commandLine = commandLine.c_str();
        mProcess = kvplat::CreateProcess(start);
        if (!mProcess)
            return;
        for (int i = 0; i < 200 && mPort == 0; ++i) {
            std::ifstream in(portFile);
            int port = 0;
            if (in >> port)
                mPort = port;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~LocalServerStandin() {
        if (mProcess) {
            kvplat::TerminateProcess(mProcess, 0);
            kvplat::WaitForProcess(mProcess, 5000);
            kvplat::CloseProcess(mProcess);
        }
    }
    LocalServerStandin(const LocalServerStandin&) = delete;
    LocalServerStandin& operator=(const LocalServerStandin&) = delete;

    bool IsListening() const { return mPort != 0; }
    int Port() const { return mPort; }
    std::string PortText() const { return std::to_string(mPort); }
    std::vector<nlohmann::json> Log() const { return ReadLogLines(mLog); }
    /// Requests: the request texts received, in order (with their json.loads verdicts).
    std::vector<std::pair<std::string, bool>> Requests() const {
        std::vector<std::pair<std::string, bool>> out;
        for (const nlohmann::json& line : Log())
            if (line.contains("request"))
                out.emplace_back(line["request"].get<std::string>(), line["valid"].get<bool>());
        return out;
    }

private:
    std::filesystem::path mLog;
    kvplat::Process* mProcess = nullptr;
    int mPort = 0;
};

/// WriteStandinServerBundle: the executable of a server bundle at exe (a host path) that
/// runs the stand-in with the interpreter's absolute path (the server is started with an
/// empty PATH), writing its settings to settings and its log beside the executable.
inline void WriteStandinServerBundle(const std::filesystem::path& exe, const std::string& kind,
                                     const std::filesystem::path& settings, const std::filesystem::path& log) {
    std::filesystem::create_directories(exe.parent_path());
    nlohmann::json argv = {KV_LOCAL_SERVER_SCRIPT, "--kind", kind, "--settings", settings.string(),
                           "--log", log.string(), "--max-seconds", "120"};
    std::ofstream out(exe);
    out << "#!" << KV_STANDIN_PYTHON << "\n"
        << "import runpy, sys\n"
        << "sys.argv = " << argv.dump() << "\n"
        << "runpy.run_path(sys.argv[0], run_name='__main__')\n";
    out.close();
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                          std::filesystem::perms::group_exec);
}

}  // namespace kvtest
