// foundation/FM/KCStFile.h: open files: the functions on open-file references, the owning
// classes KCStFile, KCStFileRead, KCStFileWrite and KCStFileCreate, whole-file helpers and
// temporary files.
#pragma once
#include <string>
#include <string_view>

#include "foundation/FM/KCStPath.h"
#include "foundation/FM/KECreateFlags.h"
#include "foundation/FM/PathRef.h"
#include "foundation/KCFixedString.h"
#include "foundation/KUValidatable.h"
#include "foundation/Utils/KCStMemObj.h"

KV_BEGIN_NAMESPACE

/// KTOpenFileType: the open-file reference, the system's file handle carried as an opaque
/// pointer. The invalid reference is the all-ones value (FM::GetInvalidOpenFileRef()); null
/// is a valid-looking reference that the system does not know.
struct KTOpenFileType;

namespace FM {

/// The access asked for. Write permission puts the cursor at the end after opening.
enum KEPermitions : int {
    eReadPermition = 0,
    eWritePermition = 1,
    eReadWritePermition = 2,
};

/// Cursor origins.
enum KEPositionMode : int {
    eFromStart = 0,
    eFromCurrent = 1,
    eFromEnd = 2,
};

// ---- Functions on open-file references -------------------------------------------------
// All return 0 or a negative code and never throw. Sharing with other openers: CreateAFile
// lets others read when the access includes reading (0, 2) and shares nothing for write-only
// access; OpenFile lets others read only a read-only open. A conflicting opener gets -2014.
// Threads: a reference is used by one thread at a time; no internal lock.
// Owner: whoever receives a reference from OpenFile or CreateAFile closes it with CloseFile.

/// CreateAFile: file = invalid first; null path -4003; the lexical parent folder is made
/// with its missing ancestors (FM::CreateFolder; its code is returned; the root of a drive
/// that is there needs nothing made); then the file is opened with the disposition and
/// access (errors through ConvertErrorWIN: -1 for flags 1 on an existing file, for a
/// folder, for an unknown disposition; -2014 sharing). Permission 1 puts the cursor at the end. mode (POSIX
/// permission bits) is accepted and not used.
int CreateAFile(KTPathType* path, KECreateFlags flags, KEPermitions permission, KTOpenFileType*& file,
                unsigned short mode);
/// OpenFile: opens an existing file (missing: -1002; folder: -1); no folder is made.
int OpenFile(KTPathType* path, KEPermitions permission, KTOpenFileType*& file);
/// CloseFile: -1026 for the invalid reference; else closes it, file = invalid, 0.
int CloseFile(KTOpenFileType*& file);
/// ReadFromFile: -1026 for the invalid reference; reads up to size bytes at the cursor
/// into buffer; read = the bytes read (fewer only at the end of the file), 0.
int ReadFromFile(KTOpenFileType* file, const void* buffer, unsigned long long size, unsigned long long& read);
/// WriteToFile: -1026 for the invalid reference; writes size bytes at the cursor.
int WriteToFile(KTOpenFileType* file, const void* buffer, unsigned long long size,
                unsigned long long& written);
/// GetFileCursor: the position, truncated to its low 32 bits as a signed value.
int GetFileCursor(KTOpenFileType* file, long& cursor);
/// SetFileCursor: -1017 for a mode other than 0, 1, 2 (checked first) and for a distance
/// that does not fit 32 bits; -1026 for the invalid reference; moves the cursor.
int SetFileCursor(KTOpenFileType* file, long distance, KEPositionMode mode);
/// SetFileSize: ends the file at size bytes (grows or truncates); the cursor stays there.
int SetFileSize(KTOpenFileType* file, unsigned long long size);
/// FlushFileBuffers: asks the system to write the file's buffers; the reference is not
/// checked first (an invalid one gives the system's error, -2013).
int FlushFileBuffers(KTOpenFileType* file);
/// GetFileSizeFromOpenFileRef: -1026 for the invalid reference; size untouched on failure.
int GetFileSizeFromOpenFileRef(KTOpenFileType* file, unsigned long long& size);
KTOpenFileType* GetInvalidOpenFileRef();
bool IsValidOpenFileRef(KTOpenFileType* file);
/// IsWritable: whether the existing object opens with write permission (opened and closed).
bool IsWritable(KTPathType* path);
/// ReadTheWholeFile: the whole file, read from the beginning, into data. -4001 for an
/// empty file (or a size query that failed); -1011 when fewer bytes than the size came back
/// (the file shrank), data then holding the bytes read.
int ReadTheWholeFile(KTOpenFileType* file, Utils::KCStMemObj& data);

/// CreateTempFile: a new empty file with a unique name ("TD" and a hexadecimal number,
/// ".tmp") in folder, which is made when missing, opened for reading and writing. Both
/// outputs are null first and stay so on failure; on success the caller owns both.
int CreateTempFile(KTPathType* folder, KTOpenFileType*& file, KTPathType*& path);
/// CreateTempFile: the same in the user's temporary folder.
int CreateTempFile(KTOpenFileType*& file, KTPathType*& path);

/// KCStFile: an open file owned by an object; the common base of the three file classes.
/// Errors:  the error code holds the result of the last operation (const members store it
///          too). A failed open leaves the object invalid with the open's code; its path text
///          is still set. Members never check IsValid() first: on a closed object they report
///          -1026.
/// Threads: one thread at a time, no internal lock.
/// Owner:   the object closes its file in its destructor; there is no explicit close.
class KCStFile : public KUValidatable {
public:
    ~KCStFile() override;
    KCStFile(const KCStFile&) = delete;
    KCStFile& operator=(const KCStFile&) = delete;

    /// GetFileRef: the reference itself; the object keeps owning it.
    KTOpenFileType* GetFileRef() const { return mFile; }
    /// GetPathText: the text of the path the object was made from.
    const KCFixedString<1023>& GetPathText() const { return mPathText; }
    /// GetFileSize: the size, 0 on failure.
    unsigned long long GetFileSize() const;
    /// GetCursor: the cursor, 0 on failure.
    long GetCursor() const;
    void SetCursor(long distance, KEPositionMode mode) const;
    int FlushBuffers() const;

protected:
    KCStFile();
    KCStFile(const KCStPath& path, KEPermitions permission);

    bool IsValidSelf() const override;

    int base_Read(const void* buffer, unsigned long long size, unsigned long long& read) const;
    int base_Write(const void* buffer, unsigned long long size, unsigned long long& written) const;
    int base_WriteFromString(const std::string& text) const;
    int base_WriteFromString(const KCFixedStringBase& text) const;
    /// A null text writes nothing and returns the current code unchanged.
    int base_WriteFromString(const char* text) const;
    int base_WriteFromString(std::string_view text) const;
    int base_WriteFromKCStMemObj(const Utils::KCStMemObj& data) const;
    /// base_ReadToKCStMemObj: data resized to the file's size and filled from the cursor;
    /// a tail that the read did not reach (the cursor was not at the beginning) is zeroed.
    int base_ReadToKCStMemObj(Utils::KCStMemObj& data) const;
    /// base_ReadToStdString: appends size zero bytes to text and reads into them from the
    /// cursor; read = the bytes that came back. Growth failure: -4009, text unchanged.
    int base_ReadToStdString(std::string& text, unsigned long long& read) const;
    int base_SetFileSize(unsigned long long size) const;

    KTOpenFileType* mFile;
    KCFixedString<1023> mPathText;
};

/// KCStFileRead: an existing file opened for reading (others may read it too).
class KCStFileRead : public KCStFile {
public:
    explicit KCStFileRead(const KCStPath& path);
    int Read(const void* buffer, unsigned long long size, unsigned long long& read) const;
    /// ReadToStdString: appends the file's size in zero bytes to text (not cleared first)
    /// and reads into them from the cursor; bytes the read does not reach stay zero.
    int ReadToStdString(std::string& text) const;
    int ReadToKCStMemObj(Utils::KCStMemObj& data) const;
};

/// KCStFileWrite: an existing file opened for writing, the cursor at its end (it appends).
class KCStFileWrite : public KCStFile {
public:
    explicit KCStFileWrite(const KCStPath& path);
    int Write(const void* buffer, unsigned long long size, unsigned long long& written) const;
    int WriteFromString(const std::string& text) const;
    int WriteFromString(const KCFixedStringBase& text) const;
    int WriteFromString(const char* text) const;
#if KV_BUILD == 15
    int WriteFromString(std::string_view text) const;
#endif
    int WriteFromKCStMemObj(const Utils::KCStMemObj& data) const;
    int SetFileSize(unsigned long long size) const;
};

/// KCStFileCreate: a file opened or created with KECreateFlags and KEPermitions (parent
/// folders made); all members of KCStFileRead and KCStFileWrite.
class KCStFileCreate : public KCStFile {
public:
    KCStFileCreate(const KCStPath& path, KECreateFlags flags, KEPermitions permission, unsigned short mode);
    int Read(const void* buffer, unsigned long long size, unsigned long long& read) const;
    int ReadToStdString(std::string& text) const;
    int ReadToKCStMemObj(Utils::KCStMemObj& data) const;
    int Write(const void* buffer, unsigned long long size, unsigned long long& written) const;
    int Write(const void* buffer, unsigned long long size, unsigned long long& written);
    int WriteFromString(const std::string& text) const;
    int WriteFromString(const KCFixedStringBase& text) const;
    int WriteFromString(const char* text) const;
#if KV_BUILD == 15
    int WriteFromString(std::string_view text) const;
#endif
    int WriteFromKCStMemObj(const Utils::KCStMemObj& data) const;
    int SetFileSize(unsigned long long size) const;
};

// ---- Whole-file helpers: each opens, works and closes within the call ------------------

/// ReadFileToKCStMemObj: data = the whole file. An open failure is returned with data
/// untouched; a short read (the file shrank) gives -1011 with data holding what was read.
int ReadFileToKCStMemObj(const KCStPath& path, Utils::KCStMemObj& data);
/// WriteFileFromKCStMemObj: the file made (parents too) or truncated, then the bytes.
int WriteFileFromKCStMemObj(const KCStPath& path, const Utils::KCStMemObj& data);
#if KV_BUILD == 15
/// ReadFileToStdString: appends the whole file to text; a short read gives -1011 and
/// text then holds its old contents followed by the bytes read.
int ReadFileToStdString(const KCStPath& path, std::string& text);
/// WriteStringToFile: the file made or truncated, then the text.
int WriteStringToFile(const KCStPath& path, std::string_view text);
/// AppendStringToFile: the text appended to the file, which is made when missing.
int AppendStringToFile(const KCStPath& path, std::string_view text);
/// WriteBufferToFile: the file made or truncated, then size bytes from data.
int WriteBufferToFile(const KCStPath& path, const char* data, unsigned long long size);
/// WriteStringToDesktopFile: the text written to (or appended to) the file name in the
/// folder below the user's desktop; the folder is made first. -1017 (nothing made) when
/// the folder or the name would lead out of the desktop or the folder (such as "..").
int WriteStringToDesktopFile(std::string_view folder, std::string_view name, std::string_view text, bool append);
#endif

}  // namespace FM
KV_END_NAMESPACE
