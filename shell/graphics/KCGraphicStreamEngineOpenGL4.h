// shell/graphics/KCGraphicStreamEngineOpenGL4.h: the engine that draws graphic streams with
// GLSL programs: its own transformation matrix and matrix stack, shapes from vertex buffers
// with the colour and thick-line programs, textures with the textured program.
//
//     kvGS::KCGraphicStreamEngineOpenGL4 engine(true);  // OpenGL 4.1 or later, current here
//     engine.SetViewport({0, 0, short(height), short(width)});
//     int result = engine.Walk(memory.GetPtr(), memory.GetPtrSize());
//
// Errors:  as the walk (KCGraphicStreamEngineBase); DrawImage answers -3000 when the
//          stream's container has no picture for the id. The constructor throws
//          std::logic_error when a main program cannot be built (the caller's handler
//          turns it into its code); without the atlas program it goes on.
// Threads: only the thread with the current OpenGL context; made and deleted there.
// Owner:   the graphics object that made the context owns the engine and deletes it before
//          the context; the engine deletes its buffers, vertex array and programs.
#pragma once
#include <GL/glew.h>

#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "foundation/KVBuild.h"
#include "shell/graphics/GLSLPrograms.h"
#include "shell/graphics/GSEngineClips.h"
#include "shell/graphics/KCGraphicStreamEngineBase.h"
#include "shell/graphics/KCStResContainerGraphicStreamOpenGL4.h"
#include "shell/graphics/KCTextDraw.h"

KV_BEGIN_NAMESPACE
namespace kvGS {

/// A 4 x 4 matrix, column-major as OpenGL takes it.
using GSMatrix4 = std::array<float, 16>;

class KCGraphicStreamEngineOpenGL4 : public KCGraphicStreamEngineBase {
public:
    /// Depth grows by this step for every frame and picture, up to kMaxDepth (the far end of
    /// the projection is 1000); later ones keep kMaxDepth.
    static constexpr float kDepthStep = 0.1f;
    static constexpr float kMaxDepth = 999.0f;

    explicit KCGraphicStreamEngineOpenGL4(bool shareContext);
    ~KCGraphicStreamEngineOpenGL4() override;

    int BeginStream(const GSBeginStreamRecord& record) override;
    int EndStream(const GSEndRecord& record) override;
    int BeginFrame(const GSFrameRecord& record) override;
    int EndFrame(const GSEndRecord& record) override;
    int RotateFrame(const GSRotateFrameRecord& record) override;
    int DrawImage(const GSDrawImageRecord& record) override;
    int DrawImageMultipleClips(const GSDrawImageMultipleClipsRecord& record) override;
    int DrawText(const GSDrawTextRecord& record) override;
    int DrawOval(const GSDrawOvalRecord& record) override;
    int DrawVertices(const GSVerticesRecord& record) override;
    int ClipVertices(const GSVerticesRecord& record) override;
    int ClipRect(const GSClipRectRecord& record) override;
    int ClipMultipleRects(const GSEndRecord& record) override;
    /// BeginWalk: also forgets the clips and matrices that a failed walk left behind.
    int BeginWalk() override;
    /// CreateResContainer: the container with this engine's pictures, atlas and text drawers.
    std::unique_ptr<KCStResContainerGraphicStream> CreateResContainer(const FM::KCStPath& path) override;
    /// The label drawn over the top-left corner at the end of every top-level stream.
    static constexpr const char* kLabel = "OGLSL ENGINE";

    /// SetUpView: for a viewport other than the cached one, the projection and the programs'
    /// matrices; always depth 0 and a cleared depth buffer.
    void SetUpView();
    /// DrawTexturedQuad: the part of the texture's destination d that the visible rectangle
    /// v shows, with the textured program (flip: the texture's rows bottom up).
    void DrawTexturedQuad(GLuint texture, const KURect<short>& d, const KURect<short>& v, bool flip);
    /// DrawTestPattern, DrawTestLines: a rotating triangle and a thick polyline; 0.
    virtual int DrawTestPattern();
    virtual int DrawTestLines();

    const GSMatrix4& GetTransformation() const { return mTransformation; }
    const GSMatrix4& GetProjection() const { return mProjection; }
    float GetDepth() const { return mDepth; }
    bool GetAdvancedFeatures() const { return mAdvancedFeatures; }
    bool HasAtlasProgram() const { return mAtlasProgram != nullptr; }
    uint64_t GetProjectionUpdates() const { return mProjectionUpdates; }
    bool GetShareContext() const { return mShareContext; }
    const KCGSClipBook& GetClips() const { return mClips; }
    /// The vertex count of the last draw call of a shape (tests look at what was sent).
    GLsizei GetLastVertexCount() const { return mLastVertexCount; }

private:
    KCStResContainerGraphicStreamOpenGL4* CurrentContainer() const;
    void DrawTextTexture(kvOGL::Draw::KCTextDraw& drawer, const KURect<short>& box, uint32_t horizontal,
                         uint32_t vertical);
    struct Program {
        GLuint name = 0;
        GLint ortho = -1, transformation = -1, thickness = -1, dashSize = -1, gViewport = -1, fViewport = -1,
              customAlpha = -1;
        void Locate();
    };
    void UseWithMatrix(const Program& program, const GSMatrix4& matrix) const;
    void Upload(GLuint buffer, GLuint attribute, GLint components, GLenum type, const void* data, size_t bytes,
                GLenum usage) const;
    void StepDepth();

    GSMatrix4 mTransformation;
    GSMatrix4 mProjection;
    std::deque<GSMatrix4> mMatrixStack;
    KCGSClipBook mClips;
    bool mShareContext;
    bool mAdvancedFeatures = false;
    double mGLVersion = 0.0;
    GLuint mVertexArrayObject = 0;
    GLuint mBuffers[3] = {0, 0, 0};  // positions, colours, texture coordinates
    Program mLine, mColor, mTextured;
    std::unique_ptr<GSAtlasProgram> mAtlasProgram;
    std::unique_ptr<kvOGL::Draw::KCTextDraw> mLabel;
    float mDepth = 0.0f;
    GLint mCachedViewport[4] = {0, 0, 0, 0};
    uint64_t mProjectionUpdates = 0;
    GLsizei mLastVertexCount = 0;
    std::vector<float> mFloats;     // scratch for what is sent to the buffers
    std::vector<int16_t> mShorts;
    GLuint mTestProgram = 0;
    int mTestAngle = 0;
};

}  // namespace kvGS
KV_END_NAMESPACE
