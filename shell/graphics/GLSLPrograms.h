// shell/graphics/GLSLPrograms.h: the shader engine's GLSL programs: the colour program
// for filled shapes and points, the line program that widens line segments with adjacency
// into mitred, optionally dashed strips, the textured program for pictures and text, and
// the atlas program that draws a batch of pictures of one texture atlas as patches.
//
//     GLuint program = kvGS::BuildProgram(kvGS::Shaders::kVertexColor, kvGS::Shaders::kFragmentColor,
//                                         nullptr, nullptr, nullptr);
//
// Errors:  BuildProgram and the GSAtlasProgram constructor throw std::logic_error; the
//          compiler's and linker's messages go to the standard error stream.
// Threads: the thread whose OpenGL context is current; the entry points must be loaded
//          (KCOpenGLMaster::InitGLEW).
#pragma once
#include <GL/glew.h>

#include <cstdint>

#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE
namespace kvGS {

namespace Shaders {
// The colour program (GLSL 4.10): positions and 0..255 colours.
extern const char* const kVertexColor;
extern const char* const kFragmentColor;
// The line program: kVertexColor, then these (lines with adjacency in).
extern const char* const kGeometryLine;
extern const char* const kFragmentLine;
// The textured program (GLSL 4.10).
extern const char* const kVertexTexture;
extern const char* const kFragmentTexture;
// The atlas program (GLSL 4.30): one vertex per picture, tessellated into a quad.
extern const char* const kVertexAtlas;
extern const char* const kTessEvaluationAtlas;
extern const char* const kFragmentAtlas;
}  // namespace Shaders

/// CompileShader: a compiled shader object, or 0 when compiling failed (messages written).
GLuint CompileShader(GLenum type, const char* source);
/// BuildProgram: a linked program of the given stages (null: absent).
GLuint BuildProgram(const char* vertex, const char* fragment, const char* geometry, const char* tessControl,
                    const char* tessEvaluation);

/// GSAtlasProgram: the atlas program with its vertex format (84 bytes per picture).
class GSAtlasProgram {
public:
    static constexpr GLsizei kStride = 84;

    GSAtlasProgram();
    ~GSAtlasProgram();
    GSAtlasProgram(const GSAtlasProgram&) = delete;
    GSAtlasProgram& operator=(const GSAtlasProgram&) = delete;

    void Use() const;
    void SetOrthoMatrix(const float matrix[16]) const;
    void SetSampler(GLint unit) const;
    void BindVertexBuffer(GLuint buffer) const;
    GLuint GetProgram() const { return mProgram; }

private:
    void SetUpAttributes() const;

    GLuint mProgram = static_cast<GLuint>(-1);
    GLint mOrthoMatrix = -1;
    GLint mAtlasSampler = -1;
    GLuint mSizeIndex = 0, mPositionIndex = 1, mSizeOnTextureIndex = 2, mTransformIndex = 3;
    GLuint mBinding = 0;
    GLuint mVertexArray = 0;
};

}  // namespace kvGS
KV_END_NAMESPACE
