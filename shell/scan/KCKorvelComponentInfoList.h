// shell/scan/KCKorvelComponentInfoList.h: an ordered list of component records with
// lookups, filters, the shell's sort order and the XML form of the scan caches.
#pragma once
#include <cstdint>
#include <vector>

#include <pugixml.hpp>

#include "foundation/KVBuild.h"
#include "foundation/XML/KCXMLable.h"
#include "shell/scan/KCKorvelComponentInfo.h"

KV_BEGIN_NAMESPACE

class KCComponentKey;

/// KCKorvelComponentInfoList: component records by value, in insertion order unless
/// sorted. Queries that hand records out copy them.
/// XML: one "KorvelComponentInfo" child per record, below a node the caller names.
/// Errors:  FindComponent reports -8006 (ePluginSubComponentNotFound); nothing else
///          fails. GetComponentInfo does not check its index.
/// Threads: one thread at a time, no internal lock (the shell uses lists under its
///          recursive mutex or on one thread).
/// Owner:   by value.
class KCKorvelComponentInfoList : public XML::KCXMLable {
public:
    using Records = std::vector<KCKorvelComponentInfo>;
    using iterator = Records::iterator;

    KCKorvelComponentInfoList() = default;
    KCKorvelComponentInfoList(const KCKorvelComponentInfoList& other) = default;
    KCKorvelComponentInfoList& operator=(const KCKorvelComponentInfoList& other) = default;
    ~KCKorvelComponentInfoList() override = default;

    /// Add: appends a copy of record.
    void Add(const KCKorvelComponentInfo& record);
    /// InsertAtFront: copies of other's records, in their order, before the first record.
    void InsertAtFront(const KCKorvelComponentInfoList& other);
    void Clear();
    bool IsEmpty() const { return mRecords.empty(); }
    uint64_t GetNumComponents() const { return mRecords.size(); }
    /// Reserve: room for count records in all (nothing else changes).
    void Reserve(uint64_t count) { mRecords.reserve(count); }
    /// GetComponentInfo: the record at index; index must be below GetNumComponents().
    KCKorvelComponentInfo* GetComponentInfo(uint32_t index) { return &mRecords[index]; }
    const KCKorvelComponentInfo* GetComponentInfo(uint32_t index) const { return &mRecords[index]; }
    iterator begin() { return mRecords.begin(); }
    iterator end() { return mRecords.end(); }

    /// FindComponent: out := the first record with both codes; 0. None: -8006, out unchanged.
    int FindComponent(KCFourCC type, KCFourCC subType, KCKorvelComponentInfo& out) const;
    /// GetComponentsByType / ByAffiliation: appends copies of the matching records to out,
    /// in order; out is not emptied first.
    void GetComponentsByType(KCFourCC type, KCKorvelComponentInfoList& out) const;
    void GetComponentsByAffiliation(KCFourCC affiliation, KCKorvelComponentInfoList& out) const;
    /// IndexOfSubType: the first record with that subtype, -1 when none.
    int32_t IndexOfSubType(KCFourCC subType) const;
    /// IndexOfKey: the first record whose key (made from the record) equals key, the
    /// record's key on the left; -1 when none.
    int32_t IndexOfKey(const KCComponentKey& key) const;

    /// RemoveComponentsByType: removes every record of that type; returns how many.
    uint64_t RemoveComponentsByType(KCFourCC type);
    /// RemoveFirstBySubType: removes the first record with that subtype, if any.
    void RemoveFirstBySubType(KCFourCC subType);
    /// RemoveAt: removes the record at index; nothing when index is not below the count.
    void RemoveAt(uint32_t index);

    /// OffsetSubTypes: for each record of that type, the subtype moves offset steps
    /// through letters and digits, and the short name gets " " and then suffix (when not
    /// null) appended.
    void OffsetSubTypes(KCFourCC type, int32_t offset, const char* suffix);
    /// AppendIOConfigNames: for each record whose AdditionalInfoFlags lacks kARAEnabled:
    /// baseName := shortName, then the channel-layout suffix of its descriptor's main
    /// inputs and outputs (or its stem) is appended to shortName.
    void AppendIOConfigNames();
    /// Sort: by ComponentSortLess; records equal in name, subtype and type may come out in
    /// either order.
    void Sort();

    /// ReadFromXML: appends one record per "KorvelComponentInfo" child (the list is not
    /// emptied); other children are skipped.
    void ReadFromXML(pugi::xml_node node) override;
    /// WriteToXML: appends one "KorvelComponentInfo" child per record; returns node.
    pugi::xml_node WriteToXML(pugi::xml_node node) const override;
    using XML::KCXMLable::SerializeXML;

private:
    Records mRecords;
};

KV_END_NAMESPACE
