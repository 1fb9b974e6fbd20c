// The view manager's dialogs on an X11 display (Xvfb): a user types into the text-entry
// dialog and confirms it, and filters the "Load Preset" tree by typing (xdotool).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCDialogs.h"
#include "platform/Controls.h"
#include "platform/Display.h"
#include "platform/Windows.h"
#include "tests/XPlatform/Managers/PluginViewManager/ViewTestSupport.h"
#include "tests/display/XvfbDisplay.h"

namespace kvtest {
namespace {

using namespace kvplat;

// Types into the dialog's window under the pointer, as a user at the keyboard would.
bool TypeInto(WindowHandle dialog, int offsetX, int offsetY, const std::vector<std::vector<std::string>>& steps) {
    Rect r{};
    GetWindowRect(dialog, &r);
    if (!MovePointer(r.left + offsetX, r.top + offsetY))
        return false;
    for (const auto& step : steps)
        if (!Xdotool(step))
            return false;
    return true;
}

class DisplayedDialogs : public ViewManagerTest {
protected:
    void SetUp() override {
        KV_REQUIRE_DISPLAY();
        ViewManagerTest::SetUp();
        owner = MakePlainWindow(nullptr, 50, 50, 700, 500);
        ShowWindow(owner, kSwShow);
        view = MakeView(owner, 0, 0, 0, 700, 500);
        ASSERT_NE(view, nullptr);
    }
    PVM::HWND owner = nullptr;
    PVM::KCNativeView* view = nullptr;
};

TEST_F(DisplayedDialogs, TextEntryTypedIntoAndConfirmed) {
    PVM::DialogRequest r;
    r.view = view;
    r.caption = "Rename preset";
    r.text = "Number:";
    r.allowedCharacters = "0123456789";
    r.maximumLength = 4;
    r.result = "7";
    r.showCancel = 1;
    auto user = std::async(std::launch::async, [&] {
        WindowHandle d = AwaitShownWindow("Rename preset");
        // Backspace over the initial text, digits with a letter among them (refused) and
        // more than the limit, then Return.
        return d && TypeInto(d, 20, 30, {{"key", "BackSpace"}, {"type", "--delay", "30", "12a345"}, {"key", "Return"}});
    });
    const int code = PVM::ShowTextEntryDialog(nullptr, &r);
    ASSERT_TRUE(user.get());
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(r.result.c_str(), "1234");
}

TEST_F(DisplayedDialogs, PresetTreeFilteredByTyping) {
    PVM::PresetTreeRequest r;
    r.view = view;
    r.separator = "/";
    r.yamlText = "Presets:\n  Factory: [Warm, Bright]\n  User: [My Warm, Cold]\n";
    r.x = 30;
    r.y = 30;
    auto user = std::async(std::launch::async, [&] {
        WindowHandle d = AwaitShownWindow("Load Preset");
        // Filter "cold": only User and Cold are left, User opened; Down into the tree
        // (User), Down (Cold), Return.
        return d && TypeInto(d, 20, 30,
                             {{"type", "--delay", "30", "cold"}, {"key", "Down"}, {"key", "Down"}, {"key", "Return"}});
    });
    const int code = PVM::ShowPresetTreeDialog(nullptr, &r);
    ASSERT_TRUE(user.get());
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(r.result.c_str(), "User/Cold");
}

}  // namespace
}  // namespace kvtest
