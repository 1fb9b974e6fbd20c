// shell/graphics/KCNonSharedTextures.cpp: the per-context texture registry.
#include "shell/graphics/KCNonSharedTextures.h"

#include <chrono>
#include <iostream>
#include <thread>
#include <typeinfo>

#include "foundation/KTErrCodes.h"

KV_BEGIN_NAMESPACE
namespace kvOGL {
namespace Draw {

namespace {

// Trace level shared by every thread; it is read and swapped atomically, so tracing can be
// switched on while clients register elsewhere.
std::atomic<unsigned> gTraceTexturesLevel{0};

void Trace(const char* message) {
    if (gTraceTexturesLevel.load() >= 1) std::cout << message << std::endl;
}

// Prints the message and the address, and adds the dynamic type name only when typed is non-null;
// callers pass null where the client is being destroyed or its slot was not found.
void TraceClient(const char* message, const void* client, const KCNonSharedTexturesClient* typed) {
    if (gTraceTexturesLevel.load() < 1) return;
    std::cout << message << client;
    if (typed) std::cout << "[" << typeid(*typed).name() << "]";
    std::cout << std::endl;
}

}  // namespace

unsigned GetTraceTexturesLevel() {
    return gTraceTexturesLevel.load();
}

void SetTraceTexturesLevel(unsigned level) {
    // exchange hands back the old level in the same step, so the line is printed only on a real
    // change: 0 to 1 prints, 1 to 1 prints nothing.
    const unsigned old = gTraceTexturesLevel.exchange(level);
    if (old != level) std::cout << "Setting kTraceTexturesLevel from " << old << " to " << level << std::endl;
}

// ---- registry ----------------------------------------------------------------------------

KCNonSharedTexturesMaster::KCNonSharedTexturesMaster() : mSlotsBegin(mSlots), mSlotsEnd(mSlots + kCapacity) {
    // The slots are cleared whether or not the lock was had; a failed lock only changes the trace
    // line and skips Unlock, which would otherwise release a lock another thread holds.
    const bool locked = Lock();
    for (auto*& slot : mSlots) slot = nullptr;
    if (locked) {
        Unlock();
        Trace("KCNonSharedTexturesMaster created");
    } else {
        Trace("Lock failed");
    }
}

bool KCNonSharedTexturesMaster::Lock() {
    // 51 attempts with a 20 ms sleep after each of the first 50, so about 50 × 20 = 1000 ms pass
    // before giving up; the last attempt does not sleep.
    for (int attempt = 0; attempt < 51; ++attempt) {
        int32_t expected = 0;
        // Acquire here pairs with the release store in Unlock, so slot writes made by the previous
        // holder are seen by the next one.
        if (mLock.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return true;
        if (attempt < 50) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void KCNonSharedTexturesMaster::Unlock() {
    mLock.store(0, std::memory_order_release);
}

int KCNonSharedTexturesMaster::Register(KCNonSharedTexturesClient* client) {
    if (!Lock()) {
        Trace("Lock failed");
        return eTimeOut;
    }
    // The scan starts at the first slot, so the lowest free slot is taken; the same client
    // registered twice occupies two slots.
    for (auto** slot = mSlotsBegin; slot != mSlotsEnd; ++slot) {
        if (*slot == nullptr) {
            *slot = client;
            Unlock();
            // Tracing happens after Unlock, so console output does not lengthen the time the lock
            // is held.
            TraceClient("Registred a client ", client, client);
            return 0;
        }
    }
    Unlock();
    TraceClient("Not enough room to register a client ", client, nullptr);
    return eGenericErr;
}

int KCNonSharedTexturesMaster::Unregister(KCNonSharedTexturesClient* client) {
    if (!Lock()) {
        Trace("Lock failed");
        return eTimeOut;
    }
    // Only the first matching slot is cleared, so a client registered twice stays in the table
    // once.
    for (auto** slot = mSlotsBegin; slot != mSlotsEnd; ++slot) {
        if (*slot == client) {
            *slot = nullptr;
            Unlock();
            TraceClient("UnRegistred a client ", client, client);
            return 0;
        }
    }
    Unlock();
    TraceClient("Could not find client to unregister ", client, nullptr);
    return eGenericErr;
}

int KCNonSharedTexturesMaster::CountClients() {
    if (!Lock()) {
        Trace("Lock failed");
        // -1 rather than eTimeOut, so a caller can tell a failed lock from a count.
        return -1;
    }
    int count = 0;
    for (auto** slot = mSlotsBegin; slot != mSlotsEnd; ++slot)
        if (*slot) ++count;
    Unlock();
    return count;
}

int KCNonSharedTexturesMaster::TestLock() {
    if (!Lock()) {
        Trace("Lock failed");
        return -1;
    }
    Unlock();
    return 0;
}

int KCNonSharedTexturesMaster::ReleaseAllTextures() {
    if (!Lock()) {
        Trace("Lock failed");
        return eTimeOut;
    }
    int count = 0;
    // Each client's ReleaseTextures runs with the lock held; an override that called Register or
    // Unregister on this registry would spin for about a second and get eTimeOut.
    for (auto** slot = mSlotsBegin; slot != mSlotsEnd; ++slot) {
        if (*slot) {
            (*slot)->ReleaseTexturesTraced();
            ++count;
        }
    }
    Unlock();
    if (gTraceTexturesLevel.load() >= 1) std::cout << "ReleasedTextures from " << count << " clients" << std::endl;
    // 0 whatever the clients' ReleaseTextures returned; the count only feeds the trace.
    return 0;
}

// ---- clients -----------------------------------------------------------------------------

KCNonSharedTexturesClient::KCNonSharedTexturesClient(KCNonSharedTexturesMaster* registry)
    : KCNonSharedTexturesClientOwner(registry) {
    // The Register result is ignored: with a full table the client keeps mRegistry but has no
    // slot, and its later Unregister returns eGenericErr, also ignored.
    if (mRegistry) {
        TraceClient("Registering my self ", this, this);
        (void)mRegistry->Register(this);
    }
}

// A copy registers itself anew with the same registry; its texture list starts empty because only
// the registry is passed on.
KCNonSharedTexturesClient::KCNonSharedTexturesClient(const KCNonSharedTexturesClient& other)
    : KCNonSharedTexturesClient(other.mRegistry) {}

KCNonSharedTexturesClient& KCNonSharedTexturesClient::operator=(const KCNonSharedTexturesClient& other) {
    // Same registry means this object is already registered there, so nothing changes; texture
    // lists are not assigned in any case.
    if (this == &other || mRegistry == other.mRegistry) return *this;
    if (mRegistry) {
        TraceClient("UnRegistering my self ", this, this);
        (void)mRegistry->Unregister(this);
    }
    mRegistry = other.mRegistry;
    if (mRegistry) {
        TraceClient("Registering my self ", this, this);
        (void)mRegistry->Register(this);
    }
    return *this;
}

KCNonSharedTexturesClient::~KCNonSharedTexturesClient() {
    if (mRegistry) {
        // No type name here: during destruction the derived part is already gone, so typeid would
        // name only this class.
        TraceClient("UnRegistering my self ", this, nullptr);
        (void)mRegistry->Unregister(this);
    }
}

// ReleaseTextures is virtual, so the override of the most derived class runs after the trace.
int KCNonSharedTexturesClient::ReleaseTexturesTraced() {
    TraceClient("Releasing textures ", this, this);
    return ReleaseTextures();
}

}  // namespace Draw
}  // namespace kvOGL
KV_END_NAMESPACE
