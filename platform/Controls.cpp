// platform/Controls.cpp: edit controls, tree views and modal dialogs (see Controls.h).
#include "platform/Controls.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Display.h"
#include "platform/DisplayBackend.h"
#include "platform/Errors.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "platform/Paint.h"
#include "platform/Resources.h"
#include "platform/Text.h"

namespace kvplat {

namespace {

constexpr const char* kModalDialogClass = "KvDialog";
constexpr uint32_t kWhite = 0xFFFFFF, kFace = 0xF0F0F0, kEdge = 0x7A7A7A, kInk = 0x000000,
                   kSelection = 0x0078D7, kSelectedInk = 0xFFFFFF;
constexpr int kTreeRowHeight = 18, kTreeIndent = 16;

int ControlId(WindowHandle w) { return static_cast<int>(GetWindowLongPtr(w, kGwlpId)); }
uint32_t StyleOf(WindowHandle w) { return static_cast<uint32_t>(GetWindowLongPtr(w, kGwlStyle)); }
// Packs the control's id into the low word and the notification code into the high word of wParam,
// with the control as lParam; for example, id 1001 with code 3 gives 1001 | (3 << 16). A control
// without a parent notifies nobody.
void Notify(WindowHandle control, uint32_t code) {
    if (WindowHandle parent = GetParent(control))
        SendMessage(parent, kWmCommand,
                    static_cast<WParam>(static_cast<uint16_t>(ControlId(control))) | (WParam{code} << 16),
                    reinterpret_cast<LParam>(control));
}

// ----- Edit -----

// An edit control's state lives in its extra bytes (offset 0), so that its user data
// stays free for whoever subclasses it.
struct EditState {
    // Both ends are indexes into the UTF-16 form of the window text, and selEnd is where the caret
    // is drawn. They can fall behind the text when it changes elsewhere, so each reader calls
    // Clamp first.
    size_t selStart = 0, selEnd = 0;  // UTF-16 units, start <= end after Clamp
    // Set by HideCaret and cleared by ShowCaret. It is a flag, not a count: one ShowCaret undoes
    // any number of HideCaret calls.
    bool caretHidden = false;
    // Kept only so that kWmGetFont can give it back.
    intptr_t font = 0;
};
// Null before kWmNcCreate has run, after kWmNcDestroy, and when the allocation in kWmNcCreate
// failed.
EditState* EditOf(WindowHandle w) { return reinterpret_cast<EditState*>(GetWindowLongPtr(w, 0)); }

std::u16string Text16(WindowHandle w) {
    std::string text;
    GetWindowText(w, text);
    return ToUtf16(text);
}
// Pulls both ends into [0, length] and orders them. For example, start 10 and end 3 on a 5-unit
// text become 5 and 3, then swap to 3 and 5.
void Clamp(EditState& s, size_t length) {
    s.selStart = std::min(s.selStart, length);
    s.selEnd = std::min(s.selEnd, length);
    if (s.selStart > s.selEnd)
        std::swap(s.selStart, s.selEnd);
}

// Replaces the selection with text; the caret after it. False when nothing changed.
bool Replace(WindowHandle w, EditState& s, const std::u16string& with) {
    // A read-only control refuses every edit, including paste, backspace and kEmReplaceSel, before
    // any text is read.
    if (StyleOf(w) & kEsReadOnly)
        return false;
    std::u16string text = Text16(w);
    Clamp(s, text.size());
    // Deleting with an empty selection, such as a backspace at position 0, changes nothing and
    // sends no kEnChange.
    if (with.empty() && s.selStart == s.selEnd)
        return false;
    text.replace(s.selStart, s.selEnd - s.selStart, with);
    // The caret lands after the inserted text. For example, "abcd" with selection 1..3 replaced by
    // "X" gives "aXd" with the caret at 2.
    s.selStart = s.selEnd = s.selStart + with.size();
    std::string utf8;
    Utf16ToUtf8(text, utf8);
    SetWindowText(w, utf8.c_str());
    InvalidateRect(w, nullptr, false);
    // The parent is notified only after the new text is stored, so a handler that reads the text
    // sees the result.
    Notify(w, kEnChange);
    return true;
}

void EditChar(WindowHandle w, EditState& s, char16_t c) {
    std::u16string text = Text16(w);
    Clamp(s, text.size());
    switch (c) {
    case 1:  // Ctrl+A
        s.selStart = 0;
        s.selEnd = text.size();
        InvalidateRect(w, nullptr, false);
        return;
    case 8:  // Backspace: the selection, or the unit before the caret (a whole pair)
        if (s.selStart == s.selEnd && s.selStart > 0) {
            // When the unit before the caret is a low surrogate and at least two units precede it,
            // the step back is two units, so a surrogate pair is deleted whole.
            s.selStart -= (s.selStart >= 2 && text[s.selStart - 1] >= 0xDC00 && text[s.selStart - 1] <= 0xDFFF) ? 2 : 1;
        }
        Replace(w, s, u"");
        return;
    // Return inserts CR LF only in a multi-line control. A single-line control ignores it here; in
    // a dialog, DialogKey has already turned it into the default button's command.
    case 13:
        if (StyleOf(w) & kEsMultiline)
            Replace(w, s, u"\r\n");
        return;
    case 22: {  // Ctrl+V
        std::string data;
        if (OpenClipboard(w)) {
            if (!GetClipboardData(kCfText, data))
                data.clear();
            CloseClipboard();
        }
        // Clipboard text may carry its terminating zero, and bytes after an inner zero are dropped
        // as well, so only the text before the first zero is pasted.
        if (!data.empty() && data.back() == '\0')
            data.pop_back();
        if (const size_t zero = data.find('\0'); zero != std::string::npos)
            data.resize(zero);
        // A single-line control keeps only the part before the first CR or LF.
        if (!(StyleOf(w) & kEsMultiline)) {  // one line: the first
            if (const size_t eol = data.find_first_of("\r\n"); eol != std::string::npos)
                data.resize(eol);
        }
        Replace(w, s, ToUtf16(data));
        return;
    }
    default:
        // Control characters below 32 that have no case above are dropped.
        if (c >= 32)
            Replace(w, s, std::u16string(1, c));
        return;
    }
}

void EditKey(WindowHandle w, EditState& s, uint32_t vk) {
    const std::u16string text = Text16(w);
    Clamp(s, text.size());
    switch (vk) {
    case kVkLeft:
        // Without a selection, Left steps back one UTF-16 unit. With a selection, it collapses to
        // the selection's start; Right collapses to its end.
        s.selStart = s.selEnd = (s.selStart == s.selEnd && s.selStart > 0) ? s.selStart - 1 : s.selStart;
        break;
    case kVkRight:
        s.selStart = s.selEnd = (s.selStart == s.selEnd && s.selEnd < text.size()) ? s.selEnd + 1 : s.selEnd;
        break;
    case kVkHome: s.selStart = s.selEnd = 0; break;
    case kVkEnd: s.selStart = s.selEnd = text.size(); break;
    case kVkDelete:
        // Without a selection, Delete removes the unit after the caret, and at the end of the text
        // it does nothing. With a selection, it removes the selection.
        if (s.selStart == s.selEnd && s.selEnd < text.size())
            ++s.selEnd;
        Replace(w, s, u"");
        return;
    default: return;
    }
    InvalidateRect(w, nullptr, false);
}

void EditPaint(WindowHandle w, EditState& s) {
    PaintStruct ps;
    BeginPaint(w, &ps);
    Rect r{};
    GetClientRect(w, &r);
    // A read-only control is painted on the face colour, and an editable one on white.
    DisplayFill(w, r, (StyleOf(w) & kEsReadOnly) ? kFace : kWhite);
    if (StyleOf(w) & kWsBorder)
        DisplayFrame(w, r, kEdge);
    const std::u16string text = Text16(w);
    Clamp(s, text.size());
    // Lines at CR LF (or LF); a single-line control shows the part that holds the caret.
    int32_t y = 2;
    size_t start = 0;
    // Lines are split at LF and a trailing CR is dropped from each. Drawing starts at x 3 and y 2,
    // and each line advances by its measured height.
    for (;;) {
        size_t end = text.find(u'\n', start);
        const size_t stop = end == std::u16string::npos ? text.size() : end;
        std::u16string line = text.substr(start, stop - start);
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
        std::string utf8;
        Utf16ToUtf8(line, utf8);
        int32_t lw = 0, lh = 0;
        MeasureControlText(utf8.c_str(), &lw, &lh);
        // The caret's line is the one whose span [start, stop] holds selEnd. When the caret sits
        // right after a line's LF, it belongs to the next line.
        const bool hasCaret = s.selEnd >= start && s.selEnd <= stop;
        // The selection is drawn on the caret's line only, and only when it also starts on that
        // line. The selected text is measured in UTF-8 and redrawn in the selection ink over a
        // highlight.
        if (hasCaret && s.selStart != s.selEnd && s.selStart >= start) {
            std::string before, selected;
            Utf16ToUtf8(text.substr(start, s.selStart - start), before);
            Utf16ToUtf8(text.substr(s.selStart, s.selEnd - s.selStart), selected);
            int32_t bw = 0, sw = 0, hh = 0;
            MeasureControlText(before.c_str(), &bw, &hh);
            MeasureControlText(selected.c_str(), &sw, &hh);
            DisplayText(w, 3, y, utf8, kInk);
            DisplayFill(w, {3 + bw, y, 3 + bw + sw, y + lh}, kSelection);
            DisplayText(w, 3 + bw, y, selected, kSelectedInk);
        } else {
            DisplayText(w, 3, y, utf8, kInk);
        }
        // The caret is a one-pixel bar after the text before selEnd. It is drawn only while the
        // control has focus and no HideCaret is in force.
        if (hasCaret && GetFocus() == w && !s.caretHidden) {
            std::string before;
            Utf16ToUtf8(text.substr(start, s.selEnd - start), before);
            int32_t bw = 0, hh = 0;
            MeasureControlText(before.c_str(), &bw, &hh);
            DisplayFill(w, {3 + bw, y, 4 + bw, y + lh}, kInk);
        }
        y += lh;
        // Painting stops after the last line or once y passes the bottom of the client area.
        if (end == std::u16string::npos || y > r.bottom)
            break;
        start = end + 1;
    }
    EndPaint(w, &ps);
}

LResult EditProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
    EditState* s = EditOf(w);
    switch (m) {
    case kWmNcCreate:
        try {
            // The state lives in extra bytes at offset 0, which RegisterControlClasses reserves.
            // If the allocation fails, the answer is 0 with kErrNotEnoughMemory set.
            SetWindowLongPtr(w, 0, reinterpret_cast<intptr_t>(new EditState));
        } catch (const std::exception&) {
            SetLastError(kErrNotEnoughMemory);
            return 0;
        }
        return 1;
    case kWmCreate:
        return 0;  // the caret starts at the beginning
    case kWmNcDestroy:
        // The slot is cleared before the delete, so any later message finds a null state and goes
        // to DefWindowProc.
        SetWindowLongPtr(w, 0, 0);
        delete s;
        return 0;
    }
    if (!s)
        return DefWindowProc(w, m, wp, lp);
    switch (m) {
    case kWmChar:
        EditChar(w, *s, static_cast<char16_t>(wp & 0xFFFF));
        return 0;
    case kWmKeyDown:
        EditKey(w, *s, static_cast<uint32_t>(wp));
        return 0;
    case kEmGetSel: {
        Clamp(*s, Text16(w).size());
        // wParam and lParam, when not null, receive the full 32-bit ends. The return value holds
        // each end cut to 0xFFFF; for example, 5..70000 gives 5 | (0xFFFF << 16).
        if (wp)
            *reinterpret_cast<uint32_t*>(wp) = static_cast<uint32_t>(s->selStart);
        if (lp)
            *reinterpret_cast<uint32_t*>(lp) = static_cast<uint32_t>(s->selEnd);
        return static_cast<LResult>((std::min<size_t>(s->selStart, 0xFFFF)) | (std::min<size_t>(s->selEnd, 0xFFFF) << 16));
    }
    case kEmSetSel: {
        // (0, -1) selects everything; a start of -1 removes the selection.
        const size_t length = Text16(w).size();
        const intptr_t a = static_cast<intptr_t>(wp), b = lp;
        // A start of -1 collapses the selection onto its clamped end. Any other negative start and
        // any negative end mean the text length: (0, -1) on 7 units gives 0..7, and (5, 2) is
        // reordered to 2..5 by Clamp.
        if (a == -1) {
            Clamp(*s, length);
            s->selStart = s->selEnd;
        } else {
            s->selStart = a < 0 ? length : static_cast<size_t>(a);
            s->selEnd = b < 0 ? length : static_cast<size_t>(b);
            Clamp(*s, length);
        }
        InvalidateRect(w, nullptr, false);
        return 0;
    }
    case kEmReplaceSel:
        // A null lParam is taken as empty text, which deletes the selection and does nothing when
        // there is none.
        Replace(w, *s, ToUtf16(lp ? reinterpret_cast<const char*>(lp) : ""));
        return 0;
    case kWmSetFont:
        s->font = static_cast<intptr_t>(wp);
        return 0;
    case kWmGetFont:
        return s->font;
    case kWmSetFocus:
    // Focus changes only repaint, because the caret and nothing else depends on focus.
    case kWmKillFocus:
        InvalidateRect(w, nullptr, false);
        return 0;
    case kWmLButtonDown:
        // A click only takes focus. The caret does not move to the click point.
        SetFocus(w);
        return 0;
    case kWmPaint:
        EditPaint(w, *s);
        return 0;
    default:
        return DefWindowProc(w, m, wp, lp);
    }
}

// ----- Tree view -----

struct TreeNode {
    // Handle of the parent, and 0 for top-level items. Every node's handle is also listed in its
    // parent's children.
    TreeItem parent = 0;
    std::string text;
    std::vector<TreeItem> children;
    bool expanded = false;
};
struct TreeState {
    // Node 0 is created in kWmNcCreate and is never erased, not even by deleting the root.
    std::map<TreeItem, TreeNode> nodes;  // 0 is the invisible root
    // Handles come from this counter and are never reused, so a deleted handle never names a new
    // item.
    TreeItem next = 1;
    // The selected item, and 0 for none. Deleting the item or one of its ancestors resets it to 0.
    TreeItem caret = 0;
    intptr_t font = 0;
};
TreeState* TreeOf(WindowHandle w) { return reinterpret_cast<TreeState*>(GetWindowLongPtr(w, 0)); }

// Lets callers pass kTviRoot wherever the root node 0 is meant.
TreeItem Norm(TreeItem item) { return item == kTviRoot ? 0 : item; }

void DeleteSubtree(TreeState& t, TreeItem item) {
    auto it = t.nodes.find(item);
    if (it == t.nodes.end())
        return;
    // The list of children is copied because each recursive call erases its child from this same
    // vector.
    const std::vector<TreeItem> children = it->second.children;
    for (TreeItem c : children)
        DeleteSubtree(t, c);
    if (t.caret == item)
        t.caret = 0;
    // Deleting the root empties the tree but keeps node 0, so the control stays usable.
    if (item == 0) {
        t.nodes[0].children.clear();
        return;
    }
    auto& siblings = t.nodes[it->second.parent].children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
    t.nodes.erase(item);
}

// The visible items in display order with their depth.
void Visible(const TreeState& t, TreeItem item, int depth, std::vector<std::pair<TreeItem, int>>& out) {
    const auto it = t.nodes.find(item);
    if (it == t.nodes.end())
        return;
    for (TreeItem c : it->second.children) {
        out.emplace_back(c, depth);
        if (t.nodes.at(c).expanded)
            Visible(t, c, depth + 1, out);
    }
}

TreeItem Relation(const TreeState& t, uint32_t relation, TreeItem item) {
    // Finds the item's position among its parent's children and steps from it. It gives 0 for the
    // root, for an unknown item and past either end.
    auto sibling = [&](int step) -> TreeItem {
        const auto it = t.nodes.find(item);
        if (item == 0 || it == t.nodes.end())
            return 0;
        const auto& sibs = t.nodes.at(it->second.parent).children;
        const auto pos = std::find(sibs.begin(), sibs.end(), item) - sibs.begin();
        const auto want = pos + step;
        return (want >= 0 && want < static_cast<long>(sibs.size())) ? sibs[static_cast<size_t>(want)] : 0;
    };
    switch (relation) {
    // Nothing scrolls here, so the first visible item is always the first top-level item, and 0
    // when the tree is empty.
    case kTvgnRoot:
    case kTvgnFirstVisible: {
        const auto& top = t.nodes.at(0).children;
        return top.empty() ? 0 : top.front();
    }
    case kTvgnNext: return sibling(1);
    case kTvgnPrevious: return sibling(-1);
    case kTvgnParent: {
        const auto it = t.nodes.find(item);
        // A top-level item answers 0, the root.
        return it == t.nodes.end() ? 0 : it->second.parent;
    }
    case kTvgnChild: {
        const auto it = t.nodes.find(Norm(item));
        return (it == t.nodes.end() || it->second.children.empty()) ? 0 : it->second.children.front();
    }
    case kTvgnNextVisible: {
        std::vector<std::pair<TreeItem, int>> v;
        Visible(t, 0, 0, v);
        // A linear scan of the visible list. The last visible item, and an item hidden under a
        // collapsed ancestor, both answer 0.
        for (size_t i = 0; i + 1 < v.size(); ++i)
            if (v[i].first == item)
                return v[i + 1].first;
        return 0;
    }
    case kTvgnCaret: return t.caret;
    default: return 0;
    }
}

void TreeMoveCaret(WindowHandle w, TreeState& t, int step) {
    std::vector<std::pair<TreeItem, int>> v;
    Visible(t, 0, 0, v);
    if (v.empty())
        return;
    long pos = -1;
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i].first == t.caret)
            pos = static_cast<long>(i);
    // A caret that is not visible, or is 0, goes to the first visible item. Otherwise it steps
    // within range; for example, with three rows and the caret on the last, a step of +1 stays on
    // the last.
    pos = pos < 0 ? 0 : std::clamp<long>(pos + step, 0, static_cast<long>(v.size()) - 1);
    t.caret = v[static_cast<size_t>(pos)].first;
    InvalidateRect(w, nullptr, false);
}

void TreePaint(WindowHandle w, TreeState& t) {
    PaintStruct ps;
    BeginPaint(w, &ps);
    Rect r{};
    GetClientRect(w, &r);
    DisplayFill(w, r, kWhite);
    DisplayFrame(w, r, kEdge);
    std::vector<std::pair<TreeItem, int>> v;
    Visible(t, 0, 0, v);
    int32_t y = 2;
    for (const auto& [item, depth] : v) {
        const TreeNode& n = t.nodes.at(item);
        const int32_t x = 4 + depth * kTreeIndent;
        // The prefix is "+ " for a collapsed item with children, "- " for an expanded one and two
        // spaces for a leaf. Each depth level indents by kTreeIndent.
        std::string label = (n.children.empty() ? "  " : (n.expanded ? "- " : "+ ")) + n.text;
        if (item == t.caret) {
            int32_t lw = 0, lh = 0;
            MeasureControlText(label.c_str(), &lw, &lh);
            // The selected row uses the selection colours while the tree has focus, and the face
            // colour with normal ink otherwise.
            DisplayFill(w, {x - 1, y, x + lw + 2, y + kTreeRowHeight}, GetFocus() == w ? kSelection : kFace);
            DisplayText(w, x, y + 1, label, GetFocus() == w ? kSelectedInk : kInk);
        } else {
            DisplayText(w, x, y + 1, label, kInk);
        }
        y += kTreeRowHeight;
        if (y > r.bottom)
            break;
    }
    EndPaint(w, &ps);
}

LResult TreeProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
    TreeState* t = TreeOf(w);
    switch (m) {
    case kWmNcCreate:
        try {
            auto* state = new TreeState;
            state->nodes[0] = TreeNode{};
            SetWindowLongPtr(w, 0, reinterpret_cast<intptr_t>(state));
        } catch (const std::exception&) {
            SetLastError(kErrNotEnoughMemory);
            return 0;
        }
        return 1;
    case kWmNcDestroy:
        SetWindowLongPtr(w, 0, 0);
        delete t;
        return 0;
    }
    if (!t)
        return DefWindowProc(w, m, wp, lp);
    // Map and string operations can throw when memory runs out. The catch below turns that into an
    // answer of 0 with kErrNotEnoughMemory set.
    try {
        switch (m) {
        case kTvmInsertItemA: {
            const auto* ins = reinterpret_cast<const TreeInsert*>(lp);
            if (!ins)
                return 0;
            const TreeItem parent = Norm(ins->parent);
            // Only the parent and the text are used. A new item always goes after the parent's
            // last child and starts collapsed.
            auto it = t->nodes.find(parent);
            if (it == t->nodes.end())
                return 0;
            const TreeItem item = t->next++;
            TreeNode node;
            node.parent = parent;
            // The text is taken only when kTvifText is in the mask and the pointer is not null;
            // otherwise the item is left with an empty string.
            node.text = ((ins->mask & kTvifText) && ins->text) ? ins->text : "";
            t->nodes[item] = std::move(node);
            t->nodes[parent].children.push_back(item);
            InvalidateRect(w, nullptr, false);
            return static_cast<LResult>(item);
        }
        case kTvmDeleteItem: {
            // Deleting kTviRoot or 0 removes every item, and the tree stays usable.
            const TreeItem item = Norm(static_cast<TreeItem>(lp));
            if (!t->nodes.count(item))
                return 0;
            DeleteSubtree(*t, item);
            InvalidateRect(w, nullptr, false);
            return 1;
        }
        case kTvmExpand: {
            auto it = t->nodes.find(static_cast<TreeItem>(lp));
            // The root cannot be expanded. The low two bits of wParam choose: kTveExpand expands,
            // kTveCollapse collapses, and any other value toggles.
            if (it == t->nodes.end() || lp == 0)
                return 0;
            it->second.expanded = (wp & 3) == kTveExpand ? true : (wp & 3) == kTveCollapse ? false : !it->second.expanded;
            InvalidateRect(w, nullptr, false);
            return 1;
        }
        // The count leaves out the invisible root node.
        case kTvmGetCount: return static_cast<LResult>(t->nodes.size() - 1);
        case kTvmGetNextItem: return static_cast<LResult>(Relation(*t, static_cast<uint32_t>(wp), static_cast<TreeItem>(lp)));
        case kTvmSelectItem:
            // Only kTvgnCaret is honoured. An lParam of 0 clears the selection, and an unknown
            // item is refused.
            if (wp != kTvgnCaret || (lp != 0 && !t->nodes.count(static_cast<TreeItem>(lp))))
                return 0;
            t->caret = static_cast<TreeItem>(lp);
            // Selecting makes the item visible: its ancestors expand.
            for (TreeItem p = t->caret ? t->nodes.at(t->caret).parent : 0; p != 0; p = t->nodes.at(p).parent)
                t->nodes.at(p).expanded = true;
            InvalidateRect(w, nullptr, false);
            return 1;
        case kTvmGetItemA: {
            auto* info = reinterpret_cast<TreeItemInfo*>(lp);
            if (!info)
                return 0;
            const auto it = t->nodes.find(info->item);
            if (info->item == 0 || it == t->nodes.end())
                return 0;
            if ((info->mask & kTvifText) && info->buffer && info->size > 0) {
                // At most size - 1 bytes are copied, always followed by a zero. For example,
                // "Folder" with size 4 gives "Fol".
                const size_t n = std::min(it->second.text.size(), static_cast<size_t>(info->size - 1));
                std::copy_n(it->second.text.data(), n, info->buffer);
                info->buffer[n] = '\0';
            }
            info->children = static_cast<int>(it->second.children.size());
            return 1;
        }
        case kWmKeyDown:
            if (wp == kVkUp)
                TreeMoveCaret(w, *t, -1);
            else if (wp == kVkDown)
                TreeMoveCaret(w, *t, 1);
            else if ((wp == kVkRight || wp == kVkLeft) && t->caret) {
                // Right expands the selected item and Left collapses it. The caret itself stays
                // where it is.
                t->nodes.at(t->caret).expanded = wp == kVkRight;
                InvalidateRect(w, nullptr, false);
            }
            return 0;
        case kWmLButtonDown:
        case kWmLButtonDblClk: {
            SetFocus(w);
            std::vector<std::pair<TreeItem, int>> v;
            Visible(*t, 0, 0, v);
            // The y coordinate is the signed high word of lParam, less the 2-pixel top margin. For
            // example, y 40 gives 38 / 18 = 2, the third visible row, and a click below the last
            // row leaves the caret unchanged.
            const int y = static_cast<int16_t>((lp >> 16) & 0xFFFF) - 2;
            if (y >= 0 && static_cast<size_t>(y / kTreeRowHeight) < v.size()) {
                t->caret = v[static_cast<size_t>(y / kTreeRowHeight)].first;
                InvalidateRect(w, nullptr, false);
            }
            return 0;
        }
        case kWmSetFont: t->font = static_cast<intptr_t>(wp); return 0;
        case kWmGetFont: return t->font;
        case kWmSetFocus:
        case kWmKillFocus: InvalidateRect(w, nullptr, false); return 0;
        case kWmPaint: TreePaint(w, *t); return 0;
        default: return DefWindowProc(w, m, wp, lp);
        }
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return 0;
    }
}

// ----- Modal dialogs -----

struct DialogState {
    // The DialogState sits on DialogBox's stack. Its address stays in the dialog's slot 0 only
    // while DialogBox runs, and it is cleared before the window is destroyed.
    DialogProc proc = nullptr;
    bool done = false;
    intptr_t result = 0;
    int defaultId = kIdOk;
};
DialogState* DialogOf(WindowHandle w) { return reinterpret_cast<DialogState*>(GetWindowLongPtr(w, 0)); }

LResult DialogWindowProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
    DialogState* s = DialogOf(w);
    // The dialog's procedure sees every message except kWmNcDestroy. A nonzero answer is final,
    // and kWmInitDialog's answer is always returned because DialogBox uses it to decide focus.
    if (s && s->proc && m != kWmNcDestroy) {
        const intptr_t handled = s->proc(w, m, wp, lp);
        if (handled || m == kWmInitDialog)
            return handled;
    }
    switch (m) {
    case kWmClose:
        // Closing the window goes through the same path as a Cancel button, a kWmCommand with
        // kIdCancel.
        SendMessage(w, kWmCommand, kIdCancel, 0);
        return 0;
    case kWmPaint:
        DisplayPaintFlat(w, kFace);
        return 0;
    default:
        return DefWindowProc(w, m, wp, lp);
    }
}

bool IsInside(WindowHandle dialog, WindowHandle w) {
    // Walks up the parent chain, so the dialog itself counts as inside.
    for (; w; w = GetParent(w))
        if (w == dialog)
            return true;
    return false;
}

// Escape and Return of a dialog (IsDialogMessage's part that the dialogs here need).
bool DialogKey(WindowHandle dialog, const Message& m) {
    if (m.message != kWmKeyDown || !IsInside(dialog, m.window))
        return false;
    DialogState* s = DialogOf(dialog);
    // Escape sends kIdCancel even when the dialog has no state.
    if (m.wParam == kVkEscape) {
        SendMessage(dialog, kWmCommand, kIdCancel, 0);
        return true;
    }
    if (m.wParam == kVkReturn && s) {
        std::string cls;
        // A multi-line edit keeps its Return.
        if (GetClassName(m.window, cls) && cls == kEditClass && (StyleOf(m.window) & kEsMultiline))
            return false;
        // The lParam is the default button's handle, which is null when no control has that id.
        // Returning true keeps the key-down from being dispatched.
        SendMessage(dialog, kWmCommand, static_cast<WParam>(static_cast<uint16_t>(s->defaultId)),
                    reinterpret_cast<LParam>(GetDlgItem(dialog, s->defaultId)));
        return true;
    }
    return false;
}

// The character a key-down makes on the US layout (what TranslateMessage would post):
// letters by Shift and Caps Lock, Ctrl+letter as its control character, the digit row's
// and punctuation's shifted forms; 0 for keys without one.
char16_t CharOfKey(uint32_t vk) {
    const bool shift = GetKeyState(kVkShift) < 0, control = GetKeyState(kVkControl) < 0;
    const bool caps = (GetKeyState(0x14 /* VK_CAPITAL */) & 1) != 0;
    // Keys pressed with Alt make no character.
    if (GetKeyState(kVkMenu) < 0)
        return 0;
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl with a letter gives 1 to 26; for example, Ctrl+A gives 1 and Ctrl+V gives 22, which
        // EditChar handles. Without Ctrl, a letter is upper case when exactly one of Shift and
        // Caps Lock is on.
        if (control)
            return static_cast<char16_t>(vk - 'A' + 1);
        return static_cast<char16_t>((shift != caps) ? vk : vk - 'A' + 'a');
    }
    if (control)
        return 0;
    const uint32_t c = MapVirtualKey(vk, kMapVkVkToChar) & 0xFFFF;
    // Unshifted keys, the control characters 8, 9, 13 and 27, and the numpad range keep the mapped
    // character as it is.
    if (!c || !shift || c == 8 || c == 9 || c == 13 || c == 27 || (vk >= kVkNumpad0 && vk <= kVkNumpad0 + 15))
        return static_cast<char16_t>(c);
    static const char kPlain[] = "1234567890-=[]\\;',./`";
    static const char kShifted[] = "!@#$%^&*()_+{}|:\"<>?~";
    // A shifted key finds its plain character's index and takes the character at the same index of
    // kShifted; for example, '1' at index 0 gives '!' and '=' gives '+'.
    if (const char* at = std::char_traits<char>::find(kPlain, sizeof kPlain - 1, static_cast<char>(c)))
        return static_cast<char16_t>(kShifted[at - kPlain]);
    return static_cast<char16_t>(c);
}

}  // namespace

void RegisterControlClasses() {
    RegisterMessageBoxClasses();
    const struct {
        const char* name;
        WindowProc proc;
    } classes[] = {{kEditClass, &EditProc}, {kTreeViewClass, &TreeProc}, {kModalDialogClass, &DialogWindowProc}};
    for (const auto& c : classes) {
        WindowClassInfo info;
        // Classes that already exist are skipped, so the call on every DialogBox registers nothing
        // new after the first.
        if (GetClassInfo(nullptr, c.name, &info))
            continue;
        info.style = kCsGlobalClass;
        info.proc = c.proc;
        // Eight bytes hold the state pointer at offset 0 for all three classes.
        info.windowExtra = 8;  // the control's state
        info.name = c.name;
        RegisterClass(info);
    }
}

Rect DialogUnitsToPixels(int32_t x, int32_t y, int32_t width, int32_t height) noexcept {
    // Horizontal units scale by 6/4 and vertical ones by 13/8, with the far edges computed from x
    // + width. For example, x 10 and width 20 give 15..45, and y 8 and height 16 give 13..39.
    const auto px = [](int32_t v) { return v * 6 / 4; };
    const auto py = [](int32_t v) { return v * 13 / 8; };
    return {px(x), py(y), px(x + width), py(y + height)};
}

bool EndDialog(WindowHandle dialog, intptr_t result) noexcept {
    std::string cls;
    // Only windows of the modal dialog class with a live state are accepted; any other window
    // fails with kErrInvalidWindowHandle.
    DialogState* s = (GetClassName(dialog, cls) && cls == kModalDialogClass) ? DialogOf(dialog) : nullptr;
    if (!s) {
        SetLastError(kErrInvalidWindowHandle);
        return false;
    }
    // The first call's result is kept. Later calls still return true but change nothing.
    if (!s->done) {
        s->done = true;
        s->result = result;
        // A blocked GetMessage in DialogBox's loop has to wake up to see done.
        PostMessage(dialog, kWmNull, 0, 0);  // wakes the dialog's loop
    }
    return true;
}

bool IsDialogEnded(WindowHandle dialog) noexcept {
    std::string cls;
    DialogState* s = (GetClassName(dialog, cls) && cls == kModalDialogClass) ? DialogOf(dialog) : nullptr;
    return s && s->done;
}

intptr_t DialogBox(const DialogTemplate& dialog, WindowHandle owner, DialogProc proc, LParam init) {
    // A null owner is allowed, and the dialog then centres on the primary monitor's work area.
    if (owner && !IsWindow(owner)) {
        SetLastError(kErrInvalidWindowHandle);
        return -1;
    }
    RegisterControlClasses();
    Rect area{};
    if (owner) {
        GetWindowRect(owner, &area);
    } else {
        MonitorInfo mi;
        GetMonitorInfo(MonitorFromPoint({0, 0}, kMonitorDefaultToPrimary), &mi);
        area = mi.work;
    }
    DialogState state;
    state.proc = proc;
    // The dialog is centred in the area; for example, an area of 0..1000 and width 300 give left
    // 350. It is created hidden so that its controls exist before it shows, and before slot 0 is
    // set its messages go to DefWindowProc.
    WindowHandle box = CreateWindow(0, kModalDialogClass, dialog.caption.c_str(), (dialog.style | kWsPopup) & ~kWsVisible,
                                    area.left + (area.right - area.left - dialog.width) / 2,
                                    area.top + (area.bottom - area.top - dialog.height) / 2, dialog.width,
                                    dialog.height, owner, nullptr, nullptr);
    if (!box)
        return -1;
    SetWindowLongPtr(box, 0, reinterpret_cast<intptr_t>(&state));
    WindowHandle firstControl = nullptr;
    for (const DialogControl& c : dialog.controls) {
        WindowHandle w = CreateWindow(c.exStyle, c.className.c_str(), c.text.c_str(), c.style | kWsChild,
                                      c.rect.left, c.rect.top, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top,
                                      box, nullptr, nullptr);
        // If a control fails, the half-built dialog is destroyed and the control's error is put
        // back after DestroyWindow, which could change it.
        if (!w) {
            const uint32_t error = GetLastError();
            DestroyWindow(box);
            SetLastError(error);
            return -1;
        }
        SetWindowLongPtr(w, kGwlpId, c.id);
        std::string cls;
        GetClassName(w, cls);
        // The last default push button in the template becomes the button that Return presses.
        if (cls == "Button" && (c.style & 0xF) == kBsDefPushButton)
            state.defaultId = c.id;
        // Focus goes by default to the first control that is not a Static.
        if (!firstControl && cls != "Static")
            firstControl = w;
    }
    // The owner is disabled only if it was enabled, so an owner that was already disabled stays
    // disabled afterwards.
    const bool ownerEnabled = owner && IsWindowEnabled(owner);
    if (ownerEnabled)
        EnableWindow(owner, false);
    // A nonzero kWmInitDialog answer gives focus to the first control, unless the procedure
    // already ended the dialog.
    if (SendMessage(box, kWmInitDialog, reinterpret_cast<WParam>(firstControl), init) && firstControl &&
        !state.done)
        SetFocus(firstControl);
    // Every step is guarded by IsWindow, because the procedure or a CBT hook may destroy the
    // dialog.
    if (!state.done && IsWindow(box)) {
        RunCbtHooks(kHcbtActivate, reinterpret_cast<WParam>(box), 0);
        if (IsWindow(box) && !IsWindowVisible(box))
            ShowWindow(box, kSwShow);
        if (IsWindow(box))
            SetForegroundWindow(box);
    }
    const bool displayed = IsDisplayed();
    Message m;
    bool quit = false;
    while (!state.done && IsWindow(box)) {
        if (displayed) {
            // With a display, GetMessage blocks; 0 means kWmQuit and a negative value an error.
            // Both leave the loop.
            const int got = GetMessage(&m, nullptr, 0, 0);
            if (got <= 0) {
                quit = got == 0;
                break;
            }
        } else if (!PeekMessage(&m, nullptr, 0, 0, kPmRemove)) {
            // Nobody can answer: the dialog is cancelled.
            SendMessage(box, kWmCommand, kIdCancel, 0);
            // Without a display, an empty queue cancels the dialog. If the procedure did not call
            // EndDialog, the result is forced to kIdCancel.
            if (!state.done) {
                state.done = true;
                state.result = kIdCancel;
            }
            break;
        } else if (m.message == kWmQuit) {
            quit = true;
            break;
        }
        if (DialogKey(box, m))
            continue;
        // Keys typed into the dialog's controls become characters, handled right after
        // their key, before the next key.
        const char16_t c = (m.message == kWmKeyDown && IsInside(box, m.window))
                               ? CharOfKey(static_cast<uint32_t>(m.wParam))
                               : char16_t{0};
        DispatchMessage(&m);
        // The character is skipped if handling the key destroyed its target window.
        if (c && IsWindow(m.window)) {
            Message character = m;
            character.message = kWmChar;
            character.wParam = c;
            DispatchMessage(&character);
        }
    }
    if (quit)
        PostQuitMessage(static_cast<int>(m.wParam));  // the thread's loop ends after the dialog
    if (ownerEnabled)
        EnableWindow(owner, true);
    if (IsWindow(box)) {
        SetWindowLongPtr(box, 0, 0);
        DestroyWindow(box);
    }
    // When the loop ends without EndDialog (a quit, an error or a destroyed dialog), the result is
    // kIdCancel.
    return state.done ? state.result : static_cast<intptr_t>(kIdCancel);
}

namespace {

// Reads a dialog resource: little-endian words, never past the end.
class TemplateReader {
public:
    TemplateReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool Ok() const { return mOk; }
    // A read past the end gives 0 and sets the failure flag, which never resets. The position does
    // not move, so the reads after it fail too.
    uint16_t Word() {
        if (mPos + 2 > mSize) {
            mOk = false;
            return 0;
        }
        const uint16_t v = static_cast<uint16_t>(mData[mPos] | (mData[mPos + 1] << 8));
        mPos += 2;
        return v;
    }
    uint32_t Dword() {
        // The low word comes first in little-endian order.
        const uint32_t lo = Word();
        return lo | (static_cast<uint32_t>(Word()) << 16);
    }
    int16_t Short() { return static_cast<int16_t>(Word()); }
    uint8_t Byte() {
        if (mPos + 1 > mSize) {
            mOk = false;
            return 0;
        }
        return mData[mPos++];
    }
    std::string String() {
        std::u16string units;
        // Reads UTF-16 units up to a zero unit, or up to the point where reading fails.
        for (uint16_t u = Word(); mOk && u != 0; u = Word())
            units.push_back(static_cast<char16_t>(u));
        std::string out;
        Utf16ToUtf8(units, out);
        return out;
    }
    // A name or an ordinal (0xFFFF and a number, given back as -1 and *ordinal).
    std::string NameOrOrdinal(int* ordinal) {
        *ordinal = -1;
        // Looks at the next two bytes without consuming them: 0xFF 0xFF starts an ordinal, and
        // anything else starts a zero-ended string.
        if (mPos + 2 <= mSize && mData[mPos] == 0xFF && mData[mPos + 1] == 0xFF) {
            Word();
            *ordinal = Word();
            return {};
        }
        return String();
    }
    void Skip(size_t n) {
        if (mPos + n > mSize)
            mOk = false;
        else
            mPos += n;
    }
    // Pads the position to a multiple of 4 from the start of the data; for example, position 18
    // skips 2 bytes and position 20 skips none.
    void AlignDword() { Skip((4 - (mPos & 3)) & 3); }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
    bool mOk = true;
};

}  // namespace

bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate* out) {
    if (!data || !out)
        return false;
    try {
        TemplateReader r(static_cast<const uint8_t*>(data), size);
        DialogTemplate t;
        const uint16_t version = r.Word(), signature = r.Word();
        // The extended layout is recognised by version 1 with signature 0xFFFF. In the classic
        // layout those two words are the style's low and high halves.
        const bool extended = version == 1 && signature == 0xFFFF;
        uint32_t style = 0;
        if (extended) {
            r.Dword();  // help id
            r.Dword();  // extended style
            style = r.Dword();
        } else {
            style = version | (static_cast<uint32_t>(signature) << 16);
            r.Dword();  // extended style
        }
        const uint16_t count = r.Word();
        r.Short();  // x and y: the dialog is placed by its caller
        r.Short();
        const int16_t cx = r.Short(), cy = r.Short();
        int ordinal = 0;
        r.NameOrOrdinal(&ordinal);  // menu
        r.NameOrOrdinal(&ordinal);  // class
        t.caption = r.String();
        if (style & 0x40) {  // DS_SETFONT: point size, and weight, italic and charset when extended, face
            r.Word();
            if (extended) {
                r.Word();
                r.Byte();
                r.Byte();
            }
            r.String();
        }
        // One check covers the whole header, because the reader's failure flag is sticky.
        if (!r.Ok() || cx < 0 || cy < 0)
            return false;
        t.style = style;
        // For example, cx 200 and cy 100 become 300 by 162 pixels, since 100 * 13 / 8 rounds down.
        const Rect size = DialogUnitsToPixels(0, 0, cx, cy);
        t.width = size.right;
        t.height = size.bottom;
        static const char* const kOrdinalClasses[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};
        for (uint16_t i = 0; i < count; ++i) {
            // Each control record starts on a 4-byte boundary.
            r.AlignDword();
            DialogControl c;
            if (extended) {
                r.Dword();  // help id
                c.exStyle = r.Dword();
                c.style = r.Dword();
            } else {
                c.style = r.Dword();
                c.exStyle = r.Dword();
            }
            const int16_t x = r.Short(), y = r.Short(), w = r.Short(), h = r.Short();
            // The extended layout has a signed 32-bit id and the classic one a signed 16-bit id,
            // so a classic 0xFFFF becomes -1.
            c.id = extended ? static_cast<int>(static_cast<int32_t>(r.Dword())) : static_cast<int16_t>(r.Word());
            c.className = r.NameOrOrdinal(&ordinal);
            if (ordinal >= 0) {
                // Class ordinals 0x80 to 0x85 map in order to the names in kOrdinalClasses, with
                // 0x80 giving "Button". Any other ordinal rejects the template.
                if (ordinal < 0x80 || ordinal > 0x85)
                    return false;
                c.className = kOrdinalClasses[ordinal - 0x80];
            }
            c.text = r.NameOrOrdinal(&ordinal);
            // A text given as an ordinal becomes "#" and its number, for example "#101".
            if (ordinal >= 0)
                c.text = "#" + std::to_string(ordinal);
            // The leading word gives the number of bytes of creation data to skip.
            r.Skip(r.Word());  // creation data
            if (!r.Ok() || w < 0 || h < 0)
                return false;
            c.rect = DialogUnitsToPixels(x, y, w, h);
            t.controls.push_back(std::move(c));
        }
        *out = std::move(t);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool LoadDialogTemplate(ModuleHandle m, int id, DialogTemplate* out) {
    ResourceHandle res = FindResource(m, MakeIntResource(static_cast<uint16_t>(id)), MakeIntResource(5));
    if (!res)
        return false;
    const void* bytes = LockResource(LoadResource(m, res));
    // A failed lock or parse sets kErrInvalidData. A failed FindResource keeps whatever error it
    // set.
    if (!bytes || !ParseDialogTemplate(bytes, SizeofResource(m, res), out)) {
        SetLastError(kErrInvalidData);
        return false;
    }
    return true;
}

bool SetDlgItemText(WindowHandle dialog, int id, const char* text) noexcept {
    WindowHandle w = GetDlgItem(dialog, id);
    if (!w) {
        SetLastError(kErrInvalidWindowHandle);
        return false;
    }
    // A null text clears the control.
    return SetWindowText(w, text ? text : "");
}

std::string GetDlgItemText(WindowHandle dialog, int id) {
    std::string text;
    // A missing control gives an empty string, the same as a control with no text.
    if (WindowHandle w = GetDlgItem(dialog, id))
        GetWindowText(w, text);
    return text;
}

bool HideCaret(WindowHandle window) noexcept {
    std::string cls;
    // Only edit controls of this file carry the flag; any other window fails with
    // kErrInvalidWindowHandle.
    EditState* s = (GetClassName(window, cls) && cls == kEditClass) ? EditOf(window) : nullptr;
    if (!s) {
        SetLastError(kErrInvalidWindowHandle);
        return false;
    }
    s->caretHidden = true;
    // The repaint makes EditPaint leave out the caret bar.
    InvalidateRect(window, nullptr, false);
    return true;
}

bool ShowCaret(WindowHandle window) noexcept {
    std::string cls;
    EditState* s = (GetClassName(window, cls) && cls == kEditClass) ? EditOf(window) : nullptr;
    if (!s) {
        SetLastError(kErrInvalidWindowHandle);
        return false;
    }
    s->caretHidden = false;
    InvalidateRect(window, nullptr, false);
    return true;
}

bool IsCaretHidden(WindowHandle window) noexcept {
    std::string cls;
    EditState* s = (GetClassName(window, cls) && cls == kEditClass) ? EditOf(window) : nullptr;
    // A window that is not one of these edit controls answers false.
    return s && s->caretHidden;
}

}  // namespace kvplat
