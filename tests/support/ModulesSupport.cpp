// tests/support/ModulesSupport.cpp: a temporary system root with modules installed.
#include "tests/support/ModulesSupport.h"

#include <cstdlib>

#include "platform/Drives.h"

namespace kvtest {

namespace fs = std::filesystem;

// Both values come from macros defined outside this file.
std::string StandinModulesDir() { return KV_STANDIN_MODULES_DIR; }
std::string TestModulesDir() { return KV_TEST_MODULES_DIR; }

// Records whether the variable existed and its old value before overwriting it, so the destructor
// can restore it exactly. Both folders are created at once so tests can copy into them.
ModulesRoot::ModulesRoot() {
    const char* old = std::getenv("KORVEL_SYSTEM_ROOT");
    mHad = old != nullptr;
    if (old)
        mOld = old;
    setenv("KORVEL_SYSTEM_ROOT", mDir.str().c_str(), 1);
    fs::create_directories(ModulesFolder());
    fs::create_directories(PreferencesFolder());
}

// The variable is set back or unset, because the environment is shared by the whole process.
ModulesRoot::~ModulesRoot() {
    if (mHad)
        setenv("KORVEL_SYSTEM_ROOT", mOld.c_str(), 1);
    else
        unsetenv("KORVEL_SYSTEM_ROOT");
}

fs::path ModulesRoot::ModulesFolder() const { return DriveC() / "ProgramData" / "Korvel Audio" / "Modules"; }

fs::path ModulesRoot::PreferencesFolder() const {
    return DriveC() / "Users" / kvplat::UserName() / "AppData" / "Roaming" / "Korvel Audio" / "Preferences";
}

// Each flag copies on its own; the second module is a folder and is copied recursively.
void ModulesRoot::InstallDictionary(bool first, bool second) const {
    fs::path from = StandinModulesDir();
    if (first)
        fs::copy_file(from / "InnerProcessDictionary_x64.dll", ModulesFolder() / "InnerProcessDictionary_x64.dll",
                      fs::copy_options::overwrite_existing);
    if (second)
        fs::copy(from / "InnerProcessDictionary2.bundle", ModulesFolder() / "InnerProcessDictionary2.bundle",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// The parent is created first because copy does not make missing parents; recursive lets a test
// module be a folder.
fs::path ModulesRoot::Install(const std::string& testModule, const fs::path& to) const {
    fs::create_directories(to.parent_path());
    fs::copy(fs::path(TestModulesDir()) / testModule, to,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return to;
}

// For example, driveC/ProgramData/x.dll gives C:\ProgramData\x.dll: the path relative to driveC,
// with every '/' turned into '\'.
std::string ModulesRoot::WindowsPath(const fs::path& host, const fs::path& driveC) {
    std::string rel = host.lexically_relative(driveC).string();
    std::string out = "C:\\";
    for (char c : rel)
        out += c == '/' ? '\\' : c;
    return out;
}

}  // namespace kvtest
