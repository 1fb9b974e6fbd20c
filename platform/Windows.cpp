// platform/Windows.cpp: the in-process window system.
#include "platform/Windows.h"
#include "platform/WindowExtras.h"
#include "platform/Paint.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/DisplayBackend.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace kvplat {

// Each of the four constants is a small integer cast to a handle, and SetWindowPos compares
// against them by value. Real handles start at 0x10010 and step by 4, so they never equal these. A
// null insertAfter equals kHwndTop.
const WindowHandle kHwndTop = reinterpret_cast<WindowHandle>(static_cast<intptr_t>(0));
const WindowHandle kHwndBottom = reinterpret_cast<WindowHandle>(static_cast<intptr_t>(1));
const WindowHandle kHwndTopmost = reinterpret_cast<WindowHandle>(static_cast<intptr_t>(-1));
const WindowHandle kHwndNoTopmost = reinterpret_cast<WindowHandle>(static_cast<intptr_t>(-2));

namespace {

using Clock = std::chrono::steady_clock;

// SetTimer clamps every elapse into this range, so a request of 0 ms fires every 10 ms. The
// unclamped value is kept separately for TestTimerElapse.
constexpr uint32_t kTimerMinimum = 10;  // USER_TIMER_MINIMUM
constexpr uint32_t kTimerMaximum = 0x7FFFFFFF;

struct Queue;

// One cross-thread send, shared by the sending and the receiving thread. The receiver, or
// EndThread if the receiver's thread ends, sets result and done under the mutex and then wakes the
// sender's queue.
struct SentMessage {
    uintptr_t window;
    uint32_t message;
    WParam wParam;
    LParam lParam;
    // SendMessageTimeout clears this on timeout, so a late answer wakes nobody.
    std::shared_ptr<Queue> sender;
    bool done = false;
    // Stays 0 when EndThread completes the message without running it.
    LResult result = 0;
};

// A posted entry in a thread's queue.
struct PostedMessage {
    uintptr_t window;  // 0 for thread messages
    uint32_t message;
    WParam wParam;
    LParam lParam;
    // Ticks() at the moment of posting, not of retrieval.
    uint32_t time;
};

// Each thread that touches the window system has one of these, made lazily by MyQueue and removed
// by EndThread. Waiters block on wake and compare changes against a snapshot, so any Notify after
// the snapshot ends the wait even if it came before the wait began.
struct Queue {
    uint32_t threadId = 0;
    // Cleared by EndThread; posting and sending refuse a queue that is not alive.
    bool alive = true;
    std::deque<PostedMessage> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    // A pending quit is a flag rather than a queue entry, so Take reports it only after every
    // matching posted message.
    bool quit = false;
    int quitCode = 0;
    // Focus is per thread; 0 means no focus.
    uintptr_t focus = 0;
    uint64_t changes = 0;  // raised whenever something arrives; WaitMessage watches it
    std::condition_variable wake;
};

// A registered class. windows counts its live windows, and UnregisterClass refuses while this is
// above zero.
struct WindowClass {
    WindowClassInfo info;
    uint16_t atom = 0;
    int windows = 0;
};

// A window record, owned by State::windows. A window has either a parent (child style) or an
// owner, set once by CreateWindow.
struct Window {
    uintptr_t handle = 0;
    std::shared_ptr<WindowClass> cls;
    uint32_t threadId = 0;
    WindowProc proc = nullptr;
    uint32_t style = 0, exStyle = 0;
    uintptr_t parent = 0, owner = 0;
    Rect rect;  // relative to the parent's client area for a child, else on the screen
    std::string text;
    intptr_t id = 0, userData = 0;
    const void* module = nullptr;
    // Sized from the class's windowExtra and zero-filled; GetWindowLongPtr and SetWindowLongPtr
    // read and write it at non-negative byte offsets.
    std::vector<unsigned char> extra;
    // Set by DestroyWindow before any WM_DESTROY is sent, so Collect, GetWindow, EnumWindows and
    // EnumChildWindows skip the window while it stays findable.
    bool destroying = false;
    intptr_t dpiContext = -2;  // the creating thread's DPI awareness context
};

// A window timer is keyed by (window, id). A thread timer has window 0 and is keyed by (id,
// threadId).
struct Timer {
    uintptr_t window;  // 0: a thread timer
    uint32_t threadId;
    uintptr_t id;
    // requested is what the caller asked for. elapse is that value clamped, and it is what
    // schedules the timer.
    uint32_t requested, elapse;
    TimerProc proc;
    // The next firing time. Take moves it to now plus elapse when it removes a WM_TIMER.
    Clock::time_point due;
    // Creation sequence number, which breaks ties between timers due at the same instant.
    uint64_t order;
};

// Process-wide window-system state behind a single mutex. Functions marked "Mutex held" expect the
// caller to hold it.
struct State {
    std::mutex mutex;  // guards everything below and every Queue's fields
    std::unordered_map<uintptr_t, std::shared_ptr<Window>> windows;
    // Only top-level windows appear here. Topmost windows form a band at the front, and other
    // windows follow them.
    std::list<uintptr_t> zOrder;  // top-level windows, top first
    std::vector<std::shared_ptr<WindowClass>> classes;
    // Atoms count up from here and wrap back to it after reaching 0.
    uint16_t nextAtom = 0xC000;
    uintptr_t nextHandle = 0x10010;
    // Handles grow by 4 and are never reused, so a larger handle means a later window. Collect,
    // GetWindow and EnumChildWindows rely on this.
    std::unordered_map<uint32_t, std::shared_ptr<Queue>> queues;
    std::list<Timer> timers;
    uint64_t timerOrder = 0;
    uintptr_t nextThreadTimerId = 0x7FF0;
    uintptr_t foreground = 0;
    // The thread id that has the clipboard open.
    uint32_t clipboardThread = 0;  // 0: closed
    // Clipboard contents by format, as raw bytes.
    std::map<uint32_t, std::string> clipboard;
    // Empty means the single default monitor that Monitors() supplies.
    std::vector<MonitorInfo> monitors;
};

// Never destroyed, so that threads ending during process exit can still use it.
State& S() {
    // Allocated once and never freed, so static destruction order cannot pull the state out from
    // under late thread exits.
    static State* state = new State;
    return *state;
}

// Declared ahead because ThreadQueue's destructor calls it.
void EndThread(const std::shared_ptr<Queue>& q);

// The calling thread's id: the kernel's, as the thread service gives it.
uint32_t ThreadId() { return static_cast<uint32_t>(gettid()); }

// Milliseconds of the monotonic clock, wrapping at 2^32: a message's time.
uint32_t Ticks() {
    // Truncation to 32 bits makes the value wrap around roughly every 49.7 days.
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// Its destructor runs at thread exit and tears down everything the thread owned. It does nothing
// if the thread never made a queue.
struct ThreadQueue {
    std::shared_ptr<Queue> queue;
    ~ThreadQueue() {
        if (queue)
            EndThread(queue);
    }
};
// Holds a shared_ptr to the queue, so senders holding their own copy keep the Queue alive after
// the thread ends.
thread_local ThreadQueue tQueue;

// The calling thread's queue, made on first use. Called with the mutex held.
Queue& MyQueue() {
    // The first call from a thread registers its queue under its kernel thread id. Later calls
    // return the same queue.
    if (!tQueue.queue) {
        auto q = std::make_shared<Queue>();
        q->threadId = ThreadId();
        S().queues[q->threadId] = q;
        tQueue.queue = q;
    }
    return *tQueue.queue;
}

WindowHandle ToHandle(uintptr_t h) { return reinterpret_cast<WindowHandle>(h); }
uintptr_t FromHandle(WindowHandle h) { return reinterpret_cast<uintptr_t>(h); }

// The window for a handle, or null with kErrInvalidWindowHandle. Mutex held.
Window* Find(WindowHandle h) {
    auto it = S().windows.find(FromHandle(h));
    if (it == S().windows.end()) {
        SetLastError(kErrInvalidWindowHandle);
        return nullptr;
    }
    return it->second.get();
}

// ASCII-only case folding: only A to Z change, and other bytes, including UTF-8 bytes, compare
// exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
// Case-insensitive class-name comparison, so "Button" and "BUTTON" match.
bool SameName(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// The class for name and module: exact module first, then a global class; a null
// module takes the one class of that name. Mutex held.
std::shared_ptr<WindowClass> FindClass(const char* name, const void* module) {
    if (!name)
        return nullptr;
    for (auto& c : S().classes)
        if (c->info.module == module && SameName(c->info.name, name))
            return c;
    for (auto& c : S().classes)
        if ((c->info.style & kCsGlobalClass) && SameName(c->info.name, name))
            return c;
    if (!module)
        for (auto& c : S().classes)
            if (SameName(c->info.name, name))
                return c;
    return nullptr;
}

// The counter bump, not the notification alone, is what waiting loops test, so a wake is not
// missed if Notify runs before the waiter sleeps.
void Notify(Queue& q) {
    ++q.changes;
    q.wake.notify_all();
}

// Screen position of a window's top-left corner. Mutex held.
Point Origin(const Window& w) {
    Point p{w.rect.left, w.rect.top};
    uintptr_t parent = w.parent;
    while (parent) {
        auto it = S().windows.find(parent);
        if (it == S().windows.end())
            break;
        p.x += it->second->rect.left;
        p.y += it->second->rect.top;
        parent = it->second->parent;
    }
    return p;
}

// The window and everything that goes with it when it is destroyed: children and owned
// windows, in the order WM_DESTROY reaches them. Mutex held.
void Collect(uintptr_t h, std::vector<uintptr_t>& out) {
    out.push_back(h);
    std::vector<uintptr_t> below;  // sorted by handle: creation order
    for (auto& [k, w] : S().windows)
        if ((w->parent == h || w->owner == h) && !w->destroying)
            below.push_back(k);
    std::sort(below.begin(), below.end());
    for (auto b : below)
        if (std::find(out.begin(), out.end(), b) == out.end())
            Collect(b, out);
}

// Removes a window from every table. Mutex held.
void Forget(uintptr_t h) {
    auto it = S().windows.find(h);
    if (it == S().windows.end())
        return;
    // Keeps UnregisterClass's live-window count in step.
    it->second->cls->windows--;
    if (DisplayBackend* d = ActiveDisplayIfOpened())
        d->WindowForgotten(ToHandle(h));
    S().windows.erase(it);
    S().zOrder.remove(h);
    S().timers.remove_if([h](const Timer& t) { return t.window == h; });
    for (auto& [id, q] : S().queues) {
        std::erase_if(q->posted, [h](const PostedMessage& m) { return m.window == h; });
        if (q->focus == h)
            q->focus = 0;
    }
    if (S().foreground == h)
        S().foreground = 0;
}

// Runs at thread exit with the thread's queue. Pending sends to this thread are completed
// unanswered with result 0, so their senders stop waiting. The thread's windows are dropped
// through Forget without WM_DESTROY, and its timers and clipboard ownership are released.
void EndThread(const std::shared_ptr<Queue>& q) {
    std::lock_guard<std::mutex> lock(S().mutex);
    q->alive = false;
    for (auto& m : q->sent) {
        m->done = true;
        if (m->sender)
            Notify(*m->sender);
    }
    q->sent.clear();
    std::vector<uintptr_t> mine;
    for (auto& [h, w] : S().windows)
        if (w->threadId == q->threadId)
            mine.push_back(h);
    for (auto h : mine)
        Forget(h);
    S().timers.remove_if([&](const Timer& t) { return t.threadId == q->threadId; });
    if (S().clipboardThread == q->threadId)
        S().clipboardThread = 0;
    S().queues.erase(q->threadId);
}

// Reads the procedure under the lock but calls it after unlocking, so a procedure can call back
// into any function here. It returns 0 for a missing window or a null procedure.
LResult CallProc(WindowHandle h, uint32_t msg, WParam w, LParam l) {
    WindowProc proc = nullptr;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        auto it = S().windows.find(FromHandle(h));
        if (it == S().windows.end())
            return 0;
        proc = it->second->proc;
    }
    return proc ? proc(h, msg, w, l) : 0;
}

// Per-thread secondary event loop, set by SetThreadPump.
thread_local void (*tThreadPump)() = nullptr;

// Handles the calling thread's waiting events of the display, when windows are shown,
// and runs the thread's other event loop (the web view's) when it has one.
void ServeDisplay() {
    if (DisplayBackend* d = ActiveDisplayIfOpened())
        d->Serve();
    if (tThreadPump)
        tThreadPump();
}

// The latest time a waiting message loop may sleep until: a thread with another event
// loop looks at it again after a short while, since that loop cannot wake this one.
Clock::time_point WaitLimit(Clock::time_point next) {
    if (!tThreadPump)
        return next;
    return std::min(next, Clock::now() + std::chrono::milliseconds(5));
}

// Runs the messages that other threads sent to the calling thread.
void HandleSent() {
    for (;;) {
        std::shared_ptr<SentMessage> m;
        {
            std::lock_guard<std::mutex> lock(S().mutex);
            Queue& q = MyQueue();
            if (q.sent.empty())
                return;
            m = q.sent.front();
            q.sent.pop_front();
        }
        LResult r = CallProc(ToHandle(m->window), m->message, m->wParam, m->lParam);
        std::lock_guard<std::mutex> lock(S().mutex);
        m->result = r;
        m->done = true;
        // The sender may have timed out and dropped interest; then nobody is woken.
        if (m->sender)
            Notify(*m->sender);
    }
}

// A filter of 0 accepts every window, and a range of 0..0 accepts every message. A thread message
// (window 0) never fits a non-zero window filter.
bool Fits(uintptr_t window, uint32_t message, uintptr_t filter, uint32_t lo, uint32_t hi) {
    if (filter && window != filter)
        return false;
    if (lo == 0 && hi == 0)
        return true;
    return message >= lo && message <= hi;
}

// Looks for the next message for the calling thread. Mutex held.
bool Take(Message* out, uintptr_t filter, uint32_t lo, uint32_t hi, bool remove) {
    Queue& q = MyQueue();
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!Fits(it->window, it->message, filter, lo, hi))
            continue;
        *out = {ToHandle(it->window), it->message, it->wParam, it->lParam, it->time};
        if (remove)
            q.posted.erase(it);
        return true;
    }
    if (q.quit) {
        *out = {nullptr, kWmQuit, static_cast<WParam>(q.quitCode), 0, Ticks()};
        if (remove)
            q.quit = false;
        return true;
    }
    if (!Fits(0, kWmTimer, 0, lo, hi))
        return false;
    const auto now = Clock::now();
    Timer* best = nullptr;
    for (auto& t : S().timers) {
        if (t.threadId != q.threadId || t.due > now || (filter && t.window != filter))
            continue;
        if (!best || t.due < best->due || (t.due == best->due && t.order < best->order))
            best = &t;
    }
    if (!best)
        return false;
    *out = {ToHandle(best->window), kWmTimer, best->id, reinterpret_cast<LParam>(best->proc), Ticks()};
    if (remove)
        best->due = now + std::chrono::milliseconds(best->elapse);
    return true;
}

// When the calling thread's next timer that fits the filter is due. Mutex held.
Clock::time_point NextTimer(uint32_t threadId, uintptr_t filter, uint32_t lo, uint32_t hi) {
    auto next = Clock::time_point::max();
    if (!Fits(0, kWmTimer, 0, lo, hi))
        return next;
    for (auto& t : S().timers)
        if (t.threadId == threadId && (!filter || t.window == filter) && t.due < next)
            next = t.due;
    return next;
}

// Stamps the message time at posting and wakes the target thread. On allocation failure the queue
// is unchanged and the error is set.
bool Post(Queue& q, uintptr_t window, uint32_t message, WParam w, LParam l) {
    try {
        q.posted.push_back({window, message, w, l, Ticks()});
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
    Notify(q);
    return true;
}

// Without test monitors this gives a single default MonitorInfo marked primary, so callers can
// always index element 0.
std::vector<MonitorInfo> Monitors() {
    if (S().monitors.empty()) {
        MonitorInfo m;
        m.primary = true;
        return {m};
    }
    return S().monitors;
}

// Returns the first monitor flagged primary, or 0 if none is flagged.
size_t PrimaryIndex(const std::vector<MonitorInfo>& list) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].primary)
            return i;
    return 0;
}

// The area of intersection, or 0 when the rects do not overlap. For example, {0,0,10,10} and
// {5,5,20,20} give 5*5=25.
int64_t Overlap(const Rect& a, const Rect& b) {
    int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
    int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// The squared distance from a point to a rect whose right and bottom edges are exclusive. With
// right=100, a point at x=100 is 1 away and x=99 is 0.
int64_t Distance(const Rect& r, Point p) {
    int64_t dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
    int64_t dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
    return dx * dx + dy * dy;
}

// Monitor handles are list index plus 1, so 0 is free to mean none. The monitor with the greatest
// overlap wins, and a tie goes to the earlier one. With no overlap at all, flags choose the
// primary monitor, the one nearest the rect's centre, or 0.
MonitorHandle PickMonitor(const std::vector<MonitorInfo>& list, const Rect& r, uint32_t flags) {
    int64_t best = 0;
    size_t index = list.size();
    for (size_t i = 0; i < list.size(); ++i) {
        int64_t o = Overlap(list[i].monitor, r);
        if (o > best) {
            best = o;
            index = i;
        }
    }
    if (index < list.size())
        return index + 1;
    if (flags == kMonitorDefaultToPrimary)
        return PrimaryIndex(list) + 1;
    if (flags == kMonitorDefaultToNearest) {
        // For example, {0,0,10,10} has centre (5,5).
        Point c{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
        size_t nearest = 0;
        for (size_t i = 1; i < list.size(); ++i)
            if (Distance(list[i].monitor, c) < Distance(list[nearest].monitor, c))
                nearest = i;
        return nearest + 1;
    }
    return 0;
}

// Stops at the first NUL byte, so stored ANSI text with a trailing terminator widens without it.
std::u16string Widen(const std::string& s) {
    return ToUtf16(std::string_view(s.data(), strnlen(s.data(), s.size())));
}

}  // namespace


// ----- classes -----

uint16_t RegisterClass(const WindowClassInfo& info) noexcept {
    // An empty name, a null procedure or negative extra-byte counts are refused before anything is
    // locked.
    if (info.name.empty() || !info.proc || info.windowExtra < 0 || info.classExtra < 0) {
        SetLastError(kErrInvalidParameter);
        return 0;
    }
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        // A duplicate is the same name, case-insensitively, registered with the same module
        // pointer. The same name under another module is allowed.
        for (auto& c : S().classes)
            if (c->info.module == info.module && SameName(c->info.name, info.name.c_str())) {
                SetLastError(kErrClassAlreadyExists);
                return 0;
            }
        auto c = std::make_shared<WindowClass>();
        c->info = info;
        c->atom = S().nextAtom++;
        // Atoms wrap from 0xFFFF back to 0xC000, so 0 is never handed out and stays the failure
        // value.
        if (S().nextAtom == 0)
            S().nextAtom = 0xC000;
        S().classes.push_back(c);
        return c->atom;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return 0;
    }
}

bool UnregisterClass(const char* name, const void* module) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto c = FindClass(name, module);
    // FindClass may fall back to a global class from another module. The extra module test refuses
    // to unregister such a class. A null module unregisters whichever class of that name FindClass
    // finds first.
    if (!c || (module && c->info.module != module)) {
        SetLastError(kErrClassDoesNotExist);
        return false;
    }
    if (c->windows > 0) {
        SetLastError(kErrClassHasWindows);
        return false;
    }
    std::erase(S().classes, c);
    return true;
}

// Finding the class without a non-null out pointer just tests that it exists.
bool GetClassInfo(const void* module, const char* name, WindowClassInfo* out) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto c = FindClass(name, module);
    if (!c) {
        SetLastError(kErrClassDoesNotExist);
        return false;
    }
    try {
        if (out)
            *out = c->info;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
    return true;
}

bool GetClassName(WindowHandle window, std::string& name) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Window* w = Find(window);
    if (!w)
        return false;
    try {
        name = w->cls->info.name;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
    return true;
}

// ----- windows -----

WindowHandle CreateWindow(uint32_t exStyle, const char* className, const char* windowName,
                          uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                          WindowHandle parent, const void* module, void* createParams) noexcept {
    // h is set before any step that can throw after the window enters the table, so the catch can
    // remove the half-built window.
    uintptr_t h = 0;
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        auto cls = FindClass(className, module);
        if (!cls) {
            SetLastError(kErrClassDoesNotExist);
            return nullptr;
        }
        // Find has already set kErrInvalidWindowHandle.
        if (parent && !Find(parent))
            return nullptr;
        if ((style & kWsChild) && !parent) {
            SetLastError(kErrInvalidParameter);  // a child needs a parent
            return nullptr;
        }
        auto w = std::make_shared<Window>();
        h = w->handle = S().nextHandle;
        S().nextHandle += 4;
        w->cls = cls;
        w->threadId = MyQueue().threadId;
        w->proc = cls->info.proc;
        // kWsVisible is held back so the window is not shown before its procedure has handled
        // WM_CREATE.
        w->style = style & ~kWsVisible;  // shown below, after WM_CREATE
        w->exStyle = exStyle;
        // With child style, the passed handle becomes the parent; otherwise it becomes the owner,
        // and the window is top-level.
        if (style & kWsChild)
            w->parent = FromHandle(parent);
        else
            w->owner = FromHandle(parent);
        // Width and height are added unchecked, so the rect keeps whatever the caller passes.
        w->rect = {x, y, x + width, y + height};
        w->text = windowName ? windowName : "";
        w->module = module;
        w->extra.assign(static_cast<size_t>(cls->info.windowExtra), 0);
        w->dpiContext = GetThreadDpiAwarenessContext();
        cls->windows++;
        S().windows[h] = w;
        if (!(style & kWsChild)) {
            // New top-level windows go on top of their band.
            auto& z = S().zOrder;
            auto pos = z.begin();
            // A non-topmost window goes after every topmost window. For example, with z-order
            // [T1(topmost), A, B], a new plain window goes between T1 and A.
            if (!(exStyle & kWsExTopmost))
                while (pos != z.end() && (S().windows[*pos]->exStyle & kWsExTopmost))
                    ++pos;
            z.insert(pos, h);
        }
    } catch (const std::exception&) {
        if (h) {
            std::lock_guard<std::mutex> lock(S().mutex);
            Forget(h);
        }
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
    // The field order follows CreateStruct's declaration. Both creation messages get a pointer to
    // this stack object, valid only during the call.
    CreateStruct cs{createParams, module, parent, height, width, y, x, style, windowName, className, exStyle};
    WindowHandle handle = ToHandle(h);
    // WM_NCCREATE returning 0 or WM_CREATE returning -1 aborts creation. The procedure's error
    // code is saved around DestroyWindow so the caller sees it, not whatever destruction set.
    if (CallProc(handle, kWmNcCreate, 0, reinterpret_cast<LParam>(&cs)) == 0 ||
        CallProc(handle, kWmCreate, 0, reinterpret_cast<LParam>(&cs)) == -1) {
        uint32_t err = GetLastError();
        DestroyWindow(handle);
        SetLastError(err);
        return nullptr;
    }
    // The procedure may have destroyed its own window during creation; then creation reports
    // failure without a further error.
    if (!IsWindow(handle))
        return nullptr;  // destroyed by its own procedure
    if (DisplayBackend* d = ActiveDisplay())
        d->WindowCreated(handle);
    if (style & kWsVisible)
        ShowWindow(handle, kSwShow);
    return handle;
}

// Destruction runs in three phases. Under the lock it marks the whole tree and drops its timers
// and focus. Unlocked, it sends WM_DESTROY top-down in Collect order and then WM_NCDESTROY
// bottom-up. Finally it removes the tree from every table. Only the creating thread may destroy a
// window.
bool DestroyWindow(WindowHandle window) noexcept {
    std::vector<uintptr_t> all;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        Window* w = Find(window);
        if (!w)
            return false;
        if (w->threadId != MyQueue().threadId) {
            SetLastError(kErrAccessDenied);
            return false;
        }
        // A nested DestroyWindow on a window already going, for example from its own WM_DESTROY,
        // succeeds without doing anything.
        if (w->destroying)
            return true;
        try {
            Collect(w->handle, all);
        } catch (const std::exception&) {
            SetLastError(kErrNotEnoughMemory);
            return false;
        }
        for (auto h : all) {
            S().windows[h]->destroying = true;
            S().timers.remove_if([h](const Timer& t) { return t.window == h; });
            for (auto& [id, q] : S().queues)
                if (q->focus == h)
                    q->focus = 0;
        }
    }
    for (auto h : all)
        CallProc(ToHandle(h), kWmDestroy, 0, 0);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        CallProc(ToHandle(*it), kWmNcDestroy, 0, 0);
    std::lock_guard<std::mutex> lock(S().mutex);
    // Windows are forgotten only now, so handles stay valid inside every WM_DESTROY and
    // WM_NCDESTROY.
    for (auto h : all)
        Forget(h);
    return true;
}

bool IsWindow(WindowHandle window) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    // A window being destroyed still exists until its WM_NCDESTROY has run.
    return S().windows.count(FromHandle(window)) != 0;
}

// All windows live in this process, so the process id is always getpid().
uint32_t GetWindowThreadProcessId(WindowHandle window, uint32_t* pid) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Window* w = Find(window);
    if (!w)
        return 0;
    if (pid)
        *pid = static_cast<uint32_t>(getpid());
    return w->threadId;
}

// A popup reports its owner as parent, and an owned window that is neither child nor popup reports
// null.
WindowHandle GetParent(WindowHandle window) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Window* w = Find(window);
    if (!w)
        return nullptr;
    if (w->style & kWsChild)
        return ToHandle(w->parent);
    if (w->style & kWsPopup)
        return ToHandle(w->owner);
    return nullptr;
}

// Gives a window a new parent, or makes it top-level when newParent is null, and returns the old
// parent.
WindowHandle SetParent(WindowHandle window, WindowHandle newParent) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Window* w = Find(window);
    if (!w)
        return nullptr;
    if (newParent && !Find(newParent))
        return nullptr;
    if (w->threadId != MyQueue().threadId) {
        SetLastError(kErrAccessDenied);
        return nullptr;
    }
    // A window cannot go below itself.
    for (uintptr_t p = FromHandle(newParent); p;) {
        if (p == w->handle) {
            SetLastError(kErrInvalidParameter);
            return nullptr;
        }
        auto it = S().windows.find(p);
        p = it == S().windows.end() ? 0 : it->second->parent;
    }
    uintptr_t old = w->parent;
    // Removed from the z-order unconditionally, and re-added at the front only when it becomes
    // top-level, so the list holds only parentless windows.
    S().zOrder.remove(w->handle);
    if (newParent) {
        w->parent = FromHandle(newParent);
        w->style = (w->style | kWsChild) & ~kWsPopup;
    } else {
        w->parent = 0;
        w->style &= ~kWsChild;
        S().zOrder.push_front(w->handle);
    }
    // A null result is ambiguous, so a window that had no parent clears the error to tell success
    // from failure.
    if (!old)
        SetLastError(kErrSuccess);
    return ToHandle(old);
}

// Only kGwOwner and kGwChild are supported; other relations fail with kErrInvalidParameter.
WindowHandle GetWindow(WindowHandle window, uint32_t relation) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Window* w = Find(window);
    if (!w)
        return nullptr;
    if (relation == kGwOwner)
        return ToHandle(w->owner);
    if (relation == kGwChild) {
        // The highest handle is the newest child, since handles only grow.
        uintptr_t newest = 0;  // the last made child is on top
        for (auto& [h, c] : S().windows)
            if (c->parent == w->handle && !c->destroying && h > newest)
                newest = h;
        return ToHandle(newest);
    }
    SetLastError(kErrInvalidParameter);
    return nullptr;
}

// Takes a snapshot of top-level windows in z-order under the lock and runs the callback without
// it. Windows destroyed by earlier callbacks are skipped. The result is true even when a callback
// stops the walk.
bool EnumWindows(bool (*callback)(WindowHandle, LParam), LParam param) {
    if (!callback) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    std::vector<uintptr_t> list;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        for (auto h : S().zOrder)
            if (!S().windows[h]->destroying)
                list.push_back(h);
    }
    for (auto h : list)
        if (IsWindow(ToHandle(h)) && !callback(ToHandle(h), param))
            break;
    return true;
}

// Lists all descendants depth first, each before its own children, with siblings by creation
// order. The callback runs unlocked over that snapshot, as in EnumWindows. The parent itself is
// not included.
bool EnumChildWindows(WindowHandle parent, bool (*callback)(WindowHandle, LParam), LParam param) {
    if (!callback) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    std::vector<uintptr_t> list;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        if (!Find(parent))
            return false;
        std::vector<uintptr_t> all;
        // A std::function rather than a plain lambda, because the lambda has to call itself.
        std::function<void(uintptr_t)> walk = [&](uintptr_t p) {
            std::vector<uintptr_t> kids;
            for (auto& [h, w] : S().windows)
                if (w->parent == p && !w->destroying)
                    kids.push_back(h);
            std::sort(kids.begin(), kids.end());
            for (auto k : kids) {
                list.push_back(k);
                walk(k);
            }
        };
        walk(FromHandle(parent));
    }
    for (auto h : list)
        if (IsWindow(ToHandle(h)) && !callback(ToHandle(h), param))
            break;
    return true;
}

bool GetWindowRect(WindowHandle window, Rect* rect) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Window* w = Find(window);
    // Find already set the error for a missing window; this only covers a null rect.
    if (!w || !rect) {
        if (w)
            SetLastError(kErrInvalidParameter);
        return false;
    }
    Point o = Origin(*w);
    *rect = {o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
    return true;
}

// There is no frame or caption, so the client area is the whole window size, starting at (0,0).
bool GetClientRect(WindowHandle window, Rect* rect) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Window* w = Find(window);
    if (!w || !rect) {
        if (w)
            SetLastError(kErrInvalidParameter);
        return false;
    }
    *rect = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return true;
}

// The client origin equals the window origin, since windows have no non-client area.
bool ClientToScreen(WindowHandle window, Point* point) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Window* w = Find(window);
    if (!w || !point)
        return false;
    Point o = Origin(*w);
    point->x += o.x;
    point->y += o.y;
    return true;
}

bool ScreenToClient(WindowHandle window, Point* point) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Window* w = Find(window);
    if (!w || !point)
        return false;
    Point o = Origin(*w);
    point->x -= o.x;
    point->y -= o.y;
    return true;
}

// Computes the new rect under the lock and, for top-level windows only, reorders the z-order.
// WM_MOVE, WM_SIZE, the backend update and any show or hide follow after unlocking, so procedures
// may call back in.
bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, int32_t x, int32_t y,
                  int32_t width, int32_t height, uint32_t flags) noexcept {
    bool moved = false, sized = false;
    Rect now;
    int show = -1;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        Window* w = Find(window);
        if (!w)
            return false;
        Rect r = w->rect;
        // Moving keeps the old size. For example, {10,10,110,60} moved to (0,0) becomes
        // {0,0,100,50}.
        if (!(flags & kSwpNoMove)) {
            r.right += x - r.left;
            r.bottom += y - r.top;
            r.left = x;
            r.top = y;
        }
        if (!(flags & kSwpNoSize)) {
            r.right = r.left + width;
            r.bottom = r.top + height;
        }
        // Messages go out only for real changes, compared against the old rect.
        moved = r.left != w->rect.left || r.top != w->rect.top;
        sized = (r.right - r.left) != (w->rect.right - w->rect.left) ||
                (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
        w->rect = r;
        now = r;
        if (!(flags & kSwpNoZOrder) && !w->parent) {
            auto& z = S().zOrder;
            // Topmost and not-topmost inserts also change the window's band.
            if (insertAfter == kHwndTopmost)
                w->exStyle |= kWsExTopmost;
            else if (insertAfter == kHwndNoTopmost)
                w->exStyle &= ~kWsExTopmost;
            z.remove(w->handle);
            // Returns where the top of the topmost band or of the normal band begins.
            auto topOfBand = [&](bool topmost) {
                auto pos = z.begin();
                if (!topmost)
                    while (pos != z.end() && (S().windows[*pos]->exStyle & kWsExTopmost))
                        ++pos;
                return pos;
            };
            if (insertAfter == kHwndBottom) {
                z.push_back(w->handle);
            } else if (insertAfter == kHwndTop || insertAfter == kHwndTopmost || insertAfter == kHwndNoTopmost) {
                z.insert(topOfBand(w->exStyle & kWsExTopmost), w->handle);
            } else {
                auto pos = std::find(z.begin(), z.end(), FromHandle(insertAfter));
                // An insertAfter window found in the list puts this window right after, that is
                // below, it. Otherwise it goes to the top of its own band.
                z.insert(pos == z.end() ? topOfBand(w->exStyle & kWsExTopmost) : std::next(pos), w->handle);
            }
        }
        if (flags & kSwpShowWindow)
            show = kSwShow;
        else if (flags & kSwpHideWindow)
            show = kSwHide;
    }
    if (moved)
        CallProc(window, kWmMove, 0,
                 static_cast<LParam>((static_cast<uint32_t>(now.top & 0xFFFF) << 16) | (now.left & 0xFFFF)));
    if (sized)
        CallProc(window, kWmSize, 0,
                 static_cast<LParam>((static_cast<uint32_t>((now.bottom - now.top) & 0xFFFF) << 16) |
                                     ((now.right - now.left) & 0xFFFF)));
    if (moved || sized)
        if (DisplayBackend* d = ActiveDisplayIfOpened())
            d->WindowMoved(window, now);
    if (show >= 0)
        ShowWindow(window, show);
    return true;
}

bool MoveWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height,
                bool repaint) noexcept {
    // kSwpNoZOrder makes the null insertAfter irrelevant.
    return SetWindowPos(window, nullptr, x, y, width, height, kSwpNoZOrder | kSwpNoActivate);
}

// Any command other than kSwHide shows the window. The result is the visibility before the call,
// and nothing is sent when it does not change.
bool ShowWindow(WindowHandle window, int command) noexcept {
    bool was, want = command != kSwHide;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        Window* w = Find(window);
        if (!w)
            return false;
        was = (w->style & kWsVisible) != 0;
        if (was == want)
            return was;
        if (want)
            w->style |= kWsVisible;
        else
            w->style &= ~kWsVisible;
    }
    CallProc(window, kWmShowWindow, want ? 1 : 0, 0);
    if (DisplayBackend* d = ActiveDisplayIfOpened())
        d->WindowShown(window, want);
    return was;
}

// Visible only if the window and every ancestor carry kWsVisible. A missing window or ancestor
// counts as invisible.
bool IsWindowVisible(WindowHandle window) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().windows.find(FromHandle(window));
    while (it != S().windows.end()) {
        if (!(it->second->style & kWsVisible))
            return false;
        if (!it->second->parent)
            return true;
        it = S().windows.find(it->second->parent);
    }
    return false;
}

// Returns whether the window was disabled before. WM_ENABLE is sent only when the state really
// changes.
bool EnableWindow(WindowHandle window, bool enable) noexcept {
    bool wasDisabled;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        Window* w = Find(window);
        if (!w)
            return false;
        wasDisabled = (w->style & kWsDisabled) != 0;
        if (wasDisabled == !enable)
            return wasDisabled;
        if (enable)
            w->style &= ~kWsDisabled;
        else
            w->style |= kWsDisabled;
    }
    CallProc(window, kWmEnable, enable ? 1 : 0, 0);
    return wasDisabled;
}

bool IsWindowEnabled(WindowHandle window) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Window* w = Find(window);
    return w && !(w->style & kWsDisabled);
}

// Named indices are checked first. Any other index is a byte offset into the extra bytes and must
// leave room for a whole intptr_t: with 16 extra bytes and 8-byte pointers, offset 8 works and
// offset 9 fails.
intptr_t GetWindowLongPtr(WindowHandle window, int index) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Window* w = Find(window);
    if (!w)
        return 0;
    switch (index) {
    case kGwlpWndProc:
        return reinterpret_cast<intptr_t>(w->proc);
    case kGwlpInstance:
        return reinterpret_cast<intptr_t>(w->module);
    case kGwlpHwndParent:
        return static_cast<intptr_t>(w->parent ? w->parent : w->owner);
    case kGwlpId:
        return w->id;
    case kGwlStyle:
        return static_cast<intptr_t>(w->style);
    case kGwlExStyle:
        return static_cast<intptr_t>(w->exStyle);
    case kGwlpUserData:
        return w->userData;
    default:
        break;
    }
    if (index < 0 || static_cast<size_t>(index) + sizeof(intptr_t) > w->extra.size()) {
        SetLastError(kErrInvalidIndex);
        return 0;
    }
    intptr_t v;
    // memcpy allows offsets that are not aligned for intptr_t.
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
}

// Returns the old value and clears the last error on success, so a caller can tell a stored 0 from
// a failure by checking the error.
intptr_t SetWindowLongPtr(WindowHandle window, int index, intptr_t value) noexcept {
    intptr_t old = 0;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        Window* w = Find(window);
        if (!w)
            return 0;
        switch (index) {
        case kGwlpWndProc:
            if (!value) {
                SetLastError(kErrInvalidParameter);
                return 0;
            }
            old = reinterpret_cast<intptr_t>(w->proc);
            w->proc = reinterpret_cast<WindowProc>(value);
            break;
        case kGwlpId:
            old = w->id;
            w->id = value;
            break;
        case kGwlpUserData:
            old = w->userData;
            w->userData = value;
            break;
        case kGwlStyle: {
            old = static_cast<intptr_t>(w->style);
            w->style = static_cast<uint32_t>(value);
            break;
        }
        case kGwlExStyle:
            old = static_cast<intptr_t>(w->exStyle);
            w->exStyle = static_cast<uint32_t>(value);
            break;
        case kGwlpInstance:
        case kGwlpHwndParent:
            SetLastError(kErrInvalidIndex);  // not changed this way here
            return 0;
        default:
            if (index < 0 || static_cast<size_t>(index) + sizeof(intptr_t) > w->extra.size()) {
                SetLastError(kErrInvalidIndex);
                return 0;
            }
            std::memcpy(&old, w->extra.data() + index, sizeof old);
            std::memcpy(w->extra.data() + index, &value, sizeof value);
            break;
        }
    }
    SetLastError(kErrSuccess);
    return old;
}

bool GetWindowText(WindowHandle window, std::string& text) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Window* w = Find(window);
    if (!w)
        return false;
    try {
        text = w->text;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
    return true;
}

// Copies the text before locking, so a throwing allocation fails cleanly. The backend is told
// after the lock is released.
bool SetWindowText(WindowHandle window, const char* text) noexcept {
    try {
        std::string copy = text ? text : "";
        {
            std::lock_guard<std::mutex> lock(S().mutex);
            Window* w = Find(window);
            if (!w)
                return false;
            w->text = copy;
        }
        if (DisplayBackend* d = ActiveDisplayIfOpened())
            d->WindowTextChanged(window, copy);
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
    return true;
}

// WM_NCCREATE returns 1 so creation proceeds by default. WM_PAINT validates the whole window so it
// is not painted again. WM_CLOSE destroys the window.
LResult DefWindowProc(WindowHandle window, uint32_t message, WParam, LParam) noexcept {
    switch (message) {
    case kWmNcCreate:
        return 1;
    case kWmPaint:
        ValidateRect(window, nullptr);
        return 0;
    case kWmClose:
        DestroyWindow(window);
        return 0;
    default:
        return 0;
    }
}

LResult CallWindowProc(WindowProc proc, WindowHandle window, uint32_t message, WParam wParam,
                       LParam lParam) {
    return proc ? proc(window, message, wParam, lParam) : 0;
}

// ----- messages -----

bool PostMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) noexcept {
    // A null window posts a thread message to the caller's own queue.
    std::lock_guard<std::mutex> lock(S().mutex);
    if (!window)
        return Post(MyQueue(), 0, message, wParam, lParam);
    Window* w = Find(window);
    if (!w)
        return false;
    auto it = S().queues.find(w->threadId);
    // A window whose thread has ended can linger until EndThread forgets it, so the queue must
    // also be alive.
    if (it == S().queues.end() || !it->second->alive) {
        SetLastError(kErrInvalidWindowHandle);
        return false;
    }
    return Post(*it->second, w->handle, message, wParam, lParam);
}

bool PostThreadMessage(uint32_t threadId, uint32_t message, WParam wParam, LParam lParam) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().queues.find(threadId);
    if (it == S().queues.end() || !it->second->alive) {
        SetLastError(kErrInvalidThreadId);
        return false;
    }
    return Post(*it->second, 0, message, wParam, lParam);
}

// A window on the calling thread is called directly. Otherwise the message is queued on the
// owner's thread and the caller blocks until it is answered. 0 comes back for a bad window or a
// dead target thread.
LResult SendMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    std::shared_ptr<SentMessage> m;
    std::shared_ptr<Queue> mine;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        Window* w = Find(window);
        if (!w)
            return 0;
        MyQueue();
        mine = tQueue.queue;
        if (w->threadId != mine->threadId) {
            auto it = S().queues.find(w->threadId);
            if (it == S().queues.end() || !it->second->alive)
                return 0;
            m = std::make_shared<SentMessage>(SentMessage{w->handle, message, wParam, lParam, mine});
            it->second->sent.push_back(m);
            Notify(*it->second);
        }
    }
    if (!m)
        return CallProc(window, message, wParam, lParam);
    for (;;) {
        // Serving incoming sends while waiting prevents deadlock when two threads send to each
        // other at once.
        HandleSent();  // a window of ours may be asked something meanwhile
        std::unique_lock<std::mutex> lock(S().mutex);
        if (m->done)
            return m->result;
        // New work arrived; loop back and serve it before waiting.
        if (!mine->sent.empty())
            continue;
        mine->wake.wait(lock, [&] { return m->done || !mine->sent.empty(); });
        if (m->done)
            return m->result;
    }
}

// Works as SendMessage but returns 1 on success with the answer in result, and returns 0 with
// kErrTimeout once timeoutMs has passed. With a timeout of 0 it serves incoming sends once and
// gives up unless the answer is already there.
LResult SendMessageTimeout(WindowHandle window, uint32_t message, WParam wParam, LParam lParam,
                           uint32_t, uint32_t timeoutMs, LResult* result) {
    std::shared_ptr<SentMessage> m;
    std::shared_ptr<Queue> mine;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        Window* w = Find(window);
        if (!w)
            return 0;
        MyQueue();
        mine = tQueue.queue;
        if (w->threadId != mine->threadId) {
            auto it = S().queues.find(w->threadId);
            if (it == S().queues.end() || !it->second->alive)
                return 0;
            m = std::make_shared<SentMessage>(SentMessage{w->handle, message, wParam, lParam, mine});
            it->second->sent.push_back(m);
            Notify(*it->second);
        }
    }
    if (!m) {
        LResult r = CallProc(window, message, wParam, lParam);
        if (result)
            *result = r;
        return 1;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        HandleSent();
        std::unique_lock<std::mutex> lock(S().mutex);
        if (!m->done && mine->sent.empty())
            mine->wake.wait_until(lock, deadline, [&] { return m->done || !mine->sent.empty(); });
        if (m->done) {
            if (result)
                *result = m->result;
            return 1;
        }
        if (Clock::now() >= deadline) {
            // The message stays queued; its late answer goes nowhere.
            m->sender.reset();
            SetLastError(kErrTimeout);
            return 0;
        }
    }
}

namespace {
// Each thread starts system-aware until it sets its own context.
thread_local DpiAwarenessContext tDpiContext = kDpiContextSystemAware;
}

DpiAwarenessContext GetThreadDpiAwarenessContext() noexcept { return tDpiContext; }

DpiAwarenessContext SetThreadDpiAwarenessContext(DpiAwarenessContext context) noexcept {
    // Only contexts between kDpiContextUnawareGdiScaled and kDpiContextUnaware inclusive are
    // accepted. A rejected value returns 0 and leaves the thread's context unchanged.
    if (context > kDpiContextUnaware || context < kDpiContextUnawareGdiScaled) {
        SetLastError(kErrInvalidParameter);
        return 0;
    }
    DpiAwarenessContext old = tDpiContext;
    tDpiContext = context;
    return old;
}

// The window keeps the context its creating thread had at creation, unaffected by later thread
// changes.
DpiAwarenessContext GetWindowDpiAwarenessContext(WindowHandle window) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Window* w = Find(window);
    return w ? w->dpiContext : 0;
}

// Pumps the display and runs incoming sends before looking, so a polling loop keeps both moving.
// It never waits.
bool PeekMessage(Message* message, WindowHandle window, uint32_t minMessage, uint32_t maxMessage,
                 uint32_t removeFlags) {
    if (!message) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    ServeDisplay();
    HandleSent();
    std::lock_guard<std::mutex> lock(S().mutex);
    if (window && !Find(window))
        return false;
    // Only the kPmRemove bit counts; other flag bits are ignored.
    return Take(message, FromHandle(window), minMessage, maxMessage, removeFlags & kPmRemove);
}

// Blocks until a fitting message arrives. It returns 1 for an ordinary message, 0 for WM_QUIT, and
// -1 for a null pointer or a filter window that does not exist or has been destroyed.
int GetMessage(Message* message, WindowHandle window, uint32_t minMessage, uint32_t maxMessage) {
    if (!message) {
        SetLastError(kErrInvalidParameter);
        return -1;
    }
    for (;;) {
        ServeDisplay();
        HandleSent();
        std::unique_lock<std::mutex> lock(S().mutex);
        if (window && !Find(window))
            return -1;
        Queue& q = MyQueue();
        if (!q.sent.empty())
            continue;
        if (Take(message, FromHandle(window), minMessage, maxMessage, true))
            return message->message == kWmQuit ? 0 : 1;
        // The snapshot is taken under the same lock as the failed Take, so anything posted after
        // it changes the counter and ends the wait.
        const uint64_t seen = q.changes;
        const auto next = WaitLimit(NextTimer(q.threadId, FromHandle(window), minMessage, maxMessage));
        auto changed = [&] { return q.changes != seen; };
        // With no timer and no secondary loop the wait has no deadline; otherwise it wakes at the
        // due time and loops to collect the timer.
        if (next == Clock::time_point::max())
            q.wake.wait(lock, changed);
        else
            q.wake.wait_until(lock, next, changed);
    }
}

// Returns at once if anything is already waiting. Otherwise it sleeps until new input, the next
// timer, or the WaitLimit cap, and returns true in every case without removing anything.
bool WaitMessage() {
    ServeDisplay();
    HandleSent();
    std::unique_lock<std::mutex> lock(S().mutex);
    Queue& q = MyQueue();
    Message m;
    if (!q.sent.empty() || Take(&m, 0, 0, 0, false))
        return true;
    const uint64_t seen = q.changes;
    const auto next = WaitLimit(NextTimer(q.threadId, 0, 0, 0));
    auto changed = [&] { return q.changes != seen; };
    if (next == Clock::time_point::max())
        q.wake.wait(lock, changed);
    else
        q.wake.wait_until(lock, next, changed);
    return true;
}

// No keystroke translation is done, so this never posts character messages.
bool TranslateMessage(const Message*) noexcept { return false; }

// A WM_TIMER carrying a callback goes to that callback, with the message time as its last
// argument, instead of the window procedure. Thread messages and messages for windows that no
// longer exist return 0 without being delivered.
LResult DispatchMessage(const Message* message) {
    if (!message) {
        SetLastError(kErrInvalidParameter);
        return 0;
    }
    if (message->message == kWmTimer && message->lParam) {
        auto proc = reinterpret_cast<TimerProc>(message->lParam);
        proc(message->window, kWmTimer, message->wParam, message->time);
        return 0;
    }
    if (!message->window)
        return 0;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        if (!Find(message->window))
            return 0;
    }
    return CallProc(message->window, message->message, message->wParam, message->lParam);
}

// Repeated calls before retrieval keep only the last exit code.
void PostQuitMessage(int exitCode) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Queue& q = MyQueue();
    q.quit = true;
    q.quitCode = exitCode;
    Notify(q);
}

// ----- timers -----

uintptr_t SetTimer(WindowHandle window, uintptr_t id, uint32_t elapseMs, TimerProc proc) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Queue& q = MyQueue();
    uint32_t thread = q.threadId;
    if (window) {
        Window* w = Find(window);
        if (!w)
            return 0;
        if (w->threadId != thread) {
            SetLastError(kErrAccessDenied);
            return 0;
        }
    }
    uintptr_t h = FromHandle(window);
    Timer* existing = nullptr;
    for (auto& t : S().timers)
        if (t.window == h && t.id == id && (h || t.threadId == thread))
            existing = &t;
    uint32_t elapse = std::clamp(elapseMs, kTimerMinimum, kTimerMaximum);
    auto due = Clock::now() + std::chrono::milliseconds(elapse);
    if (existing) {
        existing->requested = elapseMs;
        existing->elapse = elapse;
        existing->proc = proc;
        existing->due = due;
        // Wakes this thread's own waiting loop, if any, so it recomputes its deadline.
        Notify(q);
        return id ? id : 1;
    }
    // For example, the first thread timer gets 0x7FF0. The counter wraps from its maximum to 1, so
    // 0 is never issued, and ids still in use are skipped.
    if (!h) {
        // A new thread timer gets an id of its own, unique among thread timers.
        do {
            id = S().nextThreadTimerId++;
            if (S().nextThreadTimerId == 0)
                S().nextThreadTimerId = 1;
        } while (std::any_of(S().timers.begin(), S().timers.end(),
                             [&](const Timer& t) { return !t.window && t.id == id; }));
    }
    try {
        S().timers.push_back({h, thread, id, elapseMs, elapse, proc, due, S().timerOrder++});
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return 0;
    }
    Notify(q);
    return h && id == 0 ? 1 : id;
}

// Removes the first timer matching the key. A thread timer can only be killed by the thread that
// made it.
bool KillTimer(WindowHandle window, uintptr_t id) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    uint32_t thread = MyQueue().threadId;
    uintptr_t h = FromHandle(window);
    if (window) {
        Window* w = Find(window);
        if (!w)
            return false;
        if (w->threadId != thread) {
            SetLastError(kErrAccessDenied);
            return false;
        }
    }
    for (auto it = S().timers.begin(); it != S().timers.end(); ++it) {
        if (it->window == h && it->id == id && (h || it->threadId == thread)) {
            S().timers.erase(it);
            return true;
        }
    }
    SetLastError(kErrNotFound);
    return false;
}

// ----- focus -----

WindowHandle SetFocus(WindowHandle window) noexcept {
    uintptr_t old;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        Queue& q = MyQueue();
        if (window) {
            Window* w = Find(window);
            if (!w)
                return nullptr;
            if (w->threadId != q.threadId) {
                SetLastError(kErrAccessDenied);
                return nullptr;
            }
        }
        old = q.focus;
        if (old == FromHandle(window))
            return ToHandle(old);
        q.focus = FromHandle(window);
    }
    if (old)
        CallProc(ToHandle(old), kWmKillFocus, FromHandle(window), 0);
    if (window)
        CallProc(window, kWmSetFocus, old, 0);
    return ToHandle(old);
}

WindowHandle GetFocus() noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    return ToHandle(MyQueue().focus);
}

// Child windows are mapped to their top-level ancestor. The setting is process-wide and sends no
// activation messages.
bool SetForegroundWindow(WindowHandle window) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Window* w = Find(window);
    if (!w)
        return false;
    uintptr_t top = w->handle;
    while (true) {  // the foreground window is a top-level window
        auto it = S().windows.find(top);
        if (it == S().windows.end() || !it->second->parent)
            break;
        top = it->second->parent;
    }
    S().foreground = top;
    return true;
}

WindowHandle GetForegroundWindow() noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    return ToHandle(S().foreground);
}

// ----- clipboard -----

bool OpenClipboard(WindowHandle) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    uint32_t me = MyQueue().threadId;
    if (S().clipboardThread && S().clipboardThread != me) {
        SetLastError(kErrAccessDenied);
        return false;
    }
    S().clipboardThread = me;
    return true;
}

namespace {
// The caller must hold the mutex.
bool ClipboardIsMine() {
    if (S().clipboardThread != MyQueue().threadId) {
        SetLastError(kErrClipboardNotOpen);
        return false;
    }
    return true;
}
}  // namespace

bool CloseClipboard() noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (!ClipboardIsMine())
        return false;
    S().clipboardThread = 0;
    return true;
}

bool EmptyClipboard() noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (!ClipboardIsMine())
        return false;
    S().clipboard.clear();
    return true;
}

// The data is copied, so the caller's buffer need not outlive the call. A size of 0 stores an
// empty entry.
bool SetClipboardData(uint32_t format, const void* data, size_t size) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (!ClipboardIsMine())
        return false;
    if (size && !data) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    try {
        std::string bytes(static_cast<const char*>(data), size);
        S().clipboard[format] = std::move(bytes);
        // A text in one form replaces a text of the other form set before.
        if (format == kCfText)
            S().clipboard.erase(kCfUnicodeText);
        else if (format == kCfUnicodeText)
            S().clipboard.erase(kCfText);
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
    return true;
}

// Exact formats are returned as stored. Text formats that are missing are converted from the other
// text form, and both conversions append a terminator.
bool GetClipboardData(uint32_t format, std::string& data) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (!ClipboardIsMine())
        return false;
    try {
        auto& cb = S().clipboard;
        if (auto it = cb.find(format); it != cb.end()) {
            data = it->second;
            return true;
        }
        if (format == kCfUnicodeText && cb.count(kCfText)) {
            // The ANSI text is cut at its first NUL and widened, then a UTF-16 NUL is added. For
            // example, stored "hi\0" becomes 6 bytes.
            std::u16string w = Widen(cb[kCfText]);
            w.push_back(u'\0');
            data.assign(reinterpret_cast<const char*>(w.data()), w.size() * 2);
            return true;
        }
        if (format == kCfText && cb.count(kCfUnicodeText)) {
            const std::string& raw = cb[kCfUnicodeText];
            // A trailing odd byte is dropped, the text is cut at its first UTF-16 NUL, and it is
            // converted to UTF-8 with a NUL appended.
            std::u16string w(raw.size() / 2, u'\0');
            std::memcpy(w.data(), raw.data(), w.size() * 2);
            w.resize(std::char_traits<char16_t>::length(w.c_str()));
            data = ToUtf8(w);
            data.push_back('\0');
            return true;
        }
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
    SetLastError(kErrNotFound);
    return false;
}

// Unlike reading, this works without opening the clipboard, and it counts the converted text forms
// as available.
bool IsClipboardFormatAvailable(uint32_t format) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto& cb = S().clipboard;
    if (cb.count(format))
        return true;
    return (format == kCfText && cb.count(kCfUnicodeText)) || (format == kCfUnicodeText && cb.count(kCfText));
}

// ----- monitors -----

bool EnumDisplayMonitors(bool (*callback)(MonitorHandle, const Rect&, LParam), LParam param) {
    if (!callback) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    std::vector<MonitorInfo> list;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        list = Monitors();
    }
    for (size_t i = 0; i < list.size(); ++i)
        if (!callback(i + 1, list[i].monitor, param))
            break;
    return true;
}

bool GetMonitorInfo(MonitorHandle monitor, MonitorInfo* info) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto list = Monitors();
    if (monitor == 0 || monitor > list.size() || !info) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    *info = list[monitor - 1];
    // Recomputed so that only the monitor PrimaryIndex selects reports primary, even if several
    // entries are flagged.
    info->primary = monitor - 1 == PrimaryIndex(list);
    return true;
}

MonitorHandle MonitorFromPoint(Point point, uint32_t flags) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    // A point is treated as a 1x1 rect, so overlap picks the monitor that contains it.
    return PickMonitor(Monitors(), {point.x, point.y, point.x + 1, point.y + 1}, flags);
}

MonitorHandle MonitorFromWindow(WindowHandle window, uint32_t flags) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Window* w = Find(window);
    if (!w)
        return 0;
    Point o = Origin(*w);
    // Screen rect of the window, as in GetWindowRect.
    Rect r{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
    if (r.right <= r.left || r.bottom <= r.top)
        r = {o.x, o.y, o.x + 1, o.y + 1};  // an empty window counts by its corner
    return PickMonitor(Monitors(), r, flags);
}

uint32_t GetDpiForWindow(WindowHandle window) noexcept {
    MonitorHandle m = MonitorFromWindow(window, kMonitorDefaultToNearest);
    MonitorInfo info;
    // MonitorFromWindow with nearest fallback returns 0 only for an invalid window.
    if (!m || !GetMonitorInfo(m, &info))
        return 96;
    return info.dpi;
}

int GetSystemMetrics(int index) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto list = Monitors();
    const MonitorInfo& primary = list[PrimaryIndex(list)];
    // The virtual screen is the bounding box of all monitors. Monitors() never returns an empty
    // list, so element 0 always exists.
    Rect all = list[0].monitor;
    for (auto& m : list) {
        all.left = std::min(all.left, m.monitor.left);
        all.top = std::min(all.top, m.monitor.top);
        all.right = std::max(all.right, m.monitor.right);
        all.bottom = std::max(all.bottom, m.monitor.bottom);
    }
    switch (index) {
    case kSmCxScreen:
        return primary.monitor.right - primary.monitor.left;
    case kSmCyScreen:
        return primary.monitor.bottom - primary.monitor.top;
    case kSmXVirtualScreen:
        return all.left;
    case kSmYVirtualScreen:
        return all.top;
    case kSmCxVirtualScreen:
        return all.right - all.left;
    case kSmCyVirtualScreen:
        return all.bottom - all.top;
    case kSmCMonitors:
        return static_cast<int>(list.size());
    case kSmCyMenu:
        return 20;  // a menu bar line at 96 DPI
    case kSmCxMenuCheck:
    case kSmCyMenuCheck:
        return 13;  // the check-mark bitmap
    default:
        return 0;
    }
}

// ----- test hooks -----

void TestSetMonitors(const std::vector<MonitorInfo>& monitors) {
    // Passing an empty vector restores the default single monitor.
    std::lock_guard<std::mutex> lock(S().mutex);
    S().monitors = monitors;
}

// Reports the unclamped requested elapse. The match ignores the thread, so a thread timer of any
// thread can be found by id.
bool TestTimerElapse(WindowHandle window, uintptr_t id, uint32_t* elapseMs) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    for (auto& t : S().timers)
        if (t.window == FromHandle(window) && t.id == id) {
            if (elapseMs)
                *elapseMs = t.requested;
            return true;
        }
    return false;
}

// Applies to the calling thread only.
void SetThreadPump(void (*pump)()) noexcept { tThreadPump = pump; }

// Bumps the thread's change counter so a blocked GetMessage or WaitMessage returns to its loop and
// runs the display and pump. Unknown thread ids are ignored.
void WakeThread(uint32_t threadId) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().queues.find(threadId);
    if (it != S().queues.end())
        Notify(*it->second);
}

// Returns 0 for an unknown window without setting an error.
uint32_t ClassStyleOf(WindowHandle window) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().windows.find(FromHandle(window));
    return it == S().windows.end() ? 0 : it->second->cls->info.style;
}

bool IsTopLevel(WindowHandle window) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().windows.find(FromHandle(window));
    return it != S().windows.end() && it->second->parent == 0;
}

// Clears windows, classes, timers, clipboard and monitors without sending any window messages.
// Thread queues survive with their posted messages, quit flag and focus reset. Handle, atom and
// timer counters keep counting, so new handles never repeat old ones.
void TestResetWindowSystem() {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (DisplayBackend* d = ActiveDisplayIfOpened())
        for (auto& [h, w] : S().windows)
            d->WindowForgotten(ToHandle(h));
    S().windows.clear();
    S().zOrder.clear();
    S().classes.clear();
    S().timers.clear();
    S().foreground = 0;
    S().clipboardThread = 0;
    S().clipboard.clear();
    S().monitors.clear();
    for (auto& [id, q] : S().queues) {
        q->posted.clear();
        q->quit = false;
        q->focus = 0;
    }
}

}  // namespace kvplat
