// tests/XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeImage_test.cpp:
// image records, the native image converters through the resource manager, and bitmaps
// made from images with the reference they hold counted exactly once.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/KTErrCodes.h"
#include "platform/Gdi.h"
#include "tests/XPlatform/Managers/PluginViewManager/ViewTestSupport.h"
#include "tests/shell/graphics/PictureTestSupport.h"

namespace {

using namespace KV_NAMESPACE;
namespace PVM = KV_NAMESPACE::PluginViewManager;

// Tests image records and the native-image path. The records' derived values and buffers are
// checked directly. SetUp builds a resource bundle with a WebP at id 3, PNG pictures at ids 3 and
// 4 and a cut PNG at id 5. LoadImageDataFromResource takes the WebP ahead of the PNG at a shared
// id and holds the cached resource; ReleaseImageData drops that hold and nulls the pointer. A
// native bitmap made from an image takes its own hold. It releases that hold once when destroyed,
// and copies release nothing. PeekResRef on the container and the count of GDI objects show when
// the cached record and the bitmap go.
TEST(KCImage, DerivedValues) {
    struct Case {
        uint32_t bits, bytes;
    } cases[] = {{0, 0}, {1, 1}, {8, 1}, {16, 2}, {24, 3}, {32, 4}, {48, 6}};
    // Bytes per pixel round up: 1 bit gives 1 byte, 48 bits give 6, and 0 bits give 0.
    for (const Case& c : cases) EXPECT_EQ(KCImage(1, 1, c.bits).GetBytesPerPixel(), c.bytes) << c.bits;
    KCImage image(301, 200, 24);
    image.SetScale(0.5);
    EXPECT_EQ(image.GetScaledSize(), (KCSize2D<int16_t>{151, 100}));  // 150.5 rounds away from zero
    // GetScaledWidth truncates: 301 * 0.5 = 150.5 gives 150, while GetScaledSize rounds the same
    // value to 151.
    EXPECT_EQ(image.GetScaledWidth(), 150);
    EXPECT_EQ(image.GetSize(), (KCSize2D<int16_t>{301, 200}));
    // A record made from dimensions alone has resource id -1 and no resource reference.
    EXPECT_EQ(image.GetResourceID(), -1);
    EXPECT_EQ(image.GetImageResRef(), nullptr);
}

TEST(ImageData, RowsOnlyForTheFullLength) {
    std::vector<uint8_t> a = {1, 2, 3, 4, 5, 6}, b = {7, 8, 9, 10, 11, 12};
    const uint8_t* rows[] = {a.data(), b.data()};
    // Rows with length -1 mean the full length: 2 rows of 2 pixels at 3 bytes each is 12 bytes.
    // The rows stay addressable, and GetPixels runs on across them.
    PVM::ImageData full(2, 2, 24, rows, -1);
    ASSERT_NE(full.GetRows(), nullptr);
    EXPECT_EQ(full.GetDataLength(), 12u);
    EXPECT_EQ(full.GetRows()[1][0], 7);
    EXPECT_EQ(full.GetPixels()[11], 12);
    full.SetDataLength(1000);  // never past the buffer: readers trust the length
    EXPECT_EQ(full.GetDataLength(), 12u);
    full.SetDataLength(4);
    EXPECT_EQ(full.GetDataLength(), 4u);
    // -1 restores the full length of 12.
    full.SetDataLength(-1);
    EXPECT_EQ(full.GetDataLength(), 12u);
    // A length other than -1 (here 5) keeps no rows; only 5 bytes, taken from the first row, are
    // readable.
    PVM::ImageData block(2, 2, 24, rows, 5);
    EXPECT_EQ(block.GetRows(), nullptr);
    EXPECT_EQ(block.GetDataLength(), 5u);
    EXPECT_EQ(block.GetPixels()[4], 5);
    PVM::ImageData empty(0, 0, 32, -1);
    EXPECT_EQ(empty.GetDataLength(), 0u);
    EXPECT_EQ(empty.GetRows(), nullptr);
}

class NativeImages : public kvtest::ViewManagerTest {
protected:
    void SetUp() override {
        kvtest::ViewManagerTest::SetUp();
        ASSERT_EQ(RM::InitResourceManager(0x1F20, "tests"), 0);
        // Webp 3: 301 x 200, left half red; PNG_ 3 and 4: the suite's RGBA picture; PNG_ 5 cut.
        const auto webp = kvtest::EncodeWebP(301, 200, kvtest::Pixels(301, 200, [](int x, int) {
            return x < 150 ? 0xFF0000FFu : 0x0000FFFFu;
        }));
        rgba = kvtest::ReadBytes(std::string(KV_PNGSUITE_DIR) + "/basn6a08.png");
        const auto bundle = kvtest::MakePictureBundle(root.DriveC() / "Bundles", "Native",
                                                      {{"Webp", 3, webp},
                                                       {"PNG_", 3, rgba},
                                                       {"PNG_", 4, rgba},
                                                       {"PNG_", 5, rgba.substr(0, rgba.size() - 40)}});
        ASSERT_EQ(RM::OpenResContainer(kvtest::PathOf(bundle), 0, &container, 0), 0);
    }
    // Closes the container before terminating the manager, the reverse order of SetUp.
    void TearDown() override {
        if (container) RM::CloseResContainer(&container);
        RM::TerminateResourceManager();
        kvtest::ViewManagerTest::TearDown();
    }
    // True while the container still holds a cached record of that type and id. The tests use this
    // to see when the last hold is dropped.
    bool Cached(const char* type, short id) {
        RM::SResRef* ref = nullptr;
        return RM::PeekResRef(container, KCResKey(KCFixedString<31>(type), id), &ref);
    }

    RM::KTResContainerRef container = nullptr;
    std::string rgba;
};

TEST_F(NativeImages, WebPFirstAtHalfSizeThenPNG) {
    PVM::ImageData* image = nullptr;
    ASSERT_EQ(PVM::LoadImageDataFromResource(container, 3, &image), 0);
    EXPECT_EQ(image->GetWidth(), 150u);
    EXPECT_EQ(image->GetHeight(), 100u);
    EXPECT_EQ(image->GetBitsPerPixel(), 24u);
    // Rows are R, G, B: the red byte is at offset 0 of column 0, and the blue byte is at offset
    // 149 * 3 + 2 of column 149.
    EXPECT_EQ(image->GetRows()[10][0], 255);         // red on the left
    EXPECT_EQ(image->GetRows()[10][149 * 3 + 2], 255);  // blue on the right
    EXPECT_NE(image->GetResRef(), nullptr);
    EXPECT_EQ(PVM::ReleaseImageData(image), 0);
    // Release nulls the caller's pointer. As the only hold, it also drops the cached WebP record.
    EXPECT_EQ(image, nullptr);
    EXPECT_FALSE(Cached("Webp", 3));

    ASSERT_EQ(PVM::LoadImageDataFromResource(container, 4, &image), 0);
    EXPECT_EQ(image->GetBitsPerPixel(), 32u);
    // Straight alpha, as the file holds it (PIL's decode of the same file).
    PVM::DecodedPicture reference;
    ASSERT_EQ(PVM::DecodePNGPicture(rgba.data(), rgba.size(), reference), 0);
    EXPECT_EQ(0, std::memcmp(image->GetPixels(), reference.pixels.data(), reference.pixels.size()));
    EXPECT_EQ(PVM::ReleaseImageData(image), 0);

    // The cut PNG at id 5 fails with eUnknownErr and leaves the pointer null. An id with no
    // resource fails too, and releasing a null pointer returns 0.
    EXPECT_EQ(PVM::LoadImageDataFromResource(container, 5, &image), eUnknownErr);
    EXPECT_EQ(image, nullptr);
    EXPECT_NE(PVM::LoadImageDataFromResource(container, 6, &image), 0);
    EXPECT_EQ(PVM::ReleaseImageData(image), 0);
}

TEST_F(NativeImages, ConverterSlots) {
    struct Case {
        const std::shared_ptr<RM::KCResConvertObj>& converter;
        uint32_t code;
    } cases[] = {{PVM::GetPNGToNativeImageDataResConvertObj(), 0x504E474E},
                 {PVM::GetWebPToNativeImageDataResConvertObj(), 0x57454250}};
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<uint32_t>(c.converter->GetTypeCode()), c.code);
        RM::KCResData data;
        // ConvertBack is not implemented. Convert on four bad bytes fails and leaves the bytes and
        // the object as they were.
        EXPECT_EQ(c.converter->ConvertBack(data), eNotImplemented);
        data.mBytes = Utils::KCStMemObj("junk", 4);
        EXPECT_NE(c.converter->Convert(data), 0);
        EXPECT_EQ(data.mObject, nullptr);
        EXPECT_EQ(data.mBytes.GetPtrSize(), 4u);
    }
    RM::KCResData data;
    data.mBytes = Utils::KCStMemObj(rgba.data(), rgba.size());
    // A successful Convert moves the bytes out, leaving mBytes empty, and names the data
    // ImageData. Release renames it and clears the object.
    ASSERT_EQ(PVM::GetPNGToNativeImageDataResConvertObj()->Convert(data), 0);
    EXPECT_STREQ(data.mTypeName.c_str(), "ImageData");
    EXPECT_TRUE(data.mBytes.Empty());
    EXPECT_EQ(PVM::GetPNGToNativeImageDataResConvertObj()->Release(data), 0);
    EXPECT_STREQ(data.mTypeName.c_str(), "ImageData:Released");
    EXPECT_EQ(data.mObject, nullptr);
}

TEST_F(NativeImages, BitmapCarriesAlphaAndHoldsTheReferenceOnce) {
    PVM::KCNativeView* view = MakeView();
    ASSERT_NE(view, nullptr);
    // Counting GDI objects before loading lets the test see exactly one bitmap made and later
    // freed.
    const size_t objects = kvplat::TestCountGdiObjects();
    PVM::ImageData* image = nullptr;
    ASSERT_EQ(PVM::LoadImageDataFromResource(container, 4, &image), 0);
    const uint8_t* first = image->GetPixels();
    // The first pixel is copied as R, G, B, A before the loader's hold is released.
    const uint8_t pixel[4] = {first[0], first[1], first[2], first[3]};
    {
        PVM::KCNativeImage native;
        ASSERT_EQ(PVM::CreateNativeImageFromImageData(native, view, image), 0);
        ASSERT_NE(native.GetNativeHandle(), nullptr);
        EXPECT_EQ(kvplat::TestCountGdiObjects(), objects + 1);
        // The loader's hold goes, as the about box does right after making the bitmap;
        // the bitmap's own hold keeps the image cached.
        EXPECT_EQ(PVM::ReleaseImageData(image), 0);
        EXPECT_TRUE(Cached("PNG_", 4));

        // B, G, R, A per pixel, rows from the top.
        PVM::HWND window = nullptr;
        ASSERT_EQ(PVM::GetViewWindowHandle(view, &window), 0);
        const kvplat::DeviceContext dc = kvplat::GetDC(window);
        kvplat::BitmapInfo info;
        info.header.width = 32;
        // A negative height asks GetDIBits for top-down rows, so row 0 is the image's top row.
        info.header.height = -32;
        info.header.bitCount = 32;
        std::vector<uint8_t> bits(32 * 32 * 4);
        EXPECT_EQ(kvplat::GetDIBits(dc, native.GetNativeHandle(), 0, 32, bits.data(), &info, 0), 32);
        kvplat::ReleaseDC(window, dc);
        // The bitmap stores B, G, R, A, so its byte 0 is the image's byte 2 and alpha stays at
        // byte 3.
        EXPECT_EQ(bits[0], pixel[2]);
        EXPECT_EQ(bits[1], pixel[1]);
        EXPECT_EQ(bits[2], pixel[0]);
        EXPECT_EQ(bits[3], pixel[3]);

        // A copy names the same bitmap and releases nothing.
        {
            PVM::KCNativeImage copy(native);
            EXPECT_EQ(copy.GetNativeHandle(), native.GetNativeHandle());
        }
        EXPECT_EQ(kvplat::TestCountGdiObjects(), objects + 1);
        EXPECT_TRUE(Cached("PNG_", 4));
    }
    // The native image released its hold exactly once: the record is gone, the bitmap too.
    EXPECT_FALSE(Cached("PNG_", 4));
    EXPECT_EQ(kvplat::TestCountGdiObjects(), objects);
    PVM::KCNativeImage unused;
    // A null view and a null image fail with eMemNullPointer.
    EXPECT_EQ(PVM::CreateNativeImageFromImageData(unused, nullptr, nullptr), eMemNullPointer);
}

}  // namespace
