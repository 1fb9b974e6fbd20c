// foundation/KUValidatable.cpp: the validatable base, the names of error codes and the
// conversion of Windows system errors.
#include "foundation/KUValidatable.h"

#include <algorithm>
#include <iterator>

#include "platform/Errors.h"

namespace {

// One row of the name table: a library error code and its static name. The rows of kErrNames are
// kept in descending code order so that KTErrName can find a row by binary search; a row inserted
// out of order makes lookups fail silently.
struct ErrName {
    // The library error code: 0 for eNoErr and negative for every other row of the table.
    int code;
    // Static text that is returned as it stands, so a caller may keep the pointer for the life of
    // the process.
    const char* name;
};

// Sorted by code (descending), so a name is found by binary search.
constexpr ErrName kErrNames[] = {
    {0, "eNoErr"},
    {-1, "eGenericErr"},
    {-2, "eUserCanceled"},
    {-3, "eUnknownErr"},
    {-4, "eExceptionErr"},
    {-5, "eEndianError"},
    {-6, "eThreadSafeError"},
    {-7, "eSomeThingNotInitailzed"},
    {-8, "eWrongObjectState"},
    {-9, "eUninitalized"},
    {-10, "eDeprecated"},
    {-11, "eCommandLineParameter"},
    {-12, "eNotANumber"},
    {-13, "eNotJustANumber"},
    {-14, "eNegativeNumber"},
    {-15, "eTimeOut"},
    {-16, "eCoreAudioFailed"},
    {-17, "eSomeThingInitailzedTwice"},
    {-18, "eGenerateHelpInfo"},
    {-19, "eOutOfRangeNumber"},
    {-20, "eMacOnlyCode"},
    {-21, "eWinOnlyCode"},
    {-22, "eAppLaunchFailed"},
    {-23, "eAppTerminateFailed"},
    {-24, "eAppReturnedError"},
    {-25, "eNotImplemented"},
    {-26, "eNotEmpty"},
    {-27, "eSessionTemplatesNotFound"},
    {-28, "eFailedToLockAlg"},
    {-29, "eValueNotFound"},
    {-30, "eValueWrongSize"},
    {-31, "eOperatingSystemNotSupported"},
    {-1001, "eFMNoSuchVolume"},
    {-1002, "eFMFileNotFound"},
    {-1003, "eFMFileAllreadyExists"},
    {-1004, "eFMAllreadyOpenWithWritePerm"},
    {-1005, "eFMEndOfFile"},
    {-1006, "eFMPermissionErr"},
    {-1007, "eFMBusyErr"},
    {-1008, "eFMOpenFailed"},
    {-1009, "eFMTranslateFileNameFailed"},
    {-1010, "eFMKTPathRefCreationFailed"},
    {-1011, "eFMReadFailed"},
    {-1012, "eFMIllegalPathRef"},
    {-1013, "eFMFileNotOpened"},
    {-1014, "eFMFileSizeTooBig"},
    {-1015, "eFMNoSuchDomain"},
    {-1016, "eFMNoSuchSystemFolder"},
    {-1017, "eFMWrongParameters"},
    {-1018, "eFMIsNotAFolder"},
    {-1019, "eFMIsAFolder"},
    {-1020, "eFMIsNotAFile"},
    {-1021, "eFMIsAFile"},
    {-1022, "eFMDeleteFailed"},
    {-1023, "eFMCreateFailed"},
    {-1024, "eFMPathTooLong"},
    {-1025, "eFMIOError"},
    {-1026, "eFMIllegalOpenFileRef"},
    {-1027, "eFMDiskFull"},
    {-1028, "eFMFileNotEmpty"},
    {-1029, "eFMEndOfFolder"},
    {-1030, "eFMSamePath"},
    {-1031, "eFMPathTooShort"},
    {-1032, "eFMIncompletePath"},
    {-1033, "eFMIsNoAFileSystemLink"},
    {-1034, "eFMSymlinkBroken"},
    {-1035, "eFMMoveFailed"},
    {-1036, "eFMWriteFailed"},
    {-1037, "eFMTooManyOpenFiles"},
    {-1038, "eFMTooManySymlinks"},
    {-2000, "eGenericSystemError"},
    {-2001, "eSysNoEnvironmentVariable"},
    {-2002, "eDLLLoadingFailed"},
    {-2003, "eFuncPointerNotFound"},
    {-2004, "eDLLNotFound"},
    {-2007, "eBundleExecutableNotFound"},
    {-3000, "eRMResNotFound"},
    {-3001, "eRMResExists"},
    {-3002, "eRMContainerNotFound"},
    {-3003, "eRMResRefNotFound"},
    {-3004, "eRMInvalidResRef"},
    {-3005, "eRMInvalidResContainer"},
    {-3006, "eRMInvalidNativeResContainer"},
    {-3007, "eRMAttachResContainerFailed"},
    {-3008, "eRMInvalidResID"},
    {-3009, "eRMResUpdateFailed"},
    {-3500, "eGMIsNotInitailzed"},
    {-3501, "eGMInvalidImage"},
    {-3502, "eGMGenericErr"},
    {-3503, "eGMNoCurrentContext"},
    {-3504, "eGUISkinNotFound"},
    {-3505, "eGMNoVertices"},
    {-3506, "eGMNoColors"},
    {-3508, "eGMIncompatibleOGLVersion"},
    {-3509, "eGMNoDeviceContext"},
    {-3510, "eGMNoPixelFormat"},
    {-3511, "eGMNoOGLContext"},
    {-3512, "eGMNoOGLContextSharing"},
    {-3513, "eGMUnsupportedImageFormat"},
    {-3514, "eGMUninitializedContext"},
    {-3515, "eControlOutOfRange"},
    {-3516, "eGMUninitializedFont"},
    {-3517, "eGMInvalidFontDrawMethod"},
    {-3518, "eGMUnreleasedTextures"},
    {-3519, "eGMWrongThread"},
    {-4001, "eMemNewFailed"},
    {-4002, "eMemNewTPtrFailed"},
    {-4003, "eMemNullPointer"},
    {-4004, "eMemObjNotInitialized"},
    {-4005, "eMemBuffTooShort"},
    {-4006, "eInstanciationFailed"},
    {-4007, "eMemAddressSpaceError"},
    {-4008, "eMemBadPointer"},
    {-4009, "eMemOutOfMemory"},
    {-6001, "eXMLParserFailed"},
    {-6002, "eXMLTreeNotValid"},
    {-6003, "eXMLTreeEmpty"},
    {-6004, "eXMLElementMissing"},
    {-6005, "eXMLElementUninitalized"},
    {-6006, "eXMLElementIncomplete"},
    {-6007, "eXMLAttribMissing"},
    {-7860, "ePresetFileProblem"},
    {-7861, "eInvalidFileFormatProblem"},
    {-7862, "ePresetLockedProblem"},
    {-7863, "ePresetInfoNotFound"},
    {-7959, "eDuplicatePluginSpecificTag"},
    {-7960, "ePluginSpecifcNotExisting"},
    {-7961, "eBuffSizeToSmall"},
    {-7962, "eCreatingPopupWhereAnItemExists"},
    {-7963, "eDeletePluginSpecifcFailed"},
    {-7964, "eFactoryPresetNumOutOfRange"},
    {-7965, "eNoFactoryPresets"},
    {-7966, "eLoadPresetToPlugin_vec_empty"},
    {-7967, "eFactoryPresetNotFound"},
    {-7968, "eCantCreateUserPrefFile"},
    {-7969, "eDataFormatNotSupported"},
    {-7970, "eCantLoadProcessFunction"},
    {-7971, "eIllegalChunkIndex"},
    {-7972, "eIllegalChunkID"},
    {-7973, "eIllegalChunkVersion"},
    {-8001, "eNotAPluginFile"},
    {-8002, "eFaildToLoadPluginDLL"},
    {-8003, "eNoPluginManager"},
    {-8004, "eGetAvailablePluginsFailed"},
    {-8005, "eNoPluginsAvailable"},
    {-8006, "ePluginSubComponentNotFound"},
    {-8007, "ePluginOpenFailed"},
    {-8009, "eSubComponentRejected"},
    {-8010, "eIncompatibleNumOfIOs"},
    {-8011, "eStemProblem"},
    {-8012, "eComponentTypeNotSupported"},
    {-8013, "ePluginNotLoaded"},
    {-8014, "ePluginInstanceNotCreate"},
    {-8015, "ePluginAlgNotCreate"},
    {-8016, "ePluginGUINotCreate"},
    {-9001, "eVornixInitFailed"},
    {-11001, "eCommEndOfRecievedMessage"},
    {-11002, "eCommSocketDisconnected"},
    {-12001, "eWMEventNotHandled"},
    {-23001, "eNotJobServerThread"},
    {-23002, "eNotJobServerTrack"},
    {-23003, "eNotMixerSerialJob"},
    {-23004, "eActiveJobIsNull"},
    {-23005, "eInvalidJobContext"},
    {-23006, "ePauseContextFailed"},
    {-25001, "eKeyNotFound"},
    {-25002, "eWrongValueType"},
};

}  // namespace
// Looks up the code held at the moment of the call. Because SetError works through a const object,
// two calls on the same object can return different names.
const char* KUValidatable::ErrorName() const { return KTErrName(GetError()); }

// Finds the row for code by binary search and returns its name, or the fixed fallback text when no
// row matches.
const char* KTErrName(int code) {
    // The comparator uses > because the table runs in descending order, so lower_bound stops at
    // the first row whose code is not greater than code. For example, code -19 stops on the row
    // {-19, "eOutOfRangeNumber"}, while -1500 stops on the row for -2000.
    auto it = std::lower_bound(std::begin(kErrNames), std::end(kErrNames), code,
                               [](const ErrName& e, int c) { return e.code > c; });
    // lower_bound gives only an insertion point, so the code must match exactly. A gap such as
    // -1500 or a positive code such as 5 stops on a different row and fails this test, and any
    // code below -25002 runs to the end of the table.
    if (it != std::end(kErrNames) && it->code == code)
        return it->name;
    // The fallback for any code without a row; this includes -2012, -2013 and -2014, which
    // ConvertErrorWIN itself returns.
    return "Unnamed error";
}

// Turns a platform error number into a library code with one switch. Several system errors share
// one library code, and the original number is not kept anywhere.
int ConvertErrorWIN(unsigned long systemError) {
    switch (systemError) {
    case kvplat::kErrSuccess:
        return eNoErr;
    // These three not-found cases fall through, so a missing file, a missing path and a missing
    // module all become -1002 and cannot be told apart afterwards.
    case kvplat::kErrFileNotFound:
    case kvplat::kErrPathNotFound:
    case kvplat::kErrModNotFound:
        return eFMFileNotFound;
    case kvplat::kErrAlreadyExists:
        return eFMFileAllreadyExists;
    // The two memory errors map to different codes: kErrNotEnoughMemory becomes -4009 and
    // kErrOutOfMemory becomes -4001.
    case kvplat::kErrNotEnoughMemory:
        return eMemOutOfMemory;
    case kvplat::kErrOutOfMemory:
        return eMemNewFailed;
    case kvplat::kErrBadExeFormat:
        // The codes -2012 to -2014 have no row in kErrNames, so KTErrName names each of them
        // "Unnamed error".
        return -2012;  // bad executable format (no name)
    case kvplat::kErrInvalidHandle:
        return -2013;  // invalid handle (no name)
    case kvplat::kErrSharingViolation:
        return -2014;  // sharing violation (no name)
    // Every number not listed above, including ones the platform layer has no constant for,
    // collapses to -1.
    default:
        return eGenericErr;
    }
}

// Takes the platform layer's last error at the moment of the call, so the result reflects
// whichever system call last set that value before this one.
int ConvertLastErrorWIN() { return ConvertErrorWIN(kvplat::GetLastError()); }
