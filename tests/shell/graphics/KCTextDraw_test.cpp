// tests/shell/graphics/KCTextDraw_test.cpp: text textures and drawers: power-of-two
// textures, re-rasterisation only on change, the font cache keyed without colour, and
// text drawn into a headless view where its alignment puts it.
#include "shell/graphics/KCTextDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "shell/graphics/GSFormat.h"
#include "tests/shell/graphics/GLTestSupport.h"

namespace {

using namespace KV_NAMESPACE;
using kvOGL::Draw::KCTextDraw;
using kvOGL::Draw::KCTextTexture;
using PluginViewManager::KCFontDescription;

// A float texture size passes only if it is a whole positive number with a single bit set: the
// cast back must equal v, and n & (n - 1) clears the lowest bit, so 16 & 15 is 0 while 24 & 23 is
// 16.
bool IsPowerOfTwo(float v) {
    int n = static_cast<int>(v);
    return n > 0 && static_cast<float>(n) == v && (n & (n - 1)) == 0;
}

// Antialiasing is always set here, and colour is the one part that callers vary, mostly to show
// what colour does and does not change.
KCFontDescription Font(const char* name, uint16_t size, KCRGBAColor color = {0, 0, 0, 255}) {
    KCFontDescription d(name, size);
    d.mFlags = KCFontDescription::eAntialias;
    d.mColor = color;
    return d;
}

// The box of the pixels that are clearly not white (right and bottom exclusive).
KURect<int> Ink(const kvtest::Frame& frame) {
    // The box starts inverted, with top at the height, left at the width and bottom and right at
    // 0, so any ink pixel pulls it into shape; a frame without ink keeps left >= right, which the
    // empty-text test checks.
    KURect<int> r(frame.height, frame.width, 0, 0);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const uint8_t* p = frame.At(x, y);
            // A pixel counts as ink when any channel is below 200, so faint antialiased edges are
            // ignored and pure red (200, 0, 0) still counts through its green and blue.
            if (p[0] < 200 || p[1] < 200 || p[2] < 200) {
                r.top = std::min(r.top, y);
                r.left = std::min(r.left, x);
                r.bottom = std::max(r.bottom, y + 1);
                r.right = std::max(r.right, x + 1);
            }
        }
    return r;
}

class TextDrawTest : public kvtest::GLViewTest {
protected:
    void SetUp() override {
        kvtest::GLViewTest::SetUp();
        // The base SetUp may skip the test when no GL view exists; returning early keeps the GL
        // calls below from running without a context.
        if (IsSkipped() || HasFatalFailure())
            return;
        glColor4f(1, 1, 1, 1);  // the texture's colour as it is
        // Modulate multiplies each texel by the current colour, which is white here, so the text
        // texture's colour and alpha reach the frame unchanged.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    kvtest::Frame Clear() {
        // Painting the buffer white before each draw means Ink sees only what the following draw
        // adds.
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        return {};
    }
};

}  // namespace

TEST(KCTextTexture, CoverageBecomesTheColourAndAlpha) {
    struct Case {
        uint32_t coverage;
        KCRGBAColor color;
        uint8_t expected[4];
    } cases[] = {
        {128, {10, 20, 30, 255}, {10, 20, 30, 128}},
        {128, {10, 20, 30, 128}, {10, 20, 30, 64}},
        {255, {255, 0, 0, 200}, {255, 0, 0, 200}},
        {1, {1, 2, 3, 255}, {1, 2, 3, 1}},
        {0, {9, 9, 9, 255}, {0, 0, 0, 0}},  // nothing drawn stays transparent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coverage);
        uint8_t pixel[4];
        std::memcpy(pixel, &c.coverage, 4);
        // The expected alpha follows coverage times the colour's alpha over 255, so 128 × 128 /
        // 255 gives 64 and 1 × 255 / 255 gives 1; zero coverage leaves all four bytes zero
        // whatever the colour.
        KCTextTexture::ColorCoverage(pixel, 1, c.color);
        EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), std::vector<uint8_t>(c.expected, c.expected + 4));
    }
}

TEST(KCTextDraw, FontCacheIsKeyedWithoutTheColour) {
    static uint16_t run = 0;  // sizes of their own for each run of the test in one process
    // Each run takes two sizes no earlier run used, 200 and 201 on the first run and 202 and 203
    // on the second, so the first lookup always adds exactly one handle to the cache.
    const uint16_t size = static_cast<uint16_t>(200 + 2 * run++);
    const size_t before = kvOGL::Draw::TestCountFontHandles();
    kvplat::FontHandle first = kvOGL::Draw::GetFontHandle(Font("Tahoma", size));
    ASSERT_NE(first, nullptr);
    for (uint8_t c = 0; c < 40; ++c)
        EXPECT_EQ(kvOGL::Draw::GetFontHandle(Font("Tahoma", size, {c, c, 0, static_cast<uint8_t>(255 - c)})), first);
    EXPECT_EQ(kvOGL::Draw::TestCountFontHandles(), before + 1);
    EXPECT_NE(kvOGL::Draw::GetFontHandle(Font("Tahoma", size + 1)), first);
    EXPECT_EQ(kvOGL::Draw::TestCountFontHandles(), before + 2);
}

TEST(KCTextDraw, AlignedPointInTheBox) {
    // The box is 100 wide and 40 tall and the text is 40 by 10, so centring gives 10 + 60 / 2 = 40
    // and 20 + 30 / 2 = 35, while right and bottom give 110 - 40 = 70 and 60 - 10 = 50.
    const KURect<short> box(20, 10, 60, 110);  // top, left, bottom, right
    const PluginViewManager::KCTextSize size{40, 10};
    struct Case {
        uint32_t h, v;
        int16_t x, y;
    } cases[] = {
        {kvGS::eGSAlignLeft, kvGS::eGSAlignTop, 10, 20},      {kvGS::eGSAlignHCenter, kvGS::eGSAlignVCenter, 40, 35},
        {kvGS::eGSAlignRight, kvGS::eGSAlignBottom, 70, 50},  {0, 0, 10, 20},
        {kvGS::eGSAlignTop, kvGS::eGSAlignLeft, 10, 20},  // codes of the other axis keep left and top
    };
    for (const Case& c : cases) {
        KCPoint2D<int16_t> p = KCTextDraw::AlignedPoint(box, size, c.h, c.v);
        EXPECT_EQ(p.h, c.x);
        EXPECT_EQ(p.v, c.y);
    }
}

TEST_F(TextDrawTest, TexturesArePowersOfTwoAndRasterisedOnlyOnChange) {
    KCTextDraw text;
    text.SetText("Gain 12", 7);
    text.SetFontDescription(Font("Arial", 15));
    const PluginViewManager::KCTextSize measured = text.GetStoredSize();
    ASSERT_GT(measured.width, 0);
    // The measured height is the font size, 15, and not the height of the glyphs' ink.
    EXPECT_EQ(measured.height, 15);

    KURect<short> placed;
    // The zero-sized box only fixes the corner: the placed rectangle covers the whole texture, 16
    // rows because 16 is the next power of two above 15.
    const uint32_t name = text.LayoutAligned(KURect<short>(20, 10, 20, 10), kvGS::eGSAlignLeft, kvGS::eGSAlignTop, placed);
    ASSERT_NE(name, 0u);
    KCTextTexture* texture = text.GetTextTexture();
    EXPECT_TRUE(IsPowerOfTwo(texture->GetTextureWidth()));
    EXPECT_TRUE(IsPowerOfTwo(texture->GetTextureHeight()));
    EXPECT_GE(texture->GetTextureWidth(), measured.width);
    // Together these pin the width to the smallest power of two that holds the measured width.
    EXPECT_LT(texture->GetTextureWidth(), 2 * measured.width);
    EXPECT_EQ(texture->GetTextureHeight(), 16);
    EXPECT_EQ(placed.top, 20);
    EXPECT_EQ(placed.left, 10);
    EXPECT_EQ(placed.bottom, 20 + 16);
    EXPECT_EQ(placed.right, 10 + static_cast<int>(texture->GetTextureWidth()));
    EXPECT_EQ(texture->GetRasterisationCount(), 1u);

    // The same text again, and drawing again: no new rasterisation.
    text.SetText("Gain 12", 7);
    text.DrawAt({0, 0});
    text.DrawAt({5, 5});
    EXPECT_EQ(texture->GetRasterisationCount(), 1u);
    // Another colour: rasterised again into the same texture (same size).
    text.SetFontDescription(Font("Arial", 15, {255, 0, 0, 255}));
    // A colour change rasterises at once, without a draw, and reuses the same GL name because the
    // texture size does not change.
    EXPECT_EQ(texture->GetTextureName(nullptr), name);
    EXPECT_EQ(texture->GetRasterisationCount(), 2u);
    // A longer text of another power of two gets a texture of its size.
    text.SetText("Gain 12 dB and a lot more text", 30);
    text.DrawAt({0, 0});
    // The longer text is rasterised by the draw that follows it, and it gets a wider texture than
    // the rectangle placed for the short text.
    EXPECT_EQ(texture->GetRasterisationCount(), 3u);
    EXPECT_GT(texture->GetTextureWidth(), static_cast<float>(placed.right - placed.left));
    EXPECT_TRUE(IsPowerOfTwo(texture->GetTextureWidth()));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextDrawTest, EmptyTextDrawsNothing) {
    KCTextDraw text;
    text.SetFontDescription(Font("Calibri", 14));
    // With no text set, no GL texture exists yet, so the name stays 0.
    EXPECT_EQ(text.GetTextTexture()->GetTextureName(nullptr), 0u);
    text.DrawAligned(KURect<short>(0, 0, kHeight, kWidth), kvGS::eGSAlignHCenter, kvGS::eGSAlignVCenter);
    kvtest::Frame frame = Swap();
    KURect<int> ink = Ink(frame);
    EXPECT_GE(ink.left, ink.right) << "ink without text";
}

TEST_F(TextDrawTest, DrawnInkIsWhereTheAlignmentPutsIt) {
    struct Case {
        uint32_t h, v;
    } cases[] = {{kvGS::eGSAlignLeft, kvGS::eGSAlignTop},
                 {kvGS::eGSAlignRight, kvGS::eGSAlignBottom},
                 {kvGS::eGSAlignHCenter, kvGS::eGSAlignVCenter}};
    KCTextDraw text;
    text.SetText("Hi", 2);
    text.SetFontDescription(Font("Arial", 16, {200, 0, 0, 255}));
    // The text and font stay the same for every case, so one measurement serves all three
    // alignments.
    const int w = text.GetStoredSize().width, h = text.GetStoredSize().height;
    for (const Case& c : cases) {
        SCOPED_TRACE(kvGS::GSFourCharText(c.h).c_str());
        Clear();
        text.DrawAligned(KURect<short>(0, 0, kHeight, kWidth), c.h, c.v);
        kvtest::Frame frame = Swap();
        KURect<int> ink = Ink(frame);
        ASSERT_LT(ink.left, ink.right) << "no ink";
        const KCPoint2D<int16_t> at =
            KCTextDraw::AlignedPoint(KURect<short>(0, 0, kHeight, kWidth), text.GetStoredSize(), c.h, c.v);
        EXPECT_GE(ink.left, at.h);
        // The ink may reach one column past the measured width; on every other side it must stay
        // inside the aligned text box.
        EXPECT_LE(ink.right, at.h + w + 1);
        EXPECT_GE(ink.top, at.v);
        EXPECT_LE(ink.bottom, at.v + h);
        // More than half the measured width must be inked, so a few stray pixels in the right
        // place cannot pass.
        EXPECT_GT(ink.right - ink.left, w / 2);
        // The ink has the text's colour: red, no green or blue at the darkest pixel.
        int best = 255 * 3;
        const uint8_t* darkest = nullptr;
        for (int y = ink.top; y < ink.bottom; ++y)
            for (int x = ink.left; x < ink.right; ++x) {
                const uint8_t* p = frame.At(x, y);
                if (p[0] + p[1] + p[2] < best) {
                    best = p[0] + p[1] + p[2];
                    darkest = p;
                }
            }
        ASSERT_NE(darkest, nullptr);
        EXPECT_NEAR(darkest[0], 200, 12);
        EXPECT_LT(darkest[1], 40);
        EXPECT_LT(darkest[2], 40);
    }
}

TEST_F(TextDrawTest, WithARegistryTheTexturesLiveInTheClientList) {
    kvOGL::Draw::KCNonSharedTexturesMaster registry;
    {
        // With a registry, the GL texture is held in the text's own client list and not in the
        // texture's list, as the checks below show.
        KCTextDraw text(&registry);
        EXPECT_TRUE(text.IsValid());
        text.SetText("Mix", 3);
        text.SetFontDescription(Font("Helvetica", 12));
        text.DrawAt({1, 1});
        ASSERT_EQ(text.Textures().size(), 1u);
        EXPECT_TRUE(text.GetTextTexture()->OwnTextures().empty());
        const GLuint name = text.Textures().front();
        EXPECT_EQ(glIsTexture(name), GL_TRUE);
        EXPECT_EQ(registry.CountClients(), 1);
        // Releasing through the registry deletes the GL texture and empties the client list, which
        // glIsTexture then confirms.
        EXPECT_EQ(registry.ReleaseAllTextures(), 0);
        EXPECT_TRUE(text.Textures().empty());
        EXPECT_EQ(glIsTexture(name), GL_FALSE);
        // Drawn again after a release: the text must be prepared again.
        text.PrepareTextTexture();
        text.DrawAt({1, 1});
        EXPECT_EQ(text.Textures().size(), 1u);
    }
    // Destroying the text at the end of the block removes it from the registry's clients.
    EXPECT_EQ(registry.CountClients(), 0);
}
