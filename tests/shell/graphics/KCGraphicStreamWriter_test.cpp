// tests/shell/graphics/KCGraphicStreamWriter_test.cpp: the writers against golden streams
// encoded independently (gs_golden.py, run by CTest before these tests), each golden stream
// walked into a recording engine, and the writers' own rules.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "shell/graphics/KCGraphicStreamWriter.h"
#include "tests/shell/graphics/RecordingEngine.h"

namespace kvgstest {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadGolden(const std::string& name) {
    std::ifstream in(std::string(KV_GS_GOLDEN_DIR) + "/" + name + ".gs", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Output(Utils::KCStMemObj& m) {
    const uint8_t* p = static_cast<const uint8_t*>(m.GetPtr());
    return p ? Bytes(p, p + m.GetPtrSize()) : Bytes();
}

// Blanks the addresses of data blocks by pointer in a sequence of records (the golden
// streams hold 0 there) and returns the addresses found.
std::vector<uint64_t> BlankAddresses(Bytes& bytes) {
    std::vector<uint64_t> addresses;
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        GSRecordHeader h;
        std::memcpy(&h, &bytes[at], sizeof h);
        if (h.length <= 0) break;
        if (h.code == eGSDataPtr && at + 28 <= bytes.size()) {
            uint64_t a;
            std::memcpy(&a, &bytes[at + 20], 8);
            addresses.push_back(a);
            std::memset(&bytes[at + 20], 0, 8);
        }
        at += static_cast<size_t>(h.length);
    }
    return addresses;
}

KURect<short> R(short top, short left, short bottom, short right) { return KURect<short>(top, left, bottom, right); }

struct GoldenCase {
    const char* name;
    std::function<void(KCGraphicStreamWriter&)> write;  // inside the stream "golden"
    std::vector<std::string> calls;                     // the golden stream walked
};

const int16_t kPointerPoints[4] = {1, 2, 3, 4};
const char kPointerText[] = "ptr text";

const std::vector<GoldenCase>& GoldenCases() {
    static const std::vector<GoldenCase> cases = {
        {"begin_end", [](KCGraphicStreamWriter&) {},
         {"BeginStream golden 0,0,400,300 @0,0", "EndStream"}},
        {"frame_image",
         [](KCGraphicStreamWriter& w) {
             KCStGSFrameStructWriter frame(w, 0, 100, 50, 300);
             w.WriteImageAt(5, {10, 20}, 0);
         },
         {"BeginStream golden 0,0,400,300 @0,0", "BeginFrame 100,0,200,50 @100,0",
          "DrawImage 5 dst 10,20,0,0 vis 0,0,0,0 alpha -1 thr -1 flags 0 @100,0", "EndFrame", "EndStream"}},
        {"images",
         [](KCGraphicStreamWriter& w) {
             w.WriteImage(3, 1);
             w.WriteImageInRect(4, R(1, 2, 31, 42), 0);
             w.WriteImageInRectClipped(6, R(0, 0, 100, 100), R(10, 20, 30, 40), 1);
             w.WriteImageAtClipped(7, {5, 6}, R(1, 2, 3, 4), 0);
             w.WriteImage(kGSNoImage, 0);
             w.WriteImageInRect(kGSNoImage, R(1, 2, 3, 4), 0);
         },
         {"BeginStream golden 0,0,400,300 @0,0",
          "DrawImage 3 dst 0,0,0,0 vis 0,0,0,0 alpha -1 thr -1 flags 1 @0,0",
          "DrawImage 4 dst 2,1,40,30 vis 0,0,0,0 alpha -1 thr -1 flags 0 @0,0",
          "DrawImage 6 dst 0,0,100,100 vis 20,10,20,20 alpha -1 thr -1 flags 1 @0,0",
          "DrawImage 7 dst 5,6,0,0 vis 2,1,2,2 alpha -1 thr -1 flags 0 @0,0", "EndStream"}},
        {"images_by_name",
         [](KCGraphicStreamWriter& w) {
             w.WriteImageByName("a.png");
             w.WriteImageByNameAt("knob/b.png", {3, 4});
             w.WriteImageByNameInRect("c.webp", R(0, 0, 10, 20));
             w.WriteImageByNameAtClipped("d.png", {1, 1}, R(0, 0, 5, 5));
             w.WriteImageByNameInRectClipped("e.png", R(0, 0, 8, 8), R(1, 1, 4, 4));
         },
         {"BeginStream golden 0,0,400,300 @0,0", "DataHere Text char 5 'a.png'",
          "DrawImage -100 dst 0,0,0,0 vis 0,0,0,0 alpha -1 thr -1 flags 0 name 'a.png' @0,0",
          "DataHere Text char 10 'knob/b.png'",
          "DrawImage -100 dst 3,4,0,0 vis 0,0,0,0 alpha -1 thr -1 flags 0 name 'knob/b.png' @0,0",
          "DataHere Text char 6 'c.webp'",
          "DrawImage -100 dst 0,0,20,10 vis 0,0,0,0 alpha -1 thr -1 flags 0 name 'c.webp' @0,0",
          "DataHere Text char 5 'd.png'",
          "DrawImage -100 dst 1,1,0,0 vis 0,0,5,5 alpha -1 thr -1 flags 0 name 'd.png' @0,0",
          "DataHere Text char 5 'e.png'",
          "DrawImage -100 dst 0,0,8,8 vis 1,1,3,3 alpha -1 thr -1 flags 0 name 'e.png' @0,0", "EndStream"}},
        {"images_through_rects",
         [](KCGraphicStreamWriter& w) {
             const KURect<short> one[] = {R(0, 0, 10, 10)};
             const KURect<short> two[] = {R(0, 0, 10, 10), R(20, 30, 40, 60)};
             w.WriteImageThroughRects(9, {3, 4}, {}, 1);
             w.WriteImageThroughRects(9, {3, 4}, one, 1);
             w.WriteImageThroughRects(9, {3, 4}, two, 1);
         },
         {"BeginStream golden 0,0,400,300 @0,0",
          "DrawImage 9 dst 3,4,0,0 vis 0,0,0,0 alpha -1 thr -1 flags 0 @0,0",
          "DrawImage 9 dst 3,4,0,0 vis 0,0,10,10 alpha -1 thr -1 flags 0 @0,0",
          "DataHere Clip Rectangles Rect 2 [0,0,10,10][30,20,30,20]",
          "DrawImageMultipleClips 9 dst 3,4,0,0 alpha -1 thr -1 flags 1 clips [0,0,10,10][30,20,30,20] @0,0",
          "EndStream"}},
        {"legacy_images",
         [](KCGraphicStreamWriter& w) {
             const GSLegacyImageRecord d{{eGSDrawImageLegacyD, 28}, 11, 1, 2, 3, 4};
             const GSLegacyImageRecord c{{eGSDrawImageLegacyC, 28}, 12, 5, 6, 7, 8};
             const GSLegacyImageRecord s{{eGSDrawImageLegacyS, 28}, 13, 9, 10, 11, 12};
             w.WriteRecord28(&d).WriteRecord28(&c).WriteRecord28(&s);
             const GSDrawImageRecord shortImage{{eGSDrawImage, 52}, 14, 1, 2, 0, 0, 0, 0, 0, 0, -1, -1, 0};
             w.Append(&shortImage, 52);
             const GSDrawImageMultipleClipsRecord shortClips{{eGSDrawImageMultipleClips, 36}, 15, 1, 2, 3, 4,
                                                             200, 100, 0};
             w.Append(&shortClips, 36);
         },
         {"BeginStream golden 0,0,400,300 @0,0",
          "DrawImage 11 dst 1,2,0,0 vis 0,0,0,0 alpha -1 thr -1 flags 0 @0,0",
          "DrawImage 12 dst 5,6,0,0 vis 5,6,7,8 alpha -1 thr -1 flags 0 @0,0",
          "DrawImage 13 dst 9,10,11,12 vis 0,0,0,0 alpha -1 thr -1 flags 0 @0,0",
          "DrawImage 14 dst 1,2,0,0 vis 0,0,0,0 alpha -1 thr -1 flags 0 @0,0",
          "DrawImageMultipleClips 15 dst 1,2,3,4 alpha 200 thr 100 flags 0 clips none @0,0", "EndStream"}},
        {"rotate_and_callback",
         [](KCGraphicStreamWriter& w) {
             const GSRotateFrameRecord rotate{{eGSRotateFrame, 20}, -30, 15, 25};
             const GSCallbackRecord callback{{eGSDrawCallback, 24}, 0x0102030405060708ull, 0xA0B0C0D0E0F00010ull};
             w.WriteRecord20(&rotate).WriteRecord24(&callback);
         },
         {"BeginStream golden 0,0,400,300 @0,0", "RotateFrame -30 about 15,25",
          "Callback 102030405060708 data a0b0c0d0e0f00010", "EndStream"}},
        {"text",
         [](KCGraphicStreamWriter& w) {
             w.WriteFont("Arial", 14, 0xFF0000FF, 1);
             w.WriteText("Gain", 0x1122334455667788ull, eGSAlignHCenter, eGSAlignVCenter);
             w.WriteTextRecord(0x99, eGSAlignRight, eGSAlignBottom);
             w.WriteFont("A font name that is longer than thirty-one characters", 9, kGSDefaultColor, 2);
             w.WriteText("", 7, eGSAlignLeft, eGSAlignTop);
         },
         {"BeginStream golden 0,0,400,300 @0,0", "DataHere Text char 4 'Gain'",
          "DrawText 1122334455667788 HCenter VCenter 'Gain' font Arial 14 ff0000ff 1 box 400x300 @0,0",
          "DrawText 99 Right Bottom 'Gain' font Arial 14 ff0000ff 1 box 400x300 @0,0", "DataHere Text char 0 -",
          "DrawText 7 Left Top - font A font name that is longer than 9 ff000000 2 box 400x300 @0,0", "EndStream"}},
        {"oval",
         [](KCGraphicStreamWriter& w) {
             const GSDrawOvalRecord oval{{eGSDrawOval, 48}, 360.0f, 0.0f, 1.5f, 0.0f, 1, 2, 30, 40, 32, 0xFF00FF00};
             w.WriteRecord48(&oval);
         },
         {"BeginStream golden 0,0,400,300 @0,0",
          "DrawOval sweep 360 start 0 thick 1.5 rot 0 box 1,2,30,40 segments 32 color ff00ff00 @0,0", "EndStream"}},
        {"shapes",
         [](KCGraphicStreamWriter& w) {
             w.WriteFillRect(0xFF112233, R(1, 2, 11, 22), false);
             w.WriteFillRectF(0x80FFFFFF, KURect<float>(0.5f, 1.5f, 10.25f, 20.75f), true);
             w.WriteFrameRect(kGSDefaultColor, R(0, 0, 5, 5), 2.0f, 0xF0F0);
             w.WriteFrameRectF(kGSDefaultColor, KURect<float>(0.5f, 0.5f, 4.5f, 4.5f), 1.5f, 0xFFFF, 0);
             w.WriteInvertRect(R(3, 4, 13, 14));
         },
         {"BeginStream golden 0,0,400,300 @0,0", "DataHere Point2D int16 8 2,1,22,1,22,11,2,11",
          "DrawVertices Polygon width 1 stipple ffff flags 1 color ff112233 offset 0 scale 1,1 int16 "
          "2,1,22,1,22,11,2,11 @0,0",
          "DataHere Point2D float 8 1.5,0.5,20.75,0.5,20.75,10.25,1.5,10.25",
          "DrawVertices Polygon width 1 stipple ffff flags 0 color 80ffffff offset 0 scale 1,1 float "
          "1.5,0.5,20.75,0.5,20.75,10.25,1.5,10.25 @0,0",
          "DataHere Point2D int16 10 0,0,5,0,5,5,0,5,0,0",
          "DrawVertices LineStrip width 2 stipple f0f0 flags 1 color ff000000 offset 0 scale 1,1 int16 "
          "0,0,5,0,5,5,0,5,0,0 @0,0",
          "DataHere Point2D float 10 0.5,0.5,4.5,0.5,4.5,4.5,0.5,4.5,0.5,0.5",
          "DrawVertices LineStrip width 1.5 stipple ffff flags 0 color ff000000 offset 0 scale 1,1 float "
          "0.5,0.5,4.5,0.5,4.5,4.5,0.5,4.5,0.5,0.5 @0,0",
          "DataHere Point2D int16 8 4,3,14,3,14,13,4,13",
          "DrawVertices Polygon width 1 stipple ffff flags 5 color ffffffff offset 0 scale 1,1 int16 "
          "4,3,14,3,14,13,4,13 @0,0",
          "EndStream"}},
        {"lines",
         [](KCGraphicStreamWriter& w) {
             w.WriteRadialLine(kGSDefaultColor, 0, R(0, 0, 20, 20), 1.0f, true, 0xFFFF);
             w.WriteRadialLine(kGSDefaultColor, 45, R(0, 0, 20, 20), 1.0f, false, 0xFFFF);
             w.WriteRadialLine(0xFF0000FF, 225, R(0, 0, 20, 20), 2.0f, true, 0x0F0F);
             w.WriteRadialLine(kGSDefaultColor, 45, R(-20, -20, 0, 0), 1.0f, true, 0xFFFF);
             w.WriteLine(0xFF0000FF, {1, 2}, {30, 40}, 2.5f, false, 0x00FF);
         },
         {"BeginStream golden 0,0,400,300 @0,0", "DataHere Point2D int16 4 10,10,10,0",
          "DrawVertices LineStrip width 1 stipple ffff flags 0 color ff000000 offset 0 scale 1,1 int16 "
          "10,10,10,0 @0,0",
          "DataHere Point2D int16 4 10,10,17,2",
          "DrawVertices LineStrip width 1 stipple ffff flags 1 color ff000000 offset 0 scale 1,1 int16 "
          "10,10,17,2 @0,0",
          "DataHere Point2D int16 4 10,10,2,17",
          "DrawVertices LineStrip width 2 stipple 0f0f flags 0 color ff0000ff offset 0 scale 1,1 int16 "
          "10,10,2,17 @0,0",
          // truncated towards zero: -2.93 gives -2 and -17.07 gives -17
          "DataHere Point2D int16 4 -10,-10,-2,-17",
          "DrawVertices LineStrip width 1 stipple ffff flags 0 color ff000000 offset 0 scale 1,1 int16 "
          "-10,-10,-2,-17 @0,0",
          "DataHere Point2D int16 4 1,2,30,40",
          "DrawVertices LineStrip width 2.5 stipple 00ff flags 1 color ff0000ff offset 0 scale 1,1 int16 "
          "1,2,30,40 @0,0",
          "EndStream"}},
        {"clips",
         [](KCGraphicStreamWriter& w) {
             const KURect<short> rects[] = {R(10, 20, 30, 60), R(0, 0, 5, 5)};
             w.WriteClipRect(R(5, 6, 25, 46));
             w.WriteClipRects(rects, {5, 2});
             w.WriteClipRects({}, {5, 2});
             const int16_t points[] = {0, 0, 10, 0, 10, 10};
             w.WritePoints(eGSTagPoint2D, points, 3);
             const GSVerticesRecord clip{{eGSClipVertices, 48}, eGSPolygon, 1.0f, 0xFFFF, 0, 0, 0, 0, 0,
                                         1.0f, 1.0f, 1.0f};
             w.WriteRecord48(&clip);
         },
         {"BeginStream golden 0,0,400,300 @0,0", "ClipRect 6,5,40,20 @0,0",
          "DataHere Clip Rectangles Rect 2 [15,8,40,20][-5,-2,5,5]",
          "ClipMultipleRects [15,8,40,20][-5,-2,5,5] @0,0", "DataHere Point2D int16 6 0,0,10,0,10,10",
          "ClipVertices Polygon width 1 stipple ffff flags 0 color 00000000 offset 0 scale 1,1 int16 "
          "0,0,10,0,10,10 @0,0",
          "EndStream"}},
        {"data_blocks",
         [](KCGraphicStreamWriter& w) {
             w.WriteRemark("not written");
             w.WriteMetaData("not written");
             w.SetWriteRemarks(true);
             w.SetWriteMetaData(true);
             w.WriteRemark("note");
             w.WriteMetaData("v=1");
             const uint8_t colors[] = {1, 2, 3, 4, 5, 6, 7, 8};
             const float floats[] = {0.5f, 1.5f};
             const int32_t id[] = {-7};
             const int8_t small[] = {-1, 2, -3};
             w.WriteData(eGSTagRGBAColor, colors, 8);
             w.WriteData(eGSTagPoint2D, floats, 2);
             w.WriteDataInline(eGSTagResID, id, 1);
             w.WriteData(eGSTagPoint3D, small, 3);
             w.WriteDataBlock(eGSTagText, 0x12345678, colors, 3);
             w.WriteData("hello");
             struct {
                 GSDataBlock head;
                 char data[3];
             } __attribute__((packed)) prepared{{{eGSDataHere, 32}, eGSTypeChar, eGSTagMetaData, 3, 0}, {'x', 'y', 'z'}};
             w.WriteDataBlockCopy(prepared.head);
             w.WriteEndRecord(eGSIgnoreCommand);
             const uint32_t unknown[3] = {0x12345678, 12, 0};
             w.Append(unknown, sizeof unknown);
             const GSVerticesRecord points{{eGSDrawVertices, 48}, eGSPoints, 3.0f, 0xFFFF, 0, eGSColorsInData, 0, 0,
                                           0, 1.0f, 1.0f, 1.0f};
             w.WriteRecord48(&points);
             w.SetPointerThreshold(8);
             w.WriteData(eGSTagPoint2D, kPointerPoints, 4);
             w.WriteDataPointer(kPointerText);
             const GSVerticesRecord quads{{eGSDrawVertices, 48}, eGSPointsQ, 1.0f, 0xFFFF, 0, 0, 0, 0, 0,
                                          1.0f, 1.0f, 1.0f};
             w.WriteRecord48(&quads);
         },
         {"BeginStream golden 0,0,400,300 @0,0", "DataHere Remark char 4 'note'", "DataHere MetaData char 3 'v=1'",
          "DataHere RGBAColor uint8 8 1,2,3,4,5,6,7,8", "DataHere Point2D float 2 0.5,1.5",
          "DataHere ResID int32 1 -7", "DataHere Point3D int8 3 -1,2,-3",
          "DataHere Text Unknown GraphicStreamCommand \x12" "4Vx 3 -", "DataHere Text char 5 'hello'",
          "DataHere MetaData char 3 'xyz'", "Ignore", "Unknown \x12" "4Vx",
          "DrawVertices Unknown GraphicStreamCommand pnts width 3 stipple ffff flags 2 color 00000000 offset 0 "
          "scale 1,1 float 0.5,1.5 colors 1,2,3,4,5,6,7,8 @0,0",
          "DataPtr Point2D int16 4 -", "DataPtr Text char 8 -",
          "DrawVertices Unknown GraphicStreamCommand pnsq width 1 stipple ffff flags 0 color 00000000 offset 0 "
          "scale 1,1 int16 - @0,0",
          "EndStream"}},
        {"nested",
         [](KCGraphicStreamWriter& w) {
             {
                 KCStGSFrameStructWriter empty(w, 0, 0, 10, 10);  // leaves no trace
             }
             {
                 KCStGSFrameStructWriter frame(w, 0, 20, 100, 120);
                 w.WriteFont("Verdana", 10, kGSDefaultColor, 0);
                 w.WriteTextBlock(eGSTagText, "outer");
                 {
                     KCStGSStreamStructWriter inner(w, GSMakeBeginStream(10, 5, 50, 50, "inner"));
                     w.WriteTextRecord(1, eGSAlignLeft, eGSAlignTop);
                     GSBeginStreamRecord unterminated = GSMakeBeginStream(1, 1, 2, 2, "");
                     std::memset(unterminated.name, 'N', sizeof unterminated.name);
                     w.WriteRecord112(&unterminated).WriteEndRecord(eGSEndStream);
                 }
                 w.WriteTextRecord(2, eGSAlignLeft, eGSAlignTop);
             }
             w.WriteTextRecord(3, eGSAlignLeft, eGSAlignTop);
         },
         {"BeginStream golden 0,0,400,300 @0,0", "BeginFrame 20,0,100,100 @20,0", "DataHere Text char 5 'outer'",
          "BeginStream inner 10,5,50,50 @30,5",
          "DrawText 1 Left Top 'outer' font Verdana 10 ff000000 0 box 50x50 @30,5",
          "BeginStream " + std::string(63, 'N') + " 1,1,2,2 @31,6", "EndStream", "EndStream",
          "DrawText 2 Left Top 'outer' font Verdana 10 ff000000 0 box 100x100 @20,0", "EndFrame",
          "DrawText 3 Left Top none font Tahoma 12 ff000000 0 box 400x300 @0,0", "EndStream"}},
    };
    return cases;
}

TEST(KCGraphicStreamWriter, WritesTheGoldenStreams) {
    for (const GoldenCase& c : GoldenCases()) {
        SCOPED_TRACE(c.name);
        const Bytes golden = ReadGolden(c.name);
        ASSERT_FALSE(golden.empty()) << "no golden stream: run the tests through ctest";
        Utils::KCStMemObj memory;
        KCGraphicStreamWriter writer(&memory);
        {
            KCStGSStreamStructWriter stream(writer, GSMakeBeginStream(0, 0, 400, 300, "golden"));
            c.write(writer);
        }
        Bytes written = Output(memory);
        const std::vector<uint64_t> addresses = BlankAddresses(written);
        EXPECT_EQ(written, golden);
        if (std::string(c.name) == "data_blocks") {
            const std::vector<uint64_t> expected = {reinterpret_cast<uintptr_t>(kPointerPoints),
                                                    reinterpret_cast<uintptr_t>(kPointerText)};
            EXPECT_EQ(addresses, expected);
        }
    }
}

TEST(KCGraphicStreamEngineBase, WalksTheGoldenStreams) {
    for (const GoldenCase& c : GoldenCases()) {
        SCOPED_TRACE(c.name);
        const Bytes golden = ReadGolden(c.name);
        ASSERT_FALSE(golden.empty()) << "no golden stream: run the tests through ctest";
        RecordingEngine engine;
        ASSERT_EQ(engine.Walk(golden.data(), golden.size()), 0);
        EXPECT_EQ(engine.Lines(), c.calls);
        EXPECT_EQ(engine.GetStateDepth(), 0u);
    }
}

// ---- the writers' own rules -------------------------------------------------------------------

TEST(KCGraphicStreamWriter, PointerThresholdChoosesTheForm) {
    std::vector<float> values(100, 1.0f);
    struct Case {
        uint64_t threshold;
        uint32_t code;
        int32_t length;
    } cases[] = {{0, eGSDataHere, 428}, {64, eGSDataPtr, 28}, {400, eGSDataPtr, 28}, {401, eGSDataHere, 428}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        Utils::KCStMemObj memory;
        KCGraphicStreamWriter writer(&memory);
        writer.SetPointerThreshold(c.threshold).WriteData(eGSTagPoint2D, values.data(), 100);
        ASSERT_EQ(memory.GetPtrSize(), static_cast<uint64_t>(c.length));
        const GSDataBlock& block = *static_cast<const GSDataBlock*>(memory.GetPtr());
        EXPECT_EQ(block.header.code, c.code);
        EXPECT_EQ(block.header.length, c.length);
        EXPECT_EQ(block.count, 100);
        EXPECT_EQ(std::memcmp(GSDataBlockData(block), values.data(), 400), 0);
    }
}

TEST(KCGraphicStreamWriter, FrameScopes) {
    Utils::KCStMemObj memory;
    KCGraphicStreamWriter writer(&memory);
    writer.WriteEndRecord(eGSIgnoreCommand);
    const Bytes before = Output(memory);
    {
        KCStGSFrameStructWriter outer(writer, 0, 0, 100, 100);
        KCStGSFrameStructWriter inner(writer, GSMakeBeginFrame(1, 2, 3, 4));
    }
    EXPECT_EQ(Output(memory), before) << "empty frames, nested too, leave no trace";
    EXPECT_EQ(writer.GetFrameCount(), 1u);
    EXPECT_EQ(writer.GetFrameBytes(), 32u);

    {
        KCStGSFrameStructWriter frame(writer, 5, 6, 7, 8);
        writer.WriteImage(1, 0);
    }
    EXPECT_EQ(memory.GetPtrSize(), before.size() + 32 + 56 + 8);
    GSRecordHeader last;
    std::memcpy(&last, static_cast<const uint8_t*>(memory.GetPtr()) + memory.GetPtrSize() - 8, 8);
    EXPECT_EQ(last.code, eGSEndFrame);

    {
        KCStGSFrameStructWriter frame(writer, 0, 0, 1, 1);
        frame.EndNow();
    }
    {
        KCStGSStreamStructWriter stream(writer, GSDefaultBeginStream());
        stream.EndNow(eGSEndStream);
    }
    EXPECT_EQ(memory.GetPtrSize(), before.size() + 96 + 40 + 120);
}

TEST(KCGraphicStreamWriter, DataBlockSizes) {
    struct Case {
        const char* name;
        std::function<void(KCGraphicStreamWriter&)> write;
        std::vector<int32_t> lengths;  // of the records written
    };
    const int16_t three[] = {1, 2, 3};
    const int8_t five[] = {1, 2, 3, 4, 5};
    const Case cases[] = {
        {"five characters", [](KCGraphicStreamWriter& w) { w.WriteData("abcde"); }, {36}},
        {"int16 x 3 pads to 8", [&](KCGraphicStreamWriter& w) { w.WriteDataInline(eGSTagPoint2D, three, 3); }, {36}},
        {"int8 x 5 pads to 8", [&](KCGraphicStreamWriter& w) { w.WriteData(eGSTagPoint3D, five, 5); }, {36}},
        {"by pointer", [&](KCGraphicStreamWriter& w) { w.WriteDataPointer(eGSTagPoint2D, three, 3); }, {28}},
        {"negative count", [&](KCGraphicStreamWriter& w) { w.WriteDataInline(eGSTagPoint2D, three, -3); }, {28}},
        {"three-character text", [](KCGraphicStreamWriter& w) { w.WriteText("abc", 1, 0, 0); }, {32, 24}},
        {"no clip rectangles", [](KCGraphicStreamWriter& w) { w.WriteClipRects({}, {0, 0}); }, {}},
        {"remark switched off", [](KCGraphicStreamWriter& w) { w.WriteRemark("x"); }, {}},
        {"one rectangle", [](KCGraphicStreamWriter& w) {
             const KURect<short> r[] = {R(0, 0, 1, 1)};
             w.WriteImageThroughRects(1, {0, 0}, r, 0);
         }, {56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Utils::KCStMemObj memory;
        KCGraphicStreamWriter writer(&memory);
        c.write(writer);
        std::vector<int32_t> lengths;
        for (size_t at = 0; at + 8 <= memory.GetPtrSize();) {
            GSRecordHeader h;
            std::memcpy(&h, static_cast<const uint8_t*>(memory.GetPtr()) + at, 8);
            lengths.push_back(h.length);
            at += static_cast<size_t>(h.length);
        }
        EXPECT_EQ(lengths, c.lengths);
        int64_t total = 0;
        for (int32_t n : lengths) total += n;
        EXPECT_EQ(static_cast<int64_t>(memory.GetPtrSize()), total);
    }
}

TEST(KCGraphicStreamWriter, WithoutOutputWritesNothingAndOwnedOutputWorks) {
    KCGraphicStreamWriter none(nullptr);
    none.WriteData("abc").WriteImage(1, 0).Reset();
    { KCStGSFrameStructWriter frame(none, 0, 0, 1, 1); }
    EXPECT_EQ(none.GetOutput(), nullptr);

    KCGraphicStreamWriterWithMemory owned;
    owned.WriteFont("Tahoma", 12, kGSDefaultColor, 0);
    EXPECT_EQ(owned.Memory().GetPtrSize(), 52u);
    EXPECT_EQ(owned.GetOutput(), &owned.Memory());
    owned.Reset();
    EXPECT_EQ(owned.Memory().GetPtrSize(), 0u);
}

}  // namespace
}  // namespace kvgstest
