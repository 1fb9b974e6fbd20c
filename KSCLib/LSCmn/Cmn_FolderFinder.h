// KSCLib/LSCmn/Cmn_FolderFinder.h: where the program's folders are.
#pragma once
#include "KSCLib/LSCmn/Cmn_BasicString.h"

/// Cmn_FolderFinder: computes each folder kind once, caches it and creates it on
/// request. The last constructed finder is the process's finder until it is destroyed.
/// Threads: one thread at a time, no internal lock.
class Cmn_FolderFinder {
public:
    enum EFolder {
        EFolder_Bin = 0,
        EFolder_Temp = 1,
        EFolder_Logs = 2,
        EFolder_UserRoot = 3,
        EFolder_ProgramFiles = 4,
        EFolder_Windows = 5,
        EFolder_System = 6,
        EFolder_Desktop = 7,
        EFolder_ProgramFilesX86 = 8,
        EFolder_Count = 9
    };
    Cmn_FolderFinder();
    virtual ~Cmn_FolderFinder();
    Cmn_FolderFinder(const Cmn_FolderFinder&) = delete;
    Cmn_FolderFinder& operator=(const Cmn_FolderFinder&) = delete;

    /// Computes the user root (documents folder + "\" + user folder name).
    virtual void InitUserFolder();
    /// outPath receives the folder's path ending with '\'; true when it is a folder.
    bool GetFolder(Cmn_String& outPath, int inKind, bool inCreate);

    const Cmn_String& GetApplicationName() const { return mApplicationName; }
    void SetApplicationName(const char* inName) { mApplicationName = inName; }
    void SetInstallationRoot(const char* inRoot) { mInstallationRoot = inRoot; }
    void SetUserRoot(const char* inRoot) { mUserRoot = inRoot; }
    void SetUserFolderName(const char* inName) { mUserFolderName = inName; }
    /// Forgets every cached folder (test hook).
    void ForgetCachedFolders();

protected:
    Cmn_String mApplicationName, mInstallationRoot, mUserRoot, mOtherPath;
    bool mFlag = false;
    bool mUserRootFromLocalAppData = false;
    Cmn_String mUserFolderName;
    Cmn_String mCached[EFolder_Count];
};

/// The process's finder; a plain Cmn_FolderFinder is created when none is registered.
Cmn_FolderFinder& GetFolderFinder();

/// EnsureFolder: creates the folder with its parents when asked and missing, appends a
/// '\' to ioPath when it has none; true when the path is a folder.
bool EnsureFolder(Cmn_String& ioPath, bool inCreate);
