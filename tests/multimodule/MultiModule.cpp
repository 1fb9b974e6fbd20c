// tests/multimodule/MultiModule.cpp: a module of ours for the multi-module test. It is
// built twice (MultiModuleA.dll, MultiModuleB.dll), each with its own copy of build 15 of
// the library, and exports a few entry points that reach the process-wide state through
// the inner-process dictionary: a cached bundle load, named locks and feature flags.
#include <cstring>
#include <memory>

#include "foundation/FM/KCStPath.h"
#include "foundation/Utils/KCBundle.h"
#include "foundation/Utils/KCInnerProcessDictionaryClient.h"
#include "shell/library/KCFeatureFlagsScanner.h"

#define KV_MM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
using namespace kvKorvel;
std::unique_ptr<Utils::KCBundle> gBundle;  // one thread at a time: the test's
}  // namespace

/// Loads a bundle or DLL by Windows path, shared through the dictionary; the result code.
KV_MM_EXPORT int KvMM_Load(const char* windowsPath) {
    gBundle = std::make_unique<Utils::KCBundle>();
    return gBundle->Load(FM::KCStPath(windowsPath, true));
}

/// The module handle the last load got (null when none).
KV_MM_EXPORT void* KvMM_Handle() { return gBundle ? gBundle->GetNativeDLLRef() : nullptr; }

/// A function of the loaded module, by name.
KV_MM_EXPORT void* KvMM_Function(const char* name) {
    return gBundle ? reinterpret_cast<void*>(gBundle->GetFunctionPointerForName(name)) : nullptr;
}

/// Unloads and forgets the bundle.
KV_MM_EXPORT void KvMM_Unload() { gBundle.reset(); }

/// The module's load count as the library reads it.
KV_MM_EXPORT int KvMM_RetainCount(void* module) {
    return Utils::GetDLLRetainCount(static_cast<KTNativeDLLRefType*>(module));
}

/// Named locks of the dictionary.
KV_MM_EXPORT void KvMM_Lock(const char* name) { Utils::KCInnerProcessDictionaryClient().LockNamed(name); }
KV_MM_EXPORT bool KvMM_TryLock(const char* name) { return Utils::KCInnerProcessDictionaryClient().TryLockNamed(name); }
KV_MM_EXPORT void KvMM_Unlock(const char* name) { Utils::KCInnerProcessDictionaryClient().UnlockNamed(name); }

/// The error of a fresh dictionary client of this module.
KV_MM_EXPORT int KvMM_ClientError() { return Utils::KCInnerProcessDictionaryClient().GetError(); }

/// A feature flag's value text as this module's library answers it.
KV_MM_EXPORT void KvMM_FeatureValue(const char* name, char* out, size_t size) {
    KCFixedString<63> value = GetFeatureFlagValue(name, "(default)");
    value.copy_to_buffer(size, out);
}
KV_MM_EXPORT bool KvMM_FeatureOn(const char* name) { return IsFeatureFlagOn(name, false); }

/// The result of a fresh scanner's reading (which reads only when the process has not).
KV_MM_EXPORT int KvMM_ReadFlags() {
    KCFeatureFlagsScanner scanner;
    return scanner.ReadAndPublish();
}

/// An address inside this module's copy of the library.
KV_MM_EXPORT const void* KvMM_LibraryCode() { return reinterpret_cast<const void*>(&Utils::GetDLLRetainCount); }

namespace {
std::unique_ptr<Utils::KCInnerProcessCommonPtr> gBlock;
}

/// Takes (or gives back, with size 0) this module's use of a named shared heap block.
KV_MM_EXPORT void* KvMM_SharedBlock(const char* name, int64_t size) {
    if (size == 0) {
        gBlock.reset();
        return nullptr;
    }
    gBlock = std::make_unique<Utils::KCInnerProcessCommonPtr>(name, size);
    return gBlock->GetPtr();
}
KV_MM_EXPORT uint64_t KvMM_SharedBlockUsers() { return gBlock ? gBlock->GetNumUsers() : 0; }
