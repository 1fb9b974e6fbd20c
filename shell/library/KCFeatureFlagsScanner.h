// shell/library/KCFeatureFlagsScanner.h: feature switches read once per process from
// "FeatureFlags.yaml" and shared with every module through the inner-process dictionary.
//
// The file lies in the user's preferences folder of the maker
// ("...\AppData\Roaming\Korvel Audio\Preferences\FeatureFlags.yaml"); its top-level map
// "FeatureFlags" maps flag names to values:
//     FeatureFlags:
//       OpenGLAdvancedFeatures: Yes
// The first scanner in the process reads the file and publishes every flag as the
// dictionary text "kv:FeatueFlag:<name>", then the time of publication as
// "kv:FeatueFlags:WasReadFromFile" (also when there is no file); later scanners, in any
// module, find that key and answer from the dictionary without reading the file.
// Build 15 only.
#pragma once
#include "foundation/KVBuild.h"

#if KV_BUILD == 15
#include <string>
#include <unordered_map>

#include "foundation/FM/KCStPath.h"
#include "foundation/KCFixedString.h"
#include "foundation/Utils/KCInnerProcessDictionaryClient.h"

KV_BEGIN_NAMESPACE

/// KCFeatureFlagsScanner: reads, publishes and answers the feature flags.
/// Errors:  reading: -1002 no file (the flags count as read), -7861 a file that is no
///          valid YAML (nothing published), -25 no dictionary table to publish into
///          (answers then come from the scanner's own table). Answers never fail: a flag
///          that cannot be found gives the caller's default.
/// Threads: one thread at a time per object; scanners in several threads and modules
///          share the dictionary, which is thread-safe.
/// Owner:   the creator; the scanner owns its table and its dictionary client.
class KCFeatureFlagsScanner {
public:
    KCFeatureFlagsScanner();
    ~KCFeatureFlagsScanner();
    KCFeatureFlagsScanner(const KCFeatureFlagsScanner&) = delete;
    KCFeatureFlagsScanner& operator=(const KCFeatureFlagsScanner&) = delete;

    /// GetFeatureValue: the flag's value text (cut at 63), or the default.
    KCFixedString<63> GetFeatureValue(const char* name, const char* def);
    /// IsFeatureFlagEnabled: "True", "Yes", "On" give true and "False", "No", "Off" false,
    /// in any case; any other value, or none, gives the default.
    bool IsFeatureFlagEnabled(const char* name, bool def);
    /// ReadAndPublish: (re)reads the file and publishes it; returns the reading's code.
    int ReadAndPublish();
    bool WasRead() const { return mRead; }

protected:
    /// SetFeatureFlagFilePath: the file's path; 0 when it is a file, -1002 when it does
    /// not exist, else the path's error.
    int SetFeatureFlagFilePath(FM::KCStPath& path);

private:
    void UnpublishFlags();
    [[nodiscard]] int ReadFlagsFile();
    int PublishFlags();
    void MarkAsRead();

    bool mRead = false;
    std::unordered_map<std::string, std::string> mFlags;  // name (<= 127) -> value
    Utils::KCInnerProcessDictionaryClient mClient;
};

/// IsFeatureFlagOn: a temporary scanner's IsFeatureFlagEnabled.
bool IsFeatureFlagOn(const char* name, bool def);
/// GetFeatureFlagValue: a temporary scanner's GetFeatureValue.
KCFixedString<63> GetFeatureFlagValue(const char* name, const char* def);

KV_END_NAMESPACE
#endif
