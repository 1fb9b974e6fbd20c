// shell/scan/ScanThroughServer.cpp: scanning through the local server: the server lists
// the bundles, the shell examines them, and a scan cache per listed folder spares the
// examination while the folder is unchanged.
#include <map>
#include <string>

#include <pugixml.hpp>

#include "foundation/FM/FileOperations.h"
#include "foundation/PugiXML/KUXMLDocument.h"
#include "shell/scan/KCPluginFolderScanner.h"
#include "shell/scan/KCPluginScannerWithScanView.h"
#include "shell/services/ServerClient/KCRequestAndResponse.h"

KV_BEGIN_NAMESPACE
namespace KSC {

namespace {
constexpr int kCacheNotUsed = -3502;           // missing, not newer than the folder, or refused
constexpr int kScanViewFromResource = -8020;   // the ScanView came from the internal resource

std::string Native(const FM::KCStPath& path) { return path.GetNativePathString().c_str(); }

bool HoldsUpLevel(const FM::KCStPath& path) {
    std::vector<KCFixedString<255>> elements;
    path.SplitPath(elements);
    for (const KCFixedString<255>& e : elements)
        if (std::string_view(e.c_str()) == "..")
            return true;
    return false;
}

// CachePathOf: out := the cache path of the file name in folder. False, out untouched,
// for an empty folder, a folder that still holds ".." or a cache path that would lie
// outside the user's cache folder: such a cache is neither read, written nor deleted.
bool CachePathOf(const FM::KCStPath& folder, const char* name, FM::KCStPath& out) {
    if (!folder.IsValid() || folder.GetCachedPathString().empty() || HoldsUpLevel(folder))
        return false;
    const FM::KCStPath file(folder, name);
    if (!file.IsValid())
        return false;
    const FM::KCStCachePath cache(file);
    const FM::KCStPath cacheFolder(eUserDomain, eKorvelCacheFolder);
    if (!cache.IsValid() || !cacheFolder.IsValid() || HoldsUpLevel(cache) || !cacheFolder.IsPathContained(cache) ||
        cache == cacheFolder)
        return false;
    out = cache;
    return true;
}

// PathOfItem: the normalised path of an element's first item when the element is a
// non-empty array whose first item is a text; else the empty path.
FM::KCStPath PathOfItem(jsonland::json_node& element) {
    if (element.type() != jsonland::array_t || element.children().empty())
        return FM::KCStPath();
    jsonland::json_node& first = element.children()[0];
    if (first.type() != jsonland::string_t)
        return FM::KCStPath();
    return FM::KCStPath(first.get_string(std::string_view()), true);
}

jsonland::json_node ArrayOf(jsonland::json_node element) {
    jsonland::json_node array(jsonland::array_t, 1);
    array.push_back(std::move(element));
    return array;
}
}  // namespace

// ---- the folder scanner's part ------------------------------------------------------------

ServerClient::KCServerClient& KCPluginFolderScanner::GetServerClient() const {
    return serverClient ? *serverClient : ServerClient::GetLocalServerClient();
}

KCFixedString<127> KCPluginFolderScanner::GetServerScanCacheName() const {
    KCFixedString<127> name;
    name.append("SCAN_CACHE_CompInfo");
    name.append(m_PluginScanFilter.GetMajorVersion().GetString(4).c_str());
    name.append("_minAPI");
    name.append(m_PluginScanFilter.GetMinAllowedAPIVersion().GetString(4).c_str());
    name.append("_maxAPI");
    name.append(m_PluginScanFilter.GetMaxAllowedAPIVersion().GetString(4).c_str());
    name.append("_");
    name.append(GetShellName().c_str());
    return name;
}

int KCPluginFolderScanner::ScanWithPluginServer(KCScanResults& results) {
    try {
        ServerClient::KCRequestAndResponseJL request("scanner.plugin.list", "");
        jsonland::json_node& r = request.Request();
        r["version"] = ArrayOf(ServerClient::MakeIntegerNode(m_PluginScanFilter.GetMajorVersion().Major()));
        r["folder"] = ArrayOf(jsonland::json_node(std::string_view(Native(pluginsFolder))));
        r["depth"] = ArrayOf(ServerClient::MakeIntegerNode(m_PluginScanFilter.GetScanDepth()));
        if (ignoreOtherFolders)
            r["ignore-other-folders"] = jsonland::json_node(jsonland::array_t, 0);
        request.Execute(GetServerClient());
        if (!request.IsValid() || request.GetError() != eNoErr)
            return request.GetError();

        jsonland::json_node& listed = request.GetResults();
        FM::KCStPath folder;
        if (listed.type() == jsonland::array_t && !listed.children().empty()) {
            const FM::KCStPath first = PathOfItem(listed.children()[0]);
            if (first.IsValid() && !first.GetCachedPathString().empty())
                folder = first.GetParent();
        }

        if (ReadServerScanCache(results, folder) != eNoErr) {
            // Only the bundles of this listing go into its folder's cache: the results
            // may already hold the bundles of other folders.
            KCScanResults listing;
            if (listed.type() == jsonland::array_t)
                for (jsonland::json_node& element : listed.children())
                    (void)ScanSingleBundle(listing, PathOfItem(element));
            (void)WriteServerScanCache(listing, folder);
            for (const KCScannedBundle& bundle : listing.Bundles())
                results.Add(bundle);
        }
        return eNoErr;
    } catch (int code) {
        return code;
    } catch (const std::bad_alloc&) {
        return eMemOutOfMemory;
    }
}

int KCPluginFolderScanner::ReadServerScanCache(KCScanResults& results, const FM::KCStPath& folder) {
    try {
        const KCFixedString<127> name = GetServerScanCacheName();
        FM::KCStPath cache;
        if (!CachePathOf(folder, name.c_str(), cache) || !cache.IsFile(false))
            return kCacheNotUsed;
        // A cache exactly as old as the folder is not used.
        const long long cacheTime = FM::KCStPath(cache).GetFileLastWriteTime();
        const long long folderTime = FM::KCStPath(folder).GetFileLastWriteTime();
        if (cacheTime <= folderTime)
            return kCacheNotUsed;

        pugi::xml_document document;
        if (int r = PugiXML::read_xml_from_file(cache, document))
            return r;
        KCKorvelComponentInfoList list;
        list.ReadFromXML(document.document_element());
        if (list.IsEmpty()) {
            (void)FM::DeleteFileSystemObject(cache);
            return eNoPluginsAvailable;
        }
        std::map<FM::KCStPath, KCScannedBundle> groups;
        for (const KCKorvelComponentInfo& component : list) {
            KCScannedBundle& group = groups[component.pluginFilePath];
            group.m_Components.Add(component);
            group.m_BundleInfo = component;  // the last component read for a path wins
            group.m_RejectMask = 0;
        }
        for (const auto& [path, bundle] : groups)
            results.Add(bundle);
        return eNoErr;
    } catch (int code) {
        return code;
    } catch (const std::bad_alloc&) {
        return eMemOutOfMemory;
    }
}

int KCPluginFolderScanner::WriteServerScanCache(const KCScanResults& results, const FM::KCStPath& folder) {
    try {
        const KCFixedString<127> name = GetServerScanCacheName();
        FM::KCStPath cache;
        const bool usable = CachePathOf(folder, name.c_str(), cache);
        KCKorvelComponentInfoList list;
        (void)results.GetAcceptedComponents(list);
        if (list.IsEmpty()) {
            if (usable)
                (void)FM::DeleteFileSystemObject(cache);
            return eNoPluginsAvailable;
        }
        if (!usable)
            return eFMIllegalPathRef;
        pugi::xml_document document;
        list.WriteToXML(document.append_child("ComponentInfoList"));
        return PugiXML::write_xml_to_file(document, cache, 0);
    } catch (int code) {
        return code;
    } catch (const std::bad_alloc&) {
        return eMemOutOfMemory;
    }
}

// ---- the scan-view scanner's part ---------------------------------------------------------

int KCPluginScannerWithScanView::ScanThroughServer(KCScanResults& results) {
    int r = eNoErr;
    try {
        ServerClient::KCServerClient& client = scanner->GetServerClient();
        if (!client.Ping()) {
            results.Clear();
            return eGenericErr;
        }
        (void)LoadFirstScanViewSources();
        if (scanView.readFromResource)
            return kScanViewFromResource;
        (void)ResolveScanViewFolders();

        ServerClient::KCRequestAndResponse511 files("scanner.scan.scanView_files", "");
        r = files.Execute(client);
        if (r == eNoErr) {
            if (folders.empty()) {
                scanner->SetPluginsFolder(FM::KCStPath());
                r = scanner->ScanWithPluginServer(results);
                (void)LoadScanView();
            } else {
                for (const FM::KCStPath& folder : folders) {
                    ServerClient::KCRequestAndResponseJL announce("scanner.scan.folder", "");
                    announce.Request()["depth"] =
                        ArrayOf(ServerClient::MakeIntegerNode(scanFilter->GetScanDepth()));
                    announce.Request()["args"] = ArrayOf(jsonland::json_node(std::string_view(Native(folder))));
                    (void)announce.ExecuteCheckingError(client);
                    scanner->SetPluginsFolder(folder);
                    // The first failure is the scan's: a later folder's success does not
                    // hide it.
                    const int folderResult = scanner->ScanWithPluginServer(results);
                    if (r == eNoErr)
                        r = folderResult;
                }
            }
        }
        if (r == eNoErr) {
            scanner->FinishFolders();
            r = scanView.ApplyToScanResults(results.Bundles());
        }
    } catch (int code) {
        r = code;
    } catch (const std::bad_alloc&) {
        r = eMemOutOfMemory;
    }
    if (r != eNoErr)
        results.Clear();
    return r;
}

}  // namespace KSC
KV_END_NAMESPACE
