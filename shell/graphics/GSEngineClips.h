// shell/graphics/GSEngineClips.h: the clipping bookkeeping that both OpenGL engines share:
// the stack of clip rectangles (scissor), the lists of clip rectangles and the nested
// stencil clips of clip polygons and rectangle lists.
//
// Stencil clips nest: each level owns one bit of the stencil buffer, marked by the level's
// shapes (a polygon toggles its bit, so overlapping parts of one polygon follow the even-odd
// rule; rectangles set it, so a list clips to their union), and drawing passes only where
// the bits of every level in force are set. A frame that clips inside a clipped frame thus
// draws in the intersection, and its end gives the outer clip back.
#pragma once
#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/KURect.h"
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE
namespace kvGS {

struct SDrawState;
class KCGraphicStreamEngineBase;
struct GSClipRectRecord;

/// KCGSStencilClips: the nested stencil levels (one per stencil bit, at most 8).
/// Threads: the thread whose OpenGL context is current.
class KCGSStencilClips {
public:
    static constexpr int kMaxLevels = 8;

    /// BeginMark: makes the next level's bit the only one written and clears it; until
    /// EndMark, drawing only marks that bit (union true: sets it, false: toggles it). Past
    /// kMaxLevels levels the innermost level's bit is marked again (the innermost clip is
    /// then replaced).
    void BeginMark(bool unionOfShapes);
    /// EndMark: the level is in force; drawing passes where every level's bit is set.
    void EndMark();
    /// Pop: the innermost level ends; the levels below it are in force again, or stencil
    /// testing is off when none is left.
    void Pop();
    int GetDepth() const { return static_cast<int>(mLevels.size()); }
    /// Reset: forgets every level and switches stencil testing off (between walks).
    void Reset();

private:
    void Apply() const;
    std::vector<uint8_t> mLevels;  // the bit of each level in force, outermost first
    uint8_t mMarking = 0;          // the bit being marked
    size_t mOverflow = 0;          // levels past kMaxLevels that replaced the innermost
};

/// KCGSClipBook: the clip rectangle stack, the clip rectangle lists and the stencil levels
/// of an engine, with the ClipRect, ClipMultipleRects and frame-end steps they share.
class KCGSClipBook {
public:
    using MarkRects = std::function<void(const std::vector<KURect<float>>&)>;

    /// ClipRect: sets the state's flag, pushes the rectangle (origin-relative record, made
    /// absolute and unscaled, intersected with the stack's top) and scissors to it scaled.
    void ClipRect(KCGraphicStreamEngineBase& engine, SDrawState& state, const GSClipRectRecord& record);
    /// ClipMultipleRects: the rectangles of the newest rplc block, scaled, become a stencil
    /// level marked by mark (in the current frame's coordinates); no block: nothing.
    void ClipMultipleRects(KCGraphicStreamEngineBase& engine, SDrawState& state, const MarkRects& mark);
    /// BeginClipPolygon / EndClipPolygon: around the drawing of a ClipVertices record.
    void BeginClipPolygon(SDrawState& state);
    void EndClipPolygon();
    /// EndFrame: undoes what the state set up: polygon, rectangle, rectangle list.
    void EndFrame(SDrawState& state);
    /// Reset: empty stacks, scissor and stencil tests off.
    void Reset();

    const std::vector<KURect<short>>& GetClipRects() const { return mClipRects; }
    const std::vector<std::vector<KURect<float>>>& GetClipRectLists() const { return mClipRectLists; }
    int GetStencilDepth() const { return mStencil.GetDepth(); }

private:
    std::vector<KURect<short>> mClipRects;
    std::vector<std::vector<KURect<float>>> mClipRectLists;
    KCGSStencilClips mStencil;
};

}  // namespace kvGS
KV_END_NAMESPACE
