// tests/shell/resources/KCResManager_test.cpp: the registry, handle checks, reference
// counting, creating, changing, saving and deleting resources, and concurrent use.
#include "shell/resources/KCResManager.h"

#include <pugixml.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "shell/resources/KCResContainer.h"
#include "shell/resources/KCResConvertPugiXML.h"
#include "tests/shell/resources/ResourcesTestSupport.h"

namespace kvrestest {
namespace {

using Registry = ResourcesTest;

// Returns one container's cachedReferences count. It starts from a fresh statistics object because
// GetResContainerStatistics adds to the values it is given. The tests expect 0 once every record
// is released, and nonzero while a kept record stays cached.
uint64_t Cached(RM::KTResContainerRef c) {
    RM::SResContainerStatistics stats;
    RM::GetResContainerStatistics(&stats, c);
    return stats.cachedReferences;
}

// Uses plain TEST, not the fixture, so no registry exists at the start. A second init returns 0
// yet leaves the first registry and its name in place. After terminating, the getters return null
// and verbosity 0.
TEST(RegistryLifecycle, InitTerminateAndNames) {
    EXPECT_EQ(RM::GetResourceManager(), nullptr);
    EXPECT_EQ(RM::GetResourceManagerName(), nullptr);
    EXPECT_EQ(RM::InitResourceManager(0x20, "first"), 0);
    EXPECT_EQ(RM::InitResourceManager(0, "second"), 0);  // the first registry stays
    EXPECT_STREQ(RM::GetResourceManagerName(), "first");
    EXPECT_EQ(RM::GetResourceManagerVerbosity(), 5);
    EXPECT_TRUE(RM::GetResourceManager()->mInitialised);
    EXPECT_EQ(RM::TerminateResourceManager(), 0);
    EXPECT_EQ(RM::GetResourceManager(), nullptr);
    EXPECT_EQ(RM::GetResourceManagerVerbosity(), 0);
    // A second terminate with no registry still reports success.
    EXPECT_EQ(RM::TerminateResourceManager(), 0);
}

// The second open returns the same handle and raises its use count to 2. Use counts can be looked
// up by the resources folder, not by the bundle path.
TEST_F(Registry, OpeningTwiceSharesTheContainer) {
    const auto bundle = MakeBundle();
    RM::KTResContainerRef a = Open(bundle), b = Open(bundle);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(RM::GetResContainerUseCount(a), 2);
    EXPECT_EQ(RM::GetResContainerUseCount(PathOf(bundle)), 0);  // the bundle is not its location
    // Looked up by its resources folder, the same container is found with both uses counted.
    EXPECT_EQ(RM::GetResContainerUseCount(PathOf(Resources(bundle))), 2);
    EXPECT_TRUE(RM::IsResContainerOfThisManager(a));
    EXPECT_EQ(RM::GetResContainerOwner(a), RM::GetResourceManager());
    // CloseResContainer clears the caller's variable even though the container stays open through
    // b.
    EXPECT_EQ(RM::CloseResContainer(&a), 0);
    EXPECT_EQ(a, nullptr);
    EXPECT_TRUE(RM::IsValidResContainer(b));
    EXPECT_EQ(RM::GetResContainerUseCount(b), 1);
    // The last release is checked on a copy because the release is given b's address.
    RM::KTResContainerRef keep = b;
    EXPECT_EQ(RM::ReleaseResContainer(&b), 0);
    EXPECT_FALSE(RM::IsValidResContainer(keep));
}

// Each case starts the output handle at a non-null placeholder. The check that it is null
// afterwards shows that every failed open clears the caller's variable.
TEST_F(Registry, OpenErrors) {
    const auto bundle = MakeBundle();
    // An existing file that is neither a bundle nor a module.
    Write(root.DriveC() / "notes.txt", "x");
    struct Case {
        const char* label;
        std::filesystem::path path;
        int flags;
        int expected;
    } cases[] = {
        {"neither bundle nor module", root.DriveC() / "notes.txt", 0, eRMInvalidNativeResContainer},
        {"bundle with flag 2", bundle, 2, eMemNewFailed},
        {"bundle that does not exist", root.DriveC() / "Missing.bundle", 0, eRMInvalidResContainer},
        {"module file that is no module", root.DriveC() / "fake.dll", 0, eRMInvalidResContainer},
    };
    // Written before the loop runs; the table only holds paths, so it may come after the table.
    Write(root.DriveC() / "fake.dll", "not a module");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A placeholder that is not a container. The expectation below passes only if the failed
        // open overwrites it with nullptr.
        RM::KTResContainerRef h = reinterpret_cast<RM::KTResContainerRef>(0x10);
        EXPECT_EQ(RM::OpenResContainer(PathOf(c.path), 0, &h, c.flags), c.expected);
        EXPECT_EQ(h, nullptr);
    }
    RM::SResContainerStatistics stats;
    // A null container asks for statistics over the whole registry.
    EXPECT_EQ(RM::GetResContainerStatistics(&stats, nullptr), 0);
    EXPECT_EQ(stats.containers, 0u);  // a failed open leaves the registry as it was
    bool isPath = false;
    // IsResContainerPath returns 0 for both paths and gives its answer through isPath. A plain
    // file gives false, not an error.
    EXPECT_EQ(RM::IsResContainerPath(PathOf(bundle), &isPath), 0);
    EXPECT_TRUE(isPath);
    EXPECT_EQ(RM::IsResContainerPath(PathOf(root.DriveC() / "notes.txt"), &isPath), 0);
    EXPECT_FALSE(isPath);
}

// Every call that takes a container handle is made with null and with an unknown pointer. Null
// yields eMemNullPointer and the unknown pointer eRMContainerNotFound, so the handle is looked up
// in the registry rather than dereferenced.
TEST_F(Registry, BadHandlesAndReferences) {
    RM::KTResContainerRef null = nullptr;
    // A pointer that is no open container: never dereferenced.
    auto* bogus = reinterpret_cast<RM::KTResContainerRef>(uintptr_t(0xdead0));
    for (RM::KTResContainerRef c : {null, bogus}) {
        // The same loop body runs for both handles, so the expected code is chosen here from
        // whether the handle is null.
        const int expected = c ? eRMContainerNotFound : eMemNullPointer;
        SCOPED_TRACE(expected);
        FM::KCStPath path;
        std::vector<KCFixedString<31>> names;
        std::vector<short> ids;
        Utils::KCStMemObj bytes;
        RM::SResRef* ref = nullptr;
        void* object = nullptr;
        uint64_t size = 0;
        long long time = 0;
        RM::HINSTANCE module = nullptr;
        std::shared_ptr<void> shared;
        // The results are gathered first so every call runs for each handle. The loop below
        // streams the index of any mismatching entry.
        const int results[] = {
            RM::GetResContainerPath(c, path),
            RM::GetResContainerResourcesFolder(c, path),
            RM::GetResContainerModule(c, &module),
            RM::GetResourceTypes(c, names),
            RM::GetResourceNames(c, T("XML"), names),
            RM::GetResourceIDs(c, T("XML"), ids),
            RM::GetResourceFilePath(c, Key("XML", "1"), path),
            RM::GetResourceFullPath(c, Key("XML", "1"), path),
            RM::GetResourceFileTime(c, Key("XML", "1"), &time),
            RM::GetResourceLocation(c, Key("XML", "1"), &size),
            RM::ReadResourceInto(c, Key("XML", "1"), bytes),
            RM::GetResRef(c, Key("XML", "1"), &ref, 0),
            RM::GetResourceData(c, Key("XML", "1"), &ref, &object, &size, 0),
            RM::FindResRef(c, Key("XML", "1"), &ref, &shared),
            RM::ReleaseAllResRefs(c),
            RM::CreateResource(c, Key("XML", "1"), nullptr, 0, &ref, 0),
            RM::CreateResourceFromCopy(c, Key("XML", "1"), "ab", 2, &ref),
            RM::CreateResourceFromObject(c, Key("XML", "1"), std::make_shared<int>(1), &ref, 0),
            RM::PutResource(c, Key("XML", "1"), nullptr, 0, &ref, 0),
            RM::SaveResContainer(c),
        };
        // The streamed index i names the call that failed, counted from the first entry of
        // results.
        for (size_t i = 0; i < sizeof results / sizeof results[0]; ++i) EXPECT_EQ(results[i], expected) << i;
        // The query functions answer false or 0 instead of returning an error code.
        EXPECT_FALSE(RM::PeekResRef(c, Key("XML", "1"), &ref));
        EXPECT_FALSE(RM::HasResource(c, Key("XML", "1")));
        EXPECT_FALSE(RM::HasResourceType(c, T("XML")));
        EXPECT_FALSE(RM::IsBundleResContainer(c));
        EXPECT_FALSE(RM::IsValidResContainer(c));
        EXPECT_EQ(RM::GetResContainerUseCount(c), 0);
        KCFixedString<127> value;
        EXPECT_FALSE(RM::GetResourceAttribute(c, Key("XML", "1"), "a", value));
        // Its result is not checked; the call only has to return for both handles.
        RM::SetResourceAttribute(c, Key("XML", "1"), "a", "b");
    }
    RM::KTResContainerRef variable = nullptr;
    // Closing through a variable that holds null is refused with eMemNullPointer.
    EXPECT_EQ(RM::CloseResContainer(&variable), eMemNullPointer);
    variable = bogus;
    // An unknown handle is refused, yet the variable is cleared all the same, as the next check
    // shows.
    EXPECT_EQ(RM::CloseResContainer(&variable), eRMContainerNotFound);
    EXPECT_EQ(variable, nullptr);
    RM::SResRef* nullRef = nullptr;
    void* object = nullptr;
    uint64_t size = 0;
    KCResKey key;
    Utils::KCStMemObj bytes;
    // Record functions refuse a null record with eRMInvalidResRef, unlike the container functions,
    // which return eMemNullPointer for null.
    EXPECT_EQ(RM::ReleaseResRef(&nullRef), eRMInvalidResRef);
    EXPECT_EQ(RM::GetResRefData(nullptr, &object), eRMInvalidResRef);
    EXPECT_EQ(RM::GetResRefSize(nullptr, &size), eRMInvalidResRef);
    EXPECT_EQ(RM::GetResRefKey(nullptr, key), eRMInvalidResRef);
    EXPECT_EQ(RM::CopyResRefData(nullptr, bytes), eRMInvalidResRef);
    EXPECT_EQ(RM::SetResRefData(nullptr, nullptr, 0), eRMInvalidResRef);
    EXPECT_EQ(RM::DeleteResource(nullptr), eRMInvalidResRef);
    EXPECT_EQ(RM::CommitResRef(nullptr), eRMInvalidResRef);
    EXPECT_EQ(RM::KeepResRef(nullptr), eRMInvalidResRef);
    RM::SResContainerStatistics stats;
    // For an unknown container, the statistics call answers eRMInvalidResContainer rather than
    // eRMContainerNotFound.
    EXPECT_EQ(RM::GetResContainerStatistics(&stats, bogus), eRMInvalidResContainer);
}

// Two acquisitions of one key share a record whose count is 2. Peeking neither adds to the count
// nor creates a record. The second release frees the record, and later use of it is refused.
TEST_F(Registry, CountingReferences) {
    const auto bundle = MakeBundle();
    Write(Resources(bundle) / "XML" / "1", "<a/>");
    RM::KTResContainerRef c = Open(bundle);
    RM::SResRef *first = nullptr, *second = nullptr;
    ASSERT_EQ(RM::GetResRef(c, Key("XML", "1"), &first, 0), 0);
    ASSERT_EQ(RM::GetResRef(c, Key("xml", "1"), &second, 0), 0);  // the same key
    EXPECT_EQ(first, second);
    // Each GetResRef adds one to the shared record's count: 1 + 1 = 2.
    EXPECT_EQ(first->count, 2);
    EXPECT_EQ(first->container, c);
    void* object = nullptr;
    uint64_t size = 0;
    EXPECT_EQ(RM::GetResRefData(first, &object), 0);
    EXPECT_EQ(RM::GetResRefSize(first, &size), 0);
    EXPECT_EQ(Text(object, size), "<a/>");
    Utils::KCStMemObj copy;
    EXPECT_EQ(RM::CopyResRefData(first, copy), 0);
    EXPECT_EQ(Text(copy), "<a/>");
    KCResKey key;
    EXPECT_EQ(RM::GetResRefKey(first, key), 0);
    EXPECT_STREQ(key.type.c_str(), "XML");
    RM::SResRef* peeked = nullptr;
    // PeekResRef finds the cached record without counting it; the count is still 2 below.
    EXPECT_TRUE(RM::PeekResRef(c, Key("XML", "1"), &peeked));
    EXPECT_EQ(peeked, first);
    EXPECT_EQ(first->count, 2);

    EXPECT_EQ(RM::ReleaseResRef(&first), 0);
    EXPECT_NE(first, nullptr);  // still in use: the variable keeps its pointer
    // The count reaches 0 here. The record was not kept, so it leaves the cache and the variable
    // is cleared.
    EXPECT_EQ(RM::ReleaseResRef(&second), 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_FALSE(RM::PeekResRef(c, Key("XML", "1"), &peeked));
    EXPECT_EQ(peeked, nullptr);
    // The freed record is refused, not touched.
    EXPECT_EQ(RM::GetResRefData(first, &object), eRMInvalidResRef);
    // A second release of the freed record is refused rather than counted again.
    EXPECT_EQ(RM::ReleaseResRef(&first), eRMInvalidResRef);

    // A non-null placeholder, so the check below shows the failed lookup clears it.
    RM::SResRef* missing = reinterpret_cast<RM::SResRef*>(0x10);
    EXPECT_EQ(RM::GetResRef(c, Key("XML", "2"), &missing, 0), eFMFileNotFound);  // no file, no archive
    EXPECT_EQ(missing, nullptr);
    // The failed lookup left no record in the cache.
    EXPECT_EQ(Cached(c), 0u);
    RM::CloseResContainer(&c);
}

// The first GetResRef creates the record from raw bytes. A later request with the XML converter
// gets that same record, still unconverted, so the converter counts only when the record is made.
TEST_F(Registry, FirstConverterWins) {
    const auto bundle = MakeBundle();
    Write(Resources(bundle) / "XML" / "1", "<Root a=\"1\"/>");
    RM::KTResContainerRef c = Open(bundle);
    RM::SResRef *bytesRef = nullptr, *xmlRef = nullptr;
    ASSERT_EQ(RM::GetResRef(c, Key("XML", "1"), &bytesRef, 0), 0);
    KCResKey xmlKey = Key("XML", "1");
    // Same type and id, now with a converter; the key still resolves to the record made above.
    xmlKey.converter = GetResConvertPugiXML();
    ASSERT_EQ(RM::GetResRef(c, xmlKey, &xmlRef, 0), 0);
    EXPECT_EQ(xmlRef, bytesRef);
    EXPECT_STREQ(xmlRef->data.mTypeName.c_str(), "KCStMemeObj");  // still the bytes
    RM::ReleaseResRef(&xmlRef);
    RM::ReleaseResRef(&bytesRef);
    // Both acquisitions are released, so the count falls to 0 and the record leaves the cache.
    EXPECT_EQ(Cached(c), 0u);
    RM::CloseResContainer(&c);
}

// With the XML converter, the record's object is a pugi::xml_document and the reported size is 1.
// A malformed file yields a positive status from the parser and leaves no record behind.
TEST_F(Registry, XmlConverterMakesADocument) {
    const auto bundle = MakeBundle();
    Write(Resources(bundle) / "XML" / "1", "<Root a=\"1\"><Child/></Root>");
    Write(Resources(bundle) / "XML" / "2", "<Root><Unclosed></Root>");
    RM::KTResContainerRef c = Open(bundle);
    KCResKey key = Key("XML", "1");
    key.converter = GetResConvertPugiXML();
    // The converter identifies itself by a four-character code compared through Value().
    EXPECT_EQ(key.converter->GetTypeCode().Value(), KCFourCC("XMLP").Value());
    RM::SResRef* ref = nullptr;
    void* object = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(RM::GetResourceData(c, key, &ref, &object, &size, 0), 0);
    // For a converted object the size is 1, not the byte length of the file.
    EXPECT_EQ(size, 1u);
    EXPECT_STREQ(ref->data.mTypeName.c_str(), "pugi::xml_document");
    auto* document = static_cast<pugi::xml_document*>(object);
    EXPECT_STREQ(document->document_element().name(), "Root");
    EXPECT_STREQ(document->document_element().attribute("a").value(), "1");
    EXPECT_EQ(RM::ReleaseResRef(&ref), 0);

    KCResKey bad = Key("XML", "2");
    bad.converter = GetResConvertPugiXML();
    // The converter's failure comes back as the call's result, a positive value rather than 0, and
    // the output is cleared.
    const int result = RM::GetResRef(c, bad, &ref, 0);
    EXPECT_GT(result, 0);  // the parser's status
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(Cached(c), 0u);
    RM::CloseResContainer(&c);
}

// Runs the converter on its own: Convert parses mBytes into a document at data.ptr(), and
// ConvertBack writes the edited document back into mBytes. Release frees the document and marks
// the type name.
TEST_F(Registry, XmlConverterRoundTrip) {
    auto& conv = *GetResConvertPugiXML();
    RM::KCResData data;
    // 17 is the byte count of the literal without its terminator.
    ASSERT_EQ(data.mBytes.Assign("<A><B x=\"2\"/></A>", 17), 0);
    ASSERT_EQ(conv.Convert(data), 0);
    auto* document = static_cast<pugi::xml_document*>(data.ptr());
    document->document_element().append_child("C");
    EXPECT_EQ(conv.ConvertBack(data), 0);
    const std::string text = Text(data.mBytes);
    // The child appended to the parsed document appears in the text that ConvertBack produced.
    EXPECT_NE(text.find("<C />"), std::string::npos) << text;
    EXPECT_NE(text.find("\n <B"), std::string::npos) << text;  // one-blank indent
    EXPECT_EQ(conv.Release(data), 0);
    EXPECT_EQ(data.ptr(), nullptr);
    EXPECT_STREQ(data.mTypeName.c_str(), "pugi::xml_document:Released");
    EXPECT_EQ(conv.Release(data), 0);  // nothing left to free
}

// After KeepResRef, releasing to count 0 leaves the record cached, and acquiring again returns it
// at count 1. ReleaseAllResRefs drops it even though it was kept.
TEST_F(Registry, KeptRecordSurvivesCountZero) {
    const auto bundle = MakeBundle();
    Write(Resources(bundle) / "XML" / "1", "data");
    RM::KTResContainerRef c = Open(bundle);
    RM::SResRef* ref = nullptr;
    ASSERT_EQ(RM::GetResRef(c, Key("XML", "1"), &ref, 0), 0);
    RM::SResRef* kept = ref;
    EXPECT_EQ(RM::KeepResRef(ref), 0);
    EXPECT_EQ(RM::ReleaseResRef(&ref), 0);
    // The record survives, so the release does not clear the variable.
    EXPECT_EQ(ref, kept);
    EXPECT_EQ(Cached(c), 1u);
    ASSERT_EQ(RM::GetResRef(c, Key("XML", "1"), &ref, 0), 0);
    EXPECT_EQ(ref, kept);
    // The kept record sat at count 0, so this acquisition brings it to 1.
    EXPECT_EQ(ref->count, 1);
    EXPECT_EQ(RM::ReleaseAllResRefs(c), 0);
    EXPECT_EQ(Cached(c), 0u);
    // A null output pointer is refused before the record itself is checked, so the freed record
    // still yields eMemNullPointer.
    EXPECT_EQ(RM::GetResRefData(kept, nullptr), eMemNullPointer);
    void* object = nullptr;
    EXPECT_EQ(RM::GetResRefData(kept, &object), eRMInvalidResRef);
    RM::CloseResContainer(&c);
}

// One container goes through create, save, put and commit, SetResRefData and save, then delete and
// save. The file on disk is read back after each step.
TEST_F(Registry, CreateSaveChangeAndDelete) {
    const auto bundle = MakeBundle();
    Write(Resources(bundle) / "XML" / "1", "stored");
    RM::KTResContainerRef c = Open(bundle);

    RM::SResRef* ref = nullptr;
    char created[] = "created";
    // XML/1 is stored on disk, so creating it is refused and the output stays null.
    EXPECT_EQ(RM::CreateResource(c, Key("XML", "1"), created, 7, &ref, 0), eRMResExists);
    EXPECT_EQ(ref, nullptr);
    // The option argument 2 shows up in the record's flags alongside eResRefNew.
    ASSERT_EQ(RM::CreateResource(c, Key("XML", "2"), created, 7, &ref, 2), 0);
    EXPECT_EQ(ref->flags, uint32_t(RM::eResRefNew | RM::eResRefCallerOption));
    EXPECT_FALSE(RM::HasResource(c, Key("XML", "2")));  // not saved yet
    RM::SResRef* again = nullptr;
    // A created record that is not yet saved already counts as existing.
    EXPECT_EQ(RM::CreateResource(c, Key("XML", "2"), created, 7, &again, 0), eRMResExists);
    // The save writes every pending record and clears its flags.
    EXPECT_EQ(RM::SaveResContainer(c), 0);
    EXPECT_EQ(ref->flags, 0u);
    EXPECT_TRUE(RM::HasResource(c, Key("XML", "2")));
    Utils::KCStMemObj bytes;
    EXPECT_EQ(RM::ReadResourceInto(c, Key("XML", "2"), bytes), 0);
    EXPECT_EQ(Text(bytes), "created");
    EXPECT_EQ(RM::ReleaseResRef(&ref), 0);

    // A stored resource put again is rewritten on commit.
    char changed[] = "changed!";
    // Putting over a stored resource marks the record eResRefModified rather than new.
    ASSERT_EQ(RM::PutResource(c, Key("XML", "1"), changed, 8, &ref, 0), 0);
    EXPECT_EQ(ref->flags, uint32_t(RM::eResRefModified));
    // CommitResRef writes this one record without saving the whole container.
    EXPECT_EQ(RM::CommitResRef(ref), 0);
    EXPECT_EQ(RM::ReadResourceInto(c, Key("XML", "1"), bytes), 0);
    EXPECT_EQ(Text(bytes), "changed!");
    // SetResRefData replaces the object; the save writes it.
    char third[] = "third";
    EXPECT_EQ(RM::SetResRefData(ref, third, 5), 0);
    EXPECT_EQ(RM::SaveResContainer(c), 0);
    EXPECT_EQ(RM::ReadResourceInto(c, Key("XML", "1"), bytes), 0);
    EXPECT_EQ(Text(bytes), "third");

    // Delete: the save removes the file and frees the record.
    EXPECT_EQ(RM::DeleteResource(ref), 0);
    EXPECT_EQ(RM::SaveResContainer(c), 0);
    EXPECT_FALSE(std::filesystem::exists(Resources(bundle) / "XML" / "1"));
    // The record was freed by the save, so this release is refused.
    EXPECT_EQ(RM::ReleaseResRef(&ref), eRMInvalidResRef);
    EXPECT_EQ(Cached(c), 0u);
    RM::CloseResContainer(&c);
}

// A write that fails is reported by the save (the first failure, after the other records
// were written) and its record keeps its pending flags, so that a later save writes it.
TEST_F(Registry, FailedWriteIsReportedAndStaysPending) {
    const auto bundle = MakeBundle();
    // A folder sits where the file TXT_/a would be written, so writing that record fails.
    std::filesystem::create_directories(Resources(bundle) / "TXT_" / "a");  // a folder: no file can go there
    RM::KTResContainerRef c = Open(bundle);
    char first[] = "first", second[] = "second";
    RM::SResRef *blocked = nullptr, *fine = nullptr;
    ASSERT_EQ(RM::PutResource(c, Key("TXT_", "a"), first, 5, &blocked, 0), 0);
    ASSERT_EQ(RM::CreateResource(c, Key("TXT_", "b"), second, 6, &fine, 0), 0);
    ASSERT_EQ(blocked->flags, uint32_t(RM::eResRefModified));

    // The save goes on past the failed record and returns a negative code.
    const int saved = RM::SaveResContainer(c);
    EXPECT_LT(saved, 0);
    EXPECT_EQ(blocked->flags, uint32_t(RM::eResRefModified));  // still to be written
    EXPECT_EQ(fine->flags, 0u);                                // written all the same
    Utils::KCStMemObj bytes;
    EXPECT_EQ(RM::ReadResourceInto(c, Key("TXT_", "b"), bytes), 0);
    EXPECT_EQ(Text(bytes), "second");
    // Committing the blocked record alone returns the same code the save reported.
    EXPECT_EQ(RM::CommitResRef(blocked), saved);  // the single form reports it too
    EXPECT_EQ(blocked->flags, uint32_t(RM::eResRefModified));

    // Once the obstacle is gone the pending change is written.
    std::filesystem::remove(Resources(bundle) / "TXT_" / "a");
    // With the empty folder removed, the record still marked modified is written by this save.
    EXPECT_EQ(RM::SaveResContainer(c), 0);
    EXPECT_EQ(blocked->flags, 0u);
    EXPECT_EQ(RM::ReadResourceInto(c, Key("TXT_", "a"), bytes), 0);
    EXPECT_EQ(Text(bytes), "first");
    RM::ReleaseResRef(&blocked);
    RM::ReleaseResRef(&fine);
    RM::CloseResContainer(&c);
}

// CreateResourceFromCopy copies the bytes, so a string literal can be the source.
// CreateResourceFromObject stores a shared_ptr that FindResRef hands back. The use counts show
// when the record drops its copy.
TEST_F(Registry, CreateFromCopyAndFromObject) {
    const auto bundle = MakeBundle();
    RM::KTResContainerRef c = Open(bundle);
    RM::SResRef* ref = nullptr;
    ASSERT_EQ(RM::CreateResourceFromCopy(c, Key("BIN_", "1"), "abc", 3, &ref), 0);
    void* object = nullptr;
    uint64_t size = 0;
    EXPECT_EQ(RM::GetResRefData(ref, &object), 0);
    EXPECT_EQ(RM::GetResRefSize(ref, &size), 0);
    EXPECT_EQ(Text(object, size), "abc");
    // A committed copy is written under the type folder, as the file check below shows.
    EXPECT_EQ(RM::CommitResRef(ref), 0);
    EXPECT_TRUE(std::filesystem::exists(Resources(bundle) / "BIN_" / "1"));
    EXPECT_EQ(RM::ReleaseResRef(&ref), 0);  // the sanitizer build checks that nothing leaks

    auto shared = std::make_shared<int>(42);
    ASSERT_EQ(RM::CreateResourceFromObject(c, Key("OBJ_", "1"), shared, &ref, 0), 0);
    EXPECT_STREQ(ref->data.mTypeName.c_str(), "shared_ptr");
    std::shared_ptr<void> found;
    RM::SResRef* same = nullptr;
    // FindResRef counts an acquisition, so this record now needs two releases.
    EXPECT_EQ(RM::FindResRef(c, Key("OBJ_", "1"), &same, &found), 0);
    EXPECT_EQ(same, ref);
    EXPECT_EQ(found.get(), shared.get());
    // A created record is found in memory, and a key with no record gives eRMResNotFound.
    EXPECT_EQ(RM::FindResRef(c, Key("OBJ_", "2"), &same, &found), eRMResNotFound);
    // There are three owners: shared, the record's copy, and found.
    EXPECT_EQ(shared.use_count(), 3);
    RM::ReleaseResRef(&same);
    RM::ReleaseResRef(&ref);
    // Both acquisitions are released, so the record is freed and drops its copy.
    EXPECT_EQ(shared.use_count(), 2);  // found still holds one
    RM::CloseResContainer(&c);
}

// A key with a variant is derived from the untagged resource. Two records are cached: the variant
// and its parent, each at count 1. Saving writes the variant under a file name tagged with it.
TEST_F(Registry, VariantRecordsAndTheirSave) {
    const auto bundle = MakeBundle();
    Write(Resources(bundle) / "extensions.txt", "XML .xml");
    Write(Resources(bundle) / "XML" / "1000.xml", "base");
    RM::KTResContainerRef c = Open(bundle);
    KCResKey variant = Key("XML", "1000");
    variant.variant = "big";
    RM::SResRef* ref = nullptr;
    void* object = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(RM::GetResourceData(c, variant, &ref, &object, &size, 0), 0);
    // The variant record links to the untagged record it was derived from.
    ASSERT_NE(ref->parent, nullptr);
    EXPECT_EQ(ref->count, 1);
    EXPECT_EQ(ref->parent->count, 1);
    // A derived variant is new until a save writes it.
    EXPECT_EQ(ref->flags, uint32_t(RM::eResRefNew));
    EXPECT_EQ(Text(object, size), "base");
    // Each record owns its own object (the variant's is not the untagged one's).
    EXPECT_NE(object, ref->parent->data.ptr());
    // One acquisition cached two records, the variant and its parent.
    EXPECT_EQ(Cached(c), 2u);

    EXPECT_EQ(RM::SaveResContainer(c), 0);
    EXPECT_TRUE(std::filesystem::exists(Resources(bundle) / "XML" / "1000!big.xml"));
    EXPECT_EQ(RM::ReleaseResRef(&ref), 0);
    EXPECT_EQ(Cached(c), 0u);  // one release frees both

    // Saved, the variant is held by the container: deriving it again is refused.
    EXPECT_EQ(RM::GetResourceData(c, variant, &ref, &object, &size, 0), eRMResExists);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(Cached(c), 0u);
    RM::CloseResContainer(&c);
}

// Bundle A is opened twice but counts as one container, so there are 2 containers and 3 uses. The
// one acquired record is the single cached reference.
TEST_F(Registry, Statistics) {
    const auto a = MakeBundle("A"), b = MakeBundle("B");
    Write(Resources(a) / "XML" / "1", "1");
    RM::KTResContainerRef ca = Open(a), ca2 = Open(a), cb = Open(b);
    RM::SResRef* ref = nullptr;
    // Its result is not checked; the counts below show that the record was cached.
    RM::GetResRef(ca, Key("XML", "1"), &ref, 0);
    RM::SResContainerStatistics stats;
    EXPECT_EQ(RM::GetResContainerStatistics(&stats, nullptr), 0);
    EXPECT_EQ(stats.containers, 2u);
    EXPECT_EQ(stats.useCounts, 3u);
    EXPECT_EQ(stats.cachedReferences, 1u);
    // The same statistics object is passed again, so cb's values are added: containers goes from 2
    // to 3.
    EXPECT_EQ(RM::GetResContainerStatistics(&stats, cb), 0);  // added to
    EXPECT_EQ(stats.containers, 3u);
    RM::ReleaseResRef(&ref);
    RM::CloseResContainer(&ca);
    RM::CloseResContainer(&ca2);
    RM::CloseResContainer(&cb);
}

// Calls after the registry is gone used to reach freed containers: they must answer
// with error codes.
TEST_F(Registry, CallsAfterTerminate) {
    const auto bundle = MakeBundle();
    Write(Resources(bundle) / "XML" / "1", "1");
    RM::KTResContainerRef c = Open(bundle);
    RM::SResRef* ref = nullptr;
    ASSERT_EQ(RM::GetResRef(c, Key("XML", "1"), &ref, 0), 0);
    RM::KTResContainerRef again = Open(bundle);
    // The registry is terminated while a handle, a second use and a record are still held.
    EXPECT_EQ(RM::TerminateResourceManager(), 0);

    void* object = nullptr;
    // Stale records and handles are answered with error codes.
    EXPECT_EQ(RM::GetResRefData(ref, &object), eRMInvalidResRef);
    EXPECT_EQ(RM::ReleaseResRef(&ref), eRMInvalidResRef);
    EXPECT_EQ(RM::KeepResRef(ref), eRMInvalidResRef);
    EXPECT_FALSE(RM::HasResource(c, Key("XML", "1")));
    // The old handle is no longer known, so GetResRef reports that the container was not found.
    EXPECT_EQ(RM::GetResRef(c, Key("XML", "1"), &ref, 0), eRMContainerNotFound);
    EXPECT_EQ(RM::CloseResContainer(&again), eRMContainerNotFound);
    RM::KTResContainerRef fresh = nullptr;
    // Opening with no registry in place fails with eRMContainerNotFound and clears the output.
    EXPECT_EQ(RM::OpenResContainer(PathOf(bundle), 0, &fresh, 0), eRMContainerNotFound);
    EXPECT_EQ(fresh, nullptr);
    // A new registry starts empty.
    ASSERT_EQ(RM::InitResourceManager(0, "again"), 0);
    EXPECT_FALSE(RM::IsValidResContainer(c));
}

// Several threads acquire and release the same resources of one container, and open and
// close it, at once: counts stay right and nothing is left cached.
TEST_F(Registry, ConcurrentAcquireAndRelease) {
    const auto bundle = MakeBundle();
    // Each resource has distinct content, so a thread given the wrong record fails the text check.
    for (int i = 0; i < 8; ++i) Write(Resources(bundle) / "XML" / std::to_string(i), "data" + std::to_string(i));
    RM::KTResContainerRef c = Open(bundle);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // t is captured by value and stays fixed per thread; everything else is shared by
        // reference.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 300; ++round) {
                // The offset t staggers the ids across threads: for t=2 and round 7, (7+2)%8 gives
                // id 1.
                const std::string id = std::to_string((round + t) % 8);
                RM::KTResContainerRef mine = nullptr;
                // c stays open in the main thread, so every open by path must return that same
                // handle.
                if (RM::OpenResContainer(PathOf(bundle), 0, &mine, 0) != 0 || mine != c) ++failures;
                RM::SResRef* ref = nullptr;
                void* object = nullptr;
                uint64_t size = 0;
                if (RM::GetResourceData(mine, Key("XML", id.c_str()), &ref, &object, &size, 0) != 0 ||
                    Text(object, size) != "data" + id)
                    ++failures;
                if (RM::ReleaseResRef(&ref) != 0) ++failures;
                if (RM::CloseResContainer(&mine) != 0) ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // All thread opens were closed, leaving only the main thread's use.
    EXPECT_EQ(RM::GetResContainerUseCount(c), 1);
    EXPECT_EQ(Cached(c), 0u);
    RM::WaitForResContainers();
    RM::CloseResContainer(&c);
}

// KeepResRef changes the flags word that releases and commits change under the container's
// lock: one thread keeps a reference while another acquires, releases and commits it.
TEST_F(Registry, KeepingWhileAnotherThreadReleasesAndCommits) {
    const auto bundle = MakeBundle();
    Write(Resources(bundle) / "XML" / "1", "one");
    RM::KTResContainerRef c = Open(bundle);
    RM::SResRef* held = nullptr;
    // held keeps the count at 1 or more, so the other thread's acquisitions return this record and
    // its releases cannot free it.
    ASSERT_EQ(RM::GetResRef(c, Key("XML", "1"), &held, 0), 0);
    std::atomic<int> failures{0};
    std::thread other([&] {
        for (int round = 0; round < 500; ++round) {
            RM::SResRef* ref = nullptr;
            if (RM::GetResRef(c, Key("XML", "1"), &ref, 0) != 0 || ref != held) ++failures;
            // The record has no pending change, so committing it returns 0.
            if (RM::CommitResRef(ref) != 0) ++failures;
            if (RM::ReleaseResRef(&ref) != 0) ++failures;
        }
    });
    for (int round = 0; round < 500; ++round)
        if (RM::KeepResRef(held) != 0) ++failures;
    other.join();
    EXPECT_EQ(failures.load(), 0);
    // Every acquisition by the other thread was released, leaving only held.
    EXPECT_EQ(held->count, 1);
    EXPECT_EQ(RM::KeepResRef(held), 0);
    EXPECT_EQ(RM::ReleaseResRef(&held), 0);
    EXPECT_EQ(Cached(c), 1u);  // kept at count 0
    RM::CloseResContainer(&c);
}

/// A converter whose Convert waits until the test lets it go: an operation that holds
/// its container's lock for as long as the test wants.
class GateConverter : public KCDefaultResConvert {
public:
    // Signals entered, then blocks until the test fulfils release, and then converts as the
    // default does. Each promise can be fulfilled once, so a gate serves a single conversion.
    int Convert(RM::KCResData& data) override {
        entered.set_value();
        release.get_future().wait();
        return KCDefaultResConvert::Convert(data);
    }
    // Fulfilled by Convert; the test takes its future beforehand and waits on it.
    std::promise<void> entered;
    // Fulfilled by the test to let the blocked Convert finish.
    std::promise<void> release;
};

// While one container is busy and another caller waits for it, callers of other
// containers go on: nobody waits for a container's lock holding the registry's locks.
TEST_F(Registry, BusyContainerDoesNotHoldUpOthers) {
    const auto busyBundle = MakeBundle("Busy"), freeBundle = MakeBundle("Free");
    Write(Resources(busyBundle) / "TXT_" / "slow", "slow");
    Write(Resources(busyBundle) / "TXT_" / "next", "next");
    Write(Resources(freeBundle) / "TXT_" / "a", "a");
    RM::KTResContainerRef busy = Open(busyBundle), free = Open(freeBundle);
    // The gate is attached only to the slow key; the other keys load without waiting.
    auto gate = std::make_shared<GateConverter>();
    std::future<void> entered = gate->entered.get_future();
    KCResKey slowKey = Key("TXT_", "slow");
    slowKey.converter = gate;

    RM::SResRef* held = nullptr;
    // Acquired before the busy container is blocked, so a later thread can reach that container
    // through the record.
    ASSERT_EQ(RM::GetResRef(busy, Key("TXT_", "next"), &held, 0), 0);
    std::thread slow([&] {
        RM::SResRef* ref = nullptr;
        // Stays inside the gate's Convert until released, holding the busy container for that
        // time.
        EXPECT_EQ(RM::GetResRef(busy, slowKey, &ref, 0), 0);
        RM::ReleaseResRef(&ref);
    });
    entered.wait();  // the busy container's lock is held from now on
    // Callers that wait for the busy container: through its handle and through a reference.
    std::thread waiting([&] {
        RM::SResRef* ref = nullptr;
        EXPECT_EQ(RM::GetResRef(busy, Key("TXT_", "next"), &ref, 0), 0);
        RM::ReleaseResRef(&ref);
    });
    std::thread waitingByReference([&] {
        uint64_t size = 0;
        // Waits for the busy container and then gets 4, the length of "next".
        EXPECT_EQ(RM::GetResRefSize(held, &size), 0);
        EXPECT_EQ(size, 4u);
    });
    // Give the waiting caller the chance to get as far as it can; the check below holds
    // however far it got.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // Runs on the free container: acquire and release, a shared reopen, statistics, and a validity
    // check on busy. None of these may wait for busy's lock.
    auto others = std::async(std::launch::async, [&] {
        RM::SResRef* ref = nullptr;
        int failures = 0;
        if (RM::GetResRef(free, Key("TXT_", "a"), &ref, 0) != 0 || RM::ReleaseResRef(&ref) != 0) ++failures;
        RM::KTResContainerRef again = Open(freeBundle);
        if (again != free || RM::CloseResContainer(&again) != 0) ++failures;
        RM::SResContainerStatistics stats;
        // A fresh statistics object for free alone holds exactly one container.
        if (RM::GetResContainerStatistics(&stats, free) != 0 || stats.containers != 1) ++failures;
        if (!RM::IsValidResContainer(busy)) ++failures;
        return failures;
    });
    // Generous: the calls need no more than a moment unless they are held up by the busy
    // container, which stays busy until they are done.
    const bool done = others.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(done) << "calls on another container waited for the busy one";
    gate->release.set_value();
    slow.join();
    waiting.join();
    waitingByReference.join();
    // Read after the joins, once all threads are done.
    EXPECT_EQ(others.get(), 0);
    RM::ReleaseResRef(&held);
    RM::CloseResContainer(&busy);
    RM::CloseResContainer(&free);
}

// A container closed for the last time while another thread's operation waits for it is
// deleted only after that operation has ended.
TEST_F(Registry, LastCloseWaitsForOperationsUnderWay) {
    const auto bundle = MakeBundle();
    Write(Resources(bundle) / "TXT_" / "slow", "slow");
    // The single open is the container's last use, so closing it below is the final close.
    RM::KTResContainerRef c = Open(bundle);
    auto gate = std::make_shared<GateConverter>();
    std::future<void> entered = gate->entered.get_future();
    KCResKey slowKey = Key("TXT_", "slow");
    slowKey.converter = gate;
    RM::SResRef* ref = nullptr;
    // Holds the container inside the gate's Convert until the test releases it.
    std::thread slow([&] { EXPECT_EQ(RM::GetResRef(c, slowKey, &ref, 0), 0); });
    entered.wait();
    RM::KTResContainerRef handle = c;
    // The final close starts while the slow acquisition is still under way.
    std::thread closing([&] { EXPECT_EQ(RM::CloseResContainer(&handle), 0); });
    // Gives the closing thread time to reach the close before the gate opens.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate->release.set_value();
    slow.join();
    closing.join();
    // Both operations are done, so the container is gone.
    EXPECT_FALSE(RM::IsValidResContainer(c));
    EXPECT_EQ(RM::ReleaseResRef(&ref), eRMInvalidResRef);  // dropped with its container
}

}  // namespace
}  // namespace kvrestest
