// tests/KSCLib/Quarnel_test.cpp: detection, strings, registry reads, logs and reports of
// the motherboard utility's support library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "KSCLib/LSCmn/Cmn_BasicString.h"
#include "KSCLib/LSCmn/Cmn_DefaultLog.h"
#include "KSCLib/LSCmn/Cmn_Failure.h"
#include "KSCLib/LSCmn/Cmn_FolderFinder.h"
#include "KSCLib/LSCmn/Cmn_MessageBox.h"
#include "KSCLib/LSCmn/Cmn_Registry.h"
#include "KSCLib/Shared/LS_Motherboard.h"
#include "platform/Time.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Parent folders are created first, so any nested path under the temporary root can be written.
// Binary mode keeps each "\n" as given. The temporary stream is closed at the end of the
// statement, so the file is complete when this returns.
void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Reads in binary mode, so the "\r\n" pairs that the log writes reach the checks unchanged.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A temporary system root whose drive C: is the current folder, so that the log folder
// "Logs\" of any report lands there; the log file is closed again before the root goes.
struct LogRoot {
    kvtest::ScopedSystemRoot root;
    // The steps run in this order. The current folder moves to the new drive C first. Then the
    // folder cache is dropped, so the log folder is looked up again below this root. Then the log
    // is reset, so a file opened under an earlier root is not reused.
    LogRoot() {
        fs::current_path(root.DriveC());
        GetFolderFinder().ForgetCachedFolders();
        Cmn_DefaultLog::Instance().TestReset();
    }
    // A destructor body runs before its members are destroyed, so these resets happen while root
    // still exists.
    ~LogRoot() {
        Cmn_DefaultLog::Instance().TestReset();
        GetFolderFinder().ForgetCachedFolders();
    }
    fs::path Logs() const { return root.DriveC() / "Logs"; }
};

// A machine: a registry file and an empty firmware tree below a temporary root.
struct Machine : LogRoot {
    // The base LogRoot is built before this initializer runs, so root.path() already names the
    // temporary folder.
    fs::path firmware = root.path() / "firmware";
    // The environment variable points detection at this tree, replacing any earlier value. The
    // cached detection answer is dropped, so the first query of the test reads this machine
    // afresh.
    Machine() {
        fs::create_directories(firmware);
        setenv("KORVEL_FIRMWARE_ROOT", firmware.c_str(), 1);
        TestForgetMotherboard();
    }
    // The cache is forgotten again on the way out, so the next test cannot see this machine's
    // answer.
    ~Machine() {
        unsetenv("KORVEL_FIRMWARE_ROOT");
        TestForgetMotherboard();
    }
    // Each call replaces the whole HKEY_LOCAL_MACHINE file, so a second call drops the keys of the
    // first.
    void Registry(const std::string& json) { WriteFile(root.path() / "registry" / "HKEY_LOCAL_MACHINE.json", json); }
    void Dmi(const char* file, const std::string& text) { WriteFile(firmware / "sys/class/dmi/id" / file, text); }
    // Builds a 36-byte ACPI table header with every other byte zero. The signature goes at offset
    // 0, the OEM ID at 10 (six bytes, filled exactly by "ALASKA") and the OEM table ID at 16
    // (eight bytes, so "A M I" leaves three zeros).
    void Dsdt(const char* oem, const char* table) {
        std::string h(36, '\0');
        h.replace(0, 4, "DSDT");
        h.replace(10, std::strlen(oem), oem);
        h.replace(16, std::strlen(table), table);
        WriteFile(firmware / "sys/firmware/acpi/tables/DSDT", h);
    }
};

// The C++ text "\\\\" is "\\" in JSON, one backslash once parsed, so the key reads
// HARDWARE\DESCRIPTION\System\BIOS.
std::string Bios(const std::string& values) {
    return "{ \"HARDWARE\\\\DESCRIPTION\\\\System\\\\BIOS\": {" + values + "} }";
}

}  // namespace

// The rows show what the detection expects. Registry strings must match exactly, and only as
// REG_SZ. IC17X is found before the ACPI key. A marker file beats the BIOS values, but a folder of
// the same name does not.
TEST(Motherboard, DetectionTable) {
    struct Case {
        const char* name;
        const char* registry;        // values of the BIOS key in the registry file
        const char* boardName;       // sysfs board_name, null for none
        bool acpi;                   // a DSDT header of ALASKA / A M I
        const char* marker;          // a marker file on drive C
        bool markerIsFolder;
        // The expected MotherboardExitCode of the detected kind; 255 is also what -1 maps to in
        // CachedAndEmbedded.
        int exitCode;
    } cases[] = {
        {"nothing", nullptr, nullptr, false, nullptr, false, 255},
        {"mitx from registry", "\"BaseBoardProduct\": {\"type\": \"REG_SZ\", \"data\": \"MITX-CORE-810/820\"}", nullptr, false, nullptr, false, 6},
        {"mitx lower case", "\"BaseBoardProduct\": {\"type\": \"REG_SZ\", \"data\": \"mitx-core-810/820\"}", nullptr, false, nullptr, false, 255},
        {"mitx trailing blank", "\"BaseBoardProduct\": {\"type\": \"REG_SZ\", \"data\": \"MITX-CORE-810/820 \"}", nullptr, false, nullptr, false, 255},
        {"mitx expandable", "\"BaseBoardProduct\": {\"type\": \"REG_EXPAND_SZ\", \"data\": \"MITX-CORE-810/820\"}", nullptr, false, nullptr, false, 255},
        {"ic17x before acpi", "\"BaseBoardProduct\": {\"type\": \"REG_SZ\", \"data\": \"IC17X\"}", nullptr, true, nullptr, false, 8},
        {"marker beats bios", "\"BaseBoardProduct\": {\"type\": \"REG_SZ\", \"data\": \"IC17X\"}", nullptr, false, "SoundKorvelConsole.txt", false, 6},
        {"marker folder does not count", nullptr, nullptr, false, "SoundKorvelConsole2.txt", true, 255},
        {"wade from sysfs", nullptr, "WADE-8132-R7Q\n", false, nullptr, false, 9},
        {"sysfs keeps inner blanks", nullptr, "WADE-8132-R7Q \n", false, nullptr, false, 255},
        {"aic by system maker",
         "\"BaseBoardManufacturer\": {\"type\": \"REG_SZ\", \"data\": \"Other\"}, \"SystemManufacturer\": {\"type\": \"REG_SZ\", \"data\": \"AIC\"},"
         "\"SystemProductName\": {\"type\": \"REG_SZ\", \"data\": \"Grantley\"}", nullptr, false, nullptr, false, 7},
        {"aic product lower case",
         "\"BaseBoardManufacturer\": {\"type\": \"REG_SZ\", \"data\": \"AIC\"}, \"SystemProductName\": {\"type\": \"REG_SZ\", \"data\": \"grantley\"}",
         nullptr, false, nullptr, false, 255},
        {"engine marker", nullptr, nullptr, false, "SoundKorvelEngine.txt", false, 7},
        {"acpi key", nullptr, nullptr, true, nullptr, false, 5},
        {"windrake marker", nullptr, nullptr, false, "WindrakeKorvel.txt", false, 5},
        {"console3 marker", nullptr, nullptr, false, "SoundKorvelConsole3.txt", false, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Machine for each row resets the environment, the registry file and the cached
        // answer, and removes them again at the end of the iteration.
        Machine m;
        // Without a registry string no hive file is written at all, which is not the same as an
        // empty BIOS key.
        if (c.registry)
            m.Registry(Bios(c.registry));
        if (c.boardName)
            m.Dmi("board_name", c.boardName);
        if (c.acpi)
            m.Dsdt("ALASKA", "A M I");
        // Markers go in the root of drive C; the folder variant checks that only a regular file
        // counts.
        if (c.marker) {
            if (c.markerIsFolder)
                fs::create_directories(m.root.DriveC() / c.marker);
            else
                WriteFile(m.root.DriveC() / c.marker, "");
        }
        EXPECT_EQ(MotherboardExitCode(DetectMotherboardKind()), c.exitCode);
    }
}

TEST(Motherboard, CachedAndEmbedded) {
    Machine m;
    WriteFile(m.root.DriveC() / "SoundKorvelConsole3.txt", "");
    // The Console3 marker alone gives Wade8132, exit code 9 in the table above.
    EXPECT_EQ(DetectMotherboardKind(), EMotherboardKind_Wade8132);
    fs::remove(m.root.DriveC() / "SoundKorvelConsole3.txt");
    // The marker is gone, yet the same kind comes back: the first answer is kept until
    // TestForgetMotherboard.
    EXPECT_EQ(DetectMotherboardKind(), EMotherboardKind_Wade8132);  // cached

    // EditionID "EmbeddedX" only begins with "Embedded", and the OEM maker is neither, so the
    // answer is false.
    m.Registry("{ \"Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\": {\"EditionID\": {\"type\": \"REG_SZ\", \"data\": \"EmbeddedX\"}},"
               "  \"Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\OEMInformation\": {\"Manufacturer\": {\"type\": \"REG_SZ\", \"data\": \"Other\"}} }");
    EXPECT_FALSE(IsEmbeddedConsole());
    // The embedded answer is cached as well, so it must be forgotten before the registry is
    // rewritten.
    TestForgetMotherboard();
    m.Registry("{ \"Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\": {\"EditionID\": {\"type\": \"REG_SZ\", \"data\": \"Embedded\"}} }");
    EXPECT_TRUE(IsEmbeddedConsole());
    // -1 (nothing found) maps to 255, and 6, past the last known kind, maps to 254.
    EXPECT_EQ(MotherboardExitCode(-1), 255);
    EXPECT_EQ(MotherboardExitCode(6), 254);
}

TEST(Cmn_Registry, TypedReads) {
    Machine m;
    // S is 2100 characters long, past the 2048-byte limit of GetString. E, Q and D exercise the
    // type checks.
    m.Registry("{ \"K\": { \"S\": {\"type\": \"REG_SZ\", \"data\": \"" + std::string(2100, 'x') + "\"},"
               " \"E\": {\"type\": \"REG_EXPAND_SZ\", \"data\": \"e\"}, \"Q\": {\"type\": \"REG_QWORD\", \"data\": 5},"
               " \"D\": {\"type\": \"REG_DWORD\", \"data\": 7}, \"T\": {\"type\": \"REG_SZ\", \"data\": \"ok\"} } }");
    Cmn_Registry reg;
    // ASSERT ends the test here if the key cannot be opened, since every read below needs it.
    ASSERT_TRUE(reg.SetRoot(kvplat::RegHive::LocalMachine, "K", Cmn_Registry::EAccess_Read));
    Cmn_String s("before");
    EXPECT_FALSE(reg.GetString("S", s));  // longer than 2048 bytes
    // A failed GetString empties its output rather than leaving "before" in place.
    EXPECT_TRUE(s.IsEmpty());
    // GetString refuses REG_EXPAND_SZ as well as oversized data.
    EXPECT_FALSE(reg.GetString("E", s));
    uint32_t v = 99;
    EXPECT_FALSE(reg.GetDWORD("Q", v));
    // Unlike GetString, a refused GetDWORD (a REG_QWORD value here) leaves its output untouched at
    // 99.
    EXPECT_EQ(v, 99u);
    EXPECT_TRUE(reg.GetDWORD("D", v));
    EXPECT_EQ(v, 7u);
    // Earlier failures do not spoil the object: later reads still succeed.
    EXPECT_TRUE(reg.GetString("T", s));
    EXPECT_STREQ(s.c_str(), "ok");
    EXPECT_FALSE(reg.SetRoot(kvplat::RegHive::LocalMachine, "Missing", Cmn_Registry::EAccess_Read));
}

TEST(Cmn_BasicString, CopyOnWriteAndEdits) {
    Cmn_String a("abc");
    // A copy shares the buffer, so both strings report a share count of 2.
    Cmn_String b(a);
    EXPECT_EQ(a.ShareCount(), 2u);
    // Appending to b detaches it first, so a keeps "abc" and is again the only user of its buffer.
    b += "d";
    EXPECT_STREQ(a.c_str(), "abc");
    EXPECT_STREQ(b.c_str(), "abcd");
    EXPECT_EQ(a.ShareCount(), 1u);

    Cmn_String big;
    // 3000 characters force the buffer to grow; Capacity may exceed Length but never falls below
    // it.
    big.Format("%s", std::string(3000, 'z').c_str());
    EXPECT_EQ(big.Length(), 3000);
    EXPECT_GE(big.Capacity(), 3000);

    Cmn_String log("Run.LOG");
    // The second argument turns case matching on. "Run.LOG" therefore ends with ".log" only when
    // case is ignored. An empty suffix always matches, and a suffix longer than the string never
    // does.
    EXPECT_TRUE(log.EndsWith(".log", false));
    EXPECT_FALSE(log.EndsWith(".log", true));
    EXPECT_TRUE(log.EndsWith("", true));
    EXPECT_FALSE(Cmn_String("g").EndsWith(".log", false));
    // -1 means not found; the '.' of "Run.LOG" sits at index 3.
    EXPECT_EQ(log.LastIndexOf('\n'), -1);
    EXPECT_EQ(log.LastIndexOf('.'), 3);

    Cmn_String pad("abc");
    // The string grows to 15 characters filled with the given character: 3 letters plus 12 blanks.
    pad.SetLength(15, ' ');
    EXPECT_EQ(std::string(pad.c_str()), "abc" + std::string(12, ' '));
    // Removing more characters than exist just empties the string, and LastChar of an empty string
    // is 0.
    pad.RemoveFirst(100);
    EXPECT_TRUE(pad.IsEmpty());
    EXPECT_EQ(pad.LastChar(), 0);
    Cmn_String ins("ac");
    // Inserting at 1 turns "ac" into "abc". Position 99 lies past the end, so the two '!' are
    // appended, giving "abc!!".
    ins.Insert(1, 'b');
    ins.Insert(99, '!', 2);
    EXPECT_STREQ(ins.c_str(), "abc!!");
    EXPECT_EQ(ins.RemoveLastChar(), '!');
    EXPECT_EQ(Cmn_String("-42").ToInt(), -42);
    Cmn_String part;
    // Eleven bytes are given, but c_str() reads only up to the embedded NUL, so "hello" compares
    // equal.
    part.Assign("hello\0world", 11);
    EXPECT_STREQ(part.c_str(), "hello");
    EXPECT_TRUE(Cmn_String() == "");
}

// The log files: names, sub-run recycling and rewinding at the size limit.
TEST(Cmn_DefaultLog, NamesRecyclingAndRewind) {
    LogRoot root;
    Cmn_DefaultLog& log = Cmn_DefaultLog::Instance();
    // Echo is off during the test and switched back on at its end.
    log.mEcho = false;
    LogPrintf("first line\nsecond\r\n");
    log.Flush();
    // With no settings file the first run is numbered 1 and its first sub-run 01; the name has two
    // blanks before the dash.
    const fs::path first = root.Logs() / "Run #1  - 01.log";
    ASSERT_TRUE(fs::exists(first));
    const std::string text = ReadFile(first);
    // A bare "\n" is written as "\r\n", while a "\r" already present is kept, so "\r\n" becomes
    // "\r\r\n". The blank before "first" separates the line from whatever precedes it.
    EXPECT_NE(text.find(" first line\r\nsecond\r\r\n"), std::string::npos);

    // Sub-run count 2 with both files present: the older one is deleted and reused.
    WriteFile(root.Logs() / "Log Settings.ini",
              "[Log Files Settings]\nMax_Sub_Run_Count=2\nMax_Log_File_Size_KB=50\nCurrent_Run_Number=x\n");
    // Both sub-run files of run 0 exist, so the log must pick one to reuse; the test expects run 0
    // from this settings file.
    WriteFile(root.Logs() / "Run #0  - 01.log", "old");
    WriteFile(root.Logs() / "Run #0  - 02.log", "new");
    // Aging 01 by two hours makes it the older file, the one to delete and reuse.
    fs::last_write_time(root.Logs() / "Run #0  - 01.log", fs::file_time_type::clock::now() - std::chrono::hours(2));
    // The reset makes the next line read the new settings file.
    log.TestReset();
    const std::string line(1000, 'y');
    // 150 lines of 1000 bytes come to 150000 bytes, past the 102400 checked below.
    for (int i = 0; i < 150; ++i)  // about 150 KiB: past the 100 KiB limit
        LogPrintf("%s", line.c_str());
    log.Flush();
    LogFile* f = log.GetLogFile();
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->Path().find("Run #0  - 01.log"), std::string::npos);
    // The newer sub-run file is left alone.
    EXPECT_EQ(ReadFile(root.Logs() / "Run #0  - 02.log"), "new");
    const std::string rewound = ReadFile(root.Logs() / "Run #0  - 01.log");
    // The banner and a size near the limit show the file was rewound from its start rather than
    // grown.
    EXPECT_NE(rewound.find("*  LOG FILE TRUNCATED  *"), std::string::npos);
    EXPECT_LE(rewound.size(), 102400u + 2000u);
    log.mEcho = true;
}

// Failure reports: throttling with a pinned clock, nesting-safe Verify, Assert throws.
TEST(Cmn_Failure, ThrottlingAndAssert) {
    LogRoot root;
    // The throttling table starts empty, so every count below begins at zero.
    Cmn_TestResetThrottling();
    kvplat::TestClockPins pins;
    pins.pinCounter = true;
    // The pinned counter runs in nanoseconds: adding 2'000'000'000 is two seconds.
    pins.counter = 1'000'000'000'000;
    kvplat::TestPinClock(&pins);
    static const char file[] = "site.cpp";
    static const char cond[] = "x";
    static const char other[] = "y";
    const Cmn_CheckSite site{file, 1, cond};
    // The first 50 reports of one site all go through.
    for (int i = 1; i <= 50; ++i)
        EXPECT_TRUE(ShouldReportIssue(site)) << i;
    pins.counter += 2'000'000'000;  // 2 s later
    kvplat::TestPinClock(&pins);
    EXPECT_FALSE(ShouldReportIssue(site));  // 51st
    for (int i = 52; i < 150; ++i)
        EXPECT_FALSE(ShouldReportIssue(site)) << i;
    // After the first 50, a report goes out again 100 reports after the last one: 50 + 100 = 150.
    EXPECT_TRUE(ShouldReportIssue(site));  // 150th, 100 after the last report
    // The site is keyed by file, line and condition text together, so "y" starts its own count.
    EXPECT_TRUE(ShouldReportIssue({file, 1, other}));  // another condition text counts apart
    // After more than 900 s of quiet, the site may report again at once.
    pins.counter += 901'000'000'000LL;  // quiet for more than 900 s
    kvplat::TestPinClock(&pins);
    EXPECT_TRUE(ShouldReportIssue(site));
    // The clock is unpinned before the assert checks, which run on real time.
    kvplat::TestPinClock(nullptr);

    // ASSERT_FAILED throws std::runtime_error in the test build.
    EXPECT_THROW(ASSERT_FAILED("must hold"), std::runtime_error);
    EXPECT_FALSE(VERIFY_FAILED("test mode 0 shows no window"));
    // The table is cleared again, so later tests are not throttled by these counts.
    Cmn_TestResetThrottling();
}

TEST(Cmn_MessageBox, AutomaticModeAndLayout) {
    LogRoot root;
    // Level 5 answers message boxes automatically, picking the default button.
    Cmn_TestSetTestModeLevel(5);
    // DEFBUTTON2 with three buttons answers 2.
    EXPECT_EQ(ShowTestModeMessageBox("t", "c", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, "a", "b", "c"), 2);
    // The third text is null, so only two buttons exist and DEFBUTTON3 falls back to 1.
    EXPECT_EQ(ShowTestModeMessageBox("t", "c", MB_YESNO | MB_DEFBUTTON3, "a", "b", nullptr), 1);
    Cmn_TestSetTestModeLevel(-1);

    const char* texts[3] = {"Small Crash Dump", "Large Crash Dump", "None"};
    Cmn_BoxGeometry box{200, 210, 150, 80, 24, 0};
    // The stub measures 8 pixels per character. "Small Crash Dump" (16 characters) is 128 pixels
    // wide. "None" would be 32, but a button is at least 60 wide.
    auto measure = [](const char* t) { return static_cast<int>(std::strlen(t)) * 8; };
    Cmn_ButtonPlacement p = LayoutButtons(box, 3, texts, measure);
    EXPECT_EQ(p.width[0], 128);
    EXPECT_EQ(p.width[2], 60);
    // 128 + 128 + 60 + 50 = 366 > 208: the box grows to fit.
    EXPECT_EQ(p.boxWidth, 210 + (366 - 200));
    // (366 - 24 - 316) / 2 = 13, where 316 = 128 + 128 + 60.
    EXPECT_EQ(p.x[0], (366 - 2 * 12 - 316) / 2);  // rest 50 < 60: gap 12
    // Each button starts after the previous one plus the gap: 13 + 12 + 128 = 153, then 13 + 24 +
    // 256 = 293.
    EXPECT_EQ(p.x[1], p.x[0] + 12 + 128);
    EXPECT_EQ(p.x[2], p.x[0] + 24 + 256);
}
