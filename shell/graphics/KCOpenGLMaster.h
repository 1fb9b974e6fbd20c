// shell/graphics/KCOpenGLMaster.h: the OpenGL master of a shell module: its hidden view
// and pixel format, the master context shared by every module of the process through the
// inner-process dictionary ("MasterContext"), and the rendering contexts of the views.
//
//     kvOGL::Config::KCOpenGLMaster::CreateMaster(0x1F20);
//     KCGLContext* context = nullptr;
//     if (KCOpenGLMaster::CreateContext(&context, true) == 0 &&
//         KCOpenGLMaster::AttachContextToView(context, view) == 0) { ... MakeCurrent ... }
//
// Errors:  int codes (see each operation); nothing throws.
// Threads: CreateMaster and DestroyMaster under the shell's library mutex; a context is
//          deleted only on the thread that made it (-3519 elsewhere).
// Owner:   the singleton owns its platform part, which owns its hidden view, its
//          dictionary client and, when no dictionary is present, its master context.
#pragma once
#include <cstdint>
#include <string>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h"
#include "foundation/KVBuild.h"
#include "foundation/Utils/KCInnerProcessDictionaryClient.h"
#include "platform/GL.h"
#include "platform/Paint.h"

KV_BEGIN_NAMESPACE

/// KCGLContext: a rendering context, the view window and device context it is bound to
/// (none while detached) and the thread that made it.
struct KCGLContext {
    kvplat::GLRenderingContext renderingContext = nullptr;
    kvplat::WindowHandle window = nullptr;
    kvplat::DeviceContext deviceContext = 0;
    uint64_t creatingThread = 0;
};

namespace kvOGL {
namespace Config {

class KCOpenGLMaster {
public:
    /// KOCOpenGLPlatformSpecificMaster: the platform part.
    class KOCOpenGLPlatformSpecificMaster {
    public:
        virtual ~KOCOpenGLPlatformSpecificMaster() = default;
        virtual KCGLContext* GetMasterContext() = 0;
        virtual int CreateContext(KCGLContext** out, bool share) = 0;
        virtual int GetPixelFormat() = 0;
        virtual int MakeCurrent(KCGLContext* context) = 0;
        virtual int DeleteContext(KCGLContext* context) = 0;
        virtual int AttachContextToView(KCGLContext* context, PluginViewManager::KCNativeView* view) = 0;
        virtual int UpdateContext(KCGLContext* context) = 0;
        virtual int DetachContextFromView(KCGLContext* context) = 0;
        virtual int MakeCurrentWithBlending(KCGLContext* context) = 0;
        virtual int SwapBuffers(KCGLContext* context) = 0;
        virtual bool IsContextCurrent(KCGLContext* context) = 0;
        virtual bool HasCurrentContext() = 0;
    };

    /// CreateMaster: makes the singleton once (flags | 0x80); 0.
    static int CreateMaster(uint64_t flags);
    /// DestroyMaster: deletes the platform part and the singleton; 0.
    static int DestroyMaster();
    /// Exists: the singleton is there.
    static bool Exists();

    // Forwarded to the platform part; -9 when there is no master or no platform part.
    static int CreateContext(KCGLContext** out, bool share);
    static int DeleteContext(KCGLContext* context);
    static int AttachContextToView(KCGLContext* context, PluginViewManager::KCNativeView* view);
    static int DetachContextFromView(KCGLContext* context);
    static int MakeCurrent(KCGLContext* context);
    static int MakeCurrentWithBlending(KCGLContext* context);
    static int UpdateContext(KCGLContext* context);
    static int SwapBuffers(KCGLContext* context);
    static int GetPixelFormat(int& format);
    static int IsContextCurrent(KCGLContext* context, bool& current);
    static bool HasCurrentContext();
    static KCGLContext* GetMasterContext();

    /// SetProjection: viewport, and an orthographic projection with y down from the top.
    static int SetProjection(int width, int height, double w, double h, double x, double y);
    static int GetGLVersion(double& version);
    static int NeedsPowerOfTwoTextures(bool& needs);
    static int HasVertexBufferObjects(bool& has);
    /// HasGLExtension: the name is one of the extensions of the current context (whole
    /// names only); false without a current context.
    static bool HasGLExtension(const char* name);
    /// GetBlendColorProc: the glBlendColor entry point, asked once and kept.
    static void* GetBlendColorProc();
    static uint64_t GetFlags();

    /// InitGLEW: loads the OpenGL entry points for the current context; 0 or -3503.
    static int InitGLEW();

private:
    KCOpenGLMaster() = default;
    void ProbeCapabilities();

    uint64_t mFlags = 0;
    KOCOpenGLPlatformSpecificMaster* mPlatform = nullptr;
    void* mBlendColor = nullptr;
    double mVersion = 0.0;
    bool mVertexBufferObjects = false;
    bool mPowerOfTwo = true;
};

/// KOCOpenGLMasterWin: the platform part over the window system's contexts.
class KOCOpenGLMasterWin : public KCOpenGLMaster::KOCOpenGLPlatformSpecificMaster {
public:
    KOCOpenGLMasterWin();
    ~KOCOpenGLMasterWin() override;

    KCGLContext* GetMasterContext() override { return mMasterContext; }
    int CreateContext(KCGLContext** out, bool share) override;
    int GetPixelFormat() override { return mPixelFormat; }
    int MakeCurrent(KCGLContext* context) override;
    int DeleteContext(KCGLContext* context) override;
    int AttachContextToView(KCGLContext* context, PluginViewManager::KCNativeView* view) override;
    int UpdateContext(KCGLContext*) override { return 0; }
    int DetachContextFromView(KCGLContext* context) override;
    int MakeCurrentWithBlending(KCGLContext* context) override;
    int SwapBuffers(KCGLContext* context) override;
    bool IsContextCurrent(KCGLContext* context) override;
    bool HasCurrentContext() override;

    static int CreateMasterContextItem(const char* name, int64_t user, int64_t& value);
    static void DisposeMasterContextItem(const char* name, int64_t user, int64_t value);

private:
    int CreateHiddenView();

    KCGLContext* mMasterContext = nullptr;
    Utils::KCInnerProcessDictionaryClient* mClient = nullptr;
    PluginViewManager::KCNativeView* mHiddenView = nullptr;
    int mPixelFormat = 0;
    bool mOwnsMasterContext = false;
};

/// ResetPixelUnpackState: the default unpacking state with alignment 1.
void ResetPixelUnpackState();

/// GetGLEnumName: the OpenGL 2.1 name of an enumerant, the names that share its value
/// joined by "/" (0 gives "GL_NO_ERROR/GL_POINTS/GL_ZERO/GL_FALSE/GL_NONE"); any other
/// value gives "Unknown OGL enum". The text is static.
const char* GetGLEnumName(uint32_t value);

}  // namespace Config
}  // namespace kvOGL
KV_END_NAMESPACE
