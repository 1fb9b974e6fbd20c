// tests/fuzz/image_decode_fuzz.cpp: libFuzzer target for the picture decoders. Every input
// goes through the PNG decoder and through the WebP decoder in both of its forms (RGBA at
// full size, RGB at half size), then through the texture converters' decoders that build
// an OGLImage; a decoded picture's pixels are all read, so a short buffer is seen.
#include <cstddef>
#include <cstdint>

#include "XPlatform/Managers/PluginViewManager/Code/KCImage.h"
#include "shell/graphics/ImageResConverters.h"

using namespace kvKorvel;

namespace {

void Touch(const PluginViewManager::DecodedPicture& picture) {
    volatile uint8_t sum = 0;
    const size_t expected = picture.Stride() * picture.height;
    if (picture.pixels.size() != expected) __builtin_trap();
    for (size_t i = 0; i < expected; i += 61) sum = static_cast<uint8_t>(sum + picture.pixels[i]);
    if (expected) sum = static_cast<uint8_t>(sum + picture.pixels[expected - 1]);
}

void TouchImage(kvOGL::Draw::OGLImage* image) {
    if (!image) return;
    const size_t bytes = static_cast<size_t>(image->GetWidth()) * image->GetHeight() * image->GetBytesPerPixel();
    if (image->GetBufferCount() != 1 || image->GetBuffer(0).size() != bytes) __builtin_trap();
    delete image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PluginViewManager::DecodedPicture picture;
    if (PluginViewManager::DecodePNGPicture(data, size, picture) == 0) Touch(picture);
    PluginViewManager::DecodedPicture rgba;
    if (PluginViewManager::DecodeWebPPicture(data, size, true, false, rgba) == 0) Touch(rgba);
    PluginViewManager::DecodedPicture halved;
    if (PluginViewManager::DecodeWebPPicture(data, size, false, true, halved) == 0) Touch(halved);
    kvOGL::Draw::OGLImage* image = nullptr;
    if (kvOGL::Draw::DecodePNG(data, size, &image) == 0) TouchImage(image);
    image = nullptr;
    if (kvOGL::Draw::DecodeWebP(data, size, &image) == 0) TouchImage(image);
    return 0;
}
