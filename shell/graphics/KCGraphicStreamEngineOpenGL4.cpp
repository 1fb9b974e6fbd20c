// shell/graphics/KCGraphicStreamEngineOpenGL4.cpp: the shader OpenGL engine.
#include "shell/graphics/KCGraphicStreamEngineOpenGL4.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <stdexcept>

#include "foundation/KTErrCodes.h"
#include "shell/graphics/KCGraphicStreamEngineOpenGL.h"
#include "shell/graphics/KCOpenGLMaster.h"
#include "shell/graphics/OGLDraw.h"
#include "shell/library/KCFeatureFlagsScanner.h"

KV_BEGIN_NAMESPACE
namespace kvGS {

namespace {

// Float forms of 2π and π/2, used by DrawOval when it turns degrees into angles.
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;

// The matrices are column-major, as glUniformMatrix4fv reads them with GL_FALSE: indices 12, 13
// and 14 hold the translation.
constexpr GSMatrix4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Multiply returns a times b in column-major order, so entry (row, c) is the dot product of row
// `row` of a with column c of b. Translate, Scale and RotateZ multiply on the right, as
// glTranslate and glRotate do. A later call therefore acts first on the vertices, in the frame
// that the earlier calls set up.
GSMatrix4 Multiply(const GSMatrix4& a, const GSMatrix4& b) {
    GSMatrix4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = sum;
        }
    return r;
}
void Translate(GSMatrix4& m, double x, double y, double z) {
    GSMatrix4 t = kIdentity;
    t[12] = static_cast<float>(x);
    t[13] = static_cast<float>(y);
    t[14] = static_cast<float>(z);
    m = Multiply(m, t);
}
void Scale(GSMatrix4& m, double x, double y, double z) {
    GSMatrix4 t = kIdentity;
    t[0] = static_cast<float>(x);
    t[5] = static_cast<float>(y);
    t[10] = static_cast<float>(z);
    m = Multiply(m, t);
}
// With the y-down projection that SetUpView builds, a positive angle turns points clockwise on
// screen: (1, 0) goes to (cos, sin), and sin grows downward.
void RotateZ(GSMatrix4& m, double radians) {
    GSMatrix4 t = kIdentity;
    const auto c = static_cast<float>(std::cos(radians)), s = static_cast<float>(std::sin(radians));
    t[0] = c;
    t[1] = s;
    t[4] = -s;
    t[5] = c;
    m = Multiply(m, t);
}
// Orthographic projection as glOrtho makes it.
GSMatrix4 Ortho(float left, float right, float bottom, float top, float nearZ, float farZ) {
    // In SetUpView, left 0, right w, bottom h and top 0 map pixel (0, 0) to (-1, 1) and (w, h) to
    // (1, -1). For w = 800, m[0] = 0.0025 and m[12] = -1. With near -1000 and far 0, eye z 0 lands
    // on the far plane and z 1000 on the near plane.
    GSMatrix4 m = kIdentity;
    m[0] = 2.0f / (right - left);
    m[5] = 2.0f / (top - bottom);
    m[10] = -2.0f / (farZ - nearZ);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(farZ + nearZ) / (farZ - nearZ);
    return m;
}

// Shorts let a colour go up as four GL_SHORT components without normalizing, so each channel stays
// in 0..255.
struct Rgba16 {
    int16_t r, g, b, a;
};
// The low byte becomes r and the high byte becomes a. For example, 0x80FF0000 gives r 0, g 0, b
// 255, a 128.
Rgba16 ColorOf(uint32_t color) {
    return {static_cast<int16_t>(color & 0xFF), static_cast<int16_t>((color >> 8) & 0xFF),
            static_cast<int16_t>((color >> 16) & 0xFF), static_cast<int16_t>(color >> 24)};
}

// The debug callback discards every message it gets.
void GLAPIENTRY IgnoreDebugMessage(GLenum, GLenum, GLuint, GLenum, GLsizei, const GLchar*, const void*) {}

}  // namespace

// glGetUniformLocation answers -1 for a uniform that the program lacks, and GL ignores glUniform
// calls at location -1. That is why every program can share one set of fields, even though mColor
// and mTextured have no Thickness.
void KCGraphicStreamEngineOpenGL4::Program::Locate() {
    ortho = glGetUniformLocation(name, "OrthoMatrix");
    transformation = glGetUniformLocation(name, "TransformationMatrix");
    thickness = glGetUniformLocation(name, "Thickness");
    dashSize = glGetUniformLocation(name, "DashSize");
    gViewport = glGetUniformLocation(name, "GViewport");
    fViewport = glGetUniformLocation(name, "FViewport");
    customAlpha = glGetUniformLocation(name, "CustomAlpha");
}

KCGraphicStreamEngineOpenGL4::KCGraphicStreamEngineOpenGL4(bool shareContext)
    : mTransformation(kIdentity), mProjection(kIdentity), mShareContext(shareContext) {
    // GL entry points have to be loaded before any other GL call here. Without them the
    // constructor throws and creates nothing.
    if (kvOGL::Config::KCOpenGLMaster::InitGLEW() != 0) throw std::logic_error("no OpenGL entry points");
    (void)kvOGL::Config::KCOpenGLMaster::GetGLVersion(mGLVersion);
    mAdvancedFeatures = IsFeatureFlagOn("OpenGLAdvancedFeatures", false);
    // The three buffers are used as positions (0), colours (1) and texture coordinates (2)
    // throughout this file.
    glGenBuffers(3, mBuffers);
    glGenVertexArrays(1, &mVertexArrayObject);
    // Upload records its attribute pointers in the bound vertex array object, so each drawing
    // method binds this one before uploading.
    glBindVertexArray(mVertexArrayObject);
    try {
        mColor.name = BuildProgram(Shaders::kVertexColor, Shaders::kFragmentColor, nullptr, nullptr, nullptr);
        mLine.name = BuildProgram(Shaders::kVertexColor, Shaders::kFragmentLine, Shaders::kGeometryLine, nullptr,
                                  nullptr);
        mTextured.name =
            BuildProgram(Shaders::kVertexTexture, Shaders::kFragmentTexture, nullptr, nullptr, nullptr);
    } catch (...) {
        // Nothing made so far may stay in the share group.
        for (GLuint program : {mColor.name, mLine.name, mTextured.name})
            if (program) glDeleteProgram(program);
        glDeleteBuffers(3, mBuffers);
        glDeleteVertexArrays(1, &mVertexArrayObject);
        throw;
    }
    // Locate runs only once all three programs have been built, because the catch above rethrows
    // on any failure.
    mColor.Locate();
    mLine.Locate();
    mTextured.Locate();
    try {
        // The atlas program is optional: every atlas path checks mAtlasProgram, so a failure here
        // only loses batching.
        mAtlasProgram = std::make_unique<GSAtlasProgram>();
    } catch (...) {
        mAtlasProgram.reset();  // pictures are then drawn one by one
    }
    glDisable(GL_CULL_FACE);
    glEnable(GL_MULTISAMPLE);
    // The depth test is turned on only with the feature flag. Without it, StepDepth still writes
    // z, but draws simply overlap in stream order.
    if (mAdvancedFeatures) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    }
    // glDebugMessageCallback is a loaded entry point and can be null, which is why it is tested
    // together with the version.
    if (mGLVersion >= 4.3 && glDebugMessageCallback) {
        glEnable(GL_DEBUG_OUTPUT);
        glDebugMessageCallback(IgnoreDebugMessage, nullptr);
    }
    // The label is drawn by EndStream at the top level. Its text and font are set once here, and
    // only the texture is laid out on each draw.
    PluginViewManager::KCFontDescription font("Helvetica", 20);
    font.mFlags = PluginViewManager::KCFontDescription::eAntialias | PluginViewManager::KCFontDescription::eBold;
    font.mColor = {255, 0, 0, 200};
    mLabel = std::make_unique<kvOGL::Draw::KCTextDraw>();
    (void)mLabel->SetText(kLabel, std::strlen(kLabel));
    mLabel->SetFontDescription(font);
}

// The label and the atlas program are released first, while the context is still current, and the
// raw GL names follow.
KCGraphicStreamEngineOpenGL4::~KCGraphicStreamEngineOpenGL4() {
    mLabel.reset();
    mAtlasProgram.reset();
    for (GLuint program : {mColor.name, mLine.name, mTextured.name, mTestProgram})
        if (program) glDeleteProgram(program);
    glDeleteBuffers(3, mBuffers);
    // The vertex array is unbound before its deletion, and only if the name still denotes a vertex
    // array.
    if (glIsVertexArray(mVertexArrayObject)) glBindVertexArray(0);
    glDeleteVertexArrays(1, &mVertexArrayObject);
}

// A walk that stopped mid-stream leaves pushed matrices and clips behind. Clearing them here stops
// the next walk from inheriting them.
int KCGraphicStreamEngineOpenGL4::BeginWalk() {
    const int result = KCGraphicStreamEngineBase::BeginWalk();
    mClips.Reset();
    mMatrixStack.clear();
    mTransformation = kIdentity;
    return result;
}

// ---- the view and the levels ---------------------------------------------------------------------

void KCGraphicStreamEngineOpenGL4::SetUpView() {
    // Projection uniforms stay in each program between walks, so they are rebuilt and uploaded
    // only when the viewport differs from the cached one. A 0 width or height is replaced by 1 to
    // keep Ortho from dividing by zero.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (!std::equal(viewport, viewport + 4, mCachedViewport)) {
        const auto w = static_cast<float>(viewport[2]), h = static_cast<float>(viewport[3]);
        mProjection = Ortho(0, w > 0 ? w : 1, h > 0 ? h : 1, 0, -1000, 0);
        mTransformation = kIdentity;
        glUseProgram(mLine.name);
        glUniform2f(mLine.gViewport, w, h);
        glUniform2f(mLine.fViewport, w, h);
        glUniformMatrix4fv(mLine.ortho, 1, GL_FALSE, mProjection.data());
        glUniformMatrix4fv(mLine.transformation, 1, GL_FALSE, mTransformation.data());
        glUseProgram(mColor.name);
        glUniformMatrix4fv(mColor.ortho, 1, GL_FALSE, mProjection.data());
        glUniformMatrix4fv(mColor.transformation, 1, GL_FALSE, mTransformation.data());
        glUseProgram(mTextured.name);
        glUniformMatrix4fv(mTextured.ortho, 1, GL_FALSE, mProjection.data());
        glUniformMatrix4fv(mTextured.transformation, 1, GL_FALSE, mTransformation.data());
        glUniform1f(mTextured.customAlpha, 1.0f);
        // The atlas program gets only the projection; its transformation is passed per picture by
        // DrawFromAtlas.
        if (mAdvancedFeatures && mAtlasProgram) {
            mAtlasProgram->Use();
            mAtlasProgram->SetOrthoMatrix(mProjection.data());
        }
        std::copy(viewport, viewport + 4, mCachedViewport);
        ++mProjectionUpdates;
    }
    // Whether or not the projection changed, each top-level stream starts from the identity with
    // an empty stack, depth 0 and a cleared depth buffer.
    mTransformation = kIdentity;
    mMatrixStack.clear();
    mDepth = 0.0f;
    glClear(GL_DEPTH_BUFFER_BIT);
}

// StepDepth sets the translation's z directly instead of composing with it. Nested frames
// therefore do not add up depth, and the value is clamped at kMaxDepth, so every draw past that
// point shares one depth.
void KCGraphicStreamEngineOpenGL4::StepDepth() {
    // The matrix carries the running depth itself, so depth stays bounded however many
    // frames and pictures a stream holds.
    mDepth = std::min(mDepth + kDepthStep, kMaxDepth);
    mTransformation[14] = mDepth;
}

int KCGraphicStreamEngineOpenGL4::BeginStream(const GSBeginStreamRecord& record) {
    // Only the outermost stream sets up the view; nested streams just open a level.
    if (GetStateDepth() == 1) SetUpView();
    // The begin record is read through the frame record's layout, so its x and y offset the stream
    // as a frame would. EndStream closes this level through EndFrame.
    return BeginFrame(*reinterpret_cast<const GSFrameRecord*>(&record));
}

// The parent's matrix is pushed before the offset is applied, and EndFrame pops it. For example,
// with scale 2 and x 10, y 5, the frame's origin moves by (20, 10) in the parent's coordinates.
int KCGraphicStreamEngineOpenGL4::BeginFrame(const GSFrameRecord& record) {
    const double s = GetScale();
    mMatrixStack.push_back(mTransformation);
    Translate(mTransformation, record.x * s, record.y * s, 0.0);
    StepDepth();
    return eNoErr;
}

int KCGraphicStreamEngineOpenGL4::RotateFrame(const GSRotateFrameRecord& record) {
    // The rotation is kept in the draw state as rounded scaled pixels; for example, x 10.4 at
    // scale 2 gives lround(20.8) = 21. Nothing is pushed here, so the frame's EndFrame undoes the
    // rotation along with the frame's offset.
    SDrawState* state = GetCurrentState();
    const double s = GetScale();
    state->rotation = record.angle;
    state->rotationCentreX = std::lround(record.x * s);
    state->rotationCentreY = std::lround(record.y * s);
    RotateZ(mTransformation, record.angle * kDegreesToRadians);
    Translate(mTransformation, record.x * s, record.y * s, 0.0);
    return eNoErr;
}

int KCGraphicStreamEngineOpenGL4::EndFrame(const GSEndRecord&) {
    // The clip book ends the frame's clips before the matrix of the enclosing level is restored.
    mClips.EndFrame(*GetCurrentState());
    // Popping an empty stack resets to the identity instead of failing, so an extra EndFrame is
    // harmless.
    if (mMatrixStack.empty()) {
        mTransformation = kIdentity;
    } else {
        mTransformation = mMatrixStack.back();
        mMatrixStack.pop_back();
    }
    return eNoErr;
}

int KCGraphicStreamEngineOpenGL4::EndStream(const GSEndRecord& record) {
    const bool topLevel = GetStateDepth() == 1;
    // The label is drawn only when the outermost stream closes, and before EndFrame, so it uses
    // the stream's own matrix.
    if (topLevel && mLabel) DrawTextTexture(*mLabel, KURect<short>(0, 0, 100, 200), eGSAlignHCenter, eGSAlignVCenter);
    // The container is read before EndFrame. The atlas batch that DrawImage filled during the
    // stream is flushed after the level closes.
    KCStResContainerGraphicStreamOpenGL4* container = CurrentContainer();
    const int result = EndFrame(record);
    if (mAdvancedFeatures && mAtlasProgram && container && container->GetAtlas())
        container->FlushAtlasBatch(*mAtlasProgram);
    return result;
}

// ---- pictures and text ----------------------------------------------------------------------------

KCStResContainerGraphicStreamOpenGL4* KCGraphicStreamEngineOpenGL4::CurrentContainer() const {
    // A null state gives a null container, and every caller checks for that. The static_cast
    // relies on each container of this engine coming from CreateResContainer below.
    const SDrawState* state = GetCurrentState();
    // Every container of this engine is made by its CreateResContainer.
    return state ? static_cast<KCStResContainerGraphicStreamOpenGL4*>(state->container) : nullptr;
}

std::unique_ptr<KCStResContainerGraphicStream> KCGraphicStreamEngineOpenGL4::CreateResContainer(
    const FM::KCStPath& path) {
    return std::make_unique<KCStResContainerGraphicStreamOpenGL4>(this, path, mShareContext);
}

int KCGraphicStreamEngineOpenGL4::DrawImage(const GSDrawImageRecord& record) {
    // Each picture takes its own depth step before it is drawn, whichever path draws it.
    StepDepth();
    KCStResContainerGraphicStreamOpenGL4* container = CurrentContainer();
    // The record's id is truncated to int16, the type the atlas and the container look pictures up
    // by.
    const auto id = static_cast<int16_t>(record.id);
    // With the atlas, a picture that it holds is drawn with the stream's batch; any other
    // picture is drawn on its own below.
    if (mAdvancedFeatures && mAtlasProgram && container && container->GetAtlas() &&
        container->GetAtlas()->FindEntry(id)) {
        const int32_t destination[4] = {record.x, record.y, record.width, record.height};
        const int32_t clip[4] = {record.visibleX, record.visibleY, record.visibleWidth, record.visibleHeight};
        // The atlas path gets the record's raw, unscaled rectangles together with the scale and
        // the current matrix, and it always reports success.
        container->DrawFromAtlas(mTransformation.data(), GetScale(), id, destination, clip);
        return eNoErr;
    }
    GLuint texture = 0;
    kvOGL::Draw::OGLImage* image = container ? container->GetImage(id, &texture) : nullptr;
    // A missing picture is the only error of this method.
    if (!image) return eRMResNotFound;
    KURect<short> destination, visible;
    // GSPictureRects receives the picture's scaled size through a lambda, so the size is asked for
    // only if the rectangles need it.
    GSPictureRects(record, GetScale(), [image] { return image->GetScaledSize(); }, destination, visible);
    // An alpha of -1 draws at the programs' standing CustomAlpha of 1. Any other value is divided
    // by 255, so 128 draws at about 0.502. Afterwards it is put back to 1, so that later text and
    // pictures stay opaque.
    if (record.alpha == -1) {
        DrawTexturedQuad(texture, destination, visible, false);
    } else {
        glUseProgram(mTextured.name);
        glUniform1f(mTextured.customAlpha, static_cast<float>(record.alpha / 255.0));
        DrawTexturedQuad(texture, destination, visible, false);
        glUseProgram(mTextured.name);
        glUniform1f(mTextured.customAlpha, 1.0f);
    }
    return eNoErr;
}

int KCGraphicStreamEngineOpenGL4::DrawImageMultipleClips(const GSDrawImageMultipleClipsRecord&) {
    // Pictures through several rectangles are not drawn by this engine.
    return eNoErr;
}

int KCGraphicStreamEngineOpenGL4::DrawText(const GSDrawTextRecord& record) {
    KCStResContainerGraphicStreamOpenGL4* container = CurrentContainer();
    const GSDataBlock* block = FindDataBlock(eGSTagText);
    // A missing container, text block or drawer skips the text without an error.
    if (!container || !block) return eNoErr;
    // The text is read from the block with a limit of 255.
    const std::string_view text = GSDataBlockText(*block, 255);
    kvOGL::Draw::KCTextDraw* drawer = container->GetTextDraw(record.key);
    if (!drawer) return eNoErr;
    const SDrawState& state = *GetCurrentState();
    const double s = GetScale();
    // KURect takes top, left, bottom, right, so the box spans the frame scaled and truncated to
    // short. For example, a frame 100 wide and 40 high at scale 1.5 gives bottom 60 and right 150.
    const KURect<short> box(0, 0, static_cast<short>(state.frameHeader.height * s),
                            static_cast<short>(state.frameHeader.width * s));
    (void)drawer->SetText(text.data(), text.size());
    drawer->SetFontDescription(TextFont(state, s));
    DrawTextTexture(*drawer, box, static_cast<uint32_t>(record.horizontal), static_cast<uint32_t>(record.vertical));
    return eNoErr;
}

// LayoutAligned places the text texture inside the box by the two alignments and gives back the
// placed rectangle. An all-ones texture name returns without drawing. The placed rectangle is
// passed as both destination and visible area, so it is not clipped, and the texture is drawn
// flipped vertically.
void KCGraphicStreamEngineOpenGL4::DrawTextTexture(kvOGL::Draw::KCTextDraw& drawer, const KURect<short>& box,
                                                   uint32_t horizontal, uint32_t vertical) {
    UseWithMatrix(mTextured, mTransformation);
    KURect<short> placed;
    const uint32_t texture = drawer.LayoutAligned(box, horizontal, vertical, placed);
    if (texture == 0xFFFFFFFFu) return;
    DrawTexturedQuad(texture, placed, placed, true);
}

void KCGraphicStreamEngineOpenGL4::DrawTexturedQuad(GLuint texture, const KURect<short>& d, const KURect<short>& v,
                                                    bool flip) {
    // An empty destination draws nothing; this also keeps w and h from being zero in the divisions
    // below.
    if (d.right <= d.left || d.bottom <= d.top) return;
    // q is the part of the destination that lies inside the visible rectangle, and its texture
    // coordinates are the matching fractions of the destination. For example, with destination
    // left 0, right 100 and visible left 25, u runs from 0.25 to 1, so only the right three
    // quarters of the picture are sampled.
    KURect<short> q(std::max(d.top, v.top), std::max(d.left, v.left), std::min(d.bottom, v.bottom),
                    std::min(d.right, v.right));
    if (q.top >= q.bottom || q.left >= q.right) return;  // they do not meet
    const float w = d.right - d.left, h = d.bottom - d.top;
    const float u0 = (q.left - d.left) / w, u1 = (q.right - d.left) / w;
    float v0 = (q.top - d.top) / h, v1 = (q.bottom - d.top) / h;
    if (flip) std::swap(v0, v1);
    // The four corners run top-left, bottom-left, top-right, bottom-right, the order that a
    // triangle strip needs for two triangles.
    const float positions[8] = {float(q.left), float(q.top),    float(q.left),  float(q.bottom),
                                float(q.right), float(q.top), float(q.right), float(q.bottom)};
    const float coordinates[8] = {u0, v0, u0, v1, u1, v0, u1, v1};
    UseWithMatrix(mTextured, mTransformation);
    glBindVertexArray(mVertexArrayObject);
    Upload(mBuffers[0], 0, 2, GL_FLOAT, positions, sizeof positions, GL_STREAM_DRAW);
    Upload(mBuffers[2], 1, 2, GL_FLOAT, coordinates, sizeof coordinates, GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The texture is unbound after the draw, so later untextured draws do not keep it bound.
    glBindTexture(GL_TEXTURE_2D, 0);
}

// ---- shapes ---------------------------------------------------------------------------------------------

void KCGraphicStreamEngineOpenGL4::UseWithMatrix(const Program& program, const GSMatrix4& matrix) const {
    // The program stays in use after this returns, and callers set further uniforms such as
    // Thickness on it.
    glUseProgram(program.name);
    glUniformMatrix4fv(program.transformation, 1, GL_FALSE, matrix.data());
}

// Upload binds the buffer, replaces its whole store and points the attribute at it with stride 0
// and offset 0, so the data has to be tightly packed. GL_FALSE leaves shorts unnormalized: the
// test program divides its colours by 255 itself.
void KCGraphicStreamEngineOpenGL4::Upload(GLuint buffer, GLuint attribute, GLint components, GLenum type,
                                          const void* data, size_t bytes, GLenum usage) const {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, usage);
    glVertexAttribPointer(attribute, components, type, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(attribute);
}

int KCGraphicStreamEngineOpenGL4::DrawOval(const GSDrawOvalRecord& record) {
    const uint32_t segments = record.segments;
    // Zero segments draws nothing and also keeps the step below from dividing by zero.
    if (segments == 0) return eNoErr;
    const double s = GetScale();
    // a is half the scaled height and b half the scaled width. The matrix is moved to the box's
    // centre, so the points below are relative to it.
    KURect<short> bounds(static_cast<short>(record.y), static_cast<short>(record.x),
                         static_cast<short>(record.y + record.height), static_cast<short>(record.x + record.width));
    bounds.Scale(s, s);
    const float a = (bounds.bottom - bounds.top) / 2.0f, b = (bounds.right - bounds.left) / 2.0f;
    GSMatrix4 matrix = mTransformation;
    Translate(matrix, bounds.left + b, bounds.top + a, 0.0);

    // Centre, segments + 1 points of the outline (the last one closes a whole ellipse
    // exactly), and room for the outline's two adjacency points.
    const size_t count = segments + 2;
    // Index 0 stays (0, 0) as the fan's centre, indices 1 to segments + 1 are the outline, and
    // index count is kept for the outline's trailing neighbour. For example, 4 segments gives
    // count 6 and 14 floats.
    mFloats.assign((count + 1) * 2, 0.0f);
    const float r = record.rotation * kTwoPi / 360.0f;
    const float step = record.sweep * kTwoPi / 360.0f / static_cast<float>(segments);
    // Subtracting π/2 puts start 0 at the top of the ellipse: theta −π/2 gives (0, −a), and y
    // grows downward. Each point is then turned by the record's rotation.
    const float first = record.start * kTwoPi / 360.0f - kHalfPi;
    const float cr = std::cos(r), sr = std::sin(r);
    for (uint32_t i = 0; i <= segments; ++i) {
        const float theta = first + step * static_cast<float>(i);
        const float c = std::cos(theta), sn = std::sin(theta);
        mFloats[(i + 1) * 2] = b * c * cr - a * sn * sr;
        mFloats[(i + 1) * 2 + 1] = b * c * sr + a * sn * cr;
    }
    const bool closed = std::fabs(record.sweep) >= 360.0f;
    // For a whole ellipse, the last point is copied from the first so the outline closes without a
    // floating-point gap.
    if (closed) {
        mFloats[(segments + 1) * 2] = mFloats[2];
        mFloats[(segments + 1) * 2 + 1] = mFloats[3];
    }
    const Rgba16 colour = ColorOf(record.color);
    // Every point, the neighbour slot included, gets the record's single colour.
    mShorts.resize((count + 1) * 4);
    for (size_t i = 0; i <= count; ++i) {
        mShorts[i * 4] = colour.r;
        mShorts[i * 4 + 1] = colour.g;
        mShorts[i * 4 + 2] = colour.b;
        mShorts[i * 4 + 3] = colour.a;
    }
    UseWithMatrix(mColor, matrix);
    glBindVertexArray(mVertexArrayObject);
    Upload(mBuffers[0], 0, 2, GL_FLOAT, mFloats.data(), count * 2 * sizeof(float), GL_STREAM_DRAW);
    Upload(mBuffers[1], 1, 4, GL_SHORT, mShorts.data(), count * 4 * sizeof(int16_t), GL_DYNAMIC_DRAW);
    // The fan uses count vertices: the centre plus segments + 1 outline points.
    glDrawArrays(GL_TRIANGLE_FAN, 0, static_cast<GLsizei>(count));
    mLastVertexCount = static_cast<GLsizei>(count);

    // The outline is drawn at width 2 for any positive record.thickness. Index 0 holds the fan's
    // centre and is reused as the leading neighbour, since the fan has already been drawn.
    if (record.thickness > 0) {
        // The outline: points 1 .. segments + 1 with a neighbour before and after. A closed
        // outline's neighbours are its own points; an arc's ends run straight on.
        auto at = [&](size_t i, int k) { return mFloats[i * 2 + k]; };
        float before[2], after[2];
        for (int k = 0; k < 2; ++k) {
            // In a closed outline, point segments + 1 equals point 1, so the neighbour before
            // point 1 is point segments and the one after the last point is point 2. An arc
            // mirrors its second point through its end point instead: p1 (0, −10) and p2 (5, −9)
            // give before (−5, −11).
            if (closed && segments > 1) {
                before[k] = at(segments, k);
                after[k] = at(2, k);
            } else {
                before[k] = 2 * at(1, k) - at(2, k);
                after[k] = 2 * at(segments + 1, k) - at(segments, k);
            }
        }
        mFloats[0] = before[0];
        mFloats[1] = before[1];
        mFloats[(count) * 2] = after[0];
        mFloats[(count) * 2 + 1] = after[1];
        UseWithMatrix(mLine, matrix);
        glUniform1f(mLine.thickness, 2.0f);
        // A dash size of −1 is the value that DrawVertices sends for an unstippled line.
        glUniform1f(mLine.dashSize, -1.0f);
        Upload(mBuffers[0], 0, 2, GL_FLOAT, mFloats.data(), (count + 1) * 2 * sizeof(float), GL_STREAM_DRAW);
        Upload(mBuffers[1], 1, 4, GL_SHORT, mShorts.data(), (count + 1) * 4 * sizeof(int16_t), GL_DYNAMIC_DRAW);
        // Line strip adjacency takes count + 1 vertices here, which are segments + 1 drawn points
        // plus two neighbours, and draws segments pieces.
        glDrawArrays(GL_LINE_STRIP_ADJACENCY, 0, static_cast<GLsizei>(count + 1));
    }
    return eNoErr;
}

int KCGraphicStreamEngineOpenGL4::DrawVertices(const GSVerticesRecord& record) {
    const GSDataBlock* block = FindDataBlock(eGSTagPoint2D);
    if (!block) return eNoErr;
    // Vertices are float or int16 pairs; a block of any other type would be read past its end.
    const bool isFloat = block->type == eGSTypeFloat;
    if (!isFloat && block->type != eGSTypeInt16) return eNoErr;
    const void* data = GSDataBlockData(*block);
    // n counts coordinate pairs, so an odd count drops its last value.
    const size_t n = static_cast<size_t>(block->count) / 2;
    if (!data || n == 0) return eNoErr;
    const double s = GetScale();
    // t is the scaled width: it sets the line thickness and, for points, the point size.
    const auto t = static_cast<float>(record.width * s);
    const uint32_t mode = record.mode;
    const bool lines = mode == eGSLineStrip || mode == eGSStraightLines;
    GLenum primitive = 0;
    // A mode not listed here draws nothing and reports no error.
    switch (mode) {
        case eGSPoints:
        case eGSPointsQ: primitive = GL_POINTS; break;
        case eGSPolygon: primitive = GL_POLYGON; break;
        case eGSStraightLines: primitive = GL_LINES_ADJACENCY; break;
        case eGSLineStrip: primitive = GL_LINE_STRIP_ADJACENCY; break;
        case eGSTriangleFan: primitive = GL_TRIANGLE_FAN; break;
        case eGSTriangleStrip: primitive = GL_TRIANGLE_STRIP; break;
        default: return eNoErr;
    }

    GSMatrix4 matrix = mTransformation;
    // The vertical offset is applied in the vertices' own units, before the scale. For example,
    // with vertical scale 2, scale 1 and offset 10, y 15 lands at (15 − 10) × 2 = 10.
    Scale(matrix, record.horizontalScale * s, record.verticalScale * s, 1.0);
    Translate(matrix, 0.0, -record.verticalOffset, 0.0);
    const Program& program = lines ? mLine : mColor;
    UseWithMatrix(program, matrix);
    glBindVertexArray(mVertexArrayObject);

    // Colours of the source vertices: the abgr block when it holds one for every vertex,
    // else the record's colour.
    const uint8_t* abgr = nullptr;
    // Per-vertex colours are used only when the flag is set and a byte block holds at least four
    // bytes for each of the n vertices. Otherwise every vertex takes the record's colour.
    if (record.flags & eGSColorsInData) {
        const GSDataBlock* colours = FindDataBlock(eGSTagRGBAColor);
        if (colours && GSElementSize(colours->type) == 1 && static_cast<uint64_t>(colours->count) >= n * 4)
            abgr = static_cast<const uint8_t*>(GSDataBlockData(*colours));
    }
    const Rgba16 recordColour = ColorOf(record.color);
    auto colourOf = [&](size_t i) {
        if (!abgr) return recordColour;
        // Byte i*4 fills the first channel, in the same place that the low byte of record.color
        // goes through ColorOf.
        return Rgba16{abgr[i * 4], abgr[i * 4 + 1], abgr[i * 4 + 2], abgr[i * 4 + 3]};
    };
    auto vertex = [&](size_t i, int k) -> float {
        return isFloat ? static_cast<const float*>(data)[i * 2 + k] : static_cast<const int16_t*>(data)[i * 2 + k];
    };
    // Line modes add neighbour vertices, so order maps each vertex sent to its source vertex; this
    // lets the colours line up with the positions.
    std::vector<size_t> order;  // source vertex of every vertex sent (colours)
    GLsizei sent = 0;
    if (lines) {
        glUniform1f(mLine.thickness, t);
        // Only the stipple pattern 0xAAAA gives dashes (size 4); any other pattern sends −1.
        glUniform1f(mLine.dashSize, record.stipple == 0xAAAA ? 4.0f : -1.0f);
        mFloats.clear();
        auto push = [&](float x, float y, size_t source) {
            mFloats.push_back(x);
            mFloats.push_back(y);
            order.push_back(source);
        };
        // A trailing unpaired vertex is ignored. For example, a = (0, 0) and b = (10, 0) send
        // (−10, 0), (0, 0), (10, 0), (20, 0).
        if (mode == eGSStraightLines) {
            // Each pair is one segment; its neighbours run straight on from its ends, so
            // the segment's ends are square whatever the GPU.
            for (size_t i = 0; i + 1 < n; i += 2) {
                const float ax = vertex(i, 0), ay = vertex(i, 1), bx = vertex(i + 1, 0), by = vertex(i + 1, 1);
                push(2 * ax - bx, 2 * ay - by, i);
                push(ax, ay, i);
                push(bx, by, i + 1);
                push(2 * bx - ax, 2 * by - ay, i + 1);
            }
        } else if (n >= 2) {
            push(2 * vertex(0, 0) - vertex(1, 0), 2 * vertex(0, 1) - vertex(1, 1), 0);
            for (size_t i = 0; i < n; ++i) push(vertex(i, 0), vertex(i, 1), i);
            push(2 * vertex(n - 1, 0) - vertex(n - 2, 0), 2 * vertex(n - 1, 1) - vertex(n - 2, 1), n - 1);
        }
        sent = static_cast<GLsizei>(order.size());
        Upload(mBuffers[0], 0, 2, GL_FLOAT, mFloats.data(), mFloats.size() * sizeof(float), GL_STREAM_DRAW);
    } else {
        // Other modes upload the source block as it stands; int16 data goes up as unnormalized
        // GL_SHORT, so values are read as plain coordinates.
        order.resize(n);
        for (size_t i = 0; i < n; ++i) order[i] = i;
        sent = static_cast<GLsizei>(n);
        Upload(mBuffers[0], 0, 2, isFloat ? GL_FLOAT : GL_SHORT, data, n * 2 * (isFloat ? sizeof(float) : sizeof(int16_t)),
               GL_STREAM_DRAW);
    }
    // mLastVertexCount is set even when nothing is sent.
    mLastVertexCount = sent;
    if (sent == 0) return eNoErr;
    mShorts.resize(order.size() * 4);
    for (size_t i = 0; i < order.size(); ++i) {
        const Rgba16 c = colourOf(order[i]);
        mShorts[i * 4] = c.r;
        mShorts[i * 4 + 1] = c.g;
        mShorts[i * 4 + 2] = c.b;
        mShorts[i * 4 + 3] = c.a;
    }
    Upload(mBuffers[1], 1, 4, GL_SHORT, mShorts.data(), mShorts.size() * sizeof(int16_t), GL_DYNAMIC_DRAW);
    const bool xorMode = (record.flags & eGSDrawInXORMode) != 0;
    // XOR drawing switches to the invert blend for this draw only and puts the normal blend back
    // afterwards.
    if (xorMode) kvOGL::Draw::SetBlendInvert();
    if (primitive == GL_POINTS) glPointSize(t > 0 ? t : 1.0f);
    glDrawArrays(primitive, 0, sent);
    if (xorMode) kvOGL::Draw::SetBlendNormal();
    return eNoErr;
}

// ---- clipping ---------------------------------------------------------------------------------------------

int KCGraphicStreamEngineOpenGL4::ClipVertices(const GSVerticesRecord& record) {
    // The vertices are drawn by DrawVertices while the clip book records a polygon clip, and that
    // draw's result is ignored.
    mClips.BeginClipPolygon(*GetCurrentState());
    (void)DrawVertices(record);
    mClips.EndClipPolygon();
    return eNoErr;
}

int KCGraphicStreamEngineOpenGL4::ClipRect(const GSClipRectRecord& record) {
    mClips.ClipRect(*this, *GetCurrentState(), record);
    return eNoErr;
}

int KCGraphicStreamEngineOpenGL4::ClipMultipleRects(const GSEndRecord&) {
    // The clip book hands over the rectangles to draw. Each one becomes two triangles, (l, t) (l,
    // b) (r, t) and (r, t) (l, b) (r, b), so 3 rectangles give 36 floats and 18 vertices. All
    // channels are 255, and an empty list draws nothing.
    mClips.ClipMultipleRects(*this, *GetCurrentState(), [this](const std::vector<KURect<float>>& rects) {
        mFloats.clear();
        for (const KURect<float>& r : rects) {
            const float corners[12] = {r.left, r.top, r.left, r.bottom, r.right, r.top,
                                       r.right, r.top, r.left, r.bottom, r.right, r.bottom};
            mFloats.insert(mFloats.end(), corners, corners + 12);
        }
        const size_t count = mFloats.size() / 2;
        if (count == 0) return;
        mShorts.assign(count * 4, 255);
        UseWithMatrix(mColor, mTransformation);
        glBindVertexArray(mVertexArrayObject);
        Upload(mBuffers[0], 0, 2, GL_FLOAT, mFloats.data(), mFloats.size() * sizeof(float), GL_STREAM_DRAW);
        Upload(mBuffers[1], 1, 4, GL_SHORT, mShorts.data(), mShorts.size() * sizeof(int16_t), GL_DYNAMIC_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
    });
    return eNoErr;
}

// ---- test drawings ---------------------------------------------------------------------------------------

int KCGraphicStreamEngineOpenGL4::DrawTestPattern() {
    static const char* const kVertex = R"(#version 410
layout(location = 0) in vec2 in_Position;
layout(location = 1) in vec4 in_Color;
uniform mat4 OrthoMatrix;
uniform mat4 ScaleMatrix;
uniform mat4 RotationMatrix;
uniform mat4 TranslateMatrix;
out vec4 exg_Color;
void main() {
    exg_Color = in_Color / 255.0;
    gl_Position = OrthoMatrix * TranslateMatrix * ScaleMatrix * RotationMatrix * vec4(in_Position, 0.0, 1.0);
}
)";
    // The test program and polygon smoothing are set up on the first call only, and the program is
    // deleted by the destructor.
    if (mTestProgram == 0) {
        mTestProgram = BuildProgram(kVertex, Shaders::kFragmentColor, nullptr, nullptr, nullptr);
        glEnable(GL_POLYGON_SMOOTH);
        glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    }
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GSMatrix4 ortho = Ortho(0, float(std::max(viewport[2], 1)), float(std::max(viewport[3], 1)), 0, -1000, 0);
    GSMatrix4 translate = kIdentity, scale = kIdentity, rotation = kIdentity;
    Translate(translate, viewport[2] / 2.0, viewport[3] / 2.0, 0);
    // Each call advances the angle by one degree. The scale |cos| shrinks the triangle to nothing
    // at 90 and 270 degrees; for example, call 60 draws at 60 degrees and half size.
    const double angle = (mTestAngle++ % 360) * kDegreesToRadians;
    Scale(scale, std::fabs(std::cos(angle)), std::fabs(std::cos(angle)), 1);
    RotateZ(rotation, angle);
    glClearColor(0.0f, 0.15f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(mTestProgram);
    // These uniform locations are looked up again on every call instead of being kept in a
    // Program.
    glUniformMatrix4fv(glGetUniformLocation(mTestProgram, "OrthoMatrix"), 1, GL_FALSE, ortho.data());
    glUniformMatrix4fv(glGetUniformLocation(mTestProgram, "TranslateMatrix"), 1, GL_FALSE, translate.data());
    glUniformMatrix4fv(glGetUniformLocation(mTestProgram, "ScaleMatrix"), 1, GL_FALSE, scale.data());
    glUniformMatrix4fv(glGetUniformLocation(mTestProgram, "RotationMatrix"), 1, GL_FALSE, rotation.data());
    const float triangle[6] = {0, -50, -50, 40, 50, 40};
    // The three vertices are coloured (0, 0, 255), (0, 255, 0) and (255, 0, 0), each with channel
    // 4 at 255.
    const int16_t colours[12] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255};
    glBindVertexArray(mVertexArrayObject);
    Upload(mBuffers[0], 0, 2, GL_FLOAT, triangle, sizeof triangle, GL_STREAM_DRAW);
    Upload(mBuffers[1], 1, 4, GL_SHORT, colours, sizeof colours, GL_DYNAMIC_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    return eNoErr;
}

int KCGraphicStreamEngineOpenGL4::DrawTestLines() {
    // The first and last points repeat (10, 10) and (160, 150) as adjacency neighbours. Six
    // vertices therefore draw three segments, between (10, 10), (100, 40), (40, 120) and (160,
    // 150).
    const float points[12] = {10, 10, 10, 10, 100, 40, 40, 120, 160, 150, 160, 150};
    int16_t colours[24];
    // The first channel goes from 0 to 200 and the third from 255 to 55 over the six vertices, in
    // steps of 40.
    for (int i = 0; i < 6; ++i) {
        colours[i * 4] = static_cast<int16_t>(40 * i);
        colours[i * 4 + 1] = 128;
        colours[i * 4 + 2] = static_cast<int16_t>(255 - 40 * i);
        colours[i * 4 + 3] = 255;
    }
    UseWithMatrix(mLine, mTransformation);
    glUniform1f(mLine.thickness, 10.0f);
    glUniform1f(mLine.dashSize, -1.0f);
    glBindVertexArray(mVertexArrayObject);
    Upload(mBuffers[0], 0, 2, GL_FLOAT, points, sizeof points, GL_STREAM_DRAW);
    Upload(mBuffers[1], 1, 4, GL_SHORT, colours, sizeof colours, GL_DYNAMIC_DRAW);
    // The colour buffer is cleared before the lines, so they are all that remains drawn.
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_LINE_STRIP_ADJACENCY, 0, 6);
    return eNoErr;
}

}  // namespace kvGS
KV_END_NAMESPACE
