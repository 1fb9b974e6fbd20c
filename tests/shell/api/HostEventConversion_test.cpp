// tests/shell/api/HostEventConversion_test.cpp: host event records to and from the view
// manager's event record.
#include "shell/api/HostEventConversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace KV_NAMESPACE;
using PluginViewManager::KCEventData;

namespace {

// Builds a sample host event record in which most fields hold a distinct value, so each mapping
// can be told apart from the others. Only the version varies between calls. The memset first
// zeroes every byte, including padding, reserved bytes and the fields left unset such as
// buttons[1]. That makes the later byte-wise memcmp against a fresh sample deterministic.
KPAPIEventRecord SampleRecord(int32_t version) {
    KPAPIEventRecord r;
    std::memset(&r, 0, sizeof(r));
    r.version = version;
    r.size = 120;
    r.rect[0] = 10;
    r.rect[1] = 20;
    r.rect[2] = 110;
    r.rect[3] = 220;
    r.pairFirst = 5;
    r.pairSecond = 7;
    r.mouseDown = {1, 2};
    r.mouse = {30, -40};
    r.previousMouse = {25, -35};
    r.viewOffset = {3, 4};
    r.mouseDelta = {5, -5};
    r.wheelAxis = 1;
    r.wheelDelta = -3;
    r.buttons[0] = 1;
    r.buttons[2] = 1;
    r.modifiers[2] = 1;
    r.character = 'q';
    r.keyCode = 81;
    r.clickCount = 2;
    r.noRescale = 1;
    r.nativeHandle = 0x1234;
    r.secondPosition = {-7, 8};
    r.extraValue1 = 11;
    r.extraValue2 = 12;
    r.extraPoint = {13, 14};
    r.scale = 2.0;
    return r;
}

}  // namespace

TEST(HostEventToEventData, CopiesEveryFieldAndSwapsThePair) {
    const KPAPIEventRecord r = SampleRecord(3);
    KCEventData e;
    // The declared version 3 equals the record's version 3, so both the version-2 and the
    // version-3 field groups are converted here, as the cases of the next test show.
    HostEventToEventData(r, e, 3);
    // Host rect[0] (10) arrives as top and rect[3] (220) as right; only these two of the four
    // sides are checked.
    EXPECT_EQ(e.Rect().top, 10);
    EXPECT_EQ(e.Rect().right, 220);
    // The host pair comes across crossed: pairSecond (7) becomes the command ID and pairFirst (5)
    // becomes the auxiliary value.
    EXPECT_EQ(e.GetCommandID(), 7);        // host 26
    EXPECT_EQ(e.GetAuxiliaryValue(), 5);   // host 24
    // Host integer points become float points, with the second member as the vertical one:
    // mouseDown {1, 2} gives v = 2.0.
    EXPECT_EQ(e.GetMouseDownPosition().v, 2.0f);
    EXPECT_EQ(e.GetMousePosition().h, 30.0f);
    EXPECT_EQ(e.GetPreviousMousePosition().v, -35.0f);  // the host's, not the old current
    // The secondary delta is fed from the host's viewOffset {3, 4}, so h is 3.0.
    EXPECT_EQ(e.GetSecondaryDelta().h, 3.0f);
    EXPECT_EQ(e.GetMouseDelta().v, -5.0f);
    EXPECT_EQ(e.GetWheelVertical(), 1);
    EXPECT_EQ(e.GetWheelDelta(), -3);
    EXPECT_EQ(e.GetMouseButtons()[2], 1);
    EXPECT_EQ(e.GetModifiers()[2], 1);
    EXPECT_EQ(e.GetCharacter(), 'q');
    EXPECT_EQ(e.GetKeyCode(), 81);
    EXPECT_EQ(e.GetClickCount(), 2);
    EXPECT_EQ(e.GetNoRescale(), 1);
    // The integer handle comes across as a pointer with the same numeric value.
    EXPECT_EQ(e.GetNativeHandle(), reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(e.GetThirdPosition().h, -7.0f);
    // Index 1 reads extraValue2 (12); index 0 holds extraValue1.
    EXPECT_EQ(e.GetExtraValue(1), 12);
    EXPECT_EQ(e.GetExtraPoint().v, 14.0f);
    EXPECT_EQ(e.GetScale(), 2.0);

    KPAPIEventRecord back;
    // The 0xEE fill marks every byte the reverse conversion leaves alone. The version is set
    // because the record's own version, together with the declared one, decides which groups are
    // written back.
    std::memset(&back, 0xEE, sizeof(back));
    back.version = 3;
    EventDataToHostEvent(e, back, 3);
    const KPAPIEventRecord expected = SampleRecord(3);
    // The pair is crossed again on the way back, so the host's original order returns.
    EXPECT_EQ(back.pairFirst, 5);
    EXPECT_EQ(back.pairSecond, 7);
    // Every field comes back as the host wrote it; the bytes without a field stay.
    EXPECT_EQ(std::memcmp(&back.rect, &expected.rect, 72 - 16), 0);
    EXPECT_EQ(back.noRescale, 1);
    // Reserved bytes are not written, so they keep the 0xEE fill.
    EXPECT_EQ(back.reserved1[0], 0xEE);
    // Compares 120 - 88 = 32 bytes, running from nativeHandle to the end of a record whose size
    // field reads 120.
    EXPECT_EQ(std::memcmp(&back.nativeHandle, &expected.nativeHandle, 120 - 88), 0);
}

// The version-2 group (extra values, extra point, third position) needs a record version and a
// declared version of at least 2, and a record version of at most 10. Scale also needs both to be
// at least 3. For example, {3, 2} gets only version 2, while {11, 3}, {0, 3} and a declared -1 get
// neither group.
TEST(HostEventToEventData, VersionGroupsNeedBothVersionsAndAtMostTen) {
    struct Case { int32_t version; int declared; bool v2; bool v3; };
    const Case cases[] = {
        {1, 3, false, false}, {2, 3, true, false}, {3, 3, true, true}, {3, 2, true, false},
        {3, -1, false, false}, {10, 10, true, true}, {11, 3, false, false}, {0, 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "record " << c.version << " declared " << c.declared);
        KCEventData e;
        HostEventToEventData(SampleRecord(c.version), e, c.declared);
        // Skipped groups leave the event's defaults: -1 for the extra values and point, 1.0 for
        // scale. The third position is compared with a default-built event.
        EXPECT_EQ(e.GetExtraValue(0), c.v2 ? 11 : -1);
        EXPECT_EQ(e.GetExtraValue(1), c.v2 ? 12 : -1);
        EXPECT_EQ(e.GetExtraPoint().h, c.v2 ? 13.0f : -1.0f);
        EXPECT_EQ(e.GetThirdPosition().h, c.v2 ? -7.0f : KCEventData().GetThirdPosition().h);
        EXPECT_EQ(e.GetScale(), c.v3 ? 2.0 : 1.0);

        KPAPIEventRecord back;
        // The target is zeroed, so a group that is not written back reads 0; the record's version
        // is never rewritten.
        std::memset(&back, 0, sizeof(back));
        back.version = c.version;
        EventDataToHostEvent(e, back, c.declared);
        EXPECT_EQ(back.extraValue1, c.v2 ? 11 : 0);
        EXPECT_EQ(back.scale, c.v3 ? 2.0 : 0.0);
        EXPECT_EQ(back.version, c.version);
    }
}

// Float positions become int16 with halves rounded away from zero (12.5 to 13, -0.5 to -1).
// Out-of-range values wrap modulo 65536, so 40000 gives -25536, and NaN gives 0.
TEST(EventDataToHostEvent, RoundsHalvesAwayFromZeroAndKeepsSixteenBits) {
    struct Case { float in; int16_t out; };
    const Case cases[] = {
        {12.5f, 13}, {-12.5f, -13}, {12.49f, 12}, {-0.5f, -1}, {0.4f, 0},
        {40000.0f, static_cast<int16_t>(40000 - 65536)}, {-40000.0f, static_cast<int16_t>(65536 - 40000)},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        KCEventData e;
        // Only the horizontal member is checked; the vertical one just carries the opposite value.
        e.SetMousePosition(c.in, -c.in);
        e.SetExtraPoint(c.in, 0);
        KPAPIEventRecord r;
        std::memset(&r, 0, sizeof(r));
        // Version 2 on both sides lets the extra point, which belongs to the version-2 group, be
        // written and checked under the same rounding.
        r.version = 2;
        EventDataToHostEvent(e, r, 2);
        EXPECT_EQ(r.mouse.x, c.out);
        EXPECT_EQ(r.extraPoint.x, c.out);
    }
}
