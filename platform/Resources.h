// platform/Resources.h: the Windows resources of module files: finding, loading and
// listing them, and module files loaded as data files.
//
// A module's resources are a resource tree (type, name, language) as Windows keeps it:
//   - in our own modules (ELF shared objects) a standard ".res" image, the format that
//     `windres -O res` writes, stored in an ELF section named ".rsrc" (the build helper
//     kv_module_resources embeds one);
//   - in PE files (Windows DLLs and executables), the resource directory of the image,
//     read as a data file.
// Module files are outside input: every size and offset is checked against the file,
// and a file whose resource data do not hold together is refused (193), never read past.
//
// Names and types are either integers (MAKEINTRESOURCE: a pointer value up to 0xFFFF)
// or texts (UTF-8 here, since every code page is UTF-8); a text "#123" stands for the
// integer 123. Texts match without regard to ASCII letter case, as FindResourceA's do.
// Enumeration gives text names first, in ascending order, then integers in ascending
// order, as a PE resource directory holds them. Of several languages of one resource
// the neutral language (0) is used, else US English (0x409), else the lowest number.
//
// Errors:  functions that fail set the thread's last error (platform/Errors.h): 1812 the
//          module has no resources, 1813 no resources of that type, 1814 no resource of
//          that name, 126 the module is neither loaded nor a data file, 193 a file that
//          is no module or whose resource data are malformed, 2/3 a file not there,
//          15106 an enumeration stopped by its callback.
// Threads: [any thread]. The tables of data files and of loaded modules' resources are
//          guarded by an internal mutex; resource handles and data stay valid while the
//          module is loaded (resources of loaded modules stay valid until the process ends).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Modules.h"

namespace kvplat {

/// ResourceHandle: a resource found in a module (an HRSRC). Null = none.
struct ResourceTag;
using ResourceHandle = const ResourceTag*;

/// IsIntResource: true when the pointer value is an integer name (up to 0xFFFF).
inline bool IsIntResource(const char* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }
/// MakeIntResource: the pointer value standing for an integer name.
inline const char* MakeIntResource(uint16_t id) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(id)); }

/// LoadDataFileModule: LoadLibraryEx with LOAD_LIBRARY_AS_DATAFILE on Windows path text
/// (UTF-8, through the drive map): the file is read, not run. The handle has its lowest
/// bit set, as a data-file handle has on Windows; free it with FreeDataFileModule. Every
/// call makes a new handle. Null on failure: 126 for a missing file, 193 for a file that
/// is neither an ELF nor a PE module or whose resource data are malformed, 5 a folder.
ModuleHandle LoadDataFileModule(const char* windowsPath) noexcept;
/// LoadDataFileModuleAtHostPath: the same for a host path.
ModuleHandle LoadDataFileModuleAtHostPath(const char* hostPath) noexcept;
/// FreeDataFileModule: frees a handle of LoadDataFileModule; false with 6 for any other.
bool FreeDataFileModule(ModuleHandle handle) noexcept;
/// IsDataFileModule: true for a live handle of LoadDataFileModule.
bool IsDataFileModule(ModuleHandle handle) noexcept;

/// FindResource: the resource of that name and type (FindResourceA). module is a loaded
/// module (LoadLibraryEx, GetModuleHandleFromAddress...) or a data-file handle.
ResourceHandle FindResource(ModuleHandle module, const char* name, const char* type) noexcept;
/// LoadResource and LockResource: the address of the resource's bytes (an HGLOBAL that
/// LockResource turns into the same address). Null with 6 for a null resource.
const void* LoadResource(ModuleHandle module, ResourceHandle resource) noexcept;
inline const void* LockResource(const void* loaded) noexcept { return loaded; }
/// SizeofResource: the resource's size in bytes; 0 with 6 for a null resource.
uint32_t SizeofResource(ModuleHandle module, ResourceHandle resource) noexcept;

/// The callbacks of the enumerations: integer types and names come as MakeIntResource
/// values, texts as zero-terminated UTF-8 valid during the call. Returning false stops.
using EnumResTypeProc = bool (*)(ModuleHandle module, const char* type, intptr_t param);
using EnumResNameProc = bool (*)(ModuleHandle module, const char* type, const char* name, intptr_t param);

/// EnumResourceTypes: calls proc for every type of the module. False on failure (1812
/// for a module without resources) or when proc stopped it (15106).
bool EnumResourceTypes(ModuleHandle module, EnumResTypeProc proc, intptr_t param) noexcept;
/// EnumResourceNames: calls proc for every name of the type. False with 1813 when the
/// module has no resources of that type, 1812 without any resources, 15106 when stopped.
bool EnumResourceNames(ModuleHandle module, const char* type, EnumResNameProc proc, intptr_t param) noexcept;

/// UpdateResource: UpdateResourceA on a handle of BeginUpdateResource. The layer opens
/// no resource updates, so every handle is invalid: false with 6.
bool UpdateResource(void* update, const char* type, const char* name, uint16_t language, const void* data,
                    uint32_t size) noexcept;

/// One resource as ListModuleResources reports it (for tests and tools).
struct ResourceListing {
    std::string type;  // the text, or "#" and the number for an integer type
    std::string name;  // likewise
    uint16_t language;
    std::vector<uint8_t> data;
};
/// ListModuleResources: every resource of a module file (host path), in directory
/// order; 0 or the error number of LoadDataFileModuleAtHostPath.
uint32_t ListModuleResources(const char* hostPath, std::vector<ResourceListing>& out);

}  // namespace kvplat
