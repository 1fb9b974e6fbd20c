// Tests of the shell module as a host sees it: the module loaded with dlopen, its exports
// found with dlsym, plug-in folders made of generated bundles. Library start and stop,
// initialisation with the host's blocks, scans with their results and texts, the scan
// cache (used, and not used after each kind of change) and the categories per subtype.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "KPAPIHostRecords.h"
#include "tests/shell/api/shell/ShellHostTestSupport.h"
#include "tests/shell/scan/ScannerTestSupport.h"
#include "tests/support/BundleMaker.h"
#include "tests/support/ModulesSupport.h"

namespace {

namespace fs = std::filesystem;
using scantest::Component;
using scantest::TestComponent;

using shelltest::Code;
using shelltest::HostToWindows;

/// The shell module, loaded once per process from a copy in a folder of its own (so that
/// ScanView folders relative to the bundle's parent stay inside the test's folders).
struct LoadedShell {
    kvtest::TempDir dir;
    fs::path bundle;
    void* dl = nullptr;
    decltype(&KP_KPAPI_1_InitializeDLL) InitializeDLL = nullptr;
    decltype(&KP_KPAPI_1_TerminateDLL) TerminateDLL = nullptr;
    decltype(&KP_KPAPI_1_Initialize) Initialize = nullptr;
    decltype(&KP_KPAPI_1_InitializeMultiScan) InitializeMultiScan = nullptr;
    decltype(&KP_KPAPI_1_ForceScan) ForceScan = nullptr;
    decltype(&KP_KPAPI_1_GetInfoAboutScannedPlugins) GetInfoAboutScannedPlugins = nullptr;
    decltype(&KP_KPAPI_1_GetNumComponents) GetNumComponents = nullptr;
    decltype(&KP_KPAPI_1_GetNumComponentsByAffiliation) GetNumComponentsByAffiliation = nullptr;
    decltype(&KP_KPAPI_1_GetComponentInfo) GetComponentInfo = nullptr;
    decltype(&KP_KPAPI_1_GetComponentInfoByAffiliation) GetComponentInfoByAffiliation = nullptr;
    decltype(&KP_KPAPI_1_GetPluginCategories) GetPluginCategories = nullptr;
    decltype(&KP_KPAPI_1_FreeMemObject) FreeMemObject = nullptr;

    template <typename F>
    void Find(F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(dl, name));
        if (!f) ADD_FAILURE() << "no export " << name;
    }
    LoadedShell() {
        // The resources copied, the module linked to the built one.
        bundle = dir.path() / "Shell" / "Tandrel-KPAPI_2.bundle";
        fs::create_directories(bundle / "Contents/Win64");
        fs::copy(fs::path(KV_SHELL_BUNDLE) / "Contents/Resources", bundle / "Contents/Resources",
                 fs::copy_options::recursive);
        fs::create_symlink(fs::path(KV_SHELL_BUNDLE) / "Contents/Win64/Tandrel-KPAPI_2.dll",
                           bundle / "Contents/Win64/Tandrel-KPAPI_2.dll");
        dl = dlopen((bundle / "Contents/Win64/Tandrel-KPAPI_2.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!dl) {
            ADD_FAILURE() << dlerror();
            return;
        }
        Find(InitializeDLL, "KP_KPAPI_1_InitializeDLL");
        Find(TerminateDLL, "KP_KPAPI_1_TerminateDLL");
        Find(Initialize, "KP_KPAPI_1_Initialize");
        Find(InitializeMultiScan, "KP_KPAPI_1_InitializeMultiScan");
        Find(ForceScan, "KP_KPAPI_1_ForceScan");
        Find(GetInfoAboutScannedPlugins, "KP_KPAPI_1_GetInfoAboutScannedPlugins");
        Find(GetNumComponents, "KP_KPAPI_1_GetNumComponents");
        Find(GetNumComponentsByAffiliation, "KP_KPAPI_1_GetNumComponentsByAffiliation");
        Find(GetComponentInfo, "KP_KPAPI_1_GetComponentInfo");
        Find(GetComponentInfoByAffiliation, "KP_KPAPI_1_GetComponentInfoByAffiliation");
        Find(GetPluginCategories, "KP_KPAPI_1_GetPluginCategories");
        Find(FreeMemObject, "KP_KPAPI_1_FreeMemObject");
    }
};

LoadedShell& Shell() {
    // Stays loaded until the process ends; its folder is removed at exit.
    static LoadedShell* shell = [] {
        auto* s = new LoadedShell;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(Shell().dir.path(), ec);
        });
        return s;
    }();
    return *shell;
}

/// The resources of a plug-in bundle of affiliation kppi, with an optional flags resource.
std::vector<kvtest::BundleResource> Resources(const std::vector<TestComponent>& components,
                                              const std::string& flags = "") {
    auto r = scantest::With(scantest::PluginResources(components), "Affiliations", "1", "kppi");
    if (!flags.empty()) r.push_back({"QXRFlags", "1000", flags});
    return r;
}

/// Sets the last-write time of everything below folder (and folder) an hour back, so that
/// files made by the test are certainly older than a cache written afterwards.
void Age(const fs::path& folder) {
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& e : fs::recursive_directory_iterator(folder)) fs::last_write_time(e.path(), past);
    fs::last_write_time(folder, past);
}

class ShellModule : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Shell().dl, nullptr);
        root.InstallDictionary();
        plugins = root.DriveC() / "Plugins";
        fs::create_directories(plugins);
        std::memset(&description, 0, sizeof description);
        description.version = 1;
        description.size = sizeof description;
        description.pluginType = 1;
        std::snprintf(description.pluginFilePath, sizeof description.pluginFilePath, "%s",
                      HostToWindows(Shell().bundle).c_str());
        description.componentType = Code("kppi");
        std::memset(&info, 0, sizeof info);
        info.version = 3;
        info.size = sizeof info;
        WriteScanView("folders:\n  - '" + HostToWindows(plugins) + "'\n");
    }
    void TearDown() override {
        // Unbalanced stops leave the count at zero, so this always stops the library.
        for (int i = 0; i < 8; ++i) Shell().TerminateDLL();
        std::error_code ec;
        fs::remove_all(Shell().bundle.parent_path() / "Plugins", ec);
    }
    void WriteScanView(const std::string& yaml) {
        std::ofstream(root.PreferencesFolder() / "Tandrel-KPAPI_2.bundle_ScanView.txt", std::ios::trunc) << yaml;
    }
    fs::path Plugin(const fs::path& folder, const std::string& name, const std::vector<TestComponent>& components,
                    const std::string& flags = "") {
        return kvtest::MakeBundle(folder, kvtest::BundleSpec{name, Resources(components, flags), {}});
    }
    int Init() { return Shell().Initialize(Shell().dl, &description, &info); }
    int Scan() { return Shell().ForceScan(Shell().dl, &info, 0, nullptr); }
    int32_t Count(uint32_t affiliation = 0) {
        int32_t n = -1;
        const int r = affiliation ? Shell().GetNumComponentsByAffiliation(&n, affiliation) : Shell().GetNumComponents(&n);
        return r == 0 ? n : r;
    }
    /// The short names of the kppi list, sorted (the list is in folder-listing order),
    /// separated by blanks.
    std::string Names() {
        std::multiset<std::string> names;
        for (int32_t i = 0, n = Count(); i < n; ++i) {
            KPAPIComponentInfo c;
            EXPECT_EQ(Shell().GetComponentInfo(i, &c), 0);
            names.insert(c.shortName);
        }
        std::string out;
        for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
        return out;
    }
    std::string Category(uint32_t subtype) {
        KPAPIMemObject m{nullptr, 0};
        const int r = Shell().GetPluginCategories(subtype, &m);
        if (r != 0) return "error " + std::to_string(r);
        std::string text(static_cast<const char*>(m.data), m.size);
        EXPECT_EQ(Shell().FreeMemObject(&m), 0);
        return text;
    }
    /// The cache files of the shell's scans (under the user's cache folder).
    std::vector<fs::path> CacheFiles() {
        std::vector<fs::path> out;
        const fs::path caches = root.DriveC() / "Users";
        for (const auto& e : fs::recursive_directory_iterator(caches))
            if (e.is_regular_file() && e.path().filename().string().rfind("KPAPI_CACHE_", 0) == 0)
                out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::file_time_type CacheTime(const std::string& leaf) {
        for (const fs::path& p : CacheFiles())
            if (p.filename() == leaf) return fs::last_write_time(p);
        ADD_FAILURE() << "no cache file " << leaf;
        return {};
    }

    kvtest::ModulesRoot root;
    fs::path plugins;
    KPAPIComponentInfo description;
    KPAPIHostInfo info;
};

TEST_F(ShellModule, ExportsAreFoundAndAnUninitialisedShellScansNothing) {
    Plugin(plugins, "Alpha", {Component("Alpha", "alph")});
    EXPECT_EQ(Scan(), 0);
    EXPECT_TRUE(CacheFiles().empty());
    // The default key answers before any call set it.
    EXPECT_GE(Count(), 0);
    EXPECT_EQ(Count(Code("zzzz")), -32);
}

TEST_F(ShellModule, InitializeScansAndListsTheComponents) {
    Plugin(plugins, "Alpha", {Component("Alpha", "alph")});
    Plugin(plugins, "Beta", {Component("Beta", "beta")});
    kvtest::MakeBundle(plugins, kvtest::BundleSpec{"Broken", {{"InfoXML", "1000", "<not xml"}}, {}});
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Count(Code("kppi")), 2);
    EXPECT_EQ(Names(), "Alpha Beta");

    KPAPIComponentInfo c;
    const int32_t beta = [&] {
        for (int32_t i = 0; i < 2; ++i)
            if (Shell().GetComponentInfoByAffiliation(i, &c, Code("kppi")) == 0 && std::string(c.shortName) == "Beta")
                return i;
        return -1;
    }();
    ASSERT_GE(beta, 0);
    EXPECT_EQ(c.componentType, Code("kppi"));
    EXPECT_EQ(c.componentSubType, Code("beta"));
    EXPECT_EQ(c.componentAffiliation, Code("kppi"));
    EXPECT_STREQ(c.vendorName, "Korvel");
    EXPECT_EQ(std::string(c.pluginFilePath), HostToWindows(plugins / "Beta.bundle"));

    // Out of range: -19, and the host's record stays as it was.
    std::memset(&c, 0x5A, sizeof c);
    EXPECT_EQ(Shell().GetComponentInfo(2, &c), -19);
    EXPECT_EQ(Shell().GetComponentInfo(-1, &c), -19);
    EXPECT_EQ(Shell().GetComponentInfoByAffiliation(7, &c, Code("kppi")), -19);
    EXPECT_EQ(c.version, 0x5A5A5A5A);
    EXPECT_EQ(Shell().GetComponentInfoByAffiliation(0, &c, Code("nope")), -32);
}

TEST_F(ShellModule, ScanTextsAndTheirCapacities) {
    Plugin(plugins, "Alpha", {Component("Alpha", "alph")});
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Scan(), 0);
    char a[1024] = "", b[1024] = "", v[32] = "";
    ASSERT_EQ(Shell().GetInfoAboutScannedPlugins(a, sizeof a, b, sizeof b, v, sizeof v), 0);
    EXPECT_EQ(std::string(a), HostToWindows(Shell().bundle));
    EXPECT_EQ(std::string(b), HostToWindows(plugins));
    EXPECT_STREQ(v, "15.1.0.0");  // the first component's external version, four fields

    // "15.1.0.0" has 8 characters: capacity 9 takes it, 8 leaves the buffer untouched;
    // a null buffer skips its text.
    char fits[9], tooSmall[8];
    std::memset(fits, 'x', sizeof fits);
    std::memset(tooSmall, 'x', sizeof tooSmall);
    ASSERT_EQ(Shell().GetInfoAboutScannedPlugins(nullptr, 0, nullptr, 0, fits, sizeof fits), 0);
    EXPECT_STREQ(fits, "15.1.0.0");
    ASSERT_EQ(Shell().GetInfoAboutScannedPlugins(nullptr, 0, nullptr, 0, tooSmall, sizeof tooSmall), 0);
    EXPECT_EQ(std::string(tooSmall, sizeof tooSmall), std::string(8, 'x'));

    // A scan that finds nothing keeps the version text of the last one that found something.
    fs::remove_all(plugins / "Alpha.bundle");
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(Count(), 0);
    ASSERT_EQ(Shell().GetInfoAboutScannedPlugins(nullptr, 0, nullptr, 0, v, sizeof v), 0);
    EXPECT_STREQ(v, "15.1.0.0");
}

TEST_F(ShellModule, AHandleThatNamesNoModuleIsRefused) {
    Plugin(plugins, "Alpha", {Component("Alpha", "alph")});
    ASSERT_EQ(Init(), 0);
    int notAModule = 0;
    EXPECT_EQ(Shell().ForceScan(&notAModule, &info, 0, nullptr), -2004);
    EXPECT_EQ(Shell().ForceScan(nullptr, &info, 0, nullptr), -2004);
    EXPECT_EQ(Scan(), 0);
    EXPECT_EQ(Count(), 1);
}

TEST_F(ShellModule, StartAndStopAreCounted) {
    Plugin(plugins, "Alpha", {Component("Alpha", "alph")}, "<QXRFlags><Cat Name=\"EQ\"/></QXRFlags>");
    // Two starts, then the initialisation: one stop keeps the library up.
    ASSERT_EQ(Shell().InitializeDLL(), 0);
    ASSERT_EQ(Shell().InitializeDLL(), 0);
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(Count(), 1);
    ASSERT_EQ(Shell().TerminateDLL(), 0);
    EXPECT_NE(Category(Code("alph")).find("<Cat"), std::string::npos);
    // The second stop stops it: no categories, nothing scanned, the component list kept.
    ASSERT_EQ(Shell().TerminateDLL(), 0);
    EXPECT_EQ(Category(Code("alph")), "error -7");
    Plugin(plugins, "Beta", {Component("Beta", "beta")});
    EXPECT_EQ(Scan(), 0);
    EXPECT_EQ(Count(), 1);
    // Unbalanced stops do nothing; the next start starts the library for real.
    EXPECT_EQ(Shell().TerminateDLL(), 0);
    EXPECT_EQ(Shell().TerminateDLL(), 0);
    ASSERT_EQ(Shell().InitializeDLL(), 0);
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(Names(), "Alpha Beta");
    EXPECT_NE(Category(Code("alph")).find("<Cat"), std::string::npos);
    // Initialize without a start starts the library itself; one stop then stops it.
    ASSERT_EQ(Shell().TerminateDLL(), 0);
    EXPECT_EQ(Category(Code("alph")), "error -7");
    ASSERT_EQ(Init(), 0);
    EXPECT_NE(Category(Code("alph")).find("<Cat"), std::string::npos);
    ASSERT_EQ(Shell().TerminateDLL(), 0);
    EXPECT_EQ(Category(Code("alph")), "error -7");
}

int gPreferenceCalls = 0;
std::string gPreferenceKey;
uint64_t gPreferenceCapacity = 0;
int AnswerTrue(uint64_t cookie, const char* key, uint64_t capacity, char* answer) {
    ++gPreferenceCalls;
    gPreferenceKey = key;
    gPreferenceCapacity = capacity;
    EXPECT_EQ(cookie, 42u);
    std::memcpy(answer, "true", 5);
    return 0;
}

TEST_F(ShellModule, TheFirstInitialisationCountsAndTypeListsAreScannedOnce) {
    Plugin(plugins, "Alpha", {Component("Alpha", "alph")});
    Plugin(plugins, "Fx", {Component("Fx", "fxfx", "aufx")});
    Plugin(plugins, "Both", {Component("BothK", "bthk"), Component("BothA", "btha", "aufx")});
    gPreferenceCalls = 0;
    info.preferenceCallback = AnswerTrue;
    info.preferenceCookie = 42;
    const uint32_t types[] = {Code("kppi"), Code("aufx")};
    ASSERT_EQ(Shell().InitializeMultiScan(Shell().dl, &description, &info, 2, types), 0);
    EXPECT_EQ(gPreferenceCalls, 1);
    EXPECT_EQ(gPreferenceKey, "is_floating_window_mode");
    EXPECT_EQ(gPreferenceCapacity, 6u);
    std::multiset<std::string> types_seen;
    for (int32_t i = 0, n = Count(); i < n; ++i) {
        KPAPIComponentInfo c;
        ASSERT_EQ(Shell().GetComponentInfo(i, &c), 0);
        types_seen.insert(std::string(c.shortName) + ":" + scantest::CodeText(KCFourCC(c.componentType)));
    }
    EXPECT_EQ(types_seen, (std::multiset<std::string>{"Alpha:kppi", "BothA:aufx", "BothK:kppi", "Fx:aufx"}));
    // One cache set per type.
    std::vector<std::string> leaves;
    for (const fs::path& p : CacheFiles()) leaves.push_back(p.filename().string());
    EXPECT_EQ(leaves, (std::vector<std::string>{"KPAPI_CACHE_Categories_aufx", "KPAPI_CACHE_Categories_kppi",
                                                "KPAPI_CACHE_CompInfo_aufx_kppi", "KPAPI_CACHE_CompInfo_kppi_kppi"}));

    // A second initialisation changes nothing: no callback, no new scan, the same list.
    KPAPIComponentInfo other = description;
    other.componentType = Code("aufx");
    ASSERT_EQ(Shell().InitializeMultiScan(Shell().dl, &other, &info, 0, nullptr), 0);
    EXPECT_EQ(gPreferenceCalls, 1);
    EXPECT_EQ(Count(), 4);

    // A scan for the host's own type alone.
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(Names(), "Alpha BothK");
}

TEST_F(ShellModule, TheCacheIsUsedUntilSomethingAScanReadsChanges) {
    const fs::path alpha = Plugin(plugins, "Alpha", {Component("Alpha", "alph")});
    Plugin(plugins, "Beta", {Component("Beta", "beta")});
    fs::create_directories(plugins / "Sub");
    Age(plugins);
    ASSERT_EQ(Init(), 0);
    const std::string file = "KPAPI_CACHE_CompInfo_kppi_kppi";
    auto written = CacheTime(file);
    EXPECT_EQ(Names(), "Alpha Beta");

    // Nothing changed: read from the cache (the file is not written again).
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(CacheTime(file), written);
    EXPECT_EQ(Names(), "Alpha Beta");

    // A resource edited in place (the bundle's folders keep their times).
    {
        std::ofstream(alpha / "Contents/Resources/ProcessXML/1001", std::ios::trunc)
            << scantest::ProcessXML1001({Component("Alpha2", "alph")});
    }
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(Names(), "Alpha2 Beta");
    EXPECT_NE(CacheTime(file), written);
    Age(plugins);
    ASSERT_EQ(Scan(), 0);
    written = CacheTime(file);
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(CacheTime(file), written);

    // A bundle added one level down.
    Plugin(plugins / "Sub", "Gamma", {Component("Gamma", "gamm")});
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(Names(), "Alpha2 Beta Gamma");

    // Another folder list: the cache of the first one is not taken for it.
    const fs::path other = root.DriveC() / "Other";
    fs::create_directories(other);
    Plugin(other, "Delta", {Component("Delta", "delt")});
    Age(other);
    Age(plugins);
    ASSERT_EQ(Scan(), 0);
    WriteScanView("folders:\n  - '" + HostToWindows(other) + "'\n");
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(Names(), "Delta");
    WriteScanView("folders:\n  - '" + HostToWindows(plugins) + "'\n");
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(Names(), "Alpha2 Beta Gamma");
}

TEST_F(ShellModule, AChangeToAnyBundleOfALongListIsSeen) {
    // Enough bundles for the check to be shared among threads where there are several
    // processors; a change at the start, in the middle or at the end must be seen.
    constexpr int kBundles = 300;
    std::vector<fs::path> bundles;
    for (int i = 0; i < kBundles; ++i) {
        char name[8], subtype[8];
        std::snprintf(name, sizeof name, "B%03d", i);
        std::snprintf(subtype, sizeof subtype, "b%03d", i);
        bundles.push_back(Plugin(plugins, name, {Component(name, subtype)}));
    }
    Age(plugins);
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Count(), kBundles);
    const std::string file = "KPAPI_CACHE_CompInfo_kppi_kppi";

    const auto oldTime = fs::file_time_type::clock::now() - std::chrono::hours(2);
    struct Change {
        int bundle;
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const Change changes[] = {
        {kBundles - 1, "a resource edited in place",
         [](const fs::path& b) {
             std::ofstream(b / "Contents/Resources/ProcessXML/1001", std::ios::trunc)
                 << scantest::ProcessXML1001({Component("Edited", "b299")});
         }},
        {kBundles / 2, "a resource type added with an old file time",
         [&](const fs::path& b) {
             fs::create_directories(b / "Contents/Resources/AlgXML");
             std::ofstream(b / "Contents/Resources/AlgXML/1001") << "<AlgXML/>";
             fs::last_write_time(b / "Contents/Resources/AlgXML/1001", oldTime);
         }},
        {0, "the resource folder's own time", [&](const fs::path& b) {
             fs::last_write_time(b / "Contents/Resources", fs::file_time_type::clock::now());
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        Age(plugins);
        ASSERT_EQ(Scan(), 0);
        const auto written = CacheTime(file);
        ASSERT_EQ(Scan(), 0);
        ASSERT_EQ(CacheTime(file), written);  // unchanged: read from the cache
        change.make(bundles[change.bundle]);
        ASSERT_EQ(Scan(), 0);
        EXPECT_NE(CacheTime(file), written);
        EXPECT_EQ(Count(), kBundles);
    }
    EXPECT_NE(Names().find("Edited"), std::string::npos);
}

TEST_F(ShellModule, ARelativeScanViewFolderIsResolvedBesideTheShellAndCached) {
    const fs::path beside = Shell().bundle.parent_path() / "Plugins";
    fs::create_directories(beside);
    Plugin(beside, "Near", {Component("Near", "near")});
    Age(beside);
    WriteScanView("folders:\n  - Plugins\n");
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(Names(), "Near");
    const auto written = CacheTime("KPAPI_CACHE_CompInfo_kppi_kppi");
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(CacheTime("KPAPI_CACHE_CompInfo_kppi_kppi"), written);
    EXPECT_EQ(Names(), "Near");
    Plugin(beside, "Far", {Component("Far", "farr")});
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(Names(), "Far Near");
}

TEST_F(ShellModule, CategoriesPerSubtypeFromTheScanAndFromTheCache) {
    const std::string flags = "<QXRFlags><Category Name=\"Dynamics\"/><Category Name=\"Mixing\"/></QXRFlags>";
    Plugin(plugins, "Two", {Component("TwoA", "twoa"), Component("TwoB", "twob")}, flags);
    Plugin(plugins, "Plain", {Component("Plain", "plai")});
    Age(plugins);
    ASSERT_EQ(Init(), 0);
    const std::string a = Category(Code("twoa"));
    EXPECT_NE(a.find("<QXRFlags>"), std::string::npos) << a;
    EXPECT_NE(a.find("<Category Name=\"Mixing\" />"), std::string::npos) << a;
    EXPECT_EQ(Category(Code("twob")), a);
    EXPECT_EQ(Category(Code("plai")), "error -7");  // no flags resource
    EXPECT_EQ(Category(Code("none")), "error -7");

    // Read back from the category file by a scan that uses the cache.
    const auto written = CacheTime("KPAPI_CACHE_Categories_kppi");
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(CacheTime("KPAPI_CACHE_Categories_kppi"), written);
    EXPECT_EQ(Category(Code("twoa")), a);
    EXPECT_EQ(Category(Code("twob")), a);
}

TEST_F(ShellModule, CodesThatAreNoFileNamesStillGiveCacheFiles) {
    // A host type of '????' and one with a slash and a colon.
    description.componentType = Code("????");
    Plugin(plugins, "Odd", {Component("Odd", "oddd", "????"), Component("Slash", "slsh", "a/:b")},
           "<QXRFlags><X/></QXRFlags>");
    Age(plugins);
    const uint32_t extra[] = {Code("a/:b")};
    ASSERT_EQ(Shell().InitializeMultiScan(Shell().dl, &description, &info, 1, extra), 0);
    EXPECT_EQ(Count(), 2);
    std::vector<std::string> leaves;
    for (const fs::path& p : CacheFiles()) leaves.push_back(p.filename().string());
    EXPECT_EQ(leaves, (std::vector<std::string>{"KPAPI_CACHE_Categories_%3F%3F%3F%3F", "KPAPI_CACHE_Categories_a%2F%3Ab",
                                                "KPAPI_CACHE_CompInfo_%3F%3F%3F%3F_kppi",
                                                "KPAPI_CACHE_CompInfo_a%2F%3Ab_kppi"}));
    // The next scan reads all of it back.
    const auto written = CacheTime("KPAPI_CACHE_CompInfo_a%2F%3Ab_kppi");
    ASSERT_EQ(Shell().ForceScan(Shell().dl, &info, 1, extra), 0);
    EXPECT_EQ(CacheTime("KPAPI_CACHE_CompInfo_a%2F%3Ab_kppi"), written);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Category(Code("slsh")), Category(Code("oddd")));
    EXPECT_NE(Category(Code("slsh")).find("<X />"), std::string::npos);
}

}  // namespace

namespace shelltest {
// Other test files of the program use the same copy: a module loaded twice from one file
// is one module.
void* LoadedShellModule(std::filesystem::path* bundle) {
    if (bundle) *bundle = Shell().bundle;
    return Shell().dl;
}
}  // namespace shelltest
