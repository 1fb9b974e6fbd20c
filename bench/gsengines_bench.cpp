// bench/gsengines_bench.cpp: one frame of a 1,000-record graphic stream drawn by the
// fixed-function engine and by the shader engine into a headless 800 x 600 view on Mesa's
// llvmpipe (EGL, surfaceless), each frame finished with glFinish; and the share of the
// frame that the walk itself takes (the same stream walked by an engine that draws nothing).
//
//     ./build/bench/gsengines_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h"
#include "platform/GL.h"
#include "platform/Modules.h"
#include "shell/graphics/KCGraphicStreamEngineOpenGL.h"
#include "shell/graphics/KCGraphicStreamEngineOpenGL4.h"
#include "shell/graphics/KCGraphicStreamWriter.h"
#include "shell/graphics/KCOpenGLMaster.h"

namespace {

using namespace kvKorvel;
using namespace kvKorvel::kvGS;
using Master = kvOGL::Config::KCOpenGLMaster;

// View size, used again for the viewport and the projection.
constexpr int kWidth = 800, kHeight = 600;
// The record count each walk must report, or the run fails.
constexpr uint64_t kRecords = 1000;

// 4 rectangles (8 records), then 99 frames of 10 records (frame, clip rectangle, a filled
// polygon and a line strip with their points, an oval, a triangle fan with its points, end),
// inside BeginStream and EndStream: 1,000 records.
const Utils::KCStMemObj& Stream() {
    // Built on the first call and returned as is after that: a non-empty buffer means the stream
    // is already written.
    static Utils::KCStMemObj memory;
    if (memory.GetPtrSize() != 0) return memory;
    KCGraphicStreamWriter w(&memory);
    KCStGSStreamStructWriter stream(w, GSMakeBeginStream(0, 0, kWidth, kHeight, "bench"));
    // Four bars in colours 0xFF202020 + i, each 10 units tall, at 20-unit steps across the
    // 800-wide view.
    for (short i = 0; i < 4; ++i) w.WriteFillRect(0xFF202020u + i, {static_cast<short>(i * 20), 0, static_cast<short>(i * 20 + 10), 800}, false);
    const GSDrawOvalRecord oval{{eGSDrawOval, 48}, 360, 0, 1, 0, 30, 5, 30, 20, 32, 0xFF3366CCu};
    const int16_t fan[8] = {60, 0, 90, 0, 90, 30, 60, 30};
    for (int i = 0; i < 99; ++i) {
        // A grid of 11 columns 70 apart and 9 rows 55 apart from y = 80: i = 12 gives x = 70, y =
        // 135, and the last row spans 520 to 570, within 600.
        const int x = (i % 11) * 70, y = 80 + (i / 11) * 55;
        // The frame is given as y, x, y + 50, x + 68, the same order the clip and viewport
        // rectangles use.
        KCStGSFrameStructWriter frame(w, y, x, y + 50, x + 68);
        w.WriteClipRect(KURect<short>(0, 0, 50, 68));
        w.WriteFillRect(0xFF996633u, KURect<short>(0, 0, 25, 30), true);
        w.WriteLine(0xFF000000u, {0, 40}, {60, 45}, 2.0f, true, 0xFFFF);
        w.WriteRecord48(&oval);
        // Eight int16 values for the fan, written just before the vertices record that uses them.
        w.WriteDataInline(eGSTagPoint2D, fan, 8);
        const GSVerticesRecord v{{eGSDrawVertices, 48}, eGSTriangleFan, 1, 0xFFFF, 0, 0, 0xFF00AA00u, 0, 0, 1, 1, 1};
        w.WriteRecord48(&v);
    }
    return memory;
}

// Draws nothing: what is left is the walk.
class NullEngine : public KCGraphicStreamEngineBase {
public:
    // Every override returns 0 and draws nothing.
    int BeginStream(const GSBeginStreamRecord&) override { return 0; }
    int EndStream(const GSEndRecord&) override { return 0; }
    int BeginFrame(const GSFrameRecord&) override { return 0; }
    int EndFrame(const GSEndRecord&) override { return 0; }
    int RotateFrame(const GSRotateFrameRecord&) override { return 0; }
    int CallDrawCallback(const GSCallbackRecord&) override { return 0; }
    int DrawImage(const GSDrawImageRecord&) override { return 0; }
    int DrawImageMultipleClips(const GSDrawImageMultipleClipsRecord&) override { return 0; }
    int DrawText(const GSDrawTextRecord&) override { return 0; }
    int DrawOval(const GSDrawOvalRecord&) override { return 0; }
    int DrawVertices(const GSVerticesRecord& r) override {
        // The point data is still looked up, so finding a vertex record's data block counts as
        // part of the walk.
        benchmark::DoNotOptimize(FindDataBlock(eGSTagPoint2D));
        benchmark::DoNotOptimize(r.mode);
        return 0;
    }
    int ClipVertices(const GSVerticesRecord&) override { return 0; }
    int ClipRect(const GSClipRectRecord&) override { return 0; }
    int ClipMultipleRects(const GSEndRecord&) override { return 0; }
};

// The view and its context, made once for the whole run under a temporary system root.
struct GL {
    bool ready = false;
    KCGLContext* context = nullptr;
    GL() {
        // A system root under the temp folder, created once for the run.
        static std::filesystem::path root = std::filesystem::temp_directory_path() / "kv_gsengines_bench";
        std::filesystem::create_directories(root);
        // The last argument 0 keeps any KORVEL_SYSTEM_ROOT already set in the environment.
        setenv("KORVEL_SYSTEM_ROOT", root.c_str(), 0);
        // Any failing step returns early and leaves ready false, so both benchmarks then skip.
        if (!kvplat::IsGLAvailable()) return;
        if (PluginViewManager::Initialize(kvplat::GetExecutableModule()) != 0) return;
        if (Master::CreateMaster(0x1F20) != 0) return;
        PluginViewManager::KCViewCreationOptions options;
        options.width = kWidth;
        options.height = kHeight;
        PluginViewManager::KCNativeView* view = nullptr;
        if (PluginViewManager::CreateOpenGLView(&options, &view) != 0) return;
        if (Master::CreateContext(&context, true) != 0 || Master::AttachContextToView(context, view) != 0 ||
            Master::MakeCurrentWithBlending(context) != 0 || Master::InitGLEW() != 0)
            return;
        Master::SetProjection(kWidth, kHeight, kWidth, kHeight, 0, 0);
        ready = true;
    }
};
GL& Context() {
    // A function-local static: the view and context are built on first use and shared by both
    // engines.
    static GL gl;
    return gl;
}

template <typename Engine>
void BM_Frame(benchmark::State& state) {
    if (!Context().ready) {
        state.SkipWithError("no OpenGL context (EGL)");
        return;
    }
    const Utils::KCStMemObj& stream = Stream();
    Engine engine(true);
    engine.SetViewport(KURect<short>(0, 0, kHeight, kWidth));
    NullEngine walkOnly;
    double frameSeconds = 0, walkSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The clear, the walk and glFinish all fall inside the measured span, so the frame time
        // includes the GL's finished rendering.
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const int result = engine.Walk(stream.GetPtr(), stream.GetPtrSize());
        glFinish();
        const auto end = std::chrono::steady_clock::now();
        // A failed walk, or a record count other than 1000, stops the run.
        if (result != 0 || engine.GetRecordsWalked() != kRecords) {
            state.SkipWithError("the stream did not walk as 1,000 records");
            break;
        }
        frameSeconds += std::chrono::duration<double>(end - start).count();
        // The null walk runs with timing paused, so it stays out of the benchmark's own time but
        // is added to walkSeconds.
        state.PauseTiming();
        const auto walkStart = std::chrono::steady_clock::now();
        (void)walkOnly.Walk(stream.GetPtr(), stream.GetPtrSize());
        walkSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - walkStart).count();
        state.ResumeTiming();
    }
    if (frameSeconds > 0) {
        // frame_ms is the mean frame time; walk_share_% is walk time over frame time, e.g. 0.2 ms
        // of walk in a 4 ms frame gives 5 %.
        state.counters["frame_ms"] = benchmark::Counter(frameSeconds * 1000.0 / state.iterations());
        state.counters["walk_share_%"] = benchmark::Counter(100.0 * walkSeconds / frameSeconds);
    }
}

// One template for both engines, reported in milliseconds.
BENCHMARK(BM_Frame<KCGraphicStreamEngineOpenGL>)->Name("Frame1000/fixed-function")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame<KCGraphicStreamEngineOpenGL4>)->Name("Frame1000/shader")->Unit(benchmark::kMillisecond);

}  // namespace
