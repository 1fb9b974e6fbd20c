// KSCLib/LSCmn/Cmn_FileUtils.cpp: file services of the support library.
#include "KSCLib/LSCmn/Cmn_FileUtils.h"

#include <string>

#include "platform/ErrorText.h"
#include "platform/Errors.h"
#include "platform/FileInfo.h"
#include "platform/Text.h"
#include "platform/Threads.h"

// A null name becomes an empty path. Only a sharing violation is retried: up to six attempts in
// all, sleeping 10, 20, 30, 40 and 50 ms between them.
kvplat::FileHandle CreateFileWithRetries(const char* inName, uint32_t inAccess, uint32_t inShare,
                                         uint32_t inDisposition, uint32_t inAttributes) {
    const std::u16string path = kvplat::ToUtf16(inName ? inName : "");
    for (uint32_t attempt = 0;; ++attempt) {
        kvplat::FileHandle h = kvplat::CreateFile(path, inAccess, inShare, inDisposition);
        if (h != kvplat::InvalidFileHandle())
            return h;
        // Any other error, or the sixth failure, returns the invalid handle and leaves that
        // attempt's last error in place.
        if (kvplat::GetLastError() != kvplat::kErrSharingViolation || attempt == 5)
            return h;
        kvplat::Sleep(10 * (attempt + 1));
    }
}

bool Cmn_FileHandle::Open(const char* inName, uint32_t inAccess, uint32_t inShare, uint32_t inDisposition,
                          uint32_t inAttributes) {
    // Any previous handle is closed first, so a failed Open leaves the object invalid.
    Close();
    mHandle = CreateFileWithRetries(inName, inAccess, inShare, inDisposition, inAttributes);
    return IsValid();
}

void Cmn_FileHandle::Close() {
    if (IsValid())
        kvplat::CloseHandle(mHandle);
    // The handle is reset even when it was already invalid, so calling Close twice does nothing
    // the second time.
    mHandle = kvplat::InvalidFileHandle();
}

namespace {
bool Query(const char* inPath, kvplat::FileInformation& info) {
    // A null or empty path is false without asking the platform. Otherwise, a zero result from
    // GetFileInformation means the path exists.
    if (!inPath || !*inPath)
        return false;
    return kvplat::GetFileInformation(kvplat::ToUtf16(inPath), info) == 0;
}
}  // namespace

bool FileExists(const char* inPath) {
    kvplat::FileInformation info;
    return Query(inPath, info);
}

bool FileExistsNotFolder(const char* inPath) {
    kvplat::FileInformation info;
    return Query(inPath, info) && !info.isFolder;
}

bool IsFolder(const char* inPath) {
    kvplat::FileInformation info;
    return Query(inPath, info) && info.isFolder;
}

Cmn_String Win32ErrorText(uint32_t inError) {
    std::string text;
    kvplat::FormatSystemMessage(inError, text);
    // The text is cut to 1023 characters, then trailing spaces, CR and LF are removed: "Access is
    // denied. \r\n" becomes "Access is denied.".
    if (text.size() > 1023)
        text.resize(1023);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return Cmn_String(text.c_str());
}

// Reads the calling thread's current last error, so call it before anything that may change it.
Cmn_String LastErrorText() { return Win32ErrorText(kvplat::GetLastError()); }
