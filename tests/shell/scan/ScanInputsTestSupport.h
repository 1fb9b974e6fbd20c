// tests/shell/scan/ScanInputsTestSupport.h: a temporary system root with a running
// resource manager, bundles made below C:\Bundles, and the standard output of a call.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/FM/KCStPath.h"
#include "platform/Text.h"
#include "platform/Drives.h"
#include "shell/resources/KCResManager.h"
#include "shell/resources/KCStResContainer.h"
#include "shell/scan/ScanTrace.h"
#include "tests/support/BundleMaker.h"
#include "tests/support/TestSupport.h"

namespace scantest {

using namespace kvKorvel;

/// The Windows path text of a host path.
inline std::string WindowsPathOf(const std::filesystem::path& host) {
    std::u16string wide;
    kvplat::FromHostPath(host.string(), wide);
    std::string text;
    kvplat::Utf16ToUtf8(wide, text);
    return text;
}

inline FM::KCStPath PathOf(const std::filesystem::path& host) {
    return FM::KCStPath(WindowsPathOf(host).c_str(), true);
}

/// The code with which the resource manager itself answers a request for a resource that
/// the container lacks (the readers pass it on unchanged).
inline int MissingResourceCode(RM::KTResContainerRef container, const char* type, short id) {
    RM::SResRef* ref = nullptr;
    const int code = RM::GetResRef(container, KCResKey(KCFixedString<31>(type), id), &ref, 0);
    if (ref) RM::ReleaseResRef(&ref);
    return code;
}

/// What a call writes to the standard output.
inline std::string StdoutOf(const std::function<void()>& call) {
    ::testing::internal::CaptureStdout();
    call();
    return ::testing::internal::GetCapturedStdout();
}

/// The trace level set for a scope, restored (without a line) afterwards.
class ScopedTraceLevel {
public:
    explicit ScopedTraceLevel(uint32_t level) : mSaved(GetTraceScanLevel()) { Quietly(level); }
    ~ScopedTraceLevel() { Quietly(mSaved); }
    static void Quietly(uint32_t level) {
        ::testing::internal::CaptureStdout();
        SetTraceScanLevel(level);
        (void)::testing::internal::GetCapturedStdout();
    }

private:
    uint32_t mSaved;
};

class ScanInputsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(RM::InitResourceManager(0, "tests"), 0); }
    void TearDown() override { RM::TerminateResourceManager(); }

    std::filesystem::path Bundles() const { return root.DriveC() / "Bundles"; }
    /// A bundle below C:\Bundles holding the given resources.
    std::filesystem::path MakeBundle(const std::string& name, const std::vector<kvtest::BundleResource>& resources) {
        return kvtest::MakeBundle(Bundles(), kvtest::BundleSpec{name, resources, {}});
    }
    /// Opens the bundle's container for the holder's life.
    std::unique_ptr<RM::KCStResContainer> Open(const std::filesystem::path& bundle) {
        auto container = std::make_unique<RM::KCStResContainer>(PathOf(bundle), 0, 0);
        EXPECT_TRUE(container->IsValid()) << bundle;
        return container;
    }

    kvtest::ScopedSystemRoot root;
};

}  // namespace scantest
