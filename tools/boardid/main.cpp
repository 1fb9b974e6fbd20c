// tools/boardid/main.cpp: quarnel, the console motherboard identification program.
//
// Takes no arguments and prints nothing on its normal road; the answer is the exit
// code: 5 to 9 for the known boards, 255 for none.
#include "KSCLib/LSCmn/Cmn_MessageBox.h"
#include "KSCLib/LSCmn/Cmn_OrderedInit.h"
#include "KSCLib/Shared/LS_FolderFinder.h"
#include "KSCLib/Shared/LS_Motherboard.h"

// The console folder finder is the process's finder.
static LS_FolderFinder sConsoleFolderFinder;

namespace {
void Nothing() {}
}  // namespace

int main(int, char**) {
    OrderedInit(&Nothing, EOrderedInitPriority_Run);
    const int kind = DetectMotherboardKind();
    const int code = MotherboardExitCode(kind);
    if (code == 254)
        ShowMessageBox(nullptr, nullptr, "Unknown motherboard", "Error", MB_ICONERROR | MB_TOPMOST);
    return code;
}
