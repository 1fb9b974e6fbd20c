// shell/library/Utils/KUWindowTimer.h: periodic callbacks on the calling thread through a
// hidden window's timer, and small application functions: is a program running, bring
// this process's main window to the front, reveal a file, open a document or address.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/FM/KCStPath.h"
#include "foundation/KVBuild.h"
#include "platform/Windows.h"

KV_BEGIN_NAMESPACE
namespace Utils {

#if KV_BUILD == 15

/// KTTimerCallback: what a window timer calls, with the user data given at its start.
using KTTimerCallback = void (*)(void* userData);

/// KTTimerRef: one running window timer.
/// Owner: made by StartWindowTimer on the heap, owned by the caller until it hands it
///        back to StopWindowTimer, which frees it.
struct KTTimerRef {
    KTTimerCallback callback = nullptr;
    void* userData = nullptr;
    kvplat::WindowHandle window = nullptr;  // the hidden timer window
    uintptr_t timerId = 0;                  // what SetTimer returned
};

/// StartWindowTimer: calls callback(userData) every `seconds` (truncated to whole
/// milliseconds) on the calling thread, while that thread dispatches messages. The timer
/// lives in a hidden window of the class "KorvelWindowClassForSetTimer_kvKorvelV15_10_46_<n>",
/// where n is a module-wide index (from 0) raised only when a class cannot make windows.
/// Errors:  0, or -7 (eSomeThingNotInitailzed) when no timer window could be made (100
///          indices tried); timer is written only on success.
/// Threads: [any thread that runs a message loop]; the callbacks come on that thread.
///          The class index is a plain module-wide variable: one thread at a time.
int StartWindowTimer(double seconds, KTTimerCallback callback, void* userData, KTTimerRef*& timer);

/// StopWindowTimer: stops the timer, destroys its window, unregisters its class (which
/// stays while other timer windows of the class exist), frees the record and sets timer
/// to null. Null: nothing. Returns 0. No callback of the timer comes afterwards.
/// Threads: [the thread that started the timer].
int StopWindowTimer(KTTimerRef*& timer);

/// IsApplicationRunning: a running process's executable file name equals name (exact) or
/// contains it (an empty name matches any process); both respect case. False when none
/// matches or the processes cannot be listed. [any thread]
bool IsApplicationRunning(const char* name, bool exact);

/// BringApplicationToFront: puts this process's main window (as FindMainWindow finds
/// it) on top of all others and makes it the foreground window, then lets other windows
/// above it again. Returns the last step's result: 1 on success, 0 (no main window...).
/// [the thread that owns the main window]
int BringApplicationToFront();

/// RevealInExplorer: shows the folder holding the file in the desktop's file manager.
/// -1 when the file manager cannot be started, else 0. [any thread]
int RevealInExplorer(const FM::KCStPath& file);

/// OpenWithShell: opens a document, a folder or a web address (UTF-8, not zero-ended:
/// length bytes) with the program the desktop associates with it, without waiting. A
/// program given as the text is never run.
/// Errors:  0; the converted system error of the refusal: -1002 for a target that is not
///          there (or no opener), -1 for a program or an address of an unknown scheme.
/// Threads: [any thread].
int OpenWithShell(const char* text, size_t length);

#endif

}  // namespace Utils
KV_END_NAMESPACE
