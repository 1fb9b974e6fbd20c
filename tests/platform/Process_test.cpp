// Tests of the process service: Windows command lines, pipes, exit codes, waits.
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/Errors.h"
#include "tests/platform/PythonPeer.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kvplat;
using Args = std::vector<std::string>;

// Path of the helper child program, from the KV_TEST_CHILD macro. The tests drive it with verbs
// such as args, print, exit, bytes, sleep, env, cwd and touch.
const std::string kChild = KV_TEST_CHILD;

// Runs a command line with standard output and error in one pipe; reads everything.
struct RunResult {
    // started is false when CreateProcess returned null. error always holds GetLastError as read
    // right after CreateProcess.
    uint32_t exitCode = 0;
    std::string output;
    bool started = false;
    uint32_t error = 0;
};

// Standard output and error share one write end, so output holds both streams in the order
// written. folder and pathValue are passed through unchanged.
RunResult RunCommand(const std::string& commandLine, const char* folder = nullptr, const char* pathValue = nullptr) {
    RunResult r;
    Pipe* rd = nullptr;
    Pipe* wr = nullptr;
    EXPECT_TRUE(CreatePipe(&rd, &wr));
    ProcessStart start;
    start.commandLine = commandLine.c_str();
    start.workingFolder = folder;
    start.pathValue = pathValue;
    start.stdOutput = wr;
    start.stdError = wr;
    Process* p = CreateProcess(start);
    r.error = GetLastError();
    // The parent drops its write end right after the start. Otherwise a writer would remain, and
    // the read loop would never see kErrBrokenPipe after the child exits.
    ClosePipe(wr);
    if (p) {
        r.started = true;
        char buf[4096];
        uint32_t n;
        // Reads until ReadPipe fails. The expected end is kErrBrokenPipe, once the child's copies
        // of the write end are closed too.
        while (ReadPipe(rd, buf, sizeof buf, &n))
            r.output.append(buf, n);
        EXPECT_EQ(GetLastError(), kErrBrokenPipe);
        // The wait comes after draining the pipe, so the child is never left blocked on a full
        // pipe.
        EXPECT_EQ(WaitForProcess(p, kInfinite), kWaitObject0);
        EXPECT_TRUE(GetExitCodeProcess(p, &r.exitCode));
        EXPECT_TRUE(CloseProcess(p));
    }
    ClosePipe(rd);
    return r;
}

// Wraps in quotes without escaping anything inside, so it is only fit for text with no quotes of
// its own.
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Backslashes are literal unless a quote follows them. 2n backslashes then a quote give n
// backslashes, and the quote toggles quoting. 2n+1 give n backslashes and a literal quote: a\\\"b
// becomes a\"b. Inside quotes, "" gives one literal quote. The program name is read with no
// escapes.
TEST(PlatformCommandLine, SplitsByTheWindowsRules) {
    struct Case {
        const char* name;
        const char* line;
        Args args;
    } cases[] = {
        {"plain", "prog a b  c", {"prog", "a", "b", "c"}},
        {"tabs", "prog\ta\t\tb", {"prog", "a", "b"}},
        {"quoted program with blank", "\"C:\\Program Files\\x.exe\" -v", {"C:\\Program Files\\x.exe", "-v"}},
        {"program keeps backslashes before a quote", "\"C:\\dir\\\\\" a", {"C:\\dir\\\\", "a"}},
        {"quotes around parts", "prog \"abc\" d e", {"prog", "abc", "d", "e"}},
        {"backslashes without quote are literal", "prog a\\\\b d\"e f\"g h", {"prog", "a\\\\b", "de fg", "h"}},
        {"odd backslashes escape the quote", "prog a\\\\\\\"b c d", {"prog", "a\\\"b", "c", "d"}},
        {"even backslashes then a quote", "prog a\\\\\\\\\"b c\" d e", {"prog", "a\\\\b c", "d", "e"}},
        {"doubled quote inside quotes", "prog a\"b\"\" c d", {"prog", "ab\" c d"}},
        {"empty quoted argument", "prog \"\" x", {"prog", "", "x"}},
        {"trailing blanks", "prog a   ", {"prog", "a"}},
        {"unterminated quote runs to the end", "prog \"a b", {"prog", "a b"}},
        {"trailing backslashes", "prog a\\\\", {"prog", "a\\\\"}},
        {"program only", "prog", {"prog"}},
        {"empty line", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitCommandLine(c.line), c.args);
    }
}

TEST(PlatformCommandLine, JoinMatchesListToCmdlineAndSplitsBack) {
    const std::vector<Args> cases = {
        {"prog", "plain", "two words", ""},
        {"prog", "a\"b", "c\\d", "e\\\"f", "tail\\"},
        {"prog", "blank and trailing\\", "\\\\server\\share", "tab\there"},
        {"prog", "\"\"", "\\\"", "\\\\\\", "x y\\\\"},
    };
    // Python prints one list2cmdline line per case, an independent reference for JoinCommandLine.
    const char* script = R"(
import subprocess, sys, json
for case in json.loads(sys.argv[1]):
    print(subprocess.list2cmdline(case))
)";
    // Builds the JSON argument by hand. Quote and backslash get a backslash, and a tab becomes \t.
    // For example, a"b becomes "a\"b".
    std::string json = "[";
    for (size_t i = 0; i < cases.size(); ++i) {
        json += i ? ",[" : "[";
        for (size_t k = 0; k < cases[i].size(); ++k) {
            json += k ? ",\"" : "\"";
            for (char ch : cases[i][k]) {
                if (ch == '"' || ch == '\\')
                    json.push_back('\\');
                if (ch == '\t') {
                    json += "\\t";
                    continue;
                }
                json.push_back(ch);
            }
            json += "\"";
        }
        json += "]";
    }
    json += "]";
    std::string out;
    // peer is false when python3 could not start or exited with a nonzero code. Then only the
    // split-after-join round trip is checked, and the test ends as skipped.
    const bool peer = kvtest::RunPython(script, {json}, out);
    auto lines = kvtest::Lines(out);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string joined = JoinCommandLine(cases[i]);
        if (peer) {
            // Guards lines[i] in case Python printed fewer lines than there are cases.
            ASSERT_LT(i, lines.size());
            EXPECT_EQ(joined, lines[i]);
        }
        EXPECT_EQ(SplitCommandLine(joined), cases[i]);
    }
    if (!peer)
        GTEST_SKIP() << "python3 is not available; only the round trip was checked";
}

// The program is read without escapes: a quoted program that ends in a backslash keeps
// it single, where the arguments' rules would double it.
TEST(PlatformCommandLine, ProgramNamesRoundTrip) {
    struct Case {
        const char* program;
        const char* joined;
    } cases[] = {
        {"C:\\Program Files\\App\\", "\"C:\\Program Files\\App\\\" x\\"},
        {"C:\\App\\", "C:\\App\\ x\\"},
        {"C:\\My Dir\\\\", "\"C:\\My Dir\\\\\" x\\"},
        {"C:\\My Dir\\run.exe", "\"C:\\My Dir\\run.exe\" x\\"},
        {"", "\"\" x\\"},
    };
    // The program is quoted only when it holds a blank or is empty, and its trailing backslash
    // stays single. The argument "x\" has no quote after its backslash, so it stays unquoted and
    // unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const Args args = {c.program, "x\\"};
        const std::string joined = JoinCommandLine(args);
        EXPECT_EQ(joined, c.joined);
        EXPECT_EQ(SplitCommandLine(joined), args);
    }
}

TEST(PlatformProcess, ChildReceivesTheArgumentVector) {
    // The arguments cover a blank, an empty string, an embedded quote, inner and trailing
    // backslashes, and backslashes before a quote. Each must reach the child byte for byte.
    const Args args = {"a b", "", "q\"uote", "back\\slash", "end\\", "\\\\\"x\""};
    Args line = {kChild, "args"};
    line.insert(line.end(), args.begin(), args.end());
    RunResult r = RunCommand(JoinCommandLine(line));
    ASSERT_TRUE(r.started) << r.error;
    std::string expected;
    // The child prints each argument it received in brackets, one per line, so an empty argument
    // shows as "[]".
    for (const auto& a : args)
        expected += "[" + a + "]\n";
    EXPECT_EQ(r.output, expected);
    EXPECT_EQ(r.exitCode, 0u);
}

TEST(PlatformProcess, ExitCodesAndBothStreams) {
    for (int code : {0, 1, 42, 255}) {
        SCOPED_TRACE(code);
        // The child writes "out" to standard output and "problem" to standard error, then exits
        // with code. Both lines arrive through the one shared pipe.
        RunResult r = RunCommand(Quoted(kChild) + " print out err problem exit " + std::to_string(code));
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.exitCode, static_cast<uint32_t>(code));
        EXPECT_EQ(r.output, "out\nproblem\n");
    }
}

TEST(PlatformProcess, LargeOutputIsReadWhileTheChildRuns) {
    Pipe* rd = nullptr;
    Pipe* wr = nullptr;
    ASSERT_TRUE(CreatePipe(&rd, &wr));
    // The child writes 1,000,000 bytes. The parent reads while the child runs, so the child is not
    // stuck waiting for room in the pipe.
    const std::string line = Quoted(kChild) + " bytes 1000000";
    ProcessStart start;
    start.commandLine = line.c_str();
    start.stdOutput = wr;
    Process* p = CreateProcess(start);
    ClosePipe(wr);
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[65536];
    for (;;) {
        // kWaitObject0 means the child ended. kWaitPipe means the pipe needs attention: data, or
        // the write end gone.
        uint32_t w = WaitForProcessOrPipe(p, rd, kInfinite);
        if (w == kWaitObject0)
            break;
        ASSERT_EQ(w, kWaitPipe);
        uint32_t avail = 0, n = 0;
        // A failed peek ends the loop. A zero count skips the read, so ReadPipe is not left
        // waiting on an empty pipe.
        if (!PeekPipe(rd, &avail))
            break;
        if (avail && ReadPipe(rd, buf, sizeof buf, &n))
            out.append(buf, n);
    }
    // Drains whatever was still buffered when the child's exit ended the loop.
    uint32_t n = 0;
    while (ReadPipe(rd, buf, sizeof buf, &n))
        out.append(buf, n);
    ASSERT_EQ(out.size(), 1000000u);
    EXPECT_EQ(out.substr(0, 3), "abc");
    // Byte i is 'a' + i % 26: 999999 % 26 = 13, so the last byte is 'n'.
    EXPECT_EQ(out[999999], 'a' + 999999 % 26);
    ClosePipe(rd);
    CloseProcess(p);
}

TEST(PlatformProcess, TimeOutAndTerminate) {
    const std::string line = Quoted(kChild) + " sleep 60000";
    ProcessStart start;
    start.commandLine = line.c_str();
    Process* p = CreateProcess(start);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(GetProcessId(p), 0u);
    // A zero timeout only polls, and a 20 ms wait times out against the 60 s sleep.
    EXPECT_EQ(WaitForProcess(p, 0), kWaitTimeout);
    EXPECT_EQ(WaitForProcess(p, 20), kWaitTimeout);
    uint32_t code = 0;
    EXPECT_TRUE(GetExitCodeProcess(p, &code));
    // While the child runs, its exit code reads as kStillActive.
    EXPECT_EQ(code, kStillActive);
    EXPECT_TRUE(TerminateProcess(p, 77));
    EXPECT_EQ(WaitForProcess(p, kInfinite), kWaitObject0);
    EXPECT_TRUE(GetExitCodeProcess(p, &code));
    EXPECT_EQ(code, 77u);
    // Terminating a process that has already ended fails with kErrAccessDenied.
    EXPECT_FALSE(TerminateProcess(p, 1));  // already ended
    EXPECT_EQ(GetLastError(), kErrAccessDenied);
    EXPECT_TRUE(CloseProcess(p));
}

TEST(PlatformProcess, StartFailures) {
    kvtest::TempDir dir;
    std::filesystem::path plain = dir.path() / "notes.txt";
    { std::FILE* f = std::fopen(plain.c_str(), "w"); std::fclose(f); }
    // With execute permission this file passes the permission check but has no valid program
    // format. notes.txt, created by fopen, has no execute bit.
    std::filesystem::path garbage = dir.path() / "garbage.exe";  // may run, but is no program
    { std::FILE* f = std::fopen(garbage.c_str(), "w"); std::fputs("\x7f\x01 not a program", f); std::fclose(f); }
    std::filesystem::permissions(garbage, std::filesystem::perms::owner_all);
    struct Case {
        const char* name;
        std::string line;
        uint32_t error;
    } cases[] = {
        {"missing program", Quoted((dir.path() / "none.exe").string()), kErrFileNotFound},
        {"missing name in PATH", "kv-no-such-program-here", kErrFileNotFound},
        {"a folder", Quoted(dir.str()), kErrAccessDenied},
        {"a file that may not run", Quoted(plain.string()), kErrAccessDenied},
        {"a file that is no program", Quoted(garbage.string()), kErrBadExeFormat},
        {"empty command line", "", kErrFileNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // qemu-user starts a file the kernel would refuse as no program and lets the child
        // fail later: that case only means something where the tests run natively.
        const char* emulated = std::getenv("KV_UNDER_EMULATOR");
        // Under the emulator the bad-format case cannot fail at start, so it is skipped when
        // KV_UNDER_EMULATOR is "1".
        if (c.error == kErrBadExeFormat && emulated && std::string(emulated) == "1")
            continue;
        ProcessStart start;
        start.commandLine = c.line.c_str();
        // Cleared first so a stale error code cannot satisfy the check.
        SetLastError(kErrSuccess);
        EXPECT_EQ(CreateProcess(start), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    ProcessStart start;
    start.commandLine = kChild.c_str();
    // A working folder that does not exist fails the start with kErrDirectory, even though the
    // program exists.
    start.workingFolder = "/no/such/folder";
    EXPECT_EQ(CreateProcess(start), nullptr);
    EXPECT_EQ(GetLastError(), kErrDirectory);
}

TEST(PlatformProcess, PathValueFindsTheProgramAndReachesTheChild) {
    const std::string folder = std::filesystem::path(kChild).parent_path().string();
    const char* before = std::getenv("PATH");
    const std::string callerPath = before ? before : "";
    // A bare name without ".exe" finds kvtestchild.exe in the given PATH.
    RunResult r = RunCommand("kvtestchild env PATH", nullptr, folder.c_str());
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.output, folder + "\n");
    // The caller's own PATH must be unchanged.
    EXPECT_EQ(std::getenv("PATH") ? std::getenv("PATH") : "", callerPath);  // caller untouched
    // A Windows PATH list ("Z:" is the host's root) is turned into the host's form.
    std::string windowsForm = "Z:" + folder;
    for (auto& ch : windowsForm)
        if (ch == '/')
            ch = '\\';
    // "C:\nowhere;Z:…" is converted to host form, with ':' between entries. So the child's PATH
    // contains ":" + folder after the translated first entry.
    r = RunCommand("kvtestchild env PATH", nullptr, ("C:\\nowhere;" + windowsForm).c_str());
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_NE(r.output.find(":" + folder + "\n"), std::string::npos) << r.output;
}

TEST(PlatformProcess, WindowsPathsAndWorkingFolder) {
    kvtest::TempDir root;
    // Set directly rather than through a scoped helper. It is unset right after the run, before
    // any assertion, so a failed ASSERT cannot leave it set.
    setenv("KORVEL_SYSTEM_ROOT", root.str().c_str(), 1);
    auto installed = root.path() / "drive_c" / "Program Files" / "Korvel" / "kvtestchild.exe";
    std::filesystem::create_directories(installed.parent_path());
    std::filesystem::copy_file(kChild, installed);
    std::filesystem::create_directories(root.path() / "drive_c" / "Work");
    // A quoted Windows program path without ".exe", and a Windows working folder. Both map through
    // drive_c under the root, and "cwd" prints the host folder.
    RunResult r = RunCommand("\"C:\\Program Files\\Korvel\\kvtestchild\" cwd", "C:\\Work");
    unsetenv("KORVEL_SYSTEM_ROOT");
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.output, (root.path() / "drive_c" / "Work").string() + "\n");
}

TEST(PlatformProcess, ClosingARunningChildLeavesItRunning) {
    kvtest::TempDir dir;
    const auto marker = dir.path() / "done";
    // The child sleeps 100 ms and then creates the marker, which happens only if it outlives
    // CloseProcess.
    const std::string line = Quoted(kChild) + " sleep 100 touch " + Quoted(marker.string());
    ProcessStart start;
    start.commandLine = line.c_str();
    start.noOutput = true;
    Process* p = CreateProcess(start);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(CloseProcess(p));
    // Polls up to 1000 × 10 ms, that is 10 s, for the marker.
    for (int i = 0; i < 1000 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST(PlatformProcess, NullHandles) {
    // A null process makes the wait fail with kErrInvalidHandle. Every other call below refuses
    // null with false.
    EXPECT_EQ(WaitForProcess(nullptr, 0), kWaitFailed);
    EXPECT_EQ(GetLastError(), kErrInvalidHandle);
    EXPECT_FALSE(CloseProcess(nullptr));
    EXPECT_FALSE(ClosePipe(nullptr));
    uint32_t n;
    EXPECT_FALSE(PeekPipe(nullptr, &n));
    EXPECT_FALSE(TerminateProcess(nullptr, 0));
}

}  // namespace
