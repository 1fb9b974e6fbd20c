// platform/Cursors.cpp: cursor records, the display counter and cursor loading.
#include "platform/Cursors.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/Resources.h"
#include "platform/Text.h"

namespace kvplat {
namespace {

// Error codes for failed resource lookups: 1813 when LoadImage finds no group resource, 1814 for
// an unknown system cursor id or a missing image resource named by a group.
constexpr uint32_t kErrResourceTypeNotFound = 1813;
constexpr uint32_t kErrResourceNameNotFound = 1814;

// The record behind each CursorHandle: the handle value is the record's own address, kind is the
// text TestDescribeCursor returns, and shared marks records that DestroyCursor refuses to free
// (system cursors and resource loads with kLrShared).
struct Cursor {
    std::string kind;  // "system:<id>", "cursor", "animated:<n>", "icon"
    bool shared = false;
};

// All module state in one instance; no function here holds the mutex while calling another
// function that takes it, since std::mutex is not recursive. The counter starts at 0, so the
// cursor shows until ShowCursor(false) has been called more often than ShowCursor(true).
struct State {
    std::mutex mutex;
    std::map<uintptr_t, std::unique_ptr<Cursor>> cursors;  // guarded by mutex
    std::map<uint16_t, CursorHandle> system;               // guarded by mutex
    CursorHandle current = nullptr;                        // guarded by mutex
    int counter = 0;                                       // guarded by mutex
    Point position;                                        // guarded by mutex
    bool suppressed = false;                               // guarded by mutex
    bool started = false;                                  // guarded by mutex
};

// Allocated on first use and never deleted, so no destructor runs for it at process exit; the
// function-local static is initialised once even with concurrent first callers.
State& S() {
    static State* s = new State;
    return *s;
}

// Little-endian reads from an unaligned byte pointer; in U32 the top byte is widened to unsigned
// before its shift, so bit 31 is never shifted into a signed int.
uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
}

// Whether bytes hold one image: a bitmap header or a PNG.
bool IsImage(const unsigned char* p, size_t n) {
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 8 && std::memcmp(p, kPng, 8) == 0)
        return true;
    // A bitmap is recognised only by a first 32-bit field of 40, the BITMAPINFOHEADER size, and
    // the bytes must hold that whole header; other header sizes are rejected.
    return n >= 40 && U32(p) == 40;
}

// The frame count of an animated cursor, 0 when the bytes are not one.
uint32_t AnimatedFrames(const unsigned char* p, size_t n) {
    // The form type at offset 8 must be ACON.
    if (n < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "ACON", 4) != 0)
        return 0;
    // The RIFF size at offset 4 counts the bytes after its 8-byte header, so the walk stops at
    // that end or at n, whichever comes first: size 100 in 200 bytes gives end 108.
    size_t end = std::min<size_t>(n, 8 + static_cast<size_t>(U32(p + 4)));
    // Each chunk is a 4-byte id, a 4-byte length and its data, starting at offset 12 after the
    // RIFF header and form type.
    for (size_t at = 12; at + 8 <= end;) {
        uint32_t len = U32(p + at + 4);
        // The anih data must hold 36 bytes; the frame count is its second 32-bit field, so an anih
        // chunk at offset 12 has its count read at offset 24. A count of 0 is returned as 0, which
        // callers treat as not animated.
        if (std::memcmp(p + at, "anih", 4) == 0 && len >= 36 && at + 8 + 36 <= end)
            return U32(p + at + 8 + 4);
        // Chunk data is padded to an even length: a 5-byte chunk at offset 12 moves at to 26.
        at += 8 + len + (len & 1);
    }
    return 0;
}

// A ".cur" or ".ico" file: the kind of its first image, or empty.
std::string IconDirKind(const unsigned char* p, size_t n) {
    // Needs the 6-byte header (reserved 0, type 1 for icon or 2 for cursor, a non-zero count) and
    // one 16-byte directory entry; only the first entry is examined.
    if (n < 6 + 16 || U16(p) != 0 || (U16(p + 2) != 1 && U16(p + 2) != 2) || U16(p + 4) == 0)
        return {};
    // The first entry's image size and file offset lie at its bytes 8 and 12, that is at offsets
    // 14 and 18 of the file.
    uint32_t size = U32(p + 6 + 8), offset = U32(p + 6 + 12);
    // The bounds are tested as offset > n and then size > n - offset, so adding them can never
    // overflow.
    if (offset > n || size > n - offset || !IsImage(p + offset, size))
        return {};
    return U16(p + 2) == 2 ? "cursor" : "icon";
}

// The map owns the record, and erasing it frees it, so a handle is valid only while its entry is
// present. An allocation failure returns null with kErrNotEnoughMemory.
CursorHandle Make(std::string kind, bool shared) {
    try {
        std::lock_guard<std::mutex> lock(S().mutex);
        auto c = std::make_unique<Cursor>(Cursor{std::move(kind), shared});
        auto h = reinterpret_cast<CursorHandle>(c.get());
        S().cursors[reinterpret_cast<uintptr_t>(h)] = std::move(c);
        return h;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
}

// Any non-zero result from ToHostPath counts as path not found. An empty file is read successfully
// as empty bytes; FromFileBytes then rejects it as invalid data.
bool ReadHostFile(const char* windowsPath, std::string& bytes) {
    std::string host;
    if (!windowsPath || ToHostPath(ToUtf16(windowsPath), host) != 0) {
        SetLastError(kErrPathNotFound);
        return false;
    }
    std::ifstream in(host, std::ios::binary);
    if (!in) {
        SetLastError(kErrFileNotFound);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

CursorHandle FromFileBytes(const std::string& bytes, uint32_t wantType) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // Only a cursor request checks for an animated file; an ".ani" file requested as an icon goes
    // on to IconDirKind and fails.
    if (wantType == kImageCursor)
        if (uint32_t frames = AnimatedFrames(p, bytes.size()))
            return Make("animated:" + std::to_string(frames), false);
    std::string kind = IconDirKind(p, bytes.size());
    // The file type must match the request: an ".ico" loaded as kImageCursor or a ".cur" loaded as
    // kImageIcon is invalid data.
    if (kind.empty() || (wantType == kImageCursor) != (kind == "cursor")) {
        SetLastError(kErrInvalidData);
        return nullptr;
    }
    return Make(kind, false);
}

// The system cursors are made once and never destroyed.
CursorHandle SystemCursor(uint16_t id) {
    // Exactly the twelve ids of Cursors.h are accepted.
    switch (id) {
    case kIdcArrow: case kIdcIBeam: case kIdcWait: case kIdcCross: case kIdcSizeNwse: case kIdcSizeNesw:
    case kIdcSizeWe: case kIdcSizeNs: case kIdcSizeAll: case kIdcNo: case kIdcHand: case kIdcAppStarting:
        break;
    default:
        SetLastError(kErrResourceNameNotFound);
        return nullptr;
    }
    {
        // The lock is released before Make, which locks the same mutex.
        std::lock_guard<std::mutex> lock(S().mutex);
        auto it = S().system.find(id);
        if (it != S().system.end())
            return it->second;
    }
    CursorHandle h = Make("system:" + std::to_string(id), true);
    std::lock_guard<std::mutex> lock(S().mutex);
    // If two threads both missed the lookup, emplace keeps the first stored handle and every
    // caller returns that one.
    auto [it, fresh] = S().system.emplace(id, h);
    return it->second;
}

// The started flag is tested and set under the lock, so only one caller goes on to install the
// arrow.
void StartOnce() {
    bool first;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        first = !S().started;
        S().started = true;
    }
    if (first) {
        // SystemCursor is called without the lock held because it locks the mutex itself.
        CursorHandle arrow = SystemCursor(kIdcArrow);
        std::lock_guard<std::mutex> lock(S().mutex);
        S().current = arrow;
    }
}

}  // namespace

// With a module, the id becomes an integer resource name and the load is marked shared, so
// DestroyCursor refuses the result.
CursorHandle LoadCursor(ModuleHandle module, uint16_t id) noexcept {
    if (!module)
        return SystemCursor(id);
    return LoadImage(module, MakeIntResource(id), kImageCursor, 0, 0, kLrShared);
}

// Width and height are ignored.
CursorHandle LoadImage(ModuleHandle module, const char* name, uint32_t type, int, int, uint32_t flags) noexcept {
    if (type != kImageCursor && type != kImageIcon) {
        SetLastError(kErrInvalidParameter);
        return nullptr;
    }
    try {
        // Loading from a file requires a null module; then name is a Windows path, not a resource
        // name.
        if (flags & kLrLoadFromFile) {
            std::string bytes;
            if (module || !ReadHostFile(name, bytes))
                return nullptr;
            return FromFileBytes(bytes, type);
        }
        const uint16_t groupType = type == kImageCursor ? 12 : 14, imageType = type == kImageCursor ? 1 : 3;
        ResourceHandle group = FindResource(module, name, MakeIntResource(groupType));
        if (!group) {
            SetLastError(kErrResourceTypeNotFound);
            return nullptr;
        }
        const auto* g = static_cast<const unsigned char*>(LoadResource(module, group));
        uint32_t gsize = SizeofResource(module, group);
        // A group resource needs its 6-byte header and a first 14-byte entry with a non-zero count
        // at offset 4; the image id is the first entry's last 16-bit field, at offset 18.
        if (!g || gsize < 6 + 14 || U16(g + 4) == 0) {
            SetLastError(kErrInvalidData);
            return nullptr;
        }
        uint16_t imageId = U16(g + 6 + 12);
        ResourceHandle image = FindResource(module, MakeIntResource(imageId), MakeIntResource(imageType));
        if (!image) {
            SetLastError(kErrResourceNameNotFound);
            return nullptr;
        }
        // A failure here keeps the last error that CreateIconFromResource set.
        CursorHandle h = CreateIconFromResource(LoadResource(module, image), SizeofResource(module, image),
                                                type == kImageIcon, 0x30000);
        // The record was registered by Make inside CreateIconFromResource, so the lookup finds it;
        // shared is set afterwards under a separate lock.
        if (h && (flags & kLrShared)) {
            std::lock_guard<std::mutex> lock(S().mutex);
            S().cursors[reinterpret_cast<uintptr_t>(h)]->shared = true;
        }
        return h;
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
}

CursorHandle LoadCursorFromFile(const char* windowsPath) noexcept {
    try {
        std::string bytes;
        if (!ReadHostFile(windowsPath, bytes))
            return nullptr;
        return FromFileBytes(bytes, kImageCursor);
    } catch (const std::exception&) {
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
}

CursorHandle CreateIconFromResource(const void* bytes, uint32_t size, bool icon, uint32_t version) noexcept {
    const auto* p = static_cast<const unsigned char*>(bytes);
    // The version must be exactly 0x30000.
    if (!p || version != 0x30000) {
        SetLastError(kErrInvalidParameter);
        return nullptr;
    }
    // Only cursors are checked for animated bytes, and those bytes carry no hot-spot prefix.
    if (!icon)
        if (uint32_t frames = AnimatedFrames(p, size))
            return Make("animated:" + std::to_string(frames), false);
    // A cursor image starts with its hot spot.
    const size_t skip = icon ? 0 : 4;
    // The size < skip test keeps size - skip from wrapping around, so a cursor needs at least its
    // 4 hot-spot bytes plus a whole image.
    if (size < skip || !IsImage(p + skip, size - skip)) {
        SetLastError(kErrInvalidData);
        return nullptr;
    }
    return Make(icon ? "icon" : "cursor", false);
}

bool DestroyCursor(CursorHandle cursor) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().cursors.find(reinterpret_cast<uintptr_t>(cursor));
    // Null, unknown, already destroyed and shared handles all fail here.
    if (it == S().cursors.end() || it->second->shared) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    // Clearing current keeps GetCursor from returning a freed handle.
    if (S().current == cursor)
        S().current = nullptr;
    S().cursors.erase(it);
    return true;
}

CursorHandle SetCursor(CursorHandle cursor) noexcept {
    // StartOnce runs first, so the first SetCursor returns the arrow rather than null; the new
    // cursor is stored without checking that it is a known handle.
    StartOnce();
    std::lock_guard<std::mutex> lock(S().mutex);
    CursorHandle old = S().current;
    S().current = cursor;
    return old;
}

CursorHandle GetCursor() noexcept {
    StartOnce();
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().current;
}

int ShowCursor(bool show) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    // The counter is not bounded: from 0, ShowCursor(false) gives -1 and the cursor is hidden, and
    // a following ShowCursor(true) gives 0 and shows it again.
    S().counter += show ? 1 : -1;
    return S().counter;
}

bool GetCursorInfo(CursorInfo* info) noexcept {
    // size must equal sizeof(CursorInfo): 24 with 64-bit pointers, 20 with 32-bit ones.
    if (!info || info->size != sizeof(CursorInfo)) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    StartOnce();
    std::lock_guard<std::mutex> lock(S().mutex);
    // Suppression takes precedence: the flags are then kCursorSuppressed alone, without
    // kCursorShowing, even while the counter is 0 or more.
    info->flags = S().suppressed ? uint32_t{kCursorSuppressed} : (S().counter >= 0 ? uint32_t{kCursorShowing} : 0u);
    // The cursor is reported as null whenever the counter is negative.
    info->cursor = S().counter >= 0 ? S().current : nullptr;
    info->position = S().position;
    return true;
}

bool GetCursorPos(Point* point) noexcept {
    if (!point) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    std::lock_guard<std::mutex> lock(S().mutex);
    *point = S().position;
    return true;
}

// The position is neither clamped nor checked, so this always succeeds.
bool SetCursorPos(int32_t x, int32_t y) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().position = {x, y};
    return true;
}

std::string TestDescribeCursor(CursorHandle cursor) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().cursors.find(reinterpret_cast<uintptr_t>(cursor));
    return it == S().cursors.end() ? std::string() : it->second->kind;
}

void TestSuppressCursor(bool suppressed) noexcept {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().suppressed = suppressed;
}

void TestResetCursors() noexcept {
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        for (auto it = S().cursors.begin(); it != S().cursors.end();)
            it = it->second->kind.rfind("system:", 0) == 0 ? std::next(it) : S().cursors.erase(it);
        S().counter = 0;
        S().position = {};
        S().suppressed = false;
        // current is not reset here; clearing started makes the StartOnce call below set current
        // to the arrow again.
        S().started = false;
    }
    StartOnce();
}

}  // namespace kvplat
