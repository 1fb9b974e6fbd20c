// shell/graphics/GLSLPrograms.cpp: the shader sources and the program builder.
#include "shell/graphics/GLSLPrograms.h"

#include <iostream>
#include <stdexcept>
#include <vector>

// Holds the GLSL sources for coloured geometry, textured quads, wide dashed lines and atlas
// sprites, and compiles and links them into programs. The line geometry shader takes each segment
// with its two neighbours and skips a segment whose end lies beyond four viewports. Otherwise it
// emits a quad mitred at both ends, adding a bevel triangle where the turn is sharper than
// MiterLimit allows. CompileShader and BuildProgram link any subset of stages, log to standard
// error and throw std::logic_error on failure. GSAtlasProgram builds the atlas program, sets
// one-vertex patches with tessellation levels 1, and owns a vertex array whose attribute layout it
// reapplies on every buffer bind.
KV_BEGIN_NAMESPACE
namespace kvGS {

namespace Shaders {

// Vertex colours arrive in the range 0 to 255 and are scaled to 0 to 1. The position is
// transformed by TransformationMatrix first, then by OrthoMatrix.
const char* const kVertexColor = R"(#version 410
layout(location = 0) in vec2 in_Position;
layout(location = 1) in vec4 in_Color;
uniform mat4 OrthoMatrix;
uniform mat4 TransformationMatrix;
out vec4 exg_Color;
void main() {
    exg_Color = in_Color / 255.0;
    gl_Position = OrthoMatrix * TransformationMatrix * vec4(in_Position, 0.0, 1.0);
}
)";

const char* const kFragmentColor = R"(#version 410
in vec4 exg_Color;
out vec4 out_Color;
void main() {
    out_Color = exg_Color;
}
)";

// Screen space is clip space divided by w times GViewport: one unit is half a pixel.
const char* const kGeometryLine = R"(#version 410
layout(lines_adjacency) in;
layout(triangle_strip, max_vertices = 7) out;
in vec4 exg_Color[];
uniform vec2 GViewport;
uniform float Thickness;
uniform float MiterLimit;
out vec4 gs_Color;
out vec3 vert_Pos;
flat out vec3 start_Pos;

vec3 startPos;

vec2 toScreen(vec4 p) {
    return p.xy / p.w * GViewport;
}

void emitAt(vec2 p, vec4 color) {
    vec4 position = vec4(p / GViewport, 0.0, 1.0);
    vert_Pos = position.xyz;
    start_Pos = startPos;
    gs_Color = color;
    gl_Position = position;
    EmitVertex();
}

void main() {
    startPos = gl_in[1].gl_Position.xyz / gl_in[1].gl_Position.w;
    vec2 p0 = toScreen(gl_in[0].gl_Position);
    vec2 p1 = toScreen(gl_in[1].gl_Position);
    vec2 p2 = toScreen(gl_in[2].gl_Position);
    vec2 p3 = toScreen(gl_in[3].gl_Position);
    vec2 area = GViewport * 4.0;
    if (p1.x < -area.x || p1.x > area.x || p1.y < -area.y || p1.y > area.y) return;
    if (p2.x < -area.x || p2.x > area.x || p2.y < -area.y || p2.y > area.y) return;

    vec2 v0 = normalize(p1 - p0);
    vec2 v1 = normalize(p2 - p1);
    vec2 v2 = normalize(p3 - p2);
    vec2 n0 = vec2(-v0.y, v0.x);
    vec2 n1 = vec2(-v1.y, v1.x);
    vec2 n2 = vec2(-v2.y, v2.x);

    vec2 miter_a = normalize(n0 + n1);
    vec2 miter_b = normalize(n1 + n2);
    float an1 = dot(miter_a, n1);
    if (an1 == 0.0) an1 = 1.0;
    float bn1 = dot(miter_b, n2);
    if (bn1 == 0.0) bn1 = 1.0;
    float length_a = Thickness / an1;
    float length_b = Thickness / bn1;

    vec4 c1 = exg_Color[1];
    vec4 c2 = exg_Color[2];
    if (dot(v0, v1) < -MiterLimit) {
        miter_a = n1;
        length_a = Thickness;
        if (dot(v0, n1) > 0.0) {
            emitAt(p1 + Thickness * n0, c1);
            emitAt(p1 + Thickness * n1, c1);
            emitAt(p1, c1);
        } else {
            emitAt(p1 - Thickness * n1, c1);
            emitAt(p1 - Thickness * n0, c1);
            emitAt(p1, c1);
        }
        EndPrimitive();
    }
    if (dot(v1, v2) < -MiterLimit) {
        miter_b = n1;
        length_b = Thickness;
    }
    emitAt(p1 + length_a * miter_a, c1);
    emitAt(p1 - length_a * miter_a, c1);
    emitAt(p2 + length_b * miter_b, c2);
    emitAt(p2 - length_b * miter_b, c2);
    EndPrimitive();
}
)";

// Paired with the line geometry shader, which gives every vertex of a segment the segment's start
// point (flat) and its own position, both in normalised device coordinates. Multiplying their
// difference by FViewport / 2 gives pixels when FViewport is the viewport size. With DashSize 8,
// distances 0 to 4 of each 8 are drawn and 4 to 8 discarded; DashSize 0 draws a solid line.
const char* const kFragmentLine = R"(#version 410
in vec4 gs_Color;
in vec3 vert_Pos;
flat in vec3 start_Pos;
uniform vec2 FViewport;
uniform float DashSize;
out vec4 out_Color;
void main() {
    if (DashSize > 0.0) {
        float d = length((vert_Pos.xy - start_Pos.xy) * FViewport / 2.0);
        if (fract(d / DashSize) > 0.5) discard;
    }
    out_Color = gs_Color;
}
)";

// Texture coordinates pass through unchanged; the position uses the same matrix order as the
// colour shader.
const char* const kVertexTexture = R"(#version 410
layout(location = 0) in vec2 in_Position;
layout(location = 1) in vec2 in_Texture;
uniform mat4 OrthoMatrix;
uniform mat4 TransformationMatrix;
out vec2 ex_Texture;
void main() {
    ex_Texture = in_Texture;
    gl_Position = OrthoMatrix * TransformationMatrix * vec4(in_Position, 0.0, 1.0);
}
)";

// CustomAlpha scales only alpha, so 0.5 halves every texel's coverage and leaves its colour as it
// is.
const char* const kFragmentTexture = R"(#version 410
in vec2 ex_Texture;
uniform sampler2D TextureSampler;
uniform float CustomAlpha;
out vec4 out_Color;
void main() {
    vec4 color = texture(TextureSampler, ex_Texture);
    out_Color = vec4(color.rgb, color.a * CustomAlpha);
}
)";

// Each atlas vertex carries a whole sprite: its integer size in pixels, its texture origin and
// extent, and a transform that takes four attribute locations. The vertex is only forwarded to the
// tessellator.
const char* const kVertexAtlas = R"(#version 430
precision lowp float;
layout(location = 0) in ivec2 in_size;
layout(location = 1) in vec2 in_positionOnTexture;
layout(location = 2) in vec2 in_sizeOnTexture;
layout(location = 3) in mat4 in_transform;
flat out ivec2 te_size;
out vec2 te_positionOnTexture;
out vec2 te_sizeOnTexture;
out mat4 te_transform;
void main() {
    te_size = in_size;
    te_positionOnTexture = in_positionOnTexture;
    te_sizeOnTexture = in_sizeOnTexture;
    te_transform = in_transform;
}
)";

// With no control stage, the default levels of 1 make one quad per patch, with corners at u, v in
// {0, 1}. A 32 x 16 sprite gets corners (0,0) to (32,16) before its transform, and texture
// coordinates running from the origin to origin + extent.
const char* const kTessEvaluationAtlas = R"(#version 430
precision lowp float;
layout(quads, equal_spacing, cw) in;
flat in ivec2 te_size[];
in vec2 te_positionOnTexture[];
in vec2 te_sizeOnTexture[];
in mat4 te_transform[];
uniform mat4 OrthoMatrix;
out vec2 ex_Texture;
void main() {
    float u = gl_TessCoord.x;
    float v = gl_TessCoord.y;
    ex_Texture = te_positionOnTexture[0] + vec2(u * te_sizeOnTexture[0].x, v * te_sizeOnTexture[0].y);
    gl_Position = OrthoMatrix * te_transform[0] * vec4(u * float(te_size[0].x), v * float(te_size[0].y), 0.0, 1.0);
}
)";

const char* const kFragmentAtlas = R"(#version 430
precision lowp float;
in vec2 ex_Texture;
uniform sampler2D AtlasSampler;
out vec4 out_Color;
void main() {
    out_Color = texture(AtlasSampler, ex_Texture);
}
)";

}  // namespace Shaders

namespace {

// The shader type is printed as its raw GLenum number next to the full source, so each log can be
// matched to the source it came from.
void WriteShaderLog(GLenum type, const char* log, const char* source) {
    std::cerr << "shader " << static_cast<unsigned>(type) << " contains log: " << log << "\n'" << source << "'\n\r";
}

}  // namespace

GLuint CompileShader(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    if (shader == 0) return 0;
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminator, and the extra zeroed byte keeps the buffer
    // terminated. This log is written even when compilation succeeds.
    if (length > 0) {
        std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        WriteShaderLog(type, log.data(), source);
    }
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    // On failure the log is read again into a fixed buffer capped at 2000 characters, and the
    // shader object is deleted, so 0 is all the caller gets.
    if (status) return shader;
    std::cerr << "shader " << static_cast<unsigned>(type) << " compile failed\n" << source << "\n";
    char log[2001] = {};
    glGetShaderInfoLog(shader, 2000, nullptr, log);
    WriteShaderLog(type, log, source);
    glDeleteShader(shader);
    return 0;
}

GLuint BuildProgram(const char* vertex, const char* fragment, const char* geometry, const char* tessControl,
                    const char* tessEvaluation) {
    GLuint program = glCreateProgram();
    if (program == 0) throw std::logic_error("Link program failed");
    const struct {
        const char* source;
        GLenum type;
        const char* failure;
    } stages[] = {{vertex, GL_VERTEX_SHADER, "Failed to create vertex shader"},
                  {fragment, GL_FRAGMENT_SHADER, "Failed to create fragment shader"},
                  {geometry, GL_GEOMETRY_SHADER, "Failed to create geometry shader"},
                  {tessControl, GL_TESS_CONTROL_SHADER, "Failed to create tess control shader"},
                  {tessEvaluation, GL_TESS_EVALUATION_SHADER, "Failed to create tess evaluation shader"}};
    for (const auto& stage : stages) {
        // A null source skips its stage, so a program can be any combination of stages, such as
        // vertex, fragment and tessellation evaluation for the atlas.
        if (!stage.source) continue;
        GLuint shader = CompileShader(stage.type, stage.source);
        if (shader == 0) {
            glDeleteProgram(program);  // the program would otherwise be lost
            throw std::logic_error(stage.failure);
        }
        glAttachShader(program, shader);
        glDeleteShader(shader);  // goes with the program
    }
    glLinkProgram(program);
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    // A length of 1 holds only the terminator, so only a longer log is printed.
    if (length > 1) {
        std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
        glGetProgramInfoLog(program, length, nullptr, log.data());
        std::cerr << "Link programs has messages: " << log.data() << "\n\r";
    }
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    // Deleting the program after a failed link also frees the attached shaders that were already
    // flagged for deletion.
    if (!status) {
        glDeleteProgram(program);
        throw std::logic_error("Link program failed");
    }
    return program;
}

// ---- atlas program ---------------------------------------------------------------------------

GSAtlasProgram::GSAtlasProgram() {
    mProgram = BuildProgram(Shaders::kVertexAtlas, Shaders::kFragmentAtlas, nullptr, nullptr,
                            Shaders::kTessEvaluationAtlas);
    mOrthoMatrix = glGetUniformLocation(mProgram, "OrthoMatrix");
    mAtlasSampler = glGetUniformLocation(mProgram, "AtlasSampler");
    glUseProgram(mProgram);
    // Patch size and default levels are context state, used when no tessellation control stage is
    // present. One vertex per patch makes each atlas vertex one sprite.
    glPatchParameteri(GL_PATCH_VERTICES, 1);
    const GLfloat outer[4] = {1, 1, 1, 1};
    const GLfloat inner[2] = {1, 1};
    glPatchParameterfv(GL_PATCH_DEFAULT_OUTER_LEVEL, outer);
    glPatchParameterfv(GL_PATCH_DEFAULT_INNER_LEVEL, inner);
    glGenVertexArrays(1, &mVertexArray);
    // Because the constructor throws here, the destructor will not run, so the program has to be
    // deleted by hand.
    if (mVertexArray == 0) {
        glDeleteProgram(mProgram);
        throw std::logic_error("No vertex array");
    }
    glBindVertexArray(mVertexArray);
    SetUpAttributes();
}

GSAtlasProgram::~GSAtlasProgram() {
    if (mVertexArray) glDeleteVertexArrays(1, &mVertexArray);
    if (mProgram != static_cast<GLuint>(-1)) glDeleteProgram(mProgram);
}

void GSAtlasProgram::SetUpAttributes() const {
    glEnableVertexAttribArray(mSizeIndex);
    // The size is read as integers, two unsigned shorts at byte 0 filling the ivec2. The float
    // pairs follow at bytes 4 and 12, and the matrix columns at 20, 36, 52 and 68, so the
    // attributes span 84 bytes per vertex.
    glVertexAttribIFormat(mSizeIndex, 2, GL_UNSIGNED_SHORT, 0);
    glVertexAttribBinding(mSizeIndex, mBinding);
    glEnableVertexAttribArray(mPositionIndex);
    glVertexAttribFormat(mPositionIndex, 2, GL_FLOAT, GL_FALSE, 4);
    glVertexAttribBinding(mPositionIndex, mBinding);
    glEnableVertexAttribArray(mSizeOnTextureIndex);
    glVertexAttribFormat(mSizeOnTextureIndex, 2, GL_FLOAT, GL_FALSE, 12);
    glVertexAttribBinding(mSizeOnTextureIndex, mBinding);
    for (GLuint column = 0; column < 4; ++column) {
        glEnableVertexAttribArray(mTransformIndex + column);
        glVertexAttribFormat(mTransformIndex + column, 4, GL_FLOAT, GL_FALSE, 20 + 16 * column);
        glVertexAttribBinding(mTransformIndex + column, mBinding);
    }
}

void GSAtlasProgram::Use() const {
    glUseProgram(mProgram);
}

void GSAtlasProgram::SetOrthoMatrix(const float matrix[16]) const {
    glUniformMatrix4fv(mOrthoMatrix, 1, GL_FALSE, matrix);
}

void GSAtlasProgram::SetSampler(GLint unit) const {
    glUniform1i(mAtlasSampler, unit);
}

void GSAtlasProgram::BindVertexBuffer(GLuint buffer) const {
    glBindVertexArray(mVertexArray);
    // Binding a buffer sets the vertex array's binding to offset 0 and stride kStride; the
    // attribute formats are then applied again to the bound vertex array.
    glBindVertexBuffer(mBinding, buffer, 0, kStride);
    SetUpAttributes();
}

}  // namespace kvGS
KV_END_NAMESPACE
