// Tests of the single-value XML helpers: number lists, points, sizes, rectangles,
// colours, images, four-character codes, Booleans, string lists and CDATA entities.
#include "foundation/PugiXML/KUPugiXMLHelpers.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

using namespace kvKorvel;
using namespace kvKorvel::PugiXML;

namespace {

// Parses into the caller's document, so each call replaces what an earlier call built, and nodes
// from that call stop being usable. Blank-trimming and embedded text match how element text is
// stored elsewhere. A parse failure is only recorded, and the empty first child is still returned.
pugi::xml_node Load(pugi::xml_document& doc, const char* xml) {
    EXPECT_TRUE(doc.load_string(xml, pugi::parse_default | pugi::parse_trim_pcdata | pugi::parse_embed_pcdata));
    return doc.first_child();
}

TEST(PugiXMLHelpers, NumberLists) {
    pugi::xml_document doc;
    std::vector<int> ints;
    // Commas, blanks and semicolons all separate numbers, so "1, -2;3" gives three values.
    ReadFromXML_Int_Vector(Load(doc, "<L>1, -2;3</L>"), ints);
    EXPECT_EQ(ints, (std::vector<int>{1, -2, 3}));
    ints.clear();
    // For integers the dot is a separator, not a decimal point, so "3.7" gives 3 and 7.
    ReadFromXML_Int_Vector(Load(doc, "<L>3.7</L>"), ints);
    EXPECT_EQ(ints, (std::vector<int>{3, 7}));
    ints = {9};
    // An element with no text leaves the vector as it was, so the 9 set before survives.
    ReadFromXML_Int_Vector(Load(doc, "<L/>"), ints);
    EXPECT_EQ(ints, (std::vector<int>{9}));
    std::vector<signed char> narrow;
    // 300 does not fit a signed char and wraps to its low byte: 300 - 256 = 44.
    ReadFromXML_Int_Vector(Load(doc, "<L>300</L>"), narrow);
    EXPECT_EQ(narrow, (std::vector<signed char>{44}));

    std::vector<float> floats;
    // The empty piece between the two commas gives no value, while the unreadable "abc" gives 0.
    ReadFromXML_Float_Vector(Load(doc, "<L>1,,2;abc</L>"), floats);
    EXPECT_EQ(floats, (std::vector<float>{1, 2, 0}));
    std::vector<double> doubles;
    // Tabs and newlines also separate numbers, and the exponent form -1e3 reads as -1000.
    ReadFromXML_Float_Vector(Load(doc, "<L>0.5\t-1e3\n2</L>"), doubles);
    EXPECT_EQ(doubles, (std::vector<double>{0.5, -1000, 2}));

    pugi::xml_document out;
    pugi::xml_node n = out.append_child("F");
    std::vector<float> twelve(12, 0.5f);
    // The writer returns the node it was given. The float text then breaks after ten values, so
    // twelve values become a line of ten and a line of two, with no trailing newline.
    EXPECT_EQ(WriteToXML_Float_Vector(twelve, n), n);
    EXPECT_STREQ(n.text().get(), "0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5\n0.5 0.5");
    pugi::xml_node m = out.append_child("I");
    // Integer lists of twelve stay on one line; the line break is only shown for floats.
    WriteToXML_Int_Vector(std::vector<int>(12, -1), m);
    EXPECT_STREQ(m.text().get(), "-1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1");
    // The minimum is spelled -max - 1 because the literal 9223372036854775808 does not fit a long
    // long; the check below shows every digit is written.
    const long long big[] = {-9223372036854775807ll - 1, 1};
    pugi::xml_node k = out.append_child("K");
    WriteToXML_Int_Array(big, 2, k);
    EXPECT_STREQ(k.text().get(), "-9223372036854775808 1");
    // What is written reads back.
    std::vector<double> back;
    // These values need full precision to survive, so an exact match on read-back shows the writer
    // prints enough digits.
    const double values[] = {0.1, -2.5, 1e-7};
    pugi::xml_node d = out.append_child("D");
    WriteToXML_Float_Array(values, 3, d);
    ReadFromXML_Float_Vector(d, back);
    EXPECT_EQ(back, (std::vector<double>{0.1, -2.5, 1e-7}));
}

TEST(PugiXMLHelpers, Points) {
    pugi::xml_document doc;
    KCPoint2D<int> p(1, 2);
    // With only x present, x stands for the horizontal value and y keeps its 2.
    EXPECT_TRUE(ReadFromXML_KCPoint(Load(doc, "<P x='3'/>"), p));
    EXPECT_EQ(p, KCPoint2D<int>(3, 2));
    // When h and x are both present, h wins (5, not 6), and y supplies the vertical 7 because v is
    // absent.
    EXPECT_TRUE(ReadFromXML_KCPoint(Load(doc, "<P h='5' x='6' y='7'/>"), p));
    EXPECT_EQ(p, KCPoint2D<int>(5, 7));
    // A null node reports false.
    EXPECT_FALSE(ReadFromXML_KCPoint(pugi::xml_node(), p));
    KCPoint2D<short> s;
    // 70000 goes through the same short conversion on both sides: 70000 - 65536 = 4464.
    ReadFromXML_KCPoint(Load(doc, "<P h='70000' v='-1'/>"), s);
    EXPECT_EQ(s, KCPoint2D<short>(static_cast<short>(70000), -1));
    KCPoint2D<double> d;
    ReadFromXML_KCPoint(Load(doc, "<P h='1.5' v='-2.25'/>"), d);
    EXPECT_EQ(d, KCPoint2D<double>(1.5, -2.25));

    pugi::xml_document out;
    pugi::xml_node n = out.append_child("P");
    // A float is written with nine significant digits, so 0.1f prints as 0.100000001, and a whole
    // value prints without a fraction ("2").
    WriteToXML_KCPoint(KCPoint2D<float>(0.1f, 2.0f), n);
    EXPECT_STREQ(n.attribute("h").value(), "0.100000001");
    EXPECT_STREQ(n.attribute("v").value(), "2");
}

TEST(PugiXMLHelpers, Sizes) {
    pugi::xml_document doc;
    KCSize2D<int> size(1, 2);
    // Width and Height are child elements, not attributes; the missing Height keeps its 2.
    ReadFromXML_KCSize(Load(doc, "<S><Width>30</Width></S>"), size);
    EXPECT_EQ(size, KCSize2D<int>(30, 2));
    pugi::xml_document out;
    pugi::xml_node n = out.append_child("S");
    // A double is written with seventeen significant digits, enough for 0.1 to read back equal
    // below.
    WriteToXML_KCSize(KCSize2D<double>(0.1, 3.0), n);
    EXPECT_STREQ(n.child("Width").text().get(), "0.10000000000000001");
    KCSize2D<double> back;
    ReadFromXML_KCSize(n, back);
    EXPECT_EQ(back, KCSize2D<double>(0.1, 3.0));
}

TEST(PugiXMLHelpers, Rectangles) {
    struct Case {
        const char* xml;
        KURect<int> start;
        KURect<int> result;
    } cases[] = {
        {"<R left='10' right='50' width='20'/>", {1, 1, 1, 1}, {0, 10, 1, 30}},
        {"<R left='10' right='50' width='0'/>", {1, 1, 1, 1}, {0, 10, 1, 50}},
        {"<R top='5' height='10' bottom='99'/>", {1, 1, 1, 1}, {5, 0, 15, 1}},
        {"<R/>", {1, 2, 3, 4}, {0, 0, 3, 4}},
    };
    // The expected values show the order top, left, bottom, right. An absent top or left becomes
    // 0, while an absent bottom or right keeps its old value. A non-zero width or height overrides
    // right or bottom: left 10 plus width 20 gives right 30. A zero width falls back to
    // right='50', and top 5 plus height 10 gives bottom 15 in spite of bottom='99'.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        pugi::xml_document doc;
        KURect<int> r = c.start;
        EXPECT_TRUE(ReadFromXML_KURect(Load(doc, c.xml), r));
        EXPECT_EQ(r, c.result);
    }
    pugi::xml_document doc;
    KURect<double> d;
    // Even for a double rectangle, left='1.5' comes back as 1.0, so the fraction is dropped.
    ReadFromXML_KURect(Load(doc, "<R left='1.5'/>"), d);
    EXPECT_EQ(d.left, 1.0);
    EXPECT_FALSE(ReadFromXML_KURect(pugi::xml_node(), d));

    pugi::xml_document out;
    pugi::xml_node n = out.append_child("R");
    // Top 10, left 20, bottom 5, right 25 give width 25 - 20 = 5 and height 5 - 10 = -5.
    WriteToXML_KURect(KURect<short>(10, 20, 5, 25), n);
    EXPECT_STREQ(n.first_attribute().name(), "left");
    EXPECT_STREQ(n.attribute("width").value(), "5");
    EXPECT_STREQ(n.attribute("height").value(), "-5");
    KURect<short> back;
    // The stored size rebuilds the edges: 20 + 5 = 25 and 10 + (-5) = 5. Because -5 is non-zero it
    // still overrides bottom.
    ReadFromXML_KURect(n, back);
    EXPECT_EQ(back, KURect<short>(10, 20, 5, 25));
}

TEST(PugiXMLHelpers, Colours) {
    pugi::xml_document doc;
    KCRGBAColor c{1, 2, 3, 4};
    // Missing green, blue and alpha become 255 rather than keeping 2, 3 and 4.
    EXPECT_TRUE(ReadFromXML_KCRGBAColor(Load(doc, "<C red='12'/>"), c));
    EXPECT_EQ(c, (KCRGBAColor{12, 255, 255, 255}));
    EXPECT_FALSE(ReadFromXML_KCRGBAColor(pugi::xml_node(), c));
    pugi::xml_document out;
    pugi::xml_node n = out.append_child("C");
    // Channels are written as decimal text, and all four round-trip, including alpha 7.
    WriteToXML_KCRGBAColor(KCRGBAColor{0, 128, 255, 7}, n);
    KCRGBAColor back;
    ReadFromXML_KCRGBAColor(n, back);
    EXPECT_EQ(back, (KCRGBAColor{0, 128, 255, 7}));
    EXPECT_STREQ(n.attribute("green").value(), "128");
}

TEST(PugiXMLHelpers, Images) {
    pugi::xml_document doc;
    short id = 5;
    KCFixedString<63> type;
    // The Type attribute keeps its trailing blank, since attribute values are not trimmed.
    ReadFromXML_Image(Load(doc, "<Images ResID='300' Type='PNG '/>"), id, type);
    EXPECT_EQ(id, 300);
    EXPECT_STREQ(type.c_str(), "PNG ");
    // An element named Picture changes neither value, while Images and Image elements are read.
    ReadFromXML_Image(Load(doc, "<Picture ResID='1'/>"), id, type);
    EXPECT_EQ(id, 300);
    // Attributes missing from an Image element reset the id to 0 and the type to empty.
    ReadFromXML_Image(Load(doc, "<Image/>"), id, type);
    EXPECT_EQ(id, 0);
    EXPECT_STREQ(type.c_str(), "");

    pugi::xml_document out;
    pugi::xml_node n = out.append_child("N");
    const short none = -1;
    // The id -1 writes nothing but still returns the node.
    EXPECT_EQ(WriteToXML_Image(none, type, n), n);
    EXPECT_FALSE(n.first_child());
    const short some = 12;
    EXPECT_EQ(WriteToXML_Image(some, KCFixedString<63>("WEBP", nullptr), n), n);
    EXPECT_STREQ(n.child("Image").attribute("ResID").value(), "12");
    EXPECT_STREQ(n.child("Image").attribute("Type").value(), "WEBP");
}

TEST(PugiXMLHelpers, FourCharacterCodes) {
    struct Case {
        const char* text;
        uint32_t code;
    } cases[] = {
        {"  abcd", 0x61626364u}, {"'ab  '", 0x61622020u}, {"\"kppi\"", 0x6B707069u},
        {"' abc'", 0x61626327u}, {"abc", 0x3F3F3F3Fu},     {"", 0x3F3F3F3Fu},
    };
    // Texts are set directly rather than parsed, so leading blanks and quotes reach the reader
    // unchanged; the too-short and empty texts both give the same fallback code.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        pugi::xml_document doc;
        pugi::xml_node n = doc.append_child("C");
        n.text().set(c.text);
        EXPECT_EQ(static_cast<uint32_t>(ReadFromXML_KCFourCC(n)), c.code);
    }
    struct Out {
        uint32_t code;
        const char* text;
    } outs[] = {{0x61622020u, "'ab  '"}, {0x20616263u, "' abc'"}, {0x6E616461u, "nada"}, {0x61620000u, "ab"}};
    // The outputs show the writing rules: codes whose text has blanks are put inside single
    // quotes, others are written plainly, and a code ending in two zero bytes is written as "ab".
    for (const Out& o : outs) {
        SCOPED_TRACE(o.text);
        pugi::xml_document doc;
        pugi::xml_node n = doc.append_child("C");
        WriteToXML_KCFourCC(KCFourCC(o.code), n);
        EXPECT_STREQ(n.text().get(), o.text);
    }
}

TEST(PugiXMLHelpers, BooleansAndStrings) {
    struct Case {
        const char* xml;
        bool value;
    } cases[] = {{"<B/>", true}, {"<B>YES</B>", true}, {"<B> true</B>", false}, {"<B>no</B>", false},
                 {"<B>maybe</B>", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        pugi::xml_document doc;
        pugi::xml_node n = doc.append_child("B");
        // Each source is parsed without trimming so that " true" keeps its leading blank. The bare
        // "<B/>" case leaves the node with no text, which reads as true.
        if (std::string(c.xml) != "<B/>") {
            pugi::xml_document src;
            src.load_string(c.xml, pugi::parse_default | pugi::parse_embed_pcdata);
            n.text().set(src.first_child().text().get());
        }
        // Starting from the opposite value proves that each case really wrote b.
        bool b = !c.value;
        ReadFromXML_Bool(n, b);
        EXPECT_EQ(b, c.value);
    }
    bool b = true;
    // A null node sets false instead of leaving the value alone.
    ReadFromXML_Bool(pugi::xml_node(), b);
    EXPECT_FALSE(b);

    pugi::xml_document doc;
    // Embedded text gives the root the text "a;b;;c" next to its Sub child.
    pugi::xml_node n = Load(doc, "<R><Sub/>a;b;;c</R>");
    bool has = false;
    ReadFromXML_SetBoolTrueIfSubElementExists(n, "Other", has);
    EXPECT_FALSE(has);
    ReadFromXML_SetBoolTrueIfSubElementExists(n, "Sub", has);
    EXPECT_TRUE(has);

    std::vector<std::string> pieces;
    // Either separator splits the text, and the empty piece between ";;" is dropped.
    ReadFromXML_String_Vector(n, pieces, ";,");
    EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b", "c"}));
    pieces.clear();
    // With no separators the whole text comes back as one piece.
    ReadFromXML_String_Vector(n, pieces, "");
    EXPECT_EQ(pieces, (std::vector<std::string>{"a;b;;c"}));
}

TEST(PugiXMLHelpers, CdataEntities) {
    // Both square brackets are replaced, including each bracket of the "]]" pair.
    EXPECT_EQ(InsertCDATAEntities("a[b]]"), "a&lsqb;b&rsqb;&rsqb;");
    EXPECT_EQ(RemoveCDATAEntities("a&lsqb;b&rsqb;&rsqb;"), "a[b]]");
    // Entities other than the two bracket ones, and near misses such as &lsq;, pass through as
    // written.
    EXPECT_EQ(RemoveCDATAEntities("&lsq;&amp;"), "&lsq;&amp;");
}

}  // namespace

namespace {

TEST(PugiXMLHelpers, Paths) {
    kvtest::ScopedSystemRoot root;
    pugi::xml_document doc;
    FM::KCStPath path("C:\\a\\b", true);
    ASSERT_TRUE(path.IsValid());
    // "." steps are removed and ".." removes the folder before it: C:\x\.\y\..\z.txt becomes
    // C:\x\z.txt.
    ReadFromXML_KTPathRef(Load(doc, "<P>C:\\x\\.\\y\\..\\z.txt</P>"), path);
    EXPECT_STREQ(path.GetPathString().c_str(), "C:\\x\\z.txt");
    ReadFromXML_KTPathRef(Load(doc, "<P/>"), path);  // empty text changes nothing
    EXPECT_STREQ(path.GetPathString().c_str(), "C:\\x\\z.txt");
    // Relative text, like empty text, leaves the path as it was.
    ReadFromXML_KTPathRef(Load(doc, "<P>relative</P>"), path);
    EXPECT_STREQ(path.GetPathString().c_str(), "C:\\x\\z.txt");

    pugi::xml_document out;
    pugi::xml_node n = out.append_child("P");
    // The path is written as element text in its full form.
    WriteToXML_KTPathRef(path, n);
    EXPECT_STREQ(n.text().get(), "C:\\x\\z.txt");
}

}  // namespace
