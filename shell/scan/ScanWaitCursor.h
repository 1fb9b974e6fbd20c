// shell/scan/ScanWaitCursor.h: the busy cursor shown while a scan runs.
//
// The cursor is the animated cursor 100 of the "ANICURSORS" resources of the shell
// bundle's module; the previous cursor comes back when the scope ends. The platform's
// cursor state comes with the view manager's cursors; until then a scan changes no cursor
// and this is the one place that will set it.
#pragma once
#include "foundation/KVBuild.h"
#include "shell/resources/KCResManager.h"

KV_BEGIN_NAMESPACE
namespace KSC {

/// KCScanWaitCursor: the busy cursor for the life of the object.
/// Threads: the host's calling thread. Owner: a scope.
class KCScanWaitCursor {
public:
    explicit KCScanWaitCursor(RM::KTResContainerRef shellContainer) : mContainer(shellContainer) {}
    ~KCScanWaitCursor() = default;
    KCScanWaitCursor(const KCScanWaitCursor&) = delete;
    KCScanWaitCursor& operator=(const KCScanWaitCursor&) = delete;

private:
    [[maybe_unused]] RM::KTResContainerRef mContainer;
};

}  // namespace KSC
KV_END_NAMESPACE
