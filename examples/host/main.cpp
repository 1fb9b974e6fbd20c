// kpapi-host: an example host of the Korvel shell. It uses only the public C header
// KPAPIHostRecords.h and dlopen, as any host application would.
//
//     kpapi-host scan [--folder DIR]
//     kpapi-host run COMPONENT [--folder DIR] [--snapshot FILE]
//
// run creates an instance of a scanned component (its name or its bundle's name) and
// drives it through a round of calls, printing each call and its result. With --snapshot
// the shell runs in floating-window mode: the instance's "Primary" view is shown in the
// shell's own window (headless without a display) and its pixels are saved as a PNG.
//
// scans DIR (by default the folder of the example bundles) for plug-ins of the examples'
// component type and
// prints what the shell found. On its first run it sets up the shell's system root: the
// folder named by KORVEL_SYSTEM_ROOT, else $XDG_DATA_HOME/korvel, else
// ~/.local/share/korvel, with the maker's dictionary modules in its modules folder.
//
// Every path handed to the shell is a Windows path of the shell's platform layer: the
// host path /x/y is "Z:\x\y".
#include <dlfcn.h>
#include <png.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "ExampleComponentType.h"
#include "KPAPIHostRecords.h"

#ifndef KPAPI_HOST_SHELL_BUNDLE
#error "KPAPI_HOST_SHELL_BUNDLE names the shell bundle (Tandrel-KPAPI_2.bundle)"
#endif
#ifndef KPAPI_HOST_MODULES_DIR
#error "KPAPI_HOST_MODULES_DIR names the folder of the dictionary modules"
#endif
#ifndef KPAPI_HOST_EXAMPLES_DIR
#define KPAPI_HOST_EXAMPLES_DIR ""
#endif
// The component type the plug-ins of this host declare (the example bundles' 'KVex'); the
// shell scans for it.
#define KPAPI_HOST_COMPONENT_TYPE KV_EXAMPLE_COMPONENT_TYPE

namespace fs = std::filesystem;

namespace {

const char* const kShellName = "Tandrel-KPAPI_2";

// ---- the shell's system root ------------------------------------------------------------

fs::path HomeFolder() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string UserName() {
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
    if (const char* u = std::getenv("USER"); u && *u) return u;
    return "user";
}

/// The system root, as the shell finds it.
fs::path SystemRoot() {
    if (const char* r = std::getenv("KORVEL_SYSTEM_ROOT"); r && *r) return fs::absolute(r);
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "korvel";
    return HomeFolder() / ".local/share/korvel";
}

fs::path ModulesFolder(const fs::path& root) { return root / "drive_c/ProgramData/Korvel Audio/Modules"; }

fs::path PreferencesFolder(const fs::path& root) {
    return root / "drive_c/Users" / UserName() / "AppData/Roaming/Korvel Audio/Preferences";
}

/// First run: the dictionary modules go into the root's modules folder.
bool SetUpSystemRoot(const fs::path& root) {
    const fs::path modules = ModulesFolder(root);
    std::error_code ec;
    if (fs::exists(modules / "InnerProcessDictionary_x64.dll", ec)) return true;
    std::printf("Setting up the shell's system root %s\n", root.c_str());
    fs::create_directories(modules, ec);
    fs::copy(KPAPI_HOST_MODULES_DIR, modules, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "kpapi-host: cannot copy the dictionary modules into %s: %s\n", modules.c_str(),
                     ec.message().c_str());
        return false;
    }
    return true;
}

/// The Windows path of a host path: drive Z: is the host's root.
std::string WindowsPath(const fs::path& hostPath) {
    std::string text = "Z:";
    for (char c : fs::absolute(hostPath).lexically_normal().string()) text += c == '/' ? '\\' : c;
    while (text.size() > 3 && text.back() == '\\') text.pop_back();
    return text;
}

/// The host path of a Windows path on drive Z: (empty for other drives).
fs::path HostPath(const char* windowsPath) {
    if (std::strncmp(windowsPath, "Z:\\", 3) != 0 && std::strncmp(windowsPath, "z:\\", 3) != 0) return {};
    std::string text(windowsPath + 2);
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

/// The user's shell-specific ScanView file: the one folder to scan.
bool WriteScanView(const fs::path& root, const fs::path& folder) {
    const fs::path prefs = PreferencesFolder(root);
    std::error_code ec;
    fs::create_directories(prefs, ec);
    std::string quoted = "'";
    for (char c : WindowsPath(folder)) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    quoted += "'";
    std::ofstream out(prefs / (std::string(kShellName) + ".bundle_ScanView.txt"), std::ios::trunc);
    out << "folders:\n  - " << quoted << "\n";
    return bool(out.flush());
}

// ---- the shell's exports ------------------------------------------------------------------

struct Shell {
    void* dl = nullptr;
    decltype(&KP_KPAPI_1_InitializeDLL) InitializeDLL = nullptr;
    decltype(&KP_KPAPI_1_TerminateDLL) TerminateDLL = nullptr;
    decltype(&KP_KPAPI_1_Initialize) Initialize = nullptr;
    decltype(&KP_KPAPI_1_ForceScan) ForceScan = nullptr;
    decltype(&KP_KPAPI_1_GetInfoAboutScannedPlugins) GetInfoAboutScannedPlugins = nullptr;
    decltype(&KP_KPAPI_1_GetNumComponents) GetNumComponents = nullptr;
    decltype(&KP_KPAPI_1_GetComponentInfo) GetComponentInfo = nullptr;
#define KPAPI_HOST_EXPORT(Name) decltype(&KP_KPAPI_1_##Name) Name = nullptr;
    KPAPI_HOST_EXPORT(CreateInstance)
    KPAPI_HOST_EXPORT(DeleteInstance)
    KPAPI_HOST_EXPORT(InitAlgToHardware)
    KPAPI_HOST_EXPORT(InitInstanceData)
    KPAPI_HOST_EXPORT(InitComplete)
    KPAPI_HOST_EXPORT(ChangeSampleRate)
    KPAPI_HOST_EXPORT(GetNumChunks)
    KPAPI_HOST_EXPORT(GetChunk)
    KPAPI_HOST_EXPORT(SetChunk)
    KPAPI_HOST_EXPORT(SetControllerValueFromText)
    KPAPI_HOST_EXPORT(GetControlState)
    KPAPI_HOST_EXPORT(TranslateController)
    KPAPI_HOST_EXPORT(ProcessMidi)
    KPAPI_HOST_EXPORT(TransportChange)
    KPAPI_HOST_EXPORT(DoIdle)
    KPAPI_HOST_EXPORT(GetViewRect)
    KPAPI_HOST_EXPORT(GetDrawInstructions)
    KPAPI_HOST_EXPORT(FreeMemObject)
    KPAPI_HOST_EXPORT(InitGUI)
    KPAPI_HOST_EXPORT(ActivateWindow)
    KPAPI_HOST_EXPORT(DeactivateWindow)
#undef KPAPI_HOST_EXPORT

    template <typename F>
    bool Find(F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(dl, name));
        if (!f) std::fprintf(stderr, "kpapi-host: the shell does not export %s\n", name);
        return f != nullptr;
    }
    bool Load(const fs::path& module) {
        dl = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!dl) {
            std::fprintf(stderr, "kpapi-host: cannot load the shell: %s\n", dlerror());
            return false;
        }
        return Find(InitializeDLL, "KP_KPAPI_1_InitializeDLL") && Find(TerminateDLL, "KP_KPAPI_1_TerminateDLL") &&
               Find(Initialize, "KP_KPAPI_1_Initialize") && Find(ForceScan, "KP_KPAPI_1_ForceScan") &&
               Find(GetInfoAboutScannedPlugins, "KP_KPAPI_1_GetInfoAboutScannedPlugins") &&
               Find(GetNumComponents, "KP_KPAPI_1_GetNumComponents") &&
               Find(GetComponentInfo, "KP_KPAPI_1_GetComponentInfo");
    }
    bool LoadInstanceExports() {
        return Find(CreateInstance, "KP_KPAPI_1_CreateInstance") && Find(DeleteInstance, "KP_KPAPI_1_DeleteInstance") &&
               Find(InitAlgToHardware, "KP_KPAPI_1_InitAlgToHardware") &&
               Find(InitInstanceData, "KP_KPAPI_1_InitInstanceData") && Find(InitComplete, "KP_KPAPI_1_InitComplete") &&
               Find(ChangeSampleRate, "KP_KPAPI_1_ChangeSampleRate") && Find(GetNumChunks, "KP_KPAPI_1_GetNumChunks") &&
               Find(GetChunk, "KP_KPAPI_1_GetChunk") && Find(SetChunk, "KP_KPAPI_1_SetChunk") &&
               Find(SetControllerValueFromText, "KP_KPAPI_1_SetControllerValueFromText") &&
               Find(GetControlState, "KP_KPAPI_1_GetControlState") &&
               Find(TranslateController, "KP_KPAPI_1_TranslateController") &&
               Find(ProcessMidi, "KP_KPAPI_1_ProcessMidi") && Find(TransportChange, "KP_KPAPI_1_TransportChange") &&
               Find(DoIdle, "KP_KPAPI_1_DoIdle") && Find(GetViewRect, "KP_KPAPI_1_GetViewRect") &&
               Find(GetDrawInstructions, "KP_KPAPI_1_GetDrawInstructions") &&
               Find(FreeMemObject, "KP_KPAPI_1_FreeMemObject") && Find(InitGUI, "KP_KPAPI_1_InitGUI") &&
               Find(ActivateWindow, "KP_KPAPI_1_ActivateWindow") &&
               Find(DeactivateWindow, "KP_KPAPI_1_DeactivateWindow");
    }
};

/// Whether the shell shows plug-in views in windows of its own (floating-window mode):
/// only for a snapshot; otherwise this host keeps plug-in views in its own windows.
bool gFloatingWindows = false;

/// The preference callback.
int AnswerPreference(uint64_t, const char* key, uint64_t capacity, char* answer) {
    if (!key || !answer || capacity == 0) return -1;
    const char* value = std::strcmp(key, "is_floating_window_mode") == 0 ? (gFloatingWindows ? "true" : "false") : "";
    std::snprintf(answer, static_cast<size_t>(capacity), "%s", value);
    return 0;
}

std::string CodeText(uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>(code >> shift);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

std::string Text(const char* field, size_t capacity) { return std::string(field, strnlen(field, capacity)); }

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

/// The bundle folders in folder and one level down.
std::vector<fs::path> BundleFolders(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory()) continue;
        if (it->path().extension() == ".bundle") {
            out.push_back(it->path());
            continue;
        }
        std::error_code sub;
        for (fs::directory_iterator in(it->path(), sub), e2; !sub && in != e2; in.increment(sub))
            if (in->is_directory() && in->path().extension() == ".bundle") out.push_back(in->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

/// The shell loaded, started and initialised for folder (its first scan).
bool StartShell(Shell& shell, const fs::path& folder, KPAPIHostInfo& info, bool quiet) {
    const fs::path root = SystemRoot();
    const fs::path bundle = fs::absolute(KPAPI_HOST_SHELL_BUNDLE);
    if (!SetUpSystemRoot(root) || !WriteScanView(root, folder)) return false;
    if (!shell.Load(bundle / "Contents/Win64" / (std::string(kShellName) + ".dll"))) return false;

    KPAPIComponentInfo description;
    std::memset(&description, 0, sizeof description);
    description.version = 1;
    description.size = sizeof description;
    description.pluginType = 1;
    std::snprintf(description.pluginFilePath, sizeof description.pluginFilePath, "%s", WindowsPath(bundle).c_str());
    description.componentType = KPAPI_HOST_COMPONENT_TYPE;
    std::memset(&info, 0, sizeof info);
    info.version = 3;
    info.size = sizeof info;
    info.optionBytes[2] = 1;
    info.optionBytes[3] = 1;
    info.preferenceCallback = AnswerPreference;

    if (!quiet) {
        std::printf("Shell: %s\n", description.pluginFilePath);
        std::printf("Scanning %s ...\n", WindowsPath(folder).c_str());
        std::fflush(stdout);
    }
    (void)shell.InitializeDLL();
    const auto start = std::chrono::steady_clock::now();
    (void)shell.Initialize(shell.dl, &description, &info);
    if (!quiet)
        std::printf("Initialised and scanned in %.1f ms\n", Milliseconds(std::chrono::steady_clock::now() - start));
    return true;
}

int Scan(const fs::path& folder) {
    Shell shell;
    KPAPIHostInfo info;
    if (!StartShell(shell, folder, info, false)) return 2;
    auto start = std::chrono::steady_clock::now();
    const int result = shell.ForceScan(shell.dl, &info, 0, nullptr);
    std::printf("Scanned again in %.1f ms\n", Milliseconds(std::chrono::steady_clock::now() - start));
    std::printf("Scan result: %d\n", result);

    char shellPath[1024] = "", scanned[1024] = "", version[32] = "";
    (void)shell.GetInfoAboutScannedPlugins(shellPath, sizeof shellPath, scanned, sizeof scanned, version,
                                           sizeof version);
    std::printf("Shell path: %s\nScanned folder: %s\nPlug-in version: %s\n", shellPath, scanned, version);

    int32_t count = 0;
    (void)shell.GetNumComponents(&count);
    std::printf("Components: %d\n", count);
    std::printf("  %-24s  %-16s  %-4s  %-7s  %-11s  %s\n", "name", "vendor", "type", "subtype", "affiliation", "bundle");
    std::set<fs::path> accepted;
    for (int32_t i = 0; i < count; ++i) {
        KPAPIComponentInfo c;
        std::memset(&c, 0, sizeof c);
        if (shell.GetComponentInfo(i, &c) != 0) continue;
        const fs::path host = HostPath(c.pluginFilePath);
        accepted.insert(host.lexically_normal());
        std::printf("  %-24s  %-16s  %-4s  %-7s  %-11s  %s\n", Text(c.shortName, sizeof c.shortName).c_str(),
                    Text(c.vendorName, sizeof c.vendorName).c_str(), CodeText(c.componentType).c_str(),
                    CodeText(c.componentSubType).c_str(), CodeText(c.componentAffiliation).c_str(),
                    host.empty() ? c.pluginFilePath : host.filename().c_str());
    }
    std::vector<fs::path> refused;
    for (const fs::path& b : BundleFolders(folder))
        if (!accepted.count(fs::absolute(b).lexically_normal())) refused.push_back(b);
    std::printf("Not accepted: %zu\n", refused.size());
    for (const fs::path& b : refused) std::printf("  %s\n", fs::relative(b, folder).c_str());

    (void)shell.TerminateDLL();
    // The shell stays loaded until the process ends, as hosts keep it: some of its
    // process-wide objects live as long as the process.
    return result == 0 ? 0 : 1;
}

// ---- run: one instance driven through a round of calls -------------------------------------

/// What the host answers the shell's callback (the plug-in's questions come through it).
struct HostState {
    int calls = 0;
};

int HostCallback(int selector, void* userData, intptr_t a, intptr_t b, intptr_t c) {
    HostState* state = static_cast<HostState*>(userData);
    if (state) ++state->calls;
    switch (selector) {
    case 100:  // the information-record version this host fills
        if (c) *reinterpret_cast<int32_t*>(c) = 11;
        break;
    case 103:  // the event-record version
    case 105:  // the touch-record version
        if (c) *reinterpret_cast<int32_t*>(c) = 2;
        break;
    case 38:   // the plug-in asks the host: this host names itself
        if (c) {
            KPAPICallbackReply* reply = reinterpret_cast<KPAPICallbackReply*>(c);
            std::snprintf(reply->name, sizeof reply->name, "kpapi-host");
        }
        std::printf("    host callback 38 (request \"%s\") -> 0\n",
                    a ? reinterpret_cast<const KPAPICallbackRequest*>(a)->name : "");
        return 0;
    case 86:  // where the view goes: the shell's own window in floating-window mode
        if (c) *reinterpret_cast<uint8_t*>(c) = gFloatingWindows ? 1 : 0;
        break;
    case 52:  // the view's size changed
        if (a) {
            const int16_t* r = reinterpret_cast<const int16_t*>(a);
            std::printf("    host callback 52 (view \"%s\" now %d x %d) -> 0\n", b ? reinterpret_cast<const char*>(b) : "",
                        r[3] - r[1], r[2] - r[0]);
        }
        return 0;
    default:
        break;
    }
    std::printf("    host callback %d -> 0\n", selector);
    return 0;
}

bool Matches(const KPAPIComponentInfo& c, const std::string& name) {
    if (Text(c.shortName, sizeof c.shortName) == name) return true;
    const fs::path host = HostPath(c.pluginFilePath);
    return !host.empty() && (host.stem().string() == name || host.filename().string() == name);
}

int Report(const char* call, int result) {
    std::printf("  %-44s -> %d\n", call, result);
    std::fflush(stdout);
    return result;
}

// ---- --snapshot: the Primary view's pixels as a PNG ----------------------------------------

/// The platform layer's frame reader (a service of the platform layer that the shell
/// loads into this process, not an export of the shell).
using ReadFrameFunction = int (*)(const char* title, uint8_t* rgba, size_t capacity, int32_t* width,
                                  int32_t* height);

/// RGBA rows from the top written as an 8-bit RGBA PNG; false with a message on failure.
bool WritePng(const fs::path& file, const std::vector<uint8_t>& rgba, int32_t width, int32_t height) {
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "kpapi-host: cannot write %s: %s\n", file.c_str(), std::strerror(errno));
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, out);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int32_t y = 0; y < height; ++y)
            png_write_row(png, rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4);
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (std::fclose(out) != 0) ok = false;
    if (!ok) std::fprintf(stderr, "kpapi-host: cannot write the PNG %s\n", file.c_str());
    return ok;
}

/// Shows the instance's Primary view in the shell's window, waits for its first frame
/// (at most two seconds), saves it and takes the view down again. 0 when saved.
int Snapshot(Shell& shell, KPAPIInstance instance, const std::string& title, const fs::path& file) {
    // The platform layer came into the process with the shell: its symbols are found
    // through the shell's handle (the shell is loaded RTLD_LOCAL).
    auto read = reinterpret_cast<ReadFrameFunction>(dlsym(RTLD_DEFAULT, "kvplat_ReadTopLevelWindowFrame"));
    if (!read) read = reinterpret_cast<ReadFrameFunction>(dlsym(shell.dl, "kvplat_ReadTopLevelWindowFrame"));
    if (!read) {
        std::fprintf(stderr, "kpapi-host: the platform layer has no kvplat_ReadTopLevelWindowFrame\n");
        return 1;
    }
    (void)Report("InitGUI", shell.InitGUI(instance));
    KPAPIWindowRecord window;
    std::memset(&window, 0, sizeof window);
    window.version = 1;
    window.size = sizeof window;
    (void)Report("ActivateWindow (the shell's own window)", shell.ActivateWindow(instance, &window));
    std::vector<uint8_t> rgba;
    int32_t width = 0, height = 0;
    int result = -3;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        (void)shell.DoIdle(instance, 0, 0);  // in floating-window mode this paints the view
        result = read(title.c_str(), nullptr, 0, &width, &height);
        if (result == -4 && width > 0 && height > 0) {
            rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
            result = read(title.c_str(), rgba.data(), rgba.size(), &width, &height);
            if (result == 0) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int status = 1;
    if (result == 0) {
        std::printf("  Primary view in the shell's window \"%s\": %d x %d\n", title.c_str(), width, height);
        if (WritePng(file, rgba, width, height)) {
            std::printf("    saved %s\n", file.c_str());
            status = 0;
        }
    } else {
        std::printf("  Primary view in the shell's window \"%s\": %s\n", title.c_str(),
                    result == -2 ? "no such window" : "nothing drawn (the plug-in gave no view rectangle)");
    }
    (void)Report("DeactivateWindow", shell.DeactivateWindow(instance));
    return status;
}

int Run(const fs::path& folder, const std::string& name, const fs::path& snapshot) {
    Shell shell;
    KPAPIHostInfo info;
    if (!StartShell(shell, folder, info, true) || !shell.LoadInstanceExports()) return 2;
    int32_t count = 0;
    (void)shell.GetNumComponents(&count);
    KPAPIComponentInfo component;
    bool found = false;
    for (int32_t i = 0; i < count && !found; ++i) {
        std::memset(&component, 0, sizeof component);
        found = shell.GetComponentInfo(i, &component) == 0 && Matches(component, name);
    }
    if (!found) {
        std::fprintf(stderr, "kpapi-host: no scanned component is named %s (kpapi-host scan lists them)\n",
                     name.c_str());
        (void)shell.TerminateDLL();
        return 2;
    }
    std::printf("Component %s (%s %s) in %s\n", Text(component.shortName, sizeof component.shortName).c_str(),
                CodeText(component.componentType).c_str(), CodeText(component.componentSubType).c_str(),
                HostPath(component.pluginFilePath).c_str());

    int failures = 0;
    auto check = [&](const char* call, int result) {
        if (Report(call, result) != 0) ++failures;
    };
    KPAPIInstance instance = nullptr;
    if (Report("CreateInstance", shell.CreateInstance(component.componentType, component.componentSubType, 0,
                                                      &instance)) != 0) {
        (void)shell.TerminateDLL();
        return 1;
    }
    HostState state;
    check("InitAlgToHardware", shell.InitAlgToHardware(instance, HostCallback, &state, 0));
    check("InitInstanceData", shell.InitInstanceData(instance));
    check("InitComplete", shell.InitComplete(instance));
    check("ChangeSampleRate 48000", shell.ChangeSampleRate(instance, 48000));

    // The chunk saved, the parameter changed, the chunk restored and the state read back.
    const uint32_t chunkType = 0x4B56646Du;  // 'KVdm'
    int32_t chunks = 0;
    check("GetNumChunks", shell.GetNumChunks(instance, &chunks));
    std::printf("    %d chunk(s)\n", chunks);
    KPAPIMemObject saved = {nullptr, 0};
    check("GetChunk 'KVdm'", shell.GetChunk(instance, chunkType, &saved, 0));
    std::printf("    %llu bytes\n", static_cast<unsigned long long>(saved.size));

    uint8_t accepted = 0;
    check("SetControllerValueFromText 0 \"-6 dB\"", shell.SetControllerValueFromText(instance, 0, "-6 dB", &accepted));
    double gain = 0;
    check("GetControlState 0", shell.GetControlState(instance, 0, &gain));
    char text[64] = "";
    check("TranslateController 0", shell.TranslateController(instance, 0, gain, text, 63));
    std::printf("    Gain is %s (state %.4f, text %s)\n", text, gain, accepted ? "accepted" : "refused");

    check("SetChunk 'KVdm' (the saved one)", shell.SetChunk(instance, chunkType, &saved));
    (void)shell.FreeMemObject(&saved);
    check("GetControlState 0", shell.GetControlState(instance, 0, &gain));
    check("TranslateController 0", shell.TranslateController(instance, 0, gain, text, 63));
    std::printf("    Gain is %s again\n", text);

    KPAPIMidiEvent midi;
    std::memset(&midi, 0, sizeof midi);
    midi.message[0] = 0x90;
    midi.message[1] = 60;
    midi.message[2] = 100;
    check("ProcessMidi note on 60", shell.ProcessMidi(instance, &midi, 0, 0));
    check("TransportChange playing", shell.TransportChange(instance, 1, 0, 0, 0));

    uint64_t rect = 0;
    const int viewRect = Report("GetViewRect", shell.GetViewRect(instance, &rect, 0, 0));
    if (viewRect == 0) {
        const int16_t top = int16_t(rect), left = int16_t(rect >> 16), bottom = int16_t(rect >> 32),
                      right = int16_t(rect >> 48);
        std::printf("    view %d x %d\n", right - left, bottom - top);
    }
    // The first idle reports a new view size (-3520 after callback 52), the next fetches
    // the draw instructions.
    Report("DoIdle", shell.DoIdle(instance, 0, 0));
    Report("DoIdle", shell.DoIdle(instance, 0, 0));
    KPAPIMemObject draw = {nullptr, 0};
    const int drawn = Report("GetDrawInstructions", shell.GetDrawInstructions(instance, &draw, 0, 0));
    if (drawn == 0) std::printf("    %llu bytes of draw instructions\n", static_cast<unsigned long long>(draw.size));
    (void)shell.FreeMemObject(&draw);

    if (!snapshot.empty() && Snapshot(shell, instance, Text(component.shortName, sizeof component.shortName),
                                      snapshot) != 0)
        ++failures;

    check("DeleteInstance", shell.DeleteInstance(instance));
    std::printf("Host callback calls: %d\n", state.calls);
    (void)shell.TerminateDLL();
    return failures == 0 ? 0 : 1;
}

void Usage() {
    std::fprintf(stderr,
                 "usage: kpapi-host scan [--folder DIR]\n"
                 "       kpapi-host run COMPONENT [--folder DIR] [--snapshot FILE]\n");
}

}  // namespace

int main(int argc, char** argv) {
    const bool scan = argc >= 2 && std::strcmp(argv[1], "scan") == 0;
    const bool run = argc >= 3 && std::strcmp(argv[1], "run") == 0;
    if (!scan && !run) {
        Usage();
        return 2;
    }
    fs::path folder = KPAPI_HOST_EXAMPLES_DIR;
    fs::path snapshot;
    for (int i = run ? 3 : 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc) {
            folder = argv[++i];
        } else if (run && std::strcmp(argv[i], "--snapshot") == 0 && i + 1 < argc && *argv[i + 1]) {
            snapshot = fs::absolute(argv[++i]);
            gFloatingWindows = true;
        } else {
            Usage();
            return 2;
        }
    }
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) {
        std::fprintf(stderr, "kpapi-host: no folder to scan: %s\n", folder.empty() ? "(none given)" : folder.c_str());
        return 2;
    }
    folder = fs::absolute(folder).lexically_normal();
    return scan ? Scan(folder) : Run(folder, argv[2], snapshot);
}
