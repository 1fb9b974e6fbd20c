// shell/binding/CKorvelInfo.cpp: the loader's plug-in information record.
#include "shell/binding/CKorvelInfo.h"

#include <string>

#include <pugixml.hpp>

#include "foundation/KTErrCodes.h"
#include "foundation/PugiXML/KCPXMLSerializer.h"
#include "platform/Text.h"
#include "platform/WinPath.h"
#include "shell/resources/KCResConvertXMLFilters.h"
#include "shell/scan/ScanTrace.h"

KV_BEGIN_NAMESPACE

namespace {

/// A name that can follow a folder: no drive, network root or leading separator (the path
/// functions would append such a name as text and make a wrong path of it).
bool IsRelativeName(const char* name) {
    std::u16string wide;
    if (!kvplat::Utf8ToUtf16(name, wide, kvplat::InvalidInput::Replace)) return false;
    return kvplat::WinPath(wide).RootPath().empty();
}

}  // namespace

CKorvelInfo::CKorvelInfo(RM::KTResContainerRef* containerVariable)
    : KUValidatable(eNoErr), RM::KCResContainerUser(containerVariable) {}

CKorvelInfo::~CKorvelInfo() = default;

int CKorvelInfo::ReadFromResource(const KCFixedString<31>& type, int16_t id) {
    pugi::xml_document document;
    int result = ReadXMLResource(KCResKey(type, id), document);
    if (result == eNoErr) {
        const pugi::xml_node root = document.document_element();
        FilterXMLTreeByAttribute(root, XMLAttributeFilter{KCFixedString<63>("OS"), KCFixedString<127>("Win")});
        FilterXMLTreeByAttribute(root, XMLAttributeFilter{KCFixedString<63>("arch"), KCFixedString<127>("64")});
        ReadFromXML(root);
    }
    SetError(result);
    return result;
}

bool CKorvelInfo::IsValidSelf() const {
    if (!(APIVersion > 0.0) || !(InternalVersion > 0.0) || DynamicPluginLibName.empty()) return false;
    for (const auto& text : CompanyInfo)
        if (text.empty()) return false;
    return true;
}

void CKorvelInfo::SerializeXML(XML::KCXMLSerializerBase& serializer) {
    serializer.element_name("Versions", 0).level_down();
    serializer.element_name("APIVersion", 0).element_content(APIVersion);
    serializer.element_name("InternalVersion", 0).element_content(InternalVersion);
    serializer.level_up();
    serializer.element_end();
    serializer.element_name("DynamicPluginLibName", 0).element_content(DynamicPluginLibName);
    serializer.element_name("DynamicPluginLibRelativeLevel", 0).element_content(DynamicPluginLibRelativeLevel);
    XML::KCFixedArrayXMLSerializer<KCFixedString<255>> strings("string", 4, &CompanyInfoCount, CompanyInfo);
    serializer.element_name("CompanyInfo", 0).element_content(strings);
}

int CKorvelInfo::GetDLLPath(RM::KTResContainerRef container, FM::KCStPath& path) {
    CKorvelInfo info(&container);
    info.ReadFromResource(KCFixedString<31>("InfoXML"), 1000);
    if (!info.IsValidSelf() || info.GetError() != eNoErr) return info.GetError();

    FM::KCStPath formed;
    if (RM::GetResContainerPath(container, formed) == eNoErr && formed.IsValid() &&
        IsRelativeName(info.DynamicPluginLibName.c_str())) {
        // Each step up removes one folder. Above the root of a drive no path remains, and
        // at the share of a network path a step changes nothing: a level far above the
        // bundle's depth ends there instead of repeating the step.
        for (uint32_t level = 0; level < info.DynamicPluginLibRelativeLevel && formed.IsValid(); ++level) {
            const std::string before(formed.GetPathString().c_str());
            formed.AppendUpLevels(1);
            if (formed.IsValid() && before == formed.GetPathString().c_str()) break;
        }
        if (formed.IsValid()) formed.Append(info.DynamicPluginLibName.c_str());
    } else {
        formed.Clear();
    }
    if (!formed.IsValid()) {
        FM::KCStPath containerPath;
        (void)RM::GetResContainerPath(container, containerPath);
        ScanTrace(1, std::string("Path to DynamicPluginLibName \"") + info.DynamicPluginLibName.c_str() +
                         "\" cannot be formed from " + containerPath.GetNativePathString().c_str() + " and level " +
                         std::to_string(info.DynamicPluginLibRelativeLevel));
        path.Clear();
        return info.GetError();
    }
    path = formed;
    return info.GetError();
}

KV_END_NAMESPACE
