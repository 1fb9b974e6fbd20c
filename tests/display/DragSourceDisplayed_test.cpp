// Dragging files out of the process on an X11 display (Xvfb): DoDragDrop speaks XDND as
// a source to another program's window (x11_peer as the target, recording what it was
// given), driven by the pointer and keys of xdotool.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "platform/Com.h"
#include "platform/Display.h"
#include "platform/OleDrag.h"
#include "platform/Windows.h"
#include "platform/X11Backend.h"
#include "tests/display/XvfbDisplay.h"

namespace {

using namespace kvplat;
using kvtest::RunTool;
using kvtest::Xdotool;

// A drop source as a view's: Escape cancels, letting the left button go drops.
class Source final : public IDropSource {
public:
    // Hands out no interfaces, so callers get only this object's IDropSource methods.
    HResult QueryInterface(const Guid&, void** out) override {
        *out = nullptr;
        return kENoInterface;
    }
    // The count is fixed at 1 because the object lives in the fixture and is never freed through
    // Release.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    // started lets the user thread begin its steps once the drag loop is running. Escape cancels,
    // a held left button keeps the drag going, and a released button drops.
    HResult QueryContinueDrag(bool escape, uint32_t keys) override {
        started.store(true);
        if (escape)
            return kDragDropSCancel;
        if (keys & kMkLButton)
            return kSOk;
        return kDragDropSDrop;
    }
    // accepted records whether a target ever offered an effect during the drag.
    HResult GiveFeedback(uint32_t effect) override {
        if (effect != kDropEffectNone)
            accepted.store(true);
        return kDragDropSUseDefaultCursors;
    }
    std::atomic<bool> started{false}, accepted{false};
};

// A drop target of the process that records its calls.
class Target final : public IDropTarget {
public:
    HResult QueryInterface(const Guid&, void** out) override {
        *out = nullptr;
        return kENoInterface;
    }
    // refs starts at 1, so a value of 1 after RevokeDragDrop shows that every reference the
    // registration took was given back.
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    // Offers a copy only when the data object can provide kCfHDrop, and offers nothing otherwise.
    HResult DragEnter(IDataObject* data, uint32_t, PointL, uint32_t* effect) override {
        calls += "enter ";
        FormatEtc f;
        f.format = kCfHDrop;
        *effect = data && data->QueryGetData(f) == kSOk ? kDropEffectCopy : kDropEffectNone;
        return kSOk;
    }
    // Records "over" once, however many times the pointer moves, so the call sequence does not
    // depend on timing.
    HResult DragOver(uint32_t, PointL, uint32_t* effect) override {
        if (calls.find("over") == std::string::npos)
            calls += "over ";
        *effect = kDropEffectCopy;
        return kSOk;
    }
    HResult DragLeave() override {
        calls += "leave ";
        return kSOk;
    }
    HResult Drop(IDataObject*, uint32_t, PointL point, uint32_t* effect) override {
        calls += "drop";
        at = point;
        *effect = kDropEffectCopy;
        return kSOk;
    }
    uint32_t refs = 1;
    std::string calls;
    PointL at;
};

LResult PlainProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) { return DefWindowProc(w, m, wp, lp); }

class DisplayedDragSource : public ::testing::Test {
protected:
    // The folder name combines the process id and a clock count so that runs do not collide. The
    // file is exposed as "Z:" plus its path with '/' turned into '\\', so /tmp/a.wav becomes
    // Z:\tmp\a.wav.
    void SetUp() override {
        KV_REQUIRE_DISPLAY();
        ASSERT_TRUE(IsDisplayed());
        folder = std::filesystem::temp_directory_path() /
                 ("korvel-drag-" + std::to_string(::getpid()) + "-" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(folder);
        file = folder / "Kick drum \xC3\xA9#1.wav";  // a space, a non-ASCII letter and '#'
        std::ofstream(file) << "RIFF";
        windowsPath = "Z:" + file.string();
        std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
        data = CreateDataObject({{kCfHDrop, MakeDropFiles({windowsPath})}});
        ASSERT_NE(data, nullptr);
    }
    // Releases the data object and deletes the folder; errors from the removal are ignored.
    void TearDown() override {
        if (data)
            data->Release();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        // Let the button go whatever happened, for the next test.
        if (kvtest::HaveDisplay())
            Xdotool({"mouseup", "1"});
    }

    // Runs a drag: the peer's window at (300, 300), the button pressed at (100, 100); the
    // user's steps once the drag runs. The peer's exit status and output.
    HResult Drag(const std::string& type, const std::vector<std::vector<std::string>>& steps, int& peerStatus,
                 std::string& peerOut, uint32_t& effect) {
        // The peer runs in its own thread because RunTool waits until the program exits; the peer
        // shows a 200 by 200 window at (300, 300) that accepts only the given type.
        auto peer = std::async(std::launch::async, [&] {
            return RunTool({KV_X11_PEER, "target", "300", "300", "200", "200", type}, &peerOut);
        });
        bool shown = false;
        // Waits up to 300 × 10 ms, that is 3 s, for the peer's window to become visible.
        for (int i = 0; i < 300 && !shown; ++i) {
            shown = Xdotool({"search", "--onlyvisible", "--name", "korvel-dnd-target"});
            if (!shown)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(shown);
        // The button is pressed before DoDragDrop starts, because QueryContinueDrag drops as soon
        // as it finds the left button up.
        EXPECT_TRUE(kvtest::MovePointer(100, 100));
        EXPECT_TRUE(Xdotool({"mousedown", "1"}));
        // Waits up to 5 s for the drag loop to query the source, so the moves happen during the
        // drag and not before it.
        auto user = std::async(std::launch::async, [&] {
            for (int i = 0; i < 500 && !source.started.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (const auto& step : steps)
                if (!Xdotool(step))
                    return false;
            return true;
        });
        // DoDragDrop blocks this thread until the drag is dropped or cancelled, while the user
        // thread drives the pointer.
        const HResult r = DoDragDrop(data, &source, kDropEffectCopy | kDropEffectMove, &effect);
        EXPECT_TRUE(user.get());
        if (peer.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            Xdotool({"mousemove", "--sync", "350", "350"});  // let it end (it gives up after 20 s)
        peerStatus = peer.get();
        return r;
    }

    std::filesystem::path folder, file;
    std::string windowsPath;
    IDataObject* data = nullptr;
    Source source;
};

// Two moves inside the peer's square from (300, 300) to (500, 500), with pauses between them, then
// the button is let go over it.
const std::vector<std::vector<std::string>> kOntoThePeer{
    {"mousemove", "320", "320"}, {"sleep", "0.2"}, {"mousemove", "350", "360"}, {"sleep", "0.2"}, {"mouseup", "1"}};

TEST_F(DisplayedDragSource, AFileDroppedOnAnotherProgramArrivesAsAFileAddress) {
    int status = -1;
    std::string out;
    uint32_t effect = 0;
    EXPECT_EQ(Drag("text/uri-list", kOntoThePeer, status, out, effect), kDragDropSDrop);
    EXPECT_EQ(effect, kDropEffectCopy);
    EXPECT_TRUE(source.accepted.load()) << "the target's status reached the source as feedback";
    ASSERT_EQ(status, 0) << out;
    // Escaped as an address must be, and back to the same Windows path by our own reader.
    EXPECT_NE(out.find("Kick%20drum%20%C3%A9%231.wav\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.rfind("file:///", 0), 0u) << out;
    EXPECT_EQ(x11::WindowsPathsFromUriList(out), std::vector<std::string>{windowsPath});
}

TEST_F(DisplayedDragSource, AsTextTheHostPathArrives) {
    int status = -1;
    std::string out;
    uint32_t effect = 0;
    EXPECT_EQ(Drag("text/plain;charset=utf-8", kOntoThePeer, status, out, effect), kDragDropSDrop);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, file.string());
}

TEST_F(DisplayedDragSource, EscapeOverTheTargetCancelsAndTheTargetSeesTheDragLeave) {
    int status = -1;
    std::string out;
    // effect starts at 7, so finding kDropEffectNone afterwards proves the cancel wrote it.
    uint32_t effect = 7;
    EXPECT_EQ(Drag("text/uri-list",
                   {{"mousemove", "320", "320"}, {"sleep", "0.2"}, {"mousemove", "350", "360"}, {"sleep", "0.2"},
                    {"key", "Escape"}},
                   status, out, effect),
              kDragDropSCancel);
    EXPECT_EQ(effect, kDropEffectNone);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "leave");
}

TEST_F(DisplayedDragSource, ATargetThatDoesNotTakeTheTypeGetsNoDrop) {
    int status = -1;
    std::string out;
    uint32_t effect = 7;
    // The peer accepts only image/png, which the data object cannot give, so it never offers an
    // effect, no feedback is accepted and releasing the button cancels.
    EXPECT_EQ(Drag("image/png", kOntoThePeer, status, out, effect), kDragDropSCancel);
    EXPECT_EQ(effect, kDropEffectNone);
    EXPECT_EQ(status, 1);  // it saw the drag leave, never a drop
    EXPECT_FALSE(source.accepted.load());
}

// OLE is started so the window can register its own target; the drag passes over the peer, then
// moves into this window at (600, 100) and is dropped at (660, 160).
TEST_F(DisplayedDragSource, OverAWindowOfTheProcessItsOwnTargetIsCalled) {
    ASSERT_EQ(OleInitialize(nullptr), kSOk);
    WindowClassInfo info;
    info.proc = &PlainProc;
    info.name = "DragSourceOwnTarget";
    RegisterClass(info);
    WindowHandle own = CreateWindow(0, "DragSourceOwnTarget", "own target", kWsPopup | kWsVisible, 600, 100, 150,
                                    150, nullptr, nullptr, nullptr);
    ASSERT_NE(own, nullptr);
    Target target;
    ASSERT_EQ(RegisterDragDrop(own, &target), kSOk);
    // Pumps messages until the X server reports the window as viewable, so the drag cannot reach
    // the window before it is mapped.
    ASSERT_TRUE(kvtest::PumpUntil([&] {
        kvtest::Geometry g;
        return kvtest::QueryGeometry(NativeWindowOf(own), g) && g.viewable;
    }));
    int status = -1;
    std::string out;
    uint32_t effect = 0;
    // Over the peer, then over our own window, dropped there.
    EXPECT_EQ(Drag("text/uri-list",
                   {{"mousemove", "320", "320"}, {"sleep", "0.2"}, {"mousemove", "650", "150"}, {"sleep", "0.2"},
                    {"mousemove", "660", "160"}, {"sleep", "0.2"}, {"mouseup", "1"}},
                   status, out, effect),
              kDragDropSDrop);
    EXPECT_EQ(effect, kDropEffectCopy);
    EXPECT_EQ(target.calls, "enter over drop");
    EXPECT_EQ(target.at.x, 660);
    EXPECT_EQ(target.at.y, 160);
    EXPECT_EQ(status, 1) << "the peer saw the drag leave";
    EXPECT_EQ(RevokeDragDrop(own), kSOk);
    // Unregisters the class and stops OLE after the window is gone, so the next test starts from
    // an unregistered class.
    EXPECT_EQ(target.refs, 1u);
    DestroyWindow(own);
    UnregisterClass("DragSourceOwnTarget", nullptr);
    OleUninitialize();
}

}  // namespace
