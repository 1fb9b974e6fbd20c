// shell/graphics/KCNonSharedTextures.h: the per-context texture registry: every object
// that holds texture names of one OpenGL context that does not share textures registers
// with the registry of that context, so the context's owner can find all of them.
//
//     kvOGL::Draw::KCNonSharedTexturesMaster registry;
//     MyImage image(&registry);           // a KCNonSharedTexturesClient: registers itself
//     registry.ReleaseAllTextures();      // calls every client's ReleaseTextures
//
// Errors:  0, -1 (table full, client not found), -15 (the lock was not had in about a second).
// Threads: any thread; the slot table is guarded by the registry's spin lock, and
//          ReleaseTextures runs with it held (an override must not register or unregister).
// Owner:   the registry does not own its clients; clients unregister before it goes.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE
namespace kvOGL {
namespace Draw {

class KCNonSharedTexturesClient;

/// Trace lines to the standard output for level 1 and more (0 at load).
unsigned GetTraceTexturesLevel();
void SetTraceTexturesLevel(unsigned level);

class KCNonSharedTexturesMaster {
public:
    static constexpr size_t kCapacity = 16384;

    KCNonSharedTexturesMaster();
    virtual ~KCNonSharedTexturesMaster() = default;
    KCNonSharedTexturesMaster(const KCNonSharedTexturesMaster&) = delete;
    KCNonSharedTexturesMaster& operator=(const KCNonSharedTexturesMaster&) = delete;

    /// Register: the client into the lowest free slot; -1 when the table is full.
    int Register(KCNonSharedTexturesClient* client);
    /// Unregister: clears the client's slot; -1 when it is not registered.
    int Unregister(KCNonSharedTexturesClient* client);
    /// CountClients: occupied slots, or -1 when the lock cannot be had.
    int CountClients();
    /// TestLock: 0, or -1 when the lock cannot be had.
    int TestLock();
    /// ReleaseAllTextures: every client's ReleaseTextures in slot order.
    int ReleaseAllTextures();

    /// Lock / Unlock: the spin lock (Lock is false after about a second of trying).
    bool Lock();
    void Unlock();

private:
    std::atomic<int32_t> mLock{0};
    KCNonSharedTexturesClient* mSlots[kCapacity];
    KCNonSharedTexturesClient** mSlotsBegin = nullptr;
    KCNonSharedTexturesClient** mSlotsEnd = nullptr;
};

/// KCNonSharedTexturesClientOwner: holds the registry (null when textures are shared).
class KCNonSharedTexturesClientOwner {
public:
    explicit KCNonSharedTexturesClientOwner(KCNonSharedTexturesMaster* registry = nullptr) : mRegistry(registry) {}
    virtual ~KCNonSharedTexturesClientOwner() = default;
    KCNonSharedTexturesClientOwner(const KCNonSharedTexturesClientOwner&) = default;
    KCNonSharedTexturesClientOwner& operator=(const KCNonSharedTexturesClientOwner&) = default;
    KCNonSharedTexturesMaster* GetRegistry() const { return mRegistry; }

protected:
    KCNonSharedTexturesMaster* mRegistry = nullptr;
};

/// KCNonSharedTexturesClient: registers on construction, unregisters on destruction, and
/// keeps the texture names of its context.
class KCNonSharedTexturesClient : public KCNonSharedTexturesClientOwner {
public:
    explicit KCNonSharedTexturesClient(KCNonSharedTexturesMaster* registry = nullptr);
    KCNonSharedTexturesClient(const KCNonSharedTexturesClient& other);
    KCNonSharedTexturesClient& operator=(const KCNonSharedTexturesClient& other);
    ~KCNonSharedTexturesClient() override;

    /// ReleaseTextures: deletes this client's textures (nothing in the base); 0.
    virtual int ReleaseTextures() { return 0; }
    bool HasRegistry() const { return mRegistry != nullptr; }
    int ReleaseTexturesTraced();

    std::vector<uint32_t>& Textures() { return mTextures; }
    const std::vector<uint32_t>& Textures() const { return mTextures; }

protected:
    std::vector<uint32_t> mTextures;
};

}  // namespace Draw
}  // namespace kvOGL
KV_END_NAMESPACE
