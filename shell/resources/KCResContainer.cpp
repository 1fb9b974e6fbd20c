// shell/resources/KCResContainer.cpp: container descriptions, the container base and
// the bundle container with its configuration files, lookups, listings and writing.
#include "shell/resources/KCResContainer.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

#include "foundation/FM/Bundle.h"
#include "foundation/FM/FileOperations.h"
#include "foundation/FM/KCStFile.h"
#include "foundation/KTErrCodes.h"

using namespace KV_NAMESPACE;

// The test is case-sensitive through strcmp, and a file must exist for it to pass.
bool OnlyZips::operator()(const FM::KCStPath& path) const {
    return path.IsFile(false) && std::strcmp(path.GetExtension().c_str(), "zip") == 0;
}

KV_BEGIN_NAMESPACE
namespace RM {
namespace {

// Compares bytes as ASCII without case, casting to unsigned char before tolower. It is true only
// when both texts end together, so "dl" and "dll" differ.
bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// Because the comparison ignores case, "DLL" or "Vst3" are accepted too.
bool IsModuleExtension(const KCFixedStringBase& extension) {
    for (const char* accepted : {"dll", "exe", "vst3", "dpm", "qpxplugin"})
        if (EqualNoCase(extension.c_str(), accepted)) return true;
    return false;
}

// Sorts ascending (byte order), drops repeats and appends to out.
void AppendSortedUnique(std::vector<KCFixedString<31>>& names, std::vector<KCFixedString<31>>& out) {
    // std::unique removes only adjacent repeats, so the sort must come first. The names go after
    // whatever out already holds; out as a whole is not re-sorted.
    KCFixedTextLess less;
    std::sort(names.begin(), names.end(), less);
    KCFixedTextEqual equal;
    names.erase(std::unique(names.begin(), names.end(), equal), names.end());
    out.insert(out.end(), names.begin(), names.end());
}

// Looked up in the Resources folder; when present it replaces the two text files.
const char* const kResourceConfigFile = "resource_config.yaml";

}  // namespace

bool KCFixedTextLess::operator()(const KCFixedStringBase& a, const KCFixedStringBase& b) const {
    return std::strcmp(a.c_str(), b.c_str()) < 0;
}

size_t KCFixedTextHash::operator()(const KCFixedStringBase& s) const {
    // The hash XORs each byte into the state and then multiplies, over exactly begin() to end().
    // This is the same range KCFixedTextEqual compares, so equal texts hash alike in the unordered
    // maps.
    uint64_t h = 14695981039346656037ull;
    for (const char* p = s.begin(); p != s.end(); ++p) {
        h ^= static_cast<unsigned char>(*p);
        h *= 1099511628211ull;
    }
    return static_cast<size_t>(h);
}

// Sizes are compared first so that memcmp never reads past the shorter text.
bool KCFixedTextEqual::operator()(const KCFixedStringBase& a, const KCFixedStringBase& b) const {
    return a.size() == b.size() && std::memcmp(a.begin(), b.begin(), a.size()) == 0;
}

// ------------------------------------------------------------------ KCResContainerInfo

KCResContainerInfo::KCResContainerInfo(const FM::KCStPath& path, int flags, int writeable)
    : KUValidatable(eRMInvalidResContainer), mContainerPath(path), mFlags(flags), mWriteable(writeable) {
    // A bundle path finds its resources under Contents/Resources. Any error from building that
    // path becomes the info's error, and mKind is set only on success.
    if (FM::IsBundlePath(path)) {
        if (flags & 2) {
            // This returns with no error and without setting mKind or any location.
            SetError(eNoErr);  // the bundle itself with flag 2 describes no container
            return;
        }
        mBundleFolder = path;
        mResourcesLocation = FM::KCStPath(path, "Contents/Resources");
        SetError(mResourcesLocation.GetError());
        if (GetError() == eNoErr) mKind = eBundleContainer;
        return;
    }
    // A single module file with an accepted extension is its own resource location.
    if (path.IsFile(false) && IsModuleExtension(path.GetExtension())) {
        mResourcesLocation = path;
        mKind = eModuleContainer;
        SetError(eNoErr);
        return;
    }
    // A path that is neither a bundle nor a module file is rejected.
    SetError(eRMInvalidNativeResContainer);
}

KCResContainerInfo::KCResContainerInfo(KTNativeDLLRefType* module, int flags)
    : KUValidatable(eRMInvalidResContainer), mFlags(flags), mModule(module) {
    // Flag 2 makes the loaded module itself the container. Otherwise the bundle is expected three
    // levels above the module's path.
    Utils::GetPathToOpenDLL(module, mContainerPath);
    if (flags & 2) {
        mResourcesLocation = mContainerPath;
        mKind = eModuleContainer;
        SetError(mContainerPath.GetError());
        return;
    }
    mBundleFolder = mContainerPath;
    mBundleFolder.AppendUpLevels(3);
    if (!FM::IsBundlePath(mBundleFolder)) {
        SetError(-2008);  // the module is not inside a bundle
        return;
    }
    mResourcesLocation = FM::KCStPath(mBundleFolder, "Contents/Resources");
    SetError(mResourcesLocation.GetError());
    if (GetError() == eNoErr) mKind = eBundleContainer;
}

// ------------------------------------------------------------------ KCResContainer_Base

KCResContainer_Base::KCResContainer_Base(const KCResContainerInfo& info) : KCResContainerInfo(info) {
    // The lock is set up here and torn down last in the destructor, after every table is cleared.
    mLock.init();
}

KCResContainer_Base::~KCResContainer_Base() {
    // Records are released before the tables go.
    ReleaseAllRecords();
    mTypeTable.clear();
    mRedirections.clear();
    mExtensions.clear();
    mAttributes.clear();
    mLock.uninit();
}

// The base class finds nothing; the bundle container overrides this and ReadResource.
int KCResContainer_Base::GetResourceLocation(const KCResKey&, uint64_t&) { return eNotImplemented; }

int KCResContainer_Base::ReadResource(const KCResKey&, Utils::KCStMemObj&) { return eNotImplemented; }

int KCResContainer_Base::GetContainerModule(KTNativeDLLRefType*& out) {
    // out is written even when there is no module, then the null result is reported as an error.
    out = mModule;
    return mModule ? eNoErr : eRMInvalidNativeResContainer;
}

void KCResContainer_Base::ReleaseAllRecords() {
    // Swapping first leaves mCache empty while records are released. A converter frees a record's
    // data before the record itself is freed.
    Cache cache;
    cache.swap(mCache);
    for (auto& [key, record] : cache) {
        if (record->key.converter) record->key.converter->Release(record->data);
        record->count = 0;
        FreeRecord(record);
    }
}

// ------------------------------------------------------------------ KCResContainer_Bundle

KCResContainer_Bundle::KCResContainer_Bundle(const KCResContainerInfo& info) : KCResContainer_Base(info) {
    // On this failure mBundleRoot stays empty and no configuration is read, so IsInBundle rejects
    // every path.
    if (!FM::IsExistingBundle(mBundleFolder)) {
        SetError(-2008);  // no bundle there
        return;
    }
    // Resources is Contents/Resources, so two parents up gives the bundle folder. Every lookup is
    // kept inside that folder.
    mBundleRoot = mResourcesLocation.GetParent().GetParent();
    ReadConfiguration();
}

KCResContainer_Bundle::~KCResContainer_Bundle() { mArchiveReaders.clear(); }

void KCResContainer_Bundle::ReadConfiguration() {
    // When the YAML file exists, extensions.txt and attributes.txt are never read, even if the
    // YAML fails.
    const FM::KCStPath yaml(mResourcesLocation, kResourceConfigFile);
    if (yaml.IsFile(false)) {
        if (!ReadYamlConfiguration(yaml)) {
            // A file that cannot be read as the three maps counts as no configuration.
            mRedirections.clear();
            mExtensions.clear();
            mAttributes.clear();
            mConfigurationError = eRMInvalidResContainer;
            return;
        }
        // Each redirection key with a slash marks the text before its first slash as a present
        // type. For example, "images/logo.png" sets "images" to true, so HasResourceType answers
        // from the table.
        for (const auto& [name, target] : mRedirections) {
            const size_t slash = name.find('/');
            if (slash == KCFixedStringBase::npos) continue;
            KCFixedString<31> type;
            type.assign(name.c_str(), slash);
            mTypeTable[type] = true;
        }
        return;
    }
    ReadWordPairs(FM::KCStPath(mResourcesLocation, "extensions.txt"), true);
    ReadWordPairs(FM::KCStPath(mResourcesLocation, "attributes.txt"), false);
}

namespace {
// A scalar's text; any other node reads as empty.
std::string ScalarText(const YAML::Node& node) { return node.IsScalar() ? node.Scalar() : std::string(); }
}  // namespace

bool KCResContainer_Bundle::ReadYamlConfiguration(const FM::KCStPath& file) {
    std::string text;
    {
        FM::KCStFileRead in(file);
        // A file that exists but cannot be read is treated as empty configuration, not as an
        // error.
        if (!in.IsValid() || in.ReadToStdString(text) != eNoErr) return true;  // unreadable: empty
    }
    try {
        const YAML::Node root = YAML::Load(text);
        // A document with no content counts as empty configuration.
        if (root.IsNull()) return true;
        if (!root.IsMap()) return false;
        for (const char* section : {"Extensions", "Redirection", "Attributes"})
            if (root[section] && !root[section].IsMap() && !root[section].IsNull()) return false;
        if (const YAML::Node map = root["Extensions"]; map && map.IsMap())
            for (const auto& entry : map)
                mExtensions[KCFixedString<31>(ScalarText(entry.first).c_str())] =
                    KCFixedString<15>(ScalarText(entry.second).c_str());
        if (const YAML::Node map = root["Redirection"]; map && map.IsMap())
            for (const auto& entry : map)
                mRedirections[KCFixedString<255>(ScalarText(entry.first).c_str())] =
                    KCFixedString<255>(ScalarText(entry.second).c_str());
        if (const YAML::Node map = root["Attributes"]; map && map.IsMap())
            for (const auto& entry : map)
                mAttributes[KCFixedString<63>(ScalarText(entry.first).c_str())] =
                    KCFixedString<127>(ScalarText(entry.second).c_str());
        return true;
    } catch (...) {
        return false;
    }
}

// The text is read as whitespace-separated key and value pairs.
void KCResContainer_Bundle::ReadWordPairs(const FM::KCStPath& file, bool extensions) {
    std::string text;
    {
        FM::KCStFileRead in(file);
        if (!in.IsValid() || in.ReadToStdString(text) != eNoErr) return;
    }
    std::istringstream words(text);
    std::string key, value;
    while (words >> key) {
        // When the last key ends the text with no whitespace after it, eof is set and that key is
        // dropped. After trailing whitespace, the failed read of a value leaves it empty, so the
        // key is stored with an empty value.
        if (words.eof()) break;  // a key that ends the file has no value
        value.clear();
        words >> value;
        if (extensions)
            mExtensions[KCFixedString<31>(key.c_str())] = KCFixedString<15>(value.c_str());
        else
            mAttributes[KCFixedString<63>(key.c_str())] = KCFixedString<127>(value.c_str());
    }
}

// A type with no entry has an empty extension, so names are used as they stand.
KCFixedString<15> KCResContainer_Bundle::ExtensionOf(const KCFixedStringBase& type) const {
    auto it = mExtensions.find(KCFixedString<31>(type.c_str()));
    return it == mExtensions.end() ? KCFixedString<15>() : it->second;
}

// Both paths must be valid, and the bundle root must be set.
bool KCResContainer_Bundle::IsInBundle(const FM::KCStPath& path) const {
    // Paths are normalised when they are made, so a ".." (or "\..") in a key, a
    // redirection or an entry name has already been resolved here.
    return mBundleRoot.IsValid() && path.IsValid() && mBundleRoot.IsPathContained(path);
}

int KCResContainer_Bundle::LocateFile(const KCResKey& key, FM::KCStPath& file, FM::KCStPath& defaultPath) const {
    const KCFixedString<15> ext = ExtensionOf(key.type);
    // The key's name is joined with '/' and the type's extension is appended. The resulting path
    // under Resources is the place where the resource would be stored.
    KCFixedString<63> name(key.GetResourceName('/').c_str(), ext.c_str());
    defaultPath = FM::KCStPath(mResourcesLocation, name.c_str());
    if (!IsInBundle(defaultPath)) {
        // The default path is cleared as well as rejected, so no caller writes or deletes outside
        // the bundle.
        defaultPath = FM::KCStPath();
        return eRMInvalidResID;
    }
    // A file at the default place takes precedence over any redirection.
    if (defaultPath.IsExist()) {
        file = defaultPath;
        return eNoErr;
    }
    // The redirection table is keyed by that same name, and its target is resolved from the
    // default path's folder.
    auto it = mRedirections.find(KCFixedString<255>(name.c_str()));
    if (it == mRedirections.end()) return eRMResNotFound;
    FM::KCStPath target = defaultPath.GetParent();
    target.Append(it->second.c_str());
    if (!target.IsValid()) return eRMResNotFound;
    // A redirection that leads out of the bundle is rejected like an out-of-bundle key. A target
    // that is missing reads as not found, with defaultPath still set.
    if (!IsInBundle(target)) return eRMInvalidResID;
    if (!target.IsExist()) return eRMResNotFound;
    file = target;
    return eNoErr;
}

FM::KCStPath KCResContainer_Bundle::ArchivePath(const KCFixedStringBase& type) const {
    // Archives are named after the type and sit beside the Resources folder, not inside it.
    const KCFixedString<15> name(type.c_str(), ".zip");
    FM::KCStPath archive(mResourcesLocation.GetParent(), name.c_str());
    return IsInBundle(archive) ? archive : FM::KCStPath();
}

// Readers are kept per type in mArchiveReaders and live until the container is destroyed; the
// returned pointer stays valid until then. A missing archive is not cached, so the next call looks
// again.
FM::KCStFileReadFromZip* KCResContainer_Bundle::ArchiveReader(const KCFixedStringBase& type) {
    const KCFixedString<31> key(type.c_str());
    auto it = mArchiveReaders.find(key);
    if (it != mArchiveReaders.end()) return it->second.get();
    const FM::KCStPath archive = ArchivePath(type);
    if (!archive.IsExist()) return nullptr;
    auto reader = std::make_unique<FM::KCStFileReadFromZip>(archive);
    FM::KCStFileReadFromZip* result = reader.get();
    mArchiveReaders[key] = std::move(reader);
    return result;
}

bool KCResContainer_Bundle::FindInArchive(const KCResKey& key, FM::KCStPath& archive,
                                          KCFixedString<255>& entry) const {
    const KCFixedString<15> ext = ExtensionOf(key.type);
    entry = key.id.c_str();
    // The extension is added only when the id does not already end with it. For example, an id
    // "a.png" with ".png" stays "a.png".
    if (!ext.empty() && !entry.ends_with(ext.c_str())) entry.append(ext.c_str());
    archive = ArchivePath(key.type);
    return archive.IsExist() && FM::IsFileInZip(archive, entry);
}

int KCResContainer_Bundle::GetResourceFilePath(const KCResKey& key, FM::KCStPath& out) {
    FM::KCStPath file, defaultPath;
    if (LocateFile(key, file, defaultPath) == eNoErr) {
        out = file;
        return eNoErr;
    }
    FM::KCStPath archive;
    KCFixedString<255> entry;
    if (FindInArchive(key, archive, entry)) {
        // For an archived resource the path handed out is the archive's, not the entry's.
        out = archive;
        return eNoErr;
    }
    return eRMResNotFound;
}

int KCResContainer_Bundle::GetResourceFullPath(const KCResKey& key, FM::KCStPath& out) {
    FM::KCStPath file, defaultPath;
    if (LocateFile(key, file, defaultPath) == eNoErr) {
        // The default path is returned even when the file was found through a redirection.
        out = defaultPath;
        return eNoErr;
    }
    FM::KCStPath archive;
    KCFixedString<255> entry;
    if (FindInArchive(key, archive, entry)) {
        // The entry's name goes below the archive's path; one whose ".." climbs out of it
        // names no place in the bundle.
        FM::KCStPath full(archive, entry.c_str());
        // An entry that resolves to the archive itself, or to a place outside it, gives no usable
        // path.
        if (!full.IsValid() || full == archive || !archive.IsPathContained(full)) return eRMResNotFound;
        out = full;
        return eNoErr;
    }
    return eRMResNotFound;
}

int KCResContainer_Bundle::GetResourceLocation(const KCResKey& key, uint64_t& size) {
    FM::KCStPath file, defaultPath;
    if (LocateFile(key, file, defaultPath) == eNoErr) {
        size = file.GetFileSize();
        return eNoErr;
    }
    FM::KCStFileReadFromZip* reader = ArchiveReader(key.type);
    if (!reader) return eRMResNotFound;
    // This appends the extension unconditionally, unlike FindInArchive.
    const KCFixedString<255> entry(key.id.c_str(), ExtensionOf(key.type).c_str());
    unsigned long long stored = 0, full = 0;
    const int result = reader->GetEntrySizes(entry, stored, full);
    // Only the uncompressed size is reported; the stored size is dropped.
    if (result == eNoErr) size = full;
    return result;
}

bool KCResContainer_Bundle::HasResource(const KCResKey& key) {
    auto it = mCache.find(key);
    // A cached record decides first, and one still flagged eResRefNew counts as absent.
    if (it != mCache.end()) return (it->second->flags & eResRefNew) == 0;
    // The type check is cheap after its first call because of mTypeTable, and it saves a disk
    // lookup for unknown types.
    if (!HasResourceType(key.type)) return false;
    uint64_t size = 0;
    return GetResourceLocation(key, size) == eNoErr;
}

bool KCResContainer_Bundle::HasResourceType(const KCFixedStringBase& type) {
    const KCFixedString<31> key(type.c_str());
    auto it = mTypeTable.find(key);
    if (it != mTypeTable.end()) return it->second;
    const FM::KCStPath folder(mResourcesLocation, key.c_str());
    // A type is present when its folder exists under Resources or its archive exists beside it.
    // The answer, false included, is cached and reused on later calls for the same type.
    const bool present = (IsInBundle(folder) && folder.IsFolder(false)) || ArchivePath(key).IsFile(false);
    mTypeTable[key] = present;
    return present;
}

int KCResContainer_Bundle::EnumTypes(std::vector<KCFixedString<31>>& out) {
    std::vector<FM::KCStPath> items;
    // Folders and archives inside Resources, and archives beside it, are gathered into one list.
    FM::KCStFolderIterator::GetFilePathVectorFromFolder(mResourcesLocation, FM::FoldersOrZips(), items, 0, false);
    FM::KCStFolderIterator::GetFilePathVectorFromFolder(mResourcesLocation.GetParent(), OnlyZips(), items, 0, false);
    std::vector<KCFixedString<31>> names;
    for (const auto& item : items) {
        KCFixedString<255> leaf = item.GetLeaf();
        // Leaves longer than 31 characters are skipped before ".zip" is removed. A type held both
        // as a folder and as an archive is listed once after AppendSortedUnique.
        if (leaf.size() > 31) continue;
        if (leaf.ends_with(".zip")) leaf.resize(leaf.size() - 4);
        names.emplace_back(leaf.c_str());
    }
    AppendSortedUnique(names, out);
    return eNoErr;
}

int KCResContainer_Bundle::EnumIDs(const KCFixedStringBase& type, std::vector<KCFixedString<31>>& out) {
    const KCFixedString<15> ext = ExtensionOf(type);
    std::vector<KCFixedString<31>> names;
    const FM::KCStPath folder(mResourcesLocation, type.c_str());
    // A rejected folder also skips the archive search.
    if (!IsInBundle(folder)) return eNoErr;  // a type whose name leads out of the bundle holds nothing
    if (folder.IsExist()) {
        FM::KCStFolderIterator it(folder);
        FM::KCStPath item;
        while (it.GetNextFolderItem(item)) {
            // The file's native path must end with the extension, and the id is its base name.
            if (!item.IsFile(false) || !item.GetNativePathString().ends_with(ext.c_str())) continue;
            names.emplace_back(item.GetBase().c_str());
        }
    } else {
        const KCFixedString<255> archiveName(type.c_str(), ".zip");
        FM::KCStPath archive(mResourcesLocation, archiveName.c_str());
        // An archive inside Resources is tried before one beside it.
        if (!archive.IsExist()) archive = FM::KCStPath(mResourcesLocation.GetParent(), archiveName.c_str());
        if (IsInBundle(archive) && archive.IsExist()) {
            FM::KCStZipFileIterator it(archive);
            KCFixedString<255> name;
            while (it.GetNextFileName(name)) {
                if (!name.ends_with(ext.c_str())) continue;
                KCFixedString<31> id;
                // The extension is cut off, e.g. "a.png" with ".png" gives id "a". With an empty
                // extension every entry is listed under its full name.
                id.assign(name.c_str(), name.size() - ext.size());
                names.push_back(id);
            }
        }
    }
    AppendSortedUnique(names, out);
    return eNoErr;
}

int KCResContainer_Bundle::ReadResource(const KCResKey& key, Utils::KCStMemObj& out) {
    FM::KCStPath file, defaultPath;
    if (LocateFile(key, file, defaultPath) == eNoErr) {
        FM::KCStFileRead in(file);
        if (in.GetError() != eNoErr) return in.GetError();
        const int result = in.ReadToKCStMemObj(out);
        return result;
    }
    FM::KCStFileReadFromZip* reader = ArchiveReader(key.type);
    // The loose file is tried first; without it or an archive for the type, the file counts as not
    // found.
    if (!reader) return eFMFileNotFound;
    const KCFixedString<127> entry(key.id.c_str(), ExtensionOf(key.type).c_str());
    return reader->ReadToKCStMemObj(KCFixedString<255>(entry.c_str()), out);
}

int KCResContainer_Bundle::LoadResRefData(SResRef& record) {
    const int result = ReadResource(record.key, record.data.mBytes);
    return result;
}

int KCResContainer_Bundle::UpdateStoredResource(SResRef& record) {
    FM::KCStPath file, defaultPath;
    const int located = LocateFile(record.key, file, defaultPath);
    // The write goes to the found file, which may be a redirection target, or else to the default
    // path.
    if (located == eRMInvalidResID) return located;  // never written outside the bundle
    if (located != eNoErr) file = defaultPath;
    return FM::WriteFileFromKCStMemObj(file, record.data.mBytes);
}

int KCResContainer_Bundle::RemoveResource(SResRef& record) {
    FM::KCStPath file, defaultPath;
    const int located = LocateFile(record.key, file, defaultPath);
    if (located == eRMInvalidResID) return located;  // never deleted outside the bundle
    // Deleting a resource that does not exist succeeds, and the delete's own result is ignored.
    if (located == eNoErr) (void)FM::DeleteFileSystemObject(file);
    return eNoErr;
}

}  // namespace RM
KV_END_NAMESPACE
