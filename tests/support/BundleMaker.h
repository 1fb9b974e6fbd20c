// tests/support/BundleMaker.h: bundles made at run time, in the maker's layout, for tests
// and benchmarks that need one or hundreds of them:
//
//     <parent>/<name>.bundle/Contents/Resources/<Type>/<id>   one file per resource
//     <parent>/<name>.bundle/Contents/Win64/<name>.dll        a copy of a built module
//
// The same layout as the build's kv_bundle function makes.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace kvtest {

/// One resource of a bundle: its type folder, its id (file name) and its bytes.
struct BundleResource {
    std::string type;
    std::string id;
    std::string content;
};

/// What a bundle holds. module, when set, is copied as Contents/Win64/<name>.dll.
struct BundleSpec {
    std::string name;
    std::vector<BundleResource> resources;
    std::filesystem::path module;
};

/// MakeBundle: writes the bundle below parent (folders made, files replaced) and returns
/// its folder. Throws std::filesystem::filesystem_error when the disk refuses.
std::filesystem::path MakeBundle(const std::filesystem::path& parent, const BundleSpec& spec);

/// MakeBundles: every spec below parent; the folders in the order of specs.
std::vector<std::filesystem::path> MakeBundles(const std::filesystem::path& parent,
                                               const std::vector<BundleSpec>& specs);

/// InfoXML: a complete plug-in information document for generated bundles.
std::string InfoXML(const std::string& apiVersion = "15.0.0.0", const std::string& internalVersion = "15.1.0.0",
                    const std::string& libraryName = "KorvelPlugins.dll");

}  // namespace kvtest
