// shell/library/KCFeatureFlagsScanner.cpp: feature flags from "FeatureFlags.yaml",
// published once per process through the inner-process dictionary.
#include "shell/library/KCFeatureFlagsScanner.h"

#if KV_BUILD == 15
#include <yaml-cpp/yaml.h>

#include <cctype>
#include <string_view>

#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/Time.h"

KV_BEGIN_NAMESPACE

namespace {

constexpr const char* kFlagPrefix = "kv:FeatueFlag:";  // spelled so, without the r
// Must equal the length of kFlagPrefix, 14 characters, because RemoveKeysWithPrefix is given this
// count.
constexpr size_t kFlagPrefixLength = 14;
// Its presence tells a later scanner that the flags are published, and its value holds the counter
// time of publication.
constexpr const char* kWasReadKey = "kv:FeatueFlags:WasReadFromFile";

KCFixedString<127> FlagKey(std::string_view name) {
    // For example, "OpenGLAdvancedFeatures" gives "kv:FeatueFlag:OpenGLAdvancedFeatures".
    KCFixedString<127> key(kFlagPrefix);
    key.append(name.data(), name.size());
    return key;
}

// Nanoseconds of the performance counter, computed so that the product does not overflow.
double CounterNanoseconds() {
    int64_t counter = kvplat::QueryPerformanceCounter();
    int64_t frequency = kvplat::QueryPerformanceFrequency();
    if (frequency <= 0)
        return 0;
    // Whole seconds and the remainder are scaled separately. For example, counter 2,500,000 at
    // frequency 1,000,000 gives 2×10^9 + 500,000×10^9/10^6 = 2.5×10^9 ns.
    return static_cast<double>(counter / frequency * 1000000000LL +
                               (counter % frequency) * 1000000000LL / frequency);
}

// The whole file as text; 0 or the converted system error.
[[nodiscard]] int ReadWholeFile(const FM::KCStPath& path, std::string& text) {
    std::u16string wide;
    kvplat::Utf8ToUtf16(path.GetNativePathString().c_str(), wide);
    kvplat::FileHandle file = kvplat::CreateFile(wide, kvplat::kGenericRead, kvplat::kShareRead, kvplat::kOpenExisting);
    if (file == kvplat::InvalidFileHandle())
        return ConvertLastErrorWIN();
    int result = eNoErr;
    uint64_t size = 0, read = 0;
    if (!kvplat::GetFileSize(file, size)) {
        result = ConvertLastErrorWIN();
    } else {
        // Sized to the file, then to the bytes actually read, so a short or failed read keeps only
        // what arrived.
        text.resize(size);
        if (size > 0 && !kvplat::ReadFile(file, text.data(), size, read))
            result = ConvertLastErrorWIN();
        text.resize(read);
    }
    kvplat::CloseHandle(file);
    return result;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

KCFeatureFlagsScanner::KCFeatureFlagsScanner() {
    // When another scanner in the process already published, the file is not read, and answers
    // come from the dictionary.
    mRead = mClient.HasKey(kWasReadKey);
    if (!mRead)
        ReadAndPublish();
}

KCFeatureFlagsScanner::~KCFeatureFlagsScanner() = default;

int KCFeatureFlagsScanner::SetFeatureFlagFilePath(FM::KCStPath& path) {
    path = FM::KCStPath(eUserDomain, eKorvelPreferencesFolder, "FeatureFlags.yaml");
    if (path.IsFile(false))
        return eNoErr;
    // Valid but absent gives -1002. Otherwise the path's own error is returned, or -1002 when the
    // path has none but is no file, such as a folder of that name.
    if (path.IsValid() && !path.IsExist())
        return eFMFileNotFound;
    return path.GetError() != eNoErr ? path.GetError() : eFMFileNotFound;
}

int KCFeatureFlagsScanner::ReadAndPublish() {
    // Must come before mFlags is cleared, because the fallback removal walks mFlags for the names
    // to remove.
    UnpublishFlags();
    mFlags.clear();
    int result = ReadFlagsFile();
    // A missing file still sets the marker, so later scanners neither read nor retry, and every
    // answer then gives the caller's default.
    if (result == eFMFileNotFound) {
        MarkAsRead();
        mRead = true;
        return result;
    }
    // Other errors set neither the marker nor mRead, so answers come from the now empty table
    // until a later read succeeds.
    if (result != eNoErr)
        return result;
    return PublishFlags();
}

void KCFeatureFlagsScanner::UnpublishFlags() {
    // With KCIPDKeyValue4, every key under the prefix is removed, including keys published by
    // other scanners. Otherwise only the names in this scanner's table are removed.
    if (mClient.IsInterfaceAvailable("KCIPDKeyValue4")) {
        mClient.RemoveKeysWithPrefix(kFlagPrefix, kFlagPrefixLength);
        return;
    }
    for (const auto& flag : mFlags)
        mClient.RemoveKey(FlagKey(flag.first).c_str());
}

int KCFeatureFlagsScanner::ReadFlagsFile() {
    FM::KCStPath path;
    int result = SetFeatureFlagFilePath(path);
    if (result != eNoErr)
        return result;
    std::string text;
    try {
        result = ReadWholeFile(path, text);
    } catch (const std::exception&) {
        result = eMemNewFailed;
    }
    if (result != eNoErr)
        return result;
    try {
        YAML::Node root = YAML::Load(text);
        YAML::Node flags = root["FeatureFlags"];
        // A file without a "FeatureFlags" map succeeds with an empty table, so only the marker is
        // published.
        if (!flags.IsMap())
            return eNoErr;
        for (const auto& entry : flags) {
            if (!entry.first.IsScalar() || !entry.second.IsScalar())
                continue;
            // Names are cut at 127 characters, the same cut that GetFeatureValue applies. Two
            // names equal in their first 127 characters keep the later value.
            std::string name = entry.first.Scalar().substr(0, 127);
            mFlags[name] = entry.second.Scalar();
        }
    } catch (const std::exception&) {
        // A failure partway through drops the flags already collected, so a bad file never
        // publishes part of its flags.
        mFlags.clear();
        return eInvalidFileFormatProblem;
    }
    return eNoErr;
}

int KCFeatureFlagsScanner::PublishFlags() {
    // Without KCIPDKeyValue2, nothing is published and mRead stays false, so this scanner answers
    // from its own table.
    if (!mClient.IsInterfaceAvailable("KCIPDKeyValue2"))
        return eNotImplemented;
    for (const auto& flag : mFlags)
        mClient.SetStringValue(FlagKey(flag.first).c_str(), flag.second.c_str());
    // The marker is written after every flag, so once the marker is present all of this scanner's
    // flags have been set.
    mClient.SetDoubleValue(kWasReadKey, CounterNanoseconds());
    mRead = true;
    return eNoErr;
}

void KCFeatureFlagsScanner::MarkAsRead() { mClient.SetDoubleValue(kWasReadKey, CounterNanoseconds()); }

KCFixedString<63> KCFeatureFlagsScanner::GetFeatureValue(const char* name, const char* def) {
    KCFixedString<63> result(def);
    if (!name)
        return result;
    // mRead chooses the source of the answer: the dictionary when true, the scanner's own table
    // when false.
    if (mRead) {
        KCFixedString<63> value;
        if (mClient.GetStringValue(FlagKey(name).c_str(), value))
            result = value;
    } else {
        auto it = mFlags.find(std::string(name).substr(0, 127));
        if (it != mFlags.end())
            result = it->second.c_str();
    }
    return result;
}

bool KCFeatureFlagsScanner::IsFeatureFlagEnabled(const char* name, bool def) {
    // The default is passed as text, so a missing flag yields "True" or "False" and maps back to
    // def. For example, "yes" gives true, and "2" gives def.
    KCFixedString<63> value = GetFeatureValue(name, def ? "True" : "False");
    for (const char* no : {"False", "No", "Off"})
        if (EqualsNoCase(value.c_str(), no))
            return false;
    for (const char* yes : {"True", "Yes", "On"})
        if (EqualsNoCase(value.c_str(), yes))
            return true;
    return def;
}

bool IsFeatureFlagOn(const char* name, bool def) {
    // Each call builds a scanner. After publication this costs a marker check and one lookup, but
    // while nothing is published each call reads the file again.
    KCFeatureFlagsScanner scanner;
    return scanner.IsFeatureFlagEnabled(name, def);
}

KCFixedString<63> GetFeatureFlagValue(const char* name, const char* def) {
    KCFixedString<63> value;
    KCFeatureFlagsScanner scanner;
    value = scanner.GetFeatureValue(name, def);
    return value;
}

KV_END_NAMESPACE
#endif
