// shell/graphics/KCPluginGraphica.cpp: the graphics object: life, frame cycle, input and
// view geometry.
#include "shell/graphics/KCPluginGraphica.h"

#include <cmath>
#include <cstring>
#include <new>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KUCursors.h"
#include "foundation/FM/KCStPath.h"
#include "foundation/KCGuardedCall.h"
#include "foundation/KTErrCodes.h"
#include "platform/Threads.h"
#include "shell/api/PluginTouchPoint.h"

KV_BEGIN_NAMESPACE

namespace PVM = PluginViewManager;

namespace {

// Selector that AttachToInstance passes to GetPluginInfo_KCFixedString to fill mPluginInfo; the
// lookup's result code is ignored.
constexpr uint32_t kSelectorInfoText = 0x73416C4E;  // 'sAlN'
// Frame period in milliseconds, used for a rate of 0, for negative rates other than -1, and when
// the plug-in's answer fails or is 0; 12 ms is about 83 frames per second.
constexpr uint32_t kDefaultPeriod = 12;

// Takes the rectangle by value, so the caller's rectangle is left as it was; both axes get the
// same factor.
KURect<short> Scaled(KURect<short> r, double f) {
    r.Scale(f, f);
    return r;
}

}  // namespace

// ---- life -----------------------------------------------------------------------------------------------

KCPluginGraphicaGS::KCPluginGraphicaGS(const char* guiName) {
    // The object reports eUninitalized until AttachToInstance sets its error.
    SetError(eUninitalized);
    mGUIName = guiName ? guiName : "";  // cut at 1023 characters
}

KCPluginGraphicaGS::~KCPluginGraphicaGS() {
    // Marking the object dying first makes IsDetached true, so input handlers and
    // NotifyHostViewSize do nothing while it is torn down.
    mMarker = kGraphicaDying;
    // The timer goes before the view so GraphicaFrameTimerProc cannot invalidate a view that is
    // being destroyed.
    StopFrameTimer();
    if (mView) {
        if (mProxy) PVM::RevokeViewDropTarget(mView);
        // mView is cleared before DestroyView runs, so anything reached during destruction sees no
        // view: HasView is false and Redraw does nothing.
        PVM::KCNativeView* view = mView;
        mView = nullptr;
        (void)PVM::DestroyView(view);
    }
    // The engine is released after the view is gone.
    mEngine.reset();
}

// Milliseconds, from the clock set with SetClock or else from the microsecond clock divided by
// 1000; mNextMetersTime is compared against this value.
double KCPluginGraphicaGS::Now() const { return mClock ? mClock() : UMicroseconds().MicroSeconds() / 1000.0; }

bool KCPluginGraphicaGS::IsValid() const { return mProxy != nullptr && mProxy->IsValidProxy(); }

// All three values are stored even when some are null, so a later call can see a callback without
// a proxy.
int KCPluginGraphicaGS::AttachToInstance(KCGraphicaProxy* proxy, KPAPIHostCallback callback, void* userData) {
    mHostCallback = callback;
    mHostUserData = userData;
    mProxy = proxy;
    // The error is eNoErr only when proxy, callback and user data are all non-null.
    SetError(proxy && callback && userData ? eNoErr : eMemNullPointer);
    // A null proxy is never asked anything.
    if (proxy) (void)proxy->GetPluginInfo_KCFixedString(kSelectorInfoText, mPluginInfo);
    return GetError();
}

// The timer is stopped and the drop target revoked before the lock is taken; the lock then waits
// for any DrawFrame in progress, so the proxy is never cleared halfway through a frame.
int KCPluginGraphicaGS::DetachFromInstance() {
    StopFrameTimer();
    if (mProxy && mView) PVM::RevokeViewDropTarget(mView);
    std::lock_guard<std::recursive_mutex> lock(mFrameLock);
    // Once detached, PrepareFrameCommon, the fetch and every input handler skip their work.
    mMarker = kGraphicaDetached;
    mProxy = nullptr;
    mHostCallback = nullptr;
    mHostUserData = nullptr;
    return eNoErr;
}

int KCPluginGraphicaGS::CreateView(PVM::KCViewCreationOptions* options) {
    if (!options) return eMemNullPointer;
    return CreateNativeView(options);
}

PVM::KCViewCreationOptions KCPluginGraphicaGS::ChildViewOptions(PVM::HWND parent, const int32_t* position,
                                                                PVM::KTEventCallback callback) {
    // Example: a packed value of 0x00C80064 gives x 100 and y 200; each half is read as a signed
    // 16-bit value, so 0xFFFF in the low half gives x -1.
    PVM::KCViewCreationOptions options;
    options.flags = 12;
    options.parent = parent;
    if (position) {
        options.x = static_cast<int16_t>(*position & 0xFFFF);
        options.y = static_cast<int16_t>((*position >> 16) & 0xFFFF);
    }
    options.callback = callback;
    return options;
}

int KCPluginGraphicaGS::CreateViewInParent(PVM::HWND parent, const int32_t* position, PVM::KTEventCallback callback) {
    PVM::KCViewCreationOptions options = ChildViewOptions(parent, position, callback);
    return CreateNativeView(&options);
}

// Example: the GUI "Primary" gives the key "Primary:GUI_scaling_factor".
KCFixedString<1023> KCPluginGraphicaGS::ScalingKey() const {
    KCFixedString<1023> key(mGUIName);
    key.append(":");
    key.append("GUI_scaling_factor");
    return key;
}

// Fills the caller's options: width and height are the plug-in's view rectangle times GUIFactor
// and application scaling, without the DPI factor. For example, 400 wide at GUI scaling 1.5 gives
// lround(600.0), which is 600.
int KCPluginGraphicaGS::CreateNativeView(PVM::KCViewCreationOptions* options) {
    if (!options) return eMemNullPointer;
    if (!mProxy) {
        SetError(eMemNullPointer);
        return eMemNullPointer;
    }
    KURect<short> r;
    int result = mProxy->GetViewRect(&r, mGUIName.c_str());
    // A failed rectangle is stored and returned before any view exists.
    if (result != eNoErr) {
        SetError(result);
        return result;
    }
    mGUIScaling = mProxy->GetPluginValue_double(ScalingKey().c_str(), 1.0);
    KCFixedString<1023> key(mGUIName);
    key.append(":");
    key.append("GUI_no_always_draw");
    mNoAlwaysDraw = mProxy->GetPluginValue_bool(key.c_str(), false);
    // The current application scaling is the default, so a missing key keeps the previous value.
    mApplicationScaling = mProxy->GetPluginValue_double("GUI_application_scaling_factor", mApplicationScaling);
    // With no callback given, events go through GraphicaViewEventRouter, which finds this object
    // through options->context.
    if (!options->callback) options->callback = &KCPluginGraphicaGS::GraphicaViewEventRouter;
    const double f = GUIFactor() * mApplicationScaling;
    options->width = static_cast<int16_t>(std::lround((r.right - r.left) * f));
    options->height = static_cast<int16_t>(std::lround((r.bottom - r.top) * f));
    options->context = this;
    PVM::KCNativeView* view = nullptr;
    result = PVM::CreateOpenGLView(options, &view);
    SetError(result);
    if (result != eNoErr) return result;
    // mView is set only after a successful creation; the drop-target registration's result is
    // ignored.
    mView = view;
    (void)PVM::RegisterViewDropTarget(mView);
    return GetError();
}

// The drop target is revoked only while a proxy is attached; a missing view gives 0.
int KCPluginGraphicaGS::DestroyView() {
    if (mProxy && mView) PVM::RevokeViewDropTarget(mView);
    if (!mView) return eNoErr;
    PVM::KCNativeView* view = mView;
    mView = nullptr;
    return PVM::DestroyView(view);
}

int KCPluginGraphicaGS::FlushView() { return PVM::FlushView(mView); }

// Forgets the handle without destroying it, so neither DestroyView nor the destructor touches that
// native view afterwards.
int KCPluginGraphicaGS::ReleaseViewHandle() {
    mView = nullptr;
    return eNoErr;
}

// false does nothing. true empties the buffer and asks the plug-in to redraw, so the next fetch
// brings a full set.
int KCPluginGraphicaGS::DiscardDrawInstructions(bool discard) {
    if (!discard) return eNoErr;
    (void)mInstructions.ResizePtr(0);
    return mProxy ? mProxy->SetNeedToRedrawGUI() : eNoErr;
}
// While detached or without a proxy, these operations return 0 without asking the plug-in.
int KCPluginGraphicaGS::ClearTouchEvents() { return IsDetached() || !mProxy ? eNoErr : mProxy->ClearTouchEventsMap(); }
int KCPluginGraphicaGS::RequestControlGraphData(int32_t control, Utils::KCStMemObj& out) {
    return IsDetached() || !mProxy ? eNoErr : mProxy->GetGraphDataAsGraphicStreamForControl(control, out);
}
int KCPluginGraphicaGS::RevokeDropTarget() {
    if (mProxy && mView) PVM::RevokeViewDropTarget(mView);
    return eNoErr;
}
// The stored unscaled pair is read by NotifyHostViewSize, which scales it by the effective factor.
void KCPluginGraphicaGS::SetHostSizeMode(bool on, int16_t width, int16_t height) {
    mHostSizeMode = on;
    mHostSize[0] = width;
    mHostSize[1] = height;
}

// ---- activation and the frame rate ------------------------------------------------------------------------

void KCPluginGraphicaGS::UpdateEffectiveScale() {
    // Example: GUI 1.5, DPI 2.0 and application 1.0 give 3.0 and an inverse of 0.333. A zero scale
    // leaves the inverse at 1.0, so input coordinates are never divided by zero.
    mEffectiveScale = GUIFactor() * mDPIFactor * mApplicationScaling;
    mInverseScale = mEffectiveScale != 0.0 ? 1.0 / mEffectiveScale : 1.0;
}

// Safe to call repeatedly; the handle is cleared whether or not a timer ran.
void KCPluginGraphicaGS::StopFrameTimer() {
    if (mFrameTimer) (void)Utils::StopWindowTimer(mFrameTimer);
    mFrameTimer = nullptr;
}

// Recomputes the scale, tells the plug-in about it and shows the view.
int KCPluginGraphicaGS::ActivateView() {
    UpdateEffectiveScale();
    if (mProxy) {
        (void)mProxy->SetActualScalingFactor(mEffectiveScale, mGUIName.c_str());
        (void)mProxy->ActivateWindowForGui(mGUIName.c_str(), mView);
    }
    const int result = PVM::ShowView(mView);
    // After this reset, the next SyncViewRect sees any rectangle that differs from a default one
    // as a change and tells the host its size again.
    std::memset(mClientRect, 0, sizeof mClientRect);
    mScaledViewRect = KURect<short>();
    const int kind = PVM::GetPlatformKind();
    // The timer period is in seconds, so a 12 ms period gives 0.012. While SetFrameRate has never
    // been called, the period is 0 and no timer starts.
    if (kind != 1 && kind != 2 && mFramePeriod > 0) {
        // Stopping first keeps repeated activation from leaving a second timer running.
        StopFrameTimer();
        (void)Utils::StartWindowTimer(mFramePeriod / 1000.0, &KCPluginGraphicaGS::GraphicaFrameTimerProc, this,
                                      mFrameTimer);
    }
    // Set last; DrawFrame and the resize operations require the active flag.
    mActive = true;
    return result;
}

int KCPluginGraphicaGS::DeactivateView() {
    StopFrameTimer();
    (void)PVM::HideView(mView);
    if (mProxy) (void)mProxy->DeactivateWindowForGui(mGUIName.c_str());
    mActive = false;
    return eNoErr;
}

// The rate is in frames per second and the period is 1000 / rate in whole milliseconds, e.g. 60
// gives 16 and 30 gives 33. The running timer is not restarted; the new period applies at the next
// ActivateView.
int KCPluginGraphicaGS::SetFrameRate(int rate) {
    if (rate == -1) {
        uint32_t answer = 0;
        // Without a proxy the question counts as failed.
        const int r = mProxy ? mProxy->GetPluginInfo_uint32_t(0x4F727274 /* 'Orrt' */, answer) : eUninitalized;
        // A failed question or an answer of 0 takes the default rate.
        mFramePeriod = r == eNoErr && answer > 0 ? 1000u / answer : kDefaultPeriod;
    } else if (rate <= 0) {
        mFramePeriod = kDefaultPeriod;  // 0, and negative rates that mean nothing
    } else {
        mFramePeriod = static_cast<uint32_t>(1000 / rate);
    }
    // Example: a rate of 1500 gives 1000 / 1500 = 0, which becomes 1.
    if (mFramePeriod == 0) mFramePeriod = 1;  // rates above 1000
    return static_cast<int>(mFramePeriod);
}

// Idle calls are used only on platform kind 1, and only when a view exists.
int KCPluginGraphicaGS::StartIdle() {
    return PVM::GetPlatformKind() == 1 && mView ? PVM::StartViewIdle(mView) : eNoErr;
}
int KCPluginGraphicaGS::StopIdle() { return PVM::GetPlatformKind() == 1 && mView ? PVM::StopViewIdle(mView) : eNoErr; }

// Invalidates a rectangle at the origin with the client size, e.g. a client rectangle {10, 20,
// 410, 320} gives {0, 0, 400, 300}.
int KCPluginGraphicaGS::InvalidateView(bool paintNow) {
    if (!mView) return eNoErr;
    int32_t c[4] = {};
    int result = PVM::GetViewClientRect(mView, c);
    if (result == eNoErr) {
        const int32_t whole[4] = {0, 0, c[2] - c[0], c[3] - c[1]};
        result = PVM::InvalidateViewRect(mView, whole);
    }
    // Painting happens even when the client rectangle failed, and its result replaces the earlier
    // one.
    if (paintNow) result = PVM::PaintViewNow(mView);
    return result;
}

// The timer only invalidates the view; drawing is left to the view's own paint handling.
void KCPluginGraphicaGS::GraphicaFrameTimerProc(void* object) {
    if (object) (void)static_cast<KCPluginGraphicaGS*>(object)->InvalidateView(false);
}

int KCPluginGraphicaGS::Redraw() { return mView ? DrawFrame() : eNoErr; }

// The redraw result is dropped; while events are suppressed nothing is drawn.
int KCPluginGraphicaGS::GraphicaRedrawHook(KCPluginGraphicaGS* object) {
    if (object && !object->mEventsSuppressed) (void)object->Redraw();
    return eNoErr;
}

// ---- the frame cycle ---------------------------------------------------------------------------------------

int KCPluginGraphicaGS::DrawFrame() {
    // The whole frame, its preparation included, holds the frame lock: detaching on the
    // view's thread waits until a render thread's preparation no longer uses the proxy.
    std::lock_guard<std::recursive_mutex> lock(mFrameLock);
    // A failed view rectangle in the preparation is this frame's result, never an
    // exception out of a window procedure.
    const int prepared = GuardedCall([&] { return PrepareFrameCommon(); });
    // A skip from preparation (detached, no proxy, view size changed, or the idle algorithm asked
    // for it) counts as success with nothing drawn.
    if (prepared == kGraphicaSkipFrame) return eNoErr;
    if (prepared != eNoErr) return prepared;
    // Drawing needs an engine, a finished preparation, no preparation in progress, a view and the
    // active state; if any is missing the frame is quietly 0.
    if (!mEngine || mPreparing || !mFrameReady || !HasView() || !IsActive()) return eNoErr;
    // The steps are virtual and run in order, stopping at the first non-zero result; subclasses
    // add their context work in them.
    int result = GuardedCall([&] {
        int r = PrepareFrame();
        if (r == eNoErr) r = FetchAndRender();
        if (r == eNoErr) r = PresentFrame();
        return r;
    });
    return result == kGraphicaSkipFrame ? eNoErr : result;
}

int KCPluginGraphicaGS::PrepareFrameCommon() {
    // Detached objects skip before the preparing flag is set.
    if (mMarker == kGraphicaDetached) return kGraphicaSkipFrame;
    // Scoped guard: mPreparing stays true for the rest of the function and is cleared on every
    // return, including when SyncViewRect throws.
    struct Preparing {
        std::atomic<bool>& flag;
        explicit Preparing(std::atomic<bool>& f) : flag(f) { flag = true; }
        ~Preparing() { flag = false; }
    } preparing(mPreparing);
    if (!mProxy) return kGraphicaSkipFrame;
    // GUIs other than "Primary" skip meters and the idle algorithm and only sync their rectangle;
    // mFrameReady is set first, so even a size change leaves the next frame ready.
    if (std::strcmp(mGUIName.c_str(), "Primary") != 0) {
        mFrameReady = true;
        return SyncViewRect();
    }
    const double now = Now();
    // With the meters flag off, meters are read every frame. With it on they are read once per
    // period: at a 12 ms period, a read at 1000 sets the next time to 1012, so a frame at 1005
    // skips the read.
    if (now >= mNextMetersTime || !mMetersFlag) {
        (void)mProxy->MetersReadFromDSP();
        mNextMetersTime = now + mFramePeriod;
    }
    const int r = mProxy->DoIdleAlg();
    int result = eNoErr;
    // A skip from the idle algorithm wins over the rectangle's result. Any other idle result
    // leaves the rectangle unsynced and the frame goes on with 0.
    if (r == eNoErr || r == kGraphicaSkipFrame) {
        const int s = SyncViewRect();
        if (r == kGraphicaSkipFrame) return kGraphicaSkipFrame;
        result = s;
    }
    mFrameReady = true;
    return result;
}

int KCPluginGraphicaGS::PrepareFrame() { return IsDetached() ? kGraphicaSkipFrame : eNoErr; }

int KCPluginGraphicaGS::FetchAndRender() {
    if (IsDetached()) return kGraphicaSkipFrame;
    const int r = FetchDrawInstructions();
    return r != eNoErr ? r : RenderDrawInstructions();
}

int KCPluginGraphicaGS::PresentFrame() { return eNoErr; }

// If another thread holds the fetch lock, this returns 0 and keeps the current buffer.
int KCPluginGraphicaGS::FetchDrawInstructions() {
    std::unique_lock<std::mutex> lock(mFetchLock, std::try_to_lock);
    if (!lock.owns_lock()) return eNoErr;
    (void)mInstructions.ResizePtr(0);
    if (!mProxy) return kGraphicaSkipFrame;
    const int r = mProxy->GetDrawInstructions(mGUIName.c_str(), mInstructions);
    if (r != eNoErr) {
        (void)mInstructions.ResizePtr(0);
        (void)mProxy->SetNeedToRedrawGUI();
    }
    return r;
}

// Takes the fetch lock on its own after the fetch has released it; holding it already would make
// try_lock fail and the render would be skipped.
int KCPluginGraphicaGS::RenderDrawInstructions() {
    std::unique_lock<std::mutex> lock(mFetchLock, std::try_to_lock);
    if (!lock.owns_lock()) return eNoErr;
    if (mInstructions.GetPtrSize() == 0 || !mEngine) return eNoErr;
    const int r = mEngine->Walk(mInstructions.GetPtr(), mInstructions.GetPtrSize());
    // A failed walk drops the buffer and asks the plug-in for a complete set next frame.
    if (r != eNoErr) {
        (void)mInstructions.ResizePtr(0);
        if (mProxy) (void)mProxy->SetNeedToRedrawGUI();
    }
    return r;
}

// ---- geometry ----------------------------------------------------------------------------------------------

int KCPluginGraphicaGS::SyncViewRect() {
    KURect<short> r;
    const int result = mProxy->GetViewRect(&r, mGUIName.c_str());
    // The failure is thrown as an int; DrawFrame runs this inside GuardedCall.
    if (result != eNoErr) throw result;
    const double gs = mProxy->GetPluginValue_double(ScalingKey().c_str(), 1.0);
    // A rectangle without height keeps the aspect ratio it had.
    if (r.bottom != r.top) mAspectRatio = static_cast<double>(r.right - r.left) / (r.bottom - r.top);
    const double as = mProxy->GetPluginValue_double("GUI_application_scaling_factor", mApplicationScaling);
    // The stored rectangle includes application and GUI scaling but not DPI.
    const KURect<short> scaled = Scaled(r, as * gs);
    // An unchanged rectangle returns 0 and updates no cached factor.
    if (scaled == mScaledViewRect) return eNoErr;
    mScaledViewRect = scaled;
    std::memset(mClientRect, 0, sizeof mClientRect);
    mGUIScaling = gs;
    mApplicationScaling = as;
    // On the view's own thread the host hears at once; from any other thread the change is posted
    // to the view's window, to be handled on that thread.
    if (mView) {
        uint64_t viewThread = 0;
        PVM::GetViewThreadID(&viewThread, mView);
        if (viewThread == kvplat::GetCurrentThreadId())
            (void)NotifyHostViewSize();
        else
            (void)PVM::PostViewSizeChanged(&mView->window);
    }
    // The frame that found the change is skipped, so nothing is drawn at the old size.
    return kGraphicaSkipFrame;
}

int KCPluginGraphicaGS::NotifyHostViewSize() {
    // Needs a host callback, the alive marker and a proxy; otherwise it returns 0.
    if (!mHostCallback || mMarker != kGraphicaAlive || !mProxy) return eNoErr;
    // Unlike SyncViewRect, this factor includes DPI, e.g. 1.5 × 2.0 × 1.0 = 3.0.
    const double s = GUIFactor() * mDPIFactor * mApplicationScaling;
    // In host size mode the stored pair, scaled by s, goes to MoveView after the view is refitted,
    // and the host callback is not called.
    if (mHostSizeMode) {
        PVM::KCShortPoint at{static_cast<int16_t>(std::lround(mHostSize[0] * s)),
                             static_cast<int16_t>(std::lround(mHostSize[1] * s))};
        FitViewSize();
        return PVM::MoveView(mView, at, false, false, false);
    }
    KURect<short> r;
    (void)mProxy->GetViewRect(&r, mGUIName.c_str());
    r.Scale(s, s);
    return mHostCallback(kHostSelectorViewSize, mHostUserData, reinterpret_cast<intptr_t>(&r),
                         reinterpret_cast<intptr_t>(mGUIName.c_str()), 0);
}

// The cached factors are refreshed even when the rectangle fails; the output is written only on
// success.
int KCPluginGraphicaGS::GetScaledViewRect(KURect<short>& out) {
    if (!mProxy) return eMemNullPointer;
    KURect<short> r;
    const int result = mProxy->GetViewRect(&r, mGUIName.c_str());
    mGUIScaling = mProxy->GetPluginValue_double(ScalingKey().c_str(), 1.0);
    mApplicationScaling = mProxy->GetPluginValue_double("GUI_application_scaling_factor", mApplicationScaling);
    if (result == eNoErr) out = Scaled(r, GUIFactor() * mApplicationScaling * mDPIFactor);
    return result;
}

// Without a view or proxy it returns 0 and leaves size unwritten.
int KCPluginGraphicaGS::GetScaledWindowSize(double extra, int16_t size[2]) {
    if (!mView || !mProxy) return eNoErr;
    KURect<short> r;
    (void)mProxy->GetViewRect(&r, mGUIName.c_str());
    // Starts true and the query's result code is ignored, so whatever the proxy leaves in it
    // decides the path.
    bool content = true;
    (void)mProxy->IsSupportContentScale(mGUIName.c_str(), content);
    // With content scaling, every factor including extra applies to the whole rectangle. Otherwise
    // the top bar (truncated to int) is removed, the rest is scaled by DPI only, and the bar is
    // added back at DPI × extra.
    if (content) {
        r = Scaled(r, GUIFactor() * mApplicationScaling * mDPIFactor * extra);
        size[1] = static_cast<int16_t>(r.bottom - r.top);
    } else {
        const double t = mProxy->GetPluginValue_double("GUI_window_top_bar_height", 0.0);
        r.bottom = static_cast<short>(r.bottom - static_cast<int>(t));
        r = Scaled(r, mDPIFactor);
        size[1] = static_cast<int16_t>(r.bottom + static_cast<int>(t * mDPIFactor * extra) - r.top);
    }
    size[0] = static_cast<int16_t>(r.right - r.left);
    return eNoErr;
}

void KCPluginGraphicaGS::FitViewSize() {
    if (!mView) return;
    KURect<short> r;
    // If the rectangle cannot be read, the view keeps its size.
    if (GetScaledViewRect(r) != eNoErr) return;
    (void)PVM::ResizeView(mView, static_cast<uint16_t>(r.right - r.left), static_cast<uint16_t>(r.bottom - r.top));
}

int KCPluginGraphicaGS::SetDPIScalingFactor(double factor) {
    mDPIFactor = factor;
    UpdateEffectiveScale();
    if (mProxy) {
        (void)mProxy->SetActualScalingFactor(mEffectiveScale, mGUIName.c_str());
        (void)mProxy->UpdateDPIScalingFactor(mGUIName.c_str(), static_cast<float>(factor));
    }
    FitViewSize();
    return eNoErr;
}

// Same packing as CreateViewInParent: x in the low half, y in the high half.
int KCPluginGraphicaGS::MoveView(int32_t packed) {
    PVM::KCShortPoint at{static_cast<int16_t>(packed & 0xFFFF), static_cast<int16_t>((packed >> 16) & 0xFFFF)};
    return PVM::MoveView(mView, at, false, false, true);
}

// The offset is subtracted from pointer and drop coordinates after they are scaled to plug-in
// units.
int KCPluginGraphicaGS::SetViewOffset(int32_t packed) {
    mViewOffset[0] = static_cast<int16_t>(packed & 0xFFFF);
    mViewOffset[1] = static_cast<int16_t>((packed >> 16) & 0xFFFF);
    return eNoErr;
}

int KCPluginGraphicaGS::ResizeView(uint16_t width, uint16_t height) {
    return mView && mActive ? PVM::ResizeView(mView, width, height) : eNoErr;
}

// Shrinks one side of the request to keep the plug-in rectangle's ratio and writes the result back
// into rect. At 400 by 300, a request of 800 by 800 becomes 800 by 600, and 1000 by 600 becomes
// 800 by 600.
int KCPluginGraphicaGS::ResizeViewToRect(KURect<short>& rect) {
    if (!mView || !mActive || !mProxy) return eNoErr;
    KURect<short> r;
    (void)mProxy->GetViewRect(&r, mGUIName.c_str());
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // Without an area on either side there is no ratio to keep.
    if (r.bottom != r.top && r.right != r.left && h != 0) {
        const double a = static_cast<double>(r.right - r.left) / (r.bottom - r.top);
        if (static_cast<double>(w) / h <= a)
            h = static_cast<uint16_t>(static_cast<int>(w / a));
        else
            w = static_cast<uint16_t>(static_cast<int>(a * h));
    }
    rect.bottom = static_cast<short>(rect.top + h);
    rect.right = static_cast<short>(rect.left + w);
    return PVM::ResizeView(mView, static_cast<uint16_t>(w), static_cast<uint16_t>(h));
}

// When the width differs from mClientRect[3] - mClientRect[1], height follows from it; otherwise
// width follows from height. At ratio 1.333, a width of 800 gives 600.
void KCPluginGraphicaGS::ConstrainToAspectRatio(int16_t size[2]) {
    if (mAspectRatio == 0.0) return;
    if (size[0] != mClientRect[3] - mClientRect[1])
        size[1] = static_cast<int16_t>(size[0] / mAspectRatio);
    else
        size[0] = static_cast<int16_t>(size[1] * mAspectRatio);
}

// ---- input --------------------------------------------------------------------------------------------------

namespace {
// The event's ScaleCoordinates, then the offset taken off.
void ToLogical(PVM::KCEventData* e, double inverse, const int16_t offset[2]) {
    e->ScaleCoordinates(inverse, false);
    e->OffsetCoordinates(-offset[0], -offset[1]);
}
}  // namespace

// Within 10 units of the right or bottom edge of the cached client rectangle: 1 right, 2 bottom, 3
// both, 0 elsewhere.
int KCPluginGraphicaGS::HitTestResizeZone(const PVM::KCEventData& event) const {
    const auto p = event.GetMousePosition();
    const bool right = p.h > mClientRect[3] - 10, bottom = p.v > mClientRect[2] - 10;
    if (right && bottom) return 3;
    if (right) return 1;
    if (bottom) return 2;
    return 0;
}

int KCPluginGraphicaGS::OnMouseDown(PVM::KCEventData* e) {
    if (IsDetached() || !mProxy || !e) return eNoErr;
    // A press in a resize zone starts a live-resize drag from a copy of the client rectangle and
    // is not passed to the plug-in.
    if (mLiveResizeEnabled && HitTestResizeZone(*e) != 0) {
        mLiveResizeDrag = true;
        (void)PVM::CaptureMouse(mView);
        std::memcpy(mLiveResizeRect, mClientRect, sizeof mLiveResizeRect);
        return eNoErr;
    }
    // Mouse down scales with true where the other handlers pass false. The secondary delta is set
    // only for the plug-in call and reset afterwards.
    e->ScaleCoordinates(mInverseScale, true);
    e->OffsetCoordinates(-mViewOffset[0], -mViewOffset[1]);
    e->SetSecondaryDelta(-mViewOffset[0], -mViewOffset[1]);
    const int r = mProxy->DoMouseDownForGui(mGUIName.c_str(), e);
    e->SetSecondaryDelta(0, 0);
    return r;
}

int KCPluginGraphicaGS::OnMouseMove(PVM::KCEventData* e) {
    if (IsDetached() || !mProxy || !e) return eNoErr;
    // While dragging, the pointer's movement since the previous event is added to the stored size,
    // e.g. width 400 with dx 10 gives 410; the size is fitted to the aspect ratio and sent to the
    // host.
    if (mLiveResizeDrag) {
        const auto p = e->GetMousePosition(), q = e->GetPreviousMousePosition();
        const int dx = static_cast<int>(p.h - q.h), dy = static_cast<int>(p.v - q.v);
        int16_t size[2] = {static_cast<int16_t>(dx + mLiveResizeRect[3] - mLiveResizeRect[1]),
                           static_cast<int16_t>(dy + mLiveResizeRect[2] - mLiveResizeRect[0])};
        ConstrainToAspectRatio(size);
        mLiveResizeRect[3] = mLiveResizeRect[1] + size[0];
        mLiveResizeRect[2] = mLiveResizeRect[0] + size[1];
        return mHostCallback ? mHostCallback(kHostSelectorViewSize, mHostUserData,
                                             reinterpret_cast<intptr_t>(mLiveResizeRect),
                                             reinterpret_cast<intptr_t>(mGUIName.c_str()), 0)
                             : eNoErr;
    }
    if (mLiveResizeEnabled) {
        const int zone = HitTestResizeZone(*e);
        // Hovering over a zone with the first button up only sets the cursor; the plug-in gets no
        // event.
        if (zone != 0 && e->GetMouseButtons()[0] == 0) {
            if (zone == 1) (void)PVM::SetResizeHorizontalCursor();
            else if (zone == 2) (void)PVM::SetResizeVerticalCursor();
            else (void)PVM::SetResizeDiagonalCursor();
            return eNoErr;
        }
    }
    ToLogical(e, mInverseScale, mViewOffset);
    return mProxy->DoMouseMoveForGui(mGUIName.c_str(), e);
}

int KCPluginGraphicaGS::OnMouseUp(PVM::KCEventData* e) {
    if (IsDetached() || !mProxy || !e) return eNoErr;
    if (mLiveResizeDrag) (void)PVM::SetArrowCursor();
    // Release-request events keep their coordinates unscaled but still have the offset removed;
    // any drag ends here.
    if (!e->GetReleaseRequest()) e->ScaleCoordinates(mInverseScale, false);
    mLiveResizeDrag = false;
    e->OffsetCoordinates(-mViewOffset[0], -mViewOffset[1]);
    return mProxy->DoMouseUpForGui(mGUIName.c_str(), e);
}

int KCPluginGraphicaGS::OnMouseWheel(PVM::KCEventData* e) {
    if (IsDetached() || !mProxy || !e) return eNoErr;
    ToLogical(e, mInverseScale, mViewOffset);
    return mProxy->DoMouseWheelForGui(mGUIName.c_str(), e);
}

int KCPluginGraphicaGS::OnKeyDown(PVM::KCEventData* e, bool& handled) {
    if (IsDetached() || !mProxy || !e) return eNoErr;
    // Key events are scaled but have no offset removed.
    e->ScaleCoordinates(mInverseScale, false);
    return mProxy->DoKeyDownForGui(mGUIName.c_str(), e, handled);
}

int KCPluginGraphicaGS::OnKeyUp(PVM::KCEventData* e, bool& handled) {
    if (IsDetached() || !mProxy || !e) return eNoErr;
    e->ScaleCoordinates(mInverseScale, false);
    return mProxy->DoKeyUpForGui(mGUIName.c_str(), e, handled);
}

int KCPluginGraphicaGS::OnDragOver(PVM::KCEventData* e, bool& accepted) {
    if (IsDetached() || !mProxy || !e) return eNoErr;
    if (!e->GetReleaseRequest()) e->ScaleCoordinates(mInverseScale, false);
    e->OffsetCoordinates(-mViewOffset[0], -mViewOffset[1]);
    return mProxy->FileDragOver(e, accepted, mGUIName.c_str());
}

int KCPluginGraphicaGS::OnDrop(PVM::KCEventData* e) {
    if (IsDetached() || !mProxy || !e) return eNoErr;
    if (mLiveResizeDrag) (void)PVM::SetArrowCursor();
    if (!e->GetReleaseRequest()) e->ScaleCoordinates(mInverseScale, false);
    mLiveResizeDrag = false;
    e->OffsetCoordinates(-mViewOffset[0], -mViewOffset[1]);
    return mProxy->FileDrop(e, mGUIName.c_str());
}

// Converts every touch in place to plug-in units: coordinates are scaled and their fractions
// dropped, e.g. 301 at inverse 0.5 gives 150, and each point's scale field is set to the inverse.
int KCPluginGraphicaGS::OnTouch(Utils::KCStMemObj* touches, bool& handled) {
    if (IsDetached() || !mProxy || !touches) return eNoErr;
    const size_t n = TouchPointCount(*touches);
    auto* points = static_cast<PluginTouchPoint*>(touches->GetPtr());
    auto convert = [&](float v) {
        return static_cast<float>(static_cast<uint16_t>(static_cast<int64_t>(v * mInverseScale)));
    };
    for (size_t i = 0; i < n; ++i) {
        points[i].x = convert(points[i].x);
        points[i].y = convert(points[i].y);
        points[i].secondX = convert(points[i].secondX);
        points[i].secondY = convert(points[i].secondY);
        points[i].scale = mInverseScale;
    }
    return mProxy->DoTouchForGui(mGUIName.c_str(), touches, handled);
}

int KCPluginGraphicaGS::InsideWhichControl(int32_t packed, int32_t& control) {
    if (!mProxy) return eNoErr;
    // Each signed half is scaled by the inverse and rounded; the view offset is not removed, and
    // the question always names "Primary".
    const KCPoint2D<short> p{static_cast<short>(std::lround(static_cast<int16_t>(packed & 0xFFFF) * mInverseScale)),
                             static_cast<short>(std::lround(static_cast<int16_t>((packed >> 16) & 0xFFFF) * mInverseScale))};
    return mProxy->InsideWhichControl("Primary", &p, control);
}

int KCPluginGraphicaGS::IsLiveResizeRectValid(KURect<short>* rect, bool& valid) {
    return mProxy ? mProxy->IsLiveResizeRectValid(mGUIName.c_str(), rect, valid) : eNoErr;
}
int KCPluginGraphicaGS::IsLiveResizeSupported(bool& supported) {
    return mProxy ? mProxy->IsLiveResizeSupported(mGUIName.c_str(), supported) : eNoErr;
}
// Converts a view-sized rectangle back to plug-in units, e.g. 800 at factor 2 becomes 400; a zero
// factor leaves it unscaled.
int KCPluginGraphicaGS::DoLiveResize(KURect<short>* rect) {
    if (!mProxy || !rect) return eNoErr;
    const double f = GUIFactor() * mApplicationScaling * mDPIFactor;
    if (f != 0.0) rect->Scale(1.0 / f, 1.0 / f);
    return mProxy->DoLiveResize(mGUIName.c_str(), rect);
}

// Returns 1 when the handler returns 0 (and, for keys and touch, reports the event handled).
// Unknown codes, a null context and suppressed events give 0.
intptr_t KCPluginGraphicaGS::GraphicaViewEventRouter(void*, int32_t event, void* data, void* context) {
    auto* self = static_cast<KCPluginGraphicaGS*>(context);
    if (!self || self->mEventsSuppressed) return 0;
    auto* e = static_cast<PVM::KCEventData*>(data);
    bool handled = false;
    switch (event) {
        case 0: return self->OnMouseDown(e) == eNoErr;
        case 1: return self->OnMouseUp(e) == eNoErr;
        case 2: return self->OnMouseMove(e) == eNoErr;
        case 3: return self->OnMouseWheel(e) == eNoErr;
        case 4: return self->OnKeyDown(e, handled) == eNoErr && handled;
        case 5: return self->OnKeyUp(e, handled) == eNoErr && handled;
        case 9: return self->DrawFrame() == eNoErr;
        case 14:
            return self->OnTouch(static_cast<Utils::KCStMemObj*>(data), handled) == eNoErr && handled;
        case 15: return self->NotifyHostViewSize() == eNoErr;
        case 16: {
            // A resize event without data gives 0.
            if (!e) return 0;
            return self->ResizeViewToRect(e->Rect()) == eNoErr;
        }
        case 17:
            if (data) (void)self->SetDPIScalingFactor(*static_cast<const double*>(data));
            return 1;
        case 18: return self->OnDrop(e) == eNoErr;
        case 19: {
            bool accepted = false;
            (void)self->OnDragOver(e, accepted);
            return 1;
        }
        default: return 0;
    }
}

// ---- the factory ---------------------------------------------------------------------------------------------

bool IsContextSharingDisabled() {
    // The file is checked again on every call.
    const FM::KCStPath marker(eLocalDomain, eKorvelAppDataFolder, "no_context_sharing.txt");
    return marker.IsValid() && marker.IsFile(true);
}

// Any exception while constructing gives null, as does any mode other than 0 or 1.
KCPluginGraphicaGS* CreatePluginGraphica(const char* guiName, int mode) {
    try {
        if (mode == 0) return new KCPluginGraphicaGSOpenGL(guiName);
        if (mode == 1) {
            // Mode 1 falls back to the OpenGL object when context sharing is disabled or on
            // platform kind 1.
            if (IsContextSharingDisabled() || PVM::GetPlatformKind() == 1) return new KCPluginGraphicaGSOpenGL(guiName);
            return new KCPluginGraphicaWithThread(guiName, 12);
        }
    } catch (...) {
    }
    return nullptr;
}

KV_END_NAMESPACE
