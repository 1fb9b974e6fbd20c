// platform/GdiObjects.cpp: pens and the system bitmaps.
#include "platform/GdiObjects.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Errors.h"

namespace kvplat {

namespace {

// The last error LoadImageW sets when the name is a text name or an integer that is neither
// kObmCheck nor kObmMnArrow.
constexpr uint32_t kErrNoResourceName = 1814;
constexpr uintptr_t kPenBase = 0x0B000000;  // pens never share a number with fonts or bitmaps

// The pen table and its counter, made on first use and never freed, so calls made while statics
// are being destroyed still find them.
struct Pens {
    std::mutex mutex;
    std::map<uintptr_t, PenInfo> pens;  // guarded by mutex
    // The first pen is kPenBase + 0x10. The counter only grows, so a deleted pen's number is never
    // handed out again, and DeleteObject on it fails.
    uintptr_t next = kPenBase + 0x10;
};
Pens& P() {
    static Pens* p = new Pens;
    return *p;
}

// The 13 x 13 masks of the system bitmaps ('#' black on white).
const char* const kCheck[13] = {
    ".............", ".............", ".............", "..........#..", ".........##..",
    "..#.....###..", "..##...###...", "..###.###....", "...#####.....", "....###......",
    ".....#.......", ".............", ".............",
};
// Each mask is read as mask[row][column], 13 characters per row.
const char* const kArrow[13] = {
    ".............", ".............", ".............", "....#........", "....##.......",
    "....###......", "....####.....", "....###......", "....##.......", "....#........",
    ".............", ".............", ".............",
};

}  // namespace

PenHandle CreatePen(int style, int32_t width, ColorRef color) noexcept {
    if (style < kPsSolid || style > kPsInsideFrame) {
        SetLastError(kErrInvalidParameter);
        return nullptr;
    }
    try {
        std::lock_guard<std::mutex> lock(P().mutex);
        uintptr_t h = P().next++;
        // A negative width is kept as 0 (one pixel), and the colour loses its top byte: 0x12FF0000
        // is stored as 0xFF0000.
        P().pens[h] = PenInfo{style, width < 0 ? 0 : width, color & 0xFFFFFF};
        return reinterpret_cast<PenHandle>(h);
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
}

// Removes only the table entry. A context that still has this pen selected keeps its number, and
// LineTo then draws with the default black pen.
bool DeleteObject(PenHandle pen) noexcept {
    std::lock_guard<std::mutex> lock(P().mutex);
    if (P().pens.erase(reinterpret_cast<uintptr_t>(pen)) == 0) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    return true;
}

bool GetPenInfo(PenHandle pen, PenInfo* info) noexcept {
    std::lock_guard<std::mutex> lock(P().mutex);
    auto it = P().pens.find(reinterpret_cast<uintptr_t>(pen));
    // The handle is checked first, so a bad handle with a null info reports kErrInvalidHandle
    // rather than kErrInvalidParameter.
    if (it == P().pens.end() || !info) {
        SetLastError(it == P().pens.end() ? kErrInvalidHandle : kErrInvalidParameter);
        return false;
    }
    *info = it->second;
    return true;
}

BitmapHandle LoadImageW(const void* module, const char16_t* name, uint32_t type, int32_t cx, int32_t cy,
                        uint32_t flags) noexcept {
    (void)flags;
    if (module != nullptr || type != kImageBitmap || cx < 0 || cy < 0) {
        SetLastError(kErrInvalidParameter);
        return nullptr;
    }
    const uintptr_t id = reinterpret_cast<uintptr_t>(name);
    // IsIntResource is tested first, so any text name leads to a null mask and the error 1814.
    const char* const* mask = !IsIntResource(name) ? nullptr
                              : id == kObmCheck    ? kCheck
                              : id == kObmMnArrow  ? kArrow
                                                   : nullptr;
    if (!mask) {
        SetLastError(kErrNoResourceName);
        return nullptr;
    }
    // A cx or cy of 0 keeps the mask's own 13 pixels on that axis.
    const int32_t w = cx ? cx : 13, h = cy ? cy : 13;
    try {
        BitmapInfo info{};
        info.header.width = w;
        // A negative height gives top-down rows, so pixels[y * w + x] is row y counted from the
        // top, as the mask is.
        info.header.height = -h;  // rows top-down
        info.header.bitCount = 32;
        void* bits = nullptr;
        BitmapHandle bitmap = CreateDIBSection(0, &info, kDibRgbColors, &bits, nullptr, 0);
        if (!bitmap || !bits)
            return nullptr;
        auto* pixels = static_cast<uint32_t*>(bits);
        // Each pixel takes the nearest mask cell, row y * 13 / h and column x * 13 / w. For h =
        // 26, y = 25 reads row 12; for h = 6, y = 5 reads row 10. Pixels are black or white, with
        // the fourth byte 0.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)  // the mask scaled to the size, nearest pixel
                pixels[static_cast<size_t>(y) * w + x] = mask[y * 13 / h][x * 13 / w] == '#' ? 0x000000 : 0xFFFFFF;
        return bitmap;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
}

namespace {

// pen 0 is the default black pen, since no table entry has that number.
struct ContextState {
    uintptr_t pen = 0;
    Point position;
};
std::map<DeviceContext, ContextState>& Contexts() {  // guarded by P().mutex
    static auto* m = new std::map<DeviceContext, ContextState>;
    return *m;
}

// The state of a context, made on first use. Contexts are never told of here when they
// are deleted, so the states of deleted ones are dropped now and then.
ContextState& StateOf(DeviceContext dc) {
    auto& m = Contexts();
    // Pruning runs only when a new context is added to 64 or more states. A context whose
    // SetTextColor gives kClrInvalid no longer exists and is dropped.
    if (m.size() >= 64 && !m.count(dc)) {
        const uint32_t error = GetLastError();  // the probes leave the caller's error alone
        for (auto it = m.begin(); it != m.end();) {
            const ColorRef c = SetTextColor(it->first, 0);
            if (c == kClrInvalid) {
                it = m.erase(it);
            } else {
                // The probe wrote 0, so the old colour is put back and a live context keeps its
                // text colour.
                SetTextColor(it->first, c);
                ++it;
            }
        }
        SetLastError(error);
    }
    // A context seen for the first time gets a default state: no pen selected.
    return m[dc];
}

// The pixels of the bitmap selected into a memory context, rows top-down; written back
// by Put.
struct Pixels {
    BitmapHandle bitmap = nullptr;
    int32_t width = 0, height = 0;
    std::vector<uint32_t> bits;
    // Nothing checks the bounds here, so callers test Inside or clamp first, as Fill and LineTo
    // do.
    uint32_t& At(int32_t x, int32_t y) { return bits[static_cast<size_t>(y) * width + x]; }
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// Finds the selected bitmap by selecting a 1 x 1 probe, which hands back the previous bitmap. A
// context that is not a memory one refuses the probe, and Get answers false.
bool Get(DeviceContext dc, Pixels& p) {
    BitmapHandle probe = CreateCompatibleBitmap(dc, 1, 1);
    if (!probe)
        return false;
    p.bitmap = SelectObject(dc, probe);  // the selected bitmap, selected again at once
    if (p.bitmap)
        SelectObject(dc, p.bitmap);
    // The probe is deleted only after the old bitmap is selected again, because a bitmap still
    // selected cannot be deleted.
    DeleteObject(probe);
    if (!p.bitmap || !GetBitmapSize(p.bitmap, &p.width, &p.height))
        return false;
    BitmapInfo info{};
    info.header.width = p.width;
    info.header.height = -p.height;
    info.header.bitCount = 32;
    p.bits.assign(static_cast<size_t>(p.width) * p.height, 0);
    // Reads every row top-down and succeeds only when all p.height rows are copied.
    return GetDIBits(dc, p.bitmap, 0, static_cast<uint32_t>(p.height), p.bits.data(), &info, kDibRgbColors) ==
           p.height;
}

// SetBitmapBits fills from the top, which matches Get's row order. It succeeds only when the whole
// buffer is written: 676 bytes for 13 x 13.
bool Put(Pixels& p) {
    const auto size = static_cast<uint32_t>(p.bits.size() * 4);
    return SetBitmapBits(p.bitmap, size, p.bits.data()) == static_cast<int32_t>(size);
}

// A COLORREF (0x00BBGGRR) as a pixel (blue, green, red in memory order).
uint32_t PixelOf(ColorRef c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Clamps to the bitmap, with right and bottom excluded. On a 10 x 10 bitmap, {-5, 2, 3, 4} fills x
// 0..2 and y 2..3; an inverted rect fills nothing.
void Fill(Pixels& p, const Rect& r, uint32_t pixel) {
    for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, p.height); ++y)
        for (int32_t x = std::max(r.left, 0); x < std::min(r.right, p.width); ++x)
            p.At(x, y) = pixel;
}

}  // namespace

PenHandle SelectObject(DeviceContext dc, PenHandle pen) noexcept {
    // The context is checked before the pen table is locked, and the colour is put back
    // afterwards. A null pen is never in the table, so it cannot be selected.
    ColorRef probe = SetTextColor(dc, 0);  // is it a context?
    if (probe == kClrInvalid) {
        SetLastError(kErrInvalidHandle);
        return nullptr;
    }
    SetTextColor(dc, probe);
    try {
        std::lock_guard<std::mutex> lock(P().mutex);
        if (!P().pens.count(reinterpret_cast<uintptr_t>(pen))) {
            SetLastError(kErrInvalidHandle);
            return nullptr;
        }
        ContextState& c = StateOf(dc);
        // The previous number comes back as a handle, so a context still on the default pen (0)
        // answers null.
        return reinterpret_cast<PenHandle>(std::exchange(c.pen, reinterpret_cast<uintptr_t>(pen)));
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
}

bool FillRectColor(DeviceContext dc, const Rect* rect, ColorRef color) noexcept {
    try {
        Pixels p;
        // Reads the whole bitmap, changes it in memory and writes it all back through Put.
        if (!rect || !Get(dc, p))
            return false;
        Fill(p, *rect, PixelOf(color));
        return Put(p);
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

// The per-character advances (the last parameter) are not used.
bool ExtTextOutW(DeviceContext dc, int32_t x, int32_t y, uint32_t options, const Rect* rect, const char16_t* text,
                 uint32_t count, const int32_t*) noexcept {
    if ((options & (kEtoOpaque | kEtoClipped)) && !rect) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    // Reading the background colour also checks the context; a failure ends the call here.
    const ColorRef background = SetBkColor(dc, 0);
    if (background == kClrInvalid)
        return false;
    SetBkColor(dc, background);
    if ((options & kEtoOpaque) && !FillRectColor(dc, rect, background))
        return false;
    if (!text || count == 0)
        return true;
    // The box is large enough that one line always fits, and kDtNoClip is added below when there
    // is no clipping.
    Rect box{x, y, x + 0x4000, y + 0x4000};
    uint32_t format = kDtSingleLine | kDtNoPrefix | kDtLeft | kDtTop;
    if (options & kEtoClipped)
        box = {x, y, rect->right, rect->bottom};
    else
        format |= kDtNoClip;
    // Transparent mode keeps DrawTextW from painting the cell behind the text; with kEtoOpaque
    // that area is already filled. The caller's mode is restored afterwards.
    const int mode = SetBkMode(dc, kTransparent);
    const bool ok = DrawTextW(dc, text, static_cast<int32_t>(count), &box, format) != 0;
    SetBkMode(dc, mode);
    return ok;
}

// The context is not checked; any value gets a state.
bool MoveToEx(DeviceContext dc, int32_t x, int32_t y, Point* previous) noexcept {
    try {
        std::lock_guard<std::mutex> lock(P().mutex);
        ContextState& c = StateOf(dc);
        if (previous)
            *previous = c.position;
        c.position = {x, y};
        return true;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

bool LineTo(DeviceContext dc, int32_t x, int32_t y) noexcept {
    try {
        Point from;
        PenInfo pen{kPsSolid, 1, 0};
        {
            std::lock_guard<std::mutex> lock(P().mutex);
            ContextState& c = StateOf(dc);
            from = c.position;
            // The position moves before anything is drawn, even when the pen is null or the
            // drawing fails.
            c.position = {x, y};
            auto it = P().pens.find(c.pen);
            if (it != P().pens.end())
                pen = it->second;
        }
        // Only kPsNull changes the result; other styles and widths all draw one-pixel solid lines.
        if (pen.style == kPsNull)
            return true;
        Pixels p;
        if (!Get(dc, p))
            return false;
        const uint32_t pixel = PixelOf(pen.color);
        // Bresenham, the end point left out as GDI does.
        int32_t dx = std::abs(x - from.x), dy = -std::abs(y - from.y);
        int32_t sx = from.x < x ? 1 : -1, sy = from.y < y ? 1 : -1, err = dx + dy;
        // The loop ends on reaching the end point without plotting it, so a line from a point to
        // itself draws nothing.
        for (int32_t cx = from.x, cy = from.y; cx != x || cy != y;) {
            // Points off the bitmap are skipped, but the walk goes on.
            if (p.Inside(cx, cy))
                p.At(cx, cy) = pixel;
            const int32_t e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                cx += sx;
            }
            if (e2 <= dx) {
                err += dx;
                cy += sy;
            }
        }
        return Put(p);
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

bool BitBlt(DeviceContext dc, int32_t x, int32_t y, int32_t width, int32_t height, DeviceContext source, int32_t sx,
            int32_t sy, uint32_t rop) noexcept {
    if (rop != kSrcCopy) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    try {
        Pixels to, from;
        // Both bitmaps are copied before anything is written, so a copy within one context reads
        // the original pixels even where the blocks overlap.
        if (!Get(dc, to) || !Get(source, from))
            return false;
        // A negative width or height copies nothing, and each pixel is copied only where both
        // positions are inside their bitmaps.
        for (int32_t j = 0; j < height; ++j)
            for (int32_t i = 0; i < width; ++i)
                if (to.Inside(x + i, y + j) && from.Inside(sx + i, sy + j))
                    to.At(x + i, y + j) = from.At(sx + i, sy + j);
        return Put(to);
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
}

ColorRef GetSysColor(int index) noexcept {
    // The values are ColorRef 0x00BBGGRR: kColorHighlight is blue 0xD7, green 0x78 and red 0.
    switch (index) {
    case kColorMenu: return 0xF0F0F0;
    case kColorMenuText: return 0x000000;
    case kColorHighlight: return 0xD77800;
    case kColorHighlightText: return 0xFFFFFF;
    case kColorGrayText: return 0x6D6D6D;
    case kColorMenuHilight: return 0xFF9933;
    default: return 0;
    }
}

size_t TestCountPens() noexcept {
    std::lock_guard<std::mutex> lock(P().mutex);
    // Counts pens created and not yet deleted.
    return P().pens.size();
}

}  // namespace kvplat
