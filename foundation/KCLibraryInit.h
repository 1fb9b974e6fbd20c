// foundation/KCLibraryInit.h: the library-init guard through which a program announces
// itself with a client name and its initialisation flags.
#pragma once
#include <cstdint>

#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

/// KCLibraryInit: counts its uses under the library's global mutex; its first use stores
/// the flags and, when flag 0x800 is set, hands the whole word to Utils::Init, where
/// Utils::GetInitFlags() answers it for the rest of the process.
/// Errors:  none.
/// Threads: [any thread]; the count and the first-use work run under the library's
///          global mutex, so guards made in several threads at once serialise there.
/// Locks:   the library's global mutex (a kvThread::ThreadMutexInited, inited when the
///          module loads) guards mUseCount.
/// Owner:   the program that announces itself; releasing (Release() or the destructor,
///          each lowers the count by 1) undoes nothing.
class KCLibraryInit {
public:
    /// KCLibraryInit: unused is not used by this build; clientName may be null (the name
    /// stays empty) and is cut at 255 characters.
    KCLibraryInit(void* unused, uint64_t flags, const char* clientName);
    ~KCLibraryInit();
    KCLibraryInit(const KCLibraryInit&) = delete;
    KCLibraryInit& operator=(const KCLibraryInit&) = delete;

    /// Release: lowers the use count by 1 and returns 0.
    int Release();

    uint64_t GetFlags() const { return mFlags; }
    const KCFixedString<255>& GetClientName() const { return mClientName; }
    /// GetUseCount: the use count, read under the global mutex.
    int GetUseCount() const;

private:
    void Initialise(uint64_t flags);

    uint64_t mFlags = 0;
    KCFixedString<255> mClientName;
    int mUseCount = 0;  // guarded by the library's global mutex
};

KV_END_NAMESPACE
