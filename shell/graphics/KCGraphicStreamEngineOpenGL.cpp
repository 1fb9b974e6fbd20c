// shell/graphics/KCGraphicStreamEngineOpenGL.cpp: the fixed-function OpenGL engine.
#include "shell/graphics/KCGraphicStreamEngineOpenGL.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "foundation/KTErrCodes.h"

KV_BEGIN_NAMESPACE
namespace kvGS {

namespace D = kvOGL::Draw;

namespace {

// Splits a packed colour into bytes, red from the lowest byte and alpha from the highest:
// 0x80FF0000 gives r 0, g 0, b 255, a 128.
D::RGBA ColorOf(uint32_t color) {
    return {static_cast<uint8_t>(color & 0xFF), static_cast<uint8_t>((color >> 8) & 0xFF),
            static_cast<uint8_t>((color >> 16) & 0xFF), static_cast<uint8_t>(color >> 24)};
}

// Rounds half away from zero through std::lround, so 2.5 becomes 3 and -2.5 becomes -3.
int32_t Round(double v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace

// The flag is only stored here; CreateResContainer hands it to every container this engine makes.
KCGraphicStreamEngineOpenGL::KCGraphicStreamEngineOpenGL(bool shareContext) : mShareContext(shareContext) {}

KCGraphicStreamEngineOpenGL::~KCGraphicStreamEngineOpenGL() = default;

int KCGraphicStreamEngineOpenGL::BeginWalk() {
    // The base's setup comes first (timer, containers marked unused, record count). The clip
    // bookkeeping is then reset, so no clip record from an earlier walk reaches this one.
    const int result = KCGraphicStreamEngineBase::BeginWalk();
    mClips.Reset();
    return result;
}

// ---- frames ------------------------------------------------------------------------------------------

int KCGraphicStreamEngineOpenGL::BeginLevel(const GSFrameRecord&) {
    // BeginLevel ignores its record and works from the current state, whose originX and originY
    // already sum the offsets of every level. The translation held from the level below becomes
    // previousTranslation, and the GL matrix moves by the difference. Example: at scale 2, a
    // parent at origin (10, 0) holds (20, 0); a child whose origin sums to (15, 5) gets (30, 10);
    // Translate(-20, 0) then Translate(30, 10) shifts by (10, 10).
    SDrawState* state = GetCurrentState();
    const double s = GetScale();
    const int32_t t[2] = {Round(state->originX * s), Round(state->originY * s)};
    state->previousTranslation[0] = state->currentTranslation[0];
    state->previousTranslation[1] = state->currentTranslation[1];
    state->currentTranslation[0] = t[0];
    state->currentTranslation[1] = t[1];
    // A nested state starts as a copy of its parent, rotation included. Clearing it keeps this
    // level's end from undoing the parent's rotation, which the parent's own end undoes.
    state->rotation = 0;
    D::Translate(-state->previousTranslation[0], -state->previousTranslation[1]);
    D::Translate(t[0], t[1]);
    return eNoErr;
}

// Undoes BeginLevel and any RotateFrame in reverse order: the rotation first, then the translation
// back to the level below, then whatever clipping this level set up.
int KCGraphicStreamEngineOpenGL::EndLevel() {
    SDrawState* state = GetCurrentState();
    if (state->rotation != 0) {
        // Reverses RotateFrame's Rotate-then-Translate by translating back and turning the rest of
        // the circle: an angle of 90 is undone by Rotate(270).
        D::Translate(-state->rotationCentreX, -state->rotationCentreY);
        D::Rotate(360.0 - state->rotation);
    }
    D::Translate(-state->currentTranslation[0], -state->currentTranslation[1]);
    D::Translate(state->previousTranslation[0], state->previousTranslation[1]);
    mClips.EndFrame(*state);
    return eNoErr;
}

int KCGraphicStreamEngineOpenGL::BeginStream(const GSBeginStreamRecord& record) {
    // Streams and frames share the level handling. The reinterpretation is never read, because
    // BeginLevel takes nothing from its record.
    return BeginLevel(*reinterpret_cast<const GSFrameRecord*>(&record));
}
// Stream and frame ends both go through EndLevel, so they are undone in the same way.
int KCGraphicStreamEngineOpenGL::EndStream(const GSEndRecord&) { return EndLevel(); }
int KCGraphicStreamEngineOpenGL::BeginFrame(const GSFrameRecord& record) { return BeginLevel(record); }
int KCGraphicStreamEngineOpenGL::EndFrame(const GSEndRecord&) { return EndLevel(); }

int KCGraphicStreamEngineOpenGL::RotateFrame(const GSRotateFrameRecord& record) {
    SDrawState* state = GetCurrentState();
    // Between walks there is no state, and the record is ignored.
    if (!state) return eNoErr;
    const double s = GetScale();
    // A second rotation in one frame adds to the first; the frame's end undoes both.
    if (state->rotation != 0) {
        D::Translate(-state->rotationCentreX, -state->rotationCentreY);
        D::Rotate(360.0 - state->rotation);
    }
    // The angle and the scaled, rounded centre are kept so that EndLevel can undo exactly this
    // rotation. Example: x 50 at scale 1.5 gives a centre of 75.
    state->rotation = record.angle;
    state->rotationCentreX = Round(record.x * s);
    state->rotationCentreY = Round(record.y * s);
    // The order Rotate then Translate is what EndLevel and the lines above reverse:
    // Translate(-centre) then Rotate(360 - angle).
    D::Rotate(record.angle);
    D::Translate(state->rotationCentreX, state->rotationCentreY);
    return eNoErr;
}

// ---- pictures and text ----------------------------------------------------------------------------------

KCStResContainerGraphicStreamOpenGL* KCGraphicStreamEngineOpenGL::CurrentContainer() const {
    // This is null between walks, and also when no SetResourcesBaseURL has given the state a
    // container.
    const SDrawState* state = GetCurrentState();
    // Every container of this engine is made by its CreateResContainer.
    return state ? static_cast<KCStResContainerGraphicStreamOpenGL*>(state->container) : nullptr;
}

std::unique_ptr<KCStResContainerGraphicStream> KCGraphicStreamEngineOpenGL::CreateResContainer(
    const FM::KCStPath& path) {
    // The static_cast in CurrentContainer relies on this being the only place that makes this
    // engine's containers.
    return std::make_unique<KCStResContainerGraphicStreamOpenGL>(this, path, mShareContext);
}

namespace {

// The picture's drawn size, for a rectangle of 0 x 0.
auto DrawnSizeOf(CKVImage& image) {
    // The image is captured by reference. GSPictureRect calls the lambda only for a 0 x 0
    // rectangle, within the draw call, while the image is still held.
    return [&image] { return KCSize2D<int32_t>(image.GetDrawWidth(), image.GetDrawHeight()); };
}

void ResetImageBlending() {
    // These restore ordinary source-alpha blending and switch the alpha test off after a
    // constant-alpha draw.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glAlphaFunc(GL_ALWAYS, 0);
    glDisable(GL_ALPHA_TEST);
}

}  // namespace

int KCGraphicStreamEngineOpenGL::DrawImage(const GSDrawImageRecord& record) {
    // A missing container or an unknown id yields eRMResNotFound. The id is narrowed to int16 for
    // the lookup.
    KCStResContainerGraphicStreamOpenGL* container = CurrentContainer();
    CKVImage* image = container ? container->GetImage(static_cast<int16_t>(record.id)) : nullptr;
    if (!image) return eRMResNotFound;
    KURect<short> destination, visible;
    GSPictureRects(record, GetScale(), DrawnSizeOf(*image), destination, visible);
    // An alpha of -1 keeps the picture's own alpha. Any other value becomes a constant blend alpha
    // of alpha / 255 (128 gives about 0.502). The alpha test then drops fragments not above
    // threshold / 255; a threshold of -1 drops only alpha 0.
    const bool constantAlpha = record.alpha != -1;
    if (constantAlpha) {
        glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
        D::SetBlendColor(0, 0, 0, static_cast<float>(record.alpha / 255.0));
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, record.threshold == -1 ? 0.0f : static_cast<float>(record.threshold / 255.0));
    }
    // Only the 56-byte layout carries flags; a shorter record passes 0.
    image->DrawClipped(destination, visible, record.header.length == 56 ? record.flags : 0);
    // Blend and alpha-test settings are global GL state, so they are reset before the next draw.
    if (constantAlpha) ResetImageBlending();
    return eNoErr;
}

int KCGraphicStreamEngineOpenGL::DrawImageMultipleClips(const GSDrawImageMultipleClipsRecord& record) {
    KCStResContainerGraphicStreamOpenGL* container = CurrentContainer();
    CKVImage* image = container ? container->GetImage(static_cast<int16_t>(record.id)) : nullptr;
    if (!image) return eRMResNotFound;
    // The visible parts come from the newest clip-rects block of rect type. With no such block,
    // the list stays empty.
    const GSDataBlock* block = FindDataBlock(eGSTagClipRects);
    const GSRect* rects = block && block->type == eGSTypeRect ? static_cast<const GSRect*>(GSDataBlockData(*block))
                                                              : nullptr;
    const double s = GetScale();
    const KURect<short> destination =
        GSPictureRect(record.x, record.y, record.width, record.height, DrawnSizeOf(*image));
    std::vector<KURect<short>> visible;
    if (rects) {
        // The count is never negative here, because the walk rejects data blocks that hold one.
        visible.reserve(static_cast<size_t>(block->count));
        for (int32_t i = 0; i < block->count; ++i) {
            const GSRect& g = rects[i];
            // An all-zero rect stands for the whole unscaled destination. It is scaled on the next
            // line like the others.
            KURect<short> v = g.x == 0 && g.y == 0 && g.width == 0 && g.height == 0
                                  ? destination
                                  : GSPictureRect(g.x, g.y, g.width, g.height, DrawnSizeOf(*image));
            v.Scale(s, s);
            visible.push_back(v);
        }
    }
    const bool constantAlpha = record.alpha != -1;
    if (constantAlpha) {
        glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
        D::SetBlendColor(0, 0, 0, static_cast<float>(record.alpha / 255.0));
        // Here the alpha test runs only with an explicit threshold, and it keeps alpha at or above
        // it: a threshold of 128 keeps alpha of 128/255 and more.
        if (record.threshold != -1) {
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GEQUAL, static_cast<float>(record.threshold / 255.0));
        }
    }
    // The destination stays unscaled until here because the all-zero visible rects copy it before
    // their own scaling.
    KURect<short> scaled = destination;
    scaled.Scale(s, s);
    // Only the 40-byte layout carries flags; a shorter record passes 0.
    image->DrawThroughRects(scaled, visible, record.header.length == 40 ? record.flags : 0);
    if (constantAlpha) ResetImageBlending();
    return eNoErr;
}

PluginViewManager::KCFontDescription TextFont(const SDrawState& state, double s) {
    // The name holds at most 31 characters, since a full field may lack a terminating zero. The
    // size is scaled and truncated: 11 at scale 1.5 gives 16. The lowest flag bit is added
    // whenever the scale exceeds 1. The colour unpacks in ColorOf's byte order.
    PluginViewManager::KCFontDescription font;
    font.mName.assign(state.font.name, strnlen(state.font.name, 31));
    font.mSize = static_cast<uint16_t>(static_cast<int>(state.font.size * s));
    font.mFlags = static_cast<uint32_t>(state.font.style) | (s > 1.0 ? 1u : 0u);
    const uint32_t c = state.font.color;
    font.mColor = {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                   static_cast<uint8_t>((c >> 16) & 0xFF), static_cast<uint8_t>(c >> 24)};
    return font;
}

int KCGraphicStreamEngineOpenGL::DrawText(const GSDrawTextRecord& record) {
    KCStResContainerGraphicStreamOpenGL* container = CurrentContainer();
    const GSDataBlock* block = FindDataBlock(eGSTagText);
    // Without a container or a text block the record draws nothing, yet it still succeeds.
    if (!container || !block) return eNoErr;
    const std::string_view text = GSDataBlockText(*block, 255);
    kvOGL::Draw::KCTextDraw* drawer = container->GetTextDraw(record.key);
    if (!drawer) return eNoErr;
    const SDrawState& state = *GetCurrentState();
    const double s = GetScale();
    // The box is the current frame in its own coordinates, (top 0, left 0, bottom height, right
    // width). BeginLevel has already moved the matrix to the frame's origin.
    KURect<short> box(0, 0, static_cast<short>(state.frameHeader.height), static_cast<short>(state.frameHeader.width));
    box.Scale(s, s);
    (void)drawer->SetText(text.data(), text.size());
    drawer->SetFontDescription(TextFont(state, s));
    drawer->DrawAligned(box, static_cast<uint32_t>(record.horizontal), static_cast<uint32_t>(record.vertical));
    return eNoErr;
}

// ---- shapes ---------------------------------------------------------------------------------------------

int KCGraphicStreamEngineOpenGL::DrawOval(const GSDrawOvalRecord& record) {
    const double s = GetScale();
    // The rectangle is built as (top, left, bottom, right): x 10, y 20, width 30, height 40 gives
    // (20, 10, 60, 40) before scaling. The line width is scaled like the bounds.
    KURect<short> bounds(static_cast<short>(record.y), static_cast<short>(record.x),
                         static_cast<short>(record.y + record.height), static_cast<short>(record.x + record.width));
    bounds.Scale(s, s);
    const D::RGBA c = ColorOf(record.color);
    mVertexArray.Clear().SetColor(c.r, c.g, c.b, c.a).SetLineWidth(static_cast<float>(record.thickness * s));
    (void)mVertexArray.DrawEllipse(bounds, record.segments, record.start, record.sweep, record.rotation);
    return eNoErr;
}

int KCGraphicStreamEngineOpenGL::DrawVertices(const GSVerticesRecord& record) {
    const GSDataBlock* block = FindDataBlock(eGSTagPoint2D);
    if (!block) return eNoErr;
    // Vertices are float or int16 pairs; a block of any other type would be read past its end.
    if (block->type != eGSTypeFloat && block->type != eGSTypeInt16) return eNoErr;
    const void* data = GSDataBlockData(*block);
    // The count is of single values, and a vertex is a pair, so a count of 7 gives 3 vertices and
    // drops the odd value.
    const size_t n = static_cast<size_t>(block->count) / 2;
    if (!data || n == 0) return eNoErr;
    uint32_t mode = record.mode;
    // A strip needs two vertices; with exactly two it is drawn as one straight segment.
    if (mode == eGSLineStrip) {
        if (n < 2) return eNoErr;
        if (n == 2) mode = eGSStraightLines;
    }
    const D::RGBA* colours = nullptr;
    if (record.flags & eGSColorsInData) {
        const GSDataBlock* abgr = FindDataBlock(eGSTagRGBAColor);
        // Too few colours for the vertices: the record's colour instead of a read past the block.
        if (abgr && GSElementSize(abgr->type) == 1 && static_cast<uint64_t>(abgr->count) >= n * 4)
            colours = static_cast<const D::RGBA*>(GSDataBlockData(*abgr));
    }
    const double s = GetScale();
    // The push keeps this scale and offset to this draw. Because the Translate follows the Scale,
    // the vertical offset is in the record's own units.
    D::PushMatrix();
    D::Scale(s * record.horizontalScale, s * record.verticalScale, 1.0);
    D::Translate(0, -record.verticalOffset, 0);
    const bool xorMode = (record.flags & eGSDrawInXORMode) != 0;
    if (xorMode) D::SetBlendInvert();
    mVertexArray.Clear().SetLineWidth(static_cast<float>(record.width * s)).SetStipplePattern(record.stipple);
    if (colours) {
        mVertexArray.SetColors(colours, n, true);
    } else {
        const D::RGBA c = ColorOf(record.color);
        mVertexArray.AddColor(c.r, c.g, c.b, c.a, n);
    }
    if (block->type == eGSTypeFloat)
        mVertexArray.SetVertices(static_cast<const D::Float2*>(data), n, true);
    else
        mVertexArray.SetVertices(static_cast<const D::Short2*>(data), n, true);
    // Antialiasing is on unless the record opts out. Line modes use line smoothing and the other
    // modes polygon smoothing.
    const bool smooth = (record.flags & eGSNoAntialias) == 0;
    const bool lines = mode == eGSLineStrip || mode == eGSStraightLines;
    if (lines)
        D::SetLineSmoothing(smooth);
    else
        D::SetPolygonSmoothing(smooth);
    switch (mode) {
        case eGSLineStrip: (void)mVertexArray.DrawLineStrip(); break;
        case eGSStraightLines: (void)mVertexArray.DrawLines(); break;
        case eGSPoints:
        case eGSPointsQ: (void)mVertexArray.DrawPoints(); break;
        case eGSTriangleStrip: (void)mVertexArray.DrawTriangleStrip(); break;
        case eGSTriangleFan: (void)mVertexArray.DrawTriangleFan(); break;
        case eGSPolygon: (void)mVertexArray.DrawPolygon(); break;
        // An unknown mode draws nothing, and the record still returns 0.
        default: break;
    }
    // The state is restored in reverse order, with both smoothings off, so that the next draw
    // starts without them.
    D::SetLineSmoothing(false);
    D::SetPolygonSmoothing(false);
    if (xorMode) D::SetBlendNormal();
    D::PopMatrix();
    // The borrowed arrays belong to the stream: forget them before the walk moves on.
    mVertexArray.Clear();
    return eNoErr;
}

// ---- clipping ---------------------------------------------------------------------------------------------

int KCGraphicStreamEngineOpenGL::ClipVertices(const GSVerticesRecord& record) {
    SDrawState* state = GetCurrentState();
    // Whatever DrawVertices draws between these calls becomes the clip polygon. Its result is
    // ignored, so the polygon is closed even when nothing was drawn.
    mClips.BeginClipPolygon(*state);
    (void)DrawVertices(record);
    mClips.EndClipPolygon();
    return eNoErr;
}

int KCGraphicStreamEngineOpenGL::ClipRect(const GSClipRectRecord& record) {
    // Clipping is delegated together with the state, whose clip flags tell EndLevel what this
    // level must undo.
    mClips.ClipRect(*this, *GetCurrentState(), record);
    return eNoErr;
}

int KCGraphicStreamEngineOpenGL::ClipMultipleRects(const GSEndRecord&) {
    // The clip code settles the rectangles; the lambda only fills them through the drawing layer.
    mClips.ClipMultipleRects(*this, *GetCurrentState(), [](const std::vector<KURect<float>>& rects) {
        D::FillRects(rects);
    });
    return eNoErr;
}

int KCGraphicStreamEngineOpenGL::DrawTestPattern() {
    // Draws one triangle with corners (200, 50), (150, 200) and (250, 200), coloured blue, green
    // and red in vertex order. The array is cleared before and after, so the triangle leaves
    // nothing for the next draw.
    mVertexArray.Clear();
    mVertexArray.AddVertex(int16_t{200}, int16_t{50}).AddVertex(int16_t{150}, int16_t{200}).AddVertex(int16_t{250}, int16_t{200});
    mVertexArray.AddColor(0, 0, 255, 255, 1).AddColor(0, 255, 0, 255, 1).AddColor(255, 0, 0, 255, 1);
    (void)mVertexArray.DrawTriangleFan();
    mVertexArray.Clear();
    return eNoErr;
}

}  // namespace kvGS
KV_END_NAMESPACE
