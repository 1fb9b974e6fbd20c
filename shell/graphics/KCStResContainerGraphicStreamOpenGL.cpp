// shell/graphics/KCStResContainerGraphicStreamOpenGL.cpp: the fixed-function engine's container.
#include "shell/graphics/KCStResContainerGraphicStreamOpenGL.h"

#include <new>

#include "shell/graphics/GSFormat.h"
#include "shell/graphics/KCGraphicStreamEngineBase.h"

KV_BEGIN_NAMESPACE
namespace kvGS {

// For id -100, the name is the engine's text data block, up to 1023 characters, or empty when
// there is no engine or no block; any other id gives a name such as "ResID: 7".
KCFixedString<1023> PictureName(const KCGraphicStreamEngineBase* engine, int16_t id) {
    KCFixedString<1023> name;
    if (id == -100) {
        const GSDataBlock* block = engine ? engine->FindDataBlock(eGSTagText) : nullptr;
        if (block) name = std::string(GSDataBlockText(*block, 1023)).c_str();
        return name;
    }
    name = ("ResID: " + std::to_string(id)).c_str();
    return name;
}

KCStResContainerGraphicStreamOpenGL::KCStResContainerGraphicStreamOpenGL(KCGraphicStreamEngineBase* engine,
                                                                         const FM::KCStPath& path, bool shareContext)
    : KCStResContainerGraphicStream(engine, path) {
    // The registry exists only for unshared contexts; with sharing, images get a null registry.
    if (!shareContext) mRegistry = std::make_unique<kvOGL::Draw::KCNonSharedTexturesMaster>();
}

KCStResContainerGraphicStreamOpenGL::~KCStResContainerGraphicStreamOpenGL() {
    mTextDraws.Clear();
    // The pictures unregister from the registry and release their references before the
    // registry and the container go.
    mPictures.clear();
    mRegistry.reset();
}

CKVImage* KCStResContainerGraphicStreamOpenGL::GetImage(int16_t id) {
    const KCFixedString<1023> name = PictureName(GetEngine(), id);
    const std::string key(name.c_str());
    // Pictures are cached by name, so repeated requests for the same id, or -100 with the same
    // text, return one image owned by mPictures.
    const auto it = mPictures.find(key);
    if (it != mPictures.end()) return it->second.get();
    std::unique_ptr<CKVImage> picture;
    if (id == -100) {
        picture.reset(new (std::nothrow) CKVImageFromFile(name.c_str(), *this, nullptr));
    } else {
        picture.reset(new (std::nothrow) CKVImage(*this, mRegistry.get()));
        if (picture) picture->SetResID(id);
    }
    // A failed nothrow allocation returns null without caching anything, so a later call tries
    // again.
    if (!picture) return nullptr;
    CKVImage* kept = picture.get();
    mPictures.emplace(key, std::move(picture));
    return kept;
}

}  // namespace kvGS
KV_END_NAMESPACE
