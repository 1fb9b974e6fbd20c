// platform/Bitmaps.cpp: device-dependent bitmaps kept in a table of this process.
#include "platform/Bitmaps.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/Errors.h"

namespace kvplat {
namespace {

// One bitmap's pixels, width x height x 4 bytes; the Bitmap's own address is also the handle
// handed out for it.
struct Bitmap {
    int width = 0, height = 0;
    std::vector<uint8_t> bits;
};

std::mutex gMutex;
std::map<void*, std::unique_ptr<Bitmap>>& Table() {
    // The table is allocated once and never destroyed, so it still exists for calls made while
    // static objects are torn down at exit.
    static auto* table = new std::map<void*, std::unique_ptr<Bitmap>>;
    return *table;
}

}  // namespace

BitmapHandle CreateCompatibleBitmap(DeviceContext dc, int width, int height) noexcept {
    // The device context must belong to a window; otherwise no bitmap is made and
    // kErrInvalidHandle is set.
    if (!WindowFromDC(dc)) {
        SetLastError(kErrInvalidHandle);
        return nullptr;
    }
    if (width < 1 || height < 1 || width > 32767 || height > 32767) {
        SetLastError(kErrInvalidParameter);
        return nullptr;
    }
    try {
        auto bitmap = std::make_unique<Bitmap>();
        bitmap->width = width;
        bitmap->height = height;
        // The product is taken in size_t: at the largest size, 32767 x 32767 x 4 is 4,294,705,156
        // bytes, which overflows int but fits in a 32-bit size_t; 16 x 16 gives 1,024.
        bitmap->bits.assign(static_cast<size_t>(width) * height * 4, 0);
        void* handle = bitmap.get();
        // Only the insertion runs under the lock; allocating and zeroing the pixels happen before
        // it.
        std::lock_guard<std::mutex> lock(gMutex);
        Table().emplace(handle, std::move(bitmap));
        return handle;
    } catch (const std::bad_alloc&) {
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
}

long SetBitmapBits(BitmapHandle handle, size_t count, const void* bits) noexcept {
    std::lock_guard<std::mutex> lock(gMutex);
    const auto it = Table().find(handle);
    if (it == Table().end() || !bits) {
        SetLastError(kErrInvalidHandle);
        return 0;
    }
    // Copies are capped at the bitmap's size: count 2,000 into a 16 x 16 bitmap copies and returns
    // 1,024.
    const size_t n = std::min(count, it->second->bits.size());
    std::memcpy(it->second->bits.data(), bits, n);
    return static_cast<long>(n);
}

long GetBitmapBits(BitmapHandle handle, size_t count, void* bits) noexcept {
    std::lock_guard<std::mutex> lock(gMutex);
    const auto it = Table().find(handle);
    if (it == Table().end() || !bits) {
        SetLastError(kErrInvalidHandle);
        return 0;
    }
    const size_t n = std::min(count, it->second->bits.size());
    std::memcpy(bits, it->second->bits.data(), n);
    return static_cast<long>(n);
}

bool GetBitmapSize(BitmapHandle handle, int* width, int* height) noexcept {
    std::lock_guard<std::mutex> lock(gMutex);
    const auto it = Table().find(handle);
    if (it == Table().end()) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    if (width) *width = it->second->width;
    if (height) *height = it->second->height;
    return true;
}

bool DeleteBitmap(BitmapHandle handle) noexcept {
    // Declared before the lock guard, so it is destroyed after the guard: the pixels are freed
    // once the mutex is released.
    std::unique_ptr<Bitmap> doomed;
    std::lock_guard<std::mutex> lock(gMutex);
    const auto it = Table().find(handle);
    if (it == Table().end()) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    doomed = std::move(it->second);
    Table().erase(it);
    return true;
}

size_t TestCountBitmaps() noexcept {
    std::lock_guard<std::mutex> lock(gMutex);
    return Table().size();
}

}  // namespace kvplat
