// platform/Firmware.cpp: SMBIOS texts from sysfs and the DSDT header as registry keys.
#include "platform/Firmware.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <vector>

#include "platform/Text.h"

namespace kvplat {
namespace {

// Breaks a key path at backslashes and drops empty pieces, so leading, trailing and doubled
// separators do not count: "\HARDWARE\\ACPI\" gives {"HARDWARE", "ACPI"}. The views point into
// path, so path must outlive the result.
std::vector<std::string_view> Split(std::string_view path) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '\\')
            ++i;
        size_t j = i;
        while (j < path.size() && path[j] != '\\')
            ++j;
        if (j > i)
            out.push_back(path.substr(i, j - i));
        i = j;
    }
    return out;
}

// True when the first parts equal prefix without regard to ASCII case; parts may run on past the
// prefix.
bool StartsWith(const std::vector<std::string_view>& parts, std::initializer_list<std::string_view> prefix) {
    if (parts.size() < prefix.size())
        return false;
    size_t i = 0;
    for (auto p : prefix)
        if (!EqualsAsciiNoCase(parts[i++], p))
            return false;
    return true;
}

// With the default empty root this is the absolute path /sys/class/dmi/id.
std::string DmiFolder() { return FirmwareRoot() + "/sys/class/dmi/id"; }

// A failed stat counts as no folder, the same as a file.
bool IsFolder(const std::string& hostPath) {
    struct stat st {};
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads at most limit bytes, and out is cut back to what was actually read, so a shorter file
// gives a shorter string. False only when the file cannot be opened.
bool ReadFile(const std::string& hostPath, std::string& out, size_t limit) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in)
        return false;
    out.assign(limit, '\0');
    in.read(out.data(), static_cast<std::streamsize>(limit));
    out.resize(static_cast<size_t>(in.gcount()));
    return true;
}

// An id of the DSDT header as Windows names its key: trailing blanks and zeros
// dropped, inner blanks as '_'.
std::string AcpiId(const char* p, size_t n) {
    std::string s(p, n);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    // Trailing blanks and zeros are dropped first, so only inner ones become '_': "AB C\0\0 "
    // gives "AB_C".
    for (char& c : s)
        if (c == ' ' || c == '\0')
            c = '_';
    return s;
}

// The three key names below HARDWARE\ACPI\DSDT; false without a readable header.
bool DsdtNames(std::string& oem, std::string& table, std::string& revision) {
    std::string header;
    // The standard ACPI header is 36 bytes: OEM id at 10 (6 bytes), OEM table id at 16 (8 bytes),
    // OEM revision at 24 (4 bytes, little-endian). A short read or another signature means no DSDT
    // keys.
    if (!ReadFile(FirmwareRoot() + "/sys/firmware/acpi/tables/DSDT", header, 36) || header.size() < 36 ||
        header.compare(0, 4, "DSDT") != 0)
        return false;
    oem = AcpiId(header.data() + 10, 6);
    table = AcpiId(header.data() + 16, 8);
    auto b = reinterpret_cast<const unsigned char*>(header.data() + 24);
    // The top byte is widened to unsigned first, so shifting it into bit 31 stays well defined;
    // bytes 2A 00 00 00 give 0x2A.
    const uint32_t rev = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    char text[9];
    static const char digits[] = "0123456789ABCDEF";
    // Takes the nibbles from the most significant one down, so 0x2A becomes "0000002A".
    for (int i = 0; i < 8; ++i)
        text[i] = digits[(rev >> (28 - 4 * i)) & 15];
    text[8] = 0;
    revision = text;
    // An id that trims to nothing cannot name a key, so the whole header is refused.
    return !oem.empty() && !table.empty();
}

const struct {
    const char* value;
    const char* file;
} kBiosValues[] = {
    {"BaseBoardManufacturer", "board_vendor"},
    {"BaseBoardProduct", "board_name"},
    {"SystemManufacturer", "sys_vendor"},
    {"SystemProductName", "product_name"},
};

}  // namespace

std::string FirmwareRoot() {
    if (const char* r = std::getenv("KORVEL_FIRMWARE_ROOT"); r && *r)
        return r;
    return "";
}

bool FirmwareKeyExists(std::string_view keyPath) {
    auto parts = Split(keyPath);
    if (parts.empty() || !EqualsAsciiNoCase(parts[0], "HARDWARE"))
        return false;
    if (parts.size() == 1)
        return true;
    // Under DESCRIPTION, the two- and three-level keys exist unconditionally when the third part
    // is System. The BIOS key exists only when the dmi folder does. Deeper paths fall through to
    // the ACPI test and are refused.
    if (StartsWith(parts, {"HARDWARE", "DESCRIPTION"}) && parts.size() <= 4) {
        if (parts.size() <= 3)
            return parts.size() == 2 || EqualsAsciiNoCase(parts[2], "System");
        return EqualsAsciiNoCase(parts[2], "System") && EqualsAsciiNoCase(parts[3], "BIOS") && IsFolder(DmiFolder());
    }
    if (StartsWith(parts, {"HARDWARE", "ACPI"})) {
        if (parts.size() == 2)
            return true;
        // Below ACPI\DSDT, up to three further levels must match the OEM id, table id and revision
        // in that order. "ACPI\DSDT" alone exists only when the header is readable and both ids
        // are non-empty.
        if (!EqualsAsciiNoCase(parts[2], "DSDT") || parts.size() > 6)
            return false;
        std::string oem, table, revision;
        if (!DsdtNames(oem, table, revision))
            return false;
        const std::string names[] = {oem, table, revision};
        for (size_t i = 3; i < parts.size(); ++i)
            if (!EqualsAsciiNoCase(parts[i], names[i - 3]))
                return false;
        return true;
    }
    return false;
}

bool FirmwareStringValue(std::string_view keyPath, std::string_view name, std::string& text) {
    auto parts = Split(keyPath);
    // Values are only given for exactly HARDWARE\DESCRIPTION\System\BIOS; deeper or shallower keys
    // have none.
    if (parts.size() != 4 || !StartsWith(parts, {"HARDWARE", "DESCRIPTION", "System", "BIOS"}))
        return false;
    for (const auto& v : kBiosValues) {
        if (!EqualsAsciiNoCase(name, v.value))
            continue;
        std::string content;
        // A known value name whose sysfs file cannot be opened gives false, the same as an unknown
        // name.
        if (!ReadFile(DmiFolder() + "/" + v.file, content, 4096))
            return false;
        // Only the one line feed is removed: "Vendor \n" gives "Vendor ".
        if (!content.empty() && content.back() == '\n')
            content.pop_back();
        text = content;
        return true;
    }
    return false;
}

}  // namespace kvplat
