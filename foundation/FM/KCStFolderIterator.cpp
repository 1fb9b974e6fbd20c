// foundation/FM/KCStFolderIterator.cpp: folder walks, filters, list builders, order files
// and folder trees.
#include "foundation/FM/KCStFolderIterator.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <sstream>
#include <string>

#include "foundation/FM/KCStFile.h"
#include "foundation/FM/detail/PathAccess.h"
#include "platform/Errors.h"
#include "platform/FileInfo.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/WinPath.h"

KV_BEGIN_NAMESPACE
namespace FM {

namespace {

// The object behind a folder iterator handle: the platform's listing and the folder whose
// entries it names.
struct FolderWalk {
    kvplat::FolderListing listing = nullptr;
    KTPathType* folder = nullptr;
};

void FreeWalk(FolderWalk* walk) {
    if (!walk) return;
    kvplat::CloseFolderListing(walk->listing);
    DisposePathRef(walk->folder);
    delete walk;
}

// The reference of a folder entry: the folder plus exactly one element, the entry's name.
// Null when the host name cannot be a Windows name (a Linux name may hold "\", < > : " | ?
// * or control characters, or be no UTF-8): appended, such a name would be read as
// several elements or as ".." and name something outside the folder. Null as well when
// the path would not fit the library's path texts. error says why: 0 for a name that is
// skipped, or -4009 when memory ran out.
KTPathType* MakeItem(KTPathType* folder, const std::string& name, int& error) {
    error = eNoErr;
    std::u16string name16;
    if (!kvplat::Utf8ToUtf16(name, name16) || !kvplat::WinPath::IsValidName(name16)) return nullptr;
    KTPathType* made = nullptr;
    if (int code = CreatePathRef(folder, name.c_str(), made)) {
        if (code == eMemOutOfMemory) error = code;
        return nullptr;  // a path too long for the library's texts is passed over
    }
    // The "." that a folder path ending in a separator carries names the folder itself.
    auto steps = [](const kvplat::WinPath& p) {
        std::vector<std::u16string> e = p.Elements();
        e.erase(std::remove(e.begin(), e.end(), u"."), e.end());
        return e;
    };
    const std::vector<std::u16string> child = steps(made->path), parent = steps(folder->path);
    if (child.size() != parent.size() + 1 || !std::equal(parent.begin(), parent.end(), child.begin()) ||
        child.back() != name16) {
        DisposePathRef(made);
        return nullptr;
    }
    return made;
}

// The next entry of the walk as a new reference: 0, -1029 at the end, or a converted failure.
// Entries that have no Windows path of their own are passed over.
[[nodiscard]] int NextItem(FolderWalk* walk, KTPathType*& item) {
    std::string name;
    for (;;) {
        if (!kvplat::NextFolderEntry(walk->listing, name)) {
            uint32_t e = kvplat::GetLastError();
            return e == kvplat::kErrNoMoreFiles ? eFMEndOfFolder : detail::PathLibraryError(e);
        }
        int error = eNoErr;
        if (KTPathType* made = MakeItem(walk->folder, name, error)) {
            item = made;
            return eNoErr;
        }
        if (error != eNoErr) return error;
    }
}

// The identity of a folder (the object it names, links followed), to stop a walk from
// entering one folder twice: a link to a folder above it would make the walk endless.
struct FolderId {
    uint64_t volume = 0;
    uint64_t index = 0;
    bool operator<(const FolderId& o) const { return volume != o.volume ? volume < o.volume : index < o.index; }
};

// Adds the folder to the set of entered folders; false when it was entered before or
// cannot be identified.
bool Enter(const KCStPath& folder, std::set<FolderId>& entered) {
    KTPathType* ref = folder.GetPathRef();
    if (!ref) return false;
    const uint32_t saved = kvplat::GetLastError();
    kvplat::FileInformation info;
    uint32_t e = kvplat::GetFileInformation(detail::WinText(ref), info);
    kvplat::SetLastError(saved);
    if (e != 0 || !info.isFolder) return false;
    return entered.insert(FolderId{info.volume, info.fileIndex}).second;
}

void ListFolder(const KCStPath& folder, const FileFilterFunctor& filter, std::vector<KCStPath>& out,
                unsigned int depth, bool followLinks, std::set<FolderId>& entered) {
    KCStFolderIterator walk(folder);
    KCStPath item;
    while (walk.GetNextFolderItem(item)) {
        if (filter(item)) out.push_back(item);
        if (depth > 0 && item.IsFolder(followLinks) && Enter(item, entered))
            ListFolder(item, filter, out, depth - 1, false, entered);
    }
}

void BuildTree(const KCStPath& folder, const FileFilterFunctor& filter, std::vector<SFolderItem>& tree,
               const char* settingsFileName, bool caseSensitive, std::set<FolderId>& entered);

unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// The order of strcmp (caseSensitive) or of _stricmp (ASCII letters folded to lower case).
int CompareNames(const char* a, const char* b, bool caseSensitive) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (!caseSensitive) {
            x = FoldAscii(x);
            y = FoldAscii(y);
        }
        if (x != y || x == 0) return int(x) - int(y);
    }
}

}  // namespace

// ---- Iterator-handle functions -------------------------------------------------------------

int FindFirstFolderItem(KTPathType* folder, void*& iterator, KTPathType*& item) {
    iterator = nullptr;
    if (!IsFolder(folder)) return eFMIsNotAFolder;
    auto* walk = new (std::nothrow) FolderWalk;
    if (!walk) return eMemOutOfMemory;
    if (int r = CreatePathRef(folder, "", walk->folder)) {
        FreeWalk(walk);
        return r;
    }
    walk->listing = kvplat::OpenFolderListing(detail::WinText(folder));
    if (!walk->listing) {
        uint32_t e = kvplat::GetLastError();
        FreeWalk(walk);
        return detail::PathLibraryError(e);
    }
    KTPathType* first = nullptr;
    if (int r = NextItem(walk, first)) {
        FreeWalk(walk);
        return r;  // -1029 for an empty folder
    }
    item = first;
    iterator = walk;
    return eNoErr;
}

int FindNextFolderItem(void*& iterator, KTPathType*& item) {
    auto* walk = static_cast<FolderWalk*>(iterator);
    if (!walk) return eFMEndOfFolder;
    int r = NextItem(walk, item);
    if (r == eFMEndOfFolder) {
        FreeWalk(walk);
        iterator = nullptr;
    }
    return r;
}

int DisposeFolderIterator(void*& iterator) {
    FreeWalk(static_cast<FolderWalk*>(iterator));
    iterator = nullptr;
    return eNoErr;
}

// ---- Filters ---------------------------------------------------------------------------------

bool FileFilterFunctor::operator()(const KCStPath&) const { return true; }

bool OnlyFolders::operator()(const KCStPath& path) const { return path.IsFolder(false); }

bool OnlyFiles::operator()(const KCStPath& path) const { return !path.IsFolder(false); }

bool FoldersOrZips::operator()(const KCStPath& path) const {
    return path.IsFolder(false) || std::strcmp(path.GetExtension().c_str(), "zip") == 0;
}

bool EverythingButMacHidden::operator()(const KCStPath& path) const {
    KCFixedString<255> leaf = path.GetLeaf();
    return leaf.empty() || leaf.c_str()[0] != '.';
}

#if KV_BUILD == 13
bool OnlyFilesWithExtension::operator()(const KCStPath& path) const {
    return mExtension && path.IsFile(false) && CompareNames(path.GetExtension().c_str(), mExtension, false) == 0;
}
#endif

// ---- KCStFolderIterator ------------------------------------------------------------------------

KCStFolderIterator::KCStFolderIterator(const KCStPath& folder) {
    KTPathType* first = nullptr;
    SetError(FindFirstFolderItem(folder.GetPathRef(), mIterator, first));
    if (GetError() == eNoErr) mCurrent.TakeOver(first);
}

KCStFolderIterator::~KCStFolderIterator() { SetError(DisposeFolderIterator(mIterator)); }

bool KCStFolderIterator::GetNextFolderItem(KCStPath& item) {
    if (GetError() != eNoErr) return false;
    item = mCurrent;
    KTPathType* next = nullptr;
    SetError(FindNextFolderItem(mIterator, next));
    if (GetError() == eNoErr) mCurrent.TakeOver(next);
    return true;
}

int KCStFolderIterator::GetFilePathVectorFromFolder(const KCStPath& folder, const FileFilterFunctor& filter,
                                                    std::vector<KCStPath>& out, unsigned int depth,
                                                    bool followLinks) {
    try {
        std::set<FolderId> entered;
        if (depth == 0 || Enter(folder, entered)) ListFolder(folder, filter, out, depth, followLinks, entered);
    } catch (const std::exception&) {
        // Out of memory: the list keeps what it got; the builders never fail.
    }
    return eNoErr;
}

int KCStFolderIterator::GetFilePathVectorFromFolderSortByName(const KCStPath& folder, const FileFilterFunctor& filter,
                                                              std::vector<KCStPath>& out, unsigned int depth,
                                                              bool followLinks, bool caseSensitive) {
    GetFilePathVectorFromFolder(folder, filter, out, depth, followLinks);
    try {
        // Sort indexes by the base names, each name taken once.
        std::vector<KCFixedString<255>> keys;
        keys.reserve(out.size());
        for (const auto& p : out) keys.push_back(p.GetBase());
        std::vector<size_t> order(out.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return CompareNames(keys[a].c_str(), keys[b].c_str(), caseSensitive) < 0;
        });
        std::vector<KCStPath> sorted;
        sorted.reserve(out.size());
        for (size_t i : order) sorted.push_back(std::move(out[i]));
        out.swap(sorted);
    } catch (const std::exception&) {
        // Out of memory while sorting: the list stays in listing order.
    }
    return eNoErr;
}

int KCStFolderIterator::GetFilePathVectorFromFolderWithSettingsFile(const KCStPath& folder,
                                                                    const FileFilterFunctor& filter,
                                                                    std::vector<KCStPath>& out,
                                                                    const char* settingsFileName, bool caseSensitive) {
    int result = eNoErr;
    try {
        std::vector<KCStPath> items;
        GetFilePathVectorFromFolderSortByName(folder, filter, items, 0, false, caseSensitive);
        KCStPath orderFile(folder, settingsFileName ? settingsFileName : "");
        if (settingsFileName && *settingsFileName && orderFile.IsFile(false)) {
            std::vector<KCFixedString<255>> names;
            result = ParseSettingsFile(orderFile, names);
#if KV_BUILD == 15
            items.erase(std::remove_if(items.begin(), items.end(),
                                       [&](const KCStPath& p) { return p == orderFile; }),
                        items.end());
#endif
            OrderItemsInFolder(names, items);
        }
        out.insert(out.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    } catch (const std::exception&) {
    }
    return result;
}

int KCStFolderIterator::GetFolderTree(const KCStPath& folder, const FileFilterFunctor& filter,
                                      std::vector<SFolderItem>& tree, const char* settingsFileName,
                                      bool caseSensitive) {
    try {
        std::set<FolderId> entered;
        if (Enter(folder, entered)) BuildTree(folder, filter, tree, settingsFileName, caseSensitive, entered);
    } catch (const std::exception&) {
    }
    return eNoErr;
}

namespace {

// One level of the folder tree; a sub-folder entered before (through a link) is listed as
// a folder without children.
void BuildTree(const KCStPath& folder, const FileFilterFunctor& filter, std::vector<SFolderItem>& tree,
               const char* settingsFileName, bool caseSensitive, std::set<FolderId>& entered) {
    std::vector<KCStPath> items;
    (void)KCStFolderIterator::GetFilePathVectorFromFolderWithSettingsFile(folder, filter, items, settingsFileName,
                                                                          caseSensitive);
    for (auto& item : items) {
        SFolderItem node;
        node.name = item.GetBase();
        node.path = item;
        if (item.IsFolder(false)) {
            node.folder = 1;
            if (Enter(item, entered)) BuildTree(item, filter, node.children, settingsFileName, true, entered);
        }
        tree.push_back(std::move(node));
    }
}

}  // namespace

void KCStFolderIterator::SetIDsAndGetFlatFolderList(std::vector<SFolderItem>& tree, std::vector<KCStPath>& files,
                                                    int& counter) {
    for (auto& node : tree) {
        if (node.folder) {
            node.id = counter + 50000;
            SetIDsAndGetFlatFolderList(node.children, files, counter);
        } else {
            node.id = counter++;
            files.push_back(node.path);
        }
    }
}

bool KCStFolderIterator::IsFolderEmpty(const KCStPath& folder, const FileFilterFunctor& filter) {
    std::vector<KCStPath> list;
    GetFilePathVectorFromFolder(folder, filter, list, 0, false);
    return list.empty();
}

int KCStFolderIterator::ParseSettingsFile(KCStPath& file, std::vector<KCFixedString<255>>& names) {
    KCStFileRead reader(file);
    if (!reader.IsValid()) return eFMReadFailed;
    std::string text;
    (void)reader.ReadToStdString(text);
    std::istringstream input(text);
    return ReadItemOrderFromIstream(input, names);
}

int KCStFolderIterator::ReadItemOrderFromIstream(std::istream& input, std::vector<KCFixedString<255>>& names) {
    std::vector<KCFixedString<255>> result = names;
    try {
        for (const YAML::Node& document : YAML::LoadAll(input)) {
            if (!document.IsMap()) continue;
            const YAML::Node order = document["List Order"];
            if (!order.IsDefined() || !order.IsSequence()) continue;
            result.clear();
            result.resize(order.size());
            for (size_t i = 0; i < order.size(); ++i) {
                const YAML::Node element = order[i];
                if (element.IsScalar()) result[i] = element.Scalar().c_str();
            }
        }
    } catch (const std::exception&) {
        return eFMReadFailed;  // not YAML: names stay as they were
    }
    names.swap(result);
    return eNoErr;
}

void KCStFolderIterator::OrderItemsInFolder(std::vector<KCFixedString<255>>& names, std::vector<KCStPath>& items) {
    std::vector<KCFixedString<255>> leaves;
    leaves.reserve(items.size());
    for (const auto& item : items) leaves.push_back(item.GetLeaf());
    size_t front = 0;
    for (const auto& name : names) {
        size_t i = 0;
        while (i < leaves.size() && std::strcmp(leaves[i].c_str(), name.c_str()) != 0) ++i;
        // No item of that name, or one that an earlier listing of the name already placed.
        if (i == leaves.size() || i < front) continue;
        std::rotate(items.begin() + front, items.begin() + i, items.begin() + i + 1);
        std::rotate(leaves.begin() + front, leaves.begin() + i, leaves.begin() + i + 1);
        ++front;
    }
}

}  // namespace FM
KV_END_NAMESPACE
