// shell/graphics/KCTextDraw.cpp: text textures and text drawers.
#include "shell/graphics/KCTextDraw.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <string>

#include "foundation/Utils/KUSystemUtils.h"
#include "shell/graphics/GSFormat.h"
#include "shell/graphics/KCOpenGLMaster.h"

KV_BEGIN_NAMESPACE
namespace kvOGL {
namespace Draw {

namespace {

// Process-wide font cache keyed by description without colour. Its mutex guards the map.
struct FontCache {
    std::mutex mutex;
    std::map<PluginViewManager::KCFontDescription, kvplat::FontHandle> fonts;  // guarded by mutex
};
FontCache& Fonts() {
    // The cache is allocated once and never deleted, so it stays usable however late in shutdown a
    // caller asks for a font.
    static FontCache* cache = new FontCache;
    return *cache;
}

// Returns the smallest power of two not below n, capped at 32768. For example, 100 gives 128, 0 or
// 1 gives 1, and 40000 stops at 32768.
int32_t PowerOfTwoAtLeast(int32_t n) {
    int32_t p = 1;
    while (p < n && p < (1 << 15))
        p <<= 1;
    return p;
}

}  // namespace

kvplat::FontHandle GetFontHandle(const PluginViewManager::KCFontDescription& description) {
    using PluginViewManager::KCFontDescription;
    KCFontDescription key = description.WithoutColor();
    // The lock is held across creation too, so two threads asking for the same new description
    // make only one font.
    std::lock_guard<std::mutex> lock(Fonts().mutex);
    auto it = Fonts().fonts.find(key);
    if (it != Fonts().fonts.end())
        return it->second;
    std::u16string face;
    Utils::UTF8ToUTF16(description.mName.c_str(), face);
    const uint32_t flags = description.mFlags;
    kvplat::FontHandle font = kvplat::CreateFontW(
        description.mSize, 0, 0, 0, (flags & KCFontDescription::eBold) ? kvplat::kFwBold : kvplat::kFwNormal,
        (flags & KCFontDescription::eItalic) ? 1 : 0, (flags & KCFontDescription::eUnderline) ? 1 : 0, 0,
        kvplat::kAnsiCharset, kvplat::kOutCharacterPrecis, kvplat::kClipCharacterPrecis,
        (flags & KCFontDescription::eAntialias) ? kvplat::kCleartypeNaturalQuality : kvplat::kNonAntialiasedQuality,
        kvplat::kDefaultPitch, face.c_str());
    // Only successful fonts are cached. A failed creation returns null and is attempted again on
    // the next request.
    if (font)
        Fonts().fonts.emplace(std::move(key), font);
    return font;
}

size_t TestCountFontHandles() {
    std::lock_guard<std::mutex> lock(Fonts().mutex);
    return Fonts().fonts.size();
}

// ---- KCTextTexture ----------------------------------------------------------------------

KCTextTexture::KCTextTexture() = default;

// Only the texture's own list is released here. Lists that callers passed in stay their owners'
// business.
KCTextTexture::~KCTextTexture() { ReleaseTextures(nullptr); }

void KCTextTexture::AttachFont(const PluginViewManager::KCFontDescription* font) {
    // Only the pointer is kept. A null current or new font always marks dirty; otherwise the two
    // descriptions are compared by value.
    if (!mFont || !font || *font != *mFont) {
        mFont = font;
        mDirty = true;
    }
}

void KCTextTexture::SetText(const char* text) {
    // A null text is treated as empty. The comparison uses the text after it is cut to the fixed
    // string's capacity.
    KCFixedString<1023> t(text ? text : "");
    if (std::string_view(t) == std::string_view(mText))
        return;
    mText = t;
    mDirty = true;
}

void KCTextTexture::Render(std::vector<uint32_t>* listOrNull) {
    // An empty, clean or fontless texture returns before touching anything, so a previously
    // uploaded texture stays in place.
    if (mText.empty() || !mDirty || !mFont)
        return;
    std::vector<uint32_t>& list = List(listOrNull);
    ++mRasterisations;
    kvplat::DeviceContext dc = kvplat::CreateCompatibleDC(0);
    if (!dc)
        return;  // stays dirty: tried again next time
    kvplat::GdiObject oldFont = kvplat::SelectObject(dc, GetFontHandle(*mFont));
    kvplat::SetBkMode(dc, kvplat::kTransparent);
    kvplat::SetTextColor(dc, 0xFF0000);  // pure blue: the coverage lands in the blue byte
    std::u16string wide;
    Utils::UTF8ToUTF16(mText.c_str(), wide);

    // A 1x1 DIB gives the DC a surface for the measuring call only.
    kvplat::BitmapInfo info{};
    info.header.width = 1;
    info.header.height = 1;
    info.header.bitCount = 32;
    info.header.compression = kvplat::kBiRgb;
    void* bits = nullptr;
    kvplat::BitmapHandle measureBitmap = kvplat::CreateDIBSection(dc, &info, kvplat::kDibRgbColors, &bits, nullptr, 0);
    kvplat::GdiObject oldBitmap = measureBitmap ? kvplat::SelectObject(dc, measureBitmap) : nullptr;
    kvplat::Rect measured;
    // With the calc-rect flag and length -1 (null-terminated), DrawTextW only fills measured with
    // the text's extent.
    kvplat::DrawTextW(dc, wide.c_str(), -1, &measured, kvplat::kDtNoPrefix | kvplat::kDtCalcRect);
    const int32_t measuredWidth = measured.right - measured.left, measuredHeight = measured.bottom - measured.top;
    // For example, text measured at 70x13 gets a 128x16 texture, with the text drawn at its
    // top-left.
    const int32_t W = PowerOfTwoAtLeast(measuredWidth), H = PowerOfTwoAtLeast(measuredHeight);

    info.header.width = W;
    info.header.height = H;  // positive: rows bottom-up
    kvplat::BitmapHandle textBitmap = kvplat::CreateDIBSection(dc, &info, kvplat::kDibRgbColors, &bits, nullptr, 0);
    if (textBitmap)
        kvplat::SelectObject(dc, textBitmap);
    kvplat::Rect box{0, 0, measuredWidth, measuredHeight};
    // The upload happens only when the bitmap was made and DrawTextW reports a non-zero height. If
    // either fails, the previous texture and sizes are kept.
    if (textBitmap && kvplat::DrawTextW(dc, wide.c_str(), static_cast<int32_t>(wide.size()), &box,
                                        kvplat::kDtNoPrefix | kvplat::kDtNoClip) != 0) {
        mTextureWidth = static_cast<float>(W);
        mTextureHeight = static_cast<float>(H);
        std::vector<uint8_t> buffer(static_cast<size_t>(W) * H * 4, 0);
        kvplat::BitmapInfo rows = info;
        kvplat::GetDIBits(dc, textBitmap, 0, static_cast<uint32_t>(H), buffer.data(), &rows, kvplat::kDibRgbColors);
        // ColorCoverage rewrites each pixel into R, G, B, A bytes, the order in which glTexImage2D
        // reads them as GL_RGBA.
        ColorCoverage(buffer.data(), buffer.size() / 4, mFont->mColor);
        glEnable(GL_TEXTURE_2D);
        // An existing name is reused when the size is unchanged. A new size deletes the old names
        // and generates a fresh one.
        if (!list.empty() && (W != mUploadedWidth || H != mUploadedHeight))
            ReleaseTextures(&list);
        if (list.empty()) {
            GLuint name = 0;
            glGenTextures(1, &name);
            list.push_back(name);
        }
        glBindTexture(GL_TEXTURE_2D, list.front());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        double version = 0;
        // Clamp-to-edge wrapping is set only when the version query succeeds (returns 0) and
        // reports above 1.3. Otherwise the default wrap stays.
        if (Config::KCOpenGLMaster::GetGLVersion(version) == 0 && version > 1.3) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer.data());
        mUploadedWidth = W;
        mUploadedHeight = H;
        glDisable(GL_TEXTURE_2D);
    }
    // The original objects are reselected before deletion, because GDI objects still selected into
    // a DC cannot be deleted.
    if (oldBitmap)
        kvplat::SelectObject(dc, oldBitmap);
    if (oldFont)
        kvplat::SelectObject(dc, oldFont);
    if (measureBitmap)
        kvplat::DeleteObject(measureBitmap);
    if (textBitmap)
        kvplat::DeleteObject(textBitmap);
    kvplat::DeleteDC(dc);
    // The texture is marked clean even when drawing failed, so it is not retried until the text or
    // font changes. Only a failed DC leaves it dirty.
    mDirty = false;
}

// The text is drawn in pure blue, so in a 32-bit DIB pixel (bytes B, G, R, X) the coverage sits in
// the low byte. For example, coverage 128 with colour alpha 128 gives alpha 128*128/255 = 64.
void KCTextTexture::ColorCoverage(uint8_t* pixels, size_t count, const KCRGBAColor& c) {
    for (size_t i = 0; i < count * 4; i += 4) {
        uint32_t p;
        std::memcpy(&p, &pixels[i], 4);
        if (p == 0)
            continue;  // nothing drawn: stays transparent
        pixels[i] = c.red;
        pixels[i + 1] = c.green;
        pixels[i + 2] = c.blue;
        // The min caps p at 255 when bytes other than the blue one are also set.
        pixels[i + 3] = static_cast<uint8_t>(std::min<uint32_t>(p, 255) * c.alpha / 255);
    }
}

uint32_t KCTextTexture::GetTextureName(std::vector<uint32_t>* list) {
    Render(list);
    std::vector<uint32_t>& names = List(list);
    return names.empty() ? 0 : names.front();
}

void KCTextTexture::DrawQuad(KCPoint2D<int16_t> point, std::vector<uint32_t>* list) {
    Render(list);
    std::vector<uint32_t>& names = List(list);
    if (names.empty() || mText.empty())
        return;
    // The quad has the full power-of-two texture size, not the measured size; the remainder is
    // transparent.
    const GLfloat x = point.h, y = point.v, w = mTextureWidth, h = mTextureHeight;
    const GLfloat vertices[] = {x, y, x, y + h, x + w, y + h, x + w, y};
    // The quad's top vertices get t = 1 because the bitmap rows were read bottom-up, which keeps
    // the text upright with y growing downward.
    const GLfloat coordinates[] = {0, 1, 0, 0, 1, 0, 1, 1};
    // Pushing these attributes lets glPopAttrib restore the depth test, texture enable and binding
    // that the caller had.
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindTexture(GL_TEXTURE_2D, names.front());
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    glDrawArrays(GL_QUADS, 0, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopAttrib();
}

// Zero names are skipped, and each deletion is traced when the trace level is at least 1.
void KCTextTexture::ReleaseTextures(std::vector<uint32_t>* listOrNull) {
    std::vector<uint32_t>& list = List(listOrNull);
    for (uint32_t name : list) {
        if (name == 0)
            continue;
        if (GetTraceTexturesLevel() >= 1)
            std::cout << "TexturedImage glDeleteTextures [" << name << "]" << std::endl;
        GLuint n = name;
        glDeleteTextures(1, &n);
    }
    list.clear();
}

// ---- KCTextDraw -------------------------------------------------------------------------

KCTextDraw::KCTextDraw(KCNonSharedTexturesMaster* registry)
    : KUValidatable(0), KCNonSharedTexturesClient(registry), mTexture(std::make_unique<KCTextTexture>()) {
    // The texture points at this object's own mDescription. A copy must therefore attach its new
    // texture to its own member, as the copy operations below do.
    mTexture->AttachFont(&mDescription);
}

// The copy shares the other's registry but gets a fresh texture with no names. It is dirty, so it
// rasterises on first use.
KCTextDraw::KCTextDraw(const KCTextDraw& other)
    : PluginViewManager::KCTextObject(other), KUValidatable(0), KCNonSharedTexturesClient(other.GetRegistry()),
      mTexture(std::make_unique<KCTextTexture>()) {
    mTexture->AttachFont(&mDescription);
    mTexture->SetText(mText.c_str());
}

KCTextDraw& KCTextDraw::operator=(const KCTextDraw& other) {
    if (this == &other)
        return *this;
    PluginViewManager::KCTextObject::operator=(other);
    // The old textures are released through TextureList: the client's list with a registry,
    // otherwise the texture's own list.
    if (mTexture)
        mTexture->ReleaseTextures(TextureList());
    mTexture = std::make_unique<KCTextTexture>();
    mTexture->AttachFont(&mDescription);
    mTexture->SetText(mText.c_str());
    return *this;
}

KCTextDraw::~KCTextDraw() {
    // With a registry, the names live in the client's list and are deleted here. Resetting the
    // texture then deletes its own list.
    if (mTexture && HasRegistry())
        mTexture->ReleaseTextures(&Textures());
    mTexture.reset();  // deletes its own textures
}

void KCTextDraw::SetFontDescription(const PluginViewManager::KCFontDescription& description) {
    if (description == mDescription)
        return;
    mDescription = description;
    // The text is measured again so that alignment uses the new font's size.
    MeasureText(mMeasured, nullptr);
    PrepareTextTexture();
}

KCTextTexture* KCTextDraw::PrepareTextTexture() {
    mTexture->AttachFont(&mDescription);
    // MarkDirty is needed because mFont already points at mDescription. AttachFont then compares
    // the changed description with itself, finds them equal and would never mark dirty.
    mTexture->MarkDirty();
    return mTexture.get();
}

// Computes in 16-bit values. For example, with left 10, right 110 and width 40, centring gives x =
// 10 + (110 - 40 - 10) / 2 = 40, and right alignment gives 70.
KCPoint2D<int16_t> KCTextDraw::AlignedPoint(const KURect<short>& r, PluginViewManager::KCTextSize size,
                                            uint32_t horizontal, uint32_t vertical) {
    int16_t x = r.left, y = r.top;
    if (horizontal == kvGS::eGSAlignHCenter)
        x = static_cast<int16_t>(x + static_cast<int16_t>(r.right - size.width - x) / 2);
    else if (horizontal == kvGS::eGSAlignRight)
        x = static_cast<int16_t>(r.right - size.width);
    if (vertical == kvGS::eGSAlignVCenter)
        y = static_cast<int16_t>(y + static_cast<int16_t>(r.bottom - size.height - y) / 2);
    else if (vertical == kvGS::eGSAlignBottom)
        y = static_cast<int16_t>(r.bottom - size.height);
    return {x, y};
}

void KCTextDraw::DrawAligned(const KURect<short>& rect, uint32_t horizontal, uint32_t vertical) {
    DrawAt(AlignedPoint(rect, mMeasured, horizontal, vertical));
}

uint32_t KCTextDraw::LayoutAligned(const KURect<short>& rect, uint32_t horizontal, uint32_t vertical,
                                   KURect<short>& placed) {
    // Without a texture this returns 0xFFFFFFFF and leaves placed unchanged.
    if (!mTexture)
        return 0xFFFFFFFFu;
    KCPoint2D<int16_t> at = AlignedPoint(rect, mMeasured, horizontal, vertical);
    mTexture->SetText(mText.c_str());
    uint32_t name = mTexture->GetTextureName(TextureList());
    // placed spans the texture's power-of-two size, not the measured text size.
    placed = KURect<short>(at.v, at.h, static_cast<short>(at.v + static_cast<int>(mTexture->GetTextureHeight())),
                           static_cast<short>(at.h + static_cast<int>(mTexture->GetTextureWidth())));
    return name;
}

void KCTextDraw::DrawAt(KCPoint2D<int16_t> point) {
    // The text is pushed on every draw. SetText is a no-op when the text is unchanged, so
    // rasterising happens only on a real change.
    mTexture->SetText(mText.c_str());
    mTexture->DrawQuad(point, TextureList());
}

// Always returns 0. Without a texture the list is only emptied and its names are not deleted.
int KCTextDraw::ReleaseTextures() {
    if (mTexture)
        mTexture->ReleaseTextures(&Textures());
    else
        Textures().clear();
    return 0;
}

}  // namespace Draw
}  // namespace kvOGL
KV_END_NAMESPACE
