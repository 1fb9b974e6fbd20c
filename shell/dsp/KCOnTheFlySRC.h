// shell/dsp/KCOnTheFlySRC.h: the on-the-fly sample-rate converter (windowed-sinc
// interpolation at any ratio of two integer rates).
#pragma once
#include <cstdint>

#include "foundation/KUValidatable.h"
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

/// KCOnTheFlySRC: converts a stream of 32-bit float frames from one integer sample rate to
/// another. The most recent input frames sit in a ring of 512 frames of 8 floats; each
/// output frame is a windowed-sinc sum over 2h + 1 of them, computed by a kernel chosen by
/// the channel kind (1 to 4 have kernels of their own; any other kind up to 8 the general
/// one; 0 computes no samples but still advances).
///
/// Set-up: `Setup` allocates the tables and the ring; `SetupWithBuffers` uses the caller's
/// arrays (sinc table (h + 1) x 1000 doubles, window h + 1 doubles, ring 4096 floats). A
/// set-up with the same four values only resets. All tables are built at set-up; processing
/// allocates nothing.
///
/// Range: at most 8 channels, positive rates, and a filter window whose input fits the
/// ring: 2h + 18 frames plus the input frames of one output (ceil(input / output)) must not
/// exceed 512 frames. 192000 Hz to 44100 Hz at quality 1 (h = 437) is outside; such a set-up
/// fails with eOutOfRangeNumber (-19) and the converter is not ready.
///
/// Errors:  the error code is the status: eSomeThingNotInitailzed (-7) until a set-up
///          succeeds, 0 when ready, eMemNullPointer (-4003) after `SetupWithBuffers` with a
///          missing buffer, eOutOfRangeNumber (-19) after a set-up outside the range above.
///          `Setup` returns eMemOutOfMemory (-4009) when the ring or the tables cannot be
///          allocated. Nothing is processed unless the status is 0 and the tables exist.
/// Threads: one thread at a time, no internal lock.
/// Owner:   whoever creates it; it owns its tables and ring and is not copied.
class KCOnTheFlySRC : public KUValidatable {
public:
    /// A kernel computes one output frame (one float per channel) and advances the phase;
    /// consumed receives the input frames that the output advanced.
    using KTFrameKernel = void (*)(KCOnTheFlySRC& src, int& consumed, float* out);

    static constexpr int kRingFloats = 4096;
    static constexpr int kRingFrames = 512;
    static constexpr int kMaxChannels = 8;

    KCOnTheFlySRC();
    /// Parameters only: lengths, cutoff and table size, status 0; no table, no ring. Serves
    /// `GetMaxOutputFrames`.
    KCOnTheFlySRC(int inputRate, int outputRate, int quality);
    /// Default state, then `Setup`; the status tells the outcome.
    KCOnTheFlySRC(int inputRate, int outputRate, int quality, int channelKind);
    ~KCOnTheFlySRC() override;
    KCOnTheFlySRC(const KCOnTheFlySRC&) = delete;
    KCOnTheFlySRC& operator=(const KCOnTheFlySRC&) = delete;

    /// Setup: allocating set-up. Returns 0, eMemOutOfMemory (-4009) or eOutOfRangeNumber (-19).
    [[nodiscard]] int Setup(int inputRate, int outputRate, int quality, int channelKind);
    /// SetupWithBuffers: set-up into caller-owned arrays (kept by reference, not freed);
    /// the outcome is the status.
    void SetupWithBuffers(int inputRate, int outputRate, int quality, int channelKind,
                          double* sincTable, double* window, float* ring);
    /// Reset: silence in the ring, phase at its start. Returns taps + 16 (the initial
    /// distance to the next input frame).
    int Reset(bool quality3);
    /// SelectKernel: chooses the kernel from the channel kind.
    void SelectKernel();
    /// ClearState: back to "not set up" (-7); keeps the owned allocations. Returns 0.
    int ClearState();
    int GetChannelKind() const { return mChannelKind; }

    /// ProcessFrame: the selected kernel once (one output frame). Only on a ready converter.
    void ProcessFrame(int& consumed, float* out) { mKernel(*this, consumed, out); }

    /// ProcessAndFlush: converts n one-channel frames followed by 2 x margin frames of
    /// silence. output needs room for `GetOutputFrameCount` (n) floats. latency, when given,
    /// receives the delay in output frames from an input frame to its output. Does nothing
    /// unless the converter is ready.
    void ProcessAndFlush(const float* input, float* output, int n, int* latency = nullptr);
    /// PushSample: the next one-channel input frame. PushFrame: the next input frame, one
    /// value per channel of the channel kind, copied bit for bit.
    void PushSample(float value);
    void PushFrame(const float* values);

    int GetOutputFrameCount(int n) const;
    int GetInputFrameCount(int n) const;
    static int GetMaxOutputFrames(int n, int inputRate, int outputRate, int quality);
    /// ConvertMonoBuffer: a whole one-channel buffer through a temporary converter of
    /// channel kind 1 (into the caller's three arrays when sincTable is given). Returns the
    /// converter's status after its set-up; the output is written only when that is 0.
    static int ConvertMonoBuffer(const float* input, float* output, int n, int inputRate, int outputRate,
                                 int quality, int* latency = nullptr, double* sincTable = nullptr,
                                 double* window = nullptr, float* ring = nullptr);

    /// AlignToInputPosition: places the next output on the absolute grid of input position p;
    /// returns the whole input frames up to it (the fraction is kept).
    virtual int AlignToInputPosition(int p);

    /// ComputeHalfLength: h for the rates and quality; records the quality. Returns 0.
    int ComputeHalfLength(int inputRate, int outputRate, int& halfLength, int quality);
    /// ComputeCutoff: the transition-band cutoff, as a fraction of the lower rate's Nyquist
    /// frequency.
    static double ComputeCutoff(int rateA, int rateB);

    /// BuildSincTable: table[i] = sinc of i / resolution input frames at the cutoff.
    void BuildSincTable(double* table, int size, int resolution) const;
    /// BuildWindow: n = h + 1 half-window entries by the window type (0 stored Kaiser table,
    /// 1 Kaiser with the converter's beta, 2 sin-squared taper, 3 Kaiser with beta
    /// 8.555504641634386, which is also stored; any other type leaves the window as it is).
    void BuildWindow(double* window, int n);

    // Read-only views of the set-up, for callers that size buffers and for tests.
    int GetInputRate() const { return mInputRate; }
    int GetOutputRate() const { return mOutputRate; }
    int GetHalfLength() const { return mHalfLength; }
    int GetMargin() const { return mMargin; }
    int GetTaps() const { return mTaps; }
    int GetSincTableSize() const { return mSincTableSize; }
    int GetWindowType() const { return mWindowType; }
    void SetWindowType(int type) { mWindowType = type; }
    double GetKaiserBeta() const { return mKaiserBeta; }
    void SetKaiserBeta(double beta) { mKaiserBeta = beta; }
    double GetCutoff() const { return mCutoff; }
    double GetGain() const { return mGain; }
    double GetStep() const { return mStep; }
    int GetTableStep() const { return mTableStep; }
    int GetReadPosition() const { return mReadPos; }
    int GetPending() const { return mPending; }
    double GetFraction() const { return mFraction; }
    int GetQuality() const { return mQuality; }
    const double* GetSincTable() const { return mSincTable; }
    const double* GetWindow() const { return mWindow; }
    const float* GetRing() const { return mRing; }
    KTFrameKernel GetKernel() const { return mKernel; }

protected:
    /// ComputeLengths: h, taps and margin for the rates and quality.
    void ComputeLengths(int inputRate, int outputRate, int quality);
    /// InRange: rates positive, channel kind 0 to 8, and the filter window within the ring.
    bool InRange(int inputRate, int outputRate, int channelKind) const;
    void ClearSetupFields();
    bool IsReady() const { return GetError() == eNoErr && mSincTable != nullptr && mWindow != nullptr && mRing != nullptr; }
    void WriteInputFrame(const float* values, int count);

    template <int C>
    static void KernelN(KCOnTheFlySRC& src, int& consumed, float* out);
    static void KernelGeneral(KCOnTheFlySRC& src, int& consumed, float* out);
    /// Convolve: one output frame of `channels` channels (at most C) from the ring.
    template <int C>
    static void Convolve(const KCOnTheFlySRC& src, int channels, float* out);
    void AdvancePhase(int& consumed);

    KTFrameKernel mKernel;
    int mInputRate = 0;
    int mOutputRate = 0;
    int mChannelKind = 0;
    int mHalfLength = 0;
    int mMargin = 0;
    int mTaps = 0;
    int mSincTableSize = 0;
    int mWindowType = 0;
    double mKaiserBeta = 13.5;
    double mCutoff = 0.0;
    double* mSincTable = nullptr;
    double* mWindow = nullptr;
    double* mOwnedBlock = nullptr;  // holds table and window when the converter allocated them
    float* mRing = nullptr;         // the ring in use
    float* mOwnedRing = nullptr;    // allocated by the first allocating set-up, kept until destruction
    int mTableStep = 0;
    double mTableStepD = 0.0;
    double mGain = 0.0;
    double mStep = 0.0;
    int mReadPos = 0;
    int mPending = 0;
    double mFraction = 0.0;
    int mQuality = -1;
};

KV_END_NAMESPACE
