// tests/shell/dsp/CLevelAnalyzer_test.cpp: envelope time constants, level correction and
// running statistics of the level analyser.
#include "shell/dsp/CLevelAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace kvKorvel;

TEST(CLevelAnalyzer, CoefficientsAt32kHz) {
    CLevelAnalyzer a(32000.0);
    EXPECT_NEAR(a.GetAttack(), 0.98963740, 5e-9);
    EXPECT_NEAR(a.GetRelease(), 0.99998162, 5e-9);
    EXPECT_EQ(a.GetEnvelope(), 0.0);
    a.SetSampleRate(48000.0);
    EXPECT_NEAR(a.GetAttack(), std::pow(0.367879441, 1.0 / 144.0), 1e-15);
}

// A step follows 1 - a^n while rising and falls as b^n: 1 - 1/e after 3 ms, 1/e after 1.7 s.
TEST(CLevelAnalyzer, EnvelopeTimeConstants) {
    for (double fs : {32000.0, 48000.0}) {
        SCOPED_TRACE(fs);
        CLevelAnalyzer a(fs);
        const double one[2] = {-1.0, 0.25};  // the largest |value| counts
        const int attack = static_cast<int>(fs * 0.003);
        for (int n = 1; n <= attack; ++n) {
            const double e = a.UpdateEnvelope(one, 2);
            ASSERT_NEAR(e, 1.0 - std::pow(a.GetAttack(), n), 1e-12) << n;
        }
        EXPECT_NEAR(a.GetEnvelope(), 1.0 - 0.367879441, 1e-9);
        const double top = a.GetEnvelope();
        const double zero = 0.0;
        const int release = static_cast<int>(fs * 1.7);
        for (int n = 1; n <= release; ++n) a.UpdateEnvelope(&zero, 1);
        EXPECT_NEAR(a.GetEnvelope(), top * 0.367879441, 1e-9);
        // A peak equal to the envelope keeps it (release branch, same value).
        const double same = a.GetEnvelope();
        EXPECT_DOUBLE_EQ(a.UpdateEnvelope(&same, 1), same);
        EXPECT_EQ(a.UpdateEnvelope(nullptr, 0), same * a.GetRelease());  // no values: peak 0
    }
}

TEST(CLevelAnalyzer, LevelCorrection) {
    struct Case { const char* name; std::vector<double> envelopes; double reference, expected; };
    const Case cases[] = {
        {"no snapshots", {}, 0.5, -18.0},
        {"all 0.5, reference 0.5", {0.5, 0.5, 0.5}, 0.5, -18.0 - 20 * std::log10(0.5)},
        {"all 0.1, reference 0.5: none qualify", {0.1, 0.1}, 0.5, -18.0},
        {"all 0.1, reference 0.1", {0.1, 0.1}, 0.1, 2.0},
        {"only those above the threshold", {0.1, 0.2, 0.5, 0.5}, 0.5, -18.0 - 20 * std::log10(0.5)},
        {"mean of the levels in dB", {0.3, 0.5}, 0.5, -18.0 - 10 * std::log10(0.3 * 0.5)},
        {"just below the threshold", {0.5 * 0.5011872336272722 * (1 - 1e-9)}, 0.5, -18.0},
        {"just above the threshold", {0.5 * 0.5011872336272722 * (1 + 1e-9)}, 0.5,
         -18.0 - 20 * std::log10(0.5 * 0.5011872336272722)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rising envelopes (the cases list them in rising order), each reached by one
        // attack step, then a snapshot of each.
        CLevelAnalyzer s(48000.0);
        for (double v : c.envelopes) {
            const double x = (v - s.GetEnvelope() * s.GetAttack()) / (1.0 - s.GetAttack());
            s.UpdateEnvelope(&x, 1);
            s.PushSnapshot();
        }
        ASSERT_EQ(s.GetSnapshots().size(), c.envelopes.size());
        EXPECT_NEAR(s.GetLevelCorrection(c.reference), c.expected, 1e-7);
    }
    CLevelAnalyzer cleared(48000.0);
    cleared.PushSnapshot();
    cleared.ClearSnapshots();
    EXPECT_TRUE(cleared.GetSnapshots().empty());
}

TEST(CLevelAnalyzer, RunningStatistics) {
    CLevelAnalyzer a(48000.0);
    const double one = 1.0, three = 3.0;
    a.AddToStatistics(0, &one, 1);
    EXPECT_EQ(a.GetVariance(0), 0.0);
    a.AddToStatistics(0, &three, 1);
    EXPECT_DOUBLE_EQ(a.GetMean(0), 2.0);
    EXPECT_DOUBLE_EQ(a.GetVariance(0), 2.0);
    EXPECT_DOUBLE_EQ(a.GetStandardDeviation(0), std::sqrt(2.0));
    EXPECT_EQ(a.GetCount(1), 0);  // slots are independent
    a.AddToStatistics(0, nullptr, 0);   // no values: nothing added
    a.AddToStatistics(2, &one, 1);      // no such slot
    EXPECT_EQ(a.GetCount(0), 2);
    a.ResetStatistics(0);
    EXPECT_EQ(a.GetCount(0), 0);
    EXPECT_EQ(a.GetVariance(0), 0.0);

    // Frames of two channels count by their mean; against a two-pass computation.
    std::mt19937 gen(7);
    std::normal_distribution<double> d(0.3, 2.0);
    std::vector<double> means;
    for (int i = 0; i < 5000; ++i) {
        const double frame[2] = {d(gen), d(gen)};
        a.AddToStatistics(1, frame, 2);
        means.push_back((frame[0] + frame[1]) / 2);
    }
    double m = 0, v = 0;
    for (double x : means) m += x / static_cast<double>(means.size());
    for (double x : means) v += (x - m) * (x - m) / static_cast<double>(means.size() - 1);
    EXPECT_NEAR(a.GetMean(1), m, 1e-12);
    EXPECT_NEAR(a.GetVariance(1), v, 1e-10);

    CLevelAnalyzer copy = a;  // a copy takes every field and the list
    EXPECT_EQ(copy.GetVariance(1), a.GetVariance(1));
}
