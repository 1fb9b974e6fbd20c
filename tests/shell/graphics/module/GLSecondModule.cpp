// tests/shell/graphics/module/GLSecondModule.cpp: a second shell module of ours, with its
// own copies of the library, the view manager and the OpenGL master, for the test of the
// master context shared between the modules of a process.
#include <GL/glew.h>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h"
#include "platform/Modules.h"
#include "shell/graphics/KCOpenGLMaster.h"

#define KV_GL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
using KV_NAMESPACE::KCGLContext;
using KV_NAMESPACE::kvOGL::Config::KCOpenGLMaster;
namespace PVM = KV_NAMESPACE::PluginViewManager;
}  // namespace

/// KvGL_Start: the view manager and the master of this module, as the library starts them.
KV_GL_EXPORT int KvGL_Start() {
    const int result = PVM::Initialize(kvplat::GetModuleHandleFromAddress(reinterpret_cast<const void*>(&KvGL_Start)));
    if (result != 0) return result;
    return KCOpenGLMaster::CreateMaster(0x1F20);
}

/// KvGL_MasterContext: this module's master context.
KV_GL_EXPORT void* KvGL_MasterContext() {
    return KCOpenGLMaster::GetMasterContext();
}

/// KvGL_SeesTexture: 1 when a context of this module made with sharing knows the texture,
/// 0 when not, or the error of making or using the context.
KV_GL_EXPORT int KvGL_SeesTexture(unsigned texture) {
    KCGLContext* context = nullptr;
    int result = KCOpenGLMaster::CreateContext(&context, true);
    if (result != 0) return result;
    result = KCOpenGLMaster::MakeCurrent(context);
    if (result == 0) result = glIsTexture(texture) == GL_TRUE ? 1 : 0;
    KCOpenGLMaster::MakeCurrent(nullptr);
    KCOpenGLMaster::DeleteContext(context);
    return result;
}

/// KvGL_Stop: the master and the view manager go, as when the library count reaches zero.
KV_GL_EXPORT int KvGL_Stop() {
    KCOpenGLMaster::DestroyMaster();
    return PVM::Terminate();
}
