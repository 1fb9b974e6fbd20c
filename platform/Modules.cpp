// platform/Modules.cpp: modules through dlopen, with Windows load counts and name rules.
#include "platform/Modules.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace kvplat {

namespace {

// One entry per module loaded through this layer, keyed by its link-map handle. count is the
// Windows-style load count. FreeLibrary calls dlclose once for each decrement, so each dlopen made
// in LoadResolved is matched by exactly one dlclose.
struct LoadedModule {
    void* dl = nullptr;  // what dlopen returned; one dlopen per load
    int count = 0;
};

// The loader lock: held while modules are loaded and freed (their initialisers and
// finalisers run under it, as under the Windows loader lock) and while the list of loaded
// objects is walked, so that no walk of ours meets a module that we are freeing. Recursive:
// a module's initialiser may load or free modules on the same thread.
std::recursive_mutex gLoader;
// Holds only modules loaded through LoadResolved. An object in the dynamic linker's list with no
// entry here counts as pinned in FreeLibrary and GetModuleLoadCount.
std::map<ModuleHandle, LoadedModule> gLoaded;  // guarded by gLoader
std::string gDllDirectory;                     // guarded by gLoader

using LoaderLock = std::lock_guard<std::recursive_mutex>;
// Atomic, so SetErrorMode can swap it without taking the loader lock.
std::atomic<uint32_t> gErrorMode{0};

// A handle is the address of the object's link_map entry. Loading by path, loading by bare name
// and looking up by an address inside the module therefore all give the same value for the same
// module.
ModuleHandle HandleOfLinkMap(const link_map* lm) {
    return reinterpret_cast<ModuleHandle>(const_cast<link_map*>(lm));
}

// The head of the process's list of loaded objects (the executable).
link_map* ListHead() {
    // dlopen(nullptr) opens the executable only to get a way into the list. The extra reference is
    // closed again at once, and a failure of either call yields a null head.
    void* self = dlopen(nullptr, RTLD_NOW);
    link_map* lm = nullptr;
    if (self) {
        if (dlinfo(self, RTLD_DI_LINKMAP, &lm) != 0)
            lm = nullptr;
        dlclose(self);
    }
    // Walks back to the first entry, so callers always iterate the whole list whatever entry
    // dlinfo gave.
    while (lm && lm->l_prev)
        lm = lm->l_prev;
    return lm;
}

// The loaded object behind handle, or null: handles are compared, never dereferenced,
// until found in the list.
link_map* FindLinkMap(ModuleHandle handle) {
    if (!handle)
        return nullptr;
    // A linear pass over every loaded object on each call. Callers hold gLoader so that no load or
    // unload of ours changes the list during the walk.
    for (link_map* lm = ListHead(); lm; lm = lm->l_next) {
        if (HandleOfLinkMap(lm) == handle)
            return lm;
    }
    return nullptr;
}

std::string ExecutablePath() {
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length n. A
    // failure or an empty result gives an empty path.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    return std::string(buf, size_t(n));
}

std::string_view LeafOf(std::string_view text) {
    // Both separators count, so "C:\dir\Foo" and "dir/Foo" both give "Foo", and "dir/" gives an
    // empty leaf.
    size_t cut = text.find_last_of("/\\");
    return cut == std::string_view::npos ? text : text.substr(cut + 1);
}

// stat follows links, so a link to a file passes. The errors match what Windows reports: 5 for a
// folder or for EACCES, and 126 for anything else stat rejects.
bool IsRegularOrLink(const std::string& path, uint32_t& error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = errno == EACCES ? kErrAccessDenied : kErrModNotFound;
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = kErrAccessDenied;
        return false;
    }
    return true;
}

// The error that Windows gives for a module that exists but does not load.
uint32_t ErrorOfFailedOpen(const char* message) {
    // Classified by dlerror's text. For example, "undefined symbol: f" gives 127, a missing
    // dependency's "cannot open shared object file" gives 126, and any other message gives 193.
    std::string_view m = message ? message : "";
    if (m.find("undefined symbol") != std::string_view::npos)
        return kErrProcNotFound;
    if (m.find("cannot open shared object file") != std::string_view::npos)
        return kErrModNotFound;  // a dependency is missing
    return kErrBadExeFormat;     // invalid ELF header, file too short, wrong class...
}

// A loaded module whose file name is leaf, or null.
link_map* FindLoadedByLeaf(std::string_view leaf) {
    // Entries with an empty name, such as the executable, are skipped. The comparison is exact, so
    // letter case matters.
    for (link_map* lm = ListHead(); lm; lm = lm->l_next) {
        if (lm->l_name && *lm->l_name && LeafOf(lm->l_name) == leaf)
            return lm;
    }
    return nullptr;
}

}  // namespace

// Only the last element is examined. "foo" becomes "foo.dll", "foo." becomes "foo", "foo.so" stays
// as it is, and "a.b/c" becomes "a.b/c.dll" because only the leaf is checked. pop_back is correct
// because the leaf is a suffix of out.
std::string ApplyModuleNameRules(std::string_view text) {
    std::string out(text);
    std::string_view leaf = LeafOf(text);
    if (leaf.empty())
        return out;
    if (leaf.back() == '.')
        out.pop_back();
    else if (leaf.find('.') == std::string_view::npos)
        out += ".dll";
    return out;
}

namespace {

// Loads a host path (or searches a bare name) whose name rules were already applied.
ModuleHandle LoadResolved(const std::string& name) {
    // Held across the search, the dlopen (with the module's initialisers) and the map update, so
    // two threads loading the same module cannot interleave their count changes.
    LoaderLock lock(gLoader);
    std::string path;
    // A name containing '/' is a host path and is used as it stands. A bare name is searched among
    // already loaded leaves, then in the DLL directory, then in the executable's folder, and the
    // first hit wins.
    if (name.find('/') != std::string::npos) {
        path = name;
    } else {
        if (link_map* lm = FindLoadedByLeaf(name))
            path = lm->l_name;
        std::string dllDir = GetDllDirectoryHostPath();
        uint32_t ignored = 0;
        // The error from each search step is thrown away, so a miss just falls through to the next
        // place. Only the final miss reports 126.
        if (path.empty() && !dllDir.empty() && IsRegularOrLink(dllDir + "/" + name, ignored))
            path = dllDir + "/" + name;
        if (path.empty()) {
            std::string exe = ExecutablePath();
            std::string exeDir = exe.substr(0, exe.find_last_of('/'));
            if (!exe.empty() && IsRegularOrLink(exeDir + "/" + name, ignored))
                path = exeDir + "/" + name;
        }
        if (path.empty()) {
            SetLastError(kErrModNotFound);
            return nullptr;
        }
    }
    uint32_t error = 0;
    // Runs for every path, including those found by the search. For an explicit path it is the
    // only existence check, turning a folder into 5 before dlopen sees it.
    if (!IsRegularOrLink(path, error)) {
        SetLastError(error);
        return nullptr;
    }
    // RTLD_NOW makes a missing symbol fail here, reported as 127, instead of at its first call.
    // RTLD_LOCAL keeps the module's symbols out of the scope of later loads.
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        SetLastError(ErrorOfFailedOpen(dlerror()));
        return nullptr;
    }
    link_map* lm = nullptr;
    if (dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0 || !lm) {
        dlclose(dl);
        SetLastError(kErrBadExeFormat);
        return nullptr;
    }
    ModuleHandle handle = HandleOfLinkMap(lm);
    // operator[] creates a zero-count entry on the first load. Each later load of the same object
    // adds one and stores the newest dl.
    LoadedModule& entry = gLoaded[handle];
    entry.dl = dl;
    ++entry.count;
    return handle;
}

// The colon counts as well, so "C:foo.dll" goes through the drive map instead of the bare-name
// search.
bool IsBareName(std::string_view name) { return name.find_first_of("/\\:") == std::string_view::npos; }

}  // namespace

ModuleHandle LoadModuleAtHostPath(const char* hostPath) noexcept {
    try {
        if (!hostPath || !*hostPath) {
            SetLastError(kErrInvalidParameter);
            return nullptr;
        }
        // The name rules are applied before the search, so "Foo" looks for "Foo.dll".
        return LoadResolved(ApplyModuleNameRules(hostPath));
    } catch (...) {
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
}

ModuleHandle LoadLibraryEx(const char* windowsPath, uint32_t flags) noexcept {
    (void)flags;
    try {
        if (!windowsPath || !*windowsPath) {
            SetLastError(kErrInvalidParameter);
            return nullptr;
        }
        std::string name = ApplyModuleNameRules(windowsPath);
        // Bare names skip the drive map entirely. Anything with a folder or a drive is converted
        // to UTF-16 and mapped to a host path first.
        if (IsBareName(name))
            return LoadResolved(name);
        std::u16string wide;
        if (!Utf8ToUtf16(name, wide)) {
            SetLastError(kErrNoUnicodeTranslation);
            return nullptr;
        }
        std::string host;
        uint32_t error = ToHostPath(wide, host);
        if (error != kErrSuccess) {
            SetLastError(error);
            return nullptr;
        }
        return LoadResolved(host);
    } catch (...) {
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
}

bool FreeLibrary(ModuleHandle handle) noexcept {
    LoaderLock lock(gLoader);
    auto it = gLoaded.find(handle);
    if (it == gLoaded.end()) {
        // A module in the linker's list but not loaded by us is pinned. Freeing it succeeds and
        // changes nothing.
        if (FindLinkMap(handle))
            return true;  // pinned
        SetLastError(kErrModNotFound);
        return false;
    }
    // The handle is copied before erase invalidates the iterator.
    void* toClose = it->second.dl;
    if (--it->second.count == 0)
        gLoaded.erase(it);
    dlclose(toClose);  // one dlclose for each dlopen
    return true;
}

ModuleProc GetProcAddress(ModuleHandle handle, const char* name) noexcept {
    if (!name) {
        SetLastError(kErrInvalidParameter);
        return nullptr;
    }
    LoaderLock lock(gLoader);
    void* dl = nullptr;
    bool borrowed = false;
    auto it = gLoaded.find(handle);
    if (it != gLoaded.end())
        dl = it->second.dl;
    // Pinned modules have no dl of ours. RTLD_NOLOAD only returns a handle for an object that is
    // already loaded, and the executable's empty name is opened as null.
    if (!dl) {
        link_map* lm = FindLinkMap(handle);
        if (!lm) {
            SetLastError(kErrModNotFound);
            return nullptr;
        }
        bool isMain = !lm->l_name || !*lm->l_name;
        dl = dlopen(isMain ? nullptr : lm->l_name, RTLD_NOW | RTLD_NOLOAD);
        if (!dl) {
            SetLastError(kErrModNotFound);
            return nullptr;
        }
        borrowed = true;
    }
    void* sym = dlsym(dl, name);
    // dlsym also searches the module's dependencies; Windows finds only the module's own
    // exports, so a symbol that lives elsewhere counts as missing.
    if (sym) {
        Dl_info info;
        link_map* owner = nullptr;
        // dladdr1 reports the link map of the object that actually defines sym. For example,
        // "malloc" looked up in a module that does not define it resolves into libc, and it is
        // rejected here.
        if (!dladdr1(sym, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) ||
            HandleOfLinkMap(owner) != handle)
            sym = nullptr;
    }
    // Drops the temporary reference from RTLD_NOLOAD, so a pinned module's system count ends where
    // it started.
    if (borrowed)
        dlclose(dl);
    if (!sym) {
        SetLastError(kErrProcNotFound);
        return nullptr;
    }
    return reinterpret_cast<ModuleProc>(sym);
}

ModuleHandle GetModuleHandleFromAddress(const void* address) noexcept {
    Dl_info info;
    link_map* lm = nullptr;
    // dladdr1 asks the dynamic linker directly, so no walk of the list, and hence no loader lock,
    // is needed.
    if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) || !lm) {
        SetLastError(kErrModNotFound);
        return nullptr;
    }
    return HandleOfLinkMap(lm);
}

ModuleHandle GetModuleHandleFromLoaderHandle(const void* handle) noexcept {
    LoaderLock lock(gLoader);
    // The dynamic linker's handles are the addresses of its link-map entries.
    if (link_map* lm = FindLinkMap(reinterpret_cast<ModuleHandle>(const_cast<void*>(handle))))
        return HandleOfLinkMap(lm);
    SetLastError(kErrModNotFound);
    return nullptr;
}

ModuleHandle GetExecutableModule() noexcept {
    LoaderLock lock(gLoader);
    return HandleOfLinkMap(ListHead());
}

const void* GetModuleBaseAddress(ModuleHandle handle) noexcept {
    LoaderLock lock(gLoader);
    link_map* lm = FindLinkMap(handle);
    Dl_info info;
    // l_ld, the module's dynamic section, lies inside the mapped object. dladdr of it yields
    // dli_fbase, the object's load base.
    if (!lm || !lm->l_ld || !dladdr(lm->l_ld, &info)) {
        SetLastError(kErrModNotFound);
        return nullptr;
    }
    return info.dli_fbase;
}

std::string GetModuleHostPath(ModuleHandle handle) {
    LoaderLock lock(gLoader);
    // A null handle names the executable. The executable's own entry has an empty name, so its
    // path also comes from /proc/self/exe.
    if (!handle)
        return ExecutablePath();
    link_map* lm = FindLinkMap(handle);
    if (!lm) {
        SetLastError(kErrModNotFound);
        return {};
    }
    if (!lm->l_name || !*lm->l_name)
        return ExecutablePath();
    return lm->l_name;
}

uint32_t GetModuleFileName(ModuleHandle handle, char* buffer, uint32_t size) noexcept {
    try {
        LoaderLock lock(gLoader);
        // GetModuleHostPath takes the recursive lock again on this same thread.
        if (handle && !FindLinkMap(handle)) {
            SetLastError(kErrModNotFound);
            return 0;
        }
        std::string host = GetModuleHostPath(handle);
        std::u16string wide;
        std::string text;
        // When the host path cannot be mapped back to a Windows path, the host path itself is
        // returned.
        if (FromHostPath(host, wide) != kErrSuccess || !Utf16ToUtf8(wide, text))
            text = host;
        if (!buffer || size == 0) {
            SetLastError(kErrInsufficientBuffer);
            return 0;
        }
        // Example: with a 300-character path and size 260, 259 characters and a zero are written,
        // and the call returns 260 with 122. A 100-character path returns 100.
        size_t n = std::min<size_t>(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = 0;
        if (n < text.size()) {
            SetLastError(kErrInsufficientBuffer);
            return size;
        }
        return static_cast<uint32_t>(n);
    } catch (...) {
        SetLastError(kErrNotEnoughMemory);
        return 0;
    }
}

bool GetWholeModuleFileName(ModuleHandle handle, std::string& out) noexcept {
    out.clear();
    try {
        std::string buffer;
        // Starts at 260 and doubles while size stays within 32768. A result equal to size means
        // the text was cut, so the loop tries again. A result below size means the whole path fit.
        for (uint32_t size = 260; size <= 32768; size *= 2) {
            buffer.assign(size, '\0');
            uint32_t n = GetModuleFileName(handle, buffer.data(), size);
            if (n == 0)
                return false;
            if (n < size) {
                buffer.resize(n);
                out = std::move(buffer);
                return true;
            }
        }
        SetLastError(kErrInsufficientBuffer);
        return false;
    } catch (...) {
        out.clear();
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

int GetModuleLoadCount(ModuleHandle handle) noexcept {
    LoaderLock lock(gLoader);
    auto it = gLoaded.find(handle);
    if (it != gLoaded.end())
        return it->second.count;
    // Unknown handles give -1, which is distinct from any real count.
    return FindLinkMap(handle) ? 0xFFFF : -1;
}

void SetDllDirectoryAtHostPath(const char* hostPath) noexcept {
    try {
        LoaderLock lock(gLoader);
        // Stored without any check that the folder exists. An empty value makes LoadResolved skip
        // the DLL-directory step.
        gDllDirectory = hostPath ? hostPath : "";
    } catch (...) {
        SetLastError(kErrNotEnoughMemory);
    }
}

bool SetDllDirectory(const char* windowsPath) noexcept {
    try {
        if (!windowsPath || !*windowsPath) {
            SetDllDirectoryAtHostPath(nullptr);
            return true;
        }
        std::u16string wide;
        Utf8ToUtf16(windowsPath, wide);
        std::string host;
        uint32_t error = ToHostPath(wide, host);
        if (error != kErrSuccess) {
            SetLastError(error);
            return false;
        }
        SetDllDirectoryAtHostPath(host.c_str());
        return true;
    } catch (...) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

std::string GetDllDirectoryHostPath() {
    LoaderLock lock(gLoader);
    return gDllDirectory;
}

// Only stored; the previous mode is returned.
uint32_t SetErrorMode(uint32_t mode) noexcept { return gErrorMode.exchange(mode); }

}  // namespace kvplat
