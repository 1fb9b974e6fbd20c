// Tests of the scan through the local server, against the stand-in server: the listing,
// the server scan cache (its name, its age rule, its grouping, its deletion), hostile
// listed paths, and the scan-view scanner's requests and failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <pugixml.hpp>

#include "foundation/FM/FileOperations.h"
#include "foundation/KTErrCodes.h"
#include "shell/scan/KCPluginFolderScanner.h"
#include "shell/scan/KCPluginScannerWithScanView.h"
#include "shell/services/ServerClient/KCServerClient.h"
#include "tests/shell/scan/ScanTestSupport.h"
#include "tests/shell/scan/ScannerTestSupport.h"
#include "tests/support/LocalServerStandin.h"

namespace {

using namespace kvKorvel;
using KSC::KCKorvelPluginFolderScanner;
using KSC::KCPluginScannerWithScanView;
using ServerClient::KCServerClient;
using scantest::Component;
using scantest::PluginResources;
using scantest::StdoutOf;
using kvtest::LocalServerStandin;
namespace fs = std::filesystem;

std::string FilterXML() {
    return "<ScanFilter><PluginLoadSpec>"
           "<Version><Minimal>15.0.0.0</Minimal><Maximal>15.99.0.0</Maximal></Version>"
           "<APIVersion><Minimal>15.0.0.0</Minimal><Maximal>15.99.0.0</Maximal></APIVersion>"
           "<ThngList><Thng>kppi</Thng></ThngList><AffiliationList><Affiliation>ksKV</Affiliation></AffiliationList>"
           "<DisplayPluginsLocateDialog>false</DisplayPluginsLocateDialog>"
           "</PluginLoadSpec></ScanFilter>";
}

class ServerScan : public scantest::ScanInputsTest {
protected:
    ServerScan() : folderScanner("Tandrel-KPAPI_2") {
        folderScanner.SetScanFilter(scantest::TestFilter());
        folderScanner.GetScanFilter().SetMajorVersion(KCVersion("15.0.0.0"));
        folderScanner.GetScanFilter().SetScanDepth(2);
    }
    // The client is released before the server it talks to, and both are released before the base
    // TearDown stops the resource manager.
    void TearDown() override {
        client.reset();
        server.reset();
        ScanInputsTest::TearDown();
    }

    /// Starts the stand-in with table and connects the scanner's client to it.
    void StartServer(const nlohmann::json& table) {
        // The table maps request keys, such as "scanner.plugin.list:<folder>", to the replies the
        // server sends. The settings file tells KCServerClient where to connect.
        LocalServerStandin::Options options;
        options.settings = kvtest::SettingsFileOf(ServerClient::kLocalServer);
        options.table = table;
        server = std::make_unique<LocalServerStandin>(root.path() / "server", options);
        ASSERT_TRUE(server->IsListening());
        client = std::make_unique<KCServerClient>(ServerClient::kLocalServer, false);
        ASSERT_EQ(client->GetError(), eNoErr);
        // The scanner keeps only the raw pointer, so the client must outlive every scan.
        // Restarting the server therefore also resets and recreates the client.
        folderScanner.SetServerClient(client.get());
    }
    /// A folder below C:\ holding bundles named by names (each with one component).
    fs::path PluginFolder(const std::string& path, const std::vector<std::string>& names) {
        const fs::path folder = root.DriveC() / path;
        fs::create_directories(folder);
        for (const std::string& name : names)
            kvtest::MakeBundle(folder, kvtest::BundleSpec{name, PluginResources({Component(name, "pp1m")}), {}});
        return folder;
    }
    static std::string Win(const fs::path& host) { return scantest::WindowsPathOf(host); }
    /// The listing of bundles (their Windows paths) as the server's reply.
    static nlohmann::json Listing(const std::vector<std::string>& paths) {
        nlohmann::json results = nlohmann::json::array();
        // Each result is an array whose first item is the bundle path. The second item is never
        // read, so any text serves.
        for (const std::string& p : paths) results.push_back({p, "further items are not read"});
        return {{"results", results}};
    }
    FM::KCStPath CacheOf(const fs::path& folder) {
        // The cache path is the plugin folder joined with the scanner's cache name, then mapped by
        // KCStCachePath.
        return FM::KCStCachePath(FM::KCStPath(scantest::PathOf(folder), folderScanner.GetServerScanCacheName().c_str()));
    }
    fs::path HostOf(const FM::KCStPath& path) { return kvtest::HostPathOf(path.GetNativePathString().c_str()); }
    /// Every file below the system root whose name starts with "SCAN_CACHE".
    std::vector<fs::path> CacheFiles() {
        std::vector<fs::path> found;
        for (const auto& e : fs::recursive_directory_iterator(root.path()))
            if (e.path().filename().string().rfind("SCAN_CACHE", 0) == 0) found.push_back(e.path());
        return found;
    }
    std::vector<nlohmann::json> Requests() {
        std::vector<nlohmann::json> out;
        for (const auto& [text, valid] : server->Requests()) {
            // Every request the server recorded must have parsed as valid JSON before it is
            // returned here.
            EXPECT_TRUE(valid) << text;
            out.push_back(nlohmann::json::parse(text));
        }
        return out;
    }
    int ScanWithServer(const fs::path& folder, KCScanResults& results) {
        folderScanner.SetPluginsFolder(scantest::PathOf(folder));
        int r = 0;
        // Standard output is captured so the scanner's printing stays out of the test log. r
        // carries the result out of the lambda.
        StdoutOf([&] { r = folderScanner.ScanWithPluginServer(results); });
        return r;
    }

    KCKorvelPluginFolderScanner folderScanner;
    std::unique_ptr<LocalServerStandin> server;
    std::unique_ptr<KCServerClient> client;
};

TEST_F(ServerScan, CacheName) {
    KCKorvelPluginFolderScanner scanner("Tandrel-KPAPI_2");
    scanner.GetScanFilter().SetMajorVersion(KCVersion("15.0.0.0"));
    scanner.GetScanFilter().SetMinAllowedAPIVersion(KCVersion("1.0.0.0"));
    scanner.GetScanFilter().SetMaxAllowedAPIVersion(KCVersion("3.0.0.0"));
    // The cache name is built as the major version, then the minimum and maximum API versions,
    // then the scanner name, in that order.
    EXPECT_STREQ(scanner.GetServerScanCacheName().c_str(),
                 "SCAN_CACHE_CompInfo15.0.0.0_minAPI1.0.0.0_maxAPI3.0.0.0_Tandrel-KPAPI_2");
}

TEST_F(ServerScan, ListingIsExaminedAndCachedUntilTheFolderChanges) {
    KV_NEED_STANDIN();
    const fs::path folder = PluginFolder("One", {"Alpha", "Beta"});
    nlohmann::json table;
    table["scanner.plugin.list:" + Win(folder)] =
        Listing({Win(folder / "Alpha.bundle"), Win(folder / "Beta.bundle")});
    StartServer(table);

    KCScanResults results;
    ASSERT_EQ(ScanWithServer(folder, results), 0);
    EXPECT_EQ(scantest::Leaves(results), "Alpha.bundle Beta.bundle");
    EXPECT_EQ(results.GetNumAcceptedBundles(), 2u);
    const FM::KCStPath cache = CacheOf(folder);
    ASSERT_TRUE(cache.IsFile(false)) << cache.GetNativePathString().c_str();
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(HostOf(cache).c_str()));
    EXPECT_STREQ(document.document_element().name(), "ComponentInfoList");
    // The cache holds one KorvelComponentInfo element per accepted bundle, here Alpha and Beta.
    EXPECT_EQ(std::distance(document.document_element().children("KorvelComponentInfo").begin(),
                            document.document_element().children("KorvelComponentInfo").end()),
              2);

    // The request as the server received it (json.loads accepted it).
    const std::vector<nlohmann::json> requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["action"], "scanner.plugin.list");
    EXPECT_EQ(requests[0]["version"], nlohmann::json::parse("[15]"));
    EXPECT_EQ(requests[0]["folder"], nlohmann::json::array({Win(folder)}));
    EXPECT_EQ(requests[0]["depth"], nlohmann::json::parse("[2]"));
    // Without SetIgnoreOtherFolders the key is absent altogether. The scan-view test shows it
    // present as an empty array.
    EXPECT_FALSE(requests[0].contains("ignore-other-folders"));

    // A cache exactly as old as the folder is not used; one second newer, it is. Beta is
    // removed from disk, so only the cache can still call it accepted.
    fs::remove_all(folder / "Beta.bundle");
    const auto folderTime = fs::last_write_time(folder);
    // With the cache's time equal to the folder's, the cache is ignored and the folder is examined
    // again. Beta is still listed, so two bundles result, but only Alpha is accepted.
    fs::last_write_time(HostOf(cache), folderTime);
    KCScanResults again;
    ASSERT_EQ(ScanWithServer(folder, again), 0);
    EXPECT_EQ(again.GetNumAcceptedBundles(), 1u);  // examined again: Beta is gone
    ASSERT_EQ(again.Bundles().size(), 2u);

    kvtest::BundleSpec beta{"Beta", PluginResources({Component("Beta", "pp1m")}), {}};
    kvtest::MakeBundle(folder, beta);
    KCScanResults fresh;
    // Beta exists again, so this fresh scan writes a cache that lists both bundles as accepted.
    ASSERT_EQ(ScanWithServer(folder, fresh), 0);  // rewrites the cache with both
    fs::remove_all(folder / "Beta.bundle");
    fs::last_write_time(folder, folderTime);
    // The folder keeps its old time while the cache is one second newer, so the cache is read. It
    // still reports Beta as accepted although Beta is gone from disk.
    fs::last_write_time(HostOf(cache), folderTime + std::chrono::seconds(1));
    KCScanResults cached;
    ASSERT_EQ(ScanWithServer(folder, cached), 0);
    EXPECT_EQ(scantest::Leaves(cached), "Alpha.bundle Beta.bundle");
    EXPECT_EQ(cached.GetNumAcceptedBundles(), 2u);
}

TEST_F(ServerScan, CacheGroupsComponentsByBundlePath) {
    KV_NEED_STANDIN();
    const fs::path folder = root.DriveC() / "Multi";
    scantest::TestComponent two;
    // One bundle declares two subtypes, so the scan yields one bundle holding two components.
    two.subTypes = {{"Zeta Stereo", "zt2s"}, {"Zeta Mono", "zt1m"}};
    kvtest::MakeBundle(folder, kvtest::BundleSpec{"Zeta", PluginResources({two}), {}});
    nlohmann::json table;
    table["scanner.plugin.list:" + Win(folder)] = Listing({Win(folder / "Zeta.bundle")});
    StartServer(table);
    KCScanResults first;
    ASSERT_EQ(ScanWithServer(folder, first), 0);
    ASSERT_EQ(first.Bundles().size(), 1u);
    ASSERT_EQ(first.Bundles()[0].GetNumComponents(), 2u);

    const FM::KCStPath cache = CacheOf(folder);
    // Moving the cache five seconds past the folder's time makes ReadServerScanCache use it
    // instead of refusing it.
    fs::last_write_time(HostOf(cache), fs::last_write_time(folder) + std::chrono::seconds(5));
    KCScanResults cached;
    ASSERT_EQ(folderScanner.ReadServerScanCache(cached, scantest::PathOf(folder)), 0);
    ASSERT_EQ(cached.Bundles().size(), 1u);
    const KCScannedBundle& bundle = cached.Bundles()[0];
    EXPECT_EQ(bundle.m_RejectMask, 0u);
    ASSERT_EQ(bundle.GetNumComponents(), 2u);
    // The bundle record is the last component read for the path.
    EXPECT_EQ(scantest::CodeText(bundle.m_BundleInfo.componentSubType),
              scantest::CodeText(bundle.m_Components.GetComponentInfo(1)->componentSubType));
    // The two subtypes differ, so the bundle record matches exactly one of them: the second.
    EXPECT_NE(scantest::CodeText(bundle.m_Components.GetComponentInfo(0)->componentSubType),
              scantest::CodeText(bundle.m_Components.GetComponentInfo(1)->componentSubType));
}

TEST_F(ServerScan, EmptyListingsAndPlainTextItems) {
    KV_NEED_STANDIN();
    const fs::path folder = PluginFolder("Empty", {});
    const fs::path other = PluginFolder("Texts", {});
    nlohmann::json table;
    // An empty listing yields no bundles, and no cache file is written for it.
    table["scanner.plugin.list:" + Win(folder)] = {{"results", nlohmann::json::array()}};
    table["scanner.plugin.list:" + Win(other)] = {{"results", {"C:\\Texts\\Plain.bundle"}}};
    StartServer(table);
    KCScanResults results;
    ASSERT_EQ(ScanWithServer(folder, results), 0);
    EXPECT_TRUE(results.Bundles().empty());
    EXPECT_TRUE(CacheFiles().empty());
    // A plain text instead of an array is scanned as the empty path: one rejected bundle.
    ASSERT_EQ(ScanWithServer(other, results), 0);
    ASSERT_EQ(results.Bundles().size(), 1u);
    // The bundle made from the plain-text item carries reject bit 2 and nothing else. No cache is
    // written because nothing was accepted.
    EXPECT_EQ(results.Bundles()[0].m_RejectMask, 1u << 2);
    EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(ServerScan, CacheWithoutComponentsIsDeleted) {
    KV_NEED_STANDIN();
    const fs::path folder = PluginFolder("One", {"Alpha"});
    nlohmann::json table;
    table["scanner.plugin.list:" + Win(folder)] = Listing({Win(folder / "Alpha.bundle")});
    StartServer(table);
    const FM::KCStPath cache = CacheOf(folder);
    const fs::path host = HostOf(cache);
    fs::create_directories(host.parent_path());
    // An empty ComponentInfoList, made newer than the folder, passes the age check but holds no
    // component.
    std::ofstream(host) << "<ComponentInfoList/>";
    fs::last_write_time(host, fs::last_write_time(folder) + std::chrono::seconds(5));
    KCScanResults results;
    // Reading that cache gives eNoPluginsAvailable and removes the file.
    EXPECT_EQ(folderScanner.ReadServerScanCache(results, scantest::PathOf(folder)), eNoPluginsAvailable);
    EXPECT_FALSE(fs::exists(host));
    EXPECT_TRUE(results.Bundles().empty());
    // A scan that accepts nothing deletes the cache too.
    std::ofstream(host) << "<ComponentInfoList/>";
    // With Alpha removed, the listed bundle is rejected, and the scan still returns 0 while
    // deleting the leftover cache.
    fs::remove_all(folder / "Alpha.bundle");
    ASSERT_EQ(ScanWithServer(folder, results), 0);
    EXPECT_FALSE(fs::exists(host));
}

TEST_F(ServerScan, HostilePathsGetNoCache) {
    KV_NEED_STANDIN();
    const fs::path folder = PluginFolder("One", {"Alpha"});
    // Listed folders that cannot have a cache of their own. Each still holds ".." after
    // normalisation: C:\..\Evil would share the cache of C:\Evil; the cache paths of the
    // share and of Z: would leave the cache folder (<cache>\..\share\x); the relative
    // text is no path at all.
    const std::vector<std::string> hostile = {"C:\\..\\Evil\\Evil.bundle", "C:\\a\\..\\..\\Evil\\Evil.bundle",
                                              "\\\\..\\share\\x\\Evil.bundle", "Z:\\..\\..\\a\\Evil.bundle",
                                              "..\\Evil.bundle"};
    for (const std::string& listed : hostile) {
        SCOPED_TRACE(listed);
        nlohmann::json table;
        table["scanner.plugin.list:" + Win(folder)] = Listing({listed, Win(folder / "Alpha.bundle")});
        // Server and client are rebuilt for each case so the new table applies. The client is
        // recreated in StartServer after the server listens.
        server.reset();
        client.reset();
        StartServer(table);
        KCScanResults results;
        ASSERT_EQ(ScanWithServer(folder, results), 0);
        // The listed path still becomes a bundle, rejected, while Alpha next to it is accepted.
        // Yet no cache file appears anywhere below the root.
        ASSERT_EQ(results.Bundles().size(), 2u);  // still scanned
        EXPECT_NE(results.Bundles()[0].m_RejectMask, 0u);
        EXPECT_EQ(results.Bundles()[1].m_RejectMask, 0u);
        for (const fs::path& f : CacheFiles()) ADD_FAILURE() << f;
        const FM::KCStPath listedFolder = FM::KCStPath(listed.c_str(), true).GetParent();
        // Writing a cache for the listed path's parent is refused with eFMIllegalPathRef, and
        // reading one gives -3502. Neither leaves a file behind.
        EXPECT_EQ(folderScanner.WriteServerScanCache(results, listedFolder), eFMIllegalPathRef);
        EXPECT_EQ(folderScanner.ReadServerScanCache(results, listedFolder), -3502);
        EXPECT_TRUE(CacheFiles().empty());
    }
}

class ScanViewThroughServer : public ServerScan {
protected:
    // The shell bundle carries the filter as ScanFilter 1001, the resource id passed to
    // KCPluginScannerWithScanView. The folder scanner is switched to using the plugin server.
    void SetUp() override {
        ServerScan::SetUp();
        shell = std::make_unique<RM::KCStResContainer>(
            scantest::PathOf(kvtest::MakeBundle(root.DriveC() / "Shell",
                                                kvtest::BundleSpec{"Shell", {{"ScanFilter", "1001", FilterXML()}}, {}})),
            0, 0);
        ASSERT_TRUE(shell->IsValid());
        folderScanner.SetUsePluginServer(true);
    }
    void TearDown() override {
        shell.reset();
        ServerScan::TearDown();
    }
    void WriteScanView(const std::string& yaml) {
        // The ScanView file lives in the user's preferences folder, named after the shell bundle.
        ASSERT_EQ(FM::WriteStringToFile(FM::KCStPath(eUserDomain, eKorvelPreferencesFolder, "Shell.bundle_ScanView.txt"),
                                        yaml),
                  0);
    }
    std::unique_ptr<RM::KCStResContainer> shell;
};

TEST_F(ScanViewThroughServer, EveryFolderThroughTheServer) {
    KV_NEED_STANDIN();
    const fs::path one = PluginFolder("One", {"Alpha", "Beta"});
    const fs::path two = PluginFolder("Two", {"Gamma"});
    WriteScanView("folders: ['C:\\One', 'C:\\Two']\n");
    nlohmann::json table;
    table["scanner.plugin.list:" + Win(one)] = Listing({Win(one / "Alpha.bundle"), Win(one / "Beta.bundle")});
    table["scanner.plugin.list:" + Win(two)] = Listing({Win(two / "Gamma.bundle")});
    table["scanner.scan.scanView_files"] = {{"results", nullptr}};
    table["scanner.scan.folder"] = {{"results", nullptr}};
    StartServer(table);
    // This makes each plugin.list request carry "ignore-other-folders", sent as an empty array
    // (see requests[3]).
    folderScanner.SetIgnoreOtherFolders(true);
    KCPluginScannerWithScanView scanner(shell->GetContainerRef(), &folderScanner, 1001);
    // This is set after the scanner is built because the filter from resource 1001 has no depth,
    // and the requests must carry depth [2].
    folderScanner.GetScanFilter().SetScanDepth(2);  // the shell's filter resource has none
    KCScanResults results;
    int r = -99;
    StdoutOf([&] { r = scanner.ScanThroughServer(results); });
    ASSERT_EQ(r, 0);
    EXPECT_EQ(scantest::Leaves(results), "Alpha.bundle Beta.bundle Gamma.bundle");
    EXPECT_EQ(results.GetNumAcceptedBundles(), 3u);
    // Each folder's cache holds only its own components.
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(HostOf(CacheOf(two)).c_str()));
    EXPECT_EQ(std::distance(document.document_element().children().begin(), document.document_element().children().end()),
              1);

    const std::vector<nlohmann::json> requests = Requests();
    std::vector<std::string> actions;
    for (const nlohmann::json& q : requests) actions.push_back(q["action"]);
    // The order is one ping and one scanView_files request, then, for each folder in ScanView
    // order, scanner.scan.folder followed by scanner.plugin.list.
    EXPECT_EQ(actions, (std::vector<std::string>{"kls.ping", "scanner.scan.scanView_files", "scanner.scan.folder",
                                                 "scanner.plugin.list", "scanner.scan.folder",
                                                 "scanner.plugin.list"}));
    // requests[2] is the first folder's scan.folder request. It sends the folder as "args"
    // together with the depth.
    EXPECT_EQ(requests[2]["args"], nlohmann::json::array({Win(one)}));
    EXPECT_EQ(requests[2]["depth"], nlohmann::json::parse("[2]"));
    EXPECT_EQ(requests[3]["ignore-other-folders"], nlohmann::json::array());
    EXPECT_EQ(requests[5]["folder"], nlohmann::json::array({Win(two)}));
}

// The bundle added beforehand lets the test see that a failing ScanThroughServer empties the
// results rather than leaving earlier entries.
TEST_F(ScanViewThroughServer, FailuresEmptyTheResultsAndTheScanGoesOnLocally) {
    KV_NEED_STANDIN();
    const fs::path one = PluginFolder("One", {"Alpha"});
    const fs::path two = PluginFolder("Two", {"Gamma"});
    WriteScanView("folders: ['C:\\One', 'C:\\Two']\n");
    nlohmann::json table;
    // The first folder's listing fails; the second's succeeds: the failure is not hidden.
    table["scanner.plugin.list:" + Win(one)] = {{"results", nullptr}, {"error_code", -9}};
    table["scanner.plugin.list:" + Win(two)] = Listing({Win(two / "Gamma.bundle")});
    table["scanner.scan.scanView_files"] = {{"results", nullptr}};
    table["scanner.scan.folder"] = {{"results", nullptr}};
    StartServer(table);
    KCPluginScannerWithScanView scanner(shell->GetContainerRef(), &folderScanner, 1001);
    KCScanResults results;
    results.Add(KCScannedBundle(scantest::PathOf(one / "Earlier.bundle")));
    int r = 0;
    StdoutOf([&] { r = scanner.ScanThroughServer(results); });
    // Only the first folder's listing fails. Its error code -9 is returned and the results are
    // emptied, even though the second folder succeeds.
    EXPECT_EQ(r, -9);
    EXPECT_TRUE(results.Bundles().empty());
    // Scan then scans the folders itself.
    StdoutOf([&] { r = scanner.Scan(results); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(scantest::Leaves(results), "Alpha.bundle Gamma.bundle");

    // "scanner.scan.scanView_files" failing: its code, results emptied.
    server.reset();
    client.reset();
    // Only the scanView_files reply changes; the other entries of the table stay as before.
    table["scanner.scan.scanView_files"] = {{"results", nullptr}, {"error_code", -12}};
    StartServer(table);
    StdoutOf([&] { r = scanner.ScanThroughServer(results); });
    EXPECT_EQ(r, -12);
    EXPECT_TRUE(results.Bundles().empty());

    // No answer to the ping (the server went away): -1, results emptied.
    server.reset();
    results.Add(KCScannedBundle(scantest::PathOf(one / "Earlier.bundle")));
    StdoutOf([&] { r = scanner.ScanThroughServer(results); });
    EXPECT_EQ(r, eGenericErr);
    EXPECT_TRUE(results.Bundles().empty());
}

}  // namespace

namespace {
TEST_F(ScanViewThroughServer, ScanViewFromTheInternalResourceLeavesTheResults) {
    KV_NEED_STANDIN();
    // A shell whose ScanView comes from its own resource (no ScanView file exists).
    shell = std::make_unique<RM::KCStResContainer>(
        scantest::PathOf(kvtest::MakeBundle(
            root.DriveC() / "Shell2",
            kvtest::BundleSpec{"Shell", {{"ScanFilter", "1001", FilterXML()}, {"ScanFilter", "1004", "folders: [R]\n"}}, {}})),
        0, 0);
    ASSERT_TRUE(shell->IsValid());
    StartServer(nlohmann::json::object());
    KCPluginScannerWithScanView scanner(shell->GetContainerRef(), &folderScanner, 1001);
    KCScanResults results;
    results.Add(KCScannedBundle(scantest::PathOf(root.DriveC() / "Earlier.bundle")));
    int r = 0;
    StdoutOf([&] { r = scanner.ScanThroughServer(results); });
    // After the ping alone, ScanThroughServer returns -8020 and leaves the earlier bundle in
    // place. No folder request is sent.
    EXPECT_EQ(r, -8020);
    EXPECT_EQ(results.Bundles().size(), 1u);
    std::vector<std::string> actions;
    for (const nlohmann::json& q : Requests()) actions.push_back(q["action"]);
    EXPECT_EQ(actions, std::vector<std::string>{"kls.ping"});
}
}  // namespace
