// platform/WindowExtras.cpp: properties, subclassing, placement, ancestry, frames,
// asynchronous show and the mouse capture.
#include "platform/WindowExtras.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Errors.h"
#include "platform/Threads.h"

namespace kvplat {
namespace {

// The handle's bits serve as the table key; Prune and GetCapture turn keys back into handles.
uintptr_t Key(WindowHandle h) { return reinterpret_cast<uintptr_t>(h); }

// Lower-cases byte by byte with std::tolower, so "MyProp" and "MYPROP" share an entry. A null name
// folds to the empty string.
std::string Folded(const char* name) {
    std::string s = name ? name : "";
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One installed pair with its reference data; proc and id together identify it.
struct Subclass {
    SubclassProc proc;
    uintptr_t id;
    uintptr_t refData;
};

struct Chain {
    // The window procedure found when the first pair was installed; calls go there after the last
    // entry.
    WindowProc original = nullptr;
    std::vector<Subclass> entries;  // newest first
};

// Run copies what it needs and unlocks before calling any procedure. A procedure may therefore add
// or remove subclasses without deadlocking on this non-recursive mutex.
struct Tables {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::map<std::string, void*>> props;  // guarded by mutex
    std::unordered_map<uintptr_t, Chain> chains;                         // guarded by mutex
    uintptr_t capture = 0;                                               // guarded by mutex
};

Tables& T() {
    // Allocated once and never deleted, so the tables stay usable from code that runs during
    // static destruction. The function-local static makes the first initialization thread-safe.
    static Tables* t = new Tables;
    return *t;
}

// Drops the entries of windows that no longer exist. Mutex held.
template <typename Map>
void Prune(Map& map) {
    // erase returns the following iterator, so each entry is visited once. Pruning runs on every
    // SetProp and SetWindowSubclass, so entries of destroyed windows do not pile up.
    for (auto it = map.begin(); it != map.end();)
        it = IsWindow(reinterpret_cast<WindowHandle>(it->first)) ? std::next(it) : map.erase(it);
}

// Where the calling thread is in a window's subclass chain.
struct Position {
    uintptr_t window;
    size_t next;  // index of the entry DefSubclassProc calls next
};
// A stack per thread. A procedure may send another message to the same or another window, and each
// nested dispatch pushes its own position; DefSubclassProc uses the most recent one for the
// window.
thread_local std::vector<Position> tPositions;

LResult Run(WindowHandle window, size_t index, uint32_t message, WParam wParam, LParam lParam) {
    // The entry and the original procedure are copied under the lock and called after it is
    // released. With entries [B, A], a message reaches B at index 0 with position 1. B's
    // DefSubclassProc runs A at 1 with position 2. A's DefSubclassProc finds index 2 past the end
    // and calls the original procedure.
    Subclass entry{};
    WindowProc original = nullptr;
    bool isEntry = false;
    {
        std::lock_guard<std::mutex> lock(T().mutex);
        auto it = T().chains.find(Key(window));
        // No chain, for example one removed meanwhile: the default procedure answers.
        if (it == T().chains.end())
            return DefWindowProc(window, message, wParam, lParam);
        original = it->second.original;
        if (index < it->second.entries.size()) {
            entry = it->second.entries[index];
            isEntry = true;
        }
    }
    if (!isEntry)
        return CallWindowProc(original, window, message, wParam, lParam);
    tPositions.push_back({Key(window), index + 1});
    LResult r = entry.proc(window, message, wParam, lParam, entry.id, entry.refData);
    tPositions.pop_back();
    return r;
}

LResult Trampoline(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    // Removing the chain only after the message has passed through every procedure lets all of
    // them see kWmNcDestroy; no entries remain for the destroyed window afterwards.
    LResult r = Run(window, 0, message, wParam, lParam);
    if (message == kWmNcDestroy) {
        std::lock_guard<std::mutex> lock(T().mutex);
        T().chains.erase(Key(window));
    }
    return r;
}

}  // namespace

// ----- properties -----

bool SetProp(WindowHandle window, const char* name, void* value) noexcept {
    // A null name gets kErrInvalidParameter even when the window is invalid too.
    if (!IsWindow(window) || !name) {
        SetLastError(name ? kErrInvalidWindowHandle : kErrInvalidParameter);
        return false;
    }
    try {
        std::lock_guard<std::mutex> lock(T().mutex);
        Prune(T().props);
        // operator[] creates the window's map and the name's entry on first use, and otherwise
        // overwrites the earlier value. An allocation failure lands in the catch as
        // kErrNotEnoughMemory.
        T().props[Key(window)][Folded(name)] = value;
        return true;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

void* GetProp(WindowHandle window, const char* name) noexcept {
    // Folding allocates a string and can throw. A window without properties, an invalid one
    // included, gives null without setting an error.
    try {
        std::lock_guard<std::mutex> lock(T().mutex);
        auto it = T().props.find(Key(window));
        if (it == T().props.end() || !name)
            return nullptr;
        auto p = it->second.find(Folded(name));
        return p == it->second.end() ? nullptr : p->second;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void* RemoveProp(WindowHandle window, const char* name) noexcept {
    try {
        std::lock_guard<std::mutex> lock(T().mutex);
        auto it = T().props.find(Key(window));
        if (it == T().props.end() || !name)
            return nullptr;
        auto p = it->second.find(Folded(name));
        if (p == it->second.end())
            return nullptr;
        void* v = p->second;
        it->second.erase(p);
        return v;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// ----- subclassing -----

bool SetWindowSubclass(WindowHandle window, SubclassProc proc, uintptr_t id, uintptr_t refData) noexcept {
    if (!proc) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    // A zero owner means the handle names no window; false is returned without an error being set
    // here.
    uint32_t owner = GetWindowThreadProcessId(window, nullptr);
    if (!owner)
        return false;
    if (owner != GetCurrentThreadId()) {
        SetLastError(kErrAccessDenied);
        return false;
    }
    try {
        std::lock_guard<std::mutex> lock(T().mutex);
        Prune(T().chains);
        // try_emplace inserts an empty chain only when none exists, and fresh reports whether it
        // did.
        auto [it, fresh] = T().chains.try_emplace(Key(window));
        Chain& c = it->second;
        // An installed pair keeps its position and only takes the new reference data.
        for (auto& e : c.entries)
            if (e.proc == proc && e.id == id) {
                e.refData = refData;
                return true;
            }
        // Inserting at the front makes the newest pair index 0, which Trampoline runs first.
        c.entries.insert(c.entries.begin(), Subclass{proc, id, refData});
        if (fresh) {
            // The original procedure is read only for a new chain, because read later it would
            // already be Trampoline.
            c.original = reinterpret_cast<WindowProc>(GetWindowLongPtr(window, kGwlpWndProc));
            SetWindowLongPtr(window, kGwlpWndProc, reinterpret_cast<intptr_t>(&Trampoline));
        }
        return true;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

bool RemoveWindowSubclass(WindowHandle window, SubclassProc proc, uintptr_t id) noexcept {
    std::lock_guard<std::mutex> lock(T().mutex);
    auto it = T().chains.find(Key(window));
    if (it == T().chains.end())
        return false;
    auto& v = it->second.entries;
    auto e = std::find_if(v.begin(), v.end(), [&](const Subclass& s) { return s.proc == proc && s.id == id; });
    if (e == v.end())
        return false;
    v.erase(e);
    if (v.empty()) {
        // The original procedure goes back only while Trampoline is still installed, so a
        // procedure set since then is left in place. The chain is dropped either way.
        if (IsWindow(window) &&
            GetWindowLongPtr(window, kGwlpWndProc) == reinterpret_cast<intptr_t>(&Trampoline))
            SetWindowLongPtr(window, kGwlpWndProc, reinterpret_cast<intptr_t>(it->second.original));
        T().chains.erase(it);
    }
    return true;
}

bool GetWindowSubclass(WindowHandle window, SubclassProc proc, uintptr_t id, uintptr_t* refData) noexcept {
    std::lock_guard<std::mutex> lock(T().mutex);
    auto it = T().chains.find(Key(window));
    if (it == T().chains.end())
        return false;
    for (auto& e : it->second.entries)
        if (e.proc == proc && e.id == id) {
            if (refData)
                *refData = e.refData;
            return true;
        }
    return false;
}

LResult DefSubclassProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    // Searching from the back finds the innermost dispatch for this window. Outside any dispatch,
    // SIZE_MAX lies past every entry, so Run calls the original procedure.
    for (auto it = tPositions.rbegin(); it != tPositions.rend(); ++it)
        if (it->window == Key(window))
            return Run(window, it->next, message, wParam, lParam);
    return Run(window, SIZE_MAX, message, wParam, lParam);
}

// ----- placement, ancestry, order -----

bool GetWindowPlacement(WindowHandle window, WindowPlacement* placement) noexcept {
    if (!placement) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    Rect r;
    if (!GetWindowRect(window, &r))
        return false;
    if (WindowHandle parent = GetParent(window);
        parent && (GetWindowLongPtr(window, kGwlStyle) & kWsChild)) {
        // A child's screen rectangle is moved into the parent's client coordinates. At screen
        // (150, 120) with the parent's client origin at (100, 100), left and top become (50, 20).
        Point origin{0, 0};
        ClientToScreen(parent, &origin);
        r = {r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
    }
    placement->flags = 0;
    // Only two show states are reported, and the minimized and maximized positions are given as
    // -1.
    placement->showCommand = IsWindowVisible(window) ? kSwShowNormal : kSwHide;
    placement->minPosition = {-1, -1};
    placement->maxPosition = {-1, -1};
    placement->normalPosition = r;
    return true;
}

bool SetWindowPlacement(WindowHandle window, const WindowPlacement* placement) noexcept {
    // length must equal sizeof(WindowPlacement), which the member initializer sets.
    if (!placement || placement->length != sizeof(WindowPlacement)) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    // Only normalPosition is applied: {10, 20, 110, 220} moves the window to (10, 20) at 100 by
    // 200, with its Z order and activation unchanged.
    const Rect& r = placement->normalPosition;
    return SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                        kSwpNoZOrder | kSwpNoActivate);
}

WindowHandle GetAncestor(WindowHandle window, uint32_t flags) noexcept {
    if (!IsWindow(window)) {
        SetLastError(kErrInvalidWindowHandle);
        return nullptr;
    }
    auto isChild = [](WindowHandle w) { return (GetWindowLongPtr(w, kGwlStyle) & kWsChild) != 0; };
    // A top-level window has no parent here, even when it has an owner.
    if (flags == kGaParent)
        return isChild(window) ? GetParent(window) : nullptr;
    WindowHandle root = window;
    // Climbs while the window has the child style and a parent. kGaRoot stops here, and any flag
    // other than kGaParent and kGaRootOwner acts like it.
    while (isChild(root) && GetParent(root))
        root = GetParent(root);
    // kGaRootOwner then follows owners until one has none.
    if (flags == kGaRootOwner)
        while (WindowHandle owner = GetWindow(root, kGwOwner))
            root = owner;
    return root;
}

namespace {
// The direct children of parent, top first (the newest child is on top).
std::vector<WindowHandle> Children(WindowHandle parent) {
    std::vector<WindowHandle> all;
    // The captureless lambda converts to a plain callback; the vector's address travels through
    // the LParam.
    EnumChildWindows(
        parent,
        [](WindowHandle w, LParam p) {
            reinterpret_cast<std::vector<WindowHandle>*>(p)->push_back(w);
            return true;
        },
        reinterpret_cast<LParam>(&all));
    std::vector<WindowHandle> direct;
    // Keeps only windows whose parent is parent and that carry the child style.
    for (WindowHandle w : all)
        if (GetParent(w) == parent && (GetWindowLongPtr(w, kGwlStyle) & kWsChild))
            direct.push_back(w);
    // Sorted by handle value, largest first.
    std::sort(direct.begin(), direct.end(), [](WindowHandle a, WindowHandle b) { return Key(a) > Key(b); });
    return direct;
}

std::vector<WindowHandle> TopLevel() {
    std::vector<WindowHandle> list;
    EnumWindows(
        [](WindowHandle w, LParam p) {
            reinterpret_cast<std::vector<WindowHandle>*>(p)->push_back(w);
            return true;
        },
        reinterpret_cast<LParam>(&list));
    return list;
}
}  // namespace

WindowHandle GetTopWindow(WindowHandle window) noexcept {
    try {
        // A null window selects the top-level list, in the order EnumWindows reports it.
        auto list = window ? Children(window) : TopLevel();
        return list.empty() ? nullptr : list.front();
    } catch (const std::exception&) {
        return nullptr;
    }
}

WindowHandle GetNextWindow(WindowHandle window, uint32_t direction) noexcept {
    try {
        if (!IsWindow(window)) {
            SetLastError(kErrInvalidWindowHandle);
            return nullptr;
        }
        bool child = (GetWindowLongPtr(window, kGwlStyle) & kWsChild) != 0;
        // Siblings come from the same lists GetTopWindow uses, so "next" means later in that list.
        auto list = child ? Children(GetParent(window)) : TopLevel();
        auto it = std::find(list.begin(), list.end(), window);
        if (it == list.end())
            return nullptr;
        // Any direction other than kGwHwndNext is treated as previous; at either end of the list
        // the result is null.
        if (direction == kGwHwndNext)
            return std::next(it) == list.end() ? nullptr : *std::next(it);
        return it == list.begin() ? nullptr : *std::prev(it);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// ----- DPI and frames -----

bool AreDpiAwarenessContextsEqual(DpiAwarenessContext a, DpiAwarenessContext b) noexcept { return a == b; }

bool EnableNonClientDpiScaling(WindowHandle) noexcept { return true; }

bool AdjustWindowRect(Rect* rect, uint32_t style, bool menu) noexcept {
    return AdjustWindowRectEx(rect, style, menu, 0);
}

bool AdjustWindowRectEx(Rect* rect, uint32_t, bool, uint32_t) noexcept {
    if (!rect) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    return true;
}

bool AdjustWindowRectExForDpi(Rect* rect, uint32_t style, bool menu, uint32_t exStyle, uint32_t) noexcept {
    return AdjustWindowRectEx(rect, style, menu, exStyle);
}

// ----- showing and capture -----

bool ShowWindowAsync(WindowHandle window, int command) noexcept {
    if (!IsWindow(window)) {
        SetLastError(kErrInvalidWindowHandle);
        return false;
    }
    // ShowWindow's return value is not passed on; success depends only on the handle check.
    ShowWindow(window, command);
    return true;
}

WindowHandle SetCapture(WindowHandle window) noexcept {
    uint32_t owner = GetWindowThreadProcessId(window, nullptr);
    // Only the owning thread may capture. A handle that names no window returns null without an
    // error set here.
    if (!owner || owner != GetCurrentThreadId()) {
        if (owner)
            SetLastError(kErrAccessDenied);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(T().mutex);
    uintptr_t old = T().capture;
    T().capture = Key(window);
    return reinterpret_cast<WindowHandle>(old);
}

WindowHandle GetCapture() noexcept {
    std::lock_guard<std::mutex> lock(T().mutex);
    // A capture window destroyed since it was set is cleared here, on read, rather than when it
    // was destroyed.
    if (T().capture && !IsWindow(reinterpret_cast<WindowHandle>(T().capture)))
        T().capture = 0;
    return reinterpret_cast<WindowHandle>(T().capture);
}

bool ReleaseCapture() noexcept {
    std::lock_guard<std::mutex> lock(T().mutex);
    // Clears any capture, whichever thread set it, and always returns true.
    T().capture = 0;
    return true;
}

}  // namespace kvplat
