// Tests of the window timers (delivered in order on the owning thread) and the small
// application functions. Build 15 only.
#include "shell/library/Utils/KUWindowTimer.h"

#if KV_BUILD == 15
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/Modules.h"
#include "platform/Process.h"
#include "platform/Shell.h"
#include "platform/Threads.h"
#include "platform/Windows.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kvKorvel;

struct Tick {
    char timer;
    uint32_t thread;
};

struct Recorder {
    char name;
    std::vector<Tick>* ticks;
};

// Called by the timer on whichever thread dispatches its message, so the vector is written only on
// that thread and the tests read it only after pumping or joining.
void Record(void* data) {
    auto* r = static_cast<Recorder*>(data);
    r->ticks->push_back({r->name, kvplat::GetCurrentThreadId()});
}

// Dispatches the calling thread's messages until `count` ticks arrived (bounded).
void PumpUntil(const std::vector<Tick>& ticks, size_t count) {
    kvplat::Message m;
    // At most 2000 rounds with a 2 ms sleep each, so a timer that never fires ends the wait after
    // a few seconds and the caller's size check fails instead of hanging.
    for (int i = 0; i < 2000 && ticks.size() < count; ++i) {
        // A null window and a 0, 0 range take any message queued for this thread, so every due
        // timer is dispatched before the next sleep.
        while (kvplat::PeekMessage(&m, nullptr, 0, 0, kvplat::kPmRemove))
            kvplat::DispatchMessage(&m);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

class WindowTimer : public ::testing::Test {
protected:
    // Resetting before and after each test keeps windows, classes and timers, including a class
    // registered by a test, from reaching the next test.
    void SetUp() override { kvplat::TestResetWindowSystem(); }
    void TearDown() override { kvplat::TestResetWindowSystem(); }
};

TEST_F(WindowTimer, ElapseAndClass) {
    std::vector<Tick> ticks;
    Recorder r{'a', &ticks};
    // Seconds map to the interval set on the window: 0.0015 s gives 1 ms and 2.0009 s gives 2000
    // ms, so fractions of a millisecond are dropped; -1 gives 0 and 1e12 is capped at 0x7FFFFFFF
    // ms.
    struct Case {
        double seconds;
        uint32_t ms;
    } cases[] = {{0.5, 500}, {0.0015, 1}, {2.0009, 2000}, {-1.0, 0}, {1e12, 0x7FFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        Utils::KTTimerRef* timer = nullptr;
        // 0 means success; the timer pointer is filled in through the reference argument.
        ASSERT_EQ(Utils::StartWindowTimer(c.seconds, &Record, &r, timer), 0);
        ASSERT_NE(timer, nullptr);
        uint32_t ms = 0;
        EXPECT_TRUE(kvplat::TestTimerElapse(timer->window, timer->timerId, &ms));
        EXPECT_EQ(ms, c.ms);
        std::string name;
        ASSERT_TRUE(kvplat::GetClassName(timer->window, name));
        // rfind with position 0 only tests that the class name starts with this text; the next
        // test relies on the number after the last underscore.
        EXPECT_EQ(name.rfind("KorvelWindowClassForSetTimer_kvKorvelV15_10_46_", 0), 0u) << name;
        std::string title;
        kvplat::GetWindowText(timer->window, title);
        EXPECT_EQ(title, "KorvelSetTimerWindow");
        EXPECT_FALSE(kvplat::IsWindowVisible(timer->window));
        // Stopping sets the caller's pointer to null, and stopping a null pointer below also
        // returns 0.
        EXPECT_EQ(Utils::StopWindowTimer(timer), 0);
        EXPECT_EQ(timer, nullptr);
    }
    Utils::KTTimerRef* none = nullptr;
    EXPECT_EQ(Utils::StopWindowTimer(none), 0);
}

// A class of the timer's name that exists but cannot make windows makes StartWindowTimer try the
// name with the next number.
TEST_F(WindowTimer, ClassThatCannotMakeWindowsIsSkipped) {
    std::vector<Tick> ticks;
    Recorder r{'a', &ticks};
    Utils::KTTimerRef* timer = nullptr;
    ASSERT_EQ(Utils::StartWindowTimer(1.0, &Record, &r, timer), 0);
    std::string first;
    kvplat::GetClassName(timer->window, first);
    Utils::StopWindowTimer(timer);
    // Another module left a class of that name behind whose windows refuse to be made.
    kvplat::WindowClassInfo broken;
    // Every message, including WM_NCCREATE, is answered with 0, so creating a window of this class
    // fails.
    broken.proc = [](kvplat::WindowHandle, uint32_t, kvplat::WParam, kvplat::LParam) -> kvplat::LResult {
        return 0;  // WM_NCCREATE answered 0: no window
    };
    broken.module = kvplat::GetExecutableModule();
    broken.name = first;
    // Registration must succeed under the name the stopped timer used, so that name is taken when
    // the next timer starts.
    ASSERT_NE(kvplat::RegisterClass(broken), 0);
    ASSERT_EQ(Utils::StartWindowTimer(1.0, &Record, &r, timer), 0);
    std::string second;
    kvplat::GetClassName(timer->window, second);
    // The expected name keeps everything up to the last underscore and adds one to the number
    // after it: a name ending in "_3" must become one ending in "_4".
    const size_t cut = first.rfind('_');
    EXPECT_EQ(second, first.substr(0, cut + 1) + std::to_string(std::stoi(first.substr(cut + 1)) + 1));
    Utils::StopWindowTimer(timer);
}

TEST_F(WindowTimer, DeliveredInOrderOnTheOwningThread) {
    std::vector<Tick> ticks;
    Recorder fast{'f', &ticks}, slow{'s', &ticks};
    Utils::KTTimerRef* fastTimer = nullptr;
    Utils::KTTimerRef* slowTimer = nullptr;
    ASSERT_EQ(Utils::StartWindowTimer(0.02, &Record, &fast, fastTimer), 0);
    ASSERT_EQ(Utils::StartWindowTimer(0.05, &Record, &slow, slowTimer), 0);
    // Each timer has its own window.
    EXPECT_NE(fastTimer->window, slowTimer->window);

    // Another thread that pumps its own messages never receives them.
    std::vector<Tick> otherTicks;
    // This thread pumps about 100 ms, longer than both intervals, yet its PeekMessage only sees
    // its own queue.
    std::thread other([&] {
        kvplat::Message m;
        for (int i = 0; i < 20; ++i) {
            while (kvplat::PeekMessage(&m, nullptr, 0, 0, kvplat::kPmRemove))
                kvplat::DispatchMessage(&m);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    other.join();
    // The test thread has not pumped yet, so no callback can have run here either.
    EXPECT_TRUE(ticks.empty());

    // With 20 ms and 50 ms intervals the fast timer is due first and fires more than twice as
    // often, so among six or more ticks it leads and outnumbers the slow one.
    PumpUntil(ticks, 6);
    ASSERT_GE(ticks.size(), 6u);
    const uint32_t self = kvplat::GetCurrentThreadId();
    size_t fastCount = 0;
    for (const Tick& t : ticks) {
        EXPECT_EQ(t.thread, self);
        fastCount += t.timer == 'f';
    }
    EXPECT_EQ(ticks.front().timer, 'f');  // due first
    EXPECT_GT(fastCount, ticks.size() - fastCount);

    EXPECT_EQ(Utils::StopWindowTimer(fastTimer), 0);
    EXPECT_EQ(Utils::StopWindowTimer(slowTimer), 0);
    // About 100 ms of pumping after both stops must not add a single tick.
    const size_t stopped = ticks.size();
    kvplat::Message m;
    for (int i = 0; i < 10; ++i) {
        while (kvplat::PeekMessage(&m, nullptr, 0, 0, kvplat::kPmRemove))
            kvplat::DispatchMessage(&m);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ticks.size(), stopped);  // nothing after the stop
}

TEST_F(WindowTimer, TimerOfAnotherThreadCallsBackThere) {
    std::vector<Tick> ticks;
    Recorder r{'w', &ticks};
    uint32_t worker = 0;
    std::thread t([&] {
        worker = kvplat::GetCurrentThreadId();
        Utils::KTTimerRef* timer = nullptr;
        // ASSERT inside the lambda only returns from the lambda; the size check after the join is
        // what fails the test.
        ASSERT_EQ(Utils::StartWindowTimer(0.01, &Record, &r, timer), 0);
        PumpUntil(ticks, 3);
        Utils::StopWindowTimer(timer);
    });
    // Joining orders the worker's writes to the vector before the reads below.
    t.join();
    ASSERT_GE(ticks.size(), 3u);
    for (const Tick& tick : ticks)
        EXPECT_EQ(tick.thread, worker);
}

// Copying the test child under a chosen name lets the cases show the matching: a part of the name
// matches, an exact match needs the whole file name with the same case, and an empty part matches.
TEST(AppUtils, IsApplicationRunning) {
    kvtest::TempDir dir;
    const auto host = dir.path() / "MyHost.exe";
    std::filesystem::copy_file(KV_TEST_CHILD, host);
    const std::string commandLine = "\"" + host.string() + "\" sleep 10000";
    kvplat::ProcessStart start;
    start.commandLine = commandLine.c_str();
    start.noOutput = true;
    kvplat::Process* child = kvplat::CreateProcess(start);
    ASSERT_NE(child, nullptr);
    struct Case {
        const char* name;
        bool exact;
        bool running;
    } cases[] = {
        {"Host", false, true},        {"Host", true, false},      {"MyHost.exe", true, true},
        {"myhost.exe", true, false},  {"", false, true},          {"NoSuchProgramAnywhere.exe", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.exact ? " exact" : " part"));
        EXPECT_EQ(Utils::IsApplicationRunning(c.name, c.exact), c.running);
    }
    // The child is terminated and waited for, so the last check runs after it has exited.
    kvplat::TerminateProcess(child, 1);
    kvplat::WaitForProcess(child, kvplat::kInfinite);
    kvplat::CloseProcess(child);
    EXPECT_FALSE(Utils::IsApplicationRunning("MyHost.exe", true));
}

TEST(AppUtils, BringApplicationToFront) {
    kvplat::TestResetWindowSystem();
    // Without any window there is nothing to raise, and 0 is returned.
    EXPECT_EQ(Utils::BringApplicationToFront(), 0);  // no main window
    kvplat::WindowClassInfo info;
    info.proc = &kvplat::DefWindowProc;
    info.name = "FrontTest";
    kvplat::RegisterClass(info);
    auto make = [] {
        return kvplat::CreateWindow(0, "FrontTest", "", kvplat::kWsVisible, 0, 0, 10, 10, nullptr, nullptr, nullptr);
    };
    kvplat::WindowHandle main = make();
    kvplat::WindowHandle other = make();  // above main
    ASSERT_TRUE(main && other);
    // Moving main to the bottom leaves other as the topmost visible unowned window, so other is
    // the one brought to the foreground.
    kvplat::SetWindowPos(main, kvplat::kHwndBottom, 0, 0, 0, 0, kvplat::kSwpNoMove | kvplat::kSwpNoSize);
    // The main window is the topmost visible unowned one: other, until main is raised.
    EXPECT_EQ(Utils::BringApplicationToFront(), 1);
    EXPECT_EQ(kvplat::GetForegroundWindow(), other);
    // Raising must not leave the window with the topmost extended style.
    EXPECT_EQ(kvplat::GetWindowLongPtr(other, kvplat::kGwlExStyle) & kvplat::kWsExTopmost, 0);
    kvplat::TestResetWindowSystem();
}

class ShellUtils : public ::testing::Test {
protected:
    void SetUp() override {
        // The shell opener is replaced by the test child running "exit 0"; TestShellOpenerStarts
        // counts its launches, so each test can tell whether the opener ran.
        kvplat::TestSetShellOpener({KV_TEST_CHILD, "exit", "0"});
        std::filesystem::create_directories(mRoot.DriveC() / "Docs");
        std::ofstream(mRoot.DriveC() / "Docs" / "a.wav") << "RIFF";
        std::ofstream(mRoot.DriveC() / "Docs" / "setup.exe") << "MZ";
    }
    void TearDown() override { kvplat::TestSetShellOpener({}); }
    kvtest::ScopedSystemRoot mRoot;
};

TEST_F(ShellUtils, RevealInExplorer) {
    const uint32_t before = kvplat::TestShellOpenerStarts();
    EXPECT_EQ(Utils::RevealInExplorer(FM::KCStPath("C:\\Docs\\a.wav", true)), 0);
    // A folder that does not exist gives -1 without a launch, which the count below confirms.
    EXPECT_EQ(Utils::RevealInExplorer(FM::KCStPath("C:\\Nowhere\\a.wav", true)), -1);
    EXPECT_EQ(kvplat::TestShellOpenerStarts(), before + 1);
    // An opener that cannot be started makes the call return -1.
    kvplat::TestSetShellOpener({(mRoot.path() / "no-file-manager").string()});
    EXPECT_EQ(Utils::RevealInExplorer(FM::KCStPath("C:\\Docs\\a.wav", true)), -1);  // cannot start
}

TEST_F(ShellUtils, OpenWithShell) {
    // Documents, folders and web addresses are opened with one launch each; a program or an
    // unknown scheme gives -1, a missing file gives -1002, and neither launches.
    struct Case {
        const char* name;
        std::string text;
        int code;
    } cases[] = {
        {"document", "C:\\Docs\\a.wav", 0},
        {"folder", "C:\\Docs", 0},
        {"web address", "https://korvel.example/manual", 0},
        {"program", "C:\\Docs\\setup.exe", -1},
        {"missing", "C:\\Docs\\b.wav", -1002},
        {"unknown scheme", "javascript:void(0)", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t before = kvplat::TestShellOpenerStarts();
        EXPECT_EQ(Utils::OpenWithShell(c.text.data(), c.text.size()), c.code);
        EXPECT_EQ(kvplat::TestShellOpenerStarts(), before + (c.code == 0 ? 1 : 0));
    }
    // The length counts, not a terminating zero.
    const char text[] = "C:\\Docs\\a.wavXYZ";
    // Thirteen characters cover "C:\Docs\a.wav" exactly, so the trailing "XYZ" is ignored.
    EXPECT_EQ(Utils::OpenWithShell(text, 13), 0);
}

}  // namespace
#endif
