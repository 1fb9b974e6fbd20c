// tests/support/TestSupport.h: helpers shared by the tests.
#pragma once
#include <filesystem>
#include <string>

namespace kvtest {

/// The build of the foundation library under test (13 or 15), 0 for code built once.
int BuildUnderTest();

/// TempDir: a fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return mPath; }
    std::string str() const { return mPath.string(); }

private:
    std::filesystem::path mPath;
};

}  // namespace kvtest
