// shell/dsp/SRCFilterDesign.cpp: Bessel function, Kaiser window and the stored table.
#include "shell/dsp/SRCFilterDesign.h"

#include <array>
#include <cmath>

// Evaluates the order-zero modified Bessel function and builds Kaiser window halves from it,
// either into a caller's array for any length and beta, or once into a fixed beta-20 table that
// every caller shares. Both builders divide by I0(beta), so the centre comes out as 1 and the
// outer edge as 1 / I0(beta).
KV_BEGIN_NAMESPACE

double BesselI0(double x) {
    const double ax = std::fabs(x);
    // Both branches depend only on |x|, so the result is even in x; the switch point 3.75 is
    // shared by the two polynomials.
    if (ax < 3.75) {
        const double t = x / 3.75;
        const double y = t * t;
        return 1.0 + y * (3.5156229 + y * (3.0899424 + y * (1.2067492 +
               y * (0.2659732 + y * (0.0360768 + y * 0.0045813)))));
    }
    const double y = 3.75 / ax;
    const double p = 0.39894228 + y * (0.01328592 + y * (0.00225319 + y * (-0.00157565 +
                     y * (0.00916281 + y * (-0.02057706 + y * (0.02635537 +
                     y * (-0.01647633 + y * 0.00392377)))))));
    return p * std::exp(ax) / std::sqrt(ax);
}

void KaiserWindow(double* values, int length, double beta) {
    if (values == nullptr || length < 1) return;
    const int count = (length + 1) / 2;
    // Even lengths have no centre tap, so the distances run 0.5, 1.5, and so on. Length 5 gives
    // count 3, span 16 and r = 0, 1, 2, so d = 1, 0.75, 0 from values[2] out to values[0].
    const double offset = (length % 2 == 0) ? 0.5 : 0.0;
    const double norm = std::fabs(BesselI0(beta));
    if (length == 1) {  // a single tap: the centre alone
        values[0] = 1.0;
        return;
    }
    const double span = static_cast<double>(length - 1) * static_cast<double>(length - 1);
    for (int i = 0; i < count; ++i) {
        const double r = static_cast<double>(i) + offset;
        double d = 1.0 - 4.0 * r * r / span;
        // Rounding can push d slightly below 0 at the edge, and the square root needs a
        // non-negative value.
        if (d < 0.0) d = 0.0;
        values[count - 1 - i] = std::fabs(BesselI0(beta * std::sqrt(d)) / norm);
    }
}

const float* KaiserTable20() {
    static const std::array<float, kKaiserTable20Size> table = [] {
        std::array<float, kKaiserTable20Size> t{};
        const double norm = BesselI0(20.0);
        for (int i = 0; i < kKaiserTable20Size; ++i) {
            const double u = 1.0 - static_cast<double>(i) / kKaiserTable20Size;
            t[static_cast<size_t>(i)] = static_cast<float>(BesselI0(20.0 * std::sqrt(1.0 - u * u)) / norm);
        }
        return t;
    }();
    return table.data();
}

KV_END_NAMESPACE
