// KSCLib/Shared/LS_FolderFinder.cpp: the console's user root.
#include "KSCLib/Shared/LS_FolderFinder.h"

#include <string>

#include "KSCLib/Shared/LS_Motherboard.h"

namespace {
// Plug-in folders of the console software; nothing in this program reads them.
[[maybe_unused]] const Cmn_String kPellidorPlugIns("C:\\Program Files\\Common Files\\Pellidor\\QXR\\Plug-Ins");
[[maybe_unused]] const Cmn_String kTamselPlugIns("C:\\Program Files\\Common Files\\Tamsel\\Audio\\Plug-Ins");
}  // namespace

void LS_FolderFinder::InitUserFolder() {
    if (IsEmbeddedConsole()) {
        // Volume labels do not exist here, so no drive is taken for "User Data": the
        // user root goes below the installation drive.
        std::string root = std::string(mInstallationRoot.c_str()).substr(0, 3) + "T-Vane";
        mUserRoot = root.c_str();
        EnsureFolder(mUserRoot, true);
        mUserFolderInited = true;
        return;
    }
    Cmn_FolderFinder::InitUserFolder();
    mUserFolderInited = true;
}
