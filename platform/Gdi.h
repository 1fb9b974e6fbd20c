// platform/Gdi.h: GDI fonts, bitmaps and text in memory device contexts, drawn with
// FreeType from fonts that fontconfig finds.
//
// A memory device context (CreateCompatibleDC) holds one selected font and one selected
// bitmap, a text colour, a background colour and a background mode, as on Windows. Bitmaps
// are 32 bits per pixel (blue, green, red and an unused byte in memory order, BI_RGB);
// DIB sections keep the row order their header asks for (a positive height is bottom-up),
// and the caller may read and write their bits directly. Text is drawn by DrawTextW into
// the selected bitmap: each glyph's coverage (1..255, or 255 for a font without smoothing)
// blends the text colour into blue, green and red; the fourth byte is left alone. So text
// in pure blue on a zeroed bitmap leaves the coverage in the low byte of each pixel.
//
// Fonts: a font's face name goes through MatchFontFace (Windows names become their
// metric-compatible free faces: Calibri is Carlito, Arial and Helvetica are Liberation
// Sans, Tahoma, MS Shell Dlg and Geneva are DejaVu Sans), then fontconfig finds the file
// with the weight and slant. A positive height is the cell height (the face's Windows
// ascent plus descent), a negative one the character (em) height, 0 a default 16-pixel
// cell. Bold without a bold file is made bolder, italic without an italic file is slanted.
// Advances are whole pixels and no kerning is applied, as GDI draws.
//
// Handles: device contexts of this file and GDI objects are numbers that never name a
// window and are never reused. DeleteObject of an object that is selected into a device
// context fails (as on Windows) and leaves it alive; DeleteDC gives the context's
// selections back to their owners.
//
// Errors: failures set the thread's last error: kErrInvalidHandle for a context or object
// that names nothing (or of the wrong kind), kErrInvalidParameter for bad sizes, flags or
// pointers, kErrNotEnoughMemory when a bitmap cannot be had, kErrNotSupported for a
// bitmap format other than 32-bit BI_RGB, kErrFileNotFound when no font file can be found.
// Threads: any thread. Locks: one mutex of this file guards the objects, the contexts and
// FreeType; it is held while a text is measured or drawn.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Paint.h"
#include "platform/Windows.h"

namespace kvplat {

/// A GDI object: a font or a bitmap (null is none).
struct GdiObjectTag;
using GdiObject = GdiObjectTag*;
using FontHandle = GdiObject;
using BitmapHandle = GdiObject;

/// A colour as Windows keeps it: 0x00BBGGRR.
using ColorRef = uint32_t;

// ---- records, at their Windows sizes (LONG is 32 bits, WCHAR is char16_t) -------------

/// LOGFONTW.
struct LogFontW {
    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    char16_t faceName[32] = {};
};
static_assert(sizeof(LogFontW) == 92 && offsetof(LogFontW, italic) == 20 && offsetof(LogFontW, quality) == 26 &&
              offsetof(LogFontW, faceName) == 28);

/// BITMAPINFOHEADER.
struct BitmapInfoHeader {
    uint32_t size = 40;
    int32_t width = 0;
    int32_t height = 0;  // positive: rows bottom-up; negative: top-down
    uint16_t planes = 1;
    uint16_t bitCount = 0;
    uint32_t compression = 0;  // kBiRgb
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40 && offsetof(BitmapInfoHeader, bitCount) == 14 &&
              offsetof(BitmapInfoHeader, compression) == 16);

/// RGBQUAD.
struct RgbQuad {
    uint8_t blue = 0, green = 0, red = 0, reserved = 0;
};
static_assert(sizeof(RgbQuad) == 4);

/// BITMAPINFO.
struct BitmapInfo {
    BitmapInfoHeader header;
    RgbQuad colors[1];
};
static_assert(sizeof(BitmapInfo) == 44);

/// SIZE.
struct SizeRecord {
    int32_t cx = 0, cy = 0;
};
static_assert(sizeof(SizeRecord) == 8 && sizeof(Rect) == 16);

// ---- Windows numbers ------------------------------------------------------------------
enum : int32_t { kFwDontCare = 0, kFwNormal = 400, kFwBold = 700 };
enum : uint8_t {
    kAnsiCharset = 0,
    kDefaultCharset = 1,
    kOutDefaultPrecis = 0,
    kOutCharacterPrecis = 2,
    kClipDefaultPrecis = 0,
    kClipCharacterPrecis = 1,
    kDefaultQuality = 0,
    kDraftQuality = 1,
    kProofQuality = 2,
    kNonAntialiasedQuality = 3,
    kAntialiasedQuality = 4,
    kCleartypeQuality = 5,
    kCleartypeNaturalQuality = 6,
    kDefaultPitch = 0,
};
enum : uint32_t { kBiRgb = 0, kDibRgbColors = 0 };
enum : int { kTransparent = 1, kOpaque = 2 };
/// DrawTextW formats.
enum : uint32_t {
    kDtTop = 0x0000,
    kDtLeft = 0x0000,
    kDtCenter = 0x0001,
    kDtRight = 0x0002,
    kDtVCenter = 0x0004,
    kDtBottom = 0x0008,
    kDtSingleLine = 0x0020,
    kDtNoClip = 0x0100,
    kDtCalcRect = 0x0400,
    kDtNoPrefix = 0x0800,
};
constexpr uint32_t kClrInvalid = 0xFFFFFFFFu;
constexpr int32_t kGdiError = static_cast<int32_t>(0xFFFFFFFFu);  // GDI_ERROR of SetBkMode

// ---- device contexts ------------------------------------------------------------------

/// CreateCompatibleDC: a memory device context with the default font and a 1 x 1 bitmap
/// selected, black text on an opaque white background. dc may be 0, a window's device
/// context or a memory one. 0 on failure.
DeviceContext CreateCompatibleDC(DeviceContext dc) noexcept;
/// DeleteDC: deletes a memory device context.
bool DeleteDC(DeviceContext dc) noexcept;
/// SelectObject: selects a font or a bitmap; the previous one of that kind, or null (with
/// kErrInvalidHandle) on failure. A bitmap is selected into one context at a time.
GdiObject SelectObject(DeviceContext dc, GdiObject object) noexcept;
/// DeleteObject: deletes a font or bitmap that no context has selected; stock objects
/// (those a new context starts with) are not deleted and answer true.
bool DeleteObject(GdiObject object) noexcept;
/// SetTextColor, SetBkColor: the previous colour, kClrInvalid on failure.
ColorRef SetTextColor(DeviceContext dc, ColorRef color) noexcept;
ColorRef SetBkColor(DeviceContext dc, ColorRef color) noexcept;
/// SetBkMode: kTransparent or kOpaque; the previous mode, 0 on failure.
int SetBkMode(DeviceContext dc, int mode) noexcept;

// ---- fonts ----------------------------------------------------------------------------

/// CreateFontIndirectW: a font for the description (the file is found now). Null with
/// kErrFileNotFound when fontconfig finds no face at all.
FontHandle CreateFontIndirectW(const LogFontW* font) noexcept;
/// CreateFontW: the same from its fields; face is zero-terminated UTF-16 (null: default).
FontHandle CreateFontW(int32_t height, int32_t width, int32_t escapement, int32_t orientation, int32_t weight,
                       uint32_t italic, uint32_t underline, uint32_t strikeOut, uint32_t charSet,
                       uint32_t outPrecision, uint32_t clipPrecision, uint32_t quality, uint32_t pitchAndFamily,
                       const char16_t* face) noexcept;

/// FontFaceMatch: where a face name leads.
struct FontFaceMatch {
    std::string family;  // the family fontconfig chose, UTF-8
    std::string file;    // its font file
    int index = 0;       // the face's index in the file
    bool bold = false;   // the file's face is bold (else a bold request is emboldened)
    bool italic = false; // the file's face is italic or oblique (else it is slanted)
};
/// MatchFontFace: the face that fontconfig gives for a Windows face name (UTF-8, matched
/// without ASCII case), a weight (kFwBold and more is bold) and italic. false with
/// kErrFileNotFound when nothing is found.
bool MatchFontFace(std::string_view face, int32_t weight, bool italic, FontFaceMatch& out) noexcept;
/// MappedFaceName: the family asked of fontconfig for a Windows face name (the name
/// itself when it is not one of the mapped Windows names).
std::string MappedFaceName(std::string_view face);

/// FontMetrics: the selected font's cell in pixels (TEXTMETRIC's first fields).
struct FontMetrics {
    int32_t height = 0, ascent = 0, descent = 0;
};
bool GetFontMetrics(DeviceContext dc, FontMetrics* metrics) noexcept;

// ---- bitmaps --------------------------------------------------------------------------

/// CreateDIBSection: a bitmap of info's size (32 bits, kBiRgb only) whose zeroed bits the
/// caller can reach through *bits (rows bottom-up for a positive height). dc and usage
/// (kDibRgbColors) are accepted as Windows takes them; section and offset must be 0.
BitmapHandle CreateDIBSection(DeviceContext dc, const BitmapInfo* info, uint32_t usage, void** bits,
                              void* section, uint32_t offset) noexcept;
/// CreateCompatibleBitmap: a zeroed 32-bit bitmap, rows top-down.
BitmapHandle CreateCompatibleBitmap(DeviceContext dc, int32_t width, int32_t height) noexcept;
/// SetBitmapBits: copies up to size bytes of 32-bit rows from the top into the bitmap;
/// the bytes copied, 0 on failure.
int32_t SetBitmapBits(BitmapHandle bitmap, uint32_t size, const void* bits) noexcept;
/// GetDIBits: lines rows of the bitmap, starting at start (counted from the bottom, as
/// Windows does), into bits in the form of info (32 bits, kBiRgb; a positive height is
/// bottom-up; its width must be the bitmap's). With null bits it fills info's header with
/// the bitmap's size and format. dc must name a device context (a window's or a memory
/// one); the bitmap may be selected into it. The rows copied, 0 on failure.
int32_t GetDIBits(DeviceContext dc, BitmapHandle bitmap, uint32_t start, uint32_t lines, void* bits,
                  BitmapInfo* info, uint32_t usage) noexcept;
/// GetBitmapSize: a bitmap's width and height.
bool GetBitmapSize(BitmapHandle bitmap, int32_t* width, int32_t* height) noexcept;

// ---- text -----------------------------------------------------------------------------

/// DrawTextW: draws text (count UTF-16 units, -1: up to a zero) in rect with the
/// selected font, colour and background. Lines break at "\n" ("\r\n" counts as one)
/// unless kDtSingleLine; kDtCenter, kDtRight place each line; kDtVCenter and kDtBottom
/// place a single line. Without kDtNoPrefix "&x" draws x and "&&" draws "&". Without
/// kDtNoClip nothing is drawn outside rect. kDtCalcRect draws nothing and sets rect's
/// right and bottom to the size the text needs (the widest line's advance, the lines
/// times the cell height). Returns the height of the text, 0 on failure.
int32_t DrawTextW(DeviceContext dc, const char16_t* text, int32_t count, Rect* rect, uint32_t format) noexcept;
/// GetTextExtentPoint32W: the advance width and the cell height of one line.
bool GetTextExtentPoint32W(DeviceContext dc, const char16_t* text, int32_t count, SizeRecord* size) noexcept;

/// TestCountGdiObjects: live fonts and bitmaps, stock objects aside (for leak tests).
size_t TestCountGdiObjects() noexcept;

}  // namespace kvplat
