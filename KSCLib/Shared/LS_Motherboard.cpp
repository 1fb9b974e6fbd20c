// KSCLib/Shared/LS_Motherboard.cpp: motherboard detection from the registry and marker files.
#include "KSCLib/Shared/LS_Motherboard.h"

#include "KSCLib/LSCmn/Cmn_FileUtils.h"
#include "KSCLib/LSCmn/Cmn_Registry.h"

namespace {
// -1 means "not yet detected"; after the first call this holds a kind, EMotherboardKind_None
// included, so the checks run only once.
int sMotherboardKind = -1;
// The embedded answer is cached separately, and this flag tells a cached false from a value that
// was never computed.
bool sEmbeddedKnown = false;
bool sEmbedded = false;

const char kBiosKey[] = "HARDWARE\\DESCRIPTION\\System\\BIOS";

// One BaseBoardProduct step: the BIOS value, else the marker file.
bool ProductStep(Cmn_Registry& reg, Cmn_String& value, const char* inProduct, const char* inMarker) {
    // A matching BaseBoardProduct decides at once; a missing, empty or different value falls
    // through to the marker file.
    if (reg.SetRoot(kvplat::RegHive::LocalMachine, kBiosKey, Cmn_Registry::EAccess_Read) &&
        reg.GetString("BaseBoardProduct", value) && !value.IsEmpty() && value == inProduct)
        return true;
    return FileExistsNotFolder(inMarker);
}
}  // namespace

int DetectMotherboardKind() {
    if (sMotherboardKind != -1)
        return sMotherboardKind;
    // Set before the checks so that a machine matching none of them caches None and does not
    // repeat the look-ups.
    sMotherboardKind = EMotherboardKind_None;
    Cmn_Registry reg;
    Cmn_String value;
    // The order matters: the first check that matches wins, so a machine that has several markers
    // gets the earliest kind.
    if (ProductStep(reg, value, "MITX-CORE-810/820", "C:\\SoundKorvelConsole.txt")) {
        sMotherboardKind = EMotherboardKind_MitxCore;
    } else if (ProductStep(reg, value, "IC17X", "C:\\SoundKorvelConsole2.txt")) {
        sMotherboardKind = EMotherboardKind_Ic17x;
    } else if (ProductStep(reg, value, "WADE-8132-R7Q", "C:\\SoundKorvelConsole3.txt")) {
        sMotherboardKind = EMotherboardKind_Wade8132;
    } else {
        bool aic = false;
        if (reg.SetRoot(kvplat::RegHive::LocalMachine, kBiosKey, Cmn_Registry::EAccess_Read)) {
            // Either the base-board manufacturer or the system manufacturer may carry the expected
            // maker, but the system product name must match in both cases.
            bool maker = reg.GetString("BaseBoardManufacturer", value) && value == "AIC";
            if (!maker)
                maker = reg.GetString("SystemManufacturer", value) && value == "AIC";
            aic = maker && reg.GetString("SystemProductName", value) && value == "Grantley";
        }
        if (aic || FileExistsNotFolder("C:\\SoundKorvelEngine.txt")) {
            sMotherboardKind = EMotherboardKind_AicGrantley;
        } else if (reg.SetRoot(kvplat::RegHive::LocalMachine, "HARDWARE\\ACPI\\DSDT\\ALASKA\\A_M_I",
                               Cmn_Registry::EAccess_Read) ||
                   FileExistsNotFolder("C:\\WindrakeKorvel.txt")) {
            sMotherboardKind = EMotherboardKind_AmiAcpi;
        }
    }
    value = Cmn_EmptyString();
    reg.Close();
    return sMotherboardKind;
}

bool IsEmbeddedConsole() {
    if (sEmbeddedKnown)
        return sEmbedded;
    Cmn_Registry reg;
    Cmn_String value;
    // The edition test comes first; the OEM manufacturer value is read only when the edition is
    // not the embedded one.
    bool answer = reg.SetRoot(kvplat::RegHive::LocalMachine, "Software\\Microsoft\\Windows NT\\CurrentVersion",
                              Cmn_Registry::EAccess_Read) &&
                  reg.GetString("EditionID", value) && value == "Embedded";
    if (!answer)
        answer = reg.SetRoot(kvplat::RegHive::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\OEMInformation",
                             Cmn_Registry::EAccess_Read) &&
                 reg.GetString("Manufacturer", value) && value == "Tamsel Technology, Inc";
    sEmbedded = answer;
    sEmbeddedKnown = true;
    value = Cmn_EmptyString();
    reg.Close();
    return answer;
}

int MotherboardExitCode(int inKind) {
    // Without a detected board, the exit code is 255; for example, AicGrantley (3) gives 7.
    if (inKind == -1 || inKind == 0)
        return 255;
    if (inKind >= 1 && inKind <= 5)
        return inKind + 4;
    return 254;
}

void TestForgetMotherboard() {
    // sEmbedded keeps its old value, but clearing sEmbeddedKnown forces the next IsEmbeddedConsole
    // call to read the registry again.
    sMotherboardKind = -1;
    sEmbeddedKnown = false;
}
