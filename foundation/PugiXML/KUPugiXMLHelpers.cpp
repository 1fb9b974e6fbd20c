// foundation/PugiXML/KUPugiXMLHelpers.cpp: reading and writing single values of
// pugixml elements.
#include "foundation/PugiXML/KUPugiXMLHelpers.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <type_traits>

#include "foundation/KUArrayText.h"

KV_BEGIN_NAMESPACE
namespace PugiXML {

namespace {

// Numbers as pugixml writes them: integers in decimal, floats with 9 and doubles with
// 17 significant digits.
template <typename T>
void SetNumber(pugi::xml_attribute attribute, T value) {
    // Floating types go to pugixml's floating overload. Signed integers are widened to long long
    // and unsigned ones to unsigned long long, so each integer width reaches one overload: a short
    // -3 is written "-3" and an unsigned char 200 is written "200".
    if constexpr (std::is_floating_point_v<T>)
        attribute.set_value(value);
    else if constexpr (std::is_signed_v<T>)
        attribute.set_value(static_cast<long long>(value));
    else
        attribute.set_value(static_cast<unsigned long long>(value));
}

template <typename T>
void SetNumber(pugi::xml_text text, T value) {
    // Same type choice as the attribute form above, applied to an element's text.
    if constexpr (std::is_floating_point_v<T>)
        text.set(value);
    else if constexpr (std::is_signed_v<T>)
        text.set(static_cast<long long>(value));
    else
        text.set(static_cast<unsigned long long>(value));
}

template <typename T>
T ReadCoordinate(pugi::xml_attribute attribute) {
    // Integer targets go through as_int, which yields 0 for a missing or non-numeric attribute.
    // The result is then cast, so "-1" read into an unsigned short becomes 65535.
    if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(attribute.as_double());
    else
        return static_cast<T>(attribute.as_int());
}

// Separators for float lists. A run of separators yields no empty entries; carriage return is not
// among them.
bool IsFloatSeparator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == ';'; }

}  // namespace

template <typename T>
void ReadFromXML_Float_Vector(pugi::xml_node node, std::vector<T>& values) {
    // Appends to values without clearing it first. A null node's text reads as an empty string, so
    // it adds nothing.
    const char* text = node.text().get();
    std::string token;
    for (const char* p = text;; ++p) {
        // The terminating zero is treated as one more separator so the last token is flushed
        // before the loop ends. For example, "1.5, 2;3" appends 1.5, 2 and 3.
        if (*p == 0 || IsFloatSeparator(*p)) {
            // atof gives 0 for a token that is not a number, so "a 2" appends 0 and 2.
            if (!token.empty()) values.push_back(static_cast<T>(std::atof(token.c_str())));
            token.clear();
            if (*p == 0) break;
        } else {
            token += *p;
        }
    }
}

template <typename T>
void ReadFromXML_Int_Vector(pugi::xml_node node, std::vector<T>& values) {
    const char* p = node.text().get();
    // Appends. A value is pushed only when str_to_int returns 0, and the scan resumes at the end
    // position that str_to_int reports.
    while (*p) {
        const char* end = p;
        T value = 0;
        if (str_to_int<T>(p, end, value) == 0) values.push_back(value);
        if (end <= p) break;  // cannot happen: every scan consumes a character
        p = end;
    }
}

template <typename T>
pugi::xml_node WriteToXML_Float_Array(const T* values, size_t count, pugi::xml_node node) {
    std::string text;
    // Replaces any existing text of the node with the values joined by single spaces. The node
    // itself is returned so calls can be chained.
    FloatArrayToString(values, count, " ", text, 10);
    node.text().set(text.c_str());
    return node;
}

template <typename T>
pugi::xml_node WriteToXML_Float_Vector(const std::vector<T>& values, pugi::xml_node node) {
    return WriteToXML_Float_Array(values.data(), values.size(), node);
}

template <typename T>
pugi::xml_node WriteToXML_Int_Array(const T* values, size_t count, pugi::xml_node node) {
    std::string text;
    IntArrayToString(values, count, " ", text, 10);
    node.text().set(text.c_str());
    return node;
}

template <typename T>
pugi::xml_node WriteToXML_Int_Vector(const std::vector<T>& values, pugi::xml_node node) {
    std::string text;
    IntVectorToString(values, " ", text, 0);
    node.text().set(text.c_str());
    return node;
}

template <typename T>
bool ReadFromXML_KCPoint(pugi::xml_node node, KCPoint2D<T>& point) {
    // Returns true for any non-null node, even one without coordinates.
    if (!node) return false;
    // h is preferred over x and v over y. A coordinate with neither name keeps its old value, so
    // <P x="3" v="4"/> gives h=3, v=4.
    pugi::xml_attribute h = node.attribute("h");
    if (!h) h = node.attribute("x");
    pugi::xml_attribute v = node.attribute("v");
    if (!v) v = node.attribute("y");
    if (h) point.h = ReadCoordinate<T>(h);
    if (v) point.v = ReadCoordinate<T>(v);
    return true;
}

template <typename T>
pugi::xml_node WriteToXML_KCPoint(const KCPoint2D<T>& point, pugi::xml_node node) {
    // Always writes the names h and v and appends them. A point read from x/y therefore comes back
    // as h/v, and writing twice to one node duplicates the attributes.
    SetNumber(node.append_attribute("h"), point.h);
    SetNumber(node.append_attribute("v"), point.v);
    return node;
}

template <typename T>
void ReadFromXML_KCSize(pugi::xml_node node, KCSize2D<T>& size) {
    // One stream serves both children. clear() resets the end-of-file state left by the first
    // extraction, without which the second >> would fail. A missing child keeps its field, and a
    // null node changes nothing.
    std::istringstream stream;
    if (pugi::xml_node width = node.child("Width")) {
        stream.clear();
        stream.str(width.text().get());
        stream >> size.width;
    }
    if (pugi::xml_node height = node.child("Height")) {
        stream.clear();
        stream.str(height.text().get());
        stream >> size.height;
    }
}

template <typename T>
pugi::xml_node WriteToXML_KCSize(const KCSize2D<T>& size, pugi::xml_node node) {
    // A null node is returned untouched. Otherwise new Width and Height children are appended on
    // each call.
    if (!node) return node;
    SetNumber(node.append_child("Width").text(), size.width);
    SetNumber(node.append_child("Height").text(), size.height);
    return node;
}

template <typename T>
bool ReadFromXML_KURect(pugi::xml_node node, KURect<T>& rect) {
    if (!node) return false;
    // top and left are always assigned, becoming 0 when missing. right and bottom change only when
    // present. All four are read with as_int, so a double rect loses any fraction.
    rect.top = static_cast<T>(node.attribute("top").as_int());
    rect.left = static_cast<T>(node.attribute("left").as_int());
    if (pugi::xml_attribute right = node.attribute("right")) rect.right = static_cast<T>(right.as_int());
    if (pugi::xml_attribute bottom = node.attribute("bottom")) rect.bottom = static_cast<T>(bottom.as_int());
    // A nonzero width or height overrides right or bottom, measured from the left and top just
    // read. For left=10, right=20, width=5, right becomes 15.
    if (pugi::xml_attribute width = node.attribute("width"); width && width.as_int() != 0)
        rect.right = static_cast<T>(rect.left + static_cast<T>(width.as_int()));
    if (pugi::xml_attribute height = node.attribute("height"); height && height.as_int() != 0)
        rect.bottom = static_cast<T>(rect.top + static_cast<T>(height.as_int()));
    return true;
}

template <typename T>
pugi::xml_node WriteToXML_KURect(const KURect<T>& rect, pugi::xml_node node) {
    SetNumber(node.append_attribute("left"), rect.left);
    SetNumber(node.append_attribute("top"), rect.top);
    // Writes the size rather than right and bottom. Reading it back rebuilds right=left+width, but
    // a zero width is skipped, so the target keeps its old right.
    SetNumber(node.append_attribute("width"), rect.Width());
    SetNumber(node.append_attribute("height"), rect.Height());
    return node;
}

bool ReadFromXML_KCRGBAColor(pugi::xml_node node, KCRGBAColor& colour) {
    if (!node) return false;
    // A missing channel becomes 255. A larger number is truncated by the cast, so 300 becomes 44.
    colour.red = static_cast<uint8_t>(node.attribute("red").as_uint(255));
    colour.green = static_cast<uint8_t>(node.attribute("green").as_uint(255));
    colour.blue = static_cast<uint8_t>(node.attribute("blue").as_uint(255));
    colour.alpha = static_cast<uint8_t>(node.attribute("alpha").as_uint(255));
    return true;
}

pugi::xml_node WriteToXML_KCRGBAColor(const KCRGBAColor& colour, pugi::xml_node node) {
    // Channels are cast to unsigned so they are written as decimal numbers.
    node.append_attribute("red").set_value(static_cast<unsigned>(colour.red));
    node.append_attribute("green").set_value(static_cast<unsigned>(colour.green));
    node.append_attribute("blue").set_value(static_cast<unsigned>(colour.blue));
    node.append_attribute("alpha").set_value(static_cast<unsigned>(colour.alpha));
    return node;
}

void ReadFromXML_Image(pugi::xml_node node, short& resourceID, KCFixedString<63>& type) {
    // Any element whose name begins with "Image" is accepted. A null or other node leaves both
    // outputs unchanged; a missing ResID gives 0 and a missing Type an empty string.
    if (!node || std::strncmp(node.name(), "Image", 5) != 0) return;
    resourceID = static_cast<short>(node.attribute("ResID").as_int(0));
    type = node.attribute("Type").as_string("");
}

pugi::xml_node WriteToXML_Image(const short& resourceID, const KCFixedString<63>& type, pugi::xml_node node) {
    // A resourceID of -1 writes nothing. Otherwise an Image child is appended, and the parent, not
    // the child, is returned.
    if (resourceID == -1) return node;
    pugi::xml_node image = node.append_child("Image");
    image.append_attribute("ResID").set_value(static_cast<int>(resourceID));
    image.append_attribute("Type").set_value(type.c_str());
    return node;
}

KCFourCC ReadFromXML_KCFourCC(pugi::xml_node node) {
    const char* p = node.text().get();
    while (*p == ' ' || *p == '\t' || *p == '"' || *p == '\'') ++p;
    uint32_t value = 0;
    size_t taken = 0;
    // The first four bytes are packed with the first character in the top byte. Anything after
    // them, such as a closing quote, is ignored. "'abc '" gives a, b, c and a blank.
    for (; taken < 4 && p[taken]; ++taken) value = (value << 8) | static_cast<unsigned char>(p[taken]);
    // With fewer than four characters left, the fixed fallback value is returned instead.
    return KCFourCC(taken == 4 ? value : 0x3F3F3F3Fu);
}

pugi::xml_node WriteToXML_KCFourCC(KCFourCC code, pugi::xml_node node) {
    const auto value = static_cast<uint32_t>(code);
    char chars[5] = {0, 0, 0, 0, 0};
    size_t n = 0;
    // Bytes go from highest to lowest and stop at the first zero byte, so a code with a zero byte
    // writes only the characters before it.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((value >> shift) & 0xFF);
        if (c == 0) break;
        chars[n++] = c;
    }
    std::string text(chars, n);
    // Quotes are added only when the first or the fourth character is a blank, so element trimming
    // cannot drop it: "abc " is written as "'abc '".
    if ((n >= 1 && chars[0] == ' ') || (n >= 4 && chars[3] == ' ')) text = "'" + text + "'";
    node.text().set(text.c_str());
    return node;
}

void ReadFromXML_Bool(pugi::xml_node node, bool& value) {
    // A null node gives false. An element with no text gives true, so <Flag/> reads as true.
    value = false;
    if (!node) return;
    pugi::xml_text text = node.text();
    if (text.empty()) {
        value = true;
        return;
    }
    // Only the first 15 characters are lowered and compared. Only "true" or "yes" in any case
    // gives true; "1" or "on" give false.
    char lowered[16] = {};
    const char* t = text.get();
    for (size_t i = 0; i < 15 && t[i]; ++i)
        lowered[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(t[i])));
    value = std::strcmp(lowered, "true") == 0 || std::strcmp(lowered, "yes") == 0;
}

void ReadFromXML_SetBoolTrueIfSubElementExists(pugi::xml_node node, const char* name, bool& value) {
    // Can only set value to true. A missing child or a null name leaves it unchanged.
    if (name != nullptr && node.child(name)) value = true;
}

void ReadFromXML_KTPathRef(pugi::xml_node node, FM::KCStPath& path) {
    const FM::KCStPath read(node.text().get(), true);
    // The path is replaced only when the text builds a valid path; otherwise it is kept.
    if (read.IsValid()) path = read;
}

pugi::xml_node WriteToXML_KTPathRef(const FM::KCStPath& path, pugi::xml_node node) {
    node.text().set(path.GetPathString().c_str());
    return node;
}

void ReadFromXML_String_Vector(pugi::xml_node node, std::vector<std::string>& pieces, const char* separators) {
    // Appends to pieces. With null or empty separators the whole text becomes one piece. Adjacent
    // separators give no empty pieces, so "a,,b" split on "," gives "a" and "b".
    const std::string text = node.text().get();
    const std::string seps = separators ? separators : "";
    std::string piece;
    for (const char c : text) {
        if (!seps.empty() && seps.find(c) != std::string::npos) {
            if (!piece.empty()) pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
}

std::string InsertCDATAEntities(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Each bracket becomes an entity that RemoveCDATAEntities turns back. Text that already
    // contains "&lsqb;" comes back from that function as "[".
    for (const char c : text) {
        if (c == '[')
            out += "&lsqb;";
        else if (c == ']')
            out += "&rsqb;";
        else
            out += c;
    }
    return out;
}

std::string RemoveCDATAEntities(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // compare clips the six characters at the end of the string, so a short tail such as "&ls"
        // is copied unchanged. "a&rsqb;" becomes "a]".
        if (text.compare(i, 6, "&lsqb;") == 0) {
            out += '[';
            i += 6;
        } else if (text.compare(i, 6, "&rsqb;") == 0) {
            out += ']';
            i += 6;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The template definitions live only in this file, so other files can use just the element types
// instantiated here.
template void ReadFromXML_Float_Vector<float>(pugi::xml_node, std::vector<float>&);
template void ReadFromXML_Float_Vector<double>(pugi::xml_node, std::vector<double>&);
template void ReadFromXML_Int_Vector<signed char>(pugi::xml_node, std::vector<signed char>&);
template void ReadFromXML_Int_Vector<short>(pugi::xml_node, std::vector<short>&);
template void ReadFromXML_Int_Vector<int>(pugi::xml_node, std::vector<int>&);
template pugi::xml_node WriteToXML_Float_Array<float>(const float*, size_t, pugi::xml_node);
template pugi::xml_node WriteToXML_Float_Array<double>(const double*, size_t, pugi::xml_node);
template pugi::xml_node WriteToXML_Float_Vector<float>(const std::vector<float>&, pugi::xml_node);
template pugi::xml_node WriteToXML_Float_Vector<double>(const std::vector<double>&, pugi::xml_node);
template pugi::xml_node WriteToXML_Int_Array<signed char>(const signed char*, size_t, pugi::xml_node);
template pugi::xml_node WriteToXML_Int_Array<short>(const short*, size_t, pugi::xml_node);
template pugi::xml_node WriteToXML_Int_Array<int>(const int*, size_t, pugi::xml_node);
template pugi::xml_node WriteToXML_Int_Array<long long>(const long long*, size_t, pugi::xml_node);
template pugi::xml_node WriteToXML_Int_Vector<short>(const std::vector<short>&, pugi::xml_node);
template pugi::xml_node WriteToXML_Int_Vector<int>(const std::vector<int>&, pugi::xml_node);
template pugi::xml_node WriteToXML_Int_Vector<unsigned int>(const std::vector<unsigned int>&, pugi::xml_node);
template bool ReadFromXML_KCPoint<short>(pugi::xml_node, KCPoint2D<short>&);
template bool ReadFromXML_KCPoint<unsigned short>(pugi::xml_node, KCPoint2D<unsigned short>&);
template bool ReadFromXML_KCPoint<int>(pugi::xml_node, KCPoint2D<int>&);
template bool ReadFromXML_KCPoint<float>(pugi::xml_node, KCPoint2D<float>&);
template bool ReadFromXML_KCPoint<double>(pugi::xml_node, KCPoint2D<double>&);
template pugi::xml_node WriteToXML_KCPoint<short>(const KCPoint2D<short>&, pugi::xml_node);
template pugi::xml_node WriteToXML_KCPoint<unsigned short>(const KCPoint2D<unsigned short>&, pugi::xml_node);
template pugi::xml_node WriteToXML_KCPoint<int>(const KCPoint2D<int>&, pugi::xml_node);
template pugi::xml_node WriteToXML_KCPoint<float>(const KCPoint2D<float>&, pugi::xml_node);
template pugi::xml_node WriteToXML_KCPoint<double>(const KCPoint2D<double>&, pugi::xml_node);
template void ReadFromXML_KCSize<unsigned short>(pugi::xml_node, KCSize2D<unsigned short>&);
template void ReadFromXML_KCSize<int>(pugi::xml_node, KCSize2D<int>&);
template void ReadFromXML_KCSize<unsigned int>(pugi::xml_node, KCSize2D<unsigned int>&);
template void ReadFromXML_KCSize<double>(pugi::xml_node, KCSize2D<double>&);
template pugi::xml_node WriteToXML_KCSize<unsigned short>(const KCSize2D<unsigned short>&, pugi::xml_node);
template pugi::xml_node WriteToXML_KCSize<int>(const KCSize2D<int>&, pugi::xml_node);
template pugi::xml_node WriteToXML_KCSize<unsigned int>(const KCSize2D<unsigned int>&, pugi::xml_node);
template pugi::xml_node WriteToXML_KCSize<double>(const KCSize2D<double>&, pugi::xml_node);
template bool ReadFromXML_KURect<short>(pugi::xml_node, KURect<short>&);
template bool ReadFromXML_KURect<int>(pugi::xml_node, KURect<int>&);
template bool ReadFromXML_KURect<double>(pugi::xml_node, KURect<double>&);
template pugi::xml_node WriteToXML_KURect<short>(const KURect<short>&, pugi::xml_node);
template pugi::xml_node WriteToXML_KURect<int>(const KURect<int>&, pugi::xml_node);
template pugi::xml_node WriteToXML_KURect<double>(const KURect<double>&, pugi::xml_node);

}  // namespace PugiXML
KV_END_NAMESPACE
