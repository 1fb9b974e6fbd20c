// KSCLib/Shared/LS_FeatureToggles.h: the console software's feature toggles.
#pragma once

/// LS_FeatureToggles: 167 features tested by number against the manager's bit mask.
/// The manager is created by the console application; without one every test reports
/// a Verify and answers false.
class LS_FeatureToggles {
public:
    enum Feature { AutoLargeCrashDumpOnException = 41, AutoCrashDumpOnFailure = 42, Count = 167 };
    static bool IsEnabled(int inFeature);
    /// The manager's mask (167 bits); null when no manager exists.
    static const unsigned char* sInstanceMask;
};
