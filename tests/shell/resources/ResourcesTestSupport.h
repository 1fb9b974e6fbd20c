// tests/shell/resources/ResourcesTestSupport.h: fixture bundles for the resource manager
// tests: loose files, configuration files and zip archives below a temporary drive C:.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/FM/KCStPath.h"
#include "platform/Drives.h"
#include "platform/Text.h"
#include "shell/resources/KCResManager.h"
#include "tests/support/TestSupport.h"

namespace kvrestest {

using namespace kvKorvel;

inline KCFixedString<31> T(const char* s) { return KCFixedString<31>(s); }
inline KCResKey Key(const char* type, const char* id) { return KCResKey(T(type), T(id)); }

inline std::string Text(const void* p, uint64_t n) {
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}
inline std::string Text(const Utils::KCStMemObj& m) { return Text(m.GetPtr(), m.GetPtrSize()); }

/// The Windows path text of a host path.
inline std::string WindowsPathOf(const std::filesystem::path& host) {
    std::u16string wide;
    kvplat::FromHostPath(host.string(), wide);
    std::string text;
    kvplat::Utf16ToUtf8(wide, text);
    return text;
}

/// Writes an archive with Python's zipfile: entries as (stored name, content).
inline void MakeZip(const std::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
    kvtest::TempDir tmp;
    std::string script = "import zipfile\nz = zipfile.ZipFile(r'" + file.string() + "', 'w', zipfile.ZIP_DEFLATED)\n";
    int i = 0;
    for (const auto& [name, content] : entries) {
        const std::string data = (tmp.path() / ("e" + std::to_string(i++))).string();
        std::ofstream(data, std::ios::binary) << content;
        script += "z.write(r'" + data + "', '" + name + "')\n";
    }
    script += "z.close()\n";
    const std::string py = (tmp.path() / "make.py").string();
    std::ofstream(py) << script;
    std::filesystem::create_directories(file.parent_path());
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    ASSERT_EQ(std::system((python + " " + py).c_str()), 0);
}

/// A fresh system root with a running resource manager; bundles are made below C:\Bundles.
class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(RM::InitResourceManager(0x1F20, "tests"), 0); }
    void TearDown() override { RM::TerminateResourceManager(); }

    /// The bundle's host folder (created with Contents/Resources).
    std::filesystem::path MakeBundle(const std::string& name = "Test") {
        const auto bundle = root.DriveC() / "Bundles" / (name + ".bundle");
        std::filesystem::create_directories(bundle / "Contents" / "Resources");
        return bundle;
    }
    /// Writes a file below a host folder, making its parents.
    void Write(const std::filesystem::path& file, const std::string& content) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }
    FM::KCStPath PathOf(const std::filesystem::path& host) { return FM::KCStPath(WindowsPathOf(host).c_str(), true); }
    /// Opens a container; fails the test when it does not open.
    RM::KTResContainerRef Open(const std::filesystem::path& host, int flags = 0, int writeable = 0) {
        RM::KTResContainerRef c = nullptr;
        const int result = RM::OpenResContainer(PathOf(host), writeable, &c, flags);
        EXPECT_EQ(result, 0) << host;
        return c;
    }
    static std::filesystem::path Resources(const std::filesystem::path& bundle) {
        return bundle / "Contents" / "Resources";
    }

    kvtest::ScopedSystemRoot root;
};

}  // namespace kvrestest
