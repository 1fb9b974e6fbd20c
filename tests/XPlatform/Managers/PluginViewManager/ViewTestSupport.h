// tests/XPlatform/Managers/PluginViewManager/ViewTestSupport.h: a started view manager
// over a fresh window system, and an event callback that records what views are told.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XPlatform/Managers/PluginViewManager/Code/PVMCodes.h"
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h"
#include "platform/Cursors.h"
#include "platform/Input.h"
#include "platform/Modules.h"
#include "platform/Touch.h"
#include "platform/Windows.h"
#include "shell/api/PluginTouchPoint.h"
#include "tests/support/TestSupport.h"

namespace kvtest {

namespace PVM = KV_NAMESPACE::PluginViewManager;

/// One event as the callback saw it.
struct SeenEvent {
    int32_t code = -1;
    float x = 0, y = 0;
    int32_t clickCount = 0;
    uint8_t left = 0, right = 0;
    int32_t keyCode = 0;
    uint8_t character = 0;
    int32_t wheelDelta = 0, wheelAxis = 0;
    uint8_t shift = 0;
    int16_t commandId = 0;
    double factor = 0;  // the DPI event's
    std::vector<KV_NAMESPACE::PluginTouchPoint> touches;
    std::string payload;  // the drop list of a drop
    short rect[4] = {};
};

/// Recorder: the user data given to views' callbacks.
struct Recorder {
    std::vector<SeenEvent> events;
    intptr_t answer = 1;           // what the callback returns
    bool requestRelease = false;   // set the release request in mouse-down events
    uint8_t acceptDrag = 1;        // written into drag-over reply blocks
    static intptr_t Callback(void* user, int32_t code, void* data, void* context);
};

/// DropListOf: the drop list a view is given for the items (their count in one byte,
/// each as its 32-bit length and bytes, then a zero byte); empty for no items.
std::string DropListOf(const std::vector<std::string>& items);

/// ViewManagerTest: a temporary system root, a clean window system and input state, the
/// view manager started on the test program's module, and stopped afterwards.
class ViewManagerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// A view with the recorder as its callback's context.
    PVM::KCNativeView* MakeView(PVM::HWND parent = nullptr, int flags = 0, int16_t x = 0, int16_t y = 0,
                                int16_t w = 200, int16_t h = 100, bool passThrough = false);
    /// A plain top-level or child window of a class of the test's own.
    PVM::HWND MakePlainWindow(PVM::HWND parent, int x, int y, int w, int h);
    /// Handles every message waiting for the calling thread.
    void Pump();

    ScopedSystemRoot root;  // nothing is read from or written to the real system
    Recorder recorder;
    std::vector<PVM::KCNativeView*> views;
};

}  // namespace kvtest
