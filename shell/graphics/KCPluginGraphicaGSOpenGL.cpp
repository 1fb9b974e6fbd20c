// shell/graphics/KCPluginGraphicaGSOpenGL.cpp: the OpenGL graphics object and the object
// that draws on its own render thread.
#include <atomic>
#include <new>

#include "foundation/KCGuardedCall.h"
#include "foundation/KTErrCodes.h"
#include "shell/graphics/KCGraphicStreamEngineOpenGL.h"
#include "shell/graphics/KCGraphicStreamEngineOpenGL4.h"
#include "shell/graphics/KCOpenGLMaster.h"
#include "shell/graphics/KCPluginGraphica.h"
#include "shell/library/KCFeatureFlagsScanner.h"

KV_BEGIN_NAMESPACE

namespace PVM = PluginViewManager;
using Master = kvOGL::Config::KCOpenGLMaster;

namespace {
// Check turns any result other than eNoErr into a thrown int carrying that code, so a chain of
// Check calls stops at the first failing step.
void Check(int result) {
    if (result != eNoErr) throw result;
}
}  // namespace

// ---- the OpenGL object -----------------------------------------------------------------------------------

KCPluginGraphicaGSOpenGL::KCPluginGraphicaGSOpenGL(const char* guiName) : KCPluginGraphicaGS(guiName) {}

KCPluginGraphicaGSOpenGL::~KCPluginGraphicaGSOpenGL() = default;

int KCPluginGraphicaGSOpenGL::AttachToInstance(KCGraphicaProxy* proxy, KPAPIHostCallback callback, void* userData,
                                               bool shareContext) {
    // The flag is stored before the base attach because CreateContext and both engine constructors
    // read it later.
    mShareContext = shareContext;
    return KCPluginGraphicaGS::AttachToInstance(proxy, callback, userData);
}

int KCPluginGraphicaGSOpenGL::CreateView(PVM::KCViewCreationOptions* options) {
    if (!options) return eMemNullPointer;
    int format = 0;
    // The pixel format is written only when GetPixelFormat succeeds; otherwise the options keep
    // the format they already had.
    if (Master::GetPixelFormat(format) == eNoErr) options->pixelFormat = format;
    return CreateNativeView(options);
}

int KCPluginGraphicaGSOpenGL::CreateViewInParent(PVM::HWND parent, const int32_t* position,
                                                 PVM::KTEventCallback callback) {
    // The child view's options with the same OpenGL fields as CreateView.
    PVM::KCViewCreationOptions options = ChildViewOptions(parent, position, callback);
    // The qualified call binds statically, so the OpenGL CreateView and its pixel format are used
    // even if a derived class overrides CreateView.
    return KCPluginGraphicaGSOpenGL::CreateView(&options);
}

int KCPluginGraphicaGSOpenGL::ActivateView() {
    // The recursive lock covers both context creation and the base activation, so no frame holding
    // mFrameLock runs between them, and the same thread may take the lock again.
    std::lock_guard<std::recursive_mutex> lock(mFrameLock);
    // The context and engine are made first; if either fails, the base view is never activated and
    // the failing code is returned.
    const int made = GuardedCall([&] { return CreateGLContextAndEngine(); });
    if (made != eNoErr) return made;
    return KCPluginGraphicaGS::ActivateView();
}

int KCPluginGraphicaGSOpenGL::DeactivateView() {
    std::lock_guard<std::recursive_mutex> lock(mFrameLock);
    (void)KCPluginGraphicaGS::DeactivateView();
    return GuardedCall([&] { return DestroyGLContext(); });
}

int KCPluginGraphicaGSOpenGL::CreateGLContextAndEngine() {
    // An existing context is reused, but it is attached, updated and made current again on every
    // activation.
    if (!mContext) Check(Master::CreateContext(&mContext, mShareContext));
    Check(Master::AttachContextToView(mContext, mView));
    Check(Master::UpdateContext(mContext));
    Check(Master::MakeCurrent(mContext));
    // The engine is made once; the flag, off by default, picks the OpenGL4 engine instead of the
    // fixed-function one.
    if (!mEngine) {
        if (IsFeatureFlagOn("OpenGLShaderLanguage", false))
            mEngine = std::make_unique<kvGS::KCGraphicStreamEngineOpenGL4>(mShareContext);
        else
            mEngine = std::make_unique<kvGS::KCGraphicStreamEngineOpenGL>(mShareContext);
    }
    return eNoErr;
}

int KCPluginGraphicaGSOpenGL::DestroyGLContext() {
    if (mContext) Check(Master::MakeCurrent(mContext));
    if (!mKeepEngine) mEngine.reset();  // its GL objects go while the context is current
    if (mContext) {
        // The context is detached only when a view exists, and it is deleted either way.
        if (mView) (void)Master::DetachContextFromView(mContext);
        (void)Master::DeleteContext(mContext);
        mContext = nullptr;
    }
    // Clearing the current context runs even when there was no context, and its result is what the
    // method returns.
    return Master::MakeCurrent(nullptr);
}

int KCPluginGraphicaGSOpenGL::PrepareFrame() {
    // PrepareFrame signals a skipped frame by throwing kGraphicaSkipFrame, while FetchAndRender
    // returns that same code.
    if (IsDetached()) throw kGraphicaSkipFrame;
    int32_t c[4] = {};
    Check(PVM::GetViewClientRect(mView, c));
    // The viewport, scale and redraw request are redone only when some edge of the client rect has
    // changed since the last frame.
    if (c[0] != mClientRect[0] || c[1] != mClientRect[1] || c[2] != mClientRect[2] || c[3] != mClientRect[3]) {
        (void)Master::UpdateContext(mContext);
        KURect<short> unused;
        (void)mProxy->GetViewRect(&unused, mGUIName.c_str());
        // mClientRect is updated here, so the next frame sees no change unless the view moves or
        // resizes again.
        std::copy(c, c + 4, mClientRect);
        UpdateEffectiveScale();
        (void)mEngine->SetViewport(KURect<short>(static_cast<short>(c[0]), static_cast<short>(c[1]),
                                                 static_cast<short>(c[2]), static_cast<short>(c[3])));
        mEngine->SetScale(mEffectiveScale);
        (void)mProxy->SetActualScalingFactor(mEffectiveScale, mGUIName.c_str());
        (void)mProxy->SetNeedToRedrawGUI();
    }
    Check(Master::MakeCurrentWithBlending(mContext));
    // The rect is read as top, left, bottom, right: {0, 0, 300, 400} gives w = 400 and h = 300,
    // each truncated to 16 bits.
    const int w = static_cast<int16_t>(mClientRect[3] - mClientRect[1]);
    const int h = static_cast<int16_t>(mClientRect[2] - mClientRect[0]);
    // Width and height are passed twice with a zero offset, so the projection maps the whole
    // client area one to one.
    Check(Master::SetProjection(w, h, w, h, 0, 0));
    return eNoErr;
}

int KCPluginGraphicaGSOpenGL::FetchAndRender() {
    if (IsDetached()) return kGraphicaSkipFrame;
    // With mNoAlwaysDraw set, the previous instructions are drawn again before new ones are
    // fetched, and a failure there skips the fetch.
    if (mNoAlwaysDraw) {
        const int old = RenderDrawInstructions();
        if (old != eNoErr) return old;
    }
    const int fetched = FetchDrawInstructions();
    if (fetched != eNoErr) return fetched;
    return RenderDrawInstructions();
}

int KCPluginGraphicaGSOpenGL::PresentFrame() {
    Check(Master::SwapBuffers(mContext));
    return eNoErr;
}

int KCPluginGraphicaGSOpenGL::AttachAndMakeCurrent() {
    // The update runs only if the attach succeeded; otherwise the attach's code is returned.
    const int r = Master::AttachContextToView(mContext, mView);
    return r != eNoErr ? r : Master::UpdateContext(mContext);
}

int KCPluginGraphicaGSOpenGL::CreateGLContext() { return Master::CreateContext(&mContext, mShareContext); }

int KCPluginGraphicaGSOpenGL::DetachGLContext() {
    // Without both a view and a context there is nothing to detach, and the call reports success.
    return mView && mContext ? Master::DetachContextFromView(mContext) : eNoErr;
}

int KCPluginGraphicaGSOpenGL::ReleaseGLContext() {
    if (!mContext) return eNoErr;
    // The detach result is ignored, and mContext is cleared even when the delete fails; the
    // delete's result is returned.
    if (mView) (void)Master::DetachContextFromView(mContext);
    const int r = Master::DeleteContext(mContext);
    mContext = nullptr;
    return r;
}

bool KCPluginGraphicaGSOpenGL::IsSupportContentScale() {
    bool supported = true;
    // The answer is true unless a proxy exists and sets supported to false.
    if (mProxy) (void)mProxy->IsSupportContentScale(mGUIName.c_str(), supported);
    return supported;
}

int KCPluginGraphicaGSOpenGL::GraphicaContextHook(KCPluginGraphicaGSOpenGL* object, bool attach) {
    // A null object is a no-op that succeeds; attach means attach plus update, and detach happens
    // only when a view exists.
    if (!object) return eNoErr;
    if (attach) {
        const int r = Master::AttachContextToView(object->mContext, object->mView);
        return r != eNoErr ? r : Master::UpdateContext(object->mContext);
    }
    return object->mView ? Master::DetachContextFromView(object->mContext) : eNoErr;
}

// ---- the threaded object ------------------------------------------------------------------------------------

namespace {
// The process-wide counter gives each render thread a distinct number; fetch_add returns the old
// value, so the first thread is #0.
std::atomic<uint64_t> gRenderThreads{0};
}

KCPluginGraphicaWithThread::KCIdleCommand::KCIdleCommand(KCPluginGraphicaWithThread* target, int period)
    : mTarget(target), mLastFrame(target ? target->Now() : 0.0), mPeriod(period) {
    SetWaitFlag(false);
}

void KCPluginGraphicaWithThread::KCIdleCommand::Restart() {
    mTiming.Restart();
    mFrameCount = 0;
}

int KCPluginGraphicaWithThread::KCIdleCommand::Execute() {
    const double now = mTarget->Now();
    // A frame is drawn only when strictly more than mPeriod has passed: with last = 100 and period
    // = 16, now = 116 does nothing and now = 117 draws. mLastFrame is then updated whatever
    // DrawFrameNow returned.
    if (now - mLastFrame > static_cast<double>(mPeriod)) {
        const int r = mTarget->DrawFrameNow();
        mLastFrame = now;
        ++mFrameCount;
        return r;
    }
    return eNoErr;
}

KCPluginGraphicaWithThread::KCPluginGraphicaWithThread(const char* guiName, int idlePeriod)
    : KCPluginGraphicaGSOpenGL(guiName) {
    // The idle command exists from construction, but the thread it runs on is made only in
    // AttachToInstance.
    mIdle = std::make_unique<KCIdleCommand>(this, idlePeriod);
    mThreaded = true;
}

KCPluginGraphicaWithThread::~KCPluginGraphicaWithThread() {
    mThread.reset();  // stopped and joined before what it draws with goes
    mIdle.reset();
}

int KCPluginGraphicaWithThread::AttachToInstance(KCGraphicaProxy* proxy, KPAPIHostCallback callback,
                                                 void* userData, bool shareContext) {
    const int result = KCPluginGraphicaGSOpenGL::AttachToInstance(proxy, callback, userData, shareContext);
    KCFixedString<63> name;
    // With no proxy, the name is just " #N"; the thread is made whatever the base attach returned,
    // and that result is passed back.
    if (proxy) (void)proxy->GetShortName(name);
    name.append(" #");
    name.append_uint(gRenderThreads.fetch_add(1));
    mThread = std::make_unique<KCGraphicThread>(name.c_str());
    return result;
}

int KCPluginGraphicaWithThread::RunCommand(KCGraphicCommand* command) {
    // A command that cannot run (no thread, or one that has stopped) is a failure.
    if (!mThread || !mThread->IsRunning()) return eGMGenericErr;
    // A failed post becomes eGMGenericErr; otherwise the command's own result is returned.
    return mThread->PostCommand(command) != eNoErr ? eGMGenericErr : command->GetResult();
}

int KCPluginGraphicaWithThread::ActivateView() {
    // The order is: context on the render thread, then base activation, then idle drawing. Each
    // step runs only if the one before it succeeded.
    KCActivateViewCommand activate(this);
    int r = RunCommand(&activate);
    if (r != eNoErr) return r;
    r = KCPluginGraphicaGS::ActivateView();
    if (r != eNoErr) return r;
    KCStartIdleCommand start(this);
    return RunCommand(&start);
}

int KCPluginGraphicaWithThread::DeactivateView() {
    // DeactivateView runs the activation steps in reverse: idle drawing stops before the base
    // deactivation and before the context goes on the render thread.
    KCStopIdleCommand stop(this);
    int r = RunCommand(&stop);
    if (r != eNoErr) return r;
    r = KCPluginGraphicaGS::DeactivateView();
    if (r != eNoErr) return r;
    KCDeactivateViewCommand deactivate(this);
    return RunCommand(&deactivate);
}

int KCPluginGraphicaWithThread::StartIdle() {
    KCStartIdleCommand start(this);
    return RunCommand(&start);
}

int KCPluginGraphicaWithThread::StopIdle() {
    KCStopIdleCommand stop(this);
    return RunCommand(&stop);
}

int KCPluginGraphicaWithThread::SetFrameRate(int rate) {
    // The base turns the rate into a period, and the idle command redraws at that period.
    const int period = KCPluginGraphicaGS::SetFrameRate(rate);
    mIdle->SetPeriod(period);
    mFramePeriod = 0;  // no frame timer: the idle command draws
    return period;
}

bool KCPluginGraphicaWithThread::IsIdleCommandRegistered() const {
    return mThread && mThread->IsRegisteredCommand(mIdle.get());
}

int KCStartIdleCommand::Execute() {
    KCPluginGraphicaWithThread::KCIdleCommand* idle = mTarget->GetIdleCommand();
    idle->Restart();
    // The idle timing and frame count are reset either way, but the command repeats only while the
    // target is active.
    if (mTarget->IsActive()) mTarget->GetRenderThread()->AddRepeatingCommand(idle);
    return eNoErr;
}

int KCStopIdleCommand::Execute() {
    KCPluginGraphicaWithThread::KCIdleCommand* idle = mTarget->GetIdleCommand();
    idle->Stop();
    // The command is stopped before it is removed from the thread's repeating list.
    mTarget->GetRenderThread()->RemoveRepeatingCommand(idle);
    return eNoErr;
}

KV_END_NAMESPACE
