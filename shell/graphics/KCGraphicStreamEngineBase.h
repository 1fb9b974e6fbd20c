// shell/graphics/KCGraphicStreamEngineBase.h: the walker of graphic streams: the walk loop
// and its codes, the stack of drawing states, the resource containers per resources base
// URL and the scratch buffers that the drawing engines share.
//
//     class MyEngine : public kvGS::KCGraphicStreamEngineBase { ... the drawing operations ... };
//     MyEngine engine;
//     engine.SetScale(2.0);
//     int result = engine.Walk(memory.GetPtr(), memory.GetPtrSize());
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/FM/KCStPath.h"
#include "foundation/KCFixedString.h"
#include "foundation/KURect.h"
#include "foundation/KVBuild.h"
#include "foundation/UMicroseconds.h"
#include "shell/graphics/GSFormat.h"

KV_BEGIN_NAMESPACE
namespace kvGS {

class KCStResContainerGraphicStream;

/// SDrawState: one level of the state stack, opened by a BeginStream or a BeginFrame.
/// A nested level starts as a copy of the level below it.
struct SDrawState {
    GSFontRecord font;           // the current font
    GSFrameRecord frameHeader;   // first 32 bytes of this level's BeginFrame or BeginStream
    int32_t originX = 0;         // sum of the x of every level up to this one, unscaled
    int32_t originY = 0;
    int32_t previousTranslation[2] = {0, 0};  // scaled translations kept by drawing engines
    int32_t currentTranslation[2] = {0, 0};
    KCFixedString<63> name;      // of the innermost stream
    /// The data blocks visible at this level are the first dataBlockCount entries of the
    /// engine's block list: those met at this level or inherited from the levels below.
    /// (One list shared by all levels: a nested level sees its parent's blocks without a
    /// copy, and what it adds is dropped when it ends.)
    size_t dataBlockCount = 0;
    uint8_t isStreamLevel = 0;
    uint8_t clipRectPushed = 0;  // which clipping this level set up and must undo
    uint8_t clipRectsPushed = 0;
    uint8_t clipPolygonPushed = 0;
    int32_t rotation = 0;        // degrees of this level's RotateFrame, 0 for none
    double rotationCentreX = 0;  // scaled point of that RotateFrame
    double rotationCentreY = 0;
    KCStResContainerGraphicStream* container = nullptr;  // not owned; inherited from below
};

/// KCGraphicStreamEngineBase: walks a graphic stream record by record and turns each record
/// into a call of one of its virtual operations; the drawing operations belong to the
/// concrete engines.
///
/// The walk is bounded by the stream's size. It ends with -8 (eGSBrokenStream) when the
/// first record is not a BeginStream, when a record's length is 0, negative, below the
/// record's fixed layout (GSFixedLength) or past the end of the stream, when a data block
/// holds a negative count or more data than its length, when the stream ends before its
/// outermost level is closed, and when states nest deeper than kMaxStateDepth levels. It
/// ends with -20010 (eGSIllegalRecord) at the code 0xBAADF00D, and with any int that a
/// handler throws (std::bad_alloc becomes -4009, any other exception -4). A failed walk
/// does not call EndWalk; its states are popped (PopFrameState / PopStreamState) before
/// Walk returns, so the next walk starts on an empty stack.
///
/// Drawing operations find their data with FindDataBlock and their resource container in
/// GetCurrentState()->container. Either may be missing (a producer's mistake that the format
/// cannot rule out), and a block by pointer may hold a null address (GSDataBlockData is then
/// null): the operation then draws nothing and never reads through it. Inline data lies
/// inside its block, which lies inside the stream: the walk has checked both.
///
/// Errors:  operations return 0 or a negative code.
/// Threads: one thread at a time, no internal lock: the thread whose drawing context is
///          current. The graphics object serialises walks with its own lock.
/// Owner:   the engine owns its states, buffer pools and containers; data-block addresses
///          point into the stream and are valid only during the walk.
class KCGraphicStreamEngineBase {
public:
    /// States nest at most this deep (streams and frames together); producers nest a few
    /// levels, so this only stops runaway streams.
    static constexpr size_t kMaxStateDepth = 10000;

    KCGraphicStreamEngineBase();
    KCGraphicStreamEngineBase(const KCGraphicStreamEngineBase&) = delete;
    KCGraphicStreamEngineBase& operator=(const KCGraphicStreamEngineBase&) = delete;

    /// Marks every container unused and purges them; frees pools, states and the map.
    virtual ~KCGraphicStreamEngineBase();
    /// NotSupported: -25 (eNotImplemented).
    virtual int NotSupported();
    /// WalkWithFrameSkip: a walk that skips frames whose hash has not changed. previous and
    /// current hold one hash per stream and frame in stream order (HashGSRecord,
    /// HashGSDataBlock); at each BeginFrame met while drawing, equal entries skip the frame
    /// up to its EndFrame; at each BeginStream equal entries end the walk after it. Entries
    /// beyond either array count as changed.
    virtual int WalkWithFrameSkip(const void* stream, uint64_t size, std::span<const uint64_t> previous,
                                  std::span<const uint64_t> current);
    /// SetViewport: stores the viewport (top, left, bottom, right); 0.
    virtual int SetViewport(const KURect<short>& viewport);

    // ---- drawing operations of the concrete engines
    virtual int BeginStream(const GSBeginStreamRecord& record) = 0;
    virtual int EndStream(const GSEndRecord& record) = 0;
    virtual int BeginFrame(const GSFrameRecord& record) = 0;
    virtual int EndFrame(const GSEndRecord& record) = 0;
    virtual int RotateFrame(const GSRotateFrameRecord& record) = 0;
    /// CallDrawCallback: calls the function (GSInvokeCallback); 0.
    virtual int CallDrawCallback(const GSCallbackRecord& record);
    /// The legacy image records become DrawImage records (alpha -1, threshold -1, flags 0)
    /// handed to DrawImage: dPNG destination (x, y, 0, 0); cPNG destination (x, y, 0, 0)
    /// seen through (x, y, width, height); sPNG destination (x, y, width, height).
    virtual int DrawImageLegacyD(const GSLegacyImageRecord& record);
    virtual int DrawImageLegacyC(const GSLegacyImageRecord& record);
    virtual int DrawImageLegacyS(const GSLegacyImageRecord& record);
    /// DrawImage: a 52-byte record arrives as a 56-byte copy with flags 0.
    virtual int DrawImage(const GSDrawImageRecord& record) = 0;
    /// DrawImageMultipleClips: a 36-byte record arrives as a 40-byte copy with flags 0.
    virtual int DrawImageMultipleClips(const GSDrawImageMultipleClipsRecord& record) = 0;
    virtual int DrawText(const GSDrawTextRecord& record) = 0;
    virtual int DrawOval(const GSDrawOvalRecord& record) = 0;
    virtual int DrawVertices(const GSVerticesRecord& record) = 0;
    virtual int ClipVertices(const GSVerticesRecord& record) = 0;
    virtual int ClipRect(const GSClipRectRecord& record) = 0;
    virtual int ClipMultipleRects(const GSEndRecord& record) = 0;

    // ---- operations with a behaviour of their own
    /// SetResourcesBaseURL: the container for the URL in the block (at most 1023
    /// characters, up to the first zero): the known one gets one more use, else a new one is
    /// made (CreateResContainer) and kept when valid. Either becomes the current state's
    /// container; a container that cannot be opened is destroyed and its error returned,
    /// and the state keeps its container.
    virtual int SetResourcesBaseURL(const GSDataBlock& block);
    /// PurgeUnusedContainers: deletes every container whose use count is 0.
    virtual int PurgeUnusedContainers();
    virtual int Remark(const GSDataBlock& block);    // 0
    virtual int MetaData(const GSDataBlock& block);  // 0
    /// SetFont: the record becomes the current state's font; 0.
    virtual int SetFont(const GSFontRecord& record);
    /// OnDataBlock: 0 (the block is already on the current state's list).
    virtual int OnDataBlock(const GSDataBlock& block);
    virtual int IgnoreCommand(uint32_t code);   // 0
    virtual int IllegalCommand(uint32_t code);  // 0; the walk then stops with -20010
    virtual int UnknownCommand(uint32_t code);  // 0
    virtual int PushStreamState(const GSBeginStreamRecord& record);
    virtual int PopStreamState();
    virtual int PushFrameState(const GSFrameRecord& record);
    virtual int PopFrameState();
    virtual int MarkContainersUnused();
    /// BeginWalk: starts the walk timer, marks containers unused, empties the first stream
    /// name and sets records walked to 0.
    virtual int BeginWalk();
    /// EndWalk: purges unused containers, tells the others the walk ended (WalkEnded) and
    /// stops the walk timer.
    virtual int EndWalk();
    /// CreateResContainer: a container for the path made with this engine; its error code
    /// says whether it opened. Null only when memory runs out.
    virtual std::unique_ptr<KCStResContainerGraphicStream> CreateResContainer(const FM::KCStPath& path);

    // ---- not virtual
    /// Walk: walks size bytes at stream; the result of the last record handler that yields
    /// one (for a well-formed stream the closing EndStream's), or the code that ended it.
    int Walk(const void* stream, uint64_t size);
    /// GetCurrentState: the top state; null between walks.
    SDrawState* GetCurrentState() { return mStates.empty() ? nullptr : &mStates.back(); }
    const SDrawState* GetCurrentState() const { return mStates.empty() ? nullptr : &mStates.back(); }
    size_t GetStateDepth() const { return mStates.size(); }
    /// FindDataBlock: the newest block of the current state with the tag (eGSAny: of any
    /// tag); null when there is none.
    const GSDataBlock* FindDataBlock(uint32_t tag) const;
    /// PushDataBlock: appends the block to the current state's blocks.
    void PushDataBlock(const GSDataBlock& block);
    /// GetFloatBuffer, GetShortBuffer: a scratch array of n elements, reused from stream to
    /// stream (every BeginStream frees them all for reuse); null for n = 0.
    float* GetFloatBuffer(size_t n);
    int16_t* GetShortBuffer(size_t n);

    double GetScale() const { return mScale; }
    void SetScale(double scale) { mScale = scale; }
    const KURect<short>& GetViewport() const { return mViewport; }
    const GSFontRecord& GetDefaultFont() const { return mDefaultFont; }
    uint64_t GetWalkCount() const { return mWalkCount; }
    uint64_t GetRecordsWalked() const { return mRecordsWalked; }
    uint64_t GetCurrentRecordOffset() const { return mCurrentRecordOffset; }
    const KCFixedString<63>& GetFirstStreamName() const { return mFirstStreamName; }
    const GSBeginStreamRecord& GetLastStreamHeader() const { return mLastStreamHeader; }
    const UMicrosecondsAccumulator& GetWalkTimer() const { return mWalkTimer; }
    const UMicroseconds& GetFirstWalkTime() const { return mFirstWalkTime; }
    const UMicroseconds& GetLastWalkEnd() const { return mLastWalkEnd; }
    size_t GetContainerCount() const { return mContainers.size(); }
    /// The container kept for a URL, or null.
    KCStResContainerGraphicStream* FindContainer(const std::string& url) const;

private:
    template <typename T>
    struct Pool {
        std::vector<std::unique_ptr<T[]>> buffers;
        size_t next = 0;
    };
    struct FrameSkip;

    int RunWalk(const uint8_t* bytes, uint64_t size, FrameSkip* skip);
    int WalkRecords(const uint8_t* bytes, uint64_t size, FrameSkip* skip);
    void DiscardStates() noexcept;
    SDrawState& TopState();
    template <typename T>
    static T* TakeBuffer(std::map<size_t, Pool<T>>& pools, size_t n);

    uint64_t mWalkCount = 0;
    UMicroseconds mFirstWalkTime{0};
    UMicroseconds mLastWalkEnd{0};
    double mScale = 1.0;
    KURect<short> mViewport;
    GSFontRecord mDefaultFont;
    uint64_t mRecordsWalked = 0;
    uint64_t mCurrentRecordOffset = 0;
    std::map<size_t, Pool<float>> mFloatPool;
    std::map<size_t, Pool<int16_t>> mShortPool;
    std::map<std::string, std::unique_ptr<KCStResContainerGraphicStream>> mContainers;
    std::vector<SDrawState> mStates;
    std::vector<const GSDataBlock*> mDataBlocks;  // see SDrawState::dataBlockCount
    UMicrosecondsAccumulator mWalkTimer;
    KCFixedString<63> mFirstStreamName;
    GSBeginStreamRecord mLastStreamHeader;
};

/// GSPictureRect: the rectangle of a picture at (x, y), width x height, unscaled; 0 x 0
/// stands for the picture's drawn size, which drawnSize() gives (an object with width and
/// height) and which is asked for only then.
template <typename DrawnSize>
KURect<short> GSPictureRect(int32_t x, int32_t y, int32_t width, int32_t height, DrawnSize drawnSize) {
    KURect<short> r;
    r.top = static_cast<short>(y);
    r.left = static_cast<short>(x);
    if (width == 0 && height == 0) {
        const auto size = drawnSize();
        r.bottom = static_cast<short>(r.top + size.height);
        r.right = static_cast<short>(r.left + size.width);
    } else {
        r.bottom = static_cast<short>(r.top + height);
        r.right = static_cast<short>(r.left + width);
    }
    return r;
}

/// GSPictureRects: a DrawImage record's destination and the part of it that shows (all
/// four visible fields 0: the whole destination), both scaled by scale.
template <typename DrawnSize>
void GSPictureRects(const GSDrawImageRecord& record, double scale, DrawnSize drawnSize, KURect<short>& destination,
                    KURect<short>& visible) {
    destination = GSPictureRect(record.x, record.y, record.width, record.height, drawnSize);
    visible = destination;
    if (record.visibleX != 0 || record.visibleY != 0 || record.visibleWidth != 0 || record.visibleHeight != 0)
        visible = GSPictureRect(record.visibleX, record.visibleY, record.visibleWidth, record.visibleHeight, drawnSize);
    destination.Scale(scale, scale);
    visible.Scale(scale, scale);
}

}  // namespace kvGS
KV_END_NAMESPACE
