// tests/shell/dsp/KCOnTheFlySRCInt_test.cpp: integer phase, frame counts, 16-bit output,
// the sinc table's edge, alignment, block-size independence and quality of the
// integer-ratio converter.
#include "shell/dsp/KCOnTheFlySRCInt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "SignalTools.h"

using namespace kvKorvel;

namespace {
// Runs n frames of one channel through ProcessToInt16 one frame at a time and returns the
// output frames that each input frame produced.
std::vector<int> OutputsPerInputFrame(KCOnTheFlySRCInt& src, int n) {
    std::vector<int> counts;
    std::vector<int16_t> ring(1024);
    int widx = 0;
    for (int i = 0; i < n; ++i) {
        float x = 0.0f;
        SChannelDesc d{&x, 1};
        int produced = 0;
        double peak = 0;
        src.ProcessToInt16(&d, 1, ring.data(), widx, 1023, produced, peak);
        counts.push_back(produced);
    }
    return counts;
}

std::vector<float> ConvertFloat(KCOnTheFlySRCInt& src, const std::vector<float>& in) {
    std::vector<float> out;
    for (float x : in) {
        src.PushSample(x);
        while (src.GetAccumulator() >= src.GetOutputRate()) {
            float y;
            EXPECT_EQ(KCOnTheFlySRCInt::IntKernel(src, 0, &y), src.GetInputRate());
            out.push_back(y);
        }
    }
    return out;
}
}  // namespace

TEST(KCOnTheFlySRCInt, ConstructionAndWindowTypes) {
    KCOnTheFlySRCInt plain;
    EXPECT_EQ(plain.GetWindowType(), 1);
    EXPECT_EQ(plain.GetAccumulator(), 0);
    EXPECT_EQ(plain.GetIntKernel(), nullptr);
    plain.SelectKernel();
    EXPECT_EQ(plain.GetIntKernel(), &KCOnTheFlySRCInt::IntKernel);

    KCOnTheFlySRCInt engine(static_cast<uint8_t>(1));
    EXPECT_EQ(engine.GetWindowType(), 3);
    ASSERT_EQ(engine.Setup(48000, 44100, 3, 2), 0);
    EXPECT_EQ(engine.GetKaiserBeta(), 8.555504641634386);

    // The set-up constructor builds with the base's window type 0, then selects type 1.
    KCOnTheFlySRCInt built(44100, 48000, 1, 1);
    EXPECT_EQ(built.GetError(), 0);
    EXPECT_EQ(built.GetWindowType(), 1);

    // A window parameter that selects no window leaves the taps flat.
    KCOnTheFlySRCInt flat(static_cast<uint8_t>(2));
    EXPECT_EQ(flat.GetWindowType(), 5);
    ASSERT_EQ(flat.Setup(48000, 44100, 3, 1), 0);
    for (int i = 0; i <= flat.GetHalfLength(); ++i) EXPECT_EQ(flat.GetWindow()[i], 1.0) << i;
}

TEST(KCOnTheFlySRCInt, OutputFramesPerInputFrame) {
    struct Case { int in, out; std::vector<int> first; };
    const Case cases[] = {
        {48000, 48000, {1, 1, 1, 1, 1, 1}},
        {48000, 96000, {1, 2, 2, 2, 2, 2}},
        {96000, 48000, {1, 0, 1, 0, 1, 0}},
        {44100, 88200, {1, 2, 2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " to " << c.out);
        KCOnTheFlySRCInt src(static_cast<uint8_t>(1));
        ASSERT_EQ(src.Setup(c.in, c.out, 3, 1), 0);
        EXPECT_EQ(OutputsPerInputFrame(src, 6), c.first);
    }
    // Over whole seconds the counts are exact for any pair of rates.
    KCOnTheFlySRCInt src(static_cast<uint8_t>(1));
    ASSERT_EQ(src.Setup(48000, 44100, 3, 1), 0);
    const auto counts = OutputsPerInputFrame(src, 96000);
    int total = 0;
    for (int k : counts) total += k;
    EXPECT_EQ(total, 88200);
}

TEST(KCOnTheFlySRCInt, ConstantInputAndTheSixteenBitRange) {
    // Weights are normalised: a constant input comes out as itself, once the window is full.
    struct Case { float x; int16_t expected; bool flag; };
    const Case cases[] = {
        {1.0f, 32767, true},                   // clamped
        {-1.0f, -32768, true},
        {63.5f / 32768, 63, false},
        {0.0f, 0, false},
        {64.5f / 32768, 64, true},
        {-1.5f / 32768, -1, true},             // truncated toward zero
        {-0.5f / 32768, 0, false},
        {std::nanf(""), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        for (int rateOut : {48000, 44100, 96000}) {
            KCOnTheFlySRCInt src(static_cast<uint8_t>(1));
            ASSERT_EQ(src.Setup(48000, rateOut, 3, 1), 0);
            std::vector<float> fill(200, c.x);
            std::vector<int16_t> ring(512);
            int widx = 0, produced = 0;
            double peak = 0;
            SChannelDesc d{fill.data(), 1};
            src.ProcessToInt16(&d, 200, ring.data(), widx, 511, produced, peak);
            // A block of only settled frames: the flag is that of the constant.
            std::vector<float> more(50, c.x);
            d.samples = more.data();
            const int before = widx;
            EXPECT_EQ(src.ProcessToInt16(&d, 50, ring.data(), widx, 511, produced, peak), c.flag);
            ASSERT_NE(widx, before);
            for (int i = before; i != widx; i = (i + 1) & 511) ASSERT_EQ(ring[static_cast<size_t>(i)], c.expected) << i;
            if (!std::isnan(c.x)) {
                EXPECT_EQ(peak, std::fabs(static_cast<double>(c.x)));
            }
        }
    }
}

// At equal rates (full table resolution) every output falls h + 1 frames after the oldest
// frame, where the outermost left weight needs the sinc entry one beyond the table; it
// takes the sinc at distance h + 1, and the table is never read past its end (the address
// sanitizer build would stop on such a read).
TEST(KCOnTheFlySRCInt, FullResolutionStaysInsideTheTable) {
    for (int out : {48000, 96000}) {
        SCOPED_TRACE(out);
        KCOnTheFlySRCInt src(static_cast<uint8_t>(0));
        ASSERT_EQ(src.Setup(48000, out, 1, 1), 0);
        const int h = src.GetHalfLength();
        ASSERT_EQ(src.GetTableStep(), src.GetSincTableSize() / (h + 1));
        // An impulse at the newest frame; the output that centres on it, h + 1 frames
        // after the oldest, is the impulse's own weight over the sum of weights.
        std::vector<float> in(static_cast<size_t>(2 * h + 2), 0.0f);
        in[0] = 1.0f;
        const auto y = ConvertFloat(src, in);
        const double* w = src.GetWindow();
        const double* st = src.GetSincTable();
        const int r = src.GetTableStep();
        const double cutoff = src.GetCutoff();
        const double x = cutoff * std::numbers::pi * (h + 1);
        double sum = w[0] * std::sin(x) / x + w[h] * st[r];
        for (int m = 0; m < h; ++m) sum += w[m] * st[(h - m) * r - r];
        for (int m = 1; m < h; ++m) sum += w[m] * st[(h - m) * r + r];
        if (out == 48000) {
            // The output of input frame i lies h + 1 frames after the oldest frame, that is
            // h - 1 frames before the newest: the impulse (input 0) is centred in output
            // h - 1, with the right weight of m = h - 1, w[h - 1] x S[0].
            ASSERT_GE(y.size(), static_cast<size_t>(h + 2));
            EXPECT_NEAR(y[static_cast<size_t>(h - 1)], w[h - 1] * st[0] / sum, 1e-6);
            EXPECT_EQ(std::max_element(y.begin(), y.end()) - y.begin(), h - 1);
        }
        for (float v : y) EXPECT_TRUE(std::isfinite(v));
    }
    // With caller buffers of exactly the table's size, a read past its end leaves the
    // allocation (which the address sanitizer build reports).
    KCOnTheFlySRCInt probe(48000, 48000, 1);
    std::vector<double> table(static_cast<size_t>(probe.GetSincTableSize()));
    std::vector<double> window(static_cast<size_t>(probe.GetHalfLength()) + 1);
    std::vector<float> ring(KCOnTheFlySRC::kRingFloats);
    KCOnTheFlySRCInt src;
    src.SetupWithBuffers(48000, 48000, 1, 1, table.data(), window.data(), ring.data());
    ASSERT_EQ(src.GetError(), 0);
    ASSERT_EQ(src.GetTableStep(), 1000);
    const auto y = ConvertFloat(src, dsptest::Sine(2000, 1000, 48000));
    EXPECT_EQ(y.size(), 2000u);
    const auto fit = dsptest::FitSine(y, 200, y.size(), 1000, 48000);
    EXPECT_GT(fit.snrDb, 100.0);
}

TEST(KCOnTheFlySRCInt, AlignToInputPosition) {
    struct Case { int in, out, p, expected; };
    const Case cases[] = {
        {48000, 44100, 0, 0},
        {48000, 44100, 96000, 0},       // a multiple of the input rate
        {48000, 44100, 1, -3900},       // 44100 is not below the output rate: less 48000
        {48000, 44100, 7, 20700},       // (7 x 44100) mod 48000
        {44100, 48000, 3, 11700},       // (3 x 48000) mod 44100
        {48000, 44100, -1, 3900},       // the position before 0 is 47999 on the grid
        {48000, 176400, 47999, 15600},  // 47999 x 176400 needs the 64-bit product
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " " << c.out << " p " << c.p);
        KCOnTheFlySRCInt src(static_cast<uint8_t>(1));
        ASSERT_EQ(src.Setup(c.in, c.out, 3, 1), 0);
        const int a = src.AlignToInputPosition(c.p);
        EXPECT_EQ(a, c.expected);
        EXPECT_EQ(src.GetAccumulator(), c.expected);
        // The next input frame brings it into [out, 2 out), where outputs are computed.
        EXPECT_GE(a, std::min(0, c.out - c.in));
        EXPECT_LT(a, c.out);
    }
}

// Two captures that start at different input positions, each aligned to its position,
// produce their outputs on one grid: where they overlap (past the filter's settling) the
// samples are identical.
TEST(KCOnTheFlySRCInt, AlignedCapturesShareOneGrid) {
    const int in = 48000, out = 32000;
    const auto x = dsptest::Sine(4000, 440, in, 0.5);
    const auto run = [&](int start) {
        KCOnTheFlySRCInt src(static_cast<uint8_t>(1));
        EXPECT_EQ(src.Setup(in, out, 3, 1), 0);
        src.AlignToInputPosition(start);
        std::vector<std::pair<long long, float>> timed;  // (output time in 1/(in x out) s, value)
        long long inputTime = start;
        for (int i = start; i < 4000; ++i) {
            src.PushSample(x[static_cast<size_t>(i)]);
            while (src.GetAccumulator() >= out) {
                // The output lies (2 out - A) / out frames after frame i - h - 1.
                const long long when = (inputTime - src.GetHalfLength() - 1) * out + (2LL * out - src.GetAccumulator());
                float y;
                KCOnTheFlySRCInt::IntKernel(src, 0, &y);
                timed.emplace_back(when, y);
            }
            ++inputTime;
        }
        return timed;
    };
    const auto a = run(0);
    const auto b = run(1001);
    int compared = 0;
    for (const auto& [t, v] : b) {
        if (t < (1001 + 100) * static_cast<long long>(out)) continue;  // settling
        const auto it = std::find_if(a.begin(), a.end(), [&](const auto& e) { return e.first == t; });
        ASSERT_NE(it, a.end()) << "output time " << t << " is not on the first capture's grid";
        EXPECT_EQ(it->second, v);
        ++compared;
    }
    EXPECT_GT(compared, 1000);
}

TEST(KCOnTheFlySRCInt, OutputDoesNotDependOnTheBlockSplit) {
    const int n = 9000;
    std::vector<float> left = dsptest::Sine(n, 1234, 48000, 0.7), right = dsptest::Sine(n, 321, 48000, 0.4, 1.0);
    for (int rateOut : {44100, 48000, 96000, 22050}) {
        SCOPED_TRACE(rateOut);
        std::vector<std::vector<int16_t>> results;
        for (int block : {n, 1, 7, 64, 480, 4097}) {
            KCOnTheFlySRCInt src(static_cast<uint8_t>(1));
            EXPECT_EQ(src.Setup(48000, rateOut, 3, 2), 0);
            std::vector<int16_t> ring(1 << 16, 0);
            int widx = 0, produced = 0;
            for (int at = 0; at < n; at += block) {
                const int len = std::min(block, n - at);
                SChannelDesc d[2] = {{left.data() + at, 1}, {right.data() + at, 1}};
                double peak = 0;
                src.ProcessToInt16(d, len, ring.data(), widx, (1 << 16) - 1, produced, peak);
            }
            EXPECT_EQ(widx, 2 * produced);
            ring.resize(static_cast<size_t>(widx));
            results.push_back(ring);
        }
        for (size_t i = 1; i < results.size(); ++i) EXPECT_EQ(results[i], results[0]) << i;
    }
}

TEST(KCOnTheFlySRCInt, InterleavedEqualsDescriptors) {
    const int frames = 3000;
    std::vector<float> inter(2 * frames), l(frames), r(frames);
    for (int i = 0; i < frames; ++i) {
        l[static_cast<size_t>(i)] = static_cast<float>(0.6 * std::sin(i * 0.01));
        r[static_cast<size_t>(i)] = static_cast<float>(-0.3 * std::cos(i * 0.003));
        inter[static_cast<size_t>(2 * i)] = l[static_cast<size_t>(i)];
        inter[static_cast<size_t>(2 * i + 1)] = r[static_cast<size_t>(i)];
    }
    KCOnTheFlySRCInt a(static_cast<uint8_t>(1)), b(static_cast<uint8_t>(1));
    ASSERT_EQ(a.Setup(48000, 44100, 3, 2), 0);
    ASSERT_EQ(b.Setup(48000, 44100, 3, 2), 0);
    std::vector<int16_t> ra(8192), rb(8192);
    int wa = 0, wb = 0, pa = 0, pb = 0;
    double peak = 0;
    a.ProcessInterleaved(inter.data(), 2 * frames, ra.data(), wa, 8191, pa);
    SChannelDesc d[2] = {{l.data(), 1}, {r.data(), 1}};
    b.ProcessToInt16(d, frames, rb.data(), wb, 8191, pb, peak);
    EXPECT_EQ(pa, pb);
    EXPECT_EQ(wa, wb);
    EXPECT_EQ(ra, rb);
    EXPECT_NEAR(peak, 0.6, 1e-3);
}

TEST(KCOnTheFlySRCInt, NotReadyProducesNothing) {
    KCOnTheFlySRCInt src(static_cast<uint8_t>(1));
    EXPECT_EQ(src.Setup(192000, 8000, 3, 1), eOutOfRangeNumber);
    float x[4] = {1, 1, 1, 1};
    SChannelDesc d{x, 1};
    std::vector<int16_t> ring(16, 5);
    int widx = 0, produced = 0;
    double peak = -1;
    EXPECT_FALSE(src.ProcessToInt16(&d, 4, ring.data(), widx, 15, produced, peak));
    EXPECT_EQ(produced, 0);
    EXPECT_EQ(ring, std::vector<int16_t>(16, 5));
}

// Quality of the engine's converter (quality 3, Kaiser beta 8.56, weights normalised): the
// normalisation leaves the time error of the nearest lower table entry (rms 1/(R sqrt 12)
// input frames) as the limit: SNR -20 log10(2 pi f/fs / (R sqrt 12)). Tests demand that
// less 3 dB in the passband (up to 0.35 of the lower rate; the cutoff is 0.85 of its
// Nyquist frequency), a gain within 0.01 dB there, and a DC gain of exactly 1.
TEST(KCOnTheFlySRCInt, SineQualityAsTheDesignPredicts) {
    struct Case { int in, out; };
    for (const Case c : {Case{44100, 48000}, Case{48000, 44100}, Case{48000, 96000}, Case{96000, 48000},
                         Case{48000, 32000}}) {
        const double fsLow = std::min(c.in, c.out);
        for (double f : {100.0, 1000.0, 10000.0, 0.35 * fsLow}) {
            SCOPED_TRACE(testing::Message() << c.in << " to " << c.out << " at " << f << " Hz");
            KCOnTheFlySRCInt src(static_cast<uint8_t>(1));
            ASSERT_EQ(src.Setup(c.in, c.out, 3, 1), 0);
            const auto y = ConvertFloat(src, dsptest::Sine(c.in / 2, f, c.in));
            const auto fit = dsptest::FitSine(y, 400, y.size() - 200, f, c.out);
            const double jitter = 2 * std::numbers::pi * f / c.in / (src.GetTableStep() * std::sqrt(12.0));
            const double predicted = std::min(-20 * std::log10(jitter), 140.0);
            EXPECT_GT(fit.snrDb, predicted - 3.0);
            EXPECT_LT(std::fabs(20 * std::log10(fit.amplitude / 0.5)), 0.01);
        }
        KCOnTheFlySRCInt src(static_cast<uint8_t>(1));
        ASSERT_EQ(src.Setup(c.in, c.out, 3, 1), 0);
        const auto dc = ConvertFloat(src, std::vector<float>(2000, 0.3f));
        for (size_t i = 200; i < dc.size(); ++i) ASSERT_NEAR(dc[i], 0.3f, 1e-7f) << i;
    }
}

TEST(KCOnTheFlySRCInt, AliasRejection) {
    // Kaiser beta 8.56 reaches about 85 dB in its stop band; the tones lie well inside it.
    struct Case { int in, out; double f; };
    for (const Case c : {Case{96000, 48000, 30000}, Case{48000, 32000, 20000}, Case{48000, 44100, 23000}}) {
        SCOPED_TRACE(testing::Message() << c.in << " to " << c.out << " tone " << c.f);
        KCOnTheFlySRCInt src(static_cast<uint8_t>(1));
        ASSERT_EQ(src.Setup(c.in, c.out, 3, 1), 0);
        const auto y = ConvertFloat(src, dsptest::Sine(c.in / 2, c.f, c.in));
        EXPECT_LT(dsptest::AmplitudeDb(y, 400, y.size() - 200) - 20 * std::log10(0.5), -75.0);
    }
}
