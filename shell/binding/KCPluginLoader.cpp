// shell/binding/KCPluginLoader.cpp: the load sequence of a plug-in bundle, the process-wide
// load cache of dynamic plug-in libraries, and the loader registry.
#include "shell/binding/KCPluginLoader.h"

#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "foundation/KTErrCodes.h"
#include "shell/binding/CKorvelInfo.h"
#include "shell/resources/KCStResContainer.h"
#include "shell/scan/ScanTrace.h"

KV_BEGIN_NAMESPACE

namespace {

std::atomic<int> gPluginLoadOptions{kPluginLoadReleaseAfterUse | kPluginLoadUseCaching};

// DynamicPluginLibLoadCache: the result of the first load of each dynamic plug-in library,
// by the library's whole path text. No entry is removed or changed.
struct DynamicPluginLibLoadCache {
    std::mutex mutex;
    std::map<std::string, int> results;
};

DynamicPluginLibLoadCache& LoadCache() {
    static DynamicPluginLibLoadCache* cache = new DynamicPluginLibLoadCache;  // lives as long as the libraries
    return *cache;
}

}  // namespace

void SetPluginLoadOptions(int options) { gPluginLoadOptions.store(options, std::memory_order_relaxed); }
int GetPluginLoadOptions() { return gPluginLoadOptions.load(std::memory_order_relaxed); }

KCPluginLoader::KCPluginLoader() : mLoadOptions(GetPluginLoadOptions()) { mFuncPtrs.DeclareFunctionNames(); }

KCPluginLoader::~KCPluginLoader() = default;

int KCPluginLoader::Load(const FM::KCStPath& bundlePath) {
    mBundlePath = bundlePath;
    mBundle.SetUseCaching((mLoadOptions & kPluginLoadUseCaching) != 0);
    mBundle.SetReleaseAfterUser((mLoadOptions & kPluginLoadReleaseAfterUse) != 0);
    (void)OpenBundleAndLoadDLL(*this, mBundlePath, mBundle);
    mStatus = mBundle.GetError();
    if (!mBundle.IsValid() || mBundle.GetError() != eNoErr) {
        if (mStatus == eNoErr) mStatus = eDLLLoadingFailed;  // never report a failed bundle as loaded
        return mStatus;
    }
    for (auto& [name, address] : mFuncPtrs.NameMap()) address = mBundle.GetFunctionPointerForName(name.c_str());
    mStatus = eNoErr;
    mFuncPtrs.CopyFunctionPointers();
    return eNoErr;
}

int KCPluginLoader::Unload() {
    mBundle.Unload();
    // Nothing may reach the module any more: every entry point goes back to null.
    mFuncPtrs.ClearPointers();
    mFuncPtrs.DeclareFunctionNames();
    mStatus = -2005;
    return eNoErr;
}

KTNativeDLLRefType* KCPluginLoader::GetPluginDLLRef() const {
    return mBundle.IsLoaded() ? mBundle.GetNativeDLLRef() : nullptr;
}

int OpenBundleAndLoadDLL(KCPluginLoader& loader, const FM::KCStPath& bundlePath, Utils::KCBundle& bundle) {
    int error = eNoErr;
    {
        RM::KCStResContainer container(bundlePath, 0, 0);
        if (container.IsValid()) error = ReadPluginInfoXMLAndCache(loader, container);
        if (error == eNoErr) error = bundle.Load(bundlePath);
    }  // the container closes here
    if (error != eNoErr) {
        bundle.Unload();
        bundle.SetError(error);
    }
    return error;
}

int ReadPluginInfoXMLAndCache(KCPluginLoader&, RM::KCStResContainer& container) {
    FM::KCStPath library;
    (void)CKorvelInfo::GetDLLPath(container.GetContainerRef(), library);
    if (!library.IsValid()) {
        const int error = library.GetError();
        return error != eNoErr ? error : eFMIllegalPathRef;
    }
    const std::string key(library.GetPathString().c_str());
    if (key.empty()) return eFMIllegalPathRef;

    DynamicPluginLibLoadCache& cache = LoadCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    const auto found = cache.results.find(key);
    if (found != cache.results.end()) return found->second;
    // The handle is not kept: the library stays loaded until the process ends.
    KTNativeDLLRefType* module = nullptr;
    const int result = Utils::LoadDLL(library, module);
    cache.results.emplace(key, result);
    return result;
}

int CreatePluginLoader(const FM::KCStPath& path, KCPluginLoader*& slot) {
    if (slot != nullptr && slot->GetBundlePath() != path) {
        slot->Unload();
        delete slot;
        slot = nullptr;
        ScanTrace(2, " Removed previous Plugin loader");
    }
    if (slot != nullptr) {
        ScanTrace(2, std::string(" Plugin loader already exists for: ") + path.GetPathString().c_str());
    } else {
        slot = new (std::nothrow) KCPluginLoader;
        if (slot != nullptr) {
            const int error = slot->Load(path);
            ScanTrace(2, std::string(" Created Plugin loader for: ") + path.GetPathString().c_str() +
                             "; err: " + std::to_string(error));
        }
    }
    return slot != nullptr ? slot->GetStatus() : eDLLLoadingFailed;
}

KV_END_NAMESPACE
