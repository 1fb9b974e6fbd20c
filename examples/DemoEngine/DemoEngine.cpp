// examples/DemoEngine/DemoEngine.cpp: the example plug-ins' engine (KorvelDemoEngine.dll).
#include "examples/DemoEngine/DemoEngine.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "examples/ExampleComponentType.h"

// Gives each exported function C linkage and default symbol visibility, so the plug-ins can find
// it by name.
#define KV_DEMO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kOutOfRange = -19;  // eOutOfRangeNumber
constexpr int kNotANumber = -12;  // eNotANumber
constexpr int kWrongSize = -30;   // eValueWrongSize
// Returned for a null engine, a null text or a null output pointer.
constexpr int kNullArgument = -4;

// One parameter's description: the real-world range, the default within it, the unit printed after
// the value, and how many decimals StateToText prints.
struct ParamInfo {
    const char* name;
    double minimum;
    double maximum;
    double defaultValue;
    const char* unit;
    int decimals;
};

// Indexed by parameter index; every function that reads it checks index < kKvDemoParamCount first.
constexpr ParamInfo kParams[kKvDemoParamCount] = {
    {"Gain", -60.0, 12.0, 0.0, "dB", 1},
    {"Mix", 0.0, 100.0, 100.0, "%", 0},
};

// The first four bytes of every saved chunk; LoadChunk refuses data that does not start with them.
constexpr char kChunkMagic[4] = {'K', 'V', 'd', 'm'};
constexpr uint32_t kChunkVersion = 1;

// Linear map from a 0..1 state to the range, so Gain state 0.5 is -60 + 0.5 × 72 = -24 dB.
double ValueOfState(uint32_t index, double state) {
    const ParamInfo& p = kParams[index];
    return p.minimum + state * (p.maximum - p.minimum);
}

// The inverse of ValueOfState, so Mix 100 % gives (100 - 0) / 100 = 1.0.
double StateOfValue(uint32_t index, double value) {
    const ParamInfo& p = kParams[index];
    return (value - p.minimum) / (p.maximum - p.minimum);
}

// A valid state is finite and within 0..1 inclusive; setting, formatting and chunk loading all
// require it.
bool IsState(double state) { return std::isfinite(state) && state >= 0.0 && state <= 1.0; }

// Serialises KvDemo_Log across threads so that lines from different callers do not interleave in
// the file.
std::mutex gLogMutex;

}  // namespace

struct KvDemoEngine {
    // mutable so that the const getters can lock it.
    mutable std::mutex mutex;
    uint32_t sampleRate = 48000;
    // Normalized 0..1 states, one per parameter, filled from the defaults by KvDemo_New.
    double states[kKvDemoParamCount];
    // Counts note-ons that have a nonzero velocity.
    uint32_t notes = 0;
    bool playing = false;
    bool cycleActive = false;
    int32_t loopStart = 0;
    int32_t loopEnd = 0;
    uint64_t idles = 0;
};

KV_DEMO_EXPORT KvDemoEngine* KvDemo_New(void) {
    KvDemoEngine* engine = new (std::nothrow) KvDemoEngine;
    if (!engine) return nullptr;
    // The Gain default of 0 dB gives state 60 / 72 ≈ 0.833, and the Mix default of 100 % gives
    // 1.0.
    for (uint32_t i = 0; i < kKvDemoParamCount; ++i) engine->states[i] = StateOfValue(i, kParams[i].defaultValue);
    return engine;
}

KV_DEMO_EXPORT void KvDemo_Free(KvDemoEngine* engine) { delete engine; }

KV_DEMO_EXPORT int KvDemo_SetSampleRate(KvDemoEngine* engine, uint32_t rate) {
    if (!engine) return kNullArgument;
    // Zero and anything above 768000 are refused.
    if (rate == 0 || rate > 768000) return kOutOfRange;
    std::lock_guard<std::mutex> lock(engine->mutex);
    engine->sampleRate = rate;
    return 0;
}

KV_DEMO_EXPORT uint32_t KvDemo_GetSampleRate(const KvDemoEngine* engine) {
    if (!engine) return 0;
    std::lock_guard<std::mutex> lock(engine->mutex);
    return engine->sampleRate;
}

KV_DEMO_EXPORT const char* KvDemo_ParamName(uint32_t index) {
    return index < kKvDemoParamCount ? kParams[index].name : nullptr;
}

KV_DEMO_EXPORT int KvDemo_SetState(KvDemoEngine* engine, uint32_t index, double state) {
    if (!engine) return kNullArgument;
    if (index >= kKvDemoParamCount || !IsState(state)) return kOutOfRange;
    std::lock_guard<std::mutex> lock(engine->mutex);
    engine->states[index] = state;
    return 0;
}

KV_DEMO_EXPORT int KvDemo_GetState(const KvDemoEngine* engine, uint32_t index, double* state) {
    if (!engine || !state) return kNullArgument;
    if (index >= kKvDemoParamCount) return kOutOfRange;
    std::lock_guard<std::mutex> lock(engine->mutex);
    *state = engine->states[index];
    return 0;
}

KV_DEMO_EXPORT int KvDemo_StateToText(uint32_t index, double state, char* text, size_t capacity) {
    if (!text || capacity == 0) return kNullArgument;
    if (index >= kKvDemoParamCount || !IsState(state)) return kOutOfRange;
    const ParamInfo& p = kParams[index];
    double value = ValueOfState(index, state);
    // Values within 0.05 of zero print as zero, so -0.04 at one decimal prints as "0.0 dB" rather
    // than "-0.0 dB".
    if (std::fabs(value) < 0.05) value = 0.0;  // no "-0.0 dB"
    std::snprintf(text, capacity, "%.*f %s", p.decimals, value, p.unit);
    return 0;
}

KV_DEMO_EXPORT int KvDemo_TextToState(uint32_t index, const char* text, double* state) {
    if (!text || !state) return kNullArgument;
    if (index >= kKvDemoParamCount) return kOutOfRange;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || !std::isfinite(value)) return kNotANumber;
    while (*end == ' ' || *end == '\t') ++end;
    const ParamInfo& p = kParams[index];
    // After optional spaces or tabs, only nothing or the exact unit may follow, so "6 dB" and
    // "6dB" parse but "6 db" does not.
    if (*end != 0 && std::strcmp(end, p.unit) != 0) return kNotANumber;  // only the unit may follow
    // The range check is made on the real-world value, before it is converted to a state.
    if (value < p.minimum || value > p.maximum) return kOutOfRange;
    *state = StateOfValue(index, value);
    return 0;
}

// Layout: a 4-byte magic, a 4-byte version, a 4-byte parameter count, then one 8-byte double state
// per parameter.
KV_DEMO_EXPORT size_t KvDemo_ChunkSize(void) { return 12 + 8 * kKvDemoParamCount; }

KV_DEMO_EXPORT int KvDemo_SaveChunk(const KvDemoEngine* engine, void* data, size_t capacity) {
    if (!engine || !data) return kNullArgument;
    if (capacity < KvDemo_ChunkSize()) return kWrongSize;
    unsigned char* out = static_cast<unsigned char*>(data);
    const uint32_t count = kKvDemoParamCount;
    std::memcpy(out, kChunkMagic, 4);
    std::memcpy(out + 4, &kChunkVersion, 4);
    std::memcpy(out + 8, &count, 4);
    std::lock_guard<std::mutex> lock(engine->mutex);
    // The states are copied under the lock, so the chunk holds one consistent set.
    std::memcpy(out + 12, engine->states, sizeof engine->states);
    return 0;
}

KV_DEMO_EXPORT int KvDemo_LoadChunk(KvDemoEngine* engine, const void* data, size_t size) {
    if (!engine || (!data && size)) return kNullArgument;
    if (size != KvDemo_ChunkSize()) return kWrongSize;
    const unsigned char* in = static_cast<const unsigned char*>(data);
    uint32_t version = 0, count = 0;
    std::memcpy(&version, in + 4, 4);
    std::memcpy(&count, in + 8, 4);
    // Any header mismatch is reported with the wrong-size status.
    if (std::memcmp(in, kChunkMagic, 4) != 0 || version != kChunkVersion || count != kKvDemoParamCount)
        return kWrongSize;
    double states[kKvDemoParamCount];
    std::memcpy(states, in + 12, sizeof states);
    // Every state is checked before any is applied, so a bad chunk leaves the engine unchanged.
    for (double s : states)
        if (!IsState(s)) return kWrongSize;
    std::lock_guard<std::mutex> lock(engine->mutex);
    std::memcpy(engine->states, states, sizeof states);
    return 0;
}

KV_DEMO_EXPORT void KvDemo_Midi(KvDemoEngine* engine, const uint8_t message[3]) {
    if (!engine || !message) return;
    std::lock_guard<std::mutex> lock(engine->mutex);
    const uint8_t kind = message[0] & 0xF0;
    // A note-on with velocity 0 is not counted.
    if (kind == 0x90 && message[2] != 0) ++engine->notes;
    // Controller 7 sets the Gain state directly to value / 127, so 127 gives 1.0 (+12 dB) and 0
    // gives 0.0 (-60 dB).
    if (kind == 0xB0 && message[1] == 7) engine->states[kKvDemoParamGain] = (message[2] & 0x7F) / 127.0;
}

KV_DEMO_EXPORT uint32_t KvDemo_NotesReceived(const KvDemoEngine* engine) {
    if (!engine) return 0;
    std::lock_guard<std::mutex> lock(engine->mutex);
    return engine->notes;
}

KV_DEMO_EXPORT void KvDemo_Transport(KvDemoEngine* engine, int playing, int cycleActive, int32_t loopStart,
                                     int32_t loopEnd) {
    if (!engine) return;
    std::lock_guard<std::mutex> lock(engine->mutex);
    engine->playing = playing != 0;
    engine->cycleActive = cycleActive != 0;
    engine->loopStart = loopStart;
    engine->loopEnd = loopEnd;
}

KV_DEMO_EXPORT int KvDemo_IsPlaying(const KvDemoEngine* engine) {
    if (!engine) return 0;
    std::lock_guard<std::mutex> lock(engine->mutex);
    return engine->playing ? 1 : 0;
}

KV_DEMO_EXPORT void KvDemo_Idle(KvDemoEngine* engine) {
    if (!engine) return;
    std::lock_guard<std::mutex> lock(engine->mutex);
    ++engine->idles;
}

KV_DEMO_EXPORT uint64_t KvDemo_IdleCount(const KvDemoEngine* engine) {
    if (!engine) return 0;
    std::lock_guard<std::mutex> lock(engine->mutex);
    return engine->idles;
}

KV_DEMO_EXPORT void KvDemo_Log(const char* line) {
    if (!line) return;
    std::lock_guard<std::mutex> lock(gLogMutex);
    // The path is read on every call, and an unset or empty variable means nothing is logged.
    const char* path = std::getenv(KV_EXAMPLE_CALL_LOG_ENV);
    if (!path || !*path) return;
    // The file is opened in append mode and closed again after each line.
    std::FILE* file = std::fopen(path, "a");
    if (!file) return;
    std::fputs(line, file);
    std::fputc('\n', file);
    std::fclose(file);
}
