// tests/foundation/FM/KCStFile_test.cpp: open-file references, the file classes, whole-file
// helpers and temporary files.
#include "foundation/FM/KCStFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/Drives.h"
#include "platform/Files.h"
#include "tests/foundation/FM/FileTestRoot.h"

namespace {

using namespace kvKorvel;
using namespace kvKorvel::FM;
using kvtest::FileTestRoot;

using FMOpenFiles = FileTestRoot;

// Closes a reference at the end of a scope.
struct Open {
    // Starts at the invalid marker, so the destructor closes only what an open call made valid.
    KTOpenFileType* f = GetInvalidOpenFileRef();
    ~Open() {
        if (IsValidOpenFileRef(f)) CloseFile(f);
    }
};

TEST_F(FMOpenFiles, References) {
    // nullptr counts as a valid reference while the invalid marker does not, which is why the
    // result checks below can tell whether a failing call wrote the marker.
    EXPECT_TRUE(IsValidOpenFileRef(nullptr));
    EXPECT_FALSE(IsValidOpenFileRef(GetInvalidOpenFileRef()));
    KTOpenFileType* f = GetInvalidOpenFileRef();
    // Closing the marker is refused with eFMIllegalOpenFileRef, and the reference stays invalid.
    EXPECT_EQ(CloseFile(f), eFMIllegalOpenFileRef);
    EXPECT_FALSE(IsValidOpenFileRef(f));

    Write("a.txt", "x");
    KCStPath p = Path("a.txt");
    ASSERT_EQ(OpenFile(p.GetPathRef(), eReadPermition, f), eNoErr);
    EXPECT_TRUE(IsValidOpenFileRef(f));
    EXPECT_EQ(CloseFile(f), eNoErr);
    // A successful close resets the reference to the invalid marker, and no platform handle is
    // left open.
    EXPECT_FALSE(IsValidOpenFileRef(f));
    EXPECT_EQ(kvplat::TestOpenHandleCount(), 0);
}

// Each case makes a file with CreateAFile or opens one with OpenFile. Creating makes missing
// folders, even down from a drive root, but an absent drive gives eFMFileNotFound; folders, an
// existing file under eCreateNew, and missing files all fail.
TEST_F(FMOpenFiles, CreateAndOpenResults) {
    std::filesystem::create_directory(Host("folder"));
    Write("old.txt", "old");
    struct Case {
        const char* name;
        const char* path;  // Windows text
        bool create;       // CreateAFile, else OpenFile
        int flags;
        int permission;
        int code;
    } cases[] = {
        {"parents are made", "C:\\t\\a\\b\\c.txt", true, eOpenOrCreate, eWritePermition, eNoErr},
        {"file directly in a drive root", "C:\\c.txt", true, eCreateAlways, eWritePermition, eNoErr},
        {"new folders under a drive root", "C:\\new\\deeper\\c.txt", true, eCreateAlways, eWritePermition, eNoErr},
        {"drive that is not there", "Q:\\c.txt", true, eCreateAlways, eWritePermition, eFMFileNotFound},
        {"folder on a drive that is not there", "Q:\\new\\c.txt", true, eCreateAlways, eWritePermition,
         eFMFileNotFound},
        {"create new on an existing file", "C:\\t\\old.txt", true, eCreateNew, eReadWritePermition, eGenericErr},
        {"no disposition", "C:\\t\\n.txt", true, 7, eWritePermition, eGenericErr},
        {"create a folder's path", "C:\\t\\folder", true, eOpenOrCreate, eReadPermition, eGenericErr},
        {"open a folder", "C:\\t\\folder", false, 0, eReadPermition, eGenericErr},
        {"open a missing file", "C:\\t\\none.txt", false, 0, eReadPermition, eFMFileNotFound},
        {"open in a missing folder", "C:\\t\\no\\none.txt", false, 0, eReadPermition, eFMFileNotFound},
        {"open existing", "C:\\t\\old.txt", false, 0, eReadWritePermition, eNoErr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KCStPath p(c.path, false);
        Open o;
        // Reset to nullptr, which counts as valid, so the check below shows that a failing call
        // replaces it with the invalid marker and a successful one leaves a valid reference.
        o.f = nullptr;
        int r = c.create ? CreateAFile(p.GetPathRef(), KECreateFlags(c.flags), KEPermitions(c.permission), o.f, 0644)
                         : OpenFile(p.GetPathRef(), KEPermitions(c.permission), o.f);
        EXPECT_EQ(r, c.code);
        EXPECT_EQ(IsValidOpenFileRef(o.f), c.code == eNoErr);
    }
    // The created files exist on the host, drive Q: got no folder, and old.txt kept its bytes
    // through both the refused eCreateNew and the successful open.
    EXPECT_TRUE(std::filesystem::is_regular_file(Host("a/b/c.txt")));
    EXPECT_TRUE(std::filesystem::is_regular_file(Root() / "drive_c" / "c.txt"));
    EXPECT_TRUE(std::filesystem::is_regular_file(Root() / "drive_c" / "new" / "deeper" / "c.txt"));
    EXPECT_FALSE(std::filesystem::exists(Root() / "drive_q"));
    EXPECT_EQ(Read("old.txt"), "old");

    KTOpenFileType* f = nullptr;
    // A null path gives eMemNullPointer, and the output is set to the invalid marker.
    EXPECT_EQ(CreateAFile(nullptr, eCreateAlways, eWritePermition, f, 0644), eMemNullPointer);
    EXPECT_FALSE(IsValidOpenFileRef(f));
    f = nullptr;
    EXPECT_EQ(OpenFile(nullptr, eReadPermition, f), eMemNullPointer);
    EXPECT_FALSE(IsValidOpenFileRef(f));
}

// The second opener is refused with -2014 whenever either side writes; two readers share the file,
// whether the first one opened it or created it.
TEST_F(FMOpenFiles, SharingBetweenOpeners) {
    Write("s.txt", "shared");
    KCStPath p = Path("s.txt");
    struct Case {
        const char* name;
        bool firstCreate;
        int first, second;  // permissions; the second is always OpenFile
        bool conflict;
    } cases[] = {
        {"two readers", false, eReadPermition, eReadPermition, false},
        {"reader after a created reader", true, eReadPermition, eReadPermition, false},
        {"writer after a reader", false, eReadPermition, eWritePermition, true},
        {"reader after a writer", false, eWritePermition, eReadPermition, true},
        {"reader after a created writer", true, eWritePermition, eReadPermition, true},
        // The first shares reading, but the reader would have to share the first's writing.
        {"reader after a created reader-writer", true, eReadWritePermition, eReadPermition, true},
        {"two reader-writers", false, eReadWritePermition, eReadWritePermition, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both objects are destroyed at the end of each iteration, so every case starts with no
        // handle open on s.txt.
        Open a, b;
        ASSERT_EQ(c.firstCreate ? CreateAFile(p.GetPathRef(), eOpenOrCreate, KEPermitions(c.first), a.f, 0644)
                                : OpenFile(p.GetPathRef(), KEPermitions(c.first), a.f),
                  eNoErr);
        EXPECT_EQ(OpenFile(p.GetPathRef(), KEPermitions(c.second), b.f), c.conflict ? -2014 : eNoErr);
    }
    // Makes the platform fail the next open with a sharing violation; OpenFile reports it as
    // -2014, the same code as the real conflicts above.
    kvplat::TestFailNextOpens(kvplat::kErrSharingViolation, 1);
    Open o;
    EXPECT_EQ(OpenFile(p.GetPathRef(), eReadPermition, o.f), -2014);
}

// Write-only opens start at the end: "old" plus "1" plus "2" gives "old12", and a write-only
// KCStFileCreate with eOpenOrCreate appends "3" as well.
TEST_F(FMOpenFiles, WritePermissionAppends) {
    Write("w.txt", "old");
    KCStPath p = Path("w.txt");
    {
        KCStFileWrite w(p);
        ASSERT_TRUE(w.IsValid());
        EXPECT_EQ(w.WriteFromString(std::string("1")), eNoErr);
        EXPECT_EQ(w.WriteFromString("2"), eNoErr);
    }
    EXPECT_EQ(Read("w.txt"), "old12");
    {
        KCStFileCreate c(p, eOpenOrCreate, eWritePermition, 0644);
        ASSERT_TRUE(c.IsValid());
        KCFixedString<15> text("3");
        EXPECT_EQ(c.WriteFromString(text), eNoErr);
    }
    EXPECT_EQ(Read("w.txt"), "old123");
    {
        KCStFileCreate c(p, eOpenOrCreate, eReadWritePermition, 0644);  // starts at the beginning
        EXPECT_EQ(c.GetCursor(), 0);
        // From the cursor at 0, "X" overwrites the first byte: "old123" becomes "Xld123".
        EXPECT_EQ(c.WriteFromString("X"), eNoErr);
    }
    EXPECT_EQ(Read("w.txt"), "Xld123");
    {
        // eCreateAlways truncates, so only "new" is left.
        KCStFileCreate c(p, eCreateAlways, eWritePermition, 0644);
        EXPECT_EQ(c.WriteFromString("new"), eNoErr);
    }
    EXPECT_EQ(Read("w.txt"), "new");

    // KCStFileWrite does not create a missing file; it keeps eFMFileNotFound and the path text for
    // later reporting.
    KCStFileWrite missing(Path("none.txt"));
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.GetError(), eFMFileNotFound);
    EXPECT_STREQ(missing.GetPathText().c_str(), "C:\\t\\none.txt");
    EXPECT_EQ(missing.WriteFromString("x"), eFMIllegalOpenFileRef);  // no check of IsValid first
    EXPECT_FALSE(std::filesystem::exists(Host("none.txt")));
}

// With a null text nothing is written and the stored error comes back; clearing that error then
// shows the file is still empty.
TEST_F(FMOpenFiles, NullTextWritesNothing) {
    KCStFileCreate c(Path("n.txt"), eCreateAlways, eWritePermition, 0644);
    c.SetError(-123);  // the code of an earlier operation comes back unchanged
    EXPECT_EQ(c.WriteFromString(static_cast<const char*>(nullptr)), -123);
    c.SetError(eNoErr);
    EXPECT_EQ(c.GetFileSize(), 0u);
}

TEST_F(FMOpenFiles, CursorAndSize) {
    // The position mode is checked before the reference, so mode 3 gives eFMWrongParameters even
    // on the invalid marker.
    EXPECT_EQ(SetFileCursor(GetInvalidOpenFileRef(), 0, KEPositionMode(3)), eFMWrongParameters);
    EXPECT_EQ(SetFileCursor(GetInvalidOpenFileRef(), 0, eFromStart), eFMIllegalOpenFileRef);
    long cursor = 5;
    unsigned long long size = 5, n = 0;
    EXPECT_EQ(GetFileCursor(GetInvalidOpenFileRef(), cursor), eFMIllegalOpenFileRef);
    EXPECT_EQ(GetFileSizeFromOpenFileRef(GetInvalidOpenFileRef(), size), eFMIllegalOpenFileRef);
    // The failed size query left the output at its earlier value of 5.
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(SetFileSize(GetInvalidOpenFileRef(), 1), eFMIllegalOpenFileRef);
    EXPECT_EQ(ReadFromFile(GetInvalidOpenFileRef(), &cursor, 1, n), eFMIllegalOpenFileRef);
    EXPECT_EQ(WriteToFile(GetInvalidOpenFileRef(), &cursor, 1, n), eFMIllegalOpenFileRef);
    EXPECT_EQ(FlushFileBuffers(GetInvalidOpenFileRef()), -2013);  // the system's invalid handle

    KCStPath p = Path("c.bin");
    Open o;
    ASSERT_EQ(CreateAFile(p.GetPathRef(), eCreateAlways, eReadWritePermition, o.f, 0644), eNoErr);
    // Extending the file to 10 bytes leaves the cursor at 10; then 4 back from the end gives 6,
    // and 1 forward from there gives 7.
    EXPECT_EQ(SetFileSize(o.f, 10), eNoErr);
    EXPECT_EQ(GetFileSizeFromOpenFileRef(o.f, size), eNoErr);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(GetFileCursor(o.f, cursor), eNoErr);
    EXPECT_EQ(cursor, 10);
    EXPECT_EQ(SetFileCursor(o.f, -4, eFromEnd), eNoErr);
    EXPECT_EQ(SetFileCursor(o.f, 1, eFromCurrent), eNoErr);
    EXPECT_EQ(GetFileCursor(o.f, cursor), eNoErr);
    EXPECT_EQ(cursor, 7);
    // A seek before the start fails, and the cursor stays at 7, as the check further down shows.
    EXPECT_EQ(SetFileCursor(o.f, -1, eFromStart), eGenericErr);  // before the beginning
    if constexpr (sizeof(long) > 4) {  // a distance beyond 32 bits, where long can carry one
        // 0x100000000 is 2^32, one past the largest 32-bit distance, and is refused with
        // eFMWrongParameters.
        EXPECT_EQ(SetFileCursor(o.f, static_cast<long>(0x100000000LL), eFromStart), eFMWrongParameters);
    }
    EXPECT_EQ(GetFileCursor(o.f, cursor), eNoErr);
    EXPECT_EQ(cursor, 7);
    // The file shrinks to 3 bytes even though the cursor is at 7.
    EXPECT_EQ(SetFileSize(o.f, 3), eNoErr);
    EXPECT_EQ(GetFileSizeFromOpenFileRef(o.f, size), eNoErr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(FlushFileBuffers(o.f), eNoErr);
}

// The read appends as many bytes as the file holds, read from the cursor: "ab" plus "cd". At the
// end of the file the two appended bytes stay zero, and from cursor 1 the block holds "d" and a
// zero.
TEST_F(FMOpenFiles, ReadToStdStringAppends) {
    Write("cd.txt", "cd");
    KCStFileRead r(Path("cd.txt"));
    ASSERT_TRUE(r.IsValid());
    std::string text = "ab";
    EXPECT_EQ(r.ReadToStdString(text), eNoErr);
    EXPECT_EQ(text, "abcd");
    // From the end of the file nothing comes back: the tail stays zero.
    std::string more = "x";
    EXPECT_EQ(r.ReadToStdString(more), eNoErr);
    EXPECT_EQ(more, std::string("x\0\0", 3));
    r.SetCursor(1, eFromStart);
    Utils::KCStMemObj block;
    EXPECT_EQ(r.ReadToKCStMemObj(block), eNoErr);
    ASSERT_EQ(block.GetPtrSize(), 2u);
    EXPECT_EQ(std::memcmp(block.GetPtr(), "d\0", 2), 0);
}

// A failed read of a missing file keeps the earlier bytes ("keep"), an empty file gives a size of
// 0, and a write makes missing parent folders and keeps embedded zero bytes.
TEST_F(FMOpenFiles, WholeFileHelpers) {
    Utils::KCStMemObj data("keep", 4);
    EXPECT_EQ(ReadFileToKCStMemObj(Path("none.bin"), data), eFMFileNotFound);
    ASSERT_EQ(data.GetPtrSize(), 4u);
    EXPECT_EQ(std::memcmp(data.GetPtr(), "keep", 4), 0);

    Write("empty.bin", "");
    EXPECT_EQ(ReadFileToKCStMemObj(Path("empty.bin"), data), eNoErr);
    EXPECT_EQ(data.GetPtrSize(), 0u);

    Utils::KCStMemObj out("bytes\0here", 10);
    EXPECT_EQ(WriteFileFromKCStMemObj(Path("deep/er/w.bin"), out), eNoErr);
    EXPECT_EQ(Read("deep/er/w.bin"), std::string("bytes\0here", 10));
    EXPECT_EQ(ReadFileToKCStMemObj(Path("deep/er/w.bin"), data), eNoErr);
    EXPECT_TRUE(data == out);

#if KV_BUILD == 15
    // Appending to a missing file creates it together with its folder. ReadFileToStdString appends
    // to the text it is given (">" plus "onetwo"), and a failed read leaves that text unchanged.
    EXPECT_EQ(WriteStringToFile(Path("s.txt"), "one"), eNoErr);
    EXPECT_EQ(AppendStringToFile(Path("s.txt"), "two"), eNoErr);
    EXPECT_EQ(AppendStringToFile(Path("new/s.txt"), "made"), eNoErr);
    EXPECT_EQ(WriteBufferToFile(Path("b.bin"), "a\0b", 3), eNoErr);
    std::string text = ">";
    EXPECT_EQ(ReadFileToStdString(Path("s.txt"), text), eNoErr);
    EXPECT_EQ(text, ">onetwo");
    EXPECT_EQ(ReadFileToStdString(Path("none.txt"), text), eFMFileNotFound);
    EXPECT_EQ(text, ">onetwo");
    EXPECT_EQ(Read("new/s.txt"), "made");
    EXPECT_EQ(Read("b.bin"), std::string("a\0b", 3));
#endif
}

// Whole-file reads once returned 0 with a tail that was never read when the file shrank
// between the size query and the read.
#if KV_BUILD == 15
// ".." in the folder or the name used to write outside the desktop.
TEST_F(FMOpenFiles, DesktopFilesStayOnTheDesktop) {
    // The desktop is C:\Users\<user name>\Desktop under the system root. Any ".." in the folder or
    // in the name, with either separator, is refused with eFMWrongParameters.
    const std::filesystem::path desktop = Root() / "drive_c" / "Users" / kvplat::UserName() / "Desktop";
    std::filesystem::create_directories(desktop);
    struct Case {
        const char* folder;
        const char* name;
        int code;
        const char* where;  // below the desktop
    } cases[] = {
        {"notes", "a.txt", eNoErr, "notes/a.txt"},
        {"", "b.txt", eNoErr, "b.txt"},
        {"notes", "sub\\c.txt", eNoErr, "notes/sub/c.txt"},
        {"..", "d.txt", eFMWrongParameters, ""},
        {"notes\\..\\..", "e.txt", eFMWrongParameters, ""},
        {"notes", "..\\..\\f.txt", eFMWrongParameters, ""},
        {"notes", "../../../../g.txt", eFMWrongParameters, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " + " + c.name);
        EXPECT_EQ(WriteStringToDesktopFile(c.folder, c.name, "text", false), c.code);
        const std::string name = c.name;
        // The name's last part after either separator; the whole root is searched for it below, so
        // a file written outside the desktop would still be found and its place relative to the
        // desktop reported.
        const std::string leaf = name.substr(name.find_last_of("/\\") + 1);
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::recursive_directory_iterator(Root()))
            if (e.path().filename() == leaf) found.push_back(e.path().lexically_relative(desktop).generic_string());
        if (c.code == eNoErr)
            EXPECT_EQ(found, std::vector<std::string>{c.where});
        else
            EXPECT_TRUE(found.empty()) << found.front();
    }
}
#endif

// The platform hook cuts the next read to 4 bytes: the whole-file read then reports eFMReadFailed,
// and data holds only the 4 bytes that arrived.
TEST_F(FMOpenFiles, ShortWholeFileReadIsAnError) {
    Write("shrink.txt", "0123456789");
    Utils::KCStMemObj data;
    kvplat::TestShortenNextReads(4, 1);
    EXPECT_EQ(ReadFileToKCStMemObj(Path("shrink.txt"), data), eFMReadFailed);
    EXPECT_EQ(data.GetPtrSize(), 4u);

    KCStPath p = Path("shrink.txt");
    Open o;
    ASSERT_EQ(OpenFile(p.GetPathRef(), eReadPermition, o.f), eNoErr);
    kvplat::TestShortenNextReads(6, 1);
    EXPECT_EQ(ReadTheWholeFile(o.f, data), eFMReadFailed);
    EXPECT_EQ(data.GetPtrSize(), 6u);
    // With the hook spent, the same reference reads all 10 bytes, which also shows that the
    // whole-file read starts from the beginning again.
    EXPECT_EQ(ReadTheWholeFile(o.f, data), eNoErr);
    EXPECT_EQ(data.GetPtrSize(), 10u);
#if KV_BUILD == 15
    std::string text = "x";
    kvplat::TestShortenNextReads(3, 1);
    EXPECT_EQ(ReadFileToStdString(Path("shrink.txt"), text), eFMReadFailed);
    // Only 3 bytes arrive, so "x" becomes "x012" and the call reports eFMReadFailed.
    EXPECT_EQ(text, "x012");
#endif
}

// The cursor is moved to 4, yet all 6 bytes come back; an empty file gives eMemNewFailed here,
// while ReadFileToKCStMemObj above returned eNoErr with size 0.
TEST_F(FMOpenFiles, ReadTheWholeFileStartsAtTheBeginning) {
    Write("whole.txt", "abcdef");
    KCStPath p = Path("whole.txt");
    Open o;
    ASSERT_EQ(OpenFile(p.GetPathRef(), eReadPermition, o.f), eNoErr);
    ASSERT_EQ(SetFileCursor(o.f, 4, eFromStart), eNoErr);
    Utils::KCStMemObj data;
    ASSERT_EQ(ReadTheWholeFile(o.f, data), eNoErr);
    ASSERT_EQ(data.GetPtrSize(), 6u);
    EXPECT_EQ(std::memcmp(data.GetPtr(), "abcdef", 6), 0);

    Write("empty.txt", "");
    KCStPath e = Path("empty.txt");
    Open empty;
    ASSERT_EQ(OpenFile(e.GetPathRef(), eReadPermition, empty.f), eNoErr);
    EXPECT_EQ(ReadTheWholeFile(empty.f, data), eMemNewFailed);
}

// Only an existing regular file with write permission counts as writable. The check neither
// creates a missing file nor leaves a handle open.
TEST_F(FMOpenFiles, IsWritable) {
    Write("rw.txt", "");
    Write("ro.txt", "");
    MakeReadOnly("ro.txt");
    std::filesystem::create_directory(Host("dir"));
    struct Case {
        const char* rel;
        bool writable;
    } cases[] = {{"rw.txt", true}, {"ro.txt", false}, {"none.txt", false}, {"dir", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rel);
        KCStPath p = Path(c.rel);
        EXPECT_EQ(IsWritable(p.GetPathRef()), c.writable);
        EXPECT_EQ(p.IsWritable(), c.writable);
    }
    EXPECT_FALSE(IsWritable(nullptr));
    EXPECT_FALSE(std::filesystem::exists(Host("none.txt")));
    EXPECT_EQ(kvplat::TestOpenHandleCount(), 0);
}

// Temporary files are named "TD", one to four hex digits, and ".tmp", inside the given folder,
// which is created if missing; the returned reference is open for reading and writing.
TEST_F(FMOpenFiles, TemporaryFiles) {
    KCStPath folder = Path("temp/here");
    KTOpenFileType* f = nullptr;
    KTPathType* made = nullptr;
    ASSERT_EQ(CreateTempFile(folder.GetPathRef(), f, made), eNoErr);
    KCFixedString<1023> text;
    GetPathAsString(made, text);
    EXPECT_TRUE(std::regex_match(text.c_str(), std::regex(R"(C:\\t\\temp\\here\\TD[0-9A-F]{1,4}\.tmp)")))
        << text.c_str();
    unsigned long long n = 0;
    EXPECT_EQ(WriteToFile(f, "tmp", 3, n), eNoErr);
    EXPECT_EQ(SetFileCursor(f, 0, eFromStart), eNoErr);
    char back[3] = {};
    EXPECT_EQ(ReadFromFile(f, back, 3, n), eNoErr);
    EXPECT_EQ(std::string(back, 3), "tmp");
    EXPECT_EQ(CloseFile(f), eNoErr);
    DisposePathRef(made);

    // Without a folder, the file goes into the user domain's temporary folder.
    ASSERT_EQ(CreateTempFile(f, made), eNoErr);
    KTPathType* temp = nullptr;
    ASSERT_EQ(CreateSystemFolderPathRef(eUserDomain, eTemporaryFolder, temp), eNoErr);
    KCFixedString<1023> tempText, madeText;
    GetPathAsString(temp, tempText);
    GetPathAsString(made, madeText);
    std::string folderText = tempText.c_str(), file = madeText.c_str();
    if (folderText.size() >= 2 && folderText.compare(folderText.size() - 2, 2, "\\.") == 0)
        folderText.resize(folderText.size() - 2);  // the temporary folder's text may end in "\."
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(file.rfind(folderText + "\\TD", 0), 0u) << file;
    EXPECT_TRUE(std::regex_match(file.substr(folderText.size()), std::regex(R"(\\TD[0-9A-F]{1,4}\.tmp)"))) << file;
    EXPECT_TRUE(IsFile(made));
    CloseFile(f);
    DisposePathRef(made);
    DisposePathRef(temp);

    // Folders made down from a drive root; a drive that is not there gets nothing.
    struct Case {
        const char* folder;
        int code;
    } cases[] = {{"C:\\x\\y", eNoErr}, {"Q:\\x\\y", eFMFileNotFound}};
    // A folder on an absent drive gives eFMFileNotFound, an invalid reference and no path, and no
    // host folder is made for it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        f = nullptr;
        made = nullptr;
        EXPECT_EQ(CreateTempFile(KCStPath(c.folder, false).GetPathRef(), f, made), c.code);
        EXPECT_EQ(IsValidOpenFileRef(f), c.code == eNoErr);
        EXPECT_EQ(made != nullptr, c.code == eNoErr);
        if (made) {
            EXPECT_TRUE(IsFile(made));
            CloseFile(f);
            DisposePathRef(made);
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(Root() / "drive_c" / "x" / "y"));
    EXPECT_FALSE(std::filesystem::exists(Root() / "drive_q"));
}

// The file object holds one platform handle while it lives and releases it when it goes out of
// scope.
TEST_F(FMOpenFiles, ObjectsCloseTheirFiles) {
    Write("o.txt", "abc");
    {
        KCStFileRead r(Path("o.txt"));
        EXPECT_TRUE(r.IsValid());
        EXPECT_EQ(r.GetFileSize(), 3u);
        char buf[3];
        unsigned long long n = 0;
        EXPECT_EQ(r.Read(buf, 3, n), eNoErr);
        EXPECT_EQ(n, 3u);
        EXPECT_EQ(r.GetCursor(), 3);
        EXPECT_EQ(kvplat::TestOpenHandleCount(), 1);
    }
    EXPECT_EQ(kvplat::TestOpenHandleCount(), 0);
}

}  // namespace
