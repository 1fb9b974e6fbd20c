// tests/support/BundleMaker.cpp: bundles made at run time.
#include "tests/support/BundleMaker.h"

#include <fstream>

namespace kvtest {

// Contents/Resources is made even when there are no resources. Each resource goes to
// Resources/<type>/<id>, truncated, so reusing a parent replaces old contents. create_directories
// and copy_file throw on failure, but the ofstream write reports nothing.
std::filesystem::path MakeBundle(const std::filesystem::path& parent, const BundleSpec& spec) {
    const std::filesystem::path bundle = parent / (spec.name + ".bundle");
    const std::filesystem::path resources = bundle / "Contents" / "Resources";
    std::filesystem::create_directories(resources);
    for (const BundleResource& resource : spec.resources) {
        const std::filesystem::path folder = resources / resource.type;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / resource.id, std::ios::binary | std::ios::trunc) << resource.content;
    }
    // The module is copied into Win64 under the bundle's name, whatever the source file is called;
    // overwrite_existing allows the same parent to be reused.
    if (!spec.module.empty()) {
        const std::filesystem::path win64 = bundle / "Contents" / "Win64";
        std::filesystem::create_directories(win64);
        std::filesystem::copy_file(spec.module, win64 / (spec.name + ".dll"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    return bundle;
}

// The result follows the order of specs. An exception from any spec stops the loop and leaves the
// earlier bundles on disk.
std::vector<std::filesystem::path> MakeBundles(const std::filesystem::path& parent,
                                               const std::vector<BundleSpec>& specs) {
    std::vector<std::filesystem::path> folders;
    folders.reserve(specs.size());
    for (const BundleSpec& spec : specs) folders.push_back(MakeBundle(parent, spec));
    return folders;
}

std::string InfoXML(const std::string& apiVersion, const std::string& internalVersion,
                    const std::string& libraryName) {
    // The arguments are pasted in as they stand, and internalVersion fills both InternalVersion
    // and PluginExternalVersion.
    return "<PluginInfo>\n"
           "  <Versions>\n"
           "    <APIVersion>" + apiVersion + "</APIVersion>\n"
           "    <InternalVersion>" + internalVersion + "</InternalVersion>\n"
           "    <PluginExternalVersion>" + internalVersion + "</PluginExternalVersion>\n"
           "  </Versions>\n"
           "  <VendorName>Korvel</VendorName>\n"
           "  <CompanyInfo><string>Korvel</string><string>Korvel Audio</string>"
           "<string>korvel.example</string><string>Plug-ins</string></CompanyInfo>\n"
           "  <DynamicPluginLibName>" + libraryName + "</DynamicPluginLibName>\n"
           "</PluginInfo>\n";
}

}  // namespace kvtest
