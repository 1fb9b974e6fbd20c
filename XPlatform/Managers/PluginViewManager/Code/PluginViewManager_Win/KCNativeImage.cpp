// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeImage.cpp: native
// bitmaps, the native image converters and the image resource loader.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeImage.h"

#include <new>
#include <vector>

#include "foundation/KTErrCodes.h"
#include "foundation/KUValidatable.h"
#include "platform/Errors.h"
#include "platform/Paint.h"

// Loads picture resources as ImageData and turns them into window-system bitmaps held by
// KCNativeImage. LoadImageDataFromResource builds a key with PictureResKey, which prefers a "Webp"
// resource over a "PNG_" one. The resource manager then runs the matching shared converter:
// Convert decodes the bytes and HandOver stores the ImageData in the resource data, and Release
// deletes it. CreateNativeImageFromImageData copies the pixels into a bitmap compatible with the
// view's window and gives the KCNativeImage its own counted use of the image's reference.
// ReleaseImageData drops the loader's use.
KV_BEGIN_NAMESPACE
namespace PluginViewManager {

// ---- KCNativeImage ------------------------------------------------------------------------

KCNativeImage::KCNativeImage(const KCNativeImage& other)
    : mHandle(other.mHandle), mImageID(other.mImageID), mResRef(other.mResRef), mOwns(false) {}

// Whatever this object owned is released before it borrows the other's bitmap and reference, so
// assignment never makes a second owner.
KCNativeImage& KCNativeImage::operator=(const KCNativeImage& other) {
    if (this == &other) return *this;
    Release();
    mHandle = other.mHandle;
    mImageID = other.mImageID;
    mResRef = other.mResRef;
    mOwns = false;
    return *this;
}

KCNativeImage::~KCNativeImage() { Release(); }

// A non-owning copy only forgets the borrowed handle and reference and returns false. Setting
// mOwns back to true makes the now empty object own whatever SetNativeHandle or SetResRef gives it
// next.
bool KCNativeImage::Release() {
    if (!mOwns) {
        // A copy: the original releases what both name.
        mHandle = nullptr;
        mResRef = nullptr;
        mOwns = true;
        return false;
    }
    // The reference use is dropped before the bitmap is deleted, and a missing bitmap still lets
    // the reference go.
    if (mResRef) RM::ReleaseResRef(&mResRef);
    mResRef = nullptr;
    if (!mHandle) return false;
    const bool deleted = kvplat::DeleteObject(mHandle);
    mHandle = nullptr;
    return deleted;
}

void KCNativeImage::SetNativeHandle(kvplat::BitmapHandle handle) {
    Release();
    mHandle = handle;
}

// ---- converters ---------------------------------------------------------------------------

namespace {

/// ImageData of a decoded picture, handed to the resource data.
int HandOver(RM::KCResData& data, const DecodedPicture& picture) {
    // The row pointers point into the decoded picture, and they have to outlive the ImageData
    // constructor, which receives them.
    const std::vector<const uint8_t*> rows = picture.Rows();
    auto* image = new (std::nothrow) ImageData(static_cast<int16_t>(picture.width),
                                               static_cast<int16_t>(picture.height), picture.bitsPerPixel,
                                               rows.data(), -1);
    // A failed allocation or an image that got no pixel buffer both give eMemNewFailed; deleting a
    // null pointer does nothing.
    if (!image || !image->GetPixels()) {
        delete image;
        return eMemNewFailed;
    }
    data.mObject = image;
    data.mObjectSize = 1;
    // Once the image exists, the encoded bytes are disposed, so the data holds only the converted
    // object under the type name "ImageData".
    data.mBytes.DisposePtr();
    data.mTypeName = "ImageData";
    return eNoErr;
}

}  // namespace

int ReleaseConvertedImage(RM::KCResData& data) {
    // The ImageData is deleted through its KCImage base, the same type LoadImageDataFromResource
    // casts through.
    delete static_cast<KCImage*>(data.mObject);
    data.mObject = nullptr;
    data.mObjectSize = 0;
    RM::AppendReleasedMark(data);
    return eNoErr;
}

PNGToNativeImageDataResConvertObj::PNGToNativeImageDataResConvertObj()
    : RM::KCResConvertObj(KCFourCC("PNGN"), nullptr) {}

int PNGToNativeImageDataResConvertObj::Convert(RM::KCResData& data) {
    DecodedPicture picture;
    const int result = DecodePNGPicture(data.mBytes.GetPtr(), data.mBytes.GetPtrSize(), picture);
    if (result != eNoErr) return result;
    return HandOver(data, picture);
}
int PNGToNativeImageDataResConvertObj::ConvertBack(RM::KCResData&) { return eNotImplemented; }
int PNGToNativeImageDataResConvertObj::Release(RM::KCResData& data) { return ReleaseConvertedImage(data); }

WebPToNativeImageDataResConvertObj::WebPToNativeImageDataResConvertObj()
    : RM::KCResConvertObj(KCFourCC("WEBP"), nullptr) {}

int WebPToNativeImageDataResConvertObj::Convert(RM::KCResData& data) {
    DecodedPicture picture;
    const int result = DecodeWebPPicture(data.mBytes.GetPtr(), data.mBytes.GetPtrSize(), false, true, picture);
    if (result != eNoErr) return result;
    return HandOver(data, picture);
}
int WebPToNativeImageDataResConvertObj::ConvertBack(RM::KCResData&) { return eNotImplemented; }
int WebPToNativeImageDataResConvertObj::Release(RM::KCResData& data) { return ReleaseConvertedImage(data); }

const std::shared_ptr<RM::KCResConvertObj>& GetPNGToNativeImageDataResConvertObj() {
    // A function-local static is built once, on first call, and C++ initialises it thread-safely.
    // Every caller gets the same converter.
    static const std::shared_ptr<RM::KCResConvertObj> sShared = std::make_shared<PNGToNativeImageDataResConvertObj>();
    return sShared;
}

const std::shared_ptr<RM::KCResConvertObj>& GetWebPToNativeImageDataResConvertObj() {
    static const std::shared_ptr<RM::KCResConvertObj> sShared =
        std::make_shared<WebPToNativeImageDataResConvertObj>();
    return sShared;
}

// ---- loading ------------------------------------------------------------------------------

KCResKey PictureResKey(RM::KTResContainerRef container, int16_t id, const std::shared_ptr<RM::KCResConvertObj>& webp,
                       const std::shared_ptr<RM::KCResConvertObj>& png) {
    // The key starts as "Webp" with the WebP converter. For example, if the container has no Webp
    // resource with id 130, the key switches to "PNG_" 130 with the PNG converter.
    KCResKey key(KCFixedString<31>("Webp"), static_cast<short>(id));
    key.converter = webp;
    if (!RM::HasResource(container, key)) {
        key.type = "PNG_";
        key.converter = png;
    }
    return key;
}

int LoadImageDataFromResource(RM::KTResContainerRef container, int16_t id, ImageData** out) {
    if (!out) return eMemNullPointer;
    *out = nullptr;
    const KCResKey key =
        PictureResKey(container, id, GetWebPToNativeImageDataResConvertObj(), GetPNGToNativeImageDataResConvertObj());
    RM::SResRef* ref = nullptr;
    const int result = RM::GetResRef(container, key, &ref, 0);
    if (result != eNoErr) return result;
    void* object = nullptr;
    const int dataResult = RM::GetResRefData(ref, &object);
    // The object is cast to ImageData only through KCImage, and a null or foreign object yields a
    // null image.
    auto* image = dynamic_cast<ImageData*>(static_cast<KCImage*>(object));
    if (dataResult != eNoErr || !image) {
        // Cached by another converter under the same key: not an image of ours.
        RM::ReleaseResRef(&ref);
        return dataResult != eNoErr ? dataResult : eGMInvalidImage;
    }
    // The image records its reference so that ReleaseImageData, and later bitmaps, can find the
    // counted use.
    image->SetResRef(ref);
    *out = image;
    return eNoErr;
}

int ReleaseImageData(ImageData*& image) {
    if (!image) return eNoErr;
    RM::SResRef* ref = image->GetResRef();
    // The caller's pointer is cleared before the release. The ImageData itself is not deleted
    // here, only the reference use.
    image = nullptr;
    return ref ? RM::ReleaseResRef(&ref) : eNoErr;
}

int CreateNativeImageFromImageData(KCNativeImage& native, KCNativeView* view, const ImageData* image) {
    if (!view || !image) return eMemNullPointer;
    const uint32_t width = image->GetWidth(), height = image->GetHeight();
    std::vector<uint8_t> bits;
    try {
        // The buffer starts zeroed, so depths other than 24 and 32, or too short pixel data, leave
        // a black, fully transparent bitmap.
        bits.assign(static_cast<size_t>(width) * height * 4, 0);
    } catch (const std::bad_alloc&) {
        return eMemNewFailed;
    }
    const uint32_t bpp = image->GetBitsPerPixel();
    const uint8_t* pixels = image->GetPixels();
    if ((bpp == 24 || bpp == 32) && pixels && image->GetDataLength() >= image->FullLength()) {
        const uint32_t step = bpp / 8;
        const size_t count = static_cast<size_t>(width) * height;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = pixels + i * step;
            uint8_t* q = bits.data() + i * 4;
            // Source bytes are R, G, B(, A) and the bitmap wants B, G, R, A. For example, the
            // 24-bit pixel 10, 20, 30 becomes 30, 20, 10, 0.
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            q[3] = step == 4 ? p[3] : 0;
        }
    }
    HWND window = nullptr;
    const int found = GetViewWindowHandle(view, &window);
    if (found != eNoErr) return found;
    const kvplat::DeviceContext dc = kvplat::GetDC(window);
    kvplat::BitmapHandle bitmap = kvplat::CreateCompatibleBitmap(dc, static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (!bitmap) {
        const int error = ConvertErrorWIN(kvplat::GetLastError());
        kvplat::ReleaseDC(window, dc);
        return error;
    }
    kvplat::SetBitmapBits(bitmap, static_cast<uint32_t>(bits.size()), bits.data());
    kvplat::ReleaseDC(window, dc);
    // The image's reference gets one use more for the bitmap, dropped by its Release.
    RM::SResRef* held = nullptr;
    // A second GetResRef with the same key adds one use for the bitmap. If it yields a different
    // reference, that one is dropped and the bitmap records none.
    if (RM::SResRef* ref = image->GetResRef()) {
        KCResKey key;
        if (RM::GetResRefKey(ref, key) == eNoErr && RM::GetResRef(ref->container, key, &held, 0) == eNoErr &&
            held != ref) {
            RM::ReleaseResRef(&held);
            held = nullptr;
        }
    }
    // SetNativeHandle first releases anything native already held, then SetResRef hands it the
    // extra use.
    native.SetNativeHandle(bitmap);
    native.SetResRef(held);
    return eNoErr;
}

}  // namespace PluginViewManager
KV_END_NAMESPACE
