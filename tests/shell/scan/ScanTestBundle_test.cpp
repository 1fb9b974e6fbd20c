// Tests of the scan inputs on a bundle that the build made with kv_bundle: its resources
// lie where the resource manager finds them, and every reader gets its part.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/binding/CKorvelInfo.h"
#include "shell/scan/CProcessCodeManager.h"
#include "shell/scan/KCScanFilter.h"
#include "shell/scan/PluginInfoResource.h"
#include "tests/shell/scan/ScanInputsTestSupport.h"

namespace {

using namespace kvKorvel;

// The bundle is the one the build places in KV_SCAN_BUNDLES_DIR. The base fixture starts the
// resource manager in SetUp and stops it in TearDown.
class ScanTestBundle : public scantest::ScanInputsTest {
protected:
    const std::filesystem::path bundle = std::filesystem::path(KV_SCAN_BUNDLES_DIR) / "ScanTestBundle.bundle";
};

// Resources are stored as files under Contents/Resources/<type>/<id>. The library lies under
// Contents/Win64.
TEST_F(ScanTestBundle, ResourcesArePlacedByTypeAndId) {
    for (const char* placed : {"InfoXML/1000", "Affiliations/1", "ProcessXML/1000", "ProcessXML/1001"})
        EXPECT_TRUE(std::filesystem::is_regular_file(bundle / "Contents" / "Resources" / placed)) << placed;
    EXPECT_TRUE(std::filesystem::is_regular_file(bundle / "Contents" / "Win64" / "ScanTestBundle.dll"));
}

// One container, opened once, serves four readers in turn: versions and vendor from InfoXML 1000,
// the library path, affiliation through the filter, and process descriptors.
TEST_F(ScanTestBundle, EveryReaderGetsItsPart) {
    auto container = Open(bundle);
    const KCResKey info(KCFixedString<31>("InfoXML"), static_cast<short>(1000));

    KCKorvelComponentInfo record;
    record.pluginFilePath = scantest::PathOf(bundle);
    EXPECT_EQ(GetPluginVersions(*container, info, record), 0);
    EXPECT_STREQ(record.pluginAPIVersion.GetString(4).c_str(), "15.2.1.0");
    EXPECT_STREQ(record.pluginExternalVersion.GetString(4).c_str(), "15.4.1.12");
    EXPECT_STREQ(record.vendorName.c_str(), "Korvel Test Audio");

    FM::KCStPath library;
    // GetDLLPath succeeds with the bundle path plus "ScanTestLib.dll", a different name from the
    // file under Contents/Win64.
    EXPECT_EQ(CKorvelInfo::GetDLLPath(container->GetContainerRef(), library), 0);
    FM::KCStPath expected = scantest::PathOf(bundle);
    expected.Append("ScanTestLib.dll");
    EXPECT_TRUE(library == expected) << library.GetNativePathString().c_str();

    KSC::KCScanFilter filter;
    filter.AddAffiliation(KCFourCC("abcd"));
    // With "abcd" added to the filter, IsPluginAffiliated returns 0 and stores the bundle's
    // affiliation in the record.
    EXPECT_EQ(filter.IsPluginAffiliated(*container, record), 0);
    EXPECT_STREQ(record.componentAffiliation.ToFixedString().c_str(), "abcd");

    KCKorvelComponentInfo component;
    component.componentType = KCFourCC("kppi");
    component.componentSubType = KCFourCC("st1m");
    CProcessCodeManager manager;
    // The single descriptor read for type kppi and subtype st1m reports resID 300, the base set
    // here.
    manager.SetResBase(300);
    EXPECT_EQ(manager.ReadFromBundle(component, container->GetContainerRef()), 0);
    ASSERT_EQ(manager.GetDescriptors().size(), 1u);
    const auto& d = manager.GetDescriptors()[0];
    EXPECT_STREQ(d.ProcessFunctionName().c_str(), "ScanTestMono");
    EXPECT_EQ(d.States(), 16u);
    EXPECT_EQ(d.resID(), 300);
    EXPECT_EQ(d.NumInputs(), 1u);
}

}  // namespace

namespace {

using namespace kvKorvel;

// Bundles made at run time in numbers, as a scanner's corpus is: the version filter
// accepts exactly those whose versions lie within its bounds.
class GeneratedBundles : public scantest::ScanInputsTest {};

// 120 bundles are made, each holding only InfoXML 1000 with API version 15.0 and internal version
// 15.(i % 12).0.0. The API bounds are both 15.0, so only the internal version decides.
TEST_F(GeneratedBundles, CorpusThroughTheVersionFilter) {
    std::vector<kvtest::BundleSpec> specs;
    for (int i = 0; i < 120; ++i) {
        const std::string internal = "15." + std::to_string(i % 12) + ".0.0";
        specs.push_back({"Gen" + std::to_string(i), {{"InfoXML", "1000", kvtest::InfoXML("15.0", internal)}}, {}});
    }
    const auto folders = kvtest::MakeBundles(Bundles() / "Corpus", specs);
    ASSERT_EQ(folders.size(), specs.size());
    KSC::KCScanFilter filter;
    filter.SetMinAllowedInternalVersion(KCVersion("15.2"));
    filter.SetMaxAllowedInternalVersion(KCVersion("15.5.9"));
    filter.SetMinAllowedAPIVersion(KCVersion("15.0"));
    filter.SetMaxAllowedAPIVersion(KCVersion("15.0"));
    int accepted = 0;
    for (size_t i = 0; i < folders.size(); ++i) {
        RM::KCStResContainer container(scantest::PathOf(folders[i]), 0, 0);
        ASSERT_TRUE(container.IsValid()) << folders[i];
        KCKorvelComponentInfo record;
        ASSERT_EQ(GetPluginVersions(container, KCResKey(KCFixedString<31>("InfoXML"), static_cast<short>(1000)), record),
                  0);
        const bool inRange = i % 12 >= 2 && i % 12 <= 5;
        EXPECT_EQ(filter.IsCompatibleVersion(record) == 0, inRange) << i;
        accepted += filter.IsCompatibleVersion(record) == 0;
        FM::KCStPath library;
        EXPECT_EQ(CKorvelInfo::GetDLLPath(container.GetContainerRef(), library), 0);
        // These bundles hold no library entry of their own, yet GetDLLPath still returns 0 with
        // the leaf "KorvelPlugins.dll".
        EXPECT_STREQ(library.GetLeaf().c_str(), "KorvelPlugins.dll");
    }
    EXPECT_EQ(accepted, 40);
}

}  // namespace
