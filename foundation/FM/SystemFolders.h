// foundation/FM/SystemFolders.h: folder domains and kinds, the paths of system folders
// and of the maker's folders, the cache-file mapping, and the folder indicator names.
//
// FM::CreateSystemFolderPathRef finds a folder by kind in a domain: the Windows folders
// come from the platform layer's known folders on drive C: (created on demand where
// Windows creates them), the environment (%public%, SystemDrive), the temporary and the
// current folder; the maker's folders are fixed sub-folders of the application-data
// folders ("Korvel Audio/Caches" and the like).
//
// Errors:  int codes: -1016 (eFMNoSuchSystemFolder) for a kind or domain without a
//          folder, or a failing folder query; the creation codes of PathRef.h pass
//          through. The name functions never fail.
// Threads: [any thread]; nothing is kept between calls.
// Owner:   the caller owns every reference handed out.
#pragma once
#include "foundation/FM/PathRef.h"

KV_BEGIN_NAMESPACE

/// KEFoldersDomain: whose folder is meant.
enum KEFoldersDomain : int {
    eSystemDomain = 0,     // the machine's system folders
    eLocalDomain = 1,      // shared by all users of the machine
    eUserDomain = 2,       // the current user's roaming folders
    eUserLocalDomain = 3,  // the current user's local folders
#if KV_BUILD == 15
    eLocalDomainAlternative = 4,  // the all-users folders, maybe on another drive
#endif
};

/// KESystemFolders: which folder is meant. Build 15 numbers the kinds from 18 on anew.
enum KESystemFolders : int {
    eSystemFolder = 0,
    eDesktopFolder = 1,
    ePreferencesFolder = 2,
    eKorvelPreferencesFolder = 3,
    eTemporaryFolder = 4,
    eTrashFolder = 5,
    eCurrentFolder = 6,
    eRootFolder = 7,
    eLibrariesFolder = 8,
    eAudioComponentsFolder = 9,
    eCacheFolder = 10,
    eKorvelCacheFolder = 11,
    eAppDataFolder = 12,
    eKorvelAppDataFolder = 13,
    eSharedUserDataFolder = 14,
    eKorvelSharedUserDataFolder = 15,
    eKorvelScanViewFolder = 16,
    eKorvelPreferencesFolder2 = 17,
#if KV_BUILD == 15
    eKorvelLocalServerConfigFolder = 18,
    eKorvelPluginServerConfigFolder = 19,
    eKorvelUserLogsFolder = 20,
    eKorvelBoostSharedMemoryDir = 21,
    eAutoLaunchOnStartUpFolder = 22,
    eVST3PluginsFolder = 23,
    eVST3PresetsFolder = 24,
    eKorvelVST3CacheFolder = 25,
    ePicturesFolder = 26,
#else
    eKorvelDravikConfigFolder = 18,
    eKorvelUserLogsFolder = 19,
#endif
};

namespace FM {

/// KEFoldersDomainName: the enumerator's spelling, or "Unknown Folder Domain" for any
/// value outside the enumeration (negative values too).
const char* KEFoldersDomainName(KEFoldersDomain domain);
/// KESystemFoldersName: the enumerator's spelling, or "Unknown System Folder".
const char* KESystemFoldersName(KESystemFolders kind);
/// IsValidIndicator: the text (cut at 63 characters, null as "") is exactly one of the
/// build's folder indicator names, such as "MainPluginFolder".
bool IsValidIndicator(const char* text);

/// CreateSystemFolderPathRef: out = a new reference to the folder of that kind in that
/// domain; out is null after every failure. The folder is not checked for existence and
/// the maker's sub-folders are not created. A negative kind or domain gives -1016.
int CreateSystemFolderPathRef(KEFoldersDomain domain, KESystemFolders kind, KTPathType*& out);

/// CreatePathRefToCacheFile: out = the path of the file's copy in the user's cache folder
/// ("Korvel Audio/Caches" in the roaming application data), followed by the file's POSIX
/// text: C:\dir\a.xml gives <cache>\C\dir\a.xml. -1012 for an invalid file reference.
/// When out held the file reference itself, that reference is freed before out takes the
/// new one. On failure out is not touched.
int CreatePathRefToCacheFile(KTPathType* file, KTPathType*& out);

}  // namespace FM

KV_END_NAMESPACE
