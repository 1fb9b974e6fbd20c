// Tests of the file-mapped memory objects: reading a file through the mapping, creating
// and writing one, the failures that throw, and a file too large for the address space.
#include "library32/Utils/KCStFileMemObj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <boost/interprocess/exceptions.hpp>

#include "tests/library32/Library32TestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using kvKorvel::FM::KCStPath;
using kvKorvel::Utils::KCStFileReadMemObj;
using kvKorvel::Utils::KCStFileWriteMemObj;
using boost::interprocess::interprocess_exception;

// Copies exactly GetPtrSize() bytes into a string, so embedded NUL bytes are kept and compared
// instead of ending the text.
std::string Bytes(const kvKorvel::Utils::KCStConstMemObj& m) {
    return std::string(static_cast<const char*>(m.GetPtr()), static_cast<size_t>(m.GetPtrSize()));
}

TEST(KCStFileReadMemObj, MapsTheWholeFile) {
    kvtest::ScopedSystemRoot root;
    // The explicit length 12 keeps the NUL after "binary" and the final 0xff byte; the loop then
    // appends 5000 more bytes, giving 5012 bytes that the mapping must return unchanged.
    std::string content("binary\0data\xff", 12);
    for (int i = 0; i < 5000; ++i)
        content += static_cast<char>(i * 7);
    kvtest::WriteWholeFile(root.DriveC() / "data" / "in.bin", content);
    KCStPath path(R"(C:\data\in.bin)", false);
    KCStFileReadMemObj mapped(path);
    ASSERT_NE(mapped.GetPtr(), nullptr);
    EXPECT_EQ(mapped.GetPtrSize(), content.size());
    EXPECT_FALSE(mapped.Empty());
    EXPECT_EQ(Bytes(mapped), content);
}

TEST(KCStFileReadMemObj, FilesThatCannotBeMappedThrow) {
    kvtest::ScopedSystemRoot root;
    // An existing but zero-length file is expected to throw just like a missing one.
    kvtest::WriteWholeFile(root.DriveC() / "empty.bin", "");
    fs::create_directories(root.DriveC() / "folder");
    struct Case {
        const char* what;
        KCStPath path;
    } cases[] = {
        {"missing file", KCStPath(R"(C:\missing.bin)", false)},
        {"empty file", KCStPath(R"(C:\empty.bin)", false)},
        {"folder", KCStPath(R"(C:\folder)", false)},
        {"no path", KCStPath()},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The object is declared inside the macro, so only its construction must throw;
        // SCOPED_TRACE names the failing case in the report.
        EXPECT_THROW(KCStFileReadMemObj mapped(c.path), interprocess_exception);
    }
}

// A file beyond 4 GB: the size is read with 64-bit offsets everywhere; a 32-bit process
// cannot map it whole and refuses instead of mapping a cut length.
TEST(KCStFileReadMemObj, FileLargerThanTheAddressSpace) {
    kvtest::ScopedSystemRoot root;
    const fs::path host = root.DriveC() / "huge.bin";
    kvtest::WriteWholeFile(host, "start");
    // (5 << 30) + 17 is 5368709137 bytes, more than 4294967296, so a 32-bit size would wrap;
    // resize_file only extends the length.
    const unsigned long long size = (5ULL << 30) + 17;  // sparse: nothing is written
    fs::resize_file(host, size);
    KCStPath path(R"(C:\huge.bin)", false);
    // GetFileSize must report the full 64-bit value, not a wrapped one.
    EXPECT_EQ(path.GetFileSize(), size);
    // Chooses by the width of size_t in this build: a 32-bit build must throw, and a 64-bit build
    // must map the whole length and still see the five bytes written first.
    if (sizeof(std::size_t) < 8) {
        EXPECT_THROW(KCStFileReadMemObj mapped(path), interprocess_exception);
    } else {
        KCStFileReadMemObj mapped(path);
        EXPECT_EQ(mapped.GetPtrSize(), size);
        EXPECT_EQ(std::memcmp(mapped.GetPtr(), "start", 5), 0);
    }
}

TEST(KCStFileWriteMemObj, CreatesTheFileAtItsSizeAndKeepsWhatIsWritten) {
    kvtest::ScopedSystemRoot root;
    fs::create_directories(root.DriveC() / "out");
    const fs::path host = root.DriveC() / "out" / "new" / "w.bin";  // the folder "new" is made
    KCStPath path(R"(C:\out\new\w.bin)", false);
    {
        // The inner scope ends the mapping before the host file is read back below.
        KCStFileWriteMemObj mapped(path, 10000);
        ASSERT_NE(mapped.GetPtr(), nullptr);
        ASSERT_EQ(mapped.GetPtrSize(), 10000u);
        // A new file's mapping must read as all zeros.
        EXPECT_EQ(Bytes(mapped), std::string(10000, '\0'));
        std::memcpy(mapped.GetPtr(), "head", 4);
        std::memcpy(static_cast<char*>(mapped.GetPtr()) + 9996, "tail", 4);
        // The file already has its full length while it is still mapped.
        EXPECT_EQ(fs::file_size(host), 10000u);
    }
    const std::string written = kvtest::ReadWholeFile(host);
    ASSERT_EQ(written.size(), 10000u);
    EXPECT_EQ(written.substr(0, 4), "head");
    EXPECT_EQ(written.substr(9996), "tail");
    // The 9992 bytes between "head" (0 to 3) and "tail" (9996 to 9999) must still be zero: 10000 −
    // 4 − 4 = 9992.
    EXPECT_EQ(written.substr(4, 9992), std::string(9992, '\0'));

    // The written file reads back through a read mapping.
    KCStFileReadMemObj back(path);
    EXPECT_EQ(Bytes(back), written);
}

TEST(KCStFileWriteMemObj, AnExistingLargerFileIsCutAndZeroFilled) {
    kvtest::ScopedSystemRoot root;
    const fs::path host = root.DriveC() / "data" / "old.bin";
    kvtest::WriteWholeFile(host, std::string(20000, 'x'));
    KCStPath path(R"(C:\data\old.bin)", false);
    { KCStFileWriteMemObj mapped(path, 4096); }
    // The mapping above is created and destroyed at once, and the 20000-byte file of 'x' must come
    // out 4096 bytes long with none of its old bytes left.
    EXPECT_EQ(fs::file_size(host), 4096u);
    EXPECT_EQ(kvtest::ReadWholeFile(host), std::string(4096, '\0'));
}

TEST(KCStFileWriteMemObj, FailuresThrow) {
    kvtest::ScopedSystemRoot root;
    kvtest::WriteWholeFile(root.DriveC() / "plain.txt", "a file, not a folder");
    fs::create_directories(root.DriveC() / "folder");
    struct Case {
        const char* what;
        KCStPath path;
        unsigned size;
    } cases[] = {
        {"size 0", KCStPath(R"(C:\zero.bin)", false), 0},
        {"parent is a file", KCStPath(R"(C:\plain.txt\x.bin)", false), 16},
        {"a folder", KCStPath(R"(C:\folder)", false), 16},
        {"no path", KCStPath(), 16},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(KCStFileWriteMemObj mapped(c.path, c.size), interprocess_exception);
    }
    // The failed case that used plain.txt as a folder must leave that file's contents untouched.
    EXPECT_EQ(kvtest::ReadWholeFile(root.DriveC() / "plain.txt"), "a file, not a folder");
}

}  // namespace
