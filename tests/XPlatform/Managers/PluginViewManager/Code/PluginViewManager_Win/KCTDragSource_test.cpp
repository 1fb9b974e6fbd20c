// Tests of the drag source: a file path dragged from the host onto drop targets (a view
// of the view manager and a recording target), the data object's formats, the
// enumerator and the drop source's decisions.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCTDragSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Com.h"
#include "platform/OleDrag.h"
#include "platform/Text.h"
#include "tests/XPlatform/Managers/PluginViewManager/ViewTestSupport.h"

namespace {

using namespace kvtest;
using namespace kvplat;

// A drop target that reads what is dropped and records the calls it gets.
class RecordingTarget final : public IDropTarget {
public:
    // Only IUnknown and IDropTarget are answered, each with an added reference, so TearDown's
    // zero-count check needs every successful query to be balanced by a Release; any other id
    // clears *out.
    HResult QueryInterface(const Guid& iid, void** out) override {
        if (iid == kIidIUnknown || iid == kIidIDropTarget) {
            AddRef();
            *out = static_cast<IDropTarget*>(this);
            return kSOk;
        }
        *out = nullptr;
        return kENoInterface;
    }
    // The count only tracks references and never frees anything, because the target is a member of
    // the fixture; it must be back at zero by TearDown.
    uint32_t AddRef() override { return ++count; }
    uint32_t Release() override { return --count; }  // lives on the test's stack
    // The data is read on enter as well as on drop, so the recorded fields hold whatever the later
    // read found.
    HResult DragEnter(IDataObject* data, uint32_t, PointL, uint32_t* effect) override {
        calls += "enter ";
        Read(data);
        *effect = kDropEffectCopy | kDropEffectMove;  // offers more than the source allows
        return kSOk;
    }
    // Reads nothing and only narrows the effect to copy, so the data is inspected on enter and
    // drop only.
    HResult DragOver(uint32_t, PointL, uint32_t* effect) override {
        calls += "over ";
        *effect = kDropEffectCopy;
        return kSOk;
    }
    HResult DragLeave() override {
        calls += "leave ";
        return kSOk;
    }
    // The point is kept as received in screen coordinates, which is why the first test expects x
    // 530, the script's last point.
    HResult Drop(IDataObject* data, uint32_t, PointL p, uint32_t* effect) override {
        calls += "drop ";
        dropPoint = p;
        Read(data);
        *effect = kDropEffectCopy | kDropEffectLink;
        return kSOk;
    }

    // Text is asked for first and only its two results are kept; drop files follow, and if they
    // are refused the fields keep the values of any earlier read.
    void Read(IDataObject* data) {
        FormatEtc text{kCfTextFormat, nullptr, kDvAspectContent, -1, kTymedHGlobal};
        StgMedium m;
        textResult = data->GetData(text, &m);
        textQuery = data->QueryGetData(text);
        FormatEtc drop{kCfHDrop, nullptr, kDvAspectContent, -1, kTymedHGlobal};
        if (data->GetData(drop, &m) != kSOk)
            return;
        // The raw bytes, header and terminators included, are copied so the tests can check the
        // block's layout; this lock is undone by one of the two unlocks below.
        block = std::string(static_cast<const char*>(GlobalLock(m.global)), GlobalSize(m.global));
        char16_t name[2048] = {};
        const void* locked = GlobalLock(m.global);
        // Index 0xFFFFFFFF makes DragQueryFile return the number of names instead of copying one.
        files = DragQueryFile(locked, 0xFFFFFFFF, nullptr, 0);
        // The buffer starts zeroed, so an empty or failed copy still leaves an empty, terminated
        // name.
        DragQueryFile(locked, 0, name, 2048);
        path = name;
        GlobalUnlock(m.global);
        GlobalUnlock(m.global);
        ReleaseStgMedium(&m);  // the receiver's own copy
    }

    uint32_t count = 0;
    std::string calls;
    // All bytes of the last drop-files block served to this target.
    std::string block;
    std::u16string path;
    uint32_t files = 0;
    // Starting at success means that, if Read never ran, the checks expecting the text format to
    // be refused fail.
    HResult textResult = kSOk, textQuery = kSOk;
    PointL dropPoint;
};

// Each test gets OLE initialized and a shown plain window at screen position (500, 400) registered
// with the recording target, so the scripts' points near (510, 410) land on it.
class DragSource : public ViewManagerTest {
protected:
    void SetUp() override {
        ViewManagerTest::SetUp();
        OleInitialize(nullptr);
        window = MakePlainWindow(nullptr, 500, 400, 200, 100);
        ShowWindow(window, kSwShow);  // hidden windows are never under the pointer
        // The live global block count is taken after registration, so blocks made by setup itself
        // are not reported as left behind.
        ASSERT_EQ(RegisterDragDrop(window, &target), kSOk);
        blocks = TestLiveGlobalBlocks();
    }
    void TearDown() override {
        // Revoking gives back the reference the registration holds, which must happen before the
        // reference count is checked.
        RevokeDragDrop(window);
        EXPECT_EQ(target.count, 0u);  // every reference given back
        EXPECT_EQ(TestLiveGlobalBlocks(), blocks);  // no block left behind
        // OleUninitialize comes after the revoke, undoing SetUp in reverse order.
        OleUninitialize();
        ViewManagerTest::TearDown();
    }
    PVM::HWND window = nullptr;
    RecordingTarget target;
    size_t blocks = 0;
};

// A step with a key state of 0 releases the button and drops there; steps without one keep the
// button down.
TEST_F(DragSource, APathArrivesAtTheTargetAsItsOwnCopyOfADropFilesBlock) {
    const std::string path = "C:\\Users\\J\xC3\xBCrgen\\Samples\\\xE2\x99\xAB Kick \xF0\x9F\xA5\x81.wav";
    TestSetDragScript({{{510, 410}}, {{520, 420}}, {{530, 430}, 0}});  // button released over the window
    PVM::DragFilePath(path.c_str());
    EXPECT_EQ(target.calls, "enter over drop ");
    EXPECT_EQ(target.path, ToUtf16(path));  // non-ASCII and a surrogate pair intact
    EXPECT_EQ(target.files, 1u);
    EXPECT_EQ(target.dropPoint.x, 530);
    const std::u16string wide = ToUtf16(path);
    // The block is a 20-byte header, the name in UTF-16 at two bytes per unit, then four zero
    // bytes ending the name and the list; a path of 8 units, for example, gives 20 + 16 + 4 = 40
    // bytes.
    ASSERT_EQ(target.block.size(), 20 + 2 * wide.size() + 4);
    // Five 32-bit fields: the list offset, the point's x and y, the non-client flag and the
    // wide-name flag.
    uint32_t header[5];
    std::memcpy(header, target.block.data(), 20);
    EXPECT_EQ(header[0], 20u);  // offset of the list
    EXPECT_EQ(header[1], 0u);
    EXPECT_EQ(header[2], 0u);
    EXPECT_EQ(header[3], 0u);
    EXPECT_EQ(header[4], 1u);  // wide names
    // The last four bytes are two zero UTF-16 units, the name's terminator and the empty name that
    // ends the list.
    EXPECT_EQ(target.block.substr(target.block.size() - 4), std::string(4, '\0'));
    // Text is not offered.
    EXPECT_EQ(target.textResult, kDvEFormatEtc);
    EXPECT_EQ(target.textQuery, kDvEFormatEtc);
}

TEST_F(DragSource, EscapeOrLeavingTheWindowEndsWithoutADrop) {
    // The second step keeps the left button down but presses escape, so the source cancels and the
    // target gets leave instead of drop.
    TestSetDragScript({{{510, 410}}, {{520, 420}, kMkLButton, true}});
    PVM::DragFilePath("C:\\a.wav");
    EXPECT_EQ(target.calls, "enter leave ");

    target.calls.clear();
    // The move to (10, 10) already leaves the window, so leave comes at that step and the later
    // release finds no target.
    TestSetDragScript({{{510, 410}}, {{10, 10}}, {{5, 5}, 0}});  // dropped away from any target
    PVM::DragFilePath("C:\\a.wav");
    EXPECT_EQ(target.calls, "enter leave ");

    target.calls.clear();
    TestSetDragScript({{{510, 410}}});  // the script runs out: cancelled
    PVM::DragFilePath("C:\\a.wav");
    EXPECT_EQ(target.calls, "enter leave ");
}

TEST_F(DragSource, PathsThatCannotBeDraggedAreRefusedBeforeTheDrag) {
    // Each case puts "C:\" in front of a tail of this string: substr(3) leaves 1019 characters,
    // giving 1022 in all, and substr(2) leaves 1020, giving 1023.
    const std::string longest(1022, 'a');
    const struct {
        const char* name;
        std::string path;
        bool dragged;
    } cases[] = {
        {"1022 characters", "C:\\" + longest.substr(3), true},
        {"1023 characters", "C:\\" + longest.substr(2), false},
        {"ill-formed UTF-8", "C:\\a\xC3.wav", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        target.calls.clear();
        // A single step with the button already up drops at once, so a dragged path shows enter
        // and drop with no over.
        TestSetDragScript({{{510, 410}, 0}});
        PVM::DragFilePath(c.path.c_str());
        EXPECT_EQ(target.calls, c.dragged ? "enter drop " : "");
        // Any step a refused path left unused is cleared, so it cannot reach the next case.
        TestSetDragScript({});
    }
    // A null path must be refused too, and after all the cases no global block may stay allocated.
    PVM::DragFilePath(nullptr);
    EXPECT_EQ(TestLiveGlobalBlocks(), blocks);
}

// The view's left edge is at screen x 200, so the drop at (250, 150) arrives at view x 50.
TEST_F(DragSource, AViewOfTheViewManagerReceivesThePathAsADrop) {
    PVM::KCNativeView* view = MakeView(nullptr, 0, 200, 100, 300, 200);
    ASSERT_EQ(PVM::RegisterViewDropTarget(view), kSOk);
    // Events from creating and registering the view are dropped, so the last event recorded
    // belongs to this drag.
    recorder.events.clear();
    TestSetDragScript({{{210, 130}}, {{220, 130}}, {{250, 150}, 0}});
    PVM::DragFilePath("Z:\\tmp\\caf\xC3\xA9.aif");
    ASSERT_FALSE(recorder.events.empty());
    const SeenEvent& drop = recorder.events.back();
    EXPECT_EQ(drop.code, PVM::ePVMDrop);
    const std::string name = "Z:\\tmp\\caf\xC3\xA9.aif";
    // The path's UTF-8 bytes must appear unchanged inside the payload, which holds more than the
    // name, so a search is used.
    EXPECT_NE(drop.payload.find(name), std::string::npos);
    EXPECT_EQ(drop.x, 50.0f);
    PVM::RevokeViewDropTarget(view);
}

TEST_F(DragSource, TheDataObjectMatchesFormatAspectAndMedium) {
    HGlobal block = GlobalAlloc(kGMemMoveable, 3);
    std::memcpy(GlobalLock(block), "abc", 3);
    GlobalUnlock(block);
    // The second format is stored with medium type 4, which GetData never serves.
    FormatEtc formats[2] = {{kCfHDrop, nullptr, kDvAspectContent, -1, kTymedHGlobal},
                            {kCfTextFormat, nullptr, kDvAspectContent, -1, 4 /* a stream */}};
    StgMedium media[2] = {{kTymedHGlobal, block, nullptr}, {4, nullptr, nullptr}};
    IDataObject* data = nullptr;
    // The object gets two format and medium pairs; the caller keeps ownership of the block.
    ASSERT_EQ(PVM::CreateDataObject(formats, media, 2, &data), kSOk);

    const struct {
        const char* name;
        FormatEtc request;
        HResult result;
    } cases[] = {
        {"drop files in global memory", {kCfHDrop, nullptr, kDvAspectContent, -1, kTymedHGlobal}, kSOk},
        {"any medium including global memory", {kCfHDrop, nullptr, kDvAspectContent, -1, 0xFF}, kSOk},
        {"another aspect", {kCfHDrop, nullptr, 2, -1, kTymedHGlobal}, kDvEFormatEtc},
        {"another medium", {kCfHDrop, nullptr, kDvAspectContent, -1, 4}, kDvEFormatEtc},
        {"a format stored in a stream", {kCfTextFormat, nullptr, kDvAspectContent, -1, 4}, kDvEFormatEtc},
        {"a format not stored", {13, nullptr, kDvAspectContent, -1, kTymedHGlobal}, kDvEFormatEtc},
    };
    // A request matches when format and aspect are equal and its medium mask includes the stored
    // medium, so the mask 0xFF matches global memory.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StgMedium m;
        EXPECT_EQ(data->GetData(c.request, &m), c.result);
        if (c.result == kSOk) {
            // Every successful GetData hands out a new block with the same bytes, and with no
            // release owner the receiver frees it with ReleaseStgMedium.
            EXPECT_NE(m.global, block);
            EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(m.global)), GlobalSize(m.global)), "abc");
            GlobalUnlock(m.global);
            EXPECT_EQ(m.releaseOwner, nullptr);
            ReleaseStgMedium(&m);
        }
    }
    // The stream format is found by QueryGetData but GetData serves global memory only.
    EXPECT_EQ(data->QueryGetData(formats[1]), kSOk);
    StgMedium here;
    EXPECT_EQ(data->GetDataHere(formats[0], &here), kDvEFormatEtc);
    // The target device is preset to a non-null value to show that the unimplemented call still
    // clears it.
    FormatEtc canonical{};
    canonical.targetDevice = &canonical;
    EXPECT_EQ(data->GetCanonicalFormatEtc(formats[0], &canonical), kENotImpl);
    EXPECT_EQ(canonical.targetDevice, nullptr);
    EXPECT_EQ(data->SetData(formats[0], &media[0], false), kENotImpl);
    uint32_t connection = 0;
    EXPECT_EQ(data->DAdvise(formats[0], 0, nullptr, &connection), kOleEAdviseNotSupported);
    EXPECT_EQ(data->DUnadvise(1), kOleEAdviseNotSupported);
    EXPECT_EQ(data->EnumDAdvise(nullptr), kOleEAdviseNotSupported);
    IEnumFormatEtc* e = nullptr;
    // Formats are listed only for getting; the set direction is refused.
    EXPECT_EQ(data->EnumFormatEtc(kDataDirSet, &e), kENotImpl);
    ASSERT_EQ(data->EnumFormatEtc(kDataDirGet, &e), kSOk);
    FormatEtc got[3];
    uint32_t fetched = 0;
    // Asking for 3 of the 2 stored formats gives S_FALSE with 2 fetched, in the order they were
    // stored.
    EXPECT_EQ(e->Next(3, got, &fetched), kSFalse);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(got[0].format, kCfHDrop);
    EXPECT_EQ(got[1].format, kCfTextFormat);
    e->Release();

    void* out = nullptr;
    EXPECT_EQ(data->QueryInterface(kIidIDropTarget, &out), kENoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(data->QueryInterface(kIidIUnknown, &out), kSOk);
    EXPECT_EQ(out, data);
    // Creation holds one reference and QueryInterface added one, so two Releases bring the count
    // to zero.
    EXPECT_EQ(data->Release(), 1u);
    EXPECT_EQ(data->Release(), 0u);
    EXPECT_EQ(GlobalSize(block), 3u);  // the stored medium is still the caller's
    GlobalFree(block);

    // The result pointer is required, and formats may be null only with a count of zero; that
    // empty object matches no request.
    EXPECT_EQ(PVM::CreateDataObject(formats, media, 2, nullptr), kEInvalidArg);
    EXPECT_EQ(PVM::CreateDataObject(nullptr, media, 1, &data), kEInvalidArg);
    ASSERT_EQ(PVM::CreateDataObject(nullptr, nullptr, 0, &data), kSOk);  // no formats at all
    StgMedium m;
    EXPECT_EQ(data->GetData(formats[0], &m), kDvEFormatEtc);
    data->Release();
}

// Formats are listed in the order given, and each target device is handed out as a new CoTaskMem
// allocation with the same 16 bytes, which the caller frees.
TEST_F(DragSource, TheEnumeratorCopiesTargetDevicesAndKeepsItsPlace) {
    uint8_t device[16] = {16, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    FormatEtc formats[3] = {{kCfHDrop, nullptr, kDvAspectContent, -1, kTymedHGlobal},
                            {kCfTextFormat, device, kDvAspectContent, -1, kTymedHGlobal},
                            {13, nullptr, kDvAspectContent, -1, kTymedHGlobal}};
    IEnumFormatEtc* e = nullptr;
    ASSERT_EQ(PVM::CreateFormatEnumerator(3, formats, &e), kSOk);
    FormatEtc got[5];
    uint32_t fetched = 99;
    // A zero count and a null array are both rejected.
    EXPECT_EQ(e->Next(0, got, &fetched), kEInvalidArg);
    EXPECT_EQ(e->Next(1, nullptr, &fetched), kEInvalidArg);
    ASSERT_EQ(e->Skip(1), kSOk);
    EXPECT_EQ(e->Next(1, got, nullptr), kSOk);  // the fetched count is optional
    EXPECT_EQ(got[0].format, kCfTextFormat);
    ASSERT_NE(got[0].targetDevice, nullptr);
    EXPECT_NE(got[0].targetDevice, static_cast<void*>(device));
    EXPECT_EQ(std::memcmp(got[0].targetDevice, device, 16), 0);
    CoTaskMemFree(got[0].targetDevice);

    IEnumFormatEtc* clone = nullptr;
    ASSERT_EQ(e->Clone(&clone), kSOk);  // at the same place
    EXPECT_EQ(clone->Next(5, got, &fetched), kSFalse);  // 5 asked, 1 left
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(got[0].format, 13);
    EXPECT_EQ(clone->Next(1, got, &fetched), kSFalse);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(clone->Release(), 0u);

    // With one format left, Skip(2) and the huge count each return S_FALSE, and the Next that
    // follows still finds nothing; only Reset starts over.
    EXPECT_EQ(e->Skip(2), kSFalse);  // past the end
    EXPECT_EQ(e->Skip(0xFFFFFFFFu), kSFalse);
    EXPECT_EQ(e->Next(1, got, &fetched), kSFalse);
    EXPECT_EQ(e->Reset(), kSOk);
    EXPECT_EQ(e->Next(3, got, &fetched), kSOk);
    EXPECT_EQ(fetched, 3u);
    // Of the three formats only the second has a target device, so only its copy needs freeing.
    CoTaskMemFree(got[1].targetDevice);
    void* out = nullptr;
    EXPECT_EQ(e->QueryInterface(kIidIEnumFormatEtc, &out), kSOk);
    // The successful query added a reference and the failed one added none, so the counts fall 1
    // then 0.
    EXPECT_EQ(e->Release(), 1u);
    EXPECT_EQ(e->QueryInterface(kIidIDataObject, &out), kENoInterface);
    EXPECT_EQ(e->Release(), 0u);

    // A failed create leaves the result pointer null.
    EXPECT_EQ(PVM::CreateFormatEnumerator(0, formats, &e), kEInvalidArg);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(PVM::CreateFormatEnumerator(1, nullptr, &e), kEInvalidArg);
    EXPECT_EQ(PVM::CreateFormatEnumerator(1, formats, nullptr), kEInvalidArg);
}

// Escape cancels whatever keys are down; without it the drag drops once the left button is up,
// even with other keys held, and goes on while the left button stays down.
TEST_F(DragSource, TheDropSourceCancelsOnEscapeAndDropsWhenTheButtonIsUp) {
    IDropSource* source = nullptr;
    ASSERT_EQ(PVM::CreateDropSource(&source), kSOk);
    const struct {
        bool escape;
        uint32_t keys;
        HResult result;
    } cases[] = {
        {true, kMkLButton, kDragDropSCancel},
        {true, 0, kDragDropSCancel},
        {false, 0, kDragDropSDrop},
        {false, kMkRButton | kMkShift, kDragDropSDrop},
        {false, kMkLButton, kSOk},
        {false, kMkLButton | kMkControl, kSOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(source->QueryContinueDrag(c.escape, c.keys), c.result);
    }
    // The source always leaves the cursors to OLE's defaults.
    EXPECT_EQ(source->GiveFeedback(kDropEffectCopy), kDragDropSUseDefaultCursors);
    void* out = nullptr;
    EXPECT_EQ(source->QueryInterface(kIidIDropSource, &out), kSOk);
    EXPECT_EQ(source->Release(), 1u);
    EXPECT_EQ(source->QueryInterface(kIidIEnumFormatEtc, &out), kENoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(source->Release(), 0u);
    EXPECT_EQ(PVM::CreateDropSource(nullptr), kEInvalidArg);
}

TEST_F(DragSource, TheEffectIsLimitedToWhatTheSourceAllows) {
    IDataObject* data = CreateDataObject({{kCfHDrop, MakeDropFiles({"C:\\a.wav"})}});
    IDropSource* source = nullptr;
    ASSERT_EQ(PVM::CreateDropSource(&source), kSOk);
    uint32_t effect = 99;
    // Enter at (510, 410), then release at the same point.
    TestSetDragScript({{{510, 410}}, {{510, 410}, 0}});
    EXPECT_EQ(DoDragDrop(data, source, kDropEffectCopy, &effect), kDragDropSDrop);
    EXPECT_EQ(effect, kDropEffectCopy);  // the target offered copy and link
    EXPECT_EQ(target.calls, "enter drop ");
    TestSetDragScript({});
    // With an empty script the drag is cancelled at once and the effect is reset to none.
    EXPECT_EQ(DoDragDrop(data, source, kDropEffectCopy, &effect), kDragDropSCancel);  // no script: cancelled
    EXPECT_EQ(effect, kDropEffectNone);
    // A null drop source is rejected.
    EXPECT_EQ(DoDragDrop(data, nullptr, kDropEffectCopy, &effect), kEInvalidArg);
    source->Release();
    data->Release();
}

}  // namespace
