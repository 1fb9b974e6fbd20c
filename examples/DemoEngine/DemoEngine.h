/* examples/DemoEngine/DemoEngine.h: the engine of the example plug-ins, a small gain stage
 * with two parameters, its saved state (the chunk), MIDI and transport bookkeeping and the
 * call log. It is the dynamic plug-in library that both example bundles name in their
 * "InfoXML" (KorvelDemoEngine.dll, beside the bundles): the shell loads it once per
 * process before a bundle's own module, and the bundles link against it.
 *
 * Parameters (index, name, range, default), each also addressed by its normalised state
 * 0.0 .. 1.0, which is what controller values and control states carry:
 *   0 "Gain"  -60.0 .. +12.0 dB   0.0 dB   text "-6.0 dB"
 *   1 "Mix"     0   ..  100 %      100 %   text "75 %"
 *
 * Chunk (any chunk type; the engine has one state): "KVdm", a uint32 version (1), a uint32
 * parameter count, then one little-endian double state per parameter: 12 + 8 x count bytes.
 *
 * Errors: the functions return 0 or a negative code of the library's error table: -19 an
 * index or value out of range, -12 a text that holds no number, -30 a chunk of the wrong
 * size or form, -4 a null argument. An output is written only on success.
 * Threads: an engine may be called from any thread; each engine has its own lock. The log
 * is process-wide and takes its own lock.
 * Owner: KvDemo_New's caller frees the engine with KvDemo_Free. */
#ifndef KV_DEMO_ENGINE_H
#define KV_DEMO_ENGINE_H
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KvDemoEngine KvDemoEngine;

enum { kKvDemoParamGain = 0, kKvDemoParamMix = 1, kKvDemoParamCount = 2 };

/* KvDemo_New: an engine at 48000 Hz with every parameter at its default; null when memory
 * is short. KvDemo_Free: frees it (null is ignored). */
KvDemoEngine* KvDemo_New(void);
void KvDemo_Free(KvDemoEngine* engine);

/* Sample rate: 1 .. 768000 Hz, else -19. */
int KvDemo_SetSampleRate(KvDemoEngine* engine, uint32_t rate);
uint32_t KvDemo_GetSampleRate(const KvDemoEngine* engine);

/* KvDemo_ParamName: the parameter's name, or null for an unknown index. */
const char* KvDemo_ParamName(uint32_t index);
/* KvDemo_SetState / KvDemo_GetState: a parameter's normalised state (0.0 .. 1.0). */
int KvDemo_SetState(KvDemoEngine* engine, uint32_t index, double state);
int KvDemo_GetState(const KvDemoEngine* engine, uint32_t index, double* state);
/* KvDemo_StateToText: the parameter's text for a state ("-6.0 dB", "75 %"), cut to fit
 * capacity (which counts the terminating zero). */
int KvDemo_StateToText(uint32_t index, double state, char* text, size_t capacity);
/* KvDemo_TextToState: the state for a text: a number, optionally followed by blanks and
 * the unit; -12 when it starts with no number, -19 when the value is outside the range. */
int KvDemo_TextToState(uint32_t index, const char* text, double* state);

/* KvDemo_ChunkSize: the size of the engine's chunk. KvDemo_SaveChunk: writes it into data
 * (-30 when capacity is smaller). KvDemo_LoadChunk: takes a chunk; a chunk of another form
 * or with a state outside 0 .. 1 gives -30 and changes nothing. */
size_t KvDemo_ChunkSize(void);
int KvDemo_SaveChunk(const KvDemoEngine* engine, void* data, size_t capacity);
int KvDemo_LoadChunk(KvDemoEngine* engine, const void* data, size_t size);

/* KvDemo_Midi: one MIDI message (status, two data bytes). Note-ons with a velocity are
 * counted; controller 7 (volume) sets the gain state to value / 127. */
void KvDemo_Midi(KvDemoEngine* engine, const uint8_t message[3]);
uint32_t KvDemo_NotesReceived(const KvDemoEngine* engine);

/* KvDemo_Transport: the host's transport state as the engine last heard it. */
void KvDemo_Transport(KvDemoEngine* engine, int playing, int cycleActive, int32_t loopStart, int32_t loopEnd);
int KvDemo_IsPlaying(const KvDemoEngine* engine);

/* KvDemo_Idle: one idle tick; KvDemo_IdleCount: how many there were. */
void KvDemo_Idle(KvDemoEngine* engine);
uint64_t KvDemo_IdleCount(const KvDemoEngine* engine);

/* KvDemo_Log: appends one line (a terminating line end is added) to the file that the
 * environment variable KORVEL_EXAMPLE_CALL_LOG names at the time of the call; nothing
 * when it is unset or empty or the file cannot be opened. Lines of concurrent callers do
 * not mix. */
void KvDemo_Log(const char* line);

#ifdef __cplusplus
}
#endif

#endif
