// shell/graphics/KCStResContainerGraphicStreamOpenGL.h: the resource container of the
// fixed-function engine: the stream's pictures by name, its text drawers by text key, and
// the per-context texture registry when the engine's context does not share textures.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "shell/graphics/CKVImage.h"
#include "shell/graphics/KCNonSharedTextures.h"
#include "shell/graphics/KCStResContainerGraphicStream.h"
#include "shell/graphics/KCTextDrawCache.h"

KV_BEGIN_NAMESPACE
namespace kvGS {

/// PictureName: "ResID: " and the id in signed decimal ("ResID: -7"), or for id -100 the
/// text of the engine's newest text data block (at most 1023 characters; empty without one).
KCFixedString<1023> PictureName(const KCGraphicStreamEngineBase* engine, int16_t id);

/// KCStResContainerGraphicStreamOpenGL: the container with its picture and text-drawer caches.
/// Errors:  as the base; GetImage returns null only when memory runs out.
/// Threads: only the thread that walks the engine's streams (its context current).
/// Owner:   owns its pictures and its registry; the engine owns the container.
class KCStResContainerGraphicStreamOpenGL : public KCStResContainerGraphicStream {
public:
    KCStResContainerGraphicStreamOpenGL(KCGraphicStreamEngineBase* engine, const FM::KCStPath& path,
                                        bool shareContext);
    ~KCStResContainerGraphicStreamOpenGL() override;

    /// GetImage: the picture object for the id, made at first request (a CKVImage of this
    /// container with its registry; for -100 a CKVImageFromFile of the named file without
    /// registry) and kept under its name for the container's life.
    CKVImage* GetImage(int16_t id);
    size_t GetImageCount() const { return mPictures.size(); }
    kvOGL::Draw::KCNonSharedTexturesMaster* GetRegistry() const { return mRegistry.get(); }

    /// GetTextDraw: the drawer of a DrawText key, made on first request; drawers that a
    /// whole walk does not ask for are freed when it ends.
    kvOGL::Draw::KCTextDraw* GetTextDraw(uint64_t key) { return mTextDraws.Get(key); }
    size_t GetTextDrawCount() const { return mTextDraws.Count(); }
    void WalkEnded() override { mTextDraws.WalkEnded(); }

private:
    KCTextDrawCache mTextDraws;
    std::map<std::string, std::unique_ptr<CKVImage>> mPictures;
    std::unique_ptr<kvOGL::Draw::KCNonSharedTexturesMaster> mRegistry;
};

}  // namespace kvGS
KV_END_NAMESPACE
