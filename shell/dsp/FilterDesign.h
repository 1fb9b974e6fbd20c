// shell/dsp/FilterDesign.h: filter design functions beside the converter: a half-band FIR
// on the Kaiser window, Butterworth-type cascades, a second-order section by frequency
// transformation, and the numeric helpers they use.
#pragma once
#include <cstdint>

#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

/// SFilterSection: one second-order section H(z) = (b0 + b1 z^-1 + b2 z^-2) /
/// (1 + a1 z^-1 + a2 z^-2) in a record of nine doubles; omega (the eighth) holds the angular
/// frequency of the design when `TransformSection` wrote the section. The design functions
/// write no other field.
struct SFilterSection {
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double reserved5 = 0.0, reserved6 = 0.0;
    double omega = 0.0;
    double reserved8 = 0.0;
};
static_assert(sizeof(SFilterSection) == 9 * sizeof(double), "a section is nine doubles");

/// SFilterCoefficients: up to six coefficients and their count.
struct SFilterCoefficients {
    double values[6] = {0, 0, 0, 0, 0, 0};
    int32_t count = 0;
    SFilterCoefficients() = default;
    SFilterCoefficients(double c0, double c1, double c2, double c3) : values{c0, c1, c2, c3, 0, 0}, count(4) {}
    SFilterCoefficients(double c0, double c1, double c2, double c3, double c4, double c5)
        : values{c0, c1, c2, c3, c4, c5}, count(6) {}
};

/// The stored quarter-rate Butterworth prototypes (second order, cut-off at fs / 4).
extern const SFilterSection kQuarterRateLowPass;
extern const SFilterSection kQuarterRateHighPass;

/// DesignHalfBand: the centre tap and the taps at odd distances 1, 3, ... <= h of a
/// half-band low-pass on a Kaiser window of 2h + 1 taps, normalised to a gain of exactly 1
/// at 0 Hz: writes (h + 1) div 2 + 1 doubles. Nothing for h < 0. [any thread]
void DesignHalfBand(int h, double beta, double* out);

/// DesignButterworth: N div 2 second-order sections (and a first-order one last when N is
/// odd) of a low-pass (highPass 0) or high-pass Butterworth-type filter at f by the bilinear
/// transform with pre-warping; g0 shapes the poles (1: Butterworth). out needs
/// (N + 1) div 2 sections. Nothing for N < 1, fs <= 0 or f outside (0, fs / 2). [any thread]
void DesignButterworth(int highPass, int order, double f, double g0, double fs, SFilterSection* out);

/// DesignSection: `TransformSection` of the stored low-pass (highPass 0) or high-pass
/// prototype. Returns 2t. [any thread]
double DesignSection(int highPass, double f, SFilterSection* out, int fs);

/// TransformSection: the low-pass to low-pass transformation of the quarter-rate prototype
/// p to the frequency f; stores omega. Returns 2t, t the all-pass coefficient. [any thread]
double TransformSection(const SFilterSection& p, SFilterSection* out, double f, int fs);

/// AngularFrequency: 2 pi min(0.49999999, f / fs). [any thread]
double AngularFrequency(double f, double fs);

/// AllpassCoefficient: the first-order all-pass coefficient of omega. [any thread]
double AllpassCoefficient(double omega);

/// EllipticIntegrals: K(k) and K'(k) = K(sqrt(1 - k^2)), complete elliptic integrals of the
/// first kind (modulus k), by four steps of the descending Landen transformation. [any thread]
void EllipticIntegrals(double k, double& K, double& Kprime);

KV_END_NAMESPACE
