// foundation/FM/SystemFolders.cpp: system folders, the maker's folders, the cache mapping.
#include "foundation/FM/SystemFolders.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>

#if KV_BUILD == 15
#include "foundation/Utils/KCInnerProcessDictionaryClient.h"
#endif
#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/WinPath.h"

KV_BEGIN_NAMESPACE
namespace FM {

namespace {

using kvplat::KnownFolder;

// Limit for the folder texts, counted with a terminating null as the checks below do: a text of
// 259 bytes or code units passes, one of 260 is refused.
constexpr size_t kMaxPath = 260;

// Spellings indexed by KEFoldersDomain value. The last entry is the fallback for values outside
// the enumeration, so the table must keep the enumeration's order.
const char* const kDomainNames[] = {
    "eSystemDomain", "eLocalDomain", "eUserDomain", "eUserLocalDomain",
#if KV_BUILD == 15
    "eLocalDomainAlternative",
#endif
    "Unknown Folder Domain",
};

// Spellings indexed by KESystemFolders value, in each build's enumeration order, with the fallback
// last.
const char* const kFolderNames[] = {
    "eSystemFolder", "eDesktopFolder", "ePreferencesFolder", "eKorvelPreferencesFolder",
    "eTemporaryFolder", "eTrashFolder", "eCurrentFolder", "eRootFolder", "eLibrariesFolder",
    "eAudioComponentsFolder", "eCacheFolder", "eKorvelCacheFolder", "eAppDataFolder",
    "eKorvelAppDataFolder", "eSharedUserDataFolder", "eKorvelSharedUserDataFolder",
    "eKorvelScanViewFolder", "eKorvelPreferencesFolder2",
#if KV_BUILD == 15
    "eKorvelLocalServerConfigFolder", "eKorvelPluginServerConfigFolder", "eKorvelUserLogsFolder",
    "eKorvelBoostSharedMemoryDir", "eAutoLaunchOnStartUpFolder", "eVST3PluginsFolder",
    "eVST3PresetsFolder", "eKorvelVST3CacheFolder", "ePicturesFolder",
#else
    "eKorvelDravikConfigFolder", "eKorvelUserLogsFolder",
#endif
    "Unknown System Folder",
};

// The counts leave out the fallback entry, so kFolderCount is one past the last valid kind: 20 in
// other builds, 27 in build 15.
constexpr int kDomainCount = static_cast<int>(sizeof kDomainNames / sizeof kDomainNames[0]) - 1;
constexpr int kFolderCount = static_cast<int>(sizeof kFolderNames / sizeof kFolderNames[0]) - 1;

// These are the names IsValidIndicator accepts. The set differs between builds, so an indicator
// valid in one build can be refused in the other.
const char* const kIndicators[] = {
    "MainInstallationFolder", "MainPluginFolder", "V9PluginFolder", "KPAPIShellsFolder",
#if KV_BUILD == 15
    "BrantorPerformerModulesFolder",
#else
    "BrantorModulesFolder",
#endif
    "BrantorQLModulesFolder", "VUDevadeModulesFolder", "QLForStagraModulesFolder", "ZephKR4ModulesFolder",
    "VUDevade2ModulesFolder", "V10PluginFolder", "V11PluginFolder", "V12PluginFolder", "V13PluginFolder",
#if KV_BUILD == 15
    "V14PluginFolder", "V15PluginFolder", "VintrelModulesFolder",
#else
    "OstrellModulesFolder", "HallvaneModulesFolder",
#endif
    "ZephKR4NativeModulesFolder",
};

std::string ToU8(std::u16string_view text) {
    std::string out;
    kvplat::Utf16ToUtf8(text, out);
    return out;
}

// A folder as the shell's folder query gives it: the known folder, created when asked.
// Empty when the query fails.
std::optional<std::u16string> ShellFolder(KnownFolder folder, bool create) {
    // The last error is saved and restored around the query, so callers see the same last error
    // whether the query succeeds or fails.
    const uint32_t saved = kvplat::GetLastError();
    std::u16string path;
    uint32_t e = kvplat::GetKnownFolderPath(folder, create, path);
    kvplat::SetLastError(saved);
    if (e != 0)
        return std::nullopt;
    return path;
}

// Application data of a domain (created when missing), or nothing for other domains.
std::optional<KnownFolder> AppData(KEFoldersDomain domain) {
    // The switch is on the int value, so the build-15 enumerator and any out-of-range value go
    // through the same cases. The system domain and values above the enumeration get nothing,
    // which FolderMap turns into eFMNoSuchSystemFolder.
    switch (static_cast<int>(domain)) {
    case eLocalDomain:
#if KV_BUILD == 15
    case eLocalDomainAlternative:
#endif
        return KnownFolder::ProgramData;
    case eUserDomain:
        return KnownFolder::RoamingAppData;
    case eUserLocalDomain:
        return KnownFolder::LocalAppData;
    default:
        return std::nullopt;
    }
}

// The alternative local domain counts as local, so it picks the public desktop and public pictures
// folders just as eLocalDomain does.
bool IsLocal(KEFoldersDomain domain) {
#if KV_BUILD == 15
    return domain == eLocalDomain || domain == eLocalDomainAlternative;
#else
    return domain == eLocalDomain;
#endif
}

// The expansion of an environment text as ExpandEnvironmentStringsForUserA gives it
// into a buffer of 260 bytes; nothing when it does not fit.
std::optional<std::string> Expand(std::u16string_view text) {
    // The length is checked in UTF-8 bytes, so a text with non-ASCII characters can be refused
    // even when it has fewer than 260 characters.
    std::string out = ToU8(kvplat::ExpandEnvironmentStrings(text));
    if (out.size() + 1 > kMaxPath)
        return std::nullopt;
    return out;
}

// Turns a folder text into the output reference and appends the maker's sub-folder.
[[nodiscard]] int FromFolderText(const std::string& text, const char* subFolder, KTPathType*& out) {
#if KV_BUILD == 15
    // Build 15 asks CreatePathRefFromString to normalise the text; other builds pass it as given.
    const bool normalise = true;
#else
    const bool normalise = false;
#endif
    if (int code = CreatePathRefFromString(text.c_str(), out, normalise))
        return code;
    if (subFolder) {
        // The sub-folder is copied into a 63-character fixed string. The longest sub-folder text
        // used in this file has 38 characters, so none is cut.
        KCFixedString<63> sub(subFolder);
        return CreatePathRef(out, sub.c_str(), out);
    }
    return eNoErr;
}

[[nodiscard]] int FolderMap(KEFoldersDomain domain, KESystemFolders kind, KTPathType*& out) {
    // out is cleared first so that every early return leaves it null.
    out = nullptr;
    const int k = static_cast<int>(kind);
    // Only a negative domain is refused here. Kinds that ignore the domain, such as eSystemFolder,
    // succeed for any non-negative domain. Domain-specific kinds fail below when the domain has no
    // matching folder.
    if (k < 0 || k >= kFolderCount || static_cast<int>(domain) < 0)
        return eFMNoSuchSystemFolder;

    // Each case either sets folder (with create and sub), sets text, or returns. A text takes
    // precedence over a shell folder at the end.
    std::optional<KnownFolder> folder;  // a shell folder...
    bool create = false;
    std::optional<std::string> text;    // ...or a text from elsewhere
    const char* sub = nullptr;
    switch (k) {
    case eSystemFolder:
        folder = KnownFolder::System;
        break;
    case eDesktopFolder:
        // Only the local and user domains have a desktop. The system and user-local domains leave
        // folder empty and end in eFMNoSuchSystemFolder.
        if (IsLocal(domain))
            folder = KnownFolder::PublicDesktop;
        else if (domain == eUserDomain)
            folder = KnownFolder::Desktop;
        break;
    case eTemporaryFolder: {
        const uint32_t saved = kvplat::GetLastError();
        std::u16string temp;
        uint32_t e = kvplat::GetTempPath(temp);
        kvplat::SetLastError(saved);
        if (e != 0 || temp.size() + 1 > kMaxPath)
            return eFMNoSuchSystemFolder;
        // The system gives the folder with a trailing separator, which would leave the
        // path ending in a "." element: take the folder itself.
        while (temp.size() > 3 && kvplat::WinPath::IsSeparator(temp.back()))
            temp.pop_back();
        text = ToU8(temp);
        break;
    }
    case eCurrentFolder: {
        const uint32_t saved = kvplat::GetLastError();
        std::u16string cwd;
        uint32_t e = kvplat::GetCurrentDirectory(cwd);
        kvplat::SetLastError(saved);
#if KV_BUILD == 15
        // Build 15 accepts a current folder of any length; other builds refuse one of 260 or more
        // code units.
        if (e != 0)
            return eFMNoSuchSystemFolder;
#else
        if (e != 0 || cwd.size() + 1 > kMaxPath)
            return eFMNoSuchSystemFolder;
#endif
        text = ToU8(cwd);
        break;
    }
    case eRootFolder: {
        std::u16string drive;
        const uint32_t saved = kvplat::GetLastError();
        // The root folder is the SystemDrive variable's value (such as C:), taken as text. A
        // missing or empty variable gives no folder.
        uint32_t e = kvplat::GetEnvironmentVariable(u"SystemDrive", drive);
        kvplat::SetLastError(saved);
        if (e != 0 || drive.empty())
            return eFMNoSuchSystemFolder;
        text = ToU8(drive);
        break;
    }
    // These kinds exist in the enumeration but have no folder here in any domain.
    case eTrashFolder:
    case eLibrariesFolder:
    case eAudioComponentsFolder:
        return eFMNoSuchSystemFolder;
    case eSharedUserDataFolder:
        // In FolderMap, shared user data is the roaming application data, created when missing.
        // CreateSystemFolderPathRef tries %public% first and only ends up here when that expansion
        // fails or does not fit.
        folder = KnownFolder::RoamingAppData;
        create = true;
        break;
    case eKorvelSharedUserDataFolder:
        folder = KnownFolder::RoamingAppData;
        create = true;
        sub = "Korvel Audio";
        break;
    case ePreferencesFolder:
    case eCacheFolder:
    case eAppDataFolder:
    case eKorvelPreferencesFolder:
    case eKorvelCacheFolder:
    case eKorvelAppDataFolder:
    case eKorvelScanViewFolder:
    case eKorvelPreferencesFolder2:
    // 18 is written as a number because its enumerator differs between builds. Both builds map it
    // to the same local-server sub-folder under the domain's application data.
    case 18:
#if KV_BUILD == 15
    case eKorvelPluginServerConfigFolder:
    case eKorvelUserLogsFolder:
    case eKorvelBoostSharedMemoryDir:
#endif
        // The base folder comes from the domain: ProgramData for local domains, roaming or local
        // application data for the user domains, nothing for the system domain. The plain kinds
        // ePreferencesFolder, eCacheFolder and eAppDataFolder keep sub null and so name that base
        // itself.
        folder = AppData(domain);
        create = true;
        switch (k) {
        case eKorvelPreferencesFolder:
        case eKorvelPreferencesFolder2: sub = "Korvel Audio/Preferences"; break;
        case eKorvelCacheFolder: sub = "Korvel Audio/Caches"; break;
        case eKorvelAppDataFolder: sub = "Korvel Audio"; break;
        case eKorvelScanViewFolder: sub = "Korvel Audio/ScanView"; break;
        case 18: sub = "Korvel Audio/Korvel Local Server"; break;
#if KV_BUILD == 15
        case eKorvelPluginServerConfigFolder: sub = "Korvel Audio/Korvel Plugin Server/V15"; break;
        case eKorvelUserLogsFolder: sub = "Korvel Audio/Logs"; break;
        case eKorvelBoostSharedMemoryDir: sub = "Korvel Audio/boost_korvel_interprocess"; break;
#endif
        default: break;
        }
        break;
#if KV_BUILD == 15
    case eAutoLaunchOnStartUpFolder:
        folder = KnownFolder::Startup;
        create = true;
        break;
    case eVST3PluginsFolder:
        folder = KnownFolder::ProgramFilesCommon;
        sub = "VST3";
        break;
    case eVST3PresetsFolder:
        folder = KnownFolder::Documents;
        sub = "VST3 Presets";
        break;
    case eKorvelVST3CacheFolder:
        // The VST3 cache exists only in the user domain; every other domain leaves folder empty
        // and fails.
        if (domain == eUserDomain) {
            folder = KnownFolder::RoamingAppData;
            create = true;
            sub = "Korvel Audio/KorvelVST3Cache";
        }
        break;
    case ePicturesFolder:
        if (IsLocal(domain))
            folder = KnownFolder::PublicPictures;
        else if (domain == eUserDomain)
            folder = KnownFolder::Pictures;
        break;
#else
    // In builds other than 15 the logs kind has no folder.
    case eKorvelUserLogsFolder:
        return eFMNoSuchSystemFolder;
#endif
    default:
        return eFMNoSuchSystemFolder;
    }

    // A shell folder is queried only when no case produced a text. For example, eKorvelCacheFolder
    // in eUserDomain queries the roaming application data, creating it when missing, and
    // FromFolderText then appends the caches sub-folder.
    if (!text) {
        if (!folder)
            return eFMNoSuchSystemFolder;  // the domain has no such folder
        std::optional<std::u16string> path = ShellFolder(*folder, create);
        if (!path)
            return eFMNoSuchSystemFolder;
        text = ToU8(*path);
    }
    return FromFolderText(*text, sub, out);
}

#if KV_BUILD == 15
// The alternative local domain: another program of the process may move the shared
// user-data folders to another drive by storing its letter in the dictionary. The
// client is made on the first request and lives until the process ends.
void MoveToAlternativeDrive(std::string& text) {
    // The language builds this static local once, on the first call, in a thread-safe way, and
    // every later call reuses it.
    static Utils::KCInnerProcessDictionaryClient client;
    KCFixedString<15> letter;
    if (!client.GetStringValue("LocalDomainAlternativeDriveLetter", letter) || letter.empty())
        return;  // an empty value names no drive: the folder stays where it is
    // Only a path on drive C (either case) is moved, and only its drive letter changes: with the
    // letter D, C:\Users\Public becomes D:\Users\Public. Paths on other drives are left as they
    // are.
    if (text.size() >= 2 && (text[0] == 'C' || text[0] == 'c') &&
        (text[1] == ':' || text[1] == '/' || text[1] == '\\'))
        text[0] = letter[0];
}
#endif

}  // namespace

const char* KEFoldersDomainName(KEFoldersDomain domain) {
    int i = static_cast<int>(domain);
    // Any value outside the enumeration, negative or too high, indexes the fallback; for example,
    // 9 gives "Unknown Folder Domain". A value equal to kDomainCount is the fallback's own index.
    return kDomainNames[(i < 0 || i > kDomainCount) ? kDomainCount : i];
}

const char* KESystemFoldersName(KESystemFolders kind) {
    int i = static_cast<int>(kind);
    return kFolderNames[(i < 0 || i > kFolderCount) ? kFolderCount : i];
}

bool IsValidIndicator(const char* text) {
    KCFixedString<63> name(text);
    for (const char* indicator : kIndicators)
        if (name.compare(indicator) == 0)
            return true;
    return false;
}

int CreateSystemFolderPathRef(KEFoldersDomain domain, KESystemFolders kind, KTPathType*& out) {
    out = nullptr;
    // Only std::bad_alloc is caught. It becomes eMemOutOfMemory after any half-made reference in
    // out is freed.
    try {
        // Special folders, asked first (every supported Windows is Vista or later).
        if (kind == eRootFolder && domain == eUserDomain) {
            if (std::optional<std::u16string> profile = ShellFolder(KnownFolder::Profile, false)) {
                std::string text = ToU8(*profile);
                if (text.size() + 1 <= kMaxPath)
                    return CreatePathRefFromString(text.c_str(), out, true);
            }
        } else if (kind == eSharedUserDataFolder || kind == eKorvelSharedUserDataFolder) {
            // Shared user data comes from %public% whatever the domain. When the expansion does
            // not fit, FolderMap's roaming application data is used instead.
            std::optional<std::string> text =
                Expand(kind == eSharedUserDataFolder ? u"%public%" : u"%public%\\Korvel Audio");
#if KV_BUILD == 15
            // Only the alternative local domain may move the expanded path to another drive, and
            // the move happens before the reference is made.
            if (text && domain == eLocalDomainAlternative)
                MoveToAlternativeDrive(*text);
#endif
            if (text)
                return CreatePathRefFromString(text->c_str(), out, true);
        }
        return FolderMap(domain, kind, out);
    } catch (const std::bad_alloc&) {
        DisposePathRef(out);
        return eMemOutOfMemory;
    }
}

int CreatePathRefToCacheFile(KTPathType* file, KTPathType*& out) {
    if (!IsValid(file))
        return eFMIllegalPathRef;
    // The file's whole POSIX text: a cut one would map another file to the same copy. A
    // copy path that does not fit the library's path texts is refused by CreatePathRef.
    std::string posix;
    try {
        // The generic path gets a leading slash and loses its colons, so C:/dir/a.xml becomes
        // /C/dir/a.xml, which is then appended to the cache folder.
        std::u16string generic = u"/" + file->path.Generic();
        generic.erase(std::remove(generic.begin(), generic.end(), u':'), generic.end());
        if (!kvplat::Utf16ToUtf8(generic, posix))
            return eFMTranslateFileNameFailed;
    } catch (const std::bad_alloc&) {
        return eMemOutOfMemory;
    }
    KTPathType* cache = nullptr;
    // The cache reference is built before out is touched, so any failure from here on leaves out
    // as the caller gave it.
    if (int code = CreateSystemFolderPathRef(eUserDomain, eKorvelCacheFolder, cache))
        return code;
    if (int code = CreatePathRef(cache, posix.c_str(), cache))
        return code;  // cache is freed and null
    // When out holds the same reference as file, it is freed here, after its text has been taken,
    // so it does not leak when out is overwritten.
    if (out == file)
        DisposePathRef(out);
    out = cache;
    return eNoErr;
}

}  // namespace FM
KV_END_NAMESPACE
