// shell/binding/CKorvelInfo.h: the loader's view of a bundle's plug-in information
// resource ("InfoXML" 1000): versions, company information and where the bundle's dynamic
// plug-in library lies.
#pragma once
#include <cstdint>

#include "foundation/FM/KCStPath.h"
#include "foundation/KCFixedString.h"
#include "foundation/KUValidatable.h"
#include "foundation/KVBuild.h"
#include "foundation/XML/KCXMLable.h"
#include "shell/resources/KCStResContainer.h"

KV_BEGIN_NAMESPACE

namespace XML {

/// KCFixedArrayXMLSerializer<S>: an array of fixed strings exchanged as repeated child
/// elements of one name below the serializer's current element. Reading sets the caller's
/// count to the number of such children, cut at the maximum, and fills the first count
/// strings from their texts; writing appends one element per string below the count.
/// Errors:  none. Threads: as the array it describes. Owner: the caller owns the array
///          and the count; the serializer only points at them.
template <typename S>
class KCFixedArrayXMLSerializer : public KCXMLable {
public:
    KCFixedArrayXMLSerializer(const char* elementName, uint32_t maximum, uint32_t* count, S* array)
        : mElementName(elementName), mMaximum(maximum), mCount(count), mArray(array) {}
    void SerializeXML(KCXMLSerializerBase& serializer) override {
        if (mCount == nullptr || mArray == nullptr) return;
        serializer.level_down();
        if (serializer.Reading()) {
            size_t n = serializer.get_num_array_elements(mElementName.c_str(), mMaximum);
            if (n > mMaximum) n = mMaximum;
            *mCount = static_cast<uint32_t>(n);
        }
        const uint32_t n = *mCount < mMaximum ? *mCount : mMaximum;
        for (uint32_t k = 0; k < n; ++k) serializer.element_name(mElementName.c_str(), k).element_content(mArray[k]);
        serializer.level_up();
    }
    using KCXMLable::SerializeXML;

private:
    KCFixedString<63> mElementName;
    uint32_t mMaximum;
    uint32_t* mCount;
    S* mArray;
};

}  // namespace XML

/// CKorvelInfo: the elements of "InfoXML" 1000 that the loader needs, read after the
/// elements meant for another system ("OS" without "Win") or architecture ("arch" without
/// "64") have been removed.
/// Errors:  the error is 0 at construction, then ReadFromResource's result: the resource
///          manager's code when the resource is missing (-3000) or does not parse. A
///          resource that reads but lacks a version, the library name or one of the four
///          company strings keeps error 0 and is not IsValidSelf.
/// Threads: one thread at a time, no internal lock.
/// Owner:   the record releases, when it ends, the resource references read through it;
///          it neither opens nor closes the container whose handle variable it is given.
class CKorvelInfo : public XML::KCXMLable, public KUValidatable, public RM::KCResContainerUser {
public:
    explicit CKorvelInfo(RM::KTResContainerRef* containerVariable);
    CKorvelInfo(const CKorvelInfo& other) = default;
    CKorvelInfo& operator=(const CKorvelInfo& other) = default;
    ~CKorvelInfo() override;

    /// ReadFromResource: the resource of that type and id as an XML document, filtered,
    /// then read; returns 0 or the reading's code and keeps it as the error.
    int ReadFromResource(const KCFixedString<31>& type, int16_t id);
    /// IsValidSelf: both versions above 0, a library name and four company strings.
    bool IsValidSelf() const override;
    void SerializeXML(XML::KCXMLSerializerBase& serializer) override;
    using XML::KCXMLable::SerializeXML;

    /// GetDLLPath: reads the container's "InfoXML" 1000 and, when it is complete, sets
    /// path to the container's own path, DynamicPluginLibRelativeLevel folders up,
    /// followed by DynamicPluginLibName. Returns the record's error (0 also for an
    /// incomplete record, whose path is left untouched: callers test the path). A library
    /// name that cannot be appended (an absolute path, for example) leaves path cleared
    /// (-1012, eFMIllegalPathRef) and writes a trace line at level 1.
    static int GetDLLPath(RM::KTResContainerRef container, FM::KCStPath& path);

    double APIVersion = 0.0;
    double InternalVersion = 0.0;
    KCFixedString<255> DynamicPluginLibName;
    uint32_t DynamicPluginLibRelativeLevel = 1;
    KCFixedString<255> CompanyInfo[4];
    uint32_t CompanyInfoCount = 0;  // how many "string" elements were read (at most 4)
};

KV_END_NAMESPACE
