// shell/graphics/GSEngineClips.cpp: scissor and nested stencil clips of the OpenGL engines.
#include "shell/graphics/GSEngineClips.h"

#include <algorithm>
#include <cmath>

#include "shell/graphics/GSFormat.h"
#include "shell/graphics/KCGraphicStreamEngineBase.h"
#include "shell/graphics/OGLDraw.h"

KV_BEGIN_NAMESPACE
namespace kvGS {

// ---- stencil levels ----------------------------------------------------------------------------

void KCGSStencilClips::BeginMark(bool unionOfShapes) {
    // The level's bit is its position in the stack, so the first level marks 0x01, the fourth
    // marks 0x08 and the eighth marks 0x80; with all eight in use the innermost bit is reused
    // instead of taking a ninth.
    if (mLevels.size() < kMaxLevels)
        mMarking = static_cast<uint8_t>(1u << mLevels.size());
    else
        mMarking = mLevels.back();
    // Clear the level's bit everywhere: the scissor of an enclosing clip rectangle must not
    // keep stale marks outside it.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    // glClear obeys the scissor test, so the test is switched off for the clear and switched back
    // on afterwards only if it was on before.
    if (scissor) glDisable(GL_SCISSOR_TEST);
    glEnable(GL_STENCIL_TEST);
    // The write mask limits both the clear and the marking to this one bit, so the bits of the
    // enclosing levels survive.
    glStencilMask(mMarking);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    // Nothing reaches the colour buffer while marking: every fragment fails the test and
    // its fail operation writes the level's bit.
    glStencilFunc(GL_NEVER, mMarking, 0xFF);
    // GL_REPLACE writes the reference bit through the mask and so sets it; GL_INVERT flips it, so
    // an area covered twice ends unmarked.
    if (unionOfShapes)
        glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    else
        glStencilOp(GL_INVERT, GL_INVERT, GL_INVERT);
}

void KCGSStencilClips::EndMark() {
    // Past eight levels the reused bit already sits in mLevels, so only the overflow count grows,
    // and Pop can match it.
    if (mLevels.size() < kMaxLevels)
        mLevels.push_back(mMarking);
    else
        ++mOverflow;
    // Apply also restores the full write mask and GL_KEEP, so ordinary drawing after marking
    // leaves the stencil buffer unchanged.
    Apply();
}

void KCGSStencilClips::Pop() {
    // Overflowed levels are undone first; they leave mLevels and the stencil bits as they are.
    if (mOverflow > 0)
        --mOverflow;
    else if (!mLevels.empty())
        mLevels.pop_back();
    Apply();
}

void KCGSStencilClips::Reset() {
    mLevels.clear();
    mOverflow = 0;
    Apply();
}

void KCGSStencilClips::Apply() const {
    glStencilMask(0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    if (mLevels.empty()) {
        // With testing off this state is not used; it is set so that no marking function remains.
        glStencilFunc(GL_ALWAYS, 0, 0xFF);
        glDisable(GL_STENCIL_TEST);
        return;
    }
    // For levels {0x01, 0x02, 0x04}, all is 0x07, and GL_EQUAL with mask 0x07 passes only where
    // all three bits are set; bits of popped levels lie outside the mask and are ignored.
    GLuint all = 0;
    for (uint8_t bit : mLevels) all |= bit;
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, static_cast<GLint>(all), all);
}

// ---- the clip book -------------------------------------------------------------------------------

namespace {
// KURect takes top, left, bottom, right; rectangles that do not overlap give the all-zero
// rectangle, which scissors everything away.
KURect<short> Intersect(const KURect<short>& a, const KURect<short>& b) {
    KURect<short> r(std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                    std::min(a.right, b.right));
    if (r.top >= r.bottom || r.left >= r.right) return KURect<short>(0, 0, 0, 0);
    return r;
}
}  // namespace

void KCGSClipBook::ClipRect(KCGraphicStreamEngineBase& engine, SDrawState& state, const GSClipRectRecord& record) {
    const double s = engine.GetScale();
    KURect<short> r;
    r.top = static_cast<short>(record.y + state.originY);
    r.left = static_cast<short>(record.x + state.originX);
    r.bottom = static_cast<short>(r.top + static_cast<short>(record.height));
    r.right = static_cast<short>(r.left + static_cast<short>(record.width));
    // The intersection is taken before the level's own rectangle is popped, so a second ClipRect
    // in the same level is also cut to the first.
    if (!mClipRects.empty()) r = Intersect(r, mClipRects.back());
    // A level that already clips by rectangle replaces its scissor: the newest one counts.
    if (state.clipRectPushed) {
        mClipRects.pop_back();
        kvOGL::Draw::EndScissor();
    }
    state.clipRectPushed = 1;
    mClipRects.push_back(r);
    // The stack keeps unscaled coordinates; only the scissor passed to OpenGL, and the viewport it
    // is placed in, are scaled.
    KURect<short> scaled = r;
    scaled.Scale(s, s);
    KURect<short> viewport = engine.GetViewport();
    viewport.Scale(s, s);
    kvOGL::Draw::BeginScissor(scaled, viewport.top, viewport.left);
}

void KCGSClipBook::ClipMultipleRects(KCGraphicStreamEngineBase& engine, SDrawState& state, const MarkRects& mark) {
    // Only the newest rplc block counts, and only if its elements are Rect.
    const GSDataBlock* block = engine.FindDataBlock(eGSTagClipRects);
    if (!block || block->type != eGSTypeRect) return;
    const auto* rects = static_cast<const GSRect*>(GSDataBlockData(*block));
    if (!rects) return;
    const double s = engine.GetScale();
    std::vector<KURect<float>> list;
    list.reserve(static_cast<size_t>(block->count));
    for (int32_t i = 0; i < block->count; ++i) {
        const GSRect& g = rects[i];
        // A GSRect {x 10, y 20, width 30, height 5} becomes top 20, left 10, bottom 25, right 40
        // before scaling.
        KURect<float> r(static_cast<float>(g.y), static_cast<float>(g.x), static_cast<float>(g.y) + g.height,
                        static_cast<float>(g.x) + g.width);
        r.Scale(s, s);
        list.push_back(r);
    }
    // A second list in one level clips inside the first; the level's end undoes both.
    if (state.clipRectsPushed < 255) ++state.clipRectsPushed;
    mStencil.BeginMark(true);
    // mark must draw the rectangles now, while only this level's bit is written; EndMark then puts
    // the level in force.
    mark(list);
    mStencil.EndMark();
    // The list stays available through GetClipRectLists until EndFrame pops it.
    mClipRectLists.push_back(std::move(list));
}

void KCGSClipBook::BeginClipPolygon(SDrawState& state) {
    // Polygons toggle their bit (BeginMark false), so self-overlapping parts follow the even-odd
    // rule.
    if (state.clipPolygonPushed < 255) ++state.clipPolygonPushed;
    mStencil.BeginMark(false);
}

void KCGSClipBook::EndClipPolygon() { mStencil.EndMark(); }

void KCGSClipBook::EndFrame(SDrawState& state) {
    // Polygon levels are popped first, then the scissor rectangle, then the rectangle-list levels.
    for (; state.clipPolygonPushed > 0; --state.clipPolygonPushed) mStencil.Pop();
    if (state.clipRectPushed) {
        if (!mClipRects.empty()) mClipRects.pop_back();
        state.clipRectPushed = 0;
        kvOGL::Draw::EndScissor();
    }
    for (; state.clipRectsPushed > 0; --state.clipRectsPushed) {
        if (!mClipRectLists.empty()) mClipRectLists.pop_back();
        mStencil.Pop();
    }
}

void KCGSClipBook::Reset() {
    // BeginScissor was called once for each stacked rectangle, so EndScissor is called as many
    // times.
    for (size_t i = 0; i < mClipRects.size(); ++i) kvOGL::Draw::EndScissor();
    mClipRects.clear();
    mClipRectLists.clear();
    mStencil.Reset();
}

}  // namespace kvGS
KV_END_NAMESPACE
