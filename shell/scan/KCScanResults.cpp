// shell/scan/KCScanResults.cpp: scan results, reasons for rejection and their listing.
#include "shell/scan/KCScanResults.h"

#include <algorithm>

#include "foundation/FM/SystemFolders.h"
#include "foundation/PugiXML/KUXMLDocument.h"
#include "foundation/Utils/KCBundle.h"

KV_BEGIN_NAMESPACE

namespace {

// Reason texts by bit number; bits without a reason read "Unknown".
constexpr const char* kRejectReasonTexts[kScanRejectBits] = {
    "Not rejected",                   // 0
    "Unknown",                        // 1
    "Not a bundle",                   // 2
    "Not a plugin",                   // 3
    "Corrupt plugin",                 // 4
    "Not affiliated",                 // 5
    "No version found",               // 6
    "Incompatible internal version",  // 7
    "Unknown",                        // 8
    "Incompatible version",           // 9
    "Unknown",                        // 10
    "Unknown",                        // 11
    "Incompatible platform",          // 12
    "No compatible hardware",         // 13
    "No compatible Sub-Component",    // 14
    "Not a KPAPI",                    // 15
    "Unknown",                        // 16
    "Unknown",                        // 17
    "ScanView include filter",        // 18
    "ScanView exclude filter",        // 19
    "ScanView exclude_guid filter",   // 20
    "Unknown",                        // 21
};

}  // namespace

// The table covers bits 0 to 21 only; any larger bit number takes the "Unknown" fallback. So bit 8
// reads "Unknown" from the table, and bit 30 reads "Unknown" from the fallback.
void GetScanRejectReasonText(uint32_t bit, KCFixedStringBase& text) {
    text = bit < kScanRejectBits ? kRejectReasonTexts[bit] : "Unknown";
}

// Bits are visited in ascending order. For example, mask 0x2020 (bits 5 and 13) on an empty text
// gives "[Not affiliated] [No compatible hardware]".
void ScanRejectMaskToString(uint32_t mask, KCFixedStringBase& text) {
    for (uint32_t bit = 0; bit < kScanRejectBits; ++bit) {
        if (!(mask & (1u << bit))) continue;
        // The test looks at text as it stands at that moment, so a text passed in non-empty also
        // gets a space before its first reason.
        if (!text.empty()) text.append(" ");
        text.append("[");
        text.append(kRejectReasonTexts[bit]);
        text.append("]");
    }
}

// ---- one bundle

KCScannedBundle::KCScannedBundle(const FM::KCStPath& path) { m_BundleInfo.pluginFilePath = path; }

// The destructor calls this too, so a destroyed bundle drops its components and record through the
// same path.
void KCScannedBundle::Reset() {
    m_BundleInfo = KCKorvelComponentInfo();
    m_RejectMask = 0;
    m_Components.Clear();
}

// ---- the results of one scan

KCScanResults& KCScanResults::operator=(KCScanResults&& other) noexcept {
    // Without the self-move guard, moving the vector onto itself and then clearing other would
    // empty this object's own bundles.
    if (this != &other) {
        mBundles = std::move(other.mBundles);
        // Clearing makes the moved-from results empty whatever state the vector move left them in,
        // matching the move constructor.
        other.mBundles.clear();
    }
    return *this;
}

// Uses the erase-remove idiom. A bundle goes only when its mask shares a bit with mask, so mask 0
// removes nothing and an accepted bundle (mask 0) is never removed.
int KCScanResults::RemoveBundlesRejectedFor(uint32_t mask) {
    mBundles.erase(std::remove_if(mBundles.begin(), mBundles.end(),
                                  [mask](const KCScannedBundle& b) { return (b.m_RejectMask & mask) != 0; }),
                   mBundles.end());
    return 0;
}

int KCScanResults::GetAcceptedComponents(KCKorvelComponentInfoList& out) const {
    // Reserves room for the existing entries plus every accepted component in one step. Counting
    // them costs a second pass over the bundles.
    out.Reserve(out.GetNumComponents() + GetNumAcceptedComponents());
    for (const KCScannedBundle& bundle : mBundles) {
        if (!bundle.IsAccepted()) continue;
        for (uint32_t i = 0; i < bundle.m_Components.GetNumComponents(); ++i)
            out.Add(*bundle.m_Components.GetComponentInfo(i));
    }
    return 0;
}

// Only bundles with an empty mask count. A rejected bundle's components are left out whether or
// not they were cleared.
uint64_t KCScanResults::GetNumAcceptedComponents() const {
    uint64_t count = 0;
    for (const KCScannedBundle& bundle : mBundles)
        if (bundle.IsAccepted()) count += bundle.GetNumComponents();
    return count;
}

uint64_t KCScanResults::GetNumAcceptedBundles() const {
    return static_cast<uint64_t>(
        std::count_if(mBundles.begin(), mBundles.end(), [](const KCScannedBundle& b) { return b.IsAccepted(); }));
}

// Subtraction cannot wrap, because the accepted count is taken from the same vector and so never
// exceeds its size.
uint64_t KCScanResults::GetNumRejectedBundles() const { return mBundles.size() - GetNumAcceptedBundles(); }

void KCScanResults::GetAcceptedComponentsByAffiliation(KCFourCC affiliation, KCKorvelComponentInfoList& out) const {
    for (const KCScannedBundle& bundle : mBundles)
        if (bundle.IsAccepted()) bundle.m_Components.GetComponentsByAffiliation(affiliation, out);
}

KCFixedString<63> KCScanResults::GetAcceptedVersionText(uint32_t parts) const {
    KCKorvelComponentInfoList accepted;
    // GetAcceptedComponents returns 0 on every path, so in practice "ERR" comes only from having
    // no accepted component.
    if (GetAcceptedComponents(accepted) != 0 || accepted.IsEmpty()) return KCFixedString<63>("ERR");
    const KCFixedString<63> version = accepted.GetComponentInfo(0)->pluginExternalVersion.GetString(parts);
    // Keeps the first four characters of the version text; for instance "12.10" becomes "12.1".
    // Shorter texts stay whole.
    return version.substr(0, 4);
}

pugi::xml_node KCScanResults::WriteRejectsToXML(pugi::xml_node node) const {
    for (const KCScannedBundle& bundle : mBundles) {
        if (bundle.IsAccepted()) continue;
        pugi::xml_node reject = node.append_child("Reject");
        reject.append_child("Path").text().set(bundle.m_BundleInfo.pluginFilePath.GetNativePathString().c_str());
        // 511 characters are enough for the longest listing (all 22 bits, 398 characters), so no
        // reason is cut.
        KCFixedString<511> why;
        ScanRejectMaskToString(bundle.m_RejectMask, why);
        reject.append_child("Why").text().set(why.c_str());
    }
    return node;
}

void KCScanResults::FillLastScanResults(pugi::xml_node node) const {
    // The components' element is created before "When" and "Rejects", so children appear in the
    // order LastScanResults, When, Rejects.
    pugi::xml_node accepted = node.append_child("LastScanResults");
    KCFixedString<31> when;
    when << PCurrentDateAndTime();
    node.append_child("When").text().set(when.c_str());
    KCKorvelComponentInfoList components;
    GetAcceptedComponents(components);
    // Sorting works on the gathered copy; the order of mBundles is untouched.
    components.Sort();
    components.WriteToXML(accepted);
    WriteRejectsToXML(node.append_child("Rejects"));
}

void KCScanResults::WriteLastScanResults() const {
    pugi::xml_document document;
    // The document root is itself named "LastScanResults", so the sorted components sit in a child
    // element of the same name.
    FillLastScanResults(document.append_child("LastScanResults"));
    FM::KCStPath application;
    Utils::GetPathToCurrentApplication(application);
    FM::KCStPath path(eUserDomain, eDesktopFolder);
    path.Append("Logs");
    path.Append(application.GetBase().c_str());
    path.Append("LastScanResults.xml");
    // If any part of the path is invalid, no file is written. The write's own result is discarded
    // too.
    if (!path.IsValid()) return;
    (void)PugiXML::write_xml_to_file(document, path, 0);
}

KV_END_NAMESPACE
