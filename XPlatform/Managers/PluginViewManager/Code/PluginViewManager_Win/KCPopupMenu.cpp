// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCPopupMenu.cpp: styled
// popup menus: building, reading, styling, measuring, drawing, placing and showing.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCPopupMenu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "XPlatform/Managers/PluginViewManager/Code/PVMCodes.h"
#include "foundation/KUValidatable.h"
#include "platform/Errors.h"
#include "platform/GdiObjects.h"
#include "platform/Input.h"
#include "platform/Text.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

namespace {

// Live draw data: an item-data value is taken as draw data only when it is one of these.
struct Registry {
    // Held by MenuItemDrawData's constructor and destructor and by ValidDrawData, so registering,
    // unregistering and checking a record never overlap, whichever thread does them.
    std::mutex mutex;
    // Addresses of every MenuItemDrawData constructed and not yet destroyed. ValidDrawData checks
    // membership here before it reads through an item-data value, so a value that is not a live
    // record is never dereferenced as one.
    std::set<const MenuItemDrawData*> live;
};
// The registry is made with new and never deleted, so it is still usable when MenuItemDrawData
// destructors run during static destruction.
Registry& R() {
    static Registry* r = new Registry;
    return *r;
}

// Packs the command into the high 16 bits and the position into the low 16 bits of a menu item
// identifier. For example, command 3 at position 5 gives 0x00030005, and command -1 gives 0xFFFF
// in the high half. GetMenuItem and ActivatePopup split an identifier back with >> 16 and &
// 0xFFFF.
uint32_t Identifier(int16_t command, int16_t position) {
    return (uint32_t{static_cast<uint16_t>(command)} << 16) | static_cast<uint16_t>(position);
}

// Builds a GDI colour value with red in the low byte, then green, then blue; the alpha byte is
// ignored. For example, {0x10, 0x20, 0x30, any} gives 0x302010.
kvplat::ColorRef Colour(const uint8_t rgba[4]) {
    return uint32_t{rgba[0]} | (uint32_t{rgba[1]} << 8) | (uint32_t{rgba[2]} << 16);
}
// The reverse of Colour. Alpha is always set to 255, because a GDI colour value carries none.
void SetColour(uint8_t rgba[4], kvplat::ColorRef c) {
    rgba[0] = c & 0xFF;
    rgba[1] = (c >> 8) & 0xFF;
    rgba[2] = (c >> 16) & 0xFF;
    rgba[3] = 255;
}

// Returns the menu-data pointer that CreateStyledPopupMenu attached, or null when GetMenuInfo
// fails. A menu whose menu data was never set returns null as well, because that field is then
// zero.
MenuData* DataOf(HMENU menu) {
    kvplat::MenuInfo info;
    info.mask = kvplat::kMimMenuData;
    if (!kvplat::GetMenuInfo(menu, &info))
        return nullptr;
    return reinterpret_cast<MenuData*>(info.menuData);
}

// The raw item at a position: type, state, data, submenu.
bool ReadRaw(HMENU menu, uint32_t position, kvplat::MenuItemInfoW& info) {
    // Resets every field so that nothing from a previous read is passed back in. The call that
    // follows addresses the item by position, because its third argument is true.
    info = kvplat::MenuItemInfoW{};
    info.mask = kvplat::kMiimFType | kvplat::kMiimState | kvplat::kMiimData | kvplat::kMiimSubmenu |
                kvplat::kMiimId | kvplat::kMiimBitmap;
    return kvplat::GetMenuItemInfoW(menu, position, true, &info);
}

// Frees the draw data of the item at a position and clears its item data.
bool FreeItemData(HMENU menu, uint32_t position) {
    // Only item data that ValidDrawData recognises is deleted; plain or foreign item data is left
    // alone. The function returns false only when the item cannot be read.
    kvplat::MenuItemInfoW info;
    if (!ReadRaw(menu, position, info))
        return false;
    if (MenuItemDrawData* dd = ValidDrawData(info.itemData)) {
        delete dd;
        kvplat::MenuItemInfoW clear;
        clear.mask = kvplat::kMiimData;
        clear.itemData = 0;
        // Clearing the item data means a later allocation at the same address cannot be mistaken
        // for this item's record.
        kvplat::SetMenuItemInfoW(menu, position, true, &clear);
    }
    return true;
}

int FreeMenuItemsData(HMENU menu) {
    const int n = kvplat::GetMenuItemCount(menu);
    int result = 0;
    // Walks from the last position to the first and keeps going past unreadable items. It returns
    // -1 if any item could not be read.
    for (int i = n - 1; i >= 0; --i)
        if (!FreeItemData(menu, static_cast<uint32_t>(i)))
            result = -1;
    return result;
}

// Converts UTF-8 to UTF-16 for the wide-character menu and GDI calls.
std::u16string Wide(std::string_view text) { return kvplat::ToUtf16(text); }

// The submenu-arrow bitmap's width, read once per process.
int ArrowWidth() {
    // -1 means the width has not been read yet. A missing bitmap or unreadable size stores 0, so
    // the lookup is made only once per process either way.
    static int width = -1;
    if (width < 0) {
        auto& cache = GDIObjectCache::Get();
        HBITMAP arrow = cache.AcquireBitmap(kvplat::MakeIntResource(kvplat::kObmMnArrow));
        int32_t w = 0, h = 0;
        if (arrow && kvplat::GetBitmapSize(arrow, &w, &h))
            width = w;
        else
            width = 0;
        cache.Release(GDIObjectCache::eBitmaps, arrow);
    }
    return width;
}

// Measures text with a font; false without a font or context.
bool TextSize(HFONT font, const char* text, size_t length, kvplat::SizeRecord& size) {
    // A memory context compatible with the screen, used only to measure text and deleted before
    // returning.
    kvplat::DeviceContext dc = kvplat::CreateCompatibleDC(0);
    if (!dc)
        return false;
    // The font is selected only when one is given; otherwise the context's default font does the
    // measuring. The previous object is selected back before DeleteDC.
    kvplat::GdiObject old = font ? kvplat::SelectObject(dc, font) : nullptr;
    const std::u16string w = Wide(std::string_view(text, length));
    const bool ok = kvplat::GetTextExtentPoint32W(dc, w.c_str(), static_cast<int32_t>(w.size()), &size);
    if (old)
        kvplat::SelectObject(dc, old);
    kvplat::DeleteDC(dc);
    return ok;
}

// Separators get a fixed width of 100 and a height of 20 × scale, truncated; scale 1.5 gives 30. A
// text item's width is the text width plus the arrow width plus 2, plus the check-mark width
// unless the style drops the check column. Its height is the text height plus 2 × margin × scale.
// For example, cx 80 with arrow 16 and check 15 gives 113, and cy 16 with margin 4 at scale 1
// gives 24. Negative sums clamp to 0 before the unsigned cast.
void MeasureStyled(HWND, kvplat::MeasureItemStruct* m, MenuItemDrawData* dd) {
    const MenuItemStyle& s = dd->effective;
    if (dd->separator) {
        m->itemWidth = 100;
        m->itemHeight = static_cast<uint32_t>(static_cast<int>(s.scale * 20));
        return;
    }
    kvplat::SizeRecord size;
    TextSize(dd->font.Get(), dd->text.c_str(), dd->text.size(), size);
    int width = size.cx + ArrowWidth() + 2;
    if (!(s.styleBits & kStyleNoCheckColumn))
        width += kvplat::GetSystemMetrics(kvplat::kSmCxMenuCheck);
    m->itemWidth = static_cast<uint32_t>(std::max(width, 0));
    m->itemHeight = static_cast<uint32_t>(std::max(size.cy + static_cast<int>(2 * s.margin * s.scale), 0));
}

// Copies a bitmap to (x, y) of a context at its own size.
void CopyBitmap(kvplat::DeviceContext dc, HBITMAP bitmap, int32_t x, int32_t y) {
    // Does nothing for a null bitmap or one whose size cannot be read. The old object is selected
    // back into the source context before it is deleted.
    int32_t w = 0, h = 0;
    if (!bitmap || !kvplat::GetBitmapSize(bitmap, &w, &h))
        return;
    kvplat::DeviceContext source = kvplat::CreateCompatibleDC(dc);
    if (!source)
        return;
    kvplat::GdiObject old = kvplat::SelectObject(source, bitmap);
    kvplat::BitBlt(dc, x, y, w, h, source, 0, 0, kvplat::kSrcCopy);
    if (old)
        kvplat::SelectObject(source, old);
    kvplat::DeleteDC(source);
}

// The part of drawing that styled and plain items share: separators, text, check marks.
void DrawCommon(const kvplat::DrawItemStruct* d, bool separator, HPEN pen, const char* text, size_t length,
                HBITMAP check, int32_t x, int32_t y, bool checkColumn) {
    // A separator is drawn by filling the whole item rectangle with the background colour, then
    // drawing a horizontal line at the vertical middle from x to right − x. For example, top 10
    // and bottom 30 put the line at 20. A text item is drawn opaque with the item rectangle, so
    // its whole background is painted along with the text.
    const kvplat::Rect& r = d->rect;
    if (separator) {
        kvplat::PenHandle oldPen = pen ? kvplat::SelectObject(d->dc, pen) : nullptr;
        // The three spaces only serve to make ExtTextOutW fill the rectangle with the current
        // background colour.
        kvplat::ExtTextOutW(d->dc, r.left, r.top, kvplat::kEtoOpaque, &r, u"   ", 3, nullptr);
        const int32_t middle = (r.top + r.bottom) / 2;
        kvplat::MoveToEx(d->dc, x, middle, nullptr);
        kvplat::LineTo(d->dc, r.right - x, middle);
        if (oldPen)
            kvplat::SelectObject(d->dc, oldPen);
    } else if (length) {
        const std::u16string w = Wide(std::string_view(text, length));
        kvplat::ExtTextOutW(d->dc, x, y, kvplat::kEtoOpaque, &r, w.c_str(), static_cast<uint32_t>(w.size()), nullptr);
    }
    // The check bitmap goes at left 0, level with the text top, and only when the item is checked
    // and the check column is shown.
    if ((d->itemState & kvplat::kOdsChecked) && checkColumn)
        CopyBitmap(d->dc, check, 0, y);
}

void DrawStyled(HWND, const kvplat::DrawItemStruct* d, MenuItemDrawData* dd) {
    const MenuItemStyle& s = dd->effective;
    // A disabled item uses the disabled text colour over the selected or normal background,
    // depending on selection. A selected item uses the selected pair, and any other item uses the
    // normal pair.
    const bool disabled = d->itemState & kvplat::kOdsDisabled, selected = d->itemState & kvplat::kOdsSelected;
    kvplat::ColorRef text, back;
    if (disabled) {
        text = Colour(s.disabledText);
        back = Colour(selected ? s.selectedBackground : s.background);
    } else if (selected) {
        text = Colour(s.selectedText);
        back = Colour(s.selectedBackground);
    } else {
        text = Colour(s.text);
        back = Colour(s.background);
    }
    // The old colours are kept and restored at the end, so the context is handed back as it came.
    const kvplat::ColorRef oldText = kvplat::SetTextColor(d->dc, text);
    const kvplat::ColorRef oldBack = kvplat::SetBkColor(d->dc, back);
    const bool checkColumn = !(s.styleBits & kStyleNoCheckColumn);
    // The text starts 2 pixels in, plus the check-mark width when the check column is shown. y is
    // the item top plus the style's margin.
    const int32_t x = d->rect.left + 2 + (checkColumn ? kvplat::GetSystemMetrics(kvplat::kSmCxMenuCheck) : 0);
    const int32_t y = d->rect.top + s.margin;
    kvplat::GdiObject oldFont = dd->font.Get() ? kvplat::SelectObject(d->dc, dd->font.Get()) : nullptr;
    DrawCommon(d, dd->separator != 0, dd->pen.Get(), dd->text.c_str(), dd->text.size(), dd->bitmap.Get(), x, y,
               checkColumn);
    if (oldFont)
        kvplat::SelectObject(d->dc, oldFont);
    kvplat::SetTextColor(d->dc, oldText);
    kvplat::SetBkColor(d->dc, oldBack);
}

// Measures item data that ValidDrawData does not recognise, read as a plain record. Separators are
// 100 × 20. Text, capped at 255 bytes, is as wide as its extent plus the arrow width plus 4, and
// twice its height tall; cy 16 gives 32.
void MeasurePlain(kvplat::MeasureItemStruct* m, const MenuItemPlainData* p) {
    if (p->separator) {
        m->itemWidth = 100;
        m->itemHeight = 20;
        return;
    }
    kvplat::SizeRecord size;
    TextSize(p->font, p->text, std::min<size_t>(p->textLength, 255), size);
    m->itemWidth = static_cast<uint32_t>(size.cx + ArrowWidth() + 4);
    m->itemHeight = static_cast<uint32_t>(2 * size.cy);
}

// Plain items use fixed dark colours: 0xBEBEBE text on 0x383838. Disabled items switch to the
// system grey text colour, and selected items switch to the system highlight pair.
void DrawPlain(const kvplat::DrawItemStruct* d, const MenuItemPlainData* p) {
    kvplat::ColorRef text = 0xBEBEBE, back = 0x383838;
    if (d->itemState & kvplat::kOdsDisabled) {
        text = kvplat::GetSysColor(kvplat::kColorGrayText);
    } else if (d->itemState & kvplat::kOdsSelected) {
        text = kvplat::GetSysColor(kvplat::kColorHighlightText);
        back = kvplat::GetSysColor(kvplat::kColorHighlight);
    }
    const kvplat::ColorRef oldText = kvplat::SetTextColor(d->dc, text);
    const kvplat::ColorRef oldBack = kvplat::SetBkColor(d->dc, back);
    const int32_t x = d->rect.left + kvplat::GetSystemMetrics(kvplat::kSmCxMenuCheck);
    // The text starts a quarter of the item height down; a 32-high item from MeasurePlain puts
    // 16-high text at top + 8, centring it.
    const int32_t y = d->rect.top + (d->rect.bottom - d->rect.top) / 4;
    kvplat::GdiObject oldFont = p->font ? kvplat::SelectObject(d->dc, p->font) : nullptr;
    DrawCommon(d, p->separator != 0, p->pen, p->text, std::min<size_t>(p->textLength, 255), p->checkBitmap, x, y,
               true);
    if (oldFont)
        kvplat::SelectObject(d->dc, oldFont);
    kvplat::SetTextColor(d->dc, oldText);
    kvplat::SetBkColor(d->dc, oldBack);
}

// Prepares an item for owner drawing with the scale.
int PrepareOwnerDrawn(HMENU menu, uint32_t position, MenuItemDrawData* dd, double scale) {
    // Unset style groups are first filled from the system menu settings, and then the scale is
    // stored for measuring.
    FillMenuStyleDefaults(dd->effective);
    dd->effective.scale = scale;
    const MenuItemStyle& s = dd->effective;
    auto& cache = GDIObjectCache::Get();
    // A 1-pixel solid pen in the text colour is used for separator lines.
    dd->pen.Adopt(cache.AcquirePen(kvplat::kPsSolid, 1, Colour(s.text)));
    LOGFONTW lf{};
    const std::u16string face = Wide(std::string_view(s.fontName));
    // At most 31 UTF-16 units are copied, so the value-initialised face name always keeps its
    // terminating zero.
    std::memcpy(lf.faceName, face.data(), std::min<size_t>(face.size(), 31) * sizeof(char16_t));
    // The font height is fontSize × scale, truncated; for example, -12 × 1.25 gives -15.
    lf.height = static_cast<int32_t>(s.fontSize * scale);
    if (s.styleBits & kStyleBold)
        lf.weight = kvplat::kFwBold;
    if (s.styleBits & kStyleItalic)
        lf.italic = 1;
    dd->font.Adopt(cache.AcquireFont(lf));
    // -1 is returned before the item is touched when the pen or the font cannot be acquired.
    if (!dd->pen.Get() || !dd->font.Get())
        return -1;
    kvplat::MenuItemInfoW info;
    if (!ReadRaw(menu, position, info))
        return ConvertLastErrorWIN();
    dd->separator = (info.type & kvplat::kMftSeparator) ? 1 : 0;
    // The check bitmap is taken only when the item is checked at this moment.
    if (info.state & kvplat::kMfsChecked)
        dd->bitmap.Adopt(cache.AcquireBitmap(kvplat::MakeIntResource(kvplat::kObmCheck)));
    kvplat::MenuItemInfoW set;
    set.mask = kvplat::kMiimFType;
    // The item's other type bits are kept, and owner drawing is added so that the window receives
    // measure and draw messages for the item.
    set.type = info.type | kvplat::kMftOwnerDraw;
    if (!kvplat::SetMenuItemInfoW(menu, position, true, &set))
        return ConvertLastErrorWIN();
    // Refreshes the plain copy so that it carries the new font, pen and bitmap handles.
    dd->CopyPlain();
    return 0;
}

// The menu (root or below) that holds the item with the identifier; its position.
HMENU FindContaining(HMENU menu, uint32_t id, uint32_t* position) {
    const int n = kvplat::GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        kvplat::MenuItemInfoW info;
        if (!ReadRaw(menu, static_cast<uint32_t>(i), info))
            continue;
        if (info.id == id && !(info.type & kvplat::kMftSeparator)) {
            *position = static_cast<uint32_t>(i);
            return menu;
        }
        if (info.subMenu)
            if (HMENU found = FindContaining(info.subMenu, id, position))
                return found;
    }
    return nullptr;
}

}  // namespace

// Compares the font name as text, the font size, all four bytes of each colour including alpha,
// the margin, the style bits and the set flags. The scale is not compared.
bool operator==(const MenuItemStyle& a, const MenuItemStyle& b) {
    return std::string_view(a.fontName) == std::string_view(b.fontName) && a.fontSize == b.fontSize &&
           std::memcmp(a.background, b.background, 4) == 0 &&
           std::memcmp(a.selectedBackground, b.selectedBackground, 4) == 0 && std::memcmp(a.text, b.text, 4) == 0 &&
           std::memcmp(a.disabledText, b.disabledText, 4) == 0 &&
           std::memcmp(a.selectedText, b.selectedText, 4) == 0 && a.margin == b.margin &&
           a.styleBits == b.styleBits && a.setFlags == b.setFlags;
}

// Registering in the constructor and unregistering in the destructor means a pointer is recognised
// exactly while its object lives.
MenuItemDrawData::MenuItemDrawData() {
    std::lock_guard<std::mutex> lock(R().mutex);
    R().live.insert(this);
}

MenuItemDrawData::~MenuItemDrawData() {
    std::lock_guard<std::mutex> lock(R().mutex);
    R().live.erase(this);
}

// Fills the plain record with handles that are borrowed, not owned; they stay valid only while
// this record's holders keep them. The text is cut to 255 bytes and zero-terminated, so up to 256
// bytes are written.
void MenuItemDrawData::CopyPlain() {
    plain.separator = separator;
    plain.userValue = userValue;
    plain.checkBitmap = bitmap.Get();
    plain.font = font.Get();
    plain.pen = pen.Get();
    plain.textLength = static_cast<uint32_t>(std::min<size_t>(text.size(), 255));
    std::memcpy(plain.text, text.c_str(), plain.textLength);
    plain.text[plain.textLength] = '\0';
}

// Zero returns null without taking the lock. A value is accepted when it is a registered record
// holding the magic value, or when it equals the address of such a record's magic field. In that
// second case, found by a linear scan of the registry, the containing record is returned. Any
// other value returns null, and callers then treat it as plain data.
MenuItemDrawData* ValidDrawData(uintptr_t itemData) {
    if (!itemData)
        return nullptr;
    std::lock_guard<std::mutex> lock(R().mutex);
    auto* whole = reinterpret_cast<const MenuItemDrawData*>(itemData);
    if (R().live.count(whole) && whole->magic == 0xDEAD7371)
        return const_cast<MenuItemDrawData*>(whole);
    // A pointer at the full part (which begins with the magic): the record it belongs to.
    for (const MenuItemDrawData* d : R().live)
        if (reinterpret_cast<uintptr_t>(&d->magic) == itemData && d->magic == 0xDEAD7371)
            return const_cast<MenuItemDrawData*>(d);
    return nullptr;
}

// Each style group comes from over when over sets it, else from base, else it keeps its default
// with its flag clear. For example, base setting the font name and margin 4, with over setting
// margin 6, gives base's font name, margin 6, and both flags set. The three text colours travel as
// one group.
MenuItemStyle MergeMenuItemStyles(const MenuItemStyle& base, const MenuItemStyle& over) {
    MenuItemStyle r;
    r.setFlags = 0;
    auto pick = [&](uint32_t flag) -> const MenuItemStyle* {
        if (over.setFlags & flag)
            return &over;
        if (base.setFlags & flag)
            return &base;
        return nullptr;
    };
    if (auto* s = pick(kStyleSetFontName)) {
        r.fontName = s->fontName;
        r.setFlags |= kStyleSetFontName;
    }
    if (auto* s = pick(kStyleSetFontSize)) {
        r.fontSize = s->fontSize;
        r.setFlags |= kStyleSetFontSize;
    }
    if (auto* s = pick(kStyleSetBackground)) {
        std::memcpy(r.background, s->background, 4);
        r.setFlags |= kStyleSetBackground;
    }
    if (auto* s = pick(kStyleSetSelectedBackground)) {
        std::memcpy(r.selectedBackground, s->selectedBackground, 4);
        r.setFlags |= kStyleSetSelectedBackground;
    }
    if (auto* s = pick(kStyleSetTextColors)) {
        std::memcpy(r.text, s->text, 4);
        std::memcpy(r.disabledText, s->disabledText, 4);
        std::memcpy(r.selectedText, s->selectedText, 4);
        r.setFlags |= kStyleSetTextColors;
    }
    if (auto* s = pick(kStyleSetMargin)) {
        r.margin = s->margin;
        r.setFlags |= kStyleSetMargin;
    }
    const struct {
        uint32_t flag;
        uint8_t bit;
    } bits[] = {{kStyleSetNoCheck, kStyleNoCheckColumn}, {kStyleSetItalic, kStyleItalic}, {kStyleSetBold, kStyleBold}};
    for (const auto& b : bits)
        if (auto* s = pick(b.flag)) {
            // Only the governed bit is replaced, so bits decided by other flags stay as they are.
            r.styleBits = static_cast<uint8_t>((r.styleBits & ~b.bit) | (s->styleBits & b.bit));
            r.setFlags |= b.flag;
        }
    return r;
}

// When the system menu font cannot be read, nothing changes, the set flags included.
void FillMenuStyleDefaults(MenuItemStyle& s) {
    kvplat::LogFontW menuFont;
    if (!kvplat::GetNonClientMenuFont(&menuFont))
        return;
    if (!(s.setFlags & kStyleSetFontName)) {
        size_t n = 0;
        // The face name is read up to its first zero or 32 units, whichever comes first.
        while (n < 32 && menuFont.faceName[n])
            ++n;
        s.fontName = kvplat::ToUtf8(std::u16string_view(menuFont.faceName, n));
    }
    // The font height is truncated to 16 bits.
    if (!(s.setFlags & kStyleSetFontSize))
        s.fontSize = static_cast<int16_t>(menuFont.height);
    if (!(s.setFlags & kStyleSetBackground))
        SetColour(s.background, kvplat::GetSysColor(kvplat::kColorMenu));
    if (!(s.setFlags & kStyleSetSelectedBackground))
        SetColour(s.selectedBackground, kvplat::GetSysColor(kvplat::kColorHighlight));
    if (!(s.setFlags & kStyleSetTextColors)) {
        SetColour(s.text, kvplat::GetSysColor(kvplat::kColorMenuText));
        SetColour(s.selectedText, kvplat::GetSysColor(kvplat::kColorMenuHilight));
        SetColour(s.disabledText, kvplat::GetSysColor(kvplat::kColorGrayText));
    }
    if (!(s.setFlags & kStyleSetMargin))
        s.margin = 4;
    // Only the three bit flags are marked as set, so their cleared bits count as decided. The
    // filled groups stay unflagged and therefore give way to explicit values in later merges.
    s.setFlags |= kStyleSetNoCheck | kStyleSetItalic | kStyleSetBold;
}

// Attaches a MenuData holding the style to the new menu. DataOf reads it back, and DestroyMenuTree
// deletes it. A null out returns kMenuErrNotCreated before anything is made.
int CreateStyledPopupMenu(const MenuItemStyle& style, HMENU* out) {
    if (!out)
        return kMenuErrNotCreated;
    *out = kvplat::CreatePopupMenu();
    if (!*out)
        return kMenuErrNotCreated;
    auto* data = new (std::nothrow) MenuData;
    if (!data)
        return kMenuErrNoMenuData;
    data->style = style;
    kvplat::MonitorInfo monitorInfo;
    kvplat::Point cursor{0, 0};
    const kvplat::MonitorHandle monitor = kvplat::MonitorFromPoint(cursor, kvplat::kMonitorDefaultToNearest);
    // The maximum height is the work-area height of the monitor nearest the screen point (0, 0).
    // When monitor information cannot be read it is 0, which leaves the height unlimited.
    const uint32_t height = kvplat::GetMonitorInfo(monitor, &monitorInfo)
                                ? static_cast<uint32_t>(monitorInfo.work.bottom - monitorInfo.work.top)
                                : 0;
    kvplat::MenuInfo info;
    info.mask = kvplat::kMimMaxHeight | kvplat::kMimMenuData;
    info.maxHeight = height;
    info.menuData = reinterpret_cast<uintptr_t>(data);
    // Dropping the check column uses the menu's no-check style.
    if (style.styleBits & kStyleNoCheckColumn) {
        info.mask |= kvplat::kMimStyle;
        info.style = kvplat::kMnsNoCheck;
    }
    if (!kvplat::SetMenuInfo(*out, &info)) {
        delete data;
        return kMenuErrNoMenuData;
    }
    return 0;
}

// The GetMenuInfo call rejects an unusable menu with -1 before anything is allocated. A position
// of -1 means the current item count, so the new item's identifier is based on the end of the
// menu.
int AppendMenuItem(HMENU menu, MenuItem& item) {
    kvplat::MenuInfo menuInfo;
    menuInfo.mask = kvplat::kMimStyle;
    if (!kvplat::GetMenuInfo(menu, &menuInfo))
        return -1;
    const int count = kvplat::GetMenuItemCount(menu);
    const int16_t position = item.position == -1 ? static_cast<int16_t>(count) : item.position;
    const uint32_t id = Identifier(item.command, position);

    auto* dd = new (std::nothrow) MenuItemDrawData;
    if (!dd)
        return ConvertErrorWIN(kvplat::kErrNotEnoughMemory);
    dd->measure = &MeasureStyled;
    dd->draw = &DrawStyled;
    // Without an explicit value, the user value is the position; position 4 gives 4.
    dd->userValue = item.explicitValue ? item.userValue : static_cast<uint64_t>(static_cast<int64_t>(position));
    dd->userObject = item.userObject;
    dd->ownStyle = item.style;
    dd->text = item.text;

    kvplat::MenuItemInfoW info;
    info.mask = kvplat::kMiimId | kvplat::kMiimData;
    info.id = id;
    info.itemData = reinterpret_cast<uintptr_t>(dd);
    std::u16string text;
    const bool separator = item.flags & kItemSeparator;
    if (separator) {
        info.mask |= kvplat::kMiimFType;
        info.type = kvplat::kMftSeparator;
        dd->separator = 1;
    } else {
        std::string doubled;
        // Every '&' is doubled so it is shown literally rather than taken as a mnemonic: "A&B" is
        // stored as "A&&B". Empty text becomes one space.
        for (char c : std::string_view(item.text)) {
            doubled += c;
            if (c == '&')
                doubled += '&';  // no mnemonic
        }
        text = Wide(doubled.empty() ? std::string(" ") : doubled);
        info.mask |= kvplat::kMiimString;
        // The item info points into text, which therefore has to live until InsertMenuItemW has
        // returned.
        info.typeData = text.data();
        if (item.submenu) {
            info.mask |= kvplat::kMiimSubmenu;
            info.subMenu = item.submenu;
        }
        // With both images, they become the unchecked and checked marks; a single image becomes
        // the item bitmap.
        if (item.image && item.checkedImage) {
            info.mask |= kvplat::kMiimCheckmarks;
            info.uncheckedBitmap = item.image->GetNativeHandle();
            info.checkedBitmap = item.checkedImage->GetNativeHandle();
        } else if (item.image) {
            info.mask |= kvplat::kMiimBitmap;
            info.itemBitmap = item.image->GetNativeHandle();
        }
        if (item.flags & (kItemDisabled | kItemChecked | kItemRadio)) {
            info.mask |= kvplat::kMiimState;
            if (item.flags & kItemDisabled)
                info.state |= kvplat::kMfsDisabled | kvplat::kMfsGrayed;
            if (item.flags & (kItemChecked | kItemRadio))
                info.state |= kvplat::kMfsChecked;
        }
    }
    // On failure the draw data is deleted before returning, so it never enters a menu.
    if (!kvplat::InsertMenuItemW(menu, id, false, &info)) {
        const int err = ConvertLastErrorWIN();
        delete dd;
        return err;
    }
    // Separators leave the caller's item untouched. Other items get the menu, the position used
    // and, without an explicit value, that position as their user value.
    if (!separator) {
        item.menu = menu;
        item.position = position;
        if (!item.explicitValue)
            item.userValue = static_cast<uint64_t>(static_cast<int64_t>(position));
    }
    dd->CopyPlain();
    return 0;
}

// The position is worked out by the same rule as AppendMenuItem, so parentId equals the identifier
// of the appended item. The submenu needs MenuData; without it kvPMenuErrNoMenuData is returned,
// but the item has already been appended by then.
int AppendSubMenu(HMENU menu, MenuItem& item, HMENU submenu) {
    item.submenu = submenu;
    const int16_t position = item.position == -1 ? static_cast<int16_t>(kvplat::GetMenuItemCount(menu)) : item.position;
    int err = AppendMenuItem(menu, item);
    if (err != 0)
        return err;
    MenuData* data = DataOf(submenu);
    if (!data)
        return kMenuErrNoMenuData;
    // CheckMenuItemAndParents climbs from this submenu to the item that opens it through parentId.
    data->parentId = Identifier(item.command, position);
    return 0;
}

// The item is found by its identifier (command and position). Failures of the menu calls throw the
// converted error code instead of returning it.
int UpdateMenuItem(HMENU menu, int16_t position, MenuItem& item) {
    const uint32_t id = Identifier(item.command, position);
    kvplat::MenuItemInfoW raw;
    raw.mask = kvplat::kMiimData;
    if (!kvplat::GetMenuItemInfoW(menu, id, false, &raw))
        throw ConvertLastErrorWIN();
    if (MenuItemDrawData* dd = ValidDrawData(raw.itemData))
        dd->ownStyle = item.style;
    kvplat::MenuItemInfoW info;
    std::u16string text;
    if (item.flags & kItemSeparator) {
        info.mask = kvplat::kMiimFType;
        info.type = kvplat::kMftSeparator;
    } else {
        std::string doubled;
        for (char c : std::string_view(item.text)) {
            doubled += c;
            if (c == '&')
                doubled += '&';
        }
        text = Wide(doubled.empty() ? std::string(" ") : doubled);
        // The state is written whole, so leaving a flag off clears the disabled or checked state
        // the item had.
        info.mask = kvplat::kMiimString | kvplat::kMiimState;
        info.typeData = text.data();
        if (item.flags & kItemDisabled)
            info.state |= kvplat::kMfsDisabled | kvplat::kMfsGrayed;
        if (item.flags & (kItemChecked | kItemRadio))
            info.state |= kvplat::kMfsChecked;
        if (MenuItemDrawData* dd = ValidDrawData(raw.itemData)) {
            dd->text = item.text;
            dd->CopyPlain();
        }
    }
    if (!kvplat::SetMenuItemInfoW(menu, id, false, &info))
        throw ConvertLastErrorWIN();
    item.menu = menu;
    item.position = position;
    return 0;
}

// The first call, made with no buffer, only learns the text length in cch. The buffer gets one
// extra unit for the terminator, and the second call fills it. For example, a 5-unit text gives a
// 6-unit buffer, later resized to 5.
int GetMenuItem(HMENU menu, int16_t command, int16_t position, MenuItem& out, bool byPosition) {
    const uint32_t which = byPosition ? static_cast<uint32_t>(static_cast<uint16_t>(position))
                                      : Identifier(command, position);
    kvplat::MenuItemInfoW info;
    info.mask = kvplat::kMiimString;
    if (!kvplat::GetMenuItemInfoW(menu, which, byPosition, &info))
        return kMenuErrUnreadable;
    std::u16string text(info.cch + 1, u'\0');
    info = kvplat::MenuItemInfoW{};
    info.mask = kvplat::kMiimString | kvplat::kMiimId | kvplat::kMiimSubmenu | kvplat::kMiimState |
                kvplat::kMiimFType | kvplat::kMiimCheckmarks | kvplat::kMiimData | kvplat::kMiimBitmap;
    info.typeData = text.data();
    info.cch = static_cast<uint32_t>(text.size());
    if (!kvplat::GetMenuItemInfoW(menu, which, byPosition, &info))
        return kMenuErrUnreadable;
    text.resize(info.cch);
    out.text = kvplat::ToUtf8(text);
    // The command and position come back from the two halves of the identifier, as packed by
    // Identifier.
    out.command = static_cast<int16_t>(info.id >> 16);
    out.position = static_cast<int16_t>(info.id & 0xFFFF);
    out.menu = menu;
    out.submenu = info.subMenu;
    out.flags |= kItemReadBack;
    out.flags &= ~uint32_t{kItemClearedOnRead};
    // The four state flags are rebuilt from the item, while other flags the caller had set are
    // kept.
    out.flags = (out.flags & ~uint32_t{kItemSeparator | kItemDisabled | kItemChecked | kItemRadio});
    if (info.type & kvplat::kMftSeparator)
        out.flags |= kItemSeparator;
    if (info.state & kvplat::kMfsDisabled)
        out.flags |= kItemDisabled;
    if (info.state & kvplat::kMfsChecked)
        out.flags |= kItemChecked;
    if (info.type & kvplat::kMftRadioCheck)
        out.flags |= kItemRadio;
    out.readBitmap = info.itemBitmap ? info.itemBitmap : info.uncheckedBitmap;
    out.readCheckedBitmap = info.checkedBitmap;
    if (MenuItemDrawData* dd = ValidDrawData(info.itemData)) {
        // Draw data supplies the text as given, with single '&'s, rather than the doubled display
        // string, along with the user value, user object and own style. Without draw data, the raw
        // item data is returned as the user value.
        out.text = dd->text;
        out.userValue = dd->userValue;
        out.userObject = dd->userObject;
        out.style = dd->ownStyle;
    } else {
        out.userValue = info.itemData;
    }
    return 0;
}

// Searches depth first in position order and skips unreadable items. The match is copied into out,
// with out's earlier flags ORed back in. For items without draw data, the user value compared is
// their raw item data.
int FindMenuItemByUserValue(HMENU menu, uint64_t userValue, MenuItem& out) {
    const int n = kvplat::GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        MenuItem item;
        if (GetMenuItem(menu, 0, static_cast<int16_t>(i), item, true) != 0)
            continue;
        if (item.userValue == userValue) {
            const uint32_t flags = out.flags;
            out = item;
            out.flags |= flags;
            return 0;
        }
        if (item.submenu && FindMenuItemByUserValue(item.submenu, userValue, out) == 0)
            return 0;
    }
    return kMenuErrItemNotFound;
}

int GetMenuItemCount(HMENU menu, int16_t* count) {
    const int n = kvplat::GetMenuItemCount(menu);
    // A negative count is the system's failure signal.
    if (n < 0)
        return ConvertLastErrorWIN();
    if (count)
        *count = static_cast<int16_t>(n);
    return 0;
}

int RemoveMenuItem(HMENU menu, int16_t position) {
    const int n = kvplat::GetMenuItemCount(menu);
    // Positions outside 0 to count − 1 are rejected before anything is changed.
    if (position < 0 || position >= n)
        return kMenuErrItemNotFound;
    const auto at = static_cast<uint32_t>(position);
    // A submenu's records and menu data are freed and the submenu destroyed first, then the item's
    // draw data, then the item itself.
    if (HMENU sub = kvplat::GetSubMenu(menu, position)) {
        DestroyMenuTree(sub);
        kvplat::DestroyMenu(sub);
    }
    FreeItemData(menu, at);
    kvplat::DeleteMenu(menu, at, kvplat::kMfByPosition);
    return 0;
}

// Frees every item's draw data, then the menu data. The menu-data field is set to 0 so that DataOf
// cannot return the freed pointer.
int DestroyMenuTree(HMENU menu) {
    int result = FreeMenuItemsData(menu);
    if (MenuData* data = DataOf(menu)) {
        delete data;
        kvplat::MenuInfo info;
        info.mask = kvplat::kMimMenuData;
        info.menuData = 0;
        kvplat::SetMenuInfo(menu, &info);
    }
    // Deletes from the last item to the first. Each submenu's tree is freed before DeleteMenu,
    // which also destroys the submenu handle. The menu itself stays alive for the caller to
    // destroy. The result is the last error seen.
    for (int i = kvplat::GetMenuItemCount(menu) - 1; i >= 0; --i) {
        if (HMENU sub = kvplat::GetSubMenu(menu, i))
            DestroyMenuTree(sub);
        if (!kvplat::DeleteMenu(menu, static_cast<uint32_t>(i), kvplat::kMfByPosition))
            result = ConvertLastErrorWIN();
    }
    return result;
}

// Starts from the item's identifier, finds whichever menu under root holds it, and checks it. It
// then moves to that menu's parentId, stopping at root, at a menu without data, or at parentId 0.
// For example, an item in a submenu whose parentId is Identifier(2, 1) gets checked, then item (2,
// 1) in root, and the call returns 0.
int CheckMenuItemAndParents(HMENU root, const MenuItem& item) {
    uint32_t id = Identifier(item.command, item.position);
    for (int depth = 0; depth < 64; ++depth) {  // a parent chain is never deeper
        uint32_t position = 0;
        HMENU holder = FindContaining(root, id, &position);
        if (!holder)
            return kMenuErrItemNotFound;
        kvplat::MenuItemInfoW info;
        if (!ReadRaw(holder, position, info))
            return kMenuErrItemNotFound;
        kvplat::MenuItemInfoW set;
        set.mask = kvplat::kMiimState;
        set.state = info.state | kvplat::kMfsChecked;
        if (!kvplat::SetMenuItemInfoW(holder, position, true, &set))
            return kMenuErrItemNotFound;
        MenuData* data = DataOf(holder);
        if (holder == root || !data || data->parentId == 0)
            return 0;
        id = data->parentId;
    }
    // Reached only after 64 levels without reaching a stop.
    return kMenuErrItemNotFound;
}

// Clears the checked state of every item, submenus included. The first unreadable or unwritable
// item ends the walk with kMenuErrItemNotFound.
int UncheckAllMenuItems(HMENU menu) {
    const int n = kvplat::GetMenuItemCount(menu);
    if (n < 0)
        return kMenuErrItemNotFound;
    for (int i = 0; i < n; ++i) {
        kvplat::MenuItemInfoW info;
        if (!ReadRaw(menu, static_cast<uint32_t>(i), info))
            return kMenuErrItemNotFound;
        kvplat::MenuItemInfoW set;
        set.mask = kvplat::kMiimState;
        set.state = info.state & ~uint32_t{kvplat::kMfsChecked};
        if (!kvplat::SetMenuItemInfoW(menu, static_cast<uint32_t>(i), true, &set))
            return kMenuErrItemNotFound;
        if (info.subMenu && UncheckAllMenuItems(info.subMenu) != 0)
            return kMenuErrItemNotFound;
    }
    return 0;
}

// Counts items without a submenu, separators included; a submenu counts as its own leaf total. For
// example, 2 plain items and a submenu of 3 give 5. A null count returns -1.
int CountMenuLeafItems(HMENU menu, int32_t* count) {
    if (!count)
        return -1;
    int32_t total = 0;
    const int n = kvplat::GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        if (HMENU sub = kvplat::GetSubMenu(menu, i)) {
            int32_t below = 0;
            CountMenuLeafItems(sub, &below);
            total += below;
        } else {
            total += 1;
        }
    }
    *count = total;
    return 0;
}

// Needs the menu's MenuData, else it returns -1. Every recognised item's effective style is
// recomputed as the menu style merged with the item's own.
int ApplyMenuStyle(HMENU menu, double scale) {
    MenuData* data = DataOf(menu);
    if (!data)
        return -1;
    int result = 0;
    const int n = kvplat::GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        kvplat::MenuItemInfoW info;
        if (!ReadRaw(menu, static_cast<uint32_t>(i), info))
            continue;
        if (MenuItemDrawData* dd = ValidDrawData(info.itemData)) {
            dd->effective = MergeMenuItemStyles(data->style, dd->ownStyle);
            const uint32_t flags = dd->effective.setFlags;
            // Owner drawing is used only when something beyond the check column is styled. No
            // flags, or only the check-column flag, leave drawing to the system, and owner drawing
            // is removed if an earlier pass had set it.
            if (flags != 0 && flags != kStyleSetNoCheck) {
                result = PrepareOwnerDrawn(menu, static_cast<uint32_t>(i), dd, scale);
            } else if (info.type & kvplat::kMftOwnerDraw) {
                kvplat::MenuItemInfoW set;
                set.mask = kvplat::kMiimFType;
                set.type = info.type & ~uint32_t{kvplat::kMftOwnerDraw};
                kvplat::SetMenuItemInfoW(menu, static_cast<uint32_t>(i), true, &set);
            }
        }
        if (info.subMenu) {
            // The submenu's own settings win over those it inherits from this menu, and the merged
            // result is stored before the submenu is styled.
            if (MenuData* sub = DataOf(info.subMenu))
                sub->style = MergeMenuItemStyles(data->style, sub->style);
            result = ApplyMenuStyle(info.subMenu, scale);
        }
    }
    return result;
}

// Estimates the menu's size: system-drawn items add the system menu height and no width, while
// owner-drawn items are measured at the given scale. Only the monitor containing the point is
// used; without one, or with an empty work area, it returns -1.
int FitPopupMenuOnMonitor(HWND window, HMENU menu, kvplat::Point* position, double scale) {
    if (!position)
        return -1;
    int32_t width = 0, height = 0;
    const int n = kvplat::GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        kvplat::MenuItemInfoW info;
        if (!ReadRaw(menu, static_cast<uint32_t>(i), info))
            continue;
        MenuItemDrawData* dd = ValidDrawData(info.itemData);
        if (!dd || !(info.type & kvplat::kMftOwnerDraw)) {
            height += kvplat::GetSystemMetrics(kvplat::kSmCyMenu);
            continue;
        }
        dd->effective.scale = scale;
        kvplat::MeasureItemStruct m;
        m.itemId = info.id;
        m.itemData = info.itemData;
        if (dd->measure)
            dd->measure(window, &m, dd);
        width = std::max(width, static_cast<int32_t>(m.itemWidth));
        height += static_cast<int32_t>(m.itemHeight);
    }
    kvplat::MonitorInfo mi;
    const kvplat::MonitorHandle monitor = kvplat::MonitorFromPoint(*position, kvplat::kMonitorDefaultToNull);
    if (!monitor || !kvplat::GetMonitorInfo(monitor, &mi) || mi.work.right <= mi.work.left ||
        mi.work.bottom <= mi.work.top)
        return -1;
    // A menu that would cross the bottom opens above the point if it fits there; otherwise it is
    // clamped. For example, a work area from 0 to 1080, y 1000 and height 300 give 1300, which
    // crosses the bottom, so y becomes 700.
    if (position->y + height >= mi.work.bottom) {
        if (position->y - height >= mi.work.top)
            position->y -= height;
        else
            position->y = std::max(mi.work.top + 1, mi.work.bottom - height - 1);
    }
    // A menu that would cross the right edge is moved left so that it ends one pixel inside.
    if (position->x + width >= mi.work.right)
        position->x = mi.work.right - width - 1;
    return 0;
}

int ActivatePopup(const PopupRequest& request, MenuItem& item) {
    HMENU menu = request.menu;
    // 1. The items, the longest text and whether any item shows a bitmap.
    const int count = kvplat::GetMenuItemCount(menu);
    size_t longest = 0;
    bool anyBitmap = false;
    for (int i = 0; i < count; ++i) {
        kvplat::MenuItemInfoW info;
        info.mask = kvplat::kMiimString | kvplat::kMiimBitmap;
        if (!kvplat::GetMenuItemInfoW(menu, static_cast<uint32_t>(i), true, &info))
            continue;
        // The length is in UTF-16 units, as cch reports it without a buffer.
        longest = std::max<size_t>(longest, info.cch);
        anyBitmap = anyBitmap || info.itemBitmap;
    }
    // 2. The current item checked, with its parents.
    if (request.markCurrent) {
        MenuItem current;
        // When no item has the user value, the check marks stay as they were.
        if (FindMenuItemByUserValue(menu, item.userValue, current) == 0) {
            UncheckAllMenuItems(menu);
            CheckMenuItemAndParents(menu, current);
        }
    }
    // 3. Texts lined up beside item bitmaps.
    if (anyBitmap) {
        for (int i = 0; i < count; ++i) {
            kvplat::MenuItemInfoW info;
            info.mask = kvplat::kMiimString | kvplat::kMiimBitmap | kvplat::kMiimFType;
            char16_t buffer[512] = {};
            info.typeData = buffer;
            info.cch = 512;
            if (!kvplat::GetMenuItemInfoW(menu, static_cast<uint32_t>(i), true, &info) ||
                (info.type & kvplat::kMftSeparator))
                continue;
            std::u16string text(buffer, info.cch);
            // Leading spaces are stripped before two are prefixed, so repeated showings do not
            // pile up spaces.
            text.erase(0, text.find_first_not_of(u' ') == std::u16string::npos ? text.size()
                                                                                 : text.find_first_not_of(u' '));
            text = u"  " + text.substr(0, 63);
            // Items without a bitmap are padded to the longest length plus 8. For example, with a
            // longest of 10, "Open" becomes "  Open" (6 units) and is padded to 18.
            if (!info.itemBitmap && text.size() < longest + 8)
                text.append(longest + 8 - text.size(), u' ');
            kvplat::MenuItemInfoW set;
            set.mask = kvplat::kMiimString;
            set.typeData = text.data();
            kvplat::SetMenuItemInfoW(menu, static_cast<uint32_t>(i), true, &set);
        }
    }
    // 4. Styled for the view's scale.
    const double viewScale = request.viewScale > 0 ? request.viewScale : 1.0;
    ApplyMenuStyle(menu, 1.0 / viewScale);
    // 5. Without a view there is nowhere to show it.
    if (!request.view || !request.view->window)
        return kPVMErrNoView;
    // 6. The position on the screen.
    kvplat::Point p{static_cast<int32_t>(std::lround(request.x / viewScale)),
                    static_cast<int32_t>(std::lround(request.y / viewScale))};
    // View coordinates are shifted by the offsets and then mapped to the screen. For example, x
    // 300, offset 40 and scale 2 give client x 130. A failed mapping falls back to (0, 0).
    if (!request.screenCoordinates) {
        p.x -= static_cast<int32_t>(std::lround(request.offsetX / viewScale));
        p.y -= static_cast<int32_t>(std::lround(request.offsetY / viewScale));
        if (!kvplat::ClientToScreen(request.view->window, &p))
            p = {0, 0};
    }
    // 7. Kept on the monitor when the menu draws its items.
    bool ownerDrawn = false;
    for (int i = 0; i < count && !ownerDrawn; ++i) {
        kvplat::MenuItemInfoW info;
        ownerDrawn = ReadRaw(menu, static_cast<uint32_t>(i), info) && (info.type & kvplat::kMftOwnerDraw);
    }
    // Only menus holding an owner-drawn item are moved to fit the monitor.
    if (ownerDrawn)
        FitPopupMenuOnMonitor(request.view->window, menu, &p, 1.0 / viewScale);
    // 8. Shown; 9. the choice read back.
    const int chosen = kvplat::TrackPopupMenu(
        menu, kvplat::kTpmNoAnimation | kvplat::kTpmReturnCmd | kvplat::kTpmNoNotify | kvplat::kTpmRightButton, p.x,
        p.y, 0, request.view->window, nullptr);
    // With the return-command flag, the result is the chosen item's identifier. 0 with an error
    // set counts as cancelled.
    if (chosen == 0 && kvplat::GetLastError() != 0)
        return kMenuErrCancelled;
    const auto id = static_cast<uint32_t>(chosen);
    // The identifier is split back into command and position, and the item is then read by that
    // identifier.
    item.command = static_cast<int16_t>(id >> 16);
    item.position = static_cast<int16_t>(id & 0xFFFF);
    return GetMenuItem(menu, item.command, item.position, item, false);
}

// Acts only on menu measure requests. Recognised draw data uses its own callback, any other
// non-zero item data is measured as a plain record, and zero is ignored.
void OnMenuMeasureItem(HWND window, kvplat::MeasureItemStruct* measure) {
    if (!measure || measure->controlType != kvplat::kOdtMenu)
        return;
    if (MenuItemDrawData* dd = ValidDrawData(measure->itemData)) {
        if (dd->measure)
            dd->measure(window, measure, dd);
    } else if (measure->itemData) {
        MeasurePlain(measure, reinterpret_cast<const MenuItemPlainData*>(measure->itemData));
    }
}

// The same dispatch as OnMenuMeasureItem, for drawing.
void OnMenuDrawItem(HWND window, const kvplat::DrawItemStruct* draw) {
    if (!draw || draw->controlType != kvplat::kOdtMenu)
        return;
    if (MenuItemDrawData* dd = ValidDrawData(draw->itemData)) {
        if (dd->draw)
            dd->draw(window, draw, dd);
    } else if (draw->itemData) {
        DrawPlain(draw, reinterpret_cast<const MenuItemPlainData*>(draw->itemData));
    }
}

// A null pointer or a handle that is not a menu returns 0. The pointer is set to null even when
// DestroyMenu fails, so a second call does nothing.
int DestroyPopupMenu(HMENU* menu) {
    if (!menu || !kvplat::IsMenu(*menu))
        return 0;
    DestroyMenuTree(*menu);
    const bool ok = kvplat::DestroyMenu(*menu);
    *menu = nullptr;
    return ok ? 0 : ConvertLastErrorWIN();
}

// Reads the item by position first, so item is filled even when the item has no submenu and
// kMenuErrNoSubMenu is returned. out may be null.
int GetItemSubMenu(HMENU menu, int16_t position, MenuItem& item, HMENU* out) {
    int err = GetMenuItem(menu, 0, position, item, true);
    if (err != 0)
        return err;
    HMENU sub = kvplat::GetSubMenu(menu, position);
    if (!sub)
        return kMenuErrNoSubMenu;
    item.submenu = sub;
    if (out)
        *out = sub;
    return 0;
}

}  // namespace PluginViewManager
KV_END_NAMESPACE
