// shell/resources/KCResManager.cpp: the registry of open containers, handle checks and
// locking, and the reference operations on a container's cache.
#include "shell/resources/KCResManager.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <utility>

#include "foundation/FM/Bundle.h"
#include "foundation/KCGuardedCall.h"
#include "foundation/KTErrCodes.h"
#include "foundation/KUTextUtils.h"
#include "shell/resources/KCResContainer.h"
#include "shell/resources/KCResContainer_dll.h"

KV_BEGIN_NAMESPACE
namespace RM {
namespace {

// The manager lock guards making and deleting the registry. Its constructor is constant,
// so it exists before any initialiser; it is inited when the module loads.
kvThread::ThreadMutexInited gManagerLock;
// The mutex is inited while the module's statics are set up, before any function here can take it.
[[maybe_unused]] const bool gManagerLockInited = (gManagerLock.init(), true);
// Made and cleared only under gManagerLock. Read without a lock by the getters that only report on
// it.
std::atomic<KCResManager*> gManager{nullptr};

// The reference records that are alive: a record enters when it is cached and leaves
// just before it is freed. Checked before a caller's record is touched, so that a record
// released meanwhile, or dropped with its container, is refused instead of read.
std::mutex& LiveMutex() {
    static std::mutex m;
    return m;
}
std::unordered_set<const SResRef*>& LiveRecords() {
    // The set is allocated and never deleted, so it stays usable for FreeRecord calls made while
    // other statics are being destroyed at exit.
    static auto* s = new std::unordered_set<const SResRef*>;
    return *s;
}
void MarkLive(const SResRef* r) {
    std::lock_guard<std::mutex> lock(LiveMutex());
    LiveRecords().insert(r);
}
bool IsLive(const SResRef* r) {
    std::lock_guard<std::mutex> lock(LiveMutex());
    return LiveRecords().count(r) != 0;
}

// Turns what a container operation throws into a code.
template <class F>
int Guarded(F&& f) {
    return GuardedCall(std::forward<F>(f), eMemNewFailed, eRMResNotFound);
}

// Pins: an operation pins its container while it holds the registry lock and then waits
// for the container's lock with the registry and manager locks released. A container that
// has left the registry is deleted only when its last pin is gone.
std::mutex& PinMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::condition_variable& PinsGone() {
    static auto* v = new std::condition_variable;
    return *v;
}
void Pin(KCResContainer_Base* c) {
    std::lock_guard<std::mutex> lock(PinMutex());
    // The pin count is guarded by PinMutex, not by the container's own lock, so it can change
    // while another thread holds that lock.
    ++c->mPins;
}
void Unpin(KCResContainer_Base* c) {
    std::lock_guard<std::mutex> lock(PinMutex());
    // Wakes every DeleteContainer that waits for this container's count to reach zero.
    if (--c->mPins == 0) PinsGone().notify_all();
}
void WaitUntilUnpinned(KCResContainer_Base* c) {
    std::unique_lock<std::mutex> lock(PinMutex());
    // The predicate is checked before the first wait and after each wake, so a container with no
    // pins returns at once.
    PinsGone().wait(lock, [c] { return c->mPins == 0; });
}

// Checks a container handle and pins it under the registry lock: 0 (pinned), -4003 or
// -3002.
int PinContainer(KCResContainer_Base* c) {
    if (!c) return eMemNullPointer;
    // Locks are taken in one order throughout, gManagerLock then the registry lock, and both are
    // dropped on return.
    kvThread::ThreadMutexInitedLocker manager(gManagerLock);
    KCResManager* registry = gManager.load();
    if (!registry) return eRMContainerNotFound;
    kvThread::ThreadMutexInitedLocker lock(registry->mLock);
    // The handle is checked against the registry before it is used. Pinning while both locks are
    // held means a concurrent close cannot delete the container between this check and the wait
    // for its lock.
    if (registry->mContainers.count(c) == 0) return eRMContainerNotFound;
    Pin(c);
    return eNoErr;
}

// Checks a container handle and obtains its lock: 0 (locked), -4003 or -3002. The lock
// is waited for with no other lock held.
int LockContainer(KCResContainer_Base* c) {
    const int error = PinContainer(c);
    if (error != eNoErr) return error;
    // The wait happens after PinContainer has dropped the registry locks. The pin alone keeps c
    // from being deleted meanwhile.
    c->mLock.obtain();
    return eNoErr;
}

void UnlockContainer(KCResContainer_Base* c) {
    // The lock is released before the pin, so DeleteContainer cannot delete c while its lock is
    // still held.
    c->mLock.release();
    Unpin(c);
}

// Checks a reference and obtains its container's lock: 0 (locked), -3004 for a null or
// dead record, -4003 for a record without container, -3002. No other lock is held while
// the container's lock is waited for.
int LockReference(SResRef* ref, KCResContainer_Base*& c) {
    if (!ref) return eRMInvalidResRef;
    {
        std::lock_guard<std::mutex> live(LiveMutex());
        if (LiveRecords().count(ref) == 0) return eRMInvalidResRef;
        // The container is read under LiveMutex. FreeRecord leaves the live set under the same
        // mutex before it deletes, so the record cannot be freed during this read.
        c = ref->container;
    }
    if (!c) return eMemNullPointer;
    const int error = LockContainer(c);
    // When the container cannot be locked, a record that is no longer live went with it, and the
    // caller gets -3004 rather than the container's error.
    if (error != eNoErr) return IsLive(ref) ? error : int(eRMInvalidResRef);  // gone with its container
    bool stillThere = false;
    {
        std::lock_guard<std::mutex> live(LiveMutex());
        // Checked again once the container is locked. The record may have been freed while this
        // thread waited, or its address reused by a record of another container.
        stillThere = LiveRecords().count(ref) != 0 && ref->container == c;
    }
    if (!stillThere) {  // freed by another thread before its container was locked
        UnlockContainer(c);
        return eRMInvalidResRef;
    }
    return eNoErr;
}

template <class F>
int OnContainer(KCResContainer_Base* c, F&& f) {
    const int error = LockContainer(c);
    if (error != eNoErr) return error;
    // f runs under the container's lock, and anything it throws becomes a code, so the unlock
    // below is always reached.
    const int result = Guarded([&]() -> int { return f(*c); });
    UnlockContainer(c);
    return result;
}

template <class F>
bool OnContainerBool(KCResContainer_Base* c, F&& f) {
    // A handle that cannot be locked reads as false, the same as a negative answer.
    if (LockContainer(c) != eNoErr) return false;
    bool answer = false;
    Guarded([&]() -> int {
        answer = f(*c);
        return 0;
    });
    UnlockContainer(c);
    return answer;
}

template <class F>
int OnReference(SResRef* ref, F&& f) {
    KCResContainer_Base* c = nullptr;
    const int error = LockReference(ref, c);
    if (error != eNoErr) return error;
    const int result = Guarded([&]() -> int { return f(*c, *ref); });
    UnlockContainer(c);
    return result;
}

// ---- reference operations, container locked

// A record made from a key; a key without converter gets the default one.
SResRef MakeRecord(const KCResKey& key) {
    SResRef record(key);
    if (!record.key.converter) record.key.converter = GetDefaultResConvert();
    return record;
}

SResRef* CacheRecord(KCResContainer_Base& c, SResRef&& temporary) {
    // The record lives on the heap and is owned by the cache. Every caller checks first that the
    // key is not cached, so operator[] never replaces an existing entry.
    auto* record = new SResRef(std::move(temporary));
    c.mCache[record->key] = record;
    MarkLive(record);
    return record;
}

bool IsCachedRecord(KCResContainer_Base& c, const SResRef& record) {
    auto it = c.mCache.find(record.key);
    // The address is compared as well as the key, so a record whose key now maps to another record
    // does not count as cached.
    return it != c.mCache.end() && it->second == &record;
}

int AcquireLocked(KCResContainer_Base& c, const KCResKey& key, SResRef** out, int flags) {
    auto it = c.mCache.find(key);
    if (it != c.mCache.end()) {
        // A cache hit only raises the use count: nothing is reloaded or converted, and the
        // caller's flags are not applied.
        ++it->second->count;
        *out = it->second;
        return eNoErr;
    }
    *out = nullptr;
    SResRef temporary = MakeRecord(key);
    if (flags & 2) temporary.flags |= eResRefCallerOption;
    int result = c.LoadResRefData(temporary);
    // On a load or convert failure the temporary record is destroyed on return, nothing is cached
    // and *out stays null.
    if (result != eNoErr) return result;
    temporary.count = 1;
    // The container is set before Convert, so the converter sees a complete record.
    temporary.container = &c;
    result = temporary.key.converter->Convert(temporary.data);
    if (result != eNoErr) return result;
    *out = CacheRecord(c, std::move(temporary));
    return eNoErr;
}

int ReleaseLocked(KCResContainer_Base& c, SResRef** variable) {
    SResRef* record = *variable;
    --record->count;
    // A record marked keep stays cached even at count 0. With count 2, a release leaves 1 and
    // returns at once.
    if (record->count != 0 || (record->flags & eResRefKeep)) return eNoErr;
    int result = record->key.converter->Release(record->data);
    // The parent is read before the record can be freed below.
    SResRef* parent = record->parent;
    if (IsCachedRecord(c, *record)) {
        c.mCache.erase(record->key);
        KCResContainer_Base::FreeRecord(record);
    } else {
        // A record that is not the cached one for its key is neither freed nor erased. The caller
        // still gets its variable set to null.
        result = eRMResRefNotFound;
    }
    *variable = nullptr;
    // A variant record holds one use of its untagged parent, taken in GetResourceDataIf. Freeing
    // the variant gives that use back, and this can cascade up. IsLive skips a parent that is
    // already freed.
    if (parent && IsLive(parent)) {
        SResRef* p = parent;
        (void)ReleaseLocked(c, &p);
    }
    return result;
}

int CreateLocked(KCResContainer_Base& c, const KCResKey& key, void* object, uint64_t size, SResRef** out,
                 int flags) {
    *out = nullptr;
    // A key that is already cached, or already stored in the container, gives eRMResExists before
    // anything is changed.
    if (c.mCache.count(key)) return eRMResExists;
    SResRef temporary = MakeRecord(key);
    if (c.HasResource(key)) return eRMResExists;
    temporary.data.mObject = object;
    temporary.data.mObjectSize = size;
    temporary.count = 1;
    temporary.flags = eResRefNew;
    (void)temporary.key.converter->ConvertBack(temporary.data);
    if (flags & 2) temporary.flags |= eResRefCallerOption;
    temporary.container = &c;
    *out = CacheRecord(c, std::move(temporary));
    return eNoErr;
}

int SetDataLocked(KCResContainer_Base& c, SResRef& record, void* object, uint64_t size) {
    if (!IsCachedRecord(c, record)) return eRMResNotFound;
    // Passing back the record's current object only updates its size. A different object makes the
    // converter release the old object and bytes first.
    if (object != record.data.mObject) {
        (void)record.key.converter->Release(record.data);
        record.data.mObject = object;
    }
    // Size and the modified flag are set even when nothing changed, so the next save writes the
    // record.
    record.data.mObjectSize = size;
    record.flags |= eResRefModified;
    return eNoErr;
}

// Writes, rewrites or deletes one record as its flags say; removed tells whether the
// resource was deleted (the caller then frees the record). A write or delete that fails
// leaves the record and its flags as they were, so that the change can be saved again.
int CommitLocked(KCResContainer_Base& c, SResRef& record, bool& removed) {
    int result = eNoErr;
    removed = false;
    if (record.flags & eResRefDeleted) {
        // Released first: a module container deletes by writing the emptied data.
        result = record.key.converter->Release(record.data);
        if (const int failed = c.RemoveResource(record); failed != eNoErr) return failed;
        // The count is zeroed because the caller frees a removed record whatever uses are still
        // out.
        record.count = 0;
        removed = true;
    } else if (record.flags & eResRefNew) {
        (void)record.key.converter->ConvertBack(record.data);
        result = c.WriteNewResource(record);
        if (result != eNoErr) return result;
    } else if (record.flags & eResRefModified) {
        (void)record.key.converter->ConvertBack(record.data);
        result = c.UpdateStoredResource(record);
        if (result != eNoErr) return result;
    }
    // After a successful commit every flag is cleared, eResRefKeep included.
    record.flags = 0;
    return result;
}

void DropRecord(KCResContainer_Base& c, SResRef* record) {
    if (IsCachedRecord(c, *record)) c.mCache.erase(record->key);
    KCResContainer_Base::FreeRecord(record);
}

bool IsModuleFileExtension(const KCFixedStringBase& extension) {
    // Matches without regard to case and only on the whole extension: "DLL" matches "dll", while
    // "dlls" fails because the extension still has characters left.
    for (const char* accepted : {"dll", "exe", "vst3", "dpm", "qpxplugin"}) {
        const char* a = extension.c_str();
        const char* b = accepted;
        for (; *a && *b && std::tolower(static_cast<unsigned char>(*a)) == *b; ++a, ++b) {
        }
        if (*a == 0 && *b == 0) return true;
    }
    return false;
}

// Waits until no other thread works on the container, then deletes it. The container has
// left the registry, so no new operation can reach it; called with no lock held.
void DeleteContainer(KCResContainer_Base* c) {
    // Called with no lock held, so operations still under way can finish and unpin. The destructor
    // then runs without the container's lock.
    WaitUntilUnpinned(c);
    delete c;
}

// Runs a hook of a container pinned by the caller under its lock, then unpins it.
template <class F>
void RunPinned(KCResContainer_Base* c, F&& f) {
    // The caller pinned c under the registry lock, so it cannot be deleted between that unlock and
    // this wait.
    c->mLock.obtain();
    Guarded([&]() -> int {
        f(*c);
        return 0;
    });
    UnlockContainer(c);
}

KCResContainer_Base* MakeContainer(const KCResContainerInfo& info) {
    // Any other kind gives null, which both open functions report as eMemNewFailed.
    switch (info.mKind) {
        case KCResContainerInfo::eBundleContainer:
            return new KCResContainer_Bundle(info);
        case KCResContainerInfo::eModuleContainer:
            return new KCResContainer_dll(info);
        default:
            return nullptr;
    }
}

// The open container with the description's resources location; registry locked.
KCResContainer_Base* FindOpen(KCResManager& registry, const FM::KCStPath& location) {
    // Containers are matched by resources location, so two paths that lead to the same location
    // share one container.
    for (KCResContainer_Base* c : registry.mContainers)
        if (c->mResourcesLocation == location) return c;
    return nullptr;
}

}  // namespace

void KCResContainer_Base::FreeRecord(SResRef* record) {
    {
        std::lock_guard<std::mutex> lock(LiveMutex());
        // The record leaves the live set before it is deleted, so any IsLive check made after this
        // sees it as dead.
        LiveRecords().erase(record);
    }
    delete record;
}

// ------------------------------------------------------------------ the registry

KCResManager::KCResManager(uint64_t flags, const char* clientName) : mClientName(clientName), mFlags(flags) {
    // The registry lock is inited here and uninited in the destructor.
    mLock.init();
}

KCResManager::~KCResManager() { mLock.uninit(); }

int InitResourceManager(uint64_t flags, const char* clientName) {
    kvThread::ThreadMutexInitedLocker manager(gManagerLock);
    // A second call while a manager exists does nothing and returns 0; the first call's flags and
    // client name stay.
    if (!gManager.load()) {
        auto* registry = new (std::nothrow) KCResManager(flags, clientName);
        if (!registry) return eMemNewFailed;
        registry->mInitialised = true;
        gManager.store(registry);
    }
    return eNoErr;
}

int TerminateResourceManager() {
    KCResManager* registry = nullptr;
    std::set<KCResContainer_Base*> containers;
    {
        kvThread::ThreadMutexInitedLocker manager(gManagerLock);
        registry = gManager.load();
        if (!registry) return eNoErr;
        {
            kvThread::ThreadMutexInitedLocker lock(registry->mLock);
            // The swap empties the registry under its lock, so every later lookup of a handle
            // fails.
            containers.swap(registry->mContainers);
            registry->mInitialised = false;
        }
        // Cleared while gManagerLock is still held: a PinContainer that starts after this finds no
        // manager and returns -3002.
        gManager.store(nullptr);
    }
    // Nothing can reach the registry or its containers any more; operations already under
    // way end before their container goes.
    for (KCResContainer_Base* c : containers) DeleteContainer(c);
    delete registry;
    return eNoErr;
}

KCResManager* GetResourceManager() { return gManager.load(); }

const char* GetResourceManagerName() {
    KCResManager* registry = gManager.load();
    return registry ? registry->mClientName.c_str() : nullptr;
}

int GetResourceManagerVerbosity() {
    KCResManager* registry = gManager.load();
    // Bit 0x20 of the flags gives verbosity 5; otherwise it is 0, as it is when no manager exists.
    return registry && (registry->mFlags & 0x20) ? 5 : 0;
}

int OpenResContainer(const FM::KCStPath& path, int writeable, KTResContainerRef* out, int flags) {
    if (!out) return eMemNullPointer;
    *out = nullptr;
    KCResContainer_Base* reopened = nullptr;  // pinned, its hook still to run
    // The locks live inside the lambda, so they are released before the reopen hook runs.
    const int result = [&]() -> int {
        kvThread::ThreadMutexInitedLocker manager(gManagerLock);
        KCResManager* registry = gManager.load();
        if (!registry) return eRMContainerNotFound;
        kvThread::ThreadMutexInitedLocker lock(registry->mLock);
        return Guarded([&]() -> int {
            const KCResContainerInfo info(path, flags, writeable);
            if (info.GetError() != eNoErr) return info.GetError();
            // A description of kind eNoContainer skips the lookup, and MakeContainer then gives
            // null, reported as eMemNewFailed.
            if (KCResContainer_Base* open = info.mKind != KCResContainerInfo::eNoContainer
                                                ? FindOpen(*registry, info.mResourcesLocation)
                                                : nullptr) {
                // A reopen raises the use count and pins the container, so its hook can run under
                // its own lock once the registry locks are released.
                ++open->mUseCount;
                Pin(open);
                reopened = open;
                *out = open;
                return eNoErr;
            }
            KCResContainer_Base* made = MakeContainer(info);
            if (!made) return eMemNewFailed;
            if (made->GetError() != eNoErr) {
                delete made;
                // A container whose constructor reports an error is deleted and reported as
                // eRMInvalidResContainer, whatever the error was.
                return eRMInvalidResContainer;
            }
            made->mUseCount = 1;
            made->mOwner = registry;
            registry->mContainers.insert(made);
            *out = made;
            return eNoErr;
        });
    }();
    // RunPinned takes the container's lock for the hook and drops the pin afterwards.
    if (reopened) RunPinned(reopened, [](KCResContainer_Base& b) { b.ReopenHook(); });
    return result;
}

int OpenResContainerFromModule(HINSTANCE module, KTResContainerRef* out, int flags) {
    if (!out) return eMemNullPointer;
    KCResContainer_Base* reopened = nullptr;  // pinned, its hook still to run
    const int result = [&]() -> int {
        kvThread::ThreadMutexInitedLocker manager(gManagerLock);
        KCResManager* registry = gManager.load();
        if (!registry) return eRMContainerNotFound;
        kvThread::ThreadMutexInitedLocker lock(registry->mLock);
        return Guarded([&]() -> int {
            const KCResContainerInfo info(module, flags);
            if (info.GetError() != eNoErr) return info.GetError();
            if (KCResContainer_Base* open = FindOpen(*registry, info.mResourcesLocation)) {
                ++open->mUseCount;
                Pin(open);
                reopened = open;
                *out = open;
                return eNoErr;
            }
            KCResContainer_Base* made = MakeContainer(info);
            if (!made) return eMemNewFailed;
            // Unlike the path version, the constructor's own error code is passed on.
            if (const int error = made->GetError(); error != eNoErr) {
                delete made;
                return error;
            }
            made->mUseCount = 1;
            made->mOwner = registry;
            registry->mContainers.insert(made);
            *out = made;
            return eNoErr;
        });
    }();
    if (reopened)
        RunPinned(reopened, [module](KCResContainer_Base& b) {
            // The module is recorded only when the container has none yet.
            if (!b.mModule) b.mModule = module;
            b.ReopenHook();
        });
    return result;
}

int CloseResContainer(KTResContainerRef* handleVariable) {
    KCResContainer_Base* doomed = nullptr;   // left the registry: deleted below
    KCResContainer_Base* stillUsed = nullptr;  // pinned, its hook still to run
    {
        kvThread::ThreadMutexInitedLocker manager(gManagerLock);
        // The caller's handle variable is set to null before any check of the registry, so it
        // reads null even when the call returns -3002.
        if (!handleVariable || !*handleVariable) return eMemNullPointer;
        KCResContainer_Base* c = *handleVariable;
        *handleVariable = nullptr;
        KCResManager* registry = gManager.load();
        if (!registry) return eRMContainerNotFound;
        kvThread::ThreadMutexInitedLocker lock(registry->mLock);
        if (registry->mContainers.count(c) == 0) return eRMContainerNotFound;
        // The last close takes the container out of the registry. It is deleted below, once no
        // lock is held.
        if (--c->mUseCount <= 0) {
            registry->mContainers.erase(c);
            doomed = c;
        } else {
            Pin(c);
            stillUsed = c;
        }
    }
    if (doomed) DeleteContainer(doomed);
    // The close hook runs only for a container that stays open, under its own lock.
    if (stillUsed) RunPinned(stillUsed, [](KCResContainer_Base& b) { b.CloseHook(); });
    return eNoErr;
}

int ReleaseResContainer(KTResContainerRef* handleVariable) { return CloseResContainer(handleVariable); }

bool IsValidResContainer(KTResContainerRef c) {
    kvThread::ThreadMutexInitedLocker manager(gManagerLock);
    KCResManager* registry = gManager.load();
    if (!registry || !c) return false;
    kvThread::ThreadMutexInitedLocker lock(registry->mLock);
    return registry->mContainers.count(c) != 0;
}

bool IsBundleResContainer(KTResContainerRef c) {
    return OnContainerBool(c, [](KCResContainer_Base& b) { return dynamic_cast<KCResContainer_Bundle*>(&b) != nullptr; });
}

// No lock is taken. A null handle counts as belonging to this manager.
bool IsResContainerOfThisManager(KTResContainerRef c) { return !c || c->mOwner == gManager.load(); }

KCResManager* GetResContainerOwner(KTResContainerRef c) { return c ? c->mOwner : nullptr; }

int IsResContainerPath(const FM::KCStPath& path, bool* out) {
    if (!out) return eMemNullPointer;
    *out = FM::IsExistingBundle(path) || (path.IsFile(false) && IsModuleFileExtension(path.GetExtension()));
    return eNoErr;
}

int GetResContainerUseCount(const FM::KCStPath& path) {
    kvThread::ThreadMutexInitedLocker manager(gManagerLock);
    KCResManager* registry = gManager.load();
    if (!registry) return 0;
    kvThread::ThreadMutexInitedLocker lock(registry->mLock);
    // The path is compared with the containers' resources locations.
    KCResContainer_Base* c = FindOpen(*registry, path);
    return c ? c->mUseCount : 0;
}

int GetResContainerUseCount(KTResContainerRef c) {
    // The use count belongs to the registry: read under its lock.
    if (!c) return 0;
    kvThread::ThreadMutexInitedLocker manager(gManagerLock);
    KCResManager* registry = gManager.load();
    if (!registry) return 0;
    kvThread::ThreadMutexInitedLocker lock(registry->mLock);
    // The handle is dereferenced only once it is found in the registry.
    return registry->mContainers.count(c) != 0 ? c->mUseCount : 0;
}

namespace {
// The open containers (all, or c alone), pinned, with their use counts, in the registry's
// order; taken under the registry lock.
std::vector<std::pair<KCResContainer_Base*, int>> PinOpenContainers(KTResContainerRef c) {
    std::vector<std::pair<KCResContainer_Base*, int>> pinned;
    kvThread::ThreadMutexInitedLocker manager(gManagerLock);
    KCResManager* registry = gManager.load();
    if (!registry) return pinned;
    kvThread::ThreadMutexInitedLocker lock(registry->mLock);
    for (KCResContainer_Base* open : registry->mContainers) {
        // A null handle selects every open container. Otherwise only c is pinned, and the loop
        // stops once it is found.
        if (c && open != c) continue;
        Pin(open);
        // The use count is taken now, under the registry lock, not when the container's lock is
        // later obtained.
        pinned.emplace_back(open, open->mUseCount);
        if (c) break;
    }
    return pinned;
}
}  // namespace

int GetResContainerStatistics(SResContainerStatistics* statistics, KTResContainerRef c) {
    if (!statistics) return eMemNullPointer;
    const auto pinned = PinOpenContainers(c);
    for (const auto& [open, useCount] : pinned) {
        open->mLock.obtain();
        // The counts are added to what the caller's structure already holds; nothing is reset.
        statistics->containers += 1;
        statistics->useCounts += static_cast<uint64_t>(useCount);
        statistics->cachedReferences += open->mCache.size();
        UnlockContainer(open);
    }
    // -4001-style refusal applies only when c is not open and the structure still counts no
    // containers: if the caller passed one already holding 3 containers, the result is 0.
    if (c && pinned.empty() && statistics->containers == 0) return eRMInvalidResContainer;
    return eNoErr;
}

void WaitForResContainers() {
    // Each container's lock is obtained and released in turn, with no registry lock held.
    for (const auto& [open, useCount] : PinOpenContainers(nullptr)) {
        // Obtaining each lock waits for whatever operation holds it to finish.
        open->mLock.obtain();
        UnlockContainer(open);
    }
}

int GetResContainerPath(KTResContainerRef c, FM::KCStPath& out) {
    return OnContainer(c, [&](KCResContainer_Base& b) -> int {
        out = b.GetContainerPath();
        return eNoErr;
    });
}

int GetResContainerResourcesFolder(KTResContainerRef c, FM::KCStPath& out) {
    return OnContainer(c, [&](KCResContainer_Base& b) -> int {
        out = b.GetResourcesFolder();
        return eNoErr;
    });
}

int GetResContainerModule(KTResContainerRef c, HINSTANCE* out) {
    if (!out) return eMemNullPointer;
    return OnContainer(c, [&](KCResContainer_Base& b) -> int { return b.GetContainerModule(*out); });
}

// ------------------------------------------------------------------ what a container holds

bool HasResource(KTResContainerRef c, const KCResKey& key) {
    return OnContainerBool(c, [&](KCResContainer_Base& b) { return b.HasResource(key); });
}

bool HasResourceType(KTResContainerRef c, const KCFixedStringBase& type) {
    return OnContainerBool(c, [&](KCResContainer_Base& b) { return b.HasResourceType(type); });
}

int GetResourceTypes(KTResContainerRef c, std::vector<KCFixedString<31>>& out) {
    return OnContainer(c, [&](KCResContainer_Base& b) -> int { return b.EnumTypes(out); });
}

int GetResourceNames(KTResContainerRef c, const KCFixedStringBase& type, std::vector<KCFixedString<31>>& out) {
    return OnContainer(c, [&](KCResContainer_Base& b) -> int { return b.EnumIDs(type, out); });
}

int GetResourceIDs(KTResContainerRef c, const KCFixedStringBase& type, std::vector<short>& out) {
    return OnContainer(c, [&](KCResContainer_Base& b) -> int {
        std::vector<KCFixedString<31>> names;
        const int error = b.EnumIDs(type, names);
        if (error != eNoErr) return error;
        int result = eNoErr;
        for (const auto& name : names) {
            short id = 0;
            // Every name adds an entry to out, which is not cleared first. The returned code is
            // that of the last conversion.
            result = KUAtoi(name.c_str(), id);
            out.push_back(id);
        }
        return result;
    });
}

int GetResourceFilePath(KTResContainerRef c, const KCResKey& key, FM::KCStPath& out) {
    return OnContainer(c, [&](KCResContainer_Base& b) -> int { return b.GetResourceFilePath(key, out); });
}

int GetResourceFullPath(KTResContainerRef c, const KCResKey& key, FM::KCStPath& out) {
    return OnContainer(c, [&](KCResContainer_Base& b) -> int { return b.GetResourceFullPath(key, out); });
}

int GetResourceFileTime(KTResContainerRef c, const KCResKey& key, long long* out) {
    FM::KCStPath file;
    const int result = OnContainer(c, [&](KCResContainer_Base& b) -> int { return b.GetResourceFilePath(key, file); });
    // The file time is read after the container is unlocked. out is optional.
    if (result == eNoErr && out) *out = file.GetFileLastWriteTime();
    return result;
}

int GetResourceLocation(KTResContainerRef c, const KCResKey& key, uint64_t* out) {
    if (!out) return eMemNullPointer;
    return OnContainer(c, [&](KCResContainer_Base& b) -> int { return b.GetResourceLocation(key, *out); });
}

int ReadResourceInto(KTResContainerRef c, const KCResKey& key, Utils::KCStMemObj& out) {
    return OnContainer(c, [&](KCResContainer_Base& b) -> int { return b.ReadResource(key, out); });
}

bool GetResourceAttribute(KTResContainerRef c, const KCResKey& key, const char* name, KCFixedStringBase& out) {
    return OnContainerBool(c, [&](KCResContainer_Base& b) {
        // A null name is looked up as the empty name.
        auto it = b.mAttributes.find(key.GetAttributeKey(name ? name : ""));
        if (it == b.mAttributes.end()) return false;
        out = it->second;
        return true;
    });
}

bool HasResourceAttribute(KTResContainerRef c, const KCResKey& key, const char* name) {
    return OnContainerBool(c, [&](KCResContainer_Base& b) {
        return b.mAttributes.count(key.GetAttributeKey(name ? name : "")) != 0;
    });
}

void SetResourceAttribute(KTResContainerRef c, const KCResKey& key, const char* name, const char* text) {
    OnContainer(c, [&](KCResContainer_Base& b) -> int {
        // A null text stores an empty one, cut to 127 characters. The lock's result is dropped, so
        // a bad handle changes nothing and reports nothing.
        b.mAttributes[key.GetAttributeKey(name ? name : "")] = KCFixedString<127>(text ? text : "");
        return eNoErr;
    });
}

// ------------------------------------------------------------------ references

int GetResRef(KTResContainerRef c, const KCResKey& key, SResRef** out, int flags) {
    if (!out) return eMemNullPointer;
    return OnContainer(c, [&](KCResContainer_Base& b) -> int { return AcquireLocked(b, key, out, flags); });
}

int GetResourceData(KTResContainerRef c, const KCResKey& key, SResRef** out, void** object, uint64_t* size,
                    int flags) {
    return GetResourceDataIf(c, key, out, object, size, flags, nullptr);
}

int GetResourceDataIf(KTResContainerRef c, const KCResKey& key, SResRef** out, void** object, uint64_t* size,
                      int flags, KTResRecordCheck accept) {
    if (!out || !object || !size) return eMemNullPointer;
    return OnContainer(c, [&](KCResContainer_Base& b) -> int {
        // When the check refuses a record, the use just taken is given back and *out is set to
        // null.
        auto give = [&](SResRef* record) -> int {
            if (accept) {
                if (const int refused = accept(*record); refused != eNoErr) {
                    (void)ReleaseLocked(b, &record);
                    *out = nullptr;
                    return refused;
                }
            }
            *out = record;
            *object = record->data.mObject;
            *size = record->data.mObjectSize;
            return eNoErr;
        };
        auto it = b.mCache.find(key);
        if (it != b.mCache.end()) {
            // A cached key, with or without a variant, only gains a use.
            ++it->second->count;
            return give(it->second);
        }
        SResRef* record = nullptr;
        if (key.variant.empty()) {
            const int result = AcquireLocked(b, key, &record, flags);
            if (result != eNoErr) return result;
            return give(record);
        }
        KCResKey untaggedKey(key);
        untaggedKey.variant.clear();
        SResRef* untagged = nullptr;
        // The untagged record gains a use. The variant keeps it as its parent and gives it back
        // when it is freed.
        int result = AcquireLocked(b, untaggedKey, &untagged, flags);
        if (result != eNoErr) return result;
        if (accept) {
            // A variant's converter takes the untagged object for what it expects: one of
            // another kind (cached by another caller) is never handed to it.
            if (const int refused = accept(*untagged); refused != eNoErr) {
                (void)ReleaseLocked(b, &untagged);
                *out = nullptr;
                return refused;
            }
        }
        // ConvertBack in CreateLocked turns the untagged object into the variant's object; for the
        // component converters it is a new reduced document.
        result = CreateLocked(b, key, untagged->data.mObject, untagged->data.mObjectSize, &record, flags);
        if (result != eNoErr) {
            // The use taken for the variant goes back.
            (void)ReleaseLocked(b, &untagged);
            *out = nullptr;
            return result;
        }
        // A converter whose ConvertBack kept the untagged object would leave two records
        // owning one object: the variant makes its own from the bytes it wrote instead.
        if (record->data.mObject == untagged->data.mObject && record->data.mObject != nullptr) {
            result = record->key.converter->Convert(record->data);
            if (result != eNoErr) {
                // The shared object is detached before Release, so the variant's converter cannot
                // free the untagged record's object.
                record->data.mObject = nullptr;
                record->data.mObjectSize = 0;
                (void)record->key.converter->Release(record->data);
                DropRecord(b, record);
                (void)ReleaseLocked(b, &untagged);
                *out = nullptr;
                return result;
            }
        }
        // Set last, so a variant that fails above is dropped without giving back its parent's use
        // twice.
        record->parent = untagged;
        return give(record);
    });
}

int FindResRef(KTResContainerRef c, const KCResKey& key, SResRef** out, std::shared_ptr<void>* shared) {
    if (!out) return eMemNullPointer;
    return OnContainer(c, [&](KCResContainer_Base& b) -> int {
        auto it = b.mCache.find(key);
        if (it == b.mCache.end()) return int(eRMResNotFound);
        ++it->second->count;
        *out = it->second;
        // The caller gets its own shared_ptr to the record's shared object.
        if (shared) *shared = it->second->data.mSharedObject;
        return int(eNoErr);
    });
}

// No use is taken, so the record returned may be freed by another thread at any time after the
// call.
bool PeekResRef(KTResContainerRef c, const KCResKey& key, SResRef** out) {
    if (out) *out = nullptr;
    return OnContainerBool(c, [&](KCResContainer_Base& b) {
        auto it = b.mCache.find(key);
        if (it == b.mCache.end()) return false;
        if (out) *out = it->second;
        return true;
    });
}

int ReleaseResRef(SResRef** refVariable) {
    if (!refVariable) return eMemNullPointer;
    // ReleaseLocked sets the caller's variable to null only when this release frees the record.
    return OnReference(*refVariable, [&](KCResContainer_Base& b, SResRef&) -> int { return ReleaseLocked(b, refVariable); });
}

int ReleaseResRefs(KTResContainerRef c, SResRef** refs, uint64_t count) {
    if (count == 0) return eNoErr;
    if (!refs) return eMemNullPointer;
    std::vector<uint64_t> elsewhere;  // references of other containers, released afterwards
    int result = OnContainer(c, [&](KCResContainer_Base& b) -> int {
        int last = eNoErr;
        for (uint64_t i = 0; i < count; ++i) {
            // A null or dead entry gives -3004 without stopping the loop. Only the last entry's
            // result is returned.
            if (!refs[i] || !IsLive(refs[i])) {
                last = eRMInvalidResRef;
            } else if (refs[i]->container != &b) {
                elsewhere.push_back(i);
                last = eNoErr;
            } else {
                last = ReleaseLocked(b, &refs[i]);
            }
        }
        return last;
    });
    // Taking another container's lock while this one is held could deadlock.
    for (uint64_t i : elsewhere) {
        const int r = ReleaseResRef(&refs[i]);
        // A reference of another container overrides the result only when it is the last entry:
        // with count 3 and refs[2] elsewhere, its release code is returned.
        if (i == count - 1) result = r;
    }
    return result;
}

int ReleaseAllResRefs(KTResContainerRef c) {
    return OnContainer(c, [](KCResContainer_Base& b) -> int {
        b.ReleaseAllRecords();
        return eNoErr;
    });
}

int KeepResRef(SResRef* ref) {
    // The flags word is changed by releases and commits under the container's lock: so is
    // the keep flag.
    return OnReference(ref, [&](KCResContainer_Base&, SResRef& r) -> int {
        // The keep flag lets the record stay cached when its count drops to 0.
        r.flags |= eResRefKeep;
        return eNoErr;
    });
}

int GetResRefData(SResRef* ref, void** out) {
    if (!out) return eMemNullPointer;
    return OnReference(ref, [&](KCResContainer_Base&, SResRef& r) -> int {
        *out = r.data.mObject;
        return eNoErr;
    });
}

int GetResRefSize(SResRef* ref, uint64_t* out) {
    if (!out) return eMemNullPointer;
    return OnReference(ref, [&](KCResContainer_Base&, SResRef& r) -> int {
        *out = r.data.mObjectSize;
        return eNoErr;
    });
}

int GetResRefKey(SResRef* ref, KCResKey& out) {
    return OnReference(ref, [&](KCResContainer_Base&, SResRef& r) -> int {
        out = r.key;
        return eNoErr;
    });
}

int CopyResRefData(SResRef* ref, Utils::KCStMemObj& out) {
    uint64_t size = 0;
    void* object = nullptr;
    int result = GetResRefSize(ref, &size);
    if (result == eNoErr) result = GetResRefData(ref, &object);
    if (result != eNoErr) return result;
    // A null object gives an empty copy, whatever the size.
    return out.Assign(object, object ? static_cast<size_t>(size) : 0);
}

int CreateResource(KTResContainerRef c, const KCResKey& key, void* object, uint64_t size, SResRef** out, int flags) {
    if (!out) return eMemNullPointer;
    *out = nullptr;
    return OnContainer(c, [&](KCResContainer_Base& b) -> int { return CreateLocked(b, key, object, size, out, flags); });
}

int CreateResourceFromCopy(KTResContainerRef c, const KCResKey& key, const void* bytes, uint64_t size, SResRef** out) {
    if (!out) return eMemNullPointer;
    Utils::KTPtr block = Utils::NewKTPtr(static_cast<size_t>(size));
    if (block && bytes) std::memcpy(block, bytes, static_cast<size_t>(size));
    const int result = OnContainer(c, [&](KCResContainer_Base& b) -> int {
        const int created = CreateLocked(b, key, block, size, out, 0);
        if (created != eNoErr) return created;
        // The default converter copied the block into the record's bytes: the bytes
        // become the object, and the block, which nothing would free, goes.
        KCResData& data = (*out)->data;
        // Every condition must hold: the creation kept this very block as the object, the type
        // name is the default converter's, and the bytes are a separate copy.
        if (block && data.mObject == block && std::strcmp(data.mTypeName.c_str(), "KCStMemeObj") == 0 &&
            data.mBytes.GetPtr() != block) {
            // Empty bytes leave the record with no object.
            data.mObject = data.mBytes.GetPtrSize() ? data.mBytes.GetPtr() : nullptr;
            Utils::DisposeKTPtr(block);
        }
        return eNoErr;
    });
    // On failure the block is freed here. On success it has either been freed above or stayed as
    // the record's object.
    if (result != eNoErr && block) Utils::DisposeKTPtr(block);
    return result;
}

int CreateResourceFromObject(KTResContainerRef c, const KCResKey& key, std::shared_ptr<void> object, SResRef** out,
                             int flags) {
    if (!out) return eMemNullPointer;
    *out = nullptr;
    return OnContainer(c, [&](KCResContainer_Base& b) -> int {
        if (b.mCache.count(key)) return int(eRMResExists);
        SResRef temporary = MakeRecord(key);
        if (b.HasResource(key)) return int(eRMResExists);
        temporary.data.mSharedObject = std::move(object);
        // No converter runs on this record: mObject stays null and the value lives only in
        // mSharedObject.
        temporary.data.mTypeName = "shared_ptr";
        temporary.count = 1;
        temporary.flags = eResRefNew | ((flags & 2) ? static_cast<int>(eResRefCallerOption) : 0);
        temporary.container = &b;
        *out = CacheRecord(b, std::move(temporary));
        return int(eNoErr);
    });
}

int PutResource(KTResContainerRef c, const KCResKey& key, void* object, uint64_t size, SResRef** out, int flags) {
    if (!out) return eMemNullPointer;
    *out = nullptr;
    return OnContainer(c, [&](KCResContainer_Base& b) -> int {
        auto it = b.mCache.find(key);
        if (it != b.mCache.end()) {
            // A cached key only has its data replaced; the caller's flags are not applied.
            const int result = SetDataLocked(b, *it->second, object, size);
            if (result == eNoErr) *out = it->second;
            return result;
        }
        if (b.HasResource(key)) {
            SResRef temporary = MakeRecord(key);
            temporary.data.mObject = object;
            temporary.data.mObjectSize = size;
            temporary.count = 1;
            // Stored but not cached: the record is marked modified, not new, so a save rewrites
            // the stored resource. ConvertBack waits for the commit.
            temporary.flags = eResRefModified | ((flags & 2) ? static_cast<int>(eResRefCallerOption) : 0);
            temporary.container = &b;
            *out = CacheRecord(b, std::move(temporary));
            return int(eNoErr);
        }
        // A key neither cached nor stored is created, as CreateResource does.
        return CreateLocked(b, key, object, size, out, flags);
    });
}

int SetResRefData(SResRef* ref, void* object, uint64_t size) {
    return OnReference(ref, [&](KCResContainer_Base& b, SResRef& r) -> int { return SetDataLocked(b, r, object, size); });
}

int DeleteResource(SResRef* ref) {
    return OnReference(ref, [&](KCResContainer_Base& b, SResRef& r) -> int {
        if (!IsCachedRecord(b, r)) return int(eRMResNotFound);
        // Only marks the record; the resource is deleted, and the record freed, at the next save
        // or commit.
        r.flags |= eResRefDeleted;
        return int(eNoErr);
    });
}

int SaveResContainer(KTResContainerRef c) {
    return OnContainer(c, [](KCResContainer_Base& b) -> int {
        std::vector<SResRef*> removedRecords;
        int firstFailure = eNoErr;  // of a record's write or delete
        if (!b.mCache.empty()) {
            // Commits run in batches: after every 30 records the update is closed and reopened.
            // With 65 records the batch is closed after 30 and 60, and for the last time after 65.
            int result = b.BeginUpdate();
            if (result != eNoErr) return result;
            int done = 0;
            for (auto& [key, record] : b.mCache) {
                bool removed = false;
                const int committed = CommitLocked(b, *record, removed);
                // Only the first failure is kept, and the loop goes on. A failed record keeps its
                // flags for the next save.
                if (committed != eNoErr && firstFailure == eNoErr) firstFailure = committed;
                if (removed) removedRecords.push_back(record);
                if (++done % 30 == 0) {
                    (void)b.EndUpdate();
                    (void)b.BeginUpdate();
                }
            }
            result = b.EndUpdate();
            if (result != eNoErr) return firstFailure != eNoErr ? firstFailure : result;
        }
        // CommitUpdates runs even when the cache is empty.
        const int result = b.CommitUpdates();
        // Removed records are freed only after the loop, because erasing them from mCache while it
        // is being iterated would invalidate the iteration.
        for (SResRef* record : removedRecords) DropRecord(b, record);
        return firstFailure != eNoErr ? firstFailure : result;
    });
}

int CommitResRef(SResRef* ref) {
    return OnReference(ref, [&](KCResContainer_Base& b, SResRef& r) -> int {
        if (!IsCachedRecord(b, r)) return int(eRMResNotFound);
        bool removed = false;
        int committed = eNoErr;
        // If BeginUpdate fails, nothing is committed, and the result is whatever CommitUpdates
        // returns.
        if (b.BeginUpdate() == eNoErr) {
            committed = CommitLocked(b, r, removed);
            (void)b.EndUpdate();
        }
        const int result = b.CommitUpdates();
        // The record is freed last, and r is not touched again.
        if (removed) DropRecord(b, &r);
        return committed != eNoErr ? committed : result;
    });
}

}  // namespace RM
KV_END_NAMESPACE
