// shell/scan/KCPluginScannerWithScanView.cpp: scans over the ScanView's folders and the
// plug-ins folder question.
#include "shell/scan/KCPluginScannerWithScanView.h"

#include <new>
#include <string>

#include "foundation/KTErrCodes.h"
#include "foundation/KUValidatable.h"
#include "shell/library/FM/KCFileDialog.h"
#include "shell/resources/KCStResContainer.h"
#include "shell/scan/ScanTrace.h"
#include "shell/scan/ScanViewSources.h"
#include "shell/scan/ScanWaitCursor.h"

KV_BEGIN_NAMESPACE
namespace KSC {

namespace {

constexpr short kDialogTextsResID = 1002;

std::string Native(const FM::KCStPath& path) { return path.GetNativePathString().c_str(); }

// Clears first so the target holds only the new text, then appends it cut to the target's own
// capacity, so a long resource text is shortened instead of running past the fixed buffer.
void AssignText(KCFixedStringBase& target, const char* text) {
    target.clear();
    target.append_with_limit(text, target.capacity());
}

/// Runs an operation, turning a thrown code (or a failed allocation) into its result.
template <typename F>
int Guarded(F&& operation) {
    // Only int codes and std::bad_alloc are caught here; any other exception type passes on to the
    // caller unchanged.
    try {
        return operation();
    } catch (int code) {
        return code;
    } catch (const std::bad_alloc&) {
        return eMemOutOfMemory;
    }
}

}  // namespace

// ---- KCFolderSelectionDialog --------------------------------------------------------------

int KCFolderSelectionDialog::Show(FM::KCStPath& out) const {
    FM::KCFileDialog chooser;
    // The options are tested in order and only the first one set adds its flag; option3 counts
    // only when an owner window is present.
    chooser.flags = FM::KCFileDialog::eChooseFolder | 0x4;
    if (option1)
        chooser.flags |= 0x10;
    else if (option2)
        chooser.flags |= 0x20;
    else if (option3 && owner != nullptr)
        chooser.flags |= 0x08;
    chooser.owner = owner;
    AssignText(chooser.title, title.c_str());
    AssignText(chooser.message, message.c_str());
    FM::KCFileDialogResult result;
    // A chooser failure is returned as it is; a dialog closed without a choice becomes
    // eUserCanceled, and out is written only when a folder was chosen.
    if (const int r = chooser.ShowOpenDialog(result); r != eNoErr) return r;
    if (!result.chosen) return eUserCanceled;
    out = result.path;
    return eNoErr;
}

// ---- KCPluginScannerWithScanView ----------------------------------------------------------

KCPluginScannerWithScanView::KCPluginScannerWithScanView(RM::KTResContainerRef container,
                                                         KCPluginFolderScanner* folderScanner, uint16_t filterId)
    : scanner(folderScanner),
      scanFilter(&folderScanner->GetScanFilter()),
      resContainer(container),
      scanFilterResID(filterId) {
    (void)scanFilter->LoadFromResource(resContainer, scanFilterResID);
}

KCPluginScannerWithScanView::~KCPluginScannerWithScanView() = default;

int KCPluginScannerWithScanView::Scan(KCScanResults& results) {
    return Guarded([&]() -> int {
        // Starting from eGenericErr makes the local scan run both when the server is not used and
        // as the fallback whenever the server scan fails.
        int r = eGenericErr;
        if (scanner->GetUsePluginServer()) r = ScanThroughServer(results);
        if (r != eNoErr) {
            r = ScanLocally(results);
            if (r != eNoErr) return r;
        }
        // The callback runs only after a successful scan, whichever path produced the results.
        if (afterScanCallback) afterScanCallback(userData, results);
        return eNoErr;
    });
}

int KCPluginScannerWithScanView::ScanToComponentList(KCKorvelComponentInfoList& list) {
    return Guarded([&]() -> int {
        KCScanResults local;
        // The accepted components are appended even when Scan fails, so a partial scan still fills
        // list while its code is returned.
        const int r = Scan(local);
        (void)local.GetAcceptedComponents(list);
        return r;
    });
}

int KCPluginScannerWithScanView::ReadDialogTexts(pugi::xml_node) { return eNoErr; }

int KCPluginScannerWithScanView::LoadScanView() {
    // The sources are rebuilt on each call, so a SkipScanView call or a changed filter takes
    // effect on the next load.
    const SScanViewSources sources{resContainer, scanner->GetNameSuffix().c_str(), scanFilter, skipScanView};
    return Guarded([&]() -> int { return KSC::LoadScanView(sources, scanView); });
}

int KCPluginScannerWithScanView::LoadFirstScanViewSources() {
    const SScanViewSources sources{resContainer, scanner->GetNameSuffix().c_str(), scanFilter, skipScanView};
    return Guarded([&]() -> int { return KSC::LoadFirstScanViewSources(sources, scanView); });
}

int KCPluginScannerWithScanView::GetSpecificScanViewPath(FM::KCStPath& out) const {
    const SScanViewSources sources{resContainer, scanner->GetNameSuffix().c_str(), scanFilter, skipScanView};
    return KSC::GetSpecificScanViewPath(sources, out);
}

int KCPluginScannerWithScanView::GetMajorVersionScanViewPath(FM::KCStPath& out) const {
    return KSC::GetMajorVersionScanViewPath(scanFilter->GetPluginFolderHint(), out);
}

int KCPluginScannerWithScanView::ResolveScanViewFolders() {
    return Guarded([&]() -> int {
        // The list is rebuilt from scratch, so folders from an earlier ScanView do not linger.
        folders.clear();
        for (const auto& text : scanView.folders) {
            FM::KCStPath resolved;
            // A text that cannot be resolved is only traced; it never fails the whole call.
            if (ResolveScanViewFolder(text.c_str(), resolved) == eNoErr) {
                ScanTrace(2, std::string("Resolved ") + text.c_str() + " to " + Native(resolved));
                bool listed = false;
                // A linear check keeps the first occurrence in ScanView order, so two texts that
                // resolve to the same folder (one absolute, one relative) are scanned once.
                for (const FM::KCStPath& f : folders) listed = listed || f == resolved;
                if (!listed) folders.push_back(resolved);
            } else {
                ScanTrace(2, std::string("Unresolved ") + text.c_str());
            }
        }
        return eNoErr;
    });
}

int KCPluginScannerWithScanView::ResolveScanViewFolder(const char* text, FM::KCStPath& out) {
    return Guarded([&]() -> int {
        // A null text is treated as an empty string.
        const std::string f = text ? text : "";
        const FM::KCStPath absolute(f.c_str(), true);
        if (absolute.IsFolder(false)) {
            out = absolute;
            ScanTrace(3, f + " is an absolute path to an existing folder");
            return eNoErr;
        }
        ScanTrace(3, "'" + f + "' is not an absolute path to an existing folder");
        FM::KCStPath relative;
        // A failure to get the container path is returned instead of eFMFileNotFound.
        if (const int r = RM::GetResContainerPath(resContainer, relative); r != eNoErr) return r;
        // The text is taken relative to the folder one level above the resource container path:
        // with the container at X/Shell.bundle, the text "Plugins" becomes X/Plugins.
        relative.AppendUpLevels(1);
        relative.Append(f.c_str());
        if (relative.IsFolder(false)) {
            out = relative;
            ScanTrace(3, Native(relative) + " is '" + f + "' relative to res container path");
            return eNoErr;
        }
        ScanTrace(3, Native(relative) + " is not a folder");
        return eFMFileNotFound;
    });
}

int KCPluginScannerWithScanView::ScanLocally(KCScanResults& results) {
    return Guarded([&]() -> int {
        // If the ScanView cannot be loaded, no folder is scanned and FinishFolders is not called.
        if (const int r = LoadScanView(); r != eNoErr) return r;
        ResolveScanViewFolders();
        for (const FM::KCStPath& folder : folders) {
            // The scanner's plug-ins folder is switched before each pass; ScanFolder's code is
            // ignored so one failing folder does not stop the others.
            scanner->SetPluginsFolder(folder);
            ScanTrace(1, " Scanning folder " + Native(folder));
            (void)scanner->ScanFolder(results);
        }
        // FinishFolders runs once after all passes and before the ScanView's filters; the filters'
        // code becomes the result.
        scanner->FinishFolders();
        return scanView.ApplyToScanResults(results.Bundles());
    });
}

// ---- KCKorvelPluginScannerWithGUI ---------------------------------------------------------

KCKorvelPluginScannerWithGUI::KCKorvelPluginScannerWithGUI(RM::KTResContainerRef container,
                                                           KCPluginFolderScanner* folderScanner, uint16_t filterId)
    : KCPluginScannerWithScanView(container, folderScanner, filterId) {
    (void)ReadDialogTextsFromResource(container);
}

KCKorvelPluginScannerWithGUI::~KCKorvelPluginScannerWithGUI() = default;

int KCKorvelPluginScannerWithGUI::Scan(KCScanResults& results) {
    return Guarded([&]() -> int {
        // The count taken before any round lets the loop tell whether a round added accepted
        // components.
        const uint64_t before = results.GetNumAcceptedComponents();
        // The wait cursor lives for the whole Scan, folder questions included.
        KCScanWaitCursor busy(resContainer);
        ScanTrace(1, "Scan round " + std::to_string(1));
        (void)KCPluginScannerWithScanView::Scan(results);
        int r = eNoErr;
        if (scanFilter->GetDisplayPluginsLocateDialog() || !scanView.path.IsFile(false) || forceLocateDialog) {
            uint32_t round = 1;
            // Questions repeat until a round adds accepted components or LocatePluginsFolder
            // fails, for example on a cancel; choosing folders that add nothing keeps the
            // questions coming.
            while (results.GetNumAcceptedComponents() == before) {
                r = LocatePluginsFolder();
                if (r != eNoErr) break;
                ++round;
                ScanTrace(1, "Scan round " + std::to_string(round));
                (void)KCPluginScannerWithScanView::Scan(results);
            }
        }
        return r;
    });
}

int KCKorvelPluginScannerWithGUI::LocatePluginsFolder() {
    int r = Guarded([&]() -> int {
        FM::KCStPath chosen;
        int code = ShowFolderSelectionDialog(chosen);
        if (code == eUserCanceled) ScanTrace(1, "Scanning aborted - Canceled by user");
        if (code != eNoErr) return code;
        // An invalid chosen path returns its own error, or eGenericErr when it reports none.
        if (!chosen.IsValid()) return chosen.GetError() != eNoErr ? chosen.GetError() : static_cast<int>(eGenericErr);
        ScanTrace(1, " User choosen plugin folder: " + Native(chosen));
        FM::KCStPath p;
        (void)GetMajorVersionScanViewPath(p);
        if (p.IsFile(false)) {
            ScanTrace(2, "Major version ScanView file was found, writing to specific ScanView file " + Native(p));
            FM::KCStPath specific;
            // With a shell-specific path the major-version file is left untouched; without one, p
            // keeps the major-version path.
            if (GetSpecificScanViewPath(specific) == eNoErr) p = specific;
        }
        // The chosen folder replaces every earlier folder text of the ScanView.
        scanView.folders.clear();
        scanView.folders.insert(KCFixedString<1023>(chosen.GetNativePathString().c_str()));
        scanView.path = p;
        code = scanView.WriteScanViewFile();
        // The trace reports whether the file exists after the write, not the write's code.
        ScanTrace(1, std::string(" ScanView file was") + (p.IsFile(false) ? " " : " not ") + "written " + Native(p));
        return code;
    });
    // The trace level rises after every question, whatever its outcome, so later rounds trace in
    // more detail.
    SetTraceScanLevel(GetTraceScanLevel() + 1);
    return r;
}

int KCKorvelPluginScannerWithGUI::ReadDialogTextsFromResource(RM::KTResContainerRef container) {
    // ref lives outside the lambda so a reference still held after a throw can be released below.
    RM::SResRef* ref = nullptr;
    const int r = Guarded([&]() -> int {
        pugi::xml_node root;
        if (const int code = RM::GetResourceAsXML(
                container, KCResKey(KCFixedString<31>("ScanFilter"), kDialogTextsResID), root, &ref);
            code != eNoErr)
            throw code;
        const std::string query = std::string("//") + scanner->GetInfoName().c_str();
        pugi::xml_node element;
        // An info name that makes an invalid XPath query is treated like a missing element.
        try {
            element = root.select_node(query.c_str()).node();
        } catch (const pugi::xpath_exception&) {
            element = pugi::xml_node();
        }
        if (!element) throw static_cast<int>(eXMLElementMissing);
        // Called from the GUI constructor, this reaches the GUI override; its code is ignored.
        ReadDialogTexts(element);
        // On success the reference is released here and the release's code becomes the result.
        return RM::ReleaseResRef(&ref);
    });
    if (ref) RM::ReleaseResRef(&ref);
    // Errors are only traced by name and then returned.
    if (r != eNoErr) ScanTrace(2, std::string("Caught an error: ") + KTErrName(r));
    return r;
}

int KCKorvelPluginScannerWithGUI::ReadDialogTexts(pugi::xml_node element) {
    // The table pairs element names with dialog fields; a missing child leaves its field's current
    // text.
    const struct {
        const char* name;
        KCFixedStringBase* text;
    } texts[] = {{"FolderSelectionDialogTitle", &dialog.title},
                 {"FolderSelectionDialogMessage", &dialog.message},
                 {"PreferencesDialogTitle", &dialog.preferencesTitle}};
    for (const auto& t : texts)
        if (const pugi::xml_node child = element.child(t.name)) AssignText(*t.text, child.text().get());
    return eNoErr;
}

}  // namespace KSC
KV_END_NAMESPACE
