// platform/Errors.h: the thread's last error, in Windows numbering.
//
// Every layer function that fails sets the calling thread's last error to the number
// that Windows gives for that operation, so code above the layer converts it with the
// tables it was written against. Functions that succeed leave it as it was, unless
// they say otherwise.
#pragma once
#include <cstdint>

namespace kvplat {

/// Windows system error numbers that the layer reports.
enum : uint32_t {
    kErrSuccess = 0,
    kErrInvalidFunction = 1,
    kErrFileNotFound = 2,
    kErrPathNotFound = 3,
    kErrTooManyOpenFiles = 4,
    kErrAccessDenied = 5,
    kErrInvalidHandle = 6,
    kErrNotEnoughMemory = 8,
    kErrBadFormat = 11,
    kErrInvalidData = 13,
    kErrOutOfMemory = 14,
    kErrInvalidDrive = 15,
    kErrNotSameDevice = 17,
    kErrNoMoreFiles = 18,
    kErrWriteProtect = 19,
    kErrSharingViolation = 32,
    kErrLockViolation = 33,
    kErrHandleEof = 38,
    kErrNotSupported = 50,
    kErrBadNetPath = 53,
    kErrFileExists = 80,
    kErrInvalidParameter = 87,
    kErrBrokenPipe = 109,
    kErrDiskFull = 112,
    kErrInsufficientBuffer = 122,
    kErrInvalidName = 123,
    kErrModNotFound = 126,
    kErrProcNotFound = 127,
    kErrDirNotEmpty = 145,
    kErrBusy = 170,
    kErrNegativeSeek = 131,
    kErrEnvVarNotFound = 203,
    kErrBadPathname = 161,
    kErrAlreadyExists = 183,
    kErrBadExeFormat = 193,
    kErrFilenameExcedRange = 206,
    kErrNoMoreItems = 259,
    kErrDirectory = 267,
    kErrNoAccess = 998,
    kErrNoUnicodeTranslation = 1113,
    kErrNotFound = 1168,
    kErrCantResolveFilename = 1921,
    kErrTimeout = 1460,
    kErrMoreData = 234,
    kErrWaitTimeout = 258,
    kErrInvalidFlags = 1004,
    kErrBadDb = 1009,
    kErrKeyDeleted = 1018,
    kErrNoAssociation = 1155,
    kErrCancelled = 1223,
    kErrInvalidWindowHandle = 1400,
    kErrInvalidIndex = 1413,
    kErrWindowOfOtherThread = 1408,
    kErrClassAlreadyExists = 1410,
    kErrClassDoesNotExist = 1411,
    kErrClassHasWindows = 1412,
    kErrClipboardNotOpen = 1418,
    kErrInvalidThreadId = 1444,
    kErrHookNotInstalled = 1404,
    kErrInvalidHookFilter = 1426,
    kErrInvalidPixelFormat = 2000,
};

/// GetLastError: the calling thread's last error. [any thread]
uint32_t GetLastError() noexcept;

/// SetLastError: replaces the calling thread's last error. [any thread]
void SetLastError(uint32_t error) noexcept;

/// The operation during which an errno value was met: Windows reports some
/// conditions with a number that depends on what was being done.
enum class ErrnoOp {
    Generic,     // anything else
    OpenFile,    // opening or creating a file
    CreateDir,   // creating a folder
    RemoveFile,  // deleting a file
    RemoveDir,   // deleting a folder
    Rename,      // moving or renaming
    ReadWrite,   // reading or writing an open file
    Query,       // asking for attributes, sizes, times
    List,        // listing a folder
    LoadModule,  // loading a module
};

/// ErrorFromErrno: the Windows error number for an errno value met during op.
uint32_t ErrorFromErrno(int err, ErrnoOp op) noexcept;

/// SetLastErrorFromErrno: SetLastError(ErrorFromErrno(err, op)); returns that number.
uint32_t SetLastErrorFromErrno(int err, ErrnoOp op) noexcept;

}  // namespace kvplat
