// shell/graphics/OGLDraw.h: the fixed-function OpenGL toolkit: a reusable vertex array
// with per-vertex colours, drawn through client-side arrays in chunks, with an ellipse and
// arc builder; and free functions around a few OpenGL calls each (rectangles, lines,
// polygons, stencil and scissor clips, blending, smoothing, stipple, colours, matrices,
// pixel read-back, textures).
//
//     kvOGL::Draw::VertexArray array;
//     array.Clear().SetColor(255, 0, 0, 255).SetLineWidth(2);
//     array.DrawEllipse({0, 0, 100, 50}, 64, 0, 360, 0);
//
// The y axis points down (the OpenGL master's projection), so "top" is the smaller y.
// Errors:  Draw and the Draw... operations: 0, -3505 (no vertices) or -3506 (fewer colours
//          than vertices); the array keeps its data. Nothing throws but the allocator.
// Threads: the thread whose OpenGL context is current; nothing here makes one current.
// Owner:   an array owns only its owned stores; borrowed stores belong to the caller and
//          must outlive every Draw.
#pragma once
#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/KURect.h"
#include "foundation/KVBuild.h"
#include "foundation/Utils/KCStMemObj.h"

KV_BEGIN_NAMESPACE
namespace kvOGL {
namespace Draw {

struct Short2 {
    int16_t x = 0, y = 0;
};
struct Short3 {
    int16_t x = 0, y = 0, z = 0;
};
struct Float2 {
    float x = 0, y = 0;
};
struct Float3 {
    float x = 0, y = 0, z = 0;
};
struct RGB {
    uint8_t r = 0, g = 0, b = 0;
};
struct RGBA {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

/// One store: a borrowed array (used when set) or an owned growable one.
template <typename T>
struct VertexStore {
    const T* borrowed = nullptr;
    size_t borrowedCount = 0;
    std::vector<T> owned;
    size_t Count() const { return borrowed ? borrowedCount : owned.size(); }
    const T* Data() const { return borrowed ? borrowed : owned.data(); }
};

class VertexArray {
public:
    static constexpr size_t kChunk = 32767;

    VertexArray() = default;
    VertexArray(const VertexArray& other);
    VertexArray& operator=(const VertexArray&) = delete;
    ~VertexArray();

    VertexArray& AddVertex(int16_t x, int16_t y) { return AddVertex(Short2{x, y}); }
    VertexArray& AddVertex(int16_t x, int16_t y, int16_t z) { return AddVertex(Short3{x, y, z}); }
    VertexArray& AddVertex(float x, float y) { return AddVertex(Float2{x, y}); }
    VertexArray& AddVertex(float x, float y, float z) { return AddVertex(Float3{x, y, z}); }
    VertexArray& AddVertex(const Short2& p);
    VertexArray& AddVertex(const Short3& p);
    VertexArray& AddVertex(const Float2& p);
    VertexArray& AddVertex(const Float3& p);
    VertexArray& AddVertices(const std::vector<Short2>& points);
    VertexArray& AddVertices(const std::vector<Short3>& points);
    VertexArray& AddVertices(const std::vector<Float2>& points);
    VertexArray& AddVertices(const std::vector<Float3>& points);
    /// SetVertices: borrow the caller's array (borrow true) or append copies of it.
    VertexArray& SetVertices(const Short2* points, size_t count, bool borrow);
    VertexArray& SetVertices(const Short3* points, size_t count, bool borrow);
    VertexArray& SetVertices(const Float2* points, size_t count, bool borrow);
    VertexArray& SetVertices(const Float3* points, size_t count, bool borrow);

    /// AddColor: the colour n times.
    VertexArray& AddColor(uint8_t r, uint8_t g, uint8_t b, size_t n);
    VertexArray& AddColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a, size_t n);
    VertexArray& AddColor(const RGB* colour, size_t n);
    VertexArray& AddColor(const RGBA* colour, size_t n);
    VertexArray& SetColors(const RGB* colours, size_t count, bool borrow);
    VertexArray& SetColors(const RGBA* colours, size_t count, bool borrow);

    /// Clear: empty, no kind, line width 1, no range; keeps the current colour, the
    /// stipple pattern and the owned arrays' capacity.
    VertexArray& Clear();
    VertexArray& SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    VertexArray& SetLineWidth(float width);
    VertexArray& SetStipplePattern(uint16_t pattern);
    VertexArray& SetDrawRange(uint64_t first, uint64_t end);

    bool IsCompatible(int type, int components) const;
    size_t GetVertexCount() const;
    size_t GetColorCount() const;
    size_t GetVertexStride() const;
    const void* GetVertexData() const;
    size_t GetByteSize() const;
    size_t GetColorByteSize() const;
    int GetVertexType() const { return mVertexType; }
    int GetVertexComponents() const { return mVertexComponents; }
    int GetColorComponents() const { return mColorComponents; }
    float GetLineWidth() const { return mLineWidth; }
    uint16_t GetStipplePattern() const { return mStipple; }
    const uint8_t* GetCurrentColor() const { return mColor; }

    int Draw(GLenum mode);
    int DrawPoints();
    int DrawLines();
    int DrawLineStrip();
    int DrawPolygon();
    int DrawTriangleFan();
    int DrawTriangleStrip();
    /// DrawEllipse: a filled pie (or ellipse) inside the bounds and, with a line width
    /// above 0, its outline; angles in degrees, 0 straight up, clockwise on screen.
    int DrawEllipse(const KURect<int16_t>& bounds, unsigned segments, float start, float sweep, float rotation);

private:
    const void* ColorData() const;

    VertexStore<Short2> mShort2;
    VertexStore<Short3> mShort3;
    VertexStore<Float2> mFloat2;
    VertexStore<Float3> mFloat3;
    VertexStore<RGB> mRGB;
    VertexStore<RGBA> mRGBA;
    int32_t mVertexType = 0;
    int32_t mColorComponents = 0;
    int32_t mVertexComponents = 0;
    uint64_t mFirst = 0, mEnd = 0;
    uint8_t mColor[4] = {0, 0, 0, 255};
    float mLineWidth = 1.0f;
    uint16_t mStipple = 0xFFFF;
    uint64_t mChunkStart = 0, mChunkEnd = 0;
};

// ---- free functions (rectangles int16 {top, left, bottom, right} unless float) -------------

void FillRect(const KURect<int16_t>& r);
void FillRectF(const KURect<float>& r);
void FrameRect(const KURect<int16_t>& r);
void FrameRectF(const KURect<float>& r);
void XorFrameRect(const KURect<int16_t>& r);
void FillRects(const std::vector<KURect<float>>& rects);
void DrawPolyline(const Short2* points, size_t count);
void DrawPolyline(const Float2* points, size_t count);
void FillPolygon(const Short2* points, size_t count);
void FillPolygon(const Float2* points, size_t count);
void DrawLine(Short2 a, Short2 b);
void DrawLine(Float2 a, Float2 b);

void SetStencilClipToRect(const KURect<int16_t>& r);
void SetStencilClipToRects(const std::vector<KURect<float>>& rects);
void BeginStencilClip();
/// SetStencilClipMode: 1 draws outside the marked shapes, anything else inside.
void SetStencilClipMode(int mode);
void EndStencilClip();
/// BeginScissor: clips to the rectangle moved by the offset (vertical, horizontal).
void BeginScissor(const KURect<int16_t>& r, int16_t vertical, int16_t horizontal);
void EndScissor();

void SetBlendNormal();
void SetBlendInvert();
void SetBlendColor(float r, float g, float b, float a);
void SetLineSmoothing(bool on);
void SetPolygonSmoothing(bool on);
void EnableSmoothing();
void DisableSmoothing();
void EnablePolygonSmoothing();
void DisablePolygonSmoothing();
void SetLineStipple(int factor, uint16_t pattern);
void ClearLineStipple();
void SetLineWidth(float width);
void SetPolygonMode(GLenum face, GLenum mode);
void PushCurrentAndPolygonState();
void PopState();
void PushMatrix();
void PopMatrix();
void Translate(double x, double y, double z = 0.0);
void Scale(double x, double y, double z = 1.0);
void Rotate(double degrees);
void GetModelViewMatrix(float out[16]);
void SetClearColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void SetColor(float r, float g, float b);
void SetColor(float r, float g, float b, float a);
void SetColor(int r, int g, int b);
void SetColor(int r, int g, int b, int a);
void SetColor(const uint8_t rgb[3]);
void DeleteTexture(GLuint& texture);
void CopyFrameToTexture(GLuint& texture, const KURect<int16_t>& r);
/// ReadPixels: the rectangle's pixels, 4 bytes each for "RGBA", else 3, rows from the
/// bottom as OpenGL reads them.
void ReadPixels(const KURect<int16_t>& r, const char* format, Utils::KCStMemObj& out);
/// DrawTextureToRect: the whole texture stretched over the rectangle at z = 1, its first
/// row at the top, texels taken as they are (replace, nearest); texturing is off again after.
void DrawTextureToRect(GLuint texture, const KURect<float>& r);
/// DrawTextureToRect (int rectangle): the same quad drawn filled on both faces through
/// vertex arrays, for tracing: the polygon mode before, after drawing and after the state is
/// restored goes to standard output, one line each ("DrawTextureToRect GL_POLYGON_MODE
/// before: GL_FILL, GL_FILL"), the front and back modes by their OpenGL names.
void DrawTextureToRect(GLuint texture, const KURect<int>& r);
int RectArea(const KURect<int16_t>& r);

}  // namespace Draw
}  // namespace kvOGL
KV_END_NAMESPACE
