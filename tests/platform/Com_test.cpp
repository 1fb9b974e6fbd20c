// Tests of global blocks, data objects, file lists and drop-target registration.
#include "platform/Com.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Text.h"

namespace {

using namespace kvplat;

// Window procedure that forwards every message to DefWindowProc, so the test window has only
// default behaviour and can serve as a drop-target owner.
LResult Plain(WindowHandle w, uint32_t m, WParam wp, LParam lp) { return DefWindowProc(w, m, wp, lp); }

// A target that records what it is told.
class RecordingTarget final : public IDropTarget {
public:
    // Refuses every interface and clears the out pointer, so nothing can get another interface
    // from this target.
    HResult QueryInterface(const Guid&, void** out) override {
        *out = nullptr;
        return kENoInterface;
    }
    // The count is only a number and Release never deletes, because the target lives on the test's
    // stack; the test reads refs to see RegisterDragDrop take a reference and RevokeDragDrop give
    // it back.
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    HResult DragEnter(IDataObject*, uint32_t, PointL p, uint32_t* effect) override {
        calls.push_back("enter " + std::to_string(p.x));
        *effect = kDropEffectCopy;
        return kSOk;
    }
    HResult DragOver(uint32_t, PointL p, uint32_t* effect) override {
        calls.push_back("over " + std::to_string(p.x));
        *effect = p.x > 50 ? kDropEffectNone : kDropEffectCopy;
        return kSOk;
    }
    HResult DragLeave() override {
        calls.push_back("leave");
        return kSOk;
    }
    // Leaves the effect untouched, so the value the test expects after a drop comes from
    // DoDragDrop, not from this target.
    HResult Drop(IDataObject*, uint32_t, PointL p, uint32_t*) override {
        calls.push_back("drop " + std::to_string(p.x));
        return kSOk;
    }
    // Starts at 1 for the stack owner, so 2 means one reference held by the registration.
    uint32_t refs = 1;
    std::vector<std::string> calls;
};

TEST(Com, FileListsRoundTripThroughTheDropFilesLayout) {
    const std::vector<std::string> names = {"C:\\Music\\Kick.wav", "Z:\\tmp\\\xC3\xA9t\xC3\xA9.aif", "D:\\x"};
    std::string bytes = MakeDropFiles(names);
    EXPECT_EQ(DragQueryFile(bytes.data(), 0xFFFFFFFFu, nullptr, 0), 3u);
    for (uint32_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(i);
        std::u16string wide = ToUtf16(names[i]);
        // With a null buffer the answer is the name's length in UTF-16 units without the
        // terminator, so the non-ASCII name is counted as wide.size(), not as its UTF-8 byte
        // count.
        EXPECT_EQ(DragQueryFile(bytes.data(), i, nullptr, 0), wide.size());
        std::vector<char16_t> buffer(64);
        uint32_t n = DragQueryFile(bytes.data(), i, buffer.data(), 64);
        EXPECT_EQ(std::u16string(buffer.data(), n), wide);
    }
    char16_t small[5];
    // A five-unit buffer holds four characters plus the terminator, and the returned count
    // excludes that terminator.
    EXPECT_EQ(DragQueryFile(bytes.data(), 0, small, 5), 4u);  // cut, still ended by a zero
    EXPECT_EQ(std::u16string(small), u"C:\\M");
    // Index 3 is one past the last of the three names, so nothing is copied and 0 comes back.
    EXPECT_EQ(DragQueryFile(bytes.data(), 3, small, 5), 0u);
    EXPECT_EQ(DragQueryFile(MakeDropFiles({}).data(), 0xFFFFFFFFu, nullptr, 0), 0u);
}

TEST(Com, DataObjectsHandOutCopiesAndRefuseOtherFormats) {
    // Counts are compared against this baseline, so only blocks made by this test matter.
    const size_t live = TestLiveGlobalBlocks();
    // The length 6 keeps the terminating zero, so the block GetData hands out is 6 bytes and reads
    // as a C string.
    IDataObject* data = CreateDataObject({{kCfTextFormat, std::string("hello", 6)}});
    ASSERT_NE(data, nullptr);
    FormatEtc f;
    f.format = kCfTextFormat;
    StgMedium m;
    ASSERT_EQ(data->GetData(f, &m), kSOk);
    EXPECT_EQ(GlobalSize(m.global), 6u);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(m.global)), "hello");
    GlobalUnlock(m.global);
    // Each successful GetData makes a new block that stays alive until ReleaseStgMedium frees it
    // and nulls m.global.
    EXPECT_EQ(TestLiveGlobalBlocks(), live + 1);
    ReleaseStgMedium(&m);
    EXPECT_EQ(m.global, nullptr);
    EXPECT_EQ(TestLiveGlobalBlocks(), live);
    f.format = kCfHDrop;
    EXPECT_EQ(data->GetData(f, &m), kDvEFormatEtc);
    f.format = kCfTextFormat;
    // Asking for a medium type other than the default is refused separately from asking for a
    // format the object lacks.
    f.tymed = 4;
    EXPECT_EQ(data->GetData(f, &m), kDvETymed);
    void* out = nullptr;
    EXPECT_EQ(data->QueryInterface(kIidIDropTarget, &out), kENoInterface);
    EXPECT_EQ(data->QueryInterface(kIidIDataObject, &out), kSOk);
    // The successful QueryInterface added a reference to the creation's one, so two Releases bring
    // the count to zero.
    EXPECT_EQ(data->Release(), 1u);
    EXPECT_EQ(data->Release(), 0u);
}

TEST(Com, RegistrationNeedsOleAndOneTargetPerWindowAndHoldsAReference) {
    TestResetWindowSystem();
    WindowClassInfo info;
    info.proc = &Plain;
    info.name = "ComTest";
    RegisterClass(info);
    WindowHandle w = CreateWindow(0, "ComTest", "", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr);
    RecordingTarget target;
    // Registration before OleInitialize fails; the second OleInitialize answers kSFalse, and the
    // two OleUninitialize calls at the end balance the two initializations.
    EXPECT_EQ(RegisterDragDrop(w, &target), kCoENotInitialized);
    EXPECT_EQ(OleInitialize(nullptr), kSOk);
    EXPECT_EQ(OleInitialize(nullptr), kSFalse);
    EXPECT_EQ(RegisterDragDrop(w, &target), kSOk);
    EXPECT_EQ(target.refs, 2u);
    EXPECT_EQ(RegisterDragDrop(w, &target), kDragDropEAlreadyRegistered);
    // A handle that names no window is refused even when OLE is up.
    EXPECT_EQ(RegisterDragDrop(reinterpret_cast<WindowHandle>(0x99), &target), kDragDropEInvalidHwnd);

    IDataObject* data = CreateDataObject({{kCfTextFormat, "x"}});
    std::vector<uint32_t> effects;
    // The first Move enters, later Moves go over, Leave ends the drag, and a Move after a Leave
    // enters again, which matches the recorded calls.
    DoDragDrop(w, data,
               {{DragStep::Move, {10, 0}}, {DragStep::Move, {60, 0}}, {DragStep::Leave, {}},
                {DragStep::Move, {20, 0}}, {DragStep::Drop, {30, 0}}},
               &effects);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter 10", "over 60", "leave", "enter 20", "drop 30"}));
    // One effect per step: a Leave reports no effect.
    EXPECT_EQ(effects, (std::vector<uint32_t>{kDropEffectCopy, kDropEffectNone, kDropEffectNone, kDropEffectCopy,
                                              kDropEffectCopy | kDropEffectMove | kDropEffectLink}));
    data->Release();
    EXPECT_EQ(RevokeDragDrop(w), kSOk);
    EXPECT_EQ(target.refs, 1u);
    EXPECT_EQ(RevokeDragDrop(w), kDragDropENotRegistered);
    // Once revoked, the window has no target, so DoDragDrop fails before looking at its data or
    // steps.
    EXPECT_EQ(DoDragDrop(w, nullptr, {}, nullptr), kDragDropENotRegistered);
    OleUninitialize();
    OleUninitialize();
    TestResetWindowSystem();
}

}  // namespace
