// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCDialogs.cpp: modal
// dialogs, the filtered tree and the in-view text field (see KCDialogs.h).
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCDialogs.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string>

#include "foundation/KTErrCodes.h"
#include "platform/Controls.h"
#include "platform/Errors.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/Gdi.h"
#include "platform/Text.h"
#include "platform/WindowExtras.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

using namespace kvplat;

namespace {

// A null view gives a null window, so the dialogs built on it get no owner and PlaceOnOwner leaves
// them where they are.
HWND ViewWindow(const KCNativeView* view) { return view ? view->window : nullptr; }

// The dialog resource of the container's module; the same layout built here when the
// module has none (or there is no container).
DialogTemplate TemplateFor(RM::KTResContainerRef container, int id, DialogTemplate (*builtIn)()) {
    RM::HINSTANCE module = nullptr;
    DialogTemplate t;
    // The module's own layout is used only when a container is given, its module lookup returns 0
    // with a non-null module and the template loads; any failure along the way falls back to
    // builtIn, so a dialog always has a layout.
    if (container && RM::GetResContainerModule(container, &module) == 0 && module &&
        LoadDialogTemplate(reinterpret_cast<ModuleHandle>(module), id, &t))
        return t;
    return builtIn();
}

// Moves the dialog, sized w by h, centred horizontally on the owner with its top a quarter
// of the owner's height down; false (nothing moved) without an owner rectangle.
bool PlaceOnOwner(HWND dialog, HWND owner, int32_t w, int32_t h) {
    Rect o{};
    if (!owner || !GetWindowRect(owner, &o))
        return false;
    // Worked example: an owner spanning left 100, right 900, top 50, bottom 650 and a 400 by 200
    // dialog gives x = 100 + (800 - 400) / 2 = 300 and y = 50 + 600 / 4 = 200. A dialog wider than
    // its owner starts left of the owner's edge.
    MoveWindow(dialog, o.left + (o.right - o.left - w) / 2, o.top + (o.bottom - o.top) / 4, w, h, true);
    return true;
}

// Reads the control's text and cuts it to 255 UTF-16 units, converting back to UTF-8 only when it
// was longer. For example, 300 units become the first 255. The limit counts units, not UTF-8
// bytes.
std::string EditText255(HWND w) {
    std::string text;
    GetWindowText(w, text);
    std::u16string units = ToUtf16(text);
    if (units.size() > 255) {
        units.resize(255);
        Utf16ToUtf8(units, text);
    }
    return text;
}

// Focus goes to the edit before the selection message, so the whole text (start 0, end -1) is
// selected in the field the user types into. A missing control does nothing.
void SelectAllOf(HWND dialog, int id) {
    if (HWND edit = GetDlgItem(dialog, id)) {
        SetFocus(edit);
        SendMessage(edit, kEmSetSel, 0, -1);
    }
}

// ----- The text-entry dialog -----

DialogTemplate TextEntryTemplate() {
    DialogTemplate t;
    t.caption = "Caption";
    // Sizes are given in dialog units and converted to pixels. A rectangle starting at 0,0 yields
    // the width and height as its right and bottom.
    const Rect size = DialogUnitsToPixels(0, 0, 154, 55);
    t.width = size.right;
    t.height = size.bottom;
    t.controls = {
        {"Static", "SubHeading", kCtlTextEntryLabel, kWsVisible, DialogUnitsToPixels(12, 5, 150, 8)},
        {kEditClass, "", kCtlTextEntryEdit, kWsVisible | kWsBorder | kEsAutoHScroll | kWsTabStop, DialogUnitsToPixels(11, 18, 132, 13)},
        {"Button", "Ok", kCtlOk, kWsVisible | kBsDefPushButton | kWsTabStop, DialogUnitsToPixels(41, 36, 50, 14)},
        {"Button", "Cancel", kCtlCancel, kWsVisible | kWsTabStop, DialogUnitsToPixels(94, 36, 50, 14)},
    };
    return t;
}

intptr_t TextEntryDialogProc(HWND dialog, uint32_t message, WParam wp, LParam lp) {
    // The request is read back from the window's user data on every message. Only kWmInitDialog
    // stores it, which is why the later cases test for null before using it.
    auto* request = reinterpret_cast<DialogRequest*>(GetWindowLongPtr(dialog, kGwlpUserData));
    switch (message) {
    case kWmInitDialog: {
        request = reinterpret_cast<DialogRequest*>(lp);
        if (!request) {
            // Without a request the dialog ends at once with eSomeThingNotInitailzed, which
            // ShowTextEntryDialog passes on.
            EndDialog(dialog, eSomeThingNotInitailzed);
            return 1;
        }
        SetWindowLongPtr(dialog, kGwlpUserData, lp);
        SetWindowText(dialog, request->caption.c_str());
        SetDlgItemText(dialog, kCtlTextEntryLabel, request->text.c_str());
        SetDlgItemText(dialog, kCtlTextEntryEdit, request->result.c_str());
        if (!request->showCancel)
            ShowWindow(GetDlgItem(dialog, kCtlCancel), kSwHide);
        // The dialog keeps its own size and is only moved onto the owner. Without an owner
        // rectangle it stays where the template put it.
        if (Rect d{}; GetWindowRect(dialog, &d))
            PlaceOnOwner(dialog, ViewWindow(request->view), d.right - d.left, d.bottom - d.top);
        if (HWND edit = GetDlgItem(dialog, kCtlTextEntryEdit)) {
            SetFocus(edit);
            // The caret goes after the initial text. Edit positions count UTF-16 units, not UTF-8
            // bytes, so "héllo" (6 bytes, 5 units) puts it at 5.
            const auto n = static_cast<WParam>(ToUtf16(std::string_view(request->result)).size());
            SendMessage(edit, kEmSetSel, n, static_cast<LParam>(n));
        }
        // When set, select-all replaces the caret placement just made.
        if (request->selectAllOnActivation)
            SelectAllOf(dialog, kCtlTextEntryEdit);
        return 0;  // the focus is set
    }
    case kWmActivate:
    case kWmActivateApp:
        // Each activation of the dialog or the application selects the whole text again, not just
        // the first.
        if (request && request->selectAllOnActivation)
            SelectAllOf(dialog, kCtlTextEntryEdit);
        return 0;
    case kWmCommand: {
        if (!request)
            return 0;
        // In a command message the low 16 bits of wp carry the control identifier and the high 16
        // bits the notification code.
        const int id = static_cast<int>(wp & 0xFFFF);
        const uint32_t code = static_cast<uint32_t>((wp >> 16) & 0xFFFF);
        // Every edit is checked on its change notification. A refused change is rolled back here,
        // so the edit always holds the last accepted text.
        if (id == kCtlTextEntryEdit && code == kEnChange) {
            HWND edit = GetDlgItem(dialog, kCtlTextEntryEdit);
            const std::string text = EditText255(edit);
            // Text equal to the accepted result needs nothing. This also covers the change
            // notification that the restoring SetWindowText below sends in turn.
            if (text == std::string_view(request->result))
                return 1;
            // Empty text is always accepted, whatever the allowed characters and maximum length.
            bool ok = text.empty();
            if (!ok) {
                const std::string_view allowed(request->allowedCharacters);
                // The length is counted in UTF-8 bytes, and a negative maximum counts as 0,
                // refusing any non-empty text. Each byte must appear in allowedCharacters, so a
                // multi-byte character passes only if all its bytes are listed.
                ok = text.size() <= static_cast<size_t>(std::max(request->maximumLength, 0)) &&
                     std::all_of(text.begin(), text.end(), [&](char c) { return allowed.find(c) != std::string_view::npos; });
            }
            if (ok) {
                request->result = std::string_view(text);
            } else {
                // Back to the accepted text, the caret where the refused change was.
                uint32_t caret = 0;
                // With wp 0 only the end of the selection is received, which after typing is the
                // caret.
                SendMessage(edit, kEmGetSel, 0, reinterpret_cast<LParam>(&caret));
                // grown is how many UTF-16 units the refused text has beyond the accepted one, or
                // 0 when it is not longer. Example: accepted "ab", the user types "x" between the
                // letters giving "axb" with the caret at 2. grown is 1, "ab" is restored and the
                // caret goes to 1, where the refused character was.
                const size_t grown = ToUtf16(text).size() - std::min(ToUtf16(text).size(),
                                                                     ToUtf16(std::string_view(request->result)).size());
                SetWindowText(edit, request->result.c_str());
                // A caret before grown clamps to 0 rather than wrapping the unsigned subtraction.
                const auto at = static_cast<WParam>(caret >= grown ? caret - grown : 0);
                SendMessage(edit, kEmSetSel, at, static_cast<LParam>(at));
            }
            return 1;
        }
        if (id == kCtlOk) {
            request->result = std::string_view(EditText255(GetDlgItem(dialog, kCtlTextEntryEdit)));
            EndDialog(dialog, 0);
            return 1;
        }
        // kIdCancel covers Escape and closing the dialog. Both clear the result and end with
        // eUserCanceled.
        if (id == kCtlCancel || id == kIdCancel) {
            request->result.clear();
            EndDialog(dialog, eUserCanceled);
            return 1;
        }
        // Returning 0 leaves other commands to the dialog manager's default handling.
        return 0;
    }
    default:
        return 0;
    }
}

// ----- The "Load Preset" dialog -----

DialogTemplate PresetTemplate() {
    DialogTemplate t;
    t.caption = "Caption";
    const Rect size = DialogUnitsToPixels(0, 0, 253, 250);
    t.width = size.right;
    t.height = size.bottom;
    t.controls = {
        {kEditClass, "", kCtlFilterEdit, kWsVisible | kWsBorder | kEsAutoHScroll | kWsTabStop, DialogUnitsToPixels(7, 14, 236, 13)},
        {kTreeViewClass, "", kCtlPresetTree, kWsVisible | 0x8027 | kWsTabStop, DialogUnitsToPixels(7, 35, 236, 169)},
        {"Button", "Cancel", kCtlCancel, kWsVisible | kWsTabStop, DialogUnitsToPixels(193, 222, 50, 14)},
    };
    return t;
}

// The state lives on ShowPresetTreeDialog's stack and is reached through the dialog's user data.
// The tree is created during init and deleted by EndPreset or, failing that, after DialogBox
// returns.
struct PresetState {
    PresetTreeRequest* request = nullptr;
    KCFilteredDialogTree* tree = nullptr;
};

PresetState* PresetOf(HWND dialog) { return reinterpret_cast<PresetState*>(GetWindowLongPtr(dialog, kGwlpUserData)); }

void EndPreset(HWND dialog, int result) {
    if (PresetState* s = PresetOf(dialog)) {
        // The pointer is nulled after deletion so the later delete in ShowPresetTreeDialog acts on
        // null.
        delete s->tree;
        s->tree = nullptr;
    }
    EndDialog(dialog, result);
}

std::string ItemText(HWND tree, TreeItem item) {
    // The text is fetched with the ANSI item message into a 512-byte buffer. A failed request
    // yields an empty string.
    char buffer[512];
    TreeItemInfo info;
    info.mask = kTvifText | kTvifChildren;
    info.item = item;
    info.buffer = buffer;
    info.size = sizeof buffer;
    if (!SendMessage(tree, kTvmGetItemA, 0, reinterpret_cast<LParam>(&info)))
        return {};
    return buffer;
}

void ConfirmPreset(HWND dialog) {
    PresetState* s = PresetOf(dialog);
    HWND tree = GetDlgItem(dialog, kCtlPresetTree);
    if (!s || !s->request || !tree)
        return;
    const auto item = static_cast<TreeItem>(SendMessage(tree, kTvmGetNextItem, kTvgnCaret, 0));
    // Only a leaf can be confirmed. With no selection or a branch selected the dialog stays open.
    if (!item || SendMessage(tree, kTvmGetNextItem, kTvgnChild, static_cast<LParam>(item)) != 0)
        return;  // nothing chosen, or a branch
    std::string path = ItemText(tree, item);
    const std::string separator = s->tree ? s->tree->Separator() : s->request->separator.c_str();
    // The path is built from the leaf upward, each parent prepended with the separator. Example:
    // "Bass" > "Warm" > "Pad 1" with separator "/" gives "Bass/Warm/Pad 1".
    for (auto p = static_cast<TreeItem>(SendMessage(tree, kTvmGetNextItem, kTvgnParent, static_cast<LParam>(item))); p;
         p = static_cast<TreeItem>(SendMessage(tree, kTvmGetNextItem, kTvgnParent, static_cast<LParam>(p))))
        path = ItemText(tree, p) + separator + path;
    s->request->result = std::string_view(path);
    EndPreset(dialog, 0);
}

LResult FilterEditProc(HWND w, uint32_t message, WParam wp, LParam lp) {
    // The control's original window procedure was saved in its user data when the dialog
    // subclassed it.
    auto old = reinterpret_cast<WindowProc>(GetWindowLongPtr(w, kGwlpUserData));
    // Down moves focus to the tree and, when nothing is selected there, selects the first visible
    // item. The key is swallowed, so the edit never sees it.
    if (message == kWmKeyDown && wp == kVkDown) {
        HWND tree = GetDlgItem(GetParent(w), kCtlPresetTree);
        if (tree) {
            SetFocus(tree);
            if (!SendMessage(tree, kTvmGetNextItem, kTvgnCaret, 0))
                SendMessage(tree, kTvmSelectItem, kTvgnCaret, SendMessage(tree, kTvmGetNextItem, kTvgnFirstVisible, 0));
        }
        return 0;
    }
    return old ? CallWindowProc(old, w, message, wp, lp) : DefWindowProc(w, message, wp, lp);
}

LResult PresetTreeProc(HWND w, uint32_t message, WParam wp, LParam lp) {
    auto old = reinterpret_cast<WindowProc>(GetWindowLongPtr(w, kGwlpUserData));
    // Up on the first visible item hands the focus back to the filter field instead of moving
    // within the tree.
    if (message == kWmKeyDown && wp == kVkUp &&
        SendMessage(w, kTvmGetNextItem, kTvgnCaret, 0) == SendMessage(w, kTvmGetNextItem, kTvgnFirstVisible, 0)) {
        if (HWND edit = GetDlgItem(GetParent(w), kCtlFilterEdit))
            SetFocus(edit);
        return 0;
    }
    if ((message == kWmKeyUp && wp == kVkReturn) || message == kWmLButtonDblClk) {
        // A double click goes to the tree's own procedure first, so the clicked item is handled
        // before ConfirmPreset reads the selection. Return is acted on when the key is released.
        const LResult r = message == kWmLButtonDblClk && old ? CallWindowProc(old, w, message, wp, lp) : 0;
        ConfirmPreset(GetParent(w));
        return r;
    }
    return old ? CallWindowProc(old, w, message, wp, lp) : DefWindowProc(w, message, wp, lp);
}

intptr_t PresetDialogProc(HWND dialog, uint32_t message, WParam wp, LParam lp) {
    PresetState* s = PresetOf(dialog);
    switch (message) {
    case kWmInitDialog: {
        // The only caller, ShowPresetTreeDialog, always passes its state with a non-null request,
        // so no null test is made here.
        s = reinterpret_cast<PresetState*>(lp);
        SetWindowLongPtr(dialog, kGwlpUserData, lp);
        PresetTreeRequest* request = s->request;
        // x and y are client coordinates of the view window, turned into screen coordinates for
        // the dialog's top-left corner. Without a view window they are used as they stand.
        Point p{request->x, request->y};
        if (HWND view = ViewWindow(request->view))
            ClientToScreen(view, &p);
        Rect d{};
        GetWindowRect(dialog, &d);
        MoveWindow(dialog, p.x, p.y, d.right - d.left, d.bottom - d.top, true);
        SetWindowText(dialog, "Load Preset");
        try {
            s->tree = new KCFilteredDialogTree(request->yamlText ? request->yamlText : "", request->separator.c_str());
            // An empty filter matches everything, so the first fill shows the whole tree.
            s->tree->Refill("", dialog, kTviRoot);
        } catch (const std::exception&) {
            delete s->tree;
            s->tree = nullptr;
            EndDialog(dialog, -1);  // a YAML text that does not parse
            return 1;
        }
        for (auto [id, proc] : {std::pair<int, WindowProc>{kCtlPresetTree, &PresetTreeProc},
                                std::pair<int, WindowProc>{kCtlFilterEdit, &FilterEditProc}}) {
            // The original procedure is stored in the user data before the new procedure is
            // installed, so the first message the new procedure gets can already forward to it.
            HWND c = GetDlgItem(dialog, id);
            SetWindowLongPtr(c, kGwlpUserData, GetWindowLongPtr(c, kGwlpWndProc));
            SetWindowLongPtr(c, kGwlpWndProc, reinterpret_cast<intptr_t>(proc));
        }
        return 1;
    }
    case kWmCommand: {
        if (!s)
            return 0;
        const int id = static_cast<int>(wp & 0xFFFF);
        const uint32_t code = static_cast<uint32_t>((wp >> 16) & 0xFFFF);
        if (id == kCtlFilterEdit && code == kEnChange) {
            if (s->tree) {
                try {
                    // Each filter change rebuilds the tree from scratch. An exception is
                    // swallowed, leaving whatever Refill had built before it.
                    s->tree->Refill(EditText255(GetDlgItem(dialog, kCtlFilterEdit)).c_str(), dialog, kTviRoot);
                } catch (const std::exception&) {
                }
            }
            return 1;
        }
        if (id == kCtlCancel || id == kIdCancel) {
            EndPreset(dialog, eUserCanceled);
            return 1;
        }
        if (id == kIdOk) {  // Return while the filter has the focus: nothing to confirm
            if (GetFocus() == GetDlgItem(dialog, kCtlPresetTree))
                ConfirmPreset(dialog);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// ----- The about box -----

DialogTemplate AboutTemplate() {
    DialogTemplate t;
    const Rect size = DialogUnitsToPixels(0, 0, 185, 205);
    t.width = size.right;
    t.height = size.bottom;
    t.style = kWsPopup | kWsBorder;
    // A zero-sized static control whose font the information text borrows when it is created.
    t.controls = {{"Static", "KorvelAboutInfo", kCtlAboutInfo, kWsVisible, Rect{0, 0, 0, 0}}};
    return t;
}

intptr_t AboutDialogProc(HWND dialog, uint32_t message, WParam wp, LParam lp) {
    // Only a successful init stores the request in the user data. The other cases below do not
    // read it.
    auto* request = reinterpret_cast<AboutBoxRequest*>(GetWindowLongPtr(dialog, kGwlpUserData));
    switch (message) {
    case kWmInitDialog: {
        request = reinterpret_cast<AboutBoxRequest*>(lp);
        if (!request) {
            EndDialog(dialog, eSomeThingNotInitailzed);
            return 1;
        }
        SetWindowText(dialog, request->title.c_str());
        ImageData* image = nullptr;
        // A nonzero return means the picture did not load. The box then stays up with only its
        // title and no text.
        if (LoadImageDataFromResource(request->container, request->pictureId, &image) != 0)
            return 1;  // without its picture the box shows nothing more
        request->picture.SetImageID(request->pictureId);
        CreateNativeImageFromImageData(request->picture, request->view, image);
        // The intermediate image data is released once the native picture is made. The picture
        // itself stays in the request after the box ends.
        ReleaseImageData(image);
        int32_t pictureWidth = 0, pictureHeight = 0;
        GetBitmapSize(request->picture.GetNativeHandle(), &pictureWidth, &pictureHeight);
        if (!PlaceOnOwner(dialog, ViewWindow(request->view), request->width, request->height))
            MoveWindow(dialog, 0, 0, request->width, request->height, true);
        // The text sits 8 pixels below the picture and fills the rest of the height. Example:
        // height 400 with a 120-pixel picture gives top 128 and height 272, starting 4 pixels from
        // the left.
        HWND text = CreateWindow(0, kEditClass, "", kWsChild | kWsVisible | kWsVScroll | kEsReadOnly | kEsAutoVScroll | kEsMultiline,
                                 4, pictureHeight + 8, request->width, request->height - pictureHeight - 8, dialog,
                                 nullptr, nullptr);
        if (text) {
            SetWindowLongPtr(text, kGwlpId, kCtlAboutText);
            // The edit's original procedure is kept in a window property before the subclass
            // procedure replaces it.
            SetProp(text, kEditBoxSubClassingProp, reinterpret_cast<void*>(GetWindowLongPtr(text, kGwlpWndProc)));
            SetWindowLongPtr(text, kGwlpWndProc, reinterpret_cast<intptr_t>(&HideCaretSubclassProc));
            SendMessage(text, kWmSetFont, SendMessage(GetDlgItem(dialog, kCtlAboutInfo), kWmGetFont, 0, 0), 0);
            std::string all;
            for (const std::string& line : request->lines)
                all += line + "\r\n";
            SetWindowText(text, all.c_str());
        }
        SetWindowLongPtr(dialog, kGwlpUserData, lp);
        return 1;
    }
    case kWmLButtonDown:
    case kWmRButtonDown:
        // A mouse click anywhere in the box posts a cancel, which closes it with 0.
        PostMessage(dialog, kWmCommand, kIdCancel, 0);
        return 1;
    case kWmCommand:
        if ((wp & 0xFFFF) == kIdCancel) {
            EndDialog(dialog, 0);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

// Accessible names given to text fields (the UI Automation name of the field).
std::mutex gNameLock;
// Maps a text field's window to its accessible name and is guarded by gNameLock. Entries whose
// window no longer exists are dropped whenever a name is added.
std::map<HWND, std::string> gAccessibleNames;

}  // namespace

// ----- The filtered tree -----

KCFilteredDialogTree::KCFilteredDialogTree(const char* yamlText, const char* separator)
    : mRoot(new YAML::Node(YAML::Load(yamlText ? yamlText : ""))) {
    mSeparator = separator ? separator : "";
}

KCFilteredDialogTree::~KCFilteredDialogTree() { delete mRoot; }

void KCFilteredDialogTree::Refill(const char* filter, HWND dialog, TreeItem parent) {
    HWND tree = GetDlgItem(dialog, kCtlPresetTree);
    if (!tree)
        return;
    // Deleting the root item empties the whole tree control.
    SendMessage(tree, kTvmDeleteItem, 0, static_cast<LParam>(kTviRoot));
    // Only the value of the root map's first entry is shown. A root that is not a map, or an empty
    // map, leaves the tree empty.
    if (!mRoot->IsMap() || mRoot->size() == 0)
        return;
    const auto first = mRoot->begin();
    AddNode(first->second, filter, dialog, parent);
}

TreeItem KCFilteredDialogTree::AddNode(const YAML::Node& node, const char* filter, HWND dialog, TreeItem parent) {
    HWND tree = GetDlgItem(dialog, kCtlPresetTree);
    if (!tree)
        return 0;
    const auto insert = [&](const std::string& text, TreeItem under) {
        TreeInsert ins;
        ins.parent = under;
        ins.insertAfter = kTviLast;
        ins.mask = kTvifText;
        ins.text = text.c_str();
        return static_cast<TreeItem>(SendMessage(tree, kTvmInsertItemA, 0, reinterpret_cast<LParam>(&ins)));
    };
    // Scalars become items only when they match. Sequence elements all go under the same parent
    // and return the last item added. A map key that matches brings its whole value with an empty
    // filter. Otherwise the key is inserted provisionally, its value is added with the filter, and
    // the key is deleted again when nothing below it matched.
    switch (node.Type()) {
    case YAML::NodeType::Scalar: {
        const std::string text = node.Scalar();
        return FilterMatches(text.c_str(), filter) ? insert(text, parent) : 0;
    }
    case YAML::NodeType::Sequence: {
        TreeItem any = 0;
        for (const YAML::Node& element : node)
            if (TreeItem item = AddNode(element, filter, dialog, parent))
                any = item;
        return any;
    }
    case YAML::NodeType::Map: {
        TreeItem last = 0;
        for (const auto& pair : node) {
            if (TreeItem keyItem = AddNode(pair.first, filter, dialog, parent)) {
                AddNode(pair.second, "", dialog, keyItem);  // everything below a match
                last = keyItem;
                continue;
            }
            // A key that is not a scalar is shown with empty text.
            const std::string keyText = pair.first.IsScalar() ? pair.first.Scalar() : std::string();
            TreeItem keyItem = insert(keyText, parent);
            if (!keyItem) {
                last = 0;
                continue;
            }
            if (AddNode(pair.second, filter, dialog, keyItem)) {
                last = keyItem;
            } else {
                SendMessage(tree, kTvmDeleteItem, 0, static_cast<LParam>(keyItem));
                last = 0;
            }
        }
        // last is the item kept for the map's final pair, or 0 when that pair was dropped. Only
        // that item is expanded, and it is what the map returns.
        if (last)
            SendMessage(tree, kTvmExpand, kTveExpand, static_cast<LParam>(last));
        return last;
    }
    default:
        return 0;
    }
}

// Example: filter "Warm pad" against "Soft Warm Pad 2" lowers both, finds "warm" and then the last
// word "pad", and returns true. " warm" starts with an empty word and returns false.
bool FilterMatches(const char* text, const char* filter) {
    if (!filter || !*filter)
        return true;
    const auto lower = [](const char* s) {
        std::string out(s ? s : "");
        // The 255-character cut counts bytes of the UTF-8 text.
        if (out.size() > 255)
            out.resize(255);
        for (char& c : out)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    const std::string t = lower(text), f = lower(filter);
    size_t start = 0;
    for (;;) {
        const size_t space = f.find(' ', start);
        const std::string word = f.substr(start, space == std::string::npos ? std::string::npos : space - start);
        if (space == std::string::npos) {
            // The last word; a filter ending in a space leaves an empty rest, which is no word.
            return word.empty() || t.find(word) != std::string::npos;
        }
        if (word.empty() || t.find(word) == std::string::npos)
            return false;
        start = space + 1;
    }
}

int ShowAboutBox(AboutBoxRequest* request) {
    HWND owner = request ? ViewWindow(request->view) : nullptr;
    const DpiAwarenessContext dpi = GetThreadDpiAwarenessContext();
    // The thread's DPI awareness is switched for the box's lifetime and restored after DialogBox
    // returns.
    SetThreadDpiAwarenessContext(kDpiContextUnawareGdiScaled);
    // Every other window of the process waits for the box.
    std::vector<HWND> disabled;
    // Collects every visible, enabled top-level window of this process and disables it, so the box
    // is modal over all of them. Only the ones still existing afterwards are enabled again.
    EnumWindows(
        [](HWND w, LParam lp) {
            uint32_t pid = 0;
            if (GetWindowThreadProcessId(w, &pid) && pid == GetCurrentProcessId() && IsWindowVisible(w) &&
                IsWindowEnabled(w)) {
                reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
            }
            return true;
        },
        reinterpret_cast<LParam>(&disabled));
    for (HWND w : disabled)
        EnableWindow(w, false);
    // A null request still runs the dialog, whose init then ends it with eSomeThingNotInitailzed.
    intptr_t r = DialogBox(TemplateFor(request ? request->container : nullptr, kDlgAboutBox, &AboutTemplate), owner, &AboutDialogProc, reinterpret_cast<LParam>(request));
    for (HWND w : disabled)
        if (IsWindow(w))
            EnableWindow(w, true);
    if (owner && IsWindow(owner))
        SetFocus(owner);
    SetThreadDpiAwarenessContext(dpi);
    return static_cast<int>(r);
}

int ShowTextEntryDialog(RM::KTResContainerRef container, DialogRequest* request) {
    if (!request)
        return eSomeThingNotInitailzed;
    HWND owner = ViewWindow(request->view);
    const intptr_t r = DialogBox(TemplateFor(container, kDlgTextEntry, &TextEntryTemplate), owner, &TextEntryDialogProc, reinterpret_cast<LParam>(request));
    if (owner && IsWindow(owner))
        SetFocus(owner);
    // When DialogBox returns -1 the result is cleared and -1 is returned.
    if (r == -1) {
        request->result.clear();
        return -1;
    }
    return static_cast<int>(r);
}

int ShowPresetTreeDialog(RM::KTResContainerRef container, PresetTreeRequest* request) {
    if (!request)
        return eSomeThingNotInitailzed;
    PresetState state;
    state.request = request;
    HWND owner = ViewWindow(request->view);
    const intptr_t r = DialogBox(TemplateFor(container, kDlgPresetTree, &PresetTemplate), owner, &PresetDialogProc, reinterpret_cast<LParam>(&state));
    delete state.tree;  // ended without confirming or cancelling
    if (owner && IsWindow(owner))
        SetFocus(owner);
    return static_cast<int>(r);
}

int ShowMessageBox(DialogRequest* request) {
    if (!request)
        return eSomeThingNotInitailzed;
    HWND view = ViewWindow(request->view);
    // Cancel is offered only when showCancel is set.
    const uint32_t style = 0x00040000u /* MB_TOPMOST */ | (request->showCancel ? kMbOkCancel : kMbOk);
    // The box is owned by the view window's parent. OK maps to 0, Cancel to eUserCanceled, and
    // anything else, including failure, to -1.
    switch (MessageBox(view ? GetParent(view) : nullptr, request->text.c_str(), request->caption.c_str(), style)) {
    case kIdOk: return 0;
    case kIdCancel: return eUserCanceled;
    default: return -1;
    }
}

int CreateTextEntryField(HWND* owner, int16_t x, int16_t y, int16_t width, int16_t height, float value,
                         const char* initialText, int16_t selectAll, const char* allowedCharacters,
                         int32_t maximumLength, double scale, KTTextEntryCompletion completion, void* userData,
                         void* buffer, const char* accessibleName, KCTextEntryControl** outControl) {
    // Cleared first so a failed creation leaves the caller's pointer null.
    if (outControl)
        *outControl = nullptr;
    auto* control = new KCTextEntryControl;
    auto* result = new KCTextEntryResult;
    result->active = 1;
    result->pending = 1;
    result->selectAll = selectAll;
    result->owner = owner;
    result->x = x;
    result->y = y;
    result->width = width;
    result->height = height;
    result->value = value;
    // A scale of 0 is replaced by 1.
    result->scale = scale != 0.0 ? scale : 1.0;
    result->buffer = buffer;
    result->completionCallback = completion;
    result->userData = userData;
    control->result = result;
    control->ownsResult = true;
    control->freeWhenEnded = true;
    // Right and bottom are x + width and y + height, so x 100 with width 50 gives right 150.
    KURect<short> rect(y, x, static_cast<short>(y + height), static_cast<short>(x + width));
    const int code =
        CreateTextEntry(owner, rect, initialText, selectAll, allowedCharacters, maximumLength, result, control);
    if (code != 0) {
        // On failure the control is deleted and the creation code returned. No name is recorded
        // and outControl stays null.
        delete control;
        return code;
    }
    if (accessibleName && *accessibleName) {
        std::string name(accessibleName);
        // The accessible name is cut to 260 bytes.
        if (name.size() > 260)
            name.resize(260);
        std::lock_guard<std::mutex> lock(gNameLock);
        for (auto it = gAccessibleNames.begin(); it != gAccessibleNames.end();)
            it = IsWindow(it->first) ? std::next(it) : gAccessibleNames.erase(it);
        gAccessibleNames[control->window] = name;
    }
    if (outControl)
        *outControl = control;
    // With both a callback and userData, the callback runs once at once, with pending set to 1.
    if (completion && userData) {
        result->pending = 1;
        completion(userData, result);
    }
    return 0;
}

std::string AccessibleNameOf(HWND window) {
    std::lock_guard<std::mutex> lock(gNameLock);
    const auto it = gAccessibleNames.find(window);
    // A name is given only while its window still exists, so a stale entry yields an empty string.
    return (it != gAccessibleNames.end() && IsWindow(window)) ? it->second : std::string();
}

}  // namespace PluginViewManager
KV_END_NAMESPACE
