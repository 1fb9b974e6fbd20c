// platform/GdiObjects.h: the GDI objects beside fonts and bitmaps: pens, the system's
// own bitmaps that LoadImageW hands out (the menu check mark and the submenu arrow), and
// the drawing that owner-drawn menu items do (opaque text, lines, fills, copies).
//
// Pens are numbers of their own kind (PenHandle), kept in a table of this file; they are
// deleted with the DeleteObject overload below. The system bitmaps are ordinary bitmaps
// of Gdi.h (32 bits, rows top-down), a new one for every LoadImageW, so the caller owns
// and deletes each.
//
// Errors: kErrInvalidHandle for a pen that names nothing, kErrInvalidParameter for a
// pen style or image type this file does not make, 1814 (no such resource name) for a
// bitmap the system does not have.
// Threads: any thread. Locks: one mutex of this file guards the pen table and the
// contexts' pens and positions; it is not held while Gdi.h is called.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/Cursors.h"
#include "platform/Gdi.h"

namespace kvplat {

struct PenTag;
using PenHandle = PenTag*;  // null is none

enum : int { kPsSolid = 0, kPsDash = 1, kPsDot = 2, kPsDashDot = 3, kPsDashDotDot = 4, kPsNull = 5, kPsInsideFrame = 6 };

/// CreatePen: a pen of the style (kPsSolid .. kPsInsideFrame), width (0 is one pixel)
/// and colour; null with kErrInvalidParameter for another style.
PenHandle CreatePen(int style, int32_t width, ColorRef color) noexcept;
/// DeleteObject: deletes a pen; false with kErrInvalidHandle when it names none.
bool DeleteObject(PenHandle pen) noexcept;
/// PenInfo: what a pen was made with (LOGPEN's fields).
struct PenInfo {
    int style = 0;
    int32_t width = 0;
    ColorRef color = 0;
};
bool GetPenInfo(PenHandle pen, PenInfo* info) noexcept;

/// The system bitmaps (OBM_...) and LoadImageW's arguments.
enum : uint16_t { kObmMnArrow = 32739, kObmCheck = 32760 };
enum : uint32_t { kLrDefaultSize = 0x0040 };  // kImageBitmap and the other flags: Cursors.h

/// IsIntResource: whether a name argument is an integer identifier (0xFFFF or less).
inline bool IsIntResource(const void* name) noexcept { return reinterpret_cast<uintptr_t>(name) <= 0xFFFF; }
/// MakeIntResource: an integer identifier as a name argument.
inline const char16_t* MakeIntResource(uint16_t id) noexcept {
    return reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(id));
}

/// LoadImageW: with a null module and kImageBitmap, a new copy of the system bitmap the
/// name identifies (kObmCheck: a black check mark on white, kObmMnArrow: a black arrow
/// pointing right on white; 13 x 13 pixels at 96 DPI, the requested size when cx and cy
/// are given). Module resources and other image types are not made here: null with
/// kErrInvalidParameter; an unknown system bitmap or a text name: null with
/// 1814.
BitmapHandle LoadImageW(const void* module, const char16_t* name, uint32_t type, int32_t cx, int32_t cy,
                        uint32_t flags) noexcept;

// ---- drawing into memory device contexts -----------------------------------------------
// These draw into the bitmap selected into a memory device context (see Gdi.h), in its
// text and background colours and its selected pen.

/// SelectObject: selects a pen into a device context; the previously selected pen (null
/// for the default black pen), or null with kErrInvalidHandle for a bad pen or context.
PenHandle SelectObject(DeviceContext dc, PenHandle pen) noexcept;

enum : uint32_t { kEtoOpaque = 0x0002, kEtoClipped = 0x0004 };
/// ExtTextOutW: with kEtoOpaque, fills rect with the background colour; then draws the
/// text (count UTF-16 units, no prefixes, one line) with its cell's top-left corner at
/// (x, y) in the text colour (clipped to rect with kEtoClipped).
bool ExtTextOutW(DeviceContext dc, int32_t x, int32_t y, uint32_t options, const Rect* rect, const char16_t* text,
                 uint32_t count, const int32_t* dx) noexcept;
/// MoveToEx / LineTo: the current position, and a line from it to (x, y) (the end point
/// not drawn) with the selected pen, which becomes the current position.
bool MoveToEx(DeviceContext dc, int32_t x, int32_t y, Point* previous) noexcept;
bool LineTo(DeviceContext dc, int32_t x, int32_t y) noexcept;
/// FillRect: fills rect with a colour (a solid brush of that colour).
bool FillRectColor(DeviceContext dc, const Rect* rect, ColorRef color) noexcept;
enum : uint32_t { kSrcCopy = 0x00CC0020 };
/// BitBlt: copies a width x height block from the source context's bitmap at (sx, sy)
/// to the destination's at (x, y); only kSrcCopy.
bool BitBlt(DeviceContext dc, int32_t x, int32_t y, int32_t width, int32_t height, DeviceContext source, int32_t sx,
            int32_t sy, uint32_t rop) noexcept;

/// GetSysColor: the system colours (COLOR_... indexes, Windows 10 defaults); 0 for
/// unknown indexes.
enum : int {
    kColorMenu = 4,
    kColorMenuText = 7,
    kColorHighlight = 13,
    kColorHighlightText = 14,
    kColorGrayText = 17,
    kColorMenuHilight = 29,
};
ColorRef GetSysColor(int index) noexcept;

/// TestCountPens: live pens (for leak tests).
size_t TestCountPens() noexcept;

}  // namespace kvplat
