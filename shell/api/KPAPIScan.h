// shell/api/KPAPIScan.h: initialisation, scanning and the component lists behind the
// library exports. Each returns 0 or a library error code and lets no exception out.
// Threads: ShellInitialize and ShellForceScan take the shell mutex; the component-list
// functions and ShellGetPluginCategories read the globals without it (never during a scan).
#pragma once
#include <cstdint>

#include "KPAPIHostRecords.h"
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

int ShellInitializeMultiScan(void* module, const KPAPIComponentInfo* description, const KPAPIHostInfo* info,
                             int32_t count, const uint32_t* types);
int ShellForceScan(void* module, const KPAPIHostInfo* info, int32_t count, const uint32_t* types);
int ShellGetNumComponents(int32_t* count, const uint32_t* affiliation);
int ShellGetComponentInfo(int32_t index, KPAPIComponentInfo* info, const uint32_t* affiliation);
int ShellGetInfoAboutScannedPlugins(char* text1, uint32_t capacity1, char* text2, uint32_t capacity2, char* text3,
                                    uint32_t capacity3);
int ShellGetPluginCategories(uint32_t subType, KPAPIMemObject* categories);

KV_END_NAMESPACE
