// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCDialogs.h: the modal
// dialogs offered to views (text entry, "Load Preset" with its filtered tree, message
// box), the word filter and the in-view text field.
//
//     DialogRequest r;
//     r.view = view; r.caption = "Rename"; r.text = "New name:";
//     r.allowedCharacters = "abcdefghijklmnopqrstuvwxyz"; r.maximumLength = 16;
//     if (ShowTextEntryDialog(container, &r) == 0) Use(r.result.c_str());
//
// Errors:  -2 (eUserCanceled) for a cancelled dialog, -7 (eSomeThingNotInitailzed)
//          without a request.
// Threads: the view's thread; each dialog runs modally there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeControls.h"
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeImage.h"
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h"
#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "platform/Controls.h"
#include "shell/resources/KCResManager.h"

namespace YAML {
class Node;
}

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

/// Control identifiers of the dialogs.
enum : int {
    kDlgTextEntry = 101,
    kDlgPresetTree = 110,
    kDlgAboutBox = 520,
    kCtlAboutInfo = 1021,
    kCtlTextEntryLabel = 1020,
    kCtlTextEntryEdit = 1018,
    kCtlOk = 1016,
    kCtlCancel = 1017,
    kCtlFilterEdit = 1030,
    kCtlPresetTree = 1031,
};

/// AboutBoxRequest: the about box's request; the picture stays in it after the box ends.
struct AboutBoxRequest {
    RM::KTResContainerRef container = nullptr;
    KCNativeView* view = nullptr;  // its window owns the box
    int16_t pictureId = 0;
    std::string title;              // UTF-8
    std::vector<std::string> lines; // UTF-8
    int32_t width = 0, height = 0;  // pixels
    KCNativeImage picture;          // filled in
};

/// DialogRequest: the text-entry dialog's and the message box's request.
struct DialogRequest {
    KCNativeView* view = nullptr;
    KCFixedString<127> caption;
    KCFixedString<2047> text;               // sub-heading, or the message
    KCFixedString<511> allowedCharacters;   // compared byte by byte
    int32_t maximumLength = 0;              // bytes of the UTF-8 text
    KCFixedString<2047> result;             // initial text in, accepted text out
    uint8_t showCancel = 0;
    uint8_t selectAllOnActivation = 0;
};

/// PresetTreeRequest: the "Load Preset" dialog's request.
struct PresetTreeRequest {
    KCNativeView* view = nullptr;
    KCFixedString<255> result;
    KCFixedString<15> separator;
    const char* yamlText = nullptr;  // UTF-8, zero-terminated
    int16_t x = 0, y = 0;            // client coordinates of the view window
};

/// KCFilteredDialogTree: a YAML tree of names shown in the dialog's tree control, only
/// the branches that match a word filter.
/// Errors: a YAML text that does not parse throws YAML::Exception from the constructor.
class KCFilteredDialogTree {
public:
    KCFilteredDialogTree(const char* yamlText, const char* separator);
    virtual ~KCFilteredDialogTree();
    KCFilteredDialogTree(const KCFilteredDialogTree&) = delete;
    KCFilteredDialogTree& operator=(const KCFilteredDialogTree&) = delete;

    /// Refill: empties the tree control (1031) of the dialog and adds the value of the
    /// root map's first entry under parent with the filter.
    virtual void Refill(const char* filter, HWND dialog, kvplat::TreeItem parent);
    /// AddNode: adds a node under parent; the item that stands for it (0: none).
    virtual kvplat::TreeItem AddNode(const YAML::Node& node, const char* filter, HWND dialog,
                                     kvplat::TreeItem parent);

    const char* Separator() const { return mSeparator.c_str(); }

private:
    YAML::Node* mRoot;
    KCFixedString<15> mSeparator;
};

/// FilterMatches: every space-separated word of the filter occurs in the text (both cut
/// to 255 characters, compared in lower case); an empty filter matches everything, an
/// empty word nothing.
bool FilterMatches(const char* text, const char* filter);

/// ShowAboutBox: the about box with the picture and the information lines, modal over
/// every window of the process; the dialog's result (0 when closed, -7 without a request).
int ShowAboutBox(AboutBoxRequest* request);
/// The about box's information text control.
inline constexpr int kCtlAboutText = 4;

/// ShowTextEntryDialog: 0 accepted (result holds the text), -2 cancelled (result empty),
/// -7 without a request.
int ShowTextEntryDialog(RM::KTResContainerRef container, DialogRequest* request);
/// ShowPresetTreeDialog: 0 a leaf was chosen (result holds its path), -2 cancelled, -7
/// without a request.
int ShowPresetTreeDialog(RM::KTResContainerRef container, PresetTreeRequest* request);
/// ShowMessageBox: 0 OK, -2 Cancel, -1 when the box cannot be shown.
int ShowMessageBox(DialogRequest* request);

/// CreateTextEntryField: an in-view text field; the result record and the control are
/// made here and freed when the entry ends (the result after the completion callback
/// returns). 0 or the control-creation error.
int CreateTextEntryField(HWND* owner, int16_t x, int16_t y, int16_t width, int16_t height, float value,
                         const char* initialText, int16_t selectAll, const char* allowedCharacters,
                         int32_t maximumLength, double scale, KTTextEntryCompletion completion, void* userData,
                         void* buffer, const char* accessibleName, KCTextEntryControl** outControl = nullptr);

/// The accessible name a text field was given (UI Automation name), empty when none.
std::string AccessibleNameOf(HWND window);

}  // namespace PluginViewManager
KV_END_NAMESPACE
