// tests/shell/dsp/CLevelCaptureEngine_test.cpp: commands and states, capture with and
// without conversion, fixed and continuous lengths, analysis windows, the level correction
// and the start after a stop while the audio thread runs.
#include "shell/dsp/CLevelCaptureEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "SignalTools.h"

using namespace kvKorvel;

namespace {

// One engine with its capture ring and a request; blocks of caller audio are fed through
// Feed(), which builds the descriptors.
struct Rig {
    CLevelCaptureEngine engine;
    std::vector<int16_t> ring;
    SLevelCaptureParams request;
    SCaptureTransport transport;

    explicit Rig(int inputRate = 48000, int captureRate = 48000, int channels = 1, int length = 48000,
                 int ringSize = 1 << 17) : ring(static_cast<size_t>(ringSize), 0) {
        InitParams(request);
        request.captureRing = ring.data();
        request.captureRingSize = ringSize;
        request.inputRate = inputRate;
        request.captureRate = captureRate;
        request.channels = channels;
        request.captureLength = length;
    }
    int Send(int command) {
        request.command = command;
        return engine.Command(request);
    }
    int State() const { return engine.Params().state.load(); }
    // Frames of `channels` channels as separate arrays; the analysis sees the first nA.
    void Feed(std::vector<std::vector<float>>& channels, int at, int n, int nA = 1) {
        SChannelDesc d[8];
        for (size_t c = 0; c < channels.size(); ++c) d[c] = {channels[c].data() + at, 1};
        engine.Process(d, nA, n, d, static_cast<int>(channels.size()), &transport);
        transport.position += n;
    }
    void FeedAll(std::vector<std::vector<float>>& channels, int block, int nA = 1) {
        const int n = static_cast<int>(channels[0].size());
        for (int at = 0; at < n; at += block) Feed(channels, at, std::min(block, n - at), nA);
    }
    std::vector<int16_t> Captured() const {
        return {ring.begin(), ring.begin() + engine.Params().captureWriteIndex.load()};
    }
};

std::vector<std::vector<float>> Mono(std::vector<float> v) { return {std::move(v)}; }

}  // namespace

TEST(CLevelCaptureEngine, FreshEngineIsIdle) {
    Rig rig;
    EXPECT_EQ(rig.Send(4), 0);
    EXPECT_EQ(rig.engine.Params().levelCorrection.load(), -999.0f);
    EXPECT_EQ(rig.engine.GetConverter(), nullptr);
    EXPECT_EQ(rig.engine.GetAnalyzer1().GetAttack(), CLevelAnalyzer(32000.0).GetAttack());
    EXPECT_EQ(rig.engine.GetAnalyzer2().GetRelease(), CLevelAnalyzer(32000.0).GetRelease());
    EXPECT_EQ(rig.engine.Params().bestSlotA.load(), -1);
}

// Commands and processing calls in sequence: each row's answer and the state after it.
TEST(CLevelCaptureEngine, CommandsAndStates) {
    enum Kind { Cmd, Proc, ProcFlag };
    struct Step { Kind kind; int value; int answer; int state; };
    struct Scenario { const char* name; int inputRate, captureRate, channels, length, options; std::vector<Step> steps; };
    const Scenario scenarios[] = {
        {"start, capture, stop, start again", 48000, 48000, 1, -4800, 0,
         {{Cmd, 1, 0, 1}, {Cmd, 1, 1, 1}, {Proc, 0, 0, 3}, {Cmd, 1, 3, 3}, {Cmd, 6, 6, 6}, {Proc, 0, 0, 6},
          {Cmd, 4, 6, 6}, {Cmd, 1, 0, 1}, {Proc, 0, 0, 3}}},
        {"waits for the transport's start flag", 48000, 48000, 1, -4800, 1,
         {{Cmd, 1, 0, 1}, {Proc, 0, 0, 2}, {Proc, 0, 0, 2}, {ProcFlag, 0, 0, 3}, {Proc, 0, 0, 3}}},
        {"finish ends a capture", 48000, 44100, 2, -4800, 0,
         {{Cmd, 1, 0, 1}, {Proc, 0, 0, 3}, {Cmd, 0, 0, 3}, {Proc, 0, 0, 0}, {Proc, 0, 0, 0}, {Cmd, 1, 0, 1}}},
        {"a query after the finish cancels it", 48000, 48000, 1, -4800, 0,
         {{Cmd, 1, 0, 1}, {Proc, 0, 0, 3}, {Cmd, 0, 0, 3}, {Cmd, 4, 3, 3}, {Proc, 0, 0, 3}}},
        {"fixed length reached", 48000, 48000, 1, 1500, 0,
         {{Cmd, 1, 0, 1}, {Proc, 0, 0, 3}, {Proc, 0, 0, 0}, {Cmd, 4, 0, 0}, {Cmd, 1, 0, 1}}},
        {"set-up the converter cannot hold", 192000, 8000, 1, -4800, 0,
         {{Cmd, 1, 5, 5}, {Cmd, 4, 5, 5}, {Cmd, 1, 5, 5}, {Proc, 0, 0, 5}, {Cmd, 0, 0, 5}, {Proc, 0, 0, 0}}},
        {"failed start left by a stop", 48000, 48000, 9, -4800, 0,
         {{Cmd, 1, 5, 5}, {Cmd, 6, 6, 6}, {Cmd, 1, 5, 5}}},
        {"other commands are only recorded", 48000, 48000, 1, -4800, 0,
         {{Cmd, 9, 9, 0}, {Proc, 0, 0, 0}, {Cmd, 1, 0, 1}, {Cmd, 7, 7, 1}, {Proc, 0, 0, 3}}},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        Rig rig(s.inputRate, s.captureRate, s.channels, s.length);
        rig.request.options = s.options;
        auto audio = std::vector<std::vector<float>>(2, std::vector<float>(1000, 0.25f));
        for (size_t i = 0; i < s.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& st = s.steps[i];
            if (st.kind == Cmd) {
                EXPECT_EQ(rig.Send(st.value), st.answer);
            } else {
                rig.transport.flags = st.kind == ProcFlag ? 2 : 0;
                rig.Feed(audio, 0, 1000);
            }
            EXPECT_EQ(rig.State(), st.state);
            EXPECT_EQ(rig.engine.Params().busy.load(), 0);
        }
    }
    // A start without a capture ring answers 1 and changes nothing.
    Rig rig;
    rig.request.captureRing = nullptr;
    EXPECT_EQ(rig.Send(1), 1);
    EXPECT_EQ(rig.State(), 0);
    // A failed start reports command 5 and keeps no converter.
    Rig failed(192000, 8000, 1, -4800);
    EXPECT_EQ(failed.Send(1), 5);
    EXPECT_EQ(failed.engine.Params().command.load(), 5);
    EXPECT_EQ(failed.engine.GetConverter(), nullptr);
}

TEST(CLevelCaptureEngine, EqualRatesCaptureScaledClampedTruncated) {
    const std::vector<float> values = {0.25f, -0.3f, 1.0f, -1.0f, 1.5f, -2.0f, 0.0001f, -0.0001f, 63.9f / 32768};
    const std::vector<int16_t> expected = {8192, -9830, 32767, -32768, 32767, -32768, 3, -3, 63};
    Rig rig(48000, 48000, 2, 1000);
    ASSERT_EQ(rig.Send(1), 0);
    EXPECT_EQ(rig.engine.GetConverter(), nullptr);
    auto audio = std::vector<std::vector<float>>{values, std::vector<float>(values.size(), 0.5f)};
    rig.FeedAll(audio, 4);
    const auto captured = rig.Captured();
    ASSERT_EQ(captured.size(), 2 * values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(captured[2 * i], expected[i]) << values[i];
        EXPECT_EQ(captured[2 * i + 1], 16384);
    }
    EXPECT_EQ(rig.engine.Params().peak.load(), 2.0f);

    // Channels that the caller does not hand over are captured as silence.
    Rig missing(48000, 48000, 2, 1000);
    ASSERT_EQ(missing.Send(1), 0);
    auto one = Mono(std::vector<float>(10, 0.5f));
    missing.FeedAll(one, 10);
    const auto m = missing.Captured();
    ASSERT_EQ(m.size(), 20u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(m[2 * i], 16384);
        EXPECT_EQ(m[2 * i + 1], 0);
    }
}

TEST(CLevelCaptureEngine, ConvertsWithTheIntegerRatioConverterAlignedToTheTransport) {
    const int n = 20000;
    auto audio = Mono(dsptest::Sine(n, 997, 48000, 0.5));
    Rig rig(48000, 44100, 1, n);
    rig.transport.position = 123457;
    ASSERT_EQ(rig.Send(1), 0);
    const KCOnTheFlySRCInt* conv = rig.engine.GetConverter();
    ASSERT_NE(conv, nullptr);
    EXPECT_EQ(conv->GetQuality(), 3);
    EXPECT_EQ(conv->GetWindowType(), 3);
    EXPECT_EQ(conv->GetKaiserBeta(), 8.555504641634386);
    rig.Feed(audio, 0, 512);
    EXPECT_EQ(rig.engine.Params().startPosition.load(), 123457);
    EXPECT_EQ(rig.transport.position - 512, 123457 & (48000 - 1));  // written back, masked
    for (int at = 512; at < n; at += 512) rig.Feed(audio, at, std::min(512, n - at));

    // The same frames through a converter of our own, aligned the same way.
    KCOnTheFlySRCInt ref(static_cast<uint8_t>(1));
    ASSERT_EQ(ref.Setup(48000, 44100, 3, 1), 0);
    ref.AlignToInputPosition(123457);
    std::vector<int16_t> expected(1 << 17);
    int widx = 0, produced = 0;
    double peak = 0;
    SChannelDesc d{audio[0].data(), 1};
    ref.ProcessToInt16(&d, n, expected.data(), widx, (1 << 17) - 1, produced, peak);
    expected.resize(static_cast<size_t>(widx));
    EXPECT_EQ(rig.Captured(), expected);
    EXPECT_EQ(rig.State(), 0);
    EXPECT_EQ(rig.engine.Params().framesCaptured.load(), n);
}

TEST(CLevelCaptureEngine, FixedLengthStopsAtTheLastFrame) {
    Rig rig(48000, 48000, 1, 48000);
    ASSERT_EQ(rig.Send(1), 0);
    auto audio = Mono(std::vector<float>(7000, 0.5f));
    for (int b = 0; b < 7; ++b) rig.Feed(audio, 0, 7000);
    EXPECT_EQ(rig.State(), 0);
    EXPECT_EQ(rig.engine.Params().framesCaptured.load(), 48000);
    EXPECT_EQ(rig.engine.Params().captureWriteIndex.load(), 48000);
    EXPECT_EQ(rig.engine.Params().captureRing.load(), nullptr);
    EXPECT_EQ(rig.ring[47999], 16384);
    EXPECT_EQ(rig.ring[48000], 0);
    rig.Feed(audio, 0, 7000);  // nothing more is written
    EXPECT_EQ(rig.ring[48000], 0);
    EXPECT_EQ(rig.engine.Params().captureWriteIndex.load(), 48000);
}

TEST(CLevelCaptureEngine, WaitsForASignal) {
    Rig rig(48000, 48000, 1, -4800);
    rig.request.options = 2;
    ASSERT_EQ(rig.Send(1), 0);
    auto quiet = Mono(std::vector<float>(100, 63.0f / 32768));  // 0 ... 63 is no signal
    rig.Feed(quiet, 0, 100);
    rig.Feed(quiet, 0, 100);
    EXPECT_EQ(rig.engine.Params().captureWriteIndex.load(), 0);
    EXPECT_EQ(rig.engine.Params().framesCaptured.load(), 0);
    auto loud = Mono(std::vector<float>(100, 0.5f));
    rig.Feed(loud, 0, 100);
    EXPECT_EQ(rig.engine.Params().captureWriteIndex.load(), 100);
    rig.Feed(quiet, 0, 100);  // once started, quiet blocks are captured
    EXPECT_EQ(rig.engine.Params().captureWriteIndex.load(), 200);
    EXPECT_EQ(rig.engine.Params().signalBlocks.load(), 1);
}

TEST(CLevelCaptureEngine, SnapshotsEveryQuarterSecond) {
    Rig rig(48000, 48000, 1, -48000);
    ASSERT_EQ(rig.Send(1), 0);
    auto audio = Mono(std::vector<float>(1000, 0.5f));
    for (int b = 0; b < 12; ++b) rig.Feed(audio, 0, 1000);
    EXPECT_EQ(rig.engine.GetAnalyzer1().GetSnapshots().size(), 0u);  // 12000 frames: not more than a quarter
    rig.Feed(audio, 0, 1000);
    EXPECT_EQ(rig.engine.GetAnalyzer1().GetSnapshots().size(), 1u);
    for (int b = 0; b < 12; ++b) rig.Feed(audio, 0, 1000);
    EXPECT_EQ(rig.engine.GetAnalyzer1().GetSnapshots().size(), 1u);
    rig.Feed(audio, 0, 1000);
    EXPECT_EQ(rig.engine.GetAnalyzer1().GetSnapshots().size(), 2u);
}

// Windows of 4800 frames start every 3600 frames: the one ending at 4800 frames is window
// 0, the one ending at 8400 window 1. A burst of alternating samples inside frames 3600 to
// 8400 makes window 1 the most varied; noise added to the caller's samples does not count.
TEST(CLevelCaptureEngine, ContinuousWindowsAndNoise) {
    for (float noise : {0.0f, 1e-9f}) {
        SCOPED_TRACE(noise);
        Rig rig(48000, 48000, 1, -4800);
        rig.request.noiseScale = noise;
        ASSERT_EQ(rig.Send(1), 0);
        std::vector<float> x(14400, 0.0f);
        for (int i = 3600; i < 8400; ++i) x[static_cast<size_t>(i)] = (i % 2) ? 0.5f : -0.5f;
        auto audio = Mono(x);
        rig.FeedAll(audio, 1200);
        EXPECT_EQ(rig.engine.Params().bestWindow.load(), 1);
        EXPECT_NEAR(rig.engine.Params().bestDeviation.load(), 0.5, 1e-3);
        if (noise == 0.0f) {
            EXPECT_EQ(audio[0], x);  // unchanged
        } else {
            EXPECT_NE(audio[0], x);
        }
        // The capture happened before the noise.
        const auto captured = rig.Captured();
        ASSERT_EQ(captured.size(), x.size());
        EXPECT_EQ(captured[3601], 16384);
        EXPECT_EQ(captured[0], 0);
    }
}

// The analysis buffer keeps the most varied stretch of two quarter slots and never writes
// over it: a sine in frames 2000 to 3999 of quiet audio, quarter slots of 1000 frames.
TEST(CLevelCaptureEngine, AnalysisBufferKeepsTheMostVariedStretch) {
    Rig rig(48000, 48000, 1, -48000);
    std::vector<float> buffer(4000, -9.0f);
    rig.request.analysisBuffer = buffer.data();
    rig.request.analysisBufferSize = 4000;
    ASSERT_EQ(rig.Send(1), 0);
    std::vector<float> x(8000, 0.1f);
    for (int i = 2000; i < 4000; ++i) x[static_cast<size_t>(i)] = static_cast<float>(0.8 * std::sin(i * 0.05));
    auto audio = Mono(x);
    rig.FeedAll(audio, 500);
    const int a = rig.engine.Params().bestSlotA.load();
    const int b = rig.engine.Params().bestSlotB.load();
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(buffer[static_cast<size_t>(a * 1000 + i)], x[static_cast<size_t>(2000 + i)]) << i;
        ASSERT_EQ(buffer[static_cast<size_t>(b * 1000 + i)], x[static_cast<size_t>(3000 + i)]) << i;
    }
}

// An analysis buffer too small for one frame per quarter slot, or no channels to lay it
// out for, gives no analysis windows (and no endless loop); the capture goes on.
TEST(CLevelCaptureEngine, NoRoomOrNoChannelsGivesNoAnalysis) {
    struct Case { const char* name; int bufferSize, channels, nA; };
    for (const Case c : {Case{"three floats for one channel", 3, 1, 1}, Case{"seven floats for two channels", 7, 2, 2},
                         Case{"no channels at all", 64, 0, 0}}) {
        SCOPED_TRACE(c.name);
        Rig rig(48000, 48000, c.channels, 4000);
        std::vector<float> buffer(static_cast<size_t>(c.bufferSize) + 1, -9.0f);
        rig.request.analysisBuffer = buffer.data();
        rig.request.analysisBufferSize = c.bufferSize;
        ASSERT_EQ(rig.Send(1), 0);
        auto audio = std::vector<std::vector<float>>(static_cast<size_t>(std::max(c.channels, 1)),
                                                     std::vector<float>(1000, 0.5f));
        SChannelDesc d[2] = {{audio[0].data(), 1}, {audio.back().data(), 1}};
        for (int b = 0; b < 4; ++b) rig.engine.Process(d, c.nA, 1000, d, c.channels, &rig.transport);
        EXPECT_EQ(rig.State(), 0);
        EXPECT_EQ(rig.engine.Params().framesCaptured.load(), 4000);
        EXPECT_EQ(rig.engine.Params().bestSlotA.load(), -1);
        EXPECT_EQ(rig.engine.Params().bestSlotB.load(), -1);
        EXPECT_EQ(buffer, std::vector<float>(buffer.size(), -9.0f));
    }
}

// A capture with an analysis buffer but no size after one with a laid-out buffer: the
// earlier layout is not used with the new buffer.
TEST(CLevelCaptureEngine, AnalysisLayoutDoesNotOutliveItsCapture) {
    Rig rig(48000, 48000, 1, 4000);
    std::vector<float> big(4000, 0.0f);
    rig.request.analysisBuffer = big.data();
    rig.request.analysisBufferSize = 4000;
    ASSERT_EQ(rig.Send(1), 0);
    auto audio = Mono(std::vector<float>(1000, 0.5f));
    for (int b = 0; b < 4; ++b) rig.Feed(audio, 0, 1000);
    ASSERT_EQ(rig.State(), 0);
    std::vector<float> small(1, -9.0f);
    rig.request.analysisBuffer = small.data();
    rig.request.analysisBufferSize = 0;
    ASSERT_EQ(rig.Send(1), 0);
    for (int b = 0; b < 4; ++b) rig.Feed(audio, 0, 1000);
    EXPECT_EQ(small[0], -9.0f);
    EXPECT_GT(rig.engine.GetAnalyzer1().GetEnvelope(), 0.4);  // the envelope is still followed
}

// Steady sines: the envelope settles on the amplitude, so the correction is the gain that
// brings the amplitude to -18 dB full scale.
TEST(CLevelCaptureEngine, LevelCorrectionOfSteadySines) {
    for (double amplitude : {0.5, 0.1, 0.02}) {
        SCOPED_TRACE(amplitude);
        Rig rig(48000, 44100, 1, -48000);
        ASSERT_EQ(rig.Send(1), 0);
        auto audio = Mono(dsptest::Sine(48000 * 3, 997, 48000, amplitude));
        rig.FeedAll(audio, 480);
        EXPECT_EQ(rig.engine.Params().levelCorrection.load(), -999.0f);
        rig.Send(0);
        rig.Feed(audio, 0, 480);
        EXPECT_EQ(rig.State(), 0);
        EXPECT_NEAR(rig.engine.Params().levelCorrection.load(), -18.0 - 20 * std::log10(amplitude), 0.1);
    }
    // Silence: no snapshot above 0.001, no measurement.
    Rig quiet(48000, 48000, 1, -48000);
    ASSERT_EQ(quiet.Send(1), 0);
    auto silence = Mono(std::vector<float>(48000, 0.0f));
    quiet.FeedAll(silence, 480);
    quiet.Send(0);
    quiet.Feed(silence, 0, 480);
    EXPECT_EQ(quiet.engine.Params().levelCorrection.load(), -999.0f);
}

TEST(CLevelCaptureEngine, CaptureDoesNotDependOnTheBlockSplit) {
    const int n = 30000;
    std::vector<float> l = dsptest::Sine(n, 440, 48000, 0.6), r = dsptest::Sine(n, 3000, 48000, 0.3);
    for (int captureRate : {48000, 44100, 96000}) {
        SCOPED_TRACE(captureRate);
        std::vector<std::vector<int16_t>> results;
        std::vector<float> peaks;
        for (int block : {1, 64, 441, 4096, n}) {
            Rig rig(48000, captureRate, 2, n);
            ASSERT_EQ(rig.Send(1), 0);
            auto audio = std::vector<std::vector<float>>{l, r};
            rig.FeedAll(audio, block);
            results.push_back(rig.Captured());
            peaks.push_back(rig.engine.Params().peak.load());
        }
        for (size_t i = 1; i < results.size(); ++i) {
            EXPECT_EQ(results[i], results[0]) << i;
            EXPECT_EQ(peaks[i], peaks[0]);
        }
    }
}

TEST(CLevelCaptureEngine, AnalyseOnlyAndCaptureToInt16) {
    Rig rig(48000, 48000, 1, 100);
    auto audio = Mono(std::vector<float>(500, 0.5f));
    SChannelDesc d{audio[0].data(), 1};
    rig.engine.AnalyseOnly(&d, 1, 500);  // not capturing: nothing
    EXPECT_EQ(rig.engine.GetAnalyzer1().GetEnvelope(), 0.0);
    ASSERT_EQ(rig.Send(1), 0);
    rig.Feed(audio, 0, 40);
    const double before = rig.engine.GetAnalyzer1().GetEnvelope();
    rig.engine.AnalyseOnly(&d, 1, 500);  // clamped to the 60 frames left
    CLevelAnalyzer ref(48000.0);
    const double half = 0.5;
    double e = 0;
    for (int i = 0; i < 100; ++i) e = ref.UpdateEnvelope(&half, 1);
    EXPECT_GT(rig.engine.GetAnalyzer1().GetEnvelope(), before);
    EXPECT_DOUBLE_EQ(rig.engine.GetAnalyzer1().GetEnvelope(), e);
    EXPECT_EQ(rig.engine.Params().framesCaptured.load(), 40);  // no bookkeeping

    std::vector<int16_t> ring(8, 0);
    int widx = 6, produced = 0;
    double peak = 0;
    float samples[3] = {-1.0f / 32768, 0.5f, 64.0f / 32768};
    SChannelDesc c{samples, 1};
    EXPECT_TRUE(rig.engine.CaptureToInt16(&c, 3, ring.data(), widx, 7, produced, peak));
    EXPECT_EQ(produced, 3);
    EXPECT_EQ(widx, 1);
    EXPECT_EQ(ring[6], -1);
    EXPECT_EQ(ring[7], 16384);
    EXPECT_EQ(ring[0], 64);
    EXPECT_EQ(peak, 0.5);
}

// Stops and starts from the control thread while the audio thread processes blocks: a start
// waits until no processing call is inside the engine before it deletes or sets up the
// converter (the address sanitizer build would report a use after free otherwise).
TEST(CLevelCaptureEngine, StartAfterStopWhileProcessing) {
    Rig rig(48000, 44100, 2, -4800);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> l(256, 0.25f), r(256, -0.25f);
        SChannelDesc d[2] = {{l.data(), 1}, {r.data(), 1}};
        SCaptureTransport t;
        while (!done.load()) {
            rig.engine.Process(d, 2, 256, d, 2, &t);
            t.position += 256;
        }
    });
    const int rates[] = {44100, 48000, 32000, 96000};
    for (int i = 0; i < 400; ++i) {
        rig.Send(6);
        rig.request.captureRate = rates[i % 4];
        const int answer = rig.Send(1);
        EXPECT_TRUE(answer == 0) << answer;
        while (rig.State() == 1) std::this_thread::yield();  // processed at least once
    }
    done.store(true);
    audio.join();
    EXPECT_EQ(rig.State(), 3);
    EXPECT_GT(rig.engine.Params().captureWriteIndex.load(), 0);
}
