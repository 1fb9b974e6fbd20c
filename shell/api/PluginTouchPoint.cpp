// shell/api/PluginTouchPoint.cpp: growing touch lists.
#include "shell/api/PluginTouchPoint.h"

#include <algorithm>
#include <cstring>

#include "foundation/KTErrCodes.h"

KV_BEGIN_NAMESPACE

int ReserveTouchPoints(Utils::KCStMemObj& list, size_t n) {
    // Capacity counts whole points only: an allocation of 150 bytes holds 2 points (144 bytes),
    // and the spare 6 bytes are ignored.
    const size_t capacity = static_cast<size_t>(list.GetAllocatedPtrSize()) / sizeof(PluginTouchPoint);
    if (capacity >= n)
        return 0;
    const size_t held = TouchPointCount(list);
    // Doubling keeps repeated appends cheap. Capacity 4 asked for 5 gives room for 8 points (576
    // bytes); an empty list asked for 1 gets exactly 1.
    const size_t room = std::max(n, capacity * 2);
    Utils::KCStMemObj fresh;
    if (int err = fresh.ReservePtr(room * sizeof(PluginTouchPoint)); err != 0)
        return err;
    if (int err = fresh.Assign(list.GetPtr(), held * sizeof(PluginTouchPoint)); err != 0)
        return err;
    // The swap comes only after both steps succeed, so on an error the caller's list keeps its old
    // block and contents.
    Utils::KCStMemObj::Swap(list, fresh);
    return 0;
}

int AppendTouchPoint(Utils::KCStMemObj& list, const PluginTouchPoint& point) {
    if (int err = ReserveTouchPoints(list, TouchPointCount(list) + 1); err != 0)
        return err;
    // The byte offset just past the last point: with 3 points held, 216.
    const size_t at = TouchPointCount(list) * sizeof(PluginTouchPoint);
    if (int err = list.ResizePtr(at + sizeof(PluginTouchPoint)); err != 0)
        return err;
    // Field by field, so the padding stays as it is.
    auto* p = static_cast<PluginTouchPoint*>(static_cast<void*>(static_cast<char*>(list.GetPtr()) + at));
    p->flags = point.flags;
    p->id = point.id;
    p->x = point.x;
    p->y = point.y;
    p->secondX = point.secondX;
    p->secondY = point.secondY;
    p->reserved1 = point.reserved1;
    p->reserved2 = point.reserved2;
    p->value = point.value;
    p->reserved3 = point.reserved3;
    p->source = point.source;
    p->kind = point.kind;
    p->scale = point.scale;
    return 0;
}

KV_END_NAMESPACE
