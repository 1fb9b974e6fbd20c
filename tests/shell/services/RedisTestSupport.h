// tests/shell/services/RedisTestSupport.h: the real redis-server of the test run, a
// second connection of its own (hiredis, straight), MONITOR, a private server that a
// test may kill and restart, and a system root holding the client's configuration file.
#pragma once
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/FM/KCStPath.h"
#include "platform/Drives.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "tests/support/TestSupport.h"

namespace kvredistest {

/// The server that the test run started (scripts/services.sh); empty when there is none.
struct RedisEnv {
    // conf is the server's configuration file, server the program that starts a server, port the
    // port the run's server listens on.
    std::string conf, server;
    int port = 0;
    static const RedisEnv& Get() {
        // The function-local static is initialized once, on the first call, so the environment is
        // read only once per process.
        static const RedisEnv env = [] {
            RedisEnv e;
            if (const char* c = std::getenv("KV_REDIS_CONF")) e.conf = c;
            // atoi gives 0 for a missing or non-numeric value, which Ready treats as no server.
            if (const char* p = std::getenv("KV_REDIS_PORT")) e.port = std::atoi(p);
            if (const char* s = std::getenv("KV_REDIS_SERVER")) e.server = s;
            return e;
        }();
        return env;
    }
    // Needs only the configuration and a port; the server program is required only by
    // KV_REQUIRE_REDIS_SERVER.
    bool Ready() const { return !conf.empty() && port > 0; }
};

// The do/while(0) makes the macro one statement; GTEST_SKIP returns from the enclosing function,
// so in SetUp or a test body the rest of the test does not run.
#define KV_REQUIRE_REDIS()                                                                              \
    do {                                                                                                \
        if (!::kvredistest::RedisEnv::Get().Ready())                                                    \
            GTEST_SKIP() << "no Redis server for this run: KV_REDIS_CONF and KV_REDIS_PORT are not set " \
                            "(scripts/test.sh starts one)";                                             \
    } while (0)

// Requires the run's server first, then also a program path, for tests that start their own
// server.
#define KV_REQUIRE_REDIS_SERVER()                                                                  \
    do {                                                                                           \
        KV_REQUIRE_REDIS();                                                                        \
        if (::kvredistest::RedisEnv::Get().server.empty())                                         \
            GTEST_SKIP() << "KV_REDIS_SERVER is not set: no redis-server program to start";        \
    } while (0)

/// A unique prefix for the keys of one test, so that tests share the server safely.
inline std::string UniquePrefix() {
    // One counter for the whole process; together with the process id and the test name it makes
    // every prefix distinct, and "x" stands in the name when no test is running.
    static int counter = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return "kvtest:" + std::to_string(kvplat::GetCurrentProcessId()) + ":" + (info ? info->name() : "x") + ":" +
           std::to_string(++counter) + ":";
}

/// RawRedis: a connection of the test's own, straight through hiredis.
class RawRedis {
public:
    // The default port is read on each construction. Connecting and every later command share the
    // 5 s timeout, so a reply that never comes makes the call fail instead of hanging.
    explicit RawRedis(int port = RedisEnv::Get().port, const char* password = nullptr) {
        struct timeval tv = {5, 0};
        mContext = redisConnectWithTimeout("127.0.0.1", port, tv);
        if (mContext && !mContext->err) {
            redisSetTimeout(mContext, tv);
            // AUTH is sent only after a successful connect and only when a password is given; its
            // reply is dropped.
            if (password) Str({"AUTH", password});
        }
    }
    ~RawRedis() {
        if (mContext) redisFree(mContext);
    }
    // Copying is forbidden because both copies would free the same context.
    RawRedis(const RawRedis&) = delete;
    RawRedis& operator=(const RawRedis&) = delete;
    bool Ok() const { return mContext && !mContext->err; }
    redisContext* Context() { return mContext; }

    // Returns null when the connection is not usable; otherwise the caller owns the reply and must
    // free it with freeReplyObject. Arguments go with explicit lengths, so they may hold spaces or
    // zero bytes.
    redisReply* Command(const std::vector<std::string>& args) {
        if (!Ok()) return nullptr;
        std::vector<const char*> argv;
        std::vector<size_t> lengths;
        for (const auto& a : args) {
            argv.push_back(a.data());
            lengths.push_back(a.size());
        }
        return static_cast<redisReply*>(redisCommandArgv(mContext, static_cast<int>(argv.size()), argv.data(), lengths.data()));
    }
    std::string Str(const std::vector<std::string>& args) {
        redisReply* r = Command(args);
        std::string text = r && r->str ? std::string(r->str, r->len) : std::string("<none>");
        // A nil reply (a missing key for GET) reads as "<nil>", set after the text so it wins.
        if (r && r->type == REDIS_REPLY_NIL) text = "<nil>";
        if (r) freeReplyObject(r);
        return text;
    }
    long long Int(const std::vector<std::string>& args) {
        redisReply* r = Command(args);
        // -999 marks a failed command or a reply that is not an integer.
        const long long value = r && r->type == REDIS_REPLY_INTEGER ? r->integer : -999;
        if (r) freeReplyObject(r);
        return value;
    }
    std::vector<std::string> Arr(const std::vector<std::string>& args) {
        redisReply* r = Command(args);
        std::vector<std::string> out;
        // A reply that is not an array gives an empty vector; elements without a string, such as
        // integers or nil, become "".
        if (r && r->type == REDIS_REPLY_ARRAY)
            for (size_t i = 0; i < r->elements; ++i)
                out.push_back(r->element[i]->str ? std::string(r->element[i]->str, r->element[i]->len) : "");
        if (r) freeReplyObject(r);
        return out;
    }
    // EXISTS with one key answers 1 or 0.
    bool Exists(const std::string& key) { return Int({"EXISTS", key}) == 1; }

    /// The address ("127.0.0.1:port") of the client connection named name, from CLIENT LIST.
    std::string AddressOf(const std::string& name) {
        // CLIENT LIST answers one line per client, made of space-separated name=value fields.
        const std::string list = Str({"CLIENT", "LIST"});
        size_t at = 0;
        while (at < list.size()) {
            const size_t end = list.find('\n', at);
            const std::string line = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
            // The last line need not end in '\n'; at npos the scan moves to the end of the text.
            at = end == std::string::npos ? list.size() : end + 1;
            // The spaces on both sides make the name match whole, so a name that is the prefix of
            // another does not match.
            if (line.find(" name=" + name + " ") == std::string::npos) continue;
            const size_t a = line.find(" addr=");
            if (a == std::string::npos) continue;
            // 6 is the length of " addr="; if addr were the last field, b is npos and substr takes
            // the rest of the line.
            const size_t b = line.find(' ', a + 6);
            return line.substr(a + 6, b - a - 6);
        }
        // Empty when no client carries that name.
        return std::string();
    }

private:
    redisContext* mContext = nullptr;
};

/// Monitor: the commands the server received, as MONITOR shows them (argv as sent).
class Monitor {
public:
    // After MONITOR this connection only receives monitor lines, so every other command must go
    // through another connection.
    explicit Monitor(int port = RedisEnv::Get().port) : mRaw(port), mPort(port) {
        if (mRaw.Ok()) {
            redisReply* r = mRaw.Command({"MONITOR"});
            if (r) freeReplyObject(r);
        }
    }
    bool Ok() { return mRaw.Ok(); }

    /// The argument vectors that the client at address sent since the last call, up to
    /// a marker that a connection of the test's own sends now.
    std::vector<std::vector<std::string>> Take(const std::string& address) {
        // The serial and the process id make each marker distinct, so a marker from an earlier
        // call cannot end this one.
        static int serial = 0;
        const std::string marker = "kvtest-monitor-marker-" + std::to_string(kvplat::GetCurrentProcessId()) + "-" +
                                   std::to_string(++serial);
        // MONITOR reports commands in the order the server ran them, so once the ECHO of the
        // marker shows up, every command sent before it has been read.
        RawRedis raw(mPort);
        raw.Str({"ECHO", marker});
        std::vector<std::vector<std::string>> out;
        // At most 100000 lines are read; a read error or the 5 s timeout also ends the loop.
        for (int i = 0; i < 100000; ++i) {
            void* reply = nullptr;
            if (redisGetReply(mRaw.Context(), &reply) != REDIS_OK || !reply) break;
            const redisReply* r = static_cast<redisReply*>(reply);
            // A monitor line reads: timestamp, then [db address], then each argument in double
            // quotes.
            const std::string line = r->str ? std::string(r->str, r->len) : std::string();
            freeReplyObject(reply);
            if (line.find(marker) != std::string::npos) break;
            const size_t open = line.find('[');
            const size_t space = line.find(' ', open);
            const size_t close = line.find(']', space);
            if (open == std::string::npos || space == std::string::npos || close == std::string::npos) continue;
            // The text between the first space after '[' and the ']' is the client's address,
            // compared whole; lines of other clients are read and dropped.
            if (line.substr(space + 1, close - space - 1) != address) continue;
            out.push_back(ParseArgs(line.substr(close + 1)));
        }
        return out;
    }

    // Collects each double-quoted run and ignores everything between them. Inside quotes \xHH
    // becomes that byte, \n, \r and \t their control characters, and any other escaped character
    // itself, so "SET" "a\"b" gives SET and a"b.
    static std::vector<std::string> ParseArgs(const std::string& text) {
        std::vector<std::string> args;
        size_t i = 0;
        while (i < text.size()) {
            if (text[i] != '"') {
                ++i;
                continue;
            }
            std::string arg;
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) {
                    const char c = text[++i];
                    // Needs two hex digits and the closing quote after the 'x', hence i + 2 <
                    // size.
                    if (c == 'x' && i + 2 < text.size()) {
                        arg.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
                        i += 2;
                    } else if (c == 'n') arg.push_back('\n');
                    else if (c == 'r') arg.push_back('\r');
                    else if (c == 't') arg.push_back('\t');
                    else arg.push_back(c);
                } else {
                    arg.push_back(text[i]);
                }
            }
            // Steps over the closing quote.
            ++i;
            args.push_back(arg);
        }
        return args;
    }

private:
    RawRedis mRaw;
    int mPort;
};

/// The host path of a Windows path.
inline std::filesystem::path HostOf(const std::string& windowsPath) {
    // The path goes to UTF-16 first, the form ToHostPath takes.
    std::u16string wide;
    kvplat::Utf8ToUtf16(windowsPath, wide);
    std::string host;
    kvplat::ToHostPath(wide, host);
    return host;
}

/// ScopedRedisConfig: a temporary system root whose machine-wide application-data
/// folder holds the Redis configuration file: a copy of the run's file, or the given text.
class ScopedRedisConfig {
public:
    // Copies the run's configuration file as it is.
    ScopedRedisConfig() { Write(ReadFile(RedisEnv::Get().conf)); }
    explicit ScopedRedisConfig(const std::string& text) { Write(text); }
    const kvtest::ScopedSystemRoot& Root() const { return mRoot; }
    std::filesystem::path HostFile() const { return mHostFile; }
    std::string WindowsFile() const { return mWindowsFile; }
    // Can be called again to replace the text; binary mode writes it byte for byte, and the parent
    // folders are created first.
    void Write(const std::string& text) {
        kvKorvel::FM::KCStPath path(kvKorvel::eLocalDomain, kvKorvel::eKorvelAppDataFolder, "Redis\\korvel-redis-server.conf");
        // The Windows form is kept for tests that hand the path to the client; mHostFile is the
        // same file on the host.
        mWindowsFile = path.GetPathString().c_str();
        mHostFile = HostOf(mWindowsFile);
        std::filesystem::create_directories(mHostFile.parent_path());
        std::ofstream(mHostFile, std::ios::binary) << text;
    }
    static std::string ReadFile(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        // A file that cannot be opened reads as an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    kvtest::ScopedSystemRoot mRoot;
    std::filesystem::path mHostFile;
    std::string mWindowsFile;
};

/// Runs a program and returns its standard output.
inline std::string RunCapture(const std::string& commandLine) {
    kvplat::Pipe* readEnd = nullptr;
    kvplat::Pipe* writeEnd = nullptr;
    // Returns an empty string when no pipe can be made.
    if (!kvplat::CreatePipe(&readEnd, &writeEnd)) return std::string();
    kvplat::ProcessStart start;
    start.commandLine = commandLine.c_str();
    start.stdOutput = writeEnd;
    kvplat::Process* process = kvplat::CreateProcess(start);
    // The parent closes its copy of the write end, so reads see end-of-file once the child has
    // exited instead of waiting for a writer that never comes.
    kvplat::ClosePipe(writeEnd);
    std::string out;
    char buffer[256];
    uint32_t read = 0;
    while (process && kvplat::ReadPipe(readEnd, buffer, sizeof buffer, &read) && read > 0) out.append(buffer, read);
    kvplat::ClosePipe(readEnd);
    if (process) {
        // Waits for the child after draining its output, then frees the handle.
        kvplat::WaitForProcess(process, kvplat::kInfinite);
        kvplat::CloseProcess(process);
    }
    return out;
}

inline int FreeLoopbackPort() {
    // Binding to port 0 lets the system pick a free port, which python3 prints; the socket closes
    // when python3 exits.
    const std::string out = RunCapture(
        "python3 -c \"import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])\"");
    // 0 when nothing usable was printed.
    return std::atoi(out.c_str());
}

/// PrivateRedisServer: a redis-server of the test's own on a free loopback port, without
/// persistence; Kill ends it at once, Start starts it again on the same port.
class PrivateRedisServer {
public:
    // mDir is declared before mPort, so the temporary folder exists by the time the body writes
    // into it.
    explicit PrivateRedisServer(const std::string& extra = "") : mPort(FreeLoopbackPort()) {
        mConf = mDir.path() / "korvel-redis-server.conf";
        // save "" and appendonly no keep the server from writing data files; daemonize no keeps it
        // the process that Kill ends; dir and logfile stay in the temporary folder; extra comes
        // last.
        std::ofstream(mConf) << "port " << mPort << "\nbind 127.0.0.1\nsave \"\"\nappendonly no\ndaemonize no\n"
                             << "dir " << mDir.str() << "\nlogfile " << (mDir.path() / "redis.log").string() << "\n"
                             << extra;
        Start();
    }
    ~PrivateRedisServer() { Kill(); }
    PrivateRedisServer(const PrivateRedisServer&) = delete;
    PrivateRedisServer& operator=(const PrivateRedisServer&) = delete;

    bool Start() {
        // Does nothing while a server process is held.
        if (mProcess) return true;
        const std::string commandLine = RedisEnv::Get().server + " " + mConf.string();
        kvplat::ProcessStart start;
        start.commandLine = commandLine.c_str();
        start.noOutput = true;
        mProcess = kvplat::CreateProcess(start);
        if (!mProcess) return false;
        // 200 tries 50 ms apart make about 10 s.
        for (int i = 0; i < 200; ++i) {  // bounded: at most about 10 s
            // Uses the password from SetPassword, which therefore has to be set before Start to
            // authenticate.
            RawRedis raw(mPort, mPassword.empty() ? nullptr : mPassword.c_str());
            // The server counts as up when PING answers PONG or an error that begins with NOAUTH,
            // meaning it requires a password that was not given.
            if (raw.Ok() && (raw.Str({"PING"}) == "PONG" || raw.Str({"PING"}).find("NOAUTH") == 0)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // On timeout the process stays recorded, so Kill and the destructor still end it.
        return false;
    }
    void Kill() {
        if (!mProcess) return;
        kvplat::TerminateProcess(mProcess, 9);
        // Waits until the process has ended before the handle is closed and before a later Start
        // on the same port.
        kvplat::WaitForProcess(mProcess, kvplat::kInfinite);
        kvplat::CloseProcess(mProcess);
        mProcess = nullptr;
    }
    int Port() const { return mPort; }
    std::string ConfText() const { return ScopedRedisConfig::ReadFile(mConf.string()); }
    // Read by Start on its next run.
    void SetPassword(const std::string& p) { mPassword = p; }

private:
    // Holds the configuration file and the log; declared first, so it is built before mPort and
    // mConf.
    kvtest::TempDir mDir;
    int mPort;
    std::filesystem::path mConf;
    std::string mPassword;
    kvplat::Process* mProcess = nullptr;
};

/// Waits (bounded, about 10 s at most) until done() holds.
template <typename F>
bool Eventually(F done) {
    // 1000 tries 10 ms apart make about 10 s.
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A last check after the loop, so a condition that came true during the final sleep still
    // counts.
    return done();
}

}  // namespace kvredistest
