// shell/resources/KCResConvertPugiXML.cpp: resources as pugixml documents.
#include "shell/resources/KCResConvertPugiXML.h"

#include <pugixml.hpp>

#include <new>

#include "foundation/KTErrCodes.h"
#include "foundation/PugiXML/KUXMLDocument.h"

KV_BEGIN_NAMESPACE

const std::shared_ptr<RM::KCResConvertObj>& GetResConvertPugiXML() {
    // The function-local static is built once, on the first call, and every caller gets the same
    // converter object.
    static const std::shared_ptr<RM::KCResConvertObj> sShared = std::make_shared<KCResConvertPugiXML>();
    return sShared;
}

namespace {
// Calling the getter from a namespace-scope initialiser builds the shared converter while the
// module's statics are set up, not on first use.
[[maybe_unused]] const bool sMadeAtLoad = (GetResConvertPugiXML(), true);
}  // namespace

int KCResConvertPugiXML::Convert(RM::KCResData& data) {
    auto* document = new (std::nothrow) pugi::xml_document;
    if (!document) return eMemNewFailed;
    // On a parse failure the new document is deleted at once and the data keep no object, so a
    // later Release has nothing of this call's to free.
    const int result = PugiXML::read_xml_from_mem_obj_inplace(data.mBytes, *document, 0);
    if (result != eNoErr) {
        delete document;
        return result;
    }
    data.mObject = document;
    // The size counts objects, one document, not bytes.
    data.mObjectSize = 1;
    data.mTypeName = "pugi::xml_document";
    return eNoErr;
}

int KCResConvertPugiXML::ConvertBack(RM::KCResData& data) {
    if (!data.mObject) return eMemNullPointer;
    PugiXML::write_xml_to_mem_obj(*static_cast<pugi::xml_document*>(data.mObject), data.mBytes, " ");
    data.mTypeName = "pugi::xml_document";
    return eNoErr;
}

int KCResConvertPugiXML::Release(RM::KCResData& data) {
    // The document goes before the bytes, because a document parsed in place keeps its text inside
    // those bytes.
    if (data.mObject) delete static_cast<pugi::xml_document*>(data.mObject);
    data.mBytes.DisposePtr();
    data.mObject = nullptr;
    data.mObjectSize = 0;
    RM::AppendReleasedMark(data);
    return eNoErr;
}

KV_END_NAMESPACE
