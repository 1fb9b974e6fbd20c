// Tests of pens, the system bitmaps and the drawing into memory device contexts.
#include "platform/GdiObjects.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/Errors.h"

namespace {

using namespace kvplat;

// A memory context with a width x height DIB section of the colour selected; the bits.
struct Canvas {
    Canvas(int32_t w, int32_t h, uint32_t fill) : width(w), height(h) {
        dc = CreateCompatibleDC(0);
        BitmapInfo info{};
        info.header.width = w;
        info.header.height = -h;
        info.header.bitCount = 32;
        bitmap = CreateDIBSection(0, &info, kDibRgbColors, reinterpret_cast<void**>(&bits), nullptr, 0);
        for (int32_t i = 0; i < w * h; ++i)
            bits[i] = fill;
        // The old object is kept so the destructor can select it back before deleting the bitmap,
        // since a bitmap still selected into a context is refused by DeleteObject.
        old = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // Only the low three bytes are kept, so comparisons ignore the fourth byte. A pen made from
    // COLORREF red 0x0000FF reads back as 0xFF0000, because pixels hold blue in the low byte.
    uint32_t At(int x, int y) const { return bits[y * width + x] & 0xFFFFFF; }
    int32_t width, height;
    DeviceContext dc = 0;
    BitmapHandle bitmap = nullptr;
    GdiObject old = nullptr;
    uint32_t* bits = nullptr;
};

TEST(GdiObjects, PensAreMadeSelectedAndDeleted) {
    // The count before creating the pen lets the end of the test show that deleting the pen freed
    // it.
    const size_t before = TestCountPens();
    PenHandle pen = CreatePen(kPsDash, 3, 0x12345678);
    ASSERT_NE(pen, nullptr);
    PenInfo info;
    ASSERT_TRUE(GetPenInfo(pen, &info));
    EXPECT_EQ(info.style, kPsDash);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.color, 0x345678u);  // the high byte is not a colour
    EXPECT_EQ(CreatePen(7, 1, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(kErrInvalidParameter));
    Canvas c(4, 4, 0);
    // The first selection returns null rather than a handle for the default pen. The second
    // returns the pen itself, as the object it replaced.
    EXPECT_EQ(SelectObject(c.dc, pen), nullptr);  // the default pen was selected
    EXPECT_EQ(SelectObject(c.dc, pen), pen);
    // 12345 was never returned by CreateCompatibleDC, so the selection fails and gives null.
    EXPECT_EQ(SelectObject(DeviceContext{12345}, pen), nullptr);
    EXPECT_TRUE(DeleteObject(pen));
    // Deleting the same pen a second time fails and reports an invalid handle.
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(kErrInvalidHandle));
    EXPECT_EQ(TestCountPens(), before);
}

TEST(GdiObjects, TheSystemBitmapsAreMadeAnewForEachLoad) {
    const size_t before = TestCountGdiObjects();
    // Two loads of the same system bitmap give two distinct handles, and each must be deleted for
    // the count to return to its start.
    BitmapHandle a = LoadImageW(nullptr, MakeIntResource(kObmCheck), kImageBitmap, 0, 0, kLrDefaultSize);
    BitmapHandle b = LoadImageW(nullptr, MakeIntResource(kObmCheck), kImageBitmap, 0, 0, kLrDefaultSize);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(GetBitmapSize(a, &w, &h));
    EXPECT_EQ(w, 13);
    // The asked size of 26 by 26 is honoured here even without kLrDefaultSize.
    BitmapHandle big = LoadImageW(nullptr, MakeIntResource(kObmMnArrow), kImageBitmap, 26, 26, 0);
    ASSERT_TRUE(GetBitmapSize(big, &w, &h));
    EXPECT_EQ(h, 26);
    EXPECT_EQ(LoadImageW(nullptr, MakeIntResource(32000), kImageBitmap, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), 1814u);
    // A system bitmap named by a string is not found; only integer resources made by
    // MakeIntResource are.
    EXPECT_EQ(LoadImageW(nullptr, u"OBM_CHECK", kImageBitmap, 0, 0, 0), nullptr);
    EXPECT_EQ(LoadImageW(nullptr, MakeIntResource(kObmCheck), kImageIcon, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(kErrInvalidParameter));
    for (BitmapHandle x : {a, b, big})
        DeleteObject(x);
    EXPECT_EQ(TestCountGdiObjects(), before);
}

TEST(GdiObjects, LinesFillsCopiesAndOpaqueText) {
    Canvas c(20, 10, 0xFFFFFF);
    PenHandle red = CreatePen(kPsSolid, 1, 0x0000FF);  // COLORREF red
    SelectObject(c.dc, red);
    Point previous{-1, -1};
    ASSERT_TRUE(MoveToEx(c.dc, 2, 5, &previous));
    ASSERT_TRUE(LineTo(c.dc, 8, 5));
    EXPECT_EQ(c.At(2, 5), 0xFF0000u);  // pixels hold red in the third byte
    EXPECT_EQ(c.At(7, 5), 0xFF0000u);
    // LineTo leaves its end point out, so the line from x 2 to x 8 inks columns 2 to 7 only.
    EXPECT_EQ(c.At(8, 5), 0xFFFFFFu);  // the end point is left out
    EXPECT_EQ(c.At(5, 4), 0xFFFFFFu);
    ASSERT_TRUE(MoveToEx(c.dc, 0, 0, &previous));
    // MoveToEx reports the current position, and LineTo had moved it to the line's end at (8, 5).
    EXPECT_EQ(previous.x, 8);  // where the line ended

    // Right and bottom are exclusive, so columns 10 to 14 and rows 0 to 2 are filled.
    Rect r{10, 0, 15, 3};
    ASSERT_TRUE(FillRectColor(c.dc, &r, 0x00FF00));
    EXPECT_EQ(c.At(10, 0), 0x00FF00u);
    EXPECT_EQ(c.At(14, 2), 0x00FF00u);
    EXPECT_EQ(c.At(15, 2), 0xFFFFFFu);

    Canvas source(3, 3, 0x123456);
    // Only 2 by 2 of the 3 by 3 source fits at (18, 8) in a 20 by 10 canvas, and pixels left of
    // the destination stay white.
    ASSERT_TRUE(BitBlt(c.dc, 18, 8, 3, 3, source.dc, 0, 0, kSrcCopy));  // cut at the edges
    EXPECT_EQ(c.At(18, 8), 0x123456u);
    EXPECT_EQ(c.At(19, 9), 0x123456u);
    EXPECT_EQ(c.At(17, 8), 0xFFFFFFu);
    EXPECT_FALSE(BitBlt(c.dc, 0, 0, 1, 1, source.dc, 0, 0, 0x00EE0086));

    Canvas text(60, 20, 0);
    SetBkColor(text.dc, 0x00FFFF);
    SetTextColor(text.dc, 0x000000);
    Rect all{0, 0, 60, 20};
    ASSERT_TRUE(ExtTextOutW(text.dc, 2, 2, kEtoOpaque, &all, u"Mix", 3, nullptr));
    // The background COLORREF 0x00FFFF (red and green) reads back as 0xFFFF00 in pixel byte order.
    EXPECT_EQ(text.At(59, 19), 0xFFFF00u);  // the rectangle filled with the background
    int inked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            inked += text.At(x, y) != 0xFFFF00u;
    EXPECT_GT(inked, 20);  // and the text drawn over it
    // kEtoOpaque needs a rectangle to fill, so a null one makes the call fail.
    EXPECT_FALSE(ExtTextOutW(text.dc, 0, 0, kEtoOpaque, nullptr, u"x", 1, nullptr));
    EXPECT_EQ(GetSysColor(kColorMenu), 0xF0F0F0u);
    EXPECT_EQ(GetSysColor(999), 0u);
    DeleteObject(red);
}

}  // namespace
