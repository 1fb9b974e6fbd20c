// shell/scan/KCPluginFolderScanner.h: the folder scanner: walks one plug-ins folder to the
// scan filter's depth, examines every bundle found there and appends one scanned-bundle
// result per candidate; and the shell's own scanner, which reads the bundles' resources.
//
//     KSC::KCKorvelPluginFolderScanner scanner("Tandrel-KPAPI_2");
//     scanner.GetScanFilter() = filter;
//     scanner.SetPluginsFolder(folder);
//     KCScanResults results;
//     scanner.ScanFolder(results);
//     scanner.FinishFolders();
//
// Scanning reads resources only: no module of a bundle is loaded. Symbolic links are
// never followed, and a bundle deeper than the scan depth is no candidate.
//
// Progress goes to the standard output as trace lines gated by the scan trace level
// (ScanTrace.h).
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/FM/KCStFolderIterator.h"
#include "foundation/FM/KCStPath.h"
#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "shell/resources/KCStResContainer.h"
#include "shell/scan/KCKorvelComponentInfo.h"
#include "shell/scan/KCKorvelComponentInfoList.h"
#include "shell/scan/KCScanFilter.h"
#include "shell/scan/KCScanResults.h"
#include "shell/scan/KCScanViewFilter.h"

KV_BEGIN_NAMESPACE

namespace ServerClient {
class KCServerClient;
}

namespace FM {
/// OnlyBundlesThatAreRealyBundles: existing folders with the extension "bundle" (any
/// letter case) that are no symbolic links.
class OnlyBundlesThatAreRealyBundles : public FileFilterFunctor {
public:
    bool operator()(const KCStPath& path) const override;
};
}  // namespace FM

namespace KSC {

/// KCPluginFolderScanner: scan settings and the fixed order of one folder pass.
/// Errors:  every operation returns 0 or a library error code: -1018 (eFMIsNotAFolder)
///          for a plug-ins folder that is no folder, -1 (eGenericErr) for an incomplete
///          scan filter; a pass that fails appends nothing. One bundle's failure is kept
///          in its reject mask and never stops a pass. Nothing throws.
/// Threads: one thread at a time (the scan's), no internal lock.
/// Owner:   by value; copies copy every member. The results belong to the caller.
class KCPluginFolderScanner {
public:
    explicit KCPluginFolderScanner(const char* shellName);
    KCPluginFolderScanner(const KCPluginFolderScanner&) = default;
    KCPluginFolderScanner& operator=(const KCPluginFolderScanner&) = default;
    virtual ~KCPluginFolderScanner();

    void SetPluginsFolder(const FM::KCStPath& folder) { pluginsFolder = folder; }
    const FM::KCStPath& GetPluginsFolder() const { return pluginsFolder; }
    KCScanFilter& GetScanFilter() { return m_PluginScanFilter; }
    const KCScanFilter& GetScanFilter() const { return m_PluginScanFilter; }
    void SetScanFilter(const KCScanFilter& filter) { m_PluginScanFilter = filter; }
    /// GetScanViewFilter: the ScanView of the current folder ("ScanView.txt" in it).
    KCScanViewFilter& GetScanViewFilter() { return scanViewFilter; }
    void SetIgnoreOtherFolders(bool ignore) { ignoreOtherFolders = ignore; }
    bool GetIgnoreOtherFolders() const { return ignoreOtherFolders; }
    KCFixedString<15>& GetNameSuffix() { return nameSuffix; }
    void SetUsePluginServer(bool use) { usePluginServer = use; }
    bool GetUsePluginServer() const { return usePluginServer; }

    /// ScanFolder: checks the folder and the filter, examines every candidate in listing
    /// order and appends them all (rejected ones with their reject bits) after the
    /// folder's own ScanView filters. 0 or the failing step's code (nothing appended).
    virtual int ScanFolder(KCScanResults& results);
    /// ListPluginFiles: the candidates that pass MyKindOfPluginFile, without examining
    /// their components; candidates that are no resource container are left out.
    virtual int ListPluginFiles(KCScanResults& results);
    /// ScanSingleBundle: examines one bundle and appends it after the ScanView filters.
    virtual int ScanSingleBundle(KCScanResults& results, const FM::KCStPath& bundlePath);
    /// ScanBundle: examines one bundle: reject bits and components into bundle.
    virtual int ScanBundle(KCScannedBundle& bundle) = 0;
    /// MyKindOfPluginFile: the light check of a bundle (-1 here).
    virtual int MyKindOfPluginFile(KCScannedBundle& bundle, uint32_t& rejectMask);
    /// FinishFolders: called once after the last folder of a scan. 0.
    virtual int FinishFolders();
    /// ScanWithPluginServer: asks the local server for the bundles of pluginsFolder
    /// ("scanner.plugin.list") and examines each listed bundle, unless the server scan
    /// cache of the listing's folder is newer than the folder; then the cache is written
    /// anew from the bundles examined. 0, or the request's code (nothing appended).
    virtual int ScanWithPluginServer(KCScanResults& results);
    /// ReadServerScanCache: appends the cached bundles of folder (one per bundle path, in
    /// path order). 0 when the cache was used; -3502 when it is missing, not newer than the
    /// folder, or refused (see below); -8005 (eNoPluginsAvailable) for a cache without
    /// components, which is deleted; the XML reader's code.
    int ReadServerScanCache(KCScanResults& results, const FM::KCStPath& folder);
    /// WriteServerScanCache: the components of the accepted bundles of results become the
    /// cache of folder. The save's code; -8005 without components (the cache is deleted);
    /// -1012 (eFMIllegalPathRef) for a refused cache path.
    /// A cache path is refused, and no cache read, written or deleted, for a folder that is
    /// empty or still holds ".." after normalisation, or whose cache file would lie outside
    /// the user's cache folder.
    int WriteServerScanCache(const KCScanResults& results, const FM::KCStPath& folder);
    /// GetServerScanCacheName: "SCAN_CACHE_CompInfo" major "_minAPI" min "_maxAPI" max "_"
    /// shell name, versions in four numbers, cut at 127 characters.
    KCFixedString<127> GetServerScanCacheName() const;
    /// SetServerClient: the client that the server scan talks to; null (the default) is
    /// the process's local-server client. The client belongs to the caller.
    void SetServerClient(ServerClient::KCServerClient* client) { serverClient = client; }
    ServerClient::KCServerClient& GetServerClient() const;
    /// GetInfoName: the name of the element that holds this scanner's dialog texts.
    virtual KCFixedString<31> GetInfoName() const = 0;
    virtual const KCFixedString<63>& GetShellName() const { return shellName; }
    /// CheckPluginsFolder: the folder exists; its "ScanView.txt" read; the filter checked.
    virtual int CheckPluginsFolder();
    /// CheckScanFilter: component types, affiliations and the four version bounds set.
    virtual int CheckScanFilter();
    /// GetCandidates: replaces list with the bundles of pluginsFolder.
    virtual int GetCandidates(std::vector<FM::KCStPath>& list) = 0;
    /// ApplyScanViewFilters: the folder's own ScanView filters over bundles.
    virtual int ApplyScanViewFilters(std::vector<KCScannedBundle>& bundles);
    /// ReadAlgXMLFlags: the component's "AlgXML" 1001 marks into AdditionalInfoFlags
    /// (bits only added); the resource's code when it cannot be read (nothing changes).
    virtual int ReadAlgXMLFlags(KCKorvelComponentInfo& component, RM::KTResContainerRef container);

protected:
    /// Appends bundles to results after the ScanView filters; on failure the failure
    /// line of the pass is written and nothing is appended.
    int FinishPass(KCScanResults& results, std::vector<KCScannedBundle>& bundles);
    /// RunPass: checks the folder, lists its candidates, lets examine turn them into
    /// bundles and finishes the pass; failures (thrown codes, no memory) are traced.
    template <class Examine>
    int RunPass(KCScanResults& results, Examine examine);
    void TraceFailure(int code) const;

    int errorCode = 0;
    bool ignoreOtherFolders = false;
    FM::KCStPath pluginsFolder;
    KCScanViewFilter scanViewFilter;
    KCScanFilter m_PluginScanFilter;
    KCFixedString<15> nameSuffix;
    bool usePluginServer = false;
    KCFixedString<63> shellName;
    ServerClient::KCServerClient* serverClient = nullptr;  // not owned; null: the process's
};

/// KCKorvelPluginFolderScanner: the shell's scanner. A bundle is a plug-in of the filter
/// when it has an "InfoXML" 1000 resource, an affiliation of the filter and readable
/// versions (within the bounds when the filter checks internal versions); its components
/// are those that its "ProcessXML" 1001 declares, the filter allows and for which process
/// code exists.
class KCKorvelPluginFolderScanner : public KCPluginFolderScanner {
public:
    explicit KCKorvelPluginFolderScanner(const char* shellName);
    KCKorvelPluginFolderScanner(const KCKorvelPluginFolderScanner&) = default;
    KCKorvelPluginFolderScanner& operator=(const KCKorvelPluginFolderScanner&) = default;
    ~KCKorvelPluginFolderScanner() override;

    /// ScanBundle: 0 with at least one component registered (sorted), -8020 when none is
    /// (the filter's reject bits of the refused components kept), or the code of the
    /// first failing check with its reject bit.
    int ScanBundle(KCScannedBundle& bundle) override;
    /// MyKindOfPluginFile: container, "InfoXML" and versions only (bits 3 and 6).
    int MyKindOfPluginFile(KCScannedBundle& bundle, uint32_t& rejectMask) override;
    KCFixedString<31> GetInfoName() const override { return KCFixedString<31>("PluginScannerInfo"); }
    /// GetCandidates: the bundles of pluginsFolder to the filter's ScanDepth (a negative
    /// depth counts as 0), in listing order.
    int GetCandidates(std::vector<FM::KCStPath>& list) override;

    /// MyKindOfPlugin: information resource, affiliation, versions and (when the filter
    /// checks them) internal version bounds of an opened bundle, in that order; the first
    /// failure sets its bit (3, 5, 6, 7) and is the result.
    int MyKindOfPlugin(RM::KCStResContainer& container, KCScannedBundle& bundle, uint32_t& rejectMask);
    /// BuildComponentList: one record per SubComponentType and counting "thng" of each
    /// SubComponent of "ProcessXML" 1001 that is not blocked for the bundle's affiliation;
    /// each a copy of bundleRecord. The reader's code, or -6003 without a root element.
    int BuildComponentList(const KCKorvelComponentInfo& bundleRecord, RM::KCStResContainer& container,
                           KCKorvelComponentInfoList& out);
    /// MyKindOfComponent: the filter's IsAllowed, with its reject bit into componentMask.
    bool MyKindOfComponent(KCKorvelComponentInfo& component, uint32_t& componentMask);
};

}  // namespace KSC
KV_END_NAMESPACE
