// tests/display/XvfbDisplay.cpp
#include "tests/display/XvfbDisplay.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "platform/Display.h"
#include "platform/Windows.h"

namespace kvtest {

namespace {

// Process id of the Xvfb child, or -1 when none runs; StopServer puts it back to -1, so a second
// call (the exit handler after a failed start) does nothing.
pid_t gServer = -1;
// Set only after Xvfb has reported its display number and DISPLAY names it; HaveDisplay returns
// it, so the tests skip when the start failed.
bool gRunning = false;

// Sends SIGTERM, then waits for the child, so no zombie process remains; it runs both after a
// failed start and at program exit.
void StopServer() {
    if (gServer > 0) {
        kill(gServer, SIGTERM);
        int status = 0;
        waitpid(gServer, &status, 0);
        gServer = -1;
    }
}

// Builds the null-terminated argument array that execvp needs; the pointers point into the strings
// of args, so args must stay alive until the exec.
std::vector<char*> Argv(const std::vector<std::string>& args) {
    std::vector<char*> v;
    for (const std::string& a : args)
        v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    return v;
}

// Starts Xvfb; DISPLAY names it once it is ready.
void StartServer() {
    // Xvfb writes its display number, ended by a newline, to the descriptor given with -displayfd
    // once it accepts connections; the parent reads it from this pipe.
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives the test program
        // The child keeps only the write end, and that descriptor stays open across the exec for
        // Xvfb to use.
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                                      "-noreset"};
        auto argv = Argv(args);
        // Xvfb's own messages (keyboard compilation warnings) are of no interest.
        if (FILE* null = freopen("/dev/null", "w", stderr))
            (void)null;
        // execvp returns only when Xvfb could not be started; the child then exits, its write end
        // closes, and the parent's read sees end of file at once instead of waiting out the
        // deadline.
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    // The parent must close its own copy of the write end, or the read would never see end of file
    // when Xvfb dies.
    close(fds[1]);
    gServer = pid;
    std::string number;
    // Reads one character at a time for up to 20 seconds, polling 200 ms per turn so the deadline
    // is checked often; "1\n" from Xvfb gives number "1" and DISPLAY ":1".
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) > 0) {
            char c;
            const ssize_t n = read(fds[0], &c, 1);
            if (n <= 0)
                break;  // Xvfb ended (or is missing)
            if (c == '\n')
                break;
            number += c;
        }
    }
    close(fds[0]);
    // An empty number means the deadline passed, Xvfb ended or is missing; the child is killed and
    // reaped and gRunning stays false.
    if (number.empty()) {
        StopServer();
        return;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    gRunning = true;
}

class XvfbEnvironment : public ::testing::Environment {
public:
    // Runs once before the first test.
    void SetUp() override {
        unsetenv("DISPLAY");  // never the desktop of whoever runs the tests
        StartServer();
        // Ends after the window system's own exit handler has closed its connection (exit
        // handlers run last registered first; the window system registers at its first
        // window, after this).
        std::atexit(StopServer);
    }
};

// Registers the environment during static initialisation, before main runs the tests; Google Test
// takes ownership of the object, and the pointer is kept only so that the call is made.
[[maybe_unused]] auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

}  // namespace

bool HaveDisplay() { return gRunning; }

// Reads the child's whole output before waiting for it, so a child that fills the pipe cannot
// block while the parent waits. Returns -1 when the pipe, the fork or the wait fails or the child
// died of a signal, and 127 when "timeout" itself could not be started.
int RunTool(const std::vector<std::string>& args, std::string* out) {
    int fds[2] = {-1, -1};
    if (out && pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (out) {
            // Standard output becomes the pipe's write end; both original descriptors are then
            // closed, so the read below ends when the tool closes its output.
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
        }
        // Every tool runs with a time limit: one that waits for the user (xwininfo asks for
        // a click when it is given no usable window) must not hang the test.
        std::vector<std::string> bounded{"timeout", "20"};
        bounded.insert(bounded.end(), args.begin(), args.end());
        auto argv = Argv(bounded);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (out) {
        // Without closing this copy of the write end the read loop would never see end of file.
        close(fds[1]);
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
            out->append(buffer, static_cast<size_t>(n));
        close(fds[0]);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunTool(argv) == 0;
}

bool MovePointer(int x, int y) {
    // The intermediate point lies 3 pixels to the left, or to the right when x is 3 or less so it
    // stays on screen: x=10 goes by way of 7, x=0 by way of 3. Only the second move uses --sync.
    const int away = x > 3 ? x - 3 : x + 3;
    return RunTool({"xdotool", "mousemove", std::to_string(away), std::to_string(y), "mousemove", "--sync",
                    std::to_string(x), std::to_string(y)}) == 0;
}

// Each turn dispatches every pending message, then tests done, then the deadline, and sleeps 5 ms;
// done is tested at least once even with 0 milliseconds.
bool PumpUntil(const std::function<bool()>& done, int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        kvplat::Message m;
        while (kvplat::PeekMessage(&m, nullptr, 0, 0, kvplat::kPmRemove))
            kvplat::DispatchMessage(&m);
        if (done())
            return true;
        // Tested after done, so a condition made true by the last dispatched messages still counts
        // as success.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The condition never holds, so the loop runs until the time is up.
void PumpFor(int milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
}

// Parses xwininfo's text: each label is found at its first occurrence and atoi reads the number
// after it, so "Width: 300" gives 300. Id 0 is rejected without running the tool.
bool QueryGeometry(uintptr_t xid, Geometry& g) {
    if (xid == 0)
        return false;
    std::string text;
    if (RunTool({"xwininfo", "-id", std::to_string(xid)}, &text) != 0)
        return false;
    auto field = [&](const char* name, int& value) {
        const size_t at = text.find(name);
        if (at == std::string::npos)
            return false;
        value = std::atoi(text.c_str() + at + std::strlen(name));
        return true;
    };
    // Set before the other fields are read, so it is filled even when one of them is missing.
    g.viewable = text.find("Map State: IsViewable") != std::string::npos;
    return field("Absolute upper-left X:", g.x) && field("Absolute upper-left Y:", g.y) && field("Width:", g.width) &&
           field("Height:", g.height);
}

bool Screenshot(uintptr_t xid, std::vector<uint8_t>& rgb, int& width, int& height) {
    if (xid == 0)
        return false;
    std::string dump;
    // The header fields read below end at byte 80, so a shorter dump cannot be parsed.
    if (RunTool({"xwd", "-silent", "-id", std::to_string(xid)}, &dump) != 0 || dump.size() < 100)
        return false;
    // The XWD header: 25 big-endian 32-bit fields, the window name, the colour table.
    auto field = [&](int i) {
        const auto* p = reinterpret_cast<const uint8_t*>(dump.data()) + 4 * i;
        // Field i is the big-endian 32-bit value at byte 4*i of the dump.
        return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    };
    const uint32_t headerSize = field(0), format = field(2), byteOrder = field(7), bitsPerPixel = field(11),
                   bytesPerLine = field(12), redMask = field(14), greenMask = field(15), blueMask = field(16),
                   colours = field(19);
    width = static_cast<int>(field(4));
    height = static_cast<int>(field(5));
    if (format != 2 || bitsPerPixel != 32)
        return false;  // ZPixmap, 32 bits a pixel: what a 24-bit TrueColor screen gives
    // Pixels begin after the header (whose size includes the window name) and 12 bytes for each
    // colour-table entry: a 100-byte header with 256 colours gives 3172.
    const size_t offset = headerSize + size_t{colours} * 12;
    // Keeps every row read by the loop inside the dump.
    if (dump.size() < offset + size_t{bytesPerLine} * static_cast<size_t>(height))
        return false;
    // Counts the mask's trailing zero bits, so mask 0xFF0000 gives 16 and (v & mask) >> 16 is the
    // red byte; a zero mask gives 0.
    auto shift = [](uint32_t mask) {
        int s = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(dump.data()) + offset + size_t{bytesPerLine} * y + 4 * x;
            // Byte order 0 is LSBFirst: the pixel's least significant byte comes first.
            const uint32_t v = byteOrder == 0 ? (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]
                                              : (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
            // Output is row-major from the top row, 3 bytes per pixel.
            uint8_t* o = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            o[0] = static_cast<uint8_t>((v & redMask) >> shift(redMask));
            o[1] = static_cast<uint8_t>((v & greenMask) >> shift(greenMask));
            o[2] = static_cast<uint8_t>((v & blueMask) >> shift(blueMask));
        }
    }
    return true;
}

// Finds the window through the platform layer first, then also requires the X server, asked by
// xwininfo, to report it viewable before returning it.
kvplat::WindowHandle ShownWindow(const std::string& caption) {
    using namespace kvplat;
    struct Search {
        const std::string* caption;
        WindowHandle found;
    } search{&caption, nullptr};
    EnumWindows(
        [](WindowHandle w, LParam p) {
            auto* s = reinterpret_cast<Search*>(p);
            std::string text;
            if (GetWindowText(w, text) && text == *s->caption && IsWindowVisible(w))
                s->found = w;
            // Returning false stops the enumeration at the first match.
            return s->found == nullptr;
        },
        reinterpret_cast<LParam>(&search));
    Geometry g;
    // A window without a native id gives 0, which QueryGeometry rejects.
    if (!search.found || !QueryGeometry(NativeWindowOf(search.found), g) || !g.viewable)
        return nullptr;
    return search.found;
}

kvplat::WindowHandle AwaitShownWindow(const std::string& caption) {
    // 500 tries with 10 ms sleeps, about five seconds plus each xwininfo run; no messages are
    // dispatched meanwhile.
    for (int i = 0; i < 500; ++i) {
        if (kvplat::WindowHandle w = ShownWindow(caption))
            return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

}  // namespace kvtest
