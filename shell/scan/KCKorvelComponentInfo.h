// shell/scan/KCKorvelComponentInfo.h: the description of one plug-in component and the
// name tables of enumerated values in its XML form.
#pragma once
#include <map>

#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

/// KCKorvelComponentInfo: a plug-in component as the scanner describes it: its type,
/// subtype and affiliation codes. The resource manager reduces a component's XML
/// resources to the elements meant for these three codes.
/// Errors:  none.
/// Threads: a plain value, one thread at a time.
/// Owner:   the scanner's component lists; the resource manager keeps only its address
///          while it acquires a component-filtered resource.
struct KCKorvelComponentInfo {
    KCFourCC componentType = KCFourCC("????");
    KCFourCC componentSubType = KCFourCC("????");
    KCFourCC componentAffiliation = KCFourCC("ksKV");
};

/// The name table of an enumerated XML value: name to value, names compared byte by byte.
using KTEnumNameMap = std::map<KCFixedString<63>, int>;

/// AddNameToEnumMap: gives name (cut at 63 characters) the value in table, adding it when
/// absent. A null name adds nothing and returns false; otherwise true.
/// Threads: the caller guards table.
bool AddNameToEnumMap(KTEnumNameMap& table, const char* name, int value);

KV_END_NAMESPACE
