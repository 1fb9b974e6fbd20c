// platform/GdiObjects.cpp: pens and the system bitmaps.
#include "platform/GdiObjects.h"

#include <map>
#include <mutex>

#include "platform/Errors.h"

namespace kvplat {

namespace {

constexpr uint32_t kErrNoResourceName = 1814;
constexpr uintptr_t kPenBase = 0x0B000000;  // pens never share a number with fonts or bitmaps

struct Pens {
    std::mutex mutex;
    std::map<uintptr_t, PenInfo> pens;  // guarded by mutex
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
        P().pens[h] = PenInfo{style, width < 0 ? 0 : width, color & 0xFFFFFF};
        return reinterpret_cast<PenHandle>(h);
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
}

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
    const char* const* mask = !IsIntResource(name) ? nullptr
                              : id == kObmCheck    ? kCheck
                              : id == kObmMnArrow  ? kArrow
                                                   : nullptr;
    if (!mask) {
        SetLastError(kErrNoResourceName);
        return nullptr;
    }
    const int32_t w = cx ? cx : 13, h = cy ? cy : 13;
    try {
        BitmapInfo info{};
        info.header.width = w;
        info.header.height = -h;  // rows top-down
        info.header.bitCount = 32;
        void* bits = nullptr;
        BitmapHandle bitmap = CreateDIBSection(0, &info, kDibRgbColors, &bits, nullptr, 0);
        if (!bitmap || !bits)
            return nullptr;
        auto* pixels = static_cast<uint32_t*>(bits);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)  // the mask scaled to the size, nearest pixel
                pixels[static_cast<size_t>(y) * w + x] = mask[y * 13 / h][x * 13 / w] == '#' ? 0x000000 : 0xFFFFFF;
        return bitmap;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
}

size_t TestCountPens() noexcept {
    std::lock_guard<std::mutex> lock(P().mutex);
    return P().pens.size();
}

}  // namespace kvplat
