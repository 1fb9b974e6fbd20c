// shell/graphics/KCOpenGLMaster.cpp: the OpenGL master (see KCOpenGLMaster.h).
#include "shell/graphics/KCOpenGLMaster.h"

#include <GL/glew.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/KTErrCodes.h"
#include "foundation/KUValidatable.h"
#include "platform/Errors.h"
#include "platform/Threads.h"
#include "shell/library/KCFeatureFlagsScanner.h"

KV_BEGIN_NAMESPACE
namespace kvOGL {
namespace Config {

namespace {

// The one master of this module, set by CreateMaster and cleared by DestroyMaster; most static
// calls return eUninitalized while it is null.
KCOpenGLMaster* gMaster = nullptr;

// Turns the platform's last error after a failed make-current into a result: an unrecorded error
// (0) gives eGenericErr, any other code goes through ConvertErrorWIN.
int ConvertMakeCurrentError() {
    const uint32_t error = kvplat::GetLastError();
    if (error == kvplat::kErrInvalidHandle) return 0;  // a window that is gone: nothing to draw into
    return error == 0 ? eGenericErr : ConvertErrorWIN(error);
}

}  // namespace

// ---- facade ------------------------------------------------------------------------------

int KCOpenGLMaster::CreateMaster(uint64_t flags) {
    // A second call keeps the first master and ignores the new flags.
    if (gMaster) return 0;
    auto* master = new (std::nothrow) KCOpenGLMaster;
    if (!master) return eMemNewFailed;
    // 0x80 is always added, so SetProjection takes its y-down branch for every master made here.
    master->mFlags = flags | 0x80;
    // gMaster is set before the platform part is built, so if that construction throws the master
    // still exists with a null mPlatform: CreateMaster returns 0, forwarded calls return
    // eUninitalized, and the version and flag getters keep working.
    gMaster = master;
    try {
        master->mPlatform = new KOCOpenGLMasterWin;
    } catch (int) {
        master->mPlatform = nullptr;
    } catch (...) {
        master->mPlatform = nullptr;
    }
    // Leaves this thread with no current context.
    if (master->mPlatform) master->mPlatform->MakeCurrent(nullptr);
    return 0;
}

int KCOpenGLMaster::DestroyMaster() {
    if (!gMaster) return 0;
    // The platform part goes first; its destructor hands back or deletes the master context and
    // destroys the hidden view.
    delete gMaster->mPlatform;
    delete gMaster;
    gMaster = nullptr;
    return 0;
}

bool KCOpenGLMaster::Exists() {
    return gMaster != nullptr;
}

// Returns result when the master or its platform part is missing; otherwise binds platform for the
// forwarding line.
#define KV_PLATFORM_OR(result)                   \
    if (!gMaster || !gMaster->mPlatform) return result; \
    auto* platform = gMaster->mPlatform

int KCOpenGLMaster::CreateContext(KCGLContext** out, bool share) {
    KV_PLATFORM_OR(eUninitalized);
    return platform->CreateContext(out, share);
}
int KCOpenGLMaster::DeleteContext(KCGLContext* context) {
    KV_PLATFORM_OR(eUninitalized);
    return platform->DeleteContext(context);
}
int KCOpenGLMaster::AttachContextToView(KCGLContext* context, PluginViewManager::KCNativeView* view) {
    KV_PLATFORM_OR(eUninitalized);
    return platform->AttachContextToView(context, view);
}
int KCOpenGLMaster::DetachContextFromView(KCGLContext* context) {
    KV_PLATFORM_OR(eUninitalized);
    return platform->DetachContextFromView(context);
}
int KCOpenGLMaster::MakeCurrent(KCGLContext* context) {
    KV_PLATFORM_OR(eUninitalized);
    return platform->MakeCurrent(context);
}
int KCOpenGLMaster::MakeCurrentWithBlending(KCGLContext* context) {
    KV_PLATFORM_OR(eUninitalized);
    return platform->MakeCurrentWithBlending(context);
}
int KCOpenGLMaster::UpdateContext(KCGLContext* context) {
    KV_PLATFORM_OR(eUninitalized);
    return platform->UpdateContext(context);
}
int KCOpenGLMaster::SwapBuffers(KCGLContext* context) {
    KV_PLATFORM_OR(eUninitalized);
    return platform->SwapBuffers(context);
}
int KCOpenGLMaster::GetPixelFormat(int& format) {
    KV_PLATFORM_OR(eUninitalized);
    // The constructor's pixel format, or 0 when it never set one.
    format = platform->GetPixelFormat();
    return 0;
}
int KCOpenGLMaster::IsContextCurrent(KCGLContext* context, bool& current) {
    KV_PLATFORM_OR(eUninitalized);
    current = platform->IsContextCurrent(context);
    return 0;
}
bool KCOpenGLMaster::HasCurrentContext() {
    KV_PLATFORM_OR(false);
    return platform->HasCurrentContext();
}
KCGLContext* KCOpenGLMaster::GetMasterContext() {
    KV_PLATFORM_OR(nullptr);
    return platform->GetMasterContext();
}
#undef KV_PLATFORM_OR

// Viewport in pixels, then an orthographic map of the w × h area at (x, y); with 0x80 bottom is h
// - y and top is -y, so for w 200, h 100, x 0, y 0 the top edge is 0 and the bottom 100 and y
// grows downward. Both matrices are reset to identity.
int KCOpenGLMaster::SetProjection(int width, int height, double w, double h, double x, double y) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const uint64_t flags = gMaster ? gMaster->mFlags : 0x80;
    if (flags & 0x80)
        glOrtho(x, x + w, h - y, -y, -1.0, 100.0);
    else
        glOrtho(x, x + w, y, y + h, -1.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    return 0;
}

void KCOpenGLMaster::ProbeCapabilities() {
    // Probes once per master: 0.0 means not yet probed, or probed without a readable version, and
    // is tried again on the next call.
    if (mVersion != 0.0) return;
    // glGetString reads from the current context; with none the text is null and the version stays
    // 0.0.
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    double version = 0.0;
    if (text) {
        char* end = nullptr;
        // strtod reads the leading number, so "4.6.0" gives 4.6, and text that starts with no
        // number gives 0.0.
        version = std::strtod(text, &end);
        if (end == text) version = 0.0;
    }
    mVersion = version;
    // The two capability flags only ever change one way; a later probe never resets them.
    if (HasGLExtension("GL_ARB_vertex_buffer_object")) mVertexBufferObjects = true;
    // Above 3.0, or with the extension, non-power-of-two textures count as available; exactly 3.0
    // depends on the extension alone.
    if (version > 3.0 || HasGLExtension("GL_ARB_texture_non_power_of_two")) mPowerOfTwo = false;
}

int KCOpenGLMaster::GetGLVersion(double& version) {
    if (!gMaster) return eUninitalized;
    gMaster->ProbeCapabilities();
    version = gMaster->mVersion;
    return 0;
}
int KCOpenGLMaster::NeedsPowerOfTwoTextures(bool& needs) {
    if (!gMaster) return eUninitalized;
    gMaster->ProbeCapabilities();
    needs = gMaster->mPowerOfTwo;
    return 0;
}
int KCOpenGLMaster::HasVertexBufferObjects(bool& has) {
    if (!gMaster) return eUninitalized;
    gMaster->ProbeCapabilities();
    has = gMaster->mVertexBufferObjects;
    return 0;
}

// False for a null or empty name and when no context is current.
bool KCOpenGLMaster::HasGLExtension(const char* name) {
    if (!name || !*name || !kvplat::wglGetCurrentContext()) return false;
    const size_t length = std::strlen(name);
    // Core profiles list their extensions one by one; compatibility contexts have both.
    const auto* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!all) return false;
    // Each hit is checked for word edges: a prefix such as GL_ARB_texture inside
    // GL_ARB_texture_float fails endsWord, and the search moves on by the name's length.
    for (const char* p = all; (p = std::strstr(p, name)) != nullptr; p += length) {
        const bool startsWord = p == all || p[-1] == ' ';
        const bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord) return true;
    }
    return false;
}

void* KCOpenGLMaster::GetBlendColorProc() {
    // Without a master the address is asked for on every call; with one, the first non-null answer
    // is kept and a null answer is asked for again next time.
    if (!gMaster) return kvplat::wglGetProcAddress("glBlendColor");
    if (!gMaster->mBlendColor) gMaster->mBlendColor = kvplat::wglGetProcAddress("glBlendColor");
    return gMaster->mBlendColor;
}

uint64_t KCOpenGLMaster::GetFlags() {
    // 0 without a master; otherwise the flags given to CreateMaster with 0x80 added.
    return gMaster ? gMaster->mFlags : 0;
}

int KCOpenGLMaster::InitGLEW() {
    // GLEW loads entry points for the current context, so without one glewInit is not called.
    if (!kvplat::wglGetCurrentContext()) return eGMNoCurrentContext;
    // Lets GLEW try every entry point, not only those listed in the extension string.
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // Debian's GLEW looks for a GLX display after loading every entry point; under EGL it
    // has none and says so (4), which is success here.
    if (result == GLEW_OK || result == 4) return 0;
    return eGMNoCurrentContext;
}

// Alignment 1 reads rows tightly packed: a 5-pixel RGB row is 15 bytes, not padded to 16; the
// other settings go back to their defaults.
void ResetPixelUnpackState() {
    glPixelStorei(GL_UNPACK_SWAP_BYTES, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

// ---- platform part -------------------------------------------------------------------------

int KOCOpenGLMasterWin::CreateHiddenView() {
    // A 10 × 10 view that is never shown; its window supplies the device context on which contexts
    // are made.
    PluginViewManager::KCViewCreationOptions options;
    options.flags = 12;
    options.width = 10;
    options.height = 10;
    return PluginViewManager::CreateOpenGLView(&options, &mHiddenView);
}

KOCOpenGLMasterWin::KOCOpenGLMasterWin() {
    // Any failure below returns early, leaving mPixelFormat 0, no dictionary client and no master
    // context.
    if (CreateHiddenView() != 0) mHiddenView = nullptr;
    PluginViewManager::HWND window = nullptr;
    if (!mHiddenView || PluginViewManager::GetViewWindowHandle(mHiddenView, &window) != 0 || !window) return;
    // One pixel format: RGBA, 32 colour bits with 8 alpha bits, 8 stencil bits, no depth.
    // The multisampled format that the shader language would ask for is not offered by the
    // window system here, so the flag does not change the choice.
    kvplat::DeviceContext dc = kvplat::GetDC(window);
    if (!dc) return;
    const int format = 1;
    // The pixel format is set on the hidden window before any context is made on its device
    // context, as the window system requires.
    if (!kvplat::SetPixelFormat(dc, format, nullptr)) {
        kvplat::ReleaseDC(window, dc);
        return;
    }
    kvplat::ReleaseDC(window, dc);
    mPixelFormat = format;

    // The client gets the create and dispose callbacks with this object as user data, so the
    // master context can be kept in the dictionary under "MasterContext".
    mClient = new Utils::KCInnerProcessDictionaryClient(&CreateMasterContextItem, &DisposeMasterContextItem,
                                                        reinterpret_cast<int64_t>(this));
    int64_t value = 0;
    if (mClient->IsValid() && mClient->GetDictionaryItem("MasterContext", value) == 0) {
        // The dictionary stores the context address as an int64_t.
        mMasterContext = reinterpret_cast<KCGLContext*>(value);
    } else {
        delete mClient;
        mClient = nullptr;
        // Fallback: a master context of this module alone, owned and later deleted here only when
        // creation succeeded.
        if (CreateContext(&mMasterContext, false) == 0) mOwnsMasterContext = true;
    }
}

KOCOpenGLMasterWin::~KOCOpenGLMasterWin() {
    if (mClient) {
        // The dictionary keeps the master context, so it is handed back by name rather than
        // deleted here.
        mClient->DisposeDictionaryItem("MasterContext");
    } else if (mOwnsMasterContext && mMasterContext &&
               mMasterContext->creatingThread == kvplat::GetCurrentThreadId()) {
        // A context current on this thread is released before it is deleted.
        if (kvplat::wglGetCurrentContext() == mMasterContext->renderingContext) kvplat::wglMakeCurrent(0, nullptr);
        kvplat::wglDeleteContext(mMasterContext->renderingContext);
        delete mMasterContext;
    }
    mMasterContext = nullptr;
    if (mHiddenView) PluginViewManager::DestroyView(mHiddenView);
    mHiddenView = nullptr;
    delete mClient;
    mClient = nullptr;
}

int KOCOpenGLMasterWin::CreateMasterContextItem(const char*, int64_t user, int64_t& value) {
    // user carries the object pointer given to the dictionary client in the constructor; null
    // gives eSomeThingNotInitailzed.
    auto* self = reinterpret_cast<KOCOpenGLMasterWin*>(user);
    if (!self) return eSomeThingNotInitailzed;
    KCGLContext* context = nullptr;
    const int result = self->CreateContext(&context, false);
    // value is written only on success, so a failed creation leaves the caller's value as it was.
    if (result == 0) value = reinterpret_cast<int64_t>(context);
    return result;
}

void KOCOpenGLMasterWin::DisposeMasterContextItem(const char*, int64_t user, int64_t value) {
    auto* self = reinterpret_cast<KOCOpenGLMasterWin*>(user);
    // Deletion goes through DeleteContext, so it happens only on the creating thread and clears
    // mMasterContext when it is that context.
    if (self) self->DeleteContext(reinterpret_cast<KCGLContext*>(value));
}

int KOCOpenGLMasterWin::CreateContext(KCGLContext** out, bool share) {
    if (!out) return eMemNullPointer;
    auto* context = new (std::nothrow) KCGLContext;
    if (!context) return eMemNewFailed;
    PluginViewManager::HWND window = nullptr;
    // Contexts are made on the hidden window's device context; a view's device context is bound
    // later by AttachContextToView.
    if (!mHiddenView || PluginViewManager::GetViewWindowHandle(mHiddenView, &window) != 0 || !window) {
        delete context;
        return eUninitalized;
    }
    kvplat::DeviceContext dc = kvplat::GetDC(window);
    if (!dc) {
        delete context;
        return eGMNoDeviceContext;
    }
    context->renderingContext = kvplat::wglCreateContext(dc);
    if (!context->renderingContext) {
        kvplat::ReleaseDC(window, dc);
        delete context;
        return eGMNoOGLContext;
    }
    // Sharing is asked for only when a master context exists; with share true and no master
    // context the new context comes back unshared with 0.
    if (share && mMasterContext && mMasterContext->renderingContext &&
        !kvplat::wglShareLists(mMasterContext->renderingContext, context->renderingContext)) {
        kvplat::wglDeleteContext(context->renderingContext);
        kvplat::ReleaseDC(window, dc);
        delete context;
        return eGMNoOGLContextSharing;
    }
    // Each failure path above frees what it took; on success only the device context is released,
    // since the rendering context outlives it.
    kvplat::ReleaseDC(window, dc);
    // Recorded for the thread check in DeleteContext and in the destructor.
    context->creatingThread = kvplat::GetCurrentThreadId();
    *out = context;
    return 0;
}

int KOCOpenGLMasterWin::MakeCurrent(KCGLContext* context) {
    // A null context releases whatever context is current on this thread.
    const bool ok = context ? kvplat::wglMakeCurrent(context->deviceContext, context->renderingContext)
                            : kvplat::wglMakeCurrent(0, nullptr);
    return ok ? 0 : ConvertMakeCurrentError();
}

int KOCOpenGLMasterWin::DeleteContext(KCGLContext* context) {
    if (!context) return 0;
    // Another thread gets eGMWrongThread and the context is left intact.
    if (context->creatingThread != kvplat::GetCurrentThreadId()) return eGMWrongThread;
    // The context is made non-current only when it is current and still has a device context to
    // pass.
    if (context->deviceContext && kvplat::wglGetCurrentContext() == context->renderingContext)
        kvplat::wglMakeCurrent(context->deviceContext, nullptr);
    if (context->renderingContext) kvplat::wglDeleteContext(context->renderingContext);
    // Forgets the master context when it is the one deleted, so GetMasterContext and later sharing
    // no longer use it.
    if (context == mMasterContext) mMasterContext = nullptr;
    delete context;
    return 0;
}

int KOCOpenGLMasterWin::AttachContextToView(KCGLContext* context, PluginViewManager::KCNativeView* view) {
    if (!context) return eMemNullPointer;
    PluginViewManager::HWND window = nullptr;
    // A view without a window handle gives -13010 and the context is left as it was.
    if (!view || PluginViewManager::GetViewWindowHandle(view, &window) != 0 || !window) return -13010;
    context->window = window;
    // The device context is held until DetachContextFromView releases it.
    context->deviceContext = kvplat::GetDC(window);
    return context->deviceContext ? 0 : eGMNoDeviceContext;
}

int KOCOpenGLMasterWin::DetachContextFromView(KCGLContext* context) {
    if (!context) return eMemNullPointer;
    // Releases only when attached; afterwards the context can be attached to another view.
    if (context->window) kvplat::ReleaseDC(context->window, context->deviceContext);
    context->window = nullptr;
    context->deviceContext = 0;
    return 0;
}

int KOCOpenGLMasterWin::MakeCurrentWithBlending(KCGLContext* context) {
    const int result = MakeCurrent(context);
    // Blending is set only when the context really became current, so a failed make-current
    // changes no GL state, and its result is returned either way; with source alpha 0.25 the blend
    // is a quarter source and three quarters destination.
    if (context && kvplat::wglGetCurrentContext() == context->renderingContext) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    return result;
}

int KOCOpenGLMasterWin::SwapBuffers(KCGLContext* context) {
    // A null or detached context is skipped, and the result is 0 in every case.
    if (context && context->deviceContext) kvplat::SwapBuffers(context->deviceContext);
    return 0;
}

bool KOCOpenGLMasterWin::IsContextCurrent(KCGLContext* context) {
    return context && context->renderingContext && kvplat::wglGetCurrentContext() == context->renderingContext;
}

bool KOCOpenGLMasterWin::HasCurrentContext() {
    return kvplat::wglGetCurrentContext() != nullptr;
}

}  // namespace Config
}  // namespace kvOGL
KV_END_NAMESPACE
