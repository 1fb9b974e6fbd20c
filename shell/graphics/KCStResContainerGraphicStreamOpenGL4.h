// shell/graphics/KCStResContainerGraphicStreamOpenGL4.h: the resource container of the
// shader engine: each picture as an OGLImage with one texture (cached by name), its text
// drawers by text key, and the texture atlas of all the bundle's pictures when
// "OpenGLAdvancedFeatures" is on.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "foundation/KVBuild.h"
#include "shell/graphics/KCNonSharedTextures.h"
#include "shell/graphics/KCStResContainerGraphicStream.h"
#include "shell/graphics/KCTextDrawCache.h"
#include "shell/graphics/KCTextureAtlas.h"
#include "shell/graphics/TexturedImage.h"

KV_BEGIN_NAMESPACE
namespace kvGS {

/// KCStResContainerGraphicStreamOpenGL4: pictures, atlas and registry of one resources
/// base URL for the shader engine.
/// Errors:  as the base; GetImage returns null for a picture that cannot be loaded (the
///          failure is cached too).
/// Threads: the thread that walks the engine's streams, its context current (also for
///          construction and destruction).
/// Owner:   owns its images and their textures, its atlas and its registry; every texture
///          name belongs to this container alone.
class KCStResContainerGraphicStreamOpenGL4 : public KCStResContainerGraphicStream {
public:
    /// atlas: 1 builds the atlas, 0 does not, -1 (default) asks the feature flag
    /// "OpenGLAdvancedFeatures" (default off).
    KCStResContainerGraphicStreamOpenGL4(KCGraphicStreamEngineBase* engine, const FM::KCStPath& path,
                                         bool sharesTextures, int atlas = -1);
    ~KCStResContainerGraphicStreamOpenGL4() override;

    /// GetImage: the image of the id ("ResID: <id>"), or for -100 of the file named by the
    /// newest text data block; null when it cannot be loaded. texture receives this
    /// container's texture of the image (0 for none). The image can be shared with other
    /// containers of the same bundle, so its texture is kept per container, not in the image.
    kvOGL::Draw::OGLImage* GetImage(int16_t id, GLuint* texture = nullptr);
    /// DrawFromAtlas: one batch record (see KCTextureAtlas::Add); nothing without an atlas.
    void DrawFromAtlas(const float transform[16], double guiScale, int16_t id, const int32_t destination[4],
                       const int32_t clip[4]);
    /// FlushAtlasBatch: draws the frame's batch; once per frame.
    void FlushAtlasBatch(const GSAtlasProgram& program);

    KCTextureAtlas* GetAtlas() const { return mAtlas.get(); }
    kvOGL::Draw::KCNonSharedTexturesMaster* GetRegistry() const { return mRegistry.get(); }
    size_t GetImageCount() const { return mImages.size(); }

    /// GetTextDraw: the drawer of a DrawText key, made on first request; drawers that a
    /// whole walk does not ask for are freed when it ends.
    kvOGL::Draw::KCTextDraw* GetTextDraw(uint64_t key) { return mTextDraws.Get(key); }
    size_t GetTextDrawCount() const { return mTextDraws.Count(); }
    void WalkEnded() override { mTextDraws.WalkEnded(); }

private:
    KCTextDrawCache mTextDraws;
    struct Cached {
        kvOGL::Draw::OGLImage* image = nullptr;
        GLuint texture = 0;
        bool fromFile = false;
    };
    std::map<std::string, Cached> mImages;
    std::unique_ptr<KCTextureAtlas> mAtlas;
    std::unique_ptr<kvOGL::Draw::KCNonSharedTexturesMaster> mRegistry;
};

}  // namespace kvGS
KV_END_NAMESPACE
