// platform/Registry.cpp: the file-backed registry.
#include "platform/Registry.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/Errors.h"
#include "platform/Drives.h"
#include "platform/Firmware.h"
#include "platform/Text.h"

namespace kvplat {

// An open key holds only where the key lives and the rights it was opened with, never file
// content: each value call reloads the file, which is how a key deleted after opening is noticed
// (kErrKeyDeleted).
struct RegKey {
    RegHive hive;
    bool view32;       // the file of the 32-bit view (HKLM\SOFTWARE only)
    std::string path;  // key path inside that file, without leading or trailing '\'
    // The access mask given at open, view flags included; the value functions test kKeyQueryValue
    // or kKeySetValue in it before touching the file.
    uint32_t access;
};

namespace {

using json = nlohmann::ordered_json;

std::mutex gRegistryMutex;             // serialises every registry file access
// 64 or 32, changed only by TestSetRegistryDefaultView; Locate reads it only when access holds
// neither view flag.
std::atomic<int> gDefaultViewBits{64};

// The hive's name, also the stem of its file name; nullptr for a value outside the enum, which is
// how Locate refuses a bad hive.
const char* HiveName(RegHive hive) {
    switch (hive) {
    case RegHive::LocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case RegHive::CurrentUser:
        return "HKEY_CURRENT_USER";
    case RegHive::ClassesRoot:
        return "HKEY_CLASSES_ROOT";
    case RegHive::Users:
        return "HKEY_USERS";
    }
    return nullptr;
}

// True when key lies strictly below parent (case-insensitively).
bool IsBelow(std::string_view key, std::string_view parent) {
    // Below the root (empty parent) lies every non-empty key.
    if (parent.empty())
        return !key.empty();
    // The separator test keeps prefixes apart: "SOFTWARE\Korvel" lies below "software" (15 > 8 and
    // key[8] is '\'), but "SOFTWAREX" does not.
    return key.size() > parent.size() && key[parent.size()] == '\\' &&
           EqualsAsciiNoCase(key.substr(0, parent.size()), parent);
}

// The key path cut into its elements and joined again with single separators.
std::string CanonicalPath(const char* subKey) {
    // Empty separators vanish: "\SOFTWARE\\Korvel\" becomes "SOFTWARE\Korvel"; null or only
    // separators gives "", the hive's root.
    std::string out;
    if (!subKey)
        return out;
    std::string_view s(subKey);
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == '\\')
            ++i;
        size_t j = i;
        while (j < s.size() && s[j] != '\\')
            ++j;
        if (j > i) {
            if (!out.empty())
                out.push_back('\\');
            out.append(s.substr(i, j - i));
        }
        i = j;
    }
    return out;
}

// Decides the file and the path inside it for a key. False for invalid arguments.
bool Locate(RegHive hive, const char* subKey, uint32_t access, RegKey& key) {
    if (!HiveName(hive))
        return false;
    // Asking for both views at once is refused as an invalid argument.
    if ((access & kKeyWow64_32Key) && (access & kKeyWow64_64Key))
        return false;
    // An explicit view flag wins; without one the process default decides.
    bool want32 = (access & kKeyWow64_32Key) ||
                  (!(access & kKeyWow64_64Key) && gDefaultViewBits.load() == 32);
    key.hive = hive;
    key.access = access;
    key.path = CanonicalPath(subKey);
    key.view32 = false;
    // Keys of the other hives keep view32 false, so both views share one file.
    if (hive != RegHive::LocalMachine)
        return true;
    // Only HKLM\SOFTWARE is redirected; SOFTWARE\WOW6432Node is the 32-bit view.
    std::string_view p(key.path);
    const std::string_view software = "SOFTWARE";
    // "SOFTWARE" must be the whole first element, so "SOFTWAREX\..." is not redirected.
    if (p.size() >= software.size() && EqualsAsciiNoCase(p.substr(0, software.size()), software) &&
        (p.size() == software.size() || p[software.size()] == '\\')) {
        std::string_view rest = p.substr(software.size());
        const std::string_view wow = "\\WOW6432Node";
        if (rest.size() >= wow.size() && EqualsAsciiNoCase(rest.substr(0, wow.size()), wow) &&
            (rest.size() == wow.size() || rest[wow.size()] == '\\')) {
            // The WOW6432Node element is cut out and forces the 32-bit view, whatever the flags:
            // "SOFTWARE\WOW6432Node\Korvel" becomes "SOFTWARE\Korvel" in the .32 file.
            key.path = std::string(software) + std::string(rest.substr(wow.size()));
            want32 = true;
        }
        // Set only here, so an HKLM key outside SOFTWARE uses the shared file even when
        // kKeyWow64_32Key was asked for.
        key.view32 = want32;
    }
    return true;
}

// For example HKLM\SOFTWARE in the 32-bit view gives
// <SystemRoot>/registry/HKEY_LOCAL_MACHINE.32.json.
std::filesystem::path FileOf(const RegKey& key) {
    std::string name = HiveName(key.hive);
    if (key.view32)
        name += ".32";
    return std::filesystem::path(SystemRoot()) / "registry" / (name + ".json");
}

// Reads a registry file; a missing file is an empty registry. nullopt when unreadable.
std::optional<json> Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::error_code ec;
        // Only a file that surely does not exist counts as empty; a failing existence check or a
        // file that exists but cannot be opened is unreadable.
        if (!std::filesystem::exists(file, ec) && !ec)
            return json::object();
        return std::nullopt;
    }
    try {
        json j = json::parse(in);
        // A top level that is valid JSON but not an object (an array, a number) is refused like a
        // parse error.
        if (!j.is_object())
            return std::nullopt;
        return j;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Writes a registry file through a temporary file and a rename. A Windows error number.
uint32_t Save(const std::filesystem::path& file, const json& j) {
    std::error_code ec;
    // The registry folder is created on first write, so a fresh system root needs no setup.
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec)
        return ErrorFromErrno(ec.value(), ErrnoOp::CreateDir);
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return kErrAccessDenied;
        // Indented output, so that the files stay readable and can be edited by hand.
        out << j.dump(2) << '\n';
        if (!out.flush())
            return kErrDiskFull;
    }
    std::filesystem::rename(tmp, file, ec);
    if (ec)
        return ErrorFromErrno(ec.value(), ErrnoOp::Rename);
    return kErrSuccess;
}

// The stored spelling of a key in j, or nullptr when it is not listed itself.
json* FindListedKey(json& j, std::string_view path) {
    // The first case-insensitive match wins; the pointer points into j and is good only until j is
    // changed.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (EqualsAsciiNoCase(it.key(), path))
            return &it.value();
    return nullptr;
}

// A key exists when listed or implied: with only "A\B\C" listed, "A" and "A\B" exist too.
bool KeyExists(json& j, std::string_view path) {
    if (path.empty())
        return true;  // a hive's root always exists
    for (auto it = j.begin(); it != j.end(); ++it)
        if (EqualsAsciiNoCase(it.key(), path) || IsBelow(it.key(), path))
            return true;
    return false;
}

bool HasSubKeys(json& j, std::string_view path) {
    // With an empty path any listed key counts, so the root has subkeys whenever the file lists
    // anything.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (IsBelow(it.key(), path))
            return true;
    return false;
}

std::optional<uint32_t> TypeNumber(const json& t) {
    // Any unsigned number is taken as a type as it stands; a negative number or an unknown name
    // gives nullopt, which callers treat as a malformed entry.
    if (t.is_number_unsigned())
        return t.get<uint32_t>();
    if (!t.is_string())
        return std::nullopt;
    static const struct {
        const char* name;
        uint32_t type;
    } names[] = {{"REG_NONE", kRegNone},     {"REG_SZ", kRegSz},         {"REG_EXPAND_SZ", kRegExpandSz},
                 {"REG_BINARY", kRegBinary}, {"REG_DWORD", kRegDword},   {"REG_MULTI_SZ", kRegMultiSz},
                 {"REG_QWORD", kRegQword}};
    for (const auto& n : names)
        if (t.get<std::string>() == n.name)
            return n.type;
    return std::nullopt;
}

// Only these five types are written by name; REG_NONE, REG_MULTI_SZ and every other type go into
// the file as their number, which TypeNumber reads back.
const char* TypeName(uint32_t type) {
    switch (type) {
    case kRegSz:
        return "REG_SZ";
    case kRegExpandSz:
        return "REG_EXPAND_SZ";
    case kRegBinary:
        return "REG_BINARY";
    case kRegDword:
        return "REG_DWORD";
    case kRegQword:
        return "REG_QWORD";
    default:
        return nullptr;
    }
}

bool FromHex(const std::string& text, std::string& out) {
    // Pairs of digits in either case: "00FF10" gives the bytes 00, FF, 10; an odd length or any
    // other character fails, possibly leaving out partly filled.
    if (text.size() % 2)
        return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned v = 0;
        for (int k = 0; k < 2; ++k) {
            char c = AsciiLower(text[i + k]);
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= c - '0';
            else if (c >= 'a' && c <= 'f')
                v |= c - 'a' + 10;
            else
                return false;
        }
        out.push_back(static_cast<char>(v));
    }
    return true;
}

// Lower-case digits, two per byte, high nibble first; size 0 gives "".
std::string ToHex(const void* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    auto p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 15]);
    }
    return out;
}

// A stored value as its type and the bytes that the query hands out. False when the
// stored entry is malformed.
bool ValueBytes(const json& v, bool wide, uint32_t& type, std::string& bytes) {
    if (!v.is_object() || !v.contains("type"))
        return false;
    auto t = TypeNumber(v["type"]);
    if (!t)
        return false;
    type = *t;
    // A missing "data" is read as null.
    const json& d = v.contains("data") ? v["data"] : json();
    if (type == kRegSz || type == kRegExpandSz) {
        if (!d.is_string())
            return false;
        std::string text = d.get<std::string>();
        // The terminating zero is counted in the size: "ab" gives 3 bytes narrow and 6 bytes wide.
        if (wide) {
            std::u16string w = ToUtf16(text);
            w.push_back(u'\0');
            bytes.assign(reinterpret_cast<const char*>(w.data()), w.size() * sizeof(char16_t));
        } else {
            bytes = text;
            bytes.push_back('\0');
        }
        return true;
    }
    if (type == kRegDword || type == kRegQword) {
        if (!d.is_number_integer())
            return false;
        // A negative number is kept as its two's-complement bits; on a little-endian host the low
        // 4 bytes form a DWORD, so 7 gives 07 00 00 00.
        uint64_t n = d.is_number_unsigned() ? d.get<uint64_t>() : static_cast<uint64_t>(d.get<int64_t>());
        size_t width = type == kRegDword ? 4 : 8;
        bytes.assign(reinterpret_cast<const char*>(&n), width);  // little-endian host
        return true;
    }
    // For binary and other types, no data means a value of zero bytes.
    if (d.is_null()) {
        bytes.clear();
        return true;
    }
    return d.is_string() && FromHex(d.get<std::string>(), bytes);
}

uint32_t Query(RegKey* key, const char* name, uint32_t* type, void* data, uint32_t* size,
               bool wide) noexcept {
    if (!key)
        return kErrInvalidHandle;
    // Data without a size is refused before anything is read.
    if (data && !size)
        return kErrInvalidParameter;
    if ((key->access & kKeyQueryValue) == 0)
        return kErrAccessDenied;
    // The lock is held through the whole lookup, firmware values included, so no writer can change
    // the file in between.
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    auto j = Load(FileOf(*key));
    if (!j)
        return kErrBadDb;
    // Firmware keys and values fill in only HKLM's shared file, never its 32-bit view or another
    // hive.
    const bool machine = key->hive == RegHive::LocalMachine && !key->view32;
    if (!KeyExists(*j, key->path) && !(machine && FirmwareKeyExists(key->path)))
        return kErrKeyDeleted;
    std::string_view wanted = name ? name : "";
    // values is null when the key exists only through keys below it; a non-object entry is treated
    // as listing no values.
    json* values = FindListedKey(*j, key->path);
    bool listed = false;
    if (values && values->is_object())
        for (auto it = values->begin(); it != values->end() && !listed; ++it)
            listed = EqualsAsciiNoCase(it.key(), wanted);
    if (!listed) {
        // Values of the machine's firmware fill in what the file does not list.
        std::string text;
        if (!machine || !FirmwareStringValue(key->path, wanted, text))
            return kErrFileNotFound;
        try {
            std::string bytes;
            if (wide) {
                std::u16string w = ToUtf16(text);
                w.push_back(u'\0');
                bytes.assign(reinterpret_cast<const char*>(w.data()), w.size() * sizeof(char16_t));
            } else {
                bytes = text;
                bytes.push_back('\0');
            }
            const auto needed = static_cast<uint32_t>(bytes.size());
            if (type)
                *type = kRegSz;
            // A buffer too small gets nothing written, only the size it would need; with data null
            // *size simply receives that size.
            if (data) {
                if (*size < needed) {
                    *size = needed;
                    return kErrMoreData;
                }
                std::memcpy(data, bytes.data(), needed);
            }
            if (size)
                *size = needed;
            return kErrSuccess;
        } catch (const std::exception&) {
            return kErrNotEnoughMemory;
        }
    }
    // The same first case-insensitive match that set listed above.
    for (auto it = values->begin(); it != values->end(); ++it) {
        if (!EqualsAsciiNoCase(it.key(), wanted))
            continue;
        uint32_t t = 0;
        std::string bytes;
        try {
            if (!ValueBytes(it.value(), wide, t, bytes))
                return kErrBadDb;
        } catch (const std::exception&) {
            return kErrBadDb;
        }
        // Guards the cast to the 32-bit size below.
        if (bytes.size() > 0xFFFFFFFFu)
            return kErrBadDb;
        const auto needed = static_cast<uint32_t>(bytes.size());
        if (type)
            *type = t;
        if (data) {
            if (*size < needed) {
                *size = needed;
                return kErrMoreData;
            }
            std::memcpy(data, bytes.data(), needed);
        }
        if (size)
            *size = needed;
        return kErrSuccess;
    }
    return kErrFileNotFound;
}

uint32_t OpenOrCreate(RegHive hive, const char* subKey, uint32_t access, RegKey** out,
                      bool create) noexcept {
    if (!out)
        return kErrInvalidParameter;
    try {
        // The key is freed by unique_ptr on every error return and handed to the caller only on
        // success.
        auto key = std::make_unique<RegKey>();
        if (!Locate(hive, subKey, access, *key))
            return kErrInvalidParameter;
        std::lock_guard<std::mutex> lock(gRegistryMutex);
        const auto file = FileOf(*key);
        auto j = Load(file);
        if (!j)
            return kErrBadDb;
        if (!KeyExists(*j, key->path)) {
            if (!create) {
                // A key that only the firmware knows opens without anything being written to the
                // file.
                const bool machine = hive == RegHive::LocalMachine && !key->view32;
                if (!machine || !FirmwareKeyExists(key->path))
                    return kErrFileNotFound;
                *out = key.release();
                return kErrSuccess;
            }
            // List the key and every missing parent, as Windows creates them.
            std::string partial;
            std::string_view p(key->path);
            size_t start = 0;
            for (;;) {
                size_t sep = p.find('\\', start);
                partial = std::string(p.substr(0, sep));
                if (!KeyExists(*j, partial))
                    (*j)[partial] = json::object();
                if (sep == std::string_view::npos)
                    break;
                start = sep + 1;
            }
            // The file is written only when the key was missing; opening an existing key with
            // RegCreateKey writes nothing.
            if (uint32_t e = Save(file, *j))
                return e;
        }
        *out = key.release();
        return kErrSuccess;
    } catch (const std::exception&) {
        return kErrNotEnoughMemory;
    }
}

}  // namespace

uint32_t RegOpenKey(RegHive hive, const char* subKey, uint32_t access, RegKey** out) noexcept {
    return OpenOrCreate(hive, subKey, access, out, false);
}

uint32_t RegCreateKey(RegHive hive, const char* subKey, uint32_t access, RegKey** out) noexcept {
    return OpenOrCreate(hive, subKey, access, out, true);
}

// Closing touches no file, so it never fails for a handle that is not null.
uint32_t RegCloseKey(RegKey* key) noexcept {
    if (!key)
        return kErrInvalidHandle;
    delete key;
    return kErrSuccess;
}

uint32_t RegQueryValue(RegKey* key, const char* name, uint32_t* type, void* data,
                       uint32_t* size) noexcept {
    return Query(key, name, type, data, size, false);
}

uint32_t RegQueryValueW(RegKey* key, const char* name, uint32_t* type, void* data,
                        uint32_t* size) noexcept {
    return Query(key, name, type, data, size, true);
}

uint32_t RegSetValue(RegKey* key, const char* name, uint32_t type, const void* data,
                     uint32_t size) noexcept {
    if (!key)
        return kErrInvalidHandle;
    if ((key->access & kKeySetValue) == 0)
        return kErrAccessDenied;
    // A null pointer is allowed only with size 0.
    if (size && !data)
        return kErrInvalidParameter;
    try {
        json value = json::object();
        // The type is written by name when it has one, else as its number.
        if (const char* tn = TypeName(type))
            value["type"] = tn;
        else
            value["type"] = type;
        if (type == kRegSz || type == kRegExpandSz) {
            auto p = static_cast<const char*>(data);
            size_t n = 0;
            // The text ends at the first zero byte or after size bytes; null data with size 0
            // stores "".
            while (n < size && p[n])
                ++n;
            value["data"] = ToUtf8(ToUtf16(std::string_view(p ? p : "", n)));  // valid UTF-8 only
        } else if (type == kRegDword || type == kRegQword) {
            if (size != (type == kRegDword ? 4u : 8u))
                return kErrInvalidParameter;
            uint64_t n = 0;
            // The bytes go into a zeroed 64-bit number, so on a little-endian host a DWORD fills
            // its low half and is stored as a plain JSON number.
            std::memcpy(&n, data, size);
            value["data"] = n;
        } else {
            value["data"] = ToHex(data, size);
        }
        // The value is built before the lock is taken, so a size error returns without reading the
        // file.
        std::lock_guard<std::mutex> lock(gRegistryMutex);
        const auto file = FileOf(*key);
        auto j = Load(file);
        if (!j)
            return kErrBadDb;
        if (!KeyExists(*j, key->path))
            return kErrKeyDeleted;
        json* values = FindListedKey(*j, key->path);
        // A key that exists only through keys below it gets its own listing to hold the value.
        if (!values)
            values = &((*j)[key->path] = json::object());
        if (!values->is_object())
            return kErrBadDb;
        std::string_view wanted = name ? name : "";
        std::string stored(wanted);
        // Scans to the end, so among names that differ only in case the last one's spelling is
        // used; the whole entry is then replaced.
        for (auto it = values->begin(); it != values->end(); ++it)
            if (EqualsAsciiNoCase(it.key(), wanted))
                stored = it.key();  // keep the spelling it was created with
        (*values)[stored] = std::move(value);
        return Save(file, *j);
    } catch (const std::exception&) {
        return kErrNotEnoughMemory;
    }
}

uint32_t RegDeleteValue(RegKey* key, const char* name) noexcept {
    if (!key)
        return kErrInvalidHandle;
    if ((key->access & kKeySetValue) == 0)
        return kErrAccessDenied;
    try {
        std::lock_guard<std::mutex> lock(gRegistryMutex);
        const auto file = FileOf(*key);
        auto j = Load(file);
        if (!j)
            return kErrBadDb;
        if (!KeyExists(*j, key->path))
            return kErrKeyDeleted;
        json* values = FindListedKey(*j, key->path);
        // A key that exists only through keys below it holds no values.
        if (!values || !values->is_object())
            return kErrFileNotFound;
        std::string_view wanted = name ? name : "";
        for (auto it = values->begin(); it != values->end(); ++it) {
            if (EqualsAsciiNoCase(it.key(), wanted)) {
                // Only the first matching name is removed before the file is saved.
                values->erase(it);
                return Save(file, *j);
            }
        }
        return kErrFileNotFound;
    } catch (const std::exception&) {
        return kErrNotEnoughMemory;
    }
}

// No handle is needed: the key is found from hive, subKey and the view flags in access, as
// RegOpenKey would.
uint32_t RegDeleteKey(RegHive hive, const char* subKey, uint32_t access) noexcept {
    try {
        RegKey key;
        if (!Locate(hive, subKey, access, key))
            return kErrInvalidParameter;
        // The hive's root cannot be deleted.
        if (key.path.empty())
            return kErrAccessDenied;
        std::lock_guard<std::mutex> lock(gRegistryMutex);
        const auto file = FileOf(key);
        auto j = Load(file);
        if (!j)
            return kErrBadDb;
        if (!KeyExists(*j, key.path))
            return kErrFileNotFound;
        if (HasSubKeys(*j, key.path))
            return kErrAccessDenied;
        // Only the first listing whose name matches, ignoring case, is removed.
        for (auto it = j->begin(); it != j->end(); ++it) {
            if (EqualsAsciiNoCase(it.key(), key.path)) {
                j->erase(it);
                break;
            }
        }
        // The parent stays, as on Windows: list it when nothing else keeps it alive.
        size_t sep = key.path.rfind('\\');
        if (sep != std::string::npos) {
            std::string parent = key.path.substr(0, sep);
            if (!KeyExists(*j, parent))
                (*j)[parent] = json::object();
        }
        return Save(file, *j);
    } catch (const std::exception&) {
        return kErrNotEnoughMemory;
    }
}

std::string RegistryFilePath(RegHive hive, const char* subKey, uint32_t access) {
    RegKey key;
    // Goes through Locate, so view flags and WOW6432Node paths pick the same file as the other
    // functions; no lock is taken, since no file is read.
    if (!Locate(hive, subKey, access, key))
        return {};
    return FileOf(key).string();
}

// Any value other than 32 restores the 64-bit default.
void TestSetRegistryDefaultView(int bits) noexcept { gDefaultViewBits.store(bits == 32 ? 32 : 64); }

}  // namespace kvplat
