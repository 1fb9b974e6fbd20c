// shell/graphics/KCStResContainerGraphicStream.cpp: the resource container of a resources base URL.
#include "shell/graphics/KCStResContainerGraphicStream.h"

KV_BEGIN_NAMESPACE
namespace kvGS {

KCStResContainerGraphicStream::KCStResContainerGraphicStream(KCGraphicStreamEngineBase* engine,
                                                             const FM::KCStPath& path)
    : RM::KCStResContainer(path, 0, 0), mEngine(engine) {}

KCStResContainerGraphicStream::~KCStResContainerGraphicStream() = default;

}  // namespace kvGS
KV_END_NAMESPACE
