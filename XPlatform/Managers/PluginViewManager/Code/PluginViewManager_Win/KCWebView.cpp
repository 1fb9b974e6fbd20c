// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCWebView.cpp
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCWebView.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "foundation/FM/KCStPath.h"
#include "foundation/Utils/KCBundle.h"
#include "platform/Display.h"
#include "platform/Drives.h"
#include "platform/Files.h"
#include "platform/Input.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/WebView.h"
#include "platform/WindowExtras.h"
#include "platform/Windows.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

// Gives the page window.external.BrowserToPVM, which forwards a string through the browser's
// postMessage. The string then arrives in OnPageMessage through the page's message callback.
const char* const kWebViewInjectedScript = "window.external={BrowserToPVM:s=>window.chrome.webview.postMessage(s)}";

namespace {

// DestroyWebView compares window classes against this name to tell these windows from the
// process's floating window.
constexpr const char* kWebViewClassName = "kvKorvelV15_10_46web view window";
// The same proc and id are passed to SetWindowSubclass and RemoveWindowSubclass, so WM_DESTROY
// removes exactly the subclass CreateWebViewWindow installed.
constexpr uintptr_t kOwnerSubclassId = 0x57454256;  // one subclass per web view: refData is the record
// A double click on the window's title bar (Windows numbering). The page's GTK window has
// no title bar of the shell's own, so the message comes from whoever hands it on.
constexpr uint32_t kWmNcLButtonDblClk = 0x00A3;

// Returns null before CreateWebViewWindow stores the record and after FreeRecord clears it, which
// is why every handler checks the record first.
webview* RecordOf(HWND window) {
    return reinterpret_cast<webview*>(kvplat::GetWindowLongPtr(window, kvplat::kGwlpUserData));
}

// Window calls such as DestroyWindow only work on the window's own thread. Callers use this to
// choose between calling directly and going through a message.
bool OnOwnThread(HWND window) {
    return kvplat::GetWindowThreadProcessId(window, nullptr) == kvplat::GetCurrentThreadId();
}

// The owner's window: the web view window follows its showing and hiding, and its
// enabled state (on top while the owner is enabled, at the bottom while it is not).
kvplat::LResult OwnerSubclass(HWND window, uint32_t message, kvplat::WParam wParam, kvplat::LParam lParam, uintptr_t,
                              uintptr_t refData) {
    auto* record = reinterpret_cast<webview*>(refData);
    // The page follows the owner's showing only once navigation has completed, so it is not shown
    // blank. OnLoaded shows it the first time.
    if (message == kvplat::kWmShowWindow && record && record->state && record->state->page &&
        record->state->navigationCompleted)
        kvplat::WebPageShow(record->state->page, wParam != 0);
    if (message == kvplat::kWmEnable && record && record->state && record->state->page && !record->state->closing) {
        kvplat::EnableWindow(record->state->window, wParam != 0);
        kvplat::WebPageFollowOwnerEnabled(record->state->page, wParam != 0);
    }
    return kvplat::DefSubclassProc(window, message, wParam, lParam);
}

void PressKey(webview* record, uint32_t key) {
    if (!record->owner || !record->owner->window)
        return;
    // The key-down and key-up messages are posted, not sent, so the page's callback does not wait
    // for the owner's view to handle them.
    kvplat::PostMessage(record->owner->window, kvplat::kWmKeyDown, key, 0);
    kvplat::PostMessage(record->owner->window, kvplat::kWmKeyUp, key, 0);
}

// A text the page posted (already known to come from the record's own origin).
void OnPageMessage(void* user, const std::string& text) {
    auto* record = static_cast<webview*>(user);
    WebViewState* state = record->state;
    if (!state)
        return;
    // Every text, including the key names, is posted back to the page afterwards.
    if (text == "spaceBar") {
        PressKey(record, kvplat::kVkSpace);
    } else if (text == "enterKey") {
        PressKey(record, kvplat::kVkReturn);
    } else if (text == "FilesDropped") {
        // A page has no file paths to give: the files come with the window's drop.
    } else if (!state->closing && record->messageCallback) {
        intptr_t result = 0;
        record->messageCallback(record, text.c_str(), &result);
    }
    // The state and page are read again from the record because the callback may have ended the
    // page; WM_DESTROY sets the page to null.
    if (record->state && record->state->page)
        kvplat::WebPagePostString(record->state->page, text);
}

// Files dropped on the window: each reaches the page, then the page hears "FilesDropped".
void OnFilesDropped(void* user, const std::vector<std::string>& paths) {
    auto* record = static_cast<webview*>(user);
    if (!record->state || !record->state->page)
        return;
    for (const std::string& host : paths) {
        std::u16string windowsPath;
        if (kvplat::FromHostPath(host, windowsPath) != 0)
            continue;
        // JSON encoding escapes quotes and backslashes in the path, so C:\a"b arrives as
        // "C:\\a\"b". The replace handler substitutes ill-formed UTF-8 instead of throwing.
        nlohmann::json drop = {{"action", "executeDrop"}, {"url", kvplat::ToUtf8(windowsPath)}};
        const std::string script =
            "PVMToBrowser( " + drop.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + " );";
        kvplat::WebPageEvaluate(record->state->page, script);
    }
    // Posted once after the loop, even when every path failed to convert.
    kvplat::WebPagePostString(record->state->page, "FilesDropped");
}

void OnLoaded(void* user) {
    auto* record = static_cast<webview*>(user);
    if (!record->state || !record->state->page)
        return;
    // Setting this flag lets OwnerSubclass make the page follow the owner's showing and hiding
    // from now on.
    record->state->navigationCompleted = 1;
    kvplat::WebPageShow(record->state->page, true);
    kvplat::WebPageFocus(record->state->page);
}

// Ctrl or Alt with a key in the page: the owner's view gets the key, unless the record
// leaves accelerators to the browser.
bool OnAccelerator(void* user, bool down, uint32_t virtualKey) {
    auto* record = static_cast<webview*>(user);
    // Returning false leaves the key to the browser. SendMessage lets the owner handle the key
    // before true reports it consumed.
    if (record->keepAccelerators || !record->owner || !record->owner->window)
        return false;
    kvplat::SendMessage(record->owner->window, down ? kvplat::kWmKeyDown : kvplat::kWmKeyUp, virtualKey, 0);
    return true;
}

void OnCloseRequested(void* user) {
    auto* record = static_cast<webview*>(user);
    // Destroying the window runs WM_DESTROY and WM_NCDESTROY, which end the page and free the
    // record.
    if (record->state && record->state->window)
        kvplat::DestroyWindow(record->state->window);
}

void FreeRecord(HWND window, webview* record) {
    // The user data is cleared first, so any later message to the window finds no record. The page
    // is destroyed before the state that holds it is deleted.
    if (window)
        kvplat::SetWindowLongPtr(window, kvplat::kGwlpUserData, 0);
    if (!record)
        return;
    if (WebViewState* state = record->state) {
        if (state->page)
            kvplat::WebPageDestroy(state->page);
        delete state;
        record->state = nullptr;
    }
    delete record;
}

kvplat::LResult WebViewWindowProc(HWND window, uint32_t message, kvplat::WParam wParam, kvplat::LParam lParam) {
    webview* record = RecordOf(window);
    switch (message) {
    case kvplat::kWmCreate: {
        auto* cs = reinterpret_cast<const kvplat::CreateStruct*>(lParam);
        // The record is not yet in the user data during creation, so it comes from the last
        // argument of CreateWindow. A return of 0 lets creation go on.
        auto* created = cs ? static_cast<webview*>(cs->createParams) : nullptr;
        if (created && created->state)
            created->state->window = window;
        return 0;
    }
    case kvplat::kWmDestroy:
        if (record) {
            // The close callback runs once. closing is set before the call, and a close begun by
            // CloseWebView has already set it, so that path skips the callback.
            if (record->closeCallback && record->state && !record->state->closing) {
                record->state->closing = 1;
                record->closeCallback(record);
            }
            // The subclass is removed before the owner pointer is cleared, so OwnerSubclass no
            // longer holds a record about to be freed.
            if (record->owner && record->owner->window)
                kvplat::RemoveWindowSubclass(record->owner->window, &OwnerSubclass, kOwnerSubclassId);
            record->owner = nullptr;
            record->messageCallback = nullptr;
            record->closeCallback = nullptr;
            if (record->state && record->state->page) {
                // No page event may reach the record from here on.
                kvplat::WebPageDestroy(record->state->page);
                record->state->page = nullptr;
            }
        }
        return 0;
    case kvplat::kWmNcDestroy:
        // Every way a web view window goes ends here: the state and the record go with it.
        FreeRecord(window, record);
        return 0;
    case kvplat::kWmActivate:
        // Active or click-active: to the top, without taking the activation.
        if ((wParam & 0xFFFF) != 0 && record && record->state && record->state->page && !record->state->closing) {
            kvplat::WebPageRestack(record->state->page, true);
            kvplat::WebPageFocus(record->state->page);
        }
        return 0;
    case kvplat::kWmActivateApp:
        if (record && record->state && record->state->page)
            kvplat::WebPageRestack(record->state->page, wParam != 0 && kvplat::IsWindowEnabled(window));
        return 0;
    case kWmNcLButtonDblClk:
        // Back to the default size (96-dpi units), where the window stands.
        if (record && record->state && record->state->page && !record->state->closing) {
            const int32_t dpi = static_cast<int32_t>(kvplat::GetDpiForWindow(window));
            // The defaults are widened from int16 before scaling. For example, 400 wide at 144 dpi
            // gives 400 * 144 / 96 = 600.
            kvplat::WebPageResize(record->state->page, record->defaultWidth * dpi / 96,
                                  record->defaultHeight * dpi / 96);
        }
        return 0;
    // Sent by WebViewDispatch from another thread. The sender waits, so its text stays valid and
    // is not freed here.
    case kWebViewCallMessage:
        if (record && wParam)
            reinterpret_cast<KTWebViewFunction>(wParam)(record, reinterpret_cast<const char*>(lParam));
        return 1;
    // lParam is the malloc'd copy made by WebViewPost, freed here whether or not a record was
    // found.
    case kWebViewPostMessage:
        if (record && wParam)
            reinterpret_cast<KTWebViewFunction>(wParam)(record, reinterpret_cast<const char*>(lParam));
        std::free(reinterpret_cast<void*>(lParam));
        return 1;
    default:
        return kvplat::DefWindowProc(window, message, wParam, lParam);
    }
}

// A class already present counts as registered. The second lookup also accepts a class registered
// between the first check and RegisterClass.
bool RegisterWebViewClass() {
    kvplat::WindowClassInfo existing;
    if (kvplat::GetClassInfo(BoundModule(), kWebViewClassName, &existing))
        return true;
    kvplat::WindowClassInfo info;
    info.proc = &WebViewWindowProc;
    info.module = BoundModule();
    info.name = kWebViewClassName;
    return kvplat::RegisterClass(info) != 0 || kvplat::GetClassInfo(BoundModule(), kWebViewClassName, &existing);
}

}  // namespace

// Builds a path from the roaming application-data folder, a fixed cache subfolder, the
// application's leaf name and a suffix. The result is empty when the known folder cannot be found,
// and callers then skip it.
std::string GetWebViewUserDataFolder() {
    std::u16string roaming;
    if (kvplat::GetKnownFolderPath(kvplat::KnownFolder::RoamingAppData, true, roaming) != 0)
        return {};
    FM::KCStPath application;
    Utils::GetPathToCurrentApplication(application);
    return kvplat::ToUtf8(roaming) + "\\Korvel Audio\\Caches\\" + application.GetLeaf().c_str() + "kvKorvelV15_10_46";
}

// The state exists before CreateWindow so WM_CREATE can store the window handle. On any failure
// the state is deleted and nulled, and the record is left to the caller.
int CreateWebViewWindow(webview* record) {
    if (!record)
        return -1;
    record->state = new WebViewState;
    if (!RegisterWebViewClass()) {
        delete record->state;
        record->state = nullptr;
        return -1;
    }
    // The window of the window system carries the record; it is never shown itself.
    const uint32_t style = record->resizable ? (0x00C00000u | 0x00080000u | 0x00040000u)  // caption, system menu, frame
                                             : (kvplat::kWsPopup | 0x00800000u | 0x00080000u | 0x00400000u);
    // The size is 0 by 0 because the window is never shown. The record goes in as the create
    // parameter for WM_CREATE.
    HWND window = kvplat::CreateWindow(0, kWebViewClassName, record->title.c_str(), style, 0, 0, 0, 0, nullptr,
                                       BoundModule(), record);
    if (!window) {
        delete record->state;
        record->state = nullptr;
        return -1;
    }
    record->state->window = window;
    // Stored only after creation, so messages sent during CreateWindow see no record through
    // RecordOf.
    kvplat::SetWindowLongPtr(window, kvplat::kGwlpUserData, reinterpret_cast<intptr_t>(record));
    kvplat::SetWindowText(window, record->title.c_str());
    // The result is not checked: the window stays in use without a page when no browser is
    // available.
    EmbedBrowserObject(record);
    if (record->owner && record->owner->window)
        kvplat::SetWindowSubclass(record->owner->window, &OwnerSubclass, kOwnerSubclassId,
                                  reinterpret_cast<uintptr_t>(record));
    return 0;
}

int EmbedBrowserObject(webview* record) {
    // Returns 1 on every path. A record that already has a page is skipped, so a second call makes
    // no second page.
    if (!record || !record->state || record->state->page || !kvplat::WebViewRuntimeAvailable())
        return 1;  // without a browser the window stays empty
    kvplat::WebPageOptions options;
    options.title = record->title;
    options.resizable = record->resizable != 0;
    options.opacity = record->opacity;
    options.width = record->defaultWidth;
    options.height = record->defaultHeight;
    // Size limits are in 96-dpi units.
    const uint32_t dpi = kvplat::GetDpiForWindow(record->state->window);
    // A dpi of 0 is treated as 96. For example, a minimum of 300 at 120 dpi gives 375.
    auto scaled = [dpi](int16_t v) { return static_cast<int32_t>(v) * static_cast<int32_t>(dpi ? dpi : 96) / 96; };
    options.minWidth = scaled(record->minWidth);
    options.minHeight = scaled(record->minHeight);
    // A maxWidth of 0 means no maximum, and maxHeight is applied only together with maxWidth.
    if (record->maxWidth != 0) {
        options.maxWidth = scaled(record->maxWidth);
        options.maxHeight = scaled(record->maxHeight);
    }
    options.injectedScript = kWebViewInjectedScript;
    options.ownUrl = record->url;
    // Scaling mode 1 leaves the browser's own monitor scaling in force; any other draws
    // the page at scale 1.0.
    options.fixedScale = record->scalingMode != 1;
    if (record->owner && record->owner->window)
        options.ownerNative = kvplat::NativeWindowOf(record->owner->window);
    // The data folder is set only when it is found and converts to a host path; otherwise the
    // options keep their default.
    std::string host;
    if (const std::string folder = GetWebViewUserDataFolder(); !folder.empty())
        if (kvplat::ToHostPath(kvplat::ToUtf16(folder), host) == 0)
            options.dataFolder = host;
    kvplat::WebPageCallbacks callbacks;
    callbacks.user = record;
    callbacks.message = &OnPageMessage;
    callbacks.dropped = &OnFilesDropped;
    callbacks.loaded = &OnLoaded;
    callbacks.closeRequested = &OnCloseRequested;
    callbacks.accelerator = &OnAccelerator;
    record->state->page = kvplat::WebPageCreate(options, callbacks);
    if (record->state->page) {
        // A colour stored by WebViewSetColor before the page existed is applied here, before the
        // first navigation.
        if (record->state->hasColour)
            kvplat::WebPageSetBackground(record->state->page, record->state->red, record->state->green,
                                         record->state->blue);
        kvplat::WebPageNavigate(record->state->page, record->url);
    }
    return 1;
}

int OpenWebView(const char* title, const char* url, int16_t width, int16_t height, int32_t resizable) {
    auto* record = new webview;
    record->title = title ? title : "";
    record->url = url ? url : "";
    record->defaultWidth = width;
    record->defaultHeight = height;
    record->resizable = resizable;
    // CreateWebViewWindow leaves the record to the caller on failure, so it is deleted here.
    if (const int error = CreateWebViewWindow(record); error != 0) {
        delete record;
        return error;
    }
    CloseWebView(record);
    return 0;
}

void CloseWebView(webview* record) {
    if (!record || !record->state)
        return;
    WebViewState* state = record->state;
    // closing makes a second call a no-op. A posted WM_CLOSE reaches DefWindowProc, which destroys
    // the window on its own thread.
    if (state->closing)
        return;
    state->closing = 1;
    HWND window = state->window;
    if (OnOwnThread(window))
        kvplat::DestroyWindow(window);
    else
        kvplat::PostMessage(window, kvplat::kWmClose, 0, 0);
}

void DestroyWebView(webview* record) {
    if (!record || !record->state)
        return;
    HWND window = record->state->window;
    std::string className;
    // Only a window of the web view class frees the record itself, through WM_NCDESTROY.
    if (kvplat::GetClassName(window, className) && className == kWebViewClassName) {
        // A web view window frees the record itself when it goes.
        if (OnOwnThread(window))
            kvplat::DestroyWindow(window);
        else
            kvplat::PostMessage(window, kvplat::kWmClose, 0, 0);
        return;
    }
    // The process's web view lives in a floating window of the view manager.
    FreeRecord(nullptr, record);
    if (window)
        DestroyNativeWindow(window);
}

namespace {
// Guards the single process-wide record that EnsureEmbeddedWebView and ReleaseEmbeddedWebView
// share.
std::mutex gProcessWebViewLock;
webview* gProcessWebView = nullptr;
}  // namespace

webview* webview_start_edge_proc() {
    auto* record = new webview;
    record->state = new WebViewState;
    KCFloatingWindowOptions options;
    options.title = "Edge Window";
    HWND window = nullptr;
    if (CreateFloatingWindow(&options, &window) != 0 || !window) {
        FreeRecord(nullptr, record);
        return nullptr;
    }
    record->state->window = window;
    // No browser data survives from one start to the next.
    if (const std::string folder = GetWebViewUserDataFolder(); !folder.empty()) {
        uint64_t removed = 0;
        kvplat::RemoveTree(kvplat::ToUtf16(folder), removed);
    }
    EmbedBrowserObject(record);
    return record;
}

// The record is made at most once under the lock. When making it fails, null is returned and the
// next call tries again.
webview* EnsureEmbeddedWebView() {
    std::lock_guard<std::mutex> lock(gProcessWebViewLock);
    if (!gProcessWebView)
        gProcessWebView = webview_start_edge_proc();
    return gProcessWebView;
}

void ReleaseEmbeddedWebView() {
    webview* record = nullptr;
    {
        // The pointer is taken and cleared under the lock, and the window is torn down after the
        // lock is released.
        std::lock_guard<std::mutex> lock(gProcessWebViewLock);
        record = gProcessWebView;
        gProcessWebView = nullptr;
    }
    DestroyWebView(record);
}

void WebViewDispatch(webview* record, KTWebViewFunction function, const char* text) {
    if (!record || !record->state || !function)
        return;
    HWND window = record->state->window;
    // Synchronous either way: across threads SendMessage waits until the window's thread has run
    // the function.
    if (OnOwnThread(window))
        function(record, text);
    else
        kvplat::SendMessage(window, kWebViewCallMessage, reinterpret_cast<kvplat::WParam>(function),
                            reinterpret_cast<kvplat::LParam>(text));
}

void WebViewPost(webview* record, KTWebViewFunction function, const char* text) {
    if (!record || !record->state || !function)
        return;
    char* copy = nullptr;
    if (text) {
        // The copy includes the terminator, so the caller's text may go away at once. A null text
        // posts null, and a failed PostMessage frees the copy here.
        const size_t size = std::strlen(text) + 1;
        copy = static_cast<char*>(std::malloc(size));
        if (!copy)
            return;
        std::memcpy(copy, text, size);
    }
    if (!kvplat::PostMessage(record->state->window, kWebViewPostMessage, reinterpret_cast<kvplat::WParam>(function),
                             reinterpret_cast<kvplat::LParam>(copy)))
        std::free(copy);
}

int WebViewEval(webview* record, const char* script) {
    if (!record || !record->state || !record->state->page || !script)
        return -1;
    kvplat::WebPageEvaluate(record->state->page, script);
    return 0;
}

void WebViewNavigate(webview* record, const char* url, size_t length) {
    if (!record || !record->state || !record->state->page || !url)
        return;
    // The length bounds the URL, so it need not end with a zero.
    kvplat::WebPageNavigate(record->state->page, std::string(url, length));
}

void WebViewSetColor(webview* record, uint8_t red, uint8_t green, uint8_t blue) {
    if (!record || !record->state)
        return;
    WebViewState* state = record->state;
    // The colour is kept in the state so that EmbedBrowserObject can apply it to a page made
    // later.
    state->hasColour = true;
    state->red = red;
    state->green = green;
    state->blue = blue;
    if (state->page)
        kvplat::WebPageSetBackground(state->page, red, green, blue);
}

void WebViewSetFullscreen(webview* record, bool on) {
    // A request for the state already in force returns early.
    if (!record || !record->state || record->state->fullScreen == on)
        return;
    record->state->fullScreen = on;
    if (record->state->page)
        kvplat::WebPageSetFullscreen(record->state->page, on);
}

void WebViewSetTitle(webview* record, const char* title) {
    if (!record || !record->state)
        return;
    const char* text = title ? title : "";
    // The window-system window and the page get the same title, with null treated as empty.
    kvplat::SetWindowText(record->state->window, text);
    if (record->state->page)
        kvplat::WebPageSetTitle(record->state->page, text);
}

// PostQuitMessage ends the message loop of the calling thread only.
void WebViewQuit() { kvplat::PostQuitMessage(0); }

bool IsWebViewRuntimeAvailable() { return kvplat::WebViewRuntimeAvailable(); }

}  // namespace PluginViewManager
KV_END_NAMESPACE
