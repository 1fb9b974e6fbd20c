// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeImage.h: window
// system bitmaps made from images, the converters that decode PNG ('PNGN') and WebP
// ('WEBP') resources into PluginViewManager::ImageData, and the loader of image resources.
//
//     PluginViewManager::ImageData* image = nullptr;
//     if (PluginViewManager::LoadImageDataFromResource(container, 130, &image) == 0) {
//         PluginViewManager::KCNativeImage bitmap;
//         PluginViewManager::CreateNativeImageFromImageData(bitmap, view, image);
//         PluginViewManager::ReleaseImageData(image);   // the bitmap keeps its own hold
//     }
#pragma once
#include <cstdint>
#include <memory>

#include "XPlatform/Managers/PluginViewManager/Code/KCImage.h"
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h"
#include "foundation/KVBuild.h"
#include "foundation/RM/KCResKey.h"
#include "platform/Gdi.h"
#include "shell/resources/KCResManager.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

/// KCNativeImage: a window-system bitmap, the id of its picture and the resource reference
/// of the image it was made from.
/// Errors:  Release returns whether the bitmap was deleted.
/// Threads: the view's thread.
/// Owner:   owns the bitmap and one counted use of the resource reference it records:
///          CreateNativeImageFromImageData adds that use, Release drops it exactly once.
///          Copies share the bitmap and the reference without owning either (a copy's
///          Release does nothing), so nothing is deleted or released twice.
class KCNativeImage {
public:
    KCNativeImage() = default;
    KCNativeImage(const KCNativeImage& other);
    KCNativeImage& operator=(const KCNativeImage& other);
    virtual ~KCNativeImage();

    /// Release: drops the recorded reference, then deletes the bitmap; the result of the
    /// deletion (false when there was none).
    bool Release();
    kvplat::BitmapHandle GetNativeHandle() const { return mHandle; }
    /// SetNativeHandle: Release first, then owns the handle.
    void SetNativeHandle(kvplat::BitmapHandle handle);
    int16_t GetImageID() const { return mImageID; }
    void SetImageID(int16_t id) { mImageID = id; }
    RM::SResRef* GetResRef() const { return mResRef; }
    /// SetResRef: the reference this image holds one counted use of (taken by the caller).
    void SetResRef(RM::SResRef* ref) { mResRef = ref; }

private:
    kvplat::BitmapHandle mHandle = nullptr;
    int16_t mImageID = -1;
    RM::SResRef* mResRef = nullptr;
    bool mOwns = true;
};

/// PNGToNativeImageDataResConvertObj ('PNGN'): a PNG resource as an ImageData of 24 or 32
/// bits per pixel (DecodePNGPicture's expansion).
/// Errors:  Convert: 0, -4003, -3, -3513, -4001 (DecodePNGPicture); ConvertBack: -25.
/// Threads: [any thread]; no state. Owner: the ImageData belongs to the reference's data.
class PNGToNativeImageDataResConvertObj : public RM::KCResConvertObj {
public:
    PNGToNativeImageDataResConvertObj();
    int Convert(RM::KCResData& data) override;
    int ConvertBack(RM::KCResData& data) override;
    int Release(RM::KCResData& data) override;
};

/// WebPToNativeImageDataResConvertObj ('WEBP'): a WebP resource (kept at twice the drawn
/// size) as an ImageData of half its size, 24 bits per pixel (R, G, B).
/// Errors:  Convert: 0, -3513 (header), -3501 (decoding), -4001; ConvertBack: -25.
/// Threads: [any thread]; no state. Owner: as the PNG converter.
class WebPToNativeImageDataResConvertObj : public RM::KCResConvertObj {
public:
    WebPToNativeImageDataResConvertObj();
    int Convert(RM::KCResData& data) override;
    int ConvertBack(RM::KCResData& data) override;
    int Release(RM::KCResData& data) override;
};

/// ReleaseConvertedImage: the release step of the picture converters: deletes the KCImage
/// that the data holds, empties it and marks its type name released; 0. [any thread]
int ReleaseConvertedImage(RM::KCResData& data);

/// The shared converters, made once for the life of the module. [any thread]
const std::shared_ptr<RM::KCResConvertObj>& GetPNGToNativeImageDataResConvertObj();
const std::shared_ptr<RM::KCResConvertObj>& GetWebPToNativeImageDataResConvertObj();

/// PictureResKey: the key of picture id in container: its "Webp" resource with the webp
/// converter when there is one, else its "PNG_" resource with the png converter. [any thread]
KCResKey PictureResKey(RM::KTResContainerRef container, int16_t id, const std::shared_ptr<RM::KCResConvertObj>& webp,
                       const std::shared_ptr<RM::KCResConvertObj>& png);

/// LoadImageDataFromResource: the "Webp" resource of the id (with 'WEBP'), else the "PNG_"
/// one (with 'PNGN'); out is the ImageData owned by the reference, whose address the image
/// keeps (GetResRef). 0 or the resource manager's error (-3000 when neither exists); out
/// is null on failure. [any thread]
int LoadImageDataFromResource(RM::KTResContainerRef container, int16_t id, ImageData** out);
/// ReleaseImageData: releases the image's reference and nulls the pointer; 0 for null.
int ReleaseImageData(ImageData*& image);
/// CreateNativeImageFromImageData: a bitmap of the image's pixels (B, G, R, A per pixel;
/// black for depths other than 24 and 32) compatible with the view's window, stored in
/// native (which takes one counted use of the image's reference). 0, -4003 for a null
/// view or image, -4001 without memory, or the mapped window-system error. [view thread]
int CreateNativeImageFromImageData(KCNativeImage& native, KCNativeView* view, const ImageData* image);

}  // namespace PluginViewManager
KV_END_NAMESPACE
