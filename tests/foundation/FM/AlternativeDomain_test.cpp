// Tests of the alternative local domain: the shared user-data folders moved to another
// drive through the inner-process dictionary (the stand-in modules). Build 15 only.
#include "foundation/FM/SystemFolders.h"

#if KV_BUILD == 15
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/FM/KCStPath.h"
#include "foundation/Utils/KCInnerProcessDictionaryClient.h"
#include "platform/Drives.h"
#include "tests/support/ModulesSupport.h"

namespace {

using namespace kvKorvel;

constexpr const char* kKey = "LocalDomainAlternativeDriveLetter";

std::string Folder(KEFoldersDomain domain, KESystemFolders kind) {
    FM::KCStPath path(domain, kind);
    return path.IsValid() ? path.GetPathString().c_str() : "(invalid)";
}

// The library makes its dictionary client once per process, on the first request for the
// domain, and binds the dictionary modules of the system root of that moment. Each test
// therefore runs its checks in a process of its own (this program started afresh for the
// one test), so that no test run before it decides which dictionary it sees. Failures in
// that process are printed on its error output and make it exit with 1.
template <class Checks>
void InFreshProcess(Checks checks) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testing::TestPartResultArray results;
            {
                testing::ScopedFakeTestPartResultReporter reporter(
                    testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
                checks();
            }
            for (int i = 0; i < results.size(); ++i) {
                const testing::TestPartResult& r = results.GetTestPartResult(i);
                std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(),
                             r.message());
            }
            std::fflush(stderr);
            std::_Exit(results.size() == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

void DriveLetterChecks() {
    kvtest::ModulesRoot root;
    root.InstallDictionary();
    Utils::KCInnerProcessDictionaryClient client;
    ASSERT_TRUE(client.IsInterfaceAvailable("KCIPDKeyValue2"));

    const std::string shared = Folder(eLocalDomain, eSharedUserDataFolder);
    const std::string korvelShared = Folder(eLocalDomain, eKorvelSharedUserDataFolder);
    ASSERT_EQ(shared, "C:\\Users\\Public");
    EXPECT_EQ(Folder(eLocalDomainAlternative, eSharedUserDataFolder), shared);  // no key yet

    client.SetStringValue(kKey, "Dxyz");  // only the first character counts
    struct Case {
        const char* name;
        KEFoldersDomain domain;
        KESystemFolders kind;
        std::string expected;
    } cases[] = {
        {"shared folder moved", eLocalDomainAlternative, eSharedUserDataFolder, "D:\\Users\\Public"},
        {"maker's shared folder moved", eLocalDomainAlternative, eKorvelSharedUserDataFolder,
         "D:\\Users\\Public\\Korvel Audio"},
        {"local domain unchanged", eLocalDomain, eSharedUserDataFolder, shared},
        {"other kinds unchanged", eLocalDomainAlternative, eKorvelAppDataFolder,
         Folder(eLocalDomain, eKorvelAppDataFolder)},
        {"desktop unchanged", eLocalDomainAlternative, eDesktopFolder, Folder(eLocalDomain, eDesktopFolder)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Folder(c.domain, c.kind), c.expected);
    }

    // Only a text on drive C: moves.
    kvplat::SetEnvironmentVariable(u"PUBLIC", u"E:\\Users\\Public");
    EXPECT_EQ(Folder(eLocalDomainAlternative, eSharedUserDataFolder), "E:\\Users\\Public");
    kvplat::SetEnvironmentVariable(u"PUBLIC", u"c:/Users/Public");
    EXPECT_EQ(Folder(eLocalDomainAlternative, eSharedUserDataFolder), "D:\\Users\\Public");
    kvplat::ResetEnvironment();

    // The value is read anew on every request.
    client.SetStringValue(kKey, "F");
    EXPECT_EQ(Folder(eLocalDomainAlternative, eSharedUserDataFolder), "F:\\Users\\Public");
    // An empty value names no drive: the folder stays on C: (the text is never emptied).
    client.SetStringValue(kKey, "");
    EXPECT_EQ(Folder(eLocalDomainAlternative, eSharedUserDataFolder), shared);

    client.RemoveKey(kKey);
    EXPECT_EQ(Folder(eLocalDomainAlternative, eSharedUserDataFolder), shared);
    EXPECT_EQ(Folder(eLocalDomainAlternative, eKorvelSharedUserDataFolder), korvelShared);
}

TEST(AlternativeLocalDomain, DriveLetterFromTheDictionary) { InFreshProcess(&DriveLetterChecks); }

TEST(AlternativeLocalDomain, WithoutTheDictionaryItIsTheLocalDomain) {
    InFreshProcess([] {
        kvtest::ModulesRoot root;  // no dictionary modules installed
        for (KESystemFolders kind : {eSharedUserDataFolder, eKorvelSharedUserDataFolder, eKorvelAppDataFolder}) {
            SCOPED_TRACE(FM::KESystemFoldersName(kind));
            EXPECT_EQ(Folder(eLocalDomainAlternative, kind), Folder(eLocalDomain, kind));
        }
    });
}

// A fault inside the fresh process reaches the test that started it.
TEST(AlternativeLocalDomain, FailuresInTheFreshProcessAreReported) {
    EXPECT_NONFATAL_FAILURE(InFreshProcess([] { EXPECT_EQ(1, 2) << "seen"; }), "seen");
}

}  // namespace
#endif
