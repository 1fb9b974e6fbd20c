// shell/resources/KCStResCacheFile.cpp: resources copied into the cache folder as files.
#include "shell/resources/KCStResCacheFile.h"

#include <atomic>
#include <cstring>
#include <random>

#include "foundation/FM/FileOperations.h"
#include "foundation/FM/KCStFile.h"
#include "foundation/FM/detail/PathAccess.h"
#include "foundation/KTErrCodes.h"
#include "foundation/Utils/KCStMemObj.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "shell/resources/KCStResContainer.h"

KV_BEGIN_NAMESPACE
namespace RM {

namespace {

bool IsProcessCodeType(const KCFixedStringBase& type) {
    for (const char* processType : {"GenericWinProcess", "GenericMultiCoreProcessor", "AVXProcessor", "AVX512Processor"})
        if (std::strcmp(type.c_str(), processType) == 0) return true;
    return false;
}

constexpr int kSharingViolation = -2014;  // the file is in use by someone else

/// Renames from over to (replacing a file there in one step); 0, -2014 when to is held
/// open, or the converted failure.
int ReplaceFile(const FM::KCStPath& from, const FM::KCStPath& to) {
    if (!from.GetPathRef() || !to.GetPathRef()) return eFMIllegalPathRef;
    if (kvplat::Rename(FM::detail::WinText(from.GetPathRef()), FM::detail::WinText(to.GetPathRef()))) return eNoErr;
    const uint32_t error = kvplat::GetLastError();
    if (error == kvplat::kErrSharingViolation || error == kvplat::kErrAccessDenied) return kSharingViolation;
    return FM::detail::PathLibraryError(error);
}

// A suffix that no other call of this process, and no other process, uses: the process
// id, a count of the calls, and random characters from a generator seeded per process.
KCFixedString<63> UniqueSuffix() {
    static std::atomic<uint64_t> sCalls{0};
    static const uint64_t sSeed = [] {
        std::random_device device;
        return (uint64_t(device()) << 32) ^ device();
    }();
    const uint64_t call = sCalls.fetch_add(1);
    std::mt19937_64 generator(sSeed ^ (call * 0x9E3779B97F4A7C15ull));
    static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    KCFixedString<63> suffix(".~");
    suffix << static_cast<unsigned long>(kvplat::GetCurrentProcessId()) << "-";
    suffix << static_cast<unsigned long long>(call) << "-";
    for (int i = 0; i < 8; ++i) suffix << kChars[generator() % 62];
    return suffix;
}

constexpr int kTemporaryNameTries = 16;

}  // namespace

KCStResCacheFile::KCStResCacheFile(KTResContainerRef container, const KCResKey& key) {
    FM::KCStPath full;
    SetError(GetResourceFullPath(container, key, full));
    if (GetError() != eNoErr) return;
    FM::KCStCachePath cache(full);
    if (!cache.IsValid()) {
        SetError(cache.GetError() != eNoErr ? cache.GetError() : int(eFMIllegalPathRef));
        return;
    }
    if (IsProcessCodeType(key.type)) {
        KCFixedString<1023> text(cache.GetPathString());
        text.append(".dll");
        mPath = FM::KCStPath(text.c_str(), false);
    } else {
        mPath = cache;
    }
    MakeUpToDate(container, key);
}

KCStResCacheFile::KCStResCacheFile(KTResContainerRef container, const FM::KCStPath& path, const KCResKey& key)
    : mPath(path) {
    MakeUpToDate(container, key);
}

KCStResCacheFile::~KCStResCacheFile() = default;

bool KCStResCacheFile::IsUpToDate(KTResContainerRef container, const KCResKey& key) const {
    if (!mPath.IsExist()) return false;
    long long resourceTime = 0;
    if (GetResourceFileTime(container, key, &resourceTime) != eNoErr) return false;
    return resourceTime < mPath.GetFileLastWriteTime();  // equal times rewrite the file
}

void KCStResCacheFile::WaitForOtherWriter(KTResContainerRef container, const KCResKey& key) {
    for (int i = 0; i < kInUseRetests; ++i) {
        if (IsUpToDate(container, key)) {
            SetError(eNoErr);
            return;
        }
    }
}

void KCStResCacheFile::MakeUpToDate(KTResContainerRef container, const KCResKey& key) {
    SetError(eNoErr);
    if (IsUpToDate(container, key)) return;

    KCStRes resource(container, key);
    SetError(resource.GetError());
    if (GetError() != eNoErr) return;
    Utils::KCStMemObj bytes;
    SetError(resource.CopyDataTo(bytes));
    if (GetError() != eNoErr) return;

    // Written beside the cache file under a name of its own, made only when nothing is
    // there (so that no two writers ever share it), then renamed into place.
    FM::KCStPath temporary;
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        KCFixedString<1023> temporaryText(mPath.GetPathString());
        const KCFixedString<63> suffix = UniqueSuffix();
        if (temporaryText.size() + suffix.size() > temporaryText.capacity()) {
            SetError(eFMPathTooLong);
            return;
        }
        temporaryText.append(suffix.c_str());
        temporary = FM::KCStPath(temporaryText.c_str(), false);
        FM::KCStFileCreate file(temporary, eCreateNew, FM::eWritePermition, 0644);
        SetError(file.GetError());
        if (GetError() == eFMFileAllreadyExists) continue;  // a leftover of an ended process
        if (GetError() == eNoErr) SetError(file.WriteFromKCStMemObj(bytes));
        break;
    }
    if (GetError() == eFMFileAllreadyExists) return;  // no free name: the temporary names are not ours
    if (GetError() == eNoErr) SetError(ReplaceFile(temporary, mPath));
    if (GetError() != eNoErr && temporary.IsExist()) (void)FM::DeleteFileSystemObject(temporary);
    if (GetError() == kSharingViolation) WaitForOtherWriter(container, key);
}

}  // namespace RM
KV_END_NAMESPACE
