// foundation/PugiXML/KUXMLDocument.cpp: XML documents in and out.
#include "foundation/PugiXML/KUXMLDocument.h"

#include <cstring>

#include "foundation/FM/FileOperations.h"
#include "foundation/FM/KCStFile.h"
#include "foundation/FM/PathRef.h"
#include "foundation/FM/detail/PathAccess.h"
#include "foundation/KCFixedString.h"
#include "foundation/KTErrCodes.h"
#include "platform/Drives.h"
#include "platform/FileInfo.h"

KV_BEGIN_NAMESPACE
namespace PugiXML {

namespace {

#if KV_BUILD == 15
// Any non-zero value replaces the defaults whole rather than adding to them, so a caller passing
// only pugi::parse_minimal loses the trimming and embedding of element text.
unsigned int Options(unsigned int options) { return options == 0 ? kXMLParseOptions : options; }
#endif

// Four-character codes are normalised even when the load failed, in whatever tree pugixml left.
// The status is returned as pugixml's raw number, with status_ok giving 0; only the file reader
// maps it to error codes.
int Finish(const pugi::xml_parse_result& result, pugi::xml_document& document) {
    normalize_KCFourCC_values(document);
    return result.status == pugi::status_ok ? 0 : static_cast<int>(result.status);
}

int LoadBuffer(const char* data, size_t size, pugi::xml_document& document, unsigned int options) {
    const pugi::xml_parse_result result = document.load_buffer(data, size, options, pugi::encoding_auto);
    return Finish(result, document);
}

// The document parses inside the caller's bytes and keeps pointing into them, so they must stay
// alive and unchanged while the document is used.
int LoadBufferInplace(char* data, size_t size, pugi::xml_document& document, unsigned int options) {
    const pugi::xml_parse_result result = document.load_buffer_inplace(data, size, options, pugi::encoding_auto);
    return Finish(result, document);
}

// Used by the stream, string and memory-object writers, and by the file writer when its flags are
// 0.
const unsigned int kFormat = pugi::format_indent;

// The host file of a path: false when the path names no place on disk or names a
// folder (the host would open a folder and report a size it cannot give, which reads as
// exhausted memory; a folder is no file to read).
bool HostPath(const FM::KCStPath& path, std::string& host) {
    // An empty native path means the path names no place on disk.
    const std::u16string native = FM::GetNativePathAsWstring(path.GetPathRef());
    if (native.empty()) return false;
    kvplat::FileInformation info;
    // A folder is refused only when the information query succeeds; a failed query, for example
    // for a file that does not exist yet, still passes, so the file writer can create new files.
    if (kvplat::GetFileInformation(native, info) == 0 && info.isFolder) return false;
    return kvplat::ToHostPath(native, host) == 0;
}

// Each syntax status is reported as one malformed-tree error. Statuses not listed, such as
// pugixml's internal or append errors, become eXMLParserFailed.
int FileStatusToError(pugi::xml_parse_status status) {
    switch (status) {
        case pugi::status_ok:
            return eNoErr;
        case pugi::status_file_not_found:
            return eFMFileNotFound;
        case pugi::status_io_error:
            return eFMReadFailed;
        case pugi::status_out_of_memory:
            return eMemOutOfMemory;
        case pugi::status_no_document_element:
            return eXMLTreeEmpty;
        case pugi::status_unrecognized_tag:
        case pugi::status_bad_pi:
        case pugi::status_bad_comment:
        case pugi::status_bad_cdata:
        case pugi::status_bad_doctype:
        case pugi::status_bad_pcdata:
        case pugi::status_bad_start_element:
        case pugi::status_bad_attribute:
        case pugi::status_bad_end_element:
        case pugi::status_end_element_mismatch:
            return eXMLTreeNotValid;
        default:
            return eXMLParserFailed;
    }
}

int LoadFile(const FM::KCStPath& path, pugi::xml_document& document, unsigned int options) {
    std::string host;
    if (!HostPath(path, host)) {
        // Resetting keeps the caller's document from holding an earlier tree when the path is
        // rejected.
        document.reset();
        return eFMFileNotFound;
    }
    const pugi::xml_parse_result result = document.load_file(host.c_str(), options, pugi::encoding_auto);
    normalize_KCFourCC_values(document);
    return FileStatusToError(result.status);
}

}  // namespace

// Always returns true so the traversal visits every node. A text of exactly six characters with
// quotes at both ends is unquoted, so 'ab d' becomes ab d; five- or seven-character texts are left
// alone.
bool normalize_4cc_walker::for_each(pugi::xml_node& node) {
    pugi::xml_text text = node.text();
    if (!text) return true;
    const char* value = text.get();
    if (std::strlen(value) == 6 && value[0] == '\'' && value[5] == '\'') {
        // The four characters are copied out first because value points into the text that set
        // replaces.
        const std::string inner(value + 1, 4);
        text.set(inner.c_str());
    }
    return true;
}

void normalize_KCFourCC_values(pugi::xml_node node) {
    normalize_4cc_walker walker;
    node.traverse(walker);
}

// Appends only; the document form of write_xml_to_string clears the string before printing.
void pugi_xml_std_str_writer::write(const void* data, size_t size) {
    mTarget->append(static_cast<const char*>(data), size);
}

// The append result is discarded, so bytes the object cannot take are lost silently.
void pugi_xml_mem_obj_writer::write(const void* data, size_t size) {
    (void)mTarget->AppendAndReserve(data, size);
}

#if KV_BUILD == 15
int read_xml_from_buffer(const char* data, size_t size, pugi::xml_document& document, unsigned int options) {
    return LoadBuffer(data, size, document, Options(options));
}
int read_xml_from_buffer_inplace(char* data, size_t size, pugi::xml_document& document, unsigned int options) {
    return LoadBufferInplace(data, size, document, Options(options));
}
int read_xml_from_mem_obj(const Utils::KCStMemObj& object, pugi::xml_document& document, unsigned int options) {
    return read_xml_from_buffer(static_cast<const char*>(object.GetPtr()), static_cast<size_t>(object.GetPtrSize()),
                                document, options);
}
// The object's bytes are parsed in place, so the object must outlive the document and must not be
// resized while it is in use.
int read_xml_from_mem_obj_inplace(Utils::KCStMemObj& object, pugi::xml_document& document, unsigned int options) {
    return read_xml_from_buffer_inplace(static_cast<char*>(object.GetPtr()), static_cast<size_t>(object.GetPtrSize()),
                                        document, options);
}
#else
int read_xml_from_buffer(const char* data, size_t size, pugi::xml_document& document) {
    return LoadBuffer(data, size, document, kXMLParseOptions);
}
int read_xml_from_buffer_inplace(char* data, size_t size, pugi::xml_document& document) {
    return LoadBufferInplace(data, size, document, kXMLParseOptions);
}
int read_xml_from_mem_obj(const Utils::KCStMemObj& object, pugi::xml_document& document) {
    return read_xml_from_buffer(static_cast<const char*>(object.GetPtr()), static_cast<size_t>(object.GetPtrSize()),
                                document);
}
int read_xml_from_mem_obj_inplace(Utils::KCStMemObj& object, pugi::xml_document& document) {
    return read_xml_from_buffer_inplace(static_cast<char*>(object.GetPtr()), static_cast<size_t>(object.GetPtrSize()),
                                        document);
}
#endif

#if KV_BUILD == 15
int read_xml_from_file(const FM::KCStPath& path, pugi::xml_document& document, unsigned int options) {
    return LoadFile(path, document, Options(options));
}
#else
int read_xml_from_file(const FM::KCStPath& path, pugi::xml_document& document) {
    return LoadFile(path, document, kXMLParseOptions);
}
#endif

// In build 15 this takes the default options argument 0, which becomes kXMLParseOptions.
int read_xml_from_string(std::string_view text, pugi::xml_document& document) {
    return read_xml_from_buffer(text.data(), text.size(), document);
}

int read_xml_from_string_inplace(std::string_view text, pugi::xml_document& document) {
    // The viewed characters are written to during parsing, so the view must cover writable memory,
    // not a literal.
    return read_xml_from_buffer_inplace(const_cast<char*>(text.data()), text.size(), document);
}

int write_xml_to_file(const pugi::xml_document& document, const FM::KCStPath& path, unsigned int flags) {
    // The folder creation's result is kept and becomes the return value when the save succeeds, so
    // a successful save can still return a non-zero code from the folder step.
    const int folder = FM::CreateFolder(FM::KCStPath(path, ".."));
    std::string host;
    if (!HostPath(path, host)) return eFMWriteFailed;
    // Flags of 0 become format_indent alone; any non-zero flags are used exactly as given.
    if (!document.save_file(host.c_str(), kXMLIndent, flags != 0 ? flags : kFormat, pugi::encoding_auto))
        return eFMWriteFailed;
    return folder;
}

void write_xml_to_stream(const pugi::xml_document& document, std::ostream& stream, const char* indent) {
    // A null indent means the four-blank indent used by the file writer.
    document.save(stream, indent ? indent : kXMLIndent, kFormat, pugi::encoding_auto);
}

void write_xml_to_string(const pugi::xml_document& document, std::string& text, const char* indent) {
    text.clear();
    // The node overload appends, so clearing first makes the string hold only this document.
    write_xml_to_string(static_cast<pugi::xml_node>(document), text, indent);
}

void write_xml_to_string(pugi::xml_node node, std::string& text, const char* indent) {
    pugi_xml_std_str_writer writer(&text);
    node.print(writer, indent ? indent : kXMLIndent, kFormat, pugi::encoding_auto, 0);
}

void write_xml_to_mem_obj(const pugi::xml_document& document, Utils::KCStMemObj& object, const char* indent) {
    (void)object.ResizePtr(0);
    write_xml_to_mem_obj(static_cast<pugi::xml_node>(document), object, indent);
}

void write_xml_to_mem_obj(pugi::xml_node node, Utils::KCStMemObj& object, const char* indent) {
    pugi_xml_mem_obj_writer writer(&object);
    node.print(writer, indent ? indent : kXMLIndent, kFormat, pugi::encoding_auto, 0);
}

}  // namespace PugiXML

namespace {

// <desktop>\plugins_xml\<folder>\<file>, its folder created. The folder name is made one
// element; a folder or file name that would lead out of the dump folder (such as "..")
// gives an invalid path, and nothing is written.
template <size_t N>
FM::KCStPath DesktopDumpPath(const char* folder, const char* file) {
    // Whatever exceeds N characters is cut. Slashes become '_' so the folder is a single path
    // element, for example "a/b" becomes "a_b".
    KCFixedString<N> name;
    if (folder) FM::detail::AppendCut(name, folder);
    name.replace("/\\", '_');
    const FM::KCStPath root(eUserDomain, eDesktopFolder, "plugins_xml");
    FM::KCStPath dumpFolder(root, name.c_str());
    FM::KCStPath path(dumpFolder, file);
    // Each step must stay inside the one before it. A file of "..\x" leaves dumpFolder, and a file
    // that resolves to the folder itself is rejected.
    if (!root.IsValid() || !dumpFolder.IsValid() || !root.IsPathContained(dumpFolder) || !path.IsValid() ||
        !dumpFolder.IsPathContained(path) || path == dumpFolder)
        return FM::KCStPath();
    (void)FM::CreateFolder(dumpFolder);
    return path;
}

#if KV_BUILD == 15
// Only the document dumps use this length; memory-object dumps always cut the folder name at 63.
constexpr size_t kDocumentFolderName = 255;
#else
constexpr size_t kDocumentFolderName = 63;
#endif

}  // namespace

void write_xml_to_desktop(const pugi::xml_document& document, const char* folder, const char* file) {
    if (file == nullptr) return;
    FM::KCStPath path = DesktopDumpPath<kDocumentFolderName>(folder, file);
    if (!path.IsValid()) return;
    (void)PugiXML::write_xml_to_file(document, path, pugi::format_indent | pugi::format_no_declaration);
}

void write_xml_to_desktop(pugi::xml_node node, const char* folder, const char* file) {
    // The node is copied into a new document because the file writer takes a whole document; the
    // node's own document is not changed.
    pugi::xml_document copy;
    copy.append_copy(node);
    write_xml_to_desktop(copy, folder, file);
}

void write_memobj_to_desktop(const Utils::KCStMemObj& object, const char* folder, const char* file) {
    if (file == nullptr) return;
    FM::KCStPath path = DesktopDumpPath<63>(folder, file);
    if (!path.IsValid()) return;
    (void)FM::WriteFileFromKCStMemObj(path, object);
}

KV_END_NAMESPACE
