// platform/Input.cpp: key states, key translation, keyboard hooks and input settings.
#include "platform/Input.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/Errors.h"
#include "platform/Threads.h"

namespace kvplat {
namespace {

struct Hook {
    HookHandle handle;
    uint32_t threadId;
    HookProc proc;
    int kind;  // kWhKeyboard or kWhCbt
};

struct State {
    std::mutex mutex;
    std::array<uint8_t, 256> keys{};  // bit 7 down, bit 0 toggled; guarded by mutex
    std::vector<Hook> hooks;          // newest first; guarded by mutex
    HookHandle nextHook = 0x5000;     // guarded by mutex
    std::atomic<uint32_t> wheelLines{3};
};

// Created on first use and never deleted, so calls made while static objects are being destroyed
// still find it.
State& S() {
    static State* s = new State;
    return *s;
}

// Per thread, so each thread sees only the value it set through TestSetMessageExtraInfo.
thread_local intptr_t tExtraInfo = 0;

// A thread's hooks of one kind, newest first, as they stood when an event started to
// run them; CallNextHookEx walks this copy, so a hook that removes itself can still hand
// the event on.
struct Run {
    std::vector<Hook> chain;
    size_t index = 0;  // of the hook running now
};
// Stack of the runs active on this thread, innermost last; a hook that starts another key stroke
// pushes a second run, and CallNextHookEx continues the innermost one.
thread_local std::vector<Run*> tRuns;

// Copies the matching hooks under the lock and returns the copy, newest first, so the hook
// procedures are later called without the mutex held and may install or remove hooks themselves.
std::vector<Hook> ChainOf(uint32_t threadId, int kind) {
    std::lock_guard<std::mutex> lock(S().mutex);
    std::vector<Hook> chain;
    for (const Hook& h : S().hooks)
        if (h.threadId == threadId && h.kind == kind)
            chain.push_back(h);
    return chain;
}

// Runs the chain from `index` on.
LResult RunFrom(Run& run, size_t index, int code, WParam wParam, LParam lParam) {
    // Past the last hook the event is unanswered and the result is 0, which KeyStroke treats as
    // deliver.
    if (index >= run.chain.size())
        return 0;
    // The run's index is saved and restored because CallNextHookEx reenters RunFrom on the same
    // run: with three hooks, hook 0 calls the next one, the index becomes 1, and when hook 1
    // returns it goes back to 0 before hook 0 resumes.
    const size_t saved = run.index;
    run.index = index;
    tRuns.push_back(&run);
    LResult r = run.chain[index].proc(code, wParam, lParam);
    tRuns.pop_back();
    run.index = saved;
    return r;
}

}  // namespace

int16_t GetKeyState(int virtualKey) noexcept {
    // Keys outside 0-255 report 0: up and not toggled.
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    std::lock_guard<std::mutex> lock(S().mutex);
    uint8_t k = S().keys[static_cast<size_t>(virtualKey)];
    // Down sets bit 15, so the int16 result is negative; e.g. a stored 0x81 (down, toggled)
    // becomes 0x8001.
    return static_cast<int16_t>(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

uint32_t MapVirtualKey(uint32_t code, uint32_t mapType) noexcept {
    // Only the key-to-character mapping is handled; kMapVkVkToVsc and kMapVkVscToVk give 0.
    if (mapType != kMapVkVkToChar)
        return 0;
    // Letter and digit keys share their values with the upper-case ASCII characters, so they map
    // to themselves.
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z'))
        return code;
    // Keypad digits map to ASCII digits: kVkNumpad0 + 7 gives '7'.
    if (code >= static_cast<uint32_t>(kVkNumpad0) && code <= static_cast<uint32_t>(kVkNumpad0) + 9)
        return '0' + (code - kVkNumpad0);
    switch (code) {
    case kVkBack: return 8;
    case kVkTab: return 9;
    case kVkReturn: return 13;
    case kVkEscape: return 27;
    case kVkSpace: return ' ';
    case 0x6A: return '*';
    case 0x6B: return '+';
    case 0x6D: return '-';
    case 0x6E: return '.';
    case 0x6F: return '/';
    case 0xBA: return ';';
    case 0xBB: return '=';
    case 0xBC: return ',';
    case 0xBD: return '-';
    case 0xBE: return '.';
    case 0xBF: return '/';
    case 0xC0: return '`';
    case 0xDB: return '[';
    case 0xDC: return '\\';
    case 0xDD: return ']';
    case 0xDE: return '\'';
    default: return 0;
    }
}

HookHandle SetWindowsHookEx(int kind, HookProc proc, const void*, uint32_t threadId) noexcept {
    // kind is checked first, so an unknown kind with a null proc reports kErrInvalidHookFilter.
    const bool known = kind == kWhKeyboard || kind == kWhCbt;
    if (!known || !proc) {
        SetLastError(!known ? kErrInvalidHookFilter : kErrInvalidParameter);
        return 0;
    }
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        HookHandle h = S().nextHook++;
        // Inserting at the front keeps the newest hook first, the order ChainOf copies and RunFrom
        // walks; threadId 0 becomes the calling thread.
        S().hooks.insert(S().hooks.begin(), Hook{h, threadId ? threadId : GetCurrentThreadId(), proc, kind});
        return h;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return 0;
    }
}

bool UnhookWindowsHookEx(HookHandle hook) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto& v = S().hooks;
    // Handles are unique, so at most one hook is removed; a run already under way keeps its own
    // copy and can still hand the event on past it.
    auto it = std::find_if(v.begin(), v.end(), [&](const Hook& h) { return h.handle == hook; });
    if (it == v.end()) {
        SetLastError(kErrHookNotInstalled);
        return false;
    }
    v.erase(it);
    return true;
}

LResult CallNextHookEx(HookHandle, int code, WParam wParam, LParam lParam) {
    // Outside any hook procedure on this thread there is no chain to continue.
    if (tRuns.empty())
        return 0;
    Run& run = *tRuns.back();
    return RunFrom(run, run.index + 1, code, wParam, lParam);
}

int TestKeyboardHookCount(uint32_t threadId) noexcept {
    if (!threadId)
        threadId = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(S().mutex);
    // Only keyboard hooks count, not CBT hooks of the same thread.
    return static_cast<int>(
        std::count_if(S().hooks.begin(), S().hooks.end(), [&](const Hook& h) { return h.threadId == threadId && h.kind == kWhKeyboard; }));
}

intptr_t GetMessageExtraInfo() noexcept { return tExtraInfo; }

intptr_t TestSetMessageExtraInfo(intptr_t value) noexcept {
    intptr_t old = tExtraInfo;
    tExtraInfo = value;
    return old;
}

bool SystemParametersInfo(uint32_t action, uint32_t uiParam, void* out, uint32_t) noexcept {
    // A get with a null out falls through to the parameter error.
    if (action == kSpiGetWheelScrollLines && out) {
        *static_cast<uint32_t*>(out) = S().wheelLines.load();
        return true;
    }
    if (action == kSpiSetWheelScrollLines) {
        S().wheelLines = uiParam;
        return true;
    }
    SetLastError(kErrInvalidParameter);
    return false;
}

void TestSetKeyDown(int virtualKey, bool down) noexcept {
    if (virtualKey < 0 || virtualKey > 255)
        return;
    std::lock_guard<std::mutex> lock(S().mutex);
    uint8_t& k = S().keys[static_cast<size_t>(virtualKey)];
    // The toggle flips only when the key goes from up to down, so a repeated down while held
    // leaves it: from 0, a press gives 0x81, a release 0x01, the next press 0x80.
    if (down && !(k & 0x80))
        k ^= 1;  // each press toggles
    k = static_cast<uint8_t>(down ? (k | 0x80) : (k & ~0x80));
}

void TestReleaseAllKeys() noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().keys.fill(0);
}

bool TestPressKey(int virtualKey, bool down) noexcept { return KeyStroke(virtualKey, down); }

uint32_t MouseKeyFlags(uint32_t buttons) noexcept {
    // Keeps only the left, right and middle button bits; e.g. buttons 1 with Shift down gives 5.
    uint32_t flags = buttons & 0x13u;
    if (GetKeyState(kVkShift) < 0)
        flags |= 4;
    if (GetKeyState(kVkControl) < 0)
        flags |= 8;
    return flags;
}

bool KeyStroke(int virtualKey, bool down) noexcept {
    // Read before the state changes so bit 30 can report the previous state.
    const bool wasDown = GetKeyState(virtualKey) < 0;
    TestSetKeyDown(virtualKey, down);
    // Key-stroke flags: repeat count 1, bit 29 with Alt, bit 30 the previous state, bit 31
    // a release.
    const bool alt = GetKeyState(kVkMenu) < 0 || virtualKey == kVkMenu;
    uint32_t flags = 1u | (alt ? 1u << 29 : 0u) | (wasDown ? 1u << 30 : 0u) | (down ? 0u : 1u << 31);
    // Through int32_t, so a release, with bit 31 set, becomes a negative LParam; a press with
    // nothing down gives 1, its release 1 | 1<<30 | 1<<31.
    LParam lParam = static_cast<LParam>(static_cast<int32_t>(flags));
    try {
        // The key state has already changed here, so hooks that call GetKeyState see the new
        // state.
        Run run{ChainOf(GetCurrentThreadId(), kWhKeyboard), 0};
        // Any non-zero answer swallows the key: nothing is posted and false is returned.
        if (RunFrom(run, 0, kHcAction, static_cast<WParam>(virtualKey), lParam))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    // Alt with Control held gives the plain key messages; releasing Alt itself still counts as
    // Alt, since alt includes virtualKey == kVkMenu.
    const bool system = alt && GetKeyState(kVkControl) >= 0;
    uint32_t message = down ? (system ? kWmSysKeyDown : kWmKeyDown) : (system ? kWmSysKeyUp : kWmKeyUp);
    WindowHandle focus = GetFocus();
    // With no focus window the key is not delivered; otherwise the result is whether the post
    // succeeded.
    return focus && PostMessage(focus, message, static_cast<WParam>(virtualKey), lParam);
}

LResult RunCbtHooks(int code, WParam wParam, LParam lParam) {
    try {
        // Same snapshot and walk as for keyboard hooks; an allocation failure counts as no hook
        // answering.
        Run run{ChainOf(GetCurrentThreadId(), kWhCbt), 0};
        return RunFrom(run, 0, code, wParam, lParam);
    } catch (const std::exception&) {
        return 0;
    }
}

void TestResetInput() noexcept {
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        S().keys.fill(0);
        S().hooks.clear();
    }
    // tExtraInfo is per thread, so only the calling thread's value is reset.
    tExtraInfo = 0;
    S().wheelLines = 3;
}

}  // namespace kvplat
