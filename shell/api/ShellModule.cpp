// shell/api/ShellModule.cpp: the entry points of the shell module Tandrel-KPAPI_2: its
// attach at load (the module handle, from an address inside the module) and the exported
// library functions of the KPAPI. No exception leaves an export.
#include <cstdint>
#include <exception>
#include <new>

#include "KPAPIHostRecords.h"
#include "foundation/KTErrCodes.h"
#include "platform/Modules.h"
#include "shell/api/KCShellGlobals.h"
#include "shell/api/KPAPIRecordConversions.h"
#include "shell/api/KPAPIScan.h"
#include "shell/graphics/ImageResConverters.h"

#define KPAPI_EXPORT extern "C" __attribute__((visibility("default")))

using namespace kvKorvel;

namespace {

// On process attach the module handle goes into the globals; nothing else happens here.
__attribute__((constructor)) void ShellModuleAttach() {
    ShellGlobals().module = kvplat::GetModuleHandleFromAddress(reinterpret_cast<const void*>(&ShellModuleAttach));
}

// The shell's picture converters ('PNGT', 'webp' textures, 'PNGI', 'webP' images, 'PNGN',
// 'WEBP' native images) are made when the module loads, so resource holders find them
// from the first call on. Each lives in a function-local static: the order of load-time
// objects across units does not matter.
struct PictureConverters {
    PictureConverters() { kvOGL::Draw::RegisterImageResConverters(); }
};
const PictureConverters gPictureConverters;

template <typename F>
int Guarded(F&& f) noexcept {
    try {
        return f();
    } catch (int code) {
        return code;
    } catch (const std::bad_alloc&) {
        return eMemOutOfMemory;
    } catch (...) {
        return eGenericErr;
    }
}

}  // namespace

KPAPI_EXPORT int KP_KPAPI_1_InitializeDLL(void) {
    return Guarded([] { return InitializeShellLibrary(); });
}

KPAPI_EXPORT int KP_KPAPI_1_TerminateDLL(void) {
    return Guarded([] { return TerminateShellLibrary(); });
}

KPAPI_EXPORT int KP_KPAPI_1_InitializeMultiScan(void* module, const KPAPIComponentInfo* hostDescription,
                                                const KPAPIHostInfo* hostInfo, int32_t count,
                                                const uint32_t* extraTypes) {
    return Guarded([&] { return ShellInitializeMultiScan(module, hostDescription, hostInfo, count, extraTypes); });
}

KPAPI_EXPORT int KP_KPAPI_1_Initialize(void* module, const KPAPIComponentInfo* hostDescription,
                                       const KPAPIHostInfo* hostInfo) {
    return Guarded([&] { return ShellInitializeMultiScan(module, hostDescription, hostInfo, 0, nullptr); });
}

KPAPI_EXPORT int KP_KPAPI_1_ForceScan(void* module, const KPAPIHostInfo* hostInfo, int32_t count,
                                      const uint32_t* extraTypes) {
    return Guarded([&] { return ShellForceScan(module, hostInfo, count, extraTypes); });
}

KPAPI_EXPORT int KP_KPAPI_1_GetInfoAboutScannedPlugins(char* text1, uint32_t capacity1, char* text2,
                                                       uint32_t capacity2, char* text3, uint32_t capacity3) {
    return Guarded([&] { return ShellGetInfoAboutScannedPlugins(text1, capacity1, text2, capacity2, text3, capacity3); });
}

KPAPI_EXPORT int KP_KPAPI_1_GetNumComponents(int32_t* count) {
    return Guarded([&] { return ShellGetNumComponents(count, nullptr); });
}

KPAPI_EXPORT int KP_KPAPI_1_GetNumComponentsByAffiliation(int32_t* count, uint32_t affiliation) {
    return Guarded([&] { return ShellGetNumComponents(count, &affiliation); });
}

KPAPI_EXPORT int KP_KPAPI_1_GetComponentInfo(int32_t index, KPAPIComponentInfo* info) {
    return Guarded([&] { return ShellGetComponentInfo(index, info, nullptr); });
}

KPAPI_EXPORT int KP_KPAPI_1_GetComponentInfoByAffiliation(int32_t index, KPAPIComponentInfo* info,
                                                          uint32_t affiliation) {
    return Guarded([&] { return ShellGetComponentInfo(index, info, &affiliation); });
}

KPAPI_EXPORT int KP_KPAPI_1_GetPluginCategories(uint32_t subType, KPAPIMemObject* categories) {
    return Guarded([&] { return ShellGetPluginCategories(subType, categories); });
}

KPAPI_EXPORT int KP_KPAPI_1_FreeMemObject(KPAPIMemObject* obj) {
    return Guarded([&] {
        if (!obj) return static_cast<int>(eMemNullPointer);
        FreeHostMemObject(*obj);
        return 0;
    });
}
