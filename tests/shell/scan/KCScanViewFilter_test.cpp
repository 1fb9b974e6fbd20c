// Tests of ScanView records: the YAML form read, merged and written back (checked with
// Python's yaml module), the lab folders and the include and exclude filters.
#include "shell/scan/KCScanViewFilter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/FM/KCStFile.h"
#include "foundation/KTErrCodes.h"
#include "tests/platform/PythonPeer.h"
#include "tests/shell/scan/ScanInputsTestSupport.h"

namespace {

using namespace kvKorvel;
using KSC::KCScanViewFilter;
using scantest::ScopedTraceLevel;
using scantest::StdoutOf;

/// The record as one line: folders|include_only|exclude|include_guid|exclude_guid, the
/// items of each joined by ';'.
std::string Summary(const KCScanViewFilter& view) {
    // Builds the five lists in a fixed order, so an empty record gives "||||": five empty parts
    // with four separators.
    std::string text;
    auto add = [&](const auto& items) {
        std::string part;
        // Items of one list are joined with ';' and no separator goes before the first; an empty
        // item still takes its ';' once something precedes it, which is how [15, '', ~] gives
        // "15;;".
        for (const auto& item : items) part += std::string(part.empty() ? "" : ";") + item.c_str();
        // The leading '|' is left out only for the folders list. That list is found by its
        // address, not by text being empty, because text stays empty while folders is empty and
        // the later lists still need their separators.
        text += (text.empty() && &items == reinterpret_cast<const void*>(&view.folders) ? "" : "|") + part;
    };
    add(view.folders);
    add(view.include_only);
    add(view.exclude);
    add(view.include_guid);
    add(view.exclude_guid);
    return text;
}

/// The documents of a YAML file as Python's yaml module reads them, as JSON.
std::string PythonReading(const std::filesystem::path& file) {
    std::string out;
    // safe_load_all reads every YAML document of the file and json.dumps prints them as one list,
    // so a file with no documents prints "[]".
    EXPECT_TRUE(kvtest::RunPython("import sys, json, yaml\n"
                                  "print(json.dumps(list(yaml.safe_load_all(open(sys.argv[1], encoding='utf-8')))))",
                                  {file.string()}, out))
        << out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

class ScanView : public scantest::ScanInputsTest {
protected:
    std::filesystem::path WriteFile(const std::string& name, const std::string& text) {
        // Files go into ScanViews on the test root's C drive, the folder the file-reading test
        // also uses.
        const auto file = root.DriveC() / "ScanViews" / name;
        std::filesystem::create_directories(file.parent_path());
        // Binary mode writes the text byte for byte, so an embedded zero byte reaches the file
        // unchanged.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
};

// Each case reads into a fresh record and is checked in the Summary form. The cases show that
// folders come out sorted in byte order and without repeats, while the other four lists keep both
// their order and their duplicates.
TEST(ScanViewText, MergesDocuments) {
    struct Case {
        const char* name;
        std::string text;
        const char* expected;
    } cases[] = {
        {"two documents", "folders: [A]\n---\nfolders: [B]\nexclude: [x]\n", "A;B||x||"},
        {"all five keys", "folders: [F]\ninclude_only: [i]\nexclude: [e]\ninclude_guid: [g]\nexclude_guid: [h]\n",
         "F|i|e|g|h"},
        {"a single text is no sequence", "folders: C:\\P\nexclude:\n  - x\n", "||x||"},
        {"keys keep their case", "Folders: [A]\nEXCLUDE: [x]\n", "||||"},
        {"a folder twice, an entry twice", "folders: [B, A, B]\ninclude_only: [v, v]\n", "A;B|v;v|||"},
        {"folders in byte order", "folders: [b, B, a, A]\n", "A;B;a;b||||"},
        {"documents that are no maps", "- A\n---\njust text\n---\nfolders: [C]\n", "C||||"},
        {"nested items are skipped", "folders: [[A], {k: v}, B]\n", "B||||"},
        {"numbers and empty items are texts", "include_only: [15, '', ~]\n", "|15;;|||"},
        {"empty text", "", "||||"},
        {"other keys are ignored", "other: [x]\nfolders: [A]\n", "A||||"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KCScanViewFilter view;
        // Valid text must return 0 and print nothing.
        EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(view.ReadScanViewText(c.text), 0); }), "");
        EXPECT_EQ(Summary(view), c.expected);
    }
    // Merging into what is held.
    KCScanViewFilter view;
    view.ReadScanViewText("folders: [A]\nexclude: [x]\n");
    view.ReadScanViewText("folders: [A, B]\nexclude: [x]\n");
    // The second read merges into the first: folder A is not repeated, while exclude, being a
    // list, now holds x twice.
    EXPECT_EQ(Summary(view), "A;B||x;x||");
    // Texts are cut at their capacity.
    KCScanViewFilter longTexts;
    // 2000 characters go into a folder of capacity 1023 and 300 into an exclude entry of capacity
    // 255; both are cut to fit, not refused.
    longTexts.ReadScanViewText("folders: [" + std::string(2000, 'f') + "]\nexclude: [" + std::string(300, 'e') + "]\n");
    EXPECT_EQ(std::string(longTexts.folders.begin()->c_str()).size(), 1023u);
    EXPECT_EQ(std::string(longTexts.exclude.front().c_str()).size(), 255u);
}

// Each text has a syntax error somewhere. The third has a valid first document and still adds
// nothing, so a text is merged only when all of it parses.
TEST(ScanViewText, SyntaxErrorsAddNothing) {
    for (const char* text : {"folders: [A\n", "folders:\n  - A\n - B\n", "folders: [A]\n---\nexclude: [x\n",
                             "folders: {A: [B}\n", "folders: [A]\n\t- tab\n"}) {
        SCOPED_TRACE(text);
        KCScanViewFilter view;
        // This folder is placed beforehand and must survive the failed read.
        view.folders.insert(KCFixedString<1023>("Kept"));
        // Trace level 0 shows that the error line is printed even when tracing is off.
        ScopedTraceLevel level(0);
        const std::string out = StdoutOf([&] { EXPECT_EQ(view.ReadScanViewText(text), 0); });
        // One line, written whatever the level.
        ASSERT_FALSE(out.empty());
        // The only newline is the last character, so the message is exactly one line.
        EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
        EXPECT_EQ(Summary(view), "Kept||||");
    }
}

TEST(ScanViewText, DeepNestingIsRefusedNotFollowed) {
    // A hostile file nests far deeper than any ScanView: the parser's depth limit answers
    // with a message, and nothing is merged.
    KCScanViewFilter view;
    // 100000 brackets open and then close one flow sequence.
    const std::string deep = "folders: " + std::string(100000, '[') + std::string(100000, ']') + "\n";
    const std::string out = StdoutOf([&] { EXPECT_EQ(view.ReadScanViewText(deep), 0); });
    EXPECT_FALSE(out.empty());
    // The read gives up without merging any part of the deep text.
    EXPECT_EQ(Summary(view), "||||");
}

TEST_F(ScanView, ReadsFilesAndResources) {
    // A missing file still gives 0 and sets the path.
    KCScanViewFilter missing;
    const FM::KCStPath none = scantest::PathOf(root.DriveC() / "ScanViews" / "none_ScanView.txt");
    // A missing file is no error: the read returns 0, records the path and leaves the lists empty.
    EXPECT_EQ(missing.ReadScanViewFile(none), 0);
    EXPECT_TRUE(missing.path == none);
    EXPECT_EQ(Summary(missing), "||||");

    // A file that Python wrote.
    const auto file = root.DriveC() / "ScanViews" / "python_ScanView.txt";
    std::filesystem::create_directories(file.parent_path());
    std::string ignored;
    // Python quotes the text holding ": " and the text starting with '#', as YAML requires, so the
    // reader must undo that quoting to get the exact texts back.
    ASSERT_TRUE(kvtest::RunPython("import sys, yaml\n"
                                  "yaml.safe_dump_all([{'folders': ['C:\\\\Program Files\\\\Plug: Ins', '#hash']},"
                                  " {'exclude': ['Old', 'x y'], 'include_guid': ['{0A}']}],"
                                  " open(sys.argv[1], 'w'), default_flow_style=False)",
                                  {file.string()}, ignored));
    KCScanViewFilter view;
    EXPECT_EQ(view.ReadScanViewFile(scantest::PathOf(file)), 0);
    // '#' comes before 'C' in byte order, so "#hash" is the first folder.
    EXPECT_EQ(Summary(view), "#hash;C:\\Program Files\\Plug: Ins||Old;x y|{0A}|");

    // A file with a zero byte in it reads up to it; a binary file adds nothing.
    KCScanViewFilter zero;
    // The length 28 keeps the zero byte and the second line in the string; the reader stops at the
    // zero, so only A is added.
    EXPECT_EQ(zero.ReadScanViewFile(scantest::PathOf(WriteFile("zero.txt", std::string("folders: [A]\n\0folders: [B]\n", 28)))),
              0);
    EXPECT_EQ(Summary(zero), "A||||");

    // The internal resource.
    const auto bundle = MakeBundle("Shell", {{"ScanFilter", "1004", "folders: [R]\nexclude: [old]\n"}});
    auto container = Open(bundle);
    KCScanViewFilter fromResource;
    // A path set before a resource read is kept, because reading from a resource does not replace
    // it.
    fromResource.path = FM::KCStPath("C:\\Kept.txt", true);
    EXPECT_EQ(fromResource.ReadScanViewResource(container->GetContainerRef(),
                                                KCResKey(KCFixedString<31>("ScanFilter"), static_cast<short>(1004))),
              0);
    // readFromResource becomes 1 after a successful resource read.
    EXPECT_EQ(fromResource.readFromResource, 1);
    EXPECT_EQ(Summary(fromResource), "R||old||");
    EXPECT_STREQ(fromResource.path.GetNativePathString().c_str(), "C:\\Kept.txt");
    KCScanViewFilter noResource;
    // An absent id returns eRMResNotFound and leaves the mark at 0.
    EXPECT_EQ(noResource.ReadScanViewResource(container->GetContainerRef(),
                                              KCResKey(KCFixedString<31>("ScanFilter"), static_cast<short>(1005))),
              eRMResNotFound);
    EXPECT_EQ(noResource.readFromResource, 0);
    // Clear keeps the resource mark.
    fromResource.Clear();
    EXPECT_EQ(Summary(fromResource), "||||");
    EXPECT_FALSE(fromResource.path.IsValid());
    EXPECT_EQ(fromResource.readFromResource, 1);
}

TEST_F(ScanView, WritesTheYAMLForm) {
    // Missing folders are made.
    std::filesystem::create_directories(root.DriveC() / "Base");
    KCScanViewFilter view;
    view.path = scantest::PathOf(root.DriveC() / "Base" / "New" / "Folder" / "V15PluginFolder_ScanView.txt");
    view.folders.insert(KCFixedString<1023>("C:\\Plugins"));
    view.folders.insert(KCFixedString<1023>("B: colon"));
    // The repeated exclude entry and the guid texts starting with "- " or '#' or holding both
    // quote kinds exercise the writer's quoting.
    view.exclude.emplace_back("Old");
    view.exclude.emplace_back("Old");
    view.include_guid.emplace_back("- dash");
    view.include_guid.emplace_back("#hash 'quote' \"double\"");
    EXPECT_EQ(view.WriteScanViewFile(), 0);
    const auto file = root.DriveC() / "Base" / "New" / "Folder" / "V15PluginFolder_ScanView.txt";
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    // Python reads three documents, one per non-empty list, in the order folders, exclude,
    // include_guid; the empty include_only and exclude_guid write no document.
    EXPECT_EQ(PythonReading(file),
              "[{\"folders\": [\"B: colon\", \"C:\\\\Plugins\"]}, {\"exclude\": [\"Old\", \"Old\"]}, "
              "{\"include_guid\": [\"- dash\", \"#hash 'quote' \\\"double\\\"\"]}]");
    // Nothing but the file is left in its folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);

    // Read back, the record is the same.
    KCScanViewFilter back;
    back.ReadScanViewFile(view.path);
    // Reading the written file back gives the same Summary, so the writer's quoting round-trips
    // through the reader.
    EXPECT_EQ(Summary(back), Summary(view));

    // The plain form: one document per list, indented by 2.
    KCScanViewFilter plain;
    plain.folders.insert(KCFixedString<1023>("A"));
    plain.exclude.emplace_back("x");
    std::string text;
    EXPECT_EQ(plain.GetScanViewText(text), 0);
    // Each list is its own document, separated by "---", with its items indented two spaces under
    // the key.
    EXPECT_EQ(text, "folders:\n  - A\n---\nexclude:\n  - x\n");

    // Writing again replaces the file; an empty record writes an empty file.
    KCScanViewFilter empty;
    empty.path = view.path;
    // The empty record overwrites the earlier file rather than adding to it.
    EXPECT_EQ(empty.WriteScanViewFile(), 0);
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    // To Python an empty file holds zero YAML documents.
    EXPECT_EQ(PythonReading(file), "[]");

    // Without a path there is nothing to write to.
    KCScanViewFilter nowhere;
    // A default record has no valid path, so writing reports eFMIllegalPathRef.
    EXPECT_EQ(nowhere.WriteScanViewFile(), eFMIllegalPathRef);
}

TEST_F(ScanView, LabFoldersWithTheFeatureFlag) {
    const auto file = WriteFile("lab_ScanView.txt", "folders:\n  - C:\\P\\V15\n  - C:\\Q\\R\\S\n");
    KCScanViewFilter off;
    // Without the feature flag the folders are read exactly as written.
    off.ReadScanViewFile(scantest::PathOf(file));
    EXPECT_EQ(Summary(off), "C:\\P\\V15;C:\\Q\\R\\S||||");

    // Setting ScanLabFolder in the user's FeatureFlags.yaml turns on the extra folders for reads
    // made afterwards.
    ASSERT_EQ(FM::WriteStringToFile(FM::KCStPath(eUserDomain, eKorvelPreferencesFolder, "FeatureFlags.yaml"),
                                    "FeatureFlags:\n  ScanLabFolder: Yes\n"),
              0);
    KCScanViewFilter on;
    on.ReadScanViewFile(scantest::PathOf(file));
    // Each folder adds a __LAB__ folder beside it: C:\P\V15 adds C:\P\__LAB__ and C:\Q\R\S adds
    // C:\Q\R\__LAB__, and all four then sort within the folder set.
    EXPECT_EQ(Summary(on), "C:\\P\\V15;C:\\P\\__LAB__;C:\\Q\\R\\S;C:\\Q\\R\\__LAB__||||");
    // Added after reading, not written back until the file is written.
    EXPECT_EQ(PythonReading(file), "[{\"folders\": [\"C:\\\\P\\\\V15\", \"C:\\\\Q\\\\R\\\\S\"]}]");
}

TEST(ScanViewFilters, IncludeAndExclude) {
    // Bit 18 marks a bundle that no include_only entry matches, and bit 19 one that an exclude
    // entry matches. Matching ignores ASCII case and slash direction, and empty entries are
    // skipped. "only empty include entries" is still rejected, because an include list is present
    // but has no usable entry.
    struct Case {
        const char* name;
        std::vector<const char*> includeOnly;
        std::vector<const char*> exclude;
        const char* bundle;
        uint32_t mask;  // 0: kept
    } cases[] = {
        {"no filters", {}, {}, "C:\\Plugins\\A.bundle", 0},
        {"include in any case", {"Common Files\\Plug-Ins"}, {}, "C:\\Program Files\\Common Files\\Plug-Ins\\X.bundle", 0},
        {"include with a drive never matches", {"c:/program files"}, {}, "C:\\Program Files\\X.bundle", 1u << 18},
        {"include as POSIX text", {"/c/program files"}, {}, "C:\\Program Files\\X.bundle", 0},
        {"include, then exclude", {"Vendor"}, {"vendor/old"}, "C:\\plugins\\Vendor\\Old\\A.bundle", 1u << 19},
        {"include missed", {"Vendor"}, {"old"}, "C:\\plugins\\Other\\Old\\A.bundle", 1u << 18},
        {"empty include entry skipped", {"", "Vendor"}, {}, "C:\\plugins\\Vendor\\A.bundle", 0},
        {"only empty include entries", {"", ""}, {}, "C:\\plugins\\Vendor\\A.bundle", 1u << 18},
        {"exclude with backslashes", {}, {"PLUGINS\\OLD"}, "C:\\Plugins\\Old\\A.bundle", 1u << 19},
        {"exclude not matching", {}, {"new"}, "C:\\Plugins\\Old\\A.bundle", 0},
        {"empty exclude entry skipped", {}, {""}, "C:\\Plugins\\Old\\A.bundle", 0},
        {"non-ASCII letters are not folded", {}, {"\xC3\xA9t\xC3\xA9"}, "C:\\Plugins\\\xC3\x89T\xC3\x89\\A.bundle", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KCScanViewFilter view;
        for (const char* e : c.includeOnly) view.include_only.emplace_back(e);
        for (const char* e : c.exclude) view.exclude.emplace_back(e);
        // The first bundle carries one component with the case's path. The second has no
        // components and a preset bit 4, to show that it is passed over.
        std::vector<KCScannedBundle> bundles(2);
        bundles[0].m_BundleInfo.pluginFilePath = FM::KCStPath(c.bundle, true);
        KCKorvelComponentInfo component;
        component.pluginFilePath = bundles[0].m_BundleInfo.pluginFilePath;
        bundles[0].m_Components.Add(component);
        // A bundle without components is never touched.
        bundles[1].m_BundleInfo.pluginFilePath = FM::KCStPath("C:\\Elsewhere\\B.bundle", true);
        bundles[1].m_RejectMask = 1u << 4;
        EXPECT_EQ(view.ApplyToScanResults(bundles), 0);
        // In "include missed" the path also holds "old", yet only bit 18 is set: a bundle rejected
        // by the include filter gets no exclude bit.
        EXPECT_EQ(bundles[0].m_RejectMask, c.mask);
        // A rejected bundle loses its component, so its count falls to 0.
        EXPECT_EQ(bundles[0].GetNumComponents(), c.mask ? 0u : 1u);
        // The bundle without components keeps bit 4 and gains no filter bit.
        EXPECT_EQ(bundles[1].m_RejectMask, 1u << 4);
    }
}

TEST(ScanViewFilters, MatchedEntryAndTraceLines) {
    KCScanViewFilter view;
    view.include_only.emplace_back("Vendor");
    view.exclude.emplace_back("X\\Old");
    KCFixedString<255> matched;
    // The path is given in its lowercase POSIX form. matched receives the entry as written,
    // "Vendor", not its normalized text.
    EXPECT_TRUE(view.MatchesIncludeOnly("/c/vendor/a.bundle", matched));
    EXPECT_STREQ(matched.c_str(), "Vendor");
    EXPECT_TRUE(view.MatchesExclude("/c/vendor/x/old/a.bundle", matched));
    EXPECT_STREQ(matched.c_str(), "X\\Old");
    // An empty path matches no include entry.
    EXPECT_FALSE(view.MatchesIncludeOnly("", matched));
    // Backslashes become slashes, ASCII letters are lowered and the length 5 cuts the result, so
    // "C:\Ab\CD" becomes "c:/ab".
    EXPECT_EQ(KCScanViewFilter::NormalizeFilterText("C:\\Ab\\CD", 5), "c:/ab");

    // This path is the one named in the trace lines below.
    view.path = FM::KCStPath("C:\\S\\ScanView.txt", true);
    std::vector<KCScannedBundle> bundles(2);
    const char* paths[] = {"C:\\Vendor\\A.bundle", "C:\\Vendor\\X\\Old\\B.bundle"};
    for (int i = 0; i < 2; ++i) {
        bundles[i].m_BundleInfo.pluginFilePath = FM::KCStPath(paths[i], true);
        bundles[i].m_Components.Add(KCKorvelComponentInfo());
    }
    // Level 3 shows the per-bundle lines. Each filter kind first announces itself with the view's
    // path and then reports every bundle, so B.bundle is accepted by the include filter before the
    // exclude filter rejects it.
    ScopedTraceLevel level(3);
    EXPECT_EQ(StdoutOf([&] { view.ApplyToScanResults(bundles); }),
              "Include only filters were found in scanview file/resource C:\\S\\ScanView.txt\n"
              "Path was accepted by include only filter: \"Vendor\", file: C:\\Vendor\\A.bundle\n"
              "Path was accepted by include only filter: \"Vendor\", file: C:\\Vendor\\X\\Old\\B.bundle\n"
              "Exclude filters were found in scanview file/resource C:\\S\\ScanView.txt\n"
              "Plugin was not rejected by exclude filter: C:\\Vendor\\A.bundle\n"
              "Plugin rejected by exclude filter: \"X\\Old\", file: C:\\Vendor\\X\\Old\\B.bundle\n");
}

TEST(ScanViewRecord, CopyAndMove) {
    KCScanViewFilter view;
    view.ReadScanViewText("folders: [A]\ninclude_only: [i]\nexclude: [e]\ninclude_guid: [g]\nexclude_guid: [h]\n");
    view.readFromResource = 1;
    view.path = FM::KCStPath("C:\\V.txt", true);
    // The copy carries all five lists.
    KCScanViewFilter copy(view);
    EXPECT_EQ(Summary(copy), "A|i|e|g|h");
    KCScanViewFilter moved(std::move(view));
    EXPECT_EQ(Summary(moved), "A|i|e|g|h");
    EXPECT_EQ(moved.readFromResource, 1);
    EXPECT_STREQ(moved.path.GetNativePathString().c_str(), "C:\\V.txt");
    // Moving empties the source's lists, while its readFromResource stays 1.
    EXPECT_EQ(Summary(view), "||||");  // NOLINT(bugprone-use-after-move): the source is left empty
    EXPECT_EQ(view.readFromResource, 1);
    KCScanViewFilter assigned;
    // Move-assignment also leaves its source empty.
    assigned = std::move(copy);
    EXPECT_EQ(Summary(assigned), "A|i|e|g|h");
    EXPECT_EQ(Summary(copy), "||||");
}

}  // namespace
