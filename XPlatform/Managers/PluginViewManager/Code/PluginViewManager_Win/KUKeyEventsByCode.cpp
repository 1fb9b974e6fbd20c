// XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KUKeyEventsByCode.cpp:
// the W3C code-name table and the posting of key messages by name.
#include "XPlatform/Managers/PluginViewManager/Code/PluginViewManager_Win/KUKeyEventsByCode.h"

#include <cstring>

#include "platform/Input.h"
#include "platform/Windows.h"

KV_BEGIN_NAMESPACE
namespace PluginViewManager {

namespace {

// Builds the map from code names to Windows virtual keys; letters and top-row digits take their
// ASCII values, e.g. "KeyC" is 65 + 2 = 67 and "Digit7" is 48 + 7 = 55.
std::map<std::string, int32_t> BuildTable() {
    std::map<std::string, int32_t> t;
    for (int i = 0; i < 26; ++i)
        t[std::string("Key") + static_cast<char>('A' + i)] = 65 + i;
    for (int i = 0; i < 10; ++i) {
        t[std::string("Digit") + static_cast<char>('0' + i)] = 48 + i;
        // Keypad digits start at 96, so "Numpad3" is 99.
        t[std::string("Numpad") + static_cast<char>('0' + i)] = 96 + i;
    }
    for (int i = 1; i <= 12; ++i)
        t["F" + std::to_string(i)] = 111 + i;
    static const struct {
        const char* name;
        int32_t vk;
    } kNamed[] = {
        {"Enter", 13},          {"Escape", 27},          {"Backspace", 8},        {"Tab", 9},
        {"Space", 32},          {"Minus", 189},          {"Equal", 187},          {"BracketLeft", 219},
        {"BracketRight", 221},  {"Backslash", 220},      {"Semicolon", 186},      {"Quote", 222},
        {"Comma", 188},         {"Period", 190},         {"Slash", 191},          {"CapsLock", 20},
        {"PrintScreen", 44},    {"ScrollLock", 145},     {"Pause", 19},           {"Insert", 45},
        {"Home", 36},           {"PageUp", 33},          {"Delete", 46},          {"End", 35},
        {"PageDown", 34},       {"ArrowRight", 39},      {"ArrowLeft", 37},       {"ArrowDown", 40},
        {"ArrowUp", 38},        {"NumLock", 144},        {"NumpadMultiply", 106}, {"NumpadAdd", 107},
        {"NumpadSubtract", 109}, {"NumpadDecimal", 110}, {"NumpadDivide", 111},   {"ShiftLeft", 160},
        {"ShiftRight", 161},    {"ControlLeft", 162},    {"ControlRight", 163},   {"AltLeft", 164},
        {"AltRight", 165},      {"MetaLeft", 91},        {"MetaRight", 92},
    };
    // The named keys go in after the generated ones; no name repeats, giving 26 + 20 + 12 + 43 =
    // 101 entries.
    for (const auto& n : kNamed)
        t[n.name] = n.vk;
    return t;
}

}  // namespace

const std::map<std::string, int32_t>& CodeNameTable() {
    // A function-local static, so the table is built on the first call only and shared by later
    // calls.
    static const std::map<std::string, int32_t> table = BuildTable();
    return table;
}

void PostKeyEventByCode(KCNativeView* view, const char* eventType, const char* codeName, const char* keyText) {
    (void)keyText;
    if (view == nullptr || eventType == nullptr || codeName == nullptr)
        return;
    const auto& table = CodeNameTable();
    auto it = table.find(codeName);
    if (it == table.end())
        return;
    // Only the exact text "keydown" gives a key-down message; "KeyDown", "keypress" or any other
    // text posts a key-up.
    uint32_t message = std::strcmp(eventType, "keydown") == 0 ? kvplat::kWmKeyDown : kvplat::kWmKeyUp;
    // Posted, not sent, so the call returns before the view's window handles the key; lParam 0
    // carries no repeat count or scan code.
    kvplat::PostMessage(view->window, message, static_cast<kvplat::WParam>(it->second), 0);
}

}  // namespace PluginViewManager
KV_END_NAMESPACE
