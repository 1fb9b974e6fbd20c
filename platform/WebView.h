// platform/WebView.h: web pages in a window of their own, shown by WebKitGTK.
//
// WebKitGTK (libwebkit2gtk-4.1, with GTK 3) is loaded when first asked for and never
// linked, so a process that shows no web page never has GTK in it. A page lives in a GTK
// top-level window on the X11 display, transient for the X11 window of its owner. The
// page talks to its owner through script messages: `window.chrome.webview.postMessage`
// sends a text, and texts posted to the page arrive as "message" events of
// `window.chrome.webview` (an event target the layer injects into every document before
// the page's own script runs).
//
// Threads: GTK belongs to the first thread that makes a page; every call of this file
// must come from that thread. While that thread has a page, its message loop also runs
// GTK's main context (GLib), where the callbacks below come from.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvplat {

struct WebPage;

/// WebPageCallbacks: what a page reports to its owner. Every pointer may be null.
struct WebPageCallbacks {
    void* user = nullptr;
    /// A text posted by the page, when the page shown is of the page's own origin.
    void (*message)(void* user, const std::string& text) = nullptr;
    /// Files dropped on the page's window (host paths, in the order of the drop).
    void (*dropped)(void* user, const std::vector<std::string>& paths) = nullptr;
    /// A navigation completed.
    void (*loaded)(void* user) = nullptr;
    /// The user closed the window (the page stays until WebPageDestroy).
    void (*closeRequested)(void* user) = nullptr;
    /// A key pressed (down) or released in the page while Ctrl or Alt is held, as a
    /// Windows virtual key; true takes the key from the page.
    bool (*accelerator)(void* user, bool down, uint32_t virtualKey) = nullptr;
};

/// WebPageOptions: how a page's window is made.
struct WebPageOptions {
    std::string title;
    bool resizable = true;
    double opacity = 1.0;
    int32_t width = 0, height = 0;  // 0: GTK's default
    /// The smallest and largest size the user can give the window (pixels); a largest
    /// width of 0: no largest size.
    int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    /// The X11 window that owns the page's window (its window stays above it), or 0.
    uintptr_t ownerNative = 0;
    /// The folder of the page's browser data (cookies, storage, caches); host path.
    std::string dataFolder;
    /// Script run in every document before the page's own script.
    std::string injectedScript;
    /// The origin of the pages that may post messages and read the clipboard: the
    /// origin of this address.
    std::string ownUrl;
    /// The page is drawn at scale 1.0 (zoom 1.0, one page pixel to one window pixel)
    /// whatever the scale of the monitor; false leaves the browser's own scaling in force.
    bool fixedScale = true;
};

/// WebViewRuntimeAvailable: whether WebKitGTK can be loaded and GTK opens the display.
/// Why not, in *reason when given.
bool WebViewRuntimeAvailable(std::string* reason = nullptr);

/// WebPageCreate: makes a page and its (hidden) window; null when WebKitGTK cannot be had.
WebPage* WebPageCreate(const WebPageOptions& options, const WebPageCallbacks& callbacks);
/// WebPageDestroy: destroys the window and frees the page; no callback comes afterwards.
void WebPageDestroy(WebPage* page);

void WebPageNavigate(WebPage* page, const std::string& url);
/// WebPageEvaluate: runs script in the page; done (optional) gets whether it ran and its
/// value as text.
void WebPageEvaluate(WebPage* page, const std::string& script,
                     std::function<void(bool ok, const std::string& value)> done = {});
/// WebPagePostString: delivers a text to the page as a "message" event.
void WebPagePostString(WebPage* page, const std::string& text);
void WebPageShow(WebPage* page, bool visible);
bool WebPageVisible(WebPage* page);
/// WebPageFollowOwnerEnabled: an enabled owner puts the page's window above the others
/// (kept above) and takes input; a disabled one puts it below the others, without input.
void WebPageFollowOwnerEnabled(WebPage* page, bool enabled);
/// WebPageRestack: puts the page's window above (top) or below all others, without
/// activating it.
void WebPageRestack(WebPage* page, bool top);
/// WebPageEnabled: whether the page's window takes input.
bool WebPageEnabled(WebPage* page);
void WebPageResize(WebPage* page, int32_t width, int32_t height);
void WebPageSetTitle(WebPage* page, const std::string& title);
std::string WebPageWindowTitle(WebPage* page);
/// WebPageDocumentTitle: the title of the document shown.
std::string WebPageDocumentTitle(WebPage* page);
std::string WebPageUri(WebPage* page);
void WebPageSetBackground(WebPage* page, uint8_t red, uint8_t green, uint8_t blue);
void WebPageSetFullscreen(WebPage* page, bool on);
void WebPageFocus(WebPage* page);
/// WebPageZoomLevel: the page's zoom level (1.0: not zoomed); 0 without a page.
double WebPageZoomLevel(WebPage* page);
/// WebPageNativeWindow: the X11 window of the page's window (0 before it is realised).
uintptr_t WebPageNativeWindow(WebPage* page);

/// WebPageDropUriList: the drop hook: a text/uri-list dropped on the page's window, as
/// the window's drop handler receives it. Local files are reported to `dropped`; other
/// addresses and names holding a backslash are left out.
void WebPageDropUriList(WebPage* page, const std::string& uriList);

/// WebOrigin: the origin of an address ("scheme://host[:port]", scheme and host in lower
/// case, the scheme's default port left out; "file://" for local files); empty for an
/// address without one (no scheme, "about:", "data:").
std::string WebOrigin(const std::string& url);
/// SameWebOrigin: both addresses have an origin and it is the same.
bool SameWebOrigin(const std::string& a, const std::string& b);

}  // namespace kvplat
