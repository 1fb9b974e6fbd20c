// bench/dsp_quality.cpp: quality figures of the sample-rate converters and the level
// analysis on analytic signals, beside libsamplerate, soxr and libebur128 (peers only).
// Prints one JSON object per line; bench/dsp_report.py turns them into tables and a plot.
//
//   dsp_quality            all figures
#include <ebur128.h>
#include <samplerate.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "shell/dsp/CLevelAnalyzer.h"
#include "shell/dsp/CLevelCaptureEngine.h"
#include "shell/dsp/KCOnTheFlySRC.h"
#include "shell/dsp/KCOnTheFlySRCInt.h"

using namespace kvKorvel;

namespace {
constexpr double kPi = std::numbers::pi;

using Converter = std::function<std::vector<float>(int in, int out, const std::vector<float>& x)>;

// The output is sized by GetMaxOutputFrames for this input length, these rates and quality 1, and
// it is returned at that size.
std::vector<float> OursQ1(int in, int out, const std::vector<float>& x) {
    std::vector<float> y(static_cast<size_t>(KCOnTheFlySRC::GetMaxOutputFrames(static_cast<int>(x.size()), in, out, 1)));
    KCOnTheFlySRC::ConvertMonoBuffer(x.data(), y.data(), static_cast<int>(x.size()), in, out, 1);
    return y;
}

std::vector<float> OursIntQ3(int in, int out, const std::vector<float>& x) {
    KCOnTheFlySRCInt src(static_cast<uint8_t>(1));
    // A failed Setup gives an empty vector.
    if (src.Setup(in, out, 3, 1) != 0) return {};
    std::vector<float> y;
    // Each pushed sample may complete several output frames: while the accumulator is at least
    // out, IntKernel writes one frame of channel 0 into f.
    const auto push = [&](float v) {
        src.PushSample(v);
        while (src.GetAccumulator() >= out) {
            float f;
            KCOnTheFlySRCInt::IntKernel(src, 0, &f);
            y.push_back(f);
        }
    };
    for (float v : x) push(v);
    // GetTaps trailing zeros follow the signal, so the frames that depend on its last samples are
    // still produced.
    for (int i = 0; i < src.GetTaps(); ++i) push(0.0f);
    return y;
}

Converter LibSamplerate(int type) {
    return [type](int in, int out, const std::vector<float>& x) {
        // Output estimate of input length × out / in plus 4096 spare, e.g. 48000 frames at 48000
        // to 44100 give 44100 + 4096.
        std::vector<float> y(static_cast<size_t>(static_cast<double>(x.size()) * out / in) + 4096);
        SRC_DATA d{};
        d.data_in = x.data();
        d.input_frames = static_cast<long>(x.size());
        d.data_out = y.data();
        d.output_frames = static_cast<long>(y.size());
        d.src_ratio = static_cast<double>(out) / in;
        // end_of_input is set, so src_simple converts the whole buffer, end included, in one call.
        d.end_of_input = 1;
        src_simple(&d, type, 1);
        // Trimmed to the frames actually generated.
        y.resize(static_cast<size_t>(d.output_frames_gen));
        return y;
    };
}

Converter Soxr(unsigned long recipe) {
    return [recipe](int in, int out, const std::vector<float>& x) {
        std::vector<float> y(static_cast<size_t>(static_cast<double>(x.size()) * out / in) + 4096);
        const soxr_quality_spec_t q = soxr_quality_spec(recipe, 0);
        size_t odone = 0;
        // One-shot mono conversion; odone receives the frames written and y is trimmed to that
        // count.
        soxr_oneshot(in, out, 1, x.data(), x.size(), nullptr, y.data(), y.size(), &odone, nullptr, &q, nullptr);
        y.resize(odone);
        return y;
    };
}

std::vector<float> Sine(int n, double f, double fs, double a) {
    std::vector<float> v(static_cast<size_t>(n));
    // A sine of amplitude a and frequency f at rate fs, starting at phase 0.
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<float>(a * std::sin(2 * kPi * f * i / fs));
    return v;
}

// Least-squares fit of a cos + b sin + c at f over y[first, last): amplitude and SNR in dB.
void Fit(const std::vector<float>& y, size_t first, size_t last, double f, double fs, double& amplitude, double& snr) {
    // The radian step per output sample; the basis uses the absolute index i, so the phase is
    // fitted correctly wherever the window starts.
    const double w = 2 * kPi * f / fs;
    // m accumulates the normal matrix BᵀB and r the vector Bᵀy over the basis cos, sin and 1.
    double m[3][3] = {}, r[3] = {};
    for (size_t i = first; i < last; ++i) {
        const double b[3] = {std::cos(w * static_cast<double>(i)), std::sin(w * static_cast<double>(i)), 1.0};
        for (int j = 0; j < 3; ++j) {
            r[j] += b[j] * y[i];
            for (int k = 0; k < 3; ++k) m[j][k] += b[j] * b[k];
        }
    }
    // Cramer's rule for the 3 x 3 system.
    const auto det = [](double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    // Determinant of the normal matrix, the divisor for all three unknowns.
    const double d = det(m);
    double x[3];
    for (int c = 0; c < 3; ++c) {
        double t[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) t[i][j] = j == c ? r[i] : m[i][j];
        x[c] = det(t) / d;
    }
    // s is the energy of the fit and e that of the residual; e is floored at 1e-300, so an exact
    // fit gives a finite, very large SNR.
    double s = 0, e = 0;
    for (size_t i = first; i < last; ++i) {
        const double fit = x[0] * std::cos(w * static_cast<double>(i)) + x[1] * std::sin(w * static_cast<double>(i)) + x[2];
        s += fit * fit;
        e += (y[i] - fit) * (y[i] - fit);
    }
    // The amplitude of a cos + b sin is hypot(a, b); the constant term is left out.
    amplitude = std::hypot(x[0], x[1]);
    snr = 10 * std::log10(s / std::max(e, 1e-300));
}

double LevelDb(const std::vector<float>& y, size_t first, size_t last) {
    double s = 0;
    for (size_t i = first; i < last; ++i) s += static_cast<double>(y[i]) * y[i];
    // A sine of amplitude A has mean square A²/2, so doubling it makes this 20 log10(A): A = 0.5
    // gives about −6.02 dB. Silence is floored at 1e-300, i.e. −3000 dB.
    return 10 * std::log10(std::max(2 * s / static_cast<double>(last - first), 1e-300));
}

struct Named { const char* name; Converter convert; };

void ConverterFigures(const Named& c, int in, int out) {
    // n input frames at the input rate make one second.
    const int n = in;  // one second
    const double fsLow = std::min(in, out);
    // The window runs from 10 % to 90 % of the output second, leaving out both ends; at out =
    // 44100 that is samples 4410 to 39690.
    const size_t first = static_cast<size_t>(0.1 * out), last = static_cast<size_t>(0.9 * out);
    std::printf("{\"kind\": \"converter\", \"name\": \"%s\", \"in\": %d, \"out\": %d", c.name, in, out);
    // Three tones: 1 kHz, 10 kHz and 0.45 of the lower rate, e.g. 19845 Hz when the lower rate is
    // 44100; the keys use the truncated frequency, as in snr_19845.
    for (double f : {1000.0, 10000.0, 0.45 * fsLow}) {
        const auto y = c.convert(in, out, Sine(n, f, in, 0.5));
        double a = 0, snr = 0;
        Fit(y, first, last, f, out, a, snr);
        // Gain is the fitted amplitude against the input's 0.5, in dB.
        std::printf(", \"snr_%d\": %.2f, \"gain_%d\": %.4f", static_cast<int>(f), snr, static_cast<int>(f), 20 * std::log10(a / 0.5));
    }
    // A tone above the output's Nyquist frequency (downsampling only).
    if (out < in) {
        // 40 % of the way from the output's Nyquist frequency to the input's: at 48000 to 44100,
        // 22050 + 0.4 × 1950 = 22830 Hz.
        const double f = 0.5 * out + 0.4 * (0.5 * in - 0.5 * out);
        const auto y = c.convert(in, out, Sine(n, f, in, 0.5));
        // The whole output level in the window against the input level, so anything that folds
        // back below Nyquist counts.
        std::printf(", \"alias_tone\": %.0f, \"alias_db\": %.2f", f, LevelDb(y, first, last) - 20 * std::log10(0.5));
    }
    // Passband ripple from 20 Hz to 0.4 of the lower rate.
    double lo = 1e9, hi = -1e9;
    // Tones at 20 × 1.25^k Hz up to 0.4 of the lower rate: at 44100 the limit is 17640 Hz, reached
    // with k = 0 to 30, so 31 tones. The ripple is the spread of their gains.
    for (double f = 20; f <= 0.4 * fsLow; f *= 1.25) {
        const auto y = c.convert(in, out, Sine(n, f, in, 0.5));
        double a = 0, snr = 0;
        Fit(y, first, last, f, out, a, snr);
        lo = std::min(lo, 20 * std::log10(a / 0.5));
        hi = std::max(hi, 20 * std::log10(a / 0.5));
    }
    std::printf(", \"ripple_db\": %.4f", hi - lo);
    // DC gain, frame count and latency (the position of an impulse's peak against its time).
    const auto dc = c.convert(in, out, std::vector<float>(static_cast<size_t>(n), 0.5f));
    double mean = 0;
    // Mean of the converted constant 0.5 over the window; dividing by 0.5 below gives the DC gain.
    for (size_t i = first; i < last; ++i) mean += dc[i] / static_cast<double>(last - first);
    std::vector<float> impulse(static_cast<size_t>(n), 0.0f);
    // The impulse sits in the middle of the input second.
    const int at = n / 2;
    impulse[static_cast<size_t>(at)] = 1.0f;
    const auto y = c.convert(in, out, impulse);
    // Index of the sample with the largest magnitude; on a tie the first one wins.
    const auto peak = std::max_element(y.begin(), y.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) - y.begin();
    // Latency in output frames is the peak's position minus where the impulse falls at the output
    // rate: at 44100 to 48000 that point is 22050 × 48000 / 44100 = 24000.
    std::printf(", \"dc_gain\": %.9f, \"frames\": %zu, \"latency\": %.1f}\n", mean / 0.5, y.size(),
                static_cast<double>(peak) - static_cast<double>(at) * out / in);
}

void FrequencyResponse(const Named& c, int in, int out) {
    std::printf("{\"kind\": \"response\", \"name\": \"%s\", \"in\": %d, \"out\": %d, \"points\": [", c.name, in, out);
    // A quarter second per tone; the window runs from 5 % to 20 % of the output rate, within its
    // out / 4 frames.
    const int n = in / 4;
    const size_t first = static_cast<size_t>(0.05 * out), last = static_cast<size_t>(0.2 * out);
    bool firstPoint = true;
    // Steps of 0.0025 of the input rate (120 Hz at 48000) from 100 Hz up to just below half the
    // input rate: 200 points.
    for (double f = 100; f < 0.5 * in; f += 0.0025 * in) {
        const auto y = c.convert(in, out, Sine(n, f, in, 0.5));
        double db;
        // Below the output's Nyquist frequency the fitted gain is used, floored at 1e-12 (about
        // −234 dB); above it, the plain output level.
        if (f < 0.5 * out) {
            double a = 0, snr = 0;
            Fit(y, first, last, f, out, a, snr);
            db = 20 * std::log10(std::max(a, 1e-12) / 0.5);
        } else {
            db = LevelDb(y, first, last) - 20 * std::log10(0.5);  // what folds back
        }
        // A comma before every point but the first keeps the JSON list valid.
        std::printf("%s[%.1f, %.3f]", firstPoint ? "" : ", ", f, db);
        firstPoint = false;
    }
    std::printf("]}\n");
}

// Level analysis against libebur128: sample peak, and the level correction of steady
// 997 Hz sines beside the integrated loudness.
void LevelFigures() {
    for (double amplitude : {0.9, 0.5, 0.1, 0.02}) {
        // Ten seconds at 48 kHz, with the same 997 Hz sine at phase 0.3 in both interleaved
        // channels.
        const int fs = 48000, n = fs * 10;
        std::vector<float> x(static_cast<size_t>(n) * 2);
        for (int i = 0; i < n; ++i)
            x[static_cast<size_t>(2 * i)] = x[static_cast<size_t>(2 * i + 1)] =
                static_cast<float>(amplitude * std::sin(2 * kPi * 997 * i / fs + 0.3));
        // Integrated loudness and sample peak of the same signal the engine gets.
        ebur128_state* st = ebur128_init(2, fs, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
        ebur128_add_frames_float(st, x.data(), static_cast<size_t>(n));
        double loudness = 0, peak = 0;
        ebur128_loudness_global(st, &loudness);
        // Channel 0's sample peak; the two channels are identical.
        ebur128_sample_peak(st, 0, &peak);
        ebur128_destroy(&st);

        std::vector<int16_t> ring(1 << 16);
        std::vector<float> l(x.size() / 2), r(x.size() / 2);
        // Both engine channels are copied from the left interleaved samples.
        for (int i = 0; i < n; ++i) l[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] = x[static_cast<size_t>(2 * i)];
        CLevelCaptureEngine engine;
        SLevelCaptureParams p;
        InitParams(p);
        p.captureRing = ring.data();
        p.captureRingSize = 1 << 16;
        p.inputRate = fs;
        p.captureRate = fs;
        p.channels = 2;
        p.captureLength = -fs;
        p.command = 1;
        engine.Command(p);
        SCaptureTransport t;
        // Blocks of 480 frames; 480000 frames divide into exactly 1000 of them, so every block is
        // full.
        for (int at = 0; at < n; at += 480) {
            SChannelDesc d[2] = {{l.data() + at, 1}, {r.data() + at, 1}};
            engine.Process(d, 2, 480, d, 2, &t);
        }
        // The command is set to 0 and one more block is processed before peak and levelCorrection
        // are read.
        p.command = 0;
        engine.Command(p);
        SChannelDesc d[2] = {{l.data(), 1}, {r.data(), 1}};
        engine.Process(d, 2, 480, d, 2, &t);
        std::printf("{\"kind\": \"level\", \"amplitude\": %.3f, \"ebur128_peak\": %.9f, \"engine_peak\": %.9f, "
                    "\"ebur128_lufs\": %.3f, \"correction\": %.3f}\n",
                    amplitude, peak, static_cast<double>(engine.Params().peak.load()), loudness,
                    static_cast<double>(engine.Params().levelCorrection.load()));
    }
    // Envelope time constants: measured 1 - 1/e rise and 1/e fall against 3 ms and 1.7 s.
    for (double fs : {32000.0, 48000.0, 96000.0}) {
        CLevelAnalyzer a(fs);
        const double one = 1.0, zero = 0.0;
        // rise counts the steps of a constant 1 taken before the envelope reaches 1 − 1/e ≈ 0.632;
        // the crossing step itself is the + 1 in the printed time.
        int rise = 0;
        while (a.UpdateEnvelope(&one, 1) < 1.0 - std::exp(-1.0)) ++rise;
        // One second more of 1 lets the envelope settle before the fall is measured.
        for (int i = 0; i < fs; ++i) a.UpdateEnvelope(&one, 1);
        const double top = a.GetEnvelope();
        // fall counts the zero steps taken before the envelope drops to top/e.
        int fall = 0;
        while (a.UpdateEnvelope(&zero, 1) > top * std::exp(-1.0)) ++fall;
        // Times are samples over fs: a 3 ms attack at 48000 Hz would be 144 samples.
        std::printf("{\"kind\": \"envelope\", \"fs\": %.0f, \"attack_ms\": %.3f, \"release_s\": %.4f}\n", fs,
                    1000.0 * (rise + 1) / fs, (fall + 1) / fs);
    }
}
}  // namespace

int main() {
    // Six converters: two of ours, two libsamplerate settings and two soxr recipes.
    const Named converters[] = {
        {"ours, quality 1", OursQ1},
        {"ours, engine (integer ratio, quality 3)", OursIntQ3},
        {"libsamplerate SINC_MEDIUM", LibSamplerate(SRC_SINC_MEDIUM_QUALITY)},
        {"libsamplerate SINC_BEST", LibSamplerate(SRC_SINC_BEST_QUALITY)},
        {"soxr HQ", Soxr(SOXR_HQ)},
        {"soxr VHQ", Soxr(SOXR_VHQ)},
    };
    // Figures in both directions; the frequency response below is only for 48000 to 44100.
    for (const auto& [in, out] : {std::pair{44100, 48000}, std::pair{48000, 44100}})
        for (const Named& c : converters) ConverterFigures(c, in, out);
    for (const Named& c : converters) FrequencyResponse(c, 48000, 44100);
    LevelFigures();
    return 0;
}
