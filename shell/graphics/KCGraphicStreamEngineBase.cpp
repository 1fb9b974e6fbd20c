// shell/graphics/KCGraphicStreamEngineBase.cpp: the walk of graphic streams and its states.
#include "shell/graphics/KCGraphicStreamEngineBase.h"

#include <cstring>
#include <new>

#include "foundation/KTErrCodes.h"
#include "shell/graphics/KCStResContainerGraphicStream.h"

// Walks a graphic stream, a run of records each led by a code and a byte length, and checks every
// record's bounds before passing it to a virtual handler. A stack of SDrawState entries follows
// the nesting of streams and frames: each level copies its parent and adds its own origin, and
// data blocks seen at a level stay findable until it ends. Resource containers are cached by base
// URL across walks. BeginWalk marks them all unused, the walk re-marks those it names, and EndWalk
// purges the rest. Errors travel as thrown ints, which RunWalk turns into the returned code. An
// optional frame skip compares entries of two arrays and passes over unchanged frames.
KV_BEGIN_NAMESPACE
namespace kvGS {

namespace {

// Origins add up through the levels; a stream may hold any value, so the sums wrap.
int32_t AddWrapping(int32_t a, int32_t b) {
    // Adding as unsigned avoids signed overflow: 2147483647 plus 1 gives -2147483648 instead of
    // undefined behaviour.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr size_t kDataBlockReserve = 4096;
constexpr size_t kMaxURLChars = 1023;

}  // namespace

/// The cursors of WalkWithFrameSkip.
struct KCGraphicStreamEngineBase::FrameSkip {
    std::span<const uint64_t> previous;
    std::span<const uint64_t> current;
    size_t next = 0;    // index of the next entry of both arrays
    int depth = 0;      // frame depth
    int skipDepth = 0;  // depth of the frame being skipped
    bool skipping = false;

    // Compares the next pair and moves on; entries beyond an array count as changed.
    bool Unchanged() {
        // Each stream start and each frame start consumes one index, so both arrays list entries
        // in record order. With 2 previous and 3 current entries, the third call returns false and
        // that frame is walked.
        const size_t i = next++;
        return i < previous.size() && i < current.size() && previous[i] == current[i];
    }
};

KCGraphicStreamEngineBase::KCGraphicStreamEngineBase()
    : mDefaultFont(GSDefaultFont()), mLastStreamHeader(GSDefaultBeginStream()) {}

// States go first; then every container is marked unused and purged, which frees them all. The
// qualified calls run this class's own versions.
KCGraphicStreamEngineBase::~KCGraphicStreamEngineBase() {
    mStates.clear();
    (void)KCGraphicStreamEngineBase::MarkContainersUnused();
    (void)KCGraphicStreamEngineBase::PurgeUnusedContainers();
}

int KCGraphicStreamEngineBase::NotSupported() { return eNotImplemented; }

int KCGraphicStreamEngineBase::SetViewport(const KURect<short>& viewport) {
    mViewport = viewport;
    return eNoErr;
}

// ---- the legacy image records ---------------------------------------------------------------

namespace {
// The record is value-initialised, so width and height stay zero unless stretched and the visible
// rectangle stays zero unless clipped. The D form sets neither, C sets the clip and S sets the
// size.
GSDrawImageRecord FromLegacy(const GSLegacyImageRecord& r, bool stretched, bool clipped) {
    GSDrawImageRecord image{};
    image.header = {eGSDrawImage, 56};
    image.id = r.id;
    image.x = r.x;
    image.y = r.y;
    if (stretched) {
        image.width = r.width;
        image.height = r.height;
    }
    if (clipped) {
        image.visibleX = r.x;
        image.visibleY = r.y;
        image.visibleWidth = r.width;
        image.visibleHeight = r.height;
    }
    image.alpha = -1;
    image.threshold = -1;
    image.flags = 0;
    return image;
}
}  // namespace

// The callback's own result is dropped, so a callback never stops the walk.
int KCGraphicStreamEngineBase::CallDrawCallback(const GSCallbackRecord& record) {
    (void)GSInvokeCallback(record);
    return eNoErr;
}

int KCGraphicStreamEngineBase::DrawImageLegacyD(const GSLegacyImageRecord& r) {
    return DrawImage(FromLegacy(r, false, false));
}
int KCGraphicStreamEngineBase::DrawImageLegacyC(const GSLegacyImageRecord& r) {
    return DrawImage(FromLegacy(r, false, true));
}
int KCGraphicStreamEngineBase::DrawImageLegacyS(const GSLegacyImageRecord& r) {
    return DrawImage(FromLegacy(r, true, false));
}

// ---- containers ---------------------------------------------------------------------------------

int KCGraphicStreamEngineBase::SetResourcesBaseURL(const GSDataBlock& block) {
    const std::string url(GSDataBlockText(block, kMaxURLChars));
    SDrawState* state = GetCurrentState();
    // A known URL only adds a use and becomes the current level's container. No new container is
    // created for it.
    if (const auto it = mContainers.find(url); it != mContainers.end()) {
        it->second->AddUse();
        if (state) state->container = it->second.get();
        return eNoErr;
    }
    // A new container is kept only when valid. A failed one is dropped with its error, or with
    // eGenericErr when it reports none, and the walk ignores that code.
    std::unique_ptr<KCStResContainerGraphicStream> container = CreateResContainer(FM::KCStPath(url.c_str(), true));
    if (!container) return eMemNewFailed;
    if (!container->IsValid()) {
        const int error = container->GetError();
        return error != eNoErr ? error : eGenericErr;
    }
    KCStResContainerGraphicStream* kept = container.get();
    mContainers.emplace(url, std::move(container));
    if (state) state->container = kept;
    return eNoErr;
}

int KCGraphicStreamEngineBase::PurgeUnusedContainers() {
    // Erasing destroys the container, so states pointing at it must be gone first. This holds at
    // EndWalk and in the destructor, since states are discarded before both.
    for (auto it = mContainers.begin(); it != mContainers.end();) {
        if (it->second->GetUseCount() == 0)
            it = mContainers.erase(it);
        else
            ++it;
    }
    return eNoErr;
}

int KCGraphicStreamEngineBase::MarkContainersUnused() {
    for (auto& [url, container] : mContainers) container->SetUseCount(0);
    return eNoErr;
}

std::unique_ptr<KCStResContainerGraphicStream> KCGraphicStreamEngineBase::CreateResContainer(
    const FM::KCStPath& path) {
    return std::make_unique<KCStResContainerGraphicStream>(this, path);
}

KCStResContainerGraphicStream* KCGraphicStreamEngineBase::FindContainer(const std::string& url) const {
    const auto it = mContainers.find(url);
    return it == mContainers.end() ? nullptr : it->second.get();
}

// ---- simple handlers ------------------------------------------------------------------------------

int KCGraphicStreamEngineBase::Remark(const GSDataBlock&) { return eNoErr; }
int KCGraphicStreamEngineBase::MetaData(const GSDataBlock&) { return eNoErr; }
int KCGraphicStreamEngineBase::OnDataBlock(const GSDataBlock&) { return eNoErr; }
int KCGraphicStreamEngineBase::IgnoreCommand(uint32_t) { return eNoErr; }
int KCGraphicStreamEngineBase::IllegalCommand(uint32_t) { return eNoErr; }
int KCGraphicStreamEngineBase::UnknownCommand(uint32_t) { return eNoErr; }

int KCGraphicStreamEngineBase::SetFont(const GSFontRecord& record) {
    TopState().font = record;
    return eNoErr;
}

// ---- states -------------------------------------------------------------------------------------------

SDrawState& KCGraphicStreamEngineBase::TopState() {
    // The thrown code reaches RunWalk's int handler, so a record outside any open level aborts the
    // walk.
    if (mStates.empty()) throw static_cast<int>(eGSBrokenStream);  // a record outside any stream
    return mStates.back();
}

int KCGraphicStreamEngineBase::PushStreamState(const GSBeginStreamRecord& record) {
    // Depth is capped at kMaxStateDepth, so a run of nested begins cannot grow the stack without
    // end.
    if (mStates.size() >= kMaxStateDepth) throw static_cast<int>(eGSBrokenStream);
    SDrawState state;
    // The outermost stream starts from the default font and an all-zero frame. A nested stream
    // inherits its parent's font, container, origin and data block count.
    if (mStates.empty()) {
        state.font = mDefaultFont;
        state.frameHeader = GSMakeBeginFrame(0, 0, 0, 0);
    } else {
        state = mStates.back();
    }
    state.isStreamLevel = 1;
    state.clipRectPushed = state.clipRectsPushed = state.clipPolygonPushed = 0;
    // Only the leading GSFrameRecord-sized part of the begin record is copied, so that part of
    // GSBeginStreamRecord shares the frame layout.
    std::memcpy(&state.frameHeader, &record, sizeof(GSFrameRecord));
    // strnlen caps the name at 63 characters even when the record's name has no terminator.
    state.name.assign(record.name, strnlen(record.name, 63));
    state.originX = AddWrapping(state.originX, record.x);
    state.originY = AddWrapping(state.originY, record.y);
    mStates.push_back(state);
    if (mFirstStreamName.empty()) mFirstStreamName = state.name;
    mLastStreamHeader = record;
    // Resetting each pool's cursor lets this stream reuse buffers handed out in earlier streams. A
    // buffer pointer therefore stays valid only until the next stream begins.
    for (auto& [n, pool] : mFloatPool) pool.next = 0;
    for (auto& [n, pool] : mShortPool) pool.next = 0;
    return eNoErr;
}

int KCGraphicStreamEngineBase::PushFrameState(const GSFrameRecord& record) {
    if (mStates.size() >= kMaxStateDepth) throw static_cast<int>(eGSBrokenStream);
    // TopState throws when no stream is open, so a frame before the first stream breaks the walk.
    SDrawState state = TopState();
    state.frameHeader = record;
    state.isStreamLevel = 0;
    state.clipRectPushed = state.clipRectsPushed = state.clipPolygonPushed = 0;
    state.originX = AddWrapping(state.originX, record.x);
    state.originY = AddWrapping(state.originY, record.y);
    mStates.push_back(state);
    return eNoErr;
}

int KCGraphicStreamEngineBase::PopStreamState() {
    // Popping an empty stack does nothing.
    if (!mStates.empty()) mStates.pop_back();
    return eNoErr;
}

int KCGraphicStreamEngineBase::PopFrameState() { return KCGraphicStreamEngineBase::PopStreamState(); }

// Pops go through the virtual methods so a derived engine can undo its own per-level work. The
// size check forces progress when an override leaves the stack alone, and any throw falls back to
// clearing it all. Data block pointers refer into the walked bytes, so they are dropped too.
void KCGraphicStreamEngineBase::DiscardStates() noexcept {
    try {
        while (!mStates.empty()) {
            const size_t before = mStates.size();
            if (mStates.back().isStreamLevel)
                (void)PopStreamState();
            else
                (void)PopFrameState();
            if (mStates.size() == before) mStates.pop_back();  // an override that did not pop
        }
    } catch (...) {
        mStates.clear();
    }
    mDataBlocks.clear();
}

// ---- data blocks and buffers ------------------------------------------------------------------------------

const GSDataBlock* KCGraphicStreamEngineBase::FindDataBlock(uint32_t tag) const {
    const SDrawState* state = GetCurrentState();
    if (!state) return nullptr;
    // Searches newest to oldest, and only within the current level's count. With count 3 and five
    // pointers stored, it checks indices 2, 1 and 0, ignoring blocks a closed sibling level left
    // behind. eGSAny returns the newest.
    for (size_t i = state->dataBlockCount; i-- > 0;) {
        const GSDataBlock* block = mDataBlocks[i];
        if (tag == eGSAny || block->tag == tag) return block;
    }
    return nullptr;
}

void KCGraphicStreamEngineBase::PushDataBlock(const GSDataBlock& block) {
    SDrawState& state = TopState();
    mDataBlocks.resize(state.dataBlockCount);  // drops what ended levels left behind
    if (mDataBlocks.empty() && mDataBlocks.capacity() < kDataBlockReserve) mDataBlocks.reserve(kDataBlockReserve);
    // The stored pointer refers into the stream bytes. Raising the level's count makes
    // FindDataBlock see it, and nested levels inherit it when they copy the state.
    mDataBlocks.push_back(&block);
    state.dataBlockCount = mDataBlocks.size();
}

template <typename T>
T* KCGraphicStreamEngineBase::TakeBuffer(std::map<size_t, Pool<T>>& pools, size_t n) {
    // There is one pool per element count, and buffers are taken in order; the pool grows only
    // when all are in use. Two requests of 8 in one stream give two buffers; after the next stream
    // begins, the first request of 8 gets the first buffer again. Zero returns null.
    if (n == 0) return nullptr;
    Pool<T>& pool = pools[n];
    if (pool.next == pool.buffers.size()) pool.buffers.push_back(std::make_unique<T[]>(n));
    return pool.buffers[pool.next++].get();
}

float* KCGraphicStreamEngineBase::GetFloatBuffer(size_t n) { return TakeBuffer(mFloatPool, n); }
int16_t* KCGraphicStreamEngineBase::GetShortBuffer(size_t n) { return TakeBuffer(mShortPool, n); }

// ---- the walk ----------------------------------------------------------------------------------------------

int KCGraphicStreamEngineBase::BeginWalk() {
    // Marking every container unused here, then purging at EndWalk, keeps only those the walk
    // names again.
    mWalkTimer.Start();
    (void)MarkContainersUnused();
    mFirstStreamName.clear();
    mRecordsWalked = 0;
    return eNoErr;
}

int KCGraphicStreamEngineBase::EndWalk() {
    (void)PurgeUnusedContainers();
    // WalkEnded reaches only the containers that survived the purge.
    for (auto& [url, container] : mContainers) container->WalkEnded();
    mWalkTimer.Stop();
    return eNoErr;
}

int KCGraphicStreamEngineBase::Walk(const void* stream, uint64_t size) {
    return RunWalk(static_cast<const uint8_t*>(stream), size, nullptr);
}

int KCGraphicStreamEngineBase::WalkWithFrameSkip(const void* stream, uint64_t size,
                                                 std::span<const uint64_t> previous,
                                                 std::span<const uint64_t> current) {
    FrameSkip skip;
    skip.previous = previous;
    skip.current = current;
    return RunWalk(static_cast<const uint8_t*>(stream), size, &skip);
}

int KCGraphicStreamEngineBase::RunWalk(const uint8_t* bytes, uint64_t size, FrameSkip* skip) {
    // The time is recorded on the first walk only, and later walks keep it.
    if (mWalkCount++ == 0) mFirstWalkTime.ReadTime();
    int result = eNoErr;
    try {
        // Clears states left by an earlier walk before BeginWalk runs.
        DiscardStates();
        (void)BeginWalk();
        result = WalkRecords(bytes, size, skip);
        DiscardStates();  // a frame-skipping walk may end inside a nested stream
        (void)EndWalk();
    } catch (int code) {
        result = code;
        DiscardStates();
    } catch (const std::bad_alloc&) {
        result = eMemOutOfMemory;
        DiscardStates();
    } catch (...) {
        result = eExceptionErr;
        DiscardStates();
    }
    // Stamped after success and failure alike.
    mLastWalkEnd.ReadTime();
    return result;
}

int KCGraphicStreamEngineBase::WalkRecords(const uint8_t* bytes, uint64_t size, FrameSkip* skip) {
    constexpr int kBroken = eGSBrokenStream;
    // A null stream throws eGSBrokenStream, which RunWalk returns.
    if (!bytes) throw kBroken;
    int result = eNoErr;
    uint64_t offset = 0;
    for (bool first = true;; first = false) {
        // The record must lie whole inside the stream and hold its fixed layout.
        if (size < sizeof(GSRecordHeader) || offset > size - sizeof(GSRecordHeader)) throw kBroken;
        const uint8_t* at = bytes + offset;
        const GSRecordHeader& header = *reinterpret_cast<const GSRecordHeader*>(at);
        const uint32_t code = header.code;
        const int32_t length = header.length;
        // The length must be positive so the offset always advances. It must also be at least the
        // code's fixed length and no more than the bytes left.
        if (length <= 0 || length < GSFixedLength(code) || static_cast<uint64_t>(length) > size - offset) throw kBroken;
        if (first && code != eGSBeginStream) throw kBroken;
        if (code == eGSDataHere || code == eGSDataPtr) {
            const GSDataBlock& block = *reinterpret_cast<const GSDataBlock*>(at);
            // An in-place block's payload must fit after its header inside the record. A pointer
            // block is only checked for a non-negative count.
            if (block.count < 0) throw kBroken;
            if (code == eGSDataHere && GSDataSize(block) > static_cast<uint64_t>(length) - sizeof(GSDataBlock))
                throw kBroken;
        }
        // Set before the handler runs, so handlers can read where their record starts.
        mCurrentRecordOffset = offset;
        ++mRecordsWalked;
        bool goOn = true;

        // Frame skipping: inside a skipped frame only the frame depth is kept; streams are
        // still compared and opened and closed.
        if (skip && skip->skipping && code != eGSBeginStream && code != eGSEndStream) {
            // Suppose skipping began at depth 2, so skipDepth is 2. A nested BeginFrame makes the
            // depth 3 and its EndFrame makes it 2 again. The skipped frame's own EndFrame makes it
            // 1, which ends skipping. None of these frames was pushed, so no pop is owed.
            if (code == eGSBeginFrame) {
                ++skip->depth;
            } else if (code == eGSEndFrame) {
                if (--skip->depth < skip->skipDepth) skip->skipping = false;
            }
            offset += static_cast<uint64_t>(length);
            continue;
        }

        switch (code) {
            case eGSBeginStream: {
                const auto& r = *reinterpret_cast<const GSBeginStreamRecord*>(at);
                // An unchanged stream stops the walk before its state is pushed or BeginStream is
                // called.
                if (skip && skip->Unchanged()) return result;  // the walk ends after this record
                (void)PushStreamState(r);
                result = BeginStream(r);
                break;
            }
            case eGSEndStream:
                result = EndStream(*reinterpret_cast<const GSEndRecord*>(at));
                (void)PopStreamState();
                // Closing the outermost level ends the walk, so bytes after it are never read.
                goOn = !mStates.empty();
                break;
            case eGSBeginFrame: {
                const auto& r = *reinterpret_cast<const GSFrameRecord*>(at);
                // The depth rises before the comparison, so skipDepth is the skipped frame's own
                // depth. Neither PushFrameState nor BeginFrame runs for that frame.
                if (skip) {
                    ++skip->depth;
                    if (skip->Unchanged()) {
                        skip->skipping = true;
                        skip->skipDepth = skip->depth;
                        break;
                    }
                }
                (void)PushFrameState(r);
                result = BeginFrame(r);
                break;
            }
            case eGSEndFrame:
                // Each walked EndFrame lowers the depth, matching the raise from its BeginFrame.
                if (skip) --skip->depth;
                result = EndFrame(*reinterpret_cast<const GSEndRecord*>(at));
                (void)PopFrameState();
                goOn = !mStates.empty();
                break;
            case eGSRotateFrame: result = RotateFrame(*reinterpret_cast<const GSRotateFrameRecord*>(at)); break;
            case eGSDrawCallback: result = CallDrawCallback(*reinterpret_cast<const GSCallbackRecord*>(at)); break;
            case eGSDrawImageLegacyD:
                result = DrawImageLegacyD(*reinterpret_cast<const GSLegacyImageRecord*>(at));
                break;
            case eGSDrawImageLegacyC:
                result = DrawImageLegacyC(*reinterpret_cast<const GSLegacyImageRecord*>(at));
                break;
            case eGSDrawImageLegacyS:
                result = DrawImageLegacyS(*reinterpret_cast<const GSLegacyImageRecord*>(at));
                break;
            case eGSDrawImage:
                // A shorter record is the form without trailing flags. Every field but flags is
                // copied, and flags stays zero.
                if (length < static_cast<int32_t>(sizeof(GSDrawImageRecord))) {
                    GSDrawImageRecord r{};  // the form without flags
                    std::memcpy(&r, at, sizeof r - sizeof r.flags);
                    result = DrawImage(r);
                } else {
                    result = DrawImage(*reinterpret_cast<const GSDrawImageRecord*>(at));
                }
                break;
            case eGSDrawImageMultipleClips:
                if (length < static_cast<int32_t>(sizeof(GSDrawImageMultipleClipsRecord))) {
                    GSDrawImageMultipleClipsRecord r{};
                    std::memcpy(&r, at, sizeof r - sizeof r.flags);
                    result = DrawImageMultipleClips(r);
                } else {
                    result = DrawImageMultipleClips(*reinterpret_cast<const GSDrawImageMultipleClipsRecord*>(at));
                }
                break;
            case eGSDrawText: result = DrawText(*reinterpret_cast<const GSDrawTextRecord*>(at)); break;
            case eGSDrawOval: result = DrawOval(*reinterpret_cast<const GSDrawOvalRecord*>(at)); break;
            case eGSDrawVertices: result = DrawVertices(*reinterpret_cast<const GSVerticesRecord*>(at)); break;
            case eGSClipVertices: result = ClipVertices(*reinterpret_cast<const GSVerticesRecord*>(at)); break;
            case eGSClipRect: result = ClipRect(*reinterpret_cast<const GSClipRectRecord*>(at)); break;
            case eGSClipMultipleRects:
                result = ClipMultipleRects(*reinterpret_cast<const GSEndRecord*>(at));
                break;
            case eGSFont: result = SetFont(*reinterpret_cast<const GSFontRecord*>(at)); break;
            case eGSDataHere:
            case eGSDataPtr: {
                const auto& block = *reinterpret_cast<const GSDataBlock*>(at);
                // Metadata, base URL and remark blocks are handled with their codes dropped; they
                // neither join the data block stack nor change result. Every other tag is pushed
                // and reported through OnDataBlock.
                switch (block.tag) {
                    case eGSTagMetaData: (void)MetaData(block); break;
                    case eGSTagResourcesBaseURL: (void)SetResourcesBaseURL(block); break;
                    case eGSTagRemark: (void)Remark(block); break;
                    default:
                        PushDataBlock(block);
                        result = OnDataBlock(block);
                        break;
                }
                break;
            }
            case eGSIgnoreCommand: (void)IgnoreCommand(code); break;
            case eGSIllegalCommand:
                (void)IllegalCommand(code);
                // An illegal record always aborts the walk with eGSIllegalRecord, after its
                // handler has seen it.
                throw static_cast<int>(eGSIllegalRecord);
            // An unknown code is passed over by its length.
            default: (void)UnknownCommand(code); break;
        }
        // result keeps the last handler code that was assigned. A non-zero code does not stop the
        // walk, and later handlers that return a code replace it.
        if (!goOn) return result;
        offset += static_cast<uint64_t>(length);
    }
}

}  // namespace kvGS
KV_END_NAMESPACE
