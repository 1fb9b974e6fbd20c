// shell/graphics/KCTextDrawCache.cpp: the text drawers of a resource container.
#include "shell/graphics/KCTextDrawCache.h"

#include <new>

KV_BEGIN_NAMESPACE
namespace kvGS {

// The key is marked used before the lookup, so a drawer found or made here survives the current
// walk's WalkEnded.
kvOGL::Draw::KCTextDraw* KCTextDrawCache::Get(uint64_t key) {
    mUsed.insert(key);
    auto it = mDrawers.find(key);
    if (it != mDrawers.end()) return it->second.get();
    // Drawers are made without a registry, so their texture names stay in each texture's own list
    // and are deleted when the drawer is freed.
    std::unique_ptr<kvOGL::Draw::KCTextDraw> drawer(new (std::nothrow) kvOGL::Draw::KCTextDraw(nullptr));
    if (!drawer) return nullptr;
    return mDrawers.emplace(key, std::move(drawer)).first->second.get();
}

void KCTextDrawCache::WalkEnded() {
    // Erasing a drawer deletes its textures, so the engine's context must be current.
    for (auto it = mDrawers.begin(); it != mDrawers.end();) {
        if (mUsed.count(it->first) == 0)
            it = mDrawers.erase(it);
        else
            ++it;
    }
    // Clearing the marks makes the next walk start unmarked.
    mUsed.clear();
}

void KCTextDrawCache::Clear() {
    mDrawers.clear();
    mUsed.clear();
}

}  // namespace kvGS
KV_END_NAMESPACE
