// platform/Com.h: the small COM and OLE runtime that drag and drop needs: the IUnknown
// family, global memory blocks, data objects with their formats and storage media, file
// lists in the DROPFILES layout, and the registration of drop targets for windows.
//
// The interfaces are C++ classes with the virtual operations in the system's order, so
// an object written against them has the system's table layout. A drag is driven by the
// caller of DoDragDrop (a drag source of the process, the X11 backend for drops from
// other programs, or a test): it calls the target registered for the window under the
// cursor.
//
// Errors: HRESULT values of the system (kSOk, kENoInterface, kDvEFormatEtc ...).
// Threads: OleInitialize counts per thread. RegisterDragDrop and RevokeDragDrop are for
// the window's own thread; the target is called on the thread that runs the drag.
// Locks: one mutex of this file guards the registrations and the global blocks; no
// interface operation is called with it held.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Windows.h"

namespace kvplat {

using HResult = int32_t;
enum : HResult {
    kSOk = 0,
    kSFalse = 1,
    kENotImpl = static_cast<HResult>(0x80004001),
    kENoInterface = static_cast<HResult>(0x80004002),
    kEPointer = static_cast<HResult>(0x80004003),
    kEFail = static_cast<HResult>(0x80004005),
    kEOutOfMemory = static_cast<HResult>(0x8007000E),
    kEInvalidArg = static_cast<HResult>(0x80070057),
    kDvEFormatEtc = static_cast<HResult>(0x80040064),
    kDvETymed = static_cast<HResult>(0x80040069),
    kOleEAdviseNotSupported = static_cast<HResult>(0x80040003),
    kDragDropEInvalidHwnd = static_cast<HResult>(0x80040102),
    kDragDropEAlreadyRegistered = static_cast<HResult>(0x80040101),
    kDragDropENotRegistered = static_cast<HResult>(0x80040100),
    kCoENotInitialized = static_cast<HResult>(0x800401F0),
};

/// A 16-byte interface identifier.
struct Guid {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
    bool operator==(const Guid&) const = default;
};
extern const Guid kIidIUnknown;     // 00000000-0000-0000-C000-000000000046
extern const Guid kIidIDropTarget;  // 00000122-0000-0000-C000-000000000046
extern const Guid kIidIDataObject;  // 0000010E-0000-0000-C000-000000000046

class IUnknown {
public:
    virtual HResult QueryInterface(const Guid& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

// ----- Global memory -----

using HGlobal = void*;
enum : uint32_t { kGMemFixed = 0, kGMemMoveable = 2, kGMemZeroInit = 0x40 };
/// GlobalAlloc / GlobalLock / GlobalUnlock / GlobalSize / GlobalFree: a block of bytes
/// with its size; a lock gives its address. GlobalFree returns null on success.
HGlobal GlobalAlloc(uint32_t flags, size_t size) noexcept;
void* GlobalLock(HGlobal block) noexcept;
bool GlobalUnlock(HGlobal block) noexcept;
size_t GlobalSize(HGlobal block) noexcept;
HGlobal GlobalFree(HGlobal block) noexcept;

// ----- Data objects -----

enum : uint16_t { kCfTextFormat = 1, kCfHDrop = 15 };
enum : uint32_t { kTymedHGlobal = 1 };
enum : uint32_t { kDvAspectContent = 1 };

struct FormatEtc {
    uint16_t format = 0;
    void* targetDevice = nullptr;
    uint32_t aspect = kDvAspectContent;
    int32_t index = -1;
    uint32_t tymed = kTymedHGlobal;
};
struct StgMedium {
    uint32_t tymed = 0;
    HGlobal global = nullptr;
    IUnknown* releaseOwner = nullptr;
};
/// ReleaseStgMedium: frees the medium's block (or releases its owner) and clears it.
void ReleaseStgMedium(StgMedium* medium) noexcept;

class IEnumFormatEtc;  // platform/OleDrag.h
enum : uint32_t { kDataDirGet = 1, kDataDirSet = 2 };

/// The data-object interface, in the system's order.
class IDataObject : public IUnknown {
public:
    virtual HResult GetData(const FormatEtc& format, StgMedium* medium) = 0;
    virtual HResult GetDataHere(const FormatEtc& format, StgMedium* medium) = 0;
    virtual HResult QueryGetData(const FormatEtc& format) = 0;
    virtual HResult GetCanonicalFormatEtc(const FormatEtc& format, FormatEtc* out) = 0;
    virtual HResult SetData(const FormatEtc& format, StgMedium* medium, bool release) = 0;
    /// EnumFormatEtc: an enumerator of the formats for a direction (kDataDirGet ...).
    virtual HResult EnumFormatEtc(uint32_t direction, IEnumFormatEtc** out) = 0;
    /// DAdvise, DUnadvise, EnumDAdvise: advise sinks (IAdviseSink, IEnumSTATDATA).
    virtual HResult DAdvise(const FormatEtc& format, uint32_t flags, IUnknown* sink, uint32_t* connection) = 0;
    virtual HResult DUnadvise(uint32_t connection) = 0;
    virtual HResult EnumDAdvise(IUnknown** out) = 0;

protected:
    ~IDataObject() = default;
};

/// CreateDataObject: a data object of the process holding one block per format (the
/// bytes are copied). GetData hands out a copy of the block as a global block, which
/// the caller frees with ReleaseStgMedium. Reference count 1; null when out of memory.
IDataObject* CreateDataObject(const std::vector<std::pair<uint16_t, std::string>>& formats) noexcept;

/// MakeDropFiles: the bytes of a file list in the DROPFILES layout (20-byte header,
/// wide names, each ended by a zero, then one more zero) for the Windows paths given in
/// UTF-8.
std::string MakeDropFiles(const std::vector<std::string>& windowsPaths);

/// DragQueryFile: on a locked DROPFILES block: index 0xFFFFFFFF gives the number of
/// names; else copies name `index` into buffer (at most size - 1 characters and a zero)
/// and returns its length; with a null buffer, the length it needs. 0 for a bad index.
uint32_t DragQueryFile(const void* dropFiles, uint32_t index, char16_t* buffer, uint32_t size) noexcept;

// ----- Drop targets -----

enum : uint32_t { kDropEffectNone = 0, kDropEffectCopy = 1, kDropEffectMove = 2, kDropEffectLink = 4 };

struct PointL {
    int32_t x = 0, y = 0;
};

/// The drop-target interface.
class IDropTarget : public IUnknown {
public:
    virtual HResult DragEnter(IDataObject* data, uint32_t keyState, PointL point, uint32_t* effect) = 0;
    virtual HResult DragOver(uint32_t keyState, PointL point, uint32_t* effect) = 0;
    virtual HResult DragLeave() = 0;
    virtual HResult Drop(IDataObject* data, uint32_t keyState, PointL point, uint32_t* effect) = 0;

protected:
    ~IDropTarget() = default;
};

/// OleInitialize / OleUninitialize: counted per thread; the first call answers kSOk, the
/// next ones kSFalse.
HResult OleInitialize(void* reserved) noexcept;
void OleUninitialize() noexcept;

/// RegisterDragDrop: the target (AddRef'd) answers drags over the window. Needs
/// OleInitialize on the calling thread (kCoENotInitialized); kDragDropEInvalidHwnd for an
/// invalid window, kDragDropEAlreadyRegistered when the window has one.
HResult RegisterDragDrop(WindowHandle window, IDropTarget* target) noexcept;
/// RevokeDragDrop: releases the window's target; kDragDropENotRegistered when none.
HResult RevokeDragDrop(WindowHandle window) noexcept;
/// CoLockObjectExternal: lock keeps one more reference, unlock gives it back.
HResult CoLockObjectExternal(IUnknown* object, bool lock, bool lastUnlockReleases) noexcept;

/// A step of a drag over a window: the cursor at a screen point, then leaving, or the
/// drop. DoDragDrop calls the window's target: DragEnter on the first move (and the first
/// after a leave), DragOver on each later move, DragLeave or Drop for those steps; each
/// step's effect is recorded.
struct DragStep {
    enum Kind { Move, Leave, Drop } kind = Move;
    PointL screen;
    uint32_t keyState = 0;
};
/// DoDragDrop: drives the drag over the window's registered target. Returns the
/// target's last answer, or kDragDropENotRegistered when the window has no target.
/// effects receives each step's effect.
HResult DoDragDrop(WindowHandle window, IDataObject* data, const std::vector<DragStep>& steps,
                   std::vector<uint32_t>* effects);

/// AcquireDropTarget: the target registered for the window, with a reference the caller
/// releases; null when the window has none. For drags driven step by step (the X11
/// backend's drops from other programs).
IDropTarget* AcquireDropTarget(WindowHandle window) noexcept;

/// TestLiveGlobalBlocks: how many global blocks are allocated and not freed.
size_t TestLiveGlobalBlocks() noexcept;

}  // namespace kvplat
