// foundation/FM/KCStFolderIterator.h: folder listing: the iterator-handle functions, the
// class KCStFolderIterator with its list builders (filtered, recursive, sorted by name,
// ordered by a folder's order file, as a tree), the folder-tree record and file filters.
#pragma once
#include <istream>
#include <vector>

#include "foundation/FM/KCStPath.h"
#include "foundation/KCFixedString.h"
#include "foundation/KUValidatable.h"

KV_BEGIN_NAMESPACE
namespace FM {

// ---- Iterator-handle functions -----------------------------------------------------------
// A handle holds one walk over a folder's entries (files and folders alike, hidden ones
// included, "." and ".." left out) in the order in which the file system lists them.
// Items are new path references owned by the receiver. Threads: one thread per handle.
// Each item is the folder plus exactly one element. An entry whose host name cannot be a
// Windows name (a Linux name may hold "\", < > : " | ? * or control characters, or be no
// UTF-8), or whose path would be over 1023 bytes, is passed over: it is never handed on,
// since as a Windows path it would name something else, possibly outside the folder.

/// FindFirstFolderItem: iterator = null first. -1018 when folder is no folder (null and
/// invalid paths included); -1029 for an empty folder (item untouched, nothing to free);
/// else item = the first entry, iterator = the handle, 0. Listing failures are converted
/// by the file manager's table (0 becoming -1).
int FindFirstFolderItem(KTPathType* folder, void*& iterator, KTPathType*& item);
/// FindNextFolderItem: item = the next entry, 0; at the end the handle is freed, iterator
/// = null and -1029 is returned. The handle must come from FindFirstFolderItem and not have
/// reached its end.
int FindNextFolderItem(void*& iterator, KTPathType*& item);
/// DisposeFolderIterator: frees a non-null handle, iterator = null; always 0.
int DisposeFolderIterator(void*& iterator);

// ---- Filters -------------------------------------------------------------------------------

/// FileFilterFunctor: decides which items a listing keeps (true keeps). The base keeps all.
/// Filters are passed by const reference and called once per item.
class FileFilterFunctor {
public:
    virtual ~FileFilterFunctor() = default;
    virtual bool operator()(const KCStPath& path) const;
};

/// EveryThing: every item.
class EveryThing : public FileFilterFunctor {};

/// OnlyFolders: folders (a shortcut is not followed, so it is no folder).
class OnlyFolders : public FileFilterFunctor {
public:
    bool operator()(const KCStPath& path) const override;
};

/// OnlyFiles: everything that is no folder: files, shortcuts and other objects.
class OnlyFiles : public FileFilterFunctor {
public:
    bool operator()(const KCStPath& path) const override;
};

/// FoldersOrZips: folders, and items whose extension is exactly "zip" (case-sensitive).
class FoldersOrZips : public FileFilterFunctor {
public:
    bool operator()(const KCStPath& path) const override;
};

/// EverythingButMacHidden: items whose leaf does not begin with "." (an empty leaf is kept).
class EverythingButMacHidden : public FileFilterFunctor {
public:
    bool operator()(const KCStPath& path) const override;
};

#if KV_BUILD == 13
/// OnlyFilesWithExtension: files whose extension equals the held one (without its dot),
/// ASCII letters compared without regard to case. The text is not owned; a null one keeps
/// nothing.
class OnlyFilesWithExtension : public FileFilterFunctor {
public:
    OnlyFilesWithExtension() = default;
    explicit OnlyFilesWithExtension(const char* extension) : mExtension(extension) {}
    bool operator()(const KCStPath& path) const override;

private:
    const char* mExtension = nullptr;
};
#endif

/// SFolderItem: one node of a folder tree.
struct SFolderItem {
    int folder = 0;              // 1 for a folder, 0 for anything else
    int id = -1;                 // -1 until SetIDsAndGetFlatFolderList numbers the tree
    KCFixedString<255> name;     // the base name: the leaf without its extension
    KCStPath path;               // the full path
    std::vector<SFolderItem> children;  // a folder's items; empty for files
};

/// KCStFolderIterator: a walk over one folder's items, owned by the object.
/// Errors:  the code is 0 while an item waits, -1029 once the last item was handed out or
///          for an empty folder, -1018 when the path is no folder, or a converted failure.
///          IsValidSelf() is always true: validity is the code alone.
/// Threads: one thread at a time, no internal lock. The static members keep no state.
/// Owner:   the object frees its walk in its destructor; items handed out are copies.
class KCStFolderIterator : public KUValidatable {
public:
    explicit KCStFolderIterator(const KCStPath& folder);
    ~KCStFolderIterator() override;
    KCStFolderIterator(const KCStFolderIterator&) = delete;
    KCStFolderIterator& operator=(const KCStFolderIterator&) = delete;

    /// GetNextFolderItem: false (item unchanged) when the code is not 0; otherwise item =
    /// the current item, the walk advances and true is returned. The call that hands out
    /// the last item returns true and leaves the code at -1029.
    bool GetNextFolderItem(KCStPath& item);

    // List builders. Lists are appended to: an output vector is never cleared first.

    /// GetFilePathVectorFromFolder: the folder's items in listing order that the filter
    /// keeps; with depth > 0 each sub-folder's items follow right after its own entry
    /// (kept or not), with depth - 1; links are followed (followLinks) only among the first
    /// folder's items. A folder that cannot be listed contributes nothing. A folder is
    /// entered once per call: a sub-folder that is a folder entered before (a host link to
    /// a folder above it) is listed but not walked again. Always 0.
    static int GetFilePathVectorFromFolder(const KCStPath& folder, const FileFilterFunctor& filter,
                                           std::vector<KCStPath>& out, unsigned int depth, bool followLinks);
    /// GetFilePathVectorFromFolderSortByName: the same, then the whole of out (earlier
    /// entries included) sorted by base name: byte-wise when caseSensitive, else with ASCII
    /// letters folded to lower case. Always 0.
    static int GetFilePathVectorFromFolderSortByName(const KCStPath& folder, const FileFilterFunctor& filter,
                                                     std::vector<KCStPath>& out, unsigned int depth,
                                                     bool followLinks, bool caseSensitive);
    /// GetFilePathVectorFromFolderWithSettingsFile: the folder's own items sorted by name,
    /// the items that the order file settingsFileName of the folder names ("List Order")
    /// moved to the front in its order; build 15 leaves the order file itself out. Returns
    /// 0, or -1011 for an order file that cannot be read or parsed (the items then come in
    /// name order).
    static int GetFilePathVectorFromFolderWithSettingsFile(const KCStPath& folder, const FileFilterFunctor& filter,
                                                           std::vector<KCStPath>& out, const char* settingsFileName,
                                                           bool caseSensitive);
    /// GetFolderTree: the folder's items in the order above as nodes; folders carry their
    /// own items as children (sorted case-sensitively, each ordered by its own order file
    /// of the same name). A folder entered before in the same tree (through a host link)
    /// is a node without children. Always 0.
    static int GetFolderTree(const KCStPath& folder, const FileFilterFunctor& filter, std::vector<SFolderItem>& tree,
                             const char* settingsFileName, bool caseSensitive);
    /// SetIDsAndGetFlatFolderList: numbers the tree depth-first: a file gets counter (then
    /// counter grows by 1) and its path is appended to files; a folder gets counter + 50000
    /// before its children are numbered.
    static void SetIDsAndGetFlatFolderList(std::vector<SFolderItem>& tree, std::vector<KCStPath>& files, int& counter);
    /// IsFolderEmpty: true when no item of the folder passes the filter (also for a
    /// missing folder or a file).
    static bool IsFolderEmpty(const KCStPath& folder, const FileFilterFunctor& filter);

protected:
    bool IsValidSelf() const override { return true; }

    /// ParseSettingsFile: the names of the order file's "List Order"; -1011 when the file
    /// cannot be opened or is no valid YAML.
    static int ParseSettingsFile(KCStPath& file, std::vector<KCFixedString<255>>& names);
    /// ReadItemOrderFromIstream: every YAML document of the stream; each map whose "List
    /// Order" is a sequence replaces names (scalars cut at 255 characters, other elements
    /// empty). -1011 for a syntax error, names then unchanged; else 0.
    static int ReadItemOrderFromIstream(std::istream& input, std::vector<KCFixedString<255>>& names);
    /// OrderItemsInFolder: moves the items whose leaf equals a name, in the names' order, to
    /// the front; the others keep their order behind them. A name listed twice is skipped.
    static void OrderItemsInFolder(std::vector<KCFixedString<255>>& names, std::vector<KCStPath>& items);

private:
    KCStPath mCurrent;
    void* mIterator = nullptr;
};

}  // namespace FM
KV_END_NAMESPACE
