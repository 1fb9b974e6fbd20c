// platform/SystemRoot.h: the one folder under which the layer keeps everything it writes.
//
// KORVEL_SYSTEM_ROOT names the system root; without it the root is "korvel" under
// $XDG_DATA_HOME, or under ~/.local/share. Tests point the variable at a temporary
// folder. The variable is read anew on every call, so a test may change it between
// calls; nothing here caches it.
#pragma once
#include <string>

namespace kvplat {

/// SystemRootFolder: the host path of the system root, without a trailing slash. The
/// folder is not created. [any thread, but not while another thread changes the
/// environment]
// Note: the drive map (C: and the other drives under this root) is built on top of
// this same function; keep one reader of KORVEL_SYSTEM_ROOT.
std::string SystemRootFolder();

}  // namespace kvplat
