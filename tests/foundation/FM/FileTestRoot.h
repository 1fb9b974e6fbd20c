// tests/foundation/FM/FileTestRoot.h: a fixture for file-manager tests: a temporary system
// root whose drive C: holds the folder C:\t, and helpers between its Windows and host paths.
#pragma once
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/FM/KCStPath.h"
#include "tests/support/TestSupport.h"

namespace kvtest {

class FileTestRoot : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(mRoot.DriveC() / "t"); }

    /// Win: the Windows text of C:\t\<rel> ("/" in rel become "\"); "" gives C:\t.
    static std::string Win(const std::string& rel) {
        std::string s = "C:\\t";
        if (!rel.empty()) s += "\\" + rel;
        for (auto& c : s)
            if (c == '/') c = '\\';
        return s;
    }
    /// Host: the host path of C:\t\<rel>.
    std::filesystem::path Host(const std::string& rel) const {
        auto p = mRoot.DriveC() / "t";
        return rel.empty() ? p : p / rel;
    }
    /// Path: a path object for C:\t\<rel>.
    static kvKorvel::FM::KCStPath Path(const std::string& rel) {
        return kvKorvel::FM::KCStPath(Win(rel).c_str(), false);
    }

    void Write(const std::string& rel, const std::string& text) const {
        std::filesystem::create_directories(Host(rel).parent_path());
        std::ofstream out(Host(rel), std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::string Read(const std::string& rel) const {
        std::ifstream in(Host(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void MakeReadOnly(const std::string& rel) const {
        using std::filesystem::perms;
        std::filesystem::permissions(Host(rel), perms::owner_write | perms::group_write | perms::others_write,
                                     std::filesystem::perm_options::remove);
    }
    const std::filesystem::path& Root() const { return mRoot.path(); }

private:
    ScopedSystemRoot mRoot;
};

}  // namespace kvtest
