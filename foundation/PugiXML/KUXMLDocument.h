// foundation/PugiXML/KUXMLDocument.h: reading XML documents from buffers, memory
// objects, texts and files, and writing them to files, streams, strings and memory
// objects, with the library's parse options and an indent of four blanks.
#pragma once
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "foundation/FM/KCStPath.h"
#include "foundation/KVBuild.h"
#include "foundation/Utils/KCStMemObj.h"

KV_BEGIN_NAMESPACE
namespace PugiXML {

/// The parse options of every reader: pugixml's parse_default with parse_trim_pcdata and
/// parse_embed_pcdata, so element text is kept without leading and trailing white space.
inline constexpr unsigned int kXMLParseOptions = 0x2874;
static_assert(kXMLParseOptions ==
              (pugi::parse_default | pugi::parse_trim_pcdata | pugi::parse_embed_pcdata));
/// The indent of the file writer.
inline constexpr const char* kXMLIndent = "    ";

/// normalize_4cc_walker: sets every node text of exactly six characters that begins and
/// ends with a single quote to the four characters between them ('abcd' -> abcd).
/// Attribute values are left alone.
class normalize_4cc_walker : public pugi::xml_tree_walker {
public:
    bool begin(pugi::xml_node&) override { return true; }
    bool for_each(pugi::xml_node& node) override;
    bool end(pugi::xml_node&) override { return true; }
};

/// normalize_KCFourCC_values: runs normalize_4cc_walker over every node below node.
void normalize_KCFourCC_values(pugi::xml_node node);

/// pugi_xml_std_str_writer: appends what pugixml prints to a string it does not own.
class pugi_xml_std_str_writer : public pugi::xml_writer {
public:
    explicit pugi_xml_std_str_writer(std::string* target) : mTarget(target) {}
    void write(const void* data, size_t size) override;

private:
    std::string* mTarget;
};

/// pugi_xml_mem_obj_writer: appends what pugixml prints to a memory object it does not
/// own (AppendAndReserve; bytes that cannot be stored are dropped).
class pugi_xml_mem_obj_writer : public pugi::xml_writer {
public:
    explicit pugi_xml_mem_obj_writer(Utils::KCStMemObj* target) : mTarget(target) {}
    void write(const void* data, size_t size) override;

private:
    Utils::KCStMemObj* mTarget;
};

// ---- Readers --------------------------------------------------------------------------
// Each loads with kXMLParseOptions (build 15: the options given, or kXMLParseOptions
// when they are 0) and automatic encoding, then normalises four-character codes, also
// after a failed load. Result: 0, or pugixml's parse status as a positive number
// (1 file not found ... 16 no document element).
// Threads: the caller must not share the document or the bytes during a call.

#if KV_BUILD == 15
int read_xml_from_buffer(const char* data, size_t size, pugi::xml_document& document, unsigned int options = 0);
/// read_xml_from_buffer_inplace: the document uses the caller's bytes, which must
/// outlive it.
int read_xml_from_buffer_inplace(char* data, size_t size, pugi::xml_document& document, unsigned int options = 0);
int read_xml_from_mem_obj(const Utils::KCStMemObj& object, pugi::xml_document& document, unsigned int options = 0);
int read_xml_from_mem_obj_inplace(Utils::KCStMemObj& object, pugi::xml_document& document, unsigned int options = 0);
#else
int read_xml_from_buffer(const char* data, size_t size, pugi::xml_document& document);
/// read_xml_from_buffer_inplace: the document uses the caller's bytes, which must
/// outlive it.
int read_xml_from_buffer_inplace(char* data, size_t size, pugi::xml_document& document);
int read_xml_from_mem_obj(const Utils::KCStMemObj& object, pugi::xml_document& document);
int read_xml_from_mem_obj_inplace(Utils::KCStMemObj& object, pugi::xml_document& document);
#endif
int read_xml_from_string(std::string_view text, pugi::xml_document& document);

/// read_xml_from_file: loads the file, then normalises four-character codes. Result: 0,
/// -1002 eFMFileNotFound (also for a path that names no place on disk or a folder), -1011
/// eFMReadFailed, -4009 eMemOutOfMemory, -6001 eXMLParserFailed, -6002 eXMLTreeNotValid
/// (malformed), -6003 eXMLTreeEmpty (no root element).
#if KV_BUILD == 15
int read_xml_from_file(const FM::KCStPath& path, pugi::xml_document& document, unsigned int options = 0);
#else
int read_xml_from_file(const FM::KCStPath& path, pugi::xml_document& document);
#endif
/// read_xml_from_string_inplace: the viewed characters are modified and must outlive
/// the document.
int read_xml_from_string_inplace(std::string_view text, pugi::xml_document& document);

// ---- Writers --------------------------------------------------------------------------

/// write_xml_to_file: creates the file's folder with all missing parents, then saves the
/// document with an indent of four blanks and flags (format_indent when 0; the XML
/// declaration comes first unless flags hold format_no_declaration). Result: -1036
/// eFMWriteFailed when the file cannot be written, else the folder creation's result
/// (0 when the folder exists or was made).
int write_xml_to_file(const pugi::xml_document& document, const FM::KCStPath& path, unsigned int flags);

// Nothing is reported. The stream writer begins with the XML declaration (unless the
// document has its own); the string and memory-object writers print no declaration.

void write_xml_to_stream(const pugi::xml_document& document, std::ostream& stream, const char* indent);
/// write_xml_to_string (document): empties the string, then prints the document.
void write_xml_to_string(const pugi::xml_document& document, std::string& text, const char* indent);
/// write_xml_to_string (node): APPENDS the node's text.
void write_xml_to_string(pugi::xml_node node, std::string& text, const char* indent);
/// write_xml_to_mem_obj (document): resizes the object to 0 bytes, then prints.
void write_xml_to_mem_obj(const pugi::xml_document& document, Utils::KCStMemObj& object, const char* indent);
/// write_xml_to_mem_obj (node): APPENDS the node's text.
void write_xml_to_mem_obj(pugi::xml_node node, Utils::KCStMemObj& object, const char* indent);

}  // namespace PugiXML

// ---- Debugging dumps ------------------------------------------------------------------
// Into <desktop>\plugins_xml\<folder>\<file>, the folder name cut at 63 characters
// (build 15's document form: 255) with '/' and '\' made '_'; folders are created.
// Documents are written without declaration. Errors are ignored; a null file name
// writes nothing, and so does a folder or file name that would lead out of the dump
// folder (such as ".." or "..\x"): the file always lands inside plugins_xml\<folder>.
// The folder name is cut before a character that does not fit whole. [any thread]

void write_xml_to_desktop(const pugi::xml_document& document, const char* folder, const char* file);
/// write_xml_to_desktop (node): a copy of the node in a new document, written as above.
void write_xml_to_desktop(pugi::xml_node node, const char* folder, const char* file);
void write_memobj_to_desktop(const Utils::KCStMemObj& object, const char* folder, const char* file);

KV_END_NAMESPACE
