// tests/foundation/FM/FileOperations_test.cpp: making folders, deleting, moving and copying.
#include "foundation/FM/FileOperations.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/foundation/FM/FileTestRoot.h"

namespace {

using namespace kvKorvel;
using namespace kvKorvel::FM;
namespace fs = std::filesystem;

using FMFileOperations = kvtest::FileTestRoot;

// A file anywhere on the path gives eFMIsNotAFolder; missing folders are made all the way down,
// even from a drive root; a drive that is absent gives eFMFileNotFound and leaves no host folder
// behind.
TEST_F(FMFileOperations, CreateFolder) {
    Write("file.txt", "x");
    // Made directly on the host, so the first case meets a folder that the library did not create.
    fs::create_directory(Host("there"));
    struct Case {
        const char* name;
        const char* path;
        int code;
    } cases[] = {
        {"existing folder", "C:\\t\\there", eNoErr},
        {"existing file", "C:\\t\\file.txt", eFMIsNotAFolder},
        {"folder below a file", "C:\\t\\file.txt\\sub", eFMIsNotAFolder},
        {"missing parents", "C:\\t\\x\\y\\z", eNoErr},
        {"directly under a drive root", "C:\\New", eNoErr},
        {"missing folders down from a drive root", "C:\\Top\\Middle\\Deeper", eNoErr},
        {"on a drive that is not there", "Q:\\New\\Deeper", eFMFileNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CreateFolder(KCStPath(c.path, false)), c.code);
    }
    // On the host, drive C: is the folder drive_c under Root(), and C:\t is its t subfolder; drive
    // Q: would have been drive_q.
    EXPECT_TRUE(fs::is_directory(Host("x/y/z")));
    EXPECT_TRUE(fs::is_directory(Root() / "drive_c" / "New"));
    EXPECT_TRUE(fs::is_directory(Root() / "drive_c" / "Top" / "Middle" / "Deeper"));
    EXPECT_FALSE(fs::exists(Root() / "drive_q"));
    // A null reference and an empty KCStPath both give the same code as a missing path.
    EXPECT_EQ(CreateFolder(static_cast<KTPathType*>(nullptr)), eFMFileNotFound);
    EXPECT_EQ(CreateFolder(KCStPath()), eFMFileNotFound);
}

// A single delete refuses a missing object (eFMDeleteFailed) and a folder with contents
// (eGenericErr), while a file whose write permissions were removed is still deleted.
TEST_F(FMFileOperations, Delete) {
    Write("full/f.txt", "x");
    Write("ro.txt", "x");
    MakeReadOnly("ro.txt");
    EXPECT_EQ(DeleteFileSystemObject(Path("none")), eFMDeleteFailed);
    EXPECT_EQ(DeleteFileSystemObject(Path("full")), eGenericErr);  // not empty
    EXPECT_TRUE(fs::exists(Host("full/f.txt")));
    EXPECT_EQ(DeleteFileSystemObject(Path("ro.txt")), eNoErr);
    EXPECT_FALSE(fs::exists(Host("ro.txt")));
    EXPECT_EQ(DeleteFileSystemObject(static_cast<KTPathType*>(nullptr)), eMemNullPointer);
    EXPECT_EQ(DeleteFileSystemObjectRecursively(static_cast<KTPathType*>(nullptr)), eMemNullPointer);

    // A file in use is not removed, nor is the folder around it.
    {
        // While the reader holds f.txt open, both the single and the recursive delete fail with
        // eGenericErr and the file stays; leaving the scope closes it.
        KCStFileRead open(Path("full/f.txt"));
        ASSERT_TRUE(open.IsValid());
        EXPECT_EQ(DeleteFileSystemObject(Path("full/f.txt")), eGenericErr);
        EXPECT_EQ(DeleteFileSystemObjectRecursively(Path("full")), eGenericErr);
        EXPECT_TRUE(fs::exists(Host("full/f.txt")));
    }

    // With the reader closed, the recursive delete removes nested files and folders; a second call
    // on the removed folder reports eFMDeleteFailed.
    Write("full/sub/g.txt", "y");
    EXPECT_EQ(DeleteFileSystemObjectRecursively(Path("full")), eNoErr);
    EXPECT_FALSE(fs::exists(Host("full")));
    EXPECT_EQ(DeleteFileSystemObjectRecursively(Path("full")), eFMDeleteFailed);
}

// A drive root is no valid path; the deletes refuse it rather than empty the whole drive.
TEST_F(FMFileOperations, DrivesAreNeverDeleted) {
    // The reference is built directly around the platform path, so the drive root reaches the
    // delete functions as it is.
    KTPathType* root = new KTPathType{kvplat::WinPath(std::u16string(u"C:\\"))};
    EXPECT_EQ(DeleteFileSystemObjectRecursively(root), eFMIllegalPathRef);
    EXPECT_EQ(DeleteFileSystemObject(root), eFMIllegalPathRef);
    DisposePathRef(root);
    // Host("") is C:\t; the fact that it survives shows that nothing on drive C: was removed.
    EXPECT_TRUE(fs::exists(Host("")));
}

// A move never replaces an existing target, and a missing source gives eFMFileNotFound; the last
// two cases succeed, which the reads below confirm.
TEST_F(FMFileOperations, Move) {
    Write("a.txt", "a");
    Write("b.txt", "b");
    Write("dir/in.txt", "i");
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        int code;
    } cases[] = {
        {"onto an existing file", "C:\\t\\a.txt", "C:\\t\\b.txt", eFMFileAllreadyExists},
        {"missing source", "C:\\t\\none", "C:\\t\\x", eFMFileNotFound},
        {"to a drive root", "C:\\t\\a.txt", "C:\\", eFMIllegalPathRef},
        // The path library reports a missing folder as error 3, which its table makes -1006.
        {"into a missing folder", "C:\\t\\a.txt", "C:\\t\\no\\a.txt", eFMPermissionErr},
        {"file renamed", "C:\\t\\a.txt", "C:\\t\\c.txt", eNoErr},
        {"folder moved", "C:\\t\\dir", "C:\\t\\moved", eNoErr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KCStPath from(c.from, false), to(c.to, false);
        // "C:\" is no valid KCStPath, so a null target is passed for that case; a null target
        // gives eFMIllegalPathRef, which is also checked directly further down.
        EXPECT_EQ(MoveFileSystemObject(from.GetPathRef(), to.IsValid() ? to.GetPathRef() : nullptr), c.code);
    }
    // a.txt was renamed to c.txt, b.txt kept its contents after the refused overwrite, and dir
    // moved together with what it holds.
    EXPECT_EQ(Read("c.txt"), "a");
    EXPECT_EQ(Read("b.txt"), "b");
    EXPECT_EQ(Read("moved/in.txt"), "i");
    EXPECT_EQ(MoveFileSystemObject(Path("c.txt").GetPathRef(), nullptr), eFMIllegalPathRef);
    // A null source reports eFMFileNotFound, while a null target reports eFMIllegalPathRef.
    EXPECT_EQ(MoveFileSystemObject(nullptr, Path("d.txt").GetPathRef()), eFMFileNotFound);
    {
        // The open reader makes the move fail with eGenericErr, and c.txt stays where it is.
        KCStFileRead open(Path("c.txt"));
        EXPECT_EQ(MoveFileSystemObject(Path("c.txt"), Path("d.txt")), eGenericErr);  // in use
    }
    EXPECT_TRUE(fs::exists(Host("c.txt")));
}

// Copying into a folder keeps the source's name (b\f.txt). eCreateNew refuses any existing target;
// a target equal to the source, or the source's own folder, gives eFMSamePath; a folder as the
// source gives eFMIsNotAFile.
TEST_F(FMFileOperations, Duplicate) {
    Write("a/f.txt", "source");
    fs::create_directory(Host("b"));
    Write("other.txt", "other");
    struct Case {
        const char* name;
        const char* source;
        const char* target;
        int flags;
        int code;
    } cases[] = {
        {"into a folder", "a/f.txt", "b", eOpenOrCreate, eNoErr},
        {"into a folder again, new only", "a/f.txt", "b", eCreateNew, eFMFileAllreadyExists},
        {"onto itself", "a/f.txt", "a/f.txt", eCreateAlways, eFMSamePath},
        {"into its own folder", "a/f.txt", "a", eCreateAlways, eFMSamePath},
        {"a folder", "b", "c", eCreateAlways, eFMIsNotAFile},
        {"missing source", "none.txt", "c.txt", eCreateAlways, eFMFileNotFound},
        {"new only onto a file", "a/f.txt", "other.txt", eCreateNew, eFMFileAllreadyExists},
        {"replace a file", "a/f.txt", "other.txt", eCreateAlways, eNoErr},
        {"into a missing folder", "a/f.txt", "no/f.txt", eCreateAlways, eFMFileNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The flags are stored as int in the table and converted back to KECreateFlags for the
        // call.
        EXPECT_EQ(DuplicateFile(Path(c.source), Path(c.target), KECreateFlags(c.flags)), c.code);
    }
    // Both copies hold the source's bytes, and the same-path cases left the source intact.
    EXPECT_EQ(Read("b/f.txt"), "source");
    EXPECT_EQ(Read("other.txt"), "source");
    EXPECT_EQ(Read("a/f.txt"), "source");
    // A null target gives eMemNullPointer, while a null source gives eFMFileNotFound.
    EXPECT_EQ(DuplicateFile(Path("a/f.txt").GetPathRef(), nullptr, eCreateAlways), eMemNullPointer);
    EXPECT_EQ(DuplicateFile(nullptr, Path("x.txt").GetPathRef(), eCreateAlways), eFMFileNotFound);

    {
        // A writer holding the source open makes the copy fail with -2014, the same code the open
        // tests expect for conflicting openers, and no target file is created.
        KCStFileCreate writer(Path("a/f.txt"), eOpenOrCreate, eWritePermition, 0644);
        ASSERT_TRUE(writer.IsValid());
        EXPECT_EQ(DuplicateFile(Path("a/f.txt"), Path("held.txt"), eCreateAlways), -2014);
    }
    EXPECT_FALSE(fs::exists(Host("held.txt")));
}

// Two names of one file (a link, a hard link) once passed the same-path check, and the copy
// truncated its own source.
TEST_F(FMFileOperations, DuplicateOntoAnotherNameOfTheSameFile) {
    // A symbolic link and a hard link to the same file are both caught as the same path in either
    // direction, so the source keeps its bytes.
    Write("real.txt", "precious");
    fs::create_symlink(Host("real.txt"), Host("alias.txt"));
    fs::create_hard_link(Host("real.txt"), Host("hard.txt"));
    for (const char* other : {"alias.txt", "hard.txt"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(DuplicateFile(Path("real.txt"), Path(other), eCreateAlways), eFMSamePath);
        EXPECT_EQ(DuplicateFile(Path(other), Path("real.txt"), eCreateAlways), eFMSamePath);
    }
    EXPECT_EQ(Read("real.txt"), "precious");
}

}  // namespace
