// foundation/FM/PathRef.cpp: path references, their texts and file-system questions.
#include "foundation/FM/PathRef.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/FM/detail/PathAccess.h"
#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/FileInfo.h"
#include "platform/ShellLink.h"
#include "platform/Text.h"

KV_BEGIN_NAMESPACE
namespace FM {

namespace {

using kvplat::WinPath;

// The buffer sizes of the system services that the shortcut functions go through.
constexpr size_t kMaxPath = 260;

// The longest path text of the library, in bytes: every path text lives in a
// KCFixedString<1023>. A longer path cannot be handed out as text without naming another
// path, so no reference over it is made.
constexpr size_t kMaxPathText = 1023;

// The system's result for a failed shell-link call: a Windows error as an HRESULT.
unsigned long HResultFromWin32(uint32_t error) { return 0x80070000UL | (error & 0xFFFF); }

bool ToU16(std::string_view text, std::u16string& out) { return kvplat::Utf8ToUtf16(text, out); }

std::string ToU8(std::u16string_view text) {
    std::string out;
    kvplat::Utf16ToUtf8(text, out);
    return out;
}

bool IsValidPath(const WinPath& p) { return !p.RootName().empty() && !p.RelativePath().empty(); }

// Numbers with which a status query says that nothing is there.
bool IsNotFound(uint32_t e) {
    switch (e) {
    case kvplat::kErrFileNotFound:
    case kvplat::kErrPathNotFound:
    case kvplat::kErrInvalidDrive:
    case kvplat::kErrInvalidName:
    case kvplat::kErrBadPathname:
    case kvplat::kErrBadNetPath:
    case kvplat::kErrInvalidParameter:
        return true;
    default:
        return false;
    }
}

// A converted failure that must not read as success.
int NonZero(int code) { return code == eNoErr ? eGenericErr : code; }

KTPathType* NewRef(WinPath path) {
    KTPathType* ref = new (std::nothrow) KTPathType;
    if (ref)
        ref->path = std::move(path);
    return ref;
}

// The windows path text of a reference, as the platform layer takes it.
const std::u16string& Text(KTPathType* ref) { return ref->path.Text(); }

// Writes a text into a fixed string; a text too long for it is cut before the character
// that does not fit whole, so that what is handed out stays well-formed UTF-8.
void Assign(KCFixedStringBase& out, std::u16string_view text) {
    std::string s = ToU8(text);
    out.clear();
    detail::AppendCut(out, s);
}

// Whether the path's text fits the library's path texts.
bool FitsPathText(const WinPath& p) {
    std::string s;
    kvplat::Utf16ToUtf8(p.Text(), s);
    return s.size() <= kMaxPathText;
}

bool IsExecutableExtension(std::u16string ext) {
    for (auto& c : ext)
        if (c < 128)
            c = static_cast<char16_t>(std::tolower(static_cast<int>(c)));
    return ext == u".exe" || ext == u".com" || ext == u".bat" || ext == u".cmd";
}

// The elements that name something: the "." left by a trailing separator is no step.
std::vector<std::u16string> Steps(const WinPath& p) {
    std::vector<std::u16string> e = p.Elements();
    e.erase(std::remove(e.begin(), e.end(), u"."), e.end());
    return e;
}

// Core of CreatePathRefFromString once the text is known to be there.
[[nodiscard]] int MakeFromText(std::string_view text, KTPathType*& out, bool normalise) {
    if (text.size() > kMaxPathText)
        return eFMPathTooLong;
    KCFixedString<1023> buffer;
    if (normalise) {
#if KV_BUILD == 15
        int code = NormalizePathString(text, buffer);
#else
        std::string copy(text);
        int code = NormalizePathString(copy.c_str(), buffer);
#endif
        if (code != eNoErr)
            return code;
    } else {
        buffer = text;
    }
    std::u16string wide;
    if (!ToU16(std::string_view(buffer), wide))
        return eFMTranslateFileNameFailed;
    WinPath normal = WinPath(wide).LexicallyNormal();
    if (!IsValidPath(normal))
        return eFMIncompletePath;
    if (!FitsPathText(normal))
        return eFMPathTooLong;
    KTPathType* ref = NewRef(std::move(normal));
    if (!ref)
        return eMemOutOfMemory;
    out = ref;
    return eNoErr;
}

[[nodiscard]] int AppendRelative(KTPathType* base, std::string_view relative, bool hasRelative, KTPathType*& out) {
    if (!base)
        return eMemNullPointer;
    KTPathType* work = base;
    if (out != base) {
        work = NewRef(base->path);
        if (!work) {
            out = nullptr;
            return eMemOutOfMemory;
        }
    }
    int code = eNoErr;
    try {
        if (hasRelative && !relative.empty()) {
            std::u16string wide;
            if (!ToU16(relative, wide))
                code = eFMTranslateFileNameFailed;
            else
                work->path.Append(wide);
        }
        if (code == eNoErr) {
            work->path = work->path.LexicallyNormal();
            if (!IsValidPath(work->path))
                code = eFMIncompletePath;
            else if (!FitsPathText(work->path))
                code = eFMPathTooLong;
        }
    } catch (const std::bad_alloc&) {
        code = eMemOutOfMemory;
    }
    if (code != eNoErr) {
        delete work;
        out = nullptr;
        return code;
    }
    out = work;
    return eNoErr;
}

}  // namespace

int ConvertFileSystemError(unsigned long value) {
    switch (value) {
    case 0: return eNoErr;
    case 3:
    case 4: return eFMPermissionErr;
    case 5: return eFMIOError;
    case 6:
    case 7: return eFMFileNotFound;
    case 8: return eFMBusyErr;
    case 9: return eFMFileAllreadyExists;
    case 10: return eFMFileNotEmpty;
    case 11: return eFMIsAFolder;
    case 12: return eFMDiskFull;
    case 13:
    case 14: return eMemOutOfMemory;
    default: return eGenericErr;
    }
}

// ---- creating and freeing

int CreatePathRef(KTPathType* base, const char* relative, KTPathType*& out) {
    return AppendRelative(base, relative ? std::string_view(relative) : std::string_view(), relative != nullptr,
                          out);
}

#if KV_BUILD == 15
int CreatePathRef(KTPathType* base, std::string_view relative, KTPathType*& out) {
    return AppendRelative(base, relative, true, out);
}
#endif

int CreatePathRefFromString(const char* text, KTPathType*& out, bool normalise) {
    out = nullptr;
#if KV_BUILD == 15
    if (!text || !*text)
        return eGenericErr;
#else
    if (!text)
        return eMemNullPointer;
    if (!*text)
        return eFMPathTooShort;
#endif
    try {
        return MakeFromText(text, out, normalise);
    } catch (const std::bad_alloc&) {
        out = nullptr;
        return eMemOutOfMemory;
    }
}

#if KV_BUILD == 15
int CreatePathRefFromString(std::string_view text, KTPathType*& out, bool normalise) {
    out = nullptr;
    if (text.empty())
        return eMemNullPointer;
    try {
        return MakeFromText(text, out, normalise);
    } catch (const std::bad_alloc&) {
        out = nullptr;
        return eMemOutOfMemory;
    }
}
#endif

#if KV_BUILD == 15
int NormalizePathString(std::string_view text, KCFixedString<1023>& out) {
#else
int NormalizePathString(const char* text, KCFixedString<1023>& out) {
#endif
    try {
        KCFixedString<1023> copy;
#if KV_BUILD == 15
        if (text.size() > kMaxPathText)
            return eFMPathTooLong;
        copy = text;
#else
        if (text && std::strlen(text) > kMaxPathText)
            return eFMPathTooLong;
        copy = text;  // null counts as empty
#endif
        std::u16string wide;
        if (!ToU16(std::string_view(copy), wide))
            return eFMTranslateFileNameFailed;
        const uint32_t saved = kvplat::GetLastError();
        kvplat::FileInformation info;
        if (kvplat::GetFileInformation(wide, info) != 0) {
            // Nothing there (or its status cannot be read): the text as it is.
            kvplat::SetLastError(saved);
            Assign(out, wide);
            return eNoErr;
        }
        char16_t buffer[kMaxPath + 1];
        uint32_t n = kvplat::GetLongPathName(wide, buffer, kMaxPath + 1);
        if (n == 0 || n > kMaxPath + 1)
            return eFMPathTooLong;
        Assign(out, std::u16string_view(buffer, n));
        return eNoErr;
    } catch (const std::bad_alloc&) {
        return eMemOutOfMemory;
    }
}

int UnNormalizePathString(KCFixedString<1023>& text) {
    // Set up once, when the library loads, and only read afterwards.
    static const KCFixedString<15> kLongPrefix("\\\\?\\");
    static const KCFixedString<15> kLongPrefixGeneric("//?/");
    if (text.begins_with(kLongPrefix.c_str()))
        text.erase(0, kLongPrefix.size());
    if (text.begins_with(kLongPrefixGeneric.c_str()))
        text.erase(0, kLongPrefixGeneric.size());
    return eNoErr;
}

int DisposePathRef(KTPathType*& ref) {
    if (ref) {
        delete ref;
        ref = nullptr;
    }
    return eNoErr;
}

int ChangeExtension(KTPathType* path, const char* extension) {
    if (!path || !extension)
        return eNoErr;
    try {
        std::u16string wide;
        if (ToU16(extension, wide)) {
            WinPath changed = path->path;
            changed.ReplaceExtension(wide);
            if (!FitsPathText(changed))
                return eFMPathTooLong;  // the path stays as it was
            path->path = std::move(changed);
        }
    } catch (const std::bad_alloc&) {
    }
    return eNoErr;
}

// ---- texts

const char* GetPathAsString(KTPathType* ref, KCFixedString<1023>& out) {
    if (ref)
        Assign(out, Text(ref));
    return out.c_str();
}

const char* GetNativePathAsString(KTPathType* ref, KCFixedString<1023>& out) {
    out.clear();
    if (ref)
        Assign(out, ref->path.Native());
    return out.c_str();
}

std::u16string GetNativePathAsWstring(KTPathType* ref) {
    if (!ref)
        return {};
    try {
        return ref->path.Native();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

const char* GetPathAsPosixString(KTPathType* ref, KCFixedString<1023>& out) {
    out.clear();
    if (ref) {
        std::u16string generic = ref->path.Generic();
        generic.erase(std::remove(generic.begin(), generic.end(), u':'), generic.end());
        Assign(out, u"/" + generic);
    }
    return out.c_str();
}

const char* GetLeaf(KTPathType* ref, KCFixedString<255>& out) {
    out.clear();
    if (ref)
        Assign(out, ref->path.Filename());
    return out.c_str();
}

const char* GetBase(KTPathType* ref, KCFixedString<255>& out) {
    out.clear();
    if (ref)
        Assign(out, ref->path.Stem());
    return out.c_str();
}

const char* GetExtension(KTPathType* ref, KCFixedString<255>& out) {
    if (ref) {
        std::u16string ext = ref->path.Extension();
        Assign(out, ext.empty() ? std::u16string_view() : std::u16string_view(ext).substr(1));
    }
    return out.c_str();
}

const char* GetParentDirectory(KTPathType* ref, KCFixedString<255>& out) {
    out.clear();
    if (ref)
        Assign(out, ref->path.ParentPath().Native());
    return out.c_str();
}

// ---- comparisons and relations

bool IsSameExtension(const char* a, const char* b) {
    KCFixedString<15> x(a), y(b);
    x.to_lower();
    y.to_lower();
    return x.compare(y) == 0;
}

bool IsSamePath(KTPathType* a, KTPathType* b) {
    if (!a || !b)
        return false;
    try {
        return Steps(a->path) == Steps(b->path);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool IsSameFile(KTPathType* a, KTPathType* b) {
    if (!a || !b)
        return false;
    const uint32_t saved = kvplat::GetLastError();
    kvplat::FileInformation x, y;
    bool same = kvplat::GetFileInformation(Text(a), x) == 0 && kvplat::GetFileInformation(Text(b), y) == 0 &&
                x.volume == y.volume && x.fileIndex == y.fileIndex;
    kvplat::SetLastError(saved);
    return same;
}

bool IsPathContained(KTPathType* outer, KTPathType* inner) {
    if (!outer || !inner)
        return false;
    // A folder path that ends in a separator ends in a "." element, which names the
    // folder itself and is left out of the comparison.
    std::u16string_view outerText = Text(outer);
    if (outerText.size() > 2 && outerText.back() == u'.' && WinPath::IsSeparator(outerText[outerText.size() - 2]))
        outerText.remove_suffix(2);
    if (Text(inner).size() < outerText.size())
        return false;
    try {
        std::vector<std::u16string> o = Steps(outer->path), i = Steps(inner->path);
        if (i.size() < o.size())
            return false;
        return std::equal(o.begin(), o.end(), i.begin());
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int GetRelativeDifference(KTPathType* start, KTPathType* target, KCFixedString<1023>& out) {
    out.clear();
    if (!start || !target)
        return eMemNullPointer;
    try {
        const WinPath a(start->path.Native()), b(target->path.Native());
        std::vector<std::u16string> ea = Steps(a), eb = Steps(b);
        size_t common = 0;
        while (common < ea.size() && common < eb.size() && ea[common] == eb[common])
            ++common;
        size_t rootSteps = (a.RootName().empty() ? 0 : 1) + (a.HasRootDirectory() ? 1 : 0);
        if (common < rootSteps) {
            Assign(out, b.Text());  // different roots: no relative way
            return eNoErr;
        }
        std::u16string result;
        for (size_t k = common; k < ea.size(); ++k)
            result += result.empty() ? u".." : u"\\..";
        for (size_t k = common; k < eb.size(); ++k) {
            if (!result.empty())
                result += u'\\';
            result += eb[k];
        }
        Assign(out, result);
    } catch (const std::bad_alloc&) {
        out.clear();
        return eMemOutOfMemory;
    }
    return eNoErr;
}

// ---- questions to the file system

bool IsValid(KTPathType* ref) {
    if (!ref)
        return false;
    try {
        return IsValidPath(ref->path);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool DoesFileExist(KTPathType* ref) {
    if (!ref)
        return false;
    const uint32_t saved = kvplat::GetLastError();
    kvplat::FileInformation info;
    bool exists = kvplat::GetFileInformation(Text(ref), info) == 0;
    kvplat::SetLastError(saved);
    return exists;
}

bool IsFile(KTPathType* ref) {
    if (!IsValid(ref))
        return false;
    const uint32_t saved = kvplat::GetLastError();
    kvplat::FileInformation info;
    bool file = kvplat::GetFileInformation(Text(ref), info) == 0 && !info.isFolder;
    kvplat::SetLastError(saved);
    return file;
}

bool IsFolder(KTPathType* ref) {
    if (!IsValid(ref))
        return false;
    const uint32_t saved = kvplat::GetLastError();
    kvplat::FileInformation info;
    bool folder = kvplat::GetFileInformation(Text(ref), info) == 0 && info.isFolder;
    kvplat::SetLastError(saved);
    return folder;
}

int IsLocked(KTPathType* ref, bool& locked) {
    locked = false;
    if (!ref)
        return eMemNullPointer;
    kvplat::FileInformation info;
    // First the status (does anything exist there?), then the attributes.
    if (uint32_t e = kvplat::GetFileInformation(Text(ref), info))
        return IsNotFound(e) ? eFMFileNotFound : NonZero(ConvertFileSystemError(e));
    if (kvplat::GetFileInformation(Text(ref), info) != 0)
        return ConvertLastErrorWIN();
    locked = info.readOnly;
    return eNoErr;
}

int GetPermissions(KTPathType* ref, int& permissions) {
    if (!IsValid(ref))
        return eFMFileNotFound;
    kvplat::FileInformation info;
    if (uint32_t e = kvplat::GetFileInformation(Text(ref), info))
        return IsNotFound(e) ? eFMFileNotFound : NonZero(ConvertFileSystemError(e));
    int bits = 0444;
    if (!info.readOnly)
        bits |= 0222;
    if (IsExecutableExtension(ref->path.Extension()))
        bits |= 0111;
    permissions = bits;
    return eNoErr;
}

int GetFileLastWriteTimeFromPathRef(KTPathType* ref, long long& time) {
    time = 0;
    if (!ref)
        return eMemNullPointer;
    kvplat::FileInformation info;
    if (uint32_t e = kvplat::GetFileInformation(Text(ref), info))
        return NonZero(ConvertFileSystemError(e));
    time = info.lastWriteTime;
    return eNoErr;
}

int GetFileSizeFromPathRef(KTPathType* ref, unsigned long long& size) {
    size = 0;
    if (!IsFile(ref))
        return eFMIsNotAFile;
    kvplat::FileInformation info;
    if (uint32_t e = kvplat::GetFileInformation(Text(ref), info))
        return NonZero(ConvertFileSystemError(e));
    size = info.size;
    return eNoErr;
}

// ---- Windows shortcuts

const KCFixedString<255>& GetWinShortcutExtension() {
    static const KCFixedString<255> kExtension("lnk");
    return kExtension;
}

namespace {
bool HasShortcutExtension(const WinPath& p) {
    std::string ext = ToU8(p.Extension());
    return ext.size() > 1 && GetWinShortcutExtension().compare(ext.c_str() + 1) == 0;
}

// The native text of a shortcut path, with ".lnk" added when its extension is another.
std::string ShortcutText(KTPathType* ref) {
    std::string text = ToU8(ref->path.Native());
    if (!HasShortcutExtension(ref->path)) {
        text += '.';
        text += GetWinShortcutExtension().c_str();
    }
    return text;
}
}  // namespace

bool IsWinShortcut(KTPathType* ref) {
    if (!IsValid(ref) || !HasShortcutExtension(ref->path) || !DoesFileExist(ref))
        return false;
    KTPathType* target = nullptr;
    bool ok = ResolveWinShortcut(ref, target) == eNoErr;
    DisposePathRef(target);
    return ok;
}

bool IsFileSystemLink(KTPathType* ref) { return IsWinShortcut(ref); }

int ResolveFileSystemLink(KTPathType* link, KTPathType*& target) {
    if (!IsWinShortcut(link))
        return eFMIsNoAFileSystemLink;
    return ResolveWinShortcut(link, target);
}

int ResolveWinShortcut(KTPathType* link, KTPathType*& target) {
    if (!link)
        return eMemNullPointer;
    try {
        const std::string text = ShortcutText(link);
        KTPathType* check = nullptr;
        if (int code = CreatePathRefFromString(text.c_str(), check, true))
            return code;
        bool exists = DoesFileExist(check);
        DisposePathRef(check);
        if (!exists)
            return eFMFileNotFound;

        std::u16string wide;
        if (!ToU16(text, wide))
            return eFMTranslateFileNameFailed;
        if (wide.size() >= kMaxPath)
            return ConvertErrorWIN(kvplat::kErrInsufficientBuffer);
        kvplat::ShellLinkData data;
        if (uint32_t e = kvplat::ReadShellLink(wide, data))
            return ConvertErrorWIN(HResultFromWin32(e));
        if (data.target.size() >= kMaxPath)  // the target does not fit the system's buffer
            return ConvertErrorWIN(HResultFromWin32(kvplat::kErrInsufficientBuffer));
        return CreatePathRefFromString(ToU8(data.target).c_str(), target, true);
    } catch (const std::bad_alloc&) {
        return eMemOutOfMemory;
    }
}

int CreateFileSystemLink(KTPathType* target, KECreateFlags flags, KTPathType*& link, const char* arguments) {
    if (!target || !link)
        return eMemNullPointer;
    try {
        kvplat::ShellLinkData data;
        data.target = target->path.Native();
        data.description = target->path.Filename();
        std::u16string args;
        if (arguments && !ToU16(arguments, args))
            return eFMTranslateFileNameFailed;
        data.arguments = args;

        if (!HasShortcutExtension(link->path)) {
            KTPathType* renamed = nullptr;
            if (int code = CreatePathRefFromString(ShortcutText(link).c_str(), renamed, true))
                return code;
            DisposePathRef(link);
            link = renamed;
        }
        const std::u16string wide = link->path.Native();
        if (wide.size() >= kMaxPath)
            return ConvertErrorWIN(kvplat::kErrInsufficientBuffer);
        if (uint32_t e = kvplat::WriteShellLink(wide, data))
            return ConvertErrorWIN(HResultFromWin32(e));
        return eNoErr;
    } catch (const std::bad_alloc&) {
        return eMemOutOfMemory;
    }
}

}  // namespace FM
KV_END_NAMESPACE
