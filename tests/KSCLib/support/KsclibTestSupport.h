// tests/KSCLib/support/KsclibTestSupport.h: fixtures of the motherboard utility's tests.
#pragma once
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "KSCLib/LSCmn/Cmn_DefaultLog.h"
#include "KSCLib/LSCmn/Cmn_Failure.h"
#include "KSCLib/LSCmn/Cmn_FolderFinder.h"
#include "KSCLib/Shared/LS_Motherboard.h"
#include "tests/support/TestSupport.h"

namespace kvtest {

inline void WriteText(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

inline std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/// LogRoot: a temporary system root whose drive C: is the current folder, so that the
/// log folder "Logs\" of any report lands there; the log, the folder cache, the
/// throttling table and the test-mode level start afresh and are reset again at the end.
struct LogRoot {
    ScopedSystemRoot root;
    LogRoot() {
        std::filesystem::current_path(root.DriveC());
        Reset();
    }
    ~LogRoot() { Reset(); }
    static void Reset() {
        Cmn_DefaultLog::Instance().TestReset();
        GetFolderFinder().ForgetCachedFolders();
        Cmn_TestResetThrottling();
        Cmn_TestSetTestModeLevel(-1);
        SetFailureHook(nullptr);
    }
    std::filesystem::path Logs() const { return root.DriveC() / "Logs"; }
    /// Everything the log files of the folder hold.
    std::string AllLogs() const {
        std::string all;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(Logs(), ec))
            if (e.path().extension() == ".log")
                all += ReadText(e.path());
        return all;
    }
};

/// Machine: a registry file and an empty firmware tree below a LogRoot.
struct Machine : LogRoot {
    std::filesystem::path firmware = root.path() / "firmware";
    Machine() {
        std::filesystem::create_directories(firmware);
        setenv("KORVEL_FIRMWARE_ROOT", firmware.c_str(), 1);
        TestForgetMotherboard();
    }
    ~Machine() {
        unsetenv("KORVEL_FIRMWARE_ROOT");
        TestForgetMotherboard();
    }
    void Registry(const std::string& json) const {
        WriteText(root.path() / "registry" / "HKEY_LOCAL_MACHINE.json", json);
    }
    void Dmi(const char* file, const std::string& text) const { WriteText(firmware / "sys/class/dmi/id" / file, text); }
    void Dsdt(const char* oem, const char* table, uint32_t revision = 0x01072009) const {
        std::string h(36, '\0');
        h.replace(0, 4, "DSDT");
        h.replace(10, std::strlen(oem), oem);
        h.replace(16, std::strlen(table), table);
        for (int i = 0; i < 4; ++i)
            h[24 + i] = static_cast<char>((revision >> (8 * i)) & 0xFF);
        WriteText(firmware / "sys/firmware/acpi/tables/DSDT", h);
    }
};

/// A REG_SZ value entry of a registry file.
inline std::string Sz(const char* name, const std::string& data, const char* type = "REG_SZ") {
    return std::string("\"") + name + "\": {\"type\": \"" + type + "\", \"data\": \"" + data + "\"}";
}

/// A registry file holding the BIOS key with the given value entries.
inline std::string BiosKey(const std::string& values) {
    return "{ \"HARDWARE\\\\DESCRIPTION\\\\System\\\\BIOS\": {" + values + "} }";
}

}  // namespace kvtest
