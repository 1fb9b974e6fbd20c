// tests/platform/Gdi_test.cpp: fonts found through fontconfig, text measured and drawn into
// bitmaps, and the device-context and bitmap rules of the GDI layer.
#include "platform/Gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Errors.h"

using namespace kvplat;

namespace {

FontHandle MakeFont(int32_t height, const char16_t* face, int32_t weight = kFwNormal, uint32_t quality = kAntialiasedQuality,
                    uint32_t italic = 0, uint32_t underline = 0) {
    return CreateFontW(height, 0, 0, 0, weight, italic, underline, 0, kAnsiCharset, kOutDefaultPrecis,
                       kClipDefaultPrecis, quality, kDefaultPitch, face);
}

/// A memory context with a font and a 32-bit DIB section selected, freed at the end.
struct Canvas {
    DeviceContext dc = 0;
    FontHandle font = nullptr;
    BitmapHandle bitmap = nullptr;
    GdiObject oldFont = nullptr, oldBitmap = nullptr;
    uint8_t* bits = nullptr;
    int32_t width, height;
    bool bottomUp;

    Canvas(int32_t w, int32_t h, FontHandle f, bool bottomUpRows = true) : width(w), height(h), bottomUp(bottomUpRows) {
        dc = CreateCompatibleDC(0);
        font = f;
        BitmapInfo info{};
        info.header.width = w;
        info.header.height = bottomUp ? h : -h;
        info.header.bitCount = 32;
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, &info, kDibRgbColors, &p, nullptr, 0);
        bits = static_cast<uint8_t*>(p);
        oldFont = SelectObject(dc, font);
        oldBitmap = SelectObject(dc, bitmap);
        SetBkMode(dc, kTransparent);
        SetTextColor(dc, 0xFF0000);  // blue: coverage in the low byte
    }
    ~Canvas() {
        SelectObject(dc, oldFont);
        SelectObject(dc, oldBitmap);
        DeleteObject(bitmap);
        DeleteObject(font);
        DeleteDC(dc);
    }
    // Pixel at (x, y) counted from the top.
    const uint8_t* At(int32_t x, int32_t y) const {
        int32_t row = bottomUp ? height - 1 - y : y;
        return bits + (static_cast<size_t>(row) * width + x) * 4;
    }
    // The box that holds every inked pixel (right and bottom exclusive); empty when none.
    Rect Ink() const {
        Rect r{width, height, 0, 0};
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (At(x, y)[0]) {
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x + 1);
                    r.bottom = std::max(r.bottom, y + 1);
                }
        return r;
    }
    int32_t Measure(const char16_t* text, uint32_t format = kDtNoPrefix, int32_t* heightOut = nullptr) {
        Rect r;
        int32_t h = DrawTextW(dc, text, -1, &r, format | kDtCalcRect);
        if (heightOut)
            *heightOut = r.bottom - r.top;
        EXPECT_EQ(h, r.bottom - r.top);
        return r.right - r.left;
    }
};

}  // namespace

TEST(GdiFonts, WindowsFaceNamesMapToMetricCompatibleFaces) {
    struct Case {
        const char* face;
        const char* family;
    } cases[] = {
        {"Calibri", "Carlito"},         {"calibri", "Carlito"},      {"Arial", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"}, {"Tahoma", "DejaVu Sans"}, {"MS Shell Dlg", "DejaVu Sans"},
        {"Geneva", "DejaVu Sans"},      {"DejaVu Sans", "DejaVu Sans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        FontFaceMatch match;
        ASSERT_TRUE(MatchFontFace(c.face, kFwNormal, false, match));
        EXPECT_EQ(match.family, c.family);
        EXPECT_FALSE(match.file.empty());
        EXPECT_FALSE(match.bold);
        EXPECT_FALSE(match.italic);
    }
    // Bold and italic find the faces of their own files.
    FontFaceMatch bold, italic;
    ASSERT_TRUE(MatchFontFace("Arial", kFwBold, false, bold));
    EXPECT_TRUE(bold.bold);
    EXPECT_NE(bold.file.find("Bold"), std::string::npos) << bold.file;
    ASSERT_TRUE(MatchFontFace("Calibri", kFwNormal, true, italic));
    EXPECT_TRUE(italic.italic);
    EXPECT_EQ(italic.family, "Carlito");
    // A name no font has still gives a face (fontconfig's fallback), so text is drawn.
    FontFaceMatch unknown;
    EXPECT_TRUE(MatchFontFace("No Such Face 1234", kFwNormal, false, unknown));
    EXPECT_FALSE(unknown.file.empty());
    EXPECT_EQ(MappedFaceName("GENEVA"), "DejaVu Sans");
    EXPECT_EQ(MappedFaceName("Courier New"), "Courier New");
}

TEST(GdiText, CellHeightAndWidthsAreRelatedAsGdiMeasures) {
    Canvas canvas(4, 4, MakeFont(20, u"Arial"));
    FontMetrics m;
    ASSERT_TRUE(GetFontMetrics(canvas.dc, &m));
    EXPECT_EQ(m.height, 20);  // a positive height is the cell
    EXPECT_EQ(m.ascent + m.descent, 20);
    EXPECT_GT(m.ascent, m.descent);

    int32_t h = 0;
    int32_t w1 = canvas.Measure(u"W", kDtNoPrefix, &h);
    EXPECT_EQ(h, 20);
    EXPECT_GT(w1, 0);
    EXPECT_EQ(canvas.Measure(u"WWWW"), 4 * w1);  // whole-pixel advances, no kerning
    EXPECT_LT(canvas.Measure(u"iiii"), canvas.Measure(u"WWWW"));
    // Lines: the widest line and one cell per line; a single line ignores the break.
    canvas.Measure(u"ab\nWWWW", kDtNoPrefix, &h);
    EXPECT_EQ(h, 40);
    EXPECT_EQ(canvas.Measure(u"ab\r\nWWWW"), canvas.Measure(u"WWWW"));
    canvas.Measure(u"ab\nWWWW", kDtNoPrefix | kDtSingleLine, &h);
    EXPECT_EQ(h, 20);
    // Prefix characters: "&a" draws "a", "&&" draws "&"; kDtNoPrefix keeps them.
    EXPECT_EQ(canvas.Measure(u"&a", 0), canvas.Measure(u"a"));
    EXPECT_EQ(canvas.Measure(u"a&&b", 0), canvas.Measure(u"a&b"));
    EXPECT_GT(canvas.Measure(u"&a"), canvas.Measure(u"a"));

    SizeRecord size;
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc, u"WWWW", 4, &size));
    EXPECT_EQ(size.cx, 4 * w1);
    EXPECT_EQ(size.cy, 20);
}

TEST(GdiText, FacesHeightsAndStylesChangeTheSize) {
    auto width = [](FontHandle font, const char16_t* text) {
        Canvas canvas(4, 4, font);
        return canvas.Measure(text);
    };
    const char16_t* text = u"Level Meter 0123";
    int32_t arial = width(MakeFont(16, u"Arial"), text);
    int32_t helvetica = width(MakeFont(16, u"Helvetica"), text);
    int32_t calibri = width(MakeFont(16, u"Calibri"), text);
    int32_t bold = width(MakeFont(16, u"Arial", kFwBold), text);
    int32_t larger = width(MakeFont(32, u"Arial"), text);
    EXPECT_EQ(arial, helvetica);  // the same face
    EXPECT_LT(calibri, arial);    // Carlito is the narrower face, as Calibri is
    EXPECT_GT(bold, arial);
    EXPECT_GT(larger, arial * 3 / 2);
    // A negative height is the em height: the cell is larger than it.
    Canvas em(4, 4, MakeFont(-20, u"Arial"));
    FontMetrics m;
    ASSERT_TRUE(GetFontMetrics(em.dc, &m));
    EXPECT_GT(m.height, 20);
    EXPECT_LT(m.height, 26);
}

TEST(GdiText, DrawnInkStaysInTheMeasuredBoxAndRowsFollowTheHeader) {
    for (bool bottomUp : {true, false}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        Canvas canvas(64, 32, MakeFont(16, u"Calibri"), bottomUp);
        Rect measure;
        DrawTextW(canvas.dc, u"Hg", -1, &measure, kDtNoPrefix | kDtCalcRect);
        Rect box{0, 0, measure.right, measure.bottom};
        ASSERT_NE(DrawTextW(canvas.dc, u"Hg", -1, &box, kDtNoPrefix | kDtNoClip), 0);
        Rect ink = canvas.Ink();
        ASSERT_LT(ink.left, ink.right) << "no ink";
        EXPECT_GE(ink.left, 0);
        EXPECT_LE(ink.right, measure.right + 1);
        EXPECT_LE(ink.bottom, measure.bottom);
        EXPECT_LT(ink.top, measure.bottom / 2);  // the text is at the top of the image
        // Blue text: only the blue byte holds coverage; the fourth byte is left alone.
        bool partial = false;
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const uint8_t* p = canvas.At(x, y);
                EXPECT_EQ(p[1] | p[2] | p[3], 0);
                partial = partial || (p[0] > 0 && p[0] < 255);
            }
        EXPECT_TRUE(partial) << "smoothed text has partial coverage";
        // GetDIBits gives the rows in the order its header asks for.
        BitmapInfo info{};
        info.header.width = 64;
        info.header.height = 32;  // bottom-up
        info.header.bitCount = 32;
        std::vector<uint8_t> rows(64 * 32 * 4);
        ASSERT_EQ(GetDIBits(canvas.dc, canvas.bitmap, 0, 32, rows.data(), &info, kDibRgbColors), 32);
        for (int32_t y = 0; y < 32; ++y)
            ASSERT_EQ(std::memcmp(&rows[static_cast<size_t>(31 - y) * 256], canvas.At(0, y), 256), 0) << y;
        info.header.height = -32;  // top-down
        ASSERT_EQ(GetDIBits(canvas.dc, canvas.bitmap, 0, 32, rows.data(), &info, kDibRgbColors), 32);
        for (int32_t y = 0; y < 32; ++y)
            ASSERT_EQ(std::memcmp(&rows[static_cast<size_t>(y) * 256], canvas.At(0, y), 256), 0) << y;
    }
}

TEST(GdiText, AlignmentClippingOpaqueBackgroundAndSmoothing) {
    {  // right and bottom: the ink is in the lower right part of the rectangle
        Canvas canvas(100, 60, MakeFont(16, u"Arial"));
        Rect r{0, 0, 100, 60};
        int32_t w = canvas.Measure(u"Ab");
        EXPECT_EQ(DrawTextW(canvas.dc, u"Ab", -1, &r, kDtNoPrefix | kDtRight | kDtBottom | kDtSingleLine), 60);
        Rect ink = canvas.Ink();
        EXPECT_GE(ink.left, 100 - w - 1);
        EXPECT_GE(ink.top, 60 - 16);
    }
    {  // centred
        Canvas canvas(100, 60, MakeFont(16, u"Arial"));
        Rect r{0, 0, 100, 60};
        DrawTextW(canvas.dc, u"Ab", -1, &r, kDtNoPrefix | kDtCenter | kDtVCenter | kDtSingleLine);
        Rect ink = canvas.Ink();
        EXPECT_NEAR((ink.left + ink.right) / 2.0, 50, 3);
        EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 30, 5);
    }
    {  // clipped to the rectangle unless kDtNoClip
        Canvas canvas(100, 40, MakeFont(24, u"Arial"));
        Rect r{0, 0, 6, 40};
        DrawTextW(canvas.dc, u"WWW", -1, &r, kDtNoPrefix);
        EXPECT_LE(canvas.Ink().right, 6);
        DrawTextW(canvas.dc, u"WWW", -1, &r, kDtNoPrefix | kDtNoClip);
        EXPECT_GT(canvas.Ink().right, 30);
    }
    {  // rectangles at the ends of 32 bits are laid out without overflow
        Canvas canvas(16, 16, MakeFont(16, u"Arial"));
        for (uint32_t format : {uint32_t{kDtNoPrefix}, kDtNoPrefix | kDtCenter | kDtVCenter | kDtSingleLine,
                                kDtNoPrefix | kDtRight | kDtBottom | kDtSingleLine, kDtNoPrefix | kDtCalcRect}) {
            Rect huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
            EXPECT_GT(DrawTextW(canvas.dc, u"far\naway", -1, &huge, format), 0);
        }
        std::u16string longText(200000, u'W');
        Rect r{0, 0, 16, 16};
        EXPECT_EQ(DrawTextW(canvas.dc, longText.c_str(), static_cast<int32_t>(longText.size()), &r, kDtNoPrefix), 16);
    }
    {  // an opaque background fills the text's cell with the background colour
        Canvas canvas(64, 32, MakeFont(16, u"Arial"));
        SetBkMode(canvas.dc, kOpaque);
        SetBkColor(canvas.dc, 0x0000FF);  // red
        Rect r{0, 0, 64, 32};
        DrawTextW(canvas.dc, u"ii", -1, &r, kDtNoPrefix);
        int32_t w = canvas.Measure(u"ii");
        EXPECT_EQ(canvas.At(0, 15)[2], 255);      // red inside the cell
        EXPECT_EQ(canvas.At(w + 2, 15)[2], 0);    // nothing beyond it
        EXPECT_EQ(canvas.At(0, 20)[2], 0);        // nor below it
    }
    {  // without smoothing every inked pixel is fully covered
        Canvas canvas(64, 32, MakeFont(16, u"Arial", kFwNormal, kNonAntialiasedQuality));
        Rect r{0, 0, 64, 32};
        DrawTextW(canvas.dc, u"Sg", -1, &r, kDtNoPrefix);
        int inked = 0;
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 64; ++x)
                if (uint8_t v = canvas.At(x, y)[0]) {
                    ++inked;
                    EXPECT_EQ(v, 255);
                }
        EXPECT_GT(inked, 20);
    }
    {  // underline draws a line below the baseline across the text
        Canvas plain(64, 32, MakeFont(16, u"Arial"));
        Canvas underlined(64, 32, MakeFont(16, u"Arial", kFwNormal, kAntialiasedQuality, 0, 1));
        Rect r{0, 0, 64, 32};
        DrawTextW(plain.dc, u"aa", -1, &r, kDtNoPrefix);
        DrawTextW(underlined.dc, u"aa", -1, &r, kDtNoPrefix);
        EXPECT_GT(underlined.Ink().bottom, plain.Ink().bottom);
    }
}

TEST(GdiText, GlyphsKeptByAFontDrawAsTheFirstTime) {
    // A font keeps the glyphs it has drawn (and lets them go past a few thousand): the same
    // text drawn by a fresh font, by the same font again, and after many other characters
    // leaves the same pixels.
    auto draw = [](Canvas& canvas) {
        std::memset(canvas.bits, 0, 64 * 32 * 4);
        Rect r{0, 0, 64, 32};
        DrawTextW(canvas.dc, u"Hg&x", -1, &r, kDtNoPrefix);
        return std::vector<uint8_t>(canvas.bits, canvas.bits + 64 * 32 * 4);
    };
    Canvas fresh(64, 32, MakeFont(18, u"Tahoma", kFwBold));
    const std::vector<uint8_t> first = draw(fresh);
    EXPECT_EQ(draw(fresh), first);
    std::u16string many;
    for (char16_t c = 0x4E00; c < 0x4E00 + 5000; ++c)
        many.push_back(c);
    SizeRecord size;
    ASSERT_TRUE(GetTextExtentPoint32W(fresh.dc, many.c_str(), static_cast<int32_t>(many.size()), &size));
    EXPECT_EQ(draw(fresh), first);
    Canvas other(64, 32, MakeFont(18, u"Tahoma", kFwBold));
    EXPECT_EQ(draw(other), first);
}

TEST(GdiObjects, ErrorsSelectionRulesAndNoLeaks) {
    size_t before = TestCountGdiObjects();
    Rect r;
    SetLastError(0);
    EXPECT_EQ(DrawTextW(0x1234, u"a", -1, &r, kDtCalcRect), 0);
    EXPECT_EQ(GetLastError(), kErrInvalidHandle);
    EXPECT_EQ(SelectObject(0x1234, nullptr), nullptr);
    EXPECT_FALSE(DeleteDC(0x1234));
    EXPECT_FALSE(DeleteObject(reinterpret_cast<GdiObject>(uintptr_t{0x99})));

    DeviceContext a = CreateCompatibleDC(0), b = CreateCompatibleDC(a);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(DrawTextW(a, nullptr, 3, &r, kDtCalcRect), 0);
    EXPECT_EQ(GetLastError(), kErrInvalidParameter);
    EXPECT_EQ(SetBkMode(a, 7), 0);

    BitmapInfo info{};
    info.header.width = 8;
    info.header.height = 8;
    info.header.bitCount = 24;
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(a, &info, kDibRgbColors, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), kErrNotSupported);
    EXPECT_EQ(bits, nullptr);
    info.header.bitCount = 32;
    info.header.height = 0;
    EXPECT_EQ(CreateDIBSection(a, &info, kDibRgbColors, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), kErrInvalidParameter);
    info.header.width = 1 << 20;
    info.header.height = 1 << 20;
    EXPECT_EQ(CreateDIBSection(a, &info, kDibRgbColors, &bits, nullptr, 0), nullptr);

    // A bitmap lives in one context at a time and is not deleted while selected.
    BitmapHandle bitmap = CreateCompatibleBitmap(a, 4, 2);
    ASSERT_NE(bitmap, nullptr);
    GdiObject stock = SelectObject(a, bitmap);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(SelectObject(b, bitmap), nullptr);
    EXPECT_FALSE(DeleteObject(bitmap));
    // Bits set from the top come back from GetDIBits bottom-up.
    std::vector<uint8_t> top(4 * 2 * 4);
    for (size_t i = 0; i < top.size(); ++i)
        top[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(SetBitmapBits(bitmap, static_cast<uint32_t>(top.size()), top.data()), 32);
    BitmapInfo query{};
    ASSERT_NE(GetDIBits(a, bitmap, 0, 2, nullptr, &query, kDibRgbColors), 0);
    EXPECT_EQ(query.header.width, 4);
    EXPECT_EQ(query.header.height, 2);
    EXPECT_EQ(query.header.bitCount, 32);
    std::vector<uint8_t> rows(top.size());
    ASSERT_EQ(GetDIBits(a, bitmap, 0, 2, rows.data(), &query, kDibRgbColors), 2);
    EXPECT_EQ(std::memcmp(rows.data(), top.data() + 16, 16), 0);
    EXPECT_EQ(std::memcmp(rows.data() + 16, top.data(), 16), 0);
    EXPECT_EQ(SelectObject(a, stock), bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteObject(stock));  // stock objects stay

    // A font may be selected into several contexts; deleting the contexts frees it for deletion.
    FontHandle font = MakeFont(12, u"Tahoma");
    ASSERT_NE(font, nullptr);
    EXPECT_NE(SelectObject(a, font), nullptr);
    EXPECT_NE(SelectObject(b, font), nullptr);
    EXPECT_FALSE(DeleteObject(font));
    EXPECT_TRUE(DeleteDC(a));
    EXPECT_TRUE(DeleteDC(b));
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_EQ(TestCountGdiObjects(), before);
}
