// The OpenGL master: the master context and its sharing through the dictionary, context
// life cycle and threads, projection, capability probes, and frames read back.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h"
#include "foundation/KTErrCodes.h"
#include "foundation/Utils/KCInnerProcessDictionaryClient.h"
#include "platform/GL.h"
#include "platform/Modules.h"
#include "platform/Windows.h"
#include "shell/graphics/KCOpenGLMaster.h"
#include "tests/support/ModulesSupport.h"

namespace {

namespace PVM = KV_NAMESPACE::PluginViewManager;
using KV_NAMESPACE::KCGLContext;
using KV_NAMESPACE::kvOGL::Config::KCOpenGLMaster;

// Each test runs with and without the process dictionary, so a test may compare its results with
// GetParam().
class OpenGLMasterTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // Without an EGL display, the test is skipped before anything is set up.
        if (!kvplat::IsGLAvailable()) GTEST_SKIP() << "no EGL display";
        if (GetParam()) root.InstallDictionary();
        kvplat::TestResetWindowSystem();
        ASSERT_EQ(PVM::Initialize(kvplat::GetExecutableModule()), 0);
        // The master is made before any context, since CreateContext returns eUninitalized when
        // there is no master.
        ASSERT_EQ(KCOpenGLMaster::CreateMaster(0x1F20), 0);
    }
    void TearDown() override {
        // No context is left current while the contexts are deleted; views, then the master, then
        // the view manager go after them, the reverse of SetUp's order.
        KCOpenGLMaster::MakeCurrent(nullptr);
        // Deleting happens on the test's own thread; deleting on another thread fails with
        // eGMWrongThread.
        for (auto* c : contexts) KCOpenGLMaster::DeleteContext(c);
        for (auto* v : views) PVM::DestroyView(v);
        KCOpenGLMaster::DestroyMaster();
        PVM::Terminate();
    }
    PVM::KCNativeView* MakeView(int16_t w, int16_t h) {
        PVM::KCViewCreationOptions options;
        options.width = w;
        options.height = h;
        PVM::KCNativeView* view = nullptr;
        // EXPECT and not ASSERT, so a failed creation records a null view and the test goes on.
        EXPECT_EQ(PVM::CreateOpenGLView(&options, &view), 0);
        views.push_back(view);
        return view;
    }
    KCGLContext* MakeContext(bool share, PVM::KCNativeView* view = nullptr) {
        KCGLContext* context = nullptr;
        // share = true creates a context that sees the master context's objects; on failure
        // nothing is recorded for TearDown.
        EXPECT_EQ(KCOpenGLMaster::CreateContext(&context, share), 0);
        if (!context) return nullptr;
        contexts.push_back(context);
        if (view) {
            EXPECT_EQ(KCOpenGLMaster::AttachContextToView(context, view), 0);
        }
        return context;
    }
    // A 1 x 1 texture made in the master context.
    GLuint MasterTexture() {
        KCGLContext* master = KCOpenGLMaster::GetMasterContext();
        EXPECT_NE(master, nullptr);
        // The texture has to be made while the master context is current, so that it belongs to
        // the master's shared objects.
        EXPECT_EQ(KCOpenGLMaster::MakeCurrent(master), 0);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        const uint8_t pixel[4] = {1, 2, 3, 4};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        // glFinish completes the upload before any other context checks for the texture.
        glFinish();
        return texture;
    }

    kvtest::ModulesRoot root;
    std::vector<PVM::KCNativeView*> views;
    std::vector<KCGLContext*> contexts;
};

// The parameter names the two instances, "WithDictionary" and "WithoutDictionary".
INSTANTIATE_TEST_SUITE_P(Dictionary, OpenGLMasterTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithDictionary" : "WithoutDictionary"; });

TEST_P(OpenGLMasterTest, ViewContextsShareTheMasterContextsTextures) {
    // Contexts a and b were created with sharing and see the master's texture; alone was not and
    // does not.
    const GLuint texture = MasterTexture();
    ASSERT_NE(texture, 0u);
    KCGLContext* a = MakeContext(true, MakeView(20, 10));
    KCGLContext* b = MakeContext(true, MakeView(30, 30));
    KCGLContext* alone = MakeContext(false, MakeView(5, 5));
    struct Case {
        KCGLContext* context;
        bool sees;
    } cases[] = {{a, true}, {b, true}, {alone, false}};
    for (const auto& c : cases) {
        ASSERT_EQ(KCOpenGLMaster::MakeCurrent(c.context), 0);
        bool current = false;
        // IsContextCurrent returns a status and reports through its bool argument.
        ASSERT_EQ(KCOpenGLMaster::IsContextCurrent(c.context, current), 0);
        EXPECT_TRUE(current);
        EXPECT_EQ(glIsTexture(texture) == GL_TRUE, c.sees);
    }
    // A context made fresh is bound to no view.
    KCGLContext* fresh = MakeContext(true);
    // A context with no view has a null window and a zero device context.
    EXPECT_EQ(fresh->window, nullptr);
    EXPECT_EQ(fresh->deviceContext, 0u);
}

TEST_P(OpenGLMasterTest, MasterContextIsTheDictionaryItemOfEveryModule) {
    KCGLContext* master = KCOpenGLMaster::GetMasterContext();
    ASSERT_NE(master, nullptr);
    // Another module of the process asks the dictionary for the same item.
    KV_NAMESPACE::Utils::KCInnerProcessDictionaryClient other(nullptr, nullptr, 0);
    int64_t value = 0;
    // The item's value holds the master context's pointer as a 64-bit integer.
    const int result = other.GetDictionaryItem("MasterContext", value);
    if (GetParam()) {
        ASSERT_EQ(result, 0);
        EXPECT_EQ(reinterpret_cast<KCGLContext*>(value), master);
        uint64_t users = 0;
        int64_t refcon = 0;
        ASSERT_EQ(other.GetDictionaryItemInfo("MasterContext", refcon, users), 0);
        // Once this client has fetched the item, it reports two users; DisposeDictionaryItem is
        // then called to balance this client's Get.
        EXPECT_EQ(users, 2u);
        EXPECT_EQ(other.DisposeDictionaryItem("MasterContext"), 0);
    } else {
        EXPECT_NE(result, 0);  // no dictionary: the master made its own context
    }
}

TEST_P(OpenGLMasterTest, SecondModuleSharesTheMasterContextThroughTheDictionary) {
    const GLuint texture = MasterTexture();
    // No context of this module is current while the second module starts and stops.
    KCOpenGLMaster::MakeCurrent(nullptr);
    kvplat::ModuleHandle module = kvplat::LoadModuleAtHostPath(KV_GL_MODULE_DIR "/GLSecondModule.dll");
    ASSERT_NE(module, nullptr);
    auto bind = [&](const char* name) { return kvplat::GetProcAddress(module, name); };
    auto start = reinterpret_cast<int (*)()>(bind("KvGL_Start"));
    auto masterContext = reinterpret_cast<void* (*)()>(bind("KvGL_MasterContext"));
    auto seesTexture = reinterpret_cast<int (*)(unsigned)>(bind("KvGL_SeesTexture"));
    auto stop = reinterpret_cast<int (*)()>(bind("KvGL_Stop"));
    // All four entry points must resolve before any of them is called.
    ASSERT_TRUE(start && masterContext && seesTexture && stop);
    ASSERT_EQ(start(), 0);
    // With the dictionary both modules hold the one master context, and the second
    // module's shared contexts see the first module's textures; without it, each module
    // has a master context of its own.
    EXPECT_EQ(masterContext() == KCOpenGLMaster::GetMasterContext(), GetParam());
    EXPECT_EQ(seesTexture(texture), GetParam() ? 1 : 0);
    EXPECT_EQ(stop(), 0);
    // The module is freed only after its stop call has returned.
    kvplat::FreeLibrary(module);
    // The first module's master context outlives the second module.
    ASSERT_EQ(KCOpenGLMaster::MakeCurrent(KCOpenGLMaster::GetMasterContext()), 0);
    EXPECT_TRUE(glIsTexture(texture));
}

TEST_P(OpenGLMasterTest, ContextIsDeletedOnlyOnItsCreatingThread) {
    KCGLContext* context = MakeContext(false, MakeView(8, 8));
    int result = 0;
    // The thread is joined before result is read; the context stays in contexts, so TearDown
    // deletes it on the right thread.
    std::thread([&] { result = KCOpenGLMaster::DeleteContext(context); }).join();
    EXPECT_EQ(result, eGMWrongThread);
    // Still alive: it can be made current and draws.
    ASSERT_EQ(KCOpenGLMaster::MakeCurrent(context), 0);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Passing a null context deletes nothing and returns 0.
    EXPECT_EQ(KCOpenGLMaster::DeleteContext(nullptr), 0);
}

TEST_P(OpenGLMasterTest, SwappedFrameIsReadBackTopRowFirst) {
    PVM::KCNativeView* view = MakeView(20, 10);
    KCGLContext* context = MakeContext(true, view);
    // This variant also turns on blending, as the check after it shows.
    ASSERT_EQ(KCOpenGLMaster::MakeCurrentWithBlending(context), 0);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    KCOpenGLMaster::SetProjection(20, 10, 20, 10, 0, 0);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4ub(0, 0, 255, 255);
    // With y pointing down, rows 0–2 turn blue and the rest stays red.
    glRecti(0, 0, 20, 3);  // the top three rows, y pointing down
    ASSERT_EQ(KCOpenGLMaster::SwapBuffers(context), 0);
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    // ReadWindowFrame returns the rows top first, so row 1 is blue and row 8 red, at index (y × 20
    // + x) × 4.
    ASSERT_TRUE(kvplat::ReadWindowFrame(context->window, rgba, w, h));
    ASSERT_EQ(w, 20);
    ASSERT_EQ(h, 10);
    auto px = [&](int x, int y) { return &rgba[(static_cast<size_t>(y) * 20 + x) * 4]; };
    EXPECT_EQ(px(5, 1)[2], 255);
    EXPECT_EQ(px(5, 1)[0], 0);
    EXPECT_EQ(px(5, 8)[0], 255);
    EXPECT_EQ(px(5, 8)[2], 0);
    EXPECT_EQ(KCOpenGLMaster::DetachContextFromView(context), 0);
    EXPECT_EQ(context->window, nullptr);
    // Once its window is gone, the frame goes with the next window drawn into.
    const PVM::HWND gone = views.back()->window;
    PVM::DestroyView(views.back());
    views.pop_back();
    ASSERT_EQ(KCOpenGLMaster::AttachContextToView(context, MakeView(4, 4)), 0);
    ASSERT_EQ(KCOpenGLMaster::MakeCurrent(context), 0);
    // Reading the destroyed window's handle fails.
    EXPECT_FALSE(kvplat::ReadWindowFrame(gone, rgba, w, h));
}

TEST_P(OpenGLMasterTest, ProjectionPutsTheOriginTopLeft) {
    ASSERT_EQ(KCOpenGLMaster::MakeCurrent(MakeContext(false, MakeView(4, 4))), 0);
    struct Case {
        double x, y;
    } cases[] = {{0, 0}, {10, -5}};
    for (const auto& c : cases) {
        KCOpenGLMaster::SetProjection(400, 300, 400, 300, c.x, c.y);
        // glOrtho(x, x + 400, 300 - y, -y, -1, 100), written out.
        const double l = c.x, r = c.x + 400, b = 300 - c.y, t = -c.y, n = -1, f = 100;
        const double expected[16] = {2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, -2 / (f - n), 0,
                                     -(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1};
        GLdouble m[16];
        glGetDoublev(GL_PROJECTION_MATRIX, m);
        // GL returns the matrix in column-major order, with the translation in elements 12 to 14.
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6) << i;
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], 400);
        EXPECT_EQ(viewport[3], 300);
    }
    EXPECT_EQ(KCOpenGLMaster::GetFlags() & 0x80, 0x80u);
}

TEST_P(OpenGLMasterTest, CapabilitiesAndWholeExtensionNames) {
    // With no context current, no extension is reported.
    EXPECT_FALSE(KCOpenGLMaster::HasGLExtension("GL_ARB_vertex_buffer_object"));  // nothing current
    ASSERT_EQ(KCOpenGLMaster::MakeCurrent(MakeContext(false)), 0);
    struct Case {
        const char* name;
        bool has;
    } cases[] = {{"GL_ARB_vertex_buffer_object", true},
                 {"GL_ARB_vertex_buffer", false},  // a prefix of a real name
                 {"ARB_vertex_buffer_object", false},
                 {"", false}};
    // Only a whole name matches: a prefix, a name without "GL_" and the empty string are all
    // rejected.
    for (const auto& c : cases) EXPECT_EQ(KCOpenGLMaster::HasGLExtension(c.name), c.has) << c.name;
    double version = 0;
    ASSERT_EQ(KCOpenGLMaster::GetGLVersion(version), 0);
    EXPECT_GE(version, 3.0);
    bool pot = true, vbo = false;
    // This context does not need power-of-two texture sizes and has vertex buffer objects.
    KCOpenGLMaster::NeedsPowerOfTwoTextures(pot);
    KCOpenGLMaster::HasVertexBufferObjects(vbo);
    EXPECT_FALSE(pot);
    EXPECT_TRUE(vbo);
    EXPECT_NE(KCOpenGLMaster::GetBlendColorProc(), nullptr);
    // InitGLEW loads the GL entry points, so glCreateShader is no longer null.
    EXPECT_EQ(KCOpenGLMaster::InitGLEW(), 0);
    EXPECT_NE(glCreateShader, nullptr);
}

TEST_P(OpenGLMasterTest, ErrorsOfAttachAndWithoutMaster) {
    KCGLContext* context = MakeContext(false);
    // A null view is rejected with −13010.
    EXPECT_EQ(KCOpenGLMaster::AttachContextToView(context, nullptr), -13010);
    KCOpenGLMaster::DestroyMaster();
    EXPECT_FALSE(KCOpenGLMaster::Exists());
    KCGLContext* none = nullptr;
    // Without a master, CreateContext fails and leaves its output null.
    EXPECT_EQ(KCOpenGLMaster::CreateContext(&none, true), eUninitalized);
    EXPECT_EQ(none, nullptr);
    // Contexts made before go with a new master's platform part.
    ASSERT_EQ(KCOpenGLMaster::CreateMaster(0), 0);
}

}  // namespace
