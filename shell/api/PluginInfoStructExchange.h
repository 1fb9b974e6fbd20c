// shell/api/PluginInfoStructExchange.h: the plug-in information records a host asks for by
// selector, translated from the host's form into the plug-in's, filled by the plug-in and
// translated back; and the plain view a host's window record becomes.
#pragma once
#include <cstdint>

#include "KPAPIHostRecords.h"
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h"
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

/// The four selectors whose records are translated, and the one passed through.
inline constexpr uint32_t kInfoSelectorRequirements = 0x72657152u;  // 'reqR'
inline constexpr uint32_t kInfoSelectorControl = 0x63617569u;       // 'caui'
inline constexpr uint32_t kInfoSelectorExternalBuffers = 0x506D5271u;  // 'PmRq'
inline constexpr uint32_t kInfoSelectorMeter = 0x4D496E66u;         // 'MInf'
inline constexpr uint32_t kInfoSelectorPassThrough = 0x67726461u;   // 'grda'

/// KTPluginInfoStructCall: the plug-in's information call (the proxy's
/// GetPluginInfo_struct): (context, selector, plug-in record, extra argument) -> result.
using KTPluginInfoStructCall = int (*)(void* context, uint32_t selector, void* record, intptr_t extra);

/// PluginInfoStructForHost: the host's record of the given selector is converted into the
/// plug-in's form ('reqR', 'caui' with declaredVersion — the host's answer to callback
/// selector 100, -1 when none —, 'PmRq'; 'MInf' starts from the default meter record),
/// handed to call with the same selector and extra, and converted back; 'grda' hands the
/// host's own record to the plug-in unchanged.
/// Result: the plug-in's result; -1 for any other selector (the plug-in is not called);
/// -4003 (eMemNullPointer) for a null record or call (except 'grda', whose record is the
/// plug-in's affair); -4009 when a list cannot be taken over (the plug-in is not called).
/// Nothing is thrown. [the instance's thread]
[[nodiscard]] int PluginInfoStructForHost(uint32_t selector, void* hostRecord, intptr_t extra, int declaredVersion,
                                          KTPluginInfoStructCall call, void* context);

/// NativeViewFromWindowRecord: a new view whose window is the record's parent window; its
/// address replaces the one in place. The view made before is not freed: the plug-in was
/// handed it and may still hold it. Errors: 0, or -4009 when no view can be made (place
/// then unchanged). [the instance's thread]
[[nodiscard]] int NativeViewFromWindowRecord(const KPAPIWindowRecord& record,
                                             PluginViewManager::KCNativeView*& place);

KV_END_NAMESPACE
