// shell/binding/KCKorvelAPI3InstanceProxy_Processing.cpp: API3 operations that set up and drive
// processing and pass the host's state: set-up, idle, sample rate, bypass and mute,
// transport, music and track information, I/O matrix offsets, meters and MIDI.
#include "foundation/KTErrCodes.h"
#include "shell/binding/API3ReplyReading.h"
#include "shell/binding/KCKorvelAPI3InstanceProxy.h"

KV_BEGIN_NAMESPACE

using namespace API3Reply;

// Parameterless calls like this one only pass on the status from CallAPI3.
int KCKorvelAPI3InstanceProxy::CallProcessSideAlloc() { return CallAPI3("CallProcessSideAlloc"); }

int KCKorvelAPI3InstanceProxy::CopySetup() { return CallAPI3("CopySetup"); }

int KCKorvelAPI3InstanceProxy::DoIdleAlg() {
    // Fast path: once a direct function is cached and direct calls are allowed, the instance
    // handle goes straight to it, its result is ignored and 0 is returned, without any call
    // record.
    if (m_DirectCallsAllowed && m_DirectDoIdleAlg) {
        (void)m_DirectDoIdleAlg(GetPluginInstanceHandle());
        return 0;
    }
    KCKorvelAPI3Call call("DoIdleAlg", false);
    const int status = SendAPI3Call(call);
    // Each slow-path call replaces the cache with what the call reports, including null, so the
    // next call takes the fast path only if this reply supplied a function.
    m_DirectDoIdleAlg = reinterpret_cast<KTDirectFunction>(call.m_DirectFunction);
    return status;
}

int KCKorvelAPI3InstanceProxy::GetActiveSetupType(uint32_t& setupType) {
    KCKorvelAPI3Call call("GetActiveSetupType", false);
    const int status = SendAPI3Call(call);
    // The setup type comes back as a four-character code, the same form SetActiveSetupType sends.
    if (call.ReplyIsOK()) setupType = FourCC(Member(call.ResultNode(), "active_setup"));
    return status;
}

int KCKorvelAPI3InstanceProxy::ChangeSampleRate(uint32_t sampleRate) {
    KCKorvelAPI3Call call("ChangeSampleRate", false);
    call.AddParam("sample_rate", sampleRate);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::InitAlg() { return CallAPI3("InitAlg"); }

void* KCKorvelAPI3InstanceProxy::InitAlgWithBuff() {
    // Zeroed so that a failed reply returns nullptr; the status is dropped, and the eight bytes
    // written into the binary area are returned as a pointer.
    uint64_t buffer = 0;
    KCKorvelAPI3Call call("InitAlgWithBuff", true);
    call.SetBinary(&buffer, sizeof buffer);
    SendAPI3Call(call);
    return reinterpret_cast<void*>(buffer);
}

int KCKorvelAPI3InstanceProxy::InitInstanceData() { return CallAPI3("InitInstanceData"); }

int KCKorvelAPI3InstanceProxy::MetersReadFromDSP() {
    // Same caching scheme as DoIdleAlg, with its own cached pointer.
    if (m_DirectCallsAllowed && m_DirectMetersReadFromDSP) {
        (void)m_DirectMetersReadFromDSP(GetPluginInstanceHandle());
        return 0;
    }
    KCKorvelAPI3Call call("MetersReadFromDSP", false);
    const int status = SendAPI3Call(call);
    // Overwritten on every slow-path call, just as in DoIdleAlg.
    m_DirectMetersReadFromDSP = reinterpret_cast<KTDirectFunction>(call.m_DirectFunction);
    return status;
}

int KCKorvelAPI3InstanceProxy::MetersResetClip(int32_t meterId) {
    KCKorvelAPI3Call call("MetersResetClip", true);
    call.AddParam("meter_id", meterId);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::ProcessFunctionLock(bool lock) {
    KCKorvelAPI3Call call("ProcessFunctionLock", true);
    call.AddParam("lock", lock);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::ProcessMidi(const void* midiEvent) {
    KCKorvelAPI3Call call("ProcessMidi", true);
    // The event goes as kMidiEvent bytes; a null event is sent as a zero-length area rather than
    // refused.
    call.SetBinary(const_cast<void*>(midiEvent), midiEvent ? API3Sizes::kMidiEvent : 0);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::ReadMetersReceive() { return CallAPI3("ReadMetersReceive"); }

int KCKorvelAPI3InstanceProxy::SetActiveSetupType(uint32_t setupType) {
    KCKorvelAPI3Call call("SetActiveSetupType", false);
    call.AddFourCCParam("active_setup", setupType);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::SetBypass(bool bypass) { return CallAPI3WithBool("SetBypass", "bypass", bypass); }

int KCKorvelAPI3InstanceProxy::SetMute(bool mute) { return CallAPI3WithBool("SetMute", "mute", mute); }

int KCKorvelAPI3InstanceProxy::SetOfflineMode(bool offline) {
    return CallAPI3WithBool("SetOfflineMode", "mode", offline);
}

int KCKorvelAPI3InstanceProxy::SetCanControlDAWMixer() { return CallAPI3("SetCanControlDAWMixer"); }

int KCKorvelAPI3InstanceProxy::SetProcessActive(bool active) {
    return CallAPI3WithBool("SetProcessActive", "active", active);
}

int KCKorvelAPI3InstanceProxy::SetTrackName(const char* trackName) {
    KCKorvelAPI3Call call("SetTrackName", true);
    call.AddParam("track_name", trackName);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::SetTrackVolume(double volume) {
    KCKorvelAPI3Call call("SetTrackVolume", true);
    call.AddParam("track_volume", volume);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::TransportChange(bool playing, bool recording, bool cycleActive, int32_t loopStart,
                                               int32_t loopEnd) {
    KCKorvelAPI3Call call("TransportChange", false);
    // The loop bounds go as 32-bit sample counts next to the three transport flags.
    call.AddParam("playing", playing);
    call.AddParam("recording", recording);
    call.AddParam("cycle_active", cycleActive);
    call.AddParam("loop_start_samples", loopStart);
    call.AddParam("loop_end_samples", loopEnd);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::UpdateAlg() { return CallAPI3("UpdateAlg"); }

int KCKorvelAPI3InstanceProxy::UpdateHostTrackState(bool monitoring) {
    return CallAPI3WithBool("UpdateHostTrackState", "monitoring", monitoring);
}

int KCKorvelAPI3InstanceProxy::SetSideChainNum(uint32_t numSideChains) {
    return CallAPI3WithUInt32("SetSideChainNum", "num_sidechains", numSideChains);
}

namespace {

// Shared by the three IO matrix setters, which differ only in the method name; it goes through the
// proxy's own SendAPI3Call.
int SendOffset(KCKorvelAPI3InstanceProxy& proxy, const char* method, int32_t offset, int32_t index) {
    KCKorvelAPI3Call call(method, true);
    call.AddParam("offset", offset);
    call.AddParam("index", index);
    return proxy.SendAPI3Call(call);
}

}  // namespace

int KCKorvelAPI3InstanceProxy::SetOutputsIOMatrixOffset(int32_t offset, int32_t index) {
    return SendOffset(*this, "SetOutputsIOMatrixOffset", offset, index);
}

int KCKorvelAPI3InstanceProxy::SetInputsIOMatrixOffset(int32_t offset, int32_t index) {
    return SendOffset(*this, "SetInputsIOMatrixOffset", offset, index);
}

int KCKorvelAPI3InstanceProxy::SetSideChainIOMatrixOffset(int32_t offset, int32_t index) {
    return SendOffset(*this, "SetSideChainIOMatrixOffset", offset, index);
}

int KCKorvelAPI3InstanceProxy::SetMusicInfo(const KPAPIMusicInfo* musicInfo) {
    // A null record returns eMemNullPointer before any call is built.
    if (!musicInfo) return eMemNullPointer;  // nothing to send
    KCKorvelAPI3Call call("SetMusicInfo", true);
    call.AddParam("Resolution", musicInfo->Resolution);
    call.AddParam("Tempo", musicInfo->Tempo);
    call.AddParam("TimeSigDenominator", musicInfo->TimeSigDenominator);
    call.AddParam("TimeSigNumerator", musicInfo->TimeSigNumerator);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::GetAlgName(fixed::fstring_base<0, char>& algName, uint64_t maxSize) {
    KCKorvelAPI3Call call("GetAlgName", false);
    call.AddParam("max_size", maxSize);
    const int status = SendAPI3Call(call);
    // max_size goes with the request; the reply's "alg_name" is written into algName only on an OK
    // reply.
    if (call.ReplyIsOK()) Text(Member(call.ResultNode(), "alg_name"), algName);
    return status;
}

// ---- outside the slot order ----------------------------------------------------------

int KCKorvelAPI3InstanceProxy::AddPluginSpecificAPI3Functions() { return CallAPI3("AddPluginSpecificAPI3Functions"); }

int KCKorvelAPI3InstanceProxy::Ping() { return CallAPI3("Ping"); }

int KCKorvelAPI3InstanceProxy::GetMusicInfo(KPAPIMusicInfo& musicInfo) {
    KCKorvelAPI3Call call("GetMusicInfo", false);
    const int status = SendAPI3Call(call);
    if (!call.ReplyIsOK()) return status;
    jsonland::json_node& result = call.ResultNode();
    // Each missing member reads as -1, which then means keep the caller's field. A reply with only
    // Tempo 120 sets Tempo to 120 and leaves the other three as they were; a real value of -1 is
    // skipped too.
    const float numerator = static_cast<float>(Double(Member(result, "TimeSigNumerator"), -1.0));
    const float denominator = static_cast<float>(Double(Member(result, "TimeSigDenominator"), -1.0));
    const double tempo = Double(Member(result, "Tempo"), -1.0);
    const float resolution = static_cast<float>(Double(Member(result, "Resolution"), -1.0));
    // The float fields compare against -1.0f, which -1.0 converts to exactly, so the sentinel
    // survives the narrowing.
    if (numerator != -1.0f) musicInfo.TimeSigNumerator = numerator;
    if (denominator != -1.0f) musicInfo.TimeSigDenominator = denominator;
    if (tempo != -1.0) musicInfo.Tempo = tempo;
    if (resolution != -1.0f) musicInfo.Resolution = resolution;
    return status;
}

int KCKorvelAPI3InstanceProxy::SetNoiseRatio(double noiseRatio) {
    KCKorvelAPI3Call call("SetNoiseRatio", true);
    call.AddParam("noise_ratio", noiseRatio);
    return SendAPI3Call(call);
}

KV_END_NAMESPACE
