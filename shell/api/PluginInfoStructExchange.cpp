// shell/api/PluginInfoStructExchange.cpp: the information records exchanged by selector.
#include "shell/api/PluginInfoStructExchange.h"

#include <new>

#include "foundation/KTErrCodes.h"
#include "shell/api/KPAPIRecordConversions.h"
#include "shell/api/PluginInfoRecords.h"

KV_BEGIN_NAMESPACE

namespace {

// A failed conversion returns before the plug-in is called, leaving the host record untouched.
// After the call, the record is written back whatever the plug-in returned.
int ExchangeRequirements(KPAPIRequirementsInfo& host, intptr_t extra, KTPluginInfoStructCall call, void* context) {
    PluginRequirementsInfo plugin;
    if (int err = RequirementsFromHost(host, plugin); err != eNoErr) return err;
    const int result = call(context, kInfoSelectorRequirements, &plugin, extra);
    RequirementsToHost(plugin, host);
    return result;
}

// declaredVersion goes into both conversions, so the read and the write-back use the same version.
int ExchangeControl(KPAPIControlInfo& host, intptr_t extra, int declaredVersion, KTPluginInfoStructCall call,
                    void* context) {
    PluginControlInfo plugin;
    ControlInfoFromHost(host, plugin, declaredVersion);
    const int result = call(context, kInfoSelectorControl, &plugin, extra);
    ControlInfoToHost(plugin, host, declaredVersion);
    return result;
}

// Same order: take over the host list, call, then write back through the list rule.
int ExchangeExternalBuffers(KPAPICallbackRequest& host, intptr_t extra, KTPluginInfoStructCall call,
                            void* context) {
    PluginCallbackRequest plugin;
    if (int err = CallbackRequestFromHost(host, plugin); err != eNoErr) return err;
    const int result = call(context, kInfoSelectorExternalBuffers, &plugin, extra);
    CallbackRequestToHost(plugin, host);
    return result;
}

// The host record is never read; the plug-in fills a default meter record, which is then copied
// out.
int ExchangeMeter(KPAPIMeterInfo& host, intptr_t extra, KTPluginInfoStructCall call, void* context) {
    PluginMeterInfo plugin;
    const int result = call(context, kInfoSelectorMeter, &plugin, extra);
    MeterInfoToHost(plugin, host);
    return result;
}

}  // namespace

int PluginInfoStructForHost(uint32_t selector, void* hostRecord, intptr_t extra, int declaredVersion,
                            KTPluginInfoStructCall call, void* context) {
    // Unknown selectors are rejected before the null checks, so they give -1 even when call is
    // null.
    switch (selector) {
        case kInfoSelectorRequirements:
        case kInfoSelectorControl:
        case kInfoSelectorExternalBuffers:
        case kInfoSelectorMeter:
        case kInfoSelectorPassThrough:
            break;
        default:
            return -1;
    }
    if (call == nullptr) return eMemNullPointer;
    // The pass-through goes out before the record check, so a null record still reaches the
    // plug-in.
    if (selector == kInfoSelectorPassThrough) return call(context, selector, hostRecord, extra);
    if (hostRecord == nullptr) return eMemNullPointer;
    switch (selector) {
        case kInfoSelectorRequirements:
            return ExchangeRequirements(*static_cast<KPAPIRequirementsInfo*>(hostRecord), extra, call, context);
        case kInfoSelectorControl:
            return ExchangeControl(*static_cast<KPAPIControlInfo*>(hostRecord), extra, declaredVersion, call,
                                   context);
        case kInfoSelectorExternalBuffers:
            return ExchangeExternalBuffers(*static_cast<KPAPICallbackRequest*>(hostRecord), extra, call, context);
        // Only 'MInf' can reach here, since the first switch admitted just the five selectors.
        default:
            return ExchangeMeter(*static_cast<KPAPIMeterInfo*>(hostRecord), extra, call, context);
    }
}

int NativeViewFromWindowRecord(const KPAPIWindowRecord& record, PluginViewManager::KCNativeView*& place) {
    auto* view = new (std::nothrow) PluginViewManager::KCNativeView;
    if (view == nullptr) return eMemOutOfMemory;
    // The host's parent window is cast to the view manager's window type.
    view->window = static_cast<PluginViewManager::HWND>(record.parentWindow);
    place = view;
    return eNoErr;
}

KV_END_NAMESPACE
