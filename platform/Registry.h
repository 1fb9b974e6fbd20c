// platform/Registry.h: the registry, kept in files under the system root.
//
// One file per hive and view: <root>/registry/<HIVE>.json for the shared part of a
// hive and <root>/registry/HKEY_LOCAL_MACHINE.32.json for the 32-bit view of
// HKEY_LOCAL_MACHINE\SOFTWARE. As on 64-bit Windows, only HKEY_LOCAL_MACHINE\SOFTWARE
// differs between the views: every other key is the same in both. The 32-bit view is
// also reachable from the 64-bit one as SOFTWARE\WOW6432Node. This process is a
// 64-bit process, so its default view is the 64-bit view (a test hook changes that).
//
// File format (JSON, UTF-8), which tests may also write by hand:
//   { "SOFTWARE\\Korvel": { "Location": { "type": "REG_SZ", "data": "D:\\Plug-Ins" },
//                           "Count":    { "type": "REG_DWORD", "data": 7 },
//                           "Blob":     { "type": "REG_BINARY", "data": "00ff10" } } }
// A key exists when it is listed or when a listed key lies below it. Strings (REG_SZ,
// REG_EXPAND_SZ) are texts, numbers (REG_DWORD, REG_QWORD) are JSON numbers, and every
// other type is a hexadecimal text; "type" may also be the type's number.
// Key and value names compare without regard to ASCII case, as on Windows.
//
// Errors: the functions return a Windows error number (0 on success) and, as the
// registry functions of Windows do, leave the thread's last error alone.
// Threads: any thread; one process-wide mutex serialises every file access.
#pragma once
#include <cstdint>
#include <string>

namespace kvplat {

/// The root keys.
enum class RegHive : uint8_t { LocalMachine, CurrentUser, ClassesRoot, Users };

/// Value types (Windows numbering).
enum : uint32_t {
    kRegNone = 0,
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegMultiSz = 7,
    kRegQword = 11,
};

/// Access rights and view flags (Windows numbering).
enum : uint32_t {
    kKeyQueryValue = 0x0001,
    kKeySetValue = 0x0002,
    kKeyCreateSubKey = 0x0004,
    kKeyEnumerateSubKeys = 0x0008,
    kKeyWow64_64Key = 0x0100,
    kKeyWow64_32Key = 0x0200,
    kKeyRead = 0x20019,
    kKeyWrite = 0x20006,
    kKeyAllAccess = 0xF003F,
};

/// An open key; made by RegOpenKey or RegCreateKey, freed by RegCloseKey.
struct RegKey;

/// RegOpenKey: opens an existing key (subKey "" or null is the hive's root). access may
/// hold a view flag. Returns 0 and sets *out, or kErrFileNotFound (2) when the key does
/// not exist, kErrInvalidParameter (87) for both view flags or a null out, kErrBadDb
/// (1009) for a registry file that cannot be read.
uint32_t RegOpenKey(RegHive hive, const char* subKey, uint32_t access, RegKey** out) noexcept;

/// RegCreateKey: opens the key, creating it and its missing parents first.
uint32_t RegCreateKey(RegHive hive, const char* subKey, uint32_t access, RegKey** out) noexcept;

/// RegCloseKey: frees an open key; null gives kErrInvalidHandle (6).
uint32_t RegCloseKey(RegKey* key) noexcept;

/// RegQueryValue: the type and data of a value (name "" or null: the key's default
/// value), strings as UTF-8 with their terminating zero. type, data and size may be
/// null; with data null *size receives the size needed. A buffer too small gives
/// kErrMoreData (234) with *size set to the size needed and the data unwritten.
/// A missing value gives kErrFileNotFound (2); a key deleted since it was opened
/// kErrKeyDeleted (1018); a key opened without query access kErrAccessDenied (5).
uint32_t RegQueryValue(RegKey* key, const char* name, uint32_t* type, void* data,
                       uint32_t* size) noexcept;

/// RegQueryValueW: as RegQueryValue, with strings as UTF-16 (char16_t) with their
/// terminating zero; sizes are in bytes.
uint32_t RegQueryValueW(RegKey* key, const char* name, uint32_t* type, void* data,
                        uint32_t* size) noexcept;

/// RegSetValue: stores a value. Strings are given as UTF-8 (the text ends at the first
/// zero byte or at size); REG_DWORD needs 4 bytes and REG_QWORD 8 (else
/// kErrInvalidParameter); any other type is stored as its bytes. Needs set access.
uint32_t RegSetValue(RegKey* key, const char* name, uint32_t type, const void* data,
                     uint32_t size) noexcept;

/// RegDeleteValue: removes a value; kErrFileNotFound when it does not exist.
uint32_t RegDeleteValue(RegKey* key, const char* name) noexcept;

/// RegDeleteKey: removes a key that has no subkeys, with its values (view flags in
/// access). kErrFileNotFound when it does not exist, kErrAccessDenied when it has
/// subkeys or is a hive's root.
uint32_t RegDeleteKey(RegHive hive, const char* subKey, uint32_t access) noexcept;

/// RegistryFilePath: the host path of the file that holds the key (for tests and
/// tools). An empty text when the arguments are invalid.
std::string RegistryFilePath(RegHive hive, const char* subKey, uint32_t access);

/// TestSetRegistryDefaultView: test hook. 32 makes the calling process behave as a
/// 32-bit process (default view 32-bit, WOW6432Node not seen); 64 restores the normal
/// default.
void TestSetRegistryDefaultView(int bits) noexcept;

}  // namespace kvplat
