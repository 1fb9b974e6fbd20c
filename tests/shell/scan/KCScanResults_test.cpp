// tests/shell/scan/KCScanResults_test.cpp: scan results: the reason texts of every bit and
// their listing, counts of accepted and rejected bundles, collecting components, the
// version text, and "LastScanResults.xml" (golden file, checked with xmllint).
#include "shell/scan/KCScanResults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "tests/shell/scan/ScanTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace kvKorvel;

namespace {

// Builds a component record of type "kppi" whose short and base names are the same text. The
// affiliation defaults to "ksKV", so a third argument is passed only to make a component count
// under another affiliation, as the "kppi" ones in CountsAndAcceptedComponents do.
KCKorvelComponentInfo Component(const char* subType, const char* name, const char* affiliation = "ksKV") {
    KCKorvelComponentInfo r;
    r.componentType = KCFourCC("kppi");
    r.componentSubType = KCFourCC(subType);
    r.componentAffiliation = KCFourCC(affiliation);
    r.shortName = name;
    r.baseName = name;
    return r;
}

// Wraps a path as a scanned bundle with the given reject mask and copies each component into it.
// In the counts tested below, a mask of 0 makes an accepted bundle and a set bit makes a rejected
// one.
KCScannedBundle Bundle(const char* path, uint32_t mask, std::vector<KCKorvelComponentInfo> components) {
    KCScannedBundle b{FM::KCStPath(path, false)};
    b.m_RejectMask = mask;
    for (const KCKorvelComponentInfo& c : components) b.m_Components.Add(c);
    return b;
}

// Collects the short names in list order, so the expectations check order as well as content.
std::vector<std::string> Names(const KCKorvelComponentInfoList& list) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.GetNumComponents(); ++i) out.emplace_back(list.GetComponentInfo(i)->shortName.c_str());
    return out;
}

// Holds a scoped system root for the whole test; files written by the code under test are looked
// for under root.path() and root.DriveC().
class ScanResults : public ::testing::Test {
protected:
    kvtest::ScopedSystemRoot root;
};

}  // namespace

// The table gives the reason text for bits 0 through 21 in order; the holes read "Unknown" (bits
// 1, 8, 10, 11, 16, 17 and 21).
TEST(ScanRejectReasons, TextOfEveryBit) {
    const char* const texts[] = {"Not rejected",
                                 "Unknown",
                                 "Not a bundle",
                                 "Not a plugin",
                                 "Corrupt plugin",
                                 "Not affiliated",
                                 "No version found",
                                 "Incompatible internal version",
                                 "Unknown",
                                 "Incompatible version",
                                 "Unknown",
                                 "Unknown",
                                 "Incompatible platform",
                                 "No compatible hardware",
                                 "No compatible Sub-Component",
                                 "Not a KPAPI",
                                 "Unknown",
                                 "Unknown",
                                 "ScanView include filter",
                                 "ScanView exclude filter",
                                 "ScanView exclude_guid filter",
                                 "Unknown"};
    for (uint32_t bit = 0; bit < 22; ++bit) {
        SCOPED_TRACE(bit);
        // Starting from "previous" checks that the text is replaced, not appended to.
        KCFixedString<63> text("previous");
        GetScanRejectReasonText(bit, text);
        EXPECT_STREQ(text.c_str(), texts[bit]);
        KCFixedString<63> listed;
        // A mask with one bit set must list exactly that bit's text in brackets, which ties both
        // functions to the same table.
        ScanRejectMaskToString(1u << bit, listed);
        EXPECT_EQ(std::string(listed.c_str()), std::string("[") + texts[bit] + "]");
    }
    // Bits past the table still give "Unknown", including 1000, which could never be shifted into
    // a 32-bit mask.
    for (uint32_t bit : {22u, 31u, 1000u}) {
        KCFixedString<63> text;
        GetScanRejectReasonText(bit, text);
        EXPECT_STREQ(text.c_str(), "Unknown");
    }
    EXPECT_EQ(eScanViewExcludeGuidFilter, 20u);
    // With a capacity of 15, "Incompatible internal version" is cut to its first 15 characters
    // rather than failing.
    KCFixedString<15> cut;
    GetScanRejectReasonText(eScanIncompatibleInternalVersion, cut);
    EXPECT_STREQ(cut.c_str(), "Incompatible in");
}

TEST(ScanRejectReasons, MaskListing) {
    struct Case {
        const char* name;
        const char* before;
        uint32_t mask;
        const char* after;
    };
    // Each case starts from the "before" text. Entries are joined by single spaces, a non-empty
    // text gets a space before the first bracket, a zero mask leaves the text as it was, and bits
    // are listed from low to high whatever their order in the expression.
    const Case cases[] = {
        {"two reasons", "", (1u << 3) | (1u << 5), "[Not a plugin] [Not affiliated]"},
        {"unknown bit", "", 1u << 1, "[Unknown]"},
        {"bit 0", "", 1u, "[Not rejected]"},
        {"empty mask", "kept", 0, "kept"},
        {"onto a letter", "x", 1u << 2, "x [Not a bundle]"},
        {"bits above 21 ignored", "", (1u << 22) | (1u << 31) | (1u << 13), "[No compatible hardware]"},
        {"ascending order", "", (1u << 20) | (1u << 14), "[No compatible Sub-Component] [ScanView exclude_guid filter]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KCFixedString<511> text(c.before);
        ScanRejectMaskToString(c.mask, text);
        EXPECT_STREQ(text.c_str(), c.after);
    }
    // With all 32 bits set only bits 0 to 21 are listed; their 22 bracketed texts and separating
    // spaces come to 398 characters, within the 511 capacity.
    KCFixedString<511> all;
    ScanRejectMaskToString(0xFFFFFFFFu, all);
    EXPECT_EQ(all.size(), 398u);
    EXPECT_EQ(std::string(all.c_str()).substr(0, 25), "[Not rejected] [Unknown] ");
    // A 20-character buffer stops in the middle of an entry, so the listing is cut at capacity
    // without a closing bracket.
    KCFixedString<20> small;
    ScanRejectMaskToString((1u << 3) | (1u << 5), small);
    EXPECT_STREQ(small.c_str(), "[Not a plugin] [Not ");
}

TEST_F(ScanResults, CountsAndAcceptedComponents) {
    KCScanResults results;
    // Bundle C has no components yet counts as accepted, so accepted bundles (2) are counted by
    // mask. Accepted components (2) come only from bundles A and C; B's component is left out
    // because B is rejected.
    results.Add(Bundle("C:\\P\\A.bundle", 0, {Component("a001", "A1"), Component("a002", "A2", "kppi")}));
    results.Add(Bundle("C:\\P\\B.bundle", 1u << 5, {Component("b001", "B1", "kppi")}));
    results.Add(Bundle("C:\\P\\C.bundle", 0, {}));
    EXPECT_EQ(results.GetNumAcceptedComponents(), 2u);
    EXPECT_EQ(results.GetNumAcceptedBundles(), 2u);
    EXPECT_EQ(results.GetNumRejectedBundles(), 1u);

    KCKorvelComponentInfoList accepted;
    accepted.Add(Component("zzzz", "earlier"));
    // The accepted components are appended after what the list already held, here "earlier".
    EXPECT_EQ(results.GetAcceptedComponents(accepted), 0);
    EXPECT_EQ(Names(accepted), (std::vector<std::string>{"earlier", "A1", "A2"}));
    KCKorvelComponentInfoList kppi;
    // Only A2 qualifies: B1 is also "kppi" but sits in a rejected bundle.
    results.GetAcceptedComponentsByAffiliation(KCFourCC("kppi"), kppi);
    EXPECT_EQ(Names(kppi), (std::vector<std::string>{"A2"}));

    // Copying is deep: clearing the copy's first bundle leaves the original's count at 2. After
    // the move the source holds no bundles, and Clear leaves no bundles of either kind.
    KCScanResults copy = results;
    copy.Bundles()[0].m_Components.Clear();
    EXPECT_EQ(results.GetNumAcceptedComponents(), 2u);
    KCScanResults moved = std::move(copy);
    EXPECT_TRUE(copy.Bundles().empty());
    EXPECT_EQ(moved.Bundles().size(), 3u);
    moved.Clear();
    EXPECT_EQ(moved.GetNumAcceptedBundles() + moved.GetNumRejectedBundles(), 0u);

    // Reject ORs its bit into the existing mask rather than replacing it; Reset then clears the
    // mask, the components and the path.
    KCScannedBundle reset = results.Bundles()[1];
    EXPECT_STREQ(reset.m_BundleInfo.pluginFilePath.GetLeaf().c_str(), "B.bundle");
    EXPECT_EQ(reset.GetNumComponents(), 1u);
    reset.Reject(eScanNotAPlugin);
    EXPECT_EQ(reset.m_RejectMask, (1u << 5) | (1u << 3));
    reset.Reset();
    EXPECT_TRUE(reset.IsAccepted());
    EXPECT_EQ(reset.GetNumComponents(), 0u);
    EXPECT_FALSE(reset.m_BundleInfo.pluginFilePath.IsValid());
}

TEST_F(ScanResults, RemoveBundlesRejectedFor) {
    KCScanResults results;
    // Bundles 1 and 3 carry bit 18 or 19 and are removed. Bundle 3 goes although it also has bit
    // 3, while bundle 2 with only bit 3 and bundle 5 with bit 20 stay, so any overlap with the
    // given mask removes a bundle.
    const uint32_t masks[] = {0, 1u << 18, 1u << 3, (1u << 19) | (1u << 3), 0, 1u << 20};
    for (size_t i = 0; i < std::size(masks); ++i)
        results.Add(Bundle(("C:\\P\\" + std::to_string(i) + ".bundle").c_str(), masks[i], {}));
    EXPECT_EQ(results.RemoveBundlesRejectedFor((1u << 18) | (1u << 19)), 0);
    std::vector<std::string> left;
    for (const KCScannedBundle& b : results.Bundles()) left.emplace_back(b.m_BundleInfo.pluginFilePath.GetBase().c_str());
    EXPECT_EQ(left, (std::vector<std::string>{"0", "2", "4", "5"}));
}

TEST_F(ScanResults, AcceptedVersionText) {
    KCScanResults results;
    // With no bundles, and later with only a rejected bundle and an empty accepted one, there is
    // no accepted version and the text is "ERR".
    EXPECT_STREQ(results.GetAcceptedVersionText(2).c_str(), "ERR");
    KCKorvelComponentInfo rejected = Component("r001", "R");
    rejected.pluginExternalVersion = KCVersion(9, 9, 9, 9);
    results.Add(Bundle("C:\\P\\R.bundle", 1u << 4, {rejected}));
    results.Add(Bundle("C:\\P\\E.bundle", 0, {}));
    EXPECT_STREQ(results.GetAcceptedVersionText(2).c_str(), "ERR");
    KCKorvelComponentInfo first = Component("a001", "A");
    first.pluginExternalVersion = KCVersion(15, 10, 0, 0);
    KCKorvelComponentInfo second = Component("a002", "B");
    second.pluginExternalVersion = KCVersion(1, 2, 3, 4);
    results.Add(Bundle("C:\\P\\A.bundle", 0, {first, second}));
    const std::pair<uint32_t, const char*> cases[] = {{2, "15.1"}, {1, "15"}, {0, ""}, {4, "15.1"}};
    for (const auto& [parts, text] : cases) EXPECT_STREQ(results.GetAcceptedVersionText(parts).c_str(), text) << parts;
}

TEST_F(ScanResults, RejectsAndLastScanResults) {
    KCScanResults results;
    KCKorvelComponentInfo good = Component("Eq4m", "Eq Four");
    good.pluginFilePath = FM::KCStPath("C:\\Plug-Ins\\Good.bundle", false);
    good.pluginExternalVersion = KCVersion(15, 10, 0, 0);
    results.Add(Bundle("C:\\Plug-Ins\\Good.bundle", 0, {good}));
    results.Add(Bundle("C:\\Plug-Ins\\Bad.bundle", (1u << 3) | (1u << 5), {Component("x001", "Hidden")}));

    pugi::xml_document filled;
    results.FillLastScanResults(filled.append_child("LastScanResults"));
    pugi::xml_document golden;
    scantest::LoadGolden("last_scan_results.xml", golden);
    // "When" and "VST_class_ID" are left out of the golden comparison because they vary from run
    // to run; "When" is then checked only for its 24-character length.
    scantest::ExpectSameTree(golden.document_element(), filled.document_element(), "", {"When", "VST_class_ID"});
    const std::string when = filled.document_element().child_value("When");
    EXPECT_EQ(when.size(), 24u) << when;  // "Mon Dec 14 13:24:29 2026"

    // The file on the user's desktop (which a user's machine has), under Logs and the name
    // of the program.
    std::string desktop = FM::KCStPath(eUserDomain, eDesktopFolder).GetNativePathString().c_str();
    // The desktop path must start with "C:\" so that the rest, with forward slashes, can be
    // created below the test root's drive C before the file is written.
    ASSERT_EQ(desktop.rfind("C:\\", 0), 0u) << desktop;
    std::replace(desktop.begin(), desktop.end(), '\\', '/');
    std::filesystem::create_directories(root.DriveC() / desktop.substr(3));
    results.WriteLastScanResults();
    std::filesystem::path file;
    // The written file is found by searching the whole root. Its folder must then be
    // Desktop/Logs/scan_tests, xmllint must accept it, and it must match the same golden tree.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path()))
        if (entry.path().filename() == "LastScanResults.xml") file = entry.path();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.parent_path().filename(), "scan_tests");
    EXPECT_EQ(file.parent_path().parent_path().filename(), "Logs");
    EXPECT_EQ(file.parent_path().parent_path().parent_path().filename(), "Desktop");
    EXPECT_EQ(std::system(("xmllint --noout '" + file.string() + "'").c_str()), 0);
    pugi::xml_document read;
    ASSERT_TRUE(read.load_file(file.c_str()));
    scantest::ExpectSameTree(golden.document_element(), read.document_element(), "", {"When", "VST_class_ID"});

    // No rejected bundle: the "Rejects" element is there, empty.
    KCScanResults clean;
    // With only an accepted bundle, "Rejects" is still written, with no children.
    clean.Add(Bundle("C:\\Plug-Ins\\Good.bundle", 0, {good}));
    pugi::xml_document none;
    clean.FillLastScanResults(none.append_child("LastScanResults"));
    ASSERT_TRUE(none.document_element().child("Rejects"));
    EXPECT_FALSE(none.document_element().child("Rejects").first_child());
}
