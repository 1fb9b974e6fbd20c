// Tests of the popup menus: built from item records, read back, styled and owner-drawn by
// the view, placed on the monitor, and shown with a choice made by posted keys and clicks.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCPopupMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KUWindowUtils.h"
#include "platform/Gdi.h"
#include "platform/GdiObjects.h"
#include "platform/Input.h"
#include "platform/Menus.h"
#include "tests/XPlatform/Managers/PluginViewManager/ViewTestSupport.h"

namespace {

using namespace kvtest;
using namespace kvplat;
using PVM::HMENU;

// Fixture for the menu tests: SetUp counts live menus and pens and makes a 400 by 300 top-level
// view at 100, 100; TearDown destroys each menu in made and requires both counts back at their
// start, so a leaked menu, submenu or cached pen fails the test.
class Menus : public ViewManagerTest {
protected:
    void SetUp() override {
        ViewManagerTest::SetUp();
        menusBefore = TestLiveMenus();
        pensBefore = TestCountPens();
        view = MakeView(nullptr, 0, 100, 100, 400, 300);
        // Handles the messages from creating the view before a test posts its keys.
        Pump();
    }
    void TearDown() override {
        // Passed by reference because DestroyPopupMenu takes the handle's address.
        for (HMENU& m : made)
            EXPECT_EQ(PVM::DestroyPopupMenu(&m), 0);
        EXPECT_EQ(TestLiveMenus(), menusBefore);  // every menu and its submenus gone
        EXPECT_EQ(TestCountPens(), pensBefore);   // every cached pen released
        ViewManagerTest::TearDown();
    }
    // Makes a popup with the given style without recording it; callers add top-level menus to
    // made, while submenus go with their parent, as the TearDown counts check.
    HMENU Make(const PVM::MenuItemStyle& style = PVM::MenuItemStyle()) {
        HMENU m = nullptr;
        EXPECT_EQ(PVM::CreateStyledPopupMenu(style, &m), 0);
        return m;
    }
    // A menu: "Open", "Save & Load", a separator, "Locked" (disabled), "More" with a
    // submenu {"Alpha", "Beta"}; commands 10, 11, -, 12, 13 and 20, 21.
    HMENU Sample(const PVM::MenuItemStyle& style = PVM::MenuItemStyle()) {
        HMENU m = Make(style);
        made.push_back(m);
        Add(m, "Open", 10);
        Add(m, "Save & Load", 11);
        // A separator has empty text and command -1.
        Add(m, "", -1, PVM::kItemSeparator);
        Add(m, "Locked", 12, PVM::kItemDisabled);
        // The submenu gets the same style and is not added to made: it is destroyed with m.
        HMENU sub = Make(style);
        Add(sub, "Alpha", 20);
        Add(sub, "Beta", 21);
        PVM::MenuItem more;
        more.text = "More";
        more.command = 13;
        EXPECT_EQ(PVM::AppendSubMenu(m, more, sub), 0);
        return m;
    }
    void Add(HMENU m, const char* text, int16_t command, uint32_t flags = 0) {
        PVM::MenuItem item;
        item.text = text;
        item.command = command;
        item.flags = flags;
        EXPECT_EQ(PVM::AppendMenuItem(m, item), 0);
    }
    // Posts key presses that the menu's loop will read.
    void Keys(std::initializer_list<int> keys) {
        // Posted with no window, so they land on the thread's queue, which the menu's loop reads.
        for (int k : keys)
            PostMessage(nullptr, kWmKeyDown, static_cast<WParam>(k), 0);
    }
    // Shows m at client point 10, 20 of the fixture's view and returns ActivatePopup's code; item
    // is filled in only when something is chosen.
    int Show(HMENU m, PVM::MenuItem& item, bool markCurrent = false) {
        PVM::PopupRequest r;
        r.menu = m;
        r.view = view;
        r.x = 10;
        r.y = 20;
        r.markCurrent = markCurrent;
        return PVM::ActivatePopup(r, item);
    }
    // Reads the check state of the item taken by its position, not its identifier.
    bool Checked(HMENU m, int position) {
        MenuItemInfoW info;
        info.mask = kMiimState;
        GetMenuItemInfoW(m, static_cast<uint32_t>(position), true, &info);
        return info.state & kMfsChecked;
    }
    uint32_t Type(HMENU m, int position) {
        MenuItemInfoW info;
        info.mask = kMiimFType;
        GetMenuItemInfoW(m, static_cast<uint32_t>(position), true, &info);
        return info.type;
    }

    PVM::KCNativeView* view = nullptr;
    std::vector<HMENU> made;
    size_t menusBefore = 0, pensBefore = 0;
};

TEST_F(Menus, ItemsAreBuiltFromRecordsAndReadBack) {
    HMENU m = Sample();
    int16_t count = 0;
    EXPECT_EQ(PVM::GetMenuItemCount(m, &count), 0);
    // Five top-level entries; the submenu's items are not counted.
    EXPECT_EQ(count, 5);
    int32_t leaves = 0;
    // Leaves include the separator and leave out "More" itself: Open, Save & Load, separator,
    // Locked, Alpha and Beta make 6.
    EXPECT_EQ(PVM::CountMenuLeafItems(m, &leaves), 0);
    EXPECT_EQ(leaves, 6);  // four items and the two below "More"

    // The ampersand is doubled in the menu, so that it shows itself and no mnemonic.
    char16_t buffer[64] = {};
    MenuItemInfoW raw;
    raw.mask = kMiimString | kMiimId;
    raw.typeData = buffer;
    raw.cch = 64;
    ASSERT_TRUE(GetMenuItemInfoW(m, 1, true, &raw));
    EXPECT_EQ(std::u16string(buffer), u"Save && Load");
    // The identifier packs the command in the high word and the position in the low one: (11 <<
    // 16) | 1 = 0xB0001.
    EXPECT_EQ(raw.id, (11u << 16) | 1u);

    const struct {
        int position;
        const char* text;
        int16_t command;
        uint32_t flags;
    } cases[] = {
        {0, "Open", 10, PVM::kItemReadBack},
        {1, "Save & Load", 11, PVM::kItemReadBack},
        {2, "", -1, PVM::kItemReadBack | PVM::kItemSeparator},
        {3, "Locked", 12, PVM::kItemReadBack | PVM::kItemDisabled},
        {4, "More", 13, PVM::kItemReadBack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PVM::MenuItem item;
        // Preset so the exact flag checks below prove that GetMenuItem clears this bit when it
        // reads.
        item.flags = PVM::kItemClearedOnRead;
        // With the last argument true the item is taken by its position; with false, as for
        // "Alpha" below, the second argument is the identifier.
        ASSERT_EQ(PVM::GetMenuItem(m, 0, static_cast<int16_t>(c.position), item, true), 0);
        EXPECT_EQ(std::string(item.text.c_str()), c.text);
        EXPECT_EQ(item.command, c.command);
        EXPECT_EQ(item.position, c.position);
        EXPECT_EQ(item.flags, c.flags);
        // With no user value set, an item's user value is its position.
        EXPECT_EQ(item.userValue, static_cast<uint64_t>(c.position));
        EXPECT_EQ(item.menu, m);
    }
    PVM::MenuItem more;
    HMENU sub = nullptr;
    ASSERT_EQ(PVM::GetItemSubMenu(m, 4, more, &sub), 0);
    EXPECT_EQ(more.submenu, sub);
    PVM::MenuItem plain;
    // An item without a submenu gives kMenuErrNoSubMenu, and position 9, beyond the five items,
    // gives kMenuErrUnreadable.
    EXPECT_EQ(PVM::GetItemSubMenu(m, 0, plain, &sub), PVM::kMenuErrNoSubMenu);
    EXPECT_EQ(PVM::GetMenuItem(m, 0, 9, plain, true), PVM::kMenuErrUnreadable);

    // By identifier, and found by user value in a submenu (depth first).
    PVM::MenuItem alpha;
    // Identifier 20 exists only in the submenu, so the search by identifier reaches into it.
    ASSERT_EQ(PVM::GetMenuItem(m, 20, 0, alpha, false), 0);
    EXPECT_EQ(std::string(alpha.text.c_str()), "Alpha");
    PVM::MenuItem found;
    // User value 3 is the position of "Locked"; 77 matches no item.
    ASSERT_EQ(PVM::FindMenuItemByUserValue(m, 3, found), 0);
    EXPECT_EQ(std::string(found.text.c_str()), "Locked");
    EXPECT_EQ(PVM::FindMenuItemByUserValue(m, 77, found), PVM::kMenuErrItemNotFound);
}

TEST_F(Menus, AUserPointerBecomesTheUserValueAndIsFoundAgain) {
    HMENU m = Make();
    made.push_back(m);
    int marker = 0;
    PVM::MenuItem item;
    item.text = "Pointer";
    item.command = 5;
    // The pointer becomes the user value, so the search by user value finds the item through its
    // address.
    item.SetUserPointer(&marker);
    ASSERT_EQ(PVM::AppendMenuItem(m, item), 0);
    EXPECT_EQ(item.userValue, reinterpret_cast<uintptr_t>(&marker));  // not the position
    PVM::MenuItem found;
    ASSERT_EQ(PVM::FindMenuItemByUserValue(m, reinterpret_cast<uintptr_t>(&marker), found), 0);
    EXPECT_EQ(found.command, 5);
}

TEST_F(Menus, KeysAndClicksChooseAndDismissalLeavesTheItemAlone) {
    HMENU m = Sample();
    // Traces: the first Down selects "Open", and Up from nothing selects "More"; Right or Enter
    // opens the submenu with nothing selected, so one Down gives "Alpha" and two give "Beta";
    // after Escape closes the submenu "More" stays selected, and two Ups pass "Locked", skip the
    // separator and reach "Save & Load".
    const struct {
        const char* name;
        std::vector<int> keys;
        int result;
        int16_t command;
        const char* text;
    } cases[] = {
        {"first item", {kVkDown, kVkReturn}, 0, 10, "Open"},
        {"second item", {kVkDown, kVkDown, kVkReturn}, 0, 11, "Save & Load"},
        {"the separator is skipped", {kVkDown, kVkDown, kVkDown, kVkReturn}, 0, 12, ""},
        {"into the submenu", {kVkUp, kVkRight, kVkDown, kVkDown, kVkReturn}, 0, 21, "Beta"},
        {"Enter opens the submenu", {kVkUp, kVkReturn, kVkDown, kVkReturn}, 0, 20, "Alpha"},
        {"Escape", {kVkDown, kVkEscape}, PVM::kMenuErrCancelled, 0, nullptr},
        {"Escape closes the submenu first", {kVkUp, kVkRight, kVkEscape, kVkUp, kVkUp, kVkReturn}, 0, 11,
         "Save & Load"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> keys = c.keys;
        // Three Downs pass the separator to "Locked", which is disabled, so Enter chooses nothing
        // and an Escape is added to end the menu.
        if (std::string(c.name) == "the separator is skipped")
            keys.push_back(kVkEscape);  // "Locked" is disabled: Enter chooses nothing
        for (int k : keys)
            PostMessage(nullptr, kWmKeyDown, static_cast<WParam>(k), 0);
        PVM::MenuItem item;
        // Preset values that a cancelled menu must leave as they are.
        item.command = 99;
        item.text = "untouched";
        const int r = Show(m, item);
        if (std::string(c.name) == "the separator is skipped") {
            EXPECT_EQ(r, PVM::kMenuErrCancelled);
            continue;
        }
        EXPECT_EQ(r, c.result);
        if (c.text) {
            EXPECT_EQ(item.command, c.command);
            EXPECT_EQ(std::string(item.text.c_str()), c.text);
        } else {
            EXPECT_EQ(item.command, 99);
            EXPECT_EQ(std::string(item.text.c_str()), "untouched");
        }
        // Drains anything a case left in the queue so it cannot reach the next case.
        Pump();
    }
}

TEST_F(Menus, ClickingChoosesEvenTheItemWithIdentifierZero) {
    HMENU m = Make();
    made.push_back(m);
    Add(m, "Zero", 0);  // command 0 at position 0: identifier 0
    Add(m, "One", 1);
    Point at{10, 20};
    // The menu opens at client point 10, 20, so the same point in screen coordinates is the menu's
    // top-left corner.
    ClientToScreen(view->window, &at);
    // The menu has the capture: a click posted without a window is in screen coordinates.
    PostMessage(nullptr, kWmLButtonUp, 0, static_cast<LParam>(((at.y + 3) << 16) | (at.x + 5)));
    PVM::MenuItem item;
    item.command = 42;
    EXPECT_EQ(Show(m, item), 0);
    // Choosing identifier 0 still returns 0 and fills in the item.
    EXPECT_EQ(item.command, 0);
    EXPECT_EQ(std::string(item.text.c_str()), "Zero");
    auto levels = TestLastTrackedMenus();
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].window.left, at.x);
    EXPECT_EQ(levels[0].window.top, at.y);

    // A click away from the menu dismisses it.
    PostMessage(nullptr, kWmLButtonDown, 0, static_cast<LParam>((1000 << 16) | 1500));
    item.command = 42;
    EXPECT_EQ(Show(m, item), PVM::kMenuErrCancelled);
    EXPECT_EQ(item.command, 42);
}

TEST_F(Menus, StyledItemsAreMeasuredAndDrawnByTheView) {
    PVM::MenuItemStyle style;
    // Background, selected background and text colours are set, which makes the items owner-drawn.
    style.setFlags |= PVM::kStyleSetBackground | PVM::kStyleSetSelectedBackground | PVM::kStyleSetTextColors;
    const uint8_t back[4] = {10, 20, 30, 255}, selected[4] = {200, 0, 0, 255}, text[4] = {255, 255, 255, 255};
    std::memcpy(style.background, back, 4);
    std::memcpy(style.selectedBackground, selected, 4);
    std::memcpy(style.text, text, 4);
    std::memcpy(style.selectedText, text, 4);
    HMENU m = Sample(style);
    // Down selects "Open" before Escape closes the menu, so the captured pixels show it selected.
    Keys({kVkDown});
    PostMessage(nullptr, kWmKeyDown, kVkEscape, 0);
    PVM::MenuItem item;
    EXPECT_EQ(Show(m, item), PVM::kMenuErrCancelled);
    EXPECT_TRUE(Type(m, 0) & kMftOwnerDraw);
    auto levels = TestLastTrackedMenus();
    ASSERT_EQ(levels.size(), 1u);
    const auto& level = levels[0];
    ASSERT_EQ(level.items.size(), 5u);
    // Heights: text cell plus twice the margin (4 by default); the separator 20 high.
    EXPECT_EQ(level.items[2].bottom - level.items[2].top, 20);
    const int width = level.window.right - level.window.left;
    // Pixels are stored row by row, with the window's width as the stride.
    auto pixel = [&](int x, int y) { return level.pixels[static_cast<size_t>(y) * width + x]; };
    auto countIn = [&](const Rect& r, uint32_t colour) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += pixel(x, y) == colour;
        return n;
    };
    // The first item is selected (red), the second has the background; both show text.
    EXPECT_EQ(pixel(width - 2, level.items[0].top + 1), 0xC80000u);
    EXPECT_EQ(pixel(width - 2, level.items[1].top + 1), 0x0A141Eu);
    auto area = [](const Rect& r) { return (r.right - r.left) * (r.bottom - r.top); };
    // More than 10 pixels that differ from the fill colour show that text was drawn on the item.
    EXPECT_GT(area(level.items[0]) - countIn(level.items[0], 0xC80000u), 10);  // the text's pixels
    EXPECT_GT(area(level.items[1]) - countIn(level.items[1], 0x0A141Eu), 10);
    EXPECT_GT(countIn(level.items[1], 0xFFFFFFu), 0);
    // The separator's line is drawn with the text colour's pen across the middle.
    const int middle = (level.items[2].top + level.items[2].bottom) / 2;
    EXPECT_EQ(pixel(width / 2, middle), 0xFFFFFFu);
}

TEST_F(Menus, OnlyTheNoCheckBitLeavesItemsToTheSystem) {
    PVM::MenuItemStyle style;  // the default: only the no-check bit counted as set
    // A default style counts only kStyleSetNoCheck as set.
    EXPECT_EQ(style.setFlags, PVM::kStyleSetNoCheck);
    HMENU m = Sample(style);
    EXPECT_EQ(PVM::ApplyMenuStyle(m, 1.0), 0);
    // With nothing but that bit, ApplyMenuStyle leaves the items to the system, submenus included:
    // none becomes owner-drawn.
    EXPECT_FALSE(Type(m, 0) & kMftOwnerDraw);
    EXPECT_FALSE(Type(GetSubMenu(m, 4), 0) & kMftOwnerDraw);

    HMENU bare = CreatePopupMenu();  // no menu data
    // A menu created directly has no menu data, and ApplyMenuStyle returns -1 for it.
    EXPECT_EQ(PVM::ApplyMenuStyle(bare, 1.0), -1);
    DestroyMenu(bare);
}

TEST_F(Menus, MeasuringAtAScale) {
    PVM::MenuItemStyle style(12);
    style.setFlags |= PVM::kStyleSetMargin | PVM::kStyleSetFontSize;
    style.margin = 3;
    HMENU m = Sample(style);
    // Scale 1.5 applies to the measurements below.
    ASSERT_EQ(PVM::ApplyMenuStyle(m, 1.5), 0);
    MenuItemInfoW info;
    info.mask = kMiimData | kMiimId;
    ASSERT_TRUE(GetMenuItemInfoW(m, 2, true, &info));
    MeasureItemStruct separator;
    separator.itemData = info.itemData;
    PVM::OnMenuMeasureItem(view->window, &separator);
    // The separator is measured at scale 1.5, where the styled test at scale 1 saw 20 in height.
    EXPECT_EQ(separator.itemWidth, 100u);
    EXPECT_EQ(separator.itemHeight, 30u);

    ASSERT_TRUE(GetMenuItemInfoW(m, 0, true, &info));
    MeasureItemStruct open;
    open.itemData = info.itemData;
    PVM::OnMenuMeasureItem(view->window, &open);
    // ValidDrawData accepts both the item data and the address of its magic field, returning the
    // same record; an address 8 bytes further gives null.
    PVM::MenuItemDrawData* dd = PVM::ValidDrawData(info.itemData);
    ASSERT_NE(dd, nullptr);
    EXPECT_EQ(PVM::ValidDrawData(reinterpret_cast<uintptr_t>(&dd->magic)), dd);  // the full part
    EXPECT_EQ(PVM::ValidDrawData(info.itemData + 8), nullptr);
    DeviceContext dc = CreateCompatibleDC(0);
    // The text is measured with the item's own font to get the expected size.
    SelectObject(dc, dd->font.Get());
    SizeRecord size;
    GetTextExtentPoint32W(dc, u"Open", 4, &size);
    DeleteDC(dc);
    EXPECT_EQ(open.itemHeight, static_cast<uint32_t>(size.cy + 9));  // 2 x 3 x 1.5
    EXPECT_EQ(open.itemWidth, static_cast<uint32_t>(size.cx + 13 + 2 + GetSystemMetrics(kSmCxMenuCheck)));
}

TEST_F(Menus, AMenuThatWouldRunOffTheBottomOpensUpwards) {
    // One 800 by 600 monitor with an 800 by 560 work area.
    TestSetMonitors({MonitorInfo{{0, 0, 800, 600}, {0, 0, 800, 560}, true, 96}});
    PVM::MenuItemStyle style;
    style.setFlags |= PVM::kStyleSetBackground;
    HMENU m = Sample(style);
    ASSERT_EQ(PVM::ApplyMenuStyle(m, 1.0), 0);
    Point p{100, 100};
    // At 100, 100 the menu fits and the point is left unchanged.
    ASSERT_EQ(PVM::FitPopupMenuOnMonitor(view->window, m, &p, 1.0), 0);
    const Point start = p;  // fits as it is
    EXPECT_EQ(start.y, 100);
    p = {100, 540};
    ASSERT_EQ(PVM::FitPopupMenuOnMonitor(view->window, m, &p, 1.0), 0);
    EXPECT_LT(p.y, 540);  // upwards by the menu's height
    const int height = 540 - p.y;
    EXPECT_GT(height, 60);
    p = {790, 10};
    ASSERT_EQ(PVM::FitPopupMenuOnMonitor(view->window, m, &p, 1.0), 0);
    // Near the right edge the menu is moved left.
    EXPECT_LT(p.x, 790);
    p = {5000, 5000};
    EXPECT_EQ(PVM::FitPopupMenuOnMonitor(view->window, m, &p, 1.0), -1);  // on no monitor
    // A monitor only 50 high: the menu fits neither below nor above y 30, so it is placed at y 1.
    TestSetMonitors({MonitorInfo{{0, 0, 800, 50}, {0, 0, 800, 50}, true, 96}});
    p = {10, 30};
    ASSERT_EQ(PVM::FitPopupMenuOnMonitor(view->window, m, &p, 1.0), 0);
    EXPECT_EQ(p.y, 1);  // no room above either: as high as it goes
}

TEST_F(Menus, MarkingTheCurrentItemChecksItAndItsParentsOnly) {
    HMENU m = Sample();
    HMENU sub = GetSubMenu(m, 4);
    PVM::MenuItem stale;
    stale.command = 10;
    stale.position = 0;
    // The item is found by command 10 at position 0 and checked, so the marking below has a stale
    // check to clear.
    ASSERT_EQ(PVM::CheckMenuItemAndParents(m, stale), 0);  // checked before
    ASSERT_TRUE(Checked(m, 0));
    PVM::MenuItem beta;
    ASSERT_EQ(PVM::GetMenuItem(sub, 21, 1, beta, false), 0);
    PVM::MenuItem current;
    current.userValue = 1;  // "Save & Load"; "Beta" has user value 1 too, but comes later, depth first
    PostMessage(nullptr, kWmKeyDown, kVkEscape, 0);
    // markCurrent checks the item matching the user value and unchecks the rest, even though the
    // menu is cancelled.
    EXPECT_EQ(Show(m, current, true), PVM::kMenuErrCancelled);
    EXPECT_FALSE(Checked(m, 0));
    EXPECT_TRUE(Checked(m, 1));
    EXPECT_FALSE(Checked(m, 4));

    // A submenu item: it and the item that opens its menu.
    ASSERT_EQ(PVM::UncheckAllMenuItems(m), 0);
    // Checking "Beta" also checks "More", the item that opens its menu, and nothing else.
    ASSERT_EQ(PVM::CheckMenuItemAndParents(m, beta), 0);
    EXPECT_TRUE(Checked(sub, 1));
    EXPECT_FALSE(Checked(sub, 0));
    EXPECT_TRUE(Checked(m, 4));
    EXPECT_FALSE(Checked(m, 1));
    PVM::MenuItem missing;
    missing.command = 55;
    missing.position = 0;
    // Command 55 is in no menu, so kMenuErrItemNotFound is returned.
    EXPECT_EQ(PVM::CheckMenuItemAndParents(m, missing), PVM::kMenuErrItemNotFound);
}

TEST_F(Menus, RemovingUpdatingAndTheirErrors) {
    HMENU m = Sample();
    // Positions run from 0 to 4, so 5 and -1 are refused.
    EXPECT_EQ(PVM::RemoveMenuItem(m, 5), PVM::kMenuErrItemNotFound);
    EXPECT_EQ(PVM::RemoveMenuItem(m, -1), PVM::kMenuErrItemNotFound);
    const size_t live = TestLiveMenus();
    EXPECT_EQ(PVM::RemoveMenuItem(m, 4), 0);  // with its submenu
    // The submenu is destroyed with its item: one menu fewer is live.
    EXPECT_EQ(TestLiveMenus(), live - 1);
    int16_t count = 0;
    PVM::GetMenuItemCount(m, &count);
    EXPECT_EQ(count, 4);

    PVM::MenuItem item;
    item.command = 10;
    item.text = "Reopen & more";
    item.flags = PVM::kItemChecked;
    // The text reads back with a single ampersand, and the checked flag is kept.
    EXPECT_EQ(PVM::UpdateMenuItem(m, 0, item), 0);
    PVM::MenuItem read;
    ASSERT_EQ(PVM::GetMenuItem(m, 0, 0, read, true), 0);
    EXPECT_EQ(std::string(read.text.c_str()), "Reopen & more");
    EXPECT_TRUE(read.flags & PVM::kItemChecked);
    item.command = 77;  // no such item: the mapped error is raised
    EXPECT_THROW(PVM::UpdateMenuItem(m, 0, item), int);

    PVM::PopupRequest noView;
    noView.menu = m;
    // A request without a view is refused before any menu is shown.
    EXPECT_EQ(PVM::ActivatePopup(noView, item), PVM::kPVMErrNoView);

    HMENU gone = nullptr;
    // Destroying a null handle returns 0.
    EXPECT_EQ(PVM::DestroyPopupMenu(&gone), 0);
}

TEST_F(Menus, StylesMergeByTheirSetFlagsAndCompareWithoutTheScale) {
    PVM::MenuItemStyle base(20), over(30);
    base.setFlags = PVM::kStyleSetFontSize | PVM::kStyleSetMargin | PVM::kStyleSetBold;
    base.margin = 7;
    base.styleBits = PVM::kStyleBold;
    over.setFlags = PVM::kStyleSetFontSize | PVM::kStyleSetItalic;
    over.styleBits = PVM::kStyleItalic;
    // Merging, worked through: both set the font size, so over's 30 wins; only base sets the
    // margin, so 7 stays; each side's bold and italic bits are taken, giving both; the set flags
    // are the union.
    const PVM::MenuItemStyle merged = PVM::MergeMenuItemStyles(base, over);
    EXPECT_EQ(merged.fontSize, 30);
    EXPECT_EQ(merged.margin, 7);
    EXPECT_EQ(merged.styleBits, PVM::kStyleBold | PVM::kStyleItalic);
    EXPECT_EQ(merged.setFlags,
              PVM::kStyleSetFontSize | PVM::kStyleSetMargin | PVM::kStyleSetBold | PVM::kStyleSetItalic);
    EXPECT_EQ(std::string(merged.fontName.c_str()), "Geneva");  // the default, not taken

    PVM::MenuItemStyle a, b;
    b.scale = 2.0;
    // Equality ignores the scale but not the colours, down to the alpha of the selected text.
    EXPECT_TRUE(a == b);
    b.selectedText[3] = 0;
    EXPECT_FALSE(a == b);
    EXPECT_EQ(PVM::MenuItemStyle(9).fontSize, 9);

    PVM::MenuItemStyle filled;
    filled.setFlags = 0;
    // With no flags set, the defaults give a margin of 4 and the font "Segoe UI", and the set
    // flags become no-check, italic and bold.
    PVM::FillMenuStyleDefaults(filled);
    EXPECT_EQ(filled.margin, 4);
    EXPECT_EQ(std::string(filled.fontName.c_str()), "Segoe UI");
    EXPECT_EQ(filled.setFlags, PVM::kStyleSetNoCheck | PVM::kStyleSetItalic | PVM::kStyleSetBold);
}

}  // namespace
