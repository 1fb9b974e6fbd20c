// tests/shell/dsp/FilterDesign_test.cpp: the filter design functions, against the analytic
// response of the bilinear Butterworth design and Boost.Math's elliptic integrals.
#include "shell/dsp/FilterDesign.h"

#include <gtest/gtest.h>

#include <boost/math/special_functions/ellint_1.hpp>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "shell/dsp/SRCFilterDesign.h"

using namespace kvKorvel;

namespace {
constexpr double kPi = std::numbers::pi;

double PowerResponse(const std::vector<SFilterSection>& sections, double f, double fs) {
    const std::complex<double> z = std::polar(1.0, -2.0 * kPi * f / fs);
    std::complex<double> h = 1.0;
    for (const auto& s : sections) h *= (s.b0 + s.b1 * z + s.b2 * z * z) / (1.0 + s.a1 * z + s.a2 * z * z);
    return std::norm(h);
}

void ExpectSection(const SFilterSection& a, const SFilterSection& b, double tol) {
    EXPECT_NEAR(a.b0, b.b0, tol);
    EXPECT_NEAR(a.b1, b.b1, tol);
    EXPECT_NEAR(a.b2, b.b2, tol);
    EXPECT_NEAR(a.a1, b.a1, tol);
    EXPECT_NEAR(a.a2, b.a2, tol);
}
}  // namespace

TEST(DesignButterworth, AnalyticResponseOfTheBilinearDesign) {
    const double fs = 48000.0;
    for (int hp : {0, 1}) {
        for (int order = 1; order <= 9; ++order) {
            for (double fc : {50.0, 1000.0, 15000.0}) {
                SCOPED_TRACE(testing::Message() << "hp " << hp << " N " << order << " fc " << fc);
                std::vector<SFilterSection> s(static_cast<size_t>((order + 1) / 2));
                DesignButterworth(hp, order, fc, 1.0, fs, s.data());
                for (double f = 5.0; f < fs / 2; f *= 1.37) {
                    double ratio = std::tan(kPi * f / fs) / std::tan(kPi * fc / fs);
                    if (hp) ratio = 1.0 / ratio;
                    ASSERT_NEAR(PowerResponse(s, f, fs), 1.0 / (1.0 + std::pow(ratio, 2 * order)), 1e-9) << f;
                }
                EXPECT_NEAR(PowerResponse(s, fc, fs), 0.5, 1e-10);  // -3 dB at the design frequency
                if (order % 2 == 1) {
                    EXPECT_EQ(s.back().b2, 0.0);
                    EXPECT_EQ(s.back().a2, 0.0);
                }
            }
        }
    }
}

// At fs/4 the prewarp factor tan(π·fc/fs) is exactly 1, so the bilinear design collapses to the
// fixed prototype constants, for both low-pass and high-pass.
TEST(DesignButterworth, SecondOrderAtAQuarterRateIsThePrototype) {
    SFilterSection s;
    DesignButterworth(0, 2, 11025.0, 1.0, 44100.0, &s);
    ExpectSection(s, kQuarterRateLowPass, 1e-14);
    DesignButterworth(1, 2, 11025.0, 1.0, 44100.0, &s);
    ExpectSection(s, kQuarterRateHighPass, 1e-14);
}

TEST(DesignButterworth, RefusesWhatHasNoDesign) {
    for (double f : {0.0, -5.0, 24000.0, 30000.0, std::nan("")}) {
        SFilterSection s;
        s.b0 = 42.0;
        DesignButterworth(0, 2, f, 1.0, 48000.0, &s);
        EXPECT_EQ(s.b0, 42.0) << f;
    }
}

// At the quarter rate w = π/2, so tan(w/2) is 1 and the returned 2(t−1)/(t+1) is 0; elsewhere the
// return is checked against that same formula.
TEST(DesignSection, QuarterRateAndTransformedResponse) {
    SFilterSection s;
    EXPECT_EQ(DesignSection(0, 11025.0, &s, 44100), 0.0);  // t = 0
    ExpectSection(s, kQuarterRateLowPass, 1e-15);
    EXPECT_DOUBLE_EQ(s.omega, kPi / 2);
    // Elsewhere: the second-order Butterworth at f, as the bilinear design gives it.
    for (int hp : {0, 1}) {
        for (double f : {300.0, 3000.0, 18000.0}) {
            SCOPED_TRACE(testing::Message() << "hp " << hp << " f " << f);
            SFilterSection t, ref;
            const double twoT = DesignSection(hp, f, &t, 44100);
            DesignButterworth(hp, 2, f, 1.0, 44100.0, &ref);
            ExpectSection(t, ref, 1e-12);
            const double w = AngularFrequency(f, 44100);
            EXPECT_NEAR(twoT, 2 * (std::tan(w / 2) - 1) / (std::tan(w / 2) + 1), 1e-14);
        }
    }
}

TEST(AngularFrequency, ClampedBelowNyquist) {
    EXPECT_DOUBLE_EQ(AngularFrequency(12000.0, 48000.0), kPi / 2);
    EXPECT_EQ(AngularFrequency(24000.0, 48000.0), 2 * kPi * 0.49999999);
    EXPECT_EQ(AngularFrequency(90000.0, 48000.0), 2 * kPi * 0.49999999);
}

TEST(AllpassCoefficient, EqualsTheTangentForm) {
    EXPECT_EQ(AllpassCoefficient(kPi / 2 + 1e-17), AllpassCoefficient(kPi / 2));
    for (double w = 0.01; w < kPi / 2; w += 0.05) {
        const double t = std::tan(w / 2);
        EXPECT_NEAR(AllpassCoefficient(w), (t - 1) / (t + 1), 1e-13) << w;
        EXPECT_LE(std::fabs(AllpassCoefficient(w)), 1.0);
    }
}

TEST(DesignHalfBand, SmallCaseAndUnitDcGain) {
    double out[2];
    std::vector<double> w(2);
    KaiserWindow(w.data(), 3, 6.0);
    DesignHalfBand(1, 6.0, out);
    const double d = 1.0 + 4.0 * w[0] / kPi;
    EXPECT_NEAR(out[0], 1.0 / d, 1e-15);
    EXPECT_NEAR(out[1], (2.0 * w[0] / kPi) / d, 1e-15);

    for (int h : {2, 7, 30}) {
        std::vector<double> taps(static_cast<size_t>((h + 1) / 2 + 2), 99.0);
        DesignHalfBand(h, 8.0, taps.data());
        EXPECT_EQ(taps.back(), 99.0) << "wrote more than (h + 1) div 2 + 1 values";
        double sum = taps[0];
        for (size_t j = 1; j + 1 < taps.size(); ++j) sum += 2 * taps[j];
        EXPECT_NEAR(sum, 1.0, 1e-14) << h;
    }
    std::vector<double> long_(17);
    DesignHalfBand(31, 8.0, long_.data());
    EXPECT_NEAR(long_[0], 0.5, 1e-3);  // a long half-band filter's centre tap
}

TEST(EllipticIntegrals, AgainstBoost) {
    double K = 0, Kp = 0;
    EllipticIntegrals(0.0, K, Kp);
    EXPECT_DOUBLE_EQ(K, kPi / 2);
    for (double k : {0.1, 0.5, 0.8, 0.95, 0.99}) {
        EllipticIntegrals(k, K, Kp);
        EXPECT_NEAR(K / boost::math::ellint_1(k), 1.0, 1e-9) << k;
        // K' takes the complementary modulus, near 1 for a small k, where four steps reach
        // about 1e-9.
        EXPECT_NEAR(Kp / boost::math::ellint_1(std::sqrt(1 - k * k)), 1.0, 1e-8) << k;
    }
}

TEST(SFilterCoefficients, Constructors) {
    const SFilterCoefficients empty;
    EXPECT_EQ(empty.count, 0);
    const SFilterCoefficients four(1, 2, 3, 4);
    EXPECT_EQ(four.count, 4);
    EXPECT_EQ(four.values[3], 4);
    EXPECT_EQ(four.values[4], 0);
    SFilterCoefficients six(1, 2, 3, 4, 5, 6);
    // The copy must carry both the count and the stored values.
    const SFilterCoefficients copy = six;
    EXPECT_EQ(copy.count, 6);
    EXPECT_EQ(copy.values[5], 6);
}
