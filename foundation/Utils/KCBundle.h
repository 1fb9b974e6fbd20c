// foundation/Utils/KCBundle.h: loading DLLs and the main DLL of bundles, shared per
// process through the inner-process dictionary.
#pragma once
#include <cstdint>

#include "foundation/FM/KCStPath.h"
#include "foundation/KCFixedString.h"
#include "foundation/KUValidatable.h"

KV_BEGIN_NAMESPACE

/// KTNativeDLLRefType: opaque handle of a loaded module (the system's module handle);
/// null = none.
struct KTNativeDLLRefType;

namespace Utils {

class KCInnerProcessDictionaryClient;

/// A function found in a module by name.
using KTFunctionPtr = void (*)();

// ---- single DLLs ------------------------------------------------------------------------
// Each load adds one to the module's load count and is matched by one ReleaseDLL.
// [any thread]

/// LoadDLL: -1012 when the path does not exist; else TryLoadDLL.
int LoadDLL(const FM::KCStPath& path, KTNativeDLLRefType*& module);
/// TryLoadDLL: loads the module at path (a path without extension gains a trailing ".",
/// so that no ".dll" is added). 0 and the handle, or the converted system error
/// (-1002 missing module or dependency, -2012 no module) and null.
int TryLoadDLL(const FM::KCStPath& path, KTNativeDLLRefType*& module);
/// ReleaseDLL: frees the module when module is not null, then module = null.
void ReleaseDLL(KTNativeDLLRefType*& module);
/// ReduceDLLRetainCount: frees the module once; the caller still holds the value.
void ReduceDLLRetainCount(KTNativeDLLRefType* module);
/// GetSymbol / GetSymbolIfExist: the exported function; null when missing.
KTFunctionPtr GetSymbol(KTNativeDLLRefType* module, const char* name);
KTFunctionPtr GetSymbolIfExist(KTNativeDLLRefType* module, const char* name);
/// The same with an out-parameter: 0, or the converted system error with out = null.
int GetSymbol(KTNativeDLLRefType* module, const char* name, KTFunctionPtr& out);
int GetSymbolIfExist(KTNativeDLLRefType* module, const char* name, KTFunctionPtr& out);
/// GetNativeDLLRefOfFunction: the module that holds the address, its load count
/// unchanged; 0, or -2004 with module untouched.
int GetNativeDLLRefOfFunction(int64_t address, KTNativeDLLRefType*& module);
/// GetPathToOpenDLL: the whole path of a loaded module's file (null: the executable);
/// returns 0, or the converted Windows error (no loaded module) or -1024 (longer than a
/// path text holds) with path left empty: a path is never cut.
int GetPathToOpenDLL(KTNativeDLLRefType* module, FM::KCStPath& path);
/// GetPathToCurrentApplication: the process's executable, as GetPathToOpenDLL.
int GetPathToCurrentApplication(FM::KCStPath& path);
/// GetDLLRetainCount: the module's load count (0xFFFF for modules that came with the
/// process); -2 when it is no loaded module.
int GetDLLRetainCount(KTNativeDLLRefType* module);

/// KCStSetDllDirectory: a scoped DLL directory: base + relative becomes the folder where
/// modules loaded meanwhile are searched first; the destructor restores the default
/// search order. The folder need not exist.
/// Threads: the setting is process-wide; callers serialise with the named lock
///          "Korvel_SetDllDirectory_Lock" (build 15).
class KCStSetDllDirectory : public FM::KCStPath {
public:
    KCStSetDllDirectory(const FM::KCStPath& base, const char* relative);
    ~KCStSetDllDirectory() override;
    KCStSetDllDirectory(const KCStSetDllDirectory&) = delete;
    KCStSetDllDirectory& operator=(const KCStSetDllDirectory&) = delete;
};

/// KCBundle: loads the main DLL of a bundle (Foo.bundle/Contents/Win64/Foo.dll) or a
/// plain ".dll" file. With caching (the default) the module is shared by path among all
/// modules of the process through the inner-process dictionary: the first bundle object
/// loads it, every other one gets the same handle, and the last Unload frees it (never,
/// when release-after-user is off).
/// Errors:  -2005 while nothing is loaded; after Load its result: -1012 path missing,
///          -1002 a plain file whose extension is not "dll", -2007 / -2008 bundle layout,
///          converted load errors, -2003 without the dictionary (cached loads), -1024
///          when the path is too long to be told apart from others in the dictionary.
/// Threads: one thread at a time per object. Cached loads of build 15 are serialised
///          across the process with the named lock "Korvel_SetDllDirectory_Lock".
/// Owner:   the object owns its dictionary client and one use of the module.
class KCBundle : public KUValidatable {
public:
    KCBundle();
    ~KCBundle() override;
    KCBundle(const KCBundle&) = delete;
    KCBundle& operator=(const KCBundle&) = delete;

    void SetUseCaching(bool useCaching) { mUseCaching = useCaching; }
    void SetReleaseAfterUser(bool release) { mReleaseAfterUser = release; }

    /// Load: loads path (see the class comment); the path is stored in every case.
    int Load(const FM::KCStPath& path);
    /// Unload: gives the module back; the object returns to -2005.
    void Unload();
    bool IsLoaded() const;
    KTNativeDLLRefType* GetNativeDLLRef() const { return mModule; }
    KTFunctionPtr GetFunctionPointerForName(const char* name) const;
    /// GetExecutablePath: the module file of the stored path's bundle.
    int GetExecutablePath(FM::KCStPath& path) const;

    /// InternalLoad: loads the module of a bundle or ".dll" path, without the dictionary.
    static int InternalLoad(const FM::KCStPath& path, KTNativeDLLRefType*& module);
    /// InternalUnload: frees the module when not null; returns 0.
    static int InternalUnload(KTNativeDLLRefType* module);

protected:
    bool IsValidSelf() const override { return true; }

private:
    static int DictionaryLoad(const char* key, int64_t refcon, int64_t& module);
    static void DictionaryUnload(const char* key, int64_t refcon, int64_t module);
    [[nodiscard]] static int MakeKey(const FM::KCStPath& path, KCFixedString<1023>& key);

    FM::KCStPath mPath;
    KTNativeDLLRefType* mModule = nullptr;
    KCInnerProcessDictionaryClient* mClient = nullptr;
    bool mUseCaching = true;
    bool mReleaseAfterUser = true;
};

}  // namespace Utils
KV_END_NAMESPACE
