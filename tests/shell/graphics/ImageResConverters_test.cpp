// tests/shell/graphics/ImageResConverters_test.cpp: PNG and WebP decoding against PIL's
// decodes of the PNG test suite and of WebP pictures made from it with cwebp; damaged
// pictures refused; the picture converters and loaders through the resource manager.
#include "shell/graphics/ImageResConverters.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "XPlatform/Managers/PluginViewManager/Code/KCImage.h"
#include "foundation/KTErrCodes.h"
#include "shell/resources/KCResManager.h"
#include "tests/shell/graphics/PictureTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace KV_NAMESPACE;
namespace PVM = KV_NAMESPACE::PluginViewManager;
using kvOGL::Draw::OGLImage;
using kvOGL::Draw::TexturedImage;

// Both folders come from build-time macros.
const fs::path kSuite = KV_PNGSUITE_DIR;
const fs::path kPictures = KV_PICTURES_DIR;

// Suite files whose names start with 'x' form the corrupt set, and the rest form the valid set.
// Sorting gives a fixed order, since directory_iterator order is unspecified.
std::vector<fs::path> SuiteFiles(bool corrupt) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kSuite)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".png") continue;
        // Comparing the first-letter test with corrupt picks one set or the other with a single
        // condition.
        if ((name[0] == 'x') == corrupt) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

/// The first difference between a decode and the reference, or "" when they are equal.
std::string Compare(const PVM::DecodedPicture& picture, const kvtest::Reference& reference) {
    // The first mismatch wins: size, then bits per pixel as channels × 8, then each byte. Both
    // sides of the byte check are compared as unsigned bytes.
    if (picture.width != reference.width || picture.height != reference.height)
        return "size " + std::to_string(picture.width) + "x" + std::to_string(picture.height) + " expected " +
               std::to_string(reference.width) + "x" + std::to_string(reference.height);
    if (picture.bitsPerPixel != reference.channels * 8)
        return "bits " + std::to_string(picture.bitsPerPixel) + " expected " + std::to_string(reference.channels * 8);
    for (size_t i = 0; i < reference.pixels.size(); ++i)
        if (picture.pixels[i] != static_cast<uint8_t>(reference.pixels[i]))
            return "byte " + std::to_string(i) + " is " + std::to_string(picture.pixels[i]) + ", expected " +
                   std::to_string(static_cast<uint8_t>(reference.pixels[i]));
    return "";
}

// Each valid picture is compared with the .rgb reference of the same stem, once through
// DecodePNGPicture and once through DecodePNG.
TEST(PNGDecoding, EveryValidSuitePictureEqualsPILAfterExpansion) {
    const auto files = SuiteFiles(false);
    // The count check keeps an empty or wrong folder from letting the loop pass with nothing
    // tested.
    ASSERT_GT(files.size(), 150u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        kvtest::Reference reference;
        ASSERT_TRUE(kvtest::ReadReference(kPictures / (file.stem().string() + ".rgb"), reference));
        const std::string bytes = kvtest::ReadBytes(file);
        PVM::DecodedPicture picture;
        ASSERT_EQ(PVM::DecodePNGPicture(bytes.data(), bytes.size(), picture), 0);
        EXPECT_EQ(Compare(picture, reference), "");
        // The image converters' OGLImage holds the same rows.
        OGLImage* image = nullptr;
        ASSERT_EQ(kvOGL::Draw::DecodePNG(bytes.data(), bytes.size(), &image), 0);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetWidth(), reference.width);
        EXPECT_EQ(image->GetBitsPerPixel(), reference.channels * 8);
        EXPECT_EQ(0, std::memcmp(image->GetPixels(), reference.pixels.data(), reference.pixels.size()));
        // The caller owns the OGLImage that DecodePNG returns.
        delete image;
    }
}

// A refusal must leave no pixels, and DecodePNG must clear its output pointer as well as return an
// error.
TEST(PNGDecoding, CorruptSuitePicturesAreRefused) {
    const auto files = SuiteFiles(true);
    ASSERT_GE(files.size(), 14u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string bytes = kvtest::ReadBytes(file);
        PVM::DecodedPicture picture;
        EXPECT_NE(PVM::DecodePNGPicture(bytes.data(), bytes.size(), picture), 0);
        EXPECT_TRUE(picture.pixels.empty());
        // A non-null sentinel shows that the pointer is really cleared rather than left as it was.
        OGLImage* image = reinterpret_cast<OGLImage*>(1);
        EXPECT_NE(kvOGL::Draw::DecodePNG(bytes.data(), bytes.size(), &image), 0);
        EXPECT_EQ(image, nullptr);
    }
}

// A cut picture is refused with -3 wherever it is cut, and no read passes the bytes (the
// cut copy is a buffer of its own, so AddressSanitizer sees any over-read).
TEST(PNGDecoding, TruncatedPicturesAreRefusedWithoutReadingPastTheEnd) {
    for (const fs::path& file : SuiteFiles(false)) {
        const std::string bytes = kvtest::ReadBytes(file);
        // The cuts are: empty, inside and right after the 8-byte signature, after the 25-byte
        // header chunk (8 + 25 = 33), half the file, and 13 short of the end. The last removes the
        // 12-byte end chunk and one byte before it.
        for (size_t cut : {size_t{0}, size_t{7}, size_t{8}, size_t{33}, bytes.size() / 2, bytes.size() - 13}) {
            SCOPED_TRACE(file.filename().string() + " cut at " + std::to_string(cut));
            std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
            PVM::DecodedPicture picture;
            const int result = PVM::DecodePNGPicture(part.data(), part.size(), picture);
            // Either error code is accepted, depending on where the cut falls.
            EXPECT_TRUE(result == eUnknownErr || result == eGMUnsupportedImageFormat) << result;
        }
    }
}

/// basn0g08 (32 x 32 grey) with the header's size changed and its checksum made right.
std::string WithSize(uint32_t width, uint32_t height) {
    // In the header chunk, width sits at bytes 16 to 19 and height at 20 to 23. The checksum
    // covers the 4 type bytes and 13 data bytes from offset 12, 17 bytes in all, and is stored at
    // 29.
    std::string bytes = kvtest::ReadBytes(kSuite / "basn0g08.png");
    auto put = [&](size_t at, uint32_t v) {
        // Each value is written big-endian, shifting by 24, 16, 8 and then 0.
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17);
    put(29, static_cast<uint32_t>(crc));
    return bytes;
}

// The three size refusals come from 30000 × 30000 = 900,000,000 pixels, which is over 64 Mi
// (67,108,864), and from 20000 × 3000 = 60,000,000 pixels, which is under that bound but more than
// the file's bytes could hold.
TEST(PNGDecoding, OversizedPicturesAreRefusedBeforeAllocating) {
    struct Case {
        const char* name;
        uint32_t width, height;
        int expected;
    } cases[] = {
        {"wider than 32767", 40000, 1, eGMUnsupportedImageFormat},
        {"more than 64 Mi pixels", 30000, 30000, eGMUnsupportedImageFormat},
        {"more pixels than the bytes could hold", 20000, 3000, eGMUnsupportedImageFormat},
        {"beyond libpng's limits", 2000000, 1, eUnknownErr},
        {"the real size", 32, 32, eNoErr},
        {"more rows than the data holds", 32, 64, eUnknownErr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = WithSize(c.width, c.height);
        PVM::DecodedPicture picture;
        const int result = PVM::DecodePNGPicture(bytes.data(), bytes.size(), picture);
        // eUnknownErr in the table stands for any failure, not one particular code.
        if (c.expected == eUnknownErr)
            EXPECT_NE(result, eNoErr);
        else
            EXPECT_EQ(result, c.expected);
    }
}

// The WebP tests run only when this marker file holds exactly "1".
bool WebPAvailable() { return kvtest::ReadBytes(kPictures / "webp.available") == "1"; }

// This keeps .webp files whose names contain the infix, sorted for a fixed order.
std::vector<fs::path> PictureFiles(const std::string& infix) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kPictures)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".webp" && name.find(infix) != std::string::npos) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(WebPDecoding, PicturesMadeByCwebpEqualPILsDecode) {
    if (!WebPAvailable()) GTEST_SKIP() << "cwebp is not installed";
    // Both infix sets are checked the same way. Each reference is the picture's full path with
    // ".rgb" appended.
    const auto files = PictureFiles("less.webp");
    auto lossy = PictureFiles("lossy.webp");
    std::vector<fs::path> all = files;
    all.insert(all.end(), lossy.begin(), lossy.end());
    ASSERT_GE(all.size(), 12u);
    for (const fs::path& file : all) {
        SCOPED_TRACE(file.filename().string());
        kvtest::Reference reference;
        ASSERT_TRUE(kvtest::ReadReference(file.string() + ".rgb", reference));
        const std::string bytes = kvtest::ReadBytes(file);
        PVM::DecodedPicture picture;
        ASSERT_EQ(PVM::DecodeWebPPicture(bytes.data(), bytes.size(), true, false, picture), 0);
        EXPECT_EQ(Compare(picture, reference), "");
        OGLImage* image = nullptr;
        ASSERT_EQ(kvOGL::Draw::DecodeWebP(bytes.data(), bytes.size(), &image), 0);
        // The OGLImage from DecodeWebP is checked as 32 bits per pixel and byte-equal to the
        // reference.
        EXPECT_EQ(image->GetBitsPerPixel(), 32u);
        EXPECT_EQ(0, std::memcmp(image->GetPixels(), reference.pixels.data(), reference.pixels.size()));
        delete image;
    }
}

TEST(WebPDecoding, TruncatedPicturesAreRefusedAndFlippedBitsNeverCrash) {
    if (!WebPAvailable()) GTEST_SKIP() << "cwebp is not installed";
    const auto truncated = PictureFiles(".trunc");
    ASSERT_GE(truncated.size(), 30u);
    for (const fs::path& file : truncated) {
        SCOPED_TRACE(file.filename().string());
        const std::string bytes = kvtest::ReadBytes(file);
        // The copy gives the bytes a buffer of exactly their size, so any over-read leaves it.
        std::vector<uint8_t> copy(bytes.begin(), bytes.end());
        PVM::DecodedPicture picture;
        int status = 0;
        const int result = PVM::DecodeWebPPicture(copy.data(), copy.size(), true, false, picture, &status);
        EXPECT_TRUE(result == eGMInvalidImage || result == eGMUnsupportedImageFormat) << result;
        // The status out-parameter must be set on every refusal.
        EXPECT_NE(status, 0);
        // The texture decoder answers libwebp's status (1 to 7) itself.
        OGLImage* image = nullptr;
        const int code = kvOGL::Draw::DecodeWebP(copy.data(), copy.size(), &image);
        EXPECT_TRUE(code >= 1 && code <= 7) << code;
        EXPECT_EQ(image, nullptr);
    }
    // Damage in the middle of the data may still decode (lossy data has no checksum): then
    // the picture has its size; anything else is refused.
    const auto flipped = PictureFiles(".flip");
    ASSERT_GE(flipped.size(), 40u);
    int refused = 0;
    for (const fs::path& file : flipped) {
        SCOPED_TRACE(file.filename().string());
        const std::string bytes = kvtest::ReadBytes(file);
        std::vector<uint8_t> copy(bytes.begin(), bytes.end());
        PVM::DecodedPicture picture;
        const int result = PVM::DecodeWebPPicture(copy.data(), copy.size(), true, false, picture);
        // A damaged picture that still decodes must hold exactly Stride() × height bytes.
        if (result == eNoErr)
            EXPECT_EQ(picture.pixels.size(), picture.Stride() * picture.height);
        else
            ++refused;
    }
    // At least one flipped picture must be refused, so the loop cannot pass with every decode
    // succeeding.
    EXPECT_GT(refused, 0);
}

// With arguments false and true, the decode halves the picture into 24-bit RGB: 301 / 2 gives 150
// columns and 200 / 2 gives 100 rows. In row 50, the first byte comes from the left colour, and
// the third byte of pixel 149 comes from the right colour.
TEST(WebPDecoding, HalvedRGBForNativeImages) {
    const auto rgba = kvtest::Pixels(301, 200, [](int x, int) { return x < 150 ? 0xFF0000FFu : 0x0000FFFFu; });
    const std::string bytes = kvtest::EncodeWebP(301, 200, rgba);
    PVM::DecodedPicture picture;
    ASSERT_EQ(PVM::DecodeWebPPicture(bytes.data(), bytes.size(), false, true, picture), 0);
    EXPECT_EQ(picture.width, 150u);
    EXPECT_EQ(picture.height, 100u);
    EXPECT_EQ(picture.bitsPerPixel, 24u);
    EXPECT_EQ(picture.Row(50)[0], 255);
    EXPECT_EQ(picture.Row(50)[149 * 3 + 2], 255);
    // A picture one pixel wide halves to nothing.
    const std::string thin = kvtest::EncodeWebP(1, 4, kvtest::Pixels(1, 4, [](int, int) { return 0xFFFFFFFFu; }));
    EXPECT_EQ(PVM::DecodeWebPPicture(thin.data(), thin.size(), false, true, picture), eGMUnsupportedImageFormat);
    // Null data of size 0 is refused with the same code.
    EXPECT_EQ(PVM::DecodeWebPPicture(nullptr, 0, true, false, picture), eGMUnsupportedImageFormat);
}

// ---- converters and loaders ------------------------------------------------------------------

class PictureConverters : public ::testing::Test {
protected:
    void SetUp() override {
        // The converters are registered before the resource manager starts.
        kvOGL::Draw::RegisterImageResConverters();
        ASSERT_EQ(RM::InitResourceManager(0x1F20, "tests"), 0);
        // red is an 8 × 4 PNG, and blue is a 16 × 8 WebP whose alpha AlphaAt reads as 0x80.
        red = kvtest::EncodePNG(8, 4, kvtest::Pixels(8, 4, [](int, int) { return 0xFF0000FFu; }));
        blue = kvtest::EncodeWebP(16, 8, kvtest::Pixels(16, 8, [](int, int) { return 0x0000FF80u; }));
    }
    void TearDown() override {
        // CloseResContainer is given the variable's address, and is called only when Open ran.
        if (container) RM::CloseResContainer(&container);
        RM::TerminateResourceManager();
    }
    // This builds a bundle of the given resources under the test root's drive C and opens it. The
    // container is kept so TearDown closes it.
    RM::KTResContainerRef Open(const std::vector<kvtest::PictureResource>& resources) {
        const auto bundle = kvtest::MakePictureBundle(root.DriveC() / "Bundles", "Pictures", resources);
        EXPECT_EQ(RM::OpenResContainer(kvtest::PathOf(bundle), 0, &container, 0), 0);
        return container;
    }

    kvtest::ScopedSystemRoot root;
    RM::KTResContainerRef container = nullptr;
    std::string red, blue;
};

// Webp and PNG_ both hold id 7, and the textured loader takes the Webp one. Its 16 × 8 at scale
// 0.5 gives the scaled size 8 × 4.
TEST_F(PictureConverters, WebPWinsOverPNGWithHalfScale) {
    Open({{"Webp", 7, blue}, {"PNG_", 7, red}, {"PNG_", 8, red}});
    TexturedImage* textured = nullptr;
    ASSERT_EQ(kvOGL::Draw::LoadTexturedImageByID(container, 7, &textured), 0);
    EXPECT_EQ(textured->GetWidth(), 16u);
    EXPECT_EQ(textured->GetScale(), 0.5);
    EXPECT_EQ(textured->GetResourceID(), 7);
    EXPECT_EQ(textured->GetScaledSize(), (KCSize2D<int16_t>{8, 4}));
    EXPECT_EQ(textured->AlphaAt({3, 3}), 0x80);
    // The same id again: the cached object, one more use.
    TexturedImage* again = nullptr;
    ASSERT_EQ(kvOGL::Draw::LoadTexturedImageByID(container, 7, &again), 0);
    EXPECT_EQ(again, textured);
    // Each release drops one use and clears the caller's pointer. The first object is released
    // twice because it was loaded twice.
    EXPECT_EQ(kvOGL::Draw::ReleaseImageRef(again), 0);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(kvOGL::Draw::ReleaseImageRef(textured), 0);

    OGLImage* image = nullptr;
    ASSERT_EQ(kvOGL::Draw::LoadImageByID(container, 8, &image), 0);
    EXPECT_EQ(image->GetScale(), 1.0);
    EXPECT_EQ(image->GetBitsPerPixel(), 32u);
    EXPECT_EQ(image->GetPixels()[0], 255);
    EXPECT_EQ(kvOGL::Draw::ReleaseImageRef(image), 0);
    // A missing id fails and leaves the pointer null, and releasing a null pointer still answers
    // 0.
    EXPECT_NE(kvOGL::Draw::LoadImageByID(container, 9, &image), 0);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(kvOGL::Draw::ReleaseImageRef(image), 0);
    // Every reference went: nothing stays cached.
    RM::SResRef* peek = nullptr;
    EXPECT_FALSE(RM::PeekResRef(container, KCResKey(KCFixedString<31>("Webp"), short{7}), &peek));
}

// A half PNG fails with eUnknownErr. Twenty bytes of WebP fail with a positive libwebp status.
// Neither leaves a cache entry.
TEST_F(PictureConverters, DamagedResourceFailsAndKeepsNothing) {
    Open({{"PNG_", 3, red.substr(0, red.size() / 2)}, {"Webp", 4, blue.substr(0, 20)}});
    TexturedImage* textured = nullptr;
    EXPECT_EQ(kvOGL::Draw::LoadTexturedImageByID(container, 3, &textured), eUnknownErr);
    EXPECT_EQ(textured, nullptr);
    OGLImage* image = nullptr;
    EXPECT_GT(kvOGL::Draw::LoadImageByID(container, 4, &image), 0);  // libwebp's status
    EXPECT_EQ(image, nullptr);
    RM::SResRef* peek = nullptr;
    EXPECT_FALSE(RM::PeekResRef(container, KCResKey(KCFixedString<31>("PNG_"), short{3}), &peek));
}

// Convert replaces the bytes with one object and names its type. ConvertBack is not implemented.
// Release clears the object and size and appends ":Released" to the type name. "webp" and "webP"
// are distinct codes that differ only in case.
TEST_F(PictureConverters, ConvertersAnswerTheirSlots) {
    struct Case {
        std::shared_ptr<RM::KCResConvertObj> converter;
        const char* code;
        const std::string* bytes;
        const char* typeName;
    } cases[] = {
        {kvOGL::Draw::GetResConvertPNGToTexture(), "PNGT", &red, "TexturedImage"},
        {kvOGL::Draw::GetResConvertwebpToTexture(), "webp", &blue, "TexturedImage"},
        {kvOGL::Draw::GetResConvertPNGToImage(), "PNGI", &red, "OGLImage"},
        {kvOGL::Draw::GetResConvertWebpToImage(), "webP", &blue, "OGLImage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.converter->GetTypeCode(), KCFourCC(c.code));
        RM::KCResData data;
        data.mBytes = Utils::KCStMemObj(c.bytes->data(), c.bytes->size());
        ASSERT_EQ(c.converter->Convert(data), 0);
        EXPECT_STREQ(data.mTypeName.c_str(), c.typeName);
        EXPECT_EQ(data.mObjectSize, 1u);
        EXPECT_TRUE(data.mBytes.Empty());
        EXPECT_EQ(c.converter->ConvertBack(data), eNotImplemented);
        EXPECT_EQ(c.converter->Release(data), 0);
        EXPECT_EQ(data.mObject, nullptr);
        EXPECT_EQ(data.mObjectSize, 0u);
        EXPECT_EQ(std::string(data.mTypeName.c_str()), std::string(c.typeName) + ":Released");
        // A failed conversion keeps the bytes and makes no object.
        RM::KCResData bad;
        // A failed conversion must leave all 13 bytes in place.
        bad.mBytes = Utils::KCStMemObj("not a picture", 13);
        EXPECT_NE(c.converter->Convert(bad), 0);
        EXPECT_EQ(bad.mObject, nullptr);
        EXPECT_EQ(bad.mBytes.GetPtrSize(), 13u);
    }
}

// The file's extension picks the decoder, whatever its case, as "Knob.Webp" loads as WebP.
// "Disguised.png" holds WebP bytes, is read as PNG and fails with eUnknownErr. A missing file
// fails and leaves the pointer null.
TEST_F(PictureConverters, FilesByExtensionAndTexturedImagesFromBytes) {
    const fs::path folder = root.DriveC() / "Pictures";
    kvtest::WriteBytes(folder / "Knob.Webp", blue);
    kvtest::WriteBytes(folder / "Knob.png", red);
    kvtest::WriteBytes(folder / "Disguised.png", blue);
    OGLImage* image = nullptr;
    ASSERT_EQ(kvOGL::Draw::LoadImageFromFile(kvtest::PathOf(folder / "Knob.Webp"), &image), 0);
    EXPECT_EQ(image->GetWidth(), 16u);
    delete image;
    ASSERT_EQ(kvOGL::Draw::LoadImageFromFile(kvtest::PathOf(folder / "Knob.png"), &image), 0);
    EXPECT_EQ(image->GetWidth(), 8u);
    delete image;
    EXPECT_EQ(kvOGL::Draw::LoadImageFromFile(kvtest::PathOf(folder / "Disguised.png"), &image), eUnknownErr);
    EXPECT_NE(kvOGL::Draw::LoadImageFromFile(kvtest::PathOf(folder / "Missing.png"), &image), 0);
    EXPECT_EQ(image, nullptr);

    TexturedImage* textured = nullptr;
    ASSERT_EQ(kvOGL::Draw::MakeTexturedImageFromWebP(Utils::KCStMemObj(blue.data(), blue.size()), &textured), 0);
    EXPECT_EQ(textured->GetHeight(), 8u);
    delete textured;
    // PNG decoding of WebP bytes fails with eUnknownErr and leaves the output null.
    EXPECT_EQ(kvOGL::Draw::MakeTexturedImageFromPNG(Utils::KCStMemObj(blue.data(), blue.size()), &textured),
              eUnknownErr);
    EXPECT_EQ(textured, nullptr);
}

}  // namespace
