// tests/platform/Firmware_test.cpp: BIOS values and the ACPI key of the machine in the
// registry, from a fixture firmware tree.
#include "platform/Firmware.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {
// root is declared first so it is built before tree uses its path; the variable points the
// platform layer at this tree, and Write creates parent folders as needed.
struct FirmwareTree {
    kvtest::ScopedSystemRoot root;
    fs::path tree = root.path() / "firmware";
    FirmwareTree() {
        fs::create_directories(tree);
        setenv("KORVEL_FIRMWARE_ROOT", tree.c_str(), 1);
    }
    ~FirmwareTree() { unsetenv("KORVEL_FIRMWARE_ROOT"); }
    void Write(const fs::path& rel, const std::string& bytes) const {
        fs::create_directories((tree / rel).parent_path());
        std::ofstream(tree / rel, std::ios::binary) << bytes;
    }
};

// Reads a value of a local-machine key into a zeroed 256-byte buffer and returns it as text up to
// the first NUL. Any failure returns an empty string; the type is set only if the key opened, and
// the error is always set when asked for.
std::string Query(const char* key, const char* name, uint32_t* typeOut = nullptr, uint32_t* error = nullptr) {
    kvplat::RegKey* k = nullptr;
    uint32_t e = kvplat::RegOpenKey(kvplat::RegHive::LocalMachine, key, kvplat::kKeyRead, &k);
    if (e == 0) {
        char data[256] = {};
        uint32_t type = 0, size = sizeof data;
        e = kvplat::RegQueryValue(k, name, &type, data, &size);
        kvplat::RegCloseKey(k);
        if (typeOut)
            *typeOut = type;
        if (error)
            *error = e;
        return e == 0 ? std::string(data) : std::string();
    }
    if (error)
        *error = e;
    return {};
}

// True only when the key opens, and then it is closed again.
bool Opens(const char* key) {
    kvplat::RegKey* k = nullptr;
    if (kvplat::RegOpenKey(kvplat::RegHive::LocalMachine, key, kvplat::kKeyRead, &k) != 0)
        return false;
    kvplat::RegCloseKey(k);
    return true;
}
}  // namespace

TEST(Firmware, BiosValuesFromSysfs) {
    FirmwareTree fw;
    // With no DMI files the BIOS key does not exist, while its parent always does.
    EXPECT_FALSE(Opens("HARDWARE\\DESCRIPTION\\System\\BIOS"));  // no SMBIOS: no key
    EXPECT_TRUE(Opens("HARDWARE\\DESCRIPTION\\System"));
    fw.Write("sys/class/dmi/id/board_name", "IC17X\n");
    fw.Write("sys/class/dmi/id/board_vendor", " AIC \n\n");
    fw.Write("sys/class/dmi/id/sys_vendor", "NoLineFeed");
    // Value names match regardless of case; only one trailing line feed is removed, and a missing
    // file gives error 2 with no text.
    const struct {
        const char* name;
        const char* text;
        uint32_t error;
    } cases[] = {
        {"BaseBoardProduct", "IC17X", 0},
        {"baseboardproduct", "IC17X", 0},
        {"BaseBoardManufacturer", " AIC \n", 0},  // only the one line feed of sysfs goes
        {"SystemManufacturer", "NoLineFeed", 0},
        {"SystemProductName", "", 2},              // product_name missing
        {"BIOSVendor", "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t type = 0, error = 0;
        EXPECT_EQ(Query("HARDWARE\\DESCRIPTION\\System\\BIOS", c.name, &type, &error), c.text);
        EXPECT_EQ(error, c.error);
        if (c.error == 0) {
            EXPECT_EQ(type, kvplat::kRegSz);
        }
    }
    // The registry file wins, value by value.
    fs::create_directories(fw.root.path() / "registry");
    std::ofstream(fw.root.path() / "registry" / "HKEY_LOCAL_MACHINE.json")
        << R"({ "HARDWARE\\DESCRIPTION\\System\\BIOS": { "BaseBoardProduct": { "type": "REG_SZ", "data": "FromFile" } } })";
    EXPECT_EQ(Query("HARDWARE\\DESCRIPTION\\System\\BIOS", "BaseBoardProduct"), "FromFile");
    EXPECT_EQ(Query("HARDWARE\\DESCRIPTION\\System\\BIOS", "SystemManufacturer"), "NoLineFeed");
}

TEST(Firmware, AcpiKeyFromTheDsdtHeader) {
    FirmwareTree fw;
    // Fills a 36-byte ACPI table header: the signature at 0, the OEM ID at 10, the OEM table ID at
    // 16 and four bytes at 24, with the rest zero.
    std::string header(36, '\0');
    header.replace(0, 4, "DSDT");
    header.replace(10, 6, "ALASKA");
    header.replace(16, 8, "A M I   ");
    header[24] = 0x09, header[25] = 0x20, header[26] = 0x07, header[27] = 0x01;
    EXPECT_FALSE(Opens("HARDWARE\\ACPI\\DSDT\\ALASKA"));
    fw.Write("sys/firmware/acpi/tables/DSDT", header);
    // The key levels are the OEM ID, then the table ID with spaces turned into underscores and
    // trailing spaces dropped, then a level made from bytes 24 to 27. Matching ignores case, and
    // only that exact text opens.
    const struct {
        const char* key;
        bool opens;
    } cases[] = {
        {"HARDWARE\\ACPI\\DSDT", true},
        {"HARDWARE\\ACPI\\DSDT\\ALASKA", true},
        {"HARDWARE\\ACPI\\DSDT\\ALASKA\\A_M_I", true},
        {"hardware\\acpi\\dsdt\\alaska\\a_m_i", true},
        {"HARDWARE\\ACPI\\DSDT\\ALASKA\\A_M_I\\01072009", true},
        {"HARDWARE\\ACPI\\DSDT\\ALASKA\\A_M_I\\01072010", false},
        {"HARDWARE\\ACPI\\DSDT\\ALASKA\\A M I", false},
        {"HARDWARE\\ACPI\\DSDT\\ALASKA\\A_M_I_", false},
        {"HARDWARE\\ACPI\\DSDT\\OTHER", false},
        {"HARDWARE\\ACPI\\FADT", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Opens(c.key), c.opens) << c.key;
    // A file shorter than the header gives no key.
    fw.Write("sys/firmware/acpi/tables/DSDT", "DSDT short");  // a cut header is no table
    EXPECT_FALSE(Opens("HARDWARE\\ACPI\\DSDT\\ALASKA"));
}
