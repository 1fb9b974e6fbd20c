// tests/KSCLib/Shared/LS_Motherboard_test.cpp: detection from registry, firmware and
// marker files, and the embedded-console answer.
#include "KSCLib/Shared/LS_Motherboard.h"

#include <gtest/gtest.h>

#include "tests/KSCLib/support/KsclibTestSupport.h"

using kvtest::BiosKey;
using kvtest::Machine;
using kvtest::Sz;
namespace fs = std::filesystem;

// Besides the exit code, each row checks that detection creates no Logs folder.
TEST(LS_Motherboard, DetectionByEvidence) {
    // The rows also show the following. REG_MULTI_SZ and an empty product are refused. Console2
    // maps to 8 and Console3 to 9. A BaseBoardProduct in the registry hides sysfs even when it
    // names no known board. AIC needs either maker value plus the exact name "Grantley".
    struct Case {
        const char* name;
        std::string registry;    // value entries of the BIOS key in the registry file
        const char* dmiFile;     // a sysfs value, null for none
        const char* dmiText;
        bool acpi;               // a DSDT header of ALASKA / "A M I"
        const char* marker;      // a file (or folder) in C:\ .
        bool markerIsFolder;
        int exitCode;
    } cases[] = {
        {"no evidence", "", nullptr, nullptr, false, nullptr, false, 255},
        {"mitx in the registry", Sz("BaseBoardProduct", "MITX-CORE-810/820"), nullptr, nullptr, false, nullptr, false, 6},
        {"mitx in lower case", Sz("BaseBoardProduct", "mitx-core-810/820"), nullptr, nullptr, false, nullptr, false, 255},
        {"mitx with a trailing blank", Sz("BaseBoardProduct", "MITX-CORE-810/820 "), nullptr, nullptr, false, nullptr, false, 255},
        {"mitx as an expandable string", Sz("BaseBoardProduct", "MITX-CORE-810/820", "REG_EXPAND_SZ"), nullptr, nullptr, false, nullptr, false, 255},
        {"mitx as a multi-string", Sz("BaseBoardProduct", "4d495458", "REG_MULTI_SZ"), nullptr, nullptr, false, nullptr, false, 255},
        {"empty product", Sz("BaseBoardProduct", ""), nullptr, nullptr, false, nullptr, false, 255},
        {"ic17x wins over the acpi key", Sz("BaseBoardProduct", "IC17X"), nullptr, nullptr, true, nullptr, false, 8},
        {"an empty marker file wins over the bios", Sz("BaseBoardProduct", "IC17X"), nullptr, nullptr, false, "SoundKorvelConsole.txt", false, 6},
        {"a marker folder does not count", "", nullptr, nullptr, false, "SoundKorvelConsole2.txt", true, 255},
        {"console2 marker", "", nullptr, nullptr, false, "SoundKorvelConsole2.txt", false, 8},
        {"console3 marker", "", nullptr, nullptr, false, "SoundKorvelConsole3.txt", false, 9},
        {"wade from sysfs", "", "board_name", "WADE-8132-R7Q\n", false, nullptr, false, 9},
        {"sysfs loses only its line feed", "", "board_name", "WADE-8132-R7Q \n", false, nullptr, false, 255},
        {"the registry file wins over sysfs", Sz("BaseBoardProduct", "X"), "board_name", "IC17X\n", false, nullptr, false, 255},
        {"aic by the system maker",
         Sz("BaseBoardManufacturer", "Other") + "," + Sz("SystemManufacturer", "AIC") + "," + Sz("SystemProductName", "Grantley"),
         nullptr, nullptr, false, nullptr, false, 7},
        {"aic board maker", Sz("BaseBoardManufacturer", "AIC") + "," + Sz("SystemProductName", "Grantley"), nullptr, nullptr, false, nullptr, false, 7},
        {"grantley in lower case", Sz("BaseBoardManufacturer", "AIC") + "," + Sz("SystemProductName", "grantley"), nullptr, nullptr, false, nullptr, false, 255},
        {"grantley without aic", Sz("SystemProductName", "Grantley"), nullptr, nullptr, false, nullptr, false, 255},
        {"engine marker", "", nullptr, nullptr, false, "SoundKorvelEngine.txt", false, 7},
        {"acpi key", "", nullptr, nullptr, true, nullptr, false, 5},
        {"windrake marker", "", nullptr, nullptr, false, "WindrakeKorvel.txt", false, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        // An empty string means no hive file is written.
        if (!c.registry.empty())
            m.Registry(BiosKey(c.registry));
        // The sysfs text is written verbatim. Only the final line feed is stripped when it is
        // read, so an inner trailing blank defeats the match.
        if (c.dmiFile)
            m.Dmi(c.dmiFile, c.dmiText);
        if (c.acpi)
            m.Dsdt("ALASKA", "A M I");
        if (c.marker) {
            if (c.markerIsFolder)
                fs::create_directories(m.root.DriveC() / c.marker);
            else
                kvtest::WriteText(m.root.DriveC() / c.marker, "");
        }
        EXPECT_EQ(MotherboardExitCode(DetectMotherboardKind()), c.exitCode);
        // The Machine fixture resets the log, so any file written by detection would appear here.
        EXPECT_FALSE(fs::exists(m.Logs())) << "detection writes no file";
    }
}

TEST(LS_Motherboard, AcpiKeyFromTheDsdtHeader) {
    // "A M I   " fills the eight-byte table field exactly and still matches. "AMI" and a different
    // OEM ID do not.
    struct Case {
        const char* oem;
        const char* table;
        int exitCode;
    } cases[] = {
        {"ALASKA", "A M I", 5},     // blanks become '_', trailing blanks go
        {"ALASKA", "A M I   ", 5},
        {"ALASKA", "AMI", 255},
        {"ALASKB", "A M I", 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.oem) + "/" + c.table);
        Machine m;
        // Dsdt also writes its default OEM revision at offset 24, little-endian.
        m.Dsdt(c.oem, c.table);
        EXPECT_EQ(MotherboardExitCode(DetectMotherboardKind()), c.exitCode);
    }
}

TEST(LS_Motherboard, AnswersAreCached) {
    Machine m;
    kvtest::WriteText(m.root.DriveC() / "SoundKorvelConsole3.txt", "");
    EXPECT_EQ(DetectMotherboardKind(), EMotherboardKind_Wade8132);
    fs::remove(m.root.DriveC() / "SoundKorvelConsole3.txt");
    // The registry now names the MITX board, but the cached answer stands.
    m.Registry(BiosKey(Sz("BaseBoardProduct", "MITX-CORE-810/820")));
    EXPECT_EQ(DetectMotherboardKind(), EMotherboardKind_Wade8132);  // nothing is read again

    // No EditionID exists yet, so the answer is false, and that answer is now cached.
    EXPECT_FALSE(IsEmbeddedConsole());
    m.Registry("{ \"Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\": {" + Sz("EditionID", "Embedded") + "} }");
    // Even with EditionID set to "Embedded", the cached false is returned.
    EXPECT_FALSE(IsEmbeddedConsole());
}

TEST(LS_Motherboard, EmbeddedConsole) {
    // Either an EditionID of exactly "Embedded" or an exact OEM maker string makes the console
    // embedded; a trailing blank or an extra suffix does not.
    struct Case {
        const char* name;
        std::string edition, manufacturer;
        bool embedded;
    } cases[] = {
        {"embedded edition", "Embedded", "Other", true},
        {"edition only begins with Embedded", "EmbeddedX", "", false},
        {"console maker as OEM", "Professional", "Tamsel Technology, Inc", true},
        {"OEM name with a trailing blank", "", "Tamsel Technology, Inc ", false},
        {"neither", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        // The JSON holds only the keys a row sets. The comma is added only when both are present,
        // and a row with neither writes "{}".
        std::string reg = "{";
        if (!c.edition.empty())
            reg += "\"Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\": {" + Sz("EditionID", c.edition) + "}";
        if (!c.manufacturer.empty())
            reg += std::string(c.edition.empty() ? "" : ",") + "\"Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\OEMInformation\": {" +
                   Sz("Manufacturer", c.manufacturer) + "}";
        m.Registry(reg + "}");
        EXPECT_EQ(IsEmbeddedConsole(), c.embedded);
    }
}

TEST(LS_Motherboard, ExitCodes) {
    const struct {
        int kind, code;
    } cases[] = {{-1, 255}, {0, 255}, {1, 5}, {2, 6}, {3, 7}, {4, 8}, {5, 9}, {6, 254}, {-2, 254}};
    for (const auto& c : cases)
        EXPECT_EQ(MotherboardExitCode(c.kind), c.code) << c.kind;
}
