// shell/binding/KCPluginLoader.h: binding one plug-in bundle for one instance: the
// bundle's dynamic plug-in library (once per process), its executable, and the
// entry-point table filled by name.
//
//     KCPluginLoader loader;
//     if (loader.Load(component.pluginFilePath) == 0)
//         loader.GetFuncPtrs().Call<KP_CreateInstance_Index>(record);
#pragma once
#include <cstdint>

#include "foundation/FM/KCStPath.h"
#include "foundation/KVBuild.h"
#include "foundation/Utils/KCBundle.h"
#include "shell/binding/KCKorvelAPIFuncPtrs.h"

KV_BEGIN_NAMESPACE

namespace RM {
class KCStResContainer;
}

/// Load options, bits of PluginLoadOptions.
inline constexpr int32_t kPluginLoadReleaseAfterUse = 1;
inline constexpr int32_t kPluginLoadUseCaching = 2;

/// SetPluginLoadOptions / GetPluginLoadOptions: the process-wide options every new loader
/// copies (initially 3: both bits). [any thread; a plain word]
void SetPluginLoadOptions(int options);
int GetPluginLoadOptions();

/// KCPluginLoader: binds one bundle. Load opens the bundle's resources, makes sure the
/// dynamic plug-in library that its "InfoXML" 1000 names is loaded (through the process-
/// wide load cache, below), loads the bundle executable through Utils::KCBundle (shared
/// per process through the inner-process dictionary) and binds the 164 entry points by
/// name; a name the executable does not export stays null, which is no error.
/// Status: -2005 until a Load succeeds and again after Unload; 0 while loaded; the failing
///          code after a failed Load.
/// Errors:  -1012 (eFMIllegalPathRef) when the bundle's information resource is absent,
///          unreadable or incomplete (the executable is then not loaded); the load error
///          of the dynamic plug-in library (remembered per library path for the rest of
///          the process); the bundle executable's load errors (Utils::KCBundle). A failed
///          Load leaves the table unbound and may be tried again.
/// Threads: no lock of its own: Load and Unload run on the thread that creates or deletes
///          the instance. The load cache has its own mutex, held from the lookup of a
///          library path until its first load has finished.
/// Owner:   embedded in the instance proxy; owns one use of the bundle executable. The
///          dynamic plug-in library stays loaded until the process ends.
class KCPluginLoader {
public:
    KCPluginLoader();
    KCPluginLoader(const KCPluginLoader&) = delete;
    KCPluginLoader& operator=(const KCPluginLoader&) = delete;
    virtual ~KCPluginLoader();

    /// Load: the load sequence; returns the new status (0 on success).
    int Load(const FM::KCStPath& bundlePath);
    /// Unload: releases the executable, nulls all 164 entry points and declares the names
    /// again; status -2005. Always 0.
    int Unload();

    /// GetPluginDLLRef: the executable's module handle while loaded, else null.
    KTNativeDLLRefType* GetPluginDLLRef() const;
    int GetStatus() const { return mStatus; }
    const FM::KCStPath& GetBundlePath() const { return mBundlePath; }
    bool IsLoaded() const { return mStatus == 0; }
    int32_t GetLoadOptions() const { return mLoadOptions; }

    KCKorvelAPIFuncPtrs& GetFuncPtrs() { return mFuncPtrs; }
    const KCKorvelAPIFuncPtrs& GetFuncPtrs() const { return mFuncPtrs; }
    Utils::KCBundle& GetBundle() { return mBundle; }

private:
    KCKorvelAPIFuncPtrs mFuncPtrs;
    int32_t mLoadOptions;
    FM::KCStPath mBundlePath;
    int mStatus = -2005;  // not loaded
    Utils::KCBundle mBundle;
};

/// OpenBundleAndLoadDLL: the bundle's container opened; when it opens, its dynamic plug-in
/// library made sure of (ReadPluginInfoXMLAndCache); then the executable loaded into
/// bundle. On a failure the bundle is unloaded and holds the code as its error. The
/// container is closed in every case. Returns 0 or the code.
int OpenBundleAndLoadDLL(KCPluginLoader& loader, const FM::KCStPath& bundlePath, Utils::KCBundle& bundle);
/// ReadPluginInfoXMLAndCache: the library path from the container's "InfoXML" 1000
/// (-1012 when none can be formed, without consulting the cache), then the cached result
/// of its first load, loading it when the path is new. The key is the library's whole
/// path text.
int ReadPluginInfoXMLAndCache(KCPluginLoader& loader, RM::KCStResContainer& container);

/// CreatePluginLoader: keeps one loader in the caller's slot: a loader of another path is
/// unloaded and replaced, one of the same path is kept as it is (not loaded again); a new
/// loader is loaded. Trace lines at level 2. Returns the slot's loader's status, or -2002
/// (eDLLLoadingFailed) when no loader could be made.
int CreatePluginLoader(const FM::KCStPath& path, KCPluginLoader*& slot);

KV_END_NAMESPACE
