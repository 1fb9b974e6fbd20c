// tests/KSCLib/LSCmn/Cmn_FolderFinder_test.cpp: folder kinds, caching and creation.
#include "KSCLib/LSCmn/Cmn_FolderFinder.h"

#include <gtest/gtest.h>

#include "KSCLib/Shared/LS_FolderFinder.h"
#include "tests/KSCLib/support/KsclibTestSupport.h"

namespace fs = std::filesystem;

// GetFolder fills the path, relative to the root here, even when it returns false. It returns
// false when the folder is missing and creation was not asked for.
TEST(Cmn_FolderFinder, RelativeFoldersOfAnEmptyRoot) {
    kvtest::LogRoot root;
    Cmn_FolderFinder finder;  // registered as the process's finder while it lives
    EXPECT_EQ(&GetFolderFinder(), &finder);
    Cmn_String path;
    EXPECT_FALSE(finder.GetFolder(path, Cmn_FolderFinder::EFolder_Logs, false));
    EXPECT_STREQ(path.c_str(), "Logs\\");
    // Without the create flag nothing is made on disk.
    EXPECT_FALSE(fs::exists(root.Logs()));
    EXPECT_TRUE(finder.GetFolder(path, Cmn_FolderFinder::EFolder_Logs, true));
    EXPECT_TRUE(fs::is_directory(root.Logs()));
    // Cached, but still checked (and created when asked) each time.
    fs::remove(root.Logs());
    // SetUserRoot does not move Logs, which stays "Logs\\". Temp and UserRoot below move under
    // "Elsewhere\\".
    finder.SetUserRoot("Elsewhere\\");
    EXPECT_FALSE(finder.GetFolder(path, Cmn_FolderFinder::EFolder_Logs, false));
    EXPECT_STREQ(path.c_str(), "Logs\\");
    EXPECT_TRUE(finder.GetFolder(path, Cmn_FolderFinder::EFolder_Logs, true));

    const struct {
        int kind;
        const char* expected;
    } kinds[] = {{Cmn_FolderFinder::EFolder_Bin, "Bin\\"},
                 {Cmn_FolderFinder::EFolder_Temp, "Elsewhere\\Temp\\"},
                 {Cmn_FolderFinder::EFolder_UserRoot, "Elsewhere\\"}};
    for (const auto& k : kinds) {
        EXPECT_TRUE(finder.GetFolder(path, k.kind, true)) << k.kind;
        EXPECT_STREQ(path.c_str(), k.expected);
    }
    // Temp was created under the new user root, not under the first one.
    EXPECT_TRUE(fs::is_directory(root.root.DriveC() / "Elsewhere" / "Temp"));
    // Kind 9 is not a known kind, so it fails even with create set.
    EXPECT_FALSE(finder.GetFolder(path, 9, true));
}

// Shell folders map to fixed paths under the test system root. The x86 Program Files kind gives
// the same path as plain Program Files here.
TEST(Cmn_FolderFinder, ShellFolders) {
    kvtest::LogRoot root;
    Cmn_FolderFinder finder;
    const struct {
        int kind;
        const char* expected;
    } kinds[] = {{Cmn_FolderFinder::EFolder_ProgramFiles, "C:\\Program Files\\"},
                 {Cmn_FolderFinder::EFolder_Windows, "C:\\Windows\\"},
                 {Cmn_FolderFinder::EFolder_System, "C:\\Windows\\System32\\"},
                 {Cmn_FolderFinder::EFolder_ProgramFilesX86, "C:\\Program Files\\"}};
    for (const auto& k : kinds) {
        Cmn_String path;
        EXPECT_TRUE(finder.GetFolder(path, k.kind, true)) << k.kind;
        EXPECT_STREQ(path.c_str(), k.expected);
    }
    Cmn_String desktop;
    EXPECT_TRUE(finder.GetFolder(desktop, Cmn_FolderFinder::EFolder_Desktop, true));
    EXPECT_TRUE(desktop.EndsWith("\\Desktop\\", true));
}

// On the default edition the user root is the user's Documents folder plus the folder name. With
// EditionID "Embedded" it becomes C:\T-Vane\, which is created, and the installation root set here
// does not appear in the path.
TEST(LS_FolderFinder, UserRoot) {
    kvtest::Machine m;
    {
        LS_FolderFinder finder;
        finder.SetUserFolderName("Korvel");
        finder.InitUserFolder();
        EXPECT_TRUE(finder.IsUserFolderInitialised());
        Cmn_String path;
        EXPECT_TRUE(finder.GetFolder(path, Cmn_FolderFinder::EFolder_UserRoot, false));
        EXPECT_TRUE(path.EndsWith("\\Documents\\Korvel\\", true)) << path.c_str();
    }
    m.Registry("{ \"Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\": {" + kvtest::Sz("EditionID", "Embedded") + "} }");
    TestForgetMotherboard();
    LS_FolderFinder finder;
    finder.SetInstallationRoot("C:\\Console\\");
    finder.InitUserFolder();
    Cmn_String path;
    EXPECT_TRUE(finder.GetFolder(path, Cmn_FolderFinder::EFolder_UserRoot, false));
    EXPECT_STREQ(path.c_str(), "C:\\T-Vane\\");
    EXPECT_TRUE(fs::is_directory(m.root.DriveC() / "T-Vane"));
}
