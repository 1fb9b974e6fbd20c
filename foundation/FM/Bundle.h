// foundation/FM/Bundle.h: the bundle layout: recognising bundles, the folders inside a
// bundle, the module of a bundle and the bundle of a module.
//
// A bundle is a folder whose name has the extension "bundle" (any case) and which
// holds Contents/Win64/<base name>.dll (Win32 in 32-bit modules), Contents/Resources,
// Contents/PlugIns, and maybe Contents/Linux32 and Contents/Linux64.
//
// Errors:  int codes: -2008 for a path that is no (existing) bundle, -2007
//          (eBundleExecutableNotFound) for a bundle without its module file; the path
//          creation codes of PathRef.h (-4003 null bundle, -1032) pass through. On
//          failure an output path object is not touched.
// Threads: [any thread]; path objects one thread at a time.
// Owner:   the caller owns every reference handed out.
#pragma once
#include "foundation/FM/KCStPath.h"
#include "foundation/FM/PathRef.h"

KV_BEGIN_NAMESPACE
namespace FM {

/// The module folder inside a bundle: "Win" followed by the bits of a pointer.
int GetPathToBundleDLLFolder(KTPathType* bundle, KTPathType*& out);
int GetPathToBundleDLLFolder(const KCStPath& bundle, KCStPath& out);
int GetPathToBundleResourcesFolder(KTPathType* bundle, KTPathType*& out);  // Contents/Resources
int GetPathToBundleResourcesFolder(const KCStPath& bundle, KCStPath& out);
int GetPathToBundlePluginsFolder(KTPathType* bundle, KTPathType*& out);    // Contents/PlugIns
int GetPathToBundlePluginsFolder(const KCStPath& bundle, KCStPath& out);
int GetPathToBundleLinux32Folder(KTPathType* bundle, KTPathType*& out);    // Contents/Linux32
int GetPathToBundleLinux32Folder(const KCStPath& bundle, KCStPath& out);
int GetPathToBundleLinux64Folder(KTPathType* bundle, KTPathType*& out);    // Contents/Linux64
int GetPathToBundleLinux64Folder(const KCStPath& bundle, KCStPath& out);

/// GetPathToBundleMainExecutable: out = <bundle>\Contents\Win64\<base name>.dll. -2008
/// when bundle is no existing bundle; -2007 when that module is a shortcut or no file
/// (out then holds the path looked at).
int GetPathToBundleMainExecutable(const KCStPath& bundle, KCStPath& out);
/// GetPathToBundleGivenMainExecutable: out = the folder three levels above the module;
/// 0 when it has the bundle extension, else -2008. Nothing on disk is checked.
int GetPathToBundleGivenMainExecutable(const KCStPath& module, KCStPath& out);

/// The extension is "bundle", compared without regard to case on the first 15 bytes.
bool IsBundleExtension(const char* extension);
bool IsBundleAndOnlyBundleExtension(const char* extension);
bool IsBundlePath(KTPathType* path);
bool IsBundlePath(const KCStPath& path);
bool IsBundleAndOnlyBundlePath(const KCStPath& path);
/// A bundle path that is an existing folder (the path-object forms: and no shortcut).
bool IsExistingBundle(KTPathType* path);
bool IsExistingBundle(const KCStPath& path);
bool IsExistingBundleAndOnlyBundle(const KCStPath& path);

}  // namespace FM
KV_END_NAMESPACE
