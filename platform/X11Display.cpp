// platform/X11Display.cpp: the X11 backend of the window system (see Display.h).
//
// Top-level windows get an X11 window when first shown (with their child windows as X11
// child windows); children made later under a displayed window get one at once. The
// X11 windows use the screen's default visual, which the OpenGL layer's window surfaces
// match. A reader thread takes every event from the connection and queues it for the
// thread that owns its window; that thread's message loop (Serve) turns it into the
// window system's messages.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/DisplayBackend.h"
#include "platform/Input.h"
#include "platform/Paint.h"
#include "platform/Threads.h"
#include "platform/WindowExtras.h"
#include "platform/X11Backend.h"

namespace kvplat {

namespace {

using XWindowId = ::Window;

// Every X11 window made here selects these events; top-level windows add StructureNotifyMask in
// MakeNative so their ConfigureNotify events arrive. Motion events come without a button held too,
// since PointerMotionMask is not limited to drags.
constexpr long kEventMask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask;
// Button's double-click test measures in server milliseconds: a second press at most 500 ms after
// the first counts.
constexpr uint32_t kDoubleClickMs = 500;  // GetDoubleClickTime's default
// Both X and Y offsets between the two presses must stay within this many pixels, so the area is 5
// by 5 around the first press.
constexpr int kDoubleClickSlop = 2;       // half of SM_CXDOUBLECLK
// The class style bit Button checks before it turns a second press into a double-click message;
// without it every press stays a plain down message.
constexpr uint32_t kCsDblClks = 0x0008;

// Installed for the whole connection in OpenX11, so any X protocol error is swallowed.
// WindowForgotten relies on this when a child's X window already went with its parent.
int QuietErrors(::Display*, XErrorEvent*) { return 0; }  // a window gone meanwhile is no failure

// Packs client coordinates as two 16-bit halves, y high and x low. For example (10, 20) gives
// 0x0014000A, and x = -5 keeps its sign bits as 0xFFFB in the low half.
LParam PackPoint(int x, int y) {
    return static_cast<LParam>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}

// One entry of mNative per window that has an X11 window. MakeNative fills it and WindowForgotten
// removes it.
struct NativeRecord {
    XWindowId xid = 0;
    // The owning thread's id. Route queues every event of this window for that thread and wakes
    // it.
    uint32_t thread = 0;
    bool topLevel = false;
    // WindowMoved compares against this to drop the echo of a ConfigureNotify; Configure stores
    // the server's rectangle here before it calls SetWindowPos.
    Rect known;  // the rectangle last given to (or taken from) the X server
};

// The previous button press seen on one thread (mLast is thread_local). Button uses it to spot a
// double click.
struct LastClick {
    WindowHandle window = nullptr;
    unsigned button = 0;
    Time time = 0;
    int x = 0, y = 0;
    bool pending = false;  // the last press may start a double click
};

// Keeps two tables under mMutex: mNative maps window to X window, owner thread and last rectangle,
// and mByNative maps back. The reader thread only reads them in Route; every other member runs on
// the calling window-system thread.
class X11Display final : public DisplayBackend {
public:
    // Interns the atoms before the reader thread starts, since Handle compares client messages
    // against them.
    explicit X11Display(::Display* d) : mDisplay(d) {
        mScreen = DefaultScreen(d);
        mRoot = RootWindow(d, mScreen);
        mWmProtocols = XInternAtom(d, "WM_PROTOCOLS", False);
        mWmDeleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
        mNetWmName = XInternAtom(d, "_NET_WM_NAME", False);
        mUtf8 = XInternAtom(d, "UTF8_STRING", False);
        mDnd = x11::InternDndAtoms(d);
        // If the pipe cannot be made, both ends stay -1 and ReadEvents polls the X connection
        // alone with its 20 ms timeout.
        if (pipe(mStopPipe) != 0)
            mStopPipe[0] = mStopPipe[1] = -1;
        // Started last, after every member it touches is set.
        mReader = std::thread([this] { ReadEvents(); });
    }

    // Called from the atexit handler in OpenX11. The flag is set first so the woken reader sees it
    // at once after poll returns.
    void Stop() {
        mStopping.store(true);
        // The byte only serves to wake the reader's poll; its value is never read.
        if (mStopPipe[1] >= 0) {
            const char c = 0;
            (void)!write(mStopPipe[1], &c, 1);
        }
        if (mReader.joinable())
            mReader.join();
    }

    // ----- DisplayBackend -----

    void WindowCreated(WindowHandle window) override {
        // Top-level windows wait for WindowShown, which builds the whole tree at once.
        if (IsTopLevel(window))
            return;  // made when first shown
        WindowHandle parent = GetParent(window);
        // Only a parent that already has an X11 window can take this child now; otherwise MakeTree
        // picks the child up later.
        if (NativeOf(parent))
            MakeNative(window);
    }

    // A window with no X11 window yet gets one only when a top-level window becomes visible.
    // Hiding it, or showing a child of an undisplayed parent, does nothing.
    void WindowShown(WindowHandle window, bool visible) override {
        XWindowId xid = NativeOf(window);
        if (!xid) {
            if (visible && IsTopLevel(window))
                MakeTree(window);
            return;
        }
        if (visible)
            XMapWindow(mDisplay, xid);
        else
            XUnmapWindow(mDisplay, xid);
        XFlush(mDisplay);
    }

    void WindowMoved(WindowHandle window, const Rect& rect) override {
        XWindowId xid = 0;
        {
            // The comparison and update of known happen under the lock, and the X call after it,
            // so a ConfigureNotify handled meanwhile cannot be lost half-way.
            std::lock_guard lock(mMutex);
            auto it = mNative.find(window);
            if (it == mNative.end())
                return;
            const Rect& k = it->second.known;
            if (k.left == rect.left && k.top == rect.top && k.right == rect.right && k.bottom == rect.bottom)
                return;  // the X server's own change coming back
            it->second.known = rect;
            xid = it->second.xid;
        }
        // Extent turns an empty or inverted size into 1, because X11 rejects windows of zero width
        // or height.
        XMoveResizeWindow(mDisplay, xid, rect.left, rect.top, Extent(rect.right - rect.left),
                          Extent(rect.bottom - rect.top));
        XFlush(mDisplay);
    }

    void WindowTextChanged(WindowHandle window, const std::string& text) override {
        XWindowId xid = 0;
        {
            std::lock_guard lock(mMutex);
            auto it = mNative.find(window);
            // Only top-level windows carry a title for the window manager, so children are
            // skipped.
            if (it == mNative.end() || !it->second.topLevel)
                return;
            xid = it->second.xid;
        }
        SetTitle(xid, text);
        XFlush(mDisplay);
    }

    void WindowForgotten(WindowHandle window) override {
        XWindowId xid = 0;
        {
            std::lock_guard lock(mMutex);
            auto it = mNative.find(window);
            if (it == mNative.end())
                return;
            xid = it->second.xid;
            // Both tables are cleared before the X window is destroyed, so events already read for
            // this X window find no entry: Route drops them and Handle ignores them.
            mByNative.erase(xid);
            mNative.erase(it);
        }
        XDestroyWindow(mDisplay, xid);  // an X child already gone with its parent: error ignored
        XFlush(mDisplay);
    }

    // Runs on a window-system thread and handles only the events Route queued for that thread.
    void Serve() override {
        const uint32_t self = GetCurrentThreadId();
        std::deque<XEvent> events;
        {
            std::lock_guard lock(mMutex);
            auto it = mPending.find(self);
            if (it == mPending.end() || it->second.empty())
                return;
            // The queue is swapped out under the lock and handled after the lock is released.
            // Handle calls FromNative and NativeOf, which take mMutex again, and std::mutex is not
            // recursive.
            events.swap(it->second);
        }
        for (XEvent& e : events)
            Handle(e);
    }

    void* Display() override { return mDisplay; }

    // Paints with a fresh GC that is freed right away. An empty or inverted rectangle, or a window
    // without an X11 window, draws nothing.
    void FillRect(WindowHandle window, const Rect& r, uint32_t rgb) override {
        const XWindowId xid = NativeOf(window);
        if (!xid || r.right <= r.left || r.bottom <= r.top)
            return;
        GC gc = XCreateGC(mDisplay, xid, 0, nullptr);
        XSetForeground(mDisplay, gc, Pixel(rgb));
        XFillRectangle(mDisplay, xid, gc, r.left, r.top, static_cast<unsigned>(r.right - r.left),
                       static_cast<unsigned>(r.bottom - r.top));
        XFreeGC(mDisplay, gc);
        XFlush(mDisplay);
    }

    // y names the top of the text; XDrawString wants the baseline, hence the font ascent is added
    // below.
    void DrawText(WindowHandle window, int32_t x, int32_t y, const std::string& text, uint32_t rgb) override {
        const XWindowId xid = NativeOf(window);
        XFontStruct* font = Font();
        if (!xid || !font)
            return;
        const std::string latin = Latin1(text);
        GC gc = XCreateGC(mDisplay, xid, 0, nullptr);
        XSetForeground(mDisplay, gc, Pixel(rgb));
        XSetFont(mDisplay, gc, font->fid);
        XDrawString(mDisplay, xid, gc, x, y + font->ascent, latin.data(), static_cast<int>(latin.size()));
        XFreeGC(mDisplay, gc);
        XFlush(mDisplay);
    }

    // Reports 0 by 0 when no core font could be loaded.
    void MeasureText(const std::string& text, int32_t& width, int32_t& height) override {
        XFontStruct* font = Font();
        const std::string latin = Latin1(text);
        width = font ? XTextWidth(font, latin.data(), static_cast<int>(latin.size())) : 0;
        height = font ? font->ascent + font->descent : 0;
    }

    // pixels holds width by height values, row by row, as 0xRRGGBB. The top byte is masked off
    // before conversion.
    void PutPixels(WindowHandle window, const uint32_t* pixels, int32_t width, int32_t height) override {
        const XWindowId xid = NativeOf(window);
        if (!xid || !pixels || width <= 0 || height <= 0)
            return;
        Visual* visual = DefaultVisual(mDisplay, mScreen);
        const int depth = DefaultDepth(mDisplay, mScreen);
        // Made with no data so Xlib computes bytes_per_line for a 32-bit pad; the block is
        // allocated right after from that figure.
        XImage* image = XCreateImage(mDisplay, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                     static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        if (!image)
            return;
        // malloc is needed here because XDestroyImage releases the data with free.
        image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) *
                                                     static_cast<size_t>(height)));
        if (!image->data) {
            XDestroyImage(image);
            return;
        }
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                XPutPixel(image, x, y, Pixel(pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x] & 0xFFFFFF));
        GC gc = XCreateGC(mDisplay, xid, 0, nullptr);
        XPutImage(mDisplay, xid, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFreeGC(mDisplay, gc);
        XDestroyImage(image);  // frees the pixel block too
        XFlush(mDisplay);
    }

    // Releasing always reports success. Grabbing takes the pointer first and the keyboard only
    // when the pointer grab succeeded.
    bool GrabInput(WindowHandle window, bool grab) override {
        if (!grab) {
            XUngrabPointer(mDisplay, CurrentTime);
            XUngrabKeyboard(mDisplay, CurrentTime);
            XFlush(mDisplay);
            return true;
        }
        const XWindowId xid = NativeOf(window);
        if (!xid)
            return false;
        // The window was just mapped: the server may not have it viewable yet, and another
        // client may hold a grab for a moment (a button still down).
        for (int attempt = 0; attempt < 50; ++attempt) {
            // XSync makes sure the server has handled earlier requests, such as the map, before
            // each attempt.
            XSync(mDisplay, False);
            const int pointer = XGrabPointer(mDisplay, xid, True,
                                             ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                                             GrabModeAsync, None, None, CurrentTime);
            const int keyboard =
                pointer == GrabSuccess ? XGrabKeyboard(mDisplay, xid, True, GrabModeAsync, GrabModeAsync, CurrentTime)
                                       : pointer;
            if (pointer == GrabSuccess && keyboard == GrabSuccess) {
                XFlush(mDisplay);
                return true;
            }
            // A pointer grab without the keyboard is released again, so a failed attempt leaves no
            // half grab behind.
            if (pointer == GrabSuccess)
                XUngrabPointer(mDisplay, CurrentTime);
            // 50 attempts 10 ms apart bound the wait to about half a second plus the round trips.
            usleep(10000);
        }
        XFlush(mDisplay);
        return false;
    }

    uintptr_t NativeOf(WindowHandle window) override {
        if (!window)
            return 0;
        std::lock_guard lock(mMutex);
        auto it = mNative.find(window);
        return it == mNative.end() ? 0 : it->second.xid;
    }

    WindowHandle FromNative(uintptr_t native) override {
        std::lock_guard lock(mMutex);
        auto it = mByNative.find(native);
        return it == mByNative.end() ? nullptr : it->second;
    }

private:
    // Clamps a size to at least 1 for X11 calls; for example, right == left gives 1.
    static unsigned Extent(int32_t v) { return v > 0 ? static_cast<unsigned>(v) : 1u; }

    // A TrueColor pixel of the default visual from 0xRRGGBB.
    unsigned long Pixel(uint32_t rgb) {
        // Each channel takes the top bits of its 8-bit value that its mask can hold, moved to the
        // mask's lowest set bit. With a 0xF800 red mask, shift is 11 and bits is 5, so red 0xFF
        // becomes 0x1F << 11 = 0xF800. With 0xFF0000, shift is 16 and the value moves over
        // unchanged.
        Visual* v = DefaultVisual(mDisplay, mScreen);
        auto place = [](uint32_t value, unsigned long mask) {
            if (!mask)
                return 0ul;
            int shift = 0;
            while (!((mask >> shift) & 1))
                ++shift;
            int bits = 0;
            while ((mask >> (shift + bits)) & 1)
                ++bits;
            return (static_cast<unsigned long>(value >> (8 - std::min(bits, 8))) << shift) & mask;
        };
        return place((rgb >> 16) & 0xFF, v->red_mask) | place((rgb >> 8) & 0xFF, v->green_mask) |
               place(rgb & 0xFF, v->blue_mask);
    }

    // The core font the controls are drawn with, loaded once.
    XFontStruct* Font() {
        // Tried once per process; if both loads fail mFont stays null, and DrawText and
        // MeasureText then do nothing or report zero.
        std::call_once(mFontOnce, [this] {
            mFont = XLoadQueryFont(mDisplay, "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso8859-1");
            if (!mFont)
                mFont = XLoadQueryFont(mDisplay, "fixed");
        });
        return mFont;
    }

    // UTF-8 as ISO 8859-1, the core font's encoding (other characters as '?').
    static std::string Latin1(const std::string& text) {
        // Only 1- and 2-byte UTF-8 sequences can map into 0x00 to 0xFF. For example, C3 A9 gives
        // cp = (0x03 << 6) | 0x29 = 0xE9. A 3-byte sequence such as E2 82 AC becomes one '?' and
        // its continuation bytes are skipped.
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
                const uint32_t cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
                out += cp < 0x100 ? static_cast<char>(cp) : '?';
                ++i;
            } else {
                out += '?';
                while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80)
                    ++i;
            }
        }
        return out;
    }

    void SetTitle(XWindowId xid, const std::string& text) {
        // Sets the legacy WM_NAME and the UTF-8 _NET_WM_NAME together; XStoreName stops at the
        // first zero byte while the property takes the full length.
        XStoreName(mDisplay, xid, text.c_str());
        XChangeProperty(mDisplay, xid, mNetWmName, mUtf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    }

    // The window's rectangle as the window system keeps it (parent-relative for a child).
    static Rect PlatformRect(WindowHandle window) {
        // GetWindowRect gives screen coordinates, and X11 places a child relative to its parent. A
        // child at screen (110, 220) under a parent at (100, 200) becomes (10, 20).
        Rect r{};
        GetWindowRect(window, &r);
        if (WindowHandle parent = IsTopLevel(window) ? nullptr : GetParent(window)) {
            Rect p{};
            GetWindowRect(parent, &p);
            r.left -= p.left, r.right -= p.left, r.top -= p.top, r.bottom -= p.top;
        }
        return r;
    }

    // Makes the X11 window of a top-level window and of all its descendants.
    void MakeTree(WindowHandle top) {
        // The top-level window is made first so its children find a parent X window. A failure
        // here leaves the whole tree without X windows.
        if (!MakeNative(top))
            return;
        EnumChildWindows(
            top,
            [](WindowHandle child, LParam self) {
                // The lambda captures nothing, so it converts to a plain callback; the backend
                // reaches it through the LParam.
                auto* me = reinterpret_cast<X11Display*>(self);
                // A child whose parent has no X window yet is skipped, and so is a window that
                // already has one.
                if (!me->NativeOf(child) && me->NativeOf(GetParent(child)))
                    me->MakeNative(child);
                return true;
            },
            reinterpret_cast<LParam>(this));
        // The top-level window is mapped only after its children exist, so it appears with them.
        XMapWindow(mDisplay, NativeOf(top));
        XFlush(mDisplay);
    }

    // Makes one window's X11 window (mapped when it is a visible child).
    bool MakeNative(WindowHandle window) {
        const bool top = IsTopLevel(window);
        const Rect r = PlatformRect(window);
        // Without an owning thread there is nowhere to route events, so no X window is made.
        const uint32_t thread = GetWindowThreadProcessId(window, nullptr);
        const bool visible = (GetWindowLongPtr(window, kGwlStyle) & kWsVisible) != 0;
        std::string title;
        GetWindowText(window, title);
        XWindowId parentX = mRoot;
        if (!top) {
            parentX = NativeOf(GetParent(window));
            if (!parentX)
                return false;
        }
        XWindowId ownerX = top ? NativeOf(GetWindow(window, kGwOwner)) : 0;
        if (!thread)
            return false;
        // A tracked menu's level stands where the menu put it, with no frame and above
        // everything: the window manager leaves it alone.
        std::string className;
        // A window of the tracked-menu class becomes override-redirect and gets none of the
        // window-manager properties below.
        const bool menu = top && GetClassName(window, className) && className == "#32768";
        XSetWindowAttributes attributes{};
        attributes.event_mask = kEventMask | (top ? StructureNotifyMask : 0);
        // With no background the server does not clear exposed areas, which avoids a flash before
        // the Expose is painted.
        attributes.background_pixmap = None;  // the window's own painting fills it
        // North-west bit gravity keeps the existing contents in place on a resize instead of
        // discarding them.
        attributes.bit_gravity = NorthWestGravity;
        attributes.override_redirect = menu ? True : False;
        XWindowId xid = XCreateWindow(mDisplay, parentX, r.left, r.top, Extent(r.right - r.left),
                                      Extent(r.bottom - r.top), 0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWEventMask | CWBackPixmap | CWBitGravity | CWOverrideRedirect, &attributes);
        if (!xid)
            return false;
        if (top && !menu) {
            // Registers WM_DELETE_WINDOW so the frame's close button arrives as a ClientMessage,
            // which Handle turns into kWmClose.
            XSetWMProtocols(mDisplay, xid, &mWmDeleteWindow, 1);
            // The XdndAware property names the XDND version this window accepts as a drop target.
            const long version = 5;
            XChangeProperty(mDisplay, xid, mDnd.aware, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&version), 1);
            SetTitle(xid, title);
            XSizeHints hints{};
            // User-specified position and size ask the window manager to keep the rectangle given
            // here.
            hints.flags = USPosition | USSize;
            hints.x = r.left, hints.y = r.top, hints.width = static_cast<int>(Extent(r.right - r.left)),
            hints.height = static_cast<int>(Extent(r.bottom - r.top));
            XSetWMNormalHints(mDisplay, xid, &hints);
            // Makes an owned window transient for its owner's X window, which window managers use
            // to keep it with its owner.
            if (ownerX)
                XSetTransientForHint(mDisplay, xid, ownerX);
        }
        {
            // The tables are filled before any map request, so the first Expose or MapNotify can
            // already be routed.
            std::lock_guard lock(mMutex);
            mNative[window] = {xid, thread, top, r};
            mByNative[xid] = window;
        }
        // A top-level window is not mapped here; MakeTree maps it once its children exist.
        if (!top && visible)
            XMapWindow(mDisplay, xid);
        XFlush(mDisplay);
        return true;
    }

    // ----- the reader thread -----

    void ReadEvents() {
        // Loops until Stop sets the flag; every event read is handed to Route.
        const int fd = ConnectionNumber(mDisplay);
        while (!mStopping.load()) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {mStopPipe[0], POLLIN, 0}};
            // Events another thread's call read into Xlib's queue wake no poll: look often.
            (void)poll(fds, mStopPipe[0] >= 0 ? 2 : 1, 20);
            if (mStopping.load())
                break;
            // XPending also flushes the output buffer and reads what the socket has.
            while (XPending(mDisplay) > 0) {
                XEvent e;
                XNextEvent(mDisplay, &e);
                Route(e);
            }
        }
    }

    void Route(const XEvent& e) {
        uint32_t thread = 0;
        {
            std::lock_guard lock(mMutex);
            // Events of X windows not in the table (unknown, or already forgotten) are dropped
            // here.
            auto it = mByNative.find(e.xany.window);
            if (it == mByNative.end())
                return;
            thread = mNative[it->second].thread;
            mPending[thread].push_back(e);
        }
        // The wake happens after the lock is released, so the woken thread's Serve can take it at
        // once.
        WakeThread(thread);
    }

    // ----- events into messages (the owning thread) -----

    void Handle(XEvent& e) {
        WindowHandle window = FromNative(e.xany.window);
        // The window may have been destroyed between queueing and handling, so it is checked
        // again.
        if (!window || !IsWindow(window))
            return;
        switch (e.type) {
        case MotionNotify:
            Mouse(window, kWmMouseMove, e.xmotion.x, e.xmotion.y, e.xmotion.state, e.xmotion.x_root,
                  e.xmotion.y_root);
            break;
        case EnterNotify:
            // Only normal crossings move the pointer; crossings caused by grabs are ignored.
            if (e.xcrossing.mode == NotifyNormal)
                Mouse(window, kWmMouseMove, e.xcrossing.x, e.xcrossing.y, e.xcrossing.state, e.xcrossing.x_root,
                      e.xcrossing.y_root);
            break;
        case LeaveNotify:
            // NotifyInferior means the pointer went into a child X window, which is no leaving for
            // the window system.
            if (e.xcrossing.mode == NotifyNormal && e.xcrossing.detail != NotifyInferior)
                PostMessage(window, kWmMouseLeave, 0, 0);
            break;
        case ButtonPress:
        case ButtonRelease:
            Button(window, e.xbutton);
            break;
        case KeyPress:
        case KeyRelease: {
            // Index 0 asks for the unshifted symbol, as VirtualKeyFromKeySym expects. Keys it does
            // not know produce nothing.
            const int vk = x11::VirtualKeyFromKeySym(XLookupKeysym(&e.xkey, 0));
            if (vk) {
                // A key press with no window focused gives the focus to the window under the event
                // first.
                if (e.type == KeyPress && !GetFocus())
                    SetFocus(window);
                KeyStroke(vk, e.type == KeyPress);
            }
            break;
        }
        case FocusIn:
            // Focus moves inside the same top-level window, or ones caused by the pointer, are
            // ignored. Focus is set only when the current focus lies outside this window's
            // top-level tree.
            if (e.xfocus.detail != NotifyInferior && e.xfocus.detail != NotifyPointer) {
                WindowHandle focus = GetFocus();
                if (!focus || GetAncestor(focus, kGaRoot) != GetAncestor(window, kGaRoot))
                    SetFocus(window);
            }
            break;
        case FocusOut:
            // Mode NotifyNormal leaves out focus changes caused by grabs, such as one from
            // GrabInput, so a grab does not clear the focus.
            if (e.xfocus.detail != NotifyInferior && e.xfocus.detail != NotifyPointer &&
                e.xfocus.mode == NotifyNormal) {
                WindowHandle focus = GetFocus();
                if (focus && GetAncestor(focus, kGaRoot) == GetAncestor(window, kGaRoot))
                    SetFocus(nullptr);
            }
            break;
        case Expose: {
            // Expose gives a position and size; the rectangle turns them into right and bottom
            // edges for InvalidateRect.
            const Rect r{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height};
            InvalidateRect(window, &r, false);
            break;
        }
        case ConfigureNotify:
            Configure(window, e.xconfigure);
            break;
        case ClientMessage:
            // WM_PROTOCOLS with WM_DELETE_WINDOW is the close request registered in MakeNative;
            // any other client message goes to the XDND receiver.
            if (e.xclient.message_type == mWmProtocols &&
                static_cast<Atom>(e.xclient.data.l[0]) == mWmDeleteWindow)
                PostMessage(window, kWmClose, 0, 0);
            else
                Drops().OnClientMessage(e.xclient);
            break;
        case SelectionNotify:
            Drops().OnSelectionNotify(e.xselection);
            break;
        default:
            break;
        }
    }

    // The calling thread's drags: the events of a top-level window all reach the thread
    // that owns it, so each thread keeps the drags over its own windows.
    x11::DropReceiver& Drops() {
        // One receiver per thread, made on first use and kept for the thread's lifetime.
        thread_local std::unique_ptr<x11::DropReceiver> drops;
        if (!drops)
            drops = std::make_unique<x11::DropReceiver>(mDisplay, mDnd);
        return *drops;
    }

    void Mouse(WindowHandle window, uint32_t message, int x, int y, unsigned state, int rootX, int rootY,
               WParam extra = 0) {
        // Maps X button masks to key flags: left 1, right 2, middle 0x10.
        uint32_t buttons = (state & Button1Mask ? 1u : 0u) | (state & Button3Mask ? 2u : 0u) |
                           (state & Button2Mask ? 0x10u : 0u);
        // With the capture set, the mouse goes to the capture window (in its coordinates).
        WindowHandle capture = GetCapture();
        // Only a capture window owned by this thread takes the mouse. The root coordinates are
        // turned into its client coordinates, since x and y are relative to the X window the event
        // came from.
        if (capture && capture != window && GetWindowThreadProcessId(capture, nullptr) == GetCurrentThreadId()) {
            Point p{rootX, rootY};
            ScreenToClient(capture, &p);
            window = capture, x = p.x, y = p.y;
        }
        PostMessage(window, message, MouseKeyFlags(buttons) | extra, PackPoint(x, y));
    }

    void Button(WindowHandle window, const XButtonEvent& b) {
        const bool down = b.type == ButtonPress;
        // Button 4 is up and 5 is down for the vertical wheel; 6 and 7 are horizontal. Releases
        // carry nothing. The wheel position is given in screen coordinates.
        if (b.button >= 4 && b.button <= 7) {  // wheel steps: one notch is 120
            if (!down)
                return;
            const int delta = (b.button == 4 || b.button == 7) ? 120 : -120;
            const uint32_t message = b.button <= 5 ? kWmMouseWheel : kWmMouseHWheel;
            const uint32_t keys = MouseKeyFlags((b.state & Button1Mask ? 1u : 0u) | (b.state & Button3Mask ? 2u : 0u) |
                                                (b.state & Button2Mask ? 0x10u : 0u));
            // The signed delta goes in the high word: -120 becomes 0xFF88 there, with the key
            // flags in the low word.
            PostMessage(window, message, (static_cast<WParam>(static_cast<uint16_t>(delta)) << 16) | keys,
                        PackPoint(b.x_root, b.y_root));
            return;
        }
        // Indexed by X button number 1 to 3; slot 0 is never used. Buttons 8 and up are ignored
        // below.
        static const uint32_t kDown[4] = {0, kWmLButtonDown, kWmMButtonDown, kWmRButtonDown};
        static const uint32_t kUp[4] = {0, kWmLButtonUp, kWmMButtonUp, kWmRButtonUp};
        if (b.button < 1 || b.button > 3)
            return;
        // The state holds the buttons before this event: with the press, add its own bit.
        unsigned state = b.state;
        const unsigned own = b.button == 1 ? Button1Mask : b.button == 2 ? Button2Mask : Button3Mask;
        // On release the own bit is cleared instead, so the flags show the buttons held after the
        // event.
        state = down ? (state | own) : (state & ~own);
        uint32_t message = down ? kDown[b.button] : kUp[b.button];
        if (down) {
            // For example, a left press at time 1000 at (5,5) and a second at 1300 at (6,4) in the
            // same window give a double click when its class has kCsDblClks. The middle button
            // never does.
            const bool twice = mLast.pending && mLast.window == window && mLast.button == b.button &&
                               b.time - mLast.time <= kDoubleClickMs && std::abs(b.x - mLast.x) <= kDoubleClickSlop &&
                               std::abs(b.y - mLast.y) <= kDoubleClickSlop && b.button != 2 &&
                               (ClassStyleOf(window) & kCsDblClks);
            if (twice) {
                message = b.button == 1 ? kWmLButtonDblClk : kWmRButtonDblClk;
                // Clearing pending makes a third quick press start a new pair instead of another
                // double click.
                mLast.pending = false;
            } else {
                mLast = {window, b.button, b.time, b.x, b.y, true};
            }
        }
        Mouse(window, message, b.x, b.y, state, b.x_root, b.y_root);
    }

    void Configure(WindowHandle window, const XConfigureEvent& c) {
        int x = c.x, y = c.y;
        // A synthetic ConfigureNotify (send_event) from the window manager already holds root
        // coordinates, so only a real one is translated.
        if (!c.send_event) {
            // A window manager's frame makes the position relative to the frame: ask the
            // server where the window is on the screen.
            XWindowId child = 0;
            XTranslateCoordinates(mDisplay, c.window, mRoot, 0, 0, &x, &y, &child);
        }
        const Rect r{x, y, x + c.width, y + c.height};
        {
            std::lock_guard lock(mMutex);
            auto it = mNative.find(window);
            // Child windows are placed by the window system itself, so their configure events are
            // ignored.
            if (it == mNative.end() || !it->second.topLevel)
                return;
            // known is updated before SetWindowPos, so the WindowMoved it triggers matches and
            // sends nothing back to the server.
            it->second.known = r;
        }
        Rect now{};
        GetWindowRect(window, &now);
        if (now.left != r.left || now.top != r.top || now.right != r.right || now.bottom != r.bottom)
            SetWindowPos(window, nullptr, r.left, r.top, c.width, c.height, kSwpNoZOrder | kSwpNoActivate);
    }

    ::Display* mDisplay;
    int mScreen = 0;
    XWindowId mRoot = 0;
    Atom mWmProtocols = 0, mWmDeleteWindow = 0, mNetWmName = 0, mUtf8 = 0;
    x11::DndAtoms mDnd{};
    std::mutex mMutex;  // guards the tables below
    // Key is the window system's handle; each entry has its reverse in mByNative.
    std::unordered_map<WindowHandle, NativeRecord> mNative;
    std::unordered_map<uintptr_t, WindowHandle> mByNative;
    // Events waiting per owning thread id, filled by Route on the reader thread and emptied by
    // Serve.
    std::map<uint32_t, std::deque<XEvent>> mPending;
    // Per thread, since each thread handles the buttons of its own windows.
    static thread_local LastClick mLast;
    std::once_flag mFontOnce;
    XFontStruct* mFont = nullptr;
    std::thread mReader;
    std::atomic<bool> mStopping{false};
    int mStopPipe[2] = {-1, -1};
};

thread_local LastClick X11Display::mLast;

X11Display* gDisplay = nullptr;

DisplayBackend* OpenX11() {
    // Without a DISPLAY value no connection is tried and no X11 backend is offered.
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return nullptr;
    // XInitThreads must come before any other Xlib call, because the reader thread and the window
    // threads share one connection.
    if (!XInitThreads())
        return nullptr;
    ::Display* d = XOpenDisplay(nullptr);
    if (!d)
        return nullptr;
    XSetErrorHandler(&QuietErrors);
    // The object is never deleted; the atexit handler only stops and joins the reader thread.
    gDisplay = new X11Display(d);  // lives to the end of the process
    std::atexit([] { gDisplay->Stop(); });
    return gDisplay;
}

// Runs during static initialization, so the opener is registered before any display is opened.
[[maybe_unused]] const bool gRegistered = (SetDisplayOpener(&OpenX11), true);

}  // namespace

}  // namespace kvplat
