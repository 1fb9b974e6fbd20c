// A floating window of an example bundle's "Primary" GUI drawn through the instance proxy:
// the graphics object asks the plug-in for its view rectangle and draw instructions, and the frame read back shows the plug-in's
// background; the host hears the view's size under selector 52.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "examples/ExampleComponentType.h"
#include "foundation/KTErrCodes.h"
#include "platform/Drives.h"
#include "platform/Text.h"
#include "shell/binding/KCPluginInstanceProxy.h"
#include "shell/graphics/KCGraphicaInstanceProxy.h"
#include "shell/graphics/KCPluginGraphica.h"
#include "shell/resources/KCResManager.h"
#include "tests/shell/graphics/GLTestSupport.h"

namespace {

using namespace KV_NAMESPACE;
namespace PVM = KV_NAMESPACE::PluginViewManager;
namespace fs = std::filesystem;

// The path is first put into the platform's UTF-16 form and then into UTF-8, which is the text
// KCStPath is built from.
FM::KCStPath HostPathOf(const fs::path& host) {
    std::u16string wide;
    kvplat::FromHostPath(host.string(), wide);
    std::string text;
    kvplat::Utf16ToUtf8(wide, text);
    return FM::KCStPath(text.c_str(), true);
}

// This collects each rectangle reported to the host under kHostSelectorViewSize, in the order the
// reports arrive.
struct Host {
    std::vector<KURect<short>> sizes;
};
// Selectors 100, 103 and 105 get 3 written through out. A view size is copied from a1 only when
// user is set. Any other selector answers -1.
int HostCallback(int32_t selector, void* user, intptr_t a1, intptr_t, intptr_t out) {
    if (selector == 100 || selector == 103 || selector == 105) {
        *reinterpret_cast<int32_t*>(out) = 3;
        return 0;
    }
    // The proxy's InitAlgToHardware passes a null user, so only the GUI's calls, made with &host,
    // record sizes.
    if (selector == kHostSelectorViewSize && user) {
        static_cast<Host*>(user)->sizes.push_back(*reinterpret_cast<const KURect<short>*>(a1));
        return 0;
    }
    return -1;
}

class GraphicaThroughProxy : public ::testing::TestWithParam<const char*> {
protected:
    // A machine without GL skips before anything is set up. The order runs dictionary, resource
    // manager, window system, view manager, and last the OpenGL master.
    void SetUp() override {
        if (!kvplat::IsGLAvailable()) GTEST_SKIP() << "no EGL display";
        root.InstallDictionary();
        ASSERT_EQ(RM::InitResourceManager(0, "tests"), 0);
        kvplat::TestResetWindowSystem();
        ASSERT_EQ(PVM::Initialize(kvplat::GetExecutableModule()), 0);
        ASSERT_EQ(kvOGL::Config::KCOpenGLMaster::CreateMaster(0x1F20), 0);
    }
    void TearDown() override {
        // TearDown also runs after a skip or a failed assertion in SetUp, so the master is
        // destroyed only if it exists. The three shutdowns undo SetUp's last three steps in
        // reverse order.
        if (kvOGL::Config::KCOpenGLMaster::Exists()) kvOGL::Config::KCOpenGLMaster::DestroyMaster();
        PVM::Terminate();
        RM::TerminateResourceManager();
    }
    kvtest::ModulesRoot root;
};

TEST_P(GraphicaThroughProxy, AFloatingWindowShowsThePluginsGUI) {
    const std::string bundle = GetParam();
    KCKorvelComponentInfo component;
    component.pluginFilePath = HostPathOf(fs::path(KV_EXAMPLE_PLUGINS_DIR) / (bundle + ".bundle"));
    component.componentType = KV_EXAMPLE_COMPONENT_TYPE;
    // Any bundle name but "NativeDemo" takes the Api3Demo subtype.
    component.componentSubType =
        bundle == "NativeDemo" ? KV_EXAMPLE_NATIVEDEMO_SUBTYPE : KV_EXAMPLE_API3DEMO_SUBTYPE;
    KCPluginInstanceProxy proxy(component);
    // Loading and creating are asserted because every later step needs an instance.
    ASSERT_EQ(proxy.LoadPlugin(), 0);
    ASSERT_EQ(proxy.CreateInstance(), 0);
    EXPECT_EQ(proxy.InitAlgToHardware(&HostCallback, nullptr, 0), 0);
    EXPECT_EQ(proxy.ChangeSampleRate(48000), 0);
    EXPECT_EQ(proxy.InitInstanceData(), 0);
    EXPECT_EQ(proxy.InitAlg(), 0);
    proxy.InitComplete();

    // The graphics object reaches the plug-in only through this wrapper around proxy.
    KCGraphicaInstanceProxy forGui(proxy);
    Host host;
    {
        // The inner block destroys the GUI before DeleteInstance removes the instance it drew
        // from.
        std::unique_ptr<KCPluginGraphicaGS> made(CreatePluginGraphica("Primary", 0));
        auto* gui = dynamic_cast<KCPluginGraphicaGSOpenGL*>(made.get());
        ASSERT_NE(gui, nullptr);
        ASSERT_EQ(gui->AttachToInstance(&forGui, &HostCallback, &host, !IsContextSharingDisabled()), 0);
        EXPECT_TRUE(gui->IsValid());
        gui->SetFrameRate(-1);
        gui->SetMetersFlag(true);
        PVM::KCFloatingWindowOptions options;
        options.width = 300;
        options.height = 120;
        options.title = "Primary";
        PVM::HWND window = nullptr;
        ASSERT_EQ(PVM::CreateFloatingWindow(&options, &window), 0);
        const int32_t position = 0;
        // The view's position is taken from an int32_t set to 0.
        ASSERT_EQ(gui->CreateViewInParent(window, &position, nullptr), 0);
        ASSERT_EQ(gui->ActivateView(), 0);
        EXPECT_EQ(gui->DrawFrame(), 0);  // the host hears the size
        // Only one size report may come from the first frame.
        ASSERT_EQ(host.sizes.size(), 1u);
        // The window's height 120 and width 300 appear as the third and fourth values.
        EXPECT_EQ(host.sizes[0], KURect<short>(0, 0, 120, 300));
        EXPECT_EQ(gui->DrawFrame(), 0);
        kvtest::Frame frame;
        // The window's pixels are read back after the second frame.
        ASSERT_TRUE(kvplat::ReadWindowFrame(gui->GetGLContext()->window, frame.rgba, frame.width, frame.height));
        ASSERT_EQ(frame.width, 300);
        ASSERT_EQ(frame.height, 120);
        EXPECT_TRUE(frame.Is(1, 1, 0x20, 0x28, 0x30, 4));  // the plug-in's background
        int line = 0;  // its frame line near x = 4, one pixel wide
        // The largest channel-2 value over columns 2 to 6 of row 60 is taken, so the line passes
        // wherever it falls among those five columns.
        for (int x = 2; x <= 6; ++x) line = std::max(line, static_cast<int>(frame.At(x, 60)[2]));
        EXPECT_GT(line, 0x80);
        EXPECT_TRUE(frame.Is(20, 48, 0x40, 0xC0, 0x70, 8));  // the first level bar
        // Teardown runs in reverse of the set-up: deactivate, destroy the view, detach, and then
        // destroy the window.
        EXPECT_EQ(gui->DeactivateView(), 0);
        EXPECT_EQ(gui->DestroyView(), 0);
        EXPECT_EQ(gui->DetachFromInstance(), 0);
        EXPECT_EQ(PVM::DestroyNativeWindow(window), 0);
    }
    EXPECT_EQ(proxy.DeleteInstance(), 0);
}

// The instance proxy asks a GUI's view rectangle over API3 only, so of the two examples only
// Api3Demo can show a GUI through it.
INSTANTIATE_TEST_SUITE_P(Examples, GraphicaThroughProxy, ::testing::Values("Api3Demo"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
