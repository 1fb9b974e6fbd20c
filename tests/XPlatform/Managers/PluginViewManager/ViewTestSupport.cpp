// tests/XPlatform/Managers/PluginViewManager/ViewTestSupport.cpp
#include "tests/XPlatform/Managers/PluginViewManager/ViewTestSupport.h"

#include <cstring>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCDispatcherWIN.h"
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/ViewWindowProcs.h"
#include "platform/Paint.h"

namespace kvtest {

namespace {
std::vector<kvplat::Message> gPlainLog;

kvplat::LResult PlainProc(kvplat::WindowHandle w, uint32_t m, kvplat::WParam wp, kvplat::LParam lp) {
    return kvplat::DefWindowProc(w, m, wp, lp);
}
}  // namespace

// context is the Recorder that MakeView passes, and data is read by event code: a double for DPI
// changes, a touch-point list for touches, and a KCEventData for all other codes. The return
// value, answer, is what the tests treat as handled or not handled.
intptr_t Recorder::Callback(void* user, int32_t code, void* data, void* context) {
    auto* self = static_cast<Recorder*>(context);
    (void)user;
    SeenEvent e;
    e.code = code;
    if (code == PVM::ePVMDpiChanged) {
        e.factor = *static_cast<double*>(data);
    } else if (code == PVM::ePVMTouch) {
        auto* list = static_cast<KV_NAMESPACE::Utils::KCStMemObj*>(data);
        auto* p = static_cast<const KV_NAMESPACE::PluginTouchPoint*>(list->GetPtr());
        e.touches.assign(p, p + KV_NAMESPACE::TouchPointCount(*list));
    } else {
        auto* ev = static_cast<PVM::KCEventData*>(data);
        e.x = ev->GetMousePosition().h;
        e.y = ev->GetMousePosition().v;
        e.clickCount = ev->GetClickCount();
        e.left = ev->GetMouseButtons()[0];
        e.right = ev->GetMouseButtons()[2];
        e.keyCode = ev->GetKeyCode();
        e.character = ev->GetCharacter();
        e.wheelDelta = ev->GetWheelDelta();
        e.wheelAxis = ev->GetWheelVertical();
        e.shift = ev->GetModifiers()[2];
        e.commandId = ev->GetCommandID();
        e.rect[0] = ev->Rect().top;
        e.rect[1] = ev->Rect().left;
        e.rect[2] = ev->Rect().bottom;
        e.rect[3] = ev->Rect().right;
        // When requestRelease is set, this asks for the mouse-down's release request, which lets
        // tests check what the view does once the request is made.
        if (code == PVM::ePVMMouseDown && self->requestRelease)
            ev->SetReleaseRequest(true);
        if (code == PVM::ePVMDrop)
            e.payload.assign(static_cast<const char*>(ev->Payload().GetPtr()),
                             static_cast<size_t>(ev->Payload().GetPtrSize()));
        // For a handled drag-over, the payload's first bytes hold a pointer to a reply block;
        // acceptDrag is written at the accept offset, and the block's bytes, GetDropListSize of
        // them, are recorded.
        if (code == PVM::ePVMDragOver && self->answer) {
            uint8_t* reply = nullptr;
            std::memcpy(&reply, ev->Payload().GetPtr(), sizeof reply);
            reply[PVM::kDragReplyAcceptOffset] = self->acceptDrag;
            e.payload.assign(reinterpret_cast<const char*>(reply), PVM::GetDropListSize(reply));
        }
    }
    self->events.push_back(e);
    return self->answer;
}

// For {"ab"} this builds one count byte of 1, the four bytes of the length 2 in host byte order,
// "ab" and a final zero byte, 8 bytes in all. The count is a single byte, so it wraps past 255
// items.
std::string DropListOf(const std::vector<std::string>& items) {
    if (items.empty())
        return std::string();
    std::string s(1, static_cast<char>(items.size()));
    for (const std::string& i : items) {
        uint32_t n = static_cast<uint32_t>(i.size());
        s.append(reinterpret_cast<const char*>(&n), 4);
        s += i;
    }
    return s + std::string(1, '\0');
}

// Window, input, touch and cursor state are all reset before Initialize, so no test inherits
// windows or input from an earlier one; the "ViewTestPlain" class is used by MakePlainWindow.
void ViewManagerTest::SetUp() {
    kvplat::TestResetWindowSystem();
    kvplat::TestResetInput();
    kvplat::TestResetTouch();
    kvplat::TestResetCursors();
    ASSERT_EQ(PVM::Initialize(kvplat::GetExecutableModule()), 0);
    kvplat::WindowClassInfo info;
    info.proc = &PlainProc;
    info.name = "ViewTestPlain";
    kvplat::RegisterClass(info);
}

// Views made by MakeView are destroyed first, then every remaining window, and only then is the
// manager stopped with Terminate, whose result must be 0.
void ViewManagerTest::TearDown() {
    for (auto* v : views)
        PVM::DestroyView(v);
    views.clear();
    // Windows of the test that are still there go first, as the shell destroys its
    // windows before it stops the view manager.
    std::vector<kvplat::WindowHandle> left;
    // The handles are collected first and destroyed after enumeration ends, so no window is
    // destroyed while the list is still being walked.
    kvplat::EnumWindows(
        [](kvplat::WindowHandle w, kvplat::LParam p) {
            reinterpret_cast<std::vector<kvplat::WindowHandle>*>(p)->push_back(w);
            return true;
        },
        reinterpret_cast<kvplat::LParam>(&left));
    for (auto w : left)
        kvplat::DestroyWindow(w);
    EXPECT_EQ(PVM::Terminate(), 0);
    kvplat::TestResetWindowSystem();
    kvplat::TestResetInput();
    kvplat::TestResetTouch();
}

// The view is tracked only if creation gave one, so TearDown never passes null to DestroyView; a
// creation failure shows as a failed expectation and a null result.
PVM::KCNativeView* ViewManagerTest::MakeView(PVM::HWND parent, int flags, int16_t x, int16_t y, int16_t w, int16_t h,
                                             bool passThrough) {
    PVM::KCViewCreationOptions o;
    o.flags = flags;
    o.parent = parent;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    o.callback = &Recorder::Callback;
    o.context = &recorder;
    o.passThroughInput = passThrough;
    PVM::KCNativeView* view = nullptr;
    EXPECT_EQ(PVM::CreateOpenGLView(&o, &view), 0);
    if (view)
        views.push_back(view);
    return view;
}

PVM::HWND ViewManagerTest::MakePlainWindow(PVM::HWND parent, int x, int y, int w, int h) {
    // With a parent the window gets the child style; without one it is a top-level window with no
    // style bits, and so not visible.
    return kvplat::CreateWindow(0, "ViewTestPlain", "", parent ? uint32_t{kvplat::kWsChild} : 0u, x, y, w, h, parent, nullptr,
                                nullptr);
}

void ViewManagerTest::Pump() {
    kvplat::Message m;
    while (kvplat::PeekMessage(&m, nullptr, 0, 0, kvplat::kPmRemove))
        kvplat::DispatchMessage(&m);
}

}  // namespace kvtest
