// The graphics objects: the factory, attaching, the frame rate, the frame cycle with an
// injected clock (timer, idle, paint, -3520 on a size change, the host's selector 52),
// fetch and walk failures, input events turned into plug-in coordinates (a table), the
// router's answers, the view geometry, and, with EGL, the OpenGL object's frames and the
// threaded object's render thread.
#include "shell/graphics/KCPluginGraphica.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/KTErrCodes.h"
#include "shell/api/PluginTouchPoint.h"
#include "shell/graphics/KCGraphicStreamEngineOpenGL.h"
#include "shell/graphics/KCGraphicStreamEngineOpenGL4.h"
#include "foundation/FM/KCStFile.h"
#include "shell/graphics/KCGraphicStreamWriter.h"
#include "tests/shell/graphics/GLTestSupport.h"
#include "tests/shell/graphics/RecordingEngine.h"

namespace {

using namespace KV_NAMESPACE;
namespace PVM = KV_NAMESPACE::PluginViewManager;

// A stream with one red rectangle over the given area.
void RedStream(Utils::KCStMemObj& out, short w, short h) {
    (void)out.ResizePtr(0);
    // The writer appends to out, which was just emptied, so the buffer holds only this stream. The
    // struct writer opens a stream named "Primary" over w by h and lives until the function
    // returns, so the fill below is written while it exists.
    kvGS::KCGraphicStreamWriter writer(&out);
    kvGS::KCStGSStreamStructWriter stream(writer, kvGS::GSMakeBeginStream(0, 0, w, h, "Primary"));
    // Rectangles here are top, left, bottom, right, so h comes before w. RedStream(out, 400, 300)
    // fills 300 rows by 400 columns, the proxy's default view area.
    writer.WriteFillRect(0xFF0000FFu, {0, 0, h, w}, false);
}

// ---- a recording proxy ---------------------------------------------------------------------------------

class FakeProxy : public KCGraphicaProxy {
public:
    // What GetViewRect hands out while viewRectResult is 0: 300 high and 400 wide, the same area
    // as the default red stream.
    KURect<short> viewRect{0, 0, 300, 400};
    // Any nonzero value makes GetViewRect leave the caller's rectangle untouched and return this
    // code; AFailedViewRectIsDrawFramesResult uses -9001.
    int viewRectResult = 0;
    // Keys are "gui:name", for example "Scope:GUI_scaling_factor"; a missing key returns the
    // caller's default. bools works the same way.
    std::map<std::string, double> doubles;
    std::map<std::string, bool> bools;
    // Returned by DoIdleAlg; kGraphicaSkipFrame keeps the frame unprepared, and other values are
    // expected to be ignored.
    int idleResult = 0;
    int drawResult = 0;
    // Given out only for one selector. frameRateResult is returned for every selector, so -1 makes
    // the object drop whatever frameRate says (table row {-1, 60, -1, 12}).
    uint32_t frameRate = 60;
    int frameRateResult = 0;
    // Copied into the handled flag of both key calls and of the touch call.
    bool setHandled = true;
    // Left empty, GetDrawInstructions writes the red 400 x 300 stream instead.
    std::function<void(Utils::KCStMemObj&)> draw;  // writes the draw instructions
    // Call counts by method name. They are guarded by lock because the threaded test has its
    // render thread calling the proxy while the test thread reads counts.
    std::map<std::string, int> calls;
    // The gui argument of each counted call that passes one, in call order; the geometry test
    // reads the last entry.
    std::vector<std::string> guiNames;
    PVM::KTPoint lastPosition{};
    PVM::KTPoint lastSecondaryDelta{};
    std::vector<PluginTouchPoint> lastTouches;
    // The factor last passed to SetActualScalingFactor, so a test can check what the object told
    // the plug-in.
    double lastActualScale = 0;
    std::mutex lock;

    void Count(const char* name, const char* gui = nullptr) {
        std::lock_guard<std::mutex> guard(lock);
        ++calls[name];
        if (gui) guiNames.emplace_back(gui);
    }
    // operator[] inserts a zero entry for an unseen name, so asking about a method never called
    // returns 0 rather than failing.
    int Calls(const char* name) {
        std::lock_guard<std::mutex> guard(lock);
        return calls[name];
    }
    // Keeps both points so that a test can compare what the plug-in saw with the event after the
    // call returned.
    void Saw(PVM::KCEventData* e) {
        lastPosition = e->GetMousePosition();
        lastSecondaryDelta = e->GetSecondaryDelta();
    }

    // Always valid, so the object's checks of the proxy never stop a test.
    bool IsValidProxy() const override { return true; }
    // Counted with its gui so a test can see which GUI the object asked for.
    int GetViewRect(KURect<short>* rect, const char* gui) override {
        Count("GetViewRect", gui);
        if (viewRectResult == 0) *rect = viewRect;
        return viewRectResult;
    }
    double GetPluginValue_double(const char* key, double def) override {
        Count("GetPluginValue_double");
        auto it = doubles.find(key);
        return it == doubles.end() ? def : it->second;
    }
    bool GetPluginValue_bool(const char* key, bool def) override {
        auto it = bools.find(key);
        return it == bools.end() ? def : it->second;
    }
    // Records the factor; the OpenGL test counts these calls to see when a new client rectangle is
    // noticed.
    int SetActualScalingFactor(double f, const char*) override {
        Count("SetActualScalingFactor");
        lastActualScale = f;
        return 0;
    }
    int UpdateDPIScalingFactor(const char*, float) override { return 0; }
    int IsSupportContentScale(const char*, bool&) override { return 0; }
    int ActivateWindowForGui(const char* gui, PVM::KCNativeView*) override {
        Count("ActivateWindowForGui", gui);
        return 0;
    }
    int DeactivateWindowForGui(const char* gui) override {
        Count("DeactivateWindowForGui", gui);
        return 0;
    }
    // The instructions are written even when drawResult is a failure, so a test can check that the
    // object throws them away.
    int GetDrawInstructions(const char* gui, Utils::KCStMemObj& out) override {
        Count("GetDrawInstructions", gui);
        if (draw) draw(out);
        else RedStream(out, 400, 300);
        return drawResult;
    }
    int SetNeedToRedrawGUI() override {
        Count("SetNeedToRedrawGUI");
        return 0;
    }
    int DoIdleAlg() override {
        Count("DoIdleAlg");
        return idleResult;
    }
    int MetersReadFromDSP() override {
        Count("MetersReadFromDSP");
        return 0;
    }
    int DoMouseDownForGui(const char* gui, PVM::KCEventData* e) override {
        Count("DoMouseDownForGui", gui);
        Saw(e);
        return 0;
    }
    int DoMouseUpForGui(const char* gui, PVM::KCEventData* e) override {
        Count("DoMouseUpForGui", gui);
        Saw(e);
        return 0;
    }
    int DoMouseMoveForGui(const char* gui, PVM::KCEventData* e) override {
        Count("DoMouseMoveForGui", gui);
        Saw(e);
        return 0;
    }
    int DoMouseWheelForGui(const char* gui, PVM::KCEventData* e) override {
        Count("DoMouseWheelForGui", gui);
        Saw(e);
        return 0;
    }
    int DoKeyDownForGui(const char* gui, PVM::KCEventData* e, bool& handled) override {
        Count("DoKeyDownForGui", gui);
        Saw(e);
        handled = setHandled;
        return 0;
    }
    int DoKeyUpForGui(const char* gui, PVM::KCEventData* e, bool& handled) override {
        Count("DoKeyUpForGui", gui);
        Saw(e);
        handled = setHandled;
        return 0;
    }
    // Reads the buffer as a packed array of PluginTouchPoint and copies as many points as
    // TouchPointCount reports for it.
    int DoTouchForGui(const char* gui, Utils::KCStMemObj* touches, bool& handled) override {
        Count("DoTouchForGui", gui);
        const auto* p = static_cast<const PluginTouchPoint*>(touches->GetPtr());
        lastTouches.assign(p, p + TouchPointCount(*touches));
        handled = setHandled;
        return 0;
    }
    // Always refuses the drag. The router is still expected to report the event as handled.
    int FileDragOver(PVM::KCEventData* e, bool& accepted, const char* gui) override {
        Count("FileDragOver", gui);
        Saw(e);
        accepted = false;
        return 0;
    }
    int FileDrop(PVM::KCEventData* e, const char* gui) override {
        Count("FileDrop", gui);
        Saw(e);
        return 0;
    }
    // Reports control 7 for any point, so the geometry test only has to check that the answer is
    // passed through.
    int InsideWhichControl(const char* gui, const KCPoint2D<short>*, int32_t& control) override {
        Count("InsideWhichControl", gui);
        control = 7;
        return 0;
    }
    int IsLiveResizeRectValid(const char*, KURect<short>*, bool& valid) override {
        valid = true;
        return 0;
    }
    int DoLiveResize(const char*, KURect<short>*) override { return 0; }
    int IsLiveResizeSupported(const char*, bool& supported) override {
        supported = false;
        return 0;
    }
    // Fills "info" for one selector only; for any other selector out keeps what it had.
    int GetPluginInfo_KCFixedString(uint32_t selector, KCFixedString<63>& out) override {
        Count("GetPluginInfo_KCFixedString");
        if (selector == 0x73416C4E) out = "info";
        return 0;
    }
    // Answers the frame-rate request that SetFrameRate(-1) makes, with the rate and result the
    // test has set.
    int GetPluginInfo_uint32_t(uint32_t selector, uint32_t& out) override {
        if (selector == 0x4F727274) out = frameRate;
        return frameRateResult;
    }
    int GetShortName(KCFixedStringBase& name) override {
        name.assign("Synth");
        return 0;
    }
    int ClearTouchEventsMap() override { return 0; }
    int GetGraphDataAsGraphicStreamForControl(int32_t, Utils::KCStMemObj&) override { return 0; }
};

// The host callback: records selector-52 calls.
struct HostLog {
    // sizes and guis grow together, one entry per view-size call.
    std::vector<KURect<short>> sizes;
    std::vector<std::string> guis;
};
// user is the HostLog given to AttachToInstance. For the view-size selector a1 points at the
// rectangle and a2 at the GUI name. Other selectors are ignored, and the result is always 0.
int HostCallback(int32_t selector, void* user, intptr_t a1, intptr_t a2, intptr_t) {
    auto* log = static_cast<HostLog*>(user);
    if (selector == kHostSelectorViewSize) {
        log->sizes.push_back(*reinterpret_cast<const KURect<short>*>(a1));
        log->guis.emplace_back(reinterpret_cast<const char*>(a2));
    }
    return 0;
}

// The base object with a recording engine put in, and its protected parts in reach.
class TestGraphica : public KCPluginGraphicaGS {
public:
    using KCPluginGraphicaGS::KCPluginGraphicaGS;
    // Swaps in a recording engine after CreateView, so the frame cycle walks instructions into a
    // recorder and needs no GL.
    void UseRecordingEngine() { mEngine = std::make_unique<kvgstest::RecordingEngine>(); }
    // The static_cast holds only after UseRecordingEngine has run.
    kvgstest::RecordingEngine* Recording() { return static_cast<kvgstest::RecordingEngine*>(mEngine.get()); }
    // Indices 0 to 3 take top, left, bottom and right, so a test can make the cached rectangle
    // differ from the proxy's view rectangle.
    void SetClientRect(int32_t top, int32_t left, int32_t bottom, int32_t right) {
        mClientRect[0] = top;
        mClientRect[1] = left;
        mClientRect[2] = bottom;
        mClientRect[3] = right;
    }
    void SetAspect(double a) { mAspectRatio = a; }
};

class GraphicaTest : public ::testing::Test {
protected:
    // Resets the fake window system before the view manager is initialized, so no windows from an
    // earlier test remain; TearDown terminates it again.
    void SetUp() override {
        kvplat::TestResetWindowSystem();
        ASSERT_EQ(PVM::Initialize(kvplat::GetExecutableModule()), 0);
    }
    void TearDown() override { PVM::Terminate(); }
    // A base object with a view, a recording engine and the clock t (ms), attached and active.
    std::unique_ptr<TestGraphica> Ready(const char* gui) {
        // The order matters: the clock is set before anything reads time, the view exists before
        // the engine is swapped, and activation comes last, once the engine and the frame rate are
        // in place.
        auto g = std::make_unique<TestGraphica>(gui);
        // The clock reads the fixture's now, so tests move time by assigning to it.
        g->SetClock([this] { return now; });
        EXPECT_EQ(g->AttachToInstance(&proxy, HostCallback, &host), 0);
        PVM::KCViewCreationOptions options;
        EXPECT_EQ(g->CreateView(&options), 0);
        g->UseRecordingEngine();
        // Rate 80 gives a 12 ms period (1000 / 80 = 12.5, cut to 12), as in the frame-rate table.
        g->SetFrameRate(80);
        EXPECT_EQ(g->ActivateView(), 0);
        return g;
    }

    // Supplies the modules folder; the factory test puts its marker file next to it.
    kvtest::ModulesRoot root;
    FakeProxy proxy;
    HostLog host;
    // Time in milliseconds, starting at 1000.
    double now = 1000.0;
};

// ---- the factory and attaching ------------------------------------------------------------------------

TEST_F(GraphicaTest, FactoryChoosesTheClassByModeAndMarkerFile) {
    // Mode 0 gives the OpenGL class without a thread, mode 1 a threaded object and mode 2 nothing.
    std::unique_ptr<KCPluginGraphicaGS> plain(CreatePluginGraphica("Primary", 0));
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->IsThreaded());
    EXPECT_NE(dynamic_cast<KCPluginGraphicaGSOpenGL*>(plain.get()), nullptr);
    std::unique_ptr<KCPluginGraphicaGS> threaded(CreatePluginGraphica("Scope", 1));
    ASSERT_NE(threaded, nullptr);
    EXPECT_TRUE(threaded->IsThreaded());
    EXPECT_EQ(CreatePluginGraphica("Scope", 2), nullptr);

    EXPECT_FALSE(IsContextSharingDisabled());
    // While this file exists, mode 1 gives an object without a thread.
    const auto marker = root.ModulesFolder().parent_path() / "no_context_sharing.txt";
    std::ofstream(marker) << "";
    EXPECT_TRUE(IsContextSharingDisabled());
    std::unique_ptr<KCPluginGraphicaGS> shared(CreatePluginGraphica("Scope", 1));
    EXPECT_FALSE(shared->IsThreaded());
    std::filesystem::remove(marker);
    EXPECT_FALSE(IsContextSharingDisabled());  // asked anew each time
}

TEST_F(GraphicaTest, AttachingStoresWhatItIsGivenAndRefusesNulls) {
    KCPluginGraphicaGS g("Primary");
    EXPECT_EQ(g.GetError(), eUninitalized);
    EXPECT_FALSE(g.IsValid());
    // A null host callback is refused, yet the proxy is still stored, which is why the plug-in
    // info can be read.
    EXPECT_EQ(g.AttachToInstance(&proxy, nullptr, &host), eMemNullPointer);
    EXPECT_EQ(g.GetError(), eMemNullPointer);
    EXPECT_TRUE(g.IsValid());  // only the proxy counts
    EXPECT_STREQ(g.GetPluginInfoText().c_str(), "info");
    KCPluginGraphicaGS h("Primary");
    // A null proxy is refused too, and CreateView below then fails for lack of it.
    EXPECT_EQ(h.AttachToInstance(nullptr, HostCallback, &host), eMemNullPointer);  // not dereferenced
    EXPECT_FALSE(h.IsValid());
    PVM::KCViewCreationOptions options;
    EXPECT_EQ(h.CreateView(&options), eMemNullPointer);
    EXPECT_FALSE(h.HasView());
    // With no view, DrawFrame does nothing and reports success.
    EXPECT_EQ(h.DrawFrame(), 0);

    const std::string longName(1500, 'g');
    KCPluginGraphicaGS cut(longName.c_str());
    // GUI names are cut to 1023 characters.
    EXPECT_EQ(cut.GetGUIName().size(), 1023u);
}

TEST_F(GraphicaTest, FrameRateTable) {
    // rate is passed to SetFrameRate, answer and answerResult are what the proxy replies when
    // asked, and period is the expected result in milliseconds.
    struct Case {
        int rate;
        uint32_t answer;
        int answerResult;
        int period;
    } cases[] = {
        {-1, 60, 0, 16}, {-1, 60, -1, 12}, {-1, 0, 0, 12}, {-1, 2000, 0, 1}, {0, 0, 0, 12}, {60, 0, 0, 16},
        {80, 0, 0, 12},  {81, 0, 0, 12},   {100, 0, 0, 10}, {1000, 0, 0, 1}, {5000, 0, 0, 1}, {-7, 0, 0, 12},
    };
    // The period is 1000 / rate cut to a whole number and at least 1: 60 gives 16, 81 gives 12,
    // 5000 gives 1. A rate of -1 asks the plug-in; a failed or zero answer, 0 and other negative
    // rates all fall back to 12.
    for (const Case& c : cases) {
        KCPluginGraphicaGS g("Scope");
        ASSERT_EQ(g.AttachToInstance(&proxy, HostCallback, &host), 0);
        proxy.frameRate = c.answer;
        proxy.frameRateResult = c.answerResult;
        EXPECT_EQ(g.SetFrameRate(c.rate), c.period) << c.rate << " " << c.answer;
        EXPECT_EQ(g.GetFramePeriod(), static_cast<uint32_t>(c.period));
    }
    // A threaded object; the second argument is passed as given.
    KCPluginGraphicaWithThread threaded("Scope", 12);
    ASSERT_EQ(threaded.AttachToInstance(&proxy, HostCallback, &host, true), 0);
    proxy.frameRateResult = 0;
    proxy.frameRate = 125;
    EXPECT_EQ(threaded.SetFrameRate(-1), 8);
    EXPECT_EQ(threaded.GetFramePeriod(), 0u);  // its own timer never runs
    // The period goes to the idle command, which drives the render thread: 125 per second gives 8
    // ms.
    EXPECT_EQ(threaded.GetIdleCommand()->GetPeriod(), 8);
}

// ---- the frame cycle -------------------------------------------------------------------------------------

TEST_F(GraphicaTest, PrimaryFramesReadMetersOncePerPeriodAndWalkTheInstructions) {
    proxy.draw = [](Utils::KCStMemObj& out) { RedStream(out, 400, 300); };
    auto g = Ready("Primary");
    // With the flag set, meters are read at most once per period.
    g->SetMetersFlag(true);
    EXPECT_TRUE(g->HasFrameTimer());
    // With a 12 ms period, meters are read at 1000, at 1013 (13 ms later) and at 1026. 1005 and
    // 1020 come only 5 and 7 ms after the last read.
    for (double t : {1000.0, 1005.0, 1013.0, 1020.0, 1026.0}) {
        now = t;
        EXPECT_EQ(g->DrawFrame(), 0);
    }
    EXPECT_EQ(proxy.Calls("DoIdleAlg"), 5);
    EXPECT_EQ(proxy.Calls("MetersReadFromDSP"), 3);  // at 1000, 1013 and 1026
    EXPECT_EQ(proxy.Calls("GetDrawInstructions"), 4);  // the first frame only told the host
    // Each fetched instruction buffer is walked once.
    EXPECT_EQ(g->GetEngine()->GetWalkCount(), 4u);
    g->SetMetersFlag(false);
    EXPECT_EQ(g->DrawFrame(), 0);
    EXPECT_EQ(proxy.Calls("MetersReadFromDSP"), 4);  // every frame without the flag
    // Deactivating stops the frame timer and tells the proxy exactly once.
    EXPECT_EQ(g->DeactivateView(), 0);
    EXPECT_FALSE(g->HasFrameTimer());
    EXPECT_EQ(proxy.Calls("DeactivateWindowForGui"), 1);
    EXPECT_EQ(g->DrawFrame(), 0);
    EXPECT_EQ(g->GetEngine()->GetWalkCount(), 5u);  // inactive: nothing drawn
}

TEST_F(GraphicaTest, OtherGUIsNeverCallIdleOrMeters) {
    auto g = Ready("Scope");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g->DrawFrame(), 0);
    // Idle and meter reads belong only to the "Primary" GUI.
    EXPECT_EQ(proxy.Calls("DoIdleAlg"), 0);
    EXPECT_EQ(proxy.Calls("MetersReadFromDSP"), 0);
    // Two of three frames fetch, because the first only reports the size to the host.
    EXPECT_EQ(proxy.Calls("GetDrawInstructions"), 2);
}

TEST_F(GraphicaTest, NothingIsDrawnBeforeTheFirstPreparedFrame) {
    proxy.idleResult = kGraphicaSkipFrame;
    auto g = Ready("Primary");
    // kGraphicaSkipFrame from idle leaves the frame unprepared, so nothing is fetched.
    EXPECT_EQ(g->DrawFrame(), 0);
    EXPECT_FALSE(g->IsFrameReady());
    EXPECT_EQ(proxy.Calls("GetDrawInstructions"), 0);
    proxy.idleResult = -77;  // other idle failures are swallowed
    EXPECT_EQ(g->DrawFrame(), 0);
    EXPECT_TRUE(g->IsFrameReady());
    EXPECT_EQ(proxy.Calls("GetDrawInstructions"), 1);
}

TEST_F(GraphicaTest, ASizeChangeSkipsTheFrameAndTellsTheHostOnce) {
    auto g = Ready("Primary");
    EXPECT_EQ(g->DrawFrame(), 0);  // first sight of 400 x 300
    ASSERT_EQ(host.sizes.size(), 1u);
    EXPECT_EQ(g->DrawFrame(), 0);
    const int fetched = proxy.Calls("GetDrawInstructions");
    // The cached rectangle now says 300 x 400 while the proxy reports 300 x 500, so the next frame
    // sees a size change.
    g->SetClientRect(0, 0, 300, 400);
    proxy.viewRect = {0, 0, 300, 500};
    EXPECT_EQ(g->DrawFrame(), 0);
    EXPECT_EQ(proxy.Calls("GetDrawInstructions"), fetched);  // skipped
    ASSERT_EQ(host.sizes.size(), 2u);
    EXPECT_EQ(host.sizes[1], KURect<short>(0, 0, 300, 500));
    EXPECT_EQ(host.guis[1], "Primary");
    // After the change the cached rectangle is cleared to zeros.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g->GetCachedClientRect()[i], 0);
    // The ratio is width over height: 500 / 300.
    EXPECT_DOUBLE_EQ(g->GetAspectRatio(), 500.0 / 300.0);
    // A rectangle without height never divides by zero and keeps the ratio.
    proxy.viewRect = {0, 0, 0, 500};
    EXPECT_EQ(g->DrawFrame(), 0);
    EXPECT_DOUBLE_EQ(g->GetAspectRatio(), 500.0 / 300.0);
}

TEST_F(GraphicaTest, AFailedViewRectIsDrawFramesResult) {
    auto g = Ready("Scope");
    proxy.viewRectResult = -9001;
    // A failing GetViewRect ends the frame with the proxy's own code.
    EXPECT_EQ(g->DrawFrame(), -9001);
    // Through the router the paint is then not handled (and nothing is thrown).
    EXPECT_EQ(KCPluginGraphicaGS::GraphicaViewEventRouter(nullptr, 9, nullptr, g.get()), 0);
}

TEST_F(GraphicaTest, FailedFetchOrWalkDiscardsTheInstructions) {
    auto g = Ready("Scope");
    EXPECT_EQ(g->DrawFrame(), 0);  // first frame: size news
    proxy.drawResult = -5;
    // A failed fetch is returned as is, the buffer is emptied and the plug-in is asked to redraw
    // its GUI.
    EXPECT_EQ(g->DrawFrame(), -5);
    EXPECT_EQ(g->GetDrawInstructionBuffer().GetPtrSize(), 0u);
    EXPECT_EQ(proxy.Calls("SetNeedToRedrawGUI"), 1);
    proxy.drawResult = 0;
    proxy.draw = [](Utils::KCStMemObj& out) { (void)out.Assign("junk", 4); };  // does not walk
    // A buffer that cannot be walked gives eGSBrokenStream and is emptied the same way.
    EXPECT_EQ(g->DrawFrame(), kvGS::eGSBrokenStream);
    EXPECT_EQ(g->GetDrawInstructionBuffer().GetPtrSize(), 0u);
    EXPECT_EQ(proxy.Calls("SetNeedToRedrawGUI"), 2);
}

TEST_F(GraphicaTest, DetachedObjectsSkipFramesAndInput) {
    auto g = Ready("Primary");
    // Detaching marks the object kGraphicaDetached and stops its timer. After that, frames, input
    // and size reports never reach the proxy or the host.
    EXPECT_EQ(g->DetachFromInstance(), 0);
    EXPECT_EQ(g->GetMarker(), kGraphicaDetached);
    EXPECT_FALSE(g->HasFrameTimer());
    EXPECT_EQ(g->DrawFrame(), 0);
    EXPECT_EQ(g->FetchAndRender(), kGraphicaSkipFrame);
    PVM::KCEventData e;
    EXPECT_EQ(g->OnMouseDown(&e), 0);
    EXPECT_EQ(proxy.Calls("DoMouseDownForGui"), 0);
    EXPECT_EQ(proxy.Calls("DoIdleAlg"), 0);
    EXPECT_EQ(g->NotifyHostViewSize(), 0);
    EXPECT_TRUE(host.sizes.empty());
}

TEST_F(GraphicaTest, InvalidateWithoutAViewDoesNothing) {
    KCPluginGraphicaGS g("Primary");
    // The object without a view returns 0; the ready object does the same for the other flag
    // value.
    EXPECT_EQ(g.InvalidateView(true), 0);
    auto ready = Ready("Primary");
    EXPECT_EQ(ready->InvalidateView(false), 0);
}

// ---- input ------------------------------------------------------------------------------------------------

TEST_F(GraphicaTest, EventsReachThePluginInItsCoordinates) {
    auto g = Ready("Scope");
    // A factor of 2 means view positions are multiplied by 0.5 for the plug-in.
    ASSERT_EQ(g->SetDPIScalingFactor(2.0), 0);  // inverse scale 0.5
    EXPECT_DOUBLE_EQ(proxy.lastActualScale, 2.0);
    // The offset packs x in the low 16 bits and y in the high 16 bits: x 10, y 20.
    ASSERT_EQ(g->SetViewOffset(10 | (20 << 16)), 0);
    struct Case {
        const char* name;
        int code;
        const char* call;
        float x, y;  // what the plug-in sees for a view position (100, 60)
        intptr_t routed;
    } cases[] = {
        {"mouse down", 0, "DoMouseDownForGui", 40, 10, 1},
        {"mouse up", 1, "DoMouseUpForGui", 40, 10, 1},
        {"mouse move", 2, "DoMouseMoveForGui", 40, 10, 1},
        {"wheel", 3, "DoMouseWheelForGui", 40, 10, 1},
        {"key down (no offset)", 4, "DoKeyDownForGui", 50, 30, 1},
        {"key up (no offset)", 5, "DoKeyUpForGui", 50, 30, 1},
        {"drop", 18, "FileDrop", 40, 10, 1},
        {"drag over", 19, "FileDragOver", 40, 10, 1},
    };
    // For the view position (100, 60), mouse and drop events become 100 * 0.5 - 10 = 40 and 60 *
    // 0.5 - 20 = 10. Key events are only scaled: 50 and 30.
    for (const Case& c : cases) {
        PVM::KCEventData e;
        e.SetMousePosition(100, 60);
        const int before = proxy.Calls(c.call);
        EXPECT_EQ(KCPluginGraphicaGS::GraphicaViewEventRouter(nullptr, c.code, &e, g.get()), c.routed) << c.name;
        EXPECT_EQ(proxy.Calls(c.call), before + 1) << c.name;
        EXPECT_FLOAT_EQ(proxy.lastPosition.h, c.x) << c.name;
        EXPECT_FLOAT_EQ(proxy.lastPosition.v, c.y) << c.name;
    }
    // The mouse-down's secondary delta is the negated offset only while the plug-in sees it.
    PVM::KCEventData down;
    down.SetMousePosition(100, 60);
    g->OnMouseDown(&down);
    EXPECT_FLOAT_EQ(proxy.lastSecondaryDelta.h, -10);
    EXPECT_FLOAT_EQ(down.GetSecondaryDelta().h, 0);
    // Keys count as handled only when the plug-in says so; the drag-over always.
    proxy.setHandled = false;
    PVM::KCEventData key;
    // A key the plug-in does not handle gives 0 from the router, and so does an unknown code such
    // as 99.
    EXPECT_EQ(KCPluginGraphicaGS::GraphicaViewEventRouter(nullptr, 4, &key, g.get()), 0);
    EXPECT_EQ(KCPluginGraphicaGS::GraphicaViewEventRouter(nullptr, 99, &key, g.get()), 0);
    // While events are suppressed, even a mouse down gives 0; a null object also gives 0.
    g->SetEventsSuppressed(true);
    EXPECT_EQ(KCPluginGraphicaGS::GraphicaViewEventRouter(nullptr, 0, &key, g.get()), 0);
    EXPECT_EQ(KCPluginGraphicaGS::GraphicaViewEventRouter(nullptr, 0, &key, nullptr), 0);
}

TEST_F(GraphicaTest, TouchPointsAreScaledIntoUnsigned16Bits) {
    auto g = Ready("Scope");
    ASSERT_EQ(g->SetDPIScalingFactor(2.0), 0);
    Utils::KCStMemObj list;
    PluginTouchPoint points[2];
    points[0].x = 101;
    points[0].y = 40;
    points[0].secondX = -2;  // -1 after scaling: 65535
    points[1].x = 7;
    ASSERT_EQ(list.Assign(points, sizeof points), 0);
    // Code 14 delivers a touch list and counts as handled because setHandled is true.
    EXPECT_EQ(KCPluginGraphicaGS::GraphicaViewEventRouter(nullptr, 14, &list, g.get()), 1);
    ASSERT_EQ(proxy.lastTouches.size(), 2u);
    // Coordinates are halved and cut to whole numbers: 101 becomes 50 and 7 becomes 3.
    EXPECT_FLOAT_EQ(proxy.lastTouches[0].x, 50);
    EXPECT_FLOAT_EQ(proxy.lastTouches[0].y, 20);
    EXPECT_FLOAT_EQ(proxy.lastTouches[0].secondX, 65535);
    EXPECT_FLOAT_EQ(proxy.lastTouches[1].x, 3);
    // Each point also carries the inverse scale the object applied.
    EXPECT_DOUBLE_EQ(proxy.lastTouches[1].scale, 0.5);
}

TEST_F(GraphicaTest, GeometryAspectAndControls) {
    auto g = Ready("Scope");
    g->SetAspect(2.0);
    int16_t changed[2] = {300, 100};
    // Index 0 is width and index 1 height. With ratio 2.0, a width of 300 sets the height to 300 /
    // 2 = 150.
    g->ConstrainToAspectRatio(changed);
    EXPECT_EQ(changed[1], 150);
    g->SetClientRect(0, 0, 100, 120);
    int16_t same[2] = {120, 100};
    // The width, 120, equals the client width, so the height drives instead: 100 * 2 = 200.
    g->ConstrainToAspectRatio(same);
    EXPECT_EQ(same[0], 200);
    // The sizing rectangle follows the plug-in's 400 x 300.
    KURect<short> sizing(10, 10, 310, 810);
    // The sizing rectangle keeps its top-left corner and takes the plug-in's 300 x 400, so a
    // bottom of 310 and a right of 410.
    EXPECT_EQ(g->ResizeViewToRect(sizing), 0);
    EXPECT_EQ(sizing, KURect<short>(10, 10, 310, 410));
    // A plug-in rectangle without area leaves the sizing rectangle's size as it is.
    proxy.viewRect = {0, 0, 0, 0};
    KURect<short> flat(0, 0, 0, 100);
    EXPECT_EQ(g->ResizeViewToRect(flat), 0);
    EXPECT_EQ(flat, KURect<short>(0, 0, 0, 100));
    int32_t control = 0;
    // The point packs x 4 in the low 16 bits and y 6 in the high bits.
    EXPECT_EQ(g->InsideWhichControl(4 | (6 << 16), control), 0);
    EXPECT_EQ(control, 7);
    EXPECT_EQ(proxy.guiNames.back(), "Primary");  // asked for the primary GUI whatever the object
}

TEST_F(GraphicaTest, ViewSizeFollowsThePluginsScalingFactors) {
    proxy.doubles["Scope:GUI_scaling_factor"] = 1.5;
    auto g = Ready("Scope");
    int32_t c[4] = {};
    // The native view is the plug-in's 400 x 300 times 1.5: 600 wide and 450 high.
    ASSERT_EQ(PVM::GetViewClientRect(g->GetNativeView(), c), 0);
    EXPECT_EQ(c[3] - c[1], 600);
    EXPECT_EQ(c[2] - c[0], 450);
    EXPECT_DOUBLE_EQ(g->GetEffectiveScale(), 1.5);
    KURect<short> scaled;
    EXPECT_EQ(g->GetScaledViewRect(scaled), 0);
    EXPECT_EQ(scaled, KURect<short>(0, 0, 450, 600));
}

// ---- with OpenGL ----------------------------------------------------------------------------------------------

class GLGraphicaTest : public GraphicaTest {
protected:
    void SetUp() override {
        // Without an EGL display the GL tests are skipped before any setup runs.
        if (!kvplat::IsGLAvailable()) GTEST_SKIP() << "no EGL display";
        GraphicaTest::SetUp();
        ASSERT_EQ(kvOGL::Config::KCOpenGLMaster::CreateMaster(0x1F20), 0);
        proxy.draw = [](Utils::KCStMemObj& out) { RedStream(out, 400, 300); };
    }
    void TearDown() override {
        if (kvOGL::Config::KCOpenGLMaster::Exists()) kvOGL::Config::KCOpenGLMaster::DestroyMaster();
        GraphicaTest::TearDown();
    }
    // Reads the window back and checks that it is 400 wide and that its middle pixel, (200, 150),
    // is pure red.
    static bool ShowsRed(KCGLContext* context) {
        kvtest::Frame frame;
        if (!kvplat::ReadWindowFrame(context->window, frame.rgba, frame.width, frame.height)) return false;
        return frame.width == 400 && frame.Is(200, 150, 255, 0, 0);
    }
};

TEST_F(GLGraphicaTest, TheOpenGLObjectDrawsFramesAndRebuildsItsEngine) {
    KCPluginGraphicaGSOpenGL g("Primary");
    g.SetClock([this] { return now; });
    ASSERT_EQ(g.AttachToInstance(&proxy, HostCallback, &host, true), 0);
    PVM::KCViewCreationOptions options;
    ASSERT_EQ(g.CreateView(&options), 0);
    g.SetFrameRate(60);
    ASSERT_EQ(g.ActivateView(), 0);
    // Activation creates the GL context, and by default the engine is the plain OpenGL one.
    ASSERT_TRUE(g.HasGLContext());
    auto* first = g.GetEngine();
    ASSERT_NE(dynamic_cast<kvGS::KCGraphicStreamEngineOpenGL*>(first), nullptr);
    EXPECT_EQ(g.DrawFrame(), 0);  // tells the host the size
    const int scaling = proxy.Calls("SetActualScalingFactor");
    EXPECT_EQ(g.DrawFrame(), 0);
    EXPECT_EQ(proxy.Calls("SetActualScalingFactor"), scaling + 1);  // a new client rectangle: once
    EXPECT_EQ(g.DrawFrame(), 0);
    EXPECT_EQ(proxy.Calls("SetActualScalingFactor"), scaling + 1);
    EXPECT_TRUE(ShowsRed(g.GetGLContext()));
    // Deactivating releases the context and the engine; the next activation builds a new engine.
    ASSERT_EQ(g.DeactivateView(), 0);
    EXPECT_FALSE(g.HasGLContext());
    EXPECT_EQ(g.GetEngine(), nullptr);
    ASSERT_EQ(g.ActivateView(), 0);
    EXPECT_NE(g.GetEngine(), nullptr);
    EXPECT_EQ(g.DeactivateView(), 0);
    // The offered context operations: made, bound, unbound and released again.
    ASSERT_EQ(g.CreateGLContext(), 0);
    EXPECT_TRUE(g.HasGLContext());
    EXPECT_EQ(g.AttachAndMakeCurrent(), 0);
    EXPECT_EQ(g.DetachGLContext(), 0);
    EXPECT_EQ(g.ReleaseGLContext(), 0);
    EXPECT_FALSE(g.HasGLContext());
    EXPECT_EQ(g.DestroyView(), 0);
}

TEST_F(GLGraphicaTest, TheFeatureFlagChoosesTheShaderEngine) {
    // This flag file in the user's preferences folder switches new objects to the shader engine.
    ASSERT_EQ(FM::WriteStringToFile(FM::KCStPath(eUserDomain, eKorvelPreferencesFolder, "FeatureFlags.yaml"),
                                    "FeatureFlags:\n  OpenGLShaderLanguage: Yes\n"),
              0);
    KCPluginGraphicaGSOpenGL g("Primary");
    ASSERT_EQ(g.AttachToInstance(&proxy, HostCallback, &host, true), 0);
    PVM::KCViewCreationOptions options;
    ASSERT_EQ(g.CreateView(&options), 0);
    ASSERT_EQ(g.ActivateView(), 0);
    EXPECT_NE(dynamic_cast<kvGS::KCGraphicStreamEngineOpenGL4*>(g.GetEngine()), nullptr);
    EXPECT_EQ(g.DrawFrame(), 0);
    EXPECT_EQ(g.DrawFrame(), 0);
    EXPECT_TRUE(ShowsRed(g.GetGLContext()));
    EXPECT_EQ(g.DeactivateView(), 0);
}

TEST_F(GLGraphicaTest, NoAlwaysDrawDrawsTheOldInstructionsThenTheNewOnes) {
    proxy.bools["Primary:GUI_no_always_draw"] = true;
    KCPluginGraphicaGSOpenGL g("Primary");
    ASSERT_EQ(g.AttachToInstance(&proxy, HostCallback, &host, true), 0);
    PVM::KCViewCreationOptions options;
    ASSERT_EQ(g.CreateView(&options), 0);
    ASSERT_EQ(g.ActivateView(), 0);
    EXPECT_EQ(g.DrawFrame(), 0);
    EXPECT_EQ(g.DrawFrame(), 0);
    const uint64_t walks = g.GetEngine()->GetWalkCount();
    EXPECT_EQ(g.DrawFrame(), 0);
    // With GUI_no_always_draw set, one frame walks twice: the previous instructions, then the new
    // ones.
    EXPECT_EQ(g.GetEngine()->GetWalkCount(), walks + 2);
    EXPECT_EQ(g.DeactivateView(), 0);
}

TEST_F(GLGraphicaTest, TheThreadedObjectDrawsOnItsRenderThread) {
    std::unique_ptr<KCPluginGraphicaWithThread> g(new KCPluginGraphicaWithThread("Scope", 12));
    ASSERT_EQ(g->AttachToInstance(&proxy, HostCallback, &host, true), 0);
    const std::string name = g->GetRenderThread()->GetName().c_str();
    // Render threads are named from the plug-in's short name, "Synth", followed by " #" and a
    // number.
    EXPECT_EQ(name.rfind("Synth #", 0), 0u) << name;
    std::unique_ptr<KCPluginGraphicaWithThread> second(new KCPluginGraphicaWithThread("Scope", 12));
    ASSERT_EQ(second->AttachToInstance(&proxy, HostCallback, &host, true), 0);
    // Skipping the 7 characters of "Synth #" leaves the number, and a second object's number is
    // one higher.
    EXPECT_EQ(std::stoi(second->GetRenderThread()->GetName().c_str() + 7), std::stoi(name.substr(7)) + 1);
    second.reset();

    proxy.frameRate = 200;
    g->SetFrameRate(-1);
    PVM::KCViewCreationOptions options;
    ASSERT_EQ(g->CreateView(&options), 0);
    // The idle command is registered only while the view is active.
    EXPECT_FALSE(g->IsIdleCommandRegistered());
    EXPECT_EQ(g->StartIdle(), 0);  // inactive: nothing is registered
    EXPECT_FALSE(g->IsIdleCommandRegistered());
    ASSERT_EQ(g->ActivateView(), 0);
    EXPECT_TRUE(g->IsIdleCommandRegistered());
    EXPECT_TRUE(g->HasGLContext());
    EXPECT_EQ(g->DrawFrame(), 0);  // paints on this thread draw nothing
    // Frames come from the render thread: the host hears the size there (posted to the
    // view's thread, which is this one) and frames follow.
    for (int i = 0; i < 2500 && g->GetIdleCommand()->GetFrameCount() < 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The test waits up to 2500 * 2 ms, about 5 s, for five frames from the render thread.
    EXPECT_GE(g->GetIdleCommand()->GetFrameCount(), 5u);
    EXPECT_GE(proxy.Calls("GetDrawInstructions"), 3);
    EXPECT_EQ(g->StartIdle(), 0);  // a second start registers it once
    // Only one repeating command is on the render thread after the repeated start.
    EXPECT_EQ(g->GetRenderThread()->GetNumRepeatingCommands(), 1u);
    // Deactivating unregisters the idle command and releases the GL context.
    ASSERT_EQ(g->DeactivateView(), 0);
    EXPECT_FALSE(g->IsIdleCommandRegistered());
    EXPECT_FALSE(g->HasGLContext());
    EXPECT_EQ(g->DestroyView(), 0);
    g.reset();
}

}  // namespace
