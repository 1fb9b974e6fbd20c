// Tests of the motherboard utility's message boxes on an X11 display (Xvfb): the box is
// drawn with the program's own button texts, laid out by its hook, and answers with the
// button a user presses (xdotool) or the key a user types.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "KSCLib/LSCmn/Cmn_MessageBox.h"
#include "platform/Display.h"
#include "platform/MessageBox.h"
#include "platform/WindowExtras.h"
#include "platform/Windows.h"
#include "tests/KSCLib/support/KsclibTestSupport.h"
#include "tests/display/XvfbDisplay.h"

namespace {

using namespace kvplat;
using kvtest::Geometry;

// Measures text as the program's controls would draw it and keeps only the width, so the expected
// button and box widths below follow whatever font the display has.
int32_t TextWidth(const char* text) {
    int32_t w = 0, h = 0;
    MeasureControlText(text, &w, &h);
    return w;
}

// SetUp requires an X11 display before any test of this fixture runs.
class DisplayedMessageBoxes : public ::testing::Test {
protected:
    void SetUp() override { KV_REQUIRE_DISPLAY(); }
};

TEST_F(DisplayedMessageBoxes, ACustomButtonIsDrawnWithItsTextWidenedAndPressed) {
    kvtest::LogRoot logs;
    const char* texts[3] = {"Small Crash Dump", "Large Crash Dump", "None"};
    struct Seen {
        std::string text1, text2, text3;
        int width2 = 0, screenWidth2 = 0, boxWidth = 0;
        bool clicked = false, drawn = false;
    };
    // The user: waits for the box, looks at it and presses the second button.
    auto user = std::async(std::launch::async, [&] {
        // Filled on the user's thread and handed back by value through the future, so the main
        // thread reads it only after ShowMessageBox has returned.
        Seen seen;
        WindowHandle box = kvtest::AwaitShownWindow("Korvel crash");
        // If the box never shows, an empty Seen comes back and the clicked check fails the test
        // instead of hanging.
        if (!box)
            return seen;
        GetWindowText(GetDlgItem(box, kIdAbort), seen.text1);
        GetWindowText(GetDlgItem(box, kIdRetry), seen.text2);
        GetWindowText(GetDlgItem(box, kIdIgnore), seen.text3);
        Rect r{}, b{};
        // The second button's screen rect also gives the centre the click is aimed at below.
        GetWindowRect(GetDlgItem(box, kIdRetry), &r);
        GetWindowRect(box, &b);
        seen.width2 = r.right - r.left;
        seen.boxWidth = b.right - b.left;
        Geometry g;
        if (kvtest::QueryGeometry(NativeWindowOf(GetDlgItem(box, kIdRetry)), g))
            seen.screenWidth2 = g.width;
        // The button is drawn: its face, and its text in black.
        for (int i = 0; i < 200 && !seen.drawn; ++i) {
            std::vector<uint8_t> rgb;
            int w = 0, h = 0;
            // Polls up to 200 times, 10 ms apart, because the server may not have drawn the button
            // yet when the box is first visible.
            if (kvtest::Screenshot(NativeWindowOf(GetDlgItem(box, kIdRetry)), rgb, w, h)) {
                bool face = false, ink = false;
                // Both the face colour and a black pixel must turn up somewhere in the same shot
                // of the button.
                for (size_t p = 0; p + 2 < rgb.size(); p += 3) {
                    face = face || (rgb[p] == 0xE1 && rgb[p + 1] == 0xE1 && rgb[p + 2] == 0xE1);
                    ink = ink || (rgb[p] == 0 && rgb[p + 1] == 0 && rgb[p + 2] == 0);
                }
                seen.drawn = face && ink;
            }
            if (!seen.drawn)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        seen.clicked = kvtest::MovePointer((r.left + r.right) / 2, (r.top + r.bottom) / 2) &&
                       kvtest::RunTool({"xdotool", "click", "1"}) == 0;
        return seen;
    });
    // ShowMessageBox stores the box's handle here while the box is up; it must be null again after
    // return.
    void* shown = nullptr;
    // The three texts take the places of Abort, Retry and Ignore; the call blocks until the user
    // thread's click answers it.
    const int answer =
        ShowMessageBox(nullptr, &shown, "Korvel stopped.\nWrite a crash dump?", "Korvel crash", MB_ABORTRETRYIGNORE,
                       texts[0], texts[1], texts[2]);
    const Seen seen = user.get();
    ASSERT_TRUE(seen.clicked);
    EXPECT_EQ(answer, 4) << "the second button of the type: Retry";
    EXPECT_EQ(shown, nullptr) << "the handle place is cleared afterwards";
    EXPECT_TRUE(seen.drawn);
    EXPECT_EQ(seen.text1, "Small Crash Dump");
    EXPECT_EQ(seen.text2, "Large Crash Dump");
    EXPECT_EQ(seen.text3, "None");
    // A custom button is as wide as its text but never narrower than 60 pixels: a text measuring
    // 45 pixels gives a 60-pixel button.
    EXPECT_EQ(seen.width2, std::max(TextWidth("Large Crash Dump"), 60));
    EXPECT_EQ(seen.screenWidth2, seen.width2) << "the X server has the button as laid out";
    // The buttons did not fit the box of 280 pixels (3 x 80 and the gaps): it grew to the
    // widths plus 50.
    const int sum = TextWidth("Small Crash Dump") + TextWidth("Large Crash Dump") + std::max(TextWidth("None"), 60);
    // With a sum of 300 the box must be 350 wide; any sum up to 238 leaves it at 288.
    if (sum + 50 > 288) {
        EXPECT_EQ(seen.boxWidth, sum + 50);
    } else {
        EXPECT_EQ(seen.boxWidth, 288);
    }
    EXPECT_EQ(kvtest::ShownWindow("Korvel crash"), nullptr) << "the box is gone";
}

TEST_F(DisplayedMessageBoxes, KeysAnswerWithTheDefaultButtonOrCancel) {
    kvtest::LogRoot logs;
    const struct {
        uint32_t style;
        const char* key;
        int answer;
    } cases[] = {
        {MB_YESNOCANCEL | MB_DEFBUTTON2, "Return", 7},  // No, the default
        {MB_OKCANCEL, "Escape", 2},
        {MB_OK, "space", 1},
    };
    // Each case shows a fresh box and answers it with one key, after the pointer is put just
    // inside the box's top left corner.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto user = std::async(std::launch::async, [&] {
            WindowHandle box = kvtest::AwaitShownWindow("Korvel question");
            if (!box)
                return false;
            Rect r{};
            GetWindowRect(box, &r);
            return kvtest::MovePointer(r.left + 5, r.top + 5) && kvtest::RunTool({"xdotool", "key", c.key}) == 0;
        });
        // No handle place and no custom texts are passed here.
        const int answer = ShowMessageBox(nullptr, nullptr, "Go on?", "Korvel question", c.style, nullptr, nullptr,
                                          nullptr);
        ASSERT_TRUE(user.get());
        // Escape answers Cancel (2) and space presses the only button, OK (1).
        EXPECT_EQ(answer, c.answer);
    }
}

}  // namespace
