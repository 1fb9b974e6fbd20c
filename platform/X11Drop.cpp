// platform/X11Drop.cpp: the target side of XDND: files and text dragged from other
// programs onto a window of this process reach the drop target registered for the
// window under the pointer (or its nearest ancestor with one), as on Windows.
//
// The dragged data is asked for at the first position message (XDND allows it before
// the drop), so that the target's DragEnter sees it, as an OLE target does; the answer
// (XdndStatus) waits until the data is there. Files (text/uri-list) become a DROPFILES
// list of Windows paths (Z:\... for host paths), text (UTF-8) a CF_TEXT block.
#include <X11/Xatom.h>

#include <algorithm>
#include <cstring>

#include "platform/Com.h"
#include "platform/Display.h"
#include "platform/Drives.h"
#include "platform/Input.h"
#include "platform/Text.h"
#include "platform/WindowExtras.h"
#include "platform/X11Backend.h"

namespace kvplat::x11 {

// The state of one incoming drag on one of this process's top-level windows. It is created at
// Enter and freed only by End.
struct DropReceiver::Drag {
    ::Window top = 0;     // our top-level window
    ::Window source = 0;  // the drag source's window
    // None means no acceptable type was offered, or the data came back unusable. Positions are
    // refused while it holds.
    Atom type = None;     // the form asked for
    // requested is set once XConvertSelection is sent. arrived is set at the SelectionNotify, even
    // when nothing usable came.
    bool requested = false, arrived = false;
    IDataObject* data = nullptr;
    bool positioned = false;
    int rootX = 0, rootY = 0;
    Time time = CurrentTime;
    bool dropPending = false;
    // Cleared after Drop, so End sends no DragLeave to a target that already had Drop.
    WindowHandle entered = nullptr;  // the window whose target saw DragEnter
    IDropTarget* target = nullptr;
    uint32_t effect = kDropEffectNone;
};

namespace {

// Returns -1 for anything that is not a hex digit; the caller treats that as a malformed escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

uint32_t KeyStateNow() {
    uint32_t k = MouseKeyFlags(1);  // the left button holds the drag
    if (GetKeyState(kVkMenu) < 0)
        k |= 0x20;  // MK_ALT
    return k;
}

}  // namespace

std::vector<std::string> WindowsPathsFromUriList(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < list.size()) {
        // Lines are split on LF, and a trailing CR is stripped, so CRLF and bare LF lists both
        // work. Lines starting with '#' are comments in text/uri-list.
        size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        std::string line = list.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line.compare(0, 5, "file:") != 0)
            continue;
        std::string rest = line.substr(5);
        // The "file:/path" form without an authority skips this block and goes straight to the
        // leading-slash check.
        if (rest.compare(0, 2, "//") == 0) {
            const size_t slash = rest.find('/', 2);
            if (slash == std::string::npos)
                continue;
            const std::string host = rest.substr(2, slash - 2);
            if (!host.empty() && host != "localhost")
                continue;  // a file of another machine
            rest = rest.substr(slash);
        }
        if (rest.empty() || rest[0] != '/')
            continue;
        std::string path;
        bool bad = false;
        for (size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] == '%') {
                // A '%' needs two characters after it. A short or non-hex escape marks the whole
                // line bad.
                const int hi = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
                const int lo = hi >= 0 ? HexValue(rest[i + 2]) : -1;
                if (hi < 0 || lo < 0) {
                    bad = true;
                    break;
                }
                // The two hex digits make one byte: "%2F" gives '/'.
                path += static_cast<char>(hi * 16 + lo);
                i += 2;
            } else {
                path += rest[i];
            }
        }
        // A host name holding '\' has no faithful Windows path (it would name other
        // folders): such a file is left out, as one with a zero byte.
        if (bad || path.find('\0') != std::string::npos || path.find('\\') != std::string::npos)
            continue;
        std::u16string windowsPath;
        if (FromHostPath(path, windowsPath) != 0)
            continue;
        out.push_back(ToUtf8(windowsPath));
    }
    return out;
}

DropReceiver::~DropReceiver() {
    for (Drag* d : mDrags)
        End(d);
}

// DragLeave goes only to a target that still counts as entered. The drag is removed from mDrags
// and deleted, so callers must not touch it afterwards.
void DropReceiver::End(Drag* drag) {
    if (drag->target) {
        if (drag->entered)
            drag->target->DragLeave();
        drag->target->Release();
    }
    if (drag->data)
        drag->data->Release();
    mDrags.erase(std::remove(mDrags.begin(), mDrags.end(), drag), mDrags.end());
    delete drag;
}

// Both the drag source and the drop receiver use these atoms. The last name is this program's own
// property, where converted selection data lands.
DndAtoms InternDndAtoms(::Display* d) {
    DndAtoms a{};
    a.aware = XInternAtom(d, "XdndAware", False);
    a.enter = XInternAtom(d, "XdndEnter", False);
    a.position = XInternAtom(d, "XdndPosition", False);
    a.status = XInternAtom(d, "XdndStatus", False);
    a.leave = XInternAtom(d, "XdndLeave", False);
    a.drop = XInternAtom(d, "XdndDrop", False);
    a.finished = XInternAtom(d, "XdndFinished", False);
    a.selection = XInternAtom(d, "XdndSelection", False);
    a.typeList = XInternAtom(d, "XdndTypeList", False);
    a.actionCopy = XInternAtom(d, "XdndActionCopy", False);
    a.uriList = XInternAtom(d, "text/uri-list", False);
    a.utf8String = XInternAtom(d, "UTF8_STRING", False);
    a.textPlainUtf8 = XInternAtom(d, "text/plain;charset=utf-8", False);
    a.textPlain = XInternAtom(d, "text/plain", False);
    a.property = XInternAtom(d, "KORVEL_XDND_DATA", False);
    return a;
}

// Each message carries five 32-bit longs. With an empty event mask, XSendEvent delivers it to the
// client that created the window. XFlush sends it at once.
void SendXdndMessage(::Display* display, ::Window to, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = display;
    e.xclient.window = to;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(display, to, False, NoEventMask, &e);
    XFlush(display);
}

// Bit 0 of the flags is acceptance. The action atom is copy only when accepting, otherwise None.
void DropReceiver::SendStatus(const Drag& drag, bool accept) {
    // 2 in the flags: send positions inside our window too.
    SendXdndMessage(mDisplay, drag.source, mAtoms.status, static_cast<long>(drag.top), (accept ? 1 : 0) | 2, 0, 0,
                    accept ? static_cast<long>(mAtoms.actionCopy) : None);
}

// Bit 0 of l[1] says whether the data was taken; l[2] names the action performed, or None.
void DropReceiver::Finish(Drag& drag, bool accepted) {
    SendXdndMessage(mDisplay, drag.source, mAtoms.finished, static_cast<long>(drag.top), accepted ? 1 : 0,
                    accepted ? static_cast<long>(mAtoms.actionCopy) : None, 0, 0);
}

// The position (and the drop, when one waits) reaches the target under the pointer.
void DropReceiver::Step(Drag& drag) {
    // The deepest window of ours under the pointer, then up to one with a target.
    WindowHandle under = nullptr;
    ::Window from = DefaultRootWindow(mDisplay), at = drag.top;
    int x = 0, y = 0;
    // under ends as the deepest window of this process on the path from drag.top down to the
    // pointer.
    while (at) {
        if (WindowHandle h = WindowFromNative(at))
            under = h;
        ::Window child = 0;
        if (!XTranslateCoordinates(mDisplay, from, at, drag.rootX, drag.rootY, &x, &y, &child))
            break;
        from = at;
        at = child;
    }
    IDropTarget* target = nullptr;
    WindowHandle holder = under;
    // The climb goes up through parents until one has a drop target. holder is null when none
    // does.
    while (holder && !(target = AcquireDropTarget(holder)))
        holder = GetParent(holder);
    // When the pointer has moved to another target's window, the old target gets DragLeave and
    // loses its reference before the new one gets DragEnter.
    if (drag.target && holder != drag.entered) {
        drag.target->DragLeave();
        drag.target->Release();
        drag.target = nullptr;
        drag.entered = nullptr;
    }
    const PointL point{drag.rootX, drag.rootY};
    // Every effect is offered; the target's DragEnter or DragOver narrows it in place.
    uint32_t effect = kDropEffectCopy | kDropEffectMove | kDropEffectLink;
    if (target && !drag.target) {
        drag.target = target;
        drag.entered = holder;
        if (drag.target->DragEnter(drag.data, KeyStateNow(), point, &effect) != kSOk)
            effect = kDropEffectNone;
    } else if (target) {
        target->Release();  // the drag already holds one
        if (drag.target->DragOver(KeyStateNow(), point, &effect) != kSOk)
            effect = kDropEffectNone;
    } else {
        effect = kDropEffectNone;
    }
    drag.effect = effect;
    // Drop is called only when the latest DragEnter or DragOver gave an effect. Finish reports the
    // outcome, End frees the drag, and the early return keeps it from being used again.
    if (drag.dropPending) {
        bool accepted = false;
        if (drag.target && effect != kDropEffectNone) {
            uint32_t dropEffect = effect;
            accepted = drag.target->Drop(drag.data, KeyStateNow(), point, &dropEffect) == kSOk &&
                       dropEffect != kDropEffectNone;
            drag.entered = nullptr;  // Drop ends the drag for the target: no DragLeave
        }
        Finish(drag, accepted);
        End(&drag);
        return;
    }
    // Each step that is not a drop answers the source's Position with a Status.
    SendStatus(drag, effect != kDropEffectNone);
}

void DropReceiver::OnClientMessage(const XClientMessageEvent& m) {
    const Atom type = m.message_type;
    const ::Window top = m.window;
    Drag* drag = nullptr;
    // Drags are told apart by the top-level window the message was sent to.
    for (Drag* d : mDrags)
        if (d->top == top)
            drag = d;
    if (type == mAtoms.enter) {
        // A new Enter on the same window replaces any drag still open there.
        if (drag)
            End(drag);
        auto* d = new Drag;
        d->top = top;
        d->source = static_cast<::Window>(m.data.l[0]);
        std::vector<Atom> offered;
        // Bit 0 of l[1] means more than three types: the full list is read from the source
        // window's XdndTypeList, up to 1024 atoms.
        if (m.data.l[1] & 1) {
            Atom actual = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* bytes = nullptr;
            if (XGetWindowProperty(mDisplay, d->source, mAtoms.typeList, 0, 1024, False, XA_ATOM, &actual, &format,
                                   &count, &after, &bytes) == Success &&
                bytes) {
                if (format == 32)
                    offered.assign(reinterpret_cast<Atom*>(bytes), reinterpret_cast<Atom*>(bytes) + count);
                XFree(bytes);
            }
        } else {
            // Otherwise the types are in l[2..4], and zero entries are skipped.
            for (int i = 2; i <= 4; ++i)
                if (m.data.l[i])
                    offered.push_back(static_cast<Atom>(m.data.l[i]));
        }
        // The first match in this order wins: uri-list first, then the UTF-8 text forms, then
        // plain text. When nothing matches, type stays None.
        for (Atom want : {mAtoms.uriList, mAtoms.utf8String, mAtoms.textPlainUtf8, mAtoms.textPlain}) {
            if (std::find(offered.begin(), offered.end(), want) != offered.end()) {
                d->type = want;
                break;
            }
        }
        mDrags.push_back(d);
        return;
    }
    if (!drag)
        return;
    if (type == mAtoms.position) {
        // Root x is in the high 16 bits and y in the low 16: 0x012C00C8 gives (300, 200).
        drag->rootX = static_cast<int>((m.data.l[2] >> 16) & 0xFFFF);
        drag->rootY = static_cast<int>(m.data.l[2] & 0xFFFF);
        drag->time = static_cast<Time>(m.data.l[3]);
        drag->positioned = true;
        if (drag->type == None) {
            SendStatus(*drag, false);  // nothing we can take
        } else if (!drag->requested) {
            drag->requested = true;
            // The data is asked to land in this program's property on the top-level window,
            // stamped with the position's time.
            XConvertSelection(mDisplay, mAtoms.selection, drag->type, mAtoms.property, drag->top, drag->time);
            XFlush(mDisplay);
        } else if (drag->arrived) {
            Step(*drag);
        }
    } else if (type == mAtoms.leave) {
        End(drag);
    } else if (type == mAtoms.drop) {
        drag->dropPending = true;
        if (drag->arrived) {
            Step(*drag);
        } else if (drag->type == None || !drag->requested) {
            Finish(*drag, false);
            End(drag);
        }
    }
}

void DropReceiver::OnSelectionNotify(const XSelectionEvent& s) {
    Drag* drag = nullptr;
    for (Drag* d : mDrags)
        if (d->top == s.requestor && d->requested && !d->arrived)
            drag = d;
    if (!drag || s.selection != mAtoms.selection)
        return;
    drag->arrived = true;
    std::string bytes;
    if (s.property != None) {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Up to 1<<22 longs (16 MiB) are read, and the property is deleted as it is read. Only
        // 8-bit data is used.
        if (XGetWindowProperty(mDisplay, drag->top, s.property, 0, 1 << 22, True, AnyPropertyType, &actual, &format,
                               &count, &after, &data) == Success &&
            data) {
            if (format == 8)
                bytes.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
    }
    std::vector<std::pair<uint16_t, std::string>> formats;
    // A URI list becomes a DROPFILES block; the text types become CF_TEXT with a terminating zero
    // byte added.
    if (drag->type == mAtoms.uriList) {
        std::vector<std::string> paths = WindowsPathsFromUriList(bytes);
        if (!paths.empty())
            formats.push_back({kCfHDrop, MakeDropFiles(paths)});
    } else if (!bytes.empty()) {
        formats.push_back({kCfTextFormat, bytes + '\0'});
    }
    if (!formats.empty())
        drag->data = CreateDataObject(formats);
    // Setting type to None makes later positions refuse at once instead of waiting for data.
    if (!drag->data) {
        // Nothing usable came: refuse the drag.
        if (drag->dropPending) {
            Finish(*drag, false);
            End(drag);
        } else {
            drag->type = None;
            SendStatus(*drag, false);
        }
        return;
    }
    // This answers the Position that asked for the data, now with the data object present for
    // DragEnter.
    if (drag->positioned)
        Step(*drag);
}

}  // namespace kvplat::x11
