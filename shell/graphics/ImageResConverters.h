// shell/graphics/ImageResConverters.h: PNG and WebP pictures decoded into OGLImage and
// TexturedImage, the resource converters that do it for the resource manager ('PNGT',
// 'webp': textured images; 'PNGI', 'webP': images), the loaders by resource id and by
// file, and RegisterImageResConverters, which makes every picture converter of the shell.
//
//     kvOGL::Draw::RegisterImageResConverters();   // once, at load (idempotent)
//     kvOGL::Draw::TexturedImage* textured = nullptr;
//     if (kvOGL::Draw::LoadTexturedImageByID(container, 7, &textured) == 0) {
//         ... draw ...
//         kvOGL::Draw::ReleaseImageRef(textured);
//     }
//
// "Webp" resources are kept at twice their drawn size: pictures loaded from them get the
// scale 0.5; "PNG_" pictures 1.0.
#pragma once
#include <cstddef>
#include <memory>

#include "foundation/FM/KCStPath.h"
#include "foundation/KVBuild.h"
#include "foundation/RM/KCResKey.h"
#include "foundation/Utils/KCStMemObj.h"
#include "shell/graphics/TexturedImage.h"
#include "shell/resources/KCResManager.h"

KV_BEGIN_NAMESPACE
namespace kvOGL {
namespace Draw {

/// RegisterImageResConverters: makes the six shared picture converters of the shell
/// ('PNGT', 'webp', 'PNGI', 'webP' here; 'PNGN', 'WEBP' of the view manager) so that keys
/// can use them from then on. The shell's load-time initialisation calls it; a second call
/// does nothing. The accessors below also make their converter on first use. [any thread]
void RegisterImageResConverters();

/// DecodePNG: a PNG as an OGLImage of 24 or 32 bits per pixel (palette, grey, sub-8-bit
/// and 16-bit pictures expanded, transparency as alpha).
/// Errors:  0; -4003 libpng could not be set up; -3 bytes libpng refuses (damaged,
///          truncated); -3513 a picture beyond 32,767 pixels a side or 64 Mi pixels, or
///          larger than its bytes could hold; -4001 no memory. out is null on failure.
int DecodePNG(const void* bytes, size_t size, OGLImage** out);
/// DecodeWebP: a WebP as a 32-bit OGLImage.
/// Errors:  0; libwebp's status (1 to 7) for bytes it cannot read or decode; -3513 a
///          picture beyond the limits above; -4001 no memory. out is null on failure.
int DecodeWebP(const void* bytes, size_t size, OGLImage** out);

/// The texture converters: the object is a TexturedImage (type "TexturedImage"); the image
/// converters: an OGLImage ("OGLImage"). Convert returns the decoder's code, -4001 when no
/// image results; a failed Convert leaves the bytes and no object. ConvertBack: -25.
/// Release deletes the object, size 0, ":Released"; 0. [any thread]; no state.
class KCResConvertPNGToTexture : public RM::KCResConvertObj {
public:
    KCResConvertPNGToTexture() : RM::KCResConvertObj(KCFourCC("PNGT"), nullptr) {}
    int Convert(RM::KCResData& data) override;
    int ConvertBack(RM::KCResData& data) override;
    int Release(RM::KCResData& data) override;
};
class KCResConvertwebpToTexture : public RM::KCResConvertObj {
public:
    KCResConvertwebpToTexture() : RM::KCResConvertObj(KCFourCC("webp"), nullptr) {}
    int Convert(RM::KCResData& data) override;
    int ConvertBack(RM::KCResData& data) override;
    int Release(RM::KCResData& data) override;
};
class KCResConvertPNGToImage : public RM::KCResConvertObj {
public:
    KCResConvertPNGToImage() : RM::KCResConvertObj(KCFourCC("PNGI"), nullptr) {}
    int Convert(RM::KCResData& data) override;
    int ConvertBack(RM::KCResData& data) override;
    int Release(RM::KCResData& data) override;
};
class KCResConvertWebpToImage : public RM::KCResConvertObj {
public:
    KCResConvertWebpToImage() : RM::KCResConvertObj(KCFourCC("webP"), nullptr) {}
    int Convert(RM::KCResData& data) override;
    int ConvertBack(RM::KCResData& data) override;
    int Release(RM::KCResData& data) override;
};

const std::shared_ptr<RM::KCResConvertObj>& GetResConvertPNGToTexture();
const std::shared_ptr<RM::KCResConvertObj>& GetResConvertwebpToTexture();
const std::shared_ptr<RM::KCResConvertObj>& GetResConvertPNGToImage();
const std::shared_ptr<RM::KCResConvertObj>& GetResConvertWebpToImage();

/// LoadTexturedImageByID: the "Webp" resource of the id (scale 0.5) when the container has
/// one, else the "PNG_" resource (scale 1.0), as the textured image cached with the
/// reference; the image records the reference (release it with ReleaseImageRef), the id
/// and the scale. 0 or the resource manager's (or converter's) error; out null on failure.
int LoadTexturedImageByID(RM::KTResContainerRef container, int16_t id, TexturedImage** out);
/// LoadImageByID: the same as an OGLImage.
int LoadImageByID(RM::KTResContainerRef container, int16_t id, OGLImage** out);
/// LoadImageFromFile: the file decoded as WebP when its extension is "webp" in any case,
/// else as PNG; the caller owns the image. 0, the file's error, or the decoder's.
int LoadImageFromFile(const FM::KCStPath& path, OGLImage** out);
/// MakeTexturedImageFromPNG / FromWebP: a textured image of the bytes, owned by the caller.
int MakeTexturedImageFromPNG(const Utils::KCStMemObj& bytes, TexturedImage** out);
int MakeTexturedImageFromWebP(const Utils::KCStMemObj& bytes, TexturedImage** out);
/// ReleaseImageRef: releases the reference the image was loaded through and nulls the
/// pointer; 0 for null (or an image without a reference).
template <typename T>
int ReleaseImageRef(T*& image);
int ReleaseImageRefOf(KCImage* image);
template <typename T>
int ReleaseImageRef(T*& image) {
    const int result = ReleaseImageRefOf(image);
    image = nullptr;
    return result;
}

}  // namespace Draw
}  // namespace kvOGL
KV_END_NAMESPACE
