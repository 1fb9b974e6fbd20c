// shell/scan/CProcessCodeManager.h: the process-code manager: works out, from a bundle's
// "ProcessXML" resources 1000 and 1001, the process-code descriptors of one component,
// and names the component's external buffers.
//
// Matching: the "SubComponent" elements of both resources whose "SubComponentType" text
// matches the component's subtype ('?' matches any character on either side) give their
// "ProcessCodeMatch" elements whose "thng" text is the component's type; the
// "ProcessCodeDescriptionID" elements of those name the "ProcessCodeDescription" elements
// (by their "ID") that are merged into one common base, and each ID marked final="yes"
// gives one descriptor: the base overlaid with that final description. A "resID" text
// "ResBase" or "-ResBase" stands for the manager's resource base or its negation.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include <pugixml.hpp>

#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "foundation/XML/KCXMLable.h"
#include "shell/resources/KCResManager.h"
#include "shell/scan/CProcCodeDesc.h"
#include "shell/scan/KCKorvelComponentInfo.h"

KV_BEGIN_NAMESPACE

/// CProcessCodeManager: the descriptors of one component.
/// Errors:  ReadFromBundle returns the resource manager's code of the first resource that
///          cannot be read as XML (-3000 when missing: both resources must exist); the
///          resources themselves are never changed. Nothing throws.
/// Threads: one thread at a time, no internal lock.
/// Owner:   by value. Copies and assignment take the descriptors and the resource base
///          only (a default component and no buffer names); equality compares those two.
class CProcessCodeManager : public XML::KCXMLable {
public:
    CProcessCodeManager() = default;
    CProcessCodeManager(const CProcessCodeManager& other);
    CProcessCodeManager& operator=(const CProcessCodeManager& other);
    ~CProcessCodeManager() override;
    bool operator==(const CProcessCodeManager& other) const;
    bool operator!=(const CProcessCodeManager& other) const { return !(*this == other); }

    /// ReadFromBundle: both resources read and filtered ("OS" without "Win" dropped),
    /// then MatchComponent; on 0 the manager's component becomes component.
    int ReadFromBundle(const KCKorvelComponentInfo& component, RM::KTResContainerRef container);
    /// MatchComponent: the matching (see above) on copies of the two roots (either may be
    /// null; without root1001 nothing is added); appends to the descriptors. Returns 0.
    int MatchComponent(const KCKorvelComponentInfo& component, pugi::xml_node root1000, pugi::xml_node root1001);

    /// ReadFromXML: "resBase" (0 when missing), then one descriptor per
    /// "ProcessCodeDescription" child, appended.
    void ReadFromXML(pugi::xml_node node) override;
    /// WriteToXML: "resBase", then one "ProcessCodeDescription" per descriptor. Returns node.
    pugi::xml_node WriteToXML(pugi::xml_node node) const override;

    /// GetExternalBufferName: the stored name of id replaces name; without one,
    /// "kvExtMem_<type>_<subtype>_<id>" (the component's codes as text) is appended to it.
    void GetExternalBufferName(uint64_t id, KCFixedStringBase& name) const;
    /// SetExternalBufferName: stores name (cut at 1023; null as empty) for id.
    void SetExternalBufferName(uint64_t id, const char* name);

    const std::vector<ProcessMemory::CProcCodeDesc>& GetDescriptors() const { return mDescriptors; }
    std::vector<ProcessMemory::CProcCodeDesc>& GetDescriptors() { return mDescriptors; }
    int16_t GetResBase() const { return mResBase; }
    void SetResBase(int16_t base) { mResBase = base; }
    const KCKorvelComponentInfo& GetComponent() const { return mComponent; }

private:
    std::vector<ProcessMemory::CProcCodeDesc> mDescriptors;
    int16_t mResBase = 0;
    KCKorvelComponentInfo mComponent;
    std::map<uint64_t, KCFixedString<1023>> mBufferNames;
};

KV_END_NAMESPACE
