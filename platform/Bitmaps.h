// platform/Bitmaps.h: device-dependent bitmaps of the window system: made compatible with
// a window's device context (32 bits per pixel, B G R and a fourth byte, rows top first),
// filled and read as whole blocks, deleted by handle.
//
//     kvplat::BitmapHandle bitmap = kvplat::CreateCompatibleBitmap(dc, 16, 16);
//     kvplat::SetBitmapBits(bitmap, 16 * 16 * 4, pixels);
//     kvplat::DeleteBitmap(bitmap);
//
// Errors: a null handle or false, with the last error: kErrInvalidHandle for a device
// context or bitmap that does not exist, kErrInvalidParameter for a size below 1 or above
// 32,767, kErrNotEnoughMemory when the pixels cannot be allocated.
// Threads: any thread. Locks: one mutex of this file guards the bitmap table; nothing is
// called with it held.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/Paint.h"

namespace kvplat {

using BitmapHandle = void*;  // null is none

/// CreateCompatibleBitmap: a zeroed bitmap of width x height pixels for the device context.
BitmapHandle CreateCompatibleBitmap(DeviceContext dc, int width, int height) noexcept;
/// SetBitmapBits: copies min(count, the bitmap's size) bytes into it; the bytes copied, 0
/// on failure.
long SetBitmapBits(BitmapHandle bitmap, size_t count, const void* bits) noexcept;
/// GetBitmapBits: copies min(count, the bitmap's size) bytes out of it; the bytes copied.
long GetBitmapBits(BitmapHandle bitmap, size_t count, void* bits) noexcept;
/// GetBitmapSize: width and height in pixels; false for an unknown handle.
bool GetBitmapSize(BitmapHandle bitmap, int* width, int* height) noexcept;
/// DeleteBitmap: frees the bitmap; false for an unknown handle (null included).
bool DeleteBitmap(BitmapHandle bitmap) noexcept;
/// TestCountBitmaps: how many bitmaps exist (tests check that none leaks).
size_t TestCountBitmaps() noexcept;

}  // namespace kvplat
