// Tests of the folder scanner and the bundle checks: whole folder passes over generated
// bundles, one reject reason per bundle, the component records built from "ProcessXML",
// the scan depth, the candidates, the folder's own ScanView and the trace lines.
#include "shell/scan/KCPluginFolderScanner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/FM/FileOperations.h"
#include "foundation/KTErrCodes.h"
#include "tests/platform/PythonPeer.h"
#include "tests/shell/scan/ScanTestSupport.h"
#include "tests/shell/scan/ScannerTestSupport.h"

namespace {

using namespace kvKorvel;
using KSC::KCKorvelPluginFolderScanner;
using scantest::Component;
using scantest::PluginResources;
using scantest::ScopedTraceLevel;
using scantest::StdoutOf;
using scantest::TestComponent;
using scantest::With;
namespace fs = std::filesystem;

// Fixture for the folder scanner tests: each test gets the scan inputs of ScanInputsTest and one
// scanner built with a shell name, with the test filter already set, so a test only adjusts what
// it checks through GetScanFilter.
class FolderScanner : public scantest::ScanInputsTest {
protected:
    FolderScanner() : scanner("Tandrel-KPAPI_2") { scanner.SetScanFilter(scantest::TestFilter()); }

    // Creates the named folder under the root's C: drive, parents included, and returns its path;
    // a second call with the same name is harmless because create_directories does not fail on an
    // existing folder.
    fs::path Folder(const std::string& name) {
        const fs::path folder = root.DriveC() / name;
        fs::create_directories(folder);
        return folder;
    }
    // Builds one bundle called name inside parent from the given resources, with an empty third
    // BundleSpec field; callers treat the returned path as the bundle itself, passing it to PathOf
    // or to a later Make as a parent.
    fs::path Make(const fs::path& parent, const std::string& name, const std::vector<kvtest::BundleResource>& res) {
        return kvtest::MakeBundle(parent, kvtest::BundleSpec{name, res, {}});
    }
    /// One pass over folder; its result.
    int ScanFolder(const fs::path& folder, KCScanResults& results) {
        // The plugins folder is set before every pass, so one scanner can be pointed at several
        // folders in turn; TheFoldersOwnScanView relies on this to scan two folders into one
        // results object.
        scanner.SetPluginsFolder(scantest::PathOf(folder));
        return scanner.ScanFolder(results);
    }

    // Shared by most tests; a change made to its filter, such as the scan depth or the internal
    // version check, lasts for the rest of that test.
    KCKorvelPluginFolderScanner scanner;
};

// A folder holding one bundle per reason the shell rejects for: each bundle carries
// exactly its own bit, has no components, and the pass goes on past it.
TEST_F(FolderScanner, EachRejectedBundleCarriesExactlyItsBit) {
    // The passing baseline: every reject case is this resource set with one resource replaced or
    // one component changed, so each rejected bundle differs from Good.bundle in a single place.
    const auto good = PluginResources({Component("Good", "gd1m")});
    // bit is the only reject bit the bundle may carry; a result of -1 marks the case where just a
    // non-zero ScanBundle return is checked, because no fixed code is expected for it.
    struct Case {
        const char* name;
        std::vector<kvtest::BundleResource> resources;
        uint32_t bit;
        int result;  // of ScanBundle; 1: the resource manager's code for a missing resource
    } cases[] = {
        {"NoInfo", With(good, "InfoXML", "1000", ""), 3, eNotAPluginFile},
        {"NoProcess", With(good, "ProcessXML", "1001", ""), 4, 1},
        {"EmptyProcess", With(good, "ProcessXML", "1001", "<?xml version=\"1.0\"?><!-- no root -->"), 4, -1},
        {"OtherAffiliation", With(good, "Affiliations", "1", "zzzz"), 5, -8019},
        {"NoVersions", With(good, "InfoXML", "1000", "<PluginInfo><VendorName>V</VendorName></PluginInfo>"), 6,
         eXMLElementMissing},
        {"OldVersion", With(good, "InfoXML", "1000", kvtest::InfoXML("15.0.0.0", "14.2.0.0")), 7, -8018},
        {"OtherType", PluginResources({Component("Other", "ot1m", "xxxx")}), 13, -8020},
    };
    // All reject cases share one folder with Good.bundle, so the pass has to keep going past each
    // rejection: a pass that stopped at the first one would record fewer than eight bundles.
    const fs::path folder = Folder("Rejects");
    for (const auto& c : cases) Make(folder, c.name, c.resources);
    Make(folder, "Good", good);

    KCScanResults results;
    // The folder pass returns 0 although seven bundles are rejected, and the count of seven cases
    // plus Good shows rejected bundles are recorded, not left out.
    ASSERT_EQ(ScanFolder(folder, results), 0);
    ASSERT_EQ(results.Bundles().size(), std::size(cases) + 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Bundles are looked up by leaf name, and MakeBundle gives each bundle the .bundle suffix,
        // so the suffix is added to the case name here.
        const KCScannedBundle* b = scantest::FindBundle(results, std::string(c.name) + ".bundle");
        ASSERT_NE(b, nullptr);
        // Equality, not a bit test: NoInfo must carry 1 << 3 and nothing else, for example not
        // also the ProcessXML bit 4.
        EXPECT_EQ(b->m_RejectMask, 1u << c.bit);
        EXPECT_EQ(b->GetNumComponents(), 0u);

        // A fresh record from the same path is scanned on its own, because the folder pass returns
        // 0 overall and does not show the code each bundle got.
        KCScannedBundle again(b->m_BundleInfo.pluginFilePath);
        const int r = scanner.ScanBundle(again);
        if (c.result == 1) {
            // For a missing ProcessXML the expected code is whatever the resource manager reports,
            // so the bundle is opened and asked for ProcessXML 1001 directly.
            auto container = Open(folder / (std::string(c.name) + ".bundle"));
            EXPECT_EQ(r, scantest::MissingResourceCode(container->GetContainerRef(), "ProcessXML", 1001));
        } else if (c.result == -1) {
            // The XML here has a declaration and a comment but no root element, and only a
            // non-zero result is required.
            EXPECT_NE(r, 0);
        } else {
            EXPECT_EQ(r, c.result);
        }
    }
    // The good bundle sharing the folder keeps mask 0 and its one component, so the rejections
    // around it do not spread to it.
    const KCScannedBundle* accepted = scantest::FindBundle(results, "Good.bundle");
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->m_RejectMask, 0u);
    EXPECT_EQ(accepted->GetNumComponents(), 1u);

    // The subtype bit needs a filter that lists subtypes.
    KCKorvelPluginFolderScanner bySub("x");
    bySub.SetScanFilter(scantest::TestFilter());
    // Once the filter lists the subtype gd1s, the same Good bundle, whose component was made with
    // gd1m, is refused with -8020 and bit 14, while the first scanner without subtypes accepted
    // it.
    bySub.GetScanFilter().AddSubComponent(KCFourCC("gd1s"));
    // A new record is used because ScanBundle writes the mask and the components into the record
    // it is given.
    KCScannedBundle sub(accepted->m_BundleInfo.pluginFilePath);
    EXPECT_EQ(bySub.ScanBundle(sub), -8020);
    EXPECT_EQ(sub.m_RejectMask, 1u << 14);
}

TEST_F(FolderScanner, ComponentRecordsOfAnAcceptedBundle) {
    // One component with two subtypes; the expected names list both Zeta Mono and Zeta Stereo, so
    // each subtype becomes a record of its own, and the 25-character stem checks the cut to 15.
    TestComponent twoSubTypes;
    twoSubTypes.subTypes = {{"Zeta Stereo", "zt2s"}, {"Zeta Mono", "zt1m"}};
    twoSubTypes.stem = "ZetaStemTooLongForFifteen";
    // Built with a third argument of hwhw while every kept record has type kppi; Alpha Hw is
    // absent from the records, yet the bundle keeps mask 0.
    TestComponent rejectedByType = Component("Alpha Hw", "al1m", "hwhw");
    // A component without process code: Beta is missing from the records.
    TestComponent noCode = Component("Beta", "bt1m");
    noCode.withCode = false;
    // Blocked names ksKV, the affiliation every record carries, and is dropped; Gamma with ksxx
    // and Delta with KSKV stay, so only an exact, case-sensitive match blocks.
    TestComponent blocked = Component("Blocked", "bl1m");
    blocked.extraAttributes = " BlockAffiliation=\"ksKV\"";
    TestComponent otherBlock = Component("Gamma", "gm1m");
    otherBlock.extraAttributes = " BlockAffiliation=\"ksxx\"";
    TestComponent caseBlock = Component("Delta", "dl1m");
    caseBlock.extraAttributes = " BlockAffiliation=\"KSKV\"";
    const fs::path folder = Folder("Accepted");
    // The AlgXML resource adds two cALGORITHM elements, one with IsVirtualInstrument and one with
    // ExcludeFromOfflux; each record below is expected to carry both kVirtualInstrument and
    // kExcludedFromOfflux.
    const fs::path bundle =
        Make(folder, "Multi",
             With(PluginResources({twoSubTypes, rejectedByType, noCode, blocked, otherBlock, caseBlock}), "AlgXML",
                  "1001",
                  "<Alg><cALGORITHM><IsVirtualInstrument>false</IsVirtualInstrument></cALGORITHM>"
                  "<cALGORITHM><ExcludeFromOfflux/></cALGORITHM></Alg>"));

    KCScannedBundle scanned(scantest::PathOf(bundle));
    EXPECT_EQ(scanner.ScanBundle(scanned), 0);
    EXPECT_EQ(scanned.m_RejectMask, 0u);  // the type rejection of one component is not kept
    // Sorted by name: Delta, Gamma, Zeta Mono, Zeta Stereo.
    std::vector<std::string> names;
    for (const auto& c : scanned.m_Components) {
        names.push_back(c.baseName.c_str());
        EXPECT_STREQ(c.shortName.c_str(), c.baseName.c_str());
        EXPECT_EQ(scantest::CodeText(c.componentType), "kppi");
        EXPECT_EQ(scantest::CodeText(c.componentAffiliation), "ksKV");
        EXPECT_TRUE(c.pluginFilePath == scanned.m_BundleInfo.pluginFilePath);
        EXPECT_TRUE(c.pluginInternalVersion == KCVersion("15.1.0.0"));
        EXPECT_TRUE(c.pluginAPIVersion == KCVersion("15.0.0.0"));
        EXPECT_STREQ(c.vendorName.c_str(), "Korvel");
        EXPECT_STREQ(c.compProcCodeDesc.ProcessFunctionName().c_str(), "Process");
        EXPECT_EQ(c.AdditionalInfoFlags, KCKorvelComponentInfo::kVirtualInstrument |
                                             KCKorvelComponentInfo::kExcludedFromOfflux);
    }
    // The records come sorted by name, not in resource order: twoSubTypes was listed first and
    // caseBlock last, yet Delta leads and the two Zeta records close the list.
    EXPECT_EQ(names, (std::vector<std::string>{"Delta", "Gamma", "Zeta Mono", "Zeta Stereo"}));
    // Index 2 in the sorted list is Zeta Mono, subtype zt1m; its stem is cut to the first 15
    // characters, ZetaStemTooLong.
    const KCKorvelComponentInfo& zetaMono = *scanned.m_Components.GetComponentInfo(2);
    EXPECT_EQ(scantest::CodeText(zetaMono.componentSubType), "zt1m");
    EXPECT_STREQ(zetaMono.stem.c_str(), std::string("ZetaStemTooLongForFifteen").substr(0, 15).c_str());
}

TEST_F(FolderScanner, BundlesWithoutARegisteredComponent) {
    TestComponent noCode = Component("Beta", "bt1m");
    noCode.withCode = false;
    // mask is the reject mask expected after ScanBundle returns -8020 with an empty component
    // list.
    struct Case {
        const char* name;
        std::vector<TestComponent> components;
        uint32_t mask;
    } cases[] = {
        {"NoComponents", {}, 0},         // accepted, with an empty list
        {"NoProcessCode", {noCode}, 0},  // dropped without a bit
        {"TypeAndCode", {noCode, Component("Hw", "hw1m", "hwhw")}, 1u << 13},
    };
    const fs::path folder = Folder("Empty");
    // Each case returns -8020 and no records; NoComponents and NoProcessCode leave the mask at 0,
    // while TypeAndCode keeps bit 13, so a type refusal stays on the bundle when no record
    // survives, unlike the accepted bundle above.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KCScannedBundle scanned(scantest::PathOf(Make(folder, c.name, PluginResources(c.components))));
        EXPECT_EQ(scanner.ScanBundle(scanned), -8020);
        EXPECT_EQ(scanned.m_RejectMask, c.mask);
        EXPECT_EQ(scanned.GetNumComponents(), 0u);
    }
}

TEST_F(FolderScanner, FeatureFlagsDecideWhichTypesCount) {
    // Writes the user's FeatureFlags.yaml with one flag On and one Off; FolderScanTestMissing is
    // not in the file at all.
    ASSERT_EQ(FM::WriteStringToFile(FM::KCStPath(eUserDomain, eKorvelPreferencesFolder, "FeatureFlags.yaml"),
                                    "FeatureFlags:\n  FolderScanTestOn: On\n  FolderScanTestOff: Off\n"),
              0);
    struct Case {
        const char* flag;
        uint64_t components;
    } cases[] = {{"FolderScanTestOn", 1}, {"FolderScanTestOff", 0}, {"FolderScanTestMissing", 0}};
    const fs::path folder = Folder("Flags");
    // Each case makes a bundle whose component names one flag; only the On flag keeps the
    // component, while Off and an unknown flag both give no record, and the ScanBundle return is
    // not checked here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        TestComponent flagged = Component("Flagged", "fl1m");
        flagged.thngAttributes = std::string(" FeatureFlag=\"") + c.flag + "\"";
        KCScannedBundle scanned(scantest::PathOf(Make(folder, c.flag, PluginResources({flagged}))));
        scanner.ScanBundle(scanned);
        EXPECT_EQ(scanned.GetNumComponents(), c.components);
    }
}

TEST_F(FolderScanner, InternalVersionsAreCheckedOnlyWhenAsked) {
    const fs::path folder = Folder("Versions");
    const fs::path bundle =
        Make(folder, "Old", With(PluginResources({Component("Old", "ol1m")}), "InfoXML", "1000",
                                 kvtest::InfoXML("15.0.0.0", "16.0.0.0")));
    // With the internal version check off, the bundle is accepted with its one component and no
    // bit.
    scanner.GetScanFilter().SetCheckInternalVersions(false);
    KCScannedBundle scanned(scantest::PathOf(bundle));
    EXPECT_EQ(scanner.ScanBundle(scanned), 0);
    EXPECT_EQ(scanned.m_RejectMask, 0u);
    EXPECT_EQ(scanned.GetNumComponents(), 1u);
}

TEST_F(FolderScanner, ScanDepthAndWhatIsACandidate) {
    const auto res = PluginResources({Component("P", "pp1m")});
    const fs::path folder = Folder("Depth");
    Make(folder, "Top", res);
    Make(folder / "Vendor", "One", res);
    Make(folder / "Vendor" / "Sub", "Two", res);
    // A bundle inside Top.bundle is reached at depth 1, so a bundle folder is itself walked into
    // like any other folder.
    Make(folder / "Top.bundle", "Inner", res);  // a bundle inside a bundle, one level down
    // Made directly and then renamed to UPPER.BUNDLE; it appears at every depth, so the suffix
    // match ignores case.
    kvtest::MakeBundle(folder, kvtest::BundleSpec{"Upper", res, {}});
    fs::rename(folder / "Upper.bundle", folder / "UPPER.BUNDLE");
    // A plain file with the .bundle suffix never shows up among the leaves.
    std::ofstream(folder / "File.bundle") << "a file";
    Make(folder, "Plural", res);
    // The .bundles suffix is not a candidate either.
    fs::rename(folder / "Plural.bundle", folder / "Plural.bundles");
    // Link.bundle points at Top.bundle and LinkedVendor at Vendor; neither name appears in any
    // result path, so links are neither taken as bundles nor entered.
    fs::create_directory_symlink(folder / "Top.bundle", folder / "Link.bundle");
    fs::create_directory_symlink(folder / "Vendor", folder / "LinkedVendor");

    struct Case {
        int depth;
        std::vector<std::string> leaves;
    } cases[] = {
        {-3, {"Top.bundle", "UPPER.BUNDLE"}},
        {0, {"Top.bundle", "UPPER.BUNDLE"}},
        {1, {"Top.bundle", "UPPER.BUNDLE", "One.bundle", "Inner.bundle"}},
        {2, {"Top.bundle", "UPPER.BUNDLE", "One.bundle", "Inner.bundle", "Two.bundle"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        scanner.GetScanFilter().SetScanDepth(c.depth);
        KCScanResults results;
        ASSERT_EQ(ScanFolder(folder, results), 0);
        std::vector<std::string> leaves;
        for (const auto& b : results.Bundles()) {
            EXPECT_EQ(std::string(b.m_BundleInfo.pluginFilePath.GetNativePathString().c_str()).find("Linked"),
                      std::string::npos);  // links are not entered
            leaves.push_back(b.m_BundleInfo.pluginFilePath.GetLeaf().c_str());
            EXPECT_EQ(b.m_RejectMask, 0u) << leaves.back();
        }
        // Both lists are sorted because listing order is tested separately in
        // BundlesComeInListingOrder.
        std::sort(leaves.begin(), leaves.end());
        std::vector<std::string> expected = c.leaves;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(leaves, expected);
    }
}

// Bundles come in the order the file system lists them, as Python's os.listdir sees it,
// rejected ones included.
TEST_F(FolderScanner, BundlesComeInListingOrder) {
    const fs::path folder = Folder("Order");
    const auto res = PluginResources({Component("P", "pp1m")});
    // Zulu and Alpha get an empty InfoXML and are rejected, but they must still sit in their
    // listing positions among the results.
    for (const char* name : {"Kilo", "Alpha", "Zulu", "Mike", "Bravo"})
        Make(folder, name, std::string(name) == "Zulu" || std::string(name) == "Alpha"
                               ? With(res, "InfoXML", "1000", "")
                               : res);
    KCScanResults results;
    ASSERT_EQ(ScanFolder(folder, results), 0);
    std::string listing;
    // Python's os.listdir gives the expected order; its print ends with a newline, hence the
    // newline added to the space-joined leaves below.
    ASSERT_TRUE(kvtest::RunPython("import os, sys\nprint(' '.join(os.listdir(sys.argv[1])))", {folder.string()},
                                  listing));
    EXPECT_EQ(scantest::Leaves(results) + "\n", listing);
    // Kilo, Mike and Bravo are accepted; Zulu and Alpha are rejected.
    EXPECT_EQ(results.GetNumAcceptedBundles(), 3u);
    EXPECT_EQ(results.GetNumRejectedBundles(), 2u);
}

TEST_F(FolderScanner, PassesThatFailAppendNothing) {
    const fs::path folder = Folder("Fails");
    Make(folder, "P", PluginResources({Component("P", "pp1m")}));
    // A plain file at C:\AFile.txt, used below as the plugins folder.
    std::ofstream(root.DriveC() / "AFile.txt") << "x";
    struct Case {
        const char* name;
        fs::path folder;
        void (*adjust)(KSC::KCScanFilter&);
        int result;
        const char* line;
    } cases[] = {
        {"a file", root.DriveC() / "AFile.txt", [](KSC::KCScanFilter&) {}, eFMIsNotAFolder,
         "Plugins folder IS NOT A FODLER!: C:\\AFile.txt\n"},
        {"missing", root.DriveC() / "Nowhere", [](KSC::KCScanFilter&) {}, eFMIsNotAFolder,
         "Plugins folder IS NOT A FODLER!: C:\\Nowhere\n"},
        {"no types", folder, [](KSC::KCScanFilter& f) { f.m_vComponentType.clear(); }, eGenericErr,
         "ComponentType vector is empty\n"},
        {"no affiliations", folder, [](KSC::KCScanFilter& f) { f.m_vAffiliations.clear(); }, eGenericErr,
         "Affiliation vector is empty\n"},
        {"no min internal", folder, [](KSC::KCScanFilter& f) { f.SetMinAllowedInternalVersion(KCVersion()); },
         eGenericErr, "MinAllowedInternalVersion is empty\n"},
        {"no max internal", folder, [](KSC::KCScanFilter& f) { f.SetMaxAllowedInternalVersion(KCVersion()); },
         eGenericErr, "MaxAllowedInternalVersion is empty\n"},
        {"no min API", folder, [](KSC::KCScanFilter& f) { f.SetMinAllowedAPIVersion(KCVersion("0.0.0.0")); },
         eGenericErr, "MinAllowedAPIVersion is empty\n"},
        {"no max API", folder, [](KSC::KCScanFilter& f) { f.SetMaxAllowedAPIVersion(KCVersion()); }, eGenericErr,
         "MaxAllowedAPIVersion is empty\n"},
    };
    // A fresh scanner per case keeps one case's emptied filter from reaching the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KCKorvelPluginFolderScanner s("x");
        s.SetScanFilter(scantest::TestFilter());
        c.adjust(s.GetScanFilter());
        s.SetPluginsFolder(scantest::PathOf(c.folder));
        KCScanResults results;
        // Level 2 is set so the error lines are printed and can be matched.
        ScopedTraceLevel level(2);
        const std::string out = StdoutOf([&] { EXPECT_EQ(s.ScanFolder(results), c.result); });
        EXPECT_TRUE(results.Bundles().empty());
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        // Every failing pass also prints the error's name together with the folder in Windows
        // form.
        EXPECT_NE(out.find(std::string("Caught an error: ") + KTErrName(c.result) + " in folder " +
                           scantest::WindowsPathOf(c.folder) + "\n"),
                  std::string::npos)
            << out;
        // No Found line means the pass fails before any bundle is listed, which matches the empty
        // results above.
        EXPECT_EQ(out.find("Found "), std::string::npos) << out;  // nothing listed
    }
    // A null shell name is read back as an empty string.
    KCKorvelPluginFolderScanner empty(nullptr);
    EXPECT_STREQ(empty.GetShellName().c_str(), "");
}

// A "ScanView.txt" filters the bundles of its own folder only: include_only misses give
// bit 18, exclude hits bit 19, and the next folder's pass is not filtered.
TEST_F(FolderScanner, TheFoldersOwnScanView) {
    const auto res = PluginResources({Component("P", "pp1m")});
    const fs::path first = Folder("First");
    Make(first / "Vendor", "Kept", res);
    Make(first / "Vendor" / "Old", "Excluded", res);
    Make(first / "Other", "NotIncluded", res);
    Make(first / "Other", "NoInfo", With(res, "InfoXML", "1000", ""));
    // include_only is lowercase vendor, yet Kept under Vendor passes, so matching ignores case;
    // Excluded sits under Vendor/Old, so an exclude hit wins over an include match.
    std::ofstream(first / "ScanView.txt") << "include_only: [vendor]\nexclude: [Vendor/Old]\n";
    const fs::path second = Folder("Second");
    Make(second / "Other", "Plain", res);

    // Depth 2 is needed because Excluded lies two levels below the folder.
    scanner.GetScanFilter().SetScanDepth(2);
    KCScanResults results;
    ASSERT_EQ(ScanFolder(first, results), 0);
    // Scanned into the same results, Plain under Other is not hit by include_only: the ScanView of
    // the first folder covers only that folder's pass.
    ASSERT_EQ(ScanFolder(second, results), 0);
    const struct {
        const char* leaf;
        uint32_t mask;
        uint64_t components;
    } expected[] = {{"Kept.bundle", 0, 1},
                    {"Excluded.bundle", 1u << 19, 0},
                    {"NotIncluded.bundle", 1u << 18, 0},
                    {"NoInfo.bundle", 1u << 3, 0},  // no components: not filtered
                    {"Plain.bundle", 0, 1}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.leaf);
        const KCScannedBundle* b = scantest::FindBundle(results, e.leaf);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->m_RejectMask, e.mask);
        EXPECT_EQ(b->GetNumComponents(), e.components);
    }
    // Removed between two passes, the file leaves no trace.
    fs::remove(first / "ScanView.txt");
    KCScanResults again;
    ASSERT_EQ(ScanFolder(first, again), 0);
    EXPECT_EQ(again.GetNumAcceptedBundles(), 3u);
}

TEST_F(FolderScanner, ListPluginFilesChecksOnlyInformation) {
    const fs::path folder = Folder("List");
    const auto res = PluginResources({Component("P", "pp1m")});
    // An empty ProcessXML does not stop the listing, since components are never read here; the two
    // bundles that follow fail on information and are left out.
    Make(folder, "Plugin", With(res, "ProcessXML", "1001", ""));  // listed: components are not looked at
    Make(folder, "NoInfo", With(res, "InfoXML", "1000", ""));
    Make(folder, "NoVersions", With(res, "InfoXML", "1000", "<PluginInfo/>"));
    scanner.SetPluginsFolder(scantest::PathOf(folder));
    KCScanResults results;
    ScopedTraceLevel level(2);
    // ListPluginFiles returns 0 even though two bundles are turned away.
    const std::string out = StdoutOf([&] { EXPECT_EQ(scanner.ListPluginFiles(results), 0); });
    EXPECT_EQ(scantest::Leaves(results), "Plugin.bundle");
    // The listed bundle has no records: listing does not build components.
    EXPECT_EQ(results.Bundles()[0].GetNumComponents(), 0u);
    const std::string native = scantest::WindowsPathOf(folder);
    // Level-2 trace lines for the listed bundle and for each refused one, checked as whole lines.
    for (const std::string& line : std::vector<std::string>
         {"Found plugin file " + native + "\\Plugin.bundle", "MyKindOfPluginFile OK Plugin.bundle",
          "No InfoXML resource NoInfo.bundle", "retVal = -8001; NoInfo.bundle",
          "File is not a plugin " + native + "\\NoInfo.bundle", "GetPluginVersions failed NoVersions.bundle",
          "File is not a plugin " + native + "\\NoVersions.bundle"})
        EXPECT_NE(out.find(line + "\n"), std::string::npos) << line << "\n" << out;
}

// A path that does not open as a resource container (a file named like a bundle, a
// folder of another kind, no path at all) is rejected as no bundle, and the pass goes on.
TEST_F(FolderScanner, ScanSingleBundleAndPathsThatAreNoBundle) {
    const fs::path folder = Folder("Single");
    const fs::path bundle = Make(folder, "One", PluginResources({Component("P", "pp1m")}));
    std::ofstream(folder / "File.bundle") << "a file";
    fs::create_directories(folder / "Plain");
    KCScanResults results;
    EXPECT_EQ(scanner.ScanSingleBundle(results, scantest::PathOf(bundle)), 0);
    // Four paths that are no bundle: a file with the suffix, a plain folder, a path that does not
    // exist and an empty path.
    for (const FM::KCStPath& path : {scantest::PathOf(folder / "File.bundle"), scantest::PathOf(folder / "Plain"),
                                     scantest::PathOf(folder / "Missing.bundle"), FM::KCStPath()}) {
        // ScanSingleBundle returns 0 for each, yet records a bundle for it, as the count of five
        // below shows.
        EXPECT_EQ(scanner.ScanSingleBundle(results, path), 0);
        KCScannedBundle direct(path);
        ScopedTraceLevel level(1);
        // Scanned directly, the same path gives a non-zero code, bit 2 and a level-1 line naming
        // its leaf.
        const std::string out = StdoutOf([&] { EXPECT_NE(scanner.ScanBundle(direct), 0); });
        EXPECT_EQ(direct.m_RejectMask, 1u << 2);
        EXPECT_NE(out.find(std::string(path.GetLeaf().c_str()) + " is not a resource container\n"), std::string::npos)
            << out;
    }
    // One accepted bundle first, then the four refused paths in the order they were passed, each
    // with bit 2 only.
    ASSERT_EQ(results.Bundles().size(), 5u);
    EXPECT_EQ(results.Bundles()[0].GetNumComponents(), 1u);
    for (size_t i = 1; i < 5; ++i) EXPECT_EQ(results.Bundles()[i].m_RejectMask, 1u << 2) << i;
}

// The trace of one pass over a folder with one bundle of two components (one refused by
// type) and one without information, at every level.
TEST_F(FolderScanner, TraceLinesAtEachLevel) {
    const fs::path folder = Folder("Trace");
    // Folder A holds one bundle with an hwhw component and a plain one; folder B holds a bundle
    // with no information.
    Make(folder / "A", "Traced", PluginResources({Component("Traced Hw", "tr1m", "hwhw"), Component("Traced", "tr2m")}));
    Make(folder / "B", "Plain", With(PluginResources({}), "InfoXML", "1000", ""));
    // Depth 1 reaches the bundles one level below each scanned folder.
    scanner.GetScanFilter().SetScanDepth(1);
    for (uint32_t level = 0; level <= 3; ++level) {
        SCOPED_TRACE(level);
        ScopedTraceLevel scoped(level);
        // One folder per pass keeps the listing order out of the text.
        std::string out;
        for (const char* sub : {"A", "B"}) {
            KCScanResults results;
            out += StdoutOf([&] { EXPECT_EQ(ScanFolder(folder / sub, results), 0); });
        }
        // Each level has its own golden trace file, folder_trace_ followed by the level, in the
        // fixtures directory; the captured output must match it byte for byte.
        std::ifstream golden(std::string(KV_SCAN_FIXTURES_DIR) + "/folder_trace_" + std::to_string(level) + ".txt");
        ASSERT_TRUE(golden);
        const std::string expected{std::istreambuf_iterator<char>(golden), std::istreambuf_iterator<char>()};
        EXPECT_EQ(out, expected);
    }
}

}  // namespace
