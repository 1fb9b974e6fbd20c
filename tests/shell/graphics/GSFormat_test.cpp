// tests/shell/graphics/GSFormat_test.cpp: the command table and its look-ups, element
// sizes, texts of data and colours, and the stream hashes.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/graphics/GSFormat.h"
#include "shell/graphics/KCGraphicStreamWriter.h"

namespace {

using namespace kvKorvel;
using namespace kvKorvel::kvGS;

// The table is read as an array ending in a row whose code is 0 and whose name is empty. The set
// collects every code but the end row's, so its size equals the number of command rows only if no
// two rows share a code.
TEST(GSCommandTable, RowsInOrderWithAnEndRow) {
    const GSCommandRow* rows = GSCommandTable();
    EXPECT_EQ(rows[0].code, 0xBAADF00Du);
    EXPECT_STREQ(rows[0].name.c_str(), "IllegalGraphicStreamCommand");
    EXPECT_EQ(rows[5].code, 0x4D545342u);
    EXPECT_STREQ(rows[5].alias.c_str(), "stream");
    EXPECT_EQ(rows[21].code, 0x2A2A2A2Au);
    EXPECT_STREQ(rows[21].alias.c_str(), "DataHere");
    EXPECT_STREQ(rows[51].name.c_str(), "GSDrawSVG");
    EXPECT_EQ(rows[kGSCommandTableRows - 1].code, 0u);
    EXPECT_TRUE(rows[kGSCommandTableRows - 1].name.empty());
    std::set<uint32_t> codes;
    // The bound i + 1 < kGSCommandTableRows leaves the end row out of the set.
    for (size_t i = 0; i + 1 < kGSCommandTableRows; ++i) codes.insert(rows[i].code);
    EXPECT_EQ(codes.size(), kGSCommandTableRows - 1) << "every code appears once";
}

// which 0 asks for the name and which 1 for the alias, falling back to the name when the alias is
// empty. A code missing from the table gives the prefix plus the code's four bytes, highest first,
// as 0x41424344 gives "ABCD".
TEST(GSCommandTable, NamesOfCodes) {
    struct Case {
        uint32_t code;
        int which;
        const char* name;
    } cases[] = {
        {eGSBeginStream, 1, "stream"},
        {eGSBeginStream, 0, "BeginStream"},
        {eGSEndStream, 1, "EndStream"},  // empty alias: the name
        {eGSTagResourcesBaseURL, 1, "resources_base_url"},
        {eGSDataPtr, 0, "DataPtr"},
        {eGSDataPtr, 1, "DataHere"},
        {eGSDataHere, 1, "DataHere"},
        {eGSTagClipRects, 0, "Clip Rectangles"},
        {eGSIllegalCommand, 0, "IllegalGraphicStreamCommand"},
        {0x12345678, 0, "Unknown GraphicStreamCommand \x12" "4Vx"},
        {0x41424344, 1, "Unknown GraphicStreamCommand ABCD"},
        {0, 0, "Unknown GraphicStreamCommand "},  // the end row is not a command
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copying through c_str() keeps the text only up to its first zero byte, which is why the
        // code-0 case expects nothing after the prefix.
        EXPECT_EQ(std::string(GetGSCommandName(c.code, c.which).c_str()), c.name);
    }
}

// Each call returns its text by value in a KCFixedString<63>. Two calls in one loop pass, on two
// threads at once, must each still hold their own characters; text kept in one shared buffer would
// let b or the other thread overwrite a.
TEST(GSCommandTable, UnknownNamesAreTheCallersOwn) {
    // Two names asked for at once, from several threads, each keep their own text.
    auto ask = [] {
        for (uint32_t i = 0; i < 2000; ++i) {
            // Only the low byte varies, from 0x41 to 0x5A. The prefix "Unknown
            // GraphicStreamCommand " is 29 characters long, so the four code characters sit at
            // indices 29 to 32, and index 32 is the low byte.
            const KCFixedString<63> a = GetGSCommandName(0x41414141 + i % 26, 0);
            const KCFixedString<63> b = GetGSCommandName(0x42424242, 0);
            ASSERT_EQ(a[32], static_cast<char>('A' + i % 26));
            ASSERT_STREQ(b.c_str(), "Unknown GraphicStreamCommand BBBB");
        }
    };
    // Both threads run the same loop at the same time. An ASSERT inside the lambda only ends that
    // thread's loop.
    std::thread t1(ask), t2(ask);
    t1.join();
    t2.join();
}

// which 0 matches names only, while which 1 matches names and aliases. Table order decides, so the
// first row holding the text wins. Matching is case-sensitive, and an empty text or null gives
// eGSIllegalCommand.
TEST(GSCommandTable, CodesOfNames) {
    struct Case {
        const char* text;
        int which;
        uint32_t code;
    } cases[] = {
        {"frame", 1, eGSBeginFrame},
        {"frame", 0, eGSIllegalCommand},  // aliases only with which 1
        {"BeginFrame", 1, eGSBeginFrame},  // names count with which 1 too
        {"BeginFrame", 0, eGSBeginFrame},
        {"DataHere", 0, eGSDataHere},
        {"DataHere", 1, eGSDataHere},  // the first row with the text: the name of 0x3E3E3E0D wins over the alias of DataPtr
        {"DataPtr", 1, eGSDataPtr},
        {"beginframe", 0, eGSIllegalCommand},  // case-sensitive
        {"", 1, eGSIllegalCommand},
        {nullptr, 0, eGSIllegalCommand},
        {"Clip Rectangles", 0, eGSTagClipRects},
        {"resources_base_url", 1, eGSTagResourcesBaseURL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(GetGSCommandCode(c.text, c.which), c.code);
    }
    // GetGSEndCode maps a begin code to its end code. An end code has no end of its own and gives
    // eGSIllegalCommand.
    EXPECT_EQ(GetGSEndCode(eGSBeginStream), static_cast<uint32_t>(eGSEndStream));
    EXPECT_EQ(GetGSEndCode(eGSBeginFrame), static_cast<uint32_t>(eGSEndFrame));
    EXPECT_EQ(GetGSEndCode(eGSEndFrame), static_cast<uint32_t>(eGSIllegalCommand));
}

// Flag names are indexed by bit number 0 to 2, and index 3 gives nullptr. GetGSVertexFlagBit is
// the inverse and gives -1 for an unknown name, a name in the wrong case, or null.
TEST(GSCommandTable, VertexFlagNames) {
    EXPECT_STREQ(GetGSVertexFlagName(0), "NoAntialias");
    EXPECT_STREQ(GetGSVertexFlagName(1), "ColorsInData");
    EXPECT_STREQ(GetGSVertexFlagName(2), "eDrawInXORMode");
    EXPECT_EQ(GetGSVertexFlagName(3), nullptr);
    EXPECT_EQ(GetGSVertexFlagBit("ColorsInData"), 1);
    EXPECT_EQ(GetGSVertexFlagBit("eDrawInXORMode"), 2);
    EXPECT_EQ(GetGSVertexFlagBit("colorsindata"), -1);
    EXPECT_EQ(GetGSVertexFlagBit(nullptr), -1);
    // This ties the bit number to the mask: shifting 1 by the bit of "NoAntialias" must give
    // eGSNoAntialias.
    EXPECT_EQ(1u << GetGSVertexFlagBit("NoAntialias"), static_cast<uint32_t>(eGSNoAntialias));
}

// GSPaddedDataSize rounds size times count up to a multiple of 4. Char: 1 × 5 = 5 becomes 8;
// Int16: 2 × 3 = 6 becomes 8; Float: 4 × 3 = 12 stays 12. A count of 0, a negative count, or an
// unknown type of size 0 gives 0.
TEST(GSFormat, ElementSizesAndKnownPairs) {
    struct Case {
        uint32_t type;
        uint32_t size;
        int64_t count;
        uint64_t padded;
    } cases[] = {
        {eGSTypeChar, 1, 5, 8},  {eGSTypeInt16, 2, 3, 8}, {eGSTypeInt8, 1, 4, 4},   {eGSTypeUInt8, 1, 1, 4},
        {eGSTypeFloat, 4, 3, 12}, {eGSTypeInt32, 4, 0, 0}, {eGSTypeRect, 16, 2, 32}, {0x12345678, 0, 9, 0},
        {eGSTypeChar, 1, -4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(GSFourCharText(c.type).c_str());
        EXPECT_EQ(GSElementSize(c.type), c.size);
        EXPECT_EQ(GSPaddedDataSize(c.type, c.count), c.padded);
    }
    // Only listed type and tag pairs count as known, so a listed tag with another type, such as
    // Char with ClipRects, is refused.
    EXPECT_TRUE(IsKnownGSDataPair(eGSTypeChar, eGSTagResourcesBaseURL));
    EXPECT_TRUE(IsKnownGSDataPair(eGSTypeInt16, eGSTagPoint3D));
    EXPECT_TRUE(IsKnownGSDataPair(eGSTypeUInt8, eGSTagRGBAColor));
    EXPECT_TRUE(IsKnownGSDataPair(eGSTypeRect, eGSTagClipRects));
    EXPECT_FALSE(IsKnownGSDataPair(eGSTypeInt32, eGSTagPoint2D));
    EXPECT_FALSE(IsKnownGSDataPair(eGSTypeChar, eGSTagClipRects));
}

TEST(GSFormat, DataOfBlocks) {
    // The writer appends its blocks one after another into memory.
    Utils::KCStMemObj memory;
    KCGraphicStreamWriter writer(&memory);
    const int16_t values[] = {1, 2, 3};
    // Each write method returns the writer, so calls chain.
    writer.WriteDataInline(eGSTagPoint2D, values, 3).WriteDataPointer(eGSTagPoint2D, values, 3);
    // Neither a zero-count inline block nor a null pointer with count 5 carries data.
    writer.WriteDataInline(eGSTagPoint2D, values, 0).WriteDataPointer(eGSTagPoint2D, static_cast<const int16_t*>(nullptr), 5);
    const uint8_t* p = static_cast<const uint8_t*>(memory.GetPtr());
    const auto& inlineBlock = *reinterpret_cast<const GSDataBlock*>(p);
    // The offsets follow the blocks' sizes. The inline block has 28 bytes before its data plus 6
    // data bytes padded to 8, which ends it at 36. The pointer block and the empty inline block
    // each take 28 bytes, which puts the blocks at 64 and 92.
    const auto& pointerBlock = *reinterpret_cast<const GSDataBlock*>(p + 36);
    const auto& empty = *reinterpret_cast<const GSDataBlock*>(p + 64);
    const auto& nullPointer = *reinterpret_cast<const GSDataBlock*>(p + 92);
    EXPECT_EQ(GSDataSize(inlineBlock), 6u);
    EXPECT_EQ(GSDataBlockData(inlineBlock), p + 28);
    // A pointer block yields the caller's own array, so values must stay alive while the block is
    // read.
    EXPECT_EQ(GSDataBlockData(pointerBlock), static_cast<const void*>(values));
    EXPECT_EQ(GSDataBlockData(empty), nullptr);
    EXPECT_EQ(GSDataBlockData(nullPointer), nullptr);
    EXPECT_EQ(HashGSDataBlock(inlineBlock), HashGSDataBlock(pointerBlock)) << "the hash sees the data, not its form";
    EXPECT_NE(HashGSDataBlock(inlineBlock), HashGSDataBlock(empty));
}

// GSDataBlockToText appends to the string it is given and joins elements with the separator. UInt8
// prints unsigned and Int8 signed. A line feed takes the separator's place after the tenth
// element. Rect has no text form.
TEST(GSFormat, BlockAndColourTexts) {
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> data;
        int32_t count;
        const char* text;
    };
    std::vector<uint8_t> int16s;
    // This builds the twelve values -1 to 10 as little-endian int16 bytes, low byte first.
    for (int16_t v = -1; v < 11; ++v) int16s.insert(int16s.end(), {uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF)});
    const float half = 0.5f;
    std::vector<uint8_t> floatBytes(4);
    // The float's bytes are copied in host order, so the writer sees exactly the bytes of 0.5f.
    std::memcpy(floatBytes.data(), &half, 4);
    const Case cases[] = {
        {"characters", eGSTypeChar, {'a', ' ', 'b'}, 3, "a b"},
        {"uint8 above 127", eGSTypeUInt8, {200, 7}, 2, "200 7"},
        {"int8", eGSTypeInt8, {0xFF, 7}, 2, "-1 7"},
        {"int16 with a line feed after ten", eGSTypeInt16, int16s, 12, "-1 0 1 2 3 4 5 6 7 8\n9 10"},
        {"float", eGSTypeFloat, floatBytes, 1, "0.5"},
        {"Rect is not listed", eGSTypeRect, std::vector<uint8_t>(16), 1, "unknown data type rect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Utils::KCStMemObj memory;
        // Every case uses eGSTagText and gives the element type explicitly.
        KCGraphicStreamWriter(&memory).WriteDataBlock(eGSTagText, c.type, c.data.data(), c.count);
        // The leading "=" shows that the text is appended, not replaced.
        std::string text = "=";
        GSDataBlockToText(*static_cast<const GSDataBlock*>(memory.GetPtr()), " ", text);
        EXPECT_EQ(text, std::string("=") + c.text);
    }
    const uint8_t orange[3] = {255, 128, 0};
    // Each channel is written as two lowercase hex digits: 255, 128, 0 becomes ff, 80, 00.
    EXPECT_STREQ(GSColorToText(orange).c_str(), "#ff8000");
    // The first byte lands in the low byte and alpha 0xFF in the high byte: 0xFF << 24 | 0x00 <<
    // 16 | 0x80 << 8 | 0xFF gives 0xFF0080FF.
    EXPECT_EQ(GSColor3To4(orange), 0xFF0080FFu);
    const GSRect r{10, 20, 30, 40};
    // The first two values swap places (20, 10), and the last two are sums: 60 = 20 + 40 and 40 =
    // 10 + 30.
    EXPECT_EQ(GSRectToKURect(r), KURect<short>(20, 10, 60, 40));
    const GSRect back = KURectToGSRect(GSRectToKURect(r));
    // memcmp compares raw bytes, so the round trip must restore every field exactly.
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
}

// The published verification value of MurmurHash64A (SMHasher): hash the keys {}, {0},
// {0, 1}, ... {0..254} with seeds 256, 255, ... 2, then the 256 results with seed 0; the
// low 32 bits of that hash.
TEST(GSHash, MurmurHash64AVerificationValue) {
    uint8_t key[256];
    uint8_t hashes[256 * 8];
    for (int i = 0; i < 256; ++i) {
        key[i] = static_cast<uint8_t>(i);
        // Key length i is hashed with seed 256 - i, so length 0 uses seed 256 and length 255 uses
        // seed 1.
        const uint64_t h = GSMurmurHash64A(key, static_cast<size_t>(i), static_cast<uint64_t>(256 - i));
        // Each 64-bit result is stored low byte first, so the final input bytes do not depend on
        // host byte order.
        for (int b = 0; b < 8; ++b) hashes[i * 8 + b] = static_cast<uint8_t>(h >> (8 * b));
    }
    const uint64_t final = GSMurmurHash64A(hashes, sizeof hashes, 0);
    EXPECT_EQ(static_cast<uint32_t>(final & 0xFFFFFFFFu), 0x1F0D3804u);
}

// Inputs of up to 8 bytes come back as their bytes packed little-endian, with the seed ignored: 3
// bytes give 0x030201 under seeds 17 and 99, and 0 bytes give 0. Longer inputs go through
// GSMurmurHash64A with the seed.
TEST(GSHash, ShortInputsAreTheirBytes) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(GSHash64(bytes, 0, 17), 0u);
    EXPECT_EQ(GSHash64(bytes, 3, 17), 0x030201u);
    EXPECT_EQ(GSHash64(bytes, 3, 99), 0x030201u);
    EXPECT_EQ(GSHash64(bytes, 8, 17), 0x0807060504030201u);
    EXPECT_EQ(GSHash64(bytes, 9, 17), GSMurmurHash64A(bytes, 9, 17));
    EXPECT_NE(GSHash64(bytes, 9, 17), GSHash64(bytes, 9, 18));

    const GSClipRectRecord a{{eGSClipRect, 24}, 1, 2, 3, 4};
    GSClipRectRecord b = a;
    // HashGSRecord hashes what follows the 8-byte header with seed 17. A 24-byte clip record
    // leaves 16 body bytes, which are more than 8 and so go through the real hash.
    EXPECT_EQ(HashGSRecord(&a.header), GSHash64(reinterpret_cast<const uint8_t*>(&a) + 8, 16, 17));
    b.height = 5;
    EXPECT_NE(HashGSRecord(&a.header), HashGSRecord(&b.header));
    // A record that is only its header has 0 body bytes, which hash to 0.
    const GSEndRecord end{{eGSEndFrame, 8}};
    EXPECT_EQ(HashGSRecord(&end.header), 0u);
}

// GSInvokeCallback calls the record's function with the record's user data and the record's own
// address. It answers 0 whatever the function returns, here 5. A record with no function also
// answers 0.
TEST(GSFormat, CallbackRecordCallsItsFunction) {
    struct Seen {
        void* userData = nullptr;
        const void* record = nullptr;
    };
    // seen is static so the lambda can reach it without capturing anything. A capture-free lambda
    // converts to the plain function pointer type GSDrawCallback.
    static Seen seen;
    GSDrawCallback fn = [](void* userData, const void* record) {
        seen.userData = userData;
        seen.record = record;
        return 5;
    };
    int data = 0;
    // The function and the user data are stored as uintptr_t. 24 is the record's size.
    const GSCallbackRecord r{{eGSDrawCallback, 24}, reinterpret_cast<uintptr_t>(fn), reinterpret_cast<uintptr_t>(&data)};
    EXPECT_EQ(GSInvokeCallback(r), 0);
    EXPECT_EQ(seen.userData, &data);
    EXPECT_EQ(seen.record, &r);
    const GSCallbackRecord none{{eGSDrawCallback, 24}, 0, 0};
    EXPECT_EQ(GSInvokeCallback(none), 0);
}

}  // namespace
