// shell/binding/KCPluginInstanceProxy.cpp: construction, the plug-in-side record and the
// operations that go to the plug-in as API3 requests or through its native entry points.
#include "shell/binding/KCPluginInstanceProxy.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "foundation/KTErrCodes.h"
#include "shell/api/PluginTouchPoint.h"

KV_BEGIN_NAMESPACE

// ---------------------------------------------------------------------------------------
// What crosses to the plug-in: the shell's records are the plug-in header's records.

static_assert(sizeof(KCKorvelComponentInfo) == KP_COMPONENT_INFO_SIZE);
// The component info is built by placement new inside the record's componentInfo bytes, so its
// alignment must not exceed the record's.
static_assert(alignof(KCKorvelComponentInfo) <= alignof(SPluginSideInstance));
// Memory objects are passed to entry points by reinterpreting the pointer (see AsPlugin), so both
// sides must have the same size.
static_assert(sizeof(Utils::KCStMemObj) == sizeof(SPluginMemObj));
// Pins the fixed string to 88 bytes, since fixed strings cross as SPluginFixedText through a
// pointer cast and the plug-in reads them with its own layout.
static_assert(sizeof(KCFixedString<63>) == 24 + 64);
// Each of these checks compares the size and the offsets of the fields the two sides share, so the
// pointer casts in the forwarders below read the same bytes on both sides.
static_assert(sizeof(PluginMidiEvent) == sizeof(SPluginMidiEvent) &&
              offsetof(PluginMidiEvent, message) == offsetof(SPluginMidiEvent, message) &&
              offsetof(PluginMidiEvent, last) == offsetof(SPluginMidiEvent, last));
static_assert(sizeof(PluginTouchPoint) == sizeof(SPluginTouchPoint) &&
              offsetof(PluginTouchPoint, value) == offsetof(SPluginTouchPoint, value) &&
              offsetof(PluginTouchPoint, source) == offsetof(SPluginTouchPoint, source) &&
              offsetof(PluginTouchPoint, scale) == offsetof(SPluginTouchPoint, scale));
static_assert(sizeof(PluginMeterInfo) == sizeof(SPluginMeterInfo) &&
              offsetof(PluginMeterInfo, name) == offsetof(SPluginMeterInfo, name) &&
              offsetof(PluginMeterInfo, last) == offsetof(SPluginMeterInfo, last));
static_assert(sizeof(PluginControlInfo) == sizeof(SPluginControlRecord) &&
              offsetof(PluginControlInfo, texts) == offsetof(SPluginControlRecord, texts) &&
              offsetof(PluginControlInfo, automatable) == offsetof(SPluginControlRecord, automatable) &&
              offsetof(PluginControlInfo, number0) == offsetof(SPluginControlRecord, number0) &&
              offsetof(PluginControlInfo, flag11) == offsetof(SPluginControlRecord, flag11));
static_assert(sizeof(KPAPIMusicInfo) == sizeof(SPluginMusicInfo) &&
              offsetof(KPAPIMusicInfo, Tempo) == offsetof(SPluginMusicInfo, tempo) &&
              offsetof(KPAPIMusicInfo, TimeSigNumerator) == offsetof(SPluginMusicInfo, timeSigNumerator));
// Pins every field of the API3 call record to the API3Layout offsets and the fixed size.
// CallPluginAPI3 hands the call to the plug-in as such a record.
static_assert(offsetof(SKorvelAPI3CallRecord, result) == API3Layout::kResult &&
              offsetof(SKorvelAPI3CallRecord, instanceHandle) == API3Layout::kInstanceHandle &&
              offsetof(SKorvelAPI3CallRecord, requestText) == API3Layout::kRequestText &&
              offsetof(SKorvelAPI3CallRecord, replyBuffer) == API3Layout::kReplyBuffer &&
              offsetof(SKorvelAPI3CallRecord, replyCapacity) == API3Layout::kReplyCapacity &&
              offsetof(SKorvelAPI3CallRecord, binaryData) == API3Layout::kBinaryData &&
              offsetof(SKorvelAPI3CallRecord, binarySize) == API3Layout::kBinarySize &&
              offsetof(SKorvelAPI3CallRecord, directFunction) == API3Layout::kDirectFunction &&
              offsetof(SKorvelAPI3CallRecord, payload) == API3Layout::kPayload &&
              offsetof(SKorvelAPI3CallRecord, methodCapacity) == API3Layout::kMethodName &&
              sizeof(SKorvelAPI3CallRecord) == API3Layout::kFixedSize);

namespace {

// Each overload only reinterprets the pointer and copies nothing. Its correctness rests entirely
// on the layout assertions above.
SPluginMemObj* AsPlugin(Utils::KCStMemObj& memory) { return reinterpret_cast<SPluginMemObj*>(&memory); }
SPluginMemObj* AsPlugin(Utils::KCStMemObj* memory) { return reinterpret_cast<SPluginMemObj*>(memory); }
SPluginFixedText* AsPlugin(KCFixedStringBase& text) { return reinterpret_cast<SPluginFixedText*>(&text); }
SPluginEventData* AsPlugin(PluginViewManager::KCEventData* event) { return reinterpret_cast<SPluginEventData*>(event); }

}  // namespace

// ---------------------------------------------------------------------------------------
// The plug-in-side record

KCPluginSideRecord::KCPluginSideRecord() {
    // Zeroing first leaves every field other than the component null or zero. The component is
    // then constructed in place, because its bytes are raw storage in the record.
    std::memset(static_cast<void*>(&mRecord), 0, sizeof mRecord);
    new (static_cast<void*>(mRecord.componentInfo)) KCKorvelComponentInfo();
}

// An object made with placement new is not destroyed automatically, so the destructor runs it
// explicitly.
KCPluginSideRecord::~KCPluginSideRecord() { ComponentOf(mRecord).~KCKorvelComponentInfo(); }

KCKorvelComponentInfo& ComponentOf(SPluginSideInstance& record) {
    // std::launder is needed because the object was created in storage declared as another type,
    // and the pointer is obtained by reinterpret_cast.
    return *std::launder(reinterpret_cast<KCKorvelComponentInfo*>(record.componentInfo));
}

const KCKorvelComponentInfo& ComponentOf(const SPluginSideInstance& record) {
    return *std::launder(reinterpret_cast<const KCKorvelComponentInfo*>(record.componentInfo));
}

// ---------------------------------------------------------------------------------------
// Construction

KCPluginInstanceProxy::KCPluginInstanceProxy() : mFunctionBlock(&mLoader), mPluginRecord(nullptr) {
    // By default the proxy uses its embedded record and its own loader, and stores a back-pointer
    // to itself in the record.
    mPluginRecord = &mOwnRecord.Record();
    mPluginRecord->proxy = this;
}

KCPluginInstanceProxy::KCPluginInstanceProxy(const KCKorvelComponentInfo& component) : KCPluginInstanceProxy() {
    SetComponentInfo(component);
}

KCPluginInstanceProxy::KCPluginInstanceProxy(KCPluginLoader* functionBlock) : KCPluginInstanceProxy() {
    // A null loader keeps the embedded one. The record's module then comes from whichever loader
    // is in use.
    if (functionBlock != nullptr) mFunctionBlock = functionBlock;
    mPluginRecord->pluginModule = mFunctionBlock->GetPluginDLLRef();
    mState = kStatePluginLoaded;
}

// Adopts a record made elsewhere: its component is copied in and its loader is taken when set.
// With a null record, the proxy keeps its own record and still marks itself loaded.
KCPluginInstanceProxy::KCPluginInstanceProxy(SPluginSideInstance* record) : KCPluginInstanceProxy() {
    if (record != nullptr) {
        mComponent = ComponentOf(*record);
        if (record->functionBlock != nullptr) mFunctionBlock = static_cast<KCPluginLoader*>(record->functionBlock);
        mPluginRecord = record;
    }
    mState = kStatePluginLoaded;
}

KCPluginInstanceProxy::~KCPluginInstanceProxy() = default;

// The plug-in reads the component from the record, so changes to mComponent are not visible to it
// until this copy runs.
void KCPluginInstanceProxy::RefreshRecordComponent() { ComponentOf(*mPluginRecord) = mComponent; }

// Writes the outcome into the call as well as returning it, so code that reads the call afterwards
// sees -25 when the API3 entry is unbound. Otherwise the result is what the plug-in left in the
// call's result field.
int KCPluginInstanceProxy::CallPluginAPI3(KCKorvelAPI3Call& call) {
    const KP_PluginAPI3_t entry = Table().Get<KP_PluginAPI3_Index>();
    if (entry == nullptr) {
        call.m_Result = eNotImplemented;
        return call.m_Result;
    }
    entry(reinterpret_cast<SKorvelAPI3CallRecord*>(&call));
    return call.m_Result;
}

// ---------------------------------------------------------------------------------------
// The API3-or-native operations

int KCPluginInstanceProxy::CallProcessSideAlloc() {
    // Pattern of this section: when HasAPI3Function reports the method name, the request goes
    // through the API3 base class. Otherwise the native entry is called, which yields -25 if it is
    // unbound.
    if (HasAPI3Function("CallProcessSideAlloc")) return KCKorvelAPI3InstanceProxy::CallProcessSideAlloc();
    return Table().Call<KP_CallProcessSideAlloc_Index>(Rec());
}

int KCPluginInstanceProxy::CopySetup() {
    if (HasAPI3Function("CopySetup")) return KCKorvelAPI3InstanceProxy::CopySetup();
    return Table().Call<KP_CopySetup_Index>(Rec());
}

int KCPluginInstanceProxy::CreateAdditionalGUIs() {
    if (HasAPI3Function("CreateAdditionalGUIs")) return KCKorvelAPI3InstanceProxy::CreateAdditionalGUIs();
    return Table().Call<KP_CreateAdditionalGUIs_Index>(Rec());
}

int KCPluginInstanceProxy::CreateGUI() {
    // The call goes out only when an instance exists and no GUI does. Otherwise nothing is called
    // and the stored error is returned unchanged; for example, a second CreateGUI after a
    // successful one returns the last error.
    if ((mState & kStateInstanceCreated) == 0 || (mState & kStateGUICreated) != 0) return GetError();
    const int result = HasAPI3Function("CreateGUI") ? KCKorvelAPI3InstanceProxy::CreateGUI()
                                                    : Table().Call<KP_CreateGUI_Index>(Rec());
    // The flag follows the result, so a failed create leaves the GUI marked absent and a later
    // CreateGUI may try again.
    SetError(result);
    if (result == eNoErr)
        mState |= kStateGUICreated;
    else
        mState &= ~kStateGUICreated;
    return result;
}

int KCPluginInstanceProxy::DisposeAdditionalGUIs() {
    if (HasAPI3Function("DisposeAdditionalGUIs")) return KCKorvelAPI3InstanceProxy::DisposeAdditionalGUIs();
    return Table().Call<KP_DisposeAdditionalGUIs_Index>(Rec());
}

int KCPluginInstanceProxy::DisposeGUI() {
    // With no GUI marked, nothing is called. After the dispose call, the flag is cleared even when
    // disposal reported an error.
    if ((mState & kStateGUICreated) == 0) return GetError();
    SetError(HasAPI3Function("DisposeGUI") ? KCKorvelAPI3InstanceProxy::DisposeGUI()
                                           : Table().Call<KP_DisposeGUI_Index>(Rec()));
    mState &= ~kStateGUICreated;
    return GetError();
}

int KCPluginInstanceProxy::DoIdleAlg() {
    // Before an instance exists, idling is a successful no-op and no path to the plug-in is taken.
    if ((mState & kStateInstanceCreated) == 0) return eNoErr;
    if (HasAPI3Function("DoIdleAlg")) return KCKorvelAPI3InstanceProxy::DoIdleAlg();
    return Table().Call<KP_DoIdleAlg_Index>(Rec());
}

int KCPluginInstanceProxy::GetActiveSetupType(uint32_t& setupType) {
    if (HasAPI3Function("GetActiveSetupType")) return KCKorvelAPI3InstanceProxy::GetActiveSetupType(setupType);
    // The native entry takes an int32_t pointer. The value round-trips through a signed copy, so
    // 0xFFFFFFFF goes in as -1 and comes back as 0xFFFFFFFF.
    int32_t value = static_cast<int32_t>(setupType);
    const int result = Table().Call<KP_GetActiveSetupType_Index>(Rec(), &value);
    setupType = static_cast<uint32_t>(value);
    return result;
}

int KCPluginInstanceProxy::GetChunk(uint32_t chunkType, Utils::KCStMemObj& data, bool isSpecificChunk) {
    if (HasAPI3Function("GetChunk")) return KCKorvelAPI3InstanceProxy::GetChunk(chunkType, data, isSpecificChunk);
    return Table().Call<KP_GetChunk_Index>(Rec(), chunkType, AsPlugin(data), isSpecificChunk);
}

int KCPluginInstanceProxy::GetChunkSize(uint64_t& size, bool isSpecificChunk, uint32_t chunkType) {
    if (HasAPI3Function("GetChunkSize"))
        return KCKorvelAPI3InstanceProxy::GetChunkSize(size, isSpecificChunk, chunkType);
    // The native entry writes the size through the pointer; the API3 path fills the same
    // reference.
    return Table().Call<KP_GetChunkSize_Index>(Rec(), &size, isSpecificChunk, chunkType);
}

int KCPluginInstanceProxy::GetControlNameOfLength(int32_t controlIndex, int32_t nameLength, char* name) {
    if (HasAPI3Function("GetControlNameOfLength"))
        return KCKorvelAPI3InstanceProxy::GetControlNameOfLength(controlIndex, nameLength, name);
    // Negative index or length values reach the native entry converted to unsigned; for example,
    // -1 becomes 4294967295.
    return Table().Call<KP_GetControlNameOfLength_Index>(Rec(), static_cast<uint32_t>(controlIndex),
                                                         static_cast<uint32_t>(nameLength), name);
}

int KCPluginInstanceProxy::GetControlState(int32_t controlIndex, void* state) {
    if (HasAPI3Function("GetControlState")) return KCKorvelAPI3InstanceProxy::GetControlState(controlIndex, state);
    return Table().Call<KP_GetControlState_Index>(Rec(), static_cast<uint32_t>(controlIndex), state);
}

int KCPluginInstanceProxy::GetDrawInstructions(Utils::KCStMemObj& out, const char* guiName) {
    if (HasAPI3Function("GetDrawInstructions")) return KCKorvelAPI3InstanceProxy::GetDrawInstructions(out, guiName);
    // The native counterpart is the ForGui entry, with guiName before the output.
    return Table().Call<KP_GetDrawInstructionsForGui_Index>(Rec(), guiName, AsPlugin(out));
}

int KCPluginInstanceProxy::GetDrawInstructionsForControl(int32_t controlIndex, Utils::KCStMemObj& out,
                                                         const char* guiName) {
    if (HasAPI3Function("GetDrawInstructionsForControl"))
        return KCKorvelAPI3InstanceProxy::GetDrawInstructionsForControl(controlIndex, out, guiName);
    // On the native path only the index and the output reach the plug-in; guiName is used by the
    // API3 path alone.
    return Table().Call<KP_GetDrawInstructionsForControl_Index>(Rec(), controlIndex, AsPlugin(out));
}

int KCPluginInstanceProxy::GetGraphDataAsGraphicStream(Utils::KCStMemObj& out) {
    if (HasAPI3Function("GetGraphDataAsGraphicStream")) return KCKorvelAPI3InstanceProxy::GetGraphDataAsGraphicStream(out);
    return Table().Call<KP_GetGraphDataAsGraphicStream_Index>(Rec(), AsPlugin(out));
}

int KCPluginInstanceProxy::GetGraphDataAsGraphicStreamForControl(int32_t controlIndex, Utils::KCStMemObj& out) {
    if (HasAPI3Function("GetGraphDataAsGraphicStreamForControl"))
        return KCKorvelAPI3InstanceProxy::GetGraphDataAsGraphicStreamForControl(controlIndex, out);
    return Table().Call<KP_GetGraphDataAsGraphicStreamForControl_Index>(Rec(), controlIndex, AsPlugin(out));
}

int KCPluginInstanceProxy::GetNumChunks(int32_t* count) {
    if (HasAPI3Function("GetNumChunks")) return KCKorvelAPI3InstanceProxy::GetNumChunks(count);
    return Table().Call<KP_GetNumChunks_Index>(Rec(), count);
}

int KCPluginInstanceProxy::GetParamState(int32_t paramIndex, void* state) {
    if (HasAPI3Function("GetParamState")) return KCKorvelAPI3InstanceProxy::GetParamState(paramIndex, state);
    return Table().Call<KP_GetParamState_Index>(Rec(), static_cast<uint32_t>(paramIndex), state);
}

int KCPluginInstanceProxy::GetParamValueString(int32_t paramIndex, KCFixedStringBase& text) {
    if (HasAPI3Function("GetParamValueString")) return KCKorvelAPI3InstanceProxy::GetParamValueString(paramIndex, text);
    return Table().Call<KP_GetParamValueString_Index>(Rec(), static_cast<uint32_t>(paramIndex), AsPlugin(text));
}

float KCPluginInstanceProxy::GetPluginValue_float(const char* key, float defaultValue) {
    if (HasAPI3Function("GetPluginValue_float")) return KCKorvelAPI3InstanceProxy::GetPluginValue_float(key, defaultValue);
    // The native path reads into a zeroed local and returns the default on any error, including
    // -25 from an unbound binary entry.
    float value = 0;
    return GetPluginValueBinary(key, &value, sizeof value) == eNoErr ? value : defaultValue;
}

double KCPluginInstanceProxy::GetPluginValue_double(const char* key, double defaultValue) {
    if (HasAPI3Function("GetPluginValue_double"))
        return KCKorvelAPI3InstanceProxy::GetPluginValue_double(key, defaultValue);
    double value = 0;
    return GetPluginValueBinary(key, &value, sizeof value) == eNoErr ? value : defaultValue;
}

int KCPluginInstanceProxy::ChangeSampleRate(uint32_t sampleRate) {
    if (HasAPI3Function("ChangeSampleRate")) return KCKorvelAPI3InstanceProxy::ChangeSampleRate(sampleRate);
    return Table().Call<KP_ChangeSampleRate_Index>(Rec(), sampleRate);
}

int KCPluginInstanceProxy::InitAlg() {
    if (HasAPI3Function("InitAlg")) return KCKorvelAPI3InstanceProxy::InitAlg();
    return Table().Call<KP_InitAlg_Index>(Rec());
}

// The result is also stored as the proxy's error.
int KCPluginInstanceProxy::InitGUI(bool noImages) {
    SetError(HasAPI3Function("InitGUI") ? KCKorvelAPI3InstanceProxy::InitGUI(noImages)
                                        : Table().Call<KP_InitGUI_Index>(Rec(), noImages));
    return GetError();
}

int KCPluginInstanceProxy::InitInstanceData() {
    if (HasAPI3Function("InitInstanceData")) return KCKorvelAPI3InstanceProxy::InitInstanceData();
    return Table().Call<KP_InitInstanceData_Index>(Rec());
}

int KCPluginInstanceProxy::MetersReadFromDSP() {
    // Until IsInitComplete holds, meter reading succeeds without contacting the plug-in;
    // ProcessFunctionLock, ReadMetersReceive and ReadMetersSend are guarded the same way.
    if (!IsInitComplete()) return eNoErr;
    if (HasAPI3Function("MetersReadFromDSP")) return KCKorvelAPI3InstanceProxy::MetersReadFromDSP();
    return Table().Call<KP_MetersReadFromDSP_Index>(Rec());
}

int KCPluginInstanceProxy::MetersResetClip(int32_t meterId) {
    if (HasAPI3Function("MetersResetClip")) return KCKorvelAPI3InstanceProxy::MetersResetClip(meterId);
    return Table().Call<KP_MetersResetClip_Index>(Rec(), meterId);
}

int KCPluginInstanceProxy::ProcessFunctionLock(bool lock) {
    if (!IsInitComplete()) return eNoErr;
    if (HasAPI3Function("ProcessFunctionLock")) return KCKorvelAPI3InstanceProxy::ProcessFunctionLock(lock);
    return Table().Call<KP_ProcessFunctionLock_Index>(Rec(), lock);
}

int KCPluginInstanceProxy::ProcessMidi(const void* midiEvent) {
    if (HasAPI3Function("ProcessMidi")) return KCKorvelAPI3InstanceProxy::ProcessMidi(midiEvent);
    // The event is passed by pointer cast, relying on the asserted PluginMidiEvent layout.
    return Table().Call<KP_ProcessMidi_Index>(Rec(), static_cast<const SPluginMidiEvent*>(midiEvent));
}

int KCPluginInstanceProxy::ReadMetersReceive() {
    if (!IsInitComplete()) return eNoErr;
    if (HasAPI3Function("ReadMetersReceive")) return KCKorvelAPI3InstanceProxy::ReadMetersReceive();
    return Table().Call<KP_ReadMetersReceive_Index>(Rec());
}

int KCPluginInstanceProxy::SetActiveSetupType(uint32_t setupType) {
    if (HasAPI3Function("SetActiveSetupType")) return KCKorvelAPI3InstanceProxy::SetActiveSetupType(setupType);
    return Table().Call<KP_SetActiveSetupType_Index>(Rec(), setupType);
}

int KCPluginInstanceProxy::SetAutomationRefCons(int32_t controlIndex, int64_t refCon1, int64_t refCon2) {
    if (HasAPI3Function("SetAutomationRefCons"))
        return KCKorvelAPI3InstanceProxy::SetAutomationRefCons(controlIndex, refCon1, refCon2);
    return Table().Call<KP_SetAutomationRefCons_Index>(Rec(), controlIndex, refCon1, refCon2);
}

int KCPluginInstanceProxy::SetBypass(bool bypass) {
    if (HasAPI3Function("SetBypass")) return KCKorvelAPI3InstanceProxy::SetBypass(bypass);
    return Table().Call<KP_SetBypass_Index>(Rec(), bypass);
}

int KCPluginInstanceProxy::SetChunk(uint32_t chunkType, Utils::KCStMemObj& chunk) {
    if (HasAPI3Function("SetChunk")) return KCKorvelAPI3InstanceProxy::SetChunk(chunkType, chunk);
    return Table().Call<KP_SetChunk_Index>(Rec(), chunkType, AsPlugin(chunk));
}

int KCPluginInstanceProxy::SetMute(bool mute) {
    if (HasAPI3Function("SetMute")) return KCKorvelAPI3InstanceProxy::SetMute(mute);
    return Table().Call<KP_SetMute_Index>(Rec(), mute);
}

int KCPluginInstanceProxy::SetControlHighlightInfo(int32_t controlIndex, bool hasPort, bool showAutoColors) {
    if (HasAPI3Function("SetControlHighlightInfo"))
        return KCKorvelAPI3InstanceProxy::SetControlHighlightInfo(controlIndex, hasPort, showAutoColors);
    return Table().Call<KP_SetControlHighlightInfo_Index>(Rec(), controlIndex, hasPort, showAutoColors);
}

int KCPluginInstanceProxy::SetControllerValue(int32_t controlIndex, double value) {
    if (HasAPI3Function("SetControllerValue")) return KCKorvelAPI3InstanceProxy::SetControllerValue(controlIndex, value);
    return Table().Call<KP_SetControllerValue_Index>(Rec(), static_cast<uint32_t>(controlIndex), value);
}

int KCPluginInstanceProxy::SetPluginValue_bool(const char* key, bool value) {
    if (HasAPI3Function("SetPluginValue_bool")) return KCKorvelAPI3InstanceProxy::SetPluginValue_bool(key, value);
    // On the native path a bool crosses as one byte, 1 or 0, through the binary value entry.
    const uint8_t byte = value ? 1 : 0;
    return SetPluginValueBinary(key, &byte, 1);
}

int KCPluginInstanceProxy::SetPluginValue_double(const char* key, double value) {
    if (HasAPI3Function("SetPluginValue_double")) return KCKorvelAPI3InstanceProxy::SetPluginValue_double(key, value);
    return SetPluginValueBinary(key, &value, sizeof value);
}

int KCPluginInstanceProxy::SetProcessActive(bool active) {
    if (HasAPI3Function("SetProcessActive")) return KCKorvelAPI3InstanceProxy::SetProcessActive(active);
    return Table().Call<KP_SetProcessActive_Index>(Rec(), active);
}

int KCPluginInstanceProxy::TranslateController(int32_t controlIndex, double state, KCFixedStringBase& text) {
    if (HasAPI3Function("TranslateController"))
        return KCKorvelAPI3InstanceProxy::TranslateController(controlIndex, state, text);
    // Checking first means an unbound entry returns -25 with text left untouched; calling through
    // Call would assign an empty buffer to text.
    if (!Table().IsBound(KP_TranslateController_Index)) return eNotImplemented;
    char buffer[256] = {};
    // Capacity 255 is passed for a 256-byte buffer, leaving room for the terminator written below.
    const int result = Table().Call<KP_TranslateController_Index>(Rec(), static_cast<uint32_t>(controlIndex), state,
                                                                  buffer, uint32_t{255});
    buffer[255] = 0;  // whatever the plug-in wrote, the text ends inside the buffer
    text = buffer;
    return result;
}

int KCPluginInstanceProxy::TransportChange(bool playing, bool recording, bool cycleActive, int32_t loopStart,
                                           int32_t loopEnd) {
    if (HasAPI3Function("TransportChange"))
        return KCKorvelAPI3InstanceProxy::TransportChange(playing, recording, cycleActive, loopStart, loopEnd);
    // The native entry takes playing, cycleActive and the loop bounds; recording reaches only the
    // API3 path.
    return Table().Call<KP_TransportChange_Index>(Rec(), playing, cycleActive, loopStart, loopEnd);
}

int KCPluginInstanceProxy::UpdateAlg() {
    if (HasAPI3Function("UpdateAlg")) return KCKorvelAPI3InstanceProxy::UpdateAlg();
    return Table().Call<KP_UpdateAlg_Index>(Rec());
}

int KCPluginInstanceProxy::SetMusicInfo(const KPAPIMusicInfo* musicInfo) {
    if (HasAPI3Function("SetMusicInfo")) return KCKorvelAPI3InstanceProxy::SetMusicInfo(musicInfo);
    // Without API3, music info goes to the plug-in as a struct under the kMusicInfo selector with
    // extra argument 0.
    return SetPluginInfo_struct(ProxySelectors::kMusicInfo, musicInfo, 0);
}

// ---------------------------------------------------------------------------------------
// Input, drag and drop, chainer offsets, meters, information, process code: forwarders

int KCPluginInstanceProxy::DoMouseDown(PluginViewManager::KCEventData* event) {
    // From here on the operations have no API3 path. Each goes straight to its native entry,
    // returns -25 when unbound, and passes views and events by pointer cast.
    return Table().Call<KP_DoMouseDown_Index>(Rec(), AsPlugin(event));
}
int KCPluginInstanceProxy::DoMouseMove(PluginViewManager::KCEventData* event) {
    return Table().Call<KP_DoMouseMove_Index>(Rec(), AsPlugin(event));
}
int KCPluginInstanceProxy::DoMouseUp(PluginViewManager::KCEventData* event) {
    return Table().Call<KP_DoMouseUp_Index>(Rec(), AsPlugin(event));
}
int KCPluginInstanceProxy::DoMouseWheel(PluginViewManager::KCEventData* event) {
    return Table().Call<KP_DoMouseWheel_Index>(Rec(), AsPlugin(event));
}
int KCPluginInstanceProxy::DoKeyDown(PluginViewManager::KCEventData* event, intptr_t x) {
    return Table().Call<KP_DoKeyDown_Index>(Rec(), AsPlugin(event), x);
}
int KCPluginInstanceProxy::DoKeyUp(PluginViewManager::KCEventData* event, intptr_t x) {
    return Table().Call<KP_DoKeyUp_Index>(Rec(), AsPlugin(event), x);
}
int KCPluginInstanceProxy::DoTouch(Utils::KCStMemObj* touchList, intptr_t x) {
    return Table().Call<KP_DoTouch_Index>(Rec(), AsPlugin(touchList), x);
}
int KCPluginInstanceProxy::DoMouseDownForGui(const char* guiName, PluginViewManager::KCEventData* event) {
    return Table().Call<KP_DoMouseDownForGui_Index>(Rec(), guiName, AsPlugin(event));
}
int KCPluginInstanceProxy::DoMouseMoveForGui(const char* guiName, PluginViewManager::KCEventData* event) {
    return Table().Call<KP_DoMouseMoveForGui_Index>(Rec(), guiName, AsPlugin(event));
}
int KCPluginInstanceProxy::DoMouseUpForGui(const char* guiName, PluginViewManager::KCEventData* event) {
    return Table().Call<KP_DoMouseUpForGui_Index>(Rec(), guiName, AsPlugin(event));
}
int KCPluginInstanceProxy::DoMouseWheelForGui(const char* guiName, PluginViewManager::KCEventData* event) {
    return Table().Call<KP_DoMouseWheelForGui_Index>(Rec(), guiName, AsPlugin(event));
}
int KCPluginInstanceProxy::DoKeyDownForGui(const char* guiName, PluginViewManager::KCEventData* event, intptr_t x) {
    return Table().Call<KP_DoKeyDownForGui_Index>(Rec(), guiName, AsPlugin(event), x);
}
int KCPluginInstanceProxy::DoKeyUpForGui(const char* guiName, PluginViewManager::KCEventData* event, intptr_t x) {
    return Table().Call<KP_DoKeyUpForGui_Index>(Rec(), guiName, AsPlugin(event), x);
}
int KCPluginInstanceProxy::DoTouchForGui(const char* guiName, Utils::KCStMemObj* touchList, intptr_t x) {
    return Table().Call<KP_DoTouchForGui_Index>(Rec(), guiName, AsPlugin(touchList), x);
}
int KCPluginInstanceProxy::DragDropStart(intptr_t a, intptr_t b) {
    return Table().Call<KP_DragDropStart_Index>(Rec(), a, b);
}
int KCPluginInstanceProxy::DragDropMove(intptr_t a, intptr_t b) {
    return Table().Call<KP_DragDropMove_Index>(Rec(), a, b);
}
int KCPluginInstanceProxy::DragDropStop(intptr_t a, intptr_t b) {
    return Table().Call<KP_DragDropStop_Index>(Rec(), a, b);
}

int KCPluginInstanceProxy::SetChainerOutputsOffset(intptr_t a, intptr_t b) {
    return Table().Call<KP_SetChainerOutputsOffset_Index>(Rec(), a, b);
}
int KCPluginInstanceProxy::SetChainerInputsOffset(intptr_t a, intptr_t b) {
    return Table().Call<KP_SetChainerInputsOffset_Index>(Rec(), a, b);
}
int KCPluginInstanceProxy::SetChainerSideChainOffset(intptr_t a, intptr_t b) {
    return Table().Call<KP_SetChainerSideChainOffset_Index>(Rec(), a, b);
}
int KCPluginInstanceProxy::MetersGetInfo(int32_t meterIndex, PluginMeterInfo* info, intptr_t x) {
    // The meter info crosses by pointer cast, relying on the asserted PluginMeterInfo layout.
    return Table().Call<KP_MetersGetInfo_Index>(Rec(), meterIndex, reinterpret_cast<SPluginMeterInfo*>(info), x);
}
int KCPluginInstanceProxy::MetersGetValue(intptr_t a, intptr_t b) {
    return Table().Call<KP_MetersGetValue_Index>(Rec(), a, b);
}
int KCPluginInstanceProxy::ReadMetersSend(intptr_t x) {
    // Like the other meter calls, sending is skipped with success until initialisation is
    // complete.
    if (!IsInitComplete()) return eNoErr;
    return Table().Call<KP_ReadMetersSend_Index>(Rec(), x);
}

// The info family passes a selector that picks the item, with the value by pointer for the getters
// and by value for the setters.
int KCPluginInstanceProxy::GetPluginInfo_KCFixedString(uint32_t selector, KCFixedStringBase& text, intptr_t x) {
    return Table().Call<KP_GetPluginInfo_KCFixedString_Index>(Rec(), selector, AsPlugin(text), x);
}
int KCPluginInstanceProxy::GetPluginInfo_uint32_t(uint32_t selector, uint32_t* value, intptr_t x) {
    return Table().Call<KP_GetPluginInfo_uint32_t_Index>(Rec(), selector, value, x);
}
int KCPluginInstanceProxy::GetPluginInfo_struct(uint32_t selector, void* record, intptr_t x) {
    return Table().Call<KP_GetPluginInfo_struct_Index>(Rec(), selector, record, x);
}
int KCPluginInstanceProxy::GetPluginInfo_size_t(uint32_t selector, uint64_t* value, intptr_t x) {
    return Table().Call<KP_GetPluginInfo_size_t_Index>(Rec(), selector, value, x);
}
int KCPluginInstanceProxy::GetPluginInfo_int32_t(uint32_t selector, int32_t* value, intptr_t x) {
    return Table().Call<KP_GetPluginInfo_int32_t_Index>(Rec(), selector, value, x);
}
int KCPluginInstanceProxy::GetPluginInfo_double(uint32_t selector, double* value, intptr_t x) {
    return Table().Call<KP_GetPluginInfo_double_Index>(Rec(), selector, value, x);
}
int KCPluginInstanceProxy::GetPluginInfo_bool(uint32_t selector, bool* value, intptr_t x) {
    return Table().Call<KP_GetPluginInfo_bool_Index>(Rec(), selector, value, x);
}
int KCPluginInstanceProxy::SetPluginInfo_uint32_t(uint32_t selector, uint32_t value, intptr_t x) {
    return Table().Call<KP_SetPluginInfo_uint32_t_Index>(Rec(), selector, value, x);
}
int KCPluginInstanceProxy::SetPluginInfo_struct(uint32_t selector, const void* record, intptr_t x) {
    return Table().Call<KP_SetPluginInfo_struct_Index>(Rec(), selector, record, x);
}
int KCPluginInstanceProxy::SetPluginInfo_int32_t(uint32_t selector, int32_t value, intptr_t x) {
    return Table().Call<KP_SetPluginInfo_int32_t_Index>(Rec(), selector, value, x);
}
int KCPluginInstanceProxy::SetPluginInfo_c_str(uint32_t selector, const char* value, intptr_t x) {
    return Table().Call<KP_SetPluginInfo_c_str_Index>(Rec(), selector, value, x);
}
int KCPluginInstanceProxy::SetPluginInfo_bool(uint32_t selector, bool value, intptr_t x) {
    return Table().Call<KP_SetPluginInfo_bool_Index>(Rec(), selector, value, x);
}

int KCPluginInstanceProxy::LocateDSP(intptr_t a, intptr_t b) { return Table().Call<KP_LocateDSP_Index>(Rec(), a, b); }
int KCPluginInstanceProxy::PreScan(intptr_t a, intptr_t b) { return Table().Call<KP_PreScan_Index>(Rec(), a, b); }
int KCPluginInstanceProxy::RetrieveNSProcessCode(int32_t processorType, uint32_t value, void* block) {
    return Table().Call<KP_RetrieveNSProcessCode_Index>(Rec(), processorType, value, block);
}
int KCPluginInstanceProxy::GetNSProcessSize(int32_t processorType, uint32_t value, uint64_t* size) {
    return Table().Call<KP_GetNSProcessSize_Index>(Rec(), processorType, value, size);
}

int KCPluginInstanceProxy::ClearTouchEventsMap() { return Table().Call<KP_ClearTouchEventsMap_Index>(Rec()); }
int KCPluginInstanceProxy::ClearTouchEventsMapForGui(const char* guiName) {
    return Table().Call<KP_ClearTouchEventsMapForGui_Index>(Rec(), guiName);
}
int KCPluginInstanceProxy::UpdatePar(intptr_t a, intptr_t b) { return Table().Call<KP_UpdatePar_Index>(Rec(), a, b); }
int KCPluginInstanceProxy::ResetAudioBuffers() { return Table().Call<KP_ResetAudioBuffers_Index>(Rec()); }
int KCPluginInstanceProxy::GetEqCurveData(intptr_t a, intptr_t b) {
    return Table().Call<KP_GetEqCurveData_Index>(Rec(), a, b);
}

int KCPluginInstanceProxy::SetPluginValueStr(const char* key, const char* value) {
    return Table().Call<KP_SetPluginValueStr_Index>(Rec(), key, value);
}
int KCPluginInstanceProxy::SetPluginValueBinary(const char* key, const void* data, uint32_t size) {
    return Table().Call<KP_SetPluginValueBinary_Index>(Rec(), key, data, size);
}
int KCPluginInstanceProxy::GetPluginValueBinary(const char* key, void* data, uint32_t size) {
    return Table().Call<KP_GetPluginValueBinary_Index>(Rec(), key, data, size);
}
int KCPluginInstanceProxy::GetPluginValueStr(const char* key, KCFixedStringBase& value) {
    return Table().Call<KP_GetPluginValueStr_Index>(Rec(), key, AsPlugin(value));
}
int KCPluginInstanceProxy::TextCommandWithReply(const char* command, Utils::KCStMemObj* reply, intptr_t x) {
    return Table().Call<KP_TextCommandWithReply_Index>(Rec(), command, AsPlugin(reply), x);
}

// ---------------------------------------------------------------------------------------
// Native ARA forwarders

int KCPluginInstanceProxy::ARABindToDocumentController(intptr_t documentController) {
    return Table().Call<KP_ARABindToDocumentController_Index>(Rec(), documentController);
}
int KCPluginInstanceProxy::ARAGetFactory(intptr_t factoryOut) {
    // The only entry called without the instance record; it receives the component's subtype
    // instead.
    return Table().Call<KP_ARAGetFactory_Index>(mComponent.componentSubType, factoryOut);
}
int KCPluginInstanceProxy::ARAProcessAudio(intptr_t audioBlock) {
    return Table().Call<KP_ARAProcessAudio_Index>(Rec(), audioBlock);
}
int KCPluginInstanceProxy::ARAUpdateSampleRate(double sampleRate) {
    return Table().Call<KP_ARAUpdateSampleRate_Index>(Rec(), sampleRate);
}

KV_END_NAMESPACE
