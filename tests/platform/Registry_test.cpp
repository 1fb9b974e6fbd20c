// Tests of the file-backed registry: typed values, sizes, views, hand-written files.
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/Errors.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kvplat;

// Points the system root at a fresh folder for one test.
class PlatformRegistry : public ::testing::Test {
protected:
    // Each test gets its own empty system root. Hive files live under root/registry.
    void SetUp() override { setenv("KORVEL_SYSTEM_ROOT", mRoot.str().c_str(), 1); }
    void TearDown() override {
        // Puts back the 64-bit default view that ViewsOfSoftwareAreSeparate changes, so later
        // tests start from it.
        TestSetRegistryDefaultView(64);
        unsetenv("KORVEL_SYSTEM_ROOT");
    }
    // Writes a hive file by hand, creating the registry folder if it does not exist yet.
    void Write(const std::string& file, const std::string& text) {
        std::filesystem::create_directories(mRoot.path() / "registry");
        std::ofstream(mRoot.path() / "registry" / file) << text;
    }
    // Sets a string value, creating the key.
    void SetString(uint32_t access, const char* key, const char* name, const char* text, uint32_t type = kRegSz) {
        RegKey* k = nullptr;
        // Always adds kKeyAllAccess, so the caller's access only chooses the view bits.
        ASSERT_EQ(RegCreateKey(RegHive::LocalMachine, key, access | kKeyAllAccess, &k), 0u);
        // The size counts the terminating zero: strlen + 1.
        ASSERT_EQ(RegSetValue(k, name, type, text, static_cast<uint32_t>(std::strlen(text) + 1)), 0u);
        RegCloseKey(k);
    }
    // Reads a value as the A form; the Windows error number, with type and text.
    uint32_t Read(uint32_t access, const char* key, const char* name, uint32_t* type, std::string* text) {
        RegKey* k = nullptr;
        // kKeyRead is always added, so the access argument only picks the view.
        uint32_t e = RegOpenKey(RegHive::LocalMachine, key, access | kKeyRead, &k);
        if (e)
            return e;
        char buf[260];
        // size goes in as the buffer capacity and comes back as the byte count written.
        uint32_t size = sizeof buf;
        e = RegQueryValue(k, name, type, buf, &size);
        // Copies size bytes, including any terminating zero the value holds.
        if (!e && text)
            text->assign(buf, size);
        RegCloseKey(k);
        return e;
    }
    kvtest::TempDir mRoot;
};

TEST_F(PlatformRegistry, TypedValuesRoundTrip) {
    RegKey* k = nullptr;
    ASSERT_EQ(RegCreateKey(RegHive::LocalMachine, "SOFTWARE\\Korvel", kKeyAllAccess, &k), 0u);
    const uint32_t dword = 0xDEADBEEF;
    const uint64_t qword = 0x0123456789ABCDEFull;
    const unsigned char blob[] = {0, 1, 0xFE, 0xFF};
    // 17 = 16 characters plus the terminating zero.
    ASSERT_EQ(RegSetValue(k, "Location", kRegSz, "D:\\Plug-Ins\\Main", 17), 0u);
    // 18 bytes: "%PUBLIC%\x" (10), a zero and "ignored" (7). Reading back gives 11 bytes, up to
    // and including the first zero.
    ASSERT_EQ(RegSetValue(k, "Expand", kRegExpandSz, "%PUBLIC%\\x\0ignored", 18), 0u);
    ASSERT_EQ(RegSetValue(k, "Number", kRegDword, &dword, 4), 0u);
    ASSERT_EQ(RegSetValue(k, "Big", kRegQword, &qword, 8), 0u);
    ASSERT_EQ(RegSetValue(k, "Blob", kRegBinary, blob, 4), 0u);
    // A null name sets the key's default value, which is read back with the name "".
    ASSERT_EQ(RegSetValue(k, nullptr, kRegSz, "default", 8), 0u);
    // A DWORD value must be 4 bytes, so 3 is rejected.
    EXPECT_EQ(RegSetValue(k, "Short", kRegDword, &dword, 3), kErrInvalidParameter);
    RegCloseKey(k);

    // Key paths and value names are matched without regard to case.
    ASSERT_EQ(RegOpenKey(RegHive::LocalMachine, "software\\KORVEL", kKeyRead, &k), 0u);  // any case
    struct Case {
        const char* name;
        uint32_t type;
        std::string bytes;
    } cases[] = {
        {"Location", kRegSz, std::string("D:\\Plug-Ins\\Main", 17)},
        {"location", kRegSz, std::string("D:\\Plug-Ins\\Main", 17)},
        {"Expand", kRegExpandSz, std::string("%PUBLIC%\\x", 11)},
        {"Number", kRegDword, std::string("\xEF\xBE\xAD\xDE", 4)},
        {"Big", kRegQword, std::string("\xEF\xCD\xAB\x89\x67\x45\x23\x01", 8)},
        {"Blob", kRegBinary, std::string("\x00\x01\xFE\xFF", 4)},
        {"", kRegSz, std::string("default", 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t type = 0, size = 0;
        // With a null buffer the call only reports the type and the size needed.
        ASSERT_EQ(RegQueryValue(k, c.name, &type, nullptr, &size), 0u);  // size asked first
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.bytes.size());
        // Filled with 0x55, so any byte the query failed to write would show up in the comparison.
        std::string buf(size, '\x55');
        ASSERT_EQ(RegQueryValue(k, c.name, nullptr, buf.data(), &size), 0u);
        EXPECT_EQ(buf, c.bytes);
    }
    // UTF-16 form of a string, with its terminating zero.
    char16_t wide[64];
    uint32_t size = sizeof wide, type = 0;
    ASSERT_EQ(RegQueryValueW(k, "Location", &type, wide, &size), 0u);
    // The UTF-16 form has 17 code units including the zero, so 34 bytes.
    EXPECT_EQ(size, 17u * 2);
    EXPECT_EQ(std::u16string(wide), u"D:\\Plug-Ins\\Main");
    RegCloseKey(k);
}

TEST_F(PlatformRegistry, ErrorsLeaveTheBufferAlone) {
    SetString(0, "SOFTWARE\\Korvel", "Location", "a text that is long");
    RegKey* k = nullptr;
    ASSERT_EQ(RegOpenKey(RegHive::LocalMachine, "SOFTWARE\\Korvel", kKeyRead, &k), 0u);
    char buf[8] = "xxxxxxx";
    uint32_t size = sizeof buf;
    // The value "a text that is long" needs 19 + 1 = 20 bytes. An 8-byte buffer gives
    // kErrMoreData, reports 20 and leaves the buffer untouched.
    EXPECT_EQ(RegQueryValue(k, "Location", nullptr, buf, &size), kErrMoreData);
    EXPECT_EQ(size, 20u);
    EXPECT_STREQ(buf, "xxxxxxx");
    size = sizeof buf;
    EXPECT_EQ(RegQueryValue(k, "Missing", nullptr, buf, &size), kErrFileNotFound);
    // A key opened only with kKeyRead cannot be written.
    EXPECT_EQ(RegSetValue(k, "x", kRegSz, "y", 2), kErrAccessDenied);  // opened for reading
    RegCloseKey(k);

    EXPECT_EQ(RegOpenKey(RegHive::LocalMachine, "SOFTWARE\\Nobody", kKeyRead, &k), kErrFileNotFound);
    // Asking for both views at once is rejected.
    EXPECT_EQ(RegOpenKey(RegHive::LocalMachine, "SOFTWARE", kKeyRead | kKeyWow64_32Key | kKeyWow64_64Key, &k),
              kErrInvalidParameter);
    EXPECT_EQ(RegCloseKey(nullptr), kErrInvalidHandle);

    // A key deleted while open.
    ASSERT_EQ(RegCreateKey(RegHive::CurrentUser, "Software\\Gone", kKeyAllAccess, &k), 0u);
    // A key that still has a subkey cannot be deleted.
    EXPECT_EQ(RegDeleteKey(RegHive::CurrentUser, "Software", 0), kErrAccessDenied);  // has a subkey
    ASSERT_EQ(RegDeleteKey(RegHive::CurrentUser, "Software\\Gone", 0), 0u);
    // The handle stays open, but writes through it fail with kErrKeyDeleted.
    EXPECT_EQ(RegSetValue(k, "v", kRegSz, "t", 2), kErrKeyDeleted);
    EXPECT_EQ(RegDeleteKey(RegHive::CurrentUser, "Software\\Gone", 0), kErrFileNotFound);
    RegCloseKey(k);
    ASSERT_EQ(RegOpenKey(RegHive::CurrentUser, "Software", kKeyRead, &k), 0u);  // the parent stays
    RegCloseKey(k);
}

TEST_F(PlatformRegistry, ViewsOfSoftwareAreSeparate) {
    // SOFTWARE keys are separate per view. The same key path holds different values in the 64-bit
    // and 32-bit views.
    SetString(kKeyWow64_64Key, "SOFTWARE\\Korvel", "Only64", "sixty-four");
    SetString(kKeyWow64_32Key, "SOFTWARE\\Korvel", "Only32", "thirty-two");
    SetString(0, "SYSTEM\\Shared", "Both", "shared");  // outside SOFTWARE: one key for both views
    struct Case {
        const char* name;
        int defaultBits;
        uint32_t access;
        const char* key;
        const char* value;
        uint32_t error;
    } cases[] = {
        {"64-bit value, default view of a 64-bit process", 64, 0, "SOFTWARE\\Korvel", "Only64", 0},
        {"64-bit value, 32-bit view", 64, kKeyWow64_32Key, "SOFTWARE\\Korvel", "Only64", kErrFileNotFound},
        {"32-bit value, default view of a 64-bit process", 64, 0, "SOFTWARE\\Korvel", "Only32", kErrFileNotFound},
        {"32-bit value, 32-bit view", 64, kKeyWow64_32Key, "SOFTWARE\\Korvel", "Only32", 0},
        {"32-bit value through WOW6432Node", 64, 0, "SOFTWARE\\WOW6432Node\\Korvel", "Only32", 0},
        {"64-bit value, default view of a 32-bit process", 32, 0, "SOFTWARE\\Korvel", "Only64", kErrFileNotFound},
        {"32-bit value, default view of a 32-bit process", 32, 0, "SOFTWARE\\Korvel", "Only32", 0},
        {"64-bit value, 64-bit view of a 32-bit process", 32, kKeyWow64_64Key, "SOFTWARE\\Korvel", "Only64", 0},
        {"shared key in the 32-bit view", 64, kKeyWow64_32Key, "SYSTEM\\Shared", "Both", 0},
        {"shared key in the 64-bit view", 64, kKeyWow64_64Key, "SYSTEM\\Shared", "Both", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The default view stands in for the process's bitness, and it applies when access names
        // no view.
        TestSetRegistryDefaultView(c.defaultBits);
        std::string text;
        EXPECT_EQ(Read(c.access, c.key, c.value, nullptr, &text), c.error);
    }
    // The views keep SOFTWARE in different files, while SYSTEM shares one file.
    EXPECT_NE(RegistryFilePath(RegHive::LocalMachine, "SOFTWARE\\Korvel", kKeyWow64_32Key),
              RegistryFilePath(RegHive::LocalMachine, "SOFTWARE\\Korvel", kKeyWow64_64Key));
    EXPECT_EQ(RegistryFilePath(RegHive::LocalMachine, "SYSTEM", kKeyWow64_32Key),
              RegistryFilePath(RegHive::LocalMachine, "SYSTEM", kKeyWow64_64Key));
}

TEST_F(PlatformRegistry, ReadsHandWrittenFiles) {
    // Types may be given by name or by number (2 reads back as kRegExpandSz). A DWORD is a JSON
    // number. Binary data is a hex string: "0aFF" gives 0x0A 0xFF. Key paths use escaped
    // backslashes.
    Write("HKEY_LOCAL_MACHINE.json", R"({
  "SOFTWARE\\Korvel": {
    "Location": { "type": "REG_SZ", "data": "D:\\Plug-Ins\\Main" },
    "Expand":   { "type": 2, "data": "%ProgramFiles%" },
    "Count":    { "type": "REG_DWORD", "data": 7 },
    "Bytes":    { "type": "REG_BINARY", "data": "0aFF" }
  },
  "HARDWARE\\DESCRIPTION\\System\\BIOS": { "BaseBoardProduct": { "type": "REG_SZ", "data": "Board 1" } }
})");
    uint32_t type = 0;
    std::string text;
    EXPECT_EQ(Read(0, "SOFTWARE\\Korvel", "Location", &type, &text), 0u);
    EXPECT_EQ(text, std::string("D:\\Plug-Ins\\Main", 17));
    EXPECT_EQ(Read(0, "SOFTWARE\\Korvel", "Expand", &type, &text), 0u);
    EXPECT_EQ(type, kRegExpandSz);
    EXPECT_EQ(Read(0, "SOFTWARE\\Korvel", "Count", &type, &text), 0u);
    // The JSON number 7 is stored as 4 little-endian bytes.
    EXPECT_EQ(text, std::string("\x07\0\0\0", 4));
    EXPECT_EQ(Read(0, "SOFTWARE\\Korvel", "Bytes", &type, &text), 0u);
    EXPECT_EQ(text, "\x0a\xff");
    // Parents of a listed key exist; the 32-bit view has its own file.
    EXPECT_EQ(Read(0, "HARDWARE\\DESCRIPTION", "", nullptr, nullptr), kErrFileNotFound);  // key yes, value no
    EXPECT_EQ(Read(0, "HARDWARE\\DESCRIPTION\\System\\BIOS", "BaseBoardProduct", nullptr, &text), 0u);
    // This file is read for the 64-bit view only, so the 32-bit view does not see the value.
    EXPECT_EQ(Read(kKeyWow64_32Key, "SOFTWARE\\Korvel", "Location", nullptr, &text), kErrFileNotFound);

    Write("HKEY_LOCAL_MACHINE.json", "{ not json");
    // A hive file that is not valid JSON makes the read fail with kErrBadDb.
    EXPECT_EQ(Read(0, "SOFTWARE\\Korvel", "Location", nullptr, &text), kErrBadDb);
}

}  // namespace
