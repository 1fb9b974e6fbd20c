// tests/shell/dsp/SRCFilterDesign_test.cpp: the Bessel function, Kaiser windows, the stored
// table, and the converter's window and sinc tables, against Boost.Math.
#include "shell/dsp/SRCFilterDesign.h"

#include <gtest/gtest.h>

#include <boost/math/special_functions/bessel.hpp>
#include <cmath>
#include <numbers>
#include <vector>

#include "shell/dsp/KCOnTheFlySRC.h"

using namespace kvKorvel;

namespace {
// Boost's order-zero modified Bessel function serves as the reference value for every check in
// this file.
double I0(double x) { return boost::math::cyl_bessel_i(0, x); }
}  // namespace

// Each check compares a ratio with 1 rather than a difference, because I0 grows roughly like e^x,
// so only a relative error stays meaningful at 20. The pair 3.7499999 and 3.75 probes each side of
// 3.75, and the negative inputs rely on I0 being even.
TEST(BesselI0, MatchesBoostOnBothBranches) {
    // The approximations hold about 2e-7 up to the Kaiser betas in use, and drift to a few
    // 1e-7 further out.
    for (double x : {0.0, 0.3, 1.0, 3.0, 3.7499999, 3.75, 4.0, 8.555504641634386, 13.5, 20.0, -2.0, -13.5}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(BesselI0(x) / I0(x), 1.0, 2e-7);
    }
    EXPECT_NEAR(BesselI0(60.0) / I0(60.0), 1.0, 5e-7);
}

TEST(KaiserWindow, RisingHalfAgainstTheFormula) {
    struct Case { int length; double beta; };
    for (const Case c : {Case{33, 13.5}, Case{34, 13.5}, Case{111, 8.555504641634386}, Case{2, 5.0}, Case{3, 0.0}}) {
        SCOPED_TRACE(c.length);
        // count is the rising half with the centre included: length 33 gives 17 and length 34 also
        // gives 17. The extra element set to -7.0 acts as a sentinel that catches a write past
        // that half.
        const int count = (c.length + 1) / 2;
        std::vector<double> w(static_cast<size_t>(count) + 1, -7.0);
        KaiserWindow(w.data(), c.length, c.beta);
        EXPECT_EQ(w[static_cast<size_t>(count)], -7.0) << "wrote past (length + 1) div 2 values";
        for (int i = 0; i < count; ++i) {
            // Sample at distance (count - 1 - i) + offset from the centre.
            const double off = (c.length % 2 == 0) ? 0.5 : 0.0;
            const double r = (count - 1 - i) + off;
            // d is 1 - (2r/(length - 1))^2, so at i = 0, where r = (length - 1)/2, d is 0 and ref
            // falls to 1/I0(beta).
            const double d = 1.0 - 4.0 * r * r / ((c.length - 1.0) * (c.length - 1.0));
            const double ref = I0(c.beta * std::sqrt(d)) / I0(c.beta);
            EXPECT_NEAR(w[static_cast<size_t>(i)], ref, 4e-7 * ref) << i;
        }
        // Only odd lengths sample the exact centre, where the window must be exactly 1.
        if (c.length % 2 == 1) {
            EXPECT_DOUBLE_EQ(w[static_cast<size_t>(count - 1)], 1.0);
        }
    }
    double single = -1.0;
    KaiserWindow(&single, 1, 13.5);  // one tap: the centre alone, no division by zero
    EXPECT_EQ(single, 1.0);
}

TEST(KaiserTable20, TellingRowsAndWholeTable) {
    const float* t = KaiserTable20();
    struct Row { int i; double v; };
    for (const Row r : {Row{0, 2.2957749e-8}, Row{1000, 0.00043502459}, Row{2500, 0.073788859},
                        Row{4000, 0.67452902}, Row{4999, 0.99999958}}) {
        SCOPED_TRACE(r.i);
        EXPECT_NEAR(t[r.i], r.v, 6e-7 * r.v);
    }
    for (int i = 0; i < kKaiserTable20Size; ++i) {
        const double u = 1.0 - i / 5000.0;
        // The reference is rounded to float like the table. With u = 1 - i/5000, index 0 is the
        // window's edge and the index rises towards the centre; i = 2500 gives u = 0.5.
        const double ref = static_cast<float>(I0(20.0 * std::sqrt(1.0 - u * u)) / I0(20.0));
        ASSERT_NEAR(t[i], ref, 6e-7 * ref) << i;
    }
}

// The converter's window types, by a parameters-only converter whose window type is set.
TEST(ConverterWindow, FourTypes) {
    KCOnTheFlySRC src;
    std::vector<double> w(18, -1.0);

    src.SetWindowType(0);
    // With a count of 2, the last entry is the centre and the first is the stored table's edge
    // value.
    src.BuildWindow(w.data(), 2);
    EXPECT_EQ(w[0], static_cast<double>(KaiserTable20()[0]));
    EXPECT_EQ(w[1], 1.0);

    src.SetWindowType(1);
    src.BuildWindow(w.data(), 17);  // h = 16, 33 taps
    EXPECT_DOUBLE_EQ(w[16], 1.0);
    EXPECT_NEAR(w[0], 1.0 / I0(13.5), 4e-7 / I0(13.5));

    src.SetWindowType(2);
    src.BuildWindow(w.data(), 17);
    // Type 2 starts at sin^2(pi/16), reaches 1 by index 7 and stays flat up to the centre at 16.
    EXPECT_DOUBLE_EQ(w[7], 1.0);
    EXPECT_DOUBLE_EQ(w[0], std::pow(std::sin(std::numbers::pi / 16), 2));
    for (int j = 8; j < 17; ++j) EXPECT_EQ(w[static_cast<size_t>(j)], 1.0);

    src.SetWindowType(3);
    src.BuildWindow(w.data(), 17);
    EXPECT_EQ(src.GetKaiserBeta(), 8.555504641634386);
    EXPECT_NEAR(w[0], 1.0 / I0(8.555504641634386), 1e-9);

    std::vector<double> untouched(5, 0.25);
    // An unknown type leaves the buffer as it was.
    src.SetWindowType(7);
    src.BuildWindow(untouched.data(), 5);
    EXPECT_EQ(untouched, std::vector<double>(5, 0.25));
}

TEST(ConverterSincTable, FirstEntryOneAndSincOfTheCutoff) {
    for (int quality : {1, 3}) {
        SCOPED_TRACE(quality);
        KCOnTheFlySRC src(44100, 48000, quality, 1);
        ASSERT_EQ(src.GetError(), 0);
        const double* t = src.GetSincTable();
        // This is the number of table entries per input frame. Entry i holds sinc(cutoff x pi x i
        // / resolution), so the checked points cover the first step, one whole frame, an offset
        // inside a later frame and the last entry.
        const int resolution = quality == 3 ? 512 : 1000;
        EXPECT_EQ(t[0], 1.0);
        for (int i : {1, 17, resolution, 5 * resolution + 3, src.GetSincTableSize() - 1}) {
            const double x = src.GetCutoff() * std::numbers::pi * i / resolution;
            EXPECT_NEAR(t[i], std::sin(x) / x, 1e-12) << i;
        }
    }
}
