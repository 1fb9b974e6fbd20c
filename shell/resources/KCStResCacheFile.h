// shell/resources/KCStResCacheFile.h: a resource copied to a file of its own in the user's
// cache folder, rewritten only when the resource is newer than the copy.
#pragma once
#include "foundation/FM/KCStPath.h"
#include "foundation/KUValidatable.h"
#include "foundation/RM/KCResKey.h"
#include "shell/resources/KCResManager.h"

KV_BEGIN_NAMESPACE
namespace RM {

/// KCStResCacheFile: makes sure that a copy of one resource exists as a file, at the cache
/// path that mirrors where the resource lives (with ".dll" appended for the process-code
/// types "GenericWinProcess", "GenericMultiCoreProcessor", "AVXProcessor" and
/// "AVX512Processor", compared case-sensitively), and is not older than the resource.
/// The copy is written under a temporary name beside it and renamed into place, so another
/// process sees the old file or the whole new one, never a part. The temporary name holds
/// the process id, a count of the calls and random characters, and the file is made only
/// when nothing has that name yet, so no two writers share one.
/// Errors:  GetError() tells the state: 0 the file is in place; the errors of
///          RM::GetResourceFullPath (-3000 ...; the path then stays empty and no file is
///          touched), of acquiring the resource, of creating and writing the temporary file
///          and of renaming it; -2014 when the cache file stays in use by someone else (it
///          could not be replaced and did not become up to date within 512 re-tests).
///          IsValidSelf is always true.
/// Threads: one thread at a time; several processes and holders may mirror the same
///          resource at once. No lock of its own.
/// Owner:   the file outlives the holder and is shared by everyone who mirrors the resource.
class KCStResCacheFile : public KUValidatable {
public:
    /// The cache path of the resource's full path.
    KCStResCacheFile(KTResContainerRef container, const KCResKey& key);
    /// The given path, as it is.
    KCStResCacheFile(KTResContainerRef container, const FM::KCStPath& path, const KCResKey& key);
    KCStResCacheFile(const KCStResCacheFile&) = delete;
    KCStResCacheFile& operator=(const KCStResCacheFile&) = delete;
    ~KCStResCacheFile() override;

    const FM::KCStPath& GetCacheFilePath() const { return mPath; }

    /// How often a holder re-tests a cache file that someone else holds.
    static constexpr int kInUseRetests = 512;

private:
    bool IsUpToDate(KTResContainerRef container, const KCResKey& key) const;
    void MakeUpToDate(KTResContainerRef container, const KCResKey& key);
    void WaitForOtherWriter(KTResContainerRef container, const KCResKey& key);

    FM::KCStPath mPath;
};

}  // namespace RM
KV_END_NAMESPACE
