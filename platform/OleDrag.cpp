// platform/OleDrag.cpp: drop sources' drags, format enumerators and task memory.
#include "platform/OleDrag.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/DisplayBackend.h"

namespace kvplat {

const Guid kIidIDropSource{0x00000121, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const Guid kIidIEnumFormatEtc{0x00000103, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

thread_local std::vector<SourceDragStep> tScript;

class StdEnumFormatEtc final : public IEnumFormatEtc {
public:
    StdEnumFormatEtc(std::vector<FormatEtc> formats, uint32_t index) : mFormats(std::move(formats)), mIndex(index) {}
    HResult QueryInterface(const Guid& iid, void** out) override {
        if (!out)
            return kEPointer;
        if (iid == kIidIUnknown || iid == kIidIEnumFormatEtc) {
            AddRef();
            *out = static_cast<IEnumFormatEtc*>(this);
            return kSOk;
        }
        *out = nullptr;
        return kENoInterface;
    }
    uint32_t AddRef() override { return ++mCount; }
    uint32_t Release() override {
        uint32_t n = --mCount;
        if (n == 0)
            delete this;
        return n;
    }
    HResult Next(uint32_t count, FormatEtc* out, uint32_t* fetched) override {
        if (count == 0 || !out)
            return kEInvalidArg;
        uint32_t n = 0;
        while (n < count && mIndex < mFormats.size())
            out[n++] = mFormats[mIndex++];
        if (fetched)
            *fetched = n;
        return n == count ? kSOk : kSFalse;
    }
    HResult Skip(uint32_t count) override {
        mIndex += count;
        return mIndex <= mFormats.size() ? kSOk : kSFalse;
    }
    HResult Reset() override {
        mIndex = 0;
        return kSOk;
    }
    HResult Clone(IEnumFormatEtc** out) override {
        if (!out)
            return kEInvalidArg;
        *out = new (std::nothrow) StdEnumFormatEtc(mFormats, mIndex);
        return *out ? kSOk : kEOutOfMemory;
    }

private:
    ~StdEnumFormatEtc() = default;
    std::atomic<uint32_t> mCount{1};
    std::vector<FormatEtc> mFormats;
    size_t mIndex = 0;
};

bool Contains(WindowHandle w, PointL p) {
    Rect r;
    return IsWindowVisible(w) && GetWindowRect(w, &r) && p.x >= r.left && p.x < r.right && p.y >= r.top &&
           p.y < r.bottom;
}

struct Search {
    PointL point;
    WindowHandle parent = nullptr;
    WindowHandle found = nullptr;
};

// The deepest visible window under a screen point: the first top-level window of the
// z-order that holds it, then the first of its children that does, and so on.
WindowHandle WindowUnder(PointL p) {
    Search s{p};
    EnumWindows(
        [](WindowHandle w, LParam l) {
            auto* s = reinterpret_cast<Search*>(l);
            if (!Contains(w, s->point))
                return true;
            s->found = w;
            return false;
        },
        reinterpret_cast<LParam>(&s));
    while (s.found) {
        s.parent = s.found;
        s.found = nullptr;
        EnumChildWindows(
            s.parent,
            [](WindowHandle w, LParam l) {
                auto* s = reinterpret_cast<Search*>(l);
                if (GetParent(w) != s->parent || !Contains(w, s->point))
                    return true;
                s->found = w;
                return false;
            },
            reinterpret_cast<LParam>(&s));
    }
    return s.parent;
}

// The drop target of the window under the point or of its nearest ancestor with one.
IDropTarget* TargetUnder(PointL p, WindowHandle* window) {
    for (WindowHandle w = WindowUnder(p); w; w = GetParent(w))
        if (IDropTarget* t = AcquireDropTarget(w)) {
            *window = w;
            return t;
        }
    *window = nullptr;
    return nullptr;
}

// The drop targets of the process as the pointer moves over its windows: DragEnter when
// it comes over a target, DragOver while it stays, DragLeave when it goes.
class LocalTargets final : public DragLocalTargets {
public:
    LocalTargets(IDataObject* data, uint32_t allowed) : mData(data), mAllowed(allowed) {}
    ~LocalTargets() { Leave(); }
    uint32_t Over(PointL p, uint32_t keys) override {
        uint32_t e = mAllowed;
        if (Enter(p, keys, &e))
            return mTarget ? (e & mAllowed) : kDropEffectNone;
        if (mTarget && mTarget->DragOver(keys, p, &e) != kSOk)
            e = kDropEffectNone;
        return mTarget ? (e & mAllowed) : kDropEffectNone;
    }
    bool Drop(PointL p, uint32_t keys, uint32_t* effect) override {
        uint32_t e = mAllowed;
        Enter(p, keys, &e);
        *effect = kDropEffectNone;
        if (!mTarget)
            return false;
        e = mAllowed;
        const HResult r = mTarget->Drop(mData, keys, p, &e);
        mTarget->Release();
        mTarget = nullptr;
        mWindow = nullptr;
        *effect = r == kSOk ? (e & mAllowed) : kDropEffectNone;
        return true;
    }
    void Leave() override {
        if (mTarget) {
            mTarget->DragLeave();
            mTarget->Release();
        }
        mTarget = nullptr;
        mWindow = nullptr;
    }

private:
    // Whether the pointer came over another target (or none): then the old one saw
    // DragLeave and the new one DragEnter (*effect its answer).
    bool Enter(PointL p, uint32_t keys, uint32_t* effect) {
        WindowHandle window = nullptr;
        IDropTarget* under = TargetUnder(p, &window);
        if (window == mWindow) {
            if (under)
                under->Release();  // the same target: the reference taken on entering stands
            return false;
        }
        Leave();
        mTarget = under;
        mWindow = window;
        if (mTarget && mTarget->DragEnter(mData, keys, p, effect) != kSOk)
            *effect = kDropEffectNone;
        return true;
    }

    IDataObject* mData;
    uint32_t mAllowed;
    IDropTarget* mTarget = nullptr;  // the one the pointer is over, with our reference
    WindowHandle mWindow = nullptr;
};

std::atomic<DisplayDragFunction> gDisplayDrag{nullptr};

}  // namespace

void SetDisplayDrag(DisplayDragFunction drag) noexcept { gDisplayDrag.store(drag); }

void* CoTaskMemAlloc(size_t size) noexcept { return std::malloc(size ? size : 1); }
void CoTaskMemFree(void* block) noexcept { std::free(block); }

HResult SHCreateStdEnumFmtEtc(uint32_t count, const FormatEtc* formats, IEnumFormatEtc** out) noexcept {
    if (!out || (count && !formats))
        return kEInvalidArg;
    try {
        std::vector<FormatEtc> copy(formats, formats + count);
        for (FormatEtc& f : copy)
            f.targetDevice = nullptr;
        *out = new StdEnumFormatEtc(std::move(copy), 0);
        return kSOk;
    } catch (const std::exception&) {
        *out = nullptr;
        return kEOutOfMemory;
    }
}

void TestSetDragScript(std::vector<SourceDragStep> steps) { tScript = std::move(steps); }

HResult DoDragDrop(IDataObject* data, IDropSource* source, uint32_t allowedEffects, uint32_t* effect) {
    if (!data || !source || !effect)
        return kEInvalidArg;
    *effect = kDropEffectNone;
    std::vector<SourceDragStep> script = std::move(tScript);
    tScript.clear();
    LocalTargets local(data, allowedEffects);
    // Without a script, on a display, the user drags with the display's pointer (to
    // windows of the process and of other programs alike).
    if (script.empty())
        if (DisplayDragFunction drag = gDisplayDrag.load(); drag && ActiveDisplayIfOpened())
            return drag(data, source, allowedEffects, effect, local);
    for (const SourceDragStep& step : script) {
        const HResult go = source->QueryContinueDrag(step.escape, step.keyState);
        if (go == kDragDropSCancel)
            return kDragDropSCancel;  // the targets see DragLeave as `local` ends
        if (go == kDragDropSDrop)
            return local.Drop(step.screen, step.keyState, effect) ? kDragDropSDrop : kDragDropSCancel;
        source->GiveFeedback(local.Over(step.screen, step.keyState));
    }
    return kDragDropSCancel;
}

}  // namespace kvplat
