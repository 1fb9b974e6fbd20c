// shell/scan/KCComponentKey.cpp: component keys, their order, flat form and XML.
#include "shell/scan/KCComponentKey.h"

#include <cstring>
#include <string_view>

KV_BEGIN_NAMESPACE

namespace {

constexpr uint32_t kUnknownCode = 0x3F3F3F3Fu;  // '????'

// Byte comparison over unsigned bytes, a proper prefix first.
int CompareBytes(const KCFixedStringBase& a, const KCFixedStringBase& b) {
    return static_cast<std::string_view>(a).compare(static_cast<std::string_view>(b));
}

size_t BoundedLength(const char* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n] != 0) ++n;
    return n;
}

}  // namespace

const KCFixedString<63>& MakersVendorName() {
    static const KCFixedString<63> name("Korvel");
    return name;
}

void ResetFlat(SComponentKeyRecord& flat) {
    std::memset(&flat, 0, sizeof flat);
    flat.PluginSubComp = kUnknownCode;
}

KCComponentKey::KCComponentKey() : PluginSubComp(kUnknownCode), VendorName(MakersVendorName()) {}

KCComponentKey::KCComponentKey(const KCKorvelComponentInfo& record)
    : PluginSubComp(record.componentSubType),
      VendorName(record.vendorName),
      VSTClassID(record.VST_class_ID),
      PluginName(record.shortName) {}

KCComponentKey::KCComponentKey(KCFourCC subType, const KCFixedStringBase& vendorName, const KC16BytesID& classID,
                               const KCFixedStringBase& pluginName)
    : PluginSubComp(subType), VSTClassID(classID) {
    VendorName = vendorName;
    PluginName = pluginName;
}

bool KCComponentKey::IsEmpty() const { return VSTClassID.IsDefault() && PluginSubComp.Value() == kUnknownCode; }

void KCComponentKey::Reset() {
    PluginSubComp = kUnknownCode;
    VendorName.clear();
    VSTClassID.clear();
    PluginName.clear();
}

void KCComponentKey::SetVSTClassID(const char* text) { VSTClassID.Decode(text ? text : ""); }

void KCComponentKey::SetVendorName(const char* name) { VendorName = name; }

void KCComponentKey::SetPluginName(const char* name) { PluginName = name; }

bool KCComponentKey::operator==(const KCComponentKey& other) const {
    const bool same = PluginSubComp == other.PluginSubComp && CompareBytes(VendorName, other.VendorName) == 0;
    if (CompareBytes(VendorName, MakersVendorName()) == 0) return same;
    return same && VSTClassID == other.VSTClassID;
}

bool KCComponentKey::operator<(const KCComponentKey& other) const {
    if (PluginSubComp.Value() != other.PluginSubComp.Value()) return PluginSubComp.Value() < other.PluginSubComp.Value();
    if (VSTClassID < other.VSTClassID) return true;
    if (VSTClassID != other.VSTClassID) return false;
    const int vendor = CompareBytes(VendorName, other.VendorName);
    if (vendor != 0) return vendor < 0;
    return CompareBytes(PluginName, other.PluginName) < 0;
}

void KCComponentKey::ToFlat(SComponentKeyRecord& flat) const {
    ResetFlat(flat);
    flat.PluginSubComp = PluginSubComp.Value();
    std::memcpy(flat.VendorName, VendorName.c_str(), BoundedLength(VendorName.c_str(), 63));
    std::memcpy(flat.VSTClassID, VSTClassID.getRawID(), 16);
    std::memcpy(flat.PluginName, PluginName.c_str(), BoundedLength(PluginName.c_str(), 63));
}

void KCComponentKey::FromFlat(const SComponentKeyRecord& flat) {
    VendorName.clear();
    VendorName.append(flat.VendorName, BoundedLength(flat.VendorName, 63));
    PluginName.clear();
    PluginName.append(flat.PluginName, BoundedLength(flat.PluginName, 63));
    PluginSubComp = flat.PluginSubComp;
    std::memcpy(VSTClassID.getRawID(), flat.VSTClassID, 16);
}

void KCComponentKey::ReadFromXML(pugi::xml_node node) {
    if (pugi::xml_node code = node.child("PluginSubComp")) {
        const char* text = code.text().get();
        if (std::strlen(text) == 4) {
            uint32_t value = 0;
            for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(text[i]);
            PluginSubComp = value;
        } else {
            PluginSubComp = kUnknownCode;
        }
    }
    if (pugi::xml_node vendor = node.child("VendorName")) VendorName = vendor.text().get();
    if (pugi::xml_node id = node.child("VSTClassID")) VSTClassID.Decode(id.text().get());
    if (pugi::xml_node name = node.child("PluginName")) PluginName = name.text().get();
}

pugi::xml_node KCComponentKey::WriteToXML(pugi::xml_node node) const {
    KCFixedString<4> code;
    code << PluginSubComp;
    node.append_child("PluginSubComp").text().set(code.c_str());
    node.append_child("VendorName").text().set(VendorName.c_str());
    node.append_child("VSTClassID").text().set(VSTClassID.Encode().c_str());
    node.append_child("PluginName").text().set(PluginName.c_str());
    return node;
}

KV_END_NAMESPACE
