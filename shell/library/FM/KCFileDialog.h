// shell/library/FM/KCFileDialog.h: the system's modal choosers for a file to open, a file
// to save under and a folder.
#pragma once
#include <vector>

#include "foundation/FM/KCStPath.h"
#include "foundation/KCFixedString.h"
#include "platform/Windows.h"

KV_BEGIN_NAMESPACE
namespace FM {

#if KV_BUILD == 15

/// SFileDialogFilter: one file type a chooser offers: its description ("WAV files") and
/// its extension without the dot ("wav").
struct SFileDialogFilter {
    KCFixedString<255> description;
    KCFixedString<31> extension;
};

/// KCFileDialogResult: what a chooser hands back: the chosen path, and 1 when the user
/// chose something (0 when the chooser was cancelled).
struct KCFileDialogResult {
    KCStPath path;
    int chosen = 0;
};

/// KCFileDialog: the settings of a chooser, filled by its user and shown any number of
/// times; each Show... call resets the result's chosen flag first.
/// \code
///   FM::KCFileDialog dialog;
///   dialog.flags = FM::KCFileDialog::eChooseFolder;
///   dialog.title = "Locate the plug-in folder";
///   FM::KCFileDialogResult result;
///   if (dialog.ShowOpenDialog(result) == 0 && result.chosen) ...
/// \endcode
/// Errors:  the Show... calls return 0 when every step succeeded (a cancel included), else
///          the bitwise OR of the failing steps' results (negative system result codes,
///          such as 0x80070002 for an initial folder that is not there); a chosen path may
///          have been stored even then. A cancel is no failure: 0 with chosen 0.
/// Threads: the choosers run modally on the calling thread, which must be able to run a
///          message loop; one thread at a time per object.
/// Owner:   plain data of its user.
class KCFileDialog {
public:
    enum : int {
        eUseFilters = 0x1,        // offer the filter list as file types
        eChooseFolder = 0x2,      // choose a folder, not a file
        eOpenInFolder = 0x80,     // open in the initial folder, not only suggest it
        eCombineFilters = 0x100,  // with eUseFilters: one file type for all filters
    };

    std::vector<SFileDialogFilter> filters;
    int flags = 0;
    KCFixedString<255> defaultFileName;
    KCFixedString<127> message;  // not shown by the choosers
    KCFixedString<127> title;
    KCStPath initialFolder;
    kvplat::WindowHandle owner = nullptr;

    /// ShowOpenDialog: chooses a file to open, or a folder with eChooseFolder. While it is
    /// shown, the calling thread's enabled and visible top-level windows are disabled.
    int ShowOpenDialog(KCFileDialogResult& result) const;
    /// ShowSaveDialog: chooses a file name to save under; one file type per filter, the
    /// first filter's extension (at most 4 characters) as the default extension.
    int ShowSaveDialog(KCFileDialogResult& result) const;
    /// ShowFolderBrowser: the older folder browser, only with eChooseFolder (else nothing
    /// happens); the initial folder is preselected when it is a valid path; the owner gets
    /// the focus back afterwards. Always 0.
    int ShowFolderBrowser(KCFileDialogResult& result) const;
};

#endif

}  // namespace FM
KV_END_NAMESPACE
