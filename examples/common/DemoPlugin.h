// examples/common/DemoPlugin.h: what both example bundles share: their instances (one per
// SPluginSideInstance the shell hands to KP_CreateInstance), the call log, the questions a
// plug-in asks the host through the shell callback, the view and its draw instructions,
// and helpers that fill the shell's memory objects and texts.
//
// Each bundle compiles this file into its own module, so each keeps its own instances.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "examples/DemoEngine/DemoEngine.h"
#include "shell/binding/KPPluginEntryPoints.h"

namespace kvdemo {

/// Codes of the library's error table that the example plug-ins return.
enum : int {
    kErrNullArgument = -4,       // eExceptionErr: an argument the call needs is null
    kErrInstanceTwice = -17,     // eSomeThingInitailzedTwice: KP_CreateInstance on a live record
    kErrNoInstance = -9,         // eUninitalized: no instance for the record
    kErrOutOfRange = -19,        // eOutOfRangeNumber
    kErrNotANumber = -12,        // eNotANumber
    kErrUnknownKey = -29,        // eValueNotFound: a plug-in value or selector the plug-in lacks
    kErrWrongSize = -30,         // eValueWrongSize
    kErrNotImplemented = -25,    // eNotImplemented: a method the plug-in does not serve
    kErrOutOfMemory = -4009,     // eMemOutOfMemory
};

/// Instance: one plug-in instance.
/// Threads: the shell calls an instance from several threads; mutex guards every member
///          but the engine (which has its own lock) and the constant bundle name.
/// Owner:   the registry of the module, from KP_CreateInstance to KP_DeleteInstance; a
///          call in progress keeps its shared pointer.
struct Instance {
    explicit Instance(const char* bundleName) : bundle(bundleName), engine(KvDemo_New()) {}
    ~Instance() { KvDemo_Free(engine); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const char* const bundle;
    KvDemoEngine* const engine;
    std::mutex mutex;
    KPPluginHostCallback callback = nullptr;  // guarded by mutex
    void* callbackData = nullptr;             // guarded by mutex
    bool guiCreated = false;                  // guarded by mutex
    bool bypass = false;                      // guarded by mutex
    bool mute = false;                        // guarded by mutex
    bool processActive = false;               // guarded by mutex
    int draggedBar = -1;                      // the bar a mouse drag moves; guarded by mutex
    bool specificMethodsAdded = false;        // API3: AddPluginSpecificAPI3Functions came; guarded by mutex
    std::map<std::string, std::string> values;        // plug-in values by key; guarded by mutex
    std::map<std::string, std::string> binaryValues;  // binary plug-in values; guarded by mutex
};

/// CreateInstance: a new instance for rec; kErrInstanceTwice when rec has one already,
/// kErrOutOfMemory when the engine cannot be made.
int CreateInstance(const void* rec, const char* bundle);
/// FindInstance: the instance of rec, or null.
std::shared_ptr<Instance> FindInstance(const void* rec);
/// DeleteInstance: 0, or kErrNoInstance.
int DeleteInstance(const void* rec);

/// Log: one line "<bundle> <text>" in the call log (see KvDemo_Log), printf-formatted.
void Log(const char* bundle, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// AskHost: what a plug-in asks the host while it is connected to the hardware: selector
/// 107 (a byte the shell clears before the host sees it) and selector 38 (a request named
/// "HostName" with one item; the host's reply name is kept as the plug-in value
/// "host_name"). Returns 0, or kErrNullArgument without a callback. Each answer is logged.
int AskHost(Instance& instance, KPPluginHostCallback callback, void* userData);

/// The view: 300 x 120 pixels.
SPluginRect16 ViewRect();
/// DrawInstructions: the graphic stream of the view named gui (null or "" is "Primary"):
/// a background, a frame, the bundle's name and one bar per parameter; with control >= 0
/// only the bar of that control. The stream replaces out's bytes. kErrOutOfRange for an
/// unknown control or GUI name, kErrOutOfMemory when out cannot grow.
int DrawInstructions(Instance& instance, const char* gui, int32_t control, SPluginMemObj* out);

/// AssignBytes: out holds exactly the n bytes at data (its block grown with realloc);
/// kErrOutOfMemory leaves it unchanged.
int AssignBytes(SPluginMemObj* out, const void* data, size_t n);
/// SetText: text := s, cut at its capacity; kErrNullArgument for a null text.
int SetText(SPluginFixedText* text, const std::string& s);

/// FourCCText: the four characters of a code, most significant first.
std::string FourCCText(uint32_t code);

// ---- the records of callback selector 38, as the plug-in fills and reads them ----------

/// RecordItem: one item of a request or reply list (48 bytes).
struct RecordItem {
    uint32_t code;
    uint32_t a, b, c;
    uint64_t d, e;
    uint32_t f, g, h;
    uint32_t padding;
};
static_assert(sizeof(RecordItem) == 48);

/// ItemList: a list of items as three pointers (begin, end, end of storage) whose storage
/// comes from malloc; the shell fills a reply's list the same way.
struct ItemList {
    RecordItem* begin = nullptr;
    RecordItem* end = nullptr;
    RecordItem* capacityEnd = nullptr;
    size_t size() const { return static_cast<size_t>(end - begin); }
    void Release();
};
static_assert(sizeof(ItemList) == 24);

/// Text63: a fixed text of 63 characters: its head, then its characters.
struct Text63 {
    Text63();
    Text63(const Text63&) = delete;
    Text63& operator=(const Text63&) = delete;
    SPluginFixedText head;
    char chars[64];
};
static_assert(sizeof(Text63) == 88);

/// CallbackRequest (136 bytes) and CallbackReply (200 bytes): selector 38's records.
struct CallbackRequest {
    uint64_t value0 = 0;
    uint64_t value1 = 0;
    ItemList items;
    Text63 name;
    uint64_t value2 = 0;
};
static_assert(sizeof(CallbackRequest) == 136);
static_assert(offsetof(CallbackRequest, items) == 16);
static_assert(offsetof(CallbackRequest, name) == 40);
static_assert(offsetof(CallbackRequest, value2) == 128);

struct CallbackReply {
    uint64_t values[10] = {};
    Text63 name;
    uint64_t value = 0;
    ItemList items;
};
static_assert(sizeof(CallbackReply) == 200);
static_assert(offsetof(CallbackReply, name) == 80);
static_assert(offsetof(CallbackReply, value) == 168);
static_assert(offsetof(CallbackReply, items) == 176);

}  // namespace kvdemo
