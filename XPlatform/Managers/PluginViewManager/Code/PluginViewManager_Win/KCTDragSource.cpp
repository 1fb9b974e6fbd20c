// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCTDragSource.cpp: the
// drag source's COM objects and the drag of a file path.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCTDragSource.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/Text.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

namespace {

// A copy of a target-device record (its first four bytes are its size) in task memory.
void* CopyTargetDevice(const void* device) {
    // Reads the record's own size from its first four bytes and copies that many bytes; a size
    // below four is raised to four, so a record whose size field says 2 is copied as 4 bytes. Null
    // in gives null out, and a failed allocation also gives null.
    if (!device)
        return nullptr;
    uint32_t size = 0;
    std::memcpy(&size, device, sizeof size);
    if (size < sizeof size)
        size = sizeof size;
    void* copy = kvplat::CoTaskMemAlloc(size);
    if (copy)
        std::memcpy(copy, device, size);
    return copy;
}

// Shared QueryInterface for the three COM classes: self must already be cast to the interface, so
// *out receives that interface's address. It answers only IUnknown and the one identifier passed
// as own, adding a reference on success.
template <typename T>
HRESULT Answer(T* self, const kvplat::Guid& iid, const kvplat::Guid& own, void** out) {
    if (!out)
        return kvplat::kEPointer;
    if (iid == kvplat::kIidIUnknown || iid == own) {
        self->AddRef();
        *out = self;
        return kvplat::kSOk;
    }
    *out = nullptr;
    return kvplat::kENoInterface;
}

}  // namespace

// ---- data object ----------------------------------------------------------------------------

KCTDataObject::~KCTDataObject() {
    // Only the arrays are deleted; the global blocks inside the stored media stay with whoever
    // made them.
    delete[] mFormats;
    delete[] mMedia;
}

HRESULT KCTDataObject::QueryInterface(const kvplat::Guid& iid, void** out) {
    return Answer(static_cast<kvplat::IDataObject*>(this), iid, kvplat::kIidIDataObject, out);
}
uint32_t KCTDataObject::AddRef() { return ++mRefCount; }
uint32_t KCTDataObject::Release() {
    uint32_t n = --mRefCount;
    if (n == 0)
        delete this;
    return n;
}

// Format and aspect must match exactly, while the storage medium only needs one shared bit. For
// example, a stored HGlobal entry matches a request offering HGlobal or stream. The first match
// wins, and -1 means none.
int KCTDataObject::Find(const FORMATETC& format) const {
    for (uint32_t i = 0; i < mCount; ++i)
        if (mFormats[i].format == format.format && mFormats[i].aspect == format.aspect &&
            (mFormats[i].tymed & format.tymed) != 0)
            return static_cast<int>(i);
    return -1;
}

// The medium is reset before the medium check, so a refused non-HGlobal request still leaves it
// with null handles. Each call hands out a fresh fixed block copied from the stored one. The null
// release owner tells the receiver to free that copy itself.
HRESULT KCTDataObject::GetData(const FORMATETC& format, STGMEDIUM* medium) {
    if (!medium)
        return kvplat::kEInvalidArg;
    const int i = Find(format);
    if (i < 0)
        return kvplat::kDvEFormatEtc;
    medium->tymed = mFormats[i].tymed;
    medium->releaseOwner = nullptr;
    medium->global = nullptr;
    if (mFormats[i].tymed != kvplat::kTymedHGlobal)
        return kvplat::kDvEFormatEtc;
    const kvplat::HGlobal stored = mMedia[i].global;
    // GlobalSize gives the block's real size, which can exceed what was asked for; the whole block
    // is copied.
    const size_t size = kvplat::GlobalSize(stored);
    kvplat::HGlobal copy = kvplat::GlobalAlloc(kvplat::kGMemFixed, size);
    if (!copy)
        return kvplat::kEOutOfMemory;
    if (size) {
        std::memcpy(kvplat::GlobalLock(copy), kvplat::GlobalLock(stored), size);
        kvplat::GlobalUnlock(stored);
        kvplat::GlobalUnlock(copy);
    }
    medium->global = copy;  // the receiver's to free
    return kvplat::kSOk;
}

HRESULT KCTDataObject::GetDataHere(const FORMATETC&, STGMEDIUM*) { return kvplat::kDvEFormatEtc; }
HRESULT KCTDataObject::QueryGetData(const FORMATETC& format) {
    return Find(format) < 0 ? kvplat::kDvEFormatEtc : kvplat::kSOk;
}
HRESULT KCTDataObject::GetCanonicalFormatEtc(const FORMATETC&, FORMATETC* out) {
    if (out)
        out->targetDevice = nullptr;
    return kvplat::kENotImpl;
}
HRESULT KCTDataObject::SetData(const FORMATETC&, STGMEDIUM*, bool) { return kvplat::kENotImpl; }
// Only the get direction is served. With no formats, CreateFormatEnumerator refuses a count of
// zero, so enumeration then fails with an invalid-argument result.
HRESULT KCTDataObject::EnumFormatEtc(uint32_t direction, kvplat::IEnumFormatEtc** out) {
    if (direction != kvplat::kDataDirGet)
        return kvplat::kENotImpl;
    return CreateFormatEnumerator(mCount, mFormats, out);
}
HRESULT KCTDataObject::DAdvise(const FORMATETC&, uint32_t, kvplat::IUnknown*, uint32_t*) {
    return kvplat::kOleEAdviseNotSupported;
}
HRESULT KCTDataObject::DUnadvise(uint32_t) { return kvplat::kOleEAdviseNotSupported; }
HRESULT KCTDataObject::EnumDAdvise(kvplat::IUnknown**) { return kvplat::kOleEAdviseNotSupported; }

// A count of zero is accepted with null arrays. Each array still gets at least one slot, so both
// pointers are non-null whenever allocation succeeds. Media are copied as structures, so their
// handles stay shared with the caller.
HRESULT CreateDataObject(const FORMATETC* formats, const STGMEDIUM* media, uint32_t count,
                         kvplat::IDataObject** out) {
    if (!out || (count && (!formats || !media)))
        return kvplat::kEInvalidArg;
    *out = nullptr;
    auto* object = new (std::nothrow) KCTDataObject;
    if (!object)
        return kvplat::kEOutOfMemory;
    object->mFormats = new (std::nothrow) FORMATETC[count ? count : 1];
    object->mMedia = new (std::nothrow) STGMEDIUM[count ? count : 1];
    // Release deletes the object, and its destructor frees whichever array was allocated.
    if (!object->mFormats || !object->mMedia) {
        object->Release();
        return kvplat::kEOutOfMemory;
    }
    for (uint32_t i = 0; i < count; ++i) {
        object->mFormats[i] = formats[i];
        object->mMedia[i] = media[i];
    }
    object->mCount = count;
    *out = object;
    return kvplat::kSOk;
}

// ---- drop source ----------------------------------------------------------------------------

HRESULT KCTDropSource::QueryInterface(const kvplat::Guid& iid, void** out) {
    return Answer(static_cast<kvplat::IDropSource*>(this), iid, kvplat::kIidIDropSource, out);
}
uint32_t KCTDropSource::AddRef() { return ++mRefCount; }
uint32_t KCTDropSource::Release() {
    uint32_t n = --mRefCount;
    if (n == 0)
        delete this;
    return n;
}
// Escape is tested first, so escape with the button already up still cancels. Releasing the left
// button drops, and anything else keeps dragging.
HRESULT KCTDropSource::QueryContinueDrag(bool escapePressed, uint32_t keyState) {
    if (escapePressed)
        return kvplat::kDragDropSCancel;
    if (!(keyState & kvplat::kMkLButton))
        return kvplat::kDragDropSDrop;
    return kvplat::kSOk;
}
HRESULT KCTDropSource::GiveFeedback(uint32_t) { return kvplat::kDragDropSUseDefaultCursors; }

HRESULT CreateDropSource(kvplat::IDropSource** out) {
    if (!out)
        return kvplat::kEInvalidArg;
    *out = new (std::nothrow) KCTDropSource;
    return *out ? kvplat::kSOk : kvplat::kEOutOfMemory;
}

// ---- format enumerator ----------------------------------------------------------------------

CEnumFormatEtc::~CEnumFormatEtc() {
    // Frees only the first mCount devices, the ones the enumerator copied itself.
    for (uint32_t i = 0; i < mCount; ++i)
        kvplat::CoTaskMemFree(mFormats[i].targetDevice);
    delete[] mFormats;
}

HRESULT CEnumFormatEtc::QueryInterface(const kvplat::Guid& iid, void** out) {
    return Answer(static_cast<kvplat::IEnumFormatEtc*>(this), iid, kvplat::kIidIEnumFormatEtc, out);
}
uint32_t CEnumFormatEtc::AddRef() { return ++mRefCount; }
uint32_t CEnumFormatEtc::Release() {
    uint32_t n = --mRefCount;
    if (n == 0)
        delete this;
    return n;
}

// Each format handed out carries its own copy of the target device. A partial fill returns
// S_FALSE: with three formats and the index at 2, Next(2) yields one and S_FALSE.
HRESULT CEnumFormatEtc::Next(uint32_t count, FORMATETC* out, uint32_t* fetched) {
    if (count == 0 || !out)
        return kvplat::kEInvalidArg;
    uint32_t n = 0;
    while (n < count && mIndex < mCount) {
        out[n] = mFormats[mIndex];
        out[n].targetDevice = CopyTargetDevice(mFormats[mIndex].targetDevice);  // the caller's to free
        ++n;
        ++mIndex;
    }
    if (fetched)
        *fetched = n;
    return n == count ? kvplat::kSOk : kvplat::kSFalse;
}

// With the index at 1 and three formats, Skip(5) gives 6, which is past the end. The index stops
// at 3 and the result is S_FALSE.
HRESULT CEnumFormatEtc::Skip(uint32_t count) {
    // Counted in 64 bits so that a huge skip cannot wrap round to a valid index.
    const uint64_t index = uint64_t(mIndex) + count;
    mIndex = index > mCount ? mCount : static_cast<uint32_t>(index);
    return index > mCount ? kvplat::kSFalse : kvplat::kSOk;
}

HRESULT CEnumFormatEtc::Reset() {
    mIndex = 0;
    return kvplat::kSOk;
}

// The clone owns separate device copies and starts at this enumerator's position.
HRESULT CEnumFormatEtc::Clone(kvplat::IEnumFormatEtc** out) {
    HRESULT r = CreateFormatEnumerator(mCount, mFormats, out);
    if (r == kvplat::kSOk)
        static_cast<CEnumFormatEtc*>(*out)->mIndex = mIndex;
    return r;
}

// Every stored format gets its own copy of the target device, which the destructor later frees.
HRESULT CreateFormatEnumerator(uint32_t count, const FORMATETC* formats, kvplat::IEnumFormatEtc** out) {
    if (!out)
        return kvplat::kEInvalidArg;
    *out = nullptr;
    if (count == 0 || !formats)
        return kvplat::kEInvalidArg;
    auto* e = new (std::nothrow) CEnumFormatEtc;
    if (!e)
        return kvplat::kEOutOfMemory;
    e->mFormats = new (std::nothrow) FORMATETC[count];
    if (!e->mFormats) {
        e->Release();
        return kvplat::kEOutOfMemory;
    }
    for (uint32_t i = 0; i < count; ++i) {
        e->mFormats[i] = formats[i];
        e->mFormats[i].targetDevice = CopyTargetDevice(formats[i].targetDevice);
        e->mCount = i + 1;  // so that a failure below frees what was copied
        // Only a failed copy of a device that exists counts as failure; a null device stays null.
        if (formats[i].targetDevice && !e->mFormats[i].targetDevice) {
            e->Release();
            return kvplat::kEOutOfMemory;
        }
    }
    *out = e;
    return kvplat::kSOk;
}

// ---- the drag of a path ---------------------------------------------------------------------

void DragFilePath(const char* path) {
    // The drop data is a 20-byte header followed by the UTF-16 path and two zero characters. Paths
    // that are empty, not valid UTF-8 or longer than kMaxChars are silently dropped.
    constexpr size_t kMaxChars = 1022;  // what a buffer of 1023 characters holds with its end
    if (!path || !*path)
        return;
    std::u16string wide;
    if (!kvplat::Utf8ToUtf16(path, wide, kvplat::InvalidInput::Refuse) || wide.size() > kMaxChars)
        return;
    // For a four-character path this is 32 bytes: 20 of header, 8 of path and 4 of zero
    // characters. The zero-initialized block supplies those terminators.
    const size_t bytes = 2 * wide.size() + 24;  // header, path, two zero characters
    kvplat::HGlobal block = kvplat::GlobalAlloc(kvplat::kGMemMoveable | kvplat::kGMemZeroInit, bytes);
    if (!block)
        return;
    auto* p = static_cast<uint8_t*>(kvplat::GlobalLock(block));
    // The first field is the offset of the path list, which starts right after the 20 header
    // bytes.
    const uint32_t header[5] = {20, 0, 0, 0, 1};  // list offset, point (0, 0), non-client 0, wide 1
    std::memcpy(p, header, sizeof header);
    std::memcpy(p + 20, wide.data(), 2 * wide.size());
    kvplat::GlobalUnlock(block);

    FORMATETC format{kvplat::kCfHDrop, nullptr, kvplat::kDvAspectContent, -1, kvplat::kTymedHGlobal};
    STGMEDIUM medium{kvplat::kTymedHGlobal, block, nullptr};
    kvplat::IDropSource* source = nullptr;
    kvplat::IDataObject* data = nullptr;
    // DoDragDrop runs until the drop or cancel, and only copying is offered. The resulting effect
    // is not read.
    if (CreateDropSource(&source) == kvplat::kSOk && CreateDataObject(&format, &medium, 1, &data) == kvplat::kSOk) {
        uint32_t effect = kvplat::kDropEffectNone;
        kvplat::DoDragDrop(data, source, kvplat::kDropEffectCopy, &effect);
    }
    // The data object may be null when creating the drop source or the data object failed. The
    // block is freed only when this release leaves no references.
    if (source)
        source->Release();
    // The data object does not free its media: the block is freed here once the object is
    // gone. A target that still holds the object after the drag keeps the block with it.
    if (!data || data->Release() == 0)
        kvplat::GlobalFree(block);
}

}  // namespace PluginViewManager
KV_END_NAMESPACE
