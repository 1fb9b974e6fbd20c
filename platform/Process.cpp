// platform/Process.cpp: posix_spawn, pipes, waits and Windows command lines.
#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/Errors.h"
#include "platform/Drives.h"
#include "platform/Text.h"

// The caller's environment, which CreateProcess copies into the child.
extern char** environ;

namespace kvplat {

// Owns one pipe descriptor; ClosePipe closes it and frees the object.
struct Pipe {
    int fd = -1;
};

struct Process {
    pid_t pid = -1;
    // When this is valid it becomes readable once the child exits, which lets Wait block in poll
    // instead of polling on a timer.
    int pidfd = -1;              // -1 when the kernel has no process descriptors
    std::mutex mutex;            // guards the fields below
    bool reaped = false;         // guarded by mutex
    // Stays kStillActive until TryReap has collected the child.
    uint32_t exitCode = kStillActive;  // guarded by mutex
    bool terminated = false;     // guarded by mutex: TerminateProcess sent the signal
    uint32_t terminateCode = 0;  // guarded by mutex
};

namespace {

using Clock = std::chrono::steady_clock;

// Collects the child's status when it has ended. Called with process->mutex held.
void TryReap(Process* p, bool block) {
    if (p->reaped)
        return;
    int status = 0;
    pid_t r;
    do {
        // WNOHANG makes the non-blocking call return 0 while the child runs. EINTR is retried so a
        // signal doesn't look like a failure.
        r = waitpid(p->pid, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == p->pid) {
        p->reaped = true;
        // A child killed by TerminateProcess reports the caller's code rather than the signal.
        // Otherwise a normal exit gives its status, and a signal gives 128 + number (SIGTERM 15
        // gives 143). Anything else gives 1.
        if (p->terminated)
            p->exitCode = p->terminateCode;
        else if (WIFEXITED(status))
            p->exitCode = static_cast<uint32_t>(WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            p->exitCode = 128u + static_cast<uint32_t>(WTERMSIG(status));
        else
            p->exitCode = 1;
    } else if (r < 0 && errno == ECHILD) {
        // Someone else reaped it (a host that waits for every child): it has ended.
        p->reaped = true;
        // The real status is lost, so a terminated child still reports its code and any other
        // reports 1.
        p->exitCode = p->terminated ? p->terminateCode : 1;
    }
}

bool HasEnded(Process* p) {
    std::lock_guard<std::mutex> lock(p->mutex);
    TryReap(p, false);
    return p->reaped;
}

// -1 means no limit, which poll treats as blocking. Otherwise the result is clamped to 0..2^30 ms
// so it fits an int.
int RemainingMs(Clock::time_point deadline, bool infinite) {
    if (infinite)
        return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// The common wait: the process, and the pipe when one is given.
uint32_t Wait(Process* p, Pipe* pipe, uint32_t timeoutMs) {
    if (!p || (pipe && pipe->fd < 0)) {
        SetLastError(kErrInvalidHandle);
        return kWaitFailed;
    }
    const bool infinite = timeoutMs == kInfinite;
    // For an infinite wait the deadline is computed but never read.
    const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
    for (;;) {
        if (HasEnded(p))
            return kWaitObject0;
        int left = RemainingMs(deadline, infinite);
        pollfd fds[2];
        int n = 0;
        if (p->pidfd >= 0)
            fds[n++] = {p->pidfd, POLLIN, 0};
        if (pipe)
            fds[n++] = {pipe->fd, POLLIN, 0};
        // Without a process descriptor the child is looked at every few milliseconds.
        int slice = p->pidfd >= 0 ? left : (left < 0 || left > 5 ? 5 : left);
        // With nothing to poll the thread just sleeps. slice is 0..5 here, because n is 0 only
        // when pidfd < 0.
        int r = n ? poll(fds, n, slice) : (std::this_thread::sleep_for(std::chrono::milliseconds(slice)), 0);
        if (r < 0 && errno != EINTR) {
            SetLastErrorFromErrno(errno, ErrnoOp::Generic);
            return kWaitFailed;
        }
        // The process is checked before the pipe, so an ended child wins even when the pipe is
        // also ready.
        if (HasEnded(p))
            return kWaitObject0;
        // The pipe is always the last entry in fds. POLLHUP and POLLERR count as well, so a closed
        // writer also ends the wait.
        if (pipe && r > 0 && (fds[n - 1].revents & (POLLIN | POLLHUP | POLLERR)))
            return kWaitPipe;
        if (!infinite && Clock::now() >= deadline)
            return kWaitTimeout;
    }
}

bool HasExtension(std::string_view path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // Any dot after the last slash counts. Example: "/a.b/c" has its dot before the slash, so it
    // has no extension.
    return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

// The file to run for a candidate path, trying ".exe" first when there is no extension.
// Sets err to the errno of the best failure when nothing fits.
bool PickExecutable(const std::string& candidate, std::string& out, int& err) {
    std::vector<std::string> tries;
    // A name without an extension tries "name.exe" first, then "name".
    if (!HasExtension(candidate))
        tries.push_back(candidate + ".exe");
    tries.push_back(candidate);
    for (const auto& t : tries) {
        struct stat st {};
        if (stat(t.c_str(), &st) != 0) {
            // A stat failure replaces only an empty error or ENOENT, so an earlier EACCES is kept.
            // ENOTDIR is reported as ENOENT.
            if (err == 0 || err == ENOENT)
                err = errno == ENOTDIR ? ENOENT : errno;
            continue;
        }
        // A directory or a file without execute permission both give EACCES.
        if (S_ISDIR(st.st_mode)) {
            err = EACCES;
            continue;
        }
        if (access(t.c_str(), X_OK) != 0) {
            err = EACCES;
            continue;
        }
        out = t;
        return true;
    }
    return false;
}

// The host path of a path text: a host path ("/...") as it stands, anything else
// through the drive map. A Windows error number.
uint32_t HostPathOf(std::string_view text, std::string& host) {
    if (!text.empty() && text[0] == '/') {
        host = std::string(text);
        return kErrSuccess;
    }
    std::u16string wide;
    // Invalid UTF-8 is refused, giving kErrNoUnicodeTranslation.
    if (!Utf8ToUtf16(text, wide, InvalidInput::Refuse))
        return kErrNoUnicodeTranslation;
    return ToHostPath(wide, host);
}

// A PATH value as the host's list: Windows folders separated by ";" (each mapped; those
// that cannot be mapped are left out), or a host list, kept as it stands.
std::string HostPathList(std::string_view list) {
    // A single host path with no ';' is passed through unchanged.
    if (list.find(';') == std::string_view::npos && !list.empty() && list[0] == '/')
        return std::string(list);
    std::string out;
    size_t start = 0;
    for (;;) {
        size_t sep = list.find(';', start);
        std::string_view element = list.substr(start, sep == std::string_view::npos ? sep : sep - start);
        std::string host;
        // Empty elements and elements that fail to map are dropped. Example: "C:\bin;;Q:\x" keeps
        // only the mapped results, joined by ':'.
        if (!element.empty() && HostPathOf(element, host) == kErrSuccess) {
            if (!out.empty())
                out.push_back(':');
            out += host;
        }
        if (sep == std::string_view::npos)
            break;
        start = sep + 1;
    }
    return out;
}

}  // namespace

// Splits a Windows-style command line into arguments. An empty string gives no arguments at all.
std::vector<std::string> SplitCommandLine(std::string_view s) {
    std::vector<std::string> args;
    size_t i = 0;
    // The program: no escapes at all.
    {
        std::string arg;
        bool quoted = false;
        // Quotes only toggle quoting here and are dropped; backslashes are ordinary characters.
        while (i < s.size()) {
            char c = s[i];
            if (c == '"') {
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && (c == ' ' || c == '\t'))
                break;
            arg.push_back(c);
            ++i;
        }
        if (!s.empty())
            args.push_back(arg);
    }
    for (;;) {
        // Runs of spaces and tabs separate arguments and are skipped.
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        if (i >= s.size())
            break;
        std::string arg;
        bool quoted = false;
        while (i < s.size()) {
            size_t slashes = 0;
            while (i < s.size() && s[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < s.size() && s[i] == '"') {
                // 2n backslashes before a quote give n backslashes, and the quote toggles quoting.
                // 2n+1 give n backslashes and a literal quote. Example: a\\\"b (three backslashes)
                // becomes a\"b.
                arg.append(slashes / 2, '\\');
                if (slashes % 2) {
                    arg.push_back('"');
                    ++i;
                } else if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
                    arg.push_back('"');  // "" inside a quoted part
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
                continue;
            }
            // Backslashes not followed by a quote are kept literally.
            arg.append(slashes, '\\');
            if (i >= s.size())
                break;
            char c = s[i];
            if (!quoted && (c == ' ' || c == '\t'))
                break;
            arg.push_back(c);
            ++i;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

// Builds a command line that SplitCommandLine turns back into the same arguments.
std::string JoinCommandLine(const std::vector<std::string>& args) {
    std::string out;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        if (k)
            out.push_back(' ');
        // Empty arguments and arguments with a space or tab are quoted.
        const bool quote = a.empty() || a.find_first_of(" \t") != std::string::npos;
        if (k == 0) {
            // The program knows no escapes: backslashes stay as they are, also before
            // the closing quote.
            if (quote)
                out.push_back('"');
            out += a;
            if (quote)
                out.push_back('"');
            continue;
        }
        if (quote)
            out.push_back('"');
        size_t slashes = 0;
        for (char c : a) {
            if (c == '\\') {
                ++slashes;
                continue;
            }
            if (c == '"') {
                // Example: a\"b becomes a\\\"b: the backslash is doubled and the quote escaped.
                out.append(slashes * 2 + 1, '\\');  // double the backslashes, escape the quote
                out.push_back('"');
            } else {
                out.append(slashes, '\\');
                out.push_back(c);
            }
            slashes = 0;
        }
        // Trailing backslashes are doubled only when a closing quote follows. Example: "x y\" is
        // written as "x y\\" so the quote still closes.
        out.append(quote ? slashes * 2 : slashes, '\\');
        if (quote)
            out.push_back('"');
    }
    return out;
}

bool CreatePipe(Pipe** readEnd, Pipe** writeEnd) noexcept {
    if (!readEnd || !writeEnd) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    int fds[2];
    // O_CLOEXEC keeps both ends out of spawned children unless a file action dup2s them onto 1 or
    // 2.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        SetLastErrorFromErrno(errno, ErrnoOp::Generic);
        return false;
    }
    auto* r = new (std::nothrow) Pipe{fds[0]};
    auto* w = new (std::nothrow) Pipe{fds[1]};
    if (!r || !w) {
        delete r;
        delete w;
        close(fds[0]);
        close(fds[1]);
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
    *readEnd = r;
    *writeEnd = w;
    return true;
}

bool ClosePipe(Pipe* end) noexcept {
    if (!end) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    if (end->fd >= 0)
        close(end->fd);
    delete end;
    return true;
}

bool PeekPipe(Pipe* readEnd, uint32_t* available) noexcept {
    if (!readEnd || readEnd->fd < 0) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    int n = 0;
    // FIONREAD gives the bytes buffered now, without reading them.
    if (ioctl(readEnd->fd, FIONREAD, &n) != 0) {
        SetLastErrorFromErrno(errno, ErrnoOp::ReadWrite);
        return false;
    }
    if (n == 0) {
        pollfd fd{readEnd->fd, POLLIN, 0};
        // Nothing buffered plus a hang-up means the write end is closed, which is reported as
        // kErrBrokenPipe.
        if (poll(&fd, 1, 0) > 0 && (fd.revents & POLLHUP)) {
            SetLastError(kErrBrokenPipe);
            return false;
        }
    }
    if (available)
        *available = static_cast<uint32_t>(n);
    return true;
}

bool ReadPipe(Pipe* readEnd, void* buffer, uint32_t size, uint32_t* read) noexcept {
    if (!readEnd || readEnd->fd < 0) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    if (read)
        *read = 0;
    ssize_t n;
    do {
        // Blocks until at least one byte arrives or the writer closes.
        n = ::read(readEnd->fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        SetLastErrorFromErrno(errno, ErrnoOp::ReadWrite);
        return false;
    }
    // A zero-byte read of a non-empty buffer is end of file, reported as kErrBrokenPipe.
    if (n == 0 && size > 0) {
        SetLastError(kErrBrokenPipe);
        return false;
    }
    if (read)
        *read = static_cast<uint32_t>(n);
    return true;
}

bool WritePipe(Pipe* writeEnd, const void* data, uint32_t size, uint32_t* written) noexcept {
    if (!writeEnd || writeEnd->fd < 0) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    uint32_t done = 0;
    // Loops over partial writes; on failure *written holds the bytes already sent.
    while (done < size) {
        ssize_t n = ::write(writeEnd->fd, static_cast<const char*>(data) + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (written)
                *written = done;
            SetLastError(errno == EPIPE ? kErrBrokenPipe : ErrorFromErrno(errno, ErrnoOp::ReadWrite));
            return false;
        }
        done += static_cast<uint32_t>(n);
    }
    if (written)
        *written = done;
    return true;
}

Process* CreateProcess(const ProcessStart& start) noexcept {
    try {
        if (!start.commandLine) {
            SetLastError(kErrInvalidParameter);
            return nullptr;
        }
        std::vector<std::string> args = SplitCommandLine(start.commandLine);
        // A command line with no program (empty, or starting with a space) fails with
        // kErrFileNotFound.
        if (args.empty() || args[0].empty()) {
            SetLastError(kErrFileNotFound);
            return nullptr;
        }
        std::string folder;
        // An empty folder string means the child keeps the current folder.
        if (start.workingFolder && *start.workingFolder) {
            struct stat st {};
            if (HostPathOf(start.workingFolder, folder) != kErrSuccess || stat(folder.c_str(), &st) != 0 ||
                !S_ISDIR(st.st_mode)) {
                SetLastError(kErrDirectory);
                return nullptr;
            }
        }

        // The environment: the caller's, with PATH replaced when asked.
        std::string pathList;
        std::vector<std::string> envTexts;
        bool pathSet = false;
        if (start.pathValue)
            pathList = HostPathList(start.pathValue);
        for (char** e = environ; e && *e; ++e) {
            // The match includes "=", so a variable such as PATHEXT is not replaced.
            if (start.pathValue && std::strncmp(*e, "PATH=", 5) == 0) {
                envTexts.push_back("PATH=" + pathList);
                pathSet = true;
            } else {
                envTexts.emplace_back(*e);
            }
        }
        // A PATH value given while the environment has none is added at the end.
        if (start.pathValue && !pathSet)
            envTexts.push_back("PATH=" + pathList);
        if (!start.pathValue) {
            const char* p = std::getenv("PATH");
            // Without a PATH value the lookup uses our own PATH, or this default when that is
            // unset.
            pathList = p ? p : "/usr/local/bin:/usr/bin:/bin";
        }

        // The program: a path, or a name looked up in the child's PATH.
        std::string program = args[0];
        std::string file;
        int err = 0;
        // Slashes of either kind, or a drive prefix such as "C:", mark a path rather than a name
        // to look up.
        const bool isPath = program.find_first_of("\\/") != std::string::npos ||
                            (program.size() >= 2 && program[1] == ':');
        if (isPath) {
            std::string host;
            if (uint32_t e = HostPathOf(program, host); e != kErrSuccess) {
                SetLastError(e);
                return nullptr;
            }
            PickExecutable(host, file, err);
        } else {
            size_t startPos = 0;
            for (;;) {
                size_t sep = pathList.find(':', startPos);
                std::string dir = pathList.substr(startPos, sep == std::string::npos ? sep : sep - startPos);
                // An empty PATH entry means the current folder.
                if (dir.empty())
                    dir = ".";
                if (PickExecutable(dir + "/" + program, file, err))
                    break;
                if (sep == std::string::npos)
                    break;
                startPos = sep + 1;
            }
        }
        if (file.empty()) {
            // err holds the most telling failure from PickExecutable; ENOENT when none was
            // recorded.
            SetLastErrorFromErrno(err ? err : ENOENT, ErrnoOp::OpenFile);
            return nullptr;
        }

        std::vector<char*> argv;
        // The pointers point into args, which must stay alive until posix_spawn returns.
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : envTexts)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (start.noOutput) {
            // stdout goes to /dev/null and stderr duplicates it. Otherwise the child inherits our
            // descriptors except where a pipe is given.
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        } else {
            if (start.stdOutput)
                posix_spawn_file_actions_adddup2(&actions, start.stdOutput->fd, 1);
            if (start.stdError)
                posix_spawn_file_actions_adddup2(&actions, start.stdError->fd, 2);
        }
        if (!folder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // The child starts with default signal handling, whatever the host set.
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        // Every signal is reset to default and the mask cleared, so the child doesn't inherit
        // ignored or blocked signals.
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        pid_t pid = -1;
        int rc = posix_spawn(&pid, file.c_str(), &actions, &attr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        // posix_spawn returns its error number instead of setting errno.
        if (rc != 0) {
            SetLastErrorFromErrno(rc, ErrnoOp::OpenFile);
            return nullptr;
        }
        auto* p = new Process;
        p->pid = pid;
#ifdef SYS_pidfd_open
        // Where the call fails or is unknown, pidfd stays -1 and Wait falls back to timed polling.
        long fd = syscall(SYS_pidfd_open, pid, 0);
        if (fd >= 0) {
            p->pidfd = static_cast<int>(fd);
            fcntl(p->pidfd, F_SETFD, FD_CLOEXEC);
        }
#endif
        return p;
    } catch (const std::exception&) {
        // Any standard exception from the string or vector work becomes kErrNotEnoughMemory.
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
}

uint32_t WaitForProcess(Process* process, uint32_t timeoutMs) noexcept {
    return Wait(process, nullptr, timeoutMs);
}

uint32_t WaitForProcessOrPipe(Process* process, Pipe* readEnd, uint32_t timeoutMs) noexcept {
    if (!readEnd) {
        SetLastError(kErrInvalidHandle);
        return kWaitFailed;
    }
    return Wait(process, readEnd, timeoutMs);
}

bool GetExitCodeProcess(Process* process, uint32_t* exitCode) noexcept {
    if (!process || !exitCode) {
        SetLastError(process ? kErrInvalidParameter : kErrInvalidHandle);
        return false;
    }
    std::lock_guard<std::mutex> lock(process->mutex);
    // Non-blocking: a running child gives kStillActive.
    TryReap(process, false);
    *exitCode = process->reaped ? process->exitCode : kStillActive;
    return true;
}

bool TerminateProcess(Process* process, uint32_t exitCode) noexcept {
    if (!process) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    std::lock_guard<std::mutex> lock(process->mutex);
    TryReap(process, false);
    // Only one termination is allowed, and none after the child has ended; both give
    // kErrAccessDenied.
    if (process->reaped || process->terminated) {
        SetLastError(kErrAccessDenied);
        return false;
    }
    if (kill(process->pid, SIGKILL) != 0) {
        SetLastErrorFromErrno(errno, ErrnoOp::Generic);
        return false;
    }
    // Recorded so TryReap reports exitCode instead of the SIGKILL status.
    process->terminated = true;
    process->terminateCode = exitCode;
    return true;
}

uint32_t GetProcessId(Process* process) noexcept {
    if (!process) {
        SetLastError(kErrInvalidHandle);
        return 0;
    }
    return static_cast<uint32_t>(process->pid);
}

bool CloseProcess(Process* process) noexcept {
    if (!process) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    bool running;
    {
        std::lock_guard<std::mutex> lock(process->mutex);
        TryReap(process, false);
        // The reap check happens under the lock; the process is freed after it.
        running = !process->reaped;
    }
    if (process->pidfd >= 0)
        close(process->pidfd);
    if (running) {
        // The child goes on without us; someone must collect it when it ends.
        pid_t pid = process->pid;
        try {
            // A detached thread waits for a child still running, so it doesn't stay a zombie after
            // its handle is gone.
            std::thread([pid] {
                int status;
                while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        } catch (const std::exception&) {
            // No thread: the child stays a zombie until this process ends.
        }
    }
    // The handle is freed here and must not be used again.
    delete process;
    return true;
}

uint32_t GetCurrentProcessId() noexcept { return static_cast<uint32_t>(getpid()); }

}  // namespace kvplat
