// shell/dsp/CLevelCaptureEngine.h: the level capture engine that every shell instance
// carries: capture to 16-bit samples, analysis windows and the level correction.
#pragma once
#include <atomic>
#include <cstdint>

#include "foundation/KVBuild.h"
#include "shell/dsp/CLevelAnalyzer.h"
#include "shell/dsp/KCOnTheFlySRCInt.h"

KV_BEGIN_NAMESPACE

/// SLevelCaptureParams: the request and status record of the level capture engine. A
/// start command takes one filled by the caller (after `InitParams`); the engine keeps its
/// own copy (`CLevelCaptureEngine::Params`), where the caller reads the results. Fields that
/// the audio thread writes and the control thread reads are atomic (relaxed, except the
/// state, busy and command words).
struct SLevelCaptureParams {
    std::atomic<int16_t*> captureRing{nullptr};   // dropped by the engine when a fixed-length capture completes
    float* analysisBuffer = nullptr;             // optional: four quarter slots of analysis frames
    std::atomic<int32_t> bestSlotA{-1};          // result: earlier quarter slot of the most varied stretch
    std::atomic<int32_t> bestSlotB{-1};          // result: later quarter slot; -1 when none
    int32_t analysisBufferSize = 0;              // floats in the analysis buffer
    std::atomic<int32_t> transportFlags{0};      // result: the last block's transport flags
    std::atomic<int32_t> captureWriteIndex{0};   // result: next sample index in the capture ring
    int32_t captureRingSize = 0;                 // samples, a power of two (mask = size - 1)
    int32_t captureLength = 0;                   // >= 0 frames to capture; < 0 continuous, -value = window L
    std::atomic<int32_t> framesCaptured{0};      // result
    std::atomic<int32_t> command{0};             // 1 start, 4 query, 6 stop, 0 finish; 5 after a failed start
    std::atomic<int32_t> state{0};               // 0 idle, 1 starting, 2 armed, 3 capturing, 5 failed, 6 stopped
    std::atomic<int32_t> busy{0};                // 1 while a processing call runs
    int32_t inputRate = 0;                       // Hz of the blocks handed to the engine
    int32_t captureRate = 0;                     // Hz of the samples written to the capture ring
    int32_t channels = 0;                        // capture channels per frame (0 to 8)
    std::atomic<int32_t> startPosition{0};       // result: transport position at capture start; -1 until then
    float noiseScale = 0.0f;                     // factor of the generated noise; 0 adds none
    std::atomic<int32_t> signalBlocks{0};        // result: blocks with a captured sample outside 0 ... 63
    std::atomic<float> peak{0.0f};               // result: largest |capture-channel sample|
    std::atomic<float> bestDeviation{0.0f};      // result: largest deviation of a continuous-mode window
    std::atomic<int32_t> bestWindow{0};          // result: index of that window
    std::atomic<float> levelCorrection{-999.0f}; // result: dB; -999 until measured
    std::atomic<int32_t> blockCount{0};          // result: processing calls since the capture started
    int32_t options = 0;                         // bit 0 wait for the start flag, bit 1 wait for a signal,
                                                 // bit 2 skip the analysis
};

/// InitParams: pointers null, best slots -1, level correction -999, every other field 0
/// (the values a record is constructed with). [any thread, on a record no other thread uses]
void InitParams(SLevelCaptureParams& params);

/// SCaptureTransport: the caller's transport record as the engine reads it: the sample
/// position (written back as position AND (input rate - 1) when a capture starts) and the
/// flags word (bit 1, value 2: the start flag that option bit 0 waits for).
struct SCaptureTransport {
    int32_t position = 0;
    int32_t flags = 0;
};

/// CLevelCaptureEngine: records and measures audio while a plug-in instance runs. A control
/// thread sends commands (`Command`: 1 start, 4 query, 6 stop, 0 finish); the audio thread
/// hands over every block (`Process`). While capturing it converts the capture channels to
/// signed 16-bit samples at the capture rate (through an owned integer-ratio converter when
/// the rates differ, quality 3, window parameter 1) into the caller's ring, keeps the
/// analysis channels' most varied stretch in the caller's analysis buffer, follows their
/// envelope with a snapshot every quarter second, tracks the most varied window of the
/// capture channels, can add generated noise to the capture channels, and on the finish
/// command derives a level correction in dB.
///
/// States: 0 idle, 1 starting, 2 armed, 3 capturing, 5 failed, 6 stopped.
/// Errors:  a start without a capture ring returns 1 and changes nothing; a start while
///          busy (states 1, 2, 3, 5) returns the state. A start that cannot be set up (rates
///          not positive, more than 8 or fewer than 0 channels, a conversion the converter's
///          ring cannot hold, out of memory) leaves state 5 and command 5 and returns 5.
///          An analysis buffer too small for one frame per quarter slot, or no analysis
///          channels, gives no analysis windows (best slots -1); the envelope is still
///          followed. Analysis channels beyond eight are ignored; capture channels that the
///          caller does not hand over are taken as silence.
/// Threads: `Command` [control thread]; `Process`, `AnalyseOnly`, `CaptureToInt16` [audio
///          thread]. No locks: the state changes that both threads make (0 to 1 by the start,
///          1 to 2, 2 to 3 and 3 to 0 by processing) are compare-and-swaps, so a stop that
///          arrives during a processing call is not overwritten; a start waits until no
///          processing call runs before it touches the converter or the request fields.
///          The caller may release the capture ring or the analysis buffer once the state is
///          not 1, 2 or 3 and busy reads 0.
/// Owner:   the shell instance record embeds one; not copied.
class CLevelCaptureEngine {
public:
    CLevelCaptureEngine();
    ~CLevelCaptureEngine();
    CLevelCaptureEngine(const CLevelCaptureEngine&) = delete;
    CLevelCaptureEngine& operator=(const CLevelCaptureEngine&) = delete;

    /// Command: [control thread] see the class comment; returns the command's answer.
    int Command(const SLevelCaptureParams& request);
    /// Process: [audio thread] once per block of n frames: nA analysis channels, nC capture
    /// channels (descriptor arrays) and the transport record (may be null: position 0, no
    /// flags). The capture channels' samples may receive generated noise in place.
    void Process(const SChannelDesc* analysis, int nA, int n, const SChannelDesc* capture, int nC,
                 SCaptureTransport* transport);
    /// CaptureToInt16: [audio thread] the unconverted capture: n frames of the record's
    /// channel count from capture (that many descriptors), sample x 32768 clamped and
    /// truncated into ring[writeIndex] with the mask; produced = n; peak = largest |sample|.
    /// Returns true when some written sample lies outside 0 ... 63.
    bool CaptureToInt16(const SChannelDesc* capture, int n, int16_t* ring, int& writeIndex, int indexMask,
                        int& produced, double& peak) const;
    /// AnalyseOnly: [audio thread] while capturing, the analysis of up to n frames (clamped
    /// to the remaining fixed length) without any bookkeeping; otherwise nothing.
    void AnalyseOnly(const SChannelDesc* analysis, int nA, int n);

    const SLevelCaptureParams& Params() const { return mParams; }
    const KCOnTheFlySRCInt* GetConverter() const { return mConverter; }
    const CLevelAnalyzer& GetAnalyzer1() const { return mAnalyzer1; }
    const CLevelAnalyzer& GetAnalyzer2() const { return mAnalyzer2; }

private:
    int Start(const SLevelCaptureParams& request);
    void FailStart();
    void PrepareAnalysisWindows(int nA, int nC);
    void Analyse(const SChannelDesc* analysis, int g, int m);
    void CompleteWindow(int j);
    void FinishBlock(int m);
    bool Transition(int from, int to);

    SLevelCaptureParams mParams;
    int32_t mWindowFrames[2] = {0, 0};      // frame counters of the continuous-mode windows
    KCOnTheFlySRCInt* mConverter = nullptr; // none when the rates are equal
    uint32_t mNoiseState = 0;
    int mContinuousSlot = 0;
    int32_t mFramesSinceSnapshot = 0;
    bool mOtherSlotRestarted = false;
    double mBestDeviation = 0.0;
    double mLevelCorrection = -999.0;
    double mPeak = 0.0;
    double mLargestSnapshot = 0.0;
    int32_t mBestWindow = 0;
    bool mWaitingForSignal = false;
    int mWriterSlot[2] = {-1, -1};          // quarter slots of the two analysis writers
    int mCurrentWriter = 0;
    int mLastCompletedWindow = -1;
    int32_t mSlotPosition = 0;
    int32_t mCounterA = 0;
    int32_t mCounterB = 0;
    double mBestVariance = 0.0;
    int mAnalysisChannels = 0;              // g of the prepared windows; 0: no analysis windows
    int32_t mQuarterFrames = 0;             // W, frames per quarter slot
    CLevelAnalyzer mAnalyzer1;
    CLevelAnalyzer mAnalyzer2;
};

KV_END_NAMESPACE
