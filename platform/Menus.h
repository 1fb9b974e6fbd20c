// platform/Menus.h: menus of the in-process window system: popup menus with their items
// (text, separators, owner-drawn items, check marks, submenus, item data) and menu
// information, and TrackPopupMenu, which shows a menu and lets the user choose.
//
// A tracked menu is a window of the class "#32768" per open level, laid out from the
// items (owner-drawn items are measured by the owner with WM_MEASUREITEM and drawn with
// WM_DRAWITEM into the level's bitmap; other items are drawn here). While a menu
// tracks, the thread's keyboard messages drive it (arrows, Enter, Escape), and mouse
// clicks on a level window (client coordinates) or posted to the thread without a window
// (screen coordinates, as the menu has the capture) choose or dismiss. On a display each
// level is an override-redirect X11 window at the menu's place showing the level's
// bitmap, and the menu grabs the pointer and the keyboard while it tracks: the X
// server's keys and clicks (a click outside every level dismisses) drive it the same way.
//
// Errors: kErrInvalidMenuHandle (1401) for a handle that names no menu; kErrNotFound
// (1168) for an item that is not there; kErrInvalidParameter for bad records.
// Threads: any thread; TrackPopupMenu runs its loop on the calling thread.
// Locks: one mutex of this file guards the menus; it is not held while a window
// procedure is called.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/Gdi.h"
#include "platform/Windows.h"

namespace kvplat {

struct MenuTag;
using MenuHandle = MenuTag*;  // null is none

enum : uint32_t {
    kMiimState = 0x001,
    kMiimId = 0x002,
    kMiimSubmenu = 0x004,
    kMiimCheckmarks = 0x008,
    kMiimType = 0x010,
    kMiimData = 0x020,
    kMiimString = 0x040,
    kMiimBitmap = 0x080,
    kMiimFType = 0x100,
};
enum : uint32_t { kMftString = 0, kMftBitmap = 0x4, kMftOwnerDraw = 0x100, kMftRadioCheck = 0x200, kMftSeparator = 0x800 };
enum : uint32_t { kMfsGrayed = 0x3, kMfsDisabled = 0x3, kMfsChecked = 0x8, kMfsHilite = 0x80 };
enum : uint32_t { kMfByCommand = 0, kMfByPosition = 0x400 };

/// MENUITEMINFOW (80 bytes).
struct MenuItemInfoW {
    uint32_t size = 80;
    uint32_t mask = 0;
    uint32_t type = 0;
    uint32_t state = 0;
    uint32_t id = 0;
    MenuHandle subMenu = nullptr;
    BitmapHandle checkedBitmap = nullptr;
    BitmapHandle uncheckedBitmap = nullptr;
    uintptr_t itemData = 0;
    char16_t* typeData = nullptr;
    uint32_t cch = 0;
    BitmapHandle itemBitmap = nullptr;
};
static_assert(sizeof(MenuItemInfoW) == 80);

enum : uint32_t { kMimMaxHeight = 0x1, kMimBackground = 0x2, kMimHelpId = 0x4, kMimMenuData = 0x8, kMimStyle = 0x10 };
enum : uint32_t { kMnsNoCheck = 0x80000000u };
/// MENUINFO (40 bytes).
struct MenuInfo {
    uint32_t size = 40;
    uint32_t mask = 0;
    uint32_t style = 0;
    uint32_t maxHeight = 0;
    void* background = nullptr;
    uint32_t helpId = 0;
    uintptr_t menuData = 0;
};
static_assert(sizeof(MenuInfo) == 40);

/// MEASUREITEMSTRUCT and DRAWITEMSTRUCT of owner-drawn menu items.
enum : uint32_t { kOdtMenu = 1 };
enum : uint32_t { kOdaDrawEntire = 1, kOdaSelect = 2 };
enum : uint32_t { kOdsSelected = 1, kOdsGrayed = 2, kOdsDisabled = 4, kOdsChecked = 8 };
struct MeasureItemStruct {
    uint32_t controlType = kOdtMenu;
    uint32_t controlId = 0;
    uint32_t itemId = 0;
    uint32_t itemWidth = 0;
    uint32_t itemHeight = 0;
    uintptr_t itemData = 0;
};
static_assert(sizeof(MeasureItemStruct) == 32);
struct DrawItemStruct {
    uint32_t controlType = kOdtMenu;
    uint32_t controlId = 0;
    uint32_t itemId = 0;
    uint32_t itemAction = 0;
    uint32_t itemState = 0;
    WindowHandle item = nullptr;  // the menu, for menu items
    DeviceContext dc = 0;
    Rect rect;
    uintptr_t itemData = 0;
};
static_assert(sizeof(DrawItemStruct) == 64);

/// CreatePopupMenu / DestroyMenu (with its submenus) / IsMenu.
MenuHandle CreatePopupMenu() noexcept;
bool DestroyMenu(MenuHandle menu) noexcept;
bool IsMenu(MenuHandle menu) noexcept;

/// InsertMenuItemW: inserts before the item (a position with byPosition, else the item
/// with that identifier; a position past the end appends). The text is copied.
bool InsertMenuItemW(MenuHandle menu, uint32_t item, bool byPosition, const MenuItemInfoW* info) noexcept;
/// GetMenuItemInfoW: the fields the mask asks for. For the text: with a null typeData,
/// cch := its length; else up to cch - 1 characters and a zero, cch := the length copied.
/// By identifier, submenus are searched too.
bool GetMenuItemInfoW(MenuHandle menu, uint32_t item, bool byPosition, MenuItemInfoW* info) noexcept;
/// SetMenuItemInfoW: changes the fields the mask names.
bool SetMenuItemInfoW(MenuHandle menu, uint32_t item, bool byPosition, const MenuItemInfoW* info) noexcept;
/// GetMenuItemCount: the items, -1 for a bad menu.
int GetMenuItemCount(MenuHandle menu) noexcept;
/// GetSubMenu: the submenu of the item at a position, null when none.
MenuHandle GetSubMenu(MenuHandle menu, int position) noexcept;
/// DeleteMenu: removes an item (kMfByPosition or kMfByCommand) and destroys its submenu.
/// RemoveMenu: removes it and leaves its submenu alone.
bool DeleteMenu(MenuHandle menu, uint32_t item, uint32_t flags) noexcept;
bool RemoveMenu(MenuHandle menu, uint32_t item, uint32_t flags) noexcept;
/// GetMenuInfo / SetMenuInfo: the fields the mask names.
bool GetMenuInfo(MenuHandle menu, MenuInfo* info) noexcept;
bool SetMenuInfo(MenuHandle menu, const MenuInfo* info) noexcept;

enum : uint32_t {
    kTpmLeftAlign = 0x0000,
    kTpmRightButton = 0x0002,
    kTpmNoNotify = 0x0080,
    kTpmReturnCmd = 0x0100,
    kTpmNoAnimation = 0x4000,
};
/// TrackPopupMenu: [owner's thread] shows the menu with its top-left corner at (x, y)
/// on the screen and runs until an item is chosen or the menu is dismissed. With
/// kTpmReturnCmd the chosen identifier (last error 0), or 0 with kErrCancelled when
/// nothing was chosen, so that identifier 0 can be told from a dismissal; without it,
/// true and a WM_COMMAND posted to the owner unless kTpmNoNotify. The owner gets
/// WM_MEASUREITEM and WM_DRAWITEM for owner-drawn items.
int TrackPopupMenu(MenuHandle menu, uint32_t flags, int32_t x, int32_t y, int32_t reserved, WindowHandle owner,
                   const Rect* ignored) noexcept;

/// What a tracked menu level looked like: its window rectangle on the screen, each item's
/// rectangle in the level (menu coordinates) and the items' identifiers, and its pixels
/// (rows top-down, 0x00RRGGBB) as last drawn.
struct TrackedMenuLevel {
    Rect window;
    std::vector<Rect> items;
    std::vector<uint32_t> ids;
    std::vector<uint32_t> pixels;
};
/// SystemParametersInfoW(SPI_GETNONCLIENTMETRICS) as far as menus read it: the menu
/// font ("Segoe UI", 12 pixels high; found through fontconfig like every face).
bool GetNonClientMenuFont(LogFontW* out) noexcept;

/// TestLastTrackedMenus: the levels the calling thread's last TrackPopupMenu opened.
std::vector<TrackedMenuLevel> TestLastTrackedMenus();
/// TestLiveMenus: menus not destroyed (for leak tests).
size_t TestLiveMenus() noexcept;

}  // namespace kvplat
