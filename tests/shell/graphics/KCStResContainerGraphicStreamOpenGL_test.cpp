// tests/shell/graphics/KCStResContainerGraphicStreamOpenGL_test.cpp: the pictures of
// graphic streams (by resource id and by file), loaded at first use and drawn, and the
// fixed-function engine's container that keeps them by name, with or without a per-context
// texture registry; driven by a walk of a written stream.
#include "shell/graphics/KCStResContainerGraphicStreamOpenGL.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/KTErrCodes.h"
#include "shell/graphics/CKVImage.h"
#include "shell/graphics/ImageResConverters.h"
#include "shell/graphics/KCGraphicStreamWriter.h"
#include "tests/shell/graphics/GLTestSupport.h"
#include "tests/shell/graphics/PictureTestSupport.h"
#include "tests/shell/graphics/RecordingEngine.h"

namespace {

namespace fs = std::filesystem;
using namespace KV_NAMESPACE;
using kvGS::CKVImage;
using kvGS::CKVImageFromFile;
using kvGS::KCStResContainerGraphicStreamOpenGL;

/// An engine that keeps fixed-function containers and draws every DrawImage picture at its
/// destination (its own size when 0 x 0).
class PictureEngine : public kvgstest::RecordingEngine {
public:
    bool shareContext = true;
    std::vector<CKVImage*> drawn;

    std::unique_ptr<kvGS::KCStResContainerGraphicStream> CreateResContainer(const FM::KCStPath& path) override {
        return std::make_unique<KCStResContainerGraphicStreamOpenGL>(this, path, shareContext);
    }
    int DrawImage(const kvGS::GSDrawImageRecord& r) override {
        auto* container = static_cast<KCStResContainerGraphicStreamOpenGL*>(GetCurrentState()->container);
        if (!container) return 0;
        CKVImage* picture = container->GetImage(static_cast<int16_t>(r.id));
        drawn.push_back(picture);
        const int32_t w = r.width ? r.width : picture->GetDrawWidth();
        const int32_t h = r.height ? r.height : picture->GetDrawHeight();
        const KURect<int16_t> d(static_cast<int16_t>(r.y), static_cast<int16_t>(r.x), static_cast<int16_t>(r.y + h),
                                static_cast<int16_t>(r.x + w));
        picture->DrawClipped(d, d, r.flags);
        return 0;
    }
    int DrawText(const kvGS::GSDrawTextRecord& r) override {
        auto* container = static_cast<KCStResContainerGraphicStreamOpenGL*>(GetCurrentState()->container);
        if (container) texts.push_back(container->GetTextDraw(r.key));
        return 0;
    }
    std::vector<kvOGL::Draw::KCTextDraw*> texts;
};

class StreamPictures : public kvtest::GLViewTest {
protected:
    void SetUp() override {
        kvtest::GLViewTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        kvOGL::Draw::RegisterImageResConverters();
        ASSERT_EQ(RM::InitResourceManager(0x1F20, "tests"), 0);
        red = kvtest::EncodePNG(10, 6, kvtest::Pixels(10, 6, [](int, int) { return 0xFF0000FFu; }));
        // 20 x 12 pixels, drawn at half: 10 x 6; green with a transparent left column.
        green = kvtest::EncodeWebP(20, 12, kvtest::Pixels(20, 12, [](int x, int) { return x == 0 ? 0u : 0x00C000FFu; }));
        blue = kvtest::EncodePNG(10, 6, kvtest::Pixels(10, 6, [](int, int) { return 0x0000FFFFu; }), false);
        bundle = kvtest::MakePictureBundle(system.DriveC() / "Bundles", "Pictures",
                                           {{"PNG_", 12, red}, {"Webp", 13, green}, {"PNG_", 14, blue}});
        kvtest::WriteBytes(system.DriveC() / "Files" / "blue.png", blue);
        kvtest::WriteBytes(system.DriveC() / "Files" / "green.webp", green);
        kvtest::WriteBytes(system.DriveC() / "Files" / "green.WEBP", green);
    }
    void TearDown() override {
        engine.reset();
        RM::TerminateResourceManager();
        kvtest::GLViewTest::TearDown();
    }
    /// A stream: RURL of the bundle, then for each entry either a DrawImage of an id at
    /// (x, y) or a text block naming a file followed by a DrawImage -100.
    struct Item {
        int id;
        int x, y;
        std::string file;
    };
    Utils::KCStMemObj Stream(const std::vector<Item>& items) {
        Utils::KCStMemObj memory;
        kvGS::KCGraphicStreamWriter w(&memory);
        {
            kvGS::KCStGSStreamStructWriter s(w, kvGS::GSMakeBeginStream(0, 0, kWidth, kHeight, "pictures"));
            w.WriteTextBlock(kvGS::eGSTagResourcesBaseURL, kvtest::WindowsPathOf(bundle));
            for (const Item& item : items) {
                if (!item.file.empty())
                    w.WriteTextBlock(kvGS::eGSTagText, kvtest::WindowsPathOf(system.DriveC() / "Files" / item.file));
                const kvGS::GSDrawImageRecord record{{kvGS::eGSDrawImage, 56}, item.file.empty() ? item.id : -100,
                                                     item.x, item.y, 0, 0, 0, 0, 0, 0, -1, -1, 0};
                w.WriteRecord56(&record);
            }
        }
        return memory;
    }
    int Walk(const std::vector<Item>& items) {
        const Utils::KCStMemObj memory = Stream(items);
        return engine->Walk(memory.GetPtr(), memory.GetPtrSize());
    }
    KCStResContainerGraphicStreamOpenGL* Container() {
        return static_cast<KCStResContainerGraphicStreamOpenGL*>(engine->FindContainer(kvtest::WindowsPathOf(bundle)));
    }

    kvtest::ScopedSystemRoot system;
    std::unique_ptr<PictureEngine> engine = std::make_unique<PictureEngine>();
    fs::path bundle;
    std::string red, green, blue;
};

TEST_F(StreamPictures, PicturesByIdAreMadeOnceLoadedAtFirstUseAndDrawn) {
    ASSERT_EQ(Walk({{12, 2, 2, ""}, {12, 30, 2, ""}, {13, 2, 30, ""}}), 0);
    auto* container = Container();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->GetImageCount(), 2u);
    ASSERT_EQ(engine->drawn.size(), 3u);
    EXPECT_EQ(engine->drawn[0], engine->drawn[1]);  // "ResID: 12" once
    EXPECT_EQ(container->GetRegistry(), nullptr);
    EXPECT_TRUE(engine->drawn[0]->Textures().empty());  // shared textures live in the image
    const kvtest::Frame frame = Swap();
    EXPECT_TRUE(frame.Is(3, 3, 255, 0, 0));
    EXPECT_TRUE(frame.Is(38, 6, 255, 0, 0));
    EXPECT_TRUE(frame.Is(13, 3, 255, 255, 255));   // red is 10 wide
    EXPECT_TRUE(frame.Is(6, 32, 0, 192, 0, 12));   // the WebP at half size: 10 x 6
    EXPECT_TRUE(frame.Is(13, 32, 255, 255, 255));
    EXPECT_TRUE(frame.Is(6, 37, 255, 255, 255));

    // The WebP's sizes are half its pixels; its first column is transparent.
    CKVImage* webp = engine->drawn[2];
    EXPECT_EQ(webp->GetDrawWidth(), 10);
    EXPECT_EQ(webp->GetDrawHeight(), 6);
    EXPECT_EQ(webp->GetDrawSize(), (KCSize2D<int16_t>{10, 6}));
    EXPECT_TRUE(webp->IsTransparentAt({0, 5}));
    EXPECT_FALSE(webp->IsTransparentAt({1, 5}));

    // The same id keeps the picture; another drops it and loads the new one at next use.
    kvOGL::Draw::TexturedImage* loaded = engine->drawn[0]->GetTexturedImage();
    engine->drawn[0]->SetResID(12);
    EXPECT_EQ(engine->drawn[0]->GetTexturedImage(), loaded);
    engine->drawn[0]->SetResID(14);
    EXPECT_EQ(engine->drawn[0]->GetTexturedImage(), nullptr);
    EXPECT_EQ(engine->drawn[0]->GetDrawWidth(), 10);
    EXPECT_EQ(engine->drawn[0]->GetTexturedImage()->GetBitsPerPixel(), 24u);
}

TEST_F(StreamPictures, PicturesByFileOnePerNameAndMissingOnesDrawNothing) {
    ASSERT_EQ(Walk({{0, 2, 2, "blue.png"}, {0, 20, 2, "green.webp"}, {0, 40, 2, "blue.png"}, {99, 2, 20, ""},
                    {0, 20, 20, "green.WEBP"}, {0, 40, 20, "none.png"}}),
              0);
    auto* container = Container();
    EXPECT_EQ(container->GetImageCount(), 5u);
    ASSERT_EQ(engine->drawn.size(), 6u);
    EXPECT_EQ(engine->drawn[0], engine->drawn[2]);
    EXPECT_NE(dynamic_cast<CKVImageFromFile*>(engine->drawn[1]), nullptr);
    const kvtest::Frame frame = Swap();
    EXPECT_TRUE(frame.Is(3, 3, 0, 0, 255));
    EXPECT_TRUE(frame.Is(45, 3, 0, 0, 255));
    EXPECT_TRUE(frame.Is(25, 3, 0, 192, 0, 12));  // a file picture has scale 1: 20 wide
    EXPECT_TRUE(frame.Is(38, 3, 0, 192, 0, 12));
    // id 99 exists nowhere; "green.WEBP" is read as a PNG and fails; none.png is missing.
    EXPECT_EQ(engine->drawn[3]->GetDrawWidth(), 0);
    EXPECT_EQ(engine->drawn[4]->GetDrawWidth(), 0);
    EXPECT_FALSE(engine->drawn[4]->IsTransparentAt({0, 0}));
    EXPECT_EQ(engine->drawn[5]->GetDrawSize(), (KCSize2D<int16_t>{0, 0}));
    for (int y = 20; y < 30; y += 2)
        for (int x = 0; x < kWidth; x += 2) ASSERT_TRUE(frame.Is(x, y, 255, 255, 255)) << x << "," << y;
}

TEST_F(StreamPictures, WithoutSharedTexturesEachPictureKeepsItsOwnList) {
    engine->shareContext = false;
    ASSERT_EQ(Walk({{12, 2, 2, ""}, {13, 20, 2, ""}}), 0);
    auto* container = Container();
    ASSERT_NE(container->GetRegistry(), nullptr);
    EXPECT_EQ(container->GetRegistry()->CountClients(), 2);
    CKVImage* picture = engine->drawn[0];
    ASSERT_EQ(picture->Textures().size(), 2u);
    const GLuint texture = picture->Textures()[1];
    EXPECT_TRUE(glIsTexture(texture));
    EXPECT_TRUE(picture->GetTexturedImage()->GetOwnTextures().empty());
    // The registry releases every client's textures, which drops their pictures too.
    EXPECT_EQ(container->GetRegistry()->ReleaseAllTextures(), 0);
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_TRUE(picture->Textures().empty());
    EXPECT_EQ(picture->GetTexturedImage(), nullptr);
    // A walk that names the container no more deletes it with its pictures.
    Utils::KCStMemObj empty;
    {
        kvGS::KCGraphicStreamWriter w(&empty);
        kvGS::KCStGSStreamStructWriter s(w, kvGS::GSMakeBeginStream(0, 0, 1, 1, "empty"));
    }
    ASSERT_EQ(engine->Walk(empty.GetPtr(), empty.GetPtrSize()), 0);
    EXPECT_EQ(Container(), nullptr);
    // Every reference was released with the pictures: the bundle is closed.
    EXPECT_EQ(RM::GetResContainerUseCount(kvtest::PathOf(bundle)), 0);
}

// Drawers are kept per key while walks use them; one that a walk does not use is freed,
// so new keys every frame do not pile up.
TEST_F(StreamPictures, TextDrawersLiveWhileWalksUseThem) {
    auto walk = [&](const std::vector<uint64_t>& keys) {
        Utils::KCStMemObj memory;
        kvGS::KCGraphicStreamWriter w(&memory);
        {
            kvGS::KCStGSStreamStructWriter s(w, kvGS::GSMakeBeginStream(0, 0, kWidth, kHeight, "texts"));
            w.WriteTextBlock(kvGS::eGSTagResourcesBaseURL, kvtest::WindowsPathOf(bundle));
            for (uint64_t key : keys) {
                const kvGS::GSDrawTextRecord record{{kvGS::eGSDrawText, 24}, key, 0, 0};
                w.WriteRecord24(&record);
            }
        }
        engine->texts.clear();
        return engine->Walk(memory.GetPtr(), memory.GetPtrSize());
    };
    ASSERT_EQ(walk({1, 2, 1}), 0);
    ASSERT_EQ(engine->texts.size(), 3u);
    EXPECT_EQ(engine->texts[0], engine->texts[2]);
    EXPECT_NE(engine->texts[0], engine->texts[1]);
    EXPECT_EQ(Container()->GetTextDrawCount(), 2u);
    kvOGL::Draw::KCTextDraw* first = engine->texts[0];
    ASSERT_EQ(walk({1, 3}), 0);
    EXPECT_EQ(engine->texts[0], first);            // the same drawer in the next walk
    EXPECT_EQ(Container()->GetTextDrawCount(), 2u);  // 2 went, 3 came
    for (uint64_t frame = 10; frame < 40; ++frame) ASSERT_EQ(walk({1, frame}), 0);
    EXPECT_EQ(Container()->GetTextDrawCount(), 2u);
}

TEST_F(StreamPictures, PictureNames) {
    EXPECT_STREQ(kvGS::PictureName(nullptr, 1205).c_str(), "ResID: 1205");
    EXPECT_STREQ(kvGS::PictureName(nullptr, -7).c_str(), "ResID: -7");
    EXPECT_STREQ(kvGS::PictureName(nullptr, -100).c_str(), "");
}

}  // namespace
