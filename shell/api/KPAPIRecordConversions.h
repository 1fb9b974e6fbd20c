// shell/api/KPAPIRecordConversions.h: conversions between the host's records of the KPAPI and
// the shell's and the plug-in's records: components and process-code descriptions, memory
// objects, touch, MIDI and view rectangles, meter and control information.
#pragma once
#include <cstddef>
#include <cstdint>

#include "KPAPIHostRecords.h"
#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "foundation/Utils/KCStMemObj.h"
#include "shell/scan/CProcCodeDesc.h"
#include "shell/scan/KCKorvelComponentInfo.h"

KV_BEGIN_NAMESPACE

// ---- library records ---------------------------------------------------------------------

/// ProcCodeDescToHost: fills every field of out after its head from desc. The two arrays
/// are the shell's: one copy per distinct content, kept until the shell is unloaded, so a
/// host that asks again gets the same pointers and nothing leaks. Null with count 0.
/// Errors: 0, or -4009 (eMemOutOfMemory) when an array cannot be kept; both array fields
/// are then null with count 0. [any thread]
[[nodiscard]] int ProcCodeDescToHost(const ProcessMemory::CProcCodeDesc& desc, KPAPIProcCodeDesc& out);

/// ComponentInfoToHost: fills out completely from info (version 1, size 1608, reserved
/// fields zero). Errors: those of ProcCodeDescToHost; the rest of out is filled anyway.
[[nodiscard]] int ComponentInfoToHost(const KCKorvelComponentInfo& info, KPAPIComponentInfo& out);

/// ProcCodeDescFromHost: copies the scalar fields, replaces the function name and appends
/// the host's buffers and cycle counts (a null array appends nothing). [any thread]
/// Errors: 0, or -4009 when the lists cannot grow (desc then keeps what it had).
[[nodiscard]] int ProcCodeDescFromHost(const KPAPIProcCodeDesc& in, ProcessMemory::CProcCodeDesc& desc);

/// ComponentInfoFromHost: copies the host's form into info; heads are not looked at.
/// Texts are cut at 63 characters (1023 for the path). Errors: those of
/// ProcCodeDescFromHost.
[[nodiscard]] int ComponentInfoFromHost(const KPAPIComponentInfo& in, KCKorvelComponentInfo& info);

/// MemObjToHostBuffer: out := a new process-heap copy of obj ({null, 0} when obj is
/// empty). Errors: 0, or -4009 when the heap gives no block; out is then {null, 0}.
[[nodiscard]] int MemObjToHostBuffer(const Utils::KCStConstMemObj& obj, KPAPIMemObject& out);

/// FreeHostMemObject: releases a filled form and sets both fields to zero.
void FreeHostMemObject(KPAPIMemObject& obj);

// ---- input records -----------------------------------------------------------------------

/// HostTouchToTouchPoints: appends one touch point per host point to list (a negative
/// count is taken as 0); the host's last value goes into each point only when the
/// record's version and the declared version are at least 2. Errors: 0 or -4009 (the list
/// then holds the points appended before the failure).
[[nodiscard]] int HostTouchToTouchPoints(const KPAPITouchRecord& record, Utils::KCStMemObj& list,
                                         int declaredVersion);

/// ViewRectToHost: top, left, bottom, right as 16-bit values from the lowest bits up.
uint64_t ViewRectToHost(int16_t top, int16_t left, int16_t bottom, int16_t right);

/// WindowRecordPackedValue: the value at 32 in the high 16 bits, the one at 34 in the low.
uint32_t WindowRecordPackedValue(const KPAPIWindowRecord& record);

/// PluginMidiEvent: a MIDI event as the plug-in receives it (32 bytes).
struct PluginMidiEvent {
    PluginMidiEvent() = default;
    PluginMidiEvent(int32_t v0, int32_t v1, int32_t v2, int32_t v3, const uint8_t* message, uint64_t last) {
        Set(v0, v1, v2, v3, message, last);
    }
    /// Set: the four integers, four message bytes (null gives zeros) and the last field.
    void Set(int32_t v0, int32_t v1, int32_t v2, int32_t v3, const uint8_t* message, uint64_t last);

    int32_t values[4] = {0, 0, 0, 1};
    uint8_t message[4] = {};
    uint8_t padding[4] = {};
    uint64_t last = 0;
};
static_assert(sizeof(PluginMidiEvent) == 32);
static_assert(offsetof(PluginMidiEvent, message) == 16);
static_assert(offsetof(PluginMidiEvent, last) == 24);

/// MidiEventFromHost: the four integers and message bytes; the last field := 0.
void MidiEventFromHost(const KPAPIMidiEvent& in, PluginMidiEvent& out);
/// MidiKindFromStatus: (status >> 4) - 7 from 0x80 on, else 0.
int MidiKindFromStatus(uint8_t status);
/// MidiEventName: 2 "MIDI Note ID: n", 4 "MIDI Control ID: n", 7 "MIDI Pitch Bend", else "".
KCFixedString<255> MidiEventName(int kind, int number);

// ---- plug-in information records ---------------------------------------------------------

/// PluginMeterInfo: the plug-in form of a meter's information (92 bytes).
struct PluginMeterInfo {
    int32_t values[6] = {-1, 5, 0, 0, 0, 0};
    char name[64] = {};
    int32_t last = 0;
};
static_assert(sizeof(PluginMeterInfo) == 92);
static_assert(offsetof(PluginMeterInfo, name) == 24);
static_assert(offsetof(PluginMeterInfo, last) == 88);

/// MeterInfoToHost: head (version 1, size 104), the six values, and the name copied as 64
/// bytes padded with zeros after its end; a name of 64 characters keeps no terminator.
void MeterInfoToHost(const PluginMeterInfo& in, KPAPIMeterInfo& out);

/// PluginControlInfo: the plug-in form of a control's information (312 bytes).
struct PluginControlInfo {
    int32_t version = 11;
    int32_t index = -1;
    uint32_t values[4] = {};
    uint64_t word0 = 0;
    uint64_t word1 = 0;
    char texts[3][32] = {};
    uint8_t automatable = 0;
    uint8_t flag1 = 1;
    uint8_t flag2 = 0;
    uint8_t padding1[5] = {};
    double number0 = -1.0;
    double number1 = -1.0;
    double number2 = 0.0;
    int64_t number3 = -1;
    uint8_t flag11 = 1;
    char text11[128] = {};
    uint8_t padding2[7] = {};
};
static_assert(sizeof(PluginControlInfo) == 312);
static_assert(offsetof(PluginControlInfo, word0) == 24);
static_assert(offsetof(PluginControlInfo, texts) == 40);
static_assert(offsetof(PluginControlInfo, automatable) == 136);
static_assert(offsetof(PluginControlInfo, number0) == 144);
static_assert(offsetof(PluginControlInfo, number3) == 168);
static_assert(offsetof(PluginControlInfo, flag11) == 176);
static_assert(offsetof(PluginControlInfo, text11) == 177);

/// ControlInfoFromHost / ControlInfoToHost: every field but the version; the two
/// version-11 fields only when the host record's version and declaredVersion are both at
/// least 11 (a host record of an older version is only 192 bytes long).
void ControlInfoFromHost(const KPAPIControlInfo& in, PluginControlInfo& out, int declaredVersion);
void ControlInfoToHost(const PluginControlInfo& in, KPAPIControlInfo& out, int declaredVersion);

/// ClampStemFormat: 131 for a value above 163, else the value.
int32_t ClampStemFormat(int32_t value);

KV_END_NAMESPACE
