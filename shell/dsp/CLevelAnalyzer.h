// shell/dsp/CLevelAnalyzer.h: peak envelope, envelope snapshots with their level
// correction, and running mean and variance.
#pragma once
#include <cstddef>
#include <vector>

#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

/// CLevelAnalyzer: three independent tools over frames given as arrays of doubles (one
/// value per channel): a peak envelope follower (3 ms attack, 1.7 s release), a list of
/// envelope snapshots that yields a level correction in dB, and two slots of running mean
/// and variance (Welford's method) over per-frame channel means.
/// Errors:  none; every operation succeeds. A snapshot that cannot be stored (out of
///          memory) is dropped.
/// Threads: one thread at a time, no internal lock.
/// Owner:   the level capture engine embeds two; a copy copies every field and the list.
class CLevelAnalyzer {
public:
    explicit CLevelAnalyzer(double sampleRate);

    /// SetSampleRate: recomputes the attack and release coefficients only.
    void SetSampleRate(double sampleRate);
    /// UpdateEnvelope: follows the largest |value| of the frame; returns the new envelope.
    double UpdateEnvelope(const double* values, int count);
    /// AddToStatistics: adds the mean of the count values to slot 0 or 1; a frame of no
    /// values (count 0) or another slot adds nothing.
    void AddToStatistics(int slot, const double* values, int count);
    void ResetStatistics(int slot);
    /// GetVariance: the sample variance of the slot (0 below two frames).
    double GetVariance(int slot) const;
    double GetStandardDeviation(int slot) const;

    /// ClearSnapshots: empties the list and sets the envelope to 0.
    void ClearSnapshots();
    /// PushSnapshot: appends the current envelope.
    void PushSnapshot();
    /// ReserveSnapshots: room for count snapshots, so that pushing them allocates nothing.
    void ReserveSnapshots(size_t count);
    double GetEnvelope() const { return mEnvelope; }
    const std::vector<double>& GetSnapshots() const { return mSnapshots; }

    /// GetLevelCorrection: the gain in dB that brings the mean level (in dB) of the snapshots
    /// above reference x 10^-0.3 to -18 dB full scale; -18 when none qualifies.
    double GetLevelCorrection(double reference) const;

    double GetAttack() const { return mAttack; }
    double GetRelease() const { return mRelease; }
    int GetCount(int slot) const { return ValidSlot(slot) ? mCount[slot] : 0; }
    double GetMean(int slot) const { return ValidSlot(slot) ? mMean[slot] : 0.0; }

private:
    static bool ValidSlot(int slot) { return slot == 0 || slot == 1; }

    int mCount[2] = {0, 0};
    double mMean[2] = {0.0, 0.0};
    double mM2[2] = {0.0, 0.0};
    std::vector<double> mSnapshots;
    double mEnvelope = 0.0;
    double mThresholdFactor = 0.5011872336272722;  // 10^-0.3, about -6 dB
    double mAttack = 0.0;
    double mOneMinusAttack = 1.0;
    double mRelease = 0.0;
    double mOneMinusRelease = 1.0;
};

KV_END_NAMESPACE
