// Dialogs over a view, driven by scripted input through the window system (a CBT hook
// posts what a user would type before the dialog runs), the word filter and the
// filtered tree.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCDialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "platform/Modules.h"
#include "platform/Resources.h"
#include "tests/support/ModulesSupport.h"
#include "platform/Gdi.h"
#include "platform/WindowExtras.h"
#include "tests/XPlatform/Managers/PluginViewManager/ViewTestSupport.h"
#include "tests/shell/graphics/PictureTestSupport.h"

namespace kvtest {
namespace {

using namespace kvplat;
using PVM::HWND;
using KV_NAMESPACE::KURect;

// What the scripted user does once the dialog is about to be activated.
std::function<void(WindowHandle)> gScript;
// The window the hook last saw being activated. SetUp resets it to null, so a test that checks it
// after a dialog has closed sees only its own dialog.
WindowHandle gDialog = nullptr;

// CBT hook procedure. On an activation notice, wp carries the handle of the window being
// activated. The hook stores that handle and runs the current script before the dialog reads its
// message queue, so anything the script posts is handled later by the dialog's own modal loop.
LResult ScriptHook(int code, WParam wp, LParam lp) {
    if (code == kHcbtActivate) {
        gDialog = reinterpret_cast<WindowHandle>(wp);
        if (gScript)
            gScript(gDialog);
    }
    // Every code, handled or not, is chained on, so other hooks in the chain still run.
    return CallNextHookEx(0, code, wp, lp);
}

// Sends one posted character message per byte. The cast through unsigned char keeps bytes above
// 0x7F from becoming negative values when widened. Posting rather than sending queues the
// characters, so they arrive in order once the dialog's loop runs.
void PostChars(WindowHandle w, const std::string& chars) {
    for (char c : chars)
        PostMessage(w, kWmChar, static_cast<unsigned char>(c), 0);
}
// Both the down and the up message are posted, because the tests drive handlers that react to
// either one (the branch test sends only a Return key up).
void PostKey(WindowHandle w, int vk) {
    PostMessage(w, kWmKeyDown, static_cast<WParam>(vk), 0);
    PostMessage(w, kWmKeyUp, static_cast<WParam>(vk), 0);
}
// Imitates a button notification: the control id is in the WParam with a zero high word, and the
// LParam holds the control's handle.
void PostClick(WindowHandle dialog, int id) {
    PostMessage(dialog, kWmCommand, static_cast<WParam>(id), reinterpret_cast<LParam>(GetDlgItem(dialog, id)));
}

// Each test gets a 400 by 300 view at (40, 40) inside an 800 by 600 plain window, with the
// scripting hook installed around the test.
class DialogsTest : public ViewManagerTest {
protected:
    void SetUp() override {
        ViewManagerTest::SetUp();
        view = MakeView(MakePlainWindow(nullptr, 0, 0, 800, 600), 0, 40, 40, 400, 300);
        ASSERT_NE(view, nullptr);
        // The hook must be in place before any Show call, because the script runs only from the
        // activation notice.
        hook = SetWindowsHookEx(kWhCbt, &ScriptHook, nullptr, 0);
        // Clearing both globals keeps a script or a handle from an earlier test from leaking into
        // this one.
        gDialog = nullptr;
        gScript = nullptr;
    }
    void TearDown() override {
        // Unhooking before the base teardown means windows activated while views are destroyed
        // never reach a script whose captured locals have gone.
        UnhookWindowsHookEx(hook);
        gScript = nullptr;
        ViewManagerTest::TearDown();
    }
    PVM::KCNativeView* view = nullptr;
    HookHandle hook = 0;
};

// The cases show the rules. Every space-separated word of the filter must appear somewhere in the
// text, in any order and in any case. An empty filter matches everything, and a null text matches
// nothing.
TEST(FilterMatches, WordsInAnyOrderAndCase) {
    struct Case {
        const char* text;
        const char* filter;
        bool match;
    } cases[] = {
        {"Comp EQ Preset", "", true},
        {"Comp EQ Preset", "comp eq", true},
        {"EQ then COMP", "comp eq", true},
        {"Comp only", "comp eq", false},
        {"Comp EQ", "comp  eq", false},  // two spaces: an empty word, found nowhere
        {"Comp EQ", " comp", false},
        {"Comp EQ", "comp ", true},      // a trailing space leaves no word behind
        {"Warm Pad", "WARM", true},
        {nullptr, "x", false},
    };
    // The stream text names the failing text and filter, with "(null)" standing for the null text.
    for (const Case& c : cases)
        EXPECT_EQ(PVM::FilterMatches(c.text, c.filter), c.match) << (c.text ? c.text : "(null)") << "|" << c.filter;
    // Only the first 255 characters count.
    const std::string longText = std::string(255, 'a') + "needle";
    // The 255 'a's fill the counted prefix, so "needle" starts at index 255, beyond what is
    // searched, while "aaa" lies inside it.
    EXPECT_FALSE(PVM::FilterMatches(longText.c_str(), "needle"));
    EXPECT_TRUE(PVM::FilterMatches(longText.c_str(), "aaa"));
}

// Each case types into the edit control and presses Return, then checks the accepted text together
// with the caption, the label and the Cancel button set from the request.
TEST_F(DialogsTest, TextEntryAcceptsOnlyAllowedCharactersWithinTheLimit) {
    struct Case {
        const char* initial;
        const char* allowed;
        int32_t maxLength;
        std::string typed;
        int expectCode;
        const char* expected;
    } cases[] = {
        {"", "0123456789", 4, "12a3", 0, "123"},
        {"", "0123456789", 2, "123", 0, "12"},
        {"9", "0123456789", 8, "\b\b5", 0, "5"},
        {"", "", 8, "ab", 0, ""},  // an empty set accepts only the empty text
    };
    // Traces: "12a3" with a limit of 4 drops the 'a' and keeps "123". "123" with a limit of 2
    // stops at "12". For "9", the first backspace empties the text, the second does nothing, and
    // '5' gives "5". With an empty set nothing is accepted.
    for (const Case& c : cases) {
        PVM::DialogRequest r;
        r.view = view;
        r.caption = "Rename";
        r.text = "Number:";
        r.allowedCharacters = c.allowed;
        r.maximumLength = c.maxLength;
        r.result = c.initial;
        r.showCancel = 1;
        std::string label, caption;
        bool cancelVisible = false;
        // Everything is read before Return is posted, because the dialog ends on Return and its
        // controls then go away.
        gScript = [&](WindowHandle d) {
            GetWindowText(d, caption);
            label = GetDlgItemText(d, PVM::kCtlTextEntryLabel);
            // The visible bit is read from the Cancel button's own style. With showCancel set to
            // 1, the test expects the button to be visible.
            cancelVisible = (GetWindowLongPtr(GetDlgItem(d, PVM::kCtlCancel), kGwlStyle) & kWsVisible) != 0;
            HWND edit = GetDlgItem(d, PVM::kCtlTextEntryEdit);
            // Characters go to the edit control, not the dialog, so the edit's own filtering and
            // length limit decide what stays.
            PostChars(edit, c.typed);
            PostKey(edit, kVkReturn);
        };
        // A null first argument runs the dialog without a resource container. A return of 0 means
        // the text was accepted.
        EXPECT_EQ(PVM::ShowTextEntryDialog(nullptr, &r), c.expectCode);
        EXPECT_STREQ(r.result.c_str(), c.expected) << c.typed;
        EXPECT_EQ(caption, "Rename");
        EXPECT_EQ(label, "Number:");
        EXPECT_TRUE(cancelVisible);
    }
}

// Three endings are tried: a Cancel click, Escape in the edit, and a script that posts nothing.
// All three are expected to give -2.
TEST_F(DialogsTest, TextEntryCancelledByButtonEscapeOrNobody) {
    for (int how = 0; how < 3; ++how) {
        PVM::DialogRequest r;
        r.view = view;
        r.allowedCharacters = "abc";
        r.maximumLength = 5;
        r.result = "ab";
        bool cancelVisible = true;
        gScript = [&](WindowHandle d) {
            cancelVisible = (GetWindowLongPtr(GetDlgItem(d, PVM::kCtlCancel), kGwlStyle) & kWsVisible) != 0;
            if (how == 0)
                PostClick(d, PVM::kCtlCancel);
            else if (how == 1)
                PostKey(GetDlgItem(d, PVM::kCtlTextEntryEdit), kVkEscape);
            // how == 2: nobody answers
        };
        EXPECT_EQ(PVM::ShowTextEntryDialog(nullptr, &r), -2) << how;
        // The initial "ab" is not kept on cancel: the result comes back empty.
        EXPECT_STREQ(r.result.c_str(), "") << how;
        EXPECT_FALSE(cancelVisible);  // hidden without the show-Cancel flag
        // By the time Show returns, the dialog window no longer exists.
        EXPECT_FALSE(IsWindow(gDialog));
    }
    // A null request is refused with -7 before any window is made.
    EXPECT_EQ(PVM::ShowTextEntryDialog(nullptr, nullptr), -7);
}

// With selectAllOnActivation set, the typed "xy" replaces the initial "abc" instead of being
// appended to it.
TEST_F(DialogsTest, TextEntrySelectAllReplacesTheInitialTextAndFocusReturns) {
    PVM::DialogRequest r;
    r.view = view;
    r.allowedCharacters = "abcxyz";
    r.maximumLength = 10;
    r.result = "abc";
    r.selectAllOnActivation = 1;
    // The dialog rectangle must be captured inside the script, while the dialog still exists.
    Rect placed{}, owner{};
    gScript = [&](WindowHandle d) {
        GetWindowRect(d, &placed);
        PostChars(GetDlgItem(d, PVM::kCtlTextEntryEdit), "xy");
        PostClick(d, PVM::kCtlOk);
    };
    EXPECT_EQ(PVM::ShowTextEntryDialog(nullptr, &r), 0);
    EXPECT_STREQ(r.result.c_str(), "xy");
    // After the dialog closes, focus is expected back on the view's window.
    EXPECT_EQ(GetFocus(), view->window);
    // Centred horizontally on the view, a quarter of its height down.
    GetWindowRect(view->window, &owner);
    // For example, a view 300 pixels tall would put the dialog's top 75 pixels below the view's
    // top.
    EXPECT_EQ(placed.top, owner.top + (owner.bottom - owner.top) / 4);
    EXPECT_EQ(placed.left, owner.left + (owner.right - owner.left - (placed.right - placed.left)) / 2);
}

// The root map has one key. The tree shows that key's inner map: the branches Factory and User,
// each holding a list of leaf names.
constexpr const char* kPresets = "Presets:\n"
                                 "  Factory: [Warm, Bright]\n"
                                 "  User: [My Warm]\n";

// Walks the tree depth first, moving across siblings with the next-item query and down into
// children with the child query, and indents each text by two spaces per level. It lists every
// item in the tree whether or not its branch is expanded.
std::vector<std::string> VisibleTree(WindowHandle tree) {
    std::vector<std::string> out;
    std::function<void(TreeItem, int)> walk = [&](TreeItem item, int depth) {
        for (; item; item = static_cast<TreeItem>(SendMessage(tree, kTvmGetNextItem, kTvgnNext, static_cast<LParam>(item)))) {
            // Item text longer than this buffer is cut to fit by the item query.
            char buffer[256];
            TreeItemInfo info;
            info.item = item;
            info.buffer = buffer;
            info.size = sizeof buffer;
            SendMessage(tree, kTvmGetItemA, 0, reinterpret_cast<LParam>(&info));
            out.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + buffer);
            walk(static_cast<TreeItem>(SendMessage(tree, kTvmGetNextItem, kTvgnChild, static_cast<LParam>(item))),
                 depth + 1);
        }
    };
    // An empty tree has no root item, so the walk adds nothing and the result is empty.
    walk(static_cast<TreeItem>(SendMessage(tree, kTvmGetNextItem, kTvgnRoot, 0)), 0);
    return out;
}

TEST_F(DialogsTest, PresetTreeFiltersByTypingAndConfirmsALeaf) {
    PVM::PresetTreeRequest r;
    r.view = view;
    // The separator joins the branch name and the leaf name in the result, giving "Factory/Warm".
    r.separator = "/";
    r.yamlText = kPresets;
    r.x = 10;
    r.y = 20;
    std::vector<std::string> unfiltered, filtered;
    std::string title;
    Rect placed{};
    gScript = [&](WindowHandle d) {
        GetWindowText(d, title);
        GetWindowRect(d, &placed);
        HWND tree = GetDlgItem(d, PVM::kCtlPresetTree);
        unfiltered = VisibleTree(tree);
        // The filter typed, then Down into the tree (its first item), Right to open it,
        // Down to its first leaf, Return.
        HWND edit = GetDlgItem(d, PVM::kCtlFilterEdit);
        // The characters are sent, not posted, so the filter has already been applied when the
        // tree is read right after. The keys posted below run later, in the dialog's loop.
        for (char c : std::string("warm")) {
            SendMessage(edit, kWmChar, static_cast<WParam>(c), 0);
        }
        // "warm" removes Bright, which lacks the word, and keeps My Warm under User. A branch
        // stays whenever one of its children matches.
        filtered = VisibleTree(tree);
        PostKey(edit, kVkDown);
        PostKey(tree, kVkRight);
        PostKey(tree, kVkDown);
        PostKey(tree, kVkReturn);
    };
    // The request sets no caption, yet the dialog's title is expected to be "Load Preset".
    EXPECT_EQ(PVM::ShowPresetTreeDialog(nullptr, &r), 0);
    EXPECT_EQ(title, "Load Preset");
    EXPECT_EQ(unfiltered, (std::vector<std::string>{"Factory", "  Warm", "  Bright", "User", "  My Warm"}));
    EXPECT_EQ(filtered, (std::vector<std::string>{"Factory", "  Warm", "User", "  My Warm"}));
    EXPECT_STREQ(r.result.c_str(), "Factory/Warm");
    Rect v{};
    GetWindowRect(view->window, &v);
    // r.x and r.y place the dialog relative to the top-left corner of the view's window.
    EXPECT_EQ(placed.left, v.left + 10);
    EXPECT_EQ(placed.top, v.top + 20);
    EXPECT_EQ(GetFocus(), view->window);
}

TEST_F(DialogsTest, PresetTreeKeyMatchShowsAllChildrenAndBranchesDoNotConfirm) {
    PVM::PresetTreeRequest r;
    r.view = view;
    r.separator = " > ";
    r.yamlText = kPresets;
    std::vector<std::string> byKey, none;
    bool stillOpenAfterBranch = false;
    gScript = [&](WindowHandle d) {
        HWND tree = GetDlgItem(d, PVM::kCtlPresetTree);
        HWND edit = GetDlgItem(d, PVM::kCtlFilterEdit);
        // After each filter text the test sends the edit's change notification itself (control id
        // in the low word, kEnChange in the high word), then reads the tree back.
        SetWindowText(edit, "fact");
        SendMessage(d, kWmCommand, PVM::kCtlFilterEdit | (kEnChange << 16), reinterpret_cast<LParam>(edit));
        // "fact" matches the branch name Factory, so all of its children stay, even Bright, which
        // lacks the word. User is dropped.
        byKey = VisibleTree(tree);
        // Two spaces make an empty word, which matches nothing, as in FilterMatches, so the tree
        // empties.
        SetWindowText(edit, "warm  bright");
        SendMessage(d, kWmCommand, PVM::kCtlFilterEdit | (kEnChange << 16), reinterpret_cast<LParam>(edit));
        none = VisibleTree(tree);
        // An empty filter restores the full tree before the confirm steps.
        SetWindowText(edit, "");
        SendMessage(d, kWmCommand, PVM::kCtlFilterEdit | (kEnChange << 16), reinterpret_cast<LParam>(edit));
        // The first item is a branch: Return on it does nothing.
        SendMessage(tree, kTvmSelectItem, kTvgnCaret, SendMessage(tree, kTvmGetNextItem, kTvgnRoot, 0));
        SetFocus(tree);
        // A Return key up on a branch must not end the dialog, so the check right after expects
        // the dialog to still be open.
        SendMessage(tree, kWmKeyUp, kVkReturn, 0);
        stillOpenAfterBranch = !IsDialogEnded(d);
        // The last leaf, by a double click.
        const auto user = SendMessage(tree, kTvmGetNextItem, kTvgnNext, SendMessage(tree, kTvmGetNextItem, kTvgnRoot, 0));
        SendMessage(tree, kTvmSelectItem, kTvgnCaret, SendMessage(tree, kTvmGetNextItem, kTvgnChild, user));
        // Rows: Factory (closed), User (the last branch that stayed is opened), My Warm.
        PostMessage(tree, kWmLButtonDblClk, 0, (2 + 18 * 2 + 5) << 16);
    };
    EXPECT_EQ(PVM::ShowPresetTreeDialog(nullptr, &r), 0);
    EXPECT_EQ(byKey, (std::vector<std::string>{"Factory", "  Warm", "  Bright"}));
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(stillOpenAfterBranch);
    EXPECT_STREQ(r.result.c_str(), "User > My Warm");
}

TEST_F(DialogsTest, PresetTreeCancelsAndRefusesBadYaml) {
    PVM::PresetTreeRequest r;
    r.view = view;
    r.yamlText = kPresets;
    // Escape in the filter edit cancels the dialog, which returns -2.
    gScript = [&](WindowHandle d) { PostKey(GetDlgItem(d, PVM::kCtlFilterEdit), kVkEscape); };
    EXPECT_EQ(PVM::ShowPresetTreeDialog(nullptr, &r), -2);
    gScript = nullptr;
    // The flow sequence is never closed. The script is cleared first, since a parse failure is
    // expected to give -1.
    r.yamlText = "a: [b, c";  // does not parse: the dialog ends with an error
    EXPECT_EQ(PVM::ShowPresetTreeDialog(nullptr, &r), -1);
    EXPECT_EQ(PVM::ShowPresetTreeDialog(nullptr, nullptr), -7);
    // Roots that are no map, or an empty map, leave the tree empty (nothing to choose).
    for (const char* yaml : {"[a, b]", "{}", "just text"}) {
        r.yamlText = yaml;
        // Starting with one entry means an empty result shows that the script really ran and read
        // the tree.
        std::vector<std::string> shown{"x"};
        gScript = [&](WindowHandle d) { shown = VisibleTree(GetDlgItem(d, PVM::kCtlPresetTree)); };
        EXPECT_EQ(PVM::ShowPresetTreeDialog(nullptr, &r), -2) << yaml;
        EXPECT_TRUE(shown.empty()) << yaml;
    }
}

TEST_F(DialogsTest, MessageBoxAnswers) {
    PVM::DialogRequest r;
    r.view = view;
    r.caption = "Note";
    r.text = "Saved.";
    std::string text;
    // Reads the text of the box's control with id -1, expected to hold the request's text.
    gScript = [&](WindowHandle box) { text = GetDlgItemText(box, -1); };
    // No script answers the box, and the test expects 0, which its comment calls the default
    // button.
    EXPECT_EQ(PVM::ShowMessageBox(&r), 0);  // headless: the default button
    EXPECT_EQ(text, "Saved.");
    // A null request gives -7 here too.
    EXPECT_EQ(PVM::ShowMessageBox(nullptr), -7);
}

// The completion callback runs once when the field is created and once when the entry finishes.
// Seen records how many calls arrived and what each one carried.
TEST_F(DialogsTest, TextEntryFieldReportsThroughItsCompletion) {
    struct Seen {
        int calls = 0;
        int pendingAtCall = -1;
        int32_t code = -1;
        std::string text;
        // Each call overwrites the fields, so after the final call they hold only the last result.
        static void Done(void* user, PVM::KCTextEntryResult* r) {
            auto* s = static_cast<Seen*>(user);
            ++s->calls;
            s->pendingAtCall = r->pending;
            s->code = r->resultCode;
            s->text = r->text.c_str();
        }
    } seen;
    PVM::HWND owner = view->window;
    PVM::KCTextEntryControl* control = nullptr;
    // The field is placed at (5, 6), 120 by 20, in the owner window. It starts with "1", accepts
    // digits up to a length of 4, and has the accessible name "Gain". &seen is passed back to Done
    // as its user pointer.
    ASSERT_EQ(PVM::CreateTextEntryField(&owner, 5, 6, 120, 20, 0.5f, "1", 0, "0123456789", 4, 2.0, &Seen::Done, &seen,
                                        nullptr, "Gain", &control),
              0);
    ASSERT_NE(control, nullptr);
    HWND w = control->window;
    EXPECT_EQ(seen.calls, 1);  // once at creation, pending set
    EXPECT_EQ(seen.pendingAtCall, 1);
    EXPECT_EQ(PVM::AccessibleNameOf(w), "Gain");
    Rect r{};
    GetWindowRect(w, &r);
    Rect v{};
    GetWindowRect(owner, &v);
    EXPECT_EQ(r.left - v.left, 5);
    EXPECT_EQ(r.top - v.top, 6);
    // Both messages are sent, so they take effect before the next line. '2' is appended to "1",
    // and Return finishes the entry: the window is destroyed, and the second call has pending 0,
    // code 4 and text "12".
    SendMessage(w, kWmChar, '2', 0);
    SendMessage(w, kWmKeyDown, kVkReturn, 0);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.pendingAtCall, 0);
    EXPECT_EQ(seen.code, 4);
    EXPECT_EQ(seen.text, "12");
}

TEST_F(DialogsTest, TemplatesComeFromTheContainersModule) {
    namespace RM = KV_NAMESPACE::RM;
    // The resource manager must be initialised before a container is opened, and it is terminated
    // at the end of the test.
    ASSERT_EQ(RM::InitResourceManager(0x1F20, "tests"), 0);
    ModuleHandle module = LoadModuleAtHostPath((TestModulesDir() + "/DialogModule.dll").c_str());
    ASSERT_NE(module, nullptr);
    RM::KTResContainerRef container = nullptr;
    ASSERT_EQ(RM::OpenResContainerFromModule(reinterpret_cast<RM::HINSTANCE>(module), &container, 2), 0);

    // The resource as the module holds it (what windres made of the dialogs' .rc).
    DialogTemplate t;
    // This checks the raw template parse against the values built into the test module.
    ASSERT_TRUE(LoadDialogTemplate(module, PVM::kDlgPresetTree, &t));
    EXPECT_EQ(t.caption, "Caption");
    EXPECT_EQ(t.style, 0x80C800C0u);
    // The expected size is 253 * 6 / 4 = 379 wide and 250 * 13 / 8 = 406 high, the height rounded
    // down by integer division.
    EXPECT_EQ(t.width, 253 * 6 / 4);
    EXPECT_EQ(t.height, 250 * 13 / 8);
    ASSERT_EQ(t.controls.size(), 3u);
    EXPECT_EQ(t.controls[0].className, "Edit");
    EXPECT_EQ(t.controls[0].id, PVM::kCtlFilterEdit);
    EXPECT_EQ(t.controls[0].style, 0x50810080u);
    EXPECT_STRCASEEQ(t.controls[1].className.c_str(), "SysTreeView32");  // windres writes it in capitals
    // Only the low 16 bits of the tree control's style are compared.
    EXPECT_EQ(t.controls[1].style & 0xFFFF, 0x8027u);
    // Only the converted left and bottom edges of the tree control are checked against the
    // template.
    const Rect tree = DialogUnitsToPixels(7, 35, 236, 169);
    EXPECT_EQ(t.controls[1].rect.left, tree.left);
    EXPECT_EQ(t.controls[1].rect.bottom, tree.bottom);
    EXPECT_EQ(t.controls[2].className, "Button");
    EXPECT_EQ(t.controls[2].text, "Cancel");
    // The other dialog ids load too, while id 777 is expected to be absent.
    for (int id : {108, 109, 520, 101})
        EXPECT_TRUE(LoadDialogTemplate(module, id, &t)) << id;
    EXPECT_FALSE(LoadDialogTemplate(module, 777, &t));

    // Cut anywhere, the resource is refused, never read past its end.
    ResourceHandle res = FindResource(module, MakeIntResource(PVM::kDlgTextEntry), MakeIntResource(5));
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(module, res)));
    const uint32_t size = SizeofResource(module, res);
    // Every prefix shorter than the full resource, including the empty one, is parsed. A refused
    // prefix must leave the output untouched, and an accepted one must hold fewer than 4 controls.
    for (uint32_t n = 0; n < size; ++n) {
        std::vector<uint8_t> cut(bytes, bytes + n);
        DialogTemplate parsed;
        parsed.caption = "untouched";
        if (!ParseDialogTemplate(cut.data(), cut.size(), &parsed))
            EXPECT_EQ(parsed.caption, "untouched");
        else
            EXPECT_LT(parsed.controls.size(), 4u) << n;  // only padding after the last one may be cut
    }

    // The text-entry dialog run from the module's template.
    PVM::DialogRequest r;
    r.view = view;
    r.caption = "From the module";
    r.allowedCharacters = "ab";
    r.maximumLength = 3;
    Rect edit{}, dialog{};
    gScript = [&](WindowHandle d) {
        GetWindowRect(d, &dialog);
        GetWindowRect(GetDlgItem(d, PVM::kCtlTextEntryEdit), &edit);
        // With only 'a' and 'b' allowed and a limit of 3, 'c' is dropped and the final 'b' would
        // be a fourth character, which leaves "aba".
        PostChars(GetDlgItem(d, PVM::kCtlTextEntryEdit), "abcab");
        PostKey(GetDlgItem(d, PVM::kCtlTextEntryEdit), kVkReturn);
    };
    EXPECT_EQ(PVM::ShowTextEntryDialog(container, &r), 0);
    EXPECT_STREQ(r.result.c_str(), "aba");
    // The edit's offset inside the dialog must match the template's dialog units converted to
    // pixels, which shows that the module's template was used.
    const Rect expected = DialogUnitsToPixels(11, 18, 132, 13);
    EXPECT_EQ(edit.left - dialog.left, expected.left);
    EXPECT_EQ(edit.top - dialog.top, expected.top);
    // The container is closed before the resource manager is terminated.
    RM::CloseResContainer(&container);
    RM::TerminateResourceManager();
}

TEST_F(DialogsTest, AboutBoxShowsItsPictureAndLinesOverDisabledWindows) {
    namespace RM = KV_NAMESPACE::RM;
    ASSERT_EQ(RM::InitResourceManager(0x1F20, "tests"), 0);
    const std::string png = ReadBytes(std::string(KV_PNGSUITE_DIR) + "/basn6a08.png");  // 32 x 32
    // The bundle holds the PNG as resource id 7, the id the request asks for.
    const auto bundle = MakePictureBundle(root.DriveC() / "Bundles", "About", {{"PNG_", 7, png}});
    RM::KTResContainerRef container = nullptr;
    ASSERT_EQ(RM::OpenResContainer(PathOf(bundle), 0, &container, 0), 0);
    // A second visible top-level window shows whether the about box disables other windows while
    // it runs.
    HWND other = MakePlainWindow(nullptr, 0, 0, 10, 10);
    ShowWindow(other, kSwShow);
    ShowWindow(GetParent(view->window), kSwShow);

    PVM::AboutBoxRequest r;
    r.container = container;
    r.view = view;
    r.pictureId = 7;
    r.title = "About Korvel";
    r.lines = {"Version 15.10", "\xC2\xA9 Korvel"};
    r.width = 300;
    r.height = 200;
    std::string title, text;
    Rect box{}, info{}, owner{};
    bool otherDisabled = false, hidesCaret = false;
    DpiAwarenessContext during = 0;
    gScript = [&](WindowHandle d) {
        GetWindowText(d, title);
        GetWindowRect(d, &box);
        HWND edit = GetDlgItem(d, PVM::kCtlAboutText);
        GetWindowText(edit, text);
        GetWindowRect(edit, &info);
        otherDisabled = !IsWindowEnabled(other);
        SetFocus(edit);
        hidesCaret = IsCaretHidden(edit);
        during = GetThreadDpiAwarenessContext();
        // Posted, so the click is handled by the box's own loop after activation.
        PostMessage(d, kWmLButtonDown, 0, 0);  // a click anywhere closes it
    };
    const DpiAwarenessContext before = GetThreadDpiAwarenessContext();
    EXPECT_EQ(PVM::ShowAboutBox(&r), 0);
    EXPECT_EQ(title, "About Korvel");
    // Each line is followed by "\r\n", the last one included.
    EXPECT_EQ(text, "Version 15.10\r\n\xC2\xA9 Korvel\r\n");
    GetWindowRect(view->window, &owner);
    EXPECT_EQ(box.right - box.left, 300);
    EXPECT_EQ(box.bottom - box.top, 200);
    // The box uses the same placement rule as the text entry dialog: centred across the view and a
    // quarter of the view's height down.
    EXPECT_EQ(box.left, owner.left + (owner.right - owner.left - 300) / 2);
    EXPECT_EQ(box.top, owner.top + (owner.bottom - owner.top) / 4);
    EXPECT_EQ(info.left - box.left, 4);
    // The text control starts below the 32-pixel picture plus an 8-pixel gap, and it fills the
    // rest of the 200-pixel height (200 - 40 = 160).
    EXPECT_EQ(info.top - box.top, 32 + 8);
    EXPECT_EQ(info.bottom - info.top, 200 - 32 - 8);
    EXPECT_TRUE(otherDisabled);
    EXPECT_TRUE(IsWindowEnabled(other));  // enabled again
    EXPECT_TRUE(hidesCaret);
    // While the box runs, the thread's DPI context is expected to be kDpiContextUnawareGdiScaled.
    // Afterwards the earlier context must be back.
    EXPECT_EQ(during, kDpiContextUnawareGdiScaled);
    EXPECT_EQ(GetThreadDpiAwarenessContext(), before);
    int32_t w = 0, h = 0;
    // The loaded picture stays in the request after Show returns, which is why it is released at
    // the end.
    ASSERT_TRUE(GetBitmapSize(r.picture.GetNativeHandle(), &w, &h));  // kept in the request
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);

    // A picture that cannot be loaded: the box has its title and nothing else.
    PVM::AboutBoxRequest missing;
    missing.container = container;
    missing.view = view;
    missing.pictureId = 99;
    missing.title = "About";
    // Starting from a non-null handle means a null result shows that the lookup really ran.
    HWND edit = reinterpret_cast<HWND>(1);
    gScript = [&](WindowHandle d) { edit = GetDlgItem(d, PVM::kCtlAboutText); };
    // Without a picture there is no text control, and the box still returns 0 when nobody clicks.
    EXPECT_EQ(PVM::ShowAboutBox(&missing), 0);  // nobody clicks: closed
    EXPECT_EQ(edit, nullptr);
    EXPECT_EQ(missing.picture.GetNativeHandle(), nullptr);
    EXPECT_EQ(PVM::ShowAboutBox(nullptr), -7);

    // The picture is released before the container it came from is closed.
    r.picture.Release();
    RM::CloseResContainer(&container);
    RM::TerminateResourceManager();
}

}  // namespace
}  // namespace kvtest
