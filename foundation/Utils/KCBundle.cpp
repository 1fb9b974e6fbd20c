// foundation/Utils/KCBundle.cpp: DLL functions, the scoped DLL directory and bundles
// shared per process through the inner-process dictionary.
#include "foundation/Utils/KCBundle.h"

#include <cstring>
#include <new>

#include "foundation/FM/Bundle.h"
#include "foundation/FM/KCStPath.h"
#include "foundation/Utils/KCInnerProcessDictionaryClient.h"
#include "platform/Errors.h"
#include "platform/Modules.h"

KV_BEGIN_NAMESPACE
namespace Utils {

namespace {

kvplat::ModuleHandle Native(KTNativeDLLRefType* module) { return reinterpret_cast<kvplat::ModuleHandle>(module); }
KTNativeDLLRefType* Ours(kvplat::ModuleHandle module) { return reinterpret_cast<KTNativeDLLRefType*>(module); }

// The prefix of a module's dictionary key, made when the module loads.
const KCFixedString<15> kLoadBundlePrefix("LoadBundle: ", nullptr);

constexpr const char* kSetDllDirectoryLock = "Korvel_SetDllDirectory_Lock";

}  // namespace

// ---- single DLLs ---------------------------------------------------------------------------

int LoadDLL(const FM::KCStPath& path, KTNativeDLLRefType*& module) {
    if (!path.IsExist())
        return eFMIllegalPathRef;
    return TryLoadDLL(path, module);
}

int TryLoadDLL(const FM::KCStPath& path, KTNativeDLLRefType*& module) {
    module = nullptr;
    kvplat::SetErrorMode(kvplat::kSemFailCriticalErrors);  // left set
    KCFixedString<1023> text = path.GetNativePathString();
    if (path.GetExtension().empty())
        text.append(".");  // so that the loader adds no ".dll"
    kvplat::ModuleHandle handle = kvplat::LoadLibraryEx(text.c_str(), kvplat::kLoadWithAlteredSearchPath);
    if (!handle)
        return ConvertLastErrorWIN();
    module = Ours(handle);
    return eNoErr;
}

void ReleaseDLL(KTNativeDLLRefType*& module) {
    if (module)
        kvplat::FreeLibrary(Native(module));
    module = nullptr;
}

void ReduceDLLRetainCount(KTNativeDLLRefType* module) { kvplat::FreeLibrary(Native(module)); }

KTFunctionPtr GetSymbol(KTNativeDLLRefType* module, const char* name) {
    return kvplat::GetProcAddress(Native(module), name);
}

KTFunctionPtr GetSymbolIfExist(KTNativeDLLRefType* module, const char* name) {
    return kvplat::GetProcAddress(Native(module), name);
}

int GetSymbol(KTNativeDLLRefType* module, const char* name, KTFunctionPtr& out) {
    out = kvplat::GetProcAddress(Native(module), name);
    return out ? eNoErr : ConvertLastErrorWIN();
}

int GetSymbolIfExist(KTNativeDLLRefType* module, const char* name, KTFunctionPtr& out) {
    return GetSymbol(module, name, out);
}

int GetNativeDLLRefOfFunction(int64_t address, KTNativeDLLRefType*& module) {
    kvplat::ModuleHandle handle = kvplat::GetModuleHandleFromAddress(reinterpret_cast<const void*>(address));
    if (!handle)
        return eDLLNotFound;
    module = Ours(handle);
    return eNoErr;
}

int GetPathToOpenDLL(KTNativeDLLRefType* module, FM::KCStPath& path) {
    // The whole path, however long: a path cut at a fixed buffer would name another file.
    std::string text;
    if (!kvplat::GetWholeModuleFileName(Native(module), text)) {
        path = FM::KCStPath();
        return ConvertLastErrorWIN();
    }
    if (text.size() > 1023) {  // more than a path text holds
        path = FM::KCStPath();
        return eFMPathTooLong;
    }
    // The loader's path is already whole and long; normalising would look the long form
    // up again in a buffer of 260 characters.
    path = FM::KCStPath(text.c_str(), false);
    return path.GetError();
}

int GetPathToCurrentApplication(FM::KCStPath& path) { return GetPathToOpenDLL(nullptr, path); }

int GetDLLRetainCount(KTNativeDLLRefType* module) {
    int count = kvplat::GetModuleLoadCount(Native(module));
    return count < 0 ? -2 : count;
}

// ---- the scoped DLL directory ----------------------------------------------------------------

KCStSetDllDirectory::KCStSetDllDirectory(const FM::KCStPath& base, const char* relative)
    : FM::KCStPath(base, relative) {
    kvplat::SetDllDirectory(GetNativePathString().c_str());
}

KCStSetDllDirectory::~KCStSetDllDirectory() { kvplat::SetDllDirectory(nullptr); }

// ---- bundles ---------------------------------------------------------------------------------

KCBundle::KCBundle() : KUValidatable(-2005) {}  // -2005: nothing loaded

KCBundle::~KCBundle() { Unload(); }

bool KCBundle::IsLoaded() const { return mModule && IsValidSelf() && GetError() == eNoErr; }

KTFunctionPtr KCBundle::GetFunctionPointerForName(const char* name) const { return GetSymbol(mModule, name); }

int KCBundle::GetExecutablePath(FM::KCStPath& path) const { return FM::GetPathToBundleMainExecutable(mPath, path); }

// The key of a module in the dictionary: "LoadBundle: " and the native path text. A text
// that would be cut could name two modules: such a path is refused rather than shared.
int KCBundle::MakeKey(const FM::KCStPath& path, KCFixedString<1023>& key) {
    KCFixedString<1023> native = path.GetNativePathString();
    key = kLoadBundlePrefix;
    if (native.size() >= native.capacity() || key.size() + native.size() > key.capacity())
        return eFMPathTooLong;
    key.append(native.c_str());
    return eNoErr;
}

int KCBundle::Load(const FM::KCStPath& path) {
    int error = eNoErr;
    if (!mUseCaching) {
        error = InternalLoad(path, mModule);
    } else {
        if (!mClient)
            mClient = new (std::nothrow) KCInnerProcessDictionaryClient(&DictionaryLoad, &DictionaryUnload,
                                                                        reinterpret_cast<int64_t>(this));
        KCFixedString<1023> key;
        if (!mClient) {
            error = eMemNewFailed;
        } else if ((error = MakeKey(path, key)) == eNoErr) {
            int64_t value = 0;
#if KV_BUILD == 15
            mClient->LockNamed(kSetDllDirectoryLock);
#endif
            error = mClient->GetDictionaryItem(key.c_str(), value);
#if KV_BUILD == 15
            mClient->UnlockNamed(kSetDllDirectoryLock);
#endif
            mModule = error == eNoErr ? reinterpret_cast<KTNativeDLLRefType*>(value) : nullptr;
            if (error == eNoErr && !mReleaseAfterUser)
                mClient->DictionaryItemIgnoreRelease(key.c_str());
        }
    }
    mPath = path;
    SetError(error);
    return error;
}

void KCBundle::Unload() {
    if (mModule) {
        if (mUseCaching) {
            KCFixedString<1023> key;
            if (mClient && MakeKey(mPath, key) == eNoErr)
                mClient->DisposeDictionaryItem(key.c_str());
        } else if (mReleaseAfterUser) {
            InternalUnload(mModule);
        }
    }
    SetError(-2005);  // nothing loaded
    mModule = nullptr;
    delete mClient;
    mClient = nullptr;
}

int KCBundle::DictionaryLoad(const char* key, int64_t, int64_t& module) {
    KCFixedString<1023> text(key, nullptr);
    text.erase(0, kLoadBundlePrefix.size());
    FM::KCStPath path(text.c_str(), false);  // the native text, as it stands
    KTNativeDLLRefType* loaded = nullptr;
    int result;
    {
        KCStSetDllDirectory additional(FM::KCStPath(eLocalDomain, eKorvelAppDataFolder),
                                       "\\Modules\\AdditionalDLLs_x64");
        result = InternalLoad(path, loaded);
    }
    module = reinterpret_cast<int64_t>(loaded);
    return result;
}

void KCBundle::DictionaryUnload(const char*, int64_t, int64_t module) {
    InternalUnload(reinterpret_cast<KTNativeDLLRefType*>(module));
}

int KCBundle::InternalLoad(const FM::KCStPath& path, KTNativeDLLRefType*& module) {
    try {
        FM::KCStPath dll;
        if (FM::IsBundlePath(path)) {
            int error = FM::GetPathToBundleMainExecutable(path, dll);
            if (error != eNoErr)
                return error;
        } else {
            // Compared byte by byte: "DLL" in capitals is no DLL here.
            if (std::strcmp(path.GetExtension().c_str(), "dll") != 0)
                return eFMFileNotFound;
            dll = path;
        }
        return LoadDLL(dll, module);
    } catch (int code) {
        return code != 0 ? code : -2006;  // -2006: a load that failed without a code
    } catch (...) {
        return -2006;
    }
}

int KCBundle::InternalUnload(KTNativeDLLRefType* module) {
    if (module) {
        KTNativeDLLRefType* copy = module;
        ReleaseDLL(copy);
    }
    return eNoErr;
}

}  // namespace Utils
KV_END_NAMESPACE
