// tests/KSCLib/LSCmn/Cmn_FileUtils_test.cpp: retries on sharing violations, existence
// tests, error texts.
#include "KSCLib/LSCmn/Cmn_FileUtils.h"

#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "tests/KSCLib/support/KsclibTestSupport.h"

// Each case makes the next c.failures opens fail with c.error. Error 32, the in-use error whose
// text is checked below, is retried with sleeps of 10, 20, 30, 40 and 50 ms. Six failures outlast
// the retries, while error 5 fails at once without sleeping.
TEST(Cmn_FileUtils, SharingViolationsAreWaitedOut) {
    kvtest::ScopedSystemRoot root;
    kvtest::WriteText(root.DriveC() / "f.txt", "x");
    struct Case {
        const char* name;
        uint32_t error;
        int failures;
        bool opens;
        std::vector<uint32_t> sleeps;
    } cases[] = {
        {"free file", 0, 0, true, {}},
        {"held for three attempts", 32, 3, true, {10, 20, 30}},
        {"held for five attempts", 32, 5, true, {10, 20, 30, 40, 50}},
        {"held throughout", 32, 6, false, {10, 20, 30, 40, 50}},
        {"another error is not retried", 5, 1, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::RecordSleeps sleeps;
        kvplat::TestFailNextOpens(c.error, c.failures);
        Cmn_FileHandle h;
        EXPECT_EQ(h.Open("C:\\f.txt", kvplat::kGenericRead, kvplat::kShareRead, kvplat::kOpenExisting), c.opens);
        if (!c.opens) {
            // After giving up, the last error still holds the injected error code.
            EXPECT_EQ(kvplat::GetLastError(), c.error);
        }
        EXPECT_EQ(sleeps.log, c.sleeps);
        // Clears any injected failures left unused, so the next case starts clean.
        kvplat::TestFailNextOpens(0, 0);
    }
}

// FileExists accepts both files and folders, but FileExistsNotFolder accepts only files. Empty and
// null paths are false, and an unknown error code gives empty text.
TEST(Cmn_FileUtils, ExistenceAndErrorTexts) {
    kvtest::ScopedSystemRoot root;
    kvtest::WriteText(root.DriveC() / "file.txt", "");
    std::filesystem::create_directories(root.DriveC() / "folder");
    EXPECT_TRUE(FileExists("C:\\file.txt"));
    EXPECT_TRUE(FileExistsNotFolder("C:\\file.txt"));
    EXPECT_TRUE(FileExists("C:\\folder"));
    EXPECT_FALSE(FileExistsNotFolder("C:\\folder"));
    EXPECT_FALSE(FileExists("C:\\missing.txt"));
    EXPECT_FALSE(FileExistsNotFolder(""));
    EXPECT_FALSE(FileExists(nullptr));

    EXPECT_STREQ(Win32ErrorText(2).c_str(), "The system cannot find the file specified.");
    EXPECT_STREQ(Win32ErrorText(32).c_str(),
                 "The process cannot access the file because it is being used by another process.");
    EXPECT_TRUE(Win32ErrorText(0xDEADu).IsEmpty());
    kvplat::SetLastError(5);
    EXPECT_STREQ(LastErrorText().c_str(), "Access is denied.");
}
