// shell/graphics/TexturedImage.h: decoded pictures in memory (OGLImage) and their OpenGL
// textures, drawn through the fixed-function pipeline clipped by one rectangle or through
// a list of rectangles (TexturedImage, TexturedImageForPowerOf2).
//
//     kvOGL::Draw::TexturedImage* textured = kvOGL::Draw::OGLImage::MakeTexturedImage(image);
//     textured->DrawClipped({0, 0, 48, 64}, {0, 0, 24, 64}, nullptr, 1);  // top half only
//
// A picture is uploaded in tiles: of 512 x 512 pixels padded to powers of two when the
// OpenGL implementation needs power-of-two textures (TexturedImageForPowerOf2), else of at
// most GL_MAX_TEXTURE_SIZE a side (one tile for every picture within that size).
//
// Rectangles are int16 {top, left, bottom, right}; the y axis points down.
#pragma once
#include <GL/glew.h>

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "XPlatform/Managers/PluginViewManager/Code/KCImage.h"
#include "foundation/KCFixedString.h"
#include "foundation/KURect.h"
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE
namespace kvOGL {
namespace Draw {

class TexturedImage;

/// OGLImage: a picture's pixels (rows top first), in one buffer or in padded tiles.
/// Errors:  IsAllocated is false when a buffer could not be made (the image is unusable).
/// Threads: one thread at a time, no internal lock; read-only once made.
/// Owner:   owns its buffers; the texture name (shader container) is deleted by the
///          container that made it.
class OGLImage : public KCImage {
public:
    static constexpr uint32_t kTileSize = 512;

    /// OGLImage: copies height rows of width x bytes per pixel from rows (top first); in
    /// 512-pixel tiles padded to powers of two when the OpenGL master says power-of-two
    /// textures are needed (or when tiled is 1; 0 never tiles; -1 asks the master).
    OGLImage(int16_t width, int16_t height, uint32_t bitsPerPixel, const uint8_t* const* rows, int tiled = -1);
    ~OGLImage() override;

    /// MakeTexturedImage: a TexturedImageForPowerOf2 for a tiled image, else a
    /// TexturedImage; it owns the image. Null (the image deleted) when allocation fails.
    static TexturedImage* MakeTexturedImage(OGLImage* image);

    bool IsAllocated() const { return mAllocated; }
    bool IsTiled() const { return mTiled; }
    int32_t GetTileRows() const { return mTileRows; }
    int32_t GetTileColumns() const { return mTileColumns; }
    /// Pixel size of a tile column or row (the last ones hold the rest) and its padded size.
    uint32_t TileWidth(int32_t column) const;
    uint32_t TileHeight(int32_t row) const;
    uint32_t PaddedTileWidth(int32_t column) const;
    uint32_t PaddedTileHeight(int32_t row) const;
    /// The buffer of tile (row, column), row-major; buffer 0 when not tiled.
    const std::vector<uint8_t>& GetBuffer(size_t index) const { return mBuffers[index]; }
    size_t GetBufferCount() const { return mBuffers.size(); }
    const uint8_t* GetPixels() const { return mBuffers.empty() ? nullptr : mBuffers[0].data(); }

    uint32_t GetTextureName() const { return mTextureName; }
    void SetTextureName(uint32_t name) { mTextureName = name; }

private:
    int32_t mTileRows = 1;
    int32_t mTileColumns = 1;
    std::vector<std::vector<uint8_t>> mBuffers;
    uint32_t mTextureName = 0;
    bool mTiled = false;
    bool mAllocated = false;
};

/// TexturedImage: an OGLImage with its textures and cached quads.
/// Errors:  none; texture creation is not checked (a failed one draws texture 0). Images of
///          other than 24 or 32 bits per pixel are not uploaded (their textures are 0).
/// Threads: any thread with a current context; mLock serialises upload, quad building and
///          drawing of one image.
/// Locks:   mLock guards every field below it.
/// Owner:   owns the OGLImage and its own texture list; a caller's list belongs to the
///          caller, who releases it through ReleaseTextures (list).
class TexturedImage : public KCImage {
public:
    /// A texture list: entry 0 reserved (0), then one texture name per tile.
    using TextureList = std::vector<uint32_t>;

    explicit TexturedImage(OGLImage* image);
    ~TexturedImage() override;
    TexturedImage(const TexturedImage&) = delete;
    TexturedImage& operator=(const TexturedImage&) = delete;

    virtual void DrawAtThroughRects(KCPoint2D<int16_t> at, const std::vector<KURect<int16_t>>& rects,
                                    TextureList* list, uint32_t flags);
    virtual void DrawAtClipped(KCPoint2D<int16_t> at, const KURect<int16_t>& clip, TextureList* list,
                               uint32_t flags);
    /// DrawThroughRects: the parts of the destination inside each listed rectangle.
    virtual void DrawThroughRects(const KURect<int16_t>& destination, const std::vector<KURect<int16_t>>& rects,
                                  TextureList* list, uint32_t flags);
    /// DrawClipped: the part of the destination inside the clip; flags bit 0: linear filter.
    virtual void DrawClipped(const KURect<int16_t>& destination, const KURect<int16_t>& clip, TextureList* list,
                             uint32_t flags);
    /// ReleaseTextures: deletes the list's textures (the own list when null), empties it.
    virtual void ReleaseTextures(TextureList* list);
    /// AlphaAt: the alpha byte of pixel (h, v); 0 unless 32 bits per pixel and inside.
    virtual uint8_t AlphaAt(KCPoint2D<int16_t> point) const;
    static GLenum PixelFormat(uint32_t bitsPerPixel) { return bitsPerPixel == 24 ? GL_RGB : GL_RGBA; }

    OGLImage* GetSourceImage() const { return mSource; }
    int32_t GetBuildCount() const { return mBuildCount; }
    const TextureList& GetOwnTextures() const { return mTextures; }
    size_t GetTileCount() const { return mTiles.size(); }

protected:
    /// One tile of the picture: its pixel rectangle, its texture size, where its pixels are.
    struct Tile {
        uint32_t x = 0, y = 0, width = 0, height = 0;
        uint32_t textureWidth = 0, textureHeight = 0;
        const uint8_t* pixels = nullptr;
        uint32_t rowLength = 0;  // pixels per row of the buffer it is read from
        bool padded = false;
    };

    /// The tiles: computed once, at the first draw (the untiled class asks the current
    /// context's GL_MAX_TEXTURE_SIZE).
    virtual void MakeTiles();
    void UploadTextures(TextureList& list);
    void BuildQuad(const KURect<int16_t>& destination, const KURect<int16_t>& clip);
    void BuildQuadsForRects(const KURect<int16_t>& destination, const std::vector<KURect<int16_t>>& rects);
    /// BuildTileQuads: out as DrawQuads takes it: per tile, the quads of its parts inside each
    /// of the rects (all vertices, then all texture coordinates).
    void BuildTileQuads(const KURect<int16_t>& destination, std::span<const KURect<int16_t>> rects,
                        std::vector<float>& out);
    bool RectsChanged(const KURect<int16_t>& destination, const KURect<int16_t>& clip) const;
    void DrawQuads(const TextureList& list, const std::vector<float>& quads, size_t quadsPerTile, uint32_t flags);

    OGLImage* mSource = nullptr;
    OGLImage* mOwned = nullptr;
    KCFixedString<31> mName;
    std::mutex mLock;
    TextureList mTextures;                  // guarded by mLock
    std::vector<Tile> mTiles;               // guarded by mLock
    KURect<int16_t> mLastDestination, mLastClip;
    bool mHasLast = false;
    int32_t mBuildCount = 0;
    std::vector<float> mQuad;               // per tile: 4 vertices, 4 texture coordinates
    std::vector<float> mRectQuads;          // per tile: all vertices, then all coordinates
    KURect<int16_t> mLastListDestination;
    std::vector<KURect<int16_t>> mLastRects;
    bool mHasLastList = false;
};

/// TexturedImageForPowerOf2: a tiled OGLImage, one texture per padded tile.
class TexturedImageForPowerOf2 : public TexturedImage {
public:
    explicit TexturedImageForPowerOf2(OGLImage* image);
    uint32_t GetTileColumns() const { return mTileColumns; }
    uint32_t GetTileRows() const { return mTileRows; }
    uint8_t AlphaAt(KCPoint2D<int16_t> point) const override;

protected:
    void MakeTiles() override;

private:
    uint32_t mTileColumns = 1;
    uint32_t mTileRows = 1;
};

/// GetMaxTextureSize: the current context's GL_MAX_TEXTURE_SIZE (2048 when it cannot be
/// asked), or the size set by TestSetMaxTextureSize.
uint32_t GetMaxTextureSize();
/// TestSetMaxTextureSize: behave as if the context allowed no larger textures (0: ask the
/// context). For tests of pictures and atlases larger than the limit.
void TestSetMaxTextureSize(uint32_t size);

}  // namespace Draw
}  // namespace kvOGL
KV_END_NAMESPACE
