// shell/graphics/KCGraphicStreamWriter.h: the producer side of graphic streams: a writer
// that appends records and data blocks to a growing memory object, and the scope objects
// that open a stream or a frame and close it when they go away.
//
//     Utils::KCStMemObj memory;
//     kvGS::KCGraphicStreamWriter writer(&memory);
//     {
//         kvGS::KCStGSStreamStructWriter stream(writer, kvGS::GSMakeBeginStream(0, 0, 400, 300, "main"));
//         kvGS::KCStGSFrameStructWriter frame(writer, 10, 10, 110, 210);   // top, left, bottom, right
//         writer.WriteFont("Tahoma", 12, kvGS::kGSDefaultColor, 0);
//         writer.WriteText("Gain", uint64_t(&label), kvGS::eGSAlignLeft, kvGS::eGSAlignTop);
//     }   // EndFrame, then EndStream
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/KURect.h"
#include "foundation/KVBuild.h"
#include "foundation/Utils/KCStMemObj.h"
#include "shell/graphics/GSFormat.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {
class KCFontDescription;
}
namespace kvGS {

/// KCGraphicStreamWriter: appends records and data blocks of the graphic-stream format to
/// a memory object (which grows to twice the needed size when it is too small).
/// Errors:  none reported. When the output cannot grow, a record is written as far as the
///          output allows (nothing of it, since every record is one append); callers that
///          care compare the output's size. A writer without output writes nothing.
/// Threads: one thread at a time, no internal lock.
/// Owner:   the caller owns the output (see KCGraphicStreamWriterWithMemory for a writer that
///          owns it). Data written by pointer must stay alive until the stream is drawn.
///
/// Rectangles are 16-bit (top, left, bottom, right) unless noted; points are (h, v).
class KCGraphicStreamWriter {
public:
    explicit KCGraphicStreamWriter(Utils::KCStMemObj* output) : mOutput(output) {}

    Utils::KCStMemObj* GetOutput() const { return mOutput; }
    uint64_t GetFrameCount() const { return mFrameCount; }
    uint64_t GetFrameBytes() const { return mFrameBytes; }

    // ---- settings and queries
    /// Reset: output size := 0.
    KCGraphicStreamWriter& Reset();
    /// SetPointerThreshold: 0 writes data always inline; otherwise data of at least n bytes
    /// goes by pointer.
    KCGraphicStreamWriter& SetPointerThreshold(uint64_t n);
    void SetWriteRemarks(bool on) { mWriteRemarks = on; }
    void SetWriteMetaData(bool on) { mWriteMetaData = on; }
    /// IsInline: the threshold is 0 or byteSize is below it. IsByPointer: the opposite.
    bool IsInline(uint64_t byteSize) const { return mPointerThreshold == 0 || byteSize < mPointerThreshold; }
    bool IsByPointer(uint64_t byteSize) const { return !IsInline(byteSize); }

    // ---- whole records: the first n bytes at record are appended
    KCGraphicStreamWriter& WriteRecord20(const void* record);   // RotateFrame
    KCGraphicStreamWriter& WriteRecord24(const void* record);   // DrawText, ClipRect, callback
    KCGraphicStreamWriter& WriteRecord28(const void* record);   // legacy image, data-block head
    KCGraphicStreamWriter& WriteRecord32(const void* record);   // BeginFrame
    KCGraphicStreamWriter& WriteRecord40(const void* record);   // DrawImageMultipleClips
    KCGraphicStreamWriter& WriteRecord48(const void* record);   // DrawVertices, ClipVertices, DrawOval
    KCGraphicStreamWriter& WriteRecord52(const void* record);   // font
    KCGraphicStreamWriter& WriteRecord56(const void* record);   // DrawImage
    KCGraphicStreamWriter& WriteRecord112(const void* record);  // BeginStream
    /// WriteEndRecord: the 8-byte record {code, 8}.
    KCGraphicStreamWriter& WriteEndRecord(uint32_t code);

    // ---- data blocks: by pointer when IsByPointer(count x element size), else inline.
    // A negative count writes a block without data (count 0).
    KCGraphicStreamWriter& WriteData(uint32_t tag, const int8_t* data, int32_t count);
    KCGraphicStreamWriter& WriteData(uint32_t tag, const uint8_t* data, int32_t count);
    KCGraphicStreamWriter& WriteData(uint32_t tag, const int16_t* data, int32_t count);
    KCGraphicStreamWriter& WriteData(uint32_t tag, const int32_t* data, int32_t count);
    KCGraphicStreamWriter& WriteData(uint32_t tag, const float* data, int32_t count);
    /// Text: a char block with tag text from a zero-terminated string (count without the zero).
    KCGraphicStreamWriter& WriteData(const char* text);
    // always inline
    KCGraphicStreamWriter& WriteDataInline(uint32_t tag, const int8_t* data, int32_t count);
    KCGraphicStreamWriter& WriteDataInline(uint32_t tag, const uint8_t* data, int32_t count);
    KCGraphicStreamWriter& WriteDataInline(uint32_t tag, const int16_t* data, int32_t count);
    KCGraphicStreamWriter& WriteDataInline(uint32_t tag, const int32_t* data, int32_t count);
    KCGraphicStreamWriter& WriteDataInline(uint32_t tag, const float* data, int32_t count);
    KCGraphicStreamWriter& WriteDataInline(const char* text);
    // always by pointer
    KCGraphicStreamWriter& WriteDataPointer(uint32_t tag, const int8_t* data, int32_t count);
    KCGraphicStreamWriter& WriteDataPointer(uint32_t tag, const uint8_t* data, int32_t count);
    KCGraphicStreamWriter& WriteDataPointer(uint32_t tag, const int16_t* data, int32_t count);
    KCGraphicStreamWriter& WriteDataPointer(uint32_t tag, const int32_t* data, int32_t count);
    KCGraphicStreamWriter& WriteDataPointer(uint32_t tag, const float* data, int32_t count);
    KCGraphicStreamWriter& WriteDataPointer(const char* text);
    KCGraphicStreamWriter& WriteDataPointer(uint32_t tag, uint32_t type, const void* address, int32_t count);
    /// WritePoints: count points (2 x count values) through WriteData with the tag.
    KCGraphicStreamWriter& WritePoints(uint32_t tag, const int16_t* values, int32_t count);
    KCGraphicStreamWriter& WritePoints(uint32_t tag, const float* values, int32_t count);
    /// WriteDataBlock: always inline, any element type; length 28 + GSPaddedDataSize.
    KCGraphicStreamWriter& WriteDataBlock(uint32_t tag, uint32_t type, const void* data, int32_t count);
    /// WriteDataBlockCopy: a prepared head: an inline head with the GSDataSize bytes that
    /// follow it, a pointer head alone; then "_" bytes up to a multiple of 4.
    KCGraphicStreamWriter& WriteDataBlockCopy(const GSDataBlock& head);
    /// WriteTextBlock: a char block with the tag, always inline.
    KCGraphicStreamWriter& WriteTextBlock(uint32_t tag, std::string_view text);
    /// WriteMetaData, WriteRemark: a META or #REM char block, only when switched on.
    KCGraphicStreamWriter& WriteMetaData(std::string_view text);
    KCGraphicStreamWriter& WriteRemark(std::string_view text);

    // ---- pictures: id -1 writes nothing; alpha and threshold are -1
    KCGraphicStreamWriter& WriteImage(int32_t id, uint32_t flags);
    KCGraphicStreamWriter& WriteImageAt(int32_t id, KCPoint2D<int32_t> at, uint32_t flags);
    KCGraphicStreamWriter& WriteImageAtClipped(int32_t id, KCPoint2D<int32_t> at, const KURect<short>& visible,
                                               uint32_t flags);
    KCGraphicStreamWriter& WriteImageInRect(int32_t id, const KURect<short>& rect, uint32_t flags);
    KCGraphicStreamWriter& WriteImageInRectClipped(int32_t id, const KURect<short>& rect, const KURect<short>& visible,
                                                   uint32_t flags);
    /// By name: the name as an inline text block, then the record with id -100 and flags 0.
    KCGraphicStreamWriter& WriteImageByName(std::string_view name);
    KCGraphicStreamWriter& WriteImageByNameAt(std::string_view name, KCPoint2D<int32_t> at);
    KCGraphicStreamWriter& WriteImageByNameAtClipped(std::string_view name, KCPoint2D<int32_t> at,
                                                     const KURect<short>& visible);
    KCGraphicStreamWriter& WriteImageByNameInRect(std::string_view name, const KURect<short>& rect);
    KCGraphicStreamWriter& WriteImageByNameInRectClipped(std::string_view name, const KURect<short>& rect,
                                                         const KURect<short>& visible);
    /// WriteImageThroughRects: no rectangle: WriteImageAt (flags 0); one: WriteImageAtClipped
    /// with it (flags 0); more: an inline rplc block of the rectangles and a
    /// DrawImageMultipleClips record.
    KCGraphicStreamWriter& WriteImageThroughRects(int32_t id, KCPoint2D<int32_t> at,
                                                  std::span<const KURect<short>> rects, uint32_t flags);

    // ---- text and fonts
    /// WriteText: an inline text block, then DrawText; key identifies the text from frame
    /// to frame (the address of the caller's text object).
    KCGraphicStreamWriter& WriteText(std::string_view text, uint64_t key, uint32_t horizontal, uint32_t vertical);
    KCGraphicStreamWriter& WriteTextRecord(uint64_t key, uint32_t horizontal, uint32_t vertical);
    /// WriteFont: the name copied up to 31 characters into 32 zeroed bytes.
    KCGraphicStreamWriter& WriteFont(std::string_view name, int32_t size, uint32_t color, int32_t style);
    /// WriteFontDescription: WriteFont with the description's name, size and style flags,
    /// and the given colour (bytes R, G, B, A from the least significant).
    KCGraphicStreamWriter& WriteFontDescription(const PluginViewManager::KCFontDescription& font, uint32_t color);

    // ---- shapes: an inline pnt2 block and a DrawVertices record (vertical offset 0,
    // scales 1.0); antialias false sets NoAntialias
    KCGraphicStreamWriter& WriteRadialLine(uint32_t color, double angleDegrees, const KURect<short>& rect, float width,
                                           bool antialias, uint16_t stipple);
    KCGraphicStreamWriter& WriteLine(uint32_t color, KCPoint2D<int32_t> from, KCPoint2D<int32_t> to, float width,
                                     bool antialias, uint16_t stipple);
    KCGraphicStreamWriter& WriteFillRect(uint32_t color, const KURect<short>& rect, bool antialias);
    KCGraphicStreamWriter& WriteFillRectF(uint32_t color, const KURect<float>& rect, bool antialias);
    KCGraphicStreamWriter& WriteFrameRect(uint32_t color, const KURect<short>& rect, float width, uint16_t stipple,
                                          uint32_t flags = eGSNoAntialias);
    KCGraphicStreamWriter& WriteFrameRectF(uint32_t color, const KURect<float>& rect, float width, uint16_t stipple,
                                           uint32_t flags = eGSNoAntialias);
    /// WriteInvertRect: a white polygon drawn in XOR mode without smoothing.
    KCGraphicStreamWriter& WriteInvertRect(const KURect<short>& rect);

    // ---- clipping
    KCGraphicStreamWriter& WriteClipRect(const KURect<short>& rect);
    /// WriteClipRects: nothing for no rectangles; else an inline rplc block of the
    /// rectangles moved by (-h, -v) and a ClipMultipleRects record.
    KCGraphicStreamWriter& WriteClipRects(std::span<const KURect<short>> rects, KCPoint2D<int32_t> origin);

    // ---- corner points of a rectangle as (h, v)
    static KCPoint2D<int32_t> BottomLeft(const KURect<short>& r) { return {r.left, r.bottom}; }
    static KCPoint2D<int32_t> BottomRight(const KURect<short>& r) { return {r.right, r.bottom}; }
    static KCPoint2D<int32_t> TopRight(const KURect<short>& r) { return {r.right, r.top}; }

    /// Append: n bytes at the end of the output (nothing when it cannot grow).
    void Append(const void* bytes, size_t n);

protected:
    void SetOutputObject(Utils::KCStMemObj* output) { mOutput = output; }

private:
    friend class KCStGSFrameStructWriter;

    void WriteInline(uint32_t tag, uint32_t type, const void* data, int32_t count);
    void WritePointer(uint32_t tag, uint32_t type, const void* data, int32_t count);
    void WriteChosen(uint32_t tag, uint32_t type, const void* data, int32_t count);
    void WriteImageRecord(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, const GSRect& visible,
                          uint32_t flags);
    void WriteVertices(uint32_t mode, uint32_t color, float width, uint16_t stipple, uint32_t flags);

    uint64_t mFrameCount = 0;
    uint64_t mFrameBytes = 0;
    Utils::KCStMemObj* mOutput;
    bool mWriteRemarks = false;
    bool mWriteMetaData = false;
    uint64_t mPointerThreshold = 0;
};

/// KCGraphicStreamWriterWithMemory: a writer that owns its memory object.
class KCGraphicStreamWriterWithMemory : public KCGraphicStreamWriter {
public:
    KCGraphicStreamWriterWithMemory() : KCGraphicStreamWriter(nullptr) { SetOutput(); }
    KCGraphicStreamWriterWithMemory(const KCGraphicStreamWriterWithMemory&) = delete;
    KCGraphicStreamWriterWithMemory& operator=(const KCGraphicStreamWriterWithMemory&) = delete;
    Utils::KCStMemObj& Memory() { return mMemory; }

private:
    void SetOutput();
    Utils::KCStMemObj mMemory;
};

/// KCStGSStreamStructWriter: writes a BeginStream when made and the EndStream when it goes
/// away (unless EndNow closed it already).
/// Threads: as its writer. Owner: a scope; the writer must outlive it.
class KCStGSStreamStructWriter {
public:
    KCStGSStreamStructWriter(KCGraphicStreamWriter& writer, const GSBeginStreamRecord& record);
    KCStGSStreamStructWriter(const KCStGSStreamStructWriter&) = delete;
    KCStGSStreamStructWriter& operator=(const KCStGSStreamStructWriter&) = delete;
    virtual ~KCStGSStreamStructWriter();
    /// EndNow: appends {code, 8} and disarms.
    void EndNow(uint32_t code = eGSEndStream);

private:
    KCGraphicStreamWriter& mWriter;
    uint32_t mEndCode = eGSEndStream;
    bool mArmed = true;
};

/// KCStGSFrameStructWriter: writes a BeginFrame when made and the EndFrame when it goes
/// away; a frame in whose scope nothing was written is removed again, so an empty frame
/// leaves the output exactly as it was.
/// Threads: as its writer. Owner: a scope; the writer must outlive it.
class KCStGSFrameStructWriter {
public:
    KCStGSFrameStructWriter(KCGraphicStreamWriter& writer, const GSFrameRecord& record);
    /// A frame over an int32 rectangle: x = left, y = top, width = right - left, height =
    /// bottom - top; counted in the writer's frame count and frame bytes.
    KCStGSFrameStructWriter(KCGraphicStreamWriter& writer, int32_t top, int32_t left, int32_t bottom, int32_t right);
    KCStGSFrameStructWriter(const KCStGSFrameStructWriter&) = delete;
    KCStGSFrameStructWriter& operator=(const KCStGSFrameStructWriter&) = delete;
    virtual ~KCStGSFrameStructWriter();
    void EndNow(uint32_t code = eGSEndFrame);

private:
    void Begin(const GSFrameRecord& record);

    KCGraphicStreamWriter& mWriter;
    uint32_t mEndCode = eGSEndFrame;
    bool mArmed = true;
    uint32_t mHeaderLength = 0;
    uint64_t mSizeAfterHeader = 0;
};

}  // namespace kvGS
KV_END_NAMESPACE
