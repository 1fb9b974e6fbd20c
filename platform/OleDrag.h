// platform/OleDrag.h: the source side of drag and drop: drop sources, format
// enumerators, task memory, and DoDragDrop run from a drag source of the process.
//
// The drag's pointer and keys come from a script that a test gives the thread
// (TestSetDragScript): each step is where the pointer is, which buttons and keys are
// down and whether Escape was pressed. DoDragDrop asks the drop source at every step
// whether to go on, and calls the drop target registered for the window under the
// pointer (or the nearest ancestor with one) as OLE does: DragEnter when the pointer
// comes over it, DragOver while it stays, DragLeave when it goes or the drag is
// cancelled, Drop when the source says so. Without a script the drag ends at once as
// cancelled. On an X11 display a drag without a script follows the display's pointer
// and keys (X11DragSource.cpp): over a window of the process as above, over another
// program's window as an XDND source offering the files as text/uri-list and UTF-8 text;
// Escape cancels and letting the button go drops.
//
// Errors: HRESULT values of the system.
// Threads: the drag runs on the calling thread.
// Locks: none held while a source or target is called.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/Com.h"

namespace kvplat {

extern const Guid kIidIDropSource;      // 00000121-0000-0000-C000-000000000046
extern const Guid kIidIEnumFormatEtc;  // 00000103-0000-0000-C000-000000000046

enum : HResult {
    kDragDropSDrop = 0x00040100,
    kDragDropSCancel = 0x00040101,
    kDragDropSUseDefaultCursors = 0x00040102,
    kEUnexpected = static_cast<HResult>(0x8000FFFF),
};
/// Key-state bits of a drag (MK_...).
enum : uint32_t { kMkLButton = 0x0001, kMkRButton = 0x0002, kMkShift = 0x0004, kMkControl = 0x0008 };

/// The format-enumerator interface.
class IEnumFormatEtc : public IUnknown {
public:
    virtual HResult Next(uint32_t count, FormatEtc* out, uint32_t* fetched) = 0;
    virtual HResult Skip(uint32_t count) = 0;
    virtual HResult Reset() = 0;
    virtual HResult Clone(IEnumFormatEtc** out) = 0;

protected:
    ~IEnumFormatEtc() = default;
};

/// The drop-source interface.
class IDropSource : public IUnknown {
public:
    virtual HResult QueryContinueDrag(bool escapePressed, uint32_t keyState) = 0;
    virtual HResult GiveFeedback(uint32_t effect) = 0;

protected:
    ~IDropSource() = default;
};

/// CoTaskMemAlloc / CoTaskMemFree: task memory (null is freed harmlessly).
void* CoTaskMemAlloc(size_t size) noexcept;
void CoTaskMemFree(void* block) noexcept;

/// SHCreateStdEnumFmtEtc: an enumerator over a copy of the formats (target devices are
/// not copied: the enumerator hands out null ones). Reference count 1.
HResult SHCreateStdEnumFmtEtc(uint32_t count, const FormatEtc* formats, IEnumFormatEtc** out) noexcept;

/// One step of a scripted drag: the pointer at a screen point with the key state, or
/// Escape pressed.
struct SourceDragStep {
    PointL screen;
    uint32_t keyState = kMkLButton;
    bool escape = false;
};
/// TestSetDragScript: the steps that the calling thread's next DoDragDrop follows (the
/// script is used up by that drag).
void TestSetDragScript(std::vector<SourceDragStep> steps);

/// DoDragDrop: runs a drag of data from source: kDragDropSDrop when the source ended it
/// over a drop target (*effect: the target's answer within allowedEffects),
/// kDragDropSCancel when it was cancelled, dropped where no target is or the script ran
/// out (*effect: kDropEffectNone); kEInvalidArg for a null data object, source or effect
/// pointer.
HResult DoDragDrop(IDataObject* data, IDropSource* source, uint32_t allowedEffects, uint32_t* effect);

}  // namespace kvplat
