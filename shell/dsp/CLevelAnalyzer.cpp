// shell/dsp/CLevelAnalyzer.cpp: envelope, snapshots, level correction and statistics.
#include "shell/dsp/CLevelAnalyzer.h"

#include <cmath>
#include <new>

KV_BEGIN_NAMESPACE

namespace {
// The base of the time constants, written with nine decimals (not e^-1 itself).
constexpr double kTimeConstantBase = 0.367879441;
}  // namespace

CLevelAnalyzer::CLevelAnalyzer(double sampleRate) { SetSampleRate(sampleRate); }

void CLevelAnalyzer::SetSampleRate(double sampleRate) {
    mAttack = std::pow(kTimeConstantBase, 1.0 / (sampleRate * 3.0 * 0.001));
    mOneMinusAttack = 1.0 - mAttack;
    mRelease = std::pow(kTimeConstantBase, 1.0 / (sampleRate * 1700.0 * 0.001));
    mOneMinusRelease = 1.0 - mRelease;
}

double CLevelAnalyzer::UpdateEnvelope(const double* values, int count) {
    double peak = 0.0;
    for (int i = 0; i < count; ++i) {
        const double v = std::fabs(values[i]);
        peak = v > peak ? v : peak;
    }
    // Both candidates, then the choice: attack while the peak is above the envelope,
    // release otherwise (a peak equal to the envelope releases).
    const double rising = mEnvelope * mAttack + peak * mOneMinusAttack;
    const double falling = mEnvelope * mRelease + peak * mOneMinusRelease;
    mEnvelope = mEnvelope < peak ? rising : falling;
    return mEnvelope;
}

void CLevelAnalyzer::AddToStatistics(int k, const double* values, int count) {
    if (!ValidSlot(k) || count <= 0) return;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) sum += values[i];
    const double x = sum / count;
    ++mCount[k];
    if (mCount[k] == 1) {
        mMean[k] = x;
        mM2[k] = 0.0;
        return;
    }
    const double d = x - mMean[k];
    mMean[k] += d / mCount[k];
    mM2[k] += (x - mMean[k]) * d;
}

void CLevelAnalyzer::ResetStatistics(int k) {
    if (!ValidSlot(k)) return;
    mCount[k] = 0;
    mMean[k] = 0.0;
    mM2[k] = 0.0;
}

double CLevelAnalyzer::GetVariance(int k) const {
    if (!ValidSlot(k) || mCount[k] < 2) return 0.0;
    return mM2[k] / (mCount[k] - 1);
}

double CLevelAnalyzer::GetStandardDeviation(int k) const { return std::sqrt(GetVariance(k)); }

void CLevelAnalyzer::ClearSnapshots() {
    mSnapshots.clear();
    mEnvelope = 0.0;
}

void CLevelAnalyzer::PushSnapshot() {
    try {
        mSnapshots.push_back(mEnvelope);
    } catch (const std::bad_alloc&) {
        // dropped: the correction is taken over the snapshots that could be kept
    }
}

void CLevelAnalyzer::ReserveSnapshots(size_t count) {
    try {
        mSnapshots.reserve(count);
    } catch (const std::exception&) {
        // pushing will try again
    }
}

double CLevelAnalyzer::GetLevelCorrection(double reference) const {
    const double threshold = reference * mThresholdFactor;
    int count = 0;
    double sum = 0.0;
    for (double v : mSnapshots) {
        if (v > threshold) {
            ++count;
            sum += std::log10(v);
        }
    }
    const double mean = count > 0 ? sum / count : 0.0;
    return -18.0 - 20.0 * mean;
}

KV_END_NAMESPACE
