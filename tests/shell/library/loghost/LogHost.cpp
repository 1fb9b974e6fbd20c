// tests/shell/library/loghost/LogHost.cpp: a host program that exports a logger as
// "klog_get_logger_proxy_instance_v8" and checks that the library's logger proxy joins
// it. With KV_LOGHOST_ANSWER=none in the environment the export answers all ones (no
// logger), and the proxy must keep a state of its own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/library/KCLoggerProxy.h"

using namespace kvKorvel;

namespace {
sLoggerState gHostState{reinterpret_cast<void*>(0x1234), 1, 0};
sLoggerProxy gHostProxy{0, nullptr, nullptr, nullptr, nullptr, nullptr, &gHostState};
int gCalls = 0;
}  // namespace

extern "C" __attribute__((visibility("default"))) sLoggerProxy* klog_get_logger_proxy_instance_v8() {
    ++gCalls;
    const char* answer = std::getenv("KV_LOGHOST_ANSWER");
    if (answer && std::strcmp(answer, "none") == 0)
        return reinterpret_cast<sLoggerProxy*>(~uintptr_t(0));
    return &gHostProxy;
}

int main() {
    int failed = 0, passed = 0;
    auto check = [&](bool ok, const char* what) {
        std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
        ok ? ++passed : ++failed;
    };
    const char* answer = std::getenv("KV_LOGHOST_ANSWER");
    const bool none = answer && std::strcmp(answer, "none") == 0;
    // The proxy was made when the program loaded, before main.
    check(gCalls == 1, "the export was asked once, at load");
    sLoggerProxy* proxy = GetLoggerProxyInstance();
    check(proxy != nullptr && GetLoggerProxyInstance() == proxy, "one proxy per module");
    check(gCalls == 1, "the export is not asked again");
    if (!proxy)
        return 1;
    if (none) {
        check(proxy->state != &gHostState && proxy->state && proxy->state->referenceCount == 1,
              "an export without a logger leaves a default state");
        check(gHostState.referenceCount == 1, "the host's state is not counted");
    } else {
        check(proxy->state == &gHostState, "the proxy shares the host logger's state");
        check(gHostState.referenceCount == 2, "the host's state counts the proxy");
    }
    check(proxy->entry2 && !proxy->entry2(), "the proxy's entry points emit nothing");
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
