/* shell/binding/KPPluginEntryPoints.h: the plug-in's side of the shell's interface: the
 * 164 entry points a plug-in bundle's executable may export, their argument lists, and
 * every record that the shell hands to them.
 *
 * Header only, plain C (C99 or later) and C++: a plug-in includes it without linking any
 * part of the shell. Fixed-width types, little-endian x86-64 layouts with natural
 * alignment and 8-byte pointers; every size and offset given is checked at compile time.
 *
 * Binding. The shell loads the bundle's executable and looks every entry point up by its
 * exact name (case included) in the fixed order of KP_ENTRY_POINT_LIST. No entry point is
 * required: one that the executable does not export stays unbound, and a call the shell
 * would make through it returns -25 (eNotImplemented) without reaching the plug-in.
 *
 * Calls. Every entry point but KP_PluginAPI3 and KP_ARAGetFactory receives the
 * instance's SPluginSideInstance first; every one returns an int, 0 for success, which the
 * shell passes to the host unchanged. A plug-in that serves API3 (KP_PluginAPI3) answers
 * "GetAllKorvelAPI3FunctionNames" with the methods it serves; the shell then sends those
 * operations as API3 requests and calls the native entry point of every other operation.
 * KP_CreateInstance and KP_DeleteInstance create and delete the plug-in's own instance;
 * every other per-instance entry point is called only between them.
 *
 * Memory. A SPluginMemObj the shell hands over belongs to the shell; the plug-in may fill
 * it, growing its block with realloc and keeping "size" (bytes used) and "allocated"
 * (bytes of the block) up to date; the shell frees the block with free. A
 * SPluginFixedText is filled by writing at most "capacity" characters from "begin",
 * pointing "end" after the last one and writing a zero there.
 *
 * Threads: the shell calls one instance from the host's threads, the instance-messaging
 * listener and the render threads of its GUIs without a lock of its own; each entry point
 * is responsible for its own thread safety.
 *
 *     // a plug-in
 *     #include "shell/binding/KPPluginEntryPoints.h"
 *     KP_PLUGIN_ENTRY int KP_CreateInstance(SPluginSideInstance* rec) { ... return 0; }
 */
#ifndef KP_PLUGIN_ENTRY_POINTS_H
#define KP_PLUGIN_ENTRY_POINTS_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
#define KP_PLUGIN_STATIC_ASSERT(cond, name) static_assert(cond, #name)
#define KP_PLUGIN_ENTRY extern "C" __attribute__((visibility("default")))
extern "C" {
#else
#define KP_PLUGIN_STATIC_ASSERT(cond, name) _Static_assert(cond, #name)
#define KP_PLUGIN_ENTRY __attribute__((visibility("default")))
#endif

#define KP_PLUGIN_CHECK_SIZE(type, n) KP_PLUGIN_STATIC_ASSERT(sizeof(type) == (n), size_of_##type)
#define KP_PLUGIN_CHECK_OFFSET(type, field, n) \
    KP_PLUGIN_STATIC_ASSERT(offsetof(type, field) == (n), offset_of_##type##_##field)

/* Results the shell adds of its own. */
#define KP_ERR_NOT_IMPLEMENTED (-25) /* the entry point is not exported */

/* ---- records -------------------------------------------------------------------------- */

/* SPluginMemObj: the shell's growing memory object (24 bytes). */
typedef struct SPluginMemObj {
    void* data;         /* the block, null when there is none */
    uint64_t size;      /* bytes used */
    uint64_t allocated; /* bytes of the block */
} SPluginMemObj;
KP_PLUGIN_CHECK_SIZE(SPluginMemObj, 24);
KP_PLUGIN_CHECK_OFFSET(SPluginMemObj, size, 8);
KP_PLUGIN_CHECK_OFFSET(SPluginMemObj, allocated, 16);

/* SPluginFixedText: the head of a fixed-capacity text of the shell (24 bytes); its
 * capacity + 1 bytes lie at begin (usually right after the head). */
typedef struct SPluginFixedText {
    char* begin;
    uint64_t capacity; /* characters, not counting the terminating zero */
    char* end;         /* one past the last character; *end is 0 */
} SPluginFixedText;
KP_PLUGIN_CHECK_SIZE(SPluginFixedText, 24);
KP_PLUGIN_CHECK_OFFSET(SPluginFixedText, end, 16);

/* SPluginRect16: a rectangle of four int16 {top, left, bottom, right} (8 bytes). */
typedef struct SPluginRect16 {
    int16_t top, left, bottom, right;
} SPluginRect16;
KP_PLUGIN_CHECK_SIZE(SPluginRect16, 8);

/* Offsets inside the component record, the first 1888 bytes of SPluginSideInstance. A
 * text of the record is {begin pointer, capacity, end pointer, characters}: its
 * characters follow 24 bytes after the text's offset, zero-terminated. */
#define KP_COMPONENT_INFO_SIZE 1888
#define KP_COMPONENT_PLUGIN_TYPE 0          /* int32 */
#define KP_COMPONENT_FILE_PATH_TEXT 56      /* the bundle's Windows path, 1023 characters */
#define KP_COMPONENT_TYPE 1080              /* uint32 four-character code */
#define KP_COMPONENT_SUBTYPE 1084           /* uint32 */
#define KP_COMPONENT_AFFILIATION 1088       /* uint32 */
#define KP_COMPONENT_SHORT_NAME_TEXT 1120   /* 63 characters */
#define KP_COMPONENT_VENDOR_NAME_TEXT 1552  /* 63 characters */
#define KP_COMPONENT_CATEGORY_NAME_TEXT 1640 /* 63 characters */
#define KP_COMPONENT_ADDITIONAL_FLAGS 1832  /* uint64 */

/* SPluginSideInstance: the instance record every entry point receives first (1960 bytes).
 * The shell builds it, keeps it for the instance's life and refreshes the component copy
 * whenever its own copy changes; the plug-in reads it and may keep its address as the
 * instance's identity. */
typedef struct SPluginSideInstance {
    uint64_t componentInfo[KP_COMPONENT_INFO_SIZE / 8]; /* the component record */
    void* functionBlock; /* 0 in every record the shell builds */
    void* pluginModule;  /* module handle of the loaded bundle executable */
    uint8_t reserved[48]; /* zero */
    void* proxy;         /* the shell's instance proxy; opaque to the plug-in */
} SPluginSideInstance;
KP_PLUGIN_CHECK_SIZE(SPluginSideInstance, 1960);
KP_PLUGIN_CHECK_OFFSET(SPluginSideInstance, functionBlock, 1888);
KP_PLUGIN_CHECK_OFFSET(SPluginSideInstance, pluginModule, 1896);
KP_PLUGIN_CHECK_OFFSET(SPluginSideInstance, reserved, 1904);
KP_PLUGIN_CHECK_OFFSET(SPluginSideInstance, proxy, 1952);

/* KPComponentU32 / KPComponentText: a four-character code or a text of the record. */
static inline uint32_t KPComponentU32(const SPluginSideInstance* rec, size_t offset) {
    return *(const uint32_t*)((const char*)rec->componentInfo + offset);
}
static inline const char* KPComponentText(const SPluginSideInstance* rec, size_t textOffset) {
    return (const char*)rec->componentInfo + textOffset;
}

/* SPluginEventData: the first 232 bytes of the view manager's event record, which mouse,
 * key and drag entry points receive by address. Positions are in the view's coordinates;
 * the record's first 8 bytes and the reserved ranges belong to the shell. */
typedef struct SPluginEventData {
    void* shellTable;
    SPluginRect16 rect;            /* 8 */
    uint8_t reserved16[32];
    int16_t commandID;             /* 48: menu command id */
    int16_t auxiliaryValue;        /* 50 */
    float mouseDelta[2];           /* 52 */
    float mousePosition[2];        /* 60 */
    float previousPosition[2];     /* 68 */
    float mouseDownPosition[2];    /* 76 */
    float viewOffset[2];           /* 84 */
    float secondaryPosition[2];    /* 92 */
    float secondPosition[2];       /* 100 */
    uint8_t character;             /* 108 */
    uint8_t reserved109[3];
    int32_t keyCode;               /* 112 */
    int32_t wheelDelta;            /* 116: notches */
    int32_t wheelAxis;             /* 120: 1 vertical, 0 horizontal, 2 no wheel */
    int32_t clickCount;            /* 124 */
    uint8_t reserved128[8];
    double scale;                  /* 136 */
    uint8_t modifiers[4];          /* 144: control, command, shift, alt */
    uint8_t reserved148[44];
    void* nativeHandle;            /* 192 */
    uint8_t releaseRequest;        /* 200: set during a mouse down to get the mouse up at once */
    uint8_t noRescale;             /* 201 */
    uint8_t reserved202;
    uint8_t buttons[3];            /* 203: left, middle, right */
    uint8_t reserved206[2];
    int32_t extraValues[2];        /* 208, 212: -1 unless the host set them */
    float extraPoint[2];           /* 216: -1.0 unless the host set it */
    uint8_t reserved224[8];
} SPluginEventData;
KP_PLUGIN_CHECK_SIZE(SPluginEventData, 232);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, rect, 8);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, commandID, 48);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, auxiliaryValue, 50);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, mouseDelta, 52);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, mousePosition, 60);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, previousPosition, 68);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, mouseDownPosition, 76);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, viewOffset, 84);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, secondaryPosition, 92);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, secondPosition, 100);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, character, 108);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, keyCode, 112);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, wheelDelta, 116);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, wheelAxis, 120);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, clickCount, 124);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, scale, 136);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, modifiers, 144);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, nativeHandle, 192);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, releaseRequest, 200);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, noRescale, 201);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, buttons, 203);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, extraValues, 208);
KP_PLUGIN_CHECK_OFFSET(SPluginEventData, extraPoint, 216);

/* SPluginTouchPoint: one touch contact (72 bytes); a touch list is a SPluginMemObj whose
 * size is a multiple of 72 holding the points back to back. flags: move 1, down 2, up 4,
 * in range 8, primary 16, long press 32. */
typedef struct SPluginTouchPoint {
    uint32_t flags;
    int32_t id;
    float x, y;
    float secondX, secondY;
    uint64_t reserved1, reserved2;
    uint8_t value;
    uint8_t reserved3;
    uint8_t padding1[6];
    uint64_t source;
    uint32_t kind; /* 2 */
    uint8_t padding2[4];
    double scale;  /* 1.0 unless the host gave one */
} SPluginTouchPoint;
KP_PLUGIN_CHECK_SIZE(SPluginTouchPoint, 72);
KP_PLUGIN_CHECK_OFFSET(SPluginTouchPoint, x, 8);
KP_PLUGIN_CHECK_OFFSET(SPluginTouchPoint, secondX, 16);
KP_PLUGIN_CHECK_OFFSET(SPluginTouchPoint, value, 40);
KP_PLUGIN_CHECK_OFFSET(SPluginTouchPoint, source, 48);
KP_PLUGIN_CHECK_OFFSET(SPluginTouchPoint, kind, 56);
KP_PLUGIN_CHECK_OFFSET(SPluginTouchPoint, scale, 64);

/* SPluginMidiEvent: one MIDI event (32 bytes): the host's four integers and message
 * bytes; last is 0. */
typedef struct SPluginMidiEvent {
    int32_t values[4];
    uint8_t message[4];
    uint8_t padding[4];
    uint64_t last;
} SPluginMidiEvent;
KP_PLUGIN_CHECK_SIZE(SPluginMidiEvent, 32);
KP_PLUGIN_CHECK_OFFSET(SPluginMidiEvent, message, 16);
KP_PLUGIN_CHECK_OFFSET(SPluginMidiEvent, last, 24);

/* SPluginMusicInfo: tempo and time signature, the record of SetPluginInfo_struct 'musp'
 * (24 bytes). */
typedef struct SPluginMusicInfo {
    float resolution;
    double tempo;
    float timeSigDenominator;
    float timeSigNumerator;
} SPluginMusicInfo;
KP_PLUGIN_CHECK_SIZE(SPluginMusicInfo, 24);
KP_PLUGIN_CHECK_OFFSET(SPluginMusicInfo, tempo, 8);
KP_PLUGIN_CHECK_OFFSET(SPluginMusicInfo, timeSigDenominator, 16);

/* SPluginMeterInfo: a meter's information, the record of MetersGetInfo and 'MInf'
 * (92 bytes); the shell fills it with -1, 5, 0, 0, 0, 0, an empty name and 0 first. */
typedef struct SPluginMeterInfo {
    int32_t values[6];
    char name[64];
    int32_t last;
} SPluginMeterInfo;
KP_PLUGIN_CHECK_SIZE(SPluginMeterInfo, 92);
KP_PLUGIN_CHECK_OFFSET(SPluginMeterInfo, name, 24);
KP_PLUGIN_CHECK_OFFSET(SPluginMeterInfo, last, 88);

/* SPluginControlRecord: a control's information, the record of GetPluginInfo_struct
 * 'caui' (312 bytes). Before the call the shell writes kind 11, the control index,
 * zeros, automatable 0, flag1 1, flag2 0, numbers -1.0, -1.0, 0.0 and -1, flag11 1; a
 * plug-in that sets automatable to non-zero lists the control as automatable. */
typedef struct SPluginControlRecord {
    int32_t kind;            /* 11 */
    int32_t index;           /* 4 */
    uint32_t values[4];      /* 8 */
    uint64_t word0, word1;   /* 24, 32 */
    char texts[3][32];       /* 40, 72, 104 */
    uint8_t automatable;     /* 136 */
    uint8_t flag1;           /* 137 */
    uint8_t flag2;           /* 138 */
    uint8_t padding1[5];
    double number0, number1, number2; /* 144, 152, 160 */
    int64_t number3;         /* 168 */
    uint8_t flag11;          /* 176 (uint16 1 as the shell writes it) */
    char text11[128];        /* 177 */
    uint8_t padding2[7];
} SPluginControlRecord;
KP_PLUGIN_CHECK_SIZE(SPluginControlRecord, 312);
KP_PLUGIN_CHECK_OFFSET(SPluginControlRecord, texts, 40);
KP_PLUGIN_CHECK_OFFSET(SPluginControlRecord, automatable, 136);
KP_PLUGIN_CHECK_OFFSET(SPluginControlRecord, number0, 144);
KP_PLUGIN_CHECK_OFFSET(SPluginControlRecord, number3, 168);
KP_PLUGIN_CHECK_OFFSET(SPluginControlRecord, flag11, 176);

/* SKorvelAPI3CallRecord: the fixed part of an API3 call record (168 bytes), handed to
 * KP_PluginAPI3. The plug-in reads the zero-terminated JSON-RPC 2.0 request text and the
 * binary fields, and leaves its status in result, its reply text (a request only: at most
 * replyCapacity characters and a zero) in replyBuffer, data in payload and, where a method
 * allows it, a direct function. The shell's own fields follow the fixed part. */
typedef int (*KPAPI3DirectFunction)(void* pluginInstance);
typedef struct SKorvelAPI3CallRecord {
    int32_t version;          /* 1 */
    int32_t result;           /* 4: the plug-in's status */
    uint64_t instanceHandle;  /* 8: the instance's SPluginSideInstance */
    const char* requestText;  /* 16 */
    char* replyBuffer;        /* 24: null for a notification */
    int32_t replyCapacity;    /* 32: 1023 for a request */
    int32_t padding36;
    uint64_t binaryData;      /* 40: address of the binary argument, or a value */
    uint32_t binarySize;      /* 48 */
    uint32_t padding52;
    void* directFunction;     /* 56: a KPAPI3DirectFunction, or null */
    SPluginMemObj payload;    /* 64 */
    uint64_t methodCapacity;  /* 88: 63 */
    uint64_t methodLength;    /* 96 */
    char methodName[64];      /* 104: zero-terminated */
} SKorvelAPI3CallRecord;
KP_PLUGIN_CHECK_SIZE(SKorvelAPI3CallRecord, 168);
KP_PLUGIN_CHECK_OFFSET(SKorvelAPI3CallRecord, instanceHandle, 8);
KP_PLUGIN_CHECK_OFFSET(SKorvelAPI3CallRecord, requestText, 16);
KP_PLUGIN_CHECK_OFFSET(SKorvelAPI3CallRecord, replyBuffer, 24);
KP_PLUGIN_CHECK_OFFSET(SKorvelAPI3CallRecord, replyCapacity, 32);
KP_PLUGIN_CHECK_OFFSET(SKorvelAPI3CallRecord, binaryData, 40);
KP_PLUGIN_CHECK_OFFSET(SKorvelAPI3CallRecord, binarySize, 48);
KP_PLUGIN_CHECK_OFFSET(SKorvelAPI3CallRecord, directFunction, 56);
KP_PLUGIN_CHECK_OFFSET(SKorvelAPI3CallRecord, payload, 64);
KP_PLUGIN_CHECK_OFFSET(SKorvelAPI3CallRecord, methodCapacity, 88);
KP_PLUGIN_CHECK_OFFSET(SKorvelAPI3CallRecord, methodName, 104);

/* KPPluginHostCallback: the shell callback a plug-in receives in KP_InitAlgToHardware
 * with its user data; called with a selector, the user data and three pointer-sized
 * arguments (selectors 38 and 107 among others, as the shell callback serves them). */
typedef int (*KPPluginHostCallback)(int32_t selector, void* userData, intptr_t arg1, intptr_t arg2, intptr_t arg3);

/* Native process functions of a process DLL: "<name>", "<name>_Alloc", "<name>_Dealloc". */
typedef int (*KPNativeProcessFunction)(void* context, intptr_t arg1, intptr_t arg2);
typedef int (*KPNativeProcessAlloc)(intptr_t a, intptr_t b, intptr_t c);
typedef int (*KPNativeProcessDealloc)(intptr_t a);

/* ---- the entry points ----------------------------------------------------------------- */

/* KP_ENTRY_POINT_LIST(X): X(index, name, (arguments)) for the 164 entry points in table
 * order; the exported name is KP_<name>. Arguments written (rec, ...) start with the
 * instance record; "x" and "a", "b" are values the shell passes on from the host. */
typedef SPluginSideInstance* KPRec;
#define KP_ENTRY_POINT_LIST(X) \
    X(0, PluginAPI3, (SKorvelAPI3CallRecord* call)) \
    X(1, ActivateWindow, (KPRec rec, void* nativeView, intptr_t x)) \
    X(2, ActivateWindowForGui, (KPRec rec, const char* guiName, void* nativeView)) \
    X(3, ARABindToDocumentController, (KPRec rec, intptr_t documentController)) \
    X(4, ARAGetFactory, (uint32_t componentSubType, intptr_t factoryOut)) \
    X(5, ARAProcessAudio, (KPRec rec, intptr_t audioBlock)) \
    X(6, ARAUpdateSampleRate, (KPRec rec, double sampleRate)) \
    X(7, CallProcessSideAlloc, (KPRec rec)) \
    X(8, ChangeSampleRate, (KPRec rec, uint32_t sampleRate)) \
    X(9, ClearTouchEventsMap, (KPRec rec)) \
    X(10, ClearTouchEventsMapForGui, (KPRec rec, const char* guiName)) \
    X(11, CopySetup, (KPRec rec)) \
    X(12, CreateAdditionalGUIs, (KPRec rec)) \
    X(13, CreateGUI, (KPRec rec)) \
    X(14, CreateInstance, (KPRec rec)) \
    X(15, DeactivateWindow, (KPRec rec)) \
    X(16, DeactivateWindowForGui, (KPRec rec, const char* guiName)) \
    X(17, DeleteInstance, (KPRec rec)) \
    X(18, DisposeAdditionalGUIs, (KPRec rec)) \
    X(19, DisposeGUI, (KPRec rec)) \
    X(20, DoIdleAlg, (KPRec rec)) \
    X(21, DoKeyDown, (KPRec rec, SPluginEventData* event, intptr_t x)) \
    X(22, DoKeyDownForGui, (KPRec rec, const char* guiName, SPluginEventData* event, intptr_t x)) \
    X(23, DoKeyUp, (KPRec rec, SPluginEventData* event, intptr_t x)) \
    X(24, DoKeyUpForGui, (KPRec rec, const char* guiName, SPluginEventData* event, intptr_t x)) \
    X(25, DoMouseDown, (KPRec rec, SPluginEventData* event)) \
    X(26, DoMouseDownForGui, (KPRec rec, const char* guiName, SPluginEventData* event)) \
    X(27, DoMouseMove, (KPRec rec, SPluginEventData* event)) \
    X(28, DoMouseMoveForGui, (KPRec rec, const char* guiName, SPluginEventData* event)) \
    X(29, DoMouseUp, (KPRec rec, SPluginEventData* event)) \
    X(30, DoMouseUpForGui, (KPRec rec, const char* guiName, SPluginEventData* event)) \
    X(31, DoMouseWheel, (KPRec rec, SPluginEventData* event)) \
    X(32, DoMouseWheelForGui, (KPRec rec, const char* guiName, SPluginEventData* event)) \
    X(33, DoTouch, (KPRec rec, SPluginMemObj* touchList, intptr_t x)) \
    X(34, DoTouchForGui, (KPRec rec, const char* guiName, SPluginMemObj* touchList, intptr_t x)) \
    X(35, DragDropMove, (KPRec rec, intptr_t a, intptr_t b)) \
    X(36, DragDropStart, (KPRec rec, intptr_t a, intptr_t b)) \
    X(37, DragDropStop, (KPRec rec, intptr_t a, intptr_t b)) \
    X(38, GetActiveSetupType, (KPRec rec, int32_t* setupType)) \
    X(39, GetChunk, (KPRec rec, uint32_t chunkType, SPluginMemObj* chunk, bool isSpecificChunk)) \
    X(40, GetChunkSize, (KPRec rec, uint64_t* size, bool isSpecificChunk, uint32_t chunkType)) \
    X(41, GetControlNameOfLength, (KPRec rec, uint32_t controlIndex, uint32_t nameLength, char* name)) \
    X(42, GetControlState, (KPRec rec, uint32_t controlIndex, void* state)) \
    X(43, GetDrawInstructions, (KPRec rec, SPluginMemObj* instructions)) \
    X(44, GetDrawInstructionsForControl, (KPRec rec, int32_t controlIndex, SPluginMemObj* instructions)) \
    X(45, GetDrawInstructionsForGui, (KPRec rec, const char* guiName, SPluginMemObj* instructions)) \
    X(46, GetEqCurveData, (KPRec rec, intptr_t a, intptr_t b)) \
    X(47, GetGraphDataAsGraphicStream, (KPRec rec, SPluginMemObj* stream)) \
    X(48, GetGraphDataAsGraphicStreamForControl, (KPRec rec, int32_t controlIndex, SPluginMemObj* stream)) \
    X(49, GetNSProcessSize, (KPRec rec, int32_t processorType, uint32_t value, uint64_t* size)) \
    X(50, GetNumChunks, (KPRec rec, int32_t* count)) \
    X(51, GetParamState, (KPRec rec, uint32_t paramIndex, void* state)) \
    X(52, GetParamValueString, (KPRec rec, uint32_t paramIndex, SPluginFixedText* text)) \
    X(53, GetPluginInfo_bool, (KPRec rec, uint32_t selector, bool* value, intptr_t x)) \
    X(54, GetPluginInfo_double, (KPRec rec, uint32_t selector, double* value, intptr_t x)) \
    X(55, GetPluginInfo_int32_t, (KPRec rec, uint32_t selector, int32_t* value, intptr_t x)) \
    X(56, GetPluginInfo_size_t, (KPRec rec, uint32_t selector, uint64_t* value, intptr_t x)) \
    X(57, GetPluginInfo_struct, (KPRec rec, uint32_t selector, void* record, intptr_t x)) \
    X(58, GetPluginInfo_uint32_t, (KPRec rec, uint32_t selector, uint32_t* value, intptr_t x)) \
    X(59, GetPluginInfo_KCFixedString, (KPRec rec, uint32_t selector, SPluginFixedText* text, intptr_t x)) \
    X(60, GetPluginValueBinary, (KPRec rec, const char* key, void* value, uint32_t size)) \
    X(61, GetPluginValueStr, (KPRec rec, const char* key, SPluginFixedText* value)) \
    X(62, GetViewRect, (KPRec rec, SPluginRect16* rect)) \
    X(63, GetViewRectForGui, (KPRec rec, const char* guiName, SPluginRect16* rect)) \
    X(64, InitAlg, (KPRec rec)) \
    X(65, InitAlgToHardware, (KPRec rec, KPPluginHostCallback callback, void* userData, intptr_t x)) \
    X(66, InitGUI, (KPRec rec, bool noImages)) \
    X(67, InitInstanceData, (KPRec rec)) \
    X(68, LocateDSP, (KPRec rec, intptr_t a, intptr_t b)) \
    X(69, LoadFromBuffer, (KPRec rec, intptr_t a, intptr_t b)) \
    X(70, MetersGetInfo, (KPRec rec, int32_t meterIndex, SPluginMeterInfo* info, intptr_t x)) \
    X(71, MetersGetValue, (KPRec rec, intptr_t a, intptr_t b)) \
    X(72, MetersReadFromDSP, (KPRec rec)) \
    X(73, MetersResetClip, (KPRec rec, int32_t meterId)) \
    X(74, PreScan, (KPRec rec, intptr_t a, intptr_t b)) \
    X(75, ProcessFunctionLock, (KPRec rec, bool lock)) \
    X(76, ProcessMidi, (KPRec rec, const SPluginMidiEvent* event)) \
    X(77, ReadMetersReceive, (KPRec rec)) \
    X(78, ReadMetersSend, (KPRec rec, intptr_t x)) \
    X(79, ResetAudioBuffers, (KPRec rec)) \
    X(80, RetrieveNSProcessCode, (KPRec rec, int32_t processorType, uint32_t value, void* block)) \
    X(81, SetActiveSetupType, (KPRec rec, uint32_t setupType)) \
    X(82, SetAutomationRefCons, (KPRec rec, int32_t controlIndex, int64_t refCon1, int64_t refCon2)) \
    X(83, SetBypass, (KPRec rec, bool bypass)) \
    X(84, SetChainerInputsOffset, (KPRec rec, intptr_t a, intptr_t b)) \
    X(85, SetChainerOutputsOffset, (KPRec rec, intptr_t a, intptr_t b)) \
    X(86, SetChainerSideChainOffset, (KPRec rec, intptr_t a, intptr_t b)) \
    X(87, SetChunk, (KPRec rec, uint32_t chunkType, SPluginMemObj* chunk)) \
    X(88, SetControlHighlightInfo, (KPRec rec, int32_t controlIndex, bool hasPort, bool showAutoColors)) \
    X(89, SetControllerValue, (KPRec rec, uint32_t controlIndex, double value)) \
    X(90, SetControllerValueFromText, (KPRec rec, uint32_t controlIndex, const char* text, uint8_t* answer)) \
    X(91, SetMute, (KPRec rec, bool mute)) \
    X(92, SetPluginInfo_bool, (KPRec rec, uint32_t selector, bool value, intptr_t x)) \
    X(93, SetPluginInfo_c_str, (KPRec rec, uint32_t selector, const char* value, intptr_t x)) \
    X(94, SetPluginInfo_double, (KPRec rec, uint32_t selector, double value, intptr_t x)) \
    X(95, SetPluginInfo_int32_t, (KPRec rec, uint32_t selector, int32_t value, intptr_t x)) \
    X(96, SetPluginInfo_struct, (KPRec rec, uint32_t selector, const void* record, intptr_t x)) \
    X(97, SetPluginInfo_uint32_t, (KPRec rec, uint32_t selector, uint32_t value, intptr_t x)) \
    X(98, SetPluginValueBinary, (KPRec rec, const char* key, const void* value, uint32_t size)) \
    X(99, SetPluginValueStr, (KPRec rec, const char* key, const char* value)) \
    X(100, SetProcessActive, (KPRec rec, bool active)) \
    X(101, TextCommand, (KPRec rec, const char* command)) \
    X(102, TextCommandWithReply, (KPRec rec, const char* command, SPluginMemObj* reply, intptr_t x)) \
    X(103, TranslateController, (KPRec rec, uint32_t controlIndex, double value, char* text, uint32_t capacity)) \
    X(104, TransportChange, (KPRec rec, bool playing, bool cycleActive, int32_t loopStart, int32_t loopEnd)) \
    X(105, UpdateAlg, (KPRec rec)) \
    X(106, UpdateAlgBuf, (KPRec rec, void** buffer)) \
    X(107, UpdatePar, (KPRec rec, intptr_t a, intptr_t b)) \
    KP_ENTRY_POINT_LIST_CHAINER(X)

/* Entry points of chainer plug-ins (108 to 163): bound by name like all others; the shell
 * calls none of them through the instance proxy. */
#define KP_ENTRY_POINT_LIST_CHAINER(X) \
    X(108, GetChainerOnlyChunk, (KPRec rec, intptr_t a, intptr_t b)) \
    X(109, GetChildChunk, (KPRec rec, intptr_t a, intptr_t b)) \
    X(110, SetChildChunk, (KPRec rec, intptr_t a, intptr_t b)) \
    X(111, GetChildBypass, (KPRec rec, intptr_t a, intptr_t b)) \
    X(112, SetChildBypass, (KPRec rec, intptr_t a, intptr_t b)) \
    X(113, SelectChildControl, (KPRec rec, intptr_t a, intptr_t b)) \
    X(114, SetChainerNumOfSideChains, (KPRec rec, intptr_t a, intptr_t b)) \
    X(115, SetChainerInternalChannelsOffset, (KPRec rec, intptr_t a, intptr_t b)) \
    X(116, SetChainerDummyChannelOffset, (KPRec rec, intptr_t a, intptr_t b)) \
    X(117, GetChildInfo, (KPRec rec, intptr_t a, intptr_t b)) \
    X(118, SetChildHotPlugin, (KPRec rec, intptr_t a, intptr_t b)) \
    X(119, RemoveChildHotPlugin, (KPRec rec, intptr_t a, intptr_t b)) \
    X(120, SetChildRecallSafe, (KPRec rec, intptr_t a, intptr_t b)) \
    X(121, SetChainerInfo, (KPRec rec, intptr_t a, intptr_t b)) \
    X(122, GetChainerInfo, (KPRec rec, intptr_t a, intptr_t b)) \
    X(123, RescanPlugins, (KPRec rec, intptr_t a, intptr_t b)) \
    X(124, SetSelectedKpapis, (KPRec rec, intptr_t a, intptr_t b)) \
    X(125, GetPluginsPathForKpapi, (KPRec rec, intptr_t a, intptr_t b)) \
    X(126, GetPluginsPathForAllKpapis, (KPRec rec, intptr_t a, intptr_t b)) \
    X(127, SetOutputMute, (KPRec rec, intptr_t a, intptr_t b)) \
    X(128, GetPluginCategories, (KPRec rec, intptr_t a, intptr_t b)) \
    X(129, GetPluginsForCategory, (KPRec rec, intptr_t a, intptr_t b)) \
    X(130, RegisterForPluginsMeters, (KPRec rec, intptr_t a, intptr_t b)) \
    X(131, EnableChildSideChain, (KPRec rec, intptr_t a, intptr_t b)) \
    X(132, NotifyQLStatus, (KPRec rec, intptr_t a, intptr_t b)) \
    X(133, AddPlugin, (KPRec rec, intptr_t a, intptr_t b)) \
    X(134, SetChildActive, (KPRec rec, intptr_t a, intptr_t b)) \
    X(135, LoadDirectlyFromDB, (KPRec rec, intptr_t a, intptr_t b)) \
    X(136, SaveDirectlyIntoDB, (KPRec rec, intptr_t a, intptr_t b)) \
    X(137, MovePluginToSlot, (KPRec rec, intptr_t a, intptr_t b)) \
    X(138, GetChainerOutputsOffsets, (KPRec rec, intptr_t a, intptr_t b)) \
    X(139, GetControlInfoByControlID, (KPRec rec, intptr_t a, intptr_t b)) \
    X(140, GetChainerMixMatrixOffset, (KPRec rec, intptr_t a, intptr_t b)) \
    X(141, GetMixerParamListFromChainer, (KPRec rec, intptr_t a, intptr_t b)) \
    X(142, IsChainerProcessingAudio, (KPRec rec, intptr_t a, intptr_t b)) \
    X(143, GetChainerNumOutputs, (KPRec rec, intptr_t a, intptr_t b)) \
    X(144, SetChainerConfigData, (KPRec rec, intptr_t a, intptr_t b)) \
    X(145, SetChainerProcessingUnitData, (KPRec rec, intptr_t a, intptr_t b)) \
    X(146, SetAssignmentSources, (KPRec rec, intptr_t a, intptr_t b)) \
    X(147, RemoveAssignmentSources, (KPRec rec, intptr_t a, intptr_t b)) \
    X(148, SetAssignmentDestination, (KPRec rec, intptr_t a, intptr_t b)) \
    X(149, RemoveAssignmentDestination, (KPRec rec, intptr_t a, intptr_t b)) \
    X(150, LoadPluginToChainerSlot, (KPRec rec, intptr_t a, intptr_t b)) \
    X(151, RemovePluginFromChainerSlot, (KPRec rec, intptr_t a, intptr_t b)) \
    X(152, UpdateCachedControls, (KPRec rec, intptr_t a, intptr_t b)) \
    X(153, UpdateDisplayOfNonChainerParams, (KPRec rec, intptr_t a, intptr_t b)) \
    X(154, UpdateInputTrimOfCueTrack, (KPRec rec, intptr_t a, intptr_t b)) \
    X(155, ProcessMixerBasicStruct, (KPRec rec, intptr_t a, intptr_t b)) \
    X(156, GetMixerBasicStruct, (KPRec rec, intptr_t a, intptr_t b)) \
    X(157, EnableDisableMixerBasicStruct, (KPRec rec, intptr_t a, intptr_t b)) \
    X(158, SetChunkByFilters, (KPRec rec, intptr_t a, intptr_t b)) \
    X(159, IsSlotPopulated, (KPRec rec, intptr_t a, intptr_t b)) \
    X(160, GetChainerNumInputs, (KPRec rec, intptr_t a, intptr_t b)) \
    X(161, SetNumChannelsAndStems, (KPRec rec, intptr_t a, intptr_t b)) \
    X(162, SetOutGain, (KPRec rec, intptr_t a, intptr_t b)) \
    X(163, SendAndFreeBufs, (KPRec rec, intptr_t a, intptr_t b))

#define KP_ENTRY_POINT_COUNT 164

/* KP_<name>_t: the pointer type of each entry point; KP_<name>_Index its position. */
#define KP_DECLARE_ENTRY_TYPE(index, name, args) \
    typedef int(*KP_##name##_t) args;            \
    enum { KP_##name##_Index = index };
KP_ENTRY_POINT_LIST(KP_DECLARE_ENTRY_TYPE)
#undef KP_DECLARE_ENTRY_TYPE

/* With KP_DECLARE_PLUGIN_ENTRY_POINTS defined before this header is included, every entry
 * point is declared as the exported function a plug-in defines, so that the compiler
 * checks the plug-in's definitions against the argument lists above. */
#ifdef KP_DECLARE_PLUGIN_ENTRY_POINTS
#define KP_DECLARE_ENTRY_FUNCTION(index, name, args) __attribute__((visibility("default"))) int KP_##name args;
KP_ENTRY_POINT_LIST(KP_DECLARE_ENTRY_FUNCTION)
#undef KP_DECLARE_ENTRY_FUNCTION
#endif

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KP_PLUGIN_ENTRY_POINTS_H */
