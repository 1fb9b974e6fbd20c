// shell/resources/KCResManager.h: the process's registry of open resource containers and
// the RM:: functions through which everything opens containers and acquires, changes,
// saves and releases resources.
//
// A container handle is the address of an open container; callers treat it as opaque
// and every function checks it against the registry: a null handle gives -4003
// (eMemNullPointer), a handle that is not an open container -3002
// (eRMContainerNotFound); bool functions answer false. A reference is checked the same
// way: null -3004 (eRMInvalidResRef), a record that is no longer alive (released, or
// dropped with its container or the registry) -3004 as well, never touched.
//
// Threads: [any thread].
// Locks:   the manager lock (making and deleting the registry) -> the registry lock (the
//          set of open containers) -> one lock per container (its cache, tables, files),
//          all recursive. A function holds the manager and registry locks only while it
//          checks a handle and pins the container (a pinned container is not deleted); it
//          waits for the container's lock after releasing them, so a slow operation on one
//          container never holds up callers of another. The container's work runs under
//          its own lock alone. Leaf mutexes guard the set of live reference records and
//          the pins; neither is held while another lock is taken.
// Owner:   the registry owns the containers, each container its reference records; every
//          RM::GetResRef or RM::GetResourceData is matched by one RM::ReleaseResRef.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "foundation/FM/KCStPath.h"
#include "foundation/KCFixedString.h"
#include "foundation/RM/KCResKey.h"
#include "foundation/Utils/KCBundle.h"
#include "foundation/Utils/KCStMemObj.h"
#include "foundation/kvThread/ThreadMutexInited.h"
#include "shell/resources/SResRef.h"

KV_BEGIN_NAMESPACE
namespace RM {

class KCResContainer_Base;
using KTResContainerRef = KCResContainer_Base*;
using HINSTANCE = KTNativeDLLRefType*;

/// KCResManager: the registry: the client's name and flags and the open containers.
/// Threads: reached only through the RM:: functions.
/// Locks:   mLock guards mContainers and every container's use count.
/// Owner:   made by RM::InitResourceManager, deleted by RM::TerminateResourceManager.
class KCResManager {
public:
    KCResManager(uint64_t flags, const char* clientName);
    ~KCResManager();
    KCResManager(const KCResManager&) = delete;
    KCResManager& operator=(const KCResManager&) = delete;

    KCFixedString<255> mClientName;
    std::set<KCResContainer_Base*> mContainers;  // guarded by mLock; owned
    kvThread::ThreadMutexInited mLock;
    bool mInitialised = false;
    uint64_t mFlags = 0;
};

/// Statistics of open containers (RM::GetResContainerStatistics adds to it).
struct SResContainerStatistics {
    uint64_t containers = 0;
    uint64_t useCounts = 0;
    uint64_t cachedReferences = 0;
};

// ---- the registry and containers

/// Makes the registry unless there is one; 0 either way.
int InitResourceManager(uint64_t flags, const char* clientName);
/// Deletes every open container (whatever its use count) and the registry; 0.
int TerminateResourceManager();
KCResManager* GetResourceManager();
/// The client name while a registry exists, else null.
const char* GetResourceManagerName();
/// 5 when the registry's flags hold 0x20, else 0.
int GetResourceManagerVerbosity();

/// Opens the container of a bundle or module file, or re-uses the open one with the same
/// resources location (one more use). out is null on failure: -3006 no container kind,
/// -4001 a bundle path with flags 2, -3005 a container that could not be built.
int OpenResContainer(const FM::KCStPath& path, int writeable, KTResContainerRef* out, int flags);
/// The same for a loaded module: its bundle, or with flags 2 the module file itself. out
/// is unchanged on failure, whose code is the container's own.
int OpenResContainerFromModule(HINSTANCE module, KTResContainerRef* out, int flags);
/// Drops one use (the container is deleted at 0); the variable becomes null. -4003 for a
/// variable holding null, -3002 for a handle that is not open.
int CloseResContainer(KTResContainerRef* handleVariable);
int ReleaseResContainer(KTResContainerRef* handleVariable);
bool IsValidResContainer(KTResContainerRef c);
bool IsBundleResContainer(KTResContainerRef c);
/// True for null, or when the container's owner is the registry; no lock, no check.
bool IsResContainerOfThisManager(KTResContainerRef c);
/// The container's owner; the handle is not checked.
KCResManager* GetResContainerOwner(KTResContainerRef c);
int IsResContainerPath(const FM::KCStPath& path, bool* out);
/// The use count of the open container whose resources location is path; 0 when none.
int GetResContainerUseCount(const FM::KCStPath& path);
int GetResContainerUseCount(KTResContainerRef c);
int GetResContainerStatistics(SResContainerStatistics* statistics, KTResContainerRef c);
/// Returns once every container operation running in another thread has ended.
void WaitForResContainers();
int GetResContainerPath(KTResContainerRef c, FM::KCStPath& out);
int GetResContainerResourcesFolder(KTResContainerRef c, FM::KCStPath& out);
int GetResContainerModule(KTResContainerRef c, HINSTANCE* out);

// ---- what a container holds

bool HasResource(KTResContainerRef c, const KCResKey& key);
bool HasResourceType(KTResContainerRef c, const KCFixedStringBase& type);
int GetResourceTypes(KTResContainerRef c, std::vector<KCFixedString<31>>& out);
int GetResourceNames(KTResContainerRef c, const KCFixedStringBase& type, std::vector<KCFixedString<31>>& out);
int GetResourceIDs(KTResContainerRef c, const KCFixedStringBase& type, std::vector<short>& out);
int GetResourceFilePath(KTResContainerRef c, const KCResKey& key, FM::KCStPath& out);
int GetResourceFullPath(KTResContainerRef c, const KCResKey& key, FM::KCStPath& out);
int GetResourceFileTime(KTResContainerRef c, const KCResKey& key, long long* out);
int GetResourceLocation(KTResContainerRef c, const KCResKey& key, uint64_t* out);
int ReadResourceInto(KTResContainerRef c, const KCResKey& key, Utils::KCStMemObj& out);
bool GetResourceAttribute(KTResContainerRef c, const KCResKey& key, const char* name, KCFixedStringBase& out);
bool HasResourceAttribute(KTResContainerRef c, const KCResKey& key, const char* name);
void SetResourceAttribute(KTResContainerRef c, const KCResKey& key, const char* name, const char* text);

// ---- references

/// The cached record (count + 1), or the resource loaded and converted by the key's
/// converter and cached with count 1. On failure out is null and nothing is cached.
int GetResRef(KTResContainerRef c, const KCResKey& key, SResRef** out, int flags);
/// As GetResRef, with the record's object and size; a key with a variant is derived from
/// the untagged resource through the variant converter's ConvertBack.
int GetResourceData(KTResContainerRef c, const KCResKey& key, SResRef** out, void** object, uint64_t* size,
                    int flags);
/// A test of a record made under the container's lock: 0 to accept it, else the code
/// that says why not.
using KTResRecordCheck = int (*)(const SResRef& record);
/// As GetResourceData, with accept applied under the container's lock to the untagged
/// record a variant would be derived from (a refused one is not derived from) and to the
/// record handed out (a refused one is released again). On a refusal out is null and the
/// result is accept's code. A null accept accepts every record.
int GetResourceDataIf(KTResContainerRef c, const KCResKey& key, SResRef** out, void** object, uint64_t* size,
                      int flags, KTResRecordCheck accept);
/// The cached record only (count + 1) and its shared object; -3000 when not cached.
int FindResRef(KTResContainerRef c, const KCResKey& key, SResRef** out, std::shared_ptr<void>* shared);
/// The cached record without counting; false and null when not cached.
bool PeekResRef(KTResContainerRef c, const KCResKey& key, SResRef** out);
/// Count - 1; at 0 (unless kept) the converter's Release, the record freed, the variable
/// null, and a variant's parent released too.
int ReleaseResRef(SResRef** refVariable);
int ReleaseResRefs(KTResContainerRef c, SResRef** refs, uint64_t count);
int ReleaseAllResRefs(KTResContainerRef c);
/// Sets eResRefKeep under the container's lock.
int KeepResRef(SResRef* ref);
int GetResRefData(SResRef* ref, void** out);
int GetResRefSize(SResRef* ref, uint64_t* out);
int GetResRefKey(SResRef* ref, KCResKey& out);
int CopyResRefData(SResRef* ref, Utils::KCStMemObj& out);
int CreateResource(KTResContainerRef c, const KCResKey& key, void* object, uint64_t size, SResRef** out, int flags);
int CreateResourceFromCopy(KTResContainerRef c, const KCResKey& key, const void* bytes, uint64_t size, SResRef** out);
int CreateResourceFromObject(KTResContainerRef c, const KCResKey& key, std::shared_ptr<void> object, SResRef** out,
                             int flags);
int PutResource(KTResContainerRef c, const KCResKey& key, void* object, uint64_t size, SResRef** out, int flags);
int SetResRefData(SResRef* ref, void* object, uint64_t size);
int DeleteResource(SResRef* ref);
/// Writes every pending change. The result is the first failure of a record's write or
/// delete (the other records are still written), else the update slots' result; a record
/// whose write or delete failed keeps its pending flags, so nothing is lost silently.
int SaveResContainer(KTResContainerRef c);
/// The same for one record.
int CommitResRef(SResRef* ref);

}  // namespace RM
KV_END_NAMESPACE
