// shell/graphics/KCTextDrawCache.h: the text drawers of a resource container, one per
// DrawText key, kept from walk to walk while the walks use them.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "foundation/KVBuild.h"
#include "shell/graphics/KCTextDraw.h"

KV_BEGIN_NAMESPACE
namespace kvGS {

/// KCTextDrawCache: drawers by text key. A drawer that a whole walk did not ask for is
/// freed at the end of that walk (WalkEnded), so a producer that makes new text objects
/// (new keys) every frame does not grow memory without bound, while the drawers of every
/// text drawn keep their textures across frames.
/// Errors:  Get returns null only when memory runs out.
/// Threads: the thread that walks the engine's streams, its context current (freeing a
///          drawer deletes its textures).
/// Owner:   owns its drawers.
class KCTextDrawCache {
public:
    /// Get: the drawer of the key, made (without registry) when there is none; marked used.
    kvOGL::Draw::KCTextDraw* Get(uint64_t key);
    /// WalkEnded: frees the drawers the walk did not use; the next walk starts unmarked.
    void WalkEnded();
    void Clear();
    size_t Count() const { return mDrawers.size(); }

private:
    std::map<uint64_t, std::unique_ptr<kvOGL::Draw::KCTextDraw>> mDrawers;
    std::set<uint64_t> mUsed;
};

}  // namespace kvGS
KV_END_NAMESPACE
