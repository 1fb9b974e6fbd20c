// shell/scan/CProcCodeDesc.cpp: process-code descriptors, their XML form and the
// operations over the descriptors of one component.
#include "shell/scan/CProcCodeDesc.h"

#include <cstddef>

#include "foundation/PugiXML/KCPXMLSerializer.h"
#include "foundation/PugiXML/KUPugiXMLHelpers.h"

KV_BEGIN_NAMESPACE
namespace ProcessMemory {

namespace {

// The text of a code, up to its first zero byte.
KCFixedString<4> CodeText(KCFourCC code) {
    // The spare fifth element stays zero, so the array is terminated; bytes are taken from the
    // high byte down, so the code's top byte becomes the first character.
    char chars[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) chars[i] = static_cast<char>((code.Value() >> (24 - 8 * i)) & 0xFF);
    return KCFixedString<4>(chars, 4);
}

// Element readers: an element that is missing or has no text leaves the value.
void ReadUInt(pugi::xml_node node, const char* name, uint32_t& value) {
    const pugi::xml_text text = node.child(name).text();
    // Only a missing element or empty text keeps the old value; text that is present but not a
    // number is read as 0 and overwrites it.
    if (!text.empty()) value = text.as_uint();
}

void ReadUInt16(pugi::xml_node node, const char* name, uint16_t& value) {
    const pugi::xml_text text = node.child(name).text();
    // Masking to 16 bits makes both written forms read back the same: "-25536" and "40000" each
    // give 40000, since -25536 & 0xFFFF = 40000.
    if (!text.empty()) value = static_cast<uint16_t>(text.as_int() & 0xFFFF);
}

void WriteText(pugi::xml_node node, const char* name, const char* text) { node.append_child(name).text().set(text); }

void WriteUInt(pugi::xml_node node, const char* name, uint32_t value) { node.append_child(name).text().set(value); }

// Resource ids are written signed: 40000 is written -25536.
void WriteResID(pugi::xml_node node, const char* name, uint16_t value) {
    // Values up to 32767 are written unchanged; ReadUInt16 masks the signed text back to the same
    // 16-bit value.
    node.append_child(name).text().set(static_cast<int>(static_cast<int16_t>(value)));
}

// The element the serializer stands on, or a null node for other serializers.
pugi::xml_node CurrentElement(XML::KCXMLSerializerBase& serializer) {
    // With any serializer type other than the pugixml one, the null node makes both SerializeXML
    // methods do nothing.
    if (auto* pugi = dynamic_cast<PugiXML::KCPXMLSerializer*>(&serializer)) return pugi->CurrentElement();
    return pugi::xml_node();
}

}  // namespace

// ---- external buffers

bool CProcCodeDesc::SExternBuffDesc::operator==(const SExternBuffDesc& other) const {
    return memSpace == other.memSpace && theSize == other.theSize && accessCount == other.accessCount &&
           flags == other.flags && memAlign == other.memAlign;
}

void CProcCodeDesc::SExternBuffDesc::ReadFromXML(pugi::xml_node node) {
    // Each element is looked up by name, so the order WriteToXML uses does not matter when
    // reading.
    if (pugi::xml_node space = node.child("memSpace")) memSpace = PugiXML::ReadFromXML_KCFourCC(space);
    ReadUInt(node, "theSize", theSize);
    ReadUInt(node, "accessCount", accessCount);
    ReadUInt(node, "memAlign", memAlign);
    // Flags are only OR-ed in, so a flag already set on this buffer survives XML that lacks its
    // element; CProcCodeDesc::ReadFromXML reads into a fresh buffer, whose flags start at 0.
    if (node.child("cyclic")) flags |= kCyclic;
    if (node.child("DRAM")) flags |= kDRAM;
}

pugi::xml_node CProcCodeDesc::SExternBuffDesc::WriteToXML(pugi::xml_node node) const {
    WriteText(node, "memSpace", CodeText(memSpace).c_str());
    WriteUInt(node, "theSize", theSize);
    WriteUInt(node, "accessCount", accessCount);
    // Only the kCyclic and kDRAM bits have elements, so any other bit in flags does not appear in
    // the written XML.
    if (flags & kCyclic) node.append_child("cyclic");
    if (flags & kDRAM) node.append_child("DRAM");
    WriteUInt(node, "memAlign", memAlign);
    return node;
}

void CProcCodeDesc::SExternBuffDesc::SerializeXML(XML::KCXMLSerializerBase& serializer) {
    const pugi::xml_node node = CurrentElement(serializer);
    // A null node means a non-pugixml serializer, and the call then does nothing.
    if (!node) return;
    if (serializer.Reading())
        ReadFromXML(node);
    else
        WriteToXML(node);
}

// ---- the descriptor

CProcCodeDesc::CProcCodeDesc() {
    // The descriptor sits inside the component record that plug-ins read.
    static_assert(sizeof(CProcCodeDesc) == 200);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(CProcCodeDesc, mResType) == 8);
    static_assert(offsetof(CProcCodeDesc, mResID) == 12);
    static_assert(offsetof(CProcCodeDesc, mProcessFunctionName) == 16);
    static_assert(offsetof(CProcCodeDesc, mProcessorFamily) == 104);
    static_assert(offsetof(CProcCodeDesc, mStates) == 108);
    static_assert(offsetof(CProcCodeDesc, mNumOutputs) == 132);
    static_assert(offsetof(CProcCodeDesc, mExternalReq) == 136);
    static_assert(offsetof(CProcCodeDesc, mCanRunOn) == 160);
    static_assert(offsetof(CProcCodeDesc, mIdleCodeResID) == 184);
    static_assert(offsetof(CProcCodeDesc, mIdleInternalP) == 188);
    static_assert(offsetof(CProcCodeDesc, mMIDIInput) == 192);
#pragma GCC diagnostic pop
    // The fixed layout also depends on the standard library's vector size, so a library whose
    // vector is not 24 bytes fails to compile here.
    static_assert(sizeof(ExternBuffers) == 24 && sizeof(CycleCounts) == 24);
}

bool CProcCodeDesc::operator==(const CProcCodeDesc& other) const {
    // The function names are compared by their text, not by identity.
    return mResType == other.mResType && mResID == other.mResID &&
           mProcessFunctionName.compare(other.mProcessFunctionName) == 0 &&
           mProcessorFamily == other.mProcessorFamily && mStates == other.mStates && mCoefs == other.mCoefs &&
           mInternalP == other.mInternalP && mMaxSampleRate == other.mMaxSampleRate &&
           mNumInputs == other.mNumInputs && mNumSideChainInputs == other.mNumSideChainInputs &&
           mNumOutputs == other.mNumOutputs && mExternalReq == other.mExternalReq && mCanRunOn == other.mCanRunOn &&
           mIdleCodeResID == other.mIdleCodeResID && mIdleInternalP == other.mIdleInternalP &&
           mMIDIInput == other.mMIDIInput;
}

void CProcCodeDesc::SetProcessFunctionName(const KCFixedStringBase& name) {
    // Assigning the member to itself is skipped.
    if (&name != &mProcessFunctionName) mProcessFunctionName = name;
}

void CProcCodeDesc::SetExternBuffer(size_t n, const SExternBuffDesc& buffer) {
    // Growing to n + 1 appends default buffers in the gap: n = 3 on an empty list gives four
    // entries, with 0 to 2 left default.
    if (mExternalReq.size() <= n) mExternalReq.resize(n + 1);
    mExternalReq[n] = buffer;
}

uint64_t CProcCodeDesc::GetTotalExternalMemory() const {
    uint64_t total = 0;
    // Summing in 64 bits keeps large totals: two 3,000,000,000-byte buffers give 6,000,000,000,
    // which does not fit in 32 bits.
    for (const SExternBuffDesc& buffer : mExternalReq) total += buffer.theSize;
    return total;
}

bool CProcCodeDesc::GetFirstRunnableProcessor(SProcessorType& out) const {
    for (size_t m = 0; m < mCanRunOn.size(); ++m) {
        // Only -1 marks a model that cannot run; a count of 0, which ReadCanRunOn stores when
        // "CycleCount" is missing, still counts as runnable.
        if (mCanRunOn[m] != -1) {
            out = SProcessorType(mProcessorFamily, static_cast<int32_t>(m));
            return true;
        }
    }
    return false;
}

bool CProcCodeDesc::RunsOnExactly(const SProcessorType& wanted) const {
    // The range checks come before indexing, so a negative model or one past the end of mCanRunOn
    // gives false without reading outside the vector.
    return wanted.family == mProcessorFamily && wanted.model >= 0 &&
           static_cast<size_t>(wanted.model) < mCanRunOn.size() && mCanRunOn[wanted.model] != -1;
}

bool CProcCodeDesc::GetProcessorChoice(const SProcessorType& wanted, SProcessorType& chosen, int32_t& cycles) const {
    if (wanted.family != mProcessorFamily) return false;
    if (RunsOnExactly(wanted)) {
        chosen = wanted;
        cycles = mCanRunOn[wanted.model];
        return true;
    }
    // The fallback applies whenever the wanted model cannot run: wanted model 2 with counts {500,
    // -1, -1} gives model 0 with 500 cycles.
    if (!mCanRunOn.empty() && mCanRunOn[0] != -1) {
        chosen = SProcessorType(mProcessorFamily, 0);
        cycles = mCanRunOn[0];
        return true;
    }
    return false;
}

// The one-argument form, which SerializeXML also uses, reads only the first "CanRunOn".
void CProcCodeDesc::ReadFromXML(pugi::xml_node node) { ReadFromXML(node, false); }

void CProcCodeDesc::ReadCanRunOn(pugi::xml_node canRunOn) {
    // One cycle count covers every "ProcessorSpecific" in the element, and a missing count is 0;
    // models not named in the element keep their earlier counts.
    const int32_t cycles = canRunOn.child("CycleCount").text().as_int(0);
    for (pugi::xml_node specific : canRunOn.children("ProcessorSpecific")) {
        const int32_t model = SProcessorType::ModelFromName(mProcessorFamily, specific.text().get());
        // Model names that ModelFromName does not resolve for the current family are skipped.
        if (model < 0) continue;
        // Gaps are filled with -1, so they mean "cannot run": model 3 on an empty list gives {-1,
        // -1, -1, cycles}.
        if (mCanRunOn.size() <= static_cast<size_t>(model)) mCanRunOn.resize(static_cast<size_t>(model) + 1, -1);
        mCanRunOn[model] = cycles;
    }
}

void CProcCodeDesc::ReadFromXML(pugi::xml_node node, bool everyCanRunOn) {
    // A null node leaves every member unchanged.
    if (!node) return;
    if (pugi::xml_node type = node.child("resType")) mResType = PugiXML::ReadFromXML_KCFourCC(type);
    if (pugi::xml_node name = node.child("ProcessFunctionName")) mProcessFunctionName = name.text().get();
    ReadUInt16(node, "resID", mResID);
    ReadUInt(node, "States", mStates);
    ReadUInt(node, "Coefs", mCoefs);
    ReadUInt(node, "NumInputs", mNumInputs);
    ReadUInt(node, "InternalP", mInternalP);
    ReadUInt(node, "NumSideChainInputs", mNumSideChainInputs);
    ReadUInt(node, "NumOutputs", mNumOutputs);
    ReadUInt(node, "MaxSampleRate", mMaxSampleRate);
    // The family must be read before the "CanRunOn" elements, because ReadCanRunOn resolves model
    // names within mProcessorFamily.
    if (pugi::xml_node family = node.child("ProcessorFamily"))
        mProcessorFamily = SProcessorType::FamilyFromName(family.text().get());
    if (pugi::xml_node midi = node.child("MIDIInput")) PugiXML::ReadFromXML_Bool(midi, mMIDIInput);
    if (everyCanRunOn) {
        for (pugi::xml_node canRunOn : node.children("CanRunOn")) ReadCanRunOn(canRunOn);
    } else if (pugi::xml_node canRunOn = node.child("CanRunOn")) {
        ReadCanRunOn(canRunOn);
    }
    bool first = true;
    // Existing buffers are cleared only when at least one "ExternalReq" is present, so an overlay
    // without any keeps the earlier list; with some, the list becomes exactly those buffers.
    for (pugi::xml_node req : node.children("ExternalReq")) {
        if (first) mExternalReq.clear();
        first = false;
        SExternBuffDesc buffer;
        buffer.ReadFromXML(req);
        mExternalReq.push_back(buffer);
    }
    ReadUInt16(node, "IdleCodeResID", mIdleCodeResID);
    ReadUInt(node, "IdleInternalP", mIdleInternalP);
    // The "DSPCode" resID attribute is read after the "resID" element, so it wins when both are
    // present; an attribute without a number gives 0.
    if (pugi::xml_node dsp = node.child("DSPCode"))
        mResID = static_cast<uint16_t>(dsp.attribute("resID").as_int(0) & 0xFFFF);
    // The same order applies to the idle code: "IdleDSPCode" overrides "IdleCodeResID".
    if (pugi::xml_node idle = node.child("IdleDSPCode"))
        mIdleCodeResID = static_cast<uint16_t>(idle.attribute("resID").as_int(0) & 0xFFFF);
}

pugi::xml_node CProcCodeDesc::WriteToXML(pugi::xml_node node) const {
    // A null node is handed back without writing anything.
    if (!node) return node;
    WriteText(node, "resType", CodeText(mResType).c_str());
    WriteText(node, "ProcessFunctionName", mProcessFunctionName.c_str());
    WriteResID(node, "resID", mResID);
    WriteResID(node, "IdleCodeResID", mIdleCodeResID);
    WriteText(node, "ProcessorFamily", SProcessorType::FamilyName(mProcessorFamily));
    WriteUInt(node, "States", mStates);
    WriteUInt(node, "Coefs", mCoefs);
    WriteUInt(node, "InternalP", mInternalP);
    WriteUInt(node, "IdleInternalP", mIdleInternalP);
    WriteUInt(node, "NumInputs", mNumInputs);
    WriteUInt(node, "NumSideChainInputs", mNumSideChainInputs);
    WriteUInt(node, "NumOutputs", mNumOutputs);
    WriteUInt(node, "MaxSampleRate", mMaxSampleRate);
    WriteText(node, "MIDIInput", mMIDIInput ? "true" : "false");
    // One "CanRunOn" element is written per model that can run and is valid; -1 entries and
    // invalid models are left out.
    for (size_t m = 0; m < mCanRunOn.size(); ++m) {
        const SProcessorType model(mProcessorFamily, static_cast<int32_t>(m));
        if (mCanRunOn[m] == -1 || !model.IsValid()) continue;
        pugi::xml_node canRunOn = node.append_child("CanRunOn");
        WriteText(canRunOn, "ProcessorSpecific", model.ModelName());
        // A count of 0 is left out, which still round-trips because ReadCanRunOn reads a missing
        // "CycleCount" as 0.
        if (mCanRunOn[m] != 0) canRunOn.append_child("CycleCount").text().set(mCanRunOn[m]);
    }
    for (const SExternBuffDesc& buffer : mExternalReq) buffer.WriteToXML(node.append_child("ExternalReq"));
    return node;
}

void CProcCodeDesc::SerializeXML(XML::KCXMLSerializerBase& serializer) {
    const pugi::xml_node node = CurrentElement(serializer);
    if (!node) return;
    if (serializer.Reading())
        ReadFromXML(node);
    else
        WriteToXML(node);
}

// ---- operations over the descriptors of one component

void SetInternalPForResID(ProcCodeDescList& list, uint16_t resID, uint32_t value) {
    // Every descriptor with the resource id is changed, not only the first.
    for (CProcCodeDesc& desc : list)
        if (desc.resID() == resID) desc.InternalP() = value;
}

void SetIdleInternalPForIdleResID(ProcCodeDescList& list, uint16_t idleResID, uint32_t value) {
    for (CProcCodeDesc& desc : list)
        if (desc.IdleCodeResID() == idleResID) desc.IdleInternalP() = value;
}

bool ReportProcessor(const ProcCodeDescList& list, const SProcessorType& wanted, SProcessorType& chosen,
                     int32_t& cycles) {
    for (const CProcCodeDesc& desc : list) {
        // An exact match anywhere in the list wins over the model-0 fallback of earlier
        // descriptors.
        if (desc.RunsOnExactly(wanted)) return desc.GetProcessorChoice(wanted, chosen, cycles);
    }
    bool found = false;
    // Each later success overwrites the earlier one, so the result comes from the last descriptor
    // whose choice succeeds; c and n are separate so chosen and cycles change only on success.
    for (const CProcCodeDesc& desc : list) {
        SProcessorType c;
        int32_t n = -1;
        if (desc.GetProcessorChoice(wanted, c, n)) {
            chosen = c;
            cycles = n;
            found = true;
        }
    }
    return found;
}

bool ReportLowestFirstRunnable(const ProcCodeDescList& list, int32_t family, SProcessorType& out) {
    bool found = false;
    SProcessorType lowest;
    for (const CProcCodeDesc& desc : list) {
        SProcessorType first;
        if (desc.ProcessorFamily() != family || !desc.GetFirstRunnableProcessor(first)) continue;
        // The first runnable descriptor seeds lowest, and each later one is combined into it
        // through GetLowerOfSameFamily, with lowest as both argument and result.
        if (!found)
            lowest = first;
        else
            first.GetLowerOfSameFamily(lowest, lowest);
        found = true;
    }
    // out is written only when some descriptor of the family could run.
    if (found) out = lowest;
    return found;
}

void FillRunDescription(const CProcCodeDesc& desc, const SProcessorType& processor, int32_t cycles,
                        SProcCodeRunDesc& out) {
    out.states = desc.States();
    out.coefs = desc.Coefs();
    out.internalP = desc.InternalP();
    out.maxSampleRate = desc.MaxSampleRate();
    out.numInputs = desc.NumInputs();
    out.numSideChainInputs = desc.NumSideChainInputs();
    out.numOutputs = desc.NumOutputs();
    // With 3 inputs and 1 side-chain input this gives 2; with no side-chain inputs it gives 0, not
    // the input count.
    out.numMainInputs = desc.NumSideChainInputs() != 0 ? desc.NumInputs() - desc.NumSideChainInputs() : 0;
    out.cycleCount = cycles;
    out.resID = desc.resID();
    out.processor = processor;
    out.idleCodeResID = desc.IdleCodeResID();
    out.idleInternalP = desc.IdleInternalP();
    // Clearing first makes a reused out hold only this descriptor's buffers.
    out.buffers.clear();
    for (const CProcCodeDesc::SExternBuffDesc& b : desc.ExternalReq())
        out.buffers.push_back({b.memSpace, b.theSize, b.flags, b.accessCount, b.memAlign});
}

bool FillRunDescription(const ProcCodeDescList& list, const SProcessorType& wanted, SProcCodeRunDesc& out) {
    // Unlike ReportProcessor, the first success wins, including a model-0 fallback: if descriptor
    // A runs only on model 0 and descriptor B runs on the wanted model 2, this picks A on model 0,
    // while ReportProcessor reports B on model 2.
    for (const CProcCodeDesc& desc : list) {
        SProcessorType chosen;
        int32_t cycles = -1;
        if (desc.GetProcessorChoice(wanted, chosen, cycles)) {
            FillRunDescription(desc, chosen, cycles, out);
            return true;
        }
    }
    return false;
}

}  // namespace ProcessMemory
KV_END_NAMESPACE
