// foundation/PugiXML/KCPXMLSerializer.cpp: the pugixml reader and writer of the
// serializer interface, and the default XML bodies of KCXMLable.
#include "foundation/PugiXML/KCPXMLSerializer.h"

#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "foundation/PugiXML/KUPugiXMLHelpers.h"

KV_BEGIN_NAMESPACE

namespace XML {

KCXMLable::~KCXMLable() = default;

void KCXMLable::SerializeXML(KCXMLSerializerBase&) {}

void KCXMLable::ReadFromXML(pugi::xml_node node) {
    PugiXML::KCPXMLSerializerReader reader(node);
    SerializeXML(reader);
}

pugi::xml_node KCXMLable::WriteToXML(pugi::xml_node node) const {
    PugiXML::KCPXMLSerializerWriter writer(node);
    SerializeXML(writer);
    return node;
}

KCXMLSerializerBase::~KCXMLSerializerBase() = default;

}  // namespace XML

namespace PugiXML {

using XML::KCXMLSerializerBase;

namespace {

constexpr uint32_t kUnknownFourCC = 0x3F3F3F3Fu;  // '????'

#if KV_BUILD == 15
// The first 15 characters of text in lower case.
void Lowered15(const char* text, char (&out)[16]) {
    std::memset(out, 0, sizeof out);
    for (size_t i = 0; i < 15 && text[i]; ++i)
        out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
}
#endif

// The name of value in names: the first key in key order whose value equals it.
const KCFixedString<63>* NameOf(int value, const XML::KTEnumNameMap& names) {
    for (const auto& entry : names)
        if (entry.second == value) return &entry.first;
    return nullptr;
}

// The value of the name text (cut to 63 characters), when it is a key.
bool ValueOf(const char* text, const XML::KTEnumNameMap& names, int& value) {
    KCFixedString<63> key;
    key.append(text);
    const auto found = names.find(key);
    if (found == names.end()) return false;
    value = found->second;
    return true;
}

}  // namespace

// ---- Common ---------------------------------------------------------------------------

KCPXMLSerializer::KCPXMLSerializer(pugi::xml_node node) : mRoot(node), mCurrent(node) {}

KCPXMLSerializer::~KCPXMLSerializer() = default;

KCXMLSerializerBase& KCPXMLSerializer::level_down() {
    mLevels.push_back(mCurrent);
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializer::level_up() {
    if (!mLevels.empty()) mLevels.pop_back();
    return *this;
}

// ---- Reader ---------------------------------------------------------------------------

KCPXMLSerializerReader::KCPXMLSerializerReader(pugi::xml_node node) : KCPXMLSerializer(node) {
    mLevels.push_back(node);
}

pugi::xml_attribute KCPXMLSerializerReader::Attribute(const char* name) const {
    if (name == nullptr) return pugi::xml_attribute();
    return mCurrent.attribute(name);
}

KCXMLSerializerBase& KCPXMLSerializerReader::element_name(const char* name, size_t index) {
    mCurrent = pugi::xml_node();
    if (name == nullptr) return *this;
    size_t i = 0;
    for (pugi::xml_node child : Parent().children(name)) {
        if (i++ == index) {
            mCurrent = child;
            break;
        }
    }
    return *this;
}

void KCPXMLSerializerReader::filter_by_attrib(const char* name, const char* value) {
    if (!mCurrent || name == nullptr) return;
    pugi::xml_attribute attribute = mCurrent.attribute(name);
    if (attribute && std::strcmp(attribute.value(), value ? value : "") != 0) mCurrent = pugi::xml_node();
}

void KCPXMLSerializerReader::element_end() { mCurrent = pugi::xml_node(); }

KCXMLSerializerBase& KCPXMLSerializerReader::element_content(XML::KCXMLable& object) {
    if (mCurrent) object.SerializeXML(*this);
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::element_content(KC16BytesID& value) {
    if (!mCurrent.text().empty()) value.Decode(mCurrent.text().get());
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::element_content(KCFourCC& value) {
    if (mCurrent.text().empty()) return *this;
    const char* text = mCurrent.text().get();
    if (*text == '\'') ++text;
    size_t length = std::strlen(text);
    // A code that begins or ends with a blank is written between single quotes (element
    // text is trimmed on load); where the document reader has not removed them, the
    // closing quote is dropped here.
    if (length == 5 && text[4] == '\'' && text != mCurrent.text().get() && (text[0] == ' ' || text[3] == ' '))
        length = 4;
    if (length == 4) {
        uint32_t code = 0;
        for (int i = 0; i < 4; ++i) code = (code << 8) | static_cast<unsigned char>(text[i]);
        value = KCFourCC(code);
    } else {
        value = KCFourCC(kUnknownFourCC);
    }
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::element_content(std::string& value) {
    if (!mCurrent.text().empty()) value = mCurrent.text().get();
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::element_content(KCFixedStringBase& value) {
    if (!mCurrent.text().empty()) {
        value.clear();
        value.append(mCurrent.text().get());
    }
    return *this;
}

#if KV_BUILD != 15
KCXMLSerializerBase& KCPXMLSerializerReader::element_content(fixed::fstring_ref_base<char> value) {
    if (!mCurrent.text().empty()) {
        fixed::fstring_base<0, char>& target = value.get();
        target.clear();
        target.append(std::string_view(mCurrent.text().get()));
    }
    return *this;
}
#endif

KCXMLSerializerBase& KCPXMLSerializerReader::element_content(bool& value) {
    if (mCurrent) ReadFromXML_Bool(mCurrent, value);
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::element_content(unsigned short& value) {
    if (!mCurrent.text().empty()) value = static_cast<unsigned short>(mCurrent.text().as_uint());
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::element_content(unsigned int& value) {
    if (!mCurrent.text().empty()) value = mCurrent.text().as_uint();
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::element_content(unsigned long long& value) {
    if (!mCurrent.text().empty()) value = mCurrent.text().as_ullong();
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::element_content(short& value) {
    if (!mCurrent.text().empty()) value = static_cast<short>(mCurrent.text().as_int());
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::element_content(int& value) {
    if (!mCurrent.text().empty()) value = mCurrent.text().as_int();
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::element_content(long long& value) {
    if (!mCurrent.text().empty()) value = mCurrent.text().as_llong();
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::element_content(float& value) {
    if (!mCurrent.text().empty()) value = mCurrent.text().as_float();
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::element_content(double& value) {
    if (!mCurrent.text().empty()) value = mCurrent.text().as_double();
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::element_name_and_bool_if_exist(const char* name, bool& value,
                                                                             bool flag) {
    element_name(name, 0);
    value = mCurrent ? flag : !flag;
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::element_content_enum(int& value, XML::KTEnumNameMap& names) {
    if (!mCurrent.text().empty()) ValueOf(mCurrent.text().get(), names, value);
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::attrib_content(const char* name, XML::KTIntConvertorBase* conv,
                                                            int) {
    return attrib_content(name, conv);
}

KCXMLSerializerBase& KCPXMLSerializerReader::attrib_content(const char* name, XML::KTIntConvertorBase* conv) {
    if (pugi::xml_attribute attribute = Attribute(name); attribute && conv != nullptr)
        conv->SetValue(attribute.as_int());
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::attrib_content(const char* name, KCFixedStringBase& value) {
    if (pugi::xml_attribute attribute = Attribute(name)) {
        value.clear();
        value.append(attribute.value());
    }
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::attrib_content(const char* name, unsigned short& value) {
    value = static_cast<unsigned short>(Attribute(name).as_uint(0));
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::attrib_content(const char* name, unsigned int& value) {
    value = Attribute(name).as_uint(0);
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::attrib_content(const char* name, unsigned long long& value) {
    value = Attribute(name).as_ullong(0);
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::attrib_content(const char* name, short& value) {
    value = static_cast<short>(Attribute(name).as_int(0));
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::attrib_content(const char* name, int& value) {
    value = Attribute(name).as_int(0);
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::attrib_content(const char* name, long long& value) {
    value = Attribute(name).as_llong(0);
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::attrib_content(const char* name, float& value) {
    value = Attribute(name).as_float(0.0f);
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerReader::attrib_content(const char* name, double& value) {
    value = Attribute(name).as_double(0.0);
    return *this;
}

#if KV_BUILD == 15
KCXMLSerializerBase& KCPXMLSerializerReader::attrib_content(const char* name, bool& value) {
    pugi::xml_attribute attribute = Attribute(name);
    if (!attribute) return *this;
    char lowered[16];
    Lowered15(attribute.value(), lowered);
    if (!std::strcmp(lowered, "false") || !std::strcmp(lowered, "no") || !std::strcmp(lowered, "off"))
        value = false;
    else if (!std::strcmp(lowered, "true") || !std::strcmp(lowered, "yes") || !std::strcmp(lowered, "on"))
        value = true;
    return *this;
}
#endif

KCXMLSerializerBase& KCPXMLSerializerReader::attrib_content_enum(const char* name, int& value,
                                                                 XML::KTEnumNameMap& names) {
    if (pugi::xml_attribute attribute = Attribute(name)) ValueOf(attribute.value(), names, value);
    return *this;
}

bool KCPXMLSerializerReader::can_do_element_content_from_pointer(void*) { return !mCurrent.empty(); }

bool KCPXMLSerializerReader::need_to_allocate(void* p) { return p == nullptr; }

size_t KCPXMLSerializerReader::get_num_array_elements(const char* name, size_t) {
    if (!mCurrent || name == nullptr) return 0;
    size_t n = 0;
    for (pugi::xml_node child : mCurrent.children(name)) {
        (void)child;
        ++n;
    }
    return n;
}

// ---- Writer ---------------------------------------------------------------------------

KCPXMLSerializerWriter::KCPXMLSerializerWriter(pugi::xml_node node) : KCPXMLSerializer(node) {
    mLevels.push_back(node);
    reading = false;
}

pugi::xml_attribute KCPXMLSerializerWriter::NewAttribute(const char* name) {
    if (!mCurrent || name == nullptr) return pugi::xml_attribute();
    return mCurrent.append_attribute(name);
}

void KCPXMLSerializerWriter::element_content(const char* text) {
    if (text != nullptr) mCurrent.text().set(text);
}

KCXMLSerializerBase& KCPXMLSerializerWriter::element_name(const char* name, size_t) {
    mCurrent = name != nullptr ? Parent().append_child(name) : pugi::xml_node();
    return *this;
}

void KCPXMLSerializerWriter::filter_by_attrib(const char* name, const char* value) {
    if (pugi::xml_attribute attribute = NewAttribute(name)) attribute.set_value(value ? value : "");
}

void KCPXMLSerializerWriter::element_end() { mCurrent = Parent(); }

KCXMLSerializerBase& KCPXMLSerializerWriter::element_content(XML::KCXMLable& object) {
    mLevels.push_back(mCurrent);
    object.SerializeXML(*this);
    mLevels.pop_back();
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::element_content(KC16BytesID& value) {
    mCurrent.text().set(value.Encode().c_str());
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::element_content(KCFourCC& value) {
    const auto code = static_cast<uint32_t>(value);
    char chars[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        chars[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
        if (chars[i] == 0) break;
    }
    // Element text is trimmed on load: a code that begins or ends with a blank goes
    // between single quotes, which the document reader removes, so that it reads back.
    if (chars[0] == ' ' || chars[3] == ' ') {
        const std::string quoted = std::string("'") + chars + "'";
        mCurrent.text().set(quoted.c_str());
        return *this;
    }
    mCurrent.text().set(chars);
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::element_content(std::string& value) {
    mCurrent.text().set(value.c_str());
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::element_content(KCFixedStringBase& value) {
    mCurrent.text().set(value.c_str());
    return *this;
}

#if KV_BUILD != 15
KCXMLSerializerBase& KCPXMLSerializerWriter::element_content(fixed::fstring_ref_base<char> value) {
    mCurrent.text().set(value.c_str());
    return *this;
}
#endif

KCXMLSerializerBase& KCPXMLSerializerWriter::element_content(bool& value) {
    mCurrent.text().set(value ? "true" : "false");
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::element_content(unsigned short& value) {
    mCurrent.text().set(static_cast<unsigned int>(value));
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::element_content(unsigned int& value) {
    mCurrent.text().set(value);
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::element_content(unsigned long long& value) {
    mCurrent.text().set(value);
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::element_content(short& value) {
    mCurrent.text().set(static_cast<int>(value));
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::element_content(int& value) {
    mCurrent.text().set(value);
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::element_content(long long& value) {
    mCurrent.text().set(value);
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::element_content(float& value) {
    mCurrent.text().set(value);  // 9 significant digits
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::element_content(double& value) {
    mCurrent.text().set(value);  // 17 significant digits
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::element_name_and_bool_if_exist(const char* name, bool& value,
                                                                             bool flag) {
    if (value == flag) element_name(name, 0);
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::element_content_enum(int& value, XML::KTEnumNameMap& names) {
    if (const KCFixedString<63>* name = NameOf(value, names)) mCurrent.text().set(name->c_str());
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::attrib_content(const char* name, XML::KTIntConvertorBase* conv,
                                                            int default_value) {
    if (conv != nullptr && conv->GetValue() != default_value) attrib_content(name, conv);
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::attrib_content(const char* name, XML::KTIntConvertorBase* conv) {
    if (conv == nullptr) return *this;
    if (pugi::xml_attribute attribute = NewAttribute(name)) attribute.set_value(conv->GetValue());
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::attrib_content(const char* name, KCFixedStringBase& value) {
    if (value.empty()) return *this;
    if (pugi::xml_attribute attribute = NewAttribute(name)) attribute.set_value(value.c_str());
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::attrib_content(const char* name, unsigned short& value) {
    if (pugi::xml_attribute attribute = NewAttribute(name)) attribute.set_value(static_cast<unsigned int>(value));
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::attrib_content(const char* name, unsigned int& value) {
    if (pugi::xml_attribute attribute = NewAttribute(name)) attribute.set_value(value);
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::attrib_content(const char* name, unsigned long long& value) {
    if (pugi::xml_attribute attribute = NewAttribute(name)) attribute.set_value(value);
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::attrib_content(const char* name, short& value) {
    if (pugi::xml_attribute attribute = NewAttribute(name)) attribute.set_value(static_cast<int>(value));
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::attrib_content(const char* name, int& value) {
    if (pugi::xml_attribute attribute = NewAttribute(name)) attribute.set_value(value);
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::attrib_content(const char* name, long long& value) {
    if (pugi::xml_attribute attribute = NewAttribute(name)) attribute.set_value(value);
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::attrib_content(const char* name, float& value) {
    if (pugi::xml_attribute attribute = NewAttribute(name)) attribute.set_value(value);
    return *this;
}

KCXMLSerializerBase& KCPXMLSerializerWriter::attrib_content(const char* name, double& value) {
    if (pugi::xml_attribute attribute = NewAttribute(name)) attribute.set_value(value);
    return *this;
}

#if KV_BUILD == 15
KCXMLSerializerBase& KCPXMLSerializerWriter::attrib_content(const char* name, bool& value) {
    if (pugi::xml_attribute attribute = NewAttribute(name)) attribute.set_value(value ? "true" : "false");
    return *this;
}
#endif

KCXMLSerializerBase& KCPXMLSerializerWriter::attrib_content_enum(const char* name, int& value,
                                                                 XML::KTEnumNameMap& names) {
    KCFixedString<63> text;
    if (const KCFixedString<63>* found = NameOf(value, names)) text.append(found->c_str());
    return attrib_content(name, static_cast<KCFixedStringBase&>(text));
}

bool KCPXMLSerializerWriter::can_do_element_content_from_pointer(void* p) { return p != nullptr; }

bool KCPXMLSerializerWriter::need_to_allocate(void*) { return false; }

size_t KCPXMLSerializerWriter::get_num_array_elements(const char*, size_t count) { return count; }

}  // namespace PugiXML

#if KV_BUILD == 15
namespace XML {

void SerializeXML_KCRGBAColor(KCXMLSerializerBase& serializer, KCRGBAColor& colour) {
    KTIntConvertor<uint8_t> red(colour.red);
    KTIntConvertor<uint8_t> green(colour.green);
    KTIntConvertor<uint8_t> blue(colour.blue);
    KTIntConvertor<uint8_t> alpha(colour.alpha);
    serializer.attrib_content("red", &red);
    serializer.attrib_content("green", &green);
    serializer.attrib_content("blue", &blue);
    serializer.attrib_content("alpha", &alpha);
}

namespace {

struct PathCache {
    std::mutex mutex;
    std::map<KCFixedString<1023>, FM::KCStPath> paths;  // guarded by mutex
};

// Lives until the process ends (never destroyed, so no exit-time order matters).
PathCache& ThePathCache() {
    static PathCache* cache = new PathCache;
    return *cache;
}

}  // namespace

void SerializeKCStPathWithCache(KCXMLSerializerBase& serializer, FM::KCStPath& path) {
    KCFixedString<1023> text = path.GetPathString();
    serializer.element_content(static_cast<KCFixedStringBase&>(text));
    if (!serializer.Reading()) return;
    PathCache& cache = ThePathCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    const auto found = cache.paths.find(text);
    if (found != cache.paths.end()) {
        path = found->second;
        return;
    }
    FM::KCStPath built(text.c_str(), false);
    path = built;
    cache.paths.emplace(text, std::move(built));
}

}  // namespace XML
#endif

KV_END_NAMESPACE
