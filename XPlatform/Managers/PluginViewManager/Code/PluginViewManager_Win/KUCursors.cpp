// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KUCursors.cpp: cursors.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KUCursors.h"

#include <mutex>

#include "foundation/KUValidatable.h"
#include "foundation/RM/KCResKey.h"
#include "foundation/Utils/KCInnerProcessDictionaryClient.h"
#include "platform/Errors.h"
#include "platform/Resources.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

namespace {

// The dictionary key under which every module of the process shares whether the cursor is hidden.
constexpr const char* kHiddenCursorState = "HiddenCursorState";

// Reads the shared flag; an invalid dictionary or a missing key, which defaults to false, reads as
// not hidden.
bool ReadHidden(Utils::KCInnerProcessDictionaryClient& dictionary) {
    bool hidden = false;
    if (dictionary.IsValid())
        dictionary.GetBoolValue(kHiddenCursorState, hidden, false);
    return hidden;
}

// Maps a resource container to the module that holds it; null when the container is null or the
// lookup returns nonzero.
kvplat::ModuleHandle ModuleOf(RM::KTResContainerRef container) {
    RM::HINSTANCE module = nullptr;
    if (!container || RM::GetResContainerModule(container, &module) != 0)
        return nullptr;
    return reinterpret_cast<kvplat::ModuleHandle>(module);
}

}  // namespace

int HideCursor() {
    Utils::KCInnerProcessDictionaryClient dictionary;
    // When any module has already hidden the cursor, the display count is left alone, so two hides
    // need only one unhide.
    if (ReadHidden(dictionary))
        return 0;
    if (dictionary.IsValid())
        dictionary.SetBoolValue(kHiddenCursorState, true);
    // The display counter is lowered until it goes negative, where the system hides the cursor,
    // however many shows came before.
    while (kvplat::ShowCursor(false) >= 0) {
    }
    return 0;
}

int UnhideCursor() {
    Utils::KCInnerProcessDictionaryClient dictionary;
    if (!ReadHidden(dictionary))
        return 0;
    dictionary.SetBoolValue(kHiddenCursorState, false);
    kvplat::ShowCursor(true);
    return 0;
}

bool IsCursorHidden() {
    Utils::KCInnerProcessDictionaryClient dictionary;
    return ReadHidden(dictionary);
}

bool IsCursorSuppressed() {
    kvplat::CursorInfo info;
    if (!kvplat::GetCursorInfo(&info))
        return false;
    // True only when the flags equal the suppressed value exactly.
    return info.flags == kvplat::kCursorSuppressed;
}

int ShowCursorCount(bool show) { return kvplat::ShowCursor(show); }

int GetCursorPosition(float out[2]) {
    kvplat::Point p;
    if (!kvplat::GetCursorPos(&p))
        return ConvertErrorWIN(kvplat::GetLastError());
    // Each coordinate keeps only its low 16 bits, read as signed: -5 stays -5, while 70000 becomes
    // 70000 & 0xFFFF = 4464.
    out[0] = static_cast<float>(static_cast<int16_t>(p.x & 0xFFFF));
    out[1] = static_cast<float>(static_cast<int16_t>(p.y & 0xFFFF));
    return 0;
}

int SetCursorPosition(const float position[2]) {
    // The casts drop fractions toward zero, so 10.9 moves to 10; the system's result is not
    // checked and 0 is always returned.
    kvplat::SetCursorPos(static_cast<int32_t>(position[0]), static_cast<int32_t>(position[1]));
    return 0;
}

HCURSOR GetCurrentCursor() { return kvplat::GetCursor(); }

int SetCursorHandle(HCURSOR cursor) {
    // A null handle is ignored rather than clearing the cursor.
    if (cursor)
        kvplat::SetCursor(cursor);
    return 0;
}

int DestroyCursorHandle(HCURSOR cursor) {
    kvplat::DestroyCursor(cursor);
    return 0;
}

int SetArrowCursor() {
    // Serialises callers of this one function only; the other cursor setters take no lock.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    kvplat::SetCursor(kvplat::LoadCursor(nullptr, kvplat::kIdcArrow));
    return 0;
}

int SetDefaultCursor() { return SetArrowCursor(); }

int SetResizeHorizontalCursor() {
    kvplat::SetCursor(kvplat::LoadCursor(nullptr, kvplat::kIdcSizeWe));
    return 0;
}

int SetResizeDiagonalCursor() {
    kvplat::SetCursor(kvplat::LoadCursor(nullptr, kvplat::kIdcSizeNwse));
    return 0;
}

int SetResizeVerticalCursor() {
    kvplat::SetCursor(kvplat::LoadCursor(nullptr, kvplat::kIdcSizeNs));
    return 0;
}

HCURSOR LoadAnimatedCursorFromResource(RM::KTResContainerRef container, uint16_t id) {
    kvplat::ModuleHandle module = ModuleOf(container);
    if (!module)
        return nullptr;
    kvplat::ResourceHandle resource = kvplat::FindResource(module, kvplat::MakeIntResource(id), "ANICURSORS");
    const uint32_t size = kvplat::SizeofResource(module, resource);
    // The size is read before the load; nothing is loaded when the resource is not found.
    const void* loaded = resource ? kvplat::LoadResource(module, resource) : nullptr;
    if (!loaded)
        return nullptr;
    // false asks for a cursor rather than an icon, built from the locked resource bytes of the
    // size read above.
    return kvplat::CreateIconFromResource(kvplat::LockResource(loaded), size, false, 0x30000);
}

HCURSOR LoadCursorFromResource(RM::KTResContainerRef container, uint16_t id) {
    kvplat::ModuleHandle module = ModuleOf(container);
    if (!module)
        return nullptr;
    return kvplat::LoadImage(module, kvplat::MakeIntResource(id), kvplat::kImageCursor, 0, 0, kvplat::kLrDefaultColor);
}

HCURSOR LoadCursorFromResourceFile(RM::KTResContainerRef container, uint16_t id) {
    if (!container)
        return nullptr;
    // The key pairs the type "Crsr" with the id as a signed short, so ids above 32767 turn
    // negative.
    KCResKey key(KCFixedString<15>("Crsr"), static_cast<short>(id));
    FM::KCStPath path;
    if (RM::GetResourceFilePath(container, key, path) != 0)
        return nullptr;
    return kvplat::LoadCursorFromFile(path.GetNativePathString().c_str());
}

}  // namespace PluginViewManager
KV_END_NAMESPACE
