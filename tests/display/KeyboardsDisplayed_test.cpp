// The desktop's own on-screen keyboard (onboard or florence) started for a view on an
// X11 display (Xvfb) and closed again; skipped when neither is installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCKeyboards.h"
#include "tests/XPlatform/Managers/PluginViewManager/ViewTestSupport.h"
#include "tests/display/XvfbDisplay.h"

namespace kvtest {
namespace {

bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && std::filesystem::exists(std::filesystem::path(folder) / name))
            return true;
    return false;
}

class DisplayedKeyboards : public ViewManagerTest {
protected:
    void SetUp() override {
        KV_REQUIRE_DISPLAY();
        if (!OnPath("onboard") && !OnPath("florence"))
            GTEST_SKIP() << "no on-screen keyboard program is installed (onboard or florence)";
        ViewManagerTest::SetUp();
    }
};

TEST_F(DisplayedKeyboards, TheDesktopsKeyboardStartsAndCloses) {
    // The system root is a fresh one: the registry names no keyboard, so the desktop's is used.
    const PVM::KTPoint position(10, 10);
    const KV_NAMESPACE::KCPoint2D<short> size(600, 200);
    EXPECT_EQ(PVM::ShowOnScreenKeyboard(&position, &size), 0);
    EXPECT_EQ(PVM::CloseOnScreenKeyboard(), 0);
}

}  // namespace
}  // namespace kvtest
