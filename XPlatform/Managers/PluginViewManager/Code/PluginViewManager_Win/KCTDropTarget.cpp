// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCTDropTarget.cpp: files
// and text dragged onto a view, as drop lists.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCTDropTarget.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <vector>

#include "XPlatform/Managers/PluginViewManager/Code/PVMCodes.h"
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCDispatcherWIN.h"
#include "foundation/KTErrCodes.h"
#include "foundation/KUTextUtils.h"
#include "foundation/PugiXML/KUXMLDocument.h"
#include "platform/Text.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

namespace {
// The list sent on DragLeave: a single zero byte, which the drop-list format reads as a list with
// no items.
const char kEmptyList[1] = {0};

// Casting to unsigned char keeps bytes above 127, such as UTF-8 lead and continuation bytes, from
// reaching isspace as negative values.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
}  // namespace

KCTDropTarget::KCTDropTarget(KCNativeView* view) : mView(view) {}

kvplat::HResult KCTDropTarget::QueryInterface(const kvplat::Guid& iid, void** out) {
    if (!out)
        return kvplat::kEPointer;
    if (iid == kvplat::kIidIUnknown || iid == kvplat::kIidIDropTarget) {
        AddRef();
        *out = static_cast<kvplat::IDropTarget*>(this);
        return kvplat::kSOk;
    }
    *out = nullptr;
    return kvplat::kENoInterface;
}

uint32_t KCTDropTarget::AddRef() { return static_cast<uint32_t>(++mRefCount); }

// Plain decrement on a non-atomic count, so AddRef and Release must stay on the view's thread. The
// result is taken into a local before any delete, so 0 is returned after the object is gone.
uint32_t KCTDropTarget::Release() {
    const int32_t n = --mRefCount;
    if (n == 0)
        delete this;
    return static_cast<uint32_t>(n);
}

int KCTDropTarget::AppendPathItem(const FM::KCStPath& path) {
    if (!path.IsValid())
        return path.GetError() ? path.GetError() : eGenericErr;
    // The native text is held in a fixed string of at most 1023 characters. A longer path is
    // refused by AppendTextItem and reported as eFMFileSizeTooBig.
    KCFixedString<1023> text = path.GetNativePathString();
    return AppendTextItem(text.c_str(), text.size()) == 0 ? 0 : eFMFileSizeTooBig;
}

int KCTDropTarget::AppendTextItem(const char* text, size_t length) {
    if (!text || length == 0 || length > kDropItemMaxBytes)
        return eFMFileSizeTooBig;
    const uint32_t n = static_cast<uint32_t>(length);
    // The length is written least significant byte first, whatever the host's byte order. For
    // example, 300 becomes the bytes 0x2C 0x01 0x00 0x00.
    const char bytes[4] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                           static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
    mList.append(bytes, 4);
    mList.append(text, length);
    return 0;
}

int KCTDropTarget::WriteCount(unsigned count) {
    if (count == 0)
        return eGenericErr;
    // The count goes in front only after all items are in. Both callers already stop at 127 items,
    // so the clamp only keeps the byte in range.
    mList.insert(mList.begin(), static_cast<char>(std::min(count, kDropListMaxItems)));
    return 0;
}

void KCTDropTarget::CollectFiles(const void* dropFiles) {
    // As with the Windows call of the same name, the all-ones index asks for the number of files
    // rather than a name.
    const uint32_t total = kvplat::DragQueryFile(dropFiles, 0xFFFFFFFFu, nullptr, 0);
    const uint32_t n = std::min<uint32_t>(total, kDropListMaxItems);
    unsigned appended = 0;
    // One buffer is reused for every file. The returned length bounds the view, so characters left
    // over from a longer earlier name are not read.
    std::vector<char16_t> buffer(1023);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t length = kvplat::DragQueryFile(dropFiles, i, buffer.data(), static_cast<uint32_t>(buffer.size()));
        std::string utf8 = kvplat::ToUtf8(std::u16string_view(buffer.data(), length));
        FM::KCStPath path(utf8.c_str(), true);
        if (AppendPathItem(path) == 0)
            appended++;
    }
    // When no file could be appended, WriteCount refuses 0 and the list stays empty, so its
    // c_str() is the single zero of an empty list.
    WriteCount(appended);
}

void KCTDropTarget::CollectText(const char* text, size_t size) {
    // A global block may be larger than its text and need not hold a zero. strnlen stops at the
    // first zero or at the block's end.
    const size_t length = ::strnlen(text, size);
    std::string untrimmed(text, length);
    size_t begin = 0, end = untrimmed.size();
    while (begin < end && IsBlank(untrimmed[begin]))
        ++begin;
    while (end > begin && IsBlank(untrimmed[end - 1]))
        --end;
    const std::string trimmed = untrimmed.substr(begin, end - begin);
    // Only the URL test uses the trimmed text. A text it accepts becomes a one-item list, and the
    // XML reading is skipped.
    if (IsValidKorvelURL(trimmed)) {
        if (AppendTextItem(trimmed.data(), trimmed.size()) == 0)
            WriteCount(1);
        return;
    }
    // The parse result is ignored. A failed parse leaves the document without children, so no
    // region is found and the list stays empty.
    pugi::xml_document document;
    (void)PugiXML::read_xml_from_buffer(untrimmed.data(), untrimmed.size(), document);
    std::vector<std::string> names;
    // Only direct region children of the first top-level node count, and only those with a
    // filename attribute. For example, <a><region filename="x"/><region/></a> gives one name.
    for (pugi::xml_node region : document.first_child().children("region"))
        if (pugi::xml_attribute name = region.attribute("filename"))
            names.push_back(name.value());
    if (names.empty())
        return;
    unsigned appended = 0;
    for (size_t i = 0; i < names.size() && i < kDropListMaxItems; ++i) {
        FM::KCStPath path(names[i].c_str(), true);
        if (AppendPathItem(path) == 0)
            appended++;
    }
    WriteCount(appended);
}

// Files are tried first, then text. The method returns false only when neither format can be
// fetched, with error holding the last failure. A lock that fails still counts as collected, with
// an empty list.
bool KCTDropTarget::Collect(kvplat::IDataObject* data, kvplat::HResult& error) {
    kvplat::FormatEtc format;
    kvplat::StgMedium medium;
    format.format = kvplat::kCfHDrop;
    bool files = true;
    error = data ? data->GetData(format, &medium) : kvplat::kEPointer;
    if (error != kvplat::kSOk) {
        files = false;
        format.format = kvplat::kCfTextFormat;
        error = data ? data->GetData(format, &medium) : kvplat::kEPointer;
        if (error != kvplat::kSOk)
            return false;
    }
    if (const void* bytes = kvplat::GlobalLock(medium.global)) {
        const size_t size = kvplat::GlobalSize(medium.global);
        if (size != 0) {
            if (files)
                CollectFiles(bytes);
            else
                CollectText(static_cast<const char*>(bytes), size);
        }
        kvplat::GlobalUnlock(medium.global);
    }
    kvplat::ReleaseStgMedium(&medium);
    return true;
}

kvplat::HResult KCTDropTarget::DragEnter(kvplat::IDataObject* data, uint32_t, kvplat::PointL, uint32_t* effect) {
    if (effect)
        *effect = kvplat::kDropEffectCopy;
    mList.clear();
    kvplat::HResult error = kvplat::kSOk;
    try {
        if (!Collect(data, error)) {
            if (effect)
                *effect = kvplat::kDropEffectNone;
            return error;
        }
    } catch (const std::exception&) {
        mList.clear();
    }
    return kvplat::kSOk;
}

// Packs the client point like a mouse message: x in the low 16 bits, y in the high 16 bits, each
// truncated to int16. For example, (10, -2) gives 0xFFFE000A.
kvplat::LParam KCTDropTarget::ClientPosition(kvplat::PointL point) const {
    const float screen[2] = {static_cast<float>(point.x), static_cast<float>(point.y)};
    float client[2] = {0, 0};
    (void)ScreenToViewPoint(mView, screen, client);
    const auto x = static_cast<int16_t>(client[0]), y = static_cast<int16_t>(client[1]);
    return static_cast<kvplat::LParam>(
        static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x)));
}

// The list goes out with its trailing zero. The view answers with a malloc'd block or null, and a
// nonzero byte at the accept offset allows the copy effect.
kvplat::HResult KCTDropTarget::DragOver(uint32_t, kvplat::PointL point, uint32_t* effect) {
    auto reply = reinterpret_cast<uint8_t*>(
        kvplat::SendMessage(mView->window, kPVMMsgDragOver, reinterpret_cast<kvplat::WParam>(mList.c_str()),
                            ClientPosition(point)));
    uint32_t answer = kvplat::kDropEffectNone;
    if (reply) {
        if (reply[kDragReplyAcceptOffset])
            answer = kvplat::kDropEffectCopy;
        std::free(reply);
    }
    if (effect)
        *effect = answer;
    return kvplat::kSOk;
}

// Tells the view the drag left by sending an empty list and -1 as the position. std::free accepts
// a null reply.
kvplat::HResult KCTDropTarget::DragLeave() {
    auto reply = reinterpret_cast<void*>(
        kvplat::SendMessage(mView->window, kPVMMsgDragOver, reinterpret_cast<kvplat::WParam>(kEmptyList), -1));
    std::free(reply);
    return kvplat::kSOk;
}

// The list built in DragEnter is sent and the data object passed here is not read. Clearing the
// list afterwards makes the next drag start empty.
kvplat::HResult KCTDropTarget::Drop(kvplat::IDataObject*, uint32_t, kvplat::PointL point, uint32_t*) {
    kvplat::SendMessage(mView->window, kPVMMsgDrop, reinterpret_cast<kvplat::WParam>(mList.c_str()),
                        ClientPosition(point));
    mList.clear();
    return kvplat::kSOk;
}

}  // namespace PluginViewManager
KV_END_NAMESPACE
