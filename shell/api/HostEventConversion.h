// shell/api/HostEventConversion.h: the host's mouse and key event record to and from the
// view manager's event record that the plug-in receives.
#pragma once
#include "KPAPIHostRecords.h"
#include "XPlatform/Managers/PluginViewManager/Code/KCEventData.h"
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

/// HostEventToEventData: fills event from record. The version-2 fields (second position,
/// extra values, extra point) are read only when the record's version lies in 2..10 and
/// declaredVersion (the host's answer to callback selector 103, -1 when none) is at least
/// 2; the scale only when the version lies in 3..10 and declaredVersion is at least 3.
/// The record's size is not read. [thread of the export call]
void HostEventToEventData(const KPAPIEventRecord& record, PluginViewManager::KCEventData& event, int declaredVersion);

/// EventDataToHostEvent: the reverse, with the same version conditions; coordinates are
/// rounded to the nearest integer (halves away from zero) and kept in 16 bits. The
/// record's version and the bytes without a field are left as they are.
void EventDataToHostEvent(const PluginViewManager::KCEventData& event, KPAPIEventRecord& record, int declaredVersion);

KV_END_NAMESPACE
