// foundation/FM/KCStPath.cpp: the path value and its two variants.
#include "foundation/FM/KCStPath.h"

#include <cstring>
#include <string>

#include "foundation/FM/detail/PathAccess.h"
#include "platform/Text.h"

// Wraps an owned path reference (mRef) together with its cached text (mText) and the error code
// kept by KUValidatable. Every constructor starts in the eFMIllegalPathRef state and takes the
// code of the creating call only when its input passes a guard; Refresh then rebuilds mText from
// mRef. Moves hand mRef to the target and leave the source empty and illegal, so one object owns
// each reference. Queries forward mRef to the FM functions. KCStCachePath redirects a path to its
// cache file, and KCStPathAbsoluteOrRelative resolves text against the current folder when it
// cannot be used as given.
KV_BEGIN_NAMESPACE
namespace FM {

// No reference and eFMIllegalPathRef, so IsExist() is false until a path is assigned.
KCStPath::KCStPath() : KUValidatable(eFMIllegalPathRef) {}

KCStPath::KCStPath(const KCStPath& parent, const char* relative) : KUValidatable(eFMIllegalPathRef) {
    // Only a valid parent that has no error is extended. Any other parent leaves this path illegal
    // and without a reference.
    if (&parent != this && parent.IsValidSelf() && parent.GetError() == eNoErr) {
        SetError(CreatePathRef(parent.mRef, relative, mRef));
        Refresh();
    }
}

KCStPath::KCStPath(const char* text, bool normalise) : KUValidatable(eFMIllegalPathRef) {
    // A null or empty text creates nothing, and the path stays illegal.
    if (text && *text) {
        SetError(CreatePathRefFromString(text, mRef, normalise));
        Refresh();
    }
}

KCStPath::KCStPath(KTPathType* ref, const char* relative) : KUValidatable(eFMIllegalPathRef) {
    if (FM::IsValid(ref)) {
        SetError(CreatePathRef(ref, relative, mRef));
        Refresh();
    }
}

KCStPath::KCStPath(KEFoldersDomain domain, KESystemFolders kind) : KUValidatable(eFMIllegalPathRef) {
    // Unlike the other constructors there is no guard here: the error is whatever creating the
    // system folder's reference returns.
    SetError(CreateSystemFolderPathRef(domain, kind, mRef));
    Refresh();
}

KCStPath::KCStPath(KEFoldersDomain domain, KESystemFolders kind, const char* relative) : KCStPath(domain, kind) {
    // A null relative appends "". If the system folder gave no reference, Append sets
    // eFMIllegalPathRef.
    Append(relative ? relative : "");
}

#if KV_BUILD == 15
KCStPath::KCStPath(std::string_view text, bool normalise) : KUValidatable(eFMIllegalPathRef) {
    if (!text.empty()) {
        SetError(CreatePathRefFromString(text, mRef, normalise));
        Refresh();
    }
}

KCStPath::KCStPath(KTPathType* ref) : KCStPath(ref, "") {}

KCStPath::KCStPath(KTPathType* ref, std::string_view relative) : KUValidatable(eFMIllegalPathRef) {
    if (FM::IsValid(ref)) {
        SetError(CreatePathRef(ref, relative, mRef));
        Refresh();
    }
}

KCStPath::KCStPath(KEFoldersDomain domain, KESystemFolders kind, std::string_view relative)
    : KCStPath(domain, kind) {
    Append(relative);
}
#endif

KCStPath::KCStPath(KCStPath&& other) noexcept : KUValidatable(other.GetError()), mRef(other.mRef) {
    // The source keeps a null reference, the illegal code and empty text, so only this object owns
    // the reference.
    mText = other.mText;
    other.mRef = nullptr;
    other.SetError(eFMIllegalPathRef);
    other.mText.clear();
}

KCStPath::~KCStPath() {
    DisposePathRef(mRef);
    SetError(eFMIllegalPathRef);
    mText.clear();
}

KCStPath& KCStPath::operator=(KTPathType* ref) {
    // Assigning the path already held returns at once, keeping the text and the error code.
    // Otherwise the old reference is released and a copy of ref is created. A null ref leaves the
    // cleared, illegal state.
    if (IsSamePath(mRef, ref))
        return *this;
    Clear();
    if (ref) {
        SetError(CreatePathRef(ref, nullptr, mRef));
        Refresh();
    }
    return *this;
}

// Copying goes through the reference assignment, so the copy owns a reference of its own.
KCStPath& KCStPath::operator=(const KCStPath& other) { return *this = other.mRef; }

KCStPath& KCStPath::operator=(KCStPath&& other) noexcept {
    if (&other != this) {
        DisposePathRef(mRef);
        mRef = other.mRef;
        SetError(other.GetError());
        mText = other.mText;
        other.mRef = nullptr;
        other.SetError(eFMIllegalPathRef);
        other.mText.clear();
    }
    return *this;
}

void KCStPath::Refresh() {
    // mText mirrors mRef and is empty when there is no reference. Each change to mRef is followed
    // by this call.
    mText.clear();
    if (mRef)
        GetPathAsString(mRef, mText);
}

// ---- changing the path

void KCStPath::Append(const char* relative) {
    // Without a reference there is nothing to extend, so the path is marked illegal.
    if (!mRef) {
        SetError(eFMIllegalPathRef);
        return;
    }
    SetError(CreatePathRef(mRef, relative, mRef));
    Refresh();
}

#if KV_BUILD == 15
void KCStPath::Append(std::string_view relative) {
    if (!mRef) {
        SetError(eFMIllegalPathRef);
        return;
    }
    SetError(CreatePathRef(mRef, relative, mRef));
    Refresh();
}

void KCStPath::AppendUpLevels(unsigned int n) {
    // Example: n = 3 adds "../" twice in the loop and then "..", which gives "../../..". n = 0
    // changes nothing.
    if (n == 0)
        return;
    KCFixedString<255> up;
    for (unsigned int i = 1; i < n; ++i)
        up << "../";
    up << "..";
    Append(up.c_str());
}
#endif

void KCStPath::ExtendLeafName(const char* suffix) {
    // The relative text "../" + leaf + suffix has room for 255 bytes. One that does not fit
    // would be cut and rename the leaf to another name (or end inside a character): such a
    // rename is refused like a path that is too long, the reference released.
    KCFixedString<255> renamed("../");
    if (mRef) {
        // The leaf is measured as UTF-8 bytes converted from the UTF-16 name. Example: leaf
        // "a.txt" with suffix "_1" needs 3 + 5 + 2 = 10 bytes and becomes "../a.txt_1", a sibling
        // of the old leaf.
        std::string leaf;
        kvplat::Utf16ToUtf8(mRef->path.Filename(), leaf);
        const size_t size = renamed.size() + leaf.size() + (suffix ? std::strlen(suffix) : 0);
        if (size > renamed.capacity()) {
            Clear();
            SetError(eFMPathTooLong);
            return;
        }
    }
    renamed << GetLeaf() << suffix;
    Append(renamed.c_str());
}

int KCStPath::ChangeExtension(const char* extension) {
    // The text is refreshed whether or not the change succeeded, and the FM code is returned.
    int code = FM::ChangeExtension(mRef, extension);
    Refresh();
    return code;
}

void KCStPath::Clear() {
    DisposePathRef(mRef);
    SetError(eFMIllegalPathRef);
    mText.clear();
}

void KCStPath::TakeOver(KTPathType* ref) {
    Clear();
    // Ownership of ref passes to this object without a copy. An invalid ref is still held, so
    // Clear or the destructor releases it, while the error stays illegal.
    mRef = ref;
    if (FM::IsValid(ref)) {
        SetError(eNoErr);
        Refresh();
    }
}

void KCStPath::ResolveFileSystemLink() {
    if (!mRef) {
        SetError(eFMIllegalPathRef);
        return;
    }
    // A path that is no link is left as it is, and its error code is unchanged.
    if (!FM::IsFileSystemLink(mRef))
        return;
    KTPathType* target = nullptr;
    int code = FM::ResolveFileSystemLink(mRef, target);
    if (code == eNoErr) {
        DisposePathRef(mRef);
        mRef = target;
        SetError(eNoErr);
        Refresh();
    } else {
        // If resolving fails, the original reference is kept and only the error code records the
        // failure.
        DisposePathRef(target);
        SetError(code);
    }
}

// ---- reading the path

KTPathType* KCStPath::CreatePathRefCopy() const {
    // The caller owns the copy. It is null when there is no reference or the copy failed.
    KTPathType* copy = nullptr;
    if (mRef && CreatePathRef(mRef, nullptr, copy) != eNoErr)
        copy = nullptr;
    return copy;
}

KCFixedString<1023> KCStPath::GetPathString() const {
    KCFixedString<1023> s;
    if (mRef)
        GetPathAsString(mRef, s);
    return s;
}

KCFixedString<1023> KCStPath::GetNativePathString() const {
    KCFixedString<1023> s;
    GetNativePathAsString(mRef, s);
    return s;
}

KCFixedString<1023> KCStPath::GetPosixPathString() const {
    KCFixedString<1023> s;
    GetPathAsPosixString(mRef, s);
    return s;
}

KCFixedString<255> KCStPath::GetLeaf() const {
    KCFixedString<255> s;
    FM::GetLeaf(mRef, s);
    return s;
}

KCFixedString<255> KCStPath::GetBase() const {
    KCFixedString<255> s;
    FM::GetBase(mRef, s);
    return s;
}

KCFixedString<255> KCStPath::GetExtension() const {
    KCFixedString<255> s;
    if (mRef)
        FM::GetExtension(mRef, s);
    return s;
}

KCFixedString<255> KCStPath::GetParentDirectory() const {
    KCFixedString<255> s;
    FM::GetParentDirectory(mRef, s);
    return s;
}

KCStPath KCStPath::GetParent() const {
    // The parent's whole text: a text cut at 255 characters would name another folder.
    KCStPath parent;
    if (!mRef)
        return parent;
    std::u16string wide = mRef->path.ParentPath().Native();
    std::string text;
    kvplat::Utf16ToUtf8(wide, text);
    if (text.size() > 1023) {
        parent.SetError(eFMPathTooLong);
        return parent;
    }
    if (!text.empty()) {
        parent.SetError(CreatePathRefFromString(text.c_str(), parent.mRef, true));
        parent.Refresh();
    }
    return parent;
}

KCFixedString<1023> KCStPath::GetRelativeDifference(const KCStPath& target) const {
    return GetRelativeDifference(target.mRef);
}

KCFixedString<1023> KCStPath::GetRelativeDifference(KTPathType* target) const {
    KCFixedString<1023> s;
    FM::GetRelativeDifference(mRef, target, s);
    return s;
}

KCFixedString<1023> KCStPath::GetStringFromPathToLevel(unsigned int n) const {
    KCFixedString<1023> s;
    std::vector<KCFixedString<255>> elements;
    SplitPath(elements);
    // The last n elements are joined with "_". Example: elements "x", "y", "z" with n = 2 give
    // "y_z". An n above the element count takes all of them, and n = 0 gives "".
    size_t count = n < elements.size() ? n : elements.size();
    for (size_t i = elements.size() - count; i < elements.size(); ++i) {
        if (!s.empty())
            s << "_";
        detail::AppendCut(s, elements[i]);
    }
    return s;
}

void KCStPath::SplitPath(std::vector<KCFixedString<255>>& elements) const {
    // Elements are appended, and the vector is not cleared. Each element is in generic form, cut
    // at 255 characters.
    if (!mRef)
        return;
    for (const std::u16string& e : mRef->path.Elements()) {
        std::string text;
        kvplat::Utf16ToUtf8(kvplat::WinPath(e).Generic(), text);
        elements.emplace_back();
        detail::AppendCut(elements.back(), text);
    }
}

bool KCStPath::IsExist() const {
    // An illegal or failed path counts as missing without asking the file system.
    if (!IsValidSelf() || GetError() != eNoErr)
        return false;
    return DoesFileExist(mRef);
}

bool KCStPath::IsFile(bool followLink) const {
    // A link without followLink is never a file. With it, the link's target is tested, and the
    // target reference is released again.
    if (FM::IsFileSystemLink(mRef)) {
        if (!followLink)
            return false;
        KTPathType* target = nullptr;
        bool file = FM::ResolveFileSystemLink(mRef, target) == eNoErr && FM::IsFile(target);
        DisposePathRef(target);
        return file;
    }
    return FM::IsFile(mRef);
}

bool KCStPath::IsFolder(bool followLink) const {
    if (FM::IsFileSystemLink(mRef)) {
        if (!followLink)
            return false;
        KTPathType* target = nullptr;
        bool folder = FM::ResolveFileSystemLink(mRef, target) == eNoErr && FM::IsFolder(target);
        DisposePathRef(target);
        return folder;
    }
    return FM::IsFolder(mRef);
}

bool KCStPath::IsFileSystemLink() const { return FM::IsFileSystemLink(mRef); }

bool KCStPath::IsLocked() const {
    bool locked = false;
    // A failed query counts as unlocked.
    return FM::IsLocked(mRef, locked) == eNoErr && locked;
}

bool KCStPath::IsPathContained(const KCStPath& other) const { return FM::IsPathContained(mRef, other.mRef); }

long long KCStPath::GetFileLastWriteTime() const {
    long long time = 0;
    // The query's code is stored on the object even in this const method. The time starts at 0.
    SetError(GetFileLastWriteTimeFromPathRef(mRef, time));
    return time;
}

unsigned long long KCStPath::GetFileSize() const {
    unsigned long long size = 0;
    SetError(GetFileSizeFromPathRef(mRef, size));
    return size;
}

int KCStPath::GetPermissions(int& permissions) const { return FM::GetPermissions(mRef, permissions); }

#if KV_BUILD == 15
KCFixedString<1023> KCStPath::GetFileURL() const {
    KCFixedString<1023> url("file://");
    const KCFixedString<1023> path = GetPathString();
    const std::string_view text = path;
    std::string escaped;
    for (char c : text) {
        if (c == '\\')
            escaped += '/';
        else if (c == ' ')
            escaped += "%20";
        else
            escaped += c;
    }
    detail::AppendCut(url, escaped);
    return url;
}
#endif

KCFixedString<1023>& KCStPath::WindowsToPosixSlashes(KCFixedString<1023>& text) {
    text.replace('\\', '/');
    return text;
}

bool KCStPath::IsValidSelf() const {
    // The check has a side effect: a path without a valid reference is marked eFMIllegalPathRef.
    if (FM::IsValid(mRef))
        return true;
    SetError(eFMIllegalPathRef);
    return false;
}

bool KCStPath::operator==(const KCStPath& other) const { return IsSamePath(mRef, other.mRef); }

bool KCStPath::operator==(KTPathType* ref) const { return IsSamePath(mRef, ref); }

bool operator==(KTPathType* ref, const KCStPath& path) { return IsSamePath(ref, path.GetPathRef()); }

bool operator<(const KCStPath& a, const KCStPath& b) {
    // Paths are ordered by the comparison of the base class on their native text, not by
    // IsSamePath.
    return static_cast<const KCFixedStringBase&>(a.GetNativePathString()) <
           static_cast<const KCFixedStringBase&>(b.GetNativePathString());
}

// ---- the variants

KCStCachePath::KCStCachePath(const KCStPath& file) : KCStPath(file) {
    if (IsValidSelf() && GetError() == eNoErr) {
        // Only a valid path without error is redirected. Its own reference is both the input and
        // the output of the cache lookup.
        int code = CreatePathRefToCacheFile(mRef, mRef);
        SetError(code);
        if (code == eNoErr && FM::IsValid(mRef))
            Refresh();
    }
}

KCStPathAbsoluteOrRelative::KCStPathAbsoluteOrRelative(const char* text) : KCStPath(text, true) {
    // Text that fails as a path on its own is appended to the current folder. Example: "sub/file"
    // then names "sub/file" inside the current folder.
    if ((!IsValidSelf() || GetError() != eNoErr) && text && *text) {
        DisposePathRef(mRef);
        int code = CreateSystemFolderPathRef(eUserDomain, eCurrentFolder, mRef);
        SetError(code);
        if (code == eNoErr) {
            SetError(CreatePathRef(mRef, text, mRef));
            Refresh();
        }
    }
}

}  // namespace FM
KV_END_NAMESPACE
