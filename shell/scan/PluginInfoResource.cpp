// shell/scan/PluginInfoResource.cpp: the scanner's readers of "InfoXML" 1000.
#include "shell/scan/PluginInfoResource.h"

#include <pugixml.hpp>

#include "foundation/KTErrCodes.h"
#include "foundation/KCVersion.h"

KV_BEGIN_NAMESPACE

namespace {

/// The three versions, in the order they are read; -6004 at the first that is missing.
int ReadVersions(pugi::xml_node root, KCKorvelComponentInfo& record) {
    // Without a "Versions" child this is an empty node, each child lookup below is empty as well,
    // and the first field reports -6004.
    const pugi::xml_node versions = root.child("Versions");
    struct Field {
        const char* name;
        KCVersion* version;
    } fields[] = {{"APIVersion", &record.pluginAPIVersion},
                  {"InternalVersion", &record.pluginInternalVersion},
                  {"PluginExternalVersion", &record.pluginExternalVersion}};
    // Fields are filled in table order, so a missing "InternalVersion" leaves pluginAPIVersion
    // already assigned and the external version untouched.
    for (const Field& f : fields) {
        const pugi::xml_node element = versions.child(f.name);
        if (!element) return eXMLElementMissing;
        *f.version = KCVersion(element.text().get());
    }
    return eNoErr;
}

// Clears the target before appending so the new text replaces the old instead of adding to it, and
// cuts it at limit. When the element is absent, pugixml's text() yields an empty text, so the
// target ends up empty.
void AssignText(KCFixedStringBase& target, const char* text, size_t limit) {
    target.clear();
    target.append_with_limit(text, limit);
}

}  // namespace

int GetPluginVersions(RM::KCResContainerUser& user, const KCResKey& key, KCKorvelComponentInfo& record) {
    pugi::xml_node root;
    // The load code is returned before the record is touched, so a resource that fails to load
    // changes nothing.
    if (const int result = user.GetXMLResource(key, root); result != eNoErr) return result;
    if (const int result = ReadVersions(root, record); result != eNoErr) return result;
    // The vendor is read only after all three versions succeed; without the element, vendorName
    // keeps its old text.
    if (const pugi::xml_node vendor = root.child("VendorName"))
        AssignText(record.vendorName, vendor.text().get(), 63);
    return eNoErr;
}

int GetPluginVersionsFromCompanyInfo(RM::KCResContainerUser& user, const KCResKey& key,
                                     KCKorvelComponentInfo& record) {
    pugi::xml_node root;
    if (const int result = user.GetXMLResource(key, root); result != eNoErr) return result;
    if (const int result = ReadVersions(root, record); result != eNoErr) return result;
    if (const pugi::xml_node vendor = root.child("CompanyInfo").child("VendorName"))
        AssignText(record.vendorName, vendor.text().get(), 63);
    return eNoErr;
}

int GetPluginBaseNames(RM::KCResContainerUser& user, const KCResKey& key, KCFixedStringBase& artistDlls,
                       KCFixedStringBase& baseName, KCFixedStringBase& libraryName) {
    pugi::xml_node root;
    if (const int result = user.GetXMLResource(key, root); result != eNoErr) return result;
    // Unlike libraryName, these two are cleared even when their element is absent.
    AssignText(baseName, root.child("TandrelsBaseName").text().get(), baseName.capacity());
    AssignText(artistDlls, root.child("ArtistDlls").text().get(), artistDlls.capacity());
    // Builds the XPath DynamicPluginLibName[@OS='Win'], which selects the root's first such child
    // in document order whose OS attribute equals that text exactly.
    KCFixedString<63> query("DynamicPluginLibName[@OS='");
    query.append("Win");
    query.append("']");
    pugi::xml_node library;
    // A query error from select_node is turned into "no match", so the function still returns 0
    // and libraryName is left as it was.
    try {
        library = root.select_node(query.c_str()).node();
    } catch (...) {
        library = pugi::xml_node();
    }
    if (library) AssignText(libraryName, library.text().get(), libraryName.capacity());
    return eNoErr;
}

int GetInfoXMLElementText(RM::KCResContainerUser& user, const KCResKey& key, const char* name,
                          KCFixedStringBase& text) {
    pugi::xml_node root;
    const int result = user.GetXMLResource(key, root);
    // A null name returns the load result (0 when it loaded) with text unchanged.
    if (result != eNoErr || name == nullptr) return result;
    if (const pugi::xml_node element = root.child(name)) AssignText(text, element.text().get(), 127);
    return result;
}

KV_END_NAMESPACE
