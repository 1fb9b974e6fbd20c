// platform/ShellLink.h: Windows shortcut files (.lnk), the shell-link format.
//
// A shortcut written here holds the header, a link-information block whose local base
// path is the target's Windows path (also in UTF-16 when it is not plain ASCII), the
// description (name string), the arguments and the terminal extra-data block, like the
// file that IShellLink and IPersistFile::Save write for a target, description and
// arguments. The reader takes a shortcut whose target is in its link-information block
// (a local base path or a network share, each plus the common path suffix) or, written
// with environment variables, in its environment extra-data block (the variables are
// expanded from the Windows environment); its name and argument strings come in ANSI or
// UTF-16; an item-id list is skipped. An 8-bit text is UTF-8 when it is well-formed
// UTF-8 (as this layer writes), else Windows-1252 (the ANSI code page of the shortcuts
// that Windows writes).
//
// Errors:  0 or a Windows error number, also set as the thread's last error: the errors
//          of ToHostPath, 2 / 3 for a missing file or folder, 5 access denied ..., 11 (bad
//          format) for a file that is no shortcut or has no target path. Outputs
//          are written only on success.
// Threads: [any thread].
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kvplat {

struct ShellLinkData {
    std::u16string target;       // Windows path of the target
    std::u16string description;  // the name string; empty for none
    std::u16string arguments;    // the command-line arguments; empty for none
};

/// WriteShellLink: writes (or replaces) the shortcut file at linkPath. The target need
/// not exist; when it does, its attributes, size and write time go into the header.
/// Texts longer than 65535 characters give 87 (invalid parameter).
uint32_t WriteShellLink(std::u16string_view linkPath, const ShellLinkData& link);

/// ReadShellLink: reads the shortcut file at linkPath.
uint32_t ReadShellLink(std::u16string_view linkPath, ShellLinkData& link);

}  // namespace kvplat
