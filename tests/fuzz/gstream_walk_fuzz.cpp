// tests/fuzz/gstream_walk_fuzz.cpp: libFuzzer target for the walk of graphic streams.
// The input is walked into a recording engine (which draws nothing and opens no resource
// containers) and the recorded calls are described, which reads every data block found.
// Streams are trusted in-process data whose data blocks by pointer and callback records
// carry raw addresses, so those records are first turned into ignored ones.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/shell/graphics/RecordingEngine.h"

using namespace kvgstest;

namespace {

// Steps through the records as the walk does and rewrites the codes that carry addresses.
void NeutraliseAddresses(std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (bytes.size() >= 8 && at <= bytes.size() - 8) {
        uint32_t code;
        int32_t length;
        std::memcpy(&code, &bytes[at], 4);
        std::memcpy(&length, &bytes[at + 4], 4);
        if (code == eGSDataPtr || code == eGSDrawCallback) {
            const uint32_t ignored = eGSIgnoreCommand;
            std::memcpy(&bytes[at], &ignored, 4);
        }
        if (length <= 0 || static_cast<uint64_t>(length) > bytes.size() - at) break;
        at += static_cast<size_t>(length);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Path texts of resources base URLs are mapped below a system root of our own.
    static char root[] = "/tmp/kv-gstream-fuzz-XXXXXX";
    if (mkdtemp(root)) setenv("KORVEL_SYSTEM_ROOT", root, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    NeutraliseAddresses(bytes);
    static RecordingEngine engine;  // one engine for all inputs, as a view keeps its engine
    engine.openContainers = false;
    engine.calls.clear();
    const int result = engine.Walk(bytes.data(), bytes.size());
    if (result != 0 && result != eGSBrokenStream && result != eGSIllegalRecord) std::abort();
    if (engine.GetStateDepth() != 0) std::abort();
    size_t total = 0;
    for (const RecordedCall& call : engine.calls) total += RecordingEngine::Describe(call).size();
    return total == static_cast<size_t>(-1);
}
