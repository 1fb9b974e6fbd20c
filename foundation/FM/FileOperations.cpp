// foundation/FM/FileOperations.cpp: making folders, deleting, moving and copying through the
// platform's file services.
#include "foundation/FM/FileOperations.h"

#include "foundation/FM/detail/PathAccess.h"
#include "platform/Errors.h"
#include "platform/Files.h"

KV_BEGIN_NAMESPACE
namespace FM {

int CreateFolder(KTPathType* path) {
    if (!IsValid(path)) return eFMFileNotFound;
    if (DoesFileExist(path)) return IsFolder(path) ? eNoErr : eFMIsNotAFolder;
    KTPathType* parent = detail::NewLexicalParent(path);
    if (!parent) return eMemOutOfMemory;
    // The recursion ends at the first folder that exists; a drive root is no valid path,
    // so it is looked for as a drive.
    int result = detail::IsExistingDriveRoot(parent) ? eNoErr : CreateFolder(parent);
    DisposePathRef(parent);
    if (result != eNoErr) return result;
    if (!kvplat::CreateDirectory(detail::WinText(path))) {
        uint32_t e = kvplat::GetLastError();
        // Another party may have made the folder since it was looked for.
        if (e == kvplat::kErrAlreadyExists && IsFolder(path)) return eNoErr;
        return detail::PathLibraryError(e);
    }
    return eNoErr;
}

int CreateFolder(const KCStPath& path) { return CreateFolder(path.GetPathRef()); }

int DeleteFileSystemObject(KTPathType* path) {
    if (!path) return eMemNullPointer;
    if (!IsValid(path)) return eFMIllegalPathRef;  // a drive root is never removed
    bool removed = false;
    if (!kvplat::Remove(detail::WinText(path), removed)) return detail::PathLibraryError(kvplat::GetLastError());
    return removed ? eNoErr : eFMDeleteFailed;
}

int DeleteFileSystemObject(const KCStPath& path) { return DeleteFileSystemObject(path.GetPathRef()); }

int DeleteFileSystemObjectRecursively(KTPathType* path) {
    if (!path) return eMemNullPointer;
    if (!IsValid(path)) return eFMIllegalPathRef;  // never a whole drive
    uint64_t removed = 0;
    if (!kvplat::RemoveTree(detail::WinText(path), removed)) return detail::PathLibraryError(kvplat::GetLastError());
    return removed ? eNoErr : eFMDeleteFailed;
}

int DeleteFileSystemObjectRecursively(const KCStPath& path) {
    return DeleteFileSystemObjectRecursively(path.GetPathRef());
}

int MoveFileSystemObject(KTPathType* from, KTPathType* to) {
    if (!from || !IsValid(from) || !DoesFileExist(from)) return eFMFileNotFound;
    if (to && DoesFileExist(to)) return eFMFileAllreadyExists;
    if (!IsValid(to)) return eFMIllegalPathRef;
    if (!kvplat::Rename(detail::WinText(from), detail::WinText(to))) {
        uint32_t e = kvplat::GetLastError();
#if KV_BUILD == 15
        if (e == 13) return eFMPermissionErr;
#endif
        return detail::PathLibraryError(e);
    }
    return eNoErr;
}

int MoveFileSystemObject(const KCStPath& from, const KCStPath& to) {
    return MoveFileSystemObject(from.GetPathRef(), to.GetPathRef());
}

int DuplicateFile(KTPathType* source, KTPathType* target, KECreateFlags flags) {
    if (!target) return eMemNullPointer;  // no destination can be made
    KTPathType* destination = nullptr;
    if (int r = CreatePathRef(target, "", destination)) return r;
    if (IsFolder(target) && source) {
        KCFixedString<255> leaf;
        GetLeaf(source, leaf);
        if (int r = CreatePathRef(destination, leaf.c_str(), destination)) return r;
    }
    int result = eNoErr;
    if (!source || !IsValid(source) || !DoesFileExist(source))
        result = eFMFileNotFound;
    else if (!IsFile(source))
        result = eFMIsNotAFile;
    else if (DoesFileExist(destination) && flags == eCreateNew)
        result = eFMFileAllreadyExists;
    else if (IsSamePath(source, destination) || IsSameFile(source, destination))
        // Another name of the same file (through a link, say) is the same file too: the
        // copy would truncate its own source.
        result = eFMSamePath;
    else if (!kvplat::CopyFile(detail::WinText(source), detail::WinText(destination), false))
        result = ConvertLastErrorWIN();
    DisposePathRef(destination);
    return result;
}

int DuplicateFile(const KCStPath& source, const KCStPath& target, KECreateFlags flags) {
    return DuplicateFile(source.GetPathRef(), target.GetPathRef(), flags);
}

}  // namespace FM
KV_END_NAMESPACE
