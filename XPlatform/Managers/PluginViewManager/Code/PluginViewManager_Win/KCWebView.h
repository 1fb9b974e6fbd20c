// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCWebView.h: web
// content in a window of its own, owned by a plug-in view.
//
// The browser is WebKitGTK, reached through the platform layer (loaded only when a web
// view is made). A record's window is a window of the window system that carries the
// record and serves the cross-thread calls (messages 32769 and 32770); the page itself
// shows in a GTK window kept above the owner view's window.
//
// The page's side of the protocol: `window.external.BrowserToPVM(text)` posts a text to
// the shell, and every text the shell handles comes back to the page as a "message"
// event of `window.chrome.webview`. "spaceBar" and "enterKey" become key presses of the
// owner's view window; files dropped on the window reach the page one by one as
// `PVMToBrowser( {"action":"executeDrop","url":<path>} );`, followed by "FilesDropped";
// any other text goes to the record's message callback.
//
// Threads: everything runs on the thread that made the record's window; other threads
// use WebViewDispatch and WebViewPost.
#pragma once
#include <cstdint>
#include <string>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h"
#include "foundation/KVBuild.h"

namespace kvplat {
struct WebPage;
}

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

struct webview;

/// The window messages of a web view window: call the function in wParam with the record
/// and the text in lParam; the second one then frees the text.
constexpr uint32_t kWebViewCallMessage = 32769;
constexpr uint32_t kWebViewPostMessage = 32770;

/// A message callback: (record, text of the page, result out).
using KTWebViewMessageCallback = void (*)(webview* record, const char* text, intptr_t* result);
using KTWebViewCloseCallback = void (*)(webview* record);
/// A function run on the web view's thread by WebViewDispatch and WebViewPost.
using KTWebViewFunction = void (*)(webview* record, const char* text);

/// WebViewState: the browser side of a record. Owner: the record's window, which frees it
/// (with the record) when it is destroyed.
struct WebViewState {
    HWND window = nullptr;
    kvplat::WebPage* page = nullptr;
    bool fullScreen = false;
    uint8_t closing = 0;
    uint8_t navigationCompleted = 0;
    bool hasColour = false;
    uint8_t red = 0, green = 0, blue = 0;
};

/// webview: one web view. Made with new by the caller; from a successful
/// CreateWebViewWindow on it belongs to its window and is freed with it.
struct webview {
    std::string url, title, iconPath;
    int16_t defaultWidth = 0, defaultHeight = 0;
    int16_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;  // 96-dpi units; maxWidth 0: none
    int32_t resizable = 1;
    uint8_t keepAccelerators = 0;
    double opacity = 1.0;
    KTWebViewMessageCallback messageCallback = nullptr;
    KTWebViewCloseCallback closeCallback = nullptr;
    WebViewState* state = nullptr;
    KCNativeView* owner = nullptr;  // whose window owns the web view and gets its keys
    int32_t scalingMode = 0;
};

/// The text run in every document: the page's way to the shell.
extern const char* const kWebViewInjectedScript;

/// CreateWebViewWindow: makes the record's window and embeds the browser; 0, or -1 when
/// the window cannot be made (the record then stays the caller's).
int CreateWebViewWindow(webview* record);
/// EmbedBrowserObject: starts the browser for the record's url in its window; 1. Without
/// a browser (no WebKitGTK or no display) the window stays empty.
int EmbedBrowserObject(webview* record);
/// OpenWebView: fills a record, makes its window (its error returned as it comes), then
/// closes the web view again; 0.
int OpenWebView(const char* title, const char* url, int16_t width, int16_t height, int32_t resizable);
/// CloseWebView: unless already closing, marks the record closing and destroys its window
/// (on another thread: posts WM_CLOSE). The record is freed with the window.
void CloseWebView(webview* record);
/// DestroyWebView: destroys the record's window and frees the record (on another thread
/// than the window's, a web view window is asked to close).
void DestroyWebView(webview* record);
void WebViewDispatch(webview* record, KTWebViewFunction function, const char* text);
void WebViewPost(webview* record, KTWebViewFunction function, const char* text);
/// WebViewEval: runs script in the page; 0, or -1 without a page.
int WebViewEval(webview* record, const char* script);
void WebViewNavigate(webview* record, const char* url, size_t length);
void WebViewSetColor(webview* record, uint8_t red, uint8_t green, uint8_t blue);
void WebViewSetFullscreen(webview* record, bool on);
void WebViewSetTitle(webview* record, const char* title);
void WebViewQuit();
/// webview_start_edge_proc: starts the process's web view: a hidden floating window
/// ("Edge Window") holding a browser with no page yet, after deleting the browser's data
/// folder with everything in it. The new record, or null when the window cannot be made
/// (the view manager not initialised).
webview* webview_start_edge_proc();
/// EnsureEmbeddedWebView: the process's web view, started when there is none.
webview* EnsureEmbeddedWebView();
/// ReleaseEmbeddedWebView: stops the process's web view, when there is one (also done
/// by the view manager's Terminate).
void ReleaseEmbeddedWebView();
/// IsWebViewRuntimeAvailable: WebKitGTK can be loaded and a display exists.
bool IsWebViewRuntimeAvailable();
/// GetWebViewUserDataFolder: the browser's data folder (Windows path, UTF-8).
std::string GetWebViewUserDataFolder();

}  // namespace PluginViewManager
KV_END_NAMESPACE
