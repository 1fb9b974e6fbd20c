// Tests of the drive map, the known folders, the Windows environment and file queries.
#include "platform/Drives.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Errors.h"
#include "platform/FileInfo.h"
#include "platform/Text.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace kvplat;

// Conversion helpers so cases can be written as narrow strings.
std::string U8(std::u16string_view s) {
    std::string out;
    Utf16ToUtf8(s, out);
    return out;
}
std::u16string U16(std::string_view s) {
    std::u16string out;
    Utf8ToUtf16(s, out);
    return out;
}

// Points the system root at a fresh temporary folder for one test.
class SystemRootTest : public ::testing::Test {
protected:
    // Points the root at the temporary folder and resets the environment so values from earlier
    // tests do not carry over.
    void SetUp() override {
        setenv("KORVEL_SYSTEM_ROOT", mRoot.str().c_str(), 1);
        ResetEnvironment();
        // The current folder is saved because some tests change it, and TearDown puts it back.
        mSavedCwd = fs::current_path();
    }
    void TearDown() override {
        fs::current_path(mSavedCwd);
        ResetEnvironment();
        // Clears any injected file-query failures left pending by a test.
        TestFailNextFileQueries(0, 0);
        unsetenv("KORVEL_SYSTEM_ROOT");
    }
    std::string Root() const { return mRoot.str(); }
    kvtest::TempDir mRoot;
    fs::path mSavedCwd;
};

TEST_F(SystemRootTest, DriveMap) {
    // Only drive folders that exist under the root map: E exists, D does not and gives
    // path-not-found.
    fs::create_directories(Root() + "/drive_e");
    struct Case {
        const char* win;
        uint32_t error;
        std::string host;  // after the root, or absolute when it starts with "//"
    } cases[] = {
        {R"(C:\a\b.txt)", 0, "/drive_c/a/b.txt"},
        {"c:/a//b/", 0, "/drive_c/a/b"},
        {R"(C:\)", 0, "/drive_c"},
        {R"(C:\a\.\..\..\..\b)", 0, "/drive_c/b"},  // never above the drive root
        {R"(E:\x)", 0, "/drive_e/x"},
        {R"(e:\x)", 0, "/drive_e/x"},
        {R"(D:\x)", kErrPathNotFound, ""},  // no such drive folder
        {R"(Z:\etc\hosts)", 0, "//etc/hosts"},
        {R"(Z:\)", 0, "//"},
        {R"(\\srv\share\f.txt)", 0, "/unc/srv/share/f.txt"},
        {R"(\\?\C:\a)", 0, "/drive_c/a"},
        {R"(\\?\unc\srv\share\f)", 0, "/unc/srv/share/f"},
        // ".." never climbs out of a share (it used to reach another share's folder)
        {R"(\\srv\share\..\other\x)", 0, "/unc/srv/share/other/x"},
        {R"(\\srv\share\a\..\..\..\x)", 0, "/unc/srv/share/x"},
        {R"(\\?\UNC\srv\share\..\..\x)", 0, "/unc/srv/share/x"},
        {R"(\\srv\..\x)", kErrInvalidName, ""},
        {R"(\\srv\.\x)", kErrInvalidName, ""},
        {R"(\\.\pipe\x)", kErrInvalidName, ""},
        {R"(C:\a<b)", kErrInvalidName, ""},
        {R"(C:\a\b:stream)", kErrInvalidName, ""},
        {"", kErrBadPathname, ""},
        {R"(prn:\x)", kErrBadPathname, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.win);
        // The preset text checks that a failed conversion leaves the output alone, and
        // SetLastError(0) checks that the last error is set to the same value as the return.
        std::string host = "unchanged";
        SetLastError(0);
        EXPECT_EQ(ToHostPath(U16(c.win), host), c.error);
        EXPECT_EQ(GetLastError(), c.error);
        if (c.error == 0) {
            // Expected hosts starting with "//" are absolute: one slash is dropped, so
            // "//etc/hosts" becomes "/etc/hosts" and "//" becomes "/"; others get the root
            // prefixed.
            std::string want = c.host.rfind("//", 0) == 0 ? c.host.substr(1) : Root() + c.host;
            EXPECT_EQ(host, want);
        } else {
            EXPECT_EQ(host, "unchanged");
        }
    }
}

TEST_F(SystemRootTest, RelativePathsUseTheCurrentFolder) {
    fs::create_directories(Root() + "/drive_c/work");
    fs::current_path(Root() + "/drive_c/work");
    std::u16string cwd;
    // With the host folder set to drive_c/work, the current folder reads back as C:\work, and
    // relative paths resolve from it.
    ASSERT_EQ(GetCurrentDirectory(cwd), 0u);
    EXPECT_EQ(cwd, u"C:\\work");
    struct Case {
        const char* win;
        const char* host;
    } cases[] = {
        {R"(x\y)", "/drive_c/work/x/y"},
        {R"(..\y)", "/drive_c/y"},
        {R"(\y)", "/drive_c/y"},
        {"C:y", "/drive_c/work/y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.win);
        std::string host;
        // "\y" starts at the current drive's root, while "C:y" is relative to the current folder
        // on drive C.
        ASSERT_EQ(ToHostPath(U16(c.win), host), 0u);
        EXPECT_EQ(host, Root() + c.host);
    }
}

TEST_F(SystemRootTest, HostPathsBackToWindows) {
    fs::create_directories(Root() + "/drive_q");
    struct Case {
        std::string host;
        const char* win;
    } cases[] = {
        {Root() + "/drive_c/a/b", R"(C:\a\b)"},
        {Root() + "/drive_c", R"(C:\)"},
        {Root() + "/drive_c/./a/../b/", R"(C:\b)"},
        {Root() + "/drive_q/x", R"(Q:\x)"},
        {Root() + "/unc/srv/share/x", R"(\\srv\share\x)"},
        {"/etc/hosts", R"(Z:\etc\hosts)"},
        {"/", R"(Z:\)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        std::u16string win;
        // Each host path converts to Windows form and back; the result must equal the lexically
        // normalized original.
        ASSERT_EQ(FromHostPath(c.host, win), 0u);
        EXPECT_EQ(U8(win), c.win);
        std::string back;
        ASSERT_EQ(ToHostPath(win, back), 0u);
        auto norm = [](const std::string& h) {
            std::string n = fs::path(h).lexically_normal().string();
            // lexically_normal keeps a trailing slash, as in ".../b/", so it is dropped, except
            // when the path is just "/".
            if (n.size() > 1 && n.back() == '/')
                n.pop_back();
            return n;
        };
        EXPECT_EQ(back, norm(c.host));
    }
}

TEST_F(SystemRootTest, KnownFoldersAreCreatedOnDemand) {
    const std::string user = UserName();
    std::u16string win;
    // With the create flag off the path is given but the folder is not made; the calls with the
    // flag on make it.
    ASSERT_EQ(GetKnownFolderPath(KnownFolder::ProgramData, false, win), 0u);
    EXPECT_EQ(win, u"C:\\ProgramData");
    EXPECT_FALSE(fs::exists(Root() + "/drive_c/ProgramData"));

    ASSERT_EQ(GetKnownFolderPath(KnownFolder::RoamingAppData, true, win), 0u);
    EXPECT_EQ(U8(win), "C:\\Users\\" + user + "\\AppData\\Roaming");
    EXPECT_TRUE(fs::is_directory(Root() + "/drive_c/Users/" + user + "/AppData/Roaming"));

    ASSERT_EQ(GetKnownFolderPath(KnownFolder::ProgramFilesCommon, true, win), 0u);
    EXPECT_EQ(win, u"C:\\Program Files\\Common Files");
    EXPECT_TRUE(fs::is_directory(Root() + "/drive_c/Program Files/Common Files"));

    // The temp path ends with a backslash and its folder is created under the user's local
    // AppData.
    ASSERT_EQ(GetTempPath(win), 0u);
    EXPECT_EQ(U8(win), "C:\\Users\\" + user + "\\AppData\\Local\\Temp\\");
    EXPECT_TRUE(fs::is_directory(Root() + "/drive_c/Users/" + user + "/AppData/Local/Temp"));

    // A file where a folder should be: the creation fails with a Windows number.
    fs::remove_all(Root() + "/drive_c/Users");
    // A plain file named Users now blocks every folder under it, so making the desktop folder
    // fails with a nonzero error.
    std::ofstream(Root() + "/drive_c/Users", std::ios::binary) << "x";
    EXPECT_NE(GetKnownFolderPath(KnownFolder::Desktop, true, win), 0u);
}

TEST_F(SystemRootTest, Environment) {
    std::u16string v;
    // Variable names match regardless of case: public, SystemDrive and PUBLIC all find their
    // values.
    ASSERT_EQ(GetEnvironmentVariable(u"public", v), 0u);
    EXPECT_EQ(v, u"C:\\Users\\Public");
    ASSERT_EQ(GetEnvironmentVariable(u"SystemDrive", v), 0u);
    EXPECT_EQ(v, u"C:");
    EXPECT_EQ(ExpandEnvironmentStrings(u"%public%\\Korvel Audio"), u"C:\\Users\\Public\\Korvel Audio");
    // An unknown name and a lone percent sign are left as written.
    EXPECT_EQ(ExpandEnvironmentStrings(u"%NoSuchVariable%\\x%"), u"%NoSuchVariable%\\x%");
    // An empty name between two percent signs is not expanded; one sign stays and the following
    // %SYSTEMDRIVE% still expands, giving 50%C:.
    EXPECT_EQ(ExpandEnvironmentStrings(u"50%%SYSTEMDRIVE%"), u"50%C:");

    // Setting an empty value with the flag on leaves the variable unset, until ResetEnvironment
    // brings the default back.
    SetEnvironmentVariable(u"SYSTEMDRIVE", u"", true);
    EXPECT_EQ(GetEnvironmentVariable(u"SystemDrive", v), kErrEnvVarNotFound);
    SetEnvironmentVariable(u"Public", u"D:\\Shared");
    EXPECT_EQ(ExpandEnvironmentStrings(u"%PUBLIC%"), u"D:\\Shared");
    ResetEnvironment();
    ASSERT_EQ(GetEnvironmentVariable(u"SystemDrive", v), 0u);
    EXPECT_EQ(GetEnvironmentVariable(u"KV_SURELY_NOT_SET_ANYWHERE", v), kErrEnvVarNotFound);
}

TEST_F(SystemRootTest, LongPathNameIsTheTextForExistingPaths) {
    fs::create_directories(Root() + "/drive_c/Program Files");
    char16_t buf[261];
    const std::u16string p = u"C:\\Program Files";
    EXPECT_EQ(GetLongPathName(p, buf, 261), p.size());
    EXPECT_EQ(std::u16string(buf), p);
    // A 5-unit buffer is too small, so the size needed including the terminator comes back: 16
    // characters plus 1.
    EXPECT_EQ(GetLongPathName(p, buf, 5), p.size() + 1);  // the size needed
    SetLastError(0);
    // A missing last part is file-not-found; a missing folder on the way is path-not-found.
    EXPECT_EQ(GetLongPathName(u"C:\\Program Files\\none", buf, 261), 0u);
    EXPECT_EQ(GetLastError(), kErrFileNotFound);
    EXPECT_EQ(GetLongPathName(u"C:\\none\\none", buf, 261), 0u);
    EXPECT_EQ(GetLastError(), kErrPathNotFound);
}

TEST_F(SystemRootTest, FileInformation) {
    fs::create_directories(Root() + "/drive_c/d");
    std::ofstream(Root() + "/drive_c/d/f.bin", std::ios::binary) << "12345";
    FileInformation info;
    ASSERT_EQ(GetFileInformation(u"C:\\d\\f.bin", info), 0u);
    EXPECT_FALSE(info.isFolder);
    EXPECT_FALSE(info.readOnly);
    EXPECT_EQ(info.size, 5u);
    EXPECT_GT(info.lastWriteTime, 1600000000);
    FileInformation same;
    // Another spelling of the same file, with forward slashes and "..", gives the same file index
    // and volume.
    ASSERT_EQ(GetFileInformation(u"c:/d/../d/f.bin", same), 0u);
    EXPECT_EQ(same.fileIndex, info.fileIndex);
    EXPECT_EQ(same.volume, info.volume);

    ASSERT_EQ(GetFileInformation(u"C:\\d", info), 0u);
    EXPECT_TRUE(info.isFolder);
    EXPECT_FALSE(info.reparsePoint);
    // A link is followed, and is the only one that says so.
    fs::create_directory_symlink(Root() + "/drive_c/d", Root() + "/drive_c/link");
    // Only the link itself reports a reparse point; a file reached through it does not.
    ASSERT_EQ(GetFileInformation(u"C:\\link", info), 0u);
    EXPECT_TRUE(info.isFolder);
    EXPECT_TRUE(info.reparsePoint);
    ASSERT_EQ(GetFileInformation(u"C:\\link\\f.bin", info), 0u);
    EXPECT_FALSE(info.reparsePoint);

    // Removing the owner's write permission makes the file read-only.
    fs::permissions(Root() + "/drive_c/d/f.bin", fs::perms::owner_write, fs::perm_options::remove);
    ASSERT_EQ(GetFileInformation(u"C:\\d\\f.bin", info), 0u);
    EXPECT_TRUE(info.readOnly);

    EXPECT_EQ(GetFileInformation(u"C:\\d\\none", info), kErrFileNotFound);
    EXPECT_EQ(GetFileInformation(u"C:\\none\\none", info), kErrPathNotFound);
    // A path that goes through a file as if it were a folder is path-not-found.
    EXPECT_EQ(GetFileInformation(u"C:\\d\\f.bin\\x", info), kErrPathNotFound);

    // One injected failure: the next query fails with the sharing error and sets the last error,
    // and the query after it succeeds again.
    TestFailNextFileQueries(kErrSharingViolation, 1);
    EXPECT_EQ(GetFileInformation(u"C:\\d", info), kErrSharingViolation);
    EXPECT_EQ(GetLastError(), kErrSharingViolation);
    EXPECT_EQ(GetFileInformation(u"C:\\d", info), 0u);
}

}  // namespace

namespace {

// The root comes from KORVEL_SYSTEM_ROOT, made absolute against the current folder with its
// trailing slash dropped; without it, from XDG_DATA_HOME plus "/korvel".
TEST(PlatformSystemRoot, WhereTheRootIs) {
    kvtest::TempDir dir;
    const fs::path saved = fs::current_path();
    // XDG_DATA_HOME and the current folder are saved so the process is left as it was found.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const std::string savedXdg = xdg ? xdg : "";
    fs::current_path(dir.path());
    setenv("KORVEL_SYSTEM_ROOT", "sys/", 1);
    EXPECT_EQ(kvplat::SystemRoot(), dir.str() + "/sys");  // relative: made absolute
    unsetenv("KORVEL_SYSTEM_ROOT");
    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(kvplat::SystemRoot(), "/data/home/korvel");
    if (xdg)
        setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    fs::current_path(saved);
}

}  // namespace
