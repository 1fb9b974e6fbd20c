// Tests of the process, window, screen, version and memory questions, the UTF-8/UTF-16
// conversion and the clipboard.
#include "foundation/Utils/KUSystemUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/FM/KCStPath.h"
#include "platform/Process.h"
#include "platform/System.h"
#include "platform/Windows.h"
#include "tests/support/ModulesSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kvKorvel;

// Each test starts with no windows, and the OS version and memory status pinned by one test are
// cleared after it so they cannot leak into the next.
class SystemUtils : public ::testing::Test {
protected:
    void SetUp() override { kvplat::TestResetWindowSystem(); }
    void TearDown() override {
        kvplat::TestResetWindowSystem();
        kvplat::TestSetOsVersion(nullptr);
        kvplat::TestSetMemoryStatus(nullptr);
    }
    // Registers the class only on first use, through a function-local static, then creates a 10 by
    // 10 window at the origin with the given style and owner.
    static kvplat::WindowHandle Make(uint32_t style, kvplat::WindowHandle parent = nullptr) {
        static bool registered = false;
        if (!registered) {
            kvplat::WindowClassInfo info;
            info.proc = &kvplat::DefWindowProc;
            info.name = "SystemUtilsTest";
            kvplat::RegisterClass(info);
            registered = true;
        }
        return kvplat::CreateWindow(0, "SystemUtilsTest", "", style, 0, 0, 10, 10, parent, nullptr, nullptr);
    }
};

TEST_F(SystemUtils, MainWindowIsTheFirstVisibleUnownedOne) {
    const unsigned long pid = kvplat::GetCurrentProcessId();
    EXPECT_EQ(Utils::FindMainWindow(pid), nullptr);
    // Created without the visible style, so FindMainWindow must pass over it.
    kvplat::WindowHandle hidden = Make(kvplat::kWsOverlappedWindow);
    kvplat::WindowHandle main = Make(kvplat::kWsOverlappedWindow | kvplat::kWsVisible);
    // Visible and created last, yet it has an owner, so it must not be taken for the main window.
    kvplat::WindowHandle owned = Make(kvplat::kWsPopup | kvplat::kWsVisible, main);  // on top, but owned
    ASSERT_TRUE(hidden && main && owned);
    EXPECT_EQ(Utils::FindMainWindow(pid), main);
    EXPECT_EQ(Utils::FindMainWindow(pid + 1), nullptr);  // another process has none here
    // Once it is shown and raised above main, this window comes first in the order and is picked,
    // so the first qualifying window wins.
    kvplat::ShowWindow(hidden, kvplat::kSwShow);
    kvplat::SetWindowPos(hidden, kvplat::kHwndTop, 0, 0, 0, 0, kvplat::kSwpNoMove | kvplat::kSwpNoSize);
    EXPECT_EQ(Utils::FindMainWindow(pid), hidden);
}

TEST_F(SystemUtils, ScreensAreAppendedAndCutTo16Bits) {
    kvplat::MonitorInfo left, right;
    left.monitor = {0, 0, 2560, 1440};
    left.primary = true;
    // Monitor rectangles are given as left, top, right, bottom, while KURect<short> takes top,
    // left, bottom, right, as the expected values below show.
    right.monitor = {2560, -200, 70000, 880};  // right edge beyond 16 bits
    kvplat::TestSetMonitors({left, right});
    std::vector<KURect<short>> rects;
    Utils::GetAllScreensRectsInPixels(rects);
    Utils::GetAllScreensRectsInPixels(rects);  // not cleared: every monitor twice
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[0], KURect<short>(0, 0, 1440, 2560));
    // 70000 does not fit in a short and wraps to 70000 - 65536 = 4464; the cast in the expectation
    // reproduces the same wrap.
    EXPECT_EQ(rects[1], KURect<short>(-200, 2560, 880, static_cast<short>(70000)));
    EXPECT_EQ(rects[2], rects[0]);
    EXPECT_EQ(rects[3], rects[1]);
    // The prior contents are thrown away: the rect is overwritten with the primary monitor's
    // bounds, here the left one.
    KURect<short> screen(1, 2, 3, 4);
    Utils::GetScreenRectInPixels(screen);
    EXPECT_EQ(screen, KURect<short>(0, 0, 1440, 2560));
}

TEST_F(SystemUtils, ProcessIdPathAndBeep) {
    EXPECT_EQ(Utils::GetCurrentProcessID(), static_cast<int>(kvplat::GetCurrentProcessId()));
    KCFixedString<2047> path("unchanged");
    Utils::GetCurrentProcessPath(path);
    EXPECT_TRUE(path.ends_with("foundation_tests_b13") || path.ends_with("foundation_tests_b15")) << path.c_str();
    EXPECT_EQ(path[0], 'Z');  // the host's files are on drive Z:
    uint32_t last = 0;
    // Called with nullptr it only reads the beep count; counting from before keeps the test
    // independent of beeps made earlier.
    const uint32_t before = kvplat::TestBeeps(nullptr);
    Utils::DefaultSystemBeep();
    EXPECT_EQ(kvplat::TestBeeps(&last), before + 1);
    EXPECT_EQ(last, 0x30u);  // MB_ICONWARNING
}

// IsVista holds only for major version 6, IsVistaOrAbove for 6 and up, and a failing version query
// makes both false even with a major version of 10.
TEST_F(SystemUtils, VersionQuestions) {
    struct Case {
        const char* name;
        uint32_t major;
        bool fail;
        bool vista, vistaOrAbove;
    } cases[] = {
        {"XP", 5, false, false, false},
        {"Vista and 7", 6, false, true, true},
        {"10", 10, false, false, true},
        {"query fails", 10, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvplat::OsVersionInfo info;
        info.majorVersion = c.major;
        kvplat::TestSetOsVersion(&info, c.fail);
        EXPECT_EQ(Utils::IsVista(), c.vista);
        EXPECT_EQ(Utils::IsVistaOrAbove(), c.vistaOrAbove);
    }
    EXPECT_FALSE(Utils::IsMac());
    EXPECT_FALSE(Utils::IsIOS());
}

TEST_F(SystemUtils, Utf8AndUtf16) {
    std::u16string wide = u"kept";
    // 0xFF never occurs in UTF-8, so the conversion is refused with -1 and the output keeps its
    // old text.
    EXPECT_EQ(Utils::UTF8ToUTF16("ab\xFF", wide), -1);
    EXPECT_EQ(wide, u"kept");
    EXPECT_EQ(Utils::UTF8ToUTF16("", wide), -1);
    EXPECT_EQ(Utils::UTF8ToUTF16(nullptr, wide), -1);
    EXPECT_EQ(wide, u"kept");
    // The four-byte sequence becomes a surrogate pair in the UTF-16 result.
    EXPECT_EQ(Utils::UTF8ToUTF16("Gr\xC3\xBC\xC3\x9F \xF0\x9F\x8E\xB9", wide), 0);
    EXPECT_EQ(wide, u"Grüß \U0001F3B9");

    std::string narrow = "kept";
    EXPECT_EQ(Utils::UTF16ToUTF8(u"", narrow), -1);
    EXPECT_EQ(Utils::UTF16ToUTF8(nullptr, narrow), -1);
    EXPECT_EQ(narrow, "kept");
    EXPECT_EQ(Utils::UTF16ToUTF8(u"Grüß \U0001F3B9", narrow), 0);
    EXPECT_EQ(narrow, "Gr\xC3\xBC\xC3\x9F \xF0\x9F\x8E\xB9");
    // A lone high surrogate; it is replaced with U+FFFD, whose UTF-8 form is EF BF BD. The literal
    // is split before b so that the hex escape cannot swallow that letter.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(Utils::UTF16ToUTF8(lone, narrow), 0);  // substituted, not refused
    EXPECT_EQ(narrow, "a\xEF\xBF\xBD" "b");
}

TEST_F(SystemUtils, ClipboardText) {
    ASSERT_TRUE(kvplat::OpenClipboard(nullptr));
    kvplat::EmptyClipboard();
    // The length 7 includes the terminating zero of "before".
    kvplat::SetClipboardData(kvplat::kCfText, "before", 7);
    kvplat::CloseClipboard();
    // Empty and null strings still report 0, but they leave the clipboard as it was, as the reads
    // below check.
    EXPECT_EQ(Utils::CopyStringToClipboard(""), 0);
    EXPECT_EQ(Utils::CopyStringToClipboard(nullptr), 0);
    std::string data;
    ASSERT_TRUE(kvplat::OpenClipboard(nullptr));
    ASSERT_TRUE(kvplat::GetClipboardData(kvplat::kCfText, data));
    kvplat::CloseClipboard();
    // The stored data carries its terminating zero, so it is compared through c_str, up to that
    // zero.
    EXPECT_EQ(std::string(data.c_str()), "before");  // untouched

    EXPECT_EQ(Utils::CopyStringToClipboard("Grüß"), 0);
    ASSERT_TRUE(kvplat::OpenClipboard(nullptr));
    ASSERT_TRUE(kvplat::GetClipboardData(kvplat::kCfText, data));
    // sizeof counts the literal's terminating zero, so the bytes go to the clipboard as they are,
    // zero included.
    EXPECT_EQ(data, std::string("Grüß", sizeof("Grüß")));  // with its terminating zero
    kvplat::CloseClipboard();
}

TEST_F(SystemUtils, MemoryUsageAndRawFigures) {
    kvplat::MemoryStatus s;
    s.availPhys = 3 * 1048576;
    s.totalPageFile = 2000;
    s.availPageFile = 500;
    s.totalVirtual = 2000;
    s.availVirtual = 1070;  // 53.5 %
    kvplat::TestSetMemoryStatus(&s);
    double percent = -1;
    // Without normalizing, the usage is the page file's used share: (2000 - 500) / 2000 = 75 %.
    EXPECT_EQ(Utils::GetNormalizedMemoryUsagePercent(percent, false), 0);
    EXPECT_DOUBLE_EQ(percent, 75.0);
    EXPECT_EQ(Utils::GetNormalizedMemoryUsagePercent(percent, true), 0);
    // Read in the same form as the expectation below, 50 fits a floor of 7: 100 - (53.5 - 7) / 93
    // × 100 = 50.
    EXPECT_NEAR(percent, 50.0, 1e-9);
    s.availVirtual = 70;  // 3.5 %: the floor becomes 3
    kvplat::TestSetMemoryStatus(&s);
    EXPECT_EQ(Utils::GetNormalizedMemoryUsagePercent(percent, true), 0);
    // 3.5 % free lies 0.5 points above the floor of 3, out of the 97 points above it, which gives
    // about 99.48 %.
    EXPECT_NEAR(percent, 100.0 - 0.5 / 97.0 * 100.0, 1e-9);
    // An available figure above the total is clamped, so the usage comes out as 0 % and never
    // negative.
    s.availPageFile = 5000;  // more than the total still counts as at most 100 %
    kvplat::TestSetMemoryStatus(&s);
    EXPECT_EQ(Utils::GetNormalizedMemoryUsagePercent(percent, false), 0);
    EXPECT_DOUBLE_EQ(percent, 0.0);

    s.availPageFile = 500;
    kvplat::TestSetMemoryStatus(&s);
    uint64_t total = 0, available = 0, used = 0;
    EXPECT_EQ(Utils::GetPhysicalMemoryRawData(total, available, used), 0);
    EXPECT_EQ(total, 2000u);  // the page file's figures, as the system's call gives them
    EXPECT_EQ(available, 500u);
    EXPECT_EQ(used, 1500u);
    // The virtual figures are taken as they stand: 2000 total, 70 free, so 1930 used.
    EXPECT_EQ(Utils::GetVirtualMemoryRawData(total, available, used), 0);
    EXPECT_EQ(total, 2000u);
    EXPECT_EQ(available, 70u);
    EXPECT_EQ(used, 1930u);

    // Each figure is printed in units of 1048576 bytes: 3 MiB physical, 1.5 MiB of page file and 2
    // MiB virtual give 3, 1.5 and 2 MB.
    s.availPageFile = 1572864;  // 1.5 MiB
    s.availVirtual = 1048576 * 2;
    kvplat::TestSetMemoryStatus(&s);
    std::ostringstream out;
    // The function returns the stream it was given, so calls can be chained.
    EXPECT_EQ(&Utils::ReportProcessMemory(out), &out);
    EXPECT_EQ(out.str(), "free memory: physical: 3 MB; paging file: 1.5 MB; virtual: 2 MB;\n");
}

}  // namespace

namespace {

// Installs three versioned modules and one without version resources into a Plugins folder on
// drive C, plus a text file, so that non-modules are covered too.
class VersionStrings : public ::testing::Test {
protected:
    void SetUp() override {
        plugins = root.DriveC() / "Plugins";
        module = root.Install("VersionModule.dll", plugins / "VersionModule.dll");
        noBuild = root.Install("VersionNoBuild.dll", plugins / "VersionNoBuild.dll");
        bundle = root.Install("VersionBundle.bundle", plugins / "VersionBundle.bundle");
        plain = root.Install("ResModule.dll", plugins / "ResModule.dll");
        std::ofstream(plugins / "notes.txt") << "not a module";
    }
    // Turns a host path into its Windows form before wrapping it in a KCStPath.
    kvKorvel::FM::KCStPath Path(const std::filesystem::path& host) {
        return kvKorvel::FM::KCStPath(root.WindowsPath(host).c_str(), false);
    }
    kvtest::ModulesRoot root;
    std::filesystem::path plugins, module, noBuild, bundle, plain;
};

// A result of 0 means success. A missing private build gives -1 but still writes the file version,
// while -4003 leaves the text at "old" for every file without version resources, not a module,
// missing, or a folder.
TEST_F(VersionStrings, ReadsFileVersionAndPrivateBuild) {
    struct Case {
        const char* what;
        std::filesystem::path file;
        bool fileVersionOnly;
        int result;
        const char* text;
    } cases[] = {
        {"module, with private build", module, false, 0, "1.2.3.4 nightly 7"},
        {"module, file version only", module, true, 0, "1.2.3.4"},
        {"bundle stands for its main executable", bundle, false, 0, "1.2.3.4 nightly 7"},
        {"no private build: error, file version kept", noBuild, false, -1, "5.0.0.1"},
        {"no private build asked", noBuild, true, 0, "5.0.0.1"},
        {"module without version resources", plain, false, -4003, "old"},
        {"a text file", plugins / "notes.txt", false, -4003, "old"},
        {"a missing file", plugins / "Missing.dll", false, -4003, "old"},
        {"a folder", plugins, true, -4003, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KCFixedString<63> text("old");
        EXPECT_EQ(Utils::GetVersionString(Path(c.file), text, c.fileVersionOnly), c.result);
        EXPECT_STREQ(text.c_str(), c.text);
    }
}

TEST_F(VersionStrings, CutsAtTheTextsCapacity) {
    KCFixedString<5> shortText;
    EXPECT_EQ(Utils::GetVersionString(Path(module), shortText, true), 0);
    EXPECT_STREQ(shortText.c_str(), "1.2.3");
    KCFixedString<10> withBuild;
    EXPECT_EQ(Utils::GetVersionString(Path(module), withBuild, false), 0);
    EXPECT_STREQ(withBuild.c_str(), "1.2.3.4 ni");
}

// The executable's path is had whole, however long: started from folders whose paths
// pass the 259 characters of a short buffer, the 1023 of a path text and the 2047 of the
// process-path text, the probe reports the whole path or an error, never a cut one.
TEST(ExecutablePath, LongPathsAreWholeOrRefused) {
    namespace fs = std::filesystem;
    // Under qemu-user the probe cannot be started by the host's shell, and its own path
    // would be the emulator's.
    if (const char* emulated = std::getenv("KV_UNDER_EMULATOR"); emulated && std::string(emulated) == "1")
        GTEST_SKIP() << "the probe runs only natively";
    struct Case {
        size_t length;      // characters of the executable's Windows path
        bool appPathWhole;  // GetPathToCurrentApplication: the whole path, else -1024
        bool processWhole;  // GetCurrentProcessPath: the whole path, else unchanged
    };
    const Case cases[] = {
        {300, true, true}, {1023, true, true}, {1024, false, true}, {2047, false, true}, {2048, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        kvtest::TempDir dir;
        // "Z:", the folder, then "/probe.exe": the folder takes length - 12 characters.
        const size_t folderLength = c.length - 12;
        fs::path folder = dir.path();
        // Adds 200-character folders while one more still leaves room for a separator and a last
        // name of at least two characters.
        while (folder.string().size() + 1 + 200 + 2 <= folderLength)  // leaves a last name
            folder /= std::string(200, 'd');
        // Pads the last folder name so the folder path is exactly folderLength; the 1 is its
        // separator. For 300 the folder takes 288 characters.
        folder /= std::string(folderLength - folder.string().size() - 1, 'e');
        fs::create_directories(folder);
        fs::path exe = folder / "probe.exe";
        std::error_code ec;
        // Linking avoids copying the test binary for each case; the copy is used only when linking
        // fails.
        fs::create_hard_link(KV_TEST_EXEPATH, exe, ec);
        if (ec)
            fs::copy_file(KV_TEST_EXEPATH, exe);
        // The expected Windows path is Z: followed by the host path with each slash turned into a
        // backslash.
        std::string expected = "Z:";
        for (char ch : exe.string())
            expected += ch == '/' ? '\\' : ch;
        ASSERT_EQ(expected.size(), c.length);

        std::string output;
        // Single quotes make the shell take the long path as one word.
        FILE* pipe = popen(("'" + exe.string() + "'").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        // The probe must exit with status 0; its output is shown if it does not.
        ASSERT_EQ(pclose(pipe), 0) << output;
        std::istringstream lines(output);
        std::string app, process;
        std::getline(lines, app);
        std::getline(lines, process);
        // The probe's first line is GetPathToCurrentApplication's result code and a space, then
        // the path when it succeeds. The second line is the process path, or the probe's starting
        // text when that path is refused.
        EXPECT_EQ(app, c.appPathWhole ? "0 " + expected : "-1024 ");
        EXPECT_EQ(process, c.processWhole ? expected : "unchanged");
    }
}

}  // namespace
