// shell/scan/ScanViewSources.cpp: the four ScanView sources of a scan.
#include "shell/scan/ScanViewSources.h"

#include <string>

#include "foundation/KTErrCodes.h"
#include "shell/library/FM/InstallationFolders.h"
#include "shell/scan/ScanTrace.h"

KV_BEGIN_NAMESPACE
namespace KSC {

namespace {

// Copies the native path into a std::string so it can be joined into trace lines.
std::string Native(const FM::KCStPath& path) { return path.GetNativePathString().c_str(); }

/// folder + name, where name must be one file directly in folder: the bundle's leaf (a
/// host name may hold a backslash), the hint and the branch name come from outside.
int FilePath(const FM::KCStPath& folder, const KCFixedStringBase& name, FM::KCStPath& out) {
    // An invalid folder gives its own error, or eFMIllegalPathRef when it reports none.
    if (!folder.IsValid()) return folder.GetError() != eNoErr ? folder.GetError() : eFMIllegalPathRef;
    // Any separator is refused so the file cannot land in a subfolder: a leaf such as "A\B" gives
    // eFMWrongParameters.
    for (const char* c = name.c_str(); *c; ++c)
        if (*c == '\\' || *c == '/') return eFMWrongParameters;
    FM::KCStPath file(folder, name.c_str());
    if (!file.IsValid()) return file.GetError() != eNoErr ? file.GetError() : eFMIllegalPathRef;
    // This also refuses any name that, once joined, does not have folder as its parent.
    if (!(file.GetParent() == folder)) return eFMWrongParameters;
    out = file;
    return eNoErr;
}

// Success is traced at level 2 and failure at level 1. The result is passed through unchanged.
int Report(int result, const FM::KCStPath& path, const char* which) {
    if (result == eNoErr)
        ScanTrace(2, std::string("  Path to ") + which + " ScanView file: " + Native(path));
    else
        ScanTrace(1, std::string("  Failed to create path to ") + which + " ScanView file error = " +
                         std::to_string(result));
    return result;
}

const KCScanFilter& FilterOf(const SScanViewSources& sources) {
    // A default filter built once stands in when sources has no filter, so the name and hint
    // lookups always have a filter to read.
    static const KCScanFilter defaults;
    return sources.filter ? *sources.filter : defaults;
}

// kNoPath means the path could not be built; kNoFile means it was built but no file is there.
enum class Source { kRead, kNoFile, kNoPath };

/// Sources 1 to 3; the result of the first that was read, or of the last step.
Source ReadFileSource(int built, const FM::KCStPath& path, const char* foundText, const char* notFoundText,
                      KCScanViewFilter& view) {
    if (built != eNoErr) return Source::kNoPath;
    if (path.IsFile(false)) {
        // The file is merged into view, along with the lab folders; its result is always 0, so it
        // is not checked.
        view.ReadScanViewFile(path);
        ScanTrace(2, std::string(foundText) + " " + "read " + Native(path));
        return Source::kRead;
    }
    ScanTrace(2, std::string(notFoundText) + Native(path));
    return Source::kNoFile;
}

/// Sources 1 to 3 in order. Sets result and returns true when one was read or the
/// result is final.
bool ReadFirstSources(const SScanViewSources& sources, KCScanViewFilter& view, int& branchResult) {
    const KCScanFilter& filter = FilterOf(sources);
    FM::KCStPath specific;
    // Source 1 is the user's preferences file named after the container's bundle. Reading it ends
    // the search.
    if (ReadFileSource(GetSpecificScanViewPath(sources, specific), specific,
                       "  Shell specific ScanView file was found and", "  Shell specific file was not found ",
                       view) == Source::kRead)
        return true;

    // Source 2 is the "ScanFilter" resource with the filter's id. Any failure, not only a missing
    // resource, moves on to source 3.
    const int resource = view.ReadScanViewResource(
        sources.container,
        KCResKey(KCFixedString<31>("ScanFilter"), static_cast<short>(filter.GetScanViewFilterResID())));
    if (resource == eRMResNotFound) ScanTrace(2, "  Internal ScanView Resource was not found");
    ScanTrace(2, std::string("  Internal ScanView Resource was ") + (resource != eNoErr ? "not" : "") + " read ");
    if (resource == eNoErr) return true;

    FM::KCStPath branch;
    // branchResult records why source 3 gave nothing: the path error, or eFMFileNotFound when no
    // file is there. It is reset to 0 when the file is read.
    branchResult = GetBranchScanViewPath(filter, filter.GetPluginFolderHint(), branch);
    const Source read = ReadFileSource(branchResult, branch, "  Branch ScanView file was found and",
                                       "  Branch ScanView file was not found ", view);
    if (read == Source::kRead) {
        branchResult = eNoErr;
        return true;
    }
    if (read == Source::kNoFile) branchResult = eFMFileNotFound;
    return false;
}

}  // namespace

int GetSpecificScanViewPath(const SScanViewSources& sources, FM::KCStPath& out) {
    if (sources.container == nullptr) return eFMFileNotFound;
    FM::KCStPath bundle;
    // When the container path cannot be had, file stays empty, the failure is traced and out is
    // left untouched.
    int result = RM::GetResContainerPath(sources.container, bundle);
    FM::KCStPath file;
    if (result == eNoErr) {
        // For example, leaf "Host.exe" with suffix "_x" gives "Host.exe_x_ScanView.txt" in the
        // preferences folder.
        KCFixedString<255> name(bundle.GetLeaf());
        name.append(sources.nameSuffix ? sources.nameSuffix : "");
        name.append("_ScanView.txt");
        result = FilePath(FM::KCStPath(eUserDomain, eKorvelPreferencesFolder), name, file);
    }
    if (Report(result, file, "Specific") == eNoErr) out = file;
    return result;
}

int GetBranchScanViewPath(const KCScanFilter& filter, const char* hint, FM::KCStPath& out) {
    // For example, branch "Main" with hint "Pro" gives "Main_Release_Pro_ScanView.txt"; a null
    // hint gives "Main_Release__ScanView.txt".
    KCFixedString<255> name(filter.GetBranchName());
    name.append("_");
    name.append("Release_");
    name.append(hint ? hint : "");
    name.append("_ScanView.txt");
    FM::KCStPath file;
    const int result = FilePath(FM::KCStPath(eUserDomain, eKorvelScanViewFolder), name, file);
    if (Report(result, file, "Branch") == eNoErr) out = file;
    return result;
}

int GetMajorVersionScanViewPath(const char* hint, FM::KCStPath& out) {
    // A null hint gives just "_ScanView.txt".
    KCFixedString<255> name(hint ? hint : "");
    name.append("_ScanView.txt");
    FM::KCStPath file;
    const int result = FilePath(FM::KCStPath(eUserDomain, eKorvelPreferencesFolder), name, file);
    if (Report(result, file, "Major version") == eNoErr) out = file;
    return result;
}

int LoadScanView(const SScanViewSources& sources, KCScanViewFilter& view) {
    // With skip set, view is not touched and the result is 0.
    if (sources.skip) return eNoErr;
    int branchResult = eNoErr;
    // The branch step's result is dropped here; only when sources 1 to 3 all give nothing does the
    // search go on to source 4.
    if (ReadFirstSources(sources, view, branchResult)) return eNoErr;

    const KCScanFilter& filter = FilterOf(sources);
    FM::KCStPath major;
    if (const int built = GetMajorVersionScanViewPath(filter.GetPluginFolderHint(), major); built != eNoErr)
        return built;
    if (ReadFileSource(eNoErr, major, "  Major version ScanView file was found and",
                       "  Major version ScanView file was not found ", view) == Source::kRead)
        return eNoErr;

    // Source 5: nothing was found, so the hinted plug-in folder becomes the only folder added and
    // the view is written as the major-version file, which a later scan then reads as source 4.
    FM::KCStPath folder;
    if (const int found = FM::GetPathFromIndicator(filter.GetPluginFolderHint(), folder); found != eNoErr)
        return found;
    if (!folder.IsValid()) return folder.GetError() != eNoErr ? folder.GetError() : eFMIllegalPathRef;
    view.path = major;
    view.folders.insert(KCFixedString<1023>(folder.GetNativePathString().c_str()));
    const int written = view.WriteScanViewFile();
    // The trace says "written" according to whether the file exists now, not according to the
    // write's code.
    ScanTrace(2, std::string(" Major version ScanView file was ") + (major.IsFile(false) ? "" : "not") + " written " +
                     Native(major));
    return written;
}

// Returns 0 when one of sources 1 to 3 was read, else the branch step's code. For example, with no
// specific file, no resource and a branch path but no file, the result is eFMFileNotFound.
int LoadFirstScanViewSources(const SScanViewSources& sources, KCScanViewFilter& view) {
    int branchResult = eNoErr;
    if (ReadFirstSources(sources, view, branchResult)) return eNoErr;
    return branchResult;
}

}  // namespace KSC
KV_END_NAMESPACE
