// XPlatform/Managers/PluginViewManager/Code/KCEventData.cpp: the event record.
#include "XPlatform/Managers/PluginViewManager/Code/KCEventData.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/Input.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

KTPoint PointScaledRounded(const KTPoint& p, double factor) {
    // std::round rounds halves away from zero: (10.25, -1.25) scaled by 2 gives (20.5, -2.5) and
    // then (21, -3).
    return {static_cast<float>(std::round(p.h * factor)), static_cast<float>(std::round(p.v * factor))};
}

KCPoint2D<short> ShortPointScaled(const KCPoint2D<short>& p, double factor) {
    // The result is narrowed to short, so products beyond the short range do not survive the
    // conversion.
    return {static_cast<short>(std::lround(p.h * factor)), static_cast<short>(std::lround(p.v * factor))};
}

void RectSetSize(KURect<short>& r, short width, short height) {
    // The width and height set the far edges relative to top and left, which stay where they are.
    r.bottom = static_cast<short>(r.top + height);
    r.right = static_cast<short>(r.left + width);
}

void RectOffset(KURect<short>& r, short dx, short dy) {
    r.top = static_cast<short>(r.top + dy);
    r.bottom = static_cast<short>(r.bottom + dy);
    r.left = static_cast<short>(r.left + dx);
    r.right = static_cast<short>(r.right + dx);
}

// The offsets a plug-in reads (the record crosses to plug-ins by address).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
struct KCEventDataLayout {
    // A moved or resized member stops the build, because plug-ins read these offsets straight from
    // the record's address.
    static_assert(sizeof(KCEventData) >= 232);
    static_assert(offsetof(KCEventData, mRect) == 8);
    static_assert(offsetof(KCEventData, mCommandID) == 48);
    static_assert(offsetof(KCEventData, mAuxiliary) == 50);
    static_assert(offsetof(KCEventData, mMouseDelta) == 52);
    static_assert(offsetof(KCEventData, mMousePosition) == 60);
    static_assert(offsetof(KCEventData, mPreviousPosition) == 68);
    static_assert(offsetof(KCEventData, mMouseDownPosition) == 76);
    static_assert(offsetof(KCEventData, mSecondaryDelta) == 84);
    static_assert(offsetof(KCEventData, mSecondaryPosition) == 92);
    static_assert(offsetof(KCEventData, mThirdPosition) == 100);
    static_assert(offsetof(KCEventData, mCharacter) == 108);
    static_assert(offsetof(KCEventData, mKeyCode) == 112);
    static_assert(offsetof(KCEventData, mWheelDelta) == 116);
    static_assert(offsetof(KCEventData, mWheelAxis) == 120);
    static_assert(offsetof(KCEventData, mClickCount) == 124);
    static_assert(offsetof(KCEventData, mScale) == 136);
    static_assert(offsetof(KCEventData, mModifiers) == 144);
    static_assert(offsetof(KCEventData, mNativeHandle) == 192);
    static_assert(offsetof(KCEventData, mReleaseRequest) == 200);
    static_assert(offsetof(KCEventData, mNoRescale) == 201);
    static_assert(offsetof(KCEventData, mButtons) == 203);
    static_assert(offsetof(KCEventData, mExtraValues) == 208);
    static_assert(offsetof(KCEventData, mExtraPoint) == 216);
};
#pragma GCC diagnostic pop

// The native message record is allocated before Reset runs, and the destructor deletes it.
KCEventData::KCEventData() : mNative(new KCNativeMessage) { Reset(); }

// The copy gets its own native message record, and the assignment then copies the remaining
// members over it.
KCEventData::KCEventData(const KCEventData& other) : mNative(new KCNativeMessage(*other.mNative)) {
    *this = other;
}

KCEventData& KCEventData::operator=(const KCEventData& other) {
    // Self-assignment returns at once; otherwise the native message is copied into this object's
    // own record, and the pointer is not shared.
    if (this == &other)
        return *this;
    KCNativeMessage* native = mNative;
    *native = *other.mNative;
    mRect = other.mRect;
    mCommandID = other.mCommandID;
    mAuxiliary = other.mAuxiliary;
    mMouseDelta = other.mMouseDelta;
    mMousePosition = other.mMousePosition;
    mPreviousPosition = other.mPreviousPosition;
    mMouseDownPosition = other.mMouseDownPosition;
    mSecondaryDelta = other.mSecondaryDelta;
    mSecondaryPosition = other.mSecondaryPosition;
    mThirdPosition = other.mThirdPosition;
    mCharacter = other.mCharacter;
    mKeyCode = other.mKeyCode;
    mWheelDelta = other.mWheelDelta;
    mWheelAxis = other.mWheelAxis;
    mClickCount = other.mClickCount;
    mScale = other.mScale;
    // The reserved byte ranges are not copied, so they keep this object's values.
    std::memcpy(mModifiers, other.mModifiers, sizeof mModifiers);
    mPayloadKind = other.mPayloadKind;
    mPayload = other.mPayload;
    mNativeHandle = other.mNativeHandle;
    mReleaseRequest = other.mReleaseRequest;
    std::memcpy(mButtons, other.mButtons, sizeof mButtons);
    mTouch = other.mTouch;
    mNoRescale = other.mNoRescale;
    mExtraValues[0] = other.mExtraValues[0];
    mExtraValues[1] = other.mExtraValues[1];
    mExtraPoint = other.mExtraPoint;
    return *this;
}

KCEventData::~KCEventData() { delete mNative; }

void KCEventData::Reset() {
    // The third position, the touch point, the no-rescale flag and the extra values stay as they
    // are, along with the members listed in the header.
    mMouseDelta = {};
    mMousePosition = {};
    mPreviousPosition = {};
    mSecondaryPosition = {};
    mCharacter = 0;
    mKeyCode = 0;
    mWheelDelta = 0;
    mNativeHandle = nullptr;
    mClickCount = 0;
    mReleaseRequest = false;
    ClearButtons();
    mPayloadKind = 0;
    mWheelAxis = 2;
    mScale = 1.0;
    (void)mPayload.ResizePtr(0);
    ReadModifiers();
}

void KCEventData::ReadModifiers() {
    std::memset(mModifiers, 0, sizeof mModifiers);
    // GetKeyState is negative while a key is held down; index 1 is set when either Windows key is
    // down.
    mModifiers[2] = kvplat::GetKeyState(kvplat::kVkShift) < 0;
    mModifiers[3] = kvplat::GetKeyState(kvplat::kVkMenu) < 0;
    mModifiers[0] = kvplat::GetKeyState(kvplat::kVkControl) < 0;
    mModifiers[1] = kvplat::GetKeyState(kvplat::kVkRWin) < 0 || kvplat::GetKeyState(kvplat::kVkLWin) < 0;
}

void KCEventData::ClearButtons() { std::memset(mButtons, 0, sizeof mButtons); }

void KCEventData::ScaleCoordinates(double factor, bool includeMouseDown) {
    mRect.Scale(factor, factor);
    // The no-position value is left unscaled only when both coordinates hold it; the previous and
    // secondary positions are always scaled.
    if (!(mMousePosition.h == kNoPosition && mMousePosition.v == kNoPosition))
        mMousePosition = PointScaledRounded(mMousePosition, factor);
    mPreviousPosition = PointScaledRounded(mPreviousPosition, factor);
    mSecondaryPosition = PointScaledRounded(mSecondaryPosition, factor);
    if (includeMouseDown)
        mMouseDownPosition = PointScaledRounded(mMouseDownPosition, factor);
    mScale = factor;
}

void KCEventData::OffsetCoordinates(float dx, float dy) {
    const KTPoint d{dx, dy};
    PointAdd(mMousePosition, d);
    PointAdd(mPreviousPosition, d);
    PointAdd(mMouseDownPosition, d);
    PointAdd(mSecondaryPosition, d);
    // The rectangle moves by whole units only, because the casts truncate toward zero: 2.7 gives 2
    // and -2.7 gives -2; the third position and the extra point do not move.
    RectOffset(mRect, static_cast<short>(static_cast<int>(dx)), static_cast<short>(static_cast<int>(dy)));
}

void KCEventData::SetMousePosition(float x, float y) {
    mPreviousPosition = mMousePosition;
    mMousePosition = {x, y};
}

void KCEventData::UpdateMouseDelta() {
    // The flipped y makes upward movement positive: previous (10, 20) and current (13, 15) give
    // the delta (3, 5).
    mMouseDelta = PointDifference(mMousePosition, mPreviousPosition, true);
    mPreviousPosition = mMousePosition;
}

void KCEventData::GetModifiers(uint8_t out[4]) const { std::memcpy(out, mModifiers, 4); }

void KCEventData::SetModifiers(const uint8_t in[4]) { std::memcpy(mModifiers, in, 4); }

void KCEventData::SetModifier(int index, uint8_t value) {
    // Indices outside 0 to 3 are ignored, so the four modifier bytes are never overrun.
    if (index >= 0 && index < 4)
        mModifiers[index] = value;
}

// All zeros or all ones both answer true: {0,0,0,0} gives true and {1,0,0,0} gives false.
bool KCEventData::HasModifiers(const uint8_t m[4]) { return m[0] == m[1] && m[1] == m[2] && m[2] == m[3]; }

void KCEventData::SetMouseButton(int index, uint8_t value) {
    // Only the left, middle and right button slots (0 to 2) can be written; any other index is
    // ignored.
    if (index >= 0 && index < 3)
        mButtons[index] = value;
}

}  // namespace PluginViewManager
KV_END_NAMESPACE
