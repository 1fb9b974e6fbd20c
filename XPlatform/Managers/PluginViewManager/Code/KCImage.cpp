// XPlatform/Managers/PluginViewManager/Code/KCImage.cpp: image headers, images with pixel
// rows, and the bounded PNG (libpng) and WebP (libwebp) decoders.
#include "XPlatform/Managers/PluginViewManager/Code/KCImage.h"

#include <png.h>
#include <webp/decode.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <new>

#include "foundation/KTErrCodes.h"

KV_BEGIN_NAMESPACE

KCSize2D<int16_t> KCImage::GetSize() const {
    return {static_cast<int16_t>(mWidth), static_cast<int16_t>(mHeight)};
}

KCSize2D<int16_t> KCImage::GetScaledSize() const {
    return {static_cast<int16_t>(std::lround(mWidth * mScale)), static_cast<int16_t>(std::lround(mHeight * mScale))};
}

namespace PluginViewManager {

// ---- PNG ----------------------------------------------------------------------------------

namespace {

/// What the libpng callbacks work on. Plain data only: libpng leaves through longjmp.
struct PNGSource {
    const uint8_t* bytes;
    size_t size;
    size_t offset;
};

[[noreturn]] void PNGError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PNGWarning(png_structp, png_const_charp) {}

void PNGRead(png_structp png, png_bytep into, size_t count) {
    auto* source = static_cast<PNGSource*>(png_get_io_ptr(png));
    if (count > source->size - source->offset) png_error(png, "read past the end of the bytes");
    std::memcpy(into, source->bytes + source->offset, count);
    source->offset += count;
}

/// The most output a deflate stream can give per input byte (1032:1), with room to spare.
constexpr uint64_t kMaxInflateRatio = 1100;

/// Decodes into pixels, which the caller sized to zero; only trivially destructible locals
/// live between setjmp and the calls that may longjmp. The vector lives in the caller.
int ReadPNG(PNGSource* source, std::vector<uint8_t>* pixels, std::vector<uint8_t*>* rows, uint32_t* outWidth,
            uint32_t* outHeight, uint32_t* outBits) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PNGError, PNGWarning);
    if (!png) return eMemNullPointer;
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = info ? png_create_info_struct(png) : nullptr;
    if (!info || !endInfo) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return eMemNullPointer;
    }
    // Everything the code below sets before a longjmp can come back is either a pointer
    // held by the caller or written only after the last call that can fail.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &endInfo);
        return eUnknownErr;
    }
    png_set_read_fn(png, source, PNGRead);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const int channels = png_get_channels(png, info);
    // The compressed bytes must be able to hold the declared pixels; a small file that
    // claims a huge picture is refused before anything is allocated for it.
    const uint64_t packedBytes = (static_cast<uint64_t>(width) * height * bitDepth * channels + 7) / 8;
    if (width > kMaxImageSide || height > kMaxImageSide || static_cast<uint64_t>(width) * height > kMaxImagePixels ||
        packedBytes > static_cast<uint64_t>(source->size) * kMaxInflateRatio) {
        png_destroy_read_struct(&png, &info, &endInfo);
        return eGMUnsupportedImageFormat;
    }

    png_set_expand(png);        // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_strip_16(png);      // 16-bit samples to their high byte
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const int outChannels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    if ((outChannels != 3 && outChannels != 4) || png_get_bit_depth(png, info) != 8 ||
        rowBytes != static_cast<size_t>(width) * outChannels) {
        png_destroy_read_struct(&png, &info, &endInfo);
        return eGMUnsupportedImageFormat;
    }
    try {
        pixels->resize(rowBytes * height);
        rows->resize(height);
    } catch (const std::bad_alloc&) {
        png_destroy_read_struct(&png, &info, &endInfo);
        return eMemNewFailed;
    }
    for (png_uint_32 y = 0; y < height; ++y) (*rows)[y] = pixels->data() + rowBytes * y;
    png_read_image(png, rows->data());
    png_read_end(png, endInfo);
    png_destroy_read_struct(&png, &info, &endInfo);
    *outWidth = width;
    *outHeight = height;
    *outBits = static_cast<uint32_t>(outChannels * 8);
    return eNoErr;
}

}  // namespace

int DecodePNGPicture(const void* bytes, size_t size, DecodedPicture& out) {
    if (!bytes && size != 0) return eMemNullPointer;
    PNGSource source{static_cast<const uint8_t*>(bytes), size, 0};
    std::vector<uint8_t> pixels;
    std::vector<uint8_t*> rows;
    uint32_t width = 0, height = 0, bits = 0;
    const int result = ReadPNG(&source, &pixels, &rows, &width, &height, &bits);
    if (result != eNoErr) return result;
    out.width = width;
    out.height = height;
    out.bitsPerPixel = bits;
    out.pixels = std::move(pixels);
    return eNoErr;
}

// ---- WebP ---------------------------------------------------------------------------------

int DecodeWebPPicture(const void* bytes, size_t size, bool alpha, bool halve, DecodedPicture& out, int* status) {
    if (status) *status = 0;
    if (!bytes) return eGMUnsupportedImageFormat;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return eGMUnsupportedImageFormat;
    const VP8StatusCode features = WebPGetFeatures(static_cast<const uint8_t*>(bytes), size, &config.input);
    if (features != VP8_STATUS_OK) {
        if (status) *status = features;
        return eGMUnsupportedImageFormat;
    }
    const int fullWidth = config.input.width, fullHeight = config.input.height;
    const int width = halve ? fullWidth / 2 : fullWidth;
    const int height = halve ? fullHeight / 2 : fullHeight;
    if (width <= 0 || height <= 0 || static_cast<uint32_t>(width) > kMaxImageSide ||
        static_cast<uint32_t>(height) > kMaxImageSide ||
        static_cast<uint64_t>(fullWidth) * static_cast<uint64_t>(fullHeight) > kMaxImagePixels)
        return eGMUnsupportedImageFormat;
    const int channels = alpha ? 4 : 3;
    std::vector<uint8_t> pixels;
    try {
        pixels.resize(static_cast<size_t>(width) * height * channels);
    } catch (const std::bad_alloc&) {
        return eMemNewFailed;
    }
    // libwebp decodes straight into our buffer: its size and stride are ours.
    config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels.data();
    config.output.u.RGBA.stride = width * channels;
    config.output.u.RGBA.size = pixels.size();
    if (halve) {
        config.options.use_scaling = 1;
        config.options.scaled_width = width;
        config.options.scaled_height = height;
    }
    const VP8StatusCode decoded = WebPDecode(static_cast<const uint8_t*>(bytes), size, &config);
    WebPFreeDecBuffer(&config.output);
    if (decoded != VP8_STATUS_OK) {
        if (status) *status = decoded;
        return decoded == VP8_STATUS_OUT_OF_MEMORY ? eMemNewFailed : eGMInvalidImage;
    }
    out.width = static_cast<uint32_t>(width);
    out.height = static_cast<uint32_t>(height);
    out.bitsPerPixel = static_cast<uint32_t>(channels * 8);
    out.pixels = std::move(pixels);
    return eNoErr;
}

// ---- ImageData ----------------------------------------------------------------------------

uint64_t ImageData::FullLength() const { return static_cast<uint64_t>(GetBytesPerPixel()) * mWidth * mHeight; }

void ImageData::Allocate(int64_t length) {
    const uint64_t bytes = length < 0 ? FullLength() : static_cast<uint64_t>(length);
    if (bytes > UINT32_MAX) return;
    mPixels.reset(bytes ? new (std::nothrow) uint8_t[bytes] : nullptr);
    mLength = mPixels ? static_cast<uint32_t>(bytes) : 0;
    mCapacity = mLength;
}

void ImageData::BuildRows() {
    if (!mPixels || mLength != FullLength() || mHeight == 0) return;
    mRows.reset(new (std::nothrow) uint8_t*[mHeight]);
    if (!mRows) return;
    const size_t stride = static_cast<size_t>(GetBytesPerPixel()) * mWidth;
    for (uint32_t y = 0; y < mHeight; ++y) mRows[y] = mPixels.get() + stride * y;
}

ImageData::ImageData(int16_t width, int16_t height, uint32_t bitsPerPixel, int64_t length)
    : KCImage(static_cast<uint16_t>(width < 0 ? 0 : width), static_cast<uint16_t>(height < 0 ? 0 : height),
              bitsPerPixel) {
    Allocate(length);
    BuildRows();
}

ImageData::ImageData(int16_t width, int16_t height, uint32_t bitsPerPixel, const uint8_t* const* rows, int64_t length)
    : ImageData(width, height, bitsPerPixel, length) {
    if (!mPixels || !rows) return;
    if (mRows) {
        const size_t stride = static_cast<size_t>(GetBytesPerPixel()) * mWidth;
        for (uint32_t y = 0; y < mHeight; ++y) std::memcpy(mRows[y], rows[y], stride);
    } else if (rows[0]) {
        std::memcpy(mPixels.get(), rows[0], mLength);
    }
}

ImageData::~ImageData() = default;

void ImageData::SetDataLength(int64_t length) {
    const uint64_t bytes = length < 0 ? FullLength() : static_cast<uint64_t>(length);
    // Never more than the buffer holds: readers trust the length.
    mLength = static_cast<uint32_t>(bytes > mCapacity ? mCapacity : bytes);
}

}  // namespace PluginViewManager
KV_END_NAMESPACE
