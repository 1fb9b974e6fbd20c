// Tests of the pugixml serializer: one description written and read back equal (and
// well-formed for xmllint), the reader's rules for missing elements and attributes, the
// writer's text forms, and the slot order of each build.
#include "foundation/PugiXML/KCPXMLSerializer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "foundation/PugiXML/KUXMLDocument.h"
#include "tests/support/TestSupport.h"

using namespace kvKorvel;
using PugiXML::KCPXMLSerializerReader;
using PugiXML::KCPXMLSerializerWriter;

namespace {

// Value 2 has two names, "green" and "verde"; the writer tests below expect "green", the first of
// them in the map's key order.
XML::KTEnumNameMap Colours() {
    XML::KTEnumNameMap names;
    names[KCFixedString<63>("red", nullptr)] = 1;
    names[KCFixedString<63>("green", nullptr)] = 2;
    names[KCFixedString<63>("verde", nullptr)] = 2;
    return names;
}

// A small test converter for build 13, which declares only the converter base.
template <typename T>
struct Convertor : XML::KTIntConvertorBase {
    // The base is given the field's value at construction, and GetValue returns that captured
    // value, while SetValue writes through the pointer to the field itself.
    explicit Convertor(T& f) : XML::KTIntConvertorBase(static_cast<int>(f)), field(&f) {}
    void SetValue(int v) override { *field = static_cast<T>(v); }
    int GetValue() override { return value; }
    // Not owned: the field must outlive the converter, which is why SerializeXML builds its
    // converters as locals on its own members.
    T* field;
};

struct Item : XML::KCXMLable {
    int number = 0;
    KCFixedString<15> label;
    using XML::KCXMLable::SerializeXML;
    // The number becomes attribute "n" of whatever element the caller has made current, and the
    // label becomes a child element "Label" of it.
    void SerializeXML(XML::KCXMLSerializerBase& s) override {
        s.attrib_content("n", number);
        s.element_name("Label", 0).element_content(label);
    }
    // The labels are compared as text through c_str rather than as fixed strings.
    bool operator==(const Item& o) const { return number == o.number && label == std::string(o.label.c_str()); }
};

// Every kind of field the serializer carries, in one description.
struct Everything : XML::KCXMLable {
    KC16BytesID id;
    KCFourCC code = KCFourCC(0x6B707069u);  // 'kppi'
    std::string text;
    KCFixedString<31> fixedText;
    bool flag = false;
    bool present = false;
    unsigned short us = 0;
    unsigned int ui = 0;
    unsigned long long ull = 0;
    short s = 0;
    int i = 0;
    long long ll = 0;
    float f = 0;
    double d = 0;
    int colour = 0;
    int attrColour = 0;
    unsigned char small = 0;
    // Starts at 255, the default given for "def" below, so a default object writes no "def"
    // attribute.
    unsigned char withDefault = 255;
    KCFixedString<15> attrText;
    unsigned short aus = 0;
    unsigned int aui = 0;
    unsigned long long aull = 0;
    short as = 0;
    int ai = 0;
    long long all = 0;
    float af = 0;
    double ad = 0;
    std::vector<Item> items;
    Item nested;
    XML::KTEnumNameMap names = Colours();

    using XML::KCXMLable::SerializeXML;
    // Each element_name selects the element that the following calls act on (creating it when
    // writing), so every attrib_content after element_name("Attrs") lands on Attrs; each
    // level_down enters the current element and must be matched by a level_up.
    void SerializeXML(XML::KCXMLSerializerBase& s_) override {
        auto& x = s_;
        x.element_name("Id", 0).element_content(id);
        x.element_name("Code", 0).element_content(code);
        x.element_name("Text", 0).element_content(text);
        x.element_name("Fixed", 0).element_content(fixedText);
        x.element_name("Flag", 0).element_content(flag);
        x.element_name_and_bool_if_exist("Present", present, true);
        x.element_name("US", 0).element_content(us);
        x.element_name("UI", 0).element_content(ui);
        x.element_name("ULL", 0).element_content(ull);
        x.element_name("S", 0).element_content(s);
        x.element_name("I", 0).element_content(i);
        x.element_name("LL", 0).element_content(ll);
        x.element_name("F", 0).element_content(f);
        x.element_name("D", 0).element_content(d);
        x.element_name("Colour", 0).element_content_enum(colour, names);
        x.element_name("Attrs", 0);
        // Reading through these converters writes back into small and withDefault; writing uses
        // the values they captured here.
        Convertor<unsigned char> c1(small), c2(withDefault);
        x.attrib_content("small", &c1);
        x.attrib_content("def", &c2, 255);
        x.attrib_content("text", attrText);
        x.attrib_content("us", aus).attrib_content("ui", aui).attrib_content("ull", aull);
        x.attrib_content("s", as).attrib_content("i", ai).attrib_content("ll", all);
        x.attrib_content("f", af).attrib_content("d", ad);
        x.attrib_content_enum("colour", attrColour, names);
        x.element_name("Items", 0).level_down();
        // When writing this returns the count passed in; when reading it counts the Item children
        // under Items, so items is resized only on reading to make indices 0 to n-1 valid.
        size_t n = x.get_num_array_elements("Item", items.size());
        if (x.Reading()) items.resize(n);
        for (size_t k = 0; k < n; ++k) {
            // Entering each Item element before its content puts the item's "n" attribute and
            // Label child inside that Item.
            x.element_name("Item", k).level_down().element_content(items[k]);
            x.level_up();
        }
        x.level_up();
        x.element_name("Nested", 0).level_down().element_content(nested);
        x.level_up();
    }
};

// Every serialized field is compared; the name map is left out, and codes are compared as their
// 32-bit values.
bool SameFields(const Everything& a, const Everything& b) {
    return a.id == b.id && static_cast<uint32_t>(a.code) == static_cast<uint32_t>(b.code) && a.text == b.text &&
           a.fixedText == std::string(b.fixedText.c_str()) && a.flag == b.flag && a.present == b.present &&
           a.us == b.us && a.ui == b.ui && a.ull == b.ull && a.s == b.s && a.i == b.i && a.ll == b.ll &&
           a.f == b.f && a.d == b.d && a.colour == b.colour && a.attrColour == b.attrColour && a.small == b.small &&
           a.withDefault == b.withDefault && a.attrText == std::string(b.attrText.c_str()) && a.aus == b.aus &&
           a.aui == b.aui && a.aull == b.aull && a.as == b.as && a.ai == b.ai && a.all == b.all && a.af == b.af &&
           a.ad == b.ad && a.items == b.items && a.nested == b.nested;
}

Everything Filled() {
    Everything e;
    // Sixteen bytes plus the terminating zero fill the 17-byte array; the 0xff last byte checks
    // that a high byte survives encoding.
    const char raw[17] = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\xff";
    e.id = KC16BytesID(raw);
    e.code = KCFourCC(0x6E616461u);  // 'nada'
    // Markup characters in text check that escaping works on both write and read.
    e.text = "a < b & \"c\" > 'd'";
    e.fixedText.append("fixed text");
    e.flag = true;
    e.present = true;
    // Each integer field gets its type's extreme value, so any narrowing on the way through would
    // show.
    e.us = 65535;
    e.ui = 4294967295u;
    e.ull = 18446744073709551615ull;
    e.s = -32768;
    e.i = -2147483647 - 1;
    e.ll = -9223372036854775807ll - 1;
    // 0.1 has no exact binary form, so the equal read-back needs the writer to emit enough digits,
    // as the text checks below show.
    e.f = 0.1f;
    e.d = 0.1;
    e.colour = 2;
    e.attrColour = 1;
    e.small = 7;
    e.withDefault = 3;
    e.attrText.append("attr & text");
    e.aus = 1;
    e.aui = 2;
    e.aull = 5000000000ull;
    e.as = -3;
    e.ai = -4;
    e.all = -5000000000ll;
    e.af = 1.5f;
    // A value near the bottom of the double range checks that small exponents survive as text.
    e.ad = 1e-300;
    for (int k = 0; k < 3; ++k) {
        Item it;
        it.number = k * 10;
        it.label.append("item ");
        // Appends the decimal form of k, giving "item 0" to "item 2".
        it.label << k;
        e.items.push_back(it);
    }
    e.nested.number = 99;
    e.nested.label.append("nested");
    return e;
}

TEST(KCPXMLSerializer, WrittenAndReadBackEqualAndWellFormed) {
    const Everything original = Filled();
    pugi::xml_document doc;
    original.WriteToXML(doc.append_child("Everything"));

    kvtest::TempDir dir;
    const auto file = dir.path() / "everything.xml";
    {
        std::ofstream out(file);
        PugiXML::write_xml_to_stream(doc, out, "    ");
    }
    // std::system returns the command's exit status; if xmllint rejects the file or cannot be run,
    // only this expectation fails.
    EXPECT_EQ(std::system(("xmllint --noout " + file.string()).c_str()), 0);

    std::string text;
    PugiXML::write_xml_to_string(doc, text, "    ");
    pugi::xml_document back;
    // read_xml_from_string returns 0 on success.
    ASSERT_EQ(PugiXML::read_xml_from_string(text, back), 0);
    Everything read;
    read.ReadFromXML(back.child("Everything"));
    EXPECT_TRUE(SameFields(original, read)) << text;

    // Text forms of the writer.
    pugi::xml_node root = doc.child("Everything");
    // Nine significant digits for float and seventeen for double are the counts that let any value
    // of each type round-trip exactly.
    EXPECT_STREQ(root.child("F").text().get(), "0.100000001");
    EXPECT_STREQ(root.child("D").text().get(), "0.10000000000000001");
    EXPECT_STREQ(root.child("Flag").text().get(), "true");
    EXPECT_STREQ(root.child("Code").text().get(), "nada");
    EXPECT_STREQ(root.child("Colour").text().get(), "green");  // first key in order
    // attrColour is 1, which has the single name "red".
    EXPECT_STREQ(root.child("Attrs").attribute("colour").value(), "red");
    EXPECT_STREQ(root.child("Id").text().get(), original.id.Encode().c_str());
    // The first Item's number is 0 * 10.
    EXPECT_STREQ(root.child("Items").child("Item").attribute("n").value(), "0");
    EXPECT_STREQ(root.child("Nested").child("Label").text().get(), "nested");
}

TEST(KCPXMLSerializer, ReaderKeepsOrZeroesOnMissing) {
    pugi::xml_document doc;
    ASSERT_EQ(PugiXML::read_xml_from_string("<R><A>1</A><A>2</A><E/><Empty></Empty></R>", doc), 0);
    KCPXMLSerializerReader r(doc.child("R"));
    int value = 5;
    // Index 2 asks for a third A; the reader marks the current element invalid and leaves value
    // untouched.
    r.element_name("A", 2).element_content(value);  // only two A children
    EXPECT_FALSE(r.is_current_element_valid());
    EXPECT_EQ(value, 5);
    r.element_name("A", 1).element_content(value);
    EXPECT_EQ(value, 2);
    r.element_name("E", 0).element_content(value);  // no text keeps the field
    EXPECT_EQ(value, 2);
    // Unlike a missing element, which keeps the field, a missing numeric attribute sets it to 0.
    r.attrib_content("missing", value);  // a missing numeric attribute gives 0
    EXPECT_EQ(value, 0);
    std::string s = "keep";
    r.element_name("Nope", 0).element_content(s);
    EXPECT_EQ(s, "keep");
    double d = 3;
    // The zeroing holds for double too, even though the current element "Nope" does not exist.
    r.attrib_content("x", d);
    EXPECT_EQ(d, 0.0);

    bool b = false;
    // A bool element that exists without text reads as true; a missing one keeps the field.
    r.element_name("Empty", 0).element_content(b);  // an element without text is true
    EXPECT_TRUE(b);
    r.element_name("Missing", 0).element_content(b);
    EXPECT_TRUE(b);

    // ReadFromXML on a null node.
    Everything e = Filled();
    const Everything before = e;
    // With a null node every element read keeps its field, numeric attributes become 0, and
    // converter and fixed-string attributes keep their values.
    e.ReadFromXML(pugi::xml_node());
    EXPECT_EQ(e.text, before.text);
    EXPECT_EQ(e.i, before.i);
    EXPECT_EQ(e.ai, 0);
    EXPECT_EQ(e.ad, 0.0);
    EXPECT_EQ(e.small, before.small);  // converters keep
    EXPECT_STREQ(e.attrText.c_str(), before.attrText.c_str());
}

TEST(KCPXMLSerializer, ReaderTextRules) {
    struct Case {
        const char* xml;
        uint32_t code;
    } codes[] = {
        {"<C>'abcd</C>", 0x61626364u},
        {"<C>abcd</C>", 0x61626364u},
        {"<C>abc</C>", 0x3F3F3F3Fu},
    };
    for (const Case& c : codes) {
        SCOPED_TRACE(c.xml);
        pugi::xml_document doc;
        // Loaded without the library's normalisation, so quotes stay as written.
        ASSERT_TRUE(doc.load_string(c.xml));
        KCPXMLSerializerReader r(doc);
        KCFourCC code;
        r.element_name("C", 0).element_content(code);
        EXPECT_EQ(static_cast<uint32_t>(code), c.code);
    }
    {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string("<C>'abcd'</C>"));
        KCPXMLSerializerReader r(doc);
        KCFourCC code;
        r.element_name("C", 0).element_content(code);
        EXPECT_EQ(static_cast<uint32_t>(code), 0x3F3F3F3Fu);
    }
    struct BoolCase {
        const char* text;
        bool value;
    } bools[] = {{"TRUE", true}, {"yes", true}, {"1", false}, {"false", false}, {" true", false}};
    for (const BoolCase& c : bools) {
        SCOPED_TRACE(c.text);
        pugi::xml_document doc;
        doc.append_child("B").text().set(c.text);
        KCPXMLSerializerReader r(doc);
        // Starting from the opposite value proves that each case writes b.
        bool b = !c.value;
        r.element_name("B", 0).element_content(b);
        EXPECT_EQ(b, c.value);
    }
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<L>5000000000</L>"));
    KCPXMLSerializerReader r(doc);
    long long ll = 0;
    r.element_name("L", 0).element_content(ll);
    // A value past the 32-bit range must reach the long long whole.
    EXPECT_EQ(ll, 5000000000ll);
    KCFixedString<4> small;
    pugi::xml_document d2;
    ASSERT_TRUE(d2.load_string("<T>abcdefgh</T>"));
    KCPXMLSerializerReader r2(d2);
    r2.element_name("T", 0).element_content(small);
    // Reading into a four-character fixed string keeps the first four characters and drops the
    // rest.
    EXPECT_STREQ(small.c_str(), "abcd");
    int colour = 9;
    XML::KTEnumNameMap names = Colours();
    pugi::xml_document d3;
    ASSERT_TRUE(d3.load_string("<E>blue</E>"));
    KCPXMLSerializerReader r3(d3);
    r3.element_name("E", 0).element_content_enum(colour, names);
    EXPECT_EQ(colour, 9);  // not a key: unchanged
}

TEST(KCPXMLSerializer, FilterAndArrays) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<R><L><I k='a'>1</I><I k='b'>2</I><I>3</I></L></R>"));
    KCPXMLSerializerReader r(doc.child("R"));
    r.element_name("L", 0).level_down();
    EXPECT_EQ(r.get_num_array_elements("I", 0), 3u);  // under the current element
    int v = 0;
    r.element_name("I", 0);
    // I 0 has k='a', so a filter asking for 'b' makes it invalid; I 1 matches and stays current.
    r.filter_by_attrib("k", "b");
    EXPECT_FALSE(r.is_current_element_valid());
    r.element_name("I", 1);
    r.filter_by_attrib("k", "b");
    r.element_content(v);
    EXPECT_EQ(v, 2);
    r.element_name("I", 2);
    // An element lacking the attribute is not filtered out.
    r.filter_by_attrib("k", "b");  // no attribute: stays current
    EXPECT_TRUE(r.is_current_element_valid());
    // After element_end no element is current.
    r.element_end();
    EXPECT_FALSE(r.is_current_element_valid());
    r.level_up();
    // The reader cannot serialize content from a pointer and reports that it must allocate; the
    // writer answers both the other way.
    EXPECT_TRUE(r.can_do_element_content_from_pointer(nullptr) == false);
    EXPECT_TRUE(r.need_to_allocate(nullptr));

    pugi::xml_document out;
    KCPXMLSerializerWriter w(out.append_child("R"));
    EXPECT_EQ(w.get_num_array_elements("I", 7), 7u);
    EXPECT_FALSE(w.need_to_allocate(nullptr));
    EXPECT_TRUE(w.can_do_element_content_from_pointer(&v));
    w.element_name("X", 0);
    // When writing, the filter adds the attribute k="v" to the element instead of testing it.
    w.filter_by_attrib("k", "v");
    int a = 1;
    // The writer appends rather than replaces, so X ends with k followed by two "dup" attributes.
    w.attrib_content("dup", a).attrib_content("dup", a);  // two attributes of one name
    w.element_end();
    // After element_end the content goes to R itself.
    w.element_content("root text");
    pugi::xml_node x = out.child("R").child("X");
    EXPECT_STREQ(x.attribute("k").value(), "v");
    EXPECT_STREQ(x.first_attribute().next_attribute().name(), "dup");
    EXPECT_STREQ(x.last_attribute().name(), "dup");
    EXPECT_STREQ(out.child("R").text().get(), "root text");
}

TEST(KCPXMLSerializer, FlagsConvertersAndEnums) {
    // element_name_and_bool_if_exist, both senses.
    struct Case {
        bool flag;
        bool value;
        bool written;
        bool readBack;
    } cases[] = {{true, false, false, false}, {true, true, true, true}, {false, false, true, false},
                 {false, true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flag) + std::to_string(c.value));
        pugi::xml_document doc;
        KCPXMLSerializerWriter w(doc.append_child("R"));
        bool value = c.value;
        w.element_name_and_bool_if_exist("P", value, c.flag);
        EXPECT_EQ(static_cast<bool>(doc.child("R").child("P")), c.written);
        KCPXMLSerializerReader r(doc.child("R"));
        // back starts inverted so each case proves the read sets it.
        bool back = !c.value;
        r.element_name_and_bool_if_exist("P", back, c.flag);
        EXPECT_EQ(back, c.readBack);
    }

    // A converter with default 255 writes nothing for 255; reading without the attribute
    // keeps the field.
    pugi::xml_document doc;
    KCPXMLSerializerWriter w(doc.append_child("R"));
    unsigned char def = 255;
    Convertor<unsigned char> c(def);
    w.attrib_content("a", &c, 255);
    // The captured value 255 equals the default, so no attribute is written.
    EXPECT_FALSE(doc.child("R").attribute("a"));
    unsigned char kept = 12;
    Convertor<unsigned char> k(kept);
    KCPXMLSerializerReader r(doc.child("R"));
    // Through a converter a missing attribute keeps the field, unlike the plain numeric attributes
    // that read as 0.
    r.attrib_content("a", &k, 255);
    EXPECT_EQ(kept, 12);

    // No name for the value: no text and no attribute.
    XML::KTEnumNameMap names = Colours();
    int unnamed = 42;
    // 42 has no name in the map, so the element gets no text and the element gets no "e"
    // attribute.
    w.element_name("E", 0).element_content_enum(unnamed, names);
    w.attrib_content_enum("e", unnamed, names);
    EXPECT_STREQ(doc.child("R").child("E").text().get(), "");
    EXPECT_FALSE(doc.child("R").child("E").attribute("e"));
    // Fixed-string attributes are written only when not empty.
    KCFixedString<15> empty;
    w.attrib_content("t", empty);
    EXPECT_FALSE(doc.child("R").child("E").attribute("t"));

    // Four-character codes with blanks and zero bytes.
    KCFourCC trailing(0x61626320u);  // 'abc '
    w.element_name("C1", 0).element_content(trailing);
    // Text stops at the zero byte: 'a', 'b', 0 gives "ab" and the trailing 'c' is not written.
    KCFourCC zero(0x61620063u);  // 'a', 'b', 0, 'c'
    w.element_name("C2", 0).element_content(zero);
    EXPECT_STREQ(doc.child("R").child("C1").text().get(), "'abc '");  // quoted: it must survive trimming
    EXPECT_STREQ(doc.child("R").child("C2").text().get(), "ab");
}

// Four-character codes read back as written, also when they begin or end with a blank
// (element text is trimmed on load): through a saved and reloaded document, and straight
// from the written document. Codes without such a blank are written as before.
TEST(KCPXMLSerializer, FourCharacterCodesReadBack) {
    struct Case {
        uint32_t code;
        const char* text;  // as written
    } cases[] = {
        {0x504E4720u, "'PNG '"},  // 'PNG '
        {0x20616263u, "' abc'"},  // ' abc'
        {0x20202020u, "'    '"},  // four blanks
        {0x61202062u, "a  b"},    // blanks inside only: no quotes
        {0x6B707069u, "kppi"},
        {0x3F3F3F3Fu, "????"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        pugi::xml_document doc;
        {
            KCPXMLSerializerWriter w(doc.append_child("R"));
            KCFourCC code(c.code);
            w.element_name("C", 0).element_content(code);
        }
        EXPECT_STREQ(doc.child("R").child("C").text().get(), c.text);
        // From the written document itself, then through its text.
        KCFourCC direct;
        // A temporary reader reads straight from the document just written, before any save.
        KCPXMLSerializerReader(doc.child("R")).element_name("C", 0).element_content(direct);
        EXPECT_EQ(static_cast<uint32_t>(direct), c.code);
        std::string text;
        // Saving with indentation and reparsing is where trimming would strip unquoted blanks.
        PugiXML::write_xml_to_string(doc, text, "    ");
        pugi::xml_document back;
        ASSERT_EQ(PugiXML::read_xml_from_string(text, back), 0);
        KCFourCC read;
        KCPXMLSerializerReader(back.child("R")).element_name("C", 0).element_content(read);
        EXPECT_EQ(static_cast<uint32_t>(read), c.code) << text;
    }
}

#if KV_BUILD == 15
TEST(KCPXMLSerializer, Build15Converters) {
    unsigned char field = 7;
    XML::KTIntConvertor<unsigned char> conv(field);
    // SetValue narrows to unsigned char, so 0x109 keeps only its low byte, 9.
    conv.SetValue(0x109);
    EXPECT_EQ(field, 9);
    EXPECT_EQ(conv.GetValue(), 7);  // the value captured at construction

    struct Case {
        const char* text;
        bool value;
    } cases[] = {{"OFF", false}, {"on", true}, {"Yes", true}, {"no", false}, {"1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        pugi::xml_document doc;
        doc.append_child("R").append_attribute("b").set_value(c.text);
        KCPXMLSerializerReader r(doc.child("R"));
        // The field starts true, so "1" expects true only because the field is left as it was.
        bool b = true;  // "1" keeps it
        r.attrib_content("b", b);
        EXPECT_EQ(b, c.value);
    }

    KCRGBAColor colour{1, 2, 3, 4};
    pugi::xml_document doc;
    KCPXMLSerializerWriter w(doc.append_child("Font"));
    XML::SerializeXML_KCRGBAColor(w, colour);
    pugi::xml_node font = doc.child("Font");
    EXPECT_STREQ(font.attribute("red").value(), "1");
    EXPECT_STREQ(font.attribute("alpha").value(), "4");
    font.remove_attribute("green");
    // Green is removed and blue set past a byte, so reading keeps green at 9 and blue at 300's low
    // eight bits, 44.
    font.attribute("blue").set_value(300);
    KCRGBAColor back{9, 9, 9, 9};
    KCPXMLSerializerReader r(font);
    XML::SerializeXML_KCRGBAColor(r, back);
    EXPECT_EQ(back, (KCRGBAColor{1, 9, 300 & 0xFF, 4}));
}

TEST(KCPXMLSerializer, PathsThroughTheCache) {
    kvtest::ScopedSystemRoot root;
    FM::KCStPath path("C:\\Presets\\My Preset.xml", true);
    pugi::xml_document doc;
    KCPXMLSerializerWriter w(doc.append_child("R"));
    w.element_name("Path", 0);
    XML::SerializeKCStPathWithCache(w, path);
    // The path is written as its own text.
    EXPECT_STREQ(doc.child("R").child("Path").text().get(), "C:\\Presets\\My Preset.xml");

    FM::KCStPath back;
    KCPXMLSerializerReader r(doc.child("R"));
    r.element_name("Path", 0);
    XML::SerializeKCStPathWithCache(r, back);
    EXPECT_EQ(back, path);
    // The second read of the same text comes from the cache and is the same path.
    FM::KCStPath again;
    r.element_name("Path", 0);
    XML::SerializeKCStPathWithCache(r, again);
    EXPECT_EQ(again, path);
    // Without the element the path's own text is used.
    FM::KCStPath own("C:\\Own", true);
    // With no Path element the path keeps its own text.
    r.element_name("Missing", 0);
    XML::SerializeKCStPathWithCache(r, own);
    EXPECT_STREQ(own.GetPathString().c_str(), "C:\\Own");
}
#endif

// Records which slot of the interface each call reached, to check the slot order.
TEST(KCXMLSerializerBase, SlotOrderOfTheBuild) {
    using Base = XML::KCXMLSerializerBase;
    using BoolSlot = Base& (Base::*)(bool&);
    using DoubleAttrSlot = Base& (Base::*)(const char*, double&);
    const BoolSlot boolSlot = &Base::element_content;
    const DoubleAttrSlot doubleSlot = &Base::attrib_content;
    // Itanium ABI: a virtual member pointer holds 1 + the byte offset of its slot in the
    // vtable; the destructor takes two entries, so slot k (k >= 1) is entry k + 1.
    ptrdiff_t bits[2];
    std::memcpy(&bits, &boolSlot, sizeof bits);
    // Dividing the byte offset by the pointer size gives the vtable entry; the result is then
    // reduced by 1 for the second destructor entry. On a 64-bit build an offset of 112 stores 113,
    // (113 - 1) / 8 is entry 14, and slot 13 matches the non-15 expectation.
    const ptrdiff_t boolEntry = (bits[0] - 1) / static_cast<ptrdiff_t>(sizeof(void*));
    std::memcpy(&bits, &doubleSlot, sizeof bits);
    const ptrdiff_t doubleEntry = (bits[0] - 1) / static_cast<ptrdiff_t>(sizeof(void*));
#if KV_BUILD == 15
    // In build 15 both slots sit one lower, so one fewer virtual function comes before
    // element_content(bool).
    EXPECT_EQ(boolEntry - 1, 12);
    EXPECT_EQ(doubleEntry - 1, 33);
#else
    EXPECT_EQ(boolEntry - 1, 13);
    EXPECT_EQ(doubleEntry - 1, 34);
#endif
}

}  // namespace
