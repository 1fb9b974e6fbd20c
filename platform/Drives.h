// platform/Drives.h: the drive map from Windows paths to host folders, the system
// root, the known folders of drive C:, and the Windows environment strings.
//
// Every Windows path that the layer takes to the disk goes through ToHostPath:
//   <root>                 the system root: $KORVEL_SYSTEM_ROOT, else
//                          $XDG_DATA_HOME/korvel, else ~/.local/share/korvel
//   C:\x\y                 <root>/drive_c/x/y
//   Z:\x\y                 /x/y (the whole host)
//   D:\x (other letters)   <root>/drive_d/x, when the folder <root>/drive_d exists
//   \\server\share\x       <root>/unc/server/share/x
//   \\?\C:\x, \\?\UNC\s\x  as C:\x and \\s\x
// Drive letters and "UNC" match in any case; every other name matches exactly (the
// host is case-sensitive, and 8.3 short names do not exist). "." and ".." are resolved
// on the text, as Windows does, and ".." never climbs above a drive or share root.
// A path without a drive ("dir\x", "\x", "C:x") is taken against the current folder.
//
// The known folders live on drive C: (KnownFolder below), the user being the login
// name; they are created on demand.
//
// Errors:  functions return 0 or a Windows error number, which they also set as the
//          thread's last error (Errors.h); outputs are written only on success.
// Threads: [any thread]. The environment table is guarded by an internal mutex. The
//          system root is read from the process environment on every call, so tests may
//          change KORVEL_SYSTEM_ROOT between calls (not while other threads run); a
//          relative root is taken against the current folder.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kvplat {

/// SystemRoot: the host folder of the system root (not created here), without a
/// trailing "/".
std::string SystemRoot();

/// UserName: the login name of the process's user ("user" when none can be found).
std::string UserName();

/// ToHostPath: the host path of a Windows path. Errors: 3 (path not found) for a drive
/// letter without a folder, 123 (invalid name) for an element holding one of < > : " | ? *
/// or a control character, for a share named "." or "..", or for a device path (\\.\...); 161 (bad path name) for an
/// empty text or a root name that is no drive or network root; 1113 for a text that is
/// no valid UTF-16.
uint32_t ToHostPath(std::u16string_view winPath, std::string& hostPath);

/// FromHostPath: the Windows path of a host path (made absolute against the current
/// folder): C:\... for paths under <root>/drive_c, X:\... under <root>/drive_x,
/// \\server\... under <root>/unc, Z:\... for anything else. Errors: 1113 for a host name
/// that is no valid UTF-8.
uint32_t FromHostPath(std::string_view hostPath, std::u16string& winPath);

/// The known folders of the Windows tree on drive C:.
enum class KnownFolder {
    Profile,             // C:\Users\<user>
    RoamingAppData,      // C:\Users\<user>\AppData\Roaming
    LocalAppData,        // C:\Users\<user>\AppData\Local
    Temp,                // C:\Users\<user>\AppData\Local\Temp
    Desktop,             // C:\Users\<user>\Desktop
    Documents,           // C:\Users\<user>\Documents
    Pictures,            // C:\Users\<user>\Pictures
    Startup,             // C:\Users\<user>\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup
    Public,              // C:\Users\Public
    PublicDesktop,       // C:\Users\Public\Desktop
    PublicPictures,      // C:\Users\Public\Pictures
    ProgramData,         // C:\ProgramData
    ProgramFiles,        // C:\Program Files
    ProgramFilesCommon,  // C:\Program Files\Common Files
    Windows,             // C:\Windows
    System,              // C:\Windows\System32
};

/// GetKnownFolderPath: the Windows path of a known folder, without a trailing "\".
/// With create set, the folder and its missing parents are created first (errors of
/// folder creation: 5 access denied, 112 disk full, 3 path not found ...).
uint32_t GetKnownFolderPath(KnownFolder folder, bool create, std::u16string& winPath);

/// GetTempPath: the temporary folder with a trailing "\", as GetTempPathW gives it;
/// the folder is created when missing.
uint32_t GetTempPath(std::u16string& winPath);

/// GetCurrentDirectory: the process's current folder as a Windows path.
uint32_t GetCurrentDirectory(std::u16string& winPath);

/// GetLongPathName: the long form of an existing path, as GetLongPathNameW: there are
/// no short names here, so the long form is the text itself. Returns the length of the
/// result without its terminating zero when it fits in bufferSize characters (zero
/// included), the size needed (zero included) when it does not, and 0 on failure, the
/// last error then being 2 or 3 (nothing there) or another number of ToHostPath.
uint32_t GetLongPathName(std::u16string_view winPath, char16_t* buffer, uint32_t bufferSize);

/// GetEnvironmentVariable: the Windows environment. Names compare without regard to
/// case. A variable set with SetEnvironmentVariable wins; then the layer's own Windows
/// variables (SystemDrive, SystemRoot, windir, USERNAME, USERPROFILE, HOMEDRIVE,
/// HOMEPATH, APPDATA, LOCALAPPDATA, TEMP, TMP, PUBLIC, ProgramData, ALLUSERSPROFILE,
/// ProgramFiles, CommonProgramFiles); then the host environment (exact name).
/// Error: 203 (environment variable not found).
uint32_t GetEnvironmentVariable(std::u16string_view name, std::u16string& value);

/// SetEnvironmentVariable: sets a variable of the Windows environment for this process;
/// remove set deletes it, so that even a variable of the layer's own reads as missing.
/// ResetEnvironment drops every such change. [any thread; test hook as well]
void SetEnvironmentVariable(std::u16string_view name, std::u16string_view value, bool remove = false);
void ResetEnvironment();

/// ExpandEnvironmentStrings: text with every %name% of a known variable replaced by its
/// value; unknown names and a lone % stay as they are. Never fails.
std::u16string ExpandEnvironmentStrings(std::u16string_view text);

}  // namespace kvplat
