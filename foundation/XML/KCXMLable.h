// foundation/XML/KCXMLable.h: the interface of objects stored as XML, the two-way
// serializer interface they describe themselves to, and the integer converters.
//
// An object describes its XML form once, in SerializeXML, as a chain of calls on a
// KCXMLSerializerBase; a reading serializer takes the fields out of an element tree
// and a writing one builds the tree from them:
//
//   void KCMyThing::SerializeXML(XML::KCXMLSerializerBase& s) {
//       s.element_name("Name", 0).element_content(mName);          // own element
//       s.attrib_content("id", mId);                                // attribute of it
//       s.element_name("Version", 0).level_down().element_content(mVersion);
//       s.level_up();                                               // nested object
//   }
#pragma once
#include <cstddef>
#include <map>
#include <string>

#include <pugixml.hpp>

#include "foundation/KC16BytesID.h"
#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "shell/library/fixed/fstring.h"

KV_BEGIN_NAMESPACE
namespace XML {

class KCXMLSerializerBase;

/// KTEnumNameMap: the names of an enumeration's values, name to value, in the
/// fixed-string order. The caller owns and fills it.
using KTEnumNameMap = std::map<KCFixedString<63>, int>;

/// KCXMLable: base of every object stored as XML. A derived class overrides
/// SerializeXML (one body for both directions) or ReadFromXML and WriteToXML.
/// Errors:  nothing is reported: missing elements leave fields as they were.
/// Threads: as the derived object; no internal lock.
/// Owner:   no data; copies copy nothing.
class KCXMLable {
public:
    KCXMLable() = default;
    KCXMLable(const KCXMLable&) {}
    KCXMLable& operator=(const KCXMLable&) { return *this; }
    virtual ~KCXMLable();

    /// SerializeXML: the two-way description; the base's body does nothing.
    virtual void SerializeXML(KCXMLSerializerBase& serializer);
    /// ReadFromXML: fills the object from node by running SerializeXML with a reader.
    virtual void ReadFromXML(pugi::xml_node node);
    /// WriteToXML: writes the object into node by running SerializeXML with a writer;
    /// returns node.
    virtual pugi::xml_node WriteToXML(pugi::xml_node node) const;

    /// SerializeXML (const): runs the description, so that const writers can use it.
    void SerializeXML(KCXMLSerializerBase& serializer) const {
        const_cast<KCXMLable*>(this)->SerializeXML(serializer);
    }
};

/// KTIntConvertorBase: carries an integer field of any width to and from an attribute.
/// value is the field's value when the converter was built.
class KTIntConvertorBase {
public:
    explicit KTIntConvertorBase(int v) : value(v) {}
    virtual ~KTIntConvertorBase() = default;
    virtual void SetValue(int v) = 0;
    virtual int GetValue() = 0;

protected:
    int value;
};

#if KV_BUILD == 15
/// KTIntConvertor<T>: a converter on one T field, built on the stack around one call.
/// GetValue is the value captured at construction; SetValue stores into the field.
template <typename T>
class KTIntConvertor : public KTIntConvertorBase {
public:
    explicit KTIntConvertor(T& field) : KTIntConvertorBase(static_cast<int>(field)), mField(&field) {}
    void SetValue(int v) override { *mField = static_cast<T>(v); }
    int GetValue() override { return value; }

private:
    T* mField;
};
#endif

/// KCXMLSerializerBase: the serializer interface. Every slot returns the serializer
/// unless another result is named, so calls chain. The slot order is part of the
/// interface and differs between the builds (build 15 has no slot for the small fixed
/// strings and a Boolean attribute slot instead).
/// Errors:  nothing is reported.
/// Threads: one thread at a time, no internal lock.
/// Owner:   a serializer works on an element tree it does not own, for one pass.
class KCXMLSerializerBase {
public:
    KCXMLSerializerBase() = default;
    virtual ~KCXMLSerializerBase();

    bool Reading() const { return reading; }
    bool Writing() const { return !reading; }

    virtual bool is_current_element_valid() = 0;
    virtual KCXMLSerializerBase& element_name(const char* name, size_t index) = 0;
    virtual void filter_by_attrib(const char* name, const char* value) = 0;
    virtual void element_end() = 0;
    virtual KCXMLSerializerBase& level_down() = 0;
    virtual KCXMLSerializerBase& level_up() = 0;
    virtual KCXMLSerializerBase& element_content(KCXMLable& object) = 0;
    virtual KCXMLSerializerBase& element_content(KC16BytesID& value) = 0;
    virtual KCXMLSerializerBase& element_content(KCFourCC& value) = 0;
    virtual KCXMLSerializerBase& element_content(std::string& value) = 0;
    virtual KCXMLSerializerBase& element_content(KCFixedStringBase& value) = 0;
#if KV_BUILD != 15
    virtual KCXMLSerializerBase& element_content(fixed::fstring_ref_base<char> value) = 0;
#endif
    virtual KCXMLSerializerBase& element_content(bool& value) = 0;
    virtual KCXMLSerializerBase& element_content(unsigned short& value) = 0;
    virtual KCXMLSerializerBase& element_content(unsigned int& value) = 0;
    virtual KCXMLSerializerBase& element_content(unsigned long long& value) = 0;
    virtual KCXMLSerializerBase& element_content(short& value) = 0;
    virtual KCXMLSerializerBase& element_content(int& value) = 0;
    virtual KCXMLSerializerBase& element_content(long long& value) = 0;
    virtual KCXMLSerializerBase& element_content(float& value) = 0;
    virtual KCXMLSerializerBase& element_content(double& value) = 0;
    virtual KCXMLSerializerBase& element_name_and_bool_if_exist(const char* name, bool& value, bool flag) = 0;
    virtual KCXMLSerializerBase& element_content_enum(int& value, KTEnumNameMap& names) = 0;
    virtual KCXMLSerializerBase& attrib_content(const char* name, KTIntConvertorBase* conv, int default_value) = 0;
    virtual KCXMLSerializerBase& attrib_content(const char* name, KTIntConvertorBase* conv) = 0;
    virtual KCXMLSerializerBase& attrib_content(const char* name, KCFixedStringBase& value) = 0;
    virtual KCXMLSerializerBase& attrib_content(const char* name, unsigned short& value) = 0;
    virtual KCXMLSerializerBase& attrib_content(const char* name, unsigned int& value) = 0;
    virtual KCXMLSerializerBase& attrib_content(const char* name, unsigned long long& value) = 0;
    virtual KCXMLSerializerBase& attrib_content(const char* name, short& value) = 0;
    virtual KCXMLSerializerBase& attrib_content(const char* name, int& value) = 0;
    virtual KCXMLSerializerBase& attrib_content(const char* name, long long& value) = 0;
    virtual KCXMLSerializerBase& attrib_content(const char* name, float& value) = 0;
    virtual KCXMLSerializerBase& attrib_content(const char* name, double& value) = 0;
#if KV_BUILD == 15
    virtual KCXMLSerializerBase& attrib_content(const char* name, bool& value) = 0;
#endif
    virtual KCXMLSerializerBase& attrib_content_enum(const char* name, int& value, KTEnumNameMap& names) = 0;
    virtual bool can_do_element_content_from_pointer(void* p) = 0;
    virtual bool need_to_allocate(void* p) = 0;
    virtual size_t get_num_array_elements(const char* name, size_t count) = 0;

protected:
    bool reading = true;
};

}  // namespace XML
KV_END_NAMESPACE
