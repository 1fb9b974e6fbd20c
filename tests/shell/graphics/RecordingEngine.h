// tests/shell/graphics/RecordingEngine.h: a graphic-stream engine that draws nothing and
// records every drawing call with its arguments, the data blocks it would draw from and the
// state it met; shared by the tests, the fuzz target and the benchmark.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/graphics/KCGraphicStreamEngineBase.h"
#include "shell/graphics/KCStResContainerGraphicStream.h"

namespace kvgstest {

using namespace kvKorvel;
using namespace kvKorvel::kvGS;

/// One recorded call: the record's bytes (a copy, since legacy images arrive as records
/// the engine built), the origin and font of the current state, and the blocks found.
struct RecordedCall {
    uint32_t code = 0;              // the record's code; eGSDataHere for OnDataBlock
    // Record copies at most 112 bytes and leaves the rest zero, so Describe's fixed-offset reads,
    // which reach byte 55 for DrawImage, stay inside the array even for a shorter record.
    uint8_t bytes[112] = {};        // the first bytes of the record
    // These state fields, the container and the name are filled only when GetCurrentState returns
    // a state; a call made before any stream is recorded with zeros and an empty name.
    int32_t originX = 0, originY = 0;
    GSFontRecord font{};
    int32_t frameWidth = 0, frameHeight = 0;
    // Only the pointer is kept, and Describe reads through it later, so the block must still exist
    // when Lines or Describe runs.
    const GSDataBlock* block = nullptr;   // text, pnt2 or rplc block found for the call
    const GSDataBlock* colors = nullptr;  // abgr block of DrawVertices with ColorsInData
    const void* container = nullptr;
    char stateName[64] = {};              // the name of the innermost stream
};

// Each drawing override copies its record with Record and returns what the hook gives, or 0
// without a hook; the data, remark, metadata, ignore and unknown handlers do the same unless
// describeData is off.
class RecordingEngine : public KCGraphicStreamEngineBase {
public:
    std::vector<RecordedCall> calls;
    // When false, those handlers return 0 without recording and without calling the hook;
    // IllegalCommand is recorded either way.
    bool describeData = true;         // OnDataBlock, Remark, MetaData, Ignore and Unknown are recorded too
    bool openContainers = true;       // false: CreateResContainer makes none (no file system)
    // Used only when Record yields 0, so a nonzero hook result wins over it.
    int endStreamResult = 0;          // what EndStream returns
    // A nonzero result goes back to the engine base as the call's result; by then the call is
    // already stored in calls.
    std::function<int(uint32_t)> hook;  // called for every drawing call; its result is returned

    int BeginStream(const GSBeginStreamRecord& r) override { return Record(r, sizeof r); }
    int EndStream(const GSEndRecord& r) override {
        const int result = Record(r, sizeof r);
        return result ? result : endStreamResult;
    }
    int BeginFrame(const GSFrameRecord& r) override { return Record(r, sizeof r); }
    int EndFrame(const GSEndRecord& r) override { return Record(r, sizeof r); }
    int RotateFrame(const GSRotateFrameRecord& r) override { return Record(r, sizeof r); }
    int CallDrawCallback(const GSCallbackRecord& r) override { return Record(r, sizeof r); }
    int DrawImage(const GSDrawImageRecord& r) override {
        // The text block is looked up only for images named by kGSImageByName; other images record
        // no block.
        return Record(r, sizeof r, r.id == kGSImageByName ? FindDataBlock(eGSTagText) : nullptr);
    }
    int DrawImageMultipleClips(const GSDrawImageMultipleClipsRecord& r) override {
        return Record(r, sizeof r, FindDataBlock(eGSTagClipRects));
    }
    int DrawText(const GSDrawTextRecord& r) override { return Record(r, sizeof r, FindDataBlock(eGSTagText)); }
    int DrawOval(const GSDrawOvalRecord& r) override { return Record(r, sizeof r); }
    int DrawVertices(const GSVerticesRecord& r) override { return RecordVertices(r); }
    int ClipVertices(const GSVerticesRecord& r) override { return RecordVertices(r); }
    int ClipRect(const GSClipRectRecord& r) override { return Record(r, sizeof r); }
    int ClipMultipleRects(const GSEndRecord& r) override { return Record(r, sizeof r, FindDataBlock(eGSTagClipRects)); }

    // The block is passed both as the record, so its header code becomes the call's code, and as
    // block, which Describe reads for eGSDataHere and eGSDataPtr.
    int OnDataBlock(const GSDataBlock& b) override { return describeData ? Record(b, sizeof b, &b) : 0; }
    int Remark(const GSDataBlock& b) override { return describeData ? Record(b, sizeof b, &b) : 0; }
    int MetaData(const GSDataBlock& b) override { return describeData ? Record(b, sizeof b, &b) : 0; }
    // These handlers get only a code, so RecordCode builds a header-only record to store.
    int IgnoreCommand(uint32_t code) override { return describeData ? RecordCode(code) : 0; }
    int IllegalCommand(uint32_t code) override { return RecordCode(code); }
    int UnknownCommand(uint32_t code) override { return describeData ? RecordCode(code) : 0; }

    std::unique_ptr<KCStResContainerGraphicStream> CreateResContainer(const FM::KCStPath& path) override {
        // Counted before the openContainers check, so containersMade also counts requests that got
        // no container.
        ++containersMade;
        return openContainers ? KCGraphicStreamEngineBase::CreateResContainer(path) : nullptr;
    }
    int containersMade = 0;

    /// The calls as text, one line each (see Describe).
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const RecordedCall& c : calls) lines.push_back(Describe(c));
        return lines;
    }

    static std::string Describe(const RecordedCall& c);

private:
    template <typename R>
    int Record(const R& r, size_t n, const GSDataBlock* block = nullptr, const GSDataBlock* colors = nullptr) {
        RecordedCall c;
        c.code = r.header.code;
        std::memcpy(c.bytes, &r, n < sizeof c.bytes ? n : sizeof c.bytes);
        // GetCurrentState yields null before any stream has begun; the call is then stored with
        // its state fields left at zero.
        if (const SDrawState* s = GetCurrentState()) {
            c.originX = s->originX;
            c.originY = s->originY;
            c.font = s->font;
            c.frameWidth = s->frameHeader.width;
            c.frameHeight = s->frameHeader.height;
            c.container = s->container;
            // Copies the name together with its terminating null, so Describe can print stateName
            // as a C string.
            std::memcpy(c.stateName, s->name.c_str(), s->name.size() + 1);
        }
        c.block = block;
        c.colors = colors;
        calls.push_back(c);
        // The hook runs after the call is stored, so a hook that looks at calls already sees this
        // one.
        return hook ? hook(c.code) : 0;
    }
    int RecordCode(uint32_t code) {
        // A record of only a header with length 8, carrying the received code; its bytes past the
        // header stay zero.
        const GSRecordHeader h{code, 8};
        const GSEndRecord r{h};
        return Record(r, sizeof r);
    }
    int RecordVertices(const GSVerticesRecord& r) {
        // The abgr colour block is looked up only when eGSColorsInData is set; the point block is
        // looked up for every vertex call.
        const GSDataBlock* colors = (r.flags & eGSColorsInData) ? FindDataBlock(eGSTagRGBAColor) : nullptr;
        return Record(r, sizeof r, FindDataBlock(eGSTagPoint2D), colors);
    }
};

// ---- describing calls ---------------------------------------------------------------------------

inline std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Fmt(const char* format, ...) {
    // vsnprintf cuts the text at 511 characters plus the terminator, so a longer description is
    // truncated rather than written past the buffer.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

inline std::string Name(uint32_t code) { return GetGSCommandName(code, 0).c_str(); }

/// The data of a block as text: characters quoted, numbers listed; "-" when it has none
/// or its data lies behind a null pointer.
inline std::string BlockText(const GSDataBlock* b) {
    // "none" means no block was found for the call, unlike "-", which means a block whose data
    // pointer is null.
    if (!b) return "none";
    const void* data = GSDataBlockData(*b);
    if (!data) return "-";
    // Character data is quoted with exactly GSDataSize bytes, so it needs no terminating null.
    if (b->type == eGSTypeChar) return "'" + std::string(static_cast<const char*>(data), GSDataSize(*b)) + "'";
    if (b->type == eGSTypeRect) {
        std::string s;
        for (int32_t i = 0; i < b->count; ++i) {
            GSRect r;
            // Rectangles are read at 16-byte steps through memcpy, so unaligned data is fine; a
            // count of 2 prints as "[x,y,w,h][x,y,w,h]".
            std::memcpy(&r, static_cast<const uint8_t*>(data) + 16 * i, sizeof r);
            s += Fmt("[%d,%d,%d,%d]", r.x, r.y, r.width, r.height);
        }
        return s;
    }
    std::string s;
    GSDataBlockToText(*b, ",", s);
    // GSDataBlockToText may break lines; turning each newline into a comma keeps every call on one
    // line of Lines.
    for (char& ch : s)
        if (ch == '\n') ch = ',';
    return s;
}

inline std::string RecordingEngine::Describe(const RecordedCall& c) {
    const uint8_t* p = c.bytes;
    // The readers copy from fixed byte offsets with memcpy, which avoids misaligned access into
    // bytes.
    auto i32 = [p](size_t at) { int32_t v; std::memcpy(&v, p + at, 4); return v; };
    auto u32 = [p](size_t at) { uint32_t v; std::memcpy(&v, p + at, 4); return v; };
    auto f32 = [p](size_t at) { float v; std::memcpy(&v, p + at, 4); return static_cast<double>(v); };
    auto u64 = [p](size_t at) { uint64_t v; std::memcpy(&v, p + at, 8); return static_cast<unsigned long long>(v); };
    // The origin suffix goes on most lines; EndStream, EndFrame, RotateFrame, callbacks and data
    // blocks go without it.
    const std::string at = Fmt(" @%d,%d", c.originX, c.originY);
    switch (c.code) {
        case eGSBeginStream:
            // BeginStream and BeginFrame print four values from bytes 16 to 31; BeginStream also
            // gives the innermost stream's name.
            return Fmt("BeginStream %s %d,%d,%d,%d", c.stateName, i32(16), i32(20), i32(24), i32(28)) + at;
        case eGSBeginFrame: return Fmt("BeginFrame %d,%d,%d,%d", i32(16), i32(20), i32(24), i32(28)) + at;
        case eGSEndStream: return "EndStream";
        case eGSEndFrame: return "EndFrame";
        case eGSRotateFrame: return Fmt("RotateFrame %d about %d,%d", i32(8), i32(12), i32(16));
        case eGSDrawCallback: return Fmt("Callback %llx data %llx", u64(8), u64(16));
        case eGSDrawImage: {
            std::string s = Fmt("DrawImage %d dst %d,%d,%d,%d vis %d,%d,%d,%d alpha %d thr %d flags %u", i32(8),
                                i32(12), i32(16), i32(20), i32(24), i32(28), i32(32), i32(36), i32(40), i32(44),
                                i32(48), u32(52));
            if (i32(8) == kGSImageByName) s += " name " + BlockText(c.block);
            return s + at;
        }
        case eGSDrawImageMultipleClips:
            return Fmt("DrawImageMultipleClips %d dst %d,%d,%d,%d alpha %d thr %d flags %u clips ", i32(8), i32(12),
                       i32(16), i32(20), i32(24), i32(28), i32(32), u32(36)) +
                   BlockText(c.block) + at;
        case eGSDrawText:
            // The 64-bit value at byte 8 prints in hex and the codes at bytes 16 and 20 print as
            // command names, followed by the text block, the current font and the frame size.
            return Fmt("DrawText %llx %s %s ", u64(8), Name(u32(16)).c_str(), Name(u32(20)).c_str()) +
                   BlockText(c.block) +
                   Fmt(" font %.31s %d %08x %d box %dx%d", c.font.name, c.font.size, c.font.color, c.font.style,
                       c.frameWidth, c.frameHeight) +
                   at;
        case eGSDrawOval:
            return Fmt("DrawOval sweep %g start %g thick %g rot %g box %d,%d,%d,%d segments %u color %08x", f32(8),
                       f32(12), f32(16), f32(20), i32(24), i32(28), i32(32), i32(36), u32(40), u32(44)) +
                   at;
        case eGSDrawVertices:
        case eGSClipVertices: {
            uint16_t stipple;
            // The stipple is a 16-bit field at byte 16, so it is read apart from the 32-bit
            // readers.
            std::memcpy(&stipple, p + 16, 2);
            std::string s = Fmt("%s %s width %g stipple %04x flags %u color %08x offset %d scale %g,%g ",
                                Name(c.code).c_str(), Name(u32(8)).c_str(), f32(12), stipple, u32(20), u32(24),
                                i32(32), f32(36), f32(40));
            // A found point block is prefixed with its type name; without one the line only says
            // none.
            s += (c.block ? Name(c.block->type) + " " : std::string()) + BlockText(c.block);
            if (c.colors) s += " colors " + BlockText(c.colors);
            return s + at;
        }
        case eGSClipRect: return Fmt("ClipRect %d,%d,%d,%d", i32(8), i32(12), i32(16), i32(20)) + at;
        case eGSClipMultipleRects: return "ClipMultipleRects " + BlockText(c.block) + at;
        case eGSDataHere:
        case eGSDataPtr: {
            // Data-block calls recorded by OnDataBlock, Remark and MetaData carry the block
            // itself, described from its header code, tag, type and count.
            const GSDataBlock* b = c.block;
            return Fmt("%s %s %s %d ", Name(b->header.code).c_str(), Name(b->tag).c_str(), Name(b->type).c_str(),
                       b->count) +
                   BlockText(b);
        }
        case eGSIgnoreCommand: return "Ignore";
        case eGSIllegalCommand: return "Illegal";
        // Any other code prints as its four-character text.
        default: return std::string("Unknown ") + GSFourCharText(c.code).c_str();
    }
}

}  // namespace kvgstest
