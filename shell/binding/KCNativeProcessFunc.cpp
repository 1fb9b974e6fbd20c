// shell/binding/KCNativeProcessFunc.cpp: loading a process DLL under the DLL-directory lock.
#include "shell/binding/KCNativeProcessFunc.h"

#include <mutex>

#include "foundation/FM/SystemFolders.h"
#include "foundation/KCFixedString.h"
#include "foundation/KTErrCodes.h"
#include "foundation/Utils/KCInnerProcessDictionaryClient.h"

KV_BEGIN_NAMESPACE

namespace {

constexpr const char* kSetDllDirectoryLock = "Korvel_SetDllDirectory_Lock";

// Holds the named lock for a scope.
class NamedLock {
public:
    explicit NamedLock(Utils::KCInnerProcessDictionaryClient& client) : mClient(client) {
        mClient.LockNamed(kSetDllDirectoryLock);
    }
    ~NamedLock() { mClient.UnlockNamed(kSetDllDirectoryLock); }
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

private:
    Utils::KCInnerProcessDictionaryClient& mClient;
};

}  // namespace

KCNativeProcessFunc::KCNativeProcessFunc() { SetError(eSomeThingNotInitailzed); }

KCNativeProcessFunc::KCNativeProcessFunc(const FM::KCStPath& path, const char* name) : KCNativeProcessFunc() {
    Load(path, name);
}

KCNativeProcessFunc::~KCNativeProcessFunc() { Unload(); }

int KCNativeProcessFunc::Load(const FM::KCStPath& path, const char* name) {
    Unload();  // a module held before would otherwise never be released
    mPath = path;
    if (name == nullptr) {
        SetError(eMemNullPointer);
        return GetError();
    }
    int error;
    {
        static std::mutex localOrder;  // orders this process's threads when the dictionary is absent
        std::lock_guard<std::mutex> order(localOrder);
        // A client of the current dictionary modules for the lock (made for each load, as
        // bundle loads do, so that it always speaks to the dictionary the process uses now).
        Utils::KCInnerProcessDictionaryClient client;
        NamedLock lock(client);
        // The directory is restored (end of this scope) before the lock is released.
        Utils::KCStSetDllDirectory additional(FM::KCStPath(eLocalDomain, eKorvelAppDataFolder),
                                              "\\Modules\\AdditionalDLLs_x64");
        error = Utils::LoadDLL(mPath, mModule);
    }
    SetError(error);
    if (error != eNoErr) {
        mModule = nullptr;
        return error;
    }
    KCFixedString<63> alloc(name);
    alloc.append("_Alloc");
    KCFixedString<63> dealloc(name);
    dealloc.append("_Dealloc");
    mAlloc = reinterpret_cast<KPNativeProcessAlloc>(Utils::GetSymbolIfExist(mModule, alloc.c_str()));
    mDealloc = reinterpret_cast<KPNativeProcessDealloc>(Utils::GetSymbolIfExist(mModule, dealloc.c_str()));
    mProcess = reinterpret_cast<KPNativeProcessFunction>(GetSymbol(name));
    return GetError();
}

void KCNativeProcessFunc::Unload() {
    if (mModule != nullptr) Utils::ReleaseDLL(mModule);
    mModule = nullptr;
    mProcess = nullptr;
    mAlloc = nullptr;
    mDealloc = nullptr;
    SetError(eSomeThingNotInitailzed);
}

int KCNativeProcessFunc::CallAlloc(intptr_t a, intptr_t b, intptr_t c) const {
    return mAlloc != nullptr ? mAlloc(a, b, c) : 0;
}

Utils::KTFunctionPtr KCNativeProcessFunc::GetSymbol(const char* name) {
    if (!IsValid()) return nullptr;
    Utils::KTFunctionPtr address = nullptr;
    SetError(Utils::GetSymbol(mModule, name, address));
    return address;
}

Utils::KTFunctionPtr KCNativeProcessFunc::GetSymbolUnchecked(const char* name) const {
    return Utils::GetSymbolIfExist(mModule, name);
}

KV_END_NAMESPACE
