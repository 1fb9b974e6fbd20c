// foundation/Utils/KUSystemUtils.cpp: process, window, screen, version and memory
// questions through the platform layer.
#include "foundation/Utils/KUSystemUtils.h"

#include <new>
#include <memory>

#include <algorithm>
#include <cstring>

#include "foundation/FM/Bundle.h"
#include "foundation/KTErrCodes.h"
#include "foundation/KUValidatable.h"
#include "platform/Errors.h"
#include "platform/Modules.h"
#include "platform/Process.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/VersionInfo.h"

KV_BEGIN_NAMESPACE
namespace Utils {

namespace {

// Carries the process id into the enumeration callback and the match back out; found stays null
// when no window qualifies.
struct MainWindowSearch {
    uint32_t processId;
    KTWindowRef found;
};

// Called once per top-level window: returning false stops the enumeration at the first window that
// has the right process id, no owner and is visible, so that window is the result; true moves on
// to the next.
bool FindMainWindowStep(kvplat::WindowHandle window, kvplat::LParam param) {
    auto* search = reinterpret_cast<MainWindowSearch*>(param);
    uint32_t pid = 0;
    kvplat::GetWindowThreadProcessId(window, &pid);
    if (pid == search->processId && !kvplat::GetWindow(window, kvplat::kGwOwner) &&
        kvplat::IsWindowVisible(window)) {
        search->found = window;
        return false;
    }
    return true;
}

// Each rectangle is pushed in top, left, bottom, right order, each coordinate cast to short (a
// value outside -32768..32767 wraps); returning true keeps the enumeration going over every
// monitor.
bool AppendMonitor(kvplat::MonitorHandle, const kvplat::Rect& r, kvplat::LParam param) {
    auto* rects = reinterpret_cast<std::vector<KURect<short>>*>(param);
    rects->emplace_back(static_cast<short>(r.top), static_cast<short>(r.left), static_cast<short>(r.bottom),
                        static_cast<short>(r.right));
    return true;
}

// major is written only when the version query succeeds; on failure it keeps the caller's value
// and false is returned.
bool MajorVersion(uint32_t& major) {
    kvplat::OsVersionInfo info;
    if (!kvplat::GetVersionEx(&info))
        return false;
    major = info.majorVersion;
    return true;
}

}  // namespace

KTWindowRef FindMainWindow(unsigned long processId) {
    MainWindowSearch search{static_cast<uint32_t>(processId), nullptr};
    // An exception from the enumeration yields null, even if a match was already stored in search.
    try {
        kvplat::EnumWindows(&FindMainWindowStep, reinterpret_cast<kvplat::LParam>(&search));
    } catch (...) {
        return nullptr;
    }
    return search.found;
}

void GetAllScreensRectsInPixels(std::vector<KURect<short>>& rects) {
    try {
        kvplat::EnumDisplayMonitors(&AppendMonitor, reinterpret_cast<kvplat::LParam>(&rects));
    } catch (...) {
        // out of memory: the monitors appended so far stay
    }
}

// Set takes top, left, bottom, right, so the screen height (Cy) goes before the width (Cx).
void GetScreenRectInPixels(KURect<short>& rect) {
    rect.Set(0, 0, static_cast<short>(kvplat::GetSystemMetrics(kvplat::kSmCyScreen)),
             static_cast<short>(kvplat::GetSystemMetrics(kvplat::kSmCxScreen)));
}

int GetCurrentProcessID() { return static_cast<int>(kvplat::GetCurrentProcessId()); }

void GetCurrentProcessPath(KCFixedString<2047>& path) {
    // The whole path or nothing: a cut path would name another file.
    std::string text;
    // A path longer than the fixed string's capacity is dropped rather than assigned, so path
    // keeps its previous contents.
    if (kvplat::GetWholeModuleFileName(nullptr, text) && text.size() <= path.capacity())
        path = text.c_str();
}

void DefaultSystemBeep() { kvplat::MessageBeep(kvplat::kMbIconWarning); }

bool IsVista() {
    uint32_t major = 0;
    return MajorVersion(major) && major == 6;
}

// True for major 6 and every later major version, unlike IsVista, which accepts only 6.
bool IsVistaOrAbove() {
    uint32_t major = 0;
    return MajorVersion(major) && major > 5;
}

bool IsMac() { return false; }
bool IsIOS() { return false; }

int UTF8ToUTF16(const char* text, std::u16string& out) {
    if (!text || !*text)
        return -1;
    // The last-error value is restored after a failed conversion, so a caller's pending error is
    // not replaced by the conversion's.
    const uint32_t saved = kvplat::GetLastError();
    std::u16string wide;
    // The conversion writes into a local string that is swapped into out only on success, which is
    // what keeps out unchanged on failure.
    const bool ok = kvplat::Utf8ToUtf16(text, wide, kvplat::InvalidInput::Refuse);
    if (!ok) {
        kvplat::SetLastError(saved);
        return -1;
    }
    out.swap(wide);
    return 0;
}

int UTF16ToUTF8(const char16_t* text, std::string& out) {
    if (!text || !*text)
        return -1;
    std::string narrow;
    kvplat::Utf16ToUtf8(std::u16string_view(text), narrow);  // substitutes unpaired surrogates
    out.swap(narrow);
    return 0;
}

int CopyStringToClipboard(const char* text) {
    if (!text || !*text)
        return 0;
    // Every path returns 0; the data is set only after the clipboard was emptied, and the
    // clipboard is closed whenever it was opened.
    if (!kvplat::OpenClipboard(nullptr))
        return 0;
    if (kvplat::EmptyClipboard())
        kvplat::SetClipboardData(kvplat::kCfText, text, std::strlen(text) + 1);
    kvplat::CloseClipboard();
    return 0;
}

int GetNormalizedMemoryUsagePercent(double& percent, bool virtualSpace) {
    kvplat::MemoryStatus s;
    if (!kvplat::GlobalMemoryStatusEx(&s))
        return 0;
    const double total = static_cast<double>(virtualSpace ? s.totalVirtual : s.totalPageFile);
    const double avail = static_cast<double>(virtualSpace ? s.availVirtual : s.availPageFile);
    if (total <= 0)
        return 0;
    // a is the available share, capped at 100; for the page file the result is simply its
    // complement, e.g. 25 % available gives 75.
    const double a = std::min(100.0, avail * 100.0 / total);
    if (!virtualSpace) {
        percent = 100.0 - a;
        return 0;
    }
    // Below 7 % the floor is a truncated, so a = 3.6 gives floor 3, normalised (3.6 - 3) / 97 x
    // 100 = 0.62 and percent 99.38; a = 50 gives (50 - 7) / 93 x 100 = 46.24 and percent 53.76.
    const double floor = a < 7.0 ? static_cast<double>(static_cast<long long>(a)) : 7.0;
    const double normalised = (a - floor) / (100.0 - floor) * 100.0;
    percent = 100.0 - normalised;
    return 0;
}

int GetPhysicalMemoryRawData(uint64_t& total, uint64_t& available, uint64_t& used) {
    kvplat::MemoryStatus s;
    if (kvplat::GlobalMemoryStatusEx(&s)) {
        total = s.totalPageFile;
        available = s.availPageFile;
        // All three outputs come from one snapshot, so used matches total and available.
        used = total - available;
    }
    return 0;
}

int GetVirtualMemoryRawData(uint64_t& total, uint64_t& available, uint64_t& used) {
    kvplat::MemoryStatus s;
    if (kvplat::GlobalMemoryStatusEx(&s)) {
        total = s.totalVirtual;
        available = s.availVirtual;
        used = total - available;
    }
    return 0;
}

std::ostream& ReportProcessMemory(std::ostream& out) {
    kvplat::MemoryStatus s;
    kvplat::GlobalMemoryStatusEx(&s);  // zeros when the figures cannot be had
    // Dividing by 1048576 (1024 x 1024) gives mebibytes.
    out << "free memory: physical: " << static_cast<double>(s.availPhys) / 1048576.0 << " MB; "
        << "paging file: " << static_cast<double>(s.availPageFile) / 1048576.0 << " MB; "
        << "virtual: " << static_cast<double>(s.availVirtual) / 1048576.0 << " MB;" << std::endl;
    return out;
}

int GetVersionString(const FM::KCStPath& file, KCFixedStringBase& text, bool fileVersionOnly) {
    try {
        FM::KCStPath module(file);
        if (FM::IsBundlePath(file)) {
            // A bundle path is swapped for its main executable; an error from that lookup is
            // returned as it stands.
            const int error = FM::GetPathToBundleMainExecutable(file, module);
            if (error != 0)
                return error;
        }
        const KCFixedString<1023> native = module.GetNativePathString();
        uint32_t handle = 0;
        const uint32_t size = kvplat::GetFileVersionInfoSize(native.c_str(), &handle);
        // A size of 0 means the file has no version resource or could not be read.
        if (size == 0)
            return eMemNullPointer;
        // The nothrow allocation turns an out-of-memory condition into eMemNewFailed instead of an
        // exception.
        std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
        if (!block)
            return eMemNewFailed;
        if (!kvplat::GetFileVersionInfo(native.c_str(), handle, size, block.get()))
            return ConvertLastErrorWIN();
        // An empty value counts as missing; its error is "not found", never success.
        auto query = [&](const char* name, std::string& value) {
            std::string path = "\\StringFileInfo\\040904B0\\";
            path += name;
            if (!kvplat::QueryVersionString(block.get(), size, path.c_str(), value))
                return false;
            if (value.empty()) {
                kvplat::SetLastError(1813);
                return false;
            }
            return true;
        };
        std::string version;
        if (!query("FileVersion", version))
            return ConvertLastErrorWIN();
        // text is assigned before the private build is queried, so a failing build query still
        // leaves the file version in text.
        text = std::string_view(version);
        if (!fileVersionOnly) {
            std::string build;
            if (!query("PrivateBuild", build))
                return ConvertLastErrorWIN();
            if (build.size() > 255)
                build.resize(255);
            text.append(" ");
            text.append(build.c_str());
        }
        return 0;
    } catch (...) {
        return eMemNewFailed;
    }
}

}  // namespace Utils
KV_END_NAMESPACE
