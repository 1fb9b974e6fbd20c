// tests/shell/dsp/KCOnTheFlySRC_test.cpp: set-up figures, range, buffers, kernels, block
// conversion and quality of the on-the-fly converter.
#include "shell/dsp/KCOnTheFlySRC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "SignalTools.h"

using namespace kvKorvel;

TEST(KCOnTheFlySRC, SetupFigures) {
    struct Case {
        const char* name;
        int in, out, quality;
        int h, taps, tableSize, r, pending;
        double cutoff, gain;
    };
    const Case cases[] = {
        {"44.1k to 48k q1", 44100, 48000, 1, 55, 111, 56000, 1000, 127, 21050.0 / 22050.0, 21050.0 / 22050.0},
        {"48k to 44.1k q1", 48000, 44100, 1, 109, 219, 110000, 919, 235, 21050.0 / 22050.0,
         21050.0 / 22050.0 * 0.91875},
        {"96k to 48k q3", 96000, 48000, 3, 33, 67, 17408, 256, 83, 0.85, 0.425},
        {"equal 48k q2", 48000, 48000, 2, 16, 33, 17000, 1000, 49, 22000.0 / 24000.0, 22000.0 / 24000.0},
        {"96k to 192k q1", 96000, 192000, 1, 33, 67, 34000, 1000, 83, 32000.0 / 48000.0, 32000.0 / 48000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KCOnTheFlySRC src(c.in, c.out, c.quality, 1);
        ASSERT_EQ(src.GetError(), 0);
        EXPECT_EQ(src.GetHalfLength(), c.h);
        EXPECT_EQ(src.GetTaps(), c.taps);
        EXPECT_EQ(src.GetMargin(), c.h + 16);
        EXPECT_EQ(src.GetSincTableSize(), c.tableSize);
        EXPECT_EQ(src.GetTableStep(), c.r);
        EXPECT_EQ(src.GetPending(), c.pending);
        EXPECT_DOUBLE_EQ(src.GetCutoff(), c.cutoff);
        EXPECT_NEAR(src.GetGain(), c.gain, 1e-15);
        EXPECT_DOUBLE_EQ(src.GetStep(), static_cast<double>(c.in) / c.out);
        EXPECT_EQ(src.GetQuality(), c.quality);
    }
    // The latency of the 44.1 kHz to 48 kHz converter: round((h + 18) x 48000 / 44100).
    std::vector<float> in(10, 0.0f), out(static_cast<size_t>(KCOnTheFlySRC::GetMaxOutputFrames(10, 44100, 48000, 1)));
    int latency = -1;
    EXPECT_EQ(KCOnTheFlySRC::ConvertMonoBuffer(in.data(), out.data(), 10, 44100, 48000, 1, &latency), 0);
    EXPECT_EQ(latency, 79);
}

TEST(KCOnTheFlySRC, ParametersOnlyAndFrameCounts) {
    KCOnTheFlySRC p(48000, 44100, 3);
    EXPECT_EQ(p.GetError(), 0);
    EXPECT_EQ(p.GetSincTable(), nullptr);
    EXPECT_EQ(p.GetRing(), nullptr);
    EXPECT_EQ(p.GetSincTableSize(), (p.GetHalfLength() + 1) * 1000);  // 1000 per frame for every quality
    EXPECT_EQ(p.GetOutputFrameCount(1000), static_cast<int>(std::ceil(44100.0 / 48000.0 * (1000 + 2 * p.GetMargin()))));
    EXPECT_EQ(p.GetInputFrameCount(1000), static_cast<int>(std::ceil(48000.0 / 44100.0 * 1000)) - 2 * p.GetMargin());
    EXPECT_EQ(KCOnTheFlySRC::GetMaxOutputFrames(1000, 48000, 44100, 3), p.GetOutputFrameCount(1000));
    EXPECT_EQ(KCOnTheFlySRC::GetMaxOutputFrames(1000, 48000, 48000, 1), 1000);
    // Not set up: processing writes nothing.
    std::vector<float> in(8, 1.0f), out(64, -3.0f);
    p.ProcessAndFlush(in.data(), out.data(), 8);
    EXPECT_EQ(out, std::vector<float>(64, -3.0f));
}

TEST(KCOnTheFlySRC, SetupsOutsideTheRingFailWithAStatus) {
    struct Case { const char* name; int in, out, quality, kind; };
    const Case cases[] = {
        {"192k to 44.1k q1, h 437", 192000, 44100, 1, 1},
        {"192k to 8k q3", 192000, 8000, 3, 1},
        {"nine channels", 48000, 44100, 1, 9},
        {"negative kind", 48000, 44100, 1, -1},
        {"zero input rate", 0, 44100, 1, 1},
        {"negative output rate", 48000, -44100, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KCOnTheFlySRC src;
        EXPECT_EQ(src.Setup(c.in, c.out, c.quality, c.kind), eOutOfRangeNumber);
        EXPECT_EQ(src.GetError(), eOutOfRangeNumber);
        EXPECT_FALSE(src.IsValid());
        std::vector<float> in(100, 0.5f), out(4000, 7.0f);
        src.ProcessAndFlush(in.data(), out.data(), 100);
        EXPECT_EQ(out, std::vector<float>(4000, 7.0f));
        std::vector<double> table(600000), window(600);
        std::vector<float> ring(4096);
        src.SetupWithBuffers(c.in, c.out, c.quality, c.kind, table.data(), window.data(), ring.data());
        EXPECT_EQ(src.GetError(), eOutOfRangeNumber);
        EXPECT_EQ(KCOnTheFlySRC::ConvertMonoBuffer(in.data(), out.data(), 100, c.in, c.out, c.quality), c.kind == 1 ? eOutOfRangeNumber : 0);
        // A good set-up afterwards works.
        EXPECT_EQ(src.Setup(48000, 44100, 1, 1), 0);
        EXPECT_TRUE(src.IsValid());
    }
    // The largest set-up that fits: 2h + 18 + 1 frames within 512.
    KCOnTheFlySRC edge;
    EXPECT_EQ(edge.Setup(44100, 96000, 2, 1), 0);
}

TEST(KCOnTheFlySRC, SetupWithBuffersUsesTheCallersArrays) {
    KCOnTheFlySRC src;
    std::vector<double> table(56000), window(56);
    std::vector<float> ring(4096, 9.0f);
    src.SetupWithBuffers(44100, 48000, 1, 1, table.data(), nullptr, ring.data());
    EXPECT_EQ(src.GetError(), eMemNullPointer);
    src.SetupWithBuffers(44100, 48000, 3, 1, table.data(), window.data(), ring.data());
    ASSERT_EQ(src.GetError(), 0);
    EXPECT_EQ(src.GetSincTable(), table.data());
    EXPECT_EQ(src.GetWindow(), window.data());
    EXPECT_EQ(src.GetRing(), ring.data());
    EXPECT_EQ(ring, std::vector<float>(4096, 0.0f));  // cleared by the reset
    EXPECT_EQ(src.GetTableStep(), 1000);  // resolution 1000 even at quality 3
    EXPECT_EQ(src.GetHalfLength(), 18);   // 33 base taps at quality 3
    EXPECT_EQ(src.GetSincTableSize(), 19000);
    EXPECT_EQ(window[18], 1.0);

    // The same conversion through caller buffers and through allocated tables.
    const auto in = dsptest::Sine(500, 1000, 44100);
    const int cap = KCOnTheFlySRC::GetMaxOutputFrames(500, 44100, 48000, 1);
    std::vector<float> a(static_cast<size_t>(cap)), b(static_cast<size_t>(cap));
    EXPECT_EQ(KCOnTheFlySRC::ConvertMonoBuffer(in.data(), a.data(), 500, 44100, 48000, 1, nullptr, table.data(),
                                               window.data(), ring.data()), 0);
    EXPECT_EQ(KCOnTheFlySRC::ConvertMonoBuffer(in.data(), b.data(), 500, 44100, 48000, 1), 0);
    EXPECT_EQ(a, b);
}

TEST(KCOnTheFlySRC, SameSetupOnlyResets) {
    KCOnTheFlySRC src(48000, 44100, 1, 2);
    const double* table = src.GetSincTable();
    const float frame[2] = {1.0f, -1.0f};
    for (int i = 0; i < 40; ++i) src.PushFrame(frame);
    float out[2];
    int consumed = 0;
    src.ProcessFrame(consumed, out);
    EXPECT_NE(src.GetReadPosition(), 0);
    EXPECT_EQ(src.Setup(48000, 44100, 1, 2), 0);
    EXPECT_EQ(src.GetSincTable(), table);
    EXPECT_EQ(src.GetReadPosition(), 0);
    EXPECT_EQ(src.GetFraction(), 0.0);
    EXPECT_EQ(src.GetPending(), src.GetTaps() + 16);
    EXPECT_TRUE(std::all_of(src.GetRing(), src.GetRing() + 4096, [](float x) { return x == 0.0f; }));
    // Changed parameters go through "not set up" and rebuild.
    EXPECT_EQ(src.Setup(44100, 48000, 1, 2), 0);
    EXPECT_EQ(src.GetHalfLength(), 55);
    EXPECT_EQ(src.ClearState(), 0);
    EXPECT_EQ(src.GetError(), eSomeThingNotInitailzed);
    EXPECT_EQ(src.GetQuality(), -1);
}

TEST(KCOnTheFlySRC, EqualRatesDelayTheFilteredInput) {
    const int n = 300;
    KCOnTheFlySRC probe(48000, 48000, 1, 1);
    const int h = probe.GetHalfLength();
    std::vector<float> in(n, 0.0f);
    in[0] = 1.0f;
    std::vector<float> out(static_cast<size_t>(n) + 8, -5.0f);
    EXPECT_EQ(KCOnTheFlySRC::ConvertMonoBuffer(in.data(), out.data(), n, 48000, 48000, 1), 0);
    EXPECT_EQ(out[n], -5.0f) << "more than n frames written";
    // The impulse comes out h + 18 frames later, scaled by the gain (the centre weight).
    const auto peak = std::max_element(out.begin(), out.begin() + n) - out.begin();
    EXPECT_EQ(peak, h + 18);
    EXPECT_FLOAT_EQ(out[static_cast<size_t>(h + 18)], static_cast<float>(probe.GetGain()));
    for (int i = 0; i < 18; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], 0.0f) << i;
}

// Every kernel (1 to 4 channels and the general one up to 8) treats each channel like a
// one-channel conversion of it; kind 0 produces nothing but advances.
TEST(KCOnTheFlySRC, KernelsAgreeWithTheOneChannelConversion) {
    const int n = 400;
    for (int kind = 0; kind <= 8; ++kind) {
        SCOPED_TRACE(kind);
        KCOnTheFlySRC multi(44100, 48000, 1, kind);
        ASSERT_EQ(multi.GetError(), 0);
        std::vector<std::vector<float>> in;
        for (int c = 0; c < std::max(kind, 1); ++c) in.push_back(dsptest::Sine(n, 300.0 + 700.0 * c, 44100, 0.4, c));
        std::vector<std::vector<float>> mono(in.size());
        for (size_t c = 0; c < in.size(); ++c) {
            KCOnTheFlySRC one(44100, 48000, 1, 1);
            int due = 0;
            for (int i = 0; i < n; ++i) {
                one.PushSample(in[c][static_cast<size_t>(i)]);
                while (due == 0) {
                    float y;
                    one.ProcessFrame(due, &y);
                    mono[c].push_back(y);
                }
                --due;
            }
        }
        int due = 0;
        size_t produced = 0;
        for (int i = 0; i < n; ++i) {
            float frame[8];
            for (int c = 0; c < kind; ++c) frame[c] = in[static_cast<size_t>(c)][static_cast<size_t>(i)];
            multi.PushFrame(frame);
            while (due == 0) {
                float y[8] = {-2, -2, -2, -2, -2, -2, -2, -2};
                multi.ProcessFrame(due, y);
                for (int c = 0; c < kind; ++c) ASSERT_EQ(y[c], mono[static_cast<size_t>(c)][produced]) << c;
                for (int c = kind; c < 8; ++c) ASSERT_EQ(y[c], -2.0f);
                ++produced;
            }
            --due;
        }
        EXPECT_EQ(produced, mono[0].size());
    }
}

TEST(KCOnTheFlySRC, PushingFrameByFrameMatchesTheBlockConversion) {
    const int n = 1000;
    const auto in = dsptest::Sine(n, 3000, 48000);
    std::vector<float> block(static_cast<size_t>(KCOnTheFlySRC::GetMaxOutputFrames(n, 48000, 44100, 1)));
    ASSERT_EQ(KCOnTheFlySRC::ConvertMonoBuffer(in.data(), block.data(), n, 48000, 44100, 1), 0);
    KCOnTheFlySRC src(48000, 44100, 1, 1);
    std::vector<float> pushed;
    int due = 0;
    const auto feed = [&](float x) {
        src.PushSample(x);
        while (pushed.size() < block.size() && due == 0) {
            float y;
            src.ProcessFrame(due, &y);
            pushed.push_back(y);
        }
        --due;
    };
    for (float x : in) feed(x);
    for (int i = 0; i < 2 * src.GetMargin(); ++i) feed(0.0f);
    ASSERT_LE(pushed.size(), block.size());
    EXPECT_TRUE(std::equal(pushed.begin(), pushed.end(), block.begin()));
}

// A converter set up for several channels writes one float per frame in the one-channel
// block conversion, not one per channel past the end of the output.
TEST(KCOnTheFlySRC, BlockConversionOfAMultiChannelSetupStaysInItsOutput) {
    KCOnTheFlySRC src(44100, 48000, 1, 4);
    const int n = 64;
    std::vector<float> in(n, 0.25f);
    const int cap = src.GetOutputFrameCount(n);
    std::vector<float> out(static_cast<size_t>(cap) + 4, 11.0f);
    src.ProcessAndFlush(in.data(), out.data(), n);
    for (int i = cap; i < cap + 4; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], 11.0f);
}

TEST(KCOnTheFlySRC, AlignToInputPositionPutsTheGridOnTheTimeline) {
    KCOnTheFlySRC src(48000, 44100, 1, 1);
    const double step = 48000.0 / 44100.0;
    for (int p : {0, 1, 7, 48000, 123457}) {
        SCOPED_TRACE(p);
        const int whole = src.AlignToInputPosition(p);
        const double next = p + whole + src.GetFraction();
        // The next output falls on a multiple of the step, at or after p.
        const double k = next / step;
        EXPECT_NEAR(k, std::round(k), 1e-6);
        EXPECT_GE(next, p - 1e-9);
        EXPECT_LT(next, p + step);
    }
}

// Quality on analytic signals. This converter weights the taps with a window indexed by
// tap, not by the distance, and does not normalise the weights, so its gain at 0 Hz
// depends on the output's position between two input frames: a sine comes out amplitude-
// modulated. The predicted SNR follows from the design alone: the ripple of that gain over
// the R table positions (window from the converter, sinc evaluated here), together with
// the time error of taking the nearest lower table entry (uniform, rms 1/(R sqrt 12) input
// frames, SNR -20 log10(2 pi f/fs x that)). Below 1 kHz the tests demand the prediction
// less 3 dB; across the passband, where the modulation grows with the frequency, less 12 dB.
namespace {
double PredictedSnrDb(const KCOnTheFlySRC& s, double f) {
    const int h = s.GetHalfLength();
    const int r = s.GetTableStep();
    const double resolution = static_cast<double>(s.GetSincTableSize()) / (h + 1);
    const double* w = s.GetWindow();
    const auto sinc = [&](int index) {
        const double x = s.GetCutoff() * std::numbers::pi * index / resolution;
        return index == 0 ? 1.0 : std::sin(x) / x;
    };
    std::vector<double> gains;
    for (int c0 = 0; c0 < r; ++c0) {
        double g = w[h] * sinc(c0);
        for (int m = 0; m < h; ++m) g += w[m] * (sinc((h - m) * r + c0) + sinc((h - m) * r - c0));
        gains.push_back(g);
    }
    double mean = 0, var = 0;
    for (double g : gains) mean += g / r;
    for (double g : gains) var += (g - mean) * (g - mean) / r;
    const double jitter = 2 * std::numbers::pi * f / s.GetInputRate() / (r * std::sqrt(12.0));
    return -10 * std::log10(var / (mean * mean) + jitter * jitter + 1e-15);
}

struct ConvertedSine {
    std::vector<float> out;
    size_t first = 0, last = 0;
};

ConvertedSine ConvertSine(int in, int out, int quality, double f, double amplitude = 0.5) {
    const int n = in / 2;
    const auto x = dsptest::Sine(n, f, in, amplitude);
    ConvertedSine r;
    r.out.resize(static_cast<size_t>(KCOnTheFlySRC::GetMaxOutputFrames(n, in, out, quality)));
    int latency = 0;
    EXPECT_EQ(KCOnTheFlySRC::ConvertMonoBuffer(x.data(), r.out.data(), n, in, out, quality, &latency), 0);
    r.first = static_cast<size_t>(latency) + 200;
    r.last = static_cast<size_t>(static_cast<double>(n) * out / in) - 200;
    return r;
}
}  // namespace

TEST(KCOnTheFlySRC, SineQualityAsTheDesignPredicts) {
    struct Case { int in, out, quality; double passband; };
    for (const Case c : {Case{44100, 48000, 1, 0.4}, Case{48000, 44100, 1, 0.4}, Case{48000, 96000, 1, 0.4},
                         Case{96000, 48000, 3, 0.3}, Case{48000, 48000, 2, 0.3}}) {
        KCOnTheFlySRC design(c.in, c.out, c.quality, 1);
        const double fsLow = std::min(c.in, c.out);
        for (double f : {100.0, 1000.0, 10000.0, c.passband * fsLow}) {
            SCOPED_TRACE(testing::Message() << c.in << " to " << c.out << " q" << c.quality << " at " << f << " Hz");
            const auto r = ConvertSine(c.in, c.out, c.quality, f);
            const auto fit = dsptest::FitSine(r.out, r.first, r.last, f, c.out);
            const double predicted = std::min(PredictedSnrDb(design, f), 140.0);
            EXPECT_GT(fit.snrDb, predicted - (f <= 1000.0 ? 3.0 : 12.0));
            EXPECT_LT(std::fabs(20 * std::log10(fit.amplitude / 0.5)), 0.05);  // passband ripple
        }
    }
}

// A tone above the output's Nyquist frequency is removed, not folded into the passband.
TEST(KCOnTheFlySRC, AliasRejection) {
    struct Case { int in, out, quality; double f, minRejectionDb; };
    // Rejection that the windows reach in their stop bands: stored Kaiser table (beta 20)
    // far beyond 100 dB; the quality-3 Kaiser (beta 8.56) about 85 dB.
    for (const Case c : {Case{48000, 44100, 1, 23500, 100}, Case{96000, 48000, 3, 30000, 80},
                         Case{96000, 44100, 1, 30000, 100}}) {
        SCOPED_TRACE(testing::Message() << c.in << " to " << c.out << " tone " << c.f);
        const auto r = ConvertSine(c.in, c.out, c.quality, c.f);
        EXPECT_LT(dsptest::AmplitudeDb(r.out, r.first, r.last) - 20 * std::log10(0.5), -c.minRejectionDb);
    }
}
