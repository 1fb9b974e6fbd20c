// shell/api/KCShellGlobals.h: the one library-wide state object of the shell module, the
// library-init record that starts and stops the parts of the library, and the
// reference-counted library start and stop behind KP_KPAPI_1_InitializeDLL and
// KP_KPAPI_1_TerminateDLL.
//
//     KCShellGlobals& g = ShellGlobals();
//     std::lock_guard lock(g.mutex);
//     InitializeShellLibrary();        // count 0 -> 1 starts the library
//
// Threads: the shell mutex (recursive) guards library start and stop, initialisation and
// scanning; the library-init lock is taken inside it, never the other way round. The
// component-list exports read the component map without a lock (the host does not scan
// meanwhile).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "KPAPIHostRecords.h"
#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "foundation/Utils/KCStMemObj.h"
#include "platform/Modules.h"
#include "shell/api/CategoryRecords.h"
#include "shell/api/KCInstanceMessaging.h"
#include "shell/scan/KCKorvelComponentInfo.h"
#include "shell/scan/KCKorvelComponentInfoList.h"

KV_BEGIN_NAMESPACE

class KCShellRedisReporter;

/// The default affiliation of the component-list exports.
extern const KCFourCC kDefaultComponentMapKey;

/// KCShellLibInit: starts, once per record, the resource manager (0x100), the plug-in view
/// manager (0x400), the OpenGL master context (0x200) and the library utilities with the
/// feature flags (0x800); stops them in the order resource manager, OpenGL master, view
/// manager.
/// Errors:  Init returns 0 (a part that fails to start is left down; the others start).
/// Threads: Init and Terminate under the library-init lock.
/// Owner:   the shell globals (created by the first start, deleted at the last stop).
class KCShellLibInit {
public:
    KCShellLibInit(kvplat::ModuleHandle module, int flags, const char* clientName);
    KCShellLibInit(const KCShellLibInit&) = delete;
    KCShellLibInit& operator=(const KCShellLibInit&) = delete;

    int Init(kvplat::ModuleHandle module, int flags);
    void Terminate();
    int GetStartCount() const { return startCount; }
    int GetFlags() const { return flags; }

private:
    int flags = 0;
    KCFixedString<255> clientName;
    int startCount = 0;
};

/// KCShellGlobals: the library-wide state (see the file comment).
struct KCShellGlobals {
    KCShellGlobals();
    ~KCShellGlobals();
    KCShellGlobals(const KCShellGlobals&) = delete;
    KCShellGlobals& operator=(const KCShellGlobals&) = delete;

    std::recursive_mutex mutex;
    kvplat::ModuleHandle module = nullptr;
    KCFixedString<31> versionText;
    KCFixedString<1023> scannedFolderText;
    std::map<uint32_t, KCKorvelComponentInfoList> componentMap;
    KCShellLibInit* libInit = nullptr;
    KCKorvelComponentInfo hostDescription;
    KPAPIHostInfo hostInfo{};
    CategoriesMap categories;
    KCShellRedisReporter* redisReporter = nullptr;
    uint8_t initialised = 0;
    uint8_t floatingWindow = 0;
    uint8_t primaryActive = 0;
    int refCount = 0;
    uint64_t configFlags = 0;
    std::vector<uint32_t> affiliations;
    /// The instance-messaging registry and its listener.
    KCInstanceMessaging messaging;
};

/// ShellGlobals: the module's globals, built at load time.
KCShellGlobals& ShellGlobals();

/// SetDefaultHostInfo: block := the defaults of the host information block (version 3,
/// size 832, 0x1010000 at offset 16, the rest zero).
void SetDefaultHostInfo(KPAPIHostInfo& block);

/// ComponentMapFind: the list of an affiliation, created empty when absent.
KCKorvelComponentInfoList& ComponentMapFind(uint32_t affiliation);

/// InitializeShellLibrary: count 0 starts the library (a new library-init record with the
/// module handle, 0x1F20 and "KP_KPAPI_2"); the count goes up by one. 0.
int InitializeShellLibrary();

/// TerminateShellLibrary: the count goes down by one, never below zero; on the step from
/// 1 to 0 the initialised and floating-window flags are cleared, the category map is
/// emptied, the Redis reporter deleted and the library-init record stopped and deleted. 0.
int TerminateShellLibrary();

KV_END_NAMESPACE
