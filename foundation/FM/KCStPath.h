// foundation/FM/KCStPath.h: the library's path value, an owned path reference with its
// cached text, and its two variants for cache files and relative texts.
#pragma once
#include <string_view>
#include <vector>

#include "foundation/FM/PathRef.h"
#include "foundation/FM/SystemFolders.h"
#include "foundation/KCFixedString.h"
#include "foundation/KUValidatable.h"

KV_BEGIN_NAMESPACE
namespace FM {

/// KCStPath: a path value. It owns one path reference (PathRef.h) and keeps the path's
/// text, cut at 1023 characters, refreshed after every operation that sets a new
/// reference. The text getters work from the reference, not from the cached text.
/// \code
///   FM::KCStPath prefs(eUserDomain, eKorvelPreferencesFolder, "FeatureFlags.yaml");
///   if (prefs.IsValid() && prefs.IsFile(true)) ...
/// \endcode
/// Errors:  the KUValidatable code is 0 with a valid path and -1012 (eFMIllegalPathRef)
///          without one; a failed operation stores its code (-1032, -1024, -1016, -4003
///          ...). Operations on an invalid object give empty texts and false answers.
///          GetFileLastWriteTime and GetFileSize store their result code too, so a failed
///          query makes IsValid() false until another operation sets a new code.
/// Threads: one thread at a time, no internal lock; distinct objects are independent.
/// Owner:   the object owns its reference and frees it in its destructor; copies always
///          make new references.
class KCStPath : public KUValidatable {
public:
    KCStPath();
    /// A parent path plus a relative part; with the default part this is the copy.
    KCStPath(const KCStPath& parent, const char* relative = "");
    KCStPath(const char* text, bool normalise);
    /// A copy of ref plus a relative part; ref stays the caller's.
    KCStPath(KTPathType* ref, const char* relative);
    KCStPath(KEFoldersDomain domain, KESystemFolders kind);
    /// The system folder, then Append(relative) (null counts as empty).
    KCStPath(KEFoldersDomain domain, KESystemFolders kind, const char* relative);
#if KV_BUILD == 15
    KCStPath(std::string_view text, bool normalise);
    explicit KCStPath(KTPathType* ref);
    KCStPath(KTPathType* ref, std::string_view relative);
    KCStPath(KEFoldersDomain domain, KESystemFolders kind, std::string_view relative);
#endif
    KCStPath(KCStPath&& other) noexcept;
    ~KCStPath() override;

    /// Assigns a normalised copy of ref; nothing changes when ref names the same path.
    KCStPath& operator=(KTPathType* ref);
    KCStPath& operator=(const KCStPath& other);
    KCStPath& operator=(KCStPath&& other) noexcept;

    // ---- changing the path
    /// Appends a relative part (several levels and ".." allowed). Without a reference:
    /// -1012. A result that is no valid path frees the reference: -1032.
    void Append(const char* relative);
#if KV_BUILD == 15
    void Append(std::string_view relative);
    /// Goes n folders up; 0 does nothing.
    void AppendUpLevels(unsigned int n);
#endif
    /// Renames the last element by adding suffix to it (C:\a\b.txt + _old: C:\a\b.txt_old).
    /// A leaf and suffix over 252 bytes together (the relative text "../" + leaf + suffix
    /// has room for 255) would be cut: refused with -1024, the reference released.
    void ExtendLeafName(const char* suffix);
    /// FM::ChangeExtension of the reference; returns its result.
    int ChangeExtension(const char* extension);
    void Clear();
    /// Frees the own reference and adopts ref (owned from now on, even when invalid).
    void TakeOver(KTPathType* ref);
    /// Replaces a shortcut path by its target; the failure code of the resolution stays
    /// on the unchanged path. A path that is no shortcut is left alone.
    void ResolveFileSystemLink();

    // ---- reading the path
    KTPathType* GetPathRef() const { return mRef; }
    /// A new reference the caller owns; null when there is no path.
    KTPathType* CreatePathRefCopy() const;
    /// The cached text, as refreshed by the last operation.
    const KCFixedString<1023>& GetCachedPathString() const { return mText; }
    KCFixedString<1023> GetPathString() const;
    KCFixedString<1023> GetNativePathString() const;
    KCFixedString<1023> GetPosixPathString() const;
    KCFixedString<255> GetLeaf() const;
    KCFixedString<255> GetBase() const;
    KCFixedString<255> GetExtension() const;
    /// The native text of the whole parent path, cut at 255 characters.
    KCFixedString<255> GetParentDirectory() const;
    /// The parent folder as a path (normalised). A parent whose text exceeds the 1023
    /// characters of a path text gives a path carrying -1024, never a cut one.
    KCStPath GetParent() const;
    KCFixedString<1023> GetRelativeDifference(const KCStPath& target) const;
    KCFixedString<1023> GetRelativeDifference(KTPathType* target) const;
    /// The last n elements joined with "_" (C:\a\b\c with 2 gives b_c); n above the
    /// number of elements takes them all.
    KCFixedString<1023> GetStringFromPathToLevel(unsigned int n) const;
    /// Appends the elements: root name (C:), root directory (/), folders, leaf; each in
    /// generic form (forward slashes) and cut at 255 characters.
    void SplitPath(std::vector<KCFixedString<255>>& elements) const;

    bool IsExist() const;
    /// With followLink a shortcut answers for its target; without, a shortcut is neither.
    bool IsFile(bool followLink) const;
    bool IsFolder(bool followLink) const;
    bool IsFileSystemLink() const;
    bool IsLocked() const;
    /// IsWritable: FM::IsWritable (the object opens with write permission; KCStFile.h).
    bool IsWritable() const;
    /// other is this path or lies inside it.
    bool IsPathContained(const KCStPath& other) const;
    long long GetFileLastWriteTime() const;
    unsigned long long GetFileSize() const;
    int GetPermissions(int& permissions) const;
#if KV_BUILD == 15
    /// "file://" + the text with "\" as "/" and blanks as "%20".
    KCFixedString<1023> GetFileURL() const;
#endif
    /// Replaces every "\" by "/" in place; returns text.
    static KCFixedString<1023>& WindowsToPosixSlashes(KCFixedString<1023>& text);

    /// FM::IsValid of the reference; when false the code becomes -1012 (never reset to 0).
    bool IsValidSelf() const override;

    bool operator==(const KCStPath& other) const;
    bool operator==(KTPathType* ref) const;
    bool operator!=(const KCStPath& other) const { return !(*this == other); }
    bool operator!=(KTPathType* ref) const { return !(*this == ref); }

protected:
    void Refresh();

    KTPathType* mRef = nullptr;  // owned
    KCFixedString<1023> mText;   // the cached text
};

bool operator==(KTPathType* ref, const KCStPath& path);
/// Orders paths by their native texts, byte by byte (case-sensitive).
bool operator<(const KCStPath& a, const KCStPath& b);

/// KCStCachePath: the path of a file's copy in the user's cache folder. When the mapping
/// fails the object keeps the file's own path and carries the failure code. Copies are
/// plain copies (the mapping is not applied again).
class KCStCachePath : public KCStPath {
public:
    explicit KCStCachePath(const KCStPath& file);
    KCStCachePath(const KCStCachePath& other) : KCStPath(other) {}
    using KCStPath::operator=;
};

/// KCStPathAbsoluteOrRelative: a text taken as an absolute path when it is one, else
/// relative to the current working folder.
class KCStPathAbsoluteOrRelative : public KCStPath {
public:
    explicit KCStPathAbsoluteOrRelative(const char* text);
    using KCStPath::operator=;
};

}  // namespace FM
KV_END_NAMESPACE
