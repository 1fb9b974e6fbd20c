// shell/scan/KCKorvelComponentInfo.cpp: the component record, its XML form, its orderings
// and the name tables of its enumerated values.
#include "shell/scan/KCKorvelComponentInfo.h"

#include <cstddef>
#include <mutex>

#include "foundation/PugiXML/KCPXMLSerializer.h"

KV_BEGIN_NAMESPACE

// The record crosses to plug-ins: its layout must not move.
static_assert(sizeof(KCFixedString<63>) == 88 && sizeof(KCFixedString<15>) == 40);
static_assert(sizeof(KCVersion) == 24 && sizeof(FM::KCStPath) == 1072);
static_assert(sizeof(KCKorvelComponentInfo) == 1888);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(KCKorvelComponentInfo, PluginType) == 0);
static_assert(offsetof(KCKorvelComponentInfo, pluginFilePath) == 8);
static_assert(offsetof(KCKorvelComponentInfo, componentType) == 1080);
static_assert(offsetof(KCKorvelComponentInfo, componentSubType) == 1084);
static_assert(offsetof(KCKorvelComponentInfo, componentAffiliation) == 1088);
static_assert(offsetof(KCKorvelComponentInfo, shortName) == 1096);
static_assert(offsetof(KCKorvelComponentInfo, baseName) == 1184);
static_assert(offsetof(KCKorvelComponentInfo, pluginInternalVersion) == 1272);
static_assert(offsetof(KCKorvelComponentInfo, pluginAPIVersion) == 1296);
static_assert(offsetof(KCKorvelComponentInfo, ePluginInstanceType) == 1320);
static_assert(offsetof(KCKorvelComponentInfo, compProcCodeDesc) == 1328);
static_assert(offsetof(KCKorvelComponentInfo, vendorName) == 1528);
static_assert(offsetof(KCKorvelComponentInfo, categoryName) == 1616);
static_assert(offsetof(KCKorvelComponentInfo, VST_class_ID) == 1704);
static_assert(offsetof(KCKorvelComponentInfo, reservedName) == 1720);
static_assert(offsetof(KCKorvelComponentInfo, pluginExternalVersion) == 1808);
static_assert(offsetof(KCKorvelComponentInfo, AdditionalInfoFlags) == 1832);
static_assert(offsetof(KCKorvelComponentInfo, OffluxDisabledHandle) == 1840);
static_assert(offsetof(KCKorvelComponentInfo, stem) == 1848);
#pragma GCC diagnostic pop

bool AddNameToEnumMap(KTEnumNameMap& table, const char* name, int value) {
    if (!name) return false;
    table[KCFixedString<63>(name)] = value;
    return true;
}

namespace {

std::mutex& NameTablesMutex() {
    static std::mutex mutex;
    return mutex;
}

// Byte-by-byte equality of two texts; empty equals empty.
bool SameText(const KCFixedStringBase& a, const KCFixedStringBase& b) {
    return static_cast<std::string_view>(a) == static_cast<std::string_view>(b);
}

pugi::xml_node CurrentElement(XML::KCXMLSerializerBase& serializer) {
    if (auto* pugi = dynamic_cast<PugiXML::KCPXMLSerializer*>(&serializer)) return pugi->CurrentElement();
    return pugi::xml_node();
}

}  // namespace

KTEnumNameMap& PluginTypeNames() {
    static KTEnumNameMap table;
    static bool built = false;
    std::lock_guard<std::mutex> lock(NameTablesMutex());
    if (!built) {
        AddNameToEnumMap(table, "UnknownPluginType", UnknownPluginType);
        AddNameToEnumMap(table, "KorvelPlugin", KorvelPlugin);
        AddNameToEnumMap(table, "VSTPlugin", VSTPlugin);
        AddNameToEnumMap(table, "KorvelUtility", KorvelUtility);
        AddNameToEnumMap(table, "KPAPIShell", KPAPIShell);
        built = true;
    }
    return table;
}

KTEnumNameMap& PluginInstanceTypeNames() {
    static KTEnumNameMap table;
    static bool built = false;
    std::lock_guard<std::mutex> lock(NameTablesMutex());
    if (!built) {
        AddNameToEnumMap(table, "eInitPluginForTest", eInitPluginForTest);
        AddNameToEnumMap(table, "eInitPlugin", eInitPlugin);
        built = true;
    }
    return table;
}

KCKorvelComponentInfo::KCKorvelComponentInfo()
    : PluginType(KorvelPlugin),
      componentType(0x3F3F3F3Fu),         // '????'
      componentSubType(0x3F3F3F3Fu),      // '????'
      componentAffiliation(0x6B734B56u),  // 'ksKV'
      ePluginInstanceType(eInitPlugin),
      vendorName("Korvel"),
      AdditionalInfoFlags(0),
      OffluxDisabledHandle(true) {}

KCKorvelComponentInfo& KCKorvelComponentInfo::operator=(const KCKorvelComponentInfo& other) {
    if (this == &other) return *this;
    PluginType = other.PluginType;
    pluginFilePath = other.pluginFilePath;
    componentType = other.componentType;
    componentSubType = other.componentSubType;
    componentAffiliation = other.componentAffiliation;
    shortName = other.shortName;
    baseName = other.baseName;
    pluginInternalVersion = other.pluginInternalVersion;
    pluginAPIVersion = other.pluginAPIVersion;
    ePluginInstanceType = other.ePluginInstanceType;
    compProcCodeDesc = other.compProcCodeDesc;
    vendorName = other.vendorName;
    categoryName = other.categoryName;
    VST_class_ID = other.VST_class_ID;
    reservedName = other.reservedName;
    pluginExternalVersion = other.pluginExternalVersion;
    AdditionalInfoFlags = other.AdditionalInfoFlags;
    OffluxDisabledHandle = other.OffluxDisabledHandle;
    stem = other.stem;
    return *this;
}

void KCKorvelComponentInfo::GetDescription(KCFixedStringBase& out) const {
    out.clear();
    out << componentType << "/" << componentSubType << ", ";
    out.append(pluginFilePath.GetLeaf().c_str());
}

void KCKorvelComponentInfo::SerializeXML(XML::KCXMLSerializerBase& s) {
    s.element_name("PluginType", 0).element_content_enum(PluginType, PluginTypeNames());
    s.element_name("pluginFilePath", 0);
    XML::SerializeKCStPathWithCache(s, pluginFilePath);
    s.element_name("componentType", 0).element_content(componentType);
    s.element_name("componentSubType", 0).element_content(componentSubType);
    s.element_name("componentAffiliation", 0).element_content(componentAffiliation);
    s.element_name("shortName", 0).element_content(static_cast<KCFixedStringBase&>(shortName));
    if (s.Reading()) baseName = shortName;
    s.element_name("pluginInternalVersion", 0).element_content(pluginInternalVersion);
    s.element_name("pluginAPIVersion", 0).element_content(pluginAPIVersion);
    s.element_name("ePluginInstanceType", 0).element_content_enum(ePluginInstanceType, PluginInstanceTypeNames());
    s.element_name("compProcCodeDesc", 0);
    if (const pugi::xml_node desc = CurrentElement(s)) {
        // A cached record holds one "CanRunOn" element per runnable model: read them all.
        if (s.Reading())
            compProcCodeDesc.ReadFromXML(desc, true);
        else
            compProcCodeDesc.WriteToXML(desc);
    }
    s.element_name("vendorName", 0).element_content(static_cast<KCFixedStringBase&>(vendorName));
    s.element_name("categoryName", 0).element_content(static_cast<KCFixedStringBase&>(categoryName));
    s.element_name("pluginExternalVersion", 0).element_content(pluginExternalVersion);
    s.element_name("VST_class_ID", 0).element_content(VST_class_ID);
    s.element_name("OffluxDisabledHandle", 0).element_content(OffluxDisabledHandle);
    unsigned long long flags = AdditionalInfoFlags;
    s.element_name("AdditionalInfoFlags", 0).element_content(flags);
    AdditionalInfoFlags = flags;
    s.element_name("stem", 0).element_content(static_cast<KCFixedStringBase&>(stem));
    s.element_end();
}

bool KCKorvelComponentInfo::IsSameComponent(const KCKorvelComponentInfo& other) const {
    return PluginType == other.PluginType && pluginFilePath == other.pluginFilePath &&
           SameText(vendorName, other.vendorName) && componentType == other.componentType &&
           componentSubType == other.componentSubType && SameText(shortName, other.shortName) &&
           SameText(baseName, other.baseName) && pluginInternalVersion == other.pluginInternalVersion &&
           pluginAPIVersion == other.pluginAPIVersion && ePluginInstanceType == other.ePluginInstanceType;
}

bool KCKorvelComponentInfo::operator==(const KCKorvelComponentInfo& other) const {
    return IsSameComponent(other) && componentAffiliation == other.componentAffiliation &&
           pluginExternalVersion == other.pluginExternalVersion && AdditionalInfoFlags == other.AdditionalInfoFlags &&
           VST_class_ID == other.VST_class_ID && OffluxDisabledHandle == other.OffluxDisabledHandle &&
           SameText(stem, other.stem);
}

bool ShortNameLess(const KCKorvelComponentInfo& a, const KCKorvelComponentInfo& b) {
    return static_cast<const KCFixedStringBase&>(a.shortName) < static_cast<const KCFixedStringBase&>(b.shortName);
}

bool ComponentSortLess(const KCKorvelComponentInfo& a, const KCKorvelComponentInfo& b) {
    if (SameText(a.shortName, b.shortName)) {
        if (a.componentSubType != b.componentSubType) return a.componentSubType.Value() < b.componentSubType.Value();
        return a.componentType.Value() < b.componentType.Value();
    }
    return ShortNameLess(a, b);
}

int CompareShortNamesNoCase(const KCKorvelComponentInfo& a, const KCKorvelComponentInfo& b) {
    return static_cast<int>(a.shortName.case_insensitive_compare(b.shortName));
}

KCFixedString<63> ComponentTypeName(int type) {
    switch (type) {
        case 1: return KCFixedString<63>("Korvel");
        case 2: return KCFixedString<63>("VST");
        case 3: return KCFixedString<63>("KorvelUtil");
        default: return KCFixedString<63>("UnknownType");
    }
}

KV_END_NAMESPACE
