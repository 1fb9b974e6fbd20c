// shell/dsp/KCOnTheFlySRCInt.h: the integer-ratio variant of the on-the-fly converter,
// with an exact integer phase and 16-bit output into a caller's ring.
#pragma once
#include <cstdint>

#include "shell/dsp/KCOnTheFlySRC.h"

KV_BEGIN_NAMESPACE

/// SChannelDesc: one audio channel as the processing operations take it: the address of
/// its first 32-bit float sample and the distance between consecutive frames in samples.
struct SChannelDesc {
    float* samples = nullptr;
    int32_t stride = 1;
};

/// KCOnTheFlySRCInt: the converter with an integer phase accumulator (units of
/// 1 / (input rate x output rate) s; + output rate per input frame, - input rate per output
/// frame), a ring of 512 frames of C floats (C = the channel kind, frame f at f x C), every
/// output frame normalised by the sum of its weights, and output as clamped signed 16-bit
/// samples into a caller's ring. Set-up, tables and `Reset` are the base's; `Reset` leaves
/// the accumulator, which only the constructors and `AlignToInputPosition` set.
///
/// Window type: 1 (Kaiser, beta 13.5) by default; the constructor with the window parameter
/// q selects 2q + 1 (q = 1: Kaiser with beta 8.555504641634386). Only q = 0 and 1 select a
/// window; with other values an allocating set-up leaves the taps unwindowed (flat).
///
/// Full resolution (equal rates or a higher output rate) with the accumulator at the output
/// rate places the output h + 1 frames after the oldest frame; its outermost left weight
/// would need the sinc entry one beyond the table, and takes the sinc at distance h + 1
/// instead, computed at set-up, so the table is never read past its end.
///
/// Errors:  as the base. `ProcessToInt16` and `ProcessInterleaved` do nothing (and return
///          false) unless the converter is ready.
/// Threads: one thread at a time, no internal lock.
/// Owner:   the level capture engine, which creates it on the heap.
class KCOnTheFlySRCInt : public KCOnTheFlySRC {
public:
    /// The integer single-frame kernel: one output frame as floats; returns the input rate.
    using KTIntKernel = int (*)(KCOnTheFlySRCInt& src, int unused, float* out);

    KCOnTheFlySRCInt();
    explicit KCOnTheFlySRCInt(uint8_t windowParameter);
    KCOnTheFlySRCInt(int inputRate, int outputRate, int quality);
    KCOnTheFlySRCInt(int inputRate, int outputRate, int quality, int channelKind);

    /// SelectKernel: installs the integer single-frame kernel.
    void SelectKernel();
    KTIntKernel GetIntKernel() const { return mIntKernel; }
    /// IntKernel: one output frame as C floats; then the accumulator moves back by the input
    /// rate. Returns the input rate. Only on a ready converter with the accumulator at least
    /// the output rate.
    static int IntKernel(KCOnTheFlySRCInt& src, int unused, float* out);

    /// PushSample / PushFrame: the next input frame (one sample; C values bit for bit); the
    /// accumulator grows by the output rate.
    void PushSample(float value);
    void PushFrame(const float* values);

    /// ProcessToInt16: n frames from the C channel descriptors; every output frame goes to
    /// out[writeIndex] channel by channel as sample x 32768 clamped to [-32768, 32767] and
    /// truncated toward zero (NaN gives 0), writeIndex wrapping with indexMask; produced
    /// grows by one per output frame; peak receives the largest |input sample|. Returns true
    /// when some output sample lies outside 0 ... 63.
    bool ProcessToInt16(const SChannelDesc* channels, int n, int16_t* out, int& writeIndex, int indexMask,
                        int& produced, double& peak);
    /// ProcessInterleaved: n samples of C interleaved channels (n / C frames); the flag of
    /// `ProcessToInt16`.
    bool ProcessInterleaved(const float* buffer, int n, int16_t* out, int& writeIndex, int indexMask, int& produced);

    int AlignToInputPosition(int p) override;
    int32_t GetAccumulator() const { return mAccumulator; }

private:
    int ChannelCount() const { return mChannelKind < 0 ? 0 : (mChannelKind > kMaxChannels ? kMaxChannels : mChannelKind); }
    bool ReadyForFrames() const { return IsReady() && mTaps <= kRingFrames && mOutputRate > 0; }
    void PushValues(const float* values, int count);
    /// ComputeFrame: one output frame into y (C doubles).
    void ComputeFrame(double* y);
    /// EdgeSinc: the sinc at distance h + 1 (the entry one beyond the table).
    double EdgeSinc();

    KTIntKernel mIntKernel = nullptr;
    int32_t mAccumulator = 0;
    double mEdgeSinc = 0.0;        // for mEdgeCutoff and mEdgeHalfLength
    double mEdgeCutoff = -1.0;
    int mEdgeHalfLength = -1;
};

KV_END_NAMESPACE
