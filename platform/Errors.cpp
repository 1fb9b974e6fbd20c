// platform/Errors.cpp: the thread's last error and the errno conversion.
#include "platform/Errors.h"

#include <cerrno>

namespace kvplat {

namespace {
thread_local uint32_t tLastError = kErrSuccess;
}

uint32_t GetLastError() noexcept { return tLastError; }

void SetLastError(uint32_t error) noexcept { tLastError = error; }

uint32_t ErrorFromErrno(int err, ErrnoOp op) noexcept {
    switch (err) {
    case 0:
        return kErrSuccess;
    case ENOENT:
        // Windows says "file not found" when the last element is missing and "path not
        // found" when a folder on the way is; the callers that can tell the two apart
        // check the parent themselves. Creating a folder whose parent is missing, and
        // listing, report the path.
        if (op == ErrnoOp::CreateDir || op == ErrnoOp::List || op == ErrnoOp::RemoveDir)
            return kErrPathNotFound;
        if (op == ErrnoOp::LoadModule)
            return kErrModNotFound;
        return kErrFileNotFound;
    case ENOTDIR:
        return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return op == ErrnoOp::ReadWrite && err == EROFS ? kErrWriteProtect : kErrAccessDenied;
    case EISDIR:
        return kErrAccessDenied;  // Windows refuses to open a folder as a file this way
    case EEXIST:
        return op == ErrnoOp::CreateDir ? kErrAlreadyExists : kErrFileExists;
    case ENOTEMPTY:
        return kErrDirNotEmpty;
    case EMFILE:
    case ENFILE:
        return kErrTooManyOpenFiles;
    case ENOMEM:
        return kErrNotEnoughMemory;
    case ENOSPC:
    case EDQUOT:
        return kErrDiskFull;
    case EBADF:
        return kErrInvalidHandle;
    case ENAMETOOLONG:
        return kErrFilenameExcedRange;
    case EXDEV:
        return kErrNotSameDevice;
    case EBUSY:
    case ETXTBSY:
        return kErrSharingViolation;
    case EINVAL:
        return kErrInvalidParameter;
    case ELOOP:
        return kErrCantResolveFilename;
    case ENOEXEC:
        return kErrBadExeFormat;
    case EPIPE:
        return kErrBrokenPipe;
    case ETIMEDOUT:
        return kErrTimeout;
    case ENOSYS:
    case ENOTSUP:
        return kErrNotSupported;
    default:
        return kErrInvalidFunction;
    }
}

uint32_t SetLastErrorFromErrno(int err, ErrnoOp op) noexcept {
    uint32_t e = ErrorFromErrno(err, op);
    SetLastError(e);
    return e;
}

}  // namespace kvplat
