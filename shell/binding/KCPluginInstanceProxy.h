// shell/binding/KCPluginInstanceProxy.h: the shell's handle on one plug-in instance: the
// component record it was made for, the loader of its bundle with the entry-point table,
// and the plug-in-side instance record every call hands to the plug-in.
//
//     KCPluginInstanceProxy proxy;
//     proxy.SetComponentInfo(component);
//     if (proxy.LoadPlugin() == 0 && proxy.CreateInstance() == 0) {
//         proxy.InitAlgToHardware(callback, userData, 0);
//         proxy.ChangeSampleRate(48000);  // API3 when the plug-in listed it, else native
//     }
//     proxy.DeleteInstance();
//     proxy.UnloadPlugin();
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "KPAPIHostRecords.h"
#include "XPlatform/Managers/PluginViewManager/Code/KCEventData.h"
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h"
#include "foundation/FM/KCStPath.h"
#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "foundation/Utils/KCStMemObj.h"
#include "shell/api/KPAPIRecordConversions.h"
#include "shell/api/PluginInfoRecords.h"
#include "shell/binding/KCKorvelAPI3InstanceProxy.h"
#include "shell/binding/KCNativeProcessFunc.h"
#include "shell/binding/KCPluginLoader.h"
#include "shell/binding/KPPluginEntryPoints.h"
#include "shell/scan/KCKorvelComponentInfo.h"

KV_BEGIN_NAMESPACE

/// KCPluginSideRecord: owns a SPluginSideInstance whose first 1888 bytes hold a live
/// component record (a default one at construction) and whose other 72 bytes start zero.
/// Threads: as its owner. Owner: embedded in the proxy; never copied.
class KCPluginSideRecord {
public:
    KCPluginSideRecord();
    ~KCPluginSideRecord();
    KCPluginSideRecord(const KCPluginSideRecord&) = delete;
    KCPluginSideRecord& operator=(const KCPluginSideRecord&) = delete;

    SPluginSideInstance& Record() { return mRecord; }
    const SPluginSideInstance& Record() const { return mRecord; }

private:
    SPluginSideInstance mRecord;
};

/// ComponentOf: the component record at the start of a plug-in-side record built by the
/// shell.
KCKorvelComponentInfo& ComponentOf(SPluginSideInstance& record);
const KCKorvelComponentInfo& ComponentOf(const SPluginSideInstance& record);

/// Four-character codes of the proxy's own requests.
namespace ProxySelectors {
inline constexpr uint32_t kAutomatableCount = 0x61436F6Eu;      // 'aCon'
inline constexpr uint32_t kControlInfo = 0x63617569u;           // 'caui'
inline constexpr uint32_t kIndexFromName = 0x4966724Eu;         // 'IfrN'
inline constexpr uint32_t kRequirements = 0x72657152u;          // 'reqR'
inline constexpr uint32_t kProcessDLLPath = 0x73505450u;        // 'sPTP'
inline constexpr uint32_t kProcessFunctionName = 0x7350464Eu;   // 'sPFN'
inline constexpr uint32_t kMusicInfo = 0x6D757370u;             // 'musp'
inline constexpr uint32_t kComponentType_nsPI = 0x6E735049u;    // 'nsPI'
}  // namespace ProxySelectors

/// KCPluginInstanceProxy: carries every per-instance operation to the plug-in. An
/// operation the plug-in listed among its API3 functions (after CreateInstance) goes out
/// as an API3 request through the base; every other one calls the bundle's native entry
/// point through the entry-point table. A native entry point the bundle does not export
/// is never called: the operation returns -25 (eNotImplemented); an API3 request to a
/// bundle without KP_PluginAPI3 likewise gets status -25.
/// State bits: 0 plug-in loaded, 1 instance created, 2 GUI created, 3 initialisation
///          complete. The base's error code is the sticky status: the life-cycle
///          operations, CreateGUI, DisposeGUI, InitGUI and the window activations store
///          their result there; guarded operations that do not run return it.
/// Errors:  the plug-in's results unchanged; -25 for an entry point the bundle does not
///          export; -8013 (ePluginNotLoaded) for resources before loading; -7971 for
///          SetControllerValueByName of an unknown name; the loader's codes for LoadPlugin.
/// Threads: no lock. Host threads, the instance-messaging listener and the render threads
///          of its GUIs call it; the plug-in answers for the thread safety of its entry
///          points. The state bits are plain words.
/// Owner:   the instance record owns the proxy; the proxy owns its loader, its plug-in-side
///          record and the native view it made last for the plug-in.
class KCPluginInstanceProxy : public KCKorvelAPI3InstanceProxy {
public:
    enum : uint32_t {
        kStatePluginLoaded = 1u << 0,
        kStateInstanceCreated = 1u << 1,
        kStateGUICreated = 1u << 2,
        kStateInitComplete = 1u << 3,
    };
    /// The name of the main view.
    static constexpr const char* kPrimaryGui = "Primary";

    KCPluginInstanceProxy();
    explicit KCPluginInstanceProxy(const KCKorvelComponentInfo& component);
    /// Adopts a loader that stays the caller's (its module handle goes into the record);
    /// starts with state bit 0 set. UnloadPlugin then leaves it alone.
    explicit KCPluginInstanceProxy(KCPluginLoader* functionBlock);
    /// Uses an existing plug-in-side record (built by another proxy, which keeps owning it)
    /// instead of its own, adopting the loader stored at its offset 1888; starts with state
    /// bit 0 set.
    explicit KCPluginInstanceProxy(SPluginSideInstance* record);
    KCPluginInstanceProxy(const KCPluginInstanceProxy&) = delete;
    KCPluginInstanceProxy& operator=(const KCPluginInstanceProxy&) = delete;
    ~KCPluginInstanceProxy() override;

    // ==== The API3-or-native operations ================================================
    int CallProcessSideAlloc() override;
    int CopySetup() override;
    int CreateAdditionalGUIs() override;
    /// CreateGUI: only with an instance and no GUI, else the stored error; the result is
    /// stored and sets (0) or clears state bit 2.
    int CreateGUI() override;
    int DisposeAdditionalGUIs() override;
    /// DisposeGUI: only with a GUI; stores the result and clears bit 2 whatever it is.
    int DisposeGUI() override;
    /// DoIdleAlg: 0 without an instance.
    int DoIdleAlg() override;
    int GetActiveSetupType(uint32_t& setupType) override;
    int GetChunk(uint32_t chunkType, Utils::KCStMemObj& data, bool isSpecificChunk) override;
    int GetChunkSize(uint64_t& size, bool isSpecificChunk, uint32_t chunkType) override;
    int GetControlNameOfLength(int32_t controlIndex, int32_t nameLength, char* name) override;
    int GetControlState(int32_t controlIndex, void* state) override;
    /// GetDrawInstructions: natively KP_GetDrawInstructionsForGui (guiName, out).
    int GetDrawInstructions(Utils::KCStMemObj& out, const char* guiName) override;
    /// GetDrawInstructionsForControl: natively without the GUI name.
    int GetDrawInstructionsForControl(int32_t controlIndex, Utils::KCStMemObj& out, const char* guiName) override;
    int GetGraphDataAsGraphicStream(Utils::KCStMemObj& out) override;
    int GetGraphDataAsGraphicStreamForControl(int32_t controlIndex, Utils::KCStMemObj& out) override;
    int GetNumChunks(int32_t* count) override;
    int GetParamState(int32_t paramIndex, void* state) override;
    int GetParamValueString(int32_t paramIndex, KCFixedStringBase& text) override;
    /// GetPluginValue_float / _double: natively the binary value of 4 / 8 bytes; the
    /// default when the plug-in's result is not 0.
    float GetPluginValue_float(const char* key, float defaultValue) override;
    double GetPluginValue_double(const char* key, double defaultValue) override;
    int ChangeSampleRate(uint32_t sampleRate) override;
    int InitAlg() override;
    /// InitGUI: the result is stored as the error code.
    int InitGUI(bool noImages) override;
    int InitInstanceData() override;
    /// MetersReadFromDSP, ProcessFunctionLock, ReadMetersReceive: 0 unless IsInitComplete.
    int MetersReadFromDSP() override;
    int MetersResetClip(int32_t meterId) override;
    int ProcessFunctionLock(bool lock) override;
    /// ProcessMidi: midiEvent is a 32-byte PluginMidiEvent.
    int ProcessMidi(const void* midiEvent) override;
    int ReadMetersReceive() override;
    int SetActiveSetupType(uint32_t setupType) override;
    int SetAutomationRefCons(int32_t controlIndex, int64_t refCon1, int64_t refCon2) override;
    int SetBypass(bool bypass) override;
    int SetChunk(uint32_t chunkType, Utils::KCStMemObj& chunk) override;
    int SetMute(bool mute) override;
    int SetControlHighlightInfo(int32_t controlIndex, bool hasPort, bool showAutoColors) override;
    int SetControllerValue(int32_t controlIndex, double value) override;
    /// SetPluginValue_bool / _double: natively one byte / 8 bytes of binary value.
    int SetPluginValue_bool(const char* key, bool value) override;
    int SetPluginValue_double(const char* key, double value) override;
    int SetProcessActive(bool active) override;
    /// TranslateController: natively into a zeroed 256-byte buffer of capacity 255, whose
    /// text then replaces text (cut at its capacity).
    int TranslateController(int32_t controlIndex, double state, KCFixedStringBase& text) override;
    /// TransportChange: natively playing, cycleActive, loopStart and loopEnd (recording is
    /// not passed).
    int TransportChange(bool playing, bool recording, bool cycleActive, int32_t loopStart, int32_t loopEnd) override;
    int UpdateAlg() override;
    /// SetMusicInfo: natively SetPluginInfo_struct ('musp', musicInfo, 0).
    int SetMusicInfo(const KPAPIMusicInfo* musicInfo) override;

    // ==== Provided for the base =========================================================
    /// CallPluginAPI3: the bundle's KP_PluginAPI3; a bundle without it gets status -25.
    int CallPluginAPI3(KCKorvelAPI3Call& call) override;
    /// GetPluginInstanceHandle: the plug-in-side record.
    void* GetPluginInstanceHandle() override { return mPluginRecord; }

    // ==== Proxy-only operations: component and state ===================================
    virtual SPluginSideInstance* GetPluginSideInstance() { return mPluginRecord; }
    /// SetComponentInfo: copies c into the proxy, then into the plug-in record; 0.
    virtual int SetComponentInfo(const KCKorvelComponentInfo& c);
    virtual const KCKorvelComponentInfo* GetComponentInfo() const { return &mComponent; }
    virtual KCFourCC GetComponentType() const { return mComponent.componentType; }
    virtual KCFourCC GetComponentSubType() const { return mComponent.componentSubType; }
    virtual const char* GetShortName() const { return mComponent.shortName.c_str(); }
    virtual const char* GetVendorName() const { return mComponent.vendorName.c_str(); }
    virtual const char* GetCategoryName() const { return mComponent.categoryName.c_str(); }
    /// The state bit set, the object valid and the error code 0.
    virtual bool IsPluginLoaded() const { return HasState(kStatePluginLoaded); }
    virtual bool IsInstanceCreated() const { return HasState(kStateInstanceCreated); }
    virtual bool IsGUICreated() const { return HasState(kStateGUICreated); }
    virtual bool IsComponentType_nsPI() const { return GetComponentType() == ProxySelectors::kComponentType_nsPI; }
    virtual bool IsInitComplete() const { return HasState(kStateInitComplete); }
    virtual KCPluginLoader* GetPluginLoader() const { return mFunctionBlock; }
    /// The host's answers to callback selectors 100, 103 and 105; -1 until
    /// InitAlgToHardware.
    virtual int32_t GetHostInfoStructVersion() const { return mHostInfoStructVersion; }
    virtual int32_t GetHostMouseEventVersion() const { return mHostMouseEventVersion; }
    virtual int32_t GetHostTouchEventVersion() const { return mHostTouchEventVersion; }
    uint32_t GetState() const { return mState; }
    /// The scratch buffer the draw-instruction exports fill and copy out.
    Utils::KCStMemObj& DrawInstructionBuffer() { return mDrawInstructions; }

    // ==== Life cycle ====================================================================
    /// LoadPlugin: the loader loads the component's bundle; the result is stored. On
    /// success the record gets the component and the module handle, and bit 0 is set.
    virtual int LoadPlugin();
    /// UnloadPlugin: only when loaded and the loader is the proxy's own; the result is
    /// stored and clears bit 0 when 0.
    virtual int UnloadPlugin();
    /// LoadNativeProcessFunc: the plug-in's process DLL path ('sPTP') and function name
    /// ('sPFN'), then f.Load; returns the first failure or f's error code.
    virtual int LoadNativeProcessFunc(KCNativeProcessFunc& f);
    /// GetRequirementsInfo: GetPluginInfo_struct ('reqR', record, 0); always 0.
    virtual int GetRequirementsInfo(PluginRequirementsInfo* requirements);
    /// GetResource: a resource of the loaded plug-in's bundle copied into out; -8013 before
    /// loading.
    virtual int GetResource(uint32_t type, uint16_t id, Utils::KCStMemObj* out);
    /// ShiftComponentSubType: the subtype moved steps places alphanumerically.
    virtual void ShiftComponentSubType(int32_t steps);
    /// CreateInstance: only when loaded and not yet created (else the stored error): the
    /// plug-in's KP_CreateInstance; on 0, bit 1, "AddPluginSpecificAPI3Functions" and the
    /// API3 function list fetched.
    virtual int CreateInstance();
    /// DeleteInstance: only when created: KP_DeleteInstance stored; bits 1 and 3 cleared
    /// whatever the result.
    virtual int DeleteInstance();
    /// InitComplete: sets bit 3.
    virtual void InitComplete();

    // ==== Windows and GUIs ==============================================================
    virtual int ClearTouchEventsMap();
    virtual int ClearTouchEventsMapForGui(const char* guiName);
    /// ActivateWindow (view, packedOffset): "GUI_plugin_view_offset" (always API3) :=
    /// low 16 bits (signed) * 2^32 + high 16 bits (signed); then ActivateWindowForGui
    /// ("Primary", view).
    virtual int ActivateWindow(PluginViewManager::KCNativeView* view, uint32_t packedOffset);
    /// ActivateWindow (window record): the record's int16 at 20 and 22 give the offset;
    /// without a window at offset 0, ActivateWindowForGui ("Primary", value at 8), else
    /// the record's window as by the native-window form.
    virtual int ActivateWindowFromRecord(const void* windowRecord);
    /// ActivateWindowForGui: stores and returns KP_ActivateWindowForGui's result.
    virtual int ActivateWindowForGui(const char* guiName, PluginViewManager::KCNativeView* view);
    /// ActivateWindow (native window): a new view on the window goes to KP_ActivateWindow
    /// (view, 0); the proxy keeps it, and frees the view it kept before.
    virtual int ActivateWindow(const kvplat::WindowHandle* window);
    /// DeactivateWindowForGui: only with a GUI (else the stored error); stores the result.
    virtual int DeactivateWindowForGui(const char* guiName);
    virtual int DeactivateWindow();

    // ==== Processing ====================================================================
    /// InitAlgToHardware: KP_InitAlgToHardware, then, whatever its result, the callback
    /// asked for selectors 100, 103 and 105 (not called when null); returns the result.
    virtual int InitAlgToHardware(KPAPIHostCallback callback, void* userData, intptr_t x);
    /// UpdateAlgBuf: *out := the pointer the plug-in wrote (null when it wrote none).
    virtual int UpdateAlgBuf(void** out);
    virtual int UpdatePar(intptr_t a, intptr_t b);
    virtual int ResetAudioBuffers();

    // ==== Input, drag and drop (events are view-manager event records) =================
    virtual int DoMouseDown(PluginViewManager::KCEventData* event);
    virtual int DoMouseMove(PluginViewManager::KCEventData* event);
    virtual int DoMouseUp(PluginViewManager::KCEventData* event);
    virtual int DoMouseWheel(PluginViewManager::KCEventData* event);
    virtual int DoKeyDown(PluginViewManager::KCEventData* event, intptr_t x);
    virtual int DoKeyUp(PluginViewManager::KCEventData* event, intptr_t x);
    /// DoTouch: touchList is a touch list of 72-byte PluginTouchPoint records.
    virtual int DoTouch(Utils::KCStMemObj* touchList, intptr_t x);
    virtual int DoMouseDownForGui(const char* guiName, PluginViewManager::KCEventData* event);
    virtual int DoMouseMoveForGui(const char* guiName, PluginViewManager::KCEventData* event);
    virtual int DoMouseUpForGui(const char* guiName, PluginViewManager::KCEventData* event);
    virtual int DoMouseWheelForGui(const char* guiName, PluginViewManager::KCEventData* event);
    virtual int DoKeyDownForGui(const char* guiName, PluginViewManager::KCEventData* event, intptr_t x);
    virtual int DoKeyUpForGui(const char* guiName, PluginViewManager::KCEventData* event, intptr_t x);
    virtual int DoTouchForGui(const char* guiName, Utils::KCStMemObj* touchList, intptr_t x);
    virtual int DragDropStart(intptr_t a, intptr_t b);
    virtual int DragDropMove(intptr_t a, intptr_t b);
    virtual int DragDropStop(intptr_t a, intptr_t b);

    // ==== Chainer offsets and meters ===================================================
    virtual int SetChainerOutputsOffset(intptr_t a, intptr_t b);
    virtual int SetChainerInputsOffset(intptr_t a, intptr_t b);
    virtual int SetChainerSideChainOffset(intptr_t a, intptr_t b);
    virtual int MetersGetInfo(int32_t meterIndex, PluginMeterInfo* info, intptr_t x);
    virtual int MetersGetValue(intptr_t a, intptr_t b);
    /// ReadMetersSend: 0 unless IsInitComplete.
    virtual int ReadMetersSend(intptr_t x);

    // ==== Plug-in information by selector ==============================================
    virtual int GetPluginInfo_KCFixedString(uint32_t selector, KCFixedStringBase& text, intptr_t x);
    virtual int GetPluginInfo_uint32_t(uint32_t selector, uint32_t* value, intptr_t x);
    virtual int GetPluginInfo_struct(uint32_t selector, void* record, intptr_t x);
    virtual int GetPluginInfo_size_t(uint32_t selector, uint64_t* value, intptr_t x);
    virtual int GetPluginInfo_int32_t(uint32_t selector, int32_t* value, intptr_t x);
    virtual int GetPluginInfo_double(uint32_t selector, double* value, intptr_t x);
    virtual int GetPluginInfo_bool(uint32_t selector, bool* value, intptr_t x);
    virtual int SetPluginInfo_uint32_t(uint32_t selector, uint32_t value, intptr_t x);
    virtual int SetPluginInfo_struct(uint32_t selector, const void* record, intptr_t x);
    virtual int SetPluginInfo_int32_t(uint32_t selector, int32_t value, intptr_t x);
    virtual int SetPluginInfo_c_str(uint32_t selector, const char* value, intptr_t x);
    virtual int SetPluginInfo_bool(uint32_t selector, bool value, intptr_t x);

    // ==== Process code ==================================================================
    virtual int LocateDSP(intptr_t a, intptr_t b);
    virtual int PreScan(intptr_t a, intptr_t b);
    virtual int RetrieveNSProcessCode(int32_t processorType, uint32_t value, void* block);
    virtual int GetNSProcessSize(int32_t processorType, uint32_t value, uint64_t* size);

    // ==== Controls, draw instructions, resources and commands ==========================
    /// SetControllerValueByName: the index the plug-in gives for the name ('IfrN'), then
    /// SetControllerValue; -7971 when it gives none.
    virtual int SetControllerValueByName(const KCFixedStringBase& name, double value);
    /// SetControllerValueFromText: at most 254 characters of text in a zeroed 256-byte
    /// buffer; *answer := the plug-in's one-byte answer != 0.
    virtual int SetControllerValueFromText(uint32_t controlIndex, const KCFixedStringBase& text, bool* answer);
    /// GetAutomatableControls: the 'caui' record of each of the 'aCon' controls; those the
    /// plug-in marks automatable are appended. -1 before loading.
    virtual int GetAutomatableControls(std::vector<PluginControlInfo>& controls);
    using KCKorvelAPI3InstanceProxy::GetDrawInstructions;
    /// GetDrawInstructions (guiName, out): the API3-or-native GetDrawInstructions.
    virtual int GetDrawInstructions(const char* guiName, Utils::KCStMemObj* out);
    /// GetPageTableResource: the "PageTable" 3950 resource, as GetResource.
    virtual int GetPageTableResource(Utils::KCStMemObj* out);
    /// TextCommandWithReply (command, reply text): on 0 the reply's bytes up to its size or
    /// first zero are appended to reply (cut at its capacity).
    virtual int TextCommandWithReply(const char* command, KCFixedStringBase& reply);
    /// TextCommandWithReply (command, reply object, x): a forwarder; reply may be null.
    virtual int TextCommandWithReply(const char* command, Utils::KCStMemObj* reply, intptr_t x);
    virtual int SetPluginValueStr(const char* key, const char* value);
    virtual int SetPluginValueBinary(const char* key, const void* data, uint32_t size);
    virtual int GetPluginValueBinary(const char* key, void* data, uint32_t size);
    virtual int GetPluginValueStr(const char* key, KCFixedStringBase& value);

    // ==== Typed binary values (the default when the plug-in's result is not 0) ========
    virtual bool GetPluginValue_bool(const char* key, bool defaultValue);
    virtual int32_t GetPluginValue_int32_t(const char* key, int32_t defaultValue);
    virtual uint32_t GetPluginValue_uint32_t(const char* key, uint32_t defaultValue);
    virtual int64_t GetPluginValue_int64_t(const char* key, int64_t defaultValue);
    virtual uint64_t GetPluginValue_uint64_t(const char* key, uint64_t defaultValue);
    virtual int SetPluginValue_int32_t(const char* key, int32_t value);
    virtual int SetPluginValue_uint32_t(const char* key, uint32_t value);
    virtual int SetPluginValue_int64_t(const char* key, int64_t value);
    virtual int SetPluginValue_uint64_t(const char* key, uint64_t value);
    virtual int SetPluginValue_float(const char* key, float value);
    virtual int GetEqCurveData(intptr_t a, intptr_t b);

    // ==== Native ARA forwarders (never API3) ============================================
    int ARABindToDocumentController(intptr_t documentController);
    int ARAGetFactory(intptr_t factoryOut);
    int ARAProcessAudio(intptr_t audioBlock);
    int ARAUpdateSampleRate(double sampleRate);

    /// PublishShellInfo: "shell_file_name" (the module's file name) and
    /// "shell_build_number" (its version text, " - \n" inserted after "Compiled by") as
    /// API3 plug-in values.
    void PublishShellInfo(const FM::KCStPath& shellModule);

protected:
    bool IsValidSelf() const override { return true; }

private:
    bool HasState(uint32_t bit) const { return (mState & bit) != 0 && IsValid(); }
    const KCKorvelAPIFuncPtrs& Table() const { return mFunctionBlock->GetFuncPtrs(); }
    SPluginSideInstance* Rec() { return mPluginRecord; }
    void RefreshRecordComponent();
    int BinaryGet(const char* key, void* value, uint32_t size) { return GetPluginValueBinary(key, value, size); }
    int BinarySet(const char* key, const void* value, uint32_t size) { return SetPluginValueBinary(key, value, size); }

    KCKorvelComponentInfo mComponent;
    KCPluginLoader* mFunctionBlock;
    SPluginSideInstance* mPluginRecord;
    int32_t mHostInfoStructVersion = -1;
    int32_t mHostMouseEventVersion = -1;
    int32_t mHostTouchEventVersion = -1;
    uint32_t mState = 0;
    Utils::KCStMemObj mDrawInstructions;
    KCPluginSideRecord mOwnRecord;
    KCPluginLoader mLoader;
    std::unique_ptr<PluginViewManager::KCNativeView> mActivatedView;  // the last view handed to KP_ActivateWindow
};

KV_END_NAMESPACE
