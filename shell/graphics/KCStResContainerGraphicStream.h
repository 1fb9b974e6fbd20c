// shell/graphics/KCStResContainerGraphicStream.h: the resource container that an engine keeps
// for one resources base URL of its streams.
#pragma once
#include <cstdint>

#include "foundation/FM/KCStPath.h"
#include "foundation/KVBuild.h"
#include "shell/resources/KCStResContainer.h"

KV_BEGIN_NAMESPACE
namespace kvGS {

class KCGraphicStreamEngineBase;

/// KCStResContainerGraphicStream: the resource container at a resources base URL, opened
/// for the life of the object, with the count of the walk's uses. The drawing engines'
/// containers derive from it and add their picture and text caches.
/// Errors:  the open's result stays in the object (RM::KCStResContainer); an engine keeps
///          only containers that are valid.
/// Threads: only the thread that walks the engine's streams.
/// Owner:   made by the engine's CreateResContainer and deleted by the engine.
class KCStResContainerGraphicStream : public RM::KCStResContainer {
public:
    /// Opens the container at path with flags 0; use count 1.
    KCStResContainerGraphicStream(KCGraphicStreamEngineBase* engine, const FM::KCStPath& path);
    ~KCStResContainerGraphicStream() override;

    /// The use count: 1 after construction, 0 at the start of each walk, plus 1 for every
    /// RURL block of the walk that names the container; a container at 0 after a walk goes.
    uint64_t GetUseCount() const { return mUseCount; }
    void SetUseCount(uint64_t count) { mUseCount = count; }
    void AddUse() { ++mUseCount; }
    KCGraphicStreamEngineBase* GetEngine() const { return mEngine; }
    /// WalkEnded: called by the engine for every container it keeps at the end of each
    /// successful walk; the drawing containers free there what the walk did not use.
    virtual void WalkEnded() {}

private:
    uint64_t mUseCount = 1;
    KCGraphicStreamEngineBase* mEngine;  // not owned
};

}  // namespace kvGS
KV_END_NAMESPACE
