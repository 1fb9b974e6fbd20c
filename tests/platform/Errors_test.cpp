// Tests of the platform layer's last error and heap.
#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/Heap.h"

namespace {

using namespace kvplat;

// A thread that never set its last error reads kErrSuccess, and the other thread's read leaves
// this thread's kErrAccessDenied in place, so the last error is held per thread.
TEST(PlatformLastError, IsPerThread) {
    SetLastError(kErrAccessDenied);
    uint32_t other = 1;
    std::thread([&] { other = GetLastError(); }).join();
    EXPECT_EQ(other, kErrSuccess);
    EXPECT_EQ(GetLastError(), kErrAccessDenied);
}

// The same errno maps to different codes depending on the operation: for example, ENOENT means
// file-not-found when opening a file, path-not-found when creating a folder, and module-not-found
// when loading a module.
TEST(PlatformLastError, ErrnoDependsOnOperation) {
    struct Case {
        int err;
        ErrnoOp op;
        uint32_t win;
    } cases[] = {
        {ENOENT, ErrnoOp::OpenFile, kErrFileNotFound},
        {ENOENT, ErrnoOp::CreateDir, kErrPathNotFound},
        {ENOENT, ErrnoOp::LoadModule, kErrModNotFound},
        {ENOTDIR, ErrnoOp::OpenFile, kErrPathNotFound},
        {EEXIST, ErrnoOp::OpenFile, kErrFileExists},
        {EEXIST, ErrnoOp::CreateDir, kErrAlreadyExists},
        {EACCES, ErrnoOp::OpenFile, kErrAccessDenied},
        {ENOTEMPTY, ErrnoOp::RemoveDir, kErrDirNotEmpty},
        {ENOSPC, ErrnoOp::ReadWrite, kErrDiskFull},
        {EMFILE, ErrnoOp::OpenFile, kErrTooManyOpenFiles},
        {0, ErrnoOp::Generic, kErrSuccess},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(ErrorFromErrno(c.err, c.op), c.win);
    }
    // SetLastErrorFromErrno returns the mapped code and also stores it as this thread's last
    // error.
    EXPECT_EQ(SetLastErrorFromErrno(ENOENT, ErrnoOp::OpenFile), kErrFileNotFound);
    EXPECT_EQ(GetLastError(), kErrFileNotFound);
}

TEST(PlatformHeap, InjectedFailures) {
    // With these arguments the first allocation succeeds and the next two fail, as the
    // expectations below show: the second HeapAlloc and the first HeapReAlloc fail.
    TestFailAllocations(1, 2);
    void* a = HeapAlloc(8, false);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(HeapAlloc(8, false), nullptr);
    // After this failed reallocation the test still owns a, which the next HeapReAlloc resizes
    // successfully.
    EXPECT_EQ(HeapReAlloc(a, 64), nullptr);
    void* b = HeapReAlloc(a, 64);
    EXPECT_NE(b, nullptr);
    HeapFree(b);
    // Setting both counts to zero lets the zero-filled allocation below succeed.
    TestFailAllocations(0, 0);
    void* z = HeapAlloc(32, true);
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(static_cast<char*>(z)[i], 0);
    HeapFree(z);
    // Freeing null is accepted without error.
    HeapFree(nullptr);
}

}  // namespace
