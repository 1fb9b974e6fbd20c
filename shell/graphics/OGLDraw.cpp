// shell/graphics/OGLDraw.cpp: the fixed-function drawing toolkit (see OGLDraw.h).
#include "shell/graphics/OGLDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/KTErrCodes.h"
#include "shell/graphics/KCOpenGLMaster.h"

KV_BEGIN_NAMESPACE
namespace kvOGL {
namespace Draw {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;

template <typename T>
void Append(VertexStore<T>& store, const T* data, size_t count) {
    store.owned.insert(store.owned.end(), data, data + count);
}

template <typename T>
void Set(VertexStore<T>& store, const T* data, size_t count, bool borrow) {
    if (borrow) {
        store.borrowed = data;
        store.borrowedCount = data ? count : 0;
    } else if (data) {
        Append(store, data, count);
    }
}

template <typename T>
void ClearStore(VertexStore<T>& store) {
    store.owned.clear();
    store.borrowed = nullptr;
    store.borrowedCount = 0;
}

// One quad through a client vertex array: (left, top), (left, bottom), (right, bottom), (right, top).
template <typename T>
void Quad(T left, T top, T right, T bottom, GLenum type) {
    const T v[8] = {left, top, left, bottom, right, bottom, right, top};
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, type, 0, v);
    glDrawArrays(GL_QUADS, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
}

template <typename P>
void DrawPoints(const P* points, size_t count, GLenum type, GLenum mode) {
    if (!points || count == 0) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, type, 0, points);
    glDrawArrays(mode, 0, static_cast<GLsizei>(count));
    glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace

// ---- VertexArray -------------------------------------------------------------------------

VertexArray::VertexArray(const VertexArray& other) = default;

// Clearing here only drops the borrowed pointers; borrowed arrays stay the caller's and are never
// freed.
VertexArray::~VertexArray() {
    Clear();
}

// Each AddVertex overload also sets the array's kind, so the last kind added decides which store
// Draw reads; data already in another kind's store is kept but ignored.
VertexArray& VertexArray::AddVertex(const Short2& p) {
    mShort2.owned.push_back(p);
    mVertexType = GL_SHORT;
    mVertexComponents = 2;
    return *this;
}
VertexArray& VertexArray::AddVertex(const Short3& p) {
    mShort3.owned.push_back(p);
    mVertexType = GL_SHORT;
    mVertexComponents = 3;
    return *this;
}
VertexArray& VertexArray::AddVertex(const Float2& p) {
    mFloat2.owned.push_back(p);
    mVertexType = GL_FLOAT;
    mVertexComponents = 2;
    return *this;
}
VertexArray& VertexArray::AddVertex(const Float3& p) {
    mFloat3.owned.push_back(p);
    mVertexType = GL_FLOAT;
    mVertexComponents = 3;
    return *this;
}

// Defines AddVertices and SetVertices for one vertex kind; both switch the array's kind to it,
// like AddVertex.
#define KV_VERTICES(Kind, store, type, components)                                          \
    VertexArray& VertexArray::AddVertices(const std::vector<Kind>& points) {               \
        store.owned.reserve(store.owned.size() + points.size());                           \
        Append(store, points.data(), points.size());                                       \
        mVertexType = type;                                                                \
        mVertexComponents = components;                                                    \
        return *this;                                                                      \
    }                                                                                      \
    VertexArray& VertexArray::SetVertices(const Kind* points, size_t count, bool borrow) { \
        Set(store, points, count, borrow);                                                 \
        mVertexType = type;                                                                \
        mVertexComponents = components;                                                    \
        return *this;                                                                      \
    }
// Four kinds: GL_SHORT and GL_FLOAT, each with 2 or 3 components.
KV_VERTICES(Short2, mShort2, GL_SHORT, 2)
KV_VERTICES(Short3, mShort3, GL_SHORT, 3)
KV_VERTICES(Float2, mFloat2, GL_FLOAT, 2)
KV_VERTICES(Float3, mFloat3, GL_FLOAT, 3)
#undef KV_VERTICES

VertexArray& VertexArray::AddColor(uint8_t r, uint8_t g, uint8_t b, size_t n) {
    // Appends n copies, so one call can colour n vertices; n of 0 changes only the colour kind.
    mRGB.owned.insert(mRGB.owned.end(), n, RGB{r, g, b});
    mColorComponents = 3;
    return *this;
}
VertexArray& VertexArray::AddColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a, size_t n) {
    mRGBA.owned.insert(mRGBA.owned.end(), n, RGBA{r, g, b, a});
    mColorComponents = 4;
    return *this;
}
VertexArray& VertexArray::AddColor(const RGB* colour, size_t n) {
    // A null colour leaves the array unchanged, including its colour kind.
    return colour ? AddColor(colour->r, colour->g, colour->b, n) : *this;
}
VertexArray& VertexArray::AddColor(const RGBA* colour, size_t n) {
    return colour ? AddColor(colour->r, colour->g, colour->b, colour->a, n) : *this;
}
VertexArray& VertexArray::SetColors(const RGB* colours, size_t count, bool borrow) {
    Set(mRGB, colours, count, borrow);
    mColorComponents = 3;
    return *this;
}
VertexArray& VertexArray::SetColors(const RGBA* colours, size_t count, bool borrow) {
    Set(mRGBA, colours, count, borrow);
    mColorComponents = 4;
    return *this;
}

// After Clear the array has no kind, so IsCompatible accepts any kind and Draw sees no vertices.
VertexArray& VertexArray::Clear() {
    ClearStore(mShort2);
    ClearStore(mShort3);
    ClearStore(mFloat2);
    ClearStore(mFloat3);
    ClearStore(mRGB);
    ClearStore(mRGBA);
    // These three are all int32_t, so the chained assignment zeroes each of them.
    mVertexType = mVertexComponents = mColorComponents = 0;
    mLineWidth = 1.0f;
    mFirst = mEnd = mChunkStart = mChunkEnd = 0;
    return *this;
}

VertexArray& VertexArray::SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    mColor[0] = r;
    mColor[1] = g;
    mColor[2] = b;
    mColor[3] = a;
    return *this;
}
VertexArray& VertexArray::SetLineWidth(float width) {
    mLineWidth = width;
    return *this;
}
VertexArray& VertexArray::SetStipplePattern(uint16_t pattern) {
    mStipple = pattern;
    return *this;
}
// End is exclusive; a range with first not below end is ignored by Draw, which then covers the
// whole array.
VertexArray& VertexArray::SetDrawRange(uint64_t first, uint64_t end) {
    mFirst = first;
    mEnd = end;
    return *this;
}

// An array with no kind yet accepts any kind; otherwise both the GL type and the component count
// must match.
bool VertexArray::IsCompatible(int type, int components) const {
    return (mVertexType == 0 && mVertexComponents == 0) || (mVertexType == type && mVertexComponents == components);
}

size_t VertexArray::GetVertexCount() const {
    if (mVertexType == GL_SHORT && mVertexComponents == 2) return mShort2.Count();
    if (mVertexType == GL_SHORT && mVertexComponents == 3) return mShort3.Count();
    if (mVertexType == GL_FLOAT && mVertexComponents == 2) return mFloat2.Count();
    if (mVertexType == GL_FLOAT && mVertexComponents == 3) return mFloat3.Count();
    return 0;
}

size_t VertexArray::GetColorCount() const {
    if (mColorComponents == 3) return mRGB.Count();
    if (mColorComponents == 4) return mRGBA.Count();
    return 0;
}

// Bytes per vertex: components times 2 for GL_SHORT or 4 for GL_FLOAT, e.g. 3 floats give 12; 0
// when the array has no kind.
size_t VertexArray::GetVertexStride() const {
    if (mVertexType == GL_SHORT && mVertexComponents == 2) return 4;
    if (mVertexType == GL_SHORT && mVertexComponents == 3) return 6;
    if (mVertexType == GL_FLOAT && mVertexComponents == 2) return 8;
    if (mVertexType == GL_FLOAT && mVertexComponents == 3) return 12;
    return 0;
}

const void* VertexArray::GetVertexData() const {
    if (mVertexType == GL_SHORT && mVertexComponents == 2) return mShort2.Data();
    if (mVertexType == GL_SHORT && mVertexComponents == 3) return mShort3.Data();
    if (mVertexType == GL_FLOAT && mVertexComponents == 2) return mFloat2.Data();
    if (mVertexType == GL_FLOAT && mVertexComponents == 3) return mFloat3.Data();
    return nullptr;
}

const void* VertexArray::ColorData() const {
    if (mColorComponents == 3) return mRGB.Data();
    if (mColorComponents == 4) return mRGBA.Data();
    return nullptr;
}

size_t VertexArray::GetByteSize() const {
    return GetVertexCount() * GetVertexStride();
}

size_t VertexArray::GetColorByteSize() const {
    // Colours are unsigned bytes, so each component is one byte: 10 RGBA colours give 40.
    return GetColorCount() * static_cast<size_t>(mColorComponents);
}

// The current-state push keeps the current colour, which a colour array can leave changed.
int VertexArray::Draw(GLenum mode) {
    glPushAttrib(GL_CURRENT_BIT);
    const size_t total = GetVertexCount();
    size_t n = total;
    uint64_t first = 0;
    // Range example: first 10, end 20 and 30 vertices draw 10 vertices from vertex 10; with only
    // 15 vertices the end is past the data, so n is 0 and nothing is drawn, still returning 0.
    if (mFirst < mEnd) {
        first = mFirst;
        n = total >= mEnd ? static_cast<size_t>(mEnd - mFirst) : 0;
    }
    int result = 0;
    if (n > 0) {
        const auto* vertices = static_cast<const uint8_t*>(GetVertexData());
        const auto* colours = static_cast<const uint8_t*>(ColorData());
        const size_t stride = GetVertexStride();
        size_t done = 0;
        // Chunks hold at most kChunk vertices. For 70000 vertices: 0..32767, then from 32766 for
        // 32767, then from 65532 for the last 4468, ending exactly at 70000.
        while (done < n) {
            const size_t chunk = std::min(n - done, kChunk);
            mChunkStart = first + done;
            mChunkEnd = mChunkStart + chunk;
            // An array with no kind or no data stops with eGMNoVertices; the break still reaches
            // the disable calls below.
            if (stride == 0 || !vertices) {
                result = eGMNoVertices;
                break;
            }
            glEnableClientState(GL_VERTEX_ARRAY);
            // The pointer already starts at the chunk's first vertex, which is why glDrawArrays
            // below starts at 0.
            glVertexPointer(mVertexComponents, static_cast<GLenum>(mVertexType), 0, vertices + mChunkStart * stride);
            if (mColorComponents == 3 || mColorComponents == 4) {
                // Colours must reach the end of this chunk; fewer stop the draw with eGMNoColors,
                // and chunks already drawn stay drawn.
                if (GetColorCount() < mChunkEnd || !colours) {
                    result = eGMNoColors;
                    break;
                }
                glEnableClientState(GL_COLOR_ARRAY);
                glColorPointer(mColorComponents, GL_UNSIGNED_BYTE, 0,
                               colours + mChunkStart * static_cast<size_t>(mColorComponents));
            }
            glDrawArrays(mode, 0, static_cast<GLsizei>(chunk));
            done += chunk;
            if (done < n) done -= 1;  // the next chunk starts with this one's last vertex
        }
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
    }
    glPopAttrib();
    return result;
}

int VertexArray::DrawPoints() {
    // The line width doubles as the point size; it stays set after the draw.
    glPointSize(mLineWidth);
    return Draw(GL_POINTS);
}

int VertexArray::DrawLines() {
    // Stipple is switched on with the array's pattern (solid 0xFFFF by default) and switched off
    // after, whatever it was before; the line width stays set.
    glEnable(GL_LINE_STIPPLE);
    glLineWidth(mLineWidth);
    glLineStipple(1, mStipple);
    const int result = Draw(GL_LINES);
    glDisable(GL_LINE_STIPPLE);
    return result;
}

int VertexArray::DrawLineStrip() {
    glEnable(GL_LINE_STIPPLE);
    glLineWidth(mLineWidth);
    glLineStipple(1, mStipple);
    const int result = Draw(GL_LINE_STRIP);
    glDisable(GL_LINE_STIPPLE);
    return result;
}

int VertexArray::DrawPolygon() {
    return Draw(GL_POLYGON);
}
int VertexArray::DrawTriangleFan() {
    return Draw(GL_TRIANGLE_FAN);
}
int VertexArray::DrawTriangleStrip() {
    return Draw(GL_TRIANGLE_STRIP);
}

// Point example: segments 64, start 0, sweep 360 add the centre plus 65 rim points, the last on
// the first, closing the ellipse.
int VertexArray::DrawEllipse(const KURect<int16_t>& bounds, unsigned segments, float start, float sweep,
                             float rotation) {
    // Radii are half the bounds' width and height in int16_t, e.g. a width of 100 gives 50, a
    // height of 51 gives 25.
    const int16_t rx = static_cast<int16_t>(static_cast<int16_t>(bounds.right - bounds.left) / 2);
    const int16_t ry = static_cast<int16_t>(static_cast<int16_t>(bounds.bottom - bounds.top) / 2);
    const double cx = bounds.left + rx, cy = bounds.top + ry;
    // Zero segments return before any state is pushed or any point added.
    if (segments == 0) return 0;  // no points to draw between
    glPushAttrib(GL_CURRENT_BIT | GL_POLYGON_BIT);
    glPolygonMode(GL_FRONT, GL_FILL);
    glPushMatrix();
    // Points are built around (0, 0) and moved to the centre by this translation, undone by the
    // matrix pop below.
    glTranslated(cx, cy, 0);

    // Room for the centre and segments + 1 rim points, appended after any Float2 points already
    // stored.
    mFloat2.owned.reserve(mFloat2.owned.size() + segments + 2);
    const RGBA colour{mColor[0], mColor[1], mColor[2], mColor[3]};
    // AddVertex(Float2) and AddColor(RGBA) make the array a Float2 array with RGBA colours from
    // here on.
    AddVertex(Float2{0, 0});
    AddColor(&colour, 1);
    const double r = rotation * kTwoPi / 360.0;
    // Subtracting a quarter turn puts angle 0 at (0, -ry), straight up with y down; increasing
    // angles then run clockwise on screen.
    double t = start * kTwoPi / 360.0 - kHalfPi;
    // Each segment covers sweep / segments degrees in radians, e.g. 360 over 64 gives about 0.098.
    const double step = sweep * kTwoPi / 360.0 / segments;
    for (unsigned i = 0; i <= segments; ++i) {
        const double px = rx * std::cos(t), py = ry * std::sin(t);
        // The rim point is turned by the rotation angle about the centre with the standard 2-D
        // rotation.
        AddVertex(Float2{static_cast<float>(px * std::cos(r) - py * std::sin(r)),
                         static_cast<float>(px * std::sin(r) + py * std::cos(r))});
        AddColor(&colour, 1);
        t += step;
    }
    // The fan draws every vertex in the store, the centre first, so it fills the pie between the
    // rim points.
    int result = Draw(GL_TRIANGLE_FAN);
    if (result == 0 && mLineWidth > 0) {
        // The outline: the same points without the centre, which is the first one the
        // builder added.
        const size_t centre = mFloat2.owned.size() - (segments + 2);
        mFloat2.owned.erase(mFloat2.owned.begin() + static_cast<ptrdiff_t>(centre));
        // The matching centre colour is removed so colours stay aligned with the remaining
        // vertices.
        if (mRGBA.owned.size() >= segments + 2)
            mRGBA.owned.erase(mRGBA.owned.end() - static_cast<ptrdiff_t>(segments + 2));
        glEnable(GL_LINE_SMOOTH);
        glLineWidth(mLineWidth);
        // The outline runs along the rim only; without the centre a partial sweep shows no radii.
        result = Draw(GL_LINE_STRIP);
        glDisable(GL_LINE_SMOOTH);
    }
    glPopMatrix();
    glPopAttrib();
    return result;
}

// ---- free functions ----------------------------------------------------------------------

namespace {

// One rectangle drawn filled or as its frame, with the colour and polygon state kept.
template <class T>
void PolygonRect(GLenum mode, const KURect<T>& r, GLenum type) {
    // The push keeps the current colour and polygon mode, so the mode set for this rectangle does
    // not outlast it.
    glPushAttrib(GL_CURRENT_BIT | GL_POLYGON_BIT);
    glPolygonMode(GL_FRONT, mode);
    Quad<T>(r.left, r.top, r.right, r.bottom, type);
    glPopAttrib();
}

}  // namespace

void FillRect(const KURect<int16_t>& r) { PolygonRect<GLshort>(GL_FILL, r, GL_SHORT); }

void FillRectF(const KURect<float>& r) { PolygonRect<GLfloat>(GL_FILL, r, GL_FLOAT); }

void FrameRect(const KURect<int16_t>& r) { PolygonRect<GLshort>(GL_LINE, r, GL_SHORT); }

void FrameRectF(const KURect<float>& r) { PolygonRect<GLfloat>(GL_LINE, r, GL_FLOAT); }

void XorFrameRect(const KURect<int16_t>& r) {
    // The colour-buffer bit covers the logic-op enable and mode, so the pop below restores them;
    // XOR with white inverts the frame's pixels, and drawing the same frame again restores them.
    glPushAttrib(GL_CURRENT_BIT | GL_POLYGON_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_COLOR_LOGIC_OP);
    glColor4f(1, 1, 1, 1);
    glPolygonMode(GL_FRONT, GL_LINE);
    glLogicOp(GL_XOR);
    Quad<GLshort>(r.left, r.top, r.right, r.bottom, GL_SHORT);
    glPopAttrib();
}

void FillRects(const std::vector<KURect<float>>& rects) {
    if (rects.empty()) return;
    // Eight floats per rectangle, so every rectangle goes out in one draw of rects.size() * 4
    // vertices.
    std::vector<GLfloat> v;
    v.reserve(rects.size() * 8);
    for (const auto& r : rects) v.insert(v.end(), {r.left, r.top, r.left, r.bottom, r.right, r.bottom, r.right, r.top});
    glPushAttrib(GL_CURRENT_BIT | GL_POLYGON_BIT);
    glPolygonMode(GL_FRONT, GL_FILL);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, v.data());
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(rects.size() * 4));
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopAttrib();
}

void DrawPolyline(const Short2* points, size_t count) {
    DrawPoints(points, count, GL_SHORT, GL_LINE_STRIP);
}
void DrawPolyline(const Float2* points, size_t count) {
    DrawPoints(points, count, GL_FLOAT, GL_LINE_STRIP);
}
void FillPolygon(const Short2* points, size_t count) {
    DrawPoints(points, count, GL_SHORT, GL_POLYGON);
}
void FillPolygon(const Float2* points, size_t count) {
    DrawPoints(points, count, GL_FLOAT, GL_POLYGON);
}
void DrawLine(Short2 a, Short2 b) {
    const Short2 points[2] = {a, b};
    DrawPoints(points, 2, GL_SHORT, GL_LINES);
}
void DrawLine(Float2 a, Float2 b) {
    const Float2 points[2] = {a, b};
    DrawPoints(points, 2, GL_FLOAT, GL_LINES);
}

void BeginStencilClip() {
    // Stencil is cleared to 0; with GL_NEVER no colour is drawn, and GL_INCR on a failing test
    // raises the stencil by 1 wherever a shape covers.
    glClearStencil(0);
    glEnable(GL_STENCIL_TEST);
    glClear(GL_STENCIL_BUFFER_BIT);
    glStencilFunc(GL_NEVER, 0, 0);
    glStencilOp(GL_INCR, GL_INCR, GL_INCR);
}

// Marks the rectangle with 1 and then passes only where the stencil's low bit is 1, that is inside
// it.
void SetStencilClipToRect(const KURect<int16_t>& r) {
    BeginStencilClip();
    FillRect(r);
    glStencilFunc(GL_EQUAL, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void SetStencilClipToRects(const std::vector<KURect<float>>& rects) {
    BeginStencilClip();
    FillRects(rects);
    // GL_LEQUAL with reference 1 passes where the stencil is 1 or more, so a pixel covered by two
    // overlapping rectangles (count 2) still passes.
    glStencilFunc(GL_LEQUAL, 1, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void SetStencilClipMode(int mode) {
    // Reuses the marks already in the stencil: GL_NOTEQUAL draws where the low bit is 0, outside
    // the shapes.
    glStencilFunc(mode == 1 ? GL_NOTEQUAL : GL_EQUAL, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void EndStencilClip() {
    glDisable(GL_STENCIL_TEST);
}

// The attribute push must be matched by EndScissor, whose pop restores the earlier scissor box and
// enable state.
void BeginScissor(const KURect<int16_t>& r, int16_t vertical, int16_t horizontal) {
    glPushAttrib(GL_SCISSOR_BIT);
    glEnable(GL_SCISSOR_TEST);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const auto x = static_cast<int16_t>(r.left + horizontal);
    // glScissor counts y from the bottom: with a viewport 600 high, a bottom of 150 and no offset,
    // y is 450, and a top of 100 gives a height of 50.
    const auto y = static_cast<int16_t>(static_cast<int16_t>(viewport[3]) - r.bottom - vertical);
    const auto w = static_cast<int16_t>(r.right - r.left);
    const auto h = static_cast<int16_t>(r.bottom - r.top);
    glScissor(x, y, w, h);
}

void EndScissor() {
    glDisable(GL_SCISSOR_TEST);
    glPopAttrib();
}

void SetBlendNormal() {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void SetBlendInvert() {
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
}

void SetBlendColor(float r, float g, float b, float a) {
    using BlendColorFn = void (*)(GLfloat, GLfloat, GLfloat, GLfloat);
    // The blend-colour entry point comes from the OpenGL master; when it returns null nothing is
    // set.
    if (void* proc = Config::KCOpenGLMaster::GetBlendColorProc()) reinterpret_cast<BlendColorFn>(proc)(r, g, b, a);
}

void SetLineSmoothing(bool on) {
    if (on) {
        glEnable(GL_LINE_SMOOTH);
        glEnable(GL_POINT_SMOOTH);
    } else {
        glDisable(GL_LINE_SMOOTH);
        glDisable(GL_POINT_SMOOTH);
    }
}

void SetPolygonSmoothing(bool on) {
    if (on) {
        glEnable(GL_POLYGON_SMOOTH);
        glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    } else {
        glDisable(GL_POLYGON_SMOOTH);
        glHint(GL_POLYGON_SMOOTH_HINT, GL_DONT_CARE);
    }
}

void EnableSmoothing() {
    SetLineSmoothing(true);
}
void DisableSmoothing() {
    SetLineSmoothing(false);
}
void EnablePolygonSmoothing() {
    SetPolygonSmoothing(true);
}
void DisablePolygonSmoothing() {
    SetPolygonSmoothing(false);
}

// Leaves stipple enabled until ClearLineStipple; a factor of 2 stretches each bit of the pattern
// to two pixels.
void SetLineStipple(int factor, uint16_t pattern) {
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(factor, pattern);
}

void ClearLineStipple() {
    if (glIsEnabled(GL_LINE_STIPPLE)) glDisable(GL_LINE_STIPPLE);
}

void SetLineWidth(float width) {
    // A width of 0 or below is drawn as 1.
    glLineWidth(width <= 0 ? 1.0f : width);
}

void SetPolygonMode(GLenum face, GLenum mode) {
    glPolygonMode(face, mode);
}
void PushCurrentAndPolygonState() {
    glPushAttrib(GL_CURRENT_BIT | GL_POLYGON_BIT);
}
void PopState() {
    glPopAttrib();
}
void PushMatrix() {
    glPushMatrix();
}
void PopMatrix() {
    glPopMatrix();
}
void Translate(double x, double y, double z) {
    glTranslated(x, y, z);
}
void Scale(double x, double y, double z) {
    glScaled(x, y, z);
}
void Rotate(double degrees) {
    // Turns about the z axis, the screen's normal; the angle goes through float before glRotated.
    glRotated(static_cast<float>(degrees), 0, 0, 1);
}
void GetModelViewMatrix(float out[16]) {
    glGetFloatv(GL_MODELVIEW_MATRIX, out);
}

void SetClearColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // Maps 0..255 to 0..1, e.g. 128 gives about 0.502.
    glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}
void SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    glColor4ub(r, g, b, a);
}
void SetColor(float r, float g, float b) {
    glColor3f(r, g, b);
}
void SetColor(float r, float g, float b, float a) {
    glColor4f(r, g, b, a);
}
void SetColor(int r, int g, int b) {
    // Values outside 0..255 wrap in the cast to GLubyte, e.g. 256 becomes 0.
    glColor3ub(static_cast<GLubyte>(r), static_cast<GLubyte>(g), static_cast<GLubyte>(b));
}
void SetColor(int r, int g, int b, int a) {
    glColor4ub(static_cast<GLubyte>(r), static_cast<GLubyte>(g), static_cast<GLubyte>(b), static_cast<GLubyte>(a));
}
void SetColor(const uint8_t rgb[3]) {
    glColor3ubv(rgb);
}

void DeleteTexture(GLuint& texture) {
    // The name is zeroed in every case, so a second call with the same variable does nothing.
    if (texture != 0 && glIsTexture(texture)) glDeleteTextures(1, &texture);
    texture = 0;
}

// A zero name creates the texture with repeat wrapping and linear filtering; a nonzero one is
// reused as it is.
void CopyFrameToTexture(GLuint& texture, const KURect<int16_t>& r) {
    if (texture != 0) {
        glBindTexture(GL_TEXTURE_2D, texture);
    } else {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    // Each call redefines level 0 as an RGB copy of the rectangle read from the current read
    // buffer, resizing the texture to it.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, r.left, r.top, static_cast<int16_t>(r.right - r.left),
                     static_cast<int16_t>(r.bottom - r.top), 0);
}

void ReadPixels(const KURect<int16_t>& r, const char* format, Utils::KCStMemObj& out) {
    const bool rgba = format && std::strcmp(format, "RGBA") == 0;
    const int bytes = rgba ? 4 : 3;
    // A reversed rectangle gives a negative size, clamped to 0.
    const int width = std::max(0, static_cast<int>(static_cast<int16_t>(r.right - r.left)));
    const int height = std::max(0, static_cast<int>(static_cast<int16_t>(r.bottom - r.top)));
    // Pack alignment 1 keeps rows tightly packed, so the buffer is exactly width * height * bytes,
    // e.g. 10 x 4 RGB gives 120.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    const size_t size = static_cast<size_t>(height) * static_cast<size_t>(width) * static_cast<size_t>(bytes);
    // A nonzero ResizePtr result stops before reading; a zero-sized rectangle stops after
    // resizing, leaving an empty buffer.
    if (out.ResizePtr(size) != 0) return;
    if (size == 0) return;
    // Bytes the read leaves unwritten keep this fill value.
    std::memset(out.GetPtr(), 0x82, size);
    glReadPixels(r.left, r.top, width, height, rgba ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, out.GetPtr());
}

void DrawTextureToRect(GLuint texture, const KURect<float>& r) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    Config::ResetPixelUnpackState();
    // Wrap and filter settings belong to the texture object and stay on it after this call.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex3f(r.left, r.bottom, 1);
    glTexCoord2f(1, 1);
    glVertex3f(r.right, r.bottom, 1);
    glTexCoord2f(1, 0);
    glVertex3f(r.right, r.top, 1);
    glTexCoord2f(0, 0);
    glVertex3f(r.left, r.top, 1);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

namespace {

// The front and back polygon modes by name, on one line after the prefix.
void PrintPolygonMode(const char* prefix) {
    GLint modes[2] = {0, 0};
    // GL_POLYGON_MODE yields two values, the front mode then the back mode.
    glGetIntegerv(GL_POLYGON_MODE, modes);
    std::printf("%s%s, %s\n", prefix, Config::GetGLEnumName(static_cast<uint32_t>(modes[0])),
                Config::GetGLEnumName(static_cast<uint32_t>(modes[1])));
}

}  // namespace

void DrawTextureToRect(GLuint texture, const KURect<int>& r) {
    PrintPolygonMode("DrawTextureToRect GL_POLYGON_MODE before: ");
    // The current and polygon bits are pushed so that the fill mode set next is undone by the pop,
    // which the trace after the pop shows.
    glPushAttrib(GL_CURRENT_BIT | GL_POLYGON_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    Config::ResetPixelUnpackState();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const GLint vertices[12] = {r.left, r.bottom, 1, r.right, r.bottom, 1, r.right, r.top, 1, r.left, r.top, 1};
    const GLfloat coordinates[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_INT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    glDrawArrays(GL_QUADS, 0, 4);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    PrintPolygonMode("DrawTextureToRect GL_POLYGON_MODE after: ");
    glPopAttrib();
    PrintPolygonMode("DrawTextureToRect GL_POLYGON_MODE post pop: ");
    // Flushing makes the three trace lines appear at once, even when standard output is buffered.
    std::fflush(stdout);
}

int RectArea(const KURect<int16_t>& r) {
    // The int16_t width and height are multiplied as int, so 300 by 200 gives 60000; a reversed
    // rectangle gives a negative area.
    return static_cast<int16_t>(r.right - r.left) * static_cast<int16_t>(r.bottom - r.top);
}

}  // namespace Draw
}  // namespace kvOGL
KV_END_NAMESPACE
