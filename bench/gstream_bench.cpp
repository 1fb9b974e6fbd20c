// bench/gstream_bench.cpp: the walk of a 1,000-record graphic stream into a recording engine
// (which draws nothing), beside a plain loop that only steps over the same records.
#include <benchmark/benchmark.h>

#include <cstring>

#include "shell/graphics/KCGraphicStreamWriter.h"
#include "tests/shell/graphics/RecordingEngine.h"

namespace {

using namespace kvgstest;

constexpr uint64_t kRecords = 1000;

// BeginStream, 8 images, 99 frames of 10 records (frame, font, text block, text, points,
// vertices, image, oval, clip, end), EndStream: 1,000 records.
const Utils::KCStMemObj& Stream() {
    static Utils::KCStMemObj memory;
    if (memory.GetPtrSize() != 0) return memory;
    KCGraphicStreamWriter w(&memory);
    KCStGSStreamStructWriter stream(w, GSMakeBeginStream(0, 0, 800, 600, "bench"));
    for (int i = 0; i < 8; ++i) w.WriteImageAt(i, {i * 10, 0}, 0);
    const GSDrawOvalRecord oval{{eGSDrawOval, 48}, 360, 0, 1, 0, 0, 0, 20, 20, 32, kGSDefaultColor};
    for (int i = 0; i < 99; ++i) {
        KCStGSFrameStructWriter frame(w, i, i, i + 40, i + 100);
        w.WriteFont("Tahoma", 12, kGSDefaultColor, 0);
        w.WriteText("Level", static_cast<uint64_t>(i), eGSAlignLeft, eGSAlignTop);
        w.WriteFillRect(0xFF336699, KURect<short>(0, 0, 10, 10), true);
        w.WriteImageAt(100 + i, {5, 5}, 1);
        w.WriteRecord48(&oval);
        w.WriteClipRect(KURect<short>(0, 0, 40, 100));
    }
    return memory;
}

void BM_WalkIntoRecordingEngine(benchmark::State& state) {
    const Utils::KCStMemObj& stream = Stream();
    RecordingEngine engine;
    engine.describeData = false;
    engine.calls.reserve(kRecords);
    for (auto _ : state) {
        engine.calls.clear();
        const int result = engine.Walk(stream.GetPtr(), stream.GetPtrSize());
        if (result != 0 || engine.GetRecordsWalked() != kRecords) {
            state.SkipWithError("the stream did not walk as 1,000 records");
            break;
        }
        benchmark::DoNotOptimize(engine.calls.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
}
BENCHMARK(BM_WalkIntoRecordingEngine);

// The floor: read each record's code and length and step to the next.
void BM_PlainLoopOverRecords(benchmark::State& state) {
    const Utils::KCStMemObj& stream = Stream();
    const uint8_t* bytes = static_cast<const uint8_t*>(stream.GetPtr());
    const uint64_t size = stream.GetPtrSize();
    for (auto _ : state) {
        uint64_t records = 0;
        uint32_t sum = 0;
        for (uint64_t at = 0; at + 8 <= size;) {
            GSRecordHeader h;
            std::memcpy(&h, bytes + at, sizeof h);
            sum += h.code;
            ++records;
            at += static_cast<uint64_t>(h.length);
        }
        benchmark::DoNotOptimize(sum);
        if (records != kRecords) {
            state.SkipWithError("the stream is not 1,000 records");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
}
BENCHMARK(BM_PlainLoopOverRecords);

}  // namespace
