// Tests of the view manager on an X11 display (Xvfb): a floating window with an OpenGL
// view in it appears on the screen; clicks, keys, a resize, a close and files dropped
// from another program (an XDND source of the tests' own) reach the view and the window
// as their events; what the view draws is what the screen shows.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h"
#include "platform/Com.h"
#include "platform/Display.h"
#include "platform/GL.h"
#include "platform/Paint.h"
#include "tests/XPlatform/Managers/PluginViewManager/ViewTestSupport.h"
#include "tests/display/XvfbDisplay.h"

namespace {

using namespace kvtest;
using namespace kvplat;

// One call of the floating window's callback: its selector and up to four int16_t values copied
// from its data.
struct WindowCall {
    int selector;
    int16_t values[4];
};
// Global because the callback is a plain function; SetUp clears it for each test.
std::vector<WindowCall> gWindowCalls;

// Records every call and returns 0; only selectors 112 and 101 have their data copied, four and
// two values, which the resize and move checks below read.
intptr_t WindowCallback(int selector, void*, void*, void* data, void*) {
    WindowCall c{selector, {}};
    if (data && selector == 112)
        std::memcpy(c.values, data, sizeof(int16_t) * 4);
    if (data && selector == 101)
        std::memcpy(c.values, data, sizeof(int16_t) * 2);
    gWindowCalls.push_back(c);
    return 0;
}

// Each test gets a visible 320 by 240 floating window at 100,80 with a view filling it; SetUp
// waits until the server reports the view viewable, then clears the events so far so each test
// sees only its own.
class DisplayedViews : public ViewManagerTest {
protected:
    void SetUp() override {
        KV_REQUIRE_DISPLAY();
        ViewManagerTest::SetUp();
        gWindowCalls.clear();
        PVM::KCFloatingWindowOptions o;
        o.x = 100, o.y = 80, o.width = 320, o.height = 240;
        o.title = "Korvel floating";
        o.visible = true;
        o.callback = &WindowCallback;
        o.userData = &gWindowCalls;  // a window's callback is called only with user data
        ASSERT_EQ(PVM::CreateFloatingWindow(&o, &floating), 0);
        view = MakeView(floating, 0, 0, 0, 320, 240);
        ASSERT_NE(view, nullptr);
        ASSERT_NE(NativeWindowOf(floating), 0u);
        ASSERT_NE(NativeWindowOf(view->window), 0u);
        ASSERT_TRUE(PumpUntil([&] {
            Geometry g;
            return QueryGeometry(NativeWindowOf(view->window), g) && g.viewable;
        }));
        recorder.events.clear();
    }
    // With no display the base TearDown is not run.
    void TearDown() override {
        if (!HaveDisplay())
            return;
        ViewManagerTest::TearDown();
    }
    // Event codes in arrival order without mouse moves and paints, whose number depends on timing,
    // so sequences can be compared exactly.
    std::vector<int32_t> Codes() {
        std::vector<int32_t> codes;
        for (const SeenEvent& e : recorder.events)
            if (e.code != PVM::ePVMMouseMove && e.code != PVM::ePVMPaint)
                codes.push_back(e.code);
        return codes;
    }
    // The first recorded event with the code, or null when none came.
    const SeenEvent* Event(int32_t code) {
        for (const SeenEvent& e : recorder.events)
            if (e.code == code)
                return &e;
        return nullptr;
    }
    PVM::HWND floating = nullptr;
    PVM::KCNativeView* view = nullptr;
};

TEST_F(DisplayedViews, ClicksAndKeysOnTheViewBecomeItsEvents) {
    Geometry g;
    ASSERT_TRUE(QueryGeometry(NativeWindowOf(floating), g));
    EXPECT_EQ(g.x, 100);
    EXPECT_EQ(g.y, 80);
    // The pointer at 150,130 on the screen is 50,50 in the view, whose window starts at 100,80.
    ASSERT_TRUE(MovePointer(150, 130));
    ASSERT_EQ(RunTool({"xdotool", "click", "1", "key", "a"}), 0);
    // Waits for down, up, key down and key up; typing a lowercase a must be reported as the
    // character 'A'.
    ASSERT_TRUE(PumpUntil([&] { return Codes().size() >= 4; }));
    const std::vector<int32_t> expected{PVM::ePVMMouseDown, PVM::ePVMMouseUp, PVM::ePVMKeyDown, PVM::ePVMKeyUp};
    EXPECT_EQ(Codes(), expected);
    const SeenEvent* down = Event(PVM::ePVMMouseDown);
    EXPECT_EQ(down->x, 50.0f);
    EXPECT_EQ(down->y, 50.0f);
    EXPECT_EQ(down->clickCount, 1);
    EXPECT_EQ(down->left, 1);
    EXPECT_EQ(Event(PVM::ePVMKeyDown)->character, 'A');
    EXPECT_EQ(GetFocus(), view->window) << "a click gives the view the focus";

    // Two clicks in a row are a double click (the view's class asks for them).
    recorder.events.clear();
    // Two clicks 40 ms apart; among their events the largest click count must be 2.
    ASSERT_EQ(RunTool({"xdotool", "click", "--repeat", "2", "--delay", "40", "1"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return Codes().size() >= 4; }));
    EXPECT_EQ(recorder.events.back().code, PVM::ePVMMouseUp);
    int most = 0;
    for (const SeenEvent& e : recorder.events)
        most = std::max(most, e.clickCount);
    EXPECT_EQ(most, 2);

    // The wheel: one notch up is one step.
    recorder.events.clear();
    // Button 4 is one wheel notch up in X11; the view reports a delta of 1 at the pointer's
    // position in the view.
    ASSERT_EQ(RunTool({"xdotool", "click", "4"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return Event(PVM::ePVMWheel) != nullptr; }));
    EXPECT_EQ(Event(PVM::ePVMWheel)->wheelDelta, 1);
    EXPECT_EQ(Event(PVM::ePVMWheel)->x, 50.0f);
}

TEST_F(DisplayedViews, TheFloatingWindowIsToldOfResizingMovingAndClosingFromTheDesktop) {
    // The X11 window id as a decimal string, the form xdotool and the peer tool take.
    const std::string xid = std::to_string(NativeWindowOf(floating));
    // --sync makes xdotool wait for the resize; a 112 call must then carry 300 in values[2] and
    // 400 in values[3].
    ASSERT_EQ(RunTool({"xdotool", "windowsize", "--sync", xid, "400", "300"}), 0);
    ASSERT_TRUE(PumpUntil([&] {
        for (const WindowCall& c : gWindowCalls)
            if (c.selector == 112 && c.values[2] == 300 && c.values[3] == 400)
                return true;
        return false;
    }));
    ASSERT_EQ(RunTool({"xdotool", "windowmove", "--sync", xid, "240", "160"}), 0);
    ASSERT_TRUE(PumpUntil([&] {
        for (const WindowCall& c : gWindowCalls)
            if (c.selector == 101 && c.values[0] == 240 && c.values[1] == 160)
                return true;
        return false;
    }));
    // The view sits at 0,0 in its window, so its screen rect must follow the window to 240,160.
    Rect r{};
    GetWindowRect(view->window, &r);
    EXPECT_EQ(r.left, 240) << "the view moved with its window";
    EXPECT_EQ(r.top, 160);
    // The peer tool asks the window to close from outside; a call with selector 95 must follow.
    ASSERT_EQ(RunTool({KV_X11_PEER, "close", xid}), 0);
    EXPECT_TRUE(PumpUntil([&] {
        for (const WindowCall& c : gWindowCalls)
            if (c.selector == 95)
                return true;
        return false;
    }));
}

TEST_F(DisplayedViews, FilesDroppedFromAnotherProgramArriveAsDragOverAndDropWithTheirList) {
    // The view must be a registered drop target before the peer can drop on it.
    ASSERT_EQ(PVM::RegisterViewDropTarget(view), kSOk);
    const std::filesystem::path folder = root.path() / "dropped files";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "Kick drum.wav";
    std::ofstream(file) << "RIFF";
    // Only spaces are escaped, so the name Kick drum.wav appears in the URI as Kick%20drum.wav.
    std::string uri = "file://";
    for (char c : file.string())
        uri += c == ' ' ? std::string("%20") : std::string(1, c);
    // The drop reaches the view as a Windows path: Z: in front and every slash a backslash, so
    // /tmp/a.wav would be Z:\tmp\a.wav.
    std::string windowsPath = "Z:" + file.string();
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');

    // The source waits for our answers, which the message loop gives: run it aside.
    auto source = std::async(std::launch::async, [&] {
        // RunTool blocks until the peer exits, and the peer waits for answers that only this
        // thread's message pumping gives, so it runs on another thread while PumpUntil pumps here
        // for up to 15000 ms.
        return RunTool({KV_X11_PEER, "drop", "200", "150", "text/uri-list", uri + "\r\n"});
    });
    ASSERT_TRUE(PumpUntil([&] { return source.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000));
    EXPECT_EQ(source.get(), 0) << "the view accepted the drop";
    const std::vector<int32_t> expected{PVM::ePVMDragOver, PVM::ePVMDrop};
    EXPECT_EQ(Codes(), expected);
    const SeenEvent* drop = Event(PVM::ePVMDrop);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->payload, DropListOf({windowsPath}));
    // The drop at screen 200,150 is 100,70 in the view at 100,80.
    EXPECT_EQ(drop->x, 100.0f);
    EXPECT_EQ(drop->y, 70.0f);

    // Refused when the view does not take it.
    recorder.events.clear();
    // With acceptDrag 0 the recorder refuses, so the peer must exit with 1 and no drop event may
    // come.
    recorder.acceptDrag = 0;
    auto refused = std::async(std::launch::async, [&] {
        return RunTool({KV_X11_PEER, "drop", "200", "150", "text/uri-list", uri + "\r\n"});
    });
    ASSERT_TRUE(PumpUntil([&] { return refused.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000));
    EXPECT_EQ(refused.get(), 1);
    EXPECT_EQ(Event(PVM::ePVMDrop), nullptr);
    PVM::RevokeViewDropTarget(view);
}

TEST_F(DisplayedViews, WhatTheOpenGLViewDrawsIsWhatTheScreenShows) {
    // Draws with the view's own GL context: all red, then a scissored clear paints the 160 by 120
    // quarter at GL's origin, the bottom left, blue.
    DeviceContext dc = GetDC(view->window);
    GLRenderingContext rc = wglCreateContext(dc);
    ASSERT_NE(rc, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, rc));
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);  // red
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 160, 120);  // the lower left quarter blue
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_TRUE(SwapBuffers(dc));
    std::vector<uint8_t> frame;
    int fw = 0, fh = 0;
    // The frame the view published after the swap, four bytes a pixel, is compared with the
    // server's screenshot, three bytes a pixel.
    ASSERT_TRUE(ReadWindowFrame(view->window, frame, fw, fh));
    ASSERT_EQ(fw, 320);
    ASSERT_EQ(fh, 240);

    std::vector<uint8_t> shot;
    int sw = 0, sh = 0;
    // Packs one screenshot pixel's three bytes into 0xRRGGBB.
    auto pixel = [&](int x, int y) {
        const uint8_t* p = &shot[(static_cast<size_t>(y) * sw + x) * 3];
        return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    };
    // Polls until the screenshot has the full size and a red top left, since the server may still
    // show an older frame.
    ASSERT_TRUE(PumpUntil([&] {
        return Screenshot(NativeWindowOf(view->window), shot, sw, sh) && sw == 320 && sh == 240 &&
               pixel(10, 10) == 0xFF0000u;
    }));
    EXPECT_EQ(pixel(10, 10), 0xFF0000u);    // top left: red
    EXPECT_EQ(pixel(10, 230), 0x0000FFu);   // bottom left: blue
    EXPECT_EQ(pixel(310, 230), 0xFF0000u);  // bottom right: red
    // The screen and the published frame agree pixel by pixel.
    size_t differing = 0;
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            // Only the first three of each frame pixel's four bytes are compared, in the
            // screenshot's order.
            const uint8_t* f = &frame[(static_cast<size_t>(y) * fw + x) * 4];
            if (pixel(x, y) != ((uint32_t{f[0]} << 16) | (uint32_t{f[1]} << 8) | f[2]))
                ++differing;
        }
    EXPECT_EQ(differing, 0u);
    // Releases the context before deleting it, then gives the DC back.
    wglMakeCurrent(0, nullptr);
    wglDeleteContext(rc);
    ReleaseDC(view->window, dc);
}

}  // namespace
