// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCTDragSource.h: the
// source side of an OLE drag out of the host: a data object that serves stored formats,
// a drop source, an enumerator of formats, and the drag of one file path.
//
// Threads: DragFilePath runs the drag's modal loop on the calling thread (a view's
// thread with a message loop, OLE initialised). The objects' reference counts are
// interlocked, so OLE may hold them from its own calls. Owner: each object deletes
// itself when its count reaches zero.
#pragma once
#include <atomic>
#include <cstdint>

#include "foundation/KVBuild.h"
#include "platform/Com.h"
#include "platform/OleDrag.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

using FORMATETC = kvplat::FormatEtc;
using STGMEDIUM = kvplat::StgMedium;
using HRESULT = kvplat::HResult;

/// KCTDataObject: serves the formats it was made with. GetData hands out a copy of an
/// HGLOBAL medium, which the receiver frees; the stored media stay the caller's.
class KCTDataObject final : public kvplat::IDataObject {
public:
    HRESULT QueryInterface(const kvplat::Guid& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetData(const FORMATETC& format, STGMEDIUM* medium) override;
    HRESULT GetDataHere(const FORMATETC& format, STGMEDIUM* medium) override;
    HRESULT QueryGetData(const FORMATETC& format) override;
    HRESULT GetCanonicalFormatEtc(const FORMATETC& format, FORMATETC* out) override;
    HRESULT SetData(const FORMATETC& format, STGMEDIUM* medium, bool release) override;
    HRESULT EnumFormatEtc(uint32_t direction, kvplat::IEnumFormatEtc** out) override;
    HRESULT DAdvise(const FORMATETC& format, uint32_t flags, kvplat::IUnknown* sink, uint32_t* connection) override;
    HRESULT DUnadvise(uint32_t connection) override;
    HRESULT EnumDAdvise(kvplat::IUnknown** out) override;

private:
    friend HRESULT CreateDataObject(const FORMATETC*, const STGMEDIUM*, uint32_t, kvplat::IDataObject**);
    KCTDataObject() = default;
    ~KCTDataObject();
    int Find(const FORMATETC& format) const;  // index of the first matching format, -1

    std::atomic<uint32_t> mRefCount{1};
    FORMATETC* mFormats = nullptr;  // owned
    STGMEDIUM* mMedia = nullptr;    // owned array; the media themselves are not
    uint32_t mCount = 0;
};

/// KCTDropSource: ends the drag with Escape (cancel) or when the left button is up (drop).
class KCTDropSource final : public kvplat::IDropSource {
public:
    HRESULT QueryInterface(const kvplat::Guid& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT QueryContinueDrag(bool escapePressed, uint32_t keyState) override;
    HRESULT GiveFeedback(uint32_t effect) override;

private:
    friend HRESULT CreateDropSource(kvplat::IDropSource**);
    KCTDropSource() = default;
    ~KCTDropSource() = default;
    std::atomic<uint32_t> mRefCount{1};
    uint32_t mUnused = 0;
};

/// CEnumFormatEtc: enumerates its own copy of formats (target devices copied with
/// CoTaskMemAlloc, for the enumerator and again for each format handed out).
class CEnumFormatEtc final : public kvplat::IEnumFormatEtc {
public:
    HRESULT QueryInterface(const kvplat::Guid& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT Next(uint32_t count, FORMATETC* out, uint32_t* fetched) override;
    HRESULT Skip(uint32_t count) override;
    HRESULT Reset() override;
    HRESULT Clone(kvplat::IEnumFormatEtc** out) override;

private:
    friend HRESULT CreateFormatEnumerator(uint32_t, const FORMATETC*, kvplat::IEnumFormatEtc**);
    CEnumFormatEtc() = default;
    ~CEnumFormatEtc();
    std::atomic<uint32_t> mRefCount{1};
    uint32_t mIndex = 0;
    uint32_t mCount = 0;
    FORMATETC* mFormats = nullptr;  // owned
};

/// CreateDataObject: a data object (count 1) with copies of both arrays (count entries
/// each; the media are not duplicated). E_INVALIDARG for a null out pointer, or null
/// arrays with a count; E_OUTOFMEMORY.
HRESULT CreateDataObject(const FORMATETC* formats, const STGMEDIUM* media, uint32_t count,
                         kvplat::IDataObject** out);
/// CreateDropSource: a drop source (count 1); E_INVALIDARG, E_OUTOFMEMORY.
HRESULT CreateDropSource(kvplat::IDropSource** out);
/// CreateFormatEnumerator: an enumerator (count 1) over a copy of the formats;
/// E_INVALIDARG for count 0 or a null pointer, E_OUTOFMEMORY.
HRESULT CreateFormatEnumerator(uint32_t count, const FORMATETC* formats, kvplat::IEnumFormatEtc** out);

/// DragFilePath: [the view's thread] drags one file path (UTF-8) as CF_HDROP with copy
/// as the only effect, and returns when the drag has ended. Nothing is dragged for a
/// null or empty path, ill-formed UTF-8 or more than 1022 UTF-16 characters. The
/// payload block is freed when the drag ends.
void DragFilePath(const char* path);

}  // namespace PluginViewManager
KV_END_NAMESPACE
