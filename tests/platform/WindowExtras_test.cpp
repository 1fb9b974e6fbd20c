// Tests of window properties, subclassing, placement, ancestry, DPI contexts and sends
// with a time limit.
#include "platform/WindowExtras.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/Errors.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kvplat;

std::vector<std::string> gTrace;

LResult BaseProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
    if (m == kWmUser) {
        gTrace.push_back("base");
        return 7;
    }
    return DefWindowProc(w, m, wp, lp);
}

LResult SubA(WindowHandle w, uint32_t m, WParam wp, LParam lp, uintptr_t id, uintptr_t ref) {
    if (m == kWmUser)
        gTrace.push_back("A" + std::to_string(id) + ":" + std::to_string(ref));
    return DefSubclassProc(w, m, wp, lp) + (m == kWmUser ? 10 : 0);
}

LResult SubB(WindowHandle w, uint32_t m, WParam wp, LParam lp, uintptr_t, uintptr_t) {
    if (m == kWmUser)
        gTrace.push_back("B");
    return DefSubclassProc(w, m, wp, lp) + (m == kWmUser ? 100 : 0);
}

class WindowExtras : public ::testing::Test {
protected:
    void SetUp() override {
        TestResetWindowSystem();
        gTrace.clear();
        WindowClassInfo info;
        info.proc = &BaseProc;
        info.name = "ExtrasTest";
        ASSERT_NE(RegisterClass(info), 0);
    }
    void TearDown() override { TestResetWindowSystem(); }
    WindowHandle Make(WindowHandle parent = nullptr, uint32_t style = 0, int x = 0, int y = 0, int w = 100,
                      int h = 50) {
        return CreateWindow(0, "ExtrasTest", "", style, x, y, w, h, parent, nullptr, nullptr);
    }
};

TEST_F(WindowExtras, PropertiesAreNamedWithoutCaseAndRemovedOnce) {
    WindowHandle w = Make();
    int a = 1, b = 2;
    EXPECT_TRUE(SetProp(w, "EditBoxSubClassing", &a));
    EXPECT_EQ(GetProp(w, "editboxsubclassing"), &a);
    EXPECT_TRUE(SetProp(w, "EDITBOXSUBCLASSING", &b));  // replaces
    EXPECT_EQ(RemoveProp(w, "EditBoxSubClassing"), &b);
    EXPECT_EQ(RemoveProp(w, "EditBoxSubClassing"), nullptr);
    EXPECT_EQ(GetProp(w, "other"), nullptr);
    DestroyWindow(w);
    EXPECT_FALSE(SetProp(w, "x", &a));
    EXPECT_EQ(GetLastError(), kErrInvalidWindowHandle);
}

TEST_F(WindowExtras, SubclassesRunNewestFirstAndRemovingTheLastRestoresTheProcedure) {
    WindowHandle w = Make();
    const intptr_t original = GetWindowLongPtr(w, kGwlpWndProc);
    ASSERT_TRUE(SetWindowSubclass(w, &SubA, 1, 5));
    ASSERT_TRUE(SetWindowSubclass(w, &SubB, 2, 0));
    ASSERT_TRUE(SetWindowSubclass(w, &SubA, 1, 6));  // an update, not a second entry
    EXPECT_EQ(SendMessage(w, kWmUser, 0, 0), 117);
    EXPECT_EQ(gTrace, (std::vector<std::string>{"B", "A1:6", "base"}));
    uintptr_t ref = 0;
    EXPECT_TRUE(GetWindowSubclass(w, &SubA, 1, &ref));
    EXPECT_EQ(ref, 6u);
    EXPECT_FALSE(RemoveWindowSubclass(w, &SubA, 9));
    EXPECT_TRUE(RemoveWindowSubclass(w, &SubB, 2));
    EXPECT_TRUE(RemoveWindowSubclass(w, &SubA, 1));
    EXPECT_EQ(GetWindowLongPtr(w, kGwlpWndProc), original);
    gTrace.clear();
    EXPECT_EQ(SendMessage(w, kWmUser, 0, 0), 7);
    EXPECT_EQ(gTrace, (std::vector<std::string>{"base"}));
}

TEST_F(WindowExtras, SubclassingIsForTheOwningThread) {
    WindowHandle w = Make();
    bool ok = true;
    uint32_t err = 0;
    std::thread([&] {
        ok = SetWindowSubclass(w, &SubA, 1, 0);
        err = GetLastError();
    }).join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, kErrAccessDenied);
}

TEST_F(WindowExtras, PlacementOfAChildIsInItsParentsCoordinates) {
    WindowHandle parent = Make(nullptr, 0, 300, 200, 400, 300);
    WindowHandle child = Make(parent, kWsChild, 10, 20, 30, 40);
    WindowPlacement p;
    ASSERT_TRUE(GetWindowPlacement(child, &p));
    EXPECT_EQ(p.normalPosition.left, 10);
    EXPECT_EQ(p.normalPosition.top, 20);
    EXPECT_EQ(p.normalPosition.right, 40);
    EXPECT_EQ(p.normalPosition.bottom, 60);
    p.normalPosition.right = p.normalPosition.left + 55;
    ASSERT_TRUE(SetWindowPlacement(child, &p));
    Rect r;
    GetWindowRect(child, &r);
    EXPECT_EQ(r.left, 310);
    EXPECT_EQ(r.right - r.left, 55);
    p.length = 3;
    EXPECT_FALSE(SetWindowPlacement(child, &p));
}

TEST_F(WindowExtras, AncestorsAndSiblingOrder) {
    WindowHandle owner = Make();
    WindowHandle top = Make(owner);
    WindowHandle child = Make(top, kWsChild);
    WindowHandle grandchild = Make(child, kWsChild);
    WindowHandle second = Make(top, kWsChild);
    EXPECT_EQ(GetAncestor(grandchild, kGaParent), child);
    EXPECT_EQ(GetAncestor(grandchild, kGaRoot), top);
    EXPECT_EQ(GetAncestor(grandchild, kGaRootOwner), owner);
    EXPECT_EQ(GetAncestor(top, kGaParent), nullptr);
    // The newest child is on top.
    EXPECT_EQ(GetTopWindow(top), second);
    EXPECT_EQ(GetNextWindow(second, kGwHwndNext), child);
    EXPECT_EQ(GetNextWindow(child, kGwHwndNext), nullptr);
    EXPECT_EQ(GetNextWindow(child, kGwHwndPrev), second);
    EXPECT_EQ(GetTopWindow(grandchild), nullptr);
}

TEST_F(WindowExtras, WindowsKeepTheDpiContextTheyWereCreatedUnder) {
    const DpiAwarenessContext before = GetThreadDpiAwarenessContext();
    EXPECT_EQ(SetThreadDpiAwarenessContext(kDpiContextPerMonitorAwareV2), before);
    WindowHandle w = Make();
    EXPECT_EQ(SetThreadDpiAwarenessContext(before), kDpiContextPerMonitorAwareV2);
    EXPECT_EQ(GetWindowDpiAwarenessContext(w), kDpiContextPerMonitorAwareV2);
    EXPECT_EQ(SetThreadDpiAwarenessContext(-9), 0);
    EXPECT_EQ(GetThreadDpiAwarenessContext(), before);
}

TEST_F(WindowExtras, SendWithATimeLimitGivesUpOnABusyThread) {
    kvtest::Gate created, release;
    WindowHandle w = nullptr;
    std::thread owner([&] {
        w = Make();
        created.Open();
        release.Wait();  // answers nothing until released
        Message m;
        while (PeekMessage(&m, nullptr, 0, 0, kPmRemove)) {
        }
    });
    created.Wait();
    LResult result = -1;
    EXPECT_EQ(SendMessageTimeout(w, kWmUser, 1, 0, kSmtoAbortIfHung, 20, &result), 0);
    EXPECT_EQ(GetLastError(), kErrTimeout);
    EXPECT_EQ(result, -1);
    release.Open();
    owner.join();
    // On the owning thread the procedure runs at once.
    WindowHandle mine = Make();
    EXPECT_NE(SendMessageTimeout(mine, kWmUser, 1, 0, kSmtoAbortIfHung, 20, &result), 0);
    EXPECT_EQ(result, 7);
}

TEST_F(WindowExtras, CaptureBelongsToTheOwningThreadAndEndsWithTheWindow) {
    WindowHandle a = Make(), b = Make();
    EXPECT_EQ(SetCapture(a), nullptr);
    EXPECT_EQ(SetCapture(b), a);
    EXPECT_EQ(GetCapture(), b);
    DestroyWindow(b);
    EXPECT_EQ(GetCapture(), nullptr);
    SetCapture(a);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
}

}  // namespace
