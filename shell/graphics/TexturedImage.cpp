// shell/graphics/TexturedImage.cpp: pictures in memory and their textures.
#include "shell/graphics/TexturedImage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iostream>
#include <new>

#include "shell/graphics/KCNonSharedTextures.h"
#include "shell/graphics/KCOpenGLMaster.h"

KV_BEGIN_NAMESPACE
namespace kvOGL {
namespace Draw {

namespace {

std::atomic<uint32_t> gTestMaxTextureSize{0};

// Smallest power of two not below n, by doubling from 1: 300 gives 512, 512 gives 512, and 0 or 1
// gives 1.
uint32_t NextPowerOfTwo(uint32_t n) {
    uint32_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// Prints the texture name only when the trace level is 1 or more.
void TraceTexture(const char* what, GLuint name) {
    if (GetTraceTexturesLevel() >= 1) std::cout << "TexturedImage " << what << " [" << name << "]" << std::endl;
}

/// The intersection of a and b, or false when they do not overlap.
template <typename R>
bool Intersect(const R& a, const R& b, R& out) {
    // The edges are compared strictly, so rectangles that only touch along an edge do not count as
    // overlapping. For example, a right edge of 10 against a left edge of 10 returns false.
    if (!(a.left < b.right && a.top < b.bottom && b.left < a.right && b.top < a.bottom)) return false;
    // R is built as (top, left, bottom, right), the same order KURect uses elsewhere in this file.
    out = R(std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom), std::min(a.right, b.right));
    return true;
}

}  // namespace

void TestSetMaxTextureSize(uint32_t size) { gTestMaxTextureSize.store(size); }

// A nonzero test size wins over the context. Otherwise the limit is queried from the current
// context, and 2048 is used when the query leaves a value of 0 or less.
uint32_t GetMaxTextureSize() {
    const uint32_t test = gTestMaxTextureSize.load();
    if (test != 0) return test;
    GLint queried = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &queried);
    return queried > 0 ? static_cast<uint32_t>(queried) : 2048;
}

// ---- OGLImage -----------------------------------------------------------------------------

OGLImage::OGLImage(int16_t width, int16_t height, uint32_t bitsPerPixel, const uint8_t* const* rows, int tiled)
    : KCImage(static_cast<uint16_t>(std::max<int16_t>(width, 0)), static_cast<uint16_t>(std::max<int16_t>(height, 0)),
              bitsPerPixel) {
    // A negative tiled asks the OpenGL master. Tiling is chosen only when that call returns 0 and
    // also sets needs to true.
    if (tiled < 0) {
        bool needs = false;
        tiled = Config::KCOpenGLMaster::NeedsPowerOfTwoTextures(needs) == 0 && needs ? 1 : 0;
    }
    mTiled = tiled != 0;
    const size_t bytesPerPixel = GetBytesPerPixel();
    try {
        if (!mTiled) {
            // An untiled image keeps one tightly packed buffer: stride is the width times the
            // bytes per pixel, with no row padding.
            const size_t stride = bytesPerPixel * mWidth;
            mBuffers.emplace_back(stride * mHeight);
            // Without rows, the buffer keeps its value-initialised zeros. Null entries in rows
            // leave their row zeroed too.
            if (rows)
                for (uint32_t y = 0; y < mHeight; ++y)
                    if (rows[y]) std::memcpy(mBuffers[0].data() + stride * y, rows[y], stride);
        } else {
            // The tile counts round up. A width of 1100 gives (1100 + 511) / 512 = 3 columns.
            mTileColumns = static_cast<int32_t>((mWidth + kTileSize - 1) / kTileSize);
            mTileRows = static_cast<int32_t>((mHeight + kTileSize - 1) / kTileSize);
            for (int32_t i = 0; i < mTileRows; ++i) {
                for (int32_t j = 0; j < mTileColumns; ++j) {
                    const uint32_t tw = TileWidth(j), th = TileHeight(i);
                    const size_t paddedStride = bytesPerPixel * PaddedTileWidth(j);
                    // Each tile buffer is zero-filled at its padded size. Only the top-left
                    // TileWidth × TileHeight pixels are copied in, so the padding stays zero.
                    std::vector<uint8_t> buffer(paddedStride * PaddedTileHeight(i), 0);
                    for (uint32_t k = 0; rows && k < th; ++k) {
                        // The source row is the tile's row offset plus k. The horizontal offset j
                        // × 512 pixels is applied in bytes on the next line.
                        const uint8_t* source = rows[i * kTileSize + k];
                        if (source)
                            std::memcpy(buffer.data() + paddedStride * k, source + j * kTileSize * bytesPerPixel,
                                        tw * bytesPerPixel);
                    }
                    // Buffers are appended row by row and, within a row, column by column.
                    // GetBuffer(row * columns + column) relies on this order.
                    mBuffers.push_back(std::move(buffer));
                }
            }
        }
        // This flag is set only after every buffer is made. On bad_alloc it stays false and the
        // buffers are dropped, so IsAllocated reports the image unusable.
        mAllocated = true;
    } catch (const std::bad_alloc&) {
        mBuffers.clear();
    }
}

OGLImage::~OGLImage() = default;

uint32_t OGLImage::TileWidth(int32_t column) const {
    if (!mTiled) return mWidth;
    if (column < mTileColumns - 1) return kTileSize;
    // The last column holds the remainder: with a width of 1100 it is 1100 % 512 = 76. A width
    // that is an exact multiple of 512 gives a full 512 instead of 0.
    const uint32_t rest = mWidth % kTileSize;
    return rest == 0 ? kTileSize : rest;
}
uint32_t OGLImage::TileHeight(int32_t row) const {
    if (!mTiled) return mHeight;
    if (row < mTileRows - 1) return kTileSize;
    const uint32_t rest = mHeight % kTileSize;
    return rest == 0 ? kTileSize : rest;
}
uint32_t OGLImage::PaddedTileWidth(int32_t column) const {
    // For tiled images the padded size rounds the tile up to a power of two: the 76-pixel last
    // column becomes 128.
    return mTiled ? NextPowerOfTwo(TileWidth(column)) : mWidth;
}
uint32_t OGLImage::PaddedTileHeight(int32_t row) const {
    return mTiled ? NextPowerOfTwo(TileHeight(row)) : mHeight;
}

TexturedImage* OGLImage::MakeTexturedImage(OGLImage* image) {
    if (!image) return nullptr;
    // The allocation does not throw. On failure the image, which would otherwise be owned by the
    // new object, is deleted here so the caller never has to free it.
    TexturedImage* textured = image->IsTiled() ? new (std::nothrow) TexturedImageForPowerOf2(image)
                                               : new (std::nothrow) TexturedImage(image);
    if (!textured) delete image;
    return textured;
}

// ---- TexturedImage ------------------------------------------------------------------------

TexturedImage::TexturedImage(OGLImage* image)
    : KCImage(image ? *static_cast<const KCImage*>(image) : KCImage()), mSource(image), mOwned(image) {}

// Releases the own texture list under mLock before the owned image and its pixels are freed.
TexturedImage::~TexturedImage() {
    ReleaseTextures(nullptr);
    delete mOwned;
}

void TexturedImage::MakeTiles() {
    // Tiles are made only once, and only for an allocated, non-empty source. An empty mTiles later
    // makes the draw calls return early.
    if (!mTiles.empty() || !mSource || !mSource->IsAllocated() || mWidth == 0 || mHeight == 0) return;
    const uint32_t maxSize = GetMaxTextureSize();
    const size_t bytesPerPixel = GetBytesPerPixel();
    // The picture is cut into squares of at most the maximum texture size. A width of 5000 with a
    // limit of 2048 gives columns at x = 0, 2048 and 4096, with widths 2048, 2048 and 904.
    for (uint32_t y = 0; y < mHeight; y += maxSize) {
        for (uint32_t x = 0; x < mWidth; x += maxSize) {
            Tile tile;
            tile.x = x;
            tile.y = y;
            tile.width = tile.textureWidth = std::min(maxSize, mWidth - x);
            tile.height = tile.textureHeight = std::min(maxSize, mHeight - y);
            // Each tile points into the single full-width buffer, and rowLength stays the picture
            // width. The upload then steps across whole picture rows rather than tile rows.
            tile.pixels = mSource->GetPixels() + (static_cast<size_t>(y) * mWidth + x) * bytesPerPixel;
            tile.rowLength = mWidth;
            mTiles.push_back(tile);
        }
    }
}

// The caller has already pushed the reserved entry 0. Names are appended in tile order, so list[k
// + 1] belongs to tile k.
void TexturedImage::UploadTextures(TextureList& list) {
    MakeTiles();
    // Only 24- and 32-bit pixels are uploaded. For other depths each tile still gets a 0 entry,
    // keeping the indexes in step with the tiles.
    const bool uploadable = mBitsPerPixel == 24 || mBitsPerPixel == 32;
    double version = 0.0;
    Config::KCOpenGLMaster::GetGLVersion(version);
    for (const Tile& tile : mTiles) {
        GLuint name = 0;
        if (uploadable) {
            glGenTextures(1, &name);
            TraceTexture("glGenTextures", name);
            // Alignment 1 matches tightly packed rows such as 24-bit RGB with odd widths.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            // A row length of 0 means rows are exactly the upload width long. A larger value makes
            // GL skip the rest of each picture row after a tile's width.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(tile.rowLength == tile.width ? 0 : tile.rowLength));
            glBindTexture(GL_TEXTURE_2D, name);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            // Edge clamping is set for unpadded tiles, and for padded tiles only when the reported
            // GL version is above 1.3.
            if (!tile.padded || version > 1.3) {
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            }
            // Each texture is stored as RGBA8. PixelFormat maps 24 bits to GL_RGB and anything
            // else to GL_RGBA for the source data.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(tile.textureWidth),
                         static_cast<GLsizei>(tile.textureHeight), 0, PixelFormat(mBitsPerPixel), GL_UNSIGNED_BYTE,
                         tile.pixels);
            // The unpack row length and the texture binding are reset, so later uploads and draws
            // are not affected.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        list.push_back(name);
    }
}

namespace {

/// Appends the quad of the part of tile rectangle (x, y, w, h in floats) inside clip, with
/// the texture coordinates of that part (sMax, tMax: the used share of the texture).
void AppendQuad(std::vector<float>& vertices, std::vector<float>& coordinates, float x, float y, float w, float h,
                float sMax, float tMax, const KURect<int16_t>& clip) {
    // The tile's destination rectangle is rounded to int16 in (top, left, bottom, right) order, so
    // the clip test works in whole pixels.
    const KURect<int16_t> tileRect(static_cast<int16_t>(y), static_cast<int16_t>(x), static_cast<int16_t>(static_cast<int16_t>(y) + static_cast<int16_t>(h)),
                                   static_cast<int16_t>(static_cast<int16_t>(x) + static_cast<int16_t>(w)));
    KURect<int16_t> part;
    // An empty tile or one outside the clip still adds eight zero vertices and eight zero
    // coordinates. A degenerate quad draws nothing, and every rectangle keeps a fixed 16-float
    // slot.
    if (w <= 0 || h <= 0 || !Intersect(tileRect, clip, part)) {
        vertices.insert(vertices.end(), 8, 0.0f);
        coordinates.insert(coordinates.end(), 8, 0.0f);
        return;
    }
    // Texture coordinates scale the part's offset within the tile by the used share. For example,
    // with x = 0, w = 100, part.left = 50 and sMax = 0.5, s0 = 0.25.
    const float s0 = (part.left - x) / w * sMax, s1 = (part.right - x) / w * sMax;
    const float t0 = (part.top - y) / h * tMax, t1 = (part.bottom - y) / h * tMax;
    const float l = part.left, t = part.top, r = part.right, b = part.bottom;
    // The corners run left-top, left-bottom, right-bottom, right-top, and the coordinates on the
    // next line follow the same order.
    vertices.insert(vertices.end(), {l, t, l, b, r, b, r, t});
    coordinates.insert(coordinates.end(), {s0, t0, s0, t1, s1, t1, s1, t0});
}

}  // namespace

void TexturedImage::BuildQuad(const KURect<int16_t>& destination, const KURect<int16_t>& clip) {
    BuildTileQuads(destination, std::span(&clip, 1), mQuad);
}

void TexturedImage::BuildQuadsForRects(const KURect<int16_t>& destination, const std::vector<KURect<int16_t>>& rects) {
    BuildTileQuads(destination, rects, mRectQuads);
}

void TexturedImage::BuildTileQuads(const KURect<int16_t>& destination, std::span<const KURect<int16_t>> rects,
                                   std::vector<float>& out) {
    // mBuildCount counts every rebuild; it can be read through GetBuildCount.
    ++mBuildCount;
    out.clear();
    // The scale maps picture pixels to destination pixels. A 24-pixel-high picture drawn into a
    // 48-pixel-high destination gives scaleY = 2.
    const float scaleY = static_cast<float>(destination.bottom - destination.top) / static_cast<float>(mHeight);
    const float scaleX = static_cast<float>(destination.right - destination.left) / static_cast<float>(mWidth);
    std::vector<float> vertices, coordinates;
    for (const Tile& tile : mTiles) {
        vertices.clear();
        coordinates.clear();
        const float x = destination.left + scaleX * tile.x, y = destination.top + scaleY * tile.y;
        for (const KURect<int16_t>& rect : rects)
            AppendQuad(vertices, coordinates, x, y, scaleX * tile.width, scaleY * tile.height,
                       static_cast<float>(tile.width) / tile.textureWidth,
                       static_cast<float>(tile.height) / tile.textureHeight, rect);
        // A tile's block is all its vertices followed by all its coordinates, 16 floats per
        // rectangle. This is the layout DrawQuads walks.
        out.insert(out.end(), vertices.begin(), vertices.end());
        out.insert(out.end(), coordinates.begin(), coordinates.end());
    }
}

bool TexturedImage::RectsChanged(const KURect<int16_t>& destination, const KURect<int16_t>& clip) const {
    // The cache counts as changed until a draw has recorded its rectangles, and whenever the
    // destination or clip differs.
    return !mHasLast || !(destination == mLastDestination) || !(clip == mLastClip);
}

void TexturedImage::DrawQuads(const TextureList& list, const std::vector<float>& quads, size_t quadsPerTile,
                              uint32_t flags) {
    // The enable and texture state are saved here and restored by glPopAttrib at the end, so the
    // caller's state survives the draw.
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // With three quads per tile, a block is 48 floats: 24 vertex floats, then 24 coordinate floats
    // starting at block + 24.
    const size_t floatsPerTile = quadsPerTile * 16;
    // The loop stops at whichever runs out first, the tiles or the built quads.
    for (size_t k = 0; k < mTiles.size() && (k + 1) * floatsPerTile <= quads.size(); ++k) {
        // Tile k uses list[k + 1] because entry 0 is reserved. A list shorter than that binds
        // texture 0.
        glBindTexture(GL_TEXTURE_2D, k + 1 < list.size() ? list[k + 1] : 0);
        // Flags bit 0 resets linear filtering on each bound texture before drawing.
        if (flags & 1) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
        const float* block = quads.data() + k * floatsPerTile;
        glVertexPointer(2, GL_FLOAT, 0, block);
        glTexCoordPointer(2, GL_FLOAT, 0, block + quadsPerTile * 8);
        glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(4 * quadsPerTile));
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glPopAttrib();
}

void TexturedImage::DrawClipped(const KURect<int16_t>& destination, const KURect<int16_t>& clip, TextureList* list,
                                uint32_t flags) {
    // The lock covers tile making, upload, quad building and drawing, so one image is never built
    // and drawn by two threads at once.
    std::lock_guard<std::mutex> lock(mLock);
    MakeTiles();
    if (mTiles.empty()) return;
    TextureList& textures = list ? *list : mTextures;
    // An empty list means nothing is uploaded yet. The reserved 0 is pushed first, then one name
    // per tile.
    if (textures.empty()) {
        textures.push_back(0);
        UploadTextures(textures);
    }
    // A caller's list always rebuilds, and mHasLast is then set false. The cached mQuad is reused
    // only after two draws in a row through the own list.
    if (list || RectsChanged(destination, clip)) {
        BuildQuad(destination, clip);
        mLastDestination = destination;
        mLastClip = clip;
        mHasLast = !list;
    }
    DrawQuads(textures, mQuad, 1, flags);
}

void TexturedImage::DrawThroughRects(const KURect<int16_t>& destination, const std::vector<KURect<int16_t>>& rects,
                                     TextureList* list, uint32_t flags) {
    std::lock_guard<std::mutex> lock(mLock);
    MakeTiles();
    // An empty rectangle list draws nothing and leaves both the caches and the textures untouched.
    if (mTiles.empty() || rects.empty()) return;
    TextureList& textures = list ? *list : mTextures;
    if (textures.empty()) {
        textures.push_back(0);
        UploadTextures(textures);
    }
    // The whole rectangle vector is compared element by element, so any change in order or count
    // rebuilds mRectQuads.
    if (list || !mHasLastList || !(destination == mLastListDestination) || rects != mLastRects) {
        BuildQuadsForRects(destination, rects);
        mLastListDestination = destination;
        mLastRects = rects;
        mHasLastList = !list;
    }
    DrawQuads(textures, mRectQuads, rects.size(), flags);
}

void TexturedImage::DrawAtThroughRects(KCPoint2D<int16_t> at, const std::vector<KURect<int16_t>>& rects,
                                       TextureList* list, uint32_t flags) {
    // The destination is the picture at its own size, with its top-left corner at at: at.v is the
    // top and at.h is the left.
    DrawThroughRects(KURect<int16_t>(at.v, at.h, static_cast<int16_t>(at.v + mHeight), static_cast<int16_t>(at.h + mWidth)),
                     rects, list, flags);
}

void TexturedImage::DrawAtClipped(KCPoint2D<int16_t> at, const KURect<int16_t>& clip, TextureList* list,
                                  uint32_t flags) {
    DrawClipped(KURect<int16_t>(at.v, at.h, static_cast<int16_t>(at.v + mHeight), static_cast<int16_t>(at.h + mWidth)),
                clip, list, flags);
}

void TexturedImage::ReleaseTextures(TextureList* list) {
    std::lock_guard<std::mutex> lock(mLock);
    TextureList& textures = list ? *list : mTextures;
    // Entry 0 is the reserved slot, and zero names are skipped. After the list is cleared, the
    // next draw uploads again.
    for (size_t i = 1; i < textures.size(); ++i) {
        if (textures[i] == 0) continue;
        TraceTexture("glDeleteTextures", textures[i]);
        GLuint name = textures[i];
        glDeleteTextures(1, &name);
    }
    textures.clear();
}

uint8_t TexturedImage::AlphaAt(KCPoint2D<int16_t> point) const {
    // Only 4-byte pixels have an alpha byte; anything else, or a picture with no pixels, reads as
    // 0.
    if (GetBytesPerPixel() != 4 || !mSource || !mSource->IsAllocated()) return 0;
    if (point.h < 0 || point.v < 0 || static_cast<uint32_t>(point.h) >= mWidth || static_cast<uint32_t>(point.v) >= mHeight)
        return 0;
    // The untiled buffer is tightly packed, so pixel (h, v) starts at (v × width + h) × 4, and
    // alpha is byte 3 of it.
    return mSource->GetPixels()[(static_cast<size_t>(point.v) * mWidth + point.h) * 4 + 3];
}

// ---- TexturedImageForPowerOf2 -------------------------------------------------------------

TexturedImageForPowerOf2::TexturedImageForPowerOf2(OGLImage* image)
    : TexturedImage(image),
      mTileColumns(image ? static_cast<uint32_t>(image->GetTileColumns()) : 1),
      mTileRows(image ? static_cast<uint32_t>(image->GetTileRows()) : 1) {}

void TexturedImageForPowerOf2::MakeTiles() {
    if (!mTiles.empty() || !mSource || !mSource->IsAllocated() || mWidth == 0 || mHeight == 0) return;
    // A source that was made untiled falls back to the base tiling from the single buffer.
    if (!mSource->IsTiled()) {
        TexturedImage::MakeTiles();
        return;
    }
    size_t index = 0;
    for (uint32_t i = 0; i < mTileRows; ++i) {
        for (uint32_t j = 0; j < mTileColumns; ++j, ++index) {
            Tile tile;
            tile.x = j * OGLImage::kTileSize;
            tile.y = i * OGLImage::kTileSize;
            tile.width = mSource->TileWidth(static_cast<int32_t>(j));
            tile.height = mSource->TileHeight(static_cast<int32_t>(i));
            tile.textureWidth = mSource->PaddedTileWidth(static_cast<int32_t>(j));
            tile.textureHeight = mSource->PaddedTileHeight(static_cast<int32_t>(i));
            // index counts rows, then columns, matching the order in which the OGLImage
            // constructor appended its tile buffers.
            tile.pixels = mSource->GetBuffer(index).data();
            // The padded buffer rows are textureWidth pixels long, and the whole padded texture is
            // uploaded, including its zero border.
            tile.rowLength = tile.textureWidth;
            tile.padded = true;
            mTiles.push_back(tile);
        }
    }
}

uint8_t TexturedImageForPowerOf2::AlphaAt(KCPoint2D<int16_t> point) const {
    if (!mSource || !mSource->IsTiled()) return TexturedImage::AlphaAt(point);
    if (GetBytesPerPixel() != 4 || !mSource->IsAllocated()) return 0;
    if (point.h < 0 || point.v < 0 || static_cast<uint32_t>(point.h) >= mWidth || static_cast<uint32_t>(point.v) >= mHeight)
        return 0;
    // For a point with h = 600 and v = 10 the tile is column 1, row 0. The offset inside it is (10
    // × padded + 88) × 4 + 3.
    const uint32_t column = point.h / OGLImage::kTileSize, row = point.v / OGLImage::kTileSize;
    const auto& buffer = mSource->GetBuffer(row * mTileColumns + column);
    const size_t padded = mSource->PaddedTileWidth(static_cast<int32_t>(column));
    return buffer[((point.v % OGLImage::kTileSize) * padded + point.h % OGLImage::kTileSize) * 4 + 3];
}

}  // namespace Draw
}  // namespace kvOGL
KV_END_NAMESPACE
