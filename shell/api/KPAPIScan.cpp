// shell/api/KPAPIScan.cpp: initialisation, scanning and the component lists.
#include "shell/api/KPAPIScan.h"

#include <cstring>
#include <mutex>

#include "foundation/FM/SystemFolders.h"
#include "foundation/KTErrCodes.h"
#include "shell/api/KCShellGlobals.h"
#include "shell/api/KPAPIRecordConversions.h"
#include "shell/api/KPAPIScanCache.h"
#include "shell/resources/KCResManager.h"
#include "shell/scan/KCPluginScannerWithScanView.h"
#include "shell/services/Redis/KCKorvelRedisReporter.h"

KV_BEGIN_NAMESPACE

namespace {

// Names both the folder scanner and the reporter that records the scan path.
constexpr const char* kShellName = "Tandrel-KPAPI_2";
constexpr uint16_t kScanFilterId = 1001;

/// Copies text with its zero when it fits the capacity; otherwise the buffer is untouched.
void CopyIfFits(const char* text, char* buffer, uint32_t capacity) {
    // A null buffer is skipped, so the host can ask for any subset of the three texts.
    if (!buffer) return;
    const size_t length = std::strlen(text);
    // The terminating zero must fit too: with capacity 5, a four-character text is copied and a
    // five-character one leaves the buffer as it was.
    if (length < capacity) std::memcpy(buffer, text, length + 1);
}

/// The layer's module of a handle the host holds (dlopen's or the layer's own).
RM::HINSTANCE ModuleOfHostHandle(void* handle) {
    kvplat::ModuleHandle m = kvplat::GetModuleHandleFromLoaderHandle(handle);
    // Thrown as an int so that the callers' catch (int) returns it as the error code.
    if (!m) throw static_cast<int>(eDLLNotFound);
    return reinterpret_cast<RM::HINSTANCE>(m);
}

/// The open resource container of the shell bundle for one scan.
struct ScanContainer {
    RM::KTResContainerRef ref = nullptr;
    // Runs when the scan returns or throws, so the container is closed on every path out of
    // ShellForceScan.
    ~ScanContainer() {
        if (ref) (void)RM::CloseResContainer(&ref);
    }
};

/// The component list of an affiliation the host names, or of the default key when it names
/// none (that one is created empty when absent); null for an affiliation never scanned.
KCKorvelComponentInfoList* ComponentListOf(const uint32_t* affiliation) {
    // With no affiliation named, the default list answers, so a host that never names one gets an
    // empty list instead of error -32.
    if (!affiliation) return &ComponentMapFind(kDefaultComponentMapKey);
    auto& map = ShellGlobals().componentMap;
    auto it = map.find(*affiliation);
    return it == map.end() ? nullptr : &it->second;
}

// Fills the component lists from the cache when every filtered type can be read from it. Otherwise
// it clears the lists and categories, scans, sorts the accepted components into one list per
// affiliation and rewrites each type's cache. A scan error is thrown.
int ScanWithCache(KSC::KCKorvelPluginScannerWithGUI& scanner) {
    KCShellGlobals& g = ShellGlobals();
    const std::vector<KCFourCC> types = scanner.GetScanFilter()->m_vComponentType;
    // An empty type list never counts as cached, so it always leads to a scan.
    bool allFromCache = !types.empty();
    for (KCFourCC t : types) {
        // Types read before a miss have already added entries to the lists; the clearing below
        // removes them before the scan.
        if (!ReadScanCache(t, scanner)) {
            allFromCache = false;
            break;
        }
    }
    if (allFromCache) return 0;

    for (auto& [key, list] : g.componentMap) list.Clear();
    g.categories.clear();
    KCScanResults results;
    if (const int r = scanner.Scan(results); r != 0) throw r;
    for (uint32_t a : g.affiliations) results.GetAcceptedComponentsByAffiliation(KCFourCC(a), ComponentMapFind(a));
    // A cache that cannot be written does not change the result.
    for (KCFourCC t : types) (void)WriteScanCache(t, results, scanner);
    return 0;
}

}  // namespace

int ShellInitializeMultiScan(void* module, const KPAPIComponentInfo* description, const KPAPIHostInfo* info,
                             int32_t count, const uint32_t* types) {
    KCShellGlobals& g = ShellGlobals();
    // Recursive because this function calls ShellForceScan, which takes the same mutex on the same
    // thread.
    std::lock_guard<std::recursive_mutex> lock(g.mutex);
    try {
        if (g.refCount == 0) (void)InitializeShellLibrary();
        // A later call returns 0 without reading the new description or host information.
        if (g.initialised) return 0;
        if (!info || !description) return eMemNullPointer;
        std::memcpy(&g.hostInfo, info, sizeof g.hostInfo);
        if (g.hostInfo.preferenceCallback) {
            char answer[6] = {};
            (void)g.hostInfo.preferenceCallback(g.hostInfo.preferenceCookie, "is_floating_window_mode", sizeof answer,
                                                answer);
            // Comparing five bytes also checks the zero after "true", so a longer answer such as
            // "trueX" does not count.
            if (std::memcmp(answer, "true", 5) == 0) g.floatingWindow = 1;
        }
        if (const int r = ComponentInfoFromHost(*description, g.hostDescription); r != 0) return r;
        // Set before the scan because ShellForceScan does nothing until it is set. The scan's
        // result is ignored, so initialisation succeeds even when the scan fails.
        g.initialised = 1;
        (void)ShellForceScan(module, info, count, types);
        return 0;
    } catch (int code) {
        return code;
    }
}

int ShellForceScan(void* module, const KPAPIHostInfo* info, int32_t count, const uint32_t* types) {
    KCShellGlobals& g = ShellGlobals();
    std::lock_guard<std::recursive_mutex> lock(g.mutex);
    if (!g.initialised) return 0;
    try {
        ScanContainer container;
        if (const int r = RM::OpenResContainerFromModule(ModuleOfHostHandle(module), &container.ref, 0); r != 0)
            throw r;
        KSC::KCKorvelPluginFolderScanner folderScanner(kShellName);
        folderScanner.SetIgnoreOtherFolders(true);
        KSC::KCKorvelPluginScannerWithGUI scanner(container.ref, &folderScanner, kScanFilterId);
        (void)scanner.LoadScanView();
        KSC::KCScanFilter& filter = *scanner.GetScanFilter();
        g.affiliations.assign(filter.m_vAffiliations.begin(), filter.m_vAffiliations.end());

        FM::KCStPath containerPath;
        (void)RM::GetResContainerPath(container.ref, containerPath);
        // The reporter is created once, so the scan path is reported only on the first scan.
        if (!g.redisReporter) {
            g.redisReporter = new KCShellRedisReporter(kShellName);
            g.redisReporter->ReportScanPath(containerPath);
        }
        if (info && FM::IsValidIndicator(info->folderIndicatorName)) filter.SetPluginFolderHint(info->folderIndicatorName);

        filter.m_vComponentType.clear();
        const KCFourCC ownType = g.hostDescription.componentType;
        // The shell's own component type always comes first; host types equal to it are skipped.
        filter.AddComponentType(ownType);
        for (int32_t i = 0; types && i < count; ++i)
            if (KCFourCC(types[i]) != ownType) filter.AddComponentType(KCFourCC(types[i]));

        // Cleared so that entries read from the cache are not added on top of a previous scan's
        // lists.
        for (auto& [key, list] : g.componentMap) list.Clear();
        g.categories.clear();

        const int result = ScanWithCache(scanner);

        const auto& folders = scanner.GetScanView().folders;
        // The first folder of the scan view, or empty when the view has none.
        g.scannedFolderText = folders.empty() ? KCFixedString<1023>() : *folders.begin();
        for (auto& [key, list] : g.componentMap) {
            if (list.IsEmpty()) continue;
            // Taken from the first non-empty list in the map's order. When every list is empty,
            // the previous scan's text stays.
            g.versionText = list.GetComponentInfo(0)->pluginExternalVersion.GetString(4).c_str();
            break;
        }
        return result;
    } catch (int code) {
        return code;
    }
}

int ShellGetNumComponents(int32_t* count, const uint32_t* affiliation) {
    const KCKorvelComponentInfoList* list = ComponentListOf(affiliation);
    // An affiliation that was never scanned is reported before the count pointer is checked.
    if (!list) return -32;
    if (!count) return eMemNullPointer;
    *count = static_cast<int32_t>(list->GetNumComponents());
    return 0;
}

int ShellGetComponentInfo(int32_t index, KPAPIComponentInfo* info, const uint32_t* affiliation) {
    KCKorvelComponentInfoList* list = ComponentListOf(affiliation);
    if (!list) return -32;
    // An index the list does not hold leaves the host's record untouched.
    if (index < 0 || static_cast<uint64_t>(index) >= list->GetNumComponents()) return eOutOfRangeNumber;
    if (!info) return eMemNullPointer;
    return ComponentInfoToHost(*list->GetComponentInfo(static_cast<uint32_t>(index)), *info);
}

int ShellGetInfoAboutScannedPlugins(char* text1, uint32_t capacity1, char* text2, uint32_t capacity2, char* text3,
                                    uint32_t capacity3) {
    KCShellGlobals& g = ShellGlobals();
    // In order: the plug-in file path from the host's description, the scanned folder and the
    // version text.
    CopyIfFits(g.hostDescription.pluginFilePath.GetPathString().c_str(), text1, capacity1);
    CopyIfFits(g.scannedFolderText.c_str(), text2, capacity2);
    CopyIfFits(g.versionText.c_str(), text3, capacity3);
    return 0;
}

int ShellGetPluginCategories(uint32_t subType, KPAPIMemObject* categories) {
    KCShellGlobals& g = ShellGlobals();
    auto it = g.categories.find(subType);
    // A subtype missing from the category map is reported before the null pointer is checked.
    if (it == g.categories.end()) return eSomeThingNotInitailzed;
    if (!categories) return eMemNullPointer;
    // The host receives its own process-heap copy, so the map entry is left as it was.
    return MemObjToHostBuffer(Utils::KCStConstMemObj(it->second), *categories);
}

KV_END_NAMESPACE
