// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/GDIObjectCache.h: one
// GDI object per distinct description (font, bitmap, pen), shared by its users and
// deleted when the last one lets go.
//
// Threads: any thread. Locks: each section (fonts, bitmaps, pens) has its own recursive
// mutex, held for a whole acquisition, added use or release in that section; sections
// never lock each other. Owner: the cache owns every handle it holds; a user owns one
// counted use of each handle it acquired, best kept in a holder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "foundation/KVBuild.h"
#include "platform/Gdi.h"
#include "platform/GdiObjects.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

using HFONT = kvplat::FontHandle;
using HBITMAP = kvplat::BitmapHandle;
using HPEN = kvplat::PenHandle;
using LOGFONTW = kvplat::LogFontW;
static_assert(sizeof(LOGFONTW) == 92);

/// MurmurHash64A: the published 64-bit hash (multiplier 0xC6A4A7935BD1E995, shift 47),
/// 8-byte blocks read little-endian.
uint64_t MurmurHash64A(const void* key, size_t length, uint64_t seed);

class GDIObjectCache {
public:
    enum Section : int { eFonts = 0, eBitmaps = 1, ePens = 2 };

    /// Get: the process's cache, built on first use; its handles are deleted at unload.
    static GDIObjectCache& Get();

    /// AcquireFont, AcquireBitmap, AcquirePen: the shared handle for the description,
    /// created on first use; each call counts one use. A failed creation gives null and
    /// is not remembered (the next acquisition tries again).
    /// AcquireBitmap: an integer identifier (0xFFFF or less) or a UTF-16 name, loaded
    /// with LoadImageW (null module: the system's own bitmaps such as OBM_CHECK).
    HFONT AcquireFont(const LOGFONTW& font);
    HBITMAP AcquireBitmap(const char16_t* name);
    HPEN AcquirePen(int style, int32_t width, kvplat::ColorRef color);

    /// AddFontRef, AddBitmapRef, AddPenRef: one more use of a handle the cache holds; any
    /// other handle changes nothing.
    void AddFontRef(HFONT handle) { AddRef(eFonts, handle); }
    void AddBitmapRef(HBITMAP handle) { AddRef(eBitmaps, handle); }
    void AddPenRef(HPEN handle) { AddRef(ePens, handle); }

    /// Release: one use less; the object is deleted with its last use. A handle the
    /// cache does not hold changes nothing.
    void Release(Section section, const void* handle);

    /// UseCount: the uses counted for a handle (0 when the cache does not hold it).
    int32_t UseCount(Section section, const void* handle);

    GDIObjectCache(const GDIObjectCache&) = delete;
    GDIObjectCache& operator=(const GDIObjectCache&) = delete;

private:
    struct Entry {
        const void* handle = nullptr;
        int32_t count = 0;
    };
    struct Part {
        std::recursive_mutex mutex;
        std::map<uint64_t, Entry> byKey;
        std::map<const void*, uint64_t> byHandle;
    };
    GDIObjectCache() = default;
    ~GDIObjectCache();
    template <typename Create>
    const void* Acquire(Section section, uint64_t key, Create create);
    void AddRef(Section section, const void* handle);
    static Entry* EntryOf(Part& p, const void* handle);  // p.mutex held; null when not held
    static void Delete(Section section, const void* handle);

    Part mParts[3];  // fonts, bitmaps, pens
};

/// GDIObjectHolder: owns one counted use of one handle of a section (null when empty);
/// releases it when cleared, given another handle or destroyed.
template <GDIObjectCache::Section S, typename Handle>
class GDIObjectHolder {
public:
    GDIObjectHolder() = default;
    ~GDIObjectHolder() { Clear(); }
    GDIObjectHolder(const GDIObjectHolder&) = delete;
    GDIObjectHolder& operator=(const GDIObjectHolder&) = delete;

    /// Assign: takes one more use of handle (which the caller keeps its own use of),
    /// then lets go of the held one. Assigning the held handle changes no count.
    void Assign(Handle handle) {
        if (handle)
            AddUse(handle);
        Clear();
        mHandle = handle;
    }
    /// Adopt: takes over a use the caller acquired (no count changes).
    void Adopt(Handle handle) {
        Clear();
        mHandle = handle;
    }
    /// Clear: releases the held handle when there is one.
    void Clear() {
        if (mHandle)
            GDIObjectCache::Get().Release(S, mHandle);
        mHandle = nullptr;
    }
    /// Detach: the handle, no longer held (its use goes to the caller).
    Handle Detach() { return std::exchange(mHandle, nullptr); }
    Handle Get() const { return mHandle; }

private:
    static void AddUse(Handle h) {
        if constexpr (S == GDIObjectCache::eFonts)
            GDIObjectCache::Get().AddFontRef(h);
        else if constexpr (S == GDIObjectCache::eBitmaps)
            GDIObjectCache::Get().AddBitmapRef(h);
        else
            GDIObjectCache::Get().AddPenRef(h);
    }
    Handle mHandle = nullptr;
};
using KCFontHolder = GDIObjectHolder<GDIObjectCache::eFonts, HFONT>;
using KCBitmapHolder = GDIObjectHolder<GDIObjectCache::eBitmaps, HBITMAP>;
using KCPenHolder = GDIObjectHolder<GDIObjectCache::ePens, HPEN>;

/// DeleteGdiObject: deletes the held object directly (for objects that never came from
/// the cache) and empties the holder in every case; 0, or the library's code for the
/// failure of DeleteObject.
template <GDIObjectCache::Section S, typename Handle>
int DeleteGdiObject(GDIObjectHolder<S, Handle>& holder);

}  // namespace PluginViewManager
KV_END_NAMESPACE
