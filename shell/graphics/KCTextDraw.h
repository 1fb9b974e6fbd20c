// shell/graphics/KCTextDraw.h: text drawn with OpenGL: a text object that rasterises its
// text with GDI into a bitmap, turns the bitmap into an RGBA texture in the text's colour
// and draws the texture as one quad at a point aligned in a box.
//
//     kvOGL::Draw::KCTextDraw label;                 // or KCTextDraw(&registry)
//     label.SetText("Gain", 4);
//     label.SetFontDescription(description);         // re-measures, marks the texture dirty
//     label.DrawAligned(box, kvGS::eGSAlignHCenter, kvGS::eGSAlignVCenter);
//
// The resource containers of the graphic streams keep one drawer per text key (the 64-bit
// key of a DrawText record, KTTextKey); a drawer keeps its texture across frames and
// rasterises again only when its text or font changes.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/KCFixedString.h"
#include "foundation/KURect.h"
#include "foundation/KUValidatable.h"
#include "foundation/KVBuild.h"
#include "platform/Gdi.h"
#include "shell/graphics/KCNonSharedTextures.h"
#include "shell/graphics/KCTextObject.h"

KV_BEGIN_NAMESPACE
namespace kvOGL {
namespace Draw {

/// KTTextKey: what identifies a text drawer from frame to frame: the key of the DrawText
/// record (the address of the producer's text object).
using KTTextKey = uint64_t;

/// KCTextTexture: the texture of one text: rasterised through GDI when dirty, uploaded as
/// a power-of-two RGBA texture (the text at its top-left, transparent elsewhere).
/// Errors:  none reported: a text that cannot be drawn keeps the previous texture.
/// Threads: the thread whose OpenGL context holds the textures; no internal lock.
/// Owner:   its text drawer. Texture names go in the list given to each call, or in the
///          texture's own list when the list is null.
class KCTextTexture {
public:
    KCTextTexture();
    ~KCTextTexture();  // ReleaseTextures of the own list
    KCTextTexture(const KCTextTexture&) = delete;
    KCTextTexture& operator=(const KCTextTexture&) = delete;

    /// AttachFont: the description to draw with (not owned); dirty when it differs.
    void AttachFont(const PluginViewManager::KCFontDescription* font);
    /// SetText: at most 1023 bytes; dirty when the text differs.
    void SetText(const char* text);
    void MarkDirty() { mDirty = true; }
    /// Render: rasterises and uploads when dirty and the text is not empty.
    void Render(std::vector<uint32_t>* list);
    /// GetTextureName: Render, then the first name of the list (0 when none).
    uint32_t GetTextureName(std::vector<uint32_t>* list);
    /// DrawQuad: Render, then the texture as a quad of its full size with its top-left at
    /// point (fixed-function arrays); nothing for an empty list or text.
    void DrawQuad(KCPoint2D<int16_t> point, std::vector<uint32_t>* list);
    /// ReleaseTextures: deletes every non-zero name of the list and empties it.
    void ReleaseTextures(std::vector<uint32_t>* list);

    /// ColorCoverage: count 32-bit pixels whose value is the text's coverage (0 where
    /// nothing was drawn) become the bytes R, G, B, coverage x A / 255 of the colour; 0 stays 0.
    static void ColorCoverage(uint8_t* pixels, size_t count, const KCRGBAColor& color);

    float GetTextureWidth() const { return mTextureWidth; }
    float GetTextureHeight() const { return mTextureHeight; }
    bool IsDirty() const { return mDirty; }
    const KCFixedString<1023>& GetText() const { return mText; }
    const PluginViewManager::KCFontDescription* GetFont() const { return mFont; }
    std::vector<uint32_t>& OwnTextures() { return mOwnTextures; }
    /// GetRasterisationCount: how often the text was rasterised (for tests).
    uint64_t GetRasterisationCount() const { return mRasterisations; }

private:
    std::vector<uint32_t>& List(std::vector<uint32_t>* list) { return list ? *list : mOwnTextures; }

    const PluginViewManager::KCFontDescription* mFont = nullptr;  // not owned
    KCFixedString<1023> mText;
    std::vector<uint32_t> mOwnTextures;
    float mTextureWidth = 0, mTextureHeight = 0;
    bool mDirty = false;
    int32_t mUploadedWidth = -1, mUploadedHeight = -1;
    uint64_t mRasterisations = 0;
};

/// KCTextDraw: a text object that draws itself with a text texture.
/// Errors:  always valid (code 0); drawing reports nothing.
/// Threads: the thread that draws its stream (its OpenGL context is current there).
/// Owner:   a resource container (one per text key) or the caller; with a registry the
///          textures live in the client's list and the registry can release them.
class KCTextDraw : public PluginViewManager::KCTextObject, public KUValidatable, public KCNonSharedTexturesClient {
public:
    explicit KCTextDraw(KCNonSharedTexturesMaster* registry = nullptr);
    KCTextDraw(const KCTextDraw& other);
    KCTextDraw& operator=(const KCTextDraw& other);
    /// Deletes its textures, those of the client's list too, so that drawers made and freed
    /// frame after frame do not leave textures behind: the context that holds them must be
    /// current (as it is on the thread that walks the stream).
    ~KCTextDraw() override;

    /// SetFontDescription: when the description differs: copy it, measure the text again
    /// and prepare the texture (dirty).
    void SetFontDescription(const PluginViewManager::KCFontDescription& description) override;
    /// PrepareTextTexture: the texture takes this object's description and is marked dirty.
    virtual KCTextTexture* PrepareTextTexture();
    /// DrawAligned: DrawAt the point aligned in rect (AlignedPoint).
    virtual void DrawAligned(const KURect<short>& rect, uint32_t horizontal, uint32_t vertical);
    /// LayoutAligned: renders the text and gives its texture name (0xFFFFFFFF without a
    /// texture) and where it goes: (y, x, y + texture height, x + texture width).
    virtual uint32_t LayoutAligned(const KURect<short>& rect, uint32_t horizontal, uint32_t vertical,
                                   KURect<short>& placed);
    /// DrawAt: the texture takes the object's text and is drawn with its top-left at point.
    virtual void DrawAt(KCPoint2D<int16_t> point);

    /// ReleaseTextures: deletes the textures of the client's list and empties it.
    int ReleaseTextures() override;

    KCTextTexture* GetTextTexture() const { return mTexture.get(); }
    /// TextureList: the client's list with a registry, else null (the texture's own list).
    std::vector<uint32_t>* TextureList() { return HasRegistry() ? &Textures() : nullptr; }

    /// AlignedPoint: the top-left of a text of size in rect ('hlft', 'hctr', 'hrit';
    /// 'vtop', 'vctr', 'vbtm'; other codes keep left or top), in 16-bit arithmetic.
    static KCPoint2D<int16_t> AlignedPoint(const KURect<short>& rect, PluginViewManager::KCTextSize size,
                                           uint32_t horizontal, uint32_t vertical);

private:
    std::unique_ptr<KCTextTexture> mTexture;
};

/// GetFontHandle: the process-wide drawing font for a description, made on first use and
/// kept for the process. The colour is not part of the key: one font serves every colour.
/// [any thread] Locks: the font cache's own mutex.
kvplat::FontHandle GetFontHandle(const PluginViewManager::KCFontDescription& description);
/// TestCountFontHandles: fonts in the cache (for tests).
size_t TestCountFontHandles();

}  // namespace Draw
}  // namespace kvOGL
KV_END_NAMESPACE
