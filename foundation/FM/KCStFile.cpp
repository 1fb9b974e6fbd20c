// foundation/FM/KCStFile.cpp: open files, the file classes, whole-file helpers and
// temporary files over the platform's file handles.
#include "foundation/FM/KCStFile.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "foundation/FM/FileOperations.h"
#include "foundation/FM/detail/PathAccess.h"
#include "platform/Errors.h"
#include "platform/Files.h"

KV_BEGIN_NAMESPACE
namespace FM {

namespace {

// An open-file reference is the platform handle reinterpreted, so nothing is allocated. The
// invalid reference is exactly the platform's invalid handle.
kvplat::FileHandle Handle(KTOpenFileType* file) { return reinterpret_cast<kvplat::FileHandle>(file); }
KTOpenFileType* Ref(kvplat::FileHandle handle) { return reinterpret_cast<KTOpenFileType*>(handle); }

uint32_t Disposition(KECreateFlags flags) {
    switch (flags) {
    case eOpenOrCreate: return kvplat::kOpenAlways;
    case eCreateNew: return kvplat::kCreateNew;
    case eCreateAlways: return kvplat::kCreateAlways;
    default: return 0;  // no disposition: the system refuses the request
    }
}

// Read-write asks for both access bits. Any other permission value asks for no access at all.
uint32_t Access(KEPermitions permission) {
    switch (permission) {
    case eReadPermition: return kvplat::kGenericRead;
    case eWritePermition: return kvplat::kGenericWrite;
    case eReadWritePermition: return kvplat::kGenericRead | kvplat::kGenericWrite;
    default: return 0;
    }
}

// Opens the file at path with the platform's CreateFile; permission 1 puts the cursor at
// the end.
[[nodiscard]] int OpenHandle(KTPathType* path, uint32_t disposition, KEPermitions permission, uint32_t share,
               KTOpenFileType*& file) {
    // On failure the last platform error is converted and file is left as the caller set it, which
    // is the invalid reference in every caller here.
    kvplat::FileHandle h = kvplat::CreateFile(detail::WinText(path), Access(permission), share, disposition);
    if (h == kvplat::InvalidFileHandle()) return ConvertLastErrorWIN();
    file = Ref(h);
    // A write-only handle starts at the end so that eOpenOrCreate appends. After eCreateAlways the
    // file is empty, so the end is offset 0. A failure of this seek is ignored.
    if (permission == eWritePermition) (void)SetFileCursor(file, 0, eFromEnd);
    return eNoErr;
}

}  // namespace

// ---- Functions on open-file references --------------------------------------------------

KTOpenFileType* GetInvalidOpenFileRef() { return Ref(kvplat::InvalidFileHandle()); }

bool IsValidOpenFileRef(KTOpenFileType* file) { return file != GetInvalidOpenFileRef(); }

int CreateAFile(KTPathType* path, KECreateFlags flags, KEPermitions permission, KTOpenFileType*& file,
                unsigned short /*mode*/) {
    // Setting file to invalid first means every early return leaves a reference that
    // IsValidOpenFileRef rejects and CloseFile refuses.
    file = GetInvalidOpenFileRef();
    if (!path) return eMemNullPointer;
    // The parent comes from the path's text, not from the disk. CreateFolder then makes any
    // missing folders, so for a/b/c.txt the folders a and a/b exist before the file is opened.
    KTPathType* parent = detail::NewLexicalParent(path);
    if (!parent) return eMemOutOfMemory;
    // A file directly in a drive root needs no folder made.
    int result = detail::IsExistingDriveRoot(parent) ? eNoErr : CreateFolder(parent);
    // The parent is disposed before the result is tested, so it is freed on both the success and
    // the failure path.
    DisposePathRef(parent);
    if (result != eNoErr) return result;
    // Others may read while the access includes reading; write-only access shares nothing.
    uint32_t share = (permission == eReadPermition || permission == eReadWritePermition) ? kvplat::kShareRead
                                                                                        : kvplat::kShareNone;
    // With eReadPermition or eReadWritePermition others may still read the file. With
    // eWritePermition nothing is shared.
    return OpenHandle(path, Disposition(flags), permission, share, file);
}

int OpenFile(KTPathType* path, KEPermitions permission, KTOpenFileType*& file) {
    file = GetInvalidOpenFileRef();
    if (!path) return eMemNullPointer;
    // Only an existing file is opened, and no folders are made. Unlike CreateAFile, read-write
    // access shares nothing here.
    uint32_t share = permission == eReadPermition ? kvplat::kShareRead : kvplat::kShareNone;
    return OpenHandle(path, kvplat::kOpenExisting, permission, share, file);
}

int CloseFile(KTOpenFileType*& file) {
    // Closing an invalid reference is refused, so a second close returns eFMIllegalOpenFileRef.
    // The platform's close result is ignored and the reference is reset, so the KCStFile
    // destructor never closes it again.
    if (!IsValidOpenFileRef(file)) return eFMIllegalOpenFileRef;
    (void)kvplat::CloseHandle(Handle(file));
    file = GetInvalidOpenFileRef();
    return eNoErr;
}

int ReadFromFile(KTOpenFileType* file, const void* buffer, unsigned long long size, unsigned long long& read) {
    if (!IsValidOpenFileRef(file)) return eFMIllegalOpenFileRef;
    uint64_t n = 0;
    // The buffer is declared const yet receives the data, hence the cast. read changes only on
    // success, and at the end of the file it can be smaller than size.
    if (!kvplat::ReadFile(Handle(file), const_cast<void*>(buffer), size, n)) return ConvertLastErrorWIN();
    read = n;
    return eNoErr;
}

int WriteToFile(KTOpenFileType* file, const void* buffer, unsigned long long size, unsigned long long& written) {
    if (!IsValidOpenFileRef(file)) return eFMIllegalOpenFileRef;
    uint64_t n = 0;
    if (!kvplat::WriteFile(Handle(file), buffer, size, n)) return ConvertLastErrorWIN();
    written = n;
    return eNoErr;
}

int GetFileCursor(KTOpenFileType* file, long& cursor) {
    if (!IsValidOpenFileRef(file)) return eFMIllegalOpenFileRef;
    int64_t position = 0;
    // Moving by 0 from the current position reports where the cursor is without moving it.
    // Position 4294967312 (4 GiB + 16) reads back as 16, and 3221225472 reads back as -1073741824.
    if (!kvplat::SetFilePointer(Handle(file), 0, kvplat::kFileCurrent, position)) return ConvertLastErrorWIN();
    // The cursor is a 32-bit quantity at this interface: positions read back truncated.
    cursor = static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(position)));
    return eNoErr;
}

int SetFileCursor(KTOpenFileType* file, long distance, KEPositionMode mode) {
    // The mode is checked before the reference, so a bad mode gives eFMWrongParameters even for an
    // invalid file. Its value is passed straight through as the platform's move method.
    if (mode != eFromStart && mode != eFromCurrent && mode != eFromEnd) return eFMWrongParameters;
    if (!IsValidOpenFileRef(file)) return eFMIllegalOpenFileRef;
    // Distances are 32-bit at this interface; a wider one is refused, not cut.
    if (distance < std::numeric_limits<int32_t>::min() || distance > std::numeric_limits<int32_t>::max())
        return eFMWrongParameters;
    int64_t position = 0;
    if (!kvplat::SetFilePointer(Handle(file), distance, static_cast<uint32_t>(mode), position))
        return ConvertLastErrorWIN();
    return eNoErr;
}

int SetFileSize(KTOpenFileType* file, unsigned long long size) {
    if (!IsValidOpenFileRef(file)) return eFMIllegalOpenFileRef;
    // The platform cursor is signed 64-bit, so a larger size is refused. The size is set by moving
    // the cursor to size and marking the end there, which leaves the cursor at the new end.
    if (size > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max())) return eFMWrongParameters;
    int64_t position = 0;
    if (!kvplat::SetFilePointer(Handle(file), static_cast<int64_t>(size), kvplat::kFileBegin, position) ||
        !kvplat::SetEndOfFile(Handle(file)))
        return ConvertLastErrorWIN();
    return eNoErr;
}

int FlushFileBuffers(KTOpenFileType* file) {
    if (!kvplat::FlushFileBuffers(Handle(file))) return ConvertLastErrorWIN();
    return eNoErr;
}

int GetFileSizeFromOpenFileRef(KTOpenFileType* file, unsigned long long& size) {
    if (!IsValidOpenFileRef(file)) return eFMIllegalOpenFileRef;
    uint64_t n = 0;
    if (!kvplat::GetFileSize(Handle(file), n)) return ConvertLastErrorWIN();
    size = n;
    return eNoErr;
}

// Writability is tested by opening the existing file for writing with no sharing and closing it
// again. A missing file, or one whose open fails (for example because it is already held open),
// reports false. Nothing is written.
bool IsWritable(KTPathType* path) {
    KTOpenFileType* file = GetInvalidOpenFileRef();
    if (OpenFile(path, eWritePermition, file) != eNoErr) return false;
    (void)CloseFile(file);
    return true;
}

bool KCStPath::IsWritable() const { return FM::IsWritable(GetPathRef()); }

// When the size cannot be read, it is taken as 0 rather than returned as an error.
int ReadTheWholeFile(KTOpenFileType* file, Utils::KCStMemObj& data) {
    unsigned long long size = 0;
    if (GetFileSizeFromOpenFileRef(file, size) != eNoErr) size = 0;
    if (int r = data.ResizePtr(size)) return r;  // a block that cannot grow is never read into
    if (data.Empty()) return eMemNewFailed;
    // The cursor goes back to the start because earlier reads or writes on the same handle may
    // have moved it.
    if (int r = SetFileCursor(file, 0, eFromStart)) return r;
    unsigned long long read = 0;
    if (int r = ReadFromFile(file, data.GetPtr(), data.GetPtrSize(), read)) return r;
    if (read < size) {
        // The file shrank since its size was asked: report it rather than hand out a tail
        // that was never read.
        (void)data.ResizePtr(read);
        return eFMReadFailed;
    }
    return eNoErr;
}

// The folder is made first, then the platform picks a unique name with prefix "TD" in it. That
// name is normalised and created read-write, truncating. On any failure file stays invalid and
// path stays null. On success the caller owns both.
int CreateTempFile(KTPathType* folder, KTOpenFileType*& file, KTPathType*& path) {
    file = GetInvalidOpenFileRef();
    path = nullptr;
    if (int r = CreateFolder(folder)) return r;
    std::u16string name;
    // A return of 0 from the name request is taken as failure and converted from the last platform
    // error.
    if (kvplat::GetTempFileName(detail::WinText(folder), u"TD", 0, name) == 0) return ConvertLastErrorWIN();
    auto* made = new (std::nothrow) KTPathType;
    if (!made) return eMemOutOfMemory;
    try {
        // Normalising can throw, for example on allocation, and that case is reported as
        // eMemOutOfMemory.
        made->path = kvplat::WinPath(name).LexicallyNormal();
    } catch (const std::exception&) {
        delete made;
        return eMemOutOfMemory;
    }
    // If creation fails, whatever is at the name is deleted and the reference disposed, so nothing
    // half-made is returned.
    if (int r = CreateAFile(made, eCreateAlways, eReadWritePermition, file, 0644)) {
        (void)DeleteFileSystemObject(made);
        DisposePathRef(made);
        return r;
    }
    path = made;
    return eNoErr;
}

int CreateTempFile(KTOpenFileType*& file, KTPathType*& path) {
    file = GetInvalidOpenFileRef();
    path = nullptr;
    KTPathType* folder = nullptr;
    // The folder reference is needed only for the call below and is disposed whatever its result.
    // The temporary file's path passes to the caller.
    if (int r = CreateSystemFolderPathRef(eUserDomain, eTemporaryFolder, folder)) return r;
    int result = CreateTempFile(folder, file, path);
    DisposePathRef(folder);
    return result;
}

// ---- KCStFile ---------------------------------------------------------------------------

KCStFile::KCStFile() : mFile(GetInvalidOpenFileRef()) {}

// A failed open still builds the object, holding the invalid reference and the error code. The
// path text is kept in both cases.
KCStFile::KCStFile(const KCStPath& path, KEPermitions permission) : mFile(GetInvalidOpenFileRef()) {
    SetError(OpenFile(path.GetPathRef(), permission, mFile));
    mPathText = path.GetPathString();
}

KCStFile::~KCStFile() {
    if (IsValidOpenFileRef(mFile)) SetError(CloseFile(mFile));
}

bool KCStFile::IsValidSelf() const { return IsValidOpenFileRef(mFile); }

// A failure returns 0, the same as an empty file, so callers must check GetError to tell the two
// apart, as ReadFileToKCStMemObj does.
unsigned long long KCStFile::GetFileSize() const {
    unsigned long long size = 0;
    SetError(GetFileSizeFromOpenFileRef(mFile, size));
    return GetError() == eNoErr ? size : 0;
}

// The value comes through GetFileCursor, so positions past 2 GiB come back truncated as described
// there.
long KCStFile::GetCursor() const {
    long cursor = 0;
    SetError(GetFileCursor(mFile, cursor));
    return GetError() == eNoErr ? cursor : 0;
}

void KCStFile::SetCursor(long distance, KEPositionMode mode) const { SetError(SetFileCursor(mFile, distance, mode)); }

int KCStFile::FlushBuffers() const {
    SetError(FM::FlushFileBuffers(mFile));
    return GetError();
}

// Every base_ method records its result with SetError and returns GetError, so GetError always
// reports the outcome of the last call on this object.
int KCStFile::base_Read(const void* buffer, unsigned long long size, unsigned long long& read) const {
    SetError(ReadFromFile(mFile, buffer, size, read));
    return GetError();
}

int KCStFile::base_Write(const void* buffer, unsigned long long size, unsigned long long& written) const {
    SetError(WriteToFile(mFile, buffer, size, written));
    return GetError();
}

int KCStFile::base_WriteFromString(const std::string& text) const {
    unsigned long long written = 0;
    return base_Write(text.data(), text.size(), written);
}

int KCStFile::base_WriteFromString(const KCFixedStringBase& text) const {
    unsigned long long written = 0;
    return base_Write(text.begin(), static_cast<unsigned long long>(text.end() - text.begin()), written);
}

int KCStFile::base_WriteFromString(const char* text) const {
    // A null text writes nothing and returns the error already stored, not a new one.
    if (!text) return GetError();
    unsigned long long written = 0;
    return base_Write(text, std::strlen(text), written);
}

int KCStFile::base_WriteFromString(std::string_view text) const {
    unsigned long long written = 0;
    return base_Write(text.data(), text.size(), written);
}

int KCStFile::base_WriteFromKCStMemObj(const Utils::KCStMemObj& data) const {
    unsigned long long written = 0;
    return base_Write(data.GetPtr(), data.GetPtrSize(), written);
}

// Reading starts at the current cursor, not at the start. If fewer bytes arrive, the rest of the
// block is zeroed: for size 100 and 60 bytes read, bytes 60 to 99 are zero.
int KCStFile::base_ReadToKCStMemObj(Utils::KCStMemObj& data) const {
    unsigned long long size = 0;
    SetError(GetFileSizeFromOpenFileRef(mFile, size));
    if (GetError() != eNoErr) size = 0;
    if (int r = data.ResizePtr(size)) {
        SetError(r);
        return r;
    }
    if (size != 0) {
        unsigned long long read = 0;
        // A failed read leaves the block at full size with undefined content. The error stays
        // recorded and is returned below.
        if (base_Read(data.GetPtr(), size, read) == eNoErr && read < size)
            std::memset(static_cast<char*>(data.GetPtr()) + read, 0, size - read);
    }
    return GetError();
}

// The file's bytes are appended after the existing text. Because resize fills with '\0', a short
// read leaves zero characters at the end. For example, text "ab", a 10-byte file and 6 bytes read
// give length 12, with the last 4 characters '\0'.
int KCStFile::base_ReadToStdString(std::string& text, unsigned long long& read) const {
    read = 0;
    unsigned long long size = 0;
    SetError(GetFileSizeFromOpenFileRef(mFile, size));
    if (GetError() != eNoErr) size = 0;
    const size_t old = text.size();
    try {
        text.resize(old + size);
    } catch (const std::exception&) {
        SetError(eMemOutOfMemory);
        return GetError();
    }
    if (size != 0) base_Read(text.data() + old, size, read);
    return GetError();
}

int KCStFile::base_SetFileSize(unsigned long long size) const {
    SetError(FM::SetFileSize(mFile, size));
    return GetError();
}

// ---- The three public classes -------------------------------------------------------------

KCStFileRead::KCStFileRead(const KCStPath& path) : KCStFile(path, eReadPermition) {}

int KCStFileRead::Read(const void* buffer, unsigned long long size, unsigned long long& read) const {
    return base_Read(buffer, size, read);
}

int KCStFileRead::ReadToStdString(std::string& text) const {
    unsigned long long read = 0;
    return base_ReadToStdString(text, read);
}

int KCStFileRead::ReadToKCStMemObj(Utils::KCStMemObj& data) const { return base_ReadToKCStMemObj(data); }

KCStFileWrite::KCStFileWrite(const KCStPath& path) : KCStFile(path, eWritePermition) {}

int KCStFileWrite::Write(const void* buffer, unsigned long long size, unsigned long long& written) const {
    return base_Write(buffer, size, written);
}
int KCStFileWrite::WriteFromString(const std::string& text) const { return base_WriteFromString(text); }
int KCStFileWrite::WriteFromString(const KCFixedStringBase& text) const { return base_WriteFromString(text); }
int KCStFileWrite::WriteFromString(const char* text) const { return base_WriteFromString(text); }
#if KV_BUILD == 15
int KCStFileWrite::WriteFromString(std::string_view text) const { return base_WriteFromString(text); }
#endif
int KCStFileWrite::WriteFromKCStMemObj(const Utils::KCStMemObj& data) const { return base_WriteFromKCStMemObj(data); }
int KCStFileWrite::SetFileSize(unsigned long long size) const { return base_SetFileSize(size); }

// The base is default-built with the invalid reference before CreateAFile makes any missing parent
// folders and opens the file.
KCStFileCreate::KCStFileCreate(const KCStPath& path, KECreateFlags flags, KEPermitions permission,
                               unsigned short mode) {
    SetError(CreateAFile(path.GetPathRef(), flags, permission, mFile, mode));
    mPathText = path.GetPathString();
}

int KCStFileCreate::Read(const void* buffer, unsigned long long size, unsigned long long& read) const {
    return base_Read(buffer, size, read);
}
int KCStFileCreate::ReadToStdString(std::string& text) const {
    unsigned long long read = 0;
    return base_ReadToStdString(text, read);
}
int KCStFileCreate::ReadToKCStMemObj(Utils::KCStMemObj& data) const { return base_ReadToKCStMemObj(data); }
int KCStFileCreate::Write(const void* buffer, unsigned long long size, unsigned long long& written) const {
    return base_Write(buffer, size, written);
}
int KCStFileCreate::Write(const void* buffer, unsigned long long size, unsigned long long& written) {
    return base_Write(buffer, size, written);
}
int KCStFileCreate::WriteFromString(const std::string& text) const { return base_WriteFromString(text); }
int KCStFileCreate::WriteFromString(const KCFixedStringBase& text) const { return base_WriteFromString(text); }
int KCStFileCreate::WriteFromString(const char* text) const { return base_WriteFromString(text); }
#if KV_BUILD == 15
int KCStFileCreate::WriteFromString(std::string_view text) const { return base_WriteFromString(text); }
#endif
int KCStFileCreate::WriteFromKCStMemObj(const Utils::KCStMemObj& data) const {
    return base_WriteFromKCStMemObj(data);
}
int KCStFileCreate::SetFileSize(unsigned long long size) const { return base_SetFileSize(size); }

// ---- Whole-file helpers -------------------------------------------------------------------

namespace {

bool Usable(const KCStFile& file) { return file.IsValid(); }

// The file is opened write-only, so the cursor starts at the end. eOpenOrCreate therefore appends,
// while eCreateAlways writes into an emptied file. The destructor closes the file after the return
// value is computed, so a close error is not reported.
[[nodiscard]] int WriteWhole(const KCStPath& path, KECreateFlags flags, const void* data, unsigned long long size) {
    KCStFileCreate file(path, flags, eWritePermition, 0644);
    if (!Usable(file)) return file.GetError();
    unsigned long long written = 0;
    return file.Write(data, size, written);
}

}  // namespace

// Unlike ReadTheWholeFile, a failure to get the size is returned rather than treated as 0. Reading
// starts at offset 0 because the file was just opened.
int ReadFileToKCStMemObj(const KCStPath& path, Utils::KCStMemObj& data) {
    KCStFileRead file(path);
    if (!Usable(file)) return file.GetError();
    unsigned long long size = file.GetFileSize();
    if (file.GetError() != eNoErr) return file.GetError();
    if (int r = data.ResizePtr(size)) return r;
    // An empty file succeeds without any read call.
    if (size == 0) return eNoErr;
    unsigned long long read = 0;
    if (int r = file.Read(data.GetPtr(), size, read)) return r;
    if (read < size) {
        (void)data.ResizePtr(read);
        return eFMReadFailed;  // the file shrank while it was read
    }
    return eNoErr;
}

int WriteFileFromKCStMemObj(const KCStPath& path, const Utils::KCStMemObj& data) {
    return WriteWhole(path, eCreateAlways, data.GetPtr(), data.GetPtrSize());
}

#if KV_BUILD == 15
// The text is appended to what is already there. On any failure it is cut back to old + read: for
// 5 old characters, a 20-byte file and 12 bytes read, the length becomes 17 and the result is
// eFMReadFailed.
int ReadFileToStdString(const KCStPath& path, std::string& text) {
    KCStFileRead file(path);
    if (!Usable(file)) return file.GetError();
    unsigned long long size = file.GetFileSize();
    if (file.GetError() != eNoErr) return file.GetError();
    const size_t old = text.size();
    try {
        text.resize(old + size);
    } catch (const std::exception&) {
        return eMemOutOfMemory;
    }
    unsigned long long read = 0;
    int r = size ? file.Read(text.data() + old, size, read) : eNoErr;
    if (r == eNoErr && read < size) r = eFMReadFailed;  // the file shrank while it was read
    if (r != eNoErr) text.resize(old + read);
    return r;
}

int WriteStringToFile(const KCStPath& path, std::string_view text) {
    return WriteWhole(path, eCreateAlways, text.data(), text.size());
}

int AppendStringToFile(const KCStPath& path, std::string_view text) {
    return WriteWhole(path, eOpenOrCreate, text.data(), text.size());
}

int WriteBufferToFile(const KCStPath& path, const char* data, unsigned long long size) {
    return WriteWhole(path, eCreateAlways, data, size);
}

int WriteStringToDesktopFile(std::string_view folder, std::string_view name, std::string_view text, bool append) {
    KCStPath path(eUserDomain, eDesktopFolder, folder);
    // The file stays on the desktop: a folder or name such as ".." that leads out of it is
    // refused (-1017) before anything is made.
    const KCStPath desktop(eUserDomain, eDesktopFolder);
    KCStPath file(path);
    file.Append(name);
    // Containment is tested only when all three paths are valid; otherwise this check is skipped.
    // The folder must lie inside the desktop and the file inside the folder, so a name of
    // "../x.txt" is refused.
    if (desktop.IsValid() && path.IsValid() && file.IsValid() &&
        (!desktop.IsPathContained(path) || !path.IsPathContained(file)))
        return eFMWrongParameters;
    (void)CreateFolder(path);
    path.Append(name);
    return append ? AppendStringToFile(path, text) : WriteStringToFile(path, text);
}
#endif

}  // namespace FM
KV_END_NAMESPACE
