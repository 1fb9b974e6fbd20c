// platform/Modules.h: loading modules (DLLs) and finding their functions by name.
//
// A module is an ELF shared object that keeps its Windows file name (Foo.dll). Modules
// are loaded with dlopen(RTLD_NOW | RTLD_LOCAL); every module of ours is linked with
// hidden visibility, a version script and -Bsymbolic, so each keeps its own copy of the
// foundation library, as a Windows DLL does. The layer counts loads per module the way
// the Windows loader does: LoadLibrary adds one, FreeLibrary takes one away, and the
// module is unloaded when its count reaches zero. Modules that came with the process
// (the executable and the libraries it was linked against) are pinned.
//
// Names follow the Windows loader's rules: a file name without an extension gets ".dll",
// a file name ending in "." is taken without extension (the "." is dropped). A name
// without a folder is searched among the loaded modules, then in the DLL directory, then
// in the executable's folder.
//
// Threads: every function may be called on any thread. One recursive loader lock is held
// while a module loads or unloads (its initialisers and finalisers run under it, as under
// the Windows loader lock) and while the layer looks modules up.
//
// Every function that fails sets the thread's last error (platform/Errors.h): 126 the
// module or one of its dependencies is missing, 193 the file is no module, 127 a
// function or a symbol the module needs is missing, 5 the path is a folder.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kvplat {

/// ModuleHandle: a loaded module (an HMODULE). Equal handles name the same module, however
/// it was reached (by path, by name, by an address inside it). Null = none.
struct ModuleTag;
using ModuleHandle = ModuleTag*;

/// A function found in a module.
using ModuleProc = void (*)();

/// ApplyModuleNameRules: the file name the Windows loader looks for when given text: a
/// last element without "." gains ".dll"; a last element ending in "." loses that one ".".
/// Both "\" and "/" separate elements. [any thread]
std::string ApplyModuleNameRules(std::string_view text);

/// LoadModuleAtHostPath: loads the module at a host path (or, when the text names no
/// folder, searches as described above), after applying the name rules. Adds one to the
/// module's load count. Null on failure, with the last error set. [any thread]
ModuleHandle LoadModuleAtHostPath(const char* hostPath) noexcept;

/// The flags of LoadLibraryEx. A full path is loaded as it stands; the flag only says
/// so (dependencies are found by the system's dynamic linker either way).
enum : uint32_t { kLoadWithAlteredSearchPath = 0x00000008 };

/// LoadLibraryEx: loads the module named by Windows path text (UTF-8), through the drive
/// map (platform/Drives.h), after applying the name rules; a name without any folder is
/// searched as LoadModuleAtHostPath says. Adds one to the module's load count. Null on
/// failure, with the last error set (also the drive map's errors: 3, 123, 161).
/// [any thread]
ModuleHandle LoadLibraryEx(const char* windowsPath, uint32_t flags) noexcept;

/// FreeLibrary: takes one from the module's load count and unloads it at zero. Pinned
/// modules stay. False with 126 when handle is no loaded module. [any thread]
bool FreeLibrary(ModuleHandle handle) noexcept;

/// GetProcAddress: the exported function of that name; null with 127 when there is none,
/// 126 when handle is no loaded module. [any thread]
ModuleProc GetProcAddress(ModuleHandle handle, const char* name) noexcept;

/// GetModuleHandleFromAddress: the module that holds address, without changing its load
/// count (GetModuleHandleEx with FROM_ADDRESS and UNCHANGED_REFCOUNT). Null with 126 when
/// no module holds it. [any thread]
ModuleHandle GetModuleHandleFromAddress(const void* address) noexcept;

/// GetModuleHandleFromLoaderHandle: the module whose handle the system's dynamic linker
/// gave out (what dlopen returned to a program that loaded the module itself), found by
/// looking the value up among the loaded objects, never by following it. A handle of this
/// layer names its own module. Null with 126 when no loaded module has that handle.
/// [any thread]
ModuleHandle GetModuleHandleFromLoaderHandle(const void* handle) noexcept;

/// GetExecutableModule: the handle of the process's executable (GetModuleHandleA(NULL)).
/// [any thread]
ModuleHandle GetExecutableModule() noexcept;

/// GetModuleBaseAddress: the address at which the module is mapped (what an HMODULE
/// holds on Windows); null with 126 when handle is no loaded module. [any thread]
const void* GetModuleBaseAddress(ModuleHandle handle) noexcept;

/// GetModuleHostPath: the host path of a loaded module; null names the executable. Empty
/// with 126 when handle is no loaded module. [any thread]
std::string GetModuleHostPath(ModuleHandle handle);

/// GetModuleFileName: the Windows path (UTF-8) of a loaded module, null naming the
/// executable, as GetModuleFileNameA: at most size - 1 characters and a zero; returns the
/// length written, or size with 122 when the text was cut, or 0 with 126 when handle is
/// no loaded module. [any thread]
uint32_t GetModuleFileName(ModuleHandle handle, char* buffer, uint32_t size) noexcept;

/// GetWholeModuleFileName: the whole Windows path (UTF-8) of a loaded module, null naming
/// the executable: GetModuleFileName with a buffer that grows until the path fits (up to
/// the 32767 characters of a Windows long path). False with the last error (126 no loaded
/// module, 122 longer than a long path, 8 out of memory) and out empty when it cannot.
/// [any thread]
bool GetWholeModuleFileName(ModuleHandle handle, std::string& out) noexcept;

/// GetModuleLoadCount: how often the module was loaded and not freed; 0xFFFF for pinned
/// modules (as the Windows loader reports modules that came with the process); -1 when
/// handle is no loaded module. [any thread]
int GetModuleLoadCount(ModuleHandle handle) noexcept;

/// SetDllDirectoryAtHostPath: the folder searched for modules named without a folder,
/// before the executable's folder; null or empty restores the default order. The setting
/// is process-wide. Dependencies of an ELF module are found by the system's dynamic
/// linker, which this setting does not reach. [any thread]
void SetDllDirectoryAtHostPath(const char* hostPath) noexcept;

/// SetDllDirectory: SetDllDirectoryAtHostPath of a Windows path (UTF-8) through the drive
/// map; null or empty restores the default order. False with the drive map's error when
/// the text names no host path. [any thread]
bool SetDllDirectory(const char* windowsPath) noexcept;

/// GetDllDirectoryHostPath: the folder set by SetDllDirectoryAtHostPath, empty when none.
std::string GetDllDirectoryHostPath();

/// The error-mode flags of SetErrorMode.
enum : uint32_t { kSemFailCriticalErrors = 0x0001, kSemNoOpenFileErrorBox = 0x8000 };

/// SetErrorMode: replaces the process's error mode and returns the previous one. Modules
/// never show dialogs here, so the mode is only kept. [any thread]
uint32_t SetErrorMode(uint32_t mode) noexcept;

}  // namespace kvplat
