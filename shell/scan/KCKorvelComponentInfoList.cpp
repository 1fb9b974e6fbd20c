// shell/scan/KCKorvelComponentInfoList.cpp: lists of component records.
#include "shell/scan/KCKorvelComponentInfoList.h"

#include <algorithm>

#include "foundation/KUTextUtils.h"
#include "foundation/PugiXML/KCPXMLSerializer.h"
#include "shell/scan/AppendIOConfigName.h"
#include "shell/scan/KCComponentKey.h"

KV_BEGIN_NAMESPACE

namespace {
// FindComponent returns this code when no record has both the requested type and subtype.
constexpr int ePluginSubComponentNotFound = -8006;
}

void KCKorvelComponentInfoList::Add(const KCKorvelComponentInfo& record) { mRecords.push_back(record); }

void KCKorvelComponentInfoList::InsertAtFront(const KCKorvelComponentInfoList& other) {
    // Inserting a vector's own range into itself is not allowed, so a self-insert goes through a
    // copy; the list ends up as its old contents twice in a row.
    if (&other == this) {
        const Records copy = mRecords;
        mRecords.insert(mRecords.begin(), copy.begin(), copy.end());
        return;
    }
    mRecords.insert(mRecords.begin(), other.mRecords.begin(), other.mRecords.end());
}

void KCKorvelComponentInfoList::Clear() { mRecords.clear(); }

// Takes the first record whose type and subtype both match; when none matches, out is left as it
// was.
int KCKorvelComponentInfoList::FindComponent(KCFourCC type, KCFourCC subType, KCKorvelComponentInfo& out) const {
    for (const KCKorvelComponentInfo& record : mRecords) {
        if (record.componentType == type && record.componentSubType == subType) {
            out = record;
            return 0;
        }
    }
    return ePluginSubComponentNotFound;
}

// Matches are appended, and out is not cleared first.
void KCKorvelComponentInfoList::GetComponentsByType(KCFourCC type, KCKorvelComponentInfoList& out) const {
    // Collected first, so that out may be this list.
    Records matches;
    for (const KCKorvelComponentInfo& record : mRecords)
        if (record.componentType == type) matches.push_back(record);
    out.mRecords.insert(out.mRecords.end(), matches.begin(), matches.end());
}

// Matches are collected first, as in GetComponentsByType, so out may be this list; out is not
// cleared.
void KCKorvelComponentInfoList::GetComponentsByAffiliation(KCFourCC affiliation, KCKorvelComponentInfoList& out) const {
    Records matches;
    for (const KCKorvelComponentInfo& record : mRecords)
        if (record.componentAffiliation == affiliation) matches.push_back(record);
    out.mRecords.insert(out.mRecords.end(), matches.begin(), matches.end());
}

int32_t KCKorvelComponentInfoList::IndexOfSubType(KCFourCC subType) const {
    for (size_t i = 0; i < mRecords.size(); ++i)
        if (mRecords[i].componentSubType == subType) return static_cast<int32_t>(i);
    return -1;
}

// Each record is turned into a key and compared on the left. If that record's vendor is "Korvel",
// its class id is not compared, so it can match a key whose class id differs.
int32_t KCKorvelComponentInfoList::IndexOfKey(const KCComponentKey& key) const {
    for (size_t i = 0; i < mRecords.size(); ++i)
        if (KCComponentKey(mRecords[i]) == key) return static_cast<int32_t>(i);
    return -1;
}

// remove_if keeps the surviving records in order. The count is the length of the tail it leaves:
// with 5 records, 2 of them of type, it returns 2.
uint64_t KCKorvelComponentInfoList::RemoveComponentsByType(KCFourCC type) {
    const auto first = std::remove_if(mRecords.begin(), mRecords.end(),
                                      [type](const KCKorvelComponentInfo& r) { return r.componentType == type; });
    const uint64_t removed = static_cast<uint64_t>(mRecords.end() - first);
    mRecords.erase(first, mRecords.end());
    return removed;
}

// Only the first record with that subtype is removed.
void KCKorvelComponentInfoList::RemoveFirstBySubType(KCFourCC subType) {
    const int32_t index = IndexOfSubType(subType);
    if (index >= 0) mRecords.erase(mRecords.begin() + index);
}

// An index past the end is ignored.
void KCKorvelComponentInfoList::RemoveAt(uint32_t index) {
    if (index < mRecords.size()) mRecords.erase(mRecords.begin() + index);
}

// Each record of type gets its subtype shifted by offset, and a space appended to its short name.
// A null suffix still leaves that trailing space.
void KCKorvelComponentInfoList::OffsetSubTypes(KCFourCC type, int32_t offset, const char* suffix) {
    for (KCKorvelComponentInfo& record : mRecords) {
        if (record.componentType != type) continue;
        record.componentSubType = OffsetOSTypeAlphanumerically(record.componentSubType, offset);
        record.shortName.append(" ");
        if (suffix) record.shortName.append(suffix);
    }
}

// ARA-enabled records keep their names. For the others, baseName saves the short name before the
// layout suffix is added. The input count leaves out side-chain inputs: 3 inputs with 1 side-chain
// and 2 outputs passes 2 and 2.
void KCKorvelComponentInfoList::AppendIOConfigNames() {
    for (KCKorvelComponentInfo& record : mRecords) {
        if (record.AdditionalInfoFlags & KCKorvelComponentInfo::kARAEnabled) continue;
        record.baseName = record.shortName;
        const ProcessMemory::CProcCodeDesc& desc = record.compProcCodeDesc;
        AppendIOConfigName(record.shortName, static_cast<int32_t>(desc.NumInputs() - desc.NumSideChainInputs()),
                           static_cast<int32_t>(desc.NumOutputs()), &record.stem);
    }
}

// std::sort is not stable, so records that share short name, subtype and type may end up in any
// order.
void KCKorvelComponentInfoList::Sort() { std::sort(mRecords.begin(), mRecords.end(), ComponentSortLess); }

// Records are appended. Each starts from the constructor defaults, so a missing element keeps its
// default value.
void KCKorvelComponentInfoList::ReadFromXML(pugi::xml_node node) {
    for (pugi::xml_node child : node.children("KorvelComponentInfo")) {
        KCKorvelComponentInfo record;
        PugiXML::KCPXMLSerializerReader reader(child);
        record.SerializeXML(reader);
        mRecords.push_back(record);
    }
}

// Writes one "KorvelComponentInfo" child per record, in list order.
pugi::xml_node KCKorvelComponentInfoList::WriteToXML(pugi::xml_node node) const {
    for (const KCKorvelComponentInfo& record : mRecords) {
        PugiXML::KCPXMLSerializerWriter writer(node.append_child("KorvelComponentInfo"));
        record.SerializeXML(writer);
    }
    return node;
}

KV_END_NAMESPACE
