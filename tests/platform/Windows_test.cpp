// Tests of the in-process window system: classes, windows, queues across threads,
// timers, focus, clipboard and monitors.
#include "platform/Windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "platform/Errors.h"
#include "platform/Text.h"

namespace {

using namespace kvplat;

struct Logged {
    WindowHandle window;
    uint32_t message;
    WParam wParam;
    bool operator==(const Logged&) const = default;
};

std::mutex gLogMutex;
std::vector<Logged> gLog;

void Log(WindowHandle w, uint32_t m, WParam wp) {
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLog.push_back({w, m, wp});
}
std::vector<Logged> TakeLog() {
    std::lock_guard<std::mutex> lock(gLogMutex);
    return std::exchange(gLog, {});
}
std::vector<uint32_t> Messages(const std::vector<Logged>& log) {
    std::vector<uint32_t> out;
    for (auto& l : log)
        out.push_back(l.message);
    return out;
}

// Logs every message; WM_USER answers wParam + 1; WM_USER + 1 asks the window in lParam
// (which belongs to another thread) for WM_USER and adds 100.
LResult LoggingProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
    Log(w, m, wp);
    if (m == kWmUser)
        return static_cast<LResult>(wp + 1);
    if (m == kWmUser + 1)
        return SendMessage(reinterpret_cast<WindowHandle>(lp), kWmUser, wp, 0) + 100;
    return DefWindowProc(w, m, wp, lp);
}

LResult CancelCreateProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
    Log(w, m, wp);
    return m == kWmCreate ? -1 : DefWindowProc(w, m, wp, lp);
}

class PlatformWindows : public ::testing::Test {
protected:
    void SetUp() override {
        TestResetWindowSystem();
        TakeLog();
        WindowClassInfo c;
        c.name = "KvTestClass";
        c.proc = LoggingProc;
        c.windowExtra = 16;
        ASSERT_NE(RegisterClass(c), 0);
    }
    void TearDown() override { TestResetWindowSystem(); }
    WindowHandle Make(uint32_t style = 0, WindowHandle parent = nullptr, Rect r = {0, 0, 100, 100}) {
        return CreateWindow(0, "KvTestClass", "w", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                            parent, nullptr, nullptr);
    }
};

// A thread that runs setup (which makes a window there), then pumps its queue until
// WM_QUIT.
class UiThread {
public:
    explicit UiThread(std::function<WindowHandle()> setup) {
        std::promise<uint32_t> ready;
        auto f = ready.get_future();
        mThread = std::thread([setup, &ready] {
            WindowHandle w = setup();
            ready.set_value(GetWindowThreadProcessId(w, nullptr));
            Message m;
            while (GetMessage(&m, nullptr, 0, 0) > 0)
                DispatchMessage(&m);
        });
        mThreadId = f.get();
    }
    uint32_t ThreadId() const { return mThreadId; }
    void Stop() {
        if (mThread.joinable()) {
            PostThreadMessage(mThreadId, kWmQuit, 0, 0);
            mThread.join();
        }
    }
    ~UiThread() { Stop(); }

private:
    std::thread mThread;
    uint32_t mThreadId = 0;
};

TEST_F(PlatformWindows, ClassesAndTheLifeOfAWindow) {
    WindowClassInfo c;
    c.name = "kvtestclass";  // names compare without case
    c.proc = LoggingProc;
    EXPECT_EQ(RegisterClass(c), 0);
    EXPECT_EQ(GetLastError(), kErrClassAlreadyExists);
    EXPECT_EQ(CreateWindow(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), kErrClassDoesNotExist);

    int param = 7;
    WindowHandle top = CreateWindow(0, "KvTestClass", "Top", kWsOverlappedWindow, 0, 0, 10, 10, nullptr, nullptr, &param);
    ASSERT_NE(top, nullptr);
    auto log = TakeLog();
    EXPECT_EQ(Messages(log), (std::vector<uint32_t>{kWmNcCreate, kWmCreate}));
    WindowHandle child = Make(kWsChild, top);
    WindowHandle owned = Make(kWsPopup, top);
    ASSERT_TRUE(child && owned);
    EXPECT_EQ(GetParent(child), top);
    EXPECT_EQ(GetParent(owned), top);  // a popup's owner
    EXPECT_EQ(GetWindow(owned, kGwOwner), top);
    EXPECT_EQ(GetWindow(top, kGwChild), child);
    std::string name;
    EXPECT_TRUE(GetClassName(child, name));
    EXPECT_EQ(name, "KvTestClass");

    EXPECT_FALSE(UnregisterClass("KvTestClass", nullptr));
    EXPECT_EQ(GetLastError(), kErrClassHasWindows);
    TakeLog();
    EXPECT_TRUE(DestroyWindow(top));
    EXPECT_EQ(TakeLog(), (std::vector<Logged>{{top, kWmDestroy, 0},
                                              {child, kWmDestroy, 0},
                                              {owned, kWmDestroy, 0},
                                              {owned, kWmNcDestroy, 0},
                                              {child, kWmNcDestroy, 0},
                                              {top, kWmNcDestroy, 0}}));
    for (auto w : {top, child, owned})
        EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(DestroyWindow(top));
    EXPECT_EQ(GetLastError(), kErrInvalidWindowHandle);
    WindowHandle next = Make();
    EXPECT_NE(next, top);  // handles are not reused
    DestroyWindow(next);
    EXPECT_TRUE(UnregisterClass("KvTestClass", nullptr));
    EXPECT_FALSE(GetClassInfo(nullptr, "KvTestClass", nullptr));

    c.name = "Cancel";
    c.proc = CancelCreateProc;
    ASSERT_NE(RegisterClass(c), 0);
    TakeLog();
    EXPECT_EQ(CreateWindow(0, "Cancel", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(Messages(TakeLog()), (std::vector<uint32_t>{kWmNcCreate, kWmCreate, kWmDestroy, kWmNcDestroy}));
}

TEST_F(PlatformWindows, RectanglesVisibilityAndData) {
    WindowHandle top = Make(0, nullptr, {100, 50, 400, 250});
    WindowHandle child = Make(kWsChild | kWsVisible, top, {10, 20, 60, 60});
    Rect r;
    ASSERT_TRUE(GetWindowRect(child, &r));
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{110, 70, 160, 110}));
    ASSERT_TRUE(GetClientRect(child, &r));
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{0, 0, 50, 40}));
    Point p{5, 5};
    ASSERT_TRUE(ClientToScreen(child, &p));
    EXPECT_EQ(p.x, 115);
    EXPECT_EQ(p.y, 75);
    ASSERT_TRUE(ScreenToClient(top, &p));
    EXPECT_EQ(p.x, 15);

    TakeLog();
    EXPECT_TRUE(MoveWindow(child, 10, 20, 30, 25, true));  // size only
    EXPECT_EQ(TakeLog(), (std::vector<Logged>{{child, kWmSize, 0}}));

    EXPECT_FALSE(IsWindowVisible(child));  // the parent is hidden
    EXPECT_FALSE(ShowWindow(top, kSwShow));
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_TRUE(ShowWindow(top, kSwShowNormal));  // was visible already
    EXPECT_TRUE(ShowWindow(child, kSwHide));
    EXPECT_FALSE(IsWindowVisible(child));

    EXPECT_FALSE(EnableWindow(top, false));
    EXPECT_FALSE(IsWindowEnabled(top));
    EXPECT_TRUE(EnableWindow(top, true));

    // Extra bytes, user data, style; 16 extra bytes end with a pointer-sized value at
    // 16 - sizeof(intptr_t), and one that would start 4 bytes later runs past them.
    EXPECT_EQ(SetWindowLongPtr(top, 8, 1234), 0);
    EXPECT_EQ(GetLastError(), kErrSuccess);
    EXPECT_EQ(GetWindowLongPtr(top, 8), 1234);
    EXPECT_EQ(SetWindowLongPtr(top, 8, 5), 1234);
    EXPECT_EQ(GetWindowLongPtr(top, static_cast<int>(16 - sizeof(intptr_t) + 4)), 0);
    EXPECT_EQ(GetLastError(), kErrInvalidIndex);
    SetWindowLongPtr(top, kGwlpUserData, 99);
    EXPECT_EQ(GetWindowLongPtr(top, kGwlpUserData), 99);
    EXPECT_EQ(GetWindowLongPtr(child, kGwlStyle) & kWsChild, static_cast<intptr_t>(kWsChild));
    EXPECT_EQ(GetWindowLongPtr(top, kGwlpWndProc), reinterpret_cast<intptr_t>(&LoggingProc));
    std::string text;
    EXPECT_TRUE(SetWindowText(top, "Korvel"));
    EXPECT_TRUE(GetWindowText(top, text));
    EXPECT_EQ(text, "Korvel");
    uint32_t pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(top, &pid), 0u);
    EXPECT_NE(pid, 0u);
}

TEST_F(PlatformWindows, PostedMessagesFiltersAndQuit) {
    WindowHandle a = Make(), b = Make();
    ASSERT_TRUE(PostMessage(a, kWmUser + 1, 1, 0));
    ASSERT_TRUE(PostMessage(b, kWmUser + 2, 2, 0));
    ASSERT_TRUE(PostMessage(a, kWmUser + 3, 3, 0));
    ASSERT_TRUE(PostMessage(nullptr, kWmUser + 4, 4, 0));  // a thread message
    Message m;
    ASSERT_TRUE(PeekMessage(&m, b, 0, 0, kPmNoRemove));
    EXPECT_EQ(m.message, kWmUser + 2u);
    ASSERT_TRUE(PeekMessage(&m, nullptr, kWmUser + 3, kWmUser + 4, kPmRemove));
    EXPECT_EQ(m.message, kWmUser + 3u);
    EXPECT_EQ(m.window, a);
    PostQuitMessage(5);
    std::vector<uint32_t> order;
    int r;
    while ((r = GetMessage(&m, nullptr, 0, 0)) > 0)
        order.push_back(m.message);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(m.wParam, 5u);  // the quit code, after every posted message
    EXPECT_EQ(order, (std::vector<uint32_t>{kWmUser + 1, kWmUser + 2, kWmUser + 4}));
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, kPmRemove));

    // Messages for a window that is destroyed are dropped with it.
    PostMessage(a, kWmUser, 0, 0);
    DestroyWindow(a);
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, kPmRemove));
    EXPECT_FALSE(PostMessage(a, kWmUser, 0, 0));
    EXPECT_EQ(GetLastError(), kErrInvalidWindowHandle);
}

TEST_F(PlatformWindows, MessagesAcrossThreads) {
    WindowHandle mine = Make();
    WindowHandle theirs = nullptr;
    UiThread ui([&] { return theirs = Make(); });
    const uint32_t uiThread = ui.ThreadId();
    EXPECT_NE(uiThread, GetWindowThreadProcessId(mine, nullptr));
    TakeLog();

    // A sent message runs on the window's thread and its result comes back.
    EXPECT_EQ(SendMessage(theirs, kWmUser, 41, 0), 42);
    // The other thread asks back while we wait: we answer meanwhile, without a deadlock.
    EXPECT_EQ(SendMessage(theirs, kWmUser + 1, 10, reinterpret_cast<LParam>(mine)), 111);
    auto log = TakeLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], (Logged{theirs, kWmUser, 41}));
    EXPECT_EQ(log[1], (Logged{theirs, kWmUser + 1, 10}));
    EXPECT_EQ(log[2], (Logged{mine, kWmUser, 10}));

    // Posted messages and thread messages reach the other thread's loop.
    EXPECT_TRUE(PostMessage(theirs, kWmUser + 7, 1, 0));
    bool handled = false;
    for (int i = 0; i < 5000 && !handled; ++i) {
        for (auto& l : TakeLog())
            handled = handled || (l.window == theirs && l.message == kWmUser + 7u);
        if (!handled)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(handled);

    // Windows of another thread are not ours to destroy or time.
    EXPECT_FALSE(DestroyWindow(theirs));
    EXPECT_EQ(GetLastError(), kErrAccessDenied);
    EXPECT_EQ(SetTimer(theirs, 1, 10, nullptr), 0u);
    EXPECT_EQ(GetLastError(), kErrAccessDenied);
    EXPECT_EQ(SetFocus(theirs), nullptr);
    EXPECT_EQ(GetLastError(), kErrAccessDenied);

    // When the thread ends, its windows go with it.
    ui.Stop();
    EXPECT_FALSE(IsWindow(theirs));
    EXPECT_EQ(SendMessage(theirs, kWmUser, 1, 0), 0);
    EXPECT_FALSE(PostThreadMessage(uiThread, kWmUser, 0, 0));
    EXPECT_EQ(GetLastError(), kErrInvalidThreadId);
}

std::mutex gTimerMutex;
std::vector<std::pair<uintptr_t, uint32_t>> gFired;  // (timer id, thread of the call)

LResult TimerWindowProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
    if (m == kWmTimer) {
        std::lock_guard<std::mutex> lock(gTimerMutex);
        gFired.push_back({wp, GetWindowThreadProcessId(w, nullptr)});
        KillTimer(w, wp);
        if (gFired.size() == 3)
            PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(w, m, wp, lp);
}

std::atomic<int> gThreadTimerCalls{0};
void ThreadTimerProc(WindowHandle w, uint32_t m, uintptr_t id, uint32_t) {
    if (w == nullptr && m == kWmTimer && KillTimer(nullptr, id))
        gThreadTimerCalls++;
}

TEST_F(PlatformWindows, TimersComeInOrderOnTheOwningThread) {
    WindowClassInfo c;
    c.name = "KvTimerClass";
    c.proc = TimerWindowProc;
    ASSERT_NE(RegisterClass(c), 0);
    gFired.clear();
    gThreadTimerCalls = 0;
    uint32_t owner = 0;
    std::thread t([&] {
        WindowHandle w = CreateWindow(0, "KvTimerClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr);
        owner = GetWindowThreadProcessId(w, nullptr);
        // Due in 300, 100 and 200 ms: they come by due time, whatever the order of setting.
        // The gaps are wide so that a loaded machine pausing this thread between the calls
        // cannot change which is due first.
        EXPECT_EQ(SetTimer(w, 1, 300, nullptr), 1u);
        EXPECT_EQ(SetTimer(w, 2, 100, nullptr), 2u);
        EXPECT_EQ(SetTimer(w, 3, 200, nullptr), 3u);
        uintptr_t threadTimer = SetTimer(nullptr, 0, 5, ThreadTimerProc);
        EXPECT_NE(threadTimer, 0u);
        Message m;
        while (GetMessage(&m, nullptr, 0, 0) > 0)
            DispatchMessage(&m);
        while (gThreadTimerCalls == 0 && GetMessage(&m, nullptr, 0, 0) > 0)
            DispatchMessage(&m);
        DestroyWindow(w);
    });
    t.join();
    std::vector<uintptr_t> ids;
    for (auto& [id, thread] : gFired) {
        ids.push_back(id);
        EXPECT_EQ(thread, owner);
    }
    EXPECT_EQ(ids, (std::vector<uintptr_t>{2, 3, 1}));
    EXPECT_EQ(gThreadTimerCalls, 1);
}

TEST_F(PlatformWindows, KilledAndReplacedTimers) {
    WindowHandle w = Make();
    EXPECT_EQ(SetTimer(w, 7, 1, nullptr), 7u);
    uint32_t elapse = 0;
    ASSERT_TRUE(TestTimerElapse(w, 7, &elapse));
    EXPECT_EQ(elapse, 1u);  // as asked; 10 ms apply when it runs
    EXPECT_EQ(SetTimer(w, 7, 500, nullptr), 7u);  // replaces, no second timer
    ASSERT_TRUE(TestTimerElapse(w, 7, &elapse));
    EXPECT_EQ(elapse, 500u);
    EXPECT_EQ(SetTimer(w, 7, 10, nullptr), 7u);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Message m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, kWmTimer, kWmTimer, kPmRemove));
    EXPECT_EQ(m.window, w);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_TRUE(KillTimer(w, 7));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, kPmRemove));  // none after the kill
    EXPECT_FALSE(KillTimer(w, 7));
    EXPECT_EQ(GetLastError(), kErrNotFound);
    EXPECT_FALSE(TestTimerElapse(w, 7, &elapse));
    // Destroying the window kills its timers.
    SetTimer(w, 8, 10, nullptr);
    DestroyWindow(w);
    EXPECT_FALSE(TestTimerElapse(w, 8, &elapse));
}

TEST_F(PlatformWindows, FocusAndForeground) {
    WindowHandle a = Make(), b = Make();
    TakeLog();
    EXPECT_EQ(SetFocus(a), nullptr);
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_EQ(TakeLog(), (std::vector<Logged>{{a, kWmSetFocus, 0},
                                              {a, kWmKillFocus, reinterpret_cast<WParam>(b)},
                                              {b, kWmSetFocus, reinterpret_cast<WParam>(a)}}));
    EXPECT_EQ(GetFocus(), b);
    DestroyWindow(b);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_TRUE(SetForegroundWindow(a));
    EXPECT_EQ(GetForegroundWindow(), a);
}

TEST_F(PlatformWindows, ZOrderAndEnumeration) {
    WindowHandle a = Make(), b = Make(), c = Make();
    WindowHandle kid = Make(kWsChild, a);
    std::vector<WindowHandle> seen;
    auto collect = [](WindowHandle w, LParam p) {
        reinterpret_cast<std::vector<WindowHandle>*>(p)->push_back(w);
        return true;
    };
    EnumWindows(collect, reinterpret_cast<LParam>(&seen));
    EXPECT_EQ(seen, (std::vector<WindowHandle>{c, b, a}));  // newest on top; no children
    seen.clear();
    EXPECT_TRUE(SetWindowPos(a, kHwndTopmost, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize));
    EXPECT_TRUE(SetWindowPos(c, kHwndBottom, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize));
    EnumWindows(collect, reinterpret_cast<LParam>(&seen));
    EXPECT_EQ(seen, (std::vector<WindowHandle>{a, b, c}));
    seen.clear();
    EXPECT_TRUE(SetWindowPos(a, kHwndNoTopmost, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize));
    WindowHandle d = Make();  // new windows go below topmost ones only
    EnumWindows(collect, reinterpret_cast<LParam>(&seen));
    EXPECT_EQ(seen, (std::vector<WindowHandle>{d, a, b, c}));
    seen.clear();
    EnumChildWindows(a, collect, reinterpret_cast<LParam>(&seen));
    EXPECT_EQ(seen, (std::vector<WindowHandle>{kid}));
    // Re-parenting: the child becomes top-level, and back.
    EXPECT_EQ(SetParent(kid, nullptr), a);
    EXPECT_EQ(GetParent(kid), nullptr);
    EXPECT_EQ(SetParent(kid, b), nullptr);
    EXPECT_EQ(GetParent(kid), b);
    EXPECT_EQ(SetParent(b, kid), nullptr);  // not below itself
    EXPECT_EQ(GetLastError(), kErrInvalidParameter);
}

TEST_F(PlatformWindows, Clipboard) {
    std::string data;
    EXPECT_FALSE(GetClipboardData(kCfText, data));
    EXPECT_EQ(GetLastError(), kErrClipboardNotOpen);
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    const char text[] = "h\xC3\xA9llo";  // UTF-8, the ANSI code page
    ASSERT_TRUE(SetClipboardData(kCfText, text, sizeof text));
    bool otherCouldOpen = true;
    std::thread([&] { otherCouldOpen = OpenClipboard(nullptr); }).join();
    EXPECT_FALSE(otherCouldOpen);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());

    EXPECT_TRUE(IsClipboardFormatAvailable(kCfUnicodeText));
    std::thread([&] {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EXPECT_TRUE(GetClipboardData(kCfUnicodeText, data));
        CloseClipboard();
    }).join();
    std::u16string expected = u"h\u00e9llo";
    expected.push_back(u'\0');
    EXPECT_EQ(data, std::string(reinterpret_cast<const char*>(expected.data()), expected.size() * 2));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(GetClipboardData(kCfText, data));
    EXPECT_EQ(data, std::string(text, sizeof text));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(kCfText));
    CloseClipboard();
}

TEST_F(PlatformWindows, Monitors) {
    auto list = [] {
        std::vector<Rect> rects;
        EnumDisplayMonitors(
            [](MonitorHandle, const Rect& r, LParam p) {
                reinterpret_cast<std::vector<Rect>*>(p)->push_back(r);
                return true;
            },
            reinterpret_cast<LParam>(&rects));
        return rects;
    };
    ASSERT_EQ(list().size(), 1u);
    EXPECT_EQ(GetSystemMetrics(kSmCxScreen), 1920);
    EXPECT_EQ(GetSystemMetrics(kSmCyScreen), 1080);
    WindowHandle w = Make(0, nullptr, {3000, 10, 3100, 110});
    EXPECT_EQ(GetDpiForWindow(w), 96u);
    MonitorInfo info;
    ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint({5, 5}, kMonitorDefaultToNull), &info));
    EXPECT_TRUE(info.primary);

    MonitorInfo left, right;
    left.monitor = left.work = {-1280, 0, 0, 1024};
    right.monitor = right.work = {0, 0, 2560, 1440};
    right.primary = true;
    right.dpi = 144;
    TestSetMonitors({left, right});
    auto rects = list();
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].left, -1280);
    EXPECT_EQ(GetSystemMetrics(kSmCxScreen), 2560);  // the primary one
    EXPECT_EQ(GetSystemMetrics(kSmCMonitors), 2);
    EXPECT_EQ(GetSystemMetrics(kSmXVirtualScreen), -1280);
    EXPECT_EQ(GetSystemMetrics(kSmCxVirtualScreen), 3840);
    EXPECT_EQ(MonitorFromPoint({-5, 5}, kMonitorDefaultToNull), 1u);
    EXPECT_EQ(MonitorFromPoint({-500, 1100}, kMonitorDefaultToNull), 0u);
    EXPECT_EQ(MonitorFromPoint({-500, 1100}, kMonitorDefaultToPrimary), 2u);
    EXPECT_EQ(MonitorFromPoint({-500, 1100}, kMonitorDefaultToNearest), 1u);
    EXPECT_EQ(GetDpiForWindow(w), 144u);  // nearest to the right-hand monitor
    MoveWindow(w, -200, 10, 100, 100, false);
    EXPECT_EQ(GetDpiForWindow(w), 96u);
}

}  // namespace
