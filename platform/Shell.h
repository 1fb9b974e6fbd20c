// platform/Shell.h: the desktop's shell services: opening a document, a folder or a web
// address with the program the desktop associates with it, and showing a file in the
// file manager.
//
// Both go through the desktop's opener (xdg-open), started with an argument vector:
// {opener, target}, never through a shell, and never waited for. Nothing given as the
// text is ever run as a program: a target that is a program (a file with an execute
// bit, or one whose extension names a program, a script or a launcher: .exe, .com, .bat,
// .cmd, .msi, .scr, .pif, .cpl, .lnk, .url, .hta, .desktop, .sh, .bash, .run, .bin,
// .appimage, .jar, .py, .pl, .rb, .ps1, .vbs, .vbe, .js, .jse, .wsf, .wsh, in any case)
// is refused, and so is a web address whose scheme is not http, https, ftp or mailto.
//
// Errors:  false with the thread's last error: kErrFileNotFound (2) for a target that
//          does not exist or an opener that cannot be found, kErrPathNotFound (3) for a
//          folder that does not exist, kErrAccessDenied (5) for a program given as the
//          target, kErrNoAssociation (1155) for a web address of another scheme, the
//          drive map's errors (123, 161) for a text that is no path.
// Threads: [any thread]. The opener setting and the count are guarded by a mutex.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvplat {

/// ShellOpen: opens target (UTF-8: a web address, or the Windows path of an existing
/// document or folder) with the desktop's opener, without waiting.
bool ShellOpen(std::string_view target) noexcept;

/// ShellRevealItem: shows the folder that holds item (a Windows path, UTF-8) in the
/// desktop's file manager, through the opener, without waiting. The item itself need not
/// exist; its folder must.
bool ShellRevealItem(std::string_view item) noexcept;

/// TestSetShellOpener: test hook. The program and leading arguments run in place of
/// "xdg-open" (the target is added as the last argument); empty restores xdg-open.
void TestSetShellOpener(const std::vector<std::string>& argv);

/// TestShellOpenerStarts: test hook. How many openers were started since the process
/// began.
uint32_t TestShellOpenerStarts() noexcept;

}  // namespace kvplat
