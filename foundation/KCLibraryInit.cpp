// foundation/KCLibraryInit.cpp: the library's global mutex and the library-init guard.
#include "foundation/KCLibraryInit.h"

#include "foundation/Utils/KUInit.h"
#include "foundation/kvThread/ThreadMutexInited.h"

KV_BEGIN_NAMESPACE

namespace {

/// The library's global mutex. Its constructor is constant, so it exists (as a no-op
/// lock) even for a guard built by another unit's static initialiser before this one
/// runs; the initialiser below inits it when the module loads, and its destructor
/// frees the lock at exit.
kvThread::ThreadMutexInited gLibraryMutex;

struct InitLibraryMutex {
    InitLibraryMutex() { gLibraryMutex.init(); }
} gInitLibraryMutex;

constexpr uint64_t kInitUtilsFlag = 0x800;

}  // namespace

KCLibraryInit::KCLibraryInit(void* unused, uint64_t flags, const char* clientName) {
    mClientName.clear();
    mClientName.append(clientName);
    mUseCount = 0;
    Initialise(flags);
}

KCLibraryInit::~KCLibraryInit() { (void)Release(); }

void KCLibraryInit::Initialise(uint64_t flags) {
    kvThread::ThreadMutexInitedLocker lock(gLibraryMutex);
    if (mUseCount < 0) {
        mUseCount = 1;
    } else if (++mUseCount > 1) {
        return;
    }
    mFlags = flags;
    if (flags & kInitUtilsFlag)
        (void)Utils::Init(flags);
}

int KCLibraryInit::Release() {
    kvThread::ThreadMutexInitedLocker lock(gLibraryMutex);
    --mUseCount;
    return 0;
}

int KCLibraryInit::GetUseCount() const {
    kvThread::ThreadMutexInitedLocker lock(gLibraryMutex);
    return mUseCount;
}

KV_END_NAMESPACE
