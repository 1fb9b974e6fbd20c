// tests/platform/Files_test.cpp: open files, sharing, listing, copies, removal, renaming
// and temporary names of the platform layer.
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

#include <stdlib.h>

#include "platform/Errors.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kvplat;
namespace fs = std::filesystem;

// Binary and truncate mode write exactly these bytes and replace any earlier contents.
void WriteText(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Removes the write bits for owner, group and others and keeps the read bits; the tests below
// expect the platform layer to treat this as the read-only attribute.
void MakeReadOnly(const fs::path& p) {
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// Closes a handle at the end of a scope.
struct Handle {
    // Tests that close the handle themselves reset h to InvalidFileHandle so the destructor does
    // not close it a second time.
    FileHandle h;
    explicit Handle(FileHandle file) : h(file) {}
    // Failed opens leave the invalid value, so only real handles are closed.
    ~Handle() {
        if (h != InvalidFileHandle()) CloseHandle(h);
    }
    bool ok() const { return h != InvalidFileHandle(); }
};

// Each test gets a fresh temporary folder; P turns a leaf, which may contain '/' subfolders, into
// a path inside it.
class PlatformFiles : public ::testing::Test {
protected:
    kvtest::TempDir dir;
    std::string P(const char* leaf) const { return (dir.path() / leaf).string(); }
};

TEST_F(PlatformFiles, Dispositions) {
    struct Case {
        const char* name;
        bool exists;
        uint32_t disposition;
        uint32_t error;           // 0: the open succeeds
        uint32_t lastOnSuccess;   // last error after a successful open
        const char* contentsAfter;  // "" also for a file that was created empty
    } cases[] = {
        {"create new, missing", false, kCreateNew, 0, 0, ""},
        {"create new, existing", true, kCreateNew, kErrFileExists, 0, "old"},
        {"create always, missing", false, kCreateAlways, 0, 0, ""},
        {"create always, existing truncates", true, kCreateAlways, 0, kErrAlreadyExists, ""},
        {"open existing, missing", false, kOpenExisting, kErrFileNotFound, 0, nullptr},
        {"open existing, existing", true, kOpenExisting, 0, 0, "old"},
        {"open always, missing", false, kOpenAlways, 0, 0, ""},
        {"open always, existing keeps", true, kOpenAlways, 0, kErrAlreadyExists, "old"},
        {"truncate existing", true, kTruncateExisting, 0, 0, ""},
        {"truncate existing, missing", false, kTruncateExisting, kErrFileNotFound, 0, nullptr},
        {"no disposition", true, 0, kErrInvalidParameter, 0, "old"},
        {"unknown disposition", false, 6, kErrInvalidParameter, 0, nullptr},
    };
    // Each case starts from a known state: the file is removed, rewritten with "old" if the case
    // needs it, and the last error is seeded with 12345.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path f = dir.path() / "f.txt";
        fs::remove(f);
        if (c.exists) WriteText(f, "old");
        // Because of the seed, a successful open must overwrite the last error itself. Example:
        // "create always, existing truncates" finds "old", succeeds, sets kErrAlreadyExists and
        // leaves the file empty.
        SetLastError(12345);
        Handle h(CreateFileHost(f.string(), kGenericRead | kGenericWrite, kShareNone, c.disposition));
        if (c.error) {
            EXPECT_FALSE(h.ok());
            EXPECT_EQ(GetLastError(), c.error);
        } else {
            ASSERT_TRUE(h.ok());
            EXPECT_EQ(GetLastError(), c.lastOnSuccess);
        }
        // A null contentsAfter means the file must not exist, so a failed open on a missing file
        // creates nothing.
        if (c.contentsAfter) {
            ASSERT_TRUE(fs::exists(f));
            EXPECT_EQ(ReadText(f), c.contentsAfter);
        } else {
            EXPECT_FALSE(fs::exists(f));
        }
    }
}

// A missing folder on the way gives kErrPathNotFound even with kOpenAlways, and no folder is
// created.
TEST_F(PlatformFiles, MissingFileOrFolderOnTheWay) {
    SetLastError(0);
    EXPECT_FALSE(Handle(CreateFileHost(P("none.txt"), kGenericRead, kShareRead, kOpenExisting)).ok());
    EXPECT_EQ(GetLastError(), kErrFileNotFound);
    EXPECT_FALSE(Handle(CreateFileHost(P("no/where.txt"), kGenericRead, kShareRead, kOpenAlways)).ok());
    EXPECT_EQ(GetLastError(), kErrPathNotFound);
    EXPECT_FALSE(fs::exists(dir.path() / "no"));
}

// A folder never opens as a file under any disposition or access. The only exception to
// kErrAccessDenied is truncation without write access, which fails with kErrInvalidParameter:
// kTruncateExisting with kGenericRead gives the parameter error, while with kGenericWrite it gives
// access denied.
TEST_F(PlatformFiles, FoldersAreNoFiles) {
    fs::create_directory(dir.path() / "sub");
    for (uint32_t disposition : std::initializer_list<uint32_t>{kOpenExisting, kOpenAlways, kCreateAlways, kTruncateExisting}) {
        for (uint32_t access : std::initializer_list<uint32_t>{0u, kGenericRead, kGenericWrite, kGenericRead | kGenericWrite}) {
            SCOPED_TRACE(::testing::Message() << "disposition " << disposition << " access " << access);
            Handle h(CreateFileHost(P("sub"), access, kShareRead, disposition));
            EXPECT_FALSE(h.ok());
            EXPECT_EQ(GetLastError(), disposition == kTruncateExisting && !(access & kGenericWrite)
                                          ? kErrInvalidParameter
                                          : kErrAccessDenied);
        }
    }
    // None of the refused opens may remove or replace the folder.
    EXPECT_TRUE(fs::is_directory(dir.path() / "sub"));
}

// On a read-only file only a plain read succeeds. Any write access, and kCreateAlways even with
// read access only, is refused, and the contents survive.
TEST_F(PlatformFiles, ReadOnlyAttributeIsEnforced) {
    fs::path f = dir.path() / "ro.txt";
    WriteText(f, "keep");
    MakeReadOnly(f);
    struct Case {
        const char* name;
        uint32_t access;
        uint32_t disposition;
        uint32_t error;
    } cases[] = {
        {"read", kGenericRead, kOpenExisting, 0},
        {"write", kGenericWrite, kOpenExisting, kErrAccessDenied},
        {"read and write", kGenericRead | kGenericWrite, kOpenAlways, kErrAccessDenied},
        {"create always, read", kGenericRead, kCreateAlways, kErrAccessDenied},
        {"truncate", kGenericWrite, kTruncateExisting, kErrAccessDenied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Handle h(CreateFileHost(f.string(), c.access, kShareRead, c.disposition));
        EXPECT_EQ(h.ok(), c.error == 0);
        if (c.error) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    EXPECT_EQ(ReadText(f), "keep");
}

// A second open conflicts in both directions: when it asks for access the first does not share, or
// when the first holds access the second does not share. An open with no data access never takes
// part in either check.
TEST_F(PlatformFiles, SharingBetweenHandles) {
    const uint32_t R = kGenericRead, W = kGenericWrite, RW = R | W;
    struct Case {
        const char* name;
        uint32_t firstAccess, firstShare, secondAccess, secondShare;
        bool conflict;
    } cases[] = {
        {"two readers sharing reading", R, kShareRead, R, kShareRead, false},
        {"reader that shares nothing", R, kShareNone, R, kShareRead, true},
        {"second does not share the first's reading", R, kShareRead, R, kShareNone, true},
        {"writer after reader sharing reading only", R, kShareRead, W, kShareRead, true},
        {"writer after reader sharing writing", R, kShareRead | kShareWrite, W, kShareRead, false},
        {"reader after exclusive writer", W, kShareNone, R, kShareRead | kShareWrite, true},
        {"reader after writer sharing reading, second shares writing", W, kShareRead, R,
         kShareRead | kShareWrite, false},
        {"reader after writer sharing reading, second does not share writing", W, kShareRead, R, kShareRead,
         true},
        {"read-write pair sharing everything", RW, kShareRead | kShareWrite, RW, kShareRead | kShareWrite, false},
        {"no data access takes no part", 0, kShareNone, RW, kShareNone, false},
        {"no data access after an exclusive open", RW, kShareNone, 0, kShareNone, false},
    };
    fs::path f = dir.path() / "shared.txt";
    WriteText(f, "data");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both handles close at the end of each pass, so the cases do not affect one another.
        Handle a(CreateFileHost(f.string(), c.firstAccess, c.firstShare, kOpenExisting));
        ASSERT_TRUE(a.ok());
        Handle b(CreateFileHost(f.string(), c.secondAccess, c.secondShare, kOpenExisting));
        EXPECT_EQ(b.ok(), !c.conflict);
        if (c.conflict) {
            EXPECT_EQ(GetLastError(), kErrSharingViolation);
        }
    }
}

// The sharing check runs before truncation, so a refused kCreateAlways leaves the existing bytes
// intact.
TEST_F(PlatformFiles, RefusedOpenDoesNotTruncate) {
    fs::path f = dir.path() / "busy.txt";
    WriteText(f, "precious");
    Handle reader(CreateFileHost(f.string(), kGenericRead, kShareRead, kOpenExisting));
    ASSERT_TRUE(reader.ok());
    Handle writer(CreateFileHost(f.string(), kGenericWrite, kShareNone, kCreateAlways));
    EXPECT_FALSE(writer.ok());
    EXPECT_EQ(GetLastError(), kErrSharingViolation);
    EXPECT_EQ(ReadText(f), "precious");
}

// A hard link and a symlink to a.txt both conflict with the exclusive writer, so sharing is
// tracked per underlying file.
TEST_F(PlatformFiles, SharingFollowsTheFileNotTheName) {
    fs::path f = dir.path() / "a.txt";
    WriteText(f, "x");
    fs::create_hard_link(f, dir.path() / "b.txt");
    fs::create_symlink(f, dir.path() / "c.txt");
    Handle a(CreateFileHost(f.string(), kGenericWrite, kShareNone, kOpenExisting));
    ASSERT_TRUE(a.ok());
    for (const char* other : {"b.txt", "c.txt"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(Handle(CreateFileHost(P(other), kGenericRead, kShareRead | kShareWrite, kOpenExisting)).ok());
        EXPECT_EQ(GetLastError(), kErrSharingViolation);
    }
}

TEST_F(PlatformFiles, ReadWriteCursorAndSize) {
    Handle h(CreateFileHost(P("rw.bin"), kGenericRead | kGenericWrite, kShareNone, kCreateNew));
    ASSERT_TRUE(h.ok());
    // 3,145,745 bytes: three MiB plus 17, so the size is not a whole number of MiB.
    std::string big(3 * 1024 * 1024 + 17, 'q');
    uint64_t n = 0;
    ASSERT_TRUE(WriteFile(h.h, big.data(), big.size(), n));
    EXPECT_EQ(n, big.size());
    uint64_t size = 0;
    ASSERT_TRUE(GetFileSize(h.h, size));
    EXPECT_EQ(size, big.size());

    int64_t pos = -1;
    ASSERT_TRUE(SetFilePointer(h.h, 0, kFileBegin, pos));
    EXPECT_EQ(pos, 0);
    // The buffer is 100 bytes larger than the file, so the read must stop at the end of the file.
    std::string back(big.size() + 100, '\0');
    ASSERT_TRUE(ReadFile(h.h, back.data(), back.size(), n));
    EXPECT_EQ(n, big.size());  // the end of the file ends the read without failing
    ASSERT_TRUE(ReadFile(h.h, back.data(), 10, n));
    EXPECT_EQ(n, 0u);

    // Seeking from the end by -7 gives 3,145,738; moving +2 from there gives size - 5.
    ASSERT_TRUE(SetFilePointer(h.h, -7, kFileEnd, pos));
    EXPECT_EQ(pos, static_cast<int64_t>(big.size()) - 7);
    ASSERT_TRUE(SetFilePointer(h.h, 2, kFileCurrent, pos));
    EXPECT_EQ(pos, static_cast<int64_t>(big.size()) - 5);
    // Seeking before the start fails with kErrNegativeSeek, and origin 3, which is none of the
    // three origins, fails with kErrInvalidParameter.
    EXPECT_FALSE(SetFilePointer(h.h, -1, kFileBegin, pos));
    EXPECT_EQ(GetLastError(), kErrNegativeSeek);
    EXPECT_FALSE(SetFilePointer(h.h, 0, 3, pos));
    EXPECT_EQ(GetLastError(), kErrInvalidParameter);

    // SetEndOfFile cuts the file at the cursor (10 bytes) and can also extend it (20 bytes).
    ASSERT_TRUE(SetFilePointer(h.h, 10, kFileBegin, pos));
    ASSERT_TRUE(SetEndOfFile(h.h));
    ASSERT_TRUE(GetFileSize(h.h, size));
    EXPECT_EQ(size, 10u);
    ASSERT_TRUE(SetFilePointer(h.h, 20, kFileBegin, pos));
    ASSERT_TRUE(SetEndOfFile(h.h));
    ASSERT_TRUE(GetFileSize(h.h, size));
    EXPECT_EQ(size, 20u);
    EXPECT_TRUE(FlushFileBuffers(h.h));
}

TEST_F(PlatformFiles, AccessIsChecked) {
    WriteText(dir.path() / "a.txt", "abc");
    char buf[4];
    uint64_t n = 99;
    {
        Handle r(CreateFileHost(P("a.txt"), kGenericRead, kShareRead, kOpenExisting));
        ASSERT_TRUE(r.ok());
        EXPECT_FALSE(WriteFile(r.h, "x", 1, n));
        EXPECT_EQ(GetLastError(), kErrAccessDenied);
        // n began at 99, so a failed write must reset the count to 0.
        EXPECT_EQ(n, 0u);
        EXPECT_FALSE(SetEndOfFile(r.h));
        EXPECT_EQ(GetLastError(), kErrAccessDenied);
        EXPECT_FALSE(FlushFileBuffers(r.h));
        EXPECT_EQ(GetLastError(), kErrAccessDenied);
        // A null buffer gives kErrNoAccess, a different error from a missing read right.
        EXPECT_FALSE(ReadFile(r.h, nullptr, 3, n));
        EXPECT_EQ(GetLastError(), kErrNoAccess);
    }
    {
        Handle w(CreateFileHost(P("a.txt"), kGenericWrite, kShareNone, kOpenExisting));
        ASSERT_TRUE(w.ok());
        EXPECT_FALSE(ReadFile(w.h, buf, 3, n));
        EXPECT_EQ(GetLastError(), kErrAccessDenied);
    }
    {
        // A handle with no data access can still query the size but cannot read.
        Handle none(CreateFileHost(P("a.txt"), 0, kShareNone, kOpenExisting));
        ASSERT_TRUE(none.ok());
        uint64_t size = 0;
        EXPECT_TRUE(GetFileSize(none.h, size));
        EXPECT_EQ(size, 3u);
        EXPECT_FALSE(ReadFile(none.h, buf, 3, n));
        EXPECT_EQ(GetLastError(), kErrAccessDenied);
    }
}

// The invalid value, null and an already closed handle behave the same: every operation fails with
// kErrInvalidHandle, and closing again is refused.
TEST_F(PlatformFiles, UnknownHandles) {
    uint64_t n = 0, size = 0;
    int64_t pos = 0;
    char buf[1];
    Handle h(CreateFileHost(P("x"), kGenericRead, kShareRead, kCreateNew));
    ASSERT_TRUE(h.ok());
    FileHandle closed = h.h;
    ASSERT_TRUE(CloseHandle(closed));
    // The fixture handle is cleared so its destructor does not close the handle twice.
    h.h = InvalidFileHandle();
    for (FileHandle bad : {InvalidFileHandle(), static_cast<FileHandle>(nullptr), closed}) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(bad));
        EXPECT_FALSE(ReadFile(bad, buf, 1, n));
        EXPECT_EQ(GetLastError(), kErrInvalidHandle);
        EXPECT_FALSE(WriteFile(bad, buf, 1, n));
        EXPECT_FALSE(SetFilePointer(bad, 0, kFileBegin, pos));
        EXPECT_FALSE(GetFileSize(bad, size));
        EXPECT_FALSE(SetEndOfFile(bad));
        EXPECT_FALSE(FlushFileBuffers(bad));
        EXPECT_EQ(GetLastError(), kErrInvalidHandle);
        EXPECT_FALSE(CloseHandle(bad));
    }
}

TEST_F(PlatformFiles, InjectedOpenFailure) {
    int before = TestOpenHandleCount();
    // The next single open fails with the injected error and creates no file; the retry succeeds,
    // and the unchanged handle count shows both temporaries closed.
    TestFailNextOpens(kErrSharingViolation, 1);
    EXPECT_FALSE(Handle(CreateFileHost(P("f"), kGenericWrite, kShareNone, kCreateAlways)).ok());
    EXPECT_EQ(GetLastError(), kErrSharingViolation);
    EXPECT_FALSE(fs::exists(dir.path() / "f"));
    EXPECT_TRUE(Handle(CreateFileHost(P("f"), kGenericWrite, kShareNone, kCreateAlways)).ok());
    EXPECT_EQ(TestOpenHandleCount(), before);
}

TEST_F(PlatformFiles, InjectedShortRead) {
    WriteText(dir.path() / "s.txt", "0123456789");
    Handle h(CreateFileHost(P("s.txt"), kGenericRead, kShareRead, kOpenExisting));
    ASSERT_TRUE(h.ok());
    char buf[10];
    uint64_t n = 0;
    // Only the next read is cut to 4 of 10 bytes; the following read continues from there and
    // returns the remaining 6, so the cursor moved by what was actually read.
    TestShortenNextReads(4, 1);
    ASSERT_TRUE(ReadFile(h.h, buf, 10, n));
    EXPECT_EQ(n, 4u);
    ASSERT_TRUE(ReadFile(h.h, buf, 10, n));
    EXPECT_EQ(n, 6u);
}

TEST_F(PlatformFiles, CopyFile) {
    fs::path src = dir.path() / "src.txt";
    WriteText(src, "contents");
    // The source time is set 48 hours back so that a copy stamped with the current time would
    // differ.
    auto when = fs::last_write_time(src) - std::chrono::hours(48);
    fs::last_write_time(src, when);
    MakeReadOnly(src);

    // The copy keeps the contents, the modification time and the missing write bit; the true flag
    // makes the copy refuse an existing target.
    ASSERT_TRUE(CopyFileHost(src.string(), P("dst.txt"), true));
    EXPECT_EQ(ReadText(dir.path() / "dst.txt"), "contents");
    EXPECT_EQ(fs::last_write_time(dir.path() / "dst.txt"), when);
    EXPECT_EQ(fs::status(dir.path() / "dst.txt").permissions() & fs::perms::owner_write, fs::perms::none);

    // The copy is read-only too: replacing it is refused, as is a folder target.
    EXPECT_FALSE(CopyFileHost(src.string(), P("dst.txt"), false));
    EXPECT_EQ(GetLastError(), kErrAccessDenied);
    fs::create_directory(dir.path() / "folder");
    EXPECT_FALSE(CopyFileHost(src.string(), P("folder"), false));
    EXPECT_EQ(GetLastError(), kErrAccessDenied);
    // A folder as the source is refused just like a folder as the target.
    EXPECT_FALSE(CopyFileHost(P("folder"), P("x.txt"), false));
    EXPECT_EQ(GetLastError(), kErrAccessDenied);

    WriteText(dir.path() / "other.txt", "old and longer");
    // With true an existing target fails with kErrFileExists; with false it is replaced
    // completely, with no tail of the longer old text left over.
    EXPECT_FALSE(CopyFileHost(src.string(), P("other.txt"), true));
    EXPECT_EQ(GetLastError(), kErrFileExists);
    ASSERT_TRUE(CopyFileHost(src.string(), P("other.txt"), false));
    EXPECT_EQ(ReadText(dir.path() / "other.txt"), "contents");

    EXPECT_FALSE(CopyFileHost(P("missing.txt"), P("y.txt"), false));
    EXPECT_EQ(GetLastError(), kErrFileNotFound);
    EXPECT_FALSE(CopyFileHost(src.string(), P("no/y.txt"), false));
    EXPECT_EQ(GetLastError(), kErrPathNotFound);
    // No copy, including the failed ones, leaves a handle open.
    EXPECT_EQ(TestOpenHandleCount(), 0);
}

// Copying a file onto itself, directly or through a symlink, is a sharing violation and leaves it
// intact; an exclusive writer on the source blocks the copy before any target is created.
TEST_F(PlatformFiles, CopyOntoItselfOrAnOpenFile) {
    fs::path f = dir.path() / "self.txt";
    WriteText(f, "intact");
    fs::create_symlink(f, dir.path() / "alias.txt");
    EXPECT_FALSE(CopyFileHost(f.string(), f.string(), false));
    EXPECT_EQ(GetLastError(), kErrSharingViolation);
    EXPECT_FALSE(CopyFileHost(f.string(), P("alias.txt"), false));
    EXPECT_EQ(GetLastError(), kErrSharingViolation);
    EXPECT_EQ(ReadText(f), "intact");

    Handle writer(CreateFileHost(f.string(), kGenericWrite, kShareNone, kOpenExisting));
    ASSERT_TRUE(writer.ok());
    EXPECT_FALSE(CopyFileHost(f.string(), P("copy.txt"), false));
    EXPECT_EQ(GetLastError(), kErrSharingViolation);
    EXPECT_FALSE(fs::exists(dir.path() / "copy.txt"));
}

TEST_F(PlatformFiles, TempFileNames) {
    std::string leaf;
    // A given number is returned unchanged and no file is created; only the low four hex digits
    // appear in the name, as 0x1abcd becomes "ABCD".
    EXPECT_EQ(GetTempFileNameHost(dir.str(), "TDX", 0x1abcd, leaf), 0x1abcdu);
    EXPECT_EQ(leaf, "TDXABCD.tmp");
    EXPECT_TRUE(fs::is_empty(dir.path()));

    std::set<std::string> names;
    for (int i = 0; i < 5; ++i) {
        // With 0 a new number is chosen, the file is created empty, and its name is the prefix
        // plus the number in uppercase hex.
        uint32_t n = GetTempFileNameHost(dir.str(), "TD", 0, leaf);
        ASSERT_NE(n, 0u);
        EXPECT_TRUE(names.insert(leaf).second);
        char want[32];
        std::snprintf(want, sizeof want, "TD%X.tmp", n);
        EXPECT_EQ(leaf, want);
        EXPECT_TRUE(fs::is_regular_file(dir.path() / leaf));
        EXPECT_EQ(fs::file_size(dir.path() / leaf), 0u);
    }
    // A missing folder gives 0 and kErrDirectory.
    EXPECT_EQ(GetTempFileNameHost(P("missing"), "TD", 0, leaf), 0u);
    EXPECT_EQ(GetLastError(), kErrDirectory);
}

TEST_F(PlatformFiles, CreateAndRemove) {
    EXPECT_TRUE(CreateDirectoryHost(P("a")));
    EXPECT_FALSE(CreateDirectoryHost(P("a")));
    EXPECT_EQ(GetLastError(), kErrAlreadyExists);
    EXPECT_FALSE(CreateDirectoryHost(P("b/c")));
    EXPECT_EQ(GetLastError(), kErrPathNotFound);

    WriteText(dir.path() / "a" / "f.txt", "1");
    MakeReadOnly(dir.path() / "a" / "f.txt");
    bool removed = true;
    // A folder that is not empty is refused, and removed reports false.
    EXPECT_FALSE(RemoveHost(P("a"), removed));
    EXPECT_EQ(GetLastError(), kErrDirNotEmpty);
    EXPECT_FALSE(removed);
    EXPECT_TRUE(RemoveHost(P("a/f.txt"), removed));  // read-only files go too
    EXPECT_TRUE(removed);
    EXPECT_TRUE(RemoveHost(P("a"), removed));
    EXPECT_TRUE(removed);
    // Removing a path that is already gone still succeeds but sets removed to false.
    EXPECT_TRUE(RemoveHost(P("a"), removed));
    EXPECT_FALSE(removed);

    fs::create_directories(dir.path() / "t" / "u");
    WriteText(dir.path() / "t" / "u" / "1", "");
    WriteText(dir.path() / "t" / "2", "");
    fs::create_directory(dir.path() / "outside");
    WriteText(dir.path() / "outside" / "kept", "");
    fs::create_directory_symlink(dir.path() / "outside", dir.path() / "t" / "link");
    uint64_t count = 0;
    // The five counted entries are t, u, u/1, 2 and the link; the link itself is removed, but its
    // target is not entered.
    EXPECT_TRUE(RemoveTreeHost(P("t"), count));
    EXPECT_EQ(count, 5u);
    EXPECT_FALSE(fs::exists(dir.path() / "t"));
    EXPECT_TRUE(fs::exists(dir.path() / "outside" / "kept"));  // links are not followed
    // A missing tree succeeds with a count of 0.
    EXPECT_TRUE(RemoveTreeHost(P("t"), count));
    EXPECT_EQ(count, 0u);
}

// An open file blocks removing it, removing its tree and renaming it with a sharing violation;
// renaming its folder fails with kErrAccessDenied instead.
TEST_F(PlatformFiles, OpenFilesBlockRemovalAndRenaming) {
    fs::create_directory(dir.path() / "d");
    WriteText(dir.path() / "d" / "open.txt", "x");
    Handle h(CreateFileHost(P("d/open.txt"), kGenericRead, kShareRead, kOpenExisting));
    ASSERT_TRUE(h.ok());
    bool removed = false;
    EXPECT_FALSE(RemoveHost(P("d/open.txt"), removed));
    EXPECT_EQ(GetLastError(), kErrSharingViolation);
    uint64_t count = 0;
    EXPECT_FALSE(RemoveTreeHost(P("d"), count));
    EXPECT_EQ(GetLastError(), kErrSharingViolation);
    EXPECT_FALSE(RenameHost(P("d/open.txt"), P("d/moved.txt")));
    EXPECT_EQ(GetLastError(), kErrSharingViolation);
    EXPECT_FALSE(RenameHost(P("d"), P("e")));
    EXPECT_EQ(GetLastError(), kErrAccessDenied);
    EXPECT_TRUE(fs::exists(dir.path() / "d" / "open.txt"));

    // The handle is closed by hand and cleared so the folder can be renamed and the destructor
    // does nothing.
    CloseHandle(h.h);
    h.h = InvalidFileHandle();
    EXPECT_TRUE(RenameHost(P("d"), P("e")));
}

TEST_F(PlatformFiles, Rename) {
    WriteText(dir.path() / "a.txt", "a");
    WriteText(dir.path() / "b.txt", "b");
    fs::create_directory(dir.path() / "f");
    fs::create_directory(dir.path() / "g");
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        uint32_t error;
    } cases[] = {
        {"missing source", "none.txt", "x.txt", kErrFileNotFound},
        {"missing source folder", "no/none.txt", "x.txt", kErrPathNotFound},
        {"missing target folder", "a.txt", "no/x.txt", kErrPathNotFound},
        {"file onto folder", "a.txt", "f", kErrAccessDenied},
        {"folder onto file", "f", "a.txt", kErrAccessDenied},
        {"folder onto folder", "f", "g", kErrAccessDenied},
        {"folder into itself", "f", "f/inner", kErrInvalidParameter},
        {"file onto file replaces", "b.txt", "a.txt", 0},
        {"folder renamed", "g", "h", 0},
    };
    // The cases share the folder state in order: earlier failures leave a.txt, f and g in place,
    // so b.txt can replace a.txt and g can become h.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = RenameHost(P(c.from), P(c.to));
        EXPECT_EQ(ok, c.error == 0);
        if (!ok) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    EXPECT_EQ(ReadText(dir.path() / "a.txt"), "b");
    EXPECT_TRUE(fs::is_directory(dir.path() / "h"));

    WriteText(dir.path() / "c.txt", "c");
    MakeReadOnly(dir.path() / "a.txt");
    // A read-only target cannot be replaced by a rename.
    EXPECT_FALSE(RenameHost(P("c.txt"), P("a.txt")));
    EXPECT_EQ(GetLastError(), kErrAccessDenied);
}

// The listing includes hidden names but, as the expected set shows, no "." or ".." entries; the
// end is reported as false with kErrNoMoreFiles.
TEST_F(PlatformFiles, FolderListing) {
    EXPECT_EQ(OpenFolderListingHost(P("missing")), nullptr);
    EXPECT_EQ(GetLastError(), kErrPathNotFound);
    WriteText(dir.path() / "file", "");
    EXPECT_EQ(OpenFolderListingHost(P("file")), nullptr);
    EXPECT_EQ(GetLastError(), kErrDirectory);

    fs::create_directory(dir.path() / ".hidden");
    FolderListing l = OpenFolderListingHost(dir.str());
    ASSERT_NE(l, nullptr);
    std::set<std::string> names;
    std::string name;
    while (NextFolderEntry(l, name)) names.insert(name);
    EXPECT_EQ(GetLastError(), kErrNoMoreFiles);
    CloseFolderListing(l);
    // Closing a null listing is accepted.
    CloseFolderListing(nullptr);
    EXPECT_EQ(names, (std::set<std::string>{".hidden", "file"}));
}

TEST_F(PlatformFiles, WindowsPathsGoThroughTheDriveMap) {
    // The platform layer maps drive C to drive_c under KORVEL_SYSTEM_ROOT, and backslashes and
    // forward slashes are both accepted.
    setenv("KORVEL_SYSTEM_ROOT", dir.str().c_str(), 1);
    fs::create_directories(dir.path() / "drive_c" / "w");
    {
        Handle h(CreateFile(u"C:\\w\\f.txt", kGenericWrite, kShareNone, kCreateNew));
        ASSERT_TRUE(h.ok());
        uint64_t n = 0;
        ASSERT_TRUE(WriteFile(h.h, "win", 3, n));
    }
    EXPECT_EQ(ReadText(dir.path() / "drive_c" / "w" / "f.txt"), "win");
    // A '|' in a name is rejected with kErrInvalidName.
    EXPECT_FALSE(Handle(CreateFile(u"C:\\w\\a|b", kGenericWrite, kShareNone, kCreateNew)).ok());
    EXPECT_EQ(GetLastError(), kErrInvalidName);

    EXPECT_TRUE(CreateDirectory(u"C:/w/sub"));
    EXPECT_TRUE(CopyFile(u"C:\\w\\f.txt", u"C:\\w\\sub\\g.txt", true));
    EXPECT_TRUE(Rename(u"C:\\w\\sub\\g.txt", u"C:\\w\\sub\\h.txt"));
    EXPECT_EQ(ReadText(dir.path() / "drive_c" / "w" / "sub" / "h.txt"), "win");

    std::u16string temp;
    uint32_t n = GetTempFileName(u"C:\\w\\sub", u"TD", 0, temp);
    ASSERT_NE(n, 0u);
    char want[64];
    std::snprintf(want, sizeof want, "C:\\w\\sub\\TD%X.tmp", n);
    EXPECT_EQ(std::string(temp.begin(), temp.end()), want);

    FolderListing l = OpenFolderListing(u"C:\\w\\sub");
    ASSERT_NE(l, nullptr);
    int count = 0;
    std::string name;
    while (NextFolderEntry(l, name)) ++count;
    CloseFolderListing(l);
    // The two entries are h.txt and the temporary file.
    EXPECT_EQ(count, 2);

    bool removed = false;
    EXPECT_TRUE(Remove(u"C:\\w\\f.txt", removed));
    EXPECT_TRUE(removed);
    uint64_t all = 0;
    EXPECT_TRUE(RemoveTree(u"C:\\w", all));
    // Four entries go: w, sub, h.txt and the temporary file, since f.txt was removed just before.
    EXPECT_EQ(all, 4u);
    // The variable is cleared so later tests are not mapped.
    unsetenv("KORVEL_SYSTEM_ROOT");
}

TEST_F(PlatformFiles, HandlesAcrossThreads) {
    WriteText(dir.path() / "t.txt", "0123456789");
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < 4; ++i) {
        // Four threads each run 50 open-read-close cycles with read sharing; any failed step adds
        // to the atomic counter, and the test expects none.
        threads.emplace_back([&] {
            for (int k = 0; k < 50; ++k) {
                FileHandle h = CreateFileHost(P("t.txt"), kGenericRead, kShareRead, kOpenExisting);
                char buf[10];
                uint64_t n = 0;
                if (h == InvalidFileHandle() || !ReadFile(h, buf, 10, n) || n != 10 || !CloseHandle(h)) ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
