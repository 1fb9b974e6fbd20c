// shell/graphics/ImageResConverters.cpp: picture decoding, converters and loaders.
#include "shell/graphics/ImageResConverters.h"

#include <cctype>
#include <new>
#include <vector>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeImage.h"
#include "foundation/FM/KCStFile.h"
#include "foundation/KTErrCodes.h"

// Decodes PNG and WebP bytes into OGLImage objects and, when asked, wraps them as TexturedImage,
// both inside resource converters and in direct loaders. Each decoder fills a DecodedPicture, and
// MakeImage builds the image from its rows. ConvertToTexture and ConvertToImage plug a decoder
// into a converter's Convert, which swaps the record's bytes for the object. LoadByID fetches
// through the resource manager with a converter pair, checks the object's type and stamps the
// reference, id and scale on it, so that reference is later released through ReleaseImageRefOf.
KV_BEGIN_NAMESPACE
namespace kvOGL {
namespace Draw {

namespace {

// A failed decode code passes straight through. Otherwise the image is built from the picture's
// row pointers, and an image whose pixels could not be allocated is deleted and counted as
// eMemNewFailed. *out is written only on success.
int MakeImage(int result, const PluginViewManager::DecodedPicture& picture, OGLImage** out) {
    if (result != eNoErr) return result;
    const std::vector<const uint8_t*> rows = picture.Rows();
    auto* image = new (std::nothrow) OGLImage(static_cast<int16_t>(picture.width), static_cast<int16_t>(picture.height),
                                              picture.bitsPerPixel, rows.data());
    if (!image || !image->IsAllocated()) {
        delete image;
        return eMemNewFailed;
    }
    *out = image;
    return eNoErr;
}

using Decoder = int (*)(const void*, size_t, OGLImage**);

// On success the record holds the textured image with size 1 and its bytes are disposed. On any
// failure the bytes stay and no object is set.
int ConvertToTexture(RM::KCResData& data, Decoder decode) {
    OGLImage* image = nullptr;
    const int result = decode(data.mBytes.GetPtr(), data.mBytes.GetPtrSize(), &image);
    if (result != eNoErr) return result;
    TexturedImage* textured = OGLImage::MakeTexturedImage(image);
    if (!textured) return eMemNewFailed;
    data.mObject = textured;
    data.mObjectSize = 1;
    data.mBytes.DisposePtr();
    data.mTypeName = "TexturedImage";
    return eNoErr;
}

// Works the same way, but the record keeps the OGLImage itself. A decoder that returns eNoErr with
// no image still counts as eMemNewFailed.
int ConvertToImage(RM::KCResData& data, Decoder decode) {
    OGLImage* image = nullptr;
    const int result = decode(data.mBytes.GetPtr(), data.mBytes.GetPtrSize(), &image);
    if (result != eNoErr) return result;
    if (!image) return eMemNewFailed;
    data.mObject = image;
    data.mObjectSize = 1;
    data.mBytes.DisposePtr();
    data.mTypeName = "OGLImage";
    return eNoErr;
}

/// Loads key (converter set) and hands out its object as a T with the reference recorded.
template <typename T>
int LoadByID(RM::KTResContainerRef container, int16_t id, const std::shared_ptr<RM::KCResConvertObj>& webp,
             const std::shared_ptr<RM::KCResConvertObj>& png, T** out) {
    if (!out) return eMemNullPointer;
    *out = nullptr;
    // The key comes from PictureResKey with both converters, so one id can resolve to a WebP or a
    // PNG resource. The scale below follows the key's type.
    const KCResKey key = PluginViewManager::PictureResKey(container, id, webp, png);
    // WebP pictures are kept at twice the size they are drawn at.
    const double scale = key.type == std::string("Webp") ? 0.5 : 1.0;
    RM::SResRef* ref = nullptr;
    void* object = nullptr;
    uint64_t size = 0;
    const int result = RM::GetResourceData(container, key, &ref, &object, &size, 0);
    if (result != eNoErr) return result;
    // A resource converted to another image kind, such as an OGLImage requested as a
    // TexturedImage, gives eGMInvalidImage. Its reference is released instead of being dropped.
    T* image = dynamic_cast<T*>(static_cast<KCImage*>(object));
    if (!image) {
        RM::ReleaseResRef(&ref);
        return eGMInvalidImage;
    }
    image->SetImageResRef(ref);
    image->SetResourceID(id);
    image->SetScale(scale);
    *out = image;
    return eNoErr;
}

// Runs the converter on a private record rather than through the resource manager, so no reference
// exists and the caller owns the result.
int MakeTextured(const Utils::KCStMemObj& bytes, RM::KCResConvertObj& converter, TexturedImage** out) {
    if (!out) return eMemNullPointer;
    *out = nullptr;
    RM::KCResData data;
    data.mBytes = bytes;
    const int result = converter.Convert(data);
    if (result != eNoErr) return result;
    *out = static_cast<TexturedImage*>(data.mObject);
    data.mObject = nullptr;  // handed out: the record goes without deleting it
    return *out ? eNoErr : eMemNewFailed;
}

}  // namespace

int DecodePNG(const void* bytes, size_t size, OGLImage** out) {
    if (!out) return eMemNullPointer;
    *out = nullptr;
    PluginViewManager::DecodedPicture picture;
    // MakeImage gets the decoder's code first, so a failed PNG decode returns that code with out
    // still null.
    return MakeImage(PluginViewManager::DecodePNGPicture(bytes, size, picture), picture, out);
}

int DecodeWebP(const void* bytes, size_t size, OGLImage** out) {
    if (!out) return eMemNullPointer;
    *out = nullptr;
    PluginViewManager::DecodedPicture picture;
    int status = 0;
    // The call returns two codes. A failure with a non-zero status returns the status: a failing
    // result with status 3 gives 3. A failure with status 0 goes to MakeImage, which returns
    // result itself.
    const int result = PluginViewManager::DecodeWebPPicture(bytes, size, true, false, picture, &status);
    if (result != eNoErr && status != 0) return status;
    return MakeImage(result, picture, out);
}

// Each converter pairs one decoder with one output kind. ConvertBack is not offered, and Release
// hands cleanup to ReleaseConvertedImage.
int KCResConvertPNGToTexture::Convert(RM::KCResData& data) { return ConvertToTexture(data, DecodePNG); }
int KCResConvertPNGToTexture::ConvertBack(RM::KCResData&) { return eNotImplemented; }
int KCResConvertPNGToTexture::Release(RM::KCResData& data) { return PluginViewManager::ReleaseConvertedImage(data); }
int KCResConvertwebpToTexture::Convert(RM::KCResData& data) { return ConvertToTexture(data, DecodeWebP); }
int KCResConvertwebpToTexture::ConvertBack(RM::KCResData&) { return eNotImplemented; }
int KCResConvertwebpToTexture::Release(RM::KCResData& data) { return PluginViewManager::ReleaseConvertedImage(data); }
int KCResConvertPNGToImage::Convert(RM::KCResData& data) { return ConvertToImage(data, DecodePNG); }
int KCResConvertPNGToImage::ConvertBack(RM::KCResData&) { return eNotImplemented; }
int KCResConvertPNGToImage::Release(RM::KCResData& data) { return PluginViewManager::ReleaseConvertedImage(data); }
int KCResConvertWebpToImage::Convert(RM::KCResData& data) { return ConvertToImage(data, DecodeWebP); }
int KCResConvertWebpToImage::ConvertBack(RM::KCResData&) { return eNotImplemented; }
int KCResConvertWebpToImage::Release(RM::KCResData& data) { return PluginViewManager::ReleaseConvertedImage(data); }

// Each function-local static is built once on first call, with initialisation made thread-safe by
// the language. Every later call returns the same converter.
const std::shared_ptr<RM::KCResConvertObj>& GetResConvertPNGToTexture() {
    static const std::shared_ptr<RM::KCResConvertObj> sShared = std::make_shared<KCResConvertPNGToTexture>();
    return sShared;
}
const std::shared_ptr<RM::KCResConvertObj>& GetResConvertwebpToTexture() {
    static const std::shared_ptr<RM::KCResConvertObj> sShared = std::make_shared<KCResConvertwebpToTexture>();
    return sShared;
}
const std::shared_ptr<RM::KCResConvertObj>& GetResConvertPNGToImage() {
    static const std::shared_ptr<RM::KCResConvertObj> sShared = std::make_shared<KCResConvertPNGToImage>();
    return sShared;
}
const std::shared_ptr<RM::KCResConvertObj>& GetResConvertWebpToImage() {
    static const std::shared_ptr<RM::KCResConvertObj> sShared = std::make_shared<KCResConvertWebpToImage>();
    return sShared;
}

// Calling each accessor forces its converter into existence. Repeated calls only return the
// existing objects.
void RegisterImageResConverters() {
    GetResConvertPNGToTexture();
    GetResConvertwebpToTexture();
    GetResConvertPNGToImage();
    GetResConvertWebpToImage();
    PluginViewManager::GetPNGToNativeImageDataResConvertObj();
    PluginViewManager::GetWebPToNativeImageDataResConvertObj();
}

int LoadTexturedImageByID(RM::KTResContainerRef container, int16_t id, TexturedImage** out) {
    return LoadByID(container, id, GetResConvertwebpToTexture(), GetResConvertPNGToTexture(), out);
}

int LoadImageByID(RM::KTResContainerRef container, int16_t id, OGLImage** out) {
    return LoadByID(container, id, GetResConvertWebpToImage(), GetResConvertPNGToImage(), out);
}

int LoadImageFromFile(const FM::KCStPath& path, OGLImage** out) {
    if (!out) return eMemNullPointer;
    *out = nullptr;
    Utils::KCStMemObj bytes;
    FM::KCStFileRead file(path);
    // An invalid file that reports eNoErr still fails, as eFMFileNotFound.
    if (!file.IsValid()) return file.GetError() != eNoErr ? file.GetError() : eFMFileNotFound;
    const int read = file.ReadToKCStMemObj(bytes);
    if (read != eNoErr) return read;
    KCFixedString<255> extension = path.GetExtension();
    std::string lower(extension.c_str());
    // Lower-casing makes "WEBP" and "WebP" both decode as WebP. Any other extension, including
    // none, goes to the PNG decoder.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "webp") return DecodeWebP(bytes.GetPtr(), bytes.GetPtrSize(), out);
    return DecodePNG(bytes.GetPtr(), bytes.GetPtrSize(), out);
}

int MakeTexturedImageFromPNG(const Utils::KCStMemObj& bytes, TexturedImage** out) {
    return MakeTextured(bytes, *GetResConvertPNGToTexture(), out);
}

int MakeTexturedImageFromWebP(const Utils::KCStMemObj& bytes, TexturedImage** out) {
    return MakeTextured(bytes, *GetResConvertwebpToTexture(), out);
}

// A null image, or one without a recorded reference, returns eNoErr.
int ReleaseImageRefOf(KCImage* image) {
    if (!image) return eNoErr;
    RM::SResRef* ref = image->GetImageResRef();
    // The object may go with the reference: nothing of it is touched after the release.
    return ref ? RM::ReleaseResRef(&ref) : eNoErr;
}

}  // namespace Draw
}  // namespace kvOGL
KV_END_NAMESPACE
