// platform/Com.cpp: global blocks, data objects, file lists and drop-target registration.
#include "platform/Com.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/OleDrag.h"
#include "platform/Text.h"

namespace kvplat {

// Interface identifiers compared by value; QueryInterface below answers to kIidIUnknown and
// kIidIDataObject.
const Guid kIidIUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const Guid kIidIDropTarget{0x00000122, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const Guid kIidIDataObject{0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// An HGlobal is the address of one Block; the string's size stays fixed after GlobalAlloc, so
// GlobalLock's pointer stays valid until GlobalFree.
struct Block {
    std::string bytes;
    int locks = 0;
};

// targets maps a window handle, as an integer, to its drop target, holding one reference each;
// liveBlocks is atomic because the global-memory functions never take the mutex.
struct State {
    std::mutex mutex;
    std::unordered_map<uintptr_t, IDropTarget*> targets;  // guarded by mutex
    std::atomic<size_t> liveBlocks{0};
};

State& S() {
    static State* s = new State;
    return *s;
}

// Per-thread count of OleInitialize calls; RegisterDragDrop refuses on a thread where it is 0.
thread_local int tOleCount = 0;

// A read-only data object over fixed bytes per clipboard format number; the count starts at 1,
// which is the reference CreateDataObject hands to its caller.
class DataObject final : public IDataObject {
public:
    explicit DataObject(std::map<uint16_t, std::string> formats) : mFormats(std::move(formats)) {}
    HResult QueryInterface(const Guid& iid, void** out) override {
        if (!out)
            return kEPointer;
        if (iid == kIidIUnknown || iid == kIidIDataObject) {
            AddRef();
            *out = static_cast<IDataObject*>(this);
            return kSOk;
        }
        *out = nullptr;
        return kENoInterface;
    }
    uint32_t AddRef() override { return ++mCount; }
    // The decremented value is kept in n so that nothing of the object is read after delete this.
    uint32_t Release() override {
        uint32_t n = --mCount;
        if (n == 0)
            delete this;
        return n;
    }
    // Each call hands out a new block holding a copy of the format's bytes; with releaseOwner
    // null, the receiver owns it and ReleaseStgMedium frees it with GlobalFree.
    HResult GetData(const FormatEtc& format, StgMedium* medium) override {
        if (!medium)
            return kEPointer;
        HResult r = QueryGetData(format);
        if (r != kSOk)
            return r;
        const std::string& bytes = mFormats.at(format.format);
        HGlobal g = GlobalAlloc(kGMemMoveable, bytes.size());
        if (!g)
            return kEOutOfMemory;
        if (!bytes.empty()) {
            std::memcpy(GlobalLock(g), bytes.data(), bytes.size());
            GlobalUnlock(g);
        }
        medium->tymed = kTymedHGlobal;
        medium->global = g;
        medium->releaseOwner = nullptr;
        return kSOk;
    }
    HResult GetDataHere(const FormatEtc&, StgMedium*) override { return kEFail; }
    HResult GetCanonicalFormatEtc(const FormatEtc&, FormatEtc* out) override {
        if (out)
            out->targetDevice = nullptr;
        return kENotImpl;
    }
    HResult SetData(const FormatEtc&, StgMedium*, bool) override { return kENotImpl; }
    // Only the get direction is enumerated; formats come in ascending number order from the
    // std::map, each as content aspect, index -1, HGlobal.
    HResult EnumFormatEtc(uint32_t direction, IEnumFormatEtc** out) override {
        if (!out)
            return kEInvalidArg;
        *out = nullptr;
        if (direction != kDataDirGet)
            return kENotImpl;
        try {
            std::vector<FormatEtc> formats;
            for (const auto& [format, bytes] : mFormats)
                formats.push_back(FormatEtc{format, nullptr, kDvAspectContent, -1, kTymedHGlobal});
            return SHCreateStdEnumFmtEtc(static_cast<uint32_t>(formats.size()), formats.data(), out);
        } catch (const std::exception&) {
            return kEOutOfMemory;
        }
    }
    HResult DAdvise(const FormatEtc&, uint32_t, IUnknown*, uint32_t*) override { return kOleEAdviseNotSupported; }
    HResult DUnadvise(uint32_t) override { return kOleEAdviseNotSupported; }
    HResult EnumDAdvise(IUnknown**) override { return kOleEAdviseNotSupported; }
    // tymed is a bit mask, so a request allowing HGlobal among other media passes; the medium is
    // checked first, so a request wrong in both gets kDvETymed.
    HResult QueryGetData(const FormatEtc& format) override {
        if (!(format.tymed & kTymedHGlobal))
            return kDvETymed;
        if (format.aspect != kDvAspectContent || !mFormats.count(format.format))
            return kDvEFormatEtc;
        return kSOk;
    }

private:
    // A private destructor means only Release can destroy the object; deleting it or making one on
    // the stack does not compile outside the class.
    ~DataObject() = default;
    std::atomic<uint32_t> mCount{1};
    std::map<uint16_t, std::string> mFormats;
};

uintptr_t Key(WindowHandle h) { return reinterpret_cast<uintptr_t>(h); }

}  // namespace

// ----- global memory -----

HGlobal GlobalAlloc(uint32_t flags, size_t size) noexcept {
    (void)flags;  // every block starts zeroed
    // flags is ignored and size 0 is accepted; the live count rises only after both allocations
    // succeed, and a failed string allocation frees the Block.
    auto* b = new (std::nothrow) Block;
    if (!b)
        return nullptr;
    try {
        b->bytes.assign(size, '\0');
    } catch (const std::exception&) {
        delete b;
        return nullptr;
    }
    S().liveBlocks++;
    return b;
}

void* GlobalLock(HGlobal block) noexcept {
    if (!block)
        return nullptr;
    auto* b = static_cast<Block*>(block);
    b->locks++;
    return b->bytes.data();
}

// Returns whether the block is still locked: after two GlobalLock calls the first unlock returns
// true, the second false; an unlocked block stays at 0.
bool GlobalUnlock(HGlobal block) noexcept {
    if (!block)
        return false;
    auto* b = static_cast<Block*>(block);
    if (b->locks > 0)
        b->locks--;
    return b->locks > 0;
}

size_t GlobalSize(HGlobal block) noexcept { return block ? static_cast<Block*>(block)->bytes.size() : 0; }

// Frees the block whatever its lock count and returns null in every case, so h = GlobalFree(h)
// clears the caller's handle.
HGlobal GlobalFree(HGlobal block) noexcept {
    if (block) {
        delete static_cast<Block*>(block);
        S().liveBlocks--;
    }
    return nullptr;
}

size_t TestLiveGlobalBlocks() noexcept { return S().liveBlocks.load(); }

// A medium with releaseOwner hands its release to that object; otherwise an HGlobal block is
// freed. Resetting the medium afterwards makes a second call do nothing.
void ReleaseStgMedium(StgMedium* medium) noexcept {
    if (!medium)
        return;
    if (medium->releaseOwner)
        medium->releaseOwner->Release();
    else if (medium->tymed == kTymedHGlobal && medium->global)
        GlobalFree(medium->global);
    *medium = StgMedium{};
}

IDataObject* CreateDataObject(const std::vector<std::pair<uint16_t, std::string>>& formats) noexcept {
    try {
        // The map's range constructor keeps the first of duplicate format numbers: pairs (1, "a")
        // and (1, "b") leave format 1 as "a".
        std::map<uint16_t, std::string> m(formats.begin(), formats.end());
        return new DataObject(std::move(m));
    } catch (const std::exception&) {
        return nullptr;
    }
}

// ----- file lists -----

std::string MakeDropFiles(const std::vector<std::string>& windowsPaths) {
    // DROPFILES: offset of the names (20), point (0, 0), non-client flag, wide flag (1).
    std::string out(20, '\0');
    const uint32_t offset = 20, wide = 1;
    std::memcpy(out.data(), &offset, 4);
    std::memcpy(out.data() + 16, &wide, 4);
    auto put = [&out](char16_t c) { out.append(reinterpret_cast<const char*>(&c), 2); };
    // Each name is UTF-16 with its own 0, and one more 0 ends the list: the single name "C:\a"
    // gives 20 + 5 x 2 + 2 = 32 bytes, an empty list 22.
    for (const std::string& p : windowsPaths) {
        for (char16_t c : ToUtf16(p))
            put(c);
        put(0);
    }
    put(0);
    return out;
}

uint32_t DragQueryFile(const void* dropFiles, uint32_t index, char16_t* buffer, uint32_t size) noexcept {
    if (!dropFiles)
        return 0;
    // Fields are read with memcpy, so the buffer need not be aligned; byte 0 holds the names'
    // offset and byte 16 the wide flag, as MakeDropFiles writes them.
    const auto* base = static_cast<const unsigned char*>(dropFiles);
    uint32_t offset, wide;
    std::memcpy(&offset, base, 4);
    std::memcpy(&wide, base + 16, 4);
    if (!wide)
        return 0;  // names in the ANSI form are not made here
    const unsigned char* p = base + offset;
    auto at = [](const unsigned char* q) {
        char16_t c;
        std::memcpy(&c, q, 2);
        return c;
    };
    uint32_t n = 0;
    while (at(p) != 0) {
        const unsigned char* start = p;
        uint32_t len = 0;
        while (at(p) != 0) {
            p += 2;
            len++;
        }
        p += 2;
        // For names "ab" and "cde", index 1 with size 3 copies "cd" and returns 2; a null buffer
        // returns the full length 3 without the terminator.
        if (n == index) {
            if (!buffer)
                return len;
            if (size == 0)
                return 0;
            uint32_t copy = std::min(len, size - 1);
            std::memcpy(buffer, start, copy * 2);
            buffer[copy] = 0;
            return copy;
        }
        n++;
    }
    // Index 0xFFFFFFFF asks for the count (2 above); any other index past the last name gives 0.
    return index == 0xFFFFFFFFu ? n : 0;
}

// ----- OLE and drop targets -----

HResult OleInitialize(void*) noexcept { return tOleCount++ == 0 ? kSOk : kSFalse; }

// The count never goes below 0, so an unmatched call does nothing.
void OleUninitialize() noexcept {
    if (tOleCount > 0)
        tOleCount--;
}

HResult RegisterDragDrop(WindowHandle window, IDropTarget* target) noexcept {
    if (tOleCount == 0)
        return kCoENotInitialized;
    if (!target)
        return kEInvalidArg;
    if (!IsWindow(window))
        return kDragDropEInvalidHwnd;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        // Targets of windows that are gone are dropped without a call: their owners
        // revoke them before the window goes.
        for (auto it = S().targets.begin(); it != S().targets.end();)
            it = IsWindow(reinterpret_cast<WindowHandle>(it->first)) ? std::next(it) : S().targets.erase(it);
        // One target per window: a second registration is refused while the first stands.
        if (S().targets.count(Key(window)))
            return kDragDropEAlreadyRegistered;
        try {
            S().targets[Key(window)] = target;
        } catch (const std::exception&) {
            return kEOutOfMemory;
        }
    }
    target->AddRef();
    return kSOk;
}

HResult RevokeDragDrop(WindowHandle window) noexcept {
    IDropTarget* target = nullptr;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        auto it = S().targets.find(Key(window));
        if (it == S().targets.end())
            return kDragDropENotRegistered;
        target = it->second;
        S().targets.erase(it);
    }
    // Released after the lock is dropped, so the target's own code never runs while the mutex is
    // held.
    target->Release();
    return kSOk;
}

HResult CoLockObjectExternal(IUnknown* object, bool lock, bool) noexcept {
    if (!object)
        return kEInvalidArg;
    if (lock)
        object->AddRef();
    else
        object->Release();
    return kSOk;
}

// The returned target carries a reference of its own that the caller must Release; null when the
// window has none.
IDropTarget* AcquireDropTarget(WindowHandle window) noexcept {
    IDropTarget* target = nullptr;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        auto it = S().targets.find(Key(window));
        if (it == S().targets.end())
            return nullptr;
        target = it->second;
        target->AddRef();  // under the lock, so that a revoke cannot free it first
    }
    return target;
}

HResult DoDragDrop(WindowHandle window, IDataObject* data, const std::vector<DragStep>& steps,
                   std::vector<uint32_t>* effects) {
    IDropTarget* target = nullptr;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        auto it = S().targets.find(Key(window));
        if (it == S().targets.end() || !IsWindow(window))
            return kDragDropENotRegistered;
        target = it->second;
    }
    target->AddRef();
    HResult r = kSOk;
    bool entered = false;
    // The first Move, or one after a Leave or Drop, calls DragEnter, later Moves DragOver: Move,
    // Move, Drop calls DragEnter, DragOver, Drop and records three effects.
    for (const DragStep& step : steps) {
        // Each step offers copy, move and link; the target narrows effect, and Leave records none.
        uint32_t effect = kDropEffectCopy | kDropEffectMove | kDropEffectLink;
        switch (step.kind) {
        case DragStep::Move:
            r = entered ? target->DragOver(step.keyState, step.screen, &effect)
                        : target->DragEnter(data, step.keyState, step.screen, &effect);
            entered = true;
            break;
        case DragStep::Leave:
            r = target->DragLeave();
            effect = kDropEffectNone;
            entered = false;
            break;
        case DragStep::Drop:
            r = target->Drop(data, step.keyState, step.screen, &effect);
            entered = false;
            break;
        }
        if (effects)
            effects->push_back(effect);
    }
    target->Release();
    // The result of the last step; kSOk when steps is empty.
    return r;
}

}  // namespace kvplat
