// platform/GL.cpp: WGL-shaped rendering contexts on EGL (see GL.h).
#include "platform/GL.h"

// Makes eglext.h declare the extension functions as prototypes as well as pointer types.
#define EGL_EGLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "platform/Display.h"
#include "platform/Errors.h"

namespace kvplat {

// The object a GLRenderingContext points to. The first successful wglMakeCurrent sets everCurrent,
// and from then on wglShareLists refuses the context as its second argument.
struct GLContextRecord {
    EGLContext context = EGL_NO_CONTEXT;
    bool everCurrent = false;
};

namespace {

// width and height record the client size at creation. Only a pbuffer (native 0) is remade when
// they no longer match.
struct WindowSurface {
    EGLSurface surface = EGL_NO_SURFACE;
    int width = 0, height = 0;
    uintptr_t native = 0;  // the X11 window of a window surface, 0 for a pbuffer
};

// The last frame captured by SwapBuffers: top-down rows of 4-byte RGBA pixels.
struct WindowFrame {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
};

// Shared by all threads under mutex. tried makes opening the display a one-time attempt; a failed
// open is never retried.
struct GLState {
    std::mutex mutex;
    bool tried = false;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    bool windowSurfaces = false;  // the display is the X11 one: shown windows get window surfaces
    std::map<WindowHandle, WindowSurface> surfaces;
    std::map<WindowHandle, WindowFrame> frames;
};

GLState& State() {
    static GLState* state = new GLState;  // lives to the end of the process
    return *state;
}

// Per-thread current context and DC, as reported by wglGetCurrentContext and wglGetCurrentDC.
thread_local GLContextRecord* tCurrent = nullptr;
thread_local DeviceContext tCurrentDC = 0;

// The X11 platform's display, with a configuration for window and pbuffer surfaces whose
// visual is the screen's default one (the visual of the X11 windows). Mutex held.
bool OpenX11Display(GLState& s, PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay, ::Display* x11) {
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_X11_KHR, x11, nullptr);
    if (display == EGL_NO_DISPLAY) return false;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return false;
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT | EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,     8,  EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_STENCIL_SIZE, 8,
                                 EGL_NONE};
    EGLint count = 0;
    // Asks for up to 64 matching configs and keeps the first whose native visual is the default
    // one. When none matches, the display is terminated and the caller falls back to the
    // surfaceless platform.
    std::vector<EGLConfig> configs(64);
    if (!eglChooseConfig(display, attributes, configs.data(), static_cast<EGLint>(configs.size()), &count)) count = 0;
    const auto visual = static_cast<EGLint>(XVisualIDFromVisual(DefaultVisual(x11, DefaultScreen(x11))));
    for (EGLint i = 0; i < count; ++i) {
        EGLint id = 0;
        if (eglGetConfigAttrib(display, configs[static_cast<size_t>(i)], EGL_NATIVE_VISUAL_ID, &id) && id == visual) {
            s.display = display;
            s.config = configs[static_cast<size_t>(i)];
            s.windowSurfaces = true;
            return true;
        }
    }
    eglTerminate(display);
    return false;
}

// Opens the display once. Called with the mutex held.
bool OpenDisplay(GLState& s) {
    // Later calls repeat the first call's outcome without touching EGL.
    if (s.tried) return s.display != EGL_NO_DISPLAY;
    s.tried = true;
    EGLDisplay display = EGL_NO_DISPLAY;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return false;
    // With windows on an X11 display, the one EGL display is that display's.
    auto* x11 = static_cast<::Display*>(NativeDisplay());
    if (x11 && OpenX11Display(s, getPlatformDisplay, x11)) return true;
    // With no usable X11 display, the surfaceless platform gives pbuffers only; windowSurfaces
    // stays false, so every window is drawn into a pbuffer.
    display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) return false;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return false;
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_STENCIL_SIZE,
                                 8,
                                 EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) {
        eglTerminate(display);
        return false;
    }
    s.display = display;
    s.config = config;
    return true;
}

EGLContext MakeEGLContext(GLState& s, EGLContext share) {
    // The API binding is per thread, so it is repeated for each context made.
    if (!eglBindAPI(EGL_OPENGL_API)) return EGL_NO_CONTEXT;
    const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    return eglCreateContext(s.display, s.config, share, attributes);
}

// The window's surface: a window surface when the window is on the X11 display (it
// follows the window's size by itself), else a pbuffer at its client size (at least
// 1 x 1). Called with the mutex held.
EGLSurface SurfaceFor(GLState& s, WindowHandle window) {
    Rect client;
    if (!GetClientRect(window, &client)) return EGL_NO_SURFACE;
    // A client area of zero or negative size still gets a 1 x 1 surface.
    const int width = client.right - client.left > 0 ? client.right - client.left : 1;
    const int height = client.bottom - client.top > 0 ? client.bottom - client.top : 1;
    const uintptr_t native = s.windowSurfaces ? NativeWindowOf(window) : 0;
    WindowSurface& ws = s.surfaces[window];
    // Replaced when the native window changed (which includes switching between window surface and
    // pbuffer) or when a pbuffer's size differs. A pbuffer made at 640 x 480 whose client is now
    // 800 x 600 is remade, but a window surface survives resizes.
    if (ws.surface != EGL_NO_SURFACE &&
        (ws.native != native || (!native && (ws.width != width || ws.height != height)))) {
        eglDestroySurface(s.display, ws.surface);  // freed once no thread has it current
        ws.surface = EGL_NO_SURFACE;
    }
    if (ws.surface == EGL_NO_SURFACE) {
        // Windows that are gone give back their surfaces and frames.
        for (auto it = s.surfaces.begin(); it != s.surfaces.end();) {
            if (it->first != window && !IsWindow(it->first)) {
                if (it->second.surface != EGL_NO_SURFACE) eglDestroySurface(s.display, it->second.surface);
                s.frames.erase(it->first);
                it = s.surfaces.erase(it);
            } else {
                ++it;
            }
        }
        // Cleared first so that a window surface that cannot be made leaves native at 0 and falls
        // back to a pbuffer below.
        ws.native = 0;
        if (native) {
            ::Window xid = native;
            // For the X11 platform, EGL takes a pointer to the Window id rather than the id
            // itself.
            ws.surface = eglCreatePlatformWindowSurface(s.display, s.config, &xid, nullptr);
            if (ws.surface != EGL_NO_SURFACE) ws.native = native;
        }
        if (ws.surface == EGL_NO_SURFACE) {
            const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
            ws.surface = eglCreatePbufferSurface(s.display, s.config, attributes);
        }
        ws.width = width;
        ws.height = height;
    }
    return ws.surface;
}

}  // namespace

bool IsGLAvailable() noexcept {
    GLState& s = State();
    std::lock_guard lock(s.mutex);
    return OpenDisplay(s);
}

GLRenderingContext wglCreateContext(DeviceContext dc) noexcept {
    // A dc of 0 is accepted. A nonzero dc only has to belong to some window; it is not otherwise
    // used here.
    if (dc != 0 && WindowFromDC(dc) == nullptr) {
        SetLastError(kErrInvalidHandle);
        return nullptr;
    }
    GLState& s = State();
    std::lock_guard lock(s.mutex);
    // Because the display is tried once, a first failure makes every later call fail with
    // kErrNotSupported.
    if (!OpenDisplay(s)) {
        SetLastError(kErrNotSupported);
        return nullptr;
    }
    auto* record = new (std::nothrow) GLContextRecord;
    if (!record) {
        SetLastError(kErrNotEnoughMemory);
        return nullptr;
    }
    record->context = MakeEGLContext(s, EGL_NO_CONTEXT);
    if (record->context == EGL_NO_CONTEXT) {
        delete record;
        SetLastError(kErrNotSupported);
        return nullptr;
    }
    return record;
}

// Sharing is emulated by replacing second's EGL context with a new one made to share first's
// objects. Since whatever second held is lost, this is refused with kErrBusy once second has been
// current. A null context, or the same context twice, gives kErrInvalidHandle.
bool wglShareLists(GLRenderingContext first, GLRenderingContext second) noexcept {
    if (!first || !second || first == second) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    if (second->everCurrent) {
        SetLastError(kErrBusy);
        return false;
    }
    GLState& s = State();
    std::lock_guard lock(s.mutex);
    EGLContext shared = MakeEGLContext(s, first->context);
    if (shared == EGL_NO_CONTEXT) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    // The old context is destroyed only after the new one was made; on failure second is left as
    // it was.
    eglDestroyContext(s.display, second->context);
    second->context = shared;
    return true;
}

bool wglMakeCurrent(DeviceContext dc, GLRenderingContext rc) noexcept {
    GLState& s = State();
    if (!rc) {
        // When no display was ever opened, no context can be current, so releasing succeeds
        // without calling EGL.
        if (!s.tried || s.display == EGL_NO_DISPLAY) return true;
        eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        tCurrent = nullptr;
        tCurrentDC = 0;
        return true;
    }
    EGLSurface surface = EGL_NO_SURFACE;
    {
        std::lock_guard lock(s.mutex);
        // The display must already have been opened by IsGLAvailable or wglCreateContext.
        if (s.display == EGL_NO_DISPLAY) {
            SetLastError(kErrInvalidHandle);
            return false;
        }
        // With dc 0 the context is bound with no draw or read surface.
        if (dc != 0) {
            WindowHandle window = WindowFromDC(dc);
            if (!window) {
                SetLastError(kErrInvalidHandle);
                return false;
            }
            surface = SurfaceFor(s, window);
            if (surface == EGL_NO_SURFACE) {
                SetLastError(kErrInvalidHandle);
                return false;
            }
        }
    }
    // Bound outside the mutex. EGL_BAD_ACCESS (a context or surface current in another thread)
    // becomes kErrBusy; every other failure becomes kErrInvalidHandle.
    if (!eglMakeCurrent(s.display, surface, surface, rc->context)) {
        SetLastError(eglGetError() == EGL_BAD_ACCESS ? kErrBusy : kErrInvalidHandle);
        return false;
    }
    rc->everCurrent = true;
    tCurrent = rc;
    tCurrentDC = dc;
    return true;
}

bool wglDeleteContext(GLRenderingContext rc) noexcept {
    if (!rc) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    GLState& s = State();
    // Unbinds only when rc is current on this thread; the EGL context is destroyed either way, and
    // rc must not be used after this call.
    if (tCurrent == rc) {
        eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        tCurrent = nullptr;
        tCurrentDC = 0;
    }
    std::lock_guard lock(s.mutex);
    eglDestroyContext(s.display, rc->context);
    delete rc;
    return true;
}

GLRenderingContext wglGetCurrentContext() noexcept {
    return tCurrent;
}

DeviceContext wglGetCurrentDC() noexcept {
    return tCurrent ? tCurrentDC : 0;
}

void* wglGetProcAddress(const char* name) noexcept {
    if (!name) return nullptr;
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

bool SwapBuffers(DeviceContext dc) noexcept {
    WindowHandle window = WindowFromDC(dc);
    if (!window) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    // Only the DC that was made current with a context on this thread can be swapped.
    if (!tCurrent || tCurrentDC != dc) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    GLState& s = State();
    // The surface is taken from EGL, so it is the one wglMakeCurrent bound for this thread.
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    EGLint width = 0, height = 0;
    eglQuerySurface(s.display, surface, EGL_WIDTH, &width);
    eglQuerySurface(s.display, surface, EGL_HEIGHT, &height);
    WindowFrame frame;
    frame.width = width;
    frame.height = height;
    try {
        // 800 x 600 needs 800 * 600 * 4 = 1,920,000 bytes. A failed allocation leaves the stored
        // frame as it was.
        frame.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    } catch (...) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
    std::vector<uint8_t> rows(frame.rgba.size());
    // Packs rows at exactly width * 4 bytes, so the flip below can step by stride. With a height
    // of 3, frame row 0 is GL row 2.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)  // OpenGL rows run from the bottom
        std::copy_n(rows.data() + static_cast<size_t>(height - 1 - y) * stride, stride,
                    frame.rgba.data() + static_cast<size_t>(y) * stride);
    // A window surface shows the frame on the display too.
    bool shown = false;
    {
        std::lock_guard lock(s.mutex);
        auto it = s.surfaces.find(window);
        // Presents only when the window's record still holds this very surface and it is a window
        // surface; a pbuffer is never swapped.
        shown = it != s.surfaces.end() && it->second.surface == surface && it->second.native != 0;
    }
    if (shown) eglSwapBuffers(s.display, surface);
    std::lock_guard lock(s.mutex);
    // Each swap replaces the window's frame, so only the latest is kept.
    s.frames[window] = std::move(frame);
    return true;
}

// Copies the last frame of the window. False when it never swapped, or when its entry was swept
// after the window went away.
bool ReadWindowFrame(WindowHandle window, std::vector<uint8_t>& rgba, int& width, int& height) {
    GLState& s = State();
    std::lock_guard lock(s.mutex);
    auto it = s.frames.find(window);
    if (it == s.frames.end()) return false;
    rgba = it->second.rgba;
    width = it->second.width;
    height = it->second.height;
    return true;
}

}  // namespace kvplat

namespace {

struct TitleSearch {
    const char* title;
    kvplat::WindowHandle found = nullptr;
};

// Returning false stops the enumeration at the first window whose text equals the title exactly.
bool MatchTitle(kvplat::WindowHandle window, kvplat::LParam param) {
    auto* search = reinterpret_cast<TitleSearch*>(param);
    std::string text;
    if (kvplat::GetWindowText(window, text) && text == search->title) {
        search->found = window;
        return false;
    }
    return true;
}

bool CollectChild(kvplat::WindowHandle window, kvplat::LParam param) {
    reinterpret_cast<std::vector<kvplat::WindowHandle>*>(param)->push_back(window);
    return true;
}

}  // namespace

// Returns 0 once a frame is copied. -1 means a null title, width or height, or an exception. -2
// means no top-level window has the title, and -3 means neither it nor its children have a frame.
// -4 means rgba is null or capacity is too small.
extern "C" int kvplat_ReadTopLevelWindowFrame(const char* title, uint8_t* rgba, size_t capacity, int32_t* width,
                                              int32_t* height) noexcept {
    if (!title || !width || !height) return -1;
    try {
        TitleSearch search{title};
        (void)kvplat::EnumWindows(MatchTitle, reinterpret_cast<kvplat::LParam>(&search));
        if (!search.found) return -2;
        // The top-level window comes first, so its own frame wins over any child's.
        std::vector<kvplat::WindowHandle> windows{search.found};
        (void)kvplat::EnumChildWindows(search.found, CollectChild, reinterpret_cast<kvplat::LParam>(&windows));
        std::vector<uint8_t> frame;
        int w = 0, h = 0;
        for (kvplat::WindowHandle window : windows) {
            if (!kvplat::ReadWindowFrame(window, frame, w, h)) continue;
            *width = w;
            *height = h;
            // width and height are written before this check, so a caller given -4 can size its
            // buffer: 800 x 600 needs a capacity of 1,920,000.
            if (!rgba || capacity < frame.size()) return -4;
            std::copy(frame.begin(), frame.end(), rgba);
            return 0;
        }
        return -3;
    } catch (...) {
        return -1;
    }
}
