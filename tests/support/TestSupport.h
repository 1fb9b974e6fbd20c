// tests/support/TestSupport.h: helpers shared by the tests.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace kvtest {

/// The build of the foundation library under test (13 or 15), 0 for code built once.
int BuildUnderTest();

/// TempDir: a fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return mPath; }
    std::string str() const { return mPath.string(); }

private:
    std::filesystem::path mPath;
};

/// ScopedSystemRoot: points KORVEL_SYSTEM_ROOT at a fresh temporary folder (holding an
/// empty drive_c) for the object's life, and restores the current folder, the Windows
/// environment of the platform layer and its file-query fault hook afterwards.
class ScopedSystemRoot {
public:
    ScopedSystemRoot();
    ~ScopedSystemRoot();
    ScopedSystemRoot(const ScopedSystemRoot&) = delete;
    ScopedSystemRoot& operator=(const ScopedSystemRoot&) = delete;
    const std::filesystem::path& path() const { return mRoot.path(); }
    /// The host folder of drive C:.
    std::filesystem::path DriveC() const { return mRoot.path() / "drive_c"; }

private:
    TempDir mRoot;
    std::filesystem::path mSavedCwd;
};

/// Gate: threads wait at it until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        cv.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return open; });
    }
};

/// RecordSleeps: for the object's life, the calling thread's sleeps are recorded in log
/// instead of slept.
struct RecordSleeps {
    std::vector<uint32_t> log;
    RecordSleeps();
    ~RecordSleeps();
    RecordSleeps(const RecordSleeps&) = delete;
    RecordSleeps& operator=(const RecordSleeps&) = delete;
};

}  // namespace kvtest
