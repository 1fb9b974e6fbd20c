// shell/resources/KCXMLTemplatizer.h: the resolver of XML templates, variables, instances and
// instance arrays in GUI descriptions, writing the resolved XML as text.
//
// A description defines named templates once ("Template" with a "Name") and instantiates them
// ("Instance", "InstanceArray"); the attributes of an instance become variables that the
// template's body references as $(NAME) or $(NAME=default). "AccumVar" declares accumulators
// (summed over every enclosing instance) and "ConfigVar" configuration variables.
//
//     PugiXML::KCXMLTemplatizer templatizer(&document, false);
//     templatizer.SetTemplateDepth(1);
//     std::string text;
//     templatizer.ResolveToString(text);
//     if (templatizer.GetResolveError() != eNoErr) { ... }
#pragma once
#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "foundation/FM/KCStPath.h"
#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "foundation/Utils/KCStMemObj.h"

KV_BEGIN_NAMESPACE
namespace PugiXML {

/// KCXMLTemplatizer: resolves the templates of one pugixml document into XML text.
/// Errors:  the load operations return the XML reader's result (0 or a positive pugixml
///          parse status). Resolution writes what it can and keeps its first error for
///          GetResolveError(): eXMLTreeNotValid (-6002) when instances nest deeper than
///          kMaxInstanceNesting (a template that instantiates itself, directly or through
///          others), when a variable's value refers back to itself deeper than
///          kMaxReferenceNesting, when the tags above the template depth nest deeper than
///          kMaxTagNesting, when more than kMaxExpansions template bodies are expanded in one
///          resolution, when one element needs more than kMaxResolutions references
///          resolved, when one resolution resolves more than kMaxTotalResolutions
///          references, or when the resolved text would exceed kMaxOutputBytes; the part
///          concerned is then left out or its references left as written (past the last two
///          limits the resolution stops: nothing more is written but the end tags of the
///          elements already open, and no further work is done). A missing template, a
///          missing or non-numeric "ArraySize" and an undefined variable without default are
///          no errors.
///          Every attribute value written by the resolver and every substituted value is
///          escaped (&, <, >, "), so the text is well-formed XML whatever the values hold.
/// Threads: one thread at a time, no internal lock.
/// Owner:   the caller keeps a document handed to the constructor alive until the
///          templatizer is destroyed; the templatizer holds pointers into it.
class KCXMLTemplatizer {
public:
    /// How deep instances may nest inside instances.
    static constexpr int kMaxInstanceNesting = 64;
    /// How many times a value may be substituted again because it holds a reference.
    static constexpr int kMaxReferenceNesting = 32;
    /// How deep the tags copied above the template depth may nest.
    static constexpr int kMaxTagNesting = 1000;
    /// How many template bodies (instances and array elements) one resolution expands.
    static constexpr long kMaxExpansions = 100000;
    /// How many references (counting those inside values) one printed element resolves.
    static constexpr long kMaxResolutions = 100000;
    /// How many references one resolution resolves in all.
    static constexpr long kMaxTotalResolutions = 500000;
    /// How many bytes one resolution writes (end tags of open elements aside).
    static constexpr size_t kMaxOutputBytes = size_t(32) << 20;
    /// Elements printed as they are get one blank of indentation per level, as long as
    /// they nest no deeper than this below the printed element; a deeper one is printed
    /// with line breaks but without indentation, so the text grows with the element, not
    /// with the square of its depth.
    static constexpr int kMaxIndentedDepth = 32;

    /// xml_string_writer: a pugixml writer that appends to its own string.
    class xml_string_writer : public pugi::xml_writer {
    public:
        void write(const void* data, size_t size) override;
        std::string result;
    };

    /// Resolves document, which the caller keeps alive.
    KCXMLTemplatizer(pugi::xml_document* document, bool writeCreatorTemplates);
    /// Resolves the own document, to be filled with one of the load operations.
    explicit KCXMLTemplatizer(bool writeCreatorTemplates);
    KCXMLTemplatizer(const KCXMLTemplatizer&) = delete;
    KCXMLTemplatizer& operator=(const KCXMLTemplatizer&) = delete;
    ~KCXMLTemplatizer();

    /// The load operations read into the document being resolved: 0 or the reader's result
    /// (LoadFromFile: also the file's open and read errors, -1002 ...).
    int LoadFromFile(const FM::KCStPath& path);
    int LoadFromMemObj(const Utils::KCStMemObj& object);
    int LoadFromString(const std::string& text);

    /// The number of element levels below the root copied as plain tags before template
    /// elements are processed (0 after construction; above 100 counts as 100).
    void SetTemplateDepth(int depth) { mTemplateDepth = depth; }
    int GetTemplateDepth() const { return mTemplateDepth; }

    /// Writes the resolved text; returns the stream.
    std::ostream& ResolveToStream(std::ostream& stream);
    void ResolveToString(std::string& text);
    /// The memory object holds exactly the resolved text afterwards (no terminating zero).
    void ResolveToMemObj(Utils::KCStMemObj& object);
    /// Writes the resolved text into the file at path; nothing is reported.
    void ResolveToFile(const FM::KCStPath& path);

    /// The first error of the resolutions so far (eNoErr when none), see the class comment.
    int GetResolveError() const { return mResolveError; }

    /// For each template in name order: "---", its name and ":", whether its element is
    /// present (a pointer value), "...". A diagnostic aid.
    std::ostream& DumpTemplates(std::ostream& stream) const;

private:
    using Name = KCFixedString<127>;
    using Scope = std::map<Name, Name>;

    /// Writes the start tag; false when it did not fit in the output limit.
    bool WriteStartTag(std::ostream& out, pugi::xml_node node);
    void WriteEndTag(std::ostream& out, pugi::xml_node node) const;
    void WriteNode(std::ostream& out, pugi::xml_node node, int depth, int tagNesting);
    void ProcessNode(std::ostream& out, pugi::xml_node node);
    void ExpandInstance(std::ostream& out, pugi::xml_node instance, int nesting);
    void ExpandInstanceArray(std::ostream& out, pugi::xml_node array, int nesting);
    /// Prints node into the element writer, substitutes its text into mResult and writes it.
    void PrintSubstituted(std::ostream& out, pugi::xml_node node, pugi::xml_node creatorTemplate);
    /// Prints node as pugixml prints it, indented unless it nests deeper than kMaxIndentedDepth.
    static void PrintNode(pugi::xml_writer& writer, pugi::xml_node node);
    /// Writes text when it fits in what is left of kMaxOutputBytes; otherwise stops the
    /// resolution. Returns whether it was written.
    bool Emit(std::ostream& out, std::string_view text);
    /// Ends the work of this resolution (a limit was reached): -6002, and from now on
    /// nothing but end tags is written.
    void Stop();
    bool IsStopped() const { return mStopped; }
    /// Substitutes every reference in text; escape: resolved values are written escaped.
    void Substitute(const std::string& text, std::string& output, bool escape, int nesting);
    Name Resolve(const Name& name, const Name& defaultValue, int nesting);
    static Scope MakeScope(pugi::xml_node element);
    bool TakeExpansion();
    void SetResolveError(int error);

    pugi::xml_document* mDocument;
    std::map<Name, pugi::xml_node> mTemplates;
    std::vector<Scope> mScopes;
    xml_string_writer mWriter;
    std::string mResult;
    int mTemplateDepth = 0;
    bool mWriteCreatorTemplates;
    long mExpansions = 0;   // template bodies expanded in this resolution
    long mResolutions = 0;  // references resolved for the element being printed
    long mTotalResolutions = 0;  // references resolved in this resolution
    size_t mOutputBytes = 0;     // written by this resolution (end tags aside)
    bool mStopped = false;       // a limit of this resolution was reached
    int mResolveError = 0;
    pugi::xml_document mOwnDocument;
};

}  // namespace PugiXML
KV_END_NAMESPACE
