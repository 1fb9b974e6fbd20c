// shell/resources/KCResConvertPugiXML.h: the converter of resources into pugixml
// documents ('XMLP') and its shared instance.
#pragma once
#include <memory>

#include "foundation/RM/KCResKey.h"

KV_BEGIN_NAMESPACE

/// KCResConvertPugiXML ('XMLP'): the object is a pugixml document parsed in place from
/// the bytes, which therefore stay with the data as long as the document does.
/// Errors:  Convert returns the XML reader's result (a positive pugixml parse status)
///          for bytes that do not parse; the data are then unchanged.
/// Threads: [any thread]; the shared instance keeps no state.
/// Owner:   the document belongs to the data: Release destroys it, then frees the bytes.
class KCResConvertPugiXML : public RM::KCResConvertObj {
public:
    KCResConvertPugiXML() : RM::KCResConvertObj(KCFourCC("XMLP"), nullptr) {}
    /// Object = a new document parsed in place from the bytes, size 1, type
    /// "pugi::xml_document"; 0 or the reader's result.
    int Convert(RM::KCResData& data) override;
    /// The document written into the bytes (indent one blank); type "pugi::xml_document";
    /// 0, or -4003 when there is no document.
    int ConvertBack(RM::KCResData& data) override;
    /// Destroys a document that is there, frees the bytes; object null, size 0,
    /// ":Released"; 0.
    int Release(RM::KCResData& data) override;
};

/// GetResConvertPugiXML: the module's shared 'XMLP' converter, made when it loads.
const std::shared_ptr<RM::KCResConvertObj>& GetResConvertPugiXML();

KV_END_NAMESPACE
