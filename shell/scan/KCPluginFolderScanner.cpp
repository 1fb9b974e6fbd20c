// shell/scan/KCPluginFolderScanner.cpp: folder passes and the shell's bundle checks.
#include "shell/scan/KCPluginFolderScanner.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>

#include <pugixml.hpp>

#include "foundation/FM/Bundle.h"
#include "foundation/KTErrCodes.h"
#include "foundation/KUValidatable.h"
#include "foundation/PugiXML/KUPugiXMLHelpers.h"
#include "platform/FileInfo.h"
#include "platform/Text.h"
#include "shell/library/KCFeatureFlagsScanner.h"
#include "shell/scan/CProcessCodeManager.h"
#include "shell/scan/PluginInfoResource.h"
#include "shell/scan/ScanTrace.h"

KV_BEGIN_NAMESPACE

namespace {

/// The last element of path is a symbolic link of the host.
bool IsHostLink(const FM::KCStPath& path) {
    std::u16string wide;
    // A path whose name cannot be converted to UTF-16, or whose file information cannot be read,
    // counts as a link, so it is neither taken as a bundle nor entered as a folder.
    if (!kvplat::Utf8ToUtf16(path.GetNativePathString().c_str(), wide)) return true;
    kvplat::FileInformation info;
    return kvplat::GetFileInformation(wide, info) != 0 || info.reparsePoint;
}

}  // namespace

// A path is accepted only when it is an existing bundle and IsHostLink is false for it.
bool FM::OnlyBundlesThatAreRealyBundles::operator()(const KCStPath& path) const {
    // A symbolic link of the host to a bundle is no bundle of this folder.
    return IsExistingBundleAndOnlyBundle(path) && !IsHostLink(path);
}

namespace KSC {

namespace {

// ScanBundle returns this when every declared component was refused or had no process code.
constexpr int kNoComponentRegistered = -8020;  // no component of the bundle was registered

// One shared filter instance, used by ListBundles for every listed item.
const FM::OnlyBundlesThatAreRealyBundles kBundleFilter;

std::string Native(const FM::KCStPath& path) { return path.GetNativePathString().c_str(); }

std::string Leaf(const KCScannedBundle& bundle) { return bundle.m_BundleInfo.pluginFilePath.GetLeaf().c_str(); }

// Builds a resource key from a type name and id, such as "InfoXML" 1000, "ProcessXML" 1001 or
// "AlgXML" 1001.
KCResKey Key(const char* type, short id) { return KCResKey(KCFixedString<31>(type), id); }

/// The code of a container that did not open: its own, or a generic one when it has none.
int ContainerError(const RM::KCStResContainer& container) {
    // A container that is not valid but reports eNoErr still yields a failure code, eGenericErr.
    const int code = container.GetError();
    return code != eNoErr ? code : eGenericErr;
}

// A container counts as opened only when it is valid and reports no error.
bool ContainerOpened(const RM::KCStResContainer& container) {
    return container.IsValid() && container.GetError() == eNoErr;
}

}  // namespace

// ---- KCPluginFolderScanner ---------------------------------------------------------------

KCPluginFolderScanner::KCPluginFolderScanner(const char* name) {
    // A null name leaves shellName empty; a longer name is cut at 63 characters.
    if (name) shellName.append_with_limit(name, 63);
}

KCPluginFolderScanner::~KCPluginFolderScanner() = default;

void KCPluginFolderScanner::TraceFailure(int code) const {
    ScanTrace(2, std::string("Caught an error: ") + KTErrName(code) + " in folder " + Native(pluginsFolder));
}

// The ScanView filters run over the whole batch before anything is appended, so a filter failure
// leaves results untouched. On success the bundles are moved out, leaving moved-from entries in
// the caller's vector.
int KCPluginFolderScanner::FinishPass(KCScanResults& results, std::vector<KCScannedBundle>& bundles) {
    const int r = ApplyScanViewFilters(bundles);
    if (r != eNoErr) {
        TraceFailure(r);
        return r;
    }
    auto& out = results.Bundles();
    out.insert(out.end(), std::make_move_iterator(bundles.begin()), std::make_move_iterator(bundles.end()));
    return eNoErr;
}

template <class Examine>
int KCPluginFolderScanner::RunPass(KCScanResults& results, Examine examine) {
    // CheckPluginsFolder must run first: it clears and re-reads scanViewFilter, which FinishPass
    // then applies. Codes thrown as int, and std::bad_alloc, are traced and returned instead of
    // leaving the pass.
    try {
        int r = CheckPluginsFolder();
        std::vector<FM::KCStPath> candidates;
        if (r == eNoErr) r = GetCandidates(candidates);
        if (r != eNoErr) {
            TraceFailure(r);
            return r;
        }
        std::vector<KCScannedBundle> bundles;
        examine(candidates, bundles);
        return FinishPass(results, bundles);
    } catch (int code) {
        TraceFailure(code);
        return code;
    } catch (const std::bad_alloc&) {
        TraceFailure(eMemOutOfMemory);
        return eMemOutOfMemory;
    }
}

int KCPluginFolderScanner::ScanFolder(KCScanResults& results) {
    // Every candidate is appended whatever ScanBundle returns; its rejection is kept in the
    // bundle's reject mask. The reserve keeps the vector from reallocating while ScanBundle works
    // on bundles.back().
    return RunPass(results, [this](const std::vector<FM::KCStPath>& candidates, std::vector<KCScannedBundle>& bundles) {
        bundles.reserve(candidates.size());
        for (const FM::KCStPath& path : candidates) {
            bundles.emplace_back(path);
            (void)ScanBundle(bundles.back());
        }
    });
}

int KCPluginFolderScanner::ListPluginFiles(KCScanResults& results) {
    // The container is opened in its own scope and closed again before MyKindOfPluginFile reopens
    // the path. Candidates that fail to open are skipped without a trace, and bundles that fail
    // the check are left out, unlike in ScanFolder.
    return RunPass(results, [this](const std::vector<FM::KCStPath>& candidates, std::vector<KCScannedBundle>& bundles) {
        for (const FM::KCStPath& path : candidates) {
            KCScannedBundle bundle(path);
            bool opened = false;
            {
                RM::KCStResContainer container(path, 0, 0);
                opened = ContainerOpened(container);
            }
            if (!opened) continue;
            if (MyKindOfPluginFile(bundle, bundle.m_RejectMask) == eNoErr) {
                ScanTrace(1, "Found plugin file " + Native(path));
                bundles.push_back(std::move(bundle));
            } else {
                ScanTrace(2, "File is not a plugin " + Native(path));
            }
        }
    });
}

// No folder check or ScanView read happens here; the filters last read by CheckPluginsFolder, or
// an empty set, apply to this bundle.
int KCPluginFolderScanner::ScanSingleBundle(KCScanResults& results, const FM::KCStPath& bundlePath) {
    try {
        std::vector<KCScannedBundle> bundles;
        bundles.emplace_back(bundlePath);
        (void)ScanBundle(bundles.back());
        return FinishPass(results, bundles);
    } catch (int code) {
        TraceFailure(code);
        return code;
    } catch (const std::bad_alloc&) {
        TraceFailure(eMemOutOfMemory);
        return eMemOutOfMemory;
    }
}

// The base check always fails, so the base ListPluginFiles appends nothing.
int KCPluginFolderScanner::MyKindOfPluginFile(KCScannedBundle&, uint32_t&) { return eGenericErr; }

int KCPluginFolderScanner::FinishFolders() { return eNoErr; }

int KCPluginFolderScanner::CheckPluginsFolder() {
    // The filter is cleared first, so a folder without "ScanView.txt" does not inherit the
    // previous folder's ScanView filters.
    scanViewFilter.Clear();
    const std::string native = Native(pluginsFolder);
    if (!pluginsFolder.IsFolder(false)) {
        ScanTrace(1, "Plugins folder IS NOT A FODLER!: " + native);
        return eFMIsNotAFolder;
    }
    ScanTrace(1, "#Plugins folder: " + native);
    const FM::KCStPath scanView(pluginsFolder, "ScanView.txt");
    if (scanView.IsFile(false)) {
        ScanTrace(2, "Found ScanView file");
        // A ScanView read failure is returned before the scan filter is checked.
        const int r = scanViewFilter.ReadScanViewFile(scanView);
        if (r != eNoErr) return r;
    }
    return CheckScanFilter();
}

int KCPluginFolderScanner::CheckScanFilter() {
    const KCScanFilter& f = m_PluginScanFilter;
    // A default-constructed KCVersion counts as an unset bound. The checks run in table order and
    // only the first failing one is traced.
    const KCVersion empty;
    const struct {
        bool failed;
        const char* line;
    } checks[] = {
        {f.m_vComponentType.empty(), "ComponentType vector is empty"},
        {f.m_vAffiliations.empty(), "Affiliation vector is empty"},
        {f.m_fMinAllowedInternalVersion == empty, "MinAllowedInternalVersion is empty"},
        {f.m_fMaxAllowedInternalVersion == empty, "MaxAllowedInternalVersion is empty"},
        {f.m_fMinAllowedAPIVersion == empty, "MinAllowedAPIVersion is empty"},
        {f.m_fMaxAllowedAPIVersion == empty, "MaxAllowedAPIVersion is empty"},
    };
    for (const auto& check : checks) {
        if (check.failed) {
            ScanTrace(1, check.line);
            return eGenericErr;
        }
    }
    return eNoErr;
}

int KCPluginFolderScanner::ApplyScanViewFilters(std::vector<KCScannedBundle>& bundles) {
    return scanViewFilter.ApplyToScanResults(bundles);
}

int KCPluginFolderScanner::ReadAlgXMLFlags(KCKorvelComponentInfo& component, RM::KTResContainerRef container) {
    // The handle is copied because KCResContainerUser takes a pointer to it.
    RM::KTResContainerRef handle = container;
    RM::KCResContainerUser user(&handle);
    pugi::xml_node root;
    const int r = user.GetXMLResourceForComponent(Key("AlgXML", 1001), component, root);
    if (r != eNoErr) return r;
    // Only the presence of a child element sets a bit, not its text, and every cALGORITHM child
    // adds its bits to the same flags.
    for (pugi::xml_node algorithm : root.children("cALGORITHM")) {
        if (algorithm.child("IsVirtualInstrument")) component.AdditionalInfoFlags |= KCKorvelComponentInfo::kVirtualInstrument;
        if (algorithm.child("IsARAEnabledPlugin")) component.AdditionalInfoFlags |= KCKorvelComponentInfo::kARAEnabled;
        if (algorithm.child("ExcludeFromOfflux"))
            component.AdditionalInfoFlags |= KCKorvelComponentInfo::kExcludedFromOfflux;
    }
    return eNoErr;
}

// ---- KCKorvelPluginFolderScanner ---------------------------------------------------------

KCKorvelPluginFolderScanner::KCKorvelPluginFolderScanner(const char* name) : KCPluginFolderScanner(name) {}

KCKorvelPluginFolderScanner::~KCKorvelPluginFolderScanner() = default;

namespace {

/// The folder's bundles in listing order, each folder's own entries followed right after
/// it while depth remains; folders that are symbolic links are not entered.
void ListBundles(const FM::KCStPath& folder, unsigned int depth, std::vector<FM::KCStPath>& out) {
    // Bundle folders are entered as well while depth remains. Example with depth 1:
    // folder/A.bundle and folder/Sub are listed items; Sub is entered with depth 0, so its bundles
    // are collected right after it, but none of its subfolders is entered.
    std::vector<FM::KCStPath> items;
    FM::KCStFolderIterator::GetFilePathVectorFromFolder(folder, FM::EveryThing(), items, 0, false);
    for (const FM::KCStPath& item : items) {
        if (kBundleFilter(item)) out.push_back(item);
        if (depth > 0 && item.IsFolder(false) && !IsHostLink(item)) ListBundles(item, depth - 1, out);
    }
}

}  // namespace

int KCKorvelPluginFolderScanner::GetCandidates(std::vector<FM::KCStPath>& list) {
    std::vector<FM::KCStPath> found;
    const int32_t depth = m_PluginScanFilter.GetScanDepth();
    // A negative depth, say -1, becomes 0, so only the folder's own items are candidates.
    ListBundles(pluginsFolder, depth > 0 ? static_cast<unsigned int>(depth) : 0u, found);
    // The swap replaces whatever list held before.
    list.swap(found);
    ScanTrace(1, "Found " + std::to_string(list.size()) + " candidates for scan in " + Native(pluginsFolder));
    return eNoErr;
}

int KCKorvelPluginFolderScanner::ScanBundle(KCScannedBundle& bundle) {
    const std::string leaf = Leaf(bundle);
    try {
        ScanTrace(1, "Scanning " + leaf);
        RM::KCStResContainer container(bundle.m_BundleInfo.pluginFilePath, 0, 0);
        // The order is: open the container, run the plug-in checks, build the component list, then
        // filter each component.
        if (!ContainerOpened(container)) {
            ScanTrace(1, leaf + " is not a resource container");
            bundle.Reject(eScanNotABundle);
            return ContainerError(container);
        }
        // MyKindOfPlugin has already set its reject bit, so only the reasons are traced here.
        if (const int r = MyKindOfPlugin(container, bundle, bundle.m_RejectMask); r != eNoErr) {
            KCFixedString<511> reasons;
            ScanRejectMaskToString(bundle.m_RejectMask, reasons);
            ScanTrace(2, leaf + " rejected by MyKindOfPlugin because " + reasons.c_str());
            return r;
        }
        KCKorvelComponentInfoList built;
        {
            const KCKorvelComponentInfo record(bundle.m_BundleInfo);
            // Every built record starts as a copy of this bundle-level record.
            if (const int r = BuildComponentList(record, container, built); r != eNoErr) {
                ScanTrace(1, leaf + " a resource is missing");
                bundle.Reject(eScanCorruptPlugin);
                return r;
            }
        }
        uint32_t componentMask = 0;
        uint64_t registered = 0;
        for (KCKorvelComponentInfo& component : built) {
            // MyKindOfComponent adds the filter's reject bits for refused components to
            // componentMask.
            if (!MyKindOfComponent(component, componentMask)) continue;
            CProcessCodeManager manager;
            (void)manager.ReadFromBundle(component, container.GetContainerRef());
            // A component without process code descriptors is dropped without any reject bit, and
            // only the first descriptor is kept.
            if (manager.GetDescriptors().empty()) continue;
            component.compProcCodeDesc = manager.GetDescriptors().front();
            (void)ReadAlgXMLFlags(component, container.GetContainerRef());
            bundle.m_Components.Add(component);
            ++registered;
        }
        int result = eNoErr;
        // componentMask reaches the bundle only when nothing was registered. Example: three
        // components, one accepted: the result is 0, the mask is dropped and the one record is
        // sorted.
        if (registered > 0) {
            bundle.m_Components.Sort();
        } else {
            bundle.m_RejectMask |= componentMask;
            result = kNoComponentRegistered;
        }
        ScanTrace(1, leaf + ", " + std::to_string(registered) + " components registered");
        return result;
    } catch (int code) {
        ScanTrace(2, std::string("Caught an error: ") + KTErrName(code) + " in path " + leaf);
        return code;
    } catch (const std::bad_alloc&) {
        ScanTrace(2, std::string("Caught an error: ") + KTErrName(eMemOutOfMemory) + " in path " + leaf);
        return eMemOutOfMemory;
    }
}

int KCKorvelPluginFolderScanner::MyKindOfPlugin(RM::KCStResContainer& container, KCScannedBundle& bundle,
                                                uint32_t& rejectMask) {
    const std::string leaf = Leaf(bundle);
    int result = eNoErr;
    // The else-if chain means that only the first failing check traces a line, sets its bit and
    // becomes the result.
    const auto fail = [&](int code, const char* line, EScanRejectReason bit) {
        ScanTrace(2, line + leaf);
        rejectMask |= 1u << bit;
        result = code;
    };
    if (!container.HasResource(Key("InfoXML", 1000))) {
        fail(eNotAPluginFile, "No InfoXML resource ", eScanNotAPlugin);
    } else if (const int a = m_PluginScanFilter.IsPluginAffiliated(container, bundle.m_BundleInfo); a != eNoErr) {
        fail(a, "IsPluginAffiliated failed ", eScanNotAffiliated);
    } else if (const int v = GetPluginVersions(container, Key("InfoXML", 1000), bundle.m_BundleInfo); v != eNoErr) {
        fail(v, "GetPluginVersions failed ", eScanNoVersionFound);
    } else if (m_PluginScanFilter.GetCheckInternalVersions()) {
        if (const int c = m_PluginScanFilter.IsCompatibleVersion(bundle.m_BundleInfo); c != eNoErr)
            fail(c, "m_PluginScanFilter.IsCompatibleVersion failed ", eScanIncompatibleInternalVersion);
    }
    if (result == eNoErr) ScanTrace(2, "MyKindOfPlugin OK " + leaf);
    ScanTrace(1, "retVal = " + std::to_string(result) + "; " + leaf);
    return result;
}

int KCKorvelPluginFolderScanner::MyKindOfPluginFile(KCScannedBundle& bundle, uint32_t& rejectMask) {
    const std::string leaf = Leaf(bundle);
    RM::KCStResContainer container(bundle.m_BundleInfo.pluginFilePath, 0, 0);
    // A container that does not open returns its code without setting any reject bit.
    if (!ContainerOpened(container)) return ContainerError(container);
    int result = eNoErr;
    if (!container.HasResource(Key("InfoXML", 1000))) {
        ScanTrace(2, "No InfoXML resource " + leaf);
        rejectMask |= 1u << eScanNotAPlugin;
        result = eNotAPluginFile;
    } else if (const int v = GetPluginVersions(container, Key("InfoXML", 1000), bundle.m_BundleInfo); v != eNoErr) {
        ScanTrace(2, "GetPluginVersions failed " + leaf);
        rejectMask |= 1u << eScanNoVersionFound;
        result = v;
    } else {
        ScanTrace(2, "MyKindOfPluginFile OK " + leaf);
    }
    ScanTrace(1, "retVal = " + std::to_string(result) + "; " + leaf);
    return result;
}

int KCKorvelPluginFolderScanner::BuildComponentList(const KCKorvelComponentInfo& bundleRecord,
                                                    RM::KCStResContainer& container, KCKorvelComponentInfoList& out) {
    pugi::xml_document document;
    // The resource is parsed into a local document, and the returned records hold no reference
    // into it.
    if (const int r = container.ReadXMLResource(Key("ProcessXML", 1001), document); r != eNoErr) return r;
    const pugi::xml_node root = document.document_element();
    if (!root) return eXMLTreeEmpty;

    const KCFixedString<4> affiliation = bundleRecord.componentAffiliation.ToFixedString();
    std::vector<pugi::xml_node> subComponents;
    for (pugi::xml_node sub : root.children("SubComponent")) {
        const char* blocked = sub.attribute("BlockAffiliation").value();
        // An empty or missing BlockAffiliation blocks nothing; otherwise the SubComponent is
        // skipped when the attribute equals the bundle's four-character affiliation exactly.
        if (*blocked != '\0' && std::strcmp(blocked, affiliation.c_str()) == 0) continue;
        subComponents.push_back(sub);
    }

    // The feature flags are read once for this call, when the first thng asks for one.
    std::optional<KCFeatureFlagsScanner> featureFlags;
    for (pugi::xml_node sub : subComponents) {
        for (pugi::xml_node subType : sub.children("SubComponentType")) {
            // The record is rebuilt from bundleRecord for each SubComponentType: baseName is cut
            // at 63 characters, shortName copies it, and the stem is cut at 15.
            KCKorvelComponentInfo d(bundleRecord);
            d.baseName.clear();
            d.baseName.append_with_limit(subType.attribute("Name").value(), 63);
            d.shortName = d.baseName;
            d.stem.clear();
            d.stem.append_with_limit(sub.child("Stem").text().get(), 15);
            d.componentSubType = PugiXML::ReadFromXML_KCFourCC(subType);
            for (pugi::xml_node match : sub.children("ProcessCodeMatch")) {
                // d is reused for each "thng": only componentType changes and Add stores a copy.
                // Example: 2 SubComponentTypes and 3 thng elements, one behind a disabled flag,
                // give 2 × 2 = 4 records.
                for (pugi::xml_node thng : match.children("thng")) {
                    const pugi::xml_attribute flag = thng.attribute("FeatureFlag");
                    if (flag) {
                        if (!featureFlags) featureFlags.emplace();
                        // A thng without a FeatureFlag attribute is always kept; one with the
                        // attribute is kept only when that flag is enabled.
                        if (!featureFlags->IsFeatureFlagEnabled(flag.value(), false)) continue;
                    }
                    d.componentType = PugiXML::ReadFromXML_KCFourCC(thng);
                    out.Add(d);
                }
            }
        }
    }
    return eNoErr;
}

bool KCKorvelPluginFolderScanner::MyKindOfComponent(KCKorvelComponentInfo& component, uint32_t& componentMask) {
    KCFixedString<63> text;
    component.GetDescription(text);
    // The verdict and the component's reject bit both come from the filter's IsAllowed alone.
    const bool allowed = m_PluginScanFilter.IsAllowed(component, componentMask);
    ScanTrace(1, std::string(text.c_str()) + (allowed ? " was accepted " : " was rejected") +
                     " by m_PluginScanFilter.IsAllowed");
    if (!allowed) return false;
    // Past the filter nothing else refuses a component, so this second acceptance line always
    // follows the first.
    ScanTrace(1, std::string(text.c_str()) + " was accepted " + " by MyKindOfComponentSelf");
    return true;
}

}  // namespace KSC
KV_END_NAMESPACE
