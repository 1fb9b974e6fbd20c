// kpapi-host: an example host of the Korvel shell. It uses only the public C header
// KPAPIHostRecords.h and dlopen, as any host application would.
//
//     kpapi-host scan [--folder DIR]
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
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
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
};

/// The preference callback: this host keeps plug-in views in its own windows.
int AnswerPreference(uint64_t, const char* key, uint64_t capacity, char* answer) {
    if (!key || !answer || capacity == 0) return -1;
    const char* value = std::strcmp(key, "is_floating_window_mode") == 0 ? "false" : "";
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

int Scan(const fs::path& folder) {
    const fs::path root = SystemRoot();
    const fs::path bundle = fs::absolute(KPAPI_HOST_SHELL_BUNDLE);
    if (!SetUpSystemRoot(root) || !WriteScanView(root, folder)) return 2;
    Shell shell;
    if (!shell.Load(bundle / "Contents/Win64" / (std::string(kShellName) + ".dll"))) return 2;

    KPAPIComponentInfo description;
    std::memset(&description, 0, sizeof description);
    description.version = 1;
    description.size = sizeof description;
    description.pluginType = 1;
    std::snprintf(description.pluginFilePath, sizeof description.pluginFilePath, "%s", WindowsPath(bundle).c_str());
    description.componentType = KPAPI_HOST_COMPONENT_TYPE;
    KPAPIHostInfo info;
    std::memset(&info, 0, sizeof info);
    info.version = 3;
    info.size = sizeof info;
    info.optionBytes[2] = 1;
    info.optionBytes[3] = 1;
    info.preferenceCallback = AnswerPreference;

    std::printf("Shell: %s\n", description.pluginFilePath);
    std::printf("Scanning %s ...\n", WindowsPath(folder).c_str());
    std::fflush(stdout);
    (void)shell.InitializeDLL();
    auto start = std::chrono::steady_clock::now();
    (void)shell.Initialize(shell.dl, &description, &info);
    std::printf("Initialised and scanned in %.1f ms\n", Milliseconds(std::chrono::steady_clock::now() - start));
    start = std::chrono::steady_clock::now();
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

void Usage() { std::fprintf(stderr, "usage: kpapi-host scan [--folder DIR]\n"); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "scan") != 0) {
        Usage();
        return 2;
    }
    fs::path folder = KPAPI_HOST_EXAMPLES_DIR;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc) {
            folder = argv[++i];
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
    return Scan(fs::absolute(folder).lexically_normal());
}
