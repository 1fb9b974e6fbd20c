// shell/graphics/KCTextObject.cpp: font descriptions, text objects, measuring and fitting.
#include "shell/graphics/KCTextObject.h"

#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <tuple>
#include <utility>

#include "foundation/KUTextUtils.h"
#include "foundation/PugiXML/KCPXMLSerializer.h"
#include "foundation/PugiXML/KUPugiXMLHelpers.h"
#include "foundation/Utils/KUSystemUtils.h"
#include "platform/Gdi.h"
#include "shell/graphics/GSFormat.h"
#include "shell/graphics/KCGraphicStreamWriter.h"
#include "shell/resources/KCResConvertXMLFilters.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

namespace {

// Returns a name created on the first call and never deleted, so the reference stays valid even
// while static objects are being destroyed. Every fallback to the default name in this file goes
// through this function.
const KCFixedString<31>& DefaultFontName() {
    static const KCFixedString<31>* name = new KCFixedString<31>("Calibri");
    return *name;
}
// Made at load time, as the other process-wide defaults are.
[[maybe_unused]] const KCFixedString<31>& gDefaultFontNameAtLoad = DefaultFontName();

// The size cache: texts measured in a font, keyed by the font without its colour (the
// colour changes no size, so a text drawn in many colours is measured once).
struct SizeCache {
    std::shared_mutex lock;
    std::map<std::pair<KCFontDescription, std::string>, KCTextSize> sizes;  // guarded by lock
};
// Uses the same never-deleted pattern, so the cache is still alive for any text measured late in
// process shutdown. Entries are never removed, so each distinct font and text pair stays cached
// for the life of the process.
SizeCache& Sizes() {
    static SizeCache* cache = new SizeCache;
    return *cache;
}

// Measures text with GDI in the measuring font of the description.
KCTextSize MeasureWithGDI(const KCFontDescription& d, const std::string& text) {
    if (text.empty())
        return {};
    std::u16string wide, face;
    Utils::UTF8ToUTF16(text.c_str(), wide);
    Utils::UTF8ToUTF16(d.mName.c_str(), face);
    kvplat::DeviceContext dc = kvplat::CreateCompatibleDC(0);
    if (!dc)
        return {};
    kvplat::FontHandle font = kvplat::CreateFontW(
        d.mSize, 0, 0, 0, (d.mFlags & KCFontDescription::eBold) ? kvplat::kFwBold : kvplat::kFwDontCare,
        (d.mFlags & KCFontDescription::eItalic) ? 1 : 0, (d.mFlags & KCFontDescription::eUnderline) ? 1 : 0, 0,
        kvplat::kAnsiCharset, kvplat::kOutDefaultPrecis, kvplat::kClipDefaultPrecis, kvplat::kAntialiasedQuality,
        kvplat::kDefaultPitch, face.c_str());
    KCTextSize size;
    if (font) {
        kvplat::GdiObject previous = kvplat::SelectObject(dc, font);
        kvplat::Rect r;
        if (!wide.empty() &&
            kvplat::DrawTextW(dc, wide.c_str(), static_cast<int32_t>(wide.size()), &r,
                              kvplat::kDtNoPrefix | kvplat::kDtCalcRect) != 0)
            size = {static_cast<int16_t>(r.right - r.left), static_cast<int16_t>(r.bottom - r.top)};
        kvplat::SelectObject(dc, previous);
        kvplat::DeleteObject(font);
    }
    kvplat::DeleteDC(dc);
    return size;
}

// Packs one byte per channel with red in the lowest byte. For example, red 0x11, green 0x22, blue
// 0x33 and alpha 0xFF give 0xFF332211.
uint32_t ColorWord(const KCRGBAColor& c) {
    return static_cast<uint32_t>(c.red) | static_cast<uint32_t>(c.green) << 8 | static_cast<uint32_t>(c.blue) << 16 |
           static_cast<uint32_t>(c.alpha) << 24;
}

// Goes through MeasureText and the shared cache, so FitText's repeated trials measure each
// distinct string only once per font.
int Width(const KCTextObject& object, const std::string& text) {
    KCTextSize size;
    object.MeasureText(size, text.c_str());
    return size.width;
}

size_t CountChars(const std::string& text) { return CountUTF8Chars(text.c_str()); }

// One UTF-8 character less at the end or the front. Bytes that are no character go one
// by one, so that every call makes the text shorter.
void RemoveLast(std::string& text) {
    size_t before = text.size();
    RemoveLastUTF8Char(text.data());
    // The helper shortens the C string in place by moving its terminator, so the std::string
    // length is resynced with strlen. Without this, size() would still count the removed bytes,
    // and the no-progress check below would never see a change.
    text.resize(std::strlen(text.c_str()));
    if (text.size() == before && !text.empty())
        text.pop_back();
}
void RemoveFirst(std::string& text) {
    size_t before = text.size();
    RemoveFirstUTF8Char(text.data());
    // Resyncs the length after the helper's in-place change, as in RemoveLast.
    text.resize(std::strlen(text.c_str()));
    if (text.size() == before && !text.empty())
        text.erase(0, 1);
}

// Shortens text by one character with the library's abbreviation rules; a text that the
// rules cannot shorten loses its last character, so every step makes progress.
void ShortenByOne(std::string& text) {
    // Asks FormatShortName for one character fewer than the text has. For example, a 9-character
    // text is asked to fit 8. The guard keeps an empty text's target at 0 instead of wrapping to
    // SIZE_MAX.
    size_t count = CountChars(text);
    std::string shorter = text;
    FormatShortName(count > 0 ? count - 1 : 0, shorter);
    if (CountChars(shorter) >= count && !text.empty())
        RemoveLast(text);
    else
        text = std::move(shorter);
}

}  // namespace

// ---- KCFontDescription ------------------------------------------------------------------

KCFontDescription::KCFontDescription() = default;

// A null name becomes an empty one. Flags and colour keep their member defaults.
KCFontDescription::KCFontDescription(const char* name, uint16_t size) : mName(name ? name : ""), mSize(size) {}

KCFontDescription::KCFontDescription(const KCFontDescription& other)
    : XML::KCXMLable(other), KUValidatable(other), mName(other.mName), mSize(other.mSize), mFlags(other.mFlags),
      mColor(other.mColor) {}

KCFontDescription& KCFontDescription::operator=(const KCFontDescription& other) {
    mName = other.mName;
    mSize = other.mSize;
    mFlags = other.mFlags;
    mColor = other.mColor;
    return *this;
}

KCFontDescription::~KCFontDescription() = default;

bool KCFontDescription::operator==(const KCFontDescription& other) const {
    return std::string_view(mName) == std::string_view(other.mName) && mSize == other.mSize &&
           mFlags == other.mFlags && mColor == other.mColor;
}

// The string_view compare only decides whether the names differ. The order itself comes from an
// unsigned byte comparison, so UTF-8 lead bytes at or above 0x80 sort after ASCII whether char is
// signed or not. Size, flags and then each colour channel follow. The std::map of the size cache
// depends on this being a strict weak order. For example, ("Arial", 12) < ("Arial", 14) <
// ("Tahoma", 8).
bool KCFontDescription::operator<(const KCFontDescription& other) const {
    int byName = std::string_view(mName).compare(std::string_view(other.mName));
    if (byName != 0) {
        // Byte-wise, bytes unsigned.
        return std::lexicographical_compare(
            mName.begin(), mName.begin() + mName.size(), other.mName.begin(), other.mName.begin() + other.mName.size(),
            [](char a, char b) { return static_cast<unsigned char>(a) < static_cast<unsigned char>(b); });
    }
    return std::tie(mSize, mFlags, mColor.red, mColor.green, mColor.blue, mColor.alpha) <
           std::tie(other.mSize, other.mFlags, other.mColor.red, other.mColor.green, other.mColor.blue,
                    other.mColor.alpha);
}

// One routine both writes and reads. The kFlags table fixes the element order. On reading, no bit
// is ever cleared, so flags set before the read survive. A missing "Color" element on reading
// leaves the current colour unchanged.
void KCFontDescription::SerializeXML(XML::KCXMLSerializerBase& s) {
    s.element_name("Name", 0).element_content(static_cast<KCFixedStringBase&>(mName));
    s.element_name("Size", 0).element_content(mSize);
    static const std::pair<const char*, uint32_t> kFlags[] = {
        {"Bold", eBold}, {"Italic", eItalic}, {"Underline", eUnderline}, {"Antialias", eAntialias}};
    for (const auto& [name, bit] : kFlags) {
        if (s.Writing()) {
            if (mFlags & bit)
                s.element_name(name, 0);
        } else {
            s.element_name(name, 0);
            if (s.is_current_element_valid())
                mFlags |= bit;
        }
    }
    s.element_name("Color", 0);
    if (s.Writing() || s.is_current_element_valid())
        XML::SerializeXML_KCRGBAColor(s, mColor);
}

// Alpha is zeroed as well, so any two descriptions that differ only in colour compare equal and
// share one cache entry.
KCFontDescription KCFontDescription::WithoutColor() const {
    KCFontDescription d(*this);
    d.mColor = KCRGBAColor{0, 0, 0, 0};
    return d;
}

// ---- KCTextObject -----------------------------------------------------------------------

KCTextObject::KCTextObject()
    : mDescription(DefaultFontName().c_str(), 14), mHorizontal(kvGS::eGSAlignHCenter),
      mVertical(kvGS::eGSAlignVCenter) {
    // Set after mDescription is built, because the (name, size) constructor leaves the flags at 0.
    mDescription.mFlags = KCFontDescription::eAntialias;
}

// mMeasured is copied too, so a copy can report its size without measuring again.
KCTextObject::KCTextObject(const KCTextObject& other)
    : XML::KCXMLable(other), mDescription(other.mDescription), mHorizontal(other.mHorizontal),
      mVertical(other.mVertical), mPosition(other.mPosition), mText(other.mText), mMeasured(other.mMeasured),
      mHidden(other.mHidden) {}

KCTextObject& KCTextObject::operator=(const KCTextObject& other) {
    mDescription = other.mDescription;
    mHorizontal = other.mHorizontal;
    mVertical = other.mVertical;
    mPosition = other.mPosition;
    mText = other.mText;
    mMeasured = other.mMeasured;
    mHidden = other.mHidden;
    return *this;
}

KCTextObject::~KCTextObject() = default;

void KCTextObject::SerializeXML(XML::KCXMLSerializerBase&) {}

// The OS filter runs first, so children marked for other systems are gone before anything is read.
// "Color" is read after the description, so it overrides any colour the description brought. A
// missing "Hidden" element does not clear mHidden. A missing or unmatched alignment attribute
// keeps the current alignment. mMeasured is not updated here.
void KCTextObject::ReadFromXML(pugi::xml_node node) {
    if (!node)
        return;
    FilterXMLTreeByAttribute(node, XMLAttributeFilter{KCFixedString<63>("OS"), KCFixedString<127>("Win")});
    mDescription.ReadFromXML(node);
    if (!IsFontAvailable(mDescription.mName.c_str()))
        mDescription.mName = DefaultFontName();
    if (node.child("Hidden"))
        mHidden = 1;
    if (pugi::xml_node color = node.child("Color"))
        PugiXML::ReadFromXML_KCRGBAColor(color, mDescription.mColor);
    if (pugi::xml_node alignment = node.child("Alignment")) {
        KCFixedString<15> vertical(alignment.attribute("Vertical").value());
        std::string_view v(vertical), h(alignment.attribute("Horizontal").value());
        if (v == "Top")
            mVertical = kvGS::eGSAlignTop;
        else if (v == "Center")
            mVertical = kvGS::eGSAlignVCenter;
        else if (v == "Bottom")
            mVertical = kvGS::eGSAlignBottom;
        if (h == "Left")
            mHorizontal = kvGS::eGSAlignLeft;
        else if (h == "Center")
            mHorizontal = kvGS::eGSAlignHCenter;
        else if (h == "Right")
            mHorizontal = kvGS::eGSAlignRight;
    }
}

// Appends "Alignment", then the description, then "Hidden". An alignment outside the six known
// values writes no attribute for that axis, which can leave the Alignment element empty. The text
// is not written, matching ReadFromXML.
pugi::xml_node KCTextObject::WriteToXML(pugi::xml_node node) const {
    if (!node)
        return node;
    pugi::xml_node alignment = node.append_child("Alignment");
    switch (mVertical) {
    case kvGS::eGSAlignTop: alignment.append_attribute("Vertical") = "Top"; break;
    case kvGS::eGSAlignVCenter: alignment.append_attribute("Vertical") = "Center"; break;
    case kvGS::eGSAlignBottom: alignment.append_attribute("Vertical") = "Bottom"; break;
    default: break;
    }
    switch (mHorizontal) {
    case kvGS::eGSAlignLeft: alignment.append_attribute("Horizontal") = "Left"; break;
    case kvGS::eGSAlignHCenter: alignment.append_attribute("Horizontal") = "Center"; break;
    case kvGS::eGSAlignRight: alignment.append_attribute("Horizontal") = "Right"; break;
    default: break;
    }
    mDescription.WriteToXML(node);
    if (mHidden)
        node.append_child("Hidden");
    return node;
}

// Looks up the colourless key under a shared lock. On a miss, it measures with GDI while holding
// no lock, so other threads are not blocked behind GDI. Two threads that miss on the same key both
// measure. emplace keeps whichever insertion came first, and both callers return that stored
// value.
void KCTextObject::MeasureText(KCTextSize& out, const char* text) const {
    std::pair<KCFontDescription, std::string> key(mDescription.WithoutColor(), text ? text : mText.c_str());
    SizeCache& cache = Sizes();
    {
        std::shared_lock<std::shared_mutex> lock(cache.lock);
        auto it = cache.sizes.find(key);
        if (it != cache.sizes.end()) {
            out = it->second;
            return;
        }
    }
    KCTextSize size = MeasureWithGDI(key.first, key.second);
    {
        std::unique_lock<std::shared_mutex> lock(cache.lock);
        out = cache.sizes.emplace(std::move(key), size).first->second;  // a first insertion stays
    }
}

// Accepts every name, so the default-name fallbacks in ReadFromXML and SetFontName only apply to a
// null name, or to overrides in derived classes.
bool KCTextObject::IsFontAvailable(const char*) const { return true; }

// None of the style setters, SetSize or SetFontName re-measures. mMeasured keeps the old font's
// size until SetText stores a different text.
void KCTextObject::SetBold(bool on) {
    mDescription.mFlags = on ? mDescription.mFlags | KCFontDescription::eBold : mDescription.mFlags & ~KCFontDescription::eBold;
}
void KCTextObject::SetItalic(bool on) {
    mDescription.mFlags =
        on ? mDescription.mFlags | KCFontDescription::eItalic : mDescription.mFlags & ~KCFontDescription::eItalic;
}
void KCTextObject::SetAntialias(bool on) {
    mDescription.mFlags = on ? mDescription.mFlags | KCFontDescription::eAntialias
                             : mDescription.mFlags & ~KCFontDescription::eAntialias;
}
void KCTextObject::SetUnderline(bool on) {
    mDescription.mFlags = on ? mDescription.mFlags | KCFontDescription::eUnderline
                             : mDescription.mFlags & ~KCFontDescription::eUnderline;
}

// Stops at length bytes or at the first zero byte. For example, ("Gain\0x", 6) stores "Gain". An
// identical text returns early, so setting the same text again does not pick up a font change.
// Measuring runs after the assignment, so the size is that of the stored, possibly cut, text.
int KCTextObject::SetText(const char* text, size_t length) {
    if (!text)
        text = "";
    size_t n = 0;
    while (n < length && text[n])
        ++n;
    if (n == mText.size() && std::memcmp(text, mText.c_str(), n) == 0)
        return 0;
    mText.assign(text, n);  // cut at 255
    MeasureText(mMeasured, nullptr);
    return 0;
}

// A null array is ignored. Colour plays no part in measuring, so nothing is re-measured.
void KCTextObject::SetColor(const uint8_t rgba[4]) {
    if (rgba)
        mDescription.mColor = KCRGBAColor{rgba[0], rgba[1], rgba[2], rgba[3]};
}

// The cast wraps values outside 0 to 65535. For example, -1 becomes 65535.
void KCTextObject::SetSize(int size) { mDescription.mSize = static_cast<uint16_t>(size); }

void KCTextObject::SetFontName(const char* name) {
    mDescription.mName = name && IsFontAvailable(name) ? name : DefaultFontName().c_str();
}

void KCTextObject::SetFontDescription(const KCFontDescription& description) { mDescription = description; }

// Alignment, the hidden flag and the measured size take no part in the comparison.
bool KCTextObject::operator==(const KCTextObject& other) const {
    return mDescription == other.mDescription && mPosition == other.mPosition &&
           std::string_view(mText) == std::string_view(other.mText);
}

// With a null text, this returns the size stored by the last SetText, measured in the font that
// was current at that time.
void KCTextObject::GetMeasuredSize(KCTextSize& out, const char* text) const {
    if (text)
        MeasureText(out, text);
    else
        out = mMeasured;
}

int16_t KCTextObject::GetMeasuredWidth(const char* text) const {
    KCTextSize size;
    GetMeasuredSize(size, text);
    return size.width;
}

int16_t KCTextObject::GetMeasuredHeight(const char* text) const {
    KCTextSize size;
    GetMeasuredSize(size, text);
    return size.height;
}

// The key is the object's address, so the same object yields the same key on every write, and a
// copy yields a different one. For a non-zero position, the frame is built from the stored
// measured size. For example, h 10, v 20 with a size of (120, 18) passes 20, 10, 38 and 130. The
// frame object is in scope while the text is written.
int KCTextObject::WriteToGraphicStream(kvGS::KCGraphicStreamWriter& writer) const {
    if (mHidden || mText.empty())
        return 0;
    writer.WriteFontDescription(mDescription, ColorWord(mDescription.mColor));
    const uint64_t key = reinterpret_cast<uint64_t>(this);
    if (mPosition.h == 0 && mPosition.v == 0) {
        writer.WriteText(std::string_view(mText), key, mHorizontal, mVertical);
        return 0;
    }
    kvGS::KCStGSFrameStructWriter frame(writer, mPosition.v, mPosition.h, mPosition.v + mMeasured.height,
                                        mPosition.h + mMeasured.width);
    writer.WriteText(std::string_view(mText), key, mHorizontal, mVertical);
    return 0;
}

// The text is first copied into a 1023-byte string, so longer input is cut before fitting.
// maxWidth 0 means no limit.
int KCTextObject::FitText(const KCTextObject& object, const char* text, const char* suffix, int maxWidth, int mode,
                          int flag, KCFixedString<1023>& out) {
    KCFixedString<1023> copy(text ? text : "");
    std::string t(copy.c_str());
    int w = Width(object, t);
    // Measures out rather than r, so the returned width matches the text actually stored, even if
    // out cut it.
    auto result = [&](const std::string& r) {
        out = r.c_str();
        return Width(object, out.c_str());
    };
    if (maxWidth == 0 || w <= maxWidth)
        return result(t);
    // The blank is only tried for non-zero modes. If the text is still too wide, the blank stays
    // in t and modes 1 to 4 cut the text with it.
    if (flag == 1 && mode != 0) {
        t += " ";
        w = Width(object, t);
        if (w <= maxWidth)
            return result(t);
    }
    const std::string tail(suffix ? suffix : "");
    // The suffix width is measured once. An empty suffix skips measuring and counts as 0.
    const int e = tail.empty() ? 0 : Width(object, tail);
    switch (mode) {
    case 1: {
        // Each buffer holds all of t plus a terminator, so either half fits. The loop removes
        // characters from the half with more characters, which keeps the cut centred. For example,
        // with halves "abc" and "def", equal counts remove the front of the second half, giving
        // "abc" and "ef". Then the second half has fewer, so the first loses its end, giving "ab"
        // and "ef". The loop sums separately measured widths. The returned width is measured on
        // the joined string.
        std::string buffer1(t.size() + 1, '\0'), buffer2(t.size() + 1, '\0');
        SplitUTF8StringInHalf(t.c_str(), buffer1.data(), buffer2.data());
        std::string first(buffer1.c_str()), second(buffer2.c_str());
        int w1 = Width(object, first), w2 = Width(object, second);
        while (w1 + w2 + e > maxWidth && (w1 != 0 || w2 != 0) && !(first.empty() && second.empty())) {
            if (CountChars(second) < CountChars(first)) {
                RemoveLast(first);
                w1 = Width(object, first);
            } else {
                RemoveFirst(second);
                w2 = Width(object, second);
            }
        }
        return result(first + tail + second);
    }
    // Drops characters from the end until the text plus the suffix fits. If even the suffix alone
    // is too wide, this ends with the suffix only.
    case 2:
        while (e + w > maxWidth && w != 0 && !t.empty()) {
            RemoveLast(t);
            w = Width(object, t);
        }
        return result(t + tail);
    // Every ShortenByOne removes at least one byte, so the loop ends, at the latest on an empty
    // text.
    case 3:
        while (w > maxWidth && !t.empty()) {
            ShortenByOne(t);
            w = Width(object, t);
        }
        return result(t);
    case 4: {
        // The label keeps its colon. For example, "Gain: 12 dB" gives the label "Gain:" and the
        // rest " 12 dB". With no colon, the label is empty and the whole text is shortened as in
        // mode 3.
        size_t colon = t.find(':');
        const std::string label = colon == std::string::npos ? std::string() : t.substr(0, colon + 1);
        std::string rest = colon == std::string::npos ? t : t.substr(colon + 1);
        // Ends when the rest is empty, even when the label alone is still too wide.
        while (w > maxWidth && !rest.empty()) {
            ShortenByOne(rest);
            t = label + rest;
            w = Width(object, t);
        }
        return result(t);
    }
    // Mode 0 and unknown modes return the text unfitted, including any blank added above.
    default:
        return result(t);
    }
}

const KCFixedString<31>& KCTextObject::GetDefaultFontName() { return DefaultFontName(); }

// Counts under the shared lock, so the count is not taken while an insertion is running.
size_t TestCountMeasuredTexts() {
    std::shared_lock<std::shared_mutex> lock(Sizes().lock);
    return Sizes().sizes.size();
}

}  // namespace PluginViewManager
KV_END_NAMESPACE
