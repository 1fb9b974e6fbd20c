// tests/shell/graphics/TexturedImage_test.cpp: pictures uploaded as textures and drawn
// clipped or through rectangles, read back from the view's frame: untiled, tiled at the
// context's largest texture size, and in padded power-of-two tiles.
#include "shell/graphics/TexturedImage.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/shell/graphics/GLTestSupport.h"
#include "tests/shell/graphics/PictureTestSupport.h"

namespace {

using namespace KV_NAMESPACE;
using kvOGL::Draw::OGLImage;
using kvOGL::Draw::TexturedImage;

/// Four quadrants: red top left, green top right, blue bottom left, black bottom right.
uint32_t Quadrants(int x, int y, int w, int h) {
    const bool right = x >= w / 2, bottom = y >= h / 2;
    if (!right && !bottom) return 0xFF0000FFu;
    if (right && !bottom) return 0x00FF00FFu;
    if (!right) return 0x0000FFFFu;
    return 0x000000FFu;
}

/// An OGLImage of w x h quadrant pixels (24 bits unless alpha), tiled as asked.
OGLImage* QuadrantImage(int w, int h, int tiled, bool alpha = false) {
    const auto rgba = kvtest::Pixels(w, h, [&](int x, int y) { return Quadrants(x, y, w, h); });
    std::vector<uint8_t> pixels;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        pixels.insert(pixels.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
        if (alpha) pixels.push_back(static_cast<uint8_t>(i / 4 % 2 ? 0 : 255));
    }
    const size_t stride = static_cast<size_t>(w) * (alpha ? 4 : 3);
    std::vector<const uint8_t*> rows;
    for (int y = 0; y < h; ++y) rows.push_back(pixels.data() + stride * y);
    return new OGLImage(static_cast<int16_t>(w), static_cast<int16_t>(h), alpha ? 32 : 24, rows.data(), tiled);
}

class TexturedImageTest : public kvtest::GLViewTest {
protected:
    void TearDown() override {
        kvOGL::Draw::TestSetMaxTextureSize(0);
        kvtest::GLViewTest::TearDown();
    }
    /// The frame shows the quadrants of destination d (top, left, bottom, right) where the
    /// clip lets them through, white elsewhere; probes a few pixels inside each quadrant.
    void ExpectQuadrants(const kvtest::Frame& frame, const KURect<int16_t>& d, const KURect<int16_t>& clip) {
        const int midX = (d.left + d.right) / 2, midY = (d.top + d.bottom) / 2;
        struct Probe {
            int x, y;
            uint8_t r, g, b;
        } probes[] = {{d.left + 1, d.top + 1, 255, 0, 0},       {midX - 2, midY - 2, 255, 0, 0},
                      {midX + 1, d.top + 1, 0, 255, 0},         {d.right - 2, midY - 2, 0, 255, 0},
                      {d.left + 1, midY + 1, 0, 0, 255},        {midX - 2, d.bottom - 2, 0, 0, 255},
                      {midX + 1, midY + 1, 0, 0, 0},            {d.right - 2, d.bottom - 2, 0, 0, 0}};
        for (const Probe& p : probes) {
            const bool inside = p.x >= clip.left && p.x < clip.right && p.y >= clip.top && p.y < clip.bottom;
            if (inside)
                EXPECT_TRUE(frame.Is(p.x, p.y, p.r, p.g, p.b, 8)) << p.x << "," << p.y;
            else
                EXPECT_TRUE(frame.Is(p.x, p.y, 255, 255, 255)) << p.x << "," << p.y;
        }
    }
};

TEST_F(TexturedImageTest, DrawsClippedAndBuildsItsQuadOnce) {
    TexturedImage* image = OGLImage::MakeTexturedImage(QuadrantImage(16, 12, 0));
    ASSERT_NE(image, nullptr);
    const KURect<int16_t> d(4, 8, 28, 40), whole(0, 0, kHeight, kWidth);
    image->DrawClipped(d, whole, nullptr, 1);
    image->DrawClipped(d, whole, nullptr, 1);
    EXPECT_EQ(image->GetBuildCount(), 1);                 // same rectangles: one build
    EXPECT_EQ(image->GetOwnTextures().size(), 2u);        // reserved entry and one texture
    ExpectQuadrants(Swap(), d, whole);

    glClear(GL_COLOR_BUFFER_BIT);
    const KURect<int16_t> clip(0, 0, 16, 30);             // top rows, left part only
    image->DrawClipped(d, clip, nullptr, 0);
    EXPECT_EQ(image->GetBuildCount(), 2);
    ExpectQuadrants(Swap(), d, clip);

    // A clip that does not touch the destination draws nothing.
    glClear(GL_COLOR_BUFFER_BIT);
    image->DrawClipped(d, KURect<int16_t>(30, 0, 40, 64), nullptr, 0);
    const kvtest::Frame empty = Swap();
    for (int y = 0; y < kHeight; y += 3)
        for (int x = 0; x < kWidth; x += 3) ASSERT_TRUE(empty.Is(x, y, 255, 255, 255)) << x << "," << y;
    delete image;
}

TEST_F(TexturedImageTest, DrawsThroughRectanglesAndIntoCallersLists) {
    TexturedImage* image = OGLImage::MakeTexturedImage(QuadrantImage(16, 12, 0));
    const KURect<int16_t> d(4, 8, 28, 40);
    std::vector<KURect<int16_t>> rects = {{0, 0, 10, 20}, {20, 30, 48, 64}};
    TexturedImage::TextureList mine;
    image->DrawThroughRects(d, rects, &mine, 0);
    EXPECT_EQ(mine.size(), 2u);
    EXPECT_TRUE(image->GetOwnTextures().empty());  // the caller's list got the texture
    const kvtest::Frame frame = Swap();
    EXPECT_TRUE(frame.Is(9, 5, 255, 0, 0, 8));        // inside the first rectangle
    EXPECT_TRUE(frame.Is(22, 5, 255, 255, 255));      // red quadrant, outside both
    EXPECT_TRUE(frame.Is(38, 26, 0, 0, 0, 8));        // inside the second
    EXPECT_TRUE(frame.Is(26, 26, 255, 255, 255));     // black quadrant, outside both
    image->ReleaseTextures(&mine);
    EXPECT_TRUE(mine.empty());
    delete image;
}

TEST_F(TexturedImageTest, PictureLargerThanTheTextureLimitIsTiled) {
    // As if the context allowed 7 x 7 textures: a 16 x 12 picture needs 3 x 2 tiles.
    kvOGL::Draw::TestSetMaxTextureSize(7);
    TexturedImage* image = OGLImage::MakeTexturedImage(QuadrantImage(16, 12, 0));
    const KURect<int16_t> d(4, 8, 28, 40), whole(0, 0, kHeight, kWidth);
    image->DrawClipped(d, whole, nullptr, 0);
    EXPECT_EQ(image->GetTileCount(), 6u);
    EXPECT_EQ(image->GetOwnTextures().size(), 7u);
    ExpectQuadrants(Swap(), d, whole);
    glClear(GL_COLOR_BUFFER_BIT);
    image->DrawThroughRects(d, {{0, 0, 16, 30}}, nullptr, 0);
    ExpectQuadrants(Swap(), d, KURect<int16_t>(0, 0, 16, 30));
    delete image;
}

TEST_F(TexturedImageTest, RealTextureLimitPlusOneGivesTwoTiles) {
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    ASSERT_GT(limit, 0);
    if (limit >= 32767) GTEST_SKIP() << "textures as wide as any picture";
    const int w = limit + 1, h = 2;
    TexturedImage* image = OGLImage::MakeTexturedImage(QuadrantImage(w, h, 0));
    image->DrawClipped({0, 0, 48, 64}, {0, 0, 48, 64}, nullptr, 1);
    EXPECT_EQ(image->GetTileCount(), 2u);
    const kvtest::Frame frame = Swap();
    EXPECT_TRUE(frame.Is(4, 4, 255, 0, 0, 8));
    EXPECT_TRUE(frame.Is(60, 4, 0, 255, 0, 8));
    EXPECT_TRUE(frame.Is(60, 44, 0, 0, 0, 8));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    delete image;
}

TEST_F(TexturedImageTest, PowerOfTwoTilesArePaddedAndDrawOnlyTheirPixels) {
    OGLImage* big = QuadrantImage(1000, 300, 1);
    EXPECT_EQ(big->GetTileColumns(), 2);
    EXPECT_EQ(big->GetTileRows(), 1);
    EXPECT_EQ(big->TileWidth(0), 512u);
    EXPECT_EQ(big->TileWidth(1), 488u);
    EXPECT_EQ(big->TileHeight(0), 300u);
    EXPECT_EQ(big->GetBuffer(1).size(), 512u * 512u * 3u);
    delete big;

    TexturedImage* image = OGLImage::MakeTexturedImage(QuadrantImage(600, 40, 1, true));
    ASSERT_NE(dynamic_cast<kvOGL::Draw::TexturedImageForPowerOf2*>(image), nullptr);
    const KURect<int16_t> d(4, 4, 44, 64), whole(0, 0, kHeight, kWidth);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    image->DrawClipped(d, whole, nullptr, 0);
    EXPECT_EQ(image->GetOwnTextures().size(), 3u);
    const kvtest::Frame frame = Swap();
    EXPECT_TRUE(frame.Is(8, 8, 255, 0, 0, 10));
    EXPECT_TRUE(frame.Is(60, 8, 0, 255, 0, 10));
    EXPECT_TRUE(frame.Is(8, 40, 0, 0, 255, 10));
    EXPECT_TRUE(frame.Is(60, 40, 0, 0, 0, 10));
    // Alpha of the padded tiles: pixel 513 of row 0 (odd: 0), 514 (even: 255).
    EXPECT_EQ(image->AlphaAt({513, 0}), 0);
    EXPECT_EQ(image->AlphaAt({514, 39}), 255);
    EXPECT_EQ(image->AlphaAt({600, 0}), 0);
    EXPECT_EQ(image->AlphaAt({-1, 0}), 0);
    delete image;
}

TEST_F(TexturedImageTest, AlphaAtEdges) {
    TexturedImage* rgb = OGLImage::MakeTexturedImage(QuadrantImage(4, 4, 0));
    TexturedImage* rgba = OGLImage::MakeTexturedImage(QuadrantImage(4, 4, 0, true));
    EXPECT_EQ(rgb->AlphaAt({0, 0}), 0);
    EXPECT_EQ(rgba->AlphaAt({0, 0}), 255);
    EXPECT_EQ(rgba->AlphaAt({1, 0}), 0);
    EXPECT_EQ(rgba->AlphaAt({4, 0}), 0);
    EXPECT_EQ(rgba->AlphaAt({2, 3}), 255);
    delete rgb;
    delete rgba;
}

}  // namespace
