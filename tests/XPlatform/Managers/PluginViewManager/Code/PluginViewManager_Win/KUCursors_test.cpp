// Tests of the view manager's cursor functions: the hidden state shared through the
// inner-process dictionary, positions and the standard cursors.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KUCursors.h"

#include <gtest/gtest.h>

#include "foundation/Utils/KCInnerProcessDictionaryClient.h"
#include "platform/Cursors.h"
#include "tests/support/ModulesSupport.h"

namespace {

namespace PVM = KV_NAMESPACE::PluginViewManager;
using KV_NAMESPACE::Utils::KCInnerProcessDictionaryClient;

class Cursor : public ::testing::Test {
protected:
    void SetUp() override { kvplat::TestResetCursors(); }
    void TearDown() override { kvplat::TestResetCursors(); }
    // The display counter, read without changing it.
    int Counter() {
        kvplat::ShowCursor(true);
        return kvplat::ShowCursor(false);
    }
};

TEST_F(Cursor, HidingTwiceAndShowingOnceShowsTheCursorAgain) {
    kvtest::ModulesRoot root;
    root.InstallDictionary();
    EXPECT_FALSE(PVM::IsCursorHidden());
    EXPECT_EQ(PVM::UnhideCursor(), 0);  // nothing hidden: the counter stays
    EXPECT_EQ(Counter(), 0);
    kvplat::ShowCursor(true);  // a counter above zero takes more than one step to hide
    EXPECT_EQ(PVM::HideCursor(), 0);
    EXPECT_EQ(Counter(), -1);
    EXPECT_TRUE(PVM::IsCursorHidden());
    EXPECT_EQ(PVM::HideCursor(), 0);
    EXPECT_EQ(Counter(), -1);  // the second hide changed nothing
    EXPECT_EQ(PVM::UnhideCursor(), 0);
    EXPECT_EQ(Counter(), 0);
    EXPECT_FALSE(PVM::IsCursorHidden());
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
    other.GetBoolValue("HiddenCursorState", hidden, false);
    EXPECT_TRUE(hidden);
    other.SetBoolValue("HiddenCursorState", false);
    EXPECT_FALSE(PVM::IsCursorHidden());
    EXPECT_EQ(PVM::HideCursor(), 0);  // hides again: the counter goes one lower
    EXPECT_EQ(Counter(), -2);
}

TEST_F(Cursor, WithoutTheDictionaryEveryHideHidesAndShowingDoesNothing) {
    kvtest::ModulesRoot root;  // no dictionary installed
    PVM::HideCursor();
    PVM::HideCursor();
    EXPECT_EQ(Counter(), -2);
    EXPECT_FALSE(PVM::IsCursorHidden());
    PVM::UnhideCursor();
    EXPECT_EQ(Counter(), -2);
}

TEST_F(Cursor, PositionsSuppressionAndStandardCursors) {
    const float to[2] = {-1200.7f, 300.2f};
    EXPECT_EQ(PVM::SetCursorPosition(to), 0);
    float at[2];
    EXPECT_EQ(PVM::GetCursorPosition(at), 0);
    EXPECT_EQ(at[0], -1200.0f);
    EXPECT_EQ(at[1], 300.0f);
    EXPECT_FALSE(PVM::IsCursorSuppressed());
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
        PVM::SetResizeVerticalCursor();
        PVM::SetResizeHorizontalCursor();
        EXPECT_EQ(c.set(), 0);
        EXPECT_EQ(kvplat::TestDescribeCursor(PVM::GetCurrentCursor()), c.kind);
    }
    PVM::HCURSOR current = PVM::GetCurrentCursor();
    EXPECT_EQ(PVM::SetCursorHandle(nullptr), 0);
    EXPECT_EQ(PVM::GetCurrentCursor(), current);
    EXPECT_EQ(PVM::ShowCursorCount(false), -1);
    EXPECT_EQ(PVM::ShowCursorCount(true), 0);
}

TEST_F(Cursor, LoadingFromAContainerNeedsOne) {
    EXPECT_EQ(PVM::LoadAnimatedCursorFromResource(nullptr, 100), nullptr);
    EXPECT_EQ(PVM::LoadCursorFromResource(nullptr, 100), nullptr);
    EXPECT_EQ(PVM::LoadCursorFromResourceFile(nullptr, 100), nullptr);
}

}  // namespace
