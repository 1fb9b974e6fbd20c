// shell/graphics/KCTextureAtlas.h: the texture atlas of the shader engine: the rectangle
// packer, the atlas texture with its table of pictures by resource id, and the batch of
// drawn pictures (84 bytes each, the atlas program's vertex format) drawn once per frame.
//
//     auto atlas = kvGS::KCTextureAtlas::Build(container);   // context current
//     atlas->Add(matrix, 1.0, 12, {10, 10, 0, 0}, {0, 0, 0, 0});
//     atlas->Flush(program);                                 // one draw for the frame
#pragma once
#include <GL/glew.h>

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/KURect.h"
#include "foundation/KVBuild.h"
#include "shell/graphics/GLSLPrograms.h"
#include "shell/graphics/TexturedImage.h"
#include "shell/resources/KCResManager.h"

KV_BEGIN_NAMESPACE
namespace kvGS {

/// SAtlasPlacement: one picture to place: where it went (x, y, page), its size.
struct SAtlasPlacement {
    uint8_t turned = 0;  // always 0: pictures are never turned
    int32_t x = 0, y = 0;
    int32_t page = 0;
    int32_t width = 0, height = 0;
    kvOGL::Draw::OGLImage* image = nullptr;
};

/// SAtlasPage: a square page with its candidate corners and the records placed on it.
struct SAtlasPage {
    struct Point {
        int32_t x = 0, y = 0;
    };
    std::list<Point> candidates;
    bool unsorted = false;
    std::vector<SAtlasPlacement> placed;
    int32_t width = 0, height = 0;
};

/// PackRects: places the records (sorted by the caller) on one page of side start,
/// doubling the side until every record fits or the side would pass maxSide; the records
/// that fit no page of maxSide are returned in leftOver, the rest in placing order with
/// their positions. Pictures are never turned. [any thread]
std::vector<SAtlasPlacement> PackRects(const std::vector<SAtlasPlacement>& records, int32_t start, int32_t maxSide,
                                       std::vector<SAtlasPlacement>* leftOver);
/// PackIntoPage: tries every record in order on the page (candidates nearest the origin
/// first); true when every record was placed.
bool PackIntoPage(SAtlasPage& page, std::vector<SAtlasPlacement>& records, std::vector<bool>& done);

/// SAtlasEntry: a picture's pixel rectangle in the atlas and its draw scale.
struct SAtlasEntry {
    KURect<int16_t> rect;
    double scale = 1.0;
};

/// KCTextureAtlas: the atlas texture, its entries and the frame's batch.
/// Errors:  none; a picture that fails to load or fits no page is left out (drawing its id
///          adds nothing).
/// Threads: the thread whose context is current (the engine's).
/// Owner:   owns its texture and buffers, deleted with it in the context current then.
class KCTextureAtlas {
public:
    static constexpr size_t kRecordSize = 84;

    /// Build: the pictures of the container ("Webp" ids, or "PNG_" ids when there is no
    /// "Webp" one; ids above 0) packed from a 128-pixel page up to GL_MAX_TEXTURE_SIZE and
    /// uploaded into one texture.
    static std::unique_ptr<KCTextureAtlas> Build(RM::KTResContainerRef container);
    ~KCTextureAtlas();
    KCTextureAtlas(const KCTextureAtlas&) = delete;
    KCTextureAtlas& operator=(const KCTextureAtlas&) = delete;

    /// Add: one record for the picture at destination (x, y, width, height; 0 x 0: its own
    /// size times its scale) seen through clip (x, y, width, height; 0 x 0: none).
    void Add(const float transform[16], double guiScale, int16_t id, const int32_t destination[4],
             const int32_t clip[4]);
    /// Flush: uploads the batch and draws it with the program; empties the batch.
    void Flush(const GSAtlasProgram& program);

    const SAtlasEntry* FindEntry(int16_t id) const;
    size_t GetEntryCount() const { return mEntries.size(); }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    GLuint GetTextureName() const { return mTexture; }
    size_t GetBatchCount() const { return mCounts.size(); }
    const std::vector<uint8_t>& GetBatch() const { return mRecords; }
    size_t GetLeftOutCount() const { return mLeftOut; }

private:
    KCTextureAtlas() = default;

    std::unordered_map<int16_t, SAtlasEntry> mEntries;
    int32_t mWidth = 0, mHeight = 0;
    GLuint mTexture = 0;
    GLuint mBatchBuffer = 0;
    GLenum mBatchTarget = GL_ARRAY_BUFFER;
    size_t mCapacity = 0;
    std::vector<GLint> mCounts;
    std::vector<GLint> mFirsts;
    std::vector<uint8_t> mRecords;
    size_t mLeftOut = 0;
};

}  // namespace kvGS
KV_END_NAMESPACE
