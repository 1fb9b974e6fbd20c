// shell/graphics/CKVImage.h: the pictures of graphic streams for the fixed-function engine:
// by resource id (CKVImage) or by file (CKVImageFromFile), loaded at first use and drawn
// clipped by one rectangle or through a list of rectangles.
//
//     kvGS::CKVImage image(container, registry);   // registry null: shared textures
//     image.SetResID(12);
//     image.DrawClipped({0, 0, 48, 64}, {0, 0, 48, 64}, 1);   // loads "Webp" or "PNG_" 12
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/KCFixedString.h"
#include "foundation/KURect.h"
#include "foundation/KUValidatable.h"
#include "foundation/KVBuild.h"
#include "shell/graphics/KCNonSharedTextures.h"
#include "shell/graphics/TexturedImage.h"
#include "shell/resources/KCStResContainer.h"

KV_BEGIN_NAMESPACE
namespace kvGS {

/// CKVImage: a picture of a resource container by resource id.
/// Errors:  none; a picture that cannot be loaded draws nothing, has size 0 and no
///          transparent point, and is tried again at the next use.
/// Threads: the thread that walks the streams it belongs to; the textured image's own lock
///          serialises drawing of a picture shared with other views.
/// Owner:   holds one counted use of the resource reference of its textured image (shared
///          through the resource manager's cache); with a registry, owns the textures of its
///          own list, made in that registry's context.
class CKVImage : public KUValidatable,
                 public RM::KCResContainerUser,
                 public kvOGL::Draw::KCNonSharedTexturesClient {
public:
    CKVImage(const RM::KCResContainerUser& user, kvOGL::Draw::KCNonSharedTexturesMaster* registry);
    /// Copies the container user, the id, the rectangle and the name, never the picture.
    CKVImage(const CKVImage& other);
    CKVImage& operator=(const CKVImage& other);
    ~CKVImage() override;

    bool IsValidSelf() const override { return true; }
    /// SetResID: a new id drops the loaded picture (and this client's textures).
    virtual void SetResID(int16_t id);
    int16_t GetResID() const { return mResID; }
    virtual void DrawThroughRects(const KURect<int16_t>& destination, const std::vector<KURect<int16_t>>& rects,
                                  uint32_t flags);
    virtual void DrawClipped(const KURect<int16_t>& destination, const KURect<int16_t>& clip, uint32_t flags);
    /// Load: makes the textured image unless there is one; true when there is one.
    virtual bool Load();
    /// IsTransparentAt: the picture's alpha at the point is 0 (false when not loadable).
    virtual bool IsTransparentAt(KCPoint2D<int16_t> point);
    /// ReleaseTextures: deletes this client's textures and drops the picture; 0.
    int ReleaseTextures() override;

    /// The drawn size: pixels x scale, truncated (GetDrawWidth/Height) or rounded (GetDrawSize).
    int32_t GetDrawWidth();
    int32_t GetDrawHeight();
    KCSize2D<int16_t> GetDrawSize();
    kvOGL::Draw::TexturedImage* GetTexturedImage() const { return mImage; }

protected:
    int16_t mResID = -1;
    KURect<int16_t> mRect;
    KCFixedString<63> mName;
    kvOGL::Draw::TexturedImage* mImage = nullptr;
    bool mOwnsImage = false;  // read from a file: deleted, not released
};

/// CKVImageFromFile: a picture read from a PNG file, or a WebP file when the extension is
/// exactly "webp"; the picture is owned (scale 1.0).
class CKVImageFromFile : public CKVImage {
public:
    CKVImageFromFile(const char* path, const RM::KCResContainerUser& user,
                     kvOGL::Draw::KCNonSharedTexturesMaster* registry);
    ~CKVImageFromFile() override;
    bool Load() override;
    void SetPath(const char* path) { mPath = path ? path : ""; }
    const KCFixedString<1023>& GetPath() const { return mPath; }

private:
    KCFixedString<1023> mPath;
};

}  // namespace kvGS
KV_END_NAMESPACE
