// shell/library/FM/KCStFileReadFromZip.h: read-only access to zip archives: a reader of
// single entries, an iterator over the entries' file names, and a membership test.
#pragma once
#include <string>

#include "foundation/KVBuild.h"

#if KV_BUILD == 15
#include "foundation/FM/KCStPath.h"
#include "foundation/KCFixedString.h"
#include "foundation/KUValidatable.h"
#include "foundation/Utils/KCStMemObj.h"

struct zip;

KV_BEGIN_NAMESPACE
namespace FM {

/// KCStFileReadFromZip: an open zip archive from which single entries are read. Entries
/// are looked up by their leaf name (folders of the archive ignored, first match in
/// archive order wins), except by ReadToStdString, which wants the full stored name.
/// Errors:  after a failed open the object's code is libzip's own error number (9 no
///          such file, 19 not a zip archive), IsValidSelf is false, GetEntrySizes returns
///          that number and the reads return -1011 (eFMReadFailed). A missing entry, an
///          empty entry and a read that delivers fewer bytes than the entry holds all
///          give -1011 (GetEntrySizes: -1).
/// Threads: one thread at a time, no internal lock (a libzip archive is not shared
///          between threads); distinct objects on one file are independent.
/// Owner:   opens the archive in its constructor and closes it, unchanged, in its
///          destructor.
class KCStFileReadFromZip : public KUValidatable {
public:
    explicit KCStFileReadFromZip(const KCStPath& archive);
    ~KCStFileReadFromZip() override;
    KCStFileReadFromZip(const KCStFileReadFromZip&) = delete;
    KCStFileReadFromZip& operator=(const KCStFileReadFromZip&) = delete;

    /// The stored (compressed) and uncompressed sizes of the entry; outputs are written
    /// only on success (0). -1 when no entry matches; the object's code when it is not
    /// usable.
    int GetEntrySizes(const KCFixedString<255>& name, unsigned long long& compressedSize,
                      unsigned long long& size);
    /// data := the entry's bytes (looked up by leaf name). 0 or -1011.
    int ReadToKCStMemObj(const KCFixedString<255>& name, Utils::KCStMemObj& data);
    /// Appends the entry's bytes (looked up by full stored name) to text. 0 or -1011;
    /// on failure text is as it was.
    int ReadToStdString(const KCFixedString<255>& name, std::string& text);

    const KCStPath& GetArchivePath() const { return mPath; }

protected:
    bool IsValidSelf() const override { return mArchive != nullptr; }

private:
    zip* mArchive = nullptr;
    KCStPath mPath;
};

/// KCStZipFileIterator: the leaf names of an archive's file entries, in archive order
/// (folder entries skipped; equal leaf names in several folders come more than once).
/// Errors:  as KCStFileReadFromZip; an archive that did not open yields nothing.
/// Threads: one thread at a time, no internal lock.
/// Owner:   opens the archive in its constructor and closes it in its destructor.
class KCStZipFileIterator : public KUValidatable {
public:
    explicit KCStZipFileIterator(const KCStPath& archive);
    ~KCStZipFileIterator() override;
    KCStZipFileIterator(const KCStZipFileIterator&) = delete;
    KCStZipFileIterator& operator=(const KCStZipFileIterator&) = delete;

    /// The next file's leaf name (cut at 255); false, name unchanged, at the end.
    bool GetNextFileName(KCFixedString<255>& name);

protected:
    bool IsValidSelf() const override { return mArchive != nullptr; }

private:
    zip* mArchive = nullptr;
    int mNext = 0;
    int mCount = -1;
};

/// IsFileInZip: true when the archive opens and holds an entry whose leaf name is name.
bool IsFileInZip(const KCStPath& archive, const KCFixedString<255>& name);

}  // namespace FM
KV_END_NAMESPACE
#endif
