// foundation/PugiXML/KCPXMLSerializer.h: the serializer interface over pugixml element
// trees: a reader that takes field values out of a tree and a writer that builds one.
#pragma once
#include <vector>

#include <pugixml.hpp>

#include "foundation/FM/KCStPath.h"
#include "foundation/KCRGBAColor.h"
#include "foundation/KVBuild.h"
#include "foundation/XML/KCXMLable.h"

KV_BEGIN_NAMESPACE
namespace PugiXML {

/// KCPXMLSerializer: the common state of reader and writer: the element given to the
/// constructor, the current element (may be null) and a stack of levels whose top is
/// the parent under which element_name looks or appends. The constructor's element is
/// both current and the only level at first.
/// Errors:  nothing is reported: missing elements and attributes leave fields unchanged
///          or zero as each slot says; calls on a null element do nothing.
/// Threads: one thread at a time, no internal lock.
/// Owner:   built on the stack for one pass; it does not own the document, which must
///          outlive it.
class KCPXMLSerializer : public XML::KCXMLSerializerBase {
public:
    explicit KCPXMLSerializer(pugi::xml_node node);
    ~KCPXMLSerializer() override;

    pugi::xml_node CurrentElement() const { return mCurrent; }

    bool is_current_element_valid() override { return !mCurrent.empty(); }
    /// level_down: pushes the current element (also a null one); level_up pops the top.
    /// An unmatched level_up on the last level leaves no parent: element_name then finds
    /// and appends nothing.
    XML::KCXMLSerializerBase& level_down() override;
    XML::KCXMLSerializerBase& level_up() override;

protected:
    pugi::xml_node Parent() const { return mLevels.empty() ? pugi::xml_node() : mLevels.back(); }

    pugi::xml_node mRoot;
    pugi::xml_node mCurrent;
    std::vector<pugi::xml_node> mLevels;
};

/// KCPXMLSerializerReader: reads fields out of the tree under the given element.
/// Element content slots keep their field when the element is missing or has no text;
/// numeric attribute slots set 0 when the attribute is missing.
class KCPXMLSerializerReader : public KCPXMLSerializer {
public:
    explicit KCPXMLSerializerReader(pugi::xml_node node);

    XML::KCXMLSerializerBase& element_name(const char* name, size_t index) override;
    void filter_by_attrib(const char* name, const char* value) override;
    void element_end() override;
    XML::KCXMLSerializerBase& element_content(XML::KCXMLable& object) override;
    XML::KCXMLSerializerBase& element_content(KC16BytesID& value) override;
    XML::KCXMLSerializerBase& element_content(KCFourCC& value) override;
    XML::KCXMLSerializerBase& element_content(std::string& value) override;
    XML::KCXMLSerializerBase& element_content(KCFixedStringBase& value) override;
#if KV_BUILD != 15
    XML::KCXMLSerializerBase& element_content(fixed::fstring_ref_base<char> value) override;
#endif
    XML::KCXMLSerializerBase& element_content(bool& value) override;
    XML::KCXMLSerializerBase& element_content(unsigned short& value) override;
    XML::KCXMLSerializerBase& element_content(unsigned int& value) override;
    XML::KCXMLSerializerBase& element_content(unsigned long long& value) override;
    XML::KCXMLSerializerBase& element_content(short& value) override;
    XML::KCXMLSerializerBase& element_content(int& value) override;
    XML::KCXMLSerializerBase& element_content(long long& value) override;
    XML::KCXMLSerializerBase& element_content(float& value) override;
    XML::KCXMLSerializerBase& element_content(double& value) override;
    XML::KCXMLSerializerBase& element_name_and_bool_if_exist(const char* name, bool& value, bool flag) override;
    XML::KCXMLSerializerBase& element_content_enum(int& value, XML::KTEnumNameMap& names) override;
    XML::KCXMLSerializerBase& attrib_content(const char* name, XML::KTIntConvertorBase* conv, int default_value) override;
    XML::KCXMLSerializerBase& attrib_content(const char* name, XML::KTIntConvertorBase* conv) override;
    XML::KCXMLSerializerBase& attrib_content(const char* name, KCFixedStringBase& value) override;
    XML::KCXMLSerializerBase& attrib_content(const char* name, unsigned short& value) override;
    XML::KCXMLSerializerBase& attrib_content(const char* name, unsigned int& value) override;
    XML::KCXMLSerializerBase& attrib_content(const char* name, unsigned long long& value) override;
    XML::KCXMLSerializerBase& attrib_content(const char* name, short& value) override;
    XML::KCXMLSerializerBase& attrib_content(const char* name, int& value) override;
    XML::KCXMLSerializerBase& attrib_content(const char* name, long long& value) override;
    XML::KCXMLSerializerBase& attrib_content(const char* name, float& value) override;
    XML::KCXMLSerializerBase& attrib_content(const char* name, double& value) override;
#if KV_BUILD == 15
    XML::KCXMLSerializerBase& attrib_content(const char* name, bool& value) override;
#endif
    XML::KCXMLSerializerBase& attrib_content_enum(const char* name, int& value, XML::KTEnumNameMap& names) override;
    bool can_do_element_content_from_pointer(void* p) override;
    bool need_to_allocate(void* p) override;
    size_t get_num_array_elements(const char* name, size_t count) override;

private:
    // The current element's attribute called name (null when either is missing).
    pugi::xml_attribute Attribute(const char* name) const;
};

/// KCPXMLSerializerWriter: builds the tree under the given element. Every element_name
/// appends a new child; every attribute slot appends a new attribute. A four-character
/// code that begins or ends with a blank is written between single quotes, since element
/// text is trimmed when a document is read (the readers of KUXMLDocument.h remove the
/// quotes, and the reader here takes the quoted form as well).
class KCPXMLSerializerWriter : public KCPXMLSerializer {
public:
    explicit KCPXMLSerializerWriter(pugi::xml_node node);

    /// element_content (text): sets the current element's text.
    void element_content(const char* text);

    XML::KCXMLSerializerBase& element_name(const char* name, size_t index) override;
    void filter_by_attrib(const char* name, const char* value) override;
    void element_end() override;
    XML::KCXMLSerializerBase& element_content(XML::KCXMLable& object) override;
    XML::KCXMLSerializerBase& element_content(KC16BytesID& value) override;
    XML::KCXMLSerializerBase& element_content(KCFourCC& value) override;
    XML::KCXMLSerializerBase& element_content(std::string& value) override;
    XML::KCXMLSerializerBase& element_content(KCFixedStringBase& value) override;
#if KV_BUILD != 15
    XML::KCXMLSerializerBase& element_content(fixed::fstring_ref_base<char> value) override;
#endif
    XML::KCXMLSerializerBase& element_content(bool& value) override;
    XML::KCXMLSerializerBase& element_content(unsigned short& value) override;
    XML::KCXMLSerializerBase& element_content(unsigned int& value) override;
    XML::KCXMLSerializerBase& element_content(unsigned long long& value) override;
    XML::KCXMLSerializerBase& element_content(short& value) override;
    XML::KCXMLSerializerBase& element_content(int& value) override;
    XML::KCXMLSerializerBase& element_content(long long& value) override;
    XML::KCXMLSerializerBase& element_content(float& value) override;
    XML::KCXMLSerializerBase& element_content(double& value) override;
    XML::KCXMLSerializerBase& element_name_and_bool_if_exist(const char* name, bool& value, bool flag) override;
    XML::KCXMLSerializerBase& element_content_enum(int& value, XML::KTEnumNameMap& names) override;
    XML::KCXMLSerializerBase& attrib_content(const char* name, XML::KTIntConvertorBase* conv, int default_value) override;
    XML::KCXMLSerializerBase& attrib_content(const char* name, XML::KTIntConvertorBase* conv) override;
    XML::KCXMLSerializerBase& attrib_content(const char* name, KCFixedStringBase& value) override;
    XML::KCXMLSerializerBase& attrib_content(const char* name, unsigned short& value) override;
    XML::KCXMLSerializerBase& attrib_content(const char* name, unsigned int& value) override;
    XML::KCXMLSerializerBase& attrib_content(const char* name, unsigned long long& value) override;
    XML::KCXMLSerializerBase& attrib_content(const char* name, short& value) override;
    XML::KCXMLSerializerBase& attrib_content(const char* name, int& value) override;
    XML::KCXMLSerializerBase& attrib_content(const char* name, long long& value) override;
    XML::KCXMLSerializerBase& attrib_content(const char* name, float& value) override;
    XML::KCXMLSerializerBase& attrib_content(const char* name, double& value) override;
#if KV_BUILD == 15
    XML::KCXMLSerializerBase& attrib_content(const char* name, bool& value) override;
#endif
    XML::KCXMLSerializerBase& attrib_content_enum(const char* name, int& value, XML::KTEnumNameMap& names) override;
    bool can_do_element_content_from_pointer(void* p) override;
    bool need_to_allocate(void* p) override;
    size_t get_num_array_elements(const char* name, size_t count) override;

private:
    // A new attribute called name on the current element (null without one).
    pugi::xml_attribute NewAttribute(const char* name);
};

}  // namespace PugiXML

#if KV_BUILD == 15
namespace XML {
/// SerializeXML_KCRGBAColor: the colour's channels as the attributes "red", "green",
/// "blue", "alpha" of the current element (through 8-bit converters); reading sets each
/// channel whose attribute is present and keeps the others.
void SerializeXML_KCRGBAColor(KCXMLSerializerBase& serializer, KCRGBAColor& colour);
/// SerializeKCStPathWithCache: the path's text as the current element's text. Reading
/// turns the text (the element's, or the path's own when the element has none) back into
/// a path through a process-wide cache of texts and paths, built without normalisation;
/// the cache only grows. [any thread] Locks: the cache's own mutex, held for the lookup
/// and the insertion.
void SerializeKCStPathWithCache(KCXMLSerializerBase& serializer, FM::KCStPath& path);
}  // namespace XML
#endif

KV_END_NAMESPACE
