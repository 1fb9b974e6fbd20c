// shell/scan/ScanViewSources.h: where a scan's ScanView comes from: the shell-specific
// file, the internal resource, the branch file and the major-version file, tried in that
// order, and the major-version file written when none of them exists.
//
//     1  <preferences>\<leaf of the shell bundle><nameSuffix>_ScanView.txt
//     2  resource ("ScanFilter", the filter's scan-view resource id) of the shell bundle
//     3  <ScanView folder>\<BranchName>_Release_<PluginFolderHint>_ScanView.txt
//     4  <preferences>\<PluginFolderHint>_ScanView.txt
//
// The scanner that reads ScanViews holds an SScanViewSources and calls these functions.
// File names are built in 255 characters; a name that would not stay one file in its
// folder (a separator or ".." in the bundle's leaf, the hint or the branch name) is
// refused with -1017 (eFMWrongParameters).
#pragma once
#include "foundation/FM/KCStPath.h"
#include "foundation/KVBuild.h"
#include "shell/resources/KCResManager.h"
#include "shell/scan/KCScanFilter.h"
#include "shell/scan/KCScanViewFilter.h"

KV_BEGIN_NAMESPACE
namespace KSC {

/// SScanViewSources: what the ScanView sources of one scanner are made from.
struct SScanViewSources {
    RM::KTResContainerRef container = nullptr;  // the shell bundle's; null: no source 1
    const char* nameSuffix = "";                // the scanner's name suffix
    const KCScanFilter* filter = nullptr;       // hint, branch name, resource id
    bool skip = false;                          // the scanner reads no ScanView
};

// Path builders: out is set on 0; a success line at trace level 2, a failure line at
// level 1. Threads: [any thread]; the caller's objects are read only.
/// GetSpecificScanViewPath: source 1; -1002 (eFMFileNotFound), without a line, when there
/// is no container.
int GetSpecificScanViewPath(const SScanViewSources& sources, FM::KCStPath& out);
/// GetBranchScanViewPath: source 3 for the filter's branch name and hint.
int GetBranchScanViewPath(const KCScanFilter& filter, const char* hint, FM::KCStPath& out);
/// GetMajorVersionScanViewPath: source 4 for hint.
int GetMajorVersionScanViewPath(const char* hint, FM::KCStPath& out);

/// LoadScanView: the first source that exists is read into view (0); with none, the
/// folder of the hint's indicator becomes the view's only folder and the major-version
/// file is written (the write's code), or the indicator's failure is the result.
/// Found lines at trace level 2. With skip set nothing is read (0).
int LoadScanView(const SScanViewSources& sources, KCScanViewFilter& view);
/// LoadFirstScanViewSources: sources 1 to 3 only; -1002 (eFMFileNotFound) when the
/// branch file does not exist, the branch path's code when it cannot be built.
int LoadFirstScanViewSources(const SScanViewSources& sources, KCScanViewFilter& view);

}  // namespace KSC
KV_END_NAMESPACE
