// KSCLib/Shared/LS_Motherboard.h: which console motherboard the program runs on.
#pragma once

/// The known boards (EMotherboardKind_...).
enum EMotherboardKind {
    EMotherboardKind_None = 0,
    EMotherboardKind_AmiAcpi = 1,
    EMotherboardKind_MitxCore = 2,
    EMotherboardKind_AicGrantley = 3,
    EMotherboardKind_Ic17x = 4,
    EMotherboardKind_Wade8132 = 5,
};

/// DetectMotherboardKind: the kind from the BIOS values, the ACPI key and the marker
/// files on drive C, detected on the first call and cached for the process.
int DetectMotherboardKind();
/// IsEmbeddedConsole: the embedded edition of Windows or the console maker as OEM;
/// computed on the first call and cached.
bool IsEmbeddedConsole();
/// MotherboardExitCode: the process exit code for a kind: -1 and 0 give 255, 1 to 5
/// give 5 to 9, anything else 254.
int MotherboardExitCode(int inKind);
/// Test hook: forgets both cached answers.
void TestForgetMotherboard();
