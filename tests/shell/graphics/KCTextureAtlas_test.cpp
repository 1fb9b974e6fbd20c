// tests/shell/graphics/KCTextureAtlas_test.cpp: the atlas packer's placements, the atlas
// built from a bundle and drawn in one batch (read back), and the shader engine's container
// with its per-container textures.
#include "shell/graphics/KCTextureAtlas.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/KTErrCodes.h"
#include "shell/graphics/GLSLPrograms.h"
#include "shell/graphics/ImageResConverters.h"
#include "shell/graphics/KCStResContainerGraphicStreamOpenGL4.h"
#include "tests/shell/graphics/GLTestSupport.h"
#include "tests/shell/graphics/PictureTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace KV_NAMESPACE;
using kvGS::SAtlasPlacement;

std::vector<SAtlasPlacement> Records(const std::vector<std::pair<int, int>>& sizes) {
    std::vector<SAtlasPlacement> records;
    for (const auto& [w, h] : sizes) {
        SAtlasPlacement r;
        r.width = w;
        r.height = h;
        records.push_back(r);
    }
    return records;
}

TEST(AtlasPacking, PlacementsDoublingAndTheLimit) {
    struct Place {
        int x, y, w, h;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> sizes;
        int maxSide;
        std::vector<Place> placed;
        size_t leftOver;
    } cases[] = {
        // The third does not fit 128; at 256 the candidates (100, 0) and (0, 100) are equally
        // far and keep their order.
        {"three pictures", {{100, 60}, {100, 40}, {30, 30}}, 4096, {{0, 0, 100, 60}, {0, 60, 100, 40}, {100, 0, 30, 30}}, 0},
        {"one doubling", {{200, 10}}, 4096, {{0, 0, 200, 10}}, 0},
        // Turning the second would fit it at (0, 20); pictures are never turned, so it waits
        // for a larger page, and at the limit it is left out.
        {"never turned, left out at the limit", {{120, 20}, {20, 120}}, 128, {{0, 0, 120, 20}}, 1},
        {"never turned, on a larger page", {{120, 20}, {20, 120}}, 4096, {{0, 0, 120, 20}, {0, 20, 20, 120}}, 0},
        {"larger than the limit", {{300, 10}, {10, 10}}, 256, {{0, 0, 10, 10}}, 1},
        {"nothing", {}, 4096, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SAtlasPlacement> left;
        const auto placed = kvGS::PackRects(Records(c.sizes), 128, c.maxSide, &left);
        ASSERT_EQ(placed.size(), c.placed.size());
        for (size_t i = 0; i < placed.size(); ++i) {
            EXPECT_EQ(placed[i].x, c.placed[i].x) << i;
            EXPECT_EQ(placed[i].y, c.placed[i].y) << i;
            EXPECT_EQ(placed[i].width, c.placed[i].w) << i;
            EXPECT_EQ(placed[i].height, c.placed[i].h) << i;
            EXPECT_EQ(placed[i].turned, 0);
            EXPECT_LE(placed[i].x + placed[i].width, c.maxSide);
            EXPECT_LE(placed[i].y + placed[i].height, c.maxSide);
        }
        EXPECT_EQ(left.size(), c.leftOver);
    }
}

// Ortho matrix of the view, y down, column-major.
void Ortho(float m[16], float w, float h) {
    const float values[16] = {2 / w, 0, 0, 0, 0, -2 / h, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
    std::copy(values, values + 16, m);
}
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class AtlasTest : public kvtest::GLViewTest {
protected:
    void SetUp() override {
        kvtest::GLViewTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        kvOGL::Draw::RegisterImageResConverters();
        ASSERT_EQ(RM::InitResourceManager(0x1F20, "tests"), 0);
        auto solid = [](int w, int h, uint32_t c) { return kvtest::Pixels(w, h, [c](int, int) { return c; }); };
        // Webp 5 (red, 16 x 8 pixels drawn at 8 x 4), Webp 6 (green 20 x 20), PNG_ 7 (blue).
        bundle = kvtest::MakePictureBundle(
            system.DriveC() / "Bundles", "Atlas",
            {{"Webp", 5, kvtest::EncodeWebP(16, 8, solid(16, 8, 0xFF0000FFu))},
             {"Webp", 6, kvtest::EncodeWebP(20, 20, solid(20, 20, 0x00FF00FFu))},
             {"PNG_", 7, kvtest::EncodePNG(6, 6, solid(6, 6, 0x0000FFFFu))},
             {"Webp", 8, "damaged"}});
    }
    void TearDown() override {
        kvOGL::Draw::TestSetMaxTextureSize(0);
        RM::TerminateResourceManager();
        kvtest::GLViewTest::TearDown();
    }
    std::unique_ptr<kvGS::KCStResContainerGraphicStreamOpenGL4> Make(int atlas, bool shares = true) {
        auto container = std::make_unique<kvGS::KCStResContainerGraphicStreamOpenGL4>(nullptr, kvtest::PathOf(bundle),
                                                                                       shares, atlas);
        EXPECT_TRUE(container->IsValid());
        return container;
    }
    void Flush(kvGS::KCStResContainerGraphicStreamOpenGL4& container) {
        kvGS::GSAtlasProgram program;
        program.Use();
        float ortho[16];
        Ortho(ortho, kWidth, kHeight);
        program.SetOrthoMatrix(ortho);
        container.FlushAtlasBatch(program);
        glUseProgram(0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    kvtest::ScopedSystemRoot system;
    fs::path bundle;
};

TEST_F(AtlasTest, WebPPicturesOnlyDrawnInOneBatch) {
    auto container = Make(1);
    kvGS::KCTextureAtlas* atlas = container->GetAtlas();
    ASSERT_NE(atlas, nullptr);
    // Only the "Webp" pictures: PNG_ 7 is not in it, the damaged one is left out.
    EXPECT_EQ(atlas->GetEntryCount(), 2u);
    EXPECT_EQ(atlas->FindEntry(7), nullptr);
    ASSERT_NE(atlas->FindEntry(5), nullptr);
    EXPECT_EQ(atlas->FindEntry(5)->scale, 0.5);
    EXPECT_EQ(atlas->GetWidth(), 36);   // 20 x 20 at (0, 0), 16 x 8 at (20, 0)
    EXPECT_EQ(atlas->GetHeight(), 20);

    const int32_t none[4] = {0, 0, 0, 0};
    const int32_t red[4] = {2, 2, 0, 0};             // its own size: 8 x 4
    const int32_t green[4] = {30, 10, 20, 20};
    const int32_t clip[4] = {30, 10, 10, 5};          // the top left 10 x 5 of the green
    const int32_t away[4] = {0, 40, 5, 5};
    container->DrawFromAtlas(kIdentity, 1.0, 5, red, none);
    container->DrawFromAtlas(kIdentity, 1.0, 6, green, clip);
    container->DrawFromAtlas(kIdentity, 1.0, 6, green, away);   // clip misses: no record
    container->DrawFromAtlas(kIdentity, 1.0, 7, red, none);     // not in the atlas
    EXPECT_EQ(atlas->GetBatchCount(), 2u);
    EXPECT_EQ(atlas->GetBatch().size(), 2 * kvGS::KCTextureAtlas::kRecordSize);
    Flush(*container);
    EXPECT_EQ(atlas->GetBatchCount(), 0u);
    const kvtest::Frame frame = Swap();
    EXPECT_TRUE(frame.Is(3, 3, 255, 0, 0, 8));
    EXPECT_TRUE(frame.Is(9, 5, 255, 0, 0, 8));
    EXPECT_TRUE(frame.Is(11, 3, 255, 255, 255));
    EXPECT_TRUE(frame.Is(3, 7, 255, 255, 255));
    EXPECT_TRUE(frame.Is(31, 11, 0, 255, 0, 8));
    EXPECT_TRUE(frame.Is(38, 14, 0, 255, 0, 8));
    EXPECT_TRUE(frame.Is(41, 11, 255, 255, 255));
    EXPECT_TRUE(frame.Is(31, 16, 255, 255, 255));
}

TEST_F(AtlasTest, AtlasStaysWithinTheTextureLimit) {
    kvOGL::Draw::TestSetMaxTextureSize(24);
    auto container = Make(1);
    kvGS::KCTextureAtlas* atlas = container->GetAtlas();
    EXPECT_LE(atlas->GetWidth(), 24);
    EXPECT_LE(atlas->GetHeight(), 24);
    EXPECT_EQ(atlas->GetEntryCount(), 1u);  // the 20 x 20 one; the 16 x 8 fits no more
    EXPECT_EQ(atlas->GetLeftOutCount(), 1u);
    EXPECT_NE(atlas->FindEntry(6), nullptr);
}

TEST_F(AtlasTest, TextureNamesBelongToEachContainer) {
    auto first = Make(1);
    auto second = Make(1);
    EXPECT_NE(first->GetAtlas()->GetTextureName(), second->GetAtlas()->GetTextureName());
    GLuint a = 0, b = 0;
    kvOGL::Draw::OGLImage* imageA = first->GetImage(7, &a);
    kvOGL::Draw::OGLImage* imageB = second->GetImage(7, &b);
    ASSERT_NE(imageA, nullptr);
    EXPECT_EQ(imageA, imageB);  // one decoded picture, shared through the resource cache
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    GLuint again = 0;
    EXPECT_EQ(first->GetImage(7, &again), imageA);
    EXPECT_EQ(again, a);
    // The first container goes: its textures with it; the second's stay and still draw.
    const GLuint firstAtlas = first->GetAtlas()->GetTextureName();
    first.reset();
    EXPECT_FALSE(glIsTexture(a));
    EXPECT_FALSE(glIsTexture(firstAtlas));
    EXPECT_TRUE(glIsTexture(b));
    EXPECT_TRUE(glIsTexture(second->GetAtlas()->GetTextureName()));
    const int32_t at[4] = {4, 4, 0, 0}, none[4] = {0, 0, 0, 0};
    second->DrawFromAtlas(kIdentity, 1.0, 6, at, none);
    Flush(*second);
    EXPECT_TRUE(Swap().Is(10, 10, 0, 255, 0, 8));
}

TEST_F(AtlasTest, ImagesByIdAndFileCachedWithFailures) {
    auto container = Make(0, false);
    EXPECT_EQ(container->GetAtlas(), nullptr);
    EXPECT_NE(container->GetRegistry(), nullptr);
    GLuint texture = 0;
    kvOGL::Draw::OGLImage* image = container->GetImage(5, &texture);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetScale(), 0.5);
    EXPECT_TRUE(glIsTexture(texture));
    EXPECT_EQ(container->GetImage(8), nullptr);   // damaged: the failure is cached
    EXPECT_EQ(container->GetImage(8), nullptr);
    EXPECT_EQ(container->GetImage(-100), nullptr);  // no engine, no name
    EXPECT_EQ(container->GetImageCount(), 3u);
    const int32_t at[4] = {0, 0, 0, 0};
    container->DrawFromAtlas(kIdentity, 1.0, 5, at, at);  // no atlas: nothing
    container.reset();
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(RM::GetResContainerUseCount(kvtest::PathOf(bundle)), 0);
}

}  // namespace
