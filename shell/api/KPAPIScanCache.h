// shell/api/KPAPIScanCache.h: the scan-result cache (one set of files per scanned
// component type, under the user's cache folder mirroring the shell bundle's path) and
// the category map that a scan or a cache read fills.
//
//     if (!ReadScanCache(type, scanner)) { ...scan...; WriteScanCache(type, results, scanner); }
//
// A cache is used only when it was written for the same resolved folder list and is newer
// than every resolved folder, every sub-folder down to the scan depth, and every scanned
// bundle's folder and the resource files a scan reads, so it is never stale.
// Threads: under the shell mutex (inside KP_KPAPI_1_ForceScan).
#pragma once
#include <cstdint>
#include <string>

#include <pugixml.hpp>

#include "foundation/FM/KCStPath.h"
#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "shell/scan/KCPluginScannerWithScanView.h"
#include "shell/scan/KCScanResults.h"

KV_BEGIN_NAMESPACE

/// CacheCodeText: the four bytes of code, most significant first, each byte that is no
/// letter, digit, '_' or '-' written as "%XX", so that every code gives a valid file name
/// ('????' gives "%3F%3F%3F%3F").
KCFixedString<15> CacheCodeText(uint32_t code);

/// CacheFileName: "KPAPI_CACHE_CompInfo_<T>_<A>" (affiliation given) or
/// "KPAPI_CACHE_Categories_<T>" (affiliation null).
KCFixedString<63> CacheFileName(uint32_t type, const uint32_t* affiliation);

/// CacheFilePath: the cache copy of <host description path>\<name>.
FM::KCStPath CacheFilePath(const char* name);

/// CategoryRootName: the name as an XML element name (characters no XML name may hold
/// become '_', a name that cannot start one gets a leading '_').
std::string CategoryRootName(const char* name);

/// ReadScanCache: true when the records and categories of type were taken from the cache.
bool ReadScanCache(uint32_t type, KSC::KCPluginScannerWithScanView& scanner);

/// WriteScanCache: the cache files of type, and the category entries of type; 0.
int WriteScanCache(uint32_t type, const KCScanResults& results, KSC::KCPluginScannerWithScanView& scanner);

/// BuildCategoriesCache: the category file at path and the category entries of type.
int BuildCategoriesCache(uint32_t type, const KCScanResults& results, const FM::KCStPath& path);

/// StoreCategory: the category text of subtype := element as indented XML text.
void StoreCategory(uint32_t subtype, pugi::xml_node element);

KV_END_NAMESPACE
