// platform/Files.h: files and folders with the semantics of the Windows file services.
//
// Open files are handles of the layer, not descriptors: each carries the access it was
// opened with and the sharing it allows, and opens, deletes and renames that conflict
// with a handle of this process fail with a sharing violation (32), as on Windows.
// Folders cannot be opened as files (5). The read-only attribute is the owner write bit
// and the layer enforces it itself (processes running as root would not be refused by
// the kernel). Reads and writes loop until the whole count is done or the file ends.
//
// The functions named ...Host take host paths (UTF-8, "/" separators); the functions of
// the same name without the suffix take Windows paths and map them through the drive map
// first (Drives.h), failing with its errors (3, 123, 161...). Every function reports a
// failure through the calling thread's last error in Windows numbering (platform/Errors.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kvplat {

/// An open file of the layer. The invalid handle is the all-ones value; null is never
/// handed out, so it is as unknown to the layer as a closed handle (error 6).
using FileHandle = void*;
inline FileHandle InvalidFileHandle() noexcept { return reinterpret_cast<FileHandle>(~uintptr_t(0)); }

/// Access rights (combine with |). An open with neither right reads no data and writes
/// none, and takes no part in sharing.
enum : uint32_t { kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u };
/// Sharing that an open allows to later opens (combine with |).
enum : uint32_t { kShareNone = 0, kShareRead = 1, kShareWrite = 2, kShareDelete = 4 };
/// Creation dispositions.
enum : uint32_t {
    kCreateNew = 1,         // create; fail with 80 when something exists
    kCreateAlways = 2,      // create or truncate
    kOpenExisting = 3,      // open; fail with 2 (or 3) when missing
    kOpenAlways = 4,        // open or create
    kTruncateExisting = 5,  // open and truncate; needs write access
};
/// Cursor origins.
enum : uint32_t { kFileBegin = 0, kFileCurrent = 1, kFileEnd = 2 };

/// CreateFileHost: opens or creates a regular file. [any thread]
/// Fails with 87 for an unknown disposition (or kTruncateExisting without write access),
/// 2 / 3 when the file / a folder on the way is missing, 80 for kCreateNew on an existing
/// object, 5 for a folder or for write access (or truncation) to a read-only file, 32 when
/// the access or sharing conflicts with an open handle of the file in this process.
/// A file is never truncated by an open that fails. On success the last error is 183
/// when kCreateAlways or kOpenAlways found the file existing, else 0. New files get the
/// normal attribute (not read-only). Returns InvalidFileHandle() on failure.
FileHandle CreateFileHost(const std::string& hostPath, uint32_t access, uint32_t share,
                          uint32_t disposition) noexcept;

/// CloseHandle: closes the handle; false with 6 for a handle that is not open. [any thread]
bool CloseHandle(FileHandle file) noexcept;

/// ReadFile: reads size bytes at the cursor, looping over short reads, until size bytes
/// are read or the file ends (read < size, no failure). false with 6 (unknown handle),
/// 5 (no read access), 998 (null buffer with size > 0) or the system's error; read then
/// holds the bytes read before the failure. One thread at a time per handle.
bool ReadFile(FileHandle file, void* buffer, uint64_t size, uint64_t& read) noexcept;

/// WriteFile: writes size bytes at the cursor, looping over short writes. false with 6,
/// 5 (no write access), 998, 112 (disk full) or the system's error; written holds the
/// bytes written before the failure.
bool WriteFile(FileHandle file, const void* buffer, uint64_t size, uint64_t& written) noexcept;

/// SetFilePointer: moves the cursor by distance from origin and gives the new position.
/// false with 6, 87 (unknown origin) or 131 (a position before the beginning; the cursor
/// is not moved). Positions past the end are allowed.
bool SetFilePointer(FileHandle file, int64_t distance, uint32_t origin, int64_t& position) noexcept;

/// SetEndOfFile: ends the file at the cursor (grows or truncates it). false with 6 or
/// 5 (no write access).
bool SetEndOfFile(FileHandle file) noexcept;

/// FlushFileBuffers: writes the file's buffers to disk. false with 6 or 5 (no write access).
bool FlushFileBuffers(FileHandle file) noexcept;

/// GetFileSize: the file's size in bytes; false with 6 (size untouched).
bool GetFileSize(FileHandle file, uint64_t& size) noexcept;

/// CopyFileHost: copies a file's contents, attributes and last write time. With
/// failIfExists an existing target fails with 80; otherwise an existing file is
/// replaced. Fails with 2 / 3 for a missing source or target folder, 5 for a folder as
/// source or target and for a read-only target, 32 when the source is open in a mode
/// that forbids reading, the target is open at all, or both name the same file. A copy
/// that fails after the target was opened removes the target. [any thread]
bool CopyFileHost(const std::string& fromHost, const std::string& toHost, bool failIfExists) noexcept;

/// GetTempFileNameHost: the name of a temporary file in a folder, in the Windows form:
/// the first three characters of prefix, the hexadecimal number (capital letters, no
/// leading zeros) and ".tmp". With unique 0 a number is picked from the clock and
/// counted on until no object of that name exists, and the file is created empty;
/// otherwise the low 16 bits of unique make the name and nothing is created. leaf gets
/// the file name; returns the number used, or 0 with 267 (folder missing or no folder),
/// 80 (every number taken) or the system's error. [any thread]
uint32_t GetTempFileNameHost(const std::string& folderHost, const std::string& prefix, uint32_t unique,
                             std::string& leaf) noexcept;

/// CreateDirectoryHost: makes one folder. false with 183 when something exists there,
/// 3 when its parent is missing, 5 when it may not be made. [any thread]
bool CreateDirectoryHost(const std::string& hostPath) noexcept;

/// RemoveHost: removes the file, link or empty folder at the path, read-only files
/// included (the path library's single remove). removed is false, with success, when
/// nothing was there. false with 145 (folder not empty), 32 (a file open without delete
/// sharing) or the system's error. [any thread]
bool RemoveHost(const std::string& hostPath, bool& removed) noexcept;

/// RemoveTreeHost: removes the object and, for a folder, everything in it, without
/// following links (the path library's remove-all). removed counts the objects removed
/// (0, with success, when nothing was there). Stops at the first failure: 32 for a file
/// open without delete sharing, or the system's error. [any thread]
bool RemoveTreeHost(const std::string& hostPath, uint64_t& removed) noexcept;

/// RenameHost: moves a file or folder (the path library's rename: an existing target
/// file is replaced). false with 2 / 3 (source / target folder missing), 5 (target is a
/// folder, a folder replaces something, the target is read-only or open, or a folder with
/// open files is moved), 32 (the source is open without delete sharing), 17 (another
/// device) or the system's error. [any thread]
bool RenameHost(const std::string& fromHost, const std::string& toHost) noexcept;

/// Listing of a folder's entries, "." and ".." left out, in the order of the file system.
using FolderListing = void*;

/// OpenFolderListingHost: starts a listing; null with 3 (missing), 267 (no folder) or
/// 5 (access denied). Closed with CloseFolderListing. [any thread]
FolderListing OpenFolderListingHost(const std::string& hostPath) noexcept;

/// NextFolderEntry: the next entry's name; false at the end (with 18) or on a failure
/// (the system's error). One thread at a time per listing.
bool NextFolderEntry(FolderListing listing, std::string& name) noexcept;

/// CloseFolderListing: ends a listing; null does nothing.
void CloseFolderListing(FolderListing listing) noexcept;

// ---- The same services on Windows paths -----------------------------------------------

FileHandle CreateFile(std::u16string_view winPath, uint32_t access, uint32_t share, uint32_t disposition) noexcept;
bool CopyFile(std::u16string_view fromWin, std::u16string_view toWin, bool failIfExists) noexcept;
/// GetTempFileName: as GetTempFileNameHost; winPath gets the folder's text, a "\" when it
/// does not end with a separator, and the file name.
uint32_t GetTempFileName(std::u16string_view folderWin, std::u16string_view prefix, uint32_t unique,
                         std::u16string& winPath) noexcept;
bool CreateDirectory(std::u16string_view winPath) noexcept;
bool Remove(std::u16string_view winPath, bool& removed) noexcept;
bool RemoveTree(std::u16string_view winPath, uint64_t& removed) noexcept;
bool Rename(std::u16string_view fromWin, std::u16string_view toWin) noexcept;
FolderListing OpenFolderListing(std::u16string_view winPath) noexcept;

/// TestFailNextOpens: test hook. The next `count` calls of CreateFileHost (the copy's
/// opens included) fail with `error` and open nothing. (0, 0) turns it off.
void TestFailNextOpens(uint32_t error, int count) noexcept;

/// TestShortenNextReads: test hook. The next `count` calls of ReadFile stop after at most
/// `limit` bytes, as though the file ended there (a file that shrank while it was read).
/// (0, 0) turns it off.
void TestShortenNextReads(uint64_t limit, int count) noexcept;

/// TestOpenHandleCount: test hook. The number of handles open in the process.
int TestOpenHandleCount() noexcept;

}  // namespace kvplat
