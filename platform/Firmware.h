// platform/Firmware.h: BIOS and ACPI values of the machine, as Windows keeps them in the
// registry under HKEY_LOCAL_MACHINE\HARDWARE.
//
// "HARDWARE\DESCRIPTION\System\BIOS" holds the SMBIOS texts that sysfs shows in
// /sys/class/dmi/id: BaseBoardManufacturer (board_vendor), BaseBoardProduct
// (board_name), SystemManufacturer (sys_vendor) and SystemProductName (product_name),
// each a REG_SZ with the one trailing line feed of sysfs removed and nothing else
// trimmed. "HARDWARE\ACPI\DSDT\<OEM id>\<OEM table id>\<OEM revision>" is made from the
// header of /sys/firmware/acpi/tables/DSDT (readable by root only): trailing blanks and
// zeros of the two ids are dropped, inner blanks become '_', the revision is 8
// upper-case hexadecimal digits.
//
// Both sources live below the firmware root: "/" by default, or the folder named by
// KORVEL_FIRMWARE_ROOT (tests point it at a fixture tree). The registry files of the
// system root win over these values (see Registry.h).
// Threads: [any thread]; nothing is cached, every question reads the files again.
#pragma once
#include <string>
#include <string_view>

namespace kvplat {

/// FirmwareRoot: the host folder below which sys/class/dmi/id and sys/firmware live.
std::string FirmwareRoot();

/// FirmwareKeyExists: whether the machine provides the HKLM key (path without hive,
/// separators '\', compared without regard to ASCII case).
bool FirmwareKeyExists(std::string_view keyPath);

/// FirmwareStringValue: the REG_SZ text of a value that the machine provides under the
/// HKLM key; false when it provides none.
bool FirmwareStringValue(std::string_view keyPath, std::string_view name, std::string& text);

}  // namespace kvplat
