// platform/FileInfo.h: what the file system knows of the object at a Windows path.
//
// One query serves the questions of existence, kind, size, time, attributes and
// identity, like GetFileAttributesExW and GetFileInformationByHandle together. Symbolic
// links of the host are followed; reparsePoint tells that the last element is one. The
// read-only attribute is the owner's write bit.
//
// Errors:  GetFileInformation returns 0 or a Windows error number, also set as the
//          thread's last error: 2 (file not found) when the last element is missing,
//          3 (path not found) when a folder on the way is, the errors of ToHostPath, and
//          5 (access denied) and the like from the host. info is written only on success.
// Threads: [any thread]; the fault hook is process-wide.
#pragma once
#include <cstdint>
#include <string_view>

namespace kvplat {

struct FileInformation {
    bool isFolder = false;
    bool readOnly = false;        // the owner may not write
    uint64_t size = 0;            // bytes; 0 for folders
    int64_t lastWriteTime = 0;    // seconds since 1 January 1970, UTC
    uint32_t hostMode = 0;        // the host's permission bits (07777)
    uint64_t volume = 0;          // with fileIndex: the object's identity
    uint64_t fileIndex = 0;
    bool reparsePoint = false;    // the last element itself is a symbolic link of the host
};

uint32_t GetFileInformation(std::u16string_view winPath, FileInformation& info);

/// Write times in nanoseconds, for checks of whether anything below a folder changed
/// since a file was written (cheaper than GetFileInformation, with full resolution).
/// HostWriteTime: the last-write time (ns since 1970, UTC) of the object at a host path,
/// links followed, and its size when size is given; false when nothing is there or it
/// cannot be queried.
bool HostWriteTime(const char* hostPath, int64_t& nanoseconds, uint64_t* size = nullptr) noexcept;
/// OpenHostFolder: a handle for queries relative to the folder at a host path; -1 when it
/// cannot be opened. Closed with CloseHostFolder.
int OpenHostFolder(const char* hostPath) noexcept;
/// OpenHostFolderAt: OpenHostFolder of a path relative to an open folder.
int OpenHostFolderAt(int folder, const char* relative) noexcept;
/// HostWriteTimeAt: HostWriteTime of a path relative to an open folder (or "" for the
/// folder itself).
bool HostWriteTimeAt(int folder, const char* relative, int64_t& nanoseconds) noexcept;
void CloseHostFolder(int folder) noexcept;

/// TestFailNextFileQueries: test hook. After `after` more calls of GetFileInformation
/// that work as usual, the following `count` calls fail with `error` without looking at
/// the disk. (0, 0) turns it off.
void TestFailNextFileQueries(uint32_t error, int count, int after = 0) noexcept;

}  // namespace kvplat
