// tests/display/XvfbDisplay.h: the displayed mode's tests run on a private X server.
//
// The program's test environment starts `Xvfb` on a free display number (Xvfb picks it,
// -displayfd) before any test and points DISPLAY at it, so that the window system opens
// that display at its first window. Without Xvfb every test of the program is skipped.
// The server ends with the program (after the window system's connection is closed).
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Windows.h"

namespace kvtest {

/// HaveDisplay: the private X server runs and DISPLAY names it.
bool HaveDisplay();

/// Skips the test when there is no private X server.
#define KV_REQUIRE_DISPLAY() \
    if (!::kvtest::HaveDisplay()) GTEST_SKIP() << "Xvfb is not installed"

/// RunTool: runs a program (found on PATH) with the display's environment, waits for it
/// and returns its exit status (-1 when it could not run); its standard output goes to
/// *out when out is given.
int RunTool(const std::vector<std::string>& argv, std::string* out = nullptr);

/// Xdotool: runs xdotool with the arguments (as RunTool); whether it succeeded.
bool Xdotool(const std::vector<std::string>& args);

/// MovePointer: moves the pointer to a screen point with xdotool and waits until the
/// server has it there (by way of another point, since a move to where the pointer is
/// already would never be reported).
bool MovePointer(int x, int y);

/// PumpUntil: runs the calling thread's message loop until done() holds or the time is
/// up; whether done() held.
bool PumpUntil(const std::function<bool()>& done, int milliseconds = 5000);

/// PumpFor: runs the calling thread's message loop for a while.
void PumpFor(int milliseconds);

/// Geometry: an X11 window's position on the screen and size, as xwininfo (an
/// independent client) reports them.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
};
bool QueryGeometry(uintptr_t xid, Geometry& g);

/// ShownWindow: the visible window whose text is caption once the X server has it
/// viewable; null until then. AwaitShownWindow tries for five seconds.
kvplat::WindowHandle ShownWindow(const std::string& caption);
kvplat::WindowHandle AwaitShownWindow(const std::string& caption);

/// Screenshot: an X11 window's pixels as the X server holds them, read with xwd (an
/// independent client): RGB rows from the top.
bool Screenshot(uintptr_t xid, std::vector<uint8_t>& rgb, int& width, int& height);

}  // namespace kvtest
