// Tests of system folders, domains, their names and the cache-file mapping.
#include "foundation/FM/SystemFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/FM/KCStPath.h"
#include "platform/Drives.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace kvKorvel;

std::string Native(KTPathType* ref) {
    KCFixedString<1023> s;
    return FM::GetNativePathAsString(ref, s);
}

// "<user>" in a text stands for the login name.
std::string WithUser(std::string text) {
    const std::string user = kvplat::UserName();
    for (size_t p; (p = text.find("<user>")) != std::string::npos;)
        text.replace(p, 6, user);
    return text;
}

// Each case names a domain, a folder kind, the expected return code (0 on success) and the
// expected native text. Kind is a plain int so that values with no enumerator of their own, such
// as 18, 20, 27 and -1, can sit in the table next to named ones.
TEST(FMSystemFolders, FoldersByDomainAndKind) {
    // The expected texts all begin with C:\, which is the test root's DriveC() directory; the
    // current directory is moved under it so that the eCurrentFolder case can expect C:\work.
    kvtest::ScopedSystemRoot root;
    fs::create_directories(root.DriveC() / "work");
    fs::current_path(root.DriveC() / "work");
    struct Case {
        KEFoldersDomain domain;
        int kind;
        int code;
        const char* path;
    } cases[] = {
        {eUserDomain, eKorvelCacheFolder, 0, R"(C:\Users\<user>\AppData\Roaming\Korvel Audio\Caches)"},
        {eLocalDomain, eKorvelAppDataFolder, 0, R"(C:\ProgramData\Korvel Audio)"},
        {eUserLocalDomain, eKorvelPreferencesFolder, 0, R"(C:\Users\<user>\AppData\Local\Korvel Audio\Preferences)"},
        {eUserDomain, eKorvelScanViewFolder, 0, R"(C:\Users\<user>\AppData\Roaming\Korvel Audio\ScanView)"},
        {eUserDomain, 18, 0, R"(C:\Users\<user>\AppData\Roaming\Korvel Audio\Korvel Local Server)"},
        {eUserLocalDomain, eCacheFolder, 0, R"(C:\Users\<user>\AppData\Local)"},
        {eLocalDomain, ePreferencesFolder, 0, R"(C:\ProgramData)"},
        {eSystemDomain, eKorvelPreferencesFolder, eFMNoSuchSystemFolder, ""},
        {eSystemDomain, eAppDataFolder, eFMNoSuchSystemFolder, ""},
        {eSystemDomain, eSystemFolder, 0, R"(C:\Windows\System32)"},
        {eLocalDomain, eDesktopFolder, 0, R"(C:\Users\Public\Desktop)"},
        {eUserDomain, eDesktopFolder, 0, R"(C:\Users\<user>\Desktop)"},
        {eUserLocalDomain, eDesktopFolder, eFMNoSuchSystemFolder, ""},
        {eSystemDomain, eSharedUserDataFolder, 0, R"(C:\Users\Public)"},
        {eUserDomain, eKorvelSharedUserDataFolder, 0, R"(C:\Users\Public\Korvel Audio)"},
        {eUserDomain, eRootFolder, 0, R"(C:\Users\<user>)"},  // the profile folder
        {eLocalDomain, eRootFolder, eFMIncompletePath, ""},   // "C:" is no valid path
        {eSystemDomain, eCurrentFolder, 0, R"(C:\work)"},
        // GetTempPathW's trailing separator leaves a last element "."
        {eSystemDomain, eTemporaryFolder, 0, R"(C:\Users\<user>\AppData\Local\Temp)"},
        {eUserDomain, eTrashFolder, eFMNoSuchSystemFolder, ""},
        {eUserDomain, eLibrariesFolder, eFMNoSuchSystemFolder, ""},
        {eUserDomain, eAudioComponentsFolder, eFMNoSuchSystemFolder, ""},
        {eUserDomain, -1, eFMNoSuchSystemFolder, ""},
#if KV_BUILD == 15
        {eUserDomain, eKorvelPluginServerConfigFolder, 0,
         R"(C:\Users\<user>\AppData\Roaming\Korvel Audio\Korvel Plugin Server\V15)"},
        {eLocalDomain, eKorvelUserLogsFolder, 0, R"(C:\ProgramData\Korvel Audio\Logs)"},
        {eUserDomain, eKorvelBoostSharedMemoryDir, 0,
         R"(C:\Users\<user>\AppData\Roaming\Korvel Audio\boost_korvel_interprocess)"},
        {eSystemDomain, eVST3PresetsFolder, 0, R"(C:\Users\<user>\Documents\VST3 Presets)"},
        {eLocalDomain, eVST3PluginsFolder, 0, R"(C:\Program Files\Common Files\VST3)"},
        {eUserDomain, eKorvelVST3CacheFolder, 0, R"(C:\Users\<user>\AppData\Roaming\Korvel Audio\KorvelVST3Cache)"},
        {eLocalDomain, eKorvelVST3CacheFolder, eFMNoSuchSystemFolder, ""},
        {eLocalDomainAlternative, ePicturesFolder, 0, R"(C:\Users\Public\Pictures)"},
        {eUserDomain, ePicturesFolder, 0, R"(C:\Users\<user>\Pictures)"},
        {eUserDomain, eAutoLaunchOnStartUpFolder, 0,
         R"(C:\Users\<user>\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup)"},
        {eLocalDomainAlternative, eKorvelAppDataFolder, 0, R"(C:\ProgramData\Korvel Audio)"},
        {eUserDomain, 27, eFMNoSuchSystemFolder, ""},
#else
        {eUserDomain, eKorvelUserLogsFolder, eFMNoSuchSystemFolder, ""},
        {eUserDomain, 20, eFMNoSuchSystemFolder, ""},
        {static_cast<KEFoldersDomain>(4), eKorvelAppDataFolder, eFMNoSuchSystemFolder, ""},
#endif
    };
    // A failing case does not stop the loop, so one run reports every domain and kind pair that
    // differs.
    for (const auto& c : cases) {
        // The trace names the pair through the same name functions that the Names test checks, so
        // a cast value outside the enum shows up as the unknown-name text.
        SCOPED_TRACE(std::string(FM::KEFoldersDomainName(c.domain)) + " " +
                     FM::KESystemFoldersName(static_cast<KESystemFolders>(c.kind)));
        // Any non-null value will do here: it lets the failure branch see that the call wrote
        // null.
        KTPathType* out = reinterpret_cast<KTPathType*>(0x1);  // set to null on failure
        EXPECT_EQ(FM::CreateSystemFolderPathRef(c.domain, static_cast<KESystemFolders>(c.kind), out), c.code);
        // Only a successful call hands back a reference, so only that branch compares the text and
        // disposes of it.
        if (c.code == 0) {
            EXPECT_EQ(Native(out), WithUser(c.path));
            FM::DisposePathRef(out);
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
}

// Asking for the cache folder makes the system part of its path exist under the test root: the
// roaming folder is a real directory afterwards. The maker's folder below it is still absent.
TEST(FMSystemFolders, WindowsFoldersAreCreatedButNotTheMakersFolders) {
    kvtest::ScopedSystemRoot root;
    KTPathType* out = nullptr;
    // ASSERT rather than EXPECT: the disk checks below mean nothing if the call failed.
    ASSERT_EQ(FM::CreateSystemFolderPathRef(eUserDomain, eKorvelCacheFolder, out), 0);
    FM::DisposePathRef(out);
    const fs::path roaming = root.DriveC() / "Users" / kvplat::UserName() / "AppData" / "Roaming";
    EXPECT_TRUE(fs::is_directory(roaming));
    EXPECT_FALSE(fs::exists(roaming / "Korvel Audio"));
}

TEST(FMSystemFolders, EnvironmentDrivesTheSpecialFolders) {
    kvtest::ScopedSystemRoot root;
    KTPathType* out = nullptr;
    // With SystemDrive emptied, the local root is no longer found at all. It returns
    // eFMNoSuchSystemFolder rather than the eFMIncompletePath that the table expects while the
    // drive reads "C:".
    kvplat::SetEnvironmentVariable(u"SystemDrive", u"", true);
    EXPECT_EQ(FM::CreateSystemFolderPathRef(eLocalDomain, eRootFolder, out), eFMNoSuchSystemFolder);
    // The shared folder follows PUBLIC, with the maker's subfolder appended, so "E:\Shared"
    // becomes "E:\Shared\Korvel Audio".
    kvplat::SetEnvironmentVariable(u"PUBLIC", u"E:\\Shared");
    ASSERT_EQ(FM::CreateSystemFolderPathRef(eLocalDomain, eKorvelSharedUserDataFolder, out), 0);
    EXPECT_EQ(Native(out), "E:\\Shared\\Korvel Audio");
    FM::DisposePathRef(out);
    // An expansion that does not fit 260 bytes falls back to the roaming folder.
    kvplat::SetEnvironmentVariable(u"PUBLIC", u"E:\\" + std::u16string(300, u'x'));
    // "E:\" plus 300 characters is 303 bytes, past the limit, so the PUBLIC value is not used for
    // eSharedUserDataFolder.
    ASSERT_EQ(FM::CreateSystemFolderPathRef(eLocalDomain, eSharedUserDataFolder, out), 0);
    EXPECT_EQ(Native(out), WithUser(R"(C:\Users\<user>\AppData\Roaming)"));
    FM::DisposePathRef(out);
}

// Every out-of-range value, negative or too large, maps to one fixed text. Build 15 adds domain 4
// and renumbers the folder kinds: eKorvelUserLogsFolder is 19 in the other build and 20 in build
// 15. The first unnamed kind is 20 or 27, and those are the values the folder table expects to
// fail.
TEST(FMSystemFolders, Names) {
    EXPECT_STREQ(FM::KEFoldersDomainName(eUserDomain), "eUserDomain");
    EXPECT_STREQ(FM::KEFoldersDomainName(static_cast<KEFoldersDomain>(-1)), "Unknown Folder Domain");
    EXPECT_STREQ(FM::KEFoldersDomainName(static_cast<KEFoldersDomain>(99)), "Unknown Folder Domain");
    EXPECT_STREQ(FM::KESystemFoldersName(eKorvelCacheFolder), "eKorvelCacheFolder");
    EXPECT_STREQ(FM::KESystemFoldersName(static_cast<KESystemFolders>(-3)), "Unknown System Folder");
#if KV_BUILD == 15
    EXPECT_STREQ(FM::KEFoldersDomainName(static_cast<KEFoldersDomain>(4)), "eLocalDomainAlternative");
    EXPECT_STREQ(FM::KESystemFoldersName(static_cast<KESystemFolders>(18)), "eKorvelLocalServerConfigFolder");
    EXPECT_STREQ(FM::KESystemFoldersName(static_cast<KESystemFolders>(20)), "eKorvelUserLogsFolder");
    EXPECT_STREQ(FM::KESystemFoldersName(static_cast<KESystemFolders>(26)), "ePicturesFolder");
    EXPECT_STREQ(FM::KESystemFoldersName(static_cast<KESystemFolders>(27)), "Unknown System Folder");
#else
    EXPECT_STREQ(FM::KEFoldersDomainName(static_cast<KEFoldersDomain>(4)), "Unknown Folder Domain");
    EXPECT_STREQ(FM::KESystemFoldersName(static_cast<KESystemFolders>(18)), "eKorvelDravikConfigFolder");
    EXPECT_STREQ(FM::KESystemFoldersName(static_cast<KESystemFolders>(19)), "eKorvelUserLogsFolder");
    EXPECT_STREQ(FM::KESystemFoldersName(static_cast<KESystemFolders>(20)), "Unknown System Folder");
#endif
}

// An indicator must match a known name exactly. Case, a trailing blank, the empty text and null
// all fail, and some names are known in only one build.
TEST(FMSystemFolders, Indicators) {
    struct Case {
        const char* text;
        bool b13;
        bool b15;
    } cases[] = {
        {"MainPluginFolder", true, true},
        {"mainpluginfolder", false, false},
        {"BrantorModulesFolder", true, false},
        {"BrantorPerformerModulesFolder", false, true},
        {"OstrellModulesFolder", true, false},
        {"V15PluginFolder", false, true},
        {"ZephKR4NativeModulesFolder", true, true},
        {"MainPluginFolder ", false, false},
        {"", false, false},
        {nullptr, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        // KV_BUILD picks the column, so one table covers both builds.
        EXPECT_EQ(FM::IsValidIndicator(c.text), KV_BUILD == 15 ? c.b15 : c.b13);
    }
}

// The cache copy of a file is the user cache folder, then the file's drive letter without its
// colon, then the rest of the file's path. For example, C:\dir\a.xml gives ...\Caches\C\dir\a.xml.
TEST(FMSystemFolders, CacheFile) {
    kvtest::ScopedSystemRoot root;
    KTPathType* file = nullptr;
    ASSERT_EQ(FM::CreatePathRefFromString("C:\\dir\\a.xml", file, false), 0);
    KTPathType* cache = nullptr;
    ASSERT_EQ(FM::CreatePathRefToCacheFile(file, cache), 0);
    EXPECT_EQ(Native(cache), WithUser(R"(C:\Users\<user>\AppData\Roaming\Korvel Audio\Caches\C\dir\a.xml)"));
    FM::DisposePathRef(cache);

    // In place: the file reference is freed and replaced (ASan checks the freeing).
    KTPathType* inPlace = file;
    // The same variable serves as source and result. The call frees the old file reference and
    // stores the new one, so only the result is disposed of afterwards.
    ASSERT_EQ(FM::CreatePathRefToCacheFile(inPlace, inPlace), 0);
    EXPECT_EQ(Native(inPlace), WithUser(R"(C:\Users\<user>\AppData\Roaming\Korvel Audio\Caches\C\dir\a.xml)"));
    FM::DisposePathRef(inPlace);

    // A null file reference fails with eFMIllegalPathRef and leaves the output as it was.
    // CreateSystemFolderPathRef, by contrast, writes null on failure.
    KTPathType* out = reinterpret_cast<KTPathType*>(0x1);
    EXPECT_EQ(FM::CreatePathRefToCacheFile(nullptr, out), eFMIllegalPathRef);
    EXPECT_EQ(out, reinterpret_cast<KTPathType*>(0x1));  // untouched
}

// Two files of a long folder used to map to one cache path: the file's text was cut before
// it was appended to the cache folder. A copy path that does not fit is refused instead.
TEST(FMSystemFolders, CacheFilesOfLongPathsStayApart) {
    kvtest::ScopedSystemRoot root;
    KTPathType* cacheFolder = nullptr;
    ASSERT_EQ(FM::CreateSystemFolderPathRef(eUserDomain, eKorvelCacheFolder, cacheFolder), 0);
    // Native renders into a 1023-character buffer. What that buffer has left after the cache
    // folder's text is the room for the file's part of the copy path.
    const size_t room = 1023 - Native(cacheFolder).size();  // what the file's text may take
    FM::DisposePathRef(cacheFolder);

    // The directory text has room - 7 characters. The copy path is the folder, "\C", then the file
    // text without "C:". With "\a.xml" that is F + 2 + (room - 7) + 6 = F + room + 1 = 1022, where
    // F is the folder's length and room is 1023 - F. Each further character of the file name adds
    // one, so "abc.xml" needs 1024.
    const std::string dir = "C:\\" + std::string(room - 10, 'd');
    struct Case {
        std::string file;
        int code;
    } cases[] = {
        {dir + "\\a.xml", 0},            // the copy path takes 1022 bytes
        {dir + "\\ab.xml", 0},           // 1023 bytes
        {dir + "\\abc.xml", eFMPathTooLong},
        {dir + "\\abd.xml", eFMPathTooLong},
    };
    // It holds the previous successful copy path, so two files that would map to one cache path
    // are caught.
    std::string first;
    for (const auto& c : cases) {
        // The last eight characters differ between the cases, so the trace names the failing file.
        SCOPED_TRACE(c.file.substr(c.file.size() - 8));
        KTPathType* file = nullptr;
        ASSERT_EQ(FM::CreatePathRefFromString(c.file.c_str(), file, false), 0);
        KTPathType* cache = reinterpret_cast<KTPathType*>(0x1);
        EXPECT_EQ(FM::CreatePathRefToCacheFile(file, cache), c.code);
        if (c.code == 0) {
            const std::string copy = Native(cache);
            // The copy must end in the whole file text after its drive colon, which shows that
            // nothing was cut to make it fit.
            const std::string tail = c.file.substr(2);  // the file's text without "C:"
            ASSERT_GT(copy.size(), tail.size());
            EXPECT_EQ(copy.substr(copy.size() - tail.size()), tail);
            EXPECT_NE(copy, first);
            first = copy;
            FM::DisposePathRef(cache);
        } else {
            EXPECT_EQ(cache, reinterpret_cast<KTPathType*>(0x1));  // untouched
        }
        // The file reference stays the caller's in both branches because it was not passed in
        // place.
        FM::DisposePathRef(file);
    }
}

// The temporary folder is the folder itself, not its text with a trailing separator (which
// ended the path in a "." element, so that nothing was contained in it and extending its
// leaf renamed its parent).
TEST(FMSystemFolders, TemporaryFolderHasNoTrailingElement) {
    // The leaf must be "Temp" itself, a child must count as contained, and extending the leaf must
    // rename Temp to the sibling Temp_old under Local.
    kvtest::ScopedSystemRoot root;
    FM::KCStPath temp(eUserDomain, eTemporaryFolder);
    ASSERT_TRUE(temp.IsValid());
    EXPECT_STREQ(temp.GetLeaf().c_str(), "Temp");
    EXPECT_TRUE(temp.IsPathContained(FM::KCStPath(temp, "x.tmp")));
    FM::KCStPath renamed(temp);
    renamed.ExtendLeafName("_old");
    EXPECT_EQ(std::string(renamed.GetPathString().c_str()),
              WithUser(R"(C:\Users\<user>\AppData\Local\Temp_old)"));
}

}  // namespace
