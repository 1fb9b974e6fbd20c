// shell/graphics/GSFormat.h: the graphic-stream format: record codes and layouts, data
// blocks and their element types, the command table with its lookups, and the stream hashes.
//
// A graphic stream is one contiguous block of little-endian records {uint32 code, int32
// length, ...} laid end to end, opened by a BeginStream record and closed by the matching
// EndStream. Some records carry raw addresses (data blocks by pointer, the callback record),
// so a stream means something only inside the process that built it and only while the
// memory it points to lives: streams are trusted in-process data and are never read from
// files or sockets.
//
//     GSBeginStreamRecord begin = GSMakeBeginStream(0, 0, 400, 300, "main");
//     KCGraphicStreamWriter writer(&memory);           // shell/graphics/KCGraphicStreamWriter.h
//     { KCStGSStreamStructWriter stream(writer, begin); writer.WriteImageAt(5, {10, 20}, 0); }
//     engine.Walk(memory.GetPtr(), memory.GetPtrSize());  // shell/graphics/KCGraphicStreamEngineBase.h
//
// The record structs are packed (alignment 1): a record may start at any address, and the
// 64-bit address of a data block lies at offset 20.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/KCFixedString.h"
#include "foundation/KURect.h"
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE
namespace kvGS {

// ---- codes ---------------------------------------------------------------------------
// Four-character codes are 32-bit values stored little-endian; the numeric value counts.

/// GSCode: record codes, element types, tags, vertex modes and alignment codes.
enum GSCode : uint32_t {
    // records that the engines walk
    eGSBeginStream = 0x4D545342,            // "BSTM"
    eGSEndStream = 0x4D545345,              // "ESTM"
    eGSBeginFrame = 0x4D524642,             // "BFRM"
    eGSEndFrame = 0x4D524645,               // "EFRM"
    eGSRotateFrame = 0x524F5446,            // "FTOR"
    eGSDrawImage = 0x474E5065,              // "ePNG"
    eGSDrawImageMultipleClips = 0x474E506D, // "mPNG"
    eGSDrawImageLegacyD = 0x474E5064,       // "dPNG": at its own size
    eGSDrawImageLegacyC = 0x474E5063,       // "cPNG": own size, clipped to a rectangle
    eGSDrawImageLegacyS = 0x474E5073,       // "sPNG": stretched into a rectangle
    eGSDrawText = 0x54585464,               // "dTXT"
    eGSDrawOval = 0x4F76616C,               // "lavO"
    eGSDrawVertices = 0x4E495664,           // "dVIN"
    eGSClipVertices = 0x4E495663,           // "cVIN"
    eGSClipRect = 0x4E495263,               // "cRIN"
    eGSClipMultipleRects = 0x4D495263,      // "cRIM"
    eGSFont = 0x666F6E74,                   // "tnof"
    eGSDrawCallback = 0x6F736463,           // "cdso"
    eGSIgnoreCommand = 0x69676E6F,          // "ongi": skipped
    eGSDataHere = 0x3E3E3E0D,               // data block, data inline
    eGSDataPtr = 0x2A2A2A2A,                // data block, data by pointer
    eGSIllegalCommand = 0xBAADF00D,         // the walk stops with -20010

    // named by the command table only
    eGSNone = 0x656E6F6E,
    eGSAny = 0x5F796E61,  // FindDataBlock: the newest block of any tag
    eGSStreamSignature = 0x47495353,
    eGSStreamFormat = 0xA0A0A0A0,
    eGSFrameChildren = 0x4D524643,
    eGSDrawSVG = 0x53564765,

    // element types
    eGSTypeChar = 0x72616863,   // "char", 1 byte
    eGSTypeFloat = 0x746F6C66,  // "flot", 4 bytes
    eGSTypeInt8 = 0x746E6938,   // "8int", 1 byte
    eGSTypeUInt8 = 0x6E697538,  // "8uin", 1 byte
    eGSTypeInt16 = 0x6E693631,  // "16in", 2 bytes
    eGSTypeInt32 = 0x6E693233,  // "32in", 4 bytes
    eGSTypeRect = 0x72656374,   // "tcer", 16 bytes: int32 x, y, width, height

    // tags
    eGSTagText = 0x74786574,             // "text"
    eGSTagPoint2D = 0x32746E70,          // "pnt2"
    eGSTagPoint3D = 0x33746E70,          // "pnt3"
    eGSTagRGBColor = 0x7267625F,         // "_bgr"
    eGSTagRGBAColor = 0x72676261,        // "abgr"
    eGSTagClipRects = 0x636C7072,        // "rplc"
    eGSTagResID = 0x64697372,            // "rsid"
    eGSTagResourcesBaseURL = 0x4C525552, // "RURL"
    eGSTagRemark = 0x4D455223,           // "#REM"
    eGSTagMetaData = 0x4154454D,         // "META"

    // vertex modes
    eGSPolygon = 0x706F6C79,
    eGSLineStrip = 0x73747270,
    eGSTriangleFan = 0x74726C66,
    eGSTriangleStrip = 0x74726C6E,
    eGSStraightLines = 0x73746C6E,
    eGSPoints = 0x706E7473,
    eGSPointsQ = 0x706E7371,  // drawn like eGSPoints

    // text alignment
    eGSAlignLeft = 0x686C6674,
    eGSAlignHCenter = 0x68637472,
    eGSAlignRight = 0x68726974,
    eGSAlignTop = 0x76746F70,
    eGSAlignVCenter = 0x76637472,
    eGSAlignBottom = 0x7662746D,
};

/// Vertex flags of DrawVertices and ClipVertices (bit masks; GetGSVertexFlagBit gives the bit).
enum GSVertexFlag : uint32_t {
    eGSNoAntialias = 1u << 0,
    eGSColorsInData = 1u << 1,
    eGSDrawInXORMode = 1u << 2,
};

/// The walk's own codes.
enum : int {
    eGSBrokenStream = -8,       // a record that cannot be read (eWrongObjectState)
    eGSIllegalRecord = -20010,  // the illegal code 0xBAADF00D
};

/// The default colour, opaque black: bytes R, G, B, A = 0, 0, 0, 255.
constexpr uint32_t kGSDefaultColor = 0xFF000000u;
/// Image id -100: the image named by the newest text block; -1: no image.
constexpr int32_t kGSImageByName = -100;
constexpr int32_t kGSNoImage = -1;

// ---- records -------------------------------------------------------------------------
#pragma pack(push, 1)

struct GSRecordHeader {
    uint32_t code;
    int32_t length;  // of the whole record, header included
};

/// BeginFrame (32 bytes); also the first 32 bytes of BeginStream.
struct GSFrameRecord {
    GSRecordHeader header;
    uint64_t reserved;
    int32_t x, y, width, height;
};

/// BeginStream (112 bytes).
struct GSBeginStreamRecord {
    GSRecordHeader header;
    uint64_t reserved;
    int32_t x, y, width, height;
    uint8_t reserved2[16];
    char name[64];  // zero-terminated, at most 63 characters
};

/// EndStream, EndFrame, ClipMultipleRects and any record read by its header alone.
struct GSEndRecord {
    GSRecordHeader header;
};

/// RotateFrame (20 bytes): angle in degrees about a point relative to the frame origin.
struct GSRotateFrameRecord {
    GSRecordHeader header;
    int32_t angle, x, y;
};

/// DrawImage (56 bytes; a 52-byte form without flags is accepted).
struct GSDrawImageRecord {
    GSRecordHeader header;
    int32_t id;
    int32_t x, y, width, height;                      // destination
    int32_t visibleX, visibleY, visibleWidth, visibleHeight;
    int32_t alpha;      // 0..255, or -1 for none
    int32_t threshold;  // 0..255, or -1 for none
    uint32_t flags;     // bit 0: linear filtering; read only when the length is 56
};

/// dPNG, cPNG, sPNG (28 bytes).
struct GSLegacyImageRecord {
    GSRecordHeader header;
    int32_t id;
    int32_t x, y, width, height;
};

/// DrawImageMultipleClips (40 bytes; a 36-byte form without flags is accepted).
struct GSDrawImageMultipleClipsRecord {
    GSRecordHeader header;
    int32_t id;
    int32_t x, y, width, height;
    int32_t alpha, threshold;
    uint32_t flags;
};

/// DrawText (24 bytes): characters from the newest text block.
struct GSDrawTextRecord {
    GSRecordHeader header;
    uint64_t key;
    int32_t horizontal;  // eGSAlignLeft, eGSAlignHCenter, eGSAlignRight
    int32_t vertical;    // eGSAlignTop, eGSAlignVCenter, eGSAlignBottom
};

/// font (52 bytes).
struct GSFontRecord {
    GSRecordHeader header;
    char name[32];  // zero-terminated, at most 31 characters
    int32_t size;
    uint32_t color;
    int32_t style;
};

/// DrawOval (48 bytes).
struct GSDrawOvalRecord {
    GSRecordHeader header;
    float sweep;      // degrees, 360 for a whole ellipse
    float start;      // degrees from the top, clockwise
    float thickness;  // 0 or less: no outline
    float rotation;   // degrees about the centre
    int32_t x, y, width, height;
    uint32_t segments;
    uint32_t color;
};

/// DrawVertices and ClipVertices (48 bytes): vertices from the newest pnt2 block.
struct GSVerticesRecord {
    GSRecordHeader header;
    uint32_t mode;
    float width;  // line width or point size
    uint16_t stipple;
    uint16_t unused;
    uint32_t flags;  // GSVertexFlag
    uint32_t color;
    int32_t reserved;
    int32_t verticalOffset;
    float horizontalScale, verticalScale, thirdScale;
};

/// ClipRect (24 bytes).
struct GSClipRectRecord {
    GSRecordHeader header;
    int32_t x, y, width, height;
};

/// The callback record cdso (24 bytes).
struct GSCallbackRecord {
    GSRecordHeader header;
    uint64_t function;  // GSDrawCallback
    uint64_t userData;
};

/// The 28-byte head of a data block; inline data follows it.
struct GSDataBlock {
    GSRecordHeader header;
    uint32_t type;
    uint32_t tag;
    int32_t count;     // elements; for text the characters without a terminating zero
    uint64_t address;  // DataPtr: the data; DataHere: 0
};

/// A data-block element of type Rect.
struct GSRect {
    int32_t x, y, width, height;
};

#pragma pack(pop)

static_assert(sizeof(GSFrameRecord) == 32);
static_assert(sizeof(GSBeginStreamRecord) == 112 && offsetof(GSBeginStreamRecord, name) == 48);
static_assert(sizeof(GSRotateFrameRecord) == 20);
static_assert(sizeof(GSDrawImageRecord) == 56 && offsetof(GSDrawImageRecord, flags) == 52);
static_assert(sizeof(GSLegacyImageRecord) == 28);
static_assert(sizeof(GSDrawImageMultipleClipsRecord) == 40);
static_assert(sizeof(GSDrawTextRecord) == 24);
static_assert(sizeof(GSFontRecord) == 52 && offsetof(GSFontRecord, size) == 40);
static_assert(sizeof(GSDrawOvalRecord) == 48 && offsetof(GSDrawOvalRecord, segments) == 40);
static_assert(sizeof(GSVerticesRecord) == 48 && offsetof(GSVerticesRecord, verticalOffset) == 32);
static_assert(sizeof(GSClipRectRecord) == 24);
static_assert(sizeof(GSCallbackRecord) == 24);
static_assert(sizeof(GSDataBlock) == 28 && offsetof(GSDataBlock, address) == 20);
static_assert(sizeof(GSRect) == 16);

/// GSDrawCallback: the function of a callback record, called with its user data and the
/// record's address on the drawing thread; its result is ignored.
using GSDrawCallback = int (*)(void* userData, const void* record);

/// GSInvokeCallback: calls the function of a callback record (nothing for address 0); 0.
int GSInvokeCallback(const GSCallbackRecord& record);

/// GSFixedLength: the length of a record's fixed layout, the smallest length the walk
/// accepts for the code: 52 for DrawImage, 36 for DrawImageMultipleClips, 28 for data
/// blocks (before their data), 8 for any code without a layout.
int32_t GSFixedLength(uint32_t code);

// ---- builders of fixed records ---------------------------------------------------------
/// The engine's built-in BeginStream: the uint64 1 at offset 32 and zeros elsewhere.
GSBeginStreamRecord GSDefaultBeginStream();
/// A BeginStream with the given area and name (cut at 63 characters).
GSBeginStreamRecord GSMakeBeginStream(int32_t x, int32_t y, int32_t width, int32_t height, std::string_view name);
GSFrameRecord GSMakeBeginFrame(int32_t x, int32_t y, int32_t width, int32_t height);
/// A font record: name cut at 31 characters into 32 zeroed bytes.
GSFontRecord GSMakeFont(std::string_view name, int32_t size, uint32_t color, int32_t style);
/// "Tahoma", size 12, opaque black, style 0.
GSFontRecord GSDefaultFont();

// ---- data blocks ---------------------------------------------------------------------
// None of these allocates.

/// GSElementSize: 1, 2, 4 or 16 by the element type; 0 for any other code.
uint32_t GSElementSize(uint32_t type);
/// GSDataSize: count times element size (unpadded); 0 for a negative count.
uint64_t GSDataSize(const GSDataBlock& block);
/// GSPaddedDataSize: the data size rounded up to a multiple of 4 (0 for an unknown type).
uint64_t GSPaddedDataSize(uint32_t type, int64_t count);
/// GSDataBlockData: the data; null when the data size is 0, the stored address for a
/// DataPtr block, else the bytes after the head.
const void* GSDataBlockData(const GSDataBlock& block);
/// GSDataBlockText: the block's bytes up to the first zero, at most maxChars characters.
std::string_view GSDataBlockText(const GSDataBlock& block, size_t maxChars);
/// IsKnownGSDataPair: char with text, RURL, #REM or META; float or int16 with pnt2 or
/// pnt3; uint8 with _bgr or abgr; Rect with rplc.
bool IsKnownGSDataPair(uint32_t type, uint32_t tag);

// ---- the command table ---------------------------------------------------------------

/// GSCommandRow: one row of the command table: a code, its name and a lower-case alias
/// (most aliases are empty). The table ends with a row of code 0 and an empty name.
struct GSCommandRow {
    uint32_t code;
    KCFixedString<63> name;
    KCFixedString<63> alias;
};

/// GSCommandTable: the vocabulary of the format, 53 rows including the end row, built once
/// with its look-up maps on first use (thread-safe). [any thread]
const GSCommandRow* GSCommandTable();
constexpr size_t kGSCommandTableRows = 53;

/// GetGSCommandName: the row's alias when which is 1 and the alias is not empty, else its
/// name; for a code that is not in the table "Unknown GraphicStreamCommand " followed by
/// the code as four characters, most significant byte first. The text is the caller's
/// copy, so any thread may ask. [any thread]
KCFixedString<63> GetGSCommandName(uint32_t code, int which);
/// GetGSCommandCode: the code of the first row whose name equals text (which 0), or whose
/// alias or name equals it (which 1), case-sensitive; 0xBAADF00D for no match or no text.
/// "DataHere" thus gives 0x3E3E3E0D with either column. [any thread]
uint32_t GetGSCommandCode(const char* text, int which);
/// GetGSEndCode: EndStream for BeginStream, EndFrame for BeginFrame, else 0xBAADF00D.
uint32_t GetGSEndCode(uint32_t code);

/// The vertex-flag names: "NoAntialias" bit 0, "ColorsInData" bit 1, "eDrawInXORMode" bit 2.
/// GetGSVertexFlagName: the name of a bit number, or null. [any thread]
const char* GetGSVertexFlagName(int bit);
/// GetGSVertexFlagBit: the bit number of a name, or -1 (also for null). [any thread]
int GetGSVertexFlagBit(const char* name);

// ---- text of data and colours ------------------------------------------------------------
/// GSDataBlockToText: appends the block's data as text: characters as they are; int8,
/// uint8, int16, int32 and float as decimal numbers joined by separator, a line feed after
/// every 10 numbers; any other type "unknown data type " and the type's four characters.
void GSDataBlockToText(const GSDataBlock& block, const char* separator, std::string& out);
/// GSColorToText: "#rrggbb" of the first three bytes (red, green, blue), lower case.
KCFixedString<15> GSColorToText(const uint8_t rgb[3]);
/// GSFourCharText: a code as four characters, most significant byte first.
KCFixedString<15> GSFourCharText(uint32_t code);

// ---- small conversions ---------------------------------------------------------------
/// x, y, width, height to a 16-bit top, left, bottom, right rectangle (values wrap in 16 bits).
KURect<short> GSRectToKURect(const GSRect& r);
GSRect KURectToGSRect(const KURect<short>& r);
/// A colour of three bytes R, G, B to the four-byte colour with alpha 255.
uint32_t GSColor3To4(const uint8_t rgb[3]);

// ---- hashes ----------------------------------------------------------------------------
/// GSMurmurHash64A: MurmurHash64A (multiplier 0xC6A4A7935BD1E995, shift 47).
uint64_t GSMurmurHash64A(const void* data, size_t length, uint64_t seed);
/// GSHash64: 0 for no bytes; 1 to 8 bytes read as a little-endian integer (no seed);
/// longer: GSMurmurHash64A.
uint64_t GSHash64(const void* data, size_t length, uint64_t seed);
/// HashGSRecord: GSHash64 of the bytes after the header (length - 8; none for shorter), seed 17.
uint64_t HashGSRecord(const GSRecordHeader* record);
/// HashGSDataBlock: GSHash64 of type, tag and count (12 bytes) xor GSHash64 of the data,
/// both with seed 17.
uint64_t HashGSDataBlock(const GSDataBlock& block);

}  // namespace kvGS
KV_END_NAMESPACE
