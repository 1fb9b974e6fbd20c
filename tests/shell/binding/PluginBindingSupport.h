// tests/shell/binding/PluginBindingSupport.h: bundles of the binding test plug-ins made at
// run time in a fresh system root (with the dictionary modules and a running resource
// manager), and the call log of a loaded test plug-in.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/FM/KCStPath.h"
#include "foundation/Utils/KCBundle.h"
#include "shell/resources/KCResManager.h"
#include "tests/support/BundleMaker.h"
#include "tests/support/ModulesSupport.h"

namespace bindingtest {

using namespace kvKorvel;
namespace fs = std::filesystem;

/// The folder of the built binding modules, and one of them.
inline fs::path Module(const std::string& name) { return fs::path(KV_BINDING_MODULES_DIR) / name; }

/// PluginLog: the call log of a loaded BindingTestPlugin (any of its builds but the one
/// without exports, for which Usable is false).
class PluginLog {
public:
    explicit PluginLog(KTNativeDLLRefType* module) {
        mReset = reinterpret_cast<void (*)()>(Utils::GetSymbolIfExist(module, "KvBindTest_Reset"));
        mSetResult = reinterpret_cast<void (*)(const char*, int)>(Utils::GetSymbolIfExist(module, "KvBindTest_SetResult"));
        mSetNames = reinterpret_cast<void (*)(const char*)>(Utils::GetSymbolIfExist(module, "KvBindTest_SetAPI3Names"));
        mSetProcess = reinterpret_cast<void (*)(const char*, const char*)>(
            Utils::GetSymbolIfExist(module, "KvBindTest_SetProcessDLL"));
        mSetCount = reinterpret_cast<void (*)(uint32_t)>(Utils::GetSymbolIfExist(module, "KvBindTest_SetAutomatableCount"));
        mCount = reinterpret_cast<int (*)()>(Utils::GetSymbolIfExist(module, "KvBindTest_LogCount"));
        mEntry = reinterpret_cast<int (*)(int, char*, int)>(Utils::GetSymbolIfExist(module, "KvBindTest_LogEntry"));
    }
    bool Usable() const { return mReset && mSetResult && mSetNames && mSetProcess && mSetCount && mCount && mEntry; }
    void Reset() {
        mReset();
        mMark = 0;
    }
    void SetResult(const char* entry, int result) { mSetResult(entry, result); }
    void SetAPI3Names(const char* names) { mSetNames(names); }
    void SetProcessDLL(const std::string& path, const char* name) { mSetProcess(path.c_str(), name); }
    void SetAutomatableCount(uint32_t count) { mSetCount(count); }
    /// Lines: the whole log.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        char buffer[2048];
        for (int i = 0, n = mCount(); i < n; ++i)
            if (mEntry(i, buffer, sizeof buffer) == 0) lines.emplace_back(buffer);
        return lines;
    }
    /// Take: the lines logged since the last Take (or Reset).
    std::vector<std::string> Take() {
        const std::vector<std::string> all = Lines();
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(mMark, all.size())), all.end());
        mMark = all.size();
        return fresh;
    }

private:
    void (*mReset)() = nullptr;
    void (*mSetResult)(const char*, int) = nullptr;
    void (*mSetNames)(const char*) = nullptr;
    void (*mSetProcess)(const char*, const char*) = nullptr;
    void (*mSetCount)(uint32_t) = nullptr;
    int (*mCount)() = nullptr;
    int (*mEntry)(int, char*, int) = nullptr;
    size_t mMark = 0;
};

/// BindingTest: a fresh system root with the dictionary modules, a running resource
/// manager, and bundles below C:\Bundles.
class BindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        mRoot.InstallDictionary();
        ASSERT_EQ(RM::InitResourceManager(0, "tests"), 0);
    }
    void TearDown() override { RM::TerminateResourceManager(); }

    fs::path Bundles() const { return mRoot.DriveC() / "Bundles"; }
    /// The Windows path of a host path under drive C:.
    FM::KCStPath PathOf(const fs::path& host) const { return FM::KCStPath(mRoot.WindowsPath(host).c_str(), true); }

    /// MakePluginBundle: a bundle below folder (default C:\Bundles) holding module as its
    /// executable, the information resource info (default: complete, naming library) and
    /// any further resources; the dynamic plug-in library BindingTestLib.dll is copied next
    /// to the bundle under the name library unless copyLibrary is false.
    fs::path MakePluginBundle(const std::string& name, const fs::path& module,
                              const std::string& library = "BindingLib.dll", bool copyLibrary = true,
                              std::vector<kvtest::BundleResource> resources = {}, const std::string* info = nullptr,
                              fs::path folder = fs::path()) {
        if (folder.empty()) folder = Bundles();
        resources.push_back({"InfoXML", "1000", info ? *info : kvtest::InfoXML("15.0.0.0", "15.1.0.0", library)});
        const fs::path bundle = kvtest::MakeBundle(folder, kvtest::BundleSpec{name, resources, module});
        if (copyLibrary)
            fs::copy_file(Module("BindingTestLib.dll"), folder / library, fs::copy_options::overwrite_existing);
        return bundle;
    }

    kvtest::ModulesRoot mRoot;
};

}  // namespace bindingtest
