// examples/NativeDemo/NativeDemo.cpp: an example plug-in that the shell reaches through
// native entry points only (it exports no KP_PluginAPI3, so every call of the shell that
// has a native form arrives here as a call of KP_<Name>).
//
// Every entry point finds its instance by the SPluginSideInstance the shell passes first,
// does its work with the engine (KorvelDemoEngine.dll) and writes one line to the call
// log: "NativeDemo KP_<Name> <arguments> -> <result>".
#define KP_DECLARE_PLUGIN_ENTRY_POINTS  // the compiler checks every definition's arguments
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "examples/common/DemoPlugin.h"

namespace {

using namespace kvdemo;

// The bundle name that starts every call-log line and that CreateInstance receives.
const char* const kBundle = "NativeDemo";

// The instance of rec, or a logged kErrNoInstance from the calling entry point.
#define KV_FIND_INSTANCE(entry)                                                  \
    auto in = FindInstance(rec);                                                 \
    if (!in) {                                                                   \
        Log(kBundle, "KP_" entry " -> %d (no instance)", kErrNoInstance);        \
        return kErrNoInstance;                                                   \
    }

// Gestures on the view: a press in a parameter's bar sets the parameter from the
// horizontal position; moving with the button held drags it.
int BarAt(float y) {
    // Bars are stacked 36 px apart from y = 40, each 16 px tall. Gain covers 40 <= y < 56 and Mix
    // covers 76 <= y < 92. A y between or outside them, such as 60, gives -1.
    for (int p = 0; p < kKvDemoParamCount; ++p) {
        const float top = 40.0f + 36.0f * static_cast<float>(p);
        if (y >= top && y < top + 16.0f) return p;
    }
    return -1;
}

// Maps x = 16 .. 284 linearly onto state 0 .. 1 and clamps anything beyond. For example, x = 150
// gives (150 - 16) / 268 = 0.5, x = 10 gives 0, and x = 300 gives 1.
double StateAtX(float x) {
    const double s = (static_cast<double>(x) - 16.0) / 268.0;
    return s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s);
}

// Renders a bool as text for the log lines.
const char* Flag(bool b) { return b ? "true" : "false"; }

}  // namespace

extern "C" {

// ---- life cycle ---------------------------------------------------------------------------

KP_PLUGIN_ENTRY int KP_CreateInstance(SPluginSideInstance* rec) {
    // The type and subtype are read from rec for the log whether or not creation succeeded. With a
    // null rec, FourCCText is given 0 for both.
    const int result = CreateInstance(rec, kBundle);
    Log(kBundle, "KP_CreateInstance type=%s subtype=%s -> %d",
        FourCCText(rec ? KPComponentU32(rec, KP_COMPONENT_TYPE) : 0).c_str(),
        FourCCText(rec ? KPComponentU32(rec, KP_COMPONENT_SUBTYPE) : 0).c_str(), result);
    return result;
}

// Runs no instance lookup of its own before acting: DeleteInstance gets rec directly, and its
// result is both logged and returned.
KP_PLUGIN_ENTRY int KP_DeleteInstance(SPluginSideInstance* rec) {
    const int result = DeleteInstance(rec);
    Log(kBundle, "KP_DeleteInstance -> %d", result);
    return result;
}

KP_PLUGIN_ENTRY int KP_InitAlgToHardware(SPluginSideInstance* rec, KPPluginHostCallback callback, void* userData,
                                         intptr_t x) {
    // x is not used beyond the log line.
    KV_FIND_INSTANCE("InitAlgToHardware");
    {
        // The pair is stored under the instance mutex so that a reader never sees a callback with
        // another call's data. The block ends before AskHost, so the host is never called back
        // while this lock is held.
        std::lock_guard<std::mutex> lock(in->mutex);
        in->callback = callback;
        in->callbackData = userData;
    }
    // AskHost is given the same callback and data directly, and its result becomes this entry
    // point's result.
    const int result = AskHost(*in, callback, userData);
    Log(kBundle, "KP_InitAlgToHardware x=%lld -> %d", static_cast<long long>(x), result);
    return result;
}

// Does nothing beyond confirming that rec names a live instance; that lookup is the only way it
// can fail.
KP_PLUGIN_ENTRY int KP_InitInstanceData(SPluginSideInstance* rec) {
    KV_FIND_INSTANCE("InitInstanceData");
    Log(kBundle, "KP_InitInstanceData -> 0");
    return 0;
}

KP_PLUGIN_ENTRY int KP_InitAlg(SPluginSideInstance* rec) {
    KV_FIND_INSTANCE("InitAlg");
    // The logged rate is the engine's current one: 48000 unless KP_ChangeSampleRate has set
    // another.
    Log(kBundle, "KP_InitAlg rate=%u -> 0", KvDemo_GetSampleRate(in->engine));
    return 0;
}

KP_PLUGIN_ENTRY int KP_UpdateAlg(SPluginSideInstance* rec) {
    KV_FIND_INSTANCE("UpdateAlg");
    Log(kBundle, "KP_UpdateAlg -> 0");
    return 0;
}

// ---- processing ---------------------------------------------------------------------------

KP_PLUGIN_ENTRY int KP_ChangeSampleRate(SPluginSideInstance* rec, uint32_t sampleRate) {
    KV_FIND_INSTANCE("ChangeSampleRate");
    // The engine checks the range 1 .. 768000 and leaves the rate unchanged otherwise. For
    // example, 0 or 800000 returns -19, which is passed through unchanged.
    const int result = KvDemo_SetSampleRate(in->engine, sampleRate);
    Log(kBundle, "KP_ChangeSampleRate %u -> %d", sampleRate, result);
    return result;
}

KP_PLUGIN_ENTRY int KP_SetBypass(SPluginSideInstance* rec, bool bypass) {
    KV_FIND_INSTANCE("SetBypass");
    std::lock_guard<std::mutex> lock(in->mutex);
    // The flag is only stored here; the engine is not told of it. The log line is written while
    // the lock is still held.
    in->bypass = bypass;
    Log(kBundle, "KP_SetBypass %s -> 0", Flag(bypass));
    return 0;
}

KP_PLUGIN_ENTRY int KP_SetMute(SPluginSideInstance* rec, bool mute) {
    KV_FIND_INSTANCE("SetMute");
    std::lock_guard<std::mutex> lock(in->mutex);
    // Like bypass, mute is only stored in the instance, under its mutex.
    in->mute = mute;
    Log(kBundle, "KP_SetMute %s -> 0", Flag(mute));
    return 0;
}

KP_PLUGIN_ENTRY int KP_SetProcessActive(SPluginSideInstance* rec, bool active) {
    KV_FIND_INSTANCE("SetProcessActive");
    std::lock_guard<std::mutex> lock(in->mutex);
    // Stored under the mutex like bypass and mute; the engine is not told of it.
    in->processActive = active;
    Log(kBundle, "KP_SetProcessActive %s -> 0", Flag(active));
    return 0;
}

KP_PLUGIN_ENTRY int KP_ProcessMidi(SPluginSideInstance* rec, const SPluginMidiEvent* event) {
    KV_FIND_INSTANCE("ProcessMidi");
    // A null event is logged and rejected with -4 before the engine sees anything.
    if (!event) {
        Log(kBundle, "KP_ProcessMidi null -> %d", kErrNullArgument);
        return kErrNullArgument;
    }
    // The engine counts note-ons that have a velocity and maps controller 7 onto the gain state.
    // For example, B0 07 64 sets gain to 100 / 127, about 0.787.
    KvDemo_Midi(in->engine, event->message);
    Log(kBundle, "KP_ProcessMidi %02X %02X %02X -> 0", event->message[0], event->message[1], event->message[2]);
    return 0;
}

KP_PLUGIN_ENTRY int KP_TransportChange(SPluginSideInstance* rec, bool playing, bool cycleActive, int32_t loopStart,
                                       int32_t loopEnd) {
    KV_FIND_INSTANCE("TransportChange");
    // The bools become the engine's int flags; the loop bounds go through unchecked.
    KvDemo_Transport(in->engine, playing, cycleActive, loopStart, loopEnd);
    Log(kBundle, "KP_TransportChange playing=%s cycle=%s loop=%d..%d -> 0", Flag(playing), Flag(cycleActive),
        loopStart, loopEnd);
    return 0;
}

KP_PLUGIN_ENTRY int KP_DoIdleAlg(SPluginSideInstance* rec) {
    KV_FIND_INSTANCE("DoIdleAlg");
    // Each call adds one to the engine's idle counter, which KvDemo_IdleCount reports.
    KvDemo_Idle(in->engine);
    Log(kBundle, "KP_DoIdleAlg -> 0");
    return 0;
}

// ---- state: one chunk, whatever its type ------------------------------------------------

KP_PLUGIN_ENTRY int KP_GetNumChunks(SPluginSideInstance* rec, int32_t* count) {
    KV_FIND_INSTANCE("GetNumChunks");
    // Like every bare null check in this file, this returns without writing a log line.
    if (!count) return kErrNullArgument;
    *count = 1;
    Log(kBundle, "KP_GetNumChunks -> 0 count=1");
    return 0;
}

KP_PLUGIN_ENTRY int KP_GetChunkSize(SPluginSideInstance* rec, uint64_t* size, bool isSpecificChunk, uint32_t chunkType) {
    KV_FIND_INSTANCE("GetChunkSize");
    if (!size) return kErrNullArgument;
    *size = KvDemo_ChunkSize();
    Log(kBundle, "KP_GetChunkSize type=%s specific=%s -> 0 size=%llu", FourCCText(chunkType).c_str(),
        Flag(isSpecificChunk), static_cast<unsigned long long>(*size));
    return 0;
}

KP_PLUGIN_ENTRY int KP_GetChunk(SPluginSideInstance* rec, uint32_t chunkType, SPluginMemObj* chunk,
                                bool isSpecificChunk) {
    KV_FIND_INSTANCE("GetChunk");
    // 64 bytes hold the 28-byte chunk. At 12 + 8 x count, more than 6 parameters would no longer
    // fit, and SaveChunk would then return -30.
    unsigned char bytes[64];
    int result = KvDemo_SaveChunk(in->engine, bytes, sizeof bytes);
    // Only ChunkSize bytes of the buffer are handed on, and AssignBytes' result becomes the return
    // value. The log reads chunk->size only when chunk is non-null.
    if (result == 0) result = AssignBytes(chunk, bytes, KvDemo_ChunkSize());
    Log(kBundle, "KP_GetChunk type=%s specific=%s -> %d size=%llu", FourCCText(chunkType).c_str(),
        Flag(isSpecificChunk), result, static_cast<unsigned long long>(chunk ? chunk->size : 0));
    return result;
}

KP_PLUGIN_ENTRY int KP_SetChunk(SPluginSideInstance* rec, uint32_t chunkType, SPluginMemObj* chunk) {
    KV_FIND_INSTANCE("SetChunk");
    // chunkType is ignored. The engine rejects a chunk of the wrong size or form, or one with a
    // state outside 0 .. 1, with -30 and leaves every parameter as it was.
    const int result = chunk ? KvDemo_LoadChunk(in->engine, chunk->data, chunk->size) : kErrNullArgument;
    Log(kBundle, "KP_SetChunk type=%s size=%llu -> %d", FourCCText(chunkType).c_str(),
        static_cast<unsigned long long>(chunk ? chunk->size : 0), result);
    return result;
}

// ---- parameters ---------------------------------------------------------------------------

KP_PLUGIN_ENTRY int KP_SetControllerValue(SPluginSideInstance* rec, uint32_t controlIndex, double value) {
    KV_FIND_INSTANCE("SetControllerValue");
    // The controller value is used directly as the normalised state. An index of 2 or more, or a
    // value outside 0 .. 1, gives -19 and changes nothing.
    const int result = KvDemo_SetState(in->engine, controlIndex, value);
    Log(kBundle, "KP_SetControllerValue %u %.6g -> %d", controlIndex, value, result);
    return result;
}

KP_PLUGIN_ENTRY int KP_SetControllerValueFromText(SPluginSideInstance* rec, uint32_t controlIndex, const char* text,
                                                  uint8_t* answer) {
    KV_FIND_INSTANCE("SetControllerValueFromText");
    double state = 0.0;
    // The text is parsed first and the parameter set only if that succeeds. For example, "abc"
    // gives -12 and "-6 dB" sets Gain.
    int result = text ? KvDemo_TextToState(controlIndex, text, &state) : kErrNullArgument;
    if (result == 0) result = KvDemo_SetState(in->engine, controlIndex, state);
    // answer is written whenever it is non-null: 1 only when both parsing and setting succeeded, 0
    // otherwise.
    if (answer) *answer = result == 0 ? 1 : 0;
    Log(kBundle, "KP_SetControllerValueFromText %u \"%s\" -> %d", controlIndex, text ? text : "", result);
    return result;
}

KP_PLUGIN_ENTRY int KP_GetControlState(SPluginSideInstance* rec, uint32_t controlIndex, void* state) {
    KV_FIND_INSTANCE("GetControlState");
    double value = 0.0;
    const int result = state ? KvDemo_GetState(in->engine, controlIndex, &value) : kErrNullArgument;
    // The state goes out as the raw bytes of a double through memcpy, so the caller's pointer
    // needs no double alignment. On failure the caller's memory is left untouched, and the log
    // shows 0.
    if (result == 0) std::memcpy(state, &value, sizeof value);
    Log(kBundle, "KP_GetControlState %u -> %d state=%.6g", controlIndex, result, value);
    return result;
}

KP_PLUGIN_ENTRY int KP_GetParamState(SPluginSideInstance* rec, uint32_t paramIndex, void* state) {
    KV_FIND_INSTANCE("GetParamState");
    double value = 0.0;
    const int result = state ? KvDemo_GetState(in->engine, paramIndex, &value) : kErrNullArgument;
    // Same as KP_GetControlState, read by parameter index; both reach the same engine state.
    if (result == 0) std::memcpy(state, &value, sizeof value);
    Log(kBundle, "KP_GetParamState %u -> %d state=%.6g", paramIndex, result, value);
    return result;
}

KP_PLUGIN_ENTRY int KP_GetParamValueString(SPluginSideInstance* rec, uint32_t paramIndex, SPluginFixedText* text) {
    KV_FIND_INSTANCE("GetParamValueString");
    double state = 0.0;
    char value[64] = {};
    int result = KvDemo_GetState(in->engine, paramIndex, &state);
    // Each step runs only if the one before succeeded. value stays an empty string after a
    // failure, so the log shows "" then.
    if (result == 0) result = KvDemo_StateToText(paramIndex, state, value, sizeof value);
    if (result == 0) result = SetText(text, value);
    Log(kBundle, "KP_GetParamValueString %u -> %d \"%s\"", paramIndex, result, value);
    return result;
}

KP_PLUGIN_ENTRY int KP_TranslateController(SPluginSideInstance* rec, uint32_t controlIndex, double value, char* text,
                                           uint32_t capacity) {
    KV_FIND_INSTANCE("TranslateController");
    char translated[64] = {};
    // Formats the value passed in, not the engine's current state. An unknown index therefore
    // reports -19 before a null text is checked.
    int result = KvDemo_StateToText(controlIndex, value, translated, sizeof translated);
    if (result == 0 && !text) result = kErrNullArgument;
    if (result == 0) {
        // The terminator goes at text[n], so the buffer needs capacity + 1 bytes. For example,
        // "-6.0 dB" with capacity 4 becomes "-6.0" plus a zero at text[4].
        const size_t n = std::min<size_t>(std::strlen(translated), capacity);
        std::memcpy(text, translated, n);
        text[n] = 0;
    }
    Log(kBundle, "KP_TranslateController %u %.6g -> %d \"%s\"", controlIndex, value, result, translated);
    return result;
}

KP_PLUGIN_ENTRY int KP_GetControlNameOfLength(SPluginSideInstance* rec, uint32_t controlIndex, uint32_t nameLength,
                                              char* name) {
    KV_FIND_INSTANCE("GetControlNameOfLength");
    const char* paramName = KvDemo_ParamName(controlIndex);
    // An unknown index (-19) takes precedence over a null name (-4).
    const int result = !paramName ? kErrOutOfRange : (!name ? kErrNullArgument : 0);
    // For example, "Gain" with nameLength 8 gives "Gain" and four zeros, while nameLength 3 gives
    // "Gai" with no zero.
    if (result == 0) std::strncpy(name, paramName, nameLength);  // the shell's rule: padded, maybe unterminated
    Log(kBundle, "KP_GetControlNameOfLength %u %u -> %d", controlIndex, nameLength, result);
    return result;
}

// ---- view and GUI -------------------------------------------------------------------------

KP_PLUGIN_ENTRY int KP_CreateGUI(SPluginSideInstance* rec) {
    KV_FIND_INSTANCE("CreateGUI");
    std::lock_guard<std::mutex> lock(in->mutex);
    // Only this flag records that a GUI exists; nothing else is created here.
    in->guiCreated = true;
    Log(kBundle, "KP_CreateGUI -> 0");
    return 0;
}

KP_PLUGIN_ENTRY int KP_DisposeGUI(SPluginSideInstance* rec) {
    KV_FIND_INSTANCE("DisposeGUI");
    std::lock_guard<std::mutex> lock(in->mutex);
    // Clears the flag set by KP_CreateGUI, under the same mutex.
    in->guiCreated = false;
    Log(kBundle, "KP_DisposeGUI -> 0");
    return 0;
}

KP_PLUGIN_ENTRY int KP_InitGUI(SPluginSideInstance* rec, bool noImages) {
    KV_FIND_INSTANCE("InitGUI");
    // noImages is only logged.
    Log(kBundle, "KP_InitGUI noImages=%s -> 0", Flag(noImages));
    return 0;
}

KP_PLUGIN_ENTRY int KP_ActivateWindow(SPluginSideInstance* rec, void* nativeView, intptr_t x) {
    KV_FIND_INSTANCE("ActivateWindow");
    // Neither the view pointer nor x is kept; the view is logged only as set or null.
    Log(kBundle, "KP_ActivateWindow view=%s x=%lld -> 0", nativeView ? "set" : "null", static_cast<long long>(x));
    return 0;
}

KP_PLUGIN_ENTRY int KP_ActivateWindowForGui(SPluginSideInstance* rec, const char* guiName, void* nativeView) {
    KV_FIND_INSTANCE("ActivateWindowForGui");
    // A null guiName is logged as an empty name; nothing else is done.
    Log(kBundle, "KP_ActivateWindowForGui \"%s\" view=%s -> 0", guiName ? guiName : "", nativeView ? "set" : "null");
    return 0;
}

KP_PLUGIN_ENTRY int KP_DeactivateWindowForGui(SPluginSideInstance* rec, const char* guiName) {
    KV_FIND_INSTANCE("DeactivateWindowForGui");
    // Like its activating counterpart, this only logs.
    Log(kBundle, "KP_DeactivateWindowForGui \"%s\" -> 0", guiName ? guiName : "");
    return 0;
}

KP_PLUGIN_ENTRY int KP_GetViewRect(SPluginSideInstance* rec, SPluginRect16* rect) {
    KV_FIND_INSTANCE("GetViewRect");
    if (!rect) return kErrNullArgument;
    *rect = ViewRect();
    Log(kBundle, "KP_GetViewRect -> 0 %d,%d,%d,%d", rect->top, rect->left, rect->bottom, rect->right);
    return 0;
}

KP_PLUGIN_ENTRY int KP_GetViewRectForGui(SPluginSideInstance* rec, const char* guiName, SPluginRect16* rect) {
    KV_FIND_INSTANCE("GetViewRectForGui");
    // A null or empty name, or exactly "Primary", counts as the primary view. Any other name, such
    // as "primary", gives -19 and leaves rect untouched. A null rect (-4) takes precedence.
    const bool primary = !guiName || !*guiName || std::strcmp(guiName, "Primary") == 0;
    const int result = !rect ? kErrNullArgument : (primary ? 0 : kErrOutOfRange);
    if (result == 0) *rect = ViewRect();
    Log(kBundle, "KP_GetViewRectForGui \"%s\" -> %d", guiName ? guiName : "", result);
    return result;
}

KP_PLUGIN_ENTRY int KP_GetDrawInstructions(SPluginSideInstance* rec, SPluginMemObj* instructions) {
    KV_FIND_INSTANCE("GetDrawInstructions");
    // All three draw entry points call DrawInstructions and differ only in the GUI name and
    // control index they pass; this one passes no name and -1.
    const int result = DrawInstructions(*in, nullptr, -1, instructions);
    Log(kBundle, "KP_GetDrawInstructions -> %d size=%llu", result,
        static_cast<unsigned long long>(instructions ? instructions->size : 0));
    return result;
}

KP_PLUGIN_ENTRY int KP_GetDrawInstructionsForGui(SPluginSideInstance* rec, const char* guiName,
                                                 SPluginMemObj* instructions) {
    KV_FIND_INSTANCE("GetDrawInstructionsForGui");
    // guiName is passed through as given, null included.
    const int result = DrawInstructions(*in, guiName, -1, instructions);
    Log(kBundle, "KP_GetDrawInstructionsForGui \"%s\" -> %d size=%llu", guiName ? guiName : "", result,
        static_cast<unsigned long long>(instructions ? instructions->size : 0));
    return result;
}

KP_PLUGIN_ENTRY int KP_GetDrawInstructionsForControl(SPluginSideInstance* rec, int32_t controlIndex,
                                                     SPluginMemObj* instructions) {
    KV_FIND_INSTANCE("GetDrawInstructionsForControl");
    // The host's control index goes to DrawInstructions unchecked.
    const int result = DrawInstructions(*in, nullptr, controlIndex, instructions);
    Log(kBundle, "KP_GetDrawInstructionsForControl %d -> %d size=%llu", controlIndex, result,
        static_cast<unsigned long long>(instructions ? instructions->size : 0));
    return result;
}

// ---- input --------------------------------------------------------------------------------

KP_PLUGIN_ENTRY int KP_DoMouseDown(SPluginSideInstance* rec, SPluginEventData* event) {
    KV_FIND_INSTANCE("DoMouseDown");
    if (!event) return kErrNullArgument;
    // Only the vertical position picks the bar; the horizontal position sets its state.
    const float x = event->mousePosition[0], y = event->mousePosition[1];
    const int bar = BarAt(y);
    {
        std::lock_guard<std::mutex> lock(in->mutex);
        // Stored even when -1, so a press outside every bar ends any earlier drag. For example, a
        // press at (150, 80) picks Mix and sets it to 0.5.
        in->draggedBar = bar;
    }
    // A press outside the bars changes nothing and still succeeds.
    const int result = bar >= 0 ? KvDemo_SetState(in->engine, static_cast<uint32_t>(bar), StateAtX(x)) : 0;
    Log(kBundle, "KP_DoMouseDown %.1f,%.1f bar=%d -> %d", x, y, bar, result);
    return result;
}

KP_PLUGIN_ENTRY int KP_DoMouseMove(SPluginSideInstance* rec, SPluginEventData* event) {
    KV_FIND_INSTANCE("DoMouseMove");
    if (!event) return kErrNullArgument;
    const float x = event->mousePosition[0], y = event->mousePosition[1];
    int bar = -1;
    {
        std::lock_guard<std::mutex> lock(in->mutex);
        // The bar chosen at the press is used whatever y is now, so the drag continues when the
        // pointer leaves the bar vertically. An x past either end clamps to 0 or 1.
        bar = in->draggedBar;
    }
    // Moves without a press inside a bar find -1 and do nothing.
    const int result = bar >= 0 ? KvDemo_SetState(in->engine, static_cast<uint32_t>(bar), StateAtX(x)) : 0;
    Log(kBundle, "KP_DoMouseMove %.1f,%.1f bar=%d -> %d", x, y, bar, result);
    return result;
}

KP_PLUGIN_ENTRY int KP_DoMouseUp(SPluginSideInstance* rec, SPluginEventData* event) {
    KV_FIND_INSTANCE("DoMouseUp");
    if (!event) return kErrNullArgument;
    int bar = -1;
    {
        std::lock_guard<std::mutex> lock(in->mutex);
        bar = in->draggedBar;
        // Reset under the same lock that read it, so later moves drag nothing until the next press
        // in a bar.
        in->draggedBar = -1;
    }
    // The release position is only logged; the state stays where the last press or move put it.
    Log(kBundle, "KP_DoMouseUp %.1f,%.1f bar=%d -> 0", event->mousePosition[0], event->mousePosition[1], bar);
    return 0;
}

KP_PLUGIN_ENTRY int KP_DoMouseWheel(SPluginSideInstance* rec, SPluginEventData* event) {
    KV_FIND_INSTANCE("DoMouseWheel");
    if (!event) return kErrNullArgument;
    // One notch moves the bar under the pointer (the gain elsewhere) by 1/72 of its range.
    const int bar = BarAt(event->mousePosition[1]);
    // p is always 0 or 1, so the engine read below cannot fail on its index, and its result is
    // ignored.
    const uint32_t p = bar >= 0 ? static_cast<uint32_t>(bar) : static_cast<uint32_t>(kKvDemoParamGain);
    double state = 0.0;
    (void)KvDemo_GetState(in->engine, p, &state);
    // For example, a state of 0.5 with a delta of 3 becomes 0.5 + 3 / 72, about 0.542. The clamp
    // keeps the state inside 0 .. 1.
    state += event->wheelDelta / 72.0;
    const int result = KvDemo_SetState(in->engine, p, state < 0.0 ? 0.0 : (state > 1.0 ? 1.0 : state));
    Log(kBundle, "KP_DoMouseWheel %d param=%u -> %d", event->wheelDelta, p, result);
    return result;
}

KP_PLUGIN_ENTRY int KP_DoKeyDown(SPluginSideInstance* rec, SPluginEventData* event, intptr_t x) {
    KV_FIND_INSTANCE("DoKeyDown");
    if (!event) return kErrNullArgument;
    // Key events are only logged; no key changes a parameter.
    Log(kBundle, "KP_DoKeyDown key=%d char=%u x=%lld -> 0", event->keyCode, event->character, static_cast<long long>(x));
    return 0;
}

KP_PLUGIN_ENTRY int KP_DoKeyUp(SPluginSideInstance* rec, SPluginEventData* event, intptr_t x) {
    KV_FIND_INSTANCE("DoKeyUp");
    if (!event) return kErrNullArgument;
    // Key-up, too, changes nothing and only logs.
    Log(kBundle, "KP_DoKeyUp key=%d char=%u x=%lld -> 0", event->keyCode, event->character, static_cast<long long>(x));
    return 0;
}

KP_PLUGIN_ENTRY int KP_DoTouch(SPluginSideInstance* rec, SPluginMemObj* touchList, intptr_t x) {
    KV_FIND_INSTANCE("DoTouch");
    // A null list, or a nonzero size without data, returns -4 unlogged. An empty list (size 0)
    // passes and succeeds with no points.
    if (!touchList || (touchList->size && !touchList->data)) return kErrNullArgument;
    // The byte size must be a whole number of touch points; otherwise nothing is applied.
    if (touchList->size % sizeof(SPluginTouchPoint) != 0) {
        Log(kBundle, "KP_DoTouch size=%llu -> %d", static_cast<unsigned long long>(touchList->size), kErrWrongSize);
        return kErrWrongSize;
    }
    // A contact that goes down or moves inside a bar sets that parameter.
    const size_t count = touchList->size / sizeof(SPluginTouchPoint);
    const auto* points = static_cast<const SPluginTouchPoint*>(touchList->data);
    int result = 0;
    // Points are applied in order, and the first failing set stops the loop. The parameters set by
    // earlier points stay set.
    for (size_t i = 0; i < count && result == 0; ++i) {
        const int bar = BarAt(points[i].y);
        // Either of the two lowest flag bits qualifies a point. A point outside every bar is
        // skipped.
        if (bar >= 0 && (points[i].flags & 3u))
            result = KvDemo_SetState(in->engine, static_cast<uint32_t>(bar), StateAtX(points[i].x));
    }
    Log(kBundle, "KP_DoTouch points=%zu x=%lld -> %d", count, static_cast<long long>(x), result);
    return result;
}

// ---- text commands --------------------------------------------------------------------------
// "reset" sets every parameter to its default; "get <param>" replies with the parameter's
// text; "set <param> <text>" sets it from a text. Parameters are named as KvDemo_ParamName.

namespace {

int RunCommand(Instance& in, const char* command, std::string& reply) {
    if (!command) return kErrNullArgument;
    const std::string text(command);
    if (text == "reset") {
        // Defaults are taken from a fresh engine's saved chunk rather than repeated here, so they
        // always match KvDemo_New.
        KvDemoEngine* fresh = KvDemo_New();
        if (!fresh) return kErrOutOfMemory;
        unsigned char bytes[64];
        int result = KvDemo_SaveChunk(fresh, bytes, sizeof bytes);
        // The temporary engine is freed before the load and on every path after its creation.
        KvDemo_Free(fresh);
        // Loading the chunk sets every parameter state at once. A failure leaves the engine
        // unchanged.
        if (result == 0) result = KvDemo_LoadChunk(in.engine, bytes, KvDemo_ChunkSize());
        // The reply is "ok" even when saving or loading failed; the caller must check the result.
        reply = "ok";
        return result;
    }
    // rfind with position 0 is a prefix test. It is case-sensitive and needs exactly one blank
    // after the verb. Anything else, for example "GET Gain", gives kErrNotImplemented.
    const bool isGet = text.rfind("get ", 0) == 0, isSet = text.rfind("set ", 0) == 0;
    if (!isGet && !isSet) return kErrNotImplemented;
    const std::string rest = text.substr(4);
    const size_t blank = rest.find(' ');
    // For get, the whole rest is the name, so "get Gain " with a trailing blank matches nothing.
    // For set, the name ends at the first blank.
    const std::string name = isGet ? rest : rest.substr(0, blank);
    int param = -1;
    for (uint32_t p = 0; p < kKvDemoParamCount; ++p)
        if (name == KvDemo_ParamName(p)) param = static_cast<int>(p);
    if (param < 0) return kErrOutOfRange;
    double state = 0.0;
    int result = 0;
    if (isSet) {
        // "set Gain" with no value after the name gives kErrNotANumber.
        if (blank == std::string::npos) return kErrNotANumber;
        // Everything after the first blank is the text, units included. For example, "set Mix 75
        // %" parses "75 %".
        result = KvDemo_TextToState(static_cast<uint32_t>(param), rest.c_str() + blank + 1, &state);
        if (result == 0) result = KvDemo_SetState(in.engine, static_cast<uint32_t>(param), state);
    }
    // Both get and set read the state back and format it, so a set replies with the engine's own
    // text, such as "-6.0 dB".
    if (result == 0) result = KvDemo_GetState(in.engine, static_cast<uint32_t>(param), &state);
    char value[64] = {};
    if (result == 0) result = KvDemo_StateToText(static_cast<uint32_t>(param), state, value, sizeof value);
    // The reply is assigned even after a failure; value is then empty.
    reply = value;
    return result;
}

}  // namespace

KP_PLUGIN_ENTRY int KP_TextCommand(SPluginSideInstance* rec, const char* command) {
    KV_FIND_INSTANCE("TextCommand");
    std::string reply;
    // The reply is built and then dropped; only the result reaches the shell.
    const int result = RunCommand(*in, command, reply);
    Log(kBundle, "KP_TextCommand \"%s\" -> %d", command ? command : "", result);
    return result;
}

KP_PLUGIN_ENTRY int KP_TextCommandWithReply(SPluginSideInstance* rec, const char* command, SPluginMemObj* reply,
                                            intptr_t x) {
    KV_FIND_INSTANCE("TextCommandWithReply");
    std::string text;
    int result = RunCommand(*in, command, text);
    // A null reply is not an error: the command still runs, and only the copy is skipped.
    if (result == 0 && reply) result = AssignBytes(reply, text.data(), text.size());
    Log(kBundle, "KP_TextCommandWithReply \"%s\" x=%lld -> %d \"%s\"", command ? command : "",
        static_cast<long long>(x), result, text.c_str());
    return result;
}

// ---- plug-in values -------------------------------------------------------------------------
// Text values are kept by key; "shell_file_name" and "shell_build_number" arrive from the
// shell, "host_name" is the host's answer to callback selector 38.

KP_PLUGIN_ENTRY int KP_SetPluginValueStr(SPluginSideInstance* rec, const char* key, const char* value) {
    KV_FIND_INSTANCE("SetPluginValueStr");
    if (!key || !value) return kErrNullArgument;
    std::lock_guard<std::mutex> lock(in->mutex);
    // The map keeps its own copies of key and value; a repeated key replaces the earlier value.
    in->values[key] = value;
    Log(kBundle, "KP_SetPluginValueStr \"%s\" \"%s\" -> 0", key, value);
    return 0;
}

KP_PLUGIN_ENTRY int KP_GetPluginValueStr(SPluginSideInstance* rec, const char* key, SPluginFixedText* value) {
    KV_FIND_INSTANCE("GetPluginValueStr");
    if (!key) return kErrNullArgument;
    std::lock_guard<std::mutex> lock(in->mutex);
    auto it = in->values.find(key);
    // SetText runs while the mutex is held, and its result is returned.
    const int result = it == in->values.end() ? kErrUnknownKey : SetText(value, it->second);
    Log(kBundle, "KP_GetPluginValueStr \"%s\" -> %d", key, result);
    return result;
}

KP_PLUGIN_ENTRY int KP_SetPluginValueBinary(SPluginSideInstance* rec, const char* key, const void* value, uint32_t size) {
    KV_FIND_INSTANCE("SetPluginValueBinary");
    if (!key || (!value && size)) return kErrNullArgument;
    std::lock_guard<std::mutex> lock(in->mutex);
    // A null value with size 0 is accepted and stores an empty entry; a repeated key replaces the
    // old bytes.
    in->binaryValues[key].assign(static_cast<const char*>(value), size);
    Log(kBundle, "KP_SetPluginValueBinary \"%s\" size=%u -> 0", key, size);
    return 0;
}

KP_PLUGIN_ENTRY int KP_GetPluginValueBinary(SPluginSideInstance* rec, const char* key, void* value, uint32_t size) {
    KV_FIND_INSTANCE("GetPluginValueBinary");
    if (!key || (!value && size)) return kErrNullArgument;
    std::lock_guard<std::mutex> lock(in->mutex);
    auto it = in->binaryValues.find(key);
    // The asked size must equal the stored size exactly. For example, 8 bytes stored and 4 asked
    // gives kErrWrongSize, and nothing is copied.
    const int result = it == in->binaryValues.end() ? kErrUnknownKey : (it->second.size() != size ? kErrWrongSize : 0);
    if (result == 0 && size) std::memcpy(value, it->second.data(), size);
    Log(kBundle, "KP_GetPluginValueBinary \"%s\" size=%u -> %d", key, size, result);
    return result;
}

// ---- plug-in information by selector -------------------------------------------------------
// 'Orrt' (uint32): 60, so the shell draws additional windows without a render thread of
// their own; 'aCon' (uint32): the number of automatable controls; 'IfrN' (int32): the index
// of the control named by x (-1 stays when there is none); 'sPFN' (text): the process
// function's name; 'caui' (struct): a control's description. Other selectors: -29.

KP_PLUGIN_ENTRY int KP_GetPluginInfo_uint32_t(SPluginSideInstance* rec, uint32_t selector, uint32_t* value, intptr_t x) {
    KV_FIND_INSTANCE("GetPluginInfo_uint32_t");
    int result = value ? 0 : kErrNullArgument;
    if (result == 0) {
        // The value is written only for a known selector; otherwise *value is left as the caller
        // set it.
        if (selector == 0x4F727274u)  // 'Orrt'
            *value = 60;
        else if (selector == 0x61436F6Eu)  // 'aCon'
            *value = kKvDemoParamCount;
        else
            result = kErrUnknownKey;
    }
    Log(kBundle, "KP_GetPluginInfo_uint32_t '%s' x=%lld -> %d", FourCCText(selector).c_str(),
        static_cast<long long>(x), result);
    return result;
}

KP_PLUGIN_ENTRY int KP_GetPluginInfo_int32_t(SPluginSideInstance* rec, uint32_t selector, int32_t* value, intptr_t x) {
    KV_FIND_INSTANCE("GetPluginInfo_int32_t");
    int result = value ? 0 : kErrNullArgument;
    if (result == 0) {
        // x is taken as a pointer to a zero-terminated name and compared exactly. With no match or
        // a null name, *value is untouched and the result is still 0.
        if (selector == 0x4966724Eu) {  // 'IfrN': x is the control's name
            const char* name = reinterpret_cast<const char*>(x);
            for (uint32_t p = 0; p < kKvDemoParamCount && name; ++p)
                if (std::strcmp(name, KvDemo_ParamName(p)) == 0) *value = static_cast<int32_t>(p);
        } else {
            result = kErrUnknownKey;
        }
    }
    Log(kBundle, "KP_GetPluginInfo_int32_t '%s' -> %d", FourCCText(selector).c_str(), result);
    return result;
}

KP_PLUGIN_ENTRY int KP_GetPluginInfo_KCFixedString(SPluginSideInstance* rec, uint32_t selector, SPluginFixedText* text,
                                                   intptr_t x) {
    KV_FIND_INSTANCE("GetPluginInfo_KCFixedString");
    // The same fixed process name is given for every instance, whatever x is.
    const int result = selector == 0x7350464Eu ? SetText(text, "NativeDemoProcess") : kErrUnknownKey;  // 'sPFN'
    Log(kBundle, "KP_GetPluginInfo_KCFixedString '%s' x=%lld -> %d", FourCCText(selector).c_str(),
        static_cast<long long>(x), result);
    return result;
}

KP_PLUGIN_ENTRY int KP_GetPluginInfo_struct(SPluginSideInstance* rec, uint32_t selector, void* record, intptr_t x) {
    KV_FIND_INSTANCE("GetPluginInfo_struct");
    int result = record ? 0 : kErrNullArgument;
    // A null record gives -4 for any selector. Only 'caui' fills the record, using the control
    // index the caller put in it.
    if (result == 0 && selector == 0x63617569u) {  // 'caui'
        auto* control = static_cast<SPluginControlRecord*>(record);
        // A negative index skips the name lookup; it and an index of 2 or more both give -19 and
        // leave the record unfilled.
        const char* name = control->index >= 0 ? KvDemo_ParamName(static_cast<uint32_t>(control->index)) : nullptr;
        if (!name) {
            result = kErrOutOfRange;
        } else {
            // snprintf cuts the name to the field's size and always terminates it.
            std::snprintf(control->texts[0], sizeof control->texts[0], "%s", name);
            // The unit text is "dB" for Gain and "%" for the only other index, Mix.
            std::snprintf(control->texts[1], sizeof control->texts[1], "%s",
                          control->index == kKvDemoParamGain ? "dB" : "%");
            control->automatable = 1;
        }
    } else if (result == 0) {
        result = kErrUnknownKey;
    }
    Log(kBundle, "KP_GetPluginInfo_struct '%s' x=%lld -> %d", FourCCText(selector).c_str(),
        static_cast<long long>(x), result);
    return result;
}

}  // extern "C"
