// platform/Gdi.cpp: memory device contexts, fonts and bitmaps; text through FreeType.
#include "platform/Gdi.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Errors.h"
#include "platform/Text.h"

namespace kvplat {
namespace {

// Handles of this file live far above any window handle and are never reused.
constexpr uintptr_t kDcBase = 0x0000644300000000ull;      // device contexts
// Handles step by 4 from each base plus 0x10 (see NewObjectLocked and CreateCompatibleDC), so a
// font or bitmap handle can never equal a device-context handle.
constexpr uintptr_t kObjectBase = 0x0000674400000000ull;  // fonts and bitmaps
// The largest bitmap made: 16384 x 16384 pixels of 4 bytes.
constexpr int64_t kMaxBitmapSide = 16384;
// Text is laid out within this distance of the origin (every coordinate fits 32 bits).
constexpr int32_t kMaxCoordinate = 1 << 24;

// One created font: a face shared through the face cache plus a private FT_Size, so fonts of
// different heights on one face keep separate scaled metrics and hinting. Copying is deleted
// because the destructor frees the size, and a copy would free it twice.
struct FontData {
    FontData() = default;
    FontData(const FontData&) = delete;
    FontData& operator=(const FontData&) = delete;
    // size is null when FT_New_Size failed in MakeFontLocked, which then drops the half-built
    // font; the check keeps that case from freeing nothing.
    ~FontData() {
        if (size)
            FT_Done_Size(size);  // the mutex is held where fonts go
    }
    // Kept whole so DrawLine can read the underline and strikeOut flags at draw time.
    LogFontW logFont;
    FT_Face face = nullptr;  // shared, owned by the face cache
    FT_Size size = nullptr;  // this font's size of the face (its hinting state is kept)
    // For example, an em of 12.5 pixels is stored as 800.
    FT_F26Dot6 em = 0;       // character height in 26.6 pixels
    // Pixel metrics set by MakeFontLocked, where cell is always ascent plus descent.
    int32_t cell = 0, ascent = 0, descent = 0;
    // embolden and slant are synthesized only when the matched face lacks the weight or italic
    // asked for; mono selects 1-bit rendering with mono hinting.
    bool embolden = false, slant = false, mono = false;
    // Both tops are offsets down from the top of a line's cell, not from the baseline.
    int32_t underlineTop = 0, underlineHeight = 1, strikeTop = 0, strikeHeight = 1;
    // Glyphs as drawn before: hinting a glyph runs the face's programs, so each is loaded
    // and rendered once per font. Emptied when it grows past kGlyphCacheSize.
    struct Glyph {
        // A failed glyph stays cached with ok false, so it is not loaded again.
        bool ok = false;  // false: the glyph could not be loaded (it draws nothing)
        // advance is in whole pixels; left and top are the bitmap's bearings from the pen and
        // baseline.
        int32_t advance = 0, left = 0, top = 0, width = 0, rows = 0;
        std::vector<uint8_t> coverage;  // rows x width bytes, 0..255
    };
    // mutable so GlyphOf can fill it through a const FontData; like the rest of the font it is
    // only touched with the mutex held.
    mutable std::unordered_map<char32_t, Glyph> glyphs;
};
// When the map reaches this size GlyphOf empties it entirely rather than evicting one glyph, so a
// reference it returned stays valid only until the next GlyphOf call on the same font.
constexpr size_t kGlyphCacheSize = 4096;

// A 32-bit pixel buffer, 4 bytes per pixel with blue, green and red first in memory (see Blend).
struct BitmapData {
    int32_t width = 0, height = 0;
    // True for a positive-height DIB: rows are stored from the bottom of the picture to the top.
    bool bottomUp = false;
    // CreateDIBSection gives the caller this pointer, so the buffer must stay put for the object's
    // life.
    std::unique_ptr<uint8_t[]> bits;  // width x height x 4 bytes, never moved
    // Example: height 10 and bottomUp, Row(0) is stored row 9; without bottomUp it is stored row
    // 0.
    uint8_t* Row(int32_t y) {         // y counted from the top
        return bits.get() + static_cast<size_t>(bottomUp ? height - 1 - y : y) * width * 4;
    }
};

// A font or bitmap handle's record; the creators set exactly one of font and bitmap, and isFont
// says which.
struct Object {
    bool isFont = false;
    // Stock objects are never freed by DeleteObject and may be selected into any number of
    // contexts at once.
    bool stock = false;
    // Raised and lowered by CreateCompatibleDC, SelectObject and DeleteDC; DeleteObject refuses
    // while it is above zero.
    int selections = 0;  // contexts that have it selected
    std::unique_ptr<FontData> font;
    std::unique_ptr<BitmapData> bitmap;
};

// A memory device context: the handles of its selected font and bitmap, which DrawTextW looks up
// at each call.
struct Context {
    uintptr_t font = 0, bitmap = 0;
    // Blue sits in bits 16 to 23 and red in the low byte (see Blend); the defaults give black text
    // on white.
    ColorRef text = 0x000000, background = 0xFFFFFF;
    int mode = kOpaque;
};

// All process-wide state of this file.
struct State {
    std::mutex mutex;
    FT_Library library = nullptr;  // guarded by mutex, as is everything below
    FcConfig* fonts = nullptr;     // our own fontconfig configuration (a host may have its own)
    // Set by ReleaseFonts so ReadyLocked will not load a new configuration during exit; matching
    // fails from then on.
    bool fontsReleased = false;    // at exit
    // Keyed by font file path and face index; faces are never freed, so FontData may keep a raw
    // pointer to them.
    std::map<std::pair<std::string, int>, FT_Face> faces;  // kept for the process
    std::unordered_map<uintptr_t, Object> objects;
    std::unordered_map<uintptr_t, Context> contexts;
    // Both counters only grow, which is why handles are never reused.
    uintptr_t nextObject = kObjectBase + 0x10, nextContext = kDcBase + 0x10;
    // Zero until StockLocked first succeeds.
    uintptr_t stockFont = 0, stockBitmap = 0;
};

// Allocated once and never deleted, so it outlives static destructors and atexit handlers such as
// ReleaseFonts; the function-local static makes first use thread-safe.
State& S() {
    static State* s = new State;
    return *s;
}

// The pointer stays valid until that element is erased (unordered_map nodes do not move), but only
// while the caller holds the mutex.
Object* FindObject(uintptr_t h) {
    auto it = S().objects.find(h);
    return it == S().objects.end() ? nullptr : &it->second;
}
Context* FindContext(DeviceContext dc) {
    auto it = S().contexts.find(dc);
    return it == S().contexts.end() ? nullptr : &it->second;
}
uintptr_t Key(GdiObject o) { return reinterpret_cast<uintptr_t>(o); }
GdiObject Handle(uintptr_t h) { return reinterpret_cast<GdiObject>(h); }

// At exit (or when this module is unloaded) our fontconfig configuration goes.
void ReleaseFonts() {
    // Takes the mutex itself, so it must not be called from code that already holds it.
    std::lock_guard<std::mutex> lock(S().mutex);
    if (S().fonts)
        FcConfigDestroy(S().fonts);
    S().fonts = nullptr;
    S().fontsReleased = true;
}

// Lazily starts FreeType and loads fontconfig on first use; false when either is unavailable.
// FreeType failure is retried on the next call because library is reset to null.
bool ReadyLocked() {
    if (!S().library && FT_Init_FreeType(&S().library) != 0) {
        S().library = nullptr;
        return false;
    }
    // The atexit handler is registered only once, because fonts is set at most once before
    // fontsReleased stops further loads.
    if (!S().fonts && !S().fontsReleased) {
        S().fonts = FcInitLoadConfigAndFonts();
        if (S().fonts)
            std::atexit(ReleaseFonts);
    }
    return S().fonts != nullptr;
}

// Asks fontconfig for the best scalable face for a Windows face name, weight and italic flag, and
// fills out with its file, index, family and whether it is really bold or italic.
bool MatchLocked(std::string_view face, int32_t weight, bool italic, FontFaceMatch& out) {
    if (!ReadyLocked())
        return false;
    std::string family = MappedFaceName(face);
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // A weight of 0 or less means normal, and weights above 1000 are capped before conversion from
    // the OpenType scale.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight <= 0 ? kFwNormal : std::min(weight, 1000)));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Configuration substitutions must run before default substitution and matching, in that
    // order, as fontconfig requires.
    FcConfigSubstitute(S().fonts, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(S().fonts, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* file = nullptr;
    FcChar8* name = nullptr;
    int index = 0, matchedWeight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    // file and name point into match, so they are copied into out before match is destroyed.
    bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (ok) {
        out.file = reinterpret_cast<const char*>(file);
        out.family = FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name
                         ? reinterpret_cast<const char*>(name)
                         : std::string();
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight);
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        out.index = index;
        // Reported so MakeFontLocked knows whether to synthesize bold or slant.
        out.bold = matchedWeight >= FC_WEIGHT_DEMIBOLD;
        out.italic = slant != FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return ok;
}

// Opens each (file, index) pair once and reuses it; an open that fails is not cached, so it is
// tried again next time.
FT_Face FaceLocked(const FontFaceMatch& match) {
    auto key = std::make_pair(match.file, match.index);
    auto it = S().faces.find(key);
    if (it != S().faces.end())
        return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(S().library, match.file.c_str(), match.index, &face) != 0)
        return nullptr;
    // GlyphOf passes Unicode code points to FT_Get_Char_Index, so a face opened with no charmap
    // gets the Unicode one.
    if (!face->charmap)
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    S().faces.emplace(key, face);
    return face;
}

int32_t Round(double v) { return static_cast<int32_t>(std::lround(v)); }

// A font for the description; null with the last error set. Mutex held.
std::unique_ptr<FontData> MakeFontLocked(const LogFontW& lf) {
    // Reads at most 32 code units of faceName, stopping at the first zero.
    size_t n = 0;
    while (n < 32 && lf.faceName[n])
        ++n;
    std::string face = ToUtf8(std::u16string_view(lf.faceName, n));
    FontFaceMatch match;
    FT_Face ftFace = nullptr;
    // Both a failed match and a failed open are reported as kErrFileNotFound.
    if (!MatchLocked(face, lf.weight, lf.italic != 0, match) || !(ftFace = FaceLocked(match))) {
        SetLastError(kErrFileNotFound);
        return nullptr;
    }
    auto font = std::make_unique<FontData>();
    font->logFont = lf;
    font->face = ftFace;
    // Weights of 600 and up ask for bold; bold is only synthesized when the matched face is not
    // already bold.
    font->embolden = lf.weight >= 600 && !match.bold;
    font->slant = lf.italic != 0 && !match.italic;
    font->mono = lf.quality == kNonAntialiasedQuality;
    // The cell is the Windows ascent plus descent of the face.
    double upem = ftFace->units_per_EM ? ftFace->units_per_EM : 1000;
    double ascent = ftFace->ascender, descent = -ftFace->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    }
    if (ascent + descent <= 0) {
        ascent = upem * 0.8;
        descent = upem * 0.2;
    }
    // Height follows the Windows rule: 0 is taken as 16, a positive value is the cell height and a
    // negative one the character (em) height.
    int32_t height = lf.height == 0 ? 16 : lf.height;
    // Example: height 16, 2048 units per em, win ascent 1900 and descent 500 give em 16 * 2048 /
    // 2400 = 13.65 pixels, stored as 874 in 26.6; height -12 gives em 12.
    double em = height > 0 ? height * upem / (ascent + descent) : -static_cast<double>(height);
    em = std::clamp(em, 1.0, 4096.0);
    double scale = em / upem;
    font->em = static_cast<FT_F26Dot6>(std::lround(em * 64));
    // A private size, so activating it for this font leaves other fonts on the same face
    // untouched.
    if (FT_New_Size(ftFace, &font->size) != 0) {
        font->size = nullptr;
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
    FT_Activate_Size(font->size);
    // At 72 dpi points equal pixels; a width of 0 means the same as the height.
    FT_Set_Char_Size(ftFace, 0, font->em, 72, 72);
    // A positive height is the cell as given; a negative one derives it. With the numbers above,
    // height -12 gives 2400 * 12 / 2048 = 14.06, so a cell of 14.
    font->cell = height > 0 ? height : std::max(1, Round((ascent + descent) * scale));
    // Continuing the height 16 example: 1900 * 13.65 / 2048 = 12.67 rounds to an ascent of 13,
    // leaving a descent of 3.
    font->ascent = std::min(font->cell, Round(ascent * scale));
    font->descent = font->cell - font->ascent;
    // FreeType's underline position is negative below the baseline, so it is negated; the
    // underline starts at least one pixel below the baseline, moved up by half its thickness.
    font->underlineHeight = std::max(1, Round(ftFace->underline_thickness * scale));
    font->underlineTop = font->ascent + std::max(1, Round(-ftFace->underline_position * scale)) -
                         font->underlineHeight / 2;
    font->strikeHeight = font->underlineHeight;
    // Fallback strikeout: 30 percent of the ascent above the baseline, replaced below by the OS/2
    // values when the table has them.
    font->strikeTop = font->ascent - Round(ascent * scale * 0.3);
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
        if (os2->yStrikeoutSize > 0)
            font->strikeHeight = std::max(1, Round(os2->yStrikeoutSize * scale));
        font->strikeTop = font->ascent - Round(os2->yStrikeoutPosition * scale);
    }
    return font;
}

// Takes the next handle and advances the counter; the mutex must be held.
uintptr_t NewObjectLocked(Object object) {
    uintptr_t h = S().nextObject;
    S().nextObject += 4;
    S().objects.emplace(h, std::move(object));
    return h;
}

// The stock font and bitmap that new contexts start with. Mutex held.
bool StockLocked() {
    if (!S().stockFont) {
        LogFontW lf;
        lf.height = 16;
        std::u16string face = u"MS Shell Dlg";
        std::copy(face.begin(), face.end(), lf.faceName);
        auto font = MakeFontLocked(lf);
        if (!font)
            return false;
        Object o;
        o.isFont = true;
        o.stock = true;
        o.font = std::move(font);
        S().stockFont = NewObjectLocked(std::move(o));
    }
    if (!S().stockBitmap) {
        Object o;
        o.stock = true;
        o.bitmap = std::make_unique<BitmapData>();
        // A 1 x 1 zeroed pixel, so a new context has something to draw into before a real bitmap
        // is selected.
        o.bitmap->width = o.bitmap->height = 1;
        o.bitmap->bits.reset(new uint8_t[4]());
        S().stockBitmap = NewObjectLocked(std::move(o));
    }
    return true;
}

// Sides must be 1 to 16384; the byte count is computed in size_t, and nothrow turns a failed
// allocation into kErrNotEnoughMemory rather than an exception. The trailing () zero-fills the
// pixels.
std::unique_ptr<BitmapData> NewBitmap(int32_t width, int32_t height, bool bottomUp) {
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) {
        SetLastError(kErrInvalidParameter);
        return nullptr;
    }
    auto bitmap = std::make_unique<BitmapData>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bottomUp = bottomUp;
    bitmap->bits.reset(new (std::nothrow) uint8_t[static_cast<size_t>(width) * height * 4]());
    if (!bitmap->bits) {
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
    return bitmap;
}

// ---- text layout --------------------------------------------------------------------

// The code points of one line.
using Line = std::vector<char32_t>;

// The result holds at least one line, possibly empty; GetTextExtentPoint32W relies on this when it
// reads front().
std::vector<Line> SplitText(std::u16string_view text, uint32_t format) {
    std::vector<Line> lines(1);
    bool prefix = !(format & kDtNoPrefix);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A valid surrogate pair becomes one code point: D83D followed by DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        // With prefixes on, "&&" yields one "&", "&x" yields x, and a trailing "&" is dropped.
        if (prefix && c == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&')
                ++i;  // "&&" is one "&"
            else
                continue;  // "&x" is x
        }
        // In single-line mode a newline is not a break; it falls through to the control check
        // below and is dropped, as is the carriage return of a CRLF pair.
        if (!(format & kDtSingleLine) && c == u'\n') {
            lines.emplace_back();
            continue;
        }
        if (c < 0x20)
            continue;  // control characters draw nothing
        lines.back().push_back(c);
    }
    return lines;
}

// Prepares the face for the font's size and slant. Mutex held.
void UseFont(const FontData& font) {
    FT_Activate_Size(font.size);
    if (font.slant) {
        FT_Matrix shear{0x10000, 0x5800, 0, 0x10000};  // about 19 degrees, as GDI slants
        FT_Set_Transform(font.face, &shear, nullptr);
    } else {
        FT_Set_Transform(font.face, nullptr, nullptr);
    }
}

// Mono fonts are hinted for 1-bit output so glyph shapes suit the MONO render mode in GlyphOf.
FT_Int32 LoadFlags(const FontData& font) {
    return font.mono ? (FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) : (FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL);
}

// The glyph of c, loaded and rendered on first use. Mutex held, UseFont done.
const FontData::Glyph& GlyphOf(const FontData& font, char32_t c) {
    auto it = font.glyphs.find(c);
    if (it != font.glyphs.end())
        return it->second;
    if (font.glyphs.size() >= kGlyphCacheSize)
        font.glyphs.clear();
    FontData::Glyph& glyph = font.glyphs[c];
    // A code point missing from the face gets glyph index 0, so the face's missing-glyph shape is
    // drawn.
    FT_UInt index = FT_Get_Char_Index(font.face, c);
    if (FT_Load_Glyph(font.face, index, LoadFlags(font)) != 0)
        return glyph;
    FT_GlyphSlot slot = font.face->glyph;
    // Only outlines can be emboldened; a bitmap glyph instead gets one extra pixel (64 in 26.6) of
    // advance.
    if (font.embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE)
        FT_GlyphSlot_Embolden(slot);
    FT_Pos advance = slot->advance.x;
    if (font.embolden && slot->format != FT_GLYPH_FORMAT_OUTLINE)
        advance += 64;
    glyph.ok = true;
    // Rounds 26.6 to whole pixels: an advance of 550 gives (550 + 32) >> 6 = 9.
    glyph.advance = static_cast<int32_t>((advance + 32) >> 6);
    // If rendering fails the glyph still advances the pen but has no coverage.
    if (FT_Render_Glyph(slot, font.mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return glyph;
    const FT_Bitmap& g = slot->bitmap;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int32_t>(g.width);
    glyph.rows = static_cast<int32_t>(g.rows);
    glyph.coverage.resize(static_cast<size_t>(g.width) * g.rows);
    for (unsigned row = 0; row < g.rows; ++row) {
        // pitch may be negative for bottom-up FreeType bitmaps, hence the signed offset.
        const uint8_t* src = g.buffer + static_cast<ptrdiff_t>(row) * g.pitch;
        uint8_t* dst = glyph.coverage.data() + static_cast<size_t>(row) * g.width;
        for (unsigned col = 0; col < g.width; ++col)
            dst[col] = g.pixel_mode == FT_PIXEL_MODE_MONO
                           ? static_cast<uint8_t>(((src[col >> 3] >> (7 - (col & 7))) & 1) * 255u)
                           : src[col];
    }
    return glyph;
}

// Sums the advances; once the width reaches kMaxCoordinate it stops loading glyphs and the result
// is capped there, so long lines cannot overflow.
int32_t LineWidth(const FontData& font, const Line& line) {
    int64_t width = 0;
    for (char32_t c : line)
        if (width < kMaxCoordinate)
            width += GlyphOf(font, c).advance;
    return static_cast<int32_t>(std::min<int64_t>(width, kMaxCoordinate));
}

// Half-open: left and top are inside, right and bottom are not.
struct Clip {
    int32_t left, top, right, bottom;
};

// Mixes color into the pixel by coverage out of 255, rounding to nearest in both directions; the
// fourth byte is left untouched. Example: 0 toward 255 at coverage 128 gives 128, and 255 toward 0
// gives 127.
void Blend(uint8_t* p, ColorRef color, unsigned coverage) {
    const int src[3] = {static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                        static_cast<int>(color & 0xFF)};  // B, G, R, the order in memory
    for (int k = 0; k < 3; ++k) {
        int diff = (src[k] - p[k]) * static_cast<int>(coverage);
        p[k] = static_cast<uint8_t>(p[k] + (diff >= 0 ? (diff + 127) / 255 : -((127 - diff) / 255)));
    }
}

// Clips the rectangle first; an empty or inverted result draws nothing. Coverage 255 writes the
// color exactly.
void FillRect(BitmapData& bitmap, const Clip& clip, int32_t left, int32_t top, int32_t right, int32_t bottom,
              ColorRef color) {
    left = std::max(left, clip.left);
    top = std::max(top, clip.top);
    right = std::min(right, clip.right);
    bottom = std::min(bottom, clip.bottom);
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x)
            Blend(bitmap.Row(y) + static_cast<size_t>(x) * 4, color, 255);
}

// Draws one line with its top-left at (x, y). Mutex held, UseFont done.
void DrawLine(const FontData& font, const Context& dc, BitmapData& bitmap, const Clip& clip, const Line& line,
              int32_t x, int32_t y) {
    int32_t width = LineWidth(font, line);
    // The opaque background covers the line's measured width and one cell's height, and is drawn
    // before the glyphs so they blend over it.
    if (dc.mode == kOpaque)
        FillRect(bitmap, clip, x, y, x + width, y + font.cell, dc.background);
    int32_t pen = x;
    const int32_t baseline = y + font.ascent;
    for (char32_t c : line) {
        // Glyph bitmaps can reach left of the pen, so drawing stops only two cells beyond the
        // clip's right edge.
        if (pen > clip.right + 2 * font.cell)
            break;  // nothing more of the line can be seen
        const FontData::Glyph& g = GlyphOf(font, c);
        // Bitmap rows run from the glyph's top bearing above the baseline downward.
        const int32_t gx = pen + g.left, gy = baseline - g.top;
        for (int32_t row = 0; row < g.rows; ++row) {
            const int32_t py = gy + row;
            if (py < clip.top || py >= clip.bottom)
                continue;
            const uint8_t* src = g.coverage.data() + static_cast<size_t>(row) * g.width;
            for (int32_t col = 0; col < g.width; ++col) {
                const int32_t px = gx + col;
                if (px >= clip.left && px < clip.right && src[col])
                    Blend(bitmap.Row(py) + static_cast<size_t>(px) * 4, dc.text, src[col]);
            }
        }
        pen += g.advance;
    }
    // Underline and strikeout span the measured width and use the text color.
    if (font.logFont.underline)
        FillRect(bitmap, clip, x, y + font.underlineTop, x + width, y + font.underlineTop + font.underlineHeight,
                 dc.text);
    if (font.logFont.strikeOut)
        FillRect(bitmap, clip, x, y + font.strikeTop, x + width, y + font.strikeTop + font.strikeHeight, dc.text);
}

// A null text is empty and a negative count means zero-terminated.
std::u16string_view TextView(const char16_t* text, int32_t count) {
    if (!text)
        return {};
    if (count < 0)
        return std::u16string_view(text);
    return std::u16string_view(text, static_cast<size_t>(count));
}

}  // namespace

// ---- device contexts ------------------------------------------------------------------

DeviceContext CreateCompatibleDC(DeviceContext dc) noexcept {
    // dc may be 0; otherwise it must be a memory context or a window's device context. The new
    // context starts with the stock font and bitmap, and their selection counts go up.
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        if (dc && !FindContext(dc) && !WindowFromDC(dc)) {
            SetLastError(kErrInvalidHandle);
            return 0;
        }
        if (!StockLocked())
            return 0;
        Context context;
        context.font = S().stockFont;
        context.bitmap = S().stockBitmap;
        // operator[] finds existing entries here, since StockLocked has just made sure both stock
        // objects exist.
        S().objects[context.font].selections++;
        S().objects[context.bitmap].selections++;
        DeviceContext h = S().nextContext;
        S().nextContext += 4;
        S().contexts.emplace(h, context);
        return h;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return 0;
    }
}

// Only the selection counts of the context's objects go down; the objects themselves remain until
// DeleteObject.
bool DeleteDC(DeviceContext dc) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Context* context = FindContext(dc);
    if (!context) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    for (uintptr_t h : {context->font, context->bitmap})
        if (Object* o = FindObject(h))
            o->selections--;
    S().contexts.erase(dc);
    return true;
}

// Returns the previously selected object of the same kind, so the caller can select it back before
// deleting its own.
GdiObject SelectObject(DeviceContext dc, GdiObject object) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Context* context = FindContext(dc);
    Object* o = FindObject(Key(object));
    if (!context || !o) {
        SetLastError(kErrInvalidHandle);
        return nullptr;
    }
    uintptr_t& slot = o->isFont ? context->font : context->bitmap;
    uintptr_t previous = slot;
    // Selecting what is already selected returns it and leaves the counts unchanged.
    if (previous == Key(object))
        return object;
    // A non-stock bitmap may be selected into only one context; fonts may be shared by several.
    if (!o->isFont && o->selections > 0 && !o->stock) {
        SetLastError(kErrInvalidHandle);  // a bitmap lives in one context at a time
        return nullptr;
    }
    if (Object* p = FindObject(previous))
        p->selections--;
    o->selections++;
    slot = Key(object);
    return Handle(previous);
}

// Stock objects report success without being freed; a selected object is refused, returning false
// without setting the last error.
bool DeleteObject(GdiObject object) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Object* o = FindObject(Key(object));
    if (!o) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    if (o->stock)
        return true;
    if (o->selections > 0)
        return false;  // still selected: Windows refuses too
    S().objects.erase(Key(object));
    return true;
}

// Returns the previous color; the top byte of the new one is cleared.
ColorRef SetTextColor(DeviceContext dc, ColorRef color) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Context* context = FindContext(dc);
    if (!context) {
        SetLastError(kErrInvalidHandle);
        return kClrInvalid;
    }
    return std::exchange(context->text, color & 0xFFFFFF);
}

ColorRef SetBkColor(DeviceContext dc, ColorRef color) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Context* context = FindContext(dc);
    if (!context) {
        SetLastError(kErrInvalidHandle);
        return kClrInvalid;
    }
    return std::exchange(context->background, color & 0xFFFFFF);
}

// Returns the previous mode, or 0 on a bad handle or a mode other than transparent and opaque.
int SetBkMode(DeviceContext dc, int mode) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Context* context = FindContext(dc);
    if (!context || (mode != kTransparent && mode != kOpaque)) {
        SetLastError(context ? kErrInvalidParameter : kErrInvalidHandle);
        return 0;
    }
    return std::exchange(context->mode, mode);
}

// ---- fonts ----------------------------------------------------------------------------

std::string MappedFaceName(std::string_view face) {
    static const std::pair<const char*, const char*> kMap[] = {
        {"Calibri", "Carlito"},          {"Arial", "Liberation Sans"},   {"Helvetica", "Liberation Sans"},
        {"Tahoma", "DejaVu Sans"},       {"MS Shell Dlg", "DejaVu Sans"}, {"MS Shell Dlg 2", "DejaVu Sans"},
        {"Geneva", "DejaVu Sans"},       {"", "DejaVu Sans"},
    };
    for (const auto& [windows, free] : kMap)
        if (EqualsAsciiNoCase(face, windows))
            return free;
    return std::string(face);
}

// Locking wrapper around MatchLocked that reports failure through the last error.
bool MatchFontFace(std::string_view face, int32_t weight, bool italic, FontFaceMatch& out) noexcept {
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        if (!MatchLocked(face, weight, italic, out)) {
            SetLastError(kErrFileNotFound);
            return false;
        }
        return true;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

FontHandle CreateFontIndirectW(const LogFontW* logFont) noexcept {
    if (!logFont) {
        SetLastError(kErrInvalidParameter);
        return nullptr;
    }
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        auto font = MakeFontLocked(*logFont);
        if (!font)
            return nullptr;
        Object o;
        o.isFont = true;
        o.font = std::move(font);
        return Handle(NewObjectLocked(std::move(o)));
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
}

// The face name is truncated to 31 code units and stops at the first zero; a null face leaves
// faceName as LogFontW constructs it.
FontHandle CreateFontW(int32_t height, int32_t width, int32_t escapement, int32_t orientation, int32_t weight,
                       uint32_t italic, uint32_t underline, uint32_t strikeOut, uint32_t charSet,
                       uint32_t outPrecision, uint32_t clipPrecision, uint32_t quality, uint32_t pitchAndFamily,
                       const char16_t* face) noexcept {
    LogFontW lf;
    lf.height = height;
    lf.width = width;
    lf.escapement = escapement;
    lf.orientation = orientation;
    lf.weight = weight;
    lf.italic = static_cast<uint8_t>(italic);
    lf.underline = static_cast<uint8_t>(underline);
    lf.strikeOut = static_cast<uint8_t>(strikeOut);
    lf.charSet = static_cast<uint8_t>(charSet);
    lf.outPrecision = static_cast<uint8_t>(outPrecision);
    lf.clipPrecision = static_cast<uint8_t>(clipPrecision);
    lf.quality = static_cast<uint8_t>(quality);
    lf.pitchAndFamily = static_cast<uint8_t>(pitchAndFamily);
    for (size_t i = 0; face && i < 31 && face[i]; ++i)
        lf.faceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

// A null metrics pointer is reported as an invalid parameter even when the handle is also bad.
bool GetFontMetrics(DeviceContext dc, FontMetrics* metrics) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Context* context = FindContext(dc);
    Object* o = context ? FindObject(context->font) : nullptr;
    if (!o || !metrics) {
        SetLastError(metrics ? kErrInvalidHandle : kErrInvalidParameter);
        return false;
    }
    *metrics = {o->font->cell, o->font->ascent, o->font->descent};
    return true;
}

// ---- bitmaps --------------------------------------------------------------------------

BitmapHandle CreateDIBSection(DeviceContext, const BitmapInfo* info, uint32_t usage, void** bits, void* section,
                              uint32_t offset) noexcept {
    // Cleared first so every failure path leaves *bits null.
    if (bits)
        *bits = nullptr;
    // INT32_MIN is refused because std::abs of it would overflow.
    if (!info || usage != kDibRgbColors || section || offset || info->header.height == 0 ||
        info->header.height == INT32_MIN) {
        SetLastError(kErrInvalidParameter);
        return nullptr;
    }
    if (info->header.bitCount != 32 || info->header.compression != kBiRgb) {
        SetLastError(kErrNotSupported);
        return nullptr;
    }
    try {
        // A positive height makes a bottom-up bitmap and a negative one top-down: height -100
        // gives 100 rows stored top first. NewBitmap checks the sides.
        auto bitmap = NewBitmap(info->header.width, std::abs(info->header.height), info->header.height > 0);
        if (!bitmap)
            return nullptr;
        // The lock is taken only after the large allocation and zero fill.
        std::lock_guard<std::mutex> lock(S().mutex);
        if (bits)
            *bits = bitmap->bits.get();
        Object o;
        o.bitmap = std::move(bitmap);
        return Handle(NewObjectLocked(std::move(o)));
    } catch (const std::exception&) {
        if (bits)
            *bits = nullptr;
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
}

// The bitmap is not tied to dc, which is only checked; sides of 0 become 1, and the rows are
// always top-down.
BitmapHandle CreateCompatibleBitmap(DeviceContext dc, int32_t width, int32_t height) noexcept {
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        if (!FindContext(dc) && !WindowFromDC(dc)) {
            SetLastError(kErrInvalidHandle);
            return nullptr;
        }
        if (width < 0 || height < 0) {
            SetLastError(kErrInvalidParameter);
            return nullptr;
        }
        auto bitmap = NewBitmap(width ? width : 1, height ? height : 1, false);
        if (!bitmap)
            return nullptr;
        Object o;
        o.bitmap = std::move(bitmap);
        return Handle(NewObjectLocked(std::move(o)));
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
}

// Copies rows top-down through Row, capped at the bitmap's size, and returns the bytes copied.
// Example: width 3 and size 30 give stride 12, so rows 0 and 1 are filled and row 2 gets 6 bytes.
int32_t SetBitmapBits(BitmapHandle handle, uint32_t size, const void* bits) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Object* o = FindObject(Key(handle));
    if (!o || o->isFont || !bits) {
        SetLastError(o && !o->isFont ? kErrInvalidParameter : kErrInvalidHandle);
        return 0;
    }
    BitmapData& b = *o->bitmap;
    size_t stride = static_cast<size_t>(b.width) * 4;
    size_t total = std::min<size_t>(size, stride * b.height);
    const uint8_t* src = static_cast<const uint8_t*>(bits);
    for (size_t done = 0, y = 0; done < total; done += stride, ++y)
        std::memcpy(b.Row(static_cast<int32_t>(y)), src + done, std::min(stride, total - done));
    return static_cast<int32_t>(total);
}

// With bits null only the header is filled (a positive height, so bottom-up) and 1 is returned.
// Otherwise it copies up to lines scan lines from start and returns how many.
int32_t GetDIBits(DeviceContext dc, BitmapHandle handle, uint32_t start, uint32_t lines, void* bits,
                  BitmapInfo* info, uint32_t usage) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Object* o = FindObject(Key(handle));
    if ((!FindContext(dc) && !WindowFromDC(dc)) || !o || o->isFont) {
        SetLastError(kErrInvalidHandle);
        return 0;
    }
    if (!info || usage != kDibRgbColors) {
        SetLastError(kErrInvalidParameter);
        return 0;
    }
    BitmapData& b = *o->bitmap;
    if (!bits) {
        info->header = BitmapInfoHeader{};
        info->header.width = b.width;
        info->header.height = b.height;
        info->header.bitCount = 32;
        info->header.sizeImage = static_cast<uint32_t>(b.width) * b.height * 4;
        return 1;
    }
    if (info->header.bitCount != 32 || info->header.compression != kBiRgb) {
        SetLastError(kErrNotSupported);
        return 0;
    }
    if (info->header.width != b.width || info->header.height == 0) {
        SetLastError(kErrInvalidParameter);
        return 0;
    }
    // A start past the last scan line copies nothing and returns 0.
    if (start >= static_cast<uint32_t>(b.height))
        return 0;
    uint32_t count = std::min<uint32_t>(lines, static_cast<uint32_t>(b.height) - start);
    bool bottomUp = info->header.height > 0;
    size_t stride = static_cast<size_t>(b.width) * 4;
    uint8_t* dst = static_cast<uint8_t*>(bits);
    for (uint32_t i = 0; i < count; ++i) {
        // Scan lines are numbered from the bottom.
        int32_t scan = static_cast<int32_t>(bottomUp ? start + i : start + count - 1 - i);
        std::memcpy(dst + stride * i, b.Row(b.height - 1 - scan), stride);
    }
    return static_cast<int32_t>(count);
}

// A null width or height pointer is skipped.
bool GetBitmapSize(BitmapHandle handle, int32_t* width, int32_t* height) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Object* o = FindObject(Key(handle));
    if (!o || o->isFont) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    if (width)
        *width = o->bitmap->width;
    if (height)
        *height = o->bitmap->height;
    return true;
}

// ---- text -----------------------------------------------------------------------------

int32_t DrawTextW(DeviceContext dc, const char16_t* text, int32_t count, Rect* rect, uint32_t format) noexcept {
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        Context* context = FindContext(dc);
        if (!context) {
            SetLastError(kErrInvalidHandle);
            return 0;
        }
        // A null text is allowed only with a count of 0.
        if (!rect || (!text && count != 0)) {
            SetLastError(kErrInvalidParameter);
            return 0;
        }
        Object* fontObject = FindObject(context->font);
        Object* bitmapObject = FindObject(context->bitmap);
        if (!fontObject || !bitmapObject) {
            SetLastError(kErrInvalidHandle);
            return 0;
        }
        const FontData& font = *fontObject->font;
        // UseFont must come before measuring, since LineWidth loads glyphs through the face.
        UseFont(font);
        std::vector<Line> lines = SplitText(TextView(text, count), format);
        std::vector<int32_t> widths;
        int32_t widest = 0;
        for (const Line& line : lines) {
            widths.push_back(LineWidth(font, line));
            widest = std::max(widest, widths.back());
        }
        const int32_t total =
            static_cast<int32_t>(std::min<int64_t>(int64_t{font.cell} * static_cast<int64_t>(lines.size()), kMaxCoordinate));
        // Layout in a rectangle whose sides stay far from the ends of 32 bits.
        auto clamp = [](int32_t v) { return std::clamp(v, -kMaxCoordinate, kMaxCoordinate); };
        // Only measures, drawing nothing. Example: left 10, top 20, two lines widest 30, cell 16
        // give right 40 and bottom 52, and 32 is returned.
        if (format & kDtCalcRect) {
            rect->right = clamp(rect->left) + widest;
            rect->bottom = clamp(rect->top) + total;
            return total;
        }
        // From here rect points at this clamped copy, so the caller's rectangle is never changed.
        Rect box{clamp(rect->left), clamp(rect->top), clamp(rect->right), clamp(rect->bottom)};
        rect = &box;
        int32_t top = rect->top;
        // Vertical alignment applies only to single-line text. Example: top 0, bottom 40, total 16
        // with centering gives a top of 12.
        if (format & kDtSingleLine) {
            if (format & kDtVCenter)
                top = rect->top + (rect->bottom - rect->top - total) / 2;
            else if (format & kDtBottom)
                top = rect->bottom - total;
        }
        BitmapData& bitmap = *bitmapObject->bitmap;
        // With no-clip set, drawing is still limited to the bitmap.
        Clip clip{0, 0, bitmap.width, bitmap.height};
        if (!(format & kDtNoClip))
            clip = {std::max(0, rect->left), std::max(0, rect->top), std::min(bitmap.width, rect->right),
                    std::min(bitmap.height, rect->bottom)};
        for (size_t i = 0; i < lines.size(); ++i) {
            int32_t x = rect->left;
            if (format & kDtCenter)
                x = rect->left + (rect->right - rect->left - widths[i]) / 2;
            else if (format & kDtRight)
                x = rect->right - widths[i];
            const int64_t y = int64_t{top} + int64_t{font.cell} * static_cast<int64_t>(i);
            // Lines are drawn top to bottom, so once one starts below the clip all later ones
            // would too.
            if (y >= clip.bottom)
                break;  // the lines below cannot be seen
            DrawLine(font, *context, bitmap, clip, lines[i], x, static_cast<int32_t>(y));
        }
        // For aligned single-line text the offset is included: the centering example returns 12 +
        // 16 = 28.
        return (format & (kDtVCenter | kDtBottom)) && (format & kDtSingleLine) ? top - rect->top + total : total;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return 0;
    }
}

// Unlike DrawTextW, a negative count is refused. The text is measured as one line without
// prefixes, so "&" counts and newlines and other control characters add no width; the height is
// always the font's cell.
bool GetTextExtentPoint32W(DeviceContext dc, const char16_t* text, int32_t count, SizeRecord* size) noexcept {
    if (!size || count < 0 || (!text && count > 0)) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        Context* context = FindContext(dc);
        Object* fontObject = context ? FindObject(context->font) : nullptr;
        if (!fontObject) {
            SetLastError(kErrInvalidHandle);
            return false;
        }
        const FontData& font = *fontObject->font;
        UseFont(font);
        std::vector<Line> lines = SplitText(TextView(text, count), kDtSingleLine | kDtNoPrefix);
        *size = {LineWidth(font, lines.front()), font.cell};
        return true;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

// Stock objects are excluded, so the count is zero once every created font and bitmap has been
// deleted.
size_t TestCountGdiObjects() noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    size_t n = 0;
    for (const auto& [h, o] : S().objects)
        n += o.stock ? 0 : 1;
    return n;
}

}  // namespace kvplat
