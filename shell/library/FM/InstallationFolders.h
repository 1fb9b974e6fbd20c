// shell/library/FM/InstallationFolders.h: the maker's installation folders, found in the
// registry by folder-indicator name.
#pragma once
#include "foundation/FM/KCStPath.h"

KV_BEGIN_NAMESPACE
namespace FM {

/// GetPathFromIndicator: the folder that the maker's installers recorded under
/// HKEY_LOCAL_MACHINE\SOFTWARE\Korvel for a folder indicator ("MainPluginFolder" reads
/// the value "Location"). The indicator (cut at 63 characters, null as "") must match a
/// name of the build's table exactly. The registry views are tried in the order: the
/// process's default view, the 32-bit view, the 64-bit view; the first plain-string
/// value (REG_SZ, under 260 bytes with its zero) that is not empty wins. The text is
/// used as it stands (no environment variables expanded) and normalised into a path.
/// Errors:  -7 (eSomeThingNotInitailzed) for an unknown indicator; -1 (eGenericErr) when
///          the last view tried gave no value (key or value missing, not REG_SZ, too
///          long); -4003 (eMemNullPointer) for a text under 4 characters (an empty value
///          in every view included); else the path's own code. path is assigned only on
///          success.
/// Threads: [any thread]; nothing is kept.
int GetPathFromIndicator(const char* indicator, KCStPath& path);

}  // namespace FM
KV_END_NAMESPACE
