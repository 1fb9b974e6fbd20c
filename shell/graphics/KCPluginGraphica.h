// shell/graphics/KCPluginGraphica.h: the graphics objects of plug-in GUIs that the shell
// draws itself: one per GUI, owning its native view, its graphic-stream engine and the
// buffer of draw instructions fetched from the plug-in; the frame cycle (frames started by
// timer, idle call and paint, prepared, fetched, walked, presented), input routed to the
// plug-in in its own coordinates, the view's geometry, the OpenGL object and the object
// that draws on a render thread of its own.
//
//     std::unique_ptr<KCPluginGraphicaGS> gui(CreatePluginGraphica("Primary", 0));
//     gui->AttachToInstance(&proxy, hostCallback, hostUserData, !IsContextSharingDisabled());
//     gui->SetFrameRate(-1);
//     gui->CreateViewInParent(parent, &position, nullptr);
//     gui->ActivateView();   ... frames ...   gui->DeactivateView();
//
// Errors:  int codes; -3520 (no name) means the view changed size or the object is
//          detached, and the frame is skipped. A failing step raises its code as an int
//          that the operation's own handler turns back into its result; nothing leaves a
//          public operation as an exception.
// Threads: the thread of the view's window; the threaded object draws on its render
//          thread. The frame lock (recursive) serialises frames with activation,
//          deactivation and detaching; the fetch lock is only try-locked.
// Owner:   the instance record (or the map of additional GUIs) owns the object; the object
//          owns its view, engine, context, render thread and idle command.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "XPlatform/Managers/PluginViewManager/Code/KCEventData.h"
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h"
#include "foundation/KCFixedString.h"
#include "foundation/KURect.h"
#include "foundation/KUValidatable.h"
#include "foundation/KVBuild.h"
#include "foundation/UMicroseconds.h"
#include "foundation/Utils/KCStMemObj.h"
#include "include/KPAPIHostRecords.h"
#include "shell/graphics/KCGraphicThread.h"
#include "shell/graphics/KCGraphicStreamEngineBase.h"
#include "shell/library/Utils/KUWindowTimer.h"

KV_BEGIN_NAMESPACE

struct KCGLContext;

/// KCGraphicaProxy: what a graphics object asks of its instance's proxy, always naming its
/// GUI. The shell's instance proxy answers it (forwarding natively or over API3); tests
/// answer it with a recording stand-in.
/// Threads: the graphics object calls it from its view's thread and its render thread.
class KCGraphicaProxy {
public:
    virtual ~KCGraphicaProxy() = default;
    /// IsValidProxy: the proxy's own validity (IsValidSelf and error code 0).
    virtual bool IsValidProxy() const = 0;
    virtual int GetViewRect(KURect<short>* rect, const char* guiName) = 0;
    virtual double GetPluginValue_double(const char* key, double defaultValue) = 0;
    virtual bool GetPluginValue_bool(const char* key, bool defaultValue) = 0;
    virtual int SetActualScalingFactor(double factor, const char* guiName) = 0;
    virtual int UpdateDPIScalingFactor(const char* guiName, float factor) = 0;
    virtual int IsSupportContentScale(const char* guiName, bool& supported) = 0;
    virtual int ActivateWindowForGui(const char* guiName, PluginViewManager::KCNativeView* view) = 0;
    virtual int DeactivateWindowForGui(const char* guiName) = 0;
    virtual int GetDrawInstructions(const char* guiName, Utils::KCStMemObj& out) = 0;
    virtual int SetNeedToRedrawGUI() = 0;
    virtual int DoIdleAlg() = 0;
    virtual int MetersReadFromDSP() = 0;
    virtual int DoMouseDownForGui(const char* guiName, PluginViewManager::KCEventData* event) = 0;
    virtual int DoMouseUpForGui(const char* guiName, PluginViewManager::KCEventData* event) = 0;
    virtual int DoMouseMoveForGui(const char* guiName, PluginViewManager::KCEventData* event) = 0;
    virtual int DoMouseWheelForGui(const char* guiName, PluginViewManager::KCEventData* event) = 0;
    virtual int DoKeyDownForGui(const char* guiName, PluginViewManager::KCEventData* event, bool& handled) = 0;
    virtual int DoKeyUpForGui(const char* guiName, PluginViewManager::KCEventData* event, bool& handled) = 0;
    virtual int DoTouchForGui(const char* guiName, Utils::KCStMemObj* touches, bool& handled) = 0;
    virtual int FileDragOver(PluginViewManager::KCEventData* event, bool& accepted, const char* guiName) = 0;
    virtual int FileDrop(PluginViewManager::KCEventData* event, const char* guiName) = 0;
    virtual int InsideWhichControl(const char* guiName, const KCPoint2D<short>* point, int32_t& control) = 0;
    virtual int IsLiveResizeRectValid(const char* guiName, KURect<short>* rect, bool& valid) = 0;
    virtual int DoLiveResize(const char* guiName, KURect<short>* rect) = 0;
    virtual int IsLiveResizeSupported(const char* guiName, bool& supported) = 0;
    virtual int GetPluginInfo_KCFixedString(uint32_t selector, KCFixedString<63>& out) = 0;
    virtual int GetPluginInfo_uint32_t(uint32_t selector, uint32_t& out) = 0;
    virtual int GetShortName(KCFixedStringBase& name) = 0;
    virtual int ClearTouchEventsMap() = 0;
    virtual int GetGraphDataAsGraphicStreamForControl(int32_t control, Utils::KCStMemObj& out) = 0;
};

/// The markers of a graphics object's life.
enum : uint32_t { kGraphicaAlive = 0xBADA55, kGraphicaDetached = 0xBEEF, kGraphicaDying = 0xDEAD };
/// The code of a skipped frame: the view changed size or the object is detached.
constexpr int kGraphicaSkipFrame = -3520;
/// The host callback's selector for a GUI's scaled view rectangle.
constexpr int32_t kHostSelectorViewSize = 52;

/// KCPluginGraphicaGS: the graphics object of one GUI.
class KCPluginGraphicaGS : public KUValidatable {
public:
    /// The clock of the frame cycle in milliseconds (the microsecond clock by default).
    using Clock = std::function<double()>;

    explicit KCPluginGraphicaGS(const char* guiName);
    KCPluginGraphicaGS(const KCPluginGraphicaGS&) = delete;
    KCPluginGraphicaGS& operator=(const KCPluginGraphicaGS&) = delete;
    ~KCPluginGraphicaGS() override;

    // ---- life
    /// IsValid: a proxy is attached and valid.
    virtual bool IsValid() const;
    /// AttachToInstance: stores the three; 0, or -4003 when one is null (a null proxy is
    /// never called); asks the plug-in's information text 'sAlN'.
    virtual int AttachToInstance(KCGraphicaProxy* proxy, KPAPIHostCallback callback, void* userData);
    /// DetachFromInstance: stops the timer, revokes the drop target and, under the frame
    /// lock, marks the object detached and forgets proxy and callback; 0.
    virtual int DetachFromInstance();
    virtual bool IsActive() const { return mActive; }
    virtual bool HasView() const { return mView != nullptr; }
    virtual int ActivateView();
    virtual int DeactivateView();
    virtual int CreateView(PluginViewManager::KCViewCreationOptions* options);
    /// CreateViewInParent: a hidden child view at the packed position (x low, y high).
    virtual int CreateViewInParent(PluginViewManager::HWND parent, const int32_t* position,
                                   PluginViewManager::KTEventCallback callback);
    virtual int DestroyView();
    virtual int FlushView();

    // ---- frames
    /// DrawFrame: one frame; 0 when it is skipped.
    virtual int DrawFrame();
    virtual int PrepareFrame();
    virtual int FetchAndRender();
    virtual int PresentFrame();
    virtual int Redraw();
    virtual int StopIdle();
    virtual int StartIdle();
    /// InvalidateView: invalidates the whole client area, and paints it now when asked.
    virtual int InvalidateView(bool paintNow);
    /// SetFrameRate: -1 asks the plug-in ('Orrt'); 0, a failed question or an answer of 0
    /// take 12 ms; rates above 1000 take 1 ms. Returns the new period.
    virtual int SetFrameRate(int rate);
    virtual void SetMetersFlag(bool on) { mMetersFlag = on; }

    // ---- input and geometry
    virtual int MoveView(int32_t packedPosition);
    virtual int SetViewOffset(int32_t packedOffset);
    virtual int InsideWhichControl(int32_t packedPoint, int32_t& control);
    virtual int ResizeView(uint16_t width, uint16_t height);
    virtual int ResizeViewToRect(KURect<short>& rect);
    /// SyncViewRect: -3520 when the plug-in's scaled view rectangle changed (the host hears
    /// of it on the view's thread), else 0; a failed GetViewRect is raised.
    virtual int SyncViewRect();
    virtual void FitViewSize();
    virtual int NotifyHostViewSize();
    virtual int SetDPIScalingFactor(double factor);
    virtual int GetScaledWindowSize(double extra, int16_t size[2]);
    virtual int GetScaledViewRect(KURect<short>& out);
    virtual int OnMouseDown(PluginViewManager::KCEventData* event);
    virtual int OnMouseUp(PluginViewManager::KCEventData* event);
    virtual int OnMouseWheel(PluginViewManager::KCEventData* event);
    virtual int OnMouseMove(PluginViewManager::KCEventData* event);
    virtual int OnKeyDown(PluginViewManager::KCEventData* event, bool& handled);
    virtual int OnKeyUp(PluginViewManager::KCEventData* event, bool& handled);
    virtual int OnDragOver(PluginViewManager::KCEventData* event, bool& accepted);
    virtual int OnDrop(PluginViewManager::KCEventData* event);
    virtual int OnTouch(Utils::KCStMemObj* touches, bool& handled);
    virtual int IsLiveResizeRectValid(KURect<short>* rect, bool& valid);
    virtual int DoLiveResize(KURect<short>* rect);
    virtual int IsLiveResizeSupported(bool& supported);
    virtual int ReleaseViewHandle();
    /// ConstrainToAspectRatio: size (width, height) fitted to the aspect ratio.
    virtual void ConstrainToAspectRatio(int16_t size[2]);
    virtual void SetUserPointer(void* user) { mUserPointer = user; }
    virtual void* GetUserPointer() const { return mUserPointer; }
    virtual PluginViewManager::KCNativeView* GetNativeView() const { return mView; }
    virtual int CreateNativeView(PluginViewManager::KCViewCreationOptions* options);

    // ---- offered operations and setters
    bool IsAttachedTo(const KCGraphicaProxy* proxy) const { return mProxy == proxy; }
    int DiscardDrawInstructions(bool discard);
    int ClearTouchEvents();
    int RequestControlGraphData(int32_t control, Utils::KCStMemObj& out);
    int RevokeDropTarget();
    bool AreEventsSuppressed() const { return mEventsSuppressed; }
    void SetEventsSuppressed(bool on) { mEventsSuppressed = on; }
    void SetIgnoreGUIScalingFactor(bool on) { mIgnoreGUIScaling = on; }
    void SetLiveResizeEnabled(bool on) { mLiveResizeEnabled = on; }
    void SetHostSizeMode(bool on, int16_t width, int16_t height);
    void SetKeepEngine(bool on) { mKeepEngine = on; }

    // ---- what tests and the shell read
    const KCFixedString<1023>& GetGUIName() const { return mGUIName; }
    const KCFixedString<63>& GetPluginInfoText() const { return mPluginInfo; }
    uint32_t GetMarker() const { return mMarker; }
    uint32_t GetFramePeriod() const { return mFramePeriod; }
    kvGS::KCGraphicStreamEngineBase* GetEngine() const { return mEngine.get(); }
    KCGraphicaProxy* GetProxy() const { return mProxy; }
    double GetEffectiveScale() const { return mEffectiveScale; }
    double GetInverseScale() const { return mInverseScale; }
    double GetDPIFactor() const { return mDPIFactor; }
    double GetAspectRatio() const { return mAspectRatio; }
    double GetGUIScalingFactor() const { return mGUIScaling; }
    double GetApplicationScalingFactor() const { return mApplicationScaling; }
    const KURect<short>& GetStoredScaledViewRect() const { return mScaledViewRect; }
    const int32_t* GetCachedClientRect() const { return mClientRect; }
    Utils::KCStMemObj& GetDrawInstructionBuffer() { return mInstructions; }
    bool IsFrameReady() const { return mFrameReady; }
    bool HasFrameTimer() const { return mFrameTimer != nullptr; }
    bool IsThreaded() const { return mThreaded; }
    void SetClock(Clock clock) { mClock = std::move(clock); }

    /// The view's event callback; the context is the graphics object.
    static intptr_t GraphicaViewEventRouter(void* user, int32_t event, void* data, void* context);
    static void GraphicaFrameTimerProc(void* object);
    static int GraphicaRedrawHook(KCPluginGraphicaGS* object);

protected:
    /// PrepareFrameCommon: the per-frame checks of every object (see the frame cycle).
    int PrepareFrameCommon();
    int FetchDrawInstructions();
    int RenderDrawInstructions();
    /// The factor of the GUI: the GUI scaling factor, or 1.0 while it is ignored.
    double GUIFactor() const { return mIgnoreGUIScaling ? 1.0 : mGUIScaling; }
    void UpdateEffectiveScale();
    bool IsDetached() const { return mMarker != kGraphicaAlive; }
    double Now() const;
    void StopFrameTimer();
    int HitTestResizeZone(const PluginViewManager::KCEventData& event) const;
    KCFixedString<1023> ScalingKey() const;
    /// ChildViewOptions: the options of CreateViewInParent: hidden (flags 12), the parent, the
    /// packed position (x low, y high; none: 0, 0) and the event callback.
    static PluginViewManager::KCViewCreationOptions ChildViewOptions(PluginViewManager::HWND parent,
                                                                     const int32_t* position,
                                                                     PluginViewManager::KTEventCallback callback);

    KCFixedString<1023> mGUIName;
    KCFixedString<63> mPluginInfo;
    uint32_t mMarker = kGraphicaAlive;
    PluginViewManager::KCNativeView* mView = nullptr;
    std::unique_ptr<kvGS::KCGraphicStreamEngineBase> mEngine;
    KCGraphicaProxy* mProxy = nullptr;
    Utils::KTTimerRef* mFrameTimer = nullptr;
    uint32_t mFramePeriod = 0;
    int32_t mClientRect[4] = {0, 0, 0, 0};
    int32_t mLiveResizeRect[4] = {0, 0, 0, 0};
    KURect<short> mScaledViewRect;
    int16_t mViewOffset[2] = {0, 0};
    int16_t mHostSize[2] = {0, 0};
    double mEffectiveScale = 1.0, mDPIFactor = 1.0, mAspectRatio = 1.0, mInverseScale = 1.0, mGUIScaling = 1.0,
           mApplicationScaling = 1.0;
    double mNextMetersTime = 0.0;
    bool mNoAlwaysDraw = false, mMetersFlag = false, mActive = false, mKeepEngine = false, mLiveResizeDrag = false,
         mIgnoreGUIScaling = false, mLiveResizeEnabled = false, mHostSizeMode = false, mEventsSuppressed = false;
    void* mUserPointer = nullptr;
    Utils::KCStMemObj mInstructions;
    KPAPIHostCallback mHostCallback = nullptr;
    void* mHostUserData = nullptr;
    std::mutex mFetchLock;
    std::recursive_mutex mFrameLock;
    bool mThreaded = false;
    std::atomic<bool> mPreparing{false};
    std::atomic<bool> mFrameReady{false};
    Clock mClock;
};

/// KCPluginGraphicaGSOpenGL: the graphics object that draws with an OpenGL context of its
/// own, made by the OpenGL master when the view is activated.
class KCPluginGraphicaGSOpenGL : public KCPluginGraphicaGS {
public:
    explicit KCPluginGraphicaGSOpenGL(const char* guiName);
    ~KCPluginGraphicaGSOpenGL() override;

    using KCPluginGraphicaGS::AttachToInstance;
    /// AttachToInstance: the share-context flag, then the base operation.
    virtual int AttachToInstance(KCGraphicaProxy* proxy, KPAPIHostCallback callback, void* userData,
                                 bool shareContext);
    int ActivateView() override;
    int DeactivateView() override;
    int CreateView(PluginViewManager::KCViewCreationOptions* options) override;
    int CreateViewInParent(PluginViewManager::HWND parent, const int32_t* position,
                           PluginViewManager::KTEventCallback callback) override;
    int PrepareFrame() override;
    int FetchAndRender() override;
    int PresentFrame() override;
    /// DestroyGLContext / CreateGLContextAndEngine: errors are raised as int codes.
    virtual int DestroyGLContext();
    virtual int CreateGLContextAndEngine();
    bool IsSupportContentScale();
    bool HasGLContext() const { return mContext != nullptr; }
    /// AttachAndMakeCurrent: the context bound to the view and updated (not made current).
    int AttachAndMakeCurrent();
    /// CreateGLContext: a context from the master with the share-context flag.
    int CreateGLContext();
    /// DetachGLContext: the context unbound from the view, when there is one.
    int DetachGLContext();
    /// ReleaseGLContext: unbound, deleted (on its creating thread) and forgotten.
    int ReleaseGLContext();
    KCGLContext* GetGLContext() const { return mContext; }
    bool GetShareContext() const { return mShareContext; }
    static int GraphicaContextHook(KCPluginGraphicaGSOpenGL* object, bool attach);

protected:
    KCGLContext* mContext = nullptr;
    bool mShareContext = true;
};

/// KCPluginGraphicaWithThread: the OpenGL object that makes its context, and draws every
/// frame, on a render thread of its own.
class KCPluginGraphicaWithThread : public KCPluginGraphicaGSOpenGL {
public:
    /// KCIdleCommand: draws a frame when the period has passed since the last one.
    class KCIdleCommand : public KCGraphicCommand {
    public:
        KCIdleCommand(KCPluginGraphicaWithThread* target, int period);
        KCIdleCommand(const KCIdleCommand& other)
            : KCGraphicCommand(other), mTiming(other.mTiming), mFrameCount(other.mFrameCount.load()),
              mTarget(other.mTarget), mLastFrame(other.mLastFrame), mPeriod(other.mPeriod) {}
        KCIdleCommand& operator=(const KCIdleCommand&) = delete;
        int Execute() override;
        KCGraphicCommand* Clone() const override { return new KCIdleCommand(*this); }
        virtual void SetPeriod(int period) { mPeriod = period; }
        int GetPeriod() const { return mPeriod; }
        uint64_t GetFrameCount() const { return mFrameCount; }
        void Restart();
        void Stop() { mTiming.Stop(); }

    private:
        UMicrosecondsAccumulator mTiming;
        std::atomic<uint64_t> mFrameCount{0};
        KCPluginGraphicaWithThread* mTarget;
        double mLastFrame = 0;  // ms of the object's clock
        int mPeriod;
    };

    KCPluginGraphicaWithThread(const char* guiName, int idlePeriod);
    ~KCPluginGraphicaWithThread() override;

    int AttachToInstance(KCGraphicaProxy* proxy, KPAPIHostCallback callback, void* userData,
                         bool shareContext) override;
    int ActivateView() override;
    int DeactivateView() override;
    /// DrawFrame: nothing (frames come from the idle command on the render thread); 0.
    int DrawFrame() override { return 0; }
    int StopIdle() override;
    int StartIdle() override;
    int SetFrameRate(int rate) override;
    virtual bool IsIdleCommandRegistered() const;

    /// RunCommand: posts the command to the render thread; 0 when the thread is not
    /// running is reported as -3502 (the command did not run), a failure as -3502.
    int RunCommand(KCGraphicCommand* command);
    KCGraphicThread* GetRenderThread() const { return mThread.get(); }
    KCIdleCommand* GetIdleCommand() const { return mIdle.get(); }
    /// The frame of the base class, for the idle command.
    int DrawFrameNow() { return KCPluginGraphicaGS::DrawFrame(); }

private:
    std::unique_ptr<KCGraphicThread> mThread;
    std::unique_ptr<KCIdleCommand> mIdle;
};

/// The commands of the threaded object.
class KCActivateViewCommand : public KCGraphicCommand {
public:
    explicit KCActivateViewCommand(KCPluginGraphicaWithThread* target) : mTarget(target) {}
    int Execute() override { return mTarget->CreateGLContextAndEngine(); }
    KCGraphicCommand* Clone() const override { return new KCActivateViewCommand(*this); }

private:
    KCPluginGraphicaWithThread* mTarget;
};
class KCDeactivateViewCommand : public KCGraphicCommand {
public:
    explicit KCDeactivateViewCommand(KCPluginGraphicaWithThread* target) : mTarget(target) {}
    int Execute() override { return mTarget->DestroyGLContext(); }
    KCGraphicCommand* Clone() const override { return new KCDeactivateViewCommand(*this); }

private:
    KCPluginGraphicaWithThread* mTarget;
};
class KCStartIdleCommand : public KCGraphicCommand {
public:
    explicit KCStartIdleCommand(KCPluginGraphicaWithThread* target) : mTarget(target) {}
    int Execute() override;
    KCGraphicCommand* Clone() const override { return new KCStartIdleCommand(*this); }

private:
    KCPluginGraphicaWithThread* mTarget;
};
class KCStopIdleCommand : public KCGraphicCommand {
public:
    explicit KCStopIdleCommand(KCPluginGraphicaWithThread* target) : mTarget(target) {}
    int Execute() override;
    KCGraphicCommand* Clone() const override { return new KCStopIdleCommand(*this); }

private:
    KCPluginGraphicaWithThread* mTarget;
};

/// IsContextSharingDisabled: "no_context_sharing.txt" exists in the maker's application-data
/// folder (asked anew at every call).
bool IsContextSharingDisabled();
/// CreatePluginGraphica: mode 0 the OpenGL object; mode 1 the threaded object (12 ms idle
/// period) unless context sharing is disabled; any other mode null. The caller owns it.
KCPluginGraphicaGS* CreatePluginGraphica(const char* guiName, int mode);

KV_END_NAMESPACE
