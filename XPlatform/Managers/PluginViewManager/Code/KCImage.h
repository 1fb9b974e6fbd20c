// XPlatform/Managers/PluginViewManager/Code/KCImage.h: the header of every image of the
// shell (KCImage), the image with its own pixel rows (PluginViewManager::ImageData), and the
// bounded PNG and WebP decoders that every image converter of the shell goes through.
//
//     PluginViewManager::DecodedPicture picture;
//     if (PluginViewManager::DecodePNGPicture(bytes, size, picture) == 0)
//         ... picture.width x picture.height pixels of picture.bitsPerPixel (24 or 32) ...
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/KURect.h"
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

namespace RM {
struct SResRef;
}

/// KCImage: width, height and bits per pixel of a picture, the scale at which it is drawn
/// (pixels x scale = drawn size) and the resource it was loaded from.
/// Errors:  none.
/// Threads: one thread at a time, no internal lock.
/// Owner:   a value; the resource reference is not owned by the header.
class KCImage {
public:
    KCImage() = default;
    KCImage(uint32_t width, uint32_t height, uint32_t bitsPerPixel)
        : mWidth(width), mHeight(height), mBitsPerPixel(bitsPerPixel) {}
    KCImage(const KCImage&) = default;
    KCImage& operator=(const KCImage&) = default;
    virtual ~KCImage() = default;

    uint32_t GetWidth() const { return mWidth; }
    uint32_t GetHeight() const { return mHeight; }
    uint32_t GetBitsPerPixel() const { return mBitsPerPixel; }
    /// GetBytesPerPixel: bits / 8 rounded up; 0 for 0 bits.
    uint32_t GetBytesPerPixel() const { return mBitsPerPixel == 0 ? 0 : ((mBitsPerPixel - 1) >> 3) + 1; }
    /// GetSize: {width, height} as int16.
    KCSize2D<int16_t> GetSize() const;
    /// GetScaledSize: width and height times the scale, rounded to the nearest (halves away
    /// from zero), as int16.
    KCSize2D<int16_t> GetScaledSize() const;
    /// GetScaledWidth / GetScaledHeight: times the scale, truncated.
    int32_t GetScaledWidth() const { return static_cast<int32_t>(mWidth * mScale); }
    int32_t GetScaledHeight() const { return static_cast<int32_t>(mHeight * mScale); }

    double GetScale() const { return mScale; }
    void SetScale(double scale) { mScale = scale; }
    int16_t GetResourceID() const { return mResourceID; }
    void SetResourceID(int16_t id) { mResourceID = id; }
    RM::SResRef* GetImageResRef() const { return mResRef; }
    void SetImageResRef(RM::SResRef* ref) { mResRef = ref; }

protected:
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mBitsPerPixel = 0;
    double mScale = 1.0;
    int16_t mResourceID = -1;
    RM::SResRef* mResRef = nullptr;
};

namespace PluginViewManager {

/// The largest picture any decoder accepts: 32,767 pixels a side (image sizes are int16)
/// and 64 Mi pixels in all (256 MiB of RGBA).
inline constexpr uint32_t kMaxImageSide = 32767;
inline constexpr uint64_t kMaxImagePixels = uint64_t{1} << 26;

/// DecodedPicture: decoded pixels, rows top first without gaps (stride = width x bytes per
/// pixel), 8 bits per sample: 24 bits RGB or 32 bits RGBA (straight alpha).
struct DecodedPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;
    std::vector<uint8_t> pixels;
    size_t Stride() const { return static_cast<size_t>(width) * (bitsPerPixel / 8); }
    const uint8_t* Row(uint32_t y) const { return pixels.data() + Stride() * y; }
    /// Rows: the start of every row, top first (as the image constructors take them).
    std::vector<const uint8_t*> Rows() const {
        std::vector<const uint8_t*> rows(height);
        for (uint32_t y = 0; y < height; ++y) rows[y] = Row(y);
        return rows;
    }
};

/// DecodePNGPicture: a PNG of any colour type and depth, expanded to 8-bit RGB or RGBA:
/// palettes to RGB, grey to RGB, sub-8-bit samples to 8, 16-bit samples to their high byte,
/// a transparency chunk to an alpha channel; interlaced images are de-interlaced.
/// Errors:  0; -4003 (eMemNullPointer) when libpng cannot be set up; -3 (eUnknownErr) for
///          bytes that libpng refuses (bad signature, chunk or checksum, truncated data: a
///          read past the end of the bytes is refused, never performed); -3513
///          (eGMUnsupportedImageFormat) for a picture larger than kMaxImageSide or
///          kMaxImagePixels, or whose declared size the compressed bytes could not hold;
///          -4001 (eMemNewFailed) when the pixels cannot be allocated. out is written only
///          on success.
/// Threads: [any thread]; no shared state.
int DecodePNGPicture(const void* bytes, size_t size, DecodedPicture& out);

/// DecodeWebPPicture: a WebP (lossy, lossless, with or without alpha; not animated) as
/// RGBA (alpha true) or RGB, at its size or, with halve, at half its size (integer
/// division).
/// Errors:  0; -3513 for bytes whose header libwebp cannot read, for a picture beyond the
///          limits above (or halved to nothing); -3501 (eGMInvalidImage) when decoding fails
///          (truncated or damaged data); -4001 when memory runs out. out is written only on
///          success. The libwebp status of the failed step is put in *status when given.
/// Threads: [any thread]; no shared state.
int DecodeWebPPicture(const void* bytes, size_t size, bool alpha, bool halve, DecodedPicture& out,
                      int* status = nullptr);

/// ImageData: an image with its pixel rows in one buffer it owns.
/// Errors:  none; a failed allocation leaves a null buffer and length 0 (IsAllocated false).
/// Threads: one thread at a time, no internal lock.
/// Owner:   owns the pixel buffer and the row table; the resource reference is not owned.
class ImageData : public KCImage {
public:
    /// A buffer of length bytes (negative: bytes per pixel x width x height), not
    /// initialised; the row table only when the length is that product.
    ImageData(int16_t width, int16_t height, uint32_t bitsPerPixel, int64_t length);
    /// The same, filled from height source rows of stride bytes when the length is the
    /// product; otherwise length bytes from the first source row as one block, no row table.
    ImageData(int16_t width, int16_t height, uint32_t bitsPerPixel, const uint8_t* const* rows, int64_t length);
    ImageData(const ImageData&) = delete;
    ImageData& operator=(const ImageData&) = delete;
    ~ImageData() override;

    uint8_t* GetPixels() const { return mPixels.get(); }
    uint8_t* const* GetRows() const { return mRows ? mRows.get() : nullptr; }
    uint32_t GetDataLength() const { return mLength; }
    /// SetDataLength: a negative value means width x height x bytes per pixel; at most the
    /// size of the buffer.
    void SetDataLength(int64_t length);
    RM::SResRef* GetResRef() const { return mImageResRef; }
    void SetResRef(RM::SResRef* ref) { mImageResRef = ref; }
    bool IsAllocated() const { return mPixels != nullptr || mLength == 0; }
    uint64_t FullLength() const;

private:
    void Allocate(int64_t length);
    void BuildRows();

    std::unique_ptr<uint8_t*[]> mRows;
    std::unique_ptr<uint8_t[]> mPixels;
    uint32_t mLength = 0;
    uint32_t mCapacity = 0;  // bytes allocated
    RM::SResRef* mImageResRef = nullptr;  // not owned
};

}  // namespace PluginViewManager
KV_END_NAMESPACE
