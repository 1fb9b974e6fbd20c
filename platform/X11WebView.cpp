// platform/X11WebView.cpp: web pages shown by WebKitGTK, loaded at run time.
//
// Only the few GLib, GTK and WebKit functions used here are declared, as pointers taken
// from the loaded library; no header of those libraries is included. GTK runs on the
// thread that made the first page, and that thread's message loop iterates GLib's
// default main context (through the window system's thread pump).
#include "platform/WebView.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/Display.h"
#include "platform/DisplayBackend.h"
#include "platform/X11Backend.h"

namespace kvplat {
namespace {

// ---- the C interface of GLib, GTK and WebKit, as far as it is used --------------------

using gboolean = int;
using GType = size_t;
using GCallback = void (*)();
// Mirrors GLib's error record so that OnEvaluated can read message from an error WebKit hands
// back; such errors are released with g_error_free and never deleted here.
struct GError {
    uint32_t domain;
    int code;
    char* message;
};
// Colour components run from 0 to 1; WebPageSetBackground fills them by dividing byte values by
// 255.
struct GdkRGBA {
    double red, green, blue, alpha;
};
// Describes one accepted drop type; WebPageCreate uses a single entry for text/uri-list.
struct GtkTargetEntry {
    const char* target;
    unsigned flags;
    unsigned info;
};
// GDK's key event, as GTK 3 documents it.
struct GdkEventKey {
    // OnKey reads only type, state, keyval and isModifier, but every field stays in GDK's order so
    // that those members land at the offsets GDK writes.
    int type;
    void* window;
    int8_t sendEvent;
    uint32_t time;
    unsigned state;
    unsigned keyval;
    int length;
    char* string;
    uint16_t hardwareKeycode;
    uint8_t group;
    unsigned isModifier : 1;
};
// Same field order as GDK's geometry record; WebPageCreate fills only the min and max sizes and
// leaves the rest zero, and the hint mask passed with it tells GTK which fields count.
struct GdkGeometry {
    int minWidth, minHeight, maxWidth, maxHeight;
    int baseWidth, baseHeight, widthInc, heightInc;
    double minAspect, maxAspect;
    int winGravity;
};
using GAsyncReadyCallback = void (*)(void* source, void* result, void* user);

// Enum and flag values of the C interfaces, written out because no header is included, so each
// must equal the library's own value.
constexpr int kGtkWindowToplevel = 0;
constexpr int kWebKitLoadFinished = 3;
constexpr int kInjectAllFrames = 0;
constexpr int kInjectAtDocumentStart = 0;
// Combines GTK's motion, highlight and drop defaults for a drag destination.
constexpr int kGtkDestDefaultAll = 0x07;
constexpr int kGdkActionCopy = 1 << 1;
constexpr unsigned kGdkControlMask = 1u << 2;
constexpr unsigned kGdkAltMask = 1u << 3;  // GDK_MOD1_MASK
constexpr int kGdkHintMinSize = 1 << 1;
constexpr int kGdkHintMaxSize = 1 << 2;
// Name of the script message handler; it has to match messageHandlers.korvel in kRelayScript and
// the detail of the "script-message-received::korvel" signal.
constexpr const char* kHandlerName = "korvel";

// Filled by Load through dlsym, one field per symbol of the same name; once Runtime::loaded is
// true every required pointer is non-null, and only the clipboard request type may still be null.
struct Api {
    // GLib and GObject
    gboolean (*g_main_context_iteration)(void* context, gboolean mayBlock);
    unsigned long (*g_signal_connect_data)(void* instance, const char* signal, GCallback handler, void* data,
                                           void* destroy, int flags);
    void (*g_signal_stop_emission_by_name)(void* instance, const char* signal);
    void* (*g_object_new)(GType type, const char* firstProperty, ...);
    void (*g_object_unref)(void* object);
    void (*g_free)(void* memory);
    void (*g_error_free)(GError* error);
    gboolean (*g_type_check_instance_is_a)(void* instance, GType type);
    char* (*g_filename_from_uri)(const char* uri, char** hostname, GError** error);
    // GTK and GDK
    void (*gdk_set_allowed_backends)(const char* backends);
    gboolean (*gtk_init_check)(int* argc, char*** argv);
    void* (*gtk_window_new)(int type);
    void (*gtk_window_set_title)(void* window, const char* title);
    const char* (*gtk_window_get_title)(void* window);
    void (*gtk_window_set_default_size)(void* window, int width, int height);
    void (*gtk_window_resize)(void* window, int width, int height);
    void (*gtk_window_set_resizable)(void* window, gboolean resizable);
    void (*gtk_window_fullscreen)(void* window);
    void (*gtk_window_unfullscreen)(void* window);
    void (*gtk_widget_set_opacity)(void* widget, double opacity);
    void (*gtk_window_set_geometry_hints)(void* window, void* widget, const GdkGeometry* geometry, int mask);
    void (*gtk_container_add)(void* container, void* widget);
    void (*gtk_widget_show_all)(void* widget);
    void (*gtk_widget_hide)(void* widget);
    gboolean (*gtk_widget_get_visible)(void* widget);
    void (*gtk_widget_realize)(void* widget);
    void (*gtk_widget_destroy)(void* widget);
    void (*gtk_widget_grab_focus)(void* widget);
    void* (*gtk_widget_get_window)(void* widget);
    void (*gtk_widget_set_sensitive)(void* widget, gboolean sensitive);
    gboolean (*gtk_widget_get_sensitive)(void* widget);
    void (*gtk_window_set_keep_above)(void* window, gboolean above);
    void (*gdk_window_raise)(void* window);
    void (*gdk_window_lower)(void* window);
    void (*gtk_drag_dest_unset)(void* widget);
    void (*gtk_drag_dest_set)(void* widget, int flags, const GtkTargetEntry* targets, int count, int actions);
    void (*gtk_drag_finish)(void* context, gboolean success, gboolean remove, uint32_t time);
    const unsigned char* (*gtk_selection_data_get_data)(void* selection);
    int (*gtk_selection_data_get_length)(void* selection);
    unsigned long (*gdk_x11_window_get_xid)(void* window);
    void* (*gdk_window_get_display)(void* window);
    void (*gdk_window_set_opacity)(void* window, double opacity);
    void* (*gdk_x11_display_get_xdisplay)(void* display);
    // WebKit and JavaScriptCore
    GType (*webkit_web_view_get_type)();
    GType (*webkit_website_data_manager_get_type)();
    void* (*webkit_web_context_new_with_website_data_manager)(void* manager);
    void* (*webkit_user_content_manager_new)();
    void* (*webkit_user_script_new)(const char* source, int frames, int time, const char* const* allow,
                                    const char* const* block);
    void* (*webkit_user_script_new_for_world)(const char* source, int frames, int time, const char* world,
                                              const char* const* allow, const char* const* block);
    void (*webkit_user_script_unref)(void* script);
    void (*webkit_user_content_manager_add_script)(void* manager, void* script);
    gboolean (*webkit_user_content_manager_register_script_message_handler_in_world)(void* manager, const char* name,
                                                                                     const char* world);
    void* (*webkit_javascript_result_get_js_value)(void* result);
    gboolean (*jsc_value_is_string)(void* value);
    char* (*jsc_value_to_string)(void* value);
    gboolean (*jsc_value_is_object)(void* value);
    void* (*jsc_value_object_get_property)(void* value, const char* name);
    void (*webkit_web_view_load_uri)(void* view, const char* uri);
    const char* (*webkit_web_view_get_uri)(void* view);
    const char* (*webkit_web_view_get_title)(void* view);
    void (*webkit_web_view_evaluate_javascript)(void* view, const char* script, intptr_t length, const char* world,
                                                const char* sourceUri, void* cancellable, GAsyncReadyCallback done,
                                                void* user);
    void* (*webkit_web_view_evaluate_javascript_finish)(void* view, void* result, GError** error);
    void (*webkit_web_view_set_background_color)(void* view, const GdkRGBA* rgba);
    void (*webkit_web_view_set_zoom_level)(void* view, double level);
    double (*webkit_web_view_get_zoom_level)(void* view);
    void (*webkit_permission_request_allow)(void* request);
    void (*webkit_permission_request_deny)(void* request);
    // Newer WebKit only (may be missing): the clipboard-reading request.
    GType (*webkit_clipboard_permission_request_get_type)();
};

// once guards loading and GTK start-up for the whole process; loaded, gtkReady and failure record
// how that went, and gtkThread is the thread that ran it, the only one OnGtkThread accepts.
struct Runtime {
    std::once_flag once;
    bool loaded = false;
    bool gtkReady = false;
    std::string failure;
    std::thread::id gtkThread;
    Api api{};
};

// Allocated once and never deleted, so the table outlives static destructors and A() stays usable
// up to process exit.
Runtime& R() {
    static Runtime* r = new Runtime;  // GTK is never unloaded
    return *r;
}

// Stores the symbol, or null, into out; only the first missing required name is kept, so a failure
// names one symbol; optional lookups never touch missing.
template <typename F>
bool Bind(void* lib, const char* name, F& out, bool required, std::string& missing) {
    out = reinterpret_cast<F>(dlsym(lib, name));
    if (!out && required && missing.empty())
        missing = name;
    return out != nullptr;
}

// Opens the 4.1 library with RTLD_NOW | RTLD_LOCAL and resolves every symbol through that handle;
// every lookup is tried even after a miss, and on any failure loaded stays false and failure holds
// a readable reason.
void Load(Runtime& r) {
    void* lib = dlopen("libwebkit2gtk-4.1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* e = dlerror();
        r.failure = std::string("WebKitGTK (libwebkit2gtk-4.1.so.0) cannot be loaded: ") + (e ? e : "");
        return;
    }
    std::string missing;
    Api& a = r.api;
// The macro turns the member name into the symbol string, so each Api field name has to be spelled
// exactly as the library exports it.
#define KV_BIND(name) Bind(lib, #name, a.name, true, missing)
    KV_BIND(g_main_context_iteration);
    KV_BIND(g_signal_connect_data);
    KV_BIND(g_signal_stop_emission_by_name);
    KV_BIND(g_object_new);
    KV_BIND(g_object_unref);
    KV_BIND(g_free);
    KV_BIND(g_error_free);
    KV_BIND(g_type_check_instance_is_a);
    KV_BIND(g_filename_from_uri);
    KV_BIND(gdk_set_allowed_backends);
    KV_BIND(gtk_init_check);
    KV_BIND(gtk_window_new);
    KV_BIND(gtk_window_set_title);
    KV_BIND(gtk_window_get_title);
    KV_BIND(gtk_window_set_default_size);
    KV_BIND(gtk_window_resize);
    KV_BIND(gtk_window_set_resizable);
    KV_BIND(gtk_window_fullscreen);
    KV_BIND(gtk_window_unfullscreen);
    KV_BIND(gtk_widget_set_opacity);
    KV_BIND(gtk_window_set_geometry_hints);
    KV_BIND(gtk_container_add);
    KV_BIND(gtk_widget_show_all);
    KV_BIND(gtk_widget_hide);
    KV_BIND(gtk_widget_get_visible);
    KV_BIND(gtk_widget_realize);
    KV_BIND(gtk_widget_destroy);
    KV_BIND(gtk_widget_grab_focus);
    KV_BIND(gtk_widget_get_window);
    KV_BIND(gtk_widget_set_sensitive);
    KV_BIND(gtk_widget_get_sensitive);
    KV_BIND(gtk_window_set_keep_above);
    KV_BIND(gdk_window_raise);
    KV_BIND(gdk_window_lower);
    KV_BIND(gtk_drag_dest_unset);
    KV_BIND(gtk_drag_dest_set);
    KV_BIND(gtk_drag_finish);
    KV_BIND(gtk_selection_data_get_data);
    KV_BIND(gtk_selection_data_get_length);
    KV_BIND(gdk_x11_window_get_xid);
    KV_BIND(gdk_window_get_display);
    KV_BIND(gdk_window_set_opacity);
    KV_BIND(gdk_x11_display_get_xdisplay);
    KV_BIND(webkit_web_view_get_type);
    KV_BIND(webkit_website_data_manager_get_type);
    KV_BIND(webkit_web_context_new_with_website_data_manager);
    KV_BIND(webkit_user_content_manager_new);
    KV_BIND(webkit_user_script_new);
    KV_BIND(webkit_user_script_new_for_world);
    KV_BIND(webkit_user_script_unref);
    KV_BIND(webkit_user_content_manager_add_script);
    KV_BIND(webkit_user_content_manager_register_script_message_handler_in_world);
    KV_BIND(webkit_javascript_result_get_js_value);
    KV_BIND(jsc_value_is_string);
    KV_BIND(jsc_value_to_string);
    KV_BIND(jsc_value_is_object);
    KV_BIND(jsc_value_object_get_property);
    KV_BIND(webkit_web_view_load_uri);
    KV_BIND(webkit_web_view_get_uri);
    KV_BIND(webkit_web_view_get_title);
    KV_BIND(webkit_web_view_evaluate_javascript);
    KV_BIND(webkit_web_view_evaluate_javascript_finish);
    KV_BIND(webkit_web_view_set_background_color);
    KV_BIND(webkit_web_view_set_zoom_level);
    KV_BIND(webkit_web_view_get_zoom_level);
    KV_BIND(webkit_permission_request_allow);
    KV_BIND(webkit_permission_request_deny);
#undef KV_BIND
    // Optional: when absent, OnPermission leaves every permission request to WebKit's default.
    Bind(lib, "webkit_clipboard_permission_request_get_type", a.webkit_clipboard_permission_request_get_type, false,
         missing);
    if (!missing.empty()) {
        r.failure = "WebKitGTK lacks " + missing;
        return;  // the library stays loaded: GTK cannot be unloaded safely
    }
    r.loaded = true;
}

// Loads WebKitGTK and starts GTK on the calling thread (once per process).
Runtime* Ready(std::string* reason) {
    Runtime& r = R();
    // The display check runs on every call and before call_once, so a call without a display
    // returns a reason without using up the once flag.
    if (!IsDisplayed()) {
        if (reason)
            *reason = "no X11 display";
        return nullptr;
    }
    // Runs at most once per process even when it fails; later calls only report r.failure. The
    // thread that gets here first becomes the GTK thread.
    std::call_once(r.once, [&r] {
        Load(r);
        if (!r.loaded)
            return;
        // Must come before gtk_init_check; the code relies on X11 ids (gdk_x11_window_get_xid,
        // XSetTransientForHint), so GDK is held to the X11 backend.
        r.api.gdk_set_allowed_backends("x11");
        // Null argc and argv mean GTK parses no command-line options.
        r.gtkReady = r.api.gtk_init_check(nullptr, nullptr) != 0;
        if (!r.gtkReady)
            r.failure = "GTK cannot open the display";
        r.gtkThread = std::this_thread::get_id();
    });
    // Reached both when loading failed and when GTK could not open the display; failure says
    // which.
    if (!r.loaded || !r.gtkReady) {
        if (reason)
            *reason = r.failure;
        return nullptr;
    }
    return &r;
}

// Only meaningful after Ready has succeeded, since until then every pointer is null; each use in
// this file sits behind Ready, OnGtkThread or a page that exists.
const Api& A() { return R().api; }

// ---- the thread pump ---------------------------------------------------------------------

thread_local int tPages = 0;
// tPages counts the pages made on this thread, and tPumping marks a PumpGtk call in progress; both
// are per thread, and only the GTK thread ever changes them.
thread_local bool tPumping = false;

// Installed as the thread pump while this thread has at least one page; it dispatches at most 64
// pending GLib sources and stops as soon as an iteration finds nothing to do, so the owner's loop
// gets control back even when GLib keeps having work.
void PumpGtk() {
    if (tPumping)  // a callback of the main context runs a message loop of its own
        return;
    tPumping = true;
    // A null context is GLib's default main context, and mayBlock 0 makes each iteration return at
    // once when nothing is pending.
    for (int i = 0; i < 64 && A().g_main_context_iteration(nullptr, 0); ++i) {
    }
    tPumping = false;
}

// ---- text helpers -------------------------------------------------------------------------

// A JavaScript string literal holding text (UTF-8 passes through unchanged).
std::string ScriptString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '<': out += "\\u003c"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                       (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                        static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                // U+2028 and U+2029 end a line in older script engines.
                out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                i += 2;
            } else {
                // Every other byte, including the rest of any UTF-8 sequence, is copied as it
                // stands.
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// The page's side, in the page's own script world: an event target through which the
// page posts texts (as a DOM event) and receives them.
const char* kBridgeScript =
    "(()=>{if(window.chrome&&window.chrome.webview&&window.chrome.webview.__korvelDeliver)return;"
    "const t=new EventTarget();window.chrome=window.chrome||{};"
    "window.chrome.webview={postMessage:s=>document.dispatchEvent("
    "new CustomEvent('korvel-post',{detail:String(s)})),"
    "addEventListener:(n,f,o)=>t.addEventListener(n,f,o),"
    "removeEventListener:(n,f,o)=>t.removeEventListener(n,f,o),"
    "__korvelDeliver:d=>t.dispatchEvent(new MessageEvent('message',{data:d}))};})();";

// The shell's side, in a script world of its own that the page cannot reach: it hands
// each posted text on with the address of the document that posted it, which the page
// cannot forge.
constexpr const char* kShellWorld = "korvel";
// Listens in the capture phase on document and drops events whose detail is not a string; the
// object it posts carries the two properties href and text that OnScriptMessage reads.
const char* kRelayScript =
    "document.addEventListener('korvel-post',e=>{if(typeof e.detail==='string')"
    "window.webkit.messageHandlers.korvel.postMessage({href:String(location.href),text:e.detail});},true);";

}  // namespace

// ---- the page ---------------------------------------------------------------------------

struct WebPage {
    // After gtk_container_add the window holds the view, and destroying the window takes the view
    // with it.
    void* window = nullptr;  // GtkWindow
    void* view = nullptr;    // WebKitWebView
    // Created in WebPageCreate, given to the view as its user-content-manager, and the object on
    // which the script message signal is connected.
    void* contentManager = nullptr;
    WebPageCallbacks callbacks;
    // Reference for SameWebOrigin in OnScriptMessage and OnPermission; if it is empty, WebOrigin
    // gives an empty origin, so every message is dropped and every clipboard request is denied.
    std::string ownUrl;
    // Keyvals whose press the owner took; OnKey routes the release of each of them to the owner
    // too.
    std::set<unsigned> heldKeys;  // keys whose press went to the owner
    // Shared with each pending EvalCall; WebPageDestroy clears it so that a late evaluation result
    // never calls its done on a page that is gone.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
};

namespace {

// Yields the property's text, or an empty string when the property is missing or is not a string;
// the C string is freed and the value unreferenced before returning.
std::string PropertyText(void* object, const char* name) {
    void* value = A().jsc_value_object_get_property(object, name);
    if (!value)
        return {};
    std::string out;
    if (A().jsc_value_is_string(value)) {
        char* text = A().jsc_value_to_string(value);
        out = text ? text : "";
        A().g_free(text);
    }
    A().g_object_unref(value);
    return out;
}

void OnScriptMessage(void*, void* result, void* user) {
    auto* page = static_cast<WebPage*>(user);
    void* value = A().webkit_javascript_result_get_js_value(result);
    if (!value || !A().jsc_value_is_object(value))
        return;
    const std::string href = PropertyText(value, "href");
    const std::string text = PropertyText(value, "text");
    if (!SameWebOrigin(href, page->ownUrl))
        return;  // a foreign document gets no word with the owner
    if (page->callbacks.message)
        page->callbacks.message(page->callbacks.user, text);
}

// Only the finished stage (3) is reported; started, redirected and committed are ignored, and
// every finished navigation fires loaded, not just the first.
void OnLoadChanged(void*, int event, void* user) {
    auto* page = static_cast<WebPage*>(user);
    if (event == kWebKitLoadFinished && page->callbacks.loaded)
        page->callbacks.loaded(page->callbacks.user);
}

// Returning 1 marks the request as answered here; returning 0 leaves it to WebKit. Clipboard
// requests are allowed only while the view's current address has the same origin as ownUrl.
gboolean OnPermission(void*, void* request, void* user) {
    auto* page = static_cast<WebPage*>(user);
    const Api& a = A();
    if (!a.webkit_clipboard_permission_request_get_type ||
        !a.g_type_check_instance_is_a(request, a.webkit_clipboard_permission_request_get_type()))
        return 0;  // every other request keeps WebKit's default answer
    const char* uri = a.webkit_web_view_get_uri(page->view);
    if (SameWebOrigin(uri ? uri : "", page->ownUrl))
        a.webkit_permission_request_allow(request);
    else
        a.webkit_permission_request_deny(request);
    return 1;
}

// Returning 1 stops GTK's default, which would destroy the window; the window stays until the
// owner calls WebPageDestroy or hides it.
gboolean OnDeleteEvent(void*, void*, void* user) {
    auto* page = static_cast<WebPage*>(user);
    if (page->callbacks.closeRequested)
        page->callbacks.closeRequested(page->callbacks.user);
    return 1;  // the owner decides when the window goes
}

// Connected to both press and release. Example: Ctrl+S pressed is offered as a key-down and, if
// taken, S is stored; when Ctrl is released before S, the release of S has no Ctrl bit but is
// still offered because S is held.
gboolean OnKey(void*, GdkEventKey* event, void* user) {
    auto* page = static_cast<WebPage*>(user);
    constexpr int kGdkKeyPress = 8;
    const bool down = event->type == kGdkKeyPress;
    if (!page->callbacks.accelerator || event->isModifier)
        return 0;  // Ctrl and Alt themselves stay with the page
    // The release of a key whose press went to the owner goes there too, even when Ctrl
    // or Alt was let go first, so that the owner never keeps a key held.
    const bool held = page->heldKeys.count(event->keyval) != 0;
    if (!held && !(event->state & (kGdkControlMask | kGdkAltMask)))
        return 0;
    // Keys for which VirtualKeyFromKeySym gives 0 stay with the page, whatever modifiers are down.
    const int key = x11::VirtualKeyFromKeySym(event->keyval);
    if (key == 0)
        return 0;
    // The key leaves the set before the owner is asked, so it is forgotten whether or not the
    // owner takes the release.
    if (!down && held)
        page->heldKeys.erase(event->keyval);
    const bool taken = page->callbacks.accelerator(page->callbacks.user, down, static_cast<uint32_t>(key));
    // Only a press the owner took is stored; a declined press leaves its release to the Ctrl/Alt
    // rule above.
    if (taken && down)
        page->heldKeys.insert(event->keyval);
    // Returning 1 keeps the event from reaching the web view.
    return taken ? 1 : 0;
}

// The x, y and info arguments of the signal are not used; the drag is finished as successful only
// when some data arrived, and it is never asked to remove the source data.
void OnDragData(void* widget, void* context, int, int, void* selection, unsigned, unsigned time, void* user) {
    auto* page = static_cast<WebPage*>(user);
    const Api& a = A();
    const unsigned char* data = a.gtk_selection_data_get_data(selection);
    const int length = a.gtk_selection_data_get_length(selection);
    // Stopping the emission keeps the rest of it, including the web view's own handling, from
    // seeing this drop.
    a.g_signal_stop_emission_by_name(widget, "drag-data-received");
    std::string list = data && length > 0 ? std::string(reinterpret_cast<const char*>(data), length) : "";
    a.gtk_drag_finish(context, !list.empty(), 0, time);
    if (!list.empty())
        WebPageDropUriList(page, list);
}

// No destroy notifier and flags 0: data is the raw page pointer and nothing is freed with the
// handler, so the page has to outlive the instance it is connected to, which WebPageDestroy keeps
// by destroying the window before deleting the page.
void Connect(void* instance, const char* signal, GCallback handler, void* data) {
    A().g_signal_connect_data(instance, signal, handler, data, nullptr, 0);
}

// Casts a handler written with the signal's real signature; that signature has to match what GTK
// passes for the signal, or the call is undefined.
template <typename F>
GCallback Cb(F f) {
    return reinterpret_cast<GCallback>(f);
}

// Heap object passed as user data to the evaluation; OnEvaluated takes ownership and deletes it.
struct EvalCall {
    std::function<void(bool, const std::string&)> done;
    std::shared_ptr<std::atomic<bool>> alive;
};

// ok is true only when finish returned a value; text is then that value converted to a string by
// JavaScriptCore, otherwise the error message. The unique_ptr frees the call on every path,
// including when done is skipped.
void OnEvaluated(void* source, void* result, void* user) {
    std::unique_ptr<EvalCall> call(static_cast<EvalCall*>(user));
    const Api& a = A();
    GError* error = nullptr;
    void* value = a.webkit_web_view_evaluate_javascript_finish(source, result, &error);
    bool ok = value != nullptr;
    std::string text;
    if (value) {
        char* s = a.jsc_value_to_string(value);
        text = s ? s : "";
        a.g_free(s);
        a.g_object_unref(value);
    } else if (error) {
        text = error->message ? error->message : "";
    }
    if (error)
        a.g_error_free(error);
    if (call->done && call->alive->load())
        call->done(ok, text);
}

// False before GTK is up and on every thread but the one that started it; every WebPage function
// checks it, so calls from other threads do nothing or return empty values.
bool OnGtkThread() { return R().gtkReady && std::this_thread::get_id() == R().gtkThread; }

}  // namespace

// The first call may load WebKitGTK and start GTK, making the calling thread the GTK thread.
bool WebViewRuntimeAvailable(std::string* reason) { return Ready(reason) != nullptr; }

// Returns null when the runtime is missing or the caller is not the GTK thread. Builds data
// manager, context, content manager with its scripts, view, signal handlers and window, in that
// order, then realizes the window; the caller owns the result and frees it with WebPageDestroy.
WebPage* WebPageCreate(const WebPageOptions& options, const WebPageCallbacks& callbacks) {
    if (!Ready(nullptr) || !OnGtkThread())
        return nullptr;
    const Api& a = A();
    auto page = std::make_unique<WebPage>();
    page->callbacks = callbacks;
    page->ownUrl = options.ownUrl;

    void* dataManager = nullptr;
    // Example: dataFolder /d gives the data directory /d and the cache directory /d/cache; an
    // empty folder makes a manager with no directories set.
    if (!options.dataFolder.empty()) {
        const std::string cache = options.dataFolder + "/cache";
        dataManager = a.g_object_new(a.webkit_website_data_manager_get_type(), "base-data-directory",
                                     options.dataFolder.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    } else {
        dataManager = a.g_object_new(a.webkit_website_data_manager_get_type(), nullptr);
    }
    void* context = a.webkit_web_context_new_with_website_data_manager(dataManager);
    page->contentManager = a.webkit_user_content_manager_new();
    // The bridge is added ahead of the injected script, both in the page's own world, running in
    // every frame at document start; the bridge returns at once when __korvelDeliver already
    // exists, so a second run keeps the first event target.
    void* bridge = a.webkit_user_script_new(kBridgeScript, kInjectAllFrames, kInjectAtDocumentStart, nullptr, nullptr);
    a.webkit_user_content_manager_add_script(page->contentManager, bridge);
    a.webkit_user_script_unref(bridge);
    if (!options.injectedScript.empty()) {
        void* script = a.webkit_user_script_new(options.injectedScript.c_str(), kInjectAllFrames,
                                                kInjectAtDocumentStart, nullptr, nullptr);
        a.webkit_user_content_manager_add_script(page->contentManager, script);
        a.webkit_user_script_unref(script);
    }
    void* relay = a.webkit_user_script_new_for_world(kRelayScript, kInjectAllFrames, kInjectAtDocumentStart,
                                                     kShellWorld, nullptr, nullptr);
    a.webkit_user_content_manager_add_script(page->contentManager, relay);
    a.webkit_user_script_unref(relay);
    // The signal detail and the registered handler name are both korvel, so only that handler's
    // messages reach OnScriptMessage.
    Connect(page->contentManager, "script-message-received::korvel", Cb(&OnScriptMessage), page.get());
    a.webkit_user_content_manager_register_script_message_handler_in_world(page->contentManager, kHandlerName,
                                                                          kShellWorld);

    // Built with its context and content manager; the local references to context and data manager
    // are dropped right after.
    page->view = a.g_object_new(a.webkit_web_view_get_type(), "web-context", context, "user-content-manager",
                                page->contentManager, nullptr);
    a.g_object_unref(context);
    a.g_object_unref(dataManager);
    // Sets zoom 1.0 once at creation; nothing here blocks later zoom changes.
    if (options.fixedScale)
        a.webkit_web_view_set_zoom_level(page->view, 1.0);
    Connect(page->view, "load-changed", Cb(&OnLoadChanged), page.get());
    Connect(page->view, "permission-request", Cb(&OnPermission), page.get());
    // Drops are taken here, not by the page: a page cannot see local file paths.
    static const GtkTargetEntry kUriList{"text/uri-list", 0, 0};
    // Clearing the view's own drop setup first leaves it accepting only text/uri-list, as a copy.
    a.gtk_drag_dest_unset(page->view);
    a.gtk_drag_dest_set(page->view, kGtkDestDefaultAll, &kUriList, 1, kGdkActionCopy);
    Connect(page->view, "drag-data-received", Cb(&OnDragData), page.get());
    Connect(page->view, "key-press-event", Cb(&OnKey), page.get());
    Connect(page->view, "key-release-event", Cb(&OnKey), page.get());

    page->window = a.gtk_window_new(kGtkWindowToplevel);
    a.gtk_window_set_title(page->window, options.title.c_str());
    a.gtk_window_set_resizable(page->window, options.resizable ? 1 : 0);
    // The default size is set only when both sides are positive; otherwise GTK picks one.
    if (options.width > 0 && options.height > 0)
        a.gtk_window_set_default_size(page->window, options.width, options.height);
    GdkGeometry limits{};
    int hints = 0;
    // Example: minWidth 300 and minHeight 0 give a 300x0 minimum; maxWidth 800 and maxHeight 0
    // give an 800x32767 maximum. A maxHeight without a maxWidth is ignored.
    if (options.minWidth > 0 || options.minHeight > 0) {
        limits.minWidth = options.minWidth;
        limits.minHeight = options.minHeight;
        hints |= kGdkHintMinSize;
    }
    if (options.maxWidth > 0) {
        limits.maxWidth = options.maxWidth;
        limits.maxHeight = options.maxHeight > 0 ? options.maxHeight : 32767;
        hints |= kGdkHintMaxSize;
    }
    if (hints)
        a.gtk_window_set_geometry_hints(page->window, nullptr, &limits, hints);
    // Only values below 1 change opacity, and negatives are clamped to 0; the value goes to the
    // widget here and to the GDK window once it exists.
    if (options.opacity < 1.0)
        a.gtk_widget_set_opacity(page->window, options.opacity < 0 ? 0 : options.opacity);
    a.gtk_container_add(page->window, page->view);
    Connect(page->window, "delete-event", Cb(&OnDeleteEvent), page.get());
    // Realizing creates the native window without showing it, so the X id exists for the transient
    // hint and for WebPageNativeWindow before the first show.
    a.gtk_widget_realize(page->window);
    void* gdkWindow = a.gtk_widget_get_window(page->window);
    if (gdkWindow && options.opacity < 1.0)
        a.gdk_window_set_opacity(gdkWindow, options.opacity < 0 ? 0 : options.opacity);
    // ownerNative is taken as an X window id; the transient-for hint, sent on GDK's own display
    // connection, ties the page to the owner's window for the window manager, and XFlush sends it
    // at once.
    if (options.ownerNative) {
        if (gdkWindow) {
            auto* display = static_cast<::Display*>(a.gdk_x11_display_get_xdisplay(a.gdk_window_get_display(gdkWindow)));
            XSetTransientForHint(display, a.gdk_x11_window_get_xid(gdkWindow), options.ownerNative);
            XFlush(display);
        }
    }
    // The first page on this thread installs the pump; WebPageDestroy removes it when the last one
    // goes.
    if (tPages++ == 0)
        SetThreadPump(&PumpGtk);
    // Ownership passes to the caller; the signal handlers keep only the raw pointer.
    return page.release();
}

// Order matters: alive goes false so pending evaluations stay silent, callbacks are cleared so
// signals emitted while the window is torn down find nothing to call, and the window is destroyed
// before the struct its handlers point at is freed.
void WebPageDestroy(WebPage* page) {
    if (!page || !OnGtkThread())
        return;
    page->alive->store(false);
    page->callbacks = {};
    A().gtk_widget_destroy(page->window);  // takes the web view with it
    delete page;
    if (--tPages == 0)
        SetThreadPump(nullptr);
}

// The address is passed on unchanged; OnLoadChanged reports when it has finished loading.
void WebPageNavigate(WebPage* page, const std::string& url) {
    if (page && OnGtkThread())
        A().webkit_web_view_load_uri(page->view, url.c_str());
}

// Without a page or off the GTK thread, done runs at once with (false, "no page"); otherwise it
// runs later from the pump, and never if the page is destroyed first. A null world is the page's
// own world.
void WebPageEvaluate(WebPage* page, const std::string& script, std::function<void(bool, const std::string&)> done) {
    if (!page || !OnGtkThread()) {
        if (done)
            done(false, "no page");
        return;
    }
    auto* call = new EvalCall{std::move(done), page->alive};
    A().webkit_web_view_evaluate_javascript(page->view, script.c_str(), static_cast<intptr_t>(script.size()), nullptr,
                                            nullptr, nullptr, &OnEvaluated, call);
}

// Example: the text hi yields ...__korvelDeliver("hi");void 0, which dispatches a message event
// with data "hi" to the page's chrome.webview listeners; the guard chain does nothing where the
// bridge is absent, and void 0 leaves no result to convert.
void WebPagePostString(WebPage* page, const std::string& text) {
    WebPageEvaluate(page, "window.chrome&&window.chrome.webview&&window.chrome.webview.__korvelDeliver&&"
                          "window.chrome.webview.__korvelDeliver(" +
                              ScriptString(text) + ");void 0");
}

// show_all shows the window together with the view inside it.
void WebPageShow(WebPage* page, bool visible) {
    if (!page || !OnGtkThread())
        return;
    if (visible)
        A().gtk_widget_show_all(page->window);
    else
        A().gtk_widget_hide(page->window);
}

// Enabling keeps the window above, raises it, makes it sensitive and refocuses the view; disabling
// drops keep-above, lowers it and makes it insensitive.
void WebPageFollowOwnerEnabled(WebPage* page, bool enabled) {
    if (!page || !OnGtkThread())
        return;
    const Api& a = A();
    a.gtk_window_set_keep_above(page->window, enabled ? 1 : 0);
    WebPageRestack(page, enabled);
    a.gtk_widget_set_sensitive(page->window, enabled ? 1 : 0);
    // Made insensitive, the window lost its focus widget: the page takes it back.
    if (enabled)
        a.gtk_widget_grab_focus(page->view);
}

// Does nothing while the window has no GDK window; WebPageCreate realizes it, so one normally
// exists.
void WebPageRestack(WebPage* page, bool top) {
    if (!page || !OnGtkThread())
        return;
    if (void* gdkWindow = A().gtk_widget_get_window(page->window)) {
        if (top)
            A().gdk_window_raise(gdkWindow);
        else
            A().gdk_window_lower(gdkWindow);
    }
}

// Off the GTK thread or without a page this reads false, the same as a disabled window.
bool WebPageEnabled(WebPage* page) { return page && OnGtkThread() && A().gtk_widget_get_sensitive(page->window); }

// Off the GTK thread or without a page this reads false, the same as a hidden window.
bool WebPageVisible(WebPage* page) { return page && OnGtkThread() && A().gtk_widget_get_visible(page->window); }

// Non-positive sizes are ignored; the window manager may still bound the request by the geometry
// hints set at creation.
void WebPageResize(WebPage* page, int32_t width, int32_t height) {
    if (page && OnGtkThread() && width > 0 && height > 0)
        A().gtk_window_resize(page->window, width, height);
}

void WebPageSetTitle(WebPage* page, const std::string& title) {
    if (page && OnGtkThread())
        A().gtk_window_set_title(page->window, title.c_str());
}

// The window's own title, set from the options or by WebPageSetTitle; empty when none is set.
std::string WebPageWindowTitle(WebPage* page) {
    if (!page || !OnGtkThread())
        return {};
    const char* t = A().gtk_window_get_title(page->window);
    return t ? t : "";
}

// The loaded document's title, which can differ from the window title; empty when none.
std::string WebPageDocumentTitle(WebPage* page) {
    if (!page || !OnGtkThread())
        return {};
    const char* t = A().webkit_web_view_get_title(page->view);
    return t ? t : "";
}

// The view's current address; empty before the first navigation or off the GTK thread.
std::string WebPageUri(WebPage* page) {
    if (!page || !OnGtkThread())
        return {};
    const char* t = A().webkit_web_view_get_uri(page->view);
    return t ? t : "";
}

// Example: red 255 and green 128 give 1.0 and about 0.502; alpha is always 1, so the background is
// opaque.
void WebPageSetBackground(WebPage* page, uint8_t red, uint8_t green, uint8_t blue) {
    if (!page || !OnGtkThread())
        return;
    const GdkRGBA rgba{red / 255.0, green / 255.0, blue / 255.0, 1.0};
    A().webkit_web_view_set_background_color(page->view, &rgba);
}

// Asks the window manager to enter or leave fullscreen.
void WebPageSetFullscreen(WebPage* page, bool on) {
    if (!page || !OnGtkThread())
        return;
    if (on)
        A().gtk_window_fullscreen(page->window);
    else
        A().gtk_window_unfullscreen(page->window);
}

void WebPageFocus(WebPage* page) {
    if (page && OnGtkThread())
        A().gtk_widget_grab_focus(page->view);
}

// 0 here stands for no page or the wrong thread.
double WebPageZoomLevel(WebPage* page) {
    if (!page || !OnGtkThread())
        return 0;
    return A().webkit_web_view_get_zoom_level(page->view);
}

// X window id of the realized window, or 0 without one.
uintptr_t WebPageNativeWindow(WebPage* page) {
    if (!page || !OnGtkThread())
        return 0;
    void* gdkWindow = A().gtk_widget_get_window(page->window);
    return gdkWindow ? A().gdk_x11_window_get_xid(gdkWindow) : 0;
}

void WebPageDropUriList(WebPage* page, const std::string& uriList) {
    if (!page || !OnGtkThread())
        return;
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < uriList.size()) {
        size_t end = uriList.find('\n', start);
        if (end == std::string::npos)
            end = uriList.size();
        std::string line = uriList.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')  // comments are part of text/uri-list
            continue;
        GError* error = nullptr;
        char* path = A().g_filename_from_uri(line.c_str(), nullptr, &error);
        if (error)
            A().g_error_free(error);
        if (!path)
            continue;  // not a local file
        std::string copy = path;
        A().g_free(path);
        // A path holding a backslash is left out entirely.
        if (copy.find('\\') == std::string::npos)
            paths.push_back(std::move(copy));
    }
    if (!paths.empty() && page->callbacks.dropped)
        page->callbacks.dropped(page->callbacks.user, paths);
}

std::string WebOrigin(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return {};
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return {};
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (scheme == "file")
        return "file://";
    // The two characters after the colon must be //, so hierarchical addresses alone get an
    // origin.
    if (url.compare(colon + 1, 2, "//") != 0)
        return {};  // about:, data:, javascript: and the like have no origin of their own
    const size_t hostStart = colon + 3;
    size_t hostEnd = url.find_first_of("/?#", hostStart);
    if (hostEnd == std::string::npos)
        hostEnd = url.size();
    std::string authority = url.substr(hostStart, hostEnd - hostStart);
    // The last @ ends any user part, which is removed along with it.
    if (size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    for (char& c : authority)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t portColon = authority.rfind(':');
    if (portColon != std::string::npos && authority.find(']', portColon) == std::string::npos) {
        const std::string port = authority.substr(portColon + 1);
        if (port.empty() || (scheme == "http" && port == "80") || (scheme == "https" && port == "443"))
            authority.erase(portColon);
    }
    if (authority.empty())
        return {};
    return scheme + "://" + authority;
}

bool SameWebOrigin(const std::string& a, const std::string& b) {
    const std::string oa = WebOrigin(a);
    return !oa.empty() && oa == WebOrigin(b);
}

}  // namespace kvplat
