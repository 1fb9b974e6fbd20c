// The drawing toolkit: the vertex array's stores, chunks and errors, the ellipse builder,
// and the free functions drawn, read back and compared with the same shapes drawn by
// Cairo (without antialiasing; edge pixels may differ by the rasterisers' rules).
#include "shell/graphics/OGLDraw.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "foundation/KTErrCodes.h"
#include "tests/shell/graphics/GLTestSupport.h"

namespace {

namespace D = KV_NAMESPACE::kvOGL::Draw;
// Shorthand for the toolkit's rectangle template, so the texture tests below can pass both a float
// and an int rectangle to DrawTextureToRect.
template <typename T>
using Rect = KV_NAMESPACE::KURect<T>;

// A Cairo picture of the view's size on white, drawn in black by the given function.
kvtest::Frame CairoReference(int w, int h, const std::function<void(cairo_t*)>& draw) {
    // CAIRO_FORMAT_RGB24 keeps each pixel in a native-endian 32-bit word, with red in bits 16–23,
    // green in 8–15, blue in 0–7 and the top byte unused, which is why the loop below unpacks by
    // shifts.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    // With antialiasing off, every reference pixel is either fully black or fully white, as the GL
    // drawing is, so Compare's dark test counts only pixels that really lie on different sides of
    // an edge.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    draw(cr);
    // Drawing is finished and the context released first; the flush then makes sure all pending
    // drawing is in memory before the pixel data is read directly.
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    kvtest::Frame frame;
    frame.width = w;
    frame.height = h;
    // The size is computed in size_t so that w * h * 4 cannot overflow int.
    frame.rgba.resize(static_cast<size_t>(w) * h * 4);
    // Cairo may pad each row, so rows are addressed by the surface's stride and not by w * 4.
    const int stride = cairo_image_surface_get_stride(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t pixel;
            // memcpy reads the 4-byte word without an aligned-pointer cast, and in native byte
            // order, which is how Cairo stores the pixel.
            std::memcpy(&pixel, data + y * stride + x * 4, 4);
            uint8_t* out = &frame.rgba[(static_cast<size_t>(y) * w + x) * 4];
            // For example, a black pixel 0x00000000 becomes 0, 0, 0, and a white one 0x00FFFFFF
            // becomes 255, 255, 255.
            out[0] = (pixel >> 16) & 0xFF;
            out[1] = (pixel >> 8) & 0xFF;
            out[2] = pixel & 0xFF;
            // The top byte of an RGB24 pixel is undefined, so alpha is set to opaque instead of
            // being copied.
            out[3] = 255;
        }
    }
    // The data pointer is invalid after this call, so the surface is destroyed only once every
    // pixel has been copied.
    cairo_surface_destroy(surface);
    return frame;
}

// Pixels whose darkness differs, and the pixels that are dark in the reference.
struct Difference {
    // differing counts pixels dark in exactly one of the two frames; dark counts pixels that are
    // dark in the reference frame, the second argument.
    int differing = 0, dark = 0;
};
// Walks a's width and height, so b must be at least as large; only the red channel is tested,
// which is enough for black shapes on white (0 is dark, 255 is not).
Difference Compare(const kvtest::Frame& a, const kvtest::Frame& b) {
    Difference d;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const bool darkA = a.At(x, y)[0] < 128, darkB = b.At(x, y)[0] < 128;
            // A bool adds 1 when true and 0 when false.
            d.differing += darkA != darkB;
            d.dark += darkB;
        }
    }
    return d;
}

// The tests use GLViewTest's view size, kWidth and kHeight, and its Swap, which returns the frame
// just drawn.
class OGLDrawTest : public kvtest::GLViewTest {};

// Each case draws a shape with the toolkit and the same shape with Cairo, then compares the two
// pictures pixel by pixel.
TEST_F(OGLDrawTest, ShapesMatchCairosPictures) {
    const int w = kWidth, h = kHeight;
    struct Case {
        const char* name;
        std::function<void()> gl;
        std::function<void(cairo_t*)> cairo;
    } cases[] = {
        {"rectangle", [] { D::FillRect({5, 10, 30, 50}); },
         [](cairo_t* cr) {
             // FillRect's fields work as top, left, bottom, right: {5, 10, 30, 50} is x from 10 to
             // 50 and y from 5 to 30, which is Cairo's x 10, y 5, width 40, height 25.
             cairo_rectangle(cr, 10, 5, 40, 25);
             cairo_fill(cr);
         }},
        {"float rectangles",
         [] {
             // Taken in the same order, {2.5, 2.5, 12.5, 20.5} gives width 20.5 − 2.5 = 18 and
             // height 12.5 − 2.5 = 10, and {20, 30, 40, 60} gives x 30, y 20, width 30, height 20.
             D::FillRects({{2.5f, 2.5f, 12.5f, 20.5f}, {20, 30, 40, 60}});
         },
         [](cairo_t* cr) {
             cairo_rectangle(cr, 2.5, 2.5, 18, 10);
             cairo_rectangle(cr, 30, 20, 30, 20);
             cairo_fill(cr);
         }},
        {"polygon",
         [] {
             // Short2 points are x, y pairs, so Cairo is given the same three coordinates.
             const D::Short2 points[] = {{5, 40}, {30, 5}, {60, 44}};
             D::FillPolygon(points, 3);
         },
         [](cairo_t* cr) {
             cairo_move_to(cr, 5, 40);
             cairo_line_to(cr, 30, 5);
             cairo_line_to(cr, 60, 44);
             cairo_close_path(cr);
             cairo_fill(cr);
         }},
        {"ellipse",
         [] {
             D::VertexArray array;
             array.SetLineWidth(0);
             // The rectangle {4, 8, 44, 56} has its centre at (32, 24), a horizontal radius of (56
             // − 8) / 2 = 24 and a vertical one of (44 − 4) / 2 = 20, matching the reference's
             // translate and scale; 128 rim points make the outline close to Cairo's curve.
             EXPECT_EQ(array.DrawEllipse({4, 8, 44, 56}, 128, 0, 360, 0), 0);
         },
         [](cairo_t* cr) {
             // The arc is added while the unit circle is scaled, and the path stays in device
             // coordinates, so restoring before the fill keeps the ellipse.
             cairo_save(cr);
             cairo_translate(cr, 32, 24);
             cairo_scale(cr, 24, 20);
             cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
             cairo_restore(cr);
             cairo_fill(cr);
         }},
        {"pie from 90 degrees, sweeping 180",
         [] {
             D::VertexArray array;
             array.SetLineWidth(0);
             // {4, 12, 44, 52} is a circle of radius 20 around (32, 24); starting at 90 degrees
             // (right) and sweeping 180 clockwise, it ends at 270 (left), passing through the
             // bottom.
             EXPECT_EQ(array.DrawEllipse({4, 12, 44, 52}, 96, 90, 180, 0), 0);
         },
         [](cairo_t* cr) {
             // 0 degrees is up and angles run clockwise: 90 is right, 270 is left.
             cairo_move_to(cr, 32, 24);
             // With y pointing down, Cairo's angles grow clockwise on screen, so 0 to π also runs
             // from right to left through the bottom.
             cairo_arc(cr, 32, 24, 20, 0, M_PI);
             cairo_close_path(cr);
             cairo_fill(cr);
         }},
        {"stencil clip inside a rectangle",
         [] {
             // The clip {10, 10, 30, 40} covers x 10–40 and y 10–30; the fill covers x 0–25 and y
             // 0–48, and their overlap, x 10–25 and y 10–30, is the reference's 15 by 20
             // rectangle.
             D::SetStencilClipToRect({10, 10, 30, 40});
             D::FillRect({0, 0, 48, 25});
             D::EndStencilClip();
         },
         [](cairo_t* cr) {
             cairo_rectangle(cr, 10, 10, 15, 20);
             cairo_fill(cr);
         }},
        {"stencil clip outside marked shapes",
         [] {
             // The first fill marks x 10–40 and y 10–30 in the stencil; the reference shows that
             // after mode 1, the second fill (x 0–25, y 0–48) lands only outside the mark: a band
             // above, a band below and a strip to its left.
             D::BeginStencilClip();
             D::FillRect({10, 10, 30, 40});
             D::SetStencilClipMode(1);
             D::FillRect({0, 0, 48, 25});
             D::EndStencilClip();
         },
         [](cairo_t* cr) {
             cairo_rectangle(cr, 0, 0, 25, 10);
             cairo_rectangle(cr, 0, 30, 25, 18);
             cairo_rectangle(cr, 0, 10, 10, 20);
             cairo_fill(cr);
         }},
        {"scissor moved by its offset",
         [] {
             // The reference shows the scissor (x 10–30, y 10–20) moved 20 to the right and 5
             // down, so the offsets pair with top and left, as in the rectangles.
             D::BeginScissor({10, 10, 20, 30}, 5, 20);
             D::FillRect({0, 0, 48, 64});
             D::EndScissor();
         },
         [](cairo_t* cr) {
             cairo_rectangle(cr, 30, 15, 20, 10);
             cairo_fill(cr);
         }},
    };
    // Every case starts from a cleared view and black, so no case sees what the one before it
    // drew.
    for (const auto& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        D::SetColor(0.0f, 0.0f, 0.0f);
        c.gl();
        // Any GL error raised by a case is reported under that case's name.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.name;
        const kvtest::Frame frame = Swap();
        const kvtest::Frame reference = CairoReference(w, h, c.cairo);
        const Difference d = Compare(frame, reference);
        // A floor of 50 dark pixels stops an empty picture from passing; a 40 by 25 rectangle has
        // 1000, which allows at most 104 differing pixels.
        EXPECT_GT(d.dark, 50) << c.name;
        // Only edge pixels may differ: far fewer than the shape has.
        EXPECT_LE(d.differing, d.dark / 10 + 4) << c.name << ": " << d.differing << " of " << d.dark;
    }
}

TEST_F(OGLDrawTest, ChunksOverlapByOneVertexSoStripsStayJoined) {
    // 70000 vertices: chunks begin at 0, 32766 and 65532. The strip jumps right between
    // vertices 32766 and 32767 and down between 65532 and 65533: both jumps are drawn only
    // when each chunk begins with the previous chunk's last vertex.
    std::vector<D::Float2> points(70000);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = i <= 32766 ? D::Float2{10.5f, 10.5f} : i <= 65532 ? D::Float2{50.5f, 10.5f} : D::Float2{50.5f, 40.5f};
    D::VertexArray array;
    array.SetVertices(points.data(), points.size(), true);
    // One colour per vertex; the next test shows that a colour array shorter than the vertex list
    // fails to draw.
    array.AddColor(0, 0, 0, 255, points.size());
    ASSERT_EQ(array.DrawLineStrip(), 0);
    const kvtest::Frame frame = Swap();
    // (30, 10) lies on the jump to the right and (50, 25) on the jump down; (30, 25) lies on
    // neither line and must stay white.
    EXPECT_TRUE(frame.Is(30, 10, 0, 0, 0));
    EXPECT_TRUE(frame.Is(50, 25, 0, 0, 0));
    EXPECT_TRUE(frame.Is(30, 25, 255, 255, 255));
}

// Nine colours for ten points fail with eGMNoColors and draw nothing; ten red colours draw red; no
// colours draw in the current blue, so red is 0.
TEST_F(OGLDrawTest, ColoursMustCoverEveryVertex) {
    std::vector<D::Short2> points;
    // The points lie at x = 5, 10, …, 50 on row 20, so (10, 20) is the second point.
    for (int16_t i = 0; i < 10; ++i) points.push_back({static_cast<int16_t>(5 + i * 5), 20});
    struct Case {
        size_t colours;  // RGBA colours (red) given, or none
        int result;
        bool drawn;
        uint8_t r;
    } cases[] = {{9, eGMNoColors, false, 0}, {10, 0, true, 255}, {0, 0, true, 0}};
    for (const auto& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        D::SetColor(0, 0, 255, 255);  // the current colour, used without a colour array
        D::VertexArray array;
        array.AddVertices(points).SetLineWidth(3);  // points 3 pixels wide
        if (c.colours) array.AddColor(255, 0, 0, 255, c.colours);
        EXPECT_EQ(array.DrawPoints(), c.result);
        const kvtest::Frame frame = Swap();
        // A drawn point makes (10, 20) anything but white.
        EXPECT_EQ(!frame.Is(10, 20, 255, 255, 255), c.drawn) << c.colours;
        if (c.drawn) {
            EXPECT_EQ(frame.At(10, 20)[0], c.r) << c.colours;
        }
        // The array keeps its data: with the missing colour it draws.
        if (c.result == eGMNoColors) {
            // One more colour brings the count to ten, one per vertex, so the same array now
            // draws.
            array.AddColor(255, 0, 0, 255, 1);
            EXPECT_EQ(array.DrawPoints(), 0);
        }
    }
    // Drawing with no vertices returns 0, both for a new array and for one that was emptied by
    // Clear.
    D::VertexArray empty;
    EXPECT_EQ(empty.Draw(GL_POINTS), 0);
    empty.AddVertex(1.0f, 2.0f).Clear();
    EXPECT_EQ(empty.Draw(GL_LINES), 0);
}

// While an array is empty it reports compatibility with 3-float vertices; once 16-bit vertices are
// added, it no longer matches 2 floats.
TEST_F(OGLDrawTest, StateOfNewAndClearedArrays) {
    D::VertexArray array;
    EXPECT_EQ(array.GetCurrentColor()[3], 255);
    EXPECT_EQ(array.GetStipplePattern(), 0xFFFF);
    EXPECT_TRUE(array.IsCompatible(GL_FLOAT, 3));
    array.AddVertex(int16_t{1}, int16_t{2}).AddVertex(int16_t{3}, int16_t{4});
    // Each vertex is two int16 values, 4 bytes, so two vertices fill 8 bytes.
    EXPECT_EQ(array.GetVertexStride(), 4u);
    EXPECT_EQ(array.GetByteSize(), 8u);
    EXPECT_FALSE(array.IsCompatible(GL_FLOAT, 2));
    // After the draw, GL's line width, stipple pattern and repeat are at their defaults and
    // stippling is off.
    ASSERT_EQ(array.DrawLines(), 0);
    GLfloat width = 0;
    GLint pattern = 0, repeat = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &pattern);
    glGetIntegerv(GL_LINE_STIPPLE_REPEAT, &repeat);
    EXPECT_EQ(width, 1.0f);
    EXPECT_EQ(pattern, 0xFFFF);
    EXPECT_EQ(repeat, 1);
    EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));

    // AddColor's last argument is a count: two colours are added here, one for each vertex.
    array.SetColor(1, 2, 3, 4).SetStipplePattern(0x0F0F).SetLineWidth(5).AddColor(9, 9, 9, 2);
    D::VertexArray copy(array);
    // Clear empties the vertices and colours and puts the line width back to 1, but the stipple
    // pattern and the current colour stay as they were set.
    array.Clear();
    EXPECT_EQ(array.GetVertexCount(), 0u);
    EXPECT_EQ(array.GetColorCount(), 0u);
    EXPECT_EQ(array.GetLineWidth(), 1.0f);
    EXPECT_EQ(array.GetStipplePattern(), 0x0F0F);
    EXPECT_EQ(array.GetCurrentColor()[0], 1);
    EXPECT_EQ(copy.GetVertexCount(), 2u);  // the copy is independent
    EXPECT_EQ(copy.GetColorCount(), 2u);

    // Neither a zero nor a negative width is left in GL state: the width reads 1 after each call.
    for (float w : {0.0f, -2.0f}) {
        D::SetLineWidth(w);
        glGetFloatv(GL_LINE_WIDTH, &width);
        EXPECT_EQ(width, 1.0f) << w;
    }
}

TEST_F(OGLDrawTest, EllipseBuilderPointsAndDefaultColour) {
    D::VertexArray array;
    // {0, 0, 100, 50} spans x 0–50 and y 0–100: centre (25, 50), half-width 25, half-height 50,
    // with 4 rim points.
    ASSERT_EQ(array.DrawEllipse({0, 0, 100, 50}, 4, 0, 360, 0), 0);
    // The outline is left in the array: the centre went, the rim stayed.
    ASSERT_EQ(array.GetVertexCount(), 5u);
    const auto* p = static_cast<const D::Float2*>(array.GetVertexData());
    // The points are offsets from the centre: they start at the top, run clockwise through right,
    // bottom and left, and repeat the first point to close the rim, which makes 5.
    const float expected[5][2] = {{0, -50}, {25, 0}, {0, 50}, {-25, 0}, {0, -50}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(p[i].x, expected[i][0], 1e-3) << i;
        EXPECT_NEAR(p[i].y, expected[i][1], 1e-3) << i;
    }
    // Filled in opaque black around the centre (25, 50): (25, 20) lies inside.
    const kvtest::Frame frame = Swap();
    // The four-point rim is a diamond: (25, 20) gives 0/25 + 30/50 = 0.6 ≤ 1 and lies inside,
    // while (2, 2) gives 23/25 + 48/50 = 1.88 and lies outside.
    EXPECT_TRUE(frame.Is(25, 20, 0, 0, 0));
    EXPECT_TRUE(frame.Is(2, 2, 255, 255, 255));
    // A rotation of 90 degrees turns "up" into "right".
    D::VertexArray turned;
    // The first point (0, −50) turned 90 degrees becomes (50, 0): the whole ellipse turns, keeping
    // its 50-pixel radius.
    turned.DrawEllipse({0, 0, 100, 50}, 4, 0, 360, 90);
    const auto* q = static_cast<const D::Float2*>(turned.GetVertexData());
    EXPECT_NEAR(q[0].x, 50, 1e-3);
    EXPECT_NEAR(q[0].y, 0, 1e-3);
}

TEST_F(OGLDrawTest, ReadPixelsSizesByFormatAndReadsTheFrame) {
    // The clear colour is given as bytes, so the first pixel read back must be 10, 20, 30.
    D::SetClearColor(10, 20, 30, 255);
    glClear(GL_COLOR_BUFFER_BIT);
    struct Case {
        const char* format;
        size_t size;
    } cases[] = {{"RGBA", 160}, {"RGB", 120}, {"rgba", 120}, {"", 120}, {nullptr, 120}};
    for (const auto& c : cases) {
        KV_NAMESPACE::Utils::KCStMemObj out;
        D::ReadPixels({0, 0, 4, 10}, c.format, out);
        ASSERT_EQ(out.GetPtrSize(), c.size) << (c.format ? c.format : "null");
        const auto* bytes = static_cast<const uint8_t*>(out.GetPtr());
        EXPECT_EQ(bytes[0], 10);
        EXPECT_EQ(bytes[1], 20);
        EXPECT_EQ(bytes[2], 30);
    }
    // The 40 pixels that RectArea reports are the pixel count behind both sizes above.
    EXPECT_EQ(D::RectArea({0, 0, 4, 10}), 40);
}

TEST_F(OGLDrawTest, XorFrameTwiceRestoresAndTexturesFillTheirRectangle) {
    // On the white view, XOR turns the outline black, so (20, 10) on the top edge is black while
    // (20, 20) inside is untouched; a second XOR makes it white again.
    D::XorFrameRect({10, 10, 30, 40});
    kvtest::Frame frame = Swap();
    EXPECT_TRUE(frame.Is(20, 10, 0, 0, 0));
    EXPECT_TRUE(frame.Is(20, 20, 255, 255, 255));
    D::XorFrameRect({10, 10, 30, 40});
    frame = Swap();
    EXPECT_TRUE(frame.Is(20, 10, 255, 255, 255));

    // A 2 x 2 texture: its first row is red and green, its second blue and black.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // The rectangle covers x 20–40 and y 10–30, so each texel fills a 10 by 10 quarter of it, as
    // the four checks show.
    D::DrawTextureToRect(texture, Rect<float>{10.0f, 20.0f, 30.0f, 40.0f});
    frame = Swap();
    EXPECT_TRUE(frame.Is(25, 15, 255, 0, 0));  // the first row at the top
    EXPECT_TRUE(frame.Is(35, 15, 0, 255, 0));
    EXPECT_TRUE(frame.Is(25, 25, 0, 0, 255));
    EXPECT_TRUE(frame.Is(35, 25, 0, 0, 0));
    // The draw leaves texturing turned off.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    D::DeleteTexture(texture);
    // DeleteTexture also sets the caller's name to 0.
    EXPECT_EQ(texture, 0u);
    EXPECT_FALSE(glIsTexture(1));
    GLuint none = 12345;  // not a texture: only the name is cleared
    D::DeleteTexture(none);
    EXPECT_EQ(none, 0u);
}

TEST_F(OGLDrawTest, TracingTextureDrawFillsAndPrintsThePolygonModes) {
    // Outlines in front and points behind: the quad must still come out filled, and the
    // modes be back as they were afterwards.
    glPolygonMode(GL_FRONT, GL_LINE);
    glPolygonMode(GL_BACK, GL_POINT);
    // This colour is checked after the draw to show that the draw leaves the current colour as it
    // found it.
    glColor4ub(1, 2, 3, 4);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // The texture is unbound, so the binding of 0 checked afterwards shows the draw restored it.
    glBindTexture(GL_TEXTURE_2D, 0);

    testing::internal::CaptureStdout();
    D::DrawTextureToRect(texture, Rect<int>{10, 20, 30, 40});
    // The draw prints the front and back modes three times: as found, after it forced fill, and
    // after it popped state.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "DrawTextureToRect GL_POLYGON_MODE before: GL_LINE, GL_POINT\n"
              "DrawTextureToRect GL_POLYGON_MODE after: GL_FILL, GL_FILL\n"
              "DrawTextureToRect GL_POLYGON_MODE post pop: GL_LINE, GL_POINT\n");

    GLint modes[2] = {0, 0};
    // GL_POLYGON_MODE returns two values, the front mode and then the back one.
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    EXPECT_EQ(modes[1], GL_POINT);
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    // The colour reads back in the range 0 to 1, so scaling by 255 gives back the bytes 1 and 4.
    EXPECT_NEAR(colour[0] * 255, 1, 0.01);
    EXPECT_NEAR(colour[3] * 255, 4, 0.01);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);

    const kvtest::Frame frame = Swap();
    // The grid samples every third pixel from (21, 11) to (39, 29), well inside the quad; with
    // GL_LINE still in force, only its edges would be drawn.
    for (int y = 11; y < 30; y += 3) {  // filled inside, not only along the edges
        for (int x = 21; x < 40; x += 3) {
            const bool top = y < 20, leftHalf = x < 30;
            const uint8_t r = top && leftHalf ? 255 : 0, g = top && !leftHalf ? 255 : 0,
                          b = !top && leftHalf ? 255 : 0;
            EXPECT_TRUE(frame.Is(x, y, r, g, b)) << x << ", " << y;
        }
    }
    // Pixels outside x 20–40 and y 10–30 stay white.
    EXPECT_TRUE(frame.Is(15, 5, 255, 255, 255));  // nothing outside
    EXPECT_TRUE(frame.Is(45, 35, 255, 255, 255));
    D::DeleteTexture(texture);
}

}  // namespace
