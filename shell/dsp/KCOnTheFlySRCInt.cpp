// shell/dsp/KCOnTheFlySRCInt.cpp: integer phase, weight-normalised frames and 16-bit output.
#include "shell/dsp/KCOnTheFlySRCInt.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>

KV_BEGIN_NAMESPACE

namespace {
// This ring is indexed by frame, and each frame packs ChannelCount() floats rather than 8.
constexpr int kFrameMask = KCOnTheFlySRC::kRingFrames - 1;

// Full scale 1.0 maps to 32768 before clamping, so y = 1.0 gives 32767. y = -0.00002 gives -0.655,
// which truncates to 0.
inline int ToInt16Range(double y) {
    double v = y * 32768.0;
    if (!(v == v)) return 0;  // NaN
    if (v < -32768.0) v = -32768.0;
    if (v > 32767.0) v = 32767.0;
    return static_cast<int>(v);  // truncates toward zero
}
}  // namespace

KCOnTheFlySRCInt::KCOnTheFlySRCInt() : KCOnTheFlySRC() { mWindowType = 1; }

KCOnTheFlySRCInt::KCOnTheFlySRCInt(uint8_t windowParameter) : KCOnTheFlySRC() {
    // p = 0 gives Kaiser type 1 and p = 1 gives type 3. The uint8_t is promoted to int before the
    // arithmetic.
    mWindowType = 2 * windowParameter + 1;
}

KCOnTheFlySRCInt::KCOnTheFlySRCInt(int inputRate, int outputRate, int quality)
    : KCOnTheFlySRC(inputRate, outputRate, quality) {
    mWindowType = 1;
}

KCOnTheFlySRCInt::KCOnTheFlySRCInt(int inputRate, int outputRate, int quality, int channelKind)
    : KCOnTheFlySRC(inputRate, outputRate, quality, channelKind) {
    mWindowType = 1;
}

void KCOnTheFlySRCInt::SelectKernel() { mIntKernel = &IntKernel; }

double KCOnTheFlySRCInt::EdgeSinc() {
    // This is the sinc h + 1 frames out, just past the table's last frame. It is recomputed only
    // when the cutoff or the half-length changes.
    if (mEdgeCutoff != mCutoff || mEdgeHalfLength != mHalfLength) {
        const double x = mCutoff * std::numbers::pi * (mHalfLength + 1);
        mEdgeSinc = x != 0.0 ? std::sin(x) / x : 1.0;
        mEdgeCutoff = mCutoff;
        mEdgeHalfLength = mHalfLength;
    }
    return mEdgeSinc;
}

void KCOnTheFlySRCInt::ComputeFrame(double* y) {
    const int channels = ChannelCount();
    const int h = mHalfLength;
    const int taps = mTaps;
    const int r = mTableStep;
    const int out = mOutputRate;
    // For example, with out = 44100 and the accumulator at 66150, num = 22050 r, so c0 = r / 2
    // rounded down.
    const long long num = (2LL * out - mAccumulator) * r;
    // In [0, R] whenever the accumulator lies in [out, 2 out), as processing keeps it; pushed
    // frames without outputs could leave it elsewhere, and the table must not be left.
    const int c0 = static_cast<int>(std::clamp<long long>(num / out, 0, r));
    const double* w = mWindow;
    const double* st = mSincTable;

    // Weights in frame order: 0 ... h - 1 left, h the centre, h + 1 ... 2h right.
    double weight[kRingFrames];
    for (int m = 0; m < h; ++m) {
        const int li = (h - m) * r + c0;
        // At c0 = r the left index reaches (h + 1) r, which equals the table size when r is the
        // full resolution. The edge value is used there.
        weight[m] = w[m] * (li < mSincTableSize ? st[li] : EdgeSinc());
        weight[2 * h - m] = w[m] * st[(h - m) * r - c0];
    }
    weight[h] = w[h] * st[c0];
    // Summed in the order of the products below, so that a constant input comes out as
    // itself exactly (full scale stays full scale).
    double sum = 0.0;
    for (int k = 0; k < taps; ++k) sum += weight[k];

    // The window's frames, in at most two contiguous runs of the ring.
    const int oldest = (mReadPos - taps + 1) & kFrameMask;
    const int firstRun = std::min(taps, kRingFrames - oldest);
    double acc[kMaxChannels] = {};
    const float* run = mRing + oldest * channels;
    for (int k = 0; k < firstRun; ++k, run += channels)
        for (int c = 0; c < channels; ++c) acc[c] += weight[k] * run[c];
    run = mRing;
    for (int k = firstRun; k < taps; ++k, run += channels)
        for (int c = 0; c < channels; ++c) acc[c] += weight[k] * run[c];
    // Dividing by the weight sum gives a gain of exactly 1 at 0 Hz. A zero sum yields silence.
    for (int c = 0; c < channels; ++c) y[c] = sum != 0.0 ? acc[c] / sum : 0.0;
}

int KCOnTheFlySRCInt::IntKernel(KCOnTheFlySRCInt& src, int, float* out) {
    double y[kMaxChannels];
    src.ComputeFrame(y);
    for (int c = 0; c < src.ChannelCount(); ++c) out[c] = static_cast<float>(y[c]);
    src.mAccumulator -= src.mInputRate;
    return src.mInputRate;
}

void KCOnTheFlySRCInt::PushValues(const float* values, int count) {
    // Each input frame adds the output rate, matching the loop in ProcessToInt16.
    mAccumulator += mOutputRate;
    mReadPos = (mReadPos + 1) & kFrameMask;
    std::memcpy(mRing + mReadPos * ChannelCount(), values, static_cast<size_t>(count) * sizeof(float));
}

void KCOnTheFlySRCInt::PushSample(float value) {
    if (mRing == nullptr) return;
    PushValues(&value, ChannelCount() > 0 ? 1 : 0);
}

void KCOnTheFlySRCInt::PushFrame(const float* values) {
    if (mRing == nullptr || values == nullptr) return;
    PushValues(values, ChannelCount());
}

bool KCOnTheFlySRCInt::ProcessToInt16(const SChannelDesc* desc, int n, int16_t* out, int& writeIndex, int indexMask,
                                      int& produced, double& peak) {
    // peak is cleared even when the call returns early. produced is only ever added to.
    peak = 0.0;
    bool flag = false;
    if (!ReadyForFrames() || n <= 0) return false;
    const int channels = ChannelCount();
    if (channels > 0 && (desc == nullptr || out == nullptr)) return false;
    double y[kMaxChannels];
    int widx = writeIndex;
    for (int i = 0; i < n; ++i) {
        mAccumulator += mOutputRate;
        mReadPos = (mReadPos + 1) & kFrameMask;
        float* frame = mRing + mReadPos * channels;
        for (int c = 0; c < channels; ++c) {
            const float x = desc[c].samples[static_cast<std::ptrdiff_t>(i) * desc[c].stride];
            frame[c] = x;
            peak = std::max(peak, static_cast<double>(std::fabs(x)));
        }
        // Each output spends the input rate, so outputs per input average out / in. For 48000 to
        // 44100 starting from 0: the first input outputs (44100 -> -3900), the second does not
        // (40200), and the third does (84300 -> 36300).
        while (mAccumulator >= mOutputRate) {
            ComputeFrame(y);
            for (int c = 0; c < channels; ++c) {
                const int v = ToInt16Range(y[c]);
                out[widx] = static_cast<int16_t>(v);
                widx = (widx + 1) & indexMask;
                // The flag is set for any value with a bit from 6 to 15 set, which covers every
                // negative value and every value of 64 or more.
                if ((v & 0xFFC0) != 0) flag = true;
            }
            mAccumulator -= mInputRate;
            ++produced;
        }
    }
    writeIndex = widx;
    return flag;
}

bool KCOnTheFlySRCInt::ProcessInterleaved(const float* buffer, int n, int16_t* out, int& writeIndex, int indexMask,
                                          int& produced) {
    const int channels = ChannelCount();
    if (channels == 0 || buffer == nullptr) return false;
    SChannelDesc desc[kMaxChannels];
    for (int c = 0; c < channels; ++c) desc[c] = {const_cast<float*>(buffer) + c, channels};
    double peak = 0.0;
    // n counts floats, so a trailing partial frame is dropped. For example, 10 floats of 3
    // channels make 3 frames.
    return ProcessToInt16(desc, n / channels, out, writeIndex, indexMask, produced, peak);
}

int KCOnTheFlySRCInt::AlignToInputPosition(int p) {
    if (mInputRate <= 0) return mAccumulator;
    // This is computed in 64 bits so that pm x out cannot overflow. The result is the accumulator
    // value that p input frames leave from a start of 0. For p = 3 and 48000 to 44100: 132300 mod
    // 48000 = 36300.
    long long pm = static_cast<long long>(p) % mInputRate;
    if (pm < 0) pm += mInputRate;
    long long a = (pm * mOutputRate) % mInputRate;
    if (a >= mOutputRate) a -= mInputRate;
    mAccumulator = static_cast<int32_t>(a);
    return mAccumulator;
}

KV_END_NAMESPACE
