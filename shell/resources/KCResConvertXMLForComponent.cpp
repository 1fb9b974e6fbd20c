// shell/resources/KCResConvertXMLForComponent.cpp: XML resources reduced to one component,
// and reduced, halved and template-resolved.
#include "shell/resources/KCResConvertXMLForComponent.h"

#include <pugixml.hpp>

#include <cstring>
#include <new>

#include "foundation/KTErrCodes.h"
#include "foundation/PugiXML/KUXMLDocument.h"
#include "shell/library/KCFeatureFlagsScanner.h"
#include "shell/resources/KCResConvertXMLFilters.h"
#include "shell/resources/KCXMLTemplatizer.h"

KV_BEGIN_NAMESPACE

namespace {

// This name marks a document already made by these converters, which tells such data apart from an
// untagged source whose type name is still empty.
constexpr const char* kDocumentTypeName = "pugi::xml_document";

bool HoldsDocumentTypeName(const RM::KCResData& data) {
    return std::strcmp(data.mTypeName.c_str(), kDocumentTypeName) == 0;
}

}  // namespace

KCResConvertPugiXMLFilterByComponentInfo::KCResConvertPugiXMLFilterByComponentInfo(
    const KCKorvelComponentInfo* component)
    : mComponent(component ? *component : KCKorvelComponentInfo()) {
    // mContext keeps the caller's pointer as given, null included. mComponent holds a copy, or a
    // default description when the pointer is null.
    mContext = const_cast<KCKorvelComponentInfo*>(component);
}

int KCResConvertPugiXMLFilterByComponentInfo::ConvertBack(RM::KCResData& data) {
    if (!data.mObject) return eMemNullPointer;
    // Data that already hold this converter's document (a container being saved) need
    // their bytes, not another reduction.
    if (HoldsDocumentTypeName(data)) return KCResConvertPugiXML::ConvertBack(data);
    // The source still belongs to the untagged record that handed its object in. It is only copied
    // from, and it is not freed when data.mObject is replaced below.
    const auto* source = static_cast<const pugi::xml_document*>(data.mObject);
    auto* document = new (std::nothrow) pugi::xml_document;
    if (!document) return eMemNewFailed;
    // Only the document element is copied; other top-level nodes, such as a declaration, are not
    // carried over.
    document->append_copy(source->document_element());
    // The result of the filter pass, always 0, becomes the return value once the new document is
    // in the data.
    const int result = FilterXMLByComponentInfo(mComponent, document->document_element());
    data.mObject = document;
    data.mObjectSize = 1;
    data.mTypeName = kDocumentTypeName;
    return result;
}

KCResConvertXMLFilterByComponentInfoAfterResolvingTemplates::
    KCResConvertXMLFilterByComponentInfoAfterResolvingTemplates(const KCKorvelComponentInfo* component,
                                                                int templateDepth)
    : KCResConvertPugiXMLFilterByComponentInfo(component), mTemplateDepth(templateDepth) {
    mTypeCode = KCFourCC("XMLT");
}

int KCResConvertXMLFilterByComponentInfoAfterResolvingTemplates::ConvertBack(RM::KCResData& data) {
    if (!data.mObject) return eMemNullPointer;
    if (HoldsDocumentTypeName(data)) return KCResConvertPugiXML::ConvertBack(data);
    const auto* source = static_cast<const pugi::xml_document*>(data.mObject);

    // A stack-local working copy is filtered, halved and resolved, then dropped at return, so the
    // source is never changed.
    pugi::xml_document working;
    working.append_copy(source->document_element());
    const pugi::xml_node workingRoot = working.document_element();
    const int result = FilterXMLByComponentInfo(mComponent, workingRoot);
    // Halving runs before template resolution, so only geometry written in the resource itself is
    // halved, not geometry that resolved templates bring in.
    if (workingRoot.attribute("DoubleSizeGUI").as_bool()) ScaleDoubleSizeGUI(workingRoot);

    PugiXML::KCXMLTemplatizer templatizer(&working, IsFeatureFlagOn("DisplayControlTemplate", false));
    templatizer.SetTemplateDepth(mTemplateDepth);
    Utils::KCStMemObj text;
    // The resolved tree comes back as text and is parsed into a fresh document below.
    templatizer.ResolveToMemObj(text);

    auto* document = new (std::nothrow) pugi::xml_document;
    if (!document) return eMemNewFailed;
    const int parsed = PugiXML::read_xml_from_mem_obj(text, *document, 0);
    // The templatizer's error takes precedence over the parse result: a resolve error of -6002
    // with a clean parse still gives -6002.
    const int failure = templatizer.GetResolveError() != eNoErr ? templatizer.GetResolveError() : parsed;
    if (failure != eNoErr) {
        // A resolved text that is not whole, or does not parse, is no GUI description.
        delete document;
        data.mObject = nullptr;
        data.mObjectSize = 0;
        data.mTypeName = kDocumentTypeName;
        // Only the first failure is recorded, and later ConvertBack calls never overwrite it.
        if (mLastError == eNoErr) mLastError = failure;
        return failure;
    }
    // The usage filter runs after resolution, so it also sees "IsUsed" values that templates
    // produced. Values still holding '$' are kept unchanged.
    FilterXMLTreeByValueSet(document->document_element(), MakeUsageFilter());
    data.mObject = document;
    data.mObjectSize = 1;
    data.mTypeName = kDocumentTypeName;
    // As in the base converter, this is the component filter's result, 0.
    return result;
}

int KCResConvertXMLFilterByComponentInfoAfterResolvingTemplates::Release(RM::KCResData& data) {
    // An object whose type name is anything else, such as an untagged source's object, is not
    // deleted here, but its bytes are still disposed of.
    if (data.mObject && HoldsDocumentTypeName(data)) delete static_cast<pugi::xml_document*>(data.mObject);
    data.mBytes.DisposePtr();
    data.mObject = nullptr;
    data.mObjectSize = 0;
    RM::AppendReleasedMark(data);
    return eNoErr;
}

KV_END_NAMESPACE
