/* include/KPAPIHostRecords.h: the records that a host and the Korvel shell exchange across
 * the exported KPAPI, the callback types of that interface and the prototypes of its 112
 * exported functions.
 *
 * Plain C (C99 or later) and C++: fixed-width types only, little-endian x86-64 layouts
 * with natural alignment. Every size and offset below is part of the host interface and is
 * checked at compile time.
 *
 * Records with a head begin with a signed 32-bit record version at offset 0, four bytes of
 * padding and the record's size in bytes (uint64) at offset 8. The shell writes both when
 * it fills a record for the host and does not check them when it reads one, unless a field
 * says so. A field marked "version N" is used only when both the record's version and the
 * version the host declared through its callback (selectors 100, 103 and 105) reach N.
 *
 * Paths: every path text that crosses the KPAPI in either direction is a Windows path of
 * the shell's platform layer. Drive Z: is the host's root, so the host path /x/y is written
 * "Z:\x\y"; drive C: is the shell's own system root.
 *
 * Threads:
 *  - library start and stop, initialisation and scanning (KP_KPAPI_1_InitializeDLL,
 *    KP_KPAPI_1_TerminateDLL, KP_KPAPI_1_Initialize, KP_KPAPI_1_InitializeMultiScan,
 *    KP_KPAPI_1_ForceScan) [any thread]: they take the shell's recursive mutex;
 *  - the component-list calls and KP_KPAPI_1_GetPluginCategories [any thread, never while
 *    a scan runs]: they take no lock;
 *  - the calls on one instance [one thread at a time per instance]: the instance has no
 *    lock of its own; the host serialises them, and its callback may be called back on the
 *    thread of the call that caused it;
 *  - the shell callback's questions reach the host's callback on the thread the plug-in
 *    asks from: the thread of the host's call, a floating view's render thread, or the
 *    shell's messaging thread (a message posted to the shell's channel reaches a plug-in
 *    there, concurrently with the host's calls on that instance);
 *  - KP_KPAPI_1_FreeMemObject, KP_KPAPI_1_GetConfigFlagVal, KP_KPAPI_1_SetConfigFlagVal
 *    and the fixed-result functions [any thread].
 *
 * Memory: a KPAPIMemObject filled by the shell is released by the host with
 * KP_KPAPI_1_FreeMemObject. The two arrays of a KPAPIProcCodeDesc written by the shell
 * belong to the shell and stay valid, unchanged, until the shell is unloaded; the host
 * never frees them. Every other array inside a record is the host's.
 */
#ifndef KPAPI_HOST_RECORDS_H
#define KPAPI_HOST_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define KPAPI_STATIC_ASSERT(cond, name) static_assert(cond, #name)
extern "C" {
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define KPAPI_STATIC_ASSERT(cond, name) _Static_assert(cond, #name)
#else
#define KPAPI_STATIC_ASSERT(cond, name) typedef char kpapi_assert_##name[(cond) ? 1 : -1]
#endif

#define KPAPI_CHECK_SIZE(type, n) KPAPI_STATIC_ASSERT(sizeof(type) == (n), size_of_##type)
#define KPAPI_CHECK_OFFSET(type, field, n) \
    KPAPI_STATIC_ASSERT(offsetof(type, field) == (n), offset_of_##type##_##field)

/* ---- callbacks ------------------------------------------------------------------------ */

/* KPAPIHostCallback: the host's callback, kept per instance with its user data; the shell
 * calls it with a selector and three pointer-sized arguments and returns or ignores its
 * result as each selector says. */
typedef int (*KPAPIHostCallback)(int32_t selector, void* userData, intptr_t arg1, intptr_t arg2, intptr_t arg3);

/* KPAPIPreferenceCallback: the host preference callback of the information block:
 * (cookie, zero-terminated key, capacity of the answer buffer, answer buffer). The answer
 * is read as a zero-terminated text; the result is not read. */
typedef int (*KPAPIPreferenceCallback)(uint64_t cookie, const char* key, uint64_t capacity, char* answer);

/* ---- library records ------------------------------------------------------------------ */

/* KPAPIHostInfo: the host information block (832 bytes). */
typedef struct KPAPIHostInfo {
    int32_t version;                     /* 3 */
    uint32_t reserved0;
    uint64_t size;                       /* 832 */
    uint8_t optionBytes[4];              /* 0, 0, 1, 1 */
    char folderIndicatorName[512];       /* plug-in folder hint of a scan */
    uint8_t optionByte;
    uint8_t reserved1[3];
    uint32_t optionWord;
    char text[260];
    KPAPIPreferenceCallback preferenceCallback;
    uint64_t preferenceCookie;           /* first argument of every preference call */
    uint64_t words[2];
} KPAPIHostInfo;
KPAPI_CHECK_SIZE(KPAPIHostInfo, 832);
KPAPI_CHECK_OFFSET(KPAPIHostInfo, size, 8);
KPAPI_CHECK_OFFSET(KPAPIHostInfo, optionBytes, 16);
KPAPI_CHECK_OFFSET(KPAPIHostInfo, folderIndicatorName, 20);
KPAPI_CHECK_OFFSET(KPAPIHostInfo, optionByte, 532);
KPAPI_CHECK_OFFSET(KPAPIHostInfo, optionWord, 536);
KPAPI_CHECK_OFFSET(KPAPIHostInfo, text, 540);
KPAPI_CHECK_OFFSET(KPAPIHostInfo, preferenceCallback, 800);
KPAPI_CHECK_OFFSET(KPAPIHostInfo, preferenceCookie, 808);
KPAPI_CHECK_OFFSET(KPAPIHostInfo, words, 816);

/* KPAPIVersionRecord: major, minor, revision and internal stage (32 bytes). */
typedef struct KPAPIVersionRecord {
    int32_t version;                     /* 1 */
    uint32_t reserved;
    uint64_t size;                       /* 32 */
    uint32_t major, minor, revision, stage;
} KPAPIVersionRecord;
KPAPI_CHECK_SIZE(KPAPIVersionRecord, 32);
KPAPI_CHECK_OFFSET(KPAPIVersionRecord, major, 16);
KPAPI_CHECK_OFFSET(KPAPIVersionRecord, stage, 28);

/* KPAPIExternBuffDesc: one external buffer of a process code (20 bytes, no head). */
typedef struct KPAPIExternBuffDesc {
    uint32_t memSpace;                   /* four-character code */
    uint32_t theSize;
    uint32_t accessCount;
    uint32_t flags;                      /* bit 0 cyclic, bit 1 DRAM */
    uint32_t memAlign;
} KPAPIExternBuffDesc;
KPAPI_CHECK_SIZE(KPAPIExternBuffDesc, 20);
KPAPI_CHECK_OFFSET(KPAPIExternBuffDesc, memAlign, 16);

/* KPAPIProcCodeDesc: a process-code description (168 bytes). The arrays written by the
 * shell stay valid until the shell is unloaded. */
typedef struct KPAPIProcCodeDesc {
    int32_t version;                     /* 1 */
    uint32_t reserved0;
    uint64_t size;                       /* 168 */
    uint32_t resType;
    int32_t resID;                       /* a 16-bit id, sign-extended */
    char ProcessFunctionName[64];
    uint32_t ProcessorFamily;
    uint32_t States;
    uint32_t Coefs;
    uint32_t InternalP;
    uint32_t MaxSampleRate;
    uint32_t NumInputs;
    uint32_t NumSideChainInputs;
    uint32_t NumOutputs;
    uint32_t numExternalBuffers;
    uint32_t reserved1;
    const KPAPIExternBuffDesc* externalBuffers;
    uint32_t numCycleCounts;
    uint32_t reserved2;
    const int32_t* cycleCounts;          /* per processor model; -1 cannot run there */
    int32_t IdleCodeResID;               /* a 16-bit id, sign-extended */
    uint32_t IdleInternalP;
    uint32_t MIDIInput;                  /* 0 or 1 */
    uint32_t reserved3;
} KPAPIProcCodeDesc;
KPAPI_CHECK_SIZE(KPAPIProcCodeDesc, 168);
KPAPI_CHECK_OFFSET(KPAPIProcCodeDesc, resType, 16);
KPAPI_CHECK_OFFSET(KPAPIProcCodeDesc, resID, 20);
KPAPI_CHECK_OFFSET(KPAPIProcCodeDesc, ProcessFunctionName, 24);
KPAPI_CHECK_OFFSET(KPAPIProcCodeDesc, ProcessorFamily, 88);
KPAPI_CHECK_OFFSET(KPAPIProcCodeDesc, NumOutputs, 116);
KPAPI_CHECK_OFFSET(KPAPIProcCodeDesc, numExternalBuffers, 120);
KPAPI_CHECK_OFFSET(KPAPIProcCodeDesc, externalBuffers, 128);
KPAPI_CHECK_OFFSET(KPAPIProcCodeDesc, numCycleCounts, 136);
KPAPI_CHECK_OFFSET(KPAPIProcCodeDesc, cycleCounts, 144);
KPAPI_CHECK_OFFSET(KPAPIProcCodeDesc, IdleCodeResID, 152);
KPAPI_CHECK_OFFSET(KPAPIProcCodeDesc, IdleInternalP, 156);
KPAPI_CHECK_OFFSET(KPAPIProcCodeDesc, MIDIInput, 160);

/* KPAPIComponentInfo: one component (1608 bytes). */
typedef struct KPAPIComponentInfo {
    int32_t version;                     /* 1 */
    uint32_t reserved0;
    uint64_t size;                       /* 1608 */
    uint32_t pluginType;                 /* 1 Korvel plug-in, else 0 */
    char pluginFilePath[1024];           /* Windows path of the bundle */
    uint32_t componentType;
    uint32_t componentSubType;
    uint32_t componentAffiliation;
    char shortName[64];
    KPAPIVersionRecord pluginInternalVersion;
    KPAPIVersionRecord pluginAPIVersion;
    uint32_t ePluginInstanceType;        /* 0 for test, 1 normal */
    uint32_t reserved1;
    KPAPIProcCodeDesc compProcCodeDesc;
    char vendorName[64];
    char categoryName[64];
    uint8_t reserved2[16];
    uint64_t AdditionalInfoFlags;
    char reserved3[64];
    KPAPIVersionRecord pluginExternalVersion;
} KPAPIComponentInfo;
KPAPI_CHECK_SIZE(KPAPIComponentInfo, 1608);
KPAPI_CHECK_OFFSET(KPAPIComponentInfo, reserved0, 4);
KPAPI_CHECK_OFFSET(KPAPIComponentInfo, pluginType, 16);
KPAPI_CHECK_OFFSET(KPAPIComponentInfo, pluginFilePath, 20);
KPAPI_CHECK_OFFSET(KPAPIComponentInfo, componentType, 1044);
KPAPI_CHECK_OFFSET(KPAPIComponentInfo, componentSubType, 1048);
KPAPI_CHECK_OFFSET(KPAPIComponentInfo, componentAffiliation, 1052);
KPAPI_CHECK_OFFSET(KPAPIComponentInfo, shortName, 1056);
KPAPI_CHECK_OFFSET(KPAPIComponentInfo, pluginInternalVersion, 1120);
KPAPI_CHECK_OFFSET(KPAPIComponentInfo, pluginAPIVersion, 1152);
KPAPI_CHECK_OFFSET(KPAPIComponentInfo, ePluginInstanceType, 1184);
KPAPI_CHECK_OFFSET(KPAPIComponentInfo, compProcCodeDesc, 1192);
KPAPI_CHECK_OFFSET(KPAPIComponentInfo, vendorName, 1360);
KPAPI_CHECK_OFFSET(KPAPIComponentInfo, categoryName, 1424);
KPAPI_CHECK_OFFSET(KPAPIComponentInfo, reserved2, 1488);
KPAPI_CHECK_OFFSET(KPAPIComponentInfo, AdditionalInfoFlags, 1504);
KPAPI_CHECK_OFFSET(KPAPIComponentInfo, reserved3, 1512);
KPAPI_CHECK_OFFSET(KPAPIComponentInfo, pluginExternalVersion, 1576);

/* KPAPIMemObject: a byte block handed to the host (16 bytes, no head); {null, 0} when
 * empty. Released with KP_KPAPI_1_FreeMemObject. */
typedef struct KPAPIMemObject {
    void* data;
    uint64_t size;
} KPAPIMemObject;
KPAPI_CHECK_SIZE(KPAPIMemObject, 16);
KPAPI_CHECK_OFFSET(KPAPIMemObject, size, 8);

/* ---- input records -------------------------------------------------------------------- */

typedef struct KPAPIPoint16 {
    int16_t x, y;
} KPAPIPoint16;
KPAPI_CHECK_SIZE(KPAPIPoint16, 4);

/* KPAPIEventRecord: mouse and key input (120 bytes at version 3). */
typedef struct KPAPIEventRecord {
    int32_t version;
    uint32_t reserved0;
    uint64_t size;
    int16_t rect[4];                     /* top, left, bottom, right */
    int16_t pairFirst;
    int16_t pairSecond;
    KPAPIPoint16 mouseDown;
    KPAPIPoint16 mouse;
    KPAPIPoint16 previousMouse;
    KPAPIPoint16 viewOffset;
    KPAPIPoint16 mouseDelta;
    int32_t wheelAxis;                   /* 1 vertical, 0 horizontal */
    int32_t wheelDelta;                  /* in lines */
    uint8_t buttons[3];                  /* left, middle, right */
    uint8_t modifiers[4];                /* control, command, shift, alt */
    uint8_t character;
    int32_t keyCode;
    int32_t clickCount;
    uint8_t reserved1[8];
    uint8_t noRescale;
    uint8_t reserved2[7];
    uint64_t nativeHandle;
    KPAPIPoint16 secondPosition;         /* version 2 */
    int32_t extraValue1;                 /* version 2 */
    int32_t extraValue2;                 /* version 2 */
    KPAPIPoint16 extraPoint;             /* version 2 */
    double scale;                        /* version 3 */
} KPAPIEventRecord;
KPAPI_CHECK_SIZE(KPAPIEventRecord, 120);
KPAPI_CHECK_OFFSET(KPAPIEventRecord, rect, 16);
KPAPI_CHECK_OFFSET(KPAPIEventRecord, pairFirst, 24);
KPAPI_CHECK_OFFSET(KPAPIEventRecord, pairSecond, 26);
KPAPI_CHECK_OFFSET(KPAPIEventRecord, mouseDown, 28);
KPAPI_CHECK_OFFSET(KPAPIEventRecord, mouse, 32);
KPAPI_CHECK_OFFSET(KPAPIEventRecord, previousMouse, 36);
KPAPI_CHECK_OFFSET(KPAPIEventRecord, viewOffset, 40);
KPAPI_CHECK_OFFSET(KPAPIEventRecord, mouseDelta, 44);
KPAPI_CHECK_OFFSET(KPAPIEventRecord, wheelAxis, 48);
KPAPI_CHECK_OFFSET(KPAPIEventRecord, wheelDelta, 52);
KPAPI_CHECK_OFFSET(KPAPIEventRecord, buttons, 56);
KPAPI_CHECK_OFFSET(KPAPIEventRecord, modifiers, 59);
KPAPI_CHECK_OFFSET(KPAPIEventRecord, character, 63);
KPAPI_CHECK_OFFSET(KPAPIEventRecord, keyCode, 64);
KPAPI_CHECK_OFFSET(KPAPIEventRecord, clickCount, 68);
KPAPI_CHECK_OFFSET(KPAPIEventRecord, noRescale, 80);
KPAPI_CHECK_OFFSET(KPAPIEventRecord, nativeHandle, 88);
KPAPI_CHECK_OFFSET(KPAPIEventRecord, secondPosition, 96);
KPAPI_CHECK_OFFSET(KPAPIEventRecord, extraValue1, 100);
KPAPI_CHECK_OFFSET(KPAPIEventRecord, extraValue2, 104);
KPAPI_CHECK_OFFSET(KPAPIEventRecord, extraPoint, 108);
KPAPI_CHECK_OFFSET(KPAPIEventRecord, scale, 112);

/* KPAPITouchPoint: one touch contact (40 bytes). */
typedef struct KPAPITouchPoint {
    uint64_t source;
    int32_t contactId;
    int16_t x, y;
    int16_t secondX, secondY;
    uint32_t flags;                      /* bits 0-4: move, down, up, in range, primary */
    uint8_t value;
    uint8_t reserved[7];
    double scale;                        /* version 2 */
} KPAPITouchPoint;
KPAPI_CHECK_SIZE(KPAPITouchPoint, 40);
KPAPI_CHECK_OFFSET(KPAPITouchPoint, contactId, 8);
KPAPI_CHECK_OFFSET(KPAPITouchPoint, x, 12);
KPAPI_CHECK_OFFSET(KPAPITouchPoint, secondX, 16);
KPAPI_CHECK_OFFSET(KPAPITouchPoint, flags, 20);
KPAPI_CHECK_OFFSET(KPAPITouchPoint, value, 24);
KPAPI_CHECK_OFFSET(KPAPITouchPoint, scale, 32);

/* KPAPITouchRecord: the head, the point count and that many points from offset 24 (the
 * record is as long as its points; one point is declared here). A negative count is
 * taken as 0. */
typedef struct KPAPITouchRecord {
    int32_t version;
    uint32_t reserved0;
    uint64_t size;
    int32_t count;
    uint32_t reserved1;
    KPAPITouchPoint points[1];
} KPAPITouchRecord;
KPAPI_CHECK_OFFSET(KPAPITouchRecord, count, 16);
KPAPI_CHECK_OFFSET(KPAPITouchRecord, points, 24);

/* KPAPIWindowRecord: the record of KP_KPAPI_1_ActivateWindow. */
typedef struct KPAPIWindowRecord {
    int32_t version;
    uint32_t reserved0;
    uint64_t size;
    void* parentWindow;                  /* HWND */
    uint64_t reserved1;
    int16_t high;                        /* handed on in the high 16 bits */
    int16_t low;                         /* handed on in the low 16 bits */
    uint32_t reserved2;
} KPAPIWindowRecord;
KPAPI_CHECK_SIZE(KPAPIWindowRecord, 40);
KPAPI_CHECK_OFFSET(KPAPIWindowRecord, parentWindow, 16);
KPAPI_CHECK_OFFSET(KPAPIWindowRecord, high, 32);
KPAPI_CHECK_OFFSET(KPAPIWindowRecord, low, 34);

/* KPAPIMidiEvent: one MIDI event (20 bytes, no head). */
typedef struct KPAPIMidiEvent {
    int32_t values[4];
    uint8_t message[4];
} KPAPIMidiEvent;
KPAPI_CHECK_SIZE(KPAPIMidiEvent, 20);
KPAPI_CHECK_OFFSET(KPAPIMidiEvent, message, 16);

/* ---- plug-in information records ------------------------------------------------------ */

/* KPAPIRecordItem: the item of every list below (48 bytes, no head). */
typedef struct KPAPIRecordItem {
    uint32_t code;
    uint32_t a, b, c;
    uint64_t d, e;
    uint32_t f, g, h;
    uint32_t reserved;
} KPAPIRecordItem;
KPAPI_CHECK_SIZE(KPAPIRecordItem, 48);
KPAPI_CHECK_OFFSET(KPAPIRecordItem, d, 16);
KPAPI_CHECK_OFFSET(KPAPIRecordItem, e, 24);
KPAPI_CHECK_OFFSET(KPAPIRecordItem, f, 32);
KPAPI_CHECK_OFFSET(KPAPIRecordItem, h, 40);

/* Lists: the shell copies items into the host's array only when the array pointer is set
 * and the count equals the number of items; in every case it writes the number of items
 * into the count. Ask first with count 0 and a null pointer. */

/* KPAPICallbackRequest: callback selector 38's request and selector 'PmRq' (120 bytes). */
typedef struct KPAPICallbackRequest {
    int32_t version;                     /* 1 */
    uint32_t reserved0;
    uint64_t size;                       /* 120 */
    uint64_t value0;
    uint64_t value1;
    uint64_t count;
    KPAPIRecordItem* items;
    char name[64];
    uint64_t value2;
} KPAPICallbackRequest;
KPAPI_CHECK_SIZE(KPAPICallbackRequest, 120);
KPAPI_CHECK_OFFSET(KPAPICallbackRequest, count, 32);
KPAPI_CHECK_OFFSET(KPAPICallbackRequest, items, 40);
KPAPI_CHECK_OFFSET(KPAPICallbackRequest, name, 48);
KPAPI_CHECK_OFFSET(KPAPICallbackRequest, value2, 112);

/* KPAPICallbackReply: callback selector 38's reply (184 bytes). The host may lower the
 * count; the shell never reads more items than it allocated. */
typedef struct KPAPICallbackReply {
    int32_t version;                     /* 1 */
    uint32_t reserved0;
    uint64_t size;                       /* 184 */
    uint64_t values[10];
    char name[64];
    uint64_t value;
    uint64_t count;
    KPAPIRecordItem* items;
} KPAPICallbackReply;
KPAPI_CHECK_SIZE(KPAPICallbackReply, 184);
KPAPI_CHECK_OFFSET(KPAPICallbackReply, values, 16);
KPAPI_CHECK_OFFSET(KPAPICallbackReply, name, 96);
KPAPI_CHECK_OFFSET(KPAPICallbackReply, value, 160);
KPAPI_CHECK_OFFSET(KPAPICallbackReply, count, 168);
KPAPI_CHECK_OFFSET(KPAPICallbackReply, items, 176);

/* KPAPIRequirementsInfo: selector 'reqR' (96 bytes). */
typedef struct KPAPIRequirementsInfo {
    int32_t version;
    uint32_t reserved0;
    uint64_t size;
    uint32_t values[9];
    uint32_t reserved1;
    uint64_t count;
    KPAPIRecordItem* items;
    uint32_t tail[6];
} KPAPIRequirementsInfo;
KPAPI_CHECK_SIZE(KPAPIRequirementsInfo, 96);
KPAPI_CHECK_OFFSET(KPAPIRequirementsInfo, values, 16);
KPAPI_CHECK_OFFSET(KPAPIRequirementsInfo, count, 56);
KPAPI_CHECK_OFFSET(KPAPIRequirementsInfo, items, 64);
KPAPI_CHECK_OFFSET(KPAPIRequirementsInfo, tail, 72);

/* KPAPIControlInfo: selector 'caui' (at least 192 bytes; 328 from version 11). */
typedef struct KPAPIControlInfo {
    int32_t version;
    uint32_t reserved0;
    uint64_t size;
    int32_t index;
    uint32_t values[4];
    uint32_t reserved1;
    uint64_t word0;
    uint64_t word1;
    char texts[3][32];
    uint8_t automatable;
    uint8_t flag1;
    uint8_t flag2;
    uint8_t reserved2[5];
    double number0;
    double number1;
    double number2;
    int64_t number3;
    uint8_t flag11;                      /* version 11 */
    char text11[128];                    /* version 11 */
    uint8_t reserved3[7];
} KPAPIControlInfo;
KPAPI_CHECK_SIZE(KPAPIControlInfo, 328);
KPAPI_CHECK_OFFSET(KPAPIControlInfo, index, 16);
KPAPI_CHECK_OFFSET(KPAPIControlInfo, values, 20);
KPAPI_CHECK_OFFSET(KPAPIControlInfo, word0, 40);
KPAPI_CHECK_OFFSET(KPAPIControlInfo, word1, 48);
KPAPI_CHECK_OFFSET(KPAPIControlInfo, texts, 56);
KPAPI_CHECK_OFFSET(KPAPIControlInfo, automatable, 152);
KPAPI_CHECK_OFFSET(KPAPIControlInfo, number0, 160);
KPAPI_CHECK_OFFSET(KPAPIControlInfo, number3, 184);
KPAPI_CHECK_OFFSET(KPAPIControlInfo, flag11, 192);
KPAPI_CHECK_OFFSET(KPAPIControlInfo, text11, 193);

/* KPAPIMeterInfo: selector 'MInf' and KP_KPAPI_1_MetersGetInfo (104 bytes). The name is
 * not terminated when it fills all 64 bytes. */
typedef struct KPAPIMeterInfo {
    int32_t version;
    uint32_t reserved0;
    uint64_t size;
    int32_t values[6];
    char name[64];
} KPAPIMeterInfo;
KPAPI_CHECK_SIZE(KPAPIMeterInfo, 104);
KPAPI_CHECK_OFFSET(KPAPIMeterInfo, values, 16);
KPAPI_CHECK_OFFSET(KPAPIMeterInfo, name, 40);

/* KPAPIMusicInfo: tempo and time signature (24 bytes, no head). */
typedef struct KPAPIMusicInfo {
    float Resolution;
    double Tempo;
    float TimeSigDenominator;
    float TimeSigNumerator;
} KPAPIMusicInfo;
KPAPI_CHECK_SIZE(KPAPIMusicInfo, 24);
KPAPI_CHECK_OFFSET(KPAPIMusicInfo, Tempo, 8);

/* KPAPIAPI3CallHead: the fixed 168-byte part of the record a host hands to
 * KP_PluginAPI3. */
typedef struct KPAPIAPI3CallHead {
    int32_t version;
    int32_t result;
    void* instanceHandle;
    const char* requestText;
    char* replyBuffer;
    uint64_t replyCapacity;
    const void* binaryData;
    uint64_t binarySize;
    void* directFunction;
    uint8_t payload[24];
    uint64_t methodCapacity;             /* 63 */
    uint64_t methodLength;
    char methodName[64];
} KPAPIAPI3CallHead;
KPAPI_CHECK_SIZE(KPAPIAPI3CallHead, 168);
KPAPI_CHECK_OFFSET(KPAPIAPI3CallHead, result, 4);
KPAPI_CHECK_OFFSET(KPAPIAPI3CallHead, instanceHandle, 8);
KPAPI_CHECK_OFFSET(KPAPIAPI3CallHead, requestText, 16);
KPAPI_CHECK_OFFSET(KPAPIAPI3CallHead, replyBuffer, 24);
KPAPI_CHECK_OFFSET(KPAPIAPI3CallHead, replyCapacity, 32);
KPAPI_CHECK_OFFSET(KPAPIAPI3CallHead, binaryData, 40);
KPAPI_CHECK_OFFSET(KPAPIAPI3CallHead, binarySize, 48);
KPAPI_CHECK_OFFSET(KPAPIAPI3CallHead, directFunction, 56);
KPAPI_CHECK_OFFSET(KPAPIAPI3CallHead, payload, 64);
KPAPI_CHECK_OFFSET(KPAPIAPI3CallHead, methodCapacity, 88);
KPAPI_CHECK_OFFSET(KPAPIAPI3CallHead, methodName, 104);

/* ---- exported functions ----------------------------------------------------------------
 * Every export returns 0 or a negative error code and lets no exception out. An instance
 * handle (KPAPIInstance) is the value KP_KPAPI_1_CreateInstance stored; it is not
 * validated. Where an argument is only passed on to the plug-in it is pointer-sized
 * (intptr_t). Thread tags as in the file comment. */

typedef void* KPAPIInstance;

/* Library start and stop, scanning and components [any thread; not while a scan runs]. */
int KP_KPAPI_1_InitializeDLL(void);
int KP_KPAPI_1_TerminateDLL(void);
int KP_KPAPI_1_Initialize(void* module, const KPAPIComponentInfo* hostDescription, const KPAPIHostInfo* hostInfo);
int KP_KPAPI_1_InitializeMultiScan(void* module, const KPAPIComponentInfo* hostDescription,
                                   const KPAPIHostInfo* hostInfo, int32_t count, const uint32_t* extraTypes);
int KP_KPAPI_1_ForceScan(void* module, const KPAPIHostInfo* hostInfo, int32_t count, const uint32_t* extraTypes);
int KP_KPAPI_1_GetInfoAboutScannedPlugins(char* text1, uint32_t capacity1, char* text2, uint32_t capacity2,
                                          char* text3, uint32_t capacity3);
int KP_KPAPI_1_GetNumComponents(int32_t* count);
int KP_KPAPI_1_GetNumComponentsByAffiliation(int32_t* count, uint32_t affiliation);
int KP_KPAPI_1_GetComponentInfo(int32_t index, KPAPIComponentInfo* info);
int KP_KPAPI_1_GetComponentInfoByAffiliation(int32_t index, KPAPIComponentInfo* info, uint32_t affiliation);
int KP_KPAPI_1_GetPluginCategories(uint32_t subType, KPAPIMemObject* categories);
int KP_KPAPI_1_GetConfigFlagVal(uint32_t bit, uint8_t* value);
int KP_KPAPI_1_SetConfigFlagVal(uint32_t bit, uint8_t value);
int KP_KPAPI_1_FreeMemObject(KPAPIMemObject* obj);

/* Fixed results: these accept and ignore their arguments (0, or -1 for the two Save
 * functions, -25 for SetPluginInfo_double) [any thread]. */
int KP_KPAPI_1_CanExecuteImmediately(void* a, intptr_t b, intptr_t c);
int KP_KPAPI_1_ForceDoIdle(void* a, intptr_t b, intptr_t c);
int KP_KPAPI_1_GetPreferences(void* a, intptr_t b, intptr_t c);
int KP_KPAPI_1_MoveHatch(void* a, intptr_t b, intptr_t c);
int KP_KPAPI_1_ResizeHatch(void* a, intptr_t b, intptr_t c);
int KP_KPAPI_1_SetRefresh(void* a, intptr_t b, intptr_t c);
int KP_KPAPI_1_SetWindow(void* a, intptr_t b, intptr_t c);
int KP_KPAPI_1_Uninitialize(void* a, intptr_t b, intptr_t c);
int KP_KPAPI_1_SaveCoefsToBuffer(void* a, intptr_t b, intptr_t c);
int KP_KPAPI_1_SaveStatesToBuffer(void* a, intptr_t b, intptr_t c);
int KP_KPAPI_1_SetPluginInfo_double(KPAPIInstance instance, uint32_t selector, double value, intptr_t extra);

/* Instances. The instance exports take no lock: a host calls one instance from one thread
 * at a time (its audio, user-interface and idle calls must not overlap on an instance);
 * different instances may be called from different threads. Create and Delete must not
 * overlap a scan or KP_KPAPI_1_TerminateDLL. Messages posted to the shell's channel reach
 * a plug-in on the shell's messaging thread, concurrently with the host's calls. A null
 * handle gives -4003; any other handle must be one CreateInstance stored and not yet
 * deleted. Block results (KPAPIMemObject) are the host's, given back with
 * KP_KPAPI_1_FreeMemObject. */
int KP_KPAPI_1_CreateInstance(uint32_t componentType, uint32_t componentSubType, uint8_t testInstance,
                              KPAPIInstance* handle);
int KP_KPAPI_1_DeleteInstance(KPAPIInstance instance);
int KP_KPAPI_1_InitAlgToHardware(KPAPIInstance instance, KPAPIHostCallback callback, void* userData, intptr_t value);
int KP_KPAPI_1_InitInstanceData(KPAPIInstance instance);
int KP_KPAPI_1_InitComplete(KPAPIInstance instance);
int KP_PluginAPI3(KPAPIAPI3CallHead* call);

/* Processing [the host's audio or setup thread of the instance]. */
int KP_KPAPI_1_CallProcessSideAlloc(KPAPIInstance instance);
int KP_KPAPI_1_ChangeSampleRate(KPAPIInstance instance, uint32_t sampleRate);
int KP_KPAPI_1_CopySetup(KPAPIInstance instance);
int KP_KPAPI_1_InitAlg(KPAPIInstance instance);
int KP_KPAPI_1_DoIdleAlg(KPAPIInstance instance);
int KP_KPAPI_1_ProcessFunctionLock(KPAPIInstance instance, uint8_t lock);
int KP_KPAPI_1_SetActiveSetupType(KPAPIInstance instance, uint32_t setupType);
int KP_KPAPI_1_GetActiveSetupType(KPAPIInstance instance, int32_t* setupType, intptr_t value1, intptr_t value2);
int KP_KPAPI_1_SetBypass(KPAPIInstance instance, uint8_t bypass);
int KP_KPAPI_1_SetMute(KPAPIInstance instance, uint8_t mute);
int KP_KPAPI_1_SetProcessActive(KPAPIInstance instance, uint8_t active);
int KP_KPAPI_1_UpdateAlg(KPAPIInstance instance);
int KP_KPAPI_1_UpdateAlgBuf(KPAPIInstance instance, void** buffer);
int KP_KPAPI_1_UpdatePar(KPAPIInstance instance, intptr_t value1, intptr_t value2);
/* TransportChange: the low byte of cycleActive counts. Result 0. */
int KP_KPAPI_1_TransportChange(KPAPIInstance instance, uint8_t playing, uint32_t cycleActive, int32_t loopStart,
                               int32_t loopEnd);
int KP_KPAPI_1_ProcessMidi(KPAPIInstance instance, const KPAPIMidiEvent* event, intptr_t value1, intptr_t value2);
int KP_KPAPI_1_LocateDSP(KPAPIInstance instance, intptr_t value1, intptr_t value2);
int KP_KPAPI_1_PreScan(KPAPIInstance instance, intptr_t value1, intptr_t value2);
int KP_KPAPI_1_SetChainerInputsOffset(KPAPIInstance instance, intptr_t value1, intptr_t value2);
int KP_KPAPI_1_SetChainerOutputsOffset(KPAPIInstance instance, intptr_t value1, intptr_t value2);
int KP_KPAPI_1_SetChainerSideChainOffset(KPAPIInstance instance, intptr_t value1, intptr_t value2);
int KP_KPAPI_1_GetNSProcessSize(KPAPIInstance instance, int32_t processorType, uint32_t value, uint64_t* size);
int KP_KPAPI_1_RetrieveNSProcessCode(KPAPIInstance instance, int32_t processorType, uint32_t value, void* block);
int KP_KPAPI_1_GetNumExternalBuffers(KPAPIInstance instance, int32_t* count);

/* Meters [the instance's thread]. */
int KP_KPAPI_1_MetersGetInfo(KPAPIInstance instance, int32_t meterIndex, KPAPIMeterInfo* info, intptr_t extra);
int KP_KPAPI_1_MetersGetValue(KPAPIInstance instance, intptr_t value1, intptr_t value2);
int KP_KPAPI_1_MetersReadFromDSP(KPAPIInstance instance);
int KP_KPAPI_1_MetersResetClip(KPAPIInstance instance, int32_t meterId);
int KP_KPAPI_1_ReadMetersReceive(KPAPIInstance instance);
int KP_KPAPI_1_ReadMetersSend(KPAPIInstance instance, intptr_t value);

/* Chunks, controls and parameters [the instance's thread]. */
int KP_KPAPI_1_GetNumChunks(KPAPIInstance instance, int32_t* count);
int KP_KPAPI_1_GetChunkSize(KPAPIInstance instance, uint64_t* size, uint8_t isSpecificChunk, uint32_t chunkType);
int KP_KPAPI_1_GetChunk(KPAPIInstance instance, uint32_t chunkType, KPAPIMemObject* chunk, uint8_t isSpecificChunk);
int KP_KPAPI_1_SetChunk(KPAPIInstance instance, uint32_t chunkType, const KPAPIMemObject* chunk);
int KP_KPAPI_1_GetControlNameOfLength(KPAPIInstance instance, int32_t controlIndex, int32_t nameLength, char* name);
int KP_KPAPI_1_GetControlState(KPAPIInstance instance, int32_t controlIndex, void* state);
int KP_KPAPI_1_GetParamState(KPAPIInstance instance, int32_t paramIndex, void* state);
int KP_KPAPI_1_SetAutomationRefCons(KPAPIInstance instance, int32_t controlIndex, int64_t refCon1, int64_t refCon2);
int KP_KPAPI_1_SetControlHighlightInfo(KPAPIInstance instance, int32_t controlIndex, uint8_t hasPort,
                                       uint8_t showAutoColors);
int KP_KPAPI_1_SetControllerValue(KPAPIInstance instance, int32_t controlIndex, double value);
/* SetControllerValueFromText: at most 255 characters of text; *accepted is 1 when the
 * plug-in took the text. */
int KP_KPAPI_1_SetControllerValueFromText(KPAPIInstance instance, uint32_t controlIndex, const char* text,
                                          uint8_t* accepted);
/* TranslateController: text needs length + 1 bytes; it is always terminated. Result 0. */
int KP_KPAPI_1_TranslateController(KPAPIInstance instance, int32_t controlIndex, double state, char* text,
                                   int32_t length);
int KP_KPAPI_1_GetResource(KPAPIInstance instance, uint32_t type, uint32_t id, KPAPIMemObject* data);
int KP_KPAPI_1_GetPageTableResource(KPAPIInstance instance, KPAPIMemObject* data, intptr_t value1, intptr_t value2);
int KP_KPAPI_1_TextCommand(KPAPIInstance instance, const char* command, intptr_t value);
int KP_KPAPI_1_TextCommandWithReply(KPAPIInstance instance, const char* command, KPAPIMemObject* reply,
                                    intptr_t value);
int KP_KPAPI_1_GetPluginDLLRef(KPAPIInstance instance, void** module);
/* GetPluginValueStr: out always holds a terminated text (size > 0). */
int KP_KPAPI_1_GetPluginValueStr(KPAPIInstance instance, const char* key, char* out, uint32_t size);
int KP_KPAPI_1_SetPluginValueStr(KPAPIInstance instance, const char* key, const char* value);

/* Plug-in information by selector [the instance's thread]. GetPluginInfo_KCFixedString's
 * out holds 256 bytes. */
int KP_KPAPI_1_GetPluginInfo_bool(KPAPIInstance instance, uint32_t selector, uint8_t* value, intptr_t extra);
int KP_KPAPI_1_GetPluginInfo_int32_t(KPAPIInstance instance, uint32_t selector, int32_t* value, intptr_t extra);
int KP_KPAPI_1_GetPluginInfo_uint32_t(KPAPIInstance instance, uint32_t selector, uint32_t* value, intptr_t extra);
int KP_KPAPI_1_GetPluginInfo_size_t(KPAPIInstance instance, uint32_t selector, uint64_t* value, intptr_t extra);
int KP_KPAPI_1_GetPluginInfo_double(KPAPIInstance instance, uint32_t selector, double* value, intptr_t extra);
int KP_KPAPI_1_GetPluginInfo_KCFixedString(KPAPIInstance instance, uint32_t selector, char* out, intptr_t extra);
int KP_KPAPI_1_GetPluginInfo_KCStMemObj(KPAPIInstance instance, uint32_t selector, KPAPIMemObject* out,
                                        intptr_t extra);
int KP_KPAPI_1_GetPluginInfo_struct(KPAPIInstance instance, uint32_t selector, void* record, intptr_t extra);
int KP_KPAPI_1_SetPluginInfo_bool(KPAPIInstance instance, uint32_t selector, uint8_t value, intptr_t extra);
int KP_KPAPI_1_SetPluginInfo_int32_t(KPAPIInstance instance, uint32_t selector, int32_t value, intptr_t extra);
int KP_KPAPI_1_SetPluginInfo_uint32_t(KPAPIInstance instance, uint32_t selector, uint32_t value, intptr_t extra);
int KP_KPAPI_1_SetPluginInfo_size_t(KPAPIInstance instance, uint32_t selector, uint64_t value, intptr_t extra);
int KP_KPAPI_1_SetPluginInfo_c_str(KPAPIInstance instance, uint32_t selector, const char* value, intptr_t extra);
int KP_KPAPI_1_SetPluginInfo_struct(KPAPIInstance instance, uint32_t selector, const void* data, intptr_t extra);

/* GUI, views, idle and input [the host's user-interface thread of the instance; the
 * callback's selectors may arrive on the shell's render threads]. */
int KP_KPAPI_1_CreateGUI(KPAPIInstance instance);
int KP_KPAPI_1_DisposeGUI(KPAPIInstance instance);
int KP_KPAPI_1_InitGUI(KPAPIInstance instance);
int KP_KPAPI_1_DoIdle(KPAPIInstance instance, intptr_t value1, intptr_t value2);
int KP_KPAPI_1_GetDrawInstructions(KPAPIInstance instance, KPAPIMemObject* out, intptr_t value1, intptr_t value2);
int KP_KPAPI_1_GetDrawInstructionsForControl(KPAPIInstance instance, int32_t controlIndex, KPAPIMemObject* out);
int KP_KPAPI_1_GetGraphDataAsGraphicStream(KPAPIInstance instance, KPAPIMemObject* out, intptr_t value1,
                                           intptr_t value2);
int KP_KPAPI_1_GetGraphDataAsGraphicStreamForControl(KPAPIInstance instance, int32_t controlIndex,
                                                     KPAPIMemObject* out, intptr_t value);
int KP_KPAPI_1_ActivateWindow(KPAPIInstance instance, const KPAPIWindowRecord* window);
int KP_KPAPI_1_DeactivateWindow(KPAPIInstance instance);
int KP_KPAPI_1_GetViewRect(KPAPIInstance instance, uint64_t* rect, intptr_t ignored, intptr_t value);
int KP_KPAPI_1_DoMouseDown(KPAPIInstance instance, KPAPIEventRecord* event);
int KP_KPAPI_1_DoMouseMove(KPAPIInstance instance, const KPAPIEventRecord* event);
int KP_KPAPI_1_DoMouseUp(KPAPIInstance instance, const KPAPIEventRecord* event);
int KP_KPAPI_1_DoMouseWheel(KPAPIInstance instance, const KPAPIEventRecord* event);
int KP_KPAPI_1_DoKeyDown(KPAPIInstance instance, const KPAPIEventRecord* event, intptr_t value);
int KP_KPAPI_1_DoKeyUp(KPAPIInstance instance, const KPAPIEventRecord* event, intptr_t value);
int KP_KPAPI_1_DoTouch(KPAPIInstance instance, const KPAPITouchRecord* touch, intptr_t value1, intptr_t value2);

#ifdef __cplusplus
}
#endif
#endif
