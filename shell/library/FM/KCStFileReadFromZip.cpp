// shell/library/FM/KCStFileReadFromZip.cpp: zip archives read through libzip.
#include "shell/library/FM/KCStFileReadFromZip.h"

#if KV_BUILD == 15
#include <zip.h>

#include <algorithm>
#include <string>

#include "foundation/KTErrCodes.h"
#include "platform/Drives.h"
#include "platform/Text.h"

KV_BEGIN_NAMESPACE
namespace FM {
namespace {

// Opens the archive at a path (read only, not checked for consistency); null with
// libzip's error number in error when it fails.
zip* OpenArchive(const KCStPath& path, int& error) {
    // The path goes from its native UTF-8 text to UTF-16 and then to a host path. Any failed step
    // is reported as ZIP_ER_NOENT, so the caller sees "no such file".
    error = 0;
    const KCFixedString<1023> native = path.GetNativePathString();
    std::u16string wide;
    std::string host;
    if (native.empty() || !kvplat::Utf8ToUtf16(native.c_str(), wide) || kvplat::ToHostPath(wide, host) != 0) {
        error = ZIP_ER_NOENT;
        return nullptr;
    }
    int zipError = 0;
    zip* archive = zip_open(host.c_str(), 0, &zipError);
    // ZIP_ER_OPEN is used when libzip gives no number, so a failed open never reports 0.
    if (!archive) error = zipError ? zipError : ZIP_ER_OPEN;
    return archive;
}

// Reads exactly size bytes of an open entry into out; false on a failed or short read.
bool ReadExactly(zip_file_t* file, void* out, zip_uint64_t size) {
    zip_uint64_t done = 0;
    // zip_fread may deliver fewer bytes than asked, so it is called repeatedly. Zero (end of data)
    // or a negative value before size is reached returns false, with only part of out written.
    while (done < size) {
        const zip_int64_t n = zip_fread(file, static_cast<char*>(out) + done, size - done);
        if (n <= 0) return false;
        done += static_cast<zip_uint64_t>(n);
    }
    return true;
}

}  // namespace

// ----------------------------------------------------------------- KCStFileReadFromZip

KCStFileReadFromZip::KCStFileReadFromZip(const KCStPath& archive) : KUValidatable(eNoErr), mPath(archive) {
    int error = 0;
    mArchive = OpenArchive(archive, error);
    // An error of 0 leaves the object valid. mPath is kept even after a failed open, so
    // GetArchivePath still answers.
    SetError(error);
}

KCStFileReadFromZip::~KCStFileReadFromZip() {
    // zip_discard closes the archive without writing anything back.
    if (mArchive) zip_discard(mArchive);  // nothing was changed: nothing to write
}

int KCStFileReadFromZip::GetEntrySizes(const KCFixedString<255>& name, unsigned long long& compressedSize,
                                       unsigned long long& size) {
    // Both the open handle and the stored code must be good before the archive is touched.
    if (!IsValidSelf() || GetError() != eNoErr) return GetError();
    zip_stat_t st;
    zip_stat_init(&st);
    // ZIP_FL_NODIR matches the name against stored names with their folders ignored. A miss gives
    // -1, not libzip's number.
    if (zip_stat(mArchive, name.c_str(), ZIP_FL_NODIR, &st) != 0) return -1;
    compressedSize = st.comp_size;
    size = st.size;
    return eNoErr;
}

int KCStFileReadFromZip::ReadToKCStMemObj(const KCFixedString<255>& name, Utils::KCStMemObj& data) {
    if (!mArchive) return eFMReadFailed;
    zip_file_t* file = zip_fopen(mArchive, name.c_str(), ZIP_FL_NODIR);
    if (!file) return eFMReadFailed;
    zip_stat_t st;
    zip_stat_init(&st);
    int result = eFMReadFailed;
    // The size must be known and above zero, so an empty entry also gives eFMReadFailed.
    if (zip_stat(mArchive, name.c_str(), ZIP_FL_NODIR, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > 0) {
        Utils::KCStMemObj bytes;
        // The buffer is allocated at the size that was looked up. data is replaced only after
        // every byte arrived, so it is left unchanged on any failure.
        if (bytes.ResizePtr(static_cast<size_t>(st.size)) == eNoErr && ReadExactly(file, bytes.GetPtr(), st.size)) {
            data = std::move(bytes);
            result = eNoErr;
        }
    }
    zip_fclose(file);
    return result;
}

int KCStFileReadFromZip::ReadToStdString(const KCFixedString<255>& name, std::string& text) {
    if (!mArchive) return eFMReadFailed;
    // Flags 0 require the full stored name, for example "docs/readme.txt" and not "readme.txt".
    zip_file_t* file = zip_fopen(mArchive, name.c_str(), 0);
    if (!file) return eFMReadFailed;
    zip_stat_t st;
    zip_stat_init(&st);
    int result = eFMReadFailed;
    if (zip_stat(mArchive, name.c_str(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > 0) {
        // The string grows as the bytes arrive, never by the size the archive claims
        // before they do: a small archive may claim any size.
        const size_t before = text.size();
        try {
            char chunk[64 * 1024];
            zip_uint64_t done = 0;
            while (done < st.size) {
                // Reads in pieces of at most 64 KiB. For example, a 150 KiB entry is read as 64,
                // 64 and 22 KiB.
                const zip_uint64_t want = std::min<zip_uint64_t>(sizeof chunk, st.size - done);
                const zip_int64_t n = zip_fread(file, chunk, want);
                if (n <= 0) break;
                text.append(chunk, static_cast<size_t>(n));
                done += static_cast<zip_uint64_t>(n);
            }
            if (done == st.size)
                result = eNoErr;
            else
                text.resize(before);
        } catch (...) {
            text.resize(before);
        }
    }
    zip_fclose(file);
    return result;
}

// ----------------------------------------------------------------- KCStZipFileIterator

KCStZipFileIterator::KCStZipFileIterator(const KCStPath& archive) : KUValidatable(eNoErr) {
    int error = 0;
    mArchive = OpenArchive(archive, error);
    SetError(error);
    // A failed open gives -1, so GetNextFileName's loop (0 < -1) returns nothing.
    mCount = mArchive ? static_cast<int>(zip_get_num_entries(mArchive, 0)) : -1;
}

KCStZipFileIterator::~KCStZipFileIterator() {
    if (mArchive) zip_discard(mArchive);
}

bool KCStZipFileIterator::GetNextFileName(KCFixedString<255>& name) {
    while (mNext < mCount) {
        const char* stored = zip_get_name(mArchive, static_cast<zip_uint64_t>(mNext), 0);
        // Advanced before the name is checked, so folder entries and unnamed entries are passed
        // over for good.
        ++mNext;
        KCFixedString<255> full(stored ? stored : "");
        const size_t slash = full.rfind('/');
        // The leaf is the text after the last '/'. For example, "a/b/c.wav" gives "c.wav", while
        // "a/b/" gives "" and is skipped as a folder entry.
        KCFixedString<255> leaf(slash == KCFixedStringBase::npos ? full.c_str() : full.c_str() + slash + 1);
        if (leaf.empty()) continue;  // a folder entry
        name = leaf;
        return true;
    }
    return false;
}

// ----------------------------------------------------------------- IsFileInZip

bool IsFileInZip(const KCStPath& archive, const KCFixedString<255>& name) {
    int error = 0;
    // Uses its own handle, discarded before returning. A failed open gives false, and its error
    // number is dropped.
    zip* handle = OpenArchive(archive, error);
    if (!handle) return false;
    const bool found = zip_name_locate(handle, name.c_str(), ZIP_FL_NODIR) >= 0;
    zip_discard(handle);
    return found;
}

}  // namespace FM
KV_END_NAMESPACE
#endif
