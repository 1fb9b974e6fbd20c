// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/GDIObjectCache.cpp: the
// shared GDI objects and their use counts.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/GDIObjectCache.h"

#include <cstring>

#include "foundation/KUValidatable.h"
#include "platform/Errors.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

// Reads each 8-byte block as little-endian, so a key is the same on any host; the 1 to 7 tail
// bytes fall through the switch, each folded in at its own byte position, and the last three steps
// mix the high bits down. With length 0 no block or tail runs, and only the seed goes through the
// final mix.
uint64_t MurmurHash64A(const void* key, size_t length, uint64_t seed) {
    const uint64_t m = 0xC6A4A7935BD1E995ull;
    const int r = 47;
    uint64_t h = seed ^ (length * m);
    const auto* data = static_cast<const uint8_t*>(key);
    const size_t blocks = length / 8;
    for (size_t i = 0; i < blocks; ++i) {
        uint64_t k = 0;
        for (int b = 7; b >= 0; --b)  // little-endian, whatever the host
            k = (k << 8) | data[i * 8 + static_cast<size_t>(b)];
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }
    const uint8_t* tail = data + blocks * 8;
    switch (length & 7) {
    case 7: h ^= uint64_t(tail[6]) << 48; [[fallthrough]];
    case 6: h ^= uint64_t(tail[5]) << 40; [[fallthrough]];
    case 5: h ^= uint64_t(tail[4]) << 32; [[fallthrough]];
    case 4: h ^= uint64_t(tail[3]) << 24; [[fallthrough]];
    case 3: h ^= uint64_t(tail[2]) << 16; [[fallthrough]];
    case 2: h ^= uint64_t(tail[1]) << 8; [[fallthrough]];
    case 1:
        h ^= uint64_t(tail[0]);
        h *= m;
    }
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

// One cache for the process. Its destructor runs at static destruction and deletes every object
// still held.
GDIObjectCache& GDIObjectCache::Get() {
    static GDIObjectCache cache;  // one-time construction is thread-safe
    return cache;
}

// Deletes every remembered handle whatever its use count, so holders that still have handles after
// this point point at deleted objects.
GDIObjectCache::~GDIObjectCache() {
    for (int s = 0; s < 3; ++s) {
        std::lock_guard<std::recursive_mutex> lock(mParts[s].mutex);
        for (const auto& [key, entry] : mParts[s].byKey)
            Delete(static_cast<Section>(s), entry.handle);
        mParts[s].byKey.clear();
        mParts[s].byHandle.clear();
    }
}

void GDIObjectCache::Delete(Section section, const void* handle) {
    bool ok = section == ePens ? kvplat::DeleteObject(static_cast<HPEN>(const_cast<void*>(handle)))
                               : kvplat::DeleteObject(static_cast<kvplat::GdiObject>(const_cast<void*>(handle)));
    if (!ok)
        (void)ConvertLastErrorWIN();  // mapped and dropped: nothing a user of the cache can do
}

template <typename Create>
const void* GDIObjectCache::Acquire(Section section, uint64_t key, Create create) {
    Part& p = mParts[section];
    std::lock_guard<std::recursive_mutex> lock(p.mutex);
    auto it = p.byKey.find(key);
    if (it != p.byKey.end()) {
        it->second.count++;
        return it->second.handle;
    }
    const void* handle = create();
    if (!handle)
        return nullptr;  // not remembered: the next acquisition tries again
    // If a map insertion throws, the new object is deleted and the key erased before rethrowing,
    // so no handle is left with no entry.
    try {
        p.byKey[key] = Entry{handle, 1};
        p.byHandle[handle] = key;
    } catch (...) {
        p.byKey.erase(key);
        Delete(section, handle);
        throw;
    }
    return handle;
}

HFONT GDIObjectCache::AcquireFont(const LOGFONTW& font) {
    // The key hashes every byte of the structure, so two descriptions share one font only when all
    // their bytes match.
    const uint64_t key = MurmurHash64A(&font, sizeof font, 0);
    return static_cast<HFONT>(const_cast<void*>(
        Acquire(eFonts, key, [&] { return static_cast<const void*>(kvplat::CreateFontIndirectW(&font)); })));
}

HBITMAP GDIObjectCache::AcquireBitmap(const char16_t* name) {
    uint64_t key;
    // A resource given by number uses that number as the key. A name is hashed over its characters
    // without the terminator.
    if (kvplat::IsIntResource(name)) {
        key = reinterpret_cast<uintptr_t>(name);
    } else {
        size_t n = 0;
        while (name[n] != 0)
            ++n;
        key = MurmurHash64A(name, n * sizeof(char16_t), 0);
    }
    return static_cast<HBITMAP>(const_cast<void*>(Acquire(eBitmaps, key, [&] {
        return static_cast<const void*>(
            kvplat::LoadImageW(nullptr, name, kvplat::kImageBitmap, 0, 0, kvplat::kLrDefaultSize));
    })));
}

HPEN GDIObjectCache::AcquirePen(int style, int32_t width, kvplat::ColorRef color) {
    // Colour, style and width are packed into one key. For example, colour 0xFF, style 0 and width
    // 1 give 0xFF00000001.
    const uint64_t key = (uint64_t(color) << 32) + (uint64_t(uint32_t(style)) << 16) + uint64_t(int64_t(width));
    return static_cast<HPEN>(const_cast<void*>(
        Acquire(ePens, key, [&] { return static_cast<const void*>(kvplat::CreatePen(style, width, color)); })));
}

// Goes from handle to key, then from key to entry, and gives null if either step misses. The
// caller must hold the section's lock.
GDIObjectCache::Entry* GDIObjectCache::EntryOf(Part& p, const void* handle) {
    auto h = p.byHandle.find(handle);
    if (h == p.byHandle.end())
        return nullptr;
    auto e = p.byKey.find(h->second);
    return e == p.byKey.end() ? nullptr : &e->second;
}

// A handle the cache did not create is ignored.
void GDIObjectCache::AddRef(Section section, const void* handle) {
    Part& p = mParts[section];
    std::lock_guard<std::recursive_mutex> lock(p.mutex);
    if (Entry* e = EntryOf(p, handle))
        e->count++;
}

void GDIObjectCache::Release(Section section, const void* handle) {
    if (section < eFonts || section > ePens)
        return;
    Part& p = mParts[section];
    std::lock_guard<std::recursive_mutex> lock(p.mutex);
    auto h = p.byHandle.find(handle);
    if (h == p.byHandle.end())
        return;
    auto e = p.byKey.find(h->second);
    // The handle is known but its key is gone, so the stale reverse entry is dropped.
    if (e == p.byKey.end()) {
        p.byHandle.erase(h);
        return;
    }
    // The count is decremented after the test. A count of 2 becomes 1 and the object is kept; a
    // count of 1 deletes the object and both map entries.
    if (e->second.count-- == 1) {
        p.byKey.erase(e);
        Delete(section, handle);
        p.byHandle.erase(h);
    }
}

// Unknown handles and bad sections count as 0.
int32_t GDIObjectCache::UseCount(Section section, const void* handle) {
    if (section < eFonts || section > ePens)
        return 0;
    Part& p = mParts[section];
    std::lock_guard<std::recursive_mutex> lock(p.mutex);
    const Entry* e = EntryOf(p, handle);
    return e ? e->count : 0;
}

// Detaches the handle and deletes it directly, without the cache's counts. An empty holder gives
// 0, and a failed delete gives the mapped system error.
template <GDIObjectCache::Section S, typename Handle>
int DeleteGdiObject(GDIObjectHolder<S, Handle>& holder) {
    Handle h = holder.Detach();
    if (!h)
        return 0;
    return kvplat::DeleteObject(h) ? 0 : ConvertLastErrorWIN();
}
// Explicit instantiations let other files call this template for the three holder types.
template int DeleteGdiObject(KCFontHolder&);
template int DeleteGdiObject(KCBitmapHolder&);
template int DeleteGdiObject(KCPenHolder&);

}  // namespace PluginViewManager
KV_END_NAMESPACE
