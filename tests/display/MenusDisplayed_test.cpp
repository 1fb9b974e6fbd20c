// Tracked popup menus on an X11 display (Xvfb): each level is an override-redirect X11
// window at the menu's place showing the level's bitmap; a user chooses with a click or
// the keys, or dismisses with Escape or a click elsewhere (xdotool, through the server).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/Display.h"
#include "platform/Errors.h"
#include "platform/Input.h"
#include "platform/Menus.h"
#include "platform/Paint.h"
#include "platform/Windows.h"
#include "tests/display/XvfbDisplay.h"

namespace {

using namespace kvplat;
using kvtest::Geometry;
using kvtest::Xdotool;

LResult OwnerProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
    if (m == kWmPaint) {
        PaintStruct ps;
        BeginPaint(w, &ps);
        EndPaint(w, &ps);
        return 0;
    }
    return DefWindowProc(w, m, wp, lp);
}

// The first level of the tracked menu once the X server shows it (another thread).
WindowHandle AwaitMenu() {
    for (int i = 0; i < 500; ++i) {
        WindowHandle found = nullptr;
        EnumWindows(
            [](WindowHandle w, LParam p) {
                std::string cls;
                if (GetClassName(w, cls) && cls == "#32768" && IsWindowVisible(w)) {
                    *reinterpret_cast<WindowHandle*>(p) = w;
                    return false;
                }
                return true;
            },
            reinterpret_cast<LParam>(&found));
        Geometry g;
        if (found && kvtest::QueryGeometry(NativeWindowOf(found), g) && g.viewable)
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

// Whether the menu closed by itself; else it is cancelled, so that a fault fails the
// test instead of hanging it.
bool ClosedBy(WindowHandle level) {
    for (int i = 0; i < 300 && IsWindow(level); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!IsWindow(level))
        return true;
    PostMessage(level, kWmCancelMode, 0, 0);
    return false;
}

class DisplayedMenus : public ::testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE_DISPLAY();
        ASSERT_TRUE(IsDisplayed());
        WindowClassInfo info;
        info.proc = &OwnerProc;
        info.name = "DisplayMenuOwner";
        RegisterClass(info);
        owner = CreateWindow(0, "DisplayMenuOwner", "Menu owner", kWsPopup | kWsVisible, 40, 40, 500, 400, nullptr,
                             nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
        menu = CreatePopupMenu();
        Add(11, u"Alpha");
        Add(0, nullptr);
        Add(12, u"Beta");
        Add(13, u"Gamma");
    }
    void TearDown() override {
        if (menu)
            DestroyMenu(menu);
        if (owner)
            DestroyWindow(owner);
        UnregisterClass("DisplayMenuOwner", nullptr);
        TestResetInput();
    }
    void Add(uint32_t id, const char16_t* text) {
        std::u16string copy = text ? text : u"";
        MenuItemInfoW mi;
        mi.mask = kMiimId | kMiimFType | (text ? kMiimString : 0u);
        mi.type = text ? kMftString : kMftSeparator;
        mi.id = id;
        mi.typeData = copy.data();
        ASSERT_TRUE(InsertMenuItemW(menu, 0xFFFF, true, &mi));
    }
    WindowHandle owner = nullptr;
    MenuHandle menu = nullptr;
};

TEST_F(DisplayedMenus, ShownAtItsPlaceWithItsBitmapAndAClickChooses) {
    Geometry seen;
    std::vector<uint8_t> shot;
    int shotWidth = 0, shotHeight = 0;
    auto user = std::async(std::launch::async, [&] {
        WindowHandle level = AwaitMenu();
        if (!level || !kvtest::QueryGeometry(NativeWindowOf(level), seen))
            return false;
        // The server's pixels once the bitmap is there (the first exposure may come first).
        for (int i = 0; i < 100; ++i) {
            if (kvtest::Screenshot(NativeWindowOf(level), shot, shotWidth, shotHeight) && shot.size() >= 3 &&
                shot[0] == 0xF0 && shot[1] == 0xF0 && shot[2] == 0xF0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // "Beta" is the third item: below Alpha and the separator.
        Rect r{};
        GetWindowRect(level, &r);
        const int betaY = r.top + GetSystemMetrics(kSmCyMenu) + 8 + GetSystemMetrics(kSmCyMenu) / 2;
        return kvtest::MovePointer(r.left + 10, betaY) && Xdotool({"click", "1"}) && ClosedBy(level);
    });
    const int chosen = TrackPopupMenu(menu, kTpmReturnCmd, 150, 170, 0, owner, nullptr);
    ASSERT_TRUE(user.get());
    EXPECT_EQ(chosen, 12);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(seen.x, 150);  // no window manager may move it
    EXPECT_EQ(seen.y, 170);
    const std::vector<TrackedMenuLevel> levels = TestLastTrackedMenus();
    ASSERT_EQ(levels.size(), 1u);
    const TrackedMenuLevel& level = levels[0];
    const int width = level.window.right - level.window.left, height = level.window.bottom - level.window.top;
    EXPECT_EQ(seen.width, width);
    EXPECT_EQ(seen.height, height);
    ASSERT_EQ(shotWidth, width);
    ASSERT_EQ(shotHeight, height);
    ASSERT_EQ(level.pixels.size(), static_cast<size_t>(width) * static_cast<size_t>(height));
    size_t differ = 0, ink = 0;
    for (size_t i = 0; i < level.pixels.size(); ++i) {
        const uint32_t p = level.pixels[i];
        const uint32_t s = (uint32_t{shot[3 * i]} << 16) | (uint32_t{shot[3 * i + 1]} << 8) | shot[3 * i + 2];
        differ += p != s;
        ink += p != 0xF0F0F0u;
    }
    EXPECT_EQ(differ, 0u) << "the X server shows the level's bitmap as drawn";
    EXPECT_GT(ink, 50u) << "the items' text and the separator are drawn";
}

TEST_F(DisplayedMenus, KeysChooseOrDismissAndAClickElsewhereDismisses) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> steps;
        int expected;
    };
    const Case cases[] = {
        {"Down Down Return (the separator is passed over)", {{"key", "Down"}, {"key", "Down"}, {"key", "Return"}}, 12},
        {"Up Return (wraps to the last item)", {{"key", "Up"}, {"key", "Return"}}, 13},
        {"Escape", {{"key", "Down"}, {"key", "Escape"}}, 0},
        // Outside every window of the process: the grab brings the click to the menu.
        {"click elsewhere", {{"mousemove", "600", "560"}, {"click", "1"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto user = std::async(std::launch::async, [&] {
            WindowHandle level = AwaitMenu();
            if (!level || !kvtest::MovePointer(300, 300))
                return false;
            for (const auto& step : c.steps)
                if (!Xdotool(step))
                    return false;
            return ClosedBy(level);
        });
        const int chosen = TrackPopupMenu(menu, kTpmReturnCmd, 100, 100, 0, owner, nullptr);
        ASSERT_TRUE(user.get());
        EXPECT_EQ(chosen, c.expected);
        EXPECT_EQ(GetLastError(), c.expected ? 0u : kErrCancelled);
    }
}

}  // namespace
