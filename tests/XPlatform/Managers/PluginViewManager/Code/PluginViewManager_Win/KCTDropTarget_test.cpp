// Tests of the drop target: files and text dragged onto a view become drop lists in
// drag-over and drop events.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCTDropTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCDispatcherWIN.h"
#include "foundation/KTErrCodes.h"
#include "platform/Com.h"
#include "tests/XPlatform/Managers/PluginViewManager/ViewTestSupport.h"

namespace {

using namespace kvtest;
using namespace kvplat;

// Each test gets a view at screen (200, 100) registered as a drop target, with the registration's
// events cleared; revoking must clear the view's target pointer.
class Drop : public ViewManagerTest {
protected:
    void SetUp() override {
        ViewManagerTest::SetUp();
        view = MakeView(nullptr, 0, 200, 100, 300, 200);
        ASSERT_EQ(PVM::RegisterViewDropTarget(view), kSOk);
        recorder.events.clear();
    }
    void TearDown() override {
        PVM::RevokeViewDropTarget(view);
        EXPECT_EQ(view->dropTarget, nullptr);
        ViewManagerTest::TearDown();
    }
    // Drags data over the view: enter and move at (210, 130) on the screen, then drop at
    // (250, 150); the events the view saw.
    std::vector<SeenEvent> DragAndDrop(IDataObject* data, std::vector<uint32_t>* effects = nullptr) {
        // Only this drag's events are returned, and the data is released here, so every call needs
        // a new data object.
        recorder.events.clear();
        // When asked for, effects gets one entry per step: two moves and a drop.
        DoDragDrop(view->window, data,
                   {{DragStep::Move, {210, 130}}, {DragStep::Move, {210, 130}}, {DragStep::Drop, {250, 150}}},
                   effects);
        data->Release();
        return recorder.events;
    }
    IDataObject* Files(const std::vector<std::string>& paths) {
        return CreateDataObject({{kCfHDrop, MakeDropFiles(paths)}});
    }
    // The stored text ends in a zero byte.
    IDataObject* Text(const std::string& text) { return CreateDataObject({{kCfTextFormat, text + '\0'}}); }
    PVM::KCNativeView* view = nullptr;
};

TEST_F(Drop, FilesArriveAsADragOverThenADropWithTheirList) {
    std::vector<uint32_t> effects;
    auto events = DragAndDrop(Files({"C:\\Samples\\Kick.wav", "Z:\\tmp\\caf\xC3\xA9.aif"}), &effects);
    // Two moves at one point and a drop give exactly two events, one drag-over and the drop.
    ASSERT_EQ(events.size(), 2u);
    const std::string list = DropListOf({"C:\\Samples\\Kick.wav", "Z:\\tmp\\caf\xC3\xA9.aif"});
    EXPECT_EQ(events[0].code, PVM::ePVMDragOver);
    EXPECT_EQ(events[0].payload, list);
    // The points are screen points less the view's origin: (210, 130) gives (10, 30) and (250,
    // 150) gives (50, 50).
    EXPECT_EQ(events[0].x, 10.0f);
    EXPECT_EQ(events[0].y, 30.0f);
    EXPECT_EQ(events[1].code, PVM::ePVMDrop);
    EXPECT_EQ(events[1].payload, list);
    EXPECT_EQ(events[1].x, 50.0f);
    EXPECT_EQ(events[1].y, 50.0f);
    EXPECT_EQ(view->dispatcher->EventData().GetPayloadKind(), 1u);
    EXPECT_EQ(effects[1], kDropEffectCopy);  // the view accepted
    EXPECT_TRUE(view->dropTarget->DropList().empty());  // a drop clears the list
}

TEST_F(Drop, AtMost127FilesAndOnlyValidPathsInDragOrder) {
    std::vector<std::string> many;
    for (int i = 0; i < 200; ++i)
        many.push_back("C:\\f" + std::to_string(i) + ".wav");
    auto events = DragAndDrop(Files(many));
    ASSERT_EQ(events.size(), 2u);
    const std::string& list = events[1].payload;
    ASSERT_FALSE(list.empty());
    // The first byte of the list counts its items and stops at 127, so 200 files keep only the
    // first 127, in drag order.
    EXPECT_EQ(static_cast<uint8_t>(list[0]), 127);
    EXPECT_EQ(list, DropListOf(std::vector<std::string>(many.begin(), many.begin() + 127)));

    // The relative path is left out without a gap, and the others keep their order.
    events = DragAndDrop(Files({"C:\\a.wav", "relative\\b.wav", "C:\\c.wav"}));
    EXPECT_EQ(events[1].payload, DropListOf({"C:\\a.wav", "C:\\c.wav"}));
}

TEST_F(Drop, TextBecomesAMakerLinkOrTheFileNamesOfRegions) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> items;
    } cases[] = {
        {"maker link with blanks", " \t https://www.korvelaudio.com/presets/1 \r\n", {"https://www.korvelaudio.com/presets/1"}},
        {"regions", "<regions><region filename=\"C:\\a.wav\"/><region name=\"x\"/><other filename=\"C:\\o.wav\"/>"
                    "<region filename=\"C:\\b.wav\"/></regions>", {"C:\\a.wav", "C:\\b.wav"}},
        {"regions without file names", "<regions><region/></regions>", {}},
        {"another site", "https://example.com/korvelaudio.com", {}},
        {"plain text", "just some words", {}},
        {"link too long", "https://www.korvelaudio.com/" + std::string(1000, 'a'), {}},
    };
    // Text gives items only when, trimmed of blanks, it is a link to the maker's site short enough
    // to fit, or a regions document whose region elements have filename attributes; otherwise both
    // events carry an empty list, and the too-long link has 1028 characters, over the 1023 an item
    // may hold.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto events = DragAndDrop(Text(c.text));
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].payload, DropListOf(c.items));
        EXPECT_EQ(events[1].payload, DropListOf(c.items));
    }
}

TEST_F(Drop, DataWithoutFilesOrTextIsRefusedAndLaterMessagesCarryAnEmptyList) {
    IDataObject* data = CreateDataObject({{49000, "private"}});
    uint32_t effect = kDropEffectCopy;
    // Only a private format is offered, so enter fails and sets the effect to none.
    EXPECT_EQ(view->dropTarget->DragEnter(data, 0, {210, 130}, &effect), kDvEFormatEtc);
    EXPECT_EQ(effect, kDropEffectNone);
    EXPECT_EQ(view->dropTarget->DragOver(0, {210, 130}, &effect), kSOk);
    // The failed enter sent no event; the one event is the drag-over, with an empty payload.
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].payload, "");
    data->Release();
}

TEST_F(Drop, LeavingSendsAnEmptyListAtMinusOneAndKeepsTheCollectedList) {
    IDataObject* data = Files({"C:\\kept.wav"});
    uint32_t effect = 0;
    // Calling enter directly collects the list without sending an event.
    view->dropTarget->DragEnter(data, 0, {210, 130}, &effect);
    EXPECT_EQ(view->dropTarget->DragLeave(), kSOk);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].code, PVM::ePVMDragOver);
    // Leaving sends a drag-over at (-1, -1) with an empty list, while the list collected on enter
    // is kept for the drop.
    EXPECT_EQ(recorder.events[0].x, -1.0f);
    EXPECT_EQ(recorder.events[0].y, -1.0f);
    EXPECT_EQ(recorder.events[0].payload, "");
    view->dropTarget->Drop(data, 0, {210, 130}, &effect);
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[1].payload, DropListOf({"C:\\kept.wav"}));
    data->Release();
}

TEST_F(Drop, TheViewsAnswerDecidesTheEffect) {
    struct Case {
        intptr_t answer;
        uint8_t accept;
        uint32_t effect;
    } cases[] = {{1, 1, kDropEffectCopy}, {1, 0, kDropEffectNone}, {0, 1, kDropEffectNone}};
    for (const Case& c : cases) {
        // The trace value, 11, 10 or 1, tells which case failed.
        SCOPED_TRACE(c.answer * 10 + c.accept);
        recorder.answer = c.answer;
        recorder.acceptDrag = c.accept;
        std::vector<uint32_t> effects;
        DragAndDrop(Files({"C:\\x.wav"}), &effects);
        ASSERT_EQ(effects.size(), 3u);
        EXPECT_EQ(effects[1], c.effect);
    }
}

TEST_F(Drop, TheTargetIsAnIUnknownOfItsOwn) {
    PVM::KCTDropTarget* t = view->dropTarget;
    void* out = nullptr;
    // Both successful queries add a reference, so the count rises by two and two Releases restore
    // it.
    const int32_t before = t->RefCount();
    EXPECT_EQ(t->QueryInterface(kIidIDropTarget, &out), kSOk);
    EXPECT_EQ(out, static_cast<IDropTarget*>(t));
    EXPECT_EQ(t->QueryInterface(kIidIUnknown, &out), kSOk);
    EXPECT_EQ(t->RefCount(), before + 2);
    t->Release();
    t->Release();
    EXPECT_EQ(t->QueryInterface(kIidIDataObject, &out), kENoInterface);
    EXPECT_EQ(out, nullptr);
    // A view that already has a target cannot be registered again.
    EXPECT_EQ(PVM::RegisterViewDropTarget(view), kDragDropEAlreadyRegistered);
}

TEST_F(Drop, ItemsAndTheCountByte) {
    PVM::KCTDropTarget t(view);
    // Null, empty and 1024-byte texts are refused with the same error, while 1023 bytes fit.
    EXPECT_EQ(t.AppendTextItem(nullptr, 0), eFMFileSizeTooBig);
    EXPECT_EQ(t.AppendTextItem("", 0), eFMFileSizeTooBig);
    std::string big(1024, 'x');
    EXPECT_EQ(t.AppendTextItem(big.data(), big.size()), eFMFileSizeTooBig);
    EXPECT_EQ(t.AppendTextItem(big.data(), 1023), 0);
    EXPECT_NE(t.AppendPathItem(KV_NAMESPACE::FM::KCStPath("relative\\x", true)), 0);
    // A count of 0 is refused, and 300 is written as 127.
    EXPECT_EQ(t.WriteCount(0), -1);
    EXPECT_EQ(t.WriteCount(300), 0);
    EXPECT_EQ(static_cast<uint8_t>(t.DropList()[0]), 127);
    // 1 count byte + 4 + 1023 = 1028 bytes for the single text item; the relative path added
    // nothing.
    EXPECT_EQ(t.DropList().size(), 1u + 4 + 1023);
}

TEST(DropList, SizeCountsTheCountByteTheItemsAndTheTrailingZero) {
    const std::string list = DropListOf({"abc", "defgh"});
    // Here 1 count byte + (4 + 3) + (4 + 5) + 1 trailing zero = 18.
    EXPECT_EQ(PVM::GetDropListSize(reinterpret_cast<const uint8_t*>(list.data())), 18u);
    EXPECT_EQ(list.size(), 18u);
    const uint8_t empty[1] = {0};
    // A list whose count byte is 0 has size 0, not 1, and a null list also has size 0.
    EXPECT_EQ(PVM::GetDropListSize(empty), 0u);
    EXPECT_EQ(PVM::GetDropListSize(nullptr), 0u);
}

}  // namespace
