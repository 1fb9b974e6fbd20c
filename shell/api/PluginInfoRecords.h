// shell/api/PluginInfoRecords.h: the plug-in forms of the request, reply and requirements
// records, their item lists, and their conversions to and from the host's forms, with the
// callback-38 exchange through which a plug-in asks the host.
#pragma once
#include <cstddef>
#include <cstdint>

#include "KPAPIHostRecords.h"
#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "shell/scan/SProcessorType.h"

KV_BEGIN_NAMESPACE

/// PluginRecordItem: one item of a plug-in record's list (48 bytes). An item the shell
/// creates empty starts with '????' and zeros.
struct PluginRecordItem {
    uint32_t code = 0x3F3F3F3Fu;
    uint32_t a = 0, b = 0, c = 0;
    uint64_t d = 0, e = 0;
    uint32_t f = 0, g = 0, h = 0;
    uint32_t padding = 0;

    /// operator==: all nine fields (not the padding).
    bool operator==(const PluginRecordItem& other) const;
};
static_assert(sizeof(PluginRecordItem) == 48);

/// KCRecordItemList: a list of items held as three pointers (begin, end, end of storage)
/// whose storage comes from Utils::NewKTPtr, so that the plug-in may grow or release it
/// with the same heap functions.
/// Errors:  the growing operations return 0 or -4009 (eMemOutOfMemory), the list then
///          unchanged. A copy whose storage cannot be had ends empty.
/// Threads: one thread at a time, no internal lock.
/// Owner:   the record that embeds it; the destructor releases the storage.
class KCRecordItemList {
public:
    KCRecordItemList() = default;
    KCRecordItemList(const KCRecordItemList& other);
    KCRecordItemList& operator=(const KCRecordItemList& other);
    ~KCRecordItemList() { Release(); }

    size_t size() const { return static_cast<size_t>(mEnd - mBegin); }
    size_t capacity() const { return static_cast<size_t>(mCap - mBegin); }
    bool empty() const { return mBegin == mEnd; }
    PluginRecordItem* begin() { return mBegin; }
    PluginRecordItem* end() { return mEnd; }
    const PluginRecordItem* begin() const { return mBegin; }
    const PluginRecordItem* end() const { return mEnd; }
    PluginRecordItem& operator[](size_t i) { return mBegin[i]; }
    const PluginRecordItem& operator[](size_t i) const { return mBegin[i]; }

    /// Clear: no items; the storage is kept.
    void Clear() { mEnd = mBegin; }
    /// Release: no items and no storage.
    void Release();
    [[nodiscard]] int Reserve(size_t n);
    [[nodiscard]] int Append(const PluginRecordItem& item);
    /// Assign: the list := n items copied from items (storage reused when it suffices).
    [[nodiscard]] int Assign(const PluginRecordItem* items, size_t n);

private:
    PluginRecordItem* mBegin = nullptr;
    PluginRecordItem* mEnd = nullptr;
    PluginRecordItem* mCap = nullptr;
};
static_assert(sizeof(KCRecordItemList) == 24);

/// PluginCallbackRequest: the plug-in form of callback selector 38's request and of
/// 'PmRq' (136 bytes).
struct PluginCallbackRequest {
    uint64_t value0 = 0;
    uint64_t value1 = 0;
    KCRecordItemList items;
    KCFixedString<63> name;
    uint64_t value2 = 0;
};

/// PluginCallbackReply: the plug-in form of callback selector 38's reply (200 bytes).
struct PluginCallbackReply {
    uint64_t values[10] = {};
    KCFixedString<63> name;
    uint64_t value = 0;
    KCRecordItemList items;
};

/// PluginRequirementsInfo: the plug-in form of 'reqR' (88 bytes).
/// Threads: a plain value, one thread at a time.
struct PluginRequirementsInfo {
    PluginRequirementsInfo() = default;
    explicit PluginRequirementsInfo(const SProcessorType& type) : processor(type) {}
    /// a goes to the value at 16 (values[3]), b to the value at 64 (tail0).
    PluginRequirementsInfo(uint32_t a, uint32_t b, const SProcessorType& type);
    PluginRequirementsInfo(const PluginRequirementsInfo& other) = default;
    PluginRequirementsInfo& operator=(const PluginRequirementsInfo& other) = default;

    /// Reset: version 3, every value zero, no items (storage kept), processor unset.
    void Reset();
    bool operator==(const PluginRequirementsInfo& other) const;
    /// IsCompatible: see the record's rules: the processor types (unless both records are
    /// of version 1) when checkProcessor; the values at 8-36 but 16, and at 68; unless
    /// loose, the values at 16 and 64; with compareList, the items index by index in
    /// their values at 0, 4, 8 and 32 (unless loose, the lists must be equally long;
    /// when loose, only the items both lists have are compared).
    bool IsCompatible(const PluginRequirementsInfo& other, bool compareList, bool loose, bool checkProcessor) const;

    int32_t version = 3;
    uint32_t values[9] = {};
    KCRecordItemList items;
    uint32_t tail0 = 0;
    uint32_t tail1 = 0;
    SProcessorType processor;
    uint32_t tail2 = 0;
    uint32_t tail3 = 0;
};

/// The list rule towards the host: items are copied only when the plug-in's list is not
/// empty, the host's array is set and the host's count equals the number of items; the
/// host's count is then always the number of items.
void CallbackRequestToHost(const PluginCallbackRequest& in, KPAPICallbackRequest& out);
void RequirementsToHost(const PluginRequirementsInfo& in, KPAPIRequirementsInfo& out);

/// CallbackRequestFromHost: empties the plug-in list and, when the host's array is set,
/// appends its items. Errors: 0 or -4009.
[[nodiscard]] int CallbackRequestFromHost(const KPAPICallbackRequest& in, PluginCallbackRequest& out);
/// RequirementsFromHost: when the host's array is set, the list := that many items. 0 or
/// -4009.
[[nodiscard]] int RequirementsFromHost(const KPAPIRequirementsInfo& in, PluginRequirementsInfo& out);
/// CallbackRecordFromHost: the host's reply into the plug-in's; of the host's items at
/// most allocated are read, whatever count the host wrote. 0 or -4009.
[[nodiscard]] int CallbackRecordFromHost(const KPAPICallbackReply& in, PluginCallbackReply& out, size_t allocated);

/// AskHostThroughCallback: callback selector 38: hands the plug-in's request to the host's
/// callback as host records (arrays of as many items as the request has, for the request
/// and the reply), then reads the host's reply into reply. The callback's own result is
/// not passed on. [thread of the plug-in's callback]
/// Errors: 0, or -4009 when the arrays or the reply list cannot be had (the host is then
/// not called, or the reply list keeps what it had).
[[nodiscard]] int AskHostThroughCallback(const PluginCallbackRequest& request, PluginCallbackReply& reply,
                                         KPAPIHostCallback callback, void* userData);

KV_END_NAMESPACE
