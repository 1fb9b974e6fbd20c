// shell/resources/KCResContainer.h: resource containers: the description a container is
// made from, the abstract container with its reference cache and tables, and the
// container over a bundle's resources folder (loose files and zip archives).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/FM/KCStFolderIterator.h"
#include "foundation/FM/KCStPath.h"
#include "foundation/KCFixedString.h"
#include "foundation/KUValidatable.h"
#include "foundation/RM/KCResKey.h"
#include "foundation/Utils/KCBundle.h"
#include "foundation/Utils/KCStMemObj.h"
#include "foundation/kvThread/ThreadMutexInited.h"
#include "shell/library/FM/KCStFileReadFromZip.h"
#include "shell/resources/SResRef.h"

/// OnlyZips: keeps files whose extension is exactly "zip" (letter case significant).
class OnlyZips : public KV_NAMESPACE::FM::FileFilterFunctor {
public:
    bool operator()(const KV_NAMESPACE::FM::KCStPath& path) const override;
};

KV_BEGIN_NAMESPACE
namespace RM {

class KCResManager;

/// Byte order of fixed texts (letter case significant).
struct KCFixedTextLess {
    bool operator()(const KCFixedStringBase& a, const KCFixedStringBase& b) const;
};
/// 64-bit FNV-1a over a fixed text's bytes, and exact equality.
struct KCFixedTextHash {
    size_t operator()(const KCFixedStringBase& s) const;
};
struct KCFixedTextEqual {
    bool operator()(const KCFixedStringBase& a, const KCFixedStringBase& b) const;
};

/// KCResContainerInfo: what a container is made from: the path given (or the module's
/// file), the resources location that identifies the container, the bundle folder, the
/// kind and a loaded module.
/// Errors:  0, or -3006 (eRMInvalidNativeResContainer) for a path that is neither a
///          bundle nor a module file of an accepted extension, -2008 for a module that
///          is not inside a bundle, or the code of a path that could not be made.
/// Threads: a value, one thread at a time.
class KCResContainerInfo : public KUValidatable {
public:
    enum EKind { eNoContainer = 0, eBundleContainer = 1, eModuleContainer = 2 };

    /// From a path. flags 2: the container is the module file itself, not its bundle
    /// (a bundle path with flag 2 describes no container).
    KCResContainerInfo(const FM::KCStPath& path, int flags, int writeable);
    /// From a loaded module: the module file itself with flags 2, else the bundle three
    /// folders above it.
    KCResContainerInfo(KTNativeDLLRefType* module, int flags);
    KCResContainerInfo(const KCResContainerInfo&) = default;

    FM::KCStPath mContainerPath;
    int mFlags = 0;
    int mWriteable = 0;
    FM::KCStPath mResourcesLocation;
    FM::KCStPath mBundleFolder;
    int mKind = eNoContainer;
    KTNativeDLLRefType* mModule = nullptr;
};

/// KCResContainer_Base: a place resources are read from and written to, with its cache
/// of reference records and its tables (types seen, redirections, extensions,
/// attributes).
/// Errors:  the slots return 0 or a code; the container's own code (KUValidatable) says
///          whether it was built (the registry deletes a new container that is not).
/// Threads: every slot is called by the registry (KCResManager.h) under mLock.
/// Locks:   mLock (recursive) guards the cache, the tables and the files; no slot takes
///          the registry lock.
/// Owner:   made and deleted by the registry; owns its records, which its destructor
///          releases through their converters and frees.
class KCResContainer_Base : public KCResContainerInfo {
public:
    using Cache = std::map<KCResKey, SResRef*>;

    explicit KCResContainer_Base(const KCResContainerInfo& info);
    ~KCResContainer_Base() override;
    KCResContainer_Base(const KCResContainer_Base&) = delete;
    KCResContainer_Base& operator=(const KCResContainer_Base&) = delete;

    // ---- the slots
    virtual int GetResourceLocation(const KCResKey& key, uint64_t& size);  // -25
    virtual bool HasResource(const KCResKey& key) = 0;
    virtual bool HasResourceType(const KCFixedStringBase& type) = 0;
    virtual FM::KCStPath GetContainerPath() = 0;
    virtual FM::KCStPath GetResourcesFolder() = 0;
    virtual int GetResourceFilePath(const KCResKey& key, FM::KCStPath& out) = 0;
    virtual int GetResourceFullPath(const KCResKey& key, FM::KCStPath& out) = 0;
    virtual int EnumTypes(std::vector<KCFixedString<31>>& out) = 0;
    virtual int EnumIDs(const KCFixedStringBase& type, std::vector<KCFixedString<31>>& out) = 0;
    virtual void ReopenHook() {}
    virtual void CloseHook() {}
    virtual bool IsModuleContainer() { return true; }
    virtual int ReadResource(const KCResKey& key, Utils::KCStMemObj& out);  // -25
    /// The module handle; -3006 when there is none.
    virtual int GetContainerModule(KTNativeDLLRefType*& out);
    virtual int LoadResRefData(SResRef& record) = 0;
    virtual int WriteNewResource(SResRef& record) = 0;
    virtual int UpdateStoredResource(SResRef& record) = 0;
    virtual int RemoveResource(SResRef& record) = 0;
    virtual int BeginUpdate() { return eNoErr; }
    virtual int EndUpdate() { return eNoErr; }
    virtual int CommitUpdates() { return eNoErr; }

    /// Every cached record, in key order: converter Release, count 0, freed (kept
    /// records too); the cache is emptied.
    void ReleaseAllRecords();
    /// Frees a record that has left the cache (or never entered it).
    static void FreeRecord(SResRef* record);

    int mUseCount = 0;            // guarded by the registry's lock
    int mPins = 0;                // operations under way; guarded by the registry's pin mutex
    Cache mCache;                 // guarded by mLock
    KCResManager* mOwner = nullptr;
    std::map<KCFixedString<31>, bool, KCFixedTextLess> mTypeTable;  // guarded by mLock
    std::unordered_map<KCFixedString<255>, KCFixedString<255>, KCFixedTextHash, KCFixedTextEqual> mRedirections;
    std::unordered_map<KCFixedString<31>, KCFixedString<15>, KCFixedTextHash, KCFixedTextEqual> mExtensions;
    std::unordered_map<KCFixedString<63>, KCFixedString<127>, KCFixedTextHash, KCFixedTextEqual> mAttributes;
    kvThread::ThreadMutexInited mLock;

protected:
    bool IsValidSelf() const override { return true; }
};

/// KCResContainer_Bundle: the resources of a bundle: files in Contents/Resources named
/// type/id plus the type's extension, redirections to other files, and zip archives
/// named after a type (in Contents/Resources or Contents). Loose files win over archive
/// entries; archives are never written.
/// Errors:  the container's code is -2008 when the bundle folder is no existing bundle.
///          Keys, redirections and archive entry names never reach outside the bundle
///          folder: such a resource is not found (-3000) when read, and writing or
///          deleting it gives -3008 (eRMInvalidResID).
///          A "resource_config.yaml" that cannot be read as the three maps is taken as
///          no configuration: the container stays usable and GetConfigurationError()
///          reports -3005 (eRMInvalidResContainer).
/// Threads: as the base: under mLock.
/// Owner:   the registry; owns its archive readers.
class KCResContainer_Bundle : public KCResContainer_Base {
public:
    explicit KCResContainer_Bundle(const KCResContainerInfo& info);
    ~KCResContainer_Bundle() override;

    int GetResourceLocation(const KCResKey& key, uint64_t& size) override;
    bool HasResource(const KCResKey& key) override;
    bool HasResourceType(const KCFixedStringBase& type) override;
    FM::KCStPath GetContainerPath() override { return mBundleFolder; }
    FM::KCStPath GetResourcesFolder() override { return mResourcesLocation; }
    int GetResourceFilePath(const KCResKey& key, FM::KCStPath& out) override;
    int GetResourceFullPath(const KCResKey& key, FM::KCStPath& out) override;
    int EnumTypes(std::vector<KCFixedString<31>>& out) override;
    int EnumIDs(const KCFixedStringBase& type, std::vector<KCFixedString<31>>& out) override;
    bool IsModuleContainer() override { return false; }
    int ReadResource(const KCResKey& key, Utils::KCStMemObj& out) override;
    int LoadResRefData(SResRef& record) override;
    int WriteNewResource(SResRef& record) override { return UpdateStoredResource(record); }
    int UpdateStoredResource(SResRef& record) override;
    int RemoveResource(SResRef& record) override;

    /// 0, or -3005 when "resource_config.yaml" was present but not usable.
    int GetConfigurationError() const { return mConfigurationError; }

private:
    KCFixedString<15> ExtensionOf(const KCFixedStringBase& type) const;
    /// Finds the loose file of a resource (directly or through a redirection); 0, -3000,
    /// or -3008 (eRMInvalidResID) when the key or its redirection leads out of the bundle.
    /// defaultPath is always set (an empty path when it would lie outside the bundle).
    int LocateFile(const KCResKey& key, FM::KCStPath& file, FM::KCStPath& defaultPath) const;
    /// True when path lies inside the bundle folder (after its ".." were resolved).
    bool IsInBundle(const FM::KCStPath& path) const;
    /// The archive of a type in the bundle's Contents folder (an empty path when the type's
    /// name leads out of the bundle).
    FM::KCStPath ArchivePath(const KCFixedStringBase& type) const;
    // The entry named by the key (its id, with the type's extension) in the type's archive:
    // true when the archive exists and holds it; archive and entry are written either way.
    bool FindInArchive(const KCResKey& key, FM::KCStPath& archive, KCFixedString<255>& entry) const;
    /// The archive reader of a type, opened on first use; null when there is no archive.
    FM::KCStFileReadFromZip* ArchiveReader(const KCFixedStringBase& type);
    void ReadConfiguration();
    bool ReadYamlConfiguration(const FM::KCStPath& file);
    void ReadWordPairs(const FM::KCStPath& file, bool extensions);

    std::map<KCFixedString<31>, std::unique_ptr<FM::KCStFileReadFromZip>, KCFixedTextLess> mArchiveReaders;
    int mConfigurationError = eNoErr;
    // The bundle folder as the resources location's grandparent: every file the container
    // reads, writes or deletes lies inside it.
    FM::KCStPath mBundleRoot;
};

}  // namespace RM
KV_END_NAMESPACE
