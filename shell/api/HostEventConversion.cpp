// shell/api/HostEventConversion.cpp: host event records to and from view events.
#include "shell/api/HostEventConversion.h"

#include <cmath>

// Copies a host event record into a view event and back, field for field, with both directions
// mirroring each other. The rectangle, pair values, points, wheel, buttons, modifiers, key and
// click data and the native handle always travel. The later blocks travel only when both the
// record's own version and the host's declared version allow them. On the way out, float
// coordinates become 16-bit integers through ToShort, so a coordinate beyond 16 bits wraps rather
// than clamps.
KV_BEGIN_NAMESPACE

namespace {

using PluginViewManager::KTPoint;

// Both bounds must hold, so a record version above 10 or a declared version of -1 turns the block
// off. Example: version 3 with declared 2 gives true here and false in HasVersion3, so the scale
// is skipped.
bool HasVersion2(int32_t version, int declared) { return version >= 2 && version <= 10 && declared >= 2; }
bool HasVersion3(int32_t version, int declared) { return version >= 3 && version <= 10 && declared >= 3; }

// Rounds halves away from zero, truncates to an integer and keeps its low 16 bits; values
// that no integer holds (NaN, infinities, beyond 64 bits) give 0.
int16_t ToShort(float value) {
    const double r = std::round(static_cast<double>(value));
    // The bounds sit just inside the int64_t range, so the cast below is defined; NaN fails both
    // comparisons and lands here too.
    if (!(r > -9.2e18 && r < 9.2e18)) return 0;
    // Going through uint64_t and uint16_t keeps the low 16 bits by modular conversion. Example:
    // 70000.4 rounds to 70000, which keeps 4464; -1.5 rounds to -2, which becomes 0xFFFE and reads
    // back as -2.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(static_cast<int64_t>(r))));
}

KPAPIPoint16 ToHostPoint(const KTPoint& p) { return {ToShort(p.h), ToShort(p.v)}; }

}  // namespace

void HostEventToEventData(const KPAPIEventRecord& r, PluginViewManager::KCEventData& event, int declaredVersion) {
    // The host rectangle is an array ordered top, left, bottom, right, and the reverse direction
    // uses the same order.
    event.Rect().top = r.rect[0];
    event.Rect().left = r.rect[1];
    event.Rect().bottom = r.rect[2];
    event.Rect().right = r.rect[3];
    event.SetAuxiliaryValue(r.pairFirst);
    event.SetCommandID(r.pairSecond);
    event.SetMouseDownPosition(r.mouseDown.x, r.mouseDown.y);
    event.SetMousePosition(r.mouse.x, r.mouse.y);
    event.SetPreviousMousePosition(r.previousMouse.x, r.previousMouse.y);
    event.SetSecondaryDelta(r.viewOffset.x, r.viewOffset.y);
    event.SetMouseDelta(r.mouseDelta.x, r.mouseDelta.y);
    event.SetWheelVertical(r.wheelAxis);
    event.SetWheelDelta(r.wheelDelta);
    // Exactly three button states are copied, indices 0 to 2 of the record's array.
    for (int i = 0; i < 3; ++i) event.SetMouseButton(i, r.buttons[i]);
    event.SetModifiers(r.modifiers);
    event.SetCharacter(r.character);
    event.SetKeyCode(r.keyCode);
    event.SetClickCount(r.clickCount);
    event.SetNoRescale(r.noRescale);
    // The 64-bit handle field becomes a pointer through uintptr_t; EventDataToHostEvent widens it
    // back the same way.
    event.SetNativeHandle(reinterpret_cast<void*>(static_cast<uintptr_t>(r.nativeHandle)));
    // The gate reads the record's own version together with declaredVersion, so the fields of an
    // older record are never read.
    if (HasVersion2(r.version, declaredVersion)) {
        event.SetThirdPosition(r.secondPosition.x, r.secondPosition.y);
        event.SetExtraValue(0, r.extraValue1);
        event.SetExtraValue(1, r.extraValue2);
        event.SetExtraPoint(r.extraPoint.x, r.extraPoint.y);
    }
    // Scale needs version 3 on both sides, a stricter test than the block above.
    if (HasVersion3(r.version, declaredVersion)) event.SetScale(r.scale);
}

void EventDataToHostEvent(const PluginViewManager::KCEventData& event, KPAPIEventRecord& r, int declaredVersion) {
    r.rect[0] = event.Rect().top;
    r.rect[1] = event.Rect().left;
    r.rect[2] = event.Rect().bottom;
    r.rect[3] = event.Rect().right;
    r.pairFirst = event.GetAuxiliaryValue();
    r.pairSecond = event.GetCommandID();
    // Every point goes through ToShort, so fractional view positions round to the nearest integer:
    // 10.5 gives 11 and -10.5 gives -11.
    r.mouseDown = ToHostPoint(event.GetMouseDownPosition());
    r.mouse = ToHostPoint(event.GetMousePosition());
    r.previousMouse = ToHostPoint(event.GetPreviousMousePosition());
    r.viewOffset = ToHostPoint(event.GetSecondaryDelta());
    r.mouseDelta = ToHostPoint(event.GetMouseDelta());
    r.wheelAxis = event.GetWheelVertical();
    r.wheelDelta = event.GetWheelDelta();
    for (int i = 0; i < 3; ++i) r.buttons[i] = event.GetMouseButtons()[i];
    // Modifiers are written through an out-parameter rather than returned.
    event.GetModifiers(r.modifiers);
    r.character = event.GetCharacter();
    r.keyCode = event.GetKeyCode();
    r.clickCount = event.GetClickCount();
    r.noRescale = event.GetNoRescale();
    r.nativeHandle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(event.GetNativeHandle()));
    // The gate reads r.version from the caller's record, which this function never writes, so the
    // caller must set it before the call.
    if (HasVersion2(r.version, declaredVersion)) {
        r.secondPosition = ToHostPoint(event.GetThirdPosition());
        r.extraValue1 = event.GetExtraValue(0);
        r.extraValue2 = event.GetExtraValue(1);
        r.extraPoint = ToHostPoint(event.GetExtraPoint());
    }
    if (HasVersion3(r.version, declaredVersion)) r.scale = event.GetScale();
}

KV_END_NAMESPACE
