// shell/graphics/KCTextureAtlas.cpp: packing, building and drawing the texture atlas.
#include "shell/graphics/KCTextureAtlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/KCFixedString.h"
#include "shell/graphics/ImageResConverters.h"

KV_BEGIN_NAMESPACE
namespace kvGS {

namespace {

// The inequalities are strict, so rectangles that only touch do not overlap. For example, a at x 0
// with width 32 and b at x 32 can sit side by side.
bool Overlap(const SAtlasPlacement& a, const SAtlasPlacement& b) {
    return a.x < b.x + b.width && a.y < b.y + b.height && b.x < a.x + a.width && b.y < a.y + a.height;
}

// Each placement adds two candidate corners: the one to the right at the record's top, put at the
// front, and the one below at its left, put at the back. The list is then marked for re-sorting.
// The caller has already erased the corner it used.
void Place(SAtlasPage& page, const SAtlasPlacement& record) {
    page.candidates.push_front({record.x + record.width, record.y});
    page.candidates.push_back({record.x, record.y + record.height});
    page.placed.push_back(record);
    page.unsorted = true;
}

}  // namespace

// First-fit packing. Before each undone record, the candidates are sorted by their squared
// distance from the origin. The stable sort keeps the insertion order on ties. The first corner
// where the record stays inside the page and overlaps no placed rect is taken. The squares are
// computed in int64_t, because an x of 50000 already squares to 2.5e9, which is past INT32_MAX.
// done must have one entry per record. The function returns true only if every record is now done.
bool PackIntoPage(SAtlasPage& page, std::vector<SAtlasPlacement>& records, std::vector<bool>& done) {
    bool all = true;
    for (size_t i = 0; i < records.size(); ++i) {
        if (done[i]) continue;
        if (page.unsorted) {
            std::vector<SAtlasPage::Point> sorted(page.candidates.begin(), page.candidates.end());
            std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
                return int64_t{a.x} * a.x + int64_t{a.y} * a.y < int64_t{b.x} * b.x + int64_t{b.y} * b.y;
            });
            page.candidates.assign(sorted.begin(), sorted.end());
            page.unsorted = false;
        }
        SAtlasPlacement record = records[i];
        bool fitted = false;
        for (auto it = page.candidates.begin(); it != page.candidates.end(); ++it) {
            record.x = it->x;
            record.y = it->y;
            if (record.x + record.width > page.width || record.y + record.height > page.height) continue;
            bool free = true;
            for (const SAtlasPlacement& placed : page.placed)
                if (Overlap(record, placed)) {
                    free = false;
                    break;
                }
            if (!free) continue;
            page.candidates.erase(it);
            Place(page, record);
            fitted = true;
            break;
        }
        if (fitted)
            done[i] = true;
        else
            all = false;
    }
    return all;
}

// Repacks from scratch on a square page whose side starts at min(start, maxSide), but at least 1.
// The side doubles until everything fits or maxSide is reached. For example, start 128 and maxSide
// 1000 give 128, 256, 512 and then 1000, because 512 > 500. Records that were not placed go to
// leftOver, if it is given. Input order matters because packing is first-fit.
std::vector<SAtlasPlacement> PackRects(const std::vector<SAtlasPlacement>& records, int32_t start, int32_t maxSide,
                                       std::vector<SAtlasPlacement>* leftOver) {
    if (leftOver) leftOver->clear();
    int32_t side = std::max<int32_t>(1, std::min(start, maxSide));
    for (;;) {
        SAtlasPage page;
        page.width = page.height = side;
        page.candidates.push_back({0, 0});
        std::vector<SAtlasPlacement> work = records;
        std::vector<bool> done(work.size(), false);
        const bool all = PackIntoPage(page, work, done);
        if (all || side >= maxSide) {
            for (size_t i = 0; i < work.size(); ++i)
                if (!done[i] && leftOver) leftOver->push_back(work[i]);
            for (SAtlasPlacement& placed : page.placed) placed.page = 0;
            return page.placed;
        }
        side = side > maxSide / 2 ? maxSide : side * 2;
    }
}

std::unique_ptr<KCTextureAtlas> KCTextureAtlas::Build(RM::KTResContainerRef container) {
    std::unique_ptr<KCTextureAtlas> atlas(new KCTextureAtlas);
    std::vector<short> ids;
    RM::GetResourceIDs(container, KCFixedString<31>("Webp"), ids);
    // PNG_ resources are used only when there are no Webp resources at all.
    if (ids.empty()) RM::GetResourceIDs(container, KCFixedString<31>("PNG_"), ids);
    std::vector<SAtlasPlacement> records;
    for (short id : ids) {
        if (id <= 0) continue;
        kvOGL::Draw::OGLImage* image = nullptr;
        if (kvOGL::Draw::LoadImageByID(container, id, &image) != 0 || !image) continue;
        SAtlasPlacement record;
        record.width = static_cast<int32_t>(image->GetWidth());
        record.height = static_cast<int32_t>(image->GetHeight());
        record.image = image;
        records.push_back(record);
    }
    // Widest first, then tallest, which feeds the first-fit packer in that order.
    std::stable_sort(records.begin(), records.end(), [](const SAtlasPlacement& a, const SAtlasPlacement& b) {
        return a.width != b.width ? a.width > b.width : a.height > b.height;
    });
    std::vector<SAtlasPlacement> leftOver;
    const std::vector<SAtlasPlacement> placed =
        PackRects(records, 128, static_cast<int32_t>(kvOGL::Draw::GetMaxTextureSize()), &leftOver);
    for (const SAtlasPlacement& record : placed) {
        // The texture covers only the bounding box of the placements. For example, placements
        // reaching x 300 and y 200 give a 300×200 texture. With nothing placed, both stay 0, and
        // Add then draws nothing.
        atlas->mWidth = std::max(atlas->mWidth, record.x + record.width);
        atlas->mHeight = std::max(atlas->mHeight, record.y + record.height);
    }
    glGenTextures(1, &atlas->mTexture);
    // Tightly packed 24-bit rows of odd width are not 4-byte multiples. With the default alignment
    // of 4, they would be read skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, atlas->mTexture);
    // Allocated with no data. Only the placed regions are filled below, and the rest has undefined
    // content.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, atlas->mWidth, atlas->mHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (const SAtlasPlacement& record : placed) {
        kvOGL::Draw::OGLImage* image = record.image;
        const uint32_t bits = image->GetBitsPerPixel();
        // Only what the decoders make is uploaded: 8-bit RGB or RGBA rows of the image's width.
        if ((bits == 24 || bits == 32) && !image->IsTiled() && image->GetPixels())
            glTexSubImage2D(GL_TEXTURE_2D, 0, record.x, record.y, record.width, record.height,
                            bits == 24 ? GL_RGB : GL_RGBA, GL_UNSIGNED_BYTE, image->GetPixels());
        // Only the first image with a given id gets an entry. Later duplicates are uploaded but
        // cannot be found.
        const int16_t id = image->GetResourceID();
        if (atlas->mEntries.find(id) == atlas->mEntries.end()) {
            SAtlasEntry entry;
            entry.rect = KURect<int16_t>(static_cast<int16_t>(record.y), static_cast<int16_t>(record.x),
                                         static_cast<int16_t>(record.y + record.height),
                                         static_cast<int16_t>(record.x + record.width));
            entry.scale = image->GetScale();
            atlas->mEntries.emplace(id, entry);
        }
        // Each image reference is released after its upload, and so are those left out. Left-out
        // images get no entry, so Add draws nothing for their ids.
        kvOGL::Draw::ReleaseImageRef(image);
    }
    for (SAtlasPlacement& record : leftOver) kvOGL::Draw::ReleaseImageRef(record.image);
    atlas->mLeftOut = leftOver.size();
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenBuffers(1, &atlas->mBatchBuffer);
    return atlas;
}

// A zero name means the object was never created, so it is not deleted.
KCTextureAtlas::~KCTextureAtlas() {
    if (mBatchBuffer) glDeleteBuffers(1, &mBatchBuffer);
    if (mTexture) glDeleteTextures(1, &mTexture);
}

const SAtlasEntry* KCTextureAtlas::FindEntry(int16_t id) const {
    const auto it = mEntries.find(id);
    return it == mEntries.end() ? nullptr : &it->second;
}

// destination and clip hold x, y, width and height. A 0×0 destination uses the entry's size times
// its scale. For example, 40×20 at scale 0.5 draws 20×10. A clip with zero width and height means
// no clipping. A clip that misses the destination queues nothing.
void KCTextureAtlas::Add(const float m[16], double guiScale, int16_t id, const int32_t destination[4],
                         const int32_t clip[4]) {
    const SAtlasEntry* entry = FindEntry(id);
    if (!entry || mWidth == 0 || mHeight == 0) return;
    int32_t width = destination[2], height = destination[3];
    if (width == 0 && height == 0) {
        width = static_cast<int32_t>(std::lround(entry->rect.Width() * entry->scale));
        height = static_cast<int32_t>(std::lround(entry->rect.Height() * entry->scale));
    }
    const KURect<int32_t> d(destination[1], destination[0], destination[1] + height, destination[0] + width);
    const float s0 = static_cast<float>(entry->rect.left) / mWidth, t0 = static_cast<float>(entry->rect.top) / mHeight;
    const float s1 = static_cast<float>(entry->rect.right) / mWidth,
                t1 = static_cast<float>(entry->rect.bottom) / mHeight;
    KURect<int32_t> r = d;
    float rs0 = s0, rt0 = t0, rs1 = s1, rt1 = t1;
    if (!(clip[2] == 0 && clip[3] == 0)) {
        const KURect<int32_t> c(clip[1], clip[0], clip[1] + clip[3], clip[0] + clip[2]);
        if (d.left >= c.right || d.top >= c.bottom || c.left >= d.right || c.top >= d.bottom) return;
        r = KURect<int32_t>(std::max(d.top, c.top), std::max(d.left, c.left), std::min(d.bottom, c.bottom),
                            std::min(d.right, c.right));
        const float dw = static_cast<float>(d.Width()), dh = static_cast<float>(d.Height());
        // Texture coordinates follow the clip linearly. For example, a destination at x 0 with
        // width 100 and a clip left of 25 give rs0 = s0 + 0.25·(s1 − s0).
        rs0 = s0 + (r.left - d.left) / dw * (s1 - s0);
        rs1 = s0 + (r.right - d.left) / dw * (s1 - s0);
        rt0 = t0 + (r.top - d.top) / dh * (t1 - t0);
        rt1 = t0 + (r.bottom - d.top) / dh * (t1 - t0);
    }
    if (r.Width() <= 0 || r.Height() <= 0) return;
    // The placing matrix: the transform scaled by the GUI scale, moved to the transformed
    // corner of the quad (column-major).
    float placing[16];
    const float g = static_cast<float>(guiScale);
    for (int i = 0; i < 4; ++i) {
        placing[i] = m[i] * g;
        placing[4 + i] = m[4 + i] * g;
        placing[8 + i] = m[8 + i];
        // The fourth column is m applied to (r.left, r.top, 0, 1).
        placing[12 + i] = m[i] * r.left + m[4 + i] * r.top + m[12 + i];
    }
    // Record layout, in host byte order: bytes 0–1 hold the width, 2–3 the height, 4–19 the values
    // s, t, ds and dt, and 20–83 the 16 matrix floats. Each record is a single vertex: its first
    // index is the record's position and its count is 1.
    uint8_t record[kRecordSize] = {};
    const uint16_t w = static_cast<uint16_t>(r.Width()), h = static_cast<uint16_t>(r.Height());
    const float texture[4] = {rs0, rt0, rs1 - rs0, rt1 - rt0};
    std::memcpy(record, &w, 2);
    std::memcpy(record + 2, &h, 2);
    std::memcpy(record + 4, texture, sizeof texture);
    std::memcpy(record + 20, placing, sizeof placing);
    mFirsts.push_back(static_cast<GLint>(mCounts.size()));
    mCounts.push_back(1);
    mRecords.insert(mRecords.end(), record, record + kRecordSize);
}

// The buffer only grows. It is reallocated when a batch exceeds every earlier one, and otherwise
// its start is overwritten. All queued quads are drawn as single-vertex patches in one call. The
// batch is then cleared, so each Add is drawn by exactly one Flush.
void KCTextureAtlas::Flush(const GSAtlasProgram& program) {
    if (mCounts.empty()) return;
    program.Use();
    glBindBuffer(mBatchTarget, mBatchBuffer);
    const size_t bytes = mRecords.size();
    if (mCapacity < bytes) {
        glBufferData(mBatchTarget, static_cast<GLsizeiptr>(bytes), mRecords.data(), GL_DYNAMIC_DRAW);
        mCapacity = bytes;
    } else {
        glBufferSubData(mBatchTarget, 0, static_cast<GLsizeiptr>(bytes), mRecords.data());
    }
    glBindBuffer(mBatchTarget, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, mTexture);
    program.SetSampler(0);
    program.BindVertexBuffer(mBatchBuffer);
    glMultiDrawArrays(GL_PATCHES, mFirsts.data(), mCounts.data(), static_cast<GLsizei>(mCounts.size()));
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    mCounts.clear();
    mFirsts.clear();
    mRecords.clear();
}

}  // namespace kvGS
KV_END_NAMESPACE
