// shell/binding/KCKorvelAPI3InstanceProxy.h: the base of the instance proxy: the API3
// function-name list, the API3 transport and one operation per API3 method.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/KCFixedString.h"
#include "foundation/KURect.h"
#include "foundation/KUValidatable.h"
#include "foundation/KVBuild.h"
#include "foundation/Utils/KCStMemObj.h"
#include "shell/binding/KCKorvelAPI3Call.h"
#include "shell/library/fixed/fstring.h"

KV_BEGIN_NAMESPACE

/// KPAPIMusicInfo: the tempo and time signature handed between host, shell and plug-in
/// (24 bytes).
struct KPAPIMusicInfo {
    float Resolution;
    double Tempo;
    float TimeSigDenominator;
    float TimeSigNumerator;
};
static_assert(sizeof(KPAPIMusicInfo) == 24);

/// Sizes of the records that API3 calls pass through unread in their binary fields.
namespace API3Sizes {
inline constexpr uint32_t kEventData = 232;      // a view-manager event record (file drags)
inline constexpr uint32_t kMidiEvent = 32;       // a MIDI event record built by the export
inline constexpr uint32_t kMenuForParent = 8;    // CreateMenuForParent's record
inline constexpr uint32_t kMenuSelection = 504;  // HandleMenuSelectionForParent's record
inline constexpr uint32_t kState = 8;            // a control or parameter state
inline constexpr uint32_t kRect = 8;             // a KURect<short>
}  // namespace API3Sizes

/// KCKorvelAPI3InstanceProxy: the base class of a plug-in instance's proxy. It keeps the
/// sorted list of API3 functions the plug-in declared and sends every API3 operation as
/// a JSON-RPC 2.0 call through the two operations a derived proxy provides:
/// CallPluginAPI3 (the bundle's KP_PluginAPI3) and GetPluginInstanceHandle.
/// Each operation builds a KCKorvelAPI3Call for the method of its own name, adds its
/// parameters, sends it with SendAPI3Call and returns the plug-in's status (m_Result)
/// unless its comment says otherwise. Reply members are read only when the reply is OK
/// (status 0, an object with "result" and without "error"); outputs otherwise keep what
/// they held, except where a comment names a value written first.
/// Errors:  statuses are the plug-in's; the shell adds -25 eNotImplemented (a ready JSON
///          text without a method name) and -4005 eMemBuffTooShort (a request text that
///          does not fit 1023 characters, which is not sent). Nothing throws but
///          std::bad_alloc.
/// Threads: no lock. Each call builds its own record on the calling thread's stack; the
///          name list is written while the instance is created and only read afterwards,
///          so host threads, the instance-messaging listener and render threads may call
///          at the same time, and the plug-in is responsible for its own thread safety.
/// Owner:   the instance record owns the derived proxy.
class KCKorvelAPI3InstanceProxy : public KUValidatable {
public:
    KCKorvelAPI3InstanceProxy() = default;
    KCKorvelAPI3InstanceProxy(const KCKorvelAPI3InstanceProxy&) = default;
    KCKorvelAPI3InstanceProxy(KCKorvelAPI3InstanceProxy&&) noexcept = default;
    KCKorvelAPI3InstanceProxy& operator=(const KCKorvelAPI3InstanceProxy&) = default;
    KCKorvelAPI3InstanceProxy& operator=(KCKorvelAPI3InstanceProxy&&) noexcept = default;
    ~KCKorvelAPI3InstanceProxy() override;

    // ==== One operation per API3 method, in the order of their slots ===================
    virtual int CallProcessSideAlloc();
    virtual int CopySetup();
    virtual int CreateAdditionalGUIs();
    virtual int CreateGUI();
    virtual int DisposeAdditionalGUIs();
    virtual int DisposeGUI();
    /// DoIdleAlg: once the plug-in handed back a direct function, that function is called
    /// with the instance handle instead and 0 is returned.
    virtual int DoIdleAlg();
    /// FileDragOver: accepted is false before sending and is set from the reply when OK.
    virtual int FileDragOver(const void* eventData, bool& accepted, const char* guiName);
    virtual int FileDrop(const void* eventData, const char* guiName);
    virtual int GetActiveSetupType(uint32_t& setupType);
    virtual int GetAutomationControlByNameHack(const char* controlName, uint64_t& control);
    /// Returns the index; -1 when the reply is not OK.
    virtual int32_t GetAutomationControlIndexByName(std::string_view controlName);
    /// Returns "reset_state"; 0 when the reply is not OK.
    virtual double GetAutomationControlResetState(int32_t controlIndex);
    virtual int GetAutomationRefCons(int32_t controlIndex, uint64_t& refCon1, uint64_t& refCon2);
    /// GetChunk: data goes to the plug-in and holds what the plug-in left in the payload
    /// (the chunk) afterwards, whatever the status.
    virtual int GetChunk(uint32_t chunkType, Utils::KCStMemObj& data, bool isSpecificChunk);
    virtual int GetChunkSize(uint64_t& size, bool isSpecificChunk, uint32_t chunkType);
    /// GetControlNameOfLength: "name" copied into the nameLength bytes at name as a bounded
    /// copy: a shorter name is padded with zero bytes, a longer one fills the buffer without
    /// a terminating zero. Nothing is written when the reply is not OK, nameLength is not
    /// positive or name is null.
    virtual int GetControlNameOfLength(int32_t controlIndex, int32_t nameLength, char* name);
    /// Returns the 64-bit value the plug-in left in m_BinaryData; null when the reply is not OK.
    virtual void* GetGuiControlPtrByNameHack(const char* controlName, const char* guiName);
    /// ControlRealWorldToState: state is -1.0 before sending.
    virtual int ControlRealWorldToState(int32_t controlIndex, double realWorldValue, double& state);
    virtual int GetControlState(int32_t controlIndex, void* state);
    virtual int GetDrawInstructions(Utils::KCStMemObj& out, const char* guiName);
    virtual int GetDrawInstructionsForControl(int32_t controlIndex, Utils::KCStMemObj& out, const char* guiName);
    virtual int SetNeedToRedrawGUI();
    virtual int GetGraphDataAsGraphicStream(Utils::KCStMemObj& out);
    virtual int GetGraphDataAsGraphicStreamForControl(int32_t controlIndex, Utils::KCStMemObj& out);
    virtual int GetGuiLimitRectByIndex(const char* guiName, int32_t index, KURect<double>& rect);
    virtual int GetMIDIControlID(int32_t controlIndex, int32_t& midiControlID);
    virtual int GetMIDIEventControls(const void* midiEvent, Utils::KCStMemObj& data, double& value);
    virtual int GetNumChunks(int32_t* count);
    virtual int GetParamState(int32_t paramIndex, void* state);
    virtual int GetParamValueString(int32_t paramIndex, KCFixedStringBase& text);
    /// GetPluginValue_c_str: when the reply is not OK and a default is given, the default
    /// goes into value.
    virtual int GetPluginValue_c_str(const char* key, KCFixedStringBase& value, const char* defaultValue);
    /// Returns the plug-in's value, written in place over the default.
    virtual float GetPluginValue_float(const char* key, float defaultValue);
    virtual double GetPluginValue_double(const char* key, double defaultValue);
    /// Appends to subComps; earlier contents stay.
    virtual int GetPresetCompatibleSubComps(std::vector<uint32_t>& subComps);
    virtual int GetPressedToolbarButtonHack(uint64_t& button, const char* guiName);
    virtual int GetViewRect(KURect<short>* rect, const char* guiName);
    virtual int SetViewRect(const KURect<short>* rect, const char* guiName);
    virtual int ChangeSampleRate(uint32_t sampleRate);
    virtual int InitAlg();
    /// Returns the pointer the plug-in wrote (null when it wrote none).
    virtual void* InitAlgWithBuff();
    virtual int InitGUI(bool noImages);
    virtual int InitInstanceData();
    /// InsideWhichControl: control is 0 when "control_index" is missing from an OK reply.
    virtual int InsideWhichControl(const char* guiName, const KCPoint2D<short>* point, int32_t& control);
    virtual int IsControlSelected(const char* guiName, const char* controlName, bool& selected);
    virtual int IsSupportContentScale(const char* guiName, bool& supported);
    virtual int UpdateDPIScalingFactor(const char* guiName, float factor);
    virtual int IsLiveResizeRectValid(const char* guiName, KURect<short>* rect, bool& valid);
    virtual int DoLiveResize(const char* guiName, KURect<short>* rect);
    virtual int IsLiveResizeSupported(const char* guiName, bool& supported);
    virtual int IsToolbarControlUnderPoint(const char* guiName, const KCPoint2D<short>* point, bool& under);
    /// MetersReadFromDSP: direct function as DoIdleAlg.
    virtual int MetersReadFromDSP();
    virtual int MetersResetClip(int32_t meterId);
    virtual int NotifyAutomation(int32_t paramIndex);
    virtual int NotifyAutomationAllParams();
    virtual int ProcessFunctionLock(bool lock);
    virtual int ProcessMidi(const void* midiEvent);
    virtual int ReadMetersReceive();
    virtual int SetActiveSetupType(uint32_t setupType);
    virtual int SetAutomationRefCons(int32_t controlIndex, int64_t refCon1, int64_t refCon2);
    virtual int SetBypass(bool bypass);
    virtual int SetChunk(uint32_t chunkType, Utils::KCStMemObj& chunk);
    virtual int SetMute(bool mute);
    virtual int SetOfflineMode(bool offline);
    virtual int SetCanControlDAWMixer();
    virtual int SetControlHighlightInfo(int32_t controlIndex, bool hasPort, bool showAutoColors);
    virtual int SetControllerValue(int32_t controlIndex, double value);
    /// Returns the pointer the plug-in wrote (null when it wrote none).
    virtual void* SetControllerValueBuf(uint32_t controlIndex, double value);
    virtual int SetMIDIControlID(int32_t controlIndex, int32_t midiControlID);
    virtual int SetPluginValue_bool(const char* key, bool value);
    virtual int SetPluginValue_double(const char* key, double value);
    virtual int SetPluginValue_c_str(const char* key, const char* value);
    virtual int SetRedisKeyValue(const char* key, const char* value);
    virtual int SetPluginValue_generic(const char* key, const void* data, int32_t size);
    virtual int SetPluginValue_generic(const char* key, Utils::KCStMemObj& data);
    virtual int SetProcessActive(bool active);
    virtual int SetTrackName(const char* trackName);
    virtual int SetTrackVolume(double volume);
    virtual int TranslateController(int32_t controlIndex, double state, KCFixedStringBase& text);
    virtual int TransportChange(bool playing, bool recording, bool cycleActive, int32_t loopStart, int32_t loopEnd);
    virtual int UpdateAlg();
    virtual int UpdateHostTrackState(bool monitoring);
    virtual int SetSideChainNum(uint32_t numSideChains);
    virtual int SelectControl(uint32_t controlIndex);
    virtual int LoadFactoryPresetByIndex(uint64_t presetIndex);
    virtual int GetProcessCodeManagerXML(Utils::KCStMemObj& xml);
    virtual int GetPlugInCategories(Utils::KCStMemObj& data);
    virtual int GetAlgXML(Utils::KCStMemObj& xml);
    virtual int GetControlMappingResource(int32_t paramIndex, Utils::KCStMemObj& data);
    virtual int LoadFactoryPresetByName(const char* presetName);
    virtual int SetOutputsIOMatrixOffset(int32_t offset, int32_t index);
    virtual int SetInputsIOMatrixOffset(int32_t offset, int32_t index);
    virtual int SetSideChainIOMatrixOffset(int32_t offset, int32_t index);
    /// Returns true only when the plug-in wrote a non-zero byte.
    virtual bool HasPluginValueEx(const char* key);
    virtual int SetPluginValueEx_bool(const char* key, bool value);
    /// The GetPluginValueEx_ getters return the variable after the call: the plug-in's
    /// value when it wrote one, else the default.
    virtual bool GetPluginValueEx_bool(const char* key, bool defaultValue);
    virtual int SetPluginValueEx_c_str(const char* key, const char* value);
    virtual int SetPluginValueEx_double(const char* key, double value);
    virtual double GetPluginValueEx_double(const char* key, double defaultValue);
    virtual int SetPluginValueEx_float(const char* key, float value);
    virtual float GetPluginValueEx_float(const char* key, float defaultValue);
    virtual int SetPluginValueEx_int32_t(const char* key, int32_t value);
    virtual int32_t GetPluginValueEx_int32_t(const char* key, int32_t defaultValue);
    virtual int SetPluginValueEx_int64_t(const char* key, int64_t value);
    virtual int64_t GetPluginValueEx_int64_t(const char* key, int64_t defaultValue);
    virtual int SetPluginValueEx_uint32_t(const char* key, uint32_t value);
    virtual uint32_t GetPluginValueEx_uint32_t(const char* key, uint32_t defaultValue);
    virtual int SetPluginValueEx_uint64_t(const char* key, uint64_t value);
    virtual uint64_t GetPluginValueEx_uint64_t(const char* key, uint64_t defaultValue);
    virtual int LoadPresetByName(const char* presetSection, const char* presetName);
    virtual int GetCurrentPresetName(KCFixedStringBase& presetName);
    virtual int SaveCurrentPreset(bool saveAs);
    virtual int SetMusicInfo(const KPAPIMusicInfo* musicInfo);
    /// Returns "num_presets"; 0 when the reply is not OK.
    virtual uint64_t GetNumPresetsInSection(const char* section);
    virtual int GetPresetNameFromSectionByNum(const char* section, uint64_t presetNum, KCFixedStringBase& presetName);
    virtual int CreateMenuForParent(int32_t paramIndex, void* menuRecord);
    virtual int HandleMenuSelectionForParent(int32_t paramIndex, void* selectionRecord);
    virtual int GetAlgName(fixed::fstring_base<0, char>& algName, uint64_t maxSize);

    // ==== Provided by the derived proxy =================================================
    /// CallPluginAPI3: hands the record to the bundle's KP_PluginAPI3; returns m_Result as
    /// the plug-in left it.
    virtual int CallPluginAPI3(KCKorvelAPI3Call& call) = 0;
    /// GetPluginInstanceHandle: the plug-in's handle for this instance.
    virtual void* GetPluginInstanceHandle() = 0;

    // ==== Transport =====================================================================
    /// SendAPI3Call: stores the instance handle, hands the record to the plug-in and, for a
    /// request, takes its reply. Returns m_Result. A request text that overflowed is not
    /// sent: m_Result becomes -4005 eMemBuffTooShort.
    int SendAPI3Call(KCKorvelAPI3Call& call);
    /// CallAPI3: a request without params; nothing of the reply is read.
    int CallAPI3(const char* method);
    /// CallAPI3WithMemObj: a notification without params carrying data; whatever the
    /// plug-in leaves in the payload ends up in data.
    int CallAPI3WithMemObj(const char* method, Utils::KCStMemObj& data);
    int CallAPI3WithUInt32(const char* method, const char* key, uint32_t value);
    int CallAPI3WithUInt64(const char* method, const char* key, uint64_t value);
    int CallAPI3WithBool(const char* method, const char* key, bool value);
    /// CallAPI3WithRawJSON: passes a ready JSON-RPC text unchanged. It is a request when
    /// it holds "id" (with its quotes), else a notification. -25 eNotImplemented, nothing
    /// sent, when no method name is found in it. For a request, reply receives the reply
    /// text (or the payload's bytes when the reply buffer is empty); it is left alone for
    /// a notification.
    int CallAPI3WithRawJSON(const char* text, std::string& reply);
    /// GetAllKorvelAPI3FunctionNames: replaces the name list with the reply's
    /// "func-names", sorted; the old list stays when the reply is not OK. Returns the
    /// status (-1 when an exception came before it).
    int GetAllKorvelAPI3FunctionNames();
    /// HasAPI3Function: binary search for the exact name (byte by byte).
    bool HasAPI3Function(const char* name) const;
    const std::vector<KCFixedString<63>>& API3FunctionNames() const noexcept { return m_API3FunctionNames; }

    // ==== API3 operations outside the slot order =======================================
    int AddPluginSpecificAPI3Functions();
    int Ping();
    /// GetMusicInfo: a field is written only when its reply member is a number other than -1.
    int GetMusicInfo(KPAPIMusicInfo& musicInfo);
    int SetNoiseRatio(double noiseRatio);
    int GetNextToggleState(uint64_t paramIndex, int32_t currentState, int32_t& nextState);
    int GetNextToggleStateByControlID(int32_t controlIndex, int32_t currentState, int32_t& nextState);
    int SetActualScalingFactor(double factor, const char* guiName);
    /// GetPluginValueEx_c_str: true when the reply is OK; else false, after the default
    /// (when given) went into value.
    bool GetPluginValueEx_c_str(const char* key, KCFixedStringBase& value, const char* defaultValue);
    /// StartBIReporting: extraValues, when given, must be JSON; it is sent as "extra_values"
    /// (compact). Text that is not JSON is reported on standard output and left out.
    int StartBIReporting(const char* listName, const char* extraValues);
    int TranslateTextToControlState(int32_t controlIndex, std::string_view text, void* state);
    int GetQXRFlags(Utils::KCStMemObj& data);

protected:
    bool IsValidSelf() const override { return true; }

private:
    // A method of a typed family: prefix followed by the type word, in 31 characters.
    int SendValueEx(const char* prefix, const char* typeWord, const char* key, void* value, uint32_t size);

    std::vector<KCFixedString<63>> m_API3FunctionNames;  // ascending byte order
    bool m_DirectCallsAllowed = true;
    KTDirectFunction m_DirectDoIdleAlg = nullptr;
    KTDirectFunction m_DirectMetersReadFromDSP = nullptr;
};

KV_END_NAMESPACE
