// shell/dsp/KCOnTheFlySRC.cpp: set-up, tables, kernels and block conversion of the
// on-the-fly converter.
#include "shell/dsp/KCOnTheFlySRC.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "shell/dsp/SRCFilterDesign.h"

KV_BEGIN_NAMESPACE

namespace {
// This masks indices into the 4096 ring floats. A frame is 8 floats, so frame k after the read
// position starts at (mReadPos + 8k) & kMask.
constexpr int kMask = KCOnTheFlySRC::kRingFloats - 1;
constexpr double kType3Beta = 8.555504641634386;
}  // namespace

KCOnTheFlySRC::KCOnTheFlySRC() : KUValidatable(eSomeThingNotInitailzed), mKernel(&KernelGeneral) {}

// No table or ring is allocated here, so IsReady stays false despite status 0. The object only
// answers size queries.
KCOnTheFlySRC::KCOnTheFlySRC(int inputRate, int outputRate, int quality) : KCOnTheFlySRC() {
    mInputRate = inputRate;
    mOutputRate = outputRate;
    int h = 0;
    (void)ComputeHalfLength(inputRate, outputRate, h, quality);
    mCutoff = ComputeCutoff(inputRate, outputRate);
    mSincTableSize = (mHalfLength + 1) * 1000;
    SetError(eNoErr);
    mKernel = &KernelGeneral;
}

KCOnTheFlySRC::KCOnTheFlySRC(int inputRate, int outputRate, int quality, int channelKind) : KCOnTheFlySRC() {
    (void)Setup(inputRate, outputRate, quality, channelKind);
}

KCOnTheFlySRC::~KCOnTheFlySRC() {
    std::free(mOwnedBlock);
    std::free(mOwnedRing);
    mOwnedBlock = nullptr;
    mOwnedRing = nullptr;
    ClearSetupFields();
    mKernel = &KernelGeneral;
    SetError(eSomeThingNotInitailzed);
}

void KCOnTheFlySRC::ComputeLengths(int inputRate, int outputRate, int quality) {
    const int lo = std::min(inputRate, outputRate);
    const int hi = std::max(inputRate, outputRate);
    int base;
    if (outputRate <= 44100 && quality == 1) base = 201;
    else if (quality == 2 || quality == 3) base = 33;
    else if (lo <= 48000) base = 101;
    else if (lo <= 90000) base = 47;
    else base = 33;
    int n = 0;
    if (lo > 0) {
        // The base is scaled by the ratio of the rates. For 48000 to 44100 Hz at quality 0: 101 x
        // 48000 / 44100 + 0.5 = 110.4, so n = 110, h = 55, 111 taps and margin 71.
        const double taps = static_cast<double>(base) * static_cast<double>(hi) / static_cast<double>(lo) + 0.5;
        // Far beyond any usable ratio; kept inside int so that the range check can refuse it.
        n = taps < 1e6 ? static_cast<int>(taps) : 1000000;
    }
    mHalfLength = n / 2;
    mTaps = 2 * mHalfLength + 1;
    mMargin = mHalfLength + 16;
}

int KCOnTheFlySRC::ComputeHalfLength(int inputRate, int outputRate, int& halfLength, int quality) {
    mQuality = quality;
    ComputeLengths(inputRate, outputRate, quality);
    halfLength = mHalfLength;
    return eNoErr;
}

// A transition band is subtracted from the lower rate's Nyquist frequency. 44100 Hz gives (22050 -
// 1000) / 22050 = 0.9546; 96000 Hz gives (48000 - 16000) / 48000 = 0.667.
double KCOnTheFlySRC::ComputeCutoff(int rateA, int rateB) {
    const double lo = static_cast<double>(std::min(rateA, rateB));
    double tb;
    if (lo >= 90000) tb = 16000;
    else if (lo >= 64000) tb = 10000;
    else if (lo >= 48000) tb = 2000;
    else tb = 1000;
    return (lo / 2.0 - tb) / (lo / 2.0);
}

bool KCOnTheFlySRC::InRange(int inputRate, int outputRate, int channelKind) const {
    if (inputRate <= 0 || outputRate <= 0) return false;
    if (channelKind < 0 || channelKind > kMaxChannels) return false;
    // This is ceil(input / output), computed in 64 bits so the sum cannot overflow. 48000 to 44100
    // with h = 55 needs 110 + 18 + 2 = 130 of the 512 frames. 192000 to 44100 at quality 1 needs
    // 874 + 18 + 5 = 897.
    const long long advance = (static_cast<long long>(inputRate) + outputRate - 1) / outputRate;
    return 2LL * mHalfLength + 18 + advance <= kRingFrames;
}

// The owned allocations, kernel, window type, beta and status are left untouched. Nulling the
// table, window and ring pointers is what makes IsReady false.
void KCOnTheFlySRC::ClearSetupFields() {
    mInputRate = mOutputRate = 0;
    mChannelKind = 0;
    mHalfLength = mMargin = mTaps = mSincTableSize = 0;
    mCutoff = 0.0;
    mSincTable = mWindow = nullptr;
    mRing = nullptr;
    mTableStep = 0;
    mTableStepD = mGain = mStep = 0.0;
    mReadPos = mPending = 0;
    mFraction = 0.0;
    mQuality = -1;
}

int KCOnTheFlySRC::ClearState() {
    SetError(eSomeThingNotInitailzed);
    ClearSetupFields();
    mKernel = &KernelGeneral;
    return eNoErr;
}

int KCOnTheFlySRC::Setup(int inputRate, int outputRate, int quality, int channelKind) {
    int remembered = eNoErr;
    // The ring is allocated once and kept. A failure is remembered, but the new rates and kernel
    // are still recorded before the error is returned.
    if (mOwnedRing == nullptr) {
        mOwnedRing = static_cast<float*>(std::malloc(kRingFloats * sizeof(float)));
        if (mOwnedRing == nullptr) remembered = eMemOutOfMemory;
    }
    // A ready converter asked for the same four values skips rebuilding and only resets.
    const bool unchanged = GetError() == eNoErr && mSincTable != nullptr && inputRate == mInputRate &&
                           outputRate == mOutputRate && quality == mQuality && channelKind == mChannelKind;
    if (!unchanged) {
        mChannelKind = channelKind;
        SetError(eSomeThingNotInitailzed);
        ClearSetupFields();
        mChannelKind = channelKind;
        mInputRate = inputRate;
        mOutputRate = outputRate;
        SelectKernel();
        if (mOwnedRing == nullptr) return remembered;
        mQuality = quality;
        ComputeLengths(inputRate, outputRate, quality);
        // When out of range, the status becomes -19 and the pointers stay null. An owned block
        // from an earlier set-up is kept for reuse.
        if (!InRange(inputRate, outputRate, channelKind)) {
            SetError(eOutOfRangeNumber);
            return eOutOfRangeNumber;
        }
        int resolution;
        // Quality 3 takes a fixed cutoff and 512 table entries per input frame. Reset(quality ==
        // 3) below makes the same choice, so the table step matches the table.
        if (quality == 3) {
            mCutoff = 0.85;
            resolution = 512;
        } else {
            mCutoff = ComputeCutoff(inputRate, outputRate);
            resolution = 1000;
        }
        // One block holds the table followed by the window. For h = 55 at 1000 entries per frame,
        // that is 56000 + 56 doubles.
        mSincTableSize = (mHalfLength + 1) * resolution;
        const size_t doubles = static_cast<size_t>(mHalfLength + 1) + static_cast<size_t>(mSincTableSize);
        void* block = std::realloc(mOwnedBlock, doubles * sizeof(double));
        // A failed realloc leaves the old block allocated, so it is freed here.
        if (block == nullptr) {
            std::free(mOwnedBlock);
            mOwnedBlock = nullptr;
            return eMemOutOfMemory;  // status stays -7
        }
        mOwnedBlock = static_cast<double*>(block);
        SetError(eNoErr);
        mSincTable = mOwnedBlock;
        mWindow = mOwnedBlock + mSincTableSize;
        mRing = mOwnedRing;
        // A window type that builds no window leaves it as it is: flat, not whatever the
        // allocation held.
        std::fill(mWindow, mWindow + mHalfLength + 1, 1.0);
        BuildWindow(mWindow, mHalfLength + 1);
        BuildSincTable(mSincTable, mSincTableSize, resolution);
    }
    if (remembered == eNoErr) (void)Reset(quality == 3);
    return remembered;
}

void KCOnTheFlySRC::SetupWithBuffers(int inputRate, int outputRate, int quality, int channelKind,
                                     double* sincTable, double* window, float* ring) {
    // A missing buffer sets -4003 and changes nothing else. The earlier set-up stays in place but
    // is no longer ready.
    if (sincTable == nullptr || window == nullptr || ring == nullptr) {
        SetError(eMemNullPointer);
        return;
    }
    mKernel = &KernelGeneral;
    SetError(eSomeThingNotInitailzed);
    ClearSetupFields();
    mChannelKind = channelKind;
    mInputRate = inputRate;
    mOutputRate = outputRate;
    SelectKernel();
    mQuality = quality;
    ComputeLengths(inputRate, outputRate, quality);
    if (!InRange(inputRate, outputRate, channelKind)) {
        SetError(eOutOfRangeNumber);
        return;
    }
    mSincTable = sincTable;
    mWindow = window;
    mRing = ring;
    // This always uses the computed cutoff and 1000 entries per frame, whatever the quality. That
    // matches Reset(false) below and a caller table of (h + 1) x 1000.
    mCutoff = ComputeCutoff(inputRate, outputRate);
    mSincTableSize = (mHalfLength + 1) * 1000;
    BuildWindow(mWindow, mHalfLength + 1);
    BuildSincTable(mSincTable, mSincTableSize, 1000);
    SetError(eNoErr);
    (void)Reset(false);
}

int KCOnTheFlySRC::Reset(bool quality3) {
    int r = quality3 ? 512 : 1000;
    if (mInputRate > 0 && mOutputRate > 0) {
        const double ratio = static_cast<double>(mOutputRate) / static_cast<double>(mInputRate);
        // Downsampling narrows the sinc, giving fewer table entries per input frame and a gain
        // scaled by output / input. For 48000 to 44100: r = 1000 / 1.0884 + 0.5, which truncates
        // to 919; gain = 0.9546 x 0.91875 = 0.877; step = 1.0884.
        if (ratio < 1.0) {
            r = static_cast<int>(r / (static_cast<double>(mInputRate) / mOutputRate) + 0.5);
            mGain = mCutoff * mOutputRate / mInputRate;
        } else {
            mGain = mCutoff;
        }
        mStep = static_cast<double>(mInputRate) / mOutputRate;
    }
    if (mRing != nullptr) std::memset(mRing, 0, kRingFloats * sizeof(float));
    mReadPos = 0;
    mFraction = 0.0;
    mTableStep = r;
    mTableStepD = r;
    mPending = mTaps + 16;
    return mTaps + 16;
}

void KCOnTheFlySRC::SelectKernel() {
    switch (mChannelKind) {
        case 1: mKernel = &KernelN<1>; break;
        case 2: mKernel = &KernelN<2>; break;
        case 3: mKernel = &KernelN<3>; break;
        case 4: mKernel = &KernelN<4>; break;
        default: mKernel = &KernelGeneral; break;
    }
}

void KCOnTheFlySRC::BuildSincTable(double* table, int size, int resolution) const {
    if (table == nullptr || size <= 0 || resolution <= 0) return;
    table[0] = 1.0;
    // resolution entries make one input frame. With cutoff 0.9546, table[1000] is sin(0.9546 pi) /
    // (0.9546 pi). Entry 0 holds 1, the limit of sin x / x.
    const double delta = mCutoff * std::numbers::pi / resolution;
    double angle = delta;
    for (int i = 1; i < size; ++i) {
        table[i] = std::sin(angle) / angle;
        angle += delta;
    }
}

void KCOnTheFlySRC::BuildWindow(double* window, int n) {
    if (window == nullptr || n <= 0) return;
    switch (mWindowType) {
        case 0: {
            const float* t = KaiserTable20();
            // The stored table is resampled onto entries 0 to n - 2, each index rounded and kept
            // below the table size. Entry n - 1 is the centre, fixed at 1.
            if (n >= 2) {
                const double e = static_cast<double>(kKaiserTable20Size) / (n - 1);
                for (int i = 0; i <= n - 2; ++i) {
                    const int idx = std::min(static_cast<int>(i * e + 0.5), kKaiserTable20Size - 1);
                    window[i] = t[idx];
                }
            }
            window[n - 1] = 1.0;
            break;
        }
        // Type 3 overwrites any beta set earlier, then builds exactly as type 1.
        case 3:
            mKaiserBeta = kType3Beta;
            [[fallthrough]];
        case 1:
            KaiserWindow(window, 2 * n - 1, mKaiserBeta);
            break;
        case 2: {
            // The window rises as sin squared over the first m = (n - 1) / 2 entries, reaching 1
            // at entry m - 1, and stays at 1 after that. n = 56 gives m = 27; for n <= 2, m is 0
            // and every entry is 1.
            const int m = (n - 1) / 2;
            for (int j = 0; j < m; ++j) {
                const double s = std::sin((j + 1) * (std::numbers::pi / 2.0) / m);
                window[j] = s * s;
            }
            for (int j = std::max(m, 0); j < n; ++j) window[j] = 1.0;
            break;
        }
        default:
            break;
    }
}

void KCOnTheFlySRC::AdvancePhase(int& consumed) {
    // The whole part is the number of input frames this output advances. For example, step 1.0884
    // with fraction 0.95 gives 2.0384: two frames (16 floats), and 0.0384 is kept as the fraction.
    const double g = mStep + mFraction;
    const double f = std::floor(g);
    mFraction = g - f;
    const int frames = static_cast<int>(f);
    mReadPos = (mReadPos + 8 * frames) & kMask;
    mPending -= frames;
    consumed = frames;
}

template <int C>
void KCOnTheFlySRC::Convolve(const KCOnTheFlySRC& s, int channels, float* out) {
    const int h = s.mHalfLength;
    const int r = s.mTableStep;
    // The fraction becomes a table offset, truncated. It stays below r because the fraction is
    // below 1.
    const int c0 = static_cast<int>(s.mTableStepD * s.mFraction);
    const double* w = s.mWindow;
    const double* st = s.mSincTable;
    const float* ring = s.mRing;
    const int base = s.mReadPos;
    double acc[C] = {};
    // Frame m lies h - m frames before the centre, and frame 2h - m lies the same distance after
    // it. The output sits fraction past the centre, so the left index adds c0 and the right index
    // subtracts it. The largest index, h r + c0, stays below (h + 1) r, because Reset never makes
    // r exceed the table's resolution.
    for (int m = 0; m < h; ++m) {
        const double left = st[(h - m) * r + c0];
        const double right = st[(h - m) * r - c0];
        const float* xl = ring + ((base + 8 * m) & kMask);
        const float* xr = ring + ((base + 8 * (2 * h - m)) & kMask);
        for (int c = 0; c < channels; ++c) acc[c] += w[m] * (left * xl[c] + right * xr[c]);
    }
    const double centre = w[h] * st[c0];
    const float* xc = ring + ((base + 8 * h) & kMask);
    for (int c = 0; c < channels; ++c) out[c] = static_cast<float>(s.mGain * (acc[c] + centre * xc[c]));
}

// The kernels of a fixed channel count: the count is a constant, so the channel loops
// unroll.
template <int C>
void KCOnTheFlySRC::KernelN(KCOnTheFlySRC& s, int& consumed, float* out) {
    Convolve<C>(s, C, out);
    s.AdvancePhase(consumed);
}

void KCOnTheFlySRC::KernelGeneral(KCOnTheFlySRC& s, int& consumed, float* out) {
    const int channels = std::clamp(s.mChannelKind, 0, kMaxChannels);
    if (channels > 0)
        Convolve<kMaxChannels>(s, channels, out);
    s.AdvancePhase(consumed);
}

void KCOnTheFlySRC::WriteInputFrame(const float* values, int count) {
    // mPending is incremented first, so the frame lands right after the last one written. Floats
    // of the frame beyond count keep their old values.
    ++mPending;
    float* frame = mRing + ((mReadPos + 8 * mPending) & kMask);
    std::memcpy(frame, values, static_cast<size_t>(count) * sizeof(float));
}

void KCOnTheFlySRC::PushSample(float value) {
    if (mRing == nullptr) return;
    WriteInputFrame(&value, 1);
}

void KCOnTheFlySRC::PushFrame(const float* values) {
    if (mRing == nullptr || values == nullptr) return;
    WriteInputFrame(values, std::clamp(mChannelKind, 0, kMaxChannels));
}

int KCOnTheFlySRC::GetOutputFrameCount(int n) const {
    if (mInputRate == mOutputRate || mInputRate <= 0) return n;
    // This leaves room for the n inputs plus the 2 x margin flush frames, at the output rate. For
    // 48000 to 44100, n = 1000 and margin 71: 0.91875 x 1142 = 1049.2, so 1050.
    return static_cast<int>(std::ceil(static_cast<double>(mOutputRate) / mInputRate * (n + 2.0 * mMargin)));
}

int KCOnTheFlySRC::GetInputFrameCount(int n) const {
    if (mInputRate == mOutputRate || mOutputRate <= 0) return n;
    return static_cast<int>(std::ceil(static_cast<double>(mInputRate) / mOutputRate * n)) - 2 * mMargin;
}

int KCOnTheFlySRC::GetMaxOutputFrames(int n, int inputRate, int outputRate, int quality) {
    return KCOnTheFlySRC(inputRate, outputRate, quality).GetOutputFrameCount(n);
}

void KCOnTheFlySRC::ProcessAndFlush(const float* input, float* output, int n, int* latency) {
    if (!IsReady() || output == nullptr || n < 0 || (input == nullptr && n > 0)) return;
    const int capacity = GetOutputFrameCount(n);
    int due = 0;
    int count = 0;
    // The kernel writes one float per channel of the channel kind; only channel 0 is kept,
    // so that a converter set up for more channels cannot write past the caller's output.
    float frame[kMaxChannels] = {};
    // due counts the input frames still needed before the next output. The kernel sets it to the
    // frames that output advanced, and each fed frame takes one off. Step 0.5 gives two outputs
    // per input; step 2 gives one output every second input. Writing stops once capacity is
    // reached.
    const auto feed = [&](float x) {
        ++mPending;
        mRing[(mReadPos + 8 * mPending) & kMask] = x;
        while (count < capacity && due == 0) {
            mKernel(*this, due, frame);
            output[count++] = frame[0];
        }
        --due;
    };
    for (int i = 0; i < n; ++i) feed(input[i]);
    for (int i = 0; i < 2 * mMargin; ++i) feed(0.0f);
    // This is (margin + 2) input frames expressed in output frames, rounded. For example, (71 + 2)
    // x 0.91875 = 67.1, so 67.
    if (latency != nullptr)
        *latency = static_cast<int>(std::lround((mMargin + 2) * static_cast<double>(mOutputRate) / mInputRate));
}

int KCOnTheFlySRC::ConvertMonoBuffer(const float* input, float* output, int n, int inputRate, int outputRate,
                                     int quality, int* latency, double* sincTable, double* window, float* ring) {
    KCOnTheFlySRC src;
    if (sincTable != nullptr) src.SetupWithBuffers(inputRate, outputRate, quality, 1, sincTable, window, ring);
    else (void)src.Setup(inputRate, outputRate, quality, 1);
    const int status = src.GetError();
    if (src.IsValid() && status == eNoErr) src.ProcessAndFlush(input, output, n, latency);
    return status;
}

int KCOnTheFlySRC::AlignToInputPosition(int p) {
    if (mStep <= 0.0) return 0;
    // x is p in output frames. y - floor(y) is the distance to the next whole output, 1 - frac(x),
    // or 0 when x is on the grid, and z is that distance in input frames. For step 1.0884 and p =
    // 100: x = 91.875, z = 0.125 x 1.0884 = 0.136, so 0 is returned and the fraction is 0.136.
    const double x = p / mStep;
    const double y = std::floor(x) - x;
    const double z = (y - std::floor(y)) * mStep;
    mFraction = z - std::floor(z);
    return static_cast<int>(std::floor(z));
}

KV_END_NAMESPACE
