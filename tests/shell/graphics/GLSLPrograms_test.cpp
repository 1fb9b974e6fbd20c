// The GLSL programs: compiled and linked by the driver, drawn and read back, their build
// errors, and each stage checked by glslangValidator where it is installed.
#include "shell/graphics/GLSLPrograms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tests/shell/graphics/GLTestSupport.h"

namespace {

namespace S = KV_NAMESPACE::kvGS::Shaders;
using KV_NAMESPACE::kvGS::BuildProgram;
using KV_NAMESPACE::kvGS::GSAtlasProgram;

// Orthographic matrix of the view, y down, column-major.
void Ortho(float m[16], float w, float h) {
    // Column-major orthographic matrix that maps x from 0..w onto -1..1 and y from 0..h onto
    // 1..-1, so row 0 is the top of the view; the last column holds the (-1, 1) shift. For
    // example, with w = 64, x = 64 gives 2/64·64 − 1 = 1, and with h = 48, y = 48 gives −2/48·48 +
    // 1 = −1.
    const float values[16] = {2 / w, 0, 0, 0, 0, -2 / h, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
    std::copy(values, values + 16, m);
}
// Passed as TransformationMatrix so that only the orthographic matrix places the points.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Inherits the 64 x 48 headless view with a white background, plus Swap for reading frames back.
class GLSLProgramsTest : public kvtest::GLViewTest {
protected:
    // Draws points (x, y) with one colour through the colour attributes of the line program.
    void DrawLine(GLuint program, const std::vector<float>& points, float thickness, float dash) {
        glUseProgram(program);
        float ortho[16];
        Ortho(ortho, kWidth, kHeight);
        // A uniform name the program lacks gives location -1, which GL ignores, so a misspelt name
        // passes silently here; EveryProgramLinksWithItsUniforms checks the names.
        glUniformMatrix4fv(glGetUniformLocation(program, "OrthoMatrix"), 1, GL_FALSE, ortho);
        glUniformMatrix4fv(glGetUniformLocation(program, "TransformationMatrix"), 1, GL_FALSE, kIdentity);
        glUniform2f(glGetUniformLocation(program, "GViewport"), kWidth, kHeight);
        glUniform2f(glGetUniformLocation(program, "FViewport"), kWidth, kHeight);
        glUniform1f(glGetUniformLocation(program, "Thickness"), thickness);
        glUniform1f(glGetUniformLocation(program, "DashSize"), dash);
        const size_t n = points.size() / 2;
        std::vector<float> colours;
        // One opaque blue RGBA colour per (x, y) pair, giving attribute 1 four floats per vertex.
        for (size_t i = 0; i < n; ++i) colours.insert(colours.end(), {0, 0, 255, 255});
        // With GL_LINE_STRIP_ADJACENCY the first and last points only serve as neighbours for the
        // joints, so four points draw just the middle segment.
        Draw(points, colours, 4, GL_LINE_STRIP_ADJACENCY, static_cast<GLsizei>(n));
    }
    // Attribute 0 takes two floats per vertex and attribute 1 takes size1; byte sizes are element
    // counts times 4. The vertex array and buffers are deleted after the draw, so each call leaves
    // no GL objects behind, and the final glGetError reports any error raised since the last
    // check.
    void Draw(const std::vector<float>& a0, const std::vector<float>& a1, int size1, GLenum mode, GLsizei count) {
        GLuint vao = 0, buffers[2] = {};
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(2, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(a0.size() * 4), a0.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(a1.size() * 4), a1.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(1, size1, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(1);
        glDrawArrays(mode, 0, count);
        glBindVertexArray(0);
        glDeleteBuffers(2, buffers);
        glDeleteVertexArrays(1, &vao);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    GLuint Texture(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        const uint8_t pixel[4] = {r, g, b, a};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        // The default minifying filter needs mipmaps, so without NEAREST this single-level texture
        // would be incomplete and would sample as black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return texture;
    }
};

// The linker drops uniforms that no stage uses, so each listed name must really be read by the
// shaders to get a location of 0 or more.
TEST_F(GLSLProgramsTest, EveryProgramLinksWithItsUniforms) {
    struct Case {
        const char *vertex, *fragment, *geometry, *tessEvaluation;
        std::vector<const char*> uniforms;
    } cases[] = {
        {S::kVertexColor, S::kFragmentColor, nullptr, nullptr, {"OrthoMatrix", "TransformationMatrix"}},
        {S::kVertexColor,
         S::kFragmentLine,
         S::kGeometryLine,
         nullptr,
         {"OrthoMatrix", "TransformationMatrix", "GViewport", "Thickness", "MiterLimit", "FViewport", "DashSize"}},
        {S::kVertexTexture,
         S::kFragmentTexture,
         nullptr,
         nullptr,
         {"OrthoMatrix", "TransformationMatrix", "CustomAlpha", "TextureSampler"}},
        {S::kVertexAtlas, S::kFragmentAtlas, nullptr, S::kTessEvaluationAtlas, {"OrthoMatrix", "AtlasSampler"}},
    };
    for (const auto& c : cases) {
        GLuint program = BuildProgram(c.vertex, c.fragment, c.geometry, nullptr, c.tessEvaluation);
        ASSERT_NE(program, 0u);
        for (const char* name : c.uniforms) EXPECT_GE(glGetUniformLocation(program, name), 0) << name;
        glDeleteProgram(program);
    }
}

// Each case breaks one stage and expects the logic_error text to name it; only compile failures
// are expected to print " compile failed" on stderr.
TEST_F(GLSLProgramsTest, BuildErrorsNameTheStageAndWriteTheLog) {
    const char* broken = "#version 410\nout vec4 c;\nvoid main() { c = undefined_name; }\n";
    struct Case {
        const char *vertex, *fragment, *geometry;
        std::string message;
    } cases[] = {
        {S::kVertexColor, broken, nullptr, "Failed to create fragment shader"},
        {"#version 410\nvoid main() { gl_Position = nope; }\n", S::kFragmentColor, nullptr,
         "Failed to create vertex shader"},
        {S::kVertexColor, S::kFragmentColor, "#version 410\nvoid main() {", "Failed to create geometry shader"},
        // Each stage compiles, but the fragment stage has no main.
        {S::kVertexColor, "#version 410\nout vec4 c;\nvoid helper() { c = vec4(1.0); }\n", nullptr,
         "Link program failed"},
    };
    for (const auto& c : cases) {
        // Capture starts before the build so the log BuildProgram writes is caught; catching the
        // error lets control reach GetCapturedStderr. If nothing is thrown, what stays empty and
        // the comparison fails.
        testing::internal::CaptureStderr();
        std::string what;
        try {
            BuildProgram(c.vertex, c.fragment, c.geometry, nullptr, nullptr);
        } catch (const std::logic_error& e) {
            what = e.what();
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(what, c.message);
        if (c.message != "Link program failed") {
            EXPECT_NE(err.find(" compile failed\n"), std::string::npos) << err;
        }
    }
}

TEST_F(GLSLProgramsTest, ThickLineIsSolidOrDashed) {
    GLuint program = BuildProgram(S::kVertexColor, S::kFragmentLine, S::kGeometryLine, nullptr, nullptr);
    // A horizontal segment from x 20 to 30 at y 20, with straight neighbours.
    DrawLine(program, {10, 20, 20, 20, 30, 20, 40, 20}, 2, -1);
    kvtest::Frame frame = Swap();
    // Scans a margin around the segment, so both the lit pixels and the white ones next to them
    // are checked.
    for (int x = 18; x <= 31; ++x) {
        for (int y = 17; y <= 22; ++y) {
            const bool inside = x >= 20 && x < 30 && (y == 19 || y == 20);
            EXPECT_EQ(frame.Is(x, y, 0, 0, 255), inside) << x << "," << y;
        }
    }
    // Clears to the fixture's white so the solid line does not show through the dashed one.
    glClear(GL_COLOR_BUFFER_BIT);
    DrawLine(program, {10, 20, 20, 20, 30, 20, 40, 20}, 2, 4);
    frame = Swap();
    // Two pixels drawn, two left out, counted from the segment's start.
    const bool drawn[] = {true, true, false, false, true, true, false, false, true, true};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(frame.Is(20 + i, 20, 0, 0, 255), drawn[i]) << i;
    glDeleteProgram(program);
}

TEST_F(GLSLProgramsTest, RightAngleJointIsMitred) {
    GLuint program = BuildProgram(S::kVertexColor, S::kFragmentLine, S::kGeometryLine, nullptr, nullptr);
    // Right from (20, 20) to (40, 20), then down to (40, 40); thickness 4 pixels.
    DrawLine(program, {10, 20, 20, 20, 40, 20, 40, 40, 40, 50}, 4, -1);
    kvtest::Frame frame = Swap();
    EXPECT_TRUE(frame.Is(41, 18, 0, 0, 255));  // the outer corner of the mitre
    EXPECT_TRUE(frame.Is(40, 20, 0, 0, 255));
    EXPECT_TRUE(frame.Is(43, 21, 255, 255, 255));
    glDeleteProgram(program);
}

TEST_F(GLSLProgramsTest, TexturedProgramAppliesCustomAlpha) {
    GLuint program = BuildProgram(S::kVertexTexture, S::kFragmentTexture, nullptr, nullptr, nullptr);
    glUseProgram(program);
    float ortho[16];
    Ortho(ortho, kWidth, kHeight);
    glUniformMatrix4fv(glGetUniformLocation(program, "OrthoMatrix"), 1, GL_FALSE, ortho);
    glUniformMatrix4fv(glGetUniformLocation(program, "TransformationMatrix"), 1, GL_FALSE, kIdentity);
    // With blending against white, red at alpha 0.5 gives 255 for red and about 255·0.5 ≈ 128 for
    // green and blue, which is the colour expected at (15, 15).
    glUniform1f(glGetUniformLocation(program, "CustomAlpha"), 0.5f);
    glUniform1i(glGetUniformLocation(program, "TextureSampler"), 0);
    GLuint texture = Texture(255, 0, 0, 255);
    // Attribute 1 is the texture coordinate, two floats per corner, over the quad from x 10..30
    // and y 10..20; (35, 15) lies outside it.
    Draw({10, 10, 10, 20, 30, 20, 30, 10}, {0, 0, 0, 1, 1, 1, 1, 0}, 2, GL_TRIANGLE_FAN, 4);
    kvtest::Frame frame = Swap();
    EXPECT_TRUE(frame.Is(15, 15, 255, 128, 128)) << int(frame.At(15, 15)[1]);
    EXPECT_TRUE(frame.Is(35, 15, 255, 255, 255));
    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
}

TEST_F(GLSLProgramsTest, AtlasProgramDrawsOnePatchPerPicture) {
    GSAtlasProgram atlas;
    atlas.Use();
    float ortho[16];
    Ortho(ortho, kWidth, kHeight);
    atlas.SetOrthoMatrix(ortho);
    atlas.SetSampler(0);
    GLuint texture = Texture(0, 160, 0, 255);
    // Two pictures: 8 x 4 at (10, 10) and 3 x 5 at (40, 30).
    uint8_t records[2 * 84] = {};
    auto put = [&](int i, uint16_t w, uint16_t h, float x, float y) {
        uint8_t* r = records + i * 84;
        std::memcpy(r, &w, 2);
        std::memcpy(r + 2, &h, 2);
        const float tex[4] = {0, 0, 1, 1};
        std::memcpy(r + 4, tex, sizeof tex);
        // The picture's position goes in elements 12 and 13, the translation column.
        const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
        std::memcpy(r + 20, transform, sizeof transform);
    };
    put(0, 8, 4, 10, 10);
    put(1, 3, 5, 40, 30);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof records, records, GL_STATIC_DRAW);
    atlas.BindVertexBuffer(buffer);
    // A count of 2 with GL_PATCHES relies on the atlas program's layout giving one vertex per
    // patch, so each record forms one patch.
    glDrawArrays(GL_PATCHES, 0, 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    kvtest::Frame frame = Swap();
    struct Case {
        int x, y;
        bool green;
    } cases[] = {{10, 10, true}, {17, 13, true}, {18, 13, false}, {17, 14, false}, {9, 10, false},
                 {40, 30, true}, {42, 34, true}, {43, 34, false}, {42, 35, false}};
    for (const auto& c : cases) EXPECT_EQ(frame.Is(c.x, c.y, 0, 160, 0), c.green) << c.x << "," << c.y;
    glDeleteBuffers(1, &buffer);
    glDeleteTextures(1, &texture);
}

// The reference compiler reads every stage on its own, independently of the driver.
TEST(GLSLReference, EveryStageIsValidForTheReferenceCompiler) {
    // std::system returns 0 only when the shell finds glslangValidator on PATH.
    if (std::system("command -v glslangValidator >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "glslangValidator is not installed";
    kvtest::TempDir dir;
    struct Case {
        const char* source;
        const char* stage;
    } cases[] = {{S::kVertexColor, "vert"},   {S::kFragmentColor, "frag"},       {S::kGeometryLine, "geom"},
                 {S::kFragmentLine, "frag"},  {S::kVertexTexture, "vert"},       {S::kFragmentTexture, "frag"},
                 {S::kVertexAtlas, "vert"},   {S::kTessEvaluationAtlas, "tese"}, {S::kFragmentAtlas, "frag"}};
    int i = 0;
    for (const auto& c : cases) {
        // The file extension tells glslangValidator which stage to check, and the counter keeps
        // the three fragment sources in separate files.
        const auto path = dir.path() / ("shader" + std::to_string(i++) + "." + c.stage);
        std::ofstream(path) << c.source;
        // The validator's output goes into a .log file beside each shader; on failure the test
        // prints the shader source instead.
        const std::string command = "glslangValidator " + path.string() + " >" + path.string() + ".log 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << c.source;
    }
}

}  // namespace
