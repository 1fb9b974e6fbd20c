// shell/api/KPAPIScanCache.cpp: the scan-result cache files and the category map.
#include "shell/api/KPAPIScanCache.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <optional>
#include <sstream>
#include <thread>
#include <system_error>
#include <vector>

#include "foundation/RM/KCResKey.h"
#include "platform/Drives.h"
#include "platform/FileInfo.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "shell/api/KCShellGlobals.h"
#include "shell/resources/KCStResContainer.h"

KV_BEGIN_NAMESPACE

namespace {

namespace fs = std::filesystem;

constexpr const char* kCompInfoRoot = "KPAPI_CACHE_CompInfo";
// Extra children of a component file, skipped by the component list's reader: the
// resolved folders the cache was written for and every bundle the scan looked at.
constexpr const char* kFoldersElement = "KPAPI_CACHE_Folders";
constexpr const char* kBundlesElement = "KPAPI_CACHE_Bundles";

std::optional<fs::path> HostPathOf(const char* windowsPath) {
    std::u16string wide;
    std::string host;
    if (!windowsPath || !*windowsPath || !kvplat::Utf8ToUtf16(windowsPath, wide) || kvplat::ToHostPath(wide, host) != 0)
        return std::nullopt;
    return fs::path(host);
}

std::optional<fs::path> HostPathOf(const FM::KCStPath& path) {
    if (!path.IsValid()) return std::nullopt;
    return HostPathOf(path.GetPathString().c_str());
}

// True when the object at p is absent or was last written before limit (ns).
bool OlderOrAbsent(const fs::path& p, int64_t limit) {
    int64_t t = 0;
    return !kvplat::HostWriteTime(p.c_str(), t) || t < limit;
}

bool IsBundleFolderName(const fs::path& p) { return p.extension() == ".bundle"; }

// Every folder below folder down to depth levels (symbolic links not entered, bundles
// checked as folders only; their resources are checked per bundle) was written before limit.
bool FolderTreeOlder(const fs::path& folder, int depth, int64_t limit) {
    if (!OlderOrAbsent(folder, limit)) return false;
    if (depth <= 0) return true;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (it->is_symlink(sec) || !it->is_directory(sec) || sec) continue;
        if (IsBundleFolderName(it->path())) continue;  // checked with its resources
        if (!FolderTreeOlder(it->path(), depth - 1, limit)) return false;
    }
    return true;
}

// A bundle's folder, its resource folders and the resource files a scan reads were all
// written before limit (a removed file shows in its folder's time; the files of a type
// folder that is absent are not looked for). parent is an open handle of the bundle's
// parent folder, leaf the bundle's folder name. The resource folder is opened once, so
// each query below it walks one or two names instead of five.
bool BundleOlder(int parent, const std::string& leaf, int64_t limit) {
    struct TypeFolder {
        const char* folder;
        const char* files[2];
    };
    static const TypeFolder kTypes[] = {{"InfoXML", {"InfoXML/1000", nullptr}},
                                        {"Affiliations", {"Affiliations/1", nullptr}},
                                        {"ProcessXML", {"ProcessXML/1000", "ProcessXML/1001"}},
                                        {"AlgXML", {"AlgXML/1001", nullptr}},
                                        {"QXRFlags", {"QXRFlags/1000", nullptr}}};
    // True when the object is absent (present: false) or older than limit.
    auto older = [limit](int folder, const char* relative, bool* present = nullptr) {
        int64_t t = 0;
        const bool there = kvplat::HostWriteTimeAt(folder, relative, t);
        if (present) *present = there;
        return !there || t < limit;
    };
    std::string path(leaf);
    if (!older(parent, path.c_str())) return false;
    path += "/Contents";
    if (!older(parent, path.c_str())) return false;
    path += "/Resources";
    const int resources = kvplat::OpenHostFolderAt(parent, path.c_str());
    if (resources < 0) return older(parent, path.c_str());  // absent, or no folder to look into
    bool result = older(resources, "");
    for (const TypeFolder& type : kTypes) {
        if (!result) break;
        bool present = false;
        result = older(resources, type.folder, &present);
        for (const char* file : type.files)
            if (result && present && file) result = older(resources, file);
    }
    kvplat::CloseHostFolder(resources);
    return result;
}

// The bundles a cache file lists, as host paths grouped by parent folder.
using BundlesByParent = std::map<std::string, std::set<std::string>>;

// BundleOlder for every bundle, each parent folder opened once. A warm scan is mostly the
// kernel answering these queries, so a long list is shared among a few threads (the
// queries of one thread do not wait for those of another); the first bundle found newer
// stops them all.
bool BundlesOlder(const BundlesByParent& byParent, int64_t limit) {
    struct Job {
        int parent;
        const std::string* leaf;
    };
    std::vector<int> folders;
    std::vector<Job> jobs;
    auto closeFolders = [&folders] {
        for (int folder : folders) kvplat::CloseHostFolder(folder);
    };
    for (const auto& [parent, leaves] : byParent) {
        const int folder = kvplat::OpenHostFolder(parent.c_str());
        if (folder < 0) {
            int64_t t = 0;
            if (kvplat::HostWriteTime(parent.c_str(), t)) {
                closeFolders();
                return false;  // there, but cannot be looked into
            }
            continue;  // gone since: its parent's time shows it
        }
        folders.push_back(folder);
        for (const std::string& leaf : leaves) jobs.push_back({folder, &leaf});
    }

    constexpr size_t kJobsPerThread = 128;  // fewer, and a thread costs more than it saves
    constexpr size_t kChunk = 16;
    std::atomic<size_t> next{0};
    std::atomic<bool> newer{false};
    auto work = [&]() noexcept {
        for (;;) {
            const size_t first = next.fetch_add(kChunk, std::memory_order_relaxed);
            if (first >= jobs.size() || newer.load(std::memory_order_relaxed)) return;
            const size_t last = std::min(first + kChunk, jobs.size());
            for (size_t i = first; i < last; ++i)
                if (!BundleOlder(jobs[i].parent, *jobs[i].leaf, limit)) {
                    newer.store(true, std::memory_order_relaxed);
                    return;
                }
        }
    };
    const size_t wanted = std::min<size_t>({kvplat::GetActiveProcessorCount(), 8, jobs.size() / kJobsPerThread});
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < wanted; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no more threads: the others share the work
        }
    }
    work();
    for (std::thread& t : helpers) t.join();
    closeFolders();
    return !newer.load();
}

std::string ResolvedFolderText(const std::vector<FM::KCStPath>& folders) {
    std::string text;
    for (const FM::KCStPath& f : folders) {
        text += f.GetPathString().c_str();
        text += '\n';
    }
    return text;
}

bool SaveDocument(const pugi::xml_document& doc, const FM::KCStPath& path) {
    const std::optional<fs::path> host = HostPathOf(path);
    if (!host) return false;
    std::error_code ec;
    fs::create_directories(host->parent_path(), ec);
    // Written beside the file and renamed, so a reader never sees half a file.
    fs::path temp = *host;
    temp += ".tmp";
    if (!doc.save_file(temp.c_str(), "\t", pugi::format_default, pugi::encoding_utf8)) return false;
    fs::rename(temp, *host, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}


bool IsNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

}  // namespace

KCFixedString<15> CacheCodeText(uint32_t code) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned char c = static_cast<unsigned char>(code >> shift);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
            text += static_cast<char>(c);
        } else {
            text += '%';
            text += kHex[c >> 4];
            text += kHex[c & 15];
        }
    }
    return KCFixedString<15>(text.c_str());
}

KCFixedString<63> CacheFileName(uint32_t type, const uint32_t* affiliation) {
    std::string name = affiliation ? "KPAPI_CACHE_CompInfo_" : "KPAPI_CACHE_Categories_";
    name += CacheCodeText(type).c_str();
    if (affiliation) {
        name += '_';
        name += CacheCodeText(*affiliation).c_str();
    }
    return KCFixedString<63>(name.c_str());
}

FM::KCStPath CacheFilePath(const char* name) {
    const FM::KCStPath file(ShellGlobals().hostDescription.pluginFilePath, name);
    return FM::KCStCachePath(file);
}

std::string CategoryRootName(const char* name) {
    std::string out = name ? name : "";
    for (char& c : out)
        if (!IsNameChar(static_cast<unsigned char>(c))) c = '_';
    if (out.empty() || !IsNameStart(static_cast<unsigned char>(out[0]))) out.insert(out.begin(), '_');
    return out;
}

void StoreCategory(uint32_t subtype, pugi::xml_node element) {
    (void)CategoriesMapSet(ShellGlobals().categories, subtype, element);
}

namespace {

// What was last read from each cache file, kept while the file stays as it was (same
// write time and size), so that a warm scan parses no file it parsed before. Guarded by
// the shell mutex, as every scan is.
struct ParsedComponentFile {
    int64_t time = 0;
    uint64_t size = 0;
    std::string folderText;
    BundlesByParent hostBundles;  // the bundles as host paths, by parent folder
    bool hostPathsValid = true;   // false: some bundle has no host path
    KCKorvelComponentInfoList records;
};
struct ParsedCategoryFile {
    int64_t time = 0;
    uint64_t size = 0;
    CategoriesMap entries;
};
std::map<std::string, ParsedComponentFile> gParsedComponentFiles;
std::map<std::string, ParsedCategoryFile> gParsedCategoryFiles;

// The parsed component file at host; null when it cannot be read or is no component file.
const ParsedComponentFile* ParseComponentFile(const fs::path& host, int64_t time, uint64_t size) {
    ParsedComponentFile& parsed = gParsedComponentFiles[host.string()];
    if (parsed.time == time && parsed.size == size && time != 0) return &parsed;
    parsed = ParsedComponentFile();
    pugi::xml_document doc;
    const pugi::xml_node root = doc.load_file(host.c_str()) ? doc.child(kCompInfoRoot) : pugi::xml_node();
    if (!root || !root.child(kFoldersElement)) {
        gParsedComponentFiles.erase(host.string());
        return nullptr;
    }
    parsed.folderText = root.child(kFoldersElement).text().get();
    for (pugi::xml_node b : root.child(kBundlesElement).children("Bundle")) {
        const std::optional<fs::path> host = HostPathOf(b.text().get());
        if (host)
            parsed.hostBundles[host->parent_path().string()].insert(host->filename().string());
        else
            parsed.hostPathsValid = false;
    }
    parsed.records.ReadFromXML(root);
    parsed.time = time;
    parsed.size = size;
    return &parsed;
}

// The category entries of the category file at host (none when it cannot be read).
const CategoriesMap& ParseCategoryFile(const fs::path& host) {
    static const CategoriesMap kNone;
    int64_t time = 0;
    uint64_t size = 0;
    if (!kvplat::HostWriteTime(host.c_str(), time, &size)) return kNone;
    ParsedCategoryFile& parsed = gParsedCategoryFiles[host.string()];
    if (parsed.time == time && parsed.size == size && time != 0) return parsed.entries;
    parsed = ParsedCategoryFile();
    pugi::xml_document doc;
    if (doc.load_file(host.c_str())) {
        for (pugi::xml_node sub : doc.document_element().children()) {
            const KCFourCC subtype(sub.child("ID").text().get());
            (void)CategoriesMapSet(parsed.entries, subtype, sub.child("QXRFlags"));
        }
    }
    parsed.time = time;
    parsed.size = size;
    return parsed.entries;
}

}  // namespace

bool ReadScanCache(uint32_t type, KSC::KCPluginScannerWithScanView& scanner) {
    KCShellGlobals& g = ShellGlobals();
    (void)scanner.ResolveScanViewFolders();
    const std::vector<FM::KCStPath>& folders = scanner.GetFolders();
    if (folders.empty() || !folders.front().IsFolder(true)) return false;
    const std::string folderText = ResolvedFolderText(folders);

    // The component files of type; the oldest of them dates the cache.
    std::vector<std::pair<uint32_t, const ParsedComponentFile*>> files;
    std::optional<int64_t> cacheTime;
    for (uint32_t a : g.affiliations) {
        const std::optional<fs::path> host = HostPathOf(CacheFilePath(CacheFileName(type, &a).c_str()));
        if (!host) return false;
        int64_t t = 0;
        uint64_t size = 0;
        if (!kvplat::HostWriteTime(host->c_str(), t, &size)) continue;
        const ParsedComponentFile* parsed = ParseComponentFile(*host, t, size);
        if (!parsed) return false;
        files.emplace_back(a, parsed);
        if (!cacheTime || t < *cacheTime) cacheTime = t;
    }
    if (files.empty()) return false;
    const std::optional<fs::path> categoryHost = HostPathOf(CacheFilePath(CacheFileName(type, nullptr).c_str()));
    if (categoryHost) {
        int64_t t = 0;
        if (kvplat::HostWriteTime(categoryHost->c_str(), t) && t < *cacheTime) cacheTime = t;
    }

    // Written for this folder list, and newer than everything a scan would read.
    const int depth = std::max<int32_t>(scanner.GetScanFilter()->GetScanDepth(), 0);
    for (const FM::KCStPath& f : folders) {
        const std::optional<fs::path> host = HostPathOf(f);
        if (!host || !FolderTreeOlder(*host, depth, *cacheTime)) return false;
    }
    for (const auto& [a, parsed] : files)
        if (parsed->folderText != folderText || !parsed->hostPathsValid) return false;
    // One file per affiliation; their bundle lists are merged only when there are several.
    BundlesByParent merged;
    const BundlesByParent* bundles = &files.front().second->hostBundles;
    if (files.size() > 1) {
        for (const auto& [a, parsed] : files)
            for (const auto& [parent, leaves] : parsed->hostBundles) merged[parent].insert(leaves.begin(), leaves.end());
        bundles = &merged;
    }
    if (!BundlesOlder(*bundles, *cacheTime)) return false;

    for (const auto& [a, parsed] : files) {
        KCKorvelComponentInfoList& list = ComponentMapFind(a);
        for (uint64_t i = 0; i < parsed->records.GetNumComponents(); ++i)
            list.Add(*parsed->records.GetComponentInfo(static_cast<uint32_t>(i)));
    }
    if (categoryHost)
        for (const auto& [subtype, text] : ParseCategoryFile(*categoryHost)) g.categories[subtype] = text;
    return true;
}

int WriteScanCache(uint32_t type, const KCScanResults& results, KSC::KCPluginScannerWithScanView& scanner) {
    KCShellGlobals& g = ShellGlobals();
    const std::string folderText = ResolvedFolderText(scanner.GetFolders());
    for (uint32_t a : g.affiliations) {
        KCKorvelComponentInfoList list;
        ComponentMapFind(a).GetComponentsByType(KCFourCC(type), list);
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child(kCompInfoRoot);
        list.WriteToXML(root);
        root.append_child(kFoldersElement).text().set(folderText.c_str());
        pugi::xml_node bundles = root.append_child(kBundlesElement);
        for (const KCScannedBundle& b : results.Bundles())
            bundles.append_child("Bundle").text().set(b.m_BundleInfo.pluginFilePath.GetPathString().c_str());
        (void)SaveDocument(doc, CacheFilePath(CacheFileName(type, &a).c_str()));
    }
    return BuildCategoriesCache(type, results, CacheFilePath(CacheFileName(type, nullptr).c_str()));
}

int BuildCategoriesCache(uint32_t type, const KCScanResults& results, const FM::KCStPath& path) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(CategoryRootName(path.GetLeaf().c_str()).c_str());
    for (const KCScannedBundle& bundle : results.Bundles()) {
        RM::KCStResContainer container(bundle.m_BundleInfo.pluginFilePath, 0, 0);
        if (!container.IsValid()) continue;
        pugi::xml_document flags;
        if (container.ReadXMLResource(KCResKey(KCFixedString<63>("QXRFlags"), static_cast<short>(1000)), flags) != 0 ||
            !flags.document_element())
            continue;
        for (uint64_t i = 0; i < bundle.m_Components.GetNumComponents(); ++i) {
            const KCKorvelComponentInfo& record = *bundle.m_Components.GetComponentInfo(static_cast<uint32_t>(i));
            if (record.componentType != KCFourCC(type)) continue;
            pugi::xml_node sub = root.append_child("SubComp");
            sub.append_child("ID").text().set(record.componentSubType.ToFixedString().c_str());
            pugi::xml_node copy = sub.append_copy(flags.document_element());
            StoreCategory(record.componentSubType, copy);
        }
    }
    (void)SaveDocument(doc, path);
    return 0;
}

KV_END_NAMESPACE
