// shell/graphics/CKVImage.cpp: the pictures of graphic streams.
#include "shell/graphics/CKVImage.h"

#include <cmath>

#include "foundation/FM/KCStFile.h"
#include "foundation/FM/KCStPath.h"
#include "foundation/KTErrCodes.h"
#include "shell/graphics/ImageResConverters.h"

// Loads a picture lazily on the first draw or size query and keeps it until the id changes, the
// object is assigned, or it is destroyed. A picture comes either by resource id through the
// container's handle, or, for the file variant, by decoding a whole file as PNG or WebP.
// ReleaseTextures is the one teardown path: it frees this client's textures through the picture,
// then deletes an owned picture or drops the reference of a shared one. Drawing hands the picture
// this client's own texture list only when a registry is present.
KV_BEGIN_NAMESPACE
namespace kvGS {

CKVImage::CKVImage(const RM::KCResContainerUser& user, kvOGL::Draw::KCNonSharedTexturesMaster* registry)
    : RM::KCResContainerUser(user), kvOGL::Draw::KCNonSharedTexturesClient(registry) {}

CKVImage::CKVImage(const CKVImage& other)
    : KUValidatable(other),
      RM::KCResContainerUser(other),
      kvOGL::Draw::KCNonSharedTexturesClient(other),
      mResID(other.mResID),
      mRect(other.mRect),
      mName(other.mName) {
    mTextures.clear();  // the other's texture names belong to the other
}

CKVImage& CKVImage::operator=(const CKVImage& other) {
    // Dropping the current picture first keeps a picture of the old id from being drawn under the
    // new one; the texture client base is not assigned.
    if (this == &other) return *this;
    ReleaseTextures();
    RM::KCResContainerUser::operator=(other);
    mResID = other.mResID;
    mRect = other.mRect;
    mName = other.mName;
    return *this;
}

CKVImage::~CKVImage() { CKVImage::ReleaseTextures(); }

void CKVImage::SetResID(int16_t id) {
    if (id == mResID) return;
    ReleaseTextures();
    mResID = id;
}

bool CKVImage::Load() {
    if (mImage) return true;
    // -1 is the unset id. A failing load leaves mImage null, so the next draw or query tries
    // again.
    if (mResID == -1) return false;
    kvOGL::Draw::TexturedImage* image = nullptr;
    if (kvOGL::Draw::LoadTexturedImageByID(GetUserContainerHandle(), mResID, &image) != eNoErr) return false;
    mImage = image;
    return mImage != nullptr;
}

void CKVImage::DrawThroughRects(const KURect<int16_t>& destination, const std::vector<KURect<int16_t>>& rects,
                                uint32_t flags) {
    if (!Load()) return;
    mImage->DrawThroughRects(destination, rects, HasRegistry() ? &mTextures : nullptr, flags);
}

void CKVImage::DrawClipped(const KURect<int16_t>& destination, const KURect<int16_t>& clip, uint32_t flags) {
    if (!Load()) return;
    mImage->DrawClipped(destination, clip, HasRegistry() ? &mTextures : nullptr, flags);
}

bool CKVImage::IsTransparentAt(KCPoint2D<int16_t> point) {
    if (!Load()) return false;
    return mImage->AlphaAt(point) == 0;
}

int CKVImage::ReleaseTextures() {
    if (!mImage) {
        mTextures.clear();
        return eNoErr;
    }
    // Textures are freed through the picture while it still exists, before the picture is deleted
    // or its reference released.
    if (!mTextures.empty()) mImage->ReleaseTextures(&mTextures);
    mTextures.clear();
    if (mOwnsImage)
        delete mImage;
    else
        kvOGL::Draw::ReleaseImageRef(mImage);
    mImage = nullptr;
    mOwnsImage = false;
    return eNoErr;
}

int32_t CKVImage::GetDrawWidth() {
    if (!Load()) return 0;
    // Truncates: a width of 101 at scale 0.5 draws 50 wide.
    return static_cast<int32_t>(mImage->GetWidth() * mImage->GetScale());
}

int32_t CKVImage::GetDrawHeight() {
    if (!Load()) return 0;
    return static_cast<int32_t>(mImage->GetHeight() * mImage->GetScale());
}

KCSize2D<int16_t> CKVImage::GetDrawSize() {
    if (!Load()) return {0, 0};
    return mImage->GetScaledSize();
}

CKVImageFromFile::CKVImageFromFile(const char* path, const RM::KCResContainerUser& user,
                                   kvOGL::Draw::KCNonSharedTexturesMaster* registry)
    : CKVImage(user, registry), mPath(path ? path : "") {}

CKVImageFromFile::~CKVImageFromFile() { CKVImage::ReleaseTextures(); }

bool CKVImageFromFile::Load() {
    if (mImage) return true;
    FM::KCStPath path(mPath.c_str(), true);
    if (!path.IsExist()) return false;
    Utils::KCStMemObj bytes;
    {
        FM::KCStFileRead file(path);
        // The file is closed at the end of this block, before decoding starts.
        if (!file.IsValid() || file.ReadToKCStMemObj(bytes) != eNoErr) return false;
    }
    kvOGL::Draw::TexturedImage* image = nullptr;
    // The comparison is case-sensitive, so only "webp" selects WebP; any other extension is
    // decoded as PNG.
    const int result = std::string_view(path.GetExtension().c_str()) == "webp"
                           ? kvOGL::Draw::MakeTexturedImageFromWebP(bytes, &image)
                           : kvOGL::Draw::MakeTexturedImageFromPNG(bytes, &image);
    if (result != eNoErr || !image) return false;
    image->SetScale(1.0);
    mImage = image;
    mOwnsImage = true;
    return true;
}

}  // namespace kvGS
KV_END_NAMESPACE
