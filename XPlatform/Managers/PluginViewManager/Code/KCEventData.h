// XPlatform/Managers/PluginViewManager/Code/KCEventData.h: the event record through which
// every event of a view reaches its callback, the native message it carries, and the
// small geometry operations the event code uses.
#pragma once
#include <cstdint>

#include "foundation/KURect.h"
#include "foundation/KVBuild.h"
#include "foundation/Utils/KCStMemObj.h"
#include "platform/Windows.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

/// KCNativeMessage: one window message as the view procedure received it; a handler that
/// answers it writes the answer into result.
struct KCNativeMessage {
    kvplat::WindowHandle window = nullptr;
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    int64_t result = 0;
};

/// The "no position" value written when a mouse button is cancelled; never scaled.
inline constexpr float kNoPosition = 32767.0f;

// ---- geometry on the library's value types ------------------------------------------

using KTPoint = KCPoint2D<float>;

/// PointsEqual: both coordinates equal (a NaN makes them different).
inline bool PointsEqual(const KTPoint& a, const KTPoint& b) { return a.h == b.h && a.v == b.v; }
inline KTPoint PointMinus(const KTPoint& a, const KTPoint& b) { return {a.h - b.h, a.v - b.v}; }
inline void PointAdd(KTPoint& a, const KTPoint& b) {
    a.h += b.h;
    a.v += b.v;
}
/// PointDifference: (a.x - b.x, flip ? b.y - a.y : a.y - b.y).
inline KTPoint PointDifference(const KTPoint& a, const KTPoint& b, bool flip) {
    return {a.h - b.h, flip ? b.v - a.v : a.v - b.v};
}
/// PointScaledRounded: each coordinate times the factor, rounded half away from zero.
KTPoint PointScaledRounded(const KTPoint& p, double factor);
/// ShortPointScaled: each coordinate lround(value * factor).
KCPoint2D<short> ShortPointScaled(const KCPoint2D<short>& p, double factor);
/// RectSetSize: bottom = top + height, right = left + width.
void RectSetSize(KURect<short>& r, short width, short height);
/// RectOffset: top and bottom += dy, left and right += dx.
void RectOffset(KURect<short>& r, short dx, short dy);

/// KCEventData: the record one dispatcher rewrites for every event of its view.
/// Errors:  none; the payload's allocation failures leave it empty.
/// Threads: the view's thread only, no internal lock.
/// Owner:   embedded in a dispatcher; owns its native message record and its payload.
///          Copies get a native message record of their own.
class KCEventData {
public:
    KCEventData();
    KCEventData(const KCEventData& other);
    KCEventData& operator=(const KCEventData& other);
    virtual ~KCEventData();

    /// Reset: positions, deltas, character, key code, wheel, native handle, click count,
    /// release request, buttons and payload kind back to 0; wheel axis 2, scale 1.0,
    /// payload size 0, then ReadModifiers. Rectangle, command id, mouse-down position
    /// and secondary delta keep their values.
    void Reset();
    /// ReadModifiers: the four modifier bytes from the keyboard state.
    void ReadModifiers();
    void ClearButtons();
    /// ScaleCoordinates: rectangle, mouse, previous and secondary positions (and the
    /// mouse-down position when asked) times the factor, rounded; the "no position"
    /// value stays as it is.
    void ScaleCoordinates(double factor, bool includeMouseDown);
    /// OffsetCoordinates: every position and the rectangle moved by (dx, dy).
    void OffsetCoordinates(float dx, float dy);

    KTPoint GetMousePosition() const { return mMousePosition; }
    /// SetMousePosition: the current position becomes the previous one first.
    void SetMousePosition(float x, float y);
    KTPoint GetPreviousMousePosition() const { return mPreviousPosition; }
    void SetPreviousMousePosition(float x, float y) { mPreviousPosition = {x, y}; }
    KTPoint GetMouseDownPosition() const { return mMouseDownPosition; }
    void SetMouseDownPosition(float x, float y) { mMouseDownPosition = {x, y}; }
    KTPoint GetMouseDelta() const { return mMouseDelta; }
    void SetMouseDelta(float x, float y) { mMouseDelta = {x, y}; }
    KTPoint GetSecondaryPosition() const { return mSecondaryPosition; }
    void SetSecondaryPosition(float x, float y) { mSecondaryPosition = {x, y}; }
    KTPoint GetSecondaryDelta() const { return mSecondaryDelta; }
    void SetSecondaryDelta(float x, float y) { mSecondaryDelta = {x, y}; }
    KTPoint GetThirdPosition() const { return mThirdPosition; }
    void SetThirdPosition(float x, float y) { mThirdPosition = {x, y}; }
    /// GetDragDistance: mouse position minus mouse-down position.
    KTPoint GetDragDistance() const { return PointMinus(mMousePosition, mMouseDownPosition); }
    /// UpdateMouseDelta: delta = (x - previous x, previous y - y), then previous = current.
    void UpdateMouseDelta();

    uint8_t GetCharacter() const { return mCharacter; }
    void SetCharacter(uint8_t c) { mCharacter = c; }
    int32_t GetKeyCode() const { return mKeyCode; }
    void SetKeyCode(int32_t k) { mKeyCode = k; }
    int32_t GetWheelDelta() const { return mWheelDelta; }
    void SetWheelDelta(int32_t d) { mWheelDelta = d; }
    int32_t GetWheelVertical() const { return mWheelAxis; }
    void SetWheelVertical(int32_t axis) { mWheelAxis = axis; }
    int32_t GetClickCount() const { return mClickCount; }
    void SetClickCount(int32_t n) { mClickCount = n; }
    double GetScale() const { return mScale; }
    void SetScale(double scale) { mScale = scale; }

    /// Modifiers: {control, command, shift, alt}, each 0 or 1.
    const uint8_t* GetModifiers() const { return mModifiers; }
    void GetModifiers(uint8_t out[4]) const;
    void SetModifiers(const uint8_t in[4]);
    /// SetModifier: index -1 does nothing.
    void SetModifier(int index, uint8_t value);
    /// HasModifiers: true when the four given bytes are all equal.
    static bool HasModifiers(const uint8_t m[4]);

    /// Buttons: {left, middle, right}.
    const uint8_t* GetMouseButtons() const { return mButtons; }
    void SetMouseButton(int index, uint8_t value);

    void* GetNativeHandle() const { return mNativeHandle; }
    void SetNativeHandle(void* h) { mNativeHandle = h; }
    bool GetReleaseRequest() const { return mReleaseRequest; }
    void SetReleaseRequest(bool r) { mReleaseRequest = r; }
    int16_t GetCommandID() const { return mCommandID; }
    void SetCommandID(int16_t id) { mCommandID = id; }
    int16_t GetAuxiliaryValue() const { return mAuxiliary; }
    void SetAuxiliaryValue(int16_t v) { mAuxiliary = v; }

    KURect<short>& Rect() { return mRect; }
    const KURect<short>& Rect() const { return mRect; }
    KCNativeMessage& NativeMessage() { return *mNative; }
    const KCNativeMessage& NativeMessage() const { return *mNative; }
    uint32_t GetPayloadKind() const { return mPayloadKind; }
    void SetPayloadKind(uint32_t k) { mPayloadKind = k; }
    Utils::KCStMemObj& Payload() { return mPayload; }
    const Utils::KCStMemObj& Payload() const { return mPayload; }

    struct TouchPoint {
        int32_t flags = -1;
        int32_t id = -1;
        float x = -1.0f, y = -1.0f;
    };
    TouchPoint& Touch() { return mTouch; }
    const TouchPoint& Touch() const { return mTouch; }

    /// Values a host hands through to the plug-in (not changed by Reset): the no-rescale
    /// flag (coordinates already scaled, not to be scaled again), two extra values and an
    /// extra point, -1 each until a host sets them.
    uint8_t GetNoRescale() const { return mNoRescale; }
    void SetNoRescale(uint8_t flag) { mNoRescale = flag; }
    int32_t GetExtraValue(int index) const { return mExtraValues[index & 1]; }
    void SetExtraValue(int index, int32_t value) { mExtraValues[index & 1] = value; }
    KTPoint GetExtraPoint() const { return mExtraPoint; }
    void SetExtraPoint(float x, float y) { mExtraPoint = {x, y}; }

private:
    friend struct KCEventDataLayout;

    // The record is handed to plug-ins by address, so the members keep fixed offsets
    // (table pointer at 0): rectangle 8, the 16-bit pair 48 and 50, the seven points from
    // 52, character 108, key code 112, wheel delta 116, wheel axis 120, click count 124,
    // scale 136, modifiers 144, native handle 192, release request 200, no-rescale 201,
    // buttons 203, extra values 208 and 212, extra point 216; the first 232 bytes are
    // what a plug-in may read (the drag-and-drop requests send exactly those).
    KURect<short> mRect;
    KCNativeMessage* mNative = nullptr;
    Utils::KCStMemObj mPayload;
    int16_t mCommandID = 0;
    int16_t mAuxiliary = 0;
    KTPoint mMouseDelta;
    KTPoint mMousePosition;
    KTPoint mPreviousPosition;
    KTPoint mMouseDownPosition;
    KTPoint mSecondaryDelta;  // the view offset
    KTPoint mSecondaryPosition;
    KTPoint mThirdPosition;
    uint8_t mCharacter = 0;
    int32_t mKeyCode = 0;
    int32_t mWheelDelta = 0;
    int32_t mWheelAxis = 2;
    int32_t mClickCount = 0;
    uint32_t mPayloadKind = 0;
    double mScale = 1.0;
    uint8_t mModifiers[4] = {};
    uint8_t mReserved148[44] = {};
    void* mNativeHandle = nullptr;
    bool mReleaseRequest = false;
    uint8_t mNoRescale = 0;
    uint8_t mReserved202 = 0;
    uint8_t mButtons[3] = {};
    int32_t mExtraValues[2] = {-1, -1};
    KTPoint mExtraPoint{-1.0f, -1.0f};
    uint8_t mReserved224[8] = {};
    TouchPoint mTouch;
};

}  // namespace PluginViewManager
KV_END_NAMESPACE
