// Tests of the shell's library-wide state that a host cannot see through the exports: the
// defaults of the host information block and the names of the scan cache files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "shell/api/KCShellGlobals.h"
#include "shell/api/KPAPIScan.h"
#include "shell/api/KPAPIScanCache.h"
#include "tests/support/ModulesSupport.h"

namespace {

using namespace kvKorvel;

TEST(ShellGlobals, HostInformationBlockDefaults) {
    KPAPIHostInfo block;
    std::memset(&block, 0xEE, sizeof block);
    SetDefaultHostInfo(block);
    unsigned char expected[832] = {};
    expected[0] = 3;                                  // version 3 at offset 0
    expected[8] = 832 & 0xFF, expected[9] = 832 >> 8;  // size 832 at offset 8
    expected[18] = 1, expected[19] = 1;               // 0x1010000 at offset 16
    EXPECT_EQ(std::memcmp(&block, expected, sizeof expected), 0);
    // A globals object starts with that block, a count of 0 and nothing started.
    const auto fresh = std::make_unique<KCShellGlobals>();
    EXPECT_EQ(std::memcmp(&fresh->hostInfo, expected, sizeof expected), 0);
    EXPECT_EQ(fresh->refCount, 0);
    EXPECT_EQ(fresh->libInit, nullptr);
    EXPECT_EQ(fresh->initialised, 0);
    EXPECT_TRUE(fresh->componentMap.empty());
    EXPECT_EQ(kDefaultComponentMapKey, KCFourCC("kppi"));
}

TEST(ShellScanCache, CodesInFileNames) {
    struct Case {
        uint32_t code;
        const char* text;
    } cases[] = {
        {0x6B707069, "kppi"},           {0x3F3F3F3F, "%3F%3F%3F%3F"}, {0x612F5C62, "a%2F%5Cb"},
        {0x3C3E3A22, "%3C%3E%3A%22"},   {0x7C2A0009, "%7C%2A%00%09"}, {0x25204B2E, "%25%20K%2E"},
        {0x4142FF5F, "AB%FF_"},
    };
    for (const Case& c : cases) EXPECT_STREQ(CacheCodeText(c.code).c_str(), c.text) << std::hex << c.code;
    const uint32_t a = 0x6B707069;
    EXPECT_STREQ(CacheFileName(0x61756678, &a).c_str(), "KPAPI_CACHE_CompInfo_aufx_kppi");
    EXPECT_STREQ(CacheFileName(0x3F3F3F3F, nullptr).c_str(), "KPAPI_CACHE_Categories_%3F%3F%3F%3F");
}

TEST(ShellScanCache, CategoryRootNamesAreXMLNames) {
    EXPECT_EQ(CategoryRootName("KPAPI_CACHE_Categories_kppi"), "KPAPI_CACHE_Categories_kppi");
    EXPECT_EQ(CategoryRootName("KPAPI_CACHE_Categories_%3F%3F"), "KPAPI_CACHE_Categories__3F_3F");
    EXPECT_EQ(CategoryRootName("1abc"), "_1abc");
    EXPECT_EQ(CategoryRootName(""), "_");
}

}  // namespace

namespace {

using namespace kvKorvel;

const char* gAnswer = nullptr;
int Answer(uint64_t, const char*, uint64_t capacity, char* answer) {
    std::memcpy(answer, gAnswer, capacity);  // exactly the six bytes of the case
    return 0;
}

// The floating-window decision is taken from the preference answer at initialisation: only
// "true" followed by a zero byte sets it.
TEST(ShellInitialisation, FloatingWindowModeFromThePreferenceAnswer) {
    kvtest::ModulesRoot root;
    root.InstallDictionary();
    struct Case {
        const char* answer;  // six bytes
        bool callback;
        uint8_t floating;
    } cases[] = {
        {"true\0\0", true, 1}, {"TRUE\0\0", true, 0}, {"truex\0", true, 0},
        {"tru\0\0\0", true, 0}, {"false\0", true, 0}, {"true\0\0", false, 0},
    };
    for (const Case& c : cases) {
        KPAPIHostInfo info;
        SetDefaultHostInfo(info);
        if (c.callback) info.preferenceCallback = Answer;
        KPAPIComponentInfo description;
        std::memset(&description, 0, sizeof description);
        gAnswer = c.answer;
        // No module handle: the scan refuses it, the initialisation itself succeeds.
        EXPECT_EQ(ShellInitializeMultiScan(nullptr, &description, &info, 0, nullptr), 0);
        EXPECT_EQ(ShellGlobals().initialised, 1);
        EXPECT_EQ(ShellGlobals().floatingWindow, c.floating) << c.answer << " " << c.callback;
        EXPECT_EQ(ShellForceScan(nullptr, &info, 0, nullptr), -2004);
        EXPECT_EQ(TerminateShellLibrary(), 0);
        EXPECT_EQ(ShellGlobals().initialised, 0);
        EXPECT_EQ(ShellGlobals().floatingWindow, 0);
        EXPECT_EQ(ShellGlobals().libInit, nullptr);
    }
}

}  // namespace
