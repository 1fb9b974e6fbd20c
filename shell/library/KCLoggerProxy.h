// shell/library/KCLoggerProxy.h: the module's logger proxy, joined to the host's logger
// when the host's executable offers one.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

#if KV_BUILD == 15

/// sLoggerState: the state that the proxies of one logger share; the host's logger
/// keeps its own, whose reference count (at byte 8) a joining proxy raises.
struct sLoggerState {
    void* logger = nullptr;
    int32_t referenceCount = 1;
    int32_t reserved = 0;
};
static_assert(sizeof(sLoggerState) == 16);

/// sLoggerProxy: a module's logger proxy (56 bytes): a zero word, four entry points (no
/// operation, no operation, one that answers false, no operation), the base address of
/// the module, and the shared state. The host's export returns an object of this layout
/// too; only its state pointer (at byte 48) is read.
struct sLoggerProxy {
    uint64_t zero = 0;
    void (*entry0)() = nullptr;
    void (*entry1)() = nullptr;
    bool (*entry2)() = nullptr;
    void (*entry3)() = nullptr;
    const void* moduleBase = nullptr;
    sLoggerState* state = nullptr;
};
static_assert(sizeof(sLoggerProxy) == 56);
static_assert(offsetof(sLoggerProxy, state) == 48);

/// The host's export: returns its logger proxy, or all ones when it has none.
using KTGetLoggerProxyInstance = sLoggerProxy* (*)();

/// GetLoggerProxyInstance: the module's logger proxy, made on the first call and kept
/// until the module unloads. When the host's executable exports
/// "klog_get_logger_proxy_instance_v8" and it answers (not all ones), the proxy shares
/// the host logger's state and counts one reference to it; otherwise it holds a default
/// state of its own. The proxy's entry points emit nothing.
/// While the first call builds the proxy, a nested call receives all ones.
/// Errors:  none; null only when memory ran out.
/// Threads: a plain module-wide cache, made at load by a static initialiser before other
///          threads call; one thread at a time.
sLoggerProxy* GetLoggerProxyInstance();

#endif

KV_END_NAMESPACE
