// shell/graphics/KCGraphicStreamWriter.cpp: the graphic-stream writers.
#include "shell/graphics/KCGraphicStreamWriter.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "shell/graphics/KCTextObject.h"

// The writers below append to the output memory object, either through Append or by reserving room
// in place; with no output object set, writes are dropped without an error.
KV_BEGIN_NAMESPACE
namespace kvGS {

namespace {
// Turns edge coordinates into origin plus extent: left 10, top 20, right 110, bottom 70 gives x
// 10, y 20, width 100, height 50.
GSRect Visible(const KURect<short>& r) { return GSRect{r.left, r.top, r.right - r.left, r.bottom - r.top}; }
// Passed as the visible rectangle by the picture writers that are given no visible part.
constexpr GSRect kNoRect{0, 0, 0, 0};
}  // namespace

// Zero bytes or no output means nothing is written; when InPlaceAppendAndReserve gives back null,
// nothing is copied and the caller is not told.
void KCGraphicStreamWriter::Append(const void* bytes, size_t n) {
    if (!mOutput || n == 0) return;
    void* at = mOutput->InPlaceAppendAndReserve(n);
    if (at) std::memcpy(at, bytes, n);
}

// Shrinks the output to zero length, ignoring ResizePtr's result, and returns the writer so calls
// can chain.
KCGraphicStreamWriter& KCGraphicStreamWriter::Reset() {
    if (mOutput) (void)mOutput->ResizePtr(0);
    return *this;
}

// Stores mPointerThreshold and returns the writer for chaining.
KCGraphicStreamWriter& KCGraphicStreamWriter::SetPointerThreshold(uint64_t n) {
    mPointerThreshold = n;
    return *this;
}

// ---- whole records -------------------------------------------------------------------------
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteRecord20(const void* r) { Append(r, 20); return *this; }
// Each WriteRecordN copies exactly N bytes from r without reading its header, so r must point to
// at least N readable bytes.
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteRecord24(const void* r) { Append(r, 24); return *this; }
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteRecord28(const void* r) { Append(r, 28); return *this; }
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteRecord32(const void* r) { Append(r, 32); return *this; }
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteRecord40(const void* r) { Append(r, 40); return *this; }
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteRecord48(const void* r) { Append(r, 48); return *this; }
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteRecord52(const void* r) { Append(r, 52); return *this; }
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteRecord56(const void* r) { Append(r, 56); return *this; }
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteRecord112(const void* r) { Append(r, 112); return *this; }

// An end record is only the header: the code and a length of 8.
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteEndRecord(uint32_t code) {
    const GSEndRecord r{{code, 8}};
    Append(&r, sizeof r);
    return *this;
}

// ---- data blocks -------------------------------------------------------------------------------

void KCGraphicStreamWriter::WriteInline(uint32_t tag, uint32_t type, const void* data, int32_t count) {
    // Without an output there is nowhere to reserve the block, so nothing is written; a negative
    // count is then treated as an empty block.
    if (!mOutput) return;
    if (count < 0) count = 0;
    // The payload size is computed in 64 bits so that count times element size cannot overflow; 3
    // floats give 12 bytes.
    const uint64_t size = count * uint64_t{GSElementSize(type)};
    // The padded size is what is reserved after the header; the bytes between size and padded are
    // zero-filled below.
    const uint64_t padded = GSPaddedDataSize(type, count);
    // The block's length field is an int32 holding header plus padded data, so a block too big for
    // it is dropped whole.
    if (padded > static_cast<uint64_t>(INT32_MAX) - sizeof(GSDataBlock)) return;  // no length can say it
    // The header's length covers the header and the padded payload, so a reader can skip to the
    // next record with it.
    const GSDataBlock head{{eGSDataHere, static_cast<int32_t>(sizeof(GSDataBlock) + padded)}, type, tag, count, 0};
    uint8_t* at = static_cast<uint8_t*>(mOutput->InPlaceAppendAndReserve(sizeof head + padded));
    // Reservation failed: nothing has been written, and the output keeps its old content.
    if (!at) return;
    std::memcpy(at, &head, sizeof head);
    if (size) {
        // A positive count with null data still writes a block of the right size, filled with
        // zeros.
        if (data)
            std::memcpy(at + sizeof head, data, size);
        else
            std::memset(at + sizeof head, 0, size);
    }
    // Zeroes the padding tail so the stream's bytes do not depend on leftover memory.
    std::memset(at + sizeof head + size, 0, padded - size);
}

// Only the header travels in the stream, with data's address stored as a 64-bit value; the bytes
// at data are not copied, so they must stay valid while the stream is read.
void KCGraphicStreamWriter::WritePointer(uint32_t tag, uint32_t type, const void* data, int32_t count) {
    if (count < 0) count = 0;
    const GSDataBlock head{{eGSDataPtr, 28}, type, tag, count, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(data))};
    Append(&head, sizeof head);
}

// Non-positive counts give a size of 0; IsByPointer then picks a pointer block or an inline copy
// from that byte size.
void KCGraphicStreamWriter::WriteChosen(uint32_t tag, uint32_t type, const void* data, int32_t count) {
    const uint64_t size = count > 0 ? count * uint64_t{GSElementSize(type)} : 0;
    if (IsByPointer(size))
        WritePointer(tag, type, data, count);
    else
        WriteInline(tag, type, data, count);
}

// Defines three writers per element type: WriteData lets WriteChosen choose, WriteDataInline
// always copies, WriteDataPointer always stores the address.
#define KV_GS_DATA_FAMILY(T, TYPE)                                                                               \
    KCGraphicStreamWriter& KCGraphicStreamWriter::WriteData(uint32_t tag, const T* data, int32_t count) {        \
        WriteChosen(tag, TYPE, data, count);                                                                     \
        return *this;                                                                                            \
    }                                                                                                            \
    KCGraphicStreamWriter& KCGraphicStreamWriter::WriteDataInline(uint32_t tag, const T* data, int32_t count) {  \
        WriteInline(tag, TYPE, data, count);                                                                     \
        return *this;                                                                                            \
    }                                                                                                            \
    KCGraphicStreamWriter& KCGraphicStreamWriter::WriteDataPointer(uint32_t tag, const T* data, int32_t count) { \
        WritePointer(tag, TYPE, data, count);                                                                    \
        return *this;                                                                                            \
    }
// The element types with writers: 8-bit signed and unsigned, 16-bit and 32-bit signed integers,
// and float.
KV_GS_DATA_FAMILY(int8_t, eGSTypeInt8)
KV_GS_DATA_FAMILY(uint8_t, eGSTypeUInt8)
KV_GS_DATA_FAMILY(int16_t, eGSTypeInt16)
KV_GS_DATA_FAMILY(int32_t, eGSTypeInt32)
KV_GS_DATA_FAMILY(float, eGSTypeFloat)
#undef KV_GS_DATA_FAMILY

namespace {
// Null text counts as 0 characters; the terminating null is not counted, and lengths beyond
// INT32_MAX are clamped to it.
int32_t TextCount(const char* text) {
    const size_t n = text ? std::strlen(text) : 0;
    return n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
}
}  // namespace

// The three text writers all use the text tag and char type; they differ only in inline, pointer
// or chosen storage.
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteData(const char* text) {
    WriteChosen(eGSTagText, eGSTypeChar, text, TextCount(text));
    return *this;
}
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteDataInline(const char* text) {
    WriteInline(eGSTagText, eGSTypeChar, text, TextCount(text));
    return *this;
}
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteDataPointer(const char* text) {
    WritePointer(eGSTagText, eGSTypeChar, text, TextCount(text));
    return *this;
}
// The untyped pointer form: the caller names the type, and count is in elements of that type.
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteDataPointer(uint32_t tag, uint32_t type, const void* address,
                                                               int32_t count) {
    WritePointer(tag, type, address, count);
    return *this;
}

// count is in points, two values each: 5 points are sent as 10 int16 values; counts over INT32_MAX
// / 2 become an empty block instead of overflowing.
KCGraphicStreamWriter& KCGraphicStreamWriter::WritePoints(uint32_t tag, const int16_t* values, int32_t count) {
    return WriteData(tag, values, count > INT32_MAX / 2 ? 0 : 2 * count);
}
KCGraphicStreamWriter& KCGraphicStreamWriter::WritePoints(uint32_t tag, const float* values, int32_t count) {
    return WriteData(tag, values, count > INT32_MAX / 2 ? 0 : 2 * count);
}

// Always inline, whatever the pointer threshold.
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteDataBlock(uint32_t tag, uint32_t type, const void* data,
                                                             int32_t count) {
    WriteInline(tag, type, data, count);
    return *this;
}

// Copies a block as found: the header, and for an inline block also the GSDataSize bytes that
// follow the header in memory; a pointer block copies only its header.
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteDataBlockCopy(const GSDataBlock& head) {
    if (!mOutput) return *this;
    Append(&head, sizeof head);
    if (head.header.code == eGSDataHere) {
        const uint64_t size = GSDataSize(head);
        if (size) Append(reinterpret_cast<const uint8_t*>(&head) + sizeof head, static_cast<size_t>(size));
    }
    (void)mOutput->ResizePtrAlign(4, '_');
    return *this;
}

// Text blocks are always inline; a string_view longer than INT32_MAX is cut to that many
// characters.
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteTextBlock(uint32_t tag, std::string_view text) {
    const int32_t count = text.size() > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(text.size());
    WriteInline(tag, eGSTypeChar, text.data(), count);
    return *this;
}

// Written only when mWriteMetaData is set; otherwise the call changes nothing.
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteMetaData(std::string_view text) {
    if (mWriteMetaData) WriteTextBlock(eGSTagMetaData, text);
    return *this;
}

// Written only when mWriteRemarks is set.
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteRemark(std::string_view text) {
    if (mWriteRemarks) WriteTextBlock(eGSTagRemark, text);
    return *this;
}

// ---- pictures -------------------------------------------------------------------------------------

void KCGraphicStreamWriter::WriteImageRecord(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                                             const GSRect& visible, uint32_t flags) {
    // An id of kGSNoImage writes no record at all.
    if (id == kGSNoImage) return;
    // A 56-byte record: the picture id, destination position and size, the visible rectangle, two
    // fields fixed at -1, and the flags.
    const GSDrawImageRecord r{{eGSDrawImage, 56}, id, x, y, width, height, visible.x, visible.y,
                              visible.width, visible.height, -1, -1, flags};
    Append(&r, sizeof r);
}

// Position and size both zero; the visible rectangle is all zero.
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteImage(int32_t id, uint32_t flags) {
    WriteImageRecord(id, 0, 0, 0, 0, kNoRect, flags);
    return *this;
}

KCGraphicStreamWriter& KCGraphicStreamWriter::WriteImageAt(int32_t id, KCPoint2D<int32_t> at, uint32_t flags) {
    WriteImageRecord(id, at.h, at.v, 0, 0, kNoRect, flags);
    return *this;
}

KCGraphicStreamWriter& KCGraphicStreamWriter::WriteImageAtClipped(int32_t id, KCPoint2D<int32_t> at,
                                                                  const KURect<short>& visible, uint32_t flags) {
    WriteImageRecord(id, at.h, at.v, 0, 0, Visible(visible), flags);
    return *this;
}

// The rectangle becomes the destination position and size; no visible rectangle is given.
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteImageInRect(int32_t id, const KURect<short>& rect, uint32_t flags) {
    const GSRect d = Visible(rect);
    WriteImageRecord(id, d.x, d.y, d.width, d.height, kNoRect, flags);
    return *this;
}

KCGraphicStreamWriter& KCGraphicStreamWriter::WriteImageInRectClipped(int32_t id, const KURect<short>& rect,
                                                                      const KURect<short>& visible, uint32_t flags) {
    const GSRect d = Visible(rect);
    WriteImageRecord(id, d.x, d.y, d.width, d.height, Visible(visible), flags);
    return *this;
}

// The name goes first as a text block, then a picture record with the id kGSImageByName and no
// flags.
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteImageByName(std::string_view name) {
    WriteTextBlock(eGSTagText, name);
    return WriteImage(kGSImageByName, 0);
}

KCGraphicStreamWriter& KCGraphicStreamWriter::WriteImageByNameAt(std::string_view name, KCPoint2D<int32_t> at) {
    WriteTextBlock(eGSTagText, name);
    return WriteImageAt(kGSImageByName, at, 0);
}

KCGraphicStreamWriter& KCGraphicStreamWriter::WriteImageByNameAtClipped(std::string_view name, KCPoint2D<int32_t> at,
                                                                        const KURect<short>& visible) {
    WriteTextBlock(eGSTagText, name);
    return WriteImageAtClipped(kGSImageByName, at, visible, 0);
}

KCGraphicStreamWriter& KCGraphicStreamWriter::WriteImageByNameInRect(std::string_view name,
                                                                     const KURect<short>& rect) {
    WriteTextBlock(eGSTagText, name);
    return WriteImageInRect(kGSImageByName, rect, 0);
}

KCGraphicStreamWriter& KCGraphicStreamWriter::WriteImageByNameInRectClipped(std::string_view name,
                                                                            const KURect<short>& rect,
                                                                            const KURect<short>& visible) {
    WriteTextBlock(eGSTagText, name);
    return WriteImageInRectClipped(kGSImageByName, rect, visible, 0);
}

// No rectangles draws unclipped and one rectangle draws with it as the visible part, both with
// flags 0; only two or more rectangles use the multiple-clip record, which carries flags.
KCGraphicStreamWriter& KCGraphicStreamWriter::WriteImageThroughRects(int32_t id, KCPoint2D<int32_t> at,
                                                                     std::span<const KURect<short>> rects,
                                                                     uint32_t flags) {
    if (rects.empty()) return WriteImageAt(id, at, 0);
    if (rects.size() == 1) return WriteImageAtClipped(id, at, rects[0], 0);
    // A kGSNoImage id or more rectangles than an int32 count can hold writes nothing, not even the
    // rectangle block.
    if (id == kGSNoImage || rects.size() > static_cast<size_t>(INT32_MAX)) return *this;
    std::vector<GSRect> clips;
    clips.reserve(rects.size());
    for (const KURect<short>& r : rects) clips.push_back(Visible(r));
    // The rectangles go first as an inline block, then the 40-byte record that draws the picture
    // through them.
    WriteInline(eGSTagClipRects, eGSTypeRect, clips.data(), static_cast<int32_t>(clips.size()));
    const GSDrawImageMultipleClipsRecord r{{eGSDrawImageMultipleClips, 40}, id, at.h, at.v, 0, 0, -1, -1, flags};
    Append(&r, sizeof r);
    return *this;
}

// ---- text and fonts -----------------------------------------------------------------------------

KCGraphicStreamWriter& KCGraphicStreamWriter::WriteText(std::string_view text, uint64_t key, uint32_t horizontal,
                                                        uint32_t vertical) {
    // The text block comes first, then the record that draws it with the font key and alignment.
    WriteTextBlock(eGSTagText, text);
    return WriteTextRecord(key, horizontal, vertical);
}

KCGraphicStreamWriter& KCGraphicStreamWriter::WriteTextRecord(uint64_t key, uint32_t horizontal, uint32_t vertical) {
    // The alignment values are stored as int32 in the record.
    const GSDrawTextRecord r{{eGSDrawText, 24}, key, static_cast<int32_t>(horizontal), static_cast<int32_t>(vertical)};
    Append(&r, sizeof r);
    return *this;
}

KCGraphicStreamWriter& KCGraphicStreamWriter::WriteFont(std::string_view name, int32_t size, uint32_t color,
                                                        int32_t style) {
    // GSMakeFont builds the whole font record from name, size, colour and style.
    const GSFontRecord r = GSMakeFont(name, size, color, style);
    Append(&r, sizeof r);
    return *this;
}

KCGraphicStreamWriter& KCGraphicStreamWriter::WriteFontDescription(const PluginViewManager::KCFontDescription& font,
                                                                   uint32_t color) {
    // The description's flags become the font style.
    return WriteFont(std::string_view(font.mName), font.mSize, color, static_cast<int32_t>(font.mFlags));
}

// ---- shapes -----------------------------------------------------------------------------------------

void KCGraphicStreamWriter::WriteVertices(uint32_t mode, uint32_t color, float width, uint16_t stipple,
                                          uint32_t flags) {
    // A 48-byte record with mode, line width, stipple, flags and colour; the remaining fields are
    // 0 and three scale-like values are 1.0.
    const GSVerticesRecord r{{eGSDrawVertices, 48}, mode, width, stipple, 0, flags, color, 0, 0, 1.0f, 1.0f, 1.0f};
    Append(&r, sizeof r);
}

KCGraphicStreamWriter& KCGraphicStreamWriter::WriteRadialLine(uint32_t color, double angleDegrees,
                                                              const KURect<short>& rect, float width, bool antialias,
                                                              uint16_t stipple) {
    // The radius is half the rectangle's width and also sets the vertical centre, so the centre is
    // at left + radius, top + radius.
    const double radius = (rect.right - rect.left) / 2.0;
    // Angles go clockwise from straight up: sin moves right and cos moves up; for rect 0,0,100,100
    // at 90 degrees the line runs from (50,50) to (100,50).
    const double a = angleDegrees * (3.14159265358979323846 / 180.0);
    const double cx = rect.left + radius;
    const double cy = rect.top + radius;
    // Coordinates are truncated to int16 before they are written.
    const int16_t points[4] = {static_cast<int16_t>(cx), static_cast<int16_t>(cy),
                               static_cast<int16_t>(cx + radius * std::sin(a)),
                               static_cast<int16_t>(cy - radius * std::cos(a))};
    WriteInline(eGSTagPoint2D, eGSTypeInt16, points, 4);
    // Antialiasing is on by default; false sets eGSNoAntialias.
    WriteVertices(eGSLineStrip, color, width, stipple, antialias ? 0u : uint32_t{eGSNoAntialias});
    return *this;
}

KCGraphicStreamWriter& KCGraphicStreamWriter::WriteLine(uint32_t color, KCPoint2D<int32_t> from,
                                                        KCPoint2D<int32_t> to, float width, bool antialias,
                                                        uint16_t stipple) {
    // A two-point line strip from from to to, each coordinate stored as int16.
    const int16_t points[4] = {static_cast<int16_t>(from.h), static_cast<int16_t>(from.v), static_cast<int16_t>(to.h),
                               static_cast<int16_t>(to.v)};
    WriteInline(eGSTagPoint2D, eGSTypeInt16, points, 4);
    WriteVertices(eGSLineStrip, color, width, stipple, antialias ? 0u : uint32_t{eGSNoAntialias});
    return *this;
}

KCGraphicStreamWriter& KCGraphicStreamWriter::WriteFillRect(uint32_t color, const KURect<short>& r, bool antialias) {
    // The four corners go top-left, top-right, bottom-right, bottom-left as one polygon, with
    // width 1 and stipple 0xFFFF.
    const int16_t points[8] = {r.left, r.top, r.right, r.top, r.right, r.bottom, r.left, r.bottom};
    WriteInline(eGSTagPoint2D, eGSTypeInt16, points, 8);
    WriteVertices(eGSPolygon, color, 1.0f, 0xFFFF, antialias ? 0u : uint32_t{eGSNoAntialias});
    return *this;
}

KCGraphicStreamWriter& KCGraphicStreamWriter::WriteFillRectF(uint32_t color, const KURect<float>& r, bool antialias) {
    // Same corner order as WriteFillRect with float coordinates, for rectangles between whole
    // pixels.
    const float points[8] = {r.left, r.top, r.right, r.top, r.right, r.bottom, r.left, r.bottom};
    WriteInline(eGSTagPoint2D, eGSTypeFloat, points, 8);
    WriteVertices(eGSPolygon, color, 1.0f, 0xFFFF, antialias ? 0u : uint32_t{eGSNoAntialias});
    return *this;
}

KCGraphicStreamWriter& KCGraphicStreamWriter::WriteFrameRect(uint32_t color, const KURect<short>& r, float width,
                                                             uint16_t stipple, uint32_t flags) {
    // Five points, the last repeating the first, so the line strip closes the frame.
    const int16_t points[10] = {r.left, r.top, r.right, r.top, r.right, r.bottom, r.left, r.bottom, r.left, r.top};
    WriteInline(eGSTagPoint2D, eGSTypeInt16, points, 10);
    WriteVertices(eGSLineStrip, color, width, stipple, flags);
    return *this;
}

KCGraphicStreamWriter& KCGraphicStreamWriter::WriteFrameRectF(uint32_t color, const KURect<float>& r, float width,
                                                              uint16_t stipple, uint32_t flags) {
    // Float form of WriteFrameRect with the same closed five-point strip.
    const float points[10] = {r.left, r.top, r.right, r.top, r.right, r.bottom, r.left, r.bottom, r.left, r.top};
    WriteInline(eGSTagPoint2D, eGSTypeFloat, points, 10);
    WriteVertices(eGSLineStrip, color, width, stipple, flags);
    return *this;
}

KCGraphicStreamWriter& KCGraphicStreamWriter::WriteInvertRect(const KURect<short>& r) {
    const int16_t points[8] = {r.left, r.top, r.right, r.top, r.right, r.bottom, r.left, r.bottom};
    WriteInline(eGSTagPoint2D, eGSTypeInt16, points, 8);
    // An all-ones colour drawn with eGSDrawInXORMode and no antialiasing.
    WriteVertices(eGSPolygon, 0xFFFFFFFFu, 1.0f, 0xFFFF, eGSNoAntialias | eGSDrawInXORMode);
    return *this;
}

// ---- clipping -----------------------------------------------------------------------------------------

KCGraphicStreamWriter& KCGraphicStreamWriter::WriteClipRect(const KURect<short>& rect) {
    // A 24-byte record with the clip rectangle as position and size.
    const GSRect v = Visible(rect);
    const GSClipRectRecord r{{eGSClipRect, 24}, v.x, v.y, v.width, v.height};
    Append(&r, sizeof r);
    return *this;
}

KCGraphicStreamWriter& KCGraphicStreamWriter::WriteClipRects(std::span<const KURect<short>> rects,
                                                             KCPoint2D<int32_t> origin) {
    // An empty list writes nothing, not even the end record.
    if (rects.empty() || rects.size() > static_cast<size_t>(INT32_MAX)) return *this;
    std::vector<GSRect> clips;
    clips.reserve(rects.size());
    for (const KURect<short>& r : rects)
        clips.push_back(GSRect{r.left - origin.h, r.top - origin.v, r.right - r.left, r.bottom - r.top});
    WriteInline(eGSTagClipRects, eGSTypeRect, clips.data(), static_cast<int32_t>(clips.size()));
    // An end record with eGSClipMultipleRects closes the rectangle block.
    return WriteEndRecord(eGSClipMultipleRects);
}

// ---- the owning writer and the scope objects ------------------------------------------------------

void KCGraphicStreamWriterWithMemory::SetOutput() { SetOutputObject(&mMemory); }

// Writes the 112-byte begin record at once; the destructor closes the stream with an end record
// unless EndNow ran first.
KCStGSStreamStructWriter::KCStGSStreamStructWriter(KCGraphicStreamWriter& writer, const GSBeginStreamRecord& record)
    : mWriter(writer) {
    mWriter.WriteRecord112(&record);
}

KCStGSStreamStructWriter::~KCStGSStreamStructWriter() {
    if (mArmed) mWriter.WriteEndRecord(mEndCode);
}

// Closes now with the given code and disarms the destructor, so the end record is not written
// twice.
void KCStGSStreamStructWriter::EndNow(uint32_t code) {
    mWriter.WriteEndRecord(code);
    mArmed = false;
}

// The frame writer pairs the begin record with an end record, or removes the begin record if the
// frame stayed empty.
KCStGSFrameStructWriter::KCStGSFrameStructWriter(KCGraphicStreamWriter& writer, const GSFrameRecord& record)
    : mWriter(writer) {
    Begin(record);
}

KCStGSFrameStructWriter::KCStGSFrameStructWriter(KCGraphicStreamWriter& writer, int32_t top, int32_t left,
                                                 int32_t bottom, int32_t right)
    : mWriter(writer) {
    // Corners become origin and extent: top 10, left 20, bottom 110, right 220 give a frame at
    // (20,10) of 200 by 100.
    Begin(GSMakeBeginFrame(left, top, right - left, bottom - top));
    // Only this constructor adds to the writer's frame count and frame bytes; the record form does
    // not.
    mWriter.mFrameCount += 1;
    mWriter.mFrameBytes += sizeof(GSFrameRecord);
}

// Measures the output before and after the 32-byte header so the destructor knows where the
// frame's content starts and how much to take back.
void KCStGSFrameStructWriter::Begin(const GSFrameRecord& record) {
    Utils::KCStMemObj* out = mWriter.GetOutput();
    const uint64_t before = out ? out->GetPtrSize() : 0;
    mWriter.WriteRecord32(&record);
    mSizeAfterHeader = out ? out->GetPtrSize() : 0;
    // With no output, or an output that did not grow, the length is 0 and the destructor never
    // removes anything.
    mHeaderLength = static_cast<uint32_t>(mSizeAfterHeader - before);  // 0 when the output could not grow
}

// With content after the header, the frame is closed with mEndCode; with none, the header is
// zeroed and cut off, so a header of 32 bytes ending at 132 leaves a size of 100.
KCStGSFrameStructWriter::~KCStGSFrameStructWriter() {
    if (!mArmed) return;
    Utils::KCStMemObj* out = mWriter.GetOutput();
    if (!out) return;
    const uint64_t size = out->GetPtrSize();
    if (size > mSizeAfterHeader) {
        mWriter.WriteEndRecord(mEndCode);
    } else if (size == mSizeAfterHeader && mHeaderLength != 0) {
        std::memset(static_cast<uint8_t*>(out->GetPtr()) + size - mHeaderLength, 0, mHeaderLength);
        (void)out->ResizePtr(static_cast<size_t>(size - mHeaderLength));
    }
}

// Closes the frame now with the given code and disarms the destructor, which would otherwise close
// or remove it.
void KCStGSFrameStructWriter::EndNow(uint32_t code) {
    mWriter.WriteEndRecord(code);
    mArmed = false;
}

}  // namespace kvGS
KV_END_NAMESPACE
