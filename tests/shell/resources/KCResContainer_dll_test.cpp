// tests/shell/resources/KCResContainer_dll_test.cpp: module containers over our own
// modules (".rsrc" sections) and PE files read as data files, opened by path and from a
// loaded module.
#include "shell/resources/KCResContainer_dll.h"

#include "platform/Modules.h"
#include "platform/Resources.h"
#include "tests/shell/resources/ResourcesTestSupport.h"

namespace kvrestest {
namespace {

// The folder of test modules is fixed when the tests are built.
const std::filesystem::path kModulesDir = KV_TEST_MODULES_DIR;

// Each instance runs the same checks on one module file from the list below.
class ModuleContainer : public ResourcesTest, public ::testing::WithParamInterface<const char*> {};

// Opening a module file by path gives a container that is not a bundle and that holds the file
// loaded as a data-file module.
TEST_P(ModuleContainer, ResourcesOfAModuleFile) {
    RM::KTResContainerRef c = Open(kModulesDir / GetParam());
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(RM::IsBundleResContainer(c));
    RM::HINSTANCE module = nullptr;
    EXPECT_EQ(RM::GetResContainerModule(c, &module), 0);
    EXPECT_TRUE(kvplat::IsDataFileModule(reinterpret_cast<kvplat::ModuleHandle>(module)));

    // Lookup ignores the case of the type, reads "-1" as the integer id 65535, and takes an id
    // that is not a number as a text name.
    struct Case {
        const char* label;
        KCResKey key;
        const char* content;  // null: not there
    } cases[] = {
        {"lower-case type finds the upper-case one", Key("xml", "1000"), "<Root a=\"1\"/>"},
        {"-1 is the integer 65535", Key("XML", "-1"), "minus one"},
        {"a text id is a text name", Key("XML", "TEXTNAME"), "named"},
        {"missing id", Key("XML", "999"), nullptr},
        {"missing type", Key("PNG_", "1000"), nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        EXPECT_EQ(RM::HasResource(c, k.key), k.content != nullptr);
        RM::SResRef* ref = nullptr;
        const int result = RM::GetResRef(c, k.key, &ref, 0);
        if (!k.content) {
            EXPECT_EQ(result, -1);  // the converted lookup failure
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_EQ(Text(ref->data.ptr(), ref->data.size()), k.content);
        RM::ReleaseResRef(&ref);
    }

    std::vector<KCFixedString<31>> types;
    EXPECT_EQ(RM::GetResourceTypes(c, types), 0);
    ASSERT_EQ(types.size(), 2u);  // the integer type is skipped
    EXPECT_STREQ(types[0].c_str(), "ANICURSORS");
    EXPECT_STREQ(types[1].c_str(), "XML");
    // Unlike the lookup, HasResourceType compares the type's case exactly.
    EXPECT_TRUE(RM::HasResourceType(c, T("XML")));
    EXPECT_FALSE(RM::HasResourceType(c, T("xml")));

    std::vector<KCFixedString<31>> ids;
    // Listing names accepts the lower-case type; the ids come back in the order shown, with 65535
    // written as "-1".
    EXPECT_EQ(RM::GetResourceNames(c, T("xml"), ids), 0);
    std::vector<std::string> names;
    for (auto& id : ids) names.push_back(id.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"1000", "1001", "-1"}));
    ids.clear();
    // A type with no resources gives success and an empty list.
    EXPECT_EQ(RM::GetResourceNames(c, T("PNG_"), ids), 0);
    EXPECT_TRUE(ids.empty());

    FM::KCStPath path;
    // The file path is the module file itself; the full path adds the type and the id as if they
    // were folders.
    EXPECT_EQ(RM::GetResourceFilePath(c, Key("XML", "1000"), path), 0);
    EXPECT_TRUE(path == PathOf(kModulesDir / GetParam()));
    EXPECT_EQ(RM::GetResourceFullPath(c, Key("XML", "1000"), path), 0);
    EXPECT_TRUE(path == PathOf(kModulesDir / GetParam() / "XML" / "1000"));
    EXPECT_EQ(RM::GetResourceFilePath(c, Key("XML", "999"), path), eFMFileNotFound);
    uint64_t size = 0;
    Utils::KCStMemObj bytes;
    // Neither the location nor a read into memory is available for module containers.
    EXPECT_EQ(RM::GetResourceLocation(c, Key("XML", "1000"), &size), eNotImplemented);
    EXPECT_EQ(RM::ReadResourceInto(c, Key("XML", "1000"), bytes), eNotImplemented);

    // The variant takes no part in the lookup, so a variant cannot be derived.
    KCResKey variant = Key("XML", "1000");
    variant.variant = "big";
    RM::SResRef* ref = nullptr;
    void* object = nullptr;
    // A variant on the key makes GetResourceData report eRMResExists.
    EXPECT_EQ(RM::GetResourceData(c, variant, &ref, &object, &size, 0), eRMResExists);

    // Writing: refused without the writeable option.
    char data[] = "new";
    // Creating a record succeeds even though the container was opened without the writeable
    // option.
    EXPECT_EQ(RM::CreateResource(c, Key("XML", "5"), data, 3, &ref, 0), 0);
    // The refused write is reported, and the record stays pending for a later save.
    EXPECT_EQ(RM::CommitResRef(ref), eFMPermissionErr);
    EXPECT_EQ(ref->flags, uint32_t(RM::eResRefNew));
    EXPECT_EQ(RM::SaveResContainer(c), eFMPermissionErr);
    EXPECT_EQ(ref->flags, uint32_t(RM::eResRefNew));

    EXPECT_EQ(RM::CloseResContainer(&c), 0);
    // The container loaded the module as a data file, and freed it.
    EXPECT_FALSE(kvplat::IsDataFileModule(reinterpret_cast<kvplat::ModuleHandle>(module)));
}

// Instances are named by their position: "Elf" for the first file, "Pe" for the second.
INSTANTIATE_TEST_SUITE_P(Resources, ModuleContainer, ::testing::Values("ResModule.dll", "ResModulePE.dll"),
                         [](const auto& info) { return info.index == 0 ? std::string("Elf") : std::string("Pe"); });

// UpdateStoredResource fails whatever the open option: -2013 when opened with 1, a permission
// error when opened with 0.
TEST_F(ResourcesTest, ModuleUpdatesFail) {
    RM::KTResContainerRef c = nullptr;
    ASSERT_EQ(RM::OpenResContainer(PathOf(kModulesDir / "ResModule.dll"), 1, &c, 0), 0);
    auto* dll = static_cast<RM::KCResContainer_dll*>(c);
    RM::SResRef record(Key("XML", "5"));
    EXPECT_EQ(dll->UpdateStoredResource(record), -2013);  // no update handle: invalid handle
    RM::CloseResContainer(&c);
    ASSERT_EQ(RM::OpenResContainer(PathOf(kModulesDir / "ResModule.dll"), 0, &c, 0), 0);
    dll = static_cast<RM::KCResContainer_dll*>(c);
    EXPECT_EQ(dll->UpdateStoredResource(record), eFMPermissionErr);
    RM::CloseResContainer(&c);
}

// A module loaded from inside a bundle can open containers for that bundle or for its own
// resources.
TEST_F(ResourcesTest, ContainersFromALoadedModule) {
    const auto bundle = kModulesDir / "ResTestBundle.bundle";
    const auto moduleFile = bundle / "Contents" / "Win64" / "ResTestBundle.dll";
    kvplat::ModuleHandle loaded = kvplat::LoadModuleAtHostPath(moduleFile.c_str());
    ASSERT_NE(loaded, nullptr);
    auto* module = reinterpret_cast<RM::HINSTANCE>(loaded);

    // Flags 0: the bundle around the module, shared with the container opened by path.
    RM::KTResContainerRef byPath = Open(bundle);
    RM::KTResContainerRef fromModule = nullptr;
    ASSERT_EQ(RM::OpenResContainerFromModule(module, &fromModule, 0), 0);
    // With flags 0 the container already open for the bundle is returned and counted again, not
    // created anew.
    EXPECT_EQ(fromModule, byPath);
    EXPECT_EQ(RM::GetResContainerUseCount(fromModule), 2);
    RM::HINSTANCE taken = nullptr;
    EXPECT_EQ(RM::GetResContainerModule(fromModule, &taken), 0);  // the re-used container took it
    EXPECT_EQ(taken, module);
    Utils::KCStMemObj bytes;
    EXPECT_EQ(RM::ReadResourceInto(fromModule, Key("TXT_", "hello.txt"), bytes), 0);
    EXPECT_EQ(Text(bytes), "hello from the bundle\n");
    RM::CloseResContainer(&byPath);
    RM::CloseResContainer(&fromModule);

    // Flags 2: the module's own resources; the module stays loaded after the close.
    RM::KTResContainerRef own = nullptr;
    ASSERT_EQ(RM::OpenResContainerFromModule(module, &own, 2), 0);
    EXPECT_FALSE(RM::IsBundleResContainer(own));
    RM::SResRef* ref = nullptr;
    ASSERT_EQ(RM::GetResRef(own, Key("XML", "1001"), &ref, 0), 0);
    EXPECT_EQ(Text(ref->data.ptr(), ref->data.size()), "second");
    RM::ReleaseResRef(&ref);
    RM::CloseResContainer(&own);
    // The container's open and close leave only this test's load of the module, which FreeLibrary
    // then drops.
    EXPECT_EQ(kvplat::GetModuleLoadCount(loaded), 1);
    EXPECT_TRUE(kvplat::FreeLibrary(loaded));
}

// With flags 0, a module that lies outside any bundle cannot give a container.
TEST_F(ResourcesTest, ModuleOutsideABundle) {
    kvplat::ModuleHandle loaded = kvplat::LoadModuleAtHostPath((kModulesDir / "ResModule.dll").c_str());
    ASSERT_NE(loaded, nullptr);
    RM::KTResContainerRef c = reinterpret_cast<RM::KTResContainerRef>(0x10);
    EXPECT_EQ(RM::OpenResContainerFromModule(reinterpret_cast<RM::HINSTANCE>(loaded), &c, 0), -2008);
    EXPECT_EQ(c, reinterpret_cast<RM::KTResContainerRef>(0x10));  // unchanged on failure
    EXPECT_TRUE(kvplat::FreeLibrary(loaded));
}

}  // namespace
}  // namespace kvrestest
