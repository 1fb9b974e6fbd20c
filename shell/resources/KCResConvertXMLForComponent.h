// shell/resources/KCResConvertXMLForComponent.h: the converters that reduce an XML resource
// to one plug-in component ('XMLP') and, in addition, resolve its templates ('XMLT').
//
// Both are made per request with the component's description and handed in with a key
// copy whose variant names the component. The resource manager parses the untagged
// resource once (Convert) and derives each component's document from it (ConvertBack),
// so every component gets its own cached document.
#pragma once
#include <memory>

#include "foundation/KCFixedString.h"
#include "foundation/RM/KCResKey.h"
#include "shell/resources/KCResConvertPugiXML.h"
#include "shell/scan/KCKorvelComponentInfo.h"

KV_BEGIN_NAMESPACE

/// KCResConvertPugiXMLFilterByComponentInfo ('XMLP'): Convert and Release as the XML
/// converter; ConvertBack derives a new document reduced to the component (elements whose
/// "SubComp", "Comp" and "Affiliation" match it and whose "OS" holds "Win").
/// Errors:  Convert returns the reader's result for bytes that do not parse. ConvertBack
///          returns eMemNullPointer (-4003) when the data hold no document.
/// Threads: one request's converter is used under its container's lock (RM:: functions).
/// Owner:   shared by the key copies and references made with it. The context is the
///          component's address as the caller gave it; the three codes are copied when the
///          converter is made, so a later ConvertBack never reads the caller's description.
class KCResConvertPugiXMLFilterByComponentInfo : public KCResConvertPugiXML {
public:
    explicit KCResConvertPugiXMLFilterByComponentInfo(const KCKorvelComponentInfo* component);
    /// With data that hold the untagged document (type name still empty): a new document,
    /// a reduced copy of it; the source stays untouched. With data that already hold a
    /// document of this converter (a container being saved): its text into the bytes.
    int ConvertBack(RM::KCResData& data) override;

    const KCKorvelComponentInfo& GetComponent() const { return mComponent; }

protected:
    KCKorvelComponentInfo mComponent;
};

/// KCResConvertXMLFilterByComponentInfoAfterResolvingTemplates ('XMLT'): as the component
/// filter, then double-size GUIs halved, templates resolved (to the template depth), and
/// the elements whose "IsUsed" does not read true dropped.
/// Errors:  ConvertBack records its first failure for GetLastError(): the templatizer's
///          error (eXMLTreeNotValid, -6002: instances or variable references that refer
///          back to themselves), or the reader's result (a positive pugixml status) when the
///          resolved text does not parse; the data's object is then null.
/// Threads, Owner: as the component filter.
class KCResConvertXMLFilterByComponentInfoAfterResolvingTemplates : public KCResConvertPugiXMLFilterByComponentInfo {
public:
    KCResConvertXMLFilterByComponentInfoAfterResolvingTemplates(const KCKorvelComponentInfo* component,
                                                                int templateDepth);
    int ConvertBack(RM::KCResData& data) override;
    /// Destroys the document only when the object is not null and the type name reads
    /// exactly "pugi::xml_document", so a second Release frees nothing twice.
    int Release(RM::KCResData& data) override;

    int GetTemplateDepth() const { return mTemplateDepth; }
    /// The first failure of a ConvertBack of this converter; eNoErr when none.
    int GetLastError() const { return mLastError; }

private:
    int mTemplateDepth;
    int mLastError = 0;
};

KV_END_NAMESPACE
