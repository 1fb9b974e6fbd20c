// platform/X11DragSource.cpp: the source side of XDND: DoDragDrop on a display drags
// with the display's pointer, to other programs as to the windows of this process.
//
// The drag has a connection of its own (the backend's reader thread keeps the other):
// a small input-only window owns the XdndSelection and holds the pointer and keyboard
// grabs. Over a window of this process the targets registered here get OLE's calls
// (DragLocalTargets); over another program's XDND-aware window the drag speaks XDND
// (Enter, Position, Drop, Leave; Status and Finished back) and serves the dragged files
// from the selection as text/uri-list (file:// addresses of the host paths) and as
// UTF-8 text (the host paths, one a line). Escape cancels, releasing the button drops.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "platform/Display.h"
#include "platform/DisplayBackend.h"
#include "platform/Drives.h"
#include "platform/OleDrag.h"
#include "platform/Text.h"
#include "platform/X11Backend.h"

namespace kvplat {

namespace {

// The highest XDND version this source speaks. Move sends the lower of this and the target's
// advertised version in Enter, and OnClientMessage reads the accept bit of Finished only from
// version 5 on.
constexpr long kXdndVersion = 5;

// The host paths of the data object's file list (CF_HDROP); empty when it has none.
std::vector<std::string> HostPathsOf(IDataObject* data) {
    std::vector<std::string> out;
    FormatEtc f;
    f.format = kCfHDrop;
    StgMedium medium;
    // A data object without a CF_HDROP form gives an empty list. The constructor then leaves
    // mTypes empty, so no XDND target is ever offered anything.
    if (data->GetData(f, &medium) != kSOk)
        return out;
    if (const void* block = medium.global ? GlobalLock(medium.global) : nullptr) {
        // The index 0xFFFFFFFF asks DragQueryFile for the number of files rather than for a name.
        const uint32_t count = DragQueryFile(block, 0xFFFFFFFFu, nullptr, 0);
        for (uint32_t i = 0; i < count; ++i) {
            // The first call, with a null buffer, gives the name's length. The string is sized to
            // it, and the second call passes size + 1 so the terminating zero lands in the
            // string's own trailing slot. For example, a 5-character name gets a string of 5 and a
            // buffer of 6.
            std::u16string name(DragQueryFile(block, i, nullptr, 0), u'\0');
            DragQueryFile(block, i, name.data(), static_cast<uint32_t>(name.size() + 1));
            std::string host;
            // Names that ToHostPath cannot turn into host paths are skipped without notice, so the
            // result can hold fewer paths than count.
            if (!name.empty() && ToHostPath(name, host) == 0)
                out.push_back(host);
        }
        GlobalUnlock(medium.global);
    }
    // The medium is released whether or not it carried a global block.
    ReleaseStgMedium(&medium);
    return out;
}

// A file: address of a host path (RFC 8089, empty authority): bytes other than the
// unreserved ones and '/' are %XX escapes.
std::string FileUri(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            // The high nibble comes first: a space, 0x20, becomes "%20".
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

// One drag session. It is constructed, then Run is called once; Run owns the grabs and the source
// window until Finish releases them. The pointer state, the current XDND target and the
// Status/Finished flags are shared by Move, OnClientMessage, Await and DropHere.
class Drag {
public:
    Drag(::Display* d, IDataObject* data, IDropSource* source, uint32_t allowed, DragLocalTargets& local)
        : mDisplay(d), mSource(source), mLocal(local) {
        mRoot = DefaultRootWindow(d);
        const std::vector<std::string> paths = HostPathsOf(data);
        for (const std::string& p : paths) {
            mUriList += FileUri(p) + "\r\n";
            mText += (mText.empty() ? "" : "\n") + p;
        }
        mDnd = x11::InternDndAtoms(d);
        // Copy wins when both copy and move are allowed. mAction (sent in every Position) and
        // mEffectOfAction (reported to OLE) are chosen by the same test, so they stay in step.
        mAction = (allowed & kDropEffectCopy) ? mDnd.actionCopy : Atom_("XdndActionMove");
        mEffectOfAction = (allowed & kDropEffectCopy) ? kDropEffectCopy : kDropEffectMove;
        mTargets = Atom_("TARGETS");
        // When there are no paths, or neither copy nor move is allowed, mTypes stays empty. Run
        // then publishes no type list and takes no selection, and Move picks no XDND target. The
        // order matters: Answer serves mTypes[0] as the URI list and the other two as text.
        if (!paths.empty() && (allowed & (kDropEffectCopy | kDropEffectMove)))
            mTypes = {mDnd.uriList, mDnd.textPlainUtf8, mDnd.utf8String};
    }

    HResult Run(uint32_t* effect) {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.event_mask = PropertyChangeMask;
        // This 1x1 input-only window sits off-screen and is override-redirect, so the window
        // manager leaves it alone. Its id is the source named in every XDND message, and it owns
        // XdndSelection.
        mSelf = XCreateWindow(mDisplay, mRoot, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                              CWOverrideRedirect | CWEventMask, &a);
        XMapWindow(mDisplay, mSelf);
        if (!mTypes.empty()) {
            // XdndTypeList lets a target read every offered type. Enter also carries the first
            // three types directly.
            XChangeProperty(mDisplay, mSelf, mDnd.typeList, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(mTypes.data()), static_cast<int>(mTypes.size()));
            XSetSelectionOwner(mDisplay, mDnd.selection, mSelf, CurrentTime);
        }
        // After a failed grab, Finish still destroys the window, which gives up the selection too.
        if (!Grab())
            return Finish(kDragDropSCancel);
        ::Window root = 0, child = 0;
        int wx = 0, wy = 0;
        unsigned mask = 0;
        // The starting position and buttons let the first Move (moved starts true) act before any
        // motion event arrives.
        XQueryPointer(mDisplay, mRoot, &root, &child, &mX, &mY, &wx, &wy, &mask);
        mMask = mask;
        bool moved = true, escape = false;
        while (true) {
            while (XPending(mDisplay) > 0) {
                XEvent e;
                XNextEvent(mDisplay, &e);
                switch (e.type) {
                case MotionNotify:
                    mX = e.xmotion.x_root, mY = e.xmotion.y_root, mMask = e.xmotion.state, mTime = e.xmotion.time;
                    moved = true;
                    break;
                case ButtonPress:
                case ButtonRelease: {
                    // The event's state is the state before the event, so a press adds the
                    // button's own bit and a release removes it. For example, releasing button 1
                    // with state Button1Mask leaves mMask at 0, and QueryContinueDrag sees the
                    // left button up. Only buttons 1 to 3 are tracked.
                    const unsigned own = e.xbutton.button == 1   ? Button1Mask
                                         : e.xbutton.button == 2 ? Button2Mask
                                         : e.xbutton.button == 3 ? Button3Mask
                                                                 : 0u;
                    mMask = e.type == ButtonPress ? (e.xbutton.state | own) : (e.xbutton.state & ~own);
                    mX = e.xbutton.x_root, mY = e.xbutton.y_root, mTime = e.xbutton.time;
                    break;
                }
                case KeyPress:
                    // Index 0 gives the unshifted keysym, so Escape is seen whatever modifiers are
                    // held.
                    if (XLookupKeysym(&e.xkey, 0) == XK_Escape)
                        escape = true;
                    mMask = e.xkey.state;
                    break;
                case KeyRelease:
                    mMask = e.xkey.state;
                    break;
                case SelectionRequest:
                    Answer(e.xselectionrequest);
                    break;
                case ClientMessage:
                    OnClientMessage(e.xclient);
                    break;
                default:
                    break;
                }
            }
            // The source is asked on every pass, about every 20 ms even without events. It decides
            // cancel or drop from the Escape flag and the button and modifier state.
            const HResult go = mSource->QueryContinueDrag(escape, KeyState());
            if (go == kDragDropSCancel) {
                LeaveAll();
                return Finish(kDragDropSCancel);
            }
            if (go == kDragDropSDrop)
                return Finish(DropHere(effect));
            if (moved) {
                Move();
                moved = false;
            }
            // At most one Position is outstanding. A newer pointer position waits in
            // mPositionWaiting until the target's Status clears mStatusPending, and is sent here.
            if (mTarget && !mStatusPending && mPositionWaiting)
                SendPosition();
            // The loop sleeps up to 20 ms for input. It ends only through QueryContinueDrag's
            // answer.
            pollfd p{ConnectionNumber(mDisplay), POLLIN, 0};
            (void)poll(&p, 1, 20);
        }
    }

private:
    Atom Atom_(const char* name) { return XInternAtom(mDisplay, name, False); }

    // X modifier and button bits map to OLE key-state flags. The middle button and Mod1 add the
    // literal bits on the last line.
    uint32_t KeyState() const {
        return ((mMask & Button1Mask) ? kMkLButton : 0u) | ((mMask & Button3Mask) ? kMkRButton : 0u) |
               ((mMask & ShiftMask) ? kMkShift : 0u) | ((mMask & ControlMask) ? kMkControl : 0u) |
               ((mMask & Button2Mask) ? 0x10u : 0u) | ((mMask & Mod1Mask) ? 0x20u : 0u);
    }

    bool Grab() {
        // The press that started the drag may hold an implicit grab of the backend's
        // connection: let it go, so that this connection can have the pointer.
        if (auto* backend = static_cast<::Display*>(NativeDisplay())) {
            XUngrabPointer(backend, CurrentTime);
            XFlush(backend);
        }
        // The loop tries 50 times, 10 ms apart, so about half a second, for the backend
        // connection's grab to go away. XSync first makes sure the server has handled earlier
        // requests before each try.
        for (int attempt = 0; attempt < 50; ++attempt) {
            XSync(mDisplay, False);
            const int pointer = XGrabPointer(mDisplay, mSelf, False,
                                             ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                                             GrabModeAsync, None, None, CurrentTime);
            if (pointer == GrabSuccess) {
                // The keyboard grab lets Escape reach this connection while the pointer is
                // elsewhere.
                XGrabKeyboard(mDisplay, mSelf, False, GrabModeAsync, GrabModeAsync, CurrentTime);
                XFlush(mDisplay);
                return true;
            }
            struct timespec pause{0, 10'000'000};
            nanosleep(&pause, nullptr);
        }
        return false;
    }

    // All exits of Run pass through here. XSync makes the server handle the ungrabs and the
    // window's destruction before the result goes back to the caller.
    HResult Finish(HResult r) {
        XUngrabKeyboard(mDisplay, CurrentTime);
        XUngrabPointer(mDisplay, CurrentTime);
        XDestroyWindow(mDisplay, mSelf);
        XSync(mDisplay, False);
        return r;
    }

    // The XDND-aware top-level window under the pointer (0 when none) and whether a
    // window of this process is there.
    ::Window AwareUnderPointer(long& version, bool& ours) {
        // The walk goes down from the root through the child under the pointer at each level. It
        // stops at the first window of this process (ours, no XDND target) or at the first window
        // carrying XdndAware. The version is that property's first atom value; an empty property
        // gives 0, which Move rejects.
        ours = false;
        ::Window from = mRoot, at = mRoot;
        int cx = 0, cy = 0;
        while (at) {
            if (at != mRoot && WindowFromNative(at)) {
                ours = true;
                return 0;
            }
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (at != mRoot &&
                XGetWindowProperty(mDisplay, at, mDnd.aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after,
                                   &data) == Success &&
                data) {
                version = count ? static_cast<long>(*reinterpret_cast<Atom*>(data)) : 0;
                XFree(data);
                return at;
            }
            if (data)
                XFree(data);
            ::Window child = 0;
            // A zero child means the pointer has no deeper window, and the walk ends with nothing
            // found.
            if (!XTranslateCoordinates(mDisplay, from, at, mX, mY, &cx, &cy, &child))
                return 0;
            (void)cx, (void)cy;
            from = at;
            at = child;
        }
        return 0;
    }

    void Send(::Window to, Atom type, long l1, long l2, long l3, long l4) {
        x11::SendXdndMessage(mDisplay, to, type, static_cast<long>(mSelf), l1, l2, l3, l4);
    }

    void SendPosition() {
        // Root x goes in the high 16 bits and y in the low 16 bits: (300, 200) gives 0x012C00C8.
        // l[3] holds the last event time and l[4] the requested action.
        Send(mTarget, mDnd.position, 0, (static_cast<long>(mX) << 16) | (mY & 0xFFFF), static_cast<long>(mTime),
             static_cast<long>(mAction));
        mStatusPending = true;
        mPositionWaiting = false;
    }

    // The accept and pending flags are cleared with the target, so the next target starts without
    // a stale Status.
    void LeaveTarget() {
        if (mTarget)
            Send(mTarget, mDnd.leave, 0, 0, 0, 0);
        mTarget = 0;
        mAccepted = false;
        mStatusPending = mPositionWaiting = false;
    }

    void LeaveAll() {
        LeaveTarget();
        if (mOverLocal)
            mLocal.Leave();
        mOverLocal = false;
    }

    // There are three cases. Over a window of this process, OLE targets get the calls. Over an
    // XDND-aware window with something to offer, Enter and Position are sent. Elsewhere nothing is
    // sent and feedback is none.
    void Move() {
        long version = 0;
        bool ours = false;
        ::Window aware = AwareUnderPointer(version, ours);
        if (ours) {
            LeaveTarget();
            mOverLocal = true;
            mSource->GiveFeedback(mLocal.Over(PointL{mX, mY}, KeyState()));
            return;
        }
        if (mOverLocal) {
            mLocal.Leave();
            mOverLocal = false;
        }
        if (mTypes.empty() || version < 3)
            aware = 0;  // nothing to offer, or a protocol too old to speak
        if (aware != mTarget) {
            LeaveTarget();
            mTarget = aware;
            if (mTarget) {
                mVersion = std::min(version, kXdndVersion);
                // In l[1], the version sits in the top byte, and bit 0 tells the target to read
                // XdndTypeList when more than three types are offered. Here mTypes holds exactly
                // three, so the bit stays clear and l[2..4] carry them all.
                Send(mTarget, mDnd.enter, (mVersion << 24) | (mTypes.size() > 3 ? 1 : 0), static_cast<long>(mTypes[0]),
                     static_cast<long>(mTypes[1]), static_cast<long>(mTypes[2]));
            }
        }
        if (mTarget) {
            if (mStatusPending)
                mPositionWaiting = true;
            else
                SendPosition();
        }
        // Feedback shows the action's effect only while the target's latest Status accepted.
        mSource->GiveFeedback(mTarget && mAccepted ? mEffectOfAction : kDropEffectNone);
    }

    void OnClientMessage(const XClientMessageEvent& m) {
        // Only a Status from the current target counts, so a late one from a window just left is
        // ignored. Bit 0 of l[1] is the accept flag.
        if (m.message_type == mDnd.status && static_cast<::Window>(m.data.l[0]) == mTarget) {
            mAccepted = (m.data.l[1] & 1) != 0;
            mStatusPending = false;
        } else if (m.message_type == mDnd.finished && static_cast<::Window>(m.data.l[0]) == mDropTarget) {
            mFinishedSeen = true;
            // Before version 5, Finished carries no accept flag, so its arrival counts as
            // acceptance.
            mFinishedAccepted = mVersion < 5 || (m.data.l[1] & 1) != 0;
        }
    }

    void Answer(const XSelectionRequestEvent& r) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        reply.xselection.property = None;
        const Atom property = r.property != None ? r.property : r.target;  // obsolete clients
        if (r.selection == mDnd.selection && !mTypes.empty()) {
            // The TARGETS answer lists the three offered types plus TARGETS itself.
            if (r.target == mTargets) {
                std::vector<Atom> all = mTypes;
                all.push_back(mTargets);
                XChangeProperty(mDisplay, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(all.data()), static_cast<int>(all.size()));
                reply.xselection.property = property;
            } else if (r.target == mTypes[0] || r.target == mTypes[1] || r.target == mTypes[2]) {
                // mTypes[0] is text/uri-list. The two UTF-8 text types get the same
                // newline-separated paths, stored as 8-bit data typed as the requested target.
                const std::string& bytes = r.target == mTypes[0] ? mUriList : mText;
                XChangeProperty(mDisplay, r.requestor, property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
                reply.xselection.property = property;
            }
        }
        // A reply is always sent. A property of None tells the requestor the target or selection
        // was refused.
        XSendEvent(mDisplay, r.requestor, False, NoEventMask, &reply);
        XFlush(mDisplay);
    }

    // Runs the connection's events (answering requests) until done() or the time is up.
    template <typename Done>
    bool Await(Done done, int milliseconds) {
        // The deadline uses the steady clock. The wait returns false once it passes with done()
        // still false. Pointer and key events that arrive meanwhile are read and dropped.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            while (XPending(mDisplay) > 0 && !done()) {
                XEvent e;
                XNextEvent(mDisplay, &e);
                if (e.type == SelectionRequest)
                    Answer(e.xselectionrequest);
                else if (e.type == ClientMessage)
                    OnClientMessage(e.xclient);
            }
            if (!done()) {
                pollfd p{ConnectionNumber(mDisplay), POLLIN, 0};
                (void)poll(&p, 1, 20);
            }
        }
        return true;
    }

    HResult DropHere(uint32_t* effect) {
        *effect = kDropEffectNone;
        // Moving again sends the drop where the button was let go and, for XDND, sends a last
        // Position whose Status decides below.
        Move();  // where the button was let go
        if (mOverLocal) {
            mOverLocal = false;
            // The local target's Drop fills effect; its bool picks the result.
            return mLocal.Drop(PointL{mX, mY}, KeyState(), effect) ? kDragDropSDrop : kDragDropSCancel;
        }
        if (!mTarget)
            return kDragDropSCancel;
        // The target's answer to the last position decides.
        if (!Await([&] { return !mStatusPending; }, 2000) || !mAccepted) {
            LeaveTarget();
            return kDragDropSCancel;
        }
        // mDropTarget keeps the window after mTarget is cleared. Finished is matched against it,
        // and a late Status no longer matches anything.
        mDropTarget = mTarget;
        Send(mTarget, mDnd.drop, 0, static_cast<long>(mTime), 0, 0);
        mTarget = 0;
        // The target fetches the data meanwhile; Finished says whether it took it.
        if (!Await([&] { return mFinishedSeen; }, 10000) || !mFinishedAccepted)
            return kDragDropSDrop;  // dropped, but the target did not take it: no effect
        *effect = mEffectOfAction;
        return kDragDropSDrop;
    }

    ::Display* mDisplay;
    IDropSource* mSource;
    DragLocalTargets& mLocal;
    ::Window mRoot = 0, mSelf = 0;
    std::string mUriList, mText;
    std::vector<Atom> mTypes;
    x11::DndAtoms mDnd{};
    Atom mAction = 0, mTargets = 0;
    uint32_t mEffectOfAction = kDropEffectCopy;
    int mX = 0, mY = 0;
    unsigned mMask = 0;
    // The time stays CurrentTime until the first pointer event updates it.
    Time mTime = CurrentTime;
    bool mOverLocal = false;
    ::Window mTarget = 0, mDropTarget = 0;
    long mVersion = kXdndVersion;
    bool mAccepted = false, mStatusPending = false, mPositionWaiting = false;
    bool mFinishedSeen = false, mFinishedAccepted = false;
};

// Each drag opens a connection of its own and closes it on every path. An exception thrown while
// building or running the drag is reported as kEOutOfMemory.
HResult X11DoDragDrop(IDataObject* data, IDropSource* source, uint32_t allowed, uint32_t* effect,
                      DragLocalTargets& local) {
    ::Display* d = XOpenDisplay(nullptr);
    if (!d)
        return kDragDropSCancel;
    HResult r = kDragDropSCancel;
    try {
        Drag drag(d, data, source, allowed, local);
        r = drag.Run(effect);
    } catch (const std::exception&) {
        r = kEOutOfMemory;
    }
    XCloseDisplay(d);
    return r;
}

// The comma expression registers the drag function during static initialisation and keeps a value
// that nothing reads.
[[maybe_unused]] const bool gRegistered = (SetDisplayDrag(&X11DoDragDrop), true);

}  // namespace

}  // namespace kvplat
