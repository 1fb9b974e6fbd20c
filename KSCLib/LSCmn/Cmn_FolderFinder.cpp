// KSCLib/LSCmn/Cmn_FolderFinder.cpp: the general folder finder.
#include "KSCLib/LSCmn/Cmn_FolderFinder.h"

#include <atomic>
#include <string>

#include "KSCLib/LSCmn/Cmn_Failure.h"
#include "KSCLib/LSCmn/Cmn_FileUtils.h"
#include "platform/Drives.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {
std::atomic<Cmn_FolderFinder*> gFinder{nullptr};

bool ShellFolder(kvplat::KnownFolder inFolder, std::string& out) {
    std::u16string path;
    if (kvplat::GetKnownFolderPath(inFolder, false, path) != 0)
        return false;
    out = kvplat::ToUtf8(path);
    return true;
}

// Creates a folder and its missing parents (Windows path).
bool CreateTree(const std::string& inPath) {
    std::string p = inPath;
    while (!p.empty() && (p.back() == '\\' || p.back() == '/'))
        p.pop_back();
    if (p.empty() || IsFolder(p.c_str()))
        return true;
    // Recurses on the parent first but stops at a drive root: for "C:\A\B" it first creates
    // "C:\A", whose separator follows "C:", so the recursion ends there; a separator at position 0
    // also ends it.
    const size_t sep = p.find_last_of("\\/");
    if (sep != std::string::npos && sep > 0 && p[sep - 1] != ':' && !CreateTree(p.substr(0, sep)))
        return false;
    // When creating fails, the call still succeeds if the folder exists by now.
    return kvplat::CreateDirectory(kvplat::ToUtf16(p)) || IsFolder(p.c_str());
}
}  // namespace

// Each new finder replaces the registered one, so the last one constructed is returned by
// GetFolderFinder.
Cmn_FolderFinder::Cmn_FolderFinder() { gFinder.store(this); }

Cmn_FolderFinder::~Cmn_FolderFinder() {
    Cmn_FolderFinder* self = this;
    // Unregisters only while this finder is still the registered one, so destroying an older
    // finder leaves a newer registration in place.
    gFinder.compare_exchange_strong(self, nullptr);
}

Cmn_FolderFinder& GetFolderFinder() {
    if (Cmn_FolderFinder* f = gFinder.load())
        return *f;
    // Created once and never deleted; its constructor also registers it, so later calls reach it
    // through gFinder.
    static Cmn_FolderFinder* sPlain = new Cmn_FolderFinder;
    return *sPlain;
}

bool EnsureFolder(Cmn_String& ioPath, bool inCreate) {
    try {
        // The folder tests work on a copy taken before the separator is appended; an empty path is
        // tested as the current folder ".".
        const std::string path(ioPath.IsEmpty() ? "." : ioPath.c_str());
        if (!IsFolder(path.c_str()) && inCreate)
            CreateTree(path);
        if (ioPath.LastChar() != '\\')
            ioPath += '\\';
        return IsFolder(path.c_str());
    } catch (const std::exception&) {
        return false;
    }
}

void Cmn_FolderFinder::InitUserFolder() {
    std::string folder;
    if (mUserRootFromLocalAppData) {
        ShellFolder(kvplat::KnownFolder::LocalAppData, folder);
    } else if (!ShellFolder(kvplat::KnownFolder::Documents, folder)) {
        ShellFolder(kvplat::KnownFolder::LocalAppData, folder);
        // Without a documents folder the root falls back to the first two characters of the local
        // application data path, its drive, so "C:" gives "C:\" followed by the user folder name.
        folder = folder.substr(0, 2);
    }
    mUserRoot = (folder + "\\" + mUserFolderName.c_str()).c_str();
    // The result is ignored here; the call gives mUserRoot its trailing '\' and creates the folder
    // with its parents.
    EnsureFolder(mUserRoot, true);
}

bool Cmn_FolderFinder::GetFolder(Cmn_String& outPath, int inKind, bool inCreate) {
    if (inKind < 0 || inKind >= EFolder_Count)
        return false;
    // Each kind is computed once and reused until ForgetCachedFolders empties it, but the folder
    // test and the optional creation run on every call.
    Cmn_String& cached = mCached[inKind];
    if (cached.IsEmpty()) {
        static const struct {
            kvplat::KnownFolder folder;
            const char* condition;
        } kShell[] = {
            {kvplat::KnownFolder::ProgramFiles,
             "SUCCEEDED(::SHGetFolderPath(NULL, CSIDL_PROGRAM_FILES, NULL, SHGFP_TYPE_CURRENT, cachedPath.AsArray(MAX_PATH)))"},
            {kvplat::KnownFolder::Windows,
             "SUCCEEDED(::SHGetFolderPath(NULL, CSIDL_WINDOWS, NULL, SHGFP_TYPE_CURRENT, cachedPath.AsArray(MAX_PATH)))"},
            {kvplat::KnownFolder::System,
             "SUCCEEDED(::SHGetFolderPath(NULL, CSIDL_SYSTEM, NULL, SHGFP_TYPE_CURRENT, cachedPath.AsArray(MAX_PATH)))"},
            {kvplat::KnownFolder::Desktop,
             "SUCCEEDED(::SHGetFolderPath(NULL, CSIDL_DESKTOPDIRECTORY, NULL, SHGFP_TYPE_CURRENT, cachedPath.AsArray(MAX_PATH)))"},
            // A 64-bit layer has one program folder: the x86 kind names the same one.
            {kvplat::KnownFolder::ProgramFiles,
             "SUCCEEDED(::SHGetFolderPath(NULL, CSIDL_PROGRAM_FILESX86, NULL, SHGFP_TYPE_CURRENT, cachedPath.AsArray(MAX_PATH)))"},
        };
        switch (inKind) {
        case EFolder_Bin:
            // mUserRoot as set by InitUserFolder ends with '\', so the user-root kinds become that
            // root followed by "Temp" or "Logs".
            cached = mInstallationRoot + "Bin";
            break;
        case EFolder_Temp:
            cached = mUserRoot + "Temp";
            break;
        case EFolder_Logs:
            cached = mUserRoot + "Logs";
            break;
        case EFolder_UserRoot:
            cached = mUserRoot;
            break;
        default: {
            std::string path;
            // Kinds 4 to 8 map to entries 0 to 4 of kShell; a failed lookup is reported with the
            // entry's condition text, and only the desktop then returns false, while other kinds
            // go on with an empty path.
            if (!ShellFolder(kShell[inKind - 4].folder, path)) {
                VerifyFailed(kShell[inKind - 4].condition, __FILE__, __LINE__);
                if (inKind == EFolder_Desktop)
                    return false;
            }
            cached = (path + "\\").c_str();
        }
        }
    }
    const bool ok = EnsureFolder(cached, inCreate);
    outPath = cached;
    return ok;
}

void Cmn_FolderFinder::ForgetCachedFolders() {
    // Emptied entries are computed again by the next GetFolder for that kind.
    for (auto& c : mCached)
        c = Cmn_EmptyString();
}
