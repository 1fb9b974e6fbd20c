// platform/Files.cpp: open files with access and sharing, folder listing, copies, removal,
// renaming and temporary file names, with the semantics of the Windows file services.
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace kvplat {

namespace {

// Only these two bits choose the open mode and take part in sharing checks; any other access bits
// are carried along but ignored there.
constexpr uint32_t kDataAccess = kGenericRead | kGenericWrite;
// Reads and writes go to the kernel in pieces of at most this many bytes.
constexpr uint64_t kMaxChunk = 1u << 30;

// Device and inode identify the object whatever name it was opened by, so two names for one file
// meet in the sharing checks.
struct FileId {
    dev_t dev;
    ino_t ino;
    bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};

// One open handle. The descriptor is closed when the last user lets go, so a handle
// closed on one thread while another still reads it does not pull the descriptor away.
struct OpenFile {
    int fd = -1;
    // The access and share asked for at open; id is filled from fstat once the descriptor is open.
    uint32_t access = 0;
    uint32_t share = 0;
    FileId id{};
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// The process's open handles. Handles are numbers (multiples of 4, never reused) so
// that a stale or foreign handle is recognised instead of dereferenced.
struct HandleTable {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<OpenFile>> handles;  // guarded by mutex
    // Starting at 4 keeps 0 from ever being a handle.
    uintptr_t next = 4;                                                // guarded by mutex
    // failError and failCount serve TestFailNextOpens; shortLimit and shortCount serve
    // TestShortenNextReads.
    uint32_t failError = 0;                                            // guarded by mutex
    int failCount = 0;                                                 // guarded by mutex
    uint64_t shortLimit = 0;                                           // guarded by mutex
    int shortCount = 0;                                                // guarded by mutex
};

HandleTable& Table() {
    // Never destroyed: handles may still be closed while the process exits.
    static HandleTable* table = new HandleTable;
    return *table;
}

// The shared_ptr copy keeps the OpenFile alive after the lock is released, even if CloseHandle
// erases the entry meanwhile.
std::shared_ptr<OpenFile> Lookup(FileHandle file) {
    auto& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.handles.find(reinterpret_cast<uintptr_t>(file));
    if (it == t.handles.end()) return nullptr;
    return it->second;
}

// Sets the last error and returns false, so callers can write "return Fail(...)".
bool Fail(uint32_t error) {
    SetLastError(error);
    return false;
}

bool FailErrno(int err, ErrnoOp op) {
    SetLastErrorFromErrno(err, op);
    return false;
}

// Windows sharing: a new open conflicts with an existing one when either wants an
// access that the other does not share. Opens without data access take no part.
bool SharingConflict(uint32_t access, uint32_t share, const OpenFile& old) {
    uint32_t a = access & kDataAccess, o = old.access & kDataAccess;
    // Example: an existing handle reads and shares only reading; a new open asking for writing
    // conflicts at the write check against old.share. A new read-only open that shares reading
    // does not conflict.
    if (a == 0 || o == 0) return false;
    if ((a & kGenericRead) && !(old.share & kShareRead)) return true;
    if ((a & kGenericWrite) && !(old.share & kShareWrite)) return true;
    if ((o & kGenericRead) && !(share & kShareRead)) return true;
    if ((o & kGenericWrite) && !(share & kShareWrite)) return true;
    return false;
}

// Whether a handle with data access that does not share deletion holds the file.
// Caller holds the table's mutex.
bool HeldWithoutDeleteSharing(const HandleTable& t, const FileId& id) {
    // A linear scan over every open handle.
    for (const auto& [key, f] : t.handles)
        if (f->id == id && (f->access & kDataAccess) && !(f->share & kShareDelete)) return true;
    return false;
}

bool HeldWithoutDeleteSharing(const FileId& id) {
    auto& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return HeldWithoutDeleteSharing(t, id);
}

// RenameHost uses this: a target held with any data access cannot be replaced, whatever it shares.
bool HeldWithDataAccess(const FileId& id) {
    auto& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    for (const auto& [key, f] : t.handles)
        if (f->id == id && (f->access & kDataAccess)) return true;
    return false;
}

// Whether any open handle's file lies inside the folder (by the descriptors' current
// names, so files renamed after opening are found where they are now).
bool AnyOpenInside(const std::string& folderHost) {
    char buf[PATH_MAX];
    // realpath resolves links and dots, so the prefix compares with the resolved names that /proc
    // reports.
    if (!::realpath(folderHost.c_str(), buf)) return false;
    std::string prefix = buf;
    // The trailing slash keeps "/a/b" from matching a file in "/a/bc".
    if (prefix != "/") prefix += '/';
    auto& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    for (const auto& [key, f] : t.handles) {
        // readlink of /proc/self/fd/N gives the descriptor's current path.
        std::string link = "/proc/self/fd/" + std::to_string(f->fd);
        ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
        // Descriptors whose link cannot be read are skipped.
        if (n <= 0) continue;
        buf[n] = 0;
        if (std::strncmp(buf, prefix.c_str(), prefix.size()) == 0) return true;
    }
    return false;
}

std::string ParentOf(const std::string& hostPath) {
    std::string p = hostPath;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

bool IsFolderHost(const std::string& hostPath) {
    struct stat st;
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A missing object: Windows says "file not found" when only the last element is
// missing and "path not found" when a folder on the way is.
uint32_t MissingError(const std::string& hostPath) {
    // "/x/y/f" gives file-not-found when "/x/y" is a folder, else path-not-found.
    return IsFolderHost(ParentOf(hostPath)) ? kErrFileNotFound : kErrPathNotFound;
}

// Folders never count as read-only here.
bool IsReadOnly(const struct stat& st) { return !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR); }

int OpenFlags(uint32_t access) {
    uint32_t a = access & kDataAccess;
    // Both bits give read-write and write alone gives write-only; read alone, or neither, gives
    // read-only.
    if (a == kDataAccess) return O_RDWR;
    if (a == kGenericWrite) return O_WRONLY;
    return O_RDONLY;
}

}  // namespace

FileHandle CreateFileHost(const std::string& hostPath, uint32_t access, uint32_t share,
                          uint32_t disposition) noexcept {
    auto& t = Table();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        // An injected failure is taken before any check, so even an invalid call uses one up.
        if (t.failCount > 0) {
            --t.failCount;
            SetLastError(t.failError);
            return InvalidFileHandle();
        }
    }
    // Only dispositions from kCreateNew to kTruncateExisting are accepted, and truncating needs
    // write access.
    if (disposition < kCreateNew || disposition > kTruncateExisting ||
        (disposition == kTruncateExisting && !(access & kGenericWrite))) {
        SetLastError(kErrInvalidParameter);
        return InvalidFileHandle();
    }
    if (hostPath.empty()) {
        SetLastError(kErrPathNotFound);
        return InvalidFileHandle();
    }

    const int base = OpenFlags(access) | O_CLOEXEC | O_NOCTTY;
    const char* path = hostPath.c_str();
    bool existed = true;
    int fd = -1;
    switch (disposition) {
    case kCreateNew:
        // O_EXCL makes creation fail with EEXIST when the file is already there.
        fd = ::open(path, base | O_CREAT | O_EXCL, 0666);
        existed = false;
        break;
    case kCreateAlways:
    case kOpenAlways:
        // Tell "opened" from "created": open first, create only when it is missing.
        for (int tries = 0; tries < 8; ++tries) {
            fd = ::open(path, base);
            // Any error other than a missing file ends the loop with that error.
            if (fd >= 0 || errno != ENOENT) break;
            fd = ::open(path, base | O_CREAT | O_EXCL, 0666);
            if (fd >= 0) {
                existed = false;
                break;
            }
            if (errno != EEXIST) break;
        }
        break;
    default:
        // The remaining dispositions open only what exists; truncation, if asked for, comes after
        // the sharing check.
        fd = ::open(path, base);
        // An open with no data access may still succeed through O_PATH when the file cannot be
        // read; ReadFile and WriteFile refuse such a handle on its access bits.
        if (fd < 0 && errno == EACCES && (access & kDataAccess) == 0) fd = ::open(path, O_PATH | O_CLOEXEC);
        break;
    }
    if (fd < 0) {
        int err = errno;
        // A missing object is split into file-not-found and path-not-found by MissingError.
        if (err == ENOENT)
            SetLastError(MissingError(hostPath));
        else
            SetLastErrorFromErrno(err, ErrnoOp::OpenFile);
        return InvalidFileHandle();
    }

    // The descriptor is given to the OpenFile at once, so every early return below closes it
    // through the destructor.
    auto file = std::make_shared<OpenFile>();
    file->fd = fd;
    file->access = access;
    file->share = share;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        SetLastErrorFromErrno(errno, ErrnoOp::OpenFile);
        return InvalidFileHandle();
    }
    if (S_ISDIR(st.st_mode)) {
        SetLastError(kErrAccessDenied);  // a folder is no file
        return InvalidFileHandle();
    }
    const bool truncate = (disposition == kCreateAlways && existed) || disposition == kTruncateExisting;
    // A new file is never refused here, even if the umask made it read-only; an existing read-only
    // file refuses write access and truncation.
    if (existed && IsReadOnly(st) && ((access & kGenericWrite) || truncate)) {
        SetLastError(kErrAccessDenied);
        return InvalidFileHandle();
    }
    file->id = FileId{st.st_dev, st.st_ino};

    // The lock covers the conflict scan, the truncation and the insertion together, so two opens
    // racing for one file cannot both pass the check.
    std::lock_guard<std::mutex> lock(t.mutex);
    for (const auto& [key, other] : t.handles) {
        if (other->id == file->id && SharingConflict(access, share, *other)) {
            SetLastError(kErrSharingViolation);
            return InvalidFileHandle();
        }
    }
    // Truncating only after the sharing check means that an open refused for sharing never empties
    // the file.
    if (truncate && S_ISREG(st.st_mode)) {
        // Create-always truncates whatever access was asked for; a descriptor opened
        // for reading only gets a writable twin for the moment.
        int wfd = (access & kGenericWrite) ? fd : ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(),
                                                          O_WRONLY | O_CLOEXEC);
        int rc = wfd < 0 ? -1 : ::ftruncate(wfd, 0);
        // errno is saved before close can change it.
        int err = errno;
        if (wfd >= 0 && wfd != fd) ::close(wfd);
        if (rc != 0) {
            SetLastErrorFromErrno(err, ErrnoOp::OpenFile);
            return InvalidFileHandle();
        }
    }
    uintptr_t key = t.next;
    t.next += 4;
    t.handles.emplace(key, std::move(file));
    // Opening an existing file with create-always or open-always succeeds with already-exists as
    // the last error; every other success clears it.
    SetLastError(existed && (disposition == kCreateAlways || disposition == kOpenAlways) ? kErrAlreadyExists
                                                                                         : kErrSuccess);
    return reinterpret_cast<FileHandle>(key);
}

bool CloseHandle(FileHandle file) noexcept {
    // The reference moves out under the lock and is dropped at return, after the lock is released;
    // the descriptor closes then unless another thread still holds the OpenFile.
    std::shared_ptr<OpenFile> f;
    {
        auto& t = Table();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.handles.find(reinterpret_cast<uintptr_t>(file));
        // An unknown or already closed handle fails.
        if (it == t.handles.end()) return Fail(kErrInvalidHandle);
        f = std::move(it->second);
        t.handles.erase(it);
    }
    return true;  // the descriptor closes with the last reference
}

bool ReadFile(FileHandle file, void* buffer, uint64_t size, uint64_t& read) noexcept {
    // read is zeroed first, so it is 0 on the early failures.
    read = 0;
    auto f = Lookup(file);
    if (!f) return Fail(kErrInvalidHandle);
    if (!(f->access & kGenericRead)) return Fail(kErrAccessDenied);
    // A null buffer is accepted for a read of 0 bytes.
    if (size > 0 && buffer == nullptr) return Fail(kErrNoAccess);
    {
        auto& t = Table();
        std::lock_guard<std::mutex> lock(t.mutex);
        // While shortCount lasts, each read is capped: with limit 10, a read of 100 bytes asks for
        // at most 10.
        if (t.shortCount > 0) {
            --t.shortCount;
            if (size > t.shortLimit) size = t.shortLimit;
        }
    }
    auto* p = static_cast<char*>(buffer);
    // The loop retries EINTR and goes on after short reads until size is reached or the file ends.
    while (read < size) {
        uint64_t want = size - read < kMaxChunk ? size - read : kMaxChunk;
        ssize_t n = ::read(f->fd, p + read, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            // On an error read still counts the bytes already placed in the buffer.
            return FailErrno(errno, ErrnoOp::ReadWrite);
        }
        // Returning true with fewer bytes than asked means the end of the file was reached.
        if (n == 0) break;  // end of the file
        read += static_cast<uint64_t>(n);
    }
    return true;
}

bool WriteFile(FileHandle file, const void* buffer, uint64_t size, uint64_t& written) noexcept {
    written = 0;
    auto f = Lookup(file);
    if (!f) return Fail(kErrInvalidHandle);
    if (!(f->access & kGenericWrite)) return Fail(kErrAccessDenied);
    if (size > 0 && buffer == nullptr) return Fail(kErrNoAccess);
    const auto* p = static_cast<const char*>(buffer);
    while (written < size) {
        uint64_t want = size - written < kMaxChunk ? size - written : kMaxChunk;
        ssize_t n = ::write(f->fd, p + written, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return FailErrno(errno, ErrnoOp::ReadWrite);
        }
        // A write that takes no bytes is reported as a full disk, so the loop cannot spin.
        if (n == 0) return Fail(kErrDiskFull);
        written += static_cast<uint64_t>(n);
    }
    return true;
}

bool SetFilePointer(FileHandle file, int64_t distance, uint32_t origin, int64_t& position) noexcept {
    auto f = Lookup(file);
    if (!f) return Fail(kErrInvalidHandle);
    int whence;
    switch (origin) {
    case kFileBegin: whence = SEEK_SET; break;
    case kFileCurrent: whence = SEEK_CUR; break;
    case kFileEnd: whence = SEEK_END; break;
    default: return Fail(kErrInvalidParameter);
    }
    off_t r = ::lseek(f->fd, static_cast<off_t>(distance), whence);
    // lseek reports a position before the start, such as -10 from the beginning, as EINVAL, which
    // maps to the negative-seek error; position is written only on success.
    if (r < 0) return errno == EINVAL ? Fail(kErrNegativeSeek) : FailErrno(errno, ErrnoOp::ReadWrite);
    position = static_cast<int64_t>(r);
    return true;
}

bool SetEndOfFile(FileHandle file) noexcept {
    auto f = Lookup(file);
    if (!f) return Fail(kErrInvalidHandle);
    if (!(f->access & kGenericWrite)) return Fail(kErrAccessDenied);
    off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
    // ftruncate cuts at the current position, or extends the file with zeros when the position
    // lies past its end.
    if (pos < 0 || ::ftruncate(f->fd, pos) != 0) return FailErrno(errno, ErrnoOp::ReadWrite);
    return true;
}

bool FlushFileBuffers(FileHandle file) noexcept {
    auto f = Lookup(file);
    if (!f) return Fail(kErrInvalidHandle);
    if (!(f->access & kGenericWrite)) return Fail(kErrAccessDenied);
    // fsync's EINVAL, from objects that cannot be synced, is not treated as a failure.
    if (::fsync(f->fd) != 0 && errno != EINVAL) return FailErrno(errno, ErrnoOp::ReadWrite);
    return true;
}

bool GetFileSize(FileHandle file, uint64_t& size) noexcept {
    auto f = Lookup(file);
    if (!f) return Fail(kErrInvalidHandle);
    struct stat st;
    if (::fstat(f->fd, &st) != 0) return FailErrno(errno, ErrnoOp::Query);
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool CopyFileHost(const std::string& fromHost, const std::string& toHost, bool failIfExists) noexcept {
    // The source shares only reading, so the copy fails with a sharing violation while another
    // handle has the source open for writing.
    FileHandle src = CreateFileHost(fromHost, kGenericRead, kShareRead, kOpenExisting);
    if (src == InvalidFileHandle()) return false;
    auto s = Lookup(src);
    struct stat st;
    // The source's stat supplies the mode and the write time applied to the copy at the end.
    if (!s || ::fstat(s->fd, &st) != 0) {
        uint32_t e = ErrorFromErrno(errno, ErrnoOp::Query);
        CloseHandle(src);
        return Fail(e);
    }
    // The destination shares nothing, so any other handle with data access on it makes this open
    // fail.
    FileHandle dst = CreateFileHost(toHost, kGenericWrite, kShareNone, failIfExists ? kCreateNew : kCreateAlways);
    if (dst == InvalidFileHandle()) {
        // The error is saved before CloseHandle runs.
        uint32_t e = GetLastError();
        CloseHandle(src);
        return Fail(e);
    }
    auto d = Lookup(dst);
    uint32_t error = kErrSuccess;
    // A 1 MiB buffer, allocated without throwing; failure sets not-enough-memory and skips the
    // loop.
    std::unique_ptr<char[]> buf(new (std::nothrow) char[1 << 20]);
    if (!buf) error = kErrNotEnoughMemory;
    while (error == kErrSuccess) {
        uint64_t got = 0, put = 0;
        if (!ReadFile(src, buf.get(), 1 << 20, got)) {
            error = GetLastError();
            break;
        }
        // A read of 0 bytes means the source is exhausted.
        if (got == 0) break;
        if (!WriteFile(dst, buf.get(), got, put)) error = GetLastError();
    }
    if (error == kErrSuccess) {
        // The attributes and the last write time go with the contents.
        struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
        // The permission bits are copied too, so a read-only source gives a read-only copy.
        if (::futimens(d->fd, times) != 0 || ::fchmod(d->fd, st.st_mode & 07777) != 0)
            error = ErrorFromErrno(errno, ErrnoOp::ReadWrite);
    }
    // The local references go first, so each descriptor closes as its handle is erased.
    d.reset();
    s.reset();
    CloseHandle(dst);
    CloseHandle(src);
    if (error != kErrSuccess) {
        ::unlink(toHost.c_str());
        return Fail(error);
    }
    // Clears the already-exists error that CreateFileHost leaves after replacing a destination.
    SetLastError(kErrSuccess);
    return true;
}

uint32_t GetTempFileNameHost(const std::string& folderHost, const std::string& prefix, uint32_t unique,
                             std::string& leaf) noexcept {
    // Example: prefix "abcd" and n 0x1A2B give "abc1A2B.tmp"; only the low 16 bits of n appear.
    const std::string pre = prefix.substr(0, 3);
    auto nameOf = [&](uint32_t n) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(n & 0xFFFF));
        return pre + hex + ".tmp";
    };
    // With a nonzero unique the name is made without checking the folder or creating a file, and
    // unique is returned unmasked.
    if (unique != 0) {
        leaf = nameOf(unique);
        return unique;
    }
    if (!IsFolderHost(folderHost)) {
        SetLastError(kErrDirectory);
        return 0;
    }
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The start comes from the low 16 bits of a millisecond clock; 0 is avoided because 0 means
    // failure.
    uint32_t start = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) & 0xFFFF;
    if (start == 0) start = 1;
    uint32_t n = start;
    do {
        std::string name = nameOf(n);
        std::string full = folderHost;
        if (full.empty() || full.back() != '/') full += '/';
        full += name;
        // O_EXCL reserves the name by creating it, and the empty file is left on disk for the
        // caller.
        int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            leaf = name;
            return n;
        }
        if (errno != EEXIST) {
            SetLastError(errno == ENOENT || errno == ENOTDIR ? kErrDirectory
                                                            : ErrorFromErrno(errno, ErrnoOp::OpenFile));
            return 0;
        }
        // 0xFFFF wraps to 1, skipping 0, so the loop tries each of the 65535 names once before
        // giving up.
        n = (n + 1) & 0xFFFF;
        if (n == 0) n = 1;
    } while (n != start);
    SetLastError(kErrFileExists);
    return 0;
}

bool CreateDirectoryHost(const std::string& hostPath) noexcept {
    if (::mkdir(hostPath.c_str(), 0777) == 0) return true;
    int err = errno;
    // EEXIST is reported whether the existing object is a folder or a file.
    if (err == EEXIST) return Fail(kErrAlreadyExists);
    if (err == ENOENT || err == ENOTDIR) return Fail(kErrPathNotFound);
    return FailErrno(err, ErrnoOp::CreateDir);
}

bool RemoveHost(const std::string& hostPath, bool& removed) noexcept {
    removed = false;
    struct stat st;
    // lstat, so a link is removed itself and not its target; a missing object returns true with
    // removed false.
    if (::lstat(hostPath.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return true;  // nothing there
        return FailErrno(errno, ErrnoOp::Query);
    }
    if (S_ISDIR(st.st_mode)) {
        if (::rmdir(hostPath.c_str()) != 0) {
            // Non-empty folders are reported as either ENOTEMPTY or EEXIST, depending on the
            // system.
            if (errno == ENOTEMPTY || errno == EEXIST) return Fail(kErrDirNotEmpty);
            return FailErrno(errno, ErrnoOp::RemoveDir);
        }
    } else {
        // Only files are checked for sharing, by the identity lstat gave, so handles open on a
        // link's target do not block removing the link.
        if (HeldWithoutDeleteSharing(FileId{st.st_dev, st.st_ino})) return Fail(kErrSharingViolation);
        if (::unlink(hostPath.c_str()) != 0) return FailErrno(errno, ErrnoOp::RemoveFile);
    }
    removed = true;
    return true;
}

namespace {

bool RemoveTreeInner(const std::string& hostPath, uint64_t& removed) {
    struct stat st;
    if (::lstat(hostPath.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return true;
        return FailErrno(errno, ErrnoOp::Query);
    }
    if (S_ISDIR(st.st_mode)) {
        // The names are collected and the folder is closed before recursing, so no listing stays
        // open while its entries are removed and only one folder descriptor is open at a time.
        std::vector<std::string> names;
        DIR* dir = ::opendir(hostPath.c_str());
        if (!dir) return FailErrno(errno, ErrnoOp::List);
        while (dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            names.emplace_back(e->d_name);
        }
        ::closedir(dir);
        for (const auto& name : names)
            if (!RemoveTreeInner(hostPath + "/" + name, removed)) return false;
    }
    bool one = false;
    // By now the folder's contents are gone, so it can be removed like any other object; the root
    // counts too.
    if (!RemoveHost(hostPath, one)) return false;
    if (one) ++removed;
    return true;
}

}  // namespace

bool RemoveTreeHost(const std::string& hostPath, uint64_t& removed) noexcept {
    removed = 0;
    // The strings and vectors of the walk may throw; that becomes not-enough-memory.
    try {
        return RemoveTreeInner(hostPath, removed);
    } catch (const std::bad_alloc&) {
        return Fail(kErrNotEnoughMemory);
    }
}

bool RenameHost(const std::string& fromHost, const std::string& toHost) noexcept {
    struct stat from;
    if (::lstat(fromHost.c_str(), &from) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return Fail(MissingError(fromHost));
        return FailErrno(errno, ErrnoOp::Query);
    }
    const bool folder = S_ISDIR(from.st_mode);
    // A file held without delete sharing cannot be renamed; a folder cannot be renamed while any
    // handle is open on a file inside it.
    if (!folder && HeldWithoutDeleteSharing(FileId{from.st_dev, from.st_ino})) return Fail(kErrSharingViolation);
    if (folder && AnyOpenInside(fromHost)) return Fail(kErrAccessDenied);
    struct stat to;
    // A target that is the same object as the source, such as a rename onto itself, skips these
    // checks.
    if (::lstat(toHost.c_str(), &to) == 0 && !(to.st_dev == from.st_dev && to.st_ino == from.st_ino)) {
        // Only a file replaces a file, and only one that is writable and not open.
        if (folder || S_ISDIR(to.st_mode) || IsReadOnly(to) || HeldWithDataAccess(FileId{to.st_dev, to.st_ino}))
            return Fail(kErrAccessDenied);
    }
    if (::rename(fromHost.c_str(), toHost.c_str()) != 0) {
        int err = errno;
        // A missing folder on the target's way gives path-not-found; EINVAL, as when a folder is
        // moved into itself, gives invalid-parameter.
        if (err == ENOENT || err == ENOTDIR) return Fail(kErrPathNotFound);
        if (err == EINVAL) return Fail(kErrInvalidParameter);
        return FailErrno(err, ErrnoOp::Rename);
    }
    return true;
}

namespace {
struct Listing {
    // Wraps the DIR so that FolderListing stays opaque to callers.
    DIR* dir = nullptr;
};
}  // namespace

FolderListing OpenFolderListingHost(const std::string& hostPath) noexcept {
    DIR* dir = ::opendir(hostPath.c_str());
    if (!dir) {
        int err = errno;
        // A path that is not a folder maps to the directory error, and a missing one to
        // path-not-found.
        if (err == ENOTDIR)
            SetLastError(kErrDirectory);
        else if (err == ENOENT)
            SetLastError(kErrPathNotFound);
        else
            SetLastErrorFromErrno(err, ErrnoOp::List);
        return nullptr;
    }
    auto* l = new (std::nothrow) Listing;
    if (!l) {
        ::closedir(dir);
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
    l->dir = dir;
    return l;
}

bool NextFolderEntry(FolderListing listing, std::string& name) noexcept {
    auto* l = static_cast<Listing*>(listing);
    if (!l) return Fail(kErrInvalidHandle);
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        errno = 0;
        dirent* e = ::readdir(l->dir);
        // The end of the listing is reported as no-more-files.
        if (!e) return errno ? FailErrno(errno, ErrnoOp::List) : Fail(kErrNoMoreFiles);
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        try {
            name = e->d_name;
        } catch (const std::bad_alloc&) {
            return Fail(kErrNotEnoughMemory);
        }
        return true;
    }
}

void CloseFolderListing(FolderListing listing) noexcept {
    auto* l = static_cast<Listing*>(listing);
    // A null listing is ignored.
    if (!l) return;
    ::closedir(l->dir);
    delete l;
}

// ---- Windows paths ---------------------------------------------------------------------

namespace {

// The host path of a Windows path; false with the drive map's error.
bool Host(std::u16string_view winPath, std::string& host) noexcept {
    try {
        // Conversion may throw; any exception becomes not-enough-memory.
        return ToHostPath(winPath, host) == kErrSuccess;
    } catch (const std::exception&) {
        return Fail(kErrNotEnoughMemory);
    }
}

}  // namespace

FileHandle CreateFile(std::u16string_view winPath, uint32_t access, uint32_t share, uint32_t disposition) noexcept {
    std::string host;
    if (!Host(winPath, host)) return InvalidFileHandle();
    return CreateFileHost(host, access, share, disposition);
}

bool CopyFile(std::u16string_view fromWin, std::u16string_view toWin, bool failIfExists) noexcept {
    std::string from, to;
    if (!Host(fromWin, from) || !Host(toWin, to)) return false;
    return CopyFileHost(from, to, failIfExists);
}

uint32_t GetTempFileName(std::u16string_view folderWin, std::u16string_view prefix, uint32_t unique,
                         std::u16string& winPath) noexcept {
    std::string host;
    if (!Host(folderWin, host)) return 0;
    try {
        std::string prefix8, leaf;
        Utf16ToUtf8(prefix.substr(0, 3), prefix8);
        uint32_t n = GetTempFileNameHost(host, prefix8, unique, leaf);
        if (n == 0) return 0;
        std::u16string leaf16;
        Utf8ToUtf16(leaf, leaf16);
        // The Windows path is built from folderWin as given, adding a backslash unless it already
        // ends in a separator: "C:\tmp" gives "C:\tmp\abc1A2B.tmp". winPath is written only on
        // success.
        std::u16string out(folderWin);
        if (out.empty() || (out.back() != u'\\' && out.back() != u'/')) out += u'\\';
        out += leaf16;
        winPath = std::move(out);
        return n;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return 0;
    }
}

bool CreateDirectory(std::u16string_view winPath) noexcept {
    std::string host;
    return Host(winPath, host) && CreateDirectoryHost(host);
}

bool Remove(std::u16string_view winPath, bool& removed) noexcept {
    removed = false;
    std::string host;
    return Host(winPath, host) && RemoveHost(host, removed);
}

bool RemoveTree(std::u16string_view winPath, uint64_t& removed) noexcept {
    removed = 0;
    std::string host;
    return Host(winPath, host) && RemoveTreeHost(host, removed);
}

bool Rename(std::u16string_view fromWin, std::u16string_view toWin) noexcept {
    std::string from, to;
    return Host(fromWin, from) && Host(toWin, to) && RenameHost(from, to);
}

FolderListing OpenFolderListing(std::u16string_view winPath) noexcept {
    std::string host;
    if (!Host(winPath, host)) return nullptr;
    return OpenFolderListingHost(host);
}

// The next count calls of CreateFileHost fail with error, including the opens inside CopyFile.
void TestFailNextOpens(uint32_t error, int count) noexcept {
    auto& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.failError = error;
    t.failCount = count;
}

// The next count reads are capped at limit bytes each.
void TestShortenNextReads(uint64_t limit, int count) noexcept {
    auto& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.shortLimit = limit;
    t.shortCount = count;
}

// The number of handles open in the table.
int TestOpenHandleCount() noexcept {
    auto& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return static_cast<int>(t.handles.size());
}

}  // namespace kvplat
