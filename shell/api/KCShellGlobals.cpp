// shell/api/KCShellGlobals.cpp: the shell globals, the library-init record and the
// reference-counted library start and stop.
#include "shell/api/KCShellGlobals.h"

#include <cstring>
#include <locale>

#include <boost/filesystem/detail/utf8_codecvt_facet.hpp>
#include <boost/filesystem/path.hpp>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h"
#include "foundation/Utils/KUInit.h"
#include "foundation/kvThread/ThreadMutexInited.h"
#include "shell/graphics/KCOpenGLMaster.h"
#include "shell/library/KCFeatureFlagsScanner.h"
#include "shell/resources/KCResManager.h"
#include "shell/services/Redis/KCKorvelRedisReporter.h"

// Holds the shell's single globals object, the lock for the library-init record, and the counted
// start and stop of the library. InitializeShellLibrary and TerminateShellLibrary count callers
// under the globals' recursive mutex. They create one KCShellLibInit on the first start and
// destroy it at the last stop. That record in turn counts its own Init and Terminate calls under a
// separate lock and starts or stops the parts chosen by its flag word.
KV_BEGIN_NAMESPACE

// Load-time objects of this unit, in this order: the default component-map key, the
// globals, the library-start lock.
const KCFourCC kDefaultComponentMapKey("kppi");

namespace {

// It lives in an unnamed namespace, so other units reach it only through ShellGlobals() and the
// functions below.
KCShellGlobals gShellGlobals;

// The wrapper's constructor runs init() on the mutex when this unit's load-time objects are built,
// so Init and Terminate find it ready to lock.
struct LibInitLock {
    kvThread::ThreadMutexInited mutex;
    LibInitLock() { mutex.init(); }
};
LibInitLock gLibInitLock;

constexpr int kLibInitFlags = 0x1F20;
constexpr const char* kLibInitClientName = "KP_KPAPI_2";

}  // namespace

void SetDefaultHostInfo(KPAPIHostInfo& block) {
    // Zeroing first leaves every byte not written below at zero.
    std::memset(&block, 0, sizeof block);
    const int32_t version = 3;
    const uint64_t size = sizeof block;
    const uint32_t options = 0x1010000;
    auto* bytes = reinterpret_cast<unsigned char*>(&block);
    // The fields are written at byte offsets 0, 8 and 16 with memcpy, so the layout depends only
    // on those offsets; the size stored is the full sizeof of the block.
    std::memcpy(bytes + 0, &version, sizeof version);
    std::memcpy(bytes + 8, &size, sizeof size);
    std::memcpy(bytes + 16, &options, sizeof options);
}

KCShellGlobals::KCShellGlobals() {
    SetDefaultHostInfo(hostInfo);
    // The module that holds this object: the shell itself (what DllMain was given).
    module = kvplat::GetModuleHandleFromAddress(static_cast<const void*>(this));
}

KCShellGlobals::~KCShellGlobals() {
    // The Redis reporter and the library-init record go only with KP_KPAPI_1_TerminateDLL.
    affiliations.clear();
    categories.clear();
    componentMap.clear();
}

KCShellGlobals& ShellGlobals() { return gShellGlobals; }

// operator[] inserts an empty list for an unknown affiliation, so even a lookup can grow the map;
// std::map keeps the returned reference valid across later inserts.
KCKorvelComponentInfoList& ComponentMapFind(uint32_t affiliation) { return gShellGlobals.componentMap[affiliation]; }

// ---- the library-init record ----------------------------------------------------------

KCShellLibInit::KCShellLibInit(kvplat::ModuleHandle module, int flagWord, const char* name) : clientName(name) {
    // The constructor runs the first Init itself: startCount goes from 0 to 1, so a new record has
    // its parts started.
    Init(module, flagWord);
}

int KCShellLibInit::Init(kvplat::ModuleHandle module, int flagWord) {
    kvThread::ThreadMutexInitedLocker lock(&gLibInitLock.mutex);
    // The UTF-8 facet is imbued on every call, including calls that only raise the count.
    boost::filesystem::path::imbue(std::locale(std::locale(), new boost::filesystem::detail::utf8_codecvt_facet));
    // A negative count, left by more Terminate calls than Init calls, is reset to 1 so the parts
    // start again; otherwise only the step from 0 to 1 starts them. Example: 0 -> 1 starts, while
    // 1 -> 2 returns at once.
    if (startCount < 0) {
        startCount = 1;
    } else if (++startCount > 1) {
        return 0;
    }
    // The flag word of the starting call is kept and decides what Terminate stops; the flags of
    // later calls that only count are ignored.
    flags = flagWord;
    if (flags & 0x100) (void)RM::InitResourceManager(static_cast<uint64_t>(flags), clientName.c_str());
    if (flags & 0x400) (void)PluginViewManager::Initialize(module);
    if (flags & 0x200) (void)kvOGL::Config::KCOpenGLMaster::CreateMaster(static_cast<uint64_t>(flags));
    if (flags & 0x800) {
        (void)Utils::Init(static_cast<uint64_t>(flags));
        // The scanner is a local: it reads and publishes the feature flags and is gone when Init
        // returns.
        KCFeatureFlagsScanner featureFlags;
        (void)featureFlags.ReadAndPublish();
    }
    return 0;
}

void KCShellLibInit::Terminate() {
    kvThread::ThreadMutexInitedLocker lock(&gLibInitLock.mutex);
    // Only the step to exactly 0 stops the parts, and the count can go below zero, which the next
    // Init treats as a fresh start. The 0x800 part has no stop step here.
    if (--startCount != 0) return;
    if (flags & 0x100) (void)RM::TerminateResourceManager();
    if (flags & 0x200) (void)kvOGL::Config::KCOpenGLMaster::DestroyMaster();
    if (flags & 0x400) (void)PluginViewManager::Terminate();
}

// ---- library start and stop -------------------------------------------------------------

int InitializeShellLibrary() {
    KCShellGlobals& g = gShellGlobals;
    std::lock_guard<std::recursive_mutex> lock(g.mutex);
    // The record is made only when none exists, so a start while the count is above zero just
    // counts.
    if (g.refCount == 0 && !g.libInit) g.libInit = new KCShellLibInit(g.module, kLibInitFlags, kLibInitClientName);
    ++g.refCount;
    return 0;
}

int TerminateShellLibrary() {
    KCShellGlobals& g = gShellGlobals;
    std::lock_guard<std::recursive_mutex> lock(g.mutex);
    // An unbalanced stop leaves the count at zero: a later start must start the library.
    if (g.refCount == 0) return 0;
    // With the count at 3, two stops return here and the third does the teardown below.
    if (--g.refCount != 0) return 0;
    g.initialised = 0;
    g.floatingWindow = 0;
    g.categories.clear();
    // Deleting a null pointer does nothing, so a reporter that was never made needs no check.
    delete g.redisReporter;
    g.redisReporter = nullptr;
    if (g.libInit) {
        // Terminate runs before delete, while the record still holds the flag word that chooses
        // what to stop.
        g.libInit->Terminate();
        delete g.libInit;
        g.libInit = nullptr;
    }
    return 0;
}

KV_END_NAMESPACE
