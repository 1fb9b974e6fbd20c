// KSCLib/Shared/LS_FolderFinder.h: the console software's folder finder.
#pragma once
#include "KSCLib/LSCmn/Cmn_FolderFinder.h"

/// LS_FolderFinder: places the user root on the console's data volume ("T-Vane" below
/// the first three characters of the installation root on an embedded console).
class LS_FolderFinder : public Cmn_FolderFinder {
public:
    void InitUserFolder() override;
    bool IsUserFolderInitialised() const { return mUserFolderInited; }

private:
    Cmn_String mNamedFolders[20];
    bool mUserFolderInited = false;
};
