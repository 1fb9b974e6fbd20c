// foundation/FM/detail/PathAccess.cpp: parents, children and failures of path references
// for the file and folder functions.
#include "foundation/FM/detail/PathAccess.h"

#include <new>

#include "platform/Errors.h"
#include "platform/FileInfo.h"
#include "platform/Text.h"

KV_BEGIN_NAMESPACE
namespace FM::detail {

KTPathType* NewLexicalParent(KTPathType* path) {
    if (!path) return nullptr;
    try {
        // The nothrow form of new turns an allocation failure into null. The catch covers
        // exceptions raised while the parent path is built.
        auto* parent = new (std::nothrow) KTPathType;
        if (parent) parent->path = path->path.ParentPath();
        return parent;
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool IsExistingDriveRoot(KTPathType* path) {
    if (!path) return false;
    const kvplat::WinPath& p = path->path;
    const std::u16string_view name = p.RootName();
    // Only an ASCII letter followed by a colon counts as a drive name. Roots of any other form are
    // refused.
    const bool letter = name.size() == 2 && name[1] == u':' &&
                        ((name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z'));
    if (!letter || !p.HasRootDirectory() || !p.RelativePath().empty()) return false;
    // The last error is saved and restored, so the existence query leaves no trace for callers.
    const uint32_t saved = kvplat::GetLastError();
    kvplat::FileInformation info;
    // The drive counts as present only when the query succeeds and reports a folder.
    const bool folder = kvplat::GetFileInformation(p.Text(), info) == 0 && info.isFolder;
    kvplat::SetLastError(saved);
    return folder;
}

KTPathType* NewChild(KTPathType* path, std::string_view name) {
    if (!path) return nullptr;
    KTPathType* child = nullptr;
    try {
        std::u16string name16;
        kvplat::Utf8ToUtf16(name, name16);
        child = new (std::nothrow) KTPathType;
        if (child) {
            child->path = path->path;
            child->path.Append(name16);
        }
        return child;
    } catch (const std::exception&) {
        // Deleting null has no effect, so this line covers a throw both before and after the
        // allocation.
        delete child;
        return nullptr;
    }
}

size_t Utf8Fit(std::string_view text, size_t room) {
    if (text.size() <= room) return text.size();
    size_t n = room;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

void AppendCut(KCFixedStringBase& out, std::string_view text) {
    out.append(text.substr(0, Utf8Fit(text, out.capacity() - out.size())));
}

int PathLibraryError(unsigned long error) {
    int code = ConvertFileSystemError(error);
    // A zero from the table means success, which a failure must not report, so it becomes
    // eGenericErr.
    return code == eNoErr ? eGenericErr : code;
}

}  // namespace FM::detail
KV_END_NAMESPACE
