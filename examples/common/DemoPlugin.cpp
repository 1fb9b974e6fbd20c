// examples/common/DemoPlugin.cpp: instances, call log, host questions and draw
// instructions of the example plug-ins.
#include "examples/common/DemoPlugin.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/graphics/KCGraphicStreamWriter.h"

namespace kvdemo {

namespace {

// Guards gInstances only; each instance's own members are guarded by its own mutex.
std::mutex gRegistryMutex;
// Keyed by the record's address, so one record can hold at most one instance.
std::map<const void*, std::shared_ptr<Instance>> gInstances;  // guarded by gRegistryMutex

// The texts the view draws are identified from frame to frame by their address.
const char* const kParamLabels[kKvDemoParamCount] = {"Gain", "Mix"};

}  // namespace

int CreateInstance(const void* rec, const char* bundle) {
    if (!rec) return kErrNullArgument;
    // Built before the lock is taken, so the engine is created outside the registry's critical
    // section.
    auto instance = std::make_shared<Instance>(bundle);
    if (!instance->engine) return kErrOutOfMemory;
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    // On a duplicate record the new instance is dropped, and the record keeps its first instance.
    return gInstances.emplace(rec, std::move(instance)).second ? 0 : kErrInstanceTwice;
}

std::shared_ptr<Instance> FindInstance(const void* rec) {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    auto it = gInstances.find(rec);
    // Returns a copy of the shared pointer, so the caller keeps the instance alive even if
    // DeleteInstance runs meanwhile.
    return it == gInstances.end() ? nullptr : it->second;
}

int DeleteInstance(const void* rec) {
    std::shared_ptr<Instance> gone;  // freed after the lock is released
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    auto it = gInstances.find(rec);
    if (it == gInstances.end()) return kErrNoInstance;
    // Moving the pointer out leaves the Instance destructor, which frees the engine, to run after
    // the lock.
    gone = std::move(it->second);
    gInstances.erase(it);
    return 0;
}

void Log(const char* bundle, const char* format, ...) {
    char text[1024];
    int n = std::snprintf(text, sizeof text, "%s ", bundle);
    // If the bundle prefix alone fills the 1024-byte buffer, nothing is logged; a long message is
    // cut by vsnprintf instead.
    if (n < 0 || static_cast<size_t>(n) >= sizeof text) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + n, sizeof text - static_cast<size_t>(n), format, args);
    va_end(args);
    KvDemo_Log(text);
}

void ItemList::Release() {
    std::free(begin);
    // Resetting all three pointers makes a second Release free only a null pointer.
    begin = end = capacityEnd = nullptr;
}

Text63::Text63() {
    std::memset(chars, 0, sizeof chars);
    head.begin = chars;
    // One of the 64 chars stays free for the terminator that SetText writes after the last copied
    // character.
    head.capacity = 63;
    head.end = chars;
}

int AskHost(Instance& instance, KPPluginHostCallback callback, void* userData) {
    if (!callback) return kErrNullArgument;

    // Selector 107: a flag byte the host may set.
    uint8_t flag = 0xFF;
    // The flag starts at 0xFF, so the log shows whether it was written before the callback
    // returned.
    const int flagResult = callback(107, userData, reinterpret_cast<intptr_t>(&flag), 0, 0);
    Log(instance.bundle, "callback 107 -> %d byte=%u", flagResult, static_cast<unsigned>(flag));

    // Selector 38: a request with one item; the host answers in the reply.
    CallbackRequest request;
    // The item comes from calloc, so Release's free matches it; its zeroed fields leave only the
    // code set.
    RecordItem* item = static_cast<RecordItem*>(std::calloc(1, sizeof(RecordItem)));
    if (!item) return kErrOutOfMemory;
    item->code = 0x686F7374;  // 'host'
    request.items.begin = item;
    request.items.end = request.items.capacityEnd = item + 1;
    (void)SetText(&request.name.head, "HostName");
    CallbackReply reply;
    const int askResult = callback(38, userData, reinterpret_cast<intptr_t>(&request), 0, reinterpret_cast<intptr_t>(&reply));
    // An empty name is logged and stored when the reply's text has no characters.
    const std::string hostName(reply.name.head.begin ? reply.name.head.begin : "");
    Log(instance.bundle, "callback 38 -> %d reply name=\"%s\" items=%zu", askResult, hostName.c_str(),
        reply.items.size());
    {
        std::lock_guard<std::mutex> lock(instance.mutex);
        instance.values["host_name"] = hostName;
    }
    // Both lists are released even when the callback failed; the reply's list is empty unless the
    // host filled it.
    request.items.Release();
    reply.items.Release();
    return 0;
}

// Width 300 and height 120: DrawInstructions uses right and bottom as the stream's size.
SPluginRect16 ViewRect() { return SPluginRect16{0, 0, 120, 300}; }

int DrawInstructions(Instance& instance, const char* gui, int32_t control, SPluginMemObj* out) {
    namespace gs = kvKorvel::kvGS;
    using Rect = kvKorvel::KURect<short>;
    if (!out) return kErrNullArgument;
    const std::string name = gui && *gui ? gui : "Primary";
    // Control -1 draws the whole view; 0 up to kKvDemoParamCount - 1 draws only that parameter's
    // bar.
    if (name != "Primary" || control < -1 || control >= kKvDemoParamCount) return kErrOutOfRange;

    const SPluginRect16 view = ViewRect();
    gs::KCGraphicStreamWriterWithMemory writer;
    {
        gs::KCStGSStreamStructWriter stream(writer, gs::GSMakeBeginStream(0, 0, view.right, view.bottom, name));
        gs::KCStGSFrameStructWriter frame(writer, view.top, view.left, view.bottom, view.right);
        if (control < 0) {
            writer.WriteFillRect(0xFF302820u, Rect(view.top, view.left, view.bottom, view.right), false);
            writer.WriteFrameRect(0xFFA09080u, Rect(4, 4, 116, 296), 1.0f, 0xFFFF);
            writer.WriteFont("Tahoma", 14, 0xFFFFFFFFu, 0);
            writer.WriteText(instance.bundle, reinterpret_cast<uint64_t>(instance.bundle), gs::eGSAlignLeft,
                             gs::eGSAlignTop);
        }
        for (int32_t p = 0; p < kKvDemoParamCount; ++p) {
            if (control >= 0 && p != control) continue;
            double state = 0.0;
            (void)KvDemo_GetState(instance.engine, static_cast<uint32_t>(p), &state);
            const short top = static_cast<short>(40 + 36 * p);
            // Full bars span 16 to 284: state 0.5 gives 16 + 134 = 150; p = 1 puts the bar at rows
            // 76 to 92.
            const short right = static_cast<short>(16 + state * 268.0);
            writer.WriteFrameRect(0xFF808080u, Rect(top, 16, static_cast<short>(top + 16), 284), 1.0f, 0xFFFF);
            // A state too small to move the edge past 16 draws the frame alone.
            if (right > 16) writer.WriteFillRect(0xFF70C040u, Rect(top, 16, static_cast<short>(top + 16), right), false);
            writer.WriteFont("Tahoma", 10, 0xFFFFFFFFu, 0);
            writer.WriteText(kParamLabels[p], reinterpret_cast<uint64_t>(kParamLabels[p]), gs::eGSAlignLeft,
                             gs::eGSAlignBottom);
        }
    }
    const auto& bytes = writer.Memory();
    return AssignBytes(out, bytes.GetPtr(), static_cast<size_t>(bytes.GetPtrSize()));
}

int AssignBytes(SPluginMemObj* out, const void* data, size_t n) {
    if (!out || (!data && n)) return kErrNullArgument;
    // The block only grows; a smaller n keeps it and its allocated size.
    if (n > out->allocated) {
        void* grown = std::realloc(out->data, n);
        if (!grown) return kErrOutOfMemory;
        out->data = grown;
        out->allocated = n;
    }
    if (n) std::memcpy(out->data, data, n);
    out->size = n;
    return 0;
}

int SetText(SPluginFixedText* text, const std::string& s) {
    if (!text || !text->begin) return kErrNullArgument;
    // A string of 8 characters into capacity 63 copies 8 and sets end to begin + 8; a longer one
    // is cut to capacity characters.
    const size_t n = s.size() < text->capacity ? s.size() : static_cast<size_t>(text->capacity);
    std::memcpy(text->begin, s.data(), n);
    text->begin[n] = 0;
    text->end = text->begin + n;
    return 0;
}

std::string FourCCText(uint32_t code) {
    std::string text;
    // The top byte comes first: 0x686F7374 gives "host". Bytes are kept as they are, even
    // unprintable ones.
    for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((code >> shift) & 0xFF);
    return text;
}

}  // namespace kvdemo
