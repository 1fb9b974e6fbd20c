// shell/graphics/KCTextObject.h: font descriptions and text objects: a piece of text with
// its font, alignment, position and measured size, measured through GDI with a
// process-wide cache, stored as XML and written into graphic streams.
//
//     PluginViewManager::KCTextObject label;
//     label.SetFontName("Tahoma");
//     label.SetSize(12);
//     label.SetText("Gain", 4);                     // measures the text
//     label.WriteToGraphicStream(writer);           // font record, then the text
#pragma once
#include <compare>
#include <cstdint>

#include <pugixml.hpp>

#include "foundation/KCFixedString.h"
#include "foundation/KCRGBAColor.h"
#include "foundation/KURect.h"
#include "foundation/KUValidatable.h"
#include "foundation/KVBuild.h"
#include "foundation/XML/KCXMLable.h"

KV_BEGIN_NAMESPACE
namespace kvGS {
class KCGraphicStreamWriter;
}

namespace PluginViewManager {

/// KCFontDescription: a font as the graphic streams and the plug-in views name it: face
/// name, size (the GDI cell height in pixels), style flags and an RGBA colour. Ordered
/// (name first, then size, flags and colour) so that it can key caches.
/// Errors:  none; always valid.
/// Threads: a value; one thread at a time per object.
class KCFontDescription : public XML::KCXMLable, public KUValidatable {
public:
    enum : uint32_t { eAntialias = 1, eUnderline = 2, eItalic = 4, eBold = 8 };

    KCFontDescription();  // empty name, size 0, flags 0, opaque black
    KCFontDescription(const char* name, uint16_t size);  // flags 0, opaque black
    KCFontDescription(const KCFontDescription& other);
    KCFontDescription& operator=(const KCFontDescription& other);
    ~KCFontDescription() override;

    bool operator==(const KCFontDescription& other) const;
    bool operator!=(const KCFontDescription& other) const { return !(*this == other); }
    bool operator<(const KCFontDescription& other) const;

    /// SerializeXML: "Name", "Size", then "Bold", "Italic", "Underline", "Antialias" (empty
    /// elements, written only for set flags; reading sets a flag whose element is present
    /// and leaves the others), then "Color" with "red", "green", "blue", "alpha".
    void SerializeXML(XML::KCXMLSerializerBase& serializer) override;

    /// WithoutColor: the description with the colour zeroed: the key of caches whose
    /// content does not depend on the colour (fonts, sizes).
    KCFontDescription WithoutColor() const;

    KCFixedString<31> mName;
    uint16_t mSize = 0;
    uint32_t mFlags = 0;
    KCRGBAColor mColor{0, 0, 0, 255};
};

/// KCTextSize: a measured text size in pixels.
struct KCTextSize {
    int16_t width = 0;
    int16_t height = 0;
    bool operator==(const KCTextSize&) const = default;
};

/// KCTextObject: a text (UTF-8, at most 255 bytes) with its font description, alignment
/// ('hlft', 'hctr', 'hrit' and 'vtop', 'vctr', 'vbtm'), position in a stream, hidden flag
/// and measured size.
/// Errors:  none reported: a text that cannot be measured measures (0, 0).
/// Threads: one thread at a time per object. The measuring cache is shared by all threads
///          (see MeasureText).
/// Locks:   the size cache's reader-writer lock: lookups shared, insertions exclusive, GDI
///          work outside it.
class KCTextObject : public XML::KCXMLable {
public:
    KCTextObject();  // default font name, size 14, Antialias, opaque black, centred
    KCTextObject(const KCTextObject& other);
    KCTextObject& operator=(const KCTextObject& other);
    ~KCTextObject() override;

    /// SerializeXML: nothing (the object reads and writes itself with the two below).
    void SerializeXML(XML::KCXMLSerializerBase& serializer) override;
    /// ReadFromXML: removes the children of other systems (attribute "OS" without "Win"),
    /// reads the description (an unavailable name becomes the default), "Hidden", "Color"
    /// (missing channels are 255) and "Alignment" ("Vertical" "Top", "Center", "Bottom";
    /// "Horizontal" "Left", "Center", "Right"; compared exactly). The text is not read.
    void ReadFromXML(pugi::xml_node node) override;
    /// WriteToXML: "Alignment", the description's elements, "Hidden" when hidden.
    pugi::xml_node WriteToXML(pugi::xml_node node) const override;

    /// MeasureText: the size of text (the object's own when null) in the description's
    /// font, through the process-wide size cache.
    virtual void MeasureText(KCTextSize& out, const char* text) const;
    /// IsFontAvailable: true for every name.
    virtual bool IsFontAvailable(const char* name) const;
    virtual void SetBold(bool on);
    virtual void SetItalic(bool on);
    virtual void SetAntialias(bool on);
    virtual void SetUnderline(bool on);
    /// SetText: stores at most 255 bytes (up to a zero byte or length) and measures them;
    /// the same text again changes nothing. 0.
    virtual int SetText(const char* text, size_t length);
    virtual void SetColor(const uint8_t rgba[4]);
    virtual void SetSize(int size);
    /// SetFontName: the name when IsFontAvailable accepts it, else the default name.
    virtual void SetFontName(const char* name);
    /// SetFontDescription: copies the description (no measuring here).
    virtual void SetFontDescription(const KCFontDescription& description);

    /// operator==: same description, position and text.
    bool operator==(const KCTextObject& other) const;

    /// GetMeasuredSize: MeasureText of text when given, else the stored size.
    void GetMeasuredSize(KCTextSize& out, const char* text) const;
    int16_t GetMeasuredWidth(const char* text) const;
    int16_t GetMeasuredHeight(const char* text) const;

    /// WriteToGraphicStream: nothing for a hidden or empty text; else the font record and
    /// the text (inside a frame at the position when the position is not (0, 0)). 0.
    int WriteToGraphicStream(kvGS::KCGraphicStreamWriter& writer) const;

    /// FitText: text cut to fit maxWidth pixels in the object's font, into out; returns the
    /// result's width. Modes: 0 unchanged, 1 cut in the middle (suffix between the halves),
    /// 2 cut at the end (suffix after), 3 shortened with FormatShortName, 4 as 3 keeping a
    /// label up to and including the first ':' (it stops when the rest is empty, even when
    /// the label alone is too wide). flag 1 tries the text with a blank appended first.
    /// A null suffix is an empty one.
    static int FitText(const KCTextObject& object, const char* text, const char* suffix, int maxWidth, int mode,
                       int flag, KCFixedString<1023>& out);

    /// The process-wide default font name ("Calibri").
    static const KCFixedString<31>& GetDefaultFontName();

    const KCFontDescription& GetFontDescription() const { return mDescription; }
    const KCFixedString<255>& GetText() const { return mText; }
    KCTextSize GetStoredSize() const { return mMeasured; }

    KCFontDescription mDescription;
    uint32_t mHorizontal;  // 'hctr' by default
    uint32_t mVertical;    // 'vctr' by default
    KCPoint2D<int16_t> mPosition;
    KCFixedString<255> mText;
    KCTextSize mMeasured;
    int32_t mHidden = 0;
};

/// TestCountMeasuredTexts: entries of the process-wide size cache (for tests).
size_t TestCountMeasuredTexts();

}  // namespace PluginViewManager
KV_END_NAMESPACE
