// platform/SystemRoot.cpp: where the system root is.
#include "platform/SystemRoot.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace kvplat {

namespace {
// Strips trailing slashes but keeps a lone "/": "/srv/root//" becomes "/srv/root" and "/" stays
// "/", so the "/korvel" appended below never doubles a slash.
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}
}  // namespace

std::string SystemRootFolder() {
    if (const char* root = std::getenv("KORVEL_SYSTEM_ROOT"); root && *root)
        return WithoutTrailingSlash(root);
    // An empty or relative XDG_DATA_HOME is passed over; only a value starting with '/' is used,
    // otherwise the home folder decides.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return WithoutTrailingSlash(data) + "/korvel";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    } else {
        home = "/tmp";
    }
    return WithoutTrailingSlash(home) + "/.local/share/korvel";
}

}  // namespace kvplat
