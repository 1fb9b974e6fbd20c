// A corpus of malformed bundles, generated from a table of faults: one folder pass over
// all of them finishes, and each bundle ends with the outcome its fault calls for (reject
// bits, or accepted with the components that remain).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/scan/KCPluginFolderScanner.h"
#include "tests/shell/scan/ScannerTestSupport.h"

namespace {

using namespace kvKorvel;
using scantest::Component;
using scantest::PluginResources;
using scantest::With;
namespace fs = std::filesystem;

// Builds depth nested empty "n" elements, all opened first and then all closed, so Nested(2) is
// "<n><n></n></n>".
std::string Nested(int depth) {
    std::string xml;
    for (int i = 0; i < depth; ++i) xml += "<n>";
    for (int i = 0; i < depth; ++i) xml += "</n>";
    return xml;
}

// Makes count components named C0, C1 and so on, with subtypes m100, m101 and so on, in a single
// ProcessXML document.
std::string ManySubComponents(int count) {
    std::vector<scantest::TestComponent> components;
    for (int i = 0; i < count; ++i) components.push_back(Component("C" + std::to_string(i), "m" + std::to_string(100 + i)));
    return scantest::ProcessXML1001(components);
}

// One row per fault. type and id pick the resource that With replaces in a bundle's otherwise good
// set, mask is the reject bits the bundle must end with, and components is how many it must keep.
struct Fault {
    const char* name;
    const char* type;  // the resource it damages
    const char* id;
    std::string content;  // empty: the resource is missing
    uint32_t mask;
    uint64_t components;
};

std::vector<Fault> Faults() {
    // The explicit length 14 keeps the embedded zero bytes, which a plain literal would cut at the
    // first one.
    const std::string binary("\x00\xff\xfe<\x01PluginInfo>\x00", 14);
    // "info empty" uses a single space because empty content stands for a missing resource. The
    // two code-base rows at id 1000 and the AlgXML row all expect acceptance, and the AlgXML row
    // keeps its one component.
    return {
        {"info missing", "InfoXML", "1000", "", 1u << 3, 0},
        {"info empty", "InfoXML", "1000", " ", 1u << 6, 0},
        {"info unterminated", "InfoXML", "1000", "<PluginInfo><Versions>", 1u << 6, 0},
        {"info binary", "InfoXML", "1000", binary, 1u << 6, 0},
        {"info without versions", "InfoXML", "1000", "<PluginInfo><Versions/></PluginInfo>", 1u << 6, 0},
        {"info versions as attributes", "InfoXML", "1000",
         "<PluginInfo><Versions APIVersion=\"15.0\" InternalVersion=\"15.1\" PluginExternalVersion=\"1\"/></PluginInfo>",
         1u << 6, 0},
        {"info version texts", "InfoXML", "1000", kvtest::InfoXML("abc", "x.y.z"), 1u << 7, 0},
        {"info huge numbers", "InfoXML", "1000", kvtest::InfoXML("15.0", "99999999999999999999999.1"), 1u << 7, 0},
        {"info negative numbers", "InfoXML", "1000", kvtest::InfoXML("15.0", "-15.1"), 1u << 7, 0},
        {"info elements in versions", "InfoXML", "1000",
         "<PluginInfo><Versions><APIVersion><x/></APIVersion><InternalVersion><y>15.1</y></InternalVersion>"
         "<PluginExternalVersion/></Versions></PluginInfo>",
         1u << 7, 0},
        {"info deeply nested", "InfoXML", "1000", "<PluginInfo>" + Nested(20000) + "</PluginInfo>", 1u << 6, 0},
        {"affiliation missing", "Affiliations", "1", "", 1u << 5, 0},
        {"affiliation empty", "Affiliations", "1", ",", 1u << 5, 0},
        {"affiliation short", "Affiliations", "1", "ks", 1u << 5, 0},
        {"affiliation long", "Affiliations", "1", std::string(100000, 'z'), 1u << 5, 0},
        {"process missing", "ProcessXML", "1001", "", 1u << 4, 0},
        {"process not XML", "ProcessXML", "1001", "SubComponent kppi", 1u << 4, 0},
        {"process without root", "ProcessXML", "1001", "<?xml version=\"1.0\"?>", 1u << 4, 0},
        {"process without components", "ProcessXML", "1001", "<ProcessXML/>", 0, 0},
        {"process component without subtype", "ProcessXML", "1001",
         "<ProcessXML><SubComponent><ProcessCodeMatch><thng>kppi</thng></ProcessCodeMatch></SubComponent></ProcessXML>",
         0, 0},
        {"process short subtype", "ProcessXML", "1001", scantest::ProcessXML1001({Component("S", "ab")}), 0, 0},
        {"process empty type", "ProcessXML", "1001", scantest::ProcessXML1001({Component("T", "tt1m", "")}),
         1u << 13, 0},
        {"process unknown description", "ProcessXML", "1001",
         "<ProcessXML><SubComponent><SubComponentType Name=\"U\">uu1m</SubComponentType><ProcessCodeMatch>"
         "<thng>kppi</thng><ProcessCodeDescriptionID final=\"yes\">none</ProcessCodeDescriptionID>"
         "</ProcessCodeMatch></SubComponent></ProcessXML>",
         0, 0},
        {"process many components", "ProcessXML", "1001", ManySubComponents(60), 0, 60},
        {"process code base missing", "ProcessXML", "1000", "", 0, 0},
        {"process code base not XML", "ProcessXML", "1000", "<<<", 0, 0},
        {"algorithm flags not XML", "AlgXML", "1001", "<Alg><cALGORITHM>", 0, 1},
    };
}

TEST(MalformedBundles, EveryFaultHasItsOutcome) {
    kvtest::ScopedSystemRoot root;
    // The resource manager is set up before any bundle is read and torn down only after the block
    // holding the scanner has ended.
    ASSERT_EQ(RM::InitResourceManager(0, "tests"), 0);
    const auto faults = Faults();
    const fs::path folder = root.DriveC() / "Corpus";
    // Four bundles per fault, at two depths, until the corpus holds 100.
    std::vector<std::pair<std::string, const Fault*>> made;
    // Bundle i takes fault i modulo the number of faults, so the table repeats in order until
    // exactly 100 bundles exist.
    for (size_t i = 0; made.size() < 100; ++i) {
        const Fault& fault = faults[i % faults.size()];
        const std::string name = "Bundle" + std::to_string(i);
        // Every bundle starts from one good component, named with its index and of subtype ok1m,
        // so any rejection comes from its fault.
        const auto good = PluginResources({Component("Component " + std::to_string(i), "ok1m")});
        // Even indexes sit directly in Corpus and odd ones one level down in Vendor0 to Vendor6,
        // which the scan depth of 1 set below must still reach.
        const fs::path parent = i % 2 ? folder / ("Vendor" + std::to_string(i % 7)) : folder;
        kvtest::MakeBundle(parent, kvtest::BundleSpec{name, With(good, fault.type, fault.id, fault.content), {}});
        // The pointer stays valid because the faults vector is not changed after this point.
        made.emplace_back(name + ".bundle", &fault);
    }
    {
        KSC::KCKorvelPluginFolderScanner scanner("x");
        scanner.SetScanFilter(scantest::TestFilter());
        scanner.GetScanFilter().SetScanDepth(1);
        scanner.SetPluginsFolder(scantest::PathOf(folder));
        KCScanResults results;
        ASSERT_EQ(scanner.ScanFolder(results), 0);
        // All 100 bundles appear in the results, rejected ones included.
        ASSERT_EQ(results.Bundles().size(), 100u);
        for (const auto& [leaf, fault] : made) {
            SCOPED_TRACE(leaf + ": " + fault->name);
            const KCScannedBundle* b = scantest::FindBundle(results, leaf);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->m_RejectMask, fault->mask);
            // Every row with reject bits expects 0 components; accepted bundles keep the count
            // their fault gives.
            EXPECT_EQ(b->GetNumComponents(), fault->components);
        }
    }
    RM::TerminateResourceManager();
}

}  // namespace
