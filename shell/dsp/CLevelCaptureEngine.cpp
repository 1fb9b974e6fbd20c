// shell/dsp/CLevelCaptureEngine.cpp: commands, block processing, analysis windows and the
// level measurement of the level capture engine.
#include "shell/dsp/CLevelCaptureEngine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <thread>

KV_BEGIN_NAMESPACE

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr int kMaxChannels = KCOnTheFlySRC::kMaxChannels;
// Capture channels that the caller does not hand over read this silence.
float gSilence = 0.0f;

// The frame index is widened before it is multiplied by the stride, so long blocks with wide
// strides do not overflow int. A stride of 0 reads the same sample for every frame, which is how
// the silence descriptor in Process repeats gSilence.
inline float Sample(const SChannelDesc& d, int frame) { return d.samples[static_cast<std::ptrdiff_t>(frame) * d.stride]; }
}  // namespace

// The atomics are stored one by one because a record with atomic members cannot be assigned as a
// whole. The -999 level correction is the same "not measured" value that Process restores when a
// capture starts.
void InitParams(SLevelCaptureParams& p) {
    p.captureRing.store(nullptr);
    p.analysisBuffer = nullptr;
    p.bestSlotA.store(-1);
    p.bestSlotB.store(-1);
    p.analysisBufferSize = 0;
    p.transportFlags.store(0);
    p.captureWriteIndex.store(0);
    p.captureRingSize = 0;
    p.captureLength = 0;
    p.framesCaptured.store(0);
    p.command.store(0);
    p.state.store(0);
    p.busy.store(0);
    p.inputRate = 0;
    p.captureRate = 0;
    p.channels = 0;
    p.startPosition.store(0);
    p.noiseScale = 0.0f;
    p.signalBlocks.store(0);
    p.peak.store(0.0f);
    p.bestDeviation.store(0.0f);
    p.bestWindow.store(0);
    p.levelCorrection.store(-999.0f);
    p.blockCount.store(0);
    p.options = 0;
}

// Both analyzers start at 32000 Hz only until Start sets them to the request's input rate.
CLevelCaptureEngine::CLevelCaptureEngine() : mAnalyzer1(32000.0), mAnalyzer2(32000.0) { InitParams(mParams); }

CLevelCaptureEngine::~CLevelCaptureEngine() {
    delete mConverter;
    mConverter = nullptr;
}

// compare_exchange_strong writes the found state into the by-value `from` on failure, which the
// caller never sees. The result is true only when the state was exactly `from` and is now `to`.
bool CLevelCaptureEngine::Transition(int from, int to) { return mParams.state.compare_exchange_strong(from, to); }

// The command is stored before it is acted on, because Process reads it at every block: command 0
// is the finish and is carried out by the next Process call. Command 6 forces state 6 whatever the
// state was, and Process then does nothing until a new start. Command 4 answers with the state,
// and other commands are echoed back.
int CLevelCaptureEngine::Command(const SLevelCaptureParams& request) {
    const int command = request.command.load();
    mParams.command.store(command);
    switch (command) {
        case 1: return Start(request);
        case 4: return mParams.state.load();
        case 6: mParams.state.exchange(6); return 6;
        default: return command;
    }
}

// State and command 5 keep a later start answering 5 until a finish command (0) lets Process take
// the state back to 0.
void CLevelCaptureEngine::FailStart() {
    mParams.state.store(5);
    mParams.command.store(5);
    delete mConverter;
    mConverter = nullptr;
}

int CLevelCaptureEngine::Start(const SLevelCaptureParams& r) {
    int16_t* ring = r.captureRing.load(kRelaxed);
    if (ring == nullptr) return 1;
    // A stopped engine can be restarted. The compare-and-swap only takes 6 to 0, so a state
    // changed meanwhile is read and answered on the next line.
    if (mParams.state.load() == 6) Transition(6, 0);
    const int state = mParams.state.load();
    if (state != 0) return state;
    // A processing call may still be inside the converter or the fields (a stop or a
    // completed capture a moment ago): wait until it has left.
    while (mParams.busy.load() != 0) std::this_thread::yield();

    SLevelCaptureParams& p = mParams;
    p.captureLength = r.captureLength;
    p.captureRing.store(ring, kRelaxed);
    p.captureRingSize = r.captureRingSize;
    p.inputRate = r.inputRate;
    p.captureRate = r.captureRate;
    p.channels = r.channels;
    p.noiseScale = r.noiseScale;
    p.analysisBuffer = r.analysisBuffer;
    p.analysisBufferSize = r.analysisBufferSize;
    p.options = r.options;
    p.startPosition.store(-1, kRelaxed);
    p.captureWriteIndex.store(0, kRelaxed);
    p.signalBlocks.store(0, kRelaxed);
    // This seeds the linear congruential noise generator in Process, so two engines do not produce
    // the same noise.
    mNoiseState = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this));  // a per-engine seed

    // The request fields are already copied at this point, so a failed start leaves them in the
    // record next to state 5.
    if (p.inputRate <= 0 || p.captureRate <= 0 || p.channels < 0 || p.channels > kMaxChannels) {
        FailStart();
        return 5;
    }
    if (p.inputRate == p.captureRate) {
        delete mConverter;
        mConverter = nullptr;
    } else {
        // An existing converter is kept across starts and only set up again. nothrow new turns an
        // allocation failure into a failed start instead of an exception on the control thread.
        if (mConverter == nullptr) mConverter = new (std::nothrow) KCOnTheFlySRCInt(static_cast<uint8_t>(1));
        if (mConverter == nullptr || mConverter->Setup(p.inputRate, p.captureRate, 3, p.channels) != eNoErr) {
            FailStart();
            return 5;
        }
    }
    mAnalyzer1.SetSampleRate(p.inputRate);
    mAnalyzer2.SetSampleRate(p.inputRate);
    // A snapshot every quarter second: room for a fixed-length capture, or for an hour.
    const long long quarters =
        p.captureLength >= 0 ? static_cast<long long>(p.captureLength) / std::max(1, p.inputRate >> 2) + 2 : 14400;
    // Only the first analyzer gets snapshots (FinishBlock pushes them), so only it needs the room.
    mAnalyzer1.ReserveSnapshots(static_cast<size_t>(quarters));
    // On success `expected` stays 0 and Start answers 0. If a stop changed the state after the
    // check above, the compare-and-swap fails and the found state is returned.
    int expected = 0;
    mParams.state.compare_exchange_strong(expected, 1);
    return expected;
}

// This runs twice per capture, once when starting and again when armed, so that the second layout
// can use the transport position. The buffer holds four quarter slots of w frames, each frame
// being g interleaved floats.
void CLevelCaptureEngine::PrepareAnalysisWindows(int nA, int nC) {
    SLevelCaptureParams& p = mParams;
    if (p.analysisBufferSize <= 0) {
        // No buffer to lay out: nothing of the record changes, and no layout of an earlier
        // capture is used with this one's buffer.
        mAnalysisChannels = 0;
        mQuarterFrames = 0;
        return;
    }
    int g = nA > 0 ? nA : std::min({nC, 2, p.channels});
    g = std::min(g, kMaxChannels);
    // For example, 96000 floats with g = 2 gives w = 96000 / 2 / 4 = 12000 frames per quarter
    // slot.
    const int32_t w = g > 0 ? (p.analysisBufferSize / g) / 4 : 0;
    mCurrentWriter = 0;
    mLastCompletedWindow = -1;
    mBestVariance = 0.0;
    if (p.analysisBuffer == nullptr || w <= 0) {
        // No room for one frame per quarter slot, or no channels: no analysis windows.
        mAnalysisChannels = 0;
        mQuarterFrames = 0;
        mWriterSlot[0] = mWriterSlot[1] = -1;
        p.bestSlotA.store(-1, kRelaxed);
        p.bestSlotB.store(-1, kRelaxed);
        return;
    }
    mAnalysisChannels = g;
    mQuarterFrames = w;
    // Writer 0 starts in slot 0 and is reported as bestSlotA until a window with variance above 0
    // completes.
    mWriterSlot[0] = 0;
    mWriterSlot[1] = -1;
    p.bestSlotA.store(mWriterSlot[0], kRelaxed);
    p.bestSlotB.store(-1, kRelaxed);
    // The phase pos % w lines slot boundaries up with multiples of w in transport position.
    // Counter B starts at the phase and counter A one slot earlier, so their 2w-frame windows
    // overlap by one slot and end on alternate slot boundaries. For example, w = 12000 and pos =
    // 30000 gives a phase of 6000: window B ends after 18000 frames and window A after 30000.
    const int32_t pos = std::max(p.startPosition.load(kRelaxed), 0);
    mSlotPosition = mCounterB = pos % w;
    mCounterA = pos % w - w;
}

// The variance is taken over per-frame channel means of one 2w-frame window of the analysis
// channels. The slot is then reset so that it holds only the next window. This is called before
// Analyse switches writers, so the current writer holds the later quarter and the other writer
// holds the earlier one. Because mBestVariance starts at 0, a window with no variance is never
// recorded.
void CLevelCaptureEngine::CompleteWindow(int j) {
    const double v = mAnalyzer2.GetVariance(j);
    mAnalyzer2.ResetStatistics(j);
    mLastCompletedWindow = j;
    if (v > mBestVariance) {
        mBestVariance = v;
        mParams.bestSlotA.store(mWriterSlot[1 - mCurrentWriter], kRelaxed);
        mParams.bestSlotB.store(mWriterSlot[mCurrentWriter], kRelaxed);
    }
}

void CLevelCaptureEngine::Analyse(const SChannelDesc* a, int g, int m) {
    if (g <= 0 || a == nullptr || m <= 0) return;
    g = std::min(g, kMaxChannels);
    // There is one double per channel for the current frame. g is clamped to kMaxChannels just
    // above, so this array is large enough.
    double values[kMaxChannels];
    float* buffer = mParams.analysisBuffer;
    const int32_t w = mQuarterFrames;
    // When the channel count differs from the prepared layout, no slot offsets are valid, so only
    // the envelope is followed and no statistics are added.
    if (buffer == nullptr || w <= 0 || g != mAnalysisChannels) {
        // Envelope only: no buffer, or none laid out for this many channels.
        for (int i = 0; i < m; ++i) {
            for (int c = 0; c < g; ++c) values[c] = Sample(a[c], i);
            mAnalyzer1.UpdateEnvelope(values, g);
        }
        return;
    }
    int done = 0;
    while (done < m) {
        // A run never crosses the end of a quarter slot. That lets the counters reach exactly 2w
        // and lets the writer switch on a slot boundary.
        const int k = std::min(m - done, w - mSlotPosition);
        const int slot = mWriterSlot[mCurrentWriter];
        // For example, slot 2, w = 12000, position 500 and g = 2 give an offset of (24000 + 500) ×
        // 2 = 49000 floats.
        float* dst = buffer + (static_cast<std::ptrdiff_t>(slot) * w + mSlotPosition) * g;
        for (int f = 0; f < k; ++f) {
            for (int c = 0; c < g; ++c) {
                const float x = Sample(a[c], done + f);
                dst[static_cast<std::ptrdiff_t>(f) * g + c] = x;
                values[c] = x;
            }
            mAnalyzer1.UpdateEnvelope(values, g);
            // Both statistic slots see every frame. Each is reset only when its own window
            // completes, so the two overlapping windows accumulate independently.
            mAnalyzer2.AddToStatistics(0, values, g);
            mAnalyzer2.AddToStatistics(1, values, g);
        }
        done += k;
        mSlotPosition += k;
        mCounterA += k;
        mCounterB += k;
        if (mCounterA >= 2 * w) {
            mCounterA = 0;
            CompleteWindow(0);
        }
        if (mCounterB >= 2 * w) {
            mCounterB = 0;
            CompleteWindow(1);
        }
        // The next writer takes the following slot modulo 4, skipping the slots that hold the best
        // stretch so it is not overwritten. For example, having written slot 0 with best slots {1,
        // 2}, the steps go 1, 2, 3. The old writer's slot stays as the earlier quarter of the next
        // window.
        if (mSlotPosition >= w) {
            const int bestA = mParams.bestSlotA.load(kRelaxed);
            const int bestB = mParams.bestSlotB.load(kRelaxed);
            int next = (slot + 1) & 3;
            for (int t = 0; t < 3 && (next == bestA || next == bestB); ++t) next = (next + 1) & 3;
            mCurrentWriter = 1 - mCurrentWriter;
            mWriterSlot[mCurrentWriter] = next;
            mSlotPosition = 0;
        }
    }
}

void CLevelCaptureEngine::FinishBlock(int m) {
    SLevelCaptureParams& p = mParams;
    const int32_t captured = p.framesCaptured.load(kRelaxed) + m;
    p.framesCaptured.store(captured, kRelaxed);
    mWindowFrames[0] += m;
    mWindowFrames[1] += m;
    mFramesSinceSnapshot += m;
    // A fixed-length capture ends through a compare-and-swap, so a stop that already arrived is
    // kept. The ring pointer is dropped in either case, and Process writes nothing more into it.
    if (p.captureLength >= 0) {
        if (captured >= p.captureLength) {
            p.framesCaptured.store(p.captureLength, kRelaxed);
            Transition(3, 0);
            p.captureRing.store(nullptr, kRelaxed);
        }
    } else {
        // In continuous mode two windows of L frames alternate in the first analyzer's slots. When
        // the active one reaches 0.75 L the other is restarted, so windows start 0.75 L apart. The
        // checks run once per block, so window edges fall on block ends.
        const double length = -static_cast<double>(p.captureLength);
        const int s = mContinuousSlot;
        if (mWindowFrames[s] >= 0.75 * length && !mOtherSlotRestarted) {
            mWindowFrames[1 - s] = 0;
            mAnalyzer1.ResetStatistics(1 - s);
            mOtherSlotRestarted = true;
        }
        if (mWindowFrames[s] >= length) {
            const double d = mAnalyzer1.GetStandardDeviation(s);
            if (d > mBestDeviation) {
                mBestDeviation = d;
                // For example, with L = 40000 the first window ends at 40000 frames, giving index
                // 0. The second starts at 30000 and ends at 70000, giving (70000 − 40000) / 30000
                // = 1.
                const float index = static_cast<float>(captured - length) / (0.75f * static_cast<float>(length));
                mBestWindow = static_cast<int32_t>(index);
            }
            mOtherSlotRestarted = false;
            mContinuousSlot = 1 - s;
        }
    }
    // The counter is set to 0 rather than reduced, so the frames past the quarter second are not
    // carried over. The largest snapshot becomes the reference for the finish's level correction.
    if (mFramesSinceSnapshot > (p.inputRate >> 2)) {
        mFramesSinceSnapshot = 0;
        mAnalyzer1.PushSnapshot();
        mLargestSnapshot = std::max(mLargestSnapshot, mAnalyzer1.GetEnvelope());
    }
}

namespace {
// One channel of a run of frames that does not wrap: 16-bit samples every `step` places
// from dst; returns the OR of the written values' bits that lie outside 0 ... 63, and
// raises peak to the largest |sample|.
uint32_t MagnitudeBits(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    // Clearing the sign bit gives the bit pattern of |x|.
    return b & 0x7FFFFFFFu;
}

// The 16-bit sample of x: x x 32768, clamped to [-32768, 32767], truncated toward zero;
// NaN gives 0.
inline int ToInt16(float x) {
    float v = x * 32768.0f;  // exact: a power of two
    // `v == v` is false only for NaN.
    v = (v == v) ? v : 0.0f;
    v = v < -32768.0f ? -32768.0f : v;
    v = v > 32767.0f ? 32767.0f : v;
    // The cast truncates toward zero. For example, -0.5 gives -16384, and 0.00001 gives 0.327,
    // which becomes 0.
    return static_cast<int>(v);
}

// The largest |sample| is kept as a bit pattern: non-negative floats order as their bits
// do, and an integer maximum vectorises where a float one (with its NaN rules) does not.
// A NaN has the largest pattern; when one was seen the channel is looked at again, NaN
// counting as 0.
double LargestMagnitude(uint32_t top, const float* src, std::ptrdiff_t stride, int frames) {
    // 0x7F800000 is the pattern of +infinity, so any larger pattern is a NaN. Infinity itself is
    // kept as the largest value.
    if (top > 0x7F800000u) {
        top = 0;
        for (int f = 0; f < frames; ++f) {
            const uint32_t m = MagnitudeBits(src[f * stride]);
            if (m <= 0x7F800000u && m > top) top = m;
        }
    }
    float largest;
    std::memcpy(&largest, &top, sizeof largest);
    return largest;
}

// One channel of a run of frames that does not wrap: 16-bit samples every `step` places
// from dst. Returns the OR of the written values' bits outside 0 ... 63; raises peak.
int CaptureRun(const SChannelDesc& ch, int first, int frames, int16_t* dst, int step, double& peak) {
    const float* src = ch.samples + static_cast<std::ptrdiff_t>(first) * ch.stride;
    const std::ptrdiff_t stride = ch.stride;
    int bits = 0;
    uint32_t top = 0;
    for (int f = 0; f < frames; ++f) {
        const float x = src[f * stride];
        const int iv = ToInt16(x);
        dst[f * step] = static_cast<int16_t>(iv);
        bits |= iv;
        const uint32_t m = MagnitudeBits(x);
        top = m > top ? m : top;
    }
    peak = std::max(peak, LargestMagnitude(top, src, stride, frames));
    // Clearing the low six bits leaves a nonzero value when any sample exceeded 63 or was
    // negative, since a negative int sets the high bits.
    return bits & ~0x3F;
}

// Two channels of contiguous samples into frames of two: the common stereo case.
int CaptureRunStereo(const SChannelDesc* ch, int first, int frames, int16_t* dst, double& peak) {
    // The caller checks that both strides are 1, so the channels are read as plain arrays.
    const float* l = ch[0].samples + first;
    const float* r = ch[1].samples + first;
    int bits = 0;
    uint32_t topL = 0, topR = 0;
    for (int f = 0; f < frames; ++f) {
        const int a = ToInt16(l[f]);
        const int b = ToInt16(r[f]);
        dst[2 * f] = static_cast<int16_t>(a);
        dst[2 * f + 1] = static_cast<int16_t>(b);
        bits |= a | b;
        const uint32_t ml = MagnitudeBits(l[f]), mr = MagnitudeBits(r[f]);
        topL = ml > topL ? ml : topL;
        topR = mr > topR ? mr : topR;
    }
    peak = std::max({peak, LargestMagnitude(topL, l, 1, frames), LargestMagnitude(topR, r, 1, frames)});
    return bits & ~0x3F;
}
}  // namespace

bool CLevelCaptureEngine::CaptureToInt16(const SChannelDesc* capture, int n, int16_t* ring, int& writeIndex,
                                         int indexMask, int& produced, double& peak) const {
    // peak and produced are set before the early return, so a call that writes nothing still
    // reports a peak of 0 and n frames.
    peak = 0.0;
    produced = n;
    const int channels = std::clamp(mParams.channels, 0, kMaxChannels);
    if (n <= 0 || channels == 0 || capture == nullptr || ring == nullptr) return false;
    int bits = 0;
    int widx = writeIndex & indexMask;
    int done = 0;
    while (done < n) {
        // Whole frames up to the ring's end are written without wrapping.
        int run = std::min(n - done, (indexMask + 1 - widx) / channels);
        if (run > 0) {
            if (channels == 2 && capture[0].stride == 1 && capture[1].stride == 1) {
                bits |= CaptureRunStereo(capture, done, run, ring + widx, peak);
            } else {
                for (int c = 0; c < channels; ++c)
                    bits |= CaptureRun(capture[c], done, run, ring + widx + c, channels, peak);
            }
            widx = (widx + run * channels) & indexMask;
        } else {
            // A frame that straddles the ring's end.
            run = 1;
            for (int c = 0; c < channels; ++c) {
                int16_t v;
                bits |= CaptureRun(capture[c], done, 1, &v, 1, peak);
                ring[widx] = v;
                widx = (widx + 1) & indexMask;
            }
        }
        done += run;
    }
    writeIndex = widx;
    return bits != 0;
}

void CLevelCaptureEngine::AnalyseOnly(const SChannelDesc* analysis, int nA, int n) {
    if (mParams.state.load() != 3) return;
    // The remaining length can be 0 or negative once the capture is complete, and Analyse then
    // returns without work.
    if (mParams.captureLength >= 0)
        n = std::min(n, mParams.captureLength - mParams.framesCaptured.load(kRelaxed));
    Analyse(analysis, nA, n);
}

void CLevelCaptureEngine::Process(const SChannelDesc* A, int nA, int n, const SChannelDesc* C, int nC,
                                  SCaptureTransport* transport) {
    SLevelCaptureParams& p = mParams;
    p.blockCount.fetch_add(1, kRelaxed);
    // busy is set before any field is touched, and every return below clears it, which is what
    // Start waits on.
    p.busy.store(1);
    const int32_t flags = transport != nullptr ? transport->flags : 0;
    const int32_t position = transport != nullptr ? transport->position : 0;
    p.transportFlags.store(flags, kRelaxed);
    if (n < 0) n = 0;

    // The finish command is handled here. The correction is computed only from a capture whose
    // largest snapshot exceeded 0.001. The state then goes back to 0 by compare-and-swap, so a
    // start or stop arriving meanwhile is kept. With the command still 0, later blocks find state
    // 0 and do nothing here.
    if (p.command.load() == 0) {
        const int s = p.state.load();
        if (s == 3 && mLargestSnapshot > 0.001) {
            mLevelCorrection = mAnalyzer1.GetLevelCorrection(mLargestSnapshot);
            p.levelCorrection.store(static_cast<float>(mLevelCorrection), kRelaxed);
        }
        if (s != 0) Transition(s, 0);
    }

    int state = p.state.load();
    // This is the first block after a start. Every per-capture measurement is reset here on the
    // audio thread, not in Start. The first window layout has startPosition -1 and therefore phase
    // 0.
    if (state == 1) {
        p.blockCount.store(0, kRelaxed);
        mLevelCorrection = -999.0;
        mWaitingForSignal = (p.options & 2) != 0;
        p.captureWriteIndex.store(0, kRelaxed);
        p.framesCaptured.store(0, kRelaxed);
        mPeak = mBestDeviation = mLargestSnapshot = 0.0;
        mContinuousSlot = 0;
        mFramesSinceSnapshot = 0;
        mOtherSlotRestarted = false;
        mWindowFrames[0] = mWindowFrames[1] = 0;
        for (int k = 0; k < 2; ++k) {
            mAnalyzer1.ResetStatistics(k);
            mAnalyzer2.ResetStatistics(k);
        }
        mAnalyzer1.ClearSnapshots();
        mAnalyzer2.ClearSnapshots();
        PrepareAnalysisWindows(nA, nC);
        mBestWindow = 0;
        if (!Transition(1, 2)) {  // stopped meanwhile
            p.busy.store(0);
            return;
        }
        state = 2;
    }
    if (state == 2) {
        // With option bit 0, every block returns here until the transport flags carry value 2.
        if ((p.options & 1) != 0 && (flags & 2) == 0) {
            p.busy.store(0);
            return;
        }
        p.startPosition.store(position, kRelaxed);
        if (mConverter != nullptr) mConverter->AlignToInputPosition(position);
        const int32_t masked = position & (p.inputRate - 1);
        if (transport != nullptr) transport->position = masked;
        // Seeding the snapshot counter with the masked position offsets the first quarter-second
        // snapshot.
        mFramesSinceSnapshot = masked;
        PrepareAnalysisWindows(nA, nC);
        if (!Transition(2, 3)) {
            p.busy.store(0);
            return;
        }
        state = 3;
    }
    if (state != 3) {
        p.busy.store(0);
        return;
    }

    int m = n;
    // Only the frames still missing from a fixed-length capture are processed, and never fewer
    // than 0.
    if (p.captureLength >= 0) m = std::max(0, std::min(n, p.captureLength - p.framesCaptured.load(kRelaxed)));

    // Capture: the record's channel count, missing channels read as silence.
    double blockPeak = 0.0;
    int16_t* ring = p.captureRing.load(kRelaxed);
    if (p.captureRingSize > 0 && ring != nullptr) {
        const int channels = std::clamp(p.channels, 0, kMaxChannels);
        SChannelDesc desc[kMaxChannels];
        for (int c = 0; c < channels; ++c)
            desc[c] = (C != nullptr && c < nC) ? C[c] : SChannelDesc{&gSilence, 0};
        int widx = p.captureWriteIndex.load(kRelaxed);
        const int mask = p.captureRingSize - 1;
        int produced = 0;
        bool flag;
        if (mConverter != nullptr) flag = mConverter->ProcessToInt16(desc, m, ring, widx, mask, produced, blockPeak);
        else flag = CaptureToInt16(desc, m, ring, widx, mask, produced, blockPeak);
        int signalBlocks = p.signalBlocks.load(kRelaxed) + (flag ? 1 : 0);
        p.signalBlocks.store(signalBlocks, kRelaxed);
        // While waiting for a signal, the write index and frame count are discarded until the
        // first block with a sample outside 0 … 63. That block itself is kept, and every earlier
        // block is overwritten from index 0.
        if (mWaitingForSignal) {
            if (signalBlocks == 0) {
                widx = 0;
                m = 0;
            } else {
                mWaitingForSignal = false;
            }
        }
        p.captureWriteIndex.store(widx, kRelaxed);
    }

    if ((p.options & 4) == 0) Analyse(A, nA, m);

    mPeak = std::max(mPeak, blockPeak);
    p.peak.store(static_cast<float>(mPeak), kRelaxed);
    p.bestDeviation.store(static_cast<float>(mBestDeviation), kRelaxed);
    p.levelCorrection.store(static_cast<float>(mLevelCorrection), kRelaxed);
    p.bestWindow.store(mBestWindow, kRelaxed);

    // Noise and statistics over the first two capture channels.
    const int k = (C != nullptr) ? std::max(0, std::min({nC, 2, p.channels})) : 0;
    if (k > 0) {
        const float scale = p.noiseScale;
        double before[2];
        for (int i = 0; i < m; ++i) {
            // Unsigned arithmetic wraps modulo 2^32. Both channels of a frame get the same noise
            // value, the state read as signed and scaled.
            mNoiseState = mNoiseState * 11863283u + 1u;
            const float noise = static_cast<float>(static_cast<int32_t>(mNoiseState)) * scale;
            for (int c = 0; c < k; ++c) {
                float& s = C[c].samples[static_cast<std::ptrdiff_t>(i) * C[c].stride];
                // The statistics get the value before the noise, and the ring was already written
                // above, so neither sees the added noise.
                before[c] = s;
                if (scale != 0.0f) s += noise;
            }
            // Both slots get every frame, and FinishBlock restarts them in turn as the continuous
            // windows.
            mAnalyzer1.AddToStatistics(0, before, k);
            mAnalyzer1.AddToStatistics(1, before, k);
        }
    }

    FinishBlock(m);
    p.busy.store(0);
}

KV_END_NAMESPACE
