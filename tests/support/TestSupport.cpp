// tests/support/TestSupport.cpp: helpers shared by the tests.
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <random>
#include <system_error>

#include "platform/Drives.h"
#include "platform/FileInfo.h"
#include "platform/Threads.h"

namespace kvtest {

namespace {
// Tests never put windows on the desktop of whoever runs them: without DISPLAY the window
// system stays in-process. (The displayed mode's tests start a private X server and set
// DISPLAY again before their first window.)
[[maybe_unused]] const bool gNoDesktop = (unsetenv("DISPLAY"), true);
}  // namespace

int BuildUnderTest() {
#ifdef KV_BUILD
    return KV_BUILD;
#else
    return 0;
#endif
}

TempDir::TempDir() {
    std::random_device rd;
    std::mt19937_64 gen(rd());
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto p = base / ("kvtest-" + std::to_string(gen() % 1000000000000ULL));
        std::error_code ec;
        if (std::filesystem::create_directory(p, ec)) {
            mPath = p;
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
}

ScopedSystemRoot::ScopedSystemRoot() : mSavedCwd(std::filesystem::current_path()) {
    std::filesystem::create_directories(mRoot.path() / "drive_c");
    setenv("KORVEL_SYSTEM_ROOT", mRoot.str().c_str(), 1);
    kvplat::ResetEnvironment();
}

ScopedSystemRoot::~ScopedSystemRoot() {
    std::error_code ec;
    std::filesystem::current_path(mSavedCwd, ec);
    kvplat::ResetEnvironment();
    kvplat::TestFailNextFileQueries(0, 0);
    unsetenv("KORVEL_SYSTEM_ROOT");
}

RecordSleeps::RecordSleeps() { kvplat::TestRecordSleeps(&log); }

RecordSleeps::~RecordSleeps() { kvplat::TestRecordSleeps(nullptr); }

}  // namespace kvtest
