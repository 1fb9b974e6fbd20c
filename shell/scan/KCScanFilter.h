// shell/scan/KCScanFilter.h: what a scan looks for: component types and subtypes,
// affiliations, version ranges, the plug-in folder hint and the search depth; and the
// tests that a scanner asks of each bundle and component.
#pragma once
#include <cstdint>
#include <vector>

#include <pugixml.hpp>

#include "foundation/FM/KCStPath.h"
#include "foundation/KCFixedString.h"
#include "foundation/KCVersion.h"
#include "foundation/KVBuild.h"
#include "foundation/XML/KCXMLable.h"
#include "shell/resources/KCStResContainer.h"
#include "shell/scan/KCKorvelComponentInfo.h"

KV_BEGIN_NAMESPACE
namespace KSC {

/// KCScanFilter: the scan filter a scanner owns. Filled from the shell's "ScanFilter"
/// resource (XML whose root holds "PluginLoadSpec") and then adjusted by the caller.
/// Errors:  the tests return 0, -8018 (a version out of range) or -8019 (not affiliated),
///          or false with a reject bit set; the loaders return the resource manager's or
///          the XML reader's code and leave the filter as it was. Nothing throws.
/// Threads: one thread at a time (the scan's), no internal lock.
/// Owner:   by value; copies copy the three lists.
class KCScanFilter : public XML::KCXMLable {
public:
    KCScanFilter();
    KCScanFilter(const KCScanFilter&) = default;
    KCScanFilter& operator=(const KCScanFilter&) = default;
    ~KCScanFilter() override;

    // ---- content
    /// AddComponentType: appended unless already listed.
    void AddComponentType(KCFourCC type);
    /// AddSubComponent, AddAffiliation: appended (duplicates kept).
    void AddSubComponent(KCFourCC subtype);
    void AddAffiliation(KCFourCC affiliation);
    bool HasComponentType(KCFourCC type) const;
    /// RemoveComponentType: the first occurrence; the order of the rest is kept.
    void RemoveComponentType(KCFourCC type);

    uint16_t GetScanViewFilterResID() const { return m_ScanViewFilterResID; }
    void SetScanViewFilterResID(uint16_t id) { m_ScanViewFilterResID = id; }
    bool GetDisplayPluginsLocateDialog() const { return DisplayPluginsLocateDialog; }

    KCVersion GetMinAllowedInternalVersion() const { return m_fMinAllowedInternalVersion; }
    KCVersion GetMaxAllowedInternalVersion() const { return m_fMaxAllowedInternalVersion; }
    KCVersion GetMinAllowedAPIVersion() const { return m_fMinAllowedAPIVersion; }
    KCVersion GetMaxAllowedAPIVersion() const { return m_fMaxAllowedAPIVersion; }
    KCVersion GetMajorVersion() const { return m_MajorVersion; }
    const char* GetPluginFolderHint() const { return PluginFolderHint.c_str(); }
    const char* GetBranchName() const { return BranchName.c_str(); }
    int32_t GetScanDepth() const { return ScanDepth; }
    bool GetCheckInternalVersions() const { return CheckInternalVersions; }

    void SetMinAllowedInternalVersion(const KCVersion& v) { m_fMinAllowedInternalVersion = v; }
    void SetMaxAllowedInternalVersion(const KCVersion& v) { m_fMaxAllowedInternalVersion = v; }
    void SetMinAllowedAPIVersion(const KCVersion& v) { m_fMinAllowedAPIVersion = v; }
    void SetMaxAllowedAPIVersion(const KCVersion& v) { m_fMaxAllowedAPIVersion = v; }
    void SetMajorVersion(const KCVersion& v) { m_MajorVersion = v; }
    /// SetPluginFolderHint: cut at 63 characters; null empties the hint.
    void SetPluginFolderHint(const char* hint);
    void SetScanDepth(int32_t depth) { ScanDepth = depth; }
    void SetCheckInternalVersions(bool check) { CheckInternalVersions = check; }

    // ---- reading and writing
    /// ReadFromXML: the elements below node's "PluginLoadSpec" that exist replace their
    /// members; the lists are appended to.
    void ReadFromXML(pugi::xml_node node) override;
    /// WriteToXML: appends the filter below node itself (no "PluginLoadSpec" level); the
    /// branch name, CheckInternalVersions, the major version and the scan-view resource id
    /// are not written. Returns node.
    pugi::xml_node WriteToXML(pugi::xml_node node) const override;
    /// LoadFromResource: "ScanFilter" resource id of the container, read as above.
    int LoadFromResource(RM::KTResContainerRef container, uint16_t id);
    /// LoadFromFile: an XML file, read as above when it has a root element; the read's code.
    int LoadFromFile(const FM::KCStPath& path);

    // ---- tests
    /// IsAllowed: the record's type is listed (else bit 13 of rejectMask, false) and, when
    /// subtypes are listed, its subtype is too (else bit 14, false).
    bool IsAllowed(const KCKorvelComponentInfo& record, uint32_t& rejectMask) const;
    /// IsCompatibleVersion: internal and interface versions within their inclusive
    /// bounds: 0 or -8018.
    int IsCompatibleVersion(const KCKorvelComponentInfo& record) const;
    /// CheckAPIVersion: the interface-version bounds alone: 0 or -8018.
    int CheckAPIVersion(const KCKorvelComponentInfo& record) const;
    /// IsPluginAffiliated: the first listed affiliation that the bundle's "Affiliations" 1
    /// names ('test' takes the resource's first code; with a resource that yields no code
    /// 'test' is passed over), else the first for which the bundle holds a resource of
    /// that type with id 1; it becomes the record's componentAffiliation. 0 or -8019.
    int IsPluginAffiliated(RM::KCResContainerUser& user, KCKorvelComponentInfo& bundleRecord) const;
    /// FindIndividualAffiliation: the per-affiliation resources alone. 0 or -8019.
    int FindIndividualAffiliation(RM::KCResContainerUser& user, KCKorvelComponentInfo& record) const;
    /// ReadAffiliationsResource: the codes of the text in "Affiliations" 1, split at commas,
    /// appended to codes; the resource's code (codes unchanged) when it cannot be read.
    int ReadAffiliationsResource(RM::KCResContainerUser& user, std::vector<KCFourCC>& codes) const;

    std::vector<KCFourCC> m_vComponentType;
    std::vector<KCFourCC> m_vSubcomponents;
    std::vector<KCFourCC> m_vAffiliations;
    KCVersion m_fMinAllowedInternalVersion;
    KCVersion m_fMaxAllowedInternalVersion;
    KCVersion m_fMinAllowedAPIVersion;
    KCVersion m_fMaxAllowedAPIVersion;
    KCVersion m_MajorVersion{15, 0, 0, 0};
    KCFixedString<63> PluginFolderHint;
    KCFixedString<63> BranchName;
    int32_t ScanDepth = 0;
    uint16_t m_ScanViewFilterResID = 1004;
    bool CheckInternalVersions = true;
    bool DisplayPluginsLocateDialog = true;

private:
    int FindIndividualAffiliationImpl(RM::KCResContainerUser& user, KCKorvelComponentInfo& record,
                                      uint32_t foundLineLevel) const;
};

}  // namespace KSC
KV_END_NAMESPACE
