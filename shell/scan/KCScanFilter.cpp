// shell/scan/KCScanFilter.cpp: the scan filter, its XML form and its tests.
#include "shell/scan/KCScanFilter.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/KTErrCodes.h"
#include "foundation/PugiXML/KUPugiXMLHelpers.h"
#include "foundation/PugiXML/KUXMLDocument.h"
#include "shell/scan/ScanTrace.h"

KV_BEGIN_NAMESPACE
namespace KSC {

namespace {

constexpr int kIncompatibleVersion = -8018;  // a version outside the filter's bounds
constexpr int kNotAffiliated = -8019;        // no affiliation of the filter found
const KCFourCC kTestAffiliation("test");

std::string CodeText(KCFourCC code) { return code.ToFixedString().c_str(); }

std::string Description(const KCKorvelComponentInfo& record) {
    KCFixedString<63> desc;
    record.GetDescription(desc);
    return desc.c_str();
}

std::string PathText(const KCKorvelComponentInfo& record) {
    return record.pluginFilePath.GetNativePathString().c_str();
}

/// A code from four characters exactly, else '????'.
KCFourCC CodeOf(std::string_view text) {
    return text.size() == 4 ? KCFourCC(std::string(text).c_str()) : KCFourCC(0x3F3F3F3Fu);
}

void ReadVersion(pugi::xml_node parent, const char* name, KCVersion& version, const char* traceName) {
    const pugi::xml_node element = parent.child(name);
    if (!element) return;
    version = KCVersion(element.text().get());
    ScanTrace(1, std::string(traceName) + " = " + version.GetString(4).c_str());
}

void WriteCodes(pugi::xml_node node, const char* listName, const char* itemName, const std::vector<KCFourCC>& codes) {
    if (codes.empty()) return;
    pugi::xml_node list = node.append_child(listName);
    for (KCFourCC code : codes) list.append_child(itemName).text().set(code.ToFixedString().c_str());
}

}  // namespace

KCScanFilter::KCScanFilter() : PluginFolderHint("V15PluginFolder") {}

KCScanFilter::~KCScanFilter() = default;

void KCScanFilter::AddComponentType(KCFourCC type) {
    if (!HasComponentType(type)) m_vComponentType.push_back(type);
}

void KCScanFilter::AddSubComponent(KCFourCC subtype) { m_vSubcomponents.push_back(subtype); }

void KCScanFilter::AddAffiliation(KCFourCC affiliation) { m_vAffiliations.push_back(affiliation); }

bool KCScanFilter::HasComponentType(KCFourCC type) const {
    return std::find(m_vComponentType.begin(), m_vComponentType.end(), type) != m_vComponentType.end();
}

void KCScanFilter::RemoveComponentType(KCFourCC type) {
    auto it = std::find(m_vComponentType.begin(), m_vComponentType.end(), type);
    if (it != m_vComponentType.end()) m_vComponentType.erase(it);
}

void KCScanFilter::SetPluginFolderHint(const char* hint) {
    PluginFolderHint.clear();
    PluginFolderHint.append_with_limit(hint, 63);
}

void KCScanFilter::ReadFromXML(pugi::xml_node node) {
    const pugi::xml_node loadSpec = node.child("PluginLoadSpec");
    if (!loadSpec) return;
    ReadVersion(loadSpec.child("Version"), "Minimal", m_fMinAllowedInternalVersion, "m_fMinAllowedInternalVersion");
    ReadVersion(loadSpec.child("Version"), "Maximal", m_fMaxAllowedInternalVersion, "m_fMaxAllowedInternalVersion");
    ReadVersion(loadSpec.child("APIVersion"), "Minimal", m_fMinAllowedAPIVersion, "m_fMinAllowedAPIVersion");
    ReadVersion(loadSpec.child("APIVersion"), "Maximal", m_fMaxAllowedAPIVersion, "m_fMaxAllowedAPIVersion");
    for (pugi::xml_node thng : loadSpec.child("ThngList").children("Thng"))
        AddComponentType(PugiXML::ReadFromXML_KCFourCC(thng));
    for (pugi::xml_node sub : loadSpec.child("SubCompList").children("SubComp"))
        AddSubComponent(PugiXML::ReadFromXML_KCFourCC(sub));
    for (pugi::xml_node aff : loadSpec.child("AffiliationList").children("Affiliation"))
        AddAffiliation(PugiXML::ReadFromXML_KCFourCC(aff));
    if (const pugi::xml_node hint = loadSpec.child("PluginFolderHint")) SetPluginFolderHint(hint.text().get());
    if (const pugi::xml_node depth = loadSpec.child("ScanDepth")) ScanDepth = depth.text().as_int();
    if (const pugi::xml_node check = loadSpec.child("CheckInternalVersions"))
        CheckInternalVersions = check.text().as_bool();
    if (const pugi::xml_node display = loadSpec.child("DisplayPluginsLocateDialog"))
        DisplayPluginsLocateDialog = display.text().as_bool();
    if (const pugi::xml_node branch = loadSpec.child("BranchName")) {
        BranchName.clear();
        BranchName.append_with_limit(branch.text().get(), 63);
    }
}

pugi::xml_node KCScanFilter::WriteToXML(pugi::xml_node node) const {
    if (!node) return node;
    pugi::xml_node version = node.append_child("Version");
    version.append_child("Minimal").text().set(m_fMinAllowedInternalVersion.GetString(4).c_str());
    version.append_child("Maximal").text().set(m_fMaxAllowedInternalVersion.GetString(4).c_str());
    pugi::xml_node api = node.append_child("APIVersion");
    api.append_child("Minimal").text().set(m_fMinAllowedAPIVersion.GetString(4).c_str());
    api.append_child("Maximal").text().set(m_fMaxAllowedAPIVersion.GetString(4).c_str());
    WriteCodes(node, "ThngList", "Thng", m_vComponentType);
    WriteCodes(node, "SubCompList", "SubComp", m_vSubcomponents);
    WriteCodes(node, "AffiliationList", "Affiliation", m_vAffiliations);
    if (!PluginFolderHint.empty()) node.append_child("PluginFolderHint").text().set(PluginFolderHint.c_str());
    node.append_child("ScanDepth").text().set(std::to_string(ScanDepth).c_str());
    node.append_child("DisplayPluginsLocateDialog").text().set(DisplayPluginsLocateDialog ? "true" : "false");
    return node;
}

int KCScanFilter::LoadFromResource(RM::KTResContainerRef container, uint16_t id) {
    pugi::xml_node root;
    RM::SResRef* ref = nullptr;
    const int result =
        RM::GetResourceAsXML(container, KCResKey(KCFixedString<31>("ScanFilter"), static_cast<short>(id)), root, &ref);
    if (result != eNoErr) return result;
    ReadFromXML(root);
    RM::ReleaseResRef(&ref);
    return eNoErr;
}

int KCScanFilter::LoadFromFile(const FM::KCStPath& path) {
    pugi::xml_document document;
    const int result = PugiXML::read_xml_from_file(path, document);
    if (const pugi::xml_node root = document.document_element()) ReadFromXML(root);
    return result;
}

bool KCScanFilter::IsAllowed(const KCKorvelComponentInfo& record, uint32_t& rejectMask) const {
    const std::string desc = Description(record);
    const bool trace = IsScanTraceOn(3);
    bool typeFound = false;
    for (KCFourCC type : m_vComponentType) {
        const bool match = type == record.componentType;
        if (trace) ScanTraceLine(desc + (match ? " is " : " is not ") + "of type " + CodeText(type));
        if (match) {
            typeFound = true;
            break;
        }
    }
    if (trace) ScanTraceLine(desc + (typeFound ? " was " : " was not ") + "found in m_vComponentType list");
    if (!typeFound) {
        rejectMask |= 1u << 13;  // no compatible hardware
        return false;
    }
    if (m_vSubcomponents.empty()) return true;
    bool subFound = false;
    for (KCFourCC sub : m_vSubcomponents) {
        const bool match = sub == record.componentSubType;
        if (trace) ScanTraceLine(desc + (match ? " has " : " has not ") + "subcomponent " + CodeText(sub));
        if (match) {
            subFound = true;
            break;
        }
    }
    if (trace)
        ScanTraceLine(desc + (subFound ? " was " : " was not ") +
                      "found in m_vComponentType and m_vSubcomponents lists");
    if (!subFound) {
        rejectMask |= 1u << 14;  // no compatible subcomponent
        return false;
    }
    return true;
}

int KCScanFilter::IsCompatibleVersion(const KCKorvelComponentInfo& record) const {
    const auto v = [](const KCVersion& version) { return std::string(version.GetString(4).c_str()); };
    if (!(m_fMinAllowedInternalVersion <= record.pluginInternalVersion)) {
        ScanTrace(1, Description(record) + " internal version (" + v(record.pluginInternalVersion) +
                         ") < MinAllowedInternalVersion (" + v(m_fMinAllowedInternalVersion) + ")");
        return kIncompatibleVersion;
    }
    if (!(record.pluginInternalVersion <= m_fMaxAllowedInternalVersion)) {
        ScanTrace(1, Description(record) + " internal version (" + v(record.pluginInternalVersion) +
                         ") > MaxAllowedInternalVersion (" + v(m_fMaxAllowedInternalVersion) + ")");
        return kIncompatibleVersion;
    }
    return CheckAPIVersion(record);
}

int KCScanFilter::CheckAPIVersion(const KCKorvelComponentInfo& record) const {
    const auto v = [](const KCVersion& version) { return std::string(version.GetString(4).c_str()); };
    if (!(m_fMinAllowedAPIVersion <= record.pluginAPIVersion)) {
        ScanTrace(1, Description(record) + " API version (" + v(record.pluginAPIVersion) +
                         ") < MinAllowedAPIVersion (" + v(m_fMinAllowedAPIVersion) + ")");
        return kIncompatibleVersion;
    }
    if (!(record.pluginAPIVersion <= m_fMaxAllowedAPIVersion)) {
        ScanTrace(1, Description(record) + " API version (" + v(record.pluginAPIVersion) +
                         ") > MaxAllowedAPIVersion (" + v(m_fMaxAllowedAPIVersion) + ")");
        return kIncompatibleVersion;
    }
    return eNoErr;
}

int KCScanFilter::ReadAffiliationsResource(RM::KCResContainerUser& user, std::vector<KCFourCC>& codes) const {
    RM::KCStRes resource(user, KCResKey(KCFixedString<31>("Affiliations"), static_cast<short>(1)));
    const int result = resource.GetError();
    if (!resource.IsValid() || result != eNoErr) return result;
    const char* bytes = static_cast<const char*>(resource.GetData());
    const size_t size = static_cast<size_t>(resource.GetSize());
    size_t length = 0;
    while (bytes != nullptr && length < size && length < 255 && bytes[length] != '\0') ++length;
    const std::string text(bytes ? bytes : "", length);
    ScanTrace(2, "affiliation string: " + text);
    size_t pos = 0;
    while (true) {
        while (pos < text.size() && text[pos] == ',') ++pos;
        if (pos >= text.size()) break;
        codes.push_back(CodeOf(std::string_view(text).substr(pos, 4)));
        pos += 4;
    }
    return result;
}

int KCScanFilter::IsPluginAffiliated(RM::KCResContainerUser& user, KCKorvelComponentInfo& bundleRecord) const {
    std::vector<KCFourCC> listed;
    const int read = ReadAffiliationsResource(user, listed);
    if (read == eNoErr) {
        ScanTrace(2, "Resource Affiliations #1 was found in " + PathText(bundleRecord));
        for (KCFourCC wanted : m_vAffiliations) {
            if (wanted == kTestAffiliation) {
                // A resource that names no code gives nothing to test with: the next
                // code of the filter decides.
                if (listed.empty()) continue;
                bundleRecord.componentAffiliation = listed.front();
                ScanTrace(1, "returning test affiliation: " + CodeText(listed.front()));
                return eNoErr;
            }
            if (std::find(listed.begin(), listed.end(), wanted) != listed.end()) {
                bundleRecord.componentAffiliation = wanted;
                ScanTrace(1, "returning affiliation: " + CodeText(wanted));
                return eNoErr;
            }
        }
    } else {
        ScanTrace(1, "Resource Affiliations #1 was not found in " + PathText(bundleRecord));
    }
    ScanTrace(1, "Looking for individual affilation resources in " + PathText(bundleRecord));
    return FindIndividualAffiliationImpl(user, bundleRecord, 2);
}

int KCScanFilter::FindIndividualAffiliation(RM::KCResContainerUser& user, KCKorvelComponentInfo& record) const {
    return FindIndividualAffiliationImpl(user, record, 1);
}

int KCScanFilter::FindIndividualAffiliationImpl(RM::KCResContainerUser& user, KCKorvelComponentInfo& record,
                                                uint32_t foundLineLevel) const {
    for (KCFourCC wanted : m_vAffiliations) {
        const KCFixedString<4> name = wanted.ToFixedString();
        const bool found = !name.empty() &&
                           RM::HasResource(user.GetUserContainerHandle(),
                                           KCResKey(KCFixedString<31>(name.c_str()), static_cast<short>(1)));
        ScanTrace(foundLineLevel, std::string("Affiliation ") + name.c_str() + (found ? " was " : " was not ") +
                                      "found in " + PathText(record));
        if (found) {
            record.componentAffiliation = CodeOf(name.c_str());
            ScanTrace(1, "returning affiliation: " + CodeText(record.componentAffiliation));
            return eNoErr;
        }
    }
    return kNotAffiliated;
}

}  // namespace KSC
KV_END_NAMESPACE
