// Tests of the embedded web view on a private X server: a local page shown by WebKitGTK
// in a window transient for its owner view's window, its messages to the shell and
// back, keys forwarded to the owner, dropped files, script evaluation, title,
// navigation, and the origin check. WebKit is slow to start, so one test walks a page
// through these steps in order; it is skipped where WebKitGTK cannot run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCWebView.h"
#include "platform/Display.h"
#include "platform/Input.h"
#include "platform/WebView.h"
#include "platform/Windows.h"
#include "tests/display/XvfbDisplay.h"

#if defined(__SANITIZE_ADDRESS__)
// WebKitGTK's libraries keep memory of their own for the life of the process, and
// LeakSanitizer cannot read the dynamic thread storage of libraries loaded at run time.
extern "C" const char* __lsan_default_options() {
    return "use_tls=0:suppressions=" KV_WEBVIEW_LSAN_SUPPRESSIONS;
}
#endif

namespace {

using namespace KV_NAMESPACE::PluginViewManager;
using kvtest::PumpUntil;

std::vector<std::string> gMessages;
std::vector<std::pair<uint32_t, kvplat::WParam>> gOwnerKeys;
int gClosed = 0;

void OnMessage(webview*, const char* text, intptr_t*) { gMessages.emplace_back(text); }
void OnClose(webview*) { ++gClosed; }

kvplat::LResult OwnerProc(kvplat::WindowHandle w, uint32_t m, kvplat::WParam wp, kvplat::LParam lp) {
    if (m == kvplat::kWmKeyDown || m == kvplat::kWmKeyUp)
        gOwnerKeys.emplace_back(m, wp);
    return kvplat::DefWindowProc(w, m, wp, lp);
}

bool Got(const std::string& text) { return std::find(gMessages.begin(), gMessages.end(), text) != gMessages.end(); }

// The value of a script, evaluated in the page (through the layer, which hands back the
// result that the record's own evaluation leaves out).
std::string Evaluate(kvplat::WebPage* page, const std::string& script) {
    bool done = false;
    std::string value = "<no result>";
    kvplat::WebPageEvaluate(page, script, [&](bool ok, const std::string& v) {
        value = ok ? v : "<failed: " + v + ">";
        done = true;
    });
    PumpUntil([&] { return done; }, 30000);
    return value;
}

std::string XProperty(uintptr_t xid, const char* name) {
    std::string out;
    kvtest::RunTool({"xprop", "-id", std::to_string(xid), name}, &out);
    return out;
}

TEST(DisplayedWebView, APageTalksToItsOwnerBothWaysAndFollowsTheShell) {
    KV_REQUIRE_DISPLAY();
    std::string reason;
    if (!kvplat::WebViewRuntimeAvailable(&reason))
        GTEST_SKIP() << "no web view runtime: " << reason;
    ASSERT_TRUE(IsWebViewRuntimeAvailable());
    gMessages.clear();
    gOwnerKeys.clear();
    gClosed = 0;

    kvplat::WindowClassInfo info;
    info.proc = &OwnerProc;
    info.name = "WebViewTestOwner";
    kvplat::RegisterClass(info);
    kvplat::WindowHandle ownerWindow =
        kvplat::CreateWindow(0, "WebViewTestOwner", "Owner", 0, 50, 50, 300, 200, nullptr, nullptr, nullptr);
    ASSERT_NE(ownerWindow, nullptr);
    kvplat::ShowWindow(ownerWindow, kvplat::kSwShow);
    ASSERT_NE(kvplat::NativeWindowOf(ownerWindow), 0u);
    KCNativeView owner;
    owner.window = ownerWindow;

    const std::string folder = KV_WEBVIEW_PAGES;
    auto* record = new webview;
    record->url = "file://" + folder + "/page.html";
    record->title = "Korvel web view";
    record->defaultWidth = 400;
    record->defaultHeight = 300;
    record->messageCallback = &OnMessage;
    record->closeCallback = &OnClose;
    record->owner = &owner;
    ASSERT_EQ(CreateWebViewWindow(record), 0);
    ASSERT_NE(record->state, nullptr);
    kvplat::WebPage* page = record->state->page;
    ASSERT_NE(page, nullptr);

    // The page's own script found the injected function and its text reached the callback;
    // the window is shown once the page has loaded, above its owner's window.
    ASSERT_TRUE(PumpUntil([] { return Got("ready:function"); }, 60000)) << "messages: " << gMessages.size();
    ASSERT_TRUE(PumpUntil([&] { return record->state->navigationCompleted != 0; }, 30000));
    EXPECT_TRUE(kvplat::WebPageVisible(page));
    const uintptr_t xid = kvplat::WebPageNativeWindow(page);
    ASSERT_NE(xid, 0u);
    char ownerHex[32];
    std::snprintf(ownerHex, sizeof ownerHex, "0x%lx", static_cast<unsigned long>(kvplat::NativeWindowOf(ownerWindow)));
    EXPECT_NE(XProperty(xid, "WM_TRANSIENT_FOR").find(ownerHex), std::string::npos);

    // The web view window follows its owner's enabled state: below the owner's window and
    // without input while the owner is disabled, above it and taking input again after.
    char pageHex[32];
    std::snprintf(pageHex, sizeof pageHex, "0x%lx", static_cast<unsigned long>(xid));
    auto pageAboveOwner = [&] {  // xwininfo lists the root's children from the top down
        std::string tree;
        kvtest::RunTool({"xwininfo", "-root", "-children"}, &tree);
        const size_t pagePos = tree.find(std::string(pageHex) + " "), ownerPos = tree.find(std::string(ownerHex) + " ");
        return pagePos != std::string::npos && ownerPos != std::string::npos && pagePos < ownerPos;
    };
    kvplat::EnableWindow(ownerWindow, false);
    kvtest::PumpFor(200);
    EXPECT_FALSE(kvplat::WebPageEnabled(page));
    EXPECT_FALSE(pageAboveOwner());
    kvplat::SendMessage(record->state->window, kvplat::kWmActivateApp, 1, 0);  // disabled: stays below
    kvtest::PumpFor(200);
    EXPECT_FALSE(pageAboveOwner());
    kvplat::EnableWindow(ownerWindow, true);
    kvtest::PumpFor(200);
    EXPECT_TRUE(kvplat::WebPageEnabled(page));
    EXPECT_TRUE(pageAboveOwner());
    // The application deactivated: to the bottom; activated while enabled: back on top.
    kvplat::SendMessage(record->state->window, kvplat::kWmActivateApp, 0, 0);
    kvtest::PumpFor(200);
    EXPECT_FALSE(pageAboveOwner());
    kvplat::SendMessage(record->state->window, kvplat::kWmActivateApp, 1, 0);
    kvtest::PumpFor(200);
    EXPECT_TRUE(pageAboveOwner());

    // The shell answered the page with the same text, as a "message" event.
    ASSERT_TRUE(PumpUntil([&] { return kvplat::WebPageDocumentTitle(page) == "echo:ready:function"; }, 30000))
        << kvplat::WebPageDocumentTitle(page);

    // Script run by the shell: its text comes back through the page's function, and a
    // value can be read back.
    EXPECT_EQ(WebViewEval(record, "window.external.BrowserToPVM('sum:' + (6 * 7))"), 0);
    EXPECT_TRUE(PumpUntil([] { return Got("sum:42"); }, 30000));
    EXPECT_EQ(Evaluate(page, "String(6 * 7)"), "42");
    EXPECT_EQ(Evaluate(page, "typeof window.external.BrowserToPVM"), "function");

    // "enterKey" and "spaceBar" are key presses of the owner's view, not messages; the
    // page hears them back.
    WebViewEval(record, "window.external.BrowserToPVM('enterKey'); window.external.BrowserToPVM('spaceBar')");
    ASSERT_TRUE(PumpUntil([] { return gOwnerKeys.size() >= 4; }, 30000));
    const std::vector<std::pair<uint32_t, kvplat::WParam>> keys{{kvplat::kWmKeyDown, kvplat::kVkReturn},
                                                                {kvplat::kWmKeyUp, kvplat::kVkReturn},
                                                                {kvplat::kWmKeyDown, kvplat::kVkSpace},
                                                                {kvplat::kWmKeyUp, kvplat::kVkSpace}};
    EXPECT_EQ(gOwnerKeys, keys);
    EXPECT_FALSE(Got("enterKey"));
    EXPECT_FALSE(Got("spaceBar"));
    EXPECT_TRUE(PumpUntil([&] { return kvplat::WebPageDocumentTitle(page) == "echo:spaceBar"; }, 30000));

    // Ctrl or Alt with a key typed into the page goes to the owner's view as that key;
    // a key alone stays with the page.
    gOwnerKeys.clear();
    // (The server's focus follows the pointer, as the other displayed tests expect.)
    kvtest::Geometry g;
    ASSERT_TRUE(kvtest::QueryGeometry(xid, g));
    ASSERT_TRUE(kvtest::MovePointer(g.x + g.width - 10, g.y + g.height - 10));
    kvtest::PumpFor(200);
    ASSERT_EQ(kvtest::RunTool({"xdotool", "key", "s", "ctrl+s"}), 0);
    EXPECT_TRUE(PumpUntil([] { return gOwnerKeys.size() >= 2; }, 10000));
    const std::vector<std::pair<uint32_t, kvplat::WParam>> ctrlS{{kvplat::kWmKeyDown, 'S'}, {kvplat::kWmKeyUp, 'S'}};
    kvtest::PumpFor(200);
    EXPECT_EQ(gOwnerKeys, ctrlS);
    record->keepAccelerators = 1;
    gOwnerKeys.clear();
    ASSERT_EQ(kvtest::RunTool({"xdotool", "key", "ctrl+s"}), 0);
    kvtest::PumpFor(300);
    EXPECT_TRUE(gOwnerKeys.empty());

    // Files dropped on the window reach the page one by one as "executeDrop", as Windows
    // paths; a web address and a name holding a backslash are left out.
    kvplat::WebPageDropUriList(page,
                               "# dropped\r\nfile:///tmp/drop%20one.wav\r\nhttp://example.com/x\r\n"
                               "file:///tmp/odd%5Cname.wav\r\nfile:///tmp/two.aif\r\n");
    ASSERT_TRUE(PumpUntil([&] { return kvplat::WebPageDocumentTitle(page) == "echo:FilesDropped"; }, 30000));
    EXPECT_EQ(Evaluate(page, "JSON.stringify(window.drops)"),
              R"([{"action":"executeDrop","url":"Z:\\tmp\\drop one.wav"},)"
              R"({"action":"executeDrop","url":"Z:\\tmp\\two.aif"}])");
    EXPECT_FALSE(Got("FilesDropped"));

    // Title of the window, as the X server has it (xprop, an independent reader).
    WebViewSetTitle(record, "Renamed view");
    EXPECT_EQ(kvplat::WebPageWindowTitle(page), "Renamed view");
    EXPECT_TRUE(PumpUntil([&] { return XProperty(xid, "_NET_WM_NAME").find("Renamed view") != std::string::npos; },
                          10000));

    // A page of another origin is not heard; a page of the view's own origin is.
    const std::string foreign = "data:text/html,<script>window.external.BrowserToPVM('foreign')</script>";
    WebViewNavigate(record, foreign.c_str(), foreign.size());
    ASSERT_TRUE(PumpUntil([&] { return Evaluate(page, "location.protocol + document.readyState") == "data:complete"; },
                          30000));
    kvtest::PumpFor(300);
    EXPECT_FALSE(Got("foreign"));
    const std::string second = "file://" + folder + "/second.html";
    WebViewNavigate(record, second.c_str(), second.size());
    EXPECT_TRUE(PumpUntil([] { return Got("second page"); }, 30000));
    EXPECT_FALSE(Got("foreign"));

    // Destroying the window tells the owner once and frees the record with it.
    kvplat::DestroyWindow(record->state->window);
    EXPECT_EQ(gClosed, 1);
    kvtest::PumpFor(200);

    kvplat::DestroyWindow(ownerWindow);
    kvplat::UnregisterClass("WebViewTestOwner", nullptr);
}

TEST(DisplayedWebView, OpenWebViewClosesItsViewAgainAndAClosedViewStaysQuiet) {
    KV_REQUIRE_DISPLAY();
    std::string reason;
    if (!kvplat::WebViewRuntimeAvailable(&reason))
        GTEST_SKIP() << "no web view runtime: " << reason;
    const std::string folder = KV_WEBVIEW_PAGES;
    const std::string url = "file://" + folder + "/page.html";
    EXPECT_EQ(OpenWebView("Opened", url.c_str(), 200, 100, 1), 0);
    kvtest::PumpFor(300);

    // A record closed by the shell: no close callback, and nothing reaches the callback.
    // Its window is half transparent and keeps its size limits.
    gMessages.clear();
    gClosed = 0;
    auto* record = new webview;
    record->url = url;
    record->opacity = 0.5;
    record->minWidth = 300;
    record->minHeight = 200;
    record->maxWidth = 800;
    record->maxHeight = 600;
    record->defaultWidth = 320;
    record->defaultHeight = 240;
    record->messageCallback = &OnMessage;
    record->closeCallback = &OnClose;
    ASSERT_EQ(CreateWebViewWindow(record), 0);
    ASSERT_TRUE(PumpUntil([&] { return record->state->navigationCompleted != 0; }, 30000));
    kvtest::PumpFor(200);
    const uintptr_t xid = kvplat::WebPageNativeWindow(record->state->page);
    ASSERT_NE(xid, 0u);
    EXPECT_NE(XProperty(xid, "_NET_WM_WINDOW_OPACITY").find("= 2147483647"), std::string::npos)
        << XProperty(xid, "_NET_WM_WINDOW_OPACITY");
    const std::string hints = XProperty(xid, "WM_NORMAL_HINTS");
    EXPECT_NE(hints.find("minimum size: 300 by 200"), std::string::npos) << hints;
    EXPECT_NE(hints.find("maximum size: 800 by 600"), std::string::npos) << hints;
    // Scaling mode 0: the page is drawn at scale 1.0, one page pixel to one window pixel.
    EXPECT_EQ(kvplat::WebPageZoomLevel(record->state->page), 1.0);
    EXPECT_EQ(Evaluate(record->state->page, "String(window.devicePixelRatio)"), "1");
    EXPECT_EQ(Evaluate(record->state->page, "window.innerWidth + 'x' + window.innerHeight"), "320x240");
    // A double click on the title bar brings a resized window back to its default size.
    auto pageSize = [&] { return Evaluate(record->state->page, "window.innerWidth + 'x' + window.innerHeight"); };
    kvplat::WebPageResize(record->state->page, 500, 400);
    EXPECT_TRUE(PumpUntil([&] { return pageSize() == "500x400"; }, 10000)) << pageSize();
    constexpr uint32_t kWmNcLButtonDblClk = 0x00A3, kHtCaption = 2;
    EXPECT_EQ(kvplat::SendMessage(record->state->window, kWmNcLButtonDblClk, kHtCaption, 0), 0);
    EXPECT_TRUE(PumpUntil([&] { return pageSize() == "320x240"; }, 10000)) << pageSize();
    CloseWebView(record);  // frees the record
    kvtest::PumpFor(500);
    EXPECT_EQ(gClosed, 0);
    gMessages.clear();
    kvtest::PumpFor(500);
    EXPECT_TRUE(gMessages.empty());
}

}  // namespace
