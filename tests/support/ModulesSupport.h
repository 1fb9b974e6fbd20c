// tests/support/ModulesSupport.h: a temporary system root with the stand-in dictionary
// modules and test modules installed, for tests of module loading and shared state.
#pragma once
#include <filesystem>
#include <string>

#include "tests/support/TestSupport.h"

namespace kvtest {

/// ModulesRoot: KORVEL_SYSTEM_ROOT points at a fresh temporary folder while the object
/// lives; the previous value comes back afterwards. One at a time per process.
class ModulesRoot {
public:
    ModulesRoot();
    ~ModulesRoot();
    ModulesRoot(const ModulesRoot&) = delete;
    ModulesRoot& operator=(const ModulesRoot&) = delete;

    /// The host folder of drive C: (created).
    std::filesystem::path DriveC() const { return mDir.path() / "drive_c"; }
    /// The host folder of C:\ProgramData\Korvel Audio\Modules (created).
    std::filesystem::path ModulesFolder() const;
    /// The host folder of the user's preferences folder of the maker (created).
    std::filesystem::path PreferencesFolder() const;

    /// Installs the stand-in dictionary modules into the modules folder:
    /// InnerProcessDictionary_x64.dll (first) and the bundle InnerProcessDictionary2
    /// (second). Each root gets copies of its own, so that its dictionary starts empty.
    void InstallDictionary(bool first = true, bool second = true) const;
    /// Copies a file or folder of the test modules into the root; returns its host path.
    std::filesystem::path Install(const std::string& testModule, const std::filesystem::path& to) const;

    /// The Windows path of a host path under drive C:.
    static std::string WindowsPath(const std::filesystem::path& hostUnderDriveC, const std::filesystem::path& driveC);
    std::string WindowsPath(const std::filesystem::path& hostUnderDriveC) const {
        return WindowsPath(hostUnderDriveC, DriveC());
    }

private:
    TempDir mDir;
    std::string mOld;
    bool mHad = false;
};

/// The folder where the build puts the stand-in modules, and the test modules.
std::string StandinModulesDir();
std::string TestModulesDir();

}  // namespace kvtest
