// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCPopupMenu.h: popup
// menus built from menu item records, with items the view manager draws itself in a
// configurable style, nested submenus, check marks that follow the current selection and
// placement that keeps the menu on its monitor.
//
// Threads: every function runs on the thread that owns the view window; only the GDI
// object cache is shared. Owner: a menu owns its menu data and every item's draw data,
// freed by DestroyMenuTree and RemoveMenuItem (plus DestroyMenu by the owner).
// Errors: -13501 menu not created, -13503 no menu data, -13007 item not found or state
// not changed, -2000 item not readable, -2 popup dismissed, -1 missing menu data while
// styling, no monitor while fitting, no pen or font; else mapped Windows errors.
#pragma once
#include <cstdint>
#include <memory>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/GDIObjectCache.h"
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeImage.h"
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h"
#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"
#include "platform/Menus.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

using HMENU = kvplat::MenuHandle;

enum : int {
    kMenuErrNotCreated = -13501,
    kMenuErrNoMenuData = -13503,
    kMenuErrItemNotFound = -13007,
    kMenuErrNoSubMenu = -13008,
    kMenuErrUnreadable = -2000,
    kMenuErrCancelled = -2,  // eUserCanceled
};

/// Set flags of a MenuItemStyle: which fields carry a value.
enum : uint32_t {
    kStyleSetFontName = 0x001,
    kStyleSetFontSize = 0x002,
    kStyleSetBackground = 0x004,
    kStyleSetSelectedBackground = 0x008,
    kStyleSetTextColors = 0x010,
    kStyleSetMargin = 0x020,
    kStyleSetNoCheck = 0x040,
    kStyleSetItalic = 0x080,
    kStyleSetBold = 0x100,
};
/// Style bits.
enum : uint8_t { kStyleNoCheckColumn = 0x01, kStyleItalic = 0x02, kStyleBold = 0x04 };

/// MenuItemStyle: how an item is drawn. Colours are R, G, B, A.
struct MenuItemStyle {
    KCFixedString<63> fontName{"Geneva"};
    int16_t fontSize = 14;  // LOGFONTW height before scaling (negative: character height)
    uint8_t background[4] = {0, 0, 0, 255};
    uint8_t selectedBackground[4] = {0, 0, 0, 255};
    uint8_t text[4] = {0, 0, 0, 255};
    uint8_t disabledText[4] = {0, 0, 0, 255};
    uint8_t selectedText[4] = {0, 0, 0, 255};
    int32_t margin = 1;
    uint8_t styleBits = 0;
    uint32_t setFlags = kStyleSetNoCheck;
    double scale = 1.0;  // multiplies font size and margin

    /// The default style (font "Geneva", size 14, the no-check bit counted as set);
    /// with a size, that size.
    MenuItemStyle() = default;
    explicit MenuItemStyle(int16_t size) : fontSize(size) {}
};
/// Equal names, sizes, colours, margins, style bits and set flags (not the scale).
bool operator==(const MenuItemStyle& a, const MenuItemStyle& b);

/// MenuData: attached to each menu as its MENUINFO menu data.
struct MenuData {
    uint32_t parentId = 0;  // the identifier of the item that opens this menu, 0 for a top menu
    MenuItemStyle style;
};

/// Item flags.
enum : uint32_t {
    kItemSeparator = 0x01,
    kItemReadBack = 0x02,
    kItemDisabled = 0x04,
    kItemChecked = 0x08,
    kItemRadio = 0x20,
    kItemClearedOnRead = 0x40,
};

/// MenuItem: what callers fill in to add an item, and get back when they read one.
struct MenuItem {
    KCFixedString<255> text;
    int16_t command = -1;
    HMENU menu = nullptr;
    HMENU submenu = nullptr;
    uint32_t flags = 0;
    KCNativeImage* image = nullptr;         // adding: the item bitmap, or with checkedImage the marks
    KCNativeImage* checkedImage = nullptr;
    MenuItemStyle style;
    int16_t position = -1;  // -1: after the last item
    uint64_t userValue = 0;
    uint8_t explicitValue = 0;  // userValue holds a user pointer
    uint32_t reserved = 0;
    std::shared_ptr<void> userObject;
    HBITMAP readBitmap = nullptr;         // reading back: the item bitmap or unchecked mark
    HBITMAP readCheckedBitmap = nullptr;  // reading back: the checked mark

    /// SetUserPointer: the user value becomes the pointer (no longer the position).
    void SetUserPointer(const void* pointer) {
        userValue = reinterpret_cast<uintptr_t>(pointer);
        explicitValue = 1;
    }
};

struct MenuItemDrawData;
using KTMenuMeasure = void (*)(HWND window, kvplat::MeasureItemStruct* measure, MenuItemDrawData* data);
using KTMenuDraw = void (*)(HWND window, const kvplat::DrawItemStruct* draw, MenuItemDrawData* data);

/// MenuItemPlainData: the layout that plain measuring and drawing read.
struct MenuItemPlainData {
    uint8_t separator = 0;
    uint64_t userValue = 0;
    HBITMAP checkBitmap = nullptr;
    HFONT font = nullptr;
    HPEN pen = nullptr;
    uint32_t textLength = 0;
    char text[256] = {};
};

/// MenuItemDrawData: attached to every item that AppendMenuItem adds (its item data).
struct MenuItemDrawData {
    MenuItemPlainData plain;
    // the full part
    uint32_t magic = 0xDEAD7371;
    uint32_t version = 1;
    KTMenuMeasure measure = nullptr;
    KTMenuDraw draw = nullptr;
    uint64_t userValue = 0;
    std::shared_ptr<void> userObject;
    MenuItemStyle ownStyle;
    MenuItemStyle effective;
    KCFontHolder font;
    KCPenHolder pen;
    KCBitmapHolder bitmap;
    KCFixedString<255> text;
    uint8_t separator = 0;

    MenuItemDrawData();
    ~MenuItemDrawData();
    MenuItemDrawData(const MenuItemDrawData&) = delete;
    MenuItemDrawData& operator=(const MenuItemDrawData&) = delete;
    /// CopyPlain: the plain part from the full part.
    void CopyPlain();
};
/// ValidDrawData: the draw data that an item-data value points at (at the record or at
/// its full part), or null. Live draw data are kept in a registry, so any value can be
/// asked about safely.
MenuItemDrawData* ValidDrawData(uintptr_t itemData);

/// PopupRequest: what ActivatePopup shows.
struct PopupRequest {
    HMENU menu = nullptr;
    KCNativeView* view = nullptr;
    int16_t x = 0, y = 0;              // view units
    int16_t offsetX = 0, offsetY = 0;  // view units
    bool markCurrent = false;
    double viewScale = 1.0;  // view units per window pixel
    bool screenCoordinates = false;
};

int CreateStyledPopupMenu(const MenuItemStyle& style, HMENU* out);
int AppendMenuItem(HMENU menu, MenuItem& item);
int AppendSubMenu(HMENU menu, MenuItem& item, HMENU submenu);
/// UpdateMenuItem: throws the mapped error code (int) when a platform call fails.
int UpdateMenuItem(HMENU menu, int16_t position, MenuItem& item);
int GetMenuItem(HMENU menu, int16_t command, int16_t position, MenuItem& out, bool byPosition);
int FindMenuItemByUserValue(HMENU menu, uint64_t userValue, MenuItem& out);
int GetMenuItemCount(HMENU menu, int16_t* count);
int RemoveMenuItem(HMENU menu, int16_t position);
int DestroyMenuTree(HMENU menu);
int CheckMenuItemAndParents(HMENU root, const MenuItem& item);
int UncheckAllMenuItems(HMENU menu);
int CountMenuLeafItems(HMENU menu, int32_t* count);
int ApplyMenuStyle(HMENU menu, double scale);
int FitPopupMenuOnMonitor(HWND window, HMENU menu, kvplat::Point* position, double scale);
int ActivatePopup(const PopupRequest& request, MenuItem& item);
void OnMenuMeasureItem(HWND window, kvplat::MeasureItemStruct* measure);
void OnMenuDrawItem(HWND window, const kvplat::DrawItemStruct* draw);

MenuItemStyle MergeMenuItemStyles(const MenuItemStyle& base, const MenuItemStyle& over);
void FillMenuStyleDefaults(MenuItemStyle& style);

/// DestroyPopupMenu: frees the items' data and destroys *menu when it is a menu, and
/// clears it; the mapped error of DestroyMenu, else 0.
int DestroyPopupMenu(HMENU* menu);
/// GetItemSubMenu: reads the item at the position into item; its submenu (stored in the
/// item and handed out), -13008 when it has none.
int GetItemSubMenu(HMENU menu, int16_t position, MenuItem& item, HMENU* out);

}  // namespace PluginViewManager
KV_END_NAMESPACE
