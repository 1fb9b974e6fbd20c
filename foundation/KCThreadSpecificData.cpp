// foundation/KCThreadSpecificData.cpp: the thread-local slots over the platform layer's
// TLS indexes.
#include "foundation/KCThreadSpecificData.h"

#include <atomic>
#include <cstdio>

#include "platform/Errors.h"
#include "platform/Threads.h"

KV_BEGIN_NAMESPACE

namespace {

// Turns the platform's out-of-indexes answer into -1, the same "no slot" value that keys and
// private objects hold, so callers test for one value only.
int AllocIndex() {
    uint32_t index = kvplat::TlsAlloc();
    return index == kvplat::kTlsOutOfIndexes ? -1 : static_cast<int>(index);
}

}  // namespace

KCThreadSpecificGlobalData::KCThreadSpecificGlobalData(KCThreadSpecificDataKey* key) : mKey(key) {
    if (mKey == nullptr)
        return;
    // The key's plain int is read and published through atomic_ref, so objects built on one key in
    // several threads need no lock; an index already set means another object allocated the slot,
    // and this one reuses it.
    std::atomic_ref<int> index(mKey->index);
    if (index.load() != -1)
        return;
    int mine = AllocIndex();
    if (mine == -1) {
        std::fputs("TlsAlloc is out of indexes\n", stdout);
        std::fflush(stdout);
        return;
    }
    // Two first objects on one key may race here: the first to store its slot wins and
    // the other frees its own, so every object on the key shares one slot.
    int expected = -1;
    if (!index.compare_exchange_strong(expected, mine))
        kvplat::TlsFree(static_cast<uint32_t>(mine));
}

void* KCThreadSpecificGlobalData::GetData() const {
    if (mKey == nullptr)
        return nullptr;
    // This load pairs with the constructor's compare-exchange, so a thread sees either -1 or the
    // slot that won.
    int index = std::atomic_ref<int>(mKey->index).load();
    return index == -1 ? nullptr : kvplat::TlsGetValue(static_cast<uint32_t>(index));
}

void KCThreadSpecificGlobalData::SetData(void* data) {
    if (mKey == nullptr)
        return;
    int index = std::atomic_ref<int>(mKey->index).load();
    if (index != -1)
        kvplat::TlsSetValue(static_cast<uint32_t>(index), data);
}

// The destructor argument is dropped. Only the calling thread's value is set to null here.
KCThreadSpecificPrivateData::KCThreadSpecificPrivateData(void (*destructor)(void*)) : mIndex(AllocIndex()) {
    if (mIndex != -1)
        kvplat::TlsSetValue(static_cast<uint32_t>(mIndex), nullptr);
}

// Only this thread's value is cleared before the slot is freed, and -1 makes later calls do
// nothing.
KCThreadSpecificPrivateData::~KCThreadSpecificPrivateData() {
    if (mIndex == -1)
        return;
    kvplat::TlsSetValue(static_cast<uint32_t>(mIndex), nullptr);
    kvplat::TlsFree(static_cast<uint32_t>(mIndex));
    mIndex = -1;
}

void* KCThreadSpecificPrivateData::GetData() const {
    if (mIndex == -1)
        return nullptr;
    // The error is cleared first so that a stored null can be told from a failed read; any error
    // reads as null.
    kvplat::SetLastError(0);
    void* value = kvplat::TlsGetValue(static_cast<uint32_t>(mIndex));
    return kvplat::GetLastError() != 0 ? nullptr : value;
}

void KCThreadSpecificPrivateData::SetData(void* data) {
    if (mIndex != -1)
        kvplat::TlsSetValue(static_cast<uint32_t>(mIndex), data);
}

KV_END_NAMESPACE
