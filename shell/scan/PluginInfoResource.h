// shell/scan/PluginInfoResource.h: the scanner's readers of a bundle's plug-in
// information resource ("InfoXML" 1000): versions, vendor, base names and single texts.
//
// The document has one root element of any name; the elements read are direct children of
// it ("Versions" / "APIVersion" is the "APIVersion" child of the root's "Versions" child),
// the first of each name.
//
// Errors:  every reader returns 0, or the loading code of the resource (-3000 when it is
//          missing, the XML reader's code when it does not parse), or a code of its own
//          (named below); on a loading failure nothing is filled. Nothing throws.
// Threads: one thread at a time per container user (it is not locked).
// Owner:   the document stays referenced by the container user until the user ends.
#pragma once
#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "foundation/RM/KCResKey.h"
#include "shell/resources/KCStResContainer.h"
#include "shell/scan/KCKorvelComponentInfo.h"

KV_BEGIN_NAMESPACE

/// GetPluginVersions: "Versions" / "APIVersion", "InternalVersion" and
/// "PluginExternalVersion" into the record's pluginAPIVersion, pluginInternalVersion and
/// pluginExternalVersion (as version texts; an empty text gives 0.0.0.0), then the root's
/// "VendorName" (optional, cut at 63) into vendorName. -6004 (eXMLElementMissing) for the
/// first missing version element; the versions read before it stay in the record.
int GetPluginVersions(RM::KCResContainerUser& user, const KCResKey& key, KCKorvelComponentInfo& record);
/// GetPluginVersionsFromCompanyInfo: the same, with the vendor from "CompanyInfo" /
/// "VendorName".
int GetPluginVersionsFromCompanyInfo(RM::KCResContainerUser& user, const KCResKey& key,
                                     KCKorvelComponentInfo& record);
/// GetPluginBaseNames: baseName := "TandrelsBaseName", artistDlls := "ArtistDlls" (each
/// empty when absent), and libraryName := the first "DynamicPluginLibName" whose "OS" is
/// exactly "Win" (unchanged when there is none).
int GetPluginBaseNames(RM::KCResContainerUser& user, const KCResKey& key, KCFixedStringBase& artistDlls,
                       KCFixedStringBase& baseName, KCFixedStringBase& libraryName);
/// GetInfoXMLElementText: the text of the root's child called name, cut at 127
/// characters, replaces text; without such a child text is left as it was.
int GetInfoXMLElementText(RM::KCResContainerUser& user, const KCResKey& key, const char* name,
                          KCFixedStringBase& text);

KV_END_NAMESPACE
