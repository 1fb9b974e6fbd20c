// shell/scan/KCKorvelComponentInfo.h: the record of one plug-in component (bundle path,
// codes, names, versions, process-code descriptor, flags), its XML form, its orderings,
// and the name tables of enumerated values in that form.
#pragma once
#include <cstdint>
#include <map>

#include "foundation/FM/KCStPath.h"
#include "foundation/KC16BytesID.h"
#include "foundation/KCFixedString.h"
#include "foundation/KCVersion.h"
#include "foundation/KVBuild.h"
#include "foundation/XML/KCXMLable.h"
#include "shell/scan/CProcCodeDesc.h"

KV_BEGIN_NAMESPACE

/// The name table of an enumerated XML value: name to value, names compared byte by byte.
using KTEnumNameMap = std::map<KCFixedString<63>, int>;

/// AddNameToEnumMap: gives name (cut at 63 characters) the value in table, adding it when
/// absent. A null name adds nothing and returns false; otherwise true.
/// Threads: the caller guards table.
bool AddNameToEnumMap(KTEnumNameMap& table, const char* name, int value);

/// Kinds of plug-in (PluginType); XML names "UnknownPluginType", "KorvelPlugin",
/// "VSTPlugin", "KorvelUtility", "KPAPIShell".
enum EPluginType : int32_t {
    UnknownPluginType = 0,
    KorvelPlugin = 1,
    VSTPlugin = 2,
    KorvelUtility = 3,
    KPAPIShell = 4,
};

/// How instances are initialised (ePluginInstanceType); XML names as the enumerators.
enum EPluginInstanceType : int32_t {
    eInitPluginForTest = 0,
    eInitPlugin = 1,
};

/// KCKorvelComponentInfo: everything the shell knows of one plug-in component. A copy of
/// it is the first part of the record that the instance proxy hands to the plug-in, so
/// its layout is fixed: 1888 bytes, members at the offsets checked in the .cpp. It has no
/// virtual operations; copies are member by member.
///
/// XML: SerializeXML exchanges the record with the children of one "KorvelComponentInfo"
/// element (the serializer's current level), in the order of the members below except
/// that "compProcCodeDesc" follows "ePluginInstanceType", "pluginExternalVersion"
/// precedes "VST_class_ID", and "AdditionalInfoFlags" follows "OffluxDisabledHandle".
/// AdditionalInfoFlags keeps all 64 bits, and the descriptor reads back every
/// "CanRunOn" element, so a record written and read again equals the one written.
/// Reading shortName sets baseName too.
/// Errors:  none: missing elements leave members, unknown names keep values, a code text
///          that is not four characters long gives '????'.
/// Threads: a plain value, one thread at a time, no internal lock. The two name tables
///          are built once under a process-wide mutex [any thread].
/// Owner:   by value: the scanner's lists, the shell's component map, instance proxies.
class KCKorvelComponentInfo {
public:
    KCKorvelComponentInfo();
    KCKorvelComponentInfo(const KCKorvelComponentInfo& other) = default;
    KCKorvelComponentInfo& operator=(const KCKorvelComponentInfo& other);
    ~KCKorvelComponentInfo() = default;

    /// GetDescription: out := "type/subtype, leaf of the bundle path" ("kppi/ABCD,
    /// Y.bundle"), cut at out's capacity.
    void GetDescription(KCFixedStringBase& out) const;

    /// SerializeXML: reads or writes the record below the serializer's current level.
    void SerializeXML(XML::KCXMLSerializerBase& serializer);
    void SerializeXML(XML::KCXMLSerializerBase& serializer) const {
        const_cast<KCKorvelComponentInfo*>(this)->SerializeXML(serializer);
    }

    /// operator==: PluginType, pluginFilePath (path equality: both paths must be set),
    /// vendorName, the three codes, shortName, baseName, the internal and API versions,
    /// ePluginInstanceType, pluginExternalVersion, AdditionalInfoFlags, VST_class_ID,
    /// OffluxDisabledHandle and stem. categoryName and compProcCodeDesc are not compared.
    bool operator==(const KCKorvelComponentInfo& other) const;
    bool operator!=(const KCKorvelComponentInfo& other) const { return !(*this == other); }
    /// IsSameComponent: PluginType, pluginFilePath, vendorName, type, subtype, shortName,
    /// baseName, the internal and API versions and ePluginInstanceType are equal.
    bool IsSameComponent(const KCKorvelComponentInfo& other) const;

    int32_t PluginType;                          // EPluginType; KorvelPlugin
    FM::KCStPath pluginFilePath;                 // the bundle; empty path
    KCFourCC componentType;                      // '????'
    KCFourCC componentSubType;                   // '????'
    KCFourCC componentAffiliation;               // 'ksKV'
    KCFixedString<63> shortName;                 // display name
    KCFixedString<63> baseName;                  // shortName before a channel-layout suffix
    KCVersion pluginInternalVersion;             // 0.0.0.0
    KCVersion pluginAPIVersion;                  // 0.0.0.0
    int32_t ePluginInstanceType;                 // EPluginInstanceType; eInitPlugin
    ProcessMemory::CProcCodeDesc compProcCodeDesc;
    KCFixedString<63> vendorName;                // "Korvel"
    KCFixedString<63> categoryName;
    KC16BytesID VST_class_ID;                    // all zero
    KCFixedString<63> reservedName;              // always empty; keeps its place in the layout
    KCVersion pluginExternalVersion;             // 0.0.0.0, the version users see
    uint64_t AdditionalInfoFlags;                // kVirtualInstrument, kARAEnabled, kExcludedFromOfflux
    bool OffluxDisabledHandle;                   // true
    KCFixedString<15> stem;                      // replaces the channel-layout suffix when set

    static constexpr uint64_t kVirtualInstrument = 0x1;
    static constexpr uint64_t kARAEnabled = 0x8;
    static constexpr uint64_t kExcludedFromOfflux = 0x10;
};

/// PluginTypeNames, PluginInstanceTypeNames: the name tables of the XML form, built on
/// first use under a process-wide mutex and never changed afterwards. [any thread]
KTEnumNameMap& PluginTypeNames();
KTEnumNameMap& PluginInstanceTypeNames();

/// ComponentSortLess: equal short names (byte by byte) order by subtype, then by type,
/// both as unsigned numbers; other short names by ShortNameLess.
bool ComponentSortLess(const KCKorvelComponentInfo& a, const KCKorvelComponentInfo& b);
/// ShortNameLess: the fixed-string order of the short names (a proper prefix first).
bool ShortNameLess(const KCKorvelComponentInfo& a, const KCKorvelComponentInfo& b);
/// CompareShortNamesNoCase: negative, 0 or positive, the short names compared without
/// regard to letter case.
int CompareShortNamesNoCase(const KCKorvelComponentInfo& a, const KCKorvelComponentInfo& b);
/// ComponentTypeName: 1 "Korvel", 2 "VST", 3 "KorvelUtil", any other "UnknownType".
KCFixedString<63> ComponentTypeName(int type);

KV_END_NAMESPACE
