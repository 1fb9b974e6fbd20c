// Tests of the web view records without a display: the record's window serves calls from
// other threads, tells the owner when it goes, and frees the record however it goes.
// (The page itself is tested on a private X server, in the displayed tests.)
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCWebView.h"
#include "platform/Drives.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/Windows.h"
#include "tests/XPlatform/Managers/PluginViewManager/ViewTestSupport.h"

namespace {

using namespace KV_NAMESPACE::PluginViewManager;

int gClosed = 0;
std::vector<std::pair<uint32_t, std::string>> gCalls;  // thread, text

void OnClose(webview*) { ++gClosed; }
void Call(webview*, const char* text) { gCalls.emplace_back(kvplat::GetCurrentThreadId(), text ? text : "<null>"); }

class WebViewRecords : public kvtest::ViewManagerTest {
protected:
    void SetUp() override {
        kvtest::ViewManagerTest::SetUp();
        gClosed = 0;
        gCalls.clear();
    }
    webview* Make() {
        auto* record = new webview;
        record->url = "https://example.com/";
        record->title = "Web";
        record->closeCallback = &OnClose;
        EXPECT_EQ(CreateWebViewWindow(record), 0);
        return record;
    }
};

TEST_F(WebViewRecords, WithoutADisplayTheRuntimeIsMissingAndTheWindowStaysEmpty) {
    EXPECT_FALSE(IsWebViewRuntimeAvailable());
    webview* record = Make();
    ASSERT_NE(record->state, nullptr);
    EXPECT_TRUE(kvplat::IsWindow(record->state->window));
    EXPECT_EQ(record->state->page, nullptr);
    EXPECT_EQ(WebViewEval(record, "1"), -1);
    std::string text;
    WebViewSetTitle(record, "Renamed");
    kvplat::GetWindowText(record->state->window, text);
    EXPECT_EQ(text, "Renamed");
    CloseWebView(record);
    EXPECT_EQ(gClosed, 0);  // closed by the shell: no close callback
}

TEST_F(WebViewRecords, DestroyingTheWindowTellsTheOwnerOnce) {
    webview* record = Make();
    kvplat::WindowHandle window = record->state->window;
    kvplat::DestroyWindow(window);  // the record goes with it
    EXPECT_EQ(gClosed, 1);
    EXPECT_FALSE(kvplat::IsWindow(window));
}

TEST_F(WebViewRecords, OtherThreadsCallOnTheWindowsThread) {
    webview* record = Make();
    const uint32_t mine = kvplat::GetCurrentThreadId();
    WebViewDispatch(record, &Call, "here");  // own thread: at once
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0], std::make_pair(mine, std::string("here")));

    std::atomic<bool> done{false};
    std::thread other([&] {
        std::string posted = "posted";
        WebViewPost(record, &Call, posted.c_str());
        posted.assign("changed afterwards");  // the post holds its own copy
        WebViewPost(record, &Call, nullptr);
        WebViewDispatch(record, &Call, "sent");  // waits for the window's thread
        done = true;
    });
    while (!done) {
        Pump();
        std::this_thread::yield();
    }
    other.join();
    Pump();
    ASSERT_EQ(gCalls.size(), 4u);
    for (const auto& c : gCalls)
        EXPECT_EQ(c.first, mine);
    // Sent calls may overtake posted ones (as sent messages do); posts keep their order.
    std::vector<std::string> texts;
    for (size_t i = 1; i < gCalls.size(); ++i)
        if (gCalls[i].second != "sent")
            texts.push_back(gCalls[i].second);
    EXPECT_EQ(texts, (std::vector<std::string>{"posted", "<null>"}));
    CloseWebView(record);
    CloseWebView(nullptr);
}

TEST_F(WebViewRecords, OpenWebViewClosesTheViewAgain) {
    EXPECT_EQ(OpenWebView("Opened", "https://example.com/", 200, 100, 0), 0);
    EXPECT_EQ(OpenWebView(nullptr, nullptr, 0, 0, 1), 0);
    EXPECT_EQ(gClosed, 0);
}

TEST_F(WebViewRecords, TheDataFolderIsPerApplicationUnderRoamingAppData) {
    const std::string folder = GetWebViewUserDataFolder();
    EXPECT_NE(folder.find("\\AppData\\Roaming\\Korvel Audio\\Caches\\"), std::string::npos) << folder;
    EXPECT_NE(folder.find("viewmanager_testskvKorvelV15_10_46"), std::string::npos) << folder;
}

TEST_F(WebViewRecords, TheProcessWebViewStartsOnceWithFreshDataAndStopsWithTheViewManager) {
    // Data of an earlier start is deleted.
    std::string folder;
    ASSERT_EQ(kvplat::ToHostPath(kvplat::ToUtf16(GetWebViewUserDataFolder()), folder), 0u);
    std::filesystem::create_directories(folder + "/Local Storage");
    ASSERT_TRUE(std::filesystem::exists(folder));
    webview* first = EnsureEmbeddedWebView();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(EnsureEmbeddedWebView(), first);
    EXPECT_FALSE(std::filesystem::exists(folder));
    kvplat::WindowHandle window = first->state->window;
    std::string title;
    kvplat::GetWindowText(window, title);
    EXPECT_EQ(title, "Edge Window");
    EXPECT_FALSE(kvplat::IsWindowVisible(window));

    ReleaseEmbeddedWebView();
    EXPECT_FALSE(kvplat::IsWindow(window));
    ReleaseEmbeddedWebView();  // nothing left to stop

    webview* second = EnsureEmbeddedWebView();
    ASSERT_NE(second, nullptr);
    window = second->state->window;
    EXPECT_EQ(Terminate(), 0);  // stops it too
    EXPECT_FALSE(kvplat::IsWindow(window));
}

}  // namespace
