// shell/graphics/KCStResContainerGraphicStreamOpenGL4.cpp: the shader engine's container.
#include "shell/graphics/KCStResContainerGraphicStreamOpenGL4.h"

#include "shell/graphics/ImageResConverters.h"
#include "shell/graphics/KCStResContainerGraphicStreamOpenGL.h"
#include "shell/library/KCFeatureFlagsScanner.h"

KV_BEGIN_NAMESPACE
namespace kvGS {

KCStResContainerGraphicStreamOpenGL4::KCStResContainerGraphicStreamOpenGL4(KCGraphicStreamEngineBase* engine,
                                                                           const FM::KCStPath& path,
                                                                           bool sharesTextures, int atlas)
    : KCStResContainerGraphicStream(engine, path) {
    if (!sharesTextures) mRegistry = std::make_unique<kvOGL::Draw::KCNonSharedTexturesMaster>();
    // A negative atlas argument defers to the "OpenGLAdvancedFeatures" flag, which defaults to
    // off. Any other value is read as a boolean: -1 asks the flag, 0 builds no atlas, and 1 or 2
    // build one.
    const bool wantAtlas = atlas < 0 ? IsFeatureFlagOn("OpenGLAdvancedFeatures", false) : atlas != 0;
    // The atlas is built from the container's bundle only when the container is valid. Otherwise
    // mAtlas stays null, and DrawFromAtlas and FlushAtlasBatch do nothing.
    if (wantAtlas && IsValid()) mAtlas = KCTextureAtlas::Build(GetContainerRef());
}

KCStResContainerGraphicStreamOpenGL4::~KCStResContainerGraphicStreamOpenGL4() {
    // The text drawers are freed first; each one deletes its own textures. Like the texture
    // deletions below, this needs the engine's context to be current.
    mTextDraws.Clear();
    for (auto& [name, cached] : mImages) {
        // Pictures that failed to load are cached with a null image and a zero texture, so they
        // are skipped here.
        if (!cached.image) continue;
        if (cached.texture) glDeleteTextures(1, &cached.texture);
        // File-loaded images are owned outright and deleted. Images loaded by id go back through
        // ReleaseImageRef, because the resource manager's cache may share them with other
        // containers.
        if (cached.fromFile)
            delete cached.image;
        else
            kvOGL::Draw::ReleaseImageRef(cached.image);
    }
    mImages.clear();
    mRegistry.reset();
    mAtlas.reset();
}

kvOGL::Draw::OGLImage* KCStResContainerGraphicStreamOpenGL4::GetImage(int16_t id, GLuint* textureOut) {
    if (textureOut) *textureOut = 0;
    // The cache key is the picture name. For id -100 that name is the text of the newest text data
    // block, and the same text is used as the file path below.
    const std::string key(PictureName(GetEngine(), id).c_str());
    const auto it = mImages.find(key);
    // A hit returns the stored image and texture as they are, including a cached failure (null
    // image, texture 0).
    if (it != mImages.end()) {
        if (textureOut) *textureOut = it->second.texture;
        return it->second.image;
    }
    Cached cached;
    if (id == -100) {
        cached.fromFile = true;
        // A non-zero status counts as failure, and the image is forced to null whatever the loader
        // left in it.
        if (kvOGL::Draw::LoadImageFromFile(FM::KCStPath(key.c_str(), true), &cached.image) != 0) cached.image = nullptr;
    } else if (kvOGL::Draw::LoadImageByID(GetContainerRef(), id, &cached.image) != 0) {
        cached.image = nullptr;
    }
    kvOGL::Draw::OGLImage* image = cached.image;
    // The image may be shared with other containers through the resource manager's cache:
    // its texture name is kept here, never in the image, so no container clobbers or
    // deletes another's texture.
    if (image) {
        const uint32_t bits = image->GetBitsPerPixel();
        GLuint texture = 0;
        // Only non-tiled 24- and 32-bit images with pixels get a texture. Any other image is still
        // cached and returned, but with texture 0.
        if ((bits == 24 || bits == 32) && !image->IsTiled() && image->GetPixels()) {
            glGenTextures(1, &texture);
            // An unpack alignment of 1 lets tightly packed RGB rows upload correctly. For example,
            // a 5-pixel-wide 24-bit row is 15 bytes, where the default alignment would expect 16.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(image->GetWidth()),
                         static_cast<GLsizei>(image->GetHeight()), 0, bits == 24 ? GL_RGB : GL_RGBA, GL_UNSIGNED_BYTE,
                         image->GetPixels());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        cached.texture = texture;
    }
    // The entry is stored even when the image is null, so a picture that cannot be loaded is not
    // tried again for the container's life.
    mImages.emplace(key, cached);
    if (textureOut) *textureOut = cached.texture;
    return image;
}

void KCStResContainerGraphicStreamOpenGL4::DrawFromAtlas(const float transform[16], double guiScale, int16_t id,
                                                         const int32_t destination[4], const int32_t clip[4]) {
    if (mAtlas) mAtlas->Add(transform, guiScale, id, destination, clip);
}

void KCStResContainerGraphicStreamOpenGL4::FlushAtlasBatch(const GSAtlasProgram& program) {
    // Draws whatever DrawFromAtlas collected since the last flush; nothing happens without an
    // atlas.
    if (mAtlas) mAtlas->Flush(program);
}

}  // namespace kvGS
KV_END_NAMESPACE
