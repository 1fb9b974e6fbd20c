// shell/api/ShellModule.cpp: the entry points of the shell module Tandrel-KPAPI_2: its
// attach at load (the module handle, from an address inside the module) and the exported
// library functions of the KPAPI. No exception leaves an export.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "KPAPIHostRecords.h"
#include "foundation/KCGuardedCall.h"
#include "foundation/KTErrCodes.h"
#include "platform/Modules.h"
#include "shell/api/KCShellGlobals.h"
#include "shell/api/KPAPIRecordConversions.h"
#include "shell/api/KPAPIScan.h"
#include "shell/api/HostEventConversion.h"
#include "shell/api/KCShellInstance.h"
#include "shell/api/PluginInfoStructExchange.h"
#include "shell/api/PluginTouchPoint.h"
#include "shell/graphics/ImageResConverters.h"

// C linkage keeps the export names unmangled, and default visibility keeps them exported even when
// the build hides symbols by default.
#define KPAPI_EXPORT extern "C" __attribute__((visibility("default")))

using namespace kvKorvel;

namespace {

// On process attach the module handle goes into the globals; nothing else happens here.
__attribute__((constructor)) void ShellModuleAttach() {
    // The address of this very function lies inside the module, so the handle found is the
    // module's own rather than the host executable's.
    ShellGlobals().module = kvplat::GetModuleHandleFromAddress(reinterpret_cast<const void*>(&ShellModuleAttach));
}

// The shell's picture converters ('PNGT', 'webp' textures, 'PNGI', 'webP' images, 'PNGN',
// 'WEBP' native images) are made when the module loads, so resource holders find them
// from the first call on. Each lives in a function-local static: the order of load-time
// objects across units does not matter.
struct PictureConverters {
    PictureConverters() { kvOGL::Draw::RegisterImageResConverters(); }
};
// A namespace-scope const object, so its constructor, and with it the converter registration, runs
// while the module loads.
const PictureConverters gPictureConverters;

// Each export body runs through GuardedCall with eMemOutOfMemory and eGenericErr as its two error
// codes; the wrapper is noexcept, so the host only ever sees an int.
template <typename F>
int Guarded(F&& f) noexcept {
    return GuardedCall(std::forward<F>(f), eMemOutOfMemory, eGenericErr);
}

}  // namespace

// Library setup and teardown; the host calls these around everything else.
KPAPI_EXPORT int KP_KPAPI_1_InitializeDLL(void) {
    return Guarded([] { return InitializeShellLibrary(); });
}

KPAPI_EXPORT int KP_KPAPI_1_TerminateDLL(void) {
    return Guarded([] { return TerminateShellLibrary(); });
}

// The host's description and info records, plus count extra component types, go through unchanged.
KPAPI_EXPORT int KP_KPAPI_1_InitializeMultiScan(void* module, const KPAPIComponentInfo* hostDescription,
                                                const KPAPIHostInfo* hostInfo, int32_t count,
                                                const uint32_t* extraTypes) {
    return Guarded([&] { return ShellInitializeMultiScan(module, hostDescription, hostInfo, count, extraTypes); });
}

KPAPI_EXPORT int KP_KPAPI_1_Initialize(void* module, const KPAPIComponentInfo* hostDescription,
                                       const KPAPIHostInfo* hostInfo) {
    // The single-scan form is the multi-scan call with no extra types: count 0 and a null list.
    return Guarded([&] { return ShellInitializeMultiScan(module, hostDescription, hostInfo, 0, nullptr); });
}

KPAPI_EXPORT int KP_KPAPI_1_ForceScan(void* module, const KPAPIHostInfo* hostInfo, int32_t count,
                                      const uint32_t* extraTypes) {
    // A rescan with the same extra-type arguments as InitializeMultiScan.
    return Guarded([&] { return ShellForceScan(module, hostInfo, count, extraTypes); });
}

KPAPI_EXPORT int KP_KPAPI_1_GetInfoAboutScannedPlugins(char* text1, uint32_t capacity1, char* text2,
                                                       uint32_t capacity2, char* text3, uint32_t capacity3) {
    // Three caller-owned text buffers, each passed with its own capacity.
    return Guarded([&] { return ShellGetInfoAboutScannedPlugins(text1, capacity1, text2, capacity2, text3, capacity3); });
}

KPAPI_EXPORT int KP_KPAPI_1_GetNumComponents(int32_t* count) {
    // A null affiliation pointer is the unfiltered request; the ByAffiliation form passes the
    // address of its own argument, which lives for the whole call.
    return Guarded([&] { return ShellGetNumComponents(count, nullptr); });
}

KPAPI_EXPORT int KP_KPAPI_1_GetNumComponentsByAffiliation(int32_t* count, uint32_t affiliation) {
    return Guarded([&] { return ShellGetNumComponents(count, &affiliation); });
}

KPAPI_EXPORT int KP_KPAPI_1_GetComponentInfo(int32_t index, KPAPIComponentInfo* info) {
    // Same pairing as the count exports: null affiliation here, the argument's address below.
    return Guarded([&] { return ShellGetComponentInfo(index, info, nullptr); });
}

KPAPI_EXPORT int KP_KPAPI_1_GetComponentInfoByAffiliation(int32_t index, KPAPIComponentInfo* info,
                                                          uint32_t affiliation) {
    return Guarded([&] { return ShellGetComponentInfo(index, info, &affiliation); });
}

KPAPI_EXPORT int KP_KPAPI_1_GetPluginCategories(uint32_t subType, KPAPIMemObject* categories) {
    // The categories object is filled for the host and handed back later through FreeMemObject.
    return Guarded([&] { return ShellGetPluginCategories(subType, categories); });
}

KPAPI_EXPORT int KP_KPAPI_1_FreeMemObject(KPAPIMemObject* obj) {
    // The null check sits inside the lambda, so both of its returns must be int; hence the cast of
    // the enum.
    return Guarded([&] {
        if (!obj) return static_cast<int>(eMemNullPointer);
        FreeHostMemObject(*obj);
        return 0;
    });
}

// ---- fixed results ---------------------------------------------------------------------------
// These accept and ignore any arguments and touch no state.

KPAPI_EXPORT int KP_KPAPI_1_CanExecuteImmediately(void*, intptr_t, intptr_t) { return 0; }
KPAPI_EXPORT int KP_KPAPI_1_ForceDoIdle(void*, intptr_t, intptr_t) { return 0; }
KPAPI_EXPORT int KP_KPAPI_1_GetPreferences(void*, intptr_t, intptr_t) { return 0; }
KPAPI_EXPORT int KP_KPAPI_1_MoveHatch(void*, intptr_t, intptr_t) { return 0; }
KPAPI_EXPORT int KP_KPAPI_1_ResizeHatch(void*, intptr_t, intptr_t) { return 0; }
KPAPI_EXPORT int KP_KPAPI_1_SetRefresh(void*, intptr_t, intptr_t) { return 0; }
KPAPI_EXPORT int KP_KPAPI_1_SetWindow(void*, intptr_t, intptr_t) { return 0; }
KPAPI_EXPORT int KP_KPAPI_1_Uninitialize(void*, intptr_t, intptr_t) { return 0; }
// The two save exports report -1, unlike the 0 of the fixed results above.
KPAPI_EXPORT int KP_KPAPI_1_SaveCoefsToBuffer(void*, intptr_t, intptr_t) { return -1; }
KPAPI_EXPORT int KP_KPAPI_1_SaveStatesToBuffer(void*, intptr_t, intptr_t) { return -1; }
// Setting a double by selector without an instance is reported as not implemented.
KPAPI_EXPORT int KP_KPAPI_1_SetPluginInfo_double(void*, uint32_t, double, intptr_t) { return eNotImplemented; }

// ---- configuration flags --------------------------------------------------------------------

KPAPI_EXPORT int KP_KPAPI_1_GetConfigFlagVal(uint32_t bit, uint8_t* value) {
    // Only the value pointer is checked; the bit number is masked to 0-63, so bit 70 reads bit 6
    // and bit 64 reads bit 0.
    if (!value) return eMemNullPointer;
    *value = static_cast<uint8_t>((ShellGlobals().configFlags >> (bit & 63)) & 1u);
    return 0;
}

KPAPI_EXPORT int KP_KPAPI_1_SetConfigFlagVal(uint32_t bit, uint8_t value) {
    // The same masking as the getter, so the two always address the same bit for any bit number.
    const uint64_t mask = uint64_t(1) << (bit & 63);
    uint64_t& flags = ShellGlobals().configFlags;
    // Any nonzero value sets the bit; only 0 clears it.
    flags = value ? (flags | mask) : (flags & ~mask);
    return 0;
}

// ---- instances ------------------------------------------------------------------------------

namespace {

// The handle the host holds is the record pointer itself, as CreateInstance hands it out; nothing
// checks that it really is one.
sPluginInstanceData& Rec(void* instance) { return *static_cast<sPluginInstanceData*>(instance); }
// Most exports work on the proxy the record holds; the Shell* calls take the record instead.
KCPluginInstanceProxy& Px(void* instance) { return Rec(instance).Proxy(); }

// An instance export: a null handle is refused; nothing is thrown out.
template <typename F>
int OnInstance(void* instance, F&& f) noexcept {
    // A null handle is answered before the guarded call, so it costs nothing and never reaches
    // Rec.
    if (!instance) return eMemNullPointer;
    return Guarded([&] { return f(Px(instance)); });
}

// A local memory object copied into the host's (the host's is left {null, 0} when the
// copy fails or is empty).
int CopyOut(const Utils::KCStMemObj& local, KPAPIMemObject* out) {
    // A caller that passes no output object still gets 0 here, so the plug-in's own result decides
    // the outcome.
    if (!out) return 0;
    return MemObjToHostBuffer(local, *out);
}

// Keeps result unless it is 0 and the copy failed.
int Both(int result, int copy) { return result != 0 ? result : copy; }

}  // namespace

// The host sees testInstance as a byte; any nonzero byte makes a test instance.
KPAPI_EXPORT int KP_KPAPI_1_CreateInstance(uint32_t componentType, uint32_t componentSubType, uint8_t testInstance,
                                           void** handle) {
    return Guarded([&] {
        sPluginInstanceData* record = nullptr;
        const int r = ShellCreateInstance(componentType, componentSubType, testInstance != 0, &record);
        // The handle is written only on success and only when the host passed somewhere to put it.
        if (r == 0 && handle) *handle = record;
        return r;
    });
}

KPAPI_EXPORT int KP_KPAPI_1_DeleteInstance(void* instance) {
    // Deletion takes the record pointer itself, not the proxy, since the record is what goes away.
    if (!instance) return eMemNullPointer;
    return Guarded([&] { return ShellDeleteInstance(&Rec(instance)); });
}

// The callback, its user data and value go to the shell with the record; none is checked here.
KPAPI_EXPORT int KP_KPAPI_1_InitAlgToHardware(void* instance, KPAPIHostCallback callback, void* userData,
                                              intptr_t value) {
    if (!instance) return eMemNullPointer;
    return Guarded([&] { return ShellInitAlgToHardware(Rec(instance), callback, userData, value); });
}

KPAPI_EXPORT int KP_KPAPI_1_InitGUI(void* instance) {
    if (!instance) return eMemNullPointer;
    return Guarded([&] { return ShellInitGUI(Rec(instance)); });
}

// The two trailing arguments are accepted and ignored.
KPAPI_EXPORT int KP_KPAPI_1_DoIdle(void* instance, intptr_t, intptr_t) {
    if (!instance) return eMemNullPointer;
    return Guarded([&] { return ShellDoIdle(Rec(instance)); });
}

KPAPI_EXPORT int KP_KPAPI_1_ActivateWindow(void* instance, const KPAPIWindowRecord* window) {
    if (!instance) return eMemNullPointer;
    return Guarded([&] { return ShellActivateWindow(Rec(instance), window); });
}

KPAPI_EXPORT int KP_KPAPI_1_DeactivateWindow(void* instance) {
    if (!instance) return eMemNullPointer;
    return Guarded([&] { return ShellDeactivateWindow(Rec(instance)); });
}

// Unlike GetDrawInstructionsForControl, the output goes to the shell call directly without a local
// buffer.
KPAPI_EXPORT int KP_KPAPI_1_GetDrawInstructions(void* instance, KPAPIMemObject* out, intptr_t, intptr_t) {
    if (!instance) return eMemNullPointer;
    return Guarded([&] { return ShellGetDrawInstructions(Rec(instance), out); });
}

KPAPI_EXPORT int KP_KPAPI_1_InitInstanceData(void* instance) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        // Publishing runs even when initialization failed; the result returned is still that of
        // InitInstanceData.
        const int r = p.InitInstanceData();
        // The shell's file and build go to the plug-in as API3 values; a native-only
        // plug-in has no API3 and simply does not receive them.
        p.PublishShellInfo(ShellGlobals().hostDescription.pluginFilePath);
        return r;
    });
}

// Both a null call and a null instance handle in it are refused before anything is touched.
KPAPI_EXPORT int KP_PluginAPI3(KPAPIAPI3CallHead* call) {
    if (!call || !call->instanceHandle) return eMemNullPointer;
    return Guarded([&] {
        KCPluginInstanceProxy& p = Px(call->instanceHandle);
        // The host's handle in the call head is overwritten in place with the plug-in's own handle
        // before the head is reinterpreted as a KCKorvelAPI3Call, so the host's record holds the
        // plug-in's handle afterwards.
        call->instanceHandle = p.GetPluginInstanceHandle();
        return p.CallPluginAPI3(*reinterpret_cast<KCKorvelAPI3Call*>(call));
    });
}

// ---- plain forwards -------------------------------------------------------------------------

#define KV_FORWARD0(Name)                                                                   \
    KPAPI_EXPORT int KP_KPAPI_1_##Name(void* instance) {                                    \
        return OnInstance(instance, [&](KCPluginInstanceProxy& p) { return p.Name(); });     \
    }
// Each line here expands to an export KP_KPAPI_1_<Name>(void*) that calls the proxy method of the
// same name and returns its result.
KV_FORWARD0(CallProcessSideAlloc)
KV_FORWARD0(CopySetup)
KV_FORWARD0(CreateGUI)
KV_FORWARD0(DisposeGUI)
KV_FORWARD0(DoIdleAlg)
KV_FORWARD0(InitAlg)
KV_FORWARD0(MetersReadFromDSP)
KV_FORWARD0(ReadMetersReceive)
#undef KV_FORWARD0

#define KV_FORWARD2(Name)                                                                   \
    KPAPI_EXPORT int KP_KPAPI_1_##Name(void* instance, intptr_t a, intptr_t b) {            \
        return OnInstance(instance, [&](KCPluginInstanceProxy& p) { return p.Name(a, b); }); \
    }
KV_FORWARD2(LocateDSP)
KV_FORWARD2(PreScan)
KV_FORWARD2(MetersGetValue)
KV_FORWARD2(SetChainerInputsOffset)
KV_FORWARD2(SetChainerOutputsOffset)
KV_FORWARD2(SetChainerSideChainOffset)
#undef KV_FORWARD2

KPAPI_EXPORT int KP_KPAPI_1_ChangeSampleRate(void* instance, uint32_t sampleRate) {
    // The sample rate goes on as an unsigned value, unchecked.
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) { return p.ChangeSampleRate(sampleRate); });
}
KPAPI_EXPORT int KP_KPAPI_1_GetChunkSize(void* instance, uint64_t* size, uint8_t isSpecificChunk, uint32_t chunkType) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        uint64_t local = 0;
        // The size is read into a local so the host's pointer may be null; when it is not, the
        // value is written even if the call failed.
        const int r = p.GetChunkSize(local, isSpecificChunk != 0, chunkType);
        if (size) *size = local;
        return r;
    });
}
KPAPI_EXPORT int KP_KPAPI_1_GetControlNameOfLength(void* instance, int32_t controlIndex, int32_t nameLength,
                                                   char* name) {
    // The name buffer and its length go to the plug-in unchecked.
    return OnInstance(instance,
                      [&](KCPluginInstanceProxy& p) { return p.GetControlNameOfLength(controlIndex, nameLength, name); });
}
KPAPI_EXPORT int KP_KPAPI_1_GetControlState(void* instance, int32_t controlIndex, void* state) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) { return p.GetControlState(controlIndex, state); });
}
KPAPI_EXPORT int KP_KPAPI_1_GetParamState(void* instance, int32_t paramIndex, void* state) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) { return p.GetParamState(paramIndex, state); });
}
KPAPI_EXPORT int KP_KPAPI_1_GetNumChunks(void* instance, int32_t* count) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) { return p.GetNumChunks(count); });
}
KPAPI_EXPORT int KP_KPAPI_1_MetersResetClip(void* instance, int32_t meterId) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) { return p.MetersResetClip(meterId); });
}
KPAPI_EXPORT int KP_KPAPI_1_ProcessFunctionLock(void* instance, uint8_t lock) {
    // Host flag bytes become bool by comparison with 0, so any nonzero byte means true; the same
    // holds for bypass, mute and the highlight flags below.
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) { return p.ProcessFunctionLock(lock != 0); });
}
KPAPI_EXPORT int KP_KPAPI_1_SetActiveSetupType(void* instance, uint32_t setupType) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) { return p.SetActiveSetupType(setupType); });
}
KPAPI_EXPORT int KP_KPAPI_1_SetAutomationRefCons(void* instance, int32_t controlIndex, int64_t refCon1,
                                                 int64_t refCon2) {
    // Both reference values pass through as 64-bit signed numbers.
    return OnInstance(instance,
                      [&](KCPluginInstanceProxy& p) { return p.SetAutomationRefCons(controlIndex, refCon1, refCon2); });
}
KPAPI_EXPORT int KP_KPAPI_1_SetBypass(void* instance, uint8_t bypass) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) { return p.SetBypass(bypass != 0); });
}
KPAPI_EXPORT int KP_KPAPI_1_SetMute(void* instance, uint8_t mute) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) { return p.SetMute(mute != 0); });
}
KPAPI_EXPORT int KP_KPAPI_1_SetControlHighlightInfo(void* instance, int32_t controlIndex, uint8_t hasPort,
                                                    uint8_t showAutoColors) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        return p.SetControlHighlightInfo(controlIndex, hasPort != 0, showAutoColors != 0);
    });
}
// The control index and value go on unchecked.
KPAPI_EXPORT int KP_KPAPI_1_SetControllerValue(void* instance, int32_t controlIndex, double value) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) { return p.SetControllerValue(controlIndex, value); });
}
KPAPI_EXPORT int KP_KPAPI_1_ReadMetersSend(void* instance, intptr_t value) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) { return p.ReadMetersSend(value); });
}
KPAPI_EXPORT int KP_KPAPI_1_GetPluginInfo_double(void* instance, uint32_t selector, double* value, intptr_t extra) {
    // The info getters by selector with no special cases here pass straight to the proxy.
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) { return p.GetPluginInfo_double(selector, value, extra); });
}
KPAPI_EXPORT int KP_KPAPI_1_GetPluginInfo_uint32_t(void* instance, uint32_t selector, uint32_t* value, intptr_t extra) {
    return OnInstance(instance,
                      [&](KCPluginInstanceProxy& p) { return p.GetPluginInfo_uint32_t(selector, value, extra); });
}
KPAPI_EXPORT int KP_KPAPI_1_SetPluginInfo_int32_t(void* instance, uint32_t selector, int32_t value, intptr_t extra) {
    return OnInstance(instance,
                      [&](KCPluginInstanceProxy& p) { return p.SetPluginInfo_int32_t(selector, value, extra); });
}
KPAPI_EXPORT int KP_KPAPI_1_TextCommand(void* instance, const char* command, intptr_t value) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        // The no-reply form reuses the reply form with a null reply object; the cast names the
        // pointer type for the call.
        return p.TextCommandWithReply(command, static_cast<Utils::KCStMemObj*>(nullptr), value);
    });
}

// ---- forwards whose result is 0 -----------------------------------------------------------

KPAPI_EXPORT int KP_KPAPI_1_InitComplete(void* instance) {
    // The comma operator discards whatever InitComplete gives back and makes the lambda return 0.
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) { return p.InitComplete(), 0; });
}
KPAPI_EXPORT int KP_KPAPI_1_SetProcessActive(void* instance, uint8_t active) {
    // The cast to void discards the plug-in's result, so the host always sees 0; the same holds
    // for the next three exports.
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) { return (void)p.SetProcessActive(active != 0), 0; });
}
KPAPI_EXPORT int KP_KPAPI_1_UpdateAlg(void* instance) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) { return (void)p.UpdateAlg(), 0; });
}
KPAPI_EXPORT int KP_KPAPI_1_UpdateAlgBuf(void* instance, void** out) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) { return (void)p.UpdateAlgBuf(out), 0; });
}
KPAPI_EXPORT int KP_KPAPI_1_UpdatePar(void* instance, intptr_t a, intptr_t b) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) { return (void)p.UpdatePar(a, b), 0; });
}
KPAPI_EXPORT int KP_KPAPI_1_TransportChange(void* instance, uint8_t playing, uint32_t cycleActive, int32_t loopStart,
                                            int32_t loopEnd) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        // Only the low byte of cycleActive counts: 0x100 is false, 0x101 true. The second flag is
        // always false.
        return (void)p.TransportChange(playing != 0, false, (cycleActive & 0xFFu) != 0, loopStart, loopEnd), 0;
    });
}

// ---- forwards with translation --------------------------------------------------------------

KPAPI_EXPORT int KP_KPAPI_1_GetActiveSetupType(void* instance, int32_t* setupType, intptr_t, intptr_t) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        uint32_t local[8] = {};
        // Only local[0] is passed and read back; the setup type is copied out as signed even when
        // the call failed.
        const int r = p.GetActiveSetupType(local[0]);
        if (setupType) *setupType = static_cast<int32_t>(local[0]);
        return r;
    });
}
KPAPI_EXPORT int KP_KPAPI_1_GetChunk(void* instance, uint32_t chunkType, KPAPIMemObject* chunk, uint8_t flag) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        Utils::KCStMemObj local;
        const int r = p.GetChunk(chunkType, local, flag != 0);
        // The copy is made even when the plug-in failed; Both then reports the plug-in's error
        // first, and a copy failure only when the plug-in succeeded.
        return Both(r, CopyOut(local, chunk));
    });
}
KPAPI_EXPORT int KP_KPAPI_1_SetChunk(void* instance, uint32_t chunkType, const KPAPIMemObject* chunk) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        Utils::KCStMemObj local;
        // A null chunk, a null data pointer or a zero size is not refused: the plug-in receives an
        // empty chunk.
        if (chunk && chunk->data && chunk->size) {
            // A failed copy returns before the plug-in sees anything.
            if (const int r = local.Assign(chunk->data, static_cast<size_t>(chunk->size)); r != 0) return r;
        }
        return p.SetChunk(chunkType, local);
    });
}
KPAPI_EXPORT int KP_KPAPI_1_GetResource(void* instance, uint32_t type, uint32_t id, KPAPIMemObject* out) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        Utils::KCStMemObj local;
        // The id is cut to 16 bits: 0x10005 becomes 5.
        const int r = p.GetResource(type, static_cast<uint16_t>(id), &local);
        return Both(r, CopyOut(local, out));
    });
}
KPAPI_EXPORT int KP_KPAPI_1_GetPageTableResource(void* instance, KPAPIMemObject* out, intptr_t, intptr_t) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        Utils::KCStMemObj local;
        // The same result rule as GetChunk: copy always, plug-in error first.
        const int r = p.GetPageTableResource(&local);
        return Both(r, CopyOut(local, out));
    });
}
KPAPI_EXPORT int KP_KPAPI_1_TextCommandWithReply(void* instance, const char* command, KPAPIMemObject* reply,
                                                 intptr_t value) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        Utils::KCStMemObj local;
        // The reply is copied out even after a failed command.
        const int r = p.TextCommandWithReply(command, &local, value);
        return Both(r, CopyOut(local, reply));
    });
}
KPAPI_EXPORT int KP_KPAPI_1_GetDrawInstructionsForControl(void* instance, int32_t controlIndex, KPAPIMemObject* out) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        // This buffer belongs to the proxy and outlives the call, unlike the locals elsewhere.
        Utils::KCStMemObj& buffer = p.DrawInstructionBuffer();
        const int r = p.GetDrawInstructionsForControl(controlIndex, buffer, nullptr);
        // The copy is made only when the plug-in succeeded.
        const int copy = r == 0 ? CopyOut(buffer, out) : 0;
        (void)buffer.ResizePtr(0);
        return Both(r, copy);
    });
}
KPAPI_EXPORT int KP_KPAPI_1_GetGraphDataAsGraphicStream(void* instance, KPAPIMemObject* out, intptr_t, intptr_t) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        Utils::KCStMemObj local;
        const int r = p.GetGraphDataAsGraphicStream(local);
        // Unlike GetChunk, nothing is copied when the plug-in fails, and its error is returned as
        // is.
        return r == 0 ? CopyOut(local, out) : r;
    });
}
KPAPI_EXPORT int KP_KPAPI_1_GetGraphDataAsGraphicStreamForControl(void* instance, int32_t controlIndex,
                                                                  KPAPIMemObject* out, intptr_t) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        Utils::KCStMemObj local;
        const int r = p.GetGraphDataAsGraphicStreamForControl(controlIndex, local);
        return r == 0 ? CopyOut(local, out) : r;
    });
}

namespace {
template <typename Call>
int WithEvent(void* instance, const KPAPIEventRecord* record, Call&& call) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        if (!record) return static_cast<int>(eMemNullPointer);
        PluginViewManager::KCEventData event;
        HostEventToEventData(*record, event, p.GetHostMouseEventVersion());
        return call(p, event);
    });
}
}  // namespace

KPAPI_EXPORT int KP_KPAPI_1_DoMouseDown(void* instance, KPAPIEventRecord* record) {
    return WithEvent(instance, record, [&](KCPluginInstanceProxy& p, PluginViewManager::KCEventData& e) {
        const int r = p.DoMouseDown(&e);
        // Only mouse-down writes the event back into the host's record, using the same version as
        // on the way in; hence the record parameter here is not const.
        EventDataToHostEvent(e, *record, p.GetHostMouseEventVersion());
        return r;
    });
}
KPAPI_EXPORT int KP_KPAPI_1_DoMouseMove(void* instance, const KPAPIEventRecord* record) {
    // Move, up and wheel only read the host record.
    return WithEvent(instance, record, [](KCPluginInstanceProxy& p, PluginViewManager::KCEventData& e) { return p.DoMouseMove(&e); });
}
KPAPI_EXPORT int KP_KPAPI_1_DoMouseUp(void* instance, const KPAPIEventRecord* record) {
    return WithEvent(instance, record, [](KCPluginInstanceProxy& p, PluginViewManager::KCEventData& e) { return p.DoMouseUp(&e); });
}
KPAPI_EXPORT int KP_KPAPI_1_DoMouseWheel(void* instance, const KPAPIEventRecord* record) {
    return WithEvent(instance, record, [](KCPluginInstanceProxy& p, PluginViewManager::KCEventData& e) { return p.DoMouseWheel(&e); });
}
KPAPI_EXPORT int KP_KPAPI_1_DoKeyDown(void* instance, const KPAPIEventRecord* record, intptr_t value) {
    // The key exports also pass the extra value along to the plug-in.
    return WithEvent(instance, record,
                     [&](KCPluginInstanceProxy& p, PluginViewManager::KCEventData& e) { return p.DoKeyDown(&e, value); });
}
KPAPI_EXPORT int KP_KPAPI_1_DoKeyUp(void* instance, const KPAPIEventRecord* record, intptr_t value) {
    return WithEvent(instance, record,
                     [&](KCPluginInstanceProxy& p, PluginViewManager::KCEventData& e) { return p.DoKeyUp(&e, value); });
}
KPAPI_EXPORT int KP_KPAPI_1_DoTouch(void* instance, const KPAPITouchRecord* touch, intptr_t value1, intptr_t) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        if (!touch) return static_cast<int>(eMemNullPointer);
        Utils::KCStMemObj local;
        // The host record is converted into local by the host's touch-event version; a conversion
        // error returns before the plug-in is called. The last argument is ignored.
        if (const int r = HostTouchToTouchPoints(*touch, local, p.GetHostTouchEventVersion()); r != 0) return r;
        return p.DoTouch(&local, value1);
    });
}
KPAPI_EXPORT int KP_KPAPI_1_ProcessMidi(void* instance, const KPAPIMidiEvent* event, intptr_t, intptr_t) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        if (!event) return static_cast<int>(eMemNullPointer);
        // A zeroed local event, filled from the host's record before the plug-in sees it.
        PluginMidiEvent local{};
        MidiEventFromHost(*event, local);
        return p.ProcessMidi(&local);
    });
}
KPAPI_EXPORT int KP_KPAPI_1_GetViewRect(void* instance, uint64_t* rect, intptr_t, intptr_t) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        KURect<short> local{};
        const int r = p.GetViewRect(&local, nullptr);
        // The short rectangle is packed into one 64-bit value for the host, written even when the
        // plug-in failed.
        if (rect) *rect = ViewRectToHost(local.top, local.left, local.bottom, local.right);
        return r;
    });
}
KPAPI_EXPORT int KP_KPAPI_1_MetersGetInfo(void* instance, int32_t meterIndex, KPAPIMeterInfo* info, intptr_t extra) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        PluginMeterInfo local{};
        // These two values are set before the plug-in fills the record, so a plug-in that leaves
        // them alone hands them back as they are.
        local.values[0] = -1;
        local.values[1] = 5;
        const int r = p.MetersGetInfo(meterIndex, &local, extra);
        // The record is converted for the host even on failure.
        if (info) MeterInfoToHost(local, *info);
        return r;
    });
}
KPAPI_EXPORT int KP_KPAPI_1_TranslateController(void* instance, int32_t controlIndex, double state, char* text,
                                                int32_t length) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        KCFixedString<63> local;
        (void)p.TranslateController(controlIndex, state, local);
        if (text && length >= 0) {
            // At most length characters plus a terminator are written, so text needs length + 1
            // bytes: length 10 with a 20-character result writes 10 characters and a 0 at
            // text[10]; length 0 writes only the 0.
            const size_t n = std::min(local.size(), static_cast<size_t>(length));
            std::memcpy(text, local.c_str(), n);
            text[n] = 0;
        }
        return 0;
    });
}
KPAPI_EXPORT int KP_KPAPI_1_SetControllerValueFromText(void* instance, uint32_t controlIndex, const char* text,
                                                       uint8_t* accepted) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        KCFixedString<255> local;
        // A null text leaves an empty string; longer text is cut at 255 characters.
        if (text) local = std::string_view(text, strnlen(text, 255));
        bool answer = false;
        const int r = p.SetControllerValueFromText(controlIndex, local, &answer);
        // The flag is written whatever the plug-in's result.
        if (accepted) *accepted = answer ? 1 : 0;
        return r;
    });
}
KPAPI_EXPORT int KP_KPAPI_1_GetPluginDLLRef(void* instance, void** module) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        // A proxy without a loader reports a null module and still returns 0.
        if (module) *module = p.GetPluginLoader() ? static_cast<void*>(p.GetPluginLoader()->GetPluginDLLRef()) : nullptr;
        return 0;
    });
}

namespace {
int32_t ProcessorTypeFor(KCPluginInstanceProxy& p, int32_t type) {
    // Types above 10 become 10 only for a plug-in whose external version has minor number 1: 12
    // becomes 10 at minor 1 and stays 12 at minor 2; 10 and below pass unchanged.
    return type > 10 && p.GetComponentInfo()->pluginExternalVersion.Minor() == 1 ? 10 : type;
}
}  // namespace

KPAPI_EXPORT int KP_KPAPI_1_GetNSProcessSize(void* instance, int32_t processorType, uint32_t value, uint64_t* size) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        return p.GetNSProcessSize(ProcessorTypeFor(p, processorType), value, size);
    });
}
KPAPI_EXPORT int KP_KPAPI_1_RetrieveNSProcessCode(void* instance, int32_t processorType, uint32_t value, void* block) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        return p.RetrieveNSProcessCode(ProcessorTypeFor(p, processorType), value, block);
    });
}
KPAPI_EXPORT int KP_KPAPI_1_GetNumExternalBuffers(void* instance, int32_t* count) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        PluginCallbackRequest local;
        const int r = p.GetPluginInfo_struct(kInfoSelectorExternalBuffers, &local, 0);
        // The count is the number of items in the returned request, written even when the call
        // failed.
        if (count) *count = static_cast<int32_t>(local.items.size());
        return r;
    });
}

namespace {
// The realworld key as a whole: the prefix, ":" digits, ":" digits with an optional
// fraction, and nothing after.
constexpr const char* kRealworldPrefix = "GUI:control:realworld_to_state";

// Advances s past a run of decimal digits; true only when at least one was consumed, and s is left
// on the first non-digit.
bool Digits(const char*& s) {
    const char* start = s;
    while (*s >= '0' && *s <= '9') ++s;
    return s != start;
}

// The caller has already matched the prefix, so parsing starts just past it.
bool MatchRealworldKey(const char* key, long& index, double& value) {
    const size_t n = std::strlen(kRealworldPrefix);
    const char* s = key + n;
    if (*s++ != ':') return false;
    const char* indexText = s;
    // The index must be one or more digits followed by ':'; a sign is not accepted, so ":-3:"
    // fails.
    if (!Digits(s) || *s++ != ':') return false;
    const char* valueText = s;
    if (!Digits(s)) return false;
    // A fraction needs digits on both sides of the dot: "5.25" matches, "5." and ".5" do not.
    if (*s == '.') {
        ++s;
        if (!Digits(s)) return false;
    }
    // Nothing may follow: "...:3:0.5" gives index 3 and value 0.5, while "...:3:0.5x" fails.
    if (*s != 0) return false;
    // Both conversions reparse the text already checked, stopping at ':' and at the end
    // respectively.
    index = std::strtol(indexText, nullptr, 10);
    value = std::strtod(valueText, nullptr);
    return true;
}
}  // namespace

KPAPI_EXPORT int KP_KPAPI_1_GetPluginValueStr(void* instance, const char* key, char* out, uint32_t size) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        KCFixedString<127> keyText;
        // A null key stays empty; longer keys are cut at 127 characters before any comparison.
        if (key) keyText = std::string_view(key, strnlen(key, 127));
        KCFixedString<1023> reply;
        int result = 0;
        // A key that starts with the prefix but fails the full match never reaches the plug-in; it
        // gives result 0 and an empty reply.
        if (std::strncmp(keyText.c_str(), kRealworldPrefix, std::strlen(kRealworldPrefix)) == 0) {
            long index = 0;
            double value = 0;
            if (MatchRealworldKey(keyText.c_str(), index, value)) {
                double state = 0;
                result = p.ControlRealWorldToState(static_cast<int32_t>(index), value, state);
                char text[32];
                // The state is written with ten decimals: 0.25 becomes "0.2500000000".
                std::snprintf(text, sizeof text, "%.*f", 10, state);
                reply = text;
            }
        } else {
            result = p.GetPluginValueStr(keyText.c_str(), reply);
        }
        // Always a terminated text in the host's buffer.
        if (out && size > 0) {
            // The reply is cut to size - 1 characters; size 1 gives an empty string, and size 0
            // writes nothing.
            std::strncpy(out, reply.c_str(), size);
            out[size - 1] = 0;
        }
        return result;
    });
}
KPAPI_EXPORT int KP_KPAPI_1_SetPluginValueStr(void* instance, const char* key, const char* value) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& p) {
        // Only an exact "track_name" key goes to SetTrackName; a null key skips the comparison and
        // goes to the general setter.
        if (key && std::strcmp(key, "track_name") == 0) return p.SetTrackName(value);
        return p.SetPluginValueStr(key, value);
    });
}

// ---- information getters and setters by selector ------------------------------------------

namespace {
// Packs four characters big-endian, the first in the top byte: "abcd" gives 0x61626364.
constexpr uint32_t Sel(const char (&t)[5]) {
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
           uint32_t(uint8_t(t[3]));
}
// Pairs a selector with the plug-in value name that answers it.
struct BoolName {
    uint32_t selector;
    const char* name;
};
// Searched linearly by GetPluginInfo_bool; each name is read as a bool with default false.
constexpr BoolName kBoolNames[] = {
    {Sel("PVio"), "CanProcessVarIO"},
    {Sel("aads"), "QPX_ApplyDefaultSettings"},
    {Sel("byps"), "globalbypass"},
    {Sel("deFP"), "DoesntExportFactoryPresets"},
    {Sel("hssp"), "HasStemSupport"},
    {Sel("iStT"), "IsStickyTouch"},
    {Sel("isbe"), "IsBeatInfoListener"},
    {Sel("isbp"), "IsNotBypassable"},
    {Sel("ismb"), "IsMidiBroadcaster"},
    {Sel("isml"), "IsMidiListener"},
    {Sel("ismr"), "IsMidiRealtime"},
    {Sel("isnk"), "IsNKSSupport"},
    {Sel("issb"), "IsSampleBased"},
    {Sel("isti"), "IsTrackInfoListener"},
    {Sel("istl"), "IsTempoListener"},
    {Sel("nath"), "NeedOwnAutomationThread"},
    {Sel("ndlc"), "NeedIdleAutomationQueueForDynamicLatencyChange"},
};

// The argument is the address of one packed 32-bit value, low half h and high half v: 0x00200010
// gives h 16 and v 32. A zero address leaves the point at its default.
KCPoint2D<short> PointAt(intptr_t p) {
    KCPoint2D<short> point;
    if (const auto* packed = reinterpret_cast<const uint32_t*>(p)) {
        point.h = static_cast<short>(*packed & 0xFFFFu);
        point.v = static_cast<short>(*packed >> 16);
    }
    return point;
}
}  // namespace

KPAPI_EXPORT int KP_KPAPI_1_GetPluginInfo_bool(void* instance, uint32_t selector, uint8_t* value, intptr_t p) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& px) {
        // Table selectors come first and always return 0.
        for (const BoolName& b : kBoolNames)
            if (b.selector == selector) {
                const bool v = px.GetPluginValue_bool(b.name, false);
                if (value) *value = v ? 1 : 0;
                return 0;
            }
        if (selector == Sel("susp")) {
            // The answer is the inverse of the plug-in's DontSuspendProcess value.
            const bool v = !px.GetPluginValue_bool("DontSuspendProcess", false);
            if (value) *value = v ? 1 : 0;
            return 0;
        }
        if (selector == Sel("tupt")) {
            const KCPoint2D<short> point = PointAt(p);
            bool under = false;
            // Hit-tests the packed point against the "Primary" toolbar and returns the plug-in's
            // result.
            const int r = px.IsToolbarControlUnderPoint("Primary", &point, under);
            if (value) *value = under ? 1 : 0;
            return r;
        }
        // The host's current byte is passed in as the starting value, so a plug-in that leaves it
        // untouched returns it unchanged.
        bool v = value ? *value != 0 : false;
        const int r = px.GetPluginInfo_bool(selector, &v, p);
        if (value) *value = v ? 1 : 0;
        return r;
    });
}
KPAPI_EXPORT int KP_KPAPI_1_GetPluginInfo_int32_t(void* instance, uint32_t selector, int32_t* value, intptr_t p) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& px) {
        // Every path here writes through value, so null is refused first.
        if (!value) return static_cast<int>(eMemNullPointer);
        if (selector == Sel("TsCO") || selector == Sel("nTGs")) {
            // The next toggle state of a control (by id) or a parameter (by index).
            return selector == Sel("TsCO") ? px.GetNextToggleStateByControlID(static_cast<int32_t>(p), *value, *value)
                                           : px.GetNextToggleState(static_cast<uint64_t>(p), *value, *value);
        }
        // Hit-tests the packed point against the "Primary" view; its result is discarded and 0
        // returned.
        if (selector == Sel("upnt")) {
            const KCPoint2D<short> point = PointAt(p);
            (void)px.InsideWhichControl("Primary", &point, *value);
            return 0;
        }
        const int r = px.GetPluginInfo_int32_t(selector, value, p);
        // The three stem selectors have their value clamped after the call, whatever its result.
        if (selector == Sel("istm") || selector == Sel("ostm") || selector == Sel("sstm")) *value = ClampStemFormat(*value);
        return r;
    });
}
KPAPI_EXPORT int KP_KPAPI_1_GetPluginInfo_size_t(void* instance, uint32_t selector, uint64_t* value, intptr_t p) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& px) {
        if (selector == Sel("FcPC") || selector == Sel("UsPC")) {
            // Preset counts come from the named section, "factory" or "user", and always return 0.
            const uint64_t n = px.GetNumPresetsInSection(selector == Sel("FcPC") ? "factory" : "user");
            if (value) *value = n;
            return 0;
        }
        return px.GetPluginInfo_size_t(selector, value, p);
    });
}
KPAPI_EXPORT int KP_KPAPI_1_GetPluginInfo_KCFixedString(void* instance, uint32_t selector, char* out, intptr_t p) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& px) {
        KCFixedString<255> local;
        int r = 0;
        if (selector == Sel("FcPN") || selector == Sel("UsPN")) {
            (void)px.GetPresetNameFromSectionByNum(selector == Sel("FcPN") ? "factory" : "user",
                                                   static_cast<uint64_t>(p), local);
        } else {
            r = px.GetPluginInfo_KCFixedString(selector, local, p);
        }
        // Copies the text and its terminator, up to 256 bytes; the host's buffer must hold that
        // much.
        if (out) std::memcpy(out, local.c_str(), local.size() + 1);
        return r;
    });
}
KPAPI_EXPORT int KP_KPAPI_1_GetPluginInfo_KCStMemObj(void* instance, uint32_t selector, KPAPIMemObject* out,
                                                     intptr_t p) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& px) {
        Utils::KCStMemObj local;
        int r = 0;
        // The argument is cut to 32 bits and then read as a signed control index.
        if (selector == Sel("XPGT")) {
            r = px.GetControlMappingResource(static_cast<int32_t>(static_cast<uint32_t>(p)), local);
        } else if (selector == Sel("pcat")) {
            r = px.GetPlugInCategories(local);
        } else if (selector == Sel("pcmX")) {
            r = px.GetProcessCodeManagerXML(local);
        } else if (selector == Sel("AlgR")) {
            r = px.GetAlgXML(local);
        } else {
            // Unknown selectors give an empty host object and 0.
            if (out) *out = KPAPIMemObject{nullptr, 0};
            return 0;
        }
        if (r != 0) return r;
        return CopyOut(local, out);
    });
}

namespace {
// Adapts the proxy to a plain function pointer; the proxy travels as the context so the conversion
// can call back into it.
int InfoStructCall(void* context, uint32_t selector, void* record, intptr_t extra) {
    return static_cast<KCPluginInstanceProxy*>(context)->GetPluginInfo_struct(selector, record, extra);
}
}  // namespace

KPAPI_EXPORT int KP_KPAPI_1_GetPluginInfo_struct(void* instance, uint32_t selector, void* record, intptr_t extra) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& px) {
        // The record is translated by the host's info-struct version around the call into the
        // plug-in.
        return PluginInfoStructForHost(selector, record, extra, px.GetHostInfoStructVersion(), InfoStructCall, &px);
    });
}
KPAPI_EXPORT int KP_KPAPI_1_SetPluginInfo_bool(void* instance, uint32_t selector, uint8_t value, intptr_t p) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& px) {
        // "rsip" is stored as the plug-in's ResizeInProgress value; other selectors go to the
        // general setter.
        if (selector == Sel("rsip")) return px.SetPluginValue_bool("ResizeInProgress", value != 0);
        return px.SetPluginInfo_bool(selector, value != 0, p);
    });
}
KPAPI_EXPORT int KP_KPAPI_1_SetPluginInfo_c_str(void* instance, uint32_t selector, const char* value, intptr_t p) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& px) {
        // "lfps" loads a factory preset by the given name.
        if (selector == Sel("lfps")) return px.LoadFactoryPresetByName(value);
        return px.SetPluginInfo_c_str(selector, value, p);
    });
}
KPAPI_EXPORT int KP_KPAPI_1_SetPluginInfo_size_t(void* instance, uint32_t selector, uint64_t value, intptr_t) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& px) {
        // Only "lfpi" does anything; every other selector is ignored with 0.
        return selector == Sel("lfpi") ? px.LoadFactoryPresetByIndex(value) : 0;
    });
}
KPAPI_EXPORT int KP_KPAPI_1_SetPluginInfo_uint32_t(void* instance, uint32_t selector, uint32_t value, intptr_t) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& px) {
        // Only "sctr" and "side" reach the plug-in; other selectors return 0.
        if (selector == Sel("sctr")) return px.SelectControl(value);
        if (selector == Sel("side")) return px.SetSideChainNum(value);
        return 0;
    });
}
KPAPI_EXPORT int KP_KPAPI_1_SetPluginInfo_struct(void* instance, uint32_t selector, const void* data, intptr_t p) {
    return OnInstance(instance, [&](KCPluginInstanceProxy& px) {
        // The music info goes on as given; its result is discarded and 0 returned.
        if (selector == Sel("musp")) return (void)px.SetMusicInfo(static_cast<const kvKorvel::KPAPIMusicInfo*>(data)), 0;
        if (selector == Sel("exbf")) {
            KCRecordItemList list;
            const auto* items = static_cast<const PluginRecordItem*>(data);
            // The extra argument is the item count: null data or a count of 0 or less gives an
            // empty list, and a failed append returns at once.
            for (intptr_t i = 0; items && i < p; ++i)
                if (const int r = list.Append(items[i]); r != 0) return r;
            // The plug-in receives the built list instead of the host's raw array, with the same
            // count.
            return px.SetPluginInfo_struct(selector, &list, p);
        }
        return px.SetPluginInfo_struct(selector, data, p);
    });
}
