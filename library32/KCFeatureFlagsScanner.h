// library32/KCFeatureFlagsScanner.h: the 32-bit module's reader of "FeatureFlags.yaml".
//
// The file lies in the user's preferences folder of the maker; its top-level map
// "FeatureFlags" maps flag names to values:
//     FeatureFlags:
//       OpenGLShaderLanguage: on
// This reader keeps no table and shares nothing with other modules: it finds the file
// once, remembers whether it was there, and reads it again for every question.
#pragma once
#include "foundation/FM/KCStPath.h"
#include "foundation/KCFixedString.h"
#include "foundation/KVBuild.h"

KV_BEGIN_NAMESPACE

/// KCFeatureFlagsScanner: answers feature-flag questions from the file.
/// Errors:  answers never fail: a missing file, a file that is no YAML, a value that is
///          no scalar or a flag that is not there gives the caller's default.
/// Threads: one thread at a time per object; no internal lock.
/// Owner:   its creator; copies and moves copy the path and both flags.
class KCFeatureFlagsScanner {
public:
    KCFeatureFlagsScanner() = default;
    KCFeatureFlagsScanner(const KCFeatureFlagsScanner& other);
    KCFeatureFlagsScanner(KCFeatureFlagsScanner&& other);
    KCFeatureFlagsScanner& operator=(const KCFeatureFlagsScanner& other);
    KCFeatureFlagsScanner& operator=(KCFeatureFlagsScanner&& other);
    virtual ~KCFeatureFlagsScanner() = default;

    /// GetFeatureValue: the flag's value, blanks, tabs and line ends stripped from both
    /// ends, cut at 63 characters; or def (cut at 63). The file's place is found on the
    /// first question; whether it exists is decided then, once.
    KCFixedString<63> GetFeatureValue(const char* name, const char* def);
    /// IsFeatureFlagEnabled: "True", "Yes", "On" give true and "False", "No", "Off"
    /// false, in any case; any other value gives def.
    bool IsFeatureFlagEnabled(const char* name, bool def);

    bool IsPathResolved() const { return mPathResolved; }
    bool FileExists() const { return mFileExists; }
    const FM::KCStPath& GetPath() const { return mPath; }

protected:
    /// SetFeatureFlagFilePath: the path of "FeatureFlags.yaml" in the user's preferences
    /// folder (made when missing) and whether the file exists. 0, or the error of the
    /// folder or path; a missing file is no error.
    int SetFeatureFlagFilePath();

private:
    FM::KCStPath mPath;
    bool mFileExists = false;
    bool mPathResolved = false;
};

KV_END_NAMESPACE
