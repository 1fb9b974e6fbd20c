// foundation/FM/Bundle.cpp: the bundle layout.
#include "foundation/FM/Bundle.h"

KV_BEGIN_NAMESPACE
namespace FM {

namespace {

// The reference form into a temporary reference; on success the output takes it over.
[[nodiscard]] int IntoPath(int (*fn)(KTPathType*, KTPathType*&), const KCStPath& bundle, KCStPath& out) {
    // The result goes into a temporary reference first, so that on failure the caller's path
    // object is left as it was and the temporary is disposed here. On success, TakeOver hands its
    // ownership to out.
    KTPathType* ref = nullptr;
    int code = fn(bundle.GetPathRef(), ref);
    if (code == eNoErr)
        out.TakeOver(ref);
    else
        DisposePathRef(ref);
    return code;
}

}  // namespace

// Two steps build the folder reference. The first makes <bundle>/Contents. The second appends
// "Win" plus the pointer width in bits to that Contents reference.
int GetPathToBundleDLLFolder(KTPathType* bundle, KTPathType*& out) {
    KTPathType* folder = nullptr;
    if (int code = CreatePathRef(bundle, "Contents", folder))
        return code;
    KCFixedString<15> name("Win");
    // With 8-byte pointers this gives 8 * 8 = 64, so the name is "Win64". With 4-byte pointers it
    // gives 32, so the name is "Win32".
    name << static_cast<unsigned int>(sizeof(void*) * 8);
    if (int code = CreatePathRef(folder, name.c_str(), folder))
        return code;
    out = folder;
    return eNoErr;
}

int GetPathToBundleResourcesFolder(KTPathType* bundle, KTPathType*& out) {
    return CreatePathRef(bundle, "Contents/Resources", out);
}

int GetPathToBundlePluginsFolder(KTPathType* bundle, KTPathType*& out) {
    return CreatePathRef(bundle, "Contents/PlugIns", out);
}

int GetPathToBundleLinux32Folder(KTPathType* bundle, KTPathType*& out) {
    return CreatePathRef(bundle, "Contents/Linux32", out);
}

int GetPathToBundleLinux64Folder(KTPathType* bundle, KTPathType*& out) {
    return CreatePathRef(bundle, "Contents/Linux64", out);
}

int GetPathToBundleDLLFolder(const KCStPath& bundle, KCStPath& out) {
    return IntoPath(&GetPathToBundleDLLFolder, bundle, out);
}
int GetPathToBundleResourcesFolder(const KCStPath& bundle, KCStPath& out) {
    return IntoPath(&GetPathToBundleResourcesFolder, bundle, out);
}
int GetPathToBundlePluginsFolder(const KCStPath& bundle, KCStPath& out) {
    return IntoPath(&GetPathToBundlePluginsFolder, bundle, out);
}
int GetPathToBundleLinux32Folder(const KCStPath& bundle, KCStPath& out) {
    return IntoPath(&GetPathToBundleLinux32Folder, bundle, out);
}
int GetPathToBundleLinux64Folder(const KCStPath& bundle, KCStPath& out) {
    return IntoPath(&GetPathToBundleLinux64Folder, bundle, out);
}

int GetPathToBundleMainExecutable(const KCStPath& bundle, KCStPath& out) {
    // The bundle is checked before out is written, so a path that is no existing bundle leaves out
    // unchanged.
    if (!IsExistingBundle(bundle))
        return -2008;  // no bundle
    if (int code = GetPathToBundleDLLFolder(bundle, out))
        return code;
    // The module is named after the bundle's base name with ".dll" added, and it is looked for
    // inside the Win32 or Win64 folder resolved just above.
    KCFixedString<255> name(bundle.GetBase(), ".dll");
    out.Append(name.c_str());
    // A link carrying the module's name counts as missing, the same as a missing file. In both
    // cases out still holds the path that was looked at.
    if (IsFileSystemLink(out.GetPathRef()) || !IsFile(out.GetPathRef()))
        return eBundleExecutableNotFound;
    return eNoErr;
}

int GetPathToBundleGivenMainExecutable(const KCStPath& module, KCStPath& out) {
    // This goes three levels up from a module such as X.bundle/Contents/Win64/X.dll. The first
    // level reaches Win64, the second Contents, and the third X.bundle, whose extension then
    // decides the result.
    out = module.GetPathRef();
#if KV_BUILD == 15
    out.AppendUpLevels(3);
#else
    out.Append("../../..");
#endif
    return IsBundleExtension(out.GetExtension().c_str()) ? eNoErr : -2008;  // no bundle
}

bool IsBundleExtension(const char* extension) { return IsSameExtension(extension, "bundle"); }

bool IsBundleAndOnlyBundleExtension(const char* extension) { return IsSameExtension(extension, "bundle"); }

bool IsBundlePath(KTPathType* path) {
    KCFixedString<255> ext;
    GetExtension(path, ext);
    return IsBundleExtension(ext.c_str());
}

bool IsBundlePath(const KCStPath& path) { return IsBundleExtension(path.GetExtension().c_str()); }

bool IsBundleAndOnlyBundlePath(const KCStPath& path) {
    return IsBundleAndOnlyBundleExtension(path.GetExtension().c_str());
}

// Unlike the path-object form below, this reference form does not reject a link; it only checks
// the extension and that a folder is there.
bool IsExistingBundle(KTPathType* path) { return IsBundlePath(path) && IsFolder(path); }

bool IsExistingBundle(const KCStPath& path) {
    return IsBundleExtension(path.GetExtension().c_str()) && !IsFileSystemLink(path.GetPathRef()) &&
           IsFolder(path.GetPathRef());
}

bool IsExistingBundleAndOnlyBundle(const KCStPath& path) {
    return IsBundleAndOnlyBundleExtension(path.GetExtension().c_str()) && !IsFileSystemLink(path.GetPathRef()) &&
           IsFolder(path.GetPathRef());
}

}  // namespace FM
KV_END_NAMESPACE
