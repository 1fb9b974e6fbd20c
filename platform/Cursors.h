// platform/Cursors.h: the mouse cursor: the process's display counter, the current
// cursor and position, the system cursors, and cursors loaded from module resources and
// from cursor files (".cur", and animated ".ani").
//
// No cursor is drawn here; a cursor handle names a record that tells what was loaded
// (TestDescribeCursor), so callers can check which cursor they set.
//
// Errors: null handles with the last error: kErrFileNotFound for a missing file,
// kErrInvalidData for bytes that are no cursor, kErrResourceNotFound-like 1813 for a
// missing resource; DestroyCursor of a system cursor or an unknown handle fails with
// kErrInvalidHandle.
// Threads: any thread. Locks: one mutex of this file guards the cursor records, the
// current cursor, the counter and the position.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Modules.h"
#include "platform/Windows.h"

namespace kvplat {

struct CursorTag;
using CursorHandle = CursorTag*;  // also the icon handle; null is none

/// System cursor ids (Windows numbering).
enum : uint16_t {
    kIdcArrow = 32512,
    kIdcIBeam = 32513,
    kIdcWait = 32514,
    kIdcCross = 32515,
    kIdcSizeNwse = 32642,
    kIdcSizeNesw = 32643,
    kIdcSizeWe = 32644,
    kIdcSizeNs = 32645,
    kIdcSizeAll = 32646,
    kIdcNo = 32648,
    kIdcHand = 32649,
    kIdcAppStarting = 32650,
};

/// LoadCursor: with a null module, the shared system cursor of that id (null for an
/// unknown id); with a module, LoadImage of a cursor resource, shared.
CursorHandle LoadCursor(ModuleHandle module, uint16_t id) noexcept;

enum : uint32_t { kImageBitmap = 0, kImageIcon = 1, kImageCursor = 2 };
enum : uint32_t { kLrDefaultColor = 0, kLrLoadFromFile = 0x10, kLrShared = 0x8000 };
/// LoadImage: a cursor (kImageCursor) or icon (kImageIcon) from the module's group
/// resource of that id (types 12 and 14, whose first entry names the image resource of
/// type 1 or 3), or, with kLrLoadFromFile and no module, from the file whose Windows path
/// (UTF-8) `name` gives. Null on failure.
CursorHandle LoadImage(ModuleHandle module, const char* name, uint32_t type, int width, int height,
                       uint32_t flags) noexcept;
/// LoadCursorFromFile: a cursor from a ".cur" or ".ani" file (Windows path, UTF-8).
CursorHandle LoadCursorFromFile(const char* windowsPath) noexcept;
/// CreateIconFromResource: a cursor (icon false) or icon from the bytes of an image
/// resource (a cursor resource starts with its hot spot) or of an animated cursor
/// ("RIFF" ... "ACON"); version must be 0x30000.
CursorHandle CreateIconFromResource(const void* bytes, uint32_t size, bool icon, uint32_t version) noexcept;
/// DestroyCursor: frees a cursor that is not shared.
bool DestroyCursor(CursorHandle cursor) noexcept;

/// SetCursor: makes the cursor current (null hides the shape) and returns the previous.
CursorHandle SetCursor(CursorHandle cursor) noexcept;
CursorHandle GetCursor() noexcept;

/// ShowCursor: raises (true) or lowers the display counter and returns its new value;
/// the cursor shows while it is 0 or more.
int ShowCursor(bool show) noexcept;

enum : uint32_t { kCursorShowing = 1, kCursorSuppressed = 2 };
struct CursorInfo {
    uint32_t size = sizeof(CursorInfo);
    uint32_t flags = 0;
    CursorHandle cursor = nullptr;
    Point position;
};
static_assert(sizeof(CursorInfo) == (sizeof(void*) == 8 ? 24 : 20));  // as the system lays it out
/// GetCursorInfo: flags kCursorShowing while the counter is not negative, or
/// kCursorSuppressed while a test suppresses it (as touch input does); false when size
/// is not 24.
bool GetCursorInfo(CursorInfo* info) noexcept;

/// GetCursorPos / SetCursorPos: the position on the virtual screen.
bool GetCursorPos(Point* point) noexcept;
bool SetCursorPos(int32_t x, int32_t y) noexcept;

// ----- Test hooks -----

/// TestDescribeCursor: what a handle names: "system:<id>", "cursor" or "animated" (with
/// the frame count, "animated:<n>"), "icon"; empty for an unknown handle.
std::string TestDescribeCursor(CursorHandle cursor);
/// TestSuppressCursor: the suppressed state GetCursorInfo reports.
void TestSuppressCursor(bool suppressed) noexcept;
/// TestResetCursors: counter 0, arrow current, position (0, 0), not suppressed, every
/// loaded cursor forgotten.
void TestResetCursors() noexcept;

}  // namespace kvplat
