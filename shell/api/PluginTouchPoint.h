// shell/api/PluginTouchPoint.h: the touch point that plug-ins receive, and the touch list
// that carries such points back to back.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/KVBuild.h"
#include "foundation/Utils/KCStMemObj.h"

KV_BEGIN_NAMESPACE

/// PluginTouchPoint: one touch contact as a plug-in receives it (72 bytes).
/// flags: bits 0-4 the touch-event flags move (1), down (2), up (4), in range (8),
/// primary (16); bit 5 (32) a long press, set only by the view manager.
/// Errors: none. Threads: a plain value. Owner: by value, or inside a touch list.
struct PluginTouchPoint {
    uint32_t flags = 0;
    int32_t id = 0;
    float x = 0, y = 0;
    float secondX = 0, secondY = 0;
    uint64_t reserved1 = 0;
    uint64_t reserved2 = 0;
    uint8_t value = 0;
    uint8_t reserved3 = 0;
    uint8_t padding1[6] = {};
    uint64_t source = 0;
    uint32_t kind = 2;
    uint8_t padding2[4] = {};
    double scale = 1.0;
};
static_assert(sizeof(PluginTouchPoint) == 72);
static_assert(offsetof(PluginTouchPoint, id) == 4);
static_assert(offsetof(PluginTouchPoint, x) == 8);
static_assert(offsetof(PluginTouchPoint, secondX) == 16);
static_assert(offsetof(PluginTouchPoint, reserved1) == 24);
static_assert(offsetof(PluginTouchPoint, reserved2) == 32);
static_assert(offsetof(PluginTouchPoint, value) == 40);
static_assert(offsetof(PluginTouchPoint, source) == 48);
static_assert(offsetof(PluginTouchPoint, kind) == 56);
static_assert(offsetof(PluginTouchPoint, scale) == 64);

enum : uint32_t {
    kTouchMoved = 0x01,
    kTouchDown = 0x02,
    kTouchUp = 0x04,
    kTouchInRange = 0x08,
    kTouchPrimary = 0x10,
    kTouchLongPress = 0x20,
};

/// ReserveTouchPoints: makes room in the touch list for at least n points. When the
/// list's capacity in whole points is smaller, a new block for max(n, twice that
/// capacity) points replaces it, holding the same points.
/// Errors: 0, or -4009 (eMemOutOfMemory) when the block cannot be had; the list is then
/// unchanged.
[[nodiscard]] int ReserveTouchPoints(Utils::KCStMemObj& list, size_t n);

/// TouchPointCount: the number of points a touch list holds (its size / 72).
inline size_t TouchPointCount(const Utils::KCStMemObj& list) {
    return static_cast<size_t>(list.GetPtrSize()) / sizeof(PluginTouchPoint);
}

/// AppendTouchPoint: adds one point at the end, growing the list as ReserveTouchPoints
/// does. 0 or -4009.
[[nodiscard]] int AppendTouchPoint(Utils::KCStMemObj& list, const PluginTouchPoint& point);

KV_END_NAMESPACE
