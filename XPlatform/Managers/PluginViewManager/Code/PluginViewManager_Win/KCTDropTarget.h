// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCTDropTarget.h: the drop
// target of a view, which turns dragged files and text into the drop list.
#pragma once
#include <cstdint>
#include <string>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h"
#include "foundation/FM/KCStPath.h"
#include "platform/Com.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

/// The largest item of a drop list, and the most items.
inline constexpr size_t kDropItemMaxBytes = 1023;
inline constexpr unsigned kDropListMaxItems = 127;

/// KCTDropTarget: the OLE drop target of one view.
/// Drop list: a count byte (1 to 127), then per item a 32-bit little-endian length and
/// UTF-8 bytes; always followed by one zero byte, so an empty list is a single zero.
/// Errors:  DragEnter returns the data object's error when it offers neither files nor
///          text; everything else returns kSOk.
/// Threads: the view's thread (OLE calls it there); the count is not interlocked.
/// Owner:   RegisterViewDropTarget makes it, RevokeViewDropTarget deletes it.
class KCTDropTarget final : public kvplat::IDropTarget {
public:
    explicit KCTDropTarget(KCNativeView* view);
    virtual ~KCTDropTarget() = default;

    kvplat::HResult QueryInterface(const kvplat::Guid& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    kvplat::HResult DragEnter(kvplat::IDataObject* data, uint32_t keyState, kvplat::PointL point,
                              uint32_t* effect) override;
    kvplat::HResult DragOver(uint32_t keyState, kvplat::PointL point, uint32_t* effect) override;
    kvplat::HResult DragLeave() override;
    kvplat::HResult Drop(kvplat::IDataObject* data, uint32_t keyState, kvplat::PointL point,
                         uint32_t* effect) override;

    /// The list as built so far, without its trailing zero.
    const std::string& DropList() const { return mList; }
    int32_t RefCount() const { return mRefCount; }

    /// AppendPathItem: the path's native text as one item; the path's error (or -1 for
    /// an invalid path without one) when it is not valid, and nothing is appended.
    [[nodiscard]] int AppendPathItem(const FM::KCStPath& path);
    /// AppendTextItem: -1014 for a null or empty text or one of 1024 bytes or more.
    [[nodiscard]] int AppendTextItem(const char* text, size_t length);
    /// WriteCount: puts the count byte (at most 127) in front; -1 for 0 (nothing written).
    int WriteCount(unsigned count);

private:
    bool Collect(kvplat::IDataObject* data, kvplat::HResult& error);
    void CollectFiles(const void* dropFiles);
    void CollectText(const char* text, size_t size);
    kvplat::LParam ClientPosition(kvplat::PointL point) const;

    int32_t mRefCount = 1;
    KCNativeView* mView;
    std::string mList;  // the items; the count byte in front once written
};

}  // namespace PluginViewManager
KV_END_NAMESPACE
