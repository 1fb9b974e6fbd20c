// Tests of the view manager's start and stop and of the life cycle of views and floating
// windows.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManagerFunctionTable.h"
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/ViewWindowProcs.h"
#include "foundation/KTErrCodes.h"
#include "platform/Errors.h"
#include "platform/Threads.h"
#include "platform/Paint.h"
#include "platform/WindowExtras.h"
#include "tests/XPlatform/Managers/PluginViewManager/ViewTestSupport.h"
#include "tests/support/ModulesSupport.h"

namespace {

using namespace kvtest;
using namespace kvplat;

// What the floating windows' callback was told.
struct WindowCall {
    // The selector the callback was called with; user and window are kept as received, so a test
    // can check that the options' userData comes back unchanged.
    int selector;
    void* user;
    void* window;
    // Numbers read from data and widened to double: none for most selectors, two or four int16
    // values, or one double, depending on the selector.
    std::vector<double> values;
};
// Every callback call, in order. SetUp clears it, and it is also passed as userData, so a recorded
// user of &gCalls shows the pointer made the round trip.
std::vector<WindowCall> gCalls;
// The byte WindowCallback writes to out for selector 113; SetUp resets it to 0 so each test starts
// with the same answer.
uint8_t gSizingFlag = 0;

// Records each call and always returns 0. Only selectors 101, 112, 113, 102, 16 and 106 touch data
// or out; for any other selector neither pointer is read.
intptr_t WindowCallback(int selector, void* user, void* window, void* data, void* out) {
    WindowCall c{selector, user, window, {}};
    if (selector == 101 || selector == 112 || selector == 113) {
        auto* v = static_cast<int16_t*>(data);
        // Selector 101 passes two int16 values, 112 and 113 pass four; they are recorded before
        // any of them is changed below.
        for (int i = 0; i < (selector == 101 ? 2 : 4); ++i)
            c.values.push_back(v[i]);
    }
    // For these three selectors data points to a single double.
    if (selector == 102 || selector == 16 || selector == 106)
        c.values.push_back(*static_cast<double*>(data));
    // Selector 113 is answered in place: the fourth int16 is raised by 50 only after it was
    // recorded, so a passed 240 is recorded as 240 and handed back as 290, and out receives
    // gSizingFlag.
    if (selector == 113) {
        auto* v = static_cast<int16_t*>(data);
        v[3] = static_cast<int16_t>(v[3] + 50);  // asks for a wider client area
        *static_cast<uint8_t*>(out) = gSizingFlag;
    }
    if (selector == 106) {
        // For 106, out is read as two int16 values and receives a size of 300 by 200.
        auto* size = static_cast<int16_t*>(out);
        size[0] = 300;
        size[1] = 200;
    }
    gCalls.push_back(c);
    return 0;
}

// Fixture for the view tests: adds a floating-window helper and, after the base SetUp, clears the
// record of callback calls and the sizing flag.
class Views : public ViewManagerTest {
protected:
    void SetUp() override {
        ViewManagerTest::SetUp();
        gCalls.clear();
        gSizingFlag = 0;
    }
    // Creates a 320 by 240 floating window at x, y with WindowCallback and &gCalls. The result is
    // checked with EXPECT, since gtest's ASSERT only works in functions returning void, so a
    // failed creation lets the test go on with whatever w holds.
    PVM::HWND Floating(PVM::HWND owner, bool visible = true, int x = 100, int y = 80) {
        PVM::KCFloatingWindowOptions o;
        o.owner = owner;
        // The option fields are int16, so callers must keep x and y within that range or the
        // values wrap.
        o.x = static_cast<int16_t>(x);
        o.y = static_cast<int16_t>(y);
        o.width = 320;
        o.height = 240;
        o.title = "Additional GUI";
        o.visible = visible;
        o.userData = &gCalls;
        o.callback = &WindowCallback;
        PVM::HWND w = nullptr;
        EXPECT_EQ(PVM::CreateFloatingWindow(&o, &w), 0);
        return w;
    }
};

TEST_F(Views, ClassNamesAreTheModuleNameDigitsAndKindAndInitializeTwiceRegistersOnce) {
    // Copied into a std::string so the name can still be compared and looked up after the
    // Initialize and Terminate below.
    const std::string native = PVM::NativeClassName().c_str();
    // The name is the module's name without its extension, one to four digits, then the kind of
    // class.
    EXPECT_TRUE(std::regex_match(native, std::regex("viewmanager_tests[0-9]{1,4} Korvel Native Window Class")))
        << native;
    EXPECT_TRUE(std::regex_match(std::string(PVM::OpenGLClassName().c_str()),
                                 std::regex("viewmanager_tests[0-9]{1,4} Korvel OpenGL Window Class")));
    EXPECT_TRUE(std::regex_match(std::string(PVM::MessageClassName().c_str()),
                                 std::regex("viewmanager_tests[0-9]{1,4} Korvel Message Window Class")));
    WindowClassInfo info;
    ASSERT_TRUE(GetClassInfo(PVM::BoundModule(), PVM::OpenGLClassName().c_str(), &info));
    EXPECT_EQ(info.style, 0x08u);
    ASSERT_TRUE(GetClassInfo(PVM::BoundModule(), PVM::NativeClassName().c_str(), &info));
    EXPECT_EQ(info.style, 0x28u);
    // Initializing again with the module already bound returns 0 and keeps the same class names,
    // so nothing is registered a second time.
    EXPECT_EQ(PVM::Initialize(GetExecutableModule()), 0);
    EXPECT_EQ(PVM::NativeClassName().c_str(), native);  // the same classes, not new ones
    EXPECT_EQ(PVM::Terminate(), 0);
    // After Terminate the class name is no longer registered.
    EXPECT_FALSE(GetClassInfo(nullptr, native.c_str(), &info));
    EXPECT_EQ(PVM::Terminate(), 0);  // nothing left to unregister
}

// A long module name used to be cut with the kinds, so that all three classes had one
// name and only the first could be registered.
TEST_F(Views, ALongModuleNameIsShortenedSoThatEachClassKeepsItsKind) {
    ModulesRoot root;
    const std::string name = std::string(56, 'L') + ".dll";  // 60 characters
    // The test module is copied under the long name into the root's drive C and loaded from there,
    // so the class names are built from a 60-character module name.
    std::filesystem::copy_file(TestModulesDir() + "/PlatformTestModule.dll", root.DriveC() / name);
    ModuleHandle module = LoadLibraryEx(("C:\\" + name).c_str(), 0);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(PVM::Initialize(module), 0);  // re-binds through Terminate
    const std::string cut = PVM::OpenGLClassName().c_str();
    // At most 63 characters: the suffix " Korvel OpenGL Window Class" is 27, leaving the Ls and
    // the one to four digits at most 36, so at most 35 Ls, while the pattern asks for at least 30
    // and the kind must survive the cut.
    EXPECT_LE(cut.size(), 63u);
    EXPECT_TRUE(std::regex_match(cut, std::regex("L{30,}[0-9]{1,4} Korvel OpenGL Window Class"))) << cut;
    EXPECT_TRUE(std::regex_match(std::string(PVM::MessageClassName().c_str()),
                                 std::regex("L{30,}[0-9]{1,4} Korvel Message Window Class")));
    // The OpenGL class still makes views under its cut name.
    PVM::KCNativeView* view = MakeView();
    ASSERT_NE(view, nullptr);
    std::string cls;
    GetClassName(view->window, cls);
    // The view's window class is the cut OpenGL name, so views are still made from the class
    // registered under it.
    EXPECT_EQ(cls, cut);
    PVM::DestroyView(view);
    // The view was destroyed here, so the fixture's list of views is emptied.
    views.clear();
    // Terminate runs while the module is still loaded; then the executable module is bound again
    // for the tests that follow.
    EXPECT_EQ(PVM::Terminate(), 0);
    FreeLibrary(module);
    ASSERT_EQ(PVM::Initialize(GetExecutableModule()), 0);
}

TEST_F(Views, TheTableOffersTheOperationsAndThePlatformEntries) {
    const auto& t = KV_NAMESPACE::GetPluginViewManagerFunctionTable();
    // The table's own flush and idle entries return 0 even for a null view; the other entries
    // checked are the PVM functions themselves.
    EXPECT_EQ(t.GetPlatformKind(), 5);
    EXPECT_EQ(t.FlushView(nullptr), 0);
    EXPECT_EQ(t.StopViewIdle(nullptr), 0);
    EXPECT_EQ(t.StartViewIdle(nullptr), 0);
    EXPECT_EQ(t.Initialize, &PVM::Initialize);
    EXPECT_EQ(t.CreateOpenGLView, &PVM::CreateOpenGLView);
    EXPECT_EQ(t.PostViewSizeChanged, &PVM::PostViewSizeChanged);
    EXPECT_EQ(t.GetViewClientRect, &PVM::GetViewClientRect);
}

TEST_F(Views, TheMasterContextsViewIsAHiddenTopLevelTenByTen) {
    // No parent, flags 12 and a 10 by 10 size give a hidden top-level window without the child
    // style.
    PVM::KCNativeView* view = MakeView(nullptr, 12, 0, 0, 10, 10);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(IsWindowVisible(view->window));
    EXPECT_EQ(GetParent(view->window), nullptr);
    EXPECT_EQ(GetWindowLongPtr(view->window, kGwlStyle) & kWsChild, 0);
    int32_t r[4];
    ASSERT_EQ(PVM::GetViewClientRect(view, r), 0);
    EXPECT_EQ(r[2], 10);
    EXPECT_EQ(r[3], 10);
    // Creation leaves a text height above zero on the view.
    EXPECT_GT(view->textHeight, 0);
    uint64_t thread = 0;
    // GetViewThreadID writes the id into thread and returns a pointer to it; the id is that of the
    // thread that made the view.
    EXPECT_EQ(*PVM::GetViewThreadID(&thread, view), GetCurrentThreadId());
    uint32_t flags = 0;
    // The window is registered for touch with exactly the want-palm flag.
    EXPECT_TRUE(IsTouchWindow(view->window, &flags));
    EXPECT_EQ(flags, kTwfWantPalm);
}

TEST_F(Views, ViewsAreCentredInTheirParentAndMoveWithoutOne) {
    // A shown parent at 500, 400 that is 400 by 300 in size.
    PVM::HWND parent = MakePlainWindow(nullptr, 500, 400, 400, 300);
    ShowWindow(parent, kSwShow);
    PVM::KCNativeView* view = MakeView(parent, 3, 0, 0, 100, 50);
    ASSERT_NE(view, nullptr);
    Rect r;
    GetWindowRect(view->window, &r);
    // Centred in the parent: left = 500 + (400 - 100) / 2 = 650 and top = 400 + (300 - 50) / 2 =
    // 525.
    EXPECT_EQ(r.left, 500 + 150);
    EXPECT_EQ(r.top, 400 + 125);
    EXPECT_TRUE(IsWindowVisible(view->window));

    PVM::KCNativeView* top = MakeView(nullptr, 0, 10, 10, 60, 40);
    // With the first flag false the view is placed at the point as given, even at a negative x,
    // and keeps its width of 60.
    EXPECT_EQ(PVM::MoveView(top, {-20, 30}, false, false, true), 0);
    GetWindowRect(top->window, &r);
    EXPECT_EQ(r.left, -20);
    EXPECT_EQ(r.right - r.left, 60);
    // Asking to centre a view that has no parent fails with kPVMErrNoParentToCentre.
    EXPECT_EQ(PVM::MoveView(top, {0, 0}, true, false, true), PVM::kPVMErrNoParentToCentre);
    EXPECT_EQ(PVM::ResizeView(top, 80, 90), 0);
    GetWindowRect(top->window, &r);
    EXPECT_EQ(r.right - r.left, 80);
    EXPECT_EQ(r.bottom - r.top, 90);
    // ResizeView changes only the size; the left edge stays at -20.
    EXPECT_EQ(r.left, -20);
    EXPECT_EQ(PVM::ResizeView(nullptr, 1, 1), PVM::kPVMErrNoView);
}

TEST_F(Views, AFailedCreationHandsOutNothingAndLeavesNoWindow) {
    // Each case must fail with its code, leave the out pointer null and leave no top-level window
    // behind.
    struct Case {
        const char* name;
        int flags;
        int pixelFormat;
        int code;
    } cases[] = {
        {"centring without a parent", 1, 0, PVM::kPVMErrNoParentToCentre},
        {"no such pixel format", 0, 999, eGMNoPixelFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PVM::KCViewCreationOptions o;
        o.flags = c.flags;
        o.width = o.height = 20;
        o.pixelFormat = c.pixelFormat;
        o.callback = &Recorder::Callback;
        o.context = &recorder;
        PVM::KCNativeView* view = nullptr;
        EXPECT_EQ(PVM::CreateOpenGLView(&o, &view), c.code);
        EXPECT_EQ(view, nullptr);
        int windows = 0;
        // The callback counts each top-level window and, since the count is positive after every
        // increment, keeps the enumeration going to the end.
        EnumWindows([](WindowHandle, LParam p) { return ++*reinterpret_cast<int*>(p) > 0; },
                    reinterpret_cast<LParam>(&windows));
        EXPECT_EQ(windows, 0);
    }
    // After Terminate no window classes are registered, so even default options fail with
    // kPVMErrWindowNotCreated.
    PVM::Terminate();
    PVM::KCViewCreationOptions o;
    PVM::KCNativeView* view = nullptr;
    EXPECT_EQ(PVM::CreateOpenGLView(&o, &view), PVM::kPVMErrWindowNotCreated);  // no classes
}

TEST_F(Views, InvalidationsAreSkippedAsAskedAndPaintsComeNow) {
    PVM::KCNativeView* view = MakeView();
    recorder.events.clear();
    // The next two invalidations are dropped: neither leaves an update region on the window.
    view->skipInvalidateCount = 2;
    const int32_t all[4] = {0, 0, 100, 200};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(PVM::InvalidateViewRect(view, all), 0);
        Rect u;
        EXPECT_FALSE(GetUpdateRect(view->window, &u, false));
    }
    // The third invalidation goes through, and its paint arrives only when the queue is pumped.
    EXPECT_EQ(PVM::InvalidateViewRect(view, all), 0);
    Pump();
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].code, PVM::ePVMPaint);
    // PaintViewNow delivers a paint without a pump: the event count reaches 2 straight away.
    EXPECT_EQ(PVM::PaintViewNow(view), 0);
    EXPECT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(PVM::PaintViewNow(nullptr), PVM::kPVMErrNoView);
}

TEST_F(Views, OperationsFromAnotherThreadAreRefused) {
    PVM::KCNativeView* view = MakeView(nullptr, 8);
    // hide starts at 1, so reading 0 shows the other thread really called HideView.
    int show = 0, hide = 1, invalidate = 0, paint = 0;
    std::thread([&] {
        show = PVM::ShowView(view);
        hide = PVM::HideView(view);
        invalidate = PVM::InvalidateViewRect(view, nullptr);
        paint = PVM::PaintViewNow(view);
    }).join();
    // ShowView, InvalidateViewRect and PaintViewNow refuse a foreign thread with eGMWrongThread,
    // while HideView is accepted and returns 0.
    EXPECT_EQ(show, eGMWrongThread);
    EXPECT_EQ(hide, 0);
    EXPECT_EQ(invalidate, eGMWrongThread);
    EXPECT_EQ(paint, eGMWrongThread);
    EXPECT_FALSE(IsWindowVisible(view->window));
    // On the creating thread both show and hide take effect.
    EXPECT_EQ(PVM::ShowView(view), 0);
    EXPECT_TRUE(IsWindowVisible(view->window));
    EXPECT_EQ(PVM::HideView(view), 0);
    EXPECT_FALSE(IsWindowVisible(view->window));
}

TEST_F(Views, SmallEntriesAndTheirNullArguments) {
    // Non-zero start values, so the zero sum proves all four were cleared for the null view.
    int32_t r[4] = {1, 2, 3, 4};
    EXPECT_EQ(PVM::GetViewClientRect(nullptr, r), 0);
    EXPECT_EQ(r[0] + r[1] + r[2] + r[3], 0);
    PVM::HWND out = nullptr;
    // Null views give different answers: eUninitalized for the handle and parent queries,
    // eMemNullPointer for mouse capture, 0 from DestroyView and false from PostViewSizeChanged.
    EXPECT_EQ(PVM::GetViewWindowHandle(nullptr, &out), eUninitalized);
    EXPECT_EQ(PVM::GetParentWindow(nullptr, &out), eUninitalized);
    EXPECT_EQ(PVM::CaptureMouse(nullptr), eMemNullPointer);
    EXPECT_EQ(PVM::DestroyView(nullptr), 0);
    EXPECT_FALSE(PVM::PostViewSizeChanged(nullptr));

    PVM::HWND parent = MakePlainWindow(nullptr, 0, 0, 300, 300);
    PVM::KCNativeView* view = MakeView(parent);
    EXPECT_EQ(PVM::GetViewWindowHandle(view, &out), 0);
    EXPECT_EQ(out, view->window);
    PVM::HWND p = nullptr;
    // GetParentWindow takes the address of a window handle: for the view's window it gives the
    // plain parent, and for that parent, made without one, it returns eUninitalized.
    EXPECT_EQ(PVM::GetParentWindow(&out, &p), 0);
    EXPECT_EQ(p, parent);
    EXPECT_EQ(PVM::GetParentWindow(&parent, &p), eUninitalized);
    EXPECT_EQ(PVM::CaptureMouse(view), 0);
    EXPECT_EQ(GetCapture(), view->window);
    recorder.events.clear();
    // The size notice is posted: it reaches the view's callback only on the following Pump, as a
    // single ePVMViewSizeNotice.
    EXPECT_TRUE(PVM::PostViewSizeChanged(&view->window));
    Pump();
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].code, PVM::ePVMViewSizeNotice);
    const float screen[2] = {5.0f, 7.0f};
    float client[2];
    EXPECT_EQ(PVM::ScreenToViewPoint(view, screen, client), 0);
    EXPECT_EQ(client[0], 5.0f);
    // ScreenToViewPoint refuses a null view with kPVMErrNoView.
    EXPECT_EQ(PVM::ScreenToViewPoint(nullptr, screen, client), PVM::kPVMErrNoView);
}

bool gOriginalSawDestroy = false;
// Stands for an edit box's own procedure: it notes WM_DESTROY and leaves everything to
// DefWindowProc.
LResult OriginalEditProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
    if (m == kWmDestroy)
        gOriginalSawDestroy = true;
    return DefWindowProc(w, m, wp, lp);
}

TEST_F(Views, DestroyingAViewPutsBackTheProceduresOfSubclassedEditBoxes) {
    PVM::KCNativeView* view = MakeView();
    PVM::HWND edit = MakePlainWindow(view->window, 0, 0, 50, 20);
    PVM::HWND plain = MakePlainWindow(view->window, 0, 30, 50, 20);
    // The edit box runs a replacement procedure and keeps its own in the property.
    SetProp(edit, "EditBoxSubClassing", reinterpret_cast<void*>(&OriginalEditProc));
    gOriginalSawDestroy = false;
    // Destroying the view destroys both children; the edit box's procedure is put back first, so
    // the destroy message reaches OriginalEditProc and the property is removed.
    ASSERT_EQ(PVM::DestroyView(view), 0);
    // The view no longer exists, so the fixture's list is emptied.
    views.clear();
    EXPECT_TRUE(gOriginalSawDestroy);
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_FALSE(IsWindow(plain));
    EXPECT_EQ(GetProp(edit, "EditBoxSubClassing"), nullptr);
}

TEST_F(Views, FloatingWindowsFollowTheirOwner) {
    PVM::HWND owner = MakePlainWindow(nullptr, 0, 0, 800, 600);
    PVM::HWND floating = Floating(owner);
    ASSERT_NE(floating, nullptr);
    std::string title;
    GetWindowText(floating, title);
    EXPECT_EQ(title, "Additional GUI");
    // The floating window is topmost and its client area keeps the requested width of 320.
    EXPECT_NE(GetWindowLongPtr(floating, kGwlExStyle) & kWsExTopmost, 0);
    Rect r;
    GetClientRect(floating, &r);
    EXPECT_EQ(r.right, 320);
    EXPECT_EQ(GetWindow(floating, kGwOwner), owner);
    // The owner is subclassed with OwnerSubclassProc, using the floating window's handle as the
    // id.
    EXPECT_TRUE(GetWindowSubclass(owner, &PVM::OwnerSubclassProc, reinterpret_cast<uintptr_t>(floating), nullptr));

    // Disabling and enabling the owner does the same to the floating window.
    EnableWindow(owner, false);
    EXPECT_FALSE(IsWindowEnabled(floating));
    EnableWindow(owner, true);
    EXPECT_TRUE(IsWindowEnabled(floating));
    ShowWindow(owner, kSwShow);
    ShowWindow(owner, kSwHide);
    // Hiding the owner hides the floating window, and showing it again shows it.
    EXPECT_FALSE(IsWindowVisible(floating));
    ShowWindow(owner, kSwShow);
    EXPECT_TRUE(IsWindowVisible(floating));

    // Closing only tells the callback; the window stays.
    SendMessage(floating, kWmClose, 0, 0);
    ASSERT_FALSE(gCalls.empty());
    EXPECT_EQ(gCalls.back().selector, 95);
    EXPECT_EQ(gCalls.back().user, &gCalls);
    EXPECT_TRUE(IsWindow(floating));

    // The title is given in UTF-8 and reads back the same, accented letter included.
    PVM::SetWindowTitle(floating, "Renamed \xC3\xA9");
    GetWindowText(floating, title);
    EXPECT_EQ(title, "Renamed \xC3\xA9");
    // The origin moves; the right and bottom edges stay where they were.
    GetWindowRect(floating, &r);
    const Rect before = r;
    // SetWindowOrigin moves only the top-left corner: with left going to -300 and right kept, the
    // window grows wider by the distance moved.
    EXPECT_TRUE(PVM::SetWindowOrigin(floating, {-300, 40}));
    GetWindowRect(floating, &r);
    EXPECT_EQ(r.left, -300);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right, before.right);
    EXPECT_EQ(r.bottom, before.bottom);

    EXPECT_EQ(PVM::DestroyNativeWindow(floating), 0);
    // DestroyNativeWindow removes the owner's subclass entry for this window.
    EXPECT_FALSE(GetWindowSubclass(owner, &PVM::OwnerSubclassProc, reinterpret_cast<uintptr_t>(floating), nullptr));
    EnableWindow(owner, false);  // nothing left to follow
}

TEST_F(Views, AFloatingWindowOfAPerMonitorThreadIsMadePerMonitorVersionTwo) {
    // A thread with per-monitor awareness (first version) gets a floating window that is
    // per-monitor version 2, and the thread's own context is left as it was.
    SetThreadDpiAwarenessContext(kDpiContextPerMonitorAware);
    PVM::HWND floating = Floating(nullptr, false);
    EXPECT_EQ(GetWindowDpiAwarenessContext(floating), kDpiContextPerMonitorAwareV2);
    EXPECT_EQ(GetThreadDpiAwarenessContext(), kDpiContextPerMonitorAware);
    EXPECT_FALSE(IsWindowVisible(floating));
    // Under system awareness the window simply takes the thread's context.
    SetThreadDpiAwarenessContext(kDpiContextSystemAware);
    PVM::HWND other = Floating(nullptr, false);
    EXPECT_EQ(GetWindowDpiAwarenessContext(other), kDpiContextSystemAware);
}

TEST_F(Views, MessageWindowsHaveACallbackAndNoOwner) {
    PVM::KCFloatingWindowOptions o;
    o.callback = &WindowCallback;
    o.userData = &gCalls;
    PVM::HWND w = nullptr;
    // A message window needs no owner or geometry; only callback and userData are set.
    ASSERT_EQ(PVM::CreateMessageWindow(&o, &w), 0);
    std::string cls;
    GetClassName(w, cls);
    EXPECT_EQ(cls, PVM::MessageClassName().c_str());
    // The message is posted, so the callback sees nothing until the Pump; after it, exactly one
    // call with selector 17 is recorded.
    EXPECT_TRUE(PVM::PostSelector17Message(w, reinterpret_cast<LParam>(&gCalls), 5));
    Pump();
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].selector, 17);
    PVM::DestroyNativeWindow(w);
}

}  // namespace
