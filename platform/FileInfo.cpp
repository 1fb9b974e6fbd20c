// platform/FileInfo.cpp: file information from stat(2).
#include "platform/FileInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/Drives.h"
#include "platform/Errors.h"

namespace kvplat {

namespace {
// The fault hook: calls left to pass before failing, failures left to inject, and the error they
// report.
std::atomic<int> gSucceedBeforeFailing{0};
std::atomic<int> gFailCount{0};
std::atomic<uint32_t> gFailError{0};

// True when the fault hook says that this query fails.
bool InjectedFailure() noexcept {
    // Nothing is armed, so skip the other counters.
    if (gFailCount.load() <= 0)
        return false;
    // fetch_sub returns the old value: with after = 2 the first two calls see 2 and 1 and pass,
    // and the third sees 0 and fails.
    if (gSucceedBeforeFailing.fetch_sub(1) > 0)
        return false;
    return gFailCount.fetch_sub(1) > 0;
}
}  // namespace

void TestFailNextFileQueries(uint32_t error, int count, int after) noexcept {
    gFailError.store(error);
    gSucceedBeforeFailing.store(after);
    // The count is stored last because InjectedFailure ignores the other two values until it is
    // positive.
    gFailCount.store(count);
}

uint32_t GetFileInformation(std::u16string_view winPath, FileInformation& info) {
    if (InjectedFailure()) {
        SetLastError(gFailError.load());
        return gFailError.load();
    }
    std::string host;
    if (uint32_t e = ToHostPath(winPath, host))
        return e;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) {
        int err = errno;
        if (err == ENOENT) {
            size_t slash = host.find_last_of('/');
            // For "/x" the slash is at 0, so the parent is "/" rather than an empty text.
            std::string parent(host, 0, slash == 0 ? 1 : slash);
            struct stat pst;
            // For "/a/b/c" the error is 2 when "/a/b" is a folder and 3 when it is missing or not
            // a folder.
            uint32_t e = (::stat(parent.c_str(), &pst) == 0 && S_ISDIR(pst.st_mode)) ? kErrFileNotFound
                                                                                       : kErrPathNotFound;
            SetLastError(e);
            return e;
        }
        return SetLastErrorFromErrno(err, ErrnoOp::Query);
    }
    FileInformation out;
    out.isFolder = S_ISDIR(st.st_mode);
    // Only the owner's write bit counts, whoever runs the process.
    out.readOnly = (st.st_mode & S_IWUSR) == 0;
    out.size = out.isFolder ? 0 : static_cast<uint64_t>(st.st_size);
    // Only whole seconds are kept; HostWriteTime gives nanoseconds.
    out.lastWriteTime = static_cast<int64_t>(st.st_mtim.tv_sec);
    out.hostMode = st.st_mode & 07777;
    out.volume = static_cast<uint64_t>(st.st_dev);
    out.fileIndex = static_cast<uint64_t>(st.st_ino);
    struct stat lst;
    // stat followed links, so a second lstat is needed to see whether the last element is itself a
    // link.
    out.reparsePoint = ::lstat(host.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
    // info is assigned only here, so every failure leaves it untouched.
    info = out;
    return 0;
}

namespace {
int64_t Nanoseconds(const struct stat& st) {
    // tv_sec 2 and tv_nsec 5 give 2000000005.
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + static_cast<int64_t>(st.st_mtim.tv_nsec);
}
}  // namespace

bool HostWriteTime(const char* hostPath, int64_t& nanoseconds, uint64_t* size) noexcept {
    struct stat st;
    if (!hostPath || ::stat(hostPath, &st) != 0) return false;
    nanoseconds = Nanoseconds(st);
    if (size) *size = static_cast<uint64_t>(st.st_size);
    return true;
}

int OpenHostFolder(const char* hostPath) noexcept {
    if (!hostPath) return -1;
    // O_PATH needs no read permission; the descriptor serves only as a base for the *at calls and
    // for fstat.
    return ::open(hostPath, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int OpenHostFolderAt(int folder, const char* relative) noexcept {
    if (folder < 0 || !relative) return -1;
    return ::openat(folder, relative, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool HostWriteTimeAt(int folder, const char* relative, int64_t& nanoseconds) noexcept {
    struct stat st;
    if (folder < 0 || !relative) return false;
    // An empty relative path queries the open folder itself through fstat.
    const int r = *relative ? ::fstatat(folder, relative, &st, 0) : ::fstat(folder, &st);
    if (r != 0) return false;
    nanoseconds = Nanoseconds(st);
    return true;
}

void CloseHostFolder(int folder) noexcept {
    if (folder >= 0) ::close(folder);
}

}  // namespace kvplat
