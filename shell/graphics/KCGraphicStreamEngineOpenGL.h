// shell/graphics/KCGraphicStreamEngineOpenGL.h: the engine that draws graphic streams with
// the fixed-function OpenGL pipeline: frames and rotations move the model-view matrix,
// scissor and stencil tests clip, shapes go through one vertex array.
//
//     kvGS::KCGraphicStreamEngineOpenGL engine(true);   // on the thread whose context is current
//     KCOpenGLMaster::SetProjection(width, height, width, height, 0, 0);
//     engine.SetViewport({0, 0, short(height), short(width)});
//     int result = engine.Walk(memory.GetPtr(), memory.GetPtrSize());
//
// Errors:  as the walk (KCGraphicStreamEngineBase); DrawImage and DrawImageMultipleClips
//          answer -3000 when the stream's container has no picture for the id.
// Threads: only the thread with the current OpenGL context; made and deleted there.
// Owner:   the graphics object that made the context owns the engine and deletes it before
//          the context.
#pragma once
#include <vector>

#include "foundation/KVBuild.h"
#include "shell/graphics/GSEngineClips.h"
#include "shell/graphics/KCStResContainerGraphicStreamOpenGL.h"
#include "shell/graphics/KCTextDraw.h"
#include "shell/graphics/KCGraphicStreamEngineBase.h"
#include "shell/graphics/OGLDraw.h"

KV_BEGIN_NAMESPACE
namespace kvGS {

/// TextFont: the font description of a DrawText: the state's font name and size times the
/// scale (truncated), its style with bit 0 (smoothing) also set above scale 1, its colour.
PluginViewManager::KCFontDescription TextFont(const SDrawState& state, double scale);

class KCGraphicStreamEngineOpenGL : public KCGraphicStreamEngineBase {
public:
    explicit KCGraphicStreamEngineOpenGL(bool shareContext);
    ~KCGraphicStreamEngineOpenGL() override;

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
    /// BeginWalk: also forgets the clips that a failed walk left in force.
    int BeginWalk() override;
    /// CreateResContainer: the container with this engine's pictures and text drawers.
    std::unique_ptr<KCStResContainerGraphicStream> CreateResContainer(const FM::KCStPath& path) override;

    /// DrawTestPattern: a triangle fan of blue, green and red corners at (200, 50),
    /// (150, 200) and (250, 200); 0.
    virtual int DrawTestPattern();

    bool GetShareContext() const { return mShareContext; }
    const KCGSClipBook& GetClips() const { return mClips; }

private:
    KCStResContainerGraphicStreamOpenGL* CurrentContainer() const;
    int BeginLevel(const GSFrameRecord& record);
    int EndLevel();

    bool mShareContext;
    KCGSClipBook mClips;
    kvOGL::Draw::VertexArray mVertexArray;
};

}  // namespace kvGS
KV_END_NAMESPACE
