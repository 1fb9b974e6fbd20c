// shell/scan/KCComponentKey.h: the key that identifies a plug-in component wherever its
// bundle lies (subtype, vendor, VST class id, name), with its flat 148-byte form.
#pragma once
#include <cstdint>

#include <pugixml.hpp>

#include "foundation/KC16BytesID.h"
#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "shell/scan/KCKorvelComponentInfo.h"

KV_BEGIN_NAMESPACE

/// SComponentKeyRecord: the flat form of a key, 148 bytes without padding: the subtype
/// code in the machine's byte order, the vendor name and the plug-in name as
/// zero-terminated, zero-filled texts, and the 16 raw bytes of the VST class id.
struct SComponentKeyRecord {
    uint32_t PluginSubComp;
    char VendorName[64];
    unsigned char VSTClassID[16];
    char PluginName[64];
};
static_assert(sizeof(SComponentKeyRecord) == 148);

/// ResetFlat: '????', two all-zero texts and an all-zero id.
void ResetFlat(SComponentKeyRecord& flat);

/// MakersVendorName: "Korvel", the vendor name of the maker's own components: the default
/// vendor of a key and the one that equality treats specially. [any thread]
const KCFixedString<63>& MakersVendorName();

/// KCComponentKey: a component's subtype, vendor name, VST class id and name.
///
/// Equality and order disagree, by design: a == b compares the subtype and the vendor
/// name, and the VST class id as well unless a's vendor is the maker's; the name is never
/// compared. a < b orders by subtype, class id, vendor and then name. Two keys can thus
/// be equal while one is less than the other, and a key of the maker's can equal another
/// whose class id differs. Do not keep keys in ordered or hashed containers (std::set,
/// std::map, std::unordered_*); find them with a linear search on operator== as
/// KCKorvelComponentInfoList::IndexOfKey does.
///
/// XML: "PluginSubComp" (exactly four characters, else '????' on reading), "VendorName",
/// "VSTClassID" (Base64), "PluginName", appended in this order; reading takes the first
/// child of each name and leaves a member whose element is absent.
/// Errors:  none; texts are cut at 63 characters.
/// Threads: a plain value, one thread at a time, no internal lock.
/// Owner:   by value.
class KCComponentKey {
public:
    KCComponentKey();
    explicit KCComponentKey(const KCKorvelComponentInfo& record);
    KCComponentKey(KCFourCC subType, const KCFixedStringBase& vendorName, const KC16BytesID& classID,
                   const KCFixedStringBase& pluginName);
    KCComponentKey(const KCComponentKey&) = default;
    KCComponentKey& operator=(const KCComponentKey&) = default;

    /// IsEmpty: the id is all zero and the subtype is '????' (the names are not looked at).
    bool IsEmpty() const;
    /// Reset: '????', empty vendor name (not "Korvel"), all-zero id, empty name.
    void Reset();

    KCFourCC GetPluginSubComp() const { return PluginSubComp; }
    void SetPluginSubComp(KCFourCC code) { PluginSubComp = code; }
    const KCFixedString<63>& GetVendorName() const { return VendorName; }
    const KCFixedString<63>& GetPluginName() const { return PluginName; }
    const KC16BytesID& GetVSTClassID() const { return VSTClassID; }
    void SetVSTClassID(const KC16BytesID& id) { VSTClassID = id; }
    /// SetVSTClassID (text): the id decoded from its Base64 text.
    void SetVSTClassID(const char* text);
    void SetVendorName(const char* name);
    void SetPluginName(const char* name);

    bool operator==(const KCComponentKey& other) const;
    bool operator!=(const KCComponentKey& other) const { return !(*this == other); }
    bool operator<(const KCComponentKey& other) const;

    /// ToFlat: flat is reset, then takes the four members. FromFlat: the members from
    /// flat (texts up to their first zero byte, at most 63 characters).
    void ToFlat(SComponentKeyRecord& flat) const;
    void FromFlat(const SComponentKeyRecord& flat);

    void ReadFromXML(pugi::xml_node node);
    pugi::xml_node WriteToXML(pugi::xml_node node) const;

private:
    KCFourCC PluginSubComp;
    KCFixedString<63> VendorName;
    KC16BytesID VSTClassID;
    KCFixedString<63> PluginName;
};

KV_END_NAMESPACE
