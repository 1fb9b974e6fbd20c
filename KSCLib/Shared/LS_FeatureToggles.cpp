// KSCLib/Shared/LS_FeatureToggles.cpp: feature tests against the manager's bit mask.
#include "KSCLib/Shared/LS_FeatureToggles.h"

#include "KSCLib/LSCmn/Cmn_Failure.h"

// Stays null until the manager's mask is stored here; IsEnabled checks for null before every read.
const unsigned char* LS_FeatureToggles::sInstanceMask = nullptr;

bool LS_FeatureToggles::IsEnabled(int inFeature) {
    const unsigned char* mgr = sInstanceMask;
    if (!mgr) {
        VERIFY_FAILED("sInstance");
        VERIFY_FAILED("mgr");
        return false;
    }
    if (inFeature < 0 || inFeature >= Feature::Count) {
        VERIFY_FAILED("inFeature >= 0 && inFeature < Feature::Count");
        return false;
    }
    // Each byte holds eight features, starting at bit 0: feature 41 is bit 1 of byte 5 and feature
    // 42 is bit 2 of byte 5.
    return (mgr[inFeature / 8] >> (inFeature % 8)) & 1;
}
