// platform/GL.cpp: WGL-shaped rendering contexts on EGL (see GL.h).
#include "platform/GL.h"

#define EGL_EGLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/Errors.h"

namespace kvplat {

struct GLContextRecord {
    EGLContext context = EGL_NO_CONTEXT;
    bool everCurrent = false;
};

namespace {

struct WindowSurface {
    EGLSurface surface = EGL_NO_SURFACE;
    int width = 0, height = 0;
};

struct WindowFrame {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
};

struct GLState {
    std::mutex mutex;
    bool tried = false;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    std::map<WindowHandle, WindowSurface> surfaces;
    std::map<WindowHandle, WindowFrame> frames;
};

GLState& State() {
    static GLState* state = new GLState;  // lives to the end of the process
    return *state;
}

thread_local GLContextRecord* tCurrent = nullptr;
thread_local DeviceContext tCurrentDC = 0;

// Opens the display once. Called with the mutex held.
bool OpenDisplay(GLState& s) {
    if (s.tried) return s.display != EGL_NO_DISPLAY;
    s.tried = true;
    EGLDisplay display = EGL_NO_DISPLAY;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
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
    if (!eglBindAPI(EGL_OPENGL_API)) return EGL_NO_CONTEXT;
    const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    return eglCreateContext(s.display, s.config, share, attributes);
}

// The window's pbuffer at its client size (at least 1 x 1). Called with the mutex held.
EGLSurface SurfaceFor(GLState& s, WindowHandle window) {
    Rect client;
    if (!GetClientRect(window, &client)) return EGL_NO_SURFACE;
    const int width = client.right - client.left > 0 ? client.right - client.left : 1;
    const int height = client.bottom - client.top > 0 ? client.bottom - client.top : 1;
    WindowSurface& ws = s.surfaces[window];
    if (ws.surface != EGL_NO_SURFACE && (ws.width != width || ws.height != height)) {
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
        const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        ws.surface = eglCreatePbufferSurface(s.display, s.config, attributes);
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
    if (dc != 0 && WindowFromDC(dc) == nullptr) {
        SetLastError(kErrInvalidHandle);
        return nullptr;
    }
    GLState& s = State();
    std::lock_guard lock(s.mutex);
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
    eglDestroyContext(s.display, second->context);
    second->context = shared;
    return true;
}

bool wglMakeCurrent(DeviceContext dc, GLRenderingContext rc) noexcept {
    GLState& s = State();
    if (!rc) {
        if (!s.tried || s.display == EGL_NO_DISPLAY) return true;
        eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        tCurrent = nullptr;
        tCurrentDC = 0;
        return true;
    }
    EGLSurface surface = EGL_NO_SURFACE;
    {
        std::lock_guard lock(s.mutex);
        if (s.display == EGL_NO_DISPLAY) {
            SetLastError(kErrInvalidHandle);
            return false;
        }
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
    if (!tCurrent || tCurrentDC != dc) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    GLState& s = State();
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    EGLint width = 0, height = 0;
    eglQuerySurface(s.display, surface, EGL_WIDTH, &width);
    eglQuerySurface(s.display, surface, EGL_HEIGHT, &height);
    WindowFrame frame;
    frame.width = width;
    frame.height = height;
    try {
        frame.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    } catch (...) {
        SetLastError(kErrNotEnoughMemory);
        return false;
    }
    std::vector<uint8_t> rows(frame.rgba.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)  // OpenGL rows run from the bottom
        std::copy_n(rows.data() + static_cast<size_t>(height - 1 - y) * stride, stride,
                    frame.rgba.data() + static_cast<size_t>(y) * stride);
    std::lock_guard lock(s.mutex);
    s.frames[window] = std::move(frame);
    return true;
}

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
