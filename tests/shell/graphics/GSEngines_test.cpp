// The two OpenGL engines: golden streams (frames, rotation, ovals, vertices, nested clips,
// colours) drawn by each engine into a headless view, read back and compared with reference
// pictures (checked by eye, kept under references/), with a tolerance for the rasteriser;
// and what each engine does to its matrices, depth, clips and GL objects.
//
// KV_GS_WRITE_REFERENCES=<folder> writes the pictures there instead of comparing them.
#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "shell/graphics/KCGraphicStreamEngineOpenGL.h"
#include "shell/graphics/KCGraphicStreamEngineOpenGL4.h"
#include "shell/graphics/KCGraphicStreamWriter.h"
#include "shell/graphics/ImageResConverters.h"
#include "shell/resources/KCResManager.h"
#include "tests/shell/graphics/GLTestSupport.h"
#include "tests/shell/graphics/PictureTestSupport.h"

#ifndef KV_GS_REFERENCES_DIR
#define KV_GS_REFERENCES_DIR "references"
#endif

namespace {

using namespace KV_NAMESPACE::kvGS;
namespace D = KV_NAMESPACE::kvOGL::Draw;
template <typename T>
using Rect = KV_NAMESPACE::KURect<T>;
using Master = KV_NAMESPACE::kvOGL::Config::KCOpenGLMaster;
using Writer = KCGraphicStreamWriter;

constexpr int kW = 160, kH = 120;

uint32_t Rgba(int r, int g, int b, int a = 255) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
           static_cast<uint32_t>(a) << 24;
}

// ---- pictures ----------------------------------------------------------------------------------------

bool WritePng(const kvtest::Frame& f, const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, f.width, f.height);
    const int stride = cairo_image_surface_get_stride(s);
    uint8_t* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const uint8_t* p = f.At(x, y);
            const uint32_t pixel = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            std::memcpy(data + y * stride + x * 4, &pixel, 4);
        }
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

bool ReadPng(const std::string& path, kvtest::Frame& f) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    f.width = cairo_image_surface_get_width(s);
    f.height = cairo_image_surface_get_height(s);
    f.rgba.assign(static_cast<size_t>(f.width) * f.height * 4, 255);
    const int stride = cairo_image_surface_get_stride(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, data + y * stride + x * 4, 4);
            uint8_t* out = &f.rgba[(static_cast<size_t>(y) * f.width + x) * 4];
            out[0] = (pixel >> 16) & 0xFF;
            out[1] = (pixel >> 8) & 0xFF;
            out[2] = pixel & 0xFF;
        }
    cairo_surface_destroy(s);
    return true;
}

// Pixels whose colour differs by more than 48 in any channel.
int Differing(const kvtest::Frame& a, const kvtest::Frame& b) {
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(a.At(x, y)[c] - b.At(x, y)[c]) > 48) {
                    ++n;
                    break;
                }
    return n;
}

// ---- the fixture -----------------------------------------------------------------------------------

enum class Kind { Fixed, Shader };
const char* Name(Kind k) { return k == Kind::Fixed ? "fixed" : "shader"; }

class EngineTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        if (!kvplat::IsGLAvailable()) GTEST_SKIP() << "no EGL display";
        kvtest::OpenGLView(kW, kH, view, context);
        if (HasFatalFailure()) return;
        if (GetParam() == Kind::Fixed) {
            engine = std::make_unique<KCGraphicStreamEngineOpenGL>(true);
        } else {
            double version = 0;
            Master::GetGLVersion(version);
            if (version < 4.1) GTEST_SKIP() << "OpenGL " << version << " has no GLSL 4.10";
            engine = std::make_unique<KCGraphicStreamEngineOpenGL4>(true);
        }
        engine->SetViewport(Rect<short>(0, 0, kH, kW));
        Clear();
    }
    void TearDown() override {
        engine.reset();
        kvtest::CloseGLView(view, context);
    }
    static void Clear() {
        glClearColor(1, 1, 1, 1);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Writes a stream of the view's size with the body, walks it, answers the frame shown.
    kvtest::Frame Draw(const std::function<void(Writer&)>& body, int* walkResult = nullptr) {
        KCGraphicStreamWriterWithMemory w;
        {
            KCStGSStreamStructWriter stream(w, GSMakeBeginStream(0, 0, kW, kH, "golden"));
            body(w);
        }
        const int result = engine->Walk(w.Memory().GetPtr(), w.Memory().GetPtrSize());
        if (walkResult) *walkResult = result;
        else EXPECT_EQ(result, 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        kvtest::Frame frame;
        EXPECT_EQ(Master::SwapBuffers(context), 0);
        EXPECT_TRUE(kvplat::ReadWindowFrame(context->window, frame.rgba, frame.width, frame.height));
        return frame;
    }
    void Golden(const std::string& name, const kvtest::Frame& frame) {
        const std::string file = std::string(Name(GetParam())) + "-" + name + ".png";
        if (const char* out = std::getenv("KV_GS_WRITE_REFERENCES")) {
            ASSERT_TRUE(WritePng(frame, std::string(out) + "/" + file));
            return;
        }
        kvtest::Frame reference;
        ASSERT_TRUE(ReadPng(std::string(KV_GS_REFERENCES_DIR) + "/" + file, reference)) << file;
        ASSERT_EQ(reference.width, frame.width);
        ASSERT_EQ(reference.height, frame.height);
        // The rasteriser may move edges by a pixel; 1 % of the view is far below any real fault.
        EXPECT_LE(Differing(frame, reference), kW * kH / 100) << file;
    }
    bool IsFixed() const { return GetParam() == Kind::Fixed; }

    kvtest::ModulesRoot root;
    KV_NAMESPACE::PluginViewManager::KCNativeView* view = nullptr;
    KV_NAMESPACE::KCGLContext* context = nullptr;
    std::unique_ptr<KCGraphicStreamEngineBase> engine;
};

// ---- record writers that the writer has no helper for ---------------------------------------------

void Oval(Writer& w, int x, int y, int width, int height, uint32_t color, float thickness, float start = 0,
          float sweep = 360, float rotation = 0, uint32_t segments = 64) {
    GSDrawOvalRecord r{{eGSDrawOval, 48}, sweep, start, thickness, rotation, x, y, width, height, segments, color};
    w.WriteRecord48(&r);
}
void Vertices(Writer& w, uint32_t mode, const std::vector<int16_t>& xy, uint32_t color, float width,
              uint32_t flags = eGSNoAntialias, uint32_t code = eGSDrawVertices) {
    w.WriteDataInline(eGSTagPoint2D, xy.data(), static_cast<int32_t>(xy.size()));
    GSVerticesRecord r{{code, 48}, mode, width, 0xFFFF, 0, flags, color, 0, 0, 1.0f, 1.0f, 1.0f};
    w.WriteRecord48(&r);
}
void Rotate(Writer& w, int angle, int x, int y) {
    GSRotateFrameRecord r{{eGSRotateFrame, 20}, angle, x, y};
    w.WriteRecord20(&r);
}

const uint32_t kRed = Rgba(255, 0, 0), kGreen = Rgba(0, 160, 0), kBlue = Rgba(0, 0, 255), kBlack = Rgba(0, 0, 0);

// ---- golden streams ---------------------------------------------------------------------------------------

TEST_P(EngineTest, GoldenFrames) {
    auto frame = Draw([](Writer& w) {
        w.WriteFillRect(kBlue, {0, 0, 10, 10}, false);  // the view's corner
        KCStGSFrameStructWriter outer(w, 20, 30, 100, 150);
        w.WriteFillRect(kRed, {0, 0, 20, 40}, false);  // at (30, 20)
        {
            KCStGSFrameStructWriter inner(w, 30, 50, 70, 110);
            w.WriteFillRect(kGreen, {0, 0, 20, 20}, false);  // at (80, 50)
        }
        w.WriteFillRect(kBlack, {60, 100, 70, 110}, false);  // after the inner frame: at (130, 80)
    });
    EXPECT_TRUE(frame.Is(5, 5, 0, 0, 255));
    EXPECT_TRUE(frame.Is(45, 30, 255, 0, 0));
    EXPECT_TRUE(frame.Is(90, 60, 0, 160, 0));
    EXPECT_TRUE(frame.Is(135, 85, 0, 0, 0));
    EXPECT_TRUE(frame.Is(75, 75, 255, 255, 255));
    Golden("frames", frame);
}

TEST_P(EngineTest, GoldenScaledFrames) {
    engine->SetScale(2.0);
    auto frame = Draw([](Writer& w) {
        KCStGSFrameStructWriter f(w, 10, 20, 50, 70);
        w.WriteFillRect(kRed, {0, 0, 10, 10}, false);  // (40, 20) to (60, 40) on the view
        Vertices(w, eGSLineStrip, {0, 20, 30, 20, 30, 40}, kBlue, 2);
    });
    EXPECT_TRUE(frame.Is(50, 30, 255, 0, 0));
    EXPECT_TRUE(frame.Is(38, 30, 255, 255, 255));
    EXPECT_TRUE(frame.Is(62, 30, 255, 255, 255));
    Golden("scaled", frame);
}

TEST_P(EngineTest, GoldenRotation) {
    auto frame = Draw([](Writer& w) {
        {
            KCStGSFrameStructWriter f(w, 60, 80, 120, 160);
            Rotate(w, 90, 0, 0);
            // Turned a quarter clockwise about (80, 60): x grows downwards, y to the left.
            w.WriteFillRect(kRed, {0, 0, 10, 40}, false);
        }
        w.WriteFillRect(kBlue, {100, 100, 110, 110}, false);  // after the frame: not rotated
    });
    EXPECT_TRUE(frame.Is(75, 80, 255, 0, 0));
    EXPECT_TRUE(frame.Is(95, 65, 255, 255, 255));  // where it would be unrotated
    EXPECT_TRUE(frame.Is(105, 105, 0, 0, 255));
    Golden("rotation", frame);
}

TEST_P(EngineTest, GoldenOvals) {
    auto frame = Draw([](Writer& w) {
        Oval(w, 10, 10, 60, 40, kRed, 0);
        Oval(w, 90, 10, 60, 60, kBlue, 0, 0, 90);  // a quarter pie, top right
        Oval(w, 10, 60, 60, 50, kGreen, 2);
        Oval(w, 90, 80, 60, 30, Rgba(0, 0, 0, 128), 0, 0, 360, 90);  // turned, half transparent
    });
    EXPECT_TRUE(frame.Is(40, 30, 255, 0, 0));
    EXPECT_TRUE(frame.Is(12, 12, 255, 255, 255));  // outside the ellipse's corner
    EXPECT_TRUE(frame.Is(130, 30, 0, 0, 255));      // inside the quarter
    EXPECT_TRUE(frame.Is(110, 50, 255, 255, 255));  // the quarter opposite
    Golden("ovals", frame);
}

TEST_P(EngineTest, GoldenVertices) {
    auto frame = Draw([](Writer& w) {
        Vertices(w, eGSLineStrip, {10, 10, 70, 10, 70, 40}, kBlack, 3);
        Vertices(w, eGSStraightLines, {10, 50, 70, 50, 10, 60, 70, 60}, kBlue, 2);
        Vertices(w, eGSPolygon, {90, 10, 150, 10, 120, 50}, kRed, 1);
        Vertices(w, eGSTriangleFan, {90, 60, 150, 60, 150, 110, 90, 110}, kGreen, 1);
        Vertices(w, eGSPoints, {20, 90, 40, 90, 60, 90}, kBlack, 6);
        // Colours per vertex: a triangle strip blue at the left, red at the right.
        const uint8_t colours[16] = {0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255};
        w.WriteDataInline(eGSTagRGBAColor, colours, 16);
        Vertices(w, eGSTriangleStrip, {10, 100, 10, 115, 70, 100, 70, 115}, kBlack, 1,
                 eGSNoAntialias | eGSColorsInData);
    });
    EXPECT_TRUE(frame.Is(40, 10, 0, 0, 0, 40));
    EXPECT_TRUE(frame.Is(120, 20, 255, 0, 0));
    EXPECT_TRUE(frame.Is(120, 85, 0, 160, 0));
    EXPECT_TRUE(frame.Is(40, 90, 0, 0, 0, 40));
    EXPECT_LT(frame.At(12, 108)[0], 40);  // blue end of the strip
    EXPECT_GT(frame.At(68, 108)[0], 200);  // red end
    Golden("vertices", frame);
}

TEST_P(EngineTest, GoldenNestedClips) {
    auto frame = Draw([](Writer& w) {
        // Left: two clip rectangles that overlap in (40..60, 30..50), two that do not meet.
        {
            KCStGSFrameStructWriter a(w, 0, 0, 120, 80);
            w.WriteClipRect({20, 20, 50, 60});
            KCStGSFrameStructWriter b(w, 0, 0, 120, 80);
            w.WriteClipRect({30, 40, 70, 70});
            w.WriteFillRect(kRed, {0, 0, 120, 80}, false);
            KCStGSFrameStructWriter c(w, 0, 0, 120, 80);
            w.WriteClipRect({80, 0, 100, 20});  // outside the outer two: nothing
            w.WriteFillRect(kBlack, {0, 0, 120, 80}, false);
        }
        // Right: a triangle clip with a rectangle list inside it; the fill shows only where
        // both allow, and after the inner frame the triangle clips alone again.
        KCStGSFrameStructWriter outer(w, 0, 80, 120, 160);
        Vertices(w, eGSPolygon, {0, 0, 80, 0, 0, 80}, kBlack, 1, eGSNoAntialias, eGSClipVertices);
        {
            KCStGSFrameStructWriter inner(w, 0, 0, 120, 80);
            const Rect<short> rects[2] = {{0, 80, 40, 160}, {60, 80, 120, 100}};
            w.WriteClipRects(rects, {80, 0});
            w.WriteFillRect(kBlue, {0, 0, 120, 80}, false);
        }
        w.WriteFillRect(kGreen, {100, 60, 120, 80}, false);  // outside the triangle: nothing
        w.WriteFillRect(kGreen, {50, 10, 60, 20}, false);    // inside it
    });
    EXPECT_TRUE(frame.Is(50, 40, 255, 0, 0));        // in both rectangles
    EXPECT_TRUE(frame.Is(25, 25, 255, 255, 255));    // in the outer only
    EXPECT_TRUE(frame.Is(65, 60, 255, 255, 255));    // in the inner only
    EXPECT_TRUE(frame.Is(10, 90, 255, 255, 255));    // the third one draws nothing
    EXPECT_TRUE(frame.Is(90, 10, 0, 0, 255));        // triangle and first rectangle
    EXPECT_TRUE(frame.Is(150, 10, 255, 255, 255));   // rectangle, outside the triangle
    EXPECT_TRUE(frame.Is(85, 65, 0, 0, 255));        // triangle and second rectangle
    EXPECT_TRUE(frame.Is(95, 45, 255, 255, 255));    // triangle, no rectangle
    EXPECT_TRUE(frame.Is(95, 55, 0, 160, 0));        // the triangle alone after the inner frame
    EXPECT_TRUE(frame.Is(150, 110, 255, 255, 255));  // outside the triangle
    Golden("clips", frame);
    // A later walk starts without any clip.
    auto next = Draw([](Writer& w) { w.WriteFillRect(kRed, {0, 0, kH, kW}, false); });
    EXPECT_TRUE(next.Is(150, 110, 255, 0, 0));
}

TEST_P(EngineTest, GoldenColours) {
    auto frame = Draw([](Writer& w) {
        w.WriteFillRect(kBlue, {10, 10, 110, 70}, false);
        w.WriteFillRect(Rgba(255, 0, 0, 128), {30, 40, 90, 120}, false);  // half over the blue
        w.WriteInvertRect({60, 90, 110, 150});                              // inverts what is there
    });
    EXPECT_TRUE(frame.Is(20, 20, 0, 0, 255));
    EXPECT_TRUE(frame.Is(55, 40, 128, 0, 127, 6));   // red over blue
    EXPECT_TRUE(frame.Is(100, 40, 255, 127, 127, 6));  // red over white
    EXPECT_TRUE(frame.Is(140, 100, 0, 0, 0));        // white inverted
    EXPECT_TRUE(frame.Is(100, 70, 0, 128, 128, 6));  // red over white, inverted
    Golden("colours", frame);
}

TEST_P(EngineTest, GoldenPicturesAndText) {
    KV_NAMESPACE::kvOGL::Draw::RegisterImageResConverters();
    ASSERT_EQ(KV_NAMESPACE::RM::InitResourceManager(0x1F20, "tests"), 0);
    // 16 x 8: red left half, blue right half; 10 x 6 opaque green.
    const std::string halves = kvtest::EncodePNG(
        16, 8, kvtest::Pixels(16, 8, [](int x, int) { return x < 8 ? 0xFF0000FFu : 0x0000FFFFu; }));
    const std::string green = kvtest::EncodePNG(10, 6, kvtest::Pixels(10, 6, [](int, int) { return 0x00A000FFu; }));
    const auto bundle = kvtest::MakePictureBundle(root.DriveC() / "Bundles", "Pictures",
                                                  {{"PNG_", 12, halves}, {"PNG_", 14, green}});
    int result = 0;
    auto frame = Draw(
        [&](Writer& w) {
            w.WriteTextBlock(eGSTagResourcesBaseURL, kvtest::WindowsPathOf(bundle));
            w.WriteImageAt(12, {10, 110}, 0);                                   // (10, 110), own size
            w.WriteImageInRect(12, {10, 40, 26, 72}, 0);                         // stretched to 32 x 16
            w.WriteImageAtClipped(12, {90, 110}, {110, 90, 118, 98}, 0);         // the red half only
            GSDrawImageRecord faded{{eGSDrawImage, 56}, 14, 10, 40, 40, 24, 0, 0, 0, 0, 128, -1, 0};
            w.WriteRecord56(&faded);                                             // half transparent
            w.WriteFont("DejaVu Sans", 14, kBlack, 0);
            KCStGSFrameStructWriter f(w, 70, 10, 100, 150);
            w.WriteText("Gain", 1, eGSAlignHCenter, eGSAlignVCenter);
        },
        &result);
    EXPECT_TRUE(frame.Is(14, 114, 255, 0, 0));
    EXPECT_TRUE(frame.Is(22, 114, 0, 0, 255));
    EXPECT_TRUE(frame.Is(50, 18, 255, 0, 0));    // stretched: the red half is 16 wide
    EXPECT_TRUE(frame.Is(66, 18, 0, 0, 255));
    EXPECT_TRUE(frame.Is(94, 114, 255, 0, 0));
    EXPECT_TRUE(frame.Is(102, 114, 255, 255, 255));  // clipped away
    EXPECT_TRUE(frame.Is(30, 50, 127, 207, 127, 8)); // green at alpha 128 over white
    int ink = 0;  // the text's dark pixels in its box
    for (int y = 70; y < 100; ++y)
        for (int x = 10; x < 150; ++x) ink += frame.At(x, y)[0] < 128;
    EXPECT_GT(ink, 20);
    Golden("pictures", frame);
    engine.reset();  // its containers go before the resource manager
    KV_NAMESPACE::RM::TerminateResourceManager();
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineTest, ::testing::Values(Kind::Fixed, Kind::Shader),
                         [](const auto& info) { return std::string(Name(info.param)); });

// ---- what each engine does to its own state ------------------------------------------------------------

// A recording of the model-view matrix at a callback record.
struct MatrixProbe {
    std::vector<std::array<float, 16>> seen;
    static int Record(void* self, const void*) {
        std::array<float, 16> m{};
        D::GetModelViewMatrix(m.data());
        static_cast<MatrixProbe*>(self)->seen.push_back(m);
        return 0;
    }
    void Write(Writer& w) {
        GSCallbackRecord r{{eGSDrawCallback, 24}, reinterpret_cast<uint64_t>(&MatrixProbe::Record),
                           reinterpret_cast<uint64_t>(this)};
        w.WriteRecord24(&r);
    }
};

class FixedEngineTest : public EngineTest {};

TEST_P(FixedEngineTest, FramesAndRotationsMoveTheModelViewAndGiveItBack) {
    engine->SetScale(2.0);
    MatrixProbe probe;
    Draw([&](Writer& w) {
        probe.Write(w);
        {
            KCStGSFrameStructWriter f(w, 20, 10, 60, 50);  // at (10, 20)
            probe.Write(w);
            KCStGSFrameStructWriter g(w, 5, 5, 30, 30);
            Rotate(w, 30, 4, 6);
            probe.Write(w);
        }
        probe.Write(w);
    });
    ASSERT_EQ(probe.seen.size(), 4u);
    EXPECT_FLOAT_EQ(probe.seen[1][12] - probe.seen[0][12], 20.0f);
    EXPECT_FLOAT_EQ(probe.seen[1][13] - probe.seen[0][13], 40.0f);
    EXPECT_NEAR(probe.seen[2][0], std::cos(30 * M_PI / 180), 1e-5);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(probe.seen[3][i], probe.seen[0][i], 1e-4) << i;
}

INSTANTIATE_TEST_SUITE_P(Engines, FixedEngineTest, ::testing::Values(Kind::Fixed),
                         [](const auto& info) { return std::string(Name(info.param)); });

class ShaderEngineTest : public EngineTest {
protected:
    KCGraphicStreamEngineOpenGL4& Shader() { return static_cast<KCGraphicStreamEngineOpenGL4&>(*engine); }
};

// The engine's matrix seen from a callback record.
struct TransformProbe {
    KCGraphicStreamEngineOpenGL4* engine = nullptr;
    std::vector<GSMatrix4> seen;
    std::vector<float> depth;
    static int Record(void* self, const void*) {
        auto* p = static_cast<TransformProbe*>(self);
        p->seen.push_back(p->engine->GetTransformation());
        p->depth.push_back(p->engine->GetDepth());
        return 0;
    }
    void Write(Writer& w) {
        GSCallbackRecord r{{eGSDrawCallback, 24}, reinterpret_cast<uint64_t>(&TransformProbe::Record),
                           reinterpret_cast<uint64_t>(this)};
        w.WriteRecord24(&r);
    }
};

TEST_P(ShaderEngineTest, FramesTranslateAndEndFramesRestoreExactly) {
    TransformProbe probe{&Shader(), {}, {}};
    Draw([&](Writer& w) {
        probe.Write(w);
        {
            KCStGSFrameStructWriter f(w, 20, 10, 60, 50);
            probe.Write(w);
            KCStGSFrameStructWriter g(w, 5, 5, 30, 30);
            Rotate(w, 45, 3, 3);
            probe.Write(w);
        }
        probe.Write(w);
    });
    ASSERT_EQ(probe.seen.size(), 4u);
    EXPECT_FLOAT_EQ(probe.seen[1][12] - probe.seen[0][12], 10.0f);
    EXPECT_FLOAT_EQ(probe.seen[1][13] - probe.seen[0][13], 20.0f);
    EXPECT_GT(probe.seen[1][14], probe.seen[0][14]);  // each frame lies above the one before
    EXPECT_EQ(probe.seen[3], probe.seen[0]);          // rotation included
}

TEST_P(ShaderEngineTest, ProjectionIsSetOncePerViewport) {
    Draw([](Writer& w) { w.WriteFillRect(kRed, {0, 0, 10, 10}, false); });
    Draw([](Writer& w) { w.WriteFillRect(kRed, {0, 0, 10, 10}, false); });
    EXPECT_EQ(Shader().GetProjectionUpdates(), 1u);
    glViewport(0, 0, kW / 2, kH / 2);
    Draw([](Writer& w) { w.WriteFillRect(kRed, {0, 0, 10, 10}, false); });
    EXPECT_EQ(Shader().GetProjectionUpdates(), 2u);
    EXPECT_FLOAT_EQ(Shader().GetProjection()[0], 2.0f / (kW / 2));
}

TEST_P(ShaderEngineTest, DepthStaysBoundedAndEveryFrameDraws) {
    // 12,000 frames with a picture each in one stream: depth grows by a step for each and
    // stops below the far plane, so what comes last still draws.
    TransformProbe probe{&Shader(), {}, {}};
    int result = 0;
    auto frame = Draw(
        [&](Writer& w) {
            for (int i = 0; i < 12000; ++i) {
                KCStGSFrameStructWriter f(w, 0, 0, kH, kW);
                w.WriteImageAt(i, {0, 0}, 0);  // no picture: -3000, depth still moves
            }
            KCStGSFrameStructWriter f(w, 0, 0, kH, kW);
            probe.Write(w);
            w.WriteFillRect(kGreen, {50, 50, 70, 70}, false);
        },
        &result);
    ASSERT_EQ(probe.depth.size(), 1u);
    EXPECT_LE(probe.depth[0], KCGraphicStreamEngineOpenGL4::kMaxDepth);
    EXPECT_LE(probe.seen[0][14], KCGraphicStreamEngineOpenGL4::kMaxDepth);
    EXPECT_TRUE(frame.Is(60, 60, 0, 160, 0));
}

TEST_P(ShaderEngineTest, WhatIsSentForLinesAndOvals) {
    struct Case {
        const char* name;
        std::function<void(Writer&)> write;
        GLsizei sent;
    } cases[] = {
        {"4 straight-line vertices", [](Writer& w) { Vertices(w, eGSStraightLines, {0, 0, 10, 0, 0, 5, 10, 5}, kBlack, 1); }, 8},
        {"line strip of 3", [](Writer& w) { Vertices(w, eGSLineStrip, {0, 0, 10, 0, 10, 10}, kBlack, 1); }, 5},
        {"line strip of 1", [](Writer& w) { Vertices(w, eGSLineStrip, {0, 0}, kBlack, 1); }, 0},
        {"polygon of 3", [](Writer& w) { Vertices(w, eGSPolygon, {0, 0, 10, 0, 10, 10}, kBlack, 1); }, 3},
        {"oval of 16 segments", [](Writer& w) { Oval(w, 0, 0, 20, 20, kBlack, 0, 0, 360, 0, 16); }, 18},
    };
    for (const Case& c : cases) {
        Draw(c.write);
        EXPECT_EQ(Shader().GetLastVertexCount(), c.sent) << c.name;
    }
}

TEST_P(ShaderEngineTest, AWholeOutlineClosesWithoutAFlatSpot) {
    // An 8-segment ellipse is an octagon with a corner straight up; a missing segment would
    // cut the corner before the start flat.
    auto frame = Draw([](Writer& w) { Oval(w, 40, 20, 80, 80, kBlack, 0, 0, 360, 0, 8); });
    const int top = 20, cx = 80;
    // Symmetric about the vertical axis, corners at the top, left, bottom and right.
    EXPECT_TRUE(frame.Is(cx, top + 3, 0, 0, 0, 40));
    EXPECT_TRUE(frame.Is(cx - 20, top + 10, 0, 0, 0, 40));
    EXPECT_TRUE(frame.Is(cx + 20, top + 10, 0, 0, 0, 40));
    EXPECT_TRUE(frame.Is(cx - 36, 60, 0, 0, 0, 40));
    EXPECT_TRUE(frame.Is(cx + 36, 60, 0, 0, 0, 40));
}

TEST_P(ShaderEngineTest, TexturedQuadShowsTheVisiblePart) {
    // A 2 x 1 texture, red left, blue right, drawn over (20..60, 20..60) seen through its right half.
    const uint8_t texels[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GLuint texture2 = texture;
    auto frame = Draw([](Writer&) {});
    Clear();
    Shader().SetUpView();
    Shader().DrawTexturedQuad(texture2, {20, 20, 60, 60}, {0, 40, 100, 100}, false);
    Shader().DrawTexturedQuad(texture2, {70, 20, 110, 60}, {70, 20, 110, 60}, false);
    Shader().DrawTexturedQuad(texture2, {0, 0, 0, 0}, {0, 0, 10, 10}, false);  // empty: nothing
    kvtest::Frame shown;
    EXPECT_EQ(Master::SwapBuffers(context), 0);
    EXPECT_TRUE(kvplat::ReadWindowFrame(context->window, shown.rgba, shown.width, shown.height));
    EXPECT_TRUE(shown.Is(30, 40, 255, 255, 255));  // the hidden left half
    EXPECT_TRUE(shown.Is(50, 40, 0, 0, 255));
    EXPECT_TRUE(shown.Is(25, 90, 255, 0, 0));
    EXPECT_TRUE(shown.Is(55, 90, 0, 0, 255));
    glDeleteTextures(1, &texture);
    (void)frame;
}

TEST_P(ShaderEngineTest, DeletesItsBuffersVertexArrayAndPrograms) {
    GLint program = 0;
    Draw([](Writer& w) { Vertices(w, eGSPolygon, {0, 0, 10, 0, 10, 10}, kBlack, 1); });
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    ASSERT_NE(program, 0);
    GLint vao = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    ASSERT_NE(vao, 0);
    glUseProgram(0);
    engine.reset();
    // Deleted, or at least flagged for deletion where the driver keeps the name a while.
    GLint deleteStatus = GL_TRUE;
    if (glIsProgram(static_cast<GLuint>(program)))
        glGetProgramiv(static_cast<GLuint>(program), GL_DELETE_STATUS, &deleteStatus);
    EXPECT_EQ(deleteStatus, GL_TRUE);
    EXPECT_FALSE(glIsVertexArray(static_cast<GLuint>(vao)));
}

INSTANTIATE_TEST_SUITE_P(Engines, ShaderEngineTest, ::testing::Values(Kind::Shader),
                         [](const auto& info) { return std::string(Name(info.param)); });

}  // namespace
