// shell/api/KPAPIRecordConversions.cpp: conversions between host records and the shell's and the
// plug-in's records.
#include "shell/api/KPAPIRecordConversions.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "foundation/KTErrCodes.h"
#include "shell/api/PluginTouchPoint.h"

// Converts records between the host-facing KPAPI structs and the shell's and plug-in's own types.
// It covers component info and process-code descriptions in both directions, memory objects copied
// into blocks the host frees, touch lists, packed view rectangles, MIDI events, and meter and
// control info. Arrays that a description hands to a host are kept in a process-wide set, so the
// pointers stay valid for the life of the module. Text fields are zero-filled and cut to fit, and
// version numbers decide whether optional fields are copied.
KV_BEGIN_NAMESPACE

namespace {

// Arrays handed to hosts inside process-code descriptions: one immutable copy per
// distinct content, kept for the life of the module. Guarded by ArrayMutex().
std::mutex& ArrayMutex() {
    // A function-local static, so it is built once, on first use, without a race.
    static std::mutex m;
    return m;
}
std::set<std::string>& ArrayStore() {
    // It is heap-allocated and never deleted, so it outlives static destruction. std::set nodes
    // never move on insert, so each string's data() address stays fixed.
    static std::set<std::string>* store = new std::set<std::string>;  // never destroyed: hosts may hold pointers
    return *store;
}

// KeepArray: the address of the shell's copy of bytes; null for an empty array.
const void* KeepArray(const void* bytes, size_t n) {
    if (n == 0) return nullptr;
    std::lock_guard<std::mutex> lock(ArrayMutex());
    // emplace returns the existing element when equal content is already stored, so two
    // descriptions with identical cycle counts get the same pointer. The (char*, n) constructor
    // keeps embedded zero bytes.
    auto it = ArrayStore().emplace(static_cast<const char*>(bytes), n).first;
    return it->data();
}

// Needs fieldSize of at least 1. The whole field is zeroed and at most fieldSize - 1 bytes are
// copied, so the field always ends in zero: with fieldSize 32 and length 40, 31 bytes are copied
// and byte 31 stays 0.
void CopyText(char* field, size_t fieldSize, const char* text, size_t length) {
    std::memset(field, 0, fieldSize);
    std::memcpy(field, text, std::min(length, fieldSize - 1));
}

// Stops at cap even without a terminator, so a full 63-byte host field yields 63.
size_t BoundedLength(const char* text, size_t cap) {
    size_t n = 0;
    while (n < cap && text[n] != 0) ++n;
    return n;
}

void InitVersionRecord(KPAPIVersionRecord& r, const KCVersion& v) {
    r.version = 1;
    r.reserved = 0;
    r.size = sizeof(KPAPIVersionRecord);
    r.major = v.Major();
    r.minor = v.Minor();
    r.revision = v.Revision();
    r.stage = v.InternalStage();
}

KCVersion VersionFromHost(const KPAPIVersionRecord& r) { return KCVersion(r.major, r.minor, r.revision, r.stage); }

}  // namespace

// ---- library records ---------------------------------------------------------------------

int ProcCodeDescToHost(const ProcessMemory::CProcCodeDesc& desc, KPAPIProcCodeDesc& out) {
    // The scalar fields are written first. The array counts and pointers are reset before the try
    // block, so a failure never leaves stale pointers for the host.
    out.resType = desc.resType();
    out.resID = static_cast<int16_t>(desc.resID());
    const auto& name = desc.ProcessFunctionName();
    CopyText(out.ProcessFunctionName, sizeof(out.ProcessFunctionName), name.c_str(), name.size());
    out.ProcessorFamily = static_cast<uint32_t>(desc.ProcessorFamily());
    out.States = desc.States();
    out.Coefs = desc.Coefs();
    out.InternalP = desc.InternalP();
    out.MaxSampleRate = desc.MaxSampleRate();
    out.NumInputs = desc.NumInputs();
    out.NumSideChainInputs = desc.NumSideChainInputs();
    out.NumOutputs = desc.NumOutputs();
    out.IdleCodeResID = static_cast<int16_t>(desc.IdleCodeResID());
    out.IdleInternalP = desc.IdleInternalP();
    out.MIDIInput = desc.MIDIInput() ? 1u : 0u;
    out.numExternalBuffers = 0;
    out.externalBuffers = nullptr;
    out.numCycleCounts = 0;
    out.cycleCounts = nullptr;
    try {
        std::vector<KPAPIExternBuffDesc> buffers;
        buffers.reserve(desc.ExternalReq().size());
        for (const auto& b : desc.ExternalReq())
            buffers.push_back({b.memSpace, b.theSize, b.accessCount, b.flags, b.memAlign});
        const auto& cycles = desc.CanRunOn();
        // A zero-length list gives null here, so an empty list reaches the host as count 0 with a
        // null pointer.
        const void* keptBuffers = KeepArray(buffers.data(), buffers.size() * sizeof(KPAPIExternBuffDesc));
        const void* keptCycles = KeepArray(cycles.data(), cycles.size() * sizeof(int32_t));
        // Counts and pointers are assigned only after both arrays are kept, so an allocation
        // failure in either KeepArray call leaves both lists empty in the host record.
        out.numExternalBuffers = static_cast<uint32_t>(buffers.size());
        out.externalBuffers = static_cast<const KPAPIExternBuffDesc*>(keptBuffers);
        out.numCycleCounts = static_cast<uint32_t>(cycles.size());
        out.cycleCounts = static_cast<const int32_t*>(keptCycles);
    } catch (const std::bad_alloc&) {
        out.numExternalBuffers = 0;
        out.externalBuffers = nullptr;
        return eMemOutOfMemory;
    }
    return eNoErr;
}

int ComponentInfoToHost(const KCKorvelComponentInfo& info, KPAPIComponentInfo& out) {
    // The record is zeroed and given placeholder type values. The info overwrites these, and
    // ProcCodeDescToHost overwrites pc.resType.
    std::memset(&out, 0, sizeof(out));
    out.version = 1;
    out.size = sizeof(KPAPIComponentInfo);
    out.componentType = 0x3F3F3F30u;  // '???0'
    out.componentSubType = 0x3F3F3F30u;
    out.componentAffiliation = 0x6B734B56u;  // 'ksKV'
    KPAPIProcCodeDesc& pc = out.compProcCodeDesc;
    pc.version = 1;
    pc.size = sizeof(KPAPIProcCodeDesc);
    pc.resType = 0x3F3F3F30u;

    out.pluginType = info.PluginType == KorvelPlugin ? 1u : 0u;
    const auto& path = info.pluginFilePath.GetCachedPathString();
    CopyText(out.pluginFilePath, sizeof(out.pluginFilePath), path.c_str(), path.size());
    CopyText(out.shortName, sizeof(out.shortName), info.shortName.c_str(), info.shortName.size());
    out.componentType = info.componentType;
    out.componentSubType = info.componentSubType;
    out.componentAffiliation = info.componentAffiliation;
    InitVersionRecord(out.pluginInternalVersion, info.pluginInternalVersion);
    InitVersionRecord(out.pluginAPIVersion, info.pluginAPIVersion);
    out.ePluginInstanceType = static_cast<uint32_t>(info.ePluginInstanceType);
    // An out-of-memory result is returned only after every remaining field has still been filled.
    const int result = ProcCodeDescToHost(info.compProcCodeDesc, pc);
    CopyText(out.vendorName, sizeof(out.vendorName), info.vendorName.c_str(), info.vendorName.size());
    CopyText(out.categoryName, sizeof(out.categoryName), info.categoryName.c_str(), info.categoryName.size());
    out.AdditionalInfoFlags = info.AdditionalInfoFlags;
    InitVersionRecord(out.pluginExternalVersion, info.pluginExternalVersion);
    return result;
}

int ProcCodeDescFromHost(const KPAPIProcCodeDesc& in, ProcessMemory::CProcCodeDesc& desc) {
    try {
        // The existing vectors are copied and the host entries appended to the copies. They are
        // swapped back only when every allocation succeeds, so a bad_alloc leaves desc's arrays
        // unchanged. Entries are appended to what desc already holds, not put in its place.
        auto buffers = desc.ExternalReq();
        auto cycles = desc.CanRunOn();
        // A null pointer skips that list whatever its count says.
        if (in.externalBuffers != nullptr)
            for (uint32_t i = 0; i < in.numExternalBuffers; ++i) {
                const auto& b = in.externalBuffers[i];
                buffers.emplace_back(KCFourCC(b.memSpace), b.theSize, b.accessCount, b.flags, b.memAlign);
            }
        if (in.cycleCounts != nullptr) cycles.insert(cycles.end(), in.cycleCounts, in.cycleCounts + in.numCycleCounts);
        desc.ExternalReq().swap(buffers);
        desc.CanRunOn().swap(cycles);
    } catch (const std::bad_alloc&) {
        return eMemOutOfMemory;
    }
    // The scalar fields are written only after the arrays succeed, so out-of-memory returns with
    // none of them changed.
    desc.resType() = KCFourCC(in.resType);
    desc.resID() = static_cast<uint16_t>(in.resID);
    KCFixedString<63> name;
    // Takes at most 63 characters, even when the host field has no terminator.
    name.assign(in.ProcessFunctionName, BoundedLength(in.ProcessFunctionName, 63));
    desc.SetProcessFunctionName(name);
    desc.ProcessorFamily() = static_cast<int32_t>(in.ProcessorFamily);
    desc.States() = in.States;
    desc.Coefs() = in.Coefs;
    desc.InternalP() = in.InternalP;
    desc.MaxSampleRate() = in.MaxSampleRate;
    desc.NumInputs() = in.NumInputs;
    desc.NumSideChainInputs() = in.NumSideChainInputs;
    desc.NumOutputs() = in.NumOutputs;
    desc.IdleCodeResID() = static_cast<uint16_t>(in.IdleCodeResID);
    desc.IdleInternalP() = in.IdleInternalP;
    desc.MIDIInput() = in.MIDIInput != 0;
    return eNoErr;
}

int ComponentInfoFromHost(const KPAPIComponentInfo& in, KCKorvelComponentInfo& info) {
    info.PluginType = static_cast<int32_t>(in.pluginType);
    // The path is bounded to 1023 characters, so an unterminated host field cannot be read past
    // that.
    info.pluginFilePath = FM::KCStPath(std::string_view(in.pluginFilePath, BoundedLength(in.pluginFilePath, 1023)), true);
    info.componentType = KCFourCC(in.componentType);
    info.componentSubType = KCFourCC(in.componentSubType);
    info.componentAffiliation = KCFourCC(in.componentAffiliation);
    info.shortName.assign(in.shortName, BoundedLength(in.shortName, 63));
    // baseName is set to the short name that was just read.
    info.baseName = info.shortName;
    info.pluginInternalVersion = VersionFromHost(in.pluginInternalVersion);
    info.pluginAPIVersion = VersionFromHost(in.pluginAPIVersion);
    // Only the low 16 bits are kept: 0x00010002 becomes 2.
    info.ePluginInstanceType = static_cast<int32_t>(in.ePluginInstanceType & 0xFFFFu);
    const int result = ProcCodeDescFromHost(in.compProcCodeDesc, info.compProcCodeDesc);
    info.vendorName.assign(in.vendorName, BoundedLength(in.vendorName, 63));
    info.categoryName.assign(in.categoryName, BoundedLength(in.categoryName, 63));
    info.AdditionalInfoFlags = in.AdditionalInfoFlags;
    info.pluginExternalVersion = VersionFromHost(in.pluginExternalVersion);
    return result;
}

// The result is a fresh KTPtr block that the caller releases with FreeHostMemObject. An empty
// object gives a null pointer, size 0 and eNoErr.
int MemObjToHostBuffer(const Utils::KCStConstMemObj& obj, KPAPIMemObject& out) {
    out.data = nullptr;
    out.size = 0;
    if (obj.GetPtrSize() == 0) return eNoErr;
    Utils::KTPtr block = Utils::NewKTPtr(static_cast<size_t>(obj.GetPtrSize()));
    if (block == nullptr) return eMemOutOfMemory;
    std::memcpy(block, obj.GetPtr(), static_cast<size_t>(obj.GetPtrSize()));
    out.data = block;
    out.size = obj.GetPtrSize();
    return eNoErr;
}

void FreeHostMemObject(KPAPIMemObject& obj) {
    // The fields are cleared after disposal so the record keeps no dangling pointer.
    Utils::KTPtr block = static_cast<Utils::KTPtr>(obj.data);
    Utils::DisposeKTPtr(block);
    obj.data = nullptr;
    obj.size = 0;
}

// ---- input records -----------------------------------------------------------------------

int HostTouchToTouchPoints(const KPAPITouchRecord& record, Utils::KCStMemObj& list, int declaredVersion) {
    // A negative count is treated as zero.
    const size_t count = record.count > 0 ? static_cast<size_t>(record.count) : 0;
    // New points go after those already in the list, so room is reserved for the combined total
    // first.
    const size_t first = TouchPointCount(list);
    if (int err = ReserveTouchPoints(list, first + count); err != eNoErr) return err;
    // Scale is read only when both the record and the declared version are at least 2; otherwise
    // p.scale keeps its default.
    const bool withScale = record.version >= 2 && declaredVersion >= 2;
    // The points follow the head back to back; the record is as long as its count says.
    const auto* points = reinterpret_cast<const KPAPITouchPoint*>(reinterpret_cast<const char*>(&record) +
                                                                  offsetof(KPAPITouchRecord, points));
    // If an append fails, the points added before it stay in the list.
    for (size_t i = 0; i < count; ++i) {
        const KPAPITouchPoint& h = points[i];
        PluginTouchPoint p;
        // Only the low five flag bits are kept.
        p.flags = h.flags & 0x1Fu;
        p.id = h.contactId;
        p.x = h.x;
        p.y = h.y;
        p.secondX = h.secondX;
        p.secondY = h.secondY;
        p.value = h.value;
        p.source = h.source;
        if (withScale) p.scale = h.scale;
        if (int err = AppendTouchPoint(list, p); err != eNoErr) return err;
    }
    return eNoErr;
}

uint64_t ViewRectToHost(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    // Each field takes 16 bits in the order top, left, bottom, right, from the low bits up;
    // negatives keep their 16-bit two's-complement form. Top -1 and left 2 give low bits
    // 0x0002FFFF.
    return static_cast<uint64_t>(static_cast<uint16_t>(top)) | static_cast<uint64_t>(static_cast<uint16_t>(left)) << 16 |
           static_cast<uint64_t>(static_cast<uint16_t>(bottom)) << 32 |
           static_cast<uint64_t>(static_cast<uint16_t>(right)) << 48;
}

uint32_t WindowRecordPackedValue(const KPAPIWindowRecord& record) {
    // high goes in the upper half and low in the lower half: high 1 with low -2 gives 0x0001FFFE.
    return static_cast<uint32_t>(static_cast<uint16_t>(record.high)) << 16 | static_cast<uint16_t>(record.low);
}

void PluginMidiEvent::Set(int32_t v0, int32_t v1, int32_t v2, int32_t v3, const uint8_t* msg, uint64_t lastValue) {
    values[0] = v0;
    values[1] = v1;
    values[2] = v2;
    values[3] = v3;
    // A null msg gives four zero bytes; otherwise msg must point to at least four bytes.
    for (int i = 0; i < 4; ++i) message[i] = msg != nullptr ? msg[i] : 0;
    last = lastValue;
}

void MidiEventFromHost(const KPAPIMidiEvent& in, PluginMidiEvent& out) {
    // Host events always arrive with last set to 0.
    out.Set(in.values[0], in.values[1], in.values[2], in.values[3], in.message, 0);
}

// Maps the status nibble minus 7: 0x90 gives 2, 0xB0 gives 4, 0xE0 gives 7. Data bytes below 0x80
// give 0.
int MidiKindFromStatus(uint8_t status) { return status >= 0x80 ? (status >> 4) - 7 : 0; }

// Only kinds 2, 4 and 7 get a name, and any other kind returns an empty string. The pitch-bend
// name ignores number.
KCFixedString<255> MidiEventName(int kind, int number) {
    KCFixedString<255> out;
    const std::string n = std::to_string(number);
    if (kind == 2)
        out = ("MIDI Note ID: " + n).c_str();
    else if (kind == 4)
        out = ("MIDI Control ID: " + n).c_str();
    else if (kind == 7)
        out = "MIDI Pitch Bend";
    return out;
}

// ---- plug-in information records ---------------------------------------------------------

void MeterInfoToHost(const PluginMeterInfo& in, KPAPIMeterInfo& out) {
    out.version = 1;
    out.reserved0 = 0;
    out.size = sizeof(KPAPIMeterInfo);
    for (int i = 0; i < 6; ++i) out.values[i] = in.values[i];
    // The name is copied up to its terminator or its full width. The zero-filled target then ends
    // in zero whenever the name is shorter.
    const size_t n = BoundedLength(in.name, sizeof(in.name));
    std::memset(out.name, 0, sizeof(out.name));
    std::memcpy(out.name, in.name, n);
}

namespace {

// The fields the host's and the plug-in's control records share; the version-11 fields
// only when both sides have them.
template <class From, class To>
void CopyControlInfo(const From& in, To& out, bool withVersion11) {
    // One template serves both directions because the two record types share these field names.
    out.index = in.index;
    for (int i = 0; i < 4; ++i) out.values[i] = in.values[i];
    out.word0 = in.word0;
    out.word1 = in.word1;
    std::memcpy(out.texts, in.texts, sizeof(out.texts));
    out.automatable = in.automatable;
    out.flag1 = in.flag1;
    out.flag2 = in.flag2;
    out.number0 = in.number0;
    out.number1 = in.number1;
    out.number2 = in.number2;
    out.number3 = in.number3;
    if (withVersion11) {
        out.flag11 = in.flag11;
        std::memcpy(out.text11, in.text11, sizeof(out.text11));
    }
}

}  // namespace

void ControlInfoFromHost(const KPAPIControlInfo& in, PluginControlInfo& out, int declaredVersion) {
    // Host to plug-in: the version-11 fields depend on the incoming host record's version.
    CopyControlInfo(in, out, in.version >= 11 && declaredVersion >= 11);
}

void ControlInfoToHost(const PluginControlInfo& in, KPAPIControlInfo& out, int declaredVersion) {
    // Plug-in to host: the gate reads out.version, so the caller must set the host record's
    // version before this call; otherwise the version-11 fields are left as they were.
    CopyControlInfo(in, out, out.version >= 11 && declaredVersion >= 11);
}

// Values above 163 become 131, and all others, negatives included, pass through: 200 gives 131 and
// 163 stays 163.
int32_t ClampStemFormat(int32_t value) { return value > 163 ? 131 : value; }

KV_END_NAMESPACE
