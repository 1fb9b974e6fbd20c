// tests/display/x11_peer.cpp: another X11 program for the displayed mode's tests.
//
//   x11_peer close <window>                    asks a window to close (WM_DELETE_WINDOW)
//   x11_peer drop <x> <y> <type> <data>        drags data of a type (text/uri-list,
//                                              UTF8_STRING ...) to the screen point and
//                                              drops it there, as an XDND source does
//   x11_peer target <x> <y> <w> <h> <type>     shows an XDND target window named
//                                              "korvel-dnd-target" there, accepts a drag
//                                              offering the type and writes the dropped
//                                              data to standard output
//
// Exit status of target: 0 with the data dropped, 1 when the drag left (it writes
// "leave"), 2 when the data could not be had or nothing came in 20 seconds.
// Exit status of drop: 0 when the target accepted the drop, 1 when it refused it (or
// did not want the type), 2 on a protocol failure or time-out, 3 for bad arguments.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

Display* gDisplay = nullptr;

Atom A(const char* name) { return XInternAtom(gDisplay, name, False); }

// The top-level window under the point that says it takes XDND drops, and its version.
Window AwareWindowAt(int x, int y, long& version) {
    const Window root = DefaultRootWindow(gDisplay);
    Window from = root, at = root;
    int cx = 0, cy = 0;
    while (at) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (at != root &&
            XGetWindowProperty(gDisplay, at, A("XdndAware"), 0, 1, False, XA_ATOM, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            version = count ? static_cast<long>(*reinterpret_cast<Atom*>(data)) : 0;
            XFree(data);
            return at;
        }
        Window child = 0;
        if (!XTranslateCoordinates(gDisplay, from, at, x, y, &cx, &cy, &child))
            return 0;
        from = at;
        at = child;
    }
    return 0;
}

void Send(Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(gDisplay, target, False, NoEventMask, &e);
    XFlush(gDisplay);
}

int Close(Window target) {
    Send(target, A("WM_PROTOCOLS"), static_cast<long>(A("WM_DELETE_WINDOW")), CurrentTime, 0, 0, 0);
    XSync(gDisplay, False);
    return 0;
}

// The next event before the deadline; false when none came in time.
bool NextEvent(std::chrono::steady_clock::time_point deadline, XEvent& e) {
    while (std::chrono::steady_clock::now() < deadline) {
        if (XPending(gDisplay)) {
            XNextEvent(gDisplay, &e);
            return true;
        }
        pollfd p{ConnectionNumber(gDisplay), POLLIN, 0};
        poll(&p, 1, 50);
    }
    return false;
}

// Waits for a client message of the type, answering requests for the data meanwhile.
bool WaitFor(Window self, Atom wanted, Atom dataType, const std::string& data, XClientMessageEvent& out) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    XEvent e;
    while (NextEvent(deadline, e)) {
        if (e.type == SelectionRequest) {
            const XSelectionRequestEvent& r = e.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = r.requestor;
            reply.xselection.selection = r.selection;
            reply.xselection.target = r.target;
            reply.xselection.time = r.time;
            reply.xselection.property = None;
            if (r.target == dataType && r.property != None) {
                XChangeProperty(gDisplay, r.requestor, r.property, dataType, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
                reply.xselection.property = r.property;
            }
            XSendEvent(gDisplay, r.requestor, False, NoEventMask, &reply);
            XFlush(gDisplay);
        } else if (e.type == ClientMessage && e.xclient.message_type == wanted &&
                   static_cast<Window>(e.xclient.window) == self) {
            out = e.xclient;
            return true;
        }
    }
    return false;
}

int Drop(int x, int y, const char* typeName, const std::string& data) {
    long version = 0;
    const Window target = AwareWindowAt(x, y, version);
    if (!target) {
        std::fprintf(stderr, "no XDND window at %d,%d\n", x, y);
        return 2;
    }
    const Window self = XCreateSimpleWindow(gDisplay, DefaultRootWindow(gDisplay), 0, 0, 1, 1, 0, 0, 0);
    const Atom type = A(typeName);
    XSetSelectionOwner(gDisplay, A("XdndSelection"), self, CurrentTime);
    const long v = version < 5 ? version : 5;
    Send(target, A("XdndEnter"), static_cast<long>(self), v << 24, static_cast<long>(type), 0, 0);
    Send(target, A("XdndPosition"), static_cast<long>(self), 0, (static_cast<long>(x) << 16) | (y & 0xFFFF),
         CurrentTime, static_cast<long>(A("XdndActionCopy")));
    XClientMessageEvent status{};
    if (!WaitFor(self, A("XdndStatus"), type, data, status)) {
        std::fprintf(stderr, "no XdndStatus\n");
        return 2;
    }
    if (!(status.data.l[1] & 1)) {
        Send(target, A("XdndLeave"), static_cast<long>(self), 0, 0, 0, 0);
        XSync(gDisplay, False);
        return 1;
    }
    Send(target, A("XdndDrop"), static_cast<long>(self), 0, CurrentTime, 0, 0);
    XClientMessageEvent finished{};
    if (!WaitFor(self, A("XdndFinished"), type, data, finished)) {
        std::fprintf(stderr, "no XdndFinished\n");
        return 2;
    }
    return (finished.data.l[1] & 1) ? 0 : 1;
}

int Target(int x, int y, int w, int h, const char* typeName) {
    const Window self = XCreateSimpleWindow(gDisplay, DefaultRootWindow(gDisplay), x, y, static_cast<unsigned>(w),
                                            static_cast<unsigned>(h), 0, 0, 0xFFFFFF);
    const long version = 5;
    XChangeProperty(gDisplay, self, A("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XStoreName(gDisplay, self, "korvel-dnd-target");
    XSelectInput(gDisplay, self, PropertyChangeMask);
    XMapWindow(gDisplay, self);
    XSync(gDisplay, False);
    const Atom type = A(typeName);
    Window source = 0;
    bool offered = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    XEvent e;
    while (NextEvent(deadline, e)) {
        if (e.type == SelectionNotify) {
            if (e.xselection.property == None) {
                std::printf("nodata");
                Send(source, A("XdndFinished"), static_cast<long>(self), 0, None, 0, 0);
                return 2;
            }
            Atom got = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(gDisplay, self, e.xselection.property, 0, 1 << 20, True, AnyPropertyType, &got,
                               &format, &count, &after, &data);
            std::fwrite(data, 1, count, stdout);
            if (data)
                XFree(data);
            Send(source, A("XdndFinished"), static_cast<long>(self), 1, static_cast<long>(A("XdndActionCopy")), 0,
                 0);
            XSync(gDisplay, False);
            return got == type ? 0 : 2;
        }
        if (e.type != ClientMessage)
            continue;
        const XClientMessageEvent& m = e.xclient;
        if (m.message_type == A("XdndEnter")) {
            source = static_cast<Window>(m.data.l[0]);
            offered = m.data.l[2] == static_cast<long>(type) || m.data.l[3] == static_cast<long>(type) ||
                      m.data.l[4] == static_cast<long>(type);
        } else if (m.message_type == A("XdndPosition")) {
            Send(source, A("XdndStatus"), static_cast<long>(self), offered ? 1 : 0, 0, 0,
                 offered ? m.data.l[4] : None);
        } else if (m.message_type == A("XdndLeave")) {
            std::printf("leave");
            return 1;
        } else if (m.message_type == A("XdndDrop")) {
            XConvertSelection(gDisplay, A("XdndSelection"), type, A("PEER_DATA"), self,
                              static_cast<Time>(m.data.l[2]));
            XFlush(gDisplay);
        }
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    gDisplay = XOpenDisplay(nullptr);
    if (!gDisplay)
        return 2;
    if (argc == 3 && std::strcmp(argv[1], "close") == 0)
        return Close(static_cast<Window>(std::strtoul(argv[2], nullptr, 0)));
    if (argc == 6 && std::strcmp(argv[1], "drop") == 0)
        return Drop(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5]);
    if (argc == 7 && std::strcmp(argv[1], "target") == 0)
        return Target(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), argv[6]);
    return 3;
}
