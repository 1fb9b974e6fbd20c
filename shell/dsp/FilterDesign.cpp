// shell/dsp/FilterDesign.cpp: the filter design functions.
#include "shell/dsp/FilterDesign.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "shell/dsp/SRCFilterDesign.h"

KV_BEGIN_NAMESPACE

namespace {
constexpr double kPi = std::numbers::pi;
}

// At f = fs / 4 the all-pass coefficient is 0, and TransformSection then returns these
// coefficients unchanged.
const SFilterSection kQuarterRateLowPass = {0.292893218813452, 0.585786437626904, 0.292893218813452, 0.0,
                                            0.17157287525381, 0.0, 0.0, 0.0, 0.0};
const SFilterSection kQuarterRateHighPass = {0.292893218813453, -0.585786437626906, 0.292893218813453, 0.0,
                                             0.17157287525381, 0.0, 0.0, 0.0, 0.0};

void DesignHalfBand(int h, double beta, double* out) {
    if (out == nullptr || h < 0) return;
    std::vector<double> w(static_cast<size_t>(h) + 1);
    KaiserWindow(w.data(), 2 * h + 1, beta);
    out[0] = w[static_cast<size_t>(h)];
    int last = 0;
    // Only odd distances get taps, because sin(n pi / 2) is 0 at every even n. At odd n the tap is
    // plus or minus 2 / (n pi), positive when j is odd. For h = 5, j runs from 1 to 3 (n = 1, 3,
    // 5) and last ends at 3.
    for (int j = 1; 2 * j - 1 <= h; ++j) {
        const int n = 2 * j - 1;
        const double sign = (j % 2 == 1) ? 1.0 : -1.0;
        out[j] = sign * w[static_cast<size_t>(h - n)] / (n * kPi / 2.0);
        last = j;
    }
    // The filter is symmetric, so its gain at 0 Hz is the centre tap plus twice each side tap.
    // Dividing by that sum makes the gain exactly 1; for h = 0 the single tap becomes 1.
    double s = out[0];
    for (int j = 1; j <= last; ++j) s += 2.0 * out[j];
    for (int j = 0; j <= last; ++j) out[j] /= s;
}

void DesignButterworth(int highPass, int order, double f, double g0, double fs, SFilterSection* out) {
    if (out == nullptr || order < 1 || !(fs > 0.0) || !(f > 0.0) || !(f < fs / 2.0)) return;
    // Pre-warping puts the digital cut-off exactly at f. c = cot(pi f / fs) is 1 at f = fs / 4.
    const double c = 1.0 / std::tan(kPi * f / fs);
    const double c2 = c * c;
    const double g = std::pow(g0, 2.0 / order);
    const double u0 = highPass ? 1.0 : 0.0;
    const double u2 = highPass ? 0.0 : 1.0;
    const double u1 = 0.0;
    for (int k = 1; k <= order / 2; ++k) {
        const double d0 = 1.0;
        const double d1 = -2.0 * std::cos((2.0 * k + order - 1.0) * kPi / (2.0 * order)) / g;
        const double d2 = 1.0;
        // These sums come from s = c (1 - z^-1) / (1 + z^-1), and d brings a0 to 1. Low-pass N = 2
        // at fs / 4: d1 = 1.4142, d = 3.4142, b0 = b2 = 0.2929, b1 = 0.5858, a1 = 0, a2 = 0.1716.
        const double d = d2 + c2 * d0 + c * d1;
        SFilterSection& s = out[k - 1];
        s.b0 = (u2 + c2 * u0 + c * u1) / d;
        s.b1 = 2.0 * (u2 - c2 * u0) / d;
        s.b2 = (u2 + c2 * u0 - c * u1) / d;
        s.a1 = 2.0 * (d2 - c2 * d0) / d;
        s.a2 = (d2 + c2 * d0 - c * d1) / d;
    }
    // An odd order adds the first-order factor 1 / (s + 1), or s / (s + 1) for the high-pass, as
    // the last section at index N div 2.
    if (order % 2 == 1) {
        const double v0 = highPass ? 1.0 : 0.0;
        const double v1 = highPass ? 0.0 : 1.0;
        const double d = 1.0 + c;
        SFilterSection& s = out[order / 2];
        s.b0 = (v1 + c * v0) / d;
        s.b1 = (v1 - c * v0) / d;
        s.a1 = (1.0 - c) / d;
        s.b2 = 0.0;
        s.a2 = 0.0;
    }
}

// The negated test is also true for a NaN ratio, so NaN is sent to the limit as well.
double AngularFrequency(double f, double fs) {
    double r = f / fs;
    if (!(r < 0.49999999)) r = 0.49999999;
    return 2.0 * kPi * r;
}

// The two candidates multiply to (1 - s^2) / c^2 = 1, so the branch keeps the one of magnitude at
// most 1. For example, omega = pi / 3 gives t = (0.866 - 1) / 0.5 = -0.268.
double AllpassCoefficient(double omega) {
    const double s = std::sin(omega);
    const double c = std::cos(omega);
    if (c == 0.0) return 0.0;
    double t = (s - 1.0) / c;
    if (std::fabs(t) > 1.0) t = (-1.0 - s) / c;
    return t;
}

double TransformSection(const SFilterSection& p, SFilterSection* out, double f, int fs) {
    const double omega = AngularFrequency(f, fs);
    const double t = AllpassCoefficient(omega);
    const double t2 = t * t;
    // d is the z^0 denominator term after substituting z^-1 -> (z^-1 + t) / (1 + t z^-1); dividing
    // by it keeps a0 at 1. With out null, 2t is still returned.
    const double d = 1.0 + p.a1 * t + p.a2 * t2;
    if (out != nullptr) {
        out->omega = omega;
        out->b0 = (p.b0 + p.b1 * t + p.b2 * t2) / d;
        out->b1 = (2.0 * p.b0 * t + (1.0 + t2) * p.b1 + 2.0 * p.b2 * t) / d;
        out->b2 = (p.b0 * t2 + p.b1 * t + p.b2) / d;
        out->a1 = ((1.0 + t2) * p.a1 + 2.0 * t + 2.0 * p.a2 * t) / d;
        out->a2 = (p.a1 * t + t2 + p.a2) / d;
    }
    return 2.0 * t;
}

double DesignSection(int highPass, double f, SFilterSection* out, int fs) {
    return TransformSection(highPass ? kQuarterRateHighPass : kQuarterRateLowPass, out, f, fs);
}

namespace {
// Each step squares a / (1 + sqrt(1 - a^2)) and multiplies K by 1 + a, starting from pi / 2. k = 0
// leaves a at 0 and returns pi / 2.
double LandenK(double k) {
    double a = k;
    double K = kPi / 2.0;
    for (int i = 0; i < 4; ++i) {
        a = a / (1.0 + std::sqrt(1.0 - a * a));
        a *= a;
        K *= 1.0 + a;
    }
    return K;
}
}  // namespace

void EllipticIntegrals(double k, double& K, double& Kprime) {
    K = LandenK(k);
    Kprime = LandenK(std::sqrt(1.0 - k * k));
}

KV_END_NAMESPACE
