// foundation/Utils/KUSystemUtils.h: questions about the running process, its windows,
// the screens, the system version and memory; UTF-8 and UTF-16 conversion; text to the
// clipboard.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/KCFixedString.h"
#include "foundation/KURect.h"
#include "foundation/KVBuild.h"
#include "foundation/FM/KCStPath.h"
#include "platform/Windows.h"

KV_BEGIN_NAMESPACE
namespace Utils {

/// KTWindowRef: a window of the system's window manager; null is none.
using KTWindowRef = kvplat::WindowHandle;

// Errors:  as each function says; nothing throws.
// Threads: [any thread]; nothing is kept between calls.

/// FindMainWindow: the first top-level window, from the top of the z-order down, that
/// belongs to the process, has no owner and is visible; null when there is none.
KTWindowRef FindMainWindow(unsigned long processId);

/// GetAllScreensRectsInPixels: APPENDS every monitor's rectangle {top, left, bottom,
/// right}, each coordinate cut to 16 bits; the vector is not cleared.
void GetAllScreensRectsInPixels(std::vector<KURect<short>>& rects);

/// GetScreenRectInPixels: the primary screen: {0, 0, its height, its width}.
void GetScreenRectInPixels(KURect<short>& rect);

/// GetCurrentProcessID: this process's id.
int GetCurrentProcessID();

/// GetCurrentProcessPath: the executable's whole path; path is unchanged when the path
/// cannot be had or does not fit (it is never cut).
void GetCurrentProcessPath(KCFixedString<2047>& path);

/// DefaultSystemBeep: the system's warning sound.
void DefaultSystemBeep();

/// IsVista: the system's major version is 6; false when the version cannot be had.
bool IsVista();
/// IsVistaOrAbove: the major version is above 5; false when it cannot be had.
bool IsVistaOrAbove();
bool IsMac();
bool IsIOS();

/// GetVersionString: text = the file's "FileVersion" string of the US-English Unicode
/// block (\StringFileInfo\040904B0), cut at text's capacity; unless fileVersionOnly, a
/// space and its "PrivateBuild" string (at most 255 characters) follow. A bundle path
/// stands for the bundle's main executable. Returns 0; -4003 for a file without version
/// resources (or no module file at all); the converted system error when a value is
/// missing or empty: for a missing private build, text then holds the file version.
int GetVersionString(const FM::KCStPath& file, KCFixedStringBase& text, bool fileVersionOnly);

/// UTF8ToUTF16: out = text in UTF-16 (char16_t: UTF-16 code units here, where wchar_t has
/// 32 bits). -1 for a null or empty text or ill-formed UTF-8, out then unchanged; else 0.
int UTF8ToUTF16(const char* text, std::u16string& out);
/// UTF16ToUTF8: out = text in UTF-8; unpaired surrogates become U+FFFD, as the system's
/// conversion substitutes them. -1 for a null or empty text, out then unchanged; else 0.
int UTF16ToUTF8(const char16_t* text, std::string& out);

/// CopyStringToClipboard: puts text on the clipboard as CF_TEXT. A null or empty text,
/// or a clipboard that cannot be opened or emptied, leaves the clipboard alone. Returns 0.
int CopyStringToClipboard(const char* text);

/// GetNormalizedMemoryUsagePercent: the share in use, 0 to 100: of the page file, or
/// (virtual set) of the virtual address space, where the last 7 % already count as all
/// used. Returns 0; percent is unchanged when the figures cannot be had.
int GetNormalizedMemoryUsagePercent(double& percent, bool virtualSpace);

/// GetPhysicalMemoryRawData: the page-file (commit) total, its available part and
/// total - available, in bytes. Returns 0; the outputs are unchanged when the figures
/// cannot be had.
int GetPhysicalMemoryRawData(uint64_t& total, uint64_t& available, uint64_t& used);
/// GetVirtualMemoryRawData: the same for the virtual address space.
int GetVirtualMemoryRawData(uint64_t& total, uint64_t& available, uint64_t& used);

/// ReportProcessMemory: writes "free memory: physical: X MB; paging file: Y MB; virtual:
/// Z MB;" and a line end (X, Y, Z in MiB as doubles, in the stream's format).
std::ostream& ReportProcessMemory(std::ostream& out);

}  // namespace Utils
KV_END_NAMESPACE
