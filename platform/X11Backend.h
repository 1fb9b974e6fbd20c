// platform/X11Backend.h: pieces of the X11 backend shared between its files. Internal to
// the platform layer; only the 64-bit tree builds the X11 backend.
#pragma once
#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Windows.h"

namespace kvplat::x11 {

/// VirtualKeyFromKeySym: the Windows virtual key of an X11 key symbol (the unshifted
/// symbol of the key), 0 for keys the keyboard table does not know.
int VirtualKeyFromKeySym(unsigned long keySym) noexcept;

/// WindowsPathsFromUriList: the Windows paths of the file: addresses of a text/uri-list
/// (RFC 2483: one address a line, CR LF or LF, "#" lines are comments). Addresses of
/// other schemes or of other hosts, with bad escapes, or naming a file whose name holds
/// a zero byte or '\' (no faithful Windows path) are left out; %XX escapes are decoded.
std::vector<std::string> WindowsPathsFromUriList(const std::string& list);

/// The atoms of XDND that the backend uses.
struct DndAtoms {
    Atom aware, enter, position, status, leave, drop, finished, selection, typeList, actionCopy;
    Atom uriList, utf8String, textPlainUtf8, textPlain, property;
};

/// InternDndAtoms: the XDND atoms on a connection.
DndAtoms InternDndAtoms(::Display* display);

/// SendXdndMessage: sends an XDND client message (format 32, the five data longs as
/// given) to a window and flushes the connection.
void SendXdndMessage(::Display* display, ::Window to, Atom type, long l0, long l1, long l2, long l3, long l4);

/// DropReceiver: the target side of XDND for the windows of this process. Its functions
/// run on the thread that owns the top-level window the drag is over (the message loop
/// hands them the events).
class DropReceiver {
public:
    DropReceiver(::Display* display, const DndAtoms& atoms) : mDisplay(display), mAtoms(atoms) {}
    ~DropReceiver();
    DropReceiver(const DropReceiver&) = delete;
    DropReceiver& operator=(const DropReceiver&) = delete;
    /// OnClientMessage: an XDND message sent to a top-level window of this process.
    void OnClientMessage(const XClientMessageEvent& event);
    /// OnSelectionNotify: the dragged data arrived (or could not be had).
    void OnSelectionNotify(const XSelectionEvent& event);

private:
    struct Drag;
    void Step(Drag& drag);
    void Finish(Drag& drag, bool accepted);
    void End(Drag* drag);
    void SendStatus(const Drag& drag, bool accept);

    ::Display* mDisplay;
    DndAtoms mAtoms;
    std::vector<Drag*> mDrags;  // one per top-level window being dragged over
};

}  // namespace kvplat::x11
