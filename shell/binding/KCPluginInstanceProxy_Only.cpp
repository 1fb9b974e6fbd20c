// shell/binding/KCPluginInstanceProxy_Only.cpp: the operations that exist only on the
// instance proxy: life cycle, windows, processing set-up, resources, controls, commands,
// typed plug-in values and the shell information published to the plug-in.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "foundation/KTErrCodes.h"
#include "foundation/KUTextUtils.h"
#include "foundation/RM/KCResKey.h"
#include "foundation/Utils/KUSystemUtils.h"
#include "shell/binding/KCPluginInstanceProxy.h"
#include "shell/resources/KCStResContainer.h"

KV_BEGIN_NAMESPACE

// ---------------------------------------------------------------------------------------
// Component and life cycle

int KCPluginInstanceProxy::SetComponentInfo(const KCKorvelComponentInfo& c) {
    // RefreshRecordComponent follows every change to mComponent (here, in LoadPlugin, in
    // ShiftComponentSubType and before CreateInstance), so the record handed to the plug-in
    // carries the current component.
    mComponent = c;
    RefreshRecordComponent();
    return eNoErr;
}

int KCPluginInstanceProxy::LoadPlugin() {
    // Loading twice would take a second use of the bundle that no unload gives back.
    if ((mState & kStatePluginLoaded) != 0) return GetError();
    // The load runs through mFunctionBlock and its result is stored with SetError. On failure the
    // loaded bit stays clear, so a later LoadPlugin tries again.
    const int result = mFunctionBlock->Load(mComponent.pluginFilePath);
    SetError(result);
    if (result != eNoErr) return result;
    RefreshRecordComponent();
    // The module handle goes into the plug-in record only after a successful load. UnloadPlugin
    // nulls it again.
    mPluginRecord->pluginModule = mFunctionBlock->GetPluginDLLRef();
    mState |= kStatePluginLoaded;
    return GetError();
}

int KCPluginInstanceProxy::UnloadPlugin() {
    if ((mState & kStatePluginLoaded) == 0) return GetError();
    // Only the embedded loader is unloaded. When mFunctionBlock points elsewhere, the call returns
    // the stored error and changes nothing.
    if (mFunctionBlock != &mLoader) return GetError();
    const int result = mLoader.Unload();
    SetError(result);
    // On a failed unload, the loaded bit and the record's module handle are kept, so the unload
    // can be tried again.
    if (result == eNoErr) {
        mState &= ~kStatePluginLoaded;
        mPluginRecord->pluginModule = nullptr;
    }
    return result;
}

void KCPluginInstanceProxy::ShiftComponentSubType(int32_t steps) {
    mComponent.componentSubType = OffsetOSTypeAlphanumerically(mComponent.componentSubType, steps);
    RefreshRecordComponent();
}

int KCPluginInstanceProxy::CreateInstance() {
    // Needs a loaded plug-in and no live instance. Otherwise it returns the last stored error
    // without calling the plug-in.
    if ((mState & kStatePluginLoaded) == 0 || (mState & kStateInstanceCreated) != 0) return GetError();
    RefreshRecordComponent();
    SetError(Table().Call<KP_CreateInstance_Index>(Rec()));
    // The two API3 queries run only after a successful create, and their results are ignored.
    if (GetError() == eNoErr) {
        mState |= kStateInstanceCreated;
        (void)AddPluginSpecificAPI3Functions();
        (void)GetAllKorvelAPI3FunctionNames();
    }
    return GetError();
}

int KCPluginInstanceProxy::DeleteInstance() {
    if ((mState & kStateInstanceCreated) == 0) return GetError();
    SetError(Table().Call<KP_DeleteInstance_Index>(Rec()));
    // Both the created and init-complete bits are cleared whatever the plug-in returned. A new
    // instance therefore needs InitComplete again.
    mState &= ~(kStateInstanceCreated | kStateInitComplete);
    return GetError();
}

void KCPluginInstanceProxy::InitComplete() { mState |= kStateInitComplete; }

int KCPluginInstanceProxy::LoadNativeProcessFunc(KCNativeProcessFunc& f) {
    KCFixedString<1023> pathText;
    // The library path (up to 1023 characters) and then the function name (up to 63) are read. Any
    // failure returns before f.Load is reached.
    int result = GetPluginInfo_KCFixedString(ProxySelectors::kProcessDLLPath, pathText, 0);
    if (result != eNoErr) return result;
    FM::KCStPath path(pathText.c_str(), true);
    if (path.GetError() != eNoErr) return path.GetError();
    KCFixedString<63> name;
    result = GetPluginInfo_KCFixedString(ProxySelectors::kProcessFunctionName, name, 0);
    if (result != eNoErr) return result;
    f.Load(path, name.c_str());
    return f.GetError();
}

int KCPluginInstanceProxy::GetRequirementsInfo(PluginRequirementsInfo* requirements) {
    (void)GetPluginInfo_struct(ProxySelectors::kRequirements, requirements, 0);
    // Returns eNoErr whatever the query reported. requirements holds what the query wrote, or else
    // its earlier contents.
    return eNoErr;
}

namespace {

// The resource of a loaded module's bundle copied into out; the container is closed in
// every case.
int CopyModuleResource(KTNativeDLLRefType* module, const KCResKey& key, Utils::KCStMemObj& out) {
    RM::KCStResContainer container(module, 0);
    int result = container.GetError();
    // A container or resource that is invalid but reports eNoErr yields eNoErr, and out is left as
    // it was.
    if (container.IsValid() && result == eNoErr) {
        RM::KCStRes resource(container.GetContainerRef(), key);
        result = resource.GetError();
        if (resource.IsValid() && result == eNoErr) return resource.CopyDataTo(out);
    }
    return result;
}

}  // namespace

int KCPluginInstanceProxy::GetResource(uint32_t type, uint16_t id, Utils::KCStMemObj* out) {
    if ((mState & kStatePluginLoaded) == 0) return ePluginNotLoaded;
    if (out == nullptr) return eMemNullPointer;
    // The four-character code is written most significant byte first, with a terminating zero. For
    // example, 0x41424344 becomes "ABCD". A zero byte inside the code ends the text early.
    const char typeText[5] = {static_cast<char>(type >> 24), static_cast<char>(type >> 16),
                              static_cast<char>(type >> 8), static_cast<char>(type), 0};
    // The id is cast to short, so ids above 32767 become negative; for example, 40000 becomes
    // -25536.
    return CopyModuleResource(mFunctionBlock->GetPluginDLLRef(),
                              KCResKey(KCFixedString<31>(typeText), static_cast<short>(id)), *out);
}

int KCPluginInstanceProxy::GetPageTableResource(Utils::KCStMemObj* out) {
    if ((mState & kStatePluginLoaded) == 0) return ePluginNotLoaded;
    if (out == nullptr) return eMemNullPointer;
    // Same loaded and null checks as GetResource, but with a fixed type name and id.
    return CopyModuleResource(mFunctionBlock->GetPluginDLLRef(), KCResKey(KCFixedString<31>("PageTable"), short{3950}),
                              *out);
}

// ---------------------------------------------------------------------------------------
// Windows and GUIs

int KCPluginInstanceProxy::ActivateWindow(PluginViewManager::KCNativeView* view, uint32_t packedOffset) {
    // Both halves are sign-extended. The low half goes to the upper 32 bits and the high half is
    // added below it. For example, 0x0002FFFF gives low -1 and high 2, so the value is -4294967296
    // + 2 = -4294967294.
    const int64_t low = static_cast<int16_t>(packedOffset & 0xFFFFu);
    const int64_t high = static_cast<int16_t>(packedOffset >> 16);
    (void)SetPluginValueEx_int64_t("GUI_plugin_view_offset", low * (int64_t{1} << 32) + high);
    // The offset is set first and its result ignored; the view is always activated for the primary
    // GUI.
    return ActivateWindowForGui(kPrimaryGui, view);
}

int KCPluginInstanceProxy::ActivateWindowFromRecord(const void* windowRecord) {
    if (windowRecord == nullptr) return eMemNullPointer;
    const auto* bytes = static_cast<const unsigned char*>(windowRecord);
    kvplat::WindowHandle window = nullptr;
    void* value = nullptr;
    int16_t first = 0, second = 0;
    // The record is read by fixed offsets with memcpy, so no alignment is needed: a window handle
    // at 0, a pointer at 8, and two 16-bit numbers at 20 and 22. These are packed like
    // ActivateWindow's offset.
    std::memcpy(&window, bytes, sizeof window);
    std::memcpy(&value, bytes + 8, sizeof value);
    std::memcpy(&first, bytes + 20, sizeof first);
    std::memcpy(&second, bytes + 22, sizeof second);
    (void)SetPluginValueEx_int64_t("GUI_plugin_view_offset", int64_t{first} * (int64_t{1} << 32) + second);
    // Without a window handle, the pointer at offset 8 is taken as the native view of the primary
    // GUI. Otherwise the handle path is used.
    if (window == nullptr) return ActivateWindowForGui(kPrimaryGui, static_cast<PluginViewManager::KCNativeView*>(value));
    return ActivateWindow(&window);
}

int KCPluginInstanceProxy::ActivateWindowForGui(const char* guiName, PluginViewManager::KCNativeView* view) {
    SetError(Table().Call<KP_ActivateWindowForGui_Index>(Rec(), guiName, static_cast<void*>(view)));
    return GetError();
}

int KCPluginInstanceProxy::ActivateWindow(const kvplat::WindowHandle* window) {
    if (window == nullptr) return eMemNullPointer;
    // An unbound entry point returns eNotImplemented before anything is allocated.
    if (!Table().IsBound(KP_ActivateWindow_Index)) return eNotImplemented;
    std::unique_ptr<PluginViewManager::KCNativeView> view(new (std::nothrow) PluginViewManager::KCNativeView);
    if (!view) return eMemOutOfMemory;
    view->window = *window;
    // The view is kept whatever the plug-in returned, so it outlives the call.
    const int result = Table().Call<KP_ActivateWindow_Index>(Rec(), static_cast<void*>(view.get()), intptr_t{0});
    // The plug-in now works with the new view; the one it had before is freed.
    mActivatedView = std::move(view);
    return result;
}

int KCPluginInstanceProxy::DeactivateWindowForGui(const char* guiName) {
    // Without a created GUI it returns the last stored error and the plug-in is not called.
    if ((mState & kStateGUICreated) == 0) return GetError();
    SetError(Table().Call<KP_DeactivateWindowForGui_Index>(Rec(), guiName));
    return GetError();
}

int KCPluginInstanceProxy::DeactivateWindow() { return DeactivateWindowForGui(kPrimaryGui); }

// ---------------------------------------------------------------------------------------
// Processing

int KCPluginInstanceProxy::InitAlgToHardware(KPAPIHostCallback callback, void* userData, intptr_t x) {
    const int result = Table().Call<KP_InitAlgToHardware_Index>(Rec(), callback, userData, x);
    if (callback != nullptr) {
        // After the plug-in call, and whatever it returned, the callback receives the addresses of
        // the three host version fields. These are passed as the last argument under their own
        // selectors.
        callback(100, userData, 0, 0, reinterpret_cast<intptr_t>(&mHostInfoStructVersion));
        callback(103, userData, 0, 0, reinterpret_cast<intptr_t>(&mHostMouseEventVersion));
        callback(105, userData, 0, 0, reinterpret_cast<intptr_t>(&mHostTouchEventVersion));
    }
    return result;
}

int KCPluginInstanceProxy::UpdateAlgBuf(void** out) {
    void* local = nullptr;
    // A local receives the buffer so that out may be null. If the plug-in writes nothing, out gets
    // null.
    const int result = Table().Call<KP_UpdateAlgBuf_Index>(Rec(), &local);
    if (out != nullptr) *out = local;
    return result;
}

// ---------------------------------------------------------------------------------------
// Controls, draw instructions and commands

int KCPluginInstanceProxy::SetControllerValueByName(const KCFixedStringBase& name, double value) {
    int32_t index = -1;
    (void)GetPluginInfo_int32_t(ProxySelectors::kIndexFromName, &index, reinterpret_cast<intptr_t>(name.c_str()));
    // The index stays -1 both for an unknown name and for a failed query, whose result is ignored.
    // Either case gives eIllegalChunkIndex.
    if (index == -1) return eIllegalChunkIndex;
    return SetControllerValue(index, value);
}

int KCPluginInstanceProxy::SetControllerValueFromText(uint32_t controlIndex, const KCFixedStringBase& text,
                                                      bool* answer) {
    char buffer[256] = {};
    // At most 254 bytes are copied into the zeroed 256-byte buffer, so it always ends in zero. A
    // 300-character text is cut to its first 254.
    std::memcpy(buffer, text.c_str(), std::min<size_t>(text.size(), 254));
    uint8_t reply = 0;
    const int result = Table().Call<KP_SetControllerValueFromText_Index>(Rec(), controlIndex, buffer, &reply);
    if (answer != nullptr) *answer = reply != 0;
    return result;
}

int KCPluginInstanceProxy::GetAutomatableControls(std::vector<PluginControlInfo>& controls) {
    // controls is not cleared: records are appended to what it held. A failing query mid-way
    // returns its error with the earlier records already appended.
    if ((mState & kStatePluginLoaded) == 0) return eGenericErr;
    uint32_t count = 0;
    int result = GetPluginInfo_uint32_t(ProxySelectors::kAutomatableCount, &count, 0);
    if (result != eNoErr) return result;
    for (uint32_t i = 0; i < count; ++i) {
        PluginControlInfo record;  // kind 11, zeros, flags 1 and 0, numbers -1, -1, 0, -1, 1
        record.index = static_cast<int32_t>(i);
        result = GetPluginInfo_struct(ProxySelectors::kControlInfo, &record, 0);
        if (result != eNoErr) return result;
        if (record.automatable != 0) controls.push_back(record);
    }
    return eNoErr;
}

int KCPluginInstanceProxy::GetDrawInstructions(const char* guiName, Utils::KCStMemObj* out) {
    if (out == nullptr) return eMemNullPointer;
    // Forwards to the overload that takes the memory object first and the GUI name second.
    return GetDrawInstructions(*out, guiName);
}

int KCPluginInstanceProxy::TextCommandWithReply(const char* command, KCFixedStringBase& reply) {
    Utils::KCStMemObj memory;
    const int result = TextCommandWithReply(command, &memory, 0);
    // reply is appended to, not replaced, with the bytes up to the first zero or the end of the
    // memory. For example, "ok\0xx" appends "ok".
    if (result == eNoErr && !memory.Empty()) {
        const char* first = static_cast<const char*>(memory.GetPtr());
        const void* zero = std::memchr(first, 0, memory.GetPtrSize());
        const char* last = zero ? static_cast<const char*>(zero) : first + memory.GetPtrSize();
        reply.append(first, last);
    }
    return result;
}

// ---------------------------------------------------------------------------------------
// Typed binary values

bool KCPluginInstanceProxy::GetPluginValue_bool(const char* key, bool defaultValue) {
    uint8_t byte = 0;
    // Any nonzero byte reads as true. A failed BinaryGet gives defaultValue.
    return BinaryGet(key, &byte, 1) == eNoErr ? byte != 0 : defaultValue;
}

int32_t KCPluginInstanceProxy::GetPluginValue_int32_t(const char* key, int32_t defaultValue) {
    int32_t value = 0;
    return BinaryGet(key, &value, sizeof value) == eNoErr ? value : defaultValue;
}

uint32_t KCPluginInstanceProxy::GetPluginValue_uint32_t(const char* key, uint32_t defaultValue) {
    // The unsigned getters and setters reuse the signed ones by bit-preserving casts. A default of
    // 0xFFFFFFFF travels as -1 and comes back unchanged.
    return static_cast<uint32_t>(GetPluginValue_int32_t(key, static_cast<int32_t>(defaultValue)));
}

int64_t KCPluginInstanceProxy::GetPluginValue_int64_t(const char* key, int64_t defaultValue) {
    int64_t value = 0;
    return BinaryGet(key, &value, sizeof value) == eNoErr ? value : defaultValue;
}

uint64_t KCPluginInstanceProxy::GetPluginValue_uint64_t(const char* key, uint64_t defaultValue) {
    return static_cast<uint64_t>(GetPluginValue_int64_t(key, static_cast<int64_t>(defaultValue)));
}

int KCPluginInstanceProxy::SetPluginValue_int32_t(const char* key, int32_t value) {
    return BinarySet(key, &value, sizeof value);
}

int KCPluginInstanceProxy::SetPluginValue_uint32_t(const char* key, uint32_t value) {
    return SetPluginValue_int32_t(key, static_cast<int32_t>(value));
}

int KCPluginInstanceProxy::SetPluginValue_int64_t(const char* key, int64_t value) {
    return BinarySet(key, &value, sizeof value);
}

int KCPluginInstanceProxy::SetPluginValue_uint64_t(const char* key, uint64_t value) {
    return SetPluginValue_int64_t(key, static_cast<int64_t>(value));
}

int KCPluginInstanceProxy::SetPluginValue_float(const char* key, float value) {
    // The float is stored as its four raw bytes.
    return BinarySet(key, &value, sizeof value);
}

// ---------------------------------------------------------------------------------------
// Shell information

void KCPluginInstanceProxy::PublishShellInfo(const FM::KCStPath& shellModule) {
    (void)SetPluginValue_c_str("shell_file_name", shellModule.GetLeaf().c_str());
    KCFixedString<511> version;
    (void)Utils::GetVersionString(shellModule, version, false);
    // The results of both SetPluginValue_c_str calls and of GetVersionString are ignored. An empty
    // version gives an empty build text.
    std::string text(version.c_str());
    static constexpr const char kCompiledBy[] = "Compiled by";
    const size_t at = text.find(kCompiledBy);
    // The insert goes right after "Compiled by". The text inserted is a space, a dash, a space,
    // then a literal backslash and n, not a newline. For example, "1.0 Compiled by X" becomes "1.0
    // Compiled by - \nX". Only the first occurrence is changed.
    if (text.size() >= 11 && at != std::string::npos) text.insert(at + sizeof kCompiledBy - 1, " - \\n");
    (void)SetPluginValue_c_str("shell_build_number", text.c_str());
}

KV_END_NAMESPACE
