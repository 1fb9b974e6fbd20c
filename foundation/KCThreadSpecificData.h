// foundation/KCThreadSpecificData.h: thread-local storage slots: one shared by every
// object built on a key, and one private to its object.
#pragma once

#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

/// KCThreadSpecificDataKey: one thread-local slot index, -1 until allocated. Shared by
/// every KCThreadSpecificGlobalData built on it; the slot lives as long as the process.
struct KCThreadSpecificDataKey {
    int index = -1;
};

/// KCThreadSpecificGlobalData: a thread's value in the slot of a shared key.
/// Errors:  when no slot can be allocated, the line "TlsAlloc is out of indexes" goes to
///          standard output and the object reads null and ignores writes.
/// Threads: GetData() and SetData() [any thread], each thread sees its own value. The
///          first objects on a key may be built in several threads at once: one slot is
///          kept, the others are freed.
/// Owner:   the key (not owned) keeps the slot; the destructor frees nothing.
class KCThreadSpecificGlobalData {
public:
    explicit KCThreadSpecificGlobalData(KCThreadSpecificDataKey* key);
    ~KCThreadSpecificGlobalData() = default;

    /// GetData: the calling thread's value; null when none was set or there is no slot.
    void* GetData() const;
    /// SetData: stores the calling thread's value (ignored when there is no slot).
    void SetData(void* data);

private:
    KCThreadSpecificDataKey* mKey;
};

/// KCThreadSpecificPrivateData: a thread-local slot of its own.
/// Errors:  when no slot can be allocated, the object silently reads null and ignores
///          writes; GetKey() then returns 0xFFFFFFFF.
/// Threads: GetData() and SetData() [any thread], each thread sees its own value. Build
///          and destroy it on the same thread: both clear that thread's value only.
/// Owner:   the object allocates its slot and frees it in its destructor; not copyable.
///          The destructor callback given to the constructor is neither kept nor called:
///          values left in other threads are theirs to free.
class KCThreadSpecificPrivateData {
public:
    explicit KCThreadSpecificPrivateData(void (*destructor)(void*));
    ~KCThreadSpecificPrivateData();
    KCThreadSpecificPrivateData(const KCThreadSpecificPrivateData&) = delete;
    KCThreadSpecificPrivateData& operator=(const KCThreadSpecificPrivateData&) = delete;

    /// GetData: the calling thread's value; null when none was set or there is no slot.
    void* GetData() const;
    /// SetData: stores the calling thread's value (ignored when there is no slot).
    void SetData(void* data);
    /// GetKey: the slot index.
    unsigned GetKey() const { return static_cast<unsigned>(mIndex); }

private:
    int mIndex = -1;
};

KV_END_NAMESPACE
