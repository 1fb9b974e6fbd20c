// tests/shell/resources/KCResContainer_test.cpp: bundle containers: loose files,
// archives, redirections, configuration files, listings and attributes.
#include "shell/resources/KCResContainer.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/shell/resources/ResourcesTestSupport.h"

namespace kvrestest {
namespace {

using Bundle = ResourcesTest;

// Key XML/1000 resolves to Resources/XML/1000.xml because extensions.txt maps type XML to ".xml".
// For a loose file, the file path and the full path are the same path.
TEST_F(Bundle, LooseFileWithExtension) {
    const auto bundle = MakeBundle();
    Write(Resources(bundle) / "XML" / "1000.xml", "<Root/>");
    Write(Resources(bundle) / "extensions.txt", "XML .xml\n");
    RM::KTResContainerRef c = Open(bundle);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(RM::IsBundleResContainer(c));
    EXPECT_TRUE(RM::HasResource(c, Key("XML", "1000")));
    FM::KCStPath file, full;
    EXPECT_EQ(RM::GetResourceFilePath(c, Key("XML", "1000"), file), 0);
    EXPECT_EQ(RM::GetResourceFullPath(c, Key("XML", "1000"), full), 0);
    EXPECT_TRUE(file == PathOf(Resources(bundle) / "XML" / "1000.xml"));
    EXPECT_TRUE(full == file);
    uint64_t size = 0;
    EXPECT_EQ(RM::GetResourceLocation(c, Key("XML", "1000"), &size), 0);
    // "<Root/>" is 7 bytes, so the size reported for a loose file is its length on disk.
    EXPECT_EQ(size, 7u);
    Utils::KCStMemObj bytes;
    EXPECT_EQ(RM::ReadResourceInto(c, Key("XML", "1000"), bytes), 0);
    EXPECT_EQ(Text(bytes), "<Root/>");
    long long time = 0;
    EXPECT_EQ(RM::GetResourceFileTime(c, Key("XML", "1000"), &time), 0);
    // Only a non-zero time is required; the unit of the value is not checked here.
    EXPECT_NE(time, 0);
    // The extension is found with the type exactly as written.
    EXPECT_FALSE(RM::HasResource(c, Key("xml", "1000")));
    // A missing id gives different codes depending on the call: the path query returns
    // eRMResNotFound, while the read returns the file manager's eFMFileNotFound. A caller must
    // compare against the code of the call it makes.
    EXPECT_EQ(RM::GetResourceFilePath(c, Key("XML", "999"), file), eRMResNotFound);
    EXPECT_EQ(RM::ReadResourceInto(c, Key("XML", "999"), bytes), eFMFileNotFound);  // no archive either
    FM::KCStPath path;
    // The container path is the bundle folder itself. The resources folder inside it is reported
    // by a separate call.
    EXPECT_EQ(RM::GetResContainerPath(c, path), 0);
    EXPECT_TRUE(path == PathOf(bundle));
    EXPECT_EQ(RM::GetResContainerResourcesFolder(c, path), 0);
    EXPECT_TRUE(path == PathOf(Resources(bundle)));
    RM::HINSTANCE module = nullptr;
    // A bundle container has no native module, so this query is refused with an error rather than
    // answered with a null module.
    EXPECT_EQ(RM::GetResContainerModule(c, &module), eRMInvalidNativeResContainer);
    EXPECT_EQ(RM::CloseResContainer(&c), 0);
}

// Entries of Contents/XML.zip are matched by file name alone, so "Deep/Folder/1000.xml" answers
// key XML/1000. The file path names the archive, and the full path is the archive path joined with
// the bare entry name, without the folders inside the archive.
TEST_F(Bundle, ArchiveEntriesAndLooseFilesFirst) {
    const auto bundle = MakeBundle();
    Write(Resources(bundle) / "extensions.txt", "XML .xml");
    MakeZip(bundle / "Contents" / "XML.zip", {{"Deep/Folder/1000.xml", "<Zipped/>"}, {"2000.xml", "<Z2/>"}});
    RM::KTResContainerRef c = Open(bundle);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(RM::HasResourceType(c, T("XML")));
    EXPECT_TRUE(RM::HasResource(c, Key("XML", "1000")));
    FM::KCStPath file, full;
    EXPECT_EQ(RM::GetResourceFilePath(c, Key("XML", "1000"), file), 0);
    EXPECT_TRUE(file == PathOf(bundle / "Contents" / "XML.zip"));
    EXPECT_EQ(RM::GetResourceFullPath(c, Key("XML", "1000"), full), 0);
    EXPECT_TRUE(full == PathOf(bundle / "Contents" / "XML.zip" / "1000.xml"));
    Utils::KCStMemObj bytes;
    EXPECT_EQ(RM::ReadResourceInto(c, Key("XML", "1000"), bytes), 0);
    EXPECT_EQ(Text(bytes), "<Zipped/>");
    uint64_t size = 0;
    EXPECT_EQ(RM::GetResourceLocation(c, Key("XML", "1000"), &size), 0);
    // "<Zipped/>" is 9 bytes, so the size is the entry's content length, not the archive's.
    EXPECT_EQ(size, 9u);
    // An id that already carries the extension finds the entry too.
    EXPECT_EQ(RM::GetResourceFilePath(c, Key("XML", "2000.xml"), file), 0);

    // The listing drops both the extension and the entry's folders, giving "1000" then "2000".
    std::vector<KCFixedString<31>> ids;
    EXPECT_EQ(RM::GetResourceNames(c, T("XML"), ids), 0);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_STREQ(ids[0].c_str(), "1000");
    EXPECT_STREQ(ids[1].c_str(), "2000");
    EXPECT_EQ(RM::CloseResContainer(&c), 0);

    // A loose file wins over the archive entry.
    Write(Resources(bundle) / "XML" / "1000.xml", "<Loose/>");
    // A fresh container is opened after the loose file is written, and for the same key it reads
    // the loose file rather than the archive entry.
    c = Open(bundle);
    EXPECT_EQ(RM::ReadResourceInto(c, Key("XML", "1000"), bytes), 0);
    EXPECT_EQ(Text(bytes), "<Loose/>");
    RM::CloseResContainer(&c);
}

// The redirection target ../Shared/a.xml is resolved from the XML folder, so it lands on
// Resources/Shared/a.xml. Attribute keys in the same YAML take the form type:id:name.
TEST_F(Bundle, RedirectionToASiblingFolder) {
    const auto bundle = MakeBundle();
    Write(Resources(bundle) / "Shared" / "a.xml", "<Shared/>");
    Write(Resources(bundle) / "resource_config.yaml",
          "Extensions:\n  XML: .xml\nRedirection:\n  XML/1000.xml: ../Shared/a.xml\n"
          "Attributes:\n  XML:1000:Scale: '2'\n");
    RM::KTResContainerRef c = Open(bundle);
    ASSERT_NE(c, nullptr);
    // The redirected type counts as present although it has no folder.
    EXPECT_TRUE(RM::HasResourceType(c, T("XML")));
    Utils::KCStMemObj bytes;
    EXPECT_EQ(RM::ReadResourceInto(c, Key("XML", "1000"), bytes), 0);
    EXPECT_EQ(Text(bytes), "<Shared/>");
    FM::KCStPath file, full;
    EXPECT_EQ(RM::GetResourceFilePath(c, Key("XML", "1000"), file), 0);
    // The file path is where the bytes really come from, which is the redirection target. The full
    // path keeps the location the key names before redirection.
    EXPECT_TRUE(file == PathOf(Resources(bundle) / "Shared" / "a.xml"));
    EXPECT_EQ(RM::GetResourceFullPath(c, Key("XML", "1000"), full), 0);
    EXPECT_TRUE(full == PathOf(Resources(bundle) / "XML" / "1000.xml"));
    KCFixedString<127> value;
    // The YAML value '2' is quoted and comes back as the text "2".
    EXPECT_TRUE(RM::GetResourceAttribute(c, Key("XML", "1000"), "Scale", value));
    EXPECT_STREQ(value.c_str(), "2");
    RM::CloseResContainer(&c);
}

// Keys, redirections and archive entry names that lead out of the bundle folder: reading
// finds nothing, and saving a change or a deletion is refused without touching the file
// outside. A redirection that stays inside the bundle (but leaves its resources folder)
// is still followed.
TEST_F(Bundle, NothingOutsideTheBundleIsReadWrittenOrDeleted) {
    // victim.txt lies beside the bundle folder and outside.txt in a separate folder of the same
    // drive. Both are reachable from inside the bundle only by climbing with "..".
    const auto bundle = MakeBundle();  // C:\Bundles\Test.bundle
    const auto victim = root.DriveC() / "Bundles" / "victim.txt";
    const auto other = root.DriveC() / "Other" / "outside.txt";
    Write(victim, "victim");
    Write(other, "outside");
    Write(bundle / "Contents" / "Info.txt", "info");
    // Resources sits in Contents, so from Resources/TXT_ five ".." steps reach the drive root:
    // TXT_, Resources, Contents, Test.bundle, Bundles. That makes TXT_/out point at
    // Other/outside.txt. Two steps make TXT_/info point at Contents/Info.txt.
    Write(Resources(bundle) / "resource_config.yaml",
          "Redirection:\n"
          "  TXT_/out: ../../../../../Other/outside.txt\n"
          "  TXT_/info: ../../Info.txt\n");
    // (an entry named with Windows separators: written as a loose file it would land in C:\Bundles)
    MakeZip(bundle / "Contents" / "ZIP_.zip", {{"..\\..\\..\\..\\evil.txt", "entry"}});
    RM::KTResContainerRef c = Open(bundle);
    ASSERT_NE(c, nullptr);

    Utils::KCStMemObj bytes;
    // This redirection leaves the resources folder but ends inside the bundle, so it is read
    // normally.
    EXPECT_EQ(RM::ReadResourceInto(c, Key("TXT_", "info"), bytes), 0);
    EXPECT_EQ(Text(bytes), "info");

    // Archive entry names come back as ids; reading one reads the entry itself.
    std::vector<KCFixedString<31>> ids;
    ASSERT_EQ(RM::GetResourceNames(c, T("ZIP_"), ids), 0);
    ASSERT_EQ(ids.size(), 1u);
    // The entry name is returned as an id exactly as stored, backslashes included.
    EXPECT_STREQ(ids[0].c_str(), "..\\..\\..\\..\\evil.txt");
    EXPECT_EQ(RM::ReadResourceInto(c, KCResKey(T("ZIP_"), ids[0]), bytes), 0);
    EXPECT_EQ(Text(bytes), "entry");
    FM::KCStPath path;
    // Reading the entry succeeds, but its full path is refused with eRMResNotFound, so the entry
    // name is never turned into a path on disk.
    EXPECT_EQ(RM::GetResourceFullPath(c, KCResKey(T("ZIP_"), ids[0]), path), eRMResNotFound);

    struct Case {
        const char* label;
        KCResKey key;
    } cases[] = {
        {"redirection", Key("TXT_", "out")},
        {"id with ..", Key("TXT_", "../../../../victim.txt")},
        {"id with ..\\", Key("TXT_", "..\\..\\..\\..\\victim.txt")},
        {"type with ..", Key("../../..", "victim.txt")},
        {"id from an archive entry", KCResKey(T("ZIP_"), ids[0])},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        FM::KCStPath file;
        // The archive-entry key is left out of the lookup checks because that entry really is
        // readable. Every other key must be invisible to each lookup, and GetResRef must leave its
        // out pointer null.
        if (std::strcmp(test.label, "id from an archive entry") != 0) {
            EXPECT_FALSE(RM::HasResource(c, test.key));
            EXPECT_EQ(RM::GetResourceFilePath(c, test.key, file), eRMResNotFound);
            EXPECT_EQ(RM::GetResourceFullPath(c, test.key, file), eRMResNotFound);
            RM::SResRef* read = nullptr;
            EXPECT_NE(RM::GetResRef(c, test.key, &read, 0), 0);
            EXPECT_EQ(read, nullptr);
        }
        // A write of the resource is refused, and stays pending.
        char evil[] = "overwritten";
        RM::SResRef* ref = nullptr;
        // PutResource accepts every key; 11 is the length of "overwritten" without its terminating
        // zero. The refusal comes only at SaveResContainer and CommitResRef, and unchanged flags
        // show the write stays pending.
        ASSERT_EQ(RM::PutResource(c, test.key, evil, 11, &ref, 0), 0);
        const uint32_t pending = ref->flags;
        EXPECT_EQ(RM::SaveResContainer(c), eRMInvalidResID);
        EXPECT_EQ(ref->flags, pending);
        EXPECT_EQ(RM::CommitResRef(ref), eRMInvalidResID);
        // So is its deletion.
        EXPECT_EQ(RM::DeleteResource(ref), 0);
        EXPECT_EQ(RM::SaveResContainer(c), eRMInvalidResID);
        EXPECT_EQ(RM::ReleaseAllResRefs(c), 0);
    }
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "victim");
    std::ifstream out(other);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), {}), "outside");
    // Nothing was made outside the bundle either.
    size_t outside = 0;
    // Counts the regular files on the test drive whose path does not contain "Test.bundle".
    // Exactly two, the files written above, means no case created a file outside.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.DriveC())) {
        if (entry.is_regular_file() && entry.path().string().find("Test.bundle") == std::string::npos) ++outside;
    }
    EXPECT_EQ(outside, 2u);  // victim.txt and outside.txt
    RM::CloseResContainer(&c);
}

// Types come from folders (XML even when empty, PNG_) and from archives (Webp from Webp.zip). They
// are sorted by name: 'P' < 'W' < 'X'.
TEST_F(Bundle, ListingTypesAndIds) {
    const auto bundle = MakeBundle();
    std::filesystem::create_directories(Resources(bundle) / "XML");
    Write(Resources(bundle) / "PNG_" / "12.png", "a");
    Write(Resources(bundle) / "PNG_" / "7.png", "b");
    Write(Resources(bundle) / "PNG_" / "notes.txt", "c");
    Write(Resources(bundle) / "extensions.txt", "PNG_ .png");
    MakeZip(bundle / "Contents" / "Webp.zip", {{"1.webp", "w"}});
    RM::KTResContainerRef c = Open(bundle);
    ASSERT_NE(c, nullptr);
    std::vector<KCFixedString<31>> types;
    EXPECT_EQ(RM::GetResourceTypes(c, types), 0);
    std::vector<std::string> names;
    for (auto& t : types) names.push_back(t.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"PNG_", "Webp", "XML"}));

    std::vector<KCFixedString<31>> ids;
    // notes.txt lacks the type's ".png" extension and is not listed, leaving two ids.
    EXPECT_EQ(RM::GetResourceNames(c, T("PNG_"), ids), 0);
    ASSERT_EQ(ids.size(), 2u);
    // "12" sorts before "7" because '1' < '7'.
    EXPECT_STREQ(ids[0].c_str(), "12");  // text order
    EXPECT_STREQ(ids[1].c_str(), "7");
    std::vector<short> numbers;
    // GetResourceIDs parses the same listing in the same order, giving 12 then 7.
    EXPECT_EQ(RM::GetResourceIDs(c, T("PNG_"), numbers), 0);
    EXPECT_EQ(numbers, (std::vector<short>{12, 7}));
    RM::CloseResContainer(&c);

    // Ids that are no numbers: each parsed id is appended, the last parse is the result.
    Write(Resources(bundle) / "TXT_" / "12", "x");
    Write(Resources(bundle) / "TXT_" / "abc", "y");
    c = Open(bundle);
    numbers.clear();
    // TXT_ has no extension entry, so the files give ids "12" and "abc". "abc" is appended as 0,
    // which cannot be told apart from a real id 0 by the vector alone, and the call returns -12
    // instead of 0.
    EXPECT_EQ(RM::GetResourceIDs(c, T("TXT_"), numbers), -12);
    EXPECT_EQ(numbers, (std::vector<short>{12, 0}));
    RM::CloseResContainer(&c);
}

// The first query records that type XML is absent. A folder created afterwards stays invisible to
// HasResourceType and HasResource until a new container is opened.
TEST_F(Bundle, TypeTableRemembersAbsence) {
    const auto bundle = MakeBundle();
    RM::KTResContainerRef c = Open(bundle);
    EXPECT_FALSE(RM::HasResourceType(c, T("XML")));
    Write(Resources(bundle) / "XML" / "1", "late");
    EXPECT_FALSE(RM::HasResourceType(c, T("XML")));
    EXPECT_FALSE(RM::HasResource(c, Key("XML", "1")));
    RM::CloseResContainer(&c);
    c = Open(bundle);  // a new container asks again
    EXPECT_TRUE(RM::HasResource(c, Key("XML", "1")));
    RM::CloseResContainer(&c);
}

// The word-pair files are split at white space, including tabs, into key and value. In the first
// case "PNG_" is the last word with nothing after it, so PNG_ gets no extensions entry. In the
// second case the trailing blank gives it an empty extension. Either way PNG_/5 is found as the
// bare file name.
TEST_F(Bundle, WordPairFiles) {
    struct Case {
        const char* label;
        const char* extensions;
        bool pngListed;  // PNG_ has an entry
    } cases[] = {
        {"last key at the end of the file is ignored", "XML .xml PNG_", false},
        {"last key followed by white space gets an empty value", "XML .xml PNG_ ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case uses its own bundle folder so the two cases never see each other's files.
        const auto bundle = MakeBundle(c.pngListed ? "A" : "B");
        Write(Resources(bundle) / "extensions.txt", c.extensions);
        Write(Resources(bundle) / "attributes.txt", "XML:1:Name hello\nXML:1:Other\tworld");
        Write(Resources(bundle) / "XML" / "1.xml", "x");
        Write(Resources(bundle) / "PNG_" / "5", "png");
        RM::KTResContainerRef h = Open(bundle);
        // The cast reaches mExtensions directly. It holds only because Open is given a bundle
        // folder here.
        auto* bundleContainer = static_cast<RM::KCResContainer_Bundle*>(h);
        EXPECT_EQ(bundleContainer->mExtensions.count(KCFixedString<31>("PNG_")) != 0, c.pngListed);
        EXPECT_TRUE(RM::HasResource(h, Key("XML", "1")));
        EXPECT_TRUE(RM::HasResource(h, Key("PNG_", "5")));  // no extension either way
        KCFixedString<127> value;
        EXPECT_TRUE(RM::GetResourceAttribute(h, Key("XML", "1"), "Other", value));
        EXPECT_STREQ(value.c_str(), "world");
        RM::CloseResContainer(&h);
    }
}

// When resource_config.yaml exists, extensions.txt is not read. Without an Extensions map, XML/1
// is looked up as the bare name "1" and 1.xml is not found, while the YAML attribute is still
// present.
TEST_F(Bundle, YamlWithoutExtensionsSkipsTheTextFiles) {
    const auto bundle = MakeBundle();
    Write(Resources(bundle) / "resource_config.yaml", "Attributes:\n  XML:1:a: b\n");
    Write(Resources(bundle) / "extensions.txt", "XML .xml");
    Write(Resources(bundle) / "XML" / "1.xml", "x");
    RM::KTResContainerRef c = Open(bundle);
    EXPECT_FALSE(RM::HasResource(c, Key("XML", "1")));
    EXPECT_TRUE(RM::HasResourceAttribute(c, Key("XML", "1"), "a"));
    RM::CloseResContainer(&c);
}

// A malformed configuration used to throw out of the resource manager: it must leave the
// container usable, without the configuration, and say so.
TEST_F(Bundle, MalformedYamlLeavesTheContainerUsable) {
    struct Case {
        const char* label;
        const char* yaml;
    } cases[] = {
        {"not YAML", "Extensions: [unclosed\n  : :\n"},
        {"a scalar at the top", "just text"},
        {"a sequence for a map", "Redirection:\n  - XML/1.xml\n  - a.xml\n"},
        {"a sequence at the top", "- a\n- b\n"},
    };
    int n = 0;
    // Each case opens its own bundle, Bad0 to Bad3. Opening succeeds while GetConfigurationError
    // reports eRMInvalidResContainer. The loose file XML/1 needs no extension, so it can still be
    // referenced and released.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto bundle = MakeBundle("Bad" + std::to_string(n++));
        Write(Resources(bundle) / "resource_config.yaml", c.yaml);
        Write(Resources(bundle) / "XML" / "1", "data");
        RM::KTResContainerRef h = nullptr;
        ASSERT_EQ(RM::OpenResContainer(PathOf(bundle), 0, &h, 0), 0);
        EXPECT_EQ(static_cast<RM::KCResContainer_Bundle*>(h)->GetConfigurationError(), eRMInvalidResContainer);
        RM::SResRef* ref = nullptr;
        EXPECT_EQ(RM::GetResRef(h, Key("XML", "1"), &ref, 0), 0);
        EXPECT_EQ(RM::ReleaseResRef(&ref), 0);
        RM::CloseResContainer(&h);
    }
}

// The archive entry "1000" has no extension, and the variant key "big" is matched against it.
TEST_F(Bundle, VariantOfAnArchiveEntryCannotBeDerived) {
    const auto bundle = MakeBundle();
    MakeZip(bundle / "Contents" / "XML.zip", {{"1000", "<Zipped/>"}});
    RM::KTResContainerRef c = Open(bundle);
    KCResKey variant = Key("XML", "1000");
    variant.variant = "big";
    // The archive lookups use id and extension only, so the variant "exists" already.
    EXPECT_TRUE(RM::HasResource(c, variant));
    RM::SResRef* ref = nullptr;
    void* object = nullptr;
    uint64_t size = 0;
    // Because the variant already counts as present, deriving it is refused with eRMResExists and
    // no ref is handed out.
    EXPECT_EQ(RM::GetResourceData(c, variant, &ref, &object, &size, 0), eRMResExists);
    EXPECT_EQ(ref, nullptr);
    RM::SResContainerStatistics stats;
    EXPECT_EQ(RM::GetResContainerStatistics(&stats, c), 0);
    EXPECT_EQ(stats.cachedReferences, 0u);  // the untagged use was given back
    RM::CloseResContainer(&c);
}

// Attributes are set with no resource behind them. A failed Get leaves the caller's value as it
// was ("unchanged").
TEST_F(Bundle, AttributesSetAndRead) {
    const auto bundle = MakeBundle();
    RM::KTResContainerRef c = Open(bundle);
    KCFixedString<127> value("unchanged");
    EXPECT_FALSE(RM::GetResourceAttribute(c, Key("XML", "1"), "Name", value));
    EXPECT_STREQ(value.c_str(), "unchanged");
    RM::SetResourceAttribute(c, Key("XML", "1"), "Name", "first");
    // The second Set replaces the first value under the same key and name.
    RM::SetResourceAttribute(c, Key("XML", "1"), "Name", "second");
    EXPECT_TRUE(RM::HasResourceAttribute(c, Key("XML", "1"), "Name"));
    EXPECT_TRUE(RM::GetResourceAttribute(c, Key("XML", "1"), "Name", value));
    EXPECT_STREQ(value.c_str(), "second");
    KCResKey variant = Key("XML", "1");
    variant.variant = "v";
    // Attributes belong to the exact key, variant included, so the variant "v" does not see the
    // one set on the plain key.
    EXPECT_FALSE(RM::HasResourceAttribute(c, variant, "Name"));
    RM::SetResourceAttribute(nullptr, Key("XML", "1"), "Name", "x");  // does nothing
    RM::CloseResContainer(&c);
}

}  // namespace
}  // namespace kvrestest
