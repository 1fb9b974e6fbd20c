// shell/resources/KCXMLTemplatizer.cpp: resolving XML templates, variables, instances and
// instance arrays into XML text.
#include "shell/resources/KCXMLTemplatizer.h"

#include <boost/regex.hpp>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>

#include "foundation/FM/KCStFile.h"
#include "foundation/KTErrCodes.h"
#include "foundation/PugiXML/KUXMLDocument.h"

// References are looked up through mScopes from the newest scope back. Index 0 holds the
// accumulators and index 1 the configuration variables, and each instance pushes one more scope
// while its body is written.
KV_BEGIN_NAMESPACE
namespace PugiXML {

namespace {

/// A reference: $(NAME) or $(NAME=default). Group 1 the name, group 3 the default.
const boost::regex& ReferencePattern() {
    static const boost::regex sPattern(R"(\$\(([\w]+)(=([a-zA-Z0-9_\-\+\.]+))?\))", boost::regex::ECMAScript);
    return sPattern;
}

/// Appends text with the characters that XML gives a meaning escaped.
void AppendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c; break;
        }
    }
}

// Only element nodes match, so a text or comment node is never taken for a directive.
bool IsNamed(pugi::xml_node node, const char* name) {
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

}  // namespace

void KCXMLTemplatizer::xml_string_writer::write(const void* data, size_t size) {
    result.append(static_cast<const char*>(data), size);
}

// A null document makes the templatizer resolve its own document, which the load operations then
// fill, as the single-argument constructor does.
KCXMLTemplatizer::KCXMLTemplatizer(pugi::xml_document* document, bool writeCreatorTemplates)
    : mDocument(document ? document : &mOwnDocument), mWriteCreatorTemplates(writeCreatorTemplates) {}

KCXMLTemplatizer::KCXMLTemplatizer(bool writeCreatorTemplates)
    : mDocument(&mOwnDocument), mWriteCreatorTemplates(writeCreatorTemplates) {}

KCXMLTemplatizer::~KCXMLTemplatizer() = default;

// A read failure is returned before any parsing; otherwise the parser's result is returned.
int KCXMLTemplatizer::LoadFromFile(const FM::KCStPath& path) {
    Utils::KCStMemObj bytes;
    const int result = FM::ReadFileToKCStMemObj(path, bytes);
    if (result != eNoErr) return result;
    return read_xml_from_mem_obj(bytes, *mDocument);
}

int KCXMLTemplatizer::LoadFromMemObj(const Utils::KCStMemObj& object) {
    return read_xml_from_mem_obj(object, *mDocument);
}

int KCXMLTemplatizer::LoadFromString(const std::string& text) {
    return read_xml_from_buffer(text.data(), text.size(), *mDocument);
}

std::ostream& KCXMLTemplatizer::ResolveToStream(std::ostream& stream) {
    const pugi::xml_node root = mDocument->document_element();
    if (!root) return stream;
    // The limit counters and the stop flag start over for each resolution, but mResolveError is
    // not reset, so GetResolveError keeps the first error of all resolutions so far.
    mExpansions = 0;
    mOutputBytes = 0;
    mTotalResolutions = 0;
    mStopped = false;
    // When even the root's start tag does not fit, nothing is written, not even an end tag.
    if (!WriteStartTag(stream, root)) return stream;
    // Both scopes must exist before WriteNode reaches the template depth, because ProcessNode
    // stores into indexes 0 and 1 and Resolve treats a name present in scope 0 as an accumulator.
    mScopes.emplace_back();  // accumulators of this resolution
    mScopes.emplace_back();  // configuration variables of this resolution
    // The clamp is written back, so GetTemplateDepth reports at most 100 after a resolution.
    if (mTemplateDepth > 100) mTemplateDepth = 100;
    // The root is always written as a tag. With depth 0 each child of the root goes to
    // ProcessNode, and with depth 1 each grandchild does.
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling())
        WriteNode(stream, child, mTemplateDepth, 1);
    // End tags bypass Emit, so the root is closed even after a limit stopped the resolution.
    WriteEndTag(stream, root);
    return stream;
}

void KCXMLTemplatizer::ResolveToString(std::string& text) {
    std::ostringstream stream;
    ResolveToStream(stream);
    text = stream.str();
}

void KCXMLTemplatizer::ResolveToMemObj(Utils::KCStMemObj& object) {
    std::ostringstream stream;
    ResolveToStream(stream);
    const std::string text = stream.str();
    object = Utils::KCStConstMemObj(text.data(), text.size());
}

void KCXMLTemplatizer::ResolveToFile(const FM::KCStPath& path) {
    Utils::KCStMemObj bytes;
    // The write's result is discarded, and GetResolveError does not reflect it.
    ResolveToMemObj(bytes);
    (void)FM::WriteFileFromKCStMemObj(path, bytes);
}

std::ostream& KCXMLTemplatizer::DumpTemplates(std::ostream& stream) const {
    for (const auto& [name, element] : mTemplates) {
        // Only the element's address is printed, not its content.
        stream << "---\n" << name << ":\n" << static_cast<const void*>(element.internal_object()) << "\n...\n";
    }
    return stream;
}

// Attribute values are escaped, but names are copied as pugixml holds them. The tag is built whole
// so the output limit admits or refuses it in one piece.
bool KCXMLTemplatizer::WriteStartTag(std::ostream& out, pugi::xml_node node) {
    std::string tag = "<";
    tag += node.name();
    for (const pugi::xml_attribute attribute : node.attributes()) {
        tag += ' ';
        tag += attribute.name();
        tag += "=\"";
        AppendEscaped(tag, attribute.value());
        tag += '"';
    }
    tag += ">\n";
    return Emit(out, tag);
}

bool KCXMLTemplatizer::Emit(std::ostream& out, std::string_view text) {
    if (mStopped) return false;
    // The text is compared with the room left instead of being added to mOutputBytes. Since
    // mOutputBytes never exceeds kMaxOutputBytes, the subtraction cannot wrap.
    if (text.size() > kMaxOutputBytes - mOutputBytes) {
        Stop();
        return false;
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    mOutputBytes += text.size();
    return true;
}

void KCXMLTemplatizer::PrintNode(pugi::xml_writer& writer, pugi::xml_node node) {
    // How deep the element nests, counted no further than the indentation limit.
    int level = 0, deepest = 0;
    pugi::xml_node current = node;
    // The walk goes down through first children and climbs back to the next sibling, tracking the
    // level. It ends on returning to node or once deepest passes the limit, so a very deep element
    // is not walked in full. For example, a child holding a child gives deepest 2.
    while (deepest <= kMaxIndentedDepth) {
        if (current.first_child()) {
            current = current.first_child();
            if (++level > deepest) deepest = level;
            continue;
        }
        while (current != node && !current.next_sibling()) {
            current = current.parent();
            --level;
        }
        if (current == node) break;
        current = current.next_sibling();
    }
    // An initial depth of 0 starts the indentation at the printed node, wherever it sits in the
    // document.
    node.print(writer, deepest <= kMaxIndentedDepth ? " " : "", pugi::format_indent, pugi::encoding_auto, 0);
}

void KCXMLTemplatizer::WriteEndTag(std::ostream& out, pugi::xml_node node) const {
    out << "</" << node.name() << ">\n";
}

// depth counts the levels of plain tags still to come. With 2, the root's children and
// grandchildren are written as tags, and the great-grandchildren go to ProcessNode.
void KCXMLTemplatizer::WriteNode(std::ostream& out, pugi::xml_node node, int depth, int tagNesting) {
    if (depth == 0) {
        ProcessNode(out, node);
        return;
    }
    if (node.type() != pugi::node_element) {
        // Text, comments and the like above the template depth have no tag of their own:
        // they are printed as they are, so the text stays well-formed.
        if (mStopped) return;
        // mWriter is shared scratch space, so it is cleared before every print.
        mWriter.result.clear();
        PrintNode(mWriter, node);
        Emit(out, mWriter.result);
        return;
    }
    // An element over the limit is left out with its whole subtree, while its ancestors' tags are
    // still written.
    if (tagNesting > kMaxTagNesting) {
        SetResolveError(eXMLTreeNotValid);
        return;
    }
    // If the start tag does not fit, the resolution has stopped, and neither the children nor the
    // end tag are written.
    if (!WriteStartTag(out, node)) return;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        WriteNode(out, child, depth - 1, tagNesting + 1);
    WriteEndTag(out, node);
}

// Directives act in document order. An Instance therefore finds only templates whose Template
// element came before it, in this or an earlier resolution, and one naming an unknown template
// writes nothing.
void KCXMLTemplatizer::ProcessNode(std::ostream& out, pugi::xml_node node) {
    if (IsNamed(node, "AccumVar")) {
        // The variable's name is the element's text and its value the init attribute. A later
        // declaration of the same name replaces the value.
        mScopes[0][Name(node.text().get())] = node.attribute("init").as_string("0");
    } else if (IsNamed(node, "ConfigVar")) {
        mScopes[1][Name(node.text().get())] = node.attribute("init").as_string("");
    } else if (IsNamed(node, "Template")) {
        // Only the node is kept; the template body is written when an instance expands it.
        mTemplates.emplace(Name(node.attribute("Name").value()), node);  // the first definition stays
    } else if (IsNamed(node, "Instance")) {
        // Instances at template level start at nesting 0; the nesting grows only through instances
        // reached from template bodies.
        ExpandInstance(out, node, 0);
    } else if (IsNamed(node, "InstanceArray")) {
        ExpandInstanceArray(out, node, 0);
    } else if (!mStopped) {
        mWriter.result.clear();
        PrintNode(mWriter, node);
        Emit(out, mWriter.result);
    }
}

// Every attribute becomes a variable, Template, ArraySize and ArrayVar included, so a template
// body can reference them.
KCXMLTemplatizer::Scope KCXMLTemplatizer::MakeScope(pugi::xml_node element) {
    Scope scope;
    for (const pugi::xml_attribute attribute : element.attributes())
        scope[Name(attribute.name())] = attribute.value();  // a repeated name keeps the last value
    return scope;
}

// mExpansions keeps growing after the limit, so every later call fails as well.
bool KCXMLTemplatizer::TakeExpansion() {
    if (mStopped) return false;  // reported when it stopped
    if (++mExpansions <= kMaxExpansions) return true;
    SetResolveError(eXMLTreeNotValid);
    return false;
}

void KCXMLTemplatizer::Stop() {
    mStopped = true;
    SetResolveError(eXMLTreeNotValid);
}

// Only the first error is kept; later ones are dropped.
void KCXMLTemplatizer::SetResolveError(int error) {
    if (mResolveError == eNoErr) mResolveError = error;
}

void KCXMLTemplatizer::ExpandInstance(std::ostream& out, pugi::xml_node instance, int nesting) {
    if (nesting >= kMaxInstanceNesting) {
        SetResolveError(eXMLTreeNotValid);  // a template that instantiates itself
        return;
    }
    // The expansion is counted before the template is looked up, so an instance of a missing
    // template still uses one.
    if (!TakeExpansion()) return;
    // The instance's attributes are the innermost scope for the whole body, nested instances
    // included, and are removed again afterwards.
    mScopes.push_back(MakeScope(instance));
    const auto found = mTemplates.find(Name(instance.attribute("Template").value()));
    if (found != mTemplates.end()) {
        const pugi::xml_node templateElement = found->second;
        for (pugi::xml_node child = templateElement.first_child(); child; child = child.next_sibling()) {
            // Only Instance children are expanded again. Every other child, InstanceArray
            // included, is printed with its references substituted.
            if (IsNamed(child, "Instance"))
                ExpandInstance(out, child, nesting + 1);
            else
                PrintSubstituted(out, child, mWriteCreatorTemplates ? templateElement : pugi::xml_node());
        }
    }
    mScopes.pop_back();
}

void KCXMLTemplatizer::ExpandInstanceArray(std::ostream& out, pugi::xml_node array, int nesting) {
    if (nesting >= kMaxInstanceNesting) {
        SetResolveError(eXMLTreeNotValid);
        return;
    }
    mScopes.push_back(MakeScope(array));
    const size_t own = mScopes.size() - 1;  // the vector may grow while children expand
    const auto sizeEntry = mScopes[own].find(Name("ArraySize"));
    // Without ArraySize the count is 0 and the loops write nothing; text that does not start with
    // a number also gives 0.
    const long count = sizeEntry == mScopes[own].end() ? 0 : std::atol(sizeEntry->second.c_str());
    const auto varEntry = mScopes[own].find(Name("ArrayVar"));
    const Name indexVar = varEntry == mScopes[own].end() ? Name() : varEntry->second;

    // The start index is resolved through all scopes, the array's own first, with "0" as default.
    // For example, ArrayVar="i" with i="5" in an enclosing instance and ArraySize 3 gives indices
    // 5, 6 and 7.
    const Name startText = Resolve(indexVar, Name("0"), 0);
    mScopes[own][indexVar] = startText;
    const long long start = std::atoi(startText.c_str());

    const auto found = mTemplates.find(Name(array.attribute("Template").value()));
    if (found != mTemplates.end()) {
        bool stop = false;
        // Template children form the outer loop. Each child is written count times before the
        // next, so children A and B with ArraySize 2 give A0, A1, B0, B1, and each repetition
        // takes one expansion.
        for (pugi::xml_node child = found->second.first_child(); child && !stop; child = child.next_sibling()) {
            for (long i = 0; i < count; ++i) {
                if (!TakeExpansion()) {
                    stop = true;
                    break;
                }
                Name index;
                index << (start + i);
                mScopes[own][indexVar] = index;
                if (IsNamed(child, "Instance"))
                    ExpandInstance(out, child, nesting + 1);
                else if (IsNamed(child, "InstanceArray"))
                    ExpandInstanceArray(out, child, nesting + 1);
                else
                    PrintSubstituted(out, child, pugi::xml_node());
            }
        }
    }
    mScopes.pop_back();
}

void KCXMLTemplatizer::PrintSubstituted(std::ostream& out, pugi::xml_node node, pugi::xml_node creatorTemplate) {
    if (mStopped) return;
    mWriter.result.clear();
    PrintNode(mWriter, node);
    mResult.clear();
    // Resetting the count per printed element makes kMaxResolutions bound one element, not the
    // whole resolution.
    mResolutions = 0;
    // Escaping is requested only at this top level. Values substituted inside values are appended
    // raw and escaped once on their way back here.
    Substitute(mWriter.result, mResult, true, 0);
    if (!Emit(out, mResult)) return;
    // The creator record follows the substituted element, is named by the value of the template
    // element's first attribute, and is written only when the element itself fit.
    if (creatorTemplate) {
        std::string record = "<creator_template Name=\"";
        AppendEscaped(record, creatorTemplate.first_attribute().value());
        record += "\">\n";
        // The printed text of the element before substitution.
        record += mWriter.result;
        record += "</creator_template>\n";
        Emit(out, record);
    }
}

void KCXMLTemplatizer::Substitute(const std::string& text, std::string& output, bool escape, int nesting) {
    const boost::regex& pattern = ReferencePattern();
    const char* const end = text.data() + text.size();
    const char* p = text.data();
    while (p < end) {
        if (mStopped) {  // the rest is not resolved (and the element not written)
            output.append(p, static_cast<size_t>(end - p));
            return;
        }
        if (*p != '$') {
            // Copied up to the next '$' in one piece.
            const void* dollar = std::memchr(p, '$', static_cast<size_t>(end - p));
            const char* stop = dollar ? static_cast<const char*>(dollar) : end;
            output.append(p, static_cast<size_t>(stop - p));
            p = stop;
            continue;
        }
        boost::cmatch match;
        // match_continuous anchors the match at p, so a '$' that does not start a reference is
        // copied as one character and the scan moves on.
        if (!boost::regex_search(p, end, match, pattern, boost::match_continuous)) {
            output += *p++;
            continue;
        }
        const Name name(match[1].str().c_str());
        // Without a default, the whole reference text serves as the default, so an undefined
        // $(NAME) is written back unchanged.
        const Name defaultValue(match[3].matched ? match[3].str().c_str() : match[0].str().c_str());
        const Name resolved = Resolve(name, defaultValue, nesting + 1);
        if (escape)
            AppendEscaped(output, std::string_view(resolved));
        else
            output.append(resolved.c_str(), resolved.size());
        p += match.length(0);
        // An empty value takes a separator ('_' or ' ') with it: the one before it when the
        // reference ends the text or an attribute value, else a like one after it.
        if (resolved.empty() && !output.empty() && (output.back() == '_' || output.back() == ' ')) {
            // For example, "a_$(V)" with V empty becomes "a", and "a_$(V)_b" becomes "a_b".
            if (p == end || *p == '"')
                output.pop_back();
            else if (*p == output.back())
                ++p;
        }
    }
}

KCXMLTemplatizer::Name KCXMLTemplatizer::Resolve(const Name& name, const Name& defaultValue, int nesting) {
    // The resolution-wide limit stops all further work. The per-element limit below only records
    // the error and returns the default, so later elements are still resolved.
    if (++mTotalResolutions > kMaxTotalResolutions) {
        Stop();
        return defaultValue;
    }
    if (nesting > kMaxReferenceNesting || ++mResolutions > kMaxResolutions) {
        SetResolveError(eXMLTreeNotValid);  // a value that refers back to itself
        return defaultValue;
    }
    // A name declared by AccumVar sums the integer values of every scope holding it. For example,
    // init 2 plus an enclosing instance attribute of 3 gives 5. Non-numeric values add 0, and the
    // default is not used.
    if (!mScopes.empty() && mScopes[0].count(name) != 0) {
        long long sum = 0;
        for (const Scope& scope : mScopes) {
            const auto entry = scope.find(name);
            if (entry != scope.end()) sum += std::atoi(entry->second.c_str());
        }
        Name total;
        total << sum;
        return total;
    }
    Name value = defaultValue;
    bool defined = false;
    // Otherwise the innermost scope defining the name wins, searching from the newest instance
    // back to scopes 1 and 0.
    for (auto scope = mScopes.rbegin(); scope != mScopes.rend(); ++scope) {
        const auto entry = scope->find(name);
        if (entry != scope->end()) {
            value = entry->second;
            defined = true;
            break;
        }
    }
    // A defined value may itself hold references; a default never does (the pattern allows
    // none), and the text of an undefined reference stays as it is.
    if (defined && value.find('$') != KCFixedStringBase::npos) {
        std::string substituted;
        // The value is substituted one level deeper and unescaped, sharing the per-element count,
        // so a value that refers back to itself ends at kMaxReferenceNesting.
        Substitute(std::string(value.c_str(), value.size()), substituted, false, nesting);
        value = std::string_view(substituted);
    }
    return value;
}

}  // namespace PugiXML
KV_END_NAMESPACE
