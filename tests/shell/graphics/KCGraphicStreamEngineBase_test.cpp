// tests/shell/graphics/KCGraphicStreamEngineBase_test.cpp: the walk: its results, malformed
// streams, states and data blocks, containers per resources base URL, frame skipping and the
// scratch buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "shell/graphics/KCGraphicStreamWriter.h"
#include "tests/shell/graphics/RecordingEngine.h"
#include "tests/shell/resources/ResourcesTestSupport.h"

namespace kvgstest {
namespace {

/// Raw stream bytes, for streams that no writer would produce.
struct Raw {
    std::vector<uint8_t> bytes;
    Raw& U32(uint32_t v) { return Put(&v, 4); }
    Raw& I32(int32_t v) { return Put(&v, 4); }
    Raw& Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); return *this; }
    Raw& Put(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
    template <typename R>
    Raw& Rec(const R& r) { return Put(&r, sizeof r); }
    Raw& Begin(const char* name = "s") { return Rec(GSMakeBeginStream(0, 0, 100, 100, name)); }
    Raw& Header(uint32_t code, int32_t length) { return U32(code).I32(length); }
    Raw& End(uint32_t code = eGSEndStream) { return Header(code, 8); }
    Raw& Block(uint32_t code, int32_t length, uint32_t type, uint32_t tag, int32_t count) {
        return Header(code, length).U32(type).U32(tag).I32(count).Zeros(8);
    }
};

int Walk(RecordingEngine& engine, const Raw& raw) { return engine.Walk(raw.bytes.data(), raw.bytes.size()); }

TEST(KCGraphicStreamEngineBase, SmallestStream) {
    RecordingEngine engine;
    EXPECT_EQ(engine.GetCurrentState(), nullptr);
    const Raw raw = Raw().Begin("first").End().Header(0, 0);  // a broken record after the end is not read
    EXPECT_EQ(Walk(engine, raw), 0);
    EXPECT_EQ(engine.GetRecordsWalked(), 2u);
    EXPECT_EQ(engine.GetCurrentRecordOffset(), 112u);
    EXPECT_STREQ(engine.GetFirstStreamName().c_str(), "first");
    EXPECT_EQ(engine.GetWalkCount(), 1u);
    EXPECT_EQ(engine.GetCurrentState(), nullptr);

    engine.endStreamResult = 7;  // the closing EndStream's result is the walk's
    EXPECT_EQ(Walk(engine, raw), 7);
    EXPECT_EQ(engine.GetWalkCount(), 2u);
}

TEST(KCGraphicStreamEngineBase, ResultIsTheLastHandlersAndDoesNotStopTheWalk) {
    RecordingEngine engine;
    engine.describeData = false;
    Utils::KCStMemObj m;
    KCGraphicStreamWriter w(&m);
    {
        KCStGSStreamStructWriter s(w, GSMakeBeginStream(0, 0, 1, 1, "r"));
        w.WriteImage(1, 0).WriteImage(2, 0);
        w.WriteEndRecord(eGSIgnoreCommand);  // ignored and unknown records yield no result
        w.WriteEndRecord(0x11111111);
    }
    engine.hook = [](uint32_t code) { return code == eGSDrawImage ? -3501 : (code == eGSEndStream ? -3501 : 0); };
    EXPECT_EQ(engine.Walk(m.GetPtr(), m.GetPtrSize()), -3501);
    EXPECT_EQ(engine.calls.size(), 4u) << "both images drawn";
    engine.hook = [](uint32_t code) { return code == eGSDrawImage ? -3501 : 0; };
    EXPECT_EQ(engine.Walk(m.GetPtr(), m.GetPtrSize()), 0) << "EndStream came last";
}

TEST(KCGraphicStreamEngineBase, MalformedStreams) {
    const GSDrawTextRecord text{{eGSDrawText, 24}, 1, 0, 0};
    const GSDrawImageRecord image{{eGSDrawImage, 52}, 1, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, 0};
    struct Case {
        const char* name;
        Raw raw;
        int code;
    };
    std::vector<Case> cases = {
        {"no bytes", Raw(), -8},
        {"less than a header", Raw().U32(eGSBeginStream), -8},
        {"first record is not BeginStream", Raw().End(), -8},
        {"BeginFrame before any BeginStream", Raw().Rec(GSMakeBeginFrame(0, 0, 1, 1)).End(eGSEndFrame), -8},
        {"length 0", Raw().Begin().Header(0x12345678, 0).End(), -8},
        {"negative length", Raw().Begin().Header(0x12345678, -8).End(), -8},
        {"length past the end", Raw().Begin().Header(0x12345678, 4000).End(), -8},
        {"BeginStream below its layout", Raw().Header(eGSBeginStream, 100).Zeros(92).End(), -8},
        {"DrawText below its layout", Raw().Begin().Header(eGSDrawText, 16).Zeros(8).End(), -8},
        {"DrawImage of 48 bytes", Raw().Begin().Header(eGSDrawImage, 48).Zeros(40).End(), -8},
        {"DrawImageMultipleClips of 32 bytes", Raw().Begin().Header(eGSDrawImageMultipleClips, 32).Zeros(24).End(), -8},
        {"font below its layout", Raw().Begin().Header(eGSFont, 40).Zeros(32).End(), -8},
        {"data block below its head", Raw().Begin().Header(eGSDataPtr, 24).Zeros(16).End(), -8},
        {"negative count", Raw().Begin().Block(eGSDataHere, 28, eGSTypeChar, eGSTagText, -1).End(), -8},
        {"negative count by pointer", Raw().Begin().Block(eGSDataPtr, 28, eGSTypeChar, eGSTagText, -5).End(), -8},
        {"more data than length", Raw().Begin().Block(eGSDataHere, 32, eGSTypeChar, eGSTagText, 5).Zeros(4).End(), -8},
        {"count x size overflows 32 bits",
         Raw().Begin().Block(eGSDataHere, 28, eGSTypeRect, eGSTagClipRects, 0x7FFFFFFF).End(), -8},
        {"stream cut before its EndStream", Raw().Begin().Rec(text), -8},
        {"cut inside a record header", Raw().Begin().Rec(text).U32(eGSEndStream), -8},
        {"frame left open", Raw().Begin().Rec(GSMakeBeginFrame(0, 0, 1, 1)).End(), -8},
        {"illegal record", Raw().Begin().End(eGSIllegalCommand).End(), -20010},
        {"illegal record of any length", Raw().Begin().Header(eGSIllegalCommand, 20).Zeros(12).End(), -20010},
        // accepted
        {"unknown record of 12 bytes", Raw().Begin().Header(0x12345678, 12).U32(0xFFFFFFFF).End(), 0},
        {"ignored record of 8 bytes", Raw().Begin().End(eGSIgnoreCommand).End(), 0},
        {"DrawImage of 52 bytes", Raw().Begin().Put(&image, 52).End(), 0},
        {"longer record than its layout", Raw().Begin().Header(eGSClipRect, 32).Zeros(24).End(), 0},
        {"a data block of unknown type holds no data", Raw().Begin().Block(eGSDataHere, 28, 0x1234, eGSTagText, 99).End(), 0},
        {"empty text block", Raw().Begin().Block(eGSDataHere, 28, eGSTypeChar, eGSTagText, 0).Rec(text).End(), 0},
    };
    {
        Raw deep;  // deeper than the limit
        deep.Begin();
        for (size_t i = 0; i < KCGraphicStreamEngineBase::kMaxStateDepth; ++i) deep.Rec(GSMakeBeginFrame(1, 1, 1, 1));
        cases.push_back({"states deeper than the limit", deep, -8});
        Raw atLimit;
        atLimit.Begin();
        for (size_t i = 1; i < KCGraphicStreamEngineBase::kMaxStateDepth; ++i) atLimit.Rec(GSMakeBeginFrame(1, 1, 1, 1));
        for (size_t i = 1; i < KCGraphicStreamEngineBase::kMaxStateDepth; ++i) atLimit.End(eGSEndFrame);
        atLimit.End();
        cases.push_back({"states at the limit", atLimit, 0});
    }
    const Raw good = Raw().Begin("good").Block(eGSDataHere, 32, eGSTypeChar, eGSTagText, 2).Put("ok\0", 4).Rec(text).End();
    RecordingEngine engine;
    engine.describeData = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.calls.clear();
        EXPECT_EQ(Walk(engine, c.raw), c.code);
        EXPECT_EQ(engine.GetStateDepth(), 0u) << "a failed walk leaves no states behind";
        if (c.code == -20010) {
            ASSERT_FALSE(engine.calls.empty());
            EXPECT_EQ(engine.calls.back().code, static_cast<uint32_t>(eGSIllegalCommand));
        }
        // The next walk starts afresh and sees none of the failed walk's blocks.
        engine.calls.clear();
        ASSERT_EQ(Walk(engine, good), 0);
        ASSERT_EQ(engine.calls.size(), 3u);
        ASSERT_EQ(BlockText(engine.calls[1].block), "'ok'");
    }
}

TEST(KCGraphicStreamEngineBase, HandlerErrorsEndTheWalk) {
    struct Case {
        const char* name;
        std::function<int(uint32_t)> hook;
        int code;
    } cases[] = {
        {"int thrown", [](uint32_t code) -> int { if (code == eGSBeginFrame) throw -3502; return 0; }, -3502},
        {"allocation failure", [](uint32_t code) -> int { if (code == eGSBeginFrame) throw std::bad_alloc(); return 0; },
         -4009},
        {"other exception", [](uint32_t code) -> int { if (code == eGSBeginFrame) throw std::runtime_error("x"); return 0; },
         -4},
    };
    const Raw raw = Raw().Begin().Rec(GSMakeBeginFrame(1, 1, 1, 1)).End(eGSEndFrame).End();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingEngine engine;
        engine.hook = c.hook;
        EXPECT_EQ(Walk(engine, raw), c.code);
        EXPECT_EQ(engine.GetStateDepth(), 0u);
        EXPECT_EQ(engine.GetWalkTimer().AverageMicroSeconds(), 0.0) << "EndWalk is not called";
    }
}

TEST(KCGraphicStreamEngineBase, DataBlocksLiveWithTheirFrame) {
    Utils::KCStMemObj m;
    KCGraphicStreamWriter w(&m);
    {
        KCStGSStreamStructWriter s(w, GSMakeBeginStream(0, 0, 10, 10, "blocks"));
        {
            KCStGSFrameStructWriter a(w, 0, 0, 10, 10);
            w.WriteTextBlock(eGSTagText, "A");
            {
                KCStGSFrameStructWriter nested(w, 0, 0, 5, 5);
                w.WriteTextRecord(1, 0, 0);
                w.WriteTextBlock(eGSTagText, "B");
                w.WriteTextRecord(2, 0, 0);
            }
            w.WriteTextRecord(3, 0, 0);  // B is gone, A is back
        }
        {
            KCStGSFrameStructWriter sibling(w, 0, 0, 10, 10);
            w.WriteTextRecord(4, 0, 0);  // A was forgotten with its frame
            const int16_t p[] = {1, 2};
            w.WriteDataInline(eGSTagPoint2D, p, 2);
            w.WriteTextRecord(5, 0, 0);
        }
    }
    RecordingEngine engine;
    engine.describeData = false;
    ASSERT_EQ(engine.Walk(m.GetPtr(), m.GetPtrSize()), 0);
    std::vector<std::string> texts;
    for (const RecordedCall& c : engine.calls)
        if (c.code == eGSDrawText) texts.push_back(BlockText(c.block));
    EXPECT_EQ(texts, (std::vector<std::string>{"'A'", "'B'", "'A'", "none", "none"}));
}

TEST(KCGraphicStreamEngineBase, FindDataBlockAnyAndNewest) {
    struct Probe : RecordingEngine {
        std::vector<std::string> found;
        int DrawText(const GSDrawTextRecord&) override {
            for (uint32_t tag : {uint32_t(eGSTagText), uint32_t(eGSAny), uint32_t(eGSTagPoint2D)})
                found.push_back(BlockText(FindDataBlock(tag)));
            return 0;
        }
    } engine;
    Utils::KCStMemObj m;
    KCGraphicStreamWriter w(&m);
    {
        KCStGSStreamStructWriter s(w, GSDefaultBeginStream());
        w.WriteTextBlock(eGSTagText, "old").WriteTextBlock(eGSTagText, "new");
        const int8_t p[] = {1};
        w.WriteDataInline(eGSTagPoint3D, p, 1);
        w.WriteTextRecord(1, 0, 0);
    }
    ASSERT_EQ(engine.Walk(m.GetPtr(), m.GetPtrSize()), 0);
    EXPECT_EQ(engine.found, (std::vector<std::string>{"'new'", "1", "none"}));
}

TEST(KCGraphicStreamEngineBase, OriginsFontsAndStreamHeaders) {
    Utils::KCStMemObj m;
    KCGraphicStreamWriter w(&m);
    {
        KCStGSStreamStructWriter s(w, GSMakeBeginStream(3, 4, 100, 100, "outer"));
        KCStGSFrameStructWriter frame(w, 0, 20, 50, 70);  // x 20
        KCStGSStreamStructWriter nested(w, GSMakeBeginStream(10, 1, 10, 10, "nested"));
        w.WriteImage(1, 0);
    }
    RecordingEngine engine;
    ASSERT_EQ(engine.Walk(m.GetPtr(), m.GetPtrSize()), 0);
    EXPECT_EQ(engine.Lines().at(3), "DrawImage 1 dst 0,0,0,0 vis 0,0,0,0 alpha -1 thr -1 flags 0 @33,5");
    EXPECT_STREQ(engine.GetFirstStreamName().c_str(), "outer");
    EXPECT_STREQ(engine.GetLastStreamHeader().name, "nested");

    RecordingEngine fresh;  // before any walk: the built-in BeginStream and the default font
    EXPECT_EQ(fresh.GetLastStreamHeader().header.length, 112);
    EXPECT_EQ(fresh.GetLastStreamHeader().reserved2[0], 1);
    EXPECT_STREQ(fresh.GetDefaultFont().name, "Tahoma");
    EXPECT_EQ(fresh.GetDefaultFont().size, 12);
    EXPECT_EQ(fresh.GetDefaultFont().color, kGSDefaultColor);
    EXPECT_EQ(fresh.GetScale(), 1.0);
    EXPECT_EQ(fresh.NotSupported(), -25);
}

TEST(KCGraphicStreamEngineBase, ScratchBuffersAreReusedPerStream) {
    struct Probe : RecordingEngine {
        std::vector<const void*> seen;
        int DrawOval(const GSDrawOvalRecord&) override {
            seen.push_back(GetFloatBuffer(64));
            seen.push_back(GetFloatBuffer(64));
            seen.push_back(GetShortBuffer(64));
            EXPECT_EQ(GetFloatBuffer(0), nullptr);
            return 0;
        }
    } engine;
    Utils::KCStMemObj m;
    KCGraphicStreamWriter w(&m);
    const GSDrawOvalRecord oval{{eGSDrawOval, 48}, 360, 0, 1, 0, 0, 0, 10, 10, 64, kGSDefaultColor};
    {
        KCStGSStreamStructWriter s(w, GSDefaultBeginStream());
        w.WriteRecord48(&oval);
        KCStGSStreamStructWriter nested(w, GSDefaultBeginStream());  // frees the buffers for reuse
        w.WriteRecord48(&oval);
    }
    ASSERT_EQ(engine.Walk(m.GetPtr(), m.GetPtrSize()), 0);
    ASSERT_EQ(engine.Walk(m.GetPtr(), m.GetPtrSize()), 0);
    ASSERT_EQ(engine.seen.size(), 12u);
    EXPECT_NE(engine.seen[0], engine.seen[1]);
    EXPECT_NE(engine.seen[0], engine.seen[2]);
    for (size_t i = 3; i < 12; ++i) EXPECT_EQ(engine.seen[i], engine.seen[i % 3]) << i;
}

// ---- frame skipping --------------------------------------------------------------------------------

TEST(KCGraphicStreamEngineBase, WalkWithFrameSkip) {
    // Stream (hash 0), frame A (1) with image 1 and frame A1 (2) inside with image 2,
    // frame B (3) with image 3.
    Utils::KCStMemObj m;
    KCGraphicStreamWriter w(&m);
    {
        KCStGSStreamStructWriter s(w, GSDefaultBeginStream());
        {
            KCStGSFrameStructWriter a(w, 0, 0, 10, 10);
            w.WriteImage(1, 0);
            KCStGSFrameStructWriter a1(w, 0, 0, 5, 5);
            w.WriteImage(2, 0);
        }
        KCStGSFrameStructWriter b(w, 0, 0, 10, 10);
        w.WriteImage(3, 0);
    }
    struct Case {
        const char* name;
        std::vector<uint64_t> previous, current;
        std::vector<int> images;
    } cases[] = {
        {"all changed", {0, 1, 2, 3}, {9, 9, 9, 9}, {1, 2, 3}},
        {"frame A unchanged, with its child", {0, 1, 2, 3}, {9, 1, 9, 9}, {3}},
        {"only the child unchanged", {0, 1, 2, 3}, {9, 9, 2, 9}, {1, 3}},
        {"frame B unchanged", {0, 1, 2, 3}, {9, 9, 9, 3}, {1, 2}},
        {"stream unchanged: nothing drawn", {0, 1, 2, 3}, {0, 9, 9, 9}, {}},
        {"hashes run out: drawn", {0}, {9}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingEngine engine;
        EXPECT_EQ(engine.WalkWithFrameSkip(m.GetPtr(), m.GetPtrSize(), c.previous, c.current), 0);
        std::vector<int> images;
        for (const RecordedCall& call : engine.calls)
            if (call.code == eGSDrawImage) images.push_back(call.bytes[8]);
        EXPECT_EQ(images, c.images);
        EXPECT_EQ(engine.GetStateDepth(), 0u);
    }
}

// ---- containers per resources base URL --------------------------------------------------------------

class GraphicStreamContainers : public kvrestest::ResourcesTest {
protected:
    void SetUp() override {
        kvrestest::ResourcesTest::SetUp();
        one = kvrestest::WindowsPathOf(MakeBundle("One"));
        two = kvrestest::WindowsPathOf(MakeBundle("Two"));
    }
    // A stream that names the URLs in turn, drawing an image after each.
    static Utils::KCStMemObj Stream(const std::vector<std::string>& urls) {
        Utils::KCStMemObj m;
        KCGraphicStreamWriter w(&m);
        KCStGSStreamStructWriter s(w, GSDefaultBeginStream());
        for (const std::string& url : urls) {
            w.WriteTextBlock(eGSTagResourcesBaseURL, url);
            w.WriteImage(1, 0);
        }
        return m;
    }
    std::string one, two;
};

TEST_F(GraphicStreamContainers, OneContainerPerURLUntilAWalkNamesItNoMore) {
    RecordingEngine engine;
    Utils::KCStMemObj both = Stream({one, two, one});
    ASSERT_EQ(engine.Walk(both.GetPtr(), both.GetPtrSize()), 0);
    EXPECT_EQ(engine.containersMade, 2);
    ASSERT_EQ(engine.GetContainerCount(), 2u);
    KCStResContainerGraphicStream* first = engine.FindContainer(one);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetUseCount(), 2u);
    EXPECT_EQ(first->GetEngine(), &engine);
    ASSERT_EQ(engine.calls.size(), 5u);
    EXPECT_EQ(engine.calls[1].container, first);
    EXPECT_EQ(engine.calls[2].container, engine.FindContainer(two));
    EXPECT_EQ(engine.calls[3].container, first);

    Utils::KCStMemObj onlyOne = Stream({one});
    ASSERT_EQ(engine.Walk(onlyOne.GetPtr(), onlyOne.GetPtrSize()), 0);
    EXPECT_EQ(engine.containersMade, 2) << "the container of one is kept from walk to walk";
    EXPECT_EQ(engine.FindContainer(one), first);
    EXPECT_EQ(engine.FindContainer(two), nullptr) << "two was not named in the last walk";
    EXPECT_EQ(first->GetUseCount(), 1u);
}

TEST_F(GraphicStreamContainers, AURLThatCannotBeOpenedKeepsThePreviousContainer) {
    RecordingEngine engine;
    Utils::KCStMemObj stream = Stream({one, kvrestest::WindowsPathOf(root.DriveC() / "Missing.bundle")});
    ASSERT_EQ(engine.Walk(stream.GetPtr(), stream.GetPtrSize()), 0);
    EXPECT_EQ(engine.GetContainerCount(), 1u);
    ASSERT_EQ(engine.calls.size(), 4u);
    EXPECT_EQ(engine.calls[2].container, engine.FindContainer(one));

    RecordingEngine none;  // an engine whose containers cannot be made at all
    none.openContainers = false;
    ASSERT_EQ(none.Walk(stream.GetPtr(), stream.GetPtrSize()), 0);
    EXPECT_EQ(none.GetContainerCount(), 0u);
    EXPECT_EQ(none.calls[1].container, nullptr);

    // Called directly, the operation answers the container's error.
    Utils::KCStMemObj block;
    KCGraphicStreamWriter(&block).WriteTextBlock(eGSTagResourcesBaseURL,
                                                 kvrestest::WindowsPathOf(root.DriveC() / "Missing.bundle"));
    const GSDataBlock& missing = *static_cast<const GSDataBlock*>(block.GetPtr());
    EXPECT_LT(engine.SetResourcesBaseURL(missing), 0);
    EXPECT_EQ(none.SetResourcesBaseURL(missing), -4001);
    EXPECT_EQ(engine.GetContainerCount(), 1u);
}

}  // namespace
}  // namespace kvgstest
