// The frame reader a host program finds by name: a top-level window by its text, the first
// frame among it and its descendants, the size asked first, and its errors.
#include "platform/GL.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/Paint.h"
#include "platform/Windows.h"

using namespace kvplat;

namespace {

class PlatformTopLevelFrame : public ::testing::Test {
protected:
    void SetUp() override {
        if (!IsGLAvailable()) GTEST_SKIP() << "no EGL display";
        TestResetWindowSystem();
        WindowClassInfo c;
        c.name = "KvFrameClass";
        c.proc = DefWindowProc;
        ASSERT_NE(RegisterClass(c), 0);
    }
    void TearDown() override { TestResetWindowSystem(); }

    /// Draws a frame into window: the whole of it red, the top left pixel green.
    static void Draw(WindowHandle window) {
        DeviceContext dc = GetDC(window);
        GLRenderingContext rc = wglCreateContext(dc);
        ASSERT_NE(rc, nullptr);
        ASSERT_TRUE(wglMakeCurrent(dc, rc));
        glDisable(GL_SCISSOR_TEST);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 5, 1, 1);  // OpenGL rows run from the bottom: the top row of 6
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        ASSERT_TRUE(SwapBuffers(dc));
        wglMakeCurrent(0, nullptr);
        wglDeleteContext(rc);
        ReleaseDC(window, dc);
    }
};

TEST_F(PlatformTopLevelFrame, FindsTheFrameOfATopLevelWindowsDescendantByTheWindowsText) {
    WindowHandle top = CreateWindow(0, "KvFrameClass", "Snapshot me", kWsOverlappedWindow, 0, 0, 40, 30, nullptr,
                                    nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    WindowHandle other = CreateWindow(0, "KvFrameClass", "Other", kWsOverlappedWindow, 0, 0, 40, 30, nullptr,
                                      nullptr, nullptr);
    WindowHandle child = CreateWindow(0, "KvFrameClass", "", kWsChild, 0, 0, 8, 6, top, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    int32_t w = 0, h = 0;
    // No such window; no frame yet.
    EXPECT_EQ(kvplat_ReadTopLevelWindowFrame("Nobody", nullptr, 0, &w, &h), -2);
    EXPECT_EQ(kvplat_ReadTopLevelWindowFrame("Snapshot me", nullptr, 0, &w, &h), -3);
    // A window that is not top-level is never found by its text, even with a frame.
    ASSERT_NO_FATAL_FAILURE(Draw(other));
    ASSERT_TRUE(SetWindowText(child, "Other child"));
    EXPECT_EQ(kvplat_ReadTopLevelWindowFrame("Other child", nullptr, 0, &w, &h), -2);

    ASSERT_NO_FATAL_FAILURE(Draw(child));
    // The size first, then a buffer one byte short, then the frame.
    EXPECT_EQ(kvplat_ReadTopLevelWindowFrame("Snapshot me", nullptr, 0, &w, &h), -4);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 6);
    std::vector<uint8_t> rgba(8 * 6 * 4, 0xAB);
    EXPECT_EQ(kvplat_ReadTopLevelWindowFrame("Snapshot me", rgba.data(), rgba.size() - 1, &w, &h), -4);
    EXPECT_EQ(rgba[0], 0xAB);  // nothing written
    ASSERT_EQ(kvplat_ReadTopLevelWindowFrame("Snapshot me", rgba.data(), rgba.size(), &w, &h), 0);
    EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(rgba.end() - 4, rgba.end()), (std::vector<uint8_t>{255, 0, 0, 255}));

    EXPECT_EQ(kvplat_ReadTopLevelWindowFrame(nullptr, nullptr, 0, &w, &h), -1);
    EXPECT_EQ(kvplat_ReadTopLevelWindowFrame("Snapshot me", nullptr, 0, nullptr, &h), -1);
    EXPECT_EQ(kvplat_ReadTopLevelWindowFrame("Snapshot me", nullptr, 0, &w, nullptr), -1);
}

}  // namespace
