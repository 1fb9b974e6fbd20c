// shell/library/KCLoggerProxy.cpp: the logger proxy and its look-up of the host's logger.
#include "shell/library/KCLoggerProxy.h"

#if KV_BUILD == 15
#include <atomic>
#include <new>

#include "platform/Errors.h"
#include "platform/Modules.h"

KV_BEGIN_NAMESPACE

namespace {

// An all-ones pointer that marks a proxy still being built; it is also what the host's export
// answers when it has no logger, and the same value stands in for a missing export.
sLoggerProxy* const kBuilding = reinterpret_cast<sLoggerProxy*>(~uintptr_t(0));
sLoggerProxy* gProxy = nullptr;  // the module's cache

void NoOperation() {}
bool AnswerFalse() { return false; }

// An address inside this module, to find the module by.
const void* ThisModuleBase() {
    // The platform's last error is saved and restored, so the look-up leaves the caller's error
    // code as it found it.
    const uint32_t saved = kvplat::GetLastError();
    // NoOperation's address lies inside this module, so the handle found belongs to this module
    // and not to the executable.
    kvplat::ModuleHandle self = kvplat::GetModuleHandleFromAddress(reinterpret_cast<const void*>(&NoOperation));
    const void* base = self ? kvplat::GetModuleBaseAddress(self) : nullptr;
    kvplat::SetLastError(saved);
    return base;
}

sLoggerProxy* MakeProxy(sLoggerState* state) {
    // With nothrow, running out of memory gives null, and GetLoggerProxyInstance then returns
    // null.
    auto* proxy = new (std::nothrow) sLoggerProxy;
    if (!proxy)
        return nullptr;
    proxy->entry0 = &NoOperation;
    proxy->entry1 = &NoOperation;
    proxy->entry2 = &AnswerFalse;
    proxy->entry3 = &NoOperation;
    proxy->moduleBase = ThisModuleBase();
    proxy->state = state;
    return proxy;
}

// Made when the module loads, as the host expects.
struct LoadTimeLogger {
    // The static object's constructor runs when the module loads, so the cache is filled before
    // other threads can call.
    LoadTimeLogger() { GetLoggerProxyInstance(); }
} gLoadTimeLogger;

}  // namespace

sLoggerProxy* GetLoggerProxyInstance() {
    if (gProxy)
        return gProxy;
    // The marker is set before the host is asked, so a nested call made during the look-up returns
    // it at once instead of recursing.
    gProxy = kBuilding;
    const uint32_t saved = kvplat::GetLastError();
    auto hostExport = reinterpret_cast<KTGetLoggerProxyInstance>(
        kvplat::GetProcAddress(kvplat::GetExecutableModule(), "klog_get_logger_proxy_instance_v8"));
    kvplat::SetLastError(saved);
    sLoggerProxy* proxy = nullptr;
    sLoggerProxy* host = hostExport ? hostExport() : kBuilding;
    // The host's state is joined only when a real proxy with a state came back. The count is
    // raised only after this module's proxy exists, so a failed allocation adds no reference. The
    // count is raised atomically because the host shares it.
    if (host != kBuilding && host && host->state) {
        proxy = MakeProxy(host->state);
        if (proxy)
            std::atomic_ref<int32_t>(host->state->referenceCount).fetch_add(1);
    } else {
        // The module's own state starts with a reference count of 1. If the proxy cannot be made,
        // the state is deleted and the result is null.
        auto* state = new (std::nothrow) sLoggerState;
        proxy = state ? MakeProxy(state) : nullptr;
        if (!proxy)
            delete state;
    }
    // A null result is cached as null, so the next call tries the whole build again.
    gProxy = proxy;
    return proxy;
}

KV_END_NAMESPACE
#endif
