// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KUKeyEventsByCode.h:
// key presses described by W3C KeyboardEvent.code names, posted to a view as the key
// messages of the matching Windows virtual keys.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KCNativeView.h"
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

/// CodeNameTable: the 101 code names and their virtual keys; built once per process on
/// first use (thread-safe) and kept until the module unloads. Names are exact and
/// case-sensitive ("KeyA", not "keya").
const std::map<std::string, int32_t>& CodeNameTable();

/// PostKeyEventByCode: [the view's thread or any thread] posts WM_KEYDOWN (event type
/// exactly "keydown") or WM_KEYUP (any other type) with the code name's virtual key as
/// wParam and lParam 0 to the view's window. An unknown name, a null view or null texts
/// post nothing. The key text is not used.
void PostKeyEventByCode(KCNativeView* view, const char* eventType, const char* codeName, const char* keyText);

}  // namespace PluginViewManager
KV_END_NAMESPACE
