// platform/Menus.cpp: popup menus and their tracking.
#include "platform/Menus.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/DisplayBackend.h"
#include "platform/Errors.h"
#include "platform/Input.h"
#include "platform/Paint.h"
#include "platform/Text.h"

namespace kvplat {

namespace {

// Error code for handles that name no live menu.
constexpr uint32_t kErrInvalidMenuHandle = 1401;
// Menu handles are these integer keys cast to pointers; the first is kMenuBase + 0x10 and each new
// menu takes the next value.
constexpr uintptr_t kMenuBase = 0x0C000000;

// One menu entry; subMenu is the key of another menu in State::menus, 0 for none.
struct Item {
    uint32_t type = kMftString;
    uint32_t state = 0;
    uint32_t id = 0;
    uintptr_t subMenu = 0;
    BitmapHandle checked = nullptr, unchecked = nullptr, bitmap = nullptr;
    uintptr_t data = 0;
    std::u16string text;
};
struct Menu {
    std::vector<Item> items;
    uint32_t style = 0, maxHeight = 0, helpId = 0;
    uintptr_t data = 0;
    void* background = nullptr;
};
// All menus of the process by handle; the helpers below that touch menus expect the mutex already
// held by their caller.
struct State {
    std::mutex mutex;
    std::unordered_map<uintptr_t, Menu> menus;  // guarded by mutex
    uintptr_t next = kMenuBase + 0x10;
};
State& S() {
    static State* s = new State;
    return *s;
}
uintptr_t Key(MenuHandle m) { return reinterpret_cast<uintptr_t>(m); }
MenuHandle Handle(uintptr_t k) { return reinterpret_cast<MenuHandle>(k); }

// Caller holds the mutex; a missing handle sets kErrInvalidMenuHandle.
Menu* FindMenu(MenuHandle m) {
    auto it = S().menus.find(Key(m));
    if (it == S().menus.end()) {
        SetLastError(kErrInvalidMenuHandle);
        return nullptr;
    }
    return &it->second;
}

// The item by position, or by identifier (searching submenus depth first).
Item* FindItem(Menu& menu, uint32_t item, bool byPosition, Menu** owner = nullptr, size_t* index = nullptr) {
    if (byPosition) {
        if (item >= menu.items.size())
            return nullptr;
        if (owner)
            *owner = &menu;
        if (index)
            *index = item;
        return &menu.items[item];
    }
    for (size_t i = 0; i < menu.items.size(); ++i) {
        Item& it = menu.items[i];
        if (it.id == item && !(it.type & kMftSeparator)) {
            if (owner)
                *owner = &menu;
            if (index)
                *index = i;
            return &it;
        }
        if (it.subMenu) {
            auto sub = S().menus.find(it.subMenu);
            if (sub != S().menus.end())
                if (Item* found = FindItem(sub->second, item, false, owner, index))
                    return found;
        }
    }
    return nullptr;
}

// Whether a caller's record is there and gives its own size; else the parameter error.
template <class Record>
bool CheckRecord(const Record* info) {
    // Both a null record and a size field other than sizeof(Record) fail.
    if (info && info->size == sizeof(Record))
        return true;
    SetLastError(kErrInvalidParameter);
    return false;
}

// The menu's item, as FindItem finds it; a bad handle or a missing item sets the error.
Item* FindMenuItem(MenuHandle menu, uint32_t item, bool byPosition, Menu** owner = nullptr, size_t* index = nullptr) {
    Menu* m = FindMenu(menu);
    if (!m)
        return nullptr;
    Item* it = FindItem(*m, item, byPosition, owner, index);
    // Without a menu FindMenu has already set kErrInvalidMenuHandle; kErrNotFound is only for a
    // live menu lacking the item.
    if (!it)
        SetLastError(kErrNotFound);
    return it;
}

// Only fields whose mask bit is set change. kMiimType also sets the text, but only for string
// items with a non-null typeData; kMiimString, applied after it, always sets the text, a null
// typeData giving an empty string.
void Apply(Item& it, const MenuItemInfoW& info) {
    if (info.mask & kMiimFType)
        it.type = info.type;
    if (info.mask & kMiimType) {
        it.type = info.type;
        if (!(info.type & (kMftSeparator | kMftBitmap | kMftOwnerDraw)) && info.typeData)
            it.text = info.typeData;
    }
    if (info.mask & kMiimState)
        it.state = info.state;
    if (info.mask & kMiimId)
        it.id = info.id;
    if (info.mask & kMiimSubmenu)
        it.subMenu = Key(info.subMenu);
    if (info.mask & kMiimCheckmarks) {
        it.checked = info.checkedBitmap;
        it.unchecked = info.uncheckedBitmap;
    }
    if (info.mask & kMiimData)
        it.data = info.itemData;
    if ((info.mask & kMiimString))
        it.text = info.typeData ? std::u16string(info.typeData) : std::u16string();
    if (info.mask & kMiimBitmap)
        it.bitmap = info.itemBitmap;
}

// Caller holds the mutex. Submenu keys are collected before the erase, which invalidates the
// entry's items, then destroyed recursively, so a whole tree goes at once; a key already gone is
// ignored.
void DestroyLocked(uintptr_t key) {
    auto it = S().menus.find(key);
    if (it == S().menus.end())
        return;
    std::vector<uintptr_t> subs;
    for (const Item& i : it->second.items)
        if (i.subMenu)
            subs.push_back(i.subMenu);
    S().menus.erase(it);
    for (uintptr_t s : subs)
        DestroyLocked(s);
}

// DeleteMenu passes destroySubmenu true; RemoveMenu passes false and only detaches the submenu,
// which stays live.
bool Remove(MenuHandle menu, uint32_t item, uint32_t flags, bool destroySubmenu) {
    std::lock_guard<std::mutex> lock(S().mutex);
    Menu* owner = nullptr;
    size_t index = 0;
    Item* it = FindMenuItem(menu, item, (flags & kMfByPosition) != 0, &owner, &index);
    if (!it)
        return false;
    // Taken before the erase, which invalidates it.
    const uintptr_t sub = it->subMenu;
    // owner may be a submenu when the item was found by identifier.
    owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
    if (destroySubmenu && sub)
        DestroyLocked(sub);
    return true;
}

// Levels recorded by this thread's last TrackPopupMenu, handed out as a copy by
// TestLastTrackedMenus.
thread_local std::vector<TrackedMenuLevel> tLastTracked;

}  // namespace

MenuHandle CreatePopupMenu() noexcept {
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        uintptr_t k = S().next++;
        // The map's allocation can throw; the catch then reports kErrNotEnoughMemory.
        S().menus[k] = Menu{};
        return Handle(k);
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
}

bool DestroyMenu(MenuHandle menu) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (!FindMenu(menu))
        return false;
    // Its submenus are destroyed with it.
    DestroyLocked(Key(menu));
    return true;
}

bool IsMenu(MenuHandle menu) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().menus.count(Key(menu)) != 0;
}

bool InsertMenuItemW(MenuHandle menu, uint32_t item, bool byPosition, const MenuItemInfoW* info) noexcept {
    if (!CheckRecord(info))
        return false;
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        Menu* m = FindMenu(menu);
        if (!m)
            return false;
        size_t at = m->items.size();
        if (byPosition) {
            // A position past the end appends: with 3 items, position 10 inserts at 3.
            at = std::min<size_t>(item, m->items.size());
        } else {
            // By identifier the item goes before the first item of this menu (not its submenus)
            // with that id, separators included; with no match it is appended.
            for (size_t i = 0; i < m->items.size(); ++i)
                if (m->items[i].id == item) {
                    at = i;
                    break;
                }
        }
        // Fields outside the mask keep their defaults: a string item with no text, state 0, id 0.
        Item it;
        Apply(it, *info);
        m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
        return true;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

bool GetMenuItemInfoW(MenuHandle menu, uint32_t item, bool byPosition, MenuItemInfoW* info) noexcept {
    if (!CheckRecord(info))
        return false;
    std::lock_guard<std::mutex> lock(S().mutex);
    Item* it = FindMenuItem(menu, item, byPosition);
    if (!it)
        return false;
    if (info->mask & (kMiimType | kMiimFType))
        info->type = it->type;
    if (info->mask & kMiimState)
        info->state = it->state;
    if (info->mask & kMiimId)
        info->id = it->id;
    if (info->mask & kMiimSubmenu)
        info->subMenu = Handle(it->subMenu);
    if (info->mask & kMiimCheckmarks) {
        info->checkedBitmap = it->checked;
        info->uncheckedBitmap = it->unchecked;
    }
    if (info->mask & kMiimData)
        info->itemData = it->data;
    if (info->mask & kMiimBitmap)
        info->itemBitmap = it->bitmap;
    // The text is returned for kMiimString and kMiimType alike.
    if (info->mask & (kMiimString | kMiimType)) {
        const auto length = static_cast<uint32_t>(it->text.size());
        // With no buffer or a zero size, only the length without terminator is returned in cch.
        if (!info->typeData || info->cch == 0) {
            info->cch = length;
        } else {
            // Copies at most cch - 1 characters and terminates; e.g. the text "Open" with cch 3
            // gives "Op" and cch 2.
            const uint32_t n = std::min(length, info->cch - 1);
            std::memcpy(info->typeData, it->text.data(), n * sizeof(char16_t));
            info->typeData[n] = 0;
            info->cch = n;
        }
    }
    return true;
}

bool SetMenuItemInfoW(MenuHandle menu, uint32_t item, bool byPosition, const MenuItemInfoW* info) noexcept {
    if (!CheckRecord(info))
        return false;
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        Item* it = FindMenuItem(menu, item, byPosition);
        if (!it)
            return false;
        Apply(*it, *info);
        return true;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

int GetMenuItemCount(MenuHandle menu) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Menu* m = FindMenu(menu);
    // -1 marks a bad handle; 0 is an empty menu.
    return m ? static_cast<int>(m->items.size()) : -1;
}

MenuHandle GetSubMenu(MenuHandle menu, int position) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    Menu* m = FindMenu(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size())
        return nullptr;
    // Null both for a bad position and for an item without a submenu.
    return Handle(m->items[static_cast<size_t>(position)].subMenu);
}

bool DeleteMenu(MenuHandle menu, uint32_t item, uint32_t flags) noexcept { return Remove(menu, item, flags, true); }
bool RemoveMenu(MenuHandle menu, uint32_t item, uint32_t flags) noexcept { return Remove(menu, item, flags, false); }

bool GetMenuInfo(MenuHandle menu, MenuInfo* info) noexcept {
    if (!CheckRecord(info))
        return false;
    std::lock_guard<std::mutex> lock(S().mutex);
    Menu* m = FindMenu(menu);
    if (!m)
        return false;
    if (info->mask & kMimStyle)
        info->style = m->style;
    if (info->mask & kMimMaxHeight)
        info->maxHeight = m->maxHeight;
    if (info->mask & kMimBackground)
        info->background = m->background;
    if (info->mask & kMimHelpId)
        info->helpId = m->helpId;
    if (info->mask & kMimMenuData)
        info->menuData = m->data;
    return true;
}

bool SetMenuInfo(MenuHandle menu, const MenuInfo* info) noexcept {
    if (!CheckRecord(info))
        return false;
    std::lock_guard<std::mutex> lock(S().mutex);
    Menu* m = FindMenu(menu);
    if (!m)
        return false;
    if (info->mask & kMimStyle)
        m->style = info->style;
    if (info->mask & kMimMaxHeight)
        m->maxHeight = info->maxHeight;
    if (info->mask & kMimBackground)
        m->background = info->background;
    if (info->mask & kMimHelpId)
        m->helpId = info->helpId;
    if (info->mask & kMimMenuData)
        m->data = info->menuData;
    return true;
}

bool GetNonClientMenuFont(LogFontW* out) noexcept {
    if (!out) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    *out = LogFontW{};
    // A negative height gives the character height, as in the Windows LOGFONT; the face name below
    // is copied with its terminating zero.
    out->height = -12;
    out->weight = kFwNormal;
    out->charSet = kDefaultCharset;
    const char16_t face[] = u"Segoe UI";
    std::memcpy(out->faceName, face, sizeof face);
    return true;
}

// Counts every live menu, submenus included.
size_t TestLiveMenus() noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().menus.size();
}

std::vector<TrackedMenuLevel> TestLastTrackedMenus() { return tLastTracked; }

// ----- tracking -----

namespace {

constexpr const char* kMenuClass = "#32768";

LResult MenuWindowProc(WindowHandle w, uint32_t m, WParam wp, LParam lp);

struct LevelItem {
    // The copy lets the owner change the menu while it is open without changing this level's
    // layout or drawing.
    Item item;  // a copy, taken when the level opened
    Rect rect;
};

// One open level of a tracked menu: its window, items and bitmap.
class Level {
public:
    Level(MenuHandle menu, WindowHandle owner) : mMenu(menu), mOwner(owner) {}
    // The user data is cleared first so MenuWindowProc no longer reaches this object while the
    // window goes; the DC is deleted before the bitmap selected into it; each resource is freed
    // only if Open got that far.
    ~Level() {
        if (mWindow)
            SetWindowLongPtr(mWindow, kGwlpUserData, 0);
        if (mDc)
            DeleteDC(mDc);
        if (mBitmap)
            DeleteObject(mBitmap);
        if (mWindow)
            DestroyWindow(mWindow);
    }
    // Copies the items under the lock and releases it before sending messages, since the owner's
    // window procedure may call menu functions that take the same mutex. Items stack top to
    // bottom: owner-drawn ones sized by kWmMeasureItem, separators 8 high, text items the menu row
    // height and their text width plus two check widths plus 8. Every rect then gets the widest
    // width. False if window, bitmap or DC failed; the destructor frees what exists.
    bool Open(int32_t x, int32_t y) {
        {
            std::lock_guard<std::mutex> lock(S().mutex);
            Menu* m = FindMenu(mMenu);
            if (!m)
                return false;
            for (const Item& i : m->items)
                mItems.push_back(LevelItem{i, {}});
            mNoCheck = (m->style & kMnsNoCheck) != 0;
        }
        mDc = CreateCompatibleDC(0);
        int32_t width = 0, top = 0;
        for (LevelItem& li : mItems) {
            int32_t w = 0, h = GetSystemMetrics(kSmCyMenu);
            if (li.item.type & kMftOwnerDraw) {
                MeasureItemStruct mi;
                mi.itemId = li.item.id;
                mi.itemData = li.item.data;
                SendMessage(mOwner, kWmMeasureItem, 0, reinterpret_cast<LParam>(&mi));
                w = static_cast<int32_t>(mi.itemWidth);
                h = static_cast<int32_t>(mi.itemHeight);
            } else if (li.item.type & kMftSeparator) {
                h = 8;
            } else {
                SizeRecord size;
                if (mDc && GetTextExtentPoint32W(mDc, li.item.text.c_str(), static_cast<int32_t>(li.item.text.size()),
                                                 &size))
                    w = size.cx;
                w += 2 * GetSystemMetrics(kSmCxMenuCheck) + 8;
            }
            // E.g. with a row height of 20, text, separator, text get rows 0-20, 20-28, 28-48, and
            // top ends at 48.
            li.rect = {0, top, 0, top + h};
            top += h;
            width = std::max(width, w);
        }
        for (LevelItem& li : mItems)
            li.rect.right = width;
        WindowClassInfo info;
        // The class is registered once, by the first level that finds it missing.
        if (!GetClassInfo(nullptr, kMenuClass, &info)) {
            info.proc = &MenuWindowProc;
            info.name = kMenuClass;
            info.style = kCsGlobalClass;
            RegisterClass(info);
        }
        // At least 1 by 1, so an empty menu still gets a window and a bitmap.
        mWindow = CreateWindow(kWsExTopmost, kMenuClass, "", kWsPopup | kWsVisible, x, y, std::max(width, 1),
                               std::max(top, 1), mOwner, nullptr, nullptr);
        BitmapInfo bi{};
        bi.header.width = std::max(width, 1);
        // A negative height makes the bitmap top-down, so level row y starts at mBits[y * mWidth].
        bi.header.height = -std::max(top, 1);
        bi.header.bitCount = 32;
        mBitmap = CreateDIBSection(0, &bi, kDibRgbColors, reinterpret_cast<void**>(&mBits), nullptr, 0);
        if (!mWindow || !mBitmap || !mDc)
            return false;
        mWidth = std::max(width, 1);
        mHeight = std::max(top, 1);
        SelectObject(mDc, mBitmap);
        for (size_t i = 0; i < mItems.size(); ++i)
            Draw(i, kOdaDrawEntire);
        // Set only after every item is drawn, so a paint before this shows nothing of a half-drawn
        // bitmap.
        SetWindowLongPtr(mWindow, kGwlpUserData, reinterpret_cast<intptr_t>(this));
        Show();
        return true;
    }
    // Shows the level's bitmap in its X11 window, on a display.
    void Show() const {
        if (DisplayBackend* d = ActiveDisplayIfOpened())
            d->PutPixels(mWindow, mBits, mWidth, mHeight);
    }
    // Redraws both the old and the new hot item, -1 meaning none; the window is refreshed only
    // when the hot item changed.
    void SetHot(int index) {
        const int old = mHot;
        mHot = index;
        if (old >= 0)
            Draw(static_cast<size_t>(old), kOdaSelect);
        if (index >= 0)
            Draw(static_cast<size_t>(index), kOdaSelect);
        if (old != index)
            Show();
    }
    int Hot() const { return mHot; }
    // The next item from the hot one in a direction that is not a separator, or -1.
    int Next(int direction) const {
        const int n = static_cast<int>(mItems.size());
        for (int step = 1; step <= n; ++step) {
            // With no hot item, down starts at the first item and up at the last: for 5 items,
            // down gives (-1 + 1 + 10) % 5 = 0, up (0 - 1 + 10) % 5 = 4. Adding 2n keeps the sum
            // non-negative for every step up to n; if all items are separators, or there are none,
            // the result is -1.
            int i = ((mHot < 0 ? (direction > 0 ? -1 : 0) : mHot) + direction * step + 2 * n) % n;
            if (!(mItems[static_cast<size_t>(i)].item.type & kMftSeparator))
                return i;
        }
        return -1;
    }
    // -2 outside the level's window, -1 inside but on no item, else the item index; the rects span
    // the full width, so only y is tested, relative to the window top.
    int ItemAt(Point screen) const {
        Rect w;
        if (!GetWindowRect(mWindow, &w))
            return -2;
        if (screen.x < w.left || screen.x >= w.right || screen.y < w.top || screen.y >= w.bottom)
            return -2;  // outside the level
        for (size_t i = 0; i < mItems.size(); ++i) {
            const Rect& r = mItems[i].rect;
            if (screen.y - w.top >= r.top && screen.y - w.top < r.bottom)
                return static_cast<int>(i);
        }
        return -1;
    }
    const Item& ItemAtIndex(int i) const { return mItems[static_cast<size_t>(i)].item; }
    WindowHandle Window() const { return mWindow; }
    // Converts an item's level coordinates to screen coordinates; a submenu opens at its right
    // edge and top.
    Rect ScreenRectOf(int i) const {
        Rect w;
        GetWindowRect(mWindow, &w);
        Rect r = mItems[static_cast<size_t>(i)].rect;
        return {w.left + r.left, w.top + r.top, w.left + r.right, w.top + r.bottom};
    }
    // Snapshot for tests: the window's screen rect, every item's rect and id, and the pixels row
    // by row with the top byte masked off.
    TrackedMenuLevel Record() const {
        TrackedMenuLevel t;
        GetWindowRect(mWindow, &t.window);
        for (const LevelItem& li : mItems) {
            t.items.push_back(li.rect);
            t.ids.push_back(li.item.id);
        }
        if (mBits)
            for (int32_t i = 0; i < mWidth * mHeight; ++i)
                t.pixels.push_back(mBits[i] & 0xFFFFFF);
        return t;
    }

private:
    // Owner-drawn items are drawn by the owner through kWmDrawItem with the menu handle in item
    // and the level's DC; the rest are painted into mBits: the item's band, clipped to the bitmap,
    // is filled with the hot or normal background, a separator gets a line across its middle inset
    // 2 pixels, and text starts after room for a check mark unless the menu has the no-check
    // style.
    void Draw(size_t i, uint32_t action) {
        const LevelItem& li = mItems[i];
        const bool hot = static_cast<int>(i) == mHot;
        if (li.item.type & kMftOwnerDraw) {
            DrawItemStruct di;
            di.itemId = li.item.id;
            di.itemAction = action;
            di.itemState = (hot ? kOdsSelected : 0u) |
                           ((li.item.state & kMfsDisabled) ? (kOdsDisabled | kOdsGrayed) : 0u) |
                           ((li.item.state & kMfsChecked) ? kOdsChecked : 0u);
            di.item = reinterpret_cast<WindowHandle>(mMenu);
            di.dc = mDc;
            di.rect = li.rect;
            di.itemData = li.item.data;
            SendMessage(mOwner, kWmDrawItem, 0, reinterpret_cast<LParam>(&di));
            return;
        }
        const uint32_t back = hot ? 0x0078D7u : 0xF0F0F0u;  // pixels, 0x00RRGGBB
        for (int32_t y = std::max(li.rect.top, 0); y < std::min(li.rect.bottom, mHeight); ++y)
            for (int32_t x = 0; x < mWidth; ++x)
                mBits[y * mWidth + x] = back;
        if (li.item.type & kMftSeparator) {
            const int32_t y = (li.rect.top + li.rect.bottom) / 2;
            for (int32_t x = 2; x < mWidth - 2 && y < mHeight; ++x)
                mBits[y * mWidth + x] = 0xA0A0A0;
            return;
        }
        // Disabled text keeps its color even when hot.
        SetTextColor(mDc, (li.item.state & kMfsDisabled) ? 0x6D6D6D : hot ? 0xFFFFFF : 0x000000);
        SetBkMode(mDc, kTransparent);
        Rect r{li.rect.left + (mNoCheck ? 4 : GetSystemMetrics(kSmCxMenuCheck) + 6), li.rect.top, li.rect.right,
               li.rect.bottom};
        DrawTextW(mDc, li.item.text.c_str(), static_cast<int32_t>(li.item.text.size()), &r,
                  kDtSingleLine | kDtVCenter | kDtLeft);
    }

    MenuHandle mMenu;
    WindowHandle mOwner;
    WindowHandle mWindow = nullptr;
    DeviceContext mDc = 0;
    BitmapHandle mBitmap = nullptr;
    // Pixels of mBitmap, mWidth * mHeight of them, written by Draw and read by Show and Record.
    uint32_t* mBits = nullptr;
    int32_t mWidth = 0, mHeight = 0;
    bool mNoCheck = false;
    std::vector<LevelItem> mItems;
    // Index of the highlighted item, -1 for none.
    int mHot = -1;
};

// BeginPaint and EndPaint mark the window painted; its contents come from the level's bitmap. The
// user data is 0 before Open finishes and after ~Level begins, and then nothing is shown.
LResult MenuWindowProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
    if (m == kWmPaint) {
        PaintStruct ps;
        BeginPaint(w, &ps);
        EndPaint(w, &ps);
        if (const auto* level = reinterpret_cast<const Level*>(GetWindowLongPtr(w, kGwlpUserData)))
            level->Show();
        return 0;
    }
    return DefWindowProc(w, m, wp, lp);
}

bool IsKey(uint32_t m) { return m == kWmKeyDown || m == kWmSysKeyDown; }
// These key messages are consumed with no effect while the menu tracks.
bool IsKeyOther(uint32_t m) { return m == kWmKeyUp || m == kWmSysKeyUp || m == kWmChar; }

}  // namespace

int TrackPopupMenu(MenuHandle menu, uint32_t flags, int32_t x, int32_t y, int32_t, WindowHandle owner,
                   const Rect*) noexcept {
    // Cleared first, so a call that fails before opening leaves no record.
    tLastTracked.clear();
    if (!IsMenu(menu)) {
        SetLastError(kErrInvalidMenuHandle);
        return 0;
    }
    if (!IsWindow(owner)) {
        SetLastError(kErrInvalidWindowHandle);
        return 0;
    }
    try {
        // A stack of levels: front the menu passed in, back the innermost open submenu; dropping a
        // level destroys its window.
        std::vector<std::unique_ptr<Level>> levels;
        // Each level is recorded as it opens, before any item is hot.
        auto open = [&](MenuHandle m, int32_t px, int32_t py) {
            auto level = std::make_unique<Level>(m, owner);
            if (!level->Open(px, py))
                return false;
            levels.push_back(std::move(level));
            tLastTracked.push_back(levels.back()->Record());
            return true;
        };
        // Opens the hot item's submenu beside it; nothing for an item without a submenu or a
        // disabled one.
        auto openSub = [&](Level& l) {
            const Item& it = l.ItemAtIndex(l.Hot());
            if (!it.subMenu || (it.state & kMfsDisabled))
                return false;
            Rect r = l.ScreenRectOf(l.Hot());
            return open(Handle(it.subMenu), r.right, r.top);
        };
        if (!open(menu, x, y))
            return 0;
        // On a display the menu has the pointer and the keyboard while it tracks: a click
        // elsewhere on the screen reaches it (and dismisses it), and so do the keys.
        DisplayBackend* display = ActiveDisplayIfOpened();
        // Released after the loop only if the grab succeeded.
        const bool grabbed = display && display->GrabInput(levels.front()->Window(), true);
        bool chosen = false, quit = false;
        uint32_t id = 0;
        int quitCode = 0;
        // An item with a submenu is made hot and its submenu opened, but only from the innermost
        // level so no level opens twice, and tracking goes on; disabled items and separators do
        // nothing; any other item ends tracking with its id.
        auto choose = [&](Level& l, int index) {
            const Item& it = l.ItemAtIndex(index);
            if (it.subMenu) {
                l.SetHot(index);
                if (&l == levels.back().get())
                    openSub(l);
                return false;
            }
            if ((it.state & kMfsDisabled) || (it.type & kMftSeparator))
                return false;
            id = it.id;
            chosen = true;
            return true;
        };
        bool done = false;
        while (!done) {
            Message m;
            const int got = GetMessage(&m, nullptr, 0, 0);
            // 0 is the quit message: its code is kept and the quit posted again after the menu
            // closes, so the caller's own loop still ends; a negative result ends tracking with no
            // repost.
            if (got <= 0) {
                quit = got == 0;
                quitCode = static_cast<int>(m.wParam);
                break;
            }
            Level& top = *levels.back();
            if (IsKey(m.message)) {
                // Only the low 16 bits of wParam hold the virtual key.
                switch (static_cast<int>(m.wParam & 0xFFFF)) {
                case kVkDown: top.SetHot(top.Next(1)); break;
                case kVkUp: top.SetHot(top.Next(-1)); break;
                case kVkRight:
                    if (top.Hot() >= 0)
                        openSub(top);
                    break;
                case kVkLeft:
                    // Left never closes the first level.
                    if (levels.size() > 1)
                        levels.pop_back();
                    break;
                case kVkReturn:
                    if (top.Hot() >= 0)
                        done = choose(top, top.Hot());
                    break;
                case kVkEscape:
                    // Escape closes one submenu at a time; on the first level it cancels.
                    if (levels.size() > 1)
                        levels.pop_back();
                    else
                        done = true;
                    break;
                default: break;
                }
                continue;
            }
            if (IsKeyOther(m.message))
                continue;  // the menu keeps the keyboard
            if (m.message == kWmLButtonDown || m.message == kWmLButtonUp || m.message == kWmRButtonUp) {
                // Client coordinates, each a signed 16-bit value so points left of or above a
                // window stay negative.
                Point p{static_cast<int16_t>(m.lParam & 0xFFFF), static_cast<int16_t>((m.lParam >> 16) & 0xFFFF)};
                // A message without a window counts as the menu's own, and its point is used
                // unconverted.
                bool ours = m.window == nullptr;
                for (auto& l : levels)
                    if (l->Window() == m.window) {
                        // ItemAt expects screen coordinates.
                        ClientToScreen(m.window, &p);
                        ours = true;
                    }
                if (!ours) {  // a click in another window dismisses the menu
                    done = true;
                    continue;
                }
                int hitLevel = -1, hitItem = -1;
                // Innermost level first, since submenus can overlap their parents; the search
                // stops at the first level whose window holds the point.
                for (int i = static_cast<int>(levels.size()) - 1; i >= 0 && hitLevel < 0; --i) {
                    const int at = levels[static_cast<size_t>(i)]->ItemAt(p);
                    if (at != -2) {
                        hitLevel = i;
                        hitItem = at;
                    }
                }
                if (hitLevel < 0) {
                    // Outside every level only a left button down dismisses; button ups there are
                    // ignored.
                    if (m.message == kWmLButtonDown)
                        done = true;  // outside every level
                    continue;
                }
                // Levels deeper than the one clicked are closed.
                levels.resize(static_cast<size_t>(hitLevel) + 1);
                // A button down only closes deeper levels; an item is chosen on a left or right
                // button up.
                if (hitItem >= 0 && m.message != kWmLButtonDown)
                    done = choose(*levels.back(), hitItem);
                continue;
            }
            if (m.message == kWmCancelMode) {
                done = true;
                continue;
            }
            // Other messages, such as paints of the menu windows, still reach their windows.
            DispatchMessage(&m);
        }
        if (!levels.empty() && !tLastTracked.empty())
            tLastTracked[0] = levels[0]->Record();  // the top level as last drawn
        if (grabbed)
            display->GrabInput(nullptr, false);
        // The windows are destroyed before the quit is posted and the result returned.
        levels.clear();
        if (quit)
            PostQuitMessage(quitCode);
        if (!chosen) {
            SetLastError(kErrCancelled);
            return 0;
        }
        SetLastError(0);
        // With kTpmReturnCmd the id is returned and no kWmCommand is posted.
        if (flags & kTpmReturnCmd)
            return static_cast<int>(id);
        // kWmCommand carries the low 16 bits of the id in wParam and 0 in lParam.
        if (!(flags & kTpmNoNotify))
            PostMessage(owner, kWmCommand, id & 0xFFFF, 0);
        return 1;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return 0;
    }
}

}  // namespace kvplat
