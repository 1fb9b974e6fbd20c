// shell/library/FM/InstallationFolders.cpp: installation folders from the registry.
#include "shell/library/FM/InstallationFolders.h"

#include <algorithm>
#include <cstring>

#include "platform/Registry.h"

KV_BEGIN_NAMESPACE
namespace FM {

namespace {

// Maps an indicator name to the registry value name that is read for it. Two rows may share a
// value name: "VUDevadeModulesFolder" and "VUDevade2ModulesFolder" both read
// "LocationVUDevadeModules".
struct IndicatorRow {
    const char* indicator;
    const char* value;
};

// Searched linearly, and the first exact match wins. The rows depend on the build number, so an
// indicator found in one build is reported as unknown in another.
const IndicatorRow kIndicators[] = {
    {"MainInstallationFolder", "LocationKorvel"},
    {"MainPluginFolder", "Location"},
    {"V9PluginFolder", "LocationV9"},
    {"KPAPIShellsFolder", "LocationKPAPI"},
#if KV_BUILD == 15
    {"BrantorPerformerModulesFolder", "LocationBrantorPerformerModules"},
#else
    {"BrantorModulesFolder", "LocationBrantorModules"},
#endif
    {"BrantorQLModulesFolder", "LocationBrantorQLModules"},
    {"VUDevadeModulesFolder", "LocationVUDevadeModules"},
    {"QLForStagraModulesFolder", "LocationQLforStagraModules"},
    {"ZephKR4ModulesFolder", "LocationZephiraKR4Modules"},
    {"VUDevade2ModulesFolder", "LocationVUDevadeModules"},
    {"V10PluginFolder", "LocationV10"},
    {"V11PluginFolder", "LocationV11"},
    {"V12PluginFolder", "LocationV12"},
    {"V13PluginFolder", "LocationV13"},
#if KV_BUILD == 15
    {"V14PluginFolder", "LocationV14"},
    {"V15PluginFolder", "LocationV15"},
    {"VintrelModulesFolder", "LocationVintrelModules"},
#else
    {"OstrellModulesFolder", "LocationOstrellModules"},
    {"HallvaneModulesFolder", "LocationHallvaneModules"},
#endif
    {"ZephKR4NativeModulesFolder", "LocationZephiraKR4NativeModules"},
};

// The registry views in the order they are tried.
const uint32_t kViews[] = {0, kvplat::kKeyWow64_32Key, kvplat::kKeyWow64_64Key};

// Reads the value in one view: true with text (maybe empty) when the read succeeded and
// the value is a plain string.
bool ReadInView(uint32_t view, const char* valueName, KCFixedString<1023>& text) {
    // The key is opened afresh for each view. View 0 adds no flag to kKeyRead, so that try uses
    // the process's default view.
    kvplat::RegKey* key = nullptr;
    if (kvplat::RegOpenKey(kvplat::RegHive::LocalMachine, "SOFTWARE\\Korvel", kvplat::kKeyRead | view, &key) != 0)
        return false;
    char buffer[260] = {};
    uint32_t type = 0;
    uint32_t size = sizeof buffer;
    const uint32_t e = kvplat::RegQueryValue(key, valueName, &type, buffer, &size);
    // The key is closed before the query's result is checked, so neither return path leaves it
    // open.
    kvplat::RegCloseKey(key);
    if (e != 0 || type != kvplat::kRegSz)
        return false;
    // strnlen is bounded by both the reported size and the buffer, so a value stored without its
    // terminating zero still gives a bounded text. For example, size 10 holding "C:\\Korvel" and
    // its zero gives length 9.
    text.assign(buffer, strnlen(buffer, std::min<size_t>(size, sizeof buffer)));
    return true;
}

}  // namespace

int GetPathFromIndicator(const char* indicator, KCStPath& path) {
    // A null indicator becomes "", which matches no row and so ends as eSomeThingNotInitailzed.
    KCFixedString<63> name(indicator ? indicator : "");
    KCFixedString<63> valueName;
    for (const IndicatorRow& row : kIndicators) {
        if (name.compare(row.indicator) == 0) {
            valueName = row.value;
            break;
        }
    }
    if (valueName.empty())
        return eSomeThingNotInitailzed;

    KCFixedString<1023> text;
    bool read = false;
    // `read` keeps only the last view's outcome. If view 0 gives an empty text and both later
    // views fail, the result is eGenericErr, not the empty value.
    for (uint32_t view : kViews) {
        // Cleared so that a failed read in this view cannot leave text from an earlier view.
        text.clear();
        read = ReadInView(view, valueName.c_str(), text);
        if (read && !text.empty())
            break;
    }
    if (!read)
        return eGenericErr;
    if (text.size() < 4)
        return eMemNullPointer;
    KCStPath found(text.c_str(), true);
    // Whether or not the path is valid, its own code is returned, so a non-zero code always comes
    // with path left as it was.
    const bool valid = found.IsValid();  // first: an invalid reference sets the code
    if (valid)
        path = found;
    return found.GetError();
}

}  // namespace FM
KV_END_NAMESPACE
