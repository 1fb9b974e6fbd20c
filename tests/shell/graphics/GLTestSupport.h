// tests/shell/graphics/GLTestSupport.h: a current OpenGL context bound to a headless view
// of a given size, with its frames read back as RGBA rows from the top.
#pragma once
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h"
#include "platform/GL.h"
#include "platform/Modules.h"
#include "platform/Windows.h"
#include "shell/graphics/KCOpenGLMaster.h"
#include "tests/support/ModulesSupport.h"

namespace kvtest {

/// Frame: what a view showed after its buffers were swapped.
struct Frame {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    bool Is(int x, int y, uint8_t r, uint8_t g, uint8_t b, int tolerance = 2) const {
        const uint8_t* p = At(x, y);
        return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
    }
};

using GLMaster = KV_NAMESPACE::kvOGL::Config::KCOpenGLMaster;

/// OpenGLView: the window system reset, the view manager and the master started, one view of
/// width x height and a context current on it, with the projection of the view (y down).
/// Stops at the first fatal failure (callers check HasFatalFailure()); CloseGLView undoes
/// whatever was made.
inline void OpenGLView(int width, int height, KV_NAMESPACE::PluginViewManager::KCNativeView*& view,
                       KV_NAMESPACE::KCGLContext*& context) {
    kvplat::TestResetWindowSystem();
    ASSERT_EQ(KV_NAMESPACE::PluginViewManager::Initialize(kvplat::GetExecutableModule()), 0);
    ASSERT_EQ(GLMaster::CreateMaster(0x1F20), 0);
    KV_NAMESPACE::PluginViewManager::KCViewCreationOptions options;
    options.width = width;
    options.height = height;
    ASSERT_EQ(KV_NAMESPACE::PluginViewManager::CreateOpenGLView(&options, &view), 0);
    ASSERT_EQ(GLMaster::CreateContext(&context, true), 0);
    ASSERT_EQ(GLMaster::AttachContextToView(context, view), 0);
    ASSERT_EQ(GLMaster::MakeCurrentWithBlending(context), 0);
    ASSERT_EQ(GLMaster::InitGLEW(), 0);
    GLMaster::SetProjection(width, height, width, height, 0, 0);
}

inline void CloseGLView(KV_NAMESPACE::PluginViewManager::KCNativeView*& view, KV_NAMESPACE::KCGLContext*& context) {
    if (context) {
        GLMaster::MakeCurrent(nullptr);
        GLMaster::DetachContextFromView(context);
        GLMaster::DeleteContext(context);
        context = nullptr;
    }
    if (view) KV_NAMESPACE::PluginViewManager::DestroyView(view);
    view = nullptr;
    if (GLMaster::Exists()) GLMaster::DestroyMaster();
    KV_NAMESPACE::PluginViewManager::Terminate();
}

/// GLViewTest: the master, one view of kWidth x kHeight and a context current on it, with
/// the projection of the view (y down) and a white background.
class GLViewTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 64, kHeight = 48;

    void SetUp() override {
        if (!kvplat::IsGLAvailable()) GTEST_SKIP() << "no EGL display";
        OpenGLView(kWidth, kHeight, view, context);
        if (HasFatalFailure()) return;
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    void TearDown() override { CloseGLView(view, context); }
    Frame Swap() {
        Frame frame;
        EXPECT_EQ(Master::SwapBuffers(context), 0);
        EXPECT_TRUE(kvplat::ReadWindowFrame(context->window, frame.rgba, frame.width, frame.height));
        return frame;
    }

    using Master = KV_NAMESPACE::kvOGL::Config::KCOpenGLMaster;
    ModulesRoot root;
    KV_NAMESPACE::PluginViewManager::KCNativeView* view = nullptr;
    KV_NAMESPACE::KCGLContext* context = nullptr;
};

}  // namespace kvtest
