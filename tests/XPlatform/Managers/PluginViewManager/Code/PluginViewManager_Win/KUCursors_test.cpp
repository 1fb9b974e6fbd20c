// Tests of the view manager's cursor functions: the hidden state shared through the
// inner-process dictionary, positions and the standard cursors.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KUCursors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/Utils/KCInnerProcessDictionaryClient.h"
#include "platform/Modules.h"
#include "platform/Cursors.h"
#include "tests/support/ModulesSupport.h"

namespace {

namespace PVM = KV_NAMESPACE::PluginViewManager;
namespace RM = KV_NAMESPACE::RM;
using KV_NAMESPACE::Utils::KCInnerProcessDictionaryClient;

// Each test starts and ends with the platform's cursor state reset, so the display counter begins
// at 0 and no hidden flag or suppression from one test reaches the next.
class Cursor : public ::testing::Test {
protected:
    void SetUp() override { kvplat::TestResetCursors(); }
    void TearDown() override { kvplat::TestResetCursors(); }
    // The display counter, read without changing it.
    int Counter() {
        // Raising the counter by one and lowering it again leaves it where it was, and the second
        // call returns the value after lowering, which is the value before both calls.
        kvplat::ShowCursor(true);
        return kvplat::ShowCursor(false);
    }
};

TEST_F(Cursor, HidingTwiceAndShowingOnceShowsTheCursorAgain) {
    kvtest::ModulesRoot root;
    root.InstallDictionary();
    // Before any hide the shared flag reads false, so UnhideCursor has nothing to undo and returns
    // 0 without raising the counter.
    EXPECT_FALSE(PVM::IsCursorHidden());
    EXPECT_EQ(PVM::UnhideCursor(), 0);  // nothing hidden: the counter stays
    EXPECT_EQ(Counter(), 0);
    kvplat::ShowCursor(true);  // a counter above zero takes more than one step to hide
    // HideCursor lowers the counter until it is below zero. From 1 that takes two steps, to 0 and
    // then to -1, and only then is the hidden flag recorded.
    EXPECT_EQ(PVM::HideCursor(), 0);
    EXPECT_EQ(Counter(), -1);
    EXPECT_TRUE(PVM::IsCursorHidden());
    EXPECT_EQ(PVM::HideCursor(), 0);
    EXPECT_EQ(Counter(), -1);  // the second hide changed nothing
    // UnhideCursor raises the counter once, from -1 to 0, and clears the flag.
    EXPECT_EQ(PVM::UnhideCursor(), 0);
    EXPECT_EQ(Counter(), 0);
    EXPECT_FALSE(PVM::IsCursorHidden());
    // A counter back at 0 is what the platform reports as the cursor showing again.
    kvplat::CursorInfo info;
    kvplat::GetCursorInfo(&info);
    EXPECT_EQ(info.flags, kvplat::kCursorShowing);
}

TEST_F(Cursor, TheHiddenStateIsSharedThroughTheDictionary) {
    kvtest::ModulesRoot root;
    root.InstallDictionary();
    PVM::HideCursor();
    // Another module of the process sees the flag and may show the cursor again.
    KCInnerProcessDictionaryClient other;
    ASSERT_TRUE(other.IsValid());
    bool hidden = false;
    // The flag lives under the key "HiddenCursorState", so any dictionary client in the process
    // reads the value the view manager wrote.
    other.GetBoolValue("HiddenCursorState", hidden, false);
    EXPECT_TRUE(hidden);
    // Clearing the flag from outside makes the view manager treat the cursor as shown, although
    // the counter is still -1.
    other.SetBoolValue("HiddenCursorState", false);
    EXPECT_FALSE(PVM::IsCursorHidden());
    EXPECT_EQ(PVM::HideCursor(), 0);  // hides again: the counter goes one lower
    EXPECT_EQ(Counter(), -2);
}

TEST_F(Cursor, WithoutTheDictionaryEveryHideHidesAndShowingDoesNothing) {
    kvtest::ModulesRoot root;  // no dictionary installed
    // Without a dictionary there is no shared flag. Each HideCursor lowers the counter,
    // IsCursorHidden stays false, and UnhideCursor has no flag to clear, so it leaves the counter
    // at -2.
    PVM::HideCursor();
    PVM::HideCursor();
    EXPECT_EQ(Counter(), -2);
    EXPECT_FALSE(PVM::IsCursorHidden());
    PVM::UnhideCursor();
    EXPECT_EQ(Counter(), -2);
}

TEST_F(Cursor, PositionsSuppressionAndStandardCursors) {
    const float to[2] = {-1200.7f, 300.2f};
    // Positions are kept as whole pixels with the fraction cut toward zero: -1200.7 comes back as
    // -1200 and 300.2 as 300.
    EXPECT_EQ(PVM::SetCursorPosition(to), 0);
    float at[2];
    EXPECT_EQ(PVM::GetCursorPosition(at), 0);
    EXPECT_EQ(at[0], -1200.0f);
    EXPECT_EQ(at[1], 300.0f);
    EXPECT_FALSE(PVM::IsCursorSuppressed());
    // Suppression is a platform state that the view manager only reads, so the test switches it
    // directly.
    kvplat::TestSuppressCursor(true);
    EXPECT_TRUE(PVM::IsCursorSuppressed());

    struct Case {
        int (*set)();
        const char* kind;
    } cases[] = {{&PVM::SetResizeHorizontalCursor, "system:32644"}, {&PVM::SetResizeDiagonalCursor, "system:32642"},
                 {&PVM::SetResizeVerticalCursor, "system:32645"}, {&PVM::SetArrowCursor, "system:32512"},
                 {&PVM::SetDefaultCursor, "system:32512"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Setting two other cursors first puts a known cursor in place before each setter runs.
        // SetArrowCursor and SetDefaultCursor both end at the same system cursor.
        PVM::SetResizeVerticalCursor();
        PVM::SetResizeHorizontalCursor();
        EXPECT_EQ(c.set(), 0);
        EXPECT_EQ(kvplat::TestDescribeCursor(PVM::GetCurrentCursor()), c.kind);
    }
    PVM::HCURSOR current = PVM::GetCurrentCursor();
    // A null handle is accepted with 0, but it leaves the current cursor in place.
    EXPECT_EQ(PVM::SetCursorHandle(nullptr), 0);
    EXPECT_EQ(PVM::GetCurrentCursor(), current);
    // After SetUp the counter is 0, so hiding once gives -1 and showing once gives 0 back.
    EXPECT_EQ(PVM::ShowCursorCount(false), -1);
    EXPECT_EQ(PVM::ShowCursorCount(true), 0);
}

TEST_F(Cursor, CursorsFromAModulesResourcesAndFromABundlesFiles) {
    ASSERT_EQ(RM::InitResourceManager(0x1F20, "tests"), 0);
    kvplat::ModuleHandle module =
        kvplat::LoadModuleAtHostPath((kvtest::TestModulesDir() + "/CursorModule.dll").c_str());
    ASSERT_NE(module, nullptr);
    RM::KTResContainerRef c = nullptr;
    ASSERT_EQ(RM::OpenResContainerFromModule(reinterpret_cast<RM::HINSTANCE>(module), &c, 2), 0);
    // Resource 100 of the test module is an animated cursor of three frames. Resource 99 is
    // absent, so loading it yields null.
    PVM::HCURSOR busy = PVM::LoadAnimatedCursorFromResource(c, 100);
    EXPECT_EQ(kvplat::TestDescribeCursor(busy), "animated:3");
    EXPECT_EQ(PVM::LoadAnimatedCursorFromResource(c, 99), nullptr);
    PVM::HCURSOR arrow = PVM::LoadCursorFromResource(c, 101);
    EXPECT_EQ(kvplat::TestDescribeCursor(arrow), "cursor");
    // The plain and animated loaders do not stand in for each other: resource 100 loaded as a
    // plain cursor gives null.
    EXPECT_EQ(PVM::LoadCursorFromResource(c, 100), nullptr);
    EXPECT_EQ(PVM::SetCursorHandle(busy), 0);
    EXPECT_EQ(PVM::GetCurrentCursor(), busy);
    // After destruction the handle no longer describes as any cursor.
    EXPECT_EQ(PVM::DestroyCursorHandle(busy), 0);
    EXPECT_EQ(kvplat::TestDescribeCursor(busy), "");
    PVM::DestroyCursorHandle(arrow);
    RM::CloseResContainer(&c);

    // A bundle keeps its cursors as files of the resource type "Crsr".
    kvtest::ScopedSystemRoot root;
    const auto bundle = root.DriveC() / "Cursors.bundle";
    std::filesystem::create_directories(bundle / "Contents" / "Resources" / "Crsr");
    std::filesystem::copy_file(KV_CURSOR_FIXTURES "/arrow.cur", bundle / "Contents" / "Resources" / "Crsr" / "7.cur");
    // extensions.txt maps the type Crsr to the .cur extension, which is how the file 7.cur is
    // found as resource 7 of that type.
    std::ofstream(bundle / "Contents" / "Resources" / "extensions.txt") << "Crsr .cur\n";
    RM::KTResContainerRef b = nullptr;
    ASSERT_EQ(RM::OpenResContainer(KV_NAMESPACE::FM::KCStPath("C:\\Cursors.bundle", true), 0, &b, 0), 0);
    PVM::HCURSOR fromFile = PVM::LoadCursorFromResourceFile(b, 7);
    EXPECT_EQ(kvplat::TestDescribeCursor(fromFile), "cursor");
    EXPECT_EQ(PVM::LoadCursorFromResourceFile(b, 8), nullptr);
    EXPECT_EQ(PVM::LoadCursorFromResource(b, 7), nullptr);  // a bundle has no module
    PVM::DestroyCursorHandle(fromFile);
    RM::CloseResContainer(&b);
    RM::TerminateResourceManager();
    // A null container gives null, even after the resource manager has been terminated.
    EXPECT_EQ(PVM::LoadCursorFromResourceFile(nullptr, 7), nullptr);
}

}  // namespace
