// KSCLib/LSCmn/Cmn_FileUtils.h: file opening with sharing-violation retries, existence
// tests and the system's text for a Win32 error. Paths are Windows paths (ANSI: UTF-8).
#pragma once
#include <cstdint>

#include "KSCLib/LSCmn/Cmn_BasicString.h"
#include "platform/Files.h"

/// CreateFileWithRetries: opens; while that fails with a sharing violation (32), sleeps
/// 10, 20, 30, 40 and 50 ms before the next attempts (6 attempts). Any other error, or
/// the sixth failure, gives the invalid handle with the last error set. [any thread]
kvplat::FileHandle CreateFileWithRetries(const char* inName, uint32_t inAccess, uint32_t inShare,
                                         uint32_t inDisposition, uint32_t inAttributes = 0);

/// Cmn_FileHandle: owns one open file; closes it on destruction.
class Cmn_FileHandle {
public:
    Cmn_FileHandle() = default;
    ~Cmn_FileHandle() { Close(); }
    Cmn_FileHandle(const Cmn_FileHandle&) = delete;
    Cmn_FileHandle& operator=(const Cmn_FileHandle&) = delete;
    /// Closes the held handle when valid and stores the new one; true when valid.
    bool Open(const char* inName, uint32_t inAccess, uint32_t inShare, uint32_t inDisposition,
              uint32_t inAttributes = 0);
    void Close();
    bool IsValid() const { return mHandle != kvplat::InvalidFileHandle(); }
    kvplat::FileHandle Get() const { return mHandle; }

private:
    kvplat::FileHandle mHandle = kvplat::InvalidFileHandle();
};

/// FileExists: the path names a file or a folder.
bool FileExists(const char* inPath);
/// FileExistsNotFolder: the path names something that is not a folder.
bool FileExistsNotFolder(const char* inPath);
/// IsFolder: the path names a folder.
bool IsFolder(const char* inPath);

/// Win32ErrorText: the system's message for the error, trailing blanks and line ends
/// removed; empty when the system has none.
Cmn_String Win32ErrorText(uint32_t inError);
/// LastErrorText: Win32ErrorText of the thread's last error.
Cmn_String LastErrorText();
