// platform/VersionInfo.h: the version resources (VS_VERSIONINFO) of module files, read
// through the module-resource code of platform/Resources.h.
//
// A version block is the RT_VERSION resource (type 16, name 1) of a module file, as
// GetFileVersionInfo copies it: a tree of nodes {wLength, wValueLength, wType, key
// (UTF-16, zero-terminated), value, children}, every part aligned to 32 bits from the
// start of the block. The block is outside input: every length and offset is checked
// against the block and a node that does not fit is never read past.
//
// Errors:  failures set the thread's last error (platform/Errors.h): 1813 no version
//          resource or no value at that path, 193 no module or malformed resource data,
//          126 a missing file, 122 a buffer too small, 87 a bad argument.
// Threads: [any thread]; nothing is kept between calls.
#pragma once
#include <cstdint>
#include <string>

namespace kvplat {

/// GetFileVersionInfoSize: the size of the file's version block (Windows path text,
/// UTF-8); 0 when there is none or the file cannot be read. handle is set to 0.
uint32_t GetFileVersionInfoSize(const char* windowsPath, uint32_t* handle) noexcept;

/// GetFileVersionInfo: copies the version block (at most size bytes) into data. False on
/// failure (122 when size is below the block's size).
bool GetFileVersionInfo(const char* windowsPath, uint32_t handle, uint32_t size, void* data) noexcept;

/// QueryVersionString: VerQueryValue for a string value: subBlock is a path such as
/// "\StringFileInfo\040904B0\FileVersion" (keys compared without regard to ASCII case);
/// out = the value in UTF-8, up to its first zero (empty when the value is empty). False
/// with 1813 when there is no such string, 193 when the block is malformed on the way.
/// blockSize is the size of the buffer holding the block.
bool QueryVersionString(const void* block, uint32_t blockSize, const char* subBlock, std::string& out) noexcept;

}  // namespace kvplat
