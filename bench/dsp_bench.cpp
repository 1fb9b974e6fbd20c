// bench/dsp_bench.cpp: throughput of the sample-rate converters and the level analysis,
// beside libsamplerate, soxr and libebur128 (peers only, never used by the shell).
//
// Items are input frames: items_per_second is the converter's throughput in frames per
// second. One iteration converts one second of audio, streamed in blocks of 512 frames.
#include <benchmark/benchmark.h>
#include <ebur128.h>
#include <samplerate.h>
#include <soxr.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "shell/dsp/CLevelAnalyzer.h"
#include "shell/dsp/CLevelCaptureEngine.h"
#include "shell/dsp/KCOnTheFlySRC.h"
#include "shell/dsp/KCOnTheFlySRCInt.h"

using namespace kvKorvel;

namespace {
// Frames per block in every streamed benchmark, so one second splits into blocks of 512: 48000
// frames give 93 full blocks and a last one of 384.
constexpr int kBlock = 512;

// Builds frames × channels interleaved floats in which channel c is a 0.5-amplitude sine at 997 +
// 1000·c Hz sampled at rate, so stereo holds 997 Hz on the left and 1997 Hz on the right; sample
// (i, c) sits at i·channels + c.
std::vector<float> Interleaved(int frames, int channels, int rate) {
    std::vector<float> v(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[static_cast<size_t>(i * channels + c)] =
                static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * (997.0 + 1000 * c) * i / rate));
    return v;
}

// args: input rate, output rate, channels
void Rates(benchmark::internal::Benchmark* b) {
    // Four cases per benchmark: 44100 to 48000 and 48000 to 44100, each in mono and in stereo.
    for (int ch : {1, 2}) {
        b->Args({44100, 48000, ch});
        b->Args({48000, 44100, ch});
    }
}

void SetCounters(benchmark::State& state, int frames) {
    // Items are input frames, so one iteration at 44100 Hz adds 44100 items and items_per_second
    // is frames converted per second.
    state.SetItemsProcessed(state.iterations() * frames);
}

// The on-the-fly converter at quality 1 (the stored Kaiser table), frame by frame.
void BM_KCOnTheFlySRC_Q1(benchmark::State& state) {
    const int in = static_cast<int>(state.range(0)), out = static_cast<int>(state.range(1));
    const int ch = static_cast<int>(state.range(2));
    // One second of input: in frames at the input rate.
    const auto x = Interleaved(in, ch, in);
    KCOnTheFlySRC src(in, out, 1, ch);
    // Room for one second of output plus 1000 spare frames; the bound on w below keeps every write
    // inside y.
    std::vector<float> y(static_cast<size_t>(out + 1000) * ch);
    // src keeps its state from one iteration to the next; only due and w start over for each
    // second.
    for (auto _ : state) {
        int due = 0;
        size_t w = 0;
        for (int i = 0; i < in; ++i) {
            src.PushFrame(&x[static_cast<size_t>(i * ch)]);
            // After each pushed frame, output frames are taken while due is zero and a whole frame
            // still fits in y; ProcessFrame receives due, and due is decremented once per input
            // frame.
            while (due == 0 && w + ch <= y.size()) {
                src.ProcessFrame(due, &y[w]);
                w += static_cast<size_t>(ch);
            }
            --due;
        }
        benchmark::DoNotOptimize(y.data());
    }
    SetCounters(state, in);
}
BENCHMARK(BM_KCOnTheFlySRC_Q1)->Apply(Rates);

// The engine's converter: integer ratio, quality 3, into a 16-bit ring.
void BM_KCOnTheFlySRCInt_Q3_Int16(benchmark::State& state) {
    const int in = static_cast<int>(state.range(0)), out = static_cast<int>(state.range(1));
    const int ch = static_cast<int>(state.range(2));
    const auto x = Interleaved(in, ch, in);
    KCOnTheFlySRCInt src(static_cast<uint8_t>(1));
    // A non-zero Setup result marks the run as failed.
    if (src.Setup(in, out, 3, ch) != 0) state.SkipWithError("set-up failed");
    // A 16-bit ring of 2^18 samples; widx and produced carry over between blocks and iterations,
    // and (1 << 18) - 1, one less than the ring's length, is passed with them.
    std::vector<int16_t> ring(1 << 18);
    int widx = 0, produced = 0;
    for (auto _ : state) {
        for (int at = 0; at < in; at += kBlock) {
            // Two descriptors over the interleaved input with stride ch: the first starts at the
            // block's first sample, the second at its last channel, so stereo gives left and right
            // and mono points both at the same channel.
            SChannelDesc d[2] = {{const_cast<float*>(&x[static_cast<size_t>(at * ch)]), ch},
                                 {const_cast<float*>(&x[static_cast<size_t>(at * ch + ch - 1)]), ch}};
            double peak = 0;
            // The last block is shorter, min(512, in − at): at 44100 Hz that is 44100 − 44032 = 68
            // frames.
            src.ProcessToInt16(d, std::min(kBlock, in - at), ring.data(), widx, (1 << 18) - 1, produced, peak);
        }
        benchmark::DoNotOptimize(ring.data());
    }
    SetCounters(state, in);
}
BENCHMARK(BM_KCOnTheFlySRCInt_Q3_Int16)->Apply(Rates);

void LibSamplerate(benchmark::State& state, int type) {
    const int in = static_cast<int>(state.range(0)), out = static_cast<int>(state.range(1));
    const int ch = static_cast<int>(state.range(2));
    const auto x = Interleaved(in, ch, in);
    int err = 0;
    SRC_STATE* s = src_new(type, ch, &err);
    // Room for 2·512 + 16 frames: at 44100 to 48000 a 512-frame block yields about 557 frames, so
    // each block's output fits and the next block overwrites it.
    std::vector<float> y(static_cast<size_t>(kBlock * 2 + 16) * ch);
    for (auto _ : state) {
        for (int at = 0; at < in; at += kBlock) {
            // Value-initialised, so end_of_input stays 0 and the stream stays open across blocks
            // and iterations.
            SRC_DATA d{};
            d.data_in = &x[static_cast<size_t>(at * ch)];
            d.input_frames = std::min(kBlock, in - at);
            d.data_out = y.data();
            d.output_frames = static_cast<long>(y.size()) / ch;
            // Output over input rate, e.g. 48000 / 44100 ≈ 1.088.
            d.src_ratio = static_cast<double>(out) / in;
            // Only the time of each call is measured; the output in y is not inspected.
            src_process(s, &d);
        }
        benchmark::DoNotOptimize(y.data());
    }
    // Freed after the timed loop, outside the measurement.
    src_delete(s);
    SetCounters(state, in);
}
void BM_libsamplerate_SincMedium(benchmark::State& state) { LibSamplerate(state, SRC_SINC_MEDIUM_QUALITY); }
void BM_libsamplerate_SincBest(benchmark::State& state) { LibSamplerate(state, SRC_SINC_BEST_QUALITY); }
void BM_libsamplerate_SincFastest(benchmark::State& state) { LibSamplerate(state, SRC_SINC_FASTEST); }
BENCHMARK(BM_libsamplerate_SincMedium)->Apply(Rates);
BENCHMARK(BM_libsamplerate_SincBest)->Apply(Rates);
BENCHMARK(BM_libsamplerate_SincFastest)->Apply(Rates);

void Soxr(benchmark::State& state, unsigned long recipe) {
    const int in = static_cast<int>(state.range(0)), out = static_cast<int>(state.range(1));
    const int ch = static_cast<int>(state.range(2));
    const auto x = Interleaved(in, ch, in);
    // Quality spec from the recipe with no extra flags.
    const soxr_quality_spec_t q = soxr_quality_spec(recipe, 0);
    soxr_error_t error = nullptr;
    // A null I/O spec leaves soxr's default sample types; the two rates come from the benchmark
    // arguments.
    soxr_t s = soxr_create(in, out, static_cast<unsigned>(ch), &error, nullptr, &q, nullptr);
    std::vector<float> y(static_cast<size_t>(kBlock * 2 + 16) * ch);
    for (auto _ : state) {
        for (int at = 0; at < in; at += kBlock) {
            size_t idone = 0, odone = 0;
            // Same block walk and reused output buffer as the libsamplerate case; idone and odone
            // are filled per block.
            soxr_process(s, &x[static_cast<size_t>(at * ch)], static_cast<size_t>(std::min(kBlock, in - at)), &idone,
                         y.data(), y.size() / static_cast<size_t>(ch), &odone);
        }
        benchmark::DoNotOptimize(y.data());
    }
    soxr_delete(s);
    SetCounters(state, in);
}
void BM_soxr_HQ(benchmark::State& state) { Soxr(state, SOXR_HQ); }
void BM_soxr_VHQ(benchmark::State& state) { Soxr(state, SOXR_VHQ); }
BENCHMARK(BM_soxr_HQ)->Apply(Rates);
BENCHMARK(BM_soxr_VHQ)->Apply(Rates);

// Level analysis: the sample peak of a stereo stream (the analyser's envelope, which
// takes the frame's largest |value|, against libebur128's sample-peak mode).
void BM_CLevelAnalyzer_Envelope(benchmark::State& state) {
    const auto x = Interleaved(48000, 2, 48000);
    CLevelAnalyzer a(48000.0);
    for (auto _ : state) {
        for (size_t i = 0; i < x.size(); i += 2) {
            // UpdateEnvelope takes doubles, so each stereo float frame is first copied into a
            // two-element double array.
            const double frame[2] = {x[i], x[i + 1]};
            a.UpdateEnvelope(frame, 2);
        }
        // Reading the envelope keeps the 48000 updates from being optimised away.
        benchmark::DoNotOptimize(a.GetEnvelope());
    }
    SetCounters(state, 48000);
}
BENCHMARK(BM_CLevelAnalyzer_Envelope);

void BM_libebur128_SamplePeak(benchmark::State& state) {
    const auto x = Interleaved(48000, 2, 48000);
    ebur128_state* st = ebur128_init(2, 48000, EBUR128_MODE_SAMPLE_PEAK);
    for (auto _ : state) {
        // 48000 stereo frames in blocks of 512; the pointer moves two floats per frame.
        for (size_t at = 0; at < 48000; at += kBlock)
            ebur128_add_frames_float(st, &x[at * 2], std::min<size_t>(kBlock, 48000 - at));
        double peak = 0;
        // Channel 0 only: the sample peak of the left channel.
        ebur128_sample_peak(st, 0, &peak);
        benchmark::DoNotOptimize(peak);
    }
    ebur128_destroy(&st);
    SetCounters(state, 48000);
}
BENCHMARK(BM_libebur128_SamplePeak);

// The engine's own sample peak: the capture at equal rates, which writes the 16-bit
// samples and takes the largest |sample| on the way.
void BM_CLevelCaptureEngine_CaptureToInt16(benchmark::State& state) {
    // Separate left and right buffers, so each descriptor below has stride 1; the sines step 0.13
    // and 0.05 radians per sample, with amplitudes 0.5 and 0.4.
    std::vector<float> l(48000), r(48000);
    for (int i = 0; i < 48000; ++i) {
        l[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(i * 0.13));
        r[static_cast<size_t>(i)] = static_cast<float>(0.4 * std::sin(i * 0.05));
    }
    CLevelCaptureEngine engine;
    std::vector<int16_t> ring(1 << 18);
    SLevelCaptureParams p;
    InitParams(p);
    p.captureRing = ring.data();
    p.captureRingSize = 1 << 18;
    p.inputRate = p.captureRate = 48000;
    p.channels = 2;
    p.command = 1;
    // Command is called only after the ring, its size, the rates, channels and command are all
    // set, so it sees the whole configuration.
    engine.Command(p);
    int widx = 0;
    for (auto _ : state) {
        double peak = 0;
        for (int at = 0; at < 48000; at += kBlock) {
            SChannelDesc d[2] = {{l.data() + at, 1}, {r.data() + at, 1}};
            int produced = 0;
            double blockPeak = 0;
            engine.CaptureToInt16(d, std::min(kBlock, 48000 - at), ring.data(), widx, (1 << 18) - 1, produced, blockPeak);
            // The second's peak is the largest block peak; produced and blockPeak start at zero
            // for each block.
            peak = std::max(peak, blockPeak);
        }
        benchmark::DoNotOptimize(peak);
    }
    SetCounters(state, 48000);
}
BENCHMARK(BM_CLevelCaptureEngine_CaptureToInt16);

// The whole engine in continuous capture of two channels: capture, analysis, statistics.
void BM_CLevelCaptureEngine_Process(benchmark::State& state) {
    // Capture rate from the argument, 48000 or 44100, while the input stays at 48000 Hz, so the
    // second case captures at a rate other than the input's.
    const int captureRate = static_cast<int>(state.range(0));
    std::vector<float> l(48000), r(48000);
    for (int i = 0; i < 48000; ++i) {
        l[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(i * 0.13));
        r[static_cast<size_t>(i)] = static_cast<float>(0.4 * std::sin(i * 0.05));
    }
    std::vector<int16_t> ring(1 << 18);
    // 4 × 4800 × 2 = 38400 floats, passed with that size.
    std::vector<float> analysis(4 * 4800 * 2);
    CLevelCaptureEngine engine;
    SLevelCaptureParams p;
    InitParams(p);
    p.captureRing = ring.data();
    p.captureRingSize = 1 << 18;
    p.analysisBuffer = analysis.data();
    p.analysisBufferSize = static_cast<int32_t>(analysis.size());
    p.inputRate = 48000;
    p.captureRate = captureRate;
    p.channels = 2;
    p.captureLength = -48000;
    p.command = 1;
    engine.Command(p);
    SCaptureTransport t;
    for (auto _ : state) {
        for (int at = 0; at < 48000; at += kBlock) {
            SChannelDesc d[2] = {{l.data() + at, 1}, {r.data() + at, 1}};
            // The same two descriptors are passed as both input and output, two channels each.
            engine.Process(d, 2, std::min(kBlock, 48000 - at), d, 2, &t);
            // The transport position grows by kBlock per call and keeps growing across iterations.
            t.position += kBlock;
        }
    }
    SetCounters(state, 48000);
}
// Two runs: capture at the input rate and at 44100.
BENCHMARK(BM_CLevelCaptureEngine_Process)->Arg(48000)->Arg(44100);
}  // namespace
