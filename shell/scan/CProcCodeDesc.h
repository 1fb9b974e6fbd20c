// shell/scan/CProcCodeDesc.h: process-code descriptors (how a component's processing
// code runs) and the external memory buffers they ask for.
#pragma once
#include <cstdint>
#include <vector>

#include <pugixml.hpp>

#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "foundation/XML/KCXMLable.h"
#include "shell/scan/SProcessorType.h"

KV_BEGIN_NAMESPACE
namespace ProcessMemory {

/// CProcCodeDesc: the resource and function that hold a component's processing code, its
/// state, coefficient and channel counts, the highest sample rate, the cycle count per
/// processor model of one family (-1: cannot run on that model) and its external buffers.
/// A component record holds one by value, so its layout is fixed (200 bytes, checked in
/// the .cpp).
///
/// XML: the node given to ReadFromXML / WriteToXML is the element that holds the member
/// elements ("ProcessCodeDescription", "compProcCodeDesc"). Reading goes on top of the
/// current values: a missing element leaves its member, which lets several descriptions
/// overlay one another. Of the "CanRunOn" elements only the first is read, unless the
/// caller asks for all of them (the writer writes one per runnable model, so a cache
/// written by WriteToXML reads back whole that way).
/// Errors:  none; unknown names and malformed numbers give defaults or keep values.
/// Threads: a plain value, one thread at a time, no internal lock.
/// Owner:   by value; copies copy both lists.
class CProcCodeDesc : public XML::KCXMLable {
public:
    /// SExternBuffDesc: one external memory buffer: memory space, size, access count,
    /// flags (kCyclic, kDRAM) and alignment. XML: "memSpace", "theSize", "accessCount",
    /// an empty "cyclic" / "DRAM" element per flag, "memAlign".
    class SExternBuffDesc : public XML::KCXMLable {
    public:
        static constexpr uint32_t kCyclic = 0x1;
        static constexpr uint32_t kDRAM = 0x2;

        SExternBuffDesc() = default;
        SExternBuffDesc(KCFourCC space, uint32_t size, uint32_t accessCount, uint32_t flags, uint32_t alignment)
            : memSpace(space), theSize(size), accessCount(accessCount), flags(flags), memAlign(alignment) {}
        SExternBuffDesc(const SExternBuffDesc&) = default;
        SExternBuffDesc& operator=(const SExternBuffDesc&) = default;
        ~SExternBuffDesc() override = default;

        bool operator==(const SExternBuffDesc& other) const;
        void SetSize(uint32_t size) { theSize = size; }

        /// ReadFromXML: the elements present replace their members; "cyclic" and "DRAM"
        /// only ever set their flag.
        void ReadFromXML(pugi::xml_node node) override;
        pugi::xml_node WriteToXML(pugi::xml_node node) const override;
        /// SerializeXML: reads or writes the serializer's current element (pugixml only).
        void SerializeXML(XML::KCXMLSerializerBase& serializer) override;
        using XML::KCXMLable::SerializeXML;

        KCFourCC memSpace = KCFourCC(0x3F3F3F3Fu);  // '????'
        uint32_t theSize = 0;
        uint32_t accessCount = 0;
        uint32_t flags = 0;
        uint32_t memAlign = 0;
    };

    using ExternBuffers = std::vector<SExternBuffDesc>;
    using CycleCounts = std::vector<int32_t>;  // indexed by model; -1 cannot run

    CProcCodeDesc();
    CProcCodeDesc(const CProcCodeDesc& other) = default;
    CProcCodeDesc& operator=(const CProcCodeDesc& other) = default;
    ~CProcCodeDesc() override = default;

    /// operator==: every member, the buffers member by member, the cycle counts element
    /// by element.
    bool operator==(const CProcCodeDesc& other) const;
    bool operator!=(const CProcCodeDesc& other) const { return !(*this == other); }

    // ---- members: a reference accessor and a value accessor each
    KCFourCC& resType() { return mResType; }
    KCFourCC resType() const { return mResType; }
    uint16_t& resID() { return mResID; }
    uint16_t resID() const { return mResID; }
    void SetResID(uint16_t id) { mResID = id; }
    const KCFixedString<63>& ProcessFunctionName() const { return mProcessFunctionName; }
    void SetProcessFunctionName(const KCFixedStringBase& name);
    int32_t& ProcessorFamily() { return mProcessorFamily; }
    int32_t ProcessorFamily() const { return mProcessorFamily; }
    uint32_t& States() { return mStates; }
    uint32_t States() const { return mStates; }
    uint32_t& Coefs() { return mCoefs; }
    uint32_t Coefs() const { return mCoefs; }
    uint32_t& InternalP() { return mInternalP; }
    uint32_t InternalP() const { return mInternalP; }
    uint32_t& MaxSampleRate() { return mMaxSampleRate; }
    uint32_t MaxSampleRate() const { return mMaxSampleRate; }
    uint32_t& NumInputs() { return mNumInputs; }
    uint32_t NumInputs() const { return mNumInputs; }
    uint32_t& NumSideChainInputs() { return mNumSideChainInputs; }
    uint32_t NumSideChainInputs() const { return mNumSideChainInputs; }
    uint32_t& NumOutputs() { return mNumOutputs; }
    uint32_t NumOutputs() const { return mNumOutputs; }
    ExternBuffers& ExternalReq() { return mExternalReq; }
    const ExternBuffers& ExternalReq() const { return mExternalReq; }
    ExternBuffers CopyExternalReq() const { return mExternalReq; }
    CycleCounts& CanRunOn() { return mCanRunOn; }
    const CycleCounts& CanRunOn() const { return mCanRunOn; }
    CycleCounts CopyCanRunOn() const { return mCanRunOn; }
    uint16_t& IdleCodeResID() { return mIdleCodeResID; }
    uint16_t IdleCodeResID() const { return mIdleCodeResID; }
    uint32_t& IdleInternalP() { return mIdleInternalP; }
    uint32_t IdleInternalP() const { return mIdleInternalP; }
    bool& MIDIInput() { return mMIDIInput; }
    bool MIDIInput() const { return mMIDIInput; }

    /// SetExternBuffer: buffer n := buffer, default buffers appended first up to n.
    void SetExternBuffer(size_t n, const SExternBuffDesc& buffer);

    // ---- queries
    /// GetTotalExternalMemory: the sum of the buffer sizes.
    uint64_t GetTotalExternalMemory() const;
    /// GetFirstRunnableProcessor: {family, first model whose cycle count is not -1};
    /// false (out unchanged) when there is none.
    bool GetFirstRunnableProcessor(SProcessorType& out) const;
    /// GetProcessorChoice: for wanted of this family, the wanted model when it can run on
    /// it, else model 0 when that one can; true with chosen and its cycle count then.
    /// False (outputs unchanged) for another family or when neither model can run.
    bool GetProcessorChoice(const SProcessorType& wanted, SProcessorType& chosen, int32_t& cycles) const;
    /// RunsOnExactly: the family is wanted's and wanted's model can run.
    bool RunsOnExactly(const SProcessorType& wanted) const;

    // ---- XML
    /// ReadFromXML: reads on top of the current values, the first "CanRunOn" only.
    void ReadFromXML(pugi::xml_node node) override;
    /// ReadFromXML: as above; with everyCanRunOn every "CanRunOn" element is read.
    void ReadFromXML(pugi::xml_node node, bool everyCanRunOn);
    pugi::xml_node WriteToXML(pugi::xml_node node) const override;
    /// SerializeXML: reads (first "CanRunOn" only) or writes the serializer's current
    /// element (pugixml serializers only).
    void SerializeXML(XML::KCXMLSerializerBase& serializer) override;
    using XML::KCXMLable::SerializeXML;

private:
    void ReadCanRunOn(pugi::xml_node canRunOn);

    KCFourCC mResType = KCFourCC(0x3F3F3F3Fu);  // '????'
    uint16_t mResID = 0;
    KCFixedString<63> mProcessFunctionName;
    int32_t mProcessorFamily = 0;
    uint32_t mStates = 0;
    uint32_t mCoefs = 0;
    uint32_t mInternalP = 0;
    uint32_t mMaxSampleRate = 0;
    uint32_t mNumInputs = 0;
    uint32_t mNumSideChainInputs = 0;
    uint32_t mNumOutputs = 0;
    ExternBuffers mExternalReq;
    CycleCounts mCanRunOn;
    uint16_t mIdleCodeResID = 0;
    uint32_t mIdleInternalP = 0;
    bool mMIDIInput = false;
};

/// SProcCodeRunDesc: how one descriptor runs on a chosen processor, as the process-code
/// manager hands it on.
struct SProcCodeRunDesc {
    struct Buffer {
        KCFourCC memSpace = KCFourCC(0x3F3F3F3Fu);
        uint32_t size = 0;
        uint32_t flags = 0;
        uint32_t accessCount = 0;
        uint32_t alignment = 0;
    };
    uint32_t states = 0;
    uint32_t coefs = 0;
    uint32_t internalP = 0;
    uint32_t maxSampleRate = 0;
    uint32_t numInputs = 0;
    uint32_t numSideChainInputs = 0;
    uint32_t numOutputs = 0;
    uint32_t numMainInputs = 0;  // inputs less side-chain inputs when there are any, else 0
    int32_t cycleCount = -1;
    uint16_t resID = 0;
    SProcessorType processor;
    uint16_t idleCodeResID = 0;
    uint32_t idleInternalP = 0;
    std::vector<Buffer> buffers;
};

using ProcCodeDescList = std::vector<CProcCodeDesc>;

// Operations over the descriptors of one component. One thread at a time.

/// SetInternalPForResID: InternalP := value for every descriptor with that resource id.
void SetInternalPForResID(ProcCodeDescList& list, uint16_t resID, uint32_t value);
/// SetIdleInternalPForIdleResID: IdleInternalP := value for every descriptor with that
/// idle code resource id.
void SetIdleInternalPForIdleResID(ProcCodeDescList& list, uint16_t idleResID, uint32_t value);
/// ReportProcessor: the first descriptor that runs on exactly the wanted model gives it;
/// otherwise the choice of the last descriptor whose processor choice succeeds. False
/// (outputs unchanged) when none succeeds.
bool ReportProcessor(const ProcCodeDescList& list, const SProcessorType& wanted, SProcessorType& chosen,
                     int32_t& cycles);
/// ReportLowestFirstRunnable: the lowest first-runnable model over the descriptors of the
/// family; false (out unchanged) when none of them can run.
bool ReportLowestFirstRunnable(const ProcCodeDescList& list, int32_t family, SProcessorType& out);
/// FillRunDescription: out := the run description of the first descriptor whose processor
/// choice for wanted succeeds, with the chosen processor and its cycle count; false (out
/// unchanged) when none succeeds.
bool FillRunDescription(const ProcCodeDescList& list, const SProcessorType& wanted, SProcCodeRunDesc& out);
/// FillRunDescription (one descriptor): out := desc run on processor with cycles.
void FillRunDescription(const CProcCodeDesc& desc, const SProcessorType& processor, int32_t cycles,
                        SProcCodeRunDesc& out);

}  // namespace ProcessMemory
KV_END_NAMESPACE
