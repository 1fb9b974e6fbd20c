// shell/scan/KCPluginScannerWithScanView.h: the scanner that takes its folders from the
// ScanView, and the scanner that asks the user for the plug-ins folder while a scan finds
// no new component.
//
//     KSC::KCKorvelPluginFolderScanner folderScanner("Tandrel-KPAPI_2");
//     KSC::KCKorvelPluginScannerWithGUI scanner(shellContainer, &folderScanner, 1001);
//     KCScanResults results;
//     int r = scanner.Scan(results);   // -2 when the user cancelled the folder question
//
// ScanView folder texts that are no existing absolute folder are taken relative to the
// folder that holds the shell bundle.
#pragma once
#include <cstdint>
#include <vector>

#include <pugixml.hpp>

#include "foundation/FM/KCStPath.h"
#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "platform/Windows.h"
#include "shell/resources/KCResManager.h"
#include "shell/scan/KCKorvelComponentInfoList.h"
#include "shell/scan/KCPluginFolderScanner.h"
#include "shell/scan/KCScanFilter.h"
#include "shell/scan/KCScanResults.h"
#include "shell/scan/KCScanViewFilter.h"

KV_BEGIN_NAMESPACE
namespace KSC {

/// KCFolderSelectionDialog: the texts and options of the plug-ins folder question.
/// Errors:  Show returns 0 with the chosen folder, -2 (eUserCanceled) when nothing was
///          chosen, or the chooser's failure code.
/// Threads: modal on the calling thread.
/// Owner:   plain data, copied member by member.
struct KCFolderSelectionDialog {
    KCFixedString<63> title;
    KCFixedString<127> message;
    KCFixedString<63> preferencesTitle;  // read with the others; no question shows it
    kvplat::WindowHandle owner = nullptr;
    bool option1 = false;  // adds 0x10 to the chooser flags
    bool option2 = false;  // else adds 0x20
    bool option3 = false;  // else, with an owner window, adds 0x08

    int Show(FM::KCStPath& out) const;
};

/// KCPluginScannerWithScanView: one scan over the folders of the ScanView.
/// Errors:  every operation returns 0 or a library error code; nothing throws. A folder
///          that fails its pass does not stop the scan.
/// Threads: the host's calling thread, no internal lock.
/// Owner:   the folder scanner and the resource container belong to the caller and must
///          outlive this object.
class KCPluginScannerWithScanView {
public:
    using AfterScanCallback = void (*)(intptr_t userData, KCScanResults& results);

    /// Reads the folder scanner's filter from the container's ("ScanFilter", filterId)
    /// resource (a missing resource leaves the filter as it is).
    KCPluginScannerWithScanView(RM::KTResContainerRef container, KCPluginFolderScanner* scanner, uint16_t filterId);
    KCPluginScannerWithScanView(const KCPluginScannerWithScanView&) = default;
    KCPluginScannerWithScanView& operator=(const KCPluginScannerWithScanView&) = default;
    virtual ~KCPluginScannerWithScanView();

    /// Scan: the local scan (the local server first when the folder scanner asks for it),
    /// then the after-scan callback. 0 or the local scan's code (then no callback).
    virtual int Scan(KCScanResults& results);
    /// ScanToComponentList: Scan into fresh results; the accepted components appended to
    /// list in result order. Scan's code.
    virtual int ScanToComponentList(KCKorvelComponentInfoList& list);
    /// ReadDialogTexts: reads nothing here. 0.
    virtual int ReadDialogTexts(pugi::xml_node element);

    KCScanFilter* GetScanFilter() { return scanFilter; }
    void SetScanFilter(const KCScanFilter& filter) { *scanFilter = filter; }
    KCScanViewFilter& GetScanView() { return scanView; }
    void SetScanViewFilter(const KCScanViewFilter& view) { scanView = view; }
    void SetAfterScanCallback(intptr_t data, AfterScanCallback callback) {
        userData = data;
        afterScanCallback = callback;
    }
    /// SkipScanView: LoadScanView reads no source from now on.
    void SkipScanView() { skipScanView = true; }
    void AddAffiliation(KCFourCC affiliation) { scanFilter->AddAffiliation(affiliation); }
    const std::vector<FM::KCStPath>& GetFolders() const { return folders; }

    /// LoadScanView: merges the first ScanView source that exists into the ScanView.
    int LoadScanView();
    int LoadFirstScanViewSources();
    int GetSpecificScanViewPath(FM::KCStPath& out) const;
    int GetMajorVersionScanViewPath(FM::KCStPath& out) const;

    /// ResolveScanViewFolders: the folder list rebuilt from the ScanView's folder texts
    /// (unresolvable ones skipped, equal paths kept once). 0.
    int ResolveScanViewFolders();
    /// ResolveScanViewFolder: text as an existing absolute folder, else relative to the
    /// folder holding the shell bundle. 0, -1002 (eFMFileNotFound) or the container's code.
    int ResolveScanViewFolder(const char* text, FM::KCStPath& out);
    /// ScanLocally: LoadScanView, one pass per resolved folder, FinishFolders, then the
    /// ScanView's filters over all results. The loader's code, else 0.
    int ScanLocally(KCScanResults& results);
    /// ScanThroughServer: the scan through the local server: its ping, the ScanView's
    /// folders announced to it, one server listing per folder. 0; -1 (eGenericErr) when the
    /// server does not answer its ping; -8020 when the ScanView came from the internal
    /// resource (results untouched); a request's code; the first folder's failure, not
    /// hidden by later folders. Every failure but -8020 empties results.
    int ScanThroughServer(KCScanResults& results);

protected:
    KCPluginFolderScanner* scanner;
    KCScanViewFilter scanView;
    KCScanFilter* scanFilter;
    RM::KTResContainerRef resContainer;
    uint16_t scanFilterResID;
    AfterScanCallback afterScanCallback = nullptr;
    bool skipScanView = false;
    intptr_t userData = 0;
    std::vector<FM::KCStPath> folders;
};

/// KCKorvelPluginScannerWithGUI: Scan asks for the plug-ins folder, stores the answer in a
/// ScanView file and scans again, for as long as the scan adds no accepted component,
/// when the filter's DisplayPluginsLocateDialog is set, the ScanView came from no existing
/// file, or the locate dialog is forced. Each answered or cancelled question raises the
/// scan trace level by one.
class KCKorvelPluginScannerWithGUI : public KCPluginScannerWithScanView {
public:
    /// Also reads the dialog texts from the container's ("ScanFilter", 1002) resource.
    KCKorvelPluginScannerWithGUI(RM::KTResContainerRef container, KCPluginFolderScanner* scanner, uint16_t filterId);
    KCKorvelPluginScannerWithGUI(const KCKorvelPluginScannerWithGUI&) = default;
    KCKorvelPluginScannerWithGUI& operator=(const KCKorvelPluginScannerWithGUI&) = default;
    ~KCKorvelPluginScannerWithGUI() override;

    /// Scan: 0 when the folder was never asked for; else the code that ended the
    /// questions: -2 (eUserCanceled) for a cancel, a ScanView write's code. The results
    /// gathered so far stay in results.
    int Scan(KCScanResults& results) override;
    /// ReadDialogTexts: "FolderSelectionDialogTitle", "FolderSelectionDialogMessage" and
    /// "PreferencesDialogTitle" children of element (absent ones leave their text). 0.
    int ReadDialogTexts(pugi::xml_node element) override;

    /// ReadDialogTextsFromResource: the scanner's info element anywhere in the container's
    /// ("ScanFilter", 1002) resource; the resource's code, or -6004 without the element.
    int ReadDialogTextsFromResource(RM::KTResContainerRef container);
    /// LocatePluginsFolder: one folder question; the answer is written to a ScanView file
    /// (the shell-specific one when the major-version file exists). 0, -2 or a code.
    int LocatePluginsFolder();
    int ShowFolderSelectionDialog(FM::KCStPath& out) { return dialog.Show(out); }
    void SetForceLocateDialog(bool force) { forceLocateDialog = force; }
    KCFolderSelectionDialog& GetDialog() { return dialog; }

private:
    KCFolderSelectionDialog dialog;
    bool forceLocateDialog = false;
};

}  // namespace KSC
KV_END_NAMESPACE
