// tests/shell/graphics/KCTextObject_test.cpp: font descriptions (order, XML), text objects
// (XML, measuring and its cache, graphic streams) and fitting texts into widths.
#include "shell/graphics/KCTextObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "RecordingEngine.h"
#include "foundation/KUTextUtils.h"
#include "shell/graphics/KCGraphicStreamWriter.h"

using namespace kvKorvel;
using PluginViewManager::KCFontDescription;
using PluginViewManager::KCTextObject;
using PluginViewManager::KCTextSize;

namespace {

// Flags default to none here, so each test sets exactly the flags it compares.
KCFontDescription Font(const char* name, uint16_t size, uint32_t flags = 0, KCRGBAColor color = {0, 0, 0, 255}) {
    KCFontDescription d(name, size);
    d.mFlags = flags;
    d.mColor = color;
    return d;
}

// Collects the child element names in document order, so the tests can check which elements the
// XML writers produce and in what order.
std::vector<std::string> ChildNames(pugi::xml_node node) {
    std::vector<std::string> names;
    for (pugi::xml_node c : node.children())
        names.push_back(c.name());
    return names;
}

}  // namespace

TEST(KCFontDescription, OrderAndEquality) {
    struct Case {
        const char* name;
        KCFontDescription a, b;
    } less[] = {
        {"size", Font("Calibri", 12), Font("Calibri", 14)},
        {"name before size", Font("Calibri", 14), Font("Tahoma", 8)},
        {"flags", Font("Arial", 10, 1), Font("Arial", 10, 8)},
        {"red", Font("Arial", 10, 0, {1, 9, 9, 9}), Font("Arial", 10, 0, {2, 0, 0, 0})},
        {"alpha last", Font("Arial", 10, 0, {1, 1, 1, 1}), Font("Arial", 10, 0, {1, 1, 1, 2})},
        {"bytes unsigned", Font("Arial", 10), Font("Arial\xC3\xA9", 1)},
        {"shorter name first", Font("Ari", 99), Font("Arial", 1)},
    };
    // Each pair is checked both ways, so the order is strict and inequality agrees with it: name
    // comes first, then size, then flags, then the colour from red through alpha.
    for (const Case& c : less) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.a < c.b);
        EXPECT_FALSE(c.b < c.a);
        EXPECT_NE(c.a, c.b);
    }
    KCFontDescription copy = Font("Arial", 10, 9, {1, 2, 3, 4});
    EXPECT_EQ(copy, Font("Arial", 10, 9, {1, 2, 3, 4}));
    EXPECT_FALSE(copy < Font("Arial", 10, 9, {1, 2, 3, 4}));
    // WithoutColor sets all four channels to zero and keeps the name, size and flags.
    EXPECT_EQ(copy.WithoutColor(), Font("Arial", 10, 9, {0, 0, 0, 0}));
}

TEST(KCFontDescription, XmlWritesSetFlagsOnlyAndReadsBack) {
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("Font");
    KCFontDescription written = Font("Calibri", 13, KCFontDescription::eBold | KCFontDescription::eAntialias,
                                     {10, 20, 30, 40});
    written.WriteToXML(node);
    // Only the flags that are set get an element, placed between Size and Color; the colour is
    // written as per-channel attributes.
    EXPECT_EQ(ChildNames(node), (std::vector<std::string>{"Name", "Size", "Bold", "Antialias", "Color"}));
    EXPECT_STREQ(node.child_value("Name"), "Calibri");
    EXPECT_STREQ(node.child_value("Size"), "13");
    EXPECT_EQ(node.child("Color").attribute("blue").as_int(), 30);

    KCFontDescription read;
    read.ReadFromXML(node);
    EXPECT_EQ(read, written);

    // An absent flag element leaves the flag as it was.
    pugi::xml_document plain;
    plain.load_string("<Font><Name>Tahoma</Name><Size>9</Size><Italic/></Font>");
    KCFontDescription bold = Font("Arial", 10, KCFontDescription::eBold, {1, 2, 3, 4});
    bold.ReadFromXML(plain.child("Font"));
    // The Italic element sets its flag and the bold flag already present stays set, so reading
    // only adds flags.
    EXPECT_EQ(bold.mFlags, KCFontDescription::eBold | KCFontDescription::eItalic);
    EXPECT_STREQ(bold.mName.c_str(), "Tahoma");
    EXPECT_EQ(bold.mSize, 9);
    EXPECT_EQ(bold.mColor, (KCRGBAColor{1, 2, 3, 4}));  // no "Color": kept
}

TEST(KCTextObject, DefaultsAndXmlRoundTrip) {
    KCTextObject text;
    EXPECT_STREQ(text.mDescription.mName.c_str(), "Calibri");
    EXPECT_STREQ(KCTextObject::GetDefaultFontName().c_str(), "Calibri");
    EXPECT_EQ(text.mDescription.mSize, 14);
    EXPECT_EQ(text.mDescription.mFlags, KCFontDescription::eAntialias);
    EXPECT_EQ(text.mDescription.mColor, (KCRGBAColor{0, 0, 0, 255}));
    EXPECT_EQ(text.mHorizontal, kvGS::eGSAlignHCenter);
    EXPECT_EQ(text.mVertical, kvGS::eGSAlignVCenter);

    text.mHorizontal = kvGS::eGSAlignRight;
    text.mVertical = kvGS::eGSAlignTop;
    text.mHidden = 1;
    text.SetBold(true);
    text.SetFontName("Tahoma");
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("Label");
    text.WriteToXML(node);
    EXPECT_EQ(ChildNames(node),
              (std::vector<std::string>{"Alignment", "Name", "Size", "Bold", "Antialias", "Color", "Hidden"}));
    EXPECT_STREQ(node.child("Alignment").attribute("Horizontal").value(), "Right");
    EXPECT_STREQ(node.child("Alignment").attribute("Vertical").value(), "Top");

    KCTextObject back;
    back.ReadFromXML(node);
    EXPECT_EQ(back.mDescription, text.mDescription);
    EXPECT_EQ(back.mHorizontal, kvGS::eGSAlignRight);
    EXPECT_EQ(back.mVertical, kvGS::eGSAlignTop);
    EXPECT_NE(back.mHidden, 0);
}

TEST(KCTextObject, ReadFromXmlFiltersOtherSystemsAndComparesAlignmentExactly) {
    pugi::xml_document doc;
    doc.load_string(R"(<Label>
        <Size OS="Mac">30</Size><Size OS="Win,Mac">11</Size>
        <Color red="0x10" green="32"/>
        <Alignment Vertical="center" Horizontal="Left"/>
    </Label>)");
    KCTextObject text;
    text.mVertical = kvGS::eGSAlignBottom;
    text.ReadFromXML(doc.child("Label"));
    // The Size element marked only for Mac is dropped, and the one whose list includes Win is
    // read.
    EXPECT_EQ(text.mDescription.mSize, 11);  // the Mac element is gone
    // The red attribute is read as hexadecimal 0x10, which is 16, and the absent blue and alpha
    // default to 255.
    EXPECT_EQ(text.mDescription.mColor, (KCRGBAColor{16, 32, 255, 255}));  // missing channels are 255
    // The alignment names are compared case-sensitively, so "center" matches nothing and the
    // Bottom set before reading is kept.
    EXPECT_EQ(text.mVertical, kvGS::eGSAlignBottom);  // "center" is not "Center"
    EXPECT_EQ(text.mHorizontal, kvGS::eGSAlignLeft);
    // Elements absent from the XML leave their fields as they were, so the default name and the
    // not-hidden state remain.
    EXPECT_STREQ(text.mDescription.mName.c_str(), "Calibri");
    EXPECT_EQ(text.mHidden, 0);
}

TEST(KCTextObject, SetTextMeasuresOnceAndCutsAt255) {
    KCTextObject text;
    text.SetText("Volume", 100);
    KCTextSize size = text.GetStoredSize();
    EXPECT_GT(size.width, 0);
    EXPECT_EQ(size.height, 14);  // the size is the cell height
    // The same text again changes nothing; a stale size stays stale.
    text.SetSize(40);
    // Setting the same text returns 0 and does not measure again, so the size stored at 14 stays
    // even though the font is now 40.
    EXPECT_EQ(text.SetText("Volume", 6), 0);
    EXPECT_EQ(text.GetStoredSize(), size);
    EXPECT_EQ(text.GetMeasuredHeight("Volume"), 40);  // measuring a given text uses the new size
    // Only the first six bytes count, and those are "Volume" again, so the stored size does not
    // change.
    text.SetText("Volume!", 6);  // the length counts
    EXPECT_EQ(text.GetStoredSize(), size);

    std::string longText(300, 'x');
    text.SetText(longText.c_str(), longText.size());
    // Text longer than 255 bytes is cut to 255 bytes.
    EXPECT_EQ(text.GetText().size(), 255u);
    // A null text measures the stored text, which must match measuring its first 255 bytes
    // directly.
    EXPECT_EQ(text.GetMeasuredWidth(nullptr), text.GetMeasuredWidth(longText.substr(0, 255).c_str()));

    // Widths are related as the glyphs are.
    KCTextObject probe;
    EXPECT_LT(probe.GetMeasuredWidth("W"), probe.GetMeasuredWidth("WWW"));
    // An empty string measures zero in both width and height, not one line's height.
    EXPECT_EQ(probe.GetMeasuredWidth(""), 0);
    EXPECT_EQ(probe.GetMeasuredHeight(""), 0);
    probe.SetBold(true);
    KCTextObject regular;
    // The same text measures wider in bold than in the default regular weight.
    EXPECT_GT(probe.GetMeasuredWidth("Frequency"), regular.GetMeasuredWidth("Frequency"));
}

TEST(KCTextObject, MeasuringCacheHitsAndDoesNotGrowPerColour) {
    KCTextObject text;
    text.SetFontName("Arial");
    text.SetSize(17);
    static int run = 0;  // a text of its own for each run of the test in one process
    const std::string sampleText = "cache sample " + std::to_string(run++);
    const char* sample = sampleText.c_str();
    KCTextSize first;
    text.MeasureText(first, sample);
    // The count is taken after the first measurement, so the entry that call may add is not
    // counted; the colour loop must add none.
    const size_t entries = PluginViewManager::TestCountMeasuredTexts();
    for (uint8_t c = 0; c < 50; ++c) {
        const uint8_t rgba[4] = {c, static_cast<uint8_t>(255 - c), 7, c};
        text.SetColor(rgba);
        KCTextSize again;
        text.MeasureText(again, sample);
        EXPECT_EQ(again, first);
    }
    EXPECT_EQ(PluginViewManager::TestCountMeasuredTexts(), entries);
    text.SetSize(18);
    KCTextSize larger;
    text.MeasureText(larger, sample);
    // A new font size is a new key, so exactly one entry is added.
    EXPECT_EQ(PluginViewManager::TestCountMeasuredTexts(), entries + 1);
    EXPECT_GE(larger.width, first.width);
}

TEST(KCTextObject, ThreadsMeasureThroughTheSharedCacheAlike) {
    // Several threads measure the same and different texts at once (text is rendered on
    // the main thread and on render threads); every thread sees the sizes one thread sees.
    const std::vector<std::string> texts = {"alpha", "Beta 2", "gamma gamma", "Delta", "\xC3\xA9t\xC3\xA9"};
    // The expected sizes are measured on one thread first, and every thread's measurements are
    // compared with them.
    std::vector<KCTextSize> expected;
    for (const std::string& t : texts) {
        KCTextObject probe;
        probe.SetFontName("Geneva");
        probe.SetSize(11);
        KCTextSize size;
        probe.MeasureText(size, (t + " threaded").c_str());
        expected.push_back(size);
    }
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so the counters need no locking.
    std::vector<int> mismatches(6, 0);
    for (int k = 0; k < 6; ++k)
        threads.emplace_back([&, k] {
            KCTextObject object;
            object.SetFontName("Geneva");
            for (int round = 0; round < 20; ++round)
                for (size_t i = 0; i < texts.size(); ++i) {
                    KCTextSize size;
                    object.SetSize(11);
                    object.MeasureText(size, (texts[i] + " threaded").c_str());
                    mismatches[k] += size == expected[i] ? 0 : 1;
                    // Sizes 12 to 17, one per thread, insert new cache entries while other threads
                    // are reading the size-11 ones.
                    object.SetSize(12 + k);  // new keys while others read
                    object.MeasureText(size, texts[i].c_str());
                }
        });
    for (std::thread& t : threads)
        t.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
}

TEST(KCTextObject, WritesItsFontAndTextIntoGraphicStreams) {
    KCTextObject text;
    text.SetFontName("Helvetica");
    text.SetSize(12);
    text.SetItalic(true);
    const uint8_t rgba[4] = {200, 100, 50, 25};
    text.SetColor(rgba);
    text.SetText("Gain", 4);

    kvGS::KCGraphicStreamWriterWithMemory hidden;
    text.mHidden = 1;
    // A hidden text writes no bytes and still returns 0.
    EXPECT_EQ(text.WriteToGraphicStream(hidden), 0);
    EXPECT_EQ(hidden.Memory().GetPtrSize(), 0u);
    text.mHidden = 0;

    // At (0, 0): font, text block, DrawText.
    kvGS::KCGraphicStreamWriterWithMemory plain;
    text.WriteToGraphicStream(plain);
    // The three records are the 52-byte font record, whose length the last test checks, followed
    // by the text block and the DrawText record.
    EXPECT_EQ(plain.Memory().GetPtrSize(), 52u + 32u + 24u);

    // Elsewhere: inside a frame of the measured size at the position; read back by a walk.
    text.mPosition = KCPoint2D<int16_t>(30, 40);
    kvGS::KCGraphicStreamWriterWithMemory framed;
    {
        // The writer's scope ends at the closing brace, so the stream it began is finished before
        // it is walked.
        kvGS::KCStGSStreamStructWriter stream(framed, kvGS::GSMakeBeginStream(0, 0, 200, 100, "t"));
        text.WriteToGraphicStream(framed);
    }
    kvgstest::RecordingEngine engine;
    engine.openContainers = false;
    ASSERT_EQ(engine.Walk(framed.Memory().GetPtr(), framed.Memory().GetPtrSize()), 0);
    const kvgstest::RecordedCall* frame = nullptr;
    const kvgstest::RecordedCall* draw = nullptr;
    // If a record code appears more than once, the last one is kept.
    for (const auto& call : engine.calls) {
        if (call.code == kvGS::eGSBeginFrame) frame = &call;
        if (call.code == kvGS::eGSDrawText) draw = &call;
    }
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(draw, nullptr);
    kvGS::GSFrameRecord f;
    std::memcpy(&f, frame->bytes, sizeof f);
    EXPECT_EQ(f.x, 30);
    EXPECT_EQ(f.y, 40);
    EXPECT_EQ(f.width, text.GetStoredSize().width);
    EXPECT_EQ(f.height, text.GetStoredSize().height);
    kvGS::GSDrawTextRecord d;
    std::memcpy(&d, draw->bytes, sizeof d);
    // The DrawText key is the address of the text object.
    EXPECT_EQ(d.key, reinterpret_cast<uint64_t>(&text));
    EXPECT_EQ(d.horizontal, static_cast<int32_t>(kvGS::eGSAlignHCenter));
    ASSERT_NE(draw->block, nullptr);
    EXPECT_EQ(kvGS::GSDataBlockText(*draw->block, 255), "Gain");
    // The font record carries the description back.
    EXPECT_STREQ(draw->font.name, "Helvetica");
    EXPECT_EQ(draw->font.size, 12);
    EXPECT_EQ(draw->font.style, static_cast<int32_t>(KCFontDescription::eAntialias | KCFontDescription::eItalic));
    // The colour packs the RGBA bytes with red in the low byte: C8 is 200, 64 is 100, 32 is 50 and
    // 19 is 25.
    EXPECT_EQ(draw->font.color, 0x193264C8u);
}

TEST(KCGraphicStreamWriter, WriteFontDescriptionTakesNameSizeStyleAndTheGivenColour) {
    KCFontDescription font = Font("A very long face name that goes past 31", 300, 15, {1, 2, 3, 4});
    kvGS::KCGraphicStreamWriterWithMemory writer;
    writer.WriteFontDescription(font, 0xAABBCCDDu);
    ASSERT_EQ(writer.Memory().GetPtrSize(), sizeof(kvGS::GSFontRecord));
    kvGS::GSFontRecord r;
    std::memcpy(&r, writer.Memory().GetPtr(), sizeof r);
    EXPECT_EQ(r.header.code, kvGS::eGSFont);
    EXPECT_EQ(r.header.length, 52);
    // The record holds at most 31 bytes of the name, while size 300 and style 15 are carried
    // unchanged.
    EXPECT_EQ(std::string(r.name), std::string(font.mName.c_str()).substr(0, 31));
    EXPECT_EQ(r.size, 300);
    EXPECT_EQ(r.style, 15);
    // The colour comes from the argument, not from the description's own 1, 2, 3, 4.
    EXPECT_EQ(r.color, 0xAABBCCDDu);
}

// ---- FitText ----------------------------------------------------------------------------

class FitText : public ::testing::Test {
protected:
    FitText() {
        object.SetFontName("Arial");
        object.SetSize(14);
    }
    int Width(const std::string& text) const { return object.GetMeasuredWidth(text.c_str()); }
    int Fit(const char* text, const char* suffix, int max, int mode, int flag = 0) {
        int w = KCTextObject::FitText(object, text, suffix, max, mode, flag, out);
        // Each fit must return exactly the measured width of the text it produced.
        EXPECT_EQ(w, Width(out.c_str()));
        return w;
    }
    KCTextObject object;
    KCFixedString<1023> out;
};

TEST_F(FitText, TextsThatFitOrModeZeroStayWhole) {
    const char* text = "Frequency Response";
    for (int mode : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(mode);
        // A maximum of 0 sets no limit, and mode 0 keeps the text whole even when the maximum is
        // only 20.
        Fit(text, "...", 0, mode);  // no maximum
        EXPECT_STREQ(out.c_str(), text);
        Fit(text, "...", Width(text), mode);  // fits exactly
        EXPECT_STREQ(out.c_str(), text);
    }
    Fit(text, "...", 20, 0);
    EXPECT_STREQ(out.c_str(), text);
}

TEST_F(FitText, CutAtTheEndAndInTheMiddle) {
    const char* text = "Frequency Response Left";
    // At half the full width, every mode that cuts has to remove a good part of the text.
    const int max = Width(text) / 2;
    int w = Fit(text, "...", max, 2);
    EXPECT_LE(w, max);
    std::string r(out.c_str());
    ASSERT_GE(r.size(), 4u);
    EXPECT_EQ(r.substr(r.size() - 3), "...");
    // Mode 2 keeps a head of the text and adds the suffix after it.
    EXPECT_EQ(std::string(text).rfind(r.substr(0, r.size() - 3), 0), 0u);  // a head of the text

    w = Fit(text, "...", max, 1);
    EXPECT_LE(w, max);
    r = out.c_str();
    // Mode 1 puts the suffix between a non-empty head and a non-empty tail of the original text.
    size_t dots = r.find("...");
    ASSERT_NE(dots, std::string::npos);
    EXPECT_GT(dots, 0u);
    EXPECT_EQ(std::string(text).rfind(r.substr(0, dots), 0), 0u);                     // head
    const std::string tail = r.substr(dots + 3);
    EXPECT_FALSE(tail.empty());
    EXPECT_EQ(std::string(text).substr(std::strlen(text) - tail.size()), tail);  // tail

    // No suffix: the cut text alone fits.
    w = Fit(text, nullptr, max, 2);
    EXPECT_LE(w, max);
    // The cut text without a suffix must keep more than half of the allowed width, so cutting does
    // not stop far too early.
    EXPECT_GT(w, max / 2);
    // A maximum below the suffix leaves only the suffix.
    Fit(text, "...", 1, 2);
    EXPECT_STREQ(out.c_str(), "...");
    // UTF-8 characters are never cut in half.
    Fit("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "", Width("\xC3\xA9\xC3\xA9\xC3\xA9"), 2);
    EXPECT_TRUE(IsValidUTF8String(out.c_str(), out.size()));
    EXPECT_EQ(out.size() % 2, 0u);
}

TEST_F(FitText, ShortFormsKeepTheLabel) {
    const char* text = "Output: Master Channel Volume";
    // At two thirds of the full width, both short-form modes must shorten the text.
    const int max = Width(text) * 2 / 3;
    int w = Fit(text, nullptr, max, 3);
    EXPECT_LE(w, max);
    EXPECT_LT(out.size(), std::strlen(text));

    w = Fit(text, nullptr, max, 4);
    EXPECT_LE(w, max);
    EXPECT_EQ(std::string(out.c_str()).rfind("Output:", 0), 0u);

    // The label alone is too wide: shortening ends with the rest empty.
    w = Fit(text, nullptr, Width("Outp"), 4);
    // When even the label does not fit, mode 4 returns the label alone, which is wider than the
    // maximum.
    EXPECT_STREQ(out.c_str(), "Output:");
    EXPECT_GT(w, Width("Outp"));
}
