// foundation/FM/FileOperations.h: operations that change the file system: make folders with
// their parents, delete objects (alone or with their contents), move or rename, copy files.
#pragma once
#include "foundation/FM/KCStFile.h"
#include "foundation/FM/KCStPath.h"

KV_BEGIN_NAMESPACE
namespace FM {

// All return 0 or a negative code and never throw; none retries. Failures of the path
// library are converted by the file manager's table (0 becoming -1).
// Threads: no state, no locks; two parties working on the same paths race as the file
// system lets them.

/// CreateFolder: makes the folder and every missing folder above it, down from the first
/// one that exists or from the drive root. -1002 for a path that is not valid (null, or a
/// drive root itself) and when the drive is not there; 0 when a folder is already there;
/// -1018 when another object is. A creation
/// that fails part-way leaves the folders already made. Tolerates a folder that appears
/// between its check and its creation.
int CreateFolder(KTPathType* path);
int CreateFolder(const KCStPath& path);

/// DeleteFileSystemObject: removes the file or empty folder (read-only files too).
/// -4003 null; -1012 a path that is not valid (a drive root is never removed); -1022 when
/// nothing was there; a folder that is not empty or a file in use gives -1.
int DeleteFileSystemObject(KTPathType* path);
int DeleteFileSystemObject(const KCStPath& path);

/// DeleteFileSystemObjectRecursively: removes the object and, for a folder, everything in
/// it (links are removed, not followed). -4003 null; -1012 not a valid path; -1022 nothing
/// there; a failure part-way (a file in use) stops the removal and gives its code.
int DeleteFileSystemObjectRecursively(KTPathType* path);
int DeleteFileSystemObjectRecursively(const KCStPath& path);

/// MoveFileSystemObject: moves or renames a file or folder. -1002 when from is null, not a
/// valid path or names nothing; -1003 when something is at to; -1012 when to is not a valid
/// path; failures of the rename converted (build 15 turns an error value of 13 into -1006).
int MoveFileSystemObject(KTPathType* from, KTPathType* to);
int MoveFileSystemObject(const KCStPath& from, const KCStPath& to);

/// DuplicateFile: copies a file with its attributes; a target that is an existing folder
/// receives the file under its own name. -4003 null target; -1002 source null, not valid or
/// missing; -1020 source not a file; -1003 destination exists and flags is 1 (with 0 or 2
/// it is overwritten); -1030 when source and destination are the same path or, through a
/// link or another name, the same file; failures of the copy through ConvertErrorWIN (a
/// file held open gives -2014).
int DuplicateFile(KTPathType* source, KTPathType* target, KECreateFlags flags);
int DuplicateFile(const KCStPath& source, const KCStPath& target, KECreateFlags flags);

}  // namespace FM
KV_END_NAMESPACE
