// shell/api/PluginInfoRecords.cpp: plug-in request, reply and requirements records and
// their conversions.
#include "shell/api/PluginInfoRecords.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/KTErrCodes.h"
#include "foundation/Utils/KCStMemObj.h"

KV_BEGIN_NAMESPACE

// The layouts the plug-in reads.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(PluginCallbackRequest, items) == 16);
// The plug-in reads these records byte for byte, so these offsets are pinned: the 24-byte item
// list sits at 16 to 40, the name spans 40 to 128, and value2 ends the 136-byte request. Moving or
// resizing any member breaks the build here.
static_assert(offsetof(PluginCallbackRequest, name) == 40);
static_assert(offsetof(PluginCallbackRequest, value2) == 128);
static_assert(sizeof(PluginCallbackRequest) == 136);
// In the reply, values[10] takes bytes 0 to 80, the name 80 to 168, value 168 to 176, and the
// 24-byte list ends the record at 200.
static_assert(offsetof(PluginCallbackReply, name) == 80);
static_assert(offsetof(PluginCallbackReply, value) == 168);
static_assert(offsetof(PluginCallbackReply, items) == 176);
static_assert(sizeof(PluginCallbackReply) == 200);
// version is at 0, values[9] at 4 to 40, the list at 40 to 64, tail0 at 64 and tail1 at 68, the
// 8-byte processor at 72, then tail2 and tail3 up to 88.
static_assert(offsetof(PluginRequirementsInfo, values) == 4);
static_assert(offsetof(PluginRequirementsInfo, items) == 40);
static_assert(offsetof(PluginRequirementsInfo, tail0) == 64);
static_assert(offsetof(PluginRequirementsInfo, processor) == 72);
static_assert(offsetof(PluginRequirementsInfo, tail2) == 80);
static_assert(sizeof(PluginRequirementsInfo) == 88);
#pragma GCC diagnostic pop

namespace {

PluginRecordItem ItemFromHost(const KPAPIRecordItem& h) {
    PluginRecordItem p;
    p.code = h.code;
    p.a = h.a;
    p.b = h.b;
    p.c = h.c;
    p.d = h.d;
    p.e = h.e;
    p.f = h.f;
    p.g = h.g;
    p.h = h.h;
    return p;
}

// Only the nine shared fields are written; any other bytes of the host item keep what they had.
void ItemToHost(const PluginRecordItem& p, KPAPIRecordItem& h) {
    h.code = p.code;
    h.a = p.a;
    h.b = p.b;
    h.c = p.c;
    h.d = p.d;
    h.e = p.e;
    h.f = p.f;
    h.g = p.g;
    h.h = p.h;
}

// The list rule towards the host.
template <class HostRecord>
void ListToHost(const KCRecordItemList& list, HostRecord& out) {
    // When the host's array is null or sized differently, it is left untouched, but count is still
    // set. A host passing a null array with count 0 to a plug-in list of 3 items gets no copy and
    // reads back count 3.
    if (!list.empty() && out.items != nullptr && out.count == list.size())
        for (size_t i = 0; i < list.size(); ++i) ItemToHost(list[i], out.items[i]);
    out.count = list.size();
}

// Scanning stops after 63 bytes, so a host field with no terminator is never read past that point;
// 64 non-zero bytes give a 63-character text.
void TextFromHost(const char* field, KCFixedStringBase& out) {
    size_t n = 0;
    while (n < 63 && field[n] != 0) ++n;
    out.assign(field, n);
}

// Zeroing the whole field first leaves it always terminated and clears any earlier bytes; longer
// text is cut to 63 characters.
void TextToHost(const KCFixedStringBase& text, char (&field)[64]) {
    std::memset(field, 0, sizeof(field));
    std::memcpy(field, text.c_str(), std::min<size_t>(text.size(), 63));
}

}  // namespace

// Padding is left out, so two items that differ only there compare equal.
bool PluginRecordItem::operator==(const PluginRecordItem& o) const {
    return code == o.code && a == o.a && b == o.b && c == o.c && d == o.d && e == o.e && f == o.f && g == o.g &&
           h == o.h;
}

// ---- KCRecordItemList --------------------------------------------------------------------

KCRecordItemList::KCRecordItemList(const KCRecordItemList& other) { (void)Assign(other.mBegin, other.size()); }

// If Assign cannot get storage, the list is emptied with Clear rather than left holding its old
// items.
KCRecordItemList& KCRecordItemList::operator=(const KCRecordItemList& other) {
    if (this != &other && Assign(other.mBegin, other.size()) != eNoErr) Clear();
    return *this;
}

// The block goes back through DisposeKTPtr, the counterpart of the NewKTPtr used in Reserve. All
// three pointers are reset, so size and capacity then read 0.
void KCRecordItemList::Release() {
    Utils::KTPtr p = mBegin;
    Utils::DisposeKTPtr(p);
    mBegin = mEnd = mCap = nullptr;
}

// Reserve never shrinks. The byte count is checked for overflow before the multiply, and the items
// are moved with memcpy because an item is plain data. The old block is freed only after the copy,
// so on any failure the list is unchanged.
int KCRecordItemList::Reserve(size_t n) {
    if (n <= capacity()) return eNoErr;
    if (n > SIZE_MAX / sizeof(PluginRecordItem)) return eMemOutOfMemory;
    auto* block = static_cast<PluginRecordItem*>(Utils::NewKTPtr(n * sizeof(PluginRecordItem)));
    if (block == nullptr) return eMemOutOfMemory;
    const size_t count = size();
    if (count != 0) std::memcpy(static_cast<void*>(block), mBegin, count * sizeof(PluginRecordItem));
    Release();
    mBegin = block;
    mEnd = block + count;
    mCap = block + n;
    return eNoErr;
}

// Capacity grows from at least 4 by doubling, so it goes 0 → 4 → 8 → 16.
int KCRecordItemList::Append(const PluginRecordItem& item) {
    if (mEnd == mCap) {
        const PluginRecordItem copy = item;  // item may lie in the old storage
        if (int err = Reserve(std::max<size_t>(4, capacity() * 2)); err != eNoErr) return err;
        *mEnd++ = copy;
        return eNoErr;
    }
    *mEnd++ = item;
    return eNoErr;
}

int KCRecordItemList::Assign(const PluginRecordItem* items, size_t n) {
    // Assigning a list its own contents does nothing.
    if (items == mBegin && n == size()) return eNoErr;
    // A larger block is built in a temporary and swapped in. The old storage then leaves with the
    // temporary, and a failed Reserve leaves this list intact.
    if (n > capacity()) {
        KCRecordItemList fresh;
        if (int err = fresh.Reserve(n); err != eNoErr) return err;
        std::swap(mBegin, fresh.mBegin);
        std::swap(mEnd, fresh.mEnd);
        std::swap(mCap, fresh.mCap);
    }
    // memmove accepts a source that overlaps this list's storage when the existing capacity
    // suffices.
    if (n != 0) std::memmove(static_cast<void*>(mBegin), items, n * sizeof(PluginRecordItem));
    mEnd = mBegin + n;
    return eNoErr;
}

// ---- PluginRequirementsInfo --------------------------------------------------------------

PluginRequirementsInfo::PluginRequirementsInfo(uint32_t a, uint32_t b, const SProcessorType& type)
    : tail0(b), processor(type) {
    values[3] = a;
}

// Clear keeps the item storage, so a reset record can refill without a new allocation.
void PluginRequirementsInfo::Reset() {
    version = 3;
    std::fill(std::begin(values), std::end(values), 0u);
    items.Clear();
    tail0 = tail1 = tail2 = tail3 = 0;
    processor = SProcessorType();
}

bool PluginRequirementsInfo::operator==(const PluginRequirementsInfo& o) const {
    // The sizes are checked before std::equal because its three-iterator form assumes the second
    // range is at least as long as the first.
    if (version != o.version || !std::equal(std::begin(values), std::end(values), std::begin(o.values))) return false;
    if (items.size() != o.items.size() || !std::equal(items.begin(), items.end(), o.items.begin())) return false;
    return tail0 == o.tail0 && tail1 == o.tail1 && processor == o.processor && tail2 == o.tail2 && tail3 == o.tail3;
}

bool PluginRequirementsInfo::IsCompatible(const PluginRequirementsInfo& o, bool compareList, bool loose,
                                          bool checkProcessor) const {
    if (checkProcessor && !(version == 1 && o.version == 1) && !(processor == o.processor)) return false;
    // The values at 8, 12, 20, 24, 28, 32 and 36 are values[1], [2] and [4] to [8].
    for (int i : {1, 2, 4, 5, 6, 7, 8})
        if (values[i] != o.values[i]) return false;
    if (tail1 != o.tail1) return false;
    if (!loose && (values[3] != o.values[3] || tail0 != o.tail0)) return false;
    if (compareList) {
        if (!loose && items.size() != o.items.size()) return false;
        const size_t n = std::min(items.size(), o.items.size());
        for (size_t i = 0; i < n; ++i) {
            const PluginRecordItem& x = items[i];
            const PluginRecordItem& y = o.items[i];
            // Only code, a, b and f decide compatibility; c, d, e, g and h may differ.
            if (x.code != y.code || x.a != y.a || x.b != y.b || x.f != y.f) return false;
        }
    }
    return true;
}

// ---- conversions -------------------------------------------------------------------------

void CallbackRequestToHost(const PluginCallbackRequest& in, KPAPICallbackRequest& out) {
    out.value0 = in.value0;
    out.value1 = in.value1;
    ListToHost(in.items, out);
    TextToHost(in.name, out.name);
    out.value2 = in.value2;
}

// The values and name are copied before any list work, so they are already in out even when
// Reserve later fails.
int CallbackRequestFromHost(const KPAPICallbackRequest& in, PluginCallbackRequest& out) {
    out.value0 = in.value0;
    out.value1 = in.value1;
    TextFromHost(in.name, out.name);
    out.value2 = in.value2;
    out.items.Clear();
    // With a null host array, count is ignored and the plug-in list stays empty.
    if (in.items == nullptr) return eNoErr;
    // Reserving up front means the appends do not reallocate. A count too large for memory fails
    // with -4009 before any item is added.
    if (int err = out.items.Reserve(static_cast<size_t>(in.count)); err != eNoErr) return err;
    for (uint64_t i = 0; i < in.count; ++i)
        if (int err = out.items.Append(ItemFromHost(in.items[i])); err != eNoErr) return err;
    return eNoErr;
}

void RequirementsToHost(const PluginRequirementsInfo& in, KPAPIRequirementsInfo& out) {
    std::copy(std::begin(in.values), std::end(in.values), out.values);
    ListToHost(in.items, out);
    out.tail[0] = in.tail0;
    out.tail[1] = in.tail1;
    // The processor's family and model are stored as unsigned in tail[2] and tail[3], between the
    // plain tails at 0, 1, 4 and 5.
    out.tail[2] = static_cast<uint32_t>(in.processor.family);
    out.tail[3] = static_cast<uint32_t>(in.processor.model);
    out.tail[4] = in.tail2;
    out.tail[5] = in.tail3;
}

int RequirementsFromHost(const KPAPIRequirementsInfo& in, PluginRequirementsInfo& out) {
    std::copy(std::begin(in.values), std::end(in.values), out.values);
    out.tail0 = in.tail[0];
    out.tail1 = in.tail[1];
    out.processor = SProcessorType(static_cast<int32_t>(in.tail[2]), static_cast<int32_t>(in.tail[3]));
    out.tail2 = in.tail[4];
    out.tail3 = in.tail[5];
    // Unlike the request conversion, a null host array leaves the plug-in's existing items in
    // place.
    if (in.items == nullptr) return eNoErr;
    out.items.Clear();
    if (int err = out.items.Reserve(static_cast<size_t>(in.count)); err != eNoErr) return err;
    for (uint64_t i = 0; i < in.count; ++i)
        if (int err = out.items.Append(PluginRecordItem()); err != eNoErr) return err;
    for (uint64_t i = 0; i < in.count; ++i) out.items[i] = ItemFromHost(in.items[i]);
    return eNoErr;
}

int CallbackRecordFromHost(const KPAPICallbackReply& in, PluginCallbackReply& out, size_t allocated) {
    std::copy(std::begin(in.values), std::end(in.values), out.values);
    TextFromHost(in.name, out.name);
    out.value = in.value;
    out.items.Clear();
    // The read is capped at allocated: if the host writes count 10 and 4 items were allocated, 4
    // are read. A null array reads 0.
    const size_t n = in.items == nullptr ? 0 : static_cast<size_t>(std::min<uint64_t>(in.count, allocated));
    if (int err = out.items.Reserve(n); err != eNoErr) return err;
    for (size_t i = 0; i < n; ++i)
        if (int err = out.items.Append(ItemFromHost(in.items[i])); err != eNoErr) return err;
    return eNoErr;
}

int AskHostThroughCallback(const PluginCallbackRequest& request, PluginCallbackReply& reply,
                           KPAPIHostCallback callback, void* userData) {
    KPAPICallbackRequest hostRequest;
    // Both records start zeroed, so unused fields are 0 and the pointers null; version 1 and size
    // give the host the layout.
    std::memset(&hostRequest, 0, sizeof(hostRequest));
    hostRequest.version = 1;
    hostRequest.size = sizeof(KPAPICallbackRequest);
    KPAPICallbackReply hostReply;
    std::memset(&hostReply, 0, sizeof(hostReply));
    hostReply.version = 1;
    hostReply.size = sizeof(KPAPICallbackReply);

    const size_t n = request.items.size();
    std::unique_ptr<KPAPIRecordItem[]> requestItems, replyItems;
    // With no request items, both arrays stay null and both counts 0.
    if (n != 0) {
        requestItems.reset(new (std::nothrow) KPAPIRecordItem[n]());
        replyItems.reset(new (std::nothrow) KPAPIRecordItem[n]());
        // If either allocation fails, the function returns before the callback; unique_ptr frees
        // whichever array was made.
        if (!requestItems || !replyItems) return eMemOutOfMemory;
        hostRequest.items = requestItems.get();
        hostRequest.count = n;
        hostReply.items = replyItems.get();
        hostReply.count = n;
    }
    // The host's count was set to n just above, so ListToHost copies every request item.
    CallbackRequestToHost(request, hostRequest);
    // With a null callback, the reply is read from the still-zeroed host reply.
    if (callback != nullptr)
        (void)callback(38, userData, reinterpret_cast<intptr_t>(&hostRequest), 0, reinterpret_cast<intptr_t>(&hostReply));
    // The host may have lowered the count or replaced the array; only the array the shell
    // allocated is read, and never beyond its n items.
    hostReply.items = replyItems.get();
    // n, the size of the shell's own array, is the cap on how many reply items are read.
    return CallbackRecordFromHost(hostReply, reply, n);
}

KV_END_NAMESPACE
