// shell/scan/KCScanResults.h: per-bundle scan results with their reasons for rejection,
// the results of one scan, and the text listing of reasons ("LastScanResults.xml").
#pragma once
#include <cstdint>
#include <vector>

#include <pugixml.hpp>

#include "foundation/FM/KCStPath.h"
#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "shell/scan/KCKorvelComponentInfo.h"
#include "shell/scan/KCKorvelComponentInfoList.h"

KV_BEGIN_NAMESPACE

/// EScanRejectReason: bit numbers of a reject mask (bit n is the value 1 << n). Bits 0, 9,
/// 12 and 15 are never set by the shell; bit numbers without a reason read "Unknown".
enum EScanRejectReason : uint32_t {
    eScanNotRejected = 0,
    eScanNotABundle = 2,
    eScanNotAPlugin = 3,
    eScanCorruptPlugin = 4,
    eScanNotAffiliated = 5,
    eScanNoVersionFound = 6,
    eScanIncompatibleInternalVersion = 7,
    eScanIncompatibleVersion = 9,
    eScanIncompatiblePlatform = 12,
    eScanNoCompatibleHardware = 13,
    eScanNoCompatibleSubComponent = 14,
    eScanNotAKPAPI = 15,
    eScanViewIncludeFilter = 18,
    eScanViewExcludeFilter = 19,
    eScanViewExcludeGuidFilter = 20,
};

/// kScanRejectBits: the number of bits of a reject mask (0 to 21).
constexpr uint32_t kScanRejectBits = 22;

/// GetScanRejectReasonText: text := the reason text of bit number bit ("Unknown" for bit
/// numbers without a reason), cut at text's capacity.
void GetScanRejectReasonText(uint32_t bit, KCFixedStringBase& text);
/// ScanRejectMaskToString: appends "[reason]" for each set bit 0 to 21 in ascending order,
/// a space before each when text is not empty at that moment. text is not emptied first;
/// bits 22 to 31 are ignored. Appending stops at text's capacity (all 22 bits take 398
/// characters).
void ScanRejectMaskToString(uint32_t mask, KCFixedStringBase& text);

/// KCScannedBundle: one candidate bundle of a scan: the bundle's own record (its path,
/// versions, vendor, affiliation), the mask of reasons it was rejected for (empty:
/// accepted) and the records of its components.
/// Threads: one thread at a time, no internal lock (one scan fills it on its own thread).
/// Owner:   by value, in KCScanResults.
class KCScannedBundle {
public:
    KCScannedBundle() = default;
    /// KCScannedBundle (path): the bundle record's pluginFilePath := path.
    explicit KCScannedBundle(const FM::KCStPath& path);
    KCScannedBundle(const KCScannedBundle&) = default;
    KCScannedBundle& operator=(const KCScannedBundle&) = default;
    ~KCScannedBundle() { Reset(); }

    /// Reset: a default bundle record, an empty mask, no components.
    void Reset();
    uint64_t GetNumComponents() const { return m_Components.GetNumComponents(); }
    bool IsAccepted() const { return m_RejectMask == 0; }
    void Reject(EScanRejectReason reason) { m_RejectMask |= 1u << reason; }

    KCKorvelComponentInfo m_BundleInfo;
    uint32_t m_RejectMask = 0;
    KCKorvelComponentInfoList m_Components;
};

/// KCScanResults: the bundles of one scan, in the order the scanners added them.
/// Threads: one thread at a time, no internal lock.
/// Owner:   by value; the scanners' callers.
class KCScanResults {
public:
    KCScanResults() = default;
    KCScanResults(const KCScanResults&) = default;
    KCScanResults& operator=(const KCScanResults&) = default;
    /// Moving takes the other's bundles and leaves it empty.
    KCScanResults(KCScanResults&& other) noexcept : mBundles(std::move(other.mBundles)) { other.mBundles.clear(); }
    KCScanResults& operator=(KCScanResults&& other) noexcept;

    std::vector<KCScannedBundle>& Bundles() { return mBundles; }
    const std::vector<KCScannedBundle>& Bundles() const { return mBundles; }
    void Add(const KCScannedBundle& bundle) { mBundles.push_back(bundle); }

    void Clear() { mBundles.clear(); }
    /// RemoveBundlesRejectedFor: removes every bundle whose mask shares a bit with mask;
    /// the others keep their order. Returns 0.
    int RemoveBundlesRejectedFor(uint32_t mask);
    /// GetAcceptedComponents: appends the components of every accepted bundle, bundle by
    /// bundle, at out's end. Returns 0.
    int GetAcceptedComponents(KCKorvelComponentInfoList& out) const;
    uint64_t GetNumAcceptedComponents() const;
    uint64_t GetNumAcceptedBundles() const;
    uint64_t GetNumRejectedBundles() const;
    /// GetAcceptedComponentsByAffiliation: appends copies of the accepted bundles'
    /// components of that affiliation.
    void GetAcceptedComponentsByAffiliation(KCFourCC affiliation, KCKorvelComponentInfoList& out) const;
    /// GetAcceptedVersionText: "ERR" when no component is accepted; else the external
    /// version of the first accepted component with that many parts, cut to 4 characters.
    KCFixedString<63> GetAcceptedVersionText(uint32_t parts) const;

    /// WriteRejectsToXML: one "Reject" child ("Path", "Why") per rejected bundle. Returns
    /// node.
    pugi::xml_node WriteRejectsToXML(pugi::xml_node node) const;
    /// FillLastScanResults: appends "LastScanResults" (the accepted components, sorted),
    /// "When" (the local time) and "Rejects" to node.
    void FillLastScanResults(pugi::xml_node node) const;
    /// WriteLastScanResults: writes "LastScanResults.xml" into the folder "Logs\<name of
    /// the host application>" on the user's desktop. Failures leave no file and are not
    /// reported. [the thread that ran the scan]
    void WriteLastScanResults() const;

private:
    std::vector<KCScannedBundle> mBundles;
};

KV_END_NAMESPACE
