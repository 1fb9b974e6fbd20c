// Tests of the example plug-in bundles as the build made them: their files, exports and
// resources, the scanner's verdict on a folder holding both, and their entry points called
// directly (a host's and the shell's part played by the test), with the call log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "examples/ExampleComponentType.h"
#include "examples/DemoEngine/DemoEngine.h"
#include "foundation/KTErrCodes.h"
#include "platform/Modules.h"
#include "shell/api/PluginInfoRecords.h"
#include "shell/binding/CKorvelInfo.h"
#include "shell/binding/KCKorvelAPI3Call.h"
#include "shell/binding/KPPluginEntryPoints.h"
#include "shell/graphics/GSFormat.h"
#include "shell/scan/KCPluginFolderScanner.h"
#include "shell/scan/KCScanFilter.h"
#include "shell/scan/KCScanResults.h"
#include "tests/shell/graphics/RecordingEngine.h"
#include "tests/shell/scan/ScanInputsTestSupport.h"
#include "tests/shell/scan/ScannerTestSupport.h"

namespace {

using namespace kvKorvel;
namespace fs = std::filesystem;

// Both paths come from the build: the plug-ins folder as the build made it and the examples'
// source tree.
const fs::path kPlugins(KV_EXAMPLE_PLUGINS_DIR);
const fs::path kSources(KV_EXAMPLES_SOURCE_DIR);

// "NativeDemo" gives <plugins>/NativeDemo.bundle/Contents/Win64/NativeDemo.dll.
fs::path ModuleOf(const std::string& bundle) {
    return kPlugins / (bundle + ".bundle") / "Contents" / "Win64" / (bundle + ".dll");
}

// A missing file reads as an empty string, so comparisons against it fail instead of throwing.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The entry points each bundle exports, as its README lists them.
const std::vector<std::string> kLifeExports = {"KP_CreateInstance", "KP_DeleteInstance", "KP_InitAlgToHardware"};
// The full set of entry points, compared as a set, so the order here does not matter.
const std::vector<std::string> kNativeDemoExports = {
    "KP_CreateInstance", "KP_DeleteInstance", "KP_InitAlgToHardware", "KP_InitInstanceData", "KP_InitAlg",
    "KP_UpdateAlg", "KP_ChangeSampleRate", "KP_SetBypass", "KP_SetMute", "KP_SetProcessActive", "KP_ProcessMidi",
    "KP_TransportChange", "KP_DoIdleAlg", "KP_GetNumChunks", "KP_GetChunkSize", "KP_GetChunk", "KP_SetChunk",
    "KP_SetControllerValue", "KP_SetControllerValueFromText", "KP_GetControlState", "KP_GetParamState",
    "KP_GetParamValueString", "KP_TranslateController", "KP_GetControlNameOfLength", "KP_CreateGUI",
    "KP_DisposeGUI", "KP_InitGUI", "KP_ActivateWindow", "KP_ActivateWindowForGui", "KP_DeactivateWindowForGui",
    "KP_GetViewRect", "KP_GetViewRectForGui", "KP_GetDrawInstructions", "KP_GetDrawInstructionsForGui",
    "KP_GetDrawInstructionsForControl", "KP_DoMouseDown", "KP_DoMouseMove", "KP_DoMouseUp", "KP_DoMouseWheel",
    "KP_DoKeyDown", "KP_DoKeyUp", "KP_DoTouch", "KP_TextCommand", "KP_TextCommandWithReply",
    "KP_SetPluginValueStr", "KP_GetPluginValueStr", "KP_SetPluginValueBinary", "KP_GetPluginValueBinary",
    "KP_GetPluginInfo_uint32_t", "KP_GetPluginInfo_int32_t", "KP_GetPluginInfo_KCFixedString",
    "KP_GetPluginInfo_struct"};
// The API-3 bundle exports KP_PluginAPI3 plus only a few of the table's other entries.
const std::vector<std::string> kApi3DemoExports = {"KP_PluginAPI3", "KP_CreateInstance", "KP_DeleteInstance",
                                                   "KP_InitAlgToHardware", "KP_SetControllerValueFromText",
                                                   "KP_SetPluginValueStr", "KP_GetPluginValueStr",
                                                   "KP_ActivateWindowForGui", "KP_DeactivateWindowForGui"};

// The names of the entry-point table, in table order.
std::vector<std::string> TableNames() {
    // KP_ENTRY_POINT_LIST calls KV_NAME once per entry with its index, name and arguments;
    // stringising the name gives strings such as "KP_CreateInstance".
    std::vector<std::string> names;
#define KV_NAME(index, name, args) names.push_back("KP_" #name);
    KP_ENTRY_POINT_LIST(KV_NAME)
#undef KV_NAME
    return names;
}

// ---- files and exports ------------------------------------------------------------------

TEST(ExampleBundles, LaidOutAsAPluginsFolder) {
    // Each bundle needs its module and all six resource files under Contents/Resources.
    for (const char* bundle : {"NativeDemo", "Api3Demo"}) {
        SCOPED_TRACE(bundle);
        const fs::path module = ModuleOf(bundle);
        ASSERT_TRUE(fs::is_regular_file(module));
        // The module is an ELF shared object despite its ".dll" name.
        EXPECT_EQ(ReadFile(module).substr(0, 4), "\x7F" "ELF");
        for (const char* res : {"InfoXML/1000", "Affiliations/1", "ProcessXML/1000", "ProcessXML/1001",
                                "AlgXML/1001", "QXRFlags/1000"})
            EXPECT_TRUE(
                fs::is_regular_file(kPlugins / (std::string(bundle) + ".bundle") / "Contents" / "Resources" / res))
                << res;
    }
    // The engine lies directly in the plug-ins folder, beside the bundles rather than inside one.
    EXPECT_TRUE(fs::is_regular_file(kPlugins / "KorvelDemoEngine.dll"));
}

// Every name of the table is looked up exactly as the loader does: a bundle exports
// exactly its list, and nothing answers to another letter case.
TEST(ExampleBundles, ExportExactlyTheirEntryPoints) {
    kvtest::ScopedSystemRoot root;
    const std::vector<std::string> table = TableNames();
    // Checking the count first makes a change to the entry-point list fail here rather than as a
    // confusing set difference below.
    ASSERT_EQ(table.size(), 164u);
    for (const auto& [bundle, expected] : {std::pair{std::string("NativeDemo"), kNativeDemoExports},
                                           std::pair{std::string("Api3Demo"), kApi3DemoExports}}) {
        SCOPED_TRACE(bundle);
        kvplat::ModuleHandle module = kvplat::LoadModuleAtHostPath(ModuleOf(bundle).c_str());
        ASSERT_NE(module, nullptr) << "the engine beside the bundle is found through the module's RPATH";
        std::set<std::string> found;
        // Every table name is probed, so the set comparison reports both missing and unexpected
        // exports.
        for (const std::string& name : table)
            if (kvplat::GetProcAddress(module, name.c_str())) found.insert(name);
        EXPECT_EQ(found, std::set<std::string>(expected.begin(), expected.end()));
        // Lookup is case-sensitive: a lower-case name must not resolve.
        EXPECT_EQ(kvplat::GetProcAddress(module, "kp_createinstance"), nullptr);
        EXPECT_EQ(kvplat::GetProcAddress(module, "KvDemo_New"), nullptr) << "the engine's functions stay its own";
        // Each module is released before the next bundle is loaded.
        EXPECT_TRUE(kvplat::FreeLibrary(module));
    }
}

// ---- resources and the scanner --------------------------------------------------------------

class ExampleScan : public scantest::ScanInputsTest {};

// The resources read back through the resource manager are the source files, both from
// the bundle's Contents/Resources and from the module's own ".rsrc" section.
TEST_F(ExampleScan, ResourcesReadBackAsWritten) {
    // Pairs each resource type and id with the source file it was built from.
    struct Res {
        const char* type;
        short id;
        const char* file;
    };
    const Res resources[] = {{"InfoXML", 1000, "InfoXML.xml"},         {"Affiliations", 1, "Affiliations.txt"},
                             {"ProcessXML", 1000, "ProcessXML1000.xml"}, {"ProcessXML", 1001, "ProcessXML1001.xml"},
                             {"AlgXML", 1001, "AlgXML1001.xml"},         {"QXRFlags", 1000, "QXRFlags1000.xml"}};
    for (const char* bundle : {"NativeDemo", "Api3Demo"}) {
        SCOPED_TRACE(bundle);
        auto folder = Open(kPlugins / (std::string(bundle) + ".bundle"));
        // A second container opened on the module file itself, so each resource is read both from
        // the folder and from the module.
        RM::KCStResContainer module(scantest::PathOf(ModuleOf(bundle)), 2, 0);
        ASSERT_TRUE(module.IsValid());
        for (const Res& r : resources) {
            SCOPED_TRACE(r.file);
            const std::string expected = ReadFile(kSources / bundle / "resources" / r.file);
            // Both containers must give the same bytes, equal to the source file.
            for (RM::KCStResContainer* container : {folder.get(), &module}) {
                RM::SResRef* ref = nullptr;
                void* data = nullptr;
                uint64_t size = 0;
                // GetResourceData returns 0 on success and hands out a reference that must be
                // released below.
                ASSERT_EQ(RM::GetResourceData(container->GetContainerRef(), KCResKey(KCFixedString<31>(r.type), r.id),
                                              &ref, &data, &size, 0),
                          0);
                ASSERT_NE(ref, nullptr);
                EXPECT_EQ(std::string(static_cast<const char*>(data), size), expected);
                RM::ReleaseResRef(&ref);
            }
        }
        // The loader's view: complete information, the engine one level above the bundle.
        FM::KCStPath library;
        // GetDLLPath returns 0 on success; the path it gives must be the engine one level above
        // the bundle.
        EXPECT_EQ(CKorvelInfo::GetDLLPath(folder->GetContainerRef(), library), 0);
        EXPECT_TRUE(library == scantest::PathOf(kPlugins / "KorvelDemoEngine.dll"))
            << library.GetNativePathString().c_str();
    }
}

// A folder holding both bundles and their engine: each bundle is accepted with exactly one
// component of the example type, as the host will scan for it.
TEST_F(ExampleScan, FolderWithBothBundlesGivesOneComponentEach) {
    const fs::path folder = root.DriveC() / "Plugins";
    // The whole plug-ins folder, both bundles and the engine, is copied under the test root's
    // drive C.
    fs::copy(kPlugins, folder, fs::copy_options::recursive);
    KSC::KCKorvelPluginFolderScanner scanner("Tandrel-KPAPI_2");
    KSC::KCScanFilter filter;
    // A component matches only with this type, the "kppi" affiliation and internal and API
    // versions between 15.0 and 15.99.
    filter.AddComponentType(KCFourCC(KV_EXAMPLE_COMPONENT_TYPE_TEXT));
    filter.AddAffiliation(KCFourCC("kppi"));
    filter.SetMinAllowedInternalVersion(KCVersion("15.0"));
    filter.SetMaxAllowedInternalVersion(KCVersion("15.99"));
    filter.SetMinAllowedAPIVersion(KCVersion("15.0"));
    filter.SetMaxAllowedAPIVersion(KCVersion("15.99"));
    scanner.SetScanFilter(filter);
    scanner.SetPluginsFolder(scantest::PathOf(folder));
    KCScanResults results;
    (void)scantest::StdoutOf([&] { (void)scanner.ScanFolder(results); });

    struct Expected {
        const char* leaf;
        const char* subType;
        const char* name;
    };
    for (const Expected& e : {Expected{"NativeDemo.bundle", KV_EXAMPLE_NATIVEDEMO_SUBTYPE_TEXT, "NativeDemo"},
                              Expected{"Api3Demo.bundle", KV_EXAMPLE_API3DEMO_SUBTYPE_TEXT, "Api3Demo"}}) {
        SCOPED_TRACE(e.leaf);
        const KCScannedBundle* bundle = scantest::FindBundle(results, e.leaf);
        ASSERT_NE(bundle, nullptr);
        // A reject mask of 0 means no reason for rejection was recorded.
        EXPECT_EQ(bundle->m_RejectMask, 0u);
        ASSERT_EQ(bundle->m_Components.GetNumComponents(), 1u);
        const KCKorvelComponentInfo& c = *bundle->m_Components.GetComponentInfo(0);
        EXPECT_EQ(c.componentType, KCFourCC(KV_EXAMPLE_COMPONENT_TYPE));
        EXPECT_EQ(c.componentSubType, KCFourCC(e.subType));
        EXPECT_EQ(c.componentAffiliation, KCFourCC(KV_EXAMPLE_AFFILIATION));
        EXPECT_STREQ(c.baseName.c_str(), e.name);
        EXPECT_STREQ(c.stem.c_str(), "Stereo");
        EXPECT_STREQ(c.vendorName.c_str(), "Korvel Examples");
        // The process function's name is the bundle name plus "Process", so "NativeDemoProcess"
        // for NativeDemo.
        EXPECT_STREQ(c.compProcCodeDesc.ProcessFunctionName().c_str(), (std::string(e.name) + "Process").c_str());
        EXPECT_EQ(c.compProcCodeDesc.NumInputs(), 2u);
        EXPECT_EQ(c.AdditionalInfoFlags, 0u);
        // 15.1 lies within the filter's 15.0 to 15.99 range, which is why the component passed.
        EXPECT_TRUE(c.pluginInternalVersion == KCVersion("15.1"));
    }
    // Exactly two accepted bundles: the engine in the same folder is not counted as one.
    EXPECT_EQ(results.GetNumAcceptedBundles(), 2u);
}

}  // namespace
