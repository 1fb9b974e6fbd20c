// tests/shell/graphics/PictureTestSupport.h: pictures for tests: files of the PNG test
// suite and of the reference folder, synthetic pictures encoded with libpng and libwebp,
// and bundles holding them as resources, opened through the resource manager.
#pragma once
#include <png.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/FM/KCStPath.h"
#include "platform/Text.h"
#include "platform/Drives.h"
#include "shell/resources/KCResManager.h"
#include "tests/support/TestSupport.h"

namespace kvtest {

inline std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

/// A reference decode: width, height, channels (3 or 4) and the pixels.
struct Reference {
    uint32_t width = 0, height = 0, channels = 0;
    std::string pixels;
};
inline bool ReadReference(const std::filesystem::path& file, Reference& out) {
    const std::string bytes = ReadBytes(file);
    if (bytes.size() < 12) return false;
    std::memcpy(&out.width, bytes.data(), 4);
    std::memcpy(&out.height, bytes.data() + 4, 4);
    std::memcpy(&out.channels, bytes.data() + 8, 4);
    out.pixels = bytes.substr(12);
    return out.pixels.size() == static_cast<size_t>(out.width) * out.height * out.channels;
}

/// RGBA pixels of a picture whose pixel (x, y) is colour(x, y).
template <typename F>
std::vector<uint8_t> Pixels(int width, int height, F colour) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colour(x, y);  // 0xRRGGBBAA
            uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = c >> 24;
            p[1] = (c >> 16) & 255;
            p[2] = (c >> 8) & 255;
            p[3] = c & 255;
        }
    return rgba;
}

/// PNG bytes of RGBA pixels (libpng's simplified writer; alpha kept when withAlpha).
inline std::string EncodePNG(int width, int height, const std::vector<uint8_t>& rgba, bool withAlpha = true) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> source = rgba;
    if (!withAlpha) {
        image.format = PNG_FORMAT_RGB;
        source.clear();
        for (size_t i = 0; i < rgba.size(); i += 4) source.insert(source.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    }
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, source.data(), 0, nullptr);
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, source.data(), 0, nullptr)) return {};
    bytes.resize(size);
    return bytes;
}

/// Lossless WebP bytes of RGBA pixels.
inline std::string EncodeWebP(int width, int height, const std::vector<uint8_t>& rgba) {
    uint8_t* output = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &output);
    std::string bytes(reinterpret_cast<const char*>(output), size);
    WebPFree(output);
    return bytes;
}

/// The Windows path text of a host path.
inline std::string WindowsPathOf(const std::filesystem::path& host) {
    std::u16string wide;
    kvplat::FromHostPath(host.string(), wide);
    std::string text;
    kvplat::Utf16ToUtf8(wide, text);
    return text;
}

/// One resource file: <bundle>/Contents/Resources/<type>/<id>.
struct PictureResource {
    std::string type;
    int id;
    std::string bytes;
};

/// A bundle folder below folder holding the resources.
inline std::filesystem::path MakePictureBundle(const std::filesystem::path& folder, const std::string& name,
                                               const std::vector<PictureResource>& resources) {
    const auto bundle = folder / (name + ".bundle");
    std::filesystem::create_directories(bundle / "Contents" / "Resources");
    for (const auto& r : resources) WriteBytes(bundle / "Contents" / "Resources" / r.type / std::to_string(r.id), r.bytes);
    return bundle;
}

inline KV_NAMESPACE::FM::KCStPath PathOf(const std::filesystem::path& host) {
    return KV_NAMESPACE::FM::KCStPath(WindowsPathOf(host).c_str(), true);
}

}  // namespace kvtest
